// Report speed: a copy of the demo account set grown to 100,000 posted sale
// lines (untimed), then P_REPORT_SALE_GOODS (a year, tree mode) and
// P_REPORT_SALE_GOODS_DT (all lines) run through ExecuteQueryBySP of the real
// qxServer over loopback, and, after the server stopped, the same procedures
// with the same parameters run directly on the same file, every value fetched.
// Targets: the service takes at most 1.2 times the direct time for the summary
// and 2 times for the detail. Beside them, on the same file, a plain join of
// the same sale lines with their bill, goods, partner and storehouse: the
// detail procedure within 2 times that join. Usage: query_report_bench [lines]
// [runs]. Prints; asserts nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

const char* const kSummaryParams =
    "(NULL, '2026-01-01', '2027-01-01', -1, 1, 1, 1, 1, 2, NULL, 0, 0, NULL, NULL, NULL)";
const char* const kDetailParams = "(NULL, '2026-01-01', '2027-01-01', -1, NULL, 2, NULL, 0, NULL, NULL, NULL, NULL)";
// The same lines as the detail report, read with a plain join (no procedure).
const char* const kPlainJoin =
    "SELECT B.ID_, B.CODE_, B.BILLDATE, B.BILLTYPE_ID, T.NAME_, B.BILLSTATUS, B.SPECIAL_ID, P.NAME_, E.NAME_, "
    "H.NAME_, G.ID_, G.CODE_, G.NAME_, G.BARCODE, G.UNIT, G.SPECIAL, D.QTY, D.PRICE, D.DISCRATE, D.DISCPRICE, "
    "D.TAXRATE, D.TAXPRICE, D.TOTALMONEY, D.TAX, D.COSTPRICE, D.COSTSUM, D.TOTALMONEY - D.COSTSUM, D.REMARK "
    "FROM BILL B JOIN BILLDETAIL D ON D.BILL_ID = B.ID_ JOIN GOODS G ON G.ID_ = D.GOODS_ID "
    "LEFT JOIN BILLTYPE T ON T.ID_ = B.BILLTYPE_ID LEFT JOIN PARTNER P ON P.ID_ = B.PARTNER_ID "
    "LEFT JOIN EMPLOYEES E ON E.ID_ = B.OPERATOR_ID "
    "LEFT JOIN STOREHOUSE H ON H.ID_ = COALESCE(D.SRCSTOREHOUSE_ID, B.SRCSTOREHOUSE_ID) "
    "WHERE B.BILLTYPE_ID IN (109, 1670) AND B.BILLSTATUS = 1 AND B.BILLDATE >= '2026-01-01' "
    "AND B.BILLDATE < '2027-01-01' AND D.INOUT = -1";

services::qxQueryParamList Params(bool detail) {
    services::qxQueryParamList list;
    auto add = [&](const char* name, Variant v) {
        auto* e = list.Add();
        e->ParamName = name;
        e->ParamValue = std::move(v);
    };
    add("STARTDATE", Variant(EncodeDate(2026, 1, 1)));
    add("ENDDATE", Variant(EncodeDate(2027, 1, 1)));
    add("TREE_ID", Variant(int64_t(-1)));
    if (!detail) {
        for (const char* f : {"INCLUDESALEBILL", "INCLUDESALERETURNBILL", "INCLUDERETAILBILL", "INCLUDERETAILRETURNBILL"})
            add(f, Variant(1));
        add("LINEMODE", Variant(0));
    }
    return list;
}

// Runs the query through the service `runs` times, reading the whole answer.
double Served(services::IqxQueryService& q, const std::string& proc, bool detail, int runs, int& rows) {
    auto list = Params(detail);
    double total = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        auto b = q.ExecuteQueryBySP(proc, &list);
        rows = data::DataStreamReader(b->data).ReadTable(proc)->RecordCount();
        total += Ms(t0);
    }
    return total / runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    bench::BenchServer srv({}, [&](const fs::path& f) { bench::GrowSaleLines(f, lines); });
    const fs::path file = srv.Database();
    const uint16_t port = srv.Port();
    std::shared_ptr<remoting::ClientChannel> ch = bench::AdminChannel(port);
    if (!ch) {
        std::printf("qxServer did not start (log: %s)\n", srv.Log().c_str());
        return 1;
    }
    auto q = services::CoqxQueryService::Create(ch);
    int sumRows = 0, dtRows = 0;
    Served(*q, "P_REPORT_SALE_GOODS", false, 1, sumRows);  // warm the server and the file
    const double servedSum = Served(*q, "P_REPORT_SALE_GOODS", false, runs, sumRows);
    const double servedDt = Served(*q, "P_REPORT_SALE_GOODS_DT", true, runs, dtRows);
    ch.reset();
    q.reset();
    srv.Stop();

    int directSumRows = 0, directDtRows = 0;
    bench::RunDirect(file, "P_REPORT_SALE_GOODS", kSummaryParams, 1, directSumRows);
    const double directSum = bench::RunDirect(file, "P_REPORT_SALE_GOODS", kSummaryParams, runs, directSumRows);
    const double directDt = bench::RunDirect(file, "P_REPORT_SALE_GOODS_DT", kDetailParams, runs, directDtRows);
    int joinRows = 0;
    const double plainJoin = bench::RunDirect(file, kPlainJoin, nullptr, runs, joinRows);

    std::printf("sale lines added: %d, mean of %d runs\n", lines, runs);
    std::printf("P_REPORT_SALE_GOODS (a year, tree mode): %d rows; ExecuteQueryBySP %.1f ms, direct %.1f ms, "
                "ratio %.2f (target 1.2)\n",
                sumRows, servedSum, directSum, servedSum / directSum);
    std::printf("P_REPORT_SALE_GOODS_DT (all lines): %d rows; ExecuteQueryBySP %.1f ms, direct %.1f ms, "
                "ratio %.2f (target 2)\n",
                dtRows, servedDt, directDt, servedDt / directDt);
    std::printf("plain join of the same lines: %d rows, %.1f ms (%.1f us a line); the detail procedure run directly "
                "%.2fx of it (target 2)\n",
                joinRows, plainJoin, 1000.0 * plainJoin / std::max(joinRows, 1), directDt / plainJoin);
    if (directSumRows != sumRows || directDtRows != dtRows) std::printf("row counts differ between the two roads\n");
    return 0;
}
