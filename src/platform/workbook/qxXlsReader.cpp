// Excel 97-2003 (BIFF8) and Excel 5/95 (BIFF5) .xls, read record by record from
// the workbook stream of the OLE compound file (libgsf): shared strings, number
// formats and cell styles (dates by their style), then each worksheet in
// workbook order with its cells, merged ranges and protection. Only the cells
// the file holds are kept: no declared size (dimensions, string counts) is
// trusted, and what is read counts against the file's budget. A record that
// runs past its stream or whose kind has another length, a string that runs
// past its record, a shared-string index past the strings, a cell past the
// format's 256 columns, a formula's text result without its STRING record, two
// sheets at one place, a sheet placed inside the globals and a sheet that ends
// before its EOF or runs into another make the file damaged. BIFF5's 8-bit
// texts are in the code page its CODEPAGE record names, 936 without one. An
// encrypted stream (FILEPASS) is decrypted when the format's default password
// opens it, and then read by the same rules. Error values read as the text a
// spreadsheet shows ("#DIV/0!"); a record of a kind no cell table holds, met
// among the cells, is a cell this reader cannot read, marked as such. A
// formula's empty text result (the empty-text kind, or an empty STRING) reads
// as "" and is marked as one. A result the formula's tokens cannot give (0 kept
// for ="", an empty text for =C2*D2) is a writer's placeholder, and so is the
// empty-text kind in a file whose writer says it computes nothing before saving
// (xlwt): such a formula is marked as one without its result.
#include <gsf/gsf.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "qxDateTime.h"
#include "qxText.h"
#include "qxWorkbook.h"
#include "qxXlsFormula.h"

namespace qx::workbook::detail {

namespace {

const char* const kBad = "电子表格文件已损坏或格式不对！";
const char* const kEncrypted = "电子表格文件已加密，不能读取！";

[[noreturn]] void Damaged() { throw EWorkbookError(kBad); }

// Record types read here.
enum : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kProtect = 0x0012,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kUncalced = 0x005E,
    kSaveRecalc = 0x005F,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kDbCell = 0x00D7,
    kXf = 0x00E0,
    kMerged = 0x00E5,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kRow = 0x0208,
    kArray = 0x0221,
    kTable = 0x0236,
    kShrFmla = 0x04BC,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// The longest record data of the format; CONTINUE records carry the rest.
constexpr size_t kMaxRecordData = 8224;
// Columns of a sheet of the format (BIFF5 and BIFF8): A to IV.
constexpr unsigned kColumns = 256;

void CheckColumn(unsigned col) {
    if (col >= kColumns) Damaged();
}

struct LengthRange {
    size_t min, max;
};

// The data length of the kinds that have one (BIFF8, then BIFF5 where it
// differs), whether read or skipped: a longer record would hide the records
// after it.
std::optional<LengthRange> KindLength(uint16_t type, bool biff8) {
    auto same = [](size_t n) { return LengthRange{n, n}; };
    switch (type) {
        case kEof:
        case 0x00E2:  // INTERFACEEND
            return same(0);
        case 0x000C:  // CALCCOUNT
        case 0x000D:  // CALCMODE
        case 0x000E:  // PRECISION
        case 0x000F:  // REFMODE
        case 0x0011:  // ITERATION
        case kProtect:
        case 0x0013:  // PASSWORD
        case 0x0019:  // WINDOWPROTECT
        case kDateMode:
        case 0x002A:  // PRINTHEADERS
        case 0x002B:  // PRINTGRIDLINES
        case 0x0040:  // BACKUP
        case kCodePage:
        case 0x0055:  // DEFCOLWIDTH
        case 0x005E:  // UNCALCED
        case kSaveRecalc:
        case 0x0063:  // OBJPROTECT
        case 0x0081:  // WSBOOL
        case 0x0082:  // GRIDSET
        case 0x0083:  // HCENTER
        case 0x0084:  // VCENTER
        case 0x008D:  // HIDEOBJ
        case 0x0099:  // STANDARDWIDTH
        case 0x009C:  // FNGROUPCOUNT
        case 0x00C1:  // MMS
        case 0x00DA:  // BOOKBOOL
        case 0x00DD:  // SCENPROTECT
        case 0x0160:  // USESELFS
        case 0x0161:  // DSF
        case 0x01AF:  // PROT4REV
        case 0x01B7:  // REFRESHALL
        case 0x01BC:  // PROT4REVPASS
            return same(2);
        case 0x008C:  // COUNTRY
        case 0x00A0:  // SCL
        case 0x0225:  // DEFAULTROWHEIGHT
            return same(4);
        case kBlank:
            return same(6);
        case 0x0010:  // DELTA
        case 0x0026:  // LEFTMARGIN
        case 0x0027:  // RIGHTMARGIN
        case 0x0028:  // TOPMARGIN
        case 0x0029:  // BOTTOMMARGIN
        case 0x0080:  // GUTS
            return same(8);
        case 0x007D:  // COLINFO: 12, some writers 11
            return LengthRange{11, 12};
        case 0x0200:  // DIMENSIONS
            return same(biff8 ? 14 : 10);
        case 0x0208:  // ROW
            return same(16);
        case kBof:
            return same(biff8 ? 16 : 8);
        case 0x003D:  // WINDOW1
            return same(18);
        case kXf:
            return same(biff8 ? 20 : 16);
        case 0x00A1:  // SETUP
            return same(34);
        default:
            return std::nullopt;
    }
}

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

double F64(const unsigned char* p) {
    uint64_t u = U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

double RkValue(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return rk & 1 ? v / 100 : v;
}

// The text a spreadsheet shows for an error value; null for a code the format does not know.
const char* ErrorText(unsigned code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        default: return nullptr;
    }
}

// Kinds a sheet's cell table holds besides its cells: rows, their index
// blocks, and what goes with a formula.
bool CellTableKind(uint16_t type) {
    switch (type) {
        case kRow:
        case kDbCell:
        case kString:
        case kShrFmla:
        case kArray:
        case kTable:
        case kContinue:
        case kUncalced:
            return true;
        default:
            return false;
    }
}

// Kinds that come after a sheet's cell table: its window, drawings, notes.
bool AfterCellTable(uint16_t type) {
    switch (type) {
        case 0x023E:  // WINDOW2
        case 0x00EC:  // MSODRAWING
        case 0x00ED:  // MSODRAWINGSELECTION
        case 0x005D:  // OBJ
        case 0x01B6:  // TXO
        case 0x001C:  // NOTE
        case 0x0866:  // HFPICTURE
        case 0x01C2:  // ENTEXU2
            return true;
        default:
            return false;
    }
}

// The cell records read.
bool IsCell(uint16_t type) {
    switch (type) {
        case kNumber:
        case kRk:
        case kMulRk:
        case kBlank:
        case kMulBlank:
        case kLabelSst:
        case kLabel:
        case kRString:
        case kBoolErr:
        case kFormula:
            return true;
        default:
            return false;
    }
}

struct Record {
    uint16_t type = 0;
    size_t pos = 0;  // of its header in the stream
    const unsigned char* data = nullptr;
    size_t len = 0;
};

// The records of the stream from a place on; a record that runs past the
// stream, or is longer than the format allows, is a damaged file.
class Records {
public:
    Records(const std::vector<unsigned char>& s, size_t pos) : s_(s), pos_(pos) {}
    bool AtEnd() const { return pos_ >= s_.size(); }
    size_t Pos() const { return pos_; }
    Record Next() {
        if (pos_ + 4 > s_.size()) Damaged();
        Record r;
        r.type = U16(&s_[pos_]);
        r.len = U16(&s_[pos_ + 2]);
        r.pos = pos_;
        if (r.len > kMaxRecordData || pos_ + 4 + r.len > s_.size()) Damaged();
        r.data = s_.data() + pos_ + 4;
        pos_ += 4 + r.len;
        return r;
    }
    // The CONTINUE records that follow, their data appended to parts.
    void Continues(std::vector<std::pair<const unsigned char*, size_t>>& parts) {
        while (pos_ + 4 <= s_.size() && U16(&s_[pos_]) == kContinue) {
            const Record c = Next();
            parts.emplace_back(c.data, c.len);
        }
    }

private:
    const std::vector<unsigned char>& s_;
    size_t pos_;
};

// UTF-8 of code points, and of UTF-16 code units as they come (a lone
// surrogate is U+FFFD).
class Utf8Out {
public:
    explicit Utf8Out(size_t units) { out_.reserve(units); }
    void Latin1(unsigned char c) {
        Flush();
        Point(c);
    }
    void Unit(char16_t u) {
        if (u >= 0xD800 && u < 0xDC00) {
            Flush();
            high_ = u;
        } else if (u >= 0xDC00 && u < 0xE000) {
            if (high_) {
                Point(0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (u - 0xDC00));
                high_ = 0;
            } else {
                Point(0xFFFD);
            }
        } else {
            Flush();
            Point(u);
        }
    }
    std::string Done() {
        Flush();
        return std::move(out_);
    }

private:
    void Flush() {
        if (high_) Point(0xFFFD);
        high_ = 0;
    }
    void Point(char32_t c) {
        if (c < 0x80)
            out_.push_back(static_cast<char>(c));
        else
            out_ += text::CodePointToUtf8(c);
    }
    std::string out_;
    char16_t high_ = 0;
};

// Data spread over a record and its CONTINUE records, read across their
// borders; running past the last is a damaged file.
class Pieces {
public:
    explicit Pieces(std::vector<std::pair<const unsigned char*, size_t>> parts) : parts_(std::move(parts)) {}
    bool AtEnd() {
        Settle();
        return part_ >= parts_.size();
    }
    unsigned U8() {
        Settle();
        if (part_ >= parts_.size()) Damaged();
        return parts_[part_].first[at_++];
    }
    unsigned U16() {
        const unsigned lo = U8();
        return lo | (U8() << 8);
    }
    uint32_t U32() {
        const uint32_t lo = U16();
        return lo | (static_cast<uint32_t>(U16()) << 16);
    }
    void Skip(size_t n) {
        while (n > 0) {
            Settle();
            if (part_ >= parts_.size()) Damaged();
            const size_t step = std::min(n, parts_[part_].second - at_);
            at_ += step;
            n -= step;
        }
    }
    // A string's characters as UTF-8: at each border the next part begins
    // with the flags byte saying whether the rest is one byte or two a character.
    std::string Chars(size_t count, bool wide) {
        Utf8Out out(count);
        for (size_t got = 0; got < count;) {
            if (part_ >= parts_.size() || at_ >= parts_[part_].second) {
                if (!NextPart()) Damaged();
                wide = (parts_[part_].first[at_++] & 1) != 0;
                continue;
            }
            const size_t left = parts_[part_].second - at_;
            const size_t take = std::min(count - got, wide ? left / 2 : left);
            if (take == 0) Damaged();  // half a character at the border
            const unsigned char* p = parts_[part_].first + at_;
            if (wide)
                for (size_t i = 0; i < take; ++i) out.Unit(static_cast<char16_t>(U16At(p + 2 * i)));
            else
                for (size_t i = 0; i < take; ++i) out.Latin1(p[i]);
            at_ += wide ? 2 * take : take;
            got += take;
        }
        return out.Done();
    }

private:
    static unsigned U16At(const unsigned char* p) { return p[0] | (p[1] << 8); }
    // Past an exhausted part to the next that has data.
    void Settle() {
        while (part_ < parts_.size() && at_ >= parts_[part_].second) NextPart();
    }
    bool NextPart() {
        if (part_ >= parts_.size()) return false;
        ++part_;
        at_ = 0;
        return part_ < parts_.size();
    }
    std::vector<std::pair<const unsigned char*, size_t>> parts_;
    size_t part_ = 0, at_ = 0;
};

// A BIFF8 string: its character count (one or two bytes), flags, the counts of
// its formatting runs and phonetic data, the characters, then those.
std::string Biff8String(Pieces& p, bool shortCount) {
    const size_t count = shortCount ? p.U8() : p.U16();
    const unsigned flags = p.U8();
    const size_t runs = flags & 0x08 ? p.U16() : 0;
    const size_t phonetic = flags & 0x04 ? p.U32() : 0;
    std::string chars = p.Chars(count, (flags & 1) != 0);
    p.Skip(4 * runs);
    p.Skip(phonetic);
    return chars;
}

class XlsReader {
public:
    explicit XlsReader(std::vector<unsigned char> stream, ReadBudget& budget)
        : s_(std::move(stream)), budget_(budget) {}

    Workbook Read() {
        std::vector<std::pair<uint32_t, std::string>> sheets = ReadGlobals();
        // Each sheet is read once, and up to the next one at most.
        for (const auto& [pos, name] : sheets)
            if (pos < globalsEnd_ || !starts_.insert(pos).second) Damaged();
        Workbook book;
        book.Protected = bookLocked_;
        for (const auto& [pos, name] : sheets) ReadSheet(pos, book.AddSheet(name));
        if (book.SheetCount() == 0) Damaged();
        return book;
    }

private:
    // A string of the record's data from `at`: BIFF8 as such, BIFF5 in the
    // workbook's code page with a one- or two-byte length.
    std::string Text(const Record& r, size_t at, bool shortCount) {
        if (at > r.len) Damaged();
        if (biff8_) {
            Pieces p({{r.data + at, r.len - at}});
            return Biff8String(p, shortCount);
        }
        const size_t lenBytes = shortCount ? 1 : 2;
        if (at + lenBytes > r.len) Damaged();
        const size_t n = shortCount ? r.data[at] : U16(r.data + at);
        if (at + lenBytes + n > r.len) Damaged();
        return Narrow(std::string(reinterpret_cast<const char*>(r.data + at + lenBytes), n));
    }

    std::string Narrow(const std::string& bytes) const {
        if (codePage_ == 936) return text::GbkToUtf8(bytes);
        std::u32string out(bytes.begin(), bytes.end());
        for (char32_t& c : out) c &= 0xFF;
        return text::Utf32ToUtf8(out);
    }

    std::vector<std::pair<uint32_t, std::string>> ReadGlobals() {
        Records rs(s_, 0);
        const Record bof = rs.Next();
        if (bof.type != kBof || bof.len < 4) Damaged();
        const uint16_t version = U16(bof.data);
        if (version != 0x0600 && version != 0x0500) Damaged();
        biff8_ = version == 0x0600;
        CheckLength(bof);
        std::vector<std::pair<uint32_t, std::string>> sheets;
        for (;;) {
            if (rs.AtEnd()) Damaged();  // the globals end with EOF
            const Record r = rs.Next();
            CheckLength(r);
            switch (r.type) {
                case kEof:
                    globalsEnd_ = rs.Pos();
                    return sheets;
                case kFilePass:
                    // The records after it are decrypted in place, or the file is refused.
                    if (decrypted_) Damaged();
                    DecryptXlsStream(s_, r.data, r.len, rs.Pos(), biff8_, budget_);
                    decrypted_ = true;
                    break;
                case kCodePage:
                    codePage_ = U16(r.data);
                    break;
                case kSaveRecalc:
                    saveRecalc_ = U16(r.data) != 0;
                    break;
                case kDateMode:
                    date1904_ = U16(r.data) != 0;
                    break;
                case kProtect:
                    bookLocked_ = U16(r.data) != 0;
                    break;
                case kFormat: {
                    if (r.len < 2) Damaged();
                    const std::string code = Text(r, 2, !biff8_);
                    if (IsDateFormatCode(code)) dateFormats_[U16(r.data)] = true;
                    formatShows_[U16(r.data)] = ShowOfFormatCode(code);
                    break;
                }
                case kXf:
                    xfFormats_.push_back(U16(r.data + 2));
                    break;
                case kBoundSheet:
                    if (r.len < 7) Damaged();
                    // Worksheets only (charts, macro sheets and modules hold no cells here).
                    if (r.data[5] == 0) sheets.emplace_back(U32(r.data), Text(r, 6, true));
                    break;
                case kSst: {
                    std::vector<std::pair<const unsigned char*, size_t>> parts{{r.data, r.len}};
                    rs.Continues(parts);
                    ReadSharedStrings(Pieces(std::move(parts)));
                    break;
                }
                default:
                    break;
            }
        }
    }

    // The strings as the records hold them; the counts declared are not trusted.
    void ReadSharedStrings(Pieces p) {
        p.Skip(8);
        strings_.Clear();
        stringPlaces_.clear();
        while (!p.AtEnd()) {
            budget_.SharedString();
            stringPlaces_.push_back(strings_.Add(Biff8String(p, false)));
        }
    }

    void CheckLength(const Record& r) const {
        if (const auto want = KindLength(r.type, biff8_); want && (r.len < want->min || r.len > want->max)) Damaged();
    }

    // A cell, its text counted at each use.
    void Put(Sheet& s, unsigned row, unsigned col, Variant v) {
        CheckColumn(col);
        const auto* t = v.Get<std::string>();
        budget_.Cell(s, static_cast<int>(row), t ? t->size() : 0);
        s.SetCell(static_cast<int>(row), static_cast<int>(col), std::move(v));
    }

    // A shared string, counted at each use, kept in the sheet once.
    void PutShared(Sheet& s, unsigned row, unsigned col, uint32_t i) {
        CheckColumn(col);
        const std::string_view t = strings_.At(stringPlaces_[i]);
        budget_.Cell(s, static_cast<int>(row), t.size());
        s.SetKeptText(static_cast<int>(row), static_cast<int>(col), kept_.PlaceIn(s, i, t));
    }

    bool IsDateXf(uint16_t xf) const {
        if (xf >= xfFormats_.size()) return false;
        const uint16_t f = xfFormats_[xf];
        const auto it = dateFormats_.find(f);
        return it != dateFormats_.end() ? it->second : IsDateFormatId(f);
    }

    // An error value as its text; a code the format does not know is a cell not read.
    void Error(Sheet& s, unsigned row, unsigned col, unsigned code, std::vector<std::pair<unsigned, unsigned>>& unread) {
        if (const char* t = ErrorText(code)) {
            Put(s, row, col, Variant(t));
        } else {
            CheckColumn(col);
            budget_.Cell(s, static_cast<int>(row), 0);
            unread.emplace_back(row, col);
        }
    }

    // How the style shows a number: its format's decimals and percent.
    NumberShow ShowOfXf(uint16_t xf) const {
        if (xf >= xfFormats_.size()) return {};
        const uint16_t f = xfFormats_[xf];
        const auto it = formatShows_.find(f);
        return it != formatShows_.end() ? it->second : ShowOfFormatId(f);
    }

    void Number(Sheet& s, unsigned row, unsigned col, uint16_t xf, double v) {
        if (IsDateXf(xf)) {
            Put(s, row, col, Variant(TDateTime(date1904_ ? v + 1462 : v)));
        } else {
            CheckColumn(col);
            budget_.Cell(s, static_cast<int>(row), 0);
            s.SetNumber(static_cast<int>(row), static_cast<int>(col), v, ShowOfXf(xf));
        }
    }

    void ReadSheet(uint32_t pos, Sheet& s) {
        if (pos >= s_.size()) Damaged();
        kept_.Clear();
        // The place of the sheet after this one, which this one may not reach.
        const auto next = starts_.upper_bound(pos);
        const size_t end = next != starts_.end() ? *next : s_.size();
        Records rs(s_, pos);
        const Record bof = rs.Next();
        if (bof.type != kBof) Damaged();
        CheckLength(bof);
        int depth = 0;  // inside a chart or another substream embedded in the sheet
        bool formulaText = false;
        unsigned textRow = 0, textCol = 0;
        FormulaResults textMay;
        // Cells not read: records of kinds no cell table holds met among the
        // cells (each placed by its first two fields, taken once a cell or the
        // end of a row block follows it, dropped when the table ends), and
        // error codes the format does not know.
        bool inCells = false;
        std::vector<std::pair<unsigned, unsigned>> strange, unread, emptyText, noResult;
        for (;;) {
            if (rs.AtEnd() || rs.Pos() >= end) Damaged();  // the sheet ends before its EOF
            const Record r = rs.Next();
            CheckLength(r);
            budget_.Tick();
            const unsigned char* d = r.data;
            if (r.type == kBof) {
                ++depth;
                continue;
            }
            if (r.type == kEof) {
                if (depth == 0 && formulaText) Damaged();  // the text result never came
                if (depth-- == 0) {
                    Mark(s, unread, CellMark::Unreadable);
                    Mark(s, noResult, CellMark::NoResult);
                    Mark(s, emptyText, CellMark::EmptyText);
                    return;
                }
                continue;
            }
            if (depth > 0) continue;
            if (IsCell(r.type) || r.type == kDbCell) {
                unread.insert(unread.end(), strange.begin(), strange.end());
                strange.clear();
                inCells = true;
            } else if (AfterCellTable(r.type)) {
                strange.clear();
                inCells = false;
            } else if (inCells && !CellTableKind(r.type) && !KindLength(r.type, biff8_) && r.type != kMerged &&
                       r.len >= 4 && U16(d + 2) < kColumns) {
                budget_.Cell(s, U16(d), 0);
                strange.emplace_back(U16(d), U16(d + 2));
            }
            // A formula's text result follows it, after its shared or array formula if any.
            if (formulaText && r.type != kString && r.type != kShrFmla && r.type != kArray && r.type != kTable) Damaged();
            switch (r.type) {
                case kNumber:
                    if (r.len != 14) Damaged();
                    Number(s, U16(d), U16(d + 2), U16(d + 4), F64(d + 6));
                    break;
                case kRk:
                    if (r.len != 10) Damaged();
                    Number(s, U16(d), U16(d + 2), U16(d + 4), RkValue(U32(d + 6)));
                    break;
                case kMulRk: {
                    if (r.len < 12 || (r.len - 6) % 6 != 0) Damaged();
                    const size_t n = (r.len - 6) / 6;
                    const unsigned first = U16(d + 2);
                    if (U16(d + r.len - 2) != first + n - 1) Damaged();
                    CheckColumn(first + static_cast<unsigned>(n) - 1);
                    for (size_t i = 0; i < n; ++i)
                        Number(s, U16(d), first + static_cast<unsigned>(i), U16(d + 4 + 6 * i), RkValue(U32(d + 6 + 6 * i)));
                    break;
                }
                case kBlank:
                    CheckColumn(U16(d + 2));
                    break;
                case kMulBlank: {
                    // Styles of empty cells: nothing kept, but their length holds.
                    if (r.len < 8 || (r.len - 6) % 2 != 0) Damaged();
                    const unsigned first = U16(d + 2), n = static_cast<unsigned>((r.len - 6) / 2);
                    if (U16(d + r.len - 2) != first + n - 1) Damaged();
                    CheckColumn(first + n - 1);
                    break;
                }
                case kLabelSst: {
                    if (r.len != 10) Damaged();
                    const uint32_t i = U32(d + 6);
                    if (i >= stringPlaces_.size()) Damaged();
                    PutShared(s, U16(d), U16(d + 2), i);
                    break;
                }
                case kLabel:
                case kRString:
                    if (r.len < 8) Damaged();
                    Put(s, U16(d), U16(d + 2), Variant(Text(r, 6, false)));
                    break;
                case kBoolErr:
                    if (r.len != 8) Damaged();
                    if (d[7] == 0)
                        Put(s, U16(d), U16(d + 2), Variant(d[6] != 0));
                    else
                        Error(s, U16(d), U16(d + 2), d[6], unread);
                    break;
                case kFormula: {
                    if (r.len < 20) Damaged();
                    const unsigned row = U16(d), col = U16(d + 2);
                    CheckColumn(col);
                    // What the formula's tokens can give (BIFF8; else anything).
                    FormulaResults may;
                    if (biff8_ && r.len >= 22 && 22u + U16(d + 20) <= r.len) may = ReadFormulaResults(d + 22, U16(d + 20));
                    if (U16(d + 12) != 0xFFFF) {
                        if (may.MayGiveNumber(F64(d + 6)))
                            Number(s, row, col, U16(d + 4), F64(d + 6));
                        else
                            NotKept(s, row, col, may, noResult, emptyText);
                    } else if (d[6] == 0) {
                        // A text result: in the STRING record that follows.
                        formulaText = true;
                        textRow = row;
                        textCol = col;
                        textMay = may;
                    } else if (d[6] == 1) {
                        Put(s, row, col, Variant(d[8] != 0));
                    } else if (d[6] == 2) {
                        Error(s, row, col, d[8], unread);
                    } else if (d[6] == 3) {
                        // An empty text. A writer that does not compute before
                        // saving (xlwt) keeps every result so: only where the
                        // formula can give one and the file was computed is it one.
                        if (may.OnlyEmptyText() || (saveRecalc_ && may.MayGiveText(true)))
                            EmptyTextResult(s, row, col, emptyText);
                        else
                            NotKept(s, row, col, may, noResult, emptyText);
                    } else {
                        // Another kind is none of the format's.
                        budget_.Cell(s, static_cast<int>(row), 0);
                        unread.emplace_back(row, col);
                    }
                    break;
                }
                case kString: {
                    std::vector<std::pair<const unsigned char*, size_t>> parts{{r.data, r.len}};
                    rs.Continues(parts);
                    std::string t;
                    if (biff8_) {
                        Pieces p(std::move(parts));
                        t = Biff8String(p, false);
                    } else {
                        t = Text(r, 0, false);
                    }
                    if (formulaText) {
                        // An empty text result (gnumeric keeps it so) is one as kind 3 is.
                        if (!textMay.MayGiveText(t.empty()))
                            NotKept(s, textRow, textCol, textMay, noResult, emptyText);
                        else if (t.empty())
                            EmptyTextResult(s, textRow, textCol, emptyText);
                        else
                            Put(s, textRow, textCol, Variant(std::move(t)));
                    }
                    formulaText = false;
                    break;
                }
                case kMerged: {
                    if (r.len < 2) Damaged();
                    const size_t n = U16(d);
                    if (2 + 8 * n > r.len) Damaged();
                    for (size_t i = 0; i < n; ++i) {
                        const unsigned char* m = d + 2 + 8 * i;
                        s.Merged().push_back({U16(m), U16(m + 4), U16(m + 2), U16(m + 6)});
                    }
                    break;
                }
                case kProtect:
                    s.Protected = U16(d) != 0;
                    break;
                default:
                    break;
            }
        }
    }

    // A formula's result that is an empty text: the cell reads "" and is marked.
    void EmptyTextResult(Sheet& s, unsigned row, unsigned col, std::vector<std::pair<unsigned, unsigned>>& emptyText) {
        Put(s, row, col, Variant(std::string()));
        emptyText.emplace_back(row, col);
    }

    // A formula whose kept result is none its tokens can give: a placeholder
    // of a writer that did not compute it. Its result is not known, unless
    // the formula can give nothing but an empty text.
    void NotKept(Sheet& s, unsigned row, unsigned col, const FormulaResults& may,
                 std::vector<std::pair<unsigned, unsigned>>& noResult, std::vector<std::pair<unsigned, unsigned>>& emptyText) {
        if (may.OnlyEmptyText()) {
            EmptyTextResult(s, row, col, emptyText);
            return;
        }
        budget_.Cell(s, static_cast<int>(row), 0);
        noResult.emplace_back(row, col);
    }

    // The cells without a value, where no cell was read at their place.
    void Mark(Sheet& s, const std::vector<std::pair<unsigned, unsigned>>& cells, CellMark mark) {
        for (const auto& [row, col] : cells)
            if (s.CellEmpty(static_cast<int>(row), static_cast<int>(col)))
                s.Mark(static_cast<int>(row), static_cast<int>(col), mark);
    }

    std::vector<unsigned char> s_;
    ReadBudget& budget_;
    std::set<uint32_t> starts_;  // of the worksheets
    bool biff8_ = true;
    bool date1904_ = false;
    bool bookLocked_ = false;
    bool decrypted_ = false;
    // Whether the writer computes the formulas before saving (SAVERECALC; so
    // when the file does not say).
    bool saveRecalc_ = true;
    // Chinese files of BIFF5's age without a CODEPAGE record are code page 936.
    unsigned codePage_ = 936;
    size_t globalsEnd_ = 0;
    // The shared strings, end to end, and the place of each.
    TextArena strings_;
    std::vector<uint64_t> stringPlaces_;
    std::vector<uint16_t> xfFormats_;
    std::map<uint16_t, bool> dateFormats_;
    std::map<uint16_t, NumberShow> formatShows_;
    // The places in the sheet being read of the shared strings it holds.
    KeptStrings kept_;
};

template <class T>
struct GUnref {
    T* p;
    ~GUnref() {
        if (p) g_object_unref(p);
    }
};

// The workbook stream of the compound file.
std::vector<unsigned char> WorkbookStream(const std::string& path, ReadBudget& budget) {
    static const bool inited = [] {
        gsf_init();
        return true;
    }();
    (void)inited;
    GError* err = nullptr;
    GUnref<GsfInput> input{gsf_input_stdio_new(path.c_str(), &err)};
    if (err) g_error_free(err), err = nullptr;
    if (!input.p) throw EWorkbookError(kBad);
    GUnref<GsfInfile> ole{gsf_infile_msole_new(input.p, &err)};
    if (err) g_error_free(err), err = nullptr;
    if (!ole.p) throw EWorkbookError(kBad);
    GUnref<GsfInput> stream{gsf_infile_child_by_name(ole.p, "Workbook")};
    if (!stream.p) stream.p = gsf_infile_child_by_name(ole.p, "Book");
    if (!stream.p) {
        // An .xlsx saved with a password is its encrypted package in a compound file.
        GUnref<GsfInput> package{gsf_infile_child_by_name(ole.p, "EncryptedPackage")};
        if (package.p) throw EWorkbookError(kEncrypted);
        throw EWorkbookError(kBad);
    }
    const gsf_off_t size = gsf_input_size(stream.p);
    if (size < 0) throw EWorkbookError(kBad);
    budget.Bytes(static_cast<uint64_t>(size));
    std::vector<unsigned char> data(static_cast<size_t>(size));
    if (size > 0 && !gsf_input_read(stream.p, static_cast<size_t>(size), data.data())) throw EWorkbookError(kBad);
    return data;
}

}  // namespace

Workbook ReadXls(const std::string& path, ReadBudget& budget) {
    return XlsReader(WorkbookStream(path, budget), budget).Read();
}

}  // namespace qx::workbook::detail
