// A bill carried between two installations by its exchange file: each has its
// own qxServer and account set, and the goods of the bill carry other ids in
// the second. A 2,000-line sale bill saved on the first is exported to a .qxp
// file; a client of the second imports it into a new sale bill and saves it;
// the lines (by goods code), their figures and the bill's total are the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "fuImportMapping.h"
#include "qxActionController.h"
#include "qxBillAction.h"
#include "qxBillActionExport.h"
#include "qxExportClasses.h"
#include "qxFbAttachment.h"
#include "qxFormat.h"
#include "qxWorkbook.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";
constexpr int kLines = 2000;
constexpr int kGoods = kLines;  // a spreadsheet names each goods once

// The installation's own goods: codes JH0000.., ids from firstId.
void AddGoods(test::ServerRoot& root, int64_t firstId) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    const std::string id = std::to_string(firstId) + " + :I";
    att.ExecuteImmediate(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE N VARCHAR(10); BEGIN "
        "WHILE (I < " + std::to_string(kGoods) + ") DO BEGIN N = LPAD(I, 4, '0'); "
        "INSERT INTO GOODS (ID_, NAME_, PY_, CODE_, BARCODE, UNIT, BASEGOODSID, RATE, GOODSCLASS_ID, STOPED, POSINDEX) "
        "VALUES (" + id + ", '交换商品' || :N, 'JHSP' || :N, 'JH' || :N, '69500000' || :N, '个', " + id +
        ", 1, 10202, 0, 100 + :I); I = I + 1; END END");
    att.Detach();
}

struct Line {
    std::string code;
    std::string qty, price, disc, total, remark;
    bool operator==(const Line&) const = default;
};

// The open bill's lines with the goods named by code.
std::vector<Line> Lines(TqxBillActionHandler* h, int64_t firstId) {
    std::vector<Line> out;
    data::DataTable* d = h->GetDetailDataSet();
    auto text = [&](int row, const char* f) {
        const Variant& v = d->RowValues(row).at(static_cast<size_t>(d->FieldIndex(f)));
        return v.IsEmptyOrNull() ? std::string("<null>") : FormatFloat("0.####", v.AsDouble());
    };
    for (int i = 0; i < d->RecordCount(); ++i) {
        const int64_t goods = d->RowValues(i).at(static_cast<size_t>(d->FieldIndex("GOODS_ID"))).AsInt64Def(0);
        const Variant& remark = d->RowValues(i).at(static_cast<size_t>(d->FieldIndex("REMARK")));
        char code[16];
        std::snprintf(code, sizeof code, "JH%04d", static_cast<int>(goods - firstId));
        out.push_back({code, text(i, "QTY"), text(i, "PRICE"), text(i, "DISCRATE"), text(i, "TOTALMONEY"),
                       remark.AsStringDef("")});
    }
    return out;
}

// A client of the installation: logged in as the administrator, the sale bill open.
struct Client {
    test::ClientSetup c{test::ClientSetup::Both};
    TqxBillActionHandler* sale = nullptr;
    explicit Client(const test::RunningServer& s) {
        // A changed bill left for a new one is not saved.
        c.answer = [](const TqxDialogRequest& r) {
            return r.Text == "单据内容已经改变，是否保存？" ? pdrNo : r.Buttons.empty() || r.Buttons.front() == pbtOk ? pdrOk : pdrYes;
        };
        EXPECT_TRUE(c.LoginAsAdmin(s.server, kDemo, test::ClientSetup::SystemOnly));
        if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
        EXPECT_TRUE(ActionController().ExecuteAction("销售单"));
        sale = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("销售单"));
    }
    ~Client() {
        if (ActionRepository().IsRunning("销售单")) ActionController().CloseAction("销售单", false);
        TqxFileDialogs::Save = TqxFileDialogs::Open = nullptr;
        TqxBillImport::ShowMapping = nullptr;
    }
    std::string LastTip() const { return c.dialogs.empty() ? std::string() : c.dialogs.back().Text; }
    // The open bill's customer, store and handler.
    void Header() {
        sale->GetBillDataObject()->SetBillValueBatch({Variant("PARTNER_ID"), Variant(int64_t(10407)),
                                                      Variant("DESTSTOREHOUSE_ID"), Variant(int64_t(1)),
                                                      Variant("OPERATOR_ID"), Variant(int64_t(10001))});
        sale->GetBillDataSet()->Post();
    }
    void Import(const fs::path& file) {
        TqxFileDialogs::Open = [file](const std::string&, const std::string&, const std::string&) {
            return file.string();
        };
        TqxBillImport::ShowMapping = [](TqxBillImport& imp) {
            TqxImportMapping m;
            m.SetImportObject(&imp);
            m.InitForm();
            if (m.BillTypeName == "<外部文件>") {
                m.AutoMap();
                m.CreateGoods = false;
                m.MatchType = ibtCode;
            }
            m.Confirm();
            return true;
        };
        sale->ImportBill();
    }
};

}  // namespace

TEST(TwoInstallations, ATwoThousandLineBillGoesThroughItsExchangeFileWithItsLinesAndTotal) {
    test::TempDir files;
    test::RunningServer first([](test::ServerRoot& r) { AddGoods(r, 700000); });
    test::RunningServer second([](test::ServerRoot& r) { AddGoods(r, 900000); });
    std::vector<Line> lines;
    std::string total;
    {
        // The first installation: the lines come from a supplier's spreadsheet, the bill is saved.
        Client a(first);
        ASSERT_NE(a.sale, nullptr);
        workbook::Workbook sheet;
        workbook::Sheet& s = sheet.AddSheet("明细");
        const char* titles[] = {"商品编码", "数量", "单价", "折扣率(%)", "备 注"};
        for (int c = 0; c < 5; ++c) s.SetCell(0, c, Variant(std::string(titles[c])));
        for (int r = 1; r <= kLines; ++r) {
            char code[16];
            std::snprintf(code, sizeof code, "JH%04d", r - 1);
            s.SetCell(r, 0, Variant(std::string(code)));
            s.SetCell(r, 1, Variant(1 + r % 9 + (r % 4) * 0.25));
            s.SetCell(r, 2, Variant(2.5 + (r % 13) * 0.35));
            s.SetCell(r, 3, Variant(r % 5 ? 100.0 : 92.5));
            if (r % 7 == 0) s.SetCell(r, 4, Variant("第" + std::to_string(r) + "行"));
        }
        sheet.SaveToFile((files / "supplier.xls").string());
        ASSERT_NO_THROW(a.Import(files / "supplier.xls")) << a.LastTip();  // into a new bill
        a.Header();
        ASSERT_EQ(a.sale->GetDetailDataSet()->RecordCount(), kLines) << a.LastTip();
        ASSERT_NO_THROW(a.sale->SaveBill()) << a.LastTip();
        ASSERT_FALSE(a.sale->BillCode.empty()) << a.LastTip();
        lines = Lines(a.sale, 700000);
        total = FormatFloat("0.####", a.sale->GetBillDataSet()->Value("TOTALMONEY").AsDouble());
        TqxFileDialogs::Save = [&](const std::string&, const std::string&, const std::string&) {
            return (files / "bill.qxp").string();
        };
        ASSERT_NO_THROW(a.sale->ExportBill()) << a.LastTip();
        ASSERT_TRUE(fs::exists(files / "bill.qxp")) << a.LastTip();
    }
    EXPECT_NE(total, "0");
    EXPECT_EQ(test::ReadFile(files / "bill.qxp").substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        << "an Excel 97-2003 workbook";
    {
        // The second installation: its goods are found by code, the bill saved there.
        Client b(second);
        ASSERT_NE(b.sale, nullptr);
        ASSERT_TRUE(b.sale->NewBill()) << b.LastTip();
        ASSERT_NO_THROW(b.Import(files / "bill.qxp")) << b.LastTip();
        EXPECT_EQ(Lines(b.sale, 900000), lines) << b.LastTip();
        // The header comes with it: the same customer, store and handler here.
        EXPECT_EQ(b.sale->GetBillDataSet()->Value("PARTNER_ID").AsInt64Def(0), 10407);
        EXPECT_EQ(b.sale->GetBillDataSet()->Value("OPERATOR_ID").AsInt64Def(0), 10001);
        EXPECT_EQ(FormatFloat("0.####", b.sale->GetBillDataSet()->Value("TOTALMONEY").AsDouble()), total);
        ASSERT_NO_THROW(b.sale->SaveBill()) << b.LastTip();
        ASSERT_FALSE(b.sale->BillCode.empty()) << b.LastTip();
        // As the second server keeps it.
        const int64_t id = b.sale->BillId;
        ASSERT_TRUE(b.sale->NewBill());
        b.sale->OpenBill(id, false);
        EXPECT_EQ(Lines(b.sale, 900000), lines);
        EXPECT_EQ(FormatFloat("0.####", b.sale->GetBillDataSet()->Value("TOTALMONEY").AsDouble()), total);
    }
}
