// The base-information lists of the menus against one real qxServer: each list
// opens on the shared list window with its class tree and footer, a partner
// and a storehouse are added through the shared edit dialog with the account
// set's extended-property captions, blank names and equal codes are refused by
// the dialog and by the server with the same text, and the new partner is in
// the lookup list a sale chooses from.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWindow>
#include <QDialogButtonBox>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ClientTestSupport.h"
#include "fuBaseInfo.h"
#include "fuBaseInfoEdit.h"
#include "fuMessageDialog.h"
#include "qxActionController.h"
#include "qxActions.h"
#include "qxClientClasses.h"
#include "qxDataStream.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFramework.h"
#include "qxMaterialFlowCompany.h"
#include "qxModules.h"
#include "qxRemoteService.h"
#include "qxText.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

// Drives the client's list windows and edit dialogs against a server that the whole suite shares.
// World prepares the database, starts the server, logs the client in and opens a second channel
// for direct service calls. A test opens a list by its menu caption, runs a scripted dialog
// through one of the list's actions, then checks the list's table, the lookup tables or the
// server's answer. Rows saved by one test remain for the later ones, so names and codes must not
// clash between tests and some checks depend on the order of the tests.
constexpr const char* kDemo = "演示账套";

// Edits the database file directly, as the callback given to RunningServer. CanSameCode = '0' is
// what the tests of refused duplicate codes rest on; the two captions are the ones later expected
// in the column headings and on the cards.
void Prepare(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    for (const char* sql : {"UPDATE SYSCONFIG SET CURVALUE = '0' WHERE NAME_ = 'CanSameCode'",
                            "UPDATE BASEINFOEXPPROPERTIES SET PROPERTYNAME1 = '信用等级' WHERE BASEINFOTYPE = 1",
                            "UPDATE BASEINFOEXPPROPERTIES SET PROPERTYNAME2 = '保价方式' WHERE BASEINFOTYPE = 4"})
        fb::Statement(tr, sql).Execute();
    // Without the commit the server, which has its own connection, would not see these changes.
    tr.Commit();
}

// Member order matters: env is built first and destroyed last, so the client and the second
// channel go away while the server object still exists.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    std::shared_ptr<remoting::RemoteChannel> other;
    World() {
        // The modules must be in the client's directory before the login, which may already load
        // them from there.
        fs::copy_file(QX_BASEINFO_MODULE, c.client / "qxBaseInfo.so");
        fs::copy_file(QX_MATERIALFLOW_PLUGIN, c.client / "qxMaterialFlow.so");
        c.LoginAsAdmin(env.server, kDemo, test::ClientSetup::SystemOnly);
        c.window.show();
        // the login may have loaded them already
        for (const char* m : {"qxBaseInfo.so", "qxMaterialFlow.so"}) try {
                // A throw here is swallowed and the loop goes on to the next module. If a module
                // is really unusable, the tests notice it when Open finds no form.
                c.host.LoadModule((c.client / m).string());
            } catch (const std::exception&) {
            }
        // This channel lets tests call services without the client's dialogs in between. It logs
        // in once here, because SavePartner and the tests' own requests go over it later.
        remoting::ClientOptions o;
        o.port = static_cast<uint16_t>(env.server.Port());
        other = std::make_shared<remoting::RemoteChannel>(o);
        other->SetTarget("127.0.0.1", o.port);
        remoting::NamedRequest r(remoting::RemoteService(other, "LoginService"), "ClientLogin");
        r.SetParam("AUserId", Variant(std::string("0")));
        r.SetParam("APassword", Variant(std::string()));
        r.SetParam("AConnectionName", Variant(std::string(kDemo)));
        r.Execute();
    }
    // "SaveBaseInfo" of one new partner row from another session; the error text or "".
    std::string SavePartner(const std::string& name, const std::string& py, const std::string& code) {
        // Builds a one-row table and sends its delta, as a client's save would, but without the
        // dialog's checks. ID_ is 990001 in every call, so a run has room for one successful save;
        // the test below expects just its last call to succeed.
        data::DataTable t("Partner");
        for (const auto& [f, type] : std::vector<std::pair<const char*, data::DataType>>{
                 {"ID_", data::DataType::Int64}, {"NAME_", data::DataType::String}, {"PY_", data::DataType::String},
                 {"CODE_", data::DataType::String}, {"PARTNERCLASS_ID", data::DataType::Int64}})
            t.AddField(f, type, type == data::DataType::String ? 60 : 0);
        t.Open();
        t.Append();
        t.SetValue("ID_", Variant(int64_t(990001)));
        t.SetValue("NAME_", Variant(name));
        t.SetValue("PY_", Variant(py));
        t.SetValue("CODE_", Variant(code));
        t.SetValue("PARTNERCLASS_ID", Variant(int64_t(10212)));
        // Ends the append, so that the new row is part of the delta taken next.
        t.Post();
        data::DataStreamWriter w;
        w.WriteDelta(t.GetDelta());
        remoting::NamedRequest r(remoting::RemoteService(other, "qxBaseInfoService"), "SaveBaseInfo");
        r.SetParam("ALogicalName", Variant(std::string("Partner")));
        r.SetParam("ADeltaBinary", Variant(w.Finish()));
        try {
            r.Execute();
            return "";
        } catch (const std::exception& e) {
            // Reduced to the bare message and trimmed, so that it can be compared with the
            // dialog's text character by character.
            return text::Trim(GetErrorMessage(e.what()));
        }
    }
};

// Set by SetUpTestSuite and null outside the suite's run; the helpers and the dialog scripts reach
// the server and the client through it.
World* w = nullptr;
using Script = test::ScriptedModals;

// setText alone does not emit textEdited, which Qt sends just for user input, so the signal is
// emitted by hand for code that listens to it. The old text is replaced. A missing editor fails
// the test but returns from this helper alone; the caller carries on.
void Type(QWidget& form, const char* name, const char* text) {
    auto* e = form.findChild<QLineEdit*>(name);
    ASSERT_NE(e, nullptr) << name;
    e->setText(QString::fromUtf8(text));
    emit e->textEdited(QString::fromUtf8(text));
}

// Runs the menu action, then takes the window from the action's descriptor. Gives null when the
// caption is unknown or the window is not the shared list form, so callers assert on the result
// before using it.
TfmBaseInfoForm* Open(const char* caption) {
    EXPECT_TRUE(ActionController().ExecuteAction(caption)) << caption;
    TqxActionDescriptor* d = ActionRepository().GetActionProperties(std::string(caption));
    return d ? dynamic_cast<TfmBaseInfoForm*>(d->ActionForm()) : nullptr;
}

// Creates one World for all the tests of the suite, since starting a server and logging in for
// each test would be repeated work.
class BaseInfoLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // Clears the recorded dialogs and the prepared answer, so checks on messages concern the
    // current test. Rows in the database are not reset.
    void SetUp() override {
        w->c.dialogs.clear();
        w->c.answer = nullptr;
    }
};

}  // namespace

TEST_F(BaseInfoLists, EveryListOfTheMenuOpensOnTheSharedWindowWithItsTreeAndFooter) {
    struct Case {
        const char* caption;
        bool tree;
        const char* unit;
    } cases[] = {{"往来单位", true, "个往来单位"}, {"仓库信息", true, "个仓库"}, {"职员信息", true, "个职员"},
                 {"部门信息", false, "个部门"},   {"厂商信息", true, "个厂商"}};
    for (const auto& c : cases) {
        TfmBaseInfoForm* f = Open(c.caption);
        ASSERT_NE(f, nullptr) << c.caption;
        ASSERT_NE(f->GetBaseInfoGridView(), nullptr) << c.caption;
        // Checks both directions: a list marked true must have classes, and 部门信息 must have none.
        EXPECT_EQ(f->ClassTree->topLevelItemCount() > 0, c.tree) << c.caption;
        // the first class, or every row without a tree
        const int rows = f->GetBaseInfoGridView()->FilteredCount();
        EXPECT_GT(rows, 0) << c.caption;
        // With 3 rows the first case expects "合计：3个往来单位"; the number is the filtered count, not
        // the size of the whole table.
        EXPECT_EQ(f->lblFooter->text().toStdString(), "合计：" + std::to_string(rows) + c.unit) << c.caption;
        ActionController().CloseAction(c.caption, false);
    }
    // A caption without a registered action has no descriptor.
    EXPECT_EQ(ActionRepository().GetActionProperties(std::string("VIP管理")), nullptr);
}

TEST_F(BaseInfoLists, ACustomerAddedInTheDialogIsInTheListAndTheSalesLookup) {
    TfmBaseInfoForm* f = Open("往来单位");
    ASSERT_NE(f, nullptr);
    // the extended-property column takes the account set's caption
    ui::DBGridView* view = f->GetBaseInfoGridView();
    EXPECT_EQ(view->model()->headerData(view->ColumnByName("clExtProp1"), Qt::Horizontal).toString().toStdString(),
              "信用等级");
    QTreeWidgetItem* customers = f->FindNode(10212);
    ASSERT_NE(customers, nullptr);
    // The class clicked here is the one the new partner is expected to get, as the PARTNERCLASS_ID
    // check below shows. The count has to be taken after the click, because the click changes what
    // the list shows.
    f->ClassTreeClick(customers);
    const int before = view->FilteredCount();
    std::string caption, blankTip;
    bool stayed = false;
    {
        // The script must exist before the action that raises the dialog, and the braces end it
        // before the results are checked.
        Script s([&](QDialog& d) {
            // A cast to a reference throws if some other dialog appears, so the script cannot go
            // on with the wrong window.
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            caption = e.findChild<QLabel*>("lbExp1")->text().toStdString();
            // a blank name is refused before anything is sent (an untouched card has nothing to save)
            Type(e, "edLinkMan", "林经理");
            e.ExecuteAction(e.actSaveAndClose);
            stayed = e.isVisible();
            // Read at once, because the refused code further down adds another message and back()
            // would then return that one.
            blankTip = w->c.Texts().empty() ? "" : w->c.Texts().back();
            Type(e, "edFullName", "新星超市");
            Type(e, "edPyCode", "XXCS");
            Type(e, "edCode", "K001");  // the code of 明珠超市: refused
            e.ExecuteAction(e.actSaveAndClose);
            Type(e, "edCode", "K009");
            Type(e, "edLinkMan", "林经理");
            Type(e, "edExp1", "A");
            e.ExecuteAction(e.actSaveAndClose);
            return d.result();
        });
        f->ExecuteAction(f->aiNew);
        EXPECT_EQ(s.shown, 1);
    }
    EXPECT_EQ(caption, "信用等级");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(blankTip, "请输入单位名称!");
    // The message is searched for among all the texts, since the blank-name tip was recorded in
    // the same test.
    const auto said = w->c.Texts();
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& t) {
        return t.find("系统不允许设置重复的编码，请刷新后检查！") != std::string::npos;
    }));
    // Locate also moves the table to the row found, which the Value calls below then read.
    ASSERT_TRUE(f->cdsMain.Locate("NAME_", Variant(std::string("新星超市"))));
    EXPECT_EQ(f->cdsMain.Value("PARTNERCLASS_ID").AsInt64Def(0), 10212);
    EXPECT_EQ(f->cdsMain.Value("LINKMAN").AsStringDef(""), "林经理");
    // Three save attempts, two of them refused, must add exactly one row.
    EXPECT_EQ(view->FilteredCount(), before + 1);
    EXPECT_EQ(f->lblFooter->text().toStdString(), "合计：" + std::to_string(before + 1) + "个往来单位");
    // the partner list a sale chooses from holds the new customer
    data::DataTable* lookup = Framework().GetLookupInterface().FindLookupTable("PARTNER");
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(lookup->Locate("NAME_", Variant(std::string("新星超市"))));
    ActionController().CloseAction("往来单位", false);
}

// Calls the server directly, so these texts are its own and not the dialog's. Each refused call
// has one thing wrong. K100 appears twice: the first call is refused for its blank name, so the
// code is still free for the last call, which must succeed.
TEST_F(BaseInfoLists, TheServerRefusesBlankNamesAndEqualCodesWithTheDialogsTexts) {
    EXPECT_EQ(w->SavePartner("", "X", "K100"), "请输入单位名称!");
    EXPECT_EQ(w->SavePartner("某客户", "MKH", "K002"), "系统不允许设置重复的编码，请刷新后检查！");
    EXPECT_EQ(w->SavePartner("某客户", "MKH", ""), "在系统不允许设置重复的名称的条件下，编码不能为空值，请检查！");
    EXPECT_EQ(w->SavePartner("某客户", "MKH", "K100"), "");
}

TEST_F(BaseInfoLists, AStorehouseAddedInTheDialogIsInTheList) {
    TfmBaseInfoForm* f = Open("仓库信息");
    ASSERT_NE(f, nullptr);
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            Type(e, "edFullName", "二号仓库");
            Type(e, "edPyCode", "EHCK");
            Type(e, "edCode", "09");
            e.ExecuteAction(e.actSaveAndClose);
            return d.result();
        });
        f->ExecuteAction(f->aiNew);
    }
    ASSERT_TRUE(f->cdsMain.Locate("NAME_", Variant(std::string("二号仓库"))));
    // The script never types a shop; the new storehouse must carry the shop of the client's
    // configuration.
    EXPECT_EQ(f->cdsMain.Value("SHOP_ID").AsInt64Def(0), ClientConfig().ShopId);
    ActionController().CloseAction("仓库信息", false);
}

TEST_F(BaseInfoLists, LogisticsListCountsItsCompaniesAndTheDialogRefusesNegativeCreditLimits) {
    TfmBaseInfoForm* f = Open("物流公司信息");
    ASSERT_NE(f, nullptr);
    const int rows = f->GetBaseInfoGridView()->FilteredCount();
    EXPECT_EQ(f->lblFooter->text().toStdString(), "合计：" + std::to_string(rows) + "个物流公司");
    ui::DBGridView* view = f->GetBaseInfoGridView();
    EXPECT_EQ(view->model()->headerData(view->ColumnByName("clExtProp2"), Qt::Horizontal).toString().toStdString(),
              "保价方式");
    std::string group, ext2;
    // Counts visible credit editors and visible labels that mention 信用额度; a bool adds 0 or 1. It
    // has to stay 0, and one stray label would make it 1.
    int creditShown = 0;
    bool iniShown = false;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            if (auto* g = e.findChild<QWidget*>("gbBaseInfo")) group = g->property("title").toString().toStdString();
            ext2 = e.findChild<QLabel*>("lbExp2")->text().toStdString();
            // The credit limits are kept out of sight; the balances are shown.
            for (const char* name : {"edMaxRecieve", "edMaxPay"}) creditShown += e.findChild<QWidget*>(name)->isVisible();
            for (QLabel* l : e.findChildren<QLabel*>())
                if (l->text().contains(QString::fromUtf8("信用额度")) && l->isVisible()) ++creditShown;
            iniShown = e.findChild<QWidget*>("edIniRecieve")->isVisible();
            Type(e, "edFullName", "飞鸟快递");
            Type(e, "edPyCode", "FNKD");
            // The editor is found by name, so it can be filled although it is not visible. Its -1
            // is set back to 0 before edMaxPay gets -5, so that each save attempt has one wrong
            // limit.
            Type(e, "edMaxRecieve", "-1");
            e.ExecuteAction(e.actSaveAndClose);
            Type(e, "edMaxRecieve", "0");
            Type(e, "edMaxPay", "-5");
            e.ExecuteAction(e.actSaveAndClose);
            // Set after both refusals, so it answers the question asked on closing: No discards
            // the card, and the script can end without saving.
            w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
            e.ExecuteAction(e.actClose);
            return d.result();
        });
        f->ExecuteAction(f->aiNew);
        // Put back at once, so that a later question in this test is not answered No as well.
        w->c.answer = nullptr;
    }
    EXPECT_EQ(group, "基础信息");
    EXPECT_EQ(ext2, "保价方式");
    EXPECT_EQ(creditShown, 0);
    EXPECT_TRUE(iniShown);
    EXPECT_TRUE(w->c.Said("应收信用额度不能小于0！"));
    EXPECT_TRUE(w->c.Said("应付信用额度不能小于0！"));
    // Holds as long as this test runs before the next one, which saves a company with this very
    // name.
    EXPECT_FALSE(f->cdsMain.Locate("NAME_", Variant(std::string("飞鸟快递"))));
    ActionController().CloseAction("物流公司信息", false);
}

TEST_F(BaseInfoLists, ALogisticsCompanyUnderAnotherCompanysCodeIsRefusedBeforeItIsSent) {
    TfmBaseInfoForm* f = Open("物流公司信息");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> said;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            Type(e, "edFullName", "飞鸟快递");
            Type(e, "edPyCode", "FNKD");
            Type(e, "edCode", "01");  // 顺达物流's
            e.ExecuteAction(e.actSaveAndClose);
            // Copied between the two attempts, so it holds the messages of the refused save alone.
            said = w->c.Texts();
            Type(e, "edCode", "02");
            e.ExecuteAction(e.actSaveAndClose);
            return d.result();
        });
        f->ExecuteAction(f->aiNew);
    }
    // the dialog's own check: the server's save was never asked
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(text::Trim(said[0]), "系统不允许设置重复的编码，请刷新后检查！");
    // The same card, with the code changed from 01 to 02, is accepted, so the code was the sole
    // reason for the refusal.
    ASSERT_TRUE(f->cdsMain.Locate("NAME_", Variant(std::string("飞鸟快递"))));
    EXPECT_EQ(f->cdsMain.Value("CODE_").AsStringDef(""), "02");
    ActionController().CloseAction("物流公司信息", false);
}

namespace {

// Delivers the key press straight to the given widget and returns after it was handled. No key
// release follows.
void Key(QWidget* to, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
}

// Text typed into an editor of the card as a key press.
void TypeKeys(QWidget& form, const char* name, const char* text) {
    auto* e = form.findChild<QLineEdit*>(name);
    ASSERT_NE(e, nullptr) << name;
    e->setFocus();
    // One event carries the whole text, and the line edit inserts it as typed input, so it emits
    // textEdited itself, unlike in Type. The text goes in at the cursor and replaces nothing,
    // which suits the empty fields of a new card.
    Key(e, Qt::Key_unknown, QString::fromUtf8(text));
}

// The choice one ↓ (or ↑) further in a card's list, as its text without the indent.
std::string Choose(QWidget& form, const char* name, int key) {
    auto* box = form.findChild<QComboBox*>(name);
    // A missing list gives a text such as "(no edClass)" instead of stopping; the caller's
    // comparison then fails and shows it.
    if (!box) return "(no " + std::string(name) + ")";
    box->setFocus();
    Key(box, key);
    return box->currentText().trimmed().toStdString();
}

// Gives 0 when the table or the name is missing, so callers test for a value above 0. Locate moves
// the cursor of a lookup table that others share: read values of a located row before calling this
// for the same table.
int64_t IdOfName(const char* table, const std::string& name) {
    data::DataTable* t = Framework().GetLookupInterface().FindLookupTable(table);
    return t && t->Locate("NAME_", Variant(name)) ? t->Value("ID_").AsInt64Def(0) : 0;
}

}  // namespace

// 往来单位's card shows and edits the partner's class; an untouched new card
// closes without a question.
TEST_F(BaseInfoLists, APartnersCardShowsItsClassAndAnUntouchedNewCardClosesWithoutAsking) {
    TfmBaseInfoForm* f = Open("往来单位");
    ASSERT_NE(f, nullptr);
    QTreeWidgetItem* customers = f->FindNode(10212);
    ASSERT_NE(customers, nullptr);
    f->ClassTreeClick(customers);
    std::string shown, chosen;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            if (auto* box = e.findChild<QComboBox*>("edClass")) shown = box->currentText().trimmed().toStdString();
            // Closed with nothing typed; the check below makes sure that no question about saving
            // was asked.
            e.ExecuteAction(e.actClose);
            return d.result();
        });
        f->ExecuteAction(f->aiNew);
        EXPECT_EQ(s.shown, 1);
    }
    // The card must start on the class clicked in the list, so the name it shows has to lead back
    // to id 10212.
    EXPECT_EQ(IdOfName("PARTNERCLASS", shown), 10212) << shown;
    EXPECT_FALSE(w->c.Said("基本信息数据已经被修改，要保存吗？")) << "an untouched new card is no change";
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            TypeKeys(e, "edFullName", "远方贸易");
            TypeKeys(e, "edCode", "G099");
            // One step up from the class the card starts on. The test does not name the neighbour;
            // it requires a known class other than 10212.
            chosen = Choose(e, "edClass", Qt::Key_Up);
            e.ExecuteAction(e.actSaveAndClose);
            return d.result();
        });
        f->ExecuteAction(f->aiNew);
    }
    const int64_t cls = IdOfName("PARTNERCLASS", chosen);
    EXPECT_GT(cls, 0) << chosen;
    EXPECT_NE(cls, 10212);
    data::DataTable* partners = Framework().GetLookupInterface().FindLookupTable("PARTNER");
    // Looked up in the lookup table and not in the list, because the list was set to class 10212
    // and the partner was saved under another class.
    ASSERT_TRUE(partners && partners->Locate("NAME_", Variant(std::string("远方贸易")))) << w->c.Log();
    EXPECT_EQ(partners->Value("PARTNERCLASS_ID").AsInt64Def(0), cls);
    ActionController().CloseAction("往来单位", false);
}

// 职员信息's card chooses 部门 from the departments and 性别 from 男/女; the
// administrator gives the new employee a login password, typed twice, and the
// employee logs in with it.
TEST_F(BaseInfoLists, AnEmployeesCardChoosesDepartmentAndSexAndTheAdministratorGivesAPassword) {
    TfmBaseInfoForm* f = Open("职员信息");
    ASSERT_NE(f, nullptr);
    std::string sex, department;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            TypeKeys(e, "edFullName", "赵六");
            TypeKeys(e, "edCode", "E099");
            sex = Choose(e, "edSex", Qt::Key_Down);
            department = Choose(e, "edDepartment", Qt::Key_Down);
            e.ExecuteAction(e.actSaveAndClose);
            return d.result();
        });
        f->ExecuteAction(f->aiNew);
    }
    EXPECT_EQ(sex, "男");
    // the departments are the list's classes: the new employee is under the one chosen
    ASSERT_GT(f->ClassTree->topLevelItemCount(), 0) << "类别检索 lists the departments";
    // The chosen department's name is turned into its id, and that id into the tree node. Clicking
    // the node makes the list load the people among whom 赵六 is expected.
    QTreeWidgetItem* node = f->FindNode(IdOfName("DEPARTMENT", department));
    ASSERT_NE(node, nullptr) << department;
    f->ClassTreeClick(node);
    ASSERT_TRUE(f->cdsMain.Locate("NAME_", Variant(std::string("赵六")))) << w->c.Log();
    EXPECT_EQ(f->cdsMain.Value("SEX").AsStringDef(""), "男");
    EXPECT_GT(IdOfName("DEPARTMENT", department), 0) << department;
    EXPECT_EQ(f->cdsMain.Value("DEPARTMENT_ID").AsInt64Def(0), IdOfName("DEPARTMENT", department));
    // Kept for the login at the end, where the employee's id serves as the user id.
    const int64_t id = f->cdsMain.Value("ID_").AsInt64Def(0);

    // 设置密码 on the list, for the administrator; the confirmation must match
    ui::DBGridView* grid = f->GetBaseInfoGridView();
    // FocusRow wants a row of the view, while the table knows a record number. The position in the
    // list of shown records translates between them: for shown records 4, 9, 2 and current record
    // 9 the row is 1.
    const std::vector<int> shown = grid->ShownRecNos();
    const auto at = std::find(shown.begin(), shown.end(), f->cdsMain.RecNo());
    ASSERT_NE(at, shown.end());
    grid->FocusRow(static_cast<int>(at - shown.begin()));
    auto* command = f->findChild<QAction*>("actSetPassword");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isVisible());
    // by key, as 修改密码: it opens on 新密码, Enter moves on, Ctrl+S confirms (a
    // refusal keeps it open on the confirmation), Enter from the last field goes
    // on to 确 定 and presses it; F10 lists 确 定 and 关闭 by their own letters
    bool refused = false;
    std::string focusAtStart, afterEnter, onButton;
    test::CommandMenuSeen menu;
    {
        Script s([&](QDialog& d) {
            // Keys go to the dialog's window from here on, so they land wherever the focus really
            // is; that is why the focus names are recorded between the steps.
            QWindow* win = test::ShowActive(d);
            focusAtStart = test::FocusName();
            test::Keys(win, "zl2026");
            test::Key(win, Qt::Key_Return);
            afterEnter = test::FocusName();
            test::Keys(win, "zl2025");
            menu = test::PressF10(win);
            test::Key(win, Qt::Key_S, Qt::ControlModifier);
            // Three things make up a proper refusal: the dialog is still open, the message was
            // shown, and the focus is on the confirmation field.
            refused = d.isVisible() && w->c.Said("两次输入的新密码不一致，请重新输入！") &&
                      QApplication::focusWidget() == d.findChild<QLineEdit*>("edConfirmPassword");
            // Selects the wrong confirmation, so the next keys replace "zl2025" instead of adding
            // to it.
            test::Key(win, Qt::Key_A, Qt::ControlModifier);
            test::Keys(win, "zl2026");
            test::Key(win, Qt::Key_Return);
            onButton = test::FocusName();
            test::Key(win, Qt::Key_Return);
            return d.result();
        });
        command->trigger();
        EXPECT_EQ(s.shown, 1);
    }
    EXPECT_EQ(focusAtStart, "edNewPassword (QLineEdit)");
    EXPECT_EQ(afterEnter, "edConfirmPassword (QLineEdit)");
    EXPECT_EQ(onButton, "btnOk (QPushButton)");
    ASSERT_TRUE(menu.Shown);
    EXPECT_EQ(menu.Letters["确 定"], QChar('Y')) << ::testing::PrintToString(menu.Captions);
    EXPECT_EQ(menu.Letters["关闭"], QChar('X'));
    EXPECT_TRUE(refused);
    // the list stays on the employee; the tip informs and its title has no dangling dashes
    EXPECT_EQ(grid->FocusedValue("NAME_").AsStringDef(""), "赵六");
    // back() on an empty list is undefined, so the test stops here if no tip was recorded.
    ASSERT_FALSE(w->c.dialogs.empty());
    EXPECT_EQ(w->c.dialogs.back().Text, "密码设置成功，该职员可以用新密码登录！");
    EXPECT_EQ(w->c.dialogs.back().Kind, pdtHint);
    EXPECT_EQ(w->c.dialogs.back().Caption, "青岚远航");
    // the employee logs in with it (the server keeps its salted hash)
    auto login = [&](const char* password) {
        remoting::NamedRequest r(remoting::RemoteService(w->other, "LoginService"), "ClientLogin");
        r.SetParam("AUserId", Variant(std::to_string(id)));
        r.SetParam("APassword", Variant(std::string(password)));
        r.SetParam("AConnectionName", Variant(std::string(kDemo)));
        r.SetParam("AErrorMessage", Variant(std::string()));
        r.Execute();
        return remoting::ScalarOf(r.Result()).AsBool();
    };
    // The mistyped confirmation must not have become the password.
    EXPECT_FALSE(login("zl2025"));
    EXPECT_TRUE(login("zl2026"));
    ActionController().CloseAction("职员信息", false);
}

// 职员信息 by the keys: Down in the department tree moves the highlight and
// the list shows that department's people, as a click on it does.
TEST_F(BaseInfoLists, TheEmployeeListFollowsTheDepartmentHighlightedByTheKeys) {
    TfmBaseInfoForm* f = Open("职员信息");
    ASSERT_NE(f, nullptr);
    f->show();
    // The loop below presses Down twice, so the tree needs more than one department to move to.
    ASSERT_GT(f->ClassTree->topLevelItemCount(), 1);
    f->ClassTree->setFocus();
    // Collects the distinct departments of the listed rows and requires exactly the given one. Ids
    // 3, 3, 5 give {3, 5} and fail; an empty list gives an empty set and fails too.
    auto peopleOf = [&](int64_t department) {
        std::set<int64_t> departments;
        for (int i = 0; i < f->cdsMain.RecordCount(); ++i)
            departments.insert(f->cdsMain.RowValues(i).at(static_cast<size_t>(f->cdsMain.FieldIndex("DEPARTMENT_ID")))
                                   .AsInt64Def(0));
        return departments == std::set<int64_t>{department};
    };
    for (int step = 0; step < 2; ++step) {
        QTreeWidgetItem* before = f->ClassTree->currentItem();
        Key(f->ClassTree, Qt::Key_Down);
        // Lets events queued by the key press run before the list is examined.
        QCoreApplication::processEvents();
        QTreeWidgetItem* now = f->ClassTree->currentItem();
        // If the highlight did not move, the list would still match its old department and the
        // check below would prove nothing.
        ASSERT_NE(now, before);
        const int64_t department = f->NodeId(now);
        SCOPED_TRACE(now->text(0).toStdString());
        EXPECT_EQ(f->cdsMain.RecordCount() > 0, true);
        EXPECT_TRUE(peopleOf(department)) << "the list is the highlighted department's";
    }
    ActionController().CloseAction("职员信息", false);
}

// 往来单位's card of 华联商贸 (no preset) shows "不使用预设售价" and "不使用预设折扣";
// 售价一 chosen with the keys and saved is the shop's preset for him, shown again
// when the card is opened anew; a new partner saved with a preset gets the
// shop's row with nothing owed.
TEST_F(BaseInfoLists, APartnersCardSetsHisPresetPriceKindAndDiscount) {
    TfmBaseInfoForm* f = Open("往来单位");
    ASSERT_NE(f, nullptr);
    f->ClassTreeClick(f->FindNode(10212));
    ui::DBGridView* grid = f->GetBaseInfoGridView();
    ASSERT_TRUE(f->cdsMain.Locate("NAME_", Variant(std::string("华联商贸"))));
    const std::vector<int> shown = grid->ShownRecNos();
    const auto row = std::find(shown.begin(), shown.end(), f->cdsMain.RecNo());
    ASSERT_NE(row, shown.end());
    grid->FocusRow(static_cast<int>(row - shown.begin()));
    // Asks the server for the partner's financial row in shop 2 and joins price kind, discount
    // kind and RECIEVE, for example "1/0/350". Without a row it returns "none". The answer comes
    // from the server, so it shows what was saved and not what the card holds.
    auto stored = [](int64_t partner) {
        remoting::NamedRequest r(remoting::RemoteService(w->other, "qxBaseInfoService"), "GetPartnerFinancialData");
        r.SetParam("APartnerId", Variant(partner));
        r.SetParam("AShopId", Variant(int64_t(2)));
        r.Execute();
        auto t = data::DataStreamReader(remoting::ScalarOf(r.Result()).AsBytes()).ReadTable("PartnerFinacial");
        if (!t || !t->Locate("PARTNER_ID", Variant(partner))) return std::string("none");
        return std::to_string(t->Value("SALEPRICEID").AsInt64Def(-1)) + "/" + std::to_string(t->Value("SALEDISCID").AsInt64Def(-1)) +
               "/" + t->Value("RECIEVE").AsCurrency().ToString();
    };
    // Taken before the card is opened, to check afterwards that saving the preset leaves the
    // amount owed as it was.
    const std::string before = stored(10406);
    std::string price, discount;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            price = e.findChild<QComboBox*>("edSalePrice")->currentText().toStdString();
            discount = e.findChild<QComboBox*>("edSaleDisc")->currentText().toStdString();
            EXPECT_EQ(Choose(e, "edSalePrice", Qt::Key_Down), "售价一");
            e.ExecuteAction(e.actSaveAndClose);
            return d.result();
        });
        f->ExecuteAction(f->aiModify);
        ASSERT_EQ(s.shown, 1);
    }
    EXPECT_EQ(price, "不使用预设售价");
    EXPECT_EQ(discount, "不使用预设折扣");
    // Keeps the part after the last slash: from "0/0/350" it takes "350" and expects "1/0/350".
    // From "none" rfind finds nothing, the position wraps to 0 and the expectation becomes
    // "1/0/none", which no row can match.
    EXPECT_EQ(stored(10406), "1/0/" + before.substr(before.rfind('/') + 1)) << before << ::testing::PrintToString(w->c.Texts());
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            price = e.findChild<QComboBox*>("edSalePrice")->currentText().toStdString();
            e.ExecuteAction(e.actClose);
            return d.result();
        });
        // The row is not focused again, so the list must still stand on the same partner after the
        // save.
        f->ExecuteAction(f->aiModify);
    }
    EXPECT_EQ(price, "售价一");
    // a new customer with 售价一 and the first discount kind
    std::string firstDiscount;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            TypeKeys(e, "edFullName", "新开超市");
            TypeKeys(e, "edCode", "K098");
            Choose(e, "edSalePrice", Qt::Key_Down);
            firstDiscount = Choose(e, "edSaleDisc", Qt::Key_Down);
            e.ExecuteAction(e.actSaveAndClose);
            return d.result();
        });
        f->ExecuteAction(f->aiNew);
    }
    data::DataTable* partners = Framework().GetLookupInterface().FindLookupTable("PARTNER");
    ASSERT_TRUE(partners && partners->Locate("NAME_", Variant(std::string("新开超市")))) << ::testing::PrintToString(w->c.Texts());
    const int64_t created = partners->Value("ID_").AsInt64Def(0);
    // IdOfName gives 0 for an unknown name, hence the check against "0" before the id is used in
    // the expected text.
    const std::string discountOne = std::to_string(IdOfName("DISCNAMES", firstDiscount));
    EXPECT_NE(discountOne, "0") << firstDiscount;
    // Price kind 1, the chosen discount kind, and 0 owed.
    EXPECT_EQ(stored(created), "1/" + discountOne + "/0");
    ActionController().CloseAction("往来单位", false);
}

// 往来单位 on a 1366-pixel window and 商品信息: names, codes and barcodes show whole,
// extension properties nobody filled in are narrow (the list not yet laid out
// by the user).
TEST_F(BaseInfoLists, ListsShowWholeNamesCodesAndBarcodes) {
    // The window belongs to the shared World, so it keeps this size for the tests that follow.
    w->c.window.resize(1366, 768);
    // A node of 0 means that no class is clicked and the list stays as it opened.
    for (const auto& [caption, node] : {std::pair{"往来单位", int64_t(10211)}, {"商品信息", int64_t(0)}}) {
        SCOPED_TRACE(caption);
        TfmBaseInfoForm* f = Open(caption);
        ASSERT_NE(f, nullptr);
        f->show();
        if (QTreeWidgetItem* n = node ? f->FindNode(node) : nullptr) f->ClassTreeClick(n);
        ui::DBGridView* grid = f->GetBaseInfoGridView();
        ASSERT_NE(grid, nullptr);
        ASSERT_GT(grid->FilteredCount(), 0);
        int checked = 0;
        for (int c = 0; c < grid->Model().columnCount(); ++c) {
            if (grid->isColumnHidden(c)) continue;
            // Field names are compared in upper case, so their spelling in the column definitions
            // does not matter.
            const std::string field = text::UpperAscii(grid->Model().Columns()[static_cast<size_t>(c)].Field);
            if (field == "CODE_" || field == "NAME_" || field == "BARCODE") {
                ++checked;
                for (int r = 0; r < grid->model()->rowCount(); ++r) {
                    const QString t = grid->model()->index(r, c).data().toString();
                    // Compares pixels: the column must be at least as wide as the text drawn in
                    // the grid's font.
                    EXPECT_GE(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(t)) << field << " " << t.toStdString();
                }
            } else if (field == "P6" || field == "P7" || field == "P8" || field == "P9") {
                bool empty = true;
                for (int r = 0; r < grid->model()->rowCount(); ++r)
                    empty = empty && grid->model()->index(r, c).data().toString().trimmed().isEmpty();
                // The width limit applies when all the shown cells are blank; one filled cell
                // exempts the column.
                if (empty) {
                    EXPECT_LE(grid->columnWidth(c), 72) << field;
                }
            }
        }
        // Guards against a pass without any check, should the expected columns be hidden or bear
        // other field names.
        EXPECT_GE(checked, 2);
        ActionController().CloseAction(caption, false);
    }
}

// 修改 (Ctrl+E) opens the card of the row the keys moved the list to.
TEST_F(BaseInfoLists, ModifyOpensTheRowTheKeysMovedTo) {
    TfmBaseInfoForm* f = Open("往来单位");
    ASSERT_NE(f, nullptr);
    f->show();
    f->ClassTreeClick(f->FindNode(10212));
    ui::DBGridView* grid = f->GetBaseInfoGridView();
    // Starting on row 0, two presses of Down end on row 2, so three rows are needed.
    ASSERT_GE(grid->FilteredCount(), 3);
    grid->setFocus();
    grid->FocusRow(0);
    Key(grid, Qt::Key_Down);
    Key(grid, Qt::Key_Down);
    // Read from the grid's current row, that is, from what the user sees highlighted, and not from
    // the table's own position.
    const std::string highlighted = grid->model()->index(grid->currentIndex().row(), grid->ColumnByField("NAME_")).data().toString().toStdString();
    std::string shown;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            shown = e.findChild<QLineEdit*>("edFullName")->text().toStdString();
            e.ExecuteAction(e.actClose);
            return d.result();
        });
        f->ExecuteAction(f->aiModify);
        ASSERT_EQ(s.shown, 1);
    }
    // Two empty texts would be equal, so the highlighted name must be shown to hold something.
    EXPECT_FALSE(highlighted.empty());
    EXPECT_EQ(shown, highlighted);
    ActionController().CloseAction("往来单位", false);
}
