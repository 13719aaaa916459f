// Pinyin initials and amounts in Chinese capitals.
#include <array>
#include <cstring>

#include "qxException.h"
#include "qxFormat.h"
#include "qxPinyinLevel2.h"
#include "qxText.h"
#include "qxUtils.h"

namespace qx {

namespace {

// A run of characters sharing one initial; it ends just before the next entry's from, so the table
// must stay ascending.
struct Level1Range {
    int from;
    char initial;
};

// First number (area * 100 + position) of each initial among the level-1 characters.
constexpr std::array<Level1Range, 23> kLevel1 = {{
    {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'}, {2433, 'G'}, {2594, 'H'},
    {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'}, {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'},
    {4027, 'R'}, {4086, 'S'}, {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'},
}};

// Full-width signs made ASCII, in the order they are replaced.
constexpr std::array<std::pair<char32_t, char>, 32> kPunctuation = {{
    {U'～', '~'}, {U'｀', '`'}, {U'！', '!'}, {U'＠', '@'}, {U'＃', '#'}, {U'＄', '$'}, {U'％', '%'},
    {U'\uFE3F', '^'}, {U'＆', '&'}, {U'＊', '*'}, {U'（', '('}, {U'）', ')'}, {U'＿', '_'}, {U'－', '-'},
    {U'＋', '+'}, {U'＝', '='}, {U'｜', '|'}, {U'＼', '\\'}, {U'｛', '{'}, {U'｝', '}'}, {U'［', '['},
    {U'］', ']'}, {U'；', ';'}, {U'：', ':'}, {U'＂', '"'}, {U'＇', '\''}, {U'＜', '<'}, {U'\u3009', '>'},
    {U'，', ','}, {U'\u3002', '.'}, {U'？', '?'}, {U'／', '/'},
}};

// Digits and letters move by their offset in the run (U'Ｂ' is one past U'Ａ' and gives 'B'), signs
// go through the table, and other characters come back unchanged.
char32_t Halfwidth(char32_t c) {
    if (c >= U'０' && c <= U'９') return U'0' + (c - U'０');
    if (c >= U'Ａ' && c <= U'Ｚ') return U'A' + (c - U'Ａ');
    if (c >= U'ａ' && c <= U'ｚ') return U'a' + (c - U'ａ');
    for (auto& [from, to] : kPunctuation)
        if (c == from) return static_cast<char32_t>(to);
    return c;
}

// The search resumes behind the inserted text, so one pass only shortens a long run: 零零零零 becomes
// 零零.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

}  // namespace

std::string TqxUtils::PYindex(std::string_view gbkChar) {
    if (gbkChar.size() == 1) return std::string(gbkChar);
    if (gbkChar.size() != 2) return "*";
    int h = static_cast<unsigned char>(gbkChar[0]), l = static_cast<unsigned char>(gbkChar[1]);
    // Area times 100 plus position: bytes B0 C5 give 16 * 100 + 37 = 1637, the first number under
    // 'B'.
    int n = (h - 0xA0) * 100 + (l - 0xA0);
    if (n > 1600 && n < 5590) {
        char initial = 'A';
        // No early exit: the last entry not above n wins.
        for (auto& r : kLevel1)
            if (n >= r.from) initial = r.initial;
        return std::string(1, initial);
    }
    // Level-2 characters are counted 94 to a row from lead byte D8: D8 A1 is number 1 and F7 FE is
    // 31 * 94 + 94 = 3008, the table's last entry.
    int k = (h - 0xD8) * 94 + (l - 0xA0);
    if (k >= 1 && k <= 3008) return std::string(1, detail::kPinyinLevel2[k - 1]);
    return "*";
}

std::string TqxUtils::GetPYCode(std::string_view input) {
    std::u32string chars = text::Utf8ToUtf32(text::Trim(input));
    std::string result;
    for (char32_t c : chars) {
        if (c == U'\u3000' || c == U' ') continue;
        // Narrowing comes first so that a full-width letter becomes one byte, which PYindex passes
        // through; its two-byte form would give "*". "ａ1中" ends as "A1Z".
        std::string gbk = text::Utf8ToGbk(text::CodePointToUtf8(Halfwidth(c)));
        result += PYindex(gbk);
    }
    return text::UpperAscii(result);
}

// Writes a digit and a unit for each position of the amount in fen, then folds the zeros by text
// replacement, whose order matters. 105.20 is 10520 fen: 壹佰零拾伍元贰角零分 becomes 壹佰零伍元贰角整.
std::string TqxUtils::MoneyToChinese(double amount) {
    static const char* const kDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    static const char* const kUnits[] = {"分", "角", "元", "拾", "佰", "仟", "万", "拾",
                                         "佰", "仟", "亿", "拾", "佰", "仟", "万"};
    bool negative = amount < 0;
    std::string fen = FormatFloat("0", (negative ? -amount : amount) * 100);
    // kUnits has 15 entries, one per digit, and only the characters 0 to 9 may index kDigits.
    if (fen.size() > 15 || fen.find_first_not_of("0123456789") != std::string::npos)
        throw EConvertError("金额超出范围：" + FloatToStr(amount));
    // An amount that rounds to no fen carries no sign.
    std::string result = negative && fen != "0" ? "负" : "";
    for (size_t i = 0; i < fen.size(); ++i) {
        result += kDigits[fen[i] - '0'];
        result += kUnits[fen.size() - 1 - i];
    }
    for (auto [from, to] : {std::pair{"零仟", "零"}, {"零佰", "零"}, {"零拾", "零"}, {"零角", "零"}, {"零分", "整"}})
        ReplaceAll(result, from, to);
    // Two passes are enough, since at most four zeros stand together between the units 亿, 万 and 元.
    ReplaceAll(result, "零零", "零");
    ReplaceAll(result, "零零", "零");
    for (auto [from, to] : {std::pair{"零亿", "亿"}, {"零万", "万"}, {"零元", "元"}}) ReplaceAll(result, from, to);
    // Zero is the single digit 零分, which has become a bare 整 by now.
    if (result == "整") return "零元整";
    // An empty 万 group leaves 亿 and 万 side by side: 100000000 stands at 壹亿万元零整 here and becomes
    // 壹亿零元零整.
    ReplaceAll(result, "亿万", "亿零");
    ReplaceAll(result, "零零", "零");  // 亿万 made 亿零 before a zero already there: 壹亿零伍元整
    ReplaceAll(result, "零元", "元");  // an empty ten-thousands group right before 元: 壹亿元整
    // Drops the zero left by an empty 角: 5.00 went from 伍元零角零分 to 伍元零整 and ends as 伍元整.
    ReplaceAll(result, "零整", "整");
    return result;
}

}  // namespace qx
