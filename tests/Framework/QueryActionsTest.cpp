// Query actions through a real module library against one real qxServer on a
// copy of the demo account set: the parameter list as the server hands it out
// and the client fills it, a stored-procedure report equal to the procedure's
// own answer, a dataset report over the demo's month, the goods-class tree and
// the account tree, failures that leave the window usable, printing hand-over,
// printing to PDF through the framework's query printer, quick export and cost
// masking. One server and one client for the whole program, in order.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QPrinter>

#include <chrono>

#include "ClientTestSupport.h"
#include "qxActionController.h"
#include "qxDBBandedGridView.h"
#include "qxDBTreeList.h"
#include "qxDataStream.h"
#include "qxDataTable.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxLibrary_Intf.h"
#include "qxLogin.h"
#include "qxExportClasses.h"
#include "qxProgressBar.h"
#include "qxQueryPrinter.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"
#include "qxText.h"
#include "qxTreeQueryAction.h"
#include "qxWorkbook.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

// Both the client's config and the second session's login use this name, so the two sessions read
// the same account set. The comparisons between them rest on that.
constexpr const char* kDemo = "演示账套";

// The main window as the framework posts to it: the messages in order.
class MessageLog : public QObject {
public:
    struct Entry {
        int message;
        intptr_t w, l;
    };
    // Grows over the whole run and is not cleared between tests. A test therefore notes the size
    // or a count first and looks at what came after.
    std::vector<Entry> entries;
    // Returning true marks a framework message as handled. Other events keep QObject's own
    // treatment. Posted messages reach this point only when the event loop runs, hence Pump and
    // WaitUntil in the tests.
    bool event(QEvent* e) override {
        if (auto* m = dynamic_cast<TqxWindowMessage*>(e)) {
            entries.push_back({m->Message, m->WParam, m->LParam});
            return true;
        }
        return QObject::event(e);
    }
    // Counts since the start of the program, so it is useful only against an earlier count, as in
    // times + 1 after one more query.
    int Count(int message) const {
        int n = 0;
        for (auto& e : entries) n += e.message == message;
        return n;
    }
};

// Members are destroyed in reverse order: the proxy and the log go before the client setup, and
// the server, declared first, goes last. Keep env at the top so that nothing outlives the server
// it talks to.
struct World {
    test::RunningServer env;
    test::ClientSetup c{test::ClientSetup::Both};
    MessageLog messages;
    std::shared_ptr<services::IqxQueryService> proxy;
    QPrinter pdf{QPrinter::HighResolution};
    bool loggedIn = false;
    World() {
        // The client's report files: the print header fields of the query classes among them.
        test::CopyClientConfig(c.client, QX_CLIENT_CONFIG);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        // The provider hands out the address of a member, so a test can set the output file on
        // w->pdf and the framework prints to that same object.
        TqxPrinter::SetPrinterProvider([this] { return &pdf; });
        c.WriteConfig("127.0.0.1", env.server.Port(), kDemo, env.server.AssistPort(), 0);
        c.Init();
        auto& login = LoginObject();
        login.LoginInfo().UserId = 0;
        login.LoginInfo().Password = "";
        std::string error;
        loggedIn = login.TryLogin(error);
        // A fatal gtest assertion can't be used in a constructor, so the result is also kept in
        // loggedIn and SetUp stops each test on it.
        EXPECT_TRUE(loggedIn) << error;
        Framework().SetMainWindow(&messages);
        c.host.LoadModule(QX_QUERY_MODULE);
        // A second session on typed proxies: the server's own answers to compare with.
        remoting::ClientOptions o;
        o.port = env.server.Port();
        auto ch = std::make_shared<remoting::ClientChannel>(o);
        EXPECT_TRUE(services::CoLoginService::Create(ch)->ClientLogin("0", "", kDemo, error)) << error;
        proxy = services::CoqxQueryService::Create(ch);
    }
    // The destructor's body runs before the members are destroyed, so the provider is withdrawn
    // while pdf still exists.
    ~World() { TqxPrinter::SetPrinterProvider({}); }
};


// Owned by the suite: created in SetUpTestSuite, deleted and set to null in TearDownTestSuite. The
// fixture's static helpers depend on it.
World* w = nullptr;

// Records calls instead of printing. The handler's factory creates the object behind an interface,
// so the records are static and a test can read them without holding the instance.
struct FakePrinter : IqxQueryPrinter {
    static inline int prints = 0, previews = 0;
    static inline std::string filter;
    bool Print() override {
        ++prints;
        return true;
    }
    void PrintPreview() override { ++previews; }
    void SetFilterText(const std::string& text) override { filter = text; }
};

// The tests share one World, and with it the open tabs, their grids, tables and editors. They run
// in the order written, and some need the state an earlier one leaves, so a test that changes a
// filter, sort, format, editor or method name puts it back before it ends.
class Queries : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // A failed assertion here keeps the test's body from running. Clearing the dialogs makes
    // LastTip speak of the current test alone.
    void SetUp() override {
        ASSERT_TRUE(w->loggedIn);
        w->c.dialogs.clear();
    }
    // Reuses the tab if the action is already running, so a second test on the same caption finds
    // the earlier rows and settings. The result is null when the handler is not a T.
    template <class T = TqxQueryActionHandler>
    static T* Open(const std::string& caption) {
        if (!ActionRepository().IsRunning(caption)) {
            EXPECT_TRUE(ActionController().ExecuteAction(caption));
        }
        return dynamic_cast<T*>(ActionRepository().GetActionHandler(caption));
    }
    // Null if the control found under this name is not a DBGridView, so a test that needs the
    // banded grid casts further and checks.
    static ui::DBGridView* Grid(TqxQueryActionHandler* h) {
        return dynamic_cast<ui::DBGridView*>(h->GetActionFormIntf()->GetFormControl("gdQuery"));
    }
    template <class T>
    static T* Control(TqxQueryActionHandler* h, const char* name) {
        return dynamic_cast<T*>(h->GetActionFormIntf()->GetFormControl(name));
    }
    // Delivers what has been posted so far. Call it before taking a base count, to let late
    // messages in, and again before comparing with that count.
    static void Pump() { QCoreApplication::processEvents(); }
    static std::string LastTip() { return w->c.dialogs.empty() ? std::string() : w->c.dialogs.back().Text; }
};

// A missing value becomes a visible marker, so comparisons of rows and parameters need no special
// case for null.
std::string Text(const Variant& v) { return v.IsEmptyOrNull() ? "<null>" : v.AsString(); }

// The result rows whose bill code starts with the prefix.
int CodesStarting(data::DataTable& t, const std::string& prefix) {
    // Reads rows by index, which leaves the table's current row alone, and counts the table's rows
    // whatever the grid filters out. The search is anchored at position 0: with the prefix XS, a
    // code such as AXS1 does not count.
    int n = 0;
    for (int r = 0; r < t.RecordCount(); ++r)
        n += t.RowValues(r)[static_cast<size_t>(t.FieldIndex("BILLCODE"))].AsString().rfind(prefix, 0) == 0;
    return n;
}

// The rows of a table as texts, field by field.
std::vector<std::vector<std::string>> Rows(data::DataTable& t) {
    // Rows and fields keep the table's order, so comparing two results this way also compares
    // their sorting. Field names are not part of it.
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < t.RecordCount(); ++r) {
        std::vector<std::string> row;
        for (const auto& v : t.RowValues(r)) row.push_back(Text(v));
        out.push_back(row);
    }
    return out;
}

}  // namespace

TEST_F(Queries, ParameterListsAreTheServersListFilledInOrder) {
    QWidget owner;
    auto* empty = new QLineEdit(&owner);
    auto* typed = new QLineEdit("a'b", &owner);
    auto* day = new QDateEdit(QDate(2012, 1, 31), &owner);
    auto* noDay = new QDateEdit(&owner);
    // A QDateEdit has no empty state of its own. Standing at its minimum date with a special text
    // set, it shows that text instead of a date, which serves here as the empty date editor.
    noDay->setSpecialValueText(" ");
    noDay->setDate(noDay->minimumDate());
    struct Case {
        const char* name;
        std::function<void(TqxQueryParamObject&)> bind;
        // per element: name, between, text, value, value 2
        std::vector<std::vector<std::string>> want;
    };
    // The bindings capture the editors by reference, and all cases use the same ones. Each case
    // gets its own parameter object, so nothing carries over between them.
    const std::vector<Case> cases = {
        {"empty editor is not sent",
         [&](auto& p) { p.AddParamMap("CODE_", pcEqual, empty); },
         {{"", "0", "0", "<null>", "<null>"}}},
        {"date range as quoted days, the end exclusive",
         [&](auto& p) { p.AddBetweenMap("BILLDATE", EncodeDate(2012, 1, 1), EncodeDate(2012, 1, 31)); },
         {{"BILLDATE", "1", "0", "'2012-01-01'", "'2012-02-01'"}}},
        {"middle item left out, last element empty",
         [&](auto& p) {
             p.AddParamMap("A", pcEqual, Variant(1));
             // The empty editor uses up no place in the list: three items are bound, C moves up to
             // the second element, and the third stays unnamed and null.
             p.AddParamMap("B", pcEqual, empty);
             p.AddParamMap("C", pcMajor, [] { return Variant(std::string("x")); });
         },
         {{"A", "0", "0", "1", "<null>"}, {"C", "0", "0", "x", "<null>"}, {"", "0", "0", "<null>", "<null>"}}},
        {"a typed value after a text condition stays a value",
         [&](auto& p) {
             // A text condition travels without a name and with its flag set. The next element
             // must have the flag off again, or the typed code would be taken for SQL text.
             p.AddTextCondition("BILLSTATUS = 1");
             p.AddParamMap("BILLCODE", pcLike, typed);
         },
         {{"", "0", "1", "BILLSTATUS = 1", "<null>"}, {"BILLCODE", "0", "0", "a'b", "<null>"}}},
        {"no items: a list of none", [](auto&) {}, {}},
        {"add-one gives the next day",
         [&](auto& p) { p.AddParamMap("ENDDATE", pcLess, day, true); },
         {{"ENDDATE", "0", "0", "2012-02-01", "<null>"}}},
        {"range of editors: a text start quoted, quotes doubled; an empty end leaves it out",
         [&](auto& p) {
             // In a range the start is turned into a quoted literal, so a'b becomes 'a''b', while
             // the same text in a plain condition goes out as it was typed. The end day 2012-01-31
             // becomes '2012-02-01'.
             p.AddBetweenMap("CODE_", typed, day);
             // One empty end is enough to drop the whole range, although its start has a day. The
             // second element then stays unnamed.
             p.AddBetweenMap("BILLDATE", day, noDay);
         },
         {{"CODE_", "1", "0", "'a''b'", "'2012-02-01'"}, {"", "0", "0", "<null>", "<null>"}}},
        {"date editors give their days at once",
         [&](auto& p) { p.AddBetweenMap("BILLDATE", day, day); },
         {{"BILLDATE", "1", "0", "'2012-01-31'", "'2012-02-01'"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TqxQueryParamObject p;
        c.bind(p);
        const TqxQueryParamList list = p.BuildParamList();
        // The list has as many elements as items were bound, not as many as were filled: the case
        // with one empty editor still gives one element.
        ASSERT_EQ(list.Count(), p.GetParamCount());
        std::vector<std::vector<std::string>> got;
        for (const auto& r : list.Items()) {
            std::string value = Text(r.ParamValue);
            // A date in a plain condition arrives as a TDateTime rather than a text, so it is
            // formatted before the comparison. The ends of a range are already quoted texts and
            // skip this.
            if (auto* d = r.ParamValue.Get<TDateTime>()) value = FormatDateTime("yyyy-mm-dd", *d);
            got.push_back({r.ParamName, r.IsBetween ? "1" : "0", r.IsTextCondition ? "1" : "0", value,
                           Text(r.ParamValue_2)});
        }
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(Queries, ProcedureReportShowsTheProceduresAnswerAndReportsItsTime) {
    auto* h = Open("测试销售报表");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->QueryMethodName(), "ExecuteQueryBySP");
    EXPECT_EQ(h->GetActionImageIndex(), 252);
    // Messages posted while the tab was opening lie before this index and are left out of the
    // check.
    const size_t before = w->messages.entries.size();
    const auto started = std::chrono::steady_clock::now();
    h->DoQuery();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // 1132 when it starts, 1131 with whole seconds and hundredths when it is done.
    std::vector<MessageLog::Entry> posted;
    // The messages come through the event loop, so the test waits for them. The list is built anew
    // on each poll, otherwise the same message would be added twice. Once two are there, the exact
    // count below catches a third.
    ASSERT_TRUE(test::WaitUntil([&] {
        posted.clear();
        for (size_t i = before; i < w->messages.entries.size(); ++i)
            if (w->messages.entries[i].message == WM_QUERYRUNNING || w->messages.entries[i].message == WM_QUERYTIME)
                posted.push_back(w->messages.entries[i]);
        return posted.size() >= 2;
    }));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, WM_QUERYRUNNING);
    // WParam holds the whole seconds and LParam the hundredths: 1.25 seconds arrives as 1 and 25,
    // which is why LParam must stay below 100.
    const auto time = posted[1];
    EXPECT_EQ(time.message, WM_QUERYTIME);
    EXPECT_GE(time.l, 0);
    EXPECT_LT(time.l, 100);
    // The reported time lies within the span measured around DoQuery. The extra 0.01 leaves room
    // for one hundredth of rounding.
    EXPECT_LE(static_cast<double>(time.w) + static_cast<double>(time.l) / 100.0, elapsed + 0.01);

    // The server's own answer for the same month, list mode, all goods.
    services::qxQueryParamList params;
    // These dates go without quotes, unlike the quoted days of a between range. ENDDATE is the day
    // after the month's last, so 31 January is included.
    for (auto [n, v] : std::vector<std::pair<const char*, Variant>>{{"STARTDATE", Variant(std::string("2026-01-01"))},
                                                                     {"ENDDATE", Variant(std::string("2026-02-01"))},
                                                                     {"TREE_ID", Variant(int64_t(-1))},
                                                                     {"LINEMODE", Variant(1)}}) {
        auto* e = params.Add();
        e->ParamName = n;
        e->ParamValue = v;
    }
    // This goes over the second session's proxy and past the handler and its adapter, so a mistake
    // in how the action sends or reads the report shows up as a difference.
    auto want = data::DataStreamReader(w->proxy->ExecuteQueryBySP("P_REPORT_SALE_GOODS", &params)->data)
                    .ReadTable("P_REPORT_SALE_GOODS");
    data::DataTable& got = *h->QueryDataTable();
    ASSERT_TRUE(got.Active());
    EXPECT_GT(got.RecordCount(), 0);
    EXPECT_EQ(Rows(got), Rows(*want));
    auto* grid = Grid(h);
    EXPECT_EQ(grid->FilteredCount(), got.RecordCount());
    // The table's controls and the grid's updates must both be released after a query, or the new
    // rows would not reach the screen.
    EXPECT_FALSE(got.ControlsDisabled());
    EXPECT_FALSE(grid->Updating());
}

TEST_F(Queries, CostColumnsMaskedWithoutTheCostRightAreNamed) {
    auto* h = Open("测试销售报表");
    // The entry put in beforehand shows that the call replaces the list instead of adding to it.
    // With the normal format in place no field is masked, so the list ends up empty.
    std::vector<std::string> fields = {"stale"};
    h->GetCostPermitFields(fields);
    EXPECT_TRUE(fields.empty());
    // The style belongs to the framework and is shared by everything that uses it, so the old
    // format is kept and set again at the end.
    const std::string format = Framework().GetEditStyle("StyleCostSum").DisplayFormat.toStdString();
    Framework().SetStyleDisplayFormat("StyleCostSum", "***");
    h->GetCostPermitFields(fields);
    EXPECT_EQ(fields, std::vector<std::string>{"SUM_COST"});
    auto* grid = Grid(h);
    // This test runs no query itself: the shared tab must already hold rows, or the cells read
    // below would not exist.
    ASSERT_GT(grid->FilteredCount(), 0);
    const int cost = grid->ColumnByField("SUM_COST");
    // The grid asks for the style's format when it shows a cell, so the mask appears, and later
    // goes, without a new query.
    EXPECT_EQ(grid->model()->index(0, cost).data().toString(), "***");
    Framework().SetStyleDisplayFormat("StyleCostSum", format);
    EXPECT_NE(grid->model()->index(0, cost).data().toString(), "***");
}

TEST_F(Queries, BandsShowExactlyWhileAColumnUnderThemIsShown) {
    auto* h = Open("测试销售报表");
    auto* grid = dynamic_cast<ui::DBBandedGridView*>(Grid(h));
    ASSERT_NE(grid, nullptr);
    // One digit for each band in the order of Bands(), so a single comparison covers them all.
    auto visible = [&] {
        std::string s;
        for (auto& b : grid->Bands()) s += b.Visible ? '1' : '0';
        return s;
    };
    // BandLayout works out the visible bands from the columns shown at that moment, so it is
    // called again after each change of columns.
    h->BandLayout();
    EXPECT_EQ(visible(), "1111");
    grid->ShowColumn("cvQty", false);
    h->BandLayout();
    EXPECT_EQ(visible(), "1101");
    // Hiding the quantity turned off the third digit. With money and cost hidden too, the fourth
    // goes, and the second with it, giving 1000.
    grid->ShowColumn("cvMoney", false);
    grid->ShowColumn("cvCost", false);
    h->BandLayout();
    EXPECT_EQ(visible(), "1000") << "a band whose child bands are all hidden hides";
    for (const char* c : {"cvQty", "cvMoney", "cvCost"}) grid->ShowColumn(c, true);
    h->BandLayout();
    EXPECT_EQ(visible(), "1111");
    // The header has to be taller than two plain header rows, since the bands are stacked above
    // the captions.
    EXPECT_GT(grid->horizontalHeader()->sizeHint().height(), QHeaderView(Qt::Horizontal).sizeHint().height() * 2);
}

TEST_F(Queries, PrintingWaitsForAResultAndHandsThePrinterTheGridsFilterEachTime) {
    auto* h = Open("测试单据查询");
    ASSERT_NE(h, nullptr);
    // The order of tests matters here: this one is the first to open the bill search, so there is
    // no result yet. A query on this tab in an earlier test would take the two tips away.
    h->Print();
    EXPECT_EQ(LastTip(), "请先进行查询后再打印！");
    h->PrintPreview();
    EXPECT_EQ(LastTip(), "请先进行查询后再打印预览！");
    // A refused print stops before it creates a printer.
    EXPECT_EQ(h->Printer(), nullptr);
    h->DoQuery();
    h->CreatePrinter(false);
    EXPECT_NE(dynamic_cast<TqxQueryPrinter*>(h->Printer()), nullptr) << "the framework's query printer by default";
    // PrinterClass is a factory. It is set first, and CreatePrinter(true) then replaces the
    // printer made above with one from the new factory.
    h->PrinterClass = [](TqxQueryActionHandler&) { return std::make_unique<FakePrinter>(); };
    h->CreatePrinter(true);
    IqxQueryPrinter* first = h->Printer();
    auto* grid = Grid(h);
    grid->Model().FilterRoot().Items.push_back({"BILLCODE", ui::GridCriterion::Like, Variant(std::string("CG%"))});
    grid->Model().SetFilterActive(true);
    h->PrintPreview();
    EXPECT_EQ(FakePrinter::filter, "(BILLCODE LIKE 'CG%')");
    // Emptied so that the next check proves Print passes the filter itself and is not reading what
    // the preview left.
    FakePrinter::filter.clear();
    h->Print();
    EXPECT_EQ(FakePrinter::filter, "(BILLCODE LIKE 'CG%')") << "a print takes the grid's filter too";
    grid->Model().FilterRoot().Clear();
    grid->Model().SetFilterActive(false);
    h->Print();
    EXPECT_EQ(FakePrinter::filter, "") << "no filter left from before";
    EXPECT_EQ(h->Printer(), first) << "one printer while the tab lives";
    // Two prints and one preview: the refused calls at the start came before this printer existed
    // and are not among them.
    EXPECT_EQ(FakePrinter::prints, 2);
    EXPECT_EQ(FakePrinter::previews, 1);
    // The tab lives on, and the next test expects the framework's own printer from it, so the fake
    // one is replaced here.
    h->PrinterClass = TqxQueryActionHandler::DefaultPrinterClass();
    h->CreatePrinter(true);
    EXPECT_NE(dynamic_cast<TqxQueryPrinter*>(h->Printer()), nullptr);
}

TEST_F(Queries, BillSearchPrintsTheGridsRowsUnderItsDateHeader) {
    auto* h = Open("测试单据查询");
    h->CreatePrinter(false);
    auto* p = dynamic_cast<TqxQueryPrinter*>(h->Printer());
    ASSERT_NE(p, nullptr);
    data::DataTable& t = *h->QueryDataTable();
    // The previous test left a result in this shared tab. Closing the table brings back the state
    // without one, in which a design must be refused.
    t.Close();
    EXPECT_FALSE(p->Design([](report::Report&) { return true; }));
    EXPECT_EQ(LastTip(), "请先执行查询再设计格式！");
    h->DoQuery();
    ASSERT_GT(t.RecordCount(), 3);
    // A new style; its first design stores the generated template.
    ASSERT_TRUE(p->AddStyle("单据查询样式"));
    // Design reports success even though the callback returns false.
    ASSERT_TRUE(p->Design([](report::Report&) { return false; }));

    auto* grid = Grid(h);
    grid->Model().FilterRoot().Items.push_back({"BILLCODE", ui::GridCriterion::Like, Variant(std::string("XS%"))});
    grid->Model().SetFilterActive(true);
    grid->RefreshRows();
    const int sales = CodesStarting(t, "XS");
    ASSERT_GE(sales, 2);
    // Some rows must fall outside the filter, otherwise the check that hidden bills are not
    // printed would prove nothing.
    ASSERT_LT(sales, t.RecordCount());
    ASSERT_EQ(grid->FilteredCount(), sales);
    // Printing has to go through the rows, so a known position is set here and checked again
    // afterwards.
    t.MoveTo(1);
    const fs::path f = w->c.dir.path() / "billsearch.pdf";
    w->pdf.setOutputFileName(QString::fromStdString(f.string()));
    h->Print();
    ASSERT_TRUE(fs::exists(f)) << (w->c.dialogs.empty() ? "" : w->c.dialogs.back().Text);
    // Runs only when the environment names a folder: it leaves a picture of the page for a person
    // to look at and has no part in the test's result.
    if (const char* dir = std::getenv("QX_SCREENSHOT_DIR"))
        test::Shell("pdftoppm -r 60 -png " + f.string() + " " + (fs::path(dir) / "query-print").string());
    const std::string text = test::Shell("pdftotext -layout " + f.string() + " -");
    // The header shows the end date as the user chose it, 2026-01-31, not the exclusive 2026-02-01
    // that goes to the server.
    for (const char* want : {"测试单据查询", "起始日期", "2026-01-01", "结束日期", "2026-01-31", "单据编号", "第1页 共1页"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // Goes over the table's rows, not the grid's, so each bill is checked one way or the other:
    // shown ones must be in the PDF, hidden ones must not.
    for (int r = 0; r < t.RecordCount(); ++r) {
        const std::string code = t.RowValues(r)[static_cast<size_t>(t.FieldIndex("BILLCODE"))].AsString();
        if (code.rfind("XS", 0) == 0) EXPECT_NE(text.find(code), std::string::npos) << code;
        else EXPECT_EQ(text.find(code), std::string::npos) << code << " is hidden by the grid";
    }
    // The grid keeps its filter and row.
    EXPECT_TRUE(grid->Model().FilterActive());
    EXPECT_EQ(grid->FilteredCount(), sales);
    EXPECT_EQ(t.RecNo(), 1);
    // The filter belongs to the grid alone. The table must not be left filtered or disabled by the
    // printing.
    EXPECT_FALSE(t.Filtered());
    EXPECT_FALSE(t.ControlsDisabled());
    grid->Model().FilterRoot().Clear();
    grid->Model().SetFilterActive(false);
    grid->RefreshRows();
}

TEST_F(Queries, QuickExportOfTheResultGridReadsBackAsShown) {
    auto* h = Open("测试单据查询");
    h->DoQuery();
    auto* grid = Grid(h);
    data::DataTable& t = *h->QueryDataTable();
    const int money = grid->ColumnByField("TOTALMONEY");
    // Turns on the total of the money column, which the export writes as an extra last row.
    grid->Model().SetColumnFormat(money, {true, ""});
    grid->Model().FilterRoot().Items.push_back({"BILLCODE", ui::GridCriterion::Like, Variant(std::string("XS%"))});
    grid->Model().SetFilterActive(true);
    // Sorted downwards so that the file can be checked for order: its first code must be greater
    // than its last.
    t.SetSort("BILLCODE DESC");
    grid->RefreshRows();
    const int sales = CodesStarting(t, "XS");
    ASSERT_GE(sales, 2);
    ASSERT_EQ(grid->FilteredCount(), sales);
    const fs::path file = w->c.dir.path() / "billsearch.xls";
    // Save is a shared hook that stands in for the file dialog. An empty path means that the user
    // cancelled.
    TqxFileDialogs::Save = [](const std::string&, const std::string&, const std::string&) { return std::string(); };
    h->ExportToExcel();
    EXPECT_FALSE(fs::exists(file)) << "cancel writes nothing";
    std::string proposed;
    // This hook refers to local variables, so it is removed right after the export, before they go
    // out of scope.
    TqxFileDialogs::Save = [&](const std::string&, const std::string&, const std::string& p) {
        proposed = p;
        return file.string();
    };
    h->ExportToExcel();
    TqxFileDialogs::Save = nullptr;
    EXPECT_EQ(proposed, "测试单据查询.xls");
    const workbook::Workbook book = workbook::Workbook::LoadFromFile(file.string());
    ASSERT_EQ(book.SheetCount(), 1);
    const workbook::Sheet& s = book.GetSheet(0);
    // With three sales the sheet has five rows: captions in row 0, bills in rows 1 to 3, sums in
    // row 4. Grid row r is therefore sheet row r + 1 in the loop below.
    ASSERT_EQ(s.RowCount(), sales + 2) << "captions, the rows, the sums";
    std::vector<std::string> captions;
    for (int c = 0; c < s.ColCount(); ++c) captions.push_back(s.CellText(0, c));
    EXPECT_EQ(captions, (std::vector<std::string>{"单据编号", "单据日期", "单据类型", "金额"}));
    double sum = 0;
    for (int r = 0; r < sales; ++r) {
        EXPECT_EQ(s.CellText(r + 1, 0), grid->Model().Value(r, "BILLCODE").AsString()) << "row " << r;
        EXPECT_EQ(s.CellText(r + 1, 0).rfind("XS", 0), 0u);
        EXPECT_NEAR(s.Cell(r + 1, 3).AsDouble(), grid->Model().Value(r, "TOTALMONEY").AsDouble(), 1e-9);
        sum += grid->Model().Value(r, "TOTALMONEY").AsDouble();
    }
    EXPECT_GT(s.CellText(1, 0), s.CellText(sales, 0)) << "in the grid's order";
    // The total is read back from its shown text, so half a hundredth is allowed for rounding,
    // while the single amounts are compared as stored numbers.
    EXPECT_NEAR(std::stod(s.CellText(sales + 1, 3)), sum, 0.005);
    grid->Model().SetColumnFormat(money, {});
    grid->Model().FilterRoot().Clear();
    grid->Model().SetFilterActive(false);
    t.SetSort("");
    grid->RefreshRows();
}

TEST_F(Queries, DatasetReportSendsTheMonthAsQuotedDaysAndShowsThatMonth) {
    auto* h = Open("测试单据查询");
    h->DoQuery();
    // What went to the server: the month's first day and the day after its last.
    auto& call = h->QueryDataAdapter()->GetDataCall();
    EXPECT_EQ(remoting::ScalarOf(call.Param("ADataSetName")).AsString(), "BillSearch");
    TqxQueryParamList sent{call.Param("AParamList")};
    ASSERT_EQ(sent.Count(), 2);
    const auto items = sent.Items();
    EXPECT_EQ(items[0].ParamName, "BILLDATE");
    EXPECT_TRUE(items[0].IsBetween);
    EXPECT_EQ(Text(items[0].ParamValue), "'2026-01-01'");
    EXPECT_EQ(Text(items[0].ParamValue_2), "'2026-02-01'");
    EXPECT_EQ(items[1].ParamName, "") << "the empty code editor is not sent";

    services::qxQueryParamList none;
    // An empty parameter list brings all bills. The expected numbers are then counted here,
    // independently of the server's own date condition.
    auto all = data::DataStreamReader(w->proxy->ExecuteQuery("BillSearch", &none)->data).ReadTable("BillSearch");
    auto count = [&](TDateTime from, TDateTime to) {
        int n = 0;
        for (all->First(); !all->Eof(); all->Next()) {
            const TDateTime d = all->Value("BILLDATE").AsDateTime();
            // Half-open like the range that is sent: a bill at midnight on the first day counts,
            // one at midnight on the end day does not.
            n += d >= from && d < to;
        }
        return n;
    };
    data::DataTable& t = *h->QueryDataTable();
    EXPECT_EQ(t.RecordCount(), count(EncodeDate(2026, 1, 1), EncodeDate(2026, 2, 1)));
    EXPECT_GT(t.RecordCount(), 0);
    for (t.First(); !t.Eof(); t.Next()) EXPECT_EQ(DecodeDateTime(t.Value("BILLDATE").AsDateTime()).month, 1);

    // A bill at ten on the last day counts: the end day is whole.
    Control<QDateEdit>(h, "edBeginDate")->setDate(QDate(2026, 1, 10));
    Control<QDateEdit>(h, "edEndDate")->setDate(QDate(2026, 1, 20));
    h->DoQuery();
    // The editors say the 10th to the 20th, so the expected range runs up to the 21st, exclusive.
    EXPECT_EQ(t.RecordCount(), count(EncodeDate(2026, 1, 10), EncodeDate(2026, 1, 21)));
    bool lastDay = false;
    // Matching counts alone would not show that the last day is covered if it had no bills, so one
    // bill of the 20th must be present.
    for (t.First(); !t.Eof(); t.Next()) lastDay |= DecodeDateTime(t.Value("BILLDATE").AsDateTime()).day == 20;
    EXPECT_TRUE(lastDay);

    // A typed code is a value: quotes in it find nothing and break nothing.
    Control<QLineEdit>(h, "edCode")->setText("x' OR '1'='1");
    h->DoQuery();
    EXPECT_EQ(t.RecordCount(), 0);
    // The typed text serves as a LIKE pattern, so the percent sign works as a wildcard. The range
    // is still the 10th to the 20th.
    Control<QLineEdit>(h, "edCode")->setText("XS%");
    h->DoQuery();
    EXPECT_EQ(t.RecordCount(), 3) << "the sales of the 12th, 14th and 16th";
    for (t.First(); !t.Eof(); t.Next()) EXPECT_EQ(t.Value("BILLCODE").AsString().rfind("XS", 0), 0u);
    // The editors belong to the shared tab. Without this the next test would query with the
    // leftover code and the shorter range.
    Control<QLineEdit>(h, "edCode")->clear();
    Control<QDateEdit>(h, "edBeginDate")->setDate(QDate(2026, 1, 1));
    Control<QDateEdit>(h, "edEndDate")->setDate(QDate(2026, 1, 31));
}

TEST_F(Queries, FailedQueriesLeaveTheWindowUsable) {
    auto* h = Open("测试单据查询");
    data::DataTable& t = *h->QueryDataTable();
    auto* grid = Grid(h);
    // Lets in time messages still waiting from earlier queries, so that they are not counted as
    // coming from the failures below.
    Pump();
    const int times = w->messages.Count(WM_QUERYTIME);
    // SQL text outside the where builder's forms is refused by the server.
    h->DoBindParams();
    h->QueryParams().AddTextCondition("1=1; DELETE FROM BILL");
    EXPECT_ANY_THROW(h->DoQueryData());
    for (const char* method : {"GetTreeDataSet", "NoSuchQuery"}) {
        SCOPED_TRACE(method);
        h->SetQueryMethodName(method);
        // The exception's text is compared as well, which needs a catch. Both method names must
        // give the same message, ending in the name that was asked for.
        try {
            h->DoQuery();
            ADD_FAILURE() << "queried";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("服务器上的方法定义不正确！方法名：") + method);
        }
    }
    h->SetQueryMethodName("ExecuteQuery");
    Pump();
    EXPECT_EQ(w->messages.Count(WM_QUERYTIME), times) << "no time after a failure";
    // Each thing a query switches off must be on again after an exception: the table's controls,
    // the grid's updates and its painting.
    EXPECT_FALSE(t.ControlsDisabled());
    EXPECT_FALSE(grid->Updating());
    EXPECT_TRUE(grid->updatesEnabled());
    // The progress window may not exist at all, which counts as hidden.
    EXPECT_EQ(SimpleProgressBarObject().Window() ? SimpleProgressBarObject().Window()->isVisible() : false, false);

    // The window still queries; without a result grid nothing happens.
    h->DoQuery();
    const int rows = t.RecordCount();
    EXPECT_GT(rows, 0);
    // The query looks for its grid by the name gdQuery, so renaming it is enough to take it away.
    // DoQueryData then returns without touching the table, and the old rows stay.
    grid->setObjectName("gdOther");
    h->QueryParams().Clear();
    h->DoQueryData();
    EXPECT_EQ(t.RecordCount(), rows);
    grid->setObjectName("gdQuery");
}

TEST_F(Queries, GoodsTreeHasOneRootAndQueriesAgainForTheChosenClass) {
    auto* h = Open<TqxTreeQueryActionHandler>("测试商品类别报表");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->QueryMethodName(), "ExecuteQueryBySP");
    EXPECT_EQ(h->TreeType(), ttGoods);
    data::DataTable& tree = *h->TreeDataSet();
    // Counts the root by its caption and moves the tree table's current row to the end.
    // AsStringDef covers rows without a name.
    auto roots = [&] {
        int n = 0;
        for (tree.First(); !tree.Eof(); tree.Next()) n += tree.Value("NAME_").AsStringDef("") == "所有类别";
        return n;
    };
    EXPECT_EQ(roots(), 1);
    // Filling the tree again must find the root already there or start afresh, not add another.
    h->InitTreeDataSet();
    EXPECT_EQ(roots(), 1) << "no second root";
    ui::DBTreeList* list = h->TreeList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "所有类别");
    EXPECT_GT(list->topLevelItem(0)->childCount(), 0) << "the classes hang under the root";

    // Choosing a node runs the query for it: the demo's sales all lie in class 10206.
    Pump();
    const int times = w->messages.Count(WM_QUERYTIME);
    auto* grid = Grid(h);
    const int mark = grid->ColumnByField("ISTYPE");
    data::DataTable& t = *h->QueryDataTable();
    // Per row: whether it is a class row, and the image its mark shows.
    auto marks = [&] {
        std::vector<std::pair<bool, int>> out;
        for (int r = 0; r < grid->FilteredCount(); ++r) {
            // The text is trimmed before the comparison, so padding around it does not matter. For
            // class rows the cell's own text must be blank, because the image takes its place.
            const bool isClass = text::Trim(grid->Model().Value(r, "ISTYPE").AsStringDef("")) == "类";
            out.emplace_back(isClass, grid->model()->index(r, mark).data(ui::DBGridModel::ImageIndexRole).toInt());
            if (isClass) {
                EXPECT_EQ(grid->model()->index(r, mark).data().toString(), "") << "the image only";
            }
        }
        return out;
    };
    // Moving the focus is the trigger: no DoQuery is called here, and one more time message proves
    // that exactly one query ran.
    ASSERT_TRUE(list->FocusKey(Variant(int64_t(10206))));
    Pump();
    EXPECT_EQ(w->messages.Count(WM_QUERYTIME), times + 1);
    auto sent = TqxQueryParamList{h->QueryDataAdapter()->GetDataCall().Param("AParamList")}.Items();
    // TREE_ID is the third element, so the list must have at least three before it is read.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[2].ParamName, "TREE_ID");
    EXPECT_EQ(sent[2].ParamValue.AsInt64(), 10206);
    ASSERT_GT(t.RecordCount(), 0);
    // Inside the class the rows are goods, not classes, and carry no image, which the model gives
    // as -1.
    for (auto [isClass, image] : marks()) {
        EXPECT_FALSE(isClass);
        EXPECT_EQ(image, -1);
    }
    // Key -1 is the root. From there the same sales collapse into a single class row with image 11
    // and OBJECTID 10206.
    ASSERT_TRUE(list->FocusKey(Variant(int64_t(-1))));
    Pump();
    EXPECT_EQ(w->messages.Count(WM_QUERYTIME), times + 2);
    const auto top = marks();
    ASSERT_EQ(top.size(), 1u) << "one class row for the class the sales lie in";
    EXPECT_EQ(top[0], std::make_pair(true, 11));
    EXPECT_EQ(grid->Model().Value(0, "OBJECTID").AsInt64(), 10206);

    // While the handler updates, node changes run nothing.
    h->BeginUpdate();
    // The focus moves to another class on purpose, so that going back to 10206 after EndUpdate is
    // a real change. The count then rises by one: the change skipped meanwhile is not made up for.
    list->FocusKey(Variant(int64_t(10204)));
    Pump();
    EXPECT_EQ(w->messages.Count(WM_QUERYTIME), times + 2);
    h->EndUpdate();
    list->FocusKey(Variant(int64_t(10206)));
    Pump();
    EXPECT_EQ(w->messages.Count(WM_QUERYTIME), times + 3);

    // A failed tree query still tells its time, and leaves the table usable.
    h->SetQueryMethodName("NoSuchQuery");
    // Unlike the bill search, where a failure posts no time, the tree action posts one here, so
    // the count goes from three to four.
    EXPECT_ANY_THROW(h->DoQueryData());
    h->SetQueryMethodName("ExecuteQueryBySP");
    Pump();
    EXPECT_EQ(w->messages.Count(WM_QUERYTIME), times + 4);
    EXPECT_FALSE(t.ControlsDisabled());
    EXPECT_FALSE(grid->Updating());
}

TEST_F(Queries, AccountTreeAsksForTheFirstShopsAccounts) {
    auto* h = Open<TqxTreeQueryActionHandler>("测试科目报表");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->TreeFillAdapter(), nullptr);
    // The adapter still holds the call that filled the tree when the tab was opened, and its
    // arguments are read from there.
    auto& call = h->TreeFillAdapter()->GetDataCall();
    EXPECT_EQ(call.Operation().name, "GetChildAccountsByParentCodeList");
    EXPECT_EQ(remoting::ScalarOf(call.Param("AShopId")).AsInt64(), 2);
    EXPECT_EQ(remoting::ScalarOf(call.Param("AHistoryId")).AsInt64(), 0);
    EXPECT_TRUE(remoting::ScalarOf(call.Param("AExcludeLeaf")).AsBool());
    data::DataTable& tree = *h->TreeDataSet();
    EXPECT_GE(tree.FindField("PARENT_ID"), 0);
    // Locate also moves to the row it finds, so the next line reads the root's own parent.
    EXPECT_TRUE(tree.Locate("ID_", Variant(int64_t(-1))));
    EXPECT_EQ(tree.Value("PARENT_ID").AsInt64(), 1);
    // Leaf accounts are excluded by the call, and without sub-accounts every account is a leaf, so
    // only the root remains.
    EXPECT_EQ(tree.RecordCount(), 1) << "the demo's accounts have no sub-accounts: the root alone";
    EXPECT_EQ(h->TreeList()->ParentField, "Parent_Id");
}
