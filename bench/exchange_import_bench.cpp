// Bill import speed: a copy of the demo database with 10,000 goods and a
// customer's history of posted sales of them as shops have it: 1,000 bills of
// 10 lines, 10 of 1,000 lines and one of 10,000 lines, 30,000 lines over the
// first 1,000 goods (made before the server starts). In an offscreen client the
// sale bill window imports a 10,000-line exchange file (.qxp) and a spreadsheet
// naming 5,000 goods the account set does not hold (created on the server),
// each timed beside reading the same file alone. Then goods information against
// the history: a 10,000-line exchange file over the 1,000 goods of the history
// into a bill for the customer with the history beside one for a customer
// without any, and ten of those goods typed line by line into such bills
// (target: at most 1.3 each); and a 120-line exchange file with one stray cell
// at the sheet's last place (XFD1048576) imported beside the same file without
// it (target: at most 1.3). Last, the reader's budget per file: files made to
// cost far more than they show (sheets sharing a part, one long string in many
// cells, a far cell in many rows, XML parts dense with elements: 60 MB of
// empty elements in a sheet or in the styles, 3.7 million shared strings, 2.6
// million cell styles, nesting 2 million deep), each read in a process of its
// own beside the 10,000-line exchange file (goal: under 1 s and 100 MB each,
// read or refused), and a 50,000-line one read alone (goal: under 100 MB).
// Last, the reader alone on the two files that cost it most for their size: a
// sheet of 100 formulas each keeping a 64 KB text result (STRING and CONTINUE
// records, 6.6 MB) and a 50,000-line exchange file, each in a process of its
// own beside its baseline (the same texts as shared strings; a fifth of the
// lines), and the 50,000 lines as an .xlsx beside the .xls, target: at most
// 0.5 s and 64 MB each on a quiet machine.
// Usage: exchange_import_bench [rounds] [goods] (new goods: half). Prints; asserts nothing.
// exchange_import_bench --reader [rounds]: that last part alone, without a
// server, on an exchange file of the sale window's columns made here.
// exchange_import_bench --read FILE: reads the file, prints its milliseconds,
// the KB its reading added to the process's peak and what it came to.
#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "fuImportMapping.h"
#include "qxActionController.h"
#include "qxBenchClient.h"
#include "qxBenchGoods.h"
#include "qxBenchServer.h"
#include "qxBillAction.h"
#include "qxBillActionExport.h"
#include "qxBillIntf.h"
#include "qxExportClasses.h"
#include "qxFbAttachment.h"
#include "qxFramework.h"
#include "qxHostileWorkbooks.h"
#include "qxLogin.h"
#include "qxWorkbook.h"
#include "qxDateTime.h"

using namespace qx;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

int kGoods = 10000;
int kNewGoods = 5000;

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

constexpr int64_t kRegular = 10404;   // 明珠超市: the customer with the history
constexpr int64_t kNewcomer = 10405;  // 阳光便利店: no posted bill
constexpr int kHistoryGoods = 1000;   // the goods of the history, 700000 on
constexpr int kTyped = 10;            // goods the entry types, the first of them

// `bills` posted sales of `lines` lines each to the regular customer, one a day
// from the day given on: line j of bill b sells goods (b * lines + j) modulo the
// history's goods. Ids from firstBill (bills) and firstLine (lines) on.
int HistoryBills(fb::Attachment& att, int64_t firstBill, int64_t firstLine, int bills, int lines,
                 const std::string& firstDay) {
    att.ExecuteImmediate(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE J INTEGER; DECLARE B BIGINT; DECLARE G BIGINT; "
        "DECLARE L BIGINT = " + std::to_string(firstLine) + "; BEGIN "
        "WHILE (I < " + std::to_string(bills) + ") DO BEGIN B = " + std::to_string(firstBill) + " + I; "
        "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, "
        "SRCSHOP_ID, OPERATOR_ID, PARTNER_ID, TOTALMONEY, CURMONEY, LEFTMONEY) VALUES (:B, 'HIST-' || :B, "
        "DATEADD(:I DAY TO TIMESTAMP '" + firstDay + " 10:00:00'), 109, 1, 1, 1, 2, 10001, " +
        std::to_string(kRegular) + ", 50, 50, 0); J = 0; "
        "WHILE (J < " + std::to_string(lines) + ") DO BEGIN "
        "G = 700000 + MOD(:I * " + std::to_string(lines) + " + :J, " + std::to_string(kHistoryGoods) + "); "
        "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, DISCRATE, "
        "DISCPRICE, TAXPRICE, TAX, TOTALMONEY, COSTPRICE, COSTSUM, INOUT) VALUES (:L, :B, 109, :G, :G, 1, 1, "
        "2 + MOD(:I, 7), 95, 2, 2, 0, 5, 1, 1, -1); L = L + 1; J = J + 1; END I = I + 1; END END");
    return bills * lines;
}

int g_historyLines = 0;

void GrowHistory(const fs::path& file) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Attach(p);
    // Oldest first: the small bills of two years, then ten large ones, then the largest.
    g_historyLines += HistoryBills(att, 30000000, 40000000, 1000, 10, "2023-01-01");
    g_historyLines += HistoryBills(att, 30010000, 41000000, 10, 1000, "2025-12-01");
    g_historyLines += HistoryBills(att, 30020000, 42000000, 1, 10000, "2026-01-01");
    att.Detach();
}

// The exchange file again with its lines spread over the history's goods, each
// goods on as many lines (written as the exporter writes it).
void OverHistoryGoods(const fs::path& from, const fs::path& to) {
    workbook::Workbook b = workbook::Workbook::LoadFromFile(from.string());
    workbook::Sheet& s = b.GetSheet(2);
    std::map<std::string, int> col;
    for (int c = 0; c < s.ColCount(); ++c) col[s.CellText(1, c)] = c;
    for (int r = 2; r < s.RowCount(); ++r) {
        const int k = (r - 2) % kHistoryGoods;
        char n[16];
        std::snprintf(n, sizeof n, "%05d", k);
        s.SetCell(r, col.at("Goods_Id"), Variant(double(700000 + k)));
        s.SetCell(r, col.at("BaseGoodsId"), Variant(double(700000 + k)));
        s.SetCell(r, col.at("Code"), Variant("L" + std::string(n)));
        s.SetCell(r, col.at("barcode"), Variant("69400000" + std::string(n)));
        s.SetCell(r, col.at("Name"), Variant("测试商品" + std::string(n)));
    }
    b.Protect(TqxBillDataExchange::Password());
    b.SaveToFile(to.string());
}

void Fill(const fs::path& file) {
    bench::FillGoods(file, kGoods, 700000, "L", "69400000", 10202);
    GrowHistory(file);
}

// A plain spreadsheet: code, name, unit, quantity, price per row.
void Sheet(const fs::path& file, int rows, const std::string& prefix, const std::string& name) {
    workbook::Workbook b;
    workbook::Sheet& s = b.AddSheet("明细");
    const char* titles[] = {"商品编码", "商品名称", "单位", "数量", "单价"};
    for (int c = 0; c < 5; ++c) s.SetCell(0, c, Variant(std::string(titles[c])));
    for (int r = 0; r < rows; ++r) {
        char n[16];
        std::snprintf(n, sizeof n, "%05d", r);
        s.SetCell(r + 1, 0, Variant(prefix + n));
        s.SetCell(r + 1, 1, Variant(name + n));
        s.SetCell(r + 1, 2, Variant(std::string("个")));
        s.SetCell(r + 1, 3, Variant(double(1 + r % 9)));
        s.SetCell(r + 1, 4, Variant(2.5 + r % 5));
    }
    b.SaveToFile(file.string());
}

bool g_create = false;

double Import(TqxBillActionHandler* h, const fs::path& file, bool create) {
    g_create = create;
    TqxFileDialogs::Open = [file](const std::string&, const std::string&, const std::string&) { return file.string(); };
    if (!h->NewBill()) return -1;
    const auto t0 = Clock::now();
    h->ImportBill();
    return Ms(t0);
}

// The same file into a new bill for the partner.
double ImportFor(TqxBillActionHandler* h, const fs::path& file, int64_t partner) {
    TqxFileDialogs::Open = [file](const std::string&, const std::string&, const std::string&) { return file.string(); };
    if (!h->NewBill()) return -1;
    h->GetBillDataObject()->SetBillValue("PARTNER_ID", Variant(partner));
    h->GetBillDataSet()->Post();
    const auto t0 = Clock::now();
    h->ImportBill();
    return Ms(t0);
}

// Ten goods codes typed one by one into the lines of a new bill for the partner.
double TypeGoods(TqxBillActionHandler* h, int64_t partner, int& lines) {
    if (!h->NewBill()) return -1;
    h->GetBillDataObject()->SetBillValue("PARTNER_ID", Variant(partner));
    h->GetBillDataSet()->Post();
    QTableView* grid = h->GetFormIntf()->GetBillGrid();
    QAbstractItemModel* m = grid->model();
    int code = -1;
    for (int c = 0; c < m->columnCount() && code < 0; ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8("商品编码")) code = c;
    if (code < 0) return -1;
    const auto t0 = Clock::now();
    for (int i = 0; i < kTyped; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "L%05d", i);
        h->AddDetail();
        m->setData(m->index(i, code), QString::fromLatin1(text), Qt::EditRole);
    }
    const double ms = Ms(t0);
    lines = h->GetDetailDataSet()->RecordCount();
    return ms;
}

// The process's resident memory now, in KB.
long ResidentKb() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double ReadAlone(const fs::path& file) {
    const auto t0 = Clock::now();
    const workbook::Workbook b = workbook::Workbook::LoadFromFile(file.string());
    return b.SheetCount() > 0 ? Ms(t0) : -1;
}

// This program's --read: one file read in a fresh process.
int ReadOne(const char* file) {
    const long before = ResidentKb();
    const auto t0 = Clock::now();
    std::string outcome;
    try {
        const workbook::Workbook b = workbook::Workbook::LoadFromFile(file);
        outcome = "read, " + std::to_string(b.SheetCount()) + " sheets";
    } catch (const std::exception& e) {
        outcome = std::string("refused: ") + e.what();
    }
    const double ms = Ms(t0);
    struct rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    std::printf("%.3f %ld %s\n", ms, std::max(0L, use.ru_maxrss - before), outcome.c_str());
    return 0;
}

struct FileRead {
    double ms = 1e300;
    double mb = 0;
    std::string outcome;
};

// The file read by this program's --read, best time of the rounds.
FileRead ReadInOwnProcess(const fs::path& file, int rounds) {
    FileRead best;
    for (int r = 0; r < rounds; ++r) {
        FILE* p = ::popen(("/proc/" + std::to_string(::getpid()) + "/exe --read '" + file.string() + "'").c_str(), "r");
        char line[4096] = {};
        const bool got = p && std::fgets(line, sizeof line, p);
        if (p) ::pclose(p);
        double ms = 0;
        long kb = 0;
        int used = 0;
        if (!got || std::sscanf(line, "%lf %ld %n", &ms, &kb, &used) < 2) return {-1, -1, "no answer"};
        best.ms = std::min(best.ms, ms);
        best.mb = std::max(best.mb, kb / 1024.0);
        best.outcome = std::string(line + used);
        if (!best.outcome.empty() && best.outcome.back() == '\n') best.outcome.pop_back();
    }
    return best;
}

// An .xls of one sheet of `cells` formulas, each keeping a text result of
// `chars` one-byte characters in its STRING record and CONTINUE records after
// it; or, as the baseline, the same texts as shared strings of LABELSST cells.
void TextResults(const fs::path& file, unsigned cells, size_t chars, bool shared) {
    using test::Biff;
    constexpr size_t kData = 8224;  // the longest record data
    // A string's characters after its header, the rest in CONTINUE records
    // each starting with its flags byte.
    auto split = [&](Biff& b, unsigned type, std::string head, char fill) {
        size_t left = chars, first = std::min(left, kData - head.size());
        b.Record(type, head + std::string(first, fill));
        for (left -= first; left > 0;) {
            const size_t n = std::min(left, kData - 1);
            b.Record(0x003C, '\0' + std::string(n, fill));
            left -= n;
        }
    };
    Biff b;
    b.Bof(0x0005);
    const size_t name = b.BoundSheet("S1");
    if (shared) {
        // Each text once, of its own letter: the SST record and CONTINUE
        // records, a string's header never split, its characters going on
        // after a flags byte.
        std::vector<std::string> records(1, Biff::U32(cells) + Biff::U32(cells));
        auto room = [&] { return kData - records.back().size(); };
        for (unsigned i = 0; i < cells; ++i) {
            if (room() < 4) records.emplace_back();
            records.back() += Biff::U16(static_cast<unsigned>(chars)) + '\0';
            for (size_t left = chars; left > 0;) {
                if (room() == 0) records.emplace_back(1, '\0');
                const size_t n = std::min(left, room());
                records.back().append(n, static_cast<char>('a' + i % 26));
                left -= n;
            }
        }
        for (size_t i = 0; i < records.size(); ++i) b.Record(i == 0 ? 0x00FC : 0x003C, records[i]);
    }
    b.Eof();
    b.Place(name, static_cast<uint32_t>(b.s.size()));
    b.Bof(0x0010);
    for (unsigned r = 0; r < cells; ++r) {
        if (shared) {
            b.Record(0x00FD, Biff::U16(r) + Biff::U16(0) + Biff::U16(15) + Biff::U32(r));
            continue;
        }
        // =B1, whose tokens tell nothing of its result, and its text result after it.
        b.Record(0x0006, Biff::U16(r) + Biff::U16(0) + Biff::U16(15) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) +
                             Biff::U16(0) + Biff::U32(0) + Biff::U16(5) + "\x44" + Biff::U16(0) + Biff::U16(1));
        split(b, 0x0207, Biff::U16(static_cast<unsigned>(chars)) + '\0', static_cast<char>('a' + r % 26));
    }
    b.Eof();
    workbook::detail::WriteCompoundFile(b.s, file.string());
}

// An exchange file of `lines` lines in the sale window's columns, each line's
// cells as the exporter writes them (ids and figures as numbers, goods
// properties as texts, the record in the hidden column).
void ExchangeLike(const fs::path& file, int lines) {
    workbook::Workbook b;
    workbook::Sheet& info = b.AddSheet("FileInfo");
    const char* keys[] = {"Key", "BillID", "BillCode", "BillTypeCode"};
    for (int c = 0; c < 4; ++c) info.SetCell(0, c, Variant(std::string(keys[c])));
    info.SetCell(1, 0, Variant(TqxBillDataExchange::Marker()));
    info.SetCell(1, 1, Variant(100711.0));
    info.SetCell(1, 2, Variant(std::string("XS-20261216-0001")));
    info.SetCell(1, 3, Variant(std::string("Sale")));
    workbook::Sheet& head = b.AddSheet("单据表头");
    head.SetCell(0, 0, Variant(std::string("成交金额")));
    head.SetCell(1, 0, Variant(std::string("TOTALMONEY")));
    head.SetCell(2, 0, Variant(2.5 * lines));
    workbook::Sheet& s = b.AddSheet("单据明细");
    const char* fields[] = {"Goods_Id", "BaseGoodsId", "Code", "barcode", "Name", "UnitName", "Special",
                            "ExpProperty1", "ExpProperty2", "ExpProperty3", "ExpProperty4", "BATCH_CODE", "FACTORYID",
                            "AREA", "MADE_DATE", "QTY", "QTY2", "COSTPRICE", "PRICE", "DISCRATE", "DISCPRICE", "TAXRATE",
                            "TAXPRICE", "TAX", "TOTALMONEY", "TOTALMONEY3", "RETAILPRICE", "RETAILSUM",
                            "MULTIUNITDESCRIPT", "MULTIUNITQTY", "HELPQTY", "REMARK", "ACCOUNT_ID", "ExportedAmount"};
    const int n = static_cast<int>(std::size(fields));
    for (int c = 0; c < n; ++c) {
        s.SetCell(0, c, Variant("标题" + std::to_string(c)));
        s.SetCell(1, c, Variant(std::string(fields[c])));
    }
    for (int r = 0; r < lines; ++r) {
        char code[16];
        std::snprintf(code, sizeof code, "%05d", r % kGoods);
        const double goods = 700000 + r % kGoods, qty = 1 + r % 9, price = 2.5 + r % 5;
        const int row = r + 2;
        s.SetCell(row, 0, Variant(goods));
        s.SetCell(row, 1, Variant(goods));
        s.SetCell(row, 2, Variant("L" + std::string(code)));
        s.SetCell(row, 3, Variant("69400000" + std::string(code)));
        s.SetCell(row, 4, Variant("测试商品" + std::string(code)));
        s.SetCell(row, 5, Variant(std::string("个")));
        s.SetCell(row, 12, Variant(0.0));
        s.SetCell(row, 14, Variant(TDateTime(46023 + r % 30)));
        s.SetCell(row, 15, Variant(qty));
        s.SetCell(row, 18, Variant(price));
        s.SetCell(row, 19, Variant(100.0));
        s.SetCell(row, 24, Variant(qty * price));
        s.SetCell(row, 26, Variant(0.0));
        s.SetCell(row, 27, Variant(0.0));
        s.SetCell(row, 30, Variant(0.0));
        char record[160];
        std::snprintf(record, sizeof record, "GOODS_ID=%.0f;QTY=%g;PRICE=%g;DISCRATE=100;TAXRATE=;TOTALMONEY=%g", goods,
                      qty, price, qty * price);
        s.SetCell(row, n - 1, Variant(std::string(record)));
    }
    b.Protect(TqxBillDataExchange::Password());
    b.SaveToFile(file.string());
}

// The reader alone on the two files, each beside its baseline; the 50,000-line
// file given (an export of the sale window) or made here.
void ReaderAlone(const fs::path& dir, int rounds, const fs::path& given50000) {
    const fs::path results = dir / "text-results.xls", shared = dir / "text-shared.xls";
    TextResults(results, 100, 65535, false);
    TextResults(shared, 100, 65535, true);
    fs::path large = given50000, fifth = dir / "lines10000-alike.qxp";
    if (large.empty()) {
        large = dir / "lines50000-alike.qxp";
        ExchangeLike(large, 50000);
    }
    ExchangeLike(fifth, 10000);
    std::printf("the reader alone, each file in a process of its own, best of %d (target: at most 500 ms and 64 MB)\n",
                rounds);
    auto line = [&](const char* what, const fs::path& file, const fs::path& base, double scale) {
        const FileRead r = ReadInOwnProcess(file, rounds), b = ReadInOwnProcess(base, rounds);
        std::printf("  %-62s %10lld B %8.1f ms %7.1f MB  %s, %s\n", what, static_cast<long long>(fs::file_size(file)),
                    r.ms, r.mb, r.outcome.c_str(), r.ms <= 500 && r.mb <= 64 ? "within the target" : "BEYOND the target");
        std::printf("    %-60s %10lld B %8.1f ms %7.1f MB  ratio %.2f\n",
                    scale == 1 ? "baseline: the same texts as shared strings" : "baseline: 10,000 lines made here, x5",
                    static_cast<long long>(fs::file_size(base)), b.ms * scale, b.mb * scale, r.ms / (b.ms * scale));
    };
    line("100 formulas keeping 64 KB text results", results, shared, 1);
    line(given50000.empty() ? "a 50,000-line exchange file of the sale window's columns" : "the 50,000-line exchange file",
         large, fifth, 5);
    // The same lines as an .xlsx (shared strings, cell references, styles), beside the .xls.
    const fs::path largeX = dir / "lines50000-alike.xlsx", fifthX = dir / "lines10000-alike.xlsx";
    ExchangeLike(largeX, 50000);
    ExchangeLike(fifthX, 10000);
    line("the 50,000 lines as an .xlsx", largeX, fifthX, 5);
    const FileRead xls = ReadInOwnProcess(large, rounds), xlsx = ReadInOwnProcess(largeX, rounds);
    std::printf("  50,000 lines: .xlsx %.1f ms beside .xls %.1f ms (ratio %.2f)\n", xlsx.ms, xls.ms, xlsx.ms / xls.ms);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read") return ReadOne(argv[2]);
    if (argc >= 2 && std::string(argv[1]) == "--reader") {
        const fs::path dir = fs::temp_directory_path() / ("qx-exchange-reader-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ReaderAlone(dir, argc > 2 ? std::max(1, std::atoi(argv[2])) : 3, {});
        fs::remove_all(dir);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    if (argc > 2) {
        kGoods = std::max(kHistoryGoods, std::atoi(argv[2]));
        kNewGoods = kGoods / 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    bench::BenchServer server({}, [](const fs::path& db) { Fill(db); });
    bench::BenchClient c;
    if (!c.Start(server.Port(), {{QX_SYSTEM_MODULE, "qxSystem.so"}, {QX_BILL_MODULE, "qxBillActions.so"}})) return 1;
    SetDialogPresenter([](const TqxDialogRequest& r) {
        if (r.Text == "单据内容已经改变，是否保存？") return pdrNo;
        std::fprintf(stderr, "  dialog: %s\n", r.Text.c_str());
        return pdrOk;
    });
    ModuleManager().LoadSysModules();
    if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
    if (!ActionController().ExecuteAction("销售单")) return 1;
    auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("销售单"));
    TqxBillImport::ShowMapping = [](TqxBillImport& imp) {
        TqxImportMapping m;
        m.SetImportObject(&imp);
        m.InitForm();
        if (m.BillTypeName == "<外部文件>") {
            m.AutoMap();
            m.CreateGoods = g_create;
            m.MatchType = ibtCode;
            m.GoodsClassId = 10202;
        }
        m.Confirm();
        return true;
    };
    int status = 0;
    const fs::path dir = fs::temp_directory_path() / ("qx-exchange-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    try {
        // The 10,000-line exchange file: the goods of the account set by code, exported.
        Sheet(dir / "known.xlsx", kGoods, "L", "测试商品");
        const double known = Import(h, dir / "known.xlsx", false);
        const int lines = h->GetDetailDataSet()->RecordCount();
        dynamic_cast<TqxBillExport*>(h->GetBillExport())->ExportToFile((dir / "lines.qxp").string());
        std::printf("bill import into the sale bill window, best of %d rounds\n", rounds);
        std::printf("  spreadsheet of %d known goods: %d lines in %.1f ms (first run)\n", kGoods, lines, known);
        std::fflush(stdout);

        double qxp = 1e300, qxpRead = 1e300, created = 1e300, createdRead = 1e300;
        int qxpLines = 0, createdLines = 0;
        for (int r = 0; r < rounds; ++r) {
            qxpRead = std::min(qxpRead, ReadAlone(dir / "lines.qxp"));
            qxp = std::min(qxp, Import(h, dir / "lines.qxp", false));
            qxpLines = h->GetDetailDataSet()->RecordCount();
        }
        std::printf("  exchange file: %d lines imported %9.1f ms, file read alone %8.1f ms, ratio %.2f\n",
                    qxpLines, qxp, qxpRead, qxp / qxpRead);
        std::fflush(stdout);
        for (int r = 0; r < rounds; ++r) {
            // New goods each round: a prefix of the round.
            const fs::path fresh = dir / ("new" + std::to_string(r) + ".xlsx");
            Sheet(fresh, kNewGoods, "N" + std::to_string(r) + "-", "新商品" + std::to_string(r) + "-");
            createdRead = std::min(createdRead, ReadAlone(fresh));
            created = std::min(created, Import(h, fresh, true));
            createdLines = h->GetDetailDataSet()->RecordCount();
        }
        std::printf("  %d new goods:  %d lines imported %9.1f ms, file read alone %8.1f ms, ratio %.2f\n", kNewGoods,
                    createdLines, created, createdRead, created / createdRead);
        std::fflush(stdout);

        // Goods information against a customer's history of posted lines of these goods.
        OverHistoryGoods(dir / "lines.qxp", dir / "regular.qxp");
        double plain = 1e300, tracked = 1e300, typedPlain = 1e300, typedTracked = 1e300;
        int plainLines = 0, trackedLines = 0, typedLines = 0, typedLinesTracked = 0;
        for (int r = 0; r < rounds; ++r) {
            plain = std::min(plain, ImportFor(h, dir / "regular.qxp", kNewcomer));
            plainLines = h->GetDetailDataSet()->RecordCount();
            tracked = std::min(tracked, ImportFor(h, dir / "regular.qxp", kRegular));
            trackedLines = h->GetDetailDataSet()->RecordCount();
            typedPlain = std::min(typedPlain, TypeGoods(h, kNewcomer, typedLines));
            typedTracked = std::min(typedTracked, TypeGoods(h, kRegular, typedLinesTracked));
        }
        std::printf("goods information against a customer's history: %d posted lines of the %d goods in bills of "
                    "10, 1,000 and 10,000 lines\n",
                    g_historyLines, kHistoryGoods);
        std::printf("  exchange file: %d lines over the %d goods for the customer with history %9.1f ms, %d for one "
                    "without %9.1f ms, ratio %.2f (target <= 1.3)\n",
                    trackedLines, kHistoryGoods, tracked, plainLines, plain, tracked / plain);
        std::printf("  goods typed line by line: %d lines with history %7.1f ms, %d without %7.1f ms, ratio %.2f "
                    "(target <= 1.3)\n",
                    typedLinesTracked, typedTracked, typedLines, typedPlain, typedTracked / typedPlain);
        std::fflush(stdout);

        // What the history gives: the tracked prices of the typed goods.
        std::string typedIds;
        for (int i = 0; i < kTyped; ++i) typedIds += (i ? ";~" : "~") + std::to_string(700000 + i) + "~";
        const auto info = Framework().GetBaseInfoInterface().GetGoodsInfoList(
            typedIds, kRegular, 1, Now(), Now(), 2, -1, false, true, false, false, false, 1);
        int found = 0;
        for (int i = 0; info && i < info->GetCount(); ++i) found += !info->GetItem(i).TrackedPrice.IsEmptyOrNull();
        std::printf("  (tracked prices of the history found for %d of the %d typed goods)\n", found, kTyped);
        std::fflush(stdout);

        // One stray cell at the last row and column of a 120-line exchange file.
        Sheet(dir / "small.xlsx", 120, "L", "测试商品");
        Import(h, dir / "small.xlsx", false);
        dynamic_cast<TqxBillExport*>(h->GetBillExport())->ExportToFile((dir / "small.qxp").string());
        workbook::Workbook stray = workbook::Workbook::LoadFromFile((dir / "small.qxp").string());
        stray.GetSheet(2).SetCell(1048575, 16383, Variant(std::string("x")));
        stray.SaveToFile((dir / "stray.xlsx").string());
        fs::rename(dir / "stray.xlsx", dir / "stray.qxp");
        std::vector<double> strayRead, strayImport, smallImport;
        int strayLines = 0;
        for (int r = 0; r < std::max(rounds, 3); ++r) {
            strayRead.push_back(ReadAlone(dir / "stray.qxp"));
            strayImport.push_back(Import(h, dir / "stray.qxp", false));
            strayLines = h->GetDetailDataSet()->RecordCount();
            smallImport.push_back(Import(h, dir / "small.qxp", false));
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("a stray cell at XFD1048576 of a %d-line exchange file (%lld bytes), medians of %zu rounds\n",
                    strayLines, static_cast<long long>(fs::file_size(dir / "stray.qxp")), strayRead.size());
        const double added = median(strayImport) - median(smallImport);
        std::printf("  imported %7.1f ms, the same lines without the stray cell %7.1f ms, ratio %.2f (target <= 1.3)\n",
                    median(strayImport), median(smallImport), median(strayImport) / median(smallImport));
        std::printf("  the cell adds %.1f ms; the file read alone takes %.1f ms\n", added, median(strayRead));
        std::fflush(stdout);

        // The reader's budget per file: each file read in a fresh process.
        const std::vector<test::HostileWorkbook> hostile = test::WriteHostileWorkbooks(dir);
        const int reads = std::max(rounds, 3);
        const FileRead base = ReadInOwnProcess(dir / "lines.qxp", reads);
        std::printf("one budget per file, each file read in a process of its own, best of %d, beside the %d-line "
                    "exchange file (goal: under 1 s and 100 MB each)\n",
                    reads, qxpLines);
        const std::string baseName = "the " + std::to_string(qxpLines) + "-line exchange file";
        std::printf("  %-82s %10lld B %8.1f ms %7.1f MB  %s\n", baseName.c_str(),
                    static_cast<long long>(fs::file_size(dir / "lines.qxp")), base.ms, base.mb, base.outcome.c_str());
        // A 50,000-line exchange file (50,002 rows): the lines above five times over.
        const fs::path large = dir / "lines50000.qxp";
        {
            workbook::Workbook book = workbook::Workbook::LoadFromFile((dir / "lines.qxp").string());
            workbook::Sheet& s = book.GetSheet(2);
            const std::vector<int> rows = s.DataRows(2);
            int to = rows.empty() ? 0 : rows.back() + 1;
            for (size_t i = 0; to < 50002 && !rows.empty(); ++i, ++to)
                for (const workbook::KeptCell& k : s.RowCells(rows[i % rows.size()]))
                    s.SetCell(to, k.Col, k.Value);
            book.Protect(TqxBillDataExchange::Password());
            book.SaveToFile(large.string());
        }
        const FileRead big = ReadInOwnProcess(large, reads);
        std::printf("  %-82s %10lld B %8.1f ms %7.1f MB  %s\n", "a 50,000-line exchange file (50,002 rows; goal: under 100 MB)",
                    static_cast<long long>(fs::file_size(large)), big.ms, big.mb, big.outcome.c_str());
        for (const auto& f : hostile) {
            const FileRead r = ReadInOwnProcess(dir / f.Name, reads);
            std::printf("  %-82s %10lld B %8.1f ms %7.1f MB  %.2f of its read  %s\n", f.What.c_str(),
                        static_cast<long long>(fs::file_size(dir / f.Name)), r.ms, r.mb, r.ms / base.ms,
                        r.outcome.c_str());
        }
        ReaderAlone(dir, reads, large);
    } catch (const std::exception& e) {
        std::printf("  stopped: %s\n", e.what());
        status = 1;
    }
    h->GetDetailDataSet()->Cancel();
    fs::remove_all(dir);
    LoginObject().Logout();
    TqxFramework::DestroyInstance();
    return status;
}
