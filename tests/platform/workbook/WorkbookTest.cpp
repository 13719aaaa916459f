// Workbooks written and read back, files made by openpyxl, xlwt and by hand
// (inline strings, cached formula values, date styles, encrypted streams),
// files other programs wrote kept in fixtures/, and broken files.
#include <gtest/gtest.h>

#include <map>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "qxHostileWorkbooks.h"

#include "qxDateTime.h"
#include "qxText.h"
#include "qxTestSupport.h"
#include "qxWorkbook.h"

using namespace qx;
using namespace qx::workbook;
using qx::test::PutU16;
using qx::test::PutU32;
using qx::test::XlsRecord;
using qx::test::XlsRecords;

namespace {

void Python(const test::TempDir& dir, const std::string& script) {
    const auto file = dir / "make.py";
    std::ofstream(file) << "import os\nos.chdir(" << "'" << dir.path().string() << "')\n" << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 " + file.string()).c_str()), 0) << script;
}

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a Python script in the folder; answers what it printed.
std::string PythonOut(const test::TempDir& dir, const std::string& script) {
    const auto file = dir / "read.py";
    std::ofstream(file) << "import os\nos.chdir('" << dir.path().string() << "')\n" << script;
    std::string out;
    FILE* p = popen(("/usr/bin/python3 " + file.string() + " 2>&1").c_str(), "r");
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(p ? pclose(p) : -1, 0) << out;
    return out;
}

// Every stored cell as "sheet|row|col|value" lines: numbers in their shortest
// form, dates as "d" and their serial, Booleans as "b0"/"b1".
std::string Dump(const Workbook& b) {
    std::string out;
    for (int i = 0; i < b.SheetCount(); ++i) {
        const Sheet& s = b.GetSheet(i);
        for (int r : s.KeptRows())
            for (const KeptCell& k : s.RowCells(r)) {
                const int c = k.Col;
                const Variant& v = k.Value;
                if (s.CellEmpty(r, c)) continue;
                std::string text;
                if (auto* d = v.Get<TDateTime>())
                    text = "d" + detail::NumberText(d->value);
                else if (auto* f = v.Get<bool>())
                    text = std::string("b") + (*f ? '1' : '0');
                else if (v.IsNumeric() && !(v.Get<int64_t>() && std::llabs(*v.Get<int64_t>()) > (int64_t(1) << 53)))
                    text = detail::NumberText(v.AsDouble());
                else
                    text = v.AsString();
                out += s.Name() + "|" + std::to_string(r) + "|" + std::to_string(c) + "|" + text + "\n";
            }
    }
    return out;
}

}  // namespace

TEST(Workbook, WrittenCellsReadBackWithTheirTypesMergesAndProtection) {
    test::TempDir dir;
    Workbook b;
    Sheet& s = b.AddSheet("单据明细");
    s.SetCell(0, 0, Variant("商品名称"));
    s.SetCell(0, 1, Variant(12.5));
    s.SetCell(1, 0, Variant(EncodeDate(2026, 3, 1)));
    s.SetCell(1, 1, Variant(true));
    s.SetCell(2, 2, Variant(int64_t(6901234567890)));
    s.SetCell(3, 0, Variant(int64_t(9007199254740993)));  // beyond 2^53: kept as text
    s.Merged().push_back({4, 0, 4, 1});
    s.SetCell(4, 0, Variant("合并"));
    b.AddSheet("Empty");
    b.Protect("pw");
    const auto path = (dir / "a.qxp").string();
    b.SaveToFile(path);

    Workbook r = Workbook::LoadFromFile(path);
    ASSERT_EQ(r.SheetCount(), 2);
    const Sheet& t = r.GetSheet(0);
    EXPECT_EQ(t.Name(), "单据明细");
    EXPECT_EQ(t.RowCount(), 5);
    EXPECT_EQ(t.ColCount(), 3);
    EXPECT_EQ(t.Cell(0, 0), Variant("商品名称"));
    EXPECT_EQ(t.Cell(0, 1), Variant(12.5));
    EXPECT_EQ(t.Cell(1, 0), Variant(EncodeDate(2026, 3, 1)));
    EXPECT_EQ(t.Cell(1, 1), Variant(true));
    EXPECT_EQ(t.CellText(2, 2), "6901234567890");
    EXPECT_EQ(t.Cell(3, 0), Variant("9007199254740993"));
    EXPECT_TRUE(t.Cell(2, 0).IsEmpty());
    EXPECT_TRUE(t.Protected);
    EXPECT_TRUE(t.HasMergedCells());
    EXPECT_EQ(t.Merged().at(0), (CellRange{4, 0, 4, 1}));
    EXPECT_EQ(r.GetSheet(1).RowCount(), 0);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Workbook, FailedSaveKeepsTheOldFile) {
    test::TempDir dir;
    const auto path = dir / "old.xlsx";
    std::ofstream(path) << "old contents";
    Workbook b;
    b.AddSheet("bad[name]");  // no sheet may carry brackets
    EXPECT_THROW(b.SaveToFile(path.string()), EWorkbookError);
    EXPECT_EQ(Slurp(path), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Workbook, ReadsFilesOfOtherProgramsByContent) {
    test::TempDir dir;
    Python(dir, R"(
import openpyxl, xlwt, datetime, zipfile
wb = openpyxl.Workbook(); ws = wb.active; ws.title = '导入'
ws.append(['商品名称', '数量', '日期', '条码'])
ws.append(['可乐', 3, datetime.datetime(2026, 2, 3), 6901234567890])
ws.append([None, 2.5, None, '00123'])
ws.merge_cells('A5:B5'); ws['A5'] = 'x'
wb.save('o.xlsx')
os.rename('o.xlsx', 'o.xls')
b = xlwt.Workbook(); s = b.add_sheet('页一')
s.write(0, 0, '商品名称'); s.write(0, 1, '数量'); s.write(0, 2, '日期')
s.write(1, 0, '雪碧'); s.write(1, 1, 4); s.write(1, 2, datetime.date(2026, 1, 31), xlwt.easyxf(num_format_str='yyyy-mm-dd'))
s.write(2, 1, 6901234567890)
s.write_merge(3, 4, 0, 1, 'm')
s.protect = True; s.password = 'k'
b.add_sheet('空')
b.save('b.qxp')
ct = '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'
wbx = '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>'
rel = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>'
sty = '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts><numFmt numFmtId="170" formatCode="[$-804]yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/></numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="170"/><xf numFmtId="4"/></cellXfs></styleSheet>'
sh = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
      '<row r="1"><c r="A1" t="inlineStr"><is><r><t>内</t></r><r><t>联</t></r></is></c><c r="B1"><f>1+1</f><v>2</v></c>'
      '<c r="C1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c r="D1" s="1"><v>46023</v></c><c r="E1" s="2"><v>1.5</v></c><c r="F1" t="b"><v>1</v></c></row>'
      '</sheetData></worksheet>')
with zipfile.ZipFile('h.xlsx', 'w') as z:
    z.writestr('[Content_Types].xml', ct); z.writestr('xl/workbook.xml', wbx)
    z.writestr('xl/_rels/workbook.xml.rels', rel); z.writestr('xl/styles.xml', sty)
    z.writestr('xl/worksheets/sheet1.xml', sh)
)");
    {
        Workbook o = Workbook::LoadFromFile((dir / "o.xls").string());  // an .xlsx under another name
        const Sheet& s = o.GetSheet(0);
        EXPECT_EQ(s.Name(), "导入");
        EXPECT_EQ(s.Cell(1, 1), Variant(3.0));
        EXPECT_EQ(s.Cell(1, 2), Variant(EncodeDate(2026, 2, 3)));
        EXPECT_EQ(s.CellText(1, 3), "6901234567890");
        EXPECT_EQ(s.CellText(2, 3), "00123");
        EXPECT_TRUE(s.CellEmpty(2, 0));
        EXPECT_TRUE(s.HasMergedCells());
        EXPECT_FALSE(s.Protected);
    }
    {
        Workbook x = Workbook::LoadFromFile((dir / "b.qxp").string());
        ASSERT_EQ(x.SheetCount(), 2);
        const Sheet& s = x.GetSheet(0);
        EXPECT_EQ(s.Name(), "页一");
        EXPECT_EQ(s.Cell(1, 0), Variant("雪碧"));
        EXPECT_EQ(s.Cell(1, 1), Variant(4.0));
        EXPECT_EQ(s.Cell(1, 2), Variant(EncodeDate(2026, 1, 31)));
        EXPECT_EQ(s.CellText(2, 1), "6901234567890");
        ASSERT_EQ(s.Merged().size(), 1u);
        EXPECT_EQ(s.Merged()[0], (CellRange{3, 0, 4, 1}));
        EXPECT_TRUE(s.Protected);
        EXPECT_EQ(x.GetSheet(1).RowCount(), 0);
        EXPECT_FALSE(x.GetSheet(1).Protected);
    }
    {
        Workbook h = Workbook::LoadFromFile((dir / "h.xlsx").string());
        const Sheet& s = h.GetSheet(0);
        EXPECT_EQ(s.Cell(0, 0), Variant("内联"));
        EXPECT_EQ(s.Cell(0, 1), Variant(2.0));
        EXPECT_EQ(s.Cell(0, 2), Variant("ab"));
        EXPECT_EQ(s.Cell(0, 3), Variant(EncodeDate(2026, 1, 1)));
        EXPECT_EQ(s.Cell(0, 4), Variant(1.5));
        EXPECT_EQ(s.Cell(0, 5), Variant(true));
    }
}

TEST(Workbook, BrokenFilesAreRefused) {
    test::TempDir dir;
    Python(dir, R"(
import zipfile, shutil
open('text.xlsx', 'w').write('商品名称,数量\n可乐,3\n')
open('empty.xlsx', 'w').close()
import openpyxl
wb = openpyxl.Workbook(); wb.active['A1'] = 'x'; wb.save('good.xlsx')
data = open('good.xlsx', 'rb').read()
open('cut.xlsx', 'wb').write(data[:len(data) // 2])
with zipfile.ZipFile('bomb.xlsx', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('xl/workbook.xml', b'<' + b' ' * (80 << 20))
    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships/>')
open('cut.xls', 'wb').write(bytes.fromhex('D0CF11E0A1B11AE1') + b'\0' * 100)
)");
    // Encrypted: a binary workbook with its FILEPASS record, an .xlsx saved
    // with a password (its package encrypted in a compound file).
    test::Biff locked;
    locked.Bof(0x0005);
    locked.Record(0x002F, std::string(54, '\x01'));
    locked.Eof();
    detail::WriteCompoundFile(locked.s, (dir / "locked.xls").string());
    detail::WriteCompoundFile(std::string(4096, '\x5A'), (dir / "locked.xlsx").string(), "EncryptedPackage");
    const std::string damaged = "电子表格文件已损坏或格式不对！";
    const std::pair<const char*, std::string> cases[] = {
        {"text.xlsx", "不是电子表格文件！"},
        {"empty.xlsx", "不是电子表格文件！"},
        {"cut.xlsx", damaged},
        {"cut.xls", damaged},
        {"locked.xls", "电子表格文件已加密，不能读取！"},
        {"locked.xlsx", "电子表格文件已加密，不能读取！"},
        // Beyond the limits: said so, with the limit.
        {"bomb.xlsx", ReadLimits().FileBytesText()},
    };
    for (const auto& [f, why] : cases) {
        SCOPED_TRACE(f);
        try {
            Workbook::LoadFromFile((dir / f).string());
            ADD_FAILURE() << "read";
        } catch (const EWorkbookError& e) {
            EXPECT_EQ(e.what(), why);
        }
    }
    EXPECT_THROW(Workbook::LoadFromFile((dir / "bomb.xlsx").string()), EWorkbookTooLarge);
    EXPECT_THROW(Workbook::LoadFromFile((dir / "missing.xlsx").string()), EWorkbookError);
}

namespace {

std::filesystem::path Fixture(const char* name) { return test::SourceDir() / "tests/platform/workbook/fixtures" / name; }

// Every kept cell of the first sheet as the texts of its rows, cells by "|".
std::vector<std::string> Shown(const Workbook& b) {
    std::vector<std::string> out;
    const Sheet& s = b.GetSheet(0);
    for (int r : s.KeptRows()) {
        std::string row;
        for (int c = 0; c < s.RowWidth(r); ++c) row += (c ? "|" : "") + s.CellText(r, c);
        out.push_back(row);
    }
    return out;
}

}  // namespace

// Files saved by spreadsheet programs (tests/platform/workbook/fixtures, made
// by make.sh there) read as those programs show them: a workbook whose
// structure LibreOffice protected (which it encrypts with the format's default
// password), the three encryptions of the format with that password as Apache
// POI writes them, and dates of the 1904 date system; a file with a password
// to open is refused as encrypted.
TEST(Workbook, FilesOfSpreadsheetProgramsReadAsTheProgramsShowThem) {
    const std::vector<std::string> goods = {"商品名称|单位|数量|单价|日期", "可口可乐|听|6|1.8|2026-01-05",
                                            "乐事薯片原味|袋|2.5|4.5|2026-01-06"};
    const std::vector<std::string> dates = {"日期|时间|单价", "2026-01-05|2026-01-06 12:30:00|1.8",
                                            "1904-01-02|2000-02-29 08:00:00|4.5"};
    const struct {
        const char* file;
        const char* sheet;
        const std::vector<std::string>& rows;
    } read[] = {
        {"lo-protected.xls", "进货", goods},      {"poi-xor.xls", "进货", goods},
        {"poi-rc4.xls", "进货", goods},           {"poi-cryptoapi.xls", "进货", goods},
        {"openpyxl-1904.xlsx", "日期", dates},    {"xlsxwriter-1904.xlsx", "日期", dates},
        {"lo-1904.xlsx", "日期", dates},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.file);
        const Workbook b = Workbook::LoadFromFile(Fixture(c.file).string());
        EXPECT_EQ(b.GetSheet(0).Name(), c.sheet);
        EXPECT_EQ(Shown(b), c.rows);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 5; ++col) EXPECT_FALSE(b.GetSheet(0).Unreadable(r, col));
    }
    EXPECT_TRUE(Workbook::LoadFromFile(Fixture("lo-protected.xls").string()).Protected);
    for (const char* f : {"lo-password.xls", "poi-cryptoapi-password.xls"}) {
        SCOPED_TRACE(f);
        try {
            Workbook::LoadFromFile(Fixture(f).string());
            ADD_FAILURE() << "read";
        } catch (const EWorkbookError& e) {
            EXPECT_STREQ(e.what(), "电子表格文件已加密，不能读取！");
        }
    }
}

// How a number format shows a number: its decimals (none fixed for the
// general, scientific, fraction and text formats) and whether as a percent;
// each cell read keeps its format's, in .xls and .xlsx of LibreOffice and
// gnumeric alike (fixtures: 90% stored as 0.9 in "0%", 13.00% as 0.13 in
// "0.00%").
TEST(Workbook, ACellKeepsHowItsNumberFormatShowsItAPercentIncluded) {
    const struct {
        const char* code;
        NumberShow show;
    } codes[] = {
        {"General", {}},           {"0", {0, false}},          {"0.00", {2, false}},
        {"#,##0.00", {2, false}},  {"0%", {0, true}},          {"0.00%", {2, true}},
        {"0.0E+00", {}},           {"# ?/?", {}},              {"@", {}},
        {"#,##0.00\" 元\"", {2, false}}, {"[Red]-0.000;0.0", {3, false}}, {"0.00_);(0.00)", {2, false}},
        {"\"0.0\"0", {0, false}},
    };
    for (const auto& c : codes) EXPECT_EQ(detail::ShowOfFormatCode(c.code), c.show) << c.code;
    EXPECT_EQ(detail::ShowOfFormatId(10), (NumberShow{2, true}));
    EXPECT_EQ(detail::ShowOfFormatId(4), (NumberShow{2, false}));

    for (const char* f : {"lo-lines-percent.xls", "lo-lines-percent.xlsx", "gnumeric-lines-percent.xls",
                          "gnumeric-lines-percent.xlsx"}) {
        SCOPED_TRACE(f);
        const Workbook b = Workbook::LoadFromFile(Fixture(f).string());
        const Sheet& s = b.GetSheet(2);
        std::map<std::string, int> col;
        for (int c = 0; c < s.ColCount(); ++c) col[s.CellText(1, c)] = c;
        EXPECT_EQ(s.Cell(5, col["DISCRATE"]), Variant(0.9));
        EXPECT_EQ(s.ShowOf(5, col["DISCRATE"]), (NumberShow{0, true}));
        EXPECT_EQ(s.Cell(2, col["TAXRATE"]), Variant(0.13));
        EXPECT_EQ(s.ShowOf(2, col["TAXRATE"]), (NumberShow{2, true}));
        EXPECT_EQ(s.ShowOf(2, col["TOTALMONEY"]), NumberShow());
        EXPECT_EQ(s.ShowOf(4, col["DISCRATE"]), NumberShow());
    }

    Sheet s("页");
    s.SetCell(0, 0, Variant(0.5), {1, true});
    EXPECT_EQ(s.ShowOf(0, 0), (NumberShow{1, true}));
    s.SetCell(0, 0, Variant(2.0));
    EXPECT_EQ(s.ShowOf(0, 0), NumberShow()) << "a cell set again shows as it is set";
}

namespace {

// The marked cells of the first sheet as "A1=no result", "A1=empty text" or "A1=unreadable", in order.
std::vector<std::string> MarkedCells(const Workbook& b) {
    std::vector<std::string> out;
    const Sheet& s = b.GetSheet(0);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            if (const CellMark m = s.MarkOf(r, c); m != CellMark::None)
                out.push_back(std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1) +
                              (m == CellMark::NoResult    ? "=no result"
                               : m == CellMark::EmptyText ? "=empty text"
                                                          : "=unreadable"));
    return out;
}

}  // namespace

// Formulas saved by writers that compute nothing (fixtures/make.sh): openpyxl
// keeps no value, xlwt the result kind of an empty text, xlsxwriter a 0 in a
// workbook to be computed when opened. Their cells stay empty and are marked
// as formulas without a result, wherever they lie; the file is not damaged.
// The same sheet saved by LibreOffice holds the results and reads them;
// LibreOffice's own .xls keeps an empty text result as that kind too, which
// reads as "" and is marked as one.
TEST(Workbook, FormulasSavedWithoutTheirResultsAreMarkedAndTheRestReads) {
    const std::vector<std::string> subtotal = {"商品名称|单位|数量|单价|小计", "可口可乐|听|6|1.8", "乐事薯片原味|袋|2.5|4.5"},
                                   formula = {"商品名称|单位|数量|单价|小计", "可口可乐|听|6|1.8", "乐事薯片原味|袋||4.5"},
                                   computed = {"商品名称|单位|数量|单价|小计", "可口可乐|听|6|1.8|10.8",
                                               "乐事薯片原味|袋|2.5|4.5|11.25"};
    const std::vector<std::string> subtotalMarks = {"E2=no result", "E3=no result"},
                                   formulaMarks = {"E2=no result", "C3=no result", "E3=no result"};
    const struct {
        const char* file;
        std::vector<std::string> rows;
        std::vector<std::string> marks;
    } cases[] = {
        {"openpyxl-subtotal.xlsx", subtotal, subtotalMarks},
        {"openpyxl-formula.xlsx", formula, formulaMarks},
        // The empty-text kind xlwt keeps for =2+0.5 and =C2*D2 is none of their results.
        {"xlwt-formula.xls", formula, formulaMarks},
        {"xlsxwriter-formula.xlsx", formula, formulaMarks},
        {"lo-formula.xlsx", computed, {}},
        {"lo-empty-text.xls",
         {"商品名称|单位|数量|单价|小计|备 注", "可口可乐|听|6|1.8|10.8|整箱", "乐事薯片原味|袋|2.5|4.5|11.25|"},
         {"F3=empty text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Workbook b = Workbook::LoadFromFile(Fixture(c.file).string());
        EXPECT_EQ(Shown(b), c.rows);
        EXPECT_EQ(MarkedCells(b), c.marks);
        EXPECT_EQ(b.GetSheet(0).DataRows(), (std::vector<int>{0, 1, 2}));
    }
    EXPECT_EQ(Workbook::LoadFromFile(Fixture("lo-empty-text.xls").string()).GetSheet(0).Cell(2, 5), Variant(""))
        << "an empty text";

    // By hand: an empty value is none (a text formula's is its empty text); a
    // formula without a value is marked, and its row holds data.
    test::TempDir dir;
    const auto file = dir / "values.xlsx";
    test::WriteXlsxParts(file, {"s.xml"},
                         {{"xl/s.xml", test::SheetXml("<row r=\"1\"><c r=\"A1\"><v></v></c><c r=\"B1\" t=\"b\"><v/></c>"
                                                      "<c r=\"C1\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"D1\"><f>1+1</f></c>"
                                                      "<c r=\"E1\"><f>1+1</f><v>2</v></c><c r=\"F1\" t=\"e\"><v></v></c></row>"
                                                      "<row r=\"3\"><c r=\"B3\"><f>1</f><v/></c></row>")}});
    const Workbook b = Workbook::LoadFromFile(file.string());
    const Sheet& s = b.GetSheet(0);
    EXPECT_TRUE(s.Cell(0, 0).IsEmpty());
    EXPECT_TRUE(s.Cell(0, 1).IsEmpty());
    EXPECT_EQ(s.Cell(0, 2), Variant(""));
    EXPECT_EQ(s.Cell(0, 4), Variant(2.0));
    EXPECT_TRUE(s.Cell(0, 5).IsEmpty());
    EXPECT_EQ(MarkedCells(b), (std::vector<std::string>{"C1=empty text", "D1=no result", "B3=no result"}));
    EXPECT_EQ(s.DataRows(1), std::vector<int>{2});
}

TEST(Workbook, DataRowsSkipEmptyRows) {
    Sheet s("S");
    s.SetCell(0, 0, Variant(std::string("标题")));
    s.SetCell(2, 1, Variant(1.0));
    s.SetCell(3, 0, Variant(std::string()));
    s.SetCell(1048575, 16383, Variant(std::string("x")));
    EXPECT_EQ(s.DataRows(), (std::vector<int>{0, 2, 1048575}));
    EXPECT_EQ(s.DataRows(1), (std::vector<int>{2, 1048575}));
    EXPECT_EQ(s.RowCount(), 1048576);
}

TEST(Workbook, ABinaryWorkbookReadsBackCellForCellHereAndInXlrdWithItsProtection) {
    test::TempDir dir;
    Workbook b;
    Sheet& info = b.AddSheet("FileInfo");
    info.SetCell(0, 0, Variant("Key"));
    info.SetCell(1, 0, Variant("Orvex{5F2C7E19-B3D6-4A81-8E07-C29B4F6E31A5}"));
    info.SetCell(1, 1, Variant(int64_t(123456789012)));
    info.SetCell(1, 2, Variant(int64_t(9007199254740993)));  // beyond 2^53: text
    info.SetCell(1, 3, Variant(std::string()));               // blank
    Sheet& lines = b.AddSheet("单据明细");
    lines.ColumnFormats = {"", "0.00", "#,##0.000", "0"};
    lines.SetCell(0, 0, Variant("商品名称"));
    // Shared strings of more than 8 KB go on in CONTINUE records, one of them
    // a string longer than a record.
    std::string longText;
    for (int i = 0; i < 5000; ++i) longText += i % 2 ? "货" : "A";
    for (int r = 1; r <= 1200; ++r) {
        lines.SetCell(r, 0, Variant("商品" + std::to_string(r) + (r % 3 ? "：可口可乐 330ml" : "")));
        lines.SetCell(r, 1, Variant(r * 1.25));
        lines.SetCell(r, 2, Variant(1234567.891 - r));
        lines.SetCell(r, 3, Variant(double(r % 7)));
    }
    lines.SetCell(1201, 0, Variant(longText));
    lines.SetCell(1202, 0, Variant(EncodeDate(2026, 3, 1)));
    lines.SetCell(1202, 1, Variant(EncodeDateTime(2026, 3, 1, 14, 30, 5, 0)));
    lines.SetCell(1202, 2, Variant(true));
    lines.SetCell(1202, 3, Variant(false));
    lines.SetCell(1203, 255, Variant(-7.25));
    lines.Merged().push_back({1204, 0, 1205, 2});
    lines.SetCell(1204, 0, Variant("合并"));
    b.AddSheet("空页");
    const std::string password = "本店口令{5F2C}";
    b.Protect(password);
    const auto path = dir / "b.xls";
    b.SaveToFile(path.string());
    EXPECT_EQ(Slurp(path).substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) << "an OLE compound file";

    // Our reader: every cell, the merged range and the protection.
    const Workbook r = Workbook::LoadFromFile(path.string());
    ASSERT_EQ(r.SheetCount(), 3);
    EXPECT_EQ(Dump(r), Dump(b));
    EXPECT_EQ(r.GetSheet(1).Merged(), (std::vector<CellRange>{{1204, 0, 1205, 2}}));
    EXPECT_TRUE(r.Protected);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.GetSheet(i).Protected) << i;

    // xlrd: the same cells, the number formats, and in the workbook stream the
    // protection records whose verifier the format's algorithm gives (written
    // out here from its description), no file encryption, and the strings' CONTINUE.
    const std::string seen = PythonOut(dir, R"PY(
import struct, xlrd
from xlrd import compdoc
b = xlrd.open_workbook('b.xls', formatting_info=True)
def text(c):
    if c.ctype == xlrd.XL_CELL_DATE: return 'd' + num(c.value)
    if c.ctype == xlrd.XL_CELL_BOOLEAN: return 'b%d' % c.value
    if c.ctype == xlrd.XL_CELL_NUMBER: return num(c.value)
    return c.value
def num(v):
    return str(int(v)) if v == int(v) and abs(v) < 2**53 else repr(v)
dump = ''
for s in b.sheets():
    for r in range(s.nrows):
        for c in range(s.ncols):
            cell = s.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK): continue
            dump += '%s|%d|%d|%s\n' % (s.name, r, c, text(cell))
open('xlrd.txt', 'w', encoding='utf-8').write(dump)
s = b.sheet_by_index(1)
fmt = lambda r, c: b.format_map[b.xf_list[s.cell_xf_index(r, c)].format_key].format_str
print('formats', fmt(1, 1), fmt(1, 2), fmt(1, 3), fmt(1202, 0), fmt(1202, 1))
print('merged', s.merged_cells)
data = compdoc.CompDoc(open('b.xls', 'rb').read()).get_named_stream('Workbook')
def verifier(password):
    # the password as the system's code page gives it, its length first
    chars = [len(password)] + list(password)
    v = 0
    for byte in reversed(chars):
        v = (((v >> 14) & 1) | ((v << 1) & 0x7FFF)) ^ byte
    return v ^ 0xCE4B
want = verifier('本店口令{5F2C}'.encode('cp936'))
pos, kinds, words = 0, [], []
while pos + 4 <= len(data):
    kind, size = struct.unpack_from('<HH', data, pos)
    if kind == 0 and size == 0: break
    kinds.append(kind)
    if kind in (0x12, 0x13): words.append((kind, struct.unpack_from('<H', data, pos + 4)[0]))
    pos += 4 + size
print('protect', [w for k, w in words if k == 0x12])
print('password', all(w == want for k, w in words if k == 0x13), len([1 for k, w in words if k == 0x13]), want != 0)
print('filepass', 0x2F in kinds)
print('continue', kinds.count(0x3C) >= 2, kinds[kinds.index(0xFC) + 1] == 0x3C)
)PY");
    EXPECT_NE(seen.find("formats 0.00 #,##0.000 0 yyyy-mm-dd yyyy-mm-dd hh:mm:ss\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("merged [(1204, 1206, 0, 3)]\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("protect [1, 1, 1, 1]\n"), std::string::npos) << "the workbook and each sheet: " << seen;
    EXPECT_NE(seen.find("password True 4 True\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("filepass False\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("continue True True\n"), std::string::npos) << seen;
    EXPECT_EQ(Slurp(dir / "xlrd.txt"), Dump(b));
    EXPECT_EQ(PasswordVerifier(""), 0);
}

TEST(Workbook, ABinaryWorkbookBeyondTheFormatsSizeIsRefusedAndGoesAsXlsx) {
    test::TempDir dir;
    Workbook b;
    Sheet& s = b.AddSheet("长");
    s.SetCell(65536, 0, Variant(1.0));
    try {
        b.SaveToFile((dir / "long.xls").string());
        ADD_FAILURE() << "saved";
    } catch (const EWorkbookError& e) {
        EXPECT_STREQ(e.what(), "电子表格页面“长”有65537行、1列，超出Excel 97-2003文件的限度（65536行、256列），请保存为.xlsx文件！");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    b.SaveToFile((dir / "long.xlsx").string());
    EXPECT_EQ(Workbook::LoadFromFile((dir / "long.xlsx").string()).GetSheet(0).RowCount(), 65537);
}

TEST(Workbook, TheUsedRangeFollowsSetAndClearedCells) {
    Sheet s("S");
    s.SetCell(1048575, 16383, Variant(std::string("x")));
    s.SetCell(2, 3, Variant(1.0));
    EXPECT_EQ(s.RowCount(), 1048576);
    EXPECT_EQ(s.ColCount(), 16384);
    s.SetCell(1048575, 16383, Variant());
    EXPECT_EQ(s.RowCount(), 3);
    EXPECT_EQ(s.ColCount(), 4);
    s.SetCell(2, 3, Variant::Null());
    EXPECT_EQ(s.RowCount(), 0);
    EXPECT_EQ(s.ColCount(), 0);
}

namespace {

// A bill's exchange file as the exporter writes it: the key sheet, the header
// and 120 lines of numbers and texts.
Workbook ExchangeLike() {
    Workbook b;
    Sheet& info = b.AddSheet("FileInfo");
    info.SetCell(0, 0, Variant("Key"));
    info.SetCell(1, 0, Variant("Orvex{5F2C7E19-B3D6-4A81-8E07-C29B4F6E31A5}"));
    info.SetCell(1, 1, Variant(int64_t(123456789012)));
    Sheet& head = b.AddSheet("单据表头");
    head.SetCell(0, 0, Variant("往来单位"));
    head.SetCell(1, 0, Variant("PARTNER_ID"));
    head.SetCell(2, 0, Variant(10404.0));
    Sheet& lines = b.AddSheet("单据明细");
    lines.SetCell(0, 0, Variant("商品Id"));
    lines.SetCell(0, 1, Variant("商品名称"));
    lines.SetCell(0, 2, Variant("单价"));
    lines.SetCell(1, 0, Variant("Goods_Id"));
    lines.SetCell(1, 1, Variant("Name"));
    lines.SetCell(1, 2, Variant("PRICE"));
    for (int r = 2; r < 122; ++r) {
        lines.SetCell(r, 0, Variant(double(10300 + r)));
        lines.SetCell(r, 1, Variant("商品" + std::to_string(r)));
        lines.SetCell(r, 2, Variant(r * 1.5));
    }
    b.Protect("pw");
    return b;
}

const XlsRecord& Last(const std::vector<XlsRecord>& rs, uint16_t type) {
    for (auto it = rs.rbegin(); it != rs.rend(); ++it)
        if (it->Type == type) return *it;
    throw std::runtime_error("no record of the type");
}

const XlsRecord& First(const std::vector<XlsRecord>& rs, uint16_t type) {
    for (const auto& r : rs)
        if (r.Type == type) return r;
    throw std::runtime_error("no record of the type");
}

const XlsRecord& Nth(const std::vector<XlsRecord>& rs, uint16_t type, int n) {
    for (const auto& r : rs)
        if (r.Type == type && n-- == 0) return r;
    throw std::runtime_error("no record of the type");
}

// The record's length made to cover the `n` records after it, so that the
// stream still reads on after it.
void Swallow(std::string& b, const std::vector<XlsRecord>& rs, const XlsRecord& r, size_t n) {
    size_t i = 0;
    while (rs[i].At != r.At) ++i;
    PutU16(b, r.At + 2, static_cast<uint16_t>(rs[i + n + 1].At - r.At - 4));
}

uint32_t U32At(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

// The resident memory of this process now, in KB.
long ResidentKb() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// What reading the files costs in memory beyond what this process holds, in
// MB: they are read in a child process, whose peak resident size is compared
// with this one's. -1 when a read failed (or, unless refusals count as read,
// a file was refused).
long MemoryOfReading(const std::vector<std::filesystem::path>& files, bool refusalsCount = false) {
    const long before = ResidentKb();
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 0;
        for (const auto& f : files) try {
                (void)Workbook::LoadFromFile(f.string());
            } catch (const EWorkbookError&) {
                if (!refusalsCount) status = 1;
            } catch (...) {
                status = 1;
            }
        ::_exit(status);
    }
    int status = 0;
    struct rusage use {};
    if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::max(0L, (use.ru_maxrss - before) / 1024);
}

}  // namespace

// A record that runs past its stream, a record shorter or longer than its kind
// (read or skipped), a string longer than its records, a shared-string index
// past the strings, a sheet placed beyond the stream or where another is, and
// a sheet without its end: each makes the file damaged; none reads as a sheet
// with fewer cells.
TEST(Workbook, RecordsThatLieAboutTheirLengthMakeTheFileDamagedNeverAShorterSheet) {
    test::TempDir dir;
    const auto good = dir / "b120.qxp";
    ExchangeLike().SaveToFile(good.string());
    const std::string bytes = Slurp(good);
    const std::vector<XlsRecord> rs = XlsRecords(bytes);
    ASSERT_GT(rs.size(), 400u);
    ASSERT_EQ(Workbook::LoadFromFile(good.string()).GetSheet(2).DataRows().size(), 122u);

    struct Case {
        const char* what;
        std::function<void(std::string&)> lie;
    };
    const Case cases[] = {
        {"a number cut to two bytes", [&](std::string& b) { PutU16(b, Last(rs, 0x0203).At + 2, 2); }},
        {"a number longer than its kind", [&](std::string& b) { PutU16(b, Last(rs, 0x0203).At + 2, 20); }},
        {"a shared-string cell claiming 65,535 bytes", [&](std::string& b) { PutU16(b, Last(rs, 0x00FD).At + 2, 0xFFFF); }},
        {"a shared-string index past the strings", [&](std::string& b) { PutU32(b, Last(rs, 0x00FD).At + 10, 70000); }},
        {"a shared string longer than its records", [&](std::string& b) { PutU16(b, First(rs, 0x00FC).At + 12, 0xFFFF); }},
        {"the last record running past the stream", [&](std::string& b) { PutU16(b, rs.back().At + 2, 0x0400); }},
        {"the last sheet without its end", [&](std::string& b) { PutU16(b, rs.back().At, 0x7FFF); }},
        {"a sheet placed past the stream", [&](std::string& b) { PutU32(b, Last(rs, 0x0085).At + 4, 0x7FFFFFF0); }},
        {"a sheet placed at the stream's start", [&](std::string& b) { PutU32(b, First(rs, 0x0085).At + 4, 0); }},
        {"two sheets at one place",
         [&](std::string& b) { PutU32(b, Nth(rs, 0x0085, 2).At + 4, U32At(b, Nth(rs, 0x0085, 1).At + 4)); }},
        // Kinds the reader skips or reads in part still have their lengths.
        {"the lines' size record swallowing their captions", [&](std::string& b) { Swallow(b, rs, Last(rs, 0x0200), 3); }},
        {"a size record shorter than its kind", [&](std::string& b) { PutU16(b, Last(rs, 0x0200).At + 2, 10); }},
        {"a column record swallowing the next", [&](std::string& b) { Swallow(b, rs, Last(rs, 0x007D), 1); }},
        {"a default width swallowing the columns", [&](std::string& b) { Swallow(b, rs, Last(rs, 0x0055), 1); }},
        {"a sheet password swallowing the next", [&](std::string& b) { Swallow(b, rs, Last(rs, 0x0013), 1); }},
        {"the window record swallowing the next", [&](std::string& b) { Swallow(b, rs, First(rs, 0x003D), 1); }},
        {"a cell style swallowing the next", [&](std::string& b) { Swallow(b, rs, First(rs, 0x00E0), 1); }},
        {"a sheet's end swallowing the next sheet's start", [&](std::string& b) { Swallow(b, rs, Nth(rs, 0x000A, 1), 1); }},
        {"a sheet's start swallowing its first records", [&](std::string& b) { Swallow(b, rs, Last(rs, 0x0809), 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string lied = bytes;
        c.lie(lied);
        const auto file = dir / "lied.qxp";
        test::WriteFile(file, lied);
        try {
            const Workbook w = Workbook::LoadFromFile(file.string());
            ADD_FAILURE() << "read as a workbook with " << w.GetSheet(w.SheetCount() - 1).DataRows().size() << " rows";
        } catch (const EWorkbookError& e) {
            EXPECT_STREQ(e.what(), "电子表格文件已损坏或格式不对！");
        }
    }
}

namespace {

// A BIFF8 workbook written by hand: one sheet "S" holding the records given.
std::string HandSheet(const std::string& records) {
    test::Biff b;
    b.Bof(0x0005);
    const size_t at = b.BoundSheet("S");
    b.Eof();
    b.Place(at, static_cast<uint32_t>(b.s.size()));
    b.Bof(0x0010);
    b.s += records;
    b.Eof();
    return b.s;
}

std::string Rec(unsigned type, const std::string& data) {
    test::Biff b;
    b.Record(type, data);
    return b.s;
}

}  // namespace

// Cells the format cannot hold, a formula's text result without the STRING
// record that holds it and a row of blanks whose length lies are damaged like
// a lying row of numbers; none reads as a sheet with fewer cells.
TEST(Workbook, CellsTheFormatCannotHoldAndFormulaTextsWithoutTheirStringMakeTheFileDamaged) {
    using test::Biff;
    auto number = [](unsigned row, unsigned col, double v) {
        return Rec(0x0203, Biff::U16(row) + Biff::U16(col) + Biff::U16(15) + Biff::F64(v));
    };
    // A formula whose result is a text, held by the STRING record after it.
    auto textFormula = [](unsigned row, unsigned col) {
        return Rec(0x0006, Biff::U16(row) + Biff::U16(col) + Biff::U16(15) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) +
                               Biff::U16(0) + Biff::U32(0) + Biff::U16(0));
    };
    auto string = [](const std::string& t) { return Rec(0x0207, Biff::U16(static_cast<unsigned>(t.size())) + '\0' + t); };
    auto blanks = [](unsigned row, unsigned first, unsigned n, unsigned last) {
        std::string d = Biff::U16(row) + Biff::U16(first);
        for (unsigned i = 0; i < n; ++i) d += Biff::U16(15);
        return Rec(0x00BE, d + Biff::U16(last));
    };
    auto rks = [](unsigned row, unsigned first, unsigned n) {
        std::string d = Biff::U16(row) + Biff::U16(first);
        for (unsigned i = 0; i < n; ++i) d += Biff::U16(15) + Biff::U32((i << 2) | 2);
        return Rec(0x00BD, d + Biff::U16(first + n - 1));
    };
    test::TempDir dir;
    const auto file = dir / "hand.xls";
    detail::WriteCompoundFile(HandSheet(number(0, 255, 1.5) + textFormula(1, 0) + string("total") + blanks(2, 0, 3, 2) +
                                        rks(3, 248, 8) + number(4, 0, 2)),
                              file.string());
    {
        const Workbook w = Workbook::LoadFromFile(file.string());
        const Sheet& s = w.GetSheet(0);
        EXPECT_EQ(s.Cell(0, 255), Variant(1.5));
        EXPECT_EQ(s.Cell(1, 0), Variant("total"));
        EXPECT_EQ(s.Cell(3, 255), Variant(7.0));
        EXPECT_EQ(s.Cell(4, 0), Variant(2.0));
    }
    const std::pair<const char*, std::string> cases[] = {
        {"a number at column 257", number(0, 256, 1)},
        {"a number at column 65,536", number(0, 65535, 1)},
        {"a blank at column 65,536", Rec(0x0201, Biff::U16(0) + Biff::U16(65535) + Biff::U16(15))},
        {"a row of numbers past column 256", rks(3, 250, 8)},
        {"a row of blanks past column 256", blanks(2, 250, 8, 257)},
        {"a text formula without its STRING", textFormula(1, 0) + number(2, 0, 1)},
        {"a text formula ending the sheet", textFormula(1, 0)},
        {"a row of blanks whose last column lies", blanks(2, 0, 3, 9)},
        {"a row of blanks of an odd length", Rec(0x00BE, Biff::U16(2) + Biff::U16(0) + Biff::U16(15) + "x" + Biff::U16(0))},
        {"a row of blanks swallowing the next record", blanks(2, 0, 3, 2).replace(2, 2, Biff::U16(12 + 18)) + number(4, 0, 2)},
    };
    for (const auto& [what, records] : cases) {
        SCOPED_TRACE(what);
        detail::WriteCompoundFile(HandSheet(number(9, 0, 1) + records), file.string());
        try {
            const Workbook w = Workbook::LoadFromFile(file.string());
            ADD_FAILURE() << "read as a sheet of " << w.GetSheet(0).KeptRows().size() << " rows";
        } catch (const EWorkbookError& e) {
            EXPECT_STREQ(e.what(), "电子表格文件已损坏或格式不对！");
        }
    }
}

// A result an .xls keeps with a formula is taken where the formula's tokens
// can give it. One they cannot give is a placeholder of a writer that did not
// compute (LibreOffice saving again an .xls whose formulas gave texts keeps 0
// for them, xlwt the empty-text kind for every formula): marked as a formula
// without its result, or as an empty text where the formula gives nothing
// else. An empty text kept as such (the empty-text kind, an empty STRING as
// gnumeric writes it) is one where the formula can give a text and the writer
// computes before saving.
TEST(Workbook, AKeptResultTheFormulaCannotGiveIsNoResult) {
    using test::Biff;
    // Tokens: a text, a whole number, a cell (A1), A1 > 3, IF of three arguments.
    auto str = [](const std::u16string& t) {
        std::string d = "\x17" + std::string(1, static_cast<char>(t.size())) + '\x01';
        for (char16_t c : t) d += Biff::U16(c);
        return d;
    };
    const std::string a1 = "\x44" + Biff::U16(0) + Biff::U16(0), gt3 = a1 + "\x1E" + Biff::U16(3) + "\x0D";
    auto iff = [&](const std::string& yes, const std::string& no) {
        return gt3 + "\x19\x02" + Biff::U16(0) + yes + "\x19\x08" + Biff::U16(0) + no + "\x19\x08" + Biff::U16(0) +
               "\x42\x03" + Biff::U16(1);
    };
    const std::string number2 = "\x1E" + Biff::U16(2), times = a1 + number2 + "\x05";
    // Kept results: a number, the empty-text kind, a text in the STRING record after.
    auto keptNumber = [](double v) { return Biff::F64(v); };
    const std::string keptEmpty("\x03\0\0\0\0\0\xFF\xFF", 8), keptText("\0\0\0\0\0\0\xFF\xFF", 8);
    auto formula = [](const std::string& kept, const std::string& tokens) {
        return Rec(0x0006, Biff::U16(1) + Biff::U16(1) + Biff::U16(15) + kept + Biff::U16(0) + Biff::U32(0) +
                               Biff::U16(static_cast<unsigned>(tokens.size())) + tokens);
    };
    auto string = [](const std::string& t) { return Rec(0x0207, Biff::U16(static_cast<unsigned>(t.size())) + '\0' + t); };
    const struct {
        const char* what;
        std::string records;
        bool computed;  // the workbook says its writer computes before saving
        Variant value;
        CellMark mark;
    } cases[] = {
        {"0 kept for =\"\"", formula(keptNumber(0), str(u"")), true, Variant(""), CellMark::EmptyText},
        {"0 kept for =IF(A1>3;\"大\";\"\")", formula(keptNumber(0), iff(str(u"大"), str(u""))), true, {}, CellMark::NoResult},
        {"0 kept for =IF(A1>3;\"\";1)", formula(keptNumber(0), iff(str(u""), "\x1E" + Biff::U16(1))), true, {}, CellMark::NoResult},
        {"1 kept for =IF(A1>3;\"\";1)", formula(keptNumber(1), iff(str(u""), "\x1E" + Biff::U16(1))), true, Variant(1.0), CellMark::None},
        {"0 kept for =A1*2", formula(keptNumber(0), times), true, Variant(0.0), CellMark::None},
        {"0 kept for =A1", formula(keptNumber(0), a1), true, Variant(0.0), CellMark::None},
        {"an empty text kept for =A1*2", formula(keptEmpty, times), true, {}, CellMark::NoResult},
        {"an empty text kept for =IF(A1>3;\"大\";\"\")", formula(keptEmpty, iff(str(u"大"), str(u""))), true, Variant(""), CellMark::EmptyText},
        {"an empty text kept by a writer that computes nothing", formula(keptEmpty, iff(str(u"大"), str(u""))), false, {}, CellMark::NoResult},
        {"an empty text kept by it for =\"\"", formula(keptEmpty, str(u"")), false, Variant(""), CellMark::EmptyText},
        {"an empty STRING for =IF(A1>3;\"大\";\"\")", formula(keptText, iff(str(u"大"), str(u""))) + string(""), true, Variant(""), CellMark::EmptyText},
        {"an empty STRING for =A1*2", formula(keptText, times) + string(""), true, {}, CellMark::NoResult},
        {"a text kept for =A1*2", formula(keptText, times) + string("x"), true, {}, CellMark::NoResult},
        {"a text kept for =IF(A1>3;\"大\";\"\")", formula(keptText, iff(str(u"大"), str(u""))) + string("x"), true, Variant("x"), CellMark::None},
    };
    test::TempDir dir;
    const auto file = dir / "kept.xls";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Biff b;
        b.Bof(0x0005);
        b.Record(0x005F, Biff::U16(c.computed ? 1 : 0));  // SAVERECALC
        const size_t at = b.BoundSheet("S");
        b.Eof();
        b.Place(at, static_cast<uint32_t>(b.s.size()));
        b.Bof(0x0010);
        b.s += Rec(0x0203, Biff::U16(0) + Biff::U16(0) + Biff::U16(15) + Biff::F64(5)) + c.records;
        b.Eof();
        detail::WriteCompoundFile(b.s, file.string());
        const Workbook w = Workbook::LoadFromFile(file.string());
        EXPECT_EQ(w.GetSheet(0).Cell(1, 1), c.value);
        EXPECT_EQ(w.GetSheet(0).MarkOf(1, 1), c.mark);
    }
}

namespace {

// The FILEPASS record LibreOffice wrote into lo-protected.xls: RC4, with the
// salt and the verifier of the format's default password.
const std::string kDefaultFilePass = [] {
    const char* hex =
        "010001000100c6526be4405181b7c7dddff2baad3079f9d58251c43eefad31f485ebe0f966d7040ba60eff4aeb4303d994d85977a3b9";
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2) out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}();

// HandSheet's workbook with the FILEPASS record given after the globals' BOF,
// the records after it encrypted with the default password's RC4 (which is its
// own inverse).
std::string EncryptedSheet(const std::string& records, const std::string& filePass = kDefaultFilePass) {
    test::Biff b;
    b.Bof(0x0005);
    b.Record(0x002F, filePass);
    const size_t from = b.s.size();
    const size_t at = b.BoundSheet("S");
    b.Eof();
    b.Place(at, static_cast<uint32_t>(b.s.size()));
    b.Bof(0x0010);
    b.s += records;
    b.Eof();
    std::vector<unsigned char> v(b.s.begin(), b.s.end());
    ReadCost cost;
    detail::ReadBudget budget(ReadLimits(), cost);
    const std::vector<unsigned char> rc4(kDefaultFilePass.begin(), kDefaultFilePass.end());
    detail::DecryptXlsStream(v, rc4.data(), rc4.size(), from, true, budget);
    return std::string(v.begin(), v.end());
}

}  // namespace

// A stream encrypted with the default password is read by the same rules as a
// plain one: it costs the cells it holds, a record running past it is damaged,
// and so are a FILEPASS record cut short and a second one; an encryption the
// reader does not know is refused as encrypted.
TEST(Workbook, AnEncryptedStreamKeepsTheRulesOfAPlainOne) {
    using test::Biff;
    std::string cells;
    for (unsigned r = 0; r < 200; ++r)
        cells += Rec(0x0203, Biff::U16(r) + Biff::U16(r % 3) + Biff::U16(15) + Biff::F64(r + 0.25));
    test::TempDir dir;
    const auto plain = dir / "plain.xls", locked = dir / "locked.xls";
    detail::WriteCompoundFile(HandSheet(cells), plain.string());
    const std::string encrypted = EncryptedSheet(cells);
    ASSERT_EQ(encrypted.find(Biff::F64(7.25)), std::string::npos) << "the cells are encrypted";
    detail::WriteCompoundFile(encrypted, locked.string());
    ReadCost plainCost, lockedCost;
    const Workbook a = Workbook::LoadFromFile(plain.string(), {}, &plainCost);
    const Workbook b = Workbook::LoadFromFile(locked.string(), {}, &lockedCost);
    EXPECT_EQ(Dump(b), Dump(a));
    EXPECT_EQ(b.GetSheet(0).Cell(7, 1), Variant(7.25));
    EXPECT_EQ(lockedCost.Cells, plainCost.Cells);
    EXPECT_EQ(lockedCost.FileBytes, plainCost.FileBytes + 4 + kDefaultFilePass.size());

    const std::string damaged = "电子表格文件已损坏或格式不对！", refused = "电子表格文件已加密，不能读取！";
    std::string runsPast = encrypted;
    PutU16(runsPast, runsPast.size() - 4 - 18 + 2, 0x0400);  // the last cell's length
    std::string second = encrypted;
    PutU16(second, 20 + 4 + kDefaultFilePass.size(), 0x002F);  // the BOUNDSHEET after it made a FILEPASS
    std::string otherKind = kDefaultFilePass;
    otherKind[0] = 2;
    const std::pair<std::string, std::string> cases[] = {
        {runsPast, damaged},
        {EncryptedSheet(cells, kDefaultFilePass.substr(0, 20)), damaged},
        // RC4 cut to its kind, and to its kind and major version.
        {EncryptedSheet(cells, kDefaultFilePass.substr(0, 2)), damaged},
        {EncryptedSheet(cells, kDefaultFilePass.substr(0, 4)), damaged},
        {second, damaged},
        {EncryptedSheet(cells, otherKind), refused},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        detail::WriteCompoundFile(cases[i].first, locked.string());
        try {
            Workbook::LoadFromFile(locked.string());
            ADD_FAILURE() << "read";
        } catch (const EWorkbookError& e) {
            EXPECT_EQ(e.what(), cases[i].second);
        }
    }
}

// Error values read as the text a spreadsheet shows. A record of a kind no
// cell table holds, met among the cells, is a cell not read: its place stays
// empty and is marked; before the first cell or after the last it is some
// other record, and a cell read at the place wins.
TEST(Workbook, ErrorValuesReadAsTheirTextsAndStrangeRecordsAmongTheCellsAreCellsNotRead) {
    using test::Biff;
    auto number = [](unsigned row, unsigned col, double v) {
        return Rec(0x0203, Biff::U16(row) + Biff::U16(col) + Biff::U16(15) + Biff::F64(v));
    };
    auto strange = [](unsigned type, unsigned row, unsigned col) {
        return Rec(type, Biff::U16(row) + Biff::U16(col) + Biff::U16(15) + Biff::F64(3));
    };
    auto error = [](unsigned row, unsigned col, unsigned code) {
        return Rec(0x0205, Biff::U16(row) + Biff::U16(col) + Biff::U16(15) + static_cast<char>(code) + '\x01');
    };
    auto errorFormula = [](unsigned row, unsigned col, unsigned code) {
        return Rec(0x0006, Biff::U16(row) + Biff::U16(col) + Biff::U16(15) + std::string("\x02\0", 2) +
                               static_cast<char>(code) + std::string("\0\0\0\xFF\xFF", 5) + Biff::U16(0) +
                               Biff::U32(0) + Biff::U16(0));
    };
    test::TempDir dir;
    const auto file = dir / "strange.xls";
    detail::WriteCompoundFile(
        HandSheet(strange(0x0999, 0, 1) + number(1, 0, 1) + strange(0x0999, 1, 1) + number(1, 2, 2) +
                  strange(0x0003, 2, 1) + error(2, 0, 0x07) + errorFormula(2, 2, 0x2A) + error(3, 0, 0x99) +
                  strange(0x0999, 3, 1) + number(3, 1, 4) + number(4, 0, 5) + strange(0x0999, 4, 1)),
        file.string());
    const Workbook book = Workbook::LoadFromFile(file.string());
    const Sheet& s = book.GetSheet(0);
    EXPECT_TRUE(s.CellEmpty(1, 1));
    EXPECT_TRUE(s.Unreadable(1, 1)) << "between two cells";
    EXPECT_TRUE(s.Unreadable(2, 1)) << "a cell record of another version of the format";
    EXPECT_EQ(s.Cell(2, 0), Variant("#DIV/0!"));
    EXPECT_EQ(s.Cell(2, 2), Variant("#N/A"));
    EXPECT_TRUE(s.Unreadable(3, 0)) << "an error code the format does not know";
    EXPECT_EQ(s.Cell(3, 1), Variant(4.0));
    EXPECT_FALSE(s.Unreadable(3, 1)) << "a cell read there";
    EXPECT_FALSE(s.Unreadable(0, 1)) << "before the first cell";
    EXPECT_FALSE(s.Unreadable(4, 1)) << "after the last";
    EXPECT_EQ(s.DataRows(), (std::vector<int>{1, 2, 3, 4}));
}

// Excel 5/95 files keep 8-bit texts in the code page their CODEPAGE record
// names; a Chinese file of that age without one is code page 936.
TEST(Workbook, AnExcel95FileWithoutACodePageReadsItsTextsAsChinese) {
    using test::Biff;
    const std::string name = text::Utf8ToGbk("商品名称"), sheet = text::Utf8ToGbk("页一");
    auto book = [&](int codePage) {
        Biff b;
        b.Bof5(0x0005);
        if (codePage) b.Record(0x0042, Biff::U16(static_cast<unsigned>(codePage)));
        const size_t at = b.BoundSheet(sheet, true);
        b.Eof();
        b.Place(at, static_cast<uint32_t>(b.s.size()));
        b.Bof5(0x0010);
        b.Record(0x0204, Biff::U16(0) + Biff::U16(0) + Biff::U16(15) + Biff::U16(static_cast<unsigned>(name.size())) + name);
        b.Eof();
        return b.s;
    };
    test::TempDir dir;
    const struct {
        int codePage;
        const char *sheet, *cell;
    } cases[] = {
        {0, "页一", "商品名称"},
        {936, "页一", "商品名称"},
        {1252, "Ò³Ò»", "ÉÌÆ·Ãû³Æ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        const auto file = dir / ("b" + std::to_string(c.codePage) + ".xls");
        detail::WriteCompoundFile(book(c.codePage), file.string());
        const Workbook w = Workbook::LoadFromFile(file.string());
        EXPECT_EQ(w.GetSheet(0).Name(), c.sheet);
        EXPECT_EQ(w.GetSheet(0).Cell(0, 0), Variant(c.cell));
    }
}

// Twelve sheets each holding one cell at the last place of the format, and a
// 120-line file whose sheet size record claims the whole sheet: reading keeps
// the cells there are, so it costs what those cells cost.
TEST(Workbook, ReadingCostsTheCellsAFileHoldsNotTheSizesItDeclares) {
    test::TempDir dir;
    Python(dir, R"(
import xlwt, openpyxl
b = xlwt.Workbook()
for i in range(12): b.add_sheet('页%d' % (i + 1)).write(65535, 255, 'x%d' % i)
b.save('far.xls')
wb = openpyxl.Workbook(); wb.remove(wb.active)
for i in range(12): wb.create_sheet('页%d' % (i + 1))['XFD1048576'] = 'x%d' % i
wb.save('far.xlsx')
)");
    std::string bytes;
    {
        const auto file = dir / "b120.qxp";
        ExchangeLike().SaveToFile(file.string());
        bytes = Slurp(file);
    }
    // Every sheet's size record (rows from, rows to, columns from, columns to) says 65,536 x 256.
    for (const XlsRecord& r : XlsRecords(bytes))
        if (r.Type == 0x0200) {
            PutU32(bytes, r.At + 8, 65536);
            PutU16(bytes, r.At + 14, 256);
        }
    test::WriteFile(dir / "declared.qxp", bytes);

    const long mb = MemoryOfReading({dir / "far.xls", dir / "far.xlsx", dir / "declared.qxp"});
    EXPECT_GE(mb, 0) << "a file was not read";
    EXPECT_LT(mb, 100) << "MB beyond this process";

    for (const char* f : {"far.xls", "far.xlsx"}) {
        SCOPED_TRACE(f);
        const Workbook w = Workbook::LoadFromFile((dir / f).string());
        ASSERT_EQ(w.SheetCount(), 12);
        const bool xlsx = std::string(f) == "far.xlsx";
        for (int i = 0; i < 12; ++i) {
            const Sheet& s = w.GetSheet(i);
            EXPECT_EQ(s.CellText(xlsx ? 1048575 : 65535, xlsx ? 16383 : 255), "x" + std::to_string(i));
            EXPECT_EQ(s.KeptRows().size(), 1u);
        }
    }
    const Workbook declared = Workbook::LoadFromFile((dir / "declared.qxp").string());
    EXPECT_EQ(declared.GetSheet(2).RowCount(), 122);
    EXPECT_EQ(declared.GetSheet(2).ColCount(), 3);
}

// A row keeps the cells set in it: a far cell costs one cell, cells set from
// the row's end or set again read back in column order, the last set winning.
TEST(Workbook, ARowKeepsItsCellsInColumnOrderHoweverFarApartAndWhateverOrderTheyCameIn) {
    Sheet s("S");
    s.SetCell(5, 16383, Variant("far"));
    s.SetCell(5, 3, Variant(1.0));
    s.SetCell(5, 100, Variant(2.0));
    s.SetCell(5, 3, Variant(4.0));
    s.SetCell(5, 100, Variant());
    ASSERT_EQ(s.RowCells(5).size(), 2u);
    EXPECT_EQ(s.RowCells(5)[0].Col, 3);
    EXPECT_EQ(s.RowCells(5)[0].Value, Variant(4.0));
    EXPECT_EQ(s.RowCells(5)[1].Value, Variant("far"));
    EXPECT_TRUE(s.Cell(5, 100).IsEmpty());
    EXPECT_EQ(s.RowWidth(5), 16384);
    EXPECT_EQ(s.ColCount(), 16384);

    for (int c = 16383; c >= 0; --c) s.SetCell(7, c, Variant(double(c)));
    s.SetCell(7, 9, Variant("again"));
    const auto& row = s.RowCells(7);
    ASSERT_EQ(row.size(), 16384u);
    for (size_t i = 0; i < row.size(); ++i) ASSERT_EQ(row[i].Col, static_cast<int>(i));
    EXPECT_EQ(s.Cell(7, 9), Variant("again"));
    EXPECT_EQ(s.Cell(7, 10), Variant(10.0));

    // A row whose cells are all cleared is kept no more.
    s.SetCell(5, 3, Variant());
    s.SetCell(5, 16383, Variant::Null());
    EXPECT_EQ(s.KeptRows(), (std::vector<int>{7}));
    EXPECT_EQ(s.RowCount(), 8);

    // Read from a file: 2,000 rows each with one cell at XFD cost a cell and a row each.
    test::TempDir dir;
    std::string rows;
    for (int r = 1; r <= 2000; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"XFD" + std::to_string(r) + "\"><v>1</v></c></row>";
    test::WriteXlsxParts(dir / "sparse.xlsx", {"s.xml"}, {{"xl/s.xml", test::SheetXml(rows)}});
    ReadCost cost;
    const Workbook w = Workbook::LoadFromFile((dir / "sparse.xlsx").string(), {}, &cost);
    EXPECT_EQ(w.GetSheet(0).KeptRows().size(), 2000u);
    EXPECT_EQ(w.GetSheet(0).CellText(1999, 16383), "1");
    EXPECT_EQ(cost.Cells, 4000u);
}

// Every limit holds for the file, not for each sheet: three sheets each within
// a limit are refused together, with the limit's text, and the read stops there.
TEST(Workbook, EachLimitHoldsForAllSheetsOfAFileTogether) {
    test::TempDir dir;
    Workbook b;
    const std::string text(100, 'x');  // one shared string in every text cell
    for (int i = 1; i <= 3; ++i) {
        Sheet& s = b.AddSheet("页" + std::to_string(i));
        for (int r = 0; r < 100; ++r) {
            s.SetCell(r, 0, Variant(text));
            s.SetCell(r, 1, Variant(double(r)));
        }
    }
    for (const char* name : {"b.xls", "b.xlsx"}) {
        SCOPED_TRACE(name);
        const std::string file = (dir / name).string();
        b.SaveToFile(file);
        ReadCost whole;
        ASSERT_EQ(Dump(Workbook::LoadFromFile(file, {}, &whole)), Dump(b));
        EXPECT_EQ(whole.Cells, 3u * (100 * 3) + 1);  // two cells and a row each, one shared string
        EXPECT_EQ(whole.TextBytes, 3u * 100 * 100);

        struct Case {
            const char* what;
            std::function<void(ReadLimits&)> set;
            std::function<std::string(const ReadLimits&)> text;
            std::function<bool(const ReadCost&, const ReadLimits&)> within;
        };
        const Case cases[] = {
            {"cells of two sheets", [&](ReadLimits& l) { l.Cells = whole.Cells * 2 / 3; },
             [](const ReadLimits& l) { return l.CellsText(); }, [](const ReadCost& c, const ReadLimits& l) { return c.Cells <= l.Cells; }},
            {"text of two sheets", [&](ReadLimits& l) { l.TextBytes = whole.TextBytes * 2 / 3; },
             [](const ReadLimits& l) { return l.TextBytesText(); },
             [](const ReadCost& c, const ReadLimits& l) { return c.TextBytes <= l.TextBytes; }},
            {"bytes of half the file", [&](ReadLimits& l) { l.FileBytes = whole.FileBytes / 2; },
             [](const ReadLimits& l) { return l.FileBytesText(); },
             [](const ReadCost& c, const ReadLimits& l) { return c.FileBytes <= l.FileBytes; }},
            {"no time", [](ReadLimits& l) { l.Time = std::chrono::milliseconds(0); },
             [](const ReadLimits& l) { return l.TimeText(); }, [](const ReadCost& c, const ReadLimits&) { return c.Cells == 0; }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ReadLimits limits;
            c.set(limits);
            ReadCost cost;
            try {
                (void)Workbook::LoadFromFile(file, limits, &cost);
                ADD_FAILURE() << "read";
            } catch (const EWorkbookTooLarge& e) {
                EXPECT_EQ(e.what(), c.text(limits));
            }
            EXPECT_TRUE(c.within(cost, limits));
        }
        // Limits just as large as the file needs read it.
        ReadLimits exact;
        exact.Cells = whole.Cells;
        exact.TextBytes = whole.TextBytes;
        exact.FileBytes = whole.FileBytes;
        EXPECT_EQ(Dump(Workbook::LoadFromFile(file, exact)), Dump(b));
    }
    const ReadLimits defaults;
    EXPECT_EQ(defaults.CellsText(), "电子表格文件过大，不能读取！一个文件最多209万个单元格（各页面的单元格数加行数）。");
    EXPECT_EQ(defaults.TextBytesText(), "电子表格文件过大，不能读取！一个文件的单元格文字最多32MB。");
    EXPECT_EQ(defaults.FileBytesText(), "电子表格文件过大，不能读取！一个文件解压后最多64MB。");
    EXPECT_EQ(defaults.TimeText(), "电子表格文件过大，不能读取！读取超过了10秒。");
}

// Files made to cost far more than they show: sheets sharing a part or a
// place are damaged before anything of them is read, a long shared string
// used again and again runs out of the text budget, a far cell in each row
// costs a cell, and an XML part dense with elements costs the parser what the
// budget allows: counted as they come, refused at the limit (or, nested, at a
// depth no workbook has) and read in a process that stays under 100 MB.
TEST(Workbook, HostileFilesAreReadOrRefusedWithinOneBudgetPerFile) {
    test::TempDir dir;
    const std::vector<test::HostileWorkbook> files = test::WriteHostileWorkbooks(dir.path());
    ASSERT_EQ(files.size(), 11u);
    const ReadLimits limits;
    std::vector<std::filesystem::path> paths;
    for (const auto& f : files) {
        SCOPED_TRACE(f.What);
        paths.push_back(dir / f.Name);
        ReadCost cost;
        try {
            const Workbook w = Workbook::LoadFromFile((dir / f.Name).string(), limits, &cost);
            ASSERT_EQ(f.Expect, test::HostileWorkbook::Read);
            if (f.Name == "many-styles.xlsx") {
                // Every style counted as the parser met it; the cell takes its date style.
                EXPECT_GT(cost.Elements, 2'600'000u);
                EXPECT_LT(cost.Elements, 2'600'020u);
                ASSERT_EQ(w.SheetCount(), 1);
                EXPECT_EQ(w.GetSheet(0).Cell(0, 0), Variant(EncodeDate(2026, 1, 1)));
                EXPECT_EQ(cost.Cells, 2u);
                continue;
            }
            ASSERT_EQ(w.SheetCount(), 12);
            for (int i = 0; i < 12; ++i) {
                EXPECT_EQ(w.GetSheet(i).KeptRows().size(), 16000u);
                EXPECT_EQ(w.GetSheet(i).CellText(15999, 255), "15999");
            }
            EXPECT_EQ(cost.Cells, 12u * 16000 * 2);
        } catch (const EWorkbookTooLarge& e) {
            switch (f.Expect) {
                case test::HostileWorkbook::TooMuchText:
                    EXPECT_EQ(e.what(), limits.TextBytesText());
                    EXPECT_LE(cost.TextBytes, limits.TextBytes);
                    EXPECT_GT(cost.TextBytes, limits.TextBytes - (10u << 20));
                    break;
                case test::HostileWorkbook::TooManyCells:
                    EXPECT_EQ(e.what(), limits.CellsText());
                    EXPECT_EQ(cost.Cells, limits.Cells) << "each shared string counted as it came";
                    EXPECT_LE(cost.Elements, 2 * limits.Cells + 10);
                    break;
                case test::HostileWorkbook::TooManyElements:
                    EXPECT_EQ(e.what(), limits.ElementsText());
                    EXPECT_EQ(cost.Elements, limits.Elements);
                    EXPECT_EQ(cost.Cells, 0u);
                    // Stopped where the limit was met, not at the part's end.
                    EXPECT_LT(cost.FileBytes, 40u << 20);
                    break;
                default:
                    ADD_FAILURE() << e.what();
            }
        } catch (const EWorkbookError& e) {
            ASSERT_EQ(f.Expect, test::HostileWorkbook::Damaged) << e.what();
            EXPECT_STREQ(e.what(), "电子表格文件已损坏或格式不对！");
            // Refused before a cell was kept, nothing inflated past the place of the fault.
            EXPECT_EQ(cost.Cells, 0u);
            EXPECT_LT(cost.Elements, 1000u);
            EXPECT_LE(cost.FileBytes, std::max<uint64_t>(std::filesystem::file_size(dir / f.Name), 1u << 20));
        }
    }
    const long mb = MemoryOfReading(paths, true);
    EXPECT_GE(mb, 0) << "a read failed";
    EXPECT_LT(mb, 100) << "MB beyond this process";
}

// A part that declares a document type is damaged, whatever its entities
// (another file, a billion laughs): nothing of it is read.
TEST(Workbook, APartWithADocumentTypeIsDamaged) {
    test::TempDir dir;
    const std::string doctype = "<!DOCTYPE x [<!ENTITY xxe SYSTEM \"file:///etc/hostname\"><!ENTITY lol \"lol\">"
                                "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>";
    const std::string cell = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&xxe;&lol2;</t></is></c>"
                             "<c r=\"B1\" t=\"s\"><v>0</v></c></row>";
    const std::string sst = "<sst><si><t>零</t></si></sst>";
    struct Case {
        const char* what;
        std::string sheet, strings, styles;
    };
    const Case cases[] = {
        {"in the sheet", doctype + test::SheetXml(cell), sst, ""},
        {"in the shared strings", test::SheetXml("<row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c></row>"),
         doctype + "<sst><si><t>&lol2;</t></si></sst>", ""},
        {"in the styles", test::SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"), "",
         doctype + "<styleSheet><cellXfs><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
        {"an undeclared entity", test::SheetXml(cell), sst, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / "doctype.xlsx";
        std::filesystem::remove(file);
        std::vector<std::pair<std::string, std::string>> parts = {{"xl/s.xml", c.sheet}};
        if (!c.strings.empty()) parts.emplace_back("xl/sharedStrings.xml", c.strings);
        if (!c.styles.empty()) parts.emplace_back("xl/styles.xml", c.styles);
        test::WriteXlsxParts(file, {"s.xml"}, parts);
        ReadCost cost;
        try {
            const Workbook w = Workbook::LoadFromFile(file.string(), {}, &cost);
            ADD_FAILURE() << "read as “" << w.GetSheet(0).CellText(0, 0) << "”";
        } catch (const EWorkbookError& e) {
            EXPECT_STREQ(e.what(), "电子表格文件已损坏或格式不对！");
        }
        EXPECT_LE(cost.Cells, 1u) << "the shared string at most";
        EXPECT_EQ(cost.TextBytes, 0u) << "no cell kept";
    }
}

// An .xlsx whose shared-string index is no index, or whose two sheets name one
// part (by one name or two spellings of it), is damaged, never a sheet of
// other strings.
TEST(Workbook, DamagedSharedStringIndexesAndSharedSheetPartsInAnXlsxMakeItDamaged) {
    test::TempDir dir;
    const std::string sst = "<sst><si><t>零</t></si><si><t>一</t></si></sst>";
    auto cell = [](const std::string& v) { return "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>" + v + "</v></c></row>"; };
    test::WriteXlsxParts(dir / "good.xlsx", {"s.xml"}, {{"xl/s.xml", test::SheetXml(cell("1"))}, {"xl/sharedStrings.xml", sst}});
    ASSERT_EQ(Workbook::LoadFromFile((dir / "good.xlsx").string()).GetSheet(0).CellText(0, 0), "一");

    struct Case {
        const char* what;
        std::vector<std::string> targets;
        std::string index;
    };
    const Case cases[] = {
        {"letters", {"s.xml"}, "abc"},
        {"an exponent", {"s.xml"}, "1e0"},
        {"a fraction", {"s.xml"}, "1.0"},
        {"a sign", {"s.xml"}, "-0"},
        {"nothing", {"s.xml"}, ""},
        {"past the strings", {"s.xml"}, "2"},
        {"two sheets naming one part", {"s.xml", "s.xml"}, "0"},
        {"two spellings of one part", {"s.xml", "S.XML"}, "0"},
        {"a sheet naming the strings", {"s.xml", "sharedStrings.xml"}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / "bad.xlsx";
        std::filesystem::remove(file);
        test::WriteXlsxParts(file, c.targets, {{"xl/s.xml", test::SheetXml(cell(c.index))}, {"xl/sharedStrings.xml", sst}});
        try {
            const Workbook w = Workbook::LoadFromFile(file.string());
            ADD_FAILURE() << "read as “" << w.GetSheet(0).CellText(0, 0) << "”";
        } catch (const EWorkbookError& e) {
            EXPECT_STREQ(e.what(), "电子表格文件已损坏或格式不对！");
        }
    }
}

// Strings nested as deep as files have them read their texts, shared or
// inline; nested deeper than any workbook needs (a 2 KB file once overflowed
// the stack) the file is damaged, refused before the nesting costs memory.
TEST(Workbook, NestedStringsReadTheirTextsAndTooDeepAFileIsDamaged) {
    test::TempDir dir;
    for (const int depth : {200, 200000}) {
        SCOPED_TRACE(depth);
        std::string nested;
        for (int i = 0; i < depth; ++i) nested += "<r>";
        nested += "<t>深</t>";
        for (int i = 0; i < depth; ++i) nested += "</r>";
        const auto file = dir / ("deep" + std::to_string(depth) + ".xlsx");
        test::WriteXlsxParts(file, {"s.xml"},
                             {{"xl/s.xml", test::SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is>" +
                                                          nested + "<t>处</t></is></c></row>")},
                              {"xl/sharedStrings.xml", "<sst><si><t>浅</t>" + nested + "<rPh><t>x</t></rPh></si></sst>"}});
        ReadCost cost;
        try {
            const Workbook w = Workbook::LoadFromFile(file.string(), {}, &cost);
            EXPECT_EQ(depth, 200);
            EXPECT_EQ(w.GetSheet(0).CellText(0, 0), "浅深");
            EXPECT_EQ(w.GetSheet(0).CellText(0, 1), "深处");
        } catch (const EWorkbookError& e) {
            EXPECT_EQ(depth, 200000);
            EXPECT_STREQ(e.what(), "电子表格文件已损坏或格式不对！");
            EXPECT_LT(cost.Elements, 1000u);
        }
    }
}
