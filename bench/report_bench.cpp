// report_bench: a report of 1,000 lines (title, data header, lines of seven
// framed cells, summary, page footer "第n页 共m页") laid out and written to PDF
// by the report layer, against the same texts and frames drawn by plain QPainter
// on a QPdfWriter at the same positions, in one run. Prints both times and the
// ratio (target: at most 2). Then 120 of the lines under a page header that
// stretches to 120,000 characters, laid out and written to PDF beside the same
// lines without it: the header takes at most half of each page, and is
// measured once (target: at most 1 s and a few pages more).
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxReport.h"

using namespace qx;
using Clock = std::chrono::steady_clock;

namespace {

const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<Report><Page width="210" height="297" left="10" top="10" right="10" bottom="13">
<Band kind="ReportTitle" name="T" height="50"><Text left="0" top="0" width="718" height="44" size="18" bold="1" halign="center" valign="center">销售单</Text></Band>
<Band kind="Header" name="H" height="26">
<Text left="0" width="40" height="26" frame="all">序号</Text><Text left="40" width="100" height="26" frame="all">商品编号</Text>
<Text left="140" width="230" height="26" frame="all">商品名称</Text><Text left="370" width="50" height="26" frame="all">单位</Text>
<Text left="420" width="90" height="26" frame="all">数量</Text><Text left="510" width="100" height="26" frame="all">单价</Text>
<Text left="610" width="108" height="26" frame="all">金额</Text></Band>
<Band kind="MasterData" name="M" height="26" dataset="明细">
<Text left="0" width="40" height="26" frame="all">[Line]</Text>
<Text left="40" width="100" height="26" dataset="明细" field="CODE" frame="all"/>
<Text left="140" width="230" height="26" dataset="明细" field="NAME" frame="all"/>
<Text left="370" width="50" height="26" dataset="明细" field="UNIT" frame="all"/>
<Text left="420" width="90" height="26" dataset="明细" field="QTY" format="0.##" halign="right" frame="all"/>
<Text left="510" width="100" height="26" dataset="明细" field="PRICE" format="0.00" halign="right" frame="all"/>
<Text left="610" width="108" height="26" dataset="明细" field="MONEY" format="0.00" halign="right" frame="all"/></Band>
<Band kind="Summary" name="S" height="26"><Text left="0" width="718" height="26" frame="all">合计：[SUM(明细.MONEY)]</Text></Band>
<Band kind="PageFooter" name="F" height="26"><Text left="0" width="718" height="26" halign="center">第[Page]页 共[TotalPages]页</Text></Band>
</Page></Report>)";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long PeakKb() {
    struct rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int lines = 1000;
    data::DataTable t("lines");
    t.AddField("CODE", data::DataType::String, 20);
    t.AddField("NAME", data::DataType::String, 100);
    t.AddField("UNIT", data::DataType::String, 10);
    t.AddField("QTY", data::DataType::Double);
    t.AddField("PRICE", data::DataType::Currency);
    t.AddField("MONEY", data::DataType::Currency);
    t.Open();
    for (int i = 1; i <= lines; ++i) {
        std::string code = "G", name = "测试商品第";
        code += std::to_string(10000 + i);
        name += std::to_string(i);
        name += "号";
        t.AppendRecord({Variant(code), Variant(name),
                        Variant(std::string("个")), Variant(double(i % 50 + 1)),
                        Variant(Currency::FromDouble(9.5 + i % 7)),
                        Variant(Currency::FromDouble((i % 50 + 1) * (9.5 + i % 7)))});
    }
    const auto dir = std::filesystem::temp_directory_path();
    const std::string ours = (dir / "report_bench_ours.pdf").string(), plain = (dir / "report_bench_plain.pdf").string();

    report::Report r;
    r.LoadFromString(kTemplate);
    report::ReportDataSet ds("明细", &t);
    r.AddDataSet(&ds);
    // Warm-up: fonts and the PDF engine loaded once for both.
    r.Prepare();

    auto t0 = Clock::now();
    r.Prepare();
    r.ExportPdf(ours);
    const double reportMs = Ms(Clock::now() - t0);

    // The same items drawn by hand.
    const auto pages = r.PreparedPages();
    t0 = Clock::now();
    {
        QPdfWriter w(QString::fromStdString(plain));
        w.setResolution(300);
        w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&w);
        const double scale = w.logicalDpiX() / 96.0;
        p.scale(scale, scale);
        QFont f(QString::fromStdString(report::MapFontFamily("宋体")));
        f.setPixelSize(12);
        p.setFont(f);
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i) w.newPage();
            for (const auto& it : pages[i].Items) {
                p.drawText(it.Rect.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                           QString::fromStdString(it.Text));
                if (it.Frame) p.drawRect(it.Rect);
            }
        }
    }
    const double plainMs = Ms(Clock::now() - t0);
    std::printf("report_bench: %d lines, %d pages\n", lines, r.PageCount());
    std::printf("  report layer (layout + PDF): %8.1f ms\n", reportMs);
    std::printf("  plain QPainter on QPdfWriter: %8.1f ms\n", plainMs);
    std::printf("  ratio: %.2f (target <= 2)\n", reportMs / plainMs);
    std::fflush(stdout);

    // 120 lines under a page header stretching to 120,000 characters.
    ds.RangeEnd = 120;
    auto timed = [&](report::Report& rep, int& pages) {
        const auto t1 = Clock::now();
        rep.Prepare();
        rep.ExportPdf(ours);
        pages = rep.PageCount();
        return Ms(Clock::now() - t1);
    };
    int plainPages = 0, stretchedPages = 0;
    const double without = timed(r, plainPages);
    report::Band header;
    header.Kind = report::BandKind::PageHeader;
    header.Name = "PH";
    report::Object memo;
    memo.Width = 718;
    memo.Stretch = true;
    while (memo.Text.size() < 120000) memo.Text += "客户要求周五前送到门店并电话联系 ";
    header.Objects.push_back(memo);
    r.Pages[0].Bands.insert(r.Pages[0].Bands.begin() + 1, header);
    const long before = PeakKb();
    const double with = timed(r, stretchedPages);
    std::printf("120 lines under a page header stretching to %zu characters (target <= 1000 ms)\n", memo.Text.size());
    std::printf("  with the header    (layout + PDF): %8.1f ms, %d pages, peak +%.1f MB\n", with, stretchedPages,
                (PeakKb() - before) / 1024.0);
    std::printf("  without the header (layout + PDF): %8.1f ms, %d pages\n", without, plainPages);
    std::fflush(stdout);
    std::filesystem::remove(ours);
    std::filesystem::remove(plain);
    return 0;
}
