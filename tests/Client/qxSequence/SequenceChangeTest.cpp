// The serial change bill of the real serial plug-in against one real qxServer,
// on a demo copy with phones bought into two storehouses (one number carries a
// quote): the old-number list from the storehouse's stock, the chosen row taken,
// the posted rename found by the track query under both numbers, and the
// adjusted price and the goods' extension properties through a save and reload.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ClientTestSupport.h"
#include "fuBillAction.h"
#include "fuQueryAction.h"
#include "fuSequenceCode.h"
#include "fuSequenceFastInput.h"
#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxBillActionExport.h"
#include "qxBillSequenceSupport.h"
#include "qxClientClasses.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxModules.h"
#include "qxPluginLibrary.h"
#include "qxRemoteDataAdapter.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";
constexpr const char* kQuoted = "SN'7";
constexpr int64_t kPhone = 10310, kShop = 10501, kOperator = 10001;

void Exec(fb::Transaction& tr, const std::string& sql) { fb::Statement(tr, sql).Execute(); }

// Phones bought and posted before the server starts: SN001, SN'7 and SN002 into
// storehouse 1, SN-MD1 into the shop's storehouse; the phone's four properties.
void Prepare(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    {
        fb::Transaction tr(att);
        Exec(tr, "UPDATE GOODS SET P6 = '黑色', P7 = '256G', P8 = '双卡', P9 = '国行' WHERE ID_ = 10310");
        auto purchase = [&](int64_t bill, int64_t store, const std::vector<std::string>& codes) {
            const std::string b = std::to_string(bill), s = std::to_string(store), line = std::to_string(bill + 1),
                              n = std::to_string(codes.size());
            Exec(tr, "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, PARTNER_ID, SRCSHOP_ID, "
                     "SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, TOTALMONEY, CURMONEY) VALUES (" +
                         b + ", 'JH-" + b + "', CURRENT_TIMESTAMP, 41, 0, 10401, 2, " + s + ", " + s + ", 0, 0)");
            Exec(tr, "INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, TOTALMONEY, "
                     "INOUT, DESTSTOREHOUSE_ID, SRCSTOREHOUSE_ID) SELECT " +
                         line + ", " + b + ", ID_, BASEGOODSID, RATE, " + n + ", 2500, " + n + " * 2500, 1, " + s +
                         ", " + s + " FROM GOODS WHERE ID_ = 10310");
            int64_t id = bill + 10;
            for (const auto& code : codes) {
                fb::Statement st(tr, "INSERT INTO SEQUENCEDETAIL (ID_, BILLID, BILLDETAILID, GOODSID, SEQUENCECODE) "
                                     "VALUES (:I, :B, :L, 10310, :C)");
                st.Set("I", Variant(id++));
                st.Set("B", Variant(bill));
                st.Set("L", Variant(bill + 1));
                st.Set("C", Variant(code));
                st.Execute();
            }
        };
        purchase(900901, 1, {"SN001", kQuoted, "SN002"});
        purchase(900951, kShop, {"SN-MD1"});
        tr.Commit();
    }
    for (int64_t bill : {900901, 900951}) {
        fb::Transaction tr(att);
        fb::Statement st(tr, "EXECUTE PROCEDURE P_AUDITBILL_EX(:B, 0, '', 0, 1)");
        st.Set("B", Variant(bill));
        st.Execute();
        const std::string error = st.GetString(0);
        tr.Commit();
        ASSERT_EQ(error, "") << bill;
    }
    att.Detach();
}

struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    World() {
        fs::copy_file(QX_SEQUENCE_PLUGIN, c.client / "qxSequence.so");
        c.LoginAsAdmin(env.server, kDemo);
    }
};

World* w = nullptr;

// Runs the body instead of showing a dialog; answers its result.
using Script = test::ScriptedModals;

TqxBillActionForm* ChangeWindow() {
    ClientConfig().BusinessOpened = true;
    ClientConfig().NewBillAfterSave = false;
    ClientConfig().NewBillAfterPost = false;
    if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
    EXPECT_TRUE(ActionController().ExecuteAction("序列号调整单"));
    return dynamic_cast<TqxBillActionForm*>(
        ActionRepository().GetActionProperties(std::string("序列号调整单"))->ActionForm());
}

// A header lookup: the chosen object's id into its field.
void SetHeader(TqxBillActionForm* f, const char* editor, int64_t id) {
    auto* e = f->findChild<QLineEdit*>(editor);
    ASSERT_NE(e, nullptr) << editor;
    const std::string field = e->property(TqxBillDataExchange::kFieldProperty).toString().toStdString();
    if (!f->cdsBill.InEdit()) f->cdsBill.Edit();
    f->cdsBill.SetValue(field, Variant(id));
    f->cdsBill.Post();
    if (auto* k = dynamic_cast<TkzDBBaseInfoEdit*>(e)) k->RefreshFromData();
}

QModelIndex Cell(QTableView* grid, int row, const char* caption) {
    auto* m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QString::fromUtf8(caption))
            return m->index(row, c);
    ADD_FAILURE() << caption;
    return {};
}

std::string Text(QTableView* grid, int row, const char* caption) {
    return Cell(grid, row, caption).data(Qt::DisplayRole).toString().toStdString();
}

// A new bill in storehouse store with n phone lines; the lists that follow each phone closed.
void NewBill(TqxBillActionForm* f, int64_t store, int n) {
    Script closeLists([](QDialog&) { return int(QDialog::Rejected); });
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->ExecuteAction("actNewBill"));
    w->c.answer = nullptr;
    SetHeader(f, "edStoreHouse", store);
    SetHeader(f, "edOperator", kOperator);
    for (int i = 0; i < n; ++i) {
        f->AddDetailGoods("~10310~", 1);
        if (i + 1 < n) f->AppendDetailRow();
    }
}

// The codes the old-number list of a line offers; choose (when not empty) is focused and taken with OK.
struct OldList {
    std::vector<std::string> codes;
    bool readOnly = false;
    int shown = 0;
};
OldList DoubleClickOld(TqxBillActionForm* f, int row, const std::string& choose = "") {
    OldList r;
    Script s([&](QDialog& d) {
        auto& window = dynamic_cast<TfmSequenceCode&>(d);
        data::DataTable& rows = window.Model().Rows();
        int at = -1;
        for (int i = 0; i < rows.RecordCount(); ++i) {
            r.codes.push_back(rows.RowValues(i)[0].AsStringDef(""));
            if (r.codes.back() == choose) at = i;
        }
        r.readOnly = window.Model().ReadOnly;
        if (at < 0) return int(QDialog::Rejected);
        auto* grid = window.findChild<QTableView*>("SequenceGrid");
        grid->selectionModel()->setCurrentIndex(grid->model()->index(at, 1), QItemSelectionModel::ClearAndSelect);
        window.findChild<QPushButton*>("btnOk")->click();
        return window.result();
    });
    auto* grid = f->GetBillGrid();
    emit grid->doubleClicked(Cell(grid, row, "调整前序列号"));
    r.shown = s.shown;
    return r;
}

class SequenceChange : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        w->c.dialogs.clear();
        w->c.answer = nullptr;
    }
    static bool Said(const std::string& text) { return w->c.Said(text); }
};

}  // namespace

TEST_F(SequenceChange, OldNumberListIsTheStorehouseStockAndTheFocusedNumberIsTaken) {
    ASSERT_TRUE(ModuleManager().SequenceLoaded());
    TqxBillActionForm* f = ChangeWindow();
    ASSERT_NE(f, nullptr);
    auto* grid = f->GetBillGrid();
    for (const char* n : {"edPartner", "ckEnableMaterialFlow", "edMaterialFlowCompany", "edMaterialFlowMoney"}) {
        QWidget* e = f->GetFormControl(n);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_TRUE(e->isHidden()) << n << " is no part of a stock bill";
    }

    // the storehouse taken away: no list, the tip
    NewBill(f, 1, 1);
    f->cdsBill.Edit();
    f->cdsBill.SetValue("DESTSTOREHOUSE_ID", Variant::Null());
    f->cdsBill.Post();
    w->c.dialogs.clear();
    EXPECT_EQ(DoubleClickOld(f, 0).shown, 0);
    EXPECT_TRUE(Said("选择序列号必须有确定的仓库，请先选择仓库！")) << ::testing::PrintToString(w->c.Texts());

    // the phone's numbers in storehouse 1 only, the quoted one as it stands; a row other than the first is taken
    NewBill(f, 1, 1);
    // a batch left from an earlier goods entry does not narrow the list
    f->GetBillAction()->GetSequenceProcessor()->BatchId = 999;
    OldList list = DoubleClickOld(f, 0, kQuoted);
    auto codesOf = [](data::DataTable& t) {
        std::set<std::string> r;
        for (t.First(); !t.Eof(); t.Next()) r.insert(t.Value("SEQUENCECODE").AsString());
        return r;
    };
    data::DataTable stock("SerialsInStock");
    QuerySerialsInStock(kPhone, 1, stock);
    const std::set<std::string> offered(list.codes.begin(), list.codes.end());
    EXPECT_EQ(offered, codesOf(stock));
    EXPECT_EQ(offered.size(), list.codes.size());
    for (const char* code : {"SN001", "SN002", kQuoted}) EXPECT_TRUE(offered.count(code)) << code;
    EXPECT_FALSE(offered.count("SN-MD1")) << "the shop's storehouse";
    EXPECT_FALSE(list.readOnly);
    EXPECT_EQ(Text(grid, 0, "调整前序列号"), kQuoted);
    // the change bill keeps its serial table empty: the list writes only the old number
    EXPECT_EQ(f->GetBillAction()->GetBillDataObject()->GetSequenceDetailDataSet()->RecordCount(), 0);

    ASSERT_TRUE(grid->model()->setData(Cell(grid, 0, "调整后序列号"), "SN'8", Qt::EditRole));
    w->c.dialogs.clear();
    EXPECT_TRUE(f->ExecuteAction("actSave"));
    EXPECT_FALSE(f->GetBillAction()->Modified()) << ::testing::PrintToString(w->c.Texts());
    EXPECT_TRUE(f->ExecuteAction("actAudit"));
    ASSERT_EQ(f->GetBillAction()->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    const int64_t bill = f->GetBillAction()->BillId;

    // posted: no stock list, the window cannot be changed
    list = DoubleClickOld(f, 0);
    EXPECT_EQ(list.shown, 1);
    EXPECT_EQ(f->GetBillAction()->GetSequenceProcessor()->Stocks().RecordCount(), 0);
    EXPECT_TRUE(std::none_of(list.codes.begin(), list.codes.end(), [](auto& c) { return c == "SN001"; }));
    EXPECT_TRUE(list.readOnly);
    std::set<std::string> renamed = offered;
    renamed.erase(kQuoted);
    renamed.insert("SN'8");
    QuerySerialsInStock(kPhone, 1, stock);
    EXPECT_EQ(codesOf(stock), renamed);
    ActionController().CloseAction("序列号调整单", false);

    // the track query finds the quoted number as such, under the change bill too; the name sent is trimmed
    ASSERT_TRUE(ActionController().ExecuteAction("序列号跟踪查询"));
    auto* track = dynamic_cast<TfmQueryAction*>(
        ActionRepository().GetActionProperties(std::string("序列号跟踪查询"))->ActionForm());
    ASSERT_NE(track, nullptr);
    struct Search {
        const char* text;
        std::set<std::string> rows;  // code and bill
    };
    const std::string changed = std::to_string(bill);
    for (const Search& s : std::vector<Search>{
             {kQuoted, {"SN'7 900901", "SN'7 " + changed}},
             {"SN'8", {"SN'8 " + changed}},
             {"'", {"SN'7 900901", "SN'7 " + changed, "SN'8 " + changed}},
             {"SN'7' OR ''='", {}},
         }) {
        track->findChild<QLineEdit*>("edSequenceCode")->setText(QString::fromStdString(s.text));
        w->c.dialogs.clear();
        ASSERT_TRUE(track->ExecuteAction(track->actQuery)) << s.text;
        EXPECT_TRUE(w->c.Texts().empty()) << s.text << ": " << ::testing::PrintToString(w->c.Texts());
        std::set<std::string> rows;
        for (track->cdsQuery.First(); !track->cdsQuery.Eof(); track->cdsQuery.Next())
            rows.insert(track->cdsQuery.Value("SEQUENCECODE").AsString() + " " +
                        std::to_string(track->cdsQuery.Value("BILLID").AsInt64Def(0)));
        EXPECT_EQ(rows, s.rows) << s.text;
    }
    EXPECT_EQ(track->Handler()->QueryDataAdapter()->GetDataCall().Param("ADataSetName").ToVariant().AsString(),
              "P_REPORT_SEQUENCETRACK");
    ActionController().CloseAction("序列号跟踪查询", false);
}

TEST_F(SequenceChange, AdjustedPriceAndExtensionPropertiesComeBackAfterSaveAndReload) {
    TqxBillActionForm* f = ChangeWindow();
    ASSERT_NE(f, nullptr);
    auto* grid = f->GetBillGrid();
    NewBill(f, 1, 2);
    for (const char* caption : {"调后价格", "扩展属性一", "扩展属性四", "库存数量", "备 注"})
        EXPECT_FALSE(grid->isColumnHidden(Cell(grid, 0, caption).column())) << caption;
    // the properties are the goods' own: shown, not typed
    EXPECT_EQ(Text(grid, 0, "扩展属性一"), "黑色");
    EXPECT_EQ(Text(grid, 1, "扩展属性四"), "国行");
    EXPECT_FALSE(Cell(grid, 0, "扩展属性二").flags() & Qt::ItemIsEditable);

    const struct {
        const char *old, *fresh, *price;
    } lines[] = {{"SN001", "SN101", "1999.9"}, {"SN002", "SN102", ""}};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(grid->model()->setData(Cell(grid, i, "调整前序列号"), lines[i].old, Qt::EditRole));
        ASSERT_TRUE(grid->model()->setData(Cell(grid, i, "调整后序列号"), lines[i].fresh, Qt::EditRole));
        ASSERT_TRUE(grid->model()->setData(Cell(grid, i, "调后价格"), lines[i].price, Qt::EditRole));
    }
    // a price that is no number is refused and the typed one stays
    w->c.dialogs.clear();
    EXPECT_FALSE(grid->model()->setData(Cell(grid, 0, "调后价格"), "abc", Qt::EditRole));
    EXPECT_FALSE(w->c.Texts().empty());
    const std::string shown = FormatFloat(ClientConfig().PriceFormat, 1999.9);
    EXPECT_EQ(Text(grid, 0, "调后价格"), shown);
    EXPECT_EQ(Text(grid, 1, "调后价格"), "");

    w->c.dialogs.clear();
    EXPECT_TRUE(f->ExecuteAction("actSave"));
    ASSERT_FALSE(f->GetBillAction()->Modified()) << ::testing::PrintToString(w->c.Texts());
    const int64_t bill = f->GetBillAction()->BillId;

    // reloaded from the server: the price as typed, the empty one empty, the properties again
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->ExecuteAction("actNewBill"));
    w->c.answer = nullptr;
    EXPECT_EQ(f->cdsBillDetail.RecordCount(), 0);
    f->GetBillAction()->OpenBill(bill, false);
    ASSERT_EQ(f->cdsBillDetail.RecordCount(), 2);
    std::map<std::string, std::vector<std::string>> back;
    for (int i = 0; i < 2; ++i)
        back[Text(grid, i, "调整前序列号")] = {Text(grid, i, "调整后序列号"), Text(grid, i, "调后价格"),
                                             Text(grid, i, "扩展属性一"), Text(grid, i, "扩展属性二"),
                                             Text(grid, i, "扩展属性三"), Text(grid, i, "扩展属性四")};
    EXPECT_EQ(back["SN001"], (std::vector<std::string>{"SN101", shown, "黑色", "256G", "双卡", "国行"}));
    // an empty price is stored as the column's default
    EXPECT_EQ(back["SN002"], (std::vector<std::string>{"SN102", FormatFloat(ClientConfig().PriceFormat, 0), "黑色",
                                                       "256G", "双卡", "国行"}));
    ASSERT_TRUE(f->cdsBillDetail.Locate("OLDSEQUENCECODE", Variant(std::string("SN001"))));
    EXPECT_EQ(f->cdsBillDetail.Value("PRICE2").AsCurrency().ToDouble(), 1999.9);

    // posting still renames both numbers and leaves the rest of the stock
    EXPECT_TRUE(f->ExecuteAction("actAudit"));
    ASSERT_EQ(f->GetBillAction()->GetBillStatus(), bsAudited) << ::testing::PrintToString(w->c.Texts());
    data::DataTable stock("SerialsInStock");
    QuerySerialsInStock(kPhone, 1, stock);
    std::set<std::string> now;
    for (stock.First(); !stock.Eof(); stock.Next()) now.insert(stock.Value("SEQUENCECODE").AsString());
    EXPECT_TRUE(now.count("SN101") && now.count("SN102"));
    EXPECT_FALSE(now.count("SN001") || now.count("SN002"));
    ActionController().CloseAction("序列号调整单", false);
}
