// The sales-by-goods query of the query module in a real offscreen client: a
// copy of the demo account set grown to 100,000 posted sale lines (untimed),
// "销售统计(按商品)" run for the year from its query command to the first paint
// of its grid, then, after the server stopped, its procedure run directly on the
// same file with the same parameters, every value fetched. Target: the query
// within 1.3 times the direct run. Usage: query_sales_bench [lines] [runs]
// [screenshot.png]. Prints; asserts nothing.
#include <QApplication>
#include <QDateEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "fuQueryAction.h"
#include "qxActionController.h"
#include "qxBenchClient.h"
#include "qxBenchSales.h"
#include "qxBenchServer.h"
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxQueryAction.h"

using namespace qx;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct PaintProbe : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The parameters the window sends for the year at the root of the goods tree.
const char* const kYearParams = "(NULL, '2026-01-01', '2027-01-01', -1, 1, 1, 1, 1, 2, NULL, NULL, 0, NULL, NULL, NULL)";

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    bench::BenchServer server({}, [&](const fs::path& db) { bench::GrowSaleLines(db, lines); });
    const fs::path file = server.Database();
    double query = 0;
    int rows = 0;
    {
        bench::BenchClient c;
        if (!c.Start(server.Port(), {{QX_SYSTEM_MODULE, "qxSystem.so"},
                                     {QX_BILL_MODULE, "qxBillActions.so"},
                                     {QX_QUERIES_MODULE, "qxQueries.so"}}))
            return 1;
        ModuleManager().LoadSysModules();
        ClientObject().InitSysData();
        const char* caption = "销售统计(按商品)";
        if (!ActionController().ExecuteAction(caption)) return 1;
        auto* h = dynamic_cast<TqxQueryActionHandler*>(ActionRepository().GetActionHandler(caption));
        auto* f = h ? dynamic_cast<TfmQueryAction*>(h->GetActionForm()) : nullptr;
        if (!f) return 1;
        f->edBeginDate->setDate(QDate(2026, 1, 1));
        f->edEndDate->setDate(QDate(2026, 12, 31));
        PaintProbe probe;
        f->gdQuery->viewport()->installEventFilter(&probe);
        for (int r = 0; r <= runs; ++r) {  // the first run warms the server and the file
            probe.paints = 0;
            const auto t0 = Clock::now();
            f->ExecuteAction(f->actQuery);
            f->gdQuery->viewport()->update();
            while (probe.paints == 0) app.processEvents();
            if (r > 0) query += Ms(t0);
        }
        query /= runs;
        rows = f->cdsQuery.RecordCount();
        if (argc > 3) c.window.grab().save(QString::fromLocal8Bit(argv[3]));
        LoginObject().Logout();
        TqxFramework::DestroyInstance();
    }
    server.Stop();
    int directRows = 0;
    bench::RunDirect(file, "P_REPORT_SALE_GOODS", kYearParams, 1, directRows);
    const double direct = bench::RunDirect(file, "P_REPORT_SALE_GOODS", kYearParams, runs, directRows);
    std::printf("sale lines added: %d, mean of %d runs\n", lines, runs);
    std::printf("销售统计(按商品) for 2026: %d rows shown, %d rows of the procedure\n", rows, directRows);
    std::printf("  query command to first paint (offscreen): %8.1f ms\n", query);
    std::printf("  P_REPORT_SALE_GOODS run directly:          %8.1f ms\n", direct);
    std::printf("  ratio: %.2f (target <= 1.3)\n", query / direct);
    return 0;
}
