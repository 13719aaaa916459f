// The repair task board's query: a copy of the demo account set grown to 5,000
// repair tasks (intake lines of 2026, a third dispatched, some repaired and
// picked up; untimed), then P_REPORT_REPAIRMANAGE for the year through
// ExecuteQueryBySP of the real qxServer over loopback, and, after the server
// stopped, a plain join of the intake lines with their goods, partner and
// dispatch run directly on the same file, every value fetched. Target: the
// board's query takes at most 3 times the plain join. Usage:
// repair_board_bench [tasks] [runs]. Prints; asserts nothing.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "qxBenchLogin.h"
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

// Intake bills of five lines each; every third line dispatched, every fourth
// with a posted repair bill, every eighth with a posted pick-up bill.
void Grow(const fs::path& file, int tasks) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    att.ExecuteImmediate(
        "EXECUTE BLOCK AS\n"
        "DECLARE I INTEGER = 0;\n"
        "DECLARE J INTEGER;\n"
        "DECLARE B BIGINT;\n"
        "DECLARE L BIGINT;\n"
        "BEGIN\n"
        "  WHILE (I < " + std::to_string(tasks / 5) + ") DO\n"
        "  BEGIN\n"
        "    B = 30000000 + I * 40;\n"
        "    INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, SRCSHOP_ID, "
        "OPERATOR_ID, PARTNER_ID, LINKMAN, LINKTEL, CURMONEY) VALUES (:B, 'WXJ-B' || :I, "
        "DATEADD(MOD(:I, 360) DAY TO TIMESTAMP '2026-01-01 10:00:00'), 1676, 1, 10502, 2, 10001 + MOD(:I, 4), "
        "10404 + MOD(:I, 3), '联系人', '13500000000', 0);\n"
        "    J = 0;\n"
        "    WHILE (J < 5) DO\n"
        "    BEGIN\n"
        "      L = B + 1 + J * 5;\n"
        "      INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, INOUT, "
        "OLDSEQUENCECODE, ERRORDESC, SUGGEST, TOTALMONEY2, REPAIRTYPE, PRIORITY, WARRANTTYPE, REPLACEGOODSID) "
        "VALUES (:L, :B, 1676, 10310, 10310, 1, 1, 1, 'SN' || :L, '不开机', '检测主板', 100, MOD(:J, 4), "
        "MOD(:J, 3), MOD(:I, 2), IIF(MOD(:J, 2) = 0, 10311, NULL));\n"
        "      IF (MOD(:I + :J, 3) = 0) THEN\n"
        "        INSERT INTO REPAIRCONTROL (ID_, REPAIRINDETIALID, CONTROLTYPE, REPAIRMANID, COMPLETELIMIT, "
        "REPAIRSTARTDATE, LIMITDAYS, PREDAYS) VALUES (:L + 1, :L, 0, 10003, 1, TIMESTAMP '2026-06-01', 3, 1);\n"
        "      IF (MOD(:I + :J, 4) = 0) THEN\n"
        "        INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSHOP_ID, PARTNER_ID, "
        "REFBILL_ID, REFORDERBILL_ID, TOTALMONEY1, HANDLEFEE, TOTALMONEY, REPAIRTYPE) VALUES (:L + 2, 'WX-B' || :L, "
        "TIMESTAMP '2026-06-02', 1677, 1, 2, 10404, :B, :L, 30, 20, 50, 0);\n"
        "      IF (MOD(:I + :J, 8) = 0) THEN\n"
        "        INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSHOP_ID, PARTNER_ID, "
        "REFBILL_ID, REFORDERBILL_ID, TOTALMONEY, CURMONEY) VALUES (:L + 3, 'WXQ-B' || :L, TIMESTAMP '2026-06-03', "
        "1678, 1, 2, 10404, :B, :L, 50, 50);\n"
        "      J = J + 1;\n"
        "    END\n"
        "    I = I + 1;\n"
        "  END\n"
        "END");
    att.Detach();
}

// The plain join: intake lines with goods, partner, clerk and dispatch.
const char* const kJoin =
    "SELECT B.ID_, D.ID_, B.BILLDATE, B.CODE_, M.NAME_, P.NAME_, B.LINKMAN, B.LINKTEL, G.CODE_, G.NAME_, "
    "D.OLDSEQUENCECODE, D.ERRORDESC, D.TOTALMONEY2, C.REPAIRSTARTDATE, C.LIMITDAYS FROM BILL B "
    "JOIN BILLDETAIL D ON D.BILL_ID = B.ID_ LEFT JOIN GOODS G ON G.ID_ = D.GOODS_ID "
    "LEFT JOIN PARTNER P ON P.ID_ = B.PARTNER_ID LEFT JOIN EMPLOYEES M ON M.ID_ = B.OPERATOR_ID "
    "LEFT JOIN REPAIRCONTROL C ON C.REPAIRINDETIALID = D.ID_ AND C.CONTROLTYPE = 0 "
    "WHERE B.BILLTYPE_ID = 1676 AND B.BILLDATE >= '2026-01-01' AND B.BILLDATE < '2027-01-01'";

double Direct(const fs::path& file, int runs, int& rows) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        fb::Transaction tr(att);
        fb::Statement st(tr, kJoin);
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

double Served(services::IqxQueryService& q, int runs, int& rows) {
    services::qxQueryParamList list;
    auto add = [&](const char* name, Variant v) {
        auto* e = list.Add();
        e->ParamName = name;
        e->ParamValue = std::move(v);
    };
    add("ABEGINDATE", Variant(EncodeDate(2026, 1, 1)));
    add("AENDDATE", Variant(EncodeDate(2027, 1, 1)));
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        auto b = q.ExecuteQueryBySP("P_REPORT_REPAIRMANAGE", &list);
        rows = data::DataStreamReader(b->data).ReadTable("P_REPORT_REPAIRMANAGE")->RecordCount();
        total += Ms(t0);
    }
    return total / runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int tasks = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    bench::BenchServer srv({}, [&](const fs::path& f) { Grow(f, tasks); });
    const fs::path file = srv.Database();
    std::shared_ptr<remoting::ClientChannel> ch = bench::AdminChannel(srv.Port());
    if (!ch) {
        std::printf("qxServer did not start (log: %s)\n", srv.Log().c_str());
        return 1;
    }
    auto q = services::CoqxQueryService::Create(ch);
    int served = 0, direct = 0;
    Served(*q, 1, served);  // warm the server and the file
    const double servedMs = Served(*q, runs, served);
    ch.reset();
    q.reset();
    srv.Stop();
    Direct(file, 1, direct);
    const double directMs = Direct(file, runs, direct);
    std::printf("repair tasks added: %d, mean of %d runs\n", tasks, runs);
    std::printf("task board (a year) through ExecuteQueryBySP: %d rows, %.1f ms; plain join on the file: %d rows, "
                "%.1f ms; ratio %.2f (target 3)\n",
                served, servedMs, direct, directMs, servedMs / directMs);
    return 0;
}
