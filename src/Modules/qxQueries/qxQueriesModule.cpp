/*
 * Turns the query definitions of QueryDefs into plugin actions, each with its own report window.
 * qxPluginDescribe hands out one action class per definition, and RegisterQuery ties that class to
 * CreateQueryForm, which builds the grid, the condition editors and the footer and leaves them in
 * the handler's Parts. When a query runs, CheckConditions can stop it, BindParams turns the
 * editors' values into parameters and AfterQuery finishes the loaded rows. The plain and the tree
 * handlers differ in their framework base and share these steps through TqxReportQueryLogic. A
 * call with parameters first fills the window in TakeParams, then runs the same query.
 */
#include "qxQueriesModule.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <utility>

#include "fuQueryColumns.h"
#include "fuQueryConditions.h"
#include "fuTreeQueryAction.h"
#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDateTime.h"
#include "qxDynamicRequest.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"
#include "qxText.h"

namespace qx {

namespace {

// The names become the component names of the lookup editors. Kinds without a case of their own
// share "edLookup", so two such kinds in one window could not be told apart by name.
const char* LookupName(TqxSelectType kind) {
    switch (kind) {
        case stPartner: return "edPartner";
        case stStoreHouse: return "edStorehouse";
        case stUser: return "edEmployee";
        case stBillType: return "edBillType";
        default: return "edLookup";
    }
}

// Null when the handler has no form yet or a form of another class; the callers test for it.
TfmQueryAction* FormOf(TqxQueryActionHandler& h) { return dynamic_cast<TfmQueryAction*>(h.GetActionForm()); }

// A cross cast: the handler class derives from both the framework's handler and the logic, which
// are otherwise unrelated types. Null for a handler without the logic.
TqxReportQueryLogic* LogicOf(TfmQueryAction& f) { return dynamic_cast<TqxReportQueryLogic*>(f.Handler()); }

// Null and empty count as zero, so a missing sum leaves a running balance unchanged.
Currency Money(const Variant& v) { return v.IsEmptyOrNull() ? Currency() : v.AsCurrency(); }

Variant FromQDate(const QDate& d) { return Variant(EncodeDate(d.year(), d.month(), d.day())); }

// The time of day is dropped, as the date editors hold whole days.
QDate ToQDate(const Variant& v) {
    const DateParts p = DecodeDateTime(v.AsDateTime());
    return QDate(p.year, p.month, p.day);
}

// The value of a structure's member answered by an operation.
Variant StructValue(const remoting::Value& v, const char* name) {
    // Names match without regard to case and the first member that has a value wins. Class switch
    // entries and members without a value are passed over; Null means nothing was found, which
    // Money then reads as zero.
    for (const auto& item : v.items)
        if (!item.classSwitch && text::SameText(item.name, name) && !item.value.empty())
            return item.value.front().ToVariant();
    return Variant::Null();
}

// Running balances of a partner's statement from the balance before the period.
void RunningBalances(TfmQueryAction& f, const TqxReportQueryLogic& logic) {
    // Without a chosen partner the id is 0.
    const int64_t id = logic.ConditionValues(f).Lookup(stPartner).AsInt64Def(0);
    const remoting::Value pre =
        TqxDynamicRequest()
            .CallFunc("qxFinanceService", "GetPartnerAccountPremain",
                      {FromQDate(f.edBeginDate->date()), Variant(id), Variant(int64_t(-1)), Variant(ClientConfig().ShopId)})
            .Raw;
    Currency recieve = Money(StructValue(pre, "Recieve")), pay = Money(StructValue(pre, "Pay"));
    if (QLabel* l = logic.Parts.PreRemain)
        l->setText(QString::fromStdString("此前余额  应收：" + FormatFloat("#,##0.00", recieve.ToDouble()) +
                                          "  应付：" + FormatFloat("#,##0.00", pay.ToDouble()) + "  核销后：" +
                                          FormatFloat("#,##0.00", (recieve - pay).ToDouble())));
    data::DataTable& t = f.cdsQuery;
    // Each row is edited and posted below, so the table's notifications and the grid's repainting
    // are held back until all rows are done.
    t.DisableControls();
    f.gdQuery->BeginUpdate();
    // Ends both update locks when the function is left, also by an exception from a row; otherwise
    // the grid would stay frozen. They are released in the reverse order of their taking.
    struct Done {
        TfmQueryAction& f;
        ~Done() {
            f.gdQuery->EndUpdate();
            f.cdsQuery.EnableControls();
        }
    } done{f};
    // The sums accumulate in row order, so the rows must arrive in the statement's order. With 100
    // receivable and 30 payable before the period, a row of RECIEVESUM 50 and PAYSUM 20 gets
    // RECIEVEREMAIN 150, PAYREMAIN 50 and REMAIN 100; the next row goes on from 150 and 50.
    for (t.First(); !t.Eof(); t.Next()) {
        recieve = recieve + Money(t.Value("RECIEVESUM"));
        pay = pay + Money(t.Value("PAYSUM"));
        t.Edit();
        t.SetValue("RECIEVEREMAIN", Variant(recieve));
        t.SetValue("PAYREMAIN", Variant(pay));
        t.SetValue("REMAIN", Variant(recieve - pay));
        t.Post();
    }
    // The balances are computed for display only; dropping the change log keeps them from counting
    // as edits of the data.
    t.ClearDelta();
    t.First();
}

// The window's own way of adding a command to its action list (found by name,
// run through its command handling), for the commands a definition adds.
struct ActionListAccess : TqxActionForm {
    using TqxActionForm::NewAction;
};
// The using declaration makes the inherited member accessible under ActionListAccess, but the
// pointer's type still names the class that declares it. That is why it can be applied to a
// TfmQueryAction, which is no ActionListAccess; no object of the helper is ever created.
auto NewFormAction() { return &ActionListAccess::NewAction; }

void UpdateFooter(TfmQueryAction& f, const TqxQueryWindowParts& parts) {
    if (QLabel* l = parts.Footer) l->setText(QString::fromStdString(GridFooterText(*f.gdQuery, "共计：%d 个条目")));
}

// Opens the detail query of the focused object row; a row of no object opens its bill.
void ShowDetail(TfmQueryAction& f, const TqxQueryDef& def) {
    ui::DBGridView& g = *f.gdQuery;
    // No focused row, for instance in an empty result: nothing to open.
    if (g.FocusedRecNo() < 0) return;
    const bool classRow = f.cdsQuery.FindField("ISTYPE") >= 0 &&
                          !text::Trim(g.FocusedValue("ISTYPE").AsStringDef("")).empty();
    // Result sets name their object either OBJECTID or ID_; the first is preferred. With neither
    // column the id stays Null and the row is treated as one without an object.
    const char* idField = f.cdsQuery.FindField("OBJECTID") >= 0 ? "OBJECTID" : "ID_";
    const Variant id = f.cdsQuery.FindField(idField) >= 0 ? g.FocusedValue(idField) : Variant::Null();
    if (classRow || id.IsEmptyOrNull()) {
        f.ShowRowBill();
        return;
    }
    // Takes over a date still being typed, which the editor would otherwise not have as its value
    // yet.
    for (QDateEdit* e : {f.edBeginDate, f.edEndDate}) e->interpretText();
    const char* nameField = f.cdsQuery.FindField("OBJECTNAME") >= 0 ? "OBJECTNAME" : "NAME_";
    // The names p1 to p4 are the ones TakeParams of the opened query reads: object id, begin date,
    // end date and object name. A summary whose date panel is hidden passes Null dates.
    // isVisibleTo asks for the panel's own state, whether or not the window itself is on screen.
    TqxParams p;
    p.AddParam("p1", id);
    p.AddParam("p2", f.plDateInput->isVisibleTo(&f) ? QueryEditorValue(f.edBeginDate) : Variant::Null());
    p.AddParam("p3", f.plDateInput->isVisibleTo(&f) ? QueryEditorValue(f.edEndDate) : Variant::Null());
    p.AddParam("p4", f.cdsQuery.FindField(nameField) >= 0 ? g.FocusedValue(nameField) : Variant(std::string()));
    // The summary's own conditions go along.
    if (const TqxReportQueryLogic* logic = LogicOf(f))
        for (const auto& [param, value] : ChosenLookups(def, logic->ConditionValues(f))) p.AddParam(param, value);
    ActionController().ExecuteWithParams(def.Detail, p);
}

}  // namespace

// Null for a kind the definition has no editor for, so callers must test the result.
TkzBaseInfoEdit* TqxQueryWindowParts::Lookup(TqxSelectType kind) const {
    const auto it = Lookups.find(kind);
    return it == Lookups.end() ? nullptr : it->second.data();
}

// ---- window ----

QWidget* CreateQueryForm(const TqxQueryDef& def, TqxActionHandler* owner) {
    // The same Tree flag picks the handler class in ActionClasses, so window and handler always
    // match. ConditionValues recognises the tree window by its type.
    TfmQueryAction* f = def.Tree ? new TfmTreeQuery(owner) : new TfmQueryAction(owner);
    f->setObjectName("fmQuery");
    f->cdsQuery.SetName(def.DataSet);
    std::vector<ui::GridColumn> columns;
    std::vector<TqxColumnStyle> styles;
    for (const auto& c : def.Columns) {
        ui::GridColumn column{std::string("cv") + c.Field, c.Caption, c.Field, c.Visible};
        // The column's own style too: the printer and the export read the mask there.
        if (c.Style) column.Style = &Framework().GetEditStyle(c.Style);
        columns.push_back(std::move(column));
        if (c.Style || c.Sum) styles.push_back({c.Field, c.Style, c.Sum});
    }
    f->SetQueryColumns(std::move(columns));
    ApplyColumnStyles(*f->gdQuery, styles);
    TqxQueryWindowParts parts;
    // Parts keeps one editor a kind, and the first one stays: a definition should list a kind only
    // once.
    for (const auto& l : def.Lookups)
        parts.Lookups.emplace(l.Kind, AddLookupCondition(*f, l.Caption, LookupName(l.Kind), l.Kind));
    auto* row = static_cast<QHBoxLayout*>(f->cxGroupBox1->layout());
    if (def.BillSearch) {
        row->addWidget(new QLabel("单据编号：", f->cxGroupBox1));
        auto* code = new QLineEdit(f->cxGroupBox1);
        code->setObjectName("edBillCode");
        code->setFixedWidth(140);
        row->addWidget(code);
        row->addWidget(new QLabel("单据状态：", f->cxGroupBox1));
        auto* status = new QComboBox(f->cxGroupBox1);
        status->setObjectName("edBillStatus");
        // The invalid QVariant marks "no status condition": ConditionValues tests the item's data
        // with isValid, so a 0 for drafts is still a real choice.
        status->addItem("全部", QVariant());
        status->addItem("草稿", 0);
        status->addItem("已过账", 1);
        status->addItem("已红冲", 2);
        row->addWidget(status);
        parts.BillCode = code;
        parts.BillStatus = status;
        QObject::connect(code, &QLineEdit::returnPressed, f, [f] { f->ExecuteAction(f->actQuery); });
    }
    if (def.Statement) {
        auto* pre = new QLabel(f->cxGroupBox1);
        pre->setObjectName("lbPreRemain");
        row->addWidget(pre);
        parts.PreRemain = pre;
    }
    row->addStretch(1);
    // Hiding the panel also tells ShowDetail to pass no dates.
    if (!def.Dates) f->plDateInput->setVisible(false);
    // Bill rows in colour: drafts grey, red-worded bills blue, their red copies red.
    if (std::any_of(def.Columns.begin(), def.Columns.end(),
                    [](const TqxQueryColumn& c) { return text::SameText(c.Field, "BILLSTATUS"); })) {
        // Asked for each row and role while painting; an empty QVariant leaves the default look.
        // SPECIAL_ID is tested first, so a row with SPECIAL_ID 17 and BILLSTATUS 2 turns red, not
        // blue. A row without a status counts as 1 and keeps the default colour.
        f->gdQuery->Model().RowStyle = [f](int recNo, int role) -> QVariant {
            if (role != Qt::ForegroundRole || recNo < 0 || !f->cdsQuery.Active()) return {};
            const auto& values = f->cdsQuery.RowValues(recNo);
            auto value = [&](const char* name) {
                const int i = f->cdsQuery.FindField(name);
                return i >= 0 ? values[static_cast<size_t>(i)] : Variant::Null();
            };
            if (!value("SPECIAL_ID").IsEmptyOrNull() && value("SPECIAL_ID").AsInt64Def(0) != 0) return QColor(Qt::red);
            const int64_t status = value("BILLSTATUS").AsInt64Def(1);
            if (status == 2) return QColor(Qt::blue);
            if (status == 0) return QColor(Qt::darkGray);
            return {};
        };
    }
    auto* footer = new QLabel(f->Panel1);
    footer->setObjectName("lbFooter");
    footer->setWordWrap(true);
    footer->setContentsMargins(6, 2, 6, 2);
    f->Panel1->layout()->addWidget(footer);
    parts.Footer = footer;
    if (def.Detail) {
        // AddButtons looks the command up by this name for the toolbar. The lambda keeps a
        // reference to the definition, which must therefore outlive the window.
        QAction* a = (f->*NewFormAction())("actShowDetail", "明细", [f, &def] { ShowDetail(*f, def); }, {}, 253);
        // Goes in front of the menu's first entry; for an empty menu value(0) is null and the
        // action is simply appended.
        f->GridPopupMenu->insertAction(f->GridPopupMenu->actions().value(0), a);
    }
    f->FormCreate();
    UpdateFooter(*f, parts);
    // Comes last because the move empties the local parts, which UpdateFooter still reads. From
    // here on the handler reaches the editors through its own Parts.
    if (auto* logic = dynamic_cast<TqxReportQueryLogic*>(owner)) logic->Parts = std::move(parts);
    return f;
}

void RegisterQuery(const TqxQueryDef& def, TqxActionClassRef cls) {
    // The factory holds the definition by reference and runs when a window is opened, so the
    // definition must live as long as the registration, as the entries of QueryDefs do.
    RegisterPluginAction(def.Id, def.Caption, cls,
                         [&def](TqxActionHandler* owner) { return CreateQueryForm(def, owner); }, def.Type);
}

// ---- what the handlers share ----

void TqxReportQueryLogic::InitLogic(TqxQueryActionHandler& h) {
    // BySP decides which service method runs the query.
    h.SetQueryMethodName(Def().BySP ? "ExecuteQueryBySP" : "ExecuteQuery");
}

void TqxReportQueryLogic::AddButtons(TqxQueryActionHandler& h) {
    TfmQueryAction* f = FormOf(h);
    if (!f) return;
    f->AddButtons({f->actPrint, f->actPrintPreview, f->actPrintStyles, f->actQuickExport}, false);
    f->AddButton(f->actQuery, true);
    // Present only when the definition names a detail query.
    if (QAction* d = qobject_cast<QAction*>(f->FindAction("actShowDetail"))) f->AddButton(d, true);
    f->AddButtons({f->actLocate, f->actGridColumnCustomize}, true);
    f->AddButton(f->actExit, true);
}

// One snapshot of the window's conditions, used alike by the check, the binding, the statement's
// balances and the detail call, so that they agree. Conditions the definition or window lacks keep
// their default values.
TqxQueryConditionValues TqxReportQueryLogic::ConditionValues(TfmQueryAction& f) const {
    TqxQueryConditionValues v;
    if (Def().Dates) {
        v.BeginDate = QueryEditorValue(f.edBeginDate);
        v.EndDate = QueryEditorValue(f.edEndDate);
    }
    for (const auto& [kind, editor] : Parts.Lookups)
        if (editor) v.Lookups[kind] = QueryEditorValue(editor);
    if (Parts.BillCode) v.BillCode = Parts.BillCode->text().trimmed().toStdString();
    if (Parts.BillStatus && Parts.BillStatus->currentData().isValid())
        v.BillStatus = Variant(int32_t(Parts.BillStatus->currentData().toInt()));
    if (auto* tree = dynamic_cast<TfmTreeQuery*>(&f)) tree->GetFocusedTreeId(v.TreeId);
    // Not from editors: these two were left by TakeParams when another query opened this one.
    v.ObjectId = ObjectId;
    v.Passed = Passed;
    v.ShopId = ClientConfig().ShopId;
    return v;
}

// False stops DoQuery before anything is sent. The user sees the tip and the cursor goes to the
// editor of the missing lookup, if there is one. Without a query window there is nothing to check
// and the query may go on.
bool TqxReportQueryLogic::CheckConditions(TqxQueryActionHandler& h) {
    TfmQueryAction* f = FormOf(h);
    if (!f) return true;
    const TqxMissingCondition missing = MissingCondition(Def(), ConditionValues(*f));
    if (missing.Tip.empty()) return true;
    TqxClientUtils::ShowTip(missing.Tip);
    if (TkzBaseInfoEdit* e = Parts.Lookup(missing.Kind)) e->setFocus();
    return false;
}

void TqxReportQueryLogic::BindParams(TqxQueryActionHandler& h) {
    TqxQueryParamObject& p = h.QueryParams();
    // Cleared on each run, or the conditions of the previous query would add up with the new ones.
    p.Clear();
    TfmQueryAction* f = FormOf(h);
    if (!f) return;
    f->BindParams();
    for (const TqxQueryCondition& c : QueryConditions(Def(), ConditionValues(*f))) {
        // A range carries two values and needs its own call; the other conditions compare with a
        // single value.
        if (c.Condition == pcBetween)
            p.AddBetweenMap(c.Name, c.Value.AsDateTime(), c.EndValue.AsDateTime());
        else
            p.AddParamMap(c.Name, c.Condition, c.Value);
    }
}

// Runs only after a successful load. The balances are filled in before the footer text is made, so
// the footer is built from the finished rows.
void TqxReportQueryLogic::AfterQuery(TqxQueryActionHandler& h) {
    TfmQueryAction* f = FormOf(h);
    if (!f) return;
    if (Def().Statement && f->cdsQuery.Active()) RunningBalances(*f, *this);
    ApplyColumnWidths(*f->gdQuery, {{"ISTYPE", 50}, {"OBJECTCODE", 110}, {"OBJECTNAME", 180}, {"GOODSNAME", 160},
                                    {"PARTNERNAME", 160}, {"BILLCODE", 150}, {"BILLTYPENAME", 110}, {"ITEMKIND", 130},
                                    {"BILLDATE", 150}, {"AUDITTIME", 150}, {"HOPEDATE", 110}, {"REMARK", 200}});
    UpdateFooter(*f, Parts);
}

void TqxReportQueryLogic::TakeParams(TqxQueryActionHandler& h, const TqxParams& params) {
    TfmQueryAction* f = FormOf(h);
    if (!f) return;
    TqxParams p;
    p.Assign(params);
    const TqxQueryDef& d = Def();
    // Conditions from an earlier call must not leak into this one. ObjectId is likewise replaced
    // in the detail branch below, even by Null.
    Passed.clear();
    Variant p1 = Variant::Null(), storehouse = Variant::Null();
    bool dates = false;
    for (int i = 0; i < p.Count(); ++i) {
        const std::string& name = p.Items(i).Name;
        const Variant& v = p.Items(i).Value;
        if (text::SameText(name, "p1")) p1 = v;
        else if (text::SameText(name, "p2") && !v.IsEmptyOrNull()) {
            f->edBeginDate->setDate(ToQDate(v));
            // Only a begin date counts as a given period; an end date alone does not set the flag.
            dates = true;
        } else if (text::SameText(name, "p3") && !v.IsEmptyOrNull())
            f->edEndDate->setDate(ToQDate(v));
        else if (text::SameText(name, "p4")) ObjectName = v.AsStringDef("");
        else if (text::SameText(name, "StoreHouseId")) storehouse = v;
        else if (!text::SameText(name, "RunQuery") && d.IsDetail) Passed.emplace_back(name, v);
    }
    // A detail query keeps the object as a hidden condition and shows its name in the caption: p1
    // = 12 and p4 = "Desk" give ObjectId 12 and the caption followed by "：Desk". A statement
    // instead puts p1 into its visible partner editor, where the user can change it.
    if (d.IsDetail) {
        ObjectId = p1;
        f->lbCaption->setText(QString::fromStdString(std::string(d.Caption) +
                                                     (ObjectName.empty() ? "" : "：" + ObjectName)));
    } else if (d.Statement && !p1.IsEmptyOrNull()) {
        if (TkzBaseInfoEdit* e = Parts.Lookup(stPartner)) e->SetEditValue(p1);
        // Chosen by position: a change in the order of the quick date list changes the period a
        // statement opens with.
        if (!dates) f->edFastDate->setCurrentIndex(6);
    }
    if (!storehouse.IsEmptyOrNull())
        if (TkzBaseInfoEdit* e = Parts.Lookup(stStoreHouse)) e->SetEditValue(storehouse);
    // Last, since the query reads its conditions from the editors and members set above.
    f->ExecuteAction(f->actQuery);
}

// ---- handlers ----

void TqxPlainReportAction::OnInit() {
    TqxQueryActionHandler::OnInit();
    InitLogic(*this);
}

void TqxPlainReportAction::InitToolBar() {
    TqxQueryActionHandler::InitToolBar();
    AddButtons(*this);
}

void TqxPlainReportAction::DoBindParams() { BindParams(*this); }

void TqxPlainReportAction::DoQuery() {
    // The check comes before the framework's query, so a missing condition leaves the shown result
    // as it is.
    if (CheckConditions(*this)) TqxQueryActionHandler::DoQuery();
}

void TqxPlainReportAction::DoQueryData() {
    try {
        TqxQueryActionHandler::DoQueryData();
    } catch (...) {
        // After a failed load the footer is brought in line with what the grid now holds; the
        // exception then goes on to the caller and AfterQuery is skipped.
        if (TfmQueryAction* f = FormOf(*this)) UpdateFooter(*f, Parts);
        throw;
    }
    AfterQuery(*this);
}

bool TqxPlainReportAction::ExecuteWithParams(const TqxParams& params) {
    const bool r = TqxQueryActionHandler::ExecuteWithParams(params);
    // After the base call, since the parameters go into the window's editors; the result is still
    // the base's answer.
    TakeParams(*this, params);
    return r;
}

// The same overrides as in TqxPlainReportAction, repeated because the framework base to call
// differs.
void TqxTreeReportAction::OnInit() {
    TqxTreeQueryActionHandler::OnInit();
    InitLogic(*this);
}

void TqxTreeReportAction::InitToolBar() {
    TqxTreeQueryActionHandler::InitToolBar();
    AddButtons(*this);
}

void TqxTreeReportAction::DoBindParams() { BindParams(*this); }

void TqxTreeReportAction::DoQuery() {
    if (CheckConditions(*this)) TqxTreeQueryActionHandler::DoQuery();
}

void TqxTreeReportAction::DoQueryData() {
    try {
        TqxTreeQueryActionHandler::DoQueryData();
    } catch (...) {
        if (TfmQueryAction* f = FormOf(*this)) UpdateFooter(*f, Parts);
        throw;
    }
    AfterQuery(*this);
}

// Builds a comma-separated list of the account codes whose first character occurs in
// AccountClasses. With "15" the codes 1001, 2202 and 5001 give "1001,5001". The list stays empty
// when the definition names no classes, or the account table is absent, closed or without CODE_.
void TqxTreeReportAction::AccountTreeParentCodeList(std::string& codes) {
    codes.clear();
    const char* classes = Def().AccountClasses;
    data::DataTable* t = classes ? Framework().GetLookupInterface().GetAccountLookupTable() : nullptr;
    const int code = t && t->Active() ? t->FindField("CODE_") : -1;
    for (int i = 0; code >= 0 && i < t->RecordCount(); ++i) {
        const std::string c = t->RowValues(i).at(static_cast<size_t>(code)).AsStringDef("");
        if (!c.empty() && std::string(classes).find(c[0]) != std::string::npos) codes += (codes.empty() ? "" : ",") + c;
    }
}

bool TqxTreeReportAction::ExecuteWithParams(const TqxParams& params) {
    const bool r = TqxTreeQueryActionHandler::ExecuteWithParams(params);
    TakeParams(*this, params);
    return r;
}

// ---- one action class a definition ----

namespace {

// The classes are generated at compile time while the number of definitions is known only at run
// time, so this is a ceiling. Raise it when the definitions outgrow it.
constexpr size_t kMaxQueries = 48;

template <size_t I>
class TqxPlainReportN final : public TqxPlainReportAction {
public:
    const TqxQueryDef& Def() const override { return QueryDefs().at(I); }
    static void RegisterSelf() { RegisterQuery(QueryDefs().at(I), ActionClassOf<TqxPlainReportN>()); }
};

template <size_t I>
class TqxTreeReportN final : public TqxTreeReportAction {
public:
    const TqxQueryDef& Def() const override { return QueryDefs().at(I); }
    static void RegisterSelf() { RegisterQuery(QueryDefs().at(I), ActionClassOf<TqxTreeReportN>()); }
};

template <size_t... I>
std::vector<TqxActionClassRef> ActionClasses(std::index_sequence<I...>) {
    // Both templates are instantiated for each index, but only indexes below n are looked up and
    // added, in the order of the definitions. With 30 definitions, indexes 30 to 47 add nothing.
    std::vector<TqxActionClassRef> out;
    const size_t n = QueryDefs().size();
    ((I < n ? out.push_back(QueryDefs()[I].Tree ? ActionClassOf<TqxTreeReportN<I>>() : ActionClassOf<TqxPlainReportN<I>>())
            : void()),
     ...);
    return out;
}

}  // namespace

}  // namespace qx

using namespace qx;

TqxPluginDescription qxPluginDescribe() {
    static_assert(kMaxQueries > 0);
    // Without this check definitions past the ceiling would silently get no action: a 49th would
    // just be missing.
    if (QueryDefs().size() > kMaxQueries) throw Exception("查询定义过多！");
    TqxPluginDescription d;
    d.ModuleType = mtQuery;
    d.Actions = ActionClasses(std::make_index_sequence<kMaxQueries>{});
    return d;
}
