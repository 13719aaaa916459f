// The system service on the real qxServer: the settings document, rights and
// refusals, the named queries, printing support and commission plans on a copy
// of the demo database; opening the books, month-ends, the year-end and the
// reset on an account set made from the template backup. Figures are read from
// the database file after the server stopped (the embedded engine gives the
// file to one process at a time).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>

#include "qxClient.h"
#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxFbServices.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxLibrary_Intf.h"
#include "qxRemotingErrors.h"
#include "qxServerCoreLib_Intf.h"
#include "qxServerTestRoot.h"
#include "qxUtils.h"
#include "qxXml.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Appends whole strings, so a character of several bytes such as "可" is repeated intact, where
// std::string(n, c) repeats a single byte. A count of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The account set a Client logs in to when the test names no other.
constexpr const char* kDemo = "演示账套";
// The refusal is compared as a whole string, so any change of the server's wording, punctuation
// included, has to be repeated here.
const std::string kAdminOnly = "只有系统管理员才能执行此操作！";

using File = test::DatabaseFile;

using Inbox = test::MessageInbox;

// One logged-in session. The proxies share a single channel, so their calls run under the same
// login, and two Client objects count as two sessions in the server's checks for other users of
// the books, even when both log in as the same user.
struct Client {
    std::shared_ptr<remoting::ClientChannel> ch;
    std::shared_ptr<services::IqxSystemService> sys;
    std::shared_ptr<services::IqxBillService> bill;
    std::shared_ptr<services::TDataAbstractService_Proxy> data;
    // Shared with the channel, which delivers events into it as a sink while the tests read its
    // count and texts.
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    // The user id is sent as its decimal text, so 10001 logs in as "10001"; the defaults are user
    // 0 with an empty password. A failed login is recorded without leaving the constructor, so the
    // proxies are still made and the calls that follow will add failures of their own.
    explicit Client(uint16_t port, int64_t user = 0, const std::string& password = "",
                    const std::string& accountSet = kDemo) {
        remoting::ClientOptions o;
        o.port = port;
        ch = std::make_shared<remoting::ClientChannel>(o);
        // Registered before the login, so that an event sent as soon as the session exists already
        // has a receiver.
        ch->Events().RegisterSink("SendMessageSink", inbox);
        std::string error;
        if (!services::CoLoginService::Create(ch)->ClientLogin(std::to_string(user), password, accountSet, error))
            ADD_FAILURE() << "login: " << error;
        sys = services::CoqxSystemService::Create(ch);
        bill = services::CoqxBillService::Create(ch);
        // The generic data proxy is pointed at the system service by name. GetData, UpdateData and
        // SQLExecuteCommand therefore reach the same service as sys, through the interface it
        // inherits.
        data = std::make_shared<services::TDataAbstractService_Proxy>(ch, "qxSystemService");
    }
    // Sends the logout as a message built by hand, so a test can end the session at a chosen point
    // while the Client object still exists. Operations that need the books to themselves depend on
    // this.
    void Logout() {
        remoting::Message req;
        req.interfaceName = "LoginService";
        req.name = "Logout";
        ch->Dispatch(std::move(req));
    }
    // Pumps the events for the time given; answers how many arrived in all.
    int Receive(std::chrono::milliseconds time) {
        // The count runs on from the start of the session and is not reset here. A test therefore
        // notes it before an action and looks for a larger number afterwards.
        test::PumpEvents(*ch, time);
        return inbox->count.load();
    }
};

// Runs the call and answers the server's refusal text, or "(no error)" when the call went through,
// so success and refusal can both be checked by comparing strings.
std::string Refusal(const std::function<void()>& call) { return test::ServerRefusal(call); }

// Makes a new reader on each call, so several tables can be taken from the same stream in any
// order, as the commission plan does with its head and its detail.
std::unique_ptr<data::DataTable> Table(const remoting::Binary& stream, const std::string& name) {
    return data::DataStreamReader(stream.data).ReadTable(name);
}

// ---- bills as a client makes them ----

struct Line {
    int64_t goods;
    // The price is per unit; SaveBill works out the line total as quantity times price.
    double qty, price;
    // 1 brings goods in, -1 takes them out, and 0 is used for orders, which move no stock.
    int inout;
};

// Detail and payment rows take their ids from the server one call at a time; the id of the bill
// itself comes from NewBill.
int64_t NewId(Client& c) { return c.sys->GetId(); }

// A bill saved with its code (and posted when asked); answers its id.
int64_t SaveBill(Client& c, const std::string& typeCode, int64_t typeId, int64_t partner, const std::vector<Line>& lines,
                 double paid, bool post) {
    // NewBill fills in the new bill's id and answers the tables to be filled. The payment table is
    // requested by name so that it can be read from the same stream further down when something is
    // paid.
    std::unique_ptr<services::BillInfo> info;
    services::StringArray names;
    names.Add("BillPayment");
    auto tables = c.bill->NewBill(typeCode, info, &names);
    data::DataStreamReader r(tables->data);
    auto head = r.ReadTable("Bill");
    auto detail = r.ReadTable("BillDetail");
    double total = 0;
    // The head total is the sum over the lines: 2 at 10 and 3 at 4 give 32.
    for (const auto& l : lines) total += l.qty * l.price;
    head->Append();
    head->SetValue("ID_", Variant(int64_t{info->BillId}));
    head->SetValue("BILLTYPE_ID", Variant(typeId));
    head->SetValue("BILLSTATUS", Variant(0));
    head->SetValue("BILLDATE", Variant(Now()));
    // A partner of 0 means none and leaves the column unset, as for the initial stock bill and the
    // retail bill.
    if (partner) head->SetValue("PARTNER_ID", Variant(partner));
    // Source and destination are both storehouse 1, so the same head serves incoming bills,
    // outgoing bills and orders.
    head->SetValue("SRCSTOREHOUSE_ID", Variant(int64_t{1}));
    head->SetValue("DESTSTOREHOUSE_ID", Variant(int64_t{1}));
    head->SetValue("SRCSHOP_ID", Variant(int64_t{2}));
    head->SetValue("BILLMAKER_ID", Variant(int64_t{0}));
    head->SetValue("OPERATOR_ID", Variant(int64_t{0}));
    head->SetValue("TOTALMONEY", Variant(Currency::FromDouble(total)));
    // The part paid at once. With a total of 32 and 5 paid, 27 stays open on the partner, which is
    // the amount the year-end test counts on.
    head->SetValue("CURMONEY", Variant(Currency::FromDouble(paid)));
    head->Post();
    for (const auto& l : lines) {
        detail->Append();
        detail->SetValue("ID_", Variant(NewId(c)));
        detail->SetValue("BILL_ID", Variant(int64_t{info->BillId}));
        detail->SetValue("GOODS_ID", Variant(l.goods));
        // Each line names its goods as their own base goods at a rate of 1, so the quantity needs
        // no conversion between units.
        detail->SetValue("BASEGOODSID", Variant(l.goods));
        detail->SetValue("GOODSRATE", Variant(1.0));
        detail->SetValue("QTY", Variant(l.qty));
        detail->SetValue("PRICE", Variant(Currency::FromDouble(l.price)));
        detail->SetValue("COSTPRICE", Variant(Currency::FromDouble(l.price)));
        // A rate of 100 is the full price, which keeps the line total equal to quantity times
        // price.
        detail->SetValue("DISCRATE", Variant(100.0));
        detail->SetValue("TOTALMONEY", Variant(Currency::FromDouble(l.qty * l.price)));
        detail->SetValue("INOUT", Variant(l.inout));
        detail->Post();
    }
    // Just the changes travel to the server, head first, then details, then the payment if there
    // is one, all in one stream so that a single call saves the bill.
    data::DataStreamWriter w;
    w.WriteDelta(head->GetDelta());
    w.WriteDelta(detail->GetDelta());
    // With nothing paid there is neither a payment row nor a delta for that table. Otherwise one
    // row carries the whole amount.
    if (paid != 0) {
        auto pay = r.ReadTable("BillPayment");
        pay->Append();
        pay->SetValue("ID_", Variant(NewId(c)));
        pay->SetValue("BILL_ID", Variant(int64_t{info->BillId}));
        pay->SetValue("PAYMENTTYPE_ID", Variant(int64_t{1}));
        pay->SetValue("MONEY", Variant(Currency::FromDouble(paid)));
        pay->Post();
        w.WriteDelta(pay->GetDelta());
    }
    remoting::Binary deltas(w.Finish());
    c.bill->SaveBillData(info->BillId, &deltas, true);
    if (post) {
        // A null answer means the preparation raised nothing. Any other answer fails the test, but
        // posting is still tried, because EXPECT does not leave the function.
        EXPECT_EQ(c.bill->PreparePostBill(info->BillId, false, typeCode, true, false, false, true), nullptr);
        services::BillPostInfo p;
        p.BillId = info->BillId;
        // User and shop repeat the values written to the bill head; the date is taken afresh at
        // the moment of posting.
        p.UserId = 0;
        p.ShopId = 2;
        p.BillDate = Now();
        c.bill->PostBill(&p);
    }
    return info->BillId;
}

// ---- the settings document ----

std::map<std::string, std::string> Settings(const std::string& document) {
    pugi::xml_document doc;
    xml::Load(doc, document);
    // Maps element names to their texts. Looking up a setting the document lacks through
    // operator[] gives an empty string instead of an error, so a test that needs to prove absence
    // uses count().
    std::map<std::string, std::string> r;
    EXPECT_STREQ(doc.document_element().name(), "Root");
    for (const auto& el : xml::Elements(doc.document_element())) r[el.name()] = xml::TextOf(el);
    return r;
}

// Starts from a complete document and overwrites the named values, so all other settings go back
// to the server exactly as they were loaded. pugixml ignores a text set on a missing child, so no
// new element is ever added.
std::string WithSettings(const std::string& document, const std::map<std::string, std::string>& values) {
    pugi::xml_document doc;
    xml::Load(doc, document);
    for (const auto& [k, v] : values) doc.document_element().child(k.c_str()).text().set(v.c_str());
    return xml::ForWire(xml::Save(doc));
}

// Date settings travel as a number in text form. This turns one back into a date, so tests can
// compare moments instead of digits.
TDateTime DecodeSetting(const std::string& text) { return TqxUtils::FBDoubleToDateTime(StrToFloat(text)); }

}  // namespace

// Follows one date setting through its whole path: planted as text in the file, answered as a
// number, sent back unchanged in a save, and finally read from the file again. The same save also
// shows that other sessions are told, and the refused saves after it must leave its values in
// place.
TEST(SystemService, SettingsKeepDatesToTheSecondAndTellEverySession) {
    test::ServerRoot root;
    const fs::path db = root.server / "Data/Demo.QDB";
    {
        File f(db);
        // Plants the date in its text form, so the first load has to convert it. The enclosing
        // braces close the file before the server opens it.
        f.Exec("UPDATE SYSCONFIG SET CURVALUE = '2026-03-05 23:30:15' WHERE NAME_ = 'LastOpenBusinessDateTime'");
    }
    const TDateTime moment = EncodeDateTime(2026, 3, 5, 23, 30, 15, 0);
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        // Session a is the administrator, user 0; session b is an ordinary user, who later both
        // hears the change and is refused one of their own.
        Client a(server.Port()), b(server.Port(), 10001, "123");
        // a date stored as text is answered as the encoded number
        const std::string first = a.sys->LoadDBConfig(2);
        auto s = Settings(first);
        EXPECT_EQ(s.size(), 41u);
        const std::string last = s["LastOpenBusinessDateTime"];
        // The decimal point and six decimals make 7 characters: in "123.456789" the size is 10 and
        // the point is at 3.
        EXPECT_EQ(last.size() - last.find('.'), 7u) << last;
        // Compared without a tolerance, so decoding has to give exactly the same value as encoding
        // the moment directly.
        EXPECT_EQ(DecodeSetting(last).value, moment.value) << last;
        EXPECT_EQ(s["BusinessOpened"], "True");
        EXPECT_EQ(s["DefaultTaxRate"], "0");
        EXPECT_EQ(s["PriceFormat"], "0.00");
        EXPECT_EQ(s["PromotionPricePriority"], "1");
        EXPECT_FALSE(s["PeromidBeginDate"].empty());

        // Takes in the events left over from the logins, so that a larger count later can be put
        // down to the save.
        b.Receive(500ms);
        const int before = b.inbox->count.load();
        a.sys->SaveDBConfig(2, WithSettings(first, {{"DefaultTaxRate", "17"}, {"CanNegtiveStock", "False"},
                                                    {"DefaultGoodsUnit", "个"}, {"NoSuchSetting", "1"}}));
        // The save came from session a, so an event arriving at b shows that sessions other than
        // the saving one are told.
        EXPECT_GT(b.Receive(1500ms), before);
        ASSERT_FALSE(b.inbox->texts.empty());
        EXPECT_NE(b.inbox->texts.back().find("MessageType=\"6\""), std::string::npos) << b.inbox->texts.back();

        auto again = Settings(a.sys->LoadDBConfig(2));
        EXPECT_EQ(again["DefaultTaxRate"], "17");
        EXPECT_EQ(again["CanNegtiveStock"], "False");
        EXPECT_EQ(again["DefaultGoodsUnit"], "个");
        // The encoded date went back with the rest of the document and must be answered digit for
        // digit, so repeated loading and saving does not let it drift.
        EXPECT_EQ(again["LastOpenBusinessDateTime"], last);
        EXPECT_EQ(DecodeSetting(again["LastOpenBusinessDateTime"]).value, moment.value);
        EXPECT_EQ(again.count("NoSuchSetting"), 0u);

        // bad documents change nothing
        EXPECT_EQ(Refusal([&] {
                      // A valid change is sent together with a bad one. The value of
                      // CanNegtiveStock read further down must still be False, which shows that a
                      // document is taken as a whole or not at all.
                      a.sys->SaveDBConfig(2, WithSettings(first, {{"CanNegtiveStock", "True"}, {"DefaultTaxRate", "abc"}}));
                  }),
                  "账套设置“DefaultTaxRate”的值“abc”不正确！");
        // rfind with position 0 is a test for the beginning of the text. The part after the colon
        // is left open, since it depends on what was wrong with the document.
        EXPECT_EQ(Refusal([&] { a.sys->SaveDBConfig(2, "<Root><CanNegtiveStock>True"); }).rfind("账套设置的格式不正确：", 0),
                  0u);
        // The document itself is valid here, so the refusal can come from the missing right alone.
        EXPECT_EQ(Refusal([&] { b.sys->SaveDBConfig(2, WithSettings(first, {{"CanNegtiveStock", "True"}})); }),
                  kAdminOnly);
        EXPECT_EQ(Settings(b.sys->LoadDBConfig(2))["CanNegtiveStock"], "False");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(db);
    // The save rewrote the planted text as a number, and the database's own function F_CONFIGDATE
    // must read that number as the same moment.
    const std::string stored = f.S("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'LastOpenBusinessDateTime'");
    EXPECT_TRUE(TryStrToFloat(stored).has_value()) << stored;
    EXPECT_EQ(f.Q("SELECT F_CONFIGDATE(CURVALUE) FROM SYSCONFIG WHERE NAME_ = 'LastOpenBusinessDateTime'")
                  .AsDateTime()
                  .value,
              moment.value);
    EXPECT_EQ(f.S("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'DefaultTaxRate'"), "17");
    // Switches travel as True and False but are stored as 1 and 0.
    EXPECT_EQ(f.S("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'CanNegtiveStock'"), "0");
    EXPECT_EQ(f.S("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'DefaultGoodsUnit'"), "个");
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM SYSCONFIG WHERE NAME_ = 'NoSuchSetting'"), 0);
}

// Runs a table of forbidden calls, then checks in the file that none left a trace. Both sessions
// stay logged in throughout: the ordinary user is refused for lack of rights, and that user's
// presence is what makes the administrator's calls on shared books fail.
TEST(SystemService, RefusalsOfRightsSqlAndSharedBooksChangeNothing) {
    test::ServerRoot root;
    const fs::path db = root.server / "Data/Demo.QDB";
    int64_t bills = 0;
    {
        File f(db);
        bills = f.I("SELECT COUNT(*) FROM BILL");
    }
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port()), e(server.Port(), 10001, "123");
        // Loaded by the administrator, so the ordinary user's attempt to save it is refused for
        // the right and not for the content.
        const std::string doc = a.sys->LoadDBConfig(2);
        services::StringArray permit, yearEnd;
        permit.Add("PERMIT");
        yearEnd.Add("P_YEARBALANCE");
        // The calls are held as functions and run in the loop below, so one failing case names
        // itself through its label and the others still run.
        struct Case {
            const char* what;
            std::function<void()> call;
            std::string message;
        } cases[] = {
            {"rights of another user", [&] { e.sys->SetUserPermit(10001, "查看成本", Variant(std::string("1"))); },
             kAdminOnly},
            {"settings", [&] { e.sys->SaveDBConfig(2, doc); }, kAdminOnly},
            {"opening", [&] { e.sys->OpenBusiness(2, Now()); }, kAdminOnly},
            {"month-end", [&] { e.sys->MonthBalance("一月", Now(), "", 2); }, kAdminOnly},
            {"month-end reversal", [&] { e.sys->UnMonthBalance(1, 2); }, kAdminOnly},
            {"reset", [&] { e.sys->ProfileReset(2, true, true, true); }, kAdminOnly},
            {"year-end", [&] { e.sys->YearBalance(true, true, true, true); }, kAdminOnly},
            {"backup", [&] { e.sys->BackUpProfile(); }, kAdminOnly},
            {"reading another's rights", [&] { e.sys->GetPermit(0, nullptr); }, "只有系统管理员才能查看其他用户的权限！"},
            {"rights through the generic read", [&] { e.data->GetData(&permit, nullptr); }, kAdminOnly},
            {"the year-end through the generic read", [&] { a.data->GetData(&yearEnd, nullptr); },
             "不支持的操作：GetData(P_YEARBALANCE)"},
            {"SQL text", [&] { e.sys->GetDataSet("select * from employees"); }, "不支持的查询：select * from employees"},
            {"SQL statement", [&] { e.sys->ExecuteSQL("delete from bill"); }, "不支持的操作：ExecuteSQL"},
            {"SQL statement of the administrator", [&] { a.sys->ExecuteSQL("delete from bill"); },
             "不支持的操作：ExecuteSQL"},
            {"SQL statement in a transaction", [&] { a.sys->ExecuteSQLWithTransaction("delete from bill"); },
             "不支持的操作：ExecuteSQLWithTransaction"},
            {"inherited SQL", [&] { e.data->SQLExecuteCommand("delete from bill"); }, "不支持的操作：SQLExecuteCommand"},
            {"an empty id block", [&] { a.sys->GetStepId(0); }, "申请的编号数量无效：0"},
            // the administrator with another session in the books
            {"opening shared", [&] { a.sys->OpenBusiness(2, Now()); },
             "系统检查到有其它客户端程序正在操作本账套，不能进行开账操作!"},
            {"month-end shared", [&] { a.sys->MonthBalance("一月", Now(), "", 2); },
             "系统检查到有其它客户端程序正在操作本账套，不能进行月结操作!"},
            {"reversal shared", [&] { a.sys->UnMonthBalance(1, 2); },
             "系统检查到有其它客户端程序正在操作本账套，不能进行反月结操作"},
            {"reset shared", [&] { a.sys->ProfileReset(2, true, true, true); },
             "系统检查到有其它客户端程序正在操作本账套，不能进行重建操作！"},
            {"year-end shared", [&] { a.sys->YearBalance(true, true, true, true); },
             "系统检查到有其它客户端程序正在操作本账套，不能进行重建操作！"},
        };
        for (auto& c : cases) EXPECT_EQ(Refusal(c.call), c.message) << c.what;

        // the administrator's right shows in the user's own permission tables
        a.sys->SetUserPermit(10001, "查看成本", Variant(std::string("1")));
        // The same call was refused for user 0 in the table above; a user may read their own
        // rights, and the new grant is already visible without another login.
        auto mine = e.sys->GetPermit(10001, nullptr);
        data::DataStreamReader r(mine->data);
        // Comparing the whole list fixes the order of the tables in the stream as well as their
        // names.
        EXPECT_EQ(r.TableNames(),
                  (std::vector<std::string>{"PERMIT", "PERMIT_SHOP", "PERMIT_STOREHOUSE", "USERPERMIT", "STOREHOUSE"}));
        auto named = r.ReadTable("USERPERMIT");
        ASSERT_TRUE(named->Locate("NAME_", Variant(std::string("查看成本"))));
        EXPECT_EQ(named->Value("VALUE").AsString(), "1");
        EXPECT_EQ(r.ReadTable("PERMIT_SHOP")->RecordCount(), 1);
        EXPECT_GT(r.ReadTable("STOREHOUSE")->RecordCount(), 1);
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(db);
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM BILL"), bills);
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM MONTHBALANCEHISTORY"), 0);
    EXPECT_EQ(f.S("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'BusinessOpened'"), "1");
    // Exactly one row: the ordinary user's refused attempt wrote nothing, and the administrator's
    // grant was stored once.
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM USERPERMIT WHERE USERID = 10001 AND NAME_ = '查看成本'"), 1);
    // A year-end writes a .QBK backup below this folder, so finding none shows that the refusals
    // came before any backup was begun.
    for (const auto& entry : fs::recursive_directory_iterator(root.server / "Data"))
        EXPECT_NE(entry.path().extension(), ".QBK") << entry.path();
}

// Reads the demo data through the named queries and typed calls, nearly all as an ordinary user.
// The few rows it adds, such as print log entries, a style and plans, are read back through the
// service or from the file after the server stopped.
TEST(SystemService, NamedQueriesPrintingAndCommissionPlans) {
    test::ServerRoot root;
    const fs::path db = root.server / "Data/Demo.QDB";
    int64_t printed = 0;
    {
        File f(db);
        // Taken before the server starts, so the total print count can be expected to be this
        // number plus the two prints logged below.
        printed = f.I("SELECT COUNT(*) FROM PRINTLOG");
        // Three attachments on one bill: the user's own, a private one of user 10002, and one of
        // 10002 that is open to all. User 10001 must see the first and the third, so the query on
        // them expects 2 rows.
        f.Exec("INSERT INTO ATTACHMENT (ID_, BILLID, FILENAME, FILEOWNER, TOALL) VALUES (99001, 10951, 'a.txt', 10001, 0)");
        f.Exec("INSERT INTO ATTACHMENT (ID_, BILLID, FILENAME, FILEOWNER, TOALL) VALUES (99002, 10951, 'b.txt', 10002, 0)");
        f.Exec("INSERT INTO ATTACHMENT (ID_, BILLID, FILENAME, FILEOWNER, TOALL) VALUES (99003, 10951, 'c.txt', 10002, 1)");
    }
    int64_t badPlan = 0, goodPlan = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port()), e(server.Port(), 10001, "123");
        // The 999 passed here must not become the operator: the print history and the file both
        // show 10001, the user of the session. The quotes in the printer name check that the text
        // is stored as a plain value.
        e.sys->LogPrint(999, Variant(int64_t{10951}), "商品期初入库单", "HP 'LaserJet' 1020");
        e.sys->LogPrint(0, Variant::Null(), "商品列表", "PDF");

        struct Query {
            // A query is written as a name with its arguments in brackets, texts in single quotes.
            // The columns listed must be present but others may be too, and the row count is
            // checked just where the demo data fixes it.
            std::string text;
            std::vector<std::string> columns;  // read by the caller
            int rows;                          // -1: any
        } queries[] = {
            {"SerialsOfBatch(10310, 1, 0)", {"SELECTED", "SEQUENCECODE", "REMARK", "BATCH_ID"}, 0},
            {"SerialsOfLine(10968)", {"SEQUENCECODE", "BILLDETAILID", "BILLID"}, 3},
            {"SequenceSelector(10310, 1, 0, '2026-06-30')", {"SEQUENCECODE", "REMARK"}, 3},
            {"BillAttachments(10951)", {"ID_", "BILLID", "FILENAME", "FILETYPE", "FILESIZE", "FILEOWNER", "TOALL"}, 2},
            {"BillHasAttachment(10951)", {"FOUND"}, 1},
            {"BillExists(10951)", {"FOUND"}, 1},
            {"BillExists(-1)", {"FOUND"}, 0},
            {"GoodsByName('~可口可乐~华为智能手机~')", {"ID_", "NAME_"}, 2},
            {"GoodsByCode('~0001~')", {"ID_", "CODE_"}, 1},
            // A list of the full size with the known code last; a key twice, empty items between.
            {"GoodsByCode('~" + std::string(7993, 'A') + "~0001~')", {"ID_", "CODE_"}, 1},
            {"GoodsByCode('~0001~~0001~~~')", {"ID_", "CODE_"}, 1},
            // Two-byte keys: one longer than the column, a list near its 8,000 bytes; the known name still found.
            {"GoodsByName('~" + Repeat("可", 101) + "~" + Repeat("商", 3800) + "~可口可乐~')", {"ID_", "NAME_"}, 1},
            {"GoodsByBarCode('~6901234567001~')", {"ID_", "BARCODE"}, 1},
            {"PrintHistory(10951)", {"PRINTTIME", "OPERATOR_ID", "ACTIONNAME", "PRINTERNAME"}, 1},
            {"BusinessPerDay(2, 7, '2026-01-01', '2026-02-01')", {"BILLDATE", "SALEMONEY", "PROFIT"}, -1},
            {"SerialsByCode('8600000000000', 1)",
             {"SELECTED", "STOREHOUSENAME", "SEQUENCECODE", "GOODSNAME", "GOODSID", "BATCHID", "BATCHCODE", "AREA",
              "MADEDATE", "STOCKQTY", "COSTPRICE", "REMARK"},
             3},
            {"SerialsByCode('86''00', 1)", {"SEQUENCECODE"}, 0},
            {"PartnerById(10401)", {"LINKMAN", "MOBILPHONE", "ADDRESS", "NAME_"}, 1},
            {"RepairHistory(10404, NULL, '', 2)", {"REPAIRINDATE", "GOODSNAME", "REPAIRMAN"}, -1},
            {"RepairInGoodsInfo(10951)", {"REPAIRINBILLDETAILID", "GOODSID", "SEQUENCECODE"}, -1},
            {"RepairManOfLine(10961)", {"REPAIRMANID"}, 0},
            {"SerialsInStock(10310, 1)", {"SEQUENCECODE", "REMARK"}, 3},
            {"GoodsStock(1)", {"GOODSID", "QTY"}, -1},
            {"GoodsStockAll()", {"GOODSID", "QTY"}, -1},
        };
        for (const auto& q : queries) {
            Variant answer;
            // ASSERT, because after a refusal there is no answer to read.
            ASSERT_EQ(Refusal([&] { answer = e.sys->GetDataSet(q.text); }), "(no error)") << q.text;
            data::DataStreamReader r(answer.AsBytes());
            // The answer holds one table whose name is not fixed by the test, so it is fetched by
            // position.
            ASSERT_EQ(r.TableNames().size(), 1u) << q.text;
            auto t = r.ReadTable(r.TableNames()[0]);
            for (const auto& c : q.columns) EXPECT_GE(t->FieldIndex(c), 0) << q.text << " " << c;
            if (q.rows >= 0) {
                EXPECT_EQ(t->RecordCount(), q.rows) << q.text;
            }
            // One storehouse's stock is part of the shop's.
            if (q.text.rfind("GoodsStock", 0) == 0) {
                // The prefix matches both stock queries, for one storehouse and for all, so goods
                // 10307 must show up with a positive quantity in each.
                EXPECT_GT(t->RecordCount(), 0) << q.text;
                EXPECT_TRUE(t->Locate("GOODSID", Variant(int64_t{10307}))) << q.text;
                EXPECT_GT(t->Value("QTY").AsDoubleDef(0), 0) << q.text;
            }
            if (q.text == "PrintHistory(10951)" && t->RecordCount() == 1) {
                t->First();
                EXPECT_EQ(t->Value("PRINTERNAME").AsString(), "HP 'LaserJet' 1020");
                EXPECT_EQ(t->Value("OPERATOR_ID").AsInt64(), 10001);
            }
        }
        for (const std::string bad : {"BillExists(1, 2)", "BillExists('1')", "BillExists(1", "Nope(1)",
                                      "BillExists(1); delete from bill", "BillExists(1.5)",
                                      "SequenceSelector(1, 1, 1, '2026-13-45')", "GoodsByName(12)", "BillExists",
                                      "PartnerById(99999999999999999999)"})
            EXPECT_EQ(Refusal([&] { e.sys->GetDataSet(bad); }), "不支持的查询：" + bad);
        // A key list over the parameter's size is named as such, and a long text only by its beginning.
        const std::string keys = "~" + std::string(8100, 'A') + "~";
        EXPECT_EQ(Refusal([&] { e.sys->GetDataSet("GoodsByCode('" + keys + "')"); }),
                  "查询“GoodsByCode”的参数过长，最多8000个字符！");
        // The quoted beginning is 100 characters: the 7 of "Nope('~" and 93 letters, followed by
        // the ellipsis.
        EXPECT_EQ(Refusal([&] { e.sys->GetDataSet("Nope('" + keys + "')"); }),
                  "不支持的查询：Nope('~" + std::string(93, 'A') + "…");

        auto info = e.sys->GetBillPrintedInfo(10951);
        EXPECT_EQ(info->PRINTCOUNT, 1);
        EXPECT_EQ(info->LASTOPERATORNAME, "张三");
        // A difference of 0.01 day is a little over 14 minutes, wide enough for a slow run.
        EXPECT_LT(std::fabs(info->LASTPRINTDATE.value - Now().value), 0.01);
        // A bill that does not exist is answered with a count of zero and an empty name, not
        // refused.
        auto never = e.sys->GetBillPrintedInfo(-1);
        EXPECT_EQ(never->PRINTCOUNT, 0);
        EXPECT_EQ(never->LASTOPERATORNAME, "");
        EXPECT_EQ(e.sys->GetTotalPrintCount(), printed + 2);

        auto types = Table(*e.sys->GetBillTypeData(2), "BILLTYPE");
        // Purchase, type 41, is in the list, while the retail type 1670 and its neighbour 1671
        // must be left out.
        EXPECT_TRUE(types->Locate("ID_", Variant(int64_t{41})));
        EXPECT_FALSE(types->Locate("ID_", Variant(int64_t{1670})));
        EXPECT_FALSE(types->Locate("ID_", Variant(int64_t{1671})));
        auto fields = e.sys->GetTableFields("PRINT_GOODS");
        bool base = false;
        for (int i = 0; i < fields->Count(); ++i) base = base || fields->GetItems(i) == "BASEGOODSID";
        EXPECT_TRUE(base);
        EXPECT_GT(e.sys->GetTableFields("SYSLOG")->Count(), 2);
        EXPECT_EQ(e.sys->GetQueryParamObject(0)->Count(), 0);
        EXPECT_EQ(e.sys->GetQueryParamObject(3)->Count(), 3);
        EXPECT_FALSE(e.sys->IsPostingBill());
        EXPECT_LT(std::fabs(e.sys->GetServerTime().value - Now().value), 0.001);
        // GetStepId answers the last id of the block it reserved, so the next single id must
        // follow directly. This holds because the other session draws no ids in between.
        const int64_t last = e.sys->GetStepId(10);
        EXPECT_EQ(e.sys->GetId(), last + 1);

        // a print style added through the generic update
        {
            // A style list with no rows still brings its columns, so the empty table can be filled
            // and its delta sent back.
            auto styles = e.sys->GetStyles(777);
            auto t = Table(*styles, "PRINTSTYLES");
            EXPECT_EQ(t->RecordCount(), 0);
            t->Append();
            t->SetValue("ID_", Variant(int64_t{99100}));
            t->SetValue("OWNER", Variant(int64_t{777}));
            t->SetValue("NAME_", Variant(std::string("样式一")));
            t->SetValue("STYLE", Variant(Bytes{1, 2, 3}));
            t->Post();
            data::DataStreamWriter w;
            w.WriteDelta(t->GetDelta());
            remoting::Binary delta(w.Finish());
            e.data->UpdateData(&delta);
            auto one = Table(*e.sys->GetStyle(99100), "PRINTSTYLES");
            ASSERT_EQ(one->RecordCount(), 1);
            EXPECT_EQ(one->Value("STYLE").AsBytes(), (Bytes{1, 2, 3}));
            EXPECT_EQ(Table(*e.sys->GetStyles(777), "PRINTSTYLES")->RecordCount(), 1);
        }

        // commission plans: overlapping ranges roll back, continuous ones are kept
        auto plan = [&](int64_t id, std::vector<std::pair<double, double>> ranges) {
            auto tables = e.sys->GetPushMoneyPlan(id, nullptr);
            auto head = Table(*tables, "PUSHMONEYPLAN");
            auto detail = Table(*tables, "PUSHMONEYPLANDETAIL");
            head->Append();
            head->SetValue("ID_", Variant(id));
            head->SetValue("NAME_", Variant(std::string("方案")));
            head->SetValue("TYPE", Variant(0));
            head->SetValue("SHOPID", Variant(int64_t{2}));
            head->Post();
            for (auto [low, high] : ranges) {
                detail->Append();
                detail->SetValue("ID_", Variant(e.sys->GetId()));
                detail->SetValue("PLANID", Variant(id));
                detail->SetValue("QTY1", Variant(low));
                detail->SetValue("QTY2", Variant(high));
                detail->Post();
            }
            data::DataStreamWriter w;
            w.WriteDelta(head->GetDelta());
            w.WriteDelta(detail->GetDelta());
            remoting::Binary deltas(w.Finish());
            return Refusal([&] { e.sys->SavePushMoneyPlan(id, &deltas); });
        };
        badPlan = e.sys->GetId();
        // The second range begins at 5, inside the first, which ends at 10. In the accepted plan
        // below, the second begins exactly where the first ends.
        EXPECT_EQ(plan(badPlan, {{0, 10}, {5, 20}}), "上下限区间不连续或出现交叉, 请检查!");
        goodPlan = e.sys->GetId();
        EXPECT_EQ(plan(goodPlan, {{0, 10}, {10, 20}}), "(no error)");
        EXPECT_EQ(Table(*e.sys->GetPushMoneyPlan(goodPlan, nullptr), "PUSHMONEYPLANDETAIL")->RecordCount(), 2);
        EXPECT_FALSE(e.sys->CheckPushMoneyPlanUsed(goodPlan, 2));
        // An empty answer means that the plan was found valid.
        EXPECT_EQ(e.sys->ValidatePushMoneyPlan(goodPlan, 0, 0), "");

        // the business-record reads answer their tables; search texts are values
        struct Read {
            // Like the queries above, but for typed methods. The table names must match in full
            // and in order, and for the goods searches they also show whether the class or the
            // text was used.
            const char* what;
            std::function<std::unique_ptr<remoting::Binary>()> call;
            std::vector<std::string> tables;
            int rows;  // of the first table; -1: any
        } reads[] = {
            {"limits of a class", [&] { return e.sys->GetStockLimitGoods(1, 10202, ""); }, {"STOCKLIMIT"}, 0},
            {"limits by text", [&] { return e.sys->GetStockLimitGoods(1, 0, "可口'%"); }, {"STOCKLIMIT"}, 0},
            {"goods of a class for limits", [&] { return e.sys->FillStockLimitGoods(1, 10202, ""); },
             {"STOCKLIMITGOODSFROMGOODSINFO"}, -1},
            {"goods by text for limits", [&] { return e.sys->FillStockLimitGoods(1, 0, "kkkl"); },
             {"STOCKLIMITGOODSFROMGOODSBYQUERYANY"}, 1},
            {"price-manager goods", [&] { return e.sys->GetGoodsForPriceManager(0, "可口可乐", false, true); },
             {"P_GETGOODS"}, 1},
            {"barcode goods", [&] { return e.sys->GetGoodsBarCodes(10202, "", true, false); }, {"P_GETGOODS"}, -1},
            {"report aliases", [&] { return e.sys->GetReportAliasesDataSet("BILL"); }, {"REPORT_ALIASES"}, -1},
            {"base-information aliases", [&] { return e.sys->GetBaseInfoPrintAliases("goods"); },
             {"REPORT_ALIASES"}, -1},
            {"bill aliases", [&] { return e.sys->GetBillPrintAliases(1, nullptr); },
             {"BillAliases", "DetailAliases", "PartnerAliases", "ExtraAliases"}, -1},
            {"month-ends", [&] { return e.sys->GetMonthBalanceHistoryData(2); }, {"MONTHBALANCEHISTORY"}, 0},
        };
        for (auto& r : reads) {
            std::unique_ptr<remoting::Binary> answer;
            // ASSERT again, since the answer is dereferenced on the next step and would still be
            // null after a refusal.
            ASSERT_EQ(Refusal([&] { answer = r.call(); }), "(no error)") << r.what;
            data::DataStreamReader reader(answer->data);
            EXPECT_EQ(reader.TableNames(), r.tables) << r.what;
            if (r.rows >= 0) {
                EXPECT_EQ(reader.ReadTable(r.tables[0])->RecordCount(), r.rows) << r.what;
            }
        }
        {
            // Takes a price protection through its whole life: empty tables for a new id, one
            // saved line, reading back, and deletion.
            const int64_t id = e.sys->GetId();
            auto tables = e.sys->GetPriceProtect(id, nullptr);
            auto head = Table(*tables, "PRICEPROTECT");
            auto detail = Table(*tables, "PRICEPROTECTDETAIL");
            head->Append();
            head->SetValue("ID_", Variant(id));
            head->SetValue("NAME_", Variant(std::string("价保")));
            head->Post();
            detail->Append();
            detail->SetValue("ID_", Variant(e.sys->GetId()));
            detail->SetValue("PRICEPROTECTID", Variant(id));
            detail->SetValue("GOODSID", Variant(int64_t{10301}));
            detail->SetValue("PRICE", Variant(Currency::FromDouble(1.5)));
            detail->Post();
            data::DataStreamWriter w;
            w.WriteDelta(head->GetDelta());
            w.WriteDelta(detail->GetDelta());
            remoting::Binary deltas(w.Finish());
            e.sys->SavePriceProtect(id, &deltas);
            auto saved = Table(*e.sys->GetPriceProtect(id, nullptr), "PRICEPROTECTDETAIL");
            ASSERT_EQ(saved->RecordCount(), 1);
            // The name was never sent with the line, which carried just the goods id 10301, so the
            // server must have looked it up.
            EXPECT_EQ(saved->Value("NAME_").AsString(), "可口可乐");
            e.sys->DeletePriceProtect(id);
            // Deleting by the head's id must take the detail lines with it.
            EXPECT_EQ(Table(*e.sys->GetPriceProtect(id, nullptr), "PRICEPROTECTDETAIL")->RecordCount(), 0);
        }

        e.sys->SaveSysLog("测试日志");
        a.Receive(300ms);
        // Noted after the pending events were taken in, so a larger count shows that the notice
        // sent by the other session arrived.
        const int heard = a.inbox->count.load();
        e.sys->NotifyBaseInfoChanged("Partner");
        EXPECT_GT(a.Receive(1500ms), heard);
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(db);
    EXPECT_EQ(f.S("SELECT PRINTERNAME FROM PRINTLOG WHERE BILL_ID = 10951"), "HP 'LaserJet' 1020");
    EXPECT_EQ(f.I("SELECT OPERATOR_ID FROM PRINTLOG WHERE BILL_ID = 10951"), 10001);
    EXPECT_EQ(f.S("SELECT CLIENTADDRESS FROM PRINTLOG WHERE BILL_ID = 10951"), "127.0.0.1");
    // A print without a bill is kept with a NULL bill id, not with 0.
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM PRINTLOG WHERE BILL_ID IS NULL AND ACTIONNAME = '商品列表'"), 1);
    // The refused plan's head was valid by itself, so finding neither head nor detail shows that
    // the save was undone as one unit.
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM PUSHMONEYPLAN WHERE ID_ = " + std::to_string(badPlan)), 0);
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM PUSHMONEYPLANDETAIL WHERE PLANID = " + std::to_string(badPlan)), 0);
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM PUSHMONEYPLANDETAIL WHERE PLANID = " + std::to_string(goodPlan)), 2);
    EXPECT_EQ(f.I("SELECT USERID FROM SYSLOG WHERE LOGTEXT = '测试日志'"), 10001);
}

namespace {

// The figures a year-end carries over, read from a stopped server's database.
struct Closing {
    // The layer figures are sums over STOCK_BATCH, kept apart from those of STOCK because the
    // year-end must carry over both.
    double stockQty, stockCost, layerQty, layerCost, recieve, pay;
    int64_t serials;
    std::map<int64_t, double> accounts;  // leaf account -> debit minus credit
};

// Used before and after the year-end, so both sides are worked out the same way. The partner
// figures and the accounts are those of shop 2; the stock figures cover all storehouses.
Closing ReadClosing(File& f) {
    Closing c{};
    c.stockQty = f.N("SELECT SUM(QTY) FROM STOCK");
    c.stockCost = f.N("SELECT SUM(COSTSUM) FROM STOCK");
    c.layerQty = f.N("SELECT SUM(QTY) FROM STOCK_BATCH");
    c.layerCost = f.N("SELECT SUM(COSTSUM) FROM STOCK_BATCH");
    c.recieve = f.N("SELECT SUM(RECIEVE) FROM PARTNERFINACIAL WHERE SHOP_ID = 2");
    c.pay = f.N("SELECT SUM(PAY) FROM PARTNERFINACIAL WHERE SHOP_ID = 2");
    c.serials = f.I("SELECT COUNT(*) FROM SEQUENCESTOCK");
    fb::Transaction tr(f.att);
    // The net is the opening balance plus the period's movements, so an account with a credit
    // balance comes out negative. Accounts that have children are left out, and each amount is
    // looked at where it is held.
    fb::Statement st(tr, "SELECT V.ID_, V.INIDEBIT - V.INICREDIT + V.DEBIT - V.CREDIT FROM V_ACCOUNTBALANCE V "
                         "WHERE V.SHOP_ID = 2 AND NOT EXISTS (SELECT 1 FROM ACCOUNT K WHERE K.PARENT_ID = V.ID_)");
    st.Execute();
    while (st.Fetch()) c.accounts[st.GetInt64(0)] = st.Get(1).AsDoubleDef(0);
    tr.Commit();
    return c;
}

// The folder may not exist until a first backup is made, and the directory iterator throws on a
// missing path, so that case answers an empty list.
std::vector<fs::path> Backups(const fs::path& folder) {
    std::vector<fs::path> r;
    if (!fs::exists(folder)) return r;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().extension() == ".QBK") r.push_back(e.path());
    return r;
}

}  // namespace

// Takes a new account set through its life in one fixed order: initial stock, opening, trading,
// month-end and its reversal, year-end, reset. Each stage builds on the one before, and the server
// is stopped between the larger ones so that the figures can be read from the file.
TEST(SystemService, OpeningMonthEndsYearEndAndResetOnANewAccountSet) {
    test::ServerRoot root;
    const std::string name = "新账套";
    const fs::path db = root.server / "Data/New.qdb";
    {
        fb::ConnectionParams p;
        p.database = db.string();
        fb::Restore((fs::path(QX_DB_OUT) / "Template/Profile.Qbk").string(), p, fb::RestoreMode::Create, 16384);
        File f(db);
        // The two goods differ in COSTECC, 0 here and 2 for the next. The reset test below
        // compares layers with stock for 0 but not for 2, so the year-end is tried on both kinds.
        f.Exec("INSERT INTO GOODS (ID_, NAME_, PY_, CODE_, UNIT, BASEGOODSID, RATE, COSTECC, STOPED) "
               "VALUES (20001, '先进先出商品', 'XJXC', 'T1', '个', 20001, 1, 0, 0)");
        f.Exec("INSERT INTO GOODS (ID_, NAME_, PY_, CODE_, UNIT, BASEGOODSID, RATE, COSTECC, STOPED) "
               "VALUES (20002, '平均价商品', 'PJJ', 'T2', '个', 20002, 1, 2, 0)");
        f.Exec("INSERT INTO PARTNER (ID_, NAME_, PY_, CODE_, PARTNERTYPE, STOPED) VALUES (20010, '测试往来', 'CSWL', 'W1', 0, 0)");
        // The 100 is the partner's opening receivable and returns in the figure expected before
        // the year-end.
        f.Exec("EXECUTE PROCEDURE P_INI_PARTNERACCOUNT_SAVE(20010, 30, 100, 2)");
    }
    // Makes the restored file known to the server under its name, which the clients then log in
    // with.
    root.AddProfile(name, db);
    const fs::path backups = root.server / "Data/自动备份";
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port(), 0, "", name);
        {
            // The second session belongs to the same user, so the refusal counts sessions and not
            // users.
            Client b(server.Port(), 0, "", name);
            EXPECT_EQ(Refusal([&] { a.sys->OpenBusiness(2, Today()); }),
                      "系统检查到有其它客户端程序正在操作本账套，不能进行开账操作!");
            EXPECT_EQ(Refusal([&] { a.sys->MonthBalance("本月", Today(), "", 2); }),
                      "系统检查到有其它客户端程序正在操作本账套，不能进行月结操作!");
            // Ends the second session explicitly, so the opening of the books that follows finds
            // the administrator alone.
            b.Logout();
        }
        // Entered while the books are still closed, 10 at 2 and 5 at 3, and so part of the initial
        // stock.
        SaveBill(a, "INIGOODSSTOCK", 1617, 0, {{20001, 10, 2, 1}, {20002, 5, 3, 1}}, 0, true);
        a.Receive(300ms);
        // Clears the texts, so that those searched below come from the opening and not from the
        // bill before it.
        a.inbox->texts.clear();
        a.sys->OpenBusiness(2, Today());
        a.Receive(1500ms);
        // Joined into one string, because it does not matter in which message or in what order the
        // two names arrive.
        std::string notices;
        for (const auto& t : a.inbox->texts) notices += t;
        EXPECT_NE(notices.find("Partner"), std::string::npos);
        EXPECT_NE(notices.find("MaterialFlowCompany"), std::string::npos);
        EXPECT_EQ(Refusal([&] { a.sys->OpenBusiness(2, Today()); }), "系统已经开账，不能重复开账！");
        SaveBill(a, "Purchase", 41, 20010, {{20001, 6, 2.5, 1}}, 0, true);
        // Sells 2 at 10 and 3 at 4, 32 in all, with 5 paid at once.
        SaveBill(a, "Sale", 109, 20010, {{20002, 2, 10, -1}, {20001, 3, 4, -1}}, 5, true);

        a.sys->MonthBalance("本月", Today(), "月结", 2);
        auto settings = Settings(a.sys->LoadDBConfig(2));
        // The month is closed up to and including today, so the next period begins tomorrow; a
        // TDateTime counts in days, hence + 1.
        EXPECT_EQ(DecodeSetting(settings["PeromidBeginDate"]).value, Today().value + 1);
        auto history = Table(*a.sys->GetMonthBalanceHistoryData(2), "MONTHBALANCEHISTORY");
        ASSERT_EQ(history->RecordCount(), 1);
        history->First();
        EXPECT_EQ(history->Value("BALANCETYPE").AsString(), "月结存");
        // Kept because the reversal names the month-end by this id.
        const int64_t month = history->Value("ID_").AsInt64();
        auto account = Table(*a.sys->GetAccountHistoryData("1131", 2), "ACCOUNTHISTORY");
        ASSERT_EQ(account->RecordCount(), 2);
        account->Last();
        EXPECT_EQ(account->Value("NAME_").AsString(), "本期");
        a.sys->UnMonthBalance(month, 2);
        settings = Settings(a.sys->LoadDBConfig(2));
        EXPECT_EQ(DecodeSetting(settings["PeromidBeginDate"]).value, Today().value);
        // The reversal adds an entry of its own to the history instead of removing the first, so
        // there are now two.
        EXPECT_EQ(Table(*a.sys->GetMonthBalanceHistoryData(2), "MONTHBALANCEHISTORY")->RecordCount(), 2);

        SaveBill(a, "Purchase", 41, 20010, {{20002, 1, 3, 1}}, 0, false);   // a draft
        SaveBill(a, "SaleOrder", 108, 20010, {{20002, 1, 10, 0}}, 0, false);  // an order
        // Left unposted on purpose: one open retail bill is enough to stop the year-end, while the
        // draft and the order before it do not.
        const int64_t retail = SaveBill(a, "RETAIL", 1670, 0, {{20002, 1, 10, -1}}, 0, false);
        EXPECT_EQ(Refusal([&] { a.sys->YearBalance(true, true, true, true); }),
                  "系统检查到有未审核的零售单，不能进行年结存操作！");
        // The refusal must come before the automatic backup, so no file may exist yet.
        EXPECT_TRUE(Backups(backups).empty());
        services::LargeIntArray gone;
        gone.Add(retail);
        // Removes the obstacle, so the year-end in the next server run can go through.
        a.bill->BatchDeleteBills(&gone);
        EXPECT_EQ(server.Stop(), 0);
    }
    Closing before;
    {
        File f(db);
        before = ReadClosing(f);
        // 10 and 5 of initial stock plus 6 bought, less 2 and 3 sold, leaves 16. The draft, the
        // order and the deleted retail bill must not count.
        EXPECT_NEAR(before.stockQty, 10 + 5 + 6 - 2 - 3, 1e-9);
        // 100 from the opening plus the sale of 20 + 12, less the 5 paid, gives 127.
        EXPECT_NEAR(before.recieve, 100 + 2 * 10 + 3 * 4 - 5, 1e-4);
        // Makes sure there are entries now, so that the empty journal found after the year-end
        // proves something.
        EXPECT_GT(f.I("SELECT COUNT(*) FROM CREDENCE"), 0);
    }
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port(), 0, "", name);
        const std::string report = a.sys->BackUpProfile();
        EXPECT_EQ(report.rfind("成功备份账套文件“新账套_", 0), 0u) << report;
        // Cuts the file name out from between the quotation marks. Each mark takes 3 bytes in
        // UTF-8, hence the 3 added to the start and taken from the length: with the opening mark
        // at byte 24, the name begins at 27.
        const std::string file = report.substr(report.find("“") + 3, report.find("”") - report.find("“") - 3);
        EXPECT_TRUE(fs::exists(root.server / "Data" / file)) << report;
        a.sys->YearBalance(true, true, true, true);
        // The backup asked for by hand went directly into the Data folder, so the single file
        // found here is the one the year-end made itself.
        EXPECT_EQ(Backups(backups).size(), 1u);
        EXPECT_EQ(server.Stop(), 0);
    }
    {
        File f(db);
        // The closing figures must now stand as the initial ones, with the current quantity
        // unchanged, since nothing has moved in the new year.
        EXPECT_NEAR(f.N("SELECT SUM(INIQTY) FROM STOCK"), before.stockQty, 1e-9);
        EXPECT_NEAR(f.N("SELECT SUM(INICOSTSUM) FROM STOCK"), before.stockCost, 1e-4);
        EXPECT_NEAR(f.N("SELECT SUM(QTY) FROM STOCK"), before.stockQty, 1e-9);
        EXPECT_NEAR(f.N("SELECT SUM(INIQTY) FROM STOCK_BATCH"), before.layerQty, 1e-9);
        EXPECT_NEAR(f.N("SELECT SUM(INICOSTSUM) FROM STOCK_BATCH"), before.layerCost, 1e-4);
        EXPECT_NEAR(f.N("SELECT SUM(INIRECIEVE) FROM PARTNERFINACIAL WHERE SHOP_ID = 2"), before.recieve, 1e-4);
        EXPECT_NEAR(f.N("SELECT SUM(INIPAY) FROM PARTNERFINACIAL WHERE SHOP_ID = 2"), before.pay, 1e-4);
        Closing after = ReadClosing(f);
        for (const auto& [id, net] : before.accounts) {
            EXPECT_NEAR(f.N("SELECT INIDEBIT - INICREDIT FROM ACCOUNT WHERE ID_ = " + std::to_string(id)), net, 1e-4)
                << id;
            // The first check looks at the opening balance alone, this one at the opening plus
            // movements. Both must equal the old net, so no movement may be left over.
            EXPECT_NEAR(after.accounts[id], net, 1e-4) << id;
        }
        for (const char* journal : {"CREDENCE", "STOCKMOVE", "POSTEFFECT", "MONTHBALANCEHISTORY"})
            EXPECT_EQ(f.I(std::string("SELECT COUNT(*) FROM ") + journal), 0) << journal;
        // The draft purchase and the order survive; the posted bills, the initial stock among
        // them, are gone.
        EXPECT_EQ(f.I("SELECT COUNT(*) FROM BILL"), 2);
        EXPECT_EQ(f.I("SELECT COUNT(*) FROM BILL WHERE BILLTYPE_ID = 108"), 1);
        // Unlike a reset, the year-end leaves the books open.
        EXPECT_EQ(f.S("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'BusinessOpened'"), "1");
    }
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port(), 0, "", name);
        // With every flag off nothing is kept: the draft, the order and the initial figures that
        // came through the year-end all have to go.
        a.sys->ProfileReset(2, false, false, false);
        EXPECT_EQ(Settings(a.sys->LoadDBConfig(2))["BusinessOpened"], "False");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(db);
    for (const char* table : {"BILL", "STOCK", "STOCK_BATCH", "CREDENCE", "STOCKMOVE", "POSTEFFECT"})
        EXPECT_EQ(f.I(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    // Absolute values are summed, so that a positive and a negative remainder cannot cancel each
    // other out.
    EXPECT_EQ(f.N("SELECT SUM(ABS(INIRECIEVE) + ABS(RECIEVE) + ABS(INIPAY) + ABS(PAY)) FROM PARTNERFINACIAL"), 0);
    EXPECT_EQ(f.N("SELECT SUM(ABS(INIDEBIT) + ABS(INICREDIT) + ABS(DEBIT) + ABS(CREDIT)) FROM ACCOUNT"), 0);
    EXPECT_EQ(f.S("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'PeromidBeginDate'"), "0");
}

// The counterpart to the bare reset above: with all flags on, the initial figures, the draft and
// the order must remain, while posted bills and their effects are taken back.
TEST(SystemService, ResetKeepsTheInitialDataDraftsAndOrdersAsFlagged) {
    test::ServerRoot root;
    const fs::path db = root.server / "Data/Demo.QDB";
    double iniQty = 0, iniCost = 0;
    int64_t serials = 0;
    {
        File f(db);
        // The initial figures are read before anything is posted and serve as the target the reset
        // has to reach again.
        iniQty = f.N("SELECT SUM(INIQTY) FROM STOCK");
        iniCost = f.N("SELECT SUM(INICOSTSUM) FROM STOCK");
        serials = f.I("SELECT COUNT(*) FROM SEQUENCESTOCK");
    }
    int64_t posted = 0, draft = 0, order = 0, sale = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        posted = SaveBill(a, "Purchase", 41, 10401, {{10301, 24, 2, 1}}, 0, true);
        // Sells 30 of goods 10301 after buying 24, so 6 come out of the stock that was there
        // before. The reset therefore has to put back initial stock as well as remove what was
        // bought.
        sale = SaveBill(a, "Sale", 109, 10404, {{10301, 30, 3, -1}, {10303, 5, 2, -1}}, 20, true);
        draft = SaveBill(a, "Purchase", 41, 10401, {{10303, 2, 1, 1}}, 0, false);
        order = SaveBill(a, "SaleOrder", 108, 10404, {{10303, 1, 2, 0}}, 0, false);
        a.sys->ProfileReset(2, true, true, true);
        EXPECT_EQ(Settings(a.sys->LoadDBConfig(2))["BusinessOpened"], "False");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(db);
    EXPECT_NEAR(f.N("SELECT SUM(INIQTY) FROM STOCK"), iniQty, 1e-9);
    EXPECT_NEAR(f.N("SELECT SUM(QTY) FROM STOCK"), iniQty, 1e-9);
    EXPECT_NEAR(f.N("SELECT SUM(COSTSUM) FROM STOCK"), iniCost, 1e-4);
    // Checked row by row, because the sums above would hide a surplus in one row that makes up for
    // a shortage in another.
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM STOCK WHERE ABS(QTY - INIQTY) > 0.000001"), 0);
    // each layered goods' layers add up to its stock again
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM STOCK S JOIN GOODS G ON G.ID_ = S.GOODSID WHERE G.COSTECC IN (0, 1, 3) "
                  "AND ABS(S.QTY - (SELECT COALESCE(SUM(K.QTY), 0) FROM STOCK_BATCH K WHERE K.GOODSID = S.GOODSID "
                  "AND K.STOREHOUSE_ID = S.STOREHOUSE_ID)) > 0.000001"),
              0);
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM SEQUENCESTOCK"), serials);
    // No partner may keep a balance from the sale or its payment: the current amounts must be back
    // at the initial ones.
    EXPECT_EQ(f.I("SELECT COUNT(*) FROM PARTNERFINACIAL WHERE RECIEVE <> INIRECIEVE OR PAY <> INIPAY"), 0);
    for (int64_t id : {posted, sale})
        EXPECT_EQ(f.I("SELECT COUNT(*) FROM BILL WHERE ID_ = " + std::to_string(id)), 0);
    // Bill 10951 was in the demo database from the start and has to stay along with the new draft
    // and order.
    for (int64_t id : {draft, order, int64_t{10951}})
        EXPECT_EQ(f.I("SELECT COUNT(*) FROM BILL WHERE ID_ = " + std::to_string(id)), 1);
    for (const char* journal : {"CREDENCE", "STOCKMOVE", "POSTEFFECT"})
        EXPECT_EQ(f.I(std::string("SELECT COUNT(*) FROM ") + journal), 0) << journal;
    // The stored form of the False that the settings document answered before the server stopped.
    EXPECT_EQ(f.S("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'BusinessOpened'"), "0");
}
