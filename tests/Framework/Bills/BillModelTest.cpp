// The bill model in the bill module's purchase window against one real
// qxServer on a copy of the demo account set: new, save with the server's code,
// the read-only and changed-bill rules, a second session posting the open bill,
// rights, paging, red word and discard, and what the database holds after the
// server stopped. One server and one client for the whole program, in order.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>

#include "ClientTestSupport.h"
#include "qxActionController.h"
#include "qxBillAction.h"
#include "qxClientClasses.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLibrary_Intf.h"
#include "qxLogin.h"

using namespace qx;

namespace {

constexpr const char* kDemo = "演示账套";
// These ids tie Prepare to the tests. Its other rows take numbers in between: 11902 is the bill
// that refers to kOrder, 11904 and 11905 are the line and the attachment of 11903, and the bills
// 11910 and 11920 get their line at id + 1. The last test writes several of these numbers out
// inside its SQL, so a changed constant has to be changed there too.
constexpr int64_t kDiscardWithAttachment = 11903, kOrder = 11901, kPostedBySecond = 11910, kDiscardRefused = 11920;

// Opens the database file directly, past the server, and runs the statements in the order given.
// They share one transaction with a single commit at the end, so a bill can be inserted before the
// lines that belong to it.
void Exec(const std::filesystem::path& db, const std::vector<std::string>& sql) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = db.string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    for (const auto& s : sql) fb::Statement(tr, s).Execute();
    tr.Commit();
}

// Reads a single value straight from the database file. The callers do this after the server has
// been stopped, and nothing is committed because the transaction just reads.
Variant Query(const std::filesystem::path& db, const std::string& sql) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = db.string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    return fb::QueryValue(tr, sql);
}

// Before the server starts: an employee without the right to change others'
// bills, one without ptNew on purchase bills, a posted purchase order another
// bill refers to, and an unposted bill of the administrator with an attachment.
void Prepare(test::ServerRoot& root) {
    // The permission value is 8191 with the bit worth 2 cleared, which gives 8189: user 10002
    // keeps the other twelve bits for action 41 and loses the one for new bills. Bill 11902 is
    // itself unposted, yet its REFBILL_ID is enough for the red word of 11901 to be refused later.
    // The line of 11903 has 2 pieces at 30, matching the 60 in the bill's header.
    Exec(root.server / "Data/Demo.QDB",
         {"INSERT INTO USERPERMIT (ID_, NAME_, \"VALUE\", USERID) VALUES (19001, '修改其它人单据', '0', 10003)",
          "UPDATE PERMIT SET PERMITFLAGS = 8191 - 2 WHERE USER_ID = 10002 AND ACTIONID = 41",
          "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, "
          "SRCSHOP_ID, BILLMAKER_ID, OPERATOR_ID, PARTNER_ID, TOTALMONEY, DISCRATE) VALUES (11901, 'CD-T-0001', "
          "'2026-01-04 10:00:00', 106, 1, 1, 1, 2, 0, 10001, 10407, 0, 100)",
          "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, "
          "SRCSHOP_ID, BILLMAKER_ID, OPERATOR_ID, PARTNER_ID, REFBILL_ID, TOTALMONEY, DISCRATE) VALUES (11902, 'CG-T-0002', "
          "'2026-01-04 11:00:00', 41, 0, 1, 1, 2, 0, 10001, 10407, 11901, 0, 100)",
          "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, "
          "SRCSHOP_ID, BILLMAKER_ID, OPERATOR_ID, PARTNER_ID, TOTALMONEY, DISCRATE) VALUES (11903, 'CG-T-0003', "
          "'2026-01-04 12:00:00', 41, 0, 1, 1, 2, 0, 10001, 10407, 60, 100)",
          "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, GOODS_ID, "
          "BASEGOODSID, GOODSRATE, QTY, PRICE, DISCRATE, TOTALMONEY, INOUT) VALUES (11904, 11903, 41, 1, 1, 10312, "
          "10312, 1, 2, 30, 100, 60, 1)",
          "INSERT INTO ATTACHMENT (ID_, BILLID, FILETYPE, FILENAME, FILEOWNER, TOALL, FILESIZE) VALUES (11905, "
          "11903, 312, 'a.txt', 0, 1, 0)"});
    // Two unposted bills another session will post.
    for (int64_t id : {kPostedBySecond, kDiscardRefused})
        Exec(root.server / "Data/Demo.QDB",
             {"INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, "
              "SRCSHOP_ID, BILLMAKER_ID, OPERATOR_ID, PARTNER_ID, TOTALMONEY, DISCRATE) VALUES (" + std::to_string(id) +
                  ", 'CG-T-" + std::to_string(id) + "', '2026-01-07 10:00:00', 41, 0, 1, 1, 2, 0, 10001, 10407, 60, 100)",
              "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, GOODS_ID, "
              "BASEGOODSID, GOODSRATE, QTY, PRICE, DISCRATE, TOTALMONEY, INOUT) VALUES (" + std::to_string(id + 1) +
                  ", " + std::to_string(id) + ", 41, 1, 1, 10312, 10312, 1, 2, 30, 100, 60, 1)"});
}

// The members are built in this order: the server has to be up before its ports can go into the
// client's configuration, and on destruction the server goes last, after the second channel and
// the client.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    std::shared_ptr<remoting::ClientChannel> other;
    // A constructor cannot use the ASSERT macros, so the result of the login is kept here and
    // SetUp turns a false one into a failure of each test.
    bool loggedIn = false;
    World() {
        // Both ports are known just after the server has started, and the configuration has to be
        // written before Init.
        c.WriteConfig("127.0.0.1", env.server.Port(), kDemo, env.server.AssistPort(), 0);
        c.Init();
        loggedIn = Login(0, "");
        // The bill module registers the bill windows, as the client program loads it after login.
        if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
        remoting::ClientOptions o;
        o.port = env.server.Port();
        other = std::make_shared<remoting::ClientChannel>(o);
    }
    // Works on the one login object of the program, so a successful call changes the user for the
    // windows already open. A test that logs in as somebody else has to return to user 0 for the
    // tests after it.
    static bool Login(int64_t user, const std::string& password) {
        auto& login = LoginObject();
        login.LoginInfo().UserId = user;
        login.LoginInfo().Password = password;
        std::string error;
        const bool ok = login.TryLogin(error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // A second session (the administrator on typed proxies) posts the bill.
    void OtherPosts(int64_t billId, const std::string& type) {
        // A failed ASSERT in this function ends the function, not the test that called it; the
        // caller goes on with the bill unposted and fails at its own checks.
        std::string error;
        ASSERT_TRUE(services::CoLoginService::Create(other)->ClientLogin("0", "", kDemo, error)) << error;
        auto bill = services::CoqxBillService::Create(other);
        // A null result means that the server has no objection. The check is not fatal, so
        // PostBill is called in either case.
        EXPECT_EQ(bill->PreparePostBill(billId, false, type, true, false, false, true), nullptr);
        services::BillPostInfo p;
        p.BillId = billId;
        p.UserId = 0;
        // The same shop as the SRCSHOP_ID of the bills that Prepare made.
        p.ShopId = 2;
        p.BillDate = Now();
        p.IgnorOverCredit = true;
        bill->PostBill(&p);
    }
};

// Built once for the suite and used by all its tests, which depend on each other in the order they
// are written: the rights test opens the bill saved by the first one, and the red word test needs
// the bill posted by the second session. A single test picked by a filter, or a shuffled run,
// lacks that state.
World* w = nullptr;
// Ids handed on to the last test: g_savedA is the bill with two lines from the first test,
// g_savedC the one from the paging test, and g_unsaved a bill that must not be in the database.
int64_t g_savedA = 0, g_savedC = 0, g_unsaved = 0;
std::string g_codeA;

class BillModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(w->loggedIn);
        // LastTip reads the newest recorded dialog, so those of the test before have to go first.
        w->c.dialogs.clear();
        // A changed bill left for another is not saved; other dialogs take their first button.
        w->c.answer = [](const TqxDialogRequest& r) {
            // The question is recognised by its whole text; a changed wording in the client would
            // fall through to the first-button rule below.
            if (r.Text == "单据内容已经改变，是否保存？") return pdrNo;
            switch (r.Buttons.empty() ? pbtOk : r.Buttons.front()) {
                case pbtYes: return pdrYes;
                case pbtNo: return pdrNo;
                case pbtCancel: return pdrCancel;
                default: return pdrOk;
            }
        };
    }
    // A window that is already running is reused, so it still shows the bill of the test before.
    // Tests therefore call NewBill or OpenBill first; the first test does not, because a freshly
    // opened window already holds a new bill. The cast gives null when no handler of this type is
    // found.
    static TqxBillActionHandler* Open(const std::string& caption) {
        if (!ActionRepository().IsRunning(caption)) {
            try {
                EXPECT_TRUE(ActionController().ExecuteAction(caption));
            } catch (const EAbort&) {
                // An EAbort brings no text of its own to the report, so the last dialog is quoted
                // before the exception goes on.
                ADD_FAILURE() << "refused: " << LastTip();
                throw;
            }
        }
        return dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler(caption));
    }
    static std::string LastTip() { return w->c.dialogs.empty() ? std::string() : w->c.dialogs.back().Text; }
    // A line of goods 10312 with a total.
    static void AddLine(TqxBillActionHandler* h, double qty, double price) {
        h->AddDetail();
        auto* o = h->GetBillDataObject();
        // An operator that is already set is kept; without this a line could be added to a header
        // that names none.
        if (o->BillValueIsNull("OPERATOR_ID")) o->SetBillValue("OPERATOR_ID", Variant(int64_t(10001)));
        // The list holds field names and values in turn. The total is worked out here: 2 at 30
        // gives 60, 1 at 15.5 gives 15.5.
        o->SetDetailValueBatch({Variant("GOODS_ID"), Variant(int64_t(10312)), Variant("BASEGOODSID"),
                                Variant(int64_t(10312)), Variant("GOODSRATE"), Variant(1.0), Variant("QTY"),
                                Variant(qty), Variant("PRICE"), Variant(price), Variant("TOTALMONEY"),
                                Variant(qty * price)});
        h->GetDetailDataSet()->Post();
    }
    static void SetHeader(TqxBillActionHandler* h, const char* field, const Variant& v) {
        h->GetBillDataObject()->SetBillValue(field, v);
    }
};

}  // namespace

TEST_F(BillModel, NewPurchaseBillSavesWithTheServersCodeAndANewCodeForANewDate) {
    ClientConfig().NewBillNumberAfterPost = false;
    TqxBillActionHandler* h = Open("采购单");
    ASSERT_NE(h, nullptr);
    data::DataTable* bill = h->GetBillDataSet();
    ASSERT_EQ(bill->RecordCount(), 1);
    EXPECT_EQ(bill->Value("ID_").AsInt64(), h->BillId);
    // A null field reads as -1 here, so a field that was left empty cannot pass for one of the
    // expected zeros.
    for (auto [field, value] : std::vector<std::pair<const char*, int64_t>>{
             {"BILLMAKER_ID", 0}, {"BILLTYPE_ID", 41}, {"BILLSTATUS", 0}, {"DISCRATE", 100}, {"GIVEUPMONEY", 0},
             {"CURMONEY", 0}, {"MOVEMODE", 0}, {"SRCSHOP_ID", 2}})
        EXPECT_EQ(bill->Value(field).AsDoubleDef(-1), double(value)) << field;
    EXPECT_FALSE(bill->IsNull("BILLDATE"));
    EXPECT_EQ(h->GetBillStatus(), bsNormal);
    EXPECT_FALSE(h->Modified()) << "a new bill without lines is not changed";

    SetHeader(h, "DESTSTOREHOUSE_ID", Variant(int64_t(1)));
    SetHeader(h, "PARTNER_ID", Variant(int64_t(10407)));
    AddLine(h, 2, 30);
    AddLine(h, 1, 15.5);
    EXPECT_TRUE(h->Modified());
    EXPECT_EQ(h->GetDetailDataSet()->Value("INOUT").AsInt(), 1);
    EXPECT_EQ(h->GetDetailDataSet()->Value("BILL_ID").AsInt64(), h->BillId);

    auto* window = dynamic_cast<QWidget*>(h->GetFormIntf());
    // The save goes through the window's own action, so the connection from the button to the
    // handler is tested along with the save.
    window->findChild<QAction*>("actSave")->trigger();
    EXPECT_FALSE(h->BillCode.empty());
    EXPECT_EQ(bill->Value("CODE_").AsString(), h->BillCode);
    EXPECT_EQ(window->findChild<QLineEdit*>("edBillCode")->text().toStdString(), h->BillCode);
    EXPECT_FALSE(h->Modified());
    g_savedA = h->BillId;
    g_codeA = h->BillCode;
    // Asks the bill module for the bill's data again instead of looking at the window's table; the
    // ASSERT guards the pointer used below.
    auto info = Framework().GetBillSupportInterface().GetBillInfo(g_savedA);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->BillCode, g_codeA) << "the code is stored";
    // 2 x 30 + 1 x 15.5 = 75.5; the test has set no total on the header itself.
    EXPECT_DOUBLE_EQ(info->TotalMoney.ToDouble(), 75.5) << "the lines' totals make the bill's";

    // Only the date changes: a new code.
    SetHeader(h, "BILLDATE", Variant(bill->Value("BILLDATE").AsDateTime() - 1.0));
    // One day was taken off the date, as a whole 1.0 is a day. Nothing else differs from the saved
    // bill.
    h->SaveBill();
    EXPECT_NE(h->BillCode, g_codeA);
    EXPECT_EQ(Framework().GetBillSupportInterface().GetBillInfo(g_savedA)->BillCode, h->BillCode);
    // The last test compares this with the stored code, so it has to follow the second save.
    g_codeA = h->BillCode;
}

TEST_F(BillModel, AccessorsKeepTheNullRuleAndRefuseUnnamedIndexes) {
    TqxBillActionHandler* h = Open("采购单");
    ASSERT_TRUE(h->NewBill());
    h->AddDetail();
    TqxBillDataObject* o = h->GetBillDataObject();
    o->SetDetailValue("GOODS_ID", Variant(int64_t(10312)));
    // The rule by type: an unset number reads as 0 and an unset text as an empty string, while a
    // date stays Null.
    EXPECT_EQ(o->GetDetailValue("qty").AsDouble(), 0.0);
    EXPECT_EQ(o->GetDetailValue("REMARK").AsString(), "");
    EXPECT_TRUE(o->GetDetailValue("MADE_DATE").IsNull());
    EXPECT_TRUE(o->GetBillValue("BILLSTATUS").IsEmptyOrNull() || o->GetBillValue("BILLSTATUS").AsInt() == 0);
    // A small-integer field left null reads as Null.
    const auto& fields = h->GetDetailDataSet()->Fields();
    // The field is looked up by type and not named here, so the check does not hang on one column;
    // the loop ends with the last one that fits.
    std::string smallInt;
    for (const auto& f : fields)
        if (f.type == data::DataType::SmallInt && h->GetDetailDataSet()->IsNull(f.name)) smallInt = f.name;
    ASSERT_FALSE(smallInt.empty());
    EXPECT_TRUE(o->GetDetailValue(smallInt).IsNull()) << smallInt;

    TqxAbstractBillDataSetAccessor* d = h->GetDetailAccessor();
    // The accessor addresses fields by number: 3 is a field still null, 7 is the goods and 0 the
    // quantity, as the next lines show by comparing with the named fields.
    EXPECT_TRUE(d->GetValue(3).IsNull());
    EXPECT_EQ(d->GetLargeIntValue(7), 10312) << "goods_Id";
    d->SetDoubleValue(0, 3);
    EXPECT_EQ(o->GetDetailValue("QTY").AsDouble(), 3.0);
    // Each of these numbers has no field behind it, and the accessor has to throw for reading it
    // instead of returning a default value.
    for (auto call : std::vector<std::function<void()>>{[&] { d->GetStringValue(9); }, [&] { d->GetDoubleValue(49); },
                                                         [&] { h->GetBillAccessor()->GetIntValue(5); }}) {
        try {
            call();
            ADD_FAILURE() << "an unnamed index was accepted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "字段不存在！");
        }
    }
    // The line was only a vehicle for the checks, so it is dropped and not left in edit for the
    // next test.
    h->GetDetailDataSet()->Cancel();
}

// Posted by another session meanwhile, the bill takes no save: the refusal is
// shown and the bill as it now stands, posted and read-only.
TEST_F(BillModel, ASaveAfterAnotherSessionPostedShowsTheBillAsItNowStands) {
    TqxBillActionHandler* h = Open("采购单");
    // The bill is loaded before the other session posts it. That order makes the window's copy out
    // of date, which is the case under test.
    h->OpenBill(kPostedBySecond, false);
    ASSERT_EQ(h->BillId, kPostedBySecond);
    ASSERT_FALSE(h->GetBillDataSet()->ReadOnly());
    SetHeader(h, "REMARK", Variant("改过的备注"));
    EXPECT_TRUE(h->Modified());
    w->OtherPosts(kPostedBySecond, "Purchase");
    // EAbort means that the message was already shown, so the text is checked through LastTip and
    // not through the exception.
    EXPECT_THROW(h->SaveBill(), EAbort);
    EXPECT_EQ(LastTip().rfind("保存单据失败!", 0), 0u) << LastTip();
    EXPECT_NE(LastTip().find("不能再进行保存操作"), std::string::npos) << LastTip();
    EXPECT_EQ(h->BillId, kPostedBySecond);
    EXPECT_EQ(h->GetBillStatus(), bsAudited);
    EXPECT_TRUE(h->GetBillDataSet()->ReadOnly());
    EXPECT_TRUE(h->GetDetailDataSet()->ReadOnly());
    EXPECT_FALSE(h->Modified());
    // The reload replaces the local edit: the remark typed above is gone and the bill counts as
    // unchanged.
    EXPECT_NE(h->GetBillDataSet()->Value("REMARK").AsStringDef(""), "改过的备注");
}

TEST_F(BillModel, RightsDecideReadOnlyAndNewBills) {
    TqxBillActionHandler* h = Open("采购单");
    // The window stays open across the change of user, and the bill opened next was made by user
    // 0. Its status is still bsNormal, so read-only comes from the missing right and not from the
    // bill's state.
    ASSERT_TRUE(World::Login(10003, "123"));
    h->OpenBill(g_savedA, false);
    EXPECT_EQ(h->GetBillStatus(), bsNormal);
    EXPECT_TRUE(h->GetBillDataSet()->ReadOnly()) << "the administrator's bill";
    EXPECT_TRUE(h->GetDetailDataSet()->ReadOnly());

    ASSERT_TRUE(World::Login(10002, "123"));
    h->NewBill();
    // The refusal leaves an empty, read-only table and a status of its own instead of an
    // exception.
    EXPECT_EQ(h->GetBillStatus(), bsCanNotNew);
    EXPECT_TRUE(h->GetBillDataSet()->IsEmpty());
    EXPECT_TRUE(h->GetBillDataSet()->ReadOnly());

    ASSERT_TRUE(World::Login(0, ""));
    ClientConfig().BusinessOpened = false;
    EXPECT_THROW(ActionController().ExecuteAction("销售单"), EAbort);
    // Restored before anything else is checked. EXPECT_THROW does not leave the test, so this line
    // is reached even when the refusal fails to come.
    ClientConfig().BusinessOpened = true;
    EXPECT_EQ(LastTip(), "请在开账以后执行此功能，请在系统管理菜单里执行开账操作！");
    EXPECT_FALSE(ActionRepository().IsRunning("销售单"));
}

TEST_F(BillModel, PagingStopsAtTheNewestAndTheOldestBill) {
    TqxBillActionHandler* h = Open("采购单");
    ASSERT_TRUE(h->NewBill());
    SetHeader(h, "DESTSTOREHOUSE_ID", Variant(int64_t(1)));
    AddLine(h, 1, 10);
    h->SaveBill();
    // Just saved, this bill is the newest of its kind, so there is no next one; a refused step
    // keeps the bill that is shown.
    g_savedC = h->BillId;
    EXPECT_FALSE(h->NextBill());
    EXPECT_EQ(LastTip(), "没有下一张单据！");
    EXPECT_EQ(h->BillId, g_savedC);
    ASSERT_TRUE(h->PrevBill());
    EXPECT_NE(h->BillId, g_savedC);

    // This bill comes with the demo account set and is expected to be its oldest purchase; a
    // change of the demo data may need another id here.
    h->OpenBill(11001, false);
    EXPECT_FALSE(h->PrevBill());
    EXPECT_EQ(LastTip(), "没有上一张单据！");
    EXPECT_EQ(h->BillId, 11001);
}

TEST_F(BillModel, RedWordChecksThePeriodThenReversesAndRefusesAReferencedOrder) {
    TqxBillActionHandler* h = Open("采购单");
    // Posted by the second session in an earlier test, which must have run.
    h->OpenBill(kPostedBySecond, false);
    ASSERT_EQ(h->GetBillStatus(), bsAudited);
    const TDateTime begin = ClientConfig().PeromidBeginDate;
    // The period is made to begin one day after the bill's date, so the bill falls before it. The
    // old value is put back right after the call.
    ClientConfig().PeromidBeginDate = h->GetBillDataSet()->Value("BILLDATE").AsDateTime() + 1.0;
    EXPECT_THROW(h->RedWordBill(), EAbort);
    ClientConfig().PeromidBeginDate = begin;
    EXPECT_EQ(LastTip().rfind("制单日期不能小于本期开始日期 '", 0), 0u) << LastTip();
    EXPECT_NE(LastTip().find("无法红冲此单!"), std::string::npos);
    // The window is loaded again so that the status comes from the server and not from what the
    // client remembers.
    h->Refresh();
    EXPECT_EQ(h->GetBillStatus(), bsAudited) << "nothing was posted";

    // No negative-stock question window in this run.
    w->c.dialogs.clear();
    ClientConfig().TipWhenNegativeStock = false;
    h->RedWordBill();
    ClientConfig().TipWhenNegativeStock = true;
    EXPECT_TRUE(w->c.dialogs.empty()) << LastTip();
    EXPECT_EQ(h->BillId, kPostedBySecond);
    EXPECT_EQ(h->GetBillStatus(), bsRedWord) << "reopened after red word";

    // Opening by id picks the window that fits the bill's type, here the purchase order.
    ActionController().OpenBill(kOrder);
    auto* order = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("采购订单"));
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->BillId, kOrder);
    ASSERT_EQ(order->GetBillStatus(), bsAudited);
    // Unlike the period check, this refusal ends in a tip and not in an exception.
    order->RedWordBill();
    EXPECT_EQ(LastTip(), "反审核失败: 单据已被其它单据引用!");
    order->Refresh();
    EXPECT_EQ(order->GetBillStatus(), bsAudited);
}

TEST_F(BillModel, DiscardRemovesTheBillAndKeepsEverythingWhenTheServerRefuses) {
    TqxBillActionHandler* h = Open("采购单");
    h->OpenBill(kDiscardWithAttachment, false);
    ASSERT_EQ(h->GetDetailDataSet()->RecordCount(), 1);
    h->DiscardBill();
    EXPECT_EQ(h->GetBillStatus(), bsDiscarded);
    EXPECT_FALSE(h->GetBillDataSet()->Active());

    h->OpenBill(kDiscardRefused, false);
    const int lines = h->GetDetailDataSet()->RecordCount();
    ASSERT_GT(lines, 0);
    // One edit goes into a line and one into the header, because a refused discard has to keep
    // both.
    h->GetDetailDataSet()->First();
    h->GetBillDataObject()->SetDetailValue("REMARK", Variant("未保存的修改"));
    h->GetDetailDataSet()->Post();
    SetHeader(h, "REMARK", Variant("表头未保存"));
    w->OtherPosts(kDiscardRefused, "Purchase");
    try {
        h->DiscardBill();
        ADD_FAILURE() << "the server discarded a posted bill";
    } catch (const EAbort&) {
        ADD_FAILURE() << "silent";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("作废单据失败! ", 0), 0u) << e.what();
    }
    // The window keeps the state from before the attempt. It still says bsNormal although the
    // server has the bill as posted, since nothing was reloaded.
    EXPECT_EQ(h->GetBillStatus(), bsNormal);
    EXPECT_EQ(h->GetDetailDataSet()->RecordCount(), lines);
    h->GetDetailDataSet()->First();
    EXPECT_EQ(h->GetDetailDataSet()->Value("REMARK").AsString(), "未保存的修改");
    EXPECT_EQ(h->GetBillDataSet()->Value("REMARK").AsString(), "表头未保存");
    EXPECT_TRUE(h->Modified());
    EXPECT_FALSE(h->GetLoading());
}

TEST_F(BillModel, AfterTheServerStopsTheDatabaseHoldsExactlyTheSavedBills) {
    TqxBillActionHandler* h = Open("采购单");
    ASSERT_TRUE(h->NewBill());
    AddLine(h, 5, 1);
    g_unsaved = h->BillId;
    // The file is read directly from here on, so the server has to be down first. This new bill
    // with one line was not saved and must leave no trace.
    ASSERT_EQ(w->env.server.Stop(), 0);
    const auto db = w->env.root.server / "Data/Demo.QDB";
    EXPECT_EQ(Query(db, "SELECT CODE_ FROM BILL WHERE ID_ = " + std::to_string(g_savedA)).AsString(), g_codeA);
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(g_savedA)).AsInt64(), 2);
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM BILL WHERE ID_ = " + std::to_string(g_savedC)).AsInt64(), 1);
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM BILL WHERE ID_ = " + std::to_string(g_unsaved)).AsInt64(), 0);
    // Discarding has to take the bill's lines and its attachment record along with the bill.
    for (const char* gone : {"SELECT COUNT(*) FROM BILL WHERE ID_ = 11903",
                             "SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = 11903",
                             "SELECT COUNT(*) FROM ATTACHMENT WHERE ID_ = 11905"})
        EXPECT_EQ(Query(db, gone).AsInt64(), 0) << gone;
    // The reversed bill is kept with status 2, and a second bill under its code with a suffix
    // stands for the reversal.
    EXPECT_EQ(Query(db, "SELECT BILLSTATUS FROM BILL WHERE ID_ = 11910").AsInt64(), 2);
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM BILL WHERE CODE_ = 'CG-T-11910-红冲'").AsInt64(), 1);
    // The refused discard left both the posted status and the line in place.
    EXPECT_EQ(Query(db, "SELECT BILLSTATUS FROM BILL WHERE ID_ = 11920").AsInt64(), 1);
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = 11920").AsInt64(), 1);
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM BILL WHERE ID_ = 11901 AND BILLSTATUS = 1").AsInt64(), 1);
}
