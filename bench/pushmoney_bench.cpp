// Commission report speed: a copy of the demo account set grown (untimed) to
// 100,000 posted sale lines of 50 employees, with plans of the four kinds on
// the goods and employees and receipts; then P_PUSHMONEY_REPORT for the year
// through ExecuteQueryBySP of the real qxServer over loopback and, after the
// server stopped, a plain SUM of the same lines grouped by employee run
// directly on the same file. Target: the report takes at most 4 times the
// plain sum. Usage: pushmoney_bench [lines] [runs]. Prints; asserts nothing.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "qxBenchLogin.h"
#include "qxBenchSales.h"
#include "qxBenchServer.h"
#include "qxClient.h"
#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLibrary_Intf.h"

using namespace qx;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void Grow(const fs::path& file, int lines) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    att.ExecuteImmediate(
        "EXECUTE BLOCK AS\n"
        "DECLARE I INTEGER = 0;\n"
        "DECLARE E BIGINT;\n"
        "BEGIN\n"
        "  WHILE (I < 46) DO\n"
        "  BEGIN\n"
        "    INSERT INTO EMPLOYEES (ID_, NAME_, CODE_, DEPARTMENT_ID, CANLOGIN, STOPED) VALUES (30001 + :I, "
        "'职员' || :I, 'B' || :I, DECODE(MOD(:I, 4), 0, 10101, 1, 10102, 2, 10103, 10104), 0, 0);\n"
        "    I = I + 1;\n"
        "  END\n"
        "  INSERT INTO PUSHMONEYPLAN (ID_, NAME_, MAKERID, BEGINDATE, ENDDATE, \"TYPE\", SHOPID) "
        "VALUES (40001, '数量', 10001, '2026-01-01', '2026-12-31', 0, 2);\n"
        "  INSERT INTO PUSHMONEYPLAN (ID_, NAME_, MAKERID, BEGINDATE, ENDDATE, \"TYPE\", SHOPID) "
        "VALUES (40002, '金额', 10001, '2026-01-01', '2026-12-31', 1, 2);\n"
        "  INSERT INTO PUSHMONEYPLAN (ID_, NAME_, MAKERID, BEGINDATE, ENDDATE, \"TYPE\", SHOPID) "
        "VALUES (40003, '职员销售', 10001, '2026-01-01', '2026-12-31', 2, 2);\n"
        "  INSERT INTO PUSHMONEYPLAN (ID_, NAME_, MAKERID, BEGINDATE, ENDDATE, \"TYPE\", SHOPID) "
        "VALUES (40004, '职员回款', 10001, '2026-01-01', '2026-12-31', 3, 2);\n"
        "  INSERT INTO PUSHMONEYPLANDETAIL (ID_, PLANID, QTY1, QTY2, BASEQTY, PUSHMONEY, PUSHRATE) "
        "VALUES (40011, 40001, 0, 100, 1, 1, 0);\n"
        "  INSERT INTO PUSHMONEYPLANDETAIL (ID_, PLANID, QTY1, QTY2, BASEQTY, PUSHMONEY, PUSHRATE) "
        "VALUES (40012, 40001, 100, 1000, 10, 15, 0);\n"
        "  INSERT INTO PUSHMONEYPLANDETAIL (ID_, PLANID, MONEY1, MONEY2, PUSHMONEY, PUSHRATE) "
        "VALUES (40021, 40002, 0, 1000, 0, 1);\n"
        "  INSERT INTO PUSHMONEYPLANDETAIL (ID_, PLANID, MONEY1, MONEY2, PUSHMONEY, PUSHRATE) "
        "VALUES (40022, 40002, 1000, 100000, 0, 2);\n"
        "  INSERT INTO PUSHMONEYPLANDETAIL (ID_, PLANID, MONEY1, MONEY2, PUSHMONEY, PUSHRATE) "
        "VALUES (40031, 40003, 0, 10000, 100, 0);\n"
        "  INSERT INTO PUSHMONEYPLANDETAIL (ID_, PLANID, BACKMONEY1, BACKMONEY2, PUSHMONEY, PUSHRATE) "
        "VALUES (40041, 40004, 0, 10000, 0, 1);\n"
        "  INSERT INTO GOODSPUSHMONEYPLAN (ID_, GOODSID, PLANID) VALUES (40101, 10301, 40001);\n"
        "  INSERT INTO GOODSPUSHMONEYPLAN (ID_, GOODSID, PLANID) VALUES (40102, 10303, 40001);\n"
        "  INSERT INTO GOODSPUSHMONEYPLAN (ID_, GOODSID, PLANID) VALUES (40103, 10311, 40002);\n"
        "  I = 0;\n"
        "  WHILE (I < 50) DO\n"
        "  BEGIN\n"
        "    E = IIF(:I < 4, 10001 + :I, 30001 + :I - 4);\n"
        "    INSERT INTO EMPLOYEEPUSHMONEYPLAN (ID_, EMPLOYEEID, PLANID) VALUES (40200 + :I, :E, 40003);\n"
        "    INSERT INTO EMPLOYEEPUSHMONEYPLAN (ID_, EMPLOYEEID, PLANID) VALUES (40300 + :I, :E, 40004);\n"
        "    INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSHOP_ID, OPERATOR_ID, PARTNER_ID, "
        "TOTALMONEY, CURMONEY, LEFTMONEY) VALUES (19000000 + :I, 'SKB-' || :I, '2026-06-01 10:00:00', 1608, 1, 2, :E, "
        "10404, 500, 500, 0);\n"
        "    I = I + 1;\n"
        "  END\n"
        "END");
    att.Detach();
    bench::GrowSaleLines(file, lines, "IIF(MOD(:I, 50) < 4, 10001 + MOD(:I, 50), 30001 + MOD(:I, 50) - 4)");
}

// The plain sum of the same lines by employee, every value fetched.
double Direct(const fs::path& file, int runs, int& rows) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        fb::Transaction tr(att);
        fb::Statement st(tr,
                         "SELECT B.OPERATOR_ID, SUM(-D.INOUT * D.QTY), SUM(-D.INOUT * D.TOTALMONEY), "
                         "SUM(-D.INOUT * D.COSTSUM) FROM BILL B JOIN BILLDETAIL D ON D.BILL_ID = B.ID_ "
                         "WHERE B.BILLTYPE_ID IN (109, 110, 1670, 1671, 1672) AND B.BILLSTATUS IN (1, 2) "
                         "AND B.BILLDATE >= '2026-01-01' AND B.BILLDATE < '2027-01-01' GROUP BY B.OPERATOR_ID");
        st.Execute();
        rows = 0;
        while (st.Fetch()) {
            for (int c = 0; c < st.ColumnCount(); ++c) (void)st.Get(c);
            ++rows;
        }
        tr.Commit();
        total += Ms(t0);
    }
    att.Detach();
    return total / runs;
}

double Served(services::IqxQueryService& q, int runs, int& rows, double& commission) {
    services::qxQueryParamList list;
    auto add = [&](const char* name, Variant v) {
        auto* e = list.Add();
        e->ParamName = name;
        e->ParamValue = std::move(v);
    };
    add("STARTDATE", Variant(EncodeDate(2026, 1, 1)));
    add("ENDDATE", Variant(EncodeDate(2027, 1, 1)));
    add("TREE_ID", Variant(int64_t(-1)));
    for (const char* f : {"INCLUDESALEBILL", "INCLUDESALERETURNBILL", "INCLUDERETAILBILL", "INCLUDERETAILRETURNBILL"})
        add(f, Variant(1));
    add("LINEMODE", Variant(1));
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        auto b = q.ExecuteQueryBySP("P_PUSHMONEY_REPORT", &list);
        auto t = data::DataStreamReader(b->data).ReadTable("P_PUSHMONEY_REPORT");
        total += Ms(t0);
        rows = t->RecordCount();
        commission = 0;
        for (t->First(); !t->Eof(); t->Next()) commission += t->Value("TOTALPUSHMONEY").AsDoubleDef(0);
    }
    return total / runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    bench::BenchServer srv({}, [&](const fs::path& f) { Grow(f, lines); });
    const fs::path file = srv.Database();
    std::shared_ptr<remoting::ClientChannel> ch = bench::AdminChannel(srv.Port());
    if (!ch) {
        std::printf("qxServer did not start (log: %s)\n", srv.Log().c_str());
        return 1;
    }
    auto q = services::CoqxQueryService::Create(ch);
    int rows = 0, directRows = 0;
    double commission = 0;
    Served(*q, 1, rows, commission);  // warm the server and the file
    const double served = Served(*q, runs, rows, commission);
    ch.reset();
    q.reset();
    srv.Stop();
    Direct(file, 1, directRows);
    const double direct = Direct(file, runs, directRows);
    std::printf("sale lines added: %d of 50 employees, mean of %d runs\n", lines, runs);
    std::printf("P_PUSHMONEY_REPORT (a year, line mode) through ExecuteQueryBySP: %.1f ms, %d rows, commission %.2f\n",
                served, rows, commission);
    std::printf("plain SUM of the same lines by employee, direct: %.1f ms, %d rows\n", direct, directRows);
    std::printf("ratio %.2f (target 4)\n", served / direct);
    return 0;
}
