// View filters written for the server (brackets and quotes in values), the
// calculator's limits, the list editor's names and the editor registry; a grid
// view reached by its columns; the drop-down tree editor and the shadow panel
// driven by key and mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ClientTestSupport.h"
#include "kzShadowPanel.h"
#include "qxDBGridView.h"
#include "qxDataTable.h"
#include "qxDropDownTreeList.h"
#include "qxGridUtils.h"

using namespace qx;
using F = TqxViewFilterItem;

// Each case is checked twice: the rendered text must match exactly, and the same text, set as the
// table's own filter, must leave the expected rows. Quoting that looks right but does not parse
// back shows up in the second check.
TEST(GridUtils, ViewFiltersRenderAndFilterWithBracketsAndQuotesInValues) {
    data::DataTable t("GOODS");
    t.AddField("ID_", data::DataType::Int64, 0, data::ffKey);
    t.AddField("NAME_", data::DataType::String, 60);
    t.AddField("MEMO", data::DataType::String, 60);
    t.Open();
    // The rows carry what could upset a parser of the filter text: balanced brackets, a quote, a
    // lone closing bracket and the words of an operator behind an open bracket. Row 1 has a null
    // MEMO for the IS NULL cases.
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
    // Take the OR case: row 1 has a null MEMO and its name A(1) is LIKE 'A(%', so both halves
    // fail; row 2 has MEMO x), and Apple in row 3 is not LIKE 'A(%'. That leaves 2 and 3.
    for (auto& c : cases) {
        const std::string text = GetViewFilterString(c.filter);
        EXPECT_EQ(text, c.text);
        t.SetFilter(text);
        // Filtering stays switched on from pass to pass, so the last case also shows that an empty
        // filter text lets every row through.
        t.SetFiltered(true);
        std::vector<int64_t> ids;
        for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.Value("ID_").AsInt64());
        EXPECT_EQ(ids, c.ids) << text;
    }
    // Values are quoted in the text but field names stand in it bare, so a name holding brackets
    // cannot be rendered and has to throw.
    TqxViewFilter bad{false, {{"NAME_) OR (1=1", F::Equal, Variant("x")}}, {}};
    EXPECT_THROW(GetViewFilterString(bad), Exception);
}

TEST(GridUtils, CalculatorClampsListShowsNamesAndEditorsAreRegistered) {
    test::App();
    TqxCalcEdit calc;
    struct Case {
        double min, max, in, out;
    } cases[] = {{0, 0, -5, 0}, {0, 0, 1000000, 1000000}, {0, 10, 11, 10}, {-3, 0, -5, -3}, {1, 10, 5, 5}};
    // With both limits 0, a million passes unchanged while -5 is raised to 0: a maximum of 0 sets
    // no ceiling there, yet a minimum of 0 still holds as a floor.
    for (auto& c : cases) {
        // Limits written through Properties are followed by a new edit value here; the setters
        // further down are checked against the value already in the editor.
        calc.Properties().MinValue = c.min;
        calc.Properties().MaxValue = c.max;
        calc.SetEditValue(c.in);
        EXPECT_EQ(calc.value(), c.out) << c.min << ".." << c.max << " " << c.in;
    }
    // The loop leaves the limits at 1 and 10. Without clearing them, 50 would be cut to 10 and the
    // later fall to 20 could not be seen.
    calc.SetMaxValue(0);
    calc.SetMinValue(0);
    calc.SetEditValue(50);
    calc.SetMaxValue(20);
    EXPECT_EQ(calc.value(), 20) << "a new maximum pulls the value in";
    // The minimum of 30 now lies above the maximum of 20; when the limits cross, the value ends at
    // the minimum.
    calc.SetMinValue(30);
    EXPECT_EQ(calc.value(), 30);
    Variant v("abc");
    EXPECT_FALSE(calc.Properties().IsEditValueValid(v));
    // Null counts as valid, unlike text that is no number, and reads as 0 afterwards.
    Variant n = Variant::Null();
    EXPECT_TRUE(calc.Properties().IsEditValueValid(n));
    EXPECT_EQ(n.AsDouble(), 0);

    TqxMultiEditList list;
    // One key is added as a number and one as text; both must be found from the parts of the
    // semicolon-separated edit value. Key 3 has no name, so it is shown as itself.
    list.Properties().AddKeyValue(int64_t(1), "现金");
    list.Properties().AddKeyValue("2", "银行");
    list.SetEditValue("1;2;3");
    EXPECT_EQ(list.text().toStdString(), "现金;银行;3");
    std::vector<Variant> keys;
    // The key list keeps the unnamed 3 as well, so a key missing from the list's names is not
    // dropped.
    list.GetEditValueList(keys);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[2].AsString(), "3");
    list.SetEditValue("");
    EXPECT_TRUE(list.text().isEmpty());

    // An entry is the editor's name and a description joined by a bar; Create takes just the part
    // before the bar.
    auto names = TqxEditorRegistry::Instance().Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "qxCalcEdit|Calculator Editor for Orvex"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "qxSpinEdit|SpinEditor with DblClick on cxGrid"), names.end());
    // The editor is made without a parent, so the unique_ptr has to free it.
    std::unique_ptr<QWidget> w(TqxEditorRegistry::Instance().Create("qxCalcEdit", nullptr));
    EXPECT_NE(qobject_cast<TqxCalcEdit*>(w.get()), nullptr);
}

TEST(GridUtils, AViewHelperFindsColumnsByNameFieldAndShownCaptionAndReadsAndWritesCells) {
    test::App();
    data::DataTable t("GOODS");
    t.AddField("ID_", data::DataType::Int64, 0, data::ffKey);
    t.AddField("NAME_", data::DataType::String, 60);
    t.AddField("QTY", data::DataType::Double);
    t.Open();
    t.AppendRecord({int64_t(1), "可乐", 2.0});
    t.AppendRecord({int64_t(2), "雪碧", 5.0});
    // The cursor starts on record 0, so the write to record 1 further down really has to move it.
    t.First();
    ui::DBGridView view;
    view.SetTable(&t);
    view.SetColumns({{"cvName", "名称", "NAME_"}, {"cvQty", "Qty", "QTY"}});
    view.RefreshRows();
    TqxDBGridViewHelper h(view);
    EXPECT_EQ(h.IndexByName("CVQTY"), 1);
    EXPECT_EQ(h.IndexByField("name_"), 0);
    EXPECT_EQ(h.IndexByCaption("qty"), 1) << "letter case ignored";
    // A miss is answered by kind: a null pointer for an item, -1 for an index, a null Variant for
    // a value. None of them throws.
    EXPECT_EQ(h.ItemByName("cvNone"), nullptr);
    EXPECT_EQ(h.IndexByCaption("数量"), -1);
    EXPECT_TRUE(h.GetValueByName(0, "cvNone").IsNull());
    EXPECT_TRUE(h.GetValueByField(9, "NAME_").IsNull()) << "no such record";
    // A column the user renamed is found by the caption it shows.
    view.model()->setHeaderData(1, Qt::Horizontal, QString::fromUtf8("数量"), Qt::DisplayRole);
    EXPECT_EQ(h.ItemByCaption("数量"), h.ItemByField("QTY"));
    EXPECT_EQ(h.GetValueByField(1, "QTY").AsDouble(), 5.0);
    // Writing a cell of another record moves there and leaves the row in edit.
    h.SetValueByName(1, "cvQty", Variant(7.0));
    EXPECT_EQ(h.GetEditState(), data::TableState::Edit);
    EXPECT_EQ(t.RecNo(), 1);
    h.Post();
    EXPECT_EQ(h.GetEditState(), data::TableState::Browse);
    // The current record is now the one the write moved to, so this reads the posted 7 and not the
    // 2 of record 0.
    EXPECT_EQ(h.GetCurValueByField("QTY").AsDouble(), 7.0);
    h.SetValueByField(0, "MISSING", Variant(1.0));
    EXPECT_EQ(h.GetEditState(), data::TableState::Browse) << "no column: nothing written";
}

namespace {
// 手机 > 屏幕, 电池; 电脑 > 主板 (as classes stand: key, parent, name).
void FillClasses(data::DataTable& t) {
    t.AddField("ID_", data::DataType::Int64, 0, data::ffKey);
    t.AddField("PARENTID", data::DataType::Int64);
    t.AddField("NAME_", data::DataType::String, 60);
    t.Open();
    t.AppendRecord({int64_t(1), Variant::Null(), "手机"});
    t.AppendRecord({int64_t(2), int64_t(1), "屏幕"});
    t.AppendRecord({int64_t(3), int64_t(1), "电池"});
    // A null parent, as on key 1, and -1, which is no row's key, both put a class at the top
    // level; hence the two roots the test counts.
    t.AppendRecord({int64_t(4), int64_t(-1), "电脑"});
    t.AppendRecord({int64_t(5), int64_t(4), "主板"});
    t.First();
}
}  // namespace

// The steps form one sequence: each starts from the value, the open table and the count of choices
// left by the one before, so inserting or reordering a step shifts the numbers expected later.
TEST(DropDownTree, KeysAndClicksPickANodeEscLeavesItAndTheTableCursorStays) {
    test::App();
    data::DataTable classes("CLASSES");
    int opened = 0;
    QWidget host;
    auto* l = new QVBoxLayout(&host);
    auto* e = new TqxDropDownTreeEdit(&host);
    l->addWidget(e);
    e->Properties().DataSource = &classes;
    e->Properties().OpenDataSource = [&](data::DataTable& t) {
        // Counts how often the editor asks for the table to be opened; the count must still be 1
        // after later drop-downs.
        ++opened;
        FillClasses(t);
    };
    int chosen = 0;
    QObject::connect(e, &TqxDropDownTreeEdit::Chosen, [&] { ++chosen; });
    host.resize(300, 60);
    host.show();
    // QApplication::focusWidget() reports a widget of the active window, so the window is
    // activated and its events handled before focus is checked.
    host.activateWindow();
    e->setFocus();
    QApplication::processEvents();
    auto* tree = e->findChild<QTreeWidget*>("InnerTreeList");
    ASSERT_NE(tree, nullptr) << "made with the editor";
    EXPECT_FALSE(tree->isVisible());

    // F4: the closed table is opened, the tree shows the classes under their parents.
    QTest::keyClick(e, Qt::Key_F4);
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(tree->isVisible());
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0).toStdString(), "主板");
    EXPECT_EQ(QApplication::focusWidget(), tree);
    // ↓ twice from 手机: 电池; Enter chooses it.
    QTest::keyClick(tree, Qt::Key_Down);
    // The first press lands on 屏幕, the second on 电池. This needs the nodes expanded: with 手机
    // folded, the presses would end on 电脑.
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_FALSE(tree->isVisible());
    // The edit value is the row's key, 3, while the display text is its name.
    EXPECT_EQ(e->EditValue().AsInt64Def(0), 3);
    EXPECT_EQ(e->DisplayText().toStdString(), "电池");
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(QApplication::focusWidget(), e) << "back in the editor";
    EXPECT_EQ(classes.RecNo(), 0) << "the table's cursor stays";

    // Alt+↓ opens on the chosen node; ↑ and Esc change nothing.
    QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(tree->isVisible());
    EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "电池");
    // This moves the tree's current node to 屏幕, but the edit value follows only when a node is
    // chosen.
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_FALSE(tree->isVisible());
    EXPECT_EQ(e->EditValue().AsInt64Def(0), 3);
    EXPECT_EQ(chosen, 1);
    // ↓ on the closed editor does not step to another class.
    QTest::keyClick(e, Qt::Key_Down);
    EXPECT_EQ(e->EditValue().AsInt64Def(0), 3);

    // A typed letter drops the tree down on the node whose pinyin it begins; Enter takes it.
    QTest::keyClicks(e, "zb");
    ASSERT_TRUE(tree->isVisible());
    // z and b are the initials of zhu ban, so both letters must count, though the first has
    // already dropped the tree down.
    EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "主板");
    // Key_Enter is the keypad's key and Key_Return, used above, the main one; both must choose.
    QTest::keyClick(tree, Qt::Key_Enter);
    EXPECT_EQ(e->EditValue().AsInt64Def(0), 5);
    EXPECT_EQ(opened, 1) << "an open table is not read again";

    // A click opens it, a click on a node chooses it.
    QTest::mouseClick(e, Qt::LeftButton, {}, e->rect().center());
    ASSERT_TRUE(tree->isVisible());
    QTreeWidgetItem* phone = tree->topLevelItem(0);
    // An item view takes mouse events on its viewport, and visualItemRect is in the viewport's
    // coordinates. The node clicked has children, so a class need not be a leaf to be chosen.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(phone).center());
    EXPECT_FALSE(tree->isVisible());
    EXPECT_EQ(e->EditValue().AsInt64Def(0), 1);
    EXPECT_EQ(chosen, 3);

    // Delete clears only where an empty value is allowed; a read-only editor stays shut.
    QTest::keyClick(e, Qt::Key_Delete);
    EXPECT_EQ(e->EditValue().AsInt64Def(0), 1);
    e->Properties().AllowClear = true;
    QTest::keyClick(e, Qt::Key_Delete);
    EXPECT_TRUE(e->EditValue().IsEmptyOrNull());
    EXPECT_TRUE(e->DisplayText().isEmpty());
    // Clearing is announced like a choice: 电池, 主板, 手机 and now the empty value make 4.
    EXPECT_EQ(chosen, 4);
    e->SetReadOnly(true);
    QTest::keyClick(e, Qt::Key_F4);
    EXPECT_FALSE(tree->isVisible());
    // A key that is no row shows nothing.
    e->SetEditValue(Variant(int64_t(99)));
    EXPECT_TRUE(e->DisplayText().isEmpty());
    EXPECT_EQ(classes.RecNo(), 0);
}

TEST(ShadowPanel, AShadowedPanelStandsOnABackingPanelThatFollowsItAndGoesWithIt) {
    test::App();
    QWidget host;
    host.resize(400, 300);
    auto* panel = new TkzShadowPanel(&host);
    panel->setGeometry(20, 30, 100, 50);
    EXPECT_FALSE(panel->Shadowed());
    EXPECT_EQ(panel->ShadowDepth(), 6);
    host.show();
    // grab() paints the panel at once, so the check does not wait for a paint event.
    panel->grab();
    EXPECT_EQ(panel->ShadowPanel(), nullptr) << "no shadow unless asked";
    panel->SetShadowed(true);
    panel->SetShadowDepth(9);
    panel->grab();
    // The backing panel is the host's child but dies with the shadowed panel. A QPointer turns
    // null then, where a plain pointer would dangle.
    QPointer<QWidget> back = panel->ShadowPanel();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->parentWidget(), &host);
    EXPECT_EQ(back->geometry(), QRect(20, 30, 110, 60)) << "10 wider and higher whatever the depth";
    EXPECT_TRUE(back->isVisible());
    // Qt draws later siblings over earlier ones, so a lower place in the child list means further
    // back.
    EXPECT_LT(host.children().indexOf(back), host.children().indexOf(panel)) << "behind the panel";
    panel->move(50, 60);
    // No grab() comes between the move and this check: the backing panel must follow on the move
    // itself.
    EXPECT_EQ(back->geometry(), QRect(50, 60, 110, 60));
    panel->SetShadowed(false);
    // Switching the shadow off hides the backing panel without freeing it; back is still used
    // here.
    EXPECT_FALSE(back->isVisible());
    delete panel;
    EXPECT_TRUE(back.isNull()) << "freed with the panel";
    TkzShadowPanel alone;
    alone.SetShadowed(true);
    alone.show();
    alone.grab();
    EXPECT_EQ(alone.ShadowPanel(), nullptr) << "a window of its own has nothing to stand on";
}
