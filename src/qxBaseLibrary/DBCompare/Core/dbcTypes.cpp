/*
 * Supplies the text forms and text helpers that the comparer's units share: DDL fragments from
 * attribute records, name and literal quoting, line splitting and the decoding of script files.
 * The Def methods append a piece for an attribute that is set, so zero, false or empty means that
 * it is left out of the DDL. Quoting and terminators that differ by engine are looked up through
 * EngineDescriptor. The other helpers work on their arguments alone and keep no state between
 * calls.
 */
#include "dbcTypes.h"

#include "dbcEngine.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace qx::dbc {

// Indexed by the ordinal of TStatType, so a new enumerator needs its text at the same position and
// a larger size here and in the header.
const char* const StatTypeStr[19] = {
    "Connect", "ReConnect", "CreateDb", "Set", "BlobFile", "Commit", "Statement", "Comment",
    "Procedure", "Trigger", "SetNames", "CharSet", "SqlDialect", "Description", "Select",
    "Insert", "Update", "Delete", "Package"};

void TTableSpace::Clear() {
    PctFree = PctUsed = IniTrans = MaxTrans = 0;
    Storage.clear();
}

bool TTableSpace::IsEmpty() const {
    return PctFree == 0 && PctUsed == 0 && IniTrans == 0 && MaxTrans == 0 && Storage.empty();
}

std::string TTableSpace::Def() const {
    std::string r;
    if (PctFree) r += "   pctfree " + std::to_string(PctFree) + "\r\n";
    if (PctUsed) r += "   pctused " + std::to_string(PctUsed) + "\r\n";
    if (IniTrans) r += "   initrans " + std::to_string(IniTrans) + "\r\n";
    if (MaxTrans) r += "   maxtrans " + std::to_string(MaxTrans) + "\r\n";
    if (!Storage.empty()) r += "   storage\r\n" + Storage;
    // Trim takes off the first line's indent and the last line break: PctFree 10 and IniTrans 2
    // give "pctfree 10", a line break and "   initrans 2".
    return Trim(r);
}

void TTableSpace::AssignDiffs(TTableSpace& o) {
    auto fill = [](TTableSpace& to, const TTableSpace& from) {
        if (to.PctFree == 0) to.PctFree = from.PctFree;
        if (to.PctUsed == 0) to.PctUsed = from.PctUsed;
        if (to.IniTrans == 0) to.IniTrans = from.IniTrans;
        if (to.MaxTrans == 0) to.MaxTrans = from.MaxTrans;
        if (to.Storage.empty()) to.Storage = from.Storage;
    };
    // A value set on one side only reaches the other: 0 and 10 become 10 and 10. Where both sides
    // are set, 5 and 10 stay 5 and 10.
    fill(*this, o);
    fill(o, *this);
}

// Each word brings its own trailing blank, so further text can follow directly; without flags the
// result is empty.
std::string TTypeDirective::Def() const {
    std::string r;
    if (Overriding) r += "OVERRIDING ";
    if (NotInstantiable) r += "NOT INSTANTIABLE ";
    if (NotFinal) r += "NOT FINAL ";
    if (Instantiable) r += "INSTANTIABLE ";
    if (Final) r += "FINAL ";
    return r;
}

void TIndexOptions::Clear() { *this = TIndexOptions{}; }

std::string TIndexOptions::Def() const {
    std::string r;
    if (PadIndex) r += "PAD_INDEX = ON, ";
    if (FillFactor) r += "FILLFACTOR = " + std::to_string(FillFactor) + ", ";
    if (IgnoreDupKey) r += "IGNORE_DUP_KEY = ON, ";
    if (StatisticsNoRecompute) r += "STATISTICS_NORECOMPUTE = ON, ";
    if (AllowRowLocks) r += "ALLOW_ROW_LOCKS = ON, ";
    if (AllowPageLocks) r += "ALLOW_PAGE_LOCKS = ON, ";
    if (SortInTempDb) r += "SORT_IN_TEMPDB = ON, ";
    if (Online) r += "ONLINE = ON, ";
    if (MaxDop) r += "MAXDOP = " + std::to_string(MaxDop) + ", ";
    // With no option set there is no separator to cut, and size() - 2 would wrap around. Otherwise
    // the last ", " goes: FillFactor 80 with Online gives "(FILLFACTOR = 80, ONLINE = ON)".
    if (r.empty()) return r;
    r.resize(r.size() - 2);
    return "(" + r + ")";
}

std::string SchObjName(const std::string& schema, const std::string& name) {
    return schema.empty() ? name : schema + "." + name;
}

bool TryStrToInt(const std::string& text, int& value) {
    std::string t = text;
    if (t.empty()) return false;
    const char* b = t.data();
    const char* e = b + t.size();
    // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over first.
    if (*b == '+') ++b;
    int v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    // The p != e test rejects trailing characters such as "12a", and ec reports a number outside
    // the range of int. The caller's value is untouched on failure.
    if (ec != std::errc() || p != e) return false;
    value = v;
    return true;
}

std::string ValidateFileName(const std::string& text) {
    std::string r = text;
    for (char& c : r)
        switch (c) {
            case '"': case '*': case '+': case '/': case ':': case ';': case '<': case '=':
            case '>': case '?': case '\\': case '|': c = ' '; break;
            default: break;
        }
    return r;
}

std::string GenScriptTerm(TDatabaseType engine) { return EngineDescriptor(engine).Terminator; }

std::string QuotedStr(const std::string& text) {
    std::string r = "'";
    for (char c : text) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

std::string DoubleQuotedIdent(const std::string& name) {
    std::string r = "\"";
    for (char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// An engine without its own QuoteText gets the plain doubling of QuotedStr.
std::string ScriptQuotedStr(const std::string& text, TDatabaseType engine) {
    const auto quote = EngineDescriptor(engine).QuoteText;
    return quote ? quote(text) : QuotedStr(text);
}

std::string UpperCase(std::string s) {
    // toupper is undefined for negative values, hence the cast to unsigned char for bytes above
    // 0x7F.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Control characters count as blanks too, since everything up to the space character is cut. Text
// of blanks alone gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

bool SameText(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

TStrings SplitLines(const std::string& text) {
    TStrings r;
    size_t i = 0, start = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            r.push_back(text.substr(start, i - start));
            // Steps over the LF of a CR LF pair so that it doesn't count as a second break:
            // "a\r\n\r\nb" gives "a", "" and "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) r.push_back(text.substr(start));
    return r;
}

std::string ScriptFileText(const std::string& bytes) {
    auto starts = [&bytes](const char* mark, size_t n) { return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0; };
    if (starts("\xEF\xBB\xBF", 3)) return bytes.substr(3);
    const bool le = starts("\xFF\xFE", 2), be = starts("\xFE\xFF", 2);
    if (!le && !be) return bytes;
    auto unit = [&](size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return le ? char32_t(a | (b << 8)) : char32_t((a << 8) | b);
    };
    std::string r;
    r.reserve(bytes.size());
    auto put = [&r](char32_t c) {
        if (c < 0x80) {
            r += static_cast<char>(c);
        } else if (c < 0x800) {
            r += static_cast<char>(0xC0 | (c >> 6));
            r += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            r += static_cast<char>(0xE0 | (c >> 12));
            r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            r += static_cast<char>(0xF0 | (c >> 18));
            r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    // Starts behind the two-byte mark and takes whole 16-bit units; an odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair into one code point: D83D and DE00 give 0x10000 + 0xF400
                // + 0x200 = 0x1F600. The extra step of i consumes the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // half a pair
        put(c);
    }
    return r;
}

std::string JoinLines(const TStrings& lines, const std::string& sep) {
    std::string r;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) r += sep;
        r += lines[i];
    }
    return r;
}

}  // namespace qx::dbc
