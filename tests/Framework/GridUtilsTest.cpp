// View filters written for the server (brackets and quotes in values), the
// calculator's limits, the list editor's names and the editor registry.
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "qxDataTable.h"
#include "qxGridUtils.h"

using namespace qx;
using F = TqxViewFilterItem;

TEST(GridUtils, ViewFiltersRenderAndFilterWithBracketsAndQuotesInValues) {
    data::DataTable t("GOODS");
    t.AddField("ID_", data::DataType::Int64, 0, data::ffKey);
    t.AddField("NAME_", data::DataType::String, 60);
    t.AddField("MEMO", data::DataType::String, 60);
    t.Open();
    t.AppendRecord({int64_t(1), "A(1)", Variant::Null()});
    t.AppendRecord({int64_t(2), "O'Brien", "x)"});
    t.AppendRecord({int64_t(3), "Apple", "(NOT LIKE"});
    struct Case {
        TqxViewFilter filter;
        std::string text;
        std::vector<int64_t> ids;
    } cases[] = {
        {{false, {{"MEMO", F::IsNotNull, {}}, {"NAME_", F::IsNull, {}}}, {}},
         "(NOT (MEMO IS NULL)) AND (NAME_  IS NULL)", {}},
        {{false, {{"NAME_", F::NotLike, Variant("A%")}}, {}}, "(NOT (NAME_ LIKE 'A%'))", {2}},
        {{false, {{"NAME_", F::Equal, Variant("A(1)")}}, {}}, "(NAME_ = 'A(1)')", {1}},
        {{false, {{"NAME_", F::Equal, Variant("O'Brien")}}, {}}, "(NAME_ = 'O''Brien')", {2}},
        {{true, {{"MEMO", F::Equal, Variant("x)")}, {"NAME_", F::NotLike, Variant("A(%")}}, {}},
         "(MEMO = 'x)') OR (NOT (NAME_ LIKE 'A(%'))", {2, 3}},
        {{false, {{"MEMO", F::Like, Variant("(NOT%")}}, {}}, "(MEMO LIKE '(NOT%')", {3}},
        {{false, {{"ID_", F::Greater, Variant(int64_t(1))}}, {{true, {{"MEMO", F::IsNull, {}}, {"NAME_", F::Like, Variant("App%")}}, {}}}},
         "(ID_ > 1) AND ((MEMO  IS NULL) OR (NAME_ LIKE 'App%'))", {3}},
        {{}, "", {1, 2, 3}},
    };
    for (auto& c : cases) {
        const std::string text = GetViewFilterString(c.filter);
        EXPECT_EQ(text, c.text);
        t.SetFilter(text);
        t.SetFiltered(true);
        std::vector<int64_t> ids;
        for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.Value("ID_").AsInt64());
        EXPECT_EQ(ids, c.ids) << text;
    }
    TqxViewFilter bad{false, {{"NAME_) OR (1=1", F::Equal, Variant("x")}}, {}};
    EXPECT_THROW(GetViewFilterString(bad), Exception);
}

TEST(GridUtils, CalculatorClampsListShowsNamesAndEditorsAreRegistered) {
    test::App();
    TqxCalcEdit calc;
    struct Case {
        double min, max, in, out;
    } cases[] = {{0, 0, -5, 0}, {0, 0, 1000000, 1000000}, {0, 10, 11, 10}, {-3, 0, -5, -3}, {1, 10, 5, 5}};
    for (auto& c : cases) {
        calc.Properties().MinValue = c.min;
        calc.Properties().MaxValue = c.max;
        calc.SetEditValue(c.in);
        EXPECT_EQ(calc.value(), c.out) << c.min << ".." << c.max << " " << c.in;
    }
    calc.SetMaxValue(0);
    calc.SetMinValue(0);
    calc.SetEditValue(50);
    calc.SetMaxValue(20);
    EXPECT_EQ(calc.value(), 20) << "a new maximum pulls the value in";
    calc.SetMinValue(30);
    EXPECT_EQ(calc.value(), 30);
    Variant v("abc");
    EXPECT_FALSE(calc.Properties().IsEditValueValid(v));
    Variant n = Variant::Null();
    EXPECT_TRUE(calc.Properties().IsEditValueValid(n));
    EXPECT_EQ(n.AsDouble(), 0);

    TqxMultiEditList list;
    list.Properties().AddKeyValue(int64_t(1), "现金");
    list.Properties().AddKeyValue("2", "银行");
    list.SetEditValue("1;2;3");
    EXPECT_EQ(list.text().toStdString(), "现金;银行;3");
    std::vector<Variant> keys;
    list.GetEditValueList(keys);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[2].AsString(), "3");
    list.SetEditValue("");
    EXPECT_TRUE(list.text().isEmpty());

    auto names = TqxEditorRegistry::Instance().Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "qxCalcEdit|Calculator Editor for Orvex"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "qxSpinEdit|SpinEditor with DblClick on cxGrid"), names.end());
    std::unique_ptr<QWidget> w(TqxEditorRegistry::Instance().Create("qxCalcEdit", nullptr));
    EXPECT_NE(qobject_cast<TqxCalcEdit*>(w.get()), nullptr);
}
