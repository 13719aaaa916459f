// The logistics and serial-number plug-ins against one real qxServer: the real
// libraries load through the module registry after a demo login (a copy with
// another version marker is refused), the companies' list and dialog save
// through the server, a collection bill's settlement is loaded, spread and
// saved, the collection, payment and serial change bill windows are driven
// offscreen, and the figures on file are read after the server stops.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QDoubleSpinBox>
#include <QPrinter>
#include <QValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QAbstractItemDelegate>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>

#include "ClientTestSupport.h"
#include "fuBaseInfo.h"
#include "fuBillAction.h"
#include "kzKeyValueEdit.h"
#include "qxBillActionExport.h"
#include "qxBillPrinter.h"
#include "fuBaseInfoEdit.h"
#include "qxActionController.h"
#include "qxClientClasses.h"
#include "qxDBTreeList.h"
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

// The connection name that both logins use: the client's own in World and the second session in
// Other. The two have to name the same account set, because tests change data through one and read
// it back through the other.
constexpr const char* kDemo = "演示账套";
// These ids repeat the literals in the SQL of Prepare (900501, 900502 and 900510), so a change on
// one side has to be made on the other. The settlement saved through the finance service is
// checked against them.
constexpr int64_t kFirstSale = 900501, kSecondSale = 900502, kCollection = 900510;

// Writes the test data straight into the demo database file. Two kinds of sales result: 900501 and
// 900502 go in with BILLSTATUS 1 and their open money already filled, while 900701, 900702, 900801
// and 900802 go in with status 0 and are posted below by the database's own procedure.
void Prepare(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    // The statements run in list order inside one transaction, bills before their lines and lines
    // before their serial numbers. The detail inserts take unit data from GOODS with INSERT ...
    // SELECT, which adds no row and raises no error when the goods id is not found, so a wrong id
    // shows up only in a later test.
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
             // two sales of water to the other customer, 300 and 200 of it collected by the carrier
             "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, PARTNER_ID, SRCSHOP_ID, SRCSTOREHOUSE_ID, "
             "DESTSTOREHOUSE_ID, TOTALMONEY, CURMONEY, MATERIALFLOWCOMPANY_ID, MATERIALFLOWMONEY) VALUES "
             "(900701, 'XS-WL-3', CURRENT_TIMESTAMP, 109, 0, 10404, 2, 1, 1, 300, 0, 10801, 300)",
             "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, PARTNER_ID, SRCSHOP_ID, SRCSTOREHOUSE_ID, "
             "DESTSTOREHOUSE_ID, TOTALMONEY, CURMONEY, MATERIALFLOWCOMPANY_ID, MATERIALFLOWMONEY) VALUES "
             "(900702, 'XS-WL-4', CURRENT_TIMESTAMP, 109, 0, 10404, 2, 1, 1, 200, 0, 10801, 200)",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, TOTALMONEY, INOUT, "
             "DESTSTOREHOUSE_ID, SRCSTOREHOUSE_ID) SELECT 900711, 900701, ID_, BASEGOODSID, RATE, 100, 3, 300, -1, 1, 1 "
             "FROM GOODS WHERE ID_ = 10303",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, TOTALMONEY, INOUT, "
             "DESTSTOREHOUSE_ID, SRCSTOREHOUSE_ID) SELECT 900712, 900702, ID_, BASEGOODSID, RATE, 50, 4, 200, -1, 1, 1 "
             "FROM GOODS WHERE ID_ = 10303",
             // three phones bought with SN001-SN003, SN001 sold again
             "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, PARTNER_ID, SRCSHOP_ID, SRCSTOREHOUSE_ID, "
             "DESTSTOREHOUSE_ID, TOTALMONEY, CURMONEY) VALUES "
             "(900801, 'JH-SN-1', CURRENT_TIMESTAMP, 41, 0, 10401, 2, 1, 1, 7500, 0)",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, TOTALMONEY, INOUT, "
             "DESTSTOREHOUSE_ID, SRCSTOREHOUSE_ID) SELECT 900811, 900801, ID_, BASEGOODSID, RATE, 3, 2500, 7500, 1, 1, 1 "
             "FROM GOODS WHERE ID_ = 10310",
             "INSERT INTO SEQUENCEDETAIL (ID_, BILLID, BILLDETAILID, GOODSID, SEQUENCECODE) VALUES "
             "(900821, 900801, 900811, 10310, 'SN001')",
             "INSERT INTO SEQUENCEDETAIL (ID_, BILLID, BILLDETAILID, GOODSID, SEQUENCECODE) VALUES "
             "(900822, 900801, 900811, 10310, 'SN002')",
             "INSERT INTO SEQUENCEDETAIL (ID_, BILLID, BILLDETAILID, GOODSID, SEQUENCECODE) VALUES "
             "(900823, 900801, 900811, 10310, 'SN003')",
             "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, PARTNER_ID, SRCSHOP_ID, SRCSTOREHOUSE_ID, "
             "DESTSTOREHOUSE_ID, TOTALMONEY, CURMONEY) VALUES "
             "(900802, 'XS-SN-1', CURRENT_TIMESTAMP, 109, 0, 10405, 2, 1, 1, 2600, 0)",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, TOTALMONEY, INOUT, "
             "DESTSTOREHOUSE_ID, SRCSTOREHOUSE_ID) SELECT 900812, 900802, ID_, BASEGOODSID, RATE, 1, 2600, 2600, -1, 1, 1 "
             "FROM GOODS WHERE ID_ = 10310",
             "INSERT INTO SEQUENCEDETAIL (ID_, BILLID, BILLDETAILID, GOODSID, SEQUENCECODE) VALUES "
             "(900824, 900802, 900812, 10310, 'SN001')",
         })
        fb::Statement(tr, sql).Execute();
    // Posting runs in transactions of its own, and those cannot see these rows until they are
    // committed.
    tr.Commit();
    // posted the way the server posts
    for (int64_t bill : {900701, 900702, 900801, 900802}) {
        // One transaction per bill, in list order, so the purchase 900801 that brings in SN001 is
        // posted before the sale 900802 that takes it out again.
        fb::Transaction post(att);
        post.Start();
        fb::Statement st(post, "EXECUTE PROCEDURE P_AUDITBILL_EX(:B, 0, '', 0, 1)");
        st.Set("B", Variant(bill));
        st.Execute();
        // The procedure returns a refusal as text in its first output column rather than as an
        // exception, so an empty text means the bill was posted. The assertion prints the bill id
        // next to the text, because the same check runs for four bills.
        const std::string error = st.GetString(0);
        post.Commit();
        ASSERT_EQ(error, "") << bill;
    }
}

// A copy of a library whose version marker names another version.
void CopyWithOtherVersion(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string marker = "QX-FILE-VERSION=";
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    char& digit = bytes[at + marker.size()];
    // Picks a character that is sure to differ from the one there: a 9 becomes 8 and anything else
    // becomes 9, so a version starting with 1 starts with 9 in the copy.
    digit = digit == '9' ? '8' : '9';
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the module registry tries to load it.
    std::ofstream(to, std::ios::binary) << bytes;
}

// A second session of the administrator on its own channel.
struct Other {
    std::shared_ptr<remoting::RemoteChannel> ch;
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
        remoting::NamedRequest r(remoting::RemoteService(ch, "qxSystemService"), "SaveDBConfig");
        r.SetParam("AShopId", Variant(int64_t(2)));
        r.SetParam("AValues", Variant(std::string("<DBConfig><BusinessOpened>1</BusinessOpened></DBConfig>")));
        r.Execute();
    }
};

// The one environment that all tests of the suite share. Members are built in declaration order
// and destroyed in reverse, so the second session and the client go away before the server they
// talk to.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    std::unique_ptr<Other> other;
    // The order matters: both plug-in files must lie in the client's folder before LoadModules
    // looks for them. The material flow library is copied as it is and the serial-number library
    // with a changed marker, so a single load shows one accepted and one refused module.
    World() {
        fs::copy_file(QX_MATERIALFLOW_PLUGIN, c.client / "qxMaterialFlow.so");
        CopyWithOtherVersion(QX_SEQUENCE_PLUGIN, c.client / "qxSequence.so");
        test::CopyClientConfig(c.client, QX_CLIENT_CONFIG);
        c.LoginAsAdmin(env.server, kDemo, test::ClientSetup::SystemOnly);
        other = std::make_unique<Other>(env.server.Port());
        c.window.show();
        ModuleManager().LoadModules();
        // Keeps the messages shown while loading, because SetUp clears the dialog list before the
        // first test can look at it.
        loadTexts = c.Texts();
    }
    // The texts of the dialogs raised by LoadModules, read by the plug-in load test.
    std::vector<std::string> loadTexts;
};

// Created once for the suite and deleted after its last test. Server data, open windows and loaded
// modules therefore carry over from test to test, and several tests build on figures that an
// earlier one left.
World* w = nullptr;

using Script = test::ScriptedModals;

class MaterialFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // Since the world is shared, recorded dialogs and the scripted answer have to be reset here. A
    // failed ASSERT leaves a test at once and can skip the line that sets the answer back to null.
    void SetUp() override {
        w->c.dialogs.clear();
        w->c.answer = nullptr;
    }
    // Looks for a piece of text in any dialog recorded since the list was last cleared. A test
    // that wants to tie a message to one action clears the list just before that action, or an
    // older message could satisfy the check.
    static bool SaidPart(const std::string& part) {
        auto t = w->c.Texts();
        return std::any_of(t.begin(), t.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
    }
};

// A settlement table shaped as "MaterialFlowBillAssign", rows (bill money, other paid, red word).
struct Rows {
    data::DataTable t{"MaterialFlowBillAssign"};
    // What the callback reports as paid elsewhere, by REFBILLID. It starts equal to OLDMONEY, and
    // a test may change it afterwards to imitate another settlement saved in the meantime.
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
                                                                 {"REFRESHING", data::DataType::Integer},
                                                                 {"OPERATOR", data::DataType::Int64}})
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
            // The old id is used for the key and then raised, so this line also moves the loop on
            // to the next row. MONEY is left unset, which Money() reads as 0.
            other[100 + id++] = paid;
        }
    }
    // The returned object works on this table and its callback captures this, so the Rows object
    // has to outlive it and stay where it is. A bill id missing from the map counts as 0 paid.
    TqxMaterialFlowSettlement Settlement() {
        return TqxMaterialFlowSettlement(t, [this](int64_t ref, int64_t) { return other[ref]; });
    }
    // Reads MONEY row by row through the row index rather than the cursor, so it can be called
    // between steps that depend on the current row.
    std::vector<double> Money() {
        std::vector<double> r;
        for (int i = 0; i < t.RecordCount(); ++i) r.push_back(t.RowValues(i)[t.FieldIndex("MONEY")].AsDoubleDef(0));
        return r;
    }
};

}  // namespace

TEST_F(MaterialFlow, PluginsLoadAfterTheVersionCheckAndRegisterTheirActionsAndEditor) {
    const auto& t = w->loadTexts;
    // The whole message is compared, file name included, so the refusal is known to concern the
    // copy with the changed marker and not the other library.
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
    // Loads by path through the host instead of the module registry. This registers the
    // serial-number actions, which the serial change window test opens later, so this test has to
    // run before that one.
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
    // One spread: the rows, the amount that may be settled, and the MONEY expected in row order.
    // The text is printed on failure to tell the cases apart.
    struct Case {
        const char* what;
        std::vector<std::tuple<double, double, int>> rows;
        double available;
        std::vector<double> money;
    };
    // Bills with negative money are settled whole first and widen what is left. With -10 available
    // and a return of -50, -10 + 50 = 40 goes on the 300 bill; with -80 the rest is -30, so the
    // 300 bill gets 0. Positive bills are then filled in row order up to their open money: 460
    // gives 300 and then 160. Money paid elsewhere counts first: 300 less 100 leaves 200, and the
    // remaining 100 goes to the next bill.
    const std::vector<Case> cases = {
        {"the fee widens 450 to 460", {{300, 0, 0}, {200, 0, 0}}, 460, {300, 160}},
        {"less than the first bill", {{300, 0, 0}, {200, 0, 0}}, 120, {120, 0}},
        {"nothing available spreads nothing", {{300, 0, 0}, {200, 0, 0}}, 0, {0, 0}},
        {"a return settled whole widens a negative amount", {{300, 0, 0}, {-50, 0, 0}}, -10, {40, -50}},
        {"a rest below zero goes on no positive bill", {{300, 0, 0}, {-50, 0, 0}}, -80, {0, -50}},
        {"a return is settled whole and adds to the rest", {{300, 0, 0}, {-50, 0, 0}}, 100, {150, -50}},
        {"others' settlements count, rounded to 4 places", {{300, 99.99999999, 0}, {200, 0, 0}}, 300, {200, 100}},
        {"red-word rows are skipped while hidden", {{300, 0, 1}, {200, 0, 0}}, 100, {0, 100}},
    };
    for (const auto& c : cases) {
        Rows r(c.rows);
        auto s = r.Settlement();
        // The last argument says whether red-word rows are shown. With false they are passed over,
        // as the last case expects; with true and such a row present, the spread is refused with a
        // message, as checked after the loop.
        EXPECT_EQ(s.AutoAssign(1, Currency::FromDouble(c.available), false), "") << c.what;
        EXPECT_EQ(r.Money(), c.money) << c.what;
    }
    Rows red({{300, 0, 1}, {200, 0, 0}});
    EXPECT_EQ(red.Settlement().AutoAssign(1, Currency::FromInt(100), true),
              "系统不允许对红冲单据自动结算，请反选“显示红冲单据”再自动结算");

    // The flag tells a collection from a payment: the fee is added to collected money, 100 + 10 =
    // 110, and taken off paid money, 100 - 10 = 90.
    EXPECT_EQ(TqxMaterialFlowSettlement::AvailableAmount(Currency::FromInt(100), Currency::FromInt(10), true).ToDouble(), 110);
    EXPECT_EQ(TqxMaterialFlowSettlement::AvailableAmount(Currency::FromInt(100), Currency::FromInt(10), false).ToDouble(), 90);

    // CheckAmount judges the typed amount against the row the cursor is on, hence the First and
    // Next. A bill of 300 allows 0 to 300, and a return of -50 turns the range round to -50 to 0,
    // so 10 is refused there.
    Rows typed({{300, 0, 0}, {-50, 0, 0}});
    auto s = typed.Settlement();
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
    EXPECT_EQ(saver.PrepareSave(Currency::FromInt(200), true),
              "本次结算金额合计“250.000000”超出可结算金额“200.000000”，请稍候重新结算！");
    EXPECT_EQ(saver.PrepareSave(Currency::FromInt(250), false), "");
    EXPECT_EQ(save.t.Value("CURLEFTMONEY").AsDouble(), 0);
}

TEST_F(MaterialFlow, ReassigningMarksTheRowsOfOpenBillsThenTakesTheirFiguresAndAddsTheNewOnes) {
    // rows for bills 101 (300, 40 paid elsewhere) and 102 (no longer open)
    Rows r({{300, 40, 0}, {200, 0, 0}});
    // Only the callback's figure changes, while the row still holds an OLDMONEY of 40. The merge
    // must take the new figure and round it to four places, which gives 50.
    r.other[101] = 50.00004;
    // open now: 101 reversed meanwhile, 103 new
    data::DataTable open("MaterialFlowBillForAssign");
    for (const auto& [name, type] : std::vector<std::pair<const char*, data::DataType>>{
             {"REFBILLID", data::DataType::Int64}, {"REFBILLMONEY", data::DataType::Currency},
             {"ISREDWORD", data::DataType::Integer}, {"MONEY", data::DataType::Currency}})
        open.AddField(name, type);
    open.Open();
    // Bill 101 comes back with other figures than the row holds, 280 instead of 300 and the
    // red-word flag set. Bill 102 is not in this table, so its row must be left unmarked.
    open.AppendRecord({Variant(int64_t(101)), Variant(Currency::FromInt(280)), Variant(1), Variant(Currency())});
    open.AppendRecord({Variant(int64_t(103)), Variant(Currency::FromInt(70)), Variant(0), Variant(Currency())});
    auto s = r.Settlement();
    // Returns how many rows were marked. It also copies the red-word flag from the open bills,
    // while the money figures are taken over later by MergeOpenBills.
    EXPECT_EQ(s.MarkRefreshing(open), 1);
    // Looks the value up again on each call, so the same helper shows the rows before and after
    // the merge.
    auto field = [&](int row, const char* f) { return r.t.RowValues(row)[r.t.FieldIndex(f)]; };
    EXPECT_EQ(field(0, "REFRESHING").AsInt64Def(0), 1);
    EXPECT_EQ(field(0, "ISREDWORD").AsInt64Def(0), 1);
    EXPECT_EQ(field(1, "REFRESHING").AsInt64Def(0), 0);
    // only what the server must take is in the change log: the marks
    EXPECT_TRUE(r.t.HasDelta());

    // The id source is called for rows that are added. Bill 103 is the one new bill here and gets
    // 900, while the two rows already present keep their ids.
    int64_t next = 900;
    s.MergeOpenBills(open, 7, 3, [&] { return next++; });
    ASSERT_EQ(r.t.RecordCount(), 3);
    EXPECT_DOUBLE_EQ(field(0, "OLDMONEY").AsDouble(), 50);
    // The new bill money less what was paid elsewhere: 280 - 50 = 230, with nothing settled by
    // this bill yet.
    EXPECT_DOUBLE_EQ(field(0, "CURLEFTMONEY").AsDouble(), 230);
    // The row of bill 102 survives the merge with its old figures although that bill is no longer
    // open, which is why three rows are expected and not two.
    EXPECT_DOUBLE_EQ(field(1, "OLDMONEY").AsDouble(), 0);
    EXPECT_EQ(field(2, "REFBILLID").AsInt64Def(0), 103);
    EXPECT_EQ(field(2, "ID_").AsInt64Def(0), 900);
    EXPECT_EQ(field(2, "BILLID").AsInt64Def(0), 7);
    EXPECT_EQ(field(2, "OPERATOR").AsInt64Def(0), 3);
}

TEST_F(MaterialFlow, CollectionSettlementLoadsTheShopsOpenBillsAndSavesThroughTheFinanceService) {
    data::RemoteDataAdapter finance(*Framework().GetROFinanceService());
    data::DataTable open("MaterialFlowBillForAssign"), rows("MaterialFlowBillAssign");
    // This customer owns the two sales that went in already posted, so exactly those two are open.
    // The later window tests use another customer and do not disturb these figures.
    TqxMaterialFlowSettlement::LoadOpenBills(finance, open, 10405, 10801, true, kCollection);
    ASSERT_EQ(open.RecordCount(), 2);
    // the settlement table has the shape the server answers for the bill
    finance.SetGetDataCall("GetAssignedMaterialFlowBill");
    // The adapter is shared with LoadOpenBills, so its call is set anew before this fill. Call and
    // parameter then stay in place, and the last fill of the test reads the same bill back.
    finance.GetDataCall().SetParam("ABillId", Variant(kCollection));
    finance.Fill(rows);
    // No settlement is saved yet, so the fill brings the columns and no rows. AppendOpenBills
    // needs those columns to add its rows to.
    ASSERT_EQ(rows.RecordCount(), 0);
    // Asks the server what other settlements have paid for a bill. The id of the bill being
    // settled goes along so that its own money can be left out.
    TqxMaterialFlowSettlement s(rows, [](int64_t ref, int64_t bill) {
        return TqxDynamicRequest()
            .CallFunc("qxFinanceService", "GetOtherMaterialFlowBillPayMoney", {Variant(ref), Variant(bill)})
            .AsVariant()
            .AsDouble();
    });
    int64_t next = 900600;
    s.AppendOpenBills(open, kCollection, 0, [&] { return next++; });
    // 450 collected plus the fee of 10 gives 460 to spread: 300 for the first sale and 160 for the
    // second, which leaves 40 of its 200 open.
    const Currency available = TqxMaterialFlowSettlement::AvailableAmount(Currency::FromInt(450), Currency::FromInt(10), true);
    ASSERT_EQ(s.AutoAssign(kCollection, available, false), "");
    // PrepareSave checks the total and fills in the open money that goes to the server, so it has
    // to come after the spread and before ApplyUpdates.
    ASSERT_EQ(s.PrepareSave(available, true), "");
    finance.ApplyUpdates(rows);

    // A new table filled from the server proves the rows were stored; the local table would show
    // the same figures even if the save had been lost.
    data::DataTable saved("MaterialFlowBillAssign");
    finance.Fill(saved);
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
    // setText does not emit textEdited, which Qt reserves for typing by the user, so the signal is
    // sent by hand to let the dialog notice the change. The ASSERT inside leaves just this helper,
    // not the test.
    auto type = [](TfmBaseInfoEdit& e, const char* name, const char* text) {
        auto* ed = e.findChild<QLineEdit*>(name);
        ASSERT_NE(ed, nullptr) << name;
        ed->setText(text);
        emit ed->textEdited(text);
    };
    {
        // The dialog is modal and ExecuteAction does not return until it closes, so its steps are
        // scripted beforehand. The script stays in force until the end of the block, and its
        // return value becomes the dialog's result.
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            // Before opening, the initial figures may be typed while the running balance is
            // read-only, since the server derives it from them.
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
    f->ExecuteAction(f->aiRefresh);
    ASSERT_TRUE(f->cdsMain.Locate("NAME_", Variant(std::string("快运物流"))));
    const int64_t id = f->cdsMain.Value("ID_").AsInt64();
    // The initial 100 receivable and 30 payable also become the running figures, and the remainder
    // is 100 - 30 = 70.
    EXPECT_EQ(w->other->Balances(id), (std::vector<double>{100, 30, 100, 30, 70}));

    // opened meanwhile: the server refuses the initial change, the dialog keeps it
    w->other->MarkOpened();
    bool stayed = false, modified = false;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            type(e, "edIniPay", "50");
            e.ExecuteAction(e.actSaveAndClose);
            // Visibility and the modified flag have to be read here, while the dialog still
            // exists, and are checked after it has closed.
            stayed = e.isVisible();
            modified = e.Editor()->GetModified();
            // The refused input is still in the dialog, so closing it may ask about the changes.
            // Answering no lets the dialog go without another attempt to save.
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
    EXPECT_EQ(w->other->Balances(id), (std::vector<double>{100, 30, 100, 30, 70}));
    ActionController().CloseAction("物流公司信息", false);
}

namespace {

// The ids used by the window tests. This customer has just XS-WL-3 and XS-WL-4 with money
// collected by the carrier, so the maps of open bills below hold no other codes.
constexpr int64_t kCustomer = 10404, kCompany = 10801, kCash = 1001, kOperator = 10001;

// The open bill window of a plug-in action (opened when it is not).
TqxBillActionForm* BillWindow(const char* action) {
    ClientConfig().BusinessOpened = true;
    // With these two settings off the window stays on the bill just saved or posted, so that a
    // test can read its id and status afterwards.
    ClientConfig().NewBillAfterSave = false;
    ClientConfig().NewBillAfterPost = false;
    if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
    EXPECT_TRUE(ActionController().ExecuteAction(action)) << action;
    return dynamic_cast<TqxBillActionForm*>(ActionRepository().GetActionProperties(std::string(action))->ActionForm());
}

// Fills an editor by object name in one of two ways. For a lookup editor on a bill window the text
// is the object's id in digits and goes into the bill's data field; for any other line edit it is
// set as text.
void Type(QWidget* form, const char* name, const std::string& text) {
    auto* e = form->findChild<QLineEdit*>(name);
    ASSERT_NE(e, nullptr) << name;
    // A lookup editor stores the chosen object's id in its field.
    auto* bill = dynamic_cast<TqxBillActionForm*>(form);
    if (auto* k = dynamic_cast<TkzDBBaseInfoEdit*>(e); bill && k) {
        const std::string field = e->property(TqxBillDataExchange::kFieldProperty).toString().toStdString();
        ASSERT_FALSE(field.empty()) << name;
        // A field can be written only while the record is in edit state. Post ends the edit, and
        // the editor then reloads its display from the data.
        if (!bill->cdsBill.InEdit()) bill->cdsBill.Edit();
        bill->cdsBill.SetValue(field, Variant(static_cast<int64_t>(std::stoll(text))));
        bill->cdsBill.Post();
        k->RefreshFromData();
        return;
    }
    e->setText(QString::fromStdString(text));
    // setText does not emit editingFinished, and handlers waiting for the user to leave the field
    // would not run without this.
    emit e->editingFinished();
}

// A cell of a grid by its column caption.
QModelIndex Cell(QTableView* grid, int row, const char* caption) {
    auto* m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QString::fromUtf8(caption))
            return m->index(row, c);
    ADD_FAILURE() << caption;
    return {};
}

// The settlement grid's rows: bill code → this settlement's money.
std::map<std::string, double> Settled(QWidget* f) {
    auto* grid = f->findChild<QTableView*>("cvReceiveBillDetail");
    std::map<std::string, double> r;
    for (int i = 0; grid && i < grid->model()->rowCount(); ++i)
        r[Cell(grid, i, "单据编号").data(Qt::DisplayRole).toString().toStdString()] =
            Cell(grid, i, "本次结算金额").data(Qt::EditRole).toString().toDouble();
    return r;
}

// Declared ahead because NewCollection needs it before its definition.
double Money(const Variant& v);

// A new collection bill of the customer and the carrier: cash in the first line, the fee typed.
TqxBillActionForm* NewCollection(const std::string& cash, const std::string& fee) {
    TqxBillActionForm* f = BillWindow("物流代收款单");
    if (!f) return nullptr;
    // The window may still hold an earlier bill; a question about it is answered no so that the
    // new bill starts without saving.
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->ExecuteAction("actNewBill"));
    w->c.answer = nullptr;
    Type(f, "edPartner", std::to_string(kCustomer));
    Type(f, "edOperator", std::to_string(kOperator));
    auto* company = f->findChild<QComboBox*>("edMaterialFlowCompany");
    EXPECT_NE(company, nullptr);
    if (!company) return nullptr;
    const int at = company->findData(QVariant::fromValue<qlonglong>(kCompany));
    EXPECT_GE(at, 0);
    company->setCurrentIndex(at);
    // setCurrentIndex does not emit activated, which Qt sends when the user picks an entry. The
    // signal is sent by hand so that the window reacts to the carrier and loads the open bills.
    emit company->activated(at);
    EXPECT_TRUE(f->ExecuteAction("actNewRecord"));
    auto* detail = f->GetBillGrid();
    // the account cell keeps this window's own chooser
    if (QAbstractItemDelegate* d = detail->itemDelegateForColumn(Cell(detail, 0, "收款账户").column())) {
        const QModelIndex account = Cell(detail, 0, "收款账户");
        // The editor is made directly through the delegate and not opened in the grid, so the test
        // owns it and the pointer frees it.
        std::unique_ptr<QWidget> e(d->createEditor(detail->viewport(), {}, account));
        EXPECT_EQ(e ? e->objectName().toStdString() : "", "edAccount");
        // The tree of the cash and bank accounts: an account with sub-accounts is not taken.
        auto* tree = qobject_cast<ui::DBTreeList*>(e.get());
        EXPECT_NE(tree, nullptr);
        if (tree) {
            // This is the tree node of the cash account and hides the parameter of the same name,
            // which holds the amount and is used again at the end.
            QTreeWidgetItem* cash = tree->NodeOfKey(Variant(kCash));
            EXPECT_NE(cash, nullptr);
            // A parent node groups other accounts. Committing with it selected must not put the
            // cash account in the cell; the same editor then commits the leaf itself and the cell
            // takes it.
            if (cash && cash->parent()) {
                tree->setCurrentItem(cash->parent());
                d->setModelData(e.get(), detail->model(), account);
                EXPECT_NE(account.data(Qt::EditRole).toLongLong(), kCash);
            }
            tree->FocusKey(Variant(kCash));
            d->setModelData(e.get(), detail->model(), account);
            EXPECT_EQ(account.data(Qt::EditRole).toLongLong(), kCash);
        }
        // Enter on an account in the open cell takes it and closes the cell once, with no
        // second commit of an editor already gone (Qt warns of that).
        static std::vector<std::string> warned;
        warned.clear();
        const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (m.contains("editor")) warned.push_back(m.toStdString());
        });
        detail->setCurrentIndex(account);  // the grid opens the cell on a move to it
        // Moving to the cell may already have opened it, so edit is called only when no editor is
        // there; a second request would itself draw a warning from Qt.
        if (!detail->indexWidget(account)) detail->edit(account);
        auto* open = qobject_cast<ui::DBTreeList*>(detail->indexWidget(account));
        EXPECT_NE(open, nullptr);
        if (open) {
            open->FocusKey(Variant(kCash));
            // The pointer turns null when the editor is deleted. A closed editor may still wait
            // for its deletion, so hidden counts as closed too.
            const QPointer<QWidget> editor(open);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(open, &enter);
            QCoreApplication::processEvents();
            EXPECT_EQ(account.data(Qt::EditRole).toLongLong(), kCash);
            EXPECT_TRUE(!editor || !editor->isVisible());
        }
        // Ins while a cell is open: the account tree closes with no second commit, and an
        // amount typed in the open cell stays with its line.
        const int lines = detail->model()->rowCount();
        detail->setCurrentIndex(account);
        if (!detail->indexWidget(account)) detail->edit(account);
        EXPECT_NE(qobject_cast<ui::DBTreeList*>(detail->indexWidget(account)), nullptr);
        EXPECT_TRUE(f->ExecuteAction("actNewRecord"));
        const QModelIndex amount = Cell(detail, 0, "收款金额");
        detail->setCurrentIndex(amount);
        if (!detail->indexWidget(amount)) detail->edit(amount);
        auto* typed = qobject_cast<QDoubleSpinBox*>(detail->indexWidget(amount));
        EXPECT_NE(typed, nullptr);
        // The value is set in the spin box but not committed. The next new record has to write it
        // to its line before moving on, which the check of 12.5 in row 0 proves.
        if (typed) typed->setValue(12.5);
        EXPECT_TRUE(f->ExecuteAction("actNewRecord"));
        QCoreApplication::processEvents();
        // Each of the two new-record commands added one line, one with the account tree open and
        // one with the amount cell open.
        EXPECT_EQ(detail->model()->rowCount(), lines + 2);
        EXPECT_EQ(Money(f->cdsBillDetail.RowValues(0).at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("TOTALMONEY")))), 12.5);
        // Deleting a line may ask for confirmation, which is answered yes. Two deletions bring the
        // grid back to the line count from before.
        w->c.answer = [](const TqxDialogRequest&) { return pdrYes; };
        for (int i = 0; i < 2; ++i) f->ExecuteAction("actDeleteRecord");
        w->c.answer = nullptr;
        EXPECT_EQ(detail->model()->rowCount(), lines);
        // The earlier handler is put back before the collected warnings are reported, so that
        // later Qt messages go their normal way again.
        qInstallMessageHandler(before);
        for (const auto& m : warned) ADD_FAILURE() << m;
    } else {
        ADD_FAILURE() << "no account chooser";
    }
    // Set last, because the steps above wrote and removed lines. The amount from the caller
    // replaces whatever the first line held by then.
    detail->model()->setData(Cell(detail, 0, "收款账户"), QVariant::fromValue<qlonglong>(kCash), Qt::EditRole);
    detail->model()->setData(Cell(detail, 0, "收款金额"), QString::fromStdString(cash), Qt::EditRole);
    Type(f, "edHandleFee", fee);
    f->UpdateActions();
    return f;
}

// A null or empty value counts as 0, so unset money compares equal to zero money.
double Money(const Variant& v) { return v.IsEmptyOrNull() ? 0 : v.AsDouble(); }

// The customer's bills the carrier still owes money for: code → open money.
std::map<std::string, double> OpenLogistics() {
    data::RemoteDataAdapter finance(*Framework().GetROFinanceService());
    data::DataTable open("MaterialFlowBillForAssign");
    TqxMaterialFlowSettlement::LoadOpenBills(finance, open, kCustomer, kCompany, true, 0);
    std::map<std::string, double> r;
    for (open.First(); !open.Eof(); open.Next())
        r[open.Value("REFBILLCODE").AsStringDef("")] = Money(open.Value("CURLEFTMONEY"));
    return r;
}

// The settlement rows of a bill as the server keeps them: bill code → (REFRESHING, MONEY).
std::map<std::string, std::pair<int, double>> OnServer(int64_t bill) {
    data::RemoteDataAdapter finance(*Framework().GetROFinanceService());
    finance.SetGetDataCall("GetAssignedMaterialFlowBill");
    finance.GetDataCall().SetParam("ABillId", Variant(bill));
    data::DataTable t("MaterialFlowBillAssign");
    finance.Fill(t);
    std::map<std::string, std::pair<int, double>> r;
    for (t.First(); !t.Eof(); t.Next())
        r[t.Value("REFBILLCODE").AsStringDef("")] = {static_cast<int>(t.Value("REFRESHING").AsInt64Def(0)),
                                                     Money(t.Value("MONEY"))};
    return r;
}

// The bill printed through its standard style into a PDF file: the file's text.
std::string PrintedText(TqxBillActionForm* f, const std::string& name) {
    auto* printer = dynamic_cast<TqxBillPrinter*>(f->GetBillAction()->GetBillPrinter());
    if (!printer) return "no printer";
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    const fs::path file = w->c.dir.path() / (name + ".pdf");
    pdf.setOutputFileName(QString::fromStdString(file.string()));
    // The provider returns the address of a local printer, so it is reset right after printing,
    // before either return, and can never be called once that printer is gone.
    TqxPrinter::SetPrinterProvider([&pdf] { return &pdf; });
    printer->PrepareReport(-1);
    printer->GetReport().Prepare();
    const bool printed = printer->PrintPrepared();
    TqxPrinter::SetPrinterProvider({});
    if (!printed) return "not printed";
    return test::Shell("pdftotext -layout " + file.string() + " -");
}

}  // namespace

TEST_F(MaterialFlow, CollectionBillWindowSpreadsSavesAndPostsItsSettlement) {
    w->other->MarkOpened();
    // The receivable before anything is posted. Later figures are compared with it, so the test
    // does not depend on the opening balance.
    const double before = w->other->Balances(kCompany).at(2);
    TqxBillActionForm* f = NewCollection("450", "10");
    ASSERT_NE(f, nullptr);
    // choosing the customer and the carrier brought their open bills
    EXPECT_EQ(Settled(f), (std::map<std::string, double>{{"XS-WL-3", 0}, {"XS-WL-4", 0}}));
    // 450 of cash plus the fee of 10, with nothing settled yet.
    EXPECT_EQ(f->findChild<QLabel*>("lblLeftMoney")->text().toStdString(), "460.00");
    EXPECT_FALSE(f->GetFormControl("edStoreHouse")->isVisibleTo(f));
    EXPECT_EQ(f->FindLayoutItemOf(f->GetFormControl("edTotalMoney"))->text().toStdString(), "代收金额");
    // money cells edit in their style's spin box; the fee takes no minus sign
    for (auto [grid, caption] : {std::pair{f->GetBillGrid(), "收款金额"},
                                 std::pair{f->findChild<QTableView*>("cvReceiveBillDetail"), "本次结算金额"}}) {
        const QModelIndex at = Cell(grid, 0, caption);
        QAbstractItemDelegate* d = grid->itemDelegateForColumn(at.column());
        ASSERT_NE(d, nullptr) << caption;
        std::unique_ptr<QWidget> e(d->createEditor(grid->viewport(), {}, at));
        EXPECT_NE(qobject_cast<QDoubleSpinBox*>(e.get()), nullptr) << caption;
    }
    auto* fee = f->findChild<QLineEdit*>("edHandleFee");
    ASSERT_NE(fee->validator(), nullptr);
    // Each text is given to the validator directly; anything but Acceptable counts as refused,
    // including a half-finished entry.
    for (auto [typed, ok] : {std::pair{"12.5", true}, std::pair{"-5", false}, std::pair{"1a", false}}) {
        QString t = typed;
        int pos = 0;
        EXPECT_EQ(fee->validator()->validate(t, pos) == QValidator::Acceptable, ok) << typed;
    }

    // nothing is settled before the bill is saved
    EXPECT_TRUE(f->ExecuteAction("actAutoAssign"));
    EXPECT_TRUE(SaidPart("单据尚未保存，请先保存单据!"));
    EXPECT_TRUE(f->ExecuteAction("actSave"));
    EXPECT_FALSE(f->GetBillAction()->Modified());
    EXPECT_TRUE(f->ExecuteAction("actAutoAssign"));
    // The 460 covers XS-WL-3 with 300 and leaves 160 for XS-WL-4, whose open money becomes 200 -
    // 160 = 40.
    EXPECT_EQ(Settled(f), (std::map<std::string, double>{{"XS-WL-3", 300}, {"XS-WL-4", 160}}));
    EXPECT_EQ(f->findChild<QLabel*>("lblLeftMoney")->text().toStdString(), "0.00");
    auto* assigned = f->findChild<QTableView*>("cvReceiveBillDetail");
    EXPECT_EQ(Cell(assigned, 1, "未结金额").data(Qt::DisplayRole).toString().toStdString(), "40.00");
    // an unsaved settlement keeps the bill from being audited
    f->UpdateActions();
    EXPECT_FALSE(f->actAudit->isEnabled());
    EXPECT_TRUE(f->ExecuteAction("actSave"));
    f->UpdateActions();
    ASSERT_TRUE(f->actAudit->isEnabled());
    // Remembered because the window moves on to other bills before this one is opened again and
    // red-worded.
    const int64_t first = f->GetBillAction()->BillId;
    EXPECT_TRUE(f->ExecuteAction("actAudit"));
    EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(OpenLogistics(), (std::map<std::string, double>{{"XS-WL-4", 40}}));
    // The carrier's receivable falls by the 450 collected; the fee of 10 adds to what may be
    // settled but not to this figure.
    EXPECT_DOUBLE_EQ(w->other->Balances(kCompany).at(2), before - 450);
    // posted: the settlement stays as the server applied it
    EXPECT_FALSE(qobject_cast<QAction*>(f->FindAction("actAutoAssign"))->isEnabled());
    // printed: the accounts, then the bills it settles with their amounts
    const std::string printed = PrintedText(f, "collection");
    for (const char* part : {"物流代收款单", "现金", "450.00", "结算明细", "XS-WL-3", "XS-WL-4", "300.00", "160.00", "40.00"})
        EXPECT_NE(printed.find(part), std::string::npos) << part << "\n" << printed;

    // a second bill settling 50 on the 40 left saves but is refused at audit
    w->c.dialogs.clear();
    f = NewCollection("50", "0");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Settled(f), (std::map<std::string, double>{{"XS-WL-4", 0}}));
    EXPECT_TRUE(f->ExecuteAction("actSave"));
    auto* grid = f->findChild<QTableView*>("cvReceiveBillDetail");
    // more than the bill's logistics money is refused with its bounds
    EXPECT_FALSE(grid->model()->setData(Cell(grid, 0, "本次结算金额"), "200.01", Qt::EditRole));
    EXPECT_TRUE(SaidPart("输入错误，录入金额必须在“0.000000”与 “200.000000”之间"));
    EXPECT_TRUE(grid->model()->setData(Cell(grid, 0, "本次结算金额"), "50", Qt::EditRole));
    EXPECT_TRUE(f->ExecuteAction("actAssignSave"));
    EXPECT_TRUE(SaidPart("保存结算数据成功!"));
    f->UpdateActions();
    ASSERT_TRUE(f->actAudit->isEnabled());
    w->c.dialogs.clear();
    EXPECT_TRUE(f->ExecuteAction("actAudit"));
    EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsNormal);
    EXPECT_TRUE(SaidPart("超出未结金额")) << ::testing::PrintToString(w->c.Texts());
    EXPECT_EQ(OpenLogistics(), (std::map<std::string, double>{{"XS-WL-4", 40}}));
    // over-assigned against the bill itself: the settlement save is refused and the bill stays modified
    EXPECT_TRUE(grid->model()->setData(Cell(grid, 0, "本次结算金额"), "60", Qt::EditRole));
    w->c.dialogs.clear();
    EXPECT_TRUE(f->ExecuteAction("actAssignSave"));
    EXPECT_TRUE(SaidPart("本次结算金额合计“60.000000”超出可结算金额“50.000000”，请检查！"));
    EXPECT_TRUE(f->GetBillAction()->Modified());
    f->UpdateActions();
    EXPECT_FALSE(f->actAudit->isEnabled());
    // Discarding takes the draft out of the way before the first bill is red-worded and the open
    // money is checked again.
    EXPECT_TRUE(f->ExecuteAction("actDiscard"));
    EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsDiscarded);

    // the first bill red-worded gives every figure back
    f = BillWindow("物流代收款单");
    f->GetBillAction()->OpenBill(first, false);
    EXPECT_EQ(Settled(f), (std::map<std::string, double>{{"XS-WL-3", 300}, {"XS-WL-4", 160}}));
    w->c.dialogs.clear();
    EXPECT_TRUE(f->ExecuteAction("actRedWord"));
    EXPECT_TRUE(SaidPart("红冲单据将会删除所有结算明细，是否继续？"));
    EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsRedWord) << ::testing::PrintToString(w->c.Texts());
    // Reversing the bill returns the 300 and the 160, so both sales are open in full again and the
    // receivable is back where the test started.
    EXPECT_EQ(OpenLogistics(), (std::map<std::string, double>{{"XS-WL-3", 300}, {"XS-WL-4", 200}}));
    EXPECT_DOUBLE_EQ(w->other->Balances(kCompany).at(2), before);

    // collected again: the state the server leaves on file (checked after it stops)
    f = NewCollection("450", "10");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->ExecuteAction("actSave"));
    const int64_t again = f->GetBillAction()->BillId;
    // nothing settled yet: the print-out has no page of settled bills
    const std::string unsettled = PrintedText(f, "unsettled");
    EXPECT_NE(unsettled.find("物流代收款单"), std::string::npos) << unsettled;
    EXPECT_EQ(unsettled.find("结算明细"), std::string::npos) << unsettled;
    // while the style itself keeps that page for the designer
    size_t designed = 0;
    auto* printer = dynamic_cast<TqxPrinter*>(f->GetBillAction()->GetBillPrinter());
    ASSERT_NE(printer, nullptr);
    // The callback gets the report as the designer would, notes its page count and returns false,
    // which Design passes on. Two pages are expected although the print-out just made had none for
    // settlements.
    EXPECT_FALSE(printer->Design([&](report::Report& r) {
        designed = r.Pages.size();
        return false;
    }));
    EXPECT_EQ(designed, 2u);
    // Saving the bill already stored a row for each open bill, with no money and no mark.
    EXPECT_EQ(OnServer(again), (std::map<std::string, std::pair<int, double>>{{"XS-WL-3", {0, 0}}, {"XS-WL-4", {0, 0}}}));
    // reloading the open bills marks the server's rows as being refreshed and keeps one row per bill
    EXPECT_TRUE(f->ExecuteAction("actAssignBill"));
    EXPECT_EQ(Settled(f), (std::map<std::string, double>{{"XS-WL-3", 0}, {"XS-WL-4", 0}}));
    // The marks reach the server at once, without a save of the bill, while the window's grid
    // looks unchanged.
    EXPECT_EQ(OnServer(again), (std::map<std::string, std::pair<int, double>>{{"XS-WL-3", {1, 0}}, {"XS-WL-4", {1, 0}}}));
    EXPECT_TRUE(f->ExecuteAction("actAutoAssign"));
    // typed but not saved: reloading asks, drops the typing and keeps the server's rows
    w->c.dialogs.clear();
    w->c.answer = [](const TqxDialogRequest&) { return pdrOk; };
    EXPECT_TRUE(f->ExecuteAction("actAssignBill"));
    w->c.answer = nullptr;
    EXPECT_TRUE(SaidPart("重新结算可能会覆盖您录入的金额，是否继续？"));
    EXPECT_EQ(Settled(f), (std::map<std::string, double>{{"XS-WL-3", 0}, {"XS-WL-4", 0}}));
    EXPECT_TRUE(f->ExecuteAction("actAutoAssign"));
    EXPECT_TRUE(f->ExecuteAction("actSave"));
    // Saving the settlement clears the marks and stores the amounts together. The audit that
    // follows leaves 40 open on XS-WL-4, and the next test and the final check of the file both
    // count on it.
    EXPECT_EQ(OnServer(again),
              (std::map<std::string, std::pair<int, double>>{{"XS-WL-3", {0, 300}}, {"XS-WL-4", {0, 160}}}));
    EXPECT_TRUE(f->ExecuteAction("actAudit"));
    EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsAudited);
    ActionController().CloseAction("物流代收款单", false);
}

// Two drafts want the 40 of collected money left on XS-WL-4: the first saves its
// settlement; the second's save is refused ("剩余金额与原单剩余金额不符") and its grid
// shows the server's rows again. Both discarded, the 40 are still open.
TEST_F(MaterialFlow, TheSecondOfTwoDraftsSettlingTheSameMoneyIsRefusedAtItsSave) {
    // This test starts from the 40 that the collection window test left open, so it cannot run on
    // its own or before that one.
    ASSERT_EQ(OpenLogistics(), (std::map<std::string, double>{{"XS-WL-4", 40}}));
    // Saves the bill first, because a settlement can be stored only for a saved bill, then types
    // 40 and saves the settlement. The dialogs are cleared in between so that the message checked
    // afterwards comes from that last step.
    auto settle40 = [](TqxBillActionForm* f) {
        EXPECT_TRUE(f->ExecuteAction("actSave"));
        auto* grid = f->findChild<QTableView*>("cvReceiveBillDetail");
        EXPECT_TRUE(grid->model()->setData(Cell(grid, 0, "本次结算金额"), "40", Qt::EditRole));
        w->c.dialogs.clear();
        EXPECT_TRUE(f->ExecuteAction("actAssignSave"));
    };
    TqxBillActionForm* f = NewCollection("40", "0");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Settled(f), (std::map<std::string, double>{{"XS-WL-4", 0}}));
    settle40(f);
    EXPECT_TRUE(SaidPart("保存结算数据成功!")) << ::testing::PrintToString(w->c.Texts());
    const int64_t first = f->GetBillAction()->BillId;

    f = NewCollection("40", "0");
    ASSERT_NE(f, nullptr);
    // The first draft has saved its 40 but is not audited, and an unaudited settlement does not
    // reduce what is open. The second draft is therefore still offered the same bill.
    ASSERT_EQ(Settled(f), (std::map<std::string, double>{{"XS-WL-4", 0}}));
    settle40(f);
    EXPECT_TRUE(SaidPart("保存结算数据失败，剩余金额与原单剩余金额不符！")) << ::testing::PrintToString(w->c.Texts());
    EXPECT_FALSE(SaidPart("保存结算数据成功!"));
    EXPECT_EQ(Settled(f), (std::map<std::string, double>{{"XS-WL-4", 0}})) << "the rows as the server holds them";
    EXPECT_EQ(OnServer(f->GetBillAction()->BillId), (std::map<std::string, std::pair<int, double>>{{"XS-WL-4", {0, 0}}}));
    EXPECT_EQ(OnServer(first), (std::map<std::string, std::pair<int, double>>{{"XS-WL-4", {0, 40}}}));

    w->c.answer = [](const TqxDialogRequest&) { return pdrOk; };
    EXPECT_TRUE(f->ExecuteAction("actDiscard"));
    EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsDiscarded);
    // The window still shows the second draft, so the first is opened again by its id to be
    // discarded too. Without that its saved settlement would stay on file.
    f->GetBillAction()->OpenBill(first, false);
    EXPECT_TRUE(f->ExecuteAction("actDiscard"));
    EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsDiscarded);
    w->c.answer = nullptr;
    EXPECT_EQ(OpenLogistics(), (std::map<std::string, double>{{"XS-WL-4", 40}}));
    ActionController().CloseAction("物流代收款单", false);
}

TEST_F(MaterialFlow, SerialChangeWindowRenamesANumberInStockAndShowsEachRefusal) {
    TqxBillActionForm* f = BillWindow("序列号调整单");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FindLayoutItemOf(f->GetFormControl("edStoreHouse"))->text().toStdString(), "调整仓库：");
    EXPECT_FALSE(f->GetFormControl("edPartner")->isVisibleTo(f));
    auto* grid = f->GetBillGrid();
    // the stock list that follows each chosen phone is closed: the numbers are typed
    std::vector<std::string> windows;
    // Stays in force for the whole test and rejects every modal dialog that opens. The class names
    // are collected so that the test can show that at least one did appear.
    Script closeLists([&](QDialog& d) {
        windows.push_back(d.metaObject()->className());
        return int(QDialog::Rejected);
    });
    // (old, new) lines of the phone in storehouse 1; answers the bill's status after save and audit
    auto change = [&](const std::vector<std::pair<std::string, std::string>>& lines) {
        // Builds a complete new bill on each call, so a refused bill from the previous call does
        // not affect the next one; the question about leaving it is answered no.
        w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
        EXPECT_TRUE(f->ExecuteAction("actNewBill"));
        w->c.answer = nullptr;
        Type(f, "edStoreHouse", "1");
        Type(f, "edOperator", std::to_string(kOperator));
        for (size_t i = 0; i < lines.size(); ++i) {
            f->AddDetailGoods("~10310~", 1);
            // A new row is appended between lines but not after the last, so two pairs give two
            // rows and no empty third one.
            if (i + 1 < lines.size()) f->AppendDetailRow();
        }
        EXPECT_EQ(f->cdsBillDetail.RecordCount(), static_cast<int>(lines.size()));
        for (size_t i = 0; i < lines.size(); ++i) {
            const int row = static_cast<int>(i);
            grid->model()->setData(Cell(grid, row, "调整前序列号"), QString::fromStdString(lines[i].first), Qt::EditRole);
            grid->model()->setData(Cell(grid, row, "调整后序列号"), QString::fromStdString(lines[i].second), Qt::EditRole);
        }
        w->c.dialogs.clear();
        f->ExecuteAction("actSave");
        // Audit is tried only when the save went through, which shows in the cleared modified
        // flag. A refusal at either step leaves the status at bsNormal, so the caller checks the
        // message to tell what was refused.
        if (!f->GetBillAction()->Modified()) f->ExecuteAction("actAudit");
        return f->GetBillAction()->GetBillStatus();
    };
    struct Refusal {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lines;
        std::string text;
    };
    // The first two cases compare lines within one bill and the third gives a blank as the new
    // number, which counts as empty. The last two depend on stock: SN003 was bought and is still
    // there, while SN001 was sold in the prepared data.
    const std::vector<Refusal> refusals = {
        {"the same old number twice", {{"SN002", "SN102"}, {"SN002", "SN103"}},
         "商品“华为智能手机”的调整前序列号“SN002”发生重复，请检查！"},
        {"the same new number twice", {{"SN002", "SN102"}, {"SN003", "SN102"}},
         "商品“华为智能手机”的调整后序列号“SN102”发生重复，请检查！"},
        {"no new number", {{"SN002", " "}}, "调整后序列号不能为空！"},
        {"a new number in stock", {{"SN002", "SN003"}}, "序列号“SN003”已在库存中，不能把“SN002”调整为它"},
        {"an old number sold", {{"SN001", "SN101"}}, "序列号“SN001”不在仓库“"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(change(r.lines), bsNormal) << r.what;
        EXPECT_TRUE(SaidPart(r.text)) << r.what << ": " << ::testing::PrintToString(w->c.Texts());
    }
    EXPECT_FALSE(windows.empty());
    // numbers differing in letter case are two numbers
    EXPECT_EQ(change({{"SN002", "sn102"}, {"SN003", "SN102"}}), bsAudited) << ::testing::PrintToString(w->c.Texts());
    ActionController().CloseAction("序列号调整单", false);
}

TEST_F(MaterialFlow, PaymentBillIsTheTwinWithTheFeeTakenOffAndEveryLineNeedsAnAccount) {
    TqxBillActionForm* f = BillWindow("物流代付款单");
    ASSERT_NE(f, nullptr);
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->ExecuteAction("actNewBill"));
    w->c.answer = nullptr;
    EXPECT_EQ(f->FindLayoutItemOf(f->GetFormControl("edTotalMoney"))->text().toStdString(), "代付金额");
    auto* detail = f->GetBillGrid();
    EXPECT_TRUE(f->ExecuteAction("actNewRecord"));
    EXPECT_TRUE(detail->model()->setData(Cell(detail, 0, "付款金额"), "100", Qt::EditRole));
    Type(f, "edHandleFee", "10");
    f->UpdateActions();
    // A payment takes the fee off: 100 - 10 = 90 may be settled.
    EXPECT_EQ(f->findChild<QLabel*>("lblLeftMoney")->text().toStdString(), "90.00");
    auto* assign = f->findChild<QTableView*>("cvReceiveBillDetail")->model();
    EXPECT_EQ(assign->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "代付总金额");
    // partner, carrier, then each line's account
    Type(f, "edOperator", std::to_string(kOperator));
    w->c.dialogs.clear();
    f->ExecuteAction("actSave");
    EXPECT_TRUE(SaidPart("请选择往来单位！"));
    Type(f, "edPartner", "10401");
    w->c.dialogs.clear();
    f->ExecuteAction("actSave");
    EXPECT_TRUE(SaidPart("请选择物流公司！"));
    auto* company = f->findChild<QComboBox*>("edMaterialFlowCompany");
    const int at = company->findData(QVariant::fromValue<qlonglong>(kCompany));
    company->setCurrentIndex(at);
    emit company->activated(at);
    w->c.dialogs.clear();
    f->ExecuteAction("actSave");
    EXPECT_TRUE(SaidPart("请输入付款账户！"));
    // A refused save must leave the bill marked as changed, so that the input is not taken for
    // stored.
    EXPECT_TRUE(f->GetBillAction()->Modified());
    // with its account it saves and prints through its own style
    EXPECT_TRUE(detail->model()->setData(Cell(detail, 0, "付款账户"), QVariant::fromValue<qlonglong>(kCash), Qt::EditRole));
    EXPECT_TRUE(f->ExecuteAction("actSave"));
    EXPECT_FALSE(f->GetBillAction()->Modified()) << ::testing::PrintToString(w->c.Texts());
    const std::string printed = PrintedText(f, "payment");
    for (const char* part : {"物流代付款单", "付款账户", "付款金额", "现金", "100.00", "代付金额：100.00", "手续费：10.00"})
        EXPECT_NE(printed.find(part), std::string::npos) << part << "\n" << printed;
    EXPECT_EQ(printed.find("结算明细"), std::string::npos) << printed;
    ActionController().CloseAction("物流代付款单", false);
}

// The collection bill's lines keyed as the other money bills': Ctrl+↓ to the
// line's account, its code and Enter, the amount and Enter, which goes on to the
// next line's account.
TEST_F(MaterialFlow, CollectionLinesAreKeyedAccountCodeEnterAmountEnter) {
    TqxBillActionForm* f = BillWindow("物流代收款单");
    ASSERT_NE(f, nullptr);
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->ExecuteAction("actNewBill"));
    w->c.answer = nullptr;
    Type(f, "edPartner", std::to_string(kCustomer));
    Type(f, "edOperator", std::to_string(kOperator));
    f->GetFormControl("edPartner")->setFocus();
    w->c.window.activateWindow();
    QCoreApplication::processEvents();
    // Turns digits into their key codes by offset from zero, and a carriage return into Enter;
    // other characters are not supported. The keys go to the window and not to a widget, so the
    // focus decides who receives them, as it does for a user.
    auto keys = [](const QString& text) {
        for (QChar ch : text) {
            const auto key = ch == '\r' ? Qt::Key_Return : static_cast<Qt::Key>(Qt::Key_0 + (ch.unicode() - '0'));
            QTest::keyClick(w->c.window.windowHandle(), key, Qt::NoModifier);
        }
        QCoreApplication::processEvents();
    };
    QTest::keyClick(w->c.window.windowHandle(), Qt::Key_Down, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QTableView* detail = f->GetBillGrid();
    // The focus may lie in the grid itself or in an editor opened inside it; both mean that
    // Ctrl+Down reached the lines.
    ASSERT_TRUE(detail->hasFocus() || detail->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(detail->currentIndex().column(), Cell(detail, 0, "收款账户").column());
    keys("1001\r");
    keys("120\r");
    // Enter on the amount added the second line and moved to its account cell, which is still
    // empty.
    ASSERT_EQ(f->cdsBillDetail.RecordCount(), 2);
    EXPECT_EQ(detail->currentIndex(), Cell(detail, 1, "收款账户"));
    EXPECT_EQ(f->cdsBillDetail.RowValues(1).at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("ACCOUNT_ID"))).AsInt64Def(0), 0);
    const auto& line = f->cdsBillDetail.RowValues(0);
    EXPECT_EQ(line.at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("ACCOUNT_ID"))).AsInt64Def(0), kCash);
    EXPECT_EQ(Money(line.at(static_cast<size_t>(f->cdsBillDetail.FieldIndex("TOTALMONEY")))), 120);
    ActionController().CloseAction("物流代收款单", false);
}

// The settlement bar, grid and footer come after the lines and their footer.
TEST_F(MaterialFlow, SettlementGridSitsBelowTheLinesAndTheirFooter) {
    TqxBillActionForm* f = BillWindow("物流代收款单");
    ASSERT_NE(f, nullptr);
    QLayout* main = f->GetBillGrid()->parentWidget()->layout();
    ASSERT_NE(main, nullptr);
    const int lines = main->indexOf(f->GetBillGrid());
    // Position lines + 1 belongs to the footer of the lines, so these three must come after it. A
    // widget that is not in this layout has index -1 and fails the check as well.
    for (const char* name : {"Panel1", "cvReceiveBillDetail", "lbAssignFooter"})
        EXPECT_GT(main->indexOf(f->findChild<QWidget*>(name)), lines + 1) << name;
    EXPECT_LT(main->indexOf(f->findChild<QWidget*>("lbAssignFooter")), main->indexOf(f->GetAttachmentGroup()));
    ActionController().CloseAction("物流代收款单", false);
}

// The account set's money with four decimals: an amount of twelve figures keeps
// its last decimal from the keys typed in the cell to the bill on the server.
TEST_F(MaterialFlow, TypedMoneyKeepsEveryFigureOfTheAccountSetsPrecision) {
    // The initializer of was runs before the constructor body, so the old format is saved before
    // it is replaced. The destructor restores it even when an ASSERT leaves the test early.
    struct Precision {
        std::string was = ClientConfig().MoneyFormat;
        Precision() { ClientConfig().SetMoneyFormat("0.0000"); }
        ~Precision() { ClientConfig().SetMoneyFormat(was); }
    } precision;
    TqxBillActionForm* f = BillWindow("物流代付款单");
    ASSERT_NE(f, nullptr);
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->ExecuteAction("actNewBill"));
    w->c.answer = nullptr;
    Type(f, "edPartner", "10401");
    Type(f, "edOperator", std::to_string(kOperator));
    auto* company = f->findChild<QComboBox*>("edMaterialFlowCompany");
    const int at = company->findData(QVariant::fromValue<qlonglong>(kCompany));
    company->setCurrentIndex(at);
    emit company->activated(at);
    EXPECT_TRUE(f->ExecuteAction("actNewRecord"));
    auto* detail = f->GetBillGrid();
    EXPECT_TRUE(detail->model()->setData(Cell(detail, 0, "付款账户"), QVariant::fromValue<qlonglong>(kCash), Qt::EditRole));
    const QModelIndex amount = Cell(detail, 0, "付款金额");
    detail->setCurrentIndex(amount);
    if (!detail->indexWidget(amount)) detail->edit(amount);
    auto* typed = qobject_cast<QDoubleSpinBox*>(detail->indexWidget(amount));
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->decimals(), 4);
    // Selecting everything makes the first key replace the value in the box instead of adding to
    // it.
    typed->selectAll();
    for (QChar ch : QString("999999999999.0003")) {
        // For digits and the decimal point the Qt key code equals the character code, so the
        // character serves as both key and text.
        QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(typed, &press);
    }
    EXPECT_EQ(typed->text().toStdString(), "999999999999.0003");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(typed, &enter);
    QCoreApplication::processEvents();
    // Compared as text because a double cannot hold it: near this size doubles lie about 0.000122
    // apart, and the nearest one ends in .000244, which shows as .0002. The right last digit
    // proves that the amount stayed exact on its way.
    const std::string exact = "999999999999.0003";
    const int money = f->cdsBillDetail.FieldIndex("TOTALMONEY");
    EXPECT_EQ(f->cdsBillDetail.RowValues(0).at(static_cast<size_t>(money)).AsCurrency().ToString(), exact);
    EXPECT_EQ(amount.data(Qt::DisplayRole).toString().toStdString(), "999999999999.0003");
    EXPECT_EQ(f->findChild<QLabel*>("lbDetailFooter")->text().toStdString(), "金额￥：999999999999.0003");
    EXPECT_TRUE(f->ExecuteAction("actSave"));
    EXPECT_FALSE(f->GetBillAction()->Modified()) << ::testing::PrintToString(w->c.Texts());
    // opened again from the server: the same amount
    const int64_t id = f->GetBillAction()->BillId;
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    // Starting another bill first empties the window, so the figures read after OpenBill come from
    // the server and not from what was typed.
    EXPECT_TRUE(f->GetBillAction()->NewBill());
    f->GetBillAction()->OpenBill(id, false);
    w->c.answer = nullptr;
    ASSERT_EQ(f->cdsBillDetail.RecordCount(), 1);
    EXPECT_EQ(f->cdsBillDetail.RowValues(0).at(static_cast<size_t>(money)).AsCurrency().ToString(), exact);
    EXPECT_EQ(f->cdsBill.Value("TOTALMONEY").AsCurrency().ToString(), exact);
    ActionController().CloseAction("物流代付款单", false);
}

// Last: the figures the server left on file.
TEST_F(MaterialFlow, FiguresOnFileAfterTheServerStops) {
    // Stops the shared server so that the file can be opened directly with all its changes
    // written. No test that needs the server can run after this one.
    ASSERT_EQ(w->env.server.Stop(), 0);
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (w->env.root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    // Returns the first column of the first row as a number, for queries that yield a single
    // figure. A query without a row is reported with its text.
    auto n = [&](const std::string& sql) {
        fb::Statement st(tr, sql);
        st.Execute();
        EXPECT_TRUE(st.Fetch()) << sql;
        return st.GetDouble(0);
    };
    // posted, red-worded and posted again: the cash of one collection, the carrier's money of 450
    EXPECT_EQ(n("SELECT SUM(DEBIT - CREDIT) FROM CREDENCE C JOIN BILL B ON B.ID_ = C.BILL_ID "
                "WHERE C.ACCOUNT_ID = 1001 AND B.BILLTYPE_ID = 1674"),
              450);
    // The reposted bill settled 300 of 300 here and 160 of 200 on the next sale, which leaves 0
    // and 40.
    EXPECT_EQ(n("SELECT LEFTMATERIALFLOWMONEY FROM BILL WHERE ID_ = 900701"), 0);
    EXPECT_EQ(n("SELECT LEFTMATERIALFLOWMONEY FROM BILL WHERE ID_ = 900702"), 40);
    EXPECT_EQ(n("SELECT COUNT(*) FROM MATERIALFLOWBILLASSIGN WHERE REFRESHING = 1"), 0);
    // Counts the rows that carry money on posted bills. The two are those of the collection posted
    // last; the settlement saved earlier through the finance service belongs to bill 900510, which
    // was never audited and is left out by the status.
    EXPECT_EQ(n("SELECT COUNT(*) FROM MATERIALFLOWBILLASSIGN A JOIN BILL B ON B.ID_ = A.BILLID "
                "WHERE B.BILLSTATUS = 1 AND B.SPECIAL_ID IS NULL AND A.AUDITED = 1 AND A.MONEY <> 0"),
              2);
    // the renamed numbers in stock, both sides in the history
    for (const char* code : {"SN102", "sn102"})
        EXPECT_EQ(n(std::string("SELECT COUNT(*) FROM SEQUENCESTOCK WHERE GOODSID = 10310 AND STOREHOUSEID = 1 AND "
                                "SEQUENCECODE = '") + code + "'"),
                  1)
            << code;
    EXPECT_EQ(n("SELECT COUNT(*) FROM SEQUENCESTOCK WHERE GOODSID = 10310 AND SEQUENCECODE IN ('SN002', 'SN003')"), 0);
    tr.Commit();
}
