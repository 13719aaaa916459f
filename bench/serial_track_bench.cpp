// Serial tracking speed: a copy of the demo account set with `serials` serial
// numbers on posted purchases (untimed), then P_REPORT_SEQUENCETRACK for one
// number through ExecuteQueryBySP of the real qxServer over loopback and, after
// the server stopped, a plain indexed select of that number's serial history on
// the same file. Target: the service takes at most 3 times the plain select.
// Usage: serial_track_bench [serials] [runs]. Prints; asserts nothing.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "qxBenchLogin.h"
#include "qxBenchServer.h"
#include "qxClient.h"
#include "qxDataStream.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLibrary_Intf.h"

using namespace qx;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Fractional milliseconds from t0 until now; the steady clock keeps wall-clock adjustments out of
// the figures.
double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Posted purchases of water, 100 serial numbers each: SN000000, SN000001 ...
void Grow(const fs::path& file, int serials) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    att.ExecuteImmediate(
        "EXECUTE BLOCK AS\n"
        "DECLARE I INTEGER = 0;\n"
        "DECLARE B BIGINT;\n"
        "BEGIN\n"
        "  WHILE (I < " + std::to_string(serials) + ") DO\n"
        "  BEGIN\n"
        "    IF (MOD(I, 100) = 0) THEN\n"
        "    BEGIN\n"
        "      B = 30000000 + I * 2;\n"
        "      INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, "
        "SRCSHOP_ID, PARTNER_ID, TOTALMONEY) VALUES (:B, 'SNB-' || :I, DATEADD(MOD(:I, 360) DAY TO TIMESTAMP "
        "'2026-01-01 10:00:00'), 41, 1, 1, 1, 2, 10401, 100);\n"
        "      INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, "
        "TOTALMONEY, INOUT, DESTSTOREHOUSE_ID) VALUES (:B + 1, :B, 41, 10303, 10303, 1, 100, 1, 100, 1, 1);\n"
        "    END\n"
        "    INSERT INTO SEQUENCEDETAIL (ID_, BILLID, BILLDETAILID, GOODSID, STOREHOUSEID, SEQUENCECODE, INOUT) "
        "VALUES (40000000 + :I, :B, :B + 1, 10303, 1, 'SN' || LPAD(:I, 6, '0'), 1);\n"
        "    I = I + 1;\n"
        "  END\n"
        "END");
    att.Detach();
}

// The statement run `runs` times on the file (every value fetched); mean ms.
double Direct(const fs::path& file, const std::string& sql, const std::string& code, int runs, int& rows) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        fb::Transaction tr(att);
        fb::Statement st(tr, sql);
        st.Set("C", Variant(code));
        st.Execute();
        // Reset on each run, so the caller gets the row count of the last run and not a sum.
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

// The parameter list is built once and reused by every call; rows ends up with the count from the
// last run.
double Served(services::IqxQueryService& q, const std::string& code, int runs, int& rows) {
    services::qxQueryParamList list;
    auto* e = list.Add();
    e->ParamName = "ASEQUENCECODE";
    e->ParamValue = Variant(code);
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        auto b = q.ExecuteQueryBySP("P_REPORT_SEQUENCETRACK", &list);
        // Decoding the reply into a table is part of the timed span, as the counterpart of Direct
        // reading every column.
        rows = data::DataStreamReader(b->data).ReadTable("P_REPORT_SEQUENCETRACK")->RecordCount();
        total += Ms(t0);
    }
    return total / runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int serials = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    // Picks the middle serial, padded to six digits like the LPAD in Grow: 50000 serials give
    // 25000, hence SN025000. Grow numbers from 0 to serials - 1, so this code is among its rows.
    const std::string code = "SN" + std::string(6 - std::to_string(serials / 2).size(), '0') + std::to_string(serials / 2);
    bench::BenchServer srv({}, [&](const fs::path& f) { Grow(f, serials); });
    const fs::path file = srv.Database();
    std::shared_ptr<remoting::ClientChannel> ch = bench::AdminChannel(srv.Port());
    if (!ch) {
        std::printf("qxServer did not start (log: %s)\n", srv.Log().c_str());
        return 1;
    }
    auto q = services::CoqxQueryService::Create(ch);
    int servedRows = 0, directRows = 0;
    Served(*q, code, 1, servedRows);  // warm the server and the file
    const double served = Served(*q, code, runs, servedRows);
    // The client side lets go of its channel and service before the server is stopped, and Direct
    // opens the file only after that, so the two measurements don't overlap.
    ch.reset();
    q.reset();
    srv.Stop();
    const std::string plain = "SELECT * FROM SEQUENCEDETAIL WHERE SEQUENCECODE = :C";
    const std::string proc = "SELECT * FROM P_REPORT_SEQUENCETRACK(NULL, NULL, 0, 0, :C, 2)";
    int procRows = 0;
    // Discarded run, giving the plain select the same warm-up that Served had.
    Direct(file, plain, code, 1, directRows);
    const double direct = Direct(file, plain, code, runs, directRows);
    // Shows how much of the served time the procedure itself accounts for. It has no warm-up call
    // of its own and stays out of the ratio.
    const double procDirect = Direct(file, proc, code, runs, procRows);
    std::printf("serial numbers: %d, code %s, mean of %d runs\n", serials, code.c_str(), runs);
    std::printf("P_REPORT_SEQUENCETRACK through ExecuteQueryBySP: %d rows, %.2f ms; indexed select on the file: "
                "%d rows, %.2f ms; ratio %.2f (target 3)\n",
                servedRows, served, directRows, direct, served / direct);
    std::printf("the procedure on the file: %d rows, %.2f ms\n", procRows, procDirect);
    return 0;
}
