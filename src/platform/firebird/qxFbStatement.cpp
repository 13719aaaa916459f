/*
 * Runs SQL on a Firebird database and moves values between C++ types and the raw message buffers
 * the engine reads and fills. The constructor can turn :name parameters into question marks,
 * prepares the text and describes the input and output fields. Setters then write into inBuf,
 * Execute sends it, Fetch fills outBuf, and the getters decode the row standing there. Decimals
 * and timestamps have integer paths of their own beside the conversions through Variant, which may
 * pass through doubles. A Statement keeps a reference to its Transaction, so the transaction has
 * to outlive it. Small helpers at the end reserve generator numbers and read a single value.
 */
#include "qxFbStatement.h"

#include <ibase.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "qxFbApi.h"

namespace qx::fb {

using namespace Firebird;
using detail::Status;

namespace {

// Firebird's id for the OCTETS character set. Fields in it hold raw bytes: they are padded with
// zeros instead of spaces, are not trimmed on reading, and come back as Bytes.
constexpr int kCharsetOctets = 1;

// The most bytes one character takes in a character set of the engine.
size_t BytesPerChar(unsigned charset) {
    switch (charset) {
        case 4: return 4;             // UTF8
        case 3: return 3;             // UNICODE_FSS
        case 57: case 67: return 2;   // GB_2312, GBK
        default: return 1;
    }
}

// Counts characters by skipping UTF-8 continuation bytes (binary 10xxxxxx), so a two-byte letter
// such as C3 A9 counts once. Used for the length told in the truncation error.
size_t CharCount(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
constexpr int64_t kTicksPerDay = 864000000;  // ISC_TIME units (1/10000 s) per day
constexpr int kIscDateOfZero = 15018;        // 1899-12-30 as days since 1858-11-17

// One parameter or column as the engine laid it out in a message buffer. Describe fills it once
// after prepare, and the setters and getters work from it without asking the engine again.
struct Field {
    unsigned type = 0;
    // Zero or negative for the decimals handled here: -2 means the stored integer counts
    // hundredths, so 1234 stands for 12.34.
    int scale = 0;
    // Size of the data in bytes, not characters. For SQL_VARYING the two-byte length in front of
    // the text is not counted.
    unsigned length = 0;
    // Offsets count from the start of the whole message, so they are added directly to inBuf or
    // outBuf.
    unsigned offset = 0;
    unsigned nullOffset = 0;
    int subType = 0;
    unsigned charset = 0;
    std::string name;
};

// Folds ASCII letters only and ignores the locale; other bytes, such as those of UTF-8 text, pass
// unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// A digit does not start a name, so in a text like 12:30 the colon is not taken for a parameter
// marker.
bool IdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Ten to the power n in exact integers; zero or a negative n gives 1. The result fits int64 up to
// n = 18.
int64_t Pow10(int n) {
    int64_t r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

// Splits a day count from 1899-12-30 into Firebird's date and time. The sign belongs to the whole
// days only and the fraction counts forward within the day: -1.25 gives day -1 at 06:00, that is
// date 15017 and 216000000 ticks.
void ToIsc(TDateTime v, ISC_DATE& date, ISC_TIME& time) {
    double days = std::trunc(v.value);
    int64_t ticks = std::llround(std::fabs(v.value - days) * kTicksPerDay);
    int64_t d = static_cast<int64_t>(days);
    // A fraction just short of a full day can round up to 864000000 ticks, which is no valid time
    // of day, so it becomes midnight of the next day.
    if (ticks >= kTicksPerDay) {
        ticks -= kTicksPerDay;
        ++d;
    }
    date = static_cast<ISC_DATE>(d + kIscDateOfZero);
    time = static_cast<ISC_TIME>(ticks);
}

TDateTime FromIsc(ISC_DATE date, ISC_TIME time) {
    double days = static_cast<double>(date) - kIscDateOfZero;
    double frac = static_cast<double>(time) / kTicksPerDay;
    // Before day zero the fraction is subtracted, as ToIsc expects: date 15017 at 06:00 becomes
    // -1.25, not -0.75.
    return TDateTime(days >= 0 ? days + frac : days - frac);
}

constexpr int kIscDaysToUnix = 40587;  // 1970-01-01 as days since 1858-11-17

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end. For 1970-01-01 this gives year 1969, day 306 of that year, and
    // the final result 0.
    y -= m <= 2;
    // Integer division truncates toward zero; the shift by 399 makes it round down for negative
    // years, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Five months from March on have 31, 30, 31, 30 and 31 days, 153 together, so this expression
    // gives the days before a month without a table: March 0, April 31, May 61.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + doe - 719468;
}

// Reverses DaysFromCivil with the same March-based year and 400-year era.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters for the final day of
    // an era: 146096 - 100 + 4 - 1 = 145999, which divided by 365 gives year 399 rather than 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March = 0, so 10 and 11 are January and February, and the year below
    // is raised by one for them.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Tells whether the date exists in the years 1 to 9999. February gets its 29th day in 2000, which
// 400 divides, but not in 1900.
bool RealDay(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Expects a real date: DaysFromCivil does not check, and would turn 30 February into a day in
// March. The callers get theirs through RealDay in Timestamp::Parse or SetTimestamp.
ISC_DATE IscDate(const Timestamp& t) {
    return static_cast<ISC_DATE>(DaysFromCivil(t.year, t.month, t.day) + kIscDaysToUnix);
}
// Works in int without overflow, as 23:59:59.9999 gives 863999999. Half a second past 12:30 gives
// 45000 * 10000 + 5000 = 450005000.
ISC_TIME IscTime(const Timestamp& t) {
    return static_cast<ISC_TIME>(((t.hour * 60 + t.minute) * 60 + t.second) * 10000 + t.fraction);
}
// Splits by integer division alone, so a timestamp written through IscDate and IscTime comes back
// with the same 1/10000 second, which a day count held in a double does not promise.
Timestamp FromIscParts(ISC_DATE date, ISC_TIME time) {
    Timestamp t;
    CivilFromDays(static_cast<int64_t>(date) - kIscDaysToUnix, t.year, t.month, t.day);
    t.fraction = static_cast<int>(time % 10000);
    const unsigned s = time / 10000;
    t.second = static_cast<int>(s % 60);
    t.minute = static_cast<int>(s / 60 % 60);
    t.hour = static_cast<int>(s / 3600);
    return t;
}

// Pads with zeros on the left to the given width; a longer number is not cut.
std::string Digits(int v, int width) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*d", width, v);
    return b;
}

// The exact decimal a value stands for, where it has one: a decimal text, currency beyond
// four places, and a double bound to more than four places (the decimal of its shortest
// text, not the product's rounding). nullopt leaves the value to the older conversions.
std::optional<Decimal> ExactDecimal(const Variant& v, int digits) {
    switch (v.Type()) {
        case VarType::String: return Decimal::Parse(v.AsString());
        case VarType::Currency:
            if (digits <= 4) return std::nullopt;
            return Decimal{v.AsCurrency().raw, 4};
        case VarType::Double: {
            if (digits <= 4) return std::nullopt;
            const double x = v.AsDouble();
            if (!std::isfinite(x)) return std::nullopt;
            // Fixed notation of a double can need over 300 characters, for very large and very
            // small values alike, and 512 holds them. A text with more than 18 decimals is then
            // refused by Parse, and the value goes to the older conversion.
            char b[512];
            const auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed);
            if (r.ec != std::errc()) return std::nullopt;
            return Decimal::Parse(std::string_view(b, static_cast<size_t>(r.ptr - b)));
        }
        default: return std::nullopt;
    }
}

// Copies what the engine says about the fields of one message, in their order, so that a position
// in the result is also the parameter or column index.
std::vector<Field> Describe(IMessageMetadata* meta) {
    Status st;
    unsigned n = meta->getCount(st.get());
    st.Check();
    std::vector<Field> fields(n);
    for (unsigned i = 0; i < n; ++i) {
        Field& f = fields[i];
        // The low bit of a Firebird type code flags a nullable field. Clearing it lets the type be
        // compared with the SQL_ constants directly.
        f.type = meta->getType(st.get(), i) & ~1u;
        f.scale = meta->getScale(st.get(), i);
        f.length = meta->getLength(st.get(), i);
        f.offset = meta->getOffset(st.get(), i);
        f.nullOffset = meta->getNullOffset(st.get(), i);
        f.subType = meta->getSubType(st.get(), i);
        f.charset = meta->getCharSet(st.get(), i);
        const char* alias = meta->getAlias(st.get(), i);
        f.name = alias ? alias : "";
        st.Check();
    }
    return fields;
}

}  // namespace

// Reads an optional sign, digits and at most one point into a scaled integer: "-12.50" becomes
// value -1250 with scale 2, so trailing zeros keep their place in the scale. "5." and ".5" are
// accepted; an empty text, blanks, an exponent or more than 18 decimals give nullopt.
std::optional<Decimal> Decimal::Parse(std::string_view text) {
    size_t i = 0;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    __int128 v = 0;
    int scale = 0, digits = 0;
    bool dot = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // The magnitude may reach one more than INT64_MAX, since that is the magnitude of
        // INT64_MIN. Testing after each digit also keeps the 128-bit value from overflowing on a
        // long text.
        if (v > static_cast<__int128>(std::numeric_limits<int64_t>::max()) + 1) return std::nullopt;
        ++digits;
        if (dot) ++scale;
    }
    if (digits == 0 || scale > 18) return std::nullopt;
    if (neg) v = -v;
    // Once the sign is applied, the extra magnitude let through above is valid only for a negative
    // number.
    if (v > std::numeric_limits<int64_t>::max()) return std::nullopt;
    return Decimal{static_cast<int64_t>(v), scale};
}

std::string Decimal::ToString() const {
    const bool neg = value < 0;
    // the magnitude of INT64_MIN does not fit int64: go through unsigned
    const uint64_t mag = neg ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string d = std::to_string(mag);
    if (scale > 0) {
        // Leading zeros make room for the point and one digit before it: value 5 with scale 3 is
        // padded to "0005" and becomes "0.005".
        if (static_cast<int>(d.size()) <= scale) d.insert(0, static_cast<size_t>(scale) + 1 - d.size(), '0');
        d.insert(d.size() - static_cast<size_t>(scale), 1, '.');
    }
    return neg ? "-" + d : d;
}

// Changes the number of decimals. More places multiply by ten; fewer places round half away from
// zero. The work is done in 128 bits, and a result outside int64 throws.
Decimal Decimal::Rescaled(int places) const {
    __int128 v = value;
    if (places >= scale) {
        for (int i = scale; i < places; ++i) v *= 10;
    } else {
        __int128 div = 1;
        for (int i = places; i < scale; ++i) div *= 10;
        __int128 q = v / div, r = v % div;
        // 1.25 at one place: 125 / 10 leaves q = 12 and r = 5, and 2 * 5 >= 10 lifts it to 13,
        // that is 1.3. For -1.25 both q and r are negative, so the step is -1 and gives -1.3.
        if (2 * (r < 0 ? -r : r) >= div) q += v < 0 ? -1 : 1;
        v = q;
    }
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        throw FbError("数值 " + ToString() + " 超出范围");
    return Decimal{static_cast<int64_t>(v), places};
}

// Accepts a date, a time, or a date and a time joined by a blank or T, with fixed widths such as
// 2024-02-29 07:05:00.25. Seconds and their fraction are optional, and parts the text lacks keep
// the defaults of Timestamp. Anything left over at the end makes it nullopt.
std::optional<Timestamp> Timestamp::Parse(std::string_view text) {
    Timestamp t;
    size_t i = 0;
    // Reads exactly width digits and moves i only on success.
    auto number = [&](int width, int& out) {
        if (i + static_cast<size_t>(width) > text.size()) return false;
        int v = 0;
        for (int k = 0; k < width; ++k) {
            const char c = text[i + static_cast<size_t>(k)];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        i += static_cast<size_t>(width);
        out = v;
        return true;
    };
    auto take = [&](char c) {
        if (i < text.size() && text[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    // A dash in the fifth place tells a date from a time, which has a digit or colon there. The
    // length is tested first, so text[4] exists.
    const bool hasDate = text.size() >= 10 && text[4] == '-';
    if (hasDate) {
        if (!number(4, t.year) || !take('-') || !number(2, t.month) || !take('-') || !number(2, t.day))
            return std::nullopt;
        if (!RealDay(t.year, t.month, t.day)) return std::nullopt;
        if (i == text.size()) return t;
        if (!take(' ') && !take('T')) return std::nullopt;
    }
    if (!number(2, t.hour) || !take(':') || !number(2, t.minute)) return std::nullopt;
    if (take(':')) {
        if (!number(2, t.second)) return std::nullopt;
        if (take('.')) {
            int64_t frac = 0;
            int n = 0;
            bool roundUp = false;
            for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++n) {
                // Four digits are kept and the fifth decides the rounding: .12345 gives 1235 and
                // .12344 gives 1234. Later digits are still read, so they count neither as an
                // error nor toward the value.
                if (n < 4) frac = frac * 10 + (text[i] - '0');
                else if (n == 4) roundUp = text[i] >= '5';
            }
            if (n == 0) return std::nullopt;
            // A short fraction is filled up to four digits, so .5 means 5000 ticks and not 5.
            for (int k = n; k < 4; ++k) frac *= 10;
            t.fraction = static_cast<int>(frac);
            if (roundUp && ++t.fraction == 10000) return std::nullopt;  // would carry into the second
        }
    }
    if (i != text.size() || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
}

std::string Timestamp::DateText() const {
    return Digits(year, 4) + "-" + Digits(month, 2) + "-" + Digits(day, 2);
}
std::string Timestamp::TimeText() const {
    return Digits(hour, 2) + ":" + Digits(minute, 2) + ":" + Digits(second, 2) + "." + Digits(fraction, 4);
}
std::string Timestamp::ToString() const { return DateText() + " " + TimeText(); }

// Replaces :name by the positional mark the engine understands and records the names in order,
// upper-cased. "a = :id OR b = ? OR c = :ID" gives three marks and the names ID, empty, ID, so a
// repeated name takes a slot of its own each time. Quoted text and comments are copied unchanged,
// so a colon or question mark inside them is no parameter.
std::string RewriteNamedParams(std::string_view sql, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    out.reserve(sql.size());
    size_t i = 0, n = sql.size();
    auto copyUntil = [&](size_t end) {
        out.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote stands for the character itself and does not end the
                    // literal, as in 'it''s'.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Copies the literal with its closing quote. When that quote is lacking, j equals n
            // and the rest of the text is taken, leaving the complaint to the engine.
            copyUntil(std::min(j + 1, n));
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            copyUntil(j == std::string_view::npos ? n : j);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            copyUntil(j == std::string_view::npos ? n : j + 2);
        } else if (c == '?') {
            // The empty name keeps names in step with the engine's parameter positions; such a
            // parameter is set by index.
            names.emplace_back();
            out.push_back('?');
            ++i;
        } else if (c == ':' && i + 1 < n && IdentStart(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && IdentChar(sql[j])) ++j;
            std::string name(sql.substr(i + 1, j - i - 1));
            for (char& ch : name) ch = Upper(ch);
            names.push_back(std::move(name));
            out.push_back('?');
            i = j;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// Holds the engine handles and the two message buffers of one statement, and does the conversions
// behind the public setters and getters. It owns stmt, the two metadata objects and the open
// cursor, while the transaction is only referred to.
struct Statement::Impl {
    Transaction& tr;
    IStatement* stmt = nullptr;
    IMessageMetadata* inMeta = nullptr;
    IMessageMetadata* outMeta = nullptr;
    // One message each, laid out by inMeta and outMeta. outBuf holds a single row, and the next
    // Fetch or Execute overwrites it.
    std::vector<unsigned char> inBuf, outBuf;
    std::vector<Field> in, out;
    // Runs parallel to in: the name at position i belongs to parameter i, and is empty for an
    // unnamed one.
    std::vector<std::string> names;
    // Set only while a cursor is open; Fetch takes null as having no more rows.
    IResultSet* rs = nullptr;
    unsigned type = 0;

    explicit Impl(Transaction& t) : tr(t) {}
    ~Impl() {
        // The cursor depends on the prepared statement, so it goes first.
        CloseCursor();
        if (inMeta) inMeta->release();
        if (outMeta) outMeta->release();
        if (stmt) {
            Status st;
            stmt->free(st.get());
            // In Firebird's interface a successful free or close also gives up the reference. Only
            // after a failure is release needed; calling it in both cases would release twice.
            if (st.Failed()) stmt->release();
        }
    }

    // Can be called repeatedly, since rs is null after the first time. A failure to close is not
    // reported, so the destructor can call this without throwing.
    void CloseCursor() {
        if (!rs) return;
        Status st;
        rs->close(st.get());
        if (st.Failed()) rs->release();
        rs = nullptr;
    }

    const Field& InField(int index) const {
        if (index < 0 || index >= static_cast<int>(in.size()))
            throw FbError("参数序号超出范围：" + std::to_string(index));
        return in[index];
    }
    const Field& OutField(int index) const {
        if (index < 0 || index >= static_cast<int>(out.size()))
            throw FbError("字段序号超出范围：" + std::to_string(index));
        return out[index];
    }
    // The name used in error messages: the parameter's own name, or its position when it has none.
    std::string ParamLabel(int index) const {
        if (index < static_cast<int>(names.size()) && !names[index].empty()) return names[index];
        return std::to_string(index);
    }

    unsigned char* InData(const Field& f) { return inBuf.data() + f.offset; }
    // Firebird reads -1 as null and 0 as a value. The writers below set the flag last, so a
    // conversion that throws leaves the parameter's earlier state in place.
    void SetNullFlag(const Field& f, bool null) {
        *reinterpret_cast<short*>(inBuf.data() + f.nullOffset) = null ? -1 : 0;
    }
    const unsigned char* OutData(const Field& f) const { return outBuf.data() + f.offset; }
    bool OutNull(const Field& f) const {
        return *reinterpret_cast<const short*>(outBuf.data() + f.nullOffset) != 0;
    }

    // Writes bytes into a text field. Nothing is cut: a text with more bytes than the field
    // throws. For a UTF8 field of 40 bytes the error tells an expected length of 40 / 4 = 10
    // characters.
    void PutText(int index, const Field& f, std::string_view s) {
        if (s.size() > f.length) {
            // Told as the engine tells a text too long for its column, so that callers
            // name the column and its length in characters, whatever the text's length.
            const std::string chars = std::to_string(f.length / BytesPerChar(f.charset));
            throw FbError("参数 " + ParamLabel(index) + " 的值超出长度（" + std::to_string(s.size()) + " > " +
                              std::to_string(f.length) + " 字节）\nstring right truncation\n-expected length " +
                              chars + ", actual " + std::to_string(CharCount(s)),
                          -802, isc_string_truncation);
        }
        unsigned char* p = InData(f);
        // SQL_VARYING holds a two-byte length followed by the bytes, so what lies behind them does
        // not matter. SQL_TEXT has no length and must be filled to its full size.
        if (f.type == SQL_VARYING) {
            uint16_t len = static_cast<uint16_t>(s.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, s.data(), s.size());
        } else {
            std::memcpy(p, s.data(), s.size());
            std::memset(p + s.size(), f.charset == kCharsetOctets ? 0 : ' ', f.length - s.size());
        }
        SetNullFlag(f, false);
    }

    // Stores an integer already multiplied for the field's scale, so 12.34 arrives as 1234 for
    // scale -2. Values too big for the narrower types throw instead of being cut. The default case
    // writes eight bytes and is meant for SQL_INT64, so callers check the type first.
    void PutInt(int index, const Field& f, int64_t scaled) {
        unsigned char* p = InData(f);
        switch (f.type) {
            case SQL_SHORT: {
                if (scaled < std::numeric_limits<int16_t>::min() || scaled > std::numeric_limits<int16_t>::max())
                    throw FbError("参数 " + ParamLabel(index) + " 的值超出范围");
                int16_t v = static_cast<int16_t>(scaled);
                std::memcpy(p, &v, sizeof v);
                break;
            }
            case SQL_LONG: {
                if (scaled < std::numeric_limits<int32_t>::min() || scaled > std::numeric_limits<int32_t>::max())
                    throw FbError("参数 " + ParamLabel(index) + " 的值超出范围");
                int32_t v = static_cast<int32_t>(scaled);
                std::memcpy(p, &v, sizeof v);
                break;
            }
            default:
                std::memcpy(p, &scaled, sizeof scaled);
        }
        SetNullFlag(f, false);
    }

    // A blob field of the message holds just an id. The content is written to a new blob in the
    // current transaction, and the id goes into inBuf after the blob has closed successfully. Size
    // 0 writes no segment and gives an empty blob, which is not null.
    void PutBlob(const Field& f, const void* data, size_t size) {
        Status st;
        ISC_QUAD id{};
        ITransaction* t = tr.Handle();
        IBlob* blob = tr.Owner().Handle()->createBlob(st.get(), t, &id, 0, nullptr);
        st.Check("写入大字段失败");
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            // A segment's length has to fit 16 bits in Firebird, so longer data is sent in pieces:
            // 70000 bytes go as 32768, 32768 and 4464.
            unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 32768));
            blob->putSegment(st.get(), chunk, p);
            if (st.Failed()) {
                blob->cancel(st.get());
                st.Throw("写入大字段失败");
            }
            p += chunk;
            size -= chunk;
        }
        blob->close(st.get());
        if (st.Failed()) {
            blob->release();
            st.Throw("写入大字段失败");
        }
        std::memcpy(InData(f), &id, sizeof id);
        SetNullFlag(f, false);
    }

    // Reads the whole content into memory through the id in the current row. It needs the
    // transaction again, so a blob column can be fetched only while that is active.
    std::string ReadBlob(const Field& f) const {
        ISC_QUAD id;
        std::memcpy(&id, OutData(f), sizeof id);
        Status st;
        IBlob* blob = tr.Owner().Handle()->openBlob(st.get(), tr.Handle(), &id, 0, nullptr);
        st.Check("读取大字段失败");
        std::string data;
        char buf[32768];
        for (;;) {
            unsigned got = 0;
            int rc = blob->getSegment(st.get(), sizeof buf, buf, &got);
            if (st.Failed()) {
                blob->release();
                st.Throw("读取大字段失败");
            }
            // A segment larger than the buffer arrives in parts under a different code than
            // success. Both carry data, so only the no-data result ends the loop.
            if (rc == IStatus::RESULT_NO_DATA) break;
            data.append(buf, got);
        }
        blob->close(st.get());
        // The data is complete by now, so a failed close gives up the reference but does not
        // discard what was read.
        if (st.Failed()) blob->release();
        return data;
    }

    // Converts a Variant to the type of the parameter and writes it. Null and empty are handled
    // before the type is looked at, so they work for a type the switch refuses.
    void SetValue(int index, const Variant& value) {
        const Field& f = InField(index);
        if (value.IsEmptyOrNull()) {
            SetNullFlag(f, true);
            return;
        }
        // A flag bound to a number column is 1 or 0 (the class library's True is -1).
        const bool number = f.type != SQL_TEXT && f.type != SQL_VARYING && f.type != SQL_BOOLEAN && f.type != SQL_BLOB;
        const Variant v = number && value.Type() == VarType::Boolean ? Variant(int32_t{value.AsBool() ? 1 : 0}) : value;
        switch (f.type) {
            case SQL_TEXT:
            case SQL_VARYING:
                if (const Bytes* b = v.Get<Bytes>())
                    PutText(index, f, std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
                else
                    PutText(index, f, v.AsString());
                return;
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                if (f.scale == 0) {
                    // Fractions are rounded half away from zero for a whole-number field: 2.5
                    // becomes 3 and -2.5 becomes -3.
                    if (v.Type() == VarType::Double || v.Type() == VarType::Currency)
                        PutInt(index, f, std::llround(v.AsDouble()));
                    else
                        PutInt(index, f, v.AsInt64());
                    return;
                }
                // The order of the branches decides the precision: integers first, then values
                // with an exact decimal, then currency arithmetic for up to four places, and
                // multiplication of a double last.
                int digits = -f.scale;
                if (v.Type() == VarType::Integer || v.Type() == VarType::Int64 || v.Type() == VarType::Boolean) {
                    PutInt(index, f, Decimal{v.AsInt64(), 0}.Rescaled(digits).value);
                } else if (auto exact = ExactDecimal(v, digits)) {
                    PutInt(index, f, exact->Rescaled(digits).value);
                } else if (digits <= 4 && v.Type() != VarType::Double) {
                    int64_t raw = v.AsCurrency().raw;
                    // Currency carries four decimals, and the surplus ones are rounded half away
                    // from zero. For two places 1.2350 has raw 12350: 12350 / 100 leaves 123 and
                    // 50, and 2 * 50 >= 100 makes it 124, that is 1.24. With four places div is 1
                    // and nothing changes.
                    int64_t div = Pow10(4 - digits);
                    int64_t q = raw / div, r = raw % div;
                    if (2 * std::llabs(r) >= div) q += raw < 0 ? -1 : 1;
                    PutInt(index, f, q);
                } else {
                    const double x = v.AsDouble() * static_cast<double>(Pow10(digits));
                    // The limit lies just below INT64_MAX, beyond which llround has no defined
                    // result. The negated test also catches NaN, for which a comparison is false.
                    if (!(std::fabs(x) < 9.2e18)) throw FbError("参数 " + ParamLabel(index) + " 的值超出范围");
                    PutInt(index, f, std::llround(x));
                }
                return;
            }
            case SQL_FLOAT: {
                float x = static_cast<float>(v.AsDouble());
                std::memcpy(InData(f), &x, sizeof x);
                SetNullFlag(f, false);
                return;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double x = v.AsDouble();
                std::memcpy(InData(f), &x, sizeof x);
                SetNullFlag(f, false);
                return;
            }
            case SQL_TIMESTAMP:
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME: {
                ISC_DATE d;
                ISC_TIME t;
                // A text that Timestamp::Parse understands is stored in whole ticks without
                // passing through a double. Other texts and other types use the day count of
                // AsDateTime.
                const std::optional<Timestamp> exact =
                    v.Type() == VarType::String ? Timestamp::Parse(v.AsString()) : std::nullopt;
                if (exact) {
                    d = IscDate(*exact);
                    t = IscTime(*exact);
                } else {
                    ToIsc(v.AsDateTime(), d, t);
                }
                // Both parts are worked out above, and the field takes what it can hold: a date
                // field drops the time and a time field drops the date.
                if (f.type == SQL_TIMESTAMP) {
                    ISC_TIMESTAMP ts{d, t};
                    std::memcpy(InData(f), &ts, sizeof ts);
                } else if (f.type == SQL_TYPE_DATE) {
                    std::memcpy(InData(f), &d, sizeof d);
                } else {
                    std::memcpy(InData(f), &t, sizeof t);
                }
                SetNullFlag(f, false);
                return;
            }
            case SQL_BOOLEAN: {
                unsigned char b = v.AsBool() ? 1 : 0;
                *InData(f) = b;
                SetNullFlag(f, false);
                return;
            }
            case SQL_BLOB:
                if (const Bytes* b = v.Get<Bytes>()) {
                    PutBlob(f, b->data(), b->size());
                } else {
                    std::string s = v.AsString();
                    PutBlob(f, s.data(), s.size());
                }
                return;
            // A parameter of this type has no data to store, as in "? IS NULL"; the null flag is
            // its whole message.
            case SQL_NULL:
                SetNullFlag(f, false);
                return;
            default:
                throw FbError("参数 " + ParamLabel(index) + " 的类型不受支持：" + std::to_string(f.type));
        }
    }

    // Decodes one column of the current row into the Variant type nearest to it. Null comes first,
    // as the data bytes mean nothing then.
    Variant GetValue(int index) const {
        const Field& f = OutField(index);
        if (OutNull(f)) return Variant::Null();
        const unsigned char* p = OutData(f);
        switch (f.type) {
            case SQL_TEXT: {
                std::string s(reinterpret_cast<const char*>(p), f.length);
                if (f.charset == kCharsetOctets) return Bytes(s.begin(), s.end());
                // The engine pads fixed-length text with blanks, so trailing ones are removed; a
                // value of blanks alone becomes an empty string.
                size_t end = s.find_last_not_of(' ');
                s.resize(end == std::string::npos ? 0 : end + 1);
                return s;
            }
            case SQL_VARYING: {
                uint16_t len;
                std::memcpy(&len, p, 2);
                if (f.charset == kCharsetOctets) return Bytes(p + 2, p + 2 + len);
                return std::string(reinterpret_cast<const char*>(p + 2), len);
            }
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                int64_t x;
                if (f.type == SQL_SHORT) {
                    int16_t v;
                    std::memcpy(&v, p, sizeof v);
                    x = v;
                } else if (f.type == SQL_LONG) {
                    int32_t v;
                    std::memcpy(&v, p, sizeof v);
                    x = v;
                } else {
                    std::memcpy(&x, p, sizeof x);
                }
                // Only a 64-bit column gives an Int64 Variant; the smaller ones give a 32-bit
                // integer.
                if (f.scale == 0) {
                    if (f.type == SQL_INT64) return x;
                    return static_cast<int32_t>(x);
                }
                // Up to four decimals fit Currency exactly: 1234 with scale -2 is multiplied by
                // 100 to raw 123400, that is 12.34. More decimals become a double, which can lose
                // digits; GetDecimal keeps them.
                if (f.scale >= -4) return Currency::FromRaw(x * Pow10(4 + f.scale));
                return static_cast<double>(x) / static_cast<double>(Pow10(-f.scale));
            }
            case SQL_FLOAT: {
                float v;
                std::memcpy(&v, p, sizeof v);
                return static_cast<double>(v);
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double v;
                std::memcpy(&v, p, sizeof v);
                return v;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, p, sizeof ts);
                return FromIsc(ts.timestamp_date, ts.timestamp_time);
            }
            case SQL_TYPE_DATE: {
                ISC_DATE d;
                std::memcpy(&d, p, sizeof d);
                return FromIsc(d, 0);
            }
            case SQL_TYPE_TIME: {
                ISC_TIME t;
                std::memcpy(&t, p, sizeof t);
                return TDateTime(static_cast<double>(t) / kTicksPerDay);
            }
            case SQL_BOOLEAN:
                return *p != 0;
            case SQL_BLOB: {
                std::string s = ReadBlob(f);
                // Blob subtype 1 is text in Firebird; other subtypes are handed out as bytes.
                if (f.subType == 1) return s;
                return Bytes(s.begin(), s.end());
            }
            default:
                throw FbError("字段 " + f.name + " 的类型不受支持：" + std::to_string(f.type));
        }
    }
};

// Impl is complete before the body runs, so when a later step throws, its destructor gives back
// the handles obtained so far.
Statement::Statement(Transaction& tr, const std::string& sql, bool namedParams) : d_(std::make_unique<Impl>(tr)) {
    std::string text = namedParams ? RewriteNamedParams(sql, d_->names) : sql;
    Status st;
    ITransaction* t = tr.Handle();
    d_->stmt = tr.Owner().Handle()->prepare(st.get(), t, static_cast<unsigned>(text.size()), text.c_str(), 3,
                                            IStatement::PREPARE_PREFETCH_METADATA);
    if (st.Failed()) {
        d_->stmt = nullptr;
        // Shows the text as the caller wrote it, with its names, not the rewritten one.
        st.Throw("SQL 语句有误：" + sql);
    }
    d_->type = d_->stmt->getType(st.get());
    st.Check();
    d_->inMeta = d_->stmt->getInputMetadata(st.get());
    st.Check();
    d_->outMeta = d_->stmt->getOutputMetadata(st.get());
    st.Check();
    d_->in = Describe(d_->inMeta);
    d_->out = Describe(d_->outMeta);
    d_->inBuf.assign(d_->inMeta->getMessageLength(st.get()), 0);
    d_->outBuf.assign(d_->outMeta->getMessageLength(st.get()), 0);
    st.Check();
    // Without named parameters names is still empty. Filling it up gives each parameter an entry,
    // so names and in can be walked by the same index.
    if (d_->names.size() < d_->in.size()) d_->names.resize(d_->in.size());
    // Parameters start as null, so one that is not set is sent as null. The buffer has to have its
    // size by now, as this writes into it.
    ClearParams();
}

Statement::~Statement() = default;

int Statement::ParamCount() const { return static_cast<int>(d_->in.size()); }

// Finds the first parameter of that name, ignoring ASCII case and a leading colon. When a name
// occurs several times, setting by this index fills one slot only, while Set by name fills them
// all.
int Statement::ParamIndex(std::string_view name) const {
    if (!name.empty() && name[0] == ':') name.remove_prefix(1);
    for (size_t i = 0; i < d_->names.size(); ++i)
        if (SameName(d_->names[i], name)) return static_cast<int>(i);
    throw FbError("参数不存在：" + std::string(name));
}

void Statement::Set(std::string_view name, const Variant& value) {
    if (!name.empty() && name[0] == ':') name.remove_prefix(1);
    bool found = false;
    // Does not stop at the first match, since a name used twice in the SQL has two slots that both
    // need the value.
    for (size_t i = 0; i < d_->names.size(); ++i) {
        if (SameName(d_->names[i], name)) {
            d_->SetValue(static_cast<int>(i), value);
            found = true;
        }
    }
    if (!found) throw FbError("参数不存在：" + std::string(name));
}

void Statement::Set(int index, const Variant& value) { d_->SetValue(index, value); }
void Statement::SetNull(std::string_view name) { Set(name, Variant::Null()); }
void Statement::SetNull(int index) { d_->SetNullFlag(d_->InField(index), true); }

// Writes whole-number fields without building a Variant. With a scale the number must still be
// multiplied, so it goes through SetValue: 12 becomes 1200 for scale -2.
void Statement::SetInt64(int index, int64_t v) {
    const Field& f = d_->InField(index);
    if ((f.type == SQL_LONG || f.type == SQL_INT64 || f.type == SQL_SHORT) && f.scale == 0)
        d_->PutInt(index, f, v);
    else
        d_->SetValue(index, Variant(v));
}

void Statement::SetString(int index, std::string_view v) {
    const Field& f = d_->InField(index);
    if (f.type == SQL_VARYING || f.type == SQL_TEXT)
        d_->PutText(index, f, v);
    else
        d_->SetValue(index, Variant(std::string(v)));
}

void Statement::SetDouble(int index, double v) { d_->SetValue(index, Variant(v)); }
void Statement::SetCurrency(int index, Currency v) { d_->SetValue(index, Variant(v)); }
void Statement::SetDateTime(int index, TDateTime v) { d_->SetValue(index, Variant(v)); }
void Statement::SetBytes(int index, const Bytes& v) { d_->SetValue(index, Variant(v)); }

// Stores the decimal in integers alone, rounding when the field has fewer places. Fields that are
// not integers get the text form, converted by SetValue.
void Statement::SetDecimal(int index, const Decimal& v) {
    const Field& f = d_->InField(index);
    if (f.type == SQL_SHORT || f.type == SQL_LONG || f.type == SQL_INT64)
        d_->PutInt(index, f, v.Rescaled(-f.scale).value);
    else
        d_->SetValue(index, Variant(v.ToString()));
}

void Statement::SetTimestamp(int index, const Timestamp& v) {
    const Field& f = d_->InField(index);
    // IscDate and IscTime calculate without checking, so a wrong part would silently become
    // another moment: 25 hours would give a time beyond the day.
    if (!RealDay(v.year, v.month, v.day) || v.hour < 0 || v.hour > 23 || v.minute < 0 || v.minute > 59 ||
        v.second < 0 || v.second > 59 || v.fraction < 0 || v.fraction > 9999)
        throw FbError("参数 " + d_->ParamLabel(index) + " 的日期时间无效");
    const ISC_DATE d = IscDate(v);
    const ISC_TIME t = IscTime(v);
    if (f.type == SQL_TIMESTAMP) {
        ISC_TIMESTAMP ts{d, t};
        std::memcpy(d_->InData(f), &ts, sizeof ts);
    } else if (f.type == SQL_TYPE_DATE) {
        std::memcpy(d_->InData(f), &d, sizeof d);
    } else if (f.type == SQL_TYPE_TIME) {
        std::memcpy(d_->InData(f), &t, sizeof t);
    } else {
        // For other types, such as text, the value is written out in full with four digits of
        // fraction.
        d_->SetValue(index, Variant(v.ToString()));
        return;
    }
    d_->SetNullFlag(f, false);
}

// Touches the null flags only. Old data stays in the buffer, but it counts for nothing while the
// flag is set.
void Statement::ClearParams() {
    for (const Field& f : d_->in) d_->SetNullFlag(f, true);
}

bool Statement::IsSelect() const {
    return d_->type == isc_info_sql_stmt_select || d_->type == isc_info_sql_stmt_select_for_upd;
}

// Starts a new run with the current parameters. A select opens a cursor and its rows come through
// Fetch. Other statements run at once, and a row they return lands in outBuf, where the getters
// read it without a Fetch.
void Statement::Execute() {
    // A cursor left from an earlier run is ended first, so a statement can be executed again
    // before its rows were read to the end.
    d_->CloseCursor();
    ITransaction* t = d_->tr.Handle();
    Status st;
    if (IsSelect()) {
        d_->rs = d_->stmt->openCursor(st.get(), t, d_->inMeta, d_->inBuf.data(), d_->outMeta, 0);
        if (st.Failed()) {
            d_->rs = nullptr;
            st.Throw();
        }
    } else {
        // Marks the output as null beforehand, so that values of an earlier run are not taken for
        // results if the engine returns no row.
        for (const Field& f : d_->out) *reinterpret_cast<short*>(d_->outBuf.data() + f.nullOffset) = -1;
        d_->stmt->execute(st.get(), t, d_->inMeta, d_->inBuf.data(), d_->outMeta, d_->outBuf.data());
        st.Check();
    }
}

// Moves to the next row and returns false when there is none or no cursor is open. At the end the
// cursor is closed, so further calls keep returning false until the next Execute.
bool Statement::Fetch() {
    if (!d_->rs) return false;
    Status st;
    int rc = d_->rs->fetchNext(st.get(), d_->outBuf.data());
    st.Check();
    if (rc == IStatus::RESULT_OK) return true;
    d_->CloseCursor();
    return false;
}

void Statement::Close() { d_->CloseCursor(); }

int64_t Statement::RowsAffected() {
    Status st;
    ISC_UINT64 n = d_->stmt->getAffectedRecords(st.get());
    st.Check();
    return static_cast<int64_t>(n);
}

int Statement::ColumnCount() const { return static_cast<int>(d_->out.size()); }

// Tells callers how a column is best read. A number column with a scale is Decimal, so GetDecimal
// fits it; OCTETS text counts as Bytes.
ColumnKind Statement::Kind(int index) const {
    const Field& f = d_->OutField(index);
    switch (f.type) {
        case SQL_TEXT: case SQL_VARYING: return f.charset == kCharsetOctets ? ColumnKind::Bytes : ColumnKind::Text;
        case SQL_SHORT: case SQL_LONG: case SQL_INT64: return f.scale == 0 ? ColumnKind::Integer : ColumnKind::Decimal;
        case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return ColumnKind::Float;
        case SQL_TIMESTAMP: return ColumnKind::Timestamp;
        case SQL_TYPE_DATE: return ColumnKind::Date;
        case SQL_TYPE_TIME: return ColumnKind::Time;
        case SQL_BOOLEAN: return ColumnKind::Boolean;
        case SQL_BLOB: return f.subType == 1 ? ColumnKind::TextBlob : ColumnKind::Blob;
        default: return ColumnKind::Other;
    }
}

// Turns the engine's negative scale into a count of decimals: -2 gives 2. Columns that are not
// fixed-point give 0.
int Statement::ColumnScale(int index) const {
    const Field& f = d_->OutField(index);
    return (f.type == SQL_SHORT || f.type == SQL_LONG || f.type == SQL_INT64) ? -f.scale : 0;
}

// In bytes, as the engine counts: a UTF8 column of ten characters gives 40.
int Statement::ColumnLength(int index) const { return static_cast<int>(d_->OutField(index).length); }
std::string Statement::ColumnName(int index) const { return d_->OutField(index).name; }

// When columns share a name, the first one is found; later ones can be reached by index.
int Statement::ColumnIndex(std::string_view name) const {
    for (size_t i = 0; i < d_->out.size(); ++i)
        if (SameName(d_->out[i].name, name)) return static_cast<int>(i);
    throw FbError("字段不存在：" + std::string(name));
}

bool Statement::IsNull(int index) const { return d_->OutNull(d_->OutField(index)); }
Variant Statement::Get(int index) const { return d_->GetValue(index); }

// Null reads as 0, so use IsNull where the difference matters. 32-bit and 64-bit whole numbers are
// read directly; other columns take the way through GetValue.
int64_t Statement::GetInt64(int index) const {
    const Field& f = d_->OutField(index);
    if (d_->OutNull(f)) return 0;
    if (f.scale == 0) {
        const unsigned char* p = d_->OutData(f);
        if (f.type == SQL_LONG) {
            int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        if (f.type == SQL_INT64) {
            int64_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
    return d_->GetValue(index).AsInt64();
}

// This getter and the ones below turn null into the plain default of their type, here 0.0.
double Statement::GetDouble(int index) const { return Get(index).AsDoubleDef(0.0); }
Currency Statement::GetCurrency(int index) const {
    Variant v = Get(index);
    return v.IsNull() ? Currency() : v.AsCurrency();
}
TDateTime Statement::GetDateTime(int index) const {
    Variant v = Get(index);
    return v.IsNull() ? TDateTime() : v.AsDateTime();
}
std::string Statement::GetString(int index) const { return Get(index).AsStringDef(""); }

// Returns the stored integer with the column's scale, with no rounding at any number of decimals.
// Null gives zero with that same scale; a column of another type throws.
Decimal Statement::GetDecimal(int index) const {
    const Field& f = d_->OutField(index);
    if (f.type != SQL_SHORT && f.type != SQL_LONG && f.type != SQL_INT64)
        throw FbError("字段 " + f.name + " 不是定点数");
    if (d_->OutNull(f)) return Decimal{0, -f.scale};
    const unsigned char* p = d_->OutData(f);
    int64_t x;
    if (f.type == SQL_SHORT) {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        x = v;
    } else if (f.type == SQL_LONG) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        x = v;
    } else {
        std::memcpy(&x, p, sizeof x);
    }
    return Decimal{x, -f.scale};
}

// Reads the parts from the stored integers, without the rounding of a double. A date column has
// midnight as its time, and null gives a default Timestamp.
Timestamp Statement::GetTimestamp(int index) const {
    const Field& f = d_->OutField(index);
    if (f.type != SQL_TIMESTAMP && f.type != SQL_TYPE_DATE && f.type != SQL_TYPE_TIME)
        throw FbError("字段 " + f.name + " 不是日期或时间");
    if (d_->OutNull(f)) return Timestamp{};
    const unsigned char* p = d_->OutData(f);
    if (f.type == SQL_TIMESTAMP) {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        return FromIscParts(ts.timestamp_date, ts.timestamp_time);
    }
    if (f.type == SQL_TYPE_DATE) {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        return FromIscParts(d, 0);
    }
    ISC_TIME t;
    std::memcpy(&t, p, sizeof t);
    // Date 0 would read as 1858-11-17, so it is replaced by 0001-01-01, which also passes the
    // check in SetTimestamp.
    Timestamp r = FromIscParts(0, t);
    r.year = 1;  // a time has no date
    r.month = 1;
    r.day = 1;
    return r;
}
Bytes Statement::GetBytes(int index) const {
    Variant v = Get(index);
    return v.IsNull() ? Bytes() : v.AsBytes();
}
bool Statement::GetBool(int index) const {
    Variant v = Get(index);
    return v.IsNull() ? false : v.AsBool();
}

// ---------------------------------------------------------------- generators

namespace {
// The name becomes part of the SQL text, where a parameter cannot stand, so anything but a plain
// identifier of up to 63 characters is refused. An empty name fails before its first character is
// read.
void CheckIdentifier(const std::string& name) {
    bool ok = !name.empty() && IdentStart(name[0]) && name.size() <= 63;
    for (char c : name) ok = ok && IdentChar(c);
    if (!ok) throw FbError("无效的生成器名称：" + name);
}
}  // namespace

int64_t NextValue(Transaction& tr, const std::string& generator) { return ReserveIds(tr, generator, 1); }

// Takes count numbers in one step and returns the first. GEN_ID advances the generator and gives
// its new value: from 100 with count 5 it returns 105, and 105 - 5 + 1 = 101, so the caller owns
// 101 to 105. Generators stand outside transactions, so a rollback does not give the numbers back.
int64_t ReserveIds(Transaction& tr, const std::string& generator, int64_t count) {
    CheckIdentifier(generator);
    // With 0 GEN_ID would just read the current number, and a negative step would move the
    // generator back to numbers already given out.
    if (count < 1) throw FbError("申请的编号个数无效：" + std::to_string(count));
    // RDB$DATABASE has exactly one row, so the generator advances once.
    Statement q(tr, "SELECT GEN_ID(" + generator + ", " + std::to_string(count) + ") FROM RDB$DATABASE", false);
    q.Execute();
    if (!q.Fetch()) throw FbError("读取生成器失败：" + generator);
    return q.GetInt64(0) - count + 1;
}

// Returns the first column of the first row. A result without rows and a null in that column both
// give Null, so the caller cannot tell them apart.
Variant QueryValue(Transaction& tr, const std::string& sql) {
    Statement q(tr, sql);
    q.Execute();
    if (!q.Fetch()) return Variant::Null();
    // The value is taken before Close, while the cursor still stands on the row; a blob is read in
    // full here.
    Variant v = q.Get(0);
    q.Close();
    return v;
}

}  // namespace qx::fb
