// The posting engine's tests on a copy of the demo database attached in the
// test's own process: saved bills written straight into the file, posted and
// red-worded by P_AUDITBILL_EX, and the figures they booked read back.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qxBillService_Impl.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxServerTestRoot.h"

namespace qx::test {

// A copy of the demo database, attached.
struct PostingDb {
    test::TempDir dir;
    fb::Attachment att;
    int64_t nextId = 900000;
    // With scratch, commits do not wait for the disk (a long run of posts).
    explicit PostingDb(bool scratch = false) {
        std::filesystem::copy_file(std::filesystem::path(QX_DB_OUT) / "Data/Demo.QDB", dir / "Demo.QDB");
        Attach(scratch ? 0 : -1);
    }
    ~PostingDb() { att.Detach(); }
    // Attached afresh, as a server starting on the file: the procedures are compiled
    // again, their plans chosen for the tables as they are now.
    void Reattach() {
        att.Detach();
        Attach(-1);
    }
    void Attach(int forcedWrites) {
        fb::ConnectionParams p;
        p.database = (dir / "Demo.QDB").string();
        p.forcedWrites = forcedWrites;
        att.Attach(p);
    }
    Variant Q(const std::string& sql) {
        fb::Transaction tr(att);
        Variant v = fb::QueryValue(tr, sql);
        tr.Commit();
        return v;
    }
    double N(const std::string& sql) { return Q(sql).AsDoubleDef(0); }
    void Exec(const std::string& sql) { att.ExecuteImmediate(sql); }
    // P_AUDITBILL_EX and commit; answers the refusal text.
    std::string Post(int64_t bill, int redWord = 0, int ignoreOverCredit = 0) {
        fb::Transaction tr(att);
        fb::Statement st(tr, "EXECUTE PROCEDURE P_AUDITBILL_EX(:B, :R, '', 0, :I)");
        st.Set("B", Variant(bill));
        st.Set("R", Variant(redWord));
        st.Set("I", Variant(ignoreOverCredit));
        st.Execute();
        std::string e = st.GetString(0);
        tr.Commit();
        return e;
    }
    // The server's red word: the red-word copy (MakeRedWordCopy) posted with the
    // red-word flag in one transaction, a refusal leaving nothing. Answers the
    // refusal text; the copy's id in *copy.
    std::string RedWord(int64_t bill, int64_t* copy = nullptr) {
        const int64_t id = ++nextId;
        fb::Transaction tr(att);
        MakeRedWordCopy(tr, bill, id, 0);
        fb::Statement st(tr, "EXECUTE PROCEDURE P_AUDITBILL_EX(:B, 1, '', 0, 1)");
        st.Set("B", Variant(id));
        st.Execute();
        std::string e = st.IsNull(0) ? std::string() : st.GetString(0);
        if (!e.empty()) {
            tr.Rollback();
            return e;
        }
        tr.Commit();
        if (copy) *copy = id;
        return e;
    }
    struct Line {
        Line(int64_t g, double q, double p, int io, int64_t s = 0, int64_t b = 0, std::string e = {})
            : goods(g), qty(q), price(p), inout(io), store(s), batch(b), extra(std::move(e)) {}
        int64_t goods;
        double qty;
        double price;
        int inout;
        int64_t store;
        int64_t batch;
        std::string extra;  // more columns and their values: "COL1, COL2|v1, v2"
    };
    // A saved bill of the type with its lines (goods rows of rate 1 unless the
    // goods is a family row) and optional payment rows (payment kind, money).
    int64_t Bill(int64_t type, int64_t partner, int64_t store, double total, double cur,
                 const std::vector<Line>& lines, const std::vector<std::pair<int, double>>& payments = {},
                 const std::string& headExtra = "") {
        const int64_t id = ++nextId;
        Exec("INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, SRCSHOP_ID, PARTNER_ID, SRCSTOREHOUSE_ID, "
             "DESTSTOREHOUSE_ID, TOTALMONEY, CURMONEY, CODE_" +
             std::string(headExtra.empty() ? "" : ", " + headExtra.substr(0, headExtra.find('|'))) + ") VALUES (" +
             std::to_string(id) + ", " + std::to_string(type) + ", 0, CURRENT_TIMESTAMP, 2, " +
             (partner ? std::to_string(partner) : "NULL") + ", " + std::to_string(store) + ", " +
             std::to_string(store) + ", " + std::to_string(total) + ", " + std::to_string(cur) + ", 'T" +
             std::to_string(id) + "'" + (headExtra.empty() ? "" : ", " + headExtra.substr(headExtra.find('|') + 1)) +
             ")");
        for (const auto& l : lines) {
            const int64_t line = ++nextId;
            std::string cols, vals;
            if (!l.extra.empty()) {
                cols = ", " + l.extra.substr(0, l.extra.find('|'));
                vals = ", " + l.extra.substr(l.extra.find('|') + 1);
            }
            Exec("INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, TOTALMONEY, "
                 "INOUT, DESTSTOREHOUSE_ID, SRCSTOREHOUSE_ID, BATCH_ID" + cols + ") SELECT " + std::to_string(line) +
                 ", " + std::to_string(id) + ", ID_, BASEGOODSID, RATE, " + std::to_string(l.qty) + ", " +
                 std::to_string(l.price) + ", " + std::to_string(l.qty * l.price) + ", " + std::to_string(l.inout) +
                 ", " + (l.store ? std::to_string(l.store) : "NULL") + ", " +
                 (l.store ? std::to_string(l.store) : "NULL") + ", " + (l.batch ? std::to_string(l.batch) : "NULL") +
                 vals + " FROM GOODS WHERE ID_ = " + std::to_string(l.goods));
        }
        for (const auto& [kind, money] : payments)
            Exec("INSERT INTO BILLPAYMENT (ID_, BILL_ID, PAYMENTTYPE_ID, MONEY) VALUES (" + std::to_string(++nextId) +
                 ", " + std::to_string(id) + ", " + std::to_string(kind) + ", " + std::to_string(money) + ")");
        return id;
    }
    // A new goods of one unit (rate 1) costed by the method, its purchase price (进价) given.
    int64_t NewGoods(int method, double price) {
        const std::string id = std::to_string(++nextId);
        Exec("INSERT INTO GOODS (ID_, NAME_, CODE_, BASEGOODSID, RATE, COSTECC, RECENTPRICE, UNIT, STOPED) VALUES (" +
             id + ", '测试商品" + id + "', 'T" + id + "', " + id + ", 1, " + std::to_string(method) + ", " +
             std::to_string(price) + ", '个', 0)");
        return nextId;
    }
    double StockQty(int64_t goods, int64_t store) {
        return N("SELECT QTY FROM STOCK WHERE GOODSID = " + std::to_string(goods) + " AND STOREHOUSE_ID = " +
                 std::to_string(store));
    }
    double StockCost(int64_t goods, int64_t store) {
        return N("SELECT COSTSUM FROM STOCK WHERE GOODSID = " + std::to_string(goods) + " AND STOREHOUSE_ID = " +
                 std::to_string(store));
    }
    // A layered goods' stock row is the sum of its layers.
    void ExpectLayersSum(int64_t goods, int64_t store) {
        const std::string w = " WHERE GOODSID = " + std::to_string(goods) + " AND STOREHOUSE_ID = " + std::to_string(store);
        EXPECT_NEAR(N("SELECT SUM(QTY) FROM STOCK_BATCH" + w), StockQty(goods, store), 1e-6);
        EXPECT_NEAR(N("SELECT SUM(COSTSUM) FROM STOCK_BATCH" + w), StockCost(goods, store), 1e-4);
    }
    double Balance(const std::string& account) {
        return N("SELECT TOTALREMAIN FROM V_ACCOUNTBALANCE WHERE CODE_ = '" + account + "' AND SHOP_ID = 2");
    }
    double Credence(int64_t bill, const std::string& account, const char* column) {
        return N("SELECT SUM(C." + std::string(column) + ") FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID "
                 "WHERE C.BILL_ID = " + std::to_string(bill) + " AND A.CODE_ = '" + account + "'");
    }
    void ExpectBalanced(int64_t bill) {
        EXPECT_NEAR(N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + std::to_string(bill)), 0, 1e-9);
    }
    double Pay(int64_t partner) { return N("SELECT PAY FROM PARTNERFINACIAL WHERE PARTNER_ID = " + std::to_string(partner)); }
    double Recieve(int64_t partner) {
        return N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = " + std::to_string(partner));
    }
};

namespace posting {

// Demo data: cola (10301, FIFO) 480 at 864.00 in storehouse 1 and 48 at 86.40 in
// 10501; water (10303, average) 720 at 792.00 in storehouse 1; crisps (10305, by
// batch) 100 at 450.00 in 10501; vendor 10401 owes 5000; customer 10405 has 800
// receivable and a 5000 limit.
constexpr int64_t kPurchase = 41, kSale = 109, kPay = 1607, kCashFee = 1601, kMove = 1624, kCheck = 1623,
                  kSplit = 1625, kSaleOrder = 108, kPurchaseReturn = 107, kReceive = 1608, kLogisticsReceive = 1674;

}  // namespace posting

}  // namespace qx::test
