#include "fuPushMoneyReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "qxActionController.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDateTime.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"
#include "qxQueryAction.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

namespace {

void MonthRange(QDateEdit* begin, QDateEdit* end) {
    const QDate today = QDate::currentDate();
    begin->setDate(QDate(today.year(), today.month(), 1));
    end->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
}

// Runs a stored-procedure report into the table.
void RunReport(const std::string& method, const std::string& name, const TqxQueryParamObject& params,
               data::DataTable& table, ui::DBGridView* view) {
    data::RemoteDataAdapter adapter(*Framework().GetROQueryService());
    adapter.SetGetDataCall(method);
    adapter.GetDataCall().SetParam("ADataSetName", Variant(name));
    adapter.GetDataCall().SetParamValue("AParamList", params.BuildParamList().Value);
    table.DisableControls();
    try {
        adapter.FillTable(table);
    } catch (...) {
        table.EnableControls();
        view->RefreshRows();
        throw;
    }
    table.EnableControls();
    view->RefreshRows();
    if (view->FilteredCount() > 0) view->FocusFirst();
}

double Sum(data::DataTable& t, const char* field, bool employeesOnly) {
    double s = 0;
    if (t.FindField(field) < 0) return 0;
    for (int i = 0; i < t.RecordCount(); ++i) {
        const auto& row = t.RowValues(i);
        if (employeesOnly && t.FindField("ISTYPE") >= 0 &&
            !text::Trim(row.at(static_cast<size_t>(t.FieldIndex("ISTYPE"))).AsStringDef("")).empty())
            continue;
        s += row.at(static_cast<size_t>(t.FieldIndex(field))).AsDoubleDef(0);
    }
    return s;
}

}  // namespace

// ---- report ----

void TqxPushMoneyReportAction::RegisterSelf() {
    RegisterPluginAction(0x07E464E701135078, "销售提成报表", ActionClassOf<TqxPushMoneyReportAction>(),
                         PluginFormClass<TfmPushMoneyReport>(), atPushMoney);
}

TfmPushMoneyReport::TfmPushMoneyReport(TqxActionHandler* owner) : TqxActionForm(owner) {
    auto* l = new QVBoxLayout(ClientArea());
    auto* top = new QHBoxLayout;
    l->addLayout(top);
    edBeginDate = new QDateEdit(ClientArea());
    edBeginDate->setObjectName("edBeginDate");
    edEndDate = new QDateEdit(ClientArea());
    edEndDate->setObjectName("edEndDate");
    MonthRange(edBeginDate, edEndDate);
    InitDateEdits({edBeginDate, edEndDate});
    cbLineMode = new QCheckBox(QStringLiteral("列表方式"), ClientArea());
    cbLineMode->setObjectName("cbLineMode");
    top->addWidget(new QLabel(QStringLiteral("开始日期："), ClientArea()));
    top->addWidget(edBeginDate);
    top->addWidget(new QLabel(QStringLiteral("结束日期："), ClientArea()));
    top->addWidget(edEndDate);
    top->addWidget(cbLineMode);
    top->addStretch();
    cvQuery = new ui::DBGridView(ClientArea());
    cvQuery->setObjectName("gdQuery");
    cvQuery->SetColumns({{"cvIsType", "类标识", "ISTYPE"},
                         {"cvObjectCode", "经手人编码/部门编码", "OBJECTCODE"},
                         {"cvObjectName", "经手人名称/部门名称", "OBJECTNAME"},
                         {"cvSaleCount", "销售数量", "SALE_COUNT"},
                         {"cvSalePrice", "销售均价", "SALE_PRICE"},
                         {"cvSumSale", "折前金额", "SUM_SALE"},
                         {"cvPriceDiscount", "折后均价", "PRICE_DISCOUNT"},
                         {"cvSumWithDiscount", "折后金额", "SUM_WITHDISCOUNT"},
                         {"cvSumDiscount", "折扣额", "SUM_DISCOUNT"},
                         {"cvPriceWithTax", "含税价", "PRICE_WITHTAX"},
                         {"cvSumWithTax", "含税金额", "SUM_WITHTAX"},
                         {"cvSumTax", "税额", "SUM_TAX"},
                         {"cvCostPrice", "成本均价", "COSTPRICE"},
                         {"cvSumCost", "成本金额", "SUM_COST"},
                         {"cvProfit", "毛利", "PROFIT"},
                         {"cvBackMoney", "回款金额", "BACKMONEY"},
                         {"cvGoodsPushMoney", "商品类提成", "GOODSPUSHMONEY"},
                         {"cvEmployeePushMoney", "职员类提成", "EMPLOYEEPUSHMONEY"},
                         {"cvTotalPushMoney", "提成总额", "TOTALPUSHMONEY"},
                         {"cvP6", "扩展属性一", "P6"},
                         {"cvP7", "扩展属性二", "P7"},
                         {"cvP8", "扩展属性三", "P8"},
                         {"cvP9", "扩展属性四", "P9"}});
    cvQuery->SetTable(&cdsQuery);
    cvQuery->Model().RowStyle = [this](int rec, int role) -> QVariant {
        if (role != Qt::FontRole || cdsQuery.FindField("ISTYPE") < 0) return {};
        if (text::Trim(cdsQuery.RowValues(rec).at(static_cast<size_t>(cdsQuery.FieldIndex("ISTYPE"))).AsStringDef(""))
                .empty())
            return {};
        QFont f;
        f.setBold(true);
        return f;
    };
    l->addWidget(cvQuery, 1);
    lbSums = new QLabel(ClientArea());
    lbSums->setObjectName("lbSums");
    l->addWidget(lbSums);
    actQuery = NewAction("actQuery", "查询", [this] { Query(); }, QKeySequence(Qt::Key_F5));
    actShowDetail = NewAction("actShowDetail", "提成明细", [this] { actShowDetailExecute(); }, {}, 253);
    actUp = NewAction("actUp", "上一级", [this] { Up(); });
    cvQuery->setContextMenuPolicy(Qt::ActionsContextMenu);
    cvQuery->addAction(actShowDetail);
    connect(cvQuery, &QAbstractItemView::doubleClicked, this, [this] { RunGuarded([this] { OpenRow(); }); });
    connect(cbLineMode, &QCheckBox::toggled, this, [this] {
        tree_.clear();
        RunGuarded([this] { Query(); });
    });
}

void TfmPushMoneyReport::InitToolBar() {
    AddButtons({actQuickExport}, false);
    AddButton(actQuery, true);
    AddButtons({actShowDetail, actUp}, true);
    AddButton(actGridColumnCustomize, true);
    AddButton(actExit, true);
}

void TfmPushMoneyReport::UpdateActions() {
    TqxActionForm::UpdateActions();
    bool employee = false;
    if (cdsQuery.Active() && !cdsQuery.IsEmpty() && cvQuery->FocusedRecNo() >= 0 && cdsQuery.FindField("ISTYPE") >= 0)
        employee = text::Trim(cvQuery->FocusedValue("ISTYPE").AsStringDef("")).empty();
    actShowDetail->setEnabled(employee);
    actUp->setEnabled(!tree_.empty());
}

void TfmPushMoneyReport::Query() {
    TqxQueryParamObject params;
    params.AddParamMap("STARTDATE", pcMajorOrEqual, edBeginDate);
    params.AddParamMap("ENDDATE", pcLessOrEqual, edEndDate, true);
    params.AddParamMap("TREE_ID", pcEqual, [this] { return Variant(GetFocusedTreeId()); });
    for (const char* flag : {"INCLUDESALEBILL", "INCLUDESALERETURNBILL", "INCLUDERETAILBILL", "INCLUDERETAILRETURNBILL"})
        params.AddParamMap(flag, pcEqual, Variant(1));
    params.AddParamMap("LINEMODE", pcEqual, Variant(cbLineMode->isChecked() ? 1 : 0));
    RunReport("ExecuteQueryBySP", "P_PUSHMONEY_REPORT", params, cdsQuery, cvQuery);
    lbSums->setText(QStringLiteral("共计：%1 个条目    商品类提成：%2    职员类提成：%3    提成总额：%4")
                        .arg(cdsQuery.RecordCount())
                        .arg(Sum(cdsQuery, "GOODSPUSHMONEY", false), 0, 'f', 2)
                        .arg(Sum(cdsQuery, "EMPLOYEEPUSHMONEY", false), 0, 'f', 2)
                        .arg(Sum(cdsQuery, "TOTALPUSHMONEY", false), 0, 'f', 2));
}

void TfmPushMoneyReport::OpenRow() {
    if (cvQuery->FocusedRecNo() < 0) return;
    if (!text::Trim(cvQuery->FocusedValue("ISTYPE").AsStringDef("")).empty()) {
        tree_.push_back(cvQuery->FocusedValue("OBJECTID").AsInt64());
        Query();
        return;
    }
    UpdateActions();
    if (actShowDetail->isEnabled()) ExecuteAction(actShowDetail);
}

void TfmPushMoneyReport::Up() {
    if (tree_.empty()) return;
    tree_.pop_back();
    Query();
}

void TfmPushMoneyReport::actShowDetailExecute() {
    if (cvQuery->FocusedRecNo() < 0) return;
    TqxParams params;
    params.AddParam("p1", cvQuery->FocusedValue("OBJECTID"));
    const QDate b = edBeginDate->date(), e = edEndDate->date();
    params.AddParam("p2", Variant(EncodeDate(b.year(), b.month(), b.day())));
    params.AddParam("p3", Variant(EncodeDate(e.year(), e.month(), e.day())));
    ActionController().ExecuteWithParams("提成明细查询", params);
}

// ---- detail ----

void TqxPushMoneyDetailQueryAction::RegisterSelf() {
    RegisterPluginAction(0x13DDB93401135078, "提成明细查询", ActionClassOf<TqxPushMoneyDetailQueryAction>(),
                         PluginFormClass<TfmPushMoneyDetailQuery>(), atStockReport);
}

bool TqxPushMoneyDetailQueryAction::ExecuteWithParams(const TqxParams& params) {
    const bool result = TqxFormAction::ExecuteWithParams(params);
    auto* form = dynamic_cast<TfmPushMoneyDetailQuery*>(GetActionForm());
    if (!form || params.Count() < 3) return result;
    TqxParams p;
    p.Assign(params);
    form->SetEmployee(p.Items(0).Value.AsInt64Def(-1));
    auto date = [](const Variant& v) {
        const DateParts d = DecodeDateTime(v.AsDateTime());
        return QDate(d.year, d.month, d.day);
    };
    form->edBeginDate->setDate(date(p.Items(1).Value));
    form->edEndDate->setDate(date(p.Items(2).Value));
    form->ExecuteAction(form->actQuery);
    return result;
}

TfmPushMoneyDetailQuery::TfmPushMoneyDetailQuery(TqxActionHandler* owner) : TqxActionForm(owner) {
    auto* l = new QVBoxLayout(ClientArea());
    auto* top = new QHBoxLayout;
    l->addLayout(top);
    edEmployee = new QComboBox(ClientArea());
    edEmployee->setObjectName("edEmployee");
    edEmployee->setMinimumWidth(160);
    edEmployee->addItem(QString(), QVariant());
    try {
        data::DataTable users("EMPLOYEES");
        data::RemoteDataAdapter a(*Framework().GetROBaseInfoService());
        a.SetGetDataCall("GetData");
        a.Fill(users);
        for (users.First(); !users.Eof(); users.Next())
            edEmployee->addItem(QString::fromStdString(users.Value("NAME_").AsStringDef("")),
                                QVariant::fromValue<qlonglong>(users.Value("ID_").AsInt64()));
    } catch (const std::exception&) {
        // an employee passed by the report is added when set
    }
    edBeginDate = new QDateEdit(ClientArea());
    edBeginDate->setObjectName("edBeginDate");
    edEndDate = new QDateEdit(ClientArea());
    edEndDate->setObjectName("edEndDate");
    MonthRange(edBeginDate, edEndDate);
    InitDateEdits({edBeginDate, edEndDate});
    top->addWidget(new QLabel(QStringLiteral("职员名称"), ClientArea()));
    top->addWidget(edEmployee);
    top->addWidget(new QLabel(QStringLiteral("开始日期："), ClientArea()));
    top->addWidget(edBeginDate);
    top->addWidget(new QLabel(QStringLiteral("结束日期："), ClientArea()));
    top->addWidget(edEndDate);
    top->addStretch();
    cvQuery = new ui::DBGridView(ClientArea());
    cvQuery->setObjectName("gdQuery");
    cvQuery->SetColumns({{"cvBeginDate", "开始日期", "APLANBEGINDATE"},
                         {"cvEndDate", "结束日期", "APLANENDDATE"},
                         {"cvPlanName", "提成方案名称", "APLANNAME"},
                         {"cvPlanType", "提成方案类型", "APLANTYPE"},
                         {"cvLimit1", "方案下限", "ALIMIT1"},
                         {"cvLimit2", "方案上限", "ALIMIT2"},
                         {"cvPushRate", "提成比率", "APLANPUSHRATE"},
                         {"cvBaseQty", "提成基数", "ABASEQTY"},
                         {"cvPlanPushMoney", "方案提成金额", "APLANPUSHMONEY"},
                         {"cvPlanRemark", "方案备注", "APLANREMARK"},
                         {"cvSaleQty", "销售数量", "ASALEQTY"},
                         {"cvSaleMoney", "销售金额", "ASALEMONEY"},
                         {"cvBackMoney", "回款金额", "ABACKMONEY"},
                         {"cvPushMoney", "实际提成金额", "APUSHMONEY"},
                         {"cvOperator", "经手人", "AOPERATORNAME"},
                         {"cvGoodsCode", "商品编码", "AGOODSCODE"},
                         {"cvBarCode", "商品条码", "ABARCODE"},
                         {"cvGoodsName", "商品名称", "AGOODSNAME"},
                         {"cvSpecial", "规格", "ASPECIAL"},
                         {"cvUnit", "商品单位", "AUNIT"}});
    cvQuery->SetTable(&cdsQuery);
    l->addWidget(cvQuery, 1);
    lbSums = new QLabel(ClientArea());
    lbSums->setObjectName("lbSums");
    l->addWidget(lbSums);
    actQuery = NewAction("actQuery", "查询", [this] { Query(); }, QKeySequence(Qt::Key_F5));
}

void TfmPushMoneyDetailQuery::InitToolBar() {
    AddButtons({actQuickExport}, false);
    AddButton(actQuery, true);
    AddButton(actGridColumnCustomize, true);
    AddButton(actExit, true);
}

QWidget* TfmPushMoneyDetailQuery::GetFocusControl() { return edEmployee; }

void TfmPushMoneyDetailQuery::SetEmployee(int64_t id) {
    int at = edEmployee->findData(QVariant::fromValue<qlonglong>(id));
    if (at < 0 && id >= 0) {
        edEmployee->addItem(QString::number(id), QVariant::fromValue<qlonglong>(id));
        at = edEmployee->count() - 1;
    }
    edEmployee->setCurrentIndex(std::max(at, 0));
}

void TfmPushMoneyDetailQuery::Query() {
    TqxQueryParamObject params;
    params.AddParamMap("ABEGINDATE", pcMajorOrEqual, edBeginDate);
    params.AddParamMap("AENDDATE", pcLessOrEqual, edEndDate, true);
    // No employee chosen: no condition (every employee).
    if (edEmployee->currentData().isValid())
        params.AddParamMap("AEmployeeId", pcEqual, Variant(static_cast<int64_t>(edEmployee->currentData().toLongLong())));
    RunReport("ExecuteQueryBySp", "P_PUSHMONEYDETAIL_REPORT", params, cdsQuery, cvQuery);
    lbSums->setText(QStringLiteral("共计:%1条明细    实际提成金额：%2")
                        .arg(cdsQuery.RecordCount())
                        .arg(Sum(cdsQuery, "APUSHMONEY", false), 0, 'f', 2));
}

}  // namespace qx
