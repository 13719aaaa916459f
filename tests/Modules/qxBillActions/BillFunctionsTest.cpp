// The bill module's functions against one real qxServer (a copy of the demo
// account set): every bill function of the menus opens on the bill form, takes
// one bill typed into the form's grid and header (partners, storehouses, goods
// and accounts named as the clerk names them), saves and posts it; the
// database then holds each bill posted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QTest>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWheelEvent>
#include <QWindow>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "fuActionForm.h"
#include "fuBillAction.h"
#include "qxActionController.h"
#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillDetailModel.h"
#include "qxClientClasses.h"
#include "qxFbAttachment.h"
#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxFbStatement.h"
#include "qxQueryAction.h"
#include "qxRemoteDataAdapter.h"
#include "fuGoodsSelect.h"
#include "fuGridCustomize.h"
#include "qxBaseInfoEditor.h"
#include "qxFramework.h"
#include "qxPaymentBox.h"
#include "fuSequenceCode.h"
#include "qxProgressBar.h"

using namespace qx;

namespace {

constexpr const char* kDemo = "演示账套";

// A goods whose barcode holds another goods' code ("0001").
void Prepare(test::ServerRoot& root) {
    test::DatabaseFile db(root.server / "Data/Demo.QDB");
    db.Exec("INSERT INTO GOODS (ID_, NAME_, PY_, CODE_, BARCODE, UNIT, BASEGOODSID, RATE, GOODSCLASS_ID, STOPED, POSINDEX) "
            "VALUES (19901, '测试条码商品', 'CSTMSP', '9901', '6970000100017', '个', 19901, 1, 10204, 0, 99)");
}

struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    bool loggedIn = false;
    World() { loggedIn = c.LoginAsAdmin(env.server, kDemo); }
    std::filesystem::path Db() const { return env.root.server / "Data/Demo.QDB"; }
};

World* w = nullptr;
// The bills posted, by function name.
std::map<std::string, int64_t> g_posted;
// The purchase posted with a whole-bill allowance.
int64_t g_allowance = 0;

// The id of the row of that name in a lookup table of the client; 0 when none.
int64_t IdByName(data::DataTable* t, const std::string& name) {
    const int id = t && t->Active() ? t->FindField("ID_") : -1, n = t ? t->FindField("NAME_") : -1;
    for (int i = 0; id >= 0 && n >= 0 && i < t->RecordCount(); ++i)
        if (t->RowValues(i).at(static_cast<size_t>(n)).AsStringDef("") == name)
            return t->RowValues(i).at(static_cast<size_t>(id)).AsInt64Def(0);
    return 0;
}

// One bill of a function: the header's partner, storehouses and account by
// name; goods lines by goods code, quantity and price; or account lines by
// account name and amount.
struct Line {
    std::string What;  // goods code or account name
    const char* Qty;
    const char* Money;  // price of goods lines, amount of account lines
};
struct Case {
    const char* Function;
    const char* Partner;
    const char* Store;
    const char* SrcStore;
    const char* Account;
    std::vector<Line> Lines;
};

const char* kVendor = "北京饮料批发有限公司";
const char* kCustomer = "明珠超市";
const char* kMain = "总仓库";

const std::vector<Case>& Cases() {
    static const std::vector<Case> c = {
        {"采购订单", kVendor, kMain, nullptr, nullptr, {{"0005", "5", "30"}}},
        {"采购单", kVendor, kMain, nullptr, nullptr, {{"0005", "20", "30"}}},
        {"采购退货单", kVendor, kMain, nullptr, nullptr, {{"0005", "1", "30"}}},
        {"销售订单", kCustomer, kMain, nullptr, nullptr, {{"0005", "2", "45"}}},
        {"销售单", kCustomer, kMain, nullptr, nullptr, {{"0005", "2", "45"}}},
        {"销售退货单", kCustomer, kMain, nullptr, nullptr, {{"0005", "1", "45"}}},
        {"收款单", kCustomer, nullptr, nullptr, nullptr, {{"现金", nullptr, "60"}, {"银行存款", nullptr, "30"}}},
        {"付款单", kVendor, nullptr, nullptr, nullptr, {{"银行存款", nullptr, "300"}}},
        {"一般费用单", nullptr, nullptr, nullptr, nullptr, {{"营业费用", nullptr, "25"}, {"管理费用", nullptr, "15"}}},
        {"其它收入单", nullptr, nullptr, nullptr, nullptr, {{"其它业务收入", nullptr, "12"}}},
        {"内部转款单", nullptr, nullptr, nullptr, "银行存款", {{"现金", nullptr, "200"}}},
        {"成本调整单", nullptr, kMain, nullptr, nullptr, {{"0005", "1", "31"}}},
        {"报损单", nullptr, kMain, nullptr, nullptr, {{"0005", "1", "30"}}},
        {"报溢单", nullptr, kMain, nullptr, nullptr, {{"0005", "1", "30"}}},
        {"拆装单", nullptr, kMain, nullptr, nullptr, {{"0005", "1", "30"}}},
        {"盘点单", nullptr, kMain, nullptr, nullptr, {{"0005", "18", "30"}}},
        {"调拨单", nullptr, "门店仓库", kMain, nullptr, {{"0005", "2", "30"}}},
    };
    return c;
}

class BillFunctions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(w->loggedIn) << w->c.Log();
        w->c.dialogs.clear();
        // Questions are answered yes; tips taken.
        w->c.answer = [](const TqxDialogRequest& r) {
            if (r.Text == "单据内容已经改变，是否保存？") return pdrNo;
            for (auto b : r.Buttons)
                if (b == pbtYes) return pdrYes;
            return pdrOk;
        };
        ClientConfig().TipWhenNegativeStock = false;
        ClientConfig().NewBillAfterPost = false;
        ClientConfig().NewBillAfterSave = false;
        ClientConfig().CanNegtiveStock = true;
    }
};

// Types a cell of the current bill's grid as the user does.
bool Type(TqxBillActionForm& f, int row, const char* column, const std::string& text) {
    QTableView* grid = f.GetBillGrid();
    const int c = f.GetGridColumnByName(column);
    return c >= 0 && grid->model()->setData(grid->model()->index(row, c), QString::fromStdString(text), Qt::EditRole);
}

}  // namespace

TEST_F(BillFunctions, EveryFunctionOpensOnTheBillFormAndPostsOneBill) {
    auto& lookup = Framework().GetLookupInterface();
    for (const Case& k : Cases()) {
        SCOPED_TRACE(k.Function);
        w->c.dialogs.clear();
        ASSERT_TRUE(ActionController().ExecuteAction(k.Function));
        auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler(k.Function));
        ASSERT_NE(h, nullptr);
        auto* f = dynamic_cast<TqxBillActionForm*>(h->GetFormIntf());
        ASSERT_NE(f, nullptr) << "the shared bill form";
        const bool money = !h->GetBillConfig()->DetailAccountCodes.empty();
        // Money bills show the account column in place of the goods columns.
        EXPECT_EQ(f->GetBillGrid()->isColumnHidden(f->GetGridColumnByName("cvBillDetailAccountId")), !money);
        EXPECT_EQ(f->GetBillGrid()->isColumnHidden(f->GetGridColumnByName("cvBillDetailGOODSNAME")), money);
        ASSERT_TRUE(h->NewBill());
        std::string said;
        auto tips = [&said] {
            said.clear();
            for (const std::string& t : w->c.Texts()) said += t + " / ";
            return said;
        };

        data::DataTable& bill = f->cdsBill;
        if (!bill.InEdit()) bill.Edit();
        auto name = [](data::DataTable* t, const char* n) {
            const int64_t id = IdByName(t, n);
            EXPECT_GT(id, 0) << n;
            return Variant(id);
        };
        if (k.Partner) bill.SetValue("PARTNER_ID", name(lookup.GetPartnerAccountTable(), k.Partner));
        if (k.Store) bill.SetValue("DESTSTOREHOUSE_ID", name(lookup.GetStoreHouseLookupTable(), k.Store));
        if (k.SrcStore) bill.SetValue("SRCSTOREHOUSE_ID", name(lookup.GetStoreHouseLookupTable(), k.SrcStore));
        bill.SetValue("OPERATOR_ID", name(lookup.GetEmployeeLookupTable(), "李四"));
        bill.Post();
        if (k.Account) {
            auto* account = qobject_cast<QLineEdit*>(f->GetFormControl("edAccount"));
            ASSERT_TRUE(account && account->isVisibleTo(f));
            account->setText(QString::fromStdString(k.Account));
            emit account->editingFinished();
            EXPECT_EQ(bill.Value("ACCOUNT_ID").AsInt64Def(0), IdByName(lookup.GetAccountLookupTable(), k.Account));
        }
        for (size_t i = 0; i < k.Lines.size(); ++i) {
            const Line& l = k.Lines[i];
            const int row = static_cast<int>(i);
            h->AddDetail();
            if (money) {
                ASSERT_TRUE(Type(*f, row, "cvBillDetailAccountId", l.What)) << tips();
                EXPECT_EQ(f->GetBillGrid()->model()->index(row, f->GetGridColumnByName("cvBillDetailAccountId")).data().toString().toStdString(),
                          l.What);
                ASSERT_TRUE(Type(*f, row, "cvBillDetailTOTALMONEY", l.Money));
            } else {
                ASSERT_TRUE(Type(*f, row, "cvBillDetailGOODSCODE", l.What));
                EXPECT_EQ(f->GetBillGrid()->model()->index(row, f->GetGridColumnByName("cvBillDetailGOODSNAME")).data().toString().toStdString(),
                          "蓝月亮洗衣液");
                ASSERT_TRUE(Type(*f, row, "cvBillDetailQTY", l.Qty)) << tips();
                ASSERT_TRUE(Type(*f, row, "cvBillDetailPRICE", l.Money)) << tips();
            }
        }
        RunGuarded([f] { f->actSaveExecute(); });
        const int64_t id = h->BillId;
        ASSERT_GT(id, 0);
        EXPECT_FALSE(h->Modified()) << tips();
        RunGuarded([f] { f->actAuditExecute(); });
        EXPECT_EQ(h->GetBillStatus(), bsAudited) << tips();
        g_posted[k.Function] = id;
        ActionController().CloseAction(k.Function, false);
    }
}

TEST_F(BillFunctions, APurchaseWithAWholeBillAllowanceIsSavedAndPostedAtTheNet) {
    auto& lookup = Framework().GetLookupInterface();
    ASSERT_TRUE(ActionController().ExecuteAction("采购单"));
    auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("采购单"));
    ASSERT_NE(h, nullptr);
    auto* f = dynamic_cast<TqxBillActionForm*>(h->GetFormIntf());
    ASSERT_TRUE(h->NewBill());
    f->cdsBill.Edit();
    f->cdsBill.SetValue("PARTNER_ID", Variant(IdByName(lookup.GetPartnerAccountTable(), kVendor)));
    f->cdsBill.SetValue("DESTSTOREHOUSE_ID", Variant(IdByName(lookup.GetStoreHouseLookupTable(), kMain)));
    f->cdsBill.SetValue("OPERATOR_ID", Variant(IdByName(lookup.GetEmployeeLookupTable(), "李四")));
    f->cdsBill.Post();
    h->AddDetail();
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailGOODSCODE", "0005"));
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailQTY", "3"));
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailPRICE", "34.30"));
    // 102.90 less 2.90 typed as the clerk types it
    auto* giveUp = qobject_cast<QLineEdit*>(f->GetFormControl("edGiveUpMoney"));
    ASSERT_TRUE(giveUp && giveUp->isVisibleTo(f));
    giveUp->setText("2.90");
    giveUp->setModified(true);
    emit giveUp->editingFinished();
    RunGuarded([f] { f->actSaveExecute(); });
    EXPECT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(f->cdsBill.Value("TOTALMONEY").AsCurrency(), Currency::FromDouble(100));
    auto* total = qobject_cast<QLineEdit*>(f->GetFormControl("edTotalMoney"));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->text().toStdString().find("102.9"), std::string::npos) << total->text().toStdString();
    EXPECT_NE(total->text().toStdString().find("100"), std::string::npos) << total->text().toStdString();
    RunGuarded([f] { f->actAuditExecute(); });
    EXPECT_EQ(h->GetBillStatus(), bsAudited);
    g_allowance = h->BillId;
    ActionController().CloseAction("采购单", false);
}

TEST_F(BillFunctions, MoneyLinesRefuseAnUnknownAccountAMissingPartnerAndNoAmount) {
    ASSERT_TRUE(ActionController().ExecuteAction("收款单"));
    auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("收款单"));
    ASSERT_NE(h, nullptr);
    auto* f = dynamic_cast<TqxBillActionForm*>(h->GetFormIntf());
    ASSERT_TRUE(h->NewBill());
    EXPECT_FALSE(f->GetFormControl("edStoreHouse")->isVisibleTo(f));
    f->cdsBill.Edit();
    f->cdsBill.SetValue("OPERATOR_ID", Variant(IdByName(Framework().GetLookupInterface().GetEmployeeLookupTable(), "李四")));
    f->cdsBill.Post();
    EXPECT_EQ(f->GetBillGrid()->model()->headerData(f->GetGridColumnByName("cvBillDetailAccountId"), Qt::Horizontal).toString(),
              QString::fromUtf8("收款账户"));
    h->AddDetail();
    EXPECT_FALSE(Type(*f, 0, "cvBillDetailAccountId", "应收账款"));
    EXPECT_TRUE(w->c.Said("“应收账款”不是可选的账户，请输入账户名称！"));
    // A part of the name that fits one account is that account.
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailAccountId", "银行"));
    EXPECT_EQ(f->cdsBillDetail.Value("ACCOUNT_ID").AsInt64Def(0), 1002);
    w->c.dialogs.clear();
    RunGuarded([f] { f->actSaveExecute(); });
    EXPECT_TRUE(w->c.Said("请选择往来单位！")) << ::testing::PrintToString(w->c.Texts());
    f->cdsBill.Edit();
    f->cdsBill.SetValue("PARTNER_ID", Variant(IdByName(Framework().GetLookupInterface().GetPartnerAccountTable(), kCustomer)));
    f->cdsBill.Post();
    RunGuarded([f] { f->actSaveExecute(); });
    EXPECT_TRUE(w->c.Said("收款金额必须大于0！"));
    EXPECT_TRUE(h->Modified());
    ActionController().CloseAction("收款单", false);
}

namespace {

// A new bill of the function with its header's partner and storehouse (by name) and 李四 as operator.
TqxBillActionForm* NewBillOf(const char* function, const char* partner, const char* store) {
    EXPECT_TRUE(ActionController().ExecuteAction(function));
    auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler(function));
    auto* f = h ? dynamic_cast<TqxBillActionForm*>(h->GetFormIntf()) : nullptr;
    if (!f || !h->NewBill()) {
        ADD_FAILURE() << function;
        return nullptr;
    }
    auto& lookup = Framework().GetLookupInterface();
    f->cdsBill.Edit();
    if (partner) f->cdsBill.SetValue("PARTNER_ID", Variant(IdByName(lookup.GetPartnerAccountTable(), partner)));
    if (store) f->cdsBill.SetValue("DESTSTOREHOUSE_ID", Variant(IdByName(lookup.GetStoreHouseLookupTable(), store)));
    f->cdsBill.SetValue("OPERATOR_ID", Variant(IdByName(lookup.GetEmployeeLookupTable(), "李四")));
    f->cdsBill.Post();
    return f;
}

int64_t GoodsOfLine(TqxBillActionForm& f, int row) {
    const data::DataTable& d = f.cdsBillDetail;
    return row < d.RecordCount() ? d.RowValues(row).at(static_cast<size_t>(d.FieldIndex("GOODS_ID"))).AsInt64Def(0) : 0;
}

QModelIndex Cell(TqxBillActionForm& f, int row, const char* column) {
    return f.GetBillGrid()->model()->index(row, f.GetGridColumnByName(column));
}

void Key(QWidget* to, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
}

using test::ProgressTitles;

}  // namespace

TEST_F(BillFunctions, TheGoodsColumnsTakeABarcodeAPartOfANameAnExactCodeAndTheSelectorButton) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("采购单", kVendor, kMain);
    ASSERT_NE(f, nullptr);
    auto* h = f->GetBillAction();
    QTableView* grid = f->GetBillGrid();
    int shown = 0;
    test::ScriptedModals chooser([&](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    // a barcode scanned into 条形码, part of a name typed into 商品名称
    h->AddDetail();
    EXPECT_TRUE(Cell(*f, 0, "cvBillDetailBARCODE").flags() & Qt::ItemIsEditable);
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailBARCODE", "6901234567063"));
    EXPECT_EQ(GoodsOfLine(*f, 0), 10307);
    EXPECT_EQ(Cell(*f, 0, "cvBillDetailGOODSNAME").data().toString().toStdString(), "蓝月亮洗衣液");
    h->AddDetail();
    ASSERT_TRUE(Type(*f, 1, "cvBillDetailGOODSNAME", "薯片"));
    EXPECT_EQ(GoodsOfLine(*f, 1), 10305);
    // an exact code goes straight in, though another goods' barcode holds it
    h->AddDetail();
    ASSERT_TRUE(Type(*f, 2, "cvBillDetailGOODSCODE", "0001"));
    EXPECT_EQ(GoodsOfLine(*f, 2), 10301);
    EXPECT_EQ(shown, 0) << "no chooser";
    // the goods code cell's button opens the goods selector
    h->AddDetail();
    const QModelIndex code = Cell(*f, 3, "cvBillDetailGOODSCODE");
    grid->setFocus();
    grid->setCurrentIndex(code);  // a cell of the line edits as it becomes current
    QAction* button = grid->findChild<QAction*>("actGoodsSelector");
    ASSERT_NE(button, nullptr) << "the selector button";
    {
        test::ScriptedModals select([&](QDialog& d) {
            auto& g = dynamic_cast<TfmGoodsSelect&>(d);
            g.Input()->setText("清风");
            g.Query();
            g.Grid()->FocusFirst();
            g.OkClicked();
            return d.result();
        });
        button->trigger();
        EXPECT_EQ(select.shown, 1);
    }
    EXPECT_EQ(GoodsOfLine(*f, 3), 10308);
    EXPECT_GT(grid->currentIndex().column(), code.column()) << "the focus moves on to the next cell";
    ActionController().CloseAction("采购单", false);
}

// The goods selector's classes are a tree (饮料 under 食品饮料) and its footer
// names the column it sums.
TEST_F(BillFunctions, TheGoodsSelectorShowsItsClassesAsATreeAndNamesItsSum) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("采购单", kVendor, kMain);
    ASSERT_NE(f, nullptr);
    f->GetBillAction()->AddDetail();
    std::string parentOfDrinks, footer;
    int tops = 0, classes = 0;
    {
        test::ScriptedModals select([&](QDialog& d) {
            auto& g = dynamic_cast<TfmGoodsSelect&>(d);
            g.show();
            auto* tree = g.findChild<QTreeWidget*>("tlGoodsClass");
            if (tree) {
                tops = tree->topLevelItemCount();
                for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                    ++classes;
                    if ((*it)->text(0) == QString::fromUtf8("饮料") && (*it)->parent())
                        parentOfDrinks = (*it)->parent()->text(0).toStdString();
                }
            }
            g.Input()->setText("清风");
            g.Query();
            footer = g.findChild<QLabel*>("lblFooter")->text().toStdString();
            return int(QDialog::Rejected);
        });
        RunGuarded([f] { f->SelectGoods(0, std::string()); });  // cancelled: a silent abort
        EXPECT_EQ(select.shown, 1);
    }
    EXPECT_EQ(parentOfDrinks, "食品饮料");
    EXPECT_LT(tops, classes);
    EXPECT_EQ(footer.rfind("库存数量合计:", 0), 0u) << footer;
    ActionController().CloseAction("采购单", false);
}

TEST_F(BillFunctions, DownAddsALineTypedNumbersAreCheckedAndManyGoodsShowProgress) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("采购单", kVendor, kMain);
    ASSERT_NE(f, nullptr);
    QTableView* grid = f->GetBillGrid();
    f->GetBillAction()->AddDetail();
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailGOODSCODE", "0005"));
    // Down on the last line adds one; on an empty last line it adds none
    grid->setFocus();
    grid->setCurrentIndex(Cell(*f, 0, "cvBillDetailQTY"));
    Key(grid, Qt::Key_Down);
    EXPECT_EQ(f->cdsBillDetail.RecordCount(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    Key(grid, Qt::Key_Down);
    EXPECT_EQ(f->cdsBillDetail.RecordCount(), 2);
    EXPECT_NE(f->findChild<QLabel*>("lbDetailHint")->text().toStdString().find("↓或Ins键增加明细"), std::string::npos);

    // letters typed into 数量 are refused with their text
    const double qty = f->cdsBillDetail.RowValues(0).at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("QTY"))).AsDouble();
    const QModelIndex qtyCell = Cell(*f, 0, "cvBillDetailQTY");
    grid->setCurrentIndex(qtyCell);
    auto* spin = qobject_cast<QDoubleSpinBox*>(grid->indexWidget(qtyCell));
    if (!spin) spin = grid->findChild<QDoubleSpinBox*>();
    ASSERT_NE(spin, nullptr) << "the quantity's editor";
    spin->selectAll();
    for (const char* k : {"a", "b", "c"}) Key(spin, Qt::Key_A, QString::fromUtf8(k));
    EXPECT_EQ(spin->text().toStdString(), "abc");
    w->c.dialogs.clear();
    Key(spin, Qt::Key_Return);
    QCoreApplication::processEvents();  // the cell takes an Enter's text after the key
    EXPECT_TRUE(w->c.Said("“abc”不是有效的数字！")) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(f->cdsBillDetail.RowValues(0).at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("QTY"))).AsDouble(), qty);

    // a price below zero is asked about: cancelled it is not taken, confirmed it is
    const std::string question = "[蓝月亮洗衣液] 的单价小于“0”, 是否继续？";
    w->c.answer = [](const TqxDialogRequest&) { return pdrCancel; };
    EXPECT_FALSE(Type(*f, 0, "cvBillDetailPRICE", "-5"));
    EXPECT_TRUE(w->c.Said(question)) << ::testing::PrintToString(w->c.Texts());
    EXPECT_GE(f->cdsBillDetail.RowValues(0).at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("PRICE"))).AsDoubleDef(0), 0);
    w->c.answer = [](const TqxDialogRequest&) { return pdrOk; };
    EXPECT_TRUE(Type(*f, 0, "cvBillDetailPRICE", "-5"));
    EXPECT_EQ(f->cdsBillDetail.RowValues(0).at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("PRICE"))).AsDouble(), -5);

    // many goods at once: fetching, then filling with a bar as long as the goods
    {
        ProgressTitles titles;
        f->AddDetailGoods("~10301~;~10303~;~10306~", 3);
        EXPECT_EQ(titles.seen, (std::vector<std::string>{"正在从服务器获取商品信息...", "正在填充商品,请稍候..."}));
        EXPECT_EQ(ProgressBarObject().Max(), 3);
    }
    EXPECT_EQ(f->cdsBillDetail.RecordCount(), 4);
    ActionController().CloseAction("采购单", false);
}

namespace {

double LineValue(TqxBillActionForm& f, int row, const char* field) {
    const data::DataTable& d = f.cdsBillDetail;
    return d.RowValues(row).at(static_cast<size_t>(d.FieldIndex(field))).AsDoubleDef(0);
}

// The open number editor of a cell, made current unless it is (the grid opens a
// current cell as it moves there).
QDoubleSpinBox* OpenNumberCell(TqxBillActionForm& f, int row, const char* column) {
    QTableView* grid = f.GetBillGrid();
    if (grid->currentIndex() != Cell(f, row, column)) {
        grid->setFocus();
        grid->setCurrentIndex(Cell(f, row, column));
        QCoreApplication::processEvents();
    }
    return qobject_cast<QDoubleSpinBox*>(grid->indexWidget(Cell(f, row, column)));
}

void TypeInto(QWidget* editor, const std::string& text) {
    if (auto* box = qobject_cast<QAbstractSpinBox*>(editor)) box->selectAll();
    for (char ch : text)
        Key(editor, ch == '.' ? Qt::Key_Period : Qt::Key_0 + (ch - '0'), QString(QChar(ch)));
}

}  // namespace

// ↑, ↓, the page keys and the wheel in an open number cell never step its
// figure: what is typed stays and the row moves (↓ on the last line adds one).
TEST_F(BillFunctions, ArrowsPageKeysAndTheWheelInAnOpenNumberCellKeepTheTypedFigure) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("采购单", kVendor, kMain);
    ASSERT_NE(f, nullptr);
    QTableView* grid = f->GetBillGrid();
    for (int row : {0, 1}) {
        f->GetBillAction()->AddDetail();
        ASSERT_TRUE(Type(*f, row, "cvBillDetailGOODSCODE", "0005"));
    }
    ASSERT_EQ(f->cdsBillDetail.RecordCount(), 2);
    const double rate = LineValue(*f, 0, "DISCRATE");

    // 数量 10 on the second line, ↑: 10 stays and the first line is current
    QDoubleSpinBox* qty = OpenNumberCell(*f, 1, "cvBillDetailQTY");
    ASSERT_NE(qty, nullptr) << "the quantity's editor";
    TypeInto(qty, "10");
    Key(qty, Qt::Key_Up);
    QCoreApplication::processEvents();
    EXPECT_EQ(LineValue(*f, 1, "QTY"), 10);
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // 数量 7 on the first line, Page Down: 7 stays and the last line is current
    qty = OpenNumberCell(*f, 0, "cvBillDetailQTY");
    ASSERT_NE(qty, nullptr);
    TypeInto(qty, "7");
    Key(qty, Qt::Key_PageDown);
    QCoreApplication::processEvents();
    EXPECT_EQ(LineValue(*f, 0, "QTY"), 7);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(f->cdsBillDetail.RecordCount(), 2) << "Page Down adds no line";

    // 折后单价 1.80, Page Up: 1.80 stays, the rate follows it once, the line is 18.00
    QDoubleSpinBox* price = OpenNumberCell(*f, 1, "cvBillDetailDiscPrice");
    ASSERT_NE(price, nullptr);
    TypeInto(price, "1.8");
    Key(price, Qt::Key_PageUp);
    QCoreApplication::processEvents();
    EXPECT_EQ(LineValue(*f, 1, "DISCPRICE"), 1.8);
    EXPECT_EQ(LineValue(*f, 1, "TOTALMONEY"), 18);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(LineValue(*f, 0, "DISCRATE"), rate) << "the other line keeps its rate";

    // the wheel over the open cell steps nothing
    qty = OpenNumberCell(*f, 0, "cvBillDetailQTY");
    ASSERT_NE(qty, nullptr);
    const QPointF at(qty->width() / 2.0, qty->height() / 2.0);
    QWheelEvent wheel(at, qty->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(qty, &wheel);
    Key(qty, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(LineValue(*f, 0, "QTY"), 7);
    EXPECT_EQ(grid->currentIndex().row(), 1);

    // ↓ in the last line's open cell: 3 stays and a new line follows, as the hint says
    qty = OpenNumberCell(*f, 1, "cvBillDetailQTY");
    ASSERT_NE(qty, nullptr);
    TypeInto(qty, "3");
    Key(qty, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(LineValue(*f, 1, "QTY"), 3);
    EXPECT_EQ(f->cdsBillDetail.RecordCount(), 3);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(LineValue(*f, 1, "TOTALMONEY"), 5.4) << "3 × 1.80";
    ActionController().CloseAction("采购单", false);
}

namespace {

// A toolbar button of the bill window, clicked (after the idle pass that enables it).
void Click(TqxBillActionForm& f, QAction* command) {
    f.UpdateActions();
    auto* button = qobject_cast<QToolButton*>(f.ActionBar()->widgetForAction(command));
    ASSERT_NE(button, nullptr) << command->objectName().toStdString();
    button->click();
    QCoreApplication::processEvents();
}

// Text typed (or pasted) into an editor as key presses.
void TypeText(QWidget* editor, const char* text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(text));
    QApplication::sendEvent(editor, &press);
}

}  // namespace

// What is typed into a header editor counts at once (保存 lights up) and every
// command takes it first: saved with the cursor still in 备注一, asked about
// when 上一单 leaves a typed 备注二; on a goods bill and on a money bill.
TEST_F(BillFunctions, HeaderTextTypedCountsAtOnceAndEveryCommandTakesItFirst) {
    w->c.window.show();
    struct Case {
        const char* Function;
        const char* Partner;
        const char* Store;
        const char* Column;
        const char* What;
        const char* Money;
    } cases[] = {{"销售单", kCustomer, kMain, "cvBillDetailGOODSCODE", "0005", "cvBillDetailQTY"},
                 {"收款单", kCustomer, nullptr, "cvBillDetailAccountId", "现金", "cvBillDetailTOTALMONEY"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Function);
        TqxBillActionForm* f = NewBillOf(k.Function, k.Partner, k.Store);
        ASSERT_NE(f, nullptr);
        TqxBillActionHandler* h = f->GetBillAction();
        h->AddDetail();
        ASSERT_TRUE(Type(*f, 0, k.Column, k.What));
        ASSERT_TRUE(Type(*f, 0, k.Money, "2"));
        auto* remark = qobject_cast<QLineEdit*>(f->GetFormControl("edRemark"));
        auto* remark2 = qobject_cast<QLineEdit*>(f->GetFormControl("edRemark2"));
        ASSERT_TRUE(remark && remark2);
        f->window()->activateWindow();
        QCoreApplication::processEvents();
        remark->setFocus();
        TypeText(remark, "门店自提，周五前送到");
        // 保存 with the cursor still in 备注一
        Click(*f, f->actSave);
        EXPECT_EQ(QApplication::focusWidget(), remark) << "the cursor stays";
        EXPECT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
        const int64_t id = h->BillId;
        EXPECT_EQ(f->cdsBill.Value("REMARK").AsStringDef(""), "门店自提，周五前送到");

        // 备注二 typed on the saved bill: 保存 lights up, 上一单 asks and saves
        f->UpdateActions();
        EXPECT_FALSE(f->actSave->isEnabled());
        remark2->setFocus();
        TypeText(remark2, "二号");
        f->UpdateActions();
        EXPECT_TRUE(f->actSave->isEnabled()) << "typing is a change";
        w->c.dialogs.clear();
        w->c.answer = [](const TqxDialogRequest&) { return pdrYes; };
        Click(*f, f->actPrevBill);
        EXPECT_TRUE(w->c.Said("单据内容已经改变，是否保存？")) << ::testing::PrintToString(w->c.Texts());
        EXPECT_NE(h->BillId, id) << "on the bill before";
        h->OpenBill(id, true);
        EXPECT_EQ(remark->text().toStdString(), "门店自提，周五前送到");
        EXPECT_EQ(remark2->text().toStdString(), "二号");

        // typed, then the tab closed: asked too (answered no: nothing kept)
        remark2->setFocus();
        TypeText(remark2, "三");
        w->c.dialogs.clear();
        w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
        ActionController().CloseAction(k.Function, true);
        EXPECT_TRUE(w->c.Said("单据内容已经改变，是否保存？"));
    }
}

// Tab from 整单折让 goes on to the grid. The tool bar takes Tab after the header
// and the lines, as on the cards: Shift+Tab from the first header field is on the
// bar's last button shown, Tab from there back on the field; the ring never
// leaves the bill window; Enter on the button Tab went to presses it.
TEST_F(BillFunctions, TabGoesRoundTheBillsHeaderLinesAndToolBar) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("采购单", kVendor, kMain);
    ASSERT_NE(f, nullptr);
    f->window()->activateWindow();
    QCoreApplication::processEvents();
    QWindow* window = f->window()->windowHandle();
    QWidget* giveUp = f->GetFormControl("edGiveUpMoney");
    ASSERT_TRUE(giveUp && giveUp->isVisibleTo(f));
    giveUp->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), giveUp);
    test::Key(window, Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now == f->GetBillGrid() || f->GetBillGrid()->isAncestorOf(now)) << now->objectName().toStdString();

    // The bar's buttons as it shows them (those that do not fit stand in its overflow).
    std::vector<QToolButton*> shown;
    for (QAction* a : f->ActionBar()->actions())
        if (auto* b = qobject_cast<QToolButton*>(f->ActionBar()->widgetForAction(a));
            b && b->isVisible() && b->isEnabled())
            shown.push_back(b);
    ASSERT_GE(shown.size(), 4u) << "新增 and the commands after it";
    const std::vector<QWidget*> header = f->EntryKeys().TabRing();
    ASSERT_FALSE(header.empty());
    QWidget* first = header.front();
    first->setFocus();
    test::Key(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), shown.back()) << test::FocusName();
    test::Key(window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first) << test::FocusName();
    std::set<QWidget*> reached;
    for (int i = 0; i < 60; ++i) {
        test::Key(window, Qt::Key_Backtab, Qt::ShiftModifier);
        now = QApplication::focusWidget();
        ASSERT_TRUE(now && (f->lcBill->isAncestorOf(now) || now == f->GetBillGrid() ||
                            f->GetBillGrid()->isAncestorOf(now) || f->ActionBar()->isAncestorOf(now)))
            << (now ? now->objectName().toStdString() : "none");
        if (auto* b = qobject_cast<QToolButton*>(now); b && f->ActionBar()->isAncestorOf(b)) {
            reached.insert(b);
            if (b->defaultAction() == f->actNewBill) break;
        }
    }
    EXPECT_GE(reached.size(), 3u) << "the buttons one by one, back to 新增";
    // Enter on 新增: a new bill (what was typed is not kept).
    auto* b = qobject_cast<QToolButton*>(QApplication::focusWidget());
    ASSERT_TRUE(b && b->defaultAction() == f->actNewBill) << test::FocusName();
    const int64_t before = f->GetBillAction()->BillId;
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    test::Key(window, Qt::Key_Return);
    EXPECT_NE(f->GetBillAction()->BillId, before);
    ActionController().CloseAction("采购单", false);
}

TEST_F(BillFunctions, ASaleLineShowsItsStorehousesStockAndTheSaleReceivesItsPayment) {
    w->c.window.show();
    TqxBillActionForm* purchase = NewBillOf("采购单", kVendor, kMain);
    ASSERT_NE(purchase, nullptr);
    EXPECT_EQ(purchase->FindLayoutItemOf(purchase->GetFormControl("edCurMoney"))->text().toStdString(), "付款金额");
    ActionController().CloseAction("采购单", false);

    TqxBillActionForm* f = NewBillOf("销售单", kCustomer, kMain);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FindLayoutItemOf(f->GetFormControl("edCurMoney"))->text().toStdString(), "收款金额");
    QTableView* grid = f->GetBillGrid();
    const int stockColumn = f->GetGridColumnByName("cvBillDetailStockQty");
    ASSERT_GE(stockColumn, 0);
    EXPECT_FALSE(grid->isColumnHidden(stockColumn));
    f->GetBillAction()->AddDetail();
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailGOODSCODE", "0005"));
    auto stock = Framework().GetBaseInfoInterface().GetGoodsStockInfo(
        10307, IdByName(Framework().GetLookupInterface().GetStoreHouseLookupTable(), kMain), Now(), 0, 1);
    ASSERT_TRUE(stock);
    ASSERT_GT(stock->Qty, 6);
    EXPECT_DOUBLE_EQ(f->cdsBillDetail.Value("QTY2").AsDouble(), stock->Qty);
    EXPECT_DOUBLE_EQ(grid->model()->index(0, stockColumn).data(Qt::EditRole).toDouble(), stock->Qty);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, stockColumn)) & Qt::ItemIsEditable);
    // red only when the stock does not cover the quantity
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailQTY", "6"));
    EXPECT_FALSE(Cell(*f, 0, "cvBillDetailQTY").data(Qt::ForegroundRole).isValid());
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailQTY", std::to_string(static_cast<int>(stock->Qty) + 1)));
    EXPECT_EQ(Cell(*f, 0, "cvBillDetailQTY").data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    ActionController().CloseAction("销售单", false);
}

// 库存数量 on purchases and purchase orders too: the stock now while the bill is
// entered (read again when a saved bill opens, without counting as a change),
// never red for goods coming in; a posted bill's header says what its figure is.
TEST_F(BillFunctions, PurchasesShowTheStockNowAndAPostedBillSaysWhatItsStockFigureIs) {
    w->c.window.show();
    const int64_t store = IdByName(Framework().GetLookupInterface().GetStoreHouseLookupTable(), kMain);
    auto stockNow = [store] {
        auto s = Framework().GetBaseInfoInterface().GetGoodsStockInfo(10307, store, Now(), 0, 1);
        return s ? s->Qty : -1.0;
    };
    for (const char* function : {"采购订单", "采购单"}) {
        SCOPED_TRACE(function);
        TqxBillActionForm* f = NewBillOf(function, kVendor, kMain);
        ASSERT_NE(f, nullptr);
        TqxBillActionHandler* h = f->GetBillAction();
        QTableView* grid = f->GetBillGrid();
        const int stock = f->GetGridColumnByName("cvBillDetailStockQty");
        EXPECT_FALSE(grid->isColumnHidden(stock));
        h->AddDetail();
        ASSERT_TRUE(Type(*f, 0, "cvBillDetailGOODSCODE", "0005"));
        ASSERT_TRUE(Type(*f, 0, "cvBillDetailQTY", std::to_string(static_cast<int>(stockNow()) + 50)));
        EXPECT_DOUBLE_EQ(Cell(*f, 0, "cvBillDetailStockQty").data(Qt::EditRole).toDouble(), stockNow());
        EXPECT_FALSE(Cell(*f, 0, "cvBillDetailQTY").data(Qt::ForegroundRole).isValid()) << "goods coming in";
        const QString hint = grid->model()->headerData(stock, Qt::Horizontal, Qt::ToolTipRole).toString();
        EXPECT_TRUE(hint.contains(QString::fromUtf8("现在的库存"))) << hint.toStdString();
        // a figure gone stale since the bill was saved is the stock now when it opens again
        f->cdsBillDetail.Edit();
        f->cdsBillDetail.SetValue("QTY2", Variant(12345.0));
        f->cdsBillDetail.Post();
        RunGuarded([f] { f->actSaveExecute(); });
        ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
        h->OpenBill(h->BillId, true);
        EXPECT_DOUBLE_EQ(Cell(*f, 0, "cvBillDetailStockQty").data(Qt::EditRole).toDouble(), stockNow());
        EXPECT_FALSE(h->Modified()) << "reading the stock is no change";
        RunGuarded([f] { f->actAuditExecute(); });
        ASSERT_EQ(h->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
        const QString posted = grid->model()->headerData(stock, Qt::Horizontal, Qt::ToolTipRole).toString();
        EXPECT_TRUE(posted.contains(QString::fromUtf8(std::string(function) == "采购单" ? "审核前" : "不再显示")))
            << posted.toStdString();
        if (std::string(function) == "采购订单") {
            EXPECT_TRUE(Cell(*f, 0, "cvBillDetailStockQty").data(Qt::DisplayRole).toString().isEmpty())
                << "a posted order's QTY2 counts what bills took over, not the stock";
            EXPECT_DOUBLE_EQ(f->cdsBillDetail.Value("QTY2").AsDoubleDef(0), 0) << "the order keeps no stock figure";
        }
        ActionController().CloseAction(function, false);
    }
}

// After a bill of every family posted, the books still balance: the balance
// sheet's assets equal liabilities plus equity (the year's profit, not carried
// over, counted in equity as 本年利润 shows it), and that profit is the one of
// the profit and loss statement.
TEST_F(BillFunctions, TheBalanceSheetBalancesAfterEveryFamilyPosted) {
    ASSERT_EQ(g_posted.size(), Cases().size());
    auto statement = [](const std::string& dataSet) {
        auto t = std::make_unique<data::DataTable>(dataSet);
        data::RemoteDataAdapter a(*Framework().GetROQueryService());
        a.SetGetDataCall("ExecuteQueryBySP");
        TqxQueryParamObject p;
        p.AddParamMap("STARTDATE", pcEqual, Variant(EncodeDate(2026, 1, 1)));
        p.AddParamMap("ENDDATE", pcEqual, Variant(EncodeDate(2027, 1, 1)));
        p.AddParamMap("TREE_ID", pcEqual, Variant(int64_t(-1)));
        p.AddParamMap("LINEMODE", pcEqual, Variant(int32_t(1)));
        a.GetDataCall().SetParam("ADataSetName", Variant(dataSet));
        a.GetDataCall().SetParamValue("AParamList", p.BuildParamList().Value);
        a.Fill(*t);
        return t;
    };
    auto value = [](data::DataTable& t, const char* name, const char* field) {
        EXPECT_TRUE(t.Locate("OBJECTNAME", Variant(std::string(name)))) << name;
        return t.Value(field).AsDoubleDef(0);
    };
    auto sheet = statement("P_REPORT_BALANCESHEET");
    const double assets = value(*sheet, "资产合计", "REMAIN");
    EXPECT_GT(assets, 0);
    EXPECT_NEAR(value(*sheet, "负债和所有者权益合计", "REMAIN"), assets, 0.005);
    EXPECT_NEAR(value(*sheet, "负债合计", "REMAIN") + value(*sheet, "所有者权益合计", "REMAIN"), assets, 0.005);
    auto pl = statement("P_REPORT_PROFITLOSS");
    EXPECT_NEAR(value(*sheet, "本年利润", "REMAIN") - value(*sheet, "本年利润", "INIREMAIN"),
                value(*pl, "利润总额", "AMOUNT"), 0.005);
    EXPECT_GT(value(*pl, "成本费用合计", "AMOUNT"), 0) << "the sales' costs and the fees";
}

// The start page's daily figures: 费用支出 is the day's fee bills (40.00, on
// the expense accounts as 损益表 counts them), never the day's payments (300.00).
TEST_F(BillFunctions, TheDaysFeesAreItsFeeBillsNotItsPayments) {
    ASSERT_EQ(g_posted.size(), Cases().size());
    const QDate today = QDate::currentDate();
    const std::string call = "BusinessPerDay(" + std::to_string(ClientConfig().ShopId) + ", " +
                             std::to_string(Framework().GetId()) + ", '" + today.toString("yyyy-MM-dd").toStdString() +
                             "', '" + today.addDays(1).toString("yyyy-MM-dd").toStdString() + "')";
    Bytes packet = Framework().GetFrameworkService().GetDataSet(Variant(call));
    data::DataStreamReader reader(std::move(packet));
    data::DataTable day;
    ASSERT_FALSE(reader.TableNames().empty());
    reader.ReadTable(reader.TableNames().front(), day);
    ASSERT_EQ(day.RecordCount(), 1);
    day.First();
    EXPECT_DOUBLE_EQ(day.Value("FEEOUTCOME").AsDoubleDef(-1), 40);
    EXPECT_GE(day.Value("PAYMONEY").AsDoubleDef(0), 300) << "payments stay a figure of their own";
}

// A quantity typed into a line brings the rest of the line along: the quantity
// in the goods' several units, the retail money (retail price × quantity) and,
// where the bill type asks for it, the cost price read again.
TEST_F(BillFunctions, ALineFollowsTheQuantityTypedIntoIt) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("销售单", kCustomer, kMain);
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    TqxBillDetailModel* m = f->DetailModel();
    ASSERT_NE(m, nullptr);
    h->AddDetail();
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailGOODSCODE", "0001"));  // 可口可乐, 听; a 箱 holds 24
    const double retail = m->Cell(0, "RETAILPRICE").AsDoubleDef(0);
    ASSERT_GT(retail, 0);
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailQTY", "30"));
    EXPECT_EQ(m->Cell(0, "MULTIUNITQTY").AsStringDef(""), "1箱6听");
    EXPECT_EQ(m->Cell(0, "MULTIUNITDESCRIPT").AsStringDef(""), "1箱=24听");
    EXPECT_NEAR(m->Cell(0, "RETAILSUM").AsDoubleDef(0), retail * 30, 0.005);
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailQTY", "2"));
    EXPECT_EQ(m->Cell(0, "MULTIUNITQTY").AsStringDef(""), "2听");
    EXPECT_NEAR(m->Cell(0, "RETAILSUM").AsDoubleDef(0), retail * 2, 0.005);

    // The cost price: read again only where the bill type says so.
    auto setCost = [&](double v) {
        data::DataTable& d = f->cdsBillDetail;
        if (!d.InEdit()) d.Edit();
        d.SetValue("COSTPRICE", Variant(v));
        d.Post();
    };
    setCost(0.01);
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailQTY", "3"));
    EXPECT_DOUBLE_EQ(m->Cell(0, "COSTPRICE").AsDoubleDef(0), 0.01);
    h->GetBillConfig()->RefreshCostOnQty = true;
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailQTY", "4"));
    h->GetBillConfig()->RefreshCostOnQty = false;
    EXPECT_NE(m->Cell(0, "COSTPRICE").AsDoubleDef(0), 0.01) << "the storehouse's cost of the goods";
    EXPECT_NEAR(m->Cell(0, "RETAILSUM").AsDoubleDef(0), retail * 4, 0.005);
    ActionController().CloseAction("销售单", false);
}

namespace {

// A mouse click on a control of the window (after the idle pass that enables the commands).
void MouseClick(TqxBillActionForm& f, QWidget* w) {
    f.UpdateActions();
    QTest::mouseClick(w, Qt::LeftButton);
    QCoreApplication::processEvents();
}

// Text typed into a header editor and Enter, as the clerk does it.
void TypeAndEnter(QWidget* editor, const char* text) {
    editor->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
    TypeText(editor, text);
    Key(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The place of a header control among the header's items, row by row, four a row.
int HeaderPlace(TqxBillActionForm& f, QWidget* editor) {
    auto* grid = static_cast<QGridLayout*>(f.lcBill->layout());
    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(editor), &row, &column, &rows, &columns);
    return row < 0 ? -1 : row * 4 + column / 2;
}

std::string LineMoney(TqxBillActionForm& f, int row, const char* field) {
    const data::DataTable& d = f.cdsBillDetail;
    const Variant& v = d.RowValues(row).at(static_cast<size_t>(d.FieldIndex(field)));
    return v.IsEmptyOrNull() ? std::string() : v.AsCurrency().ToString();
}

}  // namespace

// 运费合计 5.00 over four lines: the save is refused until the freight is shared;
// "自动分摊", the button beside the freight editors, shares it 1.25 a line, and
// the purchase saves and posts.
TEST_F(BillFunctions, AutoAssignBesideTheFreightSharesItAndThePurchaseSaves) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("采购单", kVendor, kMain);
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    int row = 0;
    for (const char* code : {"0001", "0002", "0003", "0005"}) {
        h->AddDetail();
        ASSERT_TRUE(Type(*f, row, "cvBillDetailGOODSCODE", code));
        ASSERT_TRUE(Type(*f, row, "cvBillDetailQTY", "1"));
        ASSERT_TRUE(Type(*f, row++, "cvBillDetailPRICE", "10"));
    }
    auto* button = f->findChild<QToolButton*>("btnAutoAssignOtherFee");
    auto* feeBill = f->findChild<QToolButton*>("btnGotoBill");
    QWidget* fee = f->GetFormControl("edTotalOtherFee");
    QWidget* carrier = f->GetFormControl("edOtherFeePartner");
    ASSERT_TRUE(button && feeBill && fee && carrier);
    EXPECT_TRUE(button->isVisibleTo(f));
    EXPECT_EQ(button->text().toStdString(), "自动分摊");
    EXPECT_EQ(feeBill->text().toStdString(), "费用单");
    EXPECT_EQ(HeaderPlace(*f, button->parentWidget()), HeaderPlace(*f, fee) + 1) << "beside 运费合计";

    TypeAndEnter(fee, "5");
    EXPECT_EQ(f->cdsBill.Value("TOTALMONEY1").AsCurrency().ToString(), "5");
    TypeAndEnter(carrier, "G001");
    EXPECT_EQ(f->cdsBill.Value("VENDOR_ID").AsInt64Def(0), IdByName(Framework().GetLookupInterface().GetPartnerAccountTable(), kVendor));
    w->c.dialogs.clear();
    Click(*f, f->actSave);
    EXPECT_TRUE(w->c.Said("运费分摊不正确，请检查!")) << ::testing::PrintToString(w->c.Texts());
    EXPECT_TRUE(h->Modified());

    MouseClick(*f, button);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LineMoney(*f, i, "TOTALMONEY3"), "1.25") << i;
    EXPECT_EQ(Cell(*f, 3, "cvBillDetailTOTALMONEY3").data().toString().toStdString(), "1.25");
    w->c.dialogs.clear();
    Click(*f, f->actSave);
    EXPECT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    Click(*f, f->actAudit);
    EXPECT_EQ(h->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LineMoney(*f, i, "TOTALMONEY3"), "1.25") << i;
    ActionController().CloseAction("采购单", false);
}

// 收款金额 typed: the box beside it lists the payment row, after the save and
// after posting, and is read-only (disabled) with the posted bill.
TEST_F(BillFunctions, TheReceivedAmountIsListedInThePaymentBoxWhichIsReadOnlyOncePosted) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("销售单", kCustomer, kMain);
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    h->AddDetail();
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailGOODSCODE", "0005"));
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailQTY", "2"));
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailPRICE", "50"));
    QWidget* received = f->GetFormControl("edCurMoney");
    ASSERT_NE(received, nullptr);
    TypeAndEnter(received, "100");
    EXPECT_EQ(f->edBillPayment->Text(), "现金 ￥100.00");
    EXPECT_TRUE(f->edBillPayment->isEnabled());
    Click(*f, f->actSave);
    ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(f->edBillPayment->Text(), "现金 ￥100.00");
    Click(*f, f->actAudit);
    ASSERT_EQ(h->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(f->edBillPayment->Text(), "现金 ￥100.00");
    EXPECT_EQ(f->edBillPayment->Hint(), "现金 ￥100.00");
    EXPECT_FALSE(f->edBillPayment->isEnabled()) << "grey like the other fields";
    EXPECT_FALSE(received->isEnabled());
    // A double-click on the posted box opens no editor.
    test::ScriptedModals none([](QDialog&) { return int(QDialog::Rejected); });
    QTest::mouseDClick(f->edBillPayment->findChild<QLineEdit*>("edPaymentText"), Qt::LeftButton);
    EXPECT_EQ(none.shown, 0);
    ActionController().CloseAction("销售单", false);
}

// "序列号选择" names the line's goods: when the goods are entered on a sale line,
// when its quantity is double-clicked, and on the saved bill opened again.
TEST_F(BillFunctions, TheSerialWindowOfALineNamesItsGoods) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("销售单", kCustomer, kMain);
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    std::vector<std::map<std::string, std::string>> shown;
    std::vector<std::string> titles;
    bool choose = true;
    test::ScriptedModals windows([&](QDialog& d) {
        titles.push_back(d.windowTitle().toStdString());
        std::map<std::string, std::string> head;
        auto* form = d.findChild<QFormLayout*>();
        for (int r = 0; form && r < form->rowCount(); ++r) {
            auto* label = form->itemAt(r, QFormLayout::LabelRole);
            auto* field = form->itemAt(r, QFormLayout::FieldRole);
            auto* l = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            auto* v = field ? qobject_cast<QLabel*>(field->widget()) : nullptr;
            if (l && v) head[l->text().toStdString()] = v->text().toStdString();
        }
        shown.push_back(head);
        auto* window = dynamic_cast<TfmSequenceCode*>(&d);
        if (!choose || !window || window->Model().Rows().RecordCount() == 0) return int(QDialog::Rejected);
        window->Model().SetSelected(0, true);
        window->Model().Accept();
        return int(QDialog::Accepted);
    });
    auto doubleClickQty = [&] {
        QTableView* grid = f->GetBillGrid();
        const QModelIndex qty = Cell(*f, 0, "cvBillDetailQTY");
        grid->scrollTo(qty);
        const QPoint at = grid->visualRect(qty).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    const std::map<std::string, std::string> phone = {
        {"商品名称：", "华为智能手机"}, {"商品编码：", "0007"}, {"规格：", "8GB+256GB 黑色"}};
    h->AddDetail();
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailGOODSCODE", "0007"));
    ASSERT_EQ(shown.size(), 1u) << "the window opens as the goods are entered";
    EXPECT_EQ(titles[0], "序列号选择");
    EXPECT_EQ(shown[0], phone);
    EXPECT_EQ(LineValue(*f, 0, "QTY"), 1) << "one number chosen";
    choose = false;
    doubleClickQty();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], phone);

    ASSERT_TRUE(Type(*f, 0, "cvBillDetailPRICE", "2800"));
    Click(*f, f->actSave);
    ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    h->OpenBill(h->BillId, true);
    doubleClickQty();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2], phone);
    ActionController().CloseAction("销售单", false);
}

// The partner's 应收应付 figures show on a bill opened again as on a new one
// (上一单 after 新单), on a goods bill and on a money bill.
TEST_F(BillFunctions, ABillOpenedAgainShowsItsPartnersBalances) {
    w->c.window.show();
    struct Case {
        const char* Function;
        const char* Partner;
        const char* Store;
        const char* Column;
        const char* What;
        const char* Money;
    } cases[] = {{"采购单", kVendor, kMain, "cvBillDetailGOODSCODE", "0005", "cvBillDetailQTY"},
                 {"收款单", kCustomer, nullptr, "cvBillDetailAccountId", "现金", "cvBillDetailTOTALMONEY"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Function);
        TqxBillActionForm* f = NewBillOf(k.Function, k.Partner, k.Store);
        ASSERT_NE(f, nullptr);
        TqxBillActionHandler* h = f->GetBillAction();
        QWidget* partner = f->GetFormControl("edPartner");
        ASSERT_NE(partner, nullptr);
        // chosen in the header: the balances show
        TypeAndEnter(partner, k.Partner);
        ASSERT_FALSE(f->lbAccountInfo->isHidden());
        const std::string balances = f->lbAccountInfo->text().toStdString();
        EXPECT_EQ(balances.rfind("应收款：", 0), 0u) << balances;
        h->AddDetail();
        ASSERT_TRUE(Type(*f, 0, k.Column, k.What));
        ASSERT_TRUE(Type(*f, 0, k.Money, "2"));
        Click(*f, f->actSave);
        ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
        const int64_t id = h->BillId;
        Click(*f, f->actNewBill);
        EXPECT_TRUE(f->lbAccountInfo->isHidden()) << "a new bill names no partner yet";
        Click(*f, f->actPrevBill);
        ASSERT_EQ(h->BillId, id);
        EXPECT_FALSE(f->lbAccountInfo->isHidden());
        EXPECT_EQ(f->lbAccountInfo->text().toStdString(), balances);
        ActionController().CloseAction(k.Function, false);
    }
}

// A remark of 10,000 characters is cut to the 4,000 the bill keeps, and the
// clerk is told; one of 4,000 is kept whole without a word.
TEST_F(BillFunctions, AnOverlongRemarkIsCutWithAWord) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("采购单", kVendor, kMain);
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    h->AddDetail();
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailGOODSCODE", "0005"));
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailQTY", "1"));
    auto* remark = qobject_cast<QLineEdit*>(f->GetFormControl("edRemark"));
    ASSERT_NE(remark, nullptr);
    const std::string said = "备注一最多4000个字，超出的部分已截去！";
    std::string whole;
    for (int i = 0; i < 4000; ++i) whole += "货";
    w->c.dialogs.clear();
    TypeAndEnter(remark, whole.c_str());
    EXPECT_FALSE(w->c.Said(said));
    EXPECT_TRUE(f->cdsBill.Value("REMARK").AsStringDef("") == whole);

    std::string longer;
    for (int i = 0; i < 10000; ++i) longer += "长";
    remark->selectAll();
    TypeAndEnter(remark, longer.c_str());
    EXPECT_TRUE(w->c.Said(said)) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(remark->text().size(), 4000);
    EXPECT_TRUE(f->cdsBill.Value("REMARK").AsStringDef("") == longer.substr(0, 4000 * 3)) << "taken as cut";
    Click(*f, f->actSave);
    ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    h->OpenBill(h->BillId, true);
    EXPECT_TRUE(f->cdsBill.Value("REMARK").AsStringDef("") == longer.substr(0, 4000 * 3))
        << f->cdsBill.Value("REMARK").AsStringDef("").size();
    ActionController().CloseAction("采购单", false);
}

// The column dialog of a bill window renames and aligns a column of its grid, and
// the width the user drags stays when the window is opened again.
TEST_F(BillFunctions, TheBillGridKeepsItsRenamedAlignedColumnAndTheDraggedWidth) {
    w->c.window.show();
    TqxBillActionForm* f = NewBillOf("销售单", kCustomer, kMain);
    ASSERT_NE(f, nullptr);
    const int retail = f->GetGridColumnByName("cvBillDetailRetailSum");
    ASSERT_GE(retail, 0);
    TqxModalRunner was = SetModalRunner([](QDialog& d) {
        auto& dlg = dynamic_cast<TfmGridCustomize&>(d);
        QTableWidget* t = dlg.Grid();
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 0)->text() == QString::fromUtf8("零售金额")) {
                t->item(r, 1)->setText(QString::fromUtf8("零售额"));
                qobject_cast<QComboBox*>(t->cellWidget(r, 4))->setCurrentIndex(2);
            }
        dlg.Apply();
        return int(QDialog::Accepted);
    });
    f->GetBillAction()->GridCustomize();
    SetModalRunner(was);
    QTableView* grid = f->GetBillGrid();
    EXPECT_EQ(grid->model()->headerData(retail, Qt::Horizontal).toString(), QString::fromUtf8("零售额"));
    f->GetBillAction()->AddDetail();
    ASSERT_TRUE(Type(*f, 0, "cvBillDetailGOODSCODE", "0001"));
    EXPECT_EQ(grid->model()->index(0, retail).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));
    grid->horizontalHeader()->resizeSection(retail, 141);  // the user drags the border
    ActionController().CloseAction("销售单", false);

    f = NewBillOf("销售单", kCustomer, kMain);
    ASSERT_NE(f, nullptr);
    grid = f->GetBillGrid();
    EXPECT_EQ(grid->model()->headerData(retail, Qt::Horizontal).toString(), QString::fromUtf8("零售额"));
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(retail), 141);
    ActionController().CloseAction("销售单", false);
}

TEST_F(BillFunctions, TheDatabaseHoldsEachBillPostedWithWhatItBooks) {
    ASSERT_EQ(g_posted.size(), Cases().size());
    ASSERT_EQ(w->env.server.Stop(), 0);
    test::DatabaseFile db(w->Db());
    for (const auto& [function, id] : g_posted)
        EXPECT_EQ(db.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(id)).AsInt64Def(-1), 1)
            << function;
    // A receipt books each line's account and the whole amount off the customer's receivable.
    const std::string receipt = std::to_string(g_posted["收款单"]);
    EXPECT_EQ(db.Q("SELECT CURMONEY FROM BILL WHERE ID_ = " + receipt).AsDouble(), 90);
    EXPECT_EQ(db.Q("SELECT SUM(DEBIT) FROM CREDENCE WHERE ACCOUNT_ID = 1001 AND BILL_ID = " + receipt).AsDouble(),
              60);
    EXPECT_EQ(db.Q("SELECT SUM(DEBIT) FROM CREDENCE WHERE ACCOUNT_ID = 1002 AND BILL_ID = " + receipt).AsDouble(),
              30);
    // A transfer takes the money out of the header's account into the line's.
    const std::string shift = std::to_string(g_posted["内部转款单"]);
    EXPECT_EQ(db.Q("SELECT SUM(CREDIT) FROM CREDENCE WHERE ACCOUNT_ID = 1002 AND BILL_ID = " + shift).AsDouble(),
              200);
    EXPECT_EQ(db.Q("SELECT SUM(DEBIT) FROM CREDENCE WHERE ACCOUNT_ID = 1001 AND BILL_ID = " + shift).AsDouble(),
              200);
    // A fee without a partner is paid at once; its items are the lines' accounts.
    // The allowance: the vendor is owed the net, the goods keep the lines' cost.
    const std::string allowance = std::to_string(g_allowance);
    EXPECT_EQ(db.Q("SELECT TOTALMONEY FROM BILL WHERE ID_ = " + allowance).AsDouble(), 100);
    EXPECT_EQ(db.Q("SELECT SUM(C.CREDIT) FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID WHERE A.CODE_ = '2121' "
                   "AND C.BILL_ID = " + allowance).AsDouble(),
              100);
    EXPECT_EQ(db.Q("SELECT SUM(C.DEBIT) FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID WHERE A.CODE_ = '1243' "
                   "AND C.BILL_ID = " + allowance).AsDouble(),
              102.9);
    const std::string fee = std::to_string(g_posted["一般费用单"]);
    EXPECT_EQ(db.Q("SELECT CURMONEY FROM BILL WHERE ID_ = " + fee).AsDouble(), 40);
    EXPECT_EQ(db.Q("SELECT SUM(DEBIT) FROM CREDENCE WHERE ACCOUNT_ID = 5502 AND BILL_ID = " + fee).AsDouble(),
              15);
}

