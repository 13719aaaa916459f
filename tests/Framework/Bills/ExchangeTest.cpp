// Bill exchange files, spreadsheet import and the quick grid export in the bill
// module's sale windows and the goods list, against one real qxServer on a copy
// of the demo account set. Files of other programs are made by openpyxl and
// xlwt, or kept in tests/platform/workbook/fixtures; files we write (Excel 97-2003 workbooks) are read back by xlrd. One
// server for the program.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>

#include "ClientTestSupport.h"
#include "fuImportMapping.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxBillAction.h"
#include "qxBillActionExport.h"
#include "qxClientClasses.h"
#include "qxDateTime.h"
#include "qxDataStream.h"
#include "qxDBGridView.h"
#include "qxExact.h"
#include "qxEditStyles.h"
#include "qxExportClasses.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFormActions.h"
#include "qxFormat.h"
#include "qxHostileWorkbooks.h"
#include "qxLogin.h"
#include "qxModules.h"
#include "qxWorkbook.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";

void Prepare(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    // A clerk who may not see costs.
    fb::Statement(tr, "UPDATE USERPERMIT SET \"VALUE\" = '0' WHERE USERID = 10002 AND NAME_ = '查看成本'").Execute();
    tr.Commit();
}

// Runs a Python script in the folder; answers what it printed.
std::string Python(const fs::path& dir, const std::string& script) {
    const fs::path file = dir / "script.py";
    std::ofstream(file) << "import os, sys\nos.chdir(" << "'" << dir.string() << "')\n" << script;
    std::string out;
    FILE* p = popen(("/usr/bin/python3 " + file.string() + " 2>&1").c_str(), "r");
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    const int rc = p ? pclose(p) : -1;
    EXPECT_EQ(rc, 0) << out;
    return out;
}

struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    test::TempDir files;
    bool loggedIn = false;
    World() {
        fs::copy_file(QX_BASEINFO_MODULE, c.client / "qxBaseInfo.so");
        loggedIn = c.LoginAsAdmin(env.server, kDemo, test::ClientSetup::SystemOnly);
        if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
    }
    static bool Login(int64_t user, const std::string& password) {
        auto& login = LoginObject();
        login.LoginInfo().UserId = user;
        login.LoginInfo().Password = password;
        std::string error;
        const bool ok = login.TryLogin(error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    fs::path Db() const { return env.root.server / "Data/Demo.QDB"; }
};

World* w = nullptr;
// Every value of the open bill's header and lines, as text.
std::string BillState(TqxBillActionHandler* h);
// The mapping window as the tests drive it: the model set up, then adjusted, then OK.
std::function<void(TqxImportMapping&)> g_adjust;
std::vector<std::string> g_offered;

struct Line {
    int64_t goods;
    double qty, price, disc;
    std::string remark;
    // The amount stored (none: quantity x price at the discount).
    std::optional<double> amount = std::nullopt;
};

class Exchange : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        w = new World;
        TqxBillImport::ShowMapping = [](TqxBillImport& imp) {
            TqxImportMapping m;
            m.SetImportObject(&imp);
            m.InitForm();
            g_offered = m.Sheets;
            if (g_adjust) g_adjust(m);
            m.Confirm();
            return true;
        };
    }
    static void TearDownTestSuite() {
        TqxBillImport::ShowMapping = nullptr;
        TqxFileDialogs::Save = TqxFileDialogs::Open = nullptr;
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(w->loggedIn);
        w->c.dialogs.clear();
        g_adjust = nullptr;
        // A changed bill left for a new one is not saved; other dialogs take their first button.
        w->c.answer = [](const TqxDialogRequest& r) {
            if (r.Text == "单据内容已经改变，是否保存？") return pdrNo;
            switch (r.Buttons.empty() ? pbtOk : r.Buttons.front()) {
                case pbtYes: return pdrYes;
                case pbtNo: return pdrNo;
                case pbtCancel: return pdrCancel;
                default: return pdrOk;
            }
        };
    }
    static TqxBillActionHandler* Open(const std::string& caption) {
        if (!ActionRepository().IsRunning(caption)) {
            EXPECT_TRUE(ActionController().ExecuteAction(caption));
        }
        return dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler(caption));
    }
    static std::string LastTip() { return w->c.dialogs.empty() ? std::string() : w->c.dialogs.back().Text; }
    static void AddLine(TqxBillActionHandler* h, const Line& l) {
        // The line's values as stored, not as typed: no recalculation.
        IqxBillRecalc* recalc = h->QueryInterface<IqxBillRecalc>();
        if (recalc) recalc->SetSuspended(true);
        auto* o = h->GetBillDataObject();
        if (o->BillValueIsNull("OPERATOR_ID")) o->SetBillValue("OPERATOR_ID", Variant(int64_t(10001)));
        h->AddDetail();
        h->GetBillDataObject()->SetDetailValueBatch(
            {Variant("GOODS_ID"), Variant(l.goods), Variant("BASEGOODSID"), Variant(l.goods), Variant("GOODSRATE"),
             Variant(1.0), Variant("QTY"), Variant(l.qty), Variant("PRICE"), Variant(l.price), Variant("DISCRATE"),
             Variant(l.disc), Variant("TOTALMONEY"), Variant(l.amount.value_or(l.qty * l.price * l.disc / 100)), Variant("REMARK"),
             l.remark.empty() ? Variant::Null() : Variant(l.remark)});
        h->GetDetailDataSet()->Post();
        if (recalc) recalc->SetSuspended(false);
    }
    // The lines as (goods, qty, price, disc, total, remark) rows, in table order.
    static std::vector<std::string> Lines(TqxBillActionHandler* h) {
        std::vector<std::string> out;
        data::DataTable* d = h->GetDetailDataSet();
        for (int i = 0; i < d->RecordCount(); ++i) {
            std::string row;
            for (const char* f : {"GOODS_ID", "QTY", "PRICE", "DISCRATE", "TOTALMONEY", "REMARK"}) {
                const Variant& v = d->RowValues(i).at(static_cast<size_t>(d->FieldIndex(f)));
                row += (v.IsEmptyOrNull() ? std::string("<null>") : v.AsString()) + "|";
            }
            out.push_back(row);
        }
        return out;
    }
    static void Import(TqxBillActionHandler* h, const fs::path& file) {
        TqxFileDialogs::Open = [file](const std::string&, const std::string&, const std::string&) {
            return file.string();
        };
        h->ImportBill();
    }
    // The file imported into a new bill holding a line of the user's own:
    // refused with the tip, and the bill stays as it was.
    static void ExpectRefused(TqxBillActionHandler* h, const fs::path& file, const std::string& tip) {
        ASSERT_TRUE(h->NewBill());
        AddLine(h, {10306, 1, 5.2, 100, "用户自己的行"});
        const std::string before = BillState(h);
        w->c.dialogs.clear();
        EXPECT_THROW(Import(h, file), EAbort);
        EXPECT_EQ(LastTip(), tip);
        EXPECT_EQ(BillState(h), before);
    }
    // Base goods of that name in the account set (the server's named query).
    static int Known(const std::string& name) {
        const Bytes answer = Framework().GetFrameworkService().GetDataSet(Variant("GoodsByName('~" + name + "~')"));
        data::DataStreamReader reader(answer);
        data::DataTable t;
        reader.ReadTable("GoodsByName", t);
        return t.RecordCount();
    }
};

std::vector<std::string> g_saleLines;
fs::path g_qxp;

}  // namespace

TEST_F(Exchange, ASaleBillGoesThroughAQxpFileIntoANewBillOfItsTypeAndOfAnother) {
    TqxBillActionHandler* h = Open("销售单");
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->NewBill());
    auto* o = h->GetBillDataObject();
    o->SetBillValueBatch({Variant("PARTNER_ID"), Variant(int64_t(10407)), Variant("SRCSTOREHOUSE_ID"),
                          Variant(int64_t(1)), Variant("DESTSTOREHOUSE_ID"), Variant(int64_t(1)), Variant("REMARK"),
                          Variant("整单备注")});
    h->GetBillDataSet()->Post();
    for (const Line& l : {Line{10301, 2, 3.5, 100, "第一行"}, Line{10303, 1, 1.1, 90, ""}, Line{10301, 5, 3.2, 100, "同品低价"},
                          Line{10305, 3, 4.5, 80, "薯片"}, Line{10312, 12, 2.5, 100, ""}})
        AddLine(h, l);
    h->SaveBill();
    ASSERT_FALSE(h->BillCode.empty());
    g_saleLines = Lines(h);
    ASSERT_EQ(g_saleLines.size(), 5u);

    // Cancelled: nothing written.
    TqxFileDialogs::Save = [](const std::string&, const std::string&, const std::string&) { return std::string(); };
    h->ExportBill();
    EXPECT_TRUE(fs::is_empty(w->files.path()));
    std::string proposed;
    TqxFileDialogs::Save = [&](const std::string& title, const std::string&, const std::string& p) {
        EXPECT_EQ(title, "单据导出");
        proposed = p;
        return (w->files / "sale").string();
    };
    h->ExportBill();
    EXPECT_EQ(proposed, "销售单.qxp");
    g_qxp = w->files / "sale.qxp";
    ASSERT_TRUE(fs::exists(g_qxp)) << "the extension is set";

    const std::string seen = Python(w->files.path(), R"(
import struct, xlrd, openpyxl
from xlrd import compdoc
# An Excel 97-2003 workbook: read by xlrd, its protection from the records.
b = xlrd.open_workbook('sale.qxp')
print(b.sheet_names())
data = compdoc.CompDoc(open('sale.qxp', 'rb').read()).get_named_stream('Workbook')
pos, kind_of, locked = 0, None, {}
while pos + 4 <= len(data):
    kind, size = struct.unpack_from('<HH', data, pos)
    if kind == 0 and size == 0: break
    if kind == 0x809: kind_of = struct.unpack_from('<H', data, pos + 6)[0]; n = len(locked); locked[n] = False
    if kind == 0x12 and struct.unpack_from('<H', data, pos + 4)[0] == 1: locked[len(locked) - 1] = True
    pos += 4 + size
print(' '.join('protected' if locked[i] else 'open' for i in sorted(locked)))
print(b.sheet_by_index(0).cell_value(1, 0))
d = b.sheet_by_name('单据明细')
print(d.nrows - 2, d.cell_value(1, 0), 'QTY' in d.row_values(1))
# The same cells as an .xlsx workbook, for the files made from it below.
x = openpyxl.Workbook(); x.remove(x.active)
for s in b.sheets():
    t = x.create_sheet(s.name)
    for r in range(s.nrows):
        for c in range(s.ncols):
            cell = s.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK): continue
            v = cell.value
            if cell.ctype == xlrd.XL_CELL_DATE: v = xlrd.xldate.xldate_as_datetime(v, b.datemode)
            t.cell(r + 1, c + 1).value = v
x.save('sale-copy.xlsx')
# The same cells written by another program in the binary format.
import xlwt, datetime
b = openpyxl.load_workbook('sale-copy.xlsx')
x = xlwt.Workbook()
datefmt = xlwt.easyxf(num_format_str='yyyy-mm-dd hh:mm:ss')
for ws in b.worksheets:
    t = x.add_sheet(ws.title)
    for row in ws.iter_rows():
        for c in row:
            if c.value is None: continue
            if isinstance(c.value, datetime.datetime): t.write(c.row - 1, c.column - 1, c.value, datefmt)
            else: t.write(c.row - 1, c.column - 1, c.value)
    t.protect = True
x.save('binary.qxp')
)");
    EXPECT_NE(seen.find("['FileInfo', '单据表头', '单据明细']\nprotected protected protected protected\nOrvex{5F2C7E19-B3D6-4A81-8E07-C29B4F6E31A5}\n5 Goods_Id True\n"),
              std::string::npos)
        << seen;

    // The header sheet: one column per header field (the amount paid among them once).
    {
        const workbook::Workbook exported = workbook::Workbook::LoadFromFile(g_qxp.string());
        const workbook::Sheet& head = exported.GetSheet(1);
        std::map<std::string, int> columns;
        for (int c = 0; c < head.ColCount(); ++c)
            if (!head.CellEmpty(1, c)) ++columns[head.CellText(1, c)];
        EXPECT_EQ(columns["CURMONEY"], 1);
        for (const auto& [field, n] : columns) EXPECT_EQ(n, 1) << field;
    }

    // Into a new bill of its type: equal lines, the empty header fields filled.
    ASSERT_TRUE(h->NewBill());
    const int64_t fresh = h->BillId;
    Import(h, g_qxp);
    EXPECT_EQ(h->BillId, fresh);
    EXPECT_EQ(Lines(h), g_saleLines);
    data::DataTable* bill = h->GetBillDataSet();
    EXPECT_EQ(bill->Value("PARTNER_ID").AsInt64Def(0), 10407);
    EXPECT_EQ(bill->Value("REMARK").AsStringDef(""), "整单备注");
    h->SaveBill();

    // Into another type: its header stays, its lines are replaced.
    TqxBillActionHandler* r = Open("销售退货单");
    ASSERT_TRUE(r->NewBill());
    r->GetBillDataObject()->SetBillValue("REMARK", Variant("退货单自己的备注"));
    r->GetBillDataSet()->Post();
    AddLine(r, {10306, 1, 5.2, 100, "要被替换"});
    Import(r, g_qxp);
    EXPECT_EQ(Lines(r), g_saleLines);
    EXPECT_EQ(r->GetBillDataSet()->Value("REMARK").AsString(), "退货单自己的备注");
    EXPECT_TRUE(r->GetBillDataSet()->IsNull("PARTNER_ID"));

    // The binary form another installation writes imports the same.
    ASSERT_TRUE(h->NewBill());
    Import(h, w->files / "binary.qxp");
    EXPECT_EQ(Lines(h), g_saleLines);
    EXPECT_EQ(h->GetBillDataSet()->Value("PARTNER_ID").AsInt64Def(0), 10407);
}

TEST_F(Exchange, GoodsOfAnotherInstallationAreFoundByCodeAndUnknownOnesStopTheImport) {
    ASSERT_FALSE(g_qxp.empty());
    Python(w->files.path(), R"(
import openpyxl
b = openpyxl.load_workbook('sale-copy.xlsx')
d = b['单据明细']
# Row 3 names goods 10301 with an id of another installation; row 4 an id this
# one gives another goods; row 5 a code nobody knows.
d['A3'] = 99999001
d['A4'] = 10305
b.save('other.xlsx'); os.replace('other.xlsx', 'other.qxp')
h = b['单据表头']
for c in h[2]:
    if c.value == 'PARTNER_ID': h.cell(3, c.column).value = 99999002
b.save('stranger.xlsx'); os.replace('stranger.xlsx', 'stranger.qxp')
d['C5'] = 'NO-SUCH'
d['E5'] = '无此商品'
b.save('unknown.xlsx'); os.replace('unknown.xlsx', 'unknown.qxp')
d['C5'] = 'N' * (1 << 20)
d['E5'] = '无此商品' * 10
b.save('long.xlsx'); os.replace('long.xlsx', 'long.qxp')
# Every number of the header and the lines styled as a date: the ids too.
b = openpyxl.load_workbook('sale-copy.xlsx')
for ws in (b['单据表头'], b['单据明细']):
    for row in ws.iter_rows(min_row=3):
        for c in row:
            if isinstance(c.value, (int, float)) and not isinstance(c.value, bool): c.number_format = 'yyyy-mm-dd'
b.save('dated.xlsx'); os.replace('dated.xlsx', 'dated.qxp')
)");
    TqxBillActionHandler* h = Open("销售单");
    ASSERT_TRUE(h->NewBill());
    Import(h, w->files / "other.qxp");
    EXPECT_EQ(Lines(h), g_saleLines);

    // A partner this account set does not know stays empty, named in one tip.
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    Import(h, w->files / "stranger.qxp");
    EXPECT_TRUE(h->GetBillDataSet()->IsNull("PARTNER_ID"));
    EXPECT_EQ(h->GetBillDataSet()->Value("REMARK").AsStringDef(""), "整单备注");
    EXPECT_EQ(LastTip(), "导入文件中的往来单位在本账套中不存在，已留空，请重新选择！");
    EXPECT_EQ(Lines(h), g_saleLines);

    // Ids in a date's style are the numbers they hold, the partner's as the goods'.
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    Import(h, w->files / "dated.qxp");
    EXPECT_EQ(LastTip(), "");
    EXPECT_EQ(h->GetBillDataSet()->Value("PARTNER_ID").AsInt64Def(0), 10407);
    EXPECT_EQ(h->GetBillDataSet()->Value("DESTSTOREHOUSE_ID").AsInt64Def(0), 1);
    EXPECT_EQ(Lines(h), g_saleLines);

    ASSERT_TRUE(h->NewBill());
    EXPECT_THROW(Import(h, w->files / "unknown.qxp"), EAbort);
    EXPECT_EQ(LastTip(), "第5行的商品“NO-SUCH 无此商品”在本账套中不存在，不能导入！");
    EXPECT_EQ(h->GetDetailDataSet()->RecordCount(), 0) << "nothing imported";
    EXPECT_TRUE(h->GetBillDataSet()->IsNull("PARTNER_ID")) << "nor the header";

    // A code of a megabyte is quoted by its start, as is a long name.
    ASSERT_TRUE(h->NewBill());
    EXPECT_THROW(Import(h, w->files / "long.qxp"), EAbort);
    EXPECT_EQ(LastTip(), "第5行的商品“" + std::string(20, 'N') + "… 无此商品无此商品无此商品无此商品无此商品…”在本账套中不存在，不能导入！");
    EXPECT_EQ(h->GetDetailDataSet()->RecordCount(), 0);
}

TEST_F(Exchange, TheSheetPasswordIsTheClientsSettingAndTheMarkerFollowsIt) {
    ASSERT_FALSE(g_saleLines.empty());
    TqxBillActionHandler* h = Open("销售单");
    ClientConfig().ExchangePassword = "本店口令";
    TqxFileDialogs::Save = [](const std::string&, const std::string&, const std::string&) {
        return (w->files / "own.qxp").string();
    };
    // The bill left by the stopped import: a new one, which the save check wants an operator on.
    h->GetBillDataObject()->SetBillValueBatch({Variant("OPERATOR_ID"), Variant(int64_t(10001))});
    h->ExportBill();
    const workbook::Workbook b = workbook::Workbook::LoadFromFile((w->files / "own.qxp").string());
    EXPECT_EQ(b.GetSheet(0).Cell(1, 0), Variant("Orvex本店口令"));
    EXPECT_TRUE(b.GetSheet(2).Protected);
    const std::vector<std::string> lines = Lines(h);
    ASSERT_TRUE(h->NewBill());
    Import(h, w->files / "own.qxp");
    EXPECT_EQ(Lines(h), lines) << "read as a file of this system";
    // Under the shipped password the same file is a plain spreadsheet.
    ClientConfig().ExchangePassword = "{5F2C7E19-B3D6-4A81-8E07-C29B4F6E31A5}";
    g_adjust = [](TqxImportMapping& m) { EXPECT_EQ(m.BillTypeName, "<外部文件>"); };
    EXPECT_THROW(Import(h, w->files / "own.qxp"), EAbort);
}

TEST_F(Exchange, SpreadsheetsOfOtherProgramsMapByCaptionAndCreateUnknownGoods) {
    Python(w->files.path(), R"(
import openpyxl, xlwt
wb = openpyxl.Workbook(); ws = wb.active; ws.title = '进货'
ws.append(['商品名称', '单位', '数量', '单价', '备 注', '无关列'])
ws.append(['可口可乐', '听', 6, 1.8, '老商品', 'x'])
ws.append(['新到果汁', '瓶', 4, 6.5, None, 'y'])
ws.append(['新到饼干', '盒', 2, 9, '第三行', 'z'])
wb.save('supplier.xlsx')
b = xlwt.Workbook(); s = b.add_sheet('码')
for c, t in enumerate(['商品编码', '数量', '单价']): s.write(0, c, t)
s.write(1, 0, '0003'); s.write(1, 1, 7); s.write(1, 2, 4.2)
s.write(2, 0, 'ZZ-404'); s.write(2, 1, 1); s.write(2, 2, 1)
s.write(3, 0, '0004'); s.write(3, 1, 2); s.write(3, 2, 5)
b.save('bycode.xls')
)");
    TqxBillActionHandler* h = Open("销售单");
    g_adjust = [](TqxImportMapping& m) {
        EXPECT_EQ(m.BillTypeName, "<外部文件>");
        EXPECT_TRUE(m.CreateGoods);
        EXPECT_EQ(m.MatchType, int(ibtName));
        m.AutoMap();
    };
    Import(h, w->files / "supplier.xlsx");
    EXPECT_EQ(Known("新到果汁"), 1);
    EXPECT_EQ(Known("新到饼干"), 1);
    EXPECT_EQ(Known("可口可乐"), 1) << "a known name is not created again";
    std::vector<std::string> got = Lines(h);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].substr(0, 12), "10301|6|1.8|") << "the line of row 2";
    EXPECT_NE(got[0].find("老商品"), std::string::npos);
    EXPECT_NE(got[1].find("|4|6.5|"), std::string::npos) << got[1];
    EXPECT_NE(got[2].find("|2|9|"), std::string::npos) << got[2];
    EXPECT_NE(got[2].find("第三行"), std::string::npos);

    // By code without creating: unknown codes give no line.
    g_adjust = [](TqxImportMapping& m) {
        m.AutoMap();
        m.CreateGoods = false;
        m.MatchType = ibtCode;
    };
    Import(h, w->files / "bycode.xls");
    got = Lines(h);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].substr(0, 12), "10305|7|4.2|");
    EXPECT_EQ(got[1].substr(0, 10), "10306|2|5|");
}

TEST_F(Exchange, TheMappingDialogShowsTheFileAndKeepsOpenOnARefusal) {
    TqxBillActionHandler* h = Open("销售单");
    auto* imp = dynamic_cast<TqxBillImport*>(h->GetBillImport());
    ASSERT_NE(imp, nullptr);
    imp->DataObject().LoadWorkbook((w->files / "supplier.xlsx").string());
    TfmImportMapping dialog(imp);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "数据导入字段映射");
    auto* grid = dialog.findChild<QTableWidget*>("MappingGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 6);
    EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "商品名称");
    EXPECT_EQ(grid->item(3, 3)->text().toStdString(), "4") << "the sheet column";
    EXPECT_EQ(dialog.findChild<QListWidget*>("SheetList")->currentItem()->text().toStdString(), "进货");
    auto button = [&](const char* caption) {
        for (auto* b : dialog.findChildren<QPushButton*>())
            if (b->text().toStdString() == caption) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    // Nothing mapped yet: refused, the dialog stays.
    button("确定")->click();
    EXPECT_EQ(LastTip(), "要匹配的基本信息字段必须在目标字段中选中！");
    EXPECT_EQ(dialog.result(), 0);
    button("自动对应")->click();
    EXPECT_EQ(qobject_cast<QComboBox*>(grid->cellWidget(2, 1))->currentText().toStdString(), "数量");
    EXPECT_EQ(grid->item(5, 2)->checkState(), Qt::Unchecked) << "a title no field carries";
    button("确定")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(imp->DataObject().Items.Count(), 5);
    EXPECT_EQ(imp->DataObject().Items.GetColIndexByDestField("qty"), 3);
}

TEST_F(Exchange, RefusedMappingsImportNothing) {
    Python(w->files.path(), R"(
import openpyxl, xlwt, shutil
def book(rows, merge=None, name='a.xlsx', extra=None):
    wb = openpyxl.Workbook(); ws = wb.active; ws.title = '数据'
    for r in rows: ws.append(r)
    if merge: ws.merge_cells(merge)
    if extra:
        e = wb.create_sheet(extra[0])
        for r in extra[1]: e.append(r)
    wb.save(name)
book([['商品名称', '单位', '数量'], ['可口可乐', '听', 1], ['可口可乐', '听', 2]], name='dup.xlsx')
book([['商品名称', '单位', '数量'], ['甲', '个', 1], ['乙', '个', 2]], merge='A2:B2', name='merged.xlsx')
x = xlwt.Workbook(); s = x.add_sheet('页')
s.write(0, 0, '商品名称'); s.write(0, 1, '单位'); s.write(0, 2, '数量')
s.write_merge(1, 1, 0, 1, '合并'); s.write(2, 0, '乙'); s.write(2, 1, '个')
x.save('merged.xls')
book([['商品名称', '单位', '数量'], ['甲', '个', 1]], name='goodsid.xlsx')
book([['商品名称', '单位'], ['甲', '个']], name='two.xlsx', extra=('第二页', [['商品名称', '单位'], ['乙', '个']]))
book([['只有标题']], name='titleonly.xlsx', extra=('数据页', [['商品名称', '单位'], ['乙', '个']]))
open('text.xlsx', 'w').write('商品名称,数量\n可乐,1\n')
data = open('dup.xlsx', 'rb').read(); open('cut.xlsx', 'wb').write(data[: len(data) // 3])
)");
    TqxBillActionHandler* h = Open("销售单");
    struct Case {
        const char* file;
        std::function<void(TqxImportMapping&)> adjust;
        const char* tip;
    };
    const std::vector<Case> cases = {
        {"dup.xlsx", [](TqxImportMapping& m) { m.AutoMap(); },
         "您已选择按<商品名称>匹配基本信息，但导入文件中该列有重复数据，不能导入!"},
        {"merged.xlsx", [](TqxImportMapping& m) { m.AutoMap(); },
         "您选择的电子表格页面包含有合并单元格，这种表格不能导入，请先去掉合并单元格！"},
        {"merged.xls", [](TqxImportMapping& m) { m.AutoMap(); },
         "您选择的电子表格页面包含有合并单元格，这种表格不能导入，请先去掉合并单元格！"},
        {"goodsid.xlsx",
         [](TqxImportMapping& m) {
             m.AutoMap();
             m.SetDest(2, "商品Id");
         },
         "目标字段不能指定为ID类型，请检查!"},
        {"goodsid.xlsx",
         [](TqxImportMapping& m) {
             m.AutoMap();
             m.Rows[2].Import = true;
             m.Rows[2].DestField.clear();
         },
         "选择了导入但没有指定目标字段，请检查!"},
        {"goodsid.xlsx",
         [](TqxImportMapping& m) {
             m.AutoMap();
             m.SetDest(1, "");
         },
         "要建立基本信息，必须指定目标商品名称字段和单位字段！"},
        {"goodsid.xlsx",
         [](TqxImportMapping& m) {
             m.AutoMap();
             m.CreateGoods = false;
             m.MatchType = ibtCode;
         },
         "要匹配的基本信息字段必须在目标字段中选中！"},
        {"sale.qxp",
         [](TqxImportMapping& m) {
             for (auto& r : m.Rows) r.Import = false;
         },
         "没有指定要导入的字段，不能导入！"},
        {"two.xlsx", [](TqxImportMapping&) {}, "请选择要导入的电子表格页面！"},
        {"text.xlsx", [](TqxImportMapping&) {}, "不是电子表格文件！"},
        {"cut.xlsx", [](TqxImportMapping&) {}, "电子表格文件已损坏或格式不对！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(h->NewBill());
        w->c.dialogs.clear();
        g_adjust = c.adjust;
        EXPECT_THROW(Import(h, w->files / c.file), EAbort);
        EXPECT_EQ(LastTip(), c.tip);
        EXPECT_EQ(h->GetDetailDataSet()->RecordCount(), 0);
    }
    EXPECT_EQ(Known("甲"), 0) << "no goods created";
    // A sheet with only its title row is not offered.
    g_adjust = [](TqxImportMapping& m) { m.AutoMap(); m.CreateGoods = false; };
    Import(h, w->files / "titleonly.xlsx");
    EXPECT_EQ(g_offered, std::vector<std::string>{"数据页"});
}

TEST_F(Exchange, TextAnAccountSetCannotHoldIsRefusedBeforeGoodsAreCreated) {
    Python(w->files.path(), R"(
import openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws.append(['商品名称', '单位', '数量'])
ws.append(['好商品', '个', 1])
ws.append(['𠀀怪字', '个', 1])
wb.save('rare.xlsx')
ws['A1'] = '商品名称' * 10
ws['A3'] = '𠀀怪字' * 100
wb.save('rarelong.xlsx')
)");
    TqxBillActionHandler* h = Open("销售单");
    g_adjust = [](TqxImportMapping& m) { m.AutoMap(); };
    ASSERT_TRUE(h->NewBill());
    AddLine(h, {10306, 1, 5.2, 100, "未保存的行"});
    const int64_t open = h->BillId;
    EXPECT_THROW(Import(h, w->files / "rare.xlsx"), EAbort);
    EXPECT_EQ(h->BillId, open) << "the open bill stays";
    EXPECT_EQ(h->GetDetailDataSet()->RecordCount(), 1);
    EXPECT_EQ(LastTip(), "第3行A列（商品名称）的“𠀀怪字”含有账套不能保存的字符，不能导入！");
    EXPECT_EQ(Known("好商品"), 0);

    // A long cell and its long title are quoted by their start.
    g_adjust = [](TqxImportMapping& m) {
        m.AutoMap();
        m.SetDest(0, "商品名称");
    };
    EXPECT_THROW(Import(h, w->files / "rarelong.xlsx"), EAbort);
    EXPECT_EQ(h->GetDetailDataSet()->RecordCount(), 1);
    EXPECT_EQ(LastTip(), "第3行A列（商品名称商品名称商品名称商品名称商品名称…）的“𠀀怪字𠀀怪字𠀀怪字𠀀怪字𠀀怪字𠀀怪字𠀀怪…”含有账套不能保存的字符，不能导入！");
    EXPECT_EQ(Known("好商品"), 0);
}

namespace {

std::string BillState(TqxBillActionHandler* h) {
    std::string out;
    for (data::DataTable* t : {h->GetBillDataSet(), h->GetDetailDataSet()}) {
        out += "|" + std::to_string(t->RecordCount()) + "|";
        for (int i = 0; i < t->RecordCount(); ++i)
            for (const Variant& v : t->RowValues(i)) out += (v.IsEmptyOrNull() ? std::string("<null>") : v.AsString()) + ";";
    }
    return out;
}

// The most characters a sale line's REMARK holds, as text.
std::string RemarkSize() {
    auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("销售单"));
    const data::DataTable* d = h ? h->GetDetailDataSet() : nullptr;
    const int f = d ? d->FindField("REMARK") : -1;
    return f >= 0 ? std::to_string(d->Fields()[static_cast<size_t>(f)].size) : "?";
}

// The sheet column (A, B, ...) of a line field in the exchange file.
std::string ColumnOf(const fs::path& qxp, const std::string& field) {
    const workbook::Workbook b = workbook::Workbook::LoadFromFile(qxp.string());
    const workbook::Sheet& s = b.GetSheet(2);
    for (int c = 0; c < s.ColCount(); ++c)
        if (s.CellText(1, c) == field) {
            std::string letters;  // A..Z, AA..
            for (int n = c + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
            return letters;
        }
    return "?";
}

}  // namespace

TEST_F(Exchange, BadValuesAreNamedByRowAndColumnAndTheOpenBillStaysAsItWas) {
    ASSERT_FALSE(g_qxp.empty());
    Python(w->files.path(), R"(
import openpyxl, xlwt, datetime
def col(ws, field):
    return [c.column for c in ws[2] if c.value == field][0]
def qxp(name, changes):
    b = openpyxl.load_workbook('sale-copy.xlsx')
    d = b['单据明细']
    for row, field, value in changes: d.cell(row, col(d, field)).value = value
    b.save(name + '.xlsx'); os.replace(name + '.xlsx', name)
    return b
qxp('abc.qxp', [(3, 'QTY', 'abc')])
qxp('money.qxp', [(4, 'PRICE', '十元'), (5, 'TOTALMONEY', '1,234.5')])
qxp('huge.qxp', [(3, 'QTY', 1e300)])
qxp('hugeprice.qxp', [(4, 'PRICE', 1e300), (5, 'PRICE', '-1e300')])
qxp('rare.qxp', [(6, 'REMARK', '𠀀怪字')])
qxp('long.qxp', [(6, 'REMARK', '一二三四五六七八九十' * 500)])
qxp('hex.qxp', [(3, 'QTY', '0x10'), (4, 'QTY', '0x1p3'), (5, 'QTY', '-0x10')])
qxp('nbsp.qxp', [(3, 'QTY', '2\u00a0'), (4, 'PRICE', ' 1.1\u00a0')])
qxp('bool.qxp', [(3, 'QTY', True)])
b = qxp('three.xlsx', [(3, 'QTY', '三')])
x = xlwt.Workbook()
datefmt = xlwt.easyxf(num_format_str='yyyy-mm-dd hh:mm:ss')
for ws in b.worksheets:
    t = x.add_sheet(ws.title)
    for row in ws.iter_rows():
        for c in row:
            if c.value is None: continue
            if isinstance(c.value, datetime.datetime): t.write(c.row - 1, c.column - 1, c.value, datefmt)
            else: t.write(c.row - 1, c.column - 1, c.value)
x.save('three.qxp')
wb = openpyxl.Workbook(); ws = wb.active
ws.append(['商品名称', '单位', '数量', '单价'])
ws.append(['可口可乐', '听', 6, 1.8])
ws.append(['雪碧', '听', 'abc', 2])
wb.save('plain.xlsx')
)");
    const std::string qty = ColumnOf(g_qxp, "QTY"), price = ColumnOf(g_qxp, "PRICE"),
                      total = ColumnOf(g_qxp, "TOTALMONEY"), remark = ColumnOf(g_qxp, "REMARK");
    const std::string head = "导入文件中有1处数据无效，单据没有改变：\n";
    struct Case {
        const char* file;
        const char* into;
        std::string tip;
    };
    const std::vector<Case> cases = {
        {"abc.qxp", "销售单", head + "第3行" + qty + "列（数量）的“abc”不是有效的数字"},
        {"abc.qxp", "销售退货单", head + "第3行" + qty + "列（数量）的“abc”不是有效的数字"},
        {"money.qxp", "销售单",
         "导入文件中有2处数据无效，单据没有改变：\n第4行" + price + "列（单价）的“十元”不是有效的数字\n第5行" + total +
             "列（金额）的“1,234.5”不是有效的数字"},
        {"huge.qxp", "销售退货单", head + "第3行" + qty + "列（数量）的“1e+300”超出允许的范围"},
        // A price beyond the range says the same, though its field keeps a fixed-point figure.
        {"hugeprice.qxp", "销售单",
         "导入文件中有2处数据无效，单据没有改变：\n第4行" + price + "列（单价）的“1e+300”超出允许的范围\n第5行" + price +
             "列（单价）的“-1e300”超出允许的范围"},
        {"rare.qxp", "销售单", head + "第6行" + remark + "列（备 注）的“𠀀怪字”含有账套不能保存的字符"},
        // A long text is quoted by its start.
        {"long.qxp", "销售单",
         head + "第6行" + remark + "列（备 注）的“一二三四五六七八九十一二三四五六七八九十…”超过" + RemarkSize() + "个字符"},
        {"three.qxp", "销售单", head + "第3行" + qty + "列（数量）的“三”不是有效的数字"},
        // Hexadecimal texts are no numbers either.
        {"hex.qxp", "销售单",
         "导入文件中有3处数据无效，单据没有改变：\n第3行" + qty + "列（数量）的“0x10”不是有效的数字\n第4行" + qty +
             "列（数量）的“0x1p3”不是有效的数字\n第5行" + qty + "列（数量）的“-0x10”不是有效的数字"},
        {"plain.xlsx", "销售单", head + "第3行C列（数量）的“abc”不是有效的数字"},
        // A Boolean is no number either.
        {"bool.qxp", "销售单", head + "第3行" + qty + "列（数量）的“TRUE”不是有效的数字"},
    };
    g_adjust = [](TqxImportMapping& m) {
        if (m.BillTypeName == "<外部文件>") {
            m.AutoMap();
            m.CreateGoods = false;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " into " + c.into);
        TqxBillActionHandler* h = Open(c.into);
        ASSERT_TRUE(h->NewBill());
        AddLine(h, {10306, 1, 5.2, 100, "用户自己的行"});
        const std::string before = BillState(h);
        const int64_t id = h->BillId;
        w->c.dialogs.clear();
        EXPECT_THROW(Import(h, w->files / c.file), EAbort);
        EXPECT_EQ(LastTip(), c.tip);
        EXPECT_EQ(h->BillId, id);
        EXPECT_EQ(BillState(h), before);
    }
    // A good file into a bill of its type keeps the user's line and adds its own after it.
    TqxBillActionHandler* h = Open("销售单");
    ASSERT_TRUE(h->NewBill());
    AddLine(h, {10306, 1, 5.2, 100, "用户自己的行"});
    const std::vector<std::string> own = Lines(h);
    Import(h, g_qxp);
    std::vector<std::string> want = own;
    want.insert(want.end(), g_saleLines.begin(), g_saleLines.end());
    EXPECT_EQ(Lines(h), want);
    // Figures with no-break spaces about them are read as with spaces.
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    ASSERT_NO_THROW(Import(h, w->files / "nbsp.qxp")) << LastTip();
    EXPECT_EQ(Lines(h), g_saleLines);
}

// A spreadsheet whose structure LibreOffice protected is saved encrypted with
// the format's default password (tests/platform/workbook/fixtures): it imports
// its lines. One with a password to open is refused as encrypted, and so is a
// line whose quantity is in a cell of an unknown record kind (the file read
// as the programs show it, the quantity empty, beside an amount); the open
// bill stays as it was.
TEST_F(Exchange, AProtectedWorkbookImportsItsLinesAndUnreadableOnesAreRefusedWithTheirRow) {
    const fs::path fixtures = test::SourceDir() / "tests/platform/workbook/fixtures";
    g_adjust = [](TqxImportMapping& m) {
        m.AutoMap();
        m.CreateGoods = false;
    };
    TqxBillActionHandler* h = Open("销售单");
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    ASSERT_NO_THROW(Import(h, fixtures / "lo-protected.xls")) << LastTip();
    std::vector<std::string> got = Lines(h);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].substr(0, 12), "10301|6|1.8|");
    EXPECT_EQ(got[1].substr(0, 14), "10305|2.5|4.5|");

    // The quantity of row 3 in a record of a kind no spreadsheet program knows.
    workbook::Workbook b;
    workbook::Sheet& sheet = b.AddSheet("进货");
    const std::vector<std::vector<Variant>> rows = {{Variant("商品名称"), Variant("数量"), Variant("单价"), Variant("金额")},
                                                    {Variant("可口可乐"), Variant(6.0), Variant(1.8), Variant(10.8)},
                                                    {Variant("乐事薯片原味"), Variant(5.5), Variant(2.3), Variant(12.65)}};
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) sheet.SetCell(static_cast<int>(r), static_cast<int>(c), rows[r][c]);
    b.SaveToFile((w->files / "strange.xls").string());
    std::string bytes = test::ReadFile(w->files / "strange.xls");
    const std::vector<test::XlsRecord> rs = test::XlsRecords(bytes);
    auto at = std::find_if(rs.begin(), rs.end(), [&](const test::XlsRecord& r) {
        return r.Type == 0x0203 && bytes.compare(r.At + 4, 4, std::string("\x02\0\x01\0", 4)) == 0;
    });
    ASSERT_NE(at, rs.end());
    test::PutU16(bytes, at->At, 0x0999);
    test::WriteFile(w->files / "strange.xls", bytes);

    const struct {
        fs::path file;
        std::string tip;
    } cases[] = {
        {fixtures / "lo-password.xls", "电子表格文件已加密，不能读取！"},
        {w->files / "strange.xls", "导入文件中有1处数据无效，单据没有改变：\n第3行B列（数量）的单元格无法读取"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        ExpectRefused(h, c.file, c.tip);
    }
}

namespace {

// The last record of the type in the n-th sheet (from 0) of the records.
const test::XlsRecord& InSheet(const std::vector<test::XlsRecord>& rs, int sheet, uint16_t type) {
    int bofs = -1;
    const test::XlsRecord* found = nullptr;
    for (const auto& r : rs) {
        if (r.Type == 0x0809) ++bofs;
        if (bofs == sheet + 1 && r.Type == type) found = &r;
    }
    if (!found) throw std::runtime_error("no such record");
    return *found;
}

// The lines sheet's size record (14 bytes) made to cover the caption cells of
// its first row, so that the stream reads on after them.
void SwallowCaptions(std::string& b, const std::vector<test::XlsRecord>& rs) {
    const test::XlsRecord& size = InSheet(rs, 2, 0x0200);
    size_t i = 0;
    while (rs[i].At != size.At) ++i;
    auto row = [&](const test::XlsRecord& r) { return static_cast<unsigned char>(b[r.At + 4]) | static_cast<unsigned char>(b[r.At + 5]) << 8; };
    size_t end = i + 1;
    while (rs[end].Type == 0x00FD && row(rs[end]) == 0) ++end;
    ASSERT_GT(end, i + 10) << "the captions follow the size record";
    test::PutU16(b, size.At + 2, static_cast<uint16_t>(rs[end].At - size.At - 4));
}

}  // namespace

// An exchange file whose records lie about their length, or whose lines sheet
// ends early, is damaged: the import says so and the open bill stays as it was
// (never "ok" with lines lost).
TEST_F(Exchange, ADamagedFileIsRefusedAsSuchAndTheOpenBillStaysAsItWas) {
    ASSERT_FALSE(g_qxp.empty());
    // The sale's file with notes below its keys, so that its stream is long
    // enough to lie in the file in one piece.
    workbook::Workbook book = workbook::Workbook::LoadFromFile(g_qxp.string());
    workbook::Sheet& info = book.GetSheet(0);
    for (int r = 10; r < 410; ++r) info.SetCell(r, 0, Variant("附注第" + std::to_string(r) + "行"));
    book.Protect(TqxBillDataExchange::Password());
    const fs::path whole = w->files / "whole.qxp";
    book.SaveToFile(whole.string());
    TqxBillActionHandler* h = Open("销售单");
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    ASSERT_NO_THROW(Import(h, whole)) << LastTip();
    ASSERT_EQ(Lines(h), g_saleLines);

    const std::string bytes = test::ReadFile(whole);
    const std::vector<test::XlsRecord> rs = test::XlsRecords(bytes);
    struct Case {
        const char* what;
        std::function<void(std::string&)> lie;
    };
    const Case cases[] = {
        {"a line's number cut to two bytes", [&](std::string& b) { test::PutU16(b, InSheet(rs, 2, 0x0203).At + 2, 2); }},
        {"a line's text claiming 65,535 bytes", [&](std::string& b) { test::PutU16(b, InSheet(rs, 2, 0x00FD).At + 2, 0xFFFF); }},
        {"a line's text past the shared strings", [&](std::string& b) { test::PutU32(b, InSheet(rs, 2, 0x00FD).At + 10, 900000); }},
        {"the lines sheet without its end", [&](std::string& b) { test::PutU16(b, InSheet(rs, 2, 0x000A).At, 0x7FFF); }},
        {"the lines' size record swallowing their captions", [&](std::string& b) { SwallowCaptions(b, rs); }},
    };
    auto refused = [&](const fs::path& file, const std::string& why = "电子表格文件已损坏或格式不对！") {
        ExpectRefused(h, file, why);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string lied = bytes;
        c.lie(lied);
        test::WriteFile(w->files / "lied.qxp", lied);
        refused(w->files / "lied.qxp");
    }

    // The file as an .xlsx whose first caption's shared-string index is no index.
    book.SaveToFile((w->files / "whole.xlsx").string());
    Python(w->files.path(), R"(
import zipfile, re
z = zipfile.ZipFile('whole.xlsx')
for bad in (b'abc', b'1e0'):
    out = zipfile.ZipFile('index-%s.qxp' % bad.decode(), 'w', zipfile.ZIP_DEFLATED)
    for n in z.namelist():
        d = z.read(n)
        if n == 'xl/worksheets/sheet3.xml':
            d, k = re.subn(rb'(<c r="A1"[^>]*t="s"[^>]*><v>)[0-9]+', rb'\g<1>' + bad, d, count=1)
            assert k == 1
        out.writestr(n, d)
    out.close()
)");
    for (const char* f : {"index-abc.qxp", "index-1e0.qxp"}) {
        SCOPED_TRACE(f);
        refused(w->files / f);
    }

    // The reader's own reason: an encrypted workbook (its code page record
    // marked as the encryption's), a text file, a file of this system without
    // its sheets.
    std::string locked = bytes;
    for (const test::XlsRecord& r : rs)
        if (r.Type == 0x0042) {
            test::PutU16(locked, r.At, 0x002F);
            break;
        }
    test::WriteFile(w->files / "locked.xls", locked);
    refused(w->files / "locked.xls", "电子表格文件已加密，不能读取！");
    test::WriteFile(w->files / "text.xls", "商品名称,数量\n可乐,1\n");
    refused(w->files / "text.xls", "不是电子表格文件！");
    workbook::Workbook keys;
    keys.AddSheet("FileInfo").SetCell(1, 0, Variant(TqxBillDataExchange::Marker()));
    keys.SaveToFile((w->files / "keys.qxp").string());
    refused(w->files / "keys.qxp", "非法的导出文件！");
}

// Formulas saved without their results (tests/platform/workbook/fixtures,
// made by openpyxl, xlwt and xlsxwriter): in a column nobody maps they cost
// nothing; in a mapped figure or in the goods key they are refused naming their
// cell, and the open bill stays as it was. The sheet LibreOffice saved again
// holds the results and imports what it shows.
TEST_F(Exchange, FormulasWithoutTheirResultsAreRefusedWhereMappedAndCostNothingElsewhere) {
    const fs::path fixtures = test::SourceDir() / "tests/platform/workbook/fixtures";
    Python(w->files.path(), R"(
import openpyxl
b = openpyxl.load_workbook(')" + (fixtures / "openpyxl-subtotal.xlsx").string() + R"(')
b['进货']['A3'] = '="乐事薯片"&"原味"'
b.save('keyformula.xlsx')
b['进货']['A3'] = '乐事薯片原味'
b['进货']['B3'] = '="袋"'
b.save('unitformula.xlsx')
)");
    g_adjust = [](TqxImportMapping& m) {
        m.AutoMap();
        m.CreateGoods = false;
    };
    TqxBillActionHandler* h = Open("销售单");
    for (const char* f : {"openpyxl-subtotal.xlsx", "lo-formula.xlsx"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(h->NewBill());
        w->c.dialogs.clear();
        ASSERT_NO_THROW(Import(h, fixtures / f)) << LastTip();
        const std::vector<std::string> got = Lines(h);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].substr(0, 12), "10301|6|1.8|");
        EXPECT_EQ(got[1].substr(0, 14), "10305|2.5|4.5|");
    }
    // LibreOffice's own .xls keeps the empty text of =IF(C3>5;"整箱";"") as the
    // result kind of an empty text: in the text column 备 注 it is empty.
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    ASSERT_NO_THROW(Import(h, fixtures / "lo-empty-text.xls")) << LastTip();
    const std::vector<std::string> remarks = Lines(h);
    ASSERT_EQ(remarks.size(), 2u);
    EXPECT_EQ(remarks[0].substr(0, 12), "10301|6|1.8|");
    EXPECT_TRUE(remarks[0].ends_with("|整箱|")) << remarks[0];
    EXPECT_EQ(remarks[1].substr(0, 14), "10305|2.5|4.5|");
    EXPECT_TRUE(remarks[1].ends_with("|<null>|")) << remarks[1];
    const std::string head = "导入文件中有1处数据无效，单据没有改变：\n",
                      advice = "\n请先用电子表格程序打开并保存该文件，再导入！";
    const std::string qty = head + "第3行C列（数量）的公式没有保存计算结果" + advice;
    // A goods property counts where goods are created from it.
    const struct {
        fs::path file;
        std::string tip;
        bool createGoods = false;
    } cases[] = {
        {fixtures / "openpyxl-formula.xlsx", qty},
        {fixtures / "xlwt-formula.xls", qty},
        {fixtures / "xlsxwriter-formula.xlsx", qty},
        {w->files / "keyformula.xlsx", head + "第3行A列（商品名称）的公式没有保存计算结果" + advice},
        {w->files / "unitformula.xlsx", head + "第3行B列（单位）的公式没有保存计算结果" + advice, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        g_adjust = [&c](TqxImportMapping& m) {
            m.AutoMap();
            m.CreateGoods = c.createGoods;
        };
        ExpectRefused(h, c.file, c.tip);
    }
}

// A line of an exchange file whose goods code the reader cannot give is
// refused, never imported as the goods its id names (here 农夫山泉 for a line
// of 可口可乐): a cell of an unknown record kind in an .xls, a formula without
// its result in an .xlsx.
TEST_F(Exchange, ALineWhoseGoodsCodeCannotBeReadIsRefusedNeverTakenForItsIdsGoods) {
    ASSERT_FALSE(g_qxp.empty());
    workbook::Workbook book = workbook::Workbook::LoadFromFile(g_qxp.string());
    workbook::Sheet& lines = book.GetSheet(2);
    ASSERT_EQ(lines.CellText(1, 2), "Code");
    ASSERT_EQ(lines.CellText(2, 0), "10301");
    ASSERT_EQ(lines.CellText(2, 2), "0001");
    lines.SetCell(2, 0, Variant(int64_t(10303)));
    book.Protect(TqxBillDataExchange::Password());
    const fs::path xls = w->files / "code.qxp";
    book.SaveToFile(xls.string());
    // The code cell of row 3 (a shared-string cell) made a record of an unknown kind.
    std::string bytes = test::ReadFile(xls);
    const std::vector<test::XlsRecord> rs = test::XlsRecords(bytes);
    int sheet = -1;
    bool patched = false;
    for (const test::XlsRecord& r : rs) {
        if (r.Type == 0x0809) ++sheet;
        if (sheet == 3 && r.Type == 0x00FD && bytes.compare(r.At + 4, 4, std::string("\x02\0\x02\0", 4)) == 0) {
            test::PutU16(bytes, r.At, 0x0999);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    test::WriteFile(xls, bytes);
    Python(w->files.path(), R"(
import openpyxl
b = openpyxl.load_workbook('sale-copy.xlsx')
d = b['单据明细']
d['A3'] = 10303
d['C3'] = '="00"&"01"'
b.save('code.xlsx'); os.replace('code.xlsx', 'code-formula.qxp')
)");
    const std::string head = "导入文件中有1处数据无效，单据没有改变：\n第3行C列（商品编码）的";
    const struct {
        const char* file;
        std::string tip;
    } cases[] = {
        {"code.qxp", head + "单元格无法读取"},
        {"code-formula.qxp", head + "公式没有保存计算结果\n请先用电子表格程序打开并保存该文件，再导入！"},
    };
    TqxBillActionHandler* h = Open("销售单");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ExpectRefused(h, w->files / c.file, c.tip);
    }
}

// An exchange file a spreadsheet program changed (fixtures: qx-sale.qxp as the
// sale window exported it; lo-edited-sale.xls, LibreOffice's save of it after
// the sheet protection was lifted and line 5's quantity changed from 5.25 to
// 99.5): each line's amount follows its figures, so the changed line and the
// bill's total are what the sheet shows; a file nobody changed gives the
// amounts it holds.
TEST_F(Exchange, AChangedQuantityGivesItsAmountAndTheTotalAndAnUnchangedFileItsOwn) {
    const fs::path fixtures = test::SourceDir() / "tests/platform/workbook/fixtures";
    TqxBillActionHandler* h = Open("销售单");
    auto total = [&] { return FormatFloat("#,##0.00", h->GetBillDataSet()->Value("TOTALMONEY").AsDouble()); };
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    ASSERT_NO_THROW(Import(h, fixtures / "qx-sale.qxp")) << LastTip();
    std::vector<std::string> want = {"10301|1000|200|100|200000|<null>|", "10303|300|100.5|100|30150|<null>|",
                                     "10305|12|13.6|90|146.88|<null>|", "10306|2|9.0722|90|16.33|<null>|",
                                     "10312|5.25|14.1234|100|74.1479|<null>|"};
    EXPECT_EQ(Lines(h), want);
    EXPECT_EQ(total(), "230,387.36");

    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    ASSERT_NO_THROW(Import(h, fixtures / "lo-edited-sale.xls")) << LastTip();
    want[4] = "10312|99.5|14.1234|100|1405.2783|<null>|";
    EXPECT_EQ(Lines(h), want);
    EXPECT_EQ(total(), "231,718.49");
    // The prices and the tax follow the amount.
    data::DataTable* d = h->GetDetailDataSet();
    std::string derived;
    for (const char* f : {"DISCPRICE", "TAXPRICE", "TAX"})
        derived += d->RowValues(4).at(static_cast<size_t>(d->FieldIndex(f))).AsString() + "|";
    EXPECT_EQ(derived, "14.1234|14.1234|0|");
}

namespace {

// What a clerk types into the current line's cell of the field.
bool Type(TqxBillActionHandler* h, const std::string& field, const QString& text) {
    IqxBillForm* f = h->GetFormIntf();
    QAbstractItemModel* m = f->GetBillGrid()->model();
    const int col = f->GetGridColumn(field);
    EXPECT_GE(col, 0) << field;
    return m->setData(m->index(std::max(0, h->GetDetailDataSet()->RecNo()), col), text, Qt::EditRole);
}

// Each line's figures as stored: goods, quantity, price, discount rate,
// discounted and tax-inclusive price, tax and amount.
std::vector<std::string> Figures(TqxBillActionHandler* h) {
    std::vector<std::string> out;
    data::DataTable* d = h->GetDetailDataSet();
    for (int i = 0; i < d->RecordCount(); ++i) {
        std::string row;
        for (const char* f : {"GOODS_ID", "QTY", "PRICE", "DISCRATE", "DISCPRICE", "TAXPRICE", "TAX", "TOTALMONEY"}) {
            const Variant& v = d->RowValues(i).at(static_cast<size_t>(d->FieldIndex(f)));
            row += (v.IsEmptyOrNull() ? std::string("<null>") : Exact::FromDouble(v.AsDouble()).ToString()) + "|";
        }
        out.push_back(row);
    }
    return out;
}

// A cell of an exchange file's sheet (1 header, 2 lines), by its row and the field of its column.
struct CellChange {
    int sheet, row;
    std::string field;
    double value;
};

// The exchange file with the cells changed.
fs::path Changed(const fs::path& from, const std::string& name, const std::vector<CellChange>& changes) {
    workbook::Workbook b = workbook::Workbook::LoadFromFile(from.string());
    for (const CellChange& ch : changes) {
        workbook::Sheet& s = b.GetSheet(ch.sheet);
        for (int c = 0; c < s.ColCount(); ++c)
            if (s.CellText(1, c) == ch.field) s.SetCell(ch.row, c, Variant(ch.value));
    }
    b.Protect(TqxBillDataExchange::Password());
    const fs::path to = from.parent_path() / name;
    b.SaveToFile(to.string());
    return to;
}

}  // namespace

// A line whose amount the clerk typed (quantity 3, amount 100: the window
// makes its price 33.3333) comes back from its exchange file untouched with
// the amounts the file holds, and the bill with its total. An amount changed
// in the file is taken as the window takes a typed one; a quantity changed
// brings the amount its figures give; a header total changed over lines
// nobody changed is said to follow the lines.
TEST_F(Exchange, AnUntouchedFileGivesBackItsAmountsAndAChangedAmountIsTakenAsTyped) {
    TqxBillActionHandler* h = Open("销售单");
    ASSERT_TRUE(h->NewBill());
    h->GetBillDataObject()->SetBillValueBatch(
        {Variant("PARTNER_ID"), Variant(int64_t(10407)), Variant("DESTSTOREHOUSE_ID"), Variant(int64_t(1))});
    h->GetBillDataSet()->Post();
    // A price typed; an amount typed over no price.
    AddLine(h, {10303, 3, 0, 100, ""});
    ASSERT_TRUE(Type(h, "PRICE", "40"));
    AddLine(h, {10301, 3, 0, 100, ""});
    ASSERT_TRUE(Type(h, "TOTALMONEY", "100"));
    const std::vector<std::string> typed = Figures(h);
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_TRUE(typed[1].starts_with("10301|3|33.3333|100|")) << typed[1];
    EXPECT_TRUE(typed[1].ends_with("|100|")) << typed[1];
    h->SaveBill();
    auto total = [&] { return Exact::FromDouble(h->GetBillDataSet()->Value("TOTALMONEY").AsDouble()).ToString(); };
    ASSERT_EQ(total(), "220");
    TqxFileDialogs::Save = [](const std::string&, const std::string&, const std::string&) {
        return (w->files / "typed").string();
    };
    h->ExportBill();
    const fs::path file = w->files / "typed.qxp";
    // Each line's goods and figures as exported, in a column other readers see hidden.
    EXPECT_EQ(Python(w->files.path(), R"(
import xlrd
d = xlrd.open_workbook('typed.qxp', formatting_info=True).sheet_by_name('单据明细')
c = d.row_values(1).index('ExportedAmount')
print(d.colinfo_map[c].hidden, d.cell_value(2, c), d.cell_value(3, c))
)"),
              "1 GOODS_ID=10303;CODE=0002;QTY=3;PRICE=40;DISCRATE=100;TAXRATE=;TOTALMONEY=120 "
              "GOODS_ID=10301;CODE=0001;QTY=3;PRICE=33.3333;DISCRATE=100;TAXRATE=;TOTALMONEY=100\n");

    // Untouched: the lines and the total as they were.
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    Import(h, file);
    EXPECT_EQ(Figures(h), typed);
    EXPECT_EQ(total(), "220");
    EXPECT_EQ(LastTip(), "");

    // The first line's amount changed to 100: as the window takes it typed.
    ASSERT_TRUE(h->NewBill());
    Import(h, Changed(file, "amount.qxp", {{2, 2, "TOTALMONEY", 100}}));
    EXPECT_EQ(total(), "200");
    AddLine(h, {10303, 3, 0, 100, ""});
    ASSERT_TRUE(Type(h, "PRICE", "40"));
    ASSERT_TRUE(Type(h, "TOTALMONEY", "100"));
    std::vector<std::string> got = Figures(h);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], got[2]) << "imported, and typed in the window";
    EXPECT_EQ(got[1], typed[1]);

    // The first line's quantity changed to 4: its amount follows its figures.
    ASSERT_TRUE(h->NewBill());
    Import(h, Changed(file, "qty.qxp", {{2, 2, "QTY", 4}}));
    got = Figures(h);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].starts_with("10303|4|40|100|")) << got[0];
    EXPECT_TRUE(got[0].ends_with("|160|")) << got[0];
    EXPECT_EQ(total(), "260");

    // The header's total changed, the lines not: the total follows the lines, and says so.
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    Import(h, Changed(file, "total.qxp", {{1, 2, "TOTALMONEY", 999}}));
    EXPECT_EQ(Figures(h), typed);
    EXPECT_EQ(total(), "220");
    EXPECT_EQ(LastTip(), "导入文件单据表头的成交金额（999）与明细金额的合计（220）不符，单据的成交金额按明细计算。");

    // A quantity changed to 0 over an amount changed: judged by its figures.
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    Import(h, Changed(file, "zero.qxp", {{2, 3, "QTY", 0}, {2, 3, "TOTALMONEY", 50}}));
    got = Figures(h);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].starts_with("10301|0|33.3333|100|")) << got[1];
    EXPECT_TRUE(got[1].ends_with("|0|")) << got[1];
    EXPECT_EQ(LastTip(), "导入文件中有1行的数字已按单据的计算规则改变：\n第4行的金额由50改为0");

    // An amount changed on a line exported without a quantity cannot be taken as typed.
    ASSERT_TRUE(h->NewBill());
    AddLine(h, {10301, 0, 10, 100, "", 0.0});
    auto* exporter = dynamic_cast<TqxBillExport*>(h->GetBillExport());
    ASSERT_NE(exporter, nullptr);
    exporter->ExportToFile((w->files / "noqty.qxp").string());  // the bill as it stands, unchecked
    ExpectRefused(h, Changed(w->files / "noqty.qxp", "noqty-amount.qxp", {{2, 2, "TOTALMONEY", 50}}),
                  "导入文件中有1处数据无效，单据没有改变：\n第3行" + ColumnOf(file, "TOTALMONEY") +
                      "列（金额）的“50”数量为0，不能按金额计算");
}

// A plain spreadsheet's amount is the file's where its figures make it, at
// cents of a 4-decimal price too; one they cannot make is taken as the window
// takes a typed one and the tip names what followed it; one the window would
// refuse is refused naming its cell, the open bill left as it was. None is
// left for the save to refuse.
TEST_F(Exchange, APlainSpreadsheetsAmountIsKeptOrTakenAsTypedOrRefusedNeverLeftForTheSave) {
    Python(w->files.path(), R"(
import openpyxl
for name, rows in (('amounts.xlsx', [['0001', 2, 1.8, 3.6], ['0002', 3, 1.2345, 3.7], ['0003', 1, 4.5, 9]]),
                   ('noqty.xlsx', [['0001', 2, 1.8, 3.6], ['0002', 0, 1.2345, 5]])):
    wb = openpyxl.Workbook(); ws = wb.active; ws.title = '进货'
    ws.append(['商品编码', '数量', '单价', '金额'])
    for r in rows: ws.append(r)
    wb.save(name)
)");
    TqxBillActionHandler* h = Open("销售单");
    g_adjust = [](TqxImportMapping& m) {
        m.AutoMap();
        m.CreateGoods = false;
        m.MatchType = ibtCode;
    };
    w->c.dialogs.clear();
    ASSERT_NO_THROW(Import(h, w->files / "amounts.xlsx")) << LastTip();
    EXPECT_EQ(Figures(h), (std::vector<std::string>{"10301|2|1.8|100|1.8|1.8|0|3.6|", "10303|3|1.2345|100|1.2345|1.2345|0|3.7|",
                                                    "10305|1|4.5|200|9|9|0|9|"}));
    EXPECT_EQ(LastTip(), "导入文件中有1行的数字已按单据的计算规则改变：\n第4行的折扣率(%)由100改为200");
    ExpectRefused(h, w->files / "noqty.xlsx",
                  "导入文件中有1处数据无效，单据没有改变：\n第3行D列（金额）的“5”数量为0，不能按金额计算");
}

namespace {

fs::path Fixture(const std::string& name) { return test::SourceDir() / "tests/platform/workbook/fixtures" / name; }

}  // namespace

// A formula that shows "" (="", =IF(P4>100;"大";"")) in a quantity, a price,
// an amount and a made date of an exchange file (fixtures: qx-lines.qxp as the
// sale window exported it, changed in LibreOffice and saved as .xls and .xlsx,
// the .xls saved again by LibreOffice as the refusal advises, LibreOffice's
// .xlsx computed and saved by gnumeric in both formats): refused naming each
// cell with the reason true of that file, never read as 0, and the open bill
// stays as it was.
TEST_F(Exchange, AFormulaShowingAnEmptyTextIsRefusedNamingItsCellWhoeverWroteTheFile) {
    const fs::path qxp = Fixture("qx-lines.qxp");
    const std::string qty = "第3行" + ColumnOf(qxp, "QTY") + "列（数量）的",
                      price = "第4行" + ColumnOf(qxp, "PRICE") + "列（单价）的",
                      amount = "第5行" + ColumnOf(qxp, "TOTALMONEY") + "列（金额）的",
                      made = "第6行" + ColumnOf(qxp, "MADE_DATE") + "列（生产日期）的";
    const std::string head = "导入文件中有4处数据无效，单据没有改变：\n", empty = "公式的结果为空文本",
                      computed = head + qty + empty + "\n" + price + empty + "\n" + amount + empty + "\n" + made + empty;
    const struct {
        const char* file;
        std::string tip;
    } cases[] = {
        {"lo-lines-empty-text.xls", computed},
        {"lo-lines-empty-text.xlsx", computed},
        {"gnumeric-lines-empty-text.xls", computed},
        {"gnumeric-lines-empty-text.xlsx", computed},
        // LibreOffice saving again without computing keeps 0 for each: ="" gives
        // nothing but an empty text, the 0 of =IF(…;"大";"") is no result of it.
        {"lo-lines-empty-text-again.xls", head + qty + empty + "\n" + price + "公式没有保存计算结果\n" + amount +
                                              "公式没有保存计算结果\n" + made + empty +
                                              "\n请先用电子表格程序打开并保存该文件，再导入！"},
    };
    TqxBillActionHandler* h = Open("销售单");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ExpectRefused(h, Fixture(c.file), c.tip);
    }
}

// The exchange file of a bill not made by the bill window, its amounts at
// cents of 4-decimal prices (fixtures: qx-lines.qxp), comes back as it was,
// also saved by LibreOffice unchanged; a line whose amount was deleted takes
// the amount of its figures (not a typed 0); two lines of one goods swapped
// without their hidden records, one quantity then changed 1 -> 5, are each
// judged by their figures, and the import names the line whose amount it
// changed. Files whose hidden cells an earlier version wrote ("goods:amount")
// are judged by their figures alike.
TEST_F(Exchange, ALineAsExportedKeepsItsAmountAndAnyOtherFollowsItsFigures) {
    TqxBillActionHandler* h = Open("销售单");
    auto total = [&] { return Exact::FromDouble(h->GetBillDataSet()->Value("TOTALMONEY").AsDouble()).ToString(); };
    auto import = [&](const char* file) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(h->NewBill());
        w->c.dialogs.clear();
        EXPECT_NO_THROW(Import(h, Fixture(file))) << LastTip();
    };
    // Each line's goods, quantity, price, discount rate, tax rate and amount.
    auto kept = [&] {
        std::vector<std::string> out;
        data::DataTable* d = h->GetDetailDataSet();
        for (int i = 0; i < d->RecordCount(); ++i) {
            std::string row;
            for (const char* f : {"GOODS_ID", "QTY", "PRICE", "DISCRATE", "TAXRATE", "TOTALMONEY"}) {
                const Variant& v = d->RowValues(i).at(static_cast<size_t>(d->FieldIndex(f)));
                row += (v.IsEmptyOrNull() ? std::string("<null>") : Exact::FromDouble(v.AsDouble()).ToString()) + "|";
            }
            out.push_back(row);
        }
        return out;
    };
    const std::vector<std::string> exported = {
        "10301|1|10|100|<null>|10|",       "10301|2|10|100|<null>|20|",          "10303|3|1.2345|100|<null>|3.7|",
        "10305|7|2.3456|90|<null>|14.78|", "10306|12.5|0.3333|100|<null>|4.17|", "10312|2|9.9999|100|<null>|20|"};
    for (const char* f : {"qx-lines.qxp", "lo-lines-untouched.xls", "lo-lines-untouched.xlsx"}) {
        import(f);
        EXPECT_EQ(kept(), exported) << f;
        EXPECT_EQ(total(), "72.65") << f;
        EXPECT_EQ(LastTip(), "") << f;
    }
    // A line as its record but for its deleted amount takes the amount of its
    // figures, its empty tax rate staying empty.
    std::vector<std::string> cleared = exported;
    cleared[3] = "10305|7|2.3456|90|<null>|14.7773|";
    for (const char* f : {"lo-lines-cleared.xls", "lo-lines-cleared.xlsx"}) {
        import(f);
        EXPECT_EQ(kept(), cleared) << f;
        EXPECT_EQ(total(), "72.6473") << f;
        EXPECT_EQ(LastTip(), "") << f << ": the file shows no amount";
    }
    std::vector<std::string> swapped = exported;
    swapped[0] = "10301|2|10|100|<null>|20|";
    swapped[1] = "10301|5|10|100|<null>|50|";
    import("lo-lines-swapped.xls");
    EXPECT_EQ(kept(), swapped);
    EXPECT_EQ(LastTip(), "导入文件中有1行的数字已按单据的计算规则改变：\n第4行的金额由10改为50");
    // Without records every line is judged by its figures: an amount at cents
    // of a 4-decimal price is the file's, within half a cent of its figures.
    import("lo-lines-cleared-earlier.xls");
    EXPECT_EQ(kept(), cleared);
    EXPECT_EQ(LastTip(), "");
    import("lo-lines-swapped-earlier.xls");
    EXPECT_EQ(kept(), swapped);
    EXPECT_EQ(LastTip(), "导入文件中有1行的数字已按单据的计算规则改变：\n第4行的金额由10改为50");
}

// qx-lines.qxp changed in LibreOffice (and gnumeric): a line's record is found
// by its column's name wherever the column stands, and belongs to its line
// only where it names the line's own goods and figures. Lines sorted without
// their records keep the amounts the file shows (cents of 4-decimal prices);
// a line whose goods code was changed is judged by its figures, its changed
// amount too; an amount a forged record carries that its figures cannot make
// is taken as typed and named; a percent cell in a (%) field is the percent it
// shows, in .xls and .xlsx of both programs.
TEST_F(Exchange, ARecordBelongsToItsLineByItsGoodsAndFiguresAndAPercentCellIsThePercentItShows) {
    TqxBillActionHandler* h = Open("销售单");
    auto total = [&] { return Exact::FromDouble(h->GetBillDataSet()->Value("TOTALMONEY").AsDouble()).ToString(); };
    // Each line's goods, quantity, price, discount rate, tax rate and amount.
    auto kept = [&] {
        std::vector<std::string> out;
        data::DataTable* d = h->GetDetailDataSet();
        for (int i = 0; i < d->RecordCount(); ++i) {
            std::string row;
            for (const char* f : {"GOODS_ID", "QTY", "PRICE", "DISCRATE", "TAXRATE", "TOTALMONEY"}) {
                const Variant& v = d->RowValues(i).at(static_cast<size_t>(d->FieldIndex(f)));
                row += (v.IsEmptyOrNull() ? std::string("<null>") : Exact::FromDouble(v.AsDouble()).ToString()) + "|";
            }
            out.push_back(row);
        }
        return out;
    };
    const std::vector<std::string> exported = {
        "10301|1|10|100|<null>|10|",       "10301|2|10|100|<null>|20|",          "10303|3|1.2345|100|<null>|3.7|",
        "10305|7|2.3456|90|<null>|14.78|", "10306|12.5|0.3333|100|<null>|4.17|", "10312|2|9.9999|100|<null>|20|"};
    const struct {
        const char* file;
        std::vector<std::string> lines;
        std::string total, tip;
    } cases[] = {
        {"lo-lines-moved.xls", exported, "72.65", ""},
        {"lo-lines-sorted.xls",
         {exported[1], exported[0], exported[5], exported[3], exported[2], exported[4]},
         "72.65",
         ""},
        {"lo-lines-recoded.xls",
         {exported[0], exported[1], "10306|3|1.2345|100|<null>|3.7|", exported[3], "10303|12.5|0.3333|100|<null>|4.1663|",
          exported[5]},
         "72.6463",
         "导入文件中有1行的数字已按单据的计算规则改变：\n第7行的金额由5改为4.1663"},
        {"lo-lines-forged.xls",
         {"10301|1|10|10000|<null>|1000|", exported[1], exported[2], exported[3], exported[4], exported[5]},
         "1062.65",
         "导入文件中有1行的数字已按单据的计算规则改变：\n第3行的折扣率(%)由100改为10000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(h->NewBill());
        w->c.dialogs.clear();
        EXPECT_NO_THROW(Import(h, Fixture(c.file))) << LastTip();
        EXPECT_EQ(kept(), c.lines);
        EXPECT_EQ(total(), c.total);
        EXPECT_EQ(LastTip(), c.tip);
    }
    std::vector<std::string> percent = exported;
    percent[0] = "10301|1|10|100|13|11.3|";
    for (const char* f : {"lo-lines-percent.xls", "lo-lines-percent.xlsx", "gnumeric-lines-percent.xls",
                          "gnumeric-lines-percent.xlsx"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(h->NewBill());
        w->c.dialogs.clear();
        EXPECT_NO_THROW(Import(h, Fixture(f))) << LastTip();
        EXPECT_EQ(kept(), percent);
        EXPECT_EQ(total(), "73.95");
        EXPECT_EQ(LastTip(), "导入文件中有1行的数字已按单据的计算规则改变：\n第3行的金额由10改为11.3");
    }
}

// Quantities a bill keeps no such figure of (a negative zero, the smallest
// double, more decimals than the lines keep) come in rounded to the decimals
// of the quantity: the lines keep theirs to 1/10000.
TEST_F(Exchange, QuantitiesComeInRoundedToTheDecimalsTheirFieldKeeps) {
    ASSERT_FALSE(g_qxp.empty());
    workbook::Workbook book = workbook::Workbook::LoadFromFile(g_qxp.string());
    workbook::Sheet& lines = book.GetSheet(2);
    int qty = -1;
    for (int c = 0; c < lines.ColCount(); ++c)
        if (lines.CellText(1, c) == "QTY") qty = c;
    ASSERT_GE(qty, 0);
    lines.SetCell(2, qty, Variant(-0.0));
    lines.SetCell(3, qty, Variant(4.94e-324));
    lines.SetCell(4, qty, Variant(1.23456));
    book.Protect(TqxBillDataExchange::Password());
    const fs::path file = w->files / "tiny.qxp";
    book.SaveToFile(file.string());
    ASSERT_EQ(workbook::Workbook::LoadFromFile(file.string()).GetSheet(2).Cell(3, qty), Variant(4.94e-324));

    TqxBillActionHandler* h = Open("销售单");
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    Import(h, file);
    data::DataTable* d = h->GetDetailDataSet();
    ASSERT_EQ(d->RecordCount(), 5) << LastTip();
    auto qtyOf = [&](int i) { return d->RowValues(i).at(static_cast<size_t>(d->FieldIndex("QTY"))).AsDouble(); };
    EXPECT_EQ(qtyOf(0), 0.0);
    EXPECT_FALSE(std::signbit(qtyOf(0))) << "no negative zero";
    EXPECT_EQ(qtyOf(1), 0.0);
    EXPECT_EQ(qtyOf(2), 1.2346);
    EXPECT_EQ(qtyOf(3), 3.0);
}

TEST_F(Exchange, LongKeyListsGoInPartsAndTotalsFollowTheLines) {
    Python(w->files.path(), R"(
import openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws.append(['商品编码', '商品名称', '单位', '数量', '单价'])
for i in range(1, 1001):
    ws.append(['GA-%04d' % i, '导入商品%04d' % i, '个', i % 7 + 1, 2.5])
wb.save('thousand.xlsx')
)");
    TqxBillActionHandler* h = Open("销售单");
    g_adjust = [](TqxImportMapping& m) {
        m.AutoMap();
        m.MatchType = ibtCode;
    };
    w->c.dialogs.clear();
    Import(h, w->files / "thousand.xlsx");
    ASSERT_EQ(h->GetDetailDataSet()->RecordCount(), 1000) << LastTip();
    data::DataTable* d = h->GetDetailDataSet();
    double sum = 0;
    for (int i = 0; i < d->RecordCount(); ++i) {
        const auto& row = d->RowValues(i);
        const double qty = row.at(static_cast<size_t>(d->FieldIndex("QTY"))).AsDouble();
        const double money = row.at(static_cast<size_t>(d->FieldIndex("TOTALMONEY"))).AsDouble();
        EXPECT_DOUBLE_EQ(money, qty * 2.5) << "line " << i;
        sum += money;
    }
    EXPECT_DOUBLE_EQ(h->GetBillDataSet()->Value("TOTALMONEY").AsDouble(), sum) << "the header total follows";

    // The bill through an exchange file whose 2,000 lines name each goods twice.
    auto* exp = dynamic_cast<TqxBillExport*>(h->GetBillExport());
    ASSERT_NE(exp, nullptr);
    exp->ExportToFile((w->files / "thousand.qxp").string());
    Python(w->files.path(), R"(
import xlrd, xlwt
b = xlrd.open_workbook('thousand.qxp')
x = xlwt.Workbook()
for s in b.sheets():
    t = x.add_sheet(s.name)
    rows = [s.row(r) for r in range(s.nrows)]
    if s.name == '单据明细': rows += rows[2:]
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK): continue
            t.write(r, c, cell.value)
x.save('twice.qxp')
)");
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    Import(h, w->files / "twice.qxp");
    ASSERT_EQ(h->GetDetailDataSet()->RecordCount(), 2000) << LastTip();
    EXPECT_DOUBLE_EQ(h->GetBillDataSet()->Value("TOTALMONEY").AsDouble(), 2 * sum);
}

TEST_F(Exchange, OnlyRowsThatHoldDataAreReadAndTooLargeFilesSaySo) {
    ASSERT_FALSE(g_qxp.empty());
    Python(w->files.path(), R"(
import openpyxl, zipfile
b = openpyxl.load_workbook('sale-copy.xlsx')
b['单据明细']['XFD1048576'] = 'x'
b.save('lone.xlsx'); os.replace('lone.xlsx', 'lone.qxp')
wb = openpyxl.Workbook(); ws = wb.active
ws.append(['商品名称', '数量'])
ws.append(['可乐', 1])
wb.save('small.xlsx')
z = zipfile.ZipFile('small.xlsx')
out = zipfile.ZipFile('bomb.xlsx', 'w', zipfile.ZIP_DEFLATED)
for n in z.namelist():
    data = z.read(n)
    if n == 'xl/worksheets/sheet1.xml': data = data.replace(b'<sheetData>', b'<sheetData>' + b' ' * (70 << 20))
    out.writestr(n, data)
out.close()
)");
    // One shared string of a megabyte in 40 cells: 40 MB of cell text.
    std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>商品名称</t></is></c></row>";
    for (int r = 2; r <= 41; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>";
    test::WriteXlsxParts(w->files / "long.xlsx", {"worksheets/sheet1.xml"},
                         {{"xl/worksheets/sheet1.xml", test::SheetXml(rows)},
                          {"xl/sharedStrings.xml", "<sst><si><t>" + std::string(1u << 20, 'x') + "</t></si></sst>"}});
    TqxBillActionHandler* h = Open("销售单");
    ASSERT_TRUE(h->NewBill());
    w->c.dialogs.clear();
    ASSERT_NO_THROW(Import(h, w->files / "lone.qxp")) << LastTip();
    EXPECT_EQ(Lines(h), g_saleLines);
    const workbook::ReadLimits limits;
    for (const auto& [file, tip] : {std::pair{"long.xlsx", limits.TextBytesText()},
                                    std::pair{"bomb.xlsx", limits.FileBytesText()}}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(h->NewBill());
        w->c.dialogs.clear();
        EXPECT_THROW(Import(h, w->files / file), EAbort);
        EXPECT_EQ(LastTip(), tip);
    }
}

// Files made to cost far more than they show, given to the sale bill's import:
// each is read or refused at once, and the open bill stays as it was.
TEST_F(Exchange, HostileFilesLeaveTheOpenBillAsItWas) {
    const std::vector<test::HostileWorkbook> files = test::WriteHostileWorkbooks(w->files.path());
    TqxBillActionHandler* h = Open("销售单");
    ASSERT_TRUE(h->NewBill());
    AddLine(h, {10306, 1, 5.2, 100, "用户自己的行"});
    const std::string before = BillState(h);
    for (const auto& f : files) {
        SCOPED_TRACE(f.What);
        w->c.dialogs.clear();
        EXPECT_THROW(Import(h, w->files / f.Name), EAbort);
        switch (f.Expect) {
            case test::HostileWorkbook::Damaged:
                EXPECT_EQ(LastTip(), "电子表格文件已损坏或格式不对！");
                break;
            case test::HostileWorkbook::TooMuchText:
                EXPECT_EQ(LastTip(), workbook::ReadLimits().TextBytesText());
                break;
            case test::HostileWorkbook::TooManyCells:
                EXPECT_EQ(LastTip(), workbook::ReadLimits().CellsText());
                break;
            case test::HostileWorkbook::TooManyElements:
                EXPECT_EQ(LastTip(), workbook::ReadLimits().ElementsText());
                break;
            case test::HostileWorkbook::Read:  // twelve sheets of one far cell a row: none chosen
                EXPECT_EQ(LastTip(), "请选择要导入的电子表格页面！");
                break;
        }
        EXPECT_EQ(BillState(h), before);
    }
}

namespace {

// The column (0..) of a caption in the first row of the sheet; -1 when none.
int ColumnOfCaption(const workbook::Sheet& s, const std::string& caption) {
    for (int c = 0; c < s.ColCount(); ++c)
        if (s.CellText(0, c) == caption) return c;
    return -1;
}

}  // namespace

TEST_F(Exchange, QuickExportOfABillWritesItsLinesAsTheGridShowsThem) {
    TqxBillActionHandler* h = Open("销售单");
    ASSERT_TRUE(h->NewBill());
    AddLine(h, {10301, 2, 3.5, 100, "第一行"});
    AddLine(h, {10303, 1.5, 1.1, 90, ""});
    data::DataTable* d = h->GetDetailDataSet();
    for (int i = 0; i < d->RecordCount(); ++i) {
        d->MoveTo(i);
        d->Edit();
        d->SetValue("COSTPRICE", Variant(2.125 + i));
        d->Post();
    }
    // The goods the look-up columns show, as goods entry caches them.
    for (int64_t id : {10301, 10303}) h->QueryInterface<IqxBillGoods>()->AddGoods(id);
    QTableView* grid = dynamic_cast<IqxExportSupport*>(h)->GetExportGrid();
    ASSERT_NE(grid, nullptr);
    // A clerk who may not see costs: the cost column is masked.
    ASSERT_TRUE(World::Login(10002, "123"));
    std::string filter;
    TqxFileDialogs::Save = [&](const std::string&, const std::string& f, const std::string&) {
        filter = f;
        return (w->files / "bill").string();
    };
    h->ExportToExcel();
    EXPECT_EQ(filter, "电子表格文件(*.xls)|*.xls|所有文件(*.*)|*.*");
    ASSERT_TRUE(fs::exists(w->files / "bill.xls")) << "the extension is added";
    const workbook::Workbook book = workbook::Workbook::LoadFromFile((w->files / "bill.xls").string());
    const workbook::Sheet& s = book.GetSheet(0);
    // The grid as the clerk sees it; the administrator sees the figures again.
    const test::GridFileCheck check = test::CompareSheetWithGrid(*grid, s);
    ASSERT_TRUE(World::Login(0, ""));
    EXPECT_EQ(check.Differences, "");
    EXPECT_GT(check.Numbers, 0);
    const int unit = ColumnOfCaption(s, "单位"), cost = ColumnOfCaption(s, "成本价"), money = ColumnOfCaption(s, "金额"),
              qty = ColumnOfCaption(s, "数量");
    ASSERT_GE(unit, 0);
    ASSERT_GE(cost, 0);
    ASSERT_GE(money, 0);
    EXPECT_EQ(s.Cell(1, unit), Variant("听")) << "the look-up's name, not the goods id";
    EXPECT_EQ(s.Cell(1, cost), Variant("***"));
    EXPECT_EQ(s.Cell(2, cost), Variant("***"));
    EXPECT_EQ(s.Cell(2, money), Variant(1.49)) << "1.485 as the grid shows it";
    // The sums under quantity and amount, none under the masked cost.
    EXPECT_EQ(s.RowCount(), 4);
    EXPECT_EQ(s.Cell(3, qty).AsDouble(), 3.5);
    EXPECT_EQ(s.Cell(3, money), Variant(8.49));
    EXPECT_TRUE(s.CellEmpty(3, cost));
    // Another reader sees numbers with the grid's decimals and texts.
    const std::string seen = Python(w->files.path(), R"(
import xlrd
b = xlrd.open_workbook('bill.xls', formatting_info=True)
s = b.sheet_by_index(0)
head = s.row_values(0)
for name in ('单位', '成本价', '金额'):
    c = head.index(name)
    cells = [s.cell(r, c) for r in range(1, s.nrows)]
    fmt = b.format_map[b.xf_list[cells[0].xf_index].format_key].format_str
    print(name, [x.value for x in cells], [x.ctype for x in cells], fmt)
)");
    EXPECT_NE(seen.find("单位 ['听', '瓶', ''] [1, 1, 0] General"), std::string::npos) << seen;
    EXPECT_NE(seen.find("成本价 ['***', '***', ''] [1, 1, 0] General"), std::string::npos) << seen;
    EXPECT_NE(seen.find("金额 [7.0, 1.49, 8.49] [2, 2, 2] 0.00"), std::string::npos) << seen;
}

// The cost column of a bill grid and of its quick export shows what the user's
// right says, every time: "***" on every line for the clerk without it (a line
// with a cost and one without), the figures for the administrator; with the
// window opened after each login and left open across logins.
TEST_F(Exchange, CostColumnsShowWhatTheRightSaysAfterEachLogin) {
    // What the grid and the exported file show in the cost column, line by line.
    auto shown = [&](TqxBillActionHandler* h) {
        QTableView* grid = dynamic_cast<IqxExportSupport*>(h)->GetExportGrid();
        QAbstractItemModel* m = grid->model();
        int cost = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8("成本价")) cost = c;
        std::string window;
        for (int r = 0; cost >= 0 && r < h->GetDetailDataSet()->RecordCount(); ++r)
            window += m->data(m->index(r, cost), Qt::DisplayRole).toString().toStdString() + "|";
        TqxFileDialogs::Save = [&](const std::string&, const std::string&, const std::string&) {
            return (w->files / "cost.xls").string();
        };
        h->ExportToExcel();
        const workbook::Workbook book = workbook::Workbook::LoadFromFile((w->files / "cost.xls").string());
        const workbook::Sheet& s = book.GetSheet(0);
        const int col = ColumnOfCaption(s, "成本价");
        std::string file;
        for (int r = 1; col >= 0 && r <= h->GetDetailDataSet()->RecordCount(); ++r) file += s.CellText(r, col) + "|";
        return window + " " + file;
    };
    // A new bill of two lines: one with a cost figure, one without.
    auto bill = [&]() {
        TqxBillActionHandler* h = Open("销售单");
        EXPECT_TRUE(h->NewBill());
        AddLine(h, {10301, 2, 3.5, 100, ""});
        AddLine(h, {10303, 1, 1.1, 100, ""});
        data::DataTable* d = h->GetDetailDataSet();
        d->MoveTo(0);
        d->Edit();
        d->SetValue("COSTPRICE", Variant(2.5));
        d->Post();
        d->MoveTo(1);
        d->Edit();
        d->SetValue("COSTPRICE", Variant::Null());
        d->Post();
        return h;
    };
    const std::string masked = "***|***| ***|***|", figures = "2.50|| 2.5||";
    struct Step {
        int64_t user;
        const char* password;
        bool freshWindow;
        std::string want;
    };
    const Step steps[] = {
        {10002, "123", true, masked},  {0, "", false, figures},     {10002, "123", false, masked},
        {0, "", true, figures},        {10002, "123", true, masked}, {0, "", false, figures},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE("user " + std::to_string(st.user) + (st.freshWindow ? ", the window opened after the login" : ", the window left open"));
        if (st.freshWindow && ActionRepository().IsRunning("销售单")) ActionController().CloseAction("销售单", false);
        ASSERT_TRUE(World::Login(st.user, st.password));
        EXPECT_EQ(shown(bill()), st.want);
    }
}

TEST_F(Exchange, QuickExportWritesTheGoodsListAsShownAndMasksCostsWithoutTheRight) {
    ASSERT_TRUE(ActionController().ExecuteAction("商品信息"));
    auto* a = dynamic_cast<TqxFormAction*>(ActionRepository().GetActionHandler("商品信息"));
    ASSERT_NE(a, nullptr);
    QTableView* grid = a->GetExportGrid();
    ASSERT_NE(grid, nullptr);
    auto* view = dynamic_cast<ui::DBGridView*>(grid);
    ASSERT_NE(view, nullptr);
    // The list loads as it shows; the name page's empty search lists every goods.
    w->c.window.show();
    a->GetActionForm()->findChild<QAction*>("actQueryAny")->trigger();
    view->Model().Table()->SetSort("CODE_ DESC");
    // A look-up column: the stop flag shown by its name.
    ASSERT_GE(view->Model().Table()->FindField("STOPED"), 0);
    const int price = view->ColumnByField("RECENTPRICE");
    const ui::GridColumnFormat priceFormat = view->Model().Format(price);
    auto cols = view->Model().Columns();
    ui::GridColumn stopped{"cvStoped", "停用", "STOPED"};
    stopped.ValueTexts = {"在用", "停用"};
    cols.push_back(stopped);
    view->SetColumns(cols);
    view->Model().SetColumnFormat(view->ColumnByField("RECENTPRICE"), priceFormat);
    view->RefreshRows();
    const int rows = view->FilteredCount();
    ASSERT_GT(rows, 3);
    // The user moved the name column first.
    grid->horizontalHeader()->moveSection(1, 0);

    TqxFileDialogs::Save = [](const std::string&, const std::string&, const std::string&) { return std::string(); };
    a->ExportToExcel();
    EXPECT_TRUE(fs::is_empty(w->files.path()) || !fs::exists(w->files / "goods.xls"));
    std::string proposed;
    TqxFileDialogs::Save = [&](const std::string&, const std::string&, const std::string& p) {
        proposed = p;
        return (w->files / "goods.xls").string();
    };
    a->ExportToExcel();
    EXPECT_EQ(proposed, "商品信息.xls");
    auto check = [&](const char* who) -> std::string {
        SCOPED_TRACE(who);
        const workbook::Workbook book = workbook::Workbook::LoadFromFile((w->files / "goods.xls").string());
        const workbook::Sheet& s = book.GetSheet(0);
        const test::GridFileCheck c = test::CompareSheetWithGrid(*grid, s);
        EXPECT_EQ(c.Differences, "");
        EXPECT_EQ(s.RowCount(), rows + 1);
        EXPECT_EQ(s.Cell(1, ColumnOfCaption(s, "停用")), Variant("在用"));
        return s.CellText(1, ColumnOfCaption(s, "最近进价"));
    };
    const std::string first = view->Model().Value(0, "CODE_").AsString();
    const std::string out = Python(w->files.path(), R"(
import xlrd
s = xlrd.open_workbook('goods.xls').sheet_by_index(0)
print(s.row_values(0))
print(s.nrows - 1, s.cell_value(1, 1), s.cell(1, s.row_values(0).index('最近进价')).ctype)
)");
    EXPECT_NE(out.find("['商品名称', '商品编码', '拼音码', '条形码', '单位', '规格', '库存数量', '最近进价', '备注'"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(std::to_string(rows) + " " + first + " 2"), std::string::npos) << "the price a number: " << out;
    EXPECT_NE(check("admin"), "***");

    // A clerk without the right to see costs gets the mask in the file.
    ASSERT_TRUE(World::Login(10002, "123"));
    EXPECT_FALSE(UserPermit().GetViewCost());
    a->ExportToExcel();
    EXPECT_EQ(check("clerk"), "***");
    ASSERT_TRUE(World::Login(0, ""));
}

TEST(QuickExport, BandsCaptionsRowsInViewOrderAndSums) {
    test::App();
    data::DataTable t;
    t.AddField("NAME", data::DataType::String, 20);
    t.AddField("QTY", data::DataType::Double);
    t.AddField("HIDDEN", data::DataType::Integer);
    t.Open();
    t.AppendRecord({Variant("乙"), Variant(2.0), Variant(int32_t(1))});
    t.AppendRecord({Variant("甲"), Variant(3.5), Variant(int32_t(1))});
    t.AppendRecord({Variant("丙"), Variant(10.0), Variant(int32_t(1))});
    ui::DBGridView v;
    v.SetTable(&t);
    v.SetColumns({{"", "名称", "NAME"}, {"", "数量", "QTY"}, {"", "隐藏", "HIDDEN", false}});
    v.Model().SetColumnFormat(0, {false, "商品"});
    v.Model().SetColumnFormat(1, {true, "商品"});
    v.Model().FilterRoot().Items.push_back({"NAME", ui::GridCriterion::Equal, Variant("丙")});
    v.Model().FilterRoot().Or = true;
    v.Model().SetFilterActive(false);
    t.SetSort("NAME");
    v.RefreshRows();
    workbook::Workbook b;
    workbook::Sheet& s = b.AddSheet("S");
    TqxActionExport::GridToSheet(v, s);
    EXPECT_EQ(s.Cell(0, 0), Variant("商品"));
    ASSERT_EQ(s.Merged().size(), 1u);
    EXPECT_EQ(s.Merged()[0], (workbook::CellRange{0, 0, 0, 1}));
    EXPECT_EQ(s.Cell(1, 0), Variant("名称"));
    EXPECT_EQ(s.Cell(1, 1), Variant("数量"));
    EXPECT_EQ(s.ColCount(), 2) << "hidden columns stay out";
    EXPECT_EQ(s.RowCount(), 6);
    EXPECT_EQ(s.Cell(5, 1), Variant(15.5)) << "the footer sum";
    EXPECT_TRUE(s.Cell(5, 0).IsEmpty());
    // Filtered: only the rows shown, and their sum.
    v.Model().SetFilterActive(true);
    v.RefreshRows();
    workbook::Workbook b2;
    workbook::Sheet& f = b2.AddSheet("F");
    TqxActionExport::GridToSheet(v, f);
    EXPECT_EQ(f.RowCount(), 4);
    EXPECT_EQ(f.Cell(2, 0), Variant("丙"));
    EXPECT_EQ(f.Cell(3, 1), Variant(10.0));
    EXPECT_EQ(TqxActionExport::SafeFileName("采购/退货:单*?\"<>|"), "采购_退货_单______");
}

TEST(QuickExport, FiguresAndTheirSumAreWrittenAsTheColumnShowsThemAndDatesAsDates) {
    test::App();
    data::DataTable t;
    t.AddField("BILLDATE", data::DataType::DateTime);
    t.AddField("MONEY", data::DataType::Double);
    t.AddField("RATE", data::DataType::Double);
    t.AddField("PARTNER_ID", data::DataType::Integer);
    t.Open();
    t.AppendRecord({Variant(EncodeDateTime(2026, 3, 1, 9, 30, 0, 0)), Variant(17.3), Variant(12.345), Variant(int32_t(1))});
    t.AppendRecord({Variant(EncodeDate(2026, 3, 2)), Variant(35.6), Variant(7.0), Variant(int32_t(2))});
    ui::DBGridView v;
    v.SetTable(&t);
    ui::GridColumn date{"", "日期", "BILLDATE"};
    date.DisplayFormat = "yyyy-mm-dd";
    ui::GridColumn partner{"", "往来单位", "PARTNER_ID"};
    partner.ValueTexts = {"", "北京饮料批发有限公司", "上海副食品公司"};
    v.SetColumns({date, {"", "金额", "MONEY"}, {"", "比率", "RATE"}, partner});
    ui::SpinEditStyle money("StyleMoney"), rate("StyleRate");
    rate.DisplayFormat = "0.#";
    v.Model().SetColumnFormat(1, {true, "", &money});
    v.Model().SetColumnFormat(2, {false, "", &rate});
    v.RefreshRows();
    workbook::Workbook b;
    workbook::Sheet& s = b.AddSheet("S");
    TqxActionExport::GridToSheet(v, s);
    EXPECT_EQ(test::CompareSheetWithGrid(v, s).Differences, "");
    EXPECT_EQ(s.Cell(1, 0), Variant(EncodeDate(2026, 3, 1))) << "the day the column shows";
    EXPECT_EQ(s.Cell(1, 2), Variant(12.3));
    EXPECT_EQ(s.Cell(2, 2), Variant(7.0));
    EXPECT_EQ(s.Cell(2, 3), Variant("上海副食品公司"));
    // 17.3 + 35.6 is 52.900000000000006 in doubles; the grid shows 52.90.
    EXPECT_EQ(s.Cell(3, 1), Variant(52.9));
    EXPECT_EQ(s.ColumnFormats, (std::vector<std::string>{"", "0.00", "", ""}));
}

