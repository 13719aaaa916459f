// Posting speed: coded purchase bills (a FIFO and an average-cost line, part
// paid cash) posted through PostBill of the real qxServer from 1 and from 4
// clients, beside P_AUDITBILL_EX plus commit run directly on a copy of the same
// database in the same run. Posts are serialised by the post lock, which
// pauses 10 ms before it is free again, so the server can at best reach
// 1000 / (10 + direct ms per bill) bills per second. Target: 4 clients reach
// 80 % of that ceiling. Retail sales (one cola, paid cash) saved and posted in
// one SaveRetailBill call from 4 cash desks beside the same save plus
// P_AUDITBILL_EX plus commit run directly: a sale holds the save lock and the
// retail-post lock, each pausing 10 ms before it is free again, so the
// ceiling is 1000 / (20 + direct ms per sale); target 80 % of it.
// The rights check a post of a user other than the administrator makes (the
// bill's type and maker read, the permission looked up in the user's rights)
// is timed on the same bills beside the direct post; target under 5 % of it.
// The server's share: PostBill from one client against the direct post plus
// the 10 ms pause (target 1.3x), PreparePostBill against its queries run
// directly (target 1.1x; the bill's state with its type's traits timed beside
// the state alone), and what is left once both are taken off. That rest is
// split: the same queries run directly each after a 10 ms pause (each prepare
// on the server starts after the lock's pause of the one before, when the
// engine's pages and the processor's caches are no longer warm), what the
// pause runs over its 10 ms, and a call that reads one row, through the server
// beside the same read in a transaction of its own (the round trip every call
// pays); what is left after those is the server's own work.
// History: a 10-line sale of a goods with one layer and of the same goods
// after 100,000 earlier purchase lines (layers written directly, most used
// up), checked and posted directly, by FIFO, LIFO, moving average and batch
// (target 1.2x); a 5,000-line sale of that goods prepared and posted through
// the server beside a 5,000-line purchase (target 2x). A 60,000-line draft
// refused by its fourth line beside the same draft saved. A 2,500-line
// purchase of a FIFO goods posted beside one of a moving-average goods (target
// 1.3x), with the wait of another clerk's post meanwhile. The red words of the
// bills one client posted, from one client, beside its posts.
// One bill's operations (save, open, prepare, post, print data, copy to a
// draft, discard, settlement by a payment, the red word's check and the red
// word) in account sets of 300, 10,000 and 100,000 posted bills (made directly
// in the database), each against its figure at 300 (target 1.3x), with red
// word against post.
// Usage: posting_bench [bills] [history layers] [largest account set]; bills 0 times only one
// bill's operations by the size of the account set. Prints; asserts nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qxBenchServer.h"
#include "qxClient.h"
#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLibrary_Intf.h"
#include "qxServerRights.h"

using namespace qx;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The direct road of a retail sale: written and posted in one transaction.
double DirectSalesPerSecond(const fs::path& file, int sales) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    const auto t0 = Clock::now();
    for (int i = 0; i < sales; ++i) {
        const int64_t id = 700000 + i * 10;
        fb::Transaction tr(att);
        auto exec = [&](const std::string& sql) {
            fb::Statement st(tr, sql);
            st.Set("B", Variant(id));
            st.Execute();
            return st.ColumnCount() ? st.GetString(0) : std::string();
        };
        exec("INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, SRCSHOP_ID, SRCSTOREHOUSE_ID, POSID, "
             "BILLMAKER_ID, TOTALMONEY, CURMONEY) VALUES (:B, 1670, 0, CURRENT_TIMESTAMP, 2, 10501, 10601, 0, 3, 3)");
        exec("INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, DISCRATE, "
             "TOTALMONEY, INOUT) VALUES (:B + 1, :B, 10301, 10301, 1, 1, 3, 100, 3, -1)");
        exec("INSERT INTO RETAILPAYMENT (ID_, BILL_ID, TOTALMONEY, ACTUALRECEIVE, RECEIVED, CASHRECEIVED, CHANGE) "
             "VALUES (:B + 2, :B, 3, 3, 3, 3, 0)");
        const std::string e = exec("EXECUTE PROCEDURE P_AUDITBILL_EX(:B, 0, '', 0, 1)");
        if (!e.empty()) std::printf("direct sale refused: %s\n", e.c_str());
        tr.Commit();
    }
    const double secs = Seconds(t0);
    att.Detach();
    return sales / secs;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// `layers` earlier purchase lines of cola (10301) in storehouse 1, written as
// layers; all but the newest `open` used up. The stock row follows.
void AddHistory(const fs::path& file, int layers, int open) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    att.ExecuteImmediate(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(layers) +
        ") DO BEGIN INSERT INTO STOCK_BATCH (ID_, CD_, MD_, GOODSID, STOREHOUSE_ID, INIQTY, QTY, COSTPRICE, "
        "COSTSUM, INICOSTPRICE, INICOSTSUM, HELPQTY, INIHELPQTY) VALUES (GEN_ID(GEN_VELLIFORM_ID, 1), "
        "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 10301, 1, 1, IIF(:I >= " + std::to_string(layers - open) +
        ", 1, 0), 2, IIF(:I >= " + std::to_string(layers - open) + ", 2, 0), 2, 2, 0, 0); I = I + 1; END END");
    att.ExecuteImmediate("UPDATE STOCK SET QTY = QTY + " + std::to_string(open) + ", COSTSUM = COSTSUM + " +
                         std::to_string(2 * open) + " WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1");
    att.Detach();
}

// `count` posted bills written directly as posting leaves them, dated over the
// days before today: purchases from four vendors and sales to four customers
// in turn, five lines each over seven goods (four costed by layers), each with
// its payment row, its head's balances, a stock movement per line (a purchased
// line of a layered goods into a layer of its own, used up since), the
// partner's balance and the purchase prices as effects, and balanced vouchers.
void AddPostedBills(const fs::path& file, int count) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    p.forcedWrites = 0;  // written as a scratch copy, then made as safe as the account set was
    att.Attach(p);
    for (int from = 0; from < count; from += 5000) {
        const int to = std::min(count, from + 5000);
        att.ExecuteImmediate(
            "EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(from) + "; DECLARE J INTEGER; "
            "DECLARE B BIGINT; DECLARE L BIGINT; DECLARE K BIGINT; DECLARE G BIGINT; DECLARE T BIGINT; "
            "DECLARE P BIGINT; DECLARE D SMALLINT; DECLARE C VARCHAR(60); "
            "DECLARE A1243 BIGINT; DECLARE A2121 BIGINT; DECLARE A1131 BIGINT; DECLARE A5101 BIGINT; "
            "DECLARE A5401 BIGINT; DECLARE A1001 BIGINT; "
            "BEGIN "
            "SELECT ID_ FROM ACCOUNT WHERE CODE_ = '1243' AND SHOP_ID = 2 INTO :A1243; "
            "SELECT ID_ FROM ACCOUNT WHERE CODE_ = '2121' AND SHOP_ID = 2 INTO :A2121; "
            "SELECT ID_ FROM ACCOUNT WHERE CODE_ = '1131' AND SHOP_ID = 2 INTO :A1131; "
            "SELECT ID_ FROM ACCOUNT WHERE CODE_ = '5101' AND SHOP_ID = 2 INTO :A5101; "
            "SELECT ID_ FROM ACCOUNT WHERE CODE_ = '5401' AND SHOP_ID = 2 INTO :A5401; "
            "SELECT ID_ FROM ACCOUNT WHERE CODE_ = '1001' AND SHOP_ID = 2 INTO :A1001; "
            "WHILE (I < " + std::to_string(to) + ") DO BEGIN "
            "  B = GEN_ID(GEN_VELLIFORM_ID, 1); T = IIF(MOD(I, 2) = 0, 41, 109); D = IIF(T = 41, 1, -1); "
            "  P = IIF(T = 41, DECODE(MOD(I / 2, 4), 0, 10401, 1, 10402, 2, 10403, 10407), "
            "                  DECODE(MOD(I / 2, 4), 0, 10404, 1, 10405, 2, 10408, 10409)); "
            "  C = IIF(T = 41, 'LS-CG-', 'LS-XS-') || I; "
            "  INSERT INTO BILL (ID_, CD_, MD_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSHOP_ID, PARTNER_ID, "
            "    SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, BILLMAKER_ID, OPERATOR_ID, AUDITOR_ID, AUDITTIME, TOTALMONEY, "
            "    GIVEUPMONEY, CURMONEY, LEFTMONEY, TAXMONEY) VALUES (:B, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :C, "
            "    DATEADD(-(" + std::to_string(count) + " - :I) / 200 DAY TO CURRENT_TIMESTAMP), :T, 1, 2, :P, 1, 1, 0, "
            "    0, 0, CURRENT_TIMESTAMP, 50, 0, 20, 30 * :D, 0); "
            "  J = 1; "
            "  WHILE (J <= 5) DO BEGIN "
            "    L = GEN_ID(GEN_VELLIFORM_ID, 1); K = NULL; "
            "    G = DECODE(MOD(I + J, 7), 0, 10301, 1, 10303, 2, 10306, 3, 10307, 4, 10311, 5, 10312, 10314); "
            "    IF (D = 1 AND G IN (10301, 10306, 10311, 10312)) THEN BEGIN "
            "      K = GEN_ID(GEN_VELLIFORM_ID, 1); "
            "      INSERT INTO STOCK_BATCH (ID_, CD_, MD_, GOODSID, STOREHOUSE_ID, BILLID, PARTNERID, INIQTY, QTY, "
            "        COSTPRICE, COSTSUM, INICOSTPRICE, INICOSTSUM, HELPQTY, INIHELPQTY, BUYDATE) VALUES (:K, "
            "        CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :G, 1, :B, :P, 2, 0, 5, 0, 5, 10, 0, 0, CURRENT_TIMESTAMP); "
            "    END "
            "    INSERT INTO BILLDETAIL (ID_, CD_, MD_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, "
            "      PRICE, DISCRATE, DISCPRICE, TAXRATE, TAX, TOTALMONEY, COSTPRICE, COSTSUM, INOUT, SRCSTOREHOUSE_ID, "
            "      DESTSTOREHOUSE_ID, BATCH_ID) VALUES (:L, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :B, :T, :G, :G, 1, 2, "
            "      5, 100, 5, 0, 0, 10, 5, 10, :D, 1, 1, :K); "
            "    INSERT INTO STOCKMOVE (ID_, CD_, BILL_ID, BILLDETAIL_ID, GOODSID, STOREHOUSE_ID, BATCH_ID, QTY, COSTSUM) "
            "      VALUES (GEN_ID(GEN_VELLIFORM_ID, 1), CURRENT_TIMESTAMP, :B, :L, :G, 1, :K, 2 * :D, 10 * :D); "
            "    IF (D = 1) THEN "
            "      INSERT INTO POSTEFFECT (ID_, CD_, BILL_ID, KIND, OBJECT_ID, OBJECT2_ID, AMOUNT, AMOUNT2) VALUES "
            "        (GEN_ID(GEN_VELLIFORM_ID, 1), CURRENT_TIMESTAMP, :B, 'RECENTPRICE', :G, :G, 5, 5); "
            "    J = J + 1; "
            "  END "
            "  INSERT INTO BILLPAYMENT (ID_, CD_, MD_, BILL_ID, PAYMENTTYPE_ID, MONEY) VALUES (GEN_ID(GEN_VELLIFORM_ID, 1), "
            "    CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :B, 1, 20); "
            "  INSERT INTO BILLEXTRA (ID_, CD_, MD_, BILL_ID, CURRENTREMAIN, CURRENTPAY, CURRENTRECEIVE) VALUES "
            "    (GEN_ID(GEN_VELLIFORM_ID, 1), CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :B, 0, 0, 0); "
            "  INSERT INTO POSTEFFECT (ID_, CD_, BILL_ID, KIND, OBJECT_ID, AMOUNT, AMOUNT2) VALUES (GEN_ID(GEN_VELLIFORM_ID, "
            "    1), CURRENT_TIMESTAMP, :B, 'PARTNER', :P, IIF(:D = 1, 0, 30), IIF(:D = 1, 30, 0)); "
            "  INSERT INTO CREDENCE (ID_, CD_, MD_, CODE_, SHOP_ID, BILL_ID, ACCOUNT_ID, PARTNER_ID, DEBIT, CREDIT, "
            "    DELTASUM) SELECT GEN_ID(GEN_VELLIFORM_ID, 1), CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :C, 2, :B, A, PT, "
            "    DR, CR, DR - CR FROM ("
            "    SELECT :A1243 AS A, CAST(NULL AS BIGINT) AS PT, 50 AS DR, 0 AS CR FROM RDB$DATABASE WHERE :D = 1 "
            "    UNION ALL SELECT :A2121, :P, 0, 50 FROM RDB$DATABASE WHERE :D = 1 "
            "    UNION ALL SELECT :A2121, :P, 20, 0 FROM RDB$DATABASE WHERE :D = 1 "
            "    UNION ALL SELECT :A1001, NULL, 0, 20 FROM RDB$DATABASE WHERE :D = 1 "
            "    UNION ALL SELECT :A1131, :P, 50, 0 FROM RDB$DATABASE WHERE :D = -1 "
            "    UNION ALL SELECT :A5101, NULL, 0, 50 FROM RDB$DATABASE WHERE :D = -1 "
            "    UNION ALL SELECT :A5401, NULL, 50, 0 FROM RDB$DATABASE WHERE :D = -1 "
            "    UNION ALL SELECT :A1243, NULL, 0, 50 FROM RDB$DATABASE WHERE :D = -1 "
            "    UNION ALL SELECT :A1001, NULL, 20, 0 FROM RDB$DATABASE WHERE :D = -1 "
            "    UNION ALL SELECT :A1131, :P, 0, 20 FROM RDB$DATABASE WHERE :D = -1) X; "
            "  I = I + 1; "
            "END END");
    }
    att.Detach();
    p.forcedWrites = 1;
    att.Attach(p);
    att.Detach();
    // what was written without waiting reaches the disk now, not in a timed commit's flush
    if (const int fd = ::open(file.c_str(), O_RDONLY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void SetCostMethod(const fs::path& file, int method) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    att.ExecuteImmediate("UPDATE GOODS SET COSTECC = " + std::to_string(method) + " WHERE BASEGOODSID = 10301");
    att.Detach();
}

// Saved sales of cola from storehouse 1 written with SQL, `lines` lines of one each, paid cash.
std::vector<int64_t> DirectSales(fb::Attachment& att, int count, int lines, int64_t firstId) {
    std::vector<int64_t> ids;
    for (int i = 0; i < count; ++i) {
        const int64_t id = firstId + int64_t(i) * (lines + 10);
        const std::string b = std::to_string(id), money = std::to_string(3 * lines);
        att.ExecuteImmediate("INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, SRCSHOP_ID, PARTNER_ID, "
                             "SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, TOTALMONEY, CURMONEY, CODE_) VALUES (" + b +
                             ", 109, 0, CURRENT_TIMESTAMP, 2, 10404, 1, 1, " + money + ", " + money + ", 'H-" + b + "')");
        att.ExecuteImmediate("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(lines) +
                             ") DO BEGIN INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, "
                             "QTY, PRICE, DISCRATE, TOTALMONEY, INOUT) VALUES (" + b + " + :I, " + b +
                             ", 10301, 10301, 1, 1, 3, 100, 3, -1); I = I + 1; END END");
        att.ExecuteImmediate("INSERT INTO BILLPAYMENT (ID_, BILL_ID, PAYMENTTYPE_ID, MONEY) VALUES (" + b + " + " +
                             std::to_string(lines + 1) + ", " + b + ", 1, " + money + ")");
        ids.push_back(id);
    }
    return ids;
}

// The bill's state with the traits of its type, as PreparePostBill reads them first.
const char* const kStateAndTraits =
    "SELECT B.BILLSTATUS, B.BILLTYPE_ID, B.AUDITOR_ID, B.SPECIAL_ID, B.PARTNER_ID, B.MATERIALFLOWCOMPANY_ID, "
    "COALESCE(B.SRCSHOP_ID, 2), B.CODE_, B.BILLDATE, B.MD_, COALESCE(NULLIF(B.DESTSTOREHOUSE_ID, 0), "
    "B.SRCSTOREHOUSE_ID), B.ID_, T.* FROM RDB$DATABASE LEFT JOIN BILL B ON B.ID_ = :ID LEFT JOIN BILLTYPETRAIT T "
    "ON T.CODE_ = :K";
// The same state alone, as it was read before the traits came from the table.
const char* const kStateAlone =
    "SELECT BILLSTATUS, BILLTYPE_ID, AUDITOR_ID, SPECIAL_ID, PARTNER_ID, MATERIALFLOWCOMPANY_ID, "
    "COALESCE(SRCSHOP_ID, 2), CODE_, BILLDATE, MD_ FROM BILL WHERE ID_ = :ID";

void RunAndFetch(fb::Transaction& tr, const std::string& sql, int64_t bill, const char* type = nullptr) {
    fb::Statement st(tr, sql);
    st.Set("ID", Variant(bill));
    if (type) st.Set("K", Variant(std::string(type)));
    st.Execute();
    while (st.Fetch()) {
    }
}

// What PreparePostBill asks the database for a bill (with the cost of each
// outgoing line, and of each line of a purchase coming in), run directly and
// committed; answers ms. Whole: also what it reads and checks before (the
// bill's state and type, what the bill names, its lines' money).
double DirectPrepareMs(fb::Attachment& att, int64_t bill, int costMethod, const char* type = "SALE",
                       bool whole = false) {
    const auto t0 = Clock::now();
    fb::Transaction tr(att);
    if (whole) {
        RunAndFetch(tr, kStateAndTraits, bill, type);
        for (const char* sql : {"EXECUTE PROCEDURE P_CHECKBILLOBJECTS(:ID)", "EXECUTE PROCEDURE P_CHECKBILLUSABLE(:ID)",
                                "EXECUTE PROCEDURE P_CHECKBILLLINES(:ID)", "EXECUTE PROCEDURE P_CHECKBILLFREIGHT(:ID)",
                                "SELECT F_GETCONFIG('MoneyFormat', 2), F_GETCONFIG('PriceFormat', 2) FROM "
                                "RDB$DATABASE WHERE :ID > 0",
                                "SELECT ID_, GOODS_ID, QTY, PRICE, DISCRATE, TAXRATE, DISCPRICE, TAX, TOTALMONEY FROM "
                                "BILLDETAIL WHERE BILL_ID = :ID ORDER BY ID_"})
            RunAndFetch(tr, sql, bill);
    }
    {
        fb::Statement neg(tr, "SELECT * FROM P_NEGATIVESTOCKDETAIL(:B, 0)");
        neg.Set("B", Variant(bill));
        neg.Execute();
        while (neg.Fetch()) {
        }
    }
    fb::Statement lines(tr, "SELECT ID_, INOUT, QTY * COALESCE(GOODSRATE, 1), BASEGOODSID FROM BILLDETAIL "
                            "WHERE BILL_ID = :B");
    lines.Set("B", Variant(bill));
    lines.Execute();
    fb::Statement seq(tr, "SELECT AMESSAGE FROM P_CHECKSEQUENCECODE(:D, :T)");
    seq.Set("T", Variant(std::string(type)));
    fb::Statement cost(tr, "SELECT ARRORTEXT FROM P_WRITECOST(:D, :G, :Q, 1, :E, NULL)");
    fb::Statement incoming(tr, "UPDATE BILLDETAIL SET COSTPRICE = F_PURCHASELINECOST(TOTALMONEY, TAX, TOTALMONEY3) "
                               "/ ABS(QTY) WHERE ID_ = :D AND ABS(QTY) > 0.000001");
    const bool purchase = std::string(type) == "PURCHASE";
    while (lines.Fetch()) {
        seq.Set("D", Variant(lines.GetInt64(0)));
        seq.Set("T", Variant(std::string(type)));
        seq.Execute();
        seq.Fetch();
        seq.Close();
        if (lines.GetInt64(1) != -1) {
            if (purchase) {
                incoming.Set("D", Variant(lines.GetInt64(0)));
                incoming.Execute();
            }
            continue;
        }
        cost.Set("D", Variant(lines.GetInt64(0)));
        cost.Set("G", Variant(lines.GetInt64(3)));
        cost.Set("Q", Variant(lines.GetDouble(2)));
        cost.Set("E", Variant(costMethod));
        cost.Execute();
        cost.Fetch();
        cost.Close();
    }
    lines.Close();
    {
        fb::Statement none(tr, "SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = :B AND COSTPRICE = 0");
        none.Set("B", Variant(bill));
        none.Execute();
        none.Fetch();
    }
    tr.Commit();
    return 1000.0 * Seconds(t0);
}

double DirectPostMs(fb::Attachment& att, int64_t bill) {
    const auto t0 = Clock::now();
    fb::Transaction tr(att);
    fb::Statement st(tr, "EXECUTE PROCEDURE P_AUDITBILL_EX(:B, 0, '', 0, 1)");
    st.Set("B", Variant(bill));
    st.Execute();
    if (!st.GetString(0).empty()) std::printf("direct post refused: %s\n", st.GetString(0).c_str());
    tr.Commit();
    return 1000.0 * Seconds(t0);
}

// Median ms of checking and of posting 10-line sales directly on the file.
std::pair<double, double> TenLineSaleMs(const fs::path& file, int runs) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    const int method = static_cast<int>(
        [&] {
            fb::Transaction tr(att);
            Variant v = fb::QueryValue(tr, "SELECT COSTECC FROM GOODS WHERE ID_ = 10301");
            tr.Commit();
            return v;
        }()
            .AsInt64Def(0));
    std::vector<double> prepare, post;
    for (int64_t id : DirectSales(att, runs, 10, 600000000)) {
        prepare.push_back(DirectPrepareMs(att, id, method));
        post.push_back(DirectPostMs(att, id));
    }
    att.Detach();
    return {Median(prepare), Median(post)};
}

// PreparePostBill's queries run directly, ms (medians).
struct DirectPrepare {
    double whole = 0;           // all of them, one bill after the other
    double paced = 0;           // all of them, each bill after a 10 ms pause
    double stockAndCosts = 0;   // the stock and cost queries alone
    double state = 0;           // the bill's state alone
    double stateAndTraits = 0;  // the bill's state with its type's traits
    double oneRow = 0;          // one row of BILL read in a transaction of its own
    double pause = 0;           // a 10 ms pause as the system keeps it
};

// The direct road: saved bills written with SQL, then each posted and committed.
double DirectBillsPerSecond(const fs::path& file, int bills, double& checkMs, DirectPrepare& prepare) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    std::vector<int64_t> ids;
    for (int i = 0; i < bills; ++i) {
        const std::string id = std::to_string(800000 + i * 10);
        att.ExecuteImmediate("INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, SRCSHOP_ID, PARTNER_ID, "
                             "SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, TOTALMONEY, CURMONEY, CODE_) VALUES (" + id +
                             ", 41, 0, CURRENT_TIMESTAMP, 2, 10401, 1, 1, 10, 4, 'BENCH-" + id + "')");
        att.ExecuteImmediate("INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, "
                             "COSTPRICE, TOTALMONEY, INOUT) VALUES (" + id + " + 1, " + id +
                             ", 10301, 10301, 1, 3, 2, 2, 6, 1)");
        att.ExecuteImmediate("INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, "
                             "COSTPRICE, TOTALMONEY, INOUT) VALUES (" + id + " + 2, " + id +
                             ", 10303, 10303, 1, 2, 2, 2, 4, 1)");
        att.ExecuteImmediate("INSERT INTO BILLPAYMENT (ID_, BILL_ID, PAYMENTTYPE_ID, MONEY) VALUES (" + id + " + 3, " +
                             id + ", 1, 4)");
        ids.push_back(800000 + i * 10);
    }
    std::vector<double> prepared, paced, stockAndCosts, oneRow, pause;
    for (int64_t id : ids) {
        prepared.push_back(DirectPrepareMs(att, id, 0, "PURCHASE", true));
        stockAndCosts.push_back(DirectPrepareMs(att, id, 0, "PURCHASE"));
    }
    for (int64_t id : ids) {
        const auto t = Clock::now();
        std::this_thread::sleep_for(10ms);  // as the lock pauses before it is free again
        pause.push_back(1000.0 * Seconds(t));
        paced.push_back(DirectPrepareMs(att, id, 0, "PURCHASE", true));
    }
    for (int64_t id : ids) {
        const auto t = Clock::now();
        fb::Transaction tr(att);
        RunAndFetch(tr, "SELECT BILLTYPE_ID FROM BILL WHERE ID_ = :ID", id);
        tr.Rollback();
        oneRow.push_back(1000.0 * Seconds(t));
    }
    prepare.whole = Median(prepared);
    prepare.paced = Median(paced);
    prepare.stockAndCosts = Median(stockAndCosts);
    prepare.oneRow = Median(oneRow);
    prepare.pause = Median(pause);
    // What reading the type's traits with the bill's state costs beside the state alone.
    {
        std::vector<double> alone, withTraits;
        fb::Transaction tr(att);
        for (int round = 0; round < 3; ++round)
            for (int64_t id : ids) {
                auto t = Clock::now();
                RunAndFetch(tr, kStateAlone, id);
                alone.push_back(1000.0 * Seconds(t));
                t = Clock::now();
                RunAndFetch(tr, kStateAndTraits, id, "PURCHASE");
                withTraits.push_back(1000.0 * Seconds(t));
            }
        tr.Commit();
        prepare.state = Median(alone);
        prepare.stateAndTraits = Median(withTraits);
    }
    const auto t0 = Clock::now();
    for (int64_t id : ids) {
        fb::Transaction tr(att);
        fb::Statement st(tr, "EXECUTE PROCEDURE P_AUDITBILL_EX(:B, 0, '', 0, 0)");
        st.Set("B", Variant(id));
        st.Execute();
        if (!st.GetString(0).empty()) std::printf("direct post refused: %s\n", st.GetString(0).c_str());
        tr.Commit();
    }
    const double secs = Seconds(t0);
    // The rights check of each post, as the bill service makes it for a demo employee.
    TqxServerRights rights;
    {
        fb::Transaction tr(att);
        rights.Load(tr, 10001);
        tr.Commit();
    }
    int held = 0;
    // The server makes the check in the transaction its call has open already.
    fb::Transaction tr(att);
    const auto c0 = Clock::now();
    for (int64_t id : ids) {
        fb::Statement st(tr, "SELECT B.BILLTYPE_ID, T.CODE_, B.BILLMAKER_ID FROM BILL B "
                             "LEFT JOIN BILLTYPE T ON T.ID_ = B.BILLTYPE_ID WHERE B.ID_ = :ID");
        st.Set("ID", Variant(id));
        st.Execute();
        if (st.Fetch() && rights.HasPermit(ActionIdOfBillType(st.GetString(1)), ptAudit)) ++held;
        st.Close();
    }
    tr.Commit();
    checkMs = 1000.0 * Seconds(c0) / bills;
    if (held != bills) std::printf("rights check refused %d of %d posts\n", bills - held, bills);
    att.Detach();
    return bills / secs;
}

struct Client {
    std::shared_ptr<remoting::ClientChannel> ch;
    std::shared_ptr<services::IqxBillService> bill;
    std::shared_ptr<services::IqxRetailService> retail;
    std::shared_ptr<services::TDataAbstractService_Proxy> finance;  // its settlement rows
    bool Login(uint16_t port) {
        remoting::ClientOptions o;
        o.port = port;
        ch = std::make_shared<remoting::ClientChannel>(o);
        std::string err;
        if (!services::CoLoginService::Create(ch)->ClientLogin("0", "", "演示账套", err)) return false;
        bill = services::CoqxBillService::Create(ch);
        retail = services::CoqxRetailService::Create(ch);
        finance = std::make_shared<services::TDataAbstractService_Proxy>(ch, "qxFinanceService");
        return true;
    }
};

int64_t rowIds = 9100000000;

// A post (or red word) of the bill by the administrator, today.
services::BillPostInfo PostInfo(int64_t bill, bool redWord = false) {
    services::BillPostInfo p;
    p.BillId = bill;
    p.UserId = 0;
    p.ShopId = 2;
    p.BillDate = Now();
    p.IsRedWord = redWord;
    return p;
}

// The bill's payment row: the money paid cash.
void AddCashRow(data::DataTable& pay, int64_t bill, const Variant& money) {
    pay.Append();
    pay.SetValue("ID_", Variant(rowIds++));
    pay.SetValue("BILL_ID", Variant(bill));
    pay.SetValue("PAYMENTTYPE_ID", Variant(int64_t(1)));
    pay.SetValue("MONEY", money);
    pay.Post();
}

// A new bill's id and its empty head, lines and payment rows, as its window gets them.
struct NewTables {
    int64_t id;
    std::unique_ptr<data::DataTable> bill, detail, pay;
};
NewTables NewBillTables(Client& c, const char* typeCode) {
    std::unique_ptr<services::BillInfo> info;
    services::StringArray names;
    names.Add("BillPayment");
    auto tables = c.bill->NewBill(typeCode, info, &names);
    data::DataStreamReader r(tables->data);
    return {info->BillId, r.ReadTable("Bill"), r.ReadTable("BillDetail"), r.ReadTable("BillPayment")};
}

// A new purchase like the direct road's, as the deltas its window saves.
std::pair<int64_t, remoting::Binary> CodedBillDeltas(Client& c) {
    auto [id, bill, detail, pay] = NewBillTables(c, "Purchase");
    bill->Append();
    for (auto [f, v] : std::vector<std::pair<const char*, Variant>>{
             {"ID_", Variant(id)}, {"BILLTYPE_ID", Variant(int64_t(41))}, {"BILLSTATUS", Variant(0)},
             {"BILLDATE", Variant(Now())}, {"PARTNER_ID", Variant(int64_t(10401))},
             {"SRCSTOREHOUSE_ID", Variant(int64_t(1))}, {"DESTSTOREHOUSE_ID", Variant(int64_t(1))},
             {"SRCSHOP_ID", Variant(int64_t(2))}, {"TOTALMONEY", Variant(Currency::FromDouble(10))},
             {"CURMONEY", Variant(Currency::FromDouble(4))}, {"OPERATOR_ID", Variant(int64_t(0))}, {"BILLMAKER_ID", Variant(int64_t(0))}})
        bill->SetValue(f, v);
    bill->Post();
    for (auto [goods, qty] : {std::pair<int64_t, double>{10301, 3}, {10303, 2}}) {
        detail->Append();
        detail->SetValue("ID_", Variant(rowIds++));
        detail->SetValue("BILL_ID", Variant(id));
        detail->SetValue("GOODS_ID", Variant(goods));
        detail->SetValue("BASEGOODSID", Variant(goods));
        detail->SetValue("GOODSRATE", Variant(1.0));
        detail->SetValue("QTY", Variant(qty));
        detail->SetValue("PRICE", Variant(Currency::FromDouble(2)));
        detail->SetValue("COSTPRICE", Variant(Currency::FromDouble(2)));
        detail->SetValue("TOTALMONEY", Variant(Currency::FromDouble(2 * qty)));
        detail->SetValue("INOUT", Variant(1));
        detail->Post();
    }
    AddCashRow(*pay, id, Variant(Currency::FromDouble(4)));
    data::DataStreamWriter w;
    w.WriteDelta(bill->GetDelta());
    w.WriteDelta(detail->GetDelta());
    w.WriteDelta(pay->GetDelta());
    return {id, remoting::Binary(w.Finish())};
}

// A coded, saved purchase like the direct road's.
int64_t SaveCodedBill(Client& c) {
    auto [id, deltas] = CodedBillDeltas(c);
    c.bill->SaveBillData(id, &deltas, true);
    return id;
}

// The deltas of a new bill of `lines` cola lines of one each in storehouse 1,
// paid cash; the lines are copies of the first, and the fourth (when there is
// one) names a unit rate of 24 when `badFourth`, which the server refuses.
std::pair<int64_t, remoting::Binary> LongBillDeltas(Client& c, const char* typeCode, int64_t typeId, int64_t partner,
                                                    int lines, int inout, bool badFourth = false,
                                                    int64_t goods = 10301) {
    auto [id, bill, detail, pay] = NewBillTables(c, typeCode);
    const double price = inout == 1 ? 2 : 3;
    const Variant total(Currency::FromDouble(price * lines));
    bill->Append();
    for (auto [f, v] : std::vector<std::pair<const char*, Variant>>{
             {"ID_", Variant(id)}, {"BILLTYPE_ID", Variant(typeId)}, {"BILLSTATUS", Variant(0)},
             {"BILLDATE", Variant(Now())}, {"PARTNER_ID", Variant(partner)},
             {"SRCSTOREHOUSE_ID", Variant(int64_t(1))}, {"DESTSTOREHOUSE_ID", Variant(int64_t(1))},
             {"SRCSHOP_ID", Variant(int64_t(2))}, {"TOTALMONEY", total}, {"CURMONEY", total},
             {"OPERATOR_ID", Variant(int64_t(0))}, {"BILLMAKER_ID", Variant(int64_t(0))}})
        bill->SetValue(f, v);
    bill->Post();
    detail->Append();
    detail->SetValue("ID_", Variant(rowIds++));
    detail->SetValue("BILL_ID", Variant(id));
    detail->SetValue("GOODS_ID", Variant(goods));
    detail->SetValue("BASEGOODSID", Variant(goods));
    detail->SetValue("GOODSRATE", Variant(1.0));
    detail->SetValue("QTY", Variant(1.0));
    detail->SetValue("PRICE", Variant(Currency::FromDouble(price)));
    detail->SetValue("DISCRATE", Variant(100.0));
    if (inout == 1) detail->SetValue("COSTPRICE", Variant(Currency::FromDouble(2)));
    detail->SetValue("TOTALMONEY", Variant(Currency::FromDouble(price)));
    detail->SetValue("INOUT", Variant(inout));
    detail->Post();
    data::Delta rows = detail->GetDelta();
    const auto idField = static_cast<size_t>(rows.IndexOf("ID_")), rate = static_cast<size_t>(rows.IndexOf("GOODSRATE"));
    const data::DeltaChange first = rows.changes.front();
    while (static_cast<int>(rows.changes.size()) < lines) {
        rows.changes.push_back(first);
        rows.changes.back().newValues[idField] = Variant(rowIds++);
        if (badFourth && rows.changes.size() == 4) rows.changes.back().newValues[rate] = Variant(24.0);
    }
    AddCashRow(*pay, id, total);
    data::DataStreamWriter w;
    w.WriteDelta(bill->GetDelta());
    w.WriteDelta(rows);
    w.WriteDelta(pay->GetDelta());
    return {id, remoting::Binary(w.Finish())};
}

// A saved bill of `lines` lines of one each (cola unless named) in storehouse 1, paid cash.
int64_t SaveLongBill(Client& c, const char* typeCode, int64_t typeId, int64_t partner, int lines, int inout,
                     int64_t goods = 10301) {
    auto [id, deltas] = LongBillDeltas(c, typeCode, typeId, partner, lines, inout, false, goods);
    c.bill->SaveBillData(id, &deltas, true);
    return id;
}

// PreparePostBill plus PostBill of a saved bill through the server; answers the
// seconds of both, and of the prepare alone in `prepare`.
double PrepareAndPost(Client& c, int64_t id, const char* typeCode, double& prepare) {
    const auto t0 = Clock::now();
    auto refused = c.bill->PreparePostBill(id, false, typeCode, false, false, false, true);
    if (refused) std::printf("%s refused: %s\n", typeCode, refused->ErrorText.c_str());
    prepare = Seconds(t0);
    auto p = PostInfo(id);
    c.bill->PostBill(&p);
    return Seconds(t0);
}

// Runs `count` calls from as many clients as given; answers calls per second.
double ServerCallsPerSecond(uint16_t port, size_t count, int clients, const char* what,
                            const std::function<void(Client&, size_t)>& call) {
    std::vector<Client> cs(static_cast<size_t>(clients));
    for (auto& c : cs)
        if (!c.Login(port)) return 0;
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (auto& c : cs)
        threads.emplace_back([&, cl = &c] {
            for (size_t i; (i = next++) < count;) try {
                    call(*cl, i);
                } catch (const std::exception& e) {
                    if (failed++ == 0) std::printf("%s failed: %s\n", what, e.what());
                }
        });
    for (auto& t : threads) t.join();
    const double secs = Seconds(t0);
    if (failed) std::printf("%d %s calls failed\n", failed.load(), what);
    return count / secs;
}

// Posts the bills from as many clients as given; answers bills per second.
double ServerBillsPerSecond(uint16_t port, const std::vector<int64_t>& bills, int clients) {
    return ServerCallsPerSecond(port, bills.size(), clients, "post", [&](Client& c, size_t i) {
        auto p = PostInfo(bills[i]);
        c.bill->PostBill(&p);
    });
}

// A new retail sale's deltas like the direct road's.
std::pair<int64_t, remoting::Binary> NewSale(Client& c) {
    int64_t id = 0;
    auto tables = c.retail->NewRetailBill(id, nullptr);
    data::DataStreamReader r(tables->data);
    auto bill = r.ReadTable("BILL");
    auto detail = r.ReadTable("BILLDETAIL");
    auto desk = r.ReadTable("RETAILPAYMENT");
    auto set = [](data::DataTable& t, std::vector<std::pair<const char*, Variant>> values) {
        t.Append();
        for (auto& [f, v] : values) t.SetValue(f, v);
        t.Post();
    };
    const Variant three(Currency::FromDouble(3));
    set(*bill, {{"ID_", Variant(id)}, {"BILLTYPE_ID", Variant(int64_t(1670))}, {"BILLSTATUS", Variant(0)},
                {"BILLDATE", Variant(Now())}, {"SRCSHOP_ID", Variant(int64_t(2))},
                {"SRCSTOREHOUSE_ID", Variant(int64_t(10501))}, {"POSID", Variant(int64_t(10601))},
                {"BILLMAKER_ID", Variant(int64_t(0))}, {"TOTALMONEY", three}, {"CURMONEY", three}});
    set(*detail, {{"ID_", Variant(rowIds++)}, {"BILL_ID", Variant(id)}, {"GOODS_ID", Variant(int64_t(10301))},
                  {"BASEGOODSID", Variant(int64_t(10301))}, {"GOODSRATE", Variant(1.0)}, {"QTY", Variant(1.0)},
                  {"PRICE", three}, {"DISCRATE", Variant(100.0)}, {"TOTALMONEY", three}, {"INOUT", Variant(-1)}});
    set(*desk, {{"ID_", Variant(rowIds++)}, {"BILL_ID", Variant(id)}, {"TOTALMONEY", three}, {"ACTUALRECEIVE", three},
                {"RECEIVED", three}, {"CASHRECEIVED", three}, {"CHANGE", Variant(Currency())}});
    data::DataStreamWriter w;
    w.WriteDelta(bill->GetDelta());
    w.WriteDelta(detail->GetDelta());
    w.WriteDelta(desk->GetDelta());
    return {id, remoting::Binary(w.Finish())};
}

// Saves and posts the sales from as many cash desks as given; answers sales per second.
double ServerSalesPerSecond(uint16_t port, std::vector<std::pair<int64_t, remoting::Binary>>& sales, int desks) {
    return ServerCallsPerSecond(port, sales.size(), desks, "sale", [&](Client& c, size_t i) {
        c.retail->SaveRetailBill(sales[i].first, &sales[i].second, true, "", 0);
    });
}

// Logs in to a server that may still be starting; false when it never answers.
bool LoginWhenUp(Client& c, uint16_t port) {
    for (int i = 0; i < 600; ++i) {
        try {
            if (c.Login(port)) return true;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// A saved payment of `money` to the bench's vendor, paid cash.
int64_t SavePayment(Client& c, double money) {
    auto [id, bill, detail, pay] = NewBillTables(c, "Pay");
    const Variant total(Currency::FromDouble(money));
    bill->Append();
    for (auto [f, v] : std::vector<std::pair<const char*, Variant>>{
             {"ID_", Variant(id)}, {"BILLTYPE_ID", Variant(int64_t(1607))}, {"BILLSTATUS", Variant(0)},
             {"BILLDATE", Variant(Now())}, {"PARTNER_ID", Variant(int64_t(10401))}, {"SRCSHOP_ID", Variant(int64_t(2))},
             {"TOTALMONEY", total}, {"CURMONEY", total}, {"OPERATOR_ID", Variant(int64_t(0))},
             {"BILLMAKER_ID", Variant(int64_t(0))}})
        bill->SetValue(f, v);
    bill->Post();
    AddCashRow(*pay, id, total);
    data::DataStreamWriter w;
    w.WriteDelta(bill->GetDelta());
    w.WriteDelta(pay->GetDelta());
    remoting::Binary deltas(w.Finish());
    c.bill->SaveBillData(id, &deltas, true);
    return id;
}

// The settlement row of a payment taking `money` off a bill, as the settlement window saves it.
remoting::Binary SettlementRow(int64_t payment, int64_t bill, double money) {
    data::DataTable t("BILLASSIGN");
    t.AddField("ID_", data::DataType::Int64);
    t.AddField("BILLID", data::DataType::Int64);
    t.AddField("REFBILLID", data::DataType::Int64);
    t.AddField("MONEY", data::DataType::Currency);
    t.AddField("AUDITED", data::DataType::SmallInt);
    t.AddField("ISREDWORD", data::DataType::SmallInt);
    t.AddField("SHOP_ID", data::DataType::Int64);
    t.Open();
    t.Append();
    for (auto [f, v] : std::vector<std::pair<const char*, Variant>>{
             {"ID_", Variant(rowIds++)}, {"BILLID", Variant(payment)}, {"REFBILLID", Variant(bill)},
             {"MONEY", Variant(Currency::FromDouble(money))}, {"AUDITED", Variant(0)}, {"ISREDWORD", Variant(0)},
             {"SHOP_ID", Variant(int64_t(2))}})
        t.SetValue(f, v);
    t.Post();
    data::DataStreamWriter w;
    w.WriteDelta(t.GetDelta());
    return remoting::Binary(w.Finish());
}

// The deltas that discard a draft: every row of its tables deleted, as the bill window sends them.
remoting::Binary DiscardDeltas(Client& c, int64_t bill) {
    services::StringArray names;
    names.Add("BillPayment");
    auto tables = c.bill->GetBillData(bill, &names);
    data::DataStreamReader r(tables->data);
    data::DataStreamWriter w;
    for (const char* name : {"BillDetail", "Bill", "BillPayment", "BillExtra"}) {
        auto t = r.ReadTable(name);
        while (!t->IsEmpty()) {
            t->First();
            t->Delete();
        }
        w.WriteDelta(t->GetDelta());
    }
    return remoting::Binary(w.Finish());
}

constexpr int kOpsRounds = 30;

// The fastest, ms, of what a clerk does with one bill, one bill after the other (other
// programs on the machine only add to a call).
struct BillOpsMs {
    double save = 0, open = 0, prepare = 0, post = 0, print = 0, copy = 0, discard = 0, settle = 0, redCheck = 0,
           redWord = 0;
};

// Each round: a new purchase saved, opened, prepared, posted, its print data read,
// copied to a new draft, the draft discarded, the purchase checked for its red word
// (PreparePostBill, as the bill window asks first) and red-worded; and a second
// purchase settled by a payment (its settlement row saved and the payment posted).
// The first rounds warm the server and are not counted.
BillOpsMs TimeBillOps(Client& c, int rounds) {
    std::vector<double> save, open, prepare, post, print, copy, discard, settle, redCheck, redWord;
    services::StringArray names;
    names.Add("BillPayment");
    names.Add("SequenceDetail");
    auto ms = [](Clock::time_point t0) { return 1000.0 * Seconds(t0); };
    const int warm = 3;
    for (int round = 0; round < warm + rounds; ++round) {
        const bool counted = round >= warm;
        auto keep = [&](std::vector<double>& v, Clock::time_point t0) {
            if (counted) v.push_back(ms(t0));
        };
        auto [id, deltas] = CodedBillDeltas(c);
        auto t0 = Clock::now();
        c.bill->SaveBillData(id, &deltas, true);
        keep(save, t0);
        t0 = Clock::now();
        c.bill->GetBillData(id, &names);
        keep(open, t0);
        t0 = Clock::now();
        if (auto refused = c.bill->PreparePostBill(id, false, "Purchase", true, false, false, true))
            std::printf("prepare refused: %s\n", refused->ErrorText.c_str());
        keep(prepare, t0);
        auto info = PostInfo(id);
        t0 = Clock::now();
        c.bill->PostBill(&info);
        keep(post, t0);
        services::StringArray printed;
        t0 = Clock::now();
        c.bill->GetBillPrintData(id, &printed);
        keep(print, t0);
        std::unique_ptr<services::BillInfo> draft;
        c.bill->NewBill("Purchase", draft, &names);
        t0 = Clock::now();
        c.bill->CopyBillToDraft(draft->BillId, id, true, 41);
        keep(copy, t0);
        auto discarded = DiscardDeltas(c, draft->BillId);
        t0 = Clock::now();
        c.bill->SaveDiscardedBillData(draft->BillId, &discarded);
        keep(discard, t0);
        t0 = Clock::now();
        if (auto refused = c.bill->PreparePostBill(id, true, "Purchase", true, false, false, true))
            std::printf("red word refused: %s\n", refused->ErrorText.c_str());
        keep(redCheck, t0);
        auto red = PostInfo(id, true);
        t0 = Clock::now();
        c.bill->PostBill(&red);
        keep(redWord, t0);
        // the other purchase leaves 6.00 open (10.00 less 4.00 paid), all of it settled
        const int64_t settled = SaveCodedBill(c);
        auto posted = PostInfo(settled);
        c.bill->PostBill(&posted);
        const int64_t payment = SavePayment(c, 6);
        auto row = SettlementRow(payment, settled, 6);
        auto pays = PostInfo(payment);
        t0 = Clock::now();
        c.finance->UpdateData(&row);
        c.bill->PostBill(&pays);
        keep(settle, t0);
    }
    auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    return {fastest(save), fastest(open),    fastest(prepare), fastest(post),     fastest(print),
            fastest(copy), fastest(discard), fastest(settle),  fastest(redCheck), fastest(redWord)};
}

// What a clerk does with one bill in account sets of 300, 10,000 and `largest` posted
// bills (made directly in the database): each within 1.3x of its figure at 300, and a
// red word against a post likewise.
void BillOpsBySize(int largest) {
    const int sizes[] = {300, 10000, largest};
    std::vector<BillOpsMs> at;
    std::printf("one bill's operations by the bills posted in the account set (the fastest of %d bills, ms):\n",
                kOpsRounds);
    std::printf("%14s %7s %7s %8s %7s %7s %7s %8s %7s %9s %9s %14s\n", "posted bills", "save", "open", "prepare",
                "post", "print", "copy", "discard", "settle", "red check", "red word", "red word/post");
    for (int size : sizes) {
        double made = 0;
        bench::BenchServer sized({}, [&](const fs::path& db) {
            const auto t0 = Clock::now();
            AddPostedBills(db, size);
            made = Seconds(t0);
        });
        Client c;
        if (!LoginWhenUp(c, sized.Port())) {
            std::printf("qxServer with %d posted bills did not start (log: %s)\n", size, sized.Log().c_str());
            break;
        }
        const BillOpsMs o = TimeBillOps(c, kOpsRounds);
        at.push_back(o);
        std::printf("%14d %7.2f %7.2f %8.2f %7.2f %7.2f %7.2f %8.2f %7.2f %9.2f %9.2f %13.2fx   (made in %.1f s)\n",
                    size, o.save, o.open, o.prepare, o.post, o.print, o.copy, o.discard, o.settle, o.redCheck,
                    o.redWord, o.redWord / o.post, made);
        std::fflush(stdout);
        sized.Stop();
    }
    if (at.size() == std::size(sizes)) {
        const BillOpsMs &small = at.front(), &big = at.back();
        std::printf("at %d against 300 posted bills (target 1.3x each): save %.2fx, open %.2fx, prepare %.2fx, "
                    "post %.2fx, print %.2fx, copy %.2fx, discard %.2fx, settle %.2fx, red check %.2fx, red word "
                    "%.2fx; red word / post %.2fx\n",
                    largest, big.save / small.save, big.open / small.open, big.prepare / small.prepare,
                    big.post / small.post, big.print / small.print, big.copy / small.copy,
                    big.discard / small.discard, big.settle / small.settle, big.redCheck / small.redCheck,
                    big.redWord / small.redWord,
                    (big.redWord / big.post) / (small.redWord / small.post));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int bills = argc > 1 ? std::atoi(argv[1]) : 400;
    const int layers = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int largest = argc > 3 ? std::atoi(argv[3]) : 100000;
    if (bills <= 0) {  // only one bill's operations by the size of the account set
        BillOpsBySize(largest);
        return 0;
    }
    char tmpl[] = "/tmp/qx-posting-bench-XXXXXX";
    const fs::path base(::mkdtemp(tmpl));
    fs::copy_file(fs::path(QX_DB_OUT) / "Data/Demo.QDB", base / "Direct.QDB");

    double checkMs = 0;
    DirectPrepare directPrepare;
    const double direct = DirectBillsPerSecond(base / "Direct.QDB", bills, checkMs, directPrepare);
    const double directSales = DirectSalesPerSecond(base / "Direct.QDB", bills);
    const double saleMs = 1000.0 / directSales;
    const double saleCeiling = 1000.0 / (20.0 + saleMs);
    const double directMs = 1000.0 / direct;
    const double ceiling = 1000.0 / (10.0 + directMs);

    bench::BenchServer srv;
    const uint16_t port = srv.Port();
    Client setup;
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        try {
            up = setup.Login(port);
        } catch (const std::exception&) {
            std::this_thread::sleep_for(100ms);
        }
    }
    if (!up) {
        std::printf("qxServer did not start (log: %s)\n", srv.Log().c_str());
        return 1;
    }
    std::vector<int64_t> one, four;
    for (int i = 0; i < bills; ++i) one.push_back(SaveCodedBill(setup));
    for (int i = 0; i < bills; ++i) four.push_back(SaveCodedBill(setup));
    std::vector<std::pair<int64_t, remoting::Binary>> sales;
    for (int i = 0; i < bills; ++i) sales.push_back(NewSale(setup));
    double serverPrepareMs = 0;
    {
        std::vector<double> ms;
        for (int64_t id : one) {
            const auto t0 = Clock::now();
            if (auto refused = setup.bill->PreparePostBill(id, false, "Purchase", true, false, false, true))
                std::printf("prepare refused: %s\n", refused->ErrorText.c_str());
            ms.push_back(1000.0 * Seconds(t0));
        }
        serverPrepareMs = Median(ms);
    }
    double oneRowCallMs = 0;
    {
        std::vector<double> ms;
        for (int64_t id : one) {
            const auto t0 = Clock::now();
            setup.bill->GetBillTypeIdByBillId(id);
            ms.push_back(1000.0 * Seconds(t0));
        }
        oneRowCallMs = Median(ms);
    }
    const double single = ServerBillsPerSecond(port, one, 1);
    const double parallel = ServerBillsPerSecond(port, four, 4);
    const double desks = ServerSalesPerSecond(port, sales, 4);
    // The red words of the bills one client posted, from one client: each takes its journal back
    // through the bill's own rows, whatever the account set holds besides.
    const double redWords = ServerCallsPerSecond(port, one.size(), 1, "red word", [&](Client& c, size_t i) {
        auto p = PostInfo(one[i], true);
        c.bill->PostBill(&p);
    });

    std::printf("bills posted per run: %d\n", bills);
    std::printf("direct P_AUDITBILL_EX + commit: %.1f bills/s (%.2f ms per bill)\n", direct, directMs);
    std::printf("rights check of a post: %.3f ms per bill = %.1f%% of a post (target under 5%%)\n",
                checkMs, 100.0 * checkMs / directMs);
    std::printf("PostBill, 1 client:  %.1f bills/s = %.0f%% of direct\n", single, 100.0 * single / direct);
    std::printf("PostBill, 4 clients: %.1f bills/s = %.0f%% of direct\n", parallel, 100.0 * parallel / direct);
    std::printf("ceiling with the 10 ms lock-release pause: 1000 / (10 + %.2f) = %.1f bills/s\n", directMs, ceiling);
    const double serverMs = 1000.0 / single;
    std::printf("PostBill, 1 client: %.2f ms = direct %.2f + pause 10 + the rest %.2f (remoting, session, checks); "
                "%.2fx (direct + pause), target 1.3x\n",
                serverMs, directMs, serverMs - directMs - 10, serverMs / (directMs + 10));
    const DirectPrepare& dp = directPrepare;
    const double prepareRest = serverPrepareMs - dp.whole - 10;
    std::printf("PreparePostBill, 1 client: %.2f ms (median) = its queries run directly %.2f (the bill's state, "
                "what it names, its lines' money, stock and costs) + pause 10 + the rest %.2f; %.2fx (direct + "
                "pause), target 1.1x\n",
                serverPrepareMs, dp.whole, prepareRest, serverPrepareMs / (dp.whole + 10));
    std::printf("  the rest: %.2f ms its queries lose when each bill follows a 10 ms pause, as on the server (run so "
                "directly %.2f ms: %.2fx against those + pause); %.2f ms the pause runs over 10 ms; %.2f ms the round "
                "trip of a call (a one-row read through the server %.2f ms, directly %.2f ms); %+.2f ms left to the "
                "server's own work\n",
                dp.paced - dp.whole, dp.paced, serverPrepareMs / (dp.paced + 10), dp.pause - 10,
                oneRowCallMs - dp.oneRow, oneRowCallMs, dp.oneRow,
                prepareRest - (dp.paced - dp.whole) - (dp.pause - 10) - (oneRowCallMs - dp.oneRow));
    std::printf("  of them the stock and cost queries alone %.2f ms: %.2fx against those + pause\n", dp.stockAndCosts,
                serverPrepareMs / (dp.stockAndCosts + 10));
    std::printf("PreparePostBill's bill-type checks read the type's traits in the query of the bill's state: %.3f ms "
                "against %.3f ms for the state alone, %+.3f ms a prepare beside the bill-type lists they replace "
                "(compiled in, read nothing)\n",
                dp.stateAndTraits, dp.state, dp.stateAndTraits - dp.state);
    std::printf("4 clients reach %.0f%% of the ceiling (target 80%%)\n", 100.0 * parallel / ceiling);
    std::printf("PostBill red word, 1 client: %.1f bills/s = %.2fx the time of a post (%d posted bills in the "
                "account set)\n",
                redWords, single / redWords, 3 * bills);
    std::printf("retail sales per run: %d\n", bills);
    std::printf("direct save + P_AUDITBILL_EX + commit: %.1f sales/s (%.2f ms per sale)\n", directSales, saleMs);
    std::printf("SaveRetailBill with posting, 4 desks: %.1f sales/s = %.0f%% of direct\n", desks,
                100.0 * desks / directSales);
    std::printf("ceiling with two 10 ms lock-release pauses: 1000 / (20 + %.2f) = %.1f sales/s\n", saleMs,
                saleCeiling);
    std::printf("4 desks reach %.0f%% of the ceiling (target 80%%)\n", 100.0 * desks / saleCeiling);

    // A long draft refused by its fourth line (a wrong unit rate) before any of it is written,
    // beside the same draft saved.
    {
        const int lines = 60000;
        Client builder, saver;  // fresh sessions: the first one has been idle beyond the session sweep
        builder.Login(port);
        auto [refusedId, refusedDeltas] = LongBillDeltas(builder, "Purchase", 41, 10401, lines, 1, true);
        auto [savedId, savedDeltas] = LongBillDeltas(builder, "Purchase", 41, 10401, lines, 1);
        saver.Login(port);  // building the drafts may outlast a session left idle
        auto t0 = Clock::now();
        std::string answer = "(saved)";
        try {
            saver.bill->SaveBillData(refusedId, &refusedDeltas, false);
        } catch (const std::exception& e) {
            answer = e.what();
        }
        const double refused = Seconds(t0);
        t0 = Clock::now();
        saver.bill->SaveBillData(savedId, &savedDeltas, false);
        const double saved = Seconds(t0);
        std::printf("a %d-line draft (%.1f MB): refused by its 4th line in %.2f s, saved whole in %.2f s = %.2fx "
                    "(%s)\n",
                    lines, refusedDeltas.data.size() / 1048576.0, refused, saved, refused / saved, answer.c_str());
    }

    // Purchases of 2,500 lines of cola (FIFO) beside ones of water (moving average), prepared and
    // posted through the server in turn (the fastest post of five each: other programs on the
    // machine only add to a post); then one more FIFO
    // purchase while another clerk posts a coded bill and waits for the post lock.
    {
        const int lines = 2500;
        Client clerk, other;
        clerk.Login(port);
        std::vector<int64_t> fifo, average;
        const int rounds = 5;
        for (int i = 0; i <= rounds; ++i) fifo.push_back(SaveLongBill(clerk, "Purchase", 41, 10401, lines, 1, 10301));
        for (int i = 0; i < rounds; ++i) average.push_back(SaveLongBill(clerk, "Purchase", 41, 10401, lines, 1, 10303));
        std::vector<double> postFifo, postAverage, prepareFifo, prepareAverage;
        for (int i = 0; i < rounds; ++i) {
            double prepare = 0;
            postFifo.push_back(PrepareAndPost(clerk, fifo[static_cast<size_t>(i)], "Purchase", prepare) - prepare);
            prepareFifo.push_back(prepare);
            postAverage.push_back(PrepareAndPost(clerk, average[static_cast<size_t>(i)], "Purchase", prepare) - prepare);
            prepareAverage.push_back(prepare);
        }
        other.Login(port);  // a session of its own: the rounds outlast one left idle
        const int64_t small = SaveCodedBill(other);
        std::atomic<bool> posting{false};
        double otherWait = 0;
        std::string otherAnswer = "posted";
        std::thread second([&] {
            while (!posting) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(50ms);  // the long post holds the lock by now
            auto p = PostInfo(small);
            const auto t0 = Clock::now();
            try {
                other.bill->PostBill(&p);
            } catch (const std::exception& e) {
                otherAnswer = e.what();
            }
            otherWait = Seconds(t0);
        });
        if (auto refused = clerk.bill->PreparePostBill(fifo[rounds], false, "Purchase", false, false, false, true))
            std::printf("FIFO purchase refused: %s\n", refused->ErrorText.c_str());
        auto p = PostInfo(fifo[rounds]);
        posting = true;
        const auto t1 = Clock::now();
        clerk.bill->PostBill(&p);
        const double longPost = Seconds(t1);
        second.join();
        auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
        std::printf("%d-line purchase through the server (fastest of %d): FIFO post %.2f s (prepare %.2f), moving "
                    "average post %.2f s (prepare %.2f) = %.2fx (target 1.3x)\n",
                    lines, rounds, fastest(postFifo), fastest(prepareFifo), fastest(postAverage),
                    fastest(prepareAverage), fastest(postFifo) / fastest(postAverage));
        std::printf("another clerk's post while a %d-line FIFO purchase posts (%.2f s): answered in %.2f s (%s)\n",
                    lines, longPost, otherWait, otherAnswer.c_str());
    }

    srv.Stop();

    // History: the same goods with one layer and after `layers` earlier purchase lines.
    std::printf("history: %d earlier purchase lines of cola, 5000 of them still holding stock\n", layers);
    fs::copy_file(fs::path(QX_DB_OUT) / "Data/Demo.QDB", base / "History.QDB");
    AddHistory(base / "History.QDB", layers, 5000);
    const char* methods[] = {"FIFO", "LIFO", "moving average", "batch"};
    for (int m = 0; m < 4; ++m) {
        const fs::path one1 = base / ("One" + std::to_string(m) + ".QDB");
        const fs::path many = base / ("Many" + std::to_string(m) + ".QDB");
        fs::copy_file(fs::path(QX_DB_OUT) / "Data/Demo.QDB", one1);
        fs::copy_file(base / "History.QDB", many);
        SetCostMethod(one1, m);
        SetCostMethod(many, m);
        const auto [p1, s1] = TenLineSaleMs(one1, 15);
        const auto [ph, sh] = TenLineSaleMs(many, 15);
        std::printf("10-line sale, %s: post %.2f ms with 1 layer, %.2f ms with history = %.2fx (target 1.2x); "
                    "checks %.2f / %.2f ms = %.2fx\n",
                    methods[m], s1, sh, sh / s1, p1, ph, ph / p1);
        fs::remove(one1);
        fs::remove(many);
    }
    {
        bench::BenchServer hist({}, [&](const fs::path& db) {
            AddHistory(db, layers, 5000);
            SetCostMethod(db, 0);
        });
        Client c;
        bool on = false;
        for (int i = 0; i < 600 && !on; ++i) {
            try {
                on = c.Login(hist.Port());
            } catch (const std::exception&) {
                std::this_thread::sleep_for(100ms);
            }
        }
        if (on) {
            const int64_t purchase = SaveLongBill(c, "Purchase", 41, 10401, 5000, 1);
            const int64_t sale = SaveLongBill(c, "Sale", 109, 10404, 5000, -1);
            double pp = 0, ps = 0;
            const double tp = PrepareAndPost(c, purchase, "Purchase", pp);
            const double ts = PrepareAndPost(c, sale, "Sale", ps);
            std::printf("5,000 lines through the server, PreparePostBill + PostBill: purchase %.2f s (prepare %.2f, "
                        "post %.2f), sale of the goods with history %.2f s (prepare %.2f, post %.2f) = %.2fx "
                        "(target 2x)\n",
                        tp, pp, tp - pp, ts, ps, ts - ps, ts / tp);
        } else {
            std::printf("qxServer with history did not start (log: %s)\n", hist.Log().c_str());
        }
        hist.Stop();
    }

    BillOpsBySize(largest);
    std::error_code ec;
    fs::remove_all(base, ec);
    return 0;
}
