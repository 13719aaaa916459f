// Helpers of the bill and retail service tests on the real qxServer: the
// database file of a stopped server, a logged-in client with the bill and
// retail proxies and an inbox of pushed notices, and a call's server message.
#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qxClient.h"
#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLibrary_Intf.h"
#include "qxRemotingErrors.h"
#include "qxServerCoreLib_Intf.h"
#include "qxServerTestRoot.h"
#include "qxTradeInType.h"

namespace qx::test {

inline constexpr const char* kDemo = "演示账套";

// The database file of a stopped server's root (the embedded engine gives
// the file to one process at a time).
struct File {
    fb::Attachment att;
    explicit File(const std::filesystem::path& path) {
        fb::ConnectionParams p;
        p.database = path.string();
        att.Attach(p);
    }
    ~File() { att.Detach(); }
    Variant Q(const std::string& sql) {
        fb::Transaction tr(att);
        Variant v = fb::QueryValue(tr, sql);
        tr.Commit();
        return v;
    }
    double N(const std::string& sql) { return Q(sql).AsDoubleDef(0); }
    void Exec(const std::string& sql) { att.ExecuteImmediate(sql); }
};

inline std::filesystem::path DbOf(const ServerRoot& root) { return root.server / "Data/Demo.QDB"; }

struct Inbox : ISendMessageSink {
    std::atomic<int> count{0};
    std::mutex lock;
    std::vector<std::string> texts;
    void NotifyMessage(const std::string& text) override {
        std::lock_guard l(lock);
        texts.push_back(text);
        ++count;
    }
};

struct Client {
    std::shared_ptr<remoting::ClientChannel> ch;
    std::shared_ptr<services::IqxBillService> bill;
    std::shared_ptr<services::IqxRetailService> retail;
    std::shared_ptr<services::TDataAbstractService_Proxy> data;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    int64_t user = 0;
    explicit Client(uint16_t port, int64_t userId = 0, const std::string& password = "",
                    const std::string& service = "qxBillService")
        : user(userId) {
        remoting::ClientOptions o;
        o.port = port;
        ch = std::make_shared<remoting::ClientChannel>(o);
        ch->Events().RegisterSink("SendMessageSink", inbox);
        std::string error;
        if (!services::CoLoginService::Create(ch)->ClientLogin(std::to_string(userId), password, kDemo, error))
            ADD_FAILURE() << "login: " << error;
        bill = services::CoqxBillService::Create(ch);
        retail = services::CoqxRetailService::Create(ch);
        data = std::make_shared<services::TDataAbstractService_Proxy>(ch, service);
    }
    // Pumps the events for the time given; answers how many arrived in all.
    int Receive(std::chrono::milliseconds time) {
        auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            ch->Events().WaitForEvent(std::chrono::milliseconds(50));
            ch->Events().Pump();
        }
        return inbox->count.load();
    }
};

// The server's message of a failed call; "(no error)" when it succeeds.
inline std::string ServerMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const remoting::EServerException& e) {
        return e.ServerMessage();
    }
    return "(no error)";
}

// A bill as a client edits it: the head and lines are rows of the tables that
// NewBill answered, the payments a row each; the deltas of the three tables.
struct Line {
    int64_t goods, base;
    double qty, price;
    int inout;
    int64_t refLine = 0;
    double disc = 100;
    double discPrice = 0;  // the discounted price; not sent when 0
    int64_t batch = 0;     // the layer the line names; none when 0
    double tax = 0;        // TAX, included in the line total, with the rate that gives it; not sent when 0
    double rate = 1;       // GOODSRATE, base units per unit of the line
    double freight = 0;    // TOTALMONEY3, the line's share of the freight; not sent when 0
    std::optional<double> taxRate;  // TAXRATE as sent, instead of the rate that gives the tax
    std::optional<double> money;    // TOTALMONEY as sent, instead of the line's own
    double costPrice = 0;           // COSTPRICE as sent; not sent when 0
    std::vector<std::string> serials;  // its serial numbers (SEQUENCEDETAIL rows)
};
struct Head {
    int64_t type;
    int64_t partner = 0;
    int64_t store = 1;
    double total = 0, cur = 0;
    TDateTime date = Now();
    int64_t maker = 0;
    int64_t op = 0;  // the operator (经手人; 0 is the administrator); none when below 0
    double tax = 0;  // TAXMONEY; not sent when 0
    int64_t carrier = 0;  // VENDOR_ID (运输单位); not sent when 0
    double giveUp = 0;    // GIVEUPMONEY (整单折让); not sent when 0
    double freight = 0;   // TOTALMONEY1 (运费合计); not sent when 0
};

inline std::atomic<int64_t> nextRowId{9000000000};

inline remoting::Binary Deltas(const remoting::Binary& tables, int64_t billId, const Head& h, const std::vector<Line>& lines,
                        double cashPaid) {
    data::DataStreamReader r(tables.data);
    auto bill = r.ReadTable("Bill");
    auto detail = r.ReadTable("BillDetail");
    bill->Append();
    bill->SetValue("ID_", Variant(billId));
    bill->SetValue("BILLTYPE_ID", Variant(h.type));
    bill->SetValue("BILLSTATUS", Variant(0));
    bill->SetValue("BILLDATE", Variant(h.date));
    if (h.partner) bill->SetValue("PARTNER_ID", Variant(h.partner));
    bill->SetValue("SRCSTOREHOUSE_ID", Variant(h.store));
    bill->SetValue("DESTSTOREHOUSE_ID", Variant(h.store));
    bill->SetValue("SRCSHOP_ID", Variant(int64_t(2)));
    bill->SetValue("BILLMAKER_ID", Variant(h.maker));
    if (h.op >= 0) bill->SetValue("OPERATOR_ID", Variant(h.op));
    bill->SetValue("TOTALMONEY", Variant(Currency::FromDouble(h.total)));
    bill->SetValue("CURMONEY", Variant(Currency::FromDouble(h.cur)));
    if (h.tax != 0) bill->SetValue("TAXMONEY", Variant(Currency::FromDouble(h.tax)));
    if (h.carrier) bill->SetValue("VENDOR_ID", Variant(h.carrier));
    if (h.giveUp != 0) bill->SetValue("GIVEUPMONEY", Variant(Currency::FromDouble(h.giveUp)));
    if (h.freight != 0) bill->SetValue("TOTALMONEY1", Variant(Currency::FromDouble(h.freight)));
    bill->Post();
    for (const auto& l : lines) {
        detail->Append();
        detail->SetValue("ID_", Variant(nextRowId++));
        detail->SetValue("BILL_ID", Variant(billId));
        detail->SetValue("GOODS_ID", Variant(l.goods));
        detail->SetValue("BASEGOODSID", Variant(l.base));
        detail->SetValue("GOODSRATE", Variant(l.rate));
        detail->SetValue("QTY", Variant(l.qty));
        detail->SetValue("PRICE", Variant(Currency::FromDouble(l.price)));
        detail->SetValue("DISCRATE", Variant(l.disc));
        if (l.discPrice != 0) detail->SetValue("DISCPRICE", Variant(Currency::FromDouble(l.discPrice)));
        if (l.batch) detail->SetValue("BATCH_ID", Variant(l.batch));
        // The line as the bill window computes it: the discounted price, and the tax rate that gives the tax.
        const double discounted = l.discPrice != 0 ? l.discPrice : l.price * l.disc / 100;
        if (l.tax != 0) {
            detail->SetValue("TAX", Variant(Currency::FromDouble(l.tax)));
            detail->SetValue("TAXRATE", Variant(l.tax * 100 / (l.qty * discounted)));
        }
        if (l.taxRate) detail->SetValue("TAXRATE", Variant(*l.taxRate));
        detail->SetValue("TOTALMONEY", Variant(Currency::FromDouble(l.money ? *l.money : l.qty * discounted + l.tax)));
        if (l.freight != 0) detail->SetValue("TOTALMONEY3", Variant(Currency::FromDouble(l.freight)));
        detail->SetValue("INOUT", Variant(l.inout));
        if (l.refLine) detail->SetValue("REFBILLDETAIL_ID", Variant(l.refLine));
        if (l.costPrice != 0) detail->SetValue("COSTPRICE", Variant(Currency::FromDouble(l.costPrice)));
        detail->Post();
    }
    data::DataStreamWriter w;
    w.WriteDelta(bill->GetDelta());
    w.WriteDelta(detail->GetDelta());
    std::unique_ptr<data::DataTable> serials;
    for (size_t i = 0; i < lines.size(); ++i)
        for (const auto& code : lines[i].serials) {
            if (!serials) serials = r.ReadTable("SequenceDetail");
            detail->MoveTo(static_cast<int>(i));
            serials->Append();
            serials->SetValue("ID_", Variant(nextRowId++));
            serials->SetValue("SEQUENCECODE", Variant(code));
            serials->SetValue("GOODSID", Variant(lines[i].base));
            serials->SetValue("BILLID", Variant(billId));
            serials->SetValue("BILLDETAILID", detail->Value("ID_"));
            serials->SetValue("STOREHOUSEID", Variant(h.store));
            serials->Post();
        }
    if (serials) w.WriteDelta(serials->GetDelta());
    if (cashPaid != 0) {
        auto pay = r.ReadTable("BillPayment");
        pay->Append();
        pay->SetValue("ID_", Variant(nextRowId++));
        pay->SetValue("BILL_ID", Variant(billId));
        pay->SetValue("PAYMENTTYPE_ID", Variant(int64_t(1)));
        pay->SetValue("MONEY", Variant(Currency::FromDouble(cashPaid)));
        pay->Post();
        w.WriteDelta(pay->GetDelta());
    }
    return remoting::Binary(w.Finish());
}

inline services::StringArray Tables() {
    services::StringArray a;
    a.Add("BillPayment");
    a.Add("SequenceDetail");
    return a;
}

// New, save (with the code when asked) and, when asked, prepare and post.
struct Saved {
    int64_t id;
    std::string code;
};
inline Saved NewAndSave(Client& c, const std::string& typeCode, const Head& h, const std::vector<Line>& lines, double paid,
                 bool fillCode = true) {
    std::unique_ptr<services::BillInfo> info;
    auto names = Tables();
    auto tables = c.bill->NewBill(typeCode, info, &names);
    EXPECT_TRUE(info && tables);
    auto d = Deltas(*tables, info->BillId, h, lines, paid);
    return {info->BillId, c.bill->SaveBillData(info->BillId, &d, fillCode)};
}

inline services::BillPostInfo PostInfo(const Client& c, int64_t bill, bool redWord = false) {
    services::BillPostInfo p;
    p.BillId = bill;
    p.UserId = c.user;
    p.IsRedWord = redWord;
    p.ShopId = 2;
    p.BillDate = Now();
    return p;
}

// Debit less credit of an account in the vouchers of a bill.
inline double Booked(File& f, int64_t bill, const std::string& account) {
    return f.N("SELECT COALESCE(SUM(C.DEBIT - C.CREDIT), 0) FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID "
               "WHERE C.BILL_ID = " + std::to_string(bill) + " AND A.CODE_ = '" + account + "'");
}

// An account's balance (initial amounts and vouchers) in shop 2.
inline double Balance(File& f, const std::string& account) {
    return f.N("SELECT TOTALREMAIN FROM V_ACCOUNTBALANCE WHERE CODE_ = '" + account + "' AND SHOP_ID = 2");
}

// A column of the stock of a goods in a storehouse.
inline double Stock(File& f, const char* column, int64_t goods, int64_t store) {
    return f.N(std::string("SELECT COALESCE(SUM(") + column + "), 0) FROM STOCK WHERE GOODSID = " +
               std::to_string(goods) + " AND STOREHOUSE_ID = " + std::to_string(store));
}

// Prepares and posts (or red-words) as the bill window does; answers the
// prepare's answer, or the post's refusal, "" when it was posted.
inline std::string Post(Client& c, int64_t bill, const std::string& type, bool redWord = false,
                        bool negativeStock = false) {
    auto answer = c.bill->PreparePostBill(bill, redWord, type, negativeStock, false, false, true);
    if (answer) return answer->ErrorText;
    auto p = PostInfo(c, bill, redWord);
    const std::string refused = ServerMessage([&] { c.bill->PostBill(&p); });
    return refused == "(no error)" ? "" : refused;
}

// A 以旧换新单 (trade-in) added to an account set by its rows alone, as the
// recipe of docs/posting.md writes them: its BILLTYPE row, its traits (a sale
// that takes old goods back, patterned on SALEANDRETURN), its print captions
// and the right of the clerk 10002 to its function.
inline const std::vector<std::string>& TradeInRows() {
    static const std::vector<std::string> rows = {
        "INSERT INTO BILLTYPE (ID_, NAME_, CODE_, PREFIX, DATAFORMAT, NUMBERFORMAT, RESETMODE, DELIMITER1, "
        "DELIMITER2, CURNUMBER, SHOP_ID, INOUT) VALUES (1700, '以旧换新单', 'TradeIn', 'YJ', 'yyyymmdd', '0000', 1, "
        "'-', '-', 0, 2, -1)",
        "INSERT INTO BILLTYPETRAIT (BILLTYPE_ID, CODE_) VALUES (1700, 'TRADEIN')",
        TradeInTraitsUpdate(),
        "INSERT INTO REPORT_ALIASES (ID_, ACTION_ID, ACTION_NAME, TABLENAME, FIELDNAME, CAPTION, ISVISIBLE) "
        "SELECT GEN_ID(GEN_VELLIFORM_ID, 1), 1700, '以旧换新单', TABLENAME, FIELDNAME, CAPTION, ISVISIBLE "
        "FROM REPORT_ALIASES WHERE ACTION_ID = 109",
        "INSERT INTO PERMIT (ID_, USER_ID, ACTIONID, PERMITFLAGS) VALUES (990001, 10002, 1700, 8191)"};
    return rows;
}

// Five colas sold at 3.00 and two old ones taken back at 2.50 for the customer
// 10404 on a trade-in: 10.00 owed, nothing paid; saved and coded.
inline Saved SaveTradeIn(Client& clerk) {
    return NewAndSave(clerk, "TradeIn", {kTradeIn, 10404, 1, 10, 0}, {{10301, 10301, 5, 3.0, -1}, {10301, 10301, 2, 2.5, 1}},
                      0);
}

// A cash-desk sale of one line from the storehouse, saved and posted at the
// counter (POS 10601 of the shop 2); its id. The operator is left unset when 0.
inline int64_t RetailSale(Client& c, int64_t store, TDateTime date, int64_t goods, double qty, double price,
                          int64_t operatorId = 0) {
    int64_t id = 0;
    auto tables = c.retail->NewRetailBill(id, nullptr);
    data::DataStreamReader r(tables->data);
    auto bill = r.ReadTable("BILL");
    auto lines = r.ReadTable("BILLDETAIL");
    lines->Append();
    for (auto [f, v] : std::vector<std::pair<const char*, Variant>>{
             {"ID_", Variant(nextRowId++)}, {"BILL_ID", Variant(id)}, {"GOODS_ID", Variant(goods)},
             {"BASEGOODSID", Variant(goods)}, {"GOODSRATE", Variant(1.0)}, {"QTY", Variant(qty)},
             {"PRICE", Variant(Currency::FromDouble(price))}, {"TOTALMONEY", Variant(Currency::FromDouble(qty * price))},
             {"INOUT", Variant(-1)}})
        lines->SetValue(f, v);
    lines->Post();
    bill->Append();
    for (auto [f, v] : std::vector<std::pair<const char*, Variant>>{
             {"ID_", Variant(id)}, {"BILLTYPE_ID", Variant(int64_t(1670))}, {"BILLSTATUS", Variant(0)},
             {"BILLDATE", Variant(date)}, {"SRCSTOREHOUSE_ID", Variant(store)}, {"SRCSHOP_ID", Variant(int64_t(2))},
             {"BILLMAKER_ID", Variant(int64_t(0))}, {"POSID", Variant(int64_t(10601))},
             {"TOTALMONEY", Variant(Currency::FromDouble(qty * price))},
             {"CURMONEY", Variant(Currency::FromDouble(qty * price))}})
        bill->SetValue(f, v);
    if (operatorId != 0) bill->SetValue("OPERATOR_ID", Variant(operatorId));
    bill->Post();
    data::DataStreamWriter w;
    w.WriteDelta(bill->GetDelta());
    w.WriteDelta(lines->GetDelta());
    remoting::Binary d(w.Finish());
    c.retail->SaveRetailBill(id, &d, true, {}, 0);
    return id;
}

// The head as the service stores it.
inline Variant HeadValue(Client& c, int64_t bill, const char* field) {
    auto data = c.bill->GetBillData(bill, nullptr);
    auto head = data::DataStreamReader(data->data).ReadTable("Bill");
    head->First();
    return head->Value(field);
}

}  // namespace qx::test
