// The query service on the real qxServer with a copy of the demo database: every
// report dataset opens with the columns docs/reports.md lists; reports after
// bills posted through the bill and retail services add up to the test's own
// sums over the bills, the stock and the vouchers (read from the file after the
// server stopped); the warnings answer the figures prepared in the file; client
// conditions that are not of the allowed forms are refused.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "qxBillTestClient.h"
#include "qxDataStream.h"
#include "qxFormat.h"
#include "qxLibrary_Intf.h"
#include "qxMessage.h"
#include "qxText.h"

using namespace qx;
using namespace std::chrono_literals;

namespace {

using test::Client;
using test::DbOf;
using test::File;
using test::Head;
using test::Line;
using test::NewAndSave;
using test::PostInfo;
using test::ServerMessage;

// The year the demo bills lie in.
const TDateTime kYearStart = EncodeDate(2026, 1, 1);
// The test's own sums treat the two days as a half-open range, from 2026-01-01 up to but without
// 2027-01-01, so a change of the year has to be made in their SQL texts as well.
const TDateTime kYearEnd = EncodeDate(2027, 1, 1);

// A proxy that calls the stored-procedure query by the name some callers spell.
class LowerCaseProxy : public services::TqxQueryService_Proxy {
public:
    using TqxQueryService_Proxy::TqxQueryService_Proxy;
    // Builds the request by hand because the method name differs in its last letter from the
    // ExecuteQueryBySP the other tests call. The parameter names ADataSetName and AParamList and
    // the answer's Result are written out here, so they must follow the service's wire names. The
    // list stays the caller's; the binary read from the answer becomes the caller's.
    std::unique_ptr<remoting::Binary> ExecuteQueryBySp(const std::string& name, const services::qxQueryParamList* list) {
        remoting::Message req = NewRequest("ExecuteQueryBySp");
        remoting::WriteParam(req, "ADataSetName", name);
        remoting::WriteParam(req, "AParamList", list);
        remoting::Message resp = Dispatch(std::move(req));
        return remoting::ReadParam<std::unique_ptr<remoting::Binary>>(resp, "Result");
    }
};

// Adds the query service on the channel the base client already holds, so one object can post
// bills and then read the reports about them. The base is built first, which is why ch can be used
// in the constructor's body.
struct QueryClient : Client {
    std::shared_ptr<services::IqxQueryService> query;
    explicit QueryClient(uint16_t port) : Client(port) { query = services::CoqxQueryService::Create(ch); }
};

// One entry of a request before it is turned into the service's own list. The defaults let a plain
// parameter be written as name and value; a free condition sets text to true and carries the whole
// condition in value, such as "BILLTYPE_ID = 109 AND BILLSTATUS IN (1, 2)".
struct P {
    std::string name;
    Variant value;
    int condition = 0;
    bool text = false;
};

// Keeps the order of the entries, which matters to the server: it refuses an "Order by" that is
// followed by another entry. The service calls take the address of the list, so callers first
// store the result in a variable.
services::qxQueryParamList Params(const std::vector<P>& ps) {
    services::qxQueryParamList list;
    for (const auto& p : ps) {
        auto* e = list.Add();
        e->ParamName = p.name;
        e->ParamValue = p.value;
        e->Condition = p.condition;
        e->IsTextCondition = p.text;
    }
    return list;
}

// The name must be the one the table has in the answer, which can differ from the name sent: a
// request with a trailing blank is answered by a table without it.
std::unique_ptr<data::DataTable> Table(const remoting::Binary& b, const std::string& name) {
    return data::DataStreamReader(b.data).ReadTable(name);
}

// Lets the server's errors pass through as exceptions, so a test can wrap the whole call in
// ServerMessage and compare the text.
std::unique_ptr<data::DataTable> BySP(QueryClient& c, const std::string& name, const std::vector<P>& ps) {
    auto list = Params(ps);
    return Table(*c.query->ExecuteQueryBySP(name, &list), name);
}

// The year's range and the tree or list mode, as a tree query sends them.
std::vector<P> Year(int lineMode, int64_t tree = -1) {
    // The tests use LINEMODE 1 for the flat list with one row per object and LINEMODE 0 for the
    // tree, whose rows are classes. A TREE_ID of -1 asks from the root, so nothing is left out by
    // class.
    return {{"STARTDATE", Variant(kYearStart)}, {"ENDDATE", Variant(kYearEnd)},
            {"TREE_ID", Variant(tree)},          {"LINEMODE", Variant(lineMode)}};
}

// Per object id: the named figures of a report's object rows.
std::map<int64_t, std::vector<double>> ByObject(data::DataTable& t, const std::vector<std::string>& fields,
                                                bool classes = false) {
    // Several rows of one object are added up and a null figure counts as 0, so the result does
    // not depend on how many rows a report spreads an object over. Moves the table's cursor to its
    // end.
    std::map<int64_t, std::vector<double>> out;
    for (t.First(); !t.Eof(); t.Next()) {
        // A row is a class row when ISTYPE, trimmed of padding, is "类". The comparison with the
        // flag keeps one kind: with classes false a class row gives true != false and is skipped,
        // with classes true the object rows are.
        if ((text::Trim(t.Value("ISTYPE").AsStringDef("")) == "类") != classes) continue;
        auto& v = out[t.Value("OBJECTID").AsInt64()];
        // A new id starts with zeros here; for an id already seen the size is right and the resize
        // leaves its sums alone.
        v.resize(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) v[i] += t.Value(fields[i]).AsDoubleDef(0);
    }
    return out;
}

// Per first column: the other columns of a query on the file.
std::map<int64_t, std::vector<double>> Sums(File& f, const std::string& sql) {
    // Unlike ByObject this appends instead of adding, so the SQL must return one row per id, as
    // the GROUP BY 1 of most callers ensures. A second row for an id would lengthen its vector and
    // shift nothing into the sums.
    std::map<int64_t, std::vector<double>> out;
    fb::Transaction tr(f.att);
    fb::Statement st(tr, sql);
    st.Execute();
    while (st.Fetch()) {
        auto& v = out[st.Get(0).AsInt64()];
        for (int c = 1; c < st.ColumnCount(); ++c) v.push_back(st.Get(c).AsDoubleDef(0));
    }
    tr.Commit();
    return out;
}

void ExpectSame(const std::map<int64_t, std::vector<double>>& got, const std::map<int64_t, std::vector<double>>& want,
                const std::string& what) {
    // Equal sizes together with every wanted id being found below mean that both sides hold the
    // same ids, so an extra report row fails too. The ASSERTs leave this helper only; the calling
    // test goes on with its next comparison.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (const auto& [id, values] : want) {
        auto it = got.find(id);
        ASSERT_NE(it, got.end()) << what << ": object " << id;
        // Walks the wanted columns, so the report side must have been read with at least as many
        // fields, in the same order as the columns of the SQL. The tolerance covers the rounding
        // of money read as double.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(it->second[i], values[i], 0.0001) << what << ": object " << id << " column " << i;
    }
}

// The reports as docs/reports.md lists them: name, kind, parameters, columns.
struct Doc {
    std::string name, kind;
    std::vector<std::string> params, columns;
};
// Reads line by line: a numbered heading starts a new entry, and the lines after it fill the last
// entry. A document that cannot be opened gives an empty list, which the caller's check of the
// count turns into a failure.
std::vector<Doc> ReadReportsDoc() {
    std::ifstream in(QX_SOURCE_DIR "/docs/reports.md");
    std::vector<Doc> docs;
    std::string line;
    const std::regex head(R"(^## \d+\. (\S+)$)");
    // Splits at commas and keeps the first word of each item, so "STARTDATE TIMESTAMP, ENDDATE
    // TIMESTAMP" gives STARTDATE and ENDDATE, and "none" gives an empty list. A comma inside an
    // item, as in a type with a scale, would be taken for a separator.
    auto list = [](const std::string& s) {
        std::vector<std::string> out;
        std::stringstream items(s);
        for (std::string item; std::getline(items, item, ',');) {
            std::string name = text::Trim(item);
            name = name.substr(0, name.find(' '));
            if (!name.empty() && name != "none;" && name != "none") out.push_back(name);
        }
        return out;
    };
    std::smatch m;
    while (std::getline(in, line)) {
        // A heading such as "## 3. SALEREPORT_BILL" yields SALEREPORT_BILL. The test for an empty
        // list has to come before the others, because they write to docs.back(), which does not
        // exist until the first heading. The numbers 8, 14 and 11 are the lengths of the prefixes
        // and must change with them.
        if (std::regex_match(line, m, head)) docs.push_back({m[1], "", {}, {}});
        else if (docs.empty()) continue;
        else if (line.rfind("- kind: ", 0) == 0) docs.back().kind = line.substr(8);
        else if (line.rfind("- parameters: ", 0) == 0) docs.back().params = list(line.substr(14));
        else if (line.rfind("- columns: ", 0) == 0) docs.back().columns = list(line.substr(11));
    }
    return docs;
}

}  // namespace

// Runs through the document rather than a list in the code: each entry supplies the dataset name,
// the parameters to send and the columns to expect. A report added to or removed from the document
// therefore also needs the count below changed.
TEST(QueryService, EveryReportOpensWithTheDocumentedColumnsAndTheDemoFillsTheFamilies) {
    const auto docs = ReadReportsDoc();
    ASSERT_EQ(docs.size(), 149u);
    // Reports that the demo's month of bills must fill.
    const std::set<std::string> filled = {
        "P_REPORT_SALE_GOODS", "P_REPORT_SALE_GOODS_DT", "P_REPORT_SALERETURN_GOODS", "P_REPORT_PURCHASE_GOODS",
        "P_REPORT_PURCHASERETURN_GOODS", "P_REPORT_LOSS", "P_REPORT_MOVEGOODS", "P_REPORT_STOCK",
        "P_REPORT_STOCK_DETAIL", "P_REPORT_PARTNERACCOUNT", "P_REPORT_PARTNERACCOUNTBYDETAIL", "P_REPORT_CASHBANK",
        "P_REPORT_BACKMONEYBYPARTNER", "P_REPORT_RETAILMONEY", "P_REPORT_RETAILDETAILMONEY", "P_REPORT_VIPCONSUME",
        "P_PUSHMONEY_REPORT", "P_REPORT_SEQUENCETRACK", "P_R_SEQUENCESTOCK", "P_REPORT_BATCHTRACK",
        "P_REPORT_BUSINESSPERDAY", "SALEREPORT_BILL", "SALECOSTREPORT", "BillSearch", "SYSCLASS", "CUSTOMIZE_SALE_GOODS",
        "P_REPORT_PROFITLOSS", "P_REPORT_BALANCESHEET"};
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    QueryClient c(server.Port());
    for (const auto& d : docs) {
        SCOPED_TRACE(d.name);
        std::vector<P> ps;
        // Sends just the parameters that need a value: dates are recognised by a part of the name,
        // so STARTDATE and ASTARTDATE both get the start of the year. Those that match no branch
        // are left out of the request altogether.
        for (const auto& p : d.params) {
            const std::string u = text::UpperAscii(p);
            if (u.find("STARTDATE") != std::string::npos || u.find("BEGINDATE") != std::string::npos)
                ps.push_back({p, Variant(kYearStart)});
            else if (u.find("ENDDATE") != std::string::npos) ps.push_back({p, Variant(kYearEnd)});
            else if (u == "TREE_ID") ps.push_back({p, Variant(int64_t(-1))});
            else if (u == "PARTNER_ID" && d.name == "P_REPORT_PARTNERACCOUNTBYDETAIL")
                ps.push_back({p, Variant(int64_t(10408))});
        }
        auto list = Params(ps);
        std::unique_ptr<remoting::Binary> b;
        try {
            // An entry without parameters is opened as a plain dataset, one with parameters as a
            // stored procedure. The choice depends on the documented parameters, so "none" in the
            // document also decides which service method is tested.
            b = d.params.empty() ? c.query->ExecuteQuery(d.name, &list) : c.query->ExecuteQueryBySP(d.name, &list);
        } catch (const std::exception& e) {
            // Records the failure and moves on, so one report that does not open does not hide the
            // state of those after it.
            ADD_FAILURE() << e.what();
            continue;
        }
        auto t = Table(*b, d.name);
        std::vector<std::string> got;
        for (const auto& f : t->Fields()) got.push_back(f.name);
        // Compares the names in order, so a column that has merely moved fails as well.
        EXPECT_EQ(got, d.columns);
        // A report outside the set may come back empty; for it the columns alone are checked.
        if (filled.count(d.name)) {
            EXPECT_GT(t->RecordCount(), 0);
        }
    }
    // The session's shop overrides the client's, the session id is the server's.
    auto other = BySP(c, "P_REPORT_SALE_GOODS", {{"SHOPID", Variant(int64_t(99))}, {"SESSION_ID", Variant(int64_t(-5))},
                                                {"LINEMODE", Variant(1)}, {"NOSUCHPARAM", Variant(1)}});
    // NOSUCHPARAM does not stop the call: the stored-procedure query still answers when it is sent
    // a name the report does not have. ExecuteQuery is stricter and refuses an unknown column, as
    // a later test checks.
    EXPECT_GT(other->RecordCount(), 0);
    EXPECT_EQ(server.Stop(), 0);
}

// Posts a small set of bills, reads five reports into maps and stops the server; then the same
// figures are summed by SQL on the database file. The maps are declared outside the server's block
// because they are compared after it has ended.
TEST(QueryService, ReportsAfterPostingAddUpToTheBillsStockAndVouchers) {
    test::ServerRoot root;
    std::map<int64_t, std::vector<double>> sale, saleTreeClasses, purchase, stock, partners;
    std::map<int64_t, std::vector<double>> saleTreeAll;
    int64_t redSale = 0, phoneRows = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        QueryClient c(server.Port());
        // Noon on 2 March 2026: a whole number is a day and the fraction its time. The bills fall
        // well inside the year asked for.
        const TDateTime day = EncodeDate(2026, 3, 2) + 0.5;
        // Saving and posting are separate calls; the post information is fetched for the id that
        // saving returned, so the order cannot be changed.
        auto post = [&](const std::string& type, const Head& h, const std::vector<Line>& lines, double paid) {
            auto s = NewAndSave(c, type, h, lines, paid);
            auto info = PostInfo(c, s.id);
            c.bill->PostBill(&info);
            return s.id;
        };
        // The head's amount is the sum of its lines: 200 * 2.0 + 20 * 15.0 = 700, of which 100 is
        // paid. In the sale below it is 100 * 2.7 + 4 * 15.0 = 330. A line ends with 1 when goods
        // come in and with -1 when they go out, so the return carries 1 like the purchase.
        post("Purchase", {41, 10401, 1, 700, 100, day}, {{10301, 10301, 200, 2.0, 1}, {10311, 10311, 20, 15.0, 1}}, 100);
        post("Sale", {109, 10404, 1, 330, 0, day}, {{10301, 10301, 100, 2.7, -1}, {10311, 10311, 4, 15.0, -1}}, 0);
        post("SaleReturn", {110, 10404, 1, 27, 0, day}, {{10301, 10301, 10, 2.7, 1}}, 0);
        // This bill is posted and then posted again with the red flag. It is the one sale of goods
        // 10310 here, so its effect on the report can be seen apart from the others.
        redSale = post("Sale", {109, 10405, 1, 3000, 0, day}, {{10310, 10310, 1, 3000, -1}}, 0);
        auto red = PostInfo(c, redSale, true);
        c.bill->PostBill(&red);
        // a cash-desk sale of cola, posted as it is saved
        test::RetailSale(c, 10501, day, 10301, 6, 3);

        const std::vector<std::string> saleCols = {"SALE_COUNT", "SUM_WITHTAX", "SUM_COST"};
        auto list = BySP(c, "P_REPORT_SALE_GOODS", Year(1));
        sale = ByObject(*list, saleCols);
        // Either 0 or 1, as a map holds an id once. The red-worded sale must leave no row for the
        // phone at all; a row with zero sums would count as 1.
        phoneRows = static_cast<int64_t>(sale.count(10310));
        auto tree = BySP(c, "P_REPORT_SALE_GOODS", Year(0));
        // The same tree is read twice, once for its class rows and once for its object rows, which
        // can be done because ByObject starts from the first row each time.
        saleTreeClasses = ByObject(*tree, saleCols, true);
        saleTreeAll = ByObject(*tree, saleCols);
        purchase = ByObject(*BySP(c, "P_REPORT_PURCHASE_GOODS", Year(1)), {"QTY", "SUM_WITHTAX"});
        stock = ByObject(*BySP(c, "P_REPORT_STOCK", Year(1)), {"QTY", "COSTSUM"});
        partners = ByObject(*BySP(c, "P_REPORT_PARTNERACCOUNT", Year(1)), {"RECIEVE", "PAY"});
        EXPECT_EQ(server.Stop(), 0);
    }
    // Opened after the server has stopped, so the sums see what it left in the file.
    File f(DbOf(root));
    // Sales and returns of the year, without red-worded bills and their copies.
    ExpectSame(sale,
               Sums(f, "SELECT D.BASEGOODSID, SUM(-D.INOUT * D.QTY * D.GOODSRATE), SUM(-D.INOUT * D.TOTALMONEY), "
                       "SUM(-D.INOUT * ABS(D.COSTSUM)) FROM BILLDETAIL D JOIN BILL B ON B.ID_ = D.BILL_ID "
                       "WHERE B.BILLSTATUS = 1 AND B.SPECIAL_ID IS NULL AND B.BILLTYPE_ID IN (109, 110, 1670, 1671, 1672) "
                       "AND B.BILLDATE >= '2026-01-01' AND B.BILLDATE < '2027-01-01' GROUP BY 1"),
               "P_REPORT_SALE_GOODS");
    EXPECT_EQ(phoneRows, 0) << "the red-worded sale of the phone is gone";
    // Red-wording sets the first bill to status 2, so the BILLSTATUS = 1 in the sums drops it,
    // while SPECIAL_ID IS NULL drops its copy.
    EXPECT_EQ(f.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(redSale)), 2);
    // Each class row of the tree sums its subtree's goods in the list.
    for (const auto& [cls, values] : saleTreeClasses) {
        // P_CLASSTREE gives the ids of a whole subtree, so a goods in a nested class is added to
        // that class and to each class above it. The list report read earlier is the source of the
        // figures, which ties the two modes of the report together.
        std::vector<double> want(values.size());
        for (const auto& [goods, v] : sale)
            if (f.N("SELECT COUNT(*) FROM GOODS G WHERE G.ID_ = " + std::to_string(goods) +
                    " AND G.GOODSCLASS_ID IN (SELECT ID_ FROM P_CLASSTREE(" + std::to_string(cls) + "))") > 0)
                for (size_t i = 0; i < v.size(); ++i) want[i] += v[i];
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(values[i], want[i], 0.0001) << "class " << cls;
    }
    EXPECT_TRUE(saleTreeAll.empty()) << "every demo goods lies in a class below the root";
    EXPECT_FALSE(saleTreeClasses.empty());
    // Here INOUT keeps its sign, the reverse of the sales: a purchase counts up and a return of
    // type 107 counts down. QTY * GOODSRATE turns the unit on the bill into base units.
    ExpectSame(purchase,
               Sums(f, "SELECT D.BASEGOODSID, SUM(D.INOUT * D.QTY * D.GOODSRATE), SUM(D.INOUT * D.TOTALMONEY) "
                       "FROM BILLDETAIL D JOIN BILL B ON B.ID_ = D.BILL_ID WHERE B.BILLSTATUS = 1 AND B.SPECIAL_ID IS NULL "
                       "AND B.BILLTYPE_ID IN (41, 107) AND B.BILLDATE >= '2026-01-01' AND B.BILLDATE < '2027-01-01' "
                       "GROUP BY 1"),
               "P_REPORT_PURCHASE_GOODS");
    // Stock has no shop of its own in this query; the storehouse supplies it, and goods lying in
    // several storehouses of shop 2 are summed into one row.
    ExpectSame(stock,
               Sums(f, "SELECT K.GOODSID, SUM(K.QTY), SUM(K.COSTSUM) FROM STOCK K JOIN STOREHOUSE H "
                       "ON H.ID_ = K.STOREHOUSE_ID WHERE H.SHOP_ID = 2 GROUP BY 1"),
               "P_REPORT_STOCK");
    // What a partner owes is the opening figure plus debit less credit on account 1131; what is
    // owed to it is the opening figure plus credit less debit on 2121. COALESCE is needed because
    // a partner without vouchers has a null sum, which would make the whole figure null. Each
    // partner of shop 2 needs a report row, even one with zeros.
    ExpectSame(partners,
               Sums(f, "SELECT F.PARTNER_ID, F.INIRECIEVE + COALESCE((SELECT SUM(C.DEBIT - C.CREDIT) FROM CREDENCE C "
                       "JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID WHERE A.CODE_ = '1131' AND C.PARTNER_ID = F.PARTNER_ID), 0), "
                       "F.INIPAY + COALESCE((SELECT SUM(C.CREDIT - C.DEBIT) FROM CREDENCE C JOIN ACCOUNT A "
                       "ON A.ID_ = C.ACCOUNT_ID WHERE A.CODE_ = '2121' AND C.PARTNER_ID = F.PARTNER_ID), 0) "
                       "FROM PARTNERFINACIAL F WHERE F.SHOP_ID = 2"),
               "P_REPORT_PARTNERACCOUNT");
}

// The sale lines behind the goods summary: one row a line of the demo's sales,
// retail sales and returns, in bill date, bill and line order, each goods adding up
// to its lines; a goods, a goods class or a storehouse keeps only its lines.
TEST(QueryService, SaleLinesByGoodsComeInBillOrderAndAddUpToTheLines) {
    test::ServerRoot root;
    struct Case { const char* what; std::vector<P> ps; const char* where; };
    // Each case states one filter twice, as report parameters and as SQL that is appended to a
    // WHERE and so begins with AND. The storehouse case takes the first one set among the line's
    // destination, the line's source, the bill's destination and the bill's source; NULLIF makes a
    // 0 count as not set.
    const std::vector<Case> cases = {
        {"all", {}, ""},
        {"goods 10301", {{"OBJECTID", Variant(int64_t(10301))}}, " AND D.BASEGOODSID = 10301"},
        {"class 10202", {{"TREE_ID", Variant(int64_t(10202))}}, " AND G.GOODSCLASS_ID = 10202"},
        {"storehouse 1", {{"STOREHOUSE_ID", Variant(int64_t(1))}},
         " AND COALESCE(NULLIF(D.DESTSTOREHOUSE_ID, 0), NULLIF(D.SRCSTOREHOUSE_ID, 0), NULLIF(B.DESTSTOREHOUSE_ID, 0), "
         "B.SRCSTOREHOUSE_ID) = 1"},
    };
    std::vector<std::map<int64_t, std::vector<double>>> got;
    std::vector<std::vector<std::pair<double, int64_t>>> order;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        QueryClient c(server.Port());
        for (const auto& k : cases) {
            std::vector<P> ps = {{"STARTDATE", Variant(kYearStart)}, {"ENDDATE", Variant(kYearEnd)}};
            ps.insert(ps.end(), k.ps.begin(), k.ps.end());
            auto t = BySP(c, "P_REPORT_SALE_GOODS_DT", ps);
            // The two references point into vectors that grow with the next case, so they must not
            // be kept beyond this round of the loop.
            auto& sums = got.emplace_back();
            auto& keys = order.emplace_back();
            for (t->First(); !t->Eof(); t->Next()) {
                auto& v = sums[t->Value("GOODSID").AsInt64()];
                v.resize(4);
                // The first figure counts rows and is compared with COUNT(*), so a line that is
                // missing or doubled shows even when its amounts are zero.
                v[0] += 1;
                v[1] += t->Value("QTY").AsDoubleDef(0);
                v[2] += t->Value("TOTALMONEY").AsDoubleDef(0);
                v[3] += t->Value("PROFIT").AsDoubleDef(0);
                keys.push_back({t->Value("BILLDATE").AsDoubleDef(0), t->Value("BILLID").AsInt64()});
            }
        }
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // Pairs compare by date and then by bill id, and equal neighbours are allowed, so the
        // several lines of one bill pass.
        EXPECT_TRUE(std::is_sorted(order[i].begin(), order[i].end()));
        // Status 2 is included and SPECIAL_ID is not tested, so unlike the goods summary these
        // lines keep red-worded bills. Profit is the amount without tax less the cost: a sale line
        // of 270 with tax 0 and cost 200 gives 270 - 200 = 70, a return of 27 with cost 20 gives
        // -27 + 20 = -7. A GOODSRATE of 0 or null counts as 1.
        ExpectSame(got[i],
                   Sums(f, std::string("SELECT D.GOODS_ID, COUNT(*), SUM(-D.INOUT * D.QTY * COALESCE(NULLIF(D.GOODSRATE, 0), 1)), "
                                       "SUM(-D.INOUT * D.TOTALMONEY), SUM(-D.INOUT * (D.TOTALMONEY - COALESCE(D.TAX, 0)) "
                                       "+ D.INOUT * IIF(D.QTY < 0, -1, 1) * ABS(COALESCE(D.COSTSUM, 0))) "
                                       "FROM BILLDETAIL D JOIN BILL B ON B.ID_ = D.BILL_ID JOIN GOODS G ON G.ID_ = D.BASEGOODSID "
                                       "WHERE B.BILLSTATUS IN (1, 2) AND B.BILLTYPE_ID IN (109, 110, 1670, 1671, 1672) "
                                       "AND COALESCE(B.SRCSHOP_ID, 2) = 2 AND D.BASEGOODSID > 0 "
                                       "AND B.BILLDATE >= '2026-01-01' AND B.BILLDATE < '2027-01-01'") +
                           cases[i].where + " GROUP BY 1"),
                   cases[i].what);
    }
    // Two empty results would compare as equal, so the unfiltered case must have rows, and the
    // filter on one goods must leave fewer goods than that.
    EXPECT_FALSE(got[0].empty());
    EXPECT_LT(got[1].size(), got[0].size());
}

// Measures the cola moved today before and after four postings and compares the difference, so
// movements already in the demo do not matter. The second part sends start and end in the wrong
// order to reports and service methods alike.
TEST(QueryService, StockSumsCancelARedWordedBillAndDatedReportsRefuseABackwardsPeriod) {
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    QueryClient c(server.Port());
    // The whole part of the time is today's midnight, so the period runs from it to the next
    // midnight.
    const TDateTime today(std::floor(Now().value));
    const std::vector<P> day = {{"STARTDATE", Variant(today)},
                                {"ENDDATE", Variant(TDateTime(today.value + 1))},
                                {"TREE_ID", Variant(int64_t(-1))},
                                {"LINEMODE", Variant(1)}};
    auto colaInOut = [&] {
        auto m = ByObject(*BySP(c, "P_REPORT_STOCK", day), {"INQTY", "OUTQTY"});
        // Before the first movement the report may have no row for cola; that counts as nothing in
        // and nothing out.
        return m.count(10301) ? m[10301] : std::vector<double>{0, 0};
    };
    const auto before = colaInOut();
    // Takes the id of a saved bill, so the same purchase can be posted and then posted again as
    // red.
    auto post = [&](int64_t bill, bool red = false) {
        auto p = PostInfo(c, bill, red);
        c.bill->PostBill(&p);
    };
    // 100 in and red-worded, 100 in again, 30 out: 100 came in and 30 went out
    const int64_t first = NewAndSave(c, "Purchase", {41, 10401, 1, 200, 0}, {{10301, 10301, 100, 2.0, 1}}, 0).id;
    post(first);
    post(first, true);
    post(NewAndSave(c, "Purchase", {41, 10401, 1, 200, 0}, {{10301, 10301, 100, 2.0, 1}}, 0).id);
    post(NewAndSave(c, "Sale", {109, 10404, 1, 75, 0}, {{10301, 10301, 30, 2.5, -1}}, 0).id);
    const auto after = colaInOut();
    // The red posting has to lower the incoming sum. If it were counted as goods going out, the
    // differences would be 200 in and 130 out.
    EXPECT_NEAR(after[0] - before[0], 100, 1e-9) << "INQTY";
    EXPECT_NEAR(after[1] - before[1], 30, 1e-9) << "OUTQTY";

    const std::string refused = "开始日期不能晚于结束日期！";
    for (const char* report : {"P_REPORT_STOCK", "P_REPORT_SALE_GOODS", "P_REPORT_PARTNERACCOUNT"}) {
        auto list = Params({{"STARTDATE", Variant(kYearEnd)},
                            {"ENDDATE", Variant(kYearStart)},
                            {"TREE_ID", Variant(int64_t(-1))},
                            {"LINEMODE", Variant(1)}});
        EXPECT_EQ(ServerMessage([&] { c.query->ExecuteQueryBySP(report, &list); }), refused) << report;
    }
    EXPECT_EQ(ServerMessage([&] { c.query->GetPromotions(kYearEnd, kYearStart, -1, -1, -1); }), refused);
    EXPECT_EQ(ServerMessage([&] { c.query->GetBatchList(10305, Variant(int64_t(10501)), true, kYearEnd, kYearStart); }),
              refused);
    EXPECT_EQ(server.Stop(), 0);
}

// Prepares limits and due dates in the file, works out the expected figures by SQL and closes the
// file before the server starts. The service's answers are then checked against those figures.
TEST(QueryService, WarningsAndPositionsAnswerThePreparedFigures) {
    test::ServerRoot root;
    double teaQty = 0, teaCost = 0;
    int64_t overdue = 0, unsettledSales = 0;
    {
        File f(DbOf(root));
        // Only the shop-wide limit of cola is crossed; the storehouses' limits are kept.
        f.Exec("INSERT INTO STOCKLIMIT (ID_, GOODS_ID, STOREHOUSE_ID, UPLIMIT, DOWNLIMIT) VALUES (990001, 10301, -2, 10, 0)");
        // The expected count of 1 means that neither this row with both limits 0 nor the one with
        // an upper limit of 100000 may raise a warning.
        f.Exec("INSERT INTO STOCKLIMIT (ID_, GOODS_ID, STOREHOUSE_ID, UPLIMIT, DOWNLIMIT) VALUES (990002, 10301, 1, 0, 0)");
        f.Exec("INSERT INTO STOCKLIMIT (ID_, GOODS_ID, STOREHOUSE_ID, UPLIMIT, DOWNLIMIT) VALUES (990003, 10303, 1, 100000, 0)");
        // One customer over its credit, one within.
        f.Exec("UPDATE PARTNERFINACIAL SET MAXRECIEVE = 100 WHERE PARTNER_ID = 10404");
        f.Exec("UPDATE PARTNERFINACIAL SET MAXRECIEVE = 100000 WHERE PARTNER_ID = 10405");
        // Two bills past their hoped-for date, the others not yet due.
        f.Exec("UPDATE BILL SET HOPEDATE = CURRENT_DATE + 30 WHERE HOPEDATE IS NOT NULL");
        // Must follow the update above, which would otherwise push these two bills 30 days ahead
        // again. Dates relative to CURRENT_DATE keep the result the same on whatever day the test
        // runs.
        f.Exec("UPDATE BILL SET HOPEDATE = CURRENT_DATE - 3 WHERE ID_ IN (11002, 11006)");
        overdue = static_cast<int64_t>(f.N("SELECT COUNT(*) FROM BILL WHERE HOPEDATE < CURRENT_DATE AND LEFTMONEY <> 0 "
                                           "AND BILLSTATUS = 1"));
        unsettledSales = static_cast<int64_t>(
            f.N("SELECT COUNT(*) FROM BILL B JOIN BILLTYPETRAIT T ON T.BILLTYPE_ID = B.BILLTYPE_ID AND "
                "T.REPORTGROUP = 'SALE' AND T.OPENMONEY = 'TRADE' AND T.OPENSIGN = 1 WHERE B.BILLSTATUS = 1 AND "
                "B.SPECIAL_ID IS NULL AND B.LEFTMONEY <> 0"));
        // Tea in the main storehouse before 11 January: the initial stock and the bills before.
        teaQty = f.N("SELECT INIQTY FROM STOCK WHERE GOODSID = 10312 AND STOREHOUSE_ID = 1") +
                 f.N("SELECT SUM(D.INOUT * D.QTY * D.GOODSRATE) FROM BILLDETAIL D JOIN BILL B ON B.ID_ = D.BILL_ID "
                     "WHERE B.BILLSTATUS = 1 AND D.BASEGOODSID = 10312 AND B.BILLDATE < '2026-01-11' "
                     "AND B.SRCSTOREHOUSE_ID = 1 AND B.BILLTYPE_ID IN (41, 107)");
        // The cost comes from the stock movements and not from the bill lines, with the same
        // goods, storehouse and last day as the quantity.
        teaCost = f.N("SELECT INICOSTSUM FROM STOCK WHERE GOODSID = 10312 AND STOREHOUSE_ID = 1") +
                  f.N("SELECT SUM(M.COSTSUM) FROM STOCKMOVE M JOIN BILL B ON B.ID_ = M.BILL_ID WHERE M.GOODSID = 10312 "
                      "AND M.STOREHOUSE_ID = 1 AND B.BILLDATE < '2026-01-11'");
    }
    // Checks the prepared data itself: if one of the two bills were settled or not posted, the
    // count would be wrong before the service is asked.
    EXPECT_EQ(overdue, 2);
    EXPECT_DOUBLE_EQ(teaQty, 216);  // 20 boxes bought, 2 returned, 12 bottles a box
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    QueryClient c(server.Port());
    // Start values the service is not expected to answer, so a call that leaves them untouched
    // fails.
    int32_t count = -1;
    int64_t store = 0;
    c.query->CheckStockWarn(2, count, store);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(store, -2) << "the shop-wide limit answers the negated shop id";
    // The storehouse answered by the check is passed on as it is: the negative id leads to the
    // shop-wide warning rows.
    auto warned = Table(*c.query->GetStockWarnData(store, 2), "STOCKWARNINALLSTOREHOUSE");
    ASSERT_EQ(warned->RecordCount(), 1);
    EXPECT_EQ(warned->Value("WARNTYPE").AsString(), "上限报警");
    EXPECT_EQ(c.query->CheckPartnerAccountWarn(2), 1);
    EXPECT_EQ(c.query->CheckOverLimitDayWarn(2), overdue);
    EXPECT_EQ(c.query->GetTipBillCount(7), unsettledSales);
    // Asks for goods 10313, while the figures were summed for its base goods 10312. The day given
    // is not included: the SQL takes bills dated before 2026-01-11.
    auto pre = c.query->GetPreGoodsStockInfo(10313, 1, 2, EncodeDate(2026, 1, 11));
    EXPECT_DOUBLE_EQ(pre->Qty, teaQty) << "a unit row counts for its base goods";
    EXPECT_NEAR(pre->CostSum.ToDouble(), teaCost, 0.0001);
    auto tree = Table(*c.query->GetTreeDataSet(1), "SYSCLASS");
    EXPECT_GT(tree->RecordCount(), 0);
    for (tree->First(); !tree->Eof(); tree->Next()) EXPECT_EQ(tree->Value("CLASSTYPE").AsString(), "GOODSCLASS");
    // ServerMessage gives "(no error)" when nothing is thrown, so this asks for some error without
    // fixing its words.
    EXPECT_NE(ServerMessage([&] { c.query->GetTreeDataSet(9); }), "(no error)");
    // Finding the text at position 0 means the message starts with it; what follows is left open.
    EXPECT_EQ(ServerMessage([&] { c.query->SetCheckedFlag(1, 11001, 5); }).rfind("设置对账错误!", 0), 0u);
    EXPECT_EQ(server.Stop(), 0);
}

// Sends conditions in refused and in allowed forms through the same two query methods, and counts
// the bills in the file before and after.
TEST(QueryService, ConditionsOutsideTheAllowedFormsAreRefusedAndNothingChanges) {
    test::ServerRoot root;
    double bills = 0;
    {
        File f(DbOf(root));
        bills = f.N("SELECT COUNT(*) FROM BILL");
    }
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        QueryClient c(server.Port());
        auto run = [&](const std::vector<P>& ps) {
            return ServerMessage([&] {
                auto list = Params(ps);
                c.query->ExecuteQuery("BillSearch", &list);
            });
        };
        const std::string refused = "不是允许的形式";
        // This text is balanced only when it is set inside brackets: it closes one pair and opens
        // another, which would make the whole filter true.
        EXPECT_NE(run({{"", Variant("1=1) OR (1=1"), 0, true}}).find(refused), std::string::npos);
        EXPECT_NE(run({{"Order by", Variant("1; DELETE FROM BILL")}}).find(refused), std::string::npos);
        // The order comes first here and a condition after it, so the refusal is about the
        // position and not about the column.
        EXPECT_EQ(run({{"Order by", Variant("BILLDATE")}, {"BILLTYPE_ID", Variant(int64_t(109))}}),
                  "Order by 参数只能在最后！");
        EXPECT_NE(run({{"NOSUCHCOLUMN", Variant(1)}}).find("不存在"), std::string::npos);
        // a value longer than its column is named by the condition it came with, typed or in a text
        EXPECT_EQ(run({{"BILLCODE", Variant(std::string(300, 'a'))}}), "“BILLCODE”最多60个字符");
        EXPECT_EQ(run({{"", Variant("BILLCODE = '" + std::string(300, 'a') + "'"), 0, true}}), "“BILLCODE”最多60个字符");
        // The overlong value stands in one branch of an OR, so the length is checked for a part of
        // a text condition too. NAME_ allows 100 characters where BILLCODE allows 60: the limit
        // goes with the column.
        auto longName = Params({{"", Variant("NAME_ = '" + std::string(300, 'a') + "' OR PY_ IS NULL"), 0, true}});
        EXPECT_EQ(ServerMessage([&] { c.query->ExecuteQuery("STOREHOUSE", &longName); }), "“NAME_”最多100个字符");
        // The allowed forms run: a text condition on the dataset's columns and a last order.
        auto ok = Params({{"", Variant("BILLTYPE_ID = 109 AND BILLSTATUS IN (1, 2)"), 0, true},
                          {"Order by", Variant("BILLDATE DESC")}});
        auto t = Table(*c.query->ExecuteQuery("BillSearch", &ok), "BillSearch");
        // Needed before the loop, which would pass without checking anything on an empty table.
        EXPECT_GT(t->RecordCount(), 0);
        for (t->First(); !t->Eof(); t->Next()) EXPECT_EQ(t->Value("BILLTYPE_ID").AsInt64(), 109);
        EXPECT_EQ(ServerMessage([&] { c.query->ExecuteQuery("NOSUCHSET", nullptr); }), "找不到名为NOSUCHSET的数据集！");
        EXPECT_TRUE(c.query->ExecuteQuery("", nullptr)->data.empty());
        // The stored-procedure query under the name some callers spell, with a
        // trailing blank in the dataset name and a date as quoted text.
        LowerCaseProxy lower(c.ch);
        // The quotes are part of the value, so the server has to turn '2026-01-01' into a date
        // itself, while the end date arrives as one.
        auto ps = Params({{"ASTARTDATE", Variant("'2026-01-01'")}, {"AENDDATE", Variant(kYearEnd)}});
        auto seq = Table(*lower.ExecuteQueryBySp("P_REPORT_SEQUENCETRACK ", &ps), "P_REPORT_SEQUENCETRACK");
        EXPECT_GT(seq->RecordCount(), 0);
        auto bad = Params({{"STARTDATE", Variant("not a date")}});
        EXPECT_NE(ServerMessage([&] { c.query->ExecuteQueryBySP("P_REPORT_SALE_GOODS", &bad); }).find("STARTDATE"),
                  std::string::npos);
        EXPECT_EQ(server.Stop(), 0);
    }
    // The file is read again after the server has stopped; an equal count shows that the DELETE
    // sent as an order did not run.
    File f(DbOf(root));
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM BILL"), bills);
}

// The business per month over a whole year names each month in two digits,
// October to December too; a report whose own result overflows its column is
// refused naming that column, never a text of the request; one whose sums go
// beyond what the engine's arithmetic holds (two purchase lines of
// 500,000,000,000,000.00 written by an older program) in the system's words; a
// text parameter longer than the report takes by its name.
TEST(QueryService, TheBusinessPerMonthCoversAYearAndAnOverflowNamesItsColumn) {
    test::ServerRoot root;
    {
        File f(DbOf(root));
        f.Exec("UPDATE BILL SET BILLDATE = '2026-10-15 10:00:00' WHERE ID_ = (SELECT MIN(ID_) FROM BILL WHERE "
               "BILLSTATUS = 1 AND CAST(BILLDATE AS DATE) >= '2026-01-05')");
        // Makes sure that exactly one bill was moved to October; without it the expected months
        // below would fail for a reason that is hard to see.
        ASSERT_EQ(f.N("SELECT COUNT(*) FROM BILL WHERE BILLDATE = '2026-10-15 10:00:00'"), 1);
    }
    const std::vector<P> year = {{"STARTDATE", Variant(kYearStart)}, {"ENDDATE", Variant(kYearEnd)}};
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        QueryClient c(server.Port());
        auto months = BySP(c, "P_REPORT_BUSINESSPERMONTH", year);
        std::vector<std::string> got;
        for (months->First(); !months->Eof(); months->Next()) got.push_back(months->Value("BILLMONTH").AsString());
        // Months without bills have no row, so a whole year gives two rows here and not twelve.
        EXPECT_EQ(got, (std::vector<std::string>{"2026-01", "2026-10"}));
        EXPECT_EQ(server.Stop(), 0);
    }
    {
        // The procedure is replaced between two runs of the server, with the same parameters and
        // results but a body that gives BILLMONTH more than its 7 characters. The earlier run has
        // to come first, as it needs the real report.
        File f(DbOf(root));
        f.Exec("ALTER PROCEDURE P_REPORT_BUSINESSPERMONTH (SHOPID BIGINT, SESSION_ID BIGINT, STARTDATE TIMESTAMP, "
               "ENDDATE TIMESTAMP) RETURNS (BILLMONTH VARCHAR(7), BILLDATE DATE, SALEMONEY NUMERIC(18,4), "
               "RETAILMONEY NUMERIC(18,4), PURCHASEMONEY NUMERIC(18,4), RECEIVEMONEY NUMERIC(18,4), "
               "PAYMONEY NUMERIC(18,4), PROFIT NUMERIC(18,4)) AS BEGIN BILLMONTH = '2026-' || IIF(1 = 0, '0', '') || "
               "10; SUSPEND; END");
        // Both lines must belong to one goods, hence the HAVING COUNT(*) > 1. A 64-bit number with
        // four decimals ends near 922,337,203,685,477, so one line of 500,000,000,000,000 fits and
        // the sum of two does not.
        f.Exec("UPDATE BILLDETAIL SET TOTALMONEY = 500000000000000 WHERE ID_ IN (SELECT FIRST 2 D.ID_ FROM BILLDETAIL D "
               "JOIN BILL B ON B.ID_ = D.BILL_ID WHERE B.BILLTYPE_ID = 41 AND B.BILLSTATUS = 1 AND D.BASEGOODSID = "
               "(SELECT FIRST 1 L.BASEGOODSID FROM BILLDETAIL L JOIN BILL H ON H.ID_ = L.BILL_ID WHERE H.BILLTYPE_ID = 41 "
               "AND H.BILLSTATUS = 1 GROUP BY L.BASEGOODSID HAVING COUNT(*) > 1))");
        // Fewer than two changed lines would not overflow, so the test stops here if the demo no
        // longer has such a pair.
        ASSERT_EQ(f.N("SELECT COUNT(*) FROM BILLDETAIL WHERE TOTALMONEY = 500000000000000"), 2);
    }
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    QueryClient c(server.Port());
    EXPECT_EQ(ServerMessage([&] { BySP(c, "P_REPORT_BUSINESSPERMONTH", year); }),
              "报表“P_REPORT_BUSINESSPERMONTH”未能完成：结果“BILLMONTH”有超过7个字符的值！");
    // The refusal names the report but no column, because the overflow arises while summing and
    // not when a result is stored.
    EXPECT_EQ(ServerMessage([&] { BySP(c, "P_REPORT_PURCHASE_GOODS", Year(0)); }),
              "报表“P_REPORT_PURCHASE_GOODS”未能完成：计算结果的数值超出允许的范围！");
    std::vector<P> longText = Year(0);
    longText.push_back({"QUERYSTR", Variant(std::string(300, 'a'))});
    // A parameter's length is refused in the same words as a column's in ExecuteQuery, here with
    // the 100 characters of QUERYSTR against the 300 sent.
    EXPECT_EQ(ServerMessage([&] { BySP(c, "P_REPORT_SALE_GOODS", longText); }), "“QUERYSTR”最多100个字符");
    EXPECT_EQ(server.Stop(), 0);
}
