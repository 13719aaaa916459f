// The client helpers on windows and tables: layout items by name, the month's
// dates, nil lists, cost rights by bill type, pending changes and emptied
// tables, grid columns by field and focus, the select-all check column, row
// numbers and memo hints.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "ClientTestSupport.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDataTable.h"

using namespace qx;

namespace {

void Rows(data::DataTable& t) {
    t.AddField("ID_", data::DataType::Int64, 0, data::ffKey);
    t.AddField("NAME_", data::DataType::String, 60);
    t.AddField("REMARK", data::DataType::String, 4000);
    t.AddField("CHECKED", data::DataType::Integer);
    t.Open();
    for (int64_t i = 1; i <= 12; ++i)
        t.AppendRecord({i, "N" + std::to_string(i), "备注" + std::to_string(i), Variant(int32_t(0))});
    t.ClearDelta();
}

}  // namespace

TEST(ClientHelpers, LayoutItemsByNameDatesOfTheMonthAndNilLists) {
    test::App();
    QWidget form;
    auto* outer = new QVBoxLayout(&form);
    auto* inner = new QFormLayout;
    inner->setObjectName("lcInner");
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("edName");
    inner->addRow("名称", edit);
    outer->addLayout(inner);
    QLayoutItem* item = TqxClientUtils::FindLayOutItem(&form, "EDNAME");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->widget(), edit);
    EXPECT_NE(TqxClientUtils::FindLayOutItem(&form, "lcinner"), nullptr);
    try {
        TqxClientUtils::FindLayOutItem(&form, "edMissing");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "FindLayOutItem查找失败!");
    }

    QDateEdit from, to;
    TqxClientUtils::PrepareDateEdit(&from, &to);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(from.date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(to.date(), QDate(today.year(), today.month(), today.daysInMonth()));

    int a = 0;
    EXPECT_TRUE(TqxClientUtils::AllIsNil({nullptr, nullptr}));
    EXPECT_FALSE(TqxClientUtils::AllIsNil({nullptr, &a}));
    EXPECT_TRUE(TqxClientUtils::HasNil({&a, nullptr}));
    EXPECT_FALSE(TqxClientUtils::HasNil({&a, &a}));
}

TEST(ClientHelpers, CostRightsByBillTypeCodeAndName) {
    // nobody logged in: no right to view costs
    for (const char* code : {"Purchase", "loss", "STOCKCHECK", "MoveGoods"})
        EXPECT_FALSE(TqxClientUtils::HasCostPermitByBillType(code)) << code;
    for (const char* code : {"Sale", "Retail", ""}) EXPECT_TRUE(TqxClientUtils::HasCostPermitByBillType(code)) << code;
    for (const char* name : {"采购入库单", "报损单", "盘点单"})
        EXPECT_FALSE(TqxClientUtils::HasCostPermitByBillTypeName(name)) << name;
    EXPECT_TRUE(TqxClientUtils::HasCostPermitByBillTypeName("销售单"));
}

TEST(ClientHelpers, PendingChangesClearedAndTablesEmptied) {
    data::DataTable a("T"), b("T");
    Rows(a);
    Rows(b);
    a.First();
    a.Edit();
    a.SetValue("NAME_", Variant(std::string("X")));
    a.Post();
    b.First();
    b.Delete();
    ASSERT_TRUE(a.HasDelta());
    TqxClientDBUtils::ClearDeltas({&a, nullptr, &b});
    EXPECT_FALSE(a.HasDelta());
    EXPECT_FALSE(b.HasDelta());
    EXPECT_EQ(a.Value("NAME_").AsString(), "X");
    TqxClientDBUtils::ClearMemDataset(a);
    EXPECT_EQ(a.RecordCount(), 0);
    TqxClientDBUtils::ClearMemDataset(a);  // empty: nothing to do
}

TEST(ClientHelpers, GridColumnsByFieldFocusCheckColumnLineNumbersAndHints) {
    test::App();
    data::DataTable t("T");
    Rows(t);
    ui::DBGridView view;
    view.SetColumns({{"cvCheck", "", "CHECKED"}, {"cvName", "名称", "NAME_"}, {"cvRemark", "备注", "REMARK"},
                     {"cvID", "ID_", "ID_", false}});
    view.SetTable(&t);
    view.resize(400, 300);
    view.show();
    EXPECT_EQ(TqxGridUtils::GetColIndexByFieldName(&view, "name_"), 1);
    EXPECT_EQ(TqxGridUtils::GetColIndexByFieldName(&view, "NONE"), -1);

    view.FocusRow(3);
    TqxGridUtils::SetColumnFocusing(&view, {2}, false);
    TqxGridUtils::FocusLastColumn(&view);  // the remark may not take the focus, the id is hidden
    EXPECT_EQ(view.currentIndex().column(), 1);
    EXPECT_EQ(view.currentIndex().row(), 3);
    TqxGridUtils::FocusFirstColumn(&view);
    EXPECT_EQ(view.currentIndex().column(), 0);

    // the focused row alone is selected, the selection mode stays
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.selectAll();
    SelectGridFocusedRecord(&view);
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows()[0].row(), 3);
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);

    // the header sets every row, then clears them; space toggles the selected rows
    TqxGridUtils::SetAsCheckColumn(&view, 0);
    auto checked = [&] {
        int n = 0;
        for (int i = 0; i < t.RecordCount(); ++i) n += t.RowValues(i)[t.FieldIndex("CHECKED")].AsInt64Def(0);
        return n;
    };
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), QString("全选"));
    emit view.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(checked(), 12);
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), QString("全不选"));
    emit view.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(checked(), 0);
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), QString("全选"));
    view.clearSelection();
    view.selectRow(2);
    view.selectionModel()->select(view.model()->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(&view, &space);
    EXPECT_EQ(checked(), 2);
    EXPECT_EQ(t.RowValues(5)[t.FieldIndex("CHECKED")].AsInt64Def(0), 1);
    // a read-only table lets the key pass and keeps its values
    t.SetReadOnly(true);
    QApplication::sendEvent(&view, &space);
    EXPECT_EQ(checked(), 2);
    t.SetReadOnly(false);

    // line numbers follow the configuration; the width grows with the rows
    ClientConfig().CanShowLineNumber = true;
    TqxGridUtils::DrawLineNumber(&view);
    EXPECT_EQ(view.model()->headerData(0, Qt::Vertical).toInt(), 1);
    EXPECT_EQ(view.model()->headerData(11, Qt::Vertical).toInt(), 12);
    EXPECT_EQ(view.verticalHeader()->width(), 18);
    ClientConfig().CanShowLineNumber = false;
    TqxGridUtils::DrawLineNumber(&view);
    EXPECT_FALSE(view.model()->headerData(0, Qt::Vertical).isValid());
    ClientConfig().CanShowLineNumber = true;

    // memo cells give their text as the hint, short text columns none
    EXPECT_EQ(TqxGridUtils::OnGetGridCellHint(&view, 4, 2), "备注5");
    EXPECT_EQ(TqxGridUtils::OnGetGridCellHint(&view, 4, 1), "");
}
