/*
 * Pins the pinyin search codes, the table behind them and money amounts in Chinese capitals, with
 * inputs listed beside exact results. GetPYCode codes a whole UTF-8 text, while PYindex takes one
 * character already in GBK.
 */
#include <gtest/gtest.h>

#include "qxPinyinLevel2.h"
#include "qxText.h"
#include "qxUtils.h"

using namespace qx;

// Blanks vanish wherever they stand, the ideographic space included. Full-width signs become
// ASCII, letters turn upper case, and strokes or radicals without a reading give '['.
TEST(Pinyin, SearchCodes) {
    struct { const char* text; const char* code; } cases[] = {
        {" 张三 ", "ZS"},
        {"张\u3000三", "ZS"},
        {"ｂ２ｃ", "B2C"},
        {"苹果ABC", "PGABC"},
        {"丨", "["},
        {"", ""},
        {"  \t ", ""},
        {"abc 12-3", "ABC12-3"},
        {"（青岚）！", "(QL)!"},
        {"啊座", "AZ"},
        {"亍丌兀噩禺匕齄", "CJWEYBZ"},
        {"丿", "["},
        {"钢筋混凝土", "GJHNT"},
        {"鑫淼焱犟珏亓芈佤橐", "XMYJJQMWT"},  // level-2 characters
        {"刂氵", "[["},
        {"王鑫A-3号", "WXA-3H"},
        {"Ω", "*"},           // a GBK symbol outside both tables
        {"\U0001F600", "?"},  // no GBK form
        {"〉。", ">."},
    };
    for (auto& c : cases) EXPECT_EQ(TqxUtils::GetPYCode(c.text), c.code) << c.text;
}

TEST(Pinyin, IndexOfOneCharacter) {
    struct { const char* ch; const char* initial; } cases[] = {
        {"A", "A"}, {"啊", "A"}, {"座", "Z"}, {"亍", "C"}, {"芭", "B"}, {"击", "J"}, {"昔", "X"}, {"匝", "Z"},
    };
    for (auto& c : cases) EXPECT_EQ(TqxUtils::PYindex(text::Utf8ToGbk(c.ch)), c.initial) << c.ch;
}

TEST(Pinyin, Level2TableHasItsTellingEntries) {
    std::string table(detail::kPinyinLevel2);
    ASSERT_EQ(table.size(), 3008u);
    EXPECT_EQ(std::count(table.begin(), table.end(), '['), 41);
    // No pinyin syllable begins with I, U or V, so one of these would betray a damaged table.
    EXPECT_EQ(table.find_first_of("IUV"), std::string::npos);
    const std::pair<int, char> telling[] = {{1, 'C'}, {2, 'J'}, {3, 'W'}, {12, 'E'}, {13, '['},
                                            {14, 'Y'}, {15, '['}, {16, 'B'}, {3008, 'Z'}};
    // Positions count from 1, hence k - 1. Entries 1, 2 and 3 are the C, J and W that SearchCodes
    // expects for 亍丌兀.
    for (auto [k, initial] : telling) EXPECT_EQ(table[static_cast<size_t>(k - 1)], initial) << k;
}

TEST(MoneyToChinese, AmountsInCapitals) {
    // Amounts round to the nearest fen as decimals: 2.675 gives 68 fen although its binary value
    // lies just below. -0.004 rounds to zero and loses its sign. A gap of several zeros yields a
    // single 零, as in 100001000.
    struct { double amount; const char* text; } cases[] = {
        {1234.56, "壹仟贰佰叁拾肆元伍角陆分"},
        {100, "壹佰元整"},
        {0, "零元整"},
        {0.5, "伍角整"},
        {10.05, "壹拾元零伍分"},
        {-3, "负叁元整"},
        {100000000, "壹亿元整"},
        {100000000.5, "壹亿元伍角整"},
        {100001000, "壹亿零壹仟元整"},
        {100010000, "壹亿零壹万元整"},
        {1000000000, "壹拾亿元整"},
        {10000, "壹万元整"},
        {100005, "壹拾万零伍元整"},
        {1001.01, "壹仟零壹元零壹分"},
        {20000000.3, "贰仟万元叁角整"},
        {2.675, "贰元陆角捌分"},
        {0.004, "零元整"},
        {-0.004, "零元整"},
        {9999999999999.99, "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
    };
    for (auto& c : cases) EXPECT_EQ(TqxUtils::MoneyToChinese(c.amount), c.text) << c.amount;
    EXPECT_THROW(TqxUtils::MoneyToChinese(1e14), EConvertError);
}
