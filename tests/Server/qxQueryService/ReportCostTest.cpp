// The cost and profit of the reports are what the ledger booked for the bills
// they cover, through the real qxServer on a copy of the demo database: a small
// history in two storehouses of a goods costed FIFO and one at moving average,
// sold short (a sale with a whole-bill allowance and a cash-desk sale), covered
// by a purchase, the two red-worded after it (their copies book
// "红冲：成本差异" and take the true-ups back), then a sale, a return and a
// purchase at another price and the return red-worded after its units were
// sold. Every report is read through the query and base-information services
// and compared, to the cent, with the vouchers of the sale-side bills (5101 and
// 5401), read from the file after the server stopped.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "qxBillTestClient.h"
#include "qxDataStream.h"
#include "qxLibrary_Intf.h"
#include "qxText.h"

using namespace qx;

namespace {

using test::Client;
using test::DbOf;
using test::File;
using test::Head;
using test::Line;
using test::NewAndSave;
using test::Post;
using test::RetailSale;

const int64_t kFifo = 10306, kAverage = 10308;  // 进价 2.00 each
const int64_t kStores[] = {10502, 10599};       // empty; the second made for the test
const TDateTime kFrom = EncodeDate(2027, 3, 1), kTo = EncodeDate(2027, 5, 1);

TDateTime Day(int month, int day) { return EncodeDate(2027, month, day) + 0.5; }

struct ReportClient : Client {
    std::shared_ptr<services::IqxQueryService> query;
    std::shared_ptr<services::IqxBaseInfoService> base;
    explicit ReportClient(uint16_t port) : Client(port) {
        query = services::CoqxQueryService::Create(ch);
        base = services::CoqxBaseInfoService::Create(ch);
    }
    // A stored-procedure report over the period, or an SQL dataset with the period as a range.
    std::unique_ptr<data::DataTable> Report(const std::string& name, std::vector<std::pair<std::string, Variant>> ps,
                                            bool procedure = true) {
        services::qxQueryParamList list;
        if (procedure) {
            ps.push_back({"STARTDATE", Variant(kFrom)});
            ps.push_back({"ENDDATE", Variant(kTo)});
        } else {
            auto* range = list.Add();
            range->ParamName = "BILLDATE";
            range->IsBetween = true;
            range->ParamValue = Variant(kFrom);
            range->ParamValue_2 = Variant(kTo);
        }
        for (const auto& [n, v] : ps) {
            auto* e = list.Add();
            e->ParamName = n;
            e->ParamValue = v;
        }
        auto b = procedure ? query->ExecuteQueryBySP(name, &list) : query->ExecuteQuery(name, &list);
        return data::DataStreamReader(b->data).ReadTable(name);
    }
};

// Per key: the sums of a report's rows, the key and the figures named.
std::map<int64_t, std::vector<double>> Rows(data::DataTable& t, const std::string& key,
                                            const std::vector<std::string>& figures) {
    std::map<int64_t, std::vector<double>> out;
    for (t.First(); !t.Eof(); t.Next()) {
        auto& v = out[t.Value(key).AsInt64Def(0)];
        v.resize(figures.size());
        for (size_t i = 0; i < figures.size(); ++i) v[i] += t.Value(figures[i]).AsDoubleDef(0);
    }
    return out;
}

// Per first column: the second, summed by the query on the file.
std::map<int64_t, double> Sums(File& f, const std::string& sql) {
    std::map<int64_t, double> out;
    fb::Transaction tr(f.att);
    fb::Statement st(tr, sql);
    st.Execute();
    while (st.Fetch()) out[st.Get(0).AsInt64()] += st.Get(1).AsDoubleDef(0);
    tr.Commit();
    return out;
}

// What the sale-side bills (sales, returns, the cash desk's and their red-word
// copies) booked: revenue (5101, credit less debit) and cost (5401, debit less
// credit) of each voucher line, with the bill's storehouse and day.
const std::string kBooked =
    "SELECT B.ID_ AS BILL, B.SRCSTOREHOUSE_ID AS STORE, CAST(B.BILLDATE AS DATE) AS DAY_, B.BILLDATE, "
    "IIF(A.CODE_ = '5101', C.CREDIT - C.DEBIT, 0) AS REVENUE, IIF(A.CODE_ = '5401', C.DEBIT - C.CREDIT, 0) AS COST "
    "FROM BILL B JOIN BILLTYPETRAIT Y ON Y.BILLTYPE_ID = B.BILLTYPE_ID AND Y.REPORTGROUP IN ('SALE', 'RETAIL') "
    "JOIN CREDENCE C ON C.BILL_ID = B.ID_ JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID "
    "WHERE B.BILLSTATUS IN (1, 2) AND B.SRCSHOP_ID = 2 AND A.CODE_ IN ('5101', '5401')";
const std::string kInPeriod = " WHERE BILLDATE >= '2027-03-01' AND BILLDATE < '2027-05-01'";

}  // namespace

TEST(ReportCost, ProfitAndCostOfEveryReportAreWhatTheLedgerBookedForTheirBills) {
    test::ServerRoot root;
    {
        File f(DbOf(root));
        f.Exec("UPDATE GOODS SET COSTECC = 0, RECENTPRICE = 2 WHERE BASEGOODSID = 10306");
        f.Exec("UPDATE GOODS SET COSTECC = 2, RECENTPRICE = 2 WHERE BASEGOODSID = 10308");
        f.Exec("UPDATE SYSCONFIG SET CURVALUE = '1' WHERE NAME_ = 'CanNegtiveStock'");
        f.Exec("INSERT INTO STOREHOUSE (ID_, NAME_, CODE_, PY_, SHOP_ID, STOPED) VALUES (10599, '测试二仓', 'T99', "
               "'CSEC', 2, 0)");
        ASSERT_EQ(f.N("SELECT COUNT(*) FROM STOCK WHERE GOODSID IN (10306, 10308) AND STOREHOUSE_ID IN (10502, 10599) "
                      "AND (QTY <> 0 OR COSTSUM <> 0)"),
                  0);
    }
    std::map<int64_t, std::vector<double>> byStore, billRows, days, months;
    std::map<std::string, double> totals;
    double companyProfit = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        ReportClient c(server.Port());
        auto posted = [&](const std::string& type, const Head& h, const std::vector<Line>& lines) {
            const int64_t id = NewAndSave(c, type, h, lines, 0).id;
            EXPECT_EQ(Post(c, id, type, false, true), "") << type;
            return id;
        };
        auto redWord = [&](int64_t bill, const std::string& type) {
            EXPECT_EQ(Post(c, bill, type, true, true), "") << type;
        };
        for (int k = 0; k < 2; ++k) {
            const int64_t s = kStores[k];
            const double n = k + 1;  // the second storehouse trades twice as much
            // sold short at 进价 2.00, with an allowance of 5.00; a cash-desk sale short too
            Head sale{109, 10404, s, 400 * n - 5, 0, Day(3, 2)};
            sale.giveUp = 5;
            const int64_t s1 = posted("Sale", sale, {{kFifo, kFifo, 50 * n, 4, -1}, {kAverage, kAverage, 50 * n, 4, -1}});
            const int64_t r1 = RetailSale(c, s, Day(3, 2), kFifo, 10 * n, 5);
            // a purchase at 2.50 covers them, trued up against 5401
            posted("Purchase", {41, 10401, s, 400 * n, 0, Day(3, 3)},
                   {{kFifo, kFifo, 80 * n, 2.5, 1}, {kAverage, kAverage, 80 * n, 2.5, 1}});
            // the short sales red-worded: their units come back at what they cost now
            redWord(s1, "Sale");
            redWord(r1, "RETAIL");
            posted("Sale", {109, 10404, s, 240 * n, 0, Day(3, 10)},
                   {{kFifo, kFifo, 30 * n, 4, -1}, {kAverage, kAverage, 30 * n, 4, -1}});
            const int64_t back = posted("SaleReturn", {110, 10404, s, 40 * n, 0, Day(3, 10)},
                                        {{kFifo, kFifo, 5 * n, 4, 1}, {kAverage, kAverage, 5 * n, 4, 1}});
            posted("Purchase", {41, 10401, s, 74 * n, 0, Day(4, 2)},
                   {{kFifo, kFifo, 10 * n, 3.7, 1}, {kAverage, kAverage, 10 * n, 3.7, 1}});
            // the returned units sold with the rest; then the return red-worded
            posted("Sale", {109, 10404, s, 440 * n, 0, Day(4, 3)},
                   {{kFifo, kFifo, 55 * n, 4, -1}, {kAverage, kAverage, 55 * n, 4, -1}});
            redWord(back, "SaleReturn");
        }
        byStore = Rows(*c.Report("P_REPORT_SALE_STOREHOUSE", {{"LINEMODE", Variant(1)}}), "OBJECTID",
                       {"SUM_COST", "PROFIT", "SUM_WITHDISCOUNT"});
        for (const char* goodsReport : {"P_REPORT_SALE_GOODS", "P_REPORT_PROFIT_EMPLOYEE", "P_REPORT_PROFIT_PARTNER"})
            for (const auto& [id, v] : Rows(*c.Report(goodsReport, {{"LINEMODE", Variant(1)}}), "OBJECTID", {"SUM_COST"}))
                totals[goodsReport] += v[0];
        for (const auto& [id, v] : Rows(*c.Report("P_REPORT_SALE_GOODS_DT", {}), "BILLID", {"COSTSUM"}))
            totals["P_REPORT_SALE_GOODS_DT"] += v[0];
        for (const auto& [id, v] : Rows(*c.Report("SALECOSTREPORT", {}, false), "BILLID", {"COSTSUM"}))
            totals["SALECOSTREPORT"] += v[0];
        billRows = Rows(*c.Report("SALEREPORT_BILL", {}, false), "BILLID", {"MONEY", "COSTSUM", "PROFIT"});
        auto dayTable = c.Report("P_REPORT_BUSINESSPERDAY", {});
        for (dayTable->First(); !dayTable->Eof(); dayTable->Next())
            days[static_cast<int64_t>(dayTable->Value("BILLDATE").AsDateTime().value)].push_back(
                dayTable->Value("PROFIT").AsDoubleDef(0));
        auto monthTable = c.Report("P_REPORT_BUSINESSPERMONTH", {});
        for (monthTable->First(); !monthTable->Eof(); monthTable->Next())
            months[static_cast<int64_t>(monthTable->Value("BILLDATE").AsDateTime().value)].push_back(
                monthTable->Value("PROFIT").AsDoubleDef(0));
        companyProfit = c.base->GetCompanyReport()->ProfitTotal;
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    // The set-up: every red word moved the cost of its goods otherwise than its bill booked.
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM BILL WHERE SPECIAL_ID > 0 AND BILLDATE >= '2027-03-01'"), 6);
    EXPECT_EQ(f.N("SELECT COUNT(DISTINCT C.BILL_ID) FROM CREDENCE C JOIN BILL B ON B.ID_ = C.BILL_ID WHERE "
                  "B.SPECIAL_ID > 0 AND B.BILLDATE >= '2027-03-01' AND C.REMARK = '红冲：成本差异'"),
              6);
    const std::string booked = "SELECT * FROM (" + kBooked + ") X" + kInPeriod;
    const double cost = f.N("SELECT SUM(COST) FROM (" + booked + ")");
    const double revenue = f.N("SELECT SUM(REVENUE) FROM (" + booked + ")");
    ASSERT_NE(cost, 0);

    // by storehouse: the cost each storehouse's sale-side bills booked
    const auto storeCost = Sums(f, "SELECT STORE, COST FROM (" + booked + ")");
    ASSERT_EQ(byStore.size(), 2u);
    for (const int64_t s : kStores) {
        SCOPED_TRACE(s);
        EXPECT_NEAR(byStore[s][0], storeCost.at(s), 0.00005);
        EXPECT_NEAR(byStore[s][1], byStore[s][2] - storeCost.at(s), 0.00005);
    }
    for (const auto& [report, sum] : totals) EXPECT_NEAR(sum, cost, 0.00005) << report;
    // by bill: each bill's revenue and cost, its red-word copy's included
    const auto billCost = Sums(f, "SELECT BILL, COST FROM (" + booked + ")");
    const auto billRevenue = Sums(f, "SELECT BILL, REVENUE FROM (" + booked + ")");
    ASSERT_EQ(billRows.size(), billCost.size());
    for (const auto& [bill, v] : billRows) {
        SCOPED_TRACE(bill);
        EXPECT_NEAR(v[0], billRevenue.at(bill), 0.00005);
        EXPECT_NEAR(v[1], billCost.at(bill), 0.00005);
        EXPECT_NEAR(v[2], billRevenue.at(bill) - billCost.at(bill), 0.00005);
    }
    // by day (the purchases' days too) and by month: revenue less cost, the allowance in it
    auto expectPeriods = [&](const std::map<int64_t, std::vector<double>>& got, const std::string& firstDay,
                             const char* what) {
        const auto want = Sums(f, "SELECT DATEDIFF(DAY FROM DATE '1899-12-30' TO " + firstDay +
                                      "), REVENUE - COST FROM (" + booked + ")");
        double total = 0;
        for (const auto& [day, v] : got) {
            ASSERT_EQ(v.size(), 1u) << what << " " << day;
            EXPECT_NEAR(v[0], want.count(day) ? want.at(day) : 0, 0.00005) << what << " " << day;
            total += v[0];
        }
        for (const auto& [day, p] : want) EXPECT_TRUE(got.count(day)) << what << " " << day;
        EXPECT_NEAR(total, revenue - cost, 0.00005) << what;
    };
    EXPECT_EQ(days.size(), 5u);
    expectPeriods(days, "DAY_", "day");
    EXPECT_EQ(months.size(), 2u);
    expectPeriods(months, "DATEADD(1 - EXTRACT(DAY FROM DAY_) DAY TO DAY_)", "month");
    // the company: every sale-side bill the account set has
    EXPECT_NEAR(companyProfit, f.N("SELECT SUM(REVENUE - COST) FROM (" + kBooked + ")"), 0.00005);
}

// Sale-side bills that booked no revenue and no cost are in the report by bill,
// with 0: an exchange of a cola for a cola at 5.00, a sale at 0.00 of goods bought
// at 0.00, a cash-desk sale of them at 0.00, and such a sale red-worded with its
// red word.
TEST(ReportCost, EveryPostedSaleSideBillIsInTheBillReportWithZeroWhereNothingWasBooked) {
    test::ServerRoot root;
    const int64_t store = kStores[0];
    std::map<int64_t, std::vector<double>> rows;
    std::vector<int64_t> bills;
    int64_t redWorded = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        ReportClient c(server.Port());
        // posted as the bill window posts: goods that cost nothing have their cost price
        // confirmed at 0.00 when the prepare answers "No CostPrice"
        auto posted = [&](const std::string& type, const Head& h, const std::vector<Line>& lines) {
            const int64_t id = NewAndSave(c, type, h, lines, 0).id;
            std::string answer = Post(c, id, type);
            if (answer == "No CostPrice") {
                auto p = test::PostInfo(c, id);
                answer = test::ServerMessage([&] { c.bill->PostBill(&p); });
                if (answer == "(no error)") answer.clear();
            }
            EXPECT_EQ(answer, "") << type;
            return id;
        };
        posted("Purchase", {41, 10401, store, 0, 0, Day(3, 5)}, {{kFifo, kFifo, 10, 0, 1}});
        bills.push_back(posted("SaleAndReturn", {1672, 10404, 1, 0, 0, Day(3, 5)},
                               {{10301, 10301, 1, 5, -1}, {10301, 10301, 1, 5, 1}}));
        bills.push_back(posted("Sale", {109, 10404, store, 0, 0, Day(3, 5)}, {{kFifo, kFifo, 1, 0, -1}}));
        bills.push_back(RetailSale(c, store, Day(3, 5), kFifo, 1, 0));
        redWorded = posted("Sale", {109, 10404, store, 0, 0, Day(3, 6)}, {{kFifo, kFifo, 2, 0, -1}});
        EXPECT_EQ(Post(c, redWorded, "Sale", true), "");
        rows = Rows(*c.Report("SALEREPORT_BILL", {}, false), "BILLID", {"MONEY", "COSTSUM", "PROFIT"});
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    bills.push_back(redWorded);
    bills.push_back(f.Q("SELECT ID_ FROM BILL WHERE SPECIAL_ID = " + std::to_string(redWorded)).AsInt64Def(0));
    std::string ids;
    for (const int64_t b : bills) ids += (ids.empty() ? "" : ", ") + std::to_string(b);
    // the set-up: five posted bills (the red-worded one with status 2) that booked neither 5101 nor 5401
    ASSERT_EQ(f.N("SELECT COUNT(*) FROM BILL WHERE BILLSTATUS IN (1, 2) AND ID_ IN (" + ids + ")"), 5);
    ASSERT_EQ(f.N("SELECT COUNT(*) FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID WHERE A.CODE_ IN ('5101', "
                  "'5401') AND C.BILL_ID IN (" + ids + ")"),
              0);
    for (const int64_t b : bills) {
        SCOPED_TRACE(b);
        ASSERT_TRUE(rows.count(b));
        EXPECT_EQ(rows[b], (std::vector<double>{0, 0, 0}));
    }
}
