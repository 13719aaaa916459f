/*
 * Text functions on std::string: Chinese width, punctuation and number forms, encodings, HTML and
 * address extraction, wrapping, number bases and an expression evaluator. Functions that work on
 * characters decode UTF-8 to UTF-32, change the characters and encode again, so a multi-byte
 * sequence is not cut; byte-level ones, such as the GB/BIG5 table conversion, take raw bytes of
 * the encoding in question. Lookup tables are function-local statics, built at the first call and
 * read-only from then on. The evaluator at the end keeps its state in one object per call, and the
 * random string function guards its shared generator with a mutex.
 */
#include "StrFuncs.h"

#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "Streams.h"
#include "qxFormat.h"
#include "qxText.h"
#include "qxUtils.h"

namespace qx {

namespace {

using std::u32string;
using std::u32string_view;

u32string U32(std::string_view s) { return text::Utf8ToUtf32(s); }
std::string U8(u32string_view s) { return text::Utf32ToUtf8(s); }

// ---- GBK codes of characters ----

struct GbkIndex {
    // Maps a character to lead byte << 8 | trail byte. ASCII is not in it, so a miss means "one
    // byte or unknown to GBK".
    std::unordered_map<char32_t, uint16_t> code;  // double-byte characters only
};

// Inverts the GBK decoder: each possible double-byte code is decoded once and the resulting
// character is entered with that code. The language makes the initialisation of the static
// thread-safe; the first caller pays for the whole scan.
const GbkIndex& Gbk() {
    static const GbkIndex index = [] {
        GbkIndex g;
        g.code.reserve(24000);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                // 0x7F is not a valid GBK trail byte, so it is left out of the scan.
                if (trail == 0x7F) continue;
                char b[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                u32string u = U32(text::GbkToUtf8(std::string_view(b, 2)));
                // Codes that decode to the replacement character or to more than one character are
                // unassigned for this purpose. emplace keeps the first entry, so if two codes
                // decode to the same character, the lower one wins.
                if (u.size() == 1 && u[0] != 0xFFFD) g.code.emplace(u[0], static_cast<uint16_t>(lead << 8 | trail));
            }
        return g;
    }();
    return index;
}

// The GBK code of a double-byte character, or 0.
uint16_t GbkCode(char32_t c) {
    // ASCII is answered before Gbk() is touched, so plain ASCII text does not trigger the building
    // of the table.
    if (c < 0x80) return 0;
    auto& m = Gbk().code;
    auto it = m.find(c);
    return it == m.end() ? 0 : it->second;
}

// Bytes the character takes in GBK (a character GBK lacks becomes one '?').
int GbkWidth(char32_t c) { return GbkCode(c) ? 2 : 1; }

// Sequence length read from the lead byte alone. A stray continuation byte or an invalid lead
// counts as 1, so a loop that steps by this value always moves on; the caller must still clamp the
// length to the bytes that are left.
size_t Utf8Len(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// ---- constant tables ----

constexpr char32_t kIdeographicSpace = 0x3000;

// Full-width forms lie at a constant distance from ASCII: "A" (0x41) becomes 0xFF01 + 0x20 =
// 0xFF21. Space and "." are exceptions and must be tested first; "." becomes the ideographic full
// stop 0x3002 and not 0xFF0E.
char32_t FullWidth(char32_t c) {  // for 32..126
    if (c == ' ') return kIdeographicSpace;
    if (c == '.') return 0x3002;
    return 0xFF01 + (c - 0x21);
}

// The position in the list is the digit's value, which lets NumberSwitch translate by index. Kinds
// 1 and 4 hold two rows of ten, so index 13 in kind 1 is 叁 and index 13 in kind 4 is "3". A kind
// outside 1 to 4 gives the empty list.
const u32string& DigitList(int kind) {
    static const u32string lists[] = {U"", U"○一二三四五六七八九零壹贰叁肆伍陆柒捌玖", U"○一二三四五六七八九",
                                      U"零壹贰叁肆伍陆柒捌玖", U"01234567890123456789"};
    return kind >= 1 && kind <= 4 ? lists[kind] : lists[0];
}

// Character p - 1 is the unit of the p-th digit counted from the right: index 0 the currency unit
// or the point, index 4 the ten-thousands, index 8 the hundred-millions. Each list has twelve
// places, which is where the 1e12 limit of CurrencySwitch comes from.
const u32string& UnitList(int kind) {
    static const u32string lists[] = {U"", U"元十百千万十百千亿十百千", U"圆拾佰仟萬拾佰仟億拾佰仟",
                                      U"点十百千万十百千亿十百千", U"點拾佰仟萬拾佰仟億拾佰仟"};
    return kind >= 1 && kind <= 4 ? lists[kind] : lists[0];
}

// Parallel to kChinese: the same index is the same sign, so both tables must be changed together.
// The double and single quote stand in twice, once for the opening and once for the closing
// Chinese form.
constexpr char32_t kWestern[22] = {'\\', '.', ',', ';', ':', '?', '!', '_', '-', '|', '(',
                                   ')',  '[', ']', '{', '}', '<', '>', '"', '"', '\'', '\''};
constexpr char32_t kChinese[22] = {0x3001, 0x3002, 0xFF0C, 0xFF1B, 0xFF1A, 0xFF1F, 0xFF01, 0xFF3F,
                                   0x2014, 0xFF5C, 0x3014, 0x3015, 0xFF3B, 0xFF3D, 0xFF5B, 0xFF5D,
                                   0x300A, 0x300B, 0x201C, 0x201D, 0x2018, 0x2019};

// Box-drawing characters of one shape, and what that shape becomes in styles 1 to 3: double, heavy
// and light lines.
struct BoxGroup {
    u32string_view members;
    char32_t styles[3];
};
// The double-line characters occur only as results and in no member list, so text switched to
// style 1 is not changed by a later switch to another style.
constexpr BoxGroup kBoxGroups[11] = {
    {U"─━┄┅┈┉", {U'═', U'━', U'─'}},
    {U"│┃┆┇┊┋", {U'║', U'┃', U'│'}},
    {U"┌┍┎┏", {U'╔', U'┏', U'┌'}},
    {U"┐┑┒┓", {U'╗', U'┓', U'┐'}},
    {U"└┕┖┗", {U'╚', U'┗', U'└'}},
    {U"┘┚┛", {U'╝', U'┛', U'┘'}},
    {U"├┝┞┟┠┡┢┣", {U'╠', U'┣', U'├'}},
    {U"┤┥┦┧┨┩┪┫", {U'╣', U'┫', U'┤'}},
    {U"┬┭┮┯┰┱┲┳", {U'╦', U'┳', U'┬'}},
    {U"┴┵┶┷┸┹┺┻", {U'╩', U'┻', U'┴'}},
    {U"┼┽┾┿╀╁╂╃╄╅╆╇╈╉╊╋", {U'╬', U'╋', U'┼'}},
};

// ---- conversion tables from the library's resources ----

struct SimpTradTables {
    // Two maps over the same pairs, one for each direction of conversion.
    std::unordered_map<char32_t, char32_t> traditional, simplified;
};

// Pairs the two resources by position: character i of the simplified text belongs to character i
// of the traditional one. A surplus at the end of the longer text is ignored.
const SimpTradTables& SimpTrad() {
    static const SimpTradTables t = [] {
        SimpTradTables r;
        u32string simple = U32(text::GbkToUtf8(StringFromResource("GBKSimple")));
        u32string tradition = U32(text::GbkToUtf8(StringFromResource("GBKTradition")));
        size_t n = std::min(simple.size(), tradition.size());
        for (size_t i = 0; i < n; ++i) {
            // A pair is used only when both sides are double-byte GBK characters; skipping it
            // still advances both texts, so later pairs stay aligned.
            if (!GbkCode(simple[i]) || !GbkCode(tradition[i])) continue;
            // Plain assignment, so when a character occurs in several pairs the last one decides.
            r.traditional[simple[i]] = tradition[i];
            r.simplified[tradition[i]] = simple[i];
        }
        return r;
    }();
    return t;
}

// Builds the table from lines that each start with one character, followed directly by its
// spelling. The spelling is stored exactly as the rest of the line, blanks included.
const std::unordered_map<char32_t, std::string>& SpellTable() {
    static const std::unordered_map<char32_t, std::string> t = [] {
        std::unordered_map<char32_t, std::string> r;
        TStringList lines;
        lines.SetText(text::GbkToUtf8(StringFromResource("GBKSpell")));
        for (size_t i = 0; i < lines.Count(); ++i) {
            const std::string& line = lines[i];
            if (line.empty()) continue;
            // The line is UTF-8 by now, so the length of the first character has to be computed
            // before the rest can be taken as the spelling.
            size_t n = Utf8Len(static_cast<unsigned char>(line[0]));
            u32string first = U32(line.substr(0, n));
            if (first.size() == 1 && GbkCode(first[0])) r[first[0]] = line.substr(n);
        }
        return r;
    }();
    return t;
}

// Converts raw double-byte text through a table of two-byte entries, indexed by code minus base.
// With base 0xA1A1 the code 0xB0A1 has index 0x0F00 = 3840, and its result stands at byte 7680 of
// the table.
std::string TableConvert(std::string_view text, const char* resource, uint16_t base, size_t entries) {
    // Both resources are loaded at the first call, whichever direction is asked for. A resource
    // name other than "GBToBIG5" selects the second table.
    const std::string& table = [&]() -> const std::string& {
        static const std::string gbToBig5 = ResourceData("GBToBIG5", "RCDATA");
        static const std::string big5ToGb = ResourceData("BIG5ToGB", "RCDATA");
        return std::string_view(resource) == "GBToBIG5" ? gbToBig5 : big5ToGb;
    }();
    // Clamped to what the resource really holds, so a short table leads to blanks and not to a
    // read past its end.
    size_t count = std::min(entries, table.size() / 2);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // Bytes up to 0xA0 are not treated as lead bytes and are copied one by one.
        if (b <= 0xA0) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A lead byte at the very end of the text is paired with 0 as its second byte.
        unsigned second = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // The cast to 16 bits makes a code below base wrap to a large index: 0xA140 - 0xA1A1
        // becomes 0xFF9F, which the range test then rejects. Without it the single comparison
        // would not cover codes that are too small.
        size_t index = static_cast<uint16_t>((b << 8 | second) - base);
        if (index >= count) {
            // A code outside the table becomes two blanks, which keeps the width of the text.
            out += "  ";
        } else if (table[index * 2] != 0) {
            // An entry whose first byte is zero has no counterpart, and nothing is written for it.
            out.append(table, index * 2, 2);
        }
        i += 2;
    }
    return out;
}

}  // namespace

// ---------------- Chinese text ----------------

std::string SBCCase(std::string_view text) {
    // Half-width to full-width. Only 32 to 126 is converted, so tabs, line breaks and characters
    // beyond ASCII pass unchanged.
    u32string u = U32(text);
    for (char32_t& c : u)
        if (c >= 32 && c <= 126) c = FullWidth(c);
    return U8(u);
}

// The reverse of SBCCase: 0xFF21 becomes 0x21 + 0x20 = "A". The full-width stop 0xFF0E is left
// alone, because SBCCase produces 0x3002 for "." and only that is turned back.
std::string DBCCase(std::string_view text) {
    u32string u = U32(text);
    for (char32_t& c : u) {
        if (c == kIdeographicSpace) c = ' ';
        else if (c == 0x3002) c = '.';
        else if (c >= 0xFF01 && c <= 0xFF5E && c != 0xFF0E) c = 0x21 + (c - 0xFF01);
    }
    return U8(u);
}

namespace {
// Only the ASCII blank and the ideographic blank count; tabs and line breaks do not.
bool IsSpace(char32_t c) { return c == ' ' || c == kIdeographicSpace; }
}  // namespace

// Removes each blank in the text, those between words as well, and not just the ones at the ends.
std::string StrTrim(std::string_view text) {
    u32string u = U32(text), r;
    for (char32_t c : u)
        if (!IsSpace(c)) r += c;
    return U8(r);
}

// Counted in characters, so an ideographic blank, three bytes in UTF-8, is removed as a whole.
std::string StrTrimLeft(std::string_view text) {
    u32string u = U32(text);
    size_t b = 0;
    while (b < u.size() && IsSpace(u[b])) ++b;
    return U8(u32string_view(u).substr(b));
}

std::string StrTrimRight(std::string_view text) {
    u32string u = U32(text);
    size_t e = u.size();
    while (e > 0 && IsSpace(u[e - 1])) --e;
    return U8(u32string_view(u).substr(0, e));
}

// Works on bytes, which is correct for UTF-8 because the bytes of a multi-byte character are all
// 0x80 or above. The cast matters where char is signed: without it those bytes would be negative
// and be dropped. Tabs and line breaks are dropped too; 127 stays.
std::string StrTrimCtrlChar(std::string_view text) {
    std::string r;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 32) r += c;
    return r;
}

// Deletes line breaks without putting a blank in their place, so the words on both sides of a
// break are joined.
std::string StrTrimLineBreak(std::string_view text) {
    std::string r;
    for (char c : text)
        if (c != '\r' && c != '\n') r += c;
    return r;
}

// Takes and returns raw bytes, not UTF-8. The entry count reaches from the base 0xA1A1 up to code
// 0xFFFE.
std::string GBToBIG5(std::string_view gb) { return TableConvert(gb, "GBToBIG5", 0xA1A1, 24158); }
// Here the entries run from 0xA140 up to code 0xF9FE.
std::string BIG5ToGB(std::string_view big5) { return TableConvert(big5, "BIG5ToGB", 0xA140, 22719); }

namespace {
bool InRange(unsigned char b, int lo, int hi) { return b >= lo && b <= hi; }
}  // namespace

// Judges raw bytes by the first two alone: lead 0xB0 to 0xF7 and trail 0xA1 to 0xFE. Texts shorter
// than two bytes count as GB; a longer text that starts with ASCII does not.
bool IsGB(std::string_view s) {
    if (s.size() < 2) return true;
    auto a = static_cast<unsigned char>(s[0]), b = static_cast<unsigned char>(s[1]);
    return InRange(a, 0xB0, 0xF7) && InRange(b, 0xA1, 0xFE);
}

// The same test with the wider GBK ranges; the trail byte may be anything from 0x40 to 0xFE except
// 0x7F.
bool IsGBK(std::string_view s) {
    if (s.size() < 2) return true;
    auto a = static_cast<unsigned char>(s[0]), b = static_cast<unsigned char>(s[1]);
    return InRange(a, 0x81, 0xFE) && (InRange(b, 0x40, 0x7E) || InRange(b, 0x80, 0xFE));
}

// Unlike IsGB and IsGBK, this returns false for a text shorter than two bytes. The ranges overlap
// with those of GBK, so both tests can be true for the same bytes.
bool IsBIG5(std::string_view s) {
    if (s.size() < 2) return false;
    auto a = static_cast<unsigned char>(s[0]), b = static_cast<unsigned char>(s[1]);
    return InRange(a, 0x81, 0xFE) && (InRange(b, 0x40, 0x7E) || InRange(b, 0xA1, 0xFE));
}

namespace {
// One pass with one lookup per character: a replaced character is not looked up again, so pairs
// cannot chain. Characters without an entry stay.
std::string MapChars(std::string_view text, const std::unordered_map<char32_t, char32_t>& map) {
    u32string u = U32(text);
    for (char32_t& c : u)
        if (auto it = map.find(c); it != map.end()) c = it->second;
    return U8(u);
}
}  // namespace

std::string GBKToTraditional(std::string_view text) { return MapChars(text, SimpTrad().traditional); }
std::string GBKToSimplified(std::string_view text) { return MapChars(text, SimpTrad().simplified); }

// Puts a blank before each character, so a non-empty result starts with one. A character without a
// spelling is written as itself.
std::string GBKToSpell(std::string_view text) {
    const auto& table = SpellTable();
    std::string r;
    for (char32_t c : U32(text)) {
        r += ' ';
        auto it = table.find(c);
        r += it != table.end() ? it->second : text::CodePointToUtf8(c);
    }
    return r;
}

// Gives one capital letter for each character that has one and skips the rest, so the result can
// be shorter than the text has characters.
std::string GBKToSpellIndex(std::string_view text) {
    std::string r;
    for (char32_t c : U32(text)) {
        uint16_t code = GbkCode(c);
        // Letters, digits and characters outside this code range contribute nothing. GbkCode gives
        // 0 for ASCII, which falls below the range.
        if (code < 0xB0A1 || code > 0xD7F9) continue;
        int lead = code >> 8, trail = code & 0xFF;
        // A code between two rows of the level-1 area sorts after the last
        // character of the row before it.
        if (trail < 0xA1) {
            // For example 0xB140 is looked up as 0xB0FE.
            --lead;
            trail = 0xFE;
        }
        char b[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        std::string initial = TqxUtils::PYindex(std::string_view(b, 2));
        // Whatever PYindex returns is used only when it is a single capital letter.
        if (initial.size() == 1 && initial[0] >= 'A' && initial[0] <= 'Z') r += initial;
    }
    return r;
}

// Quotes alternate between opening and closing form, with a separate count for double and single
// ones over the whole text. An unpaired quote therefore swaps the forms of those that follow it.
std::string ChinesePunctuation(std::string_view text) {
    u32string u = U32(text);
    int quotes = 0, apostrophes = 0;
    for (char32_t& c : u) {
        // Quotes have to be handled before the table search, which would find the opening form for
        // each of them. The single quote is also the apostrophe, so "don't" takes part in the
        // alternation.
        if (c == '"') c = (quotes++ % 2 == 0) ? 0x201C : 0x201D;
        else if (c == '\'') c = (apostrophes++ % 2 == 0) ? 0x2018 : 0x2019;
        else
            for (int k = 0; k < 22; ++k)
                if (kWestern[k] == c) {
                    c = kChinese[k];
                    break;
                }
    }
    return U8(u);
}

// No counting is needed in this direction, since both Chinese forms of a quote map to the same
// western sign.
std::string EnglishPunctuation(std::string_view text) {
    u32string u = U32(text);
    for (char32_t& c : u)
        for (int k = 0; k < 22; ++k)
            if (kChinese[k] == c) {
                c = kWestern[k];
                break;
            }
    return U8(u);
}

// Translates a digit by its position in the source list: 叁 is at index 13 of kind 1 and becomes
// "3" in kind 4. An unknown source kind has an empty list and changes nothing.
std::string NumberSwitch(std::string_view text, int fromKind, int toKind) {
    const u32string& from = DigitList(fromKind);
    const u32string& to = DigitList(toKind);
    u32string u = U32(text);
    for (char32_t& c : u) {
        size_t k = from.find(c);
        // The target list may be shorter: index 13 does not exist in kind 2, and the character is
        // then kept as it is.
        if (k != u32string::npos && k < to.size()) c = to[k];
    }
    return U8(u);
}

// Style 2 turns ─ into ━, for example. Any style outside 1 to 3 returns the text unchanged, which
// also keeps style - 1 a valid index.
std::string TabulationSwitch(std::string_view text, int style) {
    if (style < 1 || style > 3) return std::string(text);
    u32string u = U32(text);
    for (char32_t& c : u)
        for (const BoxGroup& g : kBoxGroups)
            if (g.members.find(c) != u32string_view::npos) {
                c = g.styles[style - 1];
                break;
            }
    return U8(u);
}

// Writes the number with ASCII digits and Chinese units first and translates the digits at the
// end. With kind 1, 10203.5 has the integer digits "10203" and the fraction "5"; the loops build
// 1万02百03元5角, which becomes 一万○二百○三元五角.
std::string CurrencySwitch(double value, int kind) {
    // The unit lists have twelve places, so 1e12 and above is refused, as are NaN and the
    // infinities, with EConvertError.
    if (!std::isfinite(value) || std::fabs(value) >= 1e12)
        throw EConvertError("金额超出范围：" + (std::isfinite(value) ? FloatToStr(value) : std::string("NaN")));
    const u32string& units = UnitList(kind);
    // Gives an empty string for a position without a unit, so the unit can be appended without a
    // test at the call.
    auto unit = [&](int p) -> u32string { return p >= 1 && static_cast<size_t>(p) <= units.size() ? u32string(1, units[p - 1]) : U""; };
    bool money = kind == 1 || kind == 2;
    std::string intDigits, fracDigits;
    if (money) {
        // Kinds with 角 and 分 are rounded to the fen.
        std::string fen = FormatFloat("0", std::fabs(value) * 100);
        // Padding to three digits guarantees one integer digit in front of the two fraction
        // digits: 0.05 gives "5", then "005", split into "0" and "05".
        if (fen.size() < 3) fen.insert(0, 3 - fen.size(), '0');
        intDigits = fen.substr(0, fen.size() - 2);
        size_t nz = intDigits.find_first_not_of('0');
        intDigits = nz == std::string::npos ? "0" : intDigits.substr(nz);
        fracDigits = fen.substr(fen.size() - 2);
        while (!fracDigits.empty() && fracDigits.back() == '0') fracDigits.pop_back();
    } else {
        // FloatToStr may use an exponent, whose letters and sign the digit loops could not read;
        // such a value is formatted again as plain decimals.
        std::string q = FloatToStr(std::fabs(value));
        if (q.find('E') != std::string::npos) q = FormatFloat("0.###############", std::fabs(value));
        size_t dot = q.find('.');
        intDigits = q.substr(0, dot);
        if (dot != std::string::npos) fracDigits = q.substr(dot + 1);
    }
    // Tested after rounding, so -0.001 in a money kind, which has become zero, gets no 负.
    bool negative = !(value >= 0) && (intDigits != "0" || !fracDigits.empty());

    // Integer part: one zero for each run of zeros that a non-zero digit follows;
    // 万 and 亿 close a group of four that holds a non-zero digit.
    u32string r;
    int places = static_cast<int>(intDigits.size());
    bool pendingZero = false;
    for (int i = 0; i < places; ++i) {
        // Place of the digit counted from the right, 1 for the last one; it selects the unit.
        int p = places - i;
        char d = intDigits[static_cast<size_t>(i)];
        if (d != '0') {
            // Zeros at the start have no output to follow, and zeros at the end meet no further
            // digit, so neither kind is written.
            if (pendingZero && !r.empty()) r += U'0';
            pendingZero = false;
            r += static_cast<char32_t>(d);
            r += unit(p);
        } else {
            pendingZero = true;
        }
        // A non-zero digit at place 5 or 9 has already written 万 or 亿 with its unit; this covers a
        // zero there. In 100000 the group "10" holds a digit, giving 1十万, while in 100000000 the
        // group at place 5 is all zeros and 万 is left out.
        if ((p == 5 || p == 9) && d == '0') {
            bool groupHasDigit = false;
            // Looks at up to four digits ending at the current one, which is exactly the group
            // this unit closes.
            for (int k = std::max(0, i - 3); k <= i; ++k)
                if (intDigits[static_cast<size_t>(k)] != '0') groupHasDigit = true;
            if (groupHasDigit) r += unit(p);
        }
    }
    u32string u1 = unit(1);
    auto endsWithUnit1 = [&] { return !u1.empty() && r.size() >= 1 && r.back() == u1[0]; };
    // In the plain kinds unit 1 is the decimal point, and it has to go when no fraction follows:
    // 25 is built as 2十5点 and ends as 2十5.
    if (!money && fracDigits.empty() && endsWithUnit1()) r.pop_back();
    // The unit is missing when the last integer digit was zero, since zeros write no unit. 20 in a
    // money kind needs 元 after 2十, and 20.5 in a plain kind needs the point.
    if (!endsWithUnit1() && (money || !fracDigits.empty())) r += u1;
    if (fracDigits.empty()) r += U'整';
    for (size_t k = 0; k < fracDigits.size(); ++k) {
        char d = fracDigits[k];
        char before = k == 0 ? '.' : fracDigits[k - 1];
        if (d == '0') {
            if (before != '0') r += U'0';
            continue;
        }
        r += static_cast<char32_t>(d);
        if (money && k == 0) r += U'角';
        if (money && k == 1) r += U'分';
    }
    // The units are not in digit list 4, so only the ASCII digits change: to the simple digits for
    // kinds 1 and 3, to the capital ones otherwise.
    std::string out = NumberSwitch(U8(r), 4, kind == 1 || kind == 3 ? 2 : 3);
    return negative ? "负" + out : out;
}

// Replaces each run of digits in a text by its Chinese form and copies the rest byte by byte. A
// minus sign is not part of a number and is copied. Exceptions from StrToFloat or from the range
// test reach the caller.
std::string CurrencySwitch(std::string_view text, int kind) {
    std::string r, number;
    auto flush = [&] {
        if (!number.empty()) r += CurrencySwitch(StrToFloat(number), kind);
        number.clear();
    };
    for (char c : text) {
        // A dot belongs to a number only after a digit has started one, so a leading dot is plain
        // text.
        if ((c >= '0' && c <= '9') || (c == '.' && !number.empty())) {
            number += c;
            continue;
        }
        flush();
        r += c;
    }
    // Needed for a number that reaches the end of the text, with no other character behind it to
    // trigger the conversion.
    flush();
    return r;
}

// Counts in one pass; the classes overlap, so a tab is counted under Tabs, ControlChars and
// SingleByteChars.
TStrStatistic StrStatistic(std::string_view text) {
    TStrStatistic s;
    char32_t prev = 0;
    for (char32_t c : U32(text)) {
        // Counts UTF-16 units: a character above 0xFFFF takes two.
        s.TotalChars += c > 0xFFFF ? 2 : 1;
        if (GbkWidth(c) == 2) ++s.DoubleByteChars;
        else ++s.SingleByteChars;
        if (c >= 'a' && c <= 'z') ++s.LowerLetters;
        if (c >= 'A' && c <= 'Z') ++s.UpperLetters;
        if (c == ' ') ++s.Spaces;
        if (c == '\t') ++s.Tabs;
        // Only the pair CR LF is a line break; a lone LF or CR shows up under the control
        // characters alone.
        if (c == '\n' && prev == '\r') ++s.LineBreaks;
        if (c < 32) ++s.ControlChars;
        if (c >= '0' && c <= '9') ++s.Digits;
        prev = c;
    }
    return s;
}

// Replaces each section between "~{" and "~}" by GB bytes with the high bit set, so 0x30 0x21
// becomes 0xB0 0xA1. The result is raw GB, not UTF-8. A section that is never closed stays as it
// stands.
std::string DecodeHZ(std::string_view bytes) {
    std::string s(bytes);
    for (;;) {
        size_t open = s.find("~{");
        size_t close = s.find("~}");
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        close = s.find("~}", open + 2);  // the first "~}" stands after the "~{"
        if (close == std::string::npos) break;
        std::string inner;
        for (size_t k = open + 2; k < close; ++k) {
            auto b = static_cast<unsigned char>(s[k]);
            // Bytes that already have the high bit are dropped from the section.
            if (b < 0x80) inner += static_cast<char>(b | 0x80);
        }
        // Removes the four marker bytes at least, so each round shortens the text and the loop
        // ends.
        s.replace(open, close + 2 - open, inner);
    }
    return s;
}

// ---------------- general text ----------------

namespace {
// These tests cover ASCII only and do not depend on the locale; bytes of a UTF-8 sequence match
// none of them.
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsAlnum(char c) { return IsLower(c) || IsUpper(c) || (c >= '0' && c <= '9'); }
}  // namespace

std::string UpperCase(std::string_view text) { return text::UpperAscii(text); }
std::string LowerCase(std::string_view text) { return text::LowerAscii(text); }

// Swaps upper and lower case; the two ASCII ranges are 32 apart.
std::string MutualCase(std::string_view text) {
    std::string r(text);
    for (char& c : r) {
        if (IsLower(c)) c = static_cast<char>(c - 32);
        else if (IsUpper(c)) c = static_cast<char>(c + 32);
    }
    return r;
}

// "heLLO wORLD" becomes "Hello World". A word starts after anything that is no ASCII letter or
// digit, so a letter right after a Chinese character is raised too.
std::string FirstUpperCase(std::string_view text) {
    std::string r(text);
    for (size_t i = 0; i < r.size(); ++i) {
        bool first = i == 0 || !IsAlnum(text[i - 1]);
        if (first && IsLower(r[i])) r[i] = static_cast<char>(r[i] - 32);
        else if (!first && IsUpper(r[i])) r[i] = static_cast<char>(r[i] + 32);
    }
    return r;
}

// Returns the text unchanged, as AnsiToOem does; neither converts anything.
std::string OemToAnsi(std::string_view text) { return std::string(text); }
std::string AnsiToOem(std::string_view text) { return std::string(text); }
// The result is GBK bytes, and AnsiToUtf8 expects GBK. The UTF-7 and Unicode functions below
// differ: their Ansi side is UTF-8.
std::string Utf8ToAnsi(std::string_view utf8) { return text::Utf8ToGbk(utf8); }
std::string AnsiToUtf8(std::string_view gbk) { return text::GbkToUtf8(gbk); }

namespace {

// Gives -1 for anything outside the alphabet, including the padding "="; the callers use that to
// skip or to end a run.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string r;
    for (char32_t c : U32(utf8)) {
        if (c > 0xFFFF) {
            // Surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D give
            // 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            c -= 0x10000;
            r += static_cast<char16_t>(0xD800 + (c >> 10));
            r += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            r += static_cast<char16_t>(c);
        }
    }
    return r;
}

// The inverse of ToUtf16. A surrogate without its partner becomes 0xFFFD.
std::string FromUtf16(std::u16string_view u) {
    u32string r;
    for (size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        // The bound is tested before the second unit is read, so a high surrogate at the very end
        // counts as unpaired.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        r += c;
    }
    return U8(r);
}

// Written as they stand: the direct, optional direct and space sets.
bool Utf7Direct(char c) {
    // "+" is absent because it opens a Base64 run; the backslash and "~" are absent as well and
    // are therefore encoded.
    static const std::string_view direct =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?\t\r\n !\"#$%&*;<=>@[]^_`{|}";
    return direct.find(c) != std::string_view::npos;
}

}  // namespace

// The runs of other characters are iconv's ("+<Base64>-"); the optional set
// stays direct, and a run's "-" is kept only where the next character needs it.
std::string AnsiToUtf7(std::string_view text) {
    // Copies direct characters and hands each run of others to the UTF-7 converter as a whole. 中!
    // becomes "+Ti0!", but 中a becomes "+Ti0-a", because the "a" would otherwise be read as part of
    // the run.
    std::string r;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '+') {
            // A literal plus sign is written as "+-", since a bare one would start a run.
            r += "+-";
            ++i;
            continue;
        }
        if (Utf7Direct(c)) {
            r += c;
            ++i;
            continue;
        }
        // bytes of a UTF-8 sequence are never direct, so a run ends on a character
        size_t end = i;
        while (end < text.size() && text[end] != '+' && !Utf7Direct(text[end])) ++end;
        std::string run = text::Utf8ToUtf7(U8(U32(text.substr(i, end - i))));
        // The closing "-" is taken off here and put back below only where it is needed.
        if (!run.empty() && run.back() == '-') run.pop_back();
        r += run;
        // "+" has a Base64 value, so a literal plus after a run gets the separator too. A "-" in
        // the text needs it because a decoder swallows the first one after a run. At the end of
        // the text nothing is added.
        if (end < text.size() && (Base64Value(text[end]) >= 0 || text[end] == '-')) r += '-';
        i = end;
    }
    return r;
}

// Decodes run by run to UTF-8. Bytes above 127, empty runs and broken runs all raise an Exception
// with the same message, and no partial result is returned.
std::string Utf7ToAnsi(std::string_view utf7) {
    const char* const kInvalid = "Invalid UTF7";
    std::string out;
    size_t i = 0;
    while (i < utf7.size()) {
        const auto b = static_cast<unsigned char>(utf7[i]);
        if (b > 127) throw Exception(kInvalid);
        if (b != '+') {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        ++i;
        if (i < utf7.size() && utf7[i] == '-') {
            out += '+';
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < utf7.size() && Base64Value(utf7[i]) >= 0) ++i;
        const std::string_view run = utf7.substr(start, i - start);
        // Whole Base64 characters past the last UTF-16 unit are spare zero bits
        // (RFC 2152 drops them, iconv refuses them); one that is not zero is invalid.
        const size_t keep = (run.size() * 6 / 16 * 16 + 5) / 6;
        if (keep == 0 || run.find_first_not_of('A', keep) != std::string_view::npos) throw Exception(kInvalid);
        try {
            out += text::Utf7ToUtf8("+" + std::string(run.substr(0, keep)) + "-");
        } catch (const EConvertError&) {
            // Converter errors are changed into the same exception type and message as the other
            // cases, so callers see one kind of failure.
            throw Exception(kInvalid);
        }
        // Only a "-" is swallowed as the end of a run; any other character stays and is read as
        // text.
        if (i < utf7.size() && utf7[i] == '-') ++i;
    }
    return out;
}

// Writes UTF-16 with the low byte first and without a byte order mark: "A" becomes 0x41 0x00.
std::string AnsiToUnicode(std::string_view text) {
    std::string r;
    for (char16_t c : ToUtf16(text)) {
        r += static_cast<char>(c & 0xFF);
        r += static_cast<char>(c >> 8);
    }
    return r;
}

// Reads pairs of bytes, low byte first. An odd byte at the end is ignored, and a byte order mark
// is not removed.
std::string UnicodeToAnsi(std::string_view bytes) {
    std::u16string u;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        u += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return FromUtf16(u);
}

// Removes each CR, also one without LF. 0x1A is the DOS end-of-file mark; it becomes 0x04, and
// whatever follows it is dropped.
std::string DosToUnix(std::string_view text) {
    std::string r;
    for (char c : text) {
        if (c == '\x1A') {
            r += '\x04';
            break;
        }
        if (c != '\r') r += c;
    }
    return r;
}

// Expects lines that end in LF alone, since a CR already there is kept and a second one is added.
// 0x04 ends the text and becomes 0x1A.
std::string UnixToDos(std::string_view text) {
    std::string r;
    for (char c : text) {
        if (c == '\x04') {
            r += '\x1A';
            break;
        }
        if (c == '\n') r += '\r';
        r += c;
    }
    return r;
}

// Collects six bits per character and writes a byte whenever eight are there. "QUI=" gives 0x41
// after two characters and 0x42 after three; the two bits left over are dropped, so the result is
// "AB".
std::string DecodeMime(std::string_view text) {
    std::string r;
    uint32_t bits = 0;
    int nbits = 0;
    for (char c : text) {
        int v = Base64Value(c);
        // Line breaks, padding and foreign characters are skipped without disturbing the bits
        // collected so far.
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        nbits += 6;
        if (nbits >= 8) {
            nbits -= 8;
            r += static_cast<char>((bits >> nbits) & 0xFF);
        }
        // Keeps only the bits not yet written, so the accumulator stays small however long the
        // text is.
        bits &= (1u << nbits) - 1;
    }
    return r;
}

// "=3D" becomes "=". Only capital hexadecimal digits are accepted; an "=" without two of them
// behind it is copied as it stands.
std::string DecodeQP(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string r;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            r += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            r += text[i];
        }
    }
    return r;
}

namespace {

// The GBK bytes of a text; a character GBK lacks is one unit of its own.
std::vector<uint32_t> GbkUnits(std::string_view text) {
    std::vector<uint32_t> r;
    for (char32_t c : U32(text)) {
        if (c < 0x80) {
            r.push_back(c);
        } else if (uint16_t code = GbkCode(c)) {
            r.push_back(code >> 8);
            r.push_back(code & 0xFF);
        } else {
            // The offset lies far above any byte value, so such a unit can match only the same
            // character and never half of a GBK code.
            r.push_back(0x1000000 + c);
        }
    }
    return r;
}

}  // namespace

// Percentage of the units of the longer text that find a partner in the shorter one, in much the
// same order. For "abc" and "abd" two of three units match, giving 200 / 3 = 66. Chinese
// characters count as two units.
int StrSimilar(std::string_view text1, std::string_view text2) {
    std::vector<uint32_t> t1 = GbkUnits(text1), t2 = GbkUnits(text2);
    // The longer text becomes a, so the order of the arguments does not matter for the percentage
    // base, and L - M below is never negative.
    const auto& a = t1.size() >= t2.size() ? t1 : t2;
    const auto& b = t1.size() >= t2.size() ? t2 : t1;
    long L = static_cast<long>(a.size()), M = static_cast<long>(b.size());
    if (L == 0) return 100;
    if (M == 0) return 0;
    // Partners may lie at most this far apart: a third of the longer length plus the difference in
    // length.
    long D = L / 3 + (L - M);
    // Positions count from 1 here, so index 0 is unused and the texts are read with i - 1 and j -
    // 1.
    std::vector<bool> used(static_cast<size_t>(L) + 1, false);
    // After a unit of the shorter text has found no partner, the scan resumes at the last matched
    // position, or at 1 when there is none.
    auto backToUsed = [&] {
        long k = L;
        while (k > 1 && !used[static_cast<size_t>(k)]) --k;
        return k;
    };
    long i = 1, j = 1, count = 0;
    while (j <= M) {
        // A unit of the longer text can serve as a partner only once. Running off the end here
        // gives up on the current j, just as a failed comparison does.
        if (used[static_cast<size_t>(i)]) {
            if (++i > L) {
                i = backToUsed();
                ++j;
            }
        } else if (a[static_cast<size_t>(i - 1)] == b[static_cast<size_t>(j - 1)] && std::labs(i - j) <= D) {
            used[static_cast<size_t>(i)] = true;
            ++count;
            ++j;
            if (++i > L) i = 1;
        } else if (++i > L) {
            i = backToUsed();
            ++j;
        }
    }
    return static_cast<int>(count * 100 / L);
}

// Matches the whole text against a pattern with "*" for any run and "?" for one character; case
// matters. Working on code points makes "?" stand for one Chinese character and not for one byte.
bool StrCompare(std::string_view text, std::string_view pattern) {
    u32string t = U32(text), p = U32(pattern);
    size_t ti = 0, pi = 0, star = u32string::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == '*') {
            // The star first matches nothing. star and mark remember where to resume, and only the
            // latest star has to be kept.
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
            ++ti;
            ++pi;
        } else if (star != u32string::npos) {
            // On a mismatch the latest star takes one character more. For "abcbd" and "a*bd" the
            // first "b" leads to "c" against "d"; the star then grows to "bc" and the rest
            // matches.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Stars left over match the empty rest; any other remaining pattern character means no match.
    return pi == p.size();
}

// Reverses the order of the characters. Reversing the bytes instead would break each multi-byte
// sequence.
std::string StrUpset(std::string_view text) {
    u32string u = U32(text);
    return U8(u32string(u.rbegin(), u.rend()));
}

// ---- HTML ----

namespace {

// Brings CR, LF, CR LF and LF CR to CR LF, which the token code of ExtractHtml relies on.
std::string AdjustLineBreaks(std::string_view s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            r += "\r\n";
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (s[i] == '\n') {
            r += "\r\n";
            if (i + 1 < s.size() && s[i + 1] == '\r') ++i;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Gets the address from an anchor tag, or an empty string when there is none to show. The first
// double quote must follow HREF, so an attribute quoted earlier in the tag also gives an empty
// result.
std::string AnchorLink(std::string_view tag) {
    std::string t = text::Trim(tag.substr(tag.find('<') + 1));
    t = t.substr(0, t.find('>'));
    // Upper-casing ASCII keeps the length, so a position found in up is valid in t.
    std::string up = text::UpperAscii(t);
    if (up.size() < 2 || up.compare(0, 2, "A ") != 0) return {};
    size_t href = up.find("HREF");
    if (href == std::string::npos) return {};
    size_t q1 = t.find('"');
    if (q1 == std::string::npos || q1 < href) return {};
    size_t q2 = t.find('"', q1 + 1);
    if (q2 == std::string::npos) return {};
    std::string link = t.substr(q1 + 1, q2 - q1 - 1);
    // Links within the page and script links are not worth showing as an address.
    if (link.rfind('#', 0) == 0 || link.rfind("javascript:", 0) == 0) return {};
    return link;
}

// substr shortens the prefix length to what s has left, so an s shorter than p compares unequal
// without a length test.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

// Cuts the text into tokens (an entity, a tag, or the text up to the next of them) and writes a
// plain text form of each. State between tokens is just pre, set inside preformatted text, and
// link, the address of the last anchor tag read.
std::string ExtractHtml(std::string_view html) {
    std::string s = AdjustLineBreaks(html);
    std::string out, link;
    bool pre = false;
    size_t i = 0;
    // Each token has at least one character, so the main loop always advances. An unclosed tag
    // runs to the end of the text.
    auto nextToken = [&](size_t at) -> std::string {
        char c = s[at];
        size_t e;
        if (c == '&') {
            // An entity ends with its semicolon, which belongs to the token, or before a CR,
            // blank, "&" or "<", which do not.
            e = at + 1;
            while (e < s.size() && s[e] != ';' && s[e] != '\r' && s[e] != ' ' && s[e] != '&' && s[e] != '<') ++e;
            if (e < s.size() && s[e] == ';') ++e;
        } else if (c == '<') {
            e = s.find('>', at);
            e = e == std::string::npos ? s.size() : e + 1;
        } else {
            e = s.find_first_of("&<", at);
            if (e == std::string::npos) e = s.size();
        }
        return s.substr(at, e - at);
    };
    while (i < s.size()) {
        std::string tok = nextToken(i);
        i += tok.size();
        std::string low = text::LowerAscii(tok);
        if (tok[0] == '&') {
            static const std::pair<const char*, const char*> entities[] = {
                {"&nbsp;", " "}, {"&quot;", "\""}, {"&gt;", ">"}, {"&lt;", "<"}, {"&middot;", "·"},
                {"&trade;", " TM "}, {"&copy;", "(c)"}, {"&reg;", "(R)"}, {"&amp;", "&"}};
            // Names are compared in lower case. An entity that is not in the table writes nothing.
            for (auto& [name, value] : entities)
                if (low == name) {
                    out += value;
                    break;
                }
            continue;
        }
        if (tok[0] != '<') {
            if (pre) {
                out += tok;
            } else {
                for (size_t k = 0; k < tok.size(); ++k) {
                    // Outside preformatted text a line break in the source is dropped, with no
                    // blank in its place; breaks in the result come from tags.
                    if (tok[k] == '\r' && k + 1 < tok.size() && tok[k + 1] == '\n') {
                        ++k;
                        continue;
                    }
                    out += tok[k];
                }
            }
            continue;
        }
        if (StartsWith(low, "<style")) {
            // Style rules are read as ordinary tokens and thrown away up to the closing tag, or to
            // the end of the text when it is missing.
            while (i < s.size()) {
                std::string t = nextToken(i);
                i += t.size();
                if (text::LowerAscii(t) == "</style>") break;
            }
            continue;
        }
        if (StartsWith(low, "<script")) {
            bool quoted = false;
            // Scripts are scanned by character and not by token, since "<" and "&" are ordinary
            // operators in them.
            size_t k = i;
            for (; k < s.size(); ++k) {
                // Tested before the quotes, so the closing tag ends the script even inside a
                // quoted text.
                if (text::LowerAscii(std::string_view(s).substr(k, 9)) == "</script>") break;
                if (s[k] == '"') quoted = !quoted;
                else if (!quoted && s.compare(k, 4, "<!--") == 0) {
                    size_t e = s.find("-->", k + 4);
                    if (e == std::string::npos) {
                        // An unclosed comment in a script takes the rest of the page with it.
                        k = s.size();
                        break;
                    }
                    // Stops on the last character of the comment's end mark; the loop's own
                    // increment then steps past it.
                    k = e + 2;
                }
            }
            i = std::min(k + 9, s.size());  // the closing tag gives nothing
            continue;
        }
        // The order of the tests matters: the prefix of the pre tag has to be tried before the
        // shorter one of the paragraph tag, which it would also match.
        if (low == "<br>") out += "\r\n";
        else if (StartsWith(low, "<pre")) {
            out += "\r\n";
            pre = true;
        } else if (StartsWith(low, "<p")) out += "\r\n\r\n";
        else if (StartsWith(low, "<hr")) out += "\r\n" + std::string(40, '-') + "\r\n";
        else if (StartsWith(low, "<ol") || StartsWith(low, "<ul")) out += "\r\n";
        else if (StartsWith(low, "<li")) out += "·";
        else if (StartsWith(low, "</li") || StartsWith(low, "</tr")) out += "\r\n";
        else if (low == "</td>") out += "\t";
        else if (low == "<title>") out += "《";
        else if (low == "</title>") out += "》\r\n\r\n";
        else if (low == "</pre>") pre = false;
        else if (StartsWith(low, "<table")) out += "\r\n";
        else if (low.size() > 1 && low[1] == 'a') {
            // The address waits in link until the closing tag writes it: an anchor with the text
            // Go and the address p.htm comes out as "[Go p.htm ]". Other tags that start with "a"
            // yield an empty link and clear the previous one.
            link = AnchorLink(tok);
            if (!link.empty()) out += "[";
        } else if (low == "</a>" && !link.empty()) out += " " + link + " ]";
    }
    return out;
}

namespace {
// Lower case only. No entry is the beginning of another, so their order does not affect the
// result.
const std::string_view kWebPrefixes[] = {"http://", "ftp://", "news:", "mailto:", "https://", "telnet:"};

// Returns the length of the prefix that stands at that position, or 0 when there is none.
size_t WebPrefixAt(std::string_view s, size_t at) {
    for (std::string_view p : kWebPrefixes)
        if (s.substr(at, p.size()) == p) return p.size();
    return 0;
}

bool WebChar(char c) {
    // The range from "0" to ":" takes in the digits and the colon before a port. Characters not
    // listed, such as "-", "?" or "_", end an address.
    return c == '.' || c == '/' || (c >= '0' && c <= ':') || c == '@' || IsUpper(c) || c == '\\' || IsLower(c);
}

// Ends the name or the host on either side of the "@". Bytes of Chinese characters stop it too, so
// an address may stand in Chinese text without blanks around it.
bool MailStop(char c) {
    auto b = static_cast<unsigned char>(c);
    return b <= 32 || b >= 128 || std::string_view("\"()*,:;?@[]{}").find(c) != std::string_view::npos;
}
}  // namespace

// Collects addresses that start with a known prefix and writes the separator after each, also
// after the last one. A prefix without a body is left out.
std::string ExtractURL(std::string_view text, std::string_view separator) {
    std::string r;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // A quick test on the first letter spares most positions the table search. A new entry in
        // kWebPrefixes needs its first letter added here, or it is not found.
        size_t plen = (c == 'f' || c == 'h' || c == 'm' || c == 'n' || c == 't') ? WebPrefixAt(text, i) : 0;
        if (!plen) {
            ++i;
            continue;
        }
        size_t b = i + plen, e = b;
        while (e < text.size() && WebChar(text[e]) && !WebPrefixAt(text, e)) ++e;
        if (e > b) {
            r.append(text.substr(i, e - i));
            r.append(separator);
        }
        // An address that begins right where a body ends is read next.
        i = (e < text.size() && WebPrefixAt(text, e)) ? e : e + 1;
    }
    return r;
}

// Starts from each "@" and widens to both sides until a stop character. Both sides need at least
// one character, and the separator follows each address, the last included.
std::string ExtractEmail(std::string_view text, std::string_view separator) {
    std::string r;
    for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        size_t b = at;
        while (b > 0 && !MailStop(text[b - 1])) --b;
        size_t e = at + 1;
        while (e < text.size() && !MailStop(text[e])) ++e;
        if (b < at && e > at + 1) {
            r.append(text.substr(b, e - b));
            r.append(separator);
        }
    }
    return r;
}

// Each tab becomes a fixed number of blanks, without regard to the column it stands in. A width of
// zero or less removes the tabs.
std::string TabToSpace(std::string_view text, int width) {
    std::string r;
    for (char c : text) {
        if (c == '\t') r.append(static_cast<size_t>(std::max(width, 0)), ' ');
        else r += c;
    }
    return r;
}

std::string SpaceToTab(std::string_view text, int width) {
    // Also prevents an endless loop: with width 0 the run would be empty, match everywhere and
    // never advance the position.
    if (width <= 0) return std::string(text);
    std::string r;
    std::string run(static_cast<size_t>(width), ' ');
    size_t i = 0;
    while (i < text.size()) {
        // Runs are replaced from left to right wherever they stand. With width 4, six blanks
        // become a tab and two blanks.
        if (text.substr(i, run.size()) == run) {
            r += '\t';
            i += run.size();
        } else {
            r += text[i++];
        }
    }
    return r;
}

// Draws len characters with repetition, so a character that occurs twice in source is twice as
// likely. An empty source or a length of zero or less gives an empty text; the range of pick
// relies on that test.
std::string GetRandomStr(std::string_view source, int len) {
    u32string src = U32(source);
    if (src.empty() || len <= 0) return {};
    static std::mutex mutex;
    static std::mt19937 generator(std::random_device{}());
    std::uniform_int_distribution<size_t> pick(0, src.size() - 1);
    u32string r;
    // The generator is shared by all calls and changes with each draw, so the lock has to cover
    // the whole loop.
    std::lock_guard lock(mutex);
    for (int k = 0; k < len; ++k) r += src[pick(generator)];
    return U8(r);
}

std::string Dec2Bin(int32_t value, int minDigits) {
    std::string r;
    // Zero and negative values produce no digits at all; only the padding below fills them up. 5
    // with minDigits 8 gives "00000101", and 0 with minDigits 0 gives an empty string.
    for (uint32_t v = value > 0 ? static_cast<uint32_t>(value) : 0; v; v >>= 1) r.insert(r.begin(), static_cast<char>('0' + (v & 1)));
    if (static_cast<int>(r.size()) < minDigits) r.insert(0, static_cast<size_t>(minDigits) - r.size(), '0');
    return r;
}

// "101" gives 5. A character other than "1" counts as the digit 0. Past 32 digits only the last 32
// count, and 32 ones give -1.
int32_t Bin2Dec(std::string_view text) {
    uint32_t v = 0;
    for (char c : text) v = v * 2 + (c == '1' ? 1u : 0u);
    return static_cast<int32_t>(v);
}

// "1F" gives 31 and "FFFFFFFF" gives -1. Only capital letters have a value here; any other
// character counts as the digit 0.
int32_t Hex2Dec(std::string_view text) {
    uint32_t v = 0;
    for (char c : text) {
        uint32_t d = (c >= '0' && c <= '9') ? static_cast<uint32_t>(c - '0') : (c >= 'A' && c <= 'F') ? static_cast<uint32_t>(c - 'A' + 10) : 0;
        v = v * 16 + d;
    }
    return static_cast<int32_t>(v);
}

// Reads the trimmed text in pairs, in either case: "4142" gives "AB". A pair with an invalid digit
// is skipped whole, so later pairs stay aligned, and an odd last digit is ignored.
std::string Hex2Str(std::string_view text) {
    std::string t = text::Trim(text);
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string r;
    for (size_t i = 0; i + 1 < t.size(); i += 2) {
        int h = nib(t[i]), l = nib(t[i + 1]);
        if (h >= 0 && l >= 0) r += static_cast<char>(h * 16 + l);
    }
    return r;
}

// Two capital digits per byte, high half first, so 0x4A gives "4A". With a count of zero or less
// the buffer is not read.
std::string Mem2Hex(const void* buffer, int count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string r;
    auto* p = static_cast<const unsigned char*>(buffer);
    for (int k = 0; k < count; ++k) {
        r += digits[p[k] >> 4];
        r += digits[p[k] & 15];
    }
    return r;
}

std::string Str2Hex(std::string_view bytes) { return Mem2Hex(bytes.data(), static_cast<int>(bytes.size())); }

// Trims each line and pads it on the left only, so centred lines have no blanks behind them. Each
// line, the last one too, ends with CR LF.
std::string StrAlignment(std::string_view text, int width, TAlignment alignment) {
    TStringList lines;
    lines.SetText(text);
    std::string r;
    for (size_t k = 0; k < lines.Count(); ++k) {
        std::string line = StrTrimLeft(StrTrimRight(lines[k]));
        int len = static_cast<int>(text::GbkLength(line));
        // Centring a line of length 4 in width 10 inserts (10 - 4) / 2 = 3 blanks. A line wider
        // than the width gives a negative pad and stays as it is.
        int pad = alignment == taRightJustify ? width - len : alignment == taCenter ? (width - len) / 2 : 0;
        if (!line.empty() && pad > 0) line.insert(0, static_cast<size_t>(pad), ' ');
        r += line + "\r\n";
    }
    return r;
}

std::string StrWrap(std::string_view text, std::string_view lineBreak, bool ignoreBreaks, int hangIndent,
                    int firstIndent, int margin, int width, std::string_view marker, int markerMode) {
    // Both first and continuation lines must have at least one column left behind their indent;
    // otherwise the exception is thrown before anything is built.
    if (margin < 0 || firstIndent < 0 || width <= margin + firstIndent ||
        (hangIndent > 0 && width <= margin + firstIndent + hangIndent))
        throw Exception("折行宽度必须大于缩进");
    std::string r, line;
    // used is the current width in columns and indent the part of it made of leading blanks;
    // comparing them shows whether the line holds any text yet.
    int used = 0, indent = 0;
    auto begin = [&](int spaces) {
        line.assign(static_cast<size_t>(spaces), ' ');
        used = indent = spaces;
    };
    auto firstLine = [&] { begin(margin + firstIndent); };
    // Without a hanging indent, continuation lines start at the margin; with one, it is added to
    // the indent of the first line.
    auto continuation = [&] { begin(hangIndent > 0 ? margin + firstIndent + hangIndent : margin); };
    auto emit = [&] {
        r += line;
        r += lineBreak;
    };
    firstLine();
    int markerWidth = static_cast<int>(text::GbkLength(marker));
    size_t i = 0;
    while (i < text.size()) {
        // The line break is tested before the marker, so it wins where both could match. With
        // ignoreBreaks it is skipped and the text runs on.
        if (!lineBreak.empty() && text.substr(i, lineBreak.size()) == lineBreak) {
            i += lineBreak.size();
            if (ignoreBreaks) continue;
            emit();
            firstLine();
        } else if (!marker.empty() && text.substr(i, marker.size()) == marker) {
            i += marker.size();
            // Mode 0 drops the marker and just starts a new paragraph. In the other modes the
            // marker stays as the end of its line, moved to the next line as a whole when it does
            // not fit.
            if (markerMode == 0) {
                emit();
            } else {
                if (used + markerWidth > width) {
                    emit();
                    continuation();
                }
                r += line;
                r += marker;
                r += lineBreak;
            }
            firstLine();
        } else {
            // Clamped because a sequence cut off at the end of the text has fewer bytes than its
            // lead byte announces.
            size_t n = std::min(Utf8Len(static_cast<unsigned char>(text[i])), text.size() - i);
            std::string_view ch = text.substr(i, n);
            u32string cp = U32(ch);
            int w = cp.size() == 1 ? GbkWidth(cp[0]) : 1;
            // The second condition is needed for a double-width character on a line with one free
            // column: it is placed anyway, since a new line would be no wider and the loop would
            // not advance.
            if (used + w > width && used > indent) {
                emit();
                continuation();
            }
            line += ch;
            used += w;
            i += n;
            // A full line is closed at once and not when the next character arrives.
            if (used >= width) {
                emit();
                continuation();
            }
        }
    }
    r += line;
    return r;
}

namespace {
const char kNumberDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
void CheckBase(int base) {
    // Keeps the base within the 36 characters of the digit table and excludes 0 and 1, with which
    // the division loop in NumToStr could not work.
    if (base < 2 || base > 36) throw EConvertError("进制必须在 2 到 36 之间：" + std::to_string(base));
}
}  // namespace

// -10 in base 2 gives "-1010". The last parameter is ignored.
std::string NumToStr(int32_t value, uint8_t base, int) {
    CheckBase(base);
    // 64 bits, because the smallest 32-bit value has no positive counterpart in 32 bits and could
    // not be negated.
    int64_t v = value;
    bool negative = v < 0;
    if (negative) v = -v;
    std::string r;
    while (v >= base) {
        r.insert(r.begin(), kNumberDigits[v % base]);
        v /= base;
    }
    // Written after the loop, so zero gives "0" and not an empty string.
    r.insert(r.begin(), kNumberDigits[v]);
    return negative ? "-" + r : r;
}

// Reads letters in either case and accepts no sign. The value is collected modulo 2 to the 32nd,
// so "FFFFFFFF" in base 16 gives -1. An empty text gives 0.
int32_t StrToNum(std::string_view text, uint8_t base) {
    CheckBase(base);
    uint32_t v = 0;
    for (char c : text::UpperAscii(text)) {
        const char* p = std::strchr(kNumberDigits, c);
        // strchr also finds the terminating zero of the digit table, so a NUL character in the
        // text has to be refused separately.
        if (c == '\0' || !p) throw EConvertError("\"" + std::string(text) + "\" 不是有效的数字");
        v = v * base + static_cast<uint32_t>(p - kNumberDigits);
    }
    return static_cast<int32_t>(v);
}

std::string RomanNumerals(int32_t value) {
    // Descending, with the subtractive pairs as entries of their own, so taking the largest that
    // fits is enough: 1994 gives M, CM, XC, IV. The order must be kept. Zero and negative values
    // give an empty text.
    static const std::pair<int, const char*> table[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                        {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                                        {5, "V"},    {4, "IV"},   {1, "I"}};
    std::string r;
    for (auto& [n, sym] : table)
        while (value >= n) {
            r += sym;
            value -= n;
        }
    return r;
}

// ---------------- expression evaluator ----------------

namespace {

// "!" is an operator sign for the parser only; it sets a flag on the operand and has no place in
// kOrder.
constexpr std::string_view kOperators = "!$%&*+-/<>^|";
// The order in which Reduce works operators off. Each has a rank of its own, so moving a character
// here changes the results of expressions.
constexpr std::string_view kOrder = "&|^<>*/$%+-";
// Each parenthesis is a recursive call, so this bounds the use of the call stack. The outermost
// level counts as one.
constexpr int kMaxNesting = 256;

bool IsOperator(char c) { return kOperators.find(c) != std::string_view::npos; }

[[noreturn]] void MathError(const char* what) { throw EMathError(std::string("表达式计算错误：") + what); }

// Turns a NaN or an infinity into an EMathError, so neither travels on into later steps.
double Checked(double v) {
    if (std::isnan(v)) MathError("无效的浮点运算");
    if (std::isinf(v)) MathError("浮点溢出");
    return v;
}

// Rounds by the current floating-point mode, by default halves to even, so 2.5 gives 2.
int64_t RoundInt64(double v) {
    double r = std::nearbyint(v);
    // The upper bound is exclusive because 2 to the 63rd itself does not fit. Written as a negated
    // test, it also catches NaN, for which each comparison is false.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) MathError("数值超出 64 位整数范围");
    return static_cast<int64_t>(r);
}

int64_t TruncInt64(double v) {
    double r = std::trunc(v);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) MathError("数值超出 64 位整数范围");
    return static_cast<int64_t>(r);
}

// Bit, shift and integer operators round both operands to 64-bit integers first; the others work
// on doubles. 7 $ 2 is the quotient 3, 7 % 2 the remainder 1.
double Apply(char op, double a, double b) {
    switch (op) {
        case '&': return static_cast<double>(RoundInt64(a) & RoundInt64(b));
        case '|': return static_cast<double>(RoundInt64(a) | RoundInt64(b));
        case '^': return static_cast<double>(RoundInt64(a) ^ RoundInt64(b));
        case '<':
        case '>': {
            // Unsigned, so a right shift fills with zeros: -1 shifted right by 63 gives 1.
            uint64_t x = static_cast<uint64_t>(RoundInt64(a));
            int64_t n = RoundInt64(b);
            // A shift by a negative count or by 64 and more is undefined in C++, so it is refused
            // before the shift.
            if (n < 0 || n > 63) MathError("移位位数必须在 0 到 63 之间");
            return static_cast<double>(static_cast<int64_t>(op == '<' ? x << n : x >> n));
        }
        case '*': return Checked(a * b);
        case '/':
            if (b == 0) MathError("除数为零");
            return Checked(a / b);
        case '$':
        case '%': {
            int64_t x = RoundInt64(a), y = RoundInt64(b);
            if (y == 0) MathError("除数为零");
            // The one quotient that does not fit in 64 bits; the division would be undefined.
            if (x == std::numeric_limits<int64_t>::min() && y == -1) MathError("整数溢出");
            return static_cast<double>(op == '$' ? x / y : x % y);
        }
        case '+': return Checked(a + b);
        case '-': return Checked(a - b);
    }
    // Not reached from Reduce, since each character of kOrder has a case.
    return b;
}

// Expects the name in lower case. An unknown or empty name returns the argument unchanged.
double Function(std::string_view name, double x) {
    if (name == "abs") return std::fabs(x);
    if (name == "sqrt") {
        if (x < 0) MathError("负数不能开平方");
        return std::sqrt(x);
    }
    if (name == "sqr") return Checked(x * x);
    if (name == "sin") return Checked(std::sin(x));
    if (name == "cos") return Checked(std::cos(x));
    if (name == "arctan") return std::atan(x);
    if (name == "ln" || name == "log") {
        if (x <= 0) MathError("对数的参数必须大于零");
        return name == "ln" ? std::log(x) : std::log(x) / std::log(10.0);
    }
    if (name == "exp") return Checked(std::exp(x));
    if (name == "fact") {
        int64_t n = TruncInt64(x);
        // 170! is the largest factorial a double can hold. Arguments below 2 skip the loop and
        // give 1.
        if (n > 170) MathError("浮点溢出");
        double r = 1;
        for (int64_t k = 2; k <= n; ++k) r *= static_cast<double>(k);
        return r;
    }
    if (name == "frac") return x - std::trunc(x);
    if (name == "int") return std::trunc(x);
    if (name == "round") return static_cast<double>(RoundInt64(x));
    if (name == "trunc") return static_cast<double>(TruncInt64(x));
    return x;
}

// Parses and computes in one pass over the text. Each parenthesis level puts its operands on the
// shared stack above those of the enclosing level, together with the operator to their left, and
// reduces them to one value at its end. "2+3*4" is stacked as 2, +3, *4; the product makes it 2,
// +12, and the sum gives 14. Malformed numbers set the error flag, arithmetic failures throw.
class Evaluator {
public:
    // Keeps a view of the text and a reference to the flag, so both must outlive the object.
    Evaluator(std::string_view expr, bool& error) : e_(expr), error_(error) { stack_.reserve(16); }

    // On entry pos_ stands on the opening parenthesis, or one before the text at the outermost
    // level. It ends on the closing one, which the enclosing loop then steps over, or at the end
    // of the text.
    double Level() {
        if (++depth_ > kMaxNesting) MathError("括号嵌套超过 256 层");
        ++pos_;
        size_t base = stack_.size();
        // The first operand of a level has no operator on its left, hence 0, which matches nothing
        // in kOrder.
        stack_.push_back({0, false, 0});
        std::string operand;
        for (; pos_ < e_.size(); ++pos_) {
            char c = e_[pos_];
            if (c == ')') break;
            char before = pos_ > 0 ? e_[pos_ - 1] : '\0';
            if (c == '!') {
                // Only noted here; the complement is formed in Reduce, when the operand's value is
                // known. "!5" gives -6.
                stack_.back().complement = true;
            } else if (c == '(') {
                // A parenthesis at the start, after another one or after an operator is a plain
                // group; otherwise the characters before it are a function name.
                if (pos_ == 0 || before == '(' || IsOperator(before)) {
                    double v = Level();
                    // Fetched only after Level has returned, when the inner entries are gone and
                    // the top of the stack belongs to this level again.
                    stack_.back().value = v;
                } else {
                    // The letters and digits at the end of the operand are the name. They are cut
                    // off so that they are not converted as a number later.
                    size_t k = operand.size();
                    while (k > 0 && std::isalnum(static_cast<unsigned char>(operand[k - 1]))) --k;
                    std::string name = text::LowerAscii(std::string_view(operand).substr(k));
                    operand.resize(k);
                    double v = Level();
                    // After a failed argument the function is not called: with the placeholder 0,
                    // ln would throw where only the flag should be reported.
                    stack_.back().value = error_ ? 0 : Function(name, v);
                }
            } else if (IsOperator(c) && (pos_ == 0 || before == '(' || IsOperator(before))) {
                // A sign at the start, after a parenthesis or after another operator belongs to
                // the number: in "2*-3" the operand is "-3".
                operand += c;
            } else if (IsOperator(c)) {
                // The operand is empty after a group or a function, whose value already stands in
                // the entry and must not be overwritten.
                if (!operand.empty()) stack_.back().value = Convert(operand);
                stack_.push_back({c, false, 0});
                operand.clear();
            } else {
                operand += c;
            }
            // Removes this level's entries and returns; since the flag is shared, each enclosing
            // level does the same in turn.
            if (error_) {
                stack_.resize(base);
                --depth_;
                return 0;
            }
        }
        if (!operand.empty()) stack_.back().value = Convert(operand);
        double v = Reduce(base);
        stack_.resize(base);
        --depth_;
        return v;
    }

private:
    // One operand with the operator to its left and a note whether its bits are to be inverted.
    struct Entry {
        char op;
        bool complement;
        double value;
    };

    // Converts a whole operand, blanks around it allowed; anything left over, as in "2x", sets the
    // error flag.
    double Convert(const std::string& operand) {
        std::string_view t = operand;
        while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
        while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
        bool negative = false;
        // One sign is taken off by hand because from_chars does not accept "+". A second sign
        // fails the digit test below.
        if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
            negative = t.front() == '-';
            t.remove_prefix(1);
        }
        double v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // from_chars would also read "inf" and "nan"; demanding a digit or a dot at the start
        // keeps them out.
        bool digitFirst = !t.empty() && (std::isdigit(static_cast<unsigned char>(t.front())) || t.front() == '.');
        if (!digitFirst || r.ptr != t.data() + t.size() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
            error_ = true;
            return 0;
        }
        if (r.ec == std::errc::result_out_of_range) {
            // The range error covers both directions, and the sign of the exponent tells them
            // apart: 1e-400 becomes 0, 1e400 throws.
            size_t ex = t.find_first_of("eE");
            if (ex == std::string_view::npos || ex + 1 >= t.size() || t[ex + 1] != '-') MathError("浮点溢出");
            v = 0;
        }
        return negative ? -v : v;
    }

    // Works only on entries from base upward, so the operands of enclosing levels stay untouched.
    // Complements come first, then one sweep per operator.
    double Reduce(size_t base) {
        for (size_t k = base; k < stack_.size(); ++k)
            if (stack_[k].complement) stack_[k].value = static_cast<double>(~RoundInt64(stack_[k].value));
        for (char op : kOrder) {
            // w is the end of the entries kept so far. A matching entry is merged into the one
            // before it, the others move down to close the gap. Going from left to right, 8-3-2
            // becomes 5-2 and then 3.
            size_t w = base + 1;
            for (size_t k = base + 1; k < stack_.size(); ++k) {
                if (stack_[k].op == op) stack_[w - 1].value = Apply(op, stack_[w - 1].value, stack_[k].value);
                else stack_[w++] = stack_[k];
            }
            stack_.resize(w);
        }
        return stack_[base].value;
    }

    std::string_view e_;
    bool& error_;
    // One before the first character: Level increments on entry, and the unsigned value wraps to
    // 0.
    size_t pos_ = static_cast<size_t>(-1);
    int depth_ = 0;
    std::vector<Entry> stack_;
};

}  // namespace

// Sets error and returns 0 for an operand that is no number; division by zero, overflow and
// similar failures throw EMathError instead. An empty expression gives 0 without an error. The
// computation is done in double, and the wider return type adds no precision.
long double ExpressionEval(std::string_view expr, bool& error) {
    error = false;
    // The evaluator only views this string, so it has to be a named local that lives until Level
    // returns.
    std::string trimmed = text::Trim(expr);
    Evaluator ev(trimmed, error);
    return ev.Level();
}

}  // namespace qx
