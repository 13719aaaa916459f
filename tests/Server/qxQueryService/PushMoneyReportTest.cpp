// Sales commission through the real qxServer on a copy of the demo database:
// plans of the four kinds linked to demo goods and employees through the goods
// and employee saves, sales, a return, a
// red-worded sale, a cash-desk sale and receipts of June; the report (line
// and tree mode) and the detail answer the commissions worked out by hand
// below; the plan list's overlap conditions as the list window sends them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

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
using test::PostInfo;

const int64_t kZhang = 10001, kLi = 10002, kWang = 10003, kZhao = 10004;  // 销售部, 销售部 (moved), 仓储部, 门店
const int64_t kSales = 10101, kStore = 10103, kShop = 10104;
const int64_t kCola = 10301, kUdisk = 10311;

TDateTime June(int day) { return EncodeDate(2026, 6, day) + 0.5; }

struct QueryClient : Client {
    std::shared_ptr<services::IqxQueryService> query;
    std::shared_ptr<services::IqxGoodsService> goods;
    std::shared_ptr<services::IqxBaseInfoService> base;
    explicit QueryClient(uint16_t port) : Client(port) {
        query = services::CoqxQueryService::Create(ch);
        goods = services::CoqxGoodsService::Create(ch);
        base = services::CoqxBaseInfoService::Create(ch);
    }
};

// Links plans (link id, plan id) to a goods or an employee the way their editors
// do: the plan table as the server answers it, new rows, its delta saved.
void SavePlans(const remoting::Binary& family, const std::string& table, const char* column, int64_t object,
               const std::vector<std::pair<int64_t, int64_t>>& links, const std::function<void(remoting::Binary&)>& save) {
    auto plans = data::DataStreamReader(family.data).ReadTable(table);
    plans->SetReadOnly(false);
    for (const auto& [id, plan] : links) {
        plans->Append();
        plans->SetValue("ID_", Variant(id));
        plans->SetValue(column, Variant(object));
        plans->SetValue("PLANID", Variant(plan));
        plans->Post();
    }
    data::DataStreamWriter w;
    w.WriteDelta(plans->GetDelta());
    remoting::Binary d(w.Finish());
    save(d);
}
void GoodsPlans(QueryClient& c, int64_t goods, const std::vector<std::pair<int64_t, int64_t>>& links) {
    SavePlans(*c.goods->GetGoodsInfoById(goods, nullptr), "GOODSPUSHMONEYPLAN", "GOODSID", goods, links,
              [&](remoting::Binary& d) { c.goods->SaveGoodsInfo(goods, &d); });
}
void EmployeePlans(QueryClient& c, int64_t employee, const std::vector<std::pair<int64_t, int64_t>>& links) {
    SavePlans(*c.base->GetBaseInfoById("Employees", employee, nullptr), "EMPLOYEEPUSHMONEYPLAN", "EMPLOYEEID",
              employee, links, [&](remoting::Binary& d) { c.base->SaveEmployee(employee, &d); });
}

struct P {
    std::string name;
    Variant value;
    int condition = 0;
};

std::unique_ptr<data::DataTable> Query(QueryClient& c, const std::string& name, const std::vector<P>& ps, bool sp = true) {
    services::qxQueryParamList list;
    for (const auto& p : ps) {
        auto* e = list.Add();
        e->ParamName = p.name;
        e->ParamValue = p.value;
        e->Condition = p.condition;
    }
    auto b = sp ? c.query->ExecuteQueryBySP(name, &list) : c.query->ExecuteQuery(name, &list);
    return data::DataStreamReader(b->data).ReadTable(name);
}

// Plans: id, name, type, days; tiers: lower, upper, base quantity, amount, rate.
struct Tier {
    double lower, upper, base, amount, rate;
};
void AddPlan(File& f, int64_t id, const std::string& name, int type, const std::string& from, const std::string& to,
             const std::vector<Tier>& tiers) {
    f.Exec("INSERT INTO PUSHMONEYPLAN (ID_, NAME_, MAKERID, BEGINDATE, ENDDATE, \"TYPE\", SHOPID) VALUES (" +
           std::to_string(id) + ", '" + name + "', 10001, '" + from + "', '" + to + "', " + std::to_string(type) + ", 2)");
    const char* lo = type == 0 ? "QTY1" : type == 3 ? "BACKMONEY1" : "MONEY1";
    const char* up = type == 0 ? "QTY2" : type == 3 ? "BACKMONEY2" : "MONEY2";
    int64_t tid = id * 10;
    for (const auto& t : tiers)
        f.Exec("INSERT INTO PUSHMONEYPLANDETAIL (ID_, PLANID, " + std::string(lo) + ", " + up +
               ", BASEQTY, PUSHMONEY, PUSHRATE) VALUES (" + std::to_string(++tid) + ", " + std::to_string(id) + ", " +
               std::to_string(t.lower) + ", " + std::to_string(t.upper) + ", " + std::to_string(t.base) + ", " +
               std::to_string(t.amount) + ", " + std::to_string(t.rate) + ")");
}
void Receipt(File& f, int64_t id, int64_t op, int day, double money) {
    f.Exec("INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSHOP_ID, BILLMAKER_ID, OPERATOR_ID, "
           "PARTNER_ID, TOTALMONEY, CURMONEY, LEFTMONEY) VALUES (" +
           std::to_string(id) + ", 'SK-T" + std::to_string(id) + "', '2026-06-" + std::to_string(day) + " 10:00:00', "
           "1608, 1, 2, " + std::to_string(op) + ", " + std::to_string(op) + ", 10404, " + std::to_string(money) + ", " +
           std::to_string(money) + ", 0)");
}

}  // namespace

TEST(PushMoneyReport, CommissionsOfEveryPlanKindMatchTheFiguresWorkedOutByHand) {
    test::ServerRoot root;
    {
        File f(DbOf(root));
        f.Exec("UPDATE EMPLOYEES SET DEPARTMENT_ID = 10101 WHERE ID_ = 10002");
        // quantity of cola: 0-10 one per piece, 10-50 two per five pieces
        AddPlan(f, 880001, "可乐数量提成", 0, "2026-06-01", "2026-06-30", {{0, 10, 1, 1, 0}, {10, 50, 5, 2, 0}});
        // money of the U disk from 10 June: 0-100 five once, 100-200 three percent
        AddPlan(f, 880002, "U盘金额提成", 1, "2026-06-10", "2026-06-30", {{0, 100, 1, 5, 0}, {100, 200, 1, 0, 3}});
        // an employee's sales money, running through June: 100-500 twenty once, 500-1000 two percent
        AddPlan(f, 880003, "职员销售提成", 2, "2026-05-01", "2026-07-31", {{100, 500, 1, 20, 0}, {500, 1000, 1, 0, 2}});
        // money received, ending in June: 0-300 one percent, 300-600 ten once
        AddPlan(f, 880004, "职员回款提成", 3, "2026-05-20", "2026-06-25", {{0, 300, 1, 0, 1}, {300, 600, 1, 10, 0}});
        // last month's cola plan earns nothing in June
        AddPlan(f, 880005, "五月可乐提成", 0, "2026-05-01", "2026-05-31", {{0, 100, 1, 100, 0}});
        Receipt(f, 882001, kZhang, 20, 250);
        Receipt(f, 882002, kWang, 21, 400);
        Receipt(f, 882003, kWang, 28, 1000);  // after the plan's last day
    }
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    QueryClient c(server.Port());
    // An employee's plans may not overlap in time: the sales plan for 李四 and 赵丽,
    // the receipts plan for 张三 and 王五.
    GoodsPlans(c, kCola, {{881001, 880001}, {881003, 880005}});
    GoodsPlans(c, kUdisk, {{881002, 880002}});
    EmployeePlans(c, kLi, {{881005, 880003}});
    EmployeePlans(c, kZhao, {{881006, 880003}});
    EmployeePlans(c, kZhang, {{881007, 880004}});
    EmployeePlans(c, kWang, {{881008, 880004}});
    auto post = [&](const std::string& type, const Head& h, const std::vector<Line>& lines) {
        auto s = NewAndSave(c, type, h, lines, 0);
        auto info = PostInfo(c, s.id);
        c.bill->PostBill(&info);
        return s.id;
    };
    // 张三: cola 10 and U disk 4 (before the U disk plan), U disk 8, cola 2 back, a red-worded cola 30
    post("Sale", {109, 10404, 1, 87, 0, June(2), 0, kZhang}, {{kCola, kCola, 10, 2.7, -1}, {kUdisk, kUdisk, 4, 15, -1}});
    post("Sale", {109, 10404, 1, 120, 0, June(12), 0, kZhang}, {{kUdisk, kUdisk, 8, 15, -1}});
    post("SaleReturn", {110, 10404, 1, 5.4, 0, June(15), 0, kZhang}, {{kCola, kCola, 2, 2.7, 1}});
    const int64_t red = post("Sale", {109, 10404, 1, 81, 0, June(16), 0, kZhang}, {{kCola, kCola, 30, 2.7, -1}});
    auto redInfo = PostInfo(c, red, true);
    c.bill->PostBill(&redInfo);
    // 李四: cola 10 (a tier boundary), U disk 20 (above the top tier)
    post("Sale", {109, 10404, 1, 27, 0, June(3), 0, kLi}, {{kCola, kCola, 10, 2.7, -1}});
    post("Sale", {109, 10404, 1, 300, 0, June(20), 0, kLi}, {{kUdisk, kUdisk, 20, 15, -1}});
    // 赵丽: six cola at the cash desk
    test::RetailSale(c, 10501, June(8), kCola, 6, 3, kZhao);

    // By hand (no tax on these lines, so money after discount is the line money):
    //   张三 cola 10-2 = 8 -> tier 0-10: 8 x 1 / 1 = 8.00; the red-worded 30 count nothing
    //        U disk from 10 June 120 -> 3% = 3.60 (the 60 of 2 June is before the plan)
    //        sales 27 + 60 + 120 - 5.4 = 201.60 (no sales plan); received 250 -> 1% = 2.50
    //   李四 cola 10 (boundary) -> tier 10-50: 2 x 10 / 5 = 4.00; U disk 300 above 200 -> top tier 3% = 9.00
    //        sales 327 -> tier 100-500: 20.00; no receipt plan
    //   赵丽 cola 6 -> 6.00; sales 18 below the lowest 100 -> 0
    //   王五 sold nothing; received 400 by 25 June -> tier 300-600: 10.00 (1400 in all)
    struct Want {
        int64_t id;
        double sales, back, goods, employee;
    };
    const std::vector<Want> want = {
        {kZhang, 201.6, 250, 11.6, 2.5}, {kLi, 327, 0, 13, 20}, {kZhao, 18, 0, 6, 0}, {kWang, 0, 1400, 0, 10}};
    const std::vector<P> period = {{"STARTDATE", Variant(EncodeDate(2026, 6, 1))},
                                   {"ENDDATE", Variant(EncodeDate(2026, 7, 1))},
                                   {"TREE_ID", Variant(int64_t(-1))},
                                   {"INCLUDESALEBILL", Variant(1)},
                                   {"INCLUDESALERETURNBILL", Variant(1)},
                                   {"INCLUDERETAILBILL", Variant(1)},
                                   {"INCLUDERETAILRETURNBILL", Variant(1)}};
    auto withMode = [&](int mode) {
        auto ps = period;
        ps.push_back({"LINEMODE", Variant(mode)});
        return Query(c, "P_PUSHMONEY_REPORT", ps);
    };
    {
        SCOPED_TRACE("line mode");
        auto t = withMode(1);
        std::map<int64_t, int> seen;
        for (t->First(); !t->Eof(); t->Next()) {
            const int64_t id = t->Value("OBJECTID").AsInt64Def(0);
            for (const auto& w : want) {
                if (w.id != id) continue;
                SCOPED_TRACE(id);
                ++seen[id];
                EXPECT_NEAR(t->Value("SUM_WITHDISCOUNT").AsDoubleDef(0), w.sales, 0.005);
                EXPECT_NEAR(t->Value("BACKMONEY").AsDoubleDef(0), w.back, 0.005);
                EXPECT_NEAR(t->Value("GOODSPUSHMONEY").AsDoubleDef(0), w.goods, 0.005);
                EXPECT_NEAR(t->Value("EMPLOYEEPUSHMONEY").AsDoubleDef(0), w.employee, 0.005);
                EXPECT_NEAR(t->Value("TOTALPUSHMONEY").AsDoubleDef(0), w.goods + w.employee, 0.005);
            }
        }
        for (const auto& w : want) EXPECT_EQ(seen[w.id], 1) << w.id;
    }
    {
        SCOPED_TRACE("tree mode: departments sum their employees");
        auto t = withMode(0);
        std::map<int64_t, std::vector<double>> got;
        for (t->First(); !t->Eof(); t->Next())
            if (text::Trim(t->Value("ISTYPE").AsStringDef("")) == "类")
                got[t->Value("OBJECTID").AsInt64Def(0)] = {t->Value("SUM_WITHDISCOUNT").AsDoubleDef(0),
                                                           t->Value("GOODSPUSHMONEY").AsDoubleDef(0),
                                                           t->Value("EMPLOYEEPUSHMONEY").AsDoubleDef(0),
                                                           t->Value("TOTALPUSHMONEY").AsDoubleDef(0)};
        ASSERT_TRUE(got.count(kSales) && got.count(kShop) && got.count(kStore));
        const std::vector<double> sales = {528.6, 24.6, 22.5, 47.1}, shop = {18, 6, 0, 6}, store = {0, 0, 10, 10};
        for (size_t i = 0; i < sales.size(); ++i) {
            EXPECT_NEAR(got[kSales][i], sales[i], 0.005) << i;
            EXPECT_NEAR(got[kShop][i], shop[i], 0.005) << i;
            EXPECT_NEAR(got[kStore][i], store[i], 0.005) << i;
        }
    }
    {
        SCOPED_TRACE("detail of 张三, one row per plan, tier and goods");
        auto t = Query(c, "P_PUSHMONEYDETAIL_REPORT",
                     {{"ABEGINDATE", Variant(EncodeDate(2026, 6, 1))},
                      {"AENDDATE", Variant(EncodeDate(2026, 7, 1))},
                      {"AEmployeeId", Variant(kZhang)}});
        struct Row {
            double lower, upper, push;
        };
        std::map<std::string, Row> rows;
        for (t->First(); !t->Eof(); t->Next()) {
            EXPECT_EQ(t->Value("AOPERATORNAME").AsStringDef(""), "张三");
            const std::string key = t->Value("APLANNAME").AsStringDef("") + "/" + t->Value("AGOODSNAME").AsStringDef("");
            rows[key] = Row{t->Value("ALIMIT1").AsDoubleDef(-1), t->Value("ALIMIT2").AsDoubleDef(-1),
                            t->Value("APUSHMONEY").AsDoubleDef(0)};
        }
        const std::map<std::string, Row> expected = {
            {"可乐数量提成/可口可乐", {0, 10, 8}},
            {"U盘金额提成/金士顿U盘", {100, 200, 3.6}},
            {"职员回款提成/", {0, 300, 2.5}}};
        ASSERT_EQ(rows.size(), expected.size());
        for (const auto& [key, r] : expected) {
            ASSERT_TRUE(rows.count(key)) << key;
            EXPECT_NEAR(rows[key].lower, r.lower, 0.0001) << key;
            EXPECT_NEAR(rows[key].upper, r.upper, 0.0001) << key;
            EXPECT_NEAR(rows[key].push, r.push, 0.005) << key;
        }
    }
    {
        SCOPED_TRACE("sales only: the return and the cash desk are left out");
        auto ps = period;
        ps[4].value = Variant(0);  // INCLUDESALERETURNBILL
        ps[5].value = Variant(0);  // INCLUDERETAILBILL
        ps.push_back({"LINEMODE", Variant(1)});
        auto t = Query(c, "P_PUSHMONEY_REPORT", ps);
        for (t->First(); !t->Eof(); t->Next()) {
            const int64_t id = t->Value("OBJECTID").AsInt64Def(0);
            // 张三 cola 10 -> tier 10-50: 4.00, U disk 3.60; 赵丽 sold nothing countable
            if (id == kZhang) {
                EXPECT_NEAR(t->Value("GOODSPUSHMONEY").AsDoubleDef(0), 7.6, 0.005);
            }
            if (id == kZhao) {
                EXPECT_NEAR(t->Value("GOODSPUSHMONEY").AsDoubleDef(0), 0, 0.005);
            }
        }
    }
    {
        SCOPED_TRACE("plan list of June: plans whose days overlap the month");
        auto t = Query(c, "PUSHMONEYPLAN",
                     {{"SHOPID", Variant(int64_t(2))},
                      {"BEGINDATE", Variant(EncodeDate(2026, 7, 1)), 3 /* pcLess */},
                      {"ENDDATE", Variant(EncodeDate(2026, 6, 1)), 4 /* pcMajorOrEqual */}},
                     false);
        std::set<int64_t> ids;
        for (t->First(); !t->Eof(); t->Next()) ids.insert(t->Value("ID_").AsInt64Def(0));
        EXPECT_EQ(ids, (std::set<int64_t>{880001, 880002, 880003, 880004}));
    }
    EXPECT_EQ(server.Stop(), 0);
    File f(DbOf(root));
    EXPECT_EQ(f.N("SELECT COALESCE(SUM(ABS(D.TAX)), 0) FROM BILLDETAIL D JOIN BILL B ON B.ID_ = D.BILL_ID "
                  "WHERE B.BILLDATE >= '2026-06-01'"),
              0)
        << "the figures by hand assume lines without tax";
    EXPECT_EQ(f.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(red)), 2);
}
