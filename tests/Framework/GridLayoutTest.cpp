// A grid's remembered column layout: changed, saved, read back after a restart;
// the file stays XML whatever the captions hold, and keeps the other grids'
// layouts and the settings changed in memory.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "ClientTestSupport.h"
#include "qxClientClasses.h"
#include "qxGridColumnController.h"
#include "fuGridCustomize.h"
#include <QComboBox>
#include <QTableWidget>
#include "qxXml.h"

using namespace qx;

namespace {

const char* kColumns[] = {"商品 编码", "折扣率(%)", "税率(%)", "含税单价", "税额", "0", "备注"};

struct Grid {
    QStandardItemModel model{2, 7};
    QTableView view;
    Grid() {
        for (int i = 0; i < 7; ++i) model.setHeaderData(i, Qt::Horizontal, QString::fromUtf8(kColumns[i]));
        model.setHeaderData(6, Qt::Horizontal, 1, Qt::UserRole);  // hidden until shown
        view.setModel(&model);
    }
    int Visual(const char* caption) const {
        for (int i = 0; i < 7; ++i)
            if (model.headerData(i, Qt::Horizontal).toString() == QString::fromUtf8(caption))
                return view.horizontalHeader()->visualIndex(i);
        return -1;
    }
};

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
        auto row = [t](const char* name) {
            for (int r = 0; r < t->rowCount(); ++r)
                if (t->item(r, 0)->text() == QString::fromUtf8(name)) return r;
            return -1;
        };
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
    }
    // Restart: the configuration is read from the file again.
    DestroyClientConfig();
    ClientConfig().LoadXMLConfig(true);
    EXPECT_FALSE(ClientConfig().ShowTipPannel);
    Grid g;
    TqxGridColumnController ctl(&g.view, "采购统计(按商品)", "明细");
    EXPECT_FALSE(ctl.IsNeverConfiged());
    EXPECT_EQ(g.model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("编码"));
    for (int col : {2, 3, 4}) EXPECT_TRUE(g.view.isColumnHidden(col)) << kColumns[col];
    EXPECT_FALSE(g.view.isColumnHidden(6));
    EXPECT_FALSE(g.view.isColumnHidden(1));
    EXPECT_EQ(g.Visual("折扣率(%)"), 0);
    EXPECT_EQ(g.Visual("编码"), 1);
    EXPECT_EQ(g.model.headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));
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
