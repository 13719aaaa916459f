// The report layer: template files, expressions and the script, masked fields,
// pagination and blank-line filling, checked in the PDF text (pdftotext).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "qxDataTable.h"
#include "qxReport.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::report;

namespace {

// QGuiApplication keeps references to argc and argv for its whole life, so both are static here.
// The object is made on the first call, shared by later ones and never deleted, which keeps Qt's
// teardown out of static destruction.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "reportTests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

// Collects the command's standard output until end of file. A failed popen gives an empty string
// and the exit status is not looked at, so callers judge a command by its text alone.
std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Row i holds 商品i, quantity i and cost i * 1.5, so the expected sums can be worked out by hand: 3
// rows give 6 and 9, 40 rows give 820 and 1230. The cursor goes back to the first row before the
// table is handed over.
std::unique_ptr<data::DataTable> Lines(int n) {
    auto t = std::make_unique<data::DataTable>("lines");
    t->AddField("GOODSNAME", data::DataType::String, 100);
    t->AddField("QTY", data::DataType::Double);
    t->AddField("COSTPRICE", data::DataType::Currency);
    t->Open();
    for (int i = 1; i <= n; ++i)
        t->AppendRecord({Variant("商品" + std::to_string(i)), Variant(double(i)), Variant(Currency::FromDouble(i * 1.5))});
    t->First();
    return t;
}

// Tests reach into this template by position: band 0 is the title, 1 the header, 2 the data band,
// 3 the summary and 4 the page footer. Moving a band, or an object within one, changes what those
// indexes mean. The script's assignment to Copy is read back later as a report variable, and its
// FillBlankLines call is what pads the page.
const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<Report>
  <Script><![CDATA[
procedure BandOnAfterPrint;
begin
  Copy := 明细."成本价";
  if Line > 0 then FillBlankLines(MasterData1, 60);
end;
]]></Script>
  <Page name="Page1" width="210" height="297" left="10" top="10" right="10" bottom="13">
    <Band kind="ReportTitle" name="ReportTitle1" height="60">
      <Text name="Title" left="0" top="0" width="718" height="60" size="20" bold="1" halign="center" valign="center">销售单</Text>
    </Band>
    <Band kind="Header" name="Header1" height="26">
      <Text name="H1" left="50" top="0" width="200" height="26" frame="all">商品名称</Text>
    </Band>
    <Band kind="MasterData" name="MasterData1" height="26" dataset="明细" OnAfterPrint="BandOnAfterPrint">
      <Text name="Name" left="50" top="0" width="200" height="26" dataset="明细" field="商品名称" frame="all"/>
      <Text name="Qty" left="250" top="0" width="100" height="26" dataset="明细" field="数量" format="0.00" frame="all"/>
      <Text name="Cost" left="350" top="0" width="100" height="26" frame="all">[明细."成本价"]</Text>
    </Band>
    <Band kind="Summary" name="Summary1" height="26">
      <Text name="Total" left="50" top="0" width="400" height="26">合计数量[SUM(明细."数量")] 成本[SUM(明细."成本价")]</Text>
    </Band>
    <Band kind="PageFooter" name="PageFooter1" height="26">
      <Text name="Pager" left="0" top="0" width="718" height="26" halign="center">第[Page]页 共[TotalPages]页</Text>
    </Band>
  </Page>
</Report>)";

// Member order matters: ds is built from table.get(), so table must be declared first, and r,
// which is given a pointer to ds, must be declared last so that it is destroyed first.
struct Fixture {
    std::unique_ptr<data::DataTable> table;
    ReportDataSet ds;
    Report r;
    explicit Fixture(int rows) : table(Lines(rows)), ds("明细", table.get()) {
        App();
        // The aliases let the template say 明细."数量" while the tests still write to the table by its
        // own names, such as GOODSNAME.
        ds.SetAliasLines({"GOODSNAME=商品名称", "QTY=数量", "COSTPRICE=成本价"});
        r.LoadFromString(kTemplate);
        r.AddDataSet(&ds);
    }
};

}  // namespace

TEST(ReportTemplate, SavedTemplateLoadsAgainUnchanged) {
    App();
    Report r;
    r.LoadFromString(kTemplate);
    // The comparison is between two saves, not with kTemplate, so the writer may lay out the XML
    // differently from the hand-written text as long as a second round changes nothing.
    const std::string saved = r.SaveToString();
    Report again;
    again.LoadFromString(saved);
    EXPECT_EQ(again.SaveToString(), saved);
    ASSERT_EQ(again.Pages.size(), 1u);
    EXPECT_EQ(again.Pages[0].Bands.size(), 5u);
    EXPECT_EQ(again.Pages[0].BottomMargin, 13);
    EXPECT_EQ(again.Pages[0].Bands[2].Events.at("OnAfterPrint"), "BandOnAfterPrint");
}

// Each bad text is loaded over a good template. The load must throw EReportFormat with the common
// prefix and leave the five bands standing, so a reader that clears the report before it has
// checked the new text fails here.
TEST(ReportTemplate, WhatIsNotOursIsRefused) {
    App();
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not xml", "PK\x03\x04 binary"},
        {"other report format", R"(<?xml version="1.0"?><TfrxReport Version="4"><TfrxReportPage/></TfrxReport>)"},
        {"no page", "<Report/>"},
        {"unknown band", R"(<Report><Page><Band kind="Chart"/></Page></Report>)"},
        {"loop in script", R"(<Report><Script>procedure A; begin while 1 do x := 1; end;</Script><Page/></Report>)"},
        {"call in script", R"(<Report><Script>procedure A; begin Exec('rm -rf /'); end;</Script><Page/></Report>)"},
        {"broken expression", R"(<Report><Page><Band kind="MasterData"><Text>[1 +]</Text></Band></Page></Report>)"},
        {"bad number", R"(<Report><Page width="abc"/></Report>)"},
        // Words and figures no template takes.
        {"vertical alignment", R"(<Report><Page><Band kind="MasterData"><Text valign="inf"/></Band></Page></Report>)"},
        {"horizontal alignment", R"(<Report><Page><Band kind="MasterData"><Text halign="middle"/></Band></Page></Report>)"},
        {"frame", R"(<Report><Page><Band kind="MasterData"><Text frame="LTXB"/></Band></Page></Report>)"},
        {"position beyond any page", R"(<Report><Page><Band kind="MasterData"><Text top="1e308"/></Band></Page></Report>)"},
        {"width beyond any page", R"(<Report><Page><Band kind="MasterData"><Line width="-1e9"/></Band></Page></Report>)"},
        {"frame width", R"(<Report><Page><Band kind="MasterData"><Text framewidth="1e300"/></Band></Page></Report>)"},
        {"negative margin", R"(<Report><Page left="-1e308"/></Report>)"},
    };
    for (const auto& [what, text] : cases) {
        Report r;
        r.LoadFromString(kTemplate);
        try {
            r.LoadFromString(text);
            ADD_FAILURE() << what << " was loaded";
        } catch (const EReportFormat& e) {
            // rfind with position 0 is a starts-with test: only the common opening of the message
            // is fixed, and the detail after it may differ from case to case.
            EXPECT_EQ(std::string(e.what()).rfind("不是有效的报表格式文件！", 0), 0u) << what;
        }
        EXPECT_EQ(r.Pages[0].Bands.size(), 5u) << what << ": the loaded template was kept";
    }
}

// Templates written to crash a reader: deep nesting, long expressions, random
// text. Each is refused as a format error or loaded; the process lives on.
TEST(ReportTemplate, DeepOrLongTemplatesAreRefusedWithoutCrashing) {
    App();
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Puts a text where the template reader parses bracketed expressions; the next helper does the
    // same for a procedure body. Neither escapes its argument, so callers must pass text without <
    // or &.
    auto title = [](const std::string& text) {
        return "<Report><Page><Band kind=\"ReportTitle\"><Text>" + text + "</Text></Band></Page></Report>";
    };
    auto script = [](const std::string& body) {
        return "<Report><Script>procedure A; begin " + body + "; end;</Script><Page/></Report>";
    };
    // Gives 5001 characters with no parentheses at all, so the refusal has to come from the length
    // of the chain and not from visible nesting.
    std::string chain = "1";
    for (int i = 0; i < 2500; ++i) chain += "+1";
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"4000 nested parentheses", title("[" + repeat("(", 4000) + "1" + repeat(")", 4000) + "]")},
        {"100 nested parentheses", title("[" + repeat("(", 100) + "1" + repeat(")", 100) + "]")},
        {"nested calls", title("[" + repeat("Round(", 100) + "1" + repeat(")", 100) + "]")},
        {"a run of NOT", title("[" + repeat("not ", 100) + "1 = 1]")},
        {"a run of minus signs", title("[" + repeat("-", 100) + "1]")},
        {"a long expression", title("[" + chain + "]")},
        {"a long script expression", script("x := " + chain)},
        {"nested if", script(repeat("if 1 = 1 then ", 500) + "x := 1")},
        {"nested blocks", script(repeat("begin ", 500) + "x := 1" + repeat(" end", 500))},
    };
    for (const auto& [what, text] : refused) {
        Report r;
        try {
            r.LoadFromString(text);
            ADD_FAILURE() << what << " was loaded";
        } catch (const EReportFormat& e) {
            EXPECT_EQ(std::string(e.what()).rfind("不是有效的报表格式文件！", 0), 0u) << what;
        }
    }
    // What real templates hold still loads and evaluates.
    Report ok;
    // Thirty levels must load while a hundred are refused above, so a nesting limit may move only
    // between these two figures without changing the test.
    ok.LoadFromString(title("[" + repeat("(", 30) + "1 + 2" + repeat(")", 30) + "]"));
    EXPECT_EQ(ok.Evaluate(repeat("(", 30) + "2 * 3" + repeat(")", 30)).AsText(), "6");
    // Evaluate takes expressions that never went through a template load, so it has to refuse deep
    // nesting by itself.
    EXPECT_THROW(ok.Evaluate(repeat("(", 100) + "1" + repeat(")", 100)), EReportFormat);
    // Random text from the characters the readers care about.
    const std::string alphabet = "()[]+-*/=,.;:'\" 1aNOTnotifthenbeginend";
    // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same 300 texts on
    // each run, so a failure can be repeated. Each has 1 to 3000 characters and is tried both as
    // an expression and as a script.
    uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        std::string text;
        const int n = 1 + static_cast<int>((seed = seed * 1103515245 + 12345) % 3000);
        for (int k = 0; k < n; ++k) text += alphabet[(seed = seed * 1103515245 + 12345) % alphabet.size()];
        for (const std::string& t : {title("[" + text + "]"), script(text)}) {
            Report r;
            // Loading and a format error are both fine here. An exception of another type is not
            // caught and fails the test.
            try {
                r.LoadFromString(t);
            } catch (const EReportFormat&) {
            }
        }
    }
}

TEST(ReportExpressions, Table) {
    Fixture f(3);
    // Positions count from zero, so this is the second row: 商品2 with quantity 2. That is why
    // quantity * 10 gives 20, > 1 picks 多 and >= 5 picks 少.
    f.table->MoveTo(1);
    // The function is registered outside the report and would outlive this test, so it is removed
    // below; the call after that proves the name is unknown again.
    RegisterFunction({"Twice", "qxFunctions", "function Twice(A: Extended): Extended", "",
                      [](const std::vector<Value>& a) { return Value::Of(a.at(0).AsNumber() * 2); }});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"'a' + 'b'", "ab"},
        {"明细.\"商品名称\"", "商品2"},
        {"明细.\"数量\" * 10", "20"},
        {"IIF(明细.\"数量\" > 1, '多', '少')", "多"},
        {"IIF(明细.\"数量\" >= 5, '多', '少')", "少"},
        {"7 div 2", "3"},
        {"not (1 = 2)", "True"},
        {"FormatFloat('#,##0.00', 1234.5)", "1,234.50"},
        {"Twice(21)", "42"},
    };
    for (const auto& [expr, want] : cases) EXPECT_EQ(f.r.Evaluate(expr).AsText(), want) << expr;
    UnregisterFunction("Twice");
    EXPECT_THROW(f.r.Evaluate("Twice(1)"), Exception);
    EXPECT_THROW(f.r.Evaluate("无此数据集.\"x\""), Exception);
}

TEST(ReportExpressions, MaskedFieldAnswersStarsEverywhere) {
    Fixture f(3);
    f.ds.Mask("COSTPRICE");
    // Stars must survive arithmetic, formatting and a condition. IIF answers *** and neither 1 nor
    // 2, since the branch taken would tell whether the hidden cost is above zero.
    for (const char* e : {"明细.\"成本价\"", "明细.\"成本价\" * 2", "FormatFloat('0.00', 明细.\"成本价\")",
                          "IIF(明细.\"成本价\" > 0, 1, 2)"})
        EXPECT_EQ(f.r.Evaluate(e).AsText(), "***") << e;
    f.r.Prepare();
    // Prepare runs BandOnAfterPrint, which assigns the cost to Copy. The variable is looked up in
    // capitals, and at() throws if the script never set it.
    EXPECT_EQ(f.r.Variables().at("COPY").AsText(), "***");  // the script's copy
    // 1.5 is the first row's cost and 9 the sum 1.5 + 3 + 4.5, so either one on the page would
    // mean that a masked value got through.
    bool costShown = false, sumMasked = false;
    for (const auto& it : f.r.PreparedPages()[0].Items) {
        if (it.Text == "1.5" || it.Text.find("成本9") != std::string::npos) costShown = true;
        if (it.Text.find("成本***") != std::string::npos) sumMasked = true;
    }
    EXPECT_FALSE(costShown);
    EXPECT_TRUE(sumMasked);
    // The exports carry the stars too.
    test::TempDir dir;
    const std::string pdf = (dir.path() / "m.pdf").string(), xlsx = (dir.path() / "m.xlsx").string();
    f.r.ExportPdf(pdf);
    f.r.ExportXlsx(xlsx);
    const std::string text = Shell("pdftotext -layout " + pdf + " -");
    EXPECT_NE(text.find("成本***"), std::string::npos);
    // 4.5 is the third row's cost. Quantities print as 1.00, 2.00 and 3.00 and their sum is 6, so
    // nothing else in the report gives this text.
    EXPECT_EQ(text.find("4.5"), std::string::npos);
    const std::string strings = Shell("unzip -p " + xlsx + " xl/sharedStrings.xml");
    EXPECT_NE(strings.find("***"), std::string::npos);
    // Finding an ordinary name shows that the rows were exported and the file unpacked, so the
    // missing 4.5 below is not just the result of empty output.
    EXPECT_NE(strings.find("商品3"), std::string::npos);
    EXPECT_EQ(strings.find("4.5"), std::string::npos);
}

TEST(ReportLayout, TwoPagesToPdfWithPagerAndSums) {
    Fixture f(40);
    test::TempDir dir;
    const std::string pdf = (dir.path() / "r.pdf").string();
    // Nobody calls Prepare here: the export lays out the pages itself, and the page count is read
    // afterwards. The pager on page 1 already names the total of 2, which is known only once the
    // whole layout is done.
    f.r.ExportPdf(pdf);
    ASSERT_EQ(f.r.PageCount(), 2);
    const std::string text = Shell("pdftotext -layout " + pdf + " -");
    EXPECT_NE(text.find("第1页 共2页"), std::string::npos) << text;
    EXPECT_NE(text.find("第2页 共2页"), std::string::npos);
    EXPECT_NE(text.find("商品40"), std::string::npos);
    // 1 + 2 + ... + 40 is 820, and 820 * 1.5 gives the cost of 1230. Both run over the rows of
    // both pages.
    EXPECT_NE(text.find("合计数量820"), std::string::npos);
    EXPECT_NE(text.find("成本1230"), std::string::npos);
    EXPECT_NE(text.find("3.00"), std::string::npos);  // the format of a bound field
    // pdfinfo gives sizes in points: 210 mm / 25.4 * 72 is about 595.3. grep -c prints the number
    // of matching lines, hence the 1 with a newline.
    EXPECT_EQ(Shell("pdfinfo " + pdf + " | grep -c 'Page size: *595'"), "1\n");
}

TEST(ReportLayout, BlankLinesFillTheLastPageWithFramedRows) {
    Fixture f(3);
    f.r.Prepare();
    ASSERT_EQ(f.r.PageCount(), 1);
    int framedEmpty = 0;
    double lowest = 0;
    for (const auto& it : f.r.PreparedPages()[0].Items)
        if (it.Band == BandKind::MasterData) {
            // A blank row shows up as cells with a full frame and no text. The three real rows
            // have text in every cell and are not counted.
            if (it.Text.empty() && it.Frame == frAll) ++framedEmpty;
            lowest = std::max(lowest, it.Rect.bottom());
        }
    // Each row has three cells, so this asks for more than 30 blank rows.
    EXPECT_GT(framedEmpty, 3 * 30);
    // The rows stop where the summary and the page footer still fit.
    const double bottom = (297 - 13) * kUnitsPerMm - 26;
    EXPECT_LE(lowest + 26, bottom + 0.1);
    // The other side of the check: filling must not stop too early. After the summary, less than
    // 86 may be left, which is the 60 the script passes to FillBlankLines plus one row of 26.
    EXPECT_GT(lowest + 26 + 60, bottom - 26);
}

TEST(ReportLayout, StretchedTextGrowsItsBand) {
    Fixture f(1);
    f.table->First();
    f.table->Edit();
    // The space is the only natural break, and the 121 characters are far too many for one line in
    // a box 200 wide.
    f.table->SetValue("GOODSNAME", Variant(std::string(60, 'x') + " " + std::string(60, 'y')));
    f.table->Post();
    f.r.Pages[0].Bands[2].Objects[0].Stretch = true;
    // Without its event the band gets no blank rows, whose cells would overwrite the heights taken
    // below.
    f.r.Pages[0].Bands[2].Events.clear();
    f.r.Prepare();
    double h = 0, costH = 0;
    // The conditional picks the variable to assign to: the long text sets h, the quantity and cost
    // cells set costH.
    for (const auto& it : f.r.PreparedPages()[0].Items)
        if (it.Band == BandKind::MasterData) (it.Text.rfind("xxx", 0) == 0 ? h : costH) = it.Rect.height();
    EXPECT_GT(h, 26);
    EXPECT_EQ(costH, h);  // framed neighbours grow with it
}

// A text longer than its box (a long remark, a code with no place to break),
// centred as the bill styles' header texts are, wraps and is cut at the box:
// the page differs from the one without the text only inside the box, and the
// box shows the text from its beginning (as a text that fits, set at the top).
TEST(ReportLayout, ALongTextStaysInsideItsBoxFromItsBeginning) {
    Fixture f(1);
    Object& o = f.r.Pages[0].Bands[3].Objects[0];
    // Lays the report out again on each call, so changes to o take effect, and hands back the
    // picture of page 1. The box comes out through the reference; the summary has a single object,
    // so the item found is the one under test.
    auto render = [&f](QRectF& box) {
        f.r.Prepare();
        for (const auto& it : f.r.PreparedPages()[0].Items)
            if (it.Band == BandKind::Summary) box = it.Rect;
        const auto& page = f.r.PreparedPages()[0];
        // Drawn as the print preview draws: recorded, then played back.
        QPicture picture;
        {
            // The inner block ends the painter before the picture is played; a recording is
            // complete only when its painter has finished.
            QPainter p(&picture);
            f.r.DrawPage(p, 0, 1.0);
        }
        QImage image(static_cast<int>(page.Width) + 1, static_cast<int>(page.Height) + 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        picture.play(&p);
        return image;
    };
    std::string remark = "备注：";
    for (int i = 0; i < 40; ++i) remark += "客户要求周五前送到门店并电话联系";
    const std::string code(300, '8');
    for (const std::string& text : {remark, code}) {
        // Twelve bytes are exactly four characters of the Chinese remark in UTF-8, so the trace is
        // not cut inside one.
        SCOPED_TRACE(text.substr(0, 12));
        QRectF box;
        o.VAlign = VAlign::Top;
        // A short text with the same opening, set at the top, shows where the first line of the
        // long one has to appear.
        o.Text = text == remark ? "备注：客户" : "88888";
        const QImage beginning = render(box);
        o.VAlign = VAlign::Center;
        o.Text = " ";
        const QImage without = render(box);
        o.Text = text;
        const QImage with = render(box);
        ASSERT_FALSE(box.isEmpty());
        // outside and inside count the pixels the long text changed against the blank page. shown
        // and missing take only the pixels the short text changed and ask whether the long text
        // left the same colour there; one missing pixel means the beginning was shifted or cut.
        int outside = 0, inside = 0, shown = 0, missing = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x) {
                if (with.pixel(x, y) != without.pixel(x, y)) ++(box.contains(QPointF(x, y)) ? inside : outside);
                if (beginning.pixel(x, y) != without.pixel(x, y)) ++(with.pixel(x, y) == beginning.pixel(x, y) ? shown : missing);
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 0);
        EXPECT_GT(shown, 0);
        EXPECT_EQ(missing, 0) << "the text's first line, where a text that fits starts";
    }
}

// Several bands of one kind (two page headers, two data headers, two data
// bands, 45 summaries, two page footers) all print, each kind in the order the
// template holds them; a second data band goes over its own rows after the first.
TEST(ReportLayout, EveryBandOfAKindPrintsInItsOrder) {
    Fixture f(3);
    Page& p = f.r.Pages[0];
    // Blank-line filling would use up the page and upset the expected page count.
    p.Bands[2].Events.clear();
    auto band = [&](BandKind kind, const std::string& name, const std::string& text, const std::string& dataSet = {}) {
        Band b;
        b.Kind = kind;
        b.Name = name;
        b.DataSet = dataSet;
        Object o;
        o.Name = "T" + name;
        o.Width = 600;
        o.Text = text;
        b.Objects.push_back(o);
        return b;
    };
    // In the order the designer keeps them: by kind, a kind's bands as inserted.
    std::vector<Band> bands = {p.Bands[0],
                               band(BandKind::PageHeader, "PageHeader1", "页眉一"),
                               band(BandKind::PageHeader, "PageHeader2", "页眉二"),
                               p.Bands[1],
                               band(BandKind::Header, "Header2", "数据头二"),
                               p.Bands[2],
                               band(BandKind::MasterData, "MasterData2", "第二带[Line]：[明细.\"数量\"]件", "明细")};
    bands.push_back(p.Bands[3]);
    // Adds 44 summaries to the one of the template; together they are long enough to run onto a
    // second page.
    for (int i = 2; i <= 45; ++i) bands.push_back(band(BandKind::Summary, "Summary" + std::to_string(i), "合计" + std::to_string(i)));
    bands.push_back(p.Bands[4]);
    bands.push_back(band(BandKind::PageFooter, "PageFooter2", "页脚二"));
    p.Bands = bands;
    f.r.Prepare();
    ASSERT_EQ(f.r.PageCount(), 2);

    // Each text with the page and height it printed at, in printing order.
    std::vector<std::string> texts;
    for (const auto& page : f.r.PreparedPages()) {
        std::vector<const PreparedItem*> items;
        for (const auto& it : page.Items) items.push_back(&it);
        // The sort has to be stable: cells of one row share the same top and keep the order in
        // which they were laid out.
        std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->Rect.top() < b->Rect.top(); });
        for (auto* it : items) texts.push_back(it->Text);
    }
    // Gives the first position of an exact text, or texts.size() if it is absent. The order check
    // therefore first asserts that the index is in range; otherwise a missing text would count as
    // coming last.
    auto at = [&](const std::string& t) {
        return static_cast<int>(std::find(texts.begin(), texts.end(), t) - texts.begin());
    };
    // Line starts again at 1 for the second data band, as 第二带1：1件 shows. The summary still says 6
    // and 9: the second pass over the same rows does not double the sums.
    const std::vector<std::string> order = {"销售单", "页眉一", "页眉二", "商品名称", "数据头二", "商品1", "商品3",
                                            "第二带1：1件", "第二带3：3件", "合计数量6 成本9", "合计2", "合计45"};
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        ASSERT_LT(at(order[i]), static_cast<int>(texts.size()));
        if (i > 0) {
            EXPECT_LT(at(order[i - 1]), at(order[i]));
        }
    }
    // Page bands on each page, the footers in their order at its bottom.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "页眉二"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "页脚二"), 2);
    // Both lookups find the first occurrence, so this compares the two footers on page 1.
    EXPECT_LT(at("第1页 共2页"), at("页脚二"));
    // Exactly one of each, so no summary is lost or printed twice where the page breaks.
    for (int i = 2; i <= 45; ++i) EXPECT_EQ(std::count(texts.begin(), texts.end(), "合计" + std::to_string(i)), 1) << i;
}

// A band's name goes into the common report script: a name the script cannot
// name is refused when the template loads, naming the band, and a band
// without a name gets one of its kind.
TEST(ReportTemplate, ABandNameTheScriptCannotNameIsRefusedNamingTheBand) {
    App();
    for (const char* name : {"1,5", "1", "明细 带", "a-b", "x;y"}) {
        SCOPED_TRACE(name);
        Report r;
        try {
            r.LoadFromString(std::string("<Report><Page><Band kind=\"MasterData\" name=\"") + name + "\"/></Page></Report>");
            ADD_FAILURE() << "loaded";
        } catch (const EReportFormat& e) {
            // The whole message is compared here, since naming the band is the point of the test.
            EXPECT_EQ(std::string(e.what()), std::string("不是有效的报表格式文件！（数据带名称“") + name + "”无效）");
        }
    }
    Report r;
    // Chinese letters, an underscore and a digit after the start are allowed. The last band
    // becomes MasterData1 although it is the second of its kind, because the first one carries a
    // name of its own.
    r.LoadFromString(R"(<Report><Page><Band kind="MasterData" name="明细带_1"/><Band kind="Summary"/><Band kind="MasterData"/></Page></Report>)");
    ASSERT_EQ(r.Pages[0].Bands.size(), 3u);
    EXPECT_EQ(r.Pages[0].Bands[0].Name, "明细带_1");
    EXPECT_EQ(r.Pages[0].Bands[1].Name, "Summary1");
    EXPECT_EQ(r.Pages[0].Bands[2].Name, "MasterData1");
}

// Margins that leave no printable area are refused as a paper too small is:
// when the template loads, and when a print-out is laid out with margins set since.
TEST(ReportTemplate, MarginsThatLeaveNoPrintableAreaAreRefused) {
    App();
    // The sums sit on or over the limit: 200 + 200 is more than 297, 105 + 105 leaves exactly
    // nothing of 210, and 100 + 110 leaves nothing only because landscape makes the page 210 high.
    const std::pair<const char*, const char*> refused[] = {
        {"top and bottom", R"(<Page width="210" height="297" top="200" bottom="200"/>)"},
        {"left and right", R"(<Page width="210" height="297" left="105" right="105"/>)"},
        {"landscape", R"(<Page width="210" height="297" orientation="landscape" top="100" bottom="110"/>)"},
    };
    for (const auto& [what, page] : refused) {
        SCOPED_TRACE(what);
        Report r;
        try {
            r.LoadFromString(std::string("<Report>") + page + "</Report>");
            ADD_FAILURE() << "loaded";
        } catch (const EReportFormat& e) {
            EXPECT_STREQ(e.what(), "不是有效的报表格式文件！（页边距太大，没有可打印的区域）");
        }
    }
    // 280 of 297 mm still leaves 17 mm, so large margins alone are no reason to refuse.
    Report fits;
    fits.LoadFromString(R"(<Report><Page width="210" height="297" top="140" bottom="140"/></Report>)");
    Fixture f(120);
    // These margins are set after a successful load, so the loader's check cannot see them and
    // Prepare has to make its own.
    f.r.Pages[0].TopMargin = 200;
    f.r.Pages[0].BottomMargin = 200;
    try {
        f.r.Prepare();
        ADD_FAILURE() << f.r.PageCount() << " pages";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "报表页面“Page1”的页边距太大，没有可打印的区域！");
    }
    // A refused layout leaves no pages behind.
    EXPECT_EQ(f.r.PageCount(), 0);
}

// A page header stretching to a text of 120,000 characters takes at most half
// of each page: 120 lines still print on a few pages, all of them.
TEST(ReportLayout, AStretchingPageHeaderLeavesTheDataItsPage) {
    Fixture f(120);
    Page& p = f.r.Pages[0];
    // This must come before the insertion below, which moves the data band from index 2 to 3.
    p.Bands[2].Events.clear();
    Band header;
    header.Kind = BandKind::PageHeader;
    header.Name = "PageHeader1";
    Object o;
    o.Width = 700;
    o.Stretch = true;
    // size() counts bytes, and a Chinese character takes three in UTF-8; the loop stops at the
    // first length of 120,000 bytes or more.
    std::string remark;
    while (remark.size() < 120000) remark += "客户要求周五前送到门店 ";
    o.Text = remark;
    header.Objects.push_back(o);
    p.Bands.insert(p.Bands.begin() + 1, header);
    f.r.Prepare();
    // 297 mm less the top margin of 10 and the bottom margin of 13 leaves 274 mm. The header may
    // take half of that, with 0.5 allowed for rounding.
    const double printable = (297 - 10 - 13) * kUnitsPerMm;
    EXPECT_LE(f.r.PageCount(), 10);
    int rows = 0;
    for (const auto& page : f.r.PreparedPages())
        for (const auto& it : page.Items) {
            if (it.Band == BandKind::PageHeader) {
                EXPECT_LE(it.Rect.height(), printable / 2 + 0.5);
            }
            // Only the name cell starts with 商品, so each data row counts once; the column title
            // 商品名称 belongs to the Header band and is left out by the band check.
            if (it.Band == BandKind::MasterData && it.Text.rfind("商品", 0) == 0) ++rows;
        }
    EXPECT_EQ(rows, 120);
}
