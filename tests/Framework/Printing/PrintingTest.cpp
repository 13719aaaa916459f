// Printing against one real qxServer on a copy of the demo account set: a saved
// sale bill of two pages through its standard style to PDF (pdftotext), the
// print log and history, the print-count rule, the styles of a function, the
// designer and the preview. One server and one client for the whole program.
#include <gtest/gtest.h>


#include <QAction>
#include <QComboBox>
#include <QGraphicsView>
#include <QApplication>
#include <QHeaderView>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>

#include "ClientTestSupport.h"
#include "fuDesign.h"
#include "fuPreview.h"
#include "fuPrintHistory.h"
#include "fuPrintStyle.h"
#include "qxActionController.h"
#include "qxBillAction.h"
#include "qxBillPrinter.h"
#include "qxQueryPrinter.h"
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLogin.h"
#include "qxRemoteDataAdapter.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

// The server is set up with this account set and the client's configuration is written for it, so
// both sides have to name the same one.
constexpr const char* kDemo = "演示账套";
// The INSERT and UPDATE statements in Prepare spell this id out as 12001 instead of using the
// constant, so a change here has to be made in the SQL as well.
constexpr int64_t kSaleBill = 12001;
// The expected totals hang on this count: quantities 1 to 40 sum to 820, and (i+1)(10+i) for i
// from 0 to 39 sums to 29520. Another count needs new totals, a new amount in words and perhaps
// another page count.
constexpr int kLines = 40;

// Runs the statements in order on a connection of its own and in one transaction. An exception
// from a statement leaves before Commit, so a list is meant to take effect as a whole.
void Exec(const fs::path& db, const std::vector<std::string>& sql) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = db.string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    for (const auto& s : sql) fb::Statement(tr, s).Execute();
    tr.Commit();
}

// A posted sale bill of 40 lines (goods cycling through eight), and no
// styles for sale returns, so the style tests start from none; 王五 may not see cost.
void Prepare(test::ServerRoot& root) {
    const int64_t goods[] = {10301, 10303, 10305, 10306, 10307, 10308, 10310, 10311};
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) {
        const std::string g = std::to_string(goods[i % 8]);
        // Line i gets id 12100+i, quantity i+1, price 10+i and their product as amount; the last
        // one, i = 39, has 40 × 49 = 1960, the figure the sorting check looks for. The cost price
        // is 7.77 on each line, which no computed amount here equals, so the cost test can search
        // the output for it.
        lines.push_back("INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, GOODS_ID, "
                        "BASEGOODSID, GOODSRATE, QTY, PRICE, DISCRATE, TOTALMONEY, COSTPRICE, INOUT) VALUES (" +
                        std::to_string(12100 + i) + ", 12001, 109, 1, 1, " + g + ", " + g + ", 1, " +
                        std::to_string(i + 1) + ", " + std::to_string(10 + i) + ", 100, " +
                        std::to_string((i + 1) * (10 + i)) + ", 7.77, -1)");
    }
    // The bill's head goes in first with a total of 0, then its lines, and the third call sums the
    // lines into the head. The sum reads BILLDETAIL, so it has to come after the lines are
    // committed.
    Exec(root.server / "Data/Demo.QDB",
         {"INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, "
          "SRCSHOP_ID, BILLMAKER_ID, OPERATOR_ID, PARTNER_ID, TOTALMONEY, DISCRATE, REMARK) VALUES (12001, "
          "'XS-T-0001', '2026-01-05 10:00:00', 109, 1, 1, 1, 2, 0, 0, 10407, 0, 100, '打印测试')"});
    Exec(root.server / "Data/Demo.QDB", lines);
    // The DELETE is what lets StylesOfAFunction begin with a record count of 0; that test later
    // finds its local default under the node A110, the same number as this OWNER. The permission
    // row belongs to user 10003, who logs in for the last test.
    Exec(root.server / "Data/Demo.QDB",
         {"UPDATE BILL SET TOTALMONEY = (SELECT SUM(TOTALMONEY) FROM BILLDETAIL WHERE BILL_ID = 12001) "
          "WHERE ID_ = 12001",
          "DELETE FROM PRINTSTYLES WHERE OWNER = 110",
          "UPDATE USERPERMIT SET \"VALUE\" = '0' WHERE USERID = 10003 AND NAME_ = '查看成本'"});
}

using test::Shell;

// Reads in binary mode, so the length can be compared with the bytes held in the STYLE field and a
// file can be written back unchanged. A file that cannot be opened gives an empty string, not an
// error.
std::string Read(const fs::path& f) {
    std::ifstream s(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(s), {});
}

// Pictures of the windows for the documents, when QX_SCREENSHOT_DIR names a folder.
void Snap(QWidget* wdg, const char* name) {
    const char* dir = std::getenv("QX_SCREENSHOT_DIR");
    if (!dir) return;
    // Pending layout and paint events are handled before the grab, or the picture could show the
    // window as it was before its last change.
    QApplication::processEvents();
    wdg->grab().save(QString::fromStdString((fs::path(dir) / name).string()));
}

// Holds the server, the client and the PDF printer that the tests share. The members' order
// matters: the server is built first, since the client's configuration needs its ports, and it is
// destroyed last, after the client.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    QPrinter pdf{QPrinter::HighResolution};
    bool loggedIn = false;
    World() {
        // The client works on its own copy of the configuration, which is why a test may append to
        // Config/ReportScript.txt. The copy comes first, then the connection settings are written,
        // then Init runs with both in place.
        test::CopyClientConfig(c.client, QX_CLIENT_CONFIG);
        c.WriteConfig("127.0.0.1", env.server.Port(), kDemo, env.server.AssistPort(), 0);
        c.Init();
        auto& login = LoginObject();
        login.LoginInfo().UserId = 0;
        login.LoginInfo().Password = "";
        std::string error;
        loggedIn = login.TryLogin(error);
        EXPECT_TRUE(loggedIn) << error;
        // The bill module is needed before a bill's function can be opened; the check keeps it
        // from being loaded a second time when Init or the login has done so already.
        if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        // The provider hands out the address of this one printer, so a test chooses where the next
        // print-out goes by setting the output file name on it before printing.
        TqxPrinter::SetPrinterProvider([this] { return &pdf; });
    }
    // The provider's lambda holds this object's address, so it is taken away here, while the pdf
    // member still exists.
    ~World() { TqxPrinter::SetPrinterProvider({}); }
};

// Set for the time the suite runs and null outside it; the printer provider that one test installs
// reads it as well.
World* w = nullptr;

// Gives the tests their access to the shared World. Bills, styles, log rows and settings persist
// from one test to the next, so a test that changes a setting or a flag others depend on puts it
// back, and some tests rely on the order in which they are defined.
class Printing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so after a failed login
        // each test reports that and does not go on to use a client without a session.
        ASSERT_TRUE(w->loggedIn);
        // Recorded dialogs and the answering function are shared too. Cleared here, they let a
        // test count its own messages from zero and keep an answer set by an earlier test from
        // acting on this one.
        w->c.dialogs.clear();
        w->c.answer = nullptr;
    }
    // Returns the handler of the function with this caption, starting the function when it is not
    // running yet. Later calls get the same handler with its printer and whatever state earlier
    // tests left there; the result is null when the handler is not one for bills.
    static TqxBillActionHandler* Open(const std::string& caption) {
        if (!ActionRepository().IsRunning(caption)) {
            EXPECT_TRUE(ActionController().ExecuteAction(caption));
        }
        return dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler(caption));
    }
    // Loads the prepared bill into the sale function unless it is there already, and returns that
    // function's printer. The printer object is the same for the tests that use it, so changed
    // flags and aliases stay until they are set back.
    static TqxBillPrinter* SalePrinter() {
        auto* h = Open("销售单");
        if (h->BillId != kSaleBill) h->OpenBill(kSaleBill, false);
        return dynamic_cast<TqxBillPrinter*>(h->GetBillPrinter());
    }
    // Points the shared printer at a file in the test's folder, prints and returns the path. The
    // check is an EXPECT because ASSERT macros return without a value and cannot stand in a
    // function that returns a string; the path therefore comes back after a failed print as well.
    static std::string PrintTo(TqxBillPrinter* p, const std::string& name) {
        const fs::path f = w->c.dir.path() / (name + ".pdf");
        w->pdf.setOutputFileName(QString::fromStdString(f.string()));
        EXPECT_TRUE(p->Print()) << Tips();
        return f.string();
    }
    // Joins the texts of the dialogs recorded so far, one to a line, so that a failed print
    // reports what the user would have been told.
    static std::string Tips() {
        std::string s;
        for (const auto& t : w->c.Texts()) s += t + "\n";
        return s;
    }
    // Counts the log through a history window of its own, loaded anew at each call, so the number
    // includes what has been logged since the previous call.
    static int HistoryRows() {
        TfmPrintHistory h;
        h.LoadPrintHistory(kSaleBill);
        return h.PrintHistory().RecordCount();
    }
};

}  // namespace

TEST_F(Printing, SaleBillPrintsTwoPagesInTheGridsOrderAndIsLogged) {
    TqxBillPrinter* p = SalePrinter();
    ASSERT_NE(p, nullptr);
    // The grid sorts the lines by quantity, descending.
    auto* view = p->GetDetailView();
    ASSERT_NE(view, nullptr);
    // Stays at -1 when no grid column shows QTY, which the assertion after the loop catches before
    // the index is used for sorting.
    int qtyColumn = -1;
    TqxGridColumnInfo col;
    for (int i = 0; i < view->model()->columnCount(); ++i)
        if (GridColumnInfo(view, i, col) && col.Field == "QTY") qtyColumn = i;
    ASSERT_GE(qtyColumn, 0);
    // The print-out takes its order from the sort indicator of the grid's header, so the indicator
    // has to be shown and placed before printing. It is hidden again once the PDF is written,
    // because the grid is shared with the later tests.
    view->horizontalHeader()->setSortIndicatorShown(true);
    view->horizontalHeader()->setSortIndicator(qtyColumn, Qt::DescendingOrder);

    const std::string pdf = PrintTo(p, "sale");
    if (const char* dir = std::getenv("QX_SCREENSHOT_DIR"))
        Shell("pdftoppm -r 60 -png " + pdf + " " + (fs::path(dir) / "sale-bill").string());
    view->horizontalHeader()->setSortIndicatorShown(false);
    // With -layout the text keeps its arrangement on the page, so a line higher up comes earlier
    // in the string and the positions compared further down mean printed order. The lone "-" sends
    // the text to standard output.
    const std::string text = Shell("pdftotext -layout " + pdf + " -");
    for (const char* want : {"销售出库单", "XS-T-0001", "广州食品批发公司", "金士顿U盘", "可口可乐", "单据编号", "往来单位", "商品名称", "第1页 共2页", "第2页 共2页",
                             "金额大写", "合计"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // The grep counts matching lines instead of printing them, so two pages give "1" and a
    // newline, and any other page count gives "0".
    EXPECT_EQ(Shell("pdfinfo " + pdf + " | grep -c '^Pages: *2$'"), "1\n");
    // Totals: quantities 1..40 make 820, amounts (i+1)(10+i) make 29,520.
    EXPECT_NE(text.find("820"), std::string::npos);
    EXPECT_NE(text.find("29520.00"), std::string::npos);
    EXPECT_NE(text.find("贰万玖仟伍佰贰拾元整"), std::string::npos);
    // The line of quantity 40 (price 49, amount 1960) comes first.
    const auto first = text.find("1960.00"), last = text.find(" 10.00 ");
    EXPECT_NE(first, std::string::npos);
    // The smallest line has price and amount 10.00, and the 1960.00 of the largest has to stand
    // before it. When the spaced figure is not in the text, the text's length takes its place, so
    // the missing figure alone does not fail the check.
    EXPECT_LT(first, last == std::string::npos ? text.size() : last);
    // One log row, naming the session's user.
    TfmPrintHistory h;
    h.LoadPrintHistory(kSaleBill);
    auto& t = h.PrintHistory();
    // Exactly one row is expected, so no earlier test may have printed this bill. That holds
    // because this test is defined first in the suite and the server started on a freshly prepared
    // account set.
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_FALSE(t.Value("OPERATORNAME").AsStringDef("").empty());
    EXPECT_EQ(t.Value("BILLCODE").AsStringDef(""), "XS-T-0001");
    EXPECT_EQ(t.Value("BILLSTATUS").AsStringDef(""), "已审核");
    // The shared printer writes to a file in PDF format, and the log then carries "PDF" where the
    // name of a real printer would stand.
    EXPECT_EQ(t.Value("PRINTERNAME").AsStringDef(""), "PDF");
    EXPECT_FALSE(t.Value("IP").AsStringDef("").empty());
    EXPECT_EQ(h.Grid()->Model().columnCount(), 7);
}

// Takes the limit through its settings at a known number of log rows: option 2 refuses outright,
// option 1 asks and goes by the answer. In both cases a print that does not take place leaves by
// EAbort instead of returning false.
TEST_F(Printing, PrintCountRuleRefusesOrAsks) {
    TqxBillPrinter* p = SalePrinter();
    auto& cfg = ClientConfig();
    cfg.BillPrintCountForPrompt = 3;
    cfg.BillPrintOverLimitOption = 2;
    while (HistoryRows() < 3) PrintTo(p, "again");
    w->c.dialogs.clear();
    // The bill now has three log rows and the limit is 3, so the rule acts when the count has
    // reached the limit, not when it has passed it. The prints that brought it there ran at counts
    // of at most 2.
    w->pdf.setOutputFileName(QString::fromStdString((w->c.dir.path() / "refused.pdf").string()));
    EXPECT_THROW(p->Print(), EAbort);
    ASSERT_EQ(w->c.dialogs.size(), 1u);
    EXPECT_NE(w->c.dialogs[0].Text.find("此单据已经被打印3次"), std::string::npos);
    EXPECT_NE(w->c.dialogs[0].Text.find(", 不允许再次打印！"), std::string::npos);
    EXPECT_EQ(HistoryRows(), 3);

    cfg.BillPrintOverLimitOption = 1;
    w->c.dialogs.clear();
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    // The answer is 否, so the print is given up. The count of 4 after the next print, which is
    // answered with 是, shows that this one wrote no row.
    EXPECT_THROW(p->Print(), EAbort);
    ASSERT_EQ(w->c.dialogs.size(), 1u);
    EXPECT_NE(w->c.dialogs[0].Text.find(", 是否继续打印？"), std::string::npos);
    w->c.answer = [](const TqxDialogRequest&) { return pdrYes; };
    PrintTo(p, "asked");
    EXPECT_EQ(HistoryRows(), 4);

    // Four rows against a limit of 10: even with the refusing option set, the print goes through
    // without a dialog.
    cfg.BillPrintCountForPrompt = 10;
    cfg.BillPrintOverLimitOption = 2;
    w->c.dialogs.clear();
    PrintTo(p, "below");
    EXPECT_TRUE(w->c.dialogs.empty());
    // The settings object outlives this test, so the limit and the option are set for the tests
    // that follow; with option 2 left in place, a later print of this bill could be refused.
    cfg.BillPrintCountForPrompt = 1;
    cfg.BillPrintOverLimitOption = 0;
}

TEST_F(Printing, NoPrinterIsToldAndNothingLogged) {
    TqxBillPrinter* p = SalePrinter();
    const int before = HistoryRows();
    // A provider that returns null stands for a machine without a printer. Print then tells the
    // user and returns false; it does not throw as the count rule does.
    TqxPrinter::SetPrinterProvider([]() -> QPrinter* { return nullptr; });
    EXPECT_FALSE(p->Print());
    // Put back before the checks, so that a failed expectation cannot leave the following tests
    // without a printer.
    TqxPrinter::SetPrinterProvider([] { return &w->pdf; });
    EXPECT_EQ(w->c.Texts().back(), "没有可用的打印机！");
    EXPECT_EQ(HistoryRows(), before);
}

// Follows one function's styles from none at all through adding, copying, renaming, the two kinds
// of default, the window's checks and import. The steps build on each other: the styles A, B and
// A(复制) made early are the rows that the later parts locate.
TEST_F(Printing, StylesOfAFunction) {
    auto* h = Open("销售退货单");
    auto* p = dynamic_cast<TqxBillPrinter*>(h->GetBillPrinter());
    ASSERT_NE(p, nullptr);
    auto* t = p->GetStyleTable();
    ASSERT_EQ(t->RecordCount(), 0);
    // The first style added is the system default; the next is not.
    ASSERT_TRUE(p->AddStyle("A"));
    // AddStyle leaves the table on the new row, so the values are read without a Locate. With the
    // table empty before, the first style becomes the default.
    EXPECT_EQ(t->Value("ISDEFAULT").AsInt64Def(0), 1);
    EXPECT_EQ(p->DefaultStyleId(), t->Value("ID_").AsInt64Def(0));
    ASSERT_TRUE(p->AddStyle("B"));
    EXPECT_EQ(t->Value("ISDEFAULT").AsInt64Def(0), 0);
    // Refusals leave the table as it was.
    struct Case {
        // The run function returns true when the operation went through although it was to be
        // refused, so each case expects false. A case without a tip checks no message.
        const char* what;
        std::function<bool()> run;
        const char* tip;
    };
    t->Locate("NAME_", Variant("A"));
    // The cases run in this order and depend on it. The first copy is meant to succeed, hence the
    // "!"; it creates A(复制), the name the second copy then collides with. The later cases locate A
    // again because the table may stand on another row by then.
    const std::vector<Case> cases = {
        {"same name", [&] { return p->AddStyle("B"); }, "已经有一个名为<B>的打印样式！"},
        {"first copy", [&] { return !p->CopyStyle(); }, nullptr},
        {"second copy", [&] { t->Locate("NAME_", Variant("A")); return p->CopyStyle(); },
         "已经有一个名为<A(复制)>的打印样式！"},
        {"rename to a used name", [&] { t->Locate("NAME_", Variant("A")); return p->RenameStyle("B"); },
         "已经有一个名为<B>的打印样式！"},
    };
    for (const auto& c : cases) {
        w->c.dialogs.clear();
        EXPECT_FALSE(c.run()) << c.what;
        if (c.tip) {
            ASSERT_FALSE(w->c.dialogs.empty()) << c.what;
            EXPECT_EQ(w->c.dialogs.back().Text, c.tip) << c.what;
        }
    }
    EXPECT_EQ(t->RecordCount(), 3);  // A, B, A(复制)
    ASSERT_TRUE(t->Locate("NAME_", Variant("A(复制)")));

    // A local default whose id vanished is found again by its name.
    p->SetAsDefault("A", "B");
    auto node = ClientConfig().Document().document_element().child("PrintFormats").child("A110");
    ASSERT_TRUE(node);
    const int64_t bId = node.attribute("StyleId").as_llong();
    node.attribute("StyleId").set_value("999");
    // Loading the styles repairs the reference in two places, and both are checked: the printer's
    // current style is B again, and the configuration holds B's real id in place of 999.
    p->LoadStyles();
    EXPECT_EQ(p->GetCurrentStyleId(), bId);
    EXPECT_EQ(ClientConfig().Document().document_element().child("PrintFormats").child("A110")
                  .attribute("StyleId").as_llong(), bId);

    // The window's checks.
    TfmPrintStyle win;
    win.SetPrinterObject(p);
    auto* m = win.Model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(win.ValidationError(), "");
    win.show();
    Snap(&win, "print-styles.png");
    // Two rows marked as this machine's default at once are refused. The mark on row 0 is then
    // taken off, so the next message can come from the pair of layout options alone.
    m->setData(m->index(0, TqxStyleModel::colLocal), Qt::Checked, Qt::CheckStateRole);
    m->setData(m->index(1, TqxStyleModel::colLocal), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(win.ValidationError(), "系统默认格式和本机默认格式均只能选择一种！");
    m->setData(m->index(0, TqxStyleModel::colLocal), Qt::Unchecked, Qt::CheckStateRole);
    m->setData(m->index(2, TqxStyleModel::colEndless), Qt::Checked, Qt::CheckStateRole);
    m->setData(m->index(2, TqxStyleModel::colBlankLine), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(win.ValidationError(), "《连续打印》和《空行填充》不能同时使用，请去掉一个！");
    // Row 2 keeps its blank-line mark and the window is valid again: either option may be used,
    // just not both on one style.
    m->setData(m->index(2, TqxStyleModel::colEndless), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(win.ValidationError(), "");

    // Export and import of a template; a file of another format is refused, nothing stored.
    t->Locate("NAME_", Variant("A"));
    ASSERT_TRUE(p->Design([](report::Report&) { return false; }));  // the generated template is kept
    const fs::path out = w->c.dir.path() / "a";
    // The name is given without an extension, and the exported file is found under it with ".rpt"
    // added.
    p->ExportStyle(out.string());
    ASSERT_TRUE(fs::exists(out.string() + ".rpt"));
    const std::string exported = Read(out.string() + ".rpt");
    t->Locate("NAME_", Variant("B"));
    // The import replaces the template of the style the table stands on, so the Locate before it
    // decides that B is the one changed.
    p->ImportStyle(out.string() + ".rpt");
    EXPECT_EQ(t->Value("STYLE").AsBytes().size(), exported.size());
    const fs::path fr3 = w->c.dir.path() / "old.fr3";
    std::ofstream(fr3) << "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage/></TfrxReport>";
    // After the throw, B's template still has the size of the one imported before, which shows
    // that the file is examined before the row is touched.
    EXPECT_THROW(p->ImportStyle(fr3.string()), report::EReportFormat);
    EXPECT_EQ(t->Value("STYLE").AsBytes().size(), exported.size());
    // A template a print-out could not read, or not lay out, is refused as
    // such when it is imported: a field the bill's lines lack (bound, or in
    // an expression), a word or a figure no template takes.
    const size_t text = exported.find("<Text ");
    ASSERT_NE(text, std::string::npos);
    const std::string versionOne = R"(<Report version="1")";
    // This position and that of the first text are measured once in the exported template. They
    // hold for each case because a case edits a fresh copy, and edits it in one place.
    const size_t version = exported.find(versionOne);
    ASSERT_NE(version, std::string::npos);
    // The insert column chooses how the template is spoiled: the word "version" replaces the
    // version number, an empty string puts an expression into the first text's body, and anything
    // else is inserted as an attribute. The why column is the end of the message, after its fixed
    // beginning.
    const struct {
        const char* what;
        std::string insert, why;
    } bad[] = {
        {"a bound field the lines lack", R"(dataset="单据明细" field="Summary" )", "（数据集“单据明细”中没有字段：Summary）"},
        {"a field the lines lack in an expression", "", "（数据集“单据明细”中没有字段：Summary）"},
        {"a vertical alignment", R"(valign="inf" )", "（属性 valign 无效）"},
        {"a position beyond any page", R"(top="1e308" )", "（属性 top 无效）"},
        {"an attribute this program does not know", R"(blink="1" )", "（Text的未知属性：blink）"},
        {"a newer version of the format", "version", "（格式版本999比本程序能读的版本1新，请升级程序）"},
    };
    for (const auto& b : bad) {
        std::string xml = exported;
        // Before the first text's own attributes (the first of a name counts).
        if (b.insert == "version") {
            xml.replace(version, versionOne.size(), R"(<Report version="999")");
        } else if (!b.insert.empty()) {
            // "<Text " has six characters, so the attribute lands right behind the tag's name, as
            // in <Text valign="inf" followed by what was there before.
            xml.insert(text + 6, b.insert);
        } else {
            const size_t close = xml.find("</Text>", text);
            ASSERT_NE(close, std::string::npos);
            xml.insert(close, R"([单据明细."Summary"])");
        }
        const fs::path file = w->c.dir.path() / "bad.rpt";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << xml;
        // Written as try and catch because the message is compared word for word; EXPECT_THROW
        // would check the type alone. An import that returns normally is reported by ADD_FAILURE.
        try {
            p->ImportStyle(file.string());
            ADD_FAILURE() << b.what << ": imported";
        } catch (const report::EReportFormat& e) {
            EXPECT_EQ(std::string(e.what()), "不是有效的报表格式文件！" + b.why) << b.what;
        }
        EXPECT_EQ(t->Value("STYLE").AsBytes().size(), exported.size()) << b.what;
    }

    // Over the size limit (5 MB): the client refuses the file; with a wider client
    // limit the server refuses it. Nothing is stored either way.
    const fs::path big = w->c.dir.path() / "big.rpt";
    // 6 << 20 is 6,291,456 characters, above the limit of 5120 KB, which is 5,242,880 bytes. The
    // filling is an XML comment behind a good template, so the size is what there is to object to.
    std::ofstream(big, std::ios::binary) << exported << "<!--" << std::string(6 << 20, 'x') << "-->";
    try {
        p->ImportStyle(big.string());
        ADD_FAILURE() << "a 6 MB template was imported";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "报表格式文件过大，不能导入！报表格式最大5120KB。");
    }
    EXPECT_EQ(t->Value("STYLE").AsBytes().size(), exported.size());
    // With the client's limit raised to 100000 KB the file gets past the client, and the refusal
    // comes from the server. The two are told apart by their wording, 不能导入 from the client and
    // 不能保存 from the server.
    ClientConfig().MaxPrintStyleKB = 100000;
    try {
        p->ImportStyle(big.string());
        ADD_FAILURE() << "the server stored a 6 MB template";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("报表格式文件过大，不能保存！报表格式最大5120KB。"), std::string::npos) << e.what();
    }
    // The client's limit is set back, since the settings are shared with the other tests.
    ClientConfig().MaxPrintStyleKB = 5120;
    EXPECT_EQ(t->Value("STYLE").AsBytes().size(), exported.size());
    // The refused save must leave no pending change in the table, or a later save could send the
    // big template again. The reload that follows compares what the server holds with the size
    // from before.
    EXPECT_FALSE(t->HasDelta());
    p->LoadStyles();
    ASSERT_TRUE(t->Locate("NAME_", Variant("B")));
    EXPECT_EQ(t->Value("STYLE").AsBytes().size(), exported.size()) << "as the server holds it";
}

TEST_F(Printing, StandardStyleRefusals) {
    TqxBillPrinter* p = SalePrinter();
    auto* t = p->GetStyleTable();
    ASSERT_TRUE(t->Locate("NAME_", Variant("标准样式")));
    w->c.dialogs.clear();
    EXPECT_FALSE(p->RenameStyle("新名"));
    EXPECT_EQ(w->c.Texts().back(), "标准样式不允许修改名称!");
    TfmPrintStyle win;
    win.SetPrinterObject(p);
    // The window deletes the row selected in its grid, so the grid is set to the row of the
    // table's current record, the standard style, before the action is triggered.
    win.Grid()->setCurrentIndex(win.Model()->index(t->RecNo(), 0));
    win.findChild<QAction*>("actDelete")->trigger();
    EXPECT_EQ(w->c.Texts().back(), "标准样式不允许删除!");
    EXPECT_TRUE(t->Locate("NAME_", Variant("标准样式")));
}

TEST_F(Printing, GeneratedTemplateHasTheCreatorsGeometry) {
    TqxBillPrinter* p = SalePrinter();
    // Seven fields are enough to fill two rows of three and begin a third, so the last one shows
    // both the wrap to the left edge and the step between rows.
    p->frxMaster.Aliases = {{"A", "甲"}, {"B", "乙"}, {"C", "丙"}, {"D", "丁"}, {"E", "戊"}, {"F", "己"}, {"G", "庚"}};
    report::Report& r = p->GetReport();
    r.Clear();
    // Datasets are dropped separately from the report's content and registered again, so the
    // generated template meets exactly the bill's head and its lines.
    r.ClearDataSets();
    r.AddDataSet(&p->frxMaster);
    r.AddDataSet(&p->frxDetail);
    p->CreateTemplateReport();
    const auto* header = r.MainPage().FindBand(report::BandKind::PageHeader);
    ASSERT_NE(header, nullptr);
    EXPECT_DOUBLE_EQ(header->Height, 108);
    // The width left beside a margin of 50 is split into three columns, each less a gap of 30; c
    // is what one field has for its label and value, and the label takes a third of it.
    const double W = r.MainPage().PrintableWidth(), c = (W - 50) / 3 - 30;
    // Each field puts a label and a value into the band, so the label of the seventh has index 2 ×
    // 6 = 12. It is the first field of the third row: left 50, top 2 × 25.9 + 10 = 61.8.
    const auto& seventh = header->Objects[12];  // label of field 7
    EXPECT_EQ(seventh.Text, "庚");
    EXPECT_DOUBLE_EQ(seventh.Left, 50);
    EXPECT_NEAR(seventh.Top, 2 * 25.9 + 10, 1e-9);
    EXPECT_NEAR(seventh.Width, c / 3, 1e-9);
    EXPECT_EQ(r.MainPage().FindBand(report::BandKind::PageFooter)->Objects[0].Text, "第[Page]页 共[TotalPages]页");
    EXPECT_EQ(r.Evaluate("MoneyToChinese(1234.56)").AsText(), "壹仟贰佰叁拾肆元伍角陆分");
    // Text that is no number counts as 0 when no default is given, so an expression over such a
    // field still yields a number; '2.5' becomes 2.5 and doubled makes 5.
    EXPECT_EQ(r.Evaluate("StrToFloatDef('abc')").AsNumber(), 0);
    EXPECT_EQ(r.Evaluate("StrToFloatDef('2.5') * 2").AsNumber(), 5);
    // The printer is shared by the tests, and the made-up captions would otherwise stay in its
    // header dataset.
    p->frxMaster.Aliases.clear();
}

// The template the style's first design generates from the print aliases of
// the account set prints a bill (the amount paid among its header fields).
TEST_F(Printing, AGeneratedTemplatePrintsABill) {
    TqxBillPrinter* p = SalePrinter();
    ASSERT_TRUE(p->AddStyle("生成的样式"));
    // The callback stands in for the designer window and reports nothing saved, yet the template
    // generated for the empty style remains. This is how a style gets a template without any
    // editing.
    ASSERT_TRUE(p->Design([](report::Report&) { return false; }));
    const int64_t id = p->GetStyleTable()->Value("ID_").AsInt64Def(0);
    p->PrepareReport(id);
    ASSERT_NO_THROW(p->GetReport().Prepare());
    EXPECT_GE(p->GetReport().PageCount(), 1);
    // Deletes the style this test added, on which the table still stands, so the sale function
    // keeps its earlier styles.
    p->DeleteStyle();
}

TEST_F(Printing, DesignerMovesTheGoodsNameAndSaves) {
    TqxBillPrinter* p = SalePrinter();
    auto* t = p->GetStyleTable();
    // A copy of the standard style is designed.
    ASSERT_TRUE(t->Locate("NAME_", Variant("标准样式")));
    // The copy is made just when it is missing, because copying twice would be refused for the
    // name that is already taken.
    if (!t->Locate("NAME_", Variant("标准样式(复制)"))) {
        t->Locate("NAME_", Variant("标准样式"));
        ASSERT_TRUE(p->CopyStyle());
    }
    ASSERT_TRUE(t->Locate("NAME_", Variant("标准样式(复制)")));
    const int64_t copyId = t->Value("ID_").AsInt64Def(0);
    // The template as it was before the designer ran; it has to be unchanged after the first run
    // and different after the second.
    const auto before = t->Value("STYLE").AsBytes();

    // Stands in for a user at the designer: finds the goods name, drags it 20 mm to the right and
    // closes the window, with or without saving. The result tells Design whether the template was
    // saved.
    auto dragName = [](report::Report& r, bool save) {
        TfmDesign d(r, nullptr);
        d.resize(1400, 1400);
        d.show();
        auto* canvas = d.Canvas();
        auto& bands = r.MainPage().Bands;
        // Both stay at -1 when no object is bound to 商品名称. The loops do not stop at a match, so
        // with several the last one is dragged.
        int band = -1, obj = -1;
        for (int i = 0; i < static_cast<int>(bands.size()); ++i)
            for (int k = 0; k < static_cast<int>(bands[i].Objects.size()); ++k)
                if (bands[i].Objects[k].DataField == "商品名称") band = i, obj = k;
        EXPECT_GE(band, 0);
        const QPoint from = canvas->ObjectRect(band, obj).center().toPoint();
        const int dx = static_cast<int>(std::lround(20 * report::kUnitsPerMm));
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        // A move event has no button of its own, hence NoButton, but names the left button as
        // held, which makes it a drag. The way is covered in two steps, half and then whole,
        // before the button is released.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx / 2, 0)), canvas->mapToGlobal(QPointF(from)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(canvas, &move);
        QMouseEvent move2(QEvent::MouseMove, QPointF(from + QPoint(dx, 0)), canvas->mapToGlobal(QPointF(from)),
                          Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(canvas, &move2);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(dx, 0));
        EXPECT_TRUE(d.Modified());
        if (save) {
            canvas->Select(band, obj);
            Snap(&d, "designer.png");
        }
        if (save) d.findChild<QAction*>("actSave")->trigger();
        // With unsaved changes the window asks before closing. 取消 has to keep it open, and the 否
        // given below closes it without saving; the run that saves sets the same answer before its
        // close.
        if (!save) {  // Cancel keeps the window open
            w->c.answer = [](const TqxDialogRequest&) { return pdrCancel; };
            d.close();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(w->c.dialogs.back().Text, "报表模板已更改，是否保存?");
        }
        w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
        d.close();
        EXPECT_FALSE(d.isVisible());
        w->c.answer = nullptr;
        return d.Saved();
    };
    // Closing without saving changes nothing.
    EXPECT_FALSE(p->Design([&](report::Report& r) { return dragName(r, false); }));
    EXPECT_EQ(t->Value("STYLE").AsBytes(), before);
    p->LoadStyles();
    t->Locate("ID_", Variant(copyId));
    EXPECT_EQ(t->Value("STYLE").AsBytes(), before);

    EXPECT_TRUE(p->Design([&](report::Report& r) { return dragName(r, true); }));
    p->LoadStyles();
    ASSERT_TRUE(t->Locate("ID_", Variant(copyId)));
    EXPECT_NE(t->Value("STYLE").AsBytes(), before);

    // Both printed: the names stand 20 mm (56.7 pt) further right.
    auto nameX = [&](int64_t style) {
        // Prints the bill with the given style and returns the left edge, in points, of the first
        // 可口可乐 in the PDF. The output file has to be set before PrintPrepared, and the report
        // prepared before that.
        const fs::path f = w->c.dir.path() / ("style" + std::to_string(style) + ".pdf");
        w->pdf.setOutputFileName(QString::fromStdString(f.string()));
        p->PrepareReport(style);
        p->GetReport().Prepare();
        p->PrintPrepared();
        const std::string box = Shell("pdftotext -bbox " + f.string() + " - | grep -m1 '>商品名称<' ; pdftotext -bbox " +
                                      f.string() + " - | grep -m1 '>可口可乐<'");
        std::smatch m;
        // The shell gives two lines, the heading 商品名称 and then the goods name, and the part after
        // the first line break is the one measured. Should either be missing, nothing is left to
        // match and the result is -1.
        std::string s = box.substr(box.find('\n') + 1);
        if (!std::regex_search(s, m, std::regex("xMin=\"([0-9.]+)\""))) return -1.0;
        return std::stod(m[1]);
    };
    t->Locate("NAME_", Variant("标准样式"));
    const double x0 = nameX(t->Value("ID_").AsInt64Def(0));
    const double x1 = nameX(copyId);
    ASSERT_GT(x0, 0);
    // 20 mm are 20 / 25.4 × 72 = 56.7 points; the tolerance of one point covers the rounding of
    // the drag to whole pixels.
    EXPECT_NEAR(x1 - x0, 20 / 25.4 * 72, 1.0);
}

namespace {
// Declared ahead because the preview test uses it before its definition further down; both belong
// to the same unnamed namespace.
int PageTopShown(TfmPreview& v);
// How far down the view the first page's bottom edge shows: the lowest white
// pixel of the middle column with grey below it; -1 when the page reaches the
// view's bottom.
int PageBottomShown(TfmPreview& v) {
    QApplication::processEvents();
    auto* view = v.Preview()->findChild<QGraphicsView*>();
    if (!view) return -1;
    const QImage img = view->viewport()->grab().toImage();
    // Searches upwards from the last row. White in that very row means the page runs on below the
    // view and gives -1, as do a missing view and a column without white.
    for (int y = img.height() - 1; y >= 0; --y)
        if (img.pixel(img.width() / 2, y) == qRgb(255, 255, 255)) return y == img.height() - 1 ? -1 : y;
    return -1;
}
}  // namespace

TEST_F(Printing, PreviewPagesAndStatus) {
    TqxBillPrinter* p = SalePrinter();
    p->PrepareReport(-1);
    p->GetReport().Prepare();
    TfmPreview* v = p->PreparePreviewForm();
    v->show();
    v->resize(1000, 900);
    v->Preview()->fitToWidth();
    Snap(v, "preview.png");
    EXPECT_TRUE(v->StatusText().startsWith(QString::fromUtf8("共2页"))) << v->StatusText().toStdString();
    v->findChild<QAction*>("actLast")->trigger();
    EXPECT_EQ(v->CurrentPage(), 2);
    // On the last page the command stays where it is instead of wrapping round or failing; 上一页 on
    // the first page is tried the same way below.
    v->findChild<QAction*>("actNext")->trigger();
    EXPECT_EQ(v->CurrentPage(), 2);
    v->findChild<QAction*>("actFirst")->trigger();
    v->findChild<QAction*>("actPrior")->trigger();
    EXPECT_EQ(v->CurrentPage(), 1);
    // The keys, the focus on the pages: the arrows move them a line, PageDown and
    // PageUp by the window's height (on into the next page), End shows the page's
    // bottom and Home its top; with Ctrl the pages turn.
    v->activateWindow();
    auto* sheets = v->Preview()->findChild<QGraphicsView*>();
    ASSERT_NE(sheets, nullptr);
    sheets->setFocus();
    QCoreApplication::processEvents();
    QScrollBar* bar = sheets->verticalScrollBar();
    const int height = sheets->viewport()->height();
    // The scrolling checks need this room: with less than two window heights to go, a PageDown
    // could be cut short by the end of the range and miss its expected distance.
    ASSERT_GT(bar->maximum(), 2 * height) << "two pages taller than the window";
    // Sends the key to the window, which passes it to the widget with the focus as a keyboard
    // would, and returns the scroll position once the events are handled.
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(v->windowHandle(), k, m);
        QCoreApplication::processEvents();
        return bar->value();
    };
    const int top = bar->value();
    EXPECT_GT(key(Qt::Key_Down), top) << "Down";
    EXPECT_EQ(key(Qt::Key_Up), top) << "Up";
    EXPECT_NEAR(key(Qt::Key_PageDown) - top, height, height * 0.2) << "PageDown";
    EXPECT_EQ(v->CurrentPage(), 1) << "the rest of the first page shows first";
    EXPECT_EQ(key(Qt::Key_PageUp), top) << "PageUp";
    key(Qt::Key_End);
    EXPECT_EQ(v->CurrentPage(), 1);
    const int bottom = PageBottomShown(*v);
    // The edge has to lie within 40 pixels of the window's bottom but above its last row. If the
    // page still ran on, the helper would return -1 and fail the first of the two checks.
    EXPECT_GT(bottom, height - 40) << "End: the page's bottom edge at the window's";
    EXPECT_LT(bottom, height - 1) << "End: the page's bottom edge at the window's";
    key(Qt::Key_Home);
    EXPECT_EQ(v->CurrentPage(), 1);
    const int pageTop = PageTopShown(*v);
    EXPECT_GE(pageTop, 0) << "Home: the page's top edge shows";
    EXPECT_LT(pageTop, 60) << "Home: the page's top edge shows";
    // At most four presses are made, so a preview that never reaches the second page fails the
    // check below instead of looping for ever.
    for (int i = 0; i < 4 && v->CurrentPage() == 1; ++i) key(Qt::Key_PageDown);
    EXPECT_EQ(v->CurrentPage(), 2) << "PageDown goes on into the next page";
    key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(v->CurrentPage(), 1) << "Ctrl+PageUp";
    key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(v->CurrentPage(), 2) << "Ctrl+PageDown";
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(v->CurrentPage(), 1) << "Ctrl+Home";
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->CurrentPage(), 2) << "Ctrl+End";
    key(Qt::Key_Home, Qt::ControlModifier);
    const double z = v->Preview()->zoomFactor();
    v->findChild<QAction*>("actZoomIn")->trigger();
    EXPECT_NEAR(v->Preview()->zoomFactor(), z + 0.1, 1e-6);
    // Page setup to landscape lays the bill out again on more pages.
    QPrinter landscape;
    landscape.setPageOrientation(QPageLayout::Landscape);
    landscape.setPageMargins(QMarginsF(10, 10, 10, 13), QPageLayout::Millimeter);
    v->ApplyPageLayout(landscape);
    EXPECT_TRUE(p->GetReport().MainPage().Landscape);
    ASSERT_GT(p->GetReport().PageCount(), 0);
    EXPECT_GT(p->GetReport().PreparedPages()[0].Width, p->GetReport().PreparedPages()[0].Height);
    // Margins that leave nothing to print on are refused; the pages stay.
    const int pages = p->GetReport().PageCount();
    QPrinter tall;
    // Top and bottom margins of 150 mm take 300 mm together, more than the 297 mm height of an A4
    // page.
    tall.setPageMargins(QMarginsF(10, 150, 10, 150), QPageLayout::Millimeter);
    // Makes sure Qt has accepted these margins; a printer object that kept smaller ones would
    // leave the refusal below untested.
    ASSERT_NEAR(tall.pageLayout().margins(QPageLayout::Millimeter).top(), 150, 0.5);
    w->c.dialogs.clear();
    v->ApplyPageLayout(tall);
    ASSERT_EQ(w->c.dialogs.size(), 1u);
    EXPECT_EQ(w->c.dialogs[0].Text, "页边距太大，没有可打印的区域！");
    // The refused layout must not be half applied: the page is still landscape from the accepted
    // one, and the number of pages is the same.
    EXPECT_TRUE(p->GetReport().MainPage().Landscape);
    EXPECT_EQ(p->GetReport().PageCount(), pages);
    v->hide();
}

// F10 in the preview lists its commands with their access letters (the exports
// of its drop-down in place); a letter runs its command, 关闭 too; the tips name
// the keys.
TEST_F(Printing, PreviewCommandsByF10AndTheirLetters) {
    TqxBillPrinter* p = SalePrinter();
    p->PrepareReport(-1);
    p->GetReport().Prepare();
    TfmPreview* v = p->PreparePreviewForm();
    v->show();
    v->activateWindow();
    QCoreApplication::processEvents();
    // Starting from the first page makes the command run by its letter visible, as 最后一页 then takes
    // the preview to page 2.
    v->findChild<QAction*>("actFirst")->trigger();
    ASSERT_EQ(v->CurrentPage(), 1);
    const test::CommandMenuSeen menu = test::PressF10(v->windowHandle(), "最后一页");
    ASSERT_TRUE(menu.Shown) << "F10 opens the command menu";
    EXPECT_EQ(menu.Captions, (std::vector<std::string>{"打印", "导出为PDF", "导出为HTML", "导出为RTF", "导出为Excel", "页面设置",
                                                       "第一页", "上一页", "下一页", "最后一页", "放大", "缩小", "关闭"}));
    std::set<QChar> distinct;
    // Inserting a letter already in the set reports false, so two commands sharing a letter are
    // caught here. The size check that follows makes sure no command goes without one.
    for (const auto& [caption, letter] : menu.Letters) EXPECT_TRUE(distinct.insert(letter).second) << caption;
    EXPECT_EQ(menu.Letters.size(), menu.Captions.size());
    EXPECT_EQ(v->CurrentPage(), 2) << "最后一页 by its letter";
    EXPECT_EQ(v->findChild<QAction*>("actLast")->toolTip().toStdString(), "最后一页（快捷键 Ctrl+End）");
    // A command without a shortcut of its own names the way through the menu, F10 and then its
    // letter. The letter is taken from the menu just seen, so the tip and the menu have to agree.
    EXPECT_EQ(v->findChild<QAction*>("actZoomIn")->toolTip().toStdString(),
              std::string("放大（快捷键 F10 后按 ") + menu.Letters.at("放大").toLatin1() + "）");
    ASSERT_TRUE(test::PressF10(v->windowHandle(), "关闭").Shown);
    EXPECT_FALSE(v->isVisible()) << "关闭 by its letter";
}

namespace {
// The width of the white page the preview paints, in screen pixels, along the
// middle of its view.
int PageWidthShown(TfmPreview& v) {
    QApplication::processEvents();
    auto* view = v.Preview()->findChild<QGraphicsView*>();
    if (!view) return -1;
    const QImage img = view->viewport()->grab().toImage();
    const int y = img.height() / 2;
    int first = -1, last = -1;
    // Takes the first and last white pixel of the row, so print inside the page does not matter.
    // Both ends count: white from 100 to 899 gives 800. Without any white the width is 0, and
    // without a view -1.
    for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) == qRgb(255, 255, 255)) {
            if (first < 0) first = x;
            last = x;
        }
    return first < 0 ? 0 : last - first + 1;
}

// How far down the view the page's top edge shows, in screen pixels; -1 when
// the page does not reach the middle column.
int PageTopShown(TfmPreview& v) {
    QApplication::processEvents();
    auto* view = v.Preview()->findChild<QGraphicsView*>();
    if (!view) return -1;
    const QImage img = view->viewport()->grab().toImage();
    // Searches downwards, so the first white pixel in the middle column is the page's top edge, or
    // row 0 when the page begins above the view.
    for (int y = 0; y < img.height(); ++y)
        if (img.pixel(img.width() / 2, y) == qRgb(255, 255, 255)) return y;
    return -1;
}
}  // namespace

// "100%" is the page at its real size on the screen (the screen's logical
// resolution), from the moment the preview opens; the combo's keys change it.
TEST_F(Printing, PreviewAtOneHundredPercentShowsThePageAtItsRealSize) {
    TqxBillPrinter* p = SalePrinter();
    p->PrepareReport(-1);
    p->GetReport().Prepare();
    // The printer keeps its preview window between calls. It is freed so that a new one opens with
    // its first zoom, not the one an earlier test left.
    p->FreePreviewForm();
    TfmPreview* v = p->PreparePreviewForm();
    v->resize(1300, 900);  // room for the page at 150 %
    v->show();
    // The size is measured on painted pixels, so the window has to be on the screen before
    // anything is grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    const auto& page = p->GetReport().PreparedPages().front();
    const double mm = page.Width / report::kUnitsPerMm;
    ASSERT_NEAR(mm, 210, 1) << "an A4 page";
    // 210 mm at 96 dots per inch, for example, make 210 / 25.4 × 96 = 794 pixels, with 2 % or
    // about 16 pixels allowed. At 150 % it is 1191, which still fits the window's 1300.
    const double real = mm / 25.4 * v->Preview()->logicalDpiX();
    EXPECT_EQ(v->Zoom()->currentText(), "100%");
    EXPECT_NEAR(PageWidthShown(*v), real, real * 0.02);
    const int top = PageTopShown(*v);
    EXPECT_GE(top, 0);
    EXPECT_LT(top, 60) << "it opens at the top of the page";
    // 整页 (four down), then 100% again (four up).
    v->Zoom()->setFocus();
    for (int i = 0; i < 4; ++i) QTest::keyClick(v->Zoom(), Qt::Key_Down);
    EXPECT_EQ(v->Zoom()->currentText(), QString::fromUtf8("整页"));
    EXPECT_LT(PageWidthShown(*v), real * 0.95) << "the whole page in a window lower than it";
    for (int i = 0; i < 4; ++i) QTest::keyClick(v->Zoom(), Qt::Key_Up);
    EXPECT_NEAR(PageWidthShown(*v), real, real * 0.02);
    QTest::keyClick(v->Zoom(), Qt::Key_Down);  // 150%
    EXPECT_NEAR(PageWidthShown(*v), real * 1.5, real * 0.03);
    Snap(v, "preview-100.png");
    v->hide();
    p->FreePreviewForm();
}

TEST_F(Printing, BlankLinesThroughTheCommonScript) {
    TqxBillPrinter* p = SalePrinter();
    p->EnsureStyles();  // the style's flags, then ours
    p->BlankLine = true;
    // Set to false along with the blank lines because the styles window refuses the two options
    // together.
    p->Endless = false;
    p->PrepareReport(-1);
    report::Report& r = p->GetReport();
    EXPECT_NE(r.Script.find("FillBlankLines(MasterData1, 78)"), std::string::npos) << r.Script;
    r.Prepare();
    ASSERT_EQ(r.PageCount(), 2);
    int blank = 0;
    // Counts the cells on the second page that filled up the space: in the lines' band, with a
    // full frame and no text. Rows of goods have text in most cells and add little to the count.
    for (const auto& it : r.PreparedPages()[1].Items)
        if (it.Band == report::BandKind::MasterData && it.Text.empty() && it.Frame == report::frAll) ++blank;
    EXPECT_GT(blank, 7 * 10);  // at least ten framed blank rows of seven cells
    p->BlankLine = false;

    // A stray "%" in the script file is text like any other; a broken file is named.
    const fs::path script = w->c.client / "Config/ReportScript.txt";
    // The file's content is kept to be written back at the end, since later tests prepare reports
    // from the same script file.
    const std::string kept = Read(script);
    std::ofstream(script, std::ios::app) << "\n// 100% sure\n";
    EXPECT_NO_THROW(p->PrepareReport(-1));
    // PrepareReport succeeded a moment ago and has to fail now, so the script is read from the
    // file at each call and not kept from the first one.
    std::ofstream(script, std::ios::app) << "procedure X; begin while true do end;\n";
    try {
        p->PrepareReport(-1);
        ADD_FAILURE() << "a broken script was used";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("ReportScript.txt"), std::string::npos) << e.what();
    }
    std::ofstream(script, std::ios::trunc) << kept;
}

// The goods list's function, as the printer sees it.
class GoodsListAction : public TqxFormAction {
public:
    std::string GetActionName() override { return "商品信息"; }
    int64_t GetActionId() override { return 10007; }
};

// The printer is built directly on an action, without a form. The class goes in as the query's
// condition, and goods of another class must be absent from the PDF, which shows that the
// condition reached the server.
TEST_F(Printing, GoodsListPrintsAClassWithItsAliases) {
    GoodsListAction action;
    TqxBaseInfoPrinter p(&action, "GOODS");
    p.QueryType = 0;
    p.QueryCondition = Variant(int64_t(10202));  // one goods class
    const fs::path f = w->c.dir.path() / "goods.pdf";
    w->pdf.setOutputFileName(QString::fromStdString(f.string()));
    ASSERT_TRUE(p.Print()) << Tips();
    const std::string text = Shell("pdftotext -layout " + f.string() + " -");
    for (const char* want : {"商品信息", "商品编号", "可口可乐", "6901234567001", "农夫山泉矿泉水", "第1页 共1页"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(text.find("乐事薯片原味"), std::string::npos);  // another class
    EXPECT_EQ(p.ReportData.FieldOfAlias("类别"), "CLASSNAME");
}

// A query form's function with its result grid and the header fields of the configuration.
class TestQueryAction : public TqxFormAction, public IqxQueryHeaderFooter {
public:
    std::string GetActionName() override { return "测试查询"; }
    int64_t GetActionId() override { return 990001; }
    void FillHeaderFooter(TqxQueryPagerFields& AHeader, TqxQueryPagerFields&) override {
        // The header's definition is borrowed from the configuration of the bill search. The
        // lambda is asked for the value behind a control's name and knows the two dates; for the
        // others it returns nullopt, meaning there is no such value here.
        ReadQueryHeaderFields("TqxBillSearchAction", AHeader, [](const std::string& control) -> std::optional<std::string> {
            if (control == "edBeginDate") return std::string("2026-01-01");
            if (control == "edEndDate") return std::string("2026-01-31");
            return std::nullopt;
        });
    }
};

TEST_F(Printing, QueryPrintsTheGridsRowsWithItsHeader) {
    TestQueryAction action;
    TqxQueryPrinter p(&action);
    // Design before a query is refused.
    w->c.dialogs.clear();
    // No result table has been given to the printer yet, so there are no columns to build a
    // template from and the callback's answer does not count.
    EXPECT_FALSE(p.Design([](report::Report&) { return true; }));
    EXPECT_EQ(w->c.Texts().back(), "请先执行查询再设计格式！");

    data::DataTable result("result");
    result.AddField("GOODSNAME", data::DataType::String, 100);
    result.AddField("QTY", data::DataType::Double);
    result.Open();
    for (const char* g : {"苹果", "香蕉", "橙子", "葡萄"}) result.AppendRecord({Variant(std::string(g)), Variant(3.0)});
    ui::DBGridView grid;
    grid.SetTable(&result);
    grid.SetColumns({{"cvName", "商品名称", "GOODSNAME"}, {"cvQty", "数量", "QTY"}});
    // The two conditions are alternatives: 橙子 matches the pattern and 苹果 the equality, so two of
    // the four rows remain. Taken together they would match none.
    grid.Model().FilterRoot().Items.push_back({"GOODSNAME", ui::GridCriterion::Like, Variant(std::string("%子%"))});
    grid.Model().FilterRoot().Items.push_back({"GOODSNAME", ui::GridCriterion::Equal, Variant(std::string("苹果"))});
    grid.Model().SetFilterActive(true);
    grid.RefreshRows();
    // The current row is set on purpose, so the check at the end can tell that printing, which
    // walks through the rows, has returned to it.
    result.MoveTo(3);
    p.QueryData = &result;
    p.QueryView = &grid;
    p.HeaderFooter = &action;
    // A new style: its first design stores the generated template.
    ASSERT_TRUE(p.AddStyle("查询样式"));
    ASSERT_TRUE(p.Design([](report::Report&) { return false; }));
    const fs::path f = w->c.dir.path() / "query.pdf";
    w->pdf.setOutputFileName(QString::fromStdString(f.string()));
    ASSERT_TRUE(p.Print()) << Tips();
    const std::string text = Shell("pdftotext -layout " + f.string() + " -");
    for (const char* want : {"测试查询", "起始日期", "2026-01-01", "结束日期", "2026-01-31", "商品名称", "苹果", "橙子"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    for (const char* hidden : {"香蕉", "葡萄"}) EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
    // The grid keeps its filter and row.
    EXPECT_TRUE(grid.Model().FilterActive());
    EXPECT_EQ(grid.FilteredCount(), 2);
    EXPECT_EQ(result.RecNo(), 3);
    // The filter belongs to the grid; the table had none of its own and must not have one left
    // over from printing.
    EXPECT_FALSE(result.Filtered());
}

// The system module's print members: one report for every kind of printing,
// the bill print tables filled by its adapter, the alias tables of an action
// with "displayCaption", the base-information print tables; the two members
// this system does not offer say so.
TEST_F(Printing, SystemModuleOffersOneReportAndThePrintTables) {
    IqxClientBillPrint* bill = Framework().GetBillPrintInterface();
    IqxClientQuery* query = Framework().GetQueryInterface();
    IqxClientBaseInfo& base = Framework().GetBaseInfoInterface();
    ASSERT_TRUE(bill && query);
    ASSERT_NE(bill->GetBillReport(), nullptr);
    // These compare addresses: the bill, query and base-information sides hand out the same report
    // object, so what one of them loads into it is what the others see.
    EXPECT_EQ(bill->GetBillReport(), query->GetReport());
    EXPECT_EQ(bill->GetBillReport(), base.GetBaseInfoReport());
    for (auto [call, name] : {std::pair<std::function<void()>, const char*>{[&] { bill->GetPrintDataStreamer(); },
                                                                            "GetPrintDataStreamer"},
                              {[&] { bill->DesignReport(); }, "DesignReport"}}) {
        try {
            call();
            ADD_FAILURE() << name;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("不支持的操作：") + name);
        }
    }

    // The adapter is told the server call and its parameter first, and Fill then spreads the
    // answer over the four tables in the order of the list. They are opened after that.
    data::RemoteDataAdapter* a = bill->GetPrintDataAdapter();
    a->SetGetDataCall("GetBillPrintData");
    a->GetDataCall().SetParam("ABillId", Variant(kSaleBill));
    std::vector<data::DataTable*> tables;
    for (const char* n : {"cdsBill", "cdsBilldetail", "cdsPartner", "cdsBillExtra"}) tables.push_back(bill->GetPrintDataSet(n));
    for (auto* t : tables) ASSERT_NE(t, nullptr);
    a->Fill(tables);
    tables[1]->Open();
    EXPECT_EQ(tables[1]->RecordCount(), kLines);
    tables[0]->Open();
    tables[0]->First();
    EXPECT_EQ(tables[0]->Value("CODE_").AsString(), "XS-T-0001");
    const std::pair<const char*, const char*> pairs[] = {
        {"frxMaster", "cdsBill"}, {"frxDetail", "cdsBilldetail"}, {"frxPartner", "cdsPartner"}, {"frxBillExtra", "cdsBillExtra"}};
    for (auto [report, table] : pairs) {
        ASSERT_NE(bill->GetReportDataSet(report), nullptr) << report;
        // The report's dataset has to point at the very table the adapter filled, or the report
        // would print from another one.
        EXPECT_EQ(bill->GetReportDataSet(report)->Table, bill->GetPrintDataSet(table)) << report;
    }
    // Names that are not known give null instead of an exception, so a caller has to check the
    // result.
    EXPECT_EQ(bill->GetReportDataSet("frxOther"), nullptr);
    EXPECT_EQ(bill->GetPrintDataSet("cdsOther"), nullptr);
    EXPECT_EQ(bill->GetPrintComponent("mdsOther"), nullptr);

    // The sale action's captions only.
    auto* h = Open("销售单");
    ASSERT_NE(h, nullptr);
    bill->FilterAlias(h->GetActionId());
    data::DataTable* master = bill->GetPrintComponent("mdsBillMasterAlias");
    data::DataTable* detail = bill->GetPrintComponent("mdsBillDetailAlias");
    ASSERT_TRUE(master && detail);
    EXPECT_GE(master->FindField("displayCaption"), 0);
    // FindField gives a negative number for a missing field: the captions are offered under
    // displayCaption in place of CAPTION, not beside it.
    EXPECT_LT(master->FindField("CAPTION"), 0);
    ASSERT_TRUE(master->Locate("FIELDNAME", Variant(std::string("CODE_"))));
    EXPECT_EQ(master->Value("displayCaption").AsString(), "单据编号");
    EXPECT_GT(detail->RecordCount(), 0);
    // The column is looked for first, and its rows are checked when it is there; each then has to
    // belong to the sale function, the one the filter was set for.
    if (const int action = master->FindField("ACTION_ID"); action >= 0) {
        for (int i = 0; i < master->RecordCount(); ++i) {
            EXPECT_EQ(master->RowValues(i)[static_cast<size_t>(action)].AsInt64(), h->GetActionId());
        }
    }

    // Base information: the goods of one class and the captions of the printed table.
    data::RemoteDataAdapter* b = base.GetBaseInfoPrintDataAdapter();
    b->SetGetDataCall("GetBaseInfoPrintData");
    auto& call = b->GetDataCall();
    call.SetParam("ADataTableName", Variant(std::string("PRINT_GOODS")));
    call.SetParam("AQueryType", Variant(int32_t(0)));
    call.SetParam("AQueryCondition", Variant(int64_t(10202)));
    call.SetParam("AQueryFields", Variant(std::string()));
    data::DataTable* goods = base.GetBaseInfoDataSet();
    // The table gets the name that was passed to the server as ADataTableName before it is filled.
    goods->SetName("PRINT_GOODS");
    b->Fill(*goods);
    goods->Open();
    EXPECT_GT(goods->RecordCount(), 0);
    EXPECT_EQ(base.GetPrintDataSource(), goods);
    EXPECT_EQ(base.GetBaseInfoReportDataSet()->Table, goods);
    EXPECT_NE(base.GetPrintTreeDataAdapter(), nullptr);
    ASSERT_NE(base.GetAliasDataSet(), nullptr);
}

// Last: another user, one without "查看成本".
TEST_F(Printing, CostIsStarsWithoutTheRightToSeeIt) {
    // The new login replaces the administrator for the whole client and is not undone. A test
    // placed after this one would run without the right to see costs.
    auto& login = LoginObject();
    login.LoginInfo().UserId = 10003;
    login.LoginInfo().Password = "123";
    std::string error;
    ASSERT_TRUE(login.TryLogin(error)) << error;
    TqxBillPrinter* p = SalePrinter();
    ASSERT_NE(p, nullptr);
    p->PrepareReport(-1);
    report::Report& r = p->GetReport();
    // The cost is brought in by three ways a template could show it: a field bound to a cell, a
    // sum in an expression and a script that copies the value into a variable.
    auto* data = r.MainPage().FindBand(report::BandKind::MasterData);
    auto* summary = r.MainPage().FindBand(report::BandKind::Summary);
    ASSERT_TRUE(data && summary);
    report::Object cost;
    cost.Name = "dCost";
    cost.Left = 0;
    cost.Width = 40;
    cost.DataSet = "单据明细";
    cost.DataField = "成本价";
    data->Objects.push_back(cost);
    // Copied from the cell for its other properties; the binding is cleared so that its text, with
    // the sum in it, is what gets printed, and the width is raised to 400 to hold it.
    report::Object sum = cost;
    sum.Name = "sCost";
    sum.DataSet.clear();
    sum.DataField.clear();
    sum.Width = 400;
    sum.Text = "成本合计[SUM(单据明细.\"成本价\")]";
    summary->Objects.push_back(sum);
    r.Script += "\nprocedure CopyCost;\nbegin\n  CostCopy := 单据明细.\"成本价\";\nend;\n";
    // The procedure is run by the lines' band after it prints, so the variable holds what the
    // script was given for the last line.
    data->Events["OnAfterPrint"] = "CopyCost";
    r.Prepare();
    // The script itself gets the stars, not the figure, so a template cannot pass the cost on by
    // way of a variable. The variable is found under its name in capitals, however the script
    // writes it.
    EXPECT_EQ(r.Variables().at("COSTCOPY").AsText(), "***");
    const fs::path pdf = w->c.dir.path() / "cost.pdf", xlsx = w->c.dir.path() / "cost.xlsx";
    r.ExportPdf(pdf.string());
    r.ExportXlsx(xlsx.string());
    const std::string text = Shell("pdftotext -layout " + pdf.string() + " -");
    EXPECT_NE(text.find("成本合计***"), std::string::npos) << text;
    EXPECT_EQ(text.find("7.77"), std::string::npos);
    // An xlsx file is a zip archive. Texts may lie in the shared strings and numbers in the sheet,
    // so both parts are searched for the cost.
    const std::string sheet = Shell("unzip -p " + xlsx.string() + " xl/sharedStrings.xml xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("成本合计***"), std::string::npos);
    EXPECT_EQ(sheet.find("7.77"), std::string::npos);
}
