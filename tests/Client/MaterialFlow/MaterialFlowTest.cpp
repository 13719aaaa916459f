// The logistics and serial-number plug-ins against one real qxServer: the real
// libraries load through the module registry after a demo login (a copy with
// another version marker is refused), the companies' list and dialog save
// through the server, and a collection bill's settlement is loaded, spread and
// saved the way the bill window does.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "ClientTestSupport.h"
#include "fuBaseInfo.h"
#include "fuBaseInfoEdit.h"
#include "qxActionController.h"
#include "qxClientClasses.h"
#include "qxDynamicRequest.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxMaterialFlowSettlement.h"
#include "qxModules.h"
#include "qxPluginLibrary.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";
// The two sales have fixed ids so that the saved settlement can be checked by REFBILLID.
// kCollection is the bill that settles them, inserted with BILLSTATUS 0 while the sales have 1.
constexpr int64_t kFirstSale = 900501, kSecondSale = 900502, kCollection = 900510;

// Writes straight into the demo database under the server root rather than through a service.
// BusinessOpened is set to 0 because the company dialog test needs the initial balances to be
// editable. The collection bill carries 450 plus a HANDLEFEE of 10 against 500 of open sales, so a
// settlement must leave part of the second sale open.
void Prepare(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    for (const char* sql : {
             "UPDATE SYSCONFIG SET CURVALUE = '0' WHERE NAME_ = 'BusinessOpened'",
             // two posted sales to a customer, 300 and 200 of it collected by the carrier
             "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, PARTNER_ID, SRCSHOP_ID, TOTALMONEY, "
             "MATERIALFLOWCOMPANY_ID, MATERIALFLOWMONEY, LEFTMATERIALFLOWMONEY) VALUES "
             "(900501, 'XS-WL-1', '2026-02-01', 109, 1, 10405, 2, 300, 10801, 300, 300)",
             "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, PARTNER_ID, SRCSHOP_ID, TOTALMONEY, "
             "MATERIALFLOWCOMPANY_ID, MATERIALFLOWMONEY, LEFTMATERIALFLOWMONEY) VALUES "
             "(900502, 'XS-WL-2', '2026-02-02', 109, 1, 10405, 2, 200, 10801, 200, 200)",
             "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, PARTNER_ID, SRCSHOP_ID, TOTALMONEY, "
             "CURMONEY, HANDLEFEE, MATERIALFLOWCOMPANY_ID) VALUES "
             "(900510, 'WLS-1', '2026-02-03', 1674, 0, 10405, 2, 450, 450, 10, 10801)",
         })
        fb::Statement(tr, sql).Execute();
    // Without the commit, the server's own connection would see none of these rows.
    tr.Commit();
}

// A copy of a library whose version marker names another version.
void CopyWithOtherVersion(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string marker = "QX-FILE-VERSION=";
    const size_t at = bytes.find(marker);
    // The assertion leaves only this function, and before the output is opened, so a library
    // without the marker produces no copy at all.
    ASSERT_NE(at, std::string::npos);
    // Just one character is overwritten in place. The file keeps its length and every offset in
    // the binary stays valid, so the copy differs from the original in nothing but the marker.
    char& digit = bytes[at + marker.size()];
    // The result differs from the original whatever the first character was: 9 becomes 8, and
    // anything else becomes 9.
    digit = digit == '9' ? '8' : '9';
    // The temporary stream is closed at the end of this statement, so the copy is complete on disk
    // before the module registry opens it.
    std::ofstream(to, std::ios::binary) << bytes;
}

// A second session of the administrator on its own channel.
struct Other {
    std::shared_ptr<remoting::RemoteChannel> ch;
    // Logs in as user 0 with an empty password, the same account World uses for the client, but
    // over its own channel. Requests made here therefore bypass the client's state and show what
    // the server holds.
    explicit Other(int port) {
        remoting::ClientOptions o;
        o.port = static_cast<uint16_t>(port);
        ch = std::make_shared<remoting::RemoteChannel>(o);
        ch->SetTarget("127.0.0.1", static_cast<uint16_t>(port));
        remoting::NamedRequest r(remoting::RemoteService(ch, "LoginService"), "ClientLogin");
        r.SetParam("AUserId", Variant(std::string("0")));
        r.SetParam("APassword", Variant(std::string()));
        r.SetParam("AConnectionName", Variant(std::string(kDemo)));
        r.Execute();
    }
    // The company's balance row of the shop.
    std::vector<double> Balances(int64_t company) {
        // Asks the server for the company's rows and keeps those of shop 2, as five numbers in the
        // order initial receivable, initial payable, receivable, payable, remainder. A null counts
        // as 0. No row gives an empty vector and two rows give ten numbers, so comparing with five
        // values also proves there is exactly one row.
        data::DataTable t("MATERIALFLOWFINACIAL");
        data::RemoteDataAdapter a(remoting::RemoteService(ch, "qxBaseInfoService"));
        a.SetGetDataCall("GetValidateBaseInfo");
        a.GetDataCall().SetParam("ATableName", Variant(std::string("MATERIALFLOWFINACIAL")));
        a.GetDataCall().SetParam("AObjectId", Variant(company));
        a.Fill(t);
        std::vector<double> r;
        for (t.First(); !t.Eof(); t.Next())
            if (t.Value("SHOP_ID").AsInt64Def(0) == 2)
                for (const char* f : {"INIRECIEVE", "INIPAY", "RECIEVE", "PAY", "REMAIN"})
                    r.push_back(t.Value(f).AsDoubleDef(0));
        return r;
    }
    // The shop's business counts as opened on the server (the client still thinks not).
    void MarkOpened() {
        // Reverses the 0 that Prepare stored. Nothing sets it back, and the server is shared by
        // the whole suite, so a test that needs editable initial balances must do that part before
        // this call.
        remoting::NamedRequest r(remoting::RemoteService(ch, "qxSystemService"), "SaveDBConfig");
        r.SetParam("AShopId", Variant(int64_t(2)));
        r.SetParam("AValues", Variant(std::string("<DBConfig><BusinessOpened>1</BusinessOpened></DBConfig>")));
        r.Execute();
    }
};

// The server and client that all tests of the suite share. The constructor's order matters: the
// plug-ins and the configuration must be in place before the client starts, and the login comes
// before the modules load. Members are destroyed in reverse order, so the second session and the
// client go before the server they talk to.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    std::unique_ptr<Other> other;
    World() {
        fs::copy_file(QX_MATERIALFLOW_PLUGIN, c.client / "qxMaterialFlow.so");
        // The altered copy takes the regular file name, so the normal module load meets it and has
        // to refuse it.
        CopyWithOtherVersion(QX_SEQUENCE_PLUGIN, c.client / "qxSequence.so");
        c.WriteConfig("127.0.0.1", env.server.Port(), kDemo, env.server.AssistPort(), 0);
        c.Init();
        auto& login = LoginObject();
        login.LoginInfo().UserId = 0;
        login.LoginInfo().Password = "";
        std::string error;
        EXPECT_TRUE(login.TryLogin(error)) << error;
        ModuleManager().LoadSysModules();
        ClientObject().InitSysData();
        other = std::make_unique<Other>(env.server.Port());
        c.window.show();
        ModuleManager().LoadModules();
        loadTexts = c.Texts();
    }
    // The messages shown while the modules loaded. They are copied here because SetUp clears the
    // recorded dialogs before each test.
    std::vector<std::string> loadTexts;
};

World* w = nullptr;

// Replaces the runner of modal dialogs for the lifetime of the object, so the body drives the
// dialog and returns its result instead of a user. The destructor puts the previous runner back,
// which is why the tests open a block around each use. The installed lambda holds this, so the
// object must stay where it was created.
struct Script {
    TqxModalRunner old;
    int shown = 0;
    explicit Script(std::function<int(QDialog&)> body) {
        old = SetModalRunner([this, body](QDialog& d) {
            ++shown;
            return body(d);
        });
    }
    ~Script() { SetModalRunner(old); }
};

// All tests work on one World, so loaded modules, saved rows and server settings carry over from
// one test to the next. Only the recorded dialogs and the scripted answer are reset.
class MaterialFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        w->c.dialogs.clear();
        w->c.answer = nullptr;
    }
    static bool SaidPart(const std::string& part) {
        auto t = w->c.Texts();
        return std::any_of(t.begin(), t.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
    }
};

// A settlement table shaped as "MaterialFlowBillAssign", rows (bill money, other paid, red word).
struct Rows {
    // The settlement works on this table, so results are read back from it.
    data::DataTable t{"MaterialFlowBillAssign"};
    // What other bills have already paid, by REFBILLID. It takes the place of the server query
    // that the collection test uses.
    std::map<int64_t, double> other;
    explicit Rows(const std::vector<std::tuple<double, double, int>>& rows) {
        for (const auto& [name, type] :
             std::vector<std::pair<const char*, data::DataType>>{{"ID_", data::DataType::Int64},
                                                                 {"BILLID", data::DataType::Int64},
                                                                 {"REFBILLID", data::DataType::Int64},
                                                                 {"REFBILLMONEY", data::DataType::Currency},
                                                                 {"OLDMONEY", data::DataType::Currency},
                                                                 {"MONEY", data::DataType::Currency},
                                                                 {"CURLEFTMONEY", data::DataType::Currency},
                                                                 {"ISREDWORD", data::DataType::Integer},
                                                                 {"REFRESHING", data::DataType::Integer}})
            t.AddField(name, type);
        t.Open();
        int64_t id = 1;
        for (const auto& [money, paid, red] : rows) {
            t.Append();
            t.SetValue("ID_", Variant(id));
            t.SetValue("REFBILLID", Variant(100 + id));
            t.SetValue("REFBILLMONEY", Variant(Currency::FromDouble(money)));
            t.SetValue("OLDMONEY", Variant(Currency::FromDouble(paid)));
            t.SetValue("ISREDWORD", Variant(red));
            t.Post();
            // The key must match the REFBILLID set above: row 1 refers to bill 101, row 2 to 102.
            // The id moves on only after the key has been formed.
            other[100 + id++] = paid;
        }
    }
    // The callback reads the map through this, so the Rows object must outlive the settlement it
    // returns.
    TqxMaterialFlowSettlement Settlement() {
        return TqxMaterialFlowSettlement(t, [this](int64_t ref, int64_t) { return other[ref]; });
    }
    std::vector<double> Money() {
        std::vector<double> r;
        // A MONEY that was never set reads as 0, so a row that got nothing compares equal to one
        // set to zero.
        for (int i = 0; i < t.RecordCount(); ++i) r.push_back(t.RowValues(i)[t.FieldIndex("MONEY")].AsDoubleDef(0));
        return r;
    }
};

}  // namespace

TEST_F(MaterialFlow, PluginsLoadAfterTheVersionCheckAndRegisterTheirActionsAndEditor) {
    const auto& t = w->loadTexts;
    EXPECT_NE(std::find(t.begin(), t.end(), "模块qxSequence.so不存在或版本不正确，不能加载, 该模块的功能将无法使用！"),
              t.end());
    EXPECT_FALSE(ModuleManager().SequenceLoaded());
    ASSERT_TRUE(ModuleManager().MaterialFlowLoaded());
    for (const char* name : {"物流公司信息", "物流代收款单", "物流代付款单", "物流公司应收应付查询", "物流公司往来对账",
                             "物流单据结算查询", "物流单据结算明细查询"}) {
        TqxActionDescriptor* d = ActionRepository().GetActionProperties(std::string(name));
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->ModuleType, mtMaterialFlow) << name;
        EXPECT_EQ(d->Module(), "qxMaterialFlow.Library") << name;
    }
    EXPECT_EQ(ActionRepository().GetActionProperties(std::string("物流代收款单"))->BillTypeCode, "MaterialFlowReceive");
    EXPECT_EQ(ActionRepository().GetActionProperties(std::string("物流代付款单"))->IsGoodsBill, 0);
    EXPECT_NE(BaseInfoEditorFactory().FindEditorClass(bitMaterialFlowCompany), nullptr);

    // the library of the program's version loads
    fs::copy_file(QX_SEQUENCE_PLUGIN, w->c.client / "qxSequenceCurrent.so");
    w->c.host.LoadModule((w->c.client / "qxSequenceCurrent.so").string());
    for (const char* name : {"序列号调整单", "序列号跟踪查询", "序列号库存查询"}) {
        TqxActionDescriptor* d = ActionRepository().GetActionProperties(std::string(name));
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->ModuleType, mtSequence) << name;
    }
    TqxActionDescriptor* change = ActionRepository().GetActionProperties(std::string("序列号调整单"));
    EXPECT_EQ(change->BillTypeCode, "SequenceChange");
    EXPECT_EQ(change->IsGoodsBill, 1);
}

TEST_F(MaterialFlow, AutoAssignSpreadsWhatIsAvailableInRowOrderAndNeverBelowZero) {
    struct Case {
        const char* what;
        std::vector<std::tuple<double, double, int>> rows;
        double available;
        std::vector<double> money;
    };
    // Amounts are handed out from the top. With 460, the first bill takes 300 and the second the
    // remaining 160. A return of -50 is taken whole and frees 50 more, so 100 becomes 150 for the
    // first bill. With 99.99999999 already paid, 300 has 200 open after rounding, which leaves 100
    // for the next row. With -10 available, even the return stays at 0.
    const std::vector<Case> cases = {
        {"the fee widens 450 to 460", {{300, 0, 0}, {200, 0, 0}}, 460, {300, 160}},
        {"less than the first bill", {{300, 0, 0}, {200, 0, 0}}, 120, {120, 0}},
        {"nothing available spreads nothing", {{300, 0, 0}, {200, 0, 0}}, 0, {0, 0}},
        {"a negative amount spreads nothing", {{300, 0, 0}, {-50, 0, 0}}, -10, {0, 0}},
        {"a return is settled whole and adds to the rest", {{300, 0, 0}, {-50, 0, 0}}, 100, {150, -50}},
        {"others' settlements count, rounded to 4 places", {{300, 99.99999999, 0}, {200, 0, 0}}, 300, {200, 100}},
        {"red-word rows are skipped while hidden", {{300, 0, 1}, {200, 0, 0}}, 100, {0, 100}},
    };
    for (const auto& c : cases) {
        Rows r(c.rows);
        auto s = r.Settlement();
        // AutoAssign reports through its return value: an empty string means it went through,
        // otherwise it is the message for the user.
        EXPECT_EQ(s.AutoAssign(1, Currency::FromDouble(c.available), false), "") << c.what;
        EXPECT_EQ(r.Money(), c.money) << c.what;
    }
    Rows red({{300, 0, 1}, {200, 0, 0}});
    EXPECT_EQ(red.Settlement().AutoAssign(1, Currency::FromInt(100), true),
              "系统不允许对红冲单据自动结算，请反选“显示红冲单据”再自动结算");

    // The flag decides the sign of the fee: true adds it, 100 + 10 = 110, and false deducts it,
    // 100 - 10 = 90.
    EXPECT_EQ(TqxMaterialFlowSettlement::AvailableAmount(Currency::FromInt(100), Currency::FromInt(10), true).ToDouble(), 110);
    EXPECT_EQ(TqxMaterialFlowSettlement::AvailableAmount(Currency::FromInt(100), Currency::FromInt(10), false).ToDouble(), 90);

    Rows typed({{300, 0, 0}, {-50, 0, 0}});
    auto s = typed.Settlement();
    // CheckAmount judges the table's current row, so the cursor has to be moved before each check.
    // A bill of 300 accepts 0 to 300, while a return of -50 accepts -50 to 0 and refuses a
    // positive 10.
    typed.t.First();
    EXPECT_EQ(s.CheckAmount(Currency::FromInt(300)), "");
    EXPECT_EQ(s.CheckAmount(Currency::FromInt(301)), "输入错误，录入金额必须在“0.000000”与 “300.000000”之间");
    typed.t.Next();
    EXPECT_EQ(s.CheckAmount(Currency::FromInt(10)), "输入错误，录入金额必须在“-50.000000”与 “0.000000”之间");

    // more than is open leaves 0 open, never the other sign; over-assigned is refused
    Rows save({{300, 100, 0}});
    auto saver = save.Settlement();
    save.t.First();
    save.t.Edit();
    save.t.SetValue("MONEY", Variant(Currency::FromInt(250)));
    save.t.Post();
    // The limit here is the sum of the MONEY column against the available amount: 250 exceeds 200.
    EXPECT_EQ(saver.PrepareSave(Currency::FromInt(200), true),
              "本次结算金额合计“250.000000”超出可结算金额“200.000000”，请稍候重新结算！");
    // With 250 available the sum passes, although the bill has only 300 - 100 = 200 open. The open
    // rest would be 200 - 250 = -50 and is stored as 0.
    EXPECT_EQ(saver.PrepareSave(Currency::FromInt(250), false), "");
    EXPECT_EQ(save.t.Value("CURLEFTMONEY").AsDouble(), 0);
}

TEST_F(MaterialFlow, CollectionSettlementLoadsTheShopsOpenBillsAndSavesThroughTheFinanceService) {
    data::RemoteDataAdapter finance(*Framework().GetROFinanceService());
    data::DataTable open("MaterialFlowBillForAssign"), rows("MaterialFlowBillAssign");
    // Customer 10405 and carrier 10801 are the ones Prepare put on both sales, so exactly those
    // two bills must come back.
    TqxMaterialFlowSettlement::LoadOpenBills(finance, open, 10405, 10801, true, kCollection);
    ASSERT_EQ(open.RecordCount(), 2);
    // the settlement table has the shape the server answers for the bill
    finance.SetGetDataCall("GetAssignedMaterialFlowBill");
    finance.GetDataCall().SetParam("ABillId", Variant(kCollection));
    finance.Fill(rows);
    // Nothing has been settled for this bill yet, so every row saved below comes from
    // AppendOpenBills.
    ASSERT_EQ(rows.RecordCount(), 0);
    // Here the amount paid by other bills comes from the finance service on the server, not from a
    // local map.
    TqxMaterialFlowSettlement s(rows, [](int64_t ref, int64_t bill) {
        return TqxDynamicRequest()
            .CallFunc("qxFinanceService", "GetOtherMaterialFlowBillPayMoney", {Variant(ref), Variant(bill)})
            .AsVariant()
            .AsDouble();
    });
    // New rows take their ids from this counter, which starts above the bill ids that Prepare
    // uses.
    int64_t next = 900600;
    s.AppendOpenBills(open, kCollection, 0, [&] { return next++; });
    // 450 collected plus the fee of 10 gives 460, enough for the first sale's 300 and 160 of the
    // second's 200.
    const Currency available = TqxMaterialFlowSettlement::AvailableAmount(Currency::FromInt(450), Currency::FromInt(10), true);
    ASSERT_EQ(s.AutoAssign(kCollection, available, false), "");
    ASSERT_EQ(s.PrepareSave(available, true), "");
    finance.ApplyUpdates(rows);

    data::DataTable saved("MaterialFlowBillAssign");
    // The adapter still holds the call and ABillId set above, so this reads the same bill's
    // settlement again, now from what the server stored.
    finance.Fill(saved);
    // Keyed by the sale's id, so the check doesn't depend on the order in which the server returns
    // the rows.
    std::map<int64_t, double> money;
    for (saved.First(); !saved.Eof(); saved.Next())
        money[saved.Value("REFBILLID").AsInt64()] = saved.Value("MONEY").AsDouble();
    EXPECT_EQ(money, (std::map<int64_t, double>{{kFirstSale, 300}, {kSecondSale, 160}}));
}

TEST_F(MaterialFlow, CompanyDialogSavesInitialBalancesAndAfterOpeningKeepsTheInputWithTheServersTip) {
    ASSERT_TRUE(ActionController().ExecuteAction("物流公司信息"));
    auto* f = dynamic_cast<TfmBaseInfoForm*>(ActionRepository().GetActionProperties(std::string("物流公司信息"))->ActionForm());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->cdsMain.Locate("NAME_", Variant(std::string("顺达物流"))));
    // Qt doesn't emit textEdited when text is set from code, so the signal is sent by hand to make
    // the dialog see the change as typing. A missing field ends only this lambda, not the test.
    auto type = [](TfmBaseInfoEdit& e, const char* name, const char* text) {
        auto* ed = e.findChild<QLineEdit*>(name);
        ASSERT_NE(ed, nullptr) << name;
        ed->setText(text);
        emit ed->textEdited(text);
    };
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            // While the business isn't opened, the initial amounts can be typed. The current ones
            // stay read-only.
            EXPECT_FALSE(e.findChild<QLineEdit*>("edIniRecieve")->isReadOnly());
            EXPECT_TRUE(e.findChild<QLineEdit*>("edRecieve")->isReadOnly());
            type(e, "edFullName", "快运物流");
            type(e, "edPyCode", "KYWL");
            type(e, "edIniRecieve", "100");
            type(e, "edIniPay", "30");
            e.ExecuteAction(e.actSaveAndClose);
            return d.result();
        });
        f->ExecuteAction(f->aiNew);
        EXPECT_EQ(s.shown, 1);
    }
    // The new company was saved through the dialog, so the list is read again before it is
    // searched.
    f->ExecuteAction(f->aiRefresh);
    ASSERT_TRUE(f->cdsMain.Locate("NAME_", Variant(std::string("快运物流"))));
    const int64_t id = f->cdsMain.Value("ID_").AsInt64();
    // The initial amounts also become the current ones, and the remainder is receivable less
    // payable: 100 - 30 = 70.
    EXPECT_EQ(w->other->Balances(id), (std::vector<double>{100, 30, 100, 30, 70}));

    // opened meanwhile: the server refuses the initial change, the dialog keeps it
    w->other->MarkOpened();
    // Both are recorded while the dialog is still open and checked after it has closed.
    bool stayed = false, modified = false;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            // The field can still be edited because the other session changed the setting and this
            // client doesn't know it yet. The refusal therefore has to come from the server.
            type(e, "edIniPay", "50");
            e.ExecuteAction(e.actSaveAndClose);
            // Must be read before actClose below, otherwise it would not show whether the failed
            // save kept the dialog open.
            stayed = e.isVisible();
            modified = e.Editor()->GetModified();
            // Set only after the save attempt, so it answers the question asked on closing with No
            // and the dialog can end without saving.
            w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
            e.ExecuteAction(e.actClose);
            return d.result();
        });
        f->ExecuteAction(f->aiModify);
        w->c.answer = nullptr;
    }
    EXPECT_TRUE(SaidPart("系统已经开账，不能修改物流公司的期初应收应付款！"));
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(modified);
    // The payable is still 30, not the 50 that was typed, so the refused save left no part of the
    // change behind.
    EXPECT_EQ(w->other->Balances(id), (std::vector<double>{100, 30, 100, 30, 70}));
    ActionController().CloseAction("物流公司信息", false);
}
