// A business plug-in for the tests, built like the real ones: a repair-fault
// class tree, a fault list with classes and its editor, a plain action window
// and a bill action. Built twice: at the program's version and at another.
#include <QDateEdit>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "fuActionForm.h"
#include "fuBillAction.h"
#include "fuBaseInfo.h"
#include "fuBaseInfoClass.h"
#include "fuBaseInfoEdit.h"
#include "fuQueryAction.h"
#include "fuTreeQueryAction.h"
#include "qxBuildVersion.h"
#include "qxDBGridView.h"
#include "qxPluginLibrary.h"

#if defined(QX_TEST_OTHER_VERSION)
extern "C" __attribute__((used, visibility("default"), section(".qxversion")))
const char qxFileVersion[] = QX_FILE_VERSION_MARKER "4.9.0.1";
#endif

using namespace qx;

namespace {

#if defined(QX_TEST_OTHER_VERSION)
// The other build counts from its own base, so its action ids, base + 1 to base + 8, do not meet
// those of the normal build.
constexpr int64_t kBase = 0x7E57100000000000;
#else
constexpr int64_t kBase = 0x7E57000000000000;
#endif

// The class tree needs no form of its own: the stock class form is registered with it, and the two
// overrides tell it which classes to work on. The type name is the same string that
// TqxTestFaultAction sets as ClassLogicalName, so change both together.
class TqxTestClassAction : public TqxBaseInfoClassFormAction {
public:
    std::string GetClassTypeName() override { return "REPAIRFAULTCLASS"; }
    TqxBaseInfoType BaseInfoType() override { return bitRepairFaultClass; }
    static void RegisterSelf() {
        RegisterPluginAction(kBase + 1, "测试故障类别", ActionClassOf<TqxTestClassAction>(),
                             PluginFormClass<TfmBaseInfoClass>(), atRepair);
    }
};

class TfmTestFaultList : public TfmBaseInfoForm {
public:
    explicit TfmTestFaultList(TqxActionHandler* owner) : TfmBaseInfoForm(owner) {
        // The grid is made here and shown to the base form through GetBaseInfoGridView; rows reach
        // it from the form's cdsMain.
        grid_ = new ui::DBGridView(ListArea);
        grid_->setObjectName("cvFault");
        grid_->SetColumns({{"", "编码", "CODE_"}, {"", "故障名称", "NAME_"}, {"", "拼音码", "PY_"},
                           {"cvId", "Id_", "Id_", false}, {"cvPosIndex", "位置索引", "POSINDEX", false}});
        grid_->SetTable(&cdsMain);
        // ListArea must already have a layout from the base constructor, since the pointer is used
        // unchecked.
        ListArea->layout()->addWidget(grid_);
    }
    ui::DBGridView* GetBaseInfoGridView() override { return grid_; }

private:
    // Qt's widget tree owns the grid once it is in the layout, so there is no delete for it here.
    ui::DBGridView* grid_;
};

class TqxTestFaultAction : public TqxBaseInfoAction {
public:
    void DoInitConfig(TqxBaseInfoConfig& config) override {
        // The base fills the config first; called last, it could overwrite the values set below.
        TqxBaseInfoAction::DoInitConfig(config);
        config.LogicalName = "REPAIRFAULT";
        config.ClassLogicalName = "REPAIRFAULTCLASS";
        config.BaseInfoType = bitRepairFault;
        config.ClassIdField = "REPAIRFAULTCLASSID";
    }
    static void RegisterSelf() {
        // The id kBase + 2 is repeated in TqxTestFaultEditor::GetBaseInfoActionId and must stay
        // equal to it.
        RegisterPluginAction(kBase + 2, "测试维修故障", ActionClassOf<TqxTestFaultAction>(),
                             PluginFormClass<TfmTestFaultList>(), atRepair);
    }
};

class TfmTestFaultEdit : public TfmBaseInfoEdit {
public:
    // The editors are tied to the table by field name. CODE_, NAME_ and PY_ are also columns of
    // the fault list, while ERRORDESC can be seen only here.
    TfmTestFaultEdit() {
        AddFieldEditor("CODE_", "编码", "edCode");
        AddFieldEditor("NAME_", "故障名称", "edName");
        AddFieldEditor("PY_", "拼音码", "edPY");
        AddFieldEditor("ERRORDESC", "故障描述", "edErrorDesc");
    }
};

class TqxTestFaultEditor : public TqxBaseInfoEditor {
public:
    using TqxBaseInfoEditor::TqxBaseInfoEditor;
    int64_t GetBaseInfoActionId() override { return kBase + 2; }
    // A new dialog is made on each call and no pointer to it is kept here, so its lifetime is up
    // to the caller.
    QDialog* GetEditFormClass() override { return new TfmTestFaultEdit; }
    void DoSave() override {
        TqxBaseInfoEditor::DoSave();
        // Whatever changes are still pending after the base's save are sent from here. The null
        // test comes first because HasDelta needs a table; with no table or no changes nothing is
        // sent.
        if (EditTable && EditTable->HasDelta()) DataAdapter->ApplyUpdates(*EditTable);
    }
};

// A plain function window: two editors (one tagged 1) and a grid.
class TfmTestWindow : public TqxActionForm {
public:
    explicit TfmTestWindow(TqxActionHandler* owner) : TqxActionForm(owner) {
        auto* l = new QVBoxLayout(ClientArea());
        auto* a = new QLineEdit(ClientArea());
        a->setObjectName("edFirst");
        auto* b = new QLineEdit(ClientArea());
        b->setObjectName("edTagged");
        // The tag is a dynamic Qt property on the middle editor only; on edFirst and edSecond the
        // same lookup gives an invalid QVariant.
        b->setProperty("tag", 1);
        auto* c = new QLineEdit(ClientArea());
        c->setObjectName("edSecond");
        auto* g = new QTableView(ClientArea());
        g->setObjectName("gdTest");
        // The list type is spelled out because QLineEdit* and QTableView* do not deduce to one
        // element type. The order in the list is the order from top to bottom.
        for (QWidget* w : std::initializer_list<QWidget*>{a, b, c, g}) l->addWidget(w);
        for (QLineEdit* e : {a, b, c}) e->setFixedWidth(200);
    }
    void InitToolBar() override { AddButton(actExit, true); }
};

class TqxTestWindowAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        RegisterPluginAction(kBase + 3, "测试功能窗口", ActionClassOf<TqxTestWindowAction>(),
                             PluginFormClass<TfmTestWindow>(), atRepair);
    }
};

class TqxTestBillAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        // An empty form class is passed here, unlike in the other two bill registrations, which
        // name TfmTestPurchase.
        RegisterPluginBillAction(kBase + 4, "测试维修单据", ActionClassOf<TqxTestBillAction>(), {}, atRepair,
                                 "TestRepairBill", 1);
    }
};

// A bill search over the date range, with the accounting periods among the fast dates.
class TfmTestBillQuery : public TfmQueryAction {
public:
    explicit TfmTestBillQuery(TqxActionHandler* owner) : TfmQueryAction(owner) {
        cdsQuery.SetName("BillSearch");
        SetQueryColumns({{"cvBillCode", "单据编号", "BILLCODE"},
                         {"cvBillDate", "单据日期", "BILLDATE"},
                         {"cvTypeName", "单据类型", "BILLTYPENAME"},
                         {"cvMoney", "金额", "TOTALMONEY"},
                         {"cvBillId", "单据ID", "BILLID", false}});
    }
    void InitToolBar() override { AddButtons({actQuery, actPrint, actPrintPreview, actLocate, actExit}, true); }
    void BindParams() override { QueryParams->AddBetweenMap("BILLDATE", edBeginDate, edEndDate); }
};

class TqxTestPluginQueryAction : public TqxQueryActionHandler {
public:
    bool FillFastDateEditWithMonthBalanceHistory() override { return true; }
    static void RegisterSelf() {
        RegisterPluginAction(kBase + 5, "测试单据查询", ActionClassOf<TqxTestPluginQueryAction>(),
                             PluginFormClass<TfmTestBillQuery>(), atRepair);
    }
};

// Sales by goods class: the report's TREE_ID is the current tree row.
class TfmTestClassReport : public TfmTreeQuery {
public:
    explicit TfmTestClassReport(TqxActionHandler* owner) : TfmTreeQuery(owner) {
        cdsQuery.SetName("P_REPORT_SALE_GOODS");
        SetQueryColumns({{"cvIsType", "类标识", "ISTYPE"},
                         {"cvCode", "编码", "OBJECTCODE"},
                         {"cvName", "名称", "OBJECTNAME"},
                         {"cvQty", "销售数量", "SALE_COUNT"},
                         {"cvObjectId", "ObjectId", "OBJECTID", false}});
    }
    void InitToolBar() override { AddButtons({actQuery, actExit}, true); }
    void BindParams() override {
        // The base binds its own parameters first; the report's are added to them.
        TfmTreeQuery::BindParams();
        QueryParams->AddParamMap("STARTDATE", pcMajorOrEqual, edBeginDate);
        QueryParams->AddParamMap("ENDDATE", pcLessOrEqual, edEndDate, true);
        // TREE_ID is given as a function, so the row is looked up when the value is asked for, not
        // when the parameters are bound. It captures the form, which must outlive its use. If no
        // id is filled in, the default Variant is returned.
        QueryParams->AddParamMap("TREE_ID", pcEqual, [this] {
            Variant id;
            GetFocusedTreeId(id);
            return id;
        });
        for (const char* p : {"INCLUDESALEBILL", "INCLUDESALERETURNBILL", "INCLUDERETAILBILL", "INCLUDERETAILRETURNBILL"})
            QueryParams->AddParamMap(p, pcEqual, Variant(int32_t(1)));
    }
};

class TqxTestPluginTreeAction : public TqxTreeQueryActionHandler {
public:
    TqxTreeType GetTreeType() const override { return ttGoods; }
    static void RegisterSelf() {
        RegisterPluginAction(kBase + 6, "测试类别报表", ActionClassOf<TqxTestPluginTreeAction>(),
                             PluginFormClass<TfmTestClassReport>(), atRepair);
    }
};

// A goods bill on the seeded purchase type, in the shared bill form; its
// operator may give at most 20% off.
class TfmTestPurchase : public TqxBillActionForm {
public:
    TfmTestPurchase(TqxActionHandler* owner, QWidget* parent = nullptr) : TqxBillActionForm(owner, parent) {
        // The limit is the share of the price that must remain, not the reduction: 80 allows 20%
        // off, and 85 would allow 15%.
        Editor().DiscountLimit = [] { return Exact(80); };
    }
};

class TqxTestPurchaseAction : public TqxBillActionHandler {
public:
    void InitConfig() override {
        // The base sets up the bill config first; the flags below are then changed on it.
        TqxBillActionHandler::InitConfig();
        GetBillConfig()->ShowFreight = true;
        GetBillConfig()->AutoRecalc = true;
        GetBillConfig()->CheckHopeDate = true;
        GetBillConfig()->WithPartnerInfo = true;
        GetBillConfig()->ShowStock = true;
    }
    static void RegisterSelf() {
        RegisterPluginBillAction(kBase + 7, "测试进货单", ActionClassOf<TqxTestPurchaseAction>(),
                                 PluginFormClass<TfmTestPurchase>(), atPurchaseBill, "Purchase", 1);
    }
};

// A sale bill paid through the payment box.
class TqxTestSaleAction : public TqxBillActionHandler {
public:
    void InitConfig() override {
        TqxBillActionHandler::InitConfig();
        GetBillConfig()->HasPayment = true;
    }
    static void RegisterSelf() {
        // The sale bill shares the purchase form, so the limit of 80 set in TfmTestPurchase holds
        // for it too.
        RegisterPluginBillAction(kBase + 8, "测试销售单", ActionClassOf<TqxTestSaleAction>(),
                                 PluginFormClass<TfmTestPurchase>(), atSaleBill, "Sale", 1);
    }
};

}  // namespace

// This stands outside the unnamed namespace so that the function has external linkage, while the
// classes it lists stay private to the plug-in. A new action class has to be added to the list
// here as well as given its own RegisterSelf and a free id offset.
TqxPluginDescription qxPluginDescribe() {
    TqxPluginDescription d;
#if defined(QX_TEST_OTHER_VERSION)
    // The other build differs in its module type too, besides its version and its id base.
    d.ModuleType = mtMaterialFlow;
#else
    d.ModuleType = mtRepair;
#endif
    d.Actions = {ActionClassOf<TqxTestClassAction>(), ActionClassOf<TqxTestFaultAction>(),
                 ActionClassOf<TqxTestWindowAction>(), ActionClassOf<TqxTestBillAction>(),
                 ActionClassOf<TqxTestPluginQueryAction>(), ActionClassOf<TqxTestPluginTreeAction>(),
                 ActionClassOf<TqxTestPurchaseAction>(), ActionClassOf<TqxTestSaleAction>()};
    // The key is the same base info type that TqxTestFaultAction puts in its config, which pairs
    // the editor with that list.
    d.Editors = {{bitRepairFault, EditorClassOf<TqxTestFaultEditor>()}};
    return d;
}
