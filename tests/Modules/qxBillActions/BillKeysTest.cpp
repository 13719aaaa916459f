// The sale window as a clerk works it with the keyboard, against one real
// qxServer (a copy of the demo account set) for the whole program: keys go to
// the window that has the focus, as a keyboard sends them; dialogs are answered
// with keys too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qxBillService/qxBillTestClient.h"
#include "ClientTestSupport.h"
#include "fuActionForm.h"
#include "fuBillAction.h"
#include "fuBillRows.h"
#include "fuMessageDialog.h"
#include "qxKeysAhead.h"
#include "fuQueryAction.h"
#include "kzKeyValueEdit.h"
#include "fuSequenceCode.h"
#include "qxActionController.h"
#include "qxBars.h"
#include "qxBillAction.h"
#include "qxBillCommands.h"
#include "qxBillConfig.h"
#include "qxBillSequenceSupport.h"
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFramework.h"
#include "qxMoneyFormat.h"
#include "qxDataStream.h"

using namespace qx;

namespace {

constexpr const char* kDemo = "演示账套";

struct World {
    test::RunningServer env;
    test::ClientSetup c{test::ClientSetup::Both};
    bool loggedIn = false;
    World() {
        std::filesystem::copy_file(QX_QUERIES_MODULE, c.client / "qxQueries.so");
        loggedIn = c.LoginAsAdmin(env.server, kDemo);
    }
};

World* w = nullptr;

class BillKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(w->loggedIn) << w->c.Log();
        w->c.dialogs.clear();
        // Questions are answered yes (or OK); tips taken.
        w->c.answer = [](const TqxDialogRequest& r) {
            for (auto b : r.Buttons)
                if (b == pbtYes) return pdrYes;
            return pdrOk;
        };
        ClientConfig().TipWhenNegativeStock = false;
        ClientConfig().NewBillAfterPost = false;
        ClientConfig().NewBillAfterSave = false;
        ClientConfig().CanNegtiveStock = true;
        SetAssumedScreenWidth(1366);
        w->c.window.resize(1366, 768);
        w->c.window.show();
    }
};

// The window the keyboard types into: an open dialog, else the main window,
// made active first as the window manager does when a dialog goes.
QWidget* KeyWindow() {
    QWidget* target = QApplication::activeModalWidget();
    if (!target) target = &w->c.window;
    if (!target->isActiveWindow()) {
        target->activateWindow();
        QCoreApplication::processEvents();
    }
    return target;
}

// A dialog the window runs modal, shown and made active as it would be, so
// the keys go to it.
void ShowModal(QDialog& d) {
    d.setWindowModality(Qt::ApplicationModal);
    d.show();
    d.activateWindow();
    QCoreApplication::processEvents();
}

// QX_SHOT_DIR names a folder for pictures of the windows (documentation).
void Shot(const char* name, QWidget* box = nullptr) {
    const char* dir = std::getenv("QX_SHOT_DIR");
    if (!dir) return;
    QCoreApplication::processEvents();
    QImage picture = w->c.window.grab().toImage();
    if (box) {
        // A message box over the window, where it shows: in the middle.
        box->show();
        QCoreApplication::processEvents();
        const QImage over = box->grab().toImage();
        box->hide();
        QPainter p(&picture);
        p.drawImage((picture.width() - over.width()) / 2, (picture.height() - over.height()) / 2, over);
        p.setPen(Qt::gray);
        p.drawRect((picture.width() - over.width()) / 2, (picture.height() - over.height()) / 2, over.width() - 1,
                   over.height() - 1);
    }
    picture.save(QString::fromUtf8(dir) + "/" + name);
}

// A picture of one window as it stands (a dialog, a box), for QX_SHOT_DIR.
void ShotOf(const char* name, QWidget& window) {
    if (const char* dir = std::getenv("QX_SHOT_DIR")) window.grab().save(QString::fromUtf8(dir) + "/" + name);
}

// One key pressed and released.
void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(KeyWindow()->windowHandle(), key, mods);
    QCoreApplication::processEvents();
}

using test::PostKeys;

// A text typed at a fast typist's (or a scanner's) speed: every key is queued
// at the window before the first one is handled, whatever the window does
// with them (a look-up, a dialog).
void Type(const std::string& text, bool enter = false) {
    PostKeys(KeyWindow()->windowHandle(), enter ? text + "\r" : text);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Keys held while a look-up asked the server are keyed in once it has answered.
    test::WaitUntil([] { return !TqxKeysAhead::KeysOnTheirWay(); });
}

TqxBillActionForm* OpenFunction(const char* function) {
    EXPECT_TRUE(ActionController().ExecuteAction(function));
    auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler(function));
    return h ? dynamic_cast<TqxBillActionForm*>(h->GetFormIntf()) : nullptr;
}

int64_t GoodsOfLine(TqxBillActionForm& f, int row) {
    const data::DataTable& d = f.cdsBillDetail;
    return row < d.RecordCount() ? d.RowValues(row).at(static_cast<size_t>(d.FieldIndex("GOODS_ID"))).AsInt64Def(0) : 0;
}

using test::FocusName;

// Some line of the bill holds goods.
bool LinesHaveGoods(TqxBillActionForm& f) {
    for (int i = 0; i < f.cdsBillDetail.RecordCount(); ++i)
        if (GoodsOfLine(f, i)) return true;
    return false;
}

// A cell of the grid made current and opened, as the clerk moves to it.
void OpenCell(TqxBillActionForm& f, int row, const char* column) {
    QTableView* grid = f.GetBillGrid();
    const QModelIndex at = grid->model()->index(row, f.GetGridColumnByName(column));
    grid->setFocus();
    grid->setCurrentIndex(at);
    if (!grid->indexWidget(at)) grid->edit(at);
    QCoreApplication::processEvents();
}

bool InGrid(TqxBillActionForm& f) {
    QWidget* now = QApplication::focusWidget();
    return now && (now == f.GetBillGrid() || f.GetBillGrid()->isAncestorOf(now));
}

// Tab until the focus is on the control (at most a round of the header).
bool TabTo(const std::function<bool()>& there) {
    for (int i = 0; i < 40 && !there(); ++i) Press(Qt::Key_Tab);
    return there();
}

// The goods ids of the codes, from the demo account set.
const std::vector<std::pair<std::string, int64_t>>& TenGoods() {
    static const std::vector<std::pair<std::string, int64_t>> g = {
        {"0001", 10301},    {"0002", 10303},    {"0003", 10305}, {"0004", 10306},    {"0005", 10307},
        {"0006", 10308},    {"0008", 10311},    {"0001-24", 10302}, {"0002-24", 10304}, {"0006-10", 10309}};
    return g;
}

}  // namespace

// 门店仓库 gets the goods the sale below takes that it does not hold yet.
TEST_F(BillKeys, APurchaseStocksTheShopsStorehouse) {
    TqxBillActionForm* f = OpenFunction("采购单");
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    ASSERT_TRUE(h->NewBill());
    auto& lookup = Framework().GetLookupInterface();
    auto id = [](data::DataTable* t, const char* name) {
        for (int i = 0; t && i < t->RecordCount(); ++i)
            if (t->RowValues(i).at(static_cast<size_t>(t->FieldIndex("NAME_"))).AsStringDef("") == name)
                return t->RowValues(i).at(static_cast<size_t>(t->FieldIndex("ID_"))).AsInt64Def(0);
        return int64_t(0);
    };
    f->cdsBill.Edit();
    f->cdsBill.SetValue("PARTNER_ID", Variant(id(lookup.GetPartnerAccountTable(), "北京饮料批发有限公司")));
    f->cdsBill.SetValue("DESTSTOREHOUSE_ID", Variant(int64_t(10501)));
    f->cdsBill.SetValue("OPERATOR_ID", Variant(int64_t(10002)));
    f->cdsBill.Post();
    QTableView* grid = f->GetBillGrid();
    int row = 0;
    for (const char* code : {"0002", "0005", "0006"}) {
        h->AddDetail();
        const int c = f->GetGridColumnByName("cvBillDetailGOODSCODE");
        ASSERT_TRUE(grid->model()->setData(grid->model()->index(row, c), QString(code), Qt::EditRole));
        ASSERT_TRUE(grid->model()->setData(grid->model()->index(row, f->GetGridColumnByName("cvBillDetailQTY")),
                                           QString("100"), Qt::EditRole));
        ++row;
    }
    RunGuarded([f] { f->actSaveExecute(); });
    RunGuarded([f] { f->actAuditExecute(); });
    EXPECT_EQ(h->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    ActionController().CloseAction("采购单", false);
}

// Ctrl+N, Tab to 往来单位, "K001" Enter, the storehouse and 经手人 typed, Tab to
// the grid, then each goods' code and Enter (the batch goods' batch chosen
// with Enter), Ctrl+S and Ctrl+A: every code on its line, the sale posted.
TEST_F(BillKeys, ASaleOfTenGoodsIsKeyedWithoutTheMouse) {
    TqxBillActionForm* f = OpenFunction("销售单");
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(f->cdsBill.Active() && !f->cdsBill.IsEmpty());
    const int64_t bill = h->BillId;
    EXPECT_FALSE(h->Modified());

    QWidget* partner = f->GetFormControl("edPartner");
    ASSERT_TRUE(TabTo([&] { return QApplication::focusWidget() == partner; })) << FocusName();
    Type("K001", true);  // 明珠超市, who buys at the sale prices
    EXPECT_EQ(f->cdsBill.Value("PARTNER_ID").AsInt64Def(0), 10404) << FocusName();
    ASSERT_TRUE(TabTo([&] { return QApplication::focusWidget() == f->GetFormControl("edStoreHouse"); })) << FocusName();
    Type("MDCK", true);
    EXPECT_EQ(f->cdsBill.Value("DESTSTOREHOUSE_ID").AsInt64Def(0), 10501) << FocusName();
    ASSERT_TRUE(TabTo([&] { return QApplication::focusWidget() == f->GetFormControl("edOperator"); })) << FocusName();
    Type("LS", true);
    EXPECT_EQ(f->cdsBill.Value("OPERATOR_ID").AsInt64Def(0), 10002) << FocusName();
    ASSERT_TRUE(TabTo([&] { return InGrid(*f); })) << "Tab reaches the grid; now " << FocusName();

    int batches = 0;
    test::ScriptedModals windows([&](QDialog& d) {
        // The batch window: its first batch taken with Enter.
        ShowModal(d);
        ++batches;
        Press(Qt::Key_Return);
        return d.result();
    });
    for (const auto& [code, goods] : TenGoods()) {
        SCOPED_TRACE(code);
        KeyWindow();
        EXPECT_TRUE(InGrid(*f)) << FocusName();
        Type(code, true);
    }
    EXPECT_EQ(batches, 1) << "the batch goods asks for its batch";
    std::vector<int64_t> lines;
    for (int i = 0; i < f->cdsBillDetail.RecordCount(); ++i)
        if (GoodsOfLine(*f, i)) lines.push_back(GoodsOfLine(*f, i));
    std::vector<int64_t> wanted;
    for (const auto& g : TenGoods()) wanted.push_back(g.second);
    EXPECT_EQ(lines, wanted) << "every code on its line";
    EXPECT_TRUE(InGrid(*f)) << FocusName();
    // the lines' 13-digit barcodes show whole
    QTableView* grid = f->GetBillGrid();
    const int barcode = f->GetGridColumnByName("cvBillDetailBARCODE");
    for (int r = 0; r < f->cdsBillDetail.RecordCount(); ++r) {
        const QString shown = grid->model()->index(r, barcode).data().toString();
        EXPECT_GE(grid->columnWidth(barcode), grid->fontMetrics().horizontalAdvance(shown) + 8) << shown.toStdString();
    }

    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(h->BillId, bill);
    w->c.dialogs.clear();
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w->c.Said("单据审核后不能再编辑，是否继续！")) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(h->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(f->cdsBillDetail.RecordCount(), 10);
    Shot("sale-keyboard.png");
    ActionController().CloseAction("销售单", false);
}

namespace {

// A new sale keyed to its goods: partner K001, 门店仓库, 经手人 李四.
TqxBillActionForm* KeyedSaleHeader() {
    TqxBillActionForm* f = OpenFunction("销售单");
    if (!f) return nullptr;
    Press(Qt::Key_N, Qt::ControlModifier);
    auto focusOn = [f](const char* name) { return [f, name] { return QApplication::focusWidget() == f->GetFormControl(name); }; };
    EXPECT_TRUE(TabTo(focusOn("edPartner"))) << FocusName();
    Type("K001", true);
    EXPECT_TRUE(TabTo(focusOn("edStoreHouse"))) << FocusName();
    Type("MDCK", true);
    EXPECT_TRUE(TabTo(focusOn("edOperator"))) << FocusName();
    Type("LS", true);
    return f;
}

}  // namespace

// Walking the header with Enter reaches the grid's empty goods code cell; Enter
// there chooses nothing and opens no selector, however often it is pressed.
TEST_F(BillKeys, EnterOnAnEmptyCodeCellAddsNothingNobodyChose) {
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    int shown = 0;
    test::ScriptedModals none([&](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    for (int i = 0; i < 40 && !InGrid(*f); ++i) Press(Qt::Key_Return);
    ASSERT_TRUE(InGrid(*f)) << FocusName();
    const QModelIndex code = f->GetBillGrid()->currentIndex();
    EXPECT_EQ(code.column(), f->GetGridColumnByName("cvBillDetailGOODSCODE"));
    for (int i = 0; i < 3; ++i) Press(Qt::Key_Return);
    EXPECT_EQ(shown, 0) << "no selector opened";
    EXPECT_FALSE(LinesHaveGoods(*f));
    f->UpdateActions();
    EXPECT_FALSE(f->actSave->isEnabled()) << "nothing chosen, nothing to save";
    (void)h;
    EXPECT_TRUE(InGrid(*f)) << FocusName();
    ActionController().CloseAction("销售单", true);
    EXPECT_TRUE(w->c.dialogs.empty()) << ::testing::PrintToString(w->c.Texts());
}

// 保存, 审核, 新单 and 打印 run by their keys from a header text box, a lookup
// box and the grid, also right after the goods selector closed; Ctrl+A in a
// text box is 审核 there, not "select all".
TEST_F(BillKeys, EveryBillCommandRunsFromAnyFieldAlsoRightAfterASelectorClosed) {
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    int chosen = 0;
    test::ScriptedModals selector([&](QDialog& d) {
        // Two goods are named so: the highlighted one taken with Enter.
        ShowModal(d);
        ++chosen;
        Press(Qt::Key_Return);
        return d.result();
    });
    Type("可口可乐", true);
    ASSERT_EQ(chosen, 1);
    ASSERT_TRUE(LinesHaveGoods(*f));
    // right after the selector: Ctrl+S
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    const int64_t bill = h->BillId;

    auto* remark = qobject_cast<QLineEdit*>(f->GetFormControl("edRemark"));
    ASSERT_NE(remark, nullptr);
    remark->setFocus();
    Type("周五送到");
    w->c.dialogs.clear();
    Press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(w->c.Said("请先保存数据再打印！")) << ::testing::PrintToString(w->c.Texts());
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(h->Modified());
    EXPECT_EQ(f->cdsBill.Value("REMARK").AsStringDef(""), "周五送到");
    // the text box keeps its text whole: Ctrl+A posts the bill
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w->c.Said("单据审核后不能再编辑，是否继续！")) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(h->GetBillStatus(), bsAudited);
    EXPECT_EQ(remark->selectedText(), QString());
    // Ctrl+N from the partner's box
    f->GetFormControl("edPartner")->setFocus();
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_NE(h->BillId, bill);
    EXPECT_EQ(h->GetBillStatus(), bsNormal);
    ActionController().CloseAction("销售单", false);
}

namespace {

// The quantity typed into a line's 数量 cell with the keyboard, Enter to take it.
void TypeQty(TqxBillActionForm& f, int row, const std::string& qty) {
    OpenCell(f, row, "cvBillDetailQTY");  // its figure selected as it opens
    Type(qty, true);
}

}  // namespace

// Two clerks on one saved sale: the second's window, not reloaded, is told why
// its save is refused, keeps its change, and shows the other clerk's bill once
// refreshed, the lines in the order they were entered.
TEST_F(BillKeys, ASaveOfABillAnotherClerkChangedIsRefusedWithItsReason) {
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    for (const char* code : {"0004", "0008", "0001"}) Type(code, true);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    const int64_t bill = h->BillId;

    // the other clerk sets line 1 to 3 and saves
    {
        test::Client other(static_cast<uint16_t>(w->env.server.Port()));
        auto data = other.bill->GetBillData(bill, nullptr);
        data::DataStreamReader r(data->data);
        auto head = r.ReadTable("Bill");
        auto lines = r.ReadTable("BillDetail");
        ASSERT_TRUE(lines->Locate("GOODS_ID", Variant(int64_t(10306))));
        const double price = lines->Value("PRICE").AsDouble();
        lines->Edit();
        lines->SetValue("QTY", Variant(3.0));
        lines->SetValue("TOTALMONEY", Variant(Currency::FromDouble(3 * price)));
        lines->Post();
        head->First();
        head->Edit();
        head->SetValue("TOTALMONEY", Variant(Currency::FromDouble(head->Value("TOTALMONEY").AsDouble() + 2 * price)));
        head->Post();
        data::DataStreamWriter wr;
        wr.WriteDelta(head->GetDelta());
        wr.WriteDelta(lines->GetDelta());
        remoting::Binary deltas(wr.Finish());
        ASSERT_EQ(test::ServerMessage([&] { other.bill->SaveBillData(bill, &deltas, false); }), "(no error)");
    }

    // this window sets line 2 to 5 and saves: refused, with the reason; the change stays
    TypeQty(*f, 1, "5");
    w->c.dialogs.clear();
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(w->c.Said("保存单据失败! 单据已被其他用户修改，请重新打开")) << ::testing::PrintToString(w->c.Texts());
    if (!w->c.dialogs.empty()) {
        const TqxDialogRequest& said = w->c.dialogs.back();
        TfmMessageDialog box(said.Text, said.Caption, said.Kind, said.Buttons, 0);
        Shot("sale-save-conflict.png", &box);
    }
    EXPECT_TRUE(h->Modified());
    EXPECT_EQ(f->cdsBillDetail.RowValues(1).at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("QTY"))).AsDouble(), 5);
    // refreshed: the other clerk's bill, lines as entered
    w->c.answer = [](const TqxDialogRequest&) { return pdrOk; };
    ASSERT_TRUE(f->ExecuteAction("actRefresh"));
    std::vector<int64_t> goods;
    std::vector<double> qty;
    for (int i = 0; i < f->cdsBillDetail.RecordCount(); ++i) {
        goods.push_back(GoodsOfLine(*f, i));
        qty.push_back(f->cdsBillDetail.RowValues(i).at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("QTY"))).AsDouble());
    }
    EXPECT_EQ(goods, (std::vector<int64_t>{10306, 10311, 10301}));
    EXPECT_EQ(qty, (std::vector<double>{3, 1, 1}));
    EXPECT_FALSE(h->Modified());
    // now it saves
    TypeQty(*f, 1, "5");
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    ActionController().CloseAction("销售单", false);
}

// Moving through a saved bill, by Tab and Enter through the header and into
// the grid and back, changes nothing: 保存 stays off, 审核 on; after the
// connection was lost and made again the bill is still unchanged.
TEST_F(BillKeys, MovingThroughASavedBillAndAReconnectChangeNothing) {
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    for (const char* code : {"0004", "0001"}) Type(code, true);
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    const int64_t bill = h->BillId;
    w->c.answer = [](const TqxDialogRequest&) { return pdrOk; };
    ASSERT_TRUE(f->ExecuteAction("actRefresh"));  // as opened from the bill list
    auto unchanged = [&](const char* after) {
        f->UpdateActions();
        EXPECT_FALSE(h->Modified()) << after;
        EXPECT_FALSE(f->actSave->isEnabled()) << after;
        EXPECT_TRUE(f->actAudit->isEnabled()) << after;
    };
    unchanged("opened");
    f->GetFocusControl()->setFocus();
    // round the header and into the grid
    for (int i = 0; i < 25 && !InGrid(*f); ++i) Press(Qt::Key_Tab);
    ASSERT_TRUE(InGrid(*f)) << FocusName();
    unchanged("Tab");
    for (int i = 0; i < 6; ++i) Press(Qt::Key_Backtab, Qt::ShiftModifier);
    unchanged("Shift+Tab");
    f->GetFocusControl()->setFocus();
    for (int i = 0; i < 25 && !InGrid(*f); ++i) Press(Qt::Key_Return);
    unchanged("Enter");
    // the connection lost and made again (the question answered yes)
    Framework().SetConnected(false);
    w->c.dialogs.clear();
    w->c.answer = [](const TqxDialogRequest& r) { return r.Buttons.front() == pbtYes ? pdrYes : pdrOk; };
    RunGuarded([] { Framework().CheckConnection(); });  // as any command of the window does first
    EXPECT_TRUE(Framework().Connected()) << ::testing::PrintToString(w->c.Texts());
    unchanged("reconnected");
    EXPECT_EQ(h->BillId, bill);
    w->c.dialogs.clear();
    ActionController().CloseAction("销售单", true);
    EXPECT_FALSE(w->c.Said("单据内容已经改变，是否保存？")) << ::testing::PrintToString(w->c.Texts());
}

// 运费合计 10.01 shared by 自动分摊 over four lines shows each share as it is
// stored, 2.5025, so the shares a clerk sees add up to the freight.
TEST_F(BillKeys, FreightSharesShowTheFigureTheyAreStoredWith) {
    TqxBillActionForm* f = OpenFunction("采购单");
    ASSERT_NE(f, nullptr);
    Press(Qt::Key_N, Qt::ControlModifier);
    auto focusOn = [f](const char* name) { return [f, name] { return QApplication::focusWidget() == f->GetFormControl(name); }; };
    ASSERT_TRUE(TabTo(focusOn("edPartner"))) << FocusName();
    Type("G001", true);
    ASSERT_TRUE(TabTo(focusOn("edStoreHouse"))) << FocusName();
    Type("MDCK", true);
    ASSERT_TRUE(TabTo(focusOn("edOperator"))) << FocusName();
    Type("LS", true);
    ASSERT_TRUE(TabTo(focusOn("edOtherFeePartner"))) << FocusName();
    Type("G001", true);
    ASSERT_TRUE(TabTo(focusOn("edTotalOtherFee"))) << FocusName();
    Type("10.01", true);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    for (const char* code : {"0001", "0002", "0004", "0005"}) Type(code, true);
    ASSERT_EQ(f->cdsBill.Value("TOTALMONEY1").AsCurrency().ToString(), "10.01");
    // the empty line the keys wait on is no line of the bill
    ASSERT_EQ(f->cdsBillDetail.RecordCount(), 5);
    EXPECT_TRUE(f->findChild<QLabel*>("lbDetailFooter")->text().endsWith(QString::fromUtf8("共计4条明细")))
        << f->findChild<QLabel*>("lbDetailFooter")->text().toStdString();
    // Ctrl+↑ to the header, Tab to 自动分摊 and Enter presses it
    Press(Qt::Key_Up, Qt::ControlModifier);
    auto* assign = f->findChild<QToolButton*>("btnAutoAssignOtherFee");
    ASSERT_TRUE(TabTo([assign] { return QApplication::focusWidget() == assign; })) << FocusName();
    Press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), assign) << FocusName();
    Shot("freight-assigned-by-enter.png");
    QTableView* grid = f->GetBillGrid();
    const int share = f->GetGridColumnByName("cvBillDetailTOTALMONEY3");
    double sum = 0;
    for (int row = 0; row < 4; ++row) {
        const QString shown = grid->model()->index(row, share).data().toString();
        EXPECT_EQ(shown.toStdString(), "2.5025") << row;
        sum += shown.toDouble();
    }
    EXPECT_NEAR(sum, 10.01, 1e-9);
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(f->GetBillAction()->Modified()) << ::testing::PrintToString(w->c.Texts());
    ActionController().CloseAction("采购单", false);
}

// The partner window on a 1024- and a 1366-pixel screen shows whole names:
// 往来单位名称 is as wide as its longest name, the four extension properties take
// little room; also when it first opened on a text no partner has (MDCK typed
// into 往来单位) and the keyword was then cleared with the keys, and when it
// opens again afterwards (no narrow width was kept as the user's).
TEST_F(BillKeys, PartnerSelectionShowsWholeNames) {
    for (const int screen : {1024, 1366}) {
        SCOPED_TRACE(screen);
        SetAssumedScreenWidth(screen);
        w->c.window.resize(screen, 768);
        QCoreApplication::processEvents();
        TqxBillActionForm* f = OpenFunction("销售单");
        ASSERT_NE(f, nullptr);
        Press(Qt::Key_N, Qt::ControlModifier);
        for (const char* typed : {"MDCK", ""}) {
            SCOPED_TRACE(typed);
            ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edPartner"); }))
                << FocusName();
            int widest = 0, column = 0, extension = 0;
            std::string cut;
            test::ScriptedModals selector([&](QDialog& d) {
                ShowModal(d);
                if (*typed) {
                    // the keyword cleared: every partner listed
                    Press(Qt::Key_A, Qt::ControlModifier);
                    Press(Qt::Key_Backspace);
                }
                auto* grid = d.findChild<QTableView*>("cvPartner");
                if (!grid) return int(QDialog::Rejected);
                int name = -1;
                for (int c = 0; c < grid->model()->columnCount(); ++c) {
                    const QString caption = grid->model()->headerData(c, Qt::Horizontal).toString();
                    if (caption == QString::fromUtf8("往来单位名称")) name = c;
                    if (caption == QString::fromUtf8("扩展属性一")) extension = grid->columnWidth(c);
                }
                if (name < 0) return int(QDialog::Rejected);
                column = grid->columnWidth(name);
                for (int r = 0; r < grid->model()->rowCount(); ++r) {
                    if (grid->isRowHidden(r)) continue;
                    const QString text = grid->model()->index(r, name).data().toString();
                    const int wide = grid->fontMetrics().horizontalAdvance(text) +
                                     2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2;
                    if (wide > widest) {
                        widest = wide;
                        cut = text.toStdString();
                    }
                }
                d.hide();
                return int(QDialog::Rejected);
            });
            if (*typed)
                Type(typed, true);
            else
                Press(Qt::Key_Return);  // the empty 往来单位 lists every partner
            ASSERT_EQ(selector.shown, 1);
            EXPECT_GE(column, widest) << cut;
            EXPECT_GT(widest, 0);
            EXPECT_LT(extension, column);
            KeyWindow();
        }
        ActionController().CloseAction("销售单", false);
    }
    SetAssumedScreenWidth(1366);
    w->c.window.resize(1366, 768);
}

// On a 1024-pixel screen the sale's header items stand apart: no caption under
// an editor, the payment box and its "…" button clear of 整单折扣(%).
TEST_F(BillKeys, TheHeaderItemsStandApartAt1024Pixels) {
    SetAssumedScreenWidth(1024);
    w->c.window.resize(1024, 768);
    QCoreApplication::processEvents();
    TqxBillActionForm* f = OpenFunction("销售单");
    ASSERT_NE(f, nullptr);
    QCoreApplication::processEvents();
    EXPECT_LE(w->c.window.width(), 1024) << "the header never widens the window past the screen";
    std::vector<QWidget*> parts;
    for (QWidget* child : f->lcBill->findChildren<QWidget*>())
        if (child->isVisibleTo(f) && (child->parentWidget() == f->lcBill || child->objectName() == "btnPayment"))
            parts.push_back(child);
    ASSERT_GT(parts.size(), 10u);
    auto rect = [f](QWidget* w) { return QRect(w->mapTo(f->lcBill, QPoint(0, 0)), w->size()); };
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j) {
            if (parts[i]->isAncestorOf(parts[j]) || parts[j]->isAncestorOf(parts[i])) continue;
            EXPECT_FALSE(rect(parts[i]).intersects(rect(parts[j])))
                << parts[i]->objectName().toStdString() << " and " << parts[j]->objectName().toStdString();
        }
    // every item within the window's width
    for (QWidget* p : parts) EXPECT_LE(rect(p).right(), f->lcBill->width()) << p->objectName().toStdString();
    Shot("sale-1024.png");
    ActionController().CloseAction("销售单", false);
    SetAssumedScreenWidth(1366);
    w->c.window.resize(1366, 768);
}

// Twenty scans of one barcode at scanner speed: where the account set keeps
// one line per goods (CanMultiInfo off) they make one line of 20; where it
// allows several lines (the demo's setting), twenty lines of 1.
TEST_F(BillKeys, RepeatedScansOfOneGoodsMakeOneLineWhereTheAccountSetSaysSo) {
    for (const bool several : {false, true}) {
        SCOPED_TRACE(several ? "several lines allowed" : "one line per goods");
        ClientConfig().CanMultiInfo = several;
        TqxBillActionForm* f = KeyedSaleHeader();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
        for (int i = 0; i < 20; ++i) Type("6901234567056", true);  // 奥利奥夹心饼干
        std::vector<double> lines;
        const data::DataTable& d = f->cdsBillDetail;
        for (int r = 0; r < d.RecordCount(); ++r)
            if (GoodsOfLine(*f, r) == 10306) lines.push_back(d.RowValues(r).at(static_cast<size_t>(d.FieldIndex("QTY"))).AsDouble());
        EXPECT_EQ(lines, several ? std::vector<double>(20, 1.0) : std::vector<double>{20.0});
        EXPECT_TRUE(InGrid(*f)) << FocusName();
        ActionController().CloseAction("销售单", false);
    }
    ClientConfig().CanMultiInfo = true;
}

// Thirteen codes at a scanner's speed, the batch goods 0003 among them: every
// key is queued before the first look-up; the batch window opens on 0003 and
// takes its highlighted batch with Enter; the codes typed meanwhile wait and
// go on into the lines after it: thirteen lines, in the order scanned.
TEST_F(BillKeys, ThirteenCodesAtScannerSpeedWithABatchGoodsMakeThirteenLines) {
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    int batches = 0;
    test::ScriptedModals windows([&](QDialog& d) {
        ShowModal(d);
        ++batches;
        Press(Qt::Key_Return);
        return d.result();
    });
    const std::vector<std::pair<std::string, int64_t>> scans = {
        {"0001", 10301}, {"0002", 10303}, {"0004", 10306}, {"0003", 10305}, {"0005", 10307},
        {"0006", 10308}, {"0008", 10311}, {"0001-24", 10302}, {"0002-24", 10304}, {"0006-10", 10309},
        {"6901234567001", 10301}, {"6901234567056", 10306}, {"0008", 10311}};
    std::string keys;
    for (const auto& s : scans) keys += s.first + "\r";
    Type(keys);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(batches, 1);
    std::vector<int64_t> lines, wanted;
    for (int i = 0; i < f->cdsBillDetail.RecordCount(); ++i)
        if (GoodsOfLine(*f, i)) lines.push_back(GoodsOfLine(*f, i));
    for (const auto& s : scans) wanted.push_back(s.second);
    EXPECT_EQ(lines, wanted) << "every code on its line";
    KeyWindow();
    EXPECT_TRUE(InGrid(*f)) << FocusName();
    ActionController().CloseAction("销售单", false);
}

namespace {

// A serial window opened from the grid: shown as the window manager shows a
// dialog, its focus and title noted, ten numbers scanned at a scanner's speed,
// then Enter in the emptied serial field.
struct SerialScans {
    std::string title, focus;
    int rows = 0, result = -1;
    std::vector<std::string> codes;
    int Run(QDialog& d) {
        ShowModal(d);
        title = d.windowTitle().toStdString();
        focus = FocusName();
        std::string keys;
        for (const std::string& c : codes) keys += c + "\r";
        Type(keys);
        if (auto* w = dynamic_cast<TfmSequenceCode*>(&d)) {
            rows = 0;
            for (int i = 0; i < w->Model().Rows().RecordCount(); ++i)
                if (w->Model().Rows().RowValues(i)[3].AsInt64Def(0) == 1) ++rows;
        }
        Press(Qt::Key_Return);
        result = d.result();
        d.hide();
        return result;
    }
};

// Phones with these numbers bought into 门店仓库 by a purchase keyed and posted.
void BuyPhones(const std::vector<std::string>& numbers) {
    TqxBillActionForm* f = OpenFunction("采购单");
    ASSERT_NE(f, nullptr);
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edPartner"); }));
    Type("G001", true);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edStoreHouse"); }));
    Type("MDCK", true);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edOperator"); }));
    Type("LS", true);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    SerialScans scans;
    scans.codes = numbers;
    {
        test::ScriptedModals window([&](QDialog& d) { return scans.Run(d); });
        Type("0007", true);
    }
    OpenCell(*f, 0, "cvBillDetailPRICE");
    Type("2500", true);
    KeyWindow();
    Press(Qt::Key_S, Qt::ControlModifier);
    Press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(f->GetBillAction()->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    ActionController().CloseAction("采购单", false);
}

}  // namespace

// Ten phones bought and sold by scanning: the goods code, then its ten serial
// numbers scanned back to back into 序列号生成 (purchase) and 序列号选择 (sale),
// each window starting in its serial field; ten numbers each, no false "empty"
// tip, and Enter in the empty field confirms the window.
TEST_F(BillKeys, TenSerialsScannedBackToBackMakeTenAndEnterConfirms) {
    std::vector<std::string> codes;
    for (int i = 1; i <= 10; ++i) codes.push_back("KSN" + std::to_string(880000 + i));
    for (const char* function : {"采购单", "销售单"}) {
        SCOPED_TRACE(function);
        TqxBillActionForm* f = OpenFunction(function);
        ASSERT_NE(f, nullptr);
        TqxBillActionHandler* h = f->GetBillAction();
        Press(Qt::Key_N, Qt::ControlModifier);
        auto focusOn = [f](const char* name) { return [f, name] { return QApplication::focusWidget() == f->GetFormControl(name); }; };
        ASSERT_TRUE(TabTo(focusOn("edPartner"))) << FocusName();
        Type(std::string(function) == "采购单" ? "G001" : "K001", true);
        ASSERT_TRUE(TabTo(focusOn("edStoreHouse"))) << FocusName();
        Type("MDCK", true);
        ASSERT_TRUE(TabTo(focusOn("edOperator"))) << FocusName();
        Type("LS", true);
        ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
        SerialScans scans;
        scans.codes = codes;
        test::ScriptedModals window([&](QDialog& d) { return scans.Run(d); });
        w->c.dialogs.clear();
        Type("0007", true);
        ASSERT_EQ(window.shown, 1);
        EXPECT_EQ(scans.title, std::string(function) == "采购单" ? "序列号生成" : "序列号选择");
        EXPECT_EQ(scans.focus, "edManual (QLineEdit)") << "scans go into the serial field from the start";
        EXPECT_EQ(scans.rows, 10);
        EXPECT_EQ(scans.result, int(QDialog::Accepted)) << "Enter in the empty field confirms";
        EXPECT_FALSE(w->c.Said("序列号不能为空!")) << ::testing::PrintToString(w->c.Texts());
        ASSERT_GE(f->cdsBillDetail.RecordCount(), 1);
        EXPECT_EQ(f->cdsBillDetail.RowValues(0).at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("QTY"))).AsDouble(), 10);
        if (std::string(function) == "采购单") {
            OpenCell(*f, 0, "cvBillDetailPRICE");
            Type("2500", true);
        }
        KeyWindow();
        Press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
        Press(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(h->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
        ActionController().CloseAction(function, false);
    }
}

// A purchase with freight and a sale with its received amount, keyed: the
// lines, Ctrl+↑ to the header for 运费合计 (shared by 自动分摊, reached with Tab
// and Space) or 收款金额, Ctrl+↓ back to the lines for one more code, Ctrl+S,
// Ctrl+A. Then 单据查询 finds the sale by its code (typed, F5) and Enter on its
// row opens it in the sale window.
TEST_F(BillKeys, APurchaseWithFreightAndASaleWithItsReceivedAmountAreKeyedAndTheSaleIsFoundAgain) {
    auto focusOn = [](TqxBillActionForm* f, const char* name) {
        return [f, name] { return QApplication::focusWidget() == f->GetFormControl(name); };
    };
    auto keyedHeader = [&](const char* function, const char* partner) {
        TqxBillActionForm* f = OpenFunction(function);
        if (!f) return f;
        Press(Qt::Key_N, Qt::ControlModifier);
        EXPECT_TRUE(TabTo(focusOn(f, "edPartner"))) << FocusName();
        Type(partner, true);
        EXPECT_TRUE(TabTo(focusOn(f, "edStoreHouse"))) << FocusName();
        Type("MDCK", true);
        EXPECT_TRUE(TabTo(focusOn(f, "edOperator"))) << FocusName();
        Type("LS", true);
        EXPECT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
        return f;
    };
    auto goods = [](TqxBillActionForm& f) {
        std::vector<int64_t> g;
        for (int i = 0; i < f.cdsBillDetail.RecordCount(); ++i)
            if (GoodsOfLine(f, i)) g.push_back(GoodsOfLine(f, i));
        return g;
    };

    // the purchase
    TqxBillActionForm* f = keyedHeader("采购单", "G001");
    ASSERT_NE(f, nullptr);
    Type("0001\r0002\r0004\r");
    Press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), f->GetFormControl("edOperator")) << "the header field typed into last; " << FocusName();
    ASSERT_TRUE(TabTo(focusOn(f, "edOtherFeePartner"))) << FocusName();
    Type("G001", true);
    ASSERT_TRUE(TabTo(focusOn(f, "edTotalOtherFee"))) << FocusName();
    Type("10.01", true);
    Press(Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(InGrid(*f)) << FocusName();
    Type("0005\r");
    EXPECT_EQ(goods(*f), (std::vector<int64_t>{10301, 10303, 10306, 10307}));
    Press(Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->findChild<QToolButton*>("btnAutoAssignOtherFee"); }))
        << FocusName();
    Press(Qt::Key_Space);
    double shares = 0;
    const data::DataTable& d = f->cdsBillDetail;
    for (int i = 0; i < d.RecordCount(); ++i)
        shares += d.RowValues(i).at(static_cast<size_t>(d.FieldIndex("TOTALMONEY3"))).AsDoubleDef(0);
    EXPECT_NEAR(shares, 10.01, 1e-9) << "自动分摊 by its key";
    for (int i = 0; i < 20 && !focusOn(f, "edCurMoney")(); ++i) Press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(focusOn(f, "edCurMoney")()) << "Shift+Tab back to 付款金额; " << FocusName();
    Type("20", true);
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(f->GetBillAction()->Modified()) << ::testing::PrintToString(w->c.Texts());
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(f->cdsBill.Value("TOTALMONEY1").AsCurrency().ToString(), "10.01");
    EXPECT_EQ(f->cdsBill.Value("CURMONEY").AsCurrency().ToString(), "20");
    ActionController().CloseAction("采购单", false);

    // the sale
    f = keyedHeader("销售单", "K001");
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    Type("0001\r0004\r");
    Press(Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(TabTo(focusOn(f, "edCurMoney"))) << FocusName();
    EXPECT_EQ(f->FindLayoutItemOf(f->GetFormControl("edCurMoney"))->text().toStdString(), "收款金额");
    Type("10", true);
    Press(Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(InGrid(*f)) << FocusName();
    Type("0008\r");
    EXPECT_EQ(goods(*f), (std::vector<int64_t>{10301, 10306, 10311}));
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    Press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(h->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(f->cdsBill.Value("CURMONEY").AsCurrency().ToString(), "10");
    const int64_t sale = h->BillId;
    const std::string code = f->cdsBill.Value("CODE_").AsString();
    ActionController().CloseAction("销售单", false);

    // 单据查询 (opened from the menu, the focus on the main window's own controls):
    // the code typed, F5, Enter on the row
    auto* outside = new QLineEdit(w->c.window.statusBar());
    new QLineEdit(outside);  // next in the window's Tab chain
    w->c.window.statusBar()->addWidget(outside);
    outside->show();
    KeyWindow();
    outside->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(ActionController().ExecuteAction("单据查询"));
    auto* qh = dynamic_cast<TqxQueryActionHandler*>(ActionRepository().GetActionHandler("单据查询"));
    ASSERT_NE(qh, nullptr);
    auto* q = dynamic_cast<TfmQueryAction*>(qh->GetActionForm());
    ASSERT_NE(q, nullptr);
    auto* codeBox = q->findChild<QLineEdit*>("edBillCode");
    ASSERT_NE(codeBox, nullptr);
    KeyWindow();
    EXPECT_TRUE(q->isAncestorOf(QApplication::focusWidget())) << "the keys go to the query window; " << FocusName();
    ASSERT_TRUE(TabTo([codeBox] { return QApplication::focusWidget() == codeBox; })) << FocusName();
    Type(code);
    Press(Qt::Key_F5);
    ASSERT_EQ(q->cdsQuery.RecordCount(), 1) << ::testing::PrintToString(w->c.Texts());
    KeyWindow();
    EXPECT_TRUE(QApplication::focusWidget() == q->gdQuery) << "the query leaves the focus on its rows; " << FocusName();
    Press(Qt::Key_Return);
    auto* opened = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("销售单"));
    ASSERT_NE(opened, nullptr) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(opened->BillId, sale);
    EXPECT_EQ(opened->GetBillStatus(), bsAudited);
    ActionController().CloseAction("销售单", false);
    ActionController().CloseAction("单据查询", true);
    delete outside;
}

// The questions before posting take Enter as 取消, the choice that posts nothing:
// 低于成本价提示 for a line sold below its cost and 负库存提示 for a line beyond
// the stock, each shown over the sale. 继续 answers the keys as the other
// questions' choices do: Tab reaches it from the rows (Enter there still
// chooses 取消), Space presses it, and its letter Y chooses it.
TEST_F(BillKeys, TheQuestionsBeforePostingAnswerKeysAndEnterPostsNothing) {
    ClientConfig().TipWhenNegativeStock = true;
    ClientConfig().TipWhenBelowCostPrice = true;
    struct Case {
        const char* window;
        const char* qty;
        const char* price;
        bool byLetter;  // 继续 by Y, else by Tab and Space
    };
    for (const Case& c : {Case{"fmBelowCostPrice", "1", "0.5", false}, Case{"fmBelowCostPrice", "1", "0.5", true},
                          Case{"fmNegativeStock", "5000", "30", true}}) {
        SCOPED_TRACE(std::string(c.window) + (c.byLetter ? " Y" : " Tab, Space"));
        TqxBillActionForm* f = KeyedSaleHeader();
        ASSERT_NE(f, nullptr);
        TqxBillActionHandler* h = f->GetBillAction();
        ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
        Type("0008", true);
        TypeQty(*f, 0, c.qty);
        OpenCell(*f, 0, "cvBillDetailPRICE");
        Type(c.price, true);
        KeyWindow();
        Press(Qt::Key_S, Qt::ControlModifier);
        ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
        std::vector<std::string> shown;
        bool cont = false;
        std::string tabbedTo;
        test::ScriptedModals question([&](QDialog& d) {
            ShowModal(d);
            shown.push_back(d.objectName().toStdString());
            if (!cont) {
                // Tab goes to 继续; Enter there is still 取消
                Press(Qt::Key_Tab);
                tabbedTo = FocusName();
                Press(Qt::Key_Return);
            } else if (c.byLetter) {
                // Y typed alone (a person's key, taken once no other follows it)
                Press(Qt::Key_Y);
                test::WaitUntil([&] { return d.result() == QDialog::Accepted; }, std::chrono::seconds(2));
            } else {
                Press(Qt::Key_Tab);
                Press(Qt::Key_Space);
            }
            const int r = d.result();
            d.hide();
            return r;
        });
        Press(Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(shown, std::vector<std::string>{c.window});
        EXPECT_EQ(tabbedTo, "btnOk (QPushButton)");
        EXPECT_EQ(h->GetBillStatus(), bsNormal) << "Enter posts nothing";
        cont = true;
        shown.clear();
        Press(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(shown, std::vector<std::string>{c.window});
        EXPECT_EQ(h->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
        ActionController().CloseAction("销售单", false);
    }
    ClientConfig().TipWhenNegativeStock = false;
    ClientConfig().TipWhenBelowCostPrice = false;
}

// A sale return built from a sale by its key (F8): the bills to take listed
// under captions, their codes whole, the customer's bills first; the sale taken
// with Enter, one of its lines left out with Space. 成交金额 is the taken lines'
// sum, F12 on the phone's line shows its serial number, and once the return is
// posted the sale's window shows the customer's new 应收 when it comes to the front.
TEST_F(BillKeys, ASaleReturnTakenFromASaleByKeys) {
    // one phone bought with its number, then sold with two other goods
    ASSERT_NO_FATAL_FAILURE(BuyPhones({"KRT000001"}));
    TqxBillActionForm* sale = KeyedSaleHeader();
    ASSERT_NE(sale, nullptr);
    ASSERT_TRUE(TabTo([sale] { return InGrid(*sale); })) << FocusName();
    {
        SerialScans scans;
        scans.codes = {"KRT000001"};
        test::ScriptedModals window([&](QDialog& d) { return scans.Run(d); });
        Type("0007", true);
        ASSERT_EQ(window.shown, 1);
    }
    Type("0001\r0004\r");
    KeyWindow();
    Press(Qt::Key_S, Qt::ControlModifier);
    Press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(sale->GetBillAction()->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    const std::string saleCode = sale->cdsBill.Value("CODE_").AsString();
    const std::string owedBefore = sale->lbAccountInfo->text().toStdString();
    ASSERT_FALSE(owedBefore.empty());

    // the return, its partner first, then F8
    TqxBillActionForm* f = OpenFunction("销售退货单");
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edPartner"); }));
    Type("K001", true);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edOperator"); }));
    Type("LS", true);
    std::vector<std::string> captions, partners;
    bool codesWhole = true;
    int picked = 0;
    test::ScriptedModals windows([&](QDialog& d) {
        ShowModal(d);
        auto* grid = d.findChild<QTableView*>();
        if (!grid) return int(QDialog::Rejected);
        QAbstractItemModel* m = grid->model();
        auto column = [&](const char* caption) {
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(caption)) return c;
            return -1;
        };
        if (d.objectName() == "fmRefBill") {
            for (int c = 0; c < m->columnCount(); ++c)
                if (!grid->isColumnHidden(c)) captions.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
            const int code = column("单据编号"), partner = column("往来单位");
            if (code < 0 || partner < 0) return int(QDialog::Rejected);
            for (int r = 0; r < m->rowCount(); ++r) {
                partners.push_back(m->index(r, partner).data().toString().toStdString());
                const QString text = m->index(r, code).data().toString();
                if (grid->fontMetrics().horizontalAdvance(text) > grid->columnWidth(code)) codesWhole = false;
            }
            // Down to the sale. A y typed on the list searches it and leaves 继 续[&Y]
            // alone; typed on 取 消, where letters do nothing, it presses 继 续.
            for (int r = 0; r < m->rowCount() && grid->currentIndex().data().toString().toStdString() != saleCode; ++r)
                Press(Qt::Key_Down);
            QTest::qWait(200);
            Press(Qt::Key_Y);
            if (!d.isVisible() || grid->currentIndex().data().toString().toStdString() != saleCode) {
                ADD_FAILURE() << "y on the list took a bill";
                return int(QDialog::Rejected);
            }
            auto* cancel = d.findChild<QPushButton*>("btnCancel");
            if (!TabTo([cancel] { return QApplication::focusWidget() == cancel; })) return int(QDialog::Rejected);
            ShotOf("refbill-before-y.png", d);
            ++picked;
            Press(Qt::Key_Y);
            if (!QTest::qWaitFor([&d] { return !d.isVisible(); }, 5000)) ADD_FAILURE() << "y on 取 消 pressed nothing";
        } else {
            // the lines: Down to 奥利奥 (the third), Space leaves it out, Enter takes the others
            Press(Qt::Key_Down);
            Press(Qt::Key_Down);
            Press(Qt::Key_Space);
            ++picked;
            Press(Qt::Key_Return);
        }
        const int r = d.result();
        d.hide();
        return r;
    });
    Press(Qt::Key_F8);
    ASSERT_EQ(picked, 2) << ::testing::PrintToString(w->c.Texts());
    for (const std::string& c : captions) EXPECT_EQ(c.find('_'), std::string::npos) << c;
    EXPECT_TRUE(codesWhole);
    ASSERT_FALSE(partners.empty());
    EXPECT_EQ(partners.front(), "明珠超市") << "the customer's own bills first";
    std::vector<int64_t> lines;
    for (int i = 0; i < f->cdsBillDetail.RecordCount(); ++i) lines.push_back(GoodsOfLine(*f, i));
    ASSERT_EQ(lines, (std::vector<int64_t>{10310, 10301}));
    const std::string lineSum = FormatCurr(ClientConfig().MoneyFormat, f->Editor().LinesMoney());
    EXPECT_EQ(qobject_cast<QLineEdit*>(f->GetFormControl("edTotalMoney"))->text().toStdString(), lineSum)
        << "成交金额 is the taken lines' money";

    // F12 on the phone's line shows its number
    std::vector<std::string> serials;
    test::ScriptedModals serialWindow([&](QDialog& d) {
        if (auto* s = dynamic_cast<TfmSequenceCode*>(&d))
            for (int i = 0; i < s->Model().Rows().RecordCount(); ++i)
                serials.push_back(s->Model().Rows().RowValues(i)[0].AsStringDef(""));
        return int(QDialog::Rejected);
    });
    w->c.dialogs.clear();
    OpenCell(*f, 0, "cvBillDetailQTY");
    Press(Qt::Key_F12);
    EXPECT_FALSE(w->c.Said("非序列号管理商品不能查看序列号!")) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(serials, std::vector<std::string>{"KRT000001"});

    KeyWindow();
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    Press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(h->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(qobject_cast<QLineEdit*>(f->GetFormControl("edTotalMoney"))->text().toStdString(), lineSum);
    const std::string owedAfterReturn = f->lbAccountInfo->text().toStdString();
    EXPECT_NE(owedAfterReturn, owedBefore);

    // the sale's window to the front shows the customer's figures as they are now
    ASSERT_TRUE(ActionController().ExecuteAction("销售单"));
    QCoreApplication::processEvents();
    EXPECT_EQ(sale->lbAccountInfo->text().toStdString(), owedAfterReturn);
    ActionController().CloseAction("销售退货单", false);
    ActionController().CloseAction("销售单", false);
}

namespace {

// The goods of the lines, in order.
std::vector<int64_t> LineGoods(TqxBillActionForm& f) {
    std::vector<int64_t> g;
    for (int i = 0; i < f.cdsBillDetail.RecordCount(); ++i)
        if (GoodsOfLine(f, i)) g.push_back(GoodsOfLine(f, i));
    return g;
}

// The serial numbers of all the bill's lines, in order (the table shows one line's at a time).
std::vector<std::string> Serials(TqxBillActionForm& f) {
    std::vector<std::string> codes;
    data::DataTable& s = f.cdsSequenceDetail;
    const bool filtered = s.Filtered();
    s.SetFiltered(false);
    for (int i = 0; s.Active() && i < s.RecordCount(); ++i)
        codes.push_back(s.RowValues(i).at(static_cast<size_t>(s.FieldIndex("SequenceCode"))).AsStringDef(""));
    s.SetFiltered(filtered);
    return codes;
}

// The texts typed into a window's own controls (each key once, where it was
// delivered first).
struct KeysReaching : QObject {
    QWidget& window;
    std::string typed;
    std::set<const QEvent*> seen;
    explicit KeysReaching(QWidget& w) : window(w) { qApp->installEventFilter(this); }
    ~KeysReaching() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* widget = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::KeyPress && widget && widget->window() == &window && seen.insert(e).second)
            typed += static_cast<QKeyEvent*>(e)->text().toStdString();
        return false;
    }
};

// The numbers a serial window has chosen (typed, scanned or ticked).
int Chosen(TfmSequenceCode& w) {
    int n = 0;
    const data::DataTable& rows = w.Model().Rows();
    for (int i = 0; i < rows.RecordCount(); ++i)
        n += rows.RowValues(i).at(static_cast<size_t>(rows.FieldIndex("Selected"))).AsInt64Def(0) == 1;
    return n;
}

std::vector<std::string> Split(const std::string& keys) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : keys) {
        if (c != '\r') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

// A phone, its serial number and the Return that confirms, then the batch goods
// 0003 and the Return that takes its batch, then 0008, all scanned before the
// first look-up (a scanner's speed): the keys typed after the serial window was
// asked for go into it, in order (the number, then the confirming Return) and not
// onto the bill; the codes after it go on into the lines; the batch window takes
// the Return typed for it and leaves the scan after it to the bill. Three lines,
// the phone with its number; nobody pressed a key at either window.
TEST_F(BillKeys, ASerialAndItsReturnsScannedAheadOfTheSerialWindowGoIntoIt) {
    ASSERT_NO_FATAL_FAILURE(BuyPhones({"KNS100001"}));
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    std::vector<std::string> windowsShown;
    test::ScriptedModals windows([&](QDialog& d) {
        ShowModal(d);
        windowsShown.push_back(dynamic_cast<TfmSequenceCode*>(&d) ? "serial" : d.objectName().toStdString());
        // The window works on the keys typed ahead of it, until they close it.
        for (int i = 0; i < 200 && d.isVisible(); ++i) QCoreApplication::processEvents();
        EXPECT_FALSE(d.isVisible()) << windowsShown.back() << " was not closed by the keys typed for it";
        const int r = d.isVisible() ? int(QDialog::Rejected) : d.result();
        d.hide();
        return r;
    });
    w->c.dialogs.clear();
    Type("0007\rKNS100001\r\r0003\r\r0008\r");
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(windowsShown.size(), 2u) << ::testing::PrintToString(windowsShown);
    EXPECT_EQ(windowsShown[0], "serial");
    EXPECT_EQ(LineGoods(*f), (std::vector<int64_t>{10310, 10305, 10311}));
    EXPECT_EQ(Serials(*f), std::vector<std::string>{"KNS100001"});
    EXPECT_TRUE(w->c.dialogs.empty()) << ::testing::PrintToString(w->c.Texts());
    KeyWindow();
    EXPECT_TRUE(InGrid(*f)) << FocusName();
    ActionController().CloseAction("销售单", false);
}

// Twenty scans a moment apart (a scanner's 145 ms: long enough for the window
// to have handled one before the next comes), among them two of a phone and two
// of the batch goods. A serial window takes the scans that reach it as numbers
// until the clerk presses Enter on its empty field (once it holds two); a scan
// reaching a batch window chooses its first batch with its Enter. Every scan is
// found once and whole: a line's goods, a serial number, or the keys of a batch
// choice; none is lost or cut in two. The gaps are kept by handling what each
// scan set off before the next one, not by the clock: the test runs the same on
// a busy machine.
TEST_F(BillKeys, TwentyScansAMomentApartAreEachALineASerialNumberOrABatchChoice) {
    ASSERT_NO_FATAL_FAILURE(BuyPhones({"KNS200001", "KNS200002"}));
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    const std::map<std::string, int64_t> goods = {
        {"0001", 10301},          {"0002", 10303},          {"0003", 10305},          {"0004", 10306},
        {"0005", 10307},          {"0006", 10308},          {"0007", 10310},          {"0008", 10311},
        {"0009", 10312},          {"0010", 10314},          {"0001-24", 10302},       {"0002-24", 10304},
        {"0006-10", 10309},       {"6901234567001", 10301}, {"6901234567025", 10303}, {"6901234567049", 10305},
        {"6901234567056", 10306}, {"6901234567063", 10307}, {"6901234567070", 10308}, {"6901234567094", 10310}};
    const std::vector<std::string> scans = {
        "0007", "0008", "0009", "0010", "0001", "0003", "0002", "0004", "6901234567094", "0005",
        "0006", "6901234567001", "6901234567049", "0001-24", "0002-24", "6901234567025", "0006-10",
        "6901234567056", "6901234567063", "6901234567070"};
    // The gap after a scan: every event it set off handled (a marker posted
    // behind its keys has arrived, in whatever loop runs then).
    struct Marker : QObject {
        int sent = 0, got = 0;
        bool event(QEvent* e) override {
            if (e->type() != QEvent::User) return QObject::event(e);
            ++got;
            return true;
        }
    } marker;
    auto settle = [&marker] {
        const int mine = ++marker.sent;
        QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
        for (int i = 0; i < 100000 && marker.got < mine; ++i) QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    size_t next = 0;
    auto scan = [&](QWindow* to) {
        PostKeys(to, scans[next++] + "\r");
        settle();
    };
    int serialWindows = 0, batchWindows = 0;
    std::vector<std::string> batchScans;
    test::ScriptedModals windows([&](QDialog& d) {
        ShowModal(d);
        auto* serial = dynamic_cast<TfmSequenceCode*>(&d);
        ++(serial ? serialWindows : batchWindows);
        KeysReaching keys(d);
        settle();
        // the serial window: scans until it holds two numbers, then the clerk's
        // Enter; the batch window: the next scan (or the clerk's Enter)
        bool scanned = false;
        for (int steps = 0; d.isVisible() && steps < 30; ++steps) {
            const bool clerk = next >= scans.size() || (serial ? Chosen(*serial) >= 2 : scanned);
            if (clerk) {
                PostKeys(d.windowHandle(), "\r");
                settle();
            } else {
                scan(d.windowHandle());
                scanned = true;
            }
        }
        if (!serial)
            for (const std::string& s : Split(keys.typed)) batchScans.push_back(s);
        const int r = d.result();
        d.hide();
        return r;
    });
    while (next < scans.size()) scan(KeyWindow()->windowHandle());
    settle();
    EXPECT_EQ(windows.shown, serialWindows + batchWindows);
    EXPECT_GE(serialWindows, 1);
    EXPECT_GE(batchWindows, 1) << "lines " << ::testing::PrintToString(LineGoods(*f)) << " numbers "
                               << ::testing::PrintToString(Serials(*f));
    // every scan once: the goods of the lines, the numbers and the batch choices
    std::multiset<int64_t> found, scanned;
    for (int64_t g : LineGoods(*f)) found.insert(g);
    std::vector<std::string> whole;
    for (const std::string& s : Serials(*f)) whole.push_back(s);
    for (const std::string& s : batchScans) whole.push_back(s);
    for (const std::string& s : whole) {
        EXPECT_TRUE(goods.count(s)) << "“" << s << "” is no scan whole";
        if (goods.count(s)) found.insert(goods.at(s));
    }
    for (const std::string& s : scans) scanned.insert(goods.at(s));
    EXPECT_EQ(found, scanned) << "lines " << ::testing::PrintToString(LineGoods(*f)) << ", numbers and batch keys "
                              << ::testing::PrintToString(whole);
    ActionController().CloseAction("销售单", false);
}

// Scanned, saved with Ctrl+S, scanned again: the keys go on on a new line.
// A code typed over a line that holds goods asks first: 否 puts it on a line
// of its own, 是 replaces the line's goods.
TEST_F(BillKeys, AScanAfterASaveAddsALineAndNoScanReplacesGoodsWithoutAsking) {
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    Type("0001\r0002\r");
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    KeyWindow();
    EXPECT_TRUE(InGrid(*f)) << FocusName();
    f->UpdateActions();
    EXPECT_TRUE(f->actAudit->isEnabled()) << "the line started for the next scan is no change";
    Type("0004\r");
    EXPECT_EQ(LineGoods(*f), (std::vector<int64_t>{10301, 10303, 10306}));
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(h->Modified()) << ::testing::PrintToString(w->c.Texts());
    ASSERT_TRUE(f->ExecuteAction("actRefresh"));
    EXPECT_EQ(LineGoods(*f), (std::vector<int64_t>{10301, 10303, 10306})) << "as saved";

    // over line 1's goods: asked; 否 keeps them and adds a line
    for (const TqxDialogResult answer : {pdrNo, pdrYes}) {
        w->c.dialogs.clear();
        w->c.answer = [answer](const TqxDialogRequest& r) { return r.Buttons.size() > 1 ? answer : pdrOk; };
        OpenCell(*f, 0, "cvBillDetailGOODSCODE");
        Type("0005\r");
        EXPECT_TRUE(w->c.Said("第1行已有商品“可口可乐”，要换成“0005”吗？\n是：替换这一行的商品；否：“0005”录入到新的一行。"))
            << ::testing::PrintToString(w->c.Texts());
    }
    EXPECT_EQ(LineGoods(*f), (std::vector<int64_t>{10307, 10303, 10306, 10307}));
    // Up from the line started for typing, a code over the line above: 否 puts it on
    // the line started for typing, no empty line is left between the lines.
    w->c.answer = [](const TqxDialogRequest& r) { return r.Buttons.size() > 1 ? pdrNo : pdrOk; };
    KeyWindow();
    ASSERT_TRUE(InGrid(*f)) << FocusName();
    Press(Qt::Key_Up);
    Type("0001\r");
    EXPECT_EQ(LineGoods(*f), (std::vector<int64_t>{10307, 10303, 10306, 10307, 10301}));
    int empty = 0;
    for (int i = 0; i + 1 < f->cdsBillDetail.RecordCount(); ++i) empty += GoodsOfLine(*f, i) == 0;
    EXPECT_EQ(empty, 0) << "only the last line stays ready for typing";
    ActionController().CloseAction("销售单", false);
}

// Ctrl+A in the date field of a new bill that was never saved: told so, the
// server is not asked, and what is typed next goes where it is typed.
TEST_F(BillKeys, PostingABillNeverSavedIsRefusedBeforeTheServer) {
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    auto* date = qobject_cast<QLineEdit*>(f->GetFormControl("edBillDate"));
    ASSERT_NE(date, nullptr);
    date->setFocus();
    w->c.dialogs.clear();
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w->c.Said("单据尚未保存，请先保存单据!")) << ::testing::PrintToString(w->c.Texts());
    for (const std::string& t : w->c.Texts()) EXPECT_EQ(t.find("审核失败"), std::string::npos) << t;
    EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsNormal);
    KeyWindow();
    EXPECT_EQ(QApplication::focusWidget(), date) << FocusName();
    Press(Qt::Key_End);
    Press(Qt::Key_Home, Qt::ShiftModifier);
    Type("2026-12-01");
    EXPECT_EQ(date->text().toStdString(), "2026-12-01");
    ActionController().CloseAction("销售单", false);
}

// A sale of 3 奥利奥 and 2 可口可乐. A first return takes 1 奥利奥 (可口可乐 left
// out with Space, the quantity typed) and is posted. The second return's F8,
// pressed on the line started for typing, asks nothing (no line holds goods),
// lists the sale again with its money under 收款金额, shows of each line what
// was taken and what is left, and takes what is left: 2 and 2. After Ctrl+Del
// of a line the header's 成交金额 is the lines' money at once.
TEST_F(BillKeys, AReturnAfterAnEarlierReturnOffersWhatIsLeftOfTheSale) {
    TqxBillActionForm* sale = KeyedSaleHeader();
    ASSERT_NE(sale, nullptr);
    ASSERT_TRUE(TabTo([sale] { return InGrid(*sale); })) << FocusName();
    Type("0004\r0001\r");
    TypeQty(*sale, 0, "3");
    TypeQty(*sale, 1, "2");
    KeyWindow();
    Press(Qt::Key_S, Qt::ControlModifier);
    Press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(sale->GetBillAction()->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    const std::string saleCode = sale->cdsBill.Value("CODE_").AsString();
    ActionController().CloseAction("销售单", false);

    // F8 on a new return: the sale chosen, then the lines as inLines leaves them
    std::vector<std::string> billCaptions;
    std::vector<std::vector<double>> offered;  // per line: 数量, 已调用数量, 未调用数量
    auto takeFromSale = [&](const std::function<void()>& inLines) {
        billCaptions.clear();
        offered.clear();
        test::ScriptedModals windows([&](QDialog& d) {
            ShowModal(d);
            auto* rows = dynamic_cast<TfmBillRows*>(&d);
            if (!rows) return int(QDialog::Rejected);
            QTableView* grid = rows->Grid();
            QAbstractItemModel* m = grid->model();
            if (d.objectName() == "fmRefBill") {
                for (int c = 0; c < m->columnCount(); ++c)
                    billCaptions.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
                for (int r = 0; r < m->rowCount() && grid->currentIndex().data().toString().toStdString() != saleCode; ++r)
                    Press(Qt::Key_Down);
            } else {
                const data::DataTable& t = rows->Rows();
                for (int r = 0; r < t.RecordCount(); ++r) {
                    auto v = [&](const char* f) { return t.RowValues(r).at(static_cast<size_t>(t.FieldIndex(f))).AsDoubleDef(0); };
                    offered.push_back({v("QTY"), v("QTY2"), v("LEFTQTY")});
                }
                inLines();
            }
            Press(Qt::Key_Return);
            const int r = d.result();
            d.hide();
            return r;
        });
        Press(Qt::Key_F8);
        return windows.shown;
    };
    auto newReturn = [&] {
        TqxBillActionForm* f = OpenFunction("销售退货单");
        if (!f) return f;
        Press(Qt::Key_N, Qt::ControlModifier);
        EXPECT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edPartner"); }));
        Type("K001", true);
        EXPECT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edOperator"); }));
        Type("LS", true);
        return f;
    };
    auto qty = [](TqxBillActionForm& f, int row) {
        return f.cdsBillDetail.RowValues(row).at(static_cast<size_t>(f.cdsBillDetail.FieldIndex("QTY"))).AsDouble();
    };

    // the first return: 1 奥利奥
    TqxBillActionForm* f = newReturn();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(takeFromSale([] {
                  Press(Qt::Key_Down);
                  Press(Qt::Key_Space);  // 可口可乐 stays
              }),
              2)
        << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(offered, (std::vector<std::vector<double>>{{3, 0, 3}, {2, 0, 2}}));
    ASSERT_EQ(LineGoods(*f), std::vector<int64_t>{10306});
    TypeQty(*f, 0, "1");
    KeyWindow();
    Press(Qt::Key_S, Qt::ControlModifier);
    Press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(f->GetBillAction()->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    ActionController().CloseAction("销售退货单", false);

    // the second: from the line started for typing
    f = newReturn();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    w->c.dialogs.clear();
    ASSERT_EQ(takeFromSale([] {}), 2) << "the sale is listed again; " << ::testing::PrintToString(w->c.Texts());
    EXPECT_FALSE(w->c.Said("调用单据将会覆盖所录入的明细，是否继续？"));
    EXPECT_NE(std::find(billCaptions.begin(), billCaptions.end(), "收款金额"), billCaptions.end());
    EXPECT_EQ(std::find(billCaptions.begin(), billCaptions.end(), "付款金额"), billCaptions.end());
    EXPECT_EQ(offered, (std::vector<std::vector<double>>{{3, 1, 2}, {2, 0, 2}}));
    ASSERT_EQ(LineGoods(*f), (std::vector<int64_t>{10306, 10301}));
    EXPECT_EQ(qty(*f, 0), 2);
    EXPECT_EQ(qty(*f, 1), 2);

    // Ctrl+Del on 可口可乐: the header's total follows
    auto* total = qobject_cast<QLineEdit*>(f->GetFormControl("edTotalMoney"));
    ASSERT_NE(total, nullptr);
    const std::string before = total->text().toStdString();
    OpenCell(*f, 1, "cvBillDetailQTY");
    Press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(LineGoods(*f), std::vector<int64_t>{10306});
    const std::string lines = FormatCurr(ClientConfig().MoneyFormat, f->Editor().LinesMoney());
    EXPECT_NE(lines, before);
    EXPECT_EQ(total->text().toStdString(), lines);
    ActionController().CloseAction("销售退货单", false);
}

namespace {

// The lines of a money bill: account and amount of each.
std::vector<std::pair<int64_t, double>> MoneyLines(TqxBillActionForm& f) {
    std::vector<std::pair<int64_t, double>> lines;
    const data::DataTable& d = f.cdsBillDetail;
    for (int i = 0; i < d.RecordCount(); ++i) {
        const auto& row = d.RowValues(i);
        lines.emplace_back(row.at(static_cast<size_t>(d.FieldIndex("ACCOUNT_ID"))).AsInt64Def(0),
                           row.at(static_cast<size_t>(d.FieldIndex("TOTALMONEY"))).AsDoubleDef(0));
    }
    return lines;
}

}  // namespace

// Capital letters typed as a keyboard types them: Shift held around each.
void TypeCapitals(const std::string& letters) {
    QWindow* to = KeyWindow()->windowHandle();
    for (char c : letters) {
        const int key = Qt::Key_A + (c - 'A');
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier));
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::ShiftModifier, QString(QChar(c))));
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::ShiftModifier, QString(QChar(c))));
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier));
    }
    QCoreApplication::processEvents();
}

// 付款单 and 收款单 with their header filled: Ctrl+↓ goes to the line's
// account, its code and Enter name it and move to the amount, the amount and
// Enter make the line and go on to the next line's account, where the next
// code names that line's account (the amount before stays); saved, the bill
// holds those lines. A text naming no account is refused quoting all of it, also
// typed in capitals (Shift around each letter).
TEST_F(BillKeys, MoneyLinesAreKeyedAccountCodeEnterAmountEnter) {
    const struct {
        const char* function;
        const char* partner;
        const char* account;
        int64_t accountId;
        const char* amount;
        const char* account2;
        int64_t accountId2;
        const char* amount2;
    } cases[] = {{"付款单", "G001", "1002", 1002, "300", "1001", 1001, "0.5"},
                 {"收款单", "K001", "1001", 1001, "5", "1002", 1002, "1000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        TqxBillActionForm* f = OpenFunction(c.function);
        ASSERT_NE(f, nullptr);
        Press(Qt::Key_N, Qt::ControlModifier);
        auto focusOn = [f](const char* name) { return [f, name] { return QApplication::focusWidget() == f->GetFormControl(name); }; };
        ASSERT_TRUE(TabTo(focusOn("edPartner"))) << FocusName();
        Type(c.partner, true);
        ASSERT_NE(f->cdsBill.Value("PARTNER_ID").AsInt64Def(0), 0) << FocusName();
        ASSERT_TRUE(TabTo(focusOn("edOperator"))) << FocusName();
        Type("LS", true);
        ASSERT_EQ(f->cdsBill.Value("OPERATOR_ID").AsInt64Def(0), 10002) << FocusName();
        Press(Qt::Key_Down, Qt::ControlModifier);
        ASSERT_TRUE(InGrid(*f)) << FocusName();
        EXPECT_EQ(f->GetBillGrid()->currentIndex().column(), f->GetGridColumnByName("cvBillDetailAccountId"));
        // a code of no account offered is refused in words and names nothing
        w->c.dialogs.clear();
        Type("9999", true);
        EXPECT_TRUE(w->c.Said("“9999”不是可选的账户，请输入账户名称！")) << ::testing::PrintToString(w->c.Texts());
        EXPECT_EQ(MoneyLines(*f), (std::vector<std::pair<int64_t, double>>{{0, 0}}));
        TypeCapitals(std::string(200, 'A'));
        Press(Qt::Key_Return);
        EXPECT_TRUE(w->c.Said("“" + std::string(200, 'A') + "”不是可选的账户，请输入账户名称！"))
            << ::testing::PrintToString(w->c.Texts());
        EXPECT_EQ(MoneyLines(*f), (std::vector<std::pair<int64_t, double>>{{0, 0}}));
        Type(c.account, true);
        Type(c.amount, true);
        EXPECT_EQ(f->GetBillGrid()->currentIndex(),
                  f->GetBillGrid()->model()->index(1, f->GetGridColumnByName("cvBillDetailAccountId")))
            << "Enter on the amount goes on to the next line's account; " << FocusName();
        Type(c.account2, true);
        Type(c.amount2, true);
        const std::vector<std::pair<int64_t, double>> keyed = {{c.accountId, std::stod(c.amount)},
                                                              {c.accountId2, std::stod(c.amount2)}};
        auto lines = MoneyLines(*f);
        std::erase(lines, std::pair<int64_t, double>{0, 0});  // the line started for the next account
        EXPECT_EQ(lines, keyed) << FocusName();
        Press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(f->GetBillAction()->Modified()) << ::testing::PrintToString(w->c.Texts());
        EXPECT_TRUE(InGrid(*f)) << FocusName();
        f->UpdateActions();
        EXPECT_TRUE(f->actAudit->isEnabled()) << "the line started for the next account is no change";
        // posted at once: the started line's account cell names nothing nobody chose
        Press(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
        EXPECT_EQ(MoneyLines(*f), keyed) << "as posted";
        ActionController().CloseAction(c.function, false);
    }
}

// A phone line with its serial number deleted with Ctrl+Del: the same number
// scanned on a new line is no duplicate, and the bill saved keeps one serial
// row, on the new line.
TEST_F(BillKeys, ADeletedLineTakesItsSerialNumbersWithIt) {
    TqxBillActionForm* f = OpenFunction("采购单");
    ASSERT_NE(f, nullptr);
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edPartner"); }));
    Type("G001", true);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edOperator"); }));
    Type("LS", true);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    auto scanPhone = [&] {
        SerialScans scans;
        scans.codes = {"DELSN01"};
        test::ScriptedModals window([&](QDialog& d) { return scans.Run(d); });
        Type("0007", true);
        return window.shown;
    };
    ASSERT_EQ(scanPhone(), 1);
    ASSERT_EQ(LineGoods(*f), std::vector<int64_t>{10310});
    // Ctrl+Del on the phone's line, asked and answered yes
    OpenCell(*f, 0, "cvBillDetailPRICE");
    KeyWindow();
    Press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_TRUE(LineGoods(*f).empty()) << ::testing::PrintToString(w->c.Texts());
    w->c.dialogs.clear();
    OpenCell(*f, 0, "cvBillDetailGOODSCODE");
    ASSERT_EQ(scanPhone(), 1);
    EXPECT_FALSE(w->c.Said("商品“华为智能手机”的序列号“DELSN01”发生重复，请检查！")) << ::testing::PrintToString(w->c.Texts());
    ASSERT_EQ(LineGoods(*f), std::vector<int64_t>{10310});
    OpenCell(*f, 0, "cvBillDetailPRICE");
    Type("2500", true);
    KeyWindow();
    Press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(f->GetBillAction()->Modified()) << ::testing::PrintToString(w->c.Texts());
    // as the server keeps it
    ASSERT_TRUE(f->ExecuteAction("actRefresh"));
    const int64_t line = f->cdsBillDetail.RowValues(0).at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("ID_"))).AsInt64Def(0);
    data::DataTable& s = f->cdsSequenceDetail;
    s.SetFiltered(false);
    std::vector<std::pair<std::string, int64_t>> rows;
    for (int i = 0; i < s.RecordCount(); ++i)
        rows.emplace_back(s.RowValues(i).at(static_cast<size_t>(s.FieldIndex("SEQUENCECODE"))).AsStringDef(""),
                          s.RowValues(i).at(static_cast<size_t>(s.FieldIndex("BILLDETAILID"))).AsInt64Def(0));
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, int64_t>>{{"DELSN01", line}}));
    ActionController().CloseAction("采购单", false);
}

namespace {

// The real message box while it lives (no presenter): each box that stands is
// noted and answered with Enter, keyed at its window.
struct RealBoxes {
    TqxDialogPresenter recorded = SetDialogPresenter(nullptr);
    std::vector<std::string> texts;
    QTimer timer;
    RealBoxes() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<TfmMessageDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || !d->windowHandle() || d->property("answered").toBool()) return;
            d->setProperty("answered", true);
            texts.push_back(d->Text().toStdString());
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);
            if (d->isVisible()) d->close();
        });
        timer.start();
    }
    ~RealBoxes() { SetDialogPresenter(recorded); }
};

}  // namespace

// A sale without 经手人: a line scanned, Ctrl+S and at once the next scan. The
// save is refused with "请选择经手人！" in the real box, answered with Enter; the
// scan typed while the box opened is the bill's next line.
TEST_F(BillKeys, AScanTypedAheadOfASaveRefusalReachesTheBillAfterTheBox) {
    TqxBillActionForm* f = OpenFunction("销售单");
    ASSERT_NE(f, nullptr);
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edPartner"); }));
    Type("K001", true);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edStoreHouse"); }));
    Type("MDCK", true);
    ASSERT_EQ(f->cdsBill.Value("OPERATOR_ID").AsInt64Def(0), 0);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    Type("0001\r");
    ASSERT_EQ(LineGoods(*f), std::vector<int64_t>{10301});
    {
        RealBoxes boxes;
        QWindow* window = KeyWindow()->windowHandle();
        // The scan comes in as Ctrl+S is taken: its keys are on their way while the save runs.
        struct ScanBehindCtrlS : QObject {
            QWindow* to;
            bool sent = false;
            explicit ScanBehindCtrlS(QWindow* w) : to(w) { qApp->installEventFilter(this); }
            ~ScanBehindCtrlS() override { qApp->removeEventFilter(this); }
            bool eventFilter(QObject*, QEvent* e) override {
                const auto* k = static_cast<QKeyEvent*>(e);
                if (!sent && e->type() == QEvent::ShortcutOverride && k->key() == Qt::Key_S &&
                    k->modifiers() == Qt::ControlModifier) {
                    sent = true;
                    PostKeys(to, "0004\r");
                }
                return false;
            }
        } scan(window);
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(scan.sent);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"请选择经手人！"});
    }
    EXPECT_TRUE(f->GetBillAction()->Modified());
    EXPECT_EQ(LineGoods(*f), (std::vector<int64_t>{10301, 10306})) << FocusName();
    ActionController().CloseAction("销售单", false);
}

// Every command of the bill window is reached by keys: F10 opens its commands in a
// menu, each with its access letter (and its own key beside it), and each
// command's tool tip names the key. 列配置 chosen by its letter opens its dialog.
TEST_F(BillKeys, F10ListsEveryCommandWithItsLetterAndTheTipsNameTheKeys) {
    TqxBillActionForm* f = OpenFunction("采购单");
    ASSERT_NE(f, nullptr);
    Press(Qt::Key_N, Qt::ControlModifier);
    std::map<std::string, QChar> letters;  // caption → access letter
    std::map<std::string, bool> enabled;
    QTimer menuOpen;
    menuOpen.setInterval(5);
    QObject::connect(&menuOpen, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        menuOpen.stop();
        for (QAction* a : menu->actions()) {
            const QString text = a->text().section('\t', 0, 0);
            const int at = text.indexOf("(&");
            ASSERT_GE(at, 0) << text.toStdString() << " has no access letter";
            letters[text.left(at).toStdString()] = text.at(at + 2);
            enabled[text.left(at).toStdString()] = a->isEnabled();
        }
        QTest::keyClick(menu, letters["列配置"].toLatin1());
    });
    menuOpen.start();
    int dialogs = 0;
    {
        test::ScriptedModals windows([&](QDialog&) {
            ++dialogs;
            return int(QDialog::Rejected);
        });
        Press(Qt::Key_F10);
    }
    EXPECT_EQ(dialogs, 1) << "the column dialog by its letter";
    for (const char* c : {"保存", "审核", "红冲", "作废", "打印", "打印预览", "生成电子表格", "列配置", "自动分摊", "费用单",
                          "上传附件", "退出"})
        EXPECT_TRUE(letters.count(c)) << c << " is not in the menu";
    std::set<QChar> distinct;
    for (const auto& [caption, letter] : letters) EXPECT_TRUE(distinct.insert(letter).second) << caption;
    // the tips name the keys: their own, or F10 and the letter
    for (auto [name, caption] : {std::pair{"actRedWord", "红冲"}, {"ActAutoAssignOtherFee", "自动分摊"},
                                 {"actGridColumnCustomize", "列配置"}, {"actQuickExport", "生成电子表格"}}) {
        auto* a = qobject_cast<QAction*>(f->FindAction(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(caption) + QString::fromUtf8("（快捷键 F10 后按 ") + letters[caption] +
                                    QString::fromUtf8("）"))
            << name;
    }
    EXPECT_EQ(f->actSave->toolTip(), QString::fromUtf8("保存（快捷键 Ctrl+S）"));
    EXPECT_EQ(f->actNewRecord->toolTip(), QString::fromUtf8("增加明细（快捷键 Ins）"));
    ActionController().CloseAction("采购单", false);
}

namespace {

// The visual position of a detail column in the grid.
int Visual(TqxBillActionForm& f, const char* column) {
    return f.GetBillGrid()->horizontalHeader()->visualIndex(f.GetGridColumnByName(column));
}

std::string ColumnName(TqxBillActionForm& f, int column) {
    return f.GetBillGrid()->model()->headerData(column, Qt::Horizontal).toString().toStdString();
}

}  // namespace

// The sale's lines by key: → and ← go from cell to cell, from an open cell too
// (its text selected as it opens, or the caret at the text's end); Tab and
// Shift+Tab stop only where typing goes, passing 库存数量 and 成本价.
TEST_F(BillKeys, ArrowsGoFromCellToCellAndTabPassesTheFiguresNobodyTypes) {
    const bool displayStock = ClientConfig().DisplayStock;
    ClientConfig().DisplayStock = true;
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    Type("0001", true);
    ASSERT_EQ(GoodsOfLine(*f, 0), 10301);
    QTableView* grid = f->GetBillGrid();
    QHeaderView* header = grid->horizontalHeader();
    // Both figures show between 数量 and the next cell a clerk types into.
    const int qty = Visual(*f, "cvBillDetailQTY"), stock = Visual(*f, "cvBillDetailStockQty"),
              cost = Visual(*f, "cvBillDetailCOSTPRICE");
    ASSERT_FALSE(grid->isColumnHidden(f->GetGridColumnByName("cvBillDetailStockQty"))) << "库存数量 shows";
    ASSERT_FALSE(grid->isColumnHidden(f->GetGridColumnByName("cvBillDetailCOSTPRICE"))) << "成本价 shows";
    ASSERT_GT(stock, qty);
    ASSERT_GT(cost, qty);

    // → from the open code cell, its text selected as it opened: the next shown
    // column; ← back; → again with the caret at the end of a typed text.
    auto shownAfter = [&](int visual, int step) {
        for (int v = visual + step; v >= 0 && v < header->count(); v += step)
            if (!grid->isColumnHidden(header->logicalIndex(v))) return v;
        return visual;
    };
    OpenCell(*f, 0, "cvBillDetailGOODSCODE");
    const int code = Visual(*f, "cvBillDetailGOODSCODE");
    Press(Qt::Key_Right);
    EXPECT_EQ(header->visualIndex(grid->currentIndex().column()), shownAfter(code, 1)) << FocusName();
    Press(Qt::Key_Left);
    EXPECT_EQ(header->visualIndex(grid->currentIndex().column()), code) << FocusName();
    OpenCell(*f, 0, "cvBillDetailQTY");
    Type("3");
    ASSERT_TRUE(grid->isAncestorOf(QApplication::focusWidget())) << "the quantity cell is open";
    Press(Qt::Key_Left);
    EXPECT_EQ(header->visualIndex(grid->currentIndex().column()), qty) << "← moves the caret inside the text first";
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    EXPECT_EQ(header->visualIndex(grid->currentIndex().column()), shownAfter(qty, 1)) << "→ at the text's end";
    f->cdsBillDetail.MoveTo(0);
    EXPECT_EQ(f->cdsBillDetail.Value("QTY").AsDouble(), 3.0) << "the typed quantity was taken";

    // Tab from 数量: on to the next cell that takes typing; Shift+Tab back.
    OpenCell(*f, 0, "cvBillDetailQTY");
    Press(Qt::Key_Tab);
    const QModelIndex next = grid->currentIndex();
    EXPECT_TRUE(next.flags() & Qt::ItemIsEditable) << ColumnName(*f, next.column());
    EXPECT_GT(header->visualIndex(next.column()), std::max(stock, cost)) << ColumnName(*f, next.column());
    // (成本价 is the sale's figure: the post writes the cost its goods leave at)
    const int costColumn = f->GetGridColumnByName("cvBillDetailCOSTPRICE");
    for (int v = qty + 1; v < header->visualIndex(next.column()); ++v) {
        const QModelIndex passed = grid->model()->index(0, header->logicalIndex(v));
        EXPECT_TRUE(grid->isColumnHidden(passed.column()) || !(passed.flags() & Qt::ItemIsEditable) ||
                    passed.column() == costColumn)
            << ColumnName(*f, passed.column()) << " takes typing: Tab should stop there";
    }
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(header->visualIndex(grid->currentIndex().column()), qty) << ColumnName(*f, grid->currentIndex().column());
    ClientConfig().DisplayStock = displayStock;
    ActionController().CloseAction("销售单", false);
}

// Tab runs forward through 支付方式 (its amount, the payments, their button, as
// they stand left to right) and Shift+Tab back; Ctrl+PgUp and Ctrl+PgDn move to
// the function tab before and after, from the lines too.
TEST_F(BillKeys, HeaderTabRunsForwardThroughThePaymentAndCtrlPageKeysSwitchTabs) {
    ASSERT_NE(OpenFunction("采购单"), nullptr);
    TqxBillActionForm* f = OpenFunction("销售单");
    ASSERT_NE(f, nullptr);
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == static_cast<QWidget*>(f->edBillPaymentFast); })) << FocusName();
    std::vector<std::string> forward{FocusName()}, back;
    std::vector<int> xs{QApplication::focusWidget()->mapTo(f, QPoint(0, 0)).x()};
    for (int i = 0; i < 2; ++i) {
        Press(Qt::Key_Tab);
        forward.push_back(FocusName());
        xs.push_back(QApplication::focusWidget()->mapTo(f, QPoint(0, 0)).x());
    }
    EXPECT_EQ(forward, (std::vector<std::string>{"edBillPaymentFast (qx::TqxMoneyEdit)", "edPaymentText (QLineEdit)",
                                                 "btnPayment (QToolButton)"}));
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << ::testing::PrintToString(xs);
    for (int i = 0; i < 2; ++i) {
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        back.push_back(FocusName());
    }
    EXPECT_EQ(back, (std::vector<std::string>{"edPaymentText (QLineEdit)", "edBillPaymentFast (qx::TqxMoneyEdit)"}));

    // from the lines: the tab before (采购单), then back to the sale
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    ui::PageControl* pages = w->c.pages;
    ASSERT_GE(pages->count(), 2) << "采购单, 销售单";
    ASSERT_TRUE(pages->currentWidget()->isAncestorOf(f)) << "the sale's tab";
    const int at = pages->currentIndex();
    Press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), (at - 1 + pages->count()) % pages->count()) << "Ctrl+PgUp";
    EXPECT_FALSE(f->isVisible());
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), at) << "Ctrl+PgDn";
    EXPECT_TRUE(f->isVisible());
    ActionController().CloseAction("销售单", false);
    ActionController().CloseAction("采购单", false);
}

// The bill window's commands and the message box's buttons show the system's
// pictures (the host's small images by the indexes they name): every command
// with an image on the window's tool bar, each picture its own; Ctrl+A on a new
// sale never saved brings the refusal in the real box, whose 确 定 shows its
// picture, and Enter closes it.
TEST_F(BillKeys, TheCommandsAndTheMessageBoxButtonsShowTheSystemsPictures) {
    TqxBillActionForm* f = OpenFunction("销售单");
    ASSERT_NE(f, nullptr);
    ui::ImageList* images = Framework().GetAppHost()->GetSmallImageList();
    ASSERT_NE(images, nullptr);
    auto picture = [](const QIcon& i) { return i.pixmap(16, 16).toImage(); };
    auto* bar = f->findChild<QToolBar*>("ActionBar");
    ASSERT_NE(bar, nullptr);
    std::map<int, std::string> byIndex;  // a picture shared by commands shares its index
    std::vector<std::pair<std::string, QImage>> seen;
    for (const TqxBillCommand& c : BillCommands()) {
        auto* a = qobject_cast<QAction*>(f->FindAction(c.Name));
        ASSERT_NE(a, nullptr) << c.Name;
        if (c.Image < 0) continue;
        EXPECT_FALSE(a->icon().isNull()) << c.Name << " shows no picture";
        EXPECT_EQ(picture(a->icon()), picture(images->At(c.Image))) << c.Name;
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)); b && a->isVisible()) {
            EXPECT_FALSE(b->icon().isNull()) << c.Name << " on the tool bar";
        }
        if (byIndex.count(c.Image)) continue;
        byIndex[c.Image] = c.Name;
        for (const auto& [other, image] : seen)
            EXPECT_NE(picture(a->icon()), image) << c.Name << " shows the picture of " << other;
        seen.emplace_back(c.Name, picture(a->icon()));
    }
    EXPECT_GE(seen.size(), 15u);

    // The real box of a refusal, keyed.
    TqxDialogPresenter recorded = SetDialogPresenter(nullptr);
    std::map<std::string, bool> shown;  // button → shows a picture
    std::string text;
    QTimer boxes;
    boxes.setInterval(5);
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TfmMessageDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || !d->windowHandle() || !text.empty()) return;
        text = d->Text().toStdString();
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (!b->isHidden()) shown[b->objectName().toStdString()] = !b->icon().isNull();
        EXPECT_EQ(picture(d->Button(pbtOk)->icon()), picture(images->At(207)));
        QTest::keyClick(d->windowHandle(), Qt::Key_Return);
    });
    boxes.start();
    Press(Qt::Key_N, Qt::ControlModifier);
    Press(Qt::Key_A, Qt::ControlModifier);
    for (int i = 0; i < 5 && text.empty(); ++i) QCoreApplication::processEvents();
    SetDialogPresenter(recorded);
    EXPECT_FALSE(text.empty()) << "no box";
    EXPECT_EQ(shown, (std::map<std::string, bool>{{"btnOk", true}})) << text;
    // Each button of the box its own picture.
    TfmMessageDialog all("?", "", pdtQuery, {pbtOk, pbtCancel, pbtYes, pbtNo, pbtExit}, 0);
    std::set<std::string> distinct;
    for (TqxButtonType b : {pbtOk, pbtCancel, pbtYes, pbtNo, pbtExit}) {
        EXPECT_FALSE(all.Button(b)->icon().isNull()) << int(b);
        const QImage image = picture(all.Button(b)->icon());
        distinct.insert(std::string(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(distinct.size(), 5u);
    ActionController().CloseAction("销售单", false);
}

// A command of the bill typed while a box stands is not dropped: a sale keyed,
// a date that does not exist typed into 制单日期 brings the refusal in the real
// box; Ctrl+S typed at the box is named there ("关闭后执行：Ctrl+S") and, once
// Enter closed the box, saves the sale.
TEST_F(BillKeys, ACtrlSTypedWhileABoxStandsIsNamedThereAndRunsOnceItHasGone) {
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    Type("0001\r");
    ASSERT_EQ(LineGoods(*f), std::vector<int64_t>{10301});
    ASSERT_TRUE(f->GetBillAction()->Modified());
    TqxDialogPresenter recorded = SetDialogPresenter(nullptr);
    std::vector<std::string> texts, named;
    QTimer boxes;
    boxes.setInterval(5);
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TfmMessageDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || !d->windowHandle() || d->property("answered").toBool()) return;
        d->setProperty("answered", true);
        texts.push_back(d->Text().toStdString());
        QTest::keyClick(d->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        named.push_back(d->HeldKeys()->isVisible() ? d->HeldKeys()->text().toStdString() : std::string("(none)"));
        // named whole, beside 确 定 and not under it
        QLabel* held = d->HeldKeys();
        EXPECT_LE(held->fontMetrics().horizontalAdvance(held->text()), held->width());
        EXPECT_LT(held->geometry().right(), d->Button(pbtOk)->geometry().left());
        ShotOf("box-held-keys.png", *d);
        EXPECT_TRUE(d->isVisible()) << "Ctrl+S answers nothing at the box";
        QTest::keyClick(d->windowHandle(), Qt::Key_Return);
    });
    boxes.start();
    // into 制单日期, as a click puts the clerk there
    QWidget* date = f->GetFormControl("edBillDate");
    ASSERT_NE(date, nullptr);
    date->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), date) << FocusName();
    QTest::keyClick(KeyWindow()->windowHandle(), Qt::Key_End);
    QTest::keyClick(KeyWindow()->windowHandle(), Qt::Key_Home, Qt::ShiftModifier);
    Type("2026-13-45");
    Press(Qt::Key_Tab);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    boxes.stop();
    SetDialogPresenter(recorded);
    ASSERT_FALSE(texts.empty()) << "no box";
    EXPECT_EQ(texts.front(), "“2026-13-45”不是正确的日期！");
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named.front(), "关闭后执行：Ctrl+S");
    EXPECT_FALSE(f->GetBillAction()->Modified()) << "the Ctrl+S typed at the box saved the sale; "
                                                 << ::testing::PrintToString(texts);
    EXPECT_GT(f->GetBillAction()->BillId, 0);
    ActionController().CloseAction("销售单", false);
}

// A sale keyed without 经手人 and saved with Ctrl+S: the refusal "请选择经手人！" in
// the real box, answered with Enter, leaves the cursor in 经手人, where the name
// typed next goes; the next Ctrl+S saves.
TEST_F(BillKeys, AHeaderRefusalPutsTheCursorOnTheFieldItNames) {
    TqxBillActionForm* f = OpenFunction("销售单");
    ASSERT_NE(f, nullptr);
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edPartner"); }));
    Type("K001", true);
    ASSERT_TRUE(TabTo([f] { return QApplication::focusWidget() == f->GetFormControl("edStoreHouse"); }));
    Type("MDCK", true);
    ASSERT_EQ(f->cdsBill.Value("OPERATOR_ID").AsInt64Def(0), 0);
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    Type("0001\r");
    ASSERT_EQ(LineGoods(*f), std::vector<int64_t>{10301});
    {
        RealBoxes boxes;
        Press(Qt::Key_S, Qt::ControlModifier);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"请选择经手人！"});
    }
    KeyWindow();  // the main window active again, as the window manager makes it
    EXPECT_EQ(QApplication::focusWidget(), f->GetFormControl("edOperator")) << FocusName();
    Shot("refusal-cursor-on-operator.png");
    Type("LS", true);
    EXPECT_GT(f->cdsBill.Value("OPERATOR_ID").AsInt64Def(0), 0) << FocusName();
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(f->GetBillAction()->Modified()) << ::testing::PrintToString(w->c.Texts());
    ActionController().CloseAction("销售单", false);
}

// The money bills are filled from no other bill: 调用单据 stands greyed in the
// tool bar's 调单 and in F10, and F8 there does nothing (no "找不到单据类别！");
// the command given anyway is refused in words. A sale return calls its sale.
TEST_F(BillKeys, F8CallsNoBillInTheMoneyBillsWhichOfferNone) {
    auto callButton = [](TqxBillActionForm& f) -> QToolButton* {
        auto* bar = f.findChild<QToolBar*>("ActionBar");
        for (QAction* a : bar->actions())
            if (a->text() == QString::fromUtf8("调单")) return qobject_cast<QToolButton*>(bar->widgetForAction(a));
        return nullptr;
    };
    for (const char* function : {"收款单", "付款单", "内部转款单", "其它收入单", "一般费用单"}) {
        SCOPED_TRACE(function);
        TqxBillActionForm* f = OpenFunction(function);
        ASSERT_NE(f, nullptr);
        Press(Qt::Key_N, Qt::ControlModifier);
        w->c.dialogs.clear();
        int windows = 0;
        {
            test::ScriptedModals any([&](QDialog&) {
                ++windows;
                return int(QDialog::Rejected);
            });
            Press(Qt::Key_F8);
        }
        EXPECT_EQ(windows, 0);
        EXPECT_TRUE(w->c.dialogs.empty()) << ::testing::PrintToString(w->c.Texts());
        QToolButton* calls = callButton(*f);
        ASSERT_NE(calls, nullptr) << "调单 stays in the tool bar";
        EXPECT_TRUE(calls->isVisible());
        EXPECT_FALSE(calls->isEnabled());
        if (std::string(function) == "收款单") Shot("receipt-after-f8.png");
        const test::CommandMenuSeen menu = test::PressF10(KeyWindow()->windowHandle());
        ASSERT_TRUE(menu.Shown);
        ASSERT_EQ(std::count(menu.Captions.begin(), menu.Captions.end(), "调用单据"), 1)
            << ::testing::PrintToString(menu.Captions);
        EXPECT_FALSE(menu.Enabled.at("调用单据"));
        try {
            f->GetBillAction()->RefBill(f->GetBillConfig()->RefBillTypeCode);
            ADD_FAILURE() << "an empty type code is refused";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "此单据不能调用其它单据！");
        }
        ActionController().CloseAction(function, false);
    }
    TqxBillActionForm* back = OpenFunction("销售退货单");
    ASSERT_NE(back, nullptr);
    Press(Qt::Key_N, Qt::ControlModifier);
    const test::CommandMenuSeen menu = test::PressF10(KeyWindow()->windowHandle());
    ASSERT_EQ(std::count(menu.Captions.begin(), menu.Captions.end(), "调用单据"), 1)
        << ::testing::PrintToString(menu.Captions);
    EXPECT_TRUE(menu.Enabled.at("调用单据"));
    ASSERT_NE(callButton(*back), nullptr);
    EXPECT_TRUE(callButton(*back)->isEnabled());
    ActionController().CloseAction("销售退货单", false);
}

namespace {

// A selection window worked as a clerk works it. On its list (alt) a letter
// searches (what the row found starts with, or "" where no row does and the row
// stays) and the letters of its buttons press none; then Alt+Y takes the row the
// list stands on. Otherwise Shift+Tab goes to a button of another letter
// (关闭[&X]), where a y alone presses 确 定[&Y].
struct LetterRound {
    const char* list;
    Qt::Key search;
    const char* found;
    bool alt;
    const char* shot = nullptr;
    // what the window did
    bool searched = false, stayed = false;
    int64_t chosen = 0;

    int Work(QDialog& d) {
        ShowModal(d);
        auto* grid = d.findChild<ui::DBGridView*>(list);
        if (!grid) return int(QDialog::Rejected);
        QTest::qWait(100);  // a clerk's pace, no scan
        if (!alt) {
            auto onOtherButton = [] {
                auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
                return b && !QKeySequence::mnemonic(b->text()).isEmpty() &&
                       QKeySequence::mnemonic(b->text())[0].key() != Qt::Key_Y;
            };
            for (int i = 0; i < 10 && !onOtherButton(); ++i) Press(Qt::Key_Tab, Qt::ShiftModifier);
            if (!onOtherButton()) {
                ADD_FAILURE() << list << ": no button reached, " << FocusName();
                return int(QDialog::Rejected);
            }
            searched = stayed = true;
            chosen = grid->FocusedValue("ID_").AsInt64Def(0);
            // a letter alone on a button counts once no scan follows it
            Press(Qt::Key_Y);
            if (!QTest::qWaitFor([&d] { return !d.isVisible(); }, 5000)) ADD_FAILURE() << list << ": y pressed nothing";
            return d.result();
        }
        if (!TabTo([grid] { return QApplication::focusWidget() == grid; })) {
            ADD_FAILURE() << list << " not reached: " << FocusName();
            return int(QDialog::Rejected);
        }
        Press(Qt::Key_Down);
        const int before = grid->currentIndex().row();
        Press(search);
        const QString at = grid->currentIndex().data().toString();
        searched = *found ? at.startsWith(QString::fromUtf8(found)) && grid->currentIndex().row() != before
                          : grid->currentIndex().row() == before;
        if (shot) ShotOf(shot, d);
        stayed = true;
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            const QKeySequence letter = QKeySequence::mnemonic(b->text());
            if (letter.isEmpty() || !b->isVisible()) continue;
            Press(letter[0].key());
            stayed = stayed && d.isVisible() && QApplication::focusWidget() == grid;
            if (!stayed) {
                ADD_FAILURE() << list << ": " << b->text().toStdString() << " pressed by its letter on the list";
                return int(QDialog::Rejected);
            }
        }
        chosen = grid->FocusedValue("ID_").AsInt64Def(0);
        Press(Qt::Key_Y, Qt::AltModifier);
        test::WaitUntil([&d] { return !d.isVisible(); }, std::chrono::seconds(2));
        return d.result();
    }
};

int64_t ChosenIn(TqxBillActionForm& f, const char* field) {
    auto* e = dynamic_cast<TkzBaseInfoEdit*>(f.GetFormControl(field));
    return e ? e->EditValue().AsInt64Def(0) : -1;
}

}  // namespace

// In the selectors of partners, storehouses, employees and goods a letter typed
// on the list searches it (k finds K001) and presses no button, though one names
// it (确 定[&Y], 进入编辑[&E], 查找[&Q] ...); the same letter with Alt, or typed on a
// button, presses its button.
TEST_F(BillKeys, ALetterOnASelectorsListSearchesItWithAltOrOnAButtonItPressesItsButton) {
    TqxBillActionForm* f = OpenFunction("销售单");
    ASSERT_NE(f, nullptr);
    Press(Qt::Key_N, Qt::ControlModifier);
    int others = 0;
    LetterRound* round = nullptr;
    test::ScriptedModals windows([&](QDialog& d) {
        if (!round || (d.objectName() != "fmSelect" && d.objectName() != "fmGoodsSelect")) {
            ++others;
            return int(QDialog::Rejected);
        }
        return round->Work(d);
    });
    LetterRound header[] = {
        {"cvPartner", Qt::Key_K, "K", true, "selector-letter-search.png"},
        {"cvStoreHouse", Qt::Key_M, "", false},
        {"cvUsers", Qt::Key_Z, "", true},
        {"cvPartner", Qt::Key_K, "K", false},
    };
    for (LetterRound& r : header) {
        const char* field = std::string(r.list) == "cvPartner"      ? "edPartner"
                            : std::string(r.list) == "cvStoreHouse" ? "edStoreHouse"
                                                                    : "edOperator";
        SCOPED_TRACE(std::string(r.list) + (r.alt ? " Alt+Y" : " y on a button"));
        ASSERT_TRUE(TabTo([f, field] { return QApplication::focusWidget() == f->GetFormControl(field); }));
        // emptied, Enter lists them all
        Press(Qt::Key_End);
        Press(Qt::Key_Home, Qt::ShiftModifier);
        Press(Qt::Key_Backspace);
        round = &r;
        const int before = windows.shown;
        Press(Qt::Key_Return);
        round = nullptr;
        ASSERT_EQ(windows.shown, before + 1);
        EXPECT_TRUE(r.searched);
        EXPECT_TRUE(r.stayed);
        EXPECT_GT(r.chosen, 0);
        EXPECT_EQ(ChosenIn(*f, field), r.chosen);
        KeyWindow();
    }
    // the goods: two are named 可口可乐
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << FocusName();
    LetterRound goods[] = {{"cvGoods", Qt::Key_N, "", true}, {"cvGoods", Qt::Key_Q, "", false}};
    for (LetterRound& r : goods) {
        SCOPED_TRACE(r.alt ? "goods Alt+Y" : "goods y on a button");
        round = &r;
        const int before = windows.shown;
        Type("可口可乐", true);
        round = nullptr;
        ASSERT_EQ(windows.shown, before + 1);
        EXPECT_TRUE(r.searched);
        EXPECT_TRUE(r.stayed);
        EXPECT_GT(r.chosen, 0);
        KeyWindow();
    }
    std::vector<int64_t> lines;
    for (int i = 0; i < f->cdsBillDetail.RecordCount(); ++i)
        if (GoodsOfLine(*f, i)) lines.push_back(GoodsOfLine(*f, i));
    EXPECT_EQ(lines, (std::vector<int64_t>{goods[0].chosen, goods[1].chosen}));
    EXPECT_EQ(others, 0) << "no card, no box";
    ActionController().CloseAction("销售单", false);
}
