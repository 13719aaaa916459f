// Seeded histories of stock bills, posted by the engine on one copy of the demo
// database and then red-worded bill by bill in a random order, as the server
// makes red words, now and then one more bill posted between them. Each seed
// has fresh goods of the four costing methods in three storehouses:
// purchases, sales (short ones too), returns of both (a batch goods' return to
// a batch it had), moves, splits, stock checks and cost changes. After every
// post and red word: no layer and no storehouse holds value without quantity,
// no storehouse holds a positive and a negative layer of one goods, a layered
// goods' stock is its layers, the stock's value moves as 1243 does and the
// bill's vouchers balance; at the end every goods holds nothing, worth
// nothing, in no layer, and the history's vouchers net to nothing.
//
// CI runs the fixed seeds 1..kSeeds; QX_POSTING_SEEDS=N runs seeds 1..N and
// QX_POSTING_SEED=S seed S alone. A failure prints its seed and its history
// (QX_POSTING_FAILURES=N reports up to N failing seeds, 3 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qxPostingTestDb.h"

using namespace qx;
using namespace qx::test::posting;

namespace {

constexpr int kSeeds = 300;
constexpr int64_t kStores[] = {1, 10501, 10502};
constexpr int kSaleReturn = 110, kCostChange = 1620;
const char* const kMethods[] = {"FIFO", "LIFO", "average", "batch"};

std::string Fixed(double v, int decimals = 4) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// One seed's history: its goods, its bills as posted, the text that replays it.
class History {
public:
    History(test::PostingDb& db, uint64_t seed) : db_(db), rng_(seed), seed_(seed) {}

    // Posts the history, then red-words every posted bill in a random order;
    // answers the first broken rule ("" when none), the history being in Text().
    std::string Run() {
        account1243_ = db_.Q("SELECT ID_ FROM ACCOUNT WHERE CODE_ = '1243' AND SHOP_ID = 2").AsInt64();
        for (int m = 0; m < 4; ++m) {
            const double price = Pick(100, 900) / 100.0;
            goods_.push_back(db_.NewGoods(m, price));
            Note("goods G" + std::to_string(m) + " " + kMethods[m] + ", 进价 " + Fixed(price, 2));
        }
        for (int i = Pick(8, 18); i > 0; --i)
            if (std::string broken = PostOne(); !broken.empty()) return broken;
        // every bill red-worded in a random order, now and then a new bill posted between
        std::vector<size_t> order(posted_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[Pick(0, int(i) - 1)]);
        for (size_t next = 0; next < order.size(); ++next) {
            if (Pick(0, 5) == 0) {
                if (std::string broken = PostOne(); !broken.empty()) return broken;
                order.insert(order.begin() + Pick(int(next) + 1, int(order.size())), posted_.size() - 1);
            }
            const size_t i = order[next];
            int64_t copy = 0;
            Note("red word of #" + std::to_string(i + 1));
            const std::string refused = db_.RedWord(posted_[i], &copy);
            if (!refused.empty()) return "red word refused: " + refused;
            copies_.push_back(copy);
            if (std::string broken = Check(copy); !broken.empty()) return broken;
        }
        return Finished();
    }

    std::string Text() const { return "seed " + std::to_string(seed_) + "\n" + text_; }

private:
    test::PostingDb& db_;
    std::mt19937_64 rng_;
    uint64_t seed_;
    std::vector<int64_t> goods_, posted_, copies_;
    int64_t account1243_ = 0;
    std::string text_;
    double booked1243_ = 0;  // what the seed's bills booked to 1243: the value of its goods
    std::unique_ptr<fb::Transaction> checkTr_;  // see Check
    std::unique_ptr<fb::Statement> check_;

    int Pick(int lo, int hi) { return lo + int(rng_() % uint64_t(hi - lo + 1)); }
    void Note(const std::string& line) { text_ += "  " + line + "\n"; }
    std::string GoodsList() const {
        std::string s;
        for (const int64_t g : goods_) s += (s.empty() ? "" : ", ") + std::to_string(g);
        return s;
    }
    int64_t Store() { return kStores[Pick(0, 2)]; }
    std::string StoreName(int64_t store) const {
        return store == 1 ? "S1" : store == 10501 ? "S2" : "S3";
    }
    size_t GoodsIndex() { return size_t(Pick(0, 3)); }
    // Whole units mostly; now and then a quarter or a third of one.
    double Qty() {
        const int q = Pick(1, 30);
        switch (Pick(0, 5)) {
            case 0: return q + 0.25;
            case 1: return q + 0.3333;
            default: return q;
        }
    }
    double Price() { return Pick(50, 999) / 100.0; }
    std::string Line(size_t g, double qty, int64_t store, double price = 0) {
        return "G" + std::to_string(g) + " " + Fixed(qty) + (price ? " @ " + Fixed(price, 2) : std::string()) + " " +
               StoreName(store);
    }

    std::string PostOne() {
        const int64_t bill = MakeBill();
        const std::string refused = db_.Post(bill, 0, 1);
        if (!refused.empty()) return "refused: " + refused;
        posted_.push_back(bill);
        return Check(bill);
    }

    int64_t MakeBill() {
        const std::string n = "#" + std::to_string(posted_.size() + 1) + " ";
        const int kind = Pick(0, 99);
        if (kind < 22) {
            const int64_t s = Store();
            const size_t g = GoodsIndex();
            const double q = Qty(), p = Price();
            Note(n + "purchase " + Line(g, q, s, p));
            return db_.Bill(kPurchase, 10401, s, 0, 0, {{goods_[g], q, p, 1, s}});
        }
        if (kind < 44) {
            const int64_t s = Store();
            const size_t g = GoodsIndex(), h = GoodsIndex();
            const double q = Qty(), r = Qty(), p = Price();
            std::vector<test::PostingDb::Line> lines = {{goods_[g], q, p, -1, s}};
            std::string text = n + "sale " + Line(g, q, s, p);
            if (Pick(0, 2) == 0) {
                lines.push_back({goods_[h], r, p, -1, s});
                text += ", " + Line(h, r, s, p);
            }
            Note(text);
            return db_.Bill(kSale, 10404, s, 0, 0, lines);
        }
        if (kind < 54) {
            const int64_t s = Store();
            const size_t g = GoodsIndex();
            const double q = Qty(), p = Price();
            int64_t batch = 0;
            if (g == 3 && Pick(0, 1) == 0)
                batch = db_.Q("SELECT FIRST 1 ID_ FROM STOCK_BATCH WHERE GOODSID = " + std::to_string(goods_[g]) +
                              " AND STOREHOUSE_ID = " + std::to_string(s) + " ORDER BY ID_ DESC")
                            .AsInt64Def(0);
            Note(n + "sale return " + Line(g, q, s, p) + (batch ? " to its newest batch" : ""));
            return db_.Bill(kSaleReturn, 10404, s, 0, 0, {{goods_[g], q, p, 1, s, batch}});
        }
        if (kind < 60) {
            const int64_t s = Store();
            const size_t g = GoodsIndex();
            const double q = Qty(), p = Price();
            Note(n + "purchase return " + Line(g, q, s, p));
            return db_.Bill(kPurchaseReturn, 10401, s, 0, 0, {{goods_[g], q, p, -1, s}});
        }
        if (kind < 78) {
            const int64_t from = Store();
            int64_t to = Store();
            while (to == from) to = Store();
            const size_t g = GoodsIndex();
            const double q = Qty();
            Note(n + "move " + Line(g, q, from) + " to " + StoreName(to));
            const int64_t b = db_.Bill(kMove, 0, from, 0, 0, {{goods_[g], q, 0, -1}});
            db_.Exec("UPDATE BILL SET DESTSTOREHOUSE_ID = " + std::to_string(to) + " WHERE ID_ = " + std::to_string(b));
            db_.Exec("UPDATE BILLDETAIL SET SRCSTOREHOUSE_ID = " + std::to_string(from) + ", DESTSTOREHOUSE_ID = " +
                     std::to_string(to) + " WHERE BILL_ID = " + std::to_string(b));
            return b;
        }
        if (kind < 86) {
            const int64_t s = Store();
            const size_t g = GoodsIndex();
            size_t h = GoodsIndex(), k = GoodsIndex();
            while (h == g) h = GoodsIndex();
            while (k == g || k == h) k = GoodsIndex();
            const double q = Qty(), r = Qty(), t = Qty(), p = Price(), u = Price();
            Note(n + "split " + Line(g, q, s) + " into " + Line(h, r, s, p) + " and " + Line(k, t, s, u));
            return db_.Bill(kSplit, 0, s, 0, 0, {{goods_[g], q, 0, -1, s}, {goods_[h], r, p, 1, s}, {goods_[k], t, u, 1, s}});
        }
        if (kind < 93) {
            const int64_t s = Store();
            const size_t g = GoodsIndex();
            const double q = Pick(0, 3) == 0 ? 0 : Qty();
            Note(n + "stock check " + Line(g, q, s));
            return db_.Bill(kCheck, 0, s, 0, 0, {{goods_[g], q, 0, 0, s}});
        }
        const int64_t s = Store();
        const size_t g = GoodsIndex();
        const double p = Price();
        Note(n + "cost change G" + std::to_string(g) + " in " + StoreName(s) + " to " + Fixed(p, 2));
        return db_.Bill(kCostChange, 0, s, 0, 0, {{goods_[g], 0, p, 0, s}});
    }

    // The rules that hold after every step, read in one statement: "" or what
    // broke, with the figures. The statement is prepared once for the seed's goods
    // and runs in a read-only transaction that sees each committed step.
    std::string Check(int64_t bill) {
        const char* what[] = {
            "a layer holds value without quantity", "a storehouse holds value without quantity",
            "a positive and a negative layer side by side", "a layered goods' stock is not its layers",
            "the bill's vouchers do not balance"};
        if (!check_) {
            const std::string in = " IN (" + GoodsList() + ")";
            checkTr_ = std::make_unique<fb::Transaction>(db_.att, fb::TransactionOptions{fb::Isolation::ReadCommitted, true});
            check_ = std::make_unique<fb::Statement>(
                *checkTr_,
                "SELECT (SELECT LIST(GOODSID || '/' || STOREHOUSE_ID || ': ' || QTY || ' at ' || COSTSUM, '; ') "
                "FROM STOCK_BATCH WHERE GOODSID" + in + " AND ABS(QTY) <= 0.000001 AND COSTSUM <> 0), "
                "(SELECT LIST(GOODSID || '/' || STOREHOUSE_ID || ': ' || QTY || ' at ' || COSTSUM, '; ') FROM STOCK "
                "WHERE GOODSID" + in + " AND ABS(QTY) <= 0.000001 AND COSTSUM <> 0), "
                "(SELECT LIST(GOODSID || '/' || STOREHOUSE_ID, '; ') FROM (SELECT GOODSID, STOREHOUSE_ID FROM STOCK_BATCH "
                "WHERE GOODSID" + in + " GROUP BY GOODSID, STOREHOUSE_ID HAVING MAX(QTY) > 0.000001 AND "
                "MIN(QTY) < -0.000001)), "
                "(SELECT LIST(S.GOODSID || '/' || S.STOREHOUSE_ID || ': ' || S.QTY || ' at ' || S.COSTSUM, '; ') FROM STOCK S "
                "JOIN GOODS G ON G.ID_ = S.GOODSID WHERE S.GOODSID" + in + " AND G.COSTECC <> 2 AND (ABS(S.QTY - "
                "(SELECT COALESCE(SUM(L.QTY), 0) FROM STOCK_BATCH L WHERE L.GOODSID = S.GOODSID AND L.STOREHOUSE_ID = "
                "S.STOREHOUSE_ID)) > 0.000001 OR S.COSTSUM <> (SELECT COALESCE(SUM(L.COSTSUM), 0) FROM STOCK_BATCH L "
                "WHERE L.GOODSID = S.GOODSID AND L.STOREHOUSE_ID = S.STOREHOUSE_ID))), "
                "(SELECT IIF(SUM(DEBIT) <> SUM(CREDIT), SUM(DEBIT) || ' against ' || SUM(CREDIT), NULL) FROM CREDENCE "
                "WHERE BILL_ID = :B), "
                "(SELECT COALESCE(SUM(COSTSUM), 0) FROM STOCK WHERE GOODSID" + in + "), "
                "(SELECT COALESCE(SUM(C.DEBIT - C.CREDIT), 0) FROM CREDENCE C WHERE C.BILL_ID = :B AND C.ACCOUNT_ID + 0 = " +
                    std::to_string(account1243_) + ") FROM RDB$DATABASE");
        }
        fb::Statement& st = *check_;
        st.Set("B", Variant(bill));
        st.Execute();
        st.Fetch();
        std::string broken;
        for (int c = 0; c < 5 && broken.empty(); ++c)
            if (!st.IsNull(c) && !st.GetString(c).empty()) broken = std::string(what[c]) + ": " + st.GetString(c);
        const double value = st.Get(5).AsDouble();
        booked1243_ += st.Get(6).AsDouble();
        st.Close();
        if (!broken.empty()) return broken;
        if (std::fabs(value - booked1243_) > 1e-6)
            return "1243 moved by " + Fixed(booked1243_) + ", the stock's value by " + Fixed(value);
        return "";
    }

    std::string Finished() {
        const std::string in = " IN (" + GoodsList() + ")";
        const Variant held = db_.Q("SELECT LIST(GOODSID || '/' || STOREHOUSE_ID || ': ' || QTY || ' at ' || COSTSUM, "
                                   "'; ') FROM STOCK WHERE GOODSID" + in + " AND (QTY <> 0 OR COSTSUM <> 0)");
        if (!held.IsEmptyOrNull()) return "left in stock: " + held.AsString();
        const Variant layers = db_.Q("SELECT LIST(GOODSID || '/' || STOREHOUSE_ID || ': ' || QTY || ' at ' || COSTSUM, "
                                     "'; ') FROM STOCK_BATCH WHERE GOODSID" + in + " AND (QTY <> 0 OR COSTSUM <> 0)");
        if (!layers.IsEmptyOrNull()) return "left in layers: " + layers.AsString();
        std::string bills;
        for (const int64_t b : posted_) bills += (bills.empty() ? "" : ", ") + std::to_string(b);
        for (const int64_t b : copies_) bills += ", " + std::to_string(b);
        const Variant net = db_.Q("SELECT LIST(A.CODE_ || ': ' || T.NET, '; ') FROM (SELECT C.ACCOUNT_ID, "
                                  "SUM(C.DEBIT - C.CREDIT) AS NET FROM CREDENCE C WHERE C.BILL_ID IN (" + bills +
                                  ") GROUP BY C.ACCOUNT_ID HAVING SUM(C.DEBIT - C.CREDIT) <> 0) T "
                                  "JOIN ACCOUNT A ON A.ID_ = T.ACCOUNT_ID");
        if (!net.IsEmptyOrNull()) return "the vouchers net to " + net.AsString();
        return "";
    }
};

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

}  // namespace

TEST(PostingHistory, RedWordsInAnyOrderKeepTheStockSoundAndLeaveNothing) {
    test::PostingDb db(true);
    db.nextId = 100000000;  // above every id the generator gives
    db.Exec("UPDATE SYSCONFIG SET CURVALUE = '1' WHERE NAME_ = 'CanNegtiveStock'");
    const int only = EnvInt("QX_POSTING_SEED", 0);
    const int seeds = EnvInt("QX_POSTING_SEEDS", kSeeds);
    int failed = 0;
    for (int seed = only ? only : 1; seed <= (only ? only : seeds); ++seed) {
        History h(db, uint64_t(seed));
        const std::string broken = h.Run();
        if (broken.empty()) continue;
        ADD_FAILURE() << broken << "\n" << h.Text();
        if (++failed == EnvInt("QX_POSTING_FAILURES", 3)) break;
    }
}
