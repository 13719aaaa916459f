// A grid's remembered column layout: changed through the column dialog on the
// product's own grid models (the grid view's and the bill lines'), saved, read
// back after a restart; widths and order the user drags are kept for every grid
// the controller serves; the file stays XML whatever the captions hold, and
// keeps the other grids' layouts and the settings changed in memory.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QHeaderView>
#include <QTableWidget>

#include "ClientTestSupport.h"
#include "fuGridCustomize.h"
#include "qxBillDetailModel.h"
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxEditStyles.h"
#include "qxGridColumnController.h"
#include "qxXml.h"

using namespace qx;

namespace {

const char* kColumns[] = {"商品 编码", "折扣率(%)", "税率(%)", "含税单价", "税额", "0", "备注"};

// A grid of the product over two rows; "备注" starts hidden (tag 1), "0" is a number.
struct Grid {
    data::DataTable table{"T"};
    ui::DBGridView view;
    Grid() {
        std::vector<ui::GridColumn> columns;
        for (int i = 0; i < 7; ++i) {
            const std::string field = "F" + std::to_string(i);
            table.AddField(field, i == 5 ? data::DataType::Double : data::DataType::String, 20);
            columns.push_back({"cv" + field, kColumns[i], field, i != 6});
        }
        table.Open();
        for (int r = 0; r < 2; ++r) {
            table.Append();
            table.SetValue("F0", Variant(std::string("A00") + std::to_string(r)));
            table.SetValue("F5", Variant(12.5 * (r + 1)));
            table.Post();
        }
        view.SetTable(&table);
        view.SetColumns(std::move(columns));
        view.resize(700, 200);
    }
    QAbstractItemModel& Model() { return *view.model(); }
    int Visual(const char* caption) {
        for (int i = 0; i < 7; ++i)
            if (Model().headerData(i, Qt::Horizontal).toString() == QString::fromUtf8(caption))
                return view.horizontalHeader()->visualIndex(i);
        return -1;
    }
    int Align(int column) { return Model().index(0, column).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask; }
};

// The row of a column in the dialog's table.
int DialogRow(QTableWidget* t, const char* name) {
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0)->text() == QString::fromUtf8(name)) return r;
    return -1;
}

void Restart() {
    DestroyClientConfig();
    ClientConfig().LoadXMLConfig(true);
}

}  // namespace

TEST(GridLayout, ChangedLayoutSurvivesARestartAndTheFileStaysXml) {
    test::ClientSetup c(test::ClientSetup::None);
    c.WriteConfig("127.0.0.1", 7798, "演示账套");
    ClientConfig().LoadXMLConfig(true);
    {
        Grid other;
        TqxGridColumnController ctl(&other.view, "另一窗口");
        ctl.SetVisible("备注", true);
        ctl.SetWidth(*ctl.GetProperty("备注"), 77);
        ctl.SaveConfig();
    }
    {
        Grid g;
        TqxGridColumnController ctl(&g.view, "采购统计(按商品)", "明细");
        EXPECT_TRUE(ctl.IsNeverConfiged());
        EXPECT_TRUE(g.view.isColumnHidden(6)) << "a tag-1 column starts hidden";
        // Through the column dialog: rename, hide "税额" (its linked columns follow),
        // show "备注", move "折扣率(%)" to the top, align "0" right, apply.
        TfmGridCustomize dlg(ctl);
        QTableWidget* t = dlg.Grid();
        auto row = [t](const char* name) { return DialogRow(t, name); };
        t->item(row("商品 编码"), 1)->setText(QString::fromUtf8("编码"));
        t->item(row("税额"), 3)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(t->item(row("税率(%)"), 3)->checkState(), Qt::Unchecked);
        EXPECT_EQ(t->item(row("含税单价"), 3)->checkState(), Qt::Unchecked);
        t->item(row("备注"), 3)->setCheckState(Qt::Checked);
        qobject_cast<QComboBox*>(t->cellWidget(row("0"), 4))->setCurrentIndex(2);
        t->setCurrentCell(row("折扣率(%)"), 1);
        dlg.MoveUp();
        EXPECT_EQ(row("折扣率(%)"), 0);
        ClientConfig().ShowTipPannel = false;  // changed here, not saved by itself
        dlg.Apply();
        // The grid shows the change at once.
        EXPECT_EQ(g.Model().headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("编码"));
        EXPECT_EQ(g.Align(5), int(Qt::AlignRight));
    }
    // Restart: the configuration is read from the file again.
    Restart();
    EXPECT_FALSE(ClientConfig().ShowTipPannel);
    Grid g;
    TqxGridColumnController ctl(&g.view, "采购统计(按商品)", "明细");
    EXPECT_FALSE(ctl.IsNeverConfiged());
    EXPECT_EQ(g.Model().headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("编码"));
    for (int col : {2, 3, 4}) EXPECT_TRUE(g.view.isColumnHidden(col)) << kColumns[col];
    EXPECT_FALSE(g.view.isColumnHidden(6));
    EXPECT_FALSE(g.view.isColumnHidden(1));
    EXPECT_EQ(g.Visual("折扣率(%)"), 0);
    EXPECT_EQ(g.Visual("编码"), 1);
    EXPECT_EQ(g.Align(5), int(Qt::AlignRight)) << "the cells of the column";
    EXPECT_FALSE(g.Model().headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).isValid()) << "the header keeps its own";
    EXPECT_EQ(g.Align(0), int(Qt::AlignLeft));
    Grid g2;
    TqxGridColumnController ctl2(&g2.view, "另一窗口");
    EXPECT_FALSE(ctl2.IsNeverConfiged()) << "another grid's layout survived";
    EXPECT_EQ(g2.view.horizontalHeader()->sectionSize(6), 77);

    pugi::xml_document doc;
    // The file as written (GBK declared GB2312) parses.
    ASSERT_NO_THROW(xml::Load(doc, test::ReadFile(ClientConfig().GetConfigFileName())));
    auto named = [](pugi::xml_node parent, const std::string& text) {
        for (auto n : parent.children())
            if (TqxGridColumnController::DecodeName(n.name()) == text) return n;
        return pugi::xml_node();
    };
    pugi::xml_node grid =
        named(named(doc.document_element().child("GridColumnConfig"), "采购统计(按商品)"), "明细");
    ASSERT_TRUE(grid);
    std::vector<std::string> names;
    for (auto n : grid.children()) names.push_back(TqxGridColumnController::DecodeName(n.name()));
    for (const char* caption : {"商品 编码", "折扣率(%)", "0"})
        EXPECT_NE(std::find(names.begin(), names.end(), caption), names.end()) << caption;
}

TEST(GridLayout, NamesEncodeReversiblyAndOldNamesStillRead) {
    for (const std::string text : {"商品 编码", "折扣率(%)", "采购统计(按商品)", "0", "a_x0041_b", "~~", ""}) {
        const std::string name = TqxGridColumnController::EncodeName(text);
        pugi::xml_document d;
        EXPECT_TRUE(d.load_string(("<" + name + "/>").c_str())) << name;
        EXPECT_EQ(TqxGridColumnController::DecodeName(name), text) << name;
    }
    EXPECT_EQ(TqxGridColumnController::DecodeName("商品~~编码"), "商品 编码");
}

// The bill lines' model takes a caption and an alignment from the dialog as the
// other grids do; a number column keeps its alignment through a save it was not
// part of.
TEST(GridLayout, BillLinesTakeACaptionAndAnAlignmentAndNumbersKeepTheirs) {
    test::ClientSetup c(test::ClientSetup::None);
    c.WriteConfig("127.0.0.1", 7798, "演示账套");
    ClientConfig().LoadXMLConfig(true);
    data::DataTable detail("BILLDETAIL");
    detail.AddField("QTY", data::DataType::Double);
    detail.AddField("RETAILSUM", data::DataType::Double);
    detail.Open();
    detail.Append();
    detail.SetValue("QTY", Variant(3.0));
    detail.SetValue("RETAILSUM", Variant(7.5));
    detail.Post();
    auto open = [&](QTableView& view) {
        auto* m = new TqxBillDetailModel(detail, {{"QTY", "数量", "cvBillDetailQTY"}, {"RETAILSUM", "零售金额", "cvBillDetailRetailSum"}},
                                         &view);
        view.setModel(m);
        return m;
    };
    {
        QTableView view;
        TqxBillDetailModel* m = open(view);
        TqxGridColumnController ctl(&view, "采购单");
        TfmGridCustomize dlg(ctl);
        QTableWidget* t = dlg.Grid();
        t->item(DialogRow(t, "零售金额"), 1)->setText(QString::fromUtf8("零售额"));
        qobject_cast<QComboBox*>(t->cellWidget(DialogRow(t, "零售金额"), 4))->setCurrentIndex(2);
        dlg.Apply();
        EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8("零售额"));
        EXPECT_EQ(m->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    }
    Restart();
    QTableView view;
    TqxBillDetailModel* m = open(view);
    TqxGridColumnController ctl(&view, "采购单");
    EXPECT_FALSE(ctl.IsNeverConfiged());
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8("零售额"));
    EXPECT_EQ(m->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    EXPECT_EQ(m->index(0, 1).data().toString(), "7.5");

    // A styled number column of a grid never configured stands right, and still does
    // after a save of another change.
    ui::SpinEditStyle money("StyleMoney");
    {
        Grid g;
        g.view.Model().SetColumnFormat(5, {false, "", &money});
        TqxGridColumnController ctl2(&g.view, "商品选择");
        EXPECT_EQ(g.Align(5), int(Qt::AlignRight));
        ctl2.SetWidth(*ctl2.GetProperty("商品 编码"), 120);
        ctl2.SaveConfig();
    }
    Grid g;
    g.view.Model().SetColumnFormat(5, {false, "", &money});
    TqxGridColumnController ctl2(&g.view, "商品选择");
    EXPECT_FALSE(ctl2.IsNeverConfiged());
    EXPECT_EQ(g.Align(5), int(Qt::AlignRight));
}

// Widths and the order a user drags are saved for a grid the controller serves
// and come back when the grid is opened again; hiding a column, a grid not shown
// and the controller's own changes save nothing; a window that passes the drags
// on itself has them saved the same way.
TEST(GridLayout, DraggedWidthsAndOrderComeBackWhenTheGridIsOpenedAgain) {
    test::ClientSetup c(test::ClientSetup::None);
    c.WriteConfig("127.0.0.1", 7798, "演示账套");
    ClientConfig().LoadXMLConfig(true);
    auto saved = [] { return test::ReadFile(ClientConfig().GetConfigFileName()); };
    {
        Grid g;
        TqxGridColumnController ctl(&g.view, "fmSelect", "商品");
        const std::string before = saved();
        g.view.horizontalHeader()->resizeSection(0, 150);  // not shown yet: the window lays itself out
        EXPECT_EQ(saved(), before);
        g.view.show();
        QHeaderView* h = g.view.horizontalHeader();
        h->resizeSection(0, 160);  // the user drags the border
        h->moveSection(h->visualIndex(5), 0);
        g.view.setColumnHidden(3, true);
        EXPECT_EQ(ctl.GetProperty("商品 编码")->Width, 160);
        EXPECT_GT(ctl.GetProperty("含税单价")->Width, 0) << "hiding is no width";
        EXPECT_EQ(ctl.GetProperty("备注")->Width, h->defaultSectionSize()) << "a column hidden from the start";
    }
    Restart();
    {
        Grid g;
        TqxGridColumnController ctl(&g.view, "fmSelect", "商品");
        EXPECT_FALSE(ctl.IsNeverConfiged());
        EXPECT_EQ(g.view.horizontalHeader()->sectionSize(0), 160);
        EXPECT_EQ(g.Visual("0"), 0);
        EXPECT_EQ(g.Visual("商品 编码"), 1);
    }
    // The bill and query windows pass the drags on themselves.
    {
        Grid g;
        TqxGridColumnController ctl(&g.view, "销售单", {}, false);
        g.view.show();
        QObject::connect(g.view.horizontalHeader(), &QHeaderView::sectionResized, &ctl,
                         [&ctl](int column, int, int) { ctl.OnChangeSize(column); });
        const std::string before = saved();
        ctl.SetWidth(*ctl.GetProperty("税额"), 90);  // the controller's own change
        EXPECT_EQ(saved(), before);
        g.view.horizontalHeader()->resizeSection(1, 133);
    }
    Restart();
    Grid g;
    TqxGridColumnController ctl(&g.view, "销售单", {}, false);
    EXPECT_EQ(g.view.horizontalHeader()->sectionSize(1), 133);
}

// The two-grid dialog: 上表格 lays out the upper grid, 下表格 the lower one, each
// with its own rows and up and down; 应用 and 确定 write both and save each
// layout (linked columns follow in the box they are changed in), 退出 writes
// nothing.
TEST(GridLayout, TheTwoGridDialogLaysOutBothGridsEachUnderItsOwnName) {
    test::ClientSetup c(test::ClientSetup::None);
    c.WriteConfig("127.0.0.1", 7798, "演示账套");
    ClientConfig().LoadXMLConfig(true);
    {
        Grid upper, lower;
        TqxGridColumnController top(&upper.view, "维修接件单"), bottom(&lower.view, "维修接件单.gdHistory");
        TfmDoubleGridCustomize dlg(top, bottom);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("列配置"));
        std::vector<std::string> boxes;
        for (QGroupBox* b : dlg.findChildren<QGroupBox*>()) boxes.push_back(b->title().toStdString());
        EXPECT_EQ(boxes, (std::vector<std::string>{"上表格", "下表格"}));
        std::vector<std::string> buttons;
        for (QPushButton* b : dlg.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            buttons.push_back(b->text().toStdString());
        EXPECT_EQ(buttons, (std::vector<std::string>{"确 定[&Y]", "应 用[&A]", "退 出[&X]"}));
        QTableWidget *t = dlg.Upper()->Grid(), *b = dlg.Lower()->Grid();
        t->item(DialogRow(t, "商品 编码"), 1)->setText(QString::fromUtf8("编码"));
        b->item(DialogRow(b, "税额"), 3)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(b->item(DialogRow(b, "含税单价"), 3)->checkState(), Qt::Unchecked);
        EXPECT_EQ(t->item(DialogRow(t, "含税单价"), 3)->checkState(), Qt::Checked) << "the other box keeps its own";
        b->setCurrentCell(DialogRow(b, "0"), 1);
        dlg.Lower()->MoveUp();
        // 退出: nothing written
        dlg.findChild<QPushButton*>("btnExit")->click();
        EXPECT_EQ(upper.Model().headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("商品 编码"));
        EXPECT_FALSE(lower.view.isColumnHidden(4));
        dlg.findChild<QPushButton*>("btnOk")->click();
        EXPECT_EQ(upper.Model().headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("编码"));
        for (int col : {2, 3, 4}) EXPECT_TRUE(lower.view.isColumnHidden(col)) << kColumns[col];
        EXPECT_FALSE(upper.view.isColumnHidden(4));
        EXPECT_LT(lower.Visual("0"), lower.Visual("税额"));
    }
    Restart();
    Grid upper, lower;
    TqxGridColumnController top(&upper.view, "维修接件单"), bottom(&lower.view, "维修接件单.gdHistory");
    EXPECT_FALSE(top.IsNeverConfiged());
    EXPECT_FALSE(bottom.IsNeverConfiged());
    EXPECT_EQ(upper.Model().headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("编码"));
    EXPECT_TRUE(lower.view.isColumnHidden(4));
    EXPECT_LT(lower.Visual("0"), lower.Visual("税额")) << "a column moved down comes back where it was put";
    EXPECT_FALSE(upper.view.isColumnHidden(4));
}
