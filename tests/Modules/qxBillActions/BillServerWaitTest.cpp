// The sale window keyed while its server stops answering (SIGSTOP), goes on
// (SIGCONT) or is killed and started again, against one real qxServer of its own
// for the whole program: the screen never stands still, a call into a silent
// server ends in seconds with words of the system, what was typed stays, a save
// given again saves once; a scan typed while a question stands reaches the bill.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qxBillService/qxBillTestClient.h"
#include "ClientTestSupport.h"
#include "qxClient.h"
#include "fuBillAction.h"
#include "fuMessageDialog.h"
#include "qxActionController.h"
#include "qxBillAction.h"
#include "qxClientClasses.h"
#include "qxDataStream.h"
#include "qxFramework.h"
#include "qxKeysAhead.h"
#include "qxLogin.h"
#include "qxRemoteService.h"

using namespace qx;

namespace {

constexpr const char* kDemo = "演示账套";
// Goods whose codes hold the letters of a question's buttons.
constexpr int64_t kGoodsSNY = 10381, kGoodsY = 10382;

struct World {
    test::RunningServer env{[](test::ServerRoot& root) {
        test::DatabaseFile db(root.server / "Data/Demo.QDB");
        for (auto [id, code] : {std::pair{kGoodsSNY, "SNY123"}, std::pair{kGoodsY, "Y7788"}})
            db.Exec("INSERT INTO GOODS (ID_, CD_, MD_, NAME_, PY_, CODE_, SPECIAL, GOODSCLASS_ID, COSTECC, RECENTPRICE, "
                    "UNIT, BASEGOODSID, RATE, STOPED, SEQUENCEMANAGE, POSINDEX) SELECT " +
                    std::to_string(id) + ", CD_, MD_, NAME_ || '" + code + "', PY_, '" + code +
                    "', SPECIAL, GOODSCLASS_ID, COSTECC, RECENTPRICE, UNIT, " + std::to_string(id) +
                    ", 1, 0, 0, POSINDEX FROM GOODS WHERE ID_ = 10308");
    }};
    test::ClientSetup c{test::ClientSetup::Both};
    bool loggedIn = false;
    World() { loggedIn = c.LoginAsAdmin(env.server, kDemo); }
};

World* w = nullptr;

// The account set's settings the tests key under (a new login reads the server's again).
void ClerkSettings() {
    ClientConfig().TipWhenNegativeStock = false;
    ClientConfig().NewBillAfterPost = false;
    ClientConfig().NewBillAfterSave = false;
    ClientConfig().CanNegtiveStock = true;
}

class BillServerWait : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(w->loggedIn) << w->c.Log();
        w->c.dialogs.clear();
        w->c.answer = [](const TqxDialogRequest& r) {
            for (auto b : r.Buttons)
                if (b == pbtYes) return pdrYes;
            return pdrOk;
        };
        ClerkSettings();
        w->c.window.resize(1366, 768);
        w->c.window.show();
        ASSERT_TRUE(test::WaitUntil([] { return Framework().Connected(); }, std::chrono::seconds(30)));
    }
};

QWidget* KeyWindow() {
    QWidget* target = QApplication::activeModalWidget();
    if (!target) target = &w->c.window;
    if (!target->isActiveWindow()) {
        target->activateWindow();
        QCoreApplication::processEvents();
    }
    return target;
}

void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(KeyWindow()->windowHandle(), key, mods);
    QCoreApplication::processEvents();
}

using test::PostKeys;

void Type(const std::string& text, bool enter = false) {
    PostKeys(KeyWindow()->windowHandle(), enter ? text + "\r" : text);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Keys held while a look-up asked the server are keyed in once it has answered.
    test::WaitUntil([] { return !TqxKeysAhead::KeysOnTheirWay(); });
}

bool InGrid(TqxBillActionForm& f) {
    QWidget* now = QApplication::focusWidget();
    return now && (now == f.GetBillGrid() || f.GetBillGrid()->isAncestorOf(now));
}

bool TabTo(const std::function<bool()>& there) {
    for (int i = 0; i < 40 && !there(); ++i) Press(Qt::Key_Tab);
    return there();
}

std::vector<int64_t> LineGoods(TqxBillActionForm& f) {
    std::vector<int64_t> g;
    const data::DataTable& d = f.cdsBillDetail;
    for (int i = 0; i < d.RecordCount(); ++i)
        if (int64_t id = d.RowValues(i).at(static_cast<size_t>(d.FieldIndex("GOODS_ID"))).AsInt64Def(0)) g.push_back(id);
    return g;
}

// A new sale keyed to its goods: partner K001, 门店仓库, 经手人 李四.
TqxBillActionForm* KeyedSaleHeader() {
    EXPECT_TRUE(ActionController().ExecuteAction("销售单"));
    auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("销售单"));
    auto* f = h ? dynamic_cast<TqxBillActionForm*>(h->GetFormIntf()) : nullptr;
    if (!f) return nullptr;
    Press(Qt::Key_N, Qt::ControlModifier);
    auto focusOn = [f](const char* name) { return [f, name] { return QApplication::focusWidget() == f->GetFormControl(name); }; };
    EXPECT_TRUE(TabTo(focusOn("edPartner"))) << test::FocusName();
    Type("K001", true);
    EXPECT_TRUE(TabTo(focusOn("edStoreHouse"))) << test::FocusName();
    Type("MDCK", true);
    EXPECT_TRUE(TabTo(focusOn("edOperator"))) << test::FocusName();
    Type("LS", true);
    return f;
}

// The server stopped (SIGSTOP) while it lives, unless it goes on before.
struct Stopped {
    pid_t pid;
    bool stopped = false;
    explicit Stopped(pid_t p) : pid(p) { stopped = ::kill(pid, SIGSTOP) == 0; }
    void GoOn() {
        if (std::exchange(stopped, false)) ::kill(pid, SIGCONT);
    }
    ~Stopped() { GoOn(); }
};

// The bill as the server holds it: its lines' goods and its status.
struct Stored {
    std::vector<int64_t> goods;
    int status = -1;
    std::string remark;
};
Stored StoredBill(int64_t bill) {
    test::Client other(static_cast<uint16_t>(w->env.server.Port()));
    Stored s;
    auto data = other.bill->GetBillData(bill, nullptr);
    data::DataStreamReader r(data->data);
    auto head = r.ReadTable("Bill");
    auto lines = r.ReadTable("BillDetail");
    if (head->IsEmpty()) return s;
    head->First();
    s.status = static_cast<int>(head->Value("BILLSTATUS").AsInt64Def(-1));
    s.remark = head->Value("REMARK").AsStringDef("");
    for (lines->First(); !lines->Eof(); lines->Next()) s.goods.push_back(lines->Value("GOODS_ID").AsInt64Def(0));
    std::sort(s.goods.begin(), s.goods.end());
    return s;
}

// A command key pressed one second after the server stopped: the longest stand of
// the event loop, how long the command took, and what it said.
struct Waited {
    qint64 longestMs = 0, tookMs = 0;
    std::vector<std::string> said;
};
Waited PressIntoAStoppedServer(Stopped& server, Qt::Key key, Qt::KeyboardModifiers mods) {
    test::WaitUntil([] { return false; }, std::chrono::seconds(1));
    w->c.dialogs.clear();
    test::LoopTurns turns;  // the screen's event loop
    QElapsedTimer took;
    took.start();
    Press(key, mods);
    Waited r;
    r.tookMs = took.elapsed();
    r.longestMs = turns.longest;
    r.said = w->c.Texts();
    (void)server;
    return r;
}

bool ChineseWithoutEngineWords(const std::string& text) {
    return text.find("Timeout") == std::string::npos && text.find("timeout") == std::string::npos &&
           text.find("服务器没有应答") != std::string::npos;
}

}  // namespace

namespace {

// While it lives, the answer to the screen's first call of the operation is lost
// as the keep-alive loses it: the server is stopped as the request goes out, the
// call ended as a silent server's, and the server goes on at once (its session
// still there), running the request it got.
struct AnswerLost : remoting::CallWaiter {
    std::shared_ptr<remoting::CallWaiter> screen = remoting::CurrentCallWaiter();
    std::string operation;
    bool lost = false;
    explicit AnswerLost(std::string op) : operation(std::move(op)) {}
    void Wait(remoting::CallInFlight& call) override {
        if (!lost && call.Operation() == operation) {
            // Stopped before the request can be served (it is sent the moment it is marked so).
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!call.Sent() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            Stopped server(w->env.server.Pid());
            test::WaitUntil([] { return false; }, std::chrono::milliseconds(100));  // the request is on its way
            // (the keep-alive's question may be ended with it)
            lost = call.Sent() &&
                   Framework().GetChannel()->Channel().EndCallsSentBefore(std::chrono::steady_clock::now(),
                                                                          TqxFramework::kServerSilentText) >= 1 &&
                   test::WaitUntil([&] { return call.Ended(); }, std::chrono::seconds(5));
        }
        screen->Wait(call);
    }
    void Wake() override { screen->Wake(); }
};

}  // namespace

// Ctrl+S one second after the server stopped answering: the screen keeps turning,
// the save ends within 15 s with words of the system and the client shows itself
// off line; the bill stays as typed, and once the server goes on Ctrl+S saves it.
// A save the server booked while its answer was lost: Ctrl+S then saves the bill
// once, and what was typed after goes with it. 审核 into a stopped server the same
// way; once it goes on, posted.
TEST_F(BillServerWait, ASaveAndAPostIntoAStoppedServerEndInSecondsAndGoThroughOnceAfter) {
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << test::FocusName();
    Type("0001", true);
    Type("0004", true);
    ASSERT_EQ(LineGoods(*f), (std::vector<int64_t>{10301, 10306}));
    const int64_t bill = h->BillId;

    {
        Stopped server(w->env.server.Pid());
        ASSERT_TRUE(server.stopped);
        const Waited save = PressIntoAStoppedServer(server, Qt::Key_S, Qt::ControlModifier);
        EXPECT_LT(save.longestMs, 500) << "ms the screen's event loop stood still";
        EXPECT_LT(save.tookMs, 15000);
        ASSERT_EQ(save.said.size(), 1u) << ::testing::PrintToString(save.said);
        EXPECT_EQ(save.said[0].rfind("保存单据失败!", 0), 0u) << save.said[0];
        EXPECT_TRUE(ChineseWithoutEngineWords(save.said[0])) << save.said[0];
        EXPECT_FALSE(Framework().Connected());
        EXPECT_TRUE(h->Modified());
        EXPECT_EQ(LineGoods(*f), (std::vector<int64_t>{10301, 10306}));
        server.GoOn();
        ASSERT_TRUE(test::WaitUntil([] { return Framework().Connected(); }, std::chrono::seconds(30)));
    }
    w->c.dialogs.clear();
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(w->c.dialogs.empty()) << ::testing::PrintToString(w->c.Texts());
    EXPECT_FALSE(h->Modified());
    EXPECT_EQ(StoredBill(bill).goods, (std::vector<int64_t>{10301, 10306}));

    // The save's own answer lost: the server books it as it goes on.
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << test::FocusName();
    Type("0002", true);
    {
        auto lose = std::make_shared<AnswerLost>("SaveBillData");
        auto screen = remoting::SetCallWaiter(lose);
        w->c.dialogs.clear();
        Press(Qt::Key_S, Qt::ControlModifier);
        remoting::SetCallWaiter(screen);
        ASSERT_TRUE(lose->lost) << "the save went out and its answer was lost";
        ASSERT_EQ(w->c.dialogs.size(), 1u) << ::testing::PrintToString(w->c.Texts());
        EXPECT_EQ(w->c.dialogs[0].Text.rfind("保存单据失败!", 0), 0u) << w->c.dialogs[0].Text;
        EXPECT_TRUE(h->Modified());
    }
    ASSERT_TRUE(test::WaitUntil([&] { return StoredBill(bill).goods.size() == 3; }, std::chrono::seconds(10)));
    ASSERT_EQ(StoredBill(bill).goods, (std::vector<int64_t>{10301, 10303, 10306})) << "booked, its answer lost";
    // a line more, keyed on a new line (from the header down into the grid)
    Press(Qt::Key_Up, Qt::ControlModifier);
    Press(Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(InGrid(*f)) << test::FocusName();
    Type("0005", true);
    w->c.dialogs.clear();
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(w->c.dialogs.empty()) << ::testing::PrintToString(w->c.Texts());
    EXPECT_FALSE(h->Modified());
    EXPECT_EQ(StoredBill(bill).goods, (std::vector<int64_t>{10301, 10303, 10306, 10307}));
    EXPECT_EQ(LineGoods(*f), (std::vector<int64_t>{10301, 10306, 10303, 10307}));

    {
        Stopped server(w->env.server.Pid());
        ASSERT_TRUE(server.stopped);
        const Waited post = PressIntoAStoppedServer(server, Qt::Key_A, Qt::ControlModifier);
        EXPECT_LT(post.longestMs, 500) << "ms the screen's event loop stood still";
        EXPECT_LT(post.tookMs, 15000);
        ASSERT_FALSE(post.said.empty());
        EXPECT_EQ(post.said.front(), "单据审核后不能再编辑，是否继续！");
        EXPECT_TRUE(ChineseWithoutEngineWords(post.said.back())) << post.said.back();
        EXPECT_NE(h->GetBillStatus(), bsAudited);
        server.GoOn();
        ASSERT_TRUE(test::WaitUntil([] { return Framework().Connected(); }, std::chrono::seconds(30)));
    }
    ClerkSettings();
    w->c.dialogs.clear();
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(h->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(StoredBill(bill).status, 1);
    ActionController().CloseAction("销售单", false);
}

// A header field being typed in survives a hang long enough for a new login, a grid
// cell being typed in a restart of the server (killed and started again): the
// client logs in again by itself and every editor keeps what the clerk typed.
TEST_F(BillServerWait, WhatIsBeingTypedSurvivesAHangAndARestartOfTheServer) {
    TqxBillActionForm* f = KeyedSaleHeader();
    ASSERT_NE(f, nullptr);
    TqxBillActionHandler* h = f->GetBillAction();
    ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << test::FocusName();
    Type("0001", true);
    auto* remark = qobject_cast<QLineEdit*>(f->GetFormControl("edRemark"));
    ASSERT_NE(remark, nullptr);
    remark->setFocus();
    KeyWindow();
    Type("PRE777");
    ASSERT_EQ(remark->text(), QString("PRE777"));
    const int logins = LoginObject().LoginCount();
    {
        Stopped server(w->env.server.Pid());
        ASSERT_TRUE(server.stopped);
        ASSERT_TRUE(test::WaitUntil([] { return !Framework().Connected(); }, std::chrono::seconds(15)));
        test::WaitUntil([] { return false; }, std::chrono::seconds(12));
        server.GoOn();
        ASSERT_TRUE(test::WaitUntil([] { return Framework().Connected(); }, std::chrono::seconds(30)));
        // A new login, if the server dropped the session meanwhile, has come and gone.
        test::WaitUntil([] { return false; }, std::chrono::milliseconds(2 * TqxFramework::kTickMs));
    }
    std::printf("new logins after the hang: %d\n", LoginObject().LoginCount() - logins);
    EXPECT_EQ(remark->text(), QString("PRE777"));
    EXPECT_EQ(QApplication::focusWidget(), remark) << test::FocusName();

    // A code half typed into the grid's new line, then the server killed and started again.
    Press(Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(InGrid(*f)) << test::FocusName();
    Type("00");
    QWidget* cell = QApplication::focusWidget();
    ASSERT_TRUE(cell && cell != f->GetBillGrid()) << test::FocusName();
    const int loginsBefore = LoginObject().LoginCount();
    ASSERT_EQ(::kill(w->env.server.Pid(), SIGKILL), 0);
    w->env.server.Stop();  // reaped
    ASSERT_TRUE(test::WaitUntil([] { return !Framework().Connected(); }, std::chrono::seconds(15)));
    ASSERT_TRUE(w->env.server.Restart());
    ASSERT_TRUE(test::WaitUntil([&] { return LoginObject().LoginCount() > loginsBefore && Framework().Connected(); },
                                std::chrono::seconds(30)))
        << "the client logs in again by itself";
    EXPECT_EQ(QApplication::focusWidget(), cell) << test::FocusName();
    Type("06", true);
    EXPECT_EQ(LineGoods(*f), (std::vector<int64_t>{10301, 10308}));
    EXPECT_EQ(f->cdsBill.Value("REMARK").AsStringDef(""), "PRE777");
    w->c.dialogs.clear();
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(w->c.dialogs.empty()) << ::testing::PrintToString(w->c.Texts());
    EXPECT_FALSE(h->Modified());
    const Stored stored = StoredBill(h->BillId);
    EXPECT_EQ(stored.goods, (std::vector<int64_t>{10301, 10308}));
    EXPECT_EQ(stored.remark, "PRE777");
    ActionController().CloseAction("销售单", false);
}

namespace {

// The real message box while it lives: at the question it notes its text, a scan
// comes in (its keys at once), then the clerk's own letter after a person's pause.
struct QuestionAtAScan {
    TqxDialogPresenter recorded = SetDialogPresenter(nullptr);
    std::string scan;
    Qt::Key answer;
    std::vector<std::string> texts;
    QTimer timer;
    QElapsedTimer since;
    QuestionAtAScan(std::string s, Qt::Key a) : scan(std::move(s)), answer(a) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<TfmMessageDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || !d->windowHandle()) return;
            if (!d->property("scanned").toBool()) {
                d->setProperty("scanned", true);
                texts.push_back(d->Text().toStdString());
                PostKeys(d->windowHandle(), scan);
                since.start();
            } else if (!d->property("answered").toBool() && since.elapsed() > 200) {
                d->setProperty("answered", true);
                QTest::keyClick(d->windowHandle(), answer);
            }
        });
        timer.start();
    }
    ~QuestionAtAScan() { SetDialogPresenter(recorded); }
};

}  // namespace

// "第1行已有商品…要换成…吗？" stands; a scan holding the letter of a button comes in
// (SNY123, Y7788 and their Return): it answers nothing, and reaches the bill after
// the box, in order; the clerk's own N or Y answers the question.
TEST_F(BillServerWait, AScanHoldingTheLetterOfAnAnswerReachesTheBillAfterTheQuestion) {
    struct Case {
        const char* scan;
        Qt::Key answer;
        std::vector<int64_t> lines;
    };
    const Case cases[] = {
        // 否: the code typed goes on a new line, then the scan's goods
        {"SNY123\r", Qt::Key_N, {10301, 10306, kGoodsSNY}},
        // 是: the code typed replaces the first line's goods, then the scan's goods
        {"Y7788\r", Qt::Key_Y, {10306, kGoodsY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        TqxBillActionForm* f = KeyedSaleHeader();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(TabTo([f] { return InGrid(*f); })) << test::FocusName();
        Type("0001", true);
        ASSERT_EQ(LineGoods(*f), std::vector<int64_t>{10301});
        QTableView* grid = f->GetBillGrid();
        const QModelIndex code = grid->model()->index(0, f->GetGridColumnByName("cvBillDetailGOODSCODE"));
        grid->setFocus();
        grid->setCurrentIndex(code);
        if (!grid->indexWidget(code)) grid->edit(code);
        QCoreApplication::processEvents();
        std::vector<std::string> asked;
        {
            QuestionAtAScan box(c.scan, c.answer);
            KeyWindow();
            Type("0004", true);
            test::WaitUntil([&] { return LineGoods(*f) == c.lines; }, std::chrono::seconds(5));
            asked = box.texts;
        }
        ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
        EXPECT_EQ(asked[0].rfind("第1行已有商品", 0), 0u) << asked[0];
        EXPECT_EQ(LineGoods(*f), c.lines);
        ActionController().CloseAction("销售单", false);
    }
}
