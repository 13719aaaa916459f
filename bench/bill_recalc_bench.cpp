// Bill line recalculation speed: the purchase bill window of the bill module
// opened offscreen in a real client; its detail filled locally with 200 and
// with 2,000 lines; a discount-rate change on every line through the window's
// field change (the recalculation) inside one grid update, beside a plain loop
// of the same exact arithmetic over an array in the same run; both and their
// ratio. Targets: at most 200 times the plain loop; 2,000 lines at most 12
// times the 200-line time. Usage: bill_recalc_bench [rounds]. Prints; asserts nothing.
#include <QApplication>
#include <QMainWindow>
#include <QTableView>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qxActionController.h"
#include "qxBars.h"
#include "qxBenchClient.h"
#include "qxBenchServer.h"
#include "qxBillAction.h"
#include "qxBillRecalc.h"
#include "qxClientModuleManager.h"
#include "qxClientPaths.h"
#include "qxClientUtils.h"
#include "qxExact.h"
#include "qxFramework.h"
#include "qxLogin.h"

using namespace qx;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct LineValues {
    Currency price;
    double qty, taxRate;
    Currency tax, total, taxPrice, discPrice;
};

Currency PriceOf(int i) { return Currency::FromRaw(12345 + 7 * static_cast<int64_t>(i)); }
double QtyOf(int i) { return 1 + i % 17; }

// The lines, written with the recalculation suspended.
void Fill(TqxBillActionHandler* h, int lines) {
    auto* recalc = dynamic_cast<TqxBillRecalc*>(h->QueryInterface<IqxBillRecalc>());
    data::DataTable* d = h->GetDetailDataSet();
    recalc->SetSuspended(true);
    while (!d->IsEmpty()) d->Delete();
    for (int i = 0; i < lines; ++i) {
        d->Append();
        TqxBillDataObject::SetDataSetValuesBatch(
            d, {Variant("GOODS_ID"), Variant(int64_t(10301)), Variant("BASEGOODSID"), Variant(int64_t(10301)),
                Variant("GOODSRATE"), Variant(1.0), Variant("QTY"), Variant(QtyOf(i)), Variant("PRICE"),
                Variant(PriceOf(i)), Variant("TAXRATE"), Variant(17.0), Variant("DISCRATE"), Variant(100.0)});
        d->Post();
    }
    recalc->SetSuspended(false);
}

// Every line's discount rate through the window, in one grid update.
double Window(TqxBillActionHandler* h, QTableView* grid, double rate) {
    data::DataTable* d = h->GetDetailDataSet();
    const auto t0 = Clock::now();
    grid->setUpdatesEnabled(false);
    d->DisableControls();
    for (d->First(); !d->Eof(); d->Next()) {
        d->Edit();
        d->SetValue("DISCRATE", Variant(rate));
        d->Post();
    }
    d->EnableControls();
    h->GetFormIntf()->UpdateDetailInfo();
    grid->setUpdatesEnabled(true);
    return Ms(t0);
}

// The same rule on an array.
double Plain(std::vector<LineValues>& lines, double rate) {
    const auto t0 = Clock::now();
    const Exact r = Exact::FromDouble(rate), k100(100), k10000(10000);
    for (auto& l : lines) {
        const Exact q = Exact::FromDouble(l.qty), p = Exact::FromCurrency(l.price), t = Exact::FromDouble(l.taxRate);
        l.tax = (r * q * t * p / k10000).ToCurrency();
        const Exact total = r * q * (k100 + t) * p / k10000;
        if (total.Abs() > Exact::FromInt(99999999999LL)) continue;
        l.total = total.ToCurrency();
        l.taxPrice = (r * p * (k100 + t) / k10000).ToCurrency();
        l.discPrice = (r * p / k100).ToCurrency();
    }
    return Ms(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    bench::BenchServer server({}, {});
    bench::BenchClient c;
    if (!c.Start(server.Port(), {{QX_SYSTEM_MODULE, "qxSystem.so"}, {QX_BILL_MODULE, "qxBillActions.so"}})) return 1;
    ModuleManager().LoadSysModules();
    if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
    if (!ActionController().ExecuteAction("采购单")) return 1;
    auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("采购单"));
    QTableView* grid = h->GetFormIntf()->GetBillGrid();

    double windowMs[2] = {1e300, 1e300}, plainMs[2] = {1e300, 1e300};
    const int sizes[2] = {200, 2000};
    for (int s = 0; s < 2; ++s) {
        std::vector<LineValues> lines(static_cast<size_t>(sizes[s]));
        for (int i = 0; i < sizes[s]; ++i) lines[static_cast<size_t>(i)] = {PriceOf(i), QtyOf(i), 17.0, {}, {}, {}, {}};
        for (int r = 0; r < rounds; ++r) {
            Fill(h, sizes[s]);
            app.processEvents();
            const double rate = 90 - r;
            windowMs[s] = std::min(windowMs[s], Window(h, grid, rate));
            plainMs[s] = std::min(plainMs[s], Plain(lines, rate));
        }
        // The window's lines hold what the plain loop computed.
        data::DataTable* d = h->GetDetailDataSet();
        d->Last();
        const LineValues& last = lines.back();
        if (d->Value("TOTALMONEY").AsCurrency() != last.total || d->Value("TAX").AsCurrency() != last.tax)
            std::printf("  MISMATCH on the last line: %s / %s\n", d->Value("TOTALMONEY").AsCurrency().ToString().c_str(),
                        last.total.ToString().c_str());
    }
    std::printf("bill recalculation: discount rate changed on every line, best of %d rounds\n", rounds);
    for (int s = 0; s < 2; ++s)
        std::printf("  %5d lines: window %9.2f ms, plain loop %8.3f ms, ratio %7.1f (target <= 200)\n", sizes[s],
                    windowMs[s], plainMs[s], windowMs[s] / plainMs[s]);
    std::printf("  2000 / 200 lines in the window: %.2f (target <= 12)\n", windowMs[1] / windowMs[0]);
    h->GetDetailDataSet()->Cancel();
    LoginObject().Logout();
    TqxFramework::DestroyInstance();
    return 0;
}
