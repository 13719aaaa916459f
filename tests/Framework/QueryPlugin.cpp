// The query module of the query tests: minimal query windows over the
// framework's query handlers — a sale report run as a stored procedure, a bill
// search run as a dataset with a date range and a typed code, a goods-class tree
// over the sale report and an account tree.
#include <QDateEdit>
#include <QLineEdit>
#include <QVBoxLayout>

#include "qxBuildVersion.h"
#include "qxClientModuleManager.h"
#include "qxDBBandedGridView.h"
#include "qxDBTreeList.h"
#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxQueryPrinter.h"
#include "qxTreeQueryAction.h"

// Registers four query actions, 920001 to 920004, and the windows they open. An action's factory
// builds its window around the handler; the window's constructor gives the handler a data adapter
// and the result table, and its BindParams later fills the handler's parameter list. Handler and
// window refer to each other, so a window cannot be built without its handler. Tree windows also
// hand over a tree and a second table, and must do so before the tree is initialised. The
// controller at the end passes the action classes to the framework.
QX_DEFINE_FILE_VERSION();

using namespace qx;

namespace {

// The months the windows start with: the demo's bills lie in January 2026.
const QDate kFirst(2026, 1, 1), kLast(2026, 1, 31);

// A query window: the result grid "gdQuery" over its own result table, the date
// editors, the interfaces the handler asks for, and the print header fields of
// Config/qxQueryHeaderFooter.xml.
class QueryForm : public QWidget, public IqxQueryForm, public IqxQueryHeaderFooter {
public:
    // `dataset` becomes the name of the result table, either a stored procedure's name or a plain
    // one. `banded` decides the grid's real class, which a subclass that casts grid_ depends on.
    QueryForm(TqxActionHandler* owner, const std::string& dataset, bool banded) : action_(owner), table_(dataset) {
        auto* l = new QVBoxLayout(this);
        begin_ = new QDateEdit(kFirst, this);
        begin_->setObjectName("edBeginDate");
        end_ = new QDateEdit(kLast, this);
        end_->setObjectName("edEndDate");
        for (auto* d : {begin_, end_}) d->setDisplayFormat("yyyy-MM-dd");
        code_ = new QLineEdit(this);
        code_->setObjectName("edCode");
        l->addWidget(begin_);
        l->addWidget(end_);
        l->addWidget(code_);
        grid_ = banded ? new ui::DBBandedGridView(this) : new ui::DBGridView(this);
        grid_->setObjectName("gdQuery");
        l->addWidget(grid_, 1);
        grid_->SetTable(&table_);
        // For a handler that is no query handler the cast gives null, and the window is built
        // without an adapter or a result table.
        if (auto* h = dynamic_cast<TqxQueryActionHandler*>(owner)) {
            h->SetQueryDataAdapter(Framework().DBObject().GetQueryDataAdapter());
            h->SetQueryDataTable(&table_);
        }
    }
    // Null when action_ is not a query handler. The BindParams overrides use the result unchecked,
    // so their windows must be created with a query handler.
    TqxQueryActionHandler* Handler() { return dynamic_cast<TqxQueryActionHandler*>(action_); }

    // IqxBaseForm / IqxActionForm
    TqxActionHandler* GetActionObject() override { return action_; }
    void SetActionObject(TqxActionHandler* h) override { action_ = h; }
    void InitForm() override {}
    ui::BarManager* GetBarManager() override { return bars_; }
    void SetBarManager(ui::BarManager* bars) override { bars_ = bars; }
    QWidget* GetImplObject() override { return this; }
    // Finds a child by the object name set in the constructor ("edBeginDate", "edCode",
    // "gdQuery"); an unknown name gives null. Renaming an editor therefore breaks lookups by name.
    QWidget* GetFormControl(const std::string& name) override {
        return findChild<QWidget*>(QString::fromStdString(name));
    }
    QObject* GetFormComponent(const std::string& name) override {
        return findChild<QObject*>(QString::fromStdString(name));
    }
    void CreateToolBar() override {}
    void InitToolBar() override {}
    void SetControlProperties() override {}
    // Refuses to close between StartQuery and EndQuery, which set and clear querying_.
    bool CanExit() override { return !querying_; }
    QObject* FindAction(const std::string& name) override { return GetFormComponent(name); }
    void SetControlFocus(const std::string& name) override {
        if (QWidget* w = GetFormControl(name)) w->setFocus();
    }
    QTableView* GetExportGrid() override { return grid_; }
    TqxLookAndFeelKind GetUIStyle() override { return 0; }

    // IqxQueryForm
    void BindParams() override {}
    void InitReport(report::Report*) override {}
    QTableView* GetQueryView() override { return grid_; }
    void StartQuery() override { querying_ = true; }
    void EndQuery() override { querying_ = false; }
    bool GetIsQuerying() override { return querying_; }

    // IqxQueryHeaderFooter: the fields of this handler's class, read from the named editors' text.
    void FillHeaderFooter(TqxQueryPagerFields& header, TqxQueryPagerFields&) override {
        // The callback tries a date editor first, then a line editor, and returns nullopt when
        // neither has the name. A date goes out as it is displayed, so the initial begin date
        // gives "2026-01-01". The footer argument is left untouched.
        ReadQueryHeaderFields(QueryClassName(*action_), header, [this](const std::string& name) -> std::optional<std::string> {
            if (auto* d = findChild<QDateEdit*>(QString::fromStdString(name))) return d->text().toStdString();
            if (auto* e = findChild<QLineEdit*>(QString::fromStdString(name))) return e->text().toStdString();
            return std::nullopt;
        });
    }

protected:
    TqxActionHandler* action_;
    ui::BarManager* bars_ = nullptr;
    // One table with two users: the grid shows it, and the query handler gets the same address as
    // its result table.
    data::DataTable table_;
    ui::DBGridView* grid_;
    QDateEdit *begin_, *end_;
    QLineEdit* code_;
    bool querying_ = false;
};

// Band numbers are positions in the list SaleReportForm passes to SetBands. For example cvMoney
// has Band 3, which is 金额, and that entry's 1 points to 销售情况 as the band above it. Reordering the
// bands means renumbering here.
std::vector<ui::GridColumn> SaleColumns() {
    std::vector<ui::GridColumn> cols = {{"cvIsType", "类标识", "ISTYPE"},
                                        {"cvCode", "编码", "OBJECTCODE"},
                                        {"cvName", "名称", "OBJECTNAME"},
                                        {"cvQty", "销售数量", "SALE_COUNT"},
                                        {"cvMoney", "销售金额", "SUM_WITHTAX"},
                                        {"cvCost", "成本金额", "SUM_COST"}};
    cols[1].Band = cols[2].Band = 0;
    cols[3].Band = 2;
    cols[4].Band = cols[5].Band = 3;
    cols[5].Style = &Framework().GetEditStyle("StyleCostSum");
    return cols;
}

// The sale report by goods, run as the stored procedure with the window's dates.
class SaleReportForm : public QueryForm {
public:
    explicit SaleReportForm(TqxActionHandler* owner) : QueryForm(owner, "P_REPORT_SALE_GOODS", true) {
        // The cast is valid because the base constructor was just called with banded = true.
        auto* g = static_cast<ui::DBBandedGridView*>(grid_);
        g->SetColumns(SaleColumns());
        g->SetBands({{"商品信息", -1}, {"销售情况", -1}, {"数量", 1}, {"金额", 1}});
    }
    // Covers all classes: TREE_ID is fixed at -1 and LINEMODE at 1, where GoodsTreeForm takes
    // TREE_ID from its tree and sends LINEMODE 0.
    void BindParams() override {
        auto& p = Handler()->QueryParams();
        p.AddParamMap("STARTDATE", pcEqual, begin_);
        p.AddParamMap("ENDDATE", pcEqual, end_, true);
        p.AddParamMap("TREE_ID", pcEqual, Variant(int64_t(-1)));
        p.AddParamMap("LINEMODE", pcEqual, Variant(1));
    }
};

class SaleReportAction : public TqxQueryActionHandler {
public:
    // The inherited OnInit runs first, so the method name set here is not overwritten by it.
    void OnInit() override {
        TqxQueryActionHandler::OnInit();
        SetQueryMethodName("ExecuteQueryBySP");
    }
    static void RegisterSelf() {
        ActionRepository().RegisterAction(920001, "测试销售报表", ActionClassOf<SaleReportAction>(),
                                          [](TqxActionHandler* h) -> QWidget* { return new SaleReportForm(h); },
                                          atSaleReport);
    }
};

// The bill search over a date range; the code typed is a value, never SQL.
class BillSearchForm : public QueryForm {
public:
    explicit BillSearchForm(TqxActionHandler* owner) : QueryForm(owner, "BillSearch", false) {
        grid_->SetColumns({{"cvBillCode", "单据编号", "BILLCODE"},
                           {"cvBillDate", "单据日期", "BILLDATE"},
                           {"cvTypeName", "单据类型", "BILLTYPENAME"},
                           {"cvMoney", "金额", "TOTALMONEY"}});
    }
    // Both date editors go into one range on BILLDATE, unlike the reports, which pass two separate
    // date parameters. The code is matched with pcLike, not pcEqual.
    void BindParams() override {
        auto& p = Handler()->QueryParams();
        p.AddBetweenMap("BILLDATE", begin_, end_);
        p.AddParamMap("BILLCODE", pcLike, code_);
    }
};

class TqxBillSearchAction : public TqxQueryActionHandler {
public:
    static void RegisterSelf() {
        ActionRepository().RegisterAction(920002, "测试单据查询", ActionClassOf<TqxBillSearchAction>(),
                                          [](TqxActionHandler* h) -> QWidget* { return new BillSearchForm(h); },
                                          atSaleReport);
    }
};

// A tree beside the result: the focused class is the report's TREE_ID.
class TreeForm : public QueryForm {
public:
    // The owner must be a tree query handler, since the cast result is used unchecked. treeTable_
    // is already constructed when the body runs, so its address can be handed over; adapter, table
    // and tree must all be set before InitTree.
    TreeForm(TqxActionHandler* owner, const std::string& dataset) : QueryForm(owner, dataset, false), treeTable_("cdsTree") {
        tree_ = new ui::DBTreeList(this);
        tree_->setObjectName("TypeTree");
        layout()->addWidget(tree_);
        auto* h = dynamic_cast<TqxTreeQueryActionHandler*>(owner);
        h->SetTreeDataAdapter(Framework().DBObject().GetQueryTreeDataAdapter());
        h->SetTreeDataSet(&treeTable_);
        h->SetTreeList(tree_);
        // Connected before InitTree, so a focus change during the first load also reaches the
        // handler. The lambda captures the handler, not the form.
        tree_->OnFocusedNodeChanged = [h](const Variant& before, const Variant& now) { h->TreeNodeChanged(before, now); };
        h->InitTree();
    }
    ui::DBTreeList* tree_;
    data::DataTable treeTable_;
};

class GoodsTreeForm : public TreeForm {
public:
    explicit GoodsTreeForm(TqxActionHandler* owner) : TreeForm(owner, "P_REPORT_SALE_GOODS") {
        grid_->SetColumns(SaleColumns());
    }
    void BindParams() override {
        auto& p = Handler()->QueryParams();
        p.AddParamMap("STARTDATE", pcEqual, begin_);
        p.AddParamMap("ENDDATE", pcEqual, end_, true);
        // Passed as a function, so the focused class is read when the function is called and not
        // when BindParams runs. With no class focused it gives -1, the value SaleReportForm sends;
        // a focused key of 7 gives 7.
        p.AddParamMap("TREE_ID", pcEqual, [this] {
            const Variant k = tree_->FocusedKey();
            return k.IsEmptyOrNull() ? Variant(int64_t(-1)) : k;
        });
        p.AddParamMap("LINEMODE", pcEqual, Variant(0));
    }
};

class GoodsTreeAction : public TqxTreeQueryActionHandler {
public:
    TqxTreeType GetTreeType() const override { return ttGoods; }
    static void RegisterSelf() {
        ActionRepository().RegisterAction(920003, "测试商品类别报表", ActionClassOf<GoodsTreeAction>(),
                                          [](TqxActionHandler* h) -> QWidget* { return new GoodsTreeForm(h); },
                                          atSaleReport);
    }
};

class AccountTreeForm : public TreeForm {
public:
    // Sets no columns and inherits the empty BindParams, so this window adds no query parameters
    // of its own.
    explicit AccountTreeForm(TqxActionHandler* owner) : TreeForm(owner, "P_REPORT_CASHBANK") {}
};

class AccountTreeAction : public TqxTreeQueryActionHandler {
public:
    TqxTreeType GetTreeType() const override { return ttAccount; }
    static void RegisterSelf() {
        ActionRepository().RegisterAction(920004, "测试科目报表", ActionClassOf<AccountTreeAction>(),
                                          [](TqxActionHandler* h) -> QWidget* { return new AccountTreeForm(h); },
                                          atSaleReport);
    }
};

class QueryController : public TqxClientModuleController {
public:
    std::string ModuleName() const override { return "qxQueryTest.Library"; }
    TqxModuleType GetModuleType() const override { return mtMaterialFlow; }
    // The inherited registration runs first. The list names the four action classes that define
    // RegisterSelf above; a new action has to be added here as well.
    void RegisterModuleActions() override {
        TqxClientModuleController::RegisterModuleActions();
        RegisterActions({ActionClassOf<SaleReportAction>(), ActionClassOf<TqxBillSearchAction>(),
                         ActionClassOf<GoodsTreeAction>(), ActionClassOf<AccountTreeAction>()});
    }
};

}  // namespace

// Stands outside the unnamed namespace, yet still sees QueryController because both are in the
// same translation unit.
QX_EXPORT_MODULE_CONTROLLER(QueryController)
