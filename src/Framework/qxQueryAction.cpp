/*
 * Runs a report query from the window's editors to its result grid. DoQuery clears and rebinds the
 * parameter items, then DoQueryData has PrepareQueryCall turn them into the service's list and
 * fills the table through the adapter. The items hold editors, callbacks or fixed values, and most
 * of these are read only when BuildParamList runs. OnInit must come first, since it makes params_,
 * and the window must have handed over adapter and table before a query. The grid's column
 * controller, its bands and the printer all work on that same result view.
 */
#include "qxQueryAction.h"
#include "qxBillDetailModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <chrono>
#include <cmath>

#include "fuGridCustomize.h"
#include "kzKeyValueEdit.h"
#include "qxBars.h"
#include "qxClientUtils.h"
#include "qxDBBandedGridView.h"
#include "qxDataTable.h"
#include "qxDynamicRequest.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxGridColumnController.h"
#include "qxGridUtils.h"
#include "qxProgressBar.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"
#include "qxRemotingErrors.h"
#include "qxText.h"

namespace qx {

namespace {

// Puts a text in single quotes and doubles the quotes inside it, so that a quote in the value
// can't end the literal early: O'Neil becomes 'O''Neil'.
std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// The floor drops the time of day: 45000.75 is written as day 45000.
std::string DayText(TDateTime d) { return FormatDateTime("yyyy-mm-dd", TDateTime(std::floor(d.value))); }

// True for a QDateEdit only; a plain QDateTimeEdit or a null pointer gives false, which makes
// AddBetweenMap leave the reading to BuildParamList.
bool IsDateEditor(const QWidget* w) { return qobject_cast<const QDateEdit*>(w) != nullptr; }

// A value plus one: the next day for a date, one more for a number.
Variant PlusOne(const Variant& v) {
    // Null stays Null and whole numbers keep their width. A value that is neither a date nor a
    // number, such as a text, comes back unchanged.
    if (v.IsEmptyOrNull()) return v;
    if (auto* d = v.Get<TDateTime>()) return Variant(*d + 1.0);
    if (auto* i = v.Get<int32_t>()) return Variant(*i + 1);
    if (auto* l = v.Get<int64_t>()) return Variant(*l + 1);
    if (v.IsNumeric()) return Variant(v.AsDouble() + 1.0);
    return v;
}

// The date an end editor holds, as a date (texts of a date are read).
Variant AsDate(const Variant& v) {
    if (v.IsEmptyOrNull() || v.Get<TDateTime>()) return v;
    // A number is taken as a day count, the same scale TDateTime holds.
    if (v.IsNumeric()) return Variant(TDateTime(v.AsDouble()));
    return Variant(StrToDateTime(v.AsString()));
}

}  // namespace

// ---- parameter records ----

const PropTable& TqxQueryParamRecord::Table() {
    using C = TqxQueryParamRecord;
    static const PropTable t = PropBuilder<C>(&TqxROTypes::Table())
                                   .Field("ParamName", &C::ParamName)
                                   .Field("Condition", &C::Condition)
                                   .Field("IsBetween", &C::IsBetween)
                                   .Field("IsTextCondition", &C::IsTextCondition)
                                   .Field("ParamValue", &C::ParamValue)
                                   .Field("ParamValue_2", &C::ParamValue_2)
                                   .Build();
    return t;
}

std::vector<TqxQueryParamRecord> TqxQueryParamList::Items() const {
    // The records are copies: changing one does not alter Value, which is what travels.
    std::vector<TqxQueryParamRecord> out(Value.elements.size());
    for (size_t i = 0; i < out.size(); ++i) remoting::ReadRecord(Value.elements[i], out[i]);
    return out;
}

// The answer decides more than the value: BuildParamList leaves out an editor item whose value is
// Null. Spin boxes and check boxes have no Null here, so a 0 or an unticked box is still sent as a
// condition.
Variant QueryEditorValue(const QWidget* w) {
    if (!w) return Variant::Null();
    if (auto* d = qobject_cast<const QDateTimeEdit*>(w)) {
        // Qt shows the special text when the editor stands at its minimum, so the minimum means
        // "no date" here, but only if such a text is set.
        if (!d->specialValueText().isEmpty() && d->dateTime() == d->minimumDateTime()) return Variant::Null();
        if (!d->date().isValid()) return Variant::Null();
        const QDate q = d->date();
        TDateTime v = EncodeDate(q.year(), q.month(), q.day());
        // The time counts only if the editor displays time sections. A date-only editor gives the
        // bare day, whatever time it carries inside.
        if (d->displayedSections() & QDateTimeEdit::TimeSections_Mask) {
            const QTime t = d->time();
            v = v + EncodeTime(t.hour(), t.minute(), t.second(), t.msec()).value;
        }
        return Variant(v);
    }
    // Tested before the Qt kinds below, so the key is answered whichever of them this editor may
    // derive from.
    if (auto* k = dynamic_cast<const TkzBaseInfoEdit*>(w)) return k->EditValue();
    if (auto* s = qobject_cast<const QSpinBox*>(w)) return Variant(static_cast<int32_t>(s->value()));
    if (auto* s = qobject_cast<const QDoubleSpinBox*>(w)) return Variant(s->value());
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        // An editable box without a selected item goes on, because its typed text may still be a
        // value.
        if (c->currentIndex() < 0 && !c->isEditable()) return Variant::Null();
        const QVariant data = c->currentData();
        // Item data wins over the shown text. Both integer kinds are widened to 64 bits, and other
        // data is passed as text.
        if (data.isValid() && c->currentIndex() >= 0) {
            if (data.typeId() == QMetaType::LongLong || data.typeId() == QMetaType::Int)
                return Variant(static_cast<int64_t>(data.toLongLong()));
            return Variant(data.toString().toStdString());
        }
        const QString t = c->currentText();
        return t.isEmpty() ? Variant::Null() : Variant(t.toStdString());
    }
    if (auto* b = qobject_cast<const QCheckBox*>(w)) return Variant(b->isChecked());
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text().isEmpty() ? Variant::Null() : Variant(e->text().toStdString());
    // A widget of another kind counts as empty, so its item is dropped from the list without a
    // message.
    return Variant::Null();
}

// ---- parameter object ----

TqxQueryParamItem& TqxQueryParamObject::Add(const std::string& name, uint8_t kind, TqxCondition condition) {
    // Each item has its own allocation, so the reference returned stays good while items_ grows;
    // Clear ends it.
    auto item = std::make_unique<TqxQueryParamItem>();
    item->ParamName = name;
    item->ItemKind = kind;
    item->Condition = condition;
    items_.push_back(std::move(item));
    return *items_.back();
}

// Only the pointer is kept; the editor is read in BuildParamList. Should the widget be deleted
// before that, the QPointer turns null and the item is left out.
void TqxQueryParamObject::AddParamMap(const std::string& name, TqxCondition condition, QWidget* editor, bool addOne) {
    auto& i = Add(name, TqxQueryParamItem::pkEditor, condition);
    i.Editor = editor;
    i.AddOne = addOne;
}

// The method is called when the list is built, not here. An empty function leaves the item out,
// but a Null that the method returns is sent.
void TqxQueryParamObject::AddParamMap(const std::string& name, TqxCondition condition, std::function<Variant()> method) {
    Add(name, TqxQueryParamItem::pkMethod, condition).ValueMethod = std::move(method);
}

// A fixed value is included in every case, even when it is Null.
void TqxQueryParamObject::AddParamMap(const std::string& name, TqxCondition condition, const Variant& value) {
    Add(name, TqxQueryParamItem::pkValue, condition).Value = value;
}

void TqxQueryParamObject::AddBetweenMap(const std::string& name, QWidget* startEditor, QWidget* endEditor) {
    auto& i = Add(name, TqxQueryParamItem::pkRange, pcBetween);
    i.Editor = startEditor;
    i.EndEditor = endEditor;
    // With two date editors the dates are fixed now, and later changes in the editors go unseen
    // until the items are bound again. A side that is empty now stays Null, and BuildParamList
    // then reads its editor after all.
    if (IsDateEditor(startEditor) && IsDateEditor(endEditor)) {
        i.StartValue = QueryEditorValue(startEditor);
        i.EndValue = QueryEditorValue(endEditor);
    }
}

void TqxQueryParamObject::AddBetweenMap(const std::string& name, TDateTime start, TDateTime end) {
    auto& i = Add(name, TqxQueryParamItem::pkRange, pcBetween);
    i.StartValue = Variant(start);
    i.EndValue = Variant(end);
}

// The text in ConditionText is what marks the item as a text condition. With an empty text it
// would be sent as an ordinary Null value without a name.
void TqxQueryParamObject::AddTextCondition(const std::string& text) {
    auto& i = Add("", TqxQueryParamItem::pkValue, pcEqual);
    i.Value = Variant::Null();
    i.ConditionText = text;
}

// Works in two steps per item: the first switch decides whether the item takes part, the second
// fills its record. The list comes from the server, so building it costs a remote call and can
// fail like one.
TqxQueryParamList TqxQueryParamObject::BuildParamList() const {
    TqxDynamicRequest request;
    TqxQueryParamList list;
    list.Value = request.CallFunc("qxSystemService", "GetQueryParamObject", {Variant(GetParamCount())}).Raw;
    // Taken after the call, from the service that answered it; RecordValue needs this definition
    // to build each "qxQueryParam" element.
    auto lib = request.LastService()->Definition();
    // One element per item is required, since the loop writes by index without a further check.
    if (list.Value.tag != remoting::Tag::Array || static_cast<int>(list.Value.elements.size()) != GetParamCount())
        throw Exception("服务器返回的查询参数列表不正确！");
    // Moves on only for included items, so the filled elements have no gaps: of three items with
    // the second one empty, elements 0 and 1 are filled and element 2 stays as the server made it.
    size_t index = 0;
    for (const auto& item : items_) {
        const TqxQueryParamItem& i = *item;
        bool included = false;
        switch (i.ItemKind) {
            case TqxQueryParamItem::pkEditor:
                included = i.Editor && !QueryEditorValue(i.Editor).IsEmptyOrNull();
                break;
            case TqxQueryParamItem::pkRange:
                // The end alone decides. A range with a start but no end is dropped, while one
                // with an end but no start is sent.
                included = !i.EndValue.IsEmptyOrNull() || (i.EndEditor && !QueryEditorValue(i.EndEditor).IsEmptyOrNull());
                break;
            case TqxQueryParamItem::pkMethod:
                included = static_cast<bool>(i.ValueMethod);
                break;
            default:
                included = true;
        }
        if (!included) continue;
        TqxQueryParamRecord r;
        r.ParamName = i.ParamName;
        r.Condition = static_cast<int32_t>(i.Condition);
        r.IsTextCondition = false;
        switch (i.ItemKind) {
            case TqxQueryParamItem::pkEditor:
                r.ParamValue = QueryEditorValue(i.Editor);
                // Moves the bound up by one, for example 2024-03-31 to 2024-04-01.
                if (i.AddOne) r.ParamValue = PlusOne(r.ParamValue);
                break;
            case TqxQueryParamItem::pkRange: {
                r.IsBetween = true;
                // A start fixed at binding goes as a day. Otherwise the editor's value goes as its
                // own text, and an empty editor gives ''. A range without a start editor falls
                // back to day 0.
                if (i.Editor)
                    r.ParamValue = Quoted(i.StartValue.IsEmptyOrNull() ? QueryEditorValue(i.Editor).AsStringDef("")
                                                                       : DayText(i.StartValue.AsDateTime()));
                else
                    r.ParamValue = Quoted(DayText(i.StartValue.IsEmptyOrNull() ? TDateTime(0) : i.StartValue.AsDateTime()));
                if (!i.EndValue.IsEmptyOrNull()) {
                    // An end of 2024-03-31 goes as '2024-04-01', so times during the last day
                    // still lie below the bound.
                    r.ParamValue_2 = Quoted(DayText(i.EndValue.AsDateTime() + 1.0));
                } else {
                    // The end needs date arithmetic, so unlike the start, a number or text from
                    // the editor is turned into a date first.
                    const Variant end = AsDate(QueryEditorValue(i.EndEditor));
                    r.ParamValue_2 = end.IsEmptyOrNull() ? Variant::Null()
                                                         : Variant(Quoted(DayText(end.AsDateTime() + 1.0)));
                }
                break;
            }
            case TqxQueryParamItem::pkMethod:
                r.ParamValue = i.ValueMethod();
                break;
            default:
                if (!i.ConditionText.empty()) {
                    r.IsTextCondition = true;
                    r.ParamValue = Variant(i.ConditionText);
                } else {
                    r.ParamValue = i.Value;
                }
        }
        list.Value.elements[index++] = remoting::RecordValue(*lib, "qxQueryParam", r);
    }
    return list;
}

// ---- handler ----

TqxQueryPrinterClass& TqxQueryActionHandler::DefaultPrinterClass() {
    // OnInit copies this into the handler, so setting it later reaches only handlers initialised
    // after that.
    static TqxQueryPrinterClass cls;
    return cls;
}

TqxQueryActionHandler::TqxQueryActionHandler() = default;

// columns_ is a QPointer: if the view has already freed the controller it is null, and the delete
// does nothing.
TqxQueryActionHandler::~TqxQueryActionHandler() {
    // The controller hangs on the view; it goes before the window does.
    delete columns_.data();
    // Released here, while the handler's other members still exist, because the printer was made
    // with a reference to this handler.
    printer_.reset();
}

void TqxQueryActionHandler::OnInit() {
    TqxFormAction::OnInit();
    updating_ = false;
    queryMethod_ = "ExecuteQuery";
    params_ = std::make_unique<TqxQueryParamObject>();
    PrinterClass = DefaultPrinterClass();
}

// The wait state is ended on both ways out, and the exception goes on to the caller unchanged.
bool TqxQueryActionHandler::Execute() {
    BeginWait();
    try {
        const bool r = TqxFormAction::Execute();
        EndWait();
        return r;
    } catch (...) {
        EndWait();
        throw;
    }
}

void TqxQueryActionHandler::RegisterPermitTypes(TqxActionDescriptor& d) {
    TqxFormAction::RegisterPermitTypes(d);
    d.AddPermitTypes({ptDo, ptPrintPreview, ptPrint, ptExport, ptExcel}, false);
}

// The order matters: column images are set before the controller is made, and the bands come last
// because they depend on which columns are hidden.
QWidget* TqxQueryActionHandler::CreateActionForm() {
    QWidget* w = TqxFormAction::CreateActionForm();
    if (NeedGridColumnConfig()) {
        BeforeCreateGridColumnController();
        // The query window passes the widths and the order the user drags on.
        if (QTableView* view = QueryView()) columns_ = new TqxGridColumnController(view, GetActionName(), {}, false);
        BandLayout();
    }
    return w;
}

IqxQueryForm* TqxQueryActionHandler::GetFormIntf() { return dynamic_cast<IqxQueryForm*>(GetActionForm()); }

QTableView* TqxQueryActionHandler::QueryView() {
    IqxQueryForm* f = GetFormIntf();
    return f ? f->GetQueryView() : nullptr;
}

void TqxQueryActionHandler::BeforeCreateGridColumnController() {
    auto* view = dynamic_cast<ui::DBGridView*>(QueryView());
    if (!view) return;
    auto& cols = view->Model().Columns();
    for (size_t c = 0; c < cols.size(); ++c) {
        // Only the first visible column with this caption is changed; its value "类" is mapped to
        // image 11 of the small image list.
        if (view->isColumnHidden(static_cast<int>(c)) || !cols[c].Visible || cols[c].Caption != "类标识") continue;
        cols[c].Images = Framework().GetAppHost()->GetSmallImageList();
        cols[c].ShowDescriptions = false;
        cols[c].ImageItems = {{"类", 11}};
        break;
    }
}

// Hides bands that would stand over no visible column. The first pass judges bands by their own
// columns, the second judges parent bands by their children.
void TqxQueryActionHandler::BandLayout() {
    IqxActionForm* f = GetActionFormIntf();
    auto* view = f ? dynamic_cast<ui::DBBandedGridView*>(f->GetFormControl("gdQuery")) : nullptr;
    if (!view) return;
    auto& bands = view->Bands();
    const auto& cols = view->Model().Columns();
    for (size_t b = 0; b < bands.size(); ++b) {
        int placed = 0, shown = 0;
        for (size_t c = 0; c < cols.size(); ++c) {
            if (cols[c].Band != static_cast<int>(b)) continue;
            ++placed;
            if (!view->isColumnHidden(static_cast<int>(c))) ++shown;
        }
        // A band without columns is left as it is here; if it has child bands, the next pass
        // settles it.
        if (placed > 0) bands[b].Visible = shown > 0;
    }
    // Going from the last band to the first settles a nested band before its parent, provided the
    // parent has the lower index. With bands 1 and 2 under band 0, and only band 2 showing a
    // column, band 0 stays visible. For a band with children this result replaces the one from its
    // own columns.
    for (int b = static_cast<int>(bands.size()) - 1; b >= 0; --b) {
        int children = 0, shown = 0;
        for (size_t k = 0; k < bands.size(); ++k) {
            if (bands[k].Parent != b || view->BandLevel(static_cast<int>(k)) <= view->BandLevel(b)) continue;
            ++children;
            if (bands[k].Visible) ++shown;
        }
        if (children > 0) bands[static_cast<size_t>(b)].Visible = shown > 0;
    }
    view->horizontalHeader()->viewport()->update();
}

std::string TqxQueryActionHandler::GetLogicalName() {
    if (!queryTable_) throw Exception("查询数据集没有指定！");
    return queryTable_->Name();
}

void TqxQueryActionHandler::DoQuery() {
    Framework().PostMainWindowMesssage(WM_QUERYRUNNING, 0, 0);
    DoBindParams();
    DoQueryData();
}

void TqxQueryActionHandler::DoBindParams() {
    // The window adds its items anew for every query; without this they would pile up from one run
    // to the next.
    params_->Clear();
    if (IqxQueryForm* f = GetFormIntf()) f->BindParams();
}

// Both parameters must exist in the server's method, and the data set name must be one of the
// string types. This runs before values are set, so a mismatch is reported with the method's name.
void TqxQueryActionHandler::CheckParams() {
    remoting::NamedRequest& call = queryAdapter_->GetDataCall();
    if (!call.HasParam("ADataSetName") || !call.HasParam("AParamList"))
        throw Exception("服务器上的方法定义不正确！方法名：" + queryMethod_);
    for (const auto& p : call.Params())
        if (text::SameText(p.name, "ADataSetName") &&
            !(text::SameText(p.dataType, "String") || text::SameText(p.dataType, "WideString") ||
              text::SameText(p.dataType, "AnsiString") || text::SameText(p.dataType, "Utf8String")))
            throw Exception("查询方法的参数类型不正确！方法名：" + queryMethod_);
}

// SetGetDataCall has to come first, because CheckParams and the two values work on the call it
// sets up. A remoting error there is replaced by a message naming the method.
void TqxQueryActionHandler::PrepareQueryCall() {
    if (!queryAdapter_) throw Exception("查询数据适配器没有指定！");
    try {
        queryAdapter_->SetGetDataCall(queryMethod_);
    } catch (const remoting::ERemotingError&) {
        throw Exception("服务器上的方法定义不正确！方法名：" + queryMethod_);
    }
    CheckParams();
    remoting::NamedRequest& call = queryAdapter_->GetDataCall();
    call.SetParam("ADataSetName", Variant(GetLogicalName()));
    call.SetParamValue("AParamList", params_->BuildParamList().Value);
}

void TqxQueryActionHandler::DoQueryData() {
    const auto started = std::chrono::steady_clock::now();
    IqxActionForm* f = GetActionFormIntf();
    QWidget* grid = f ? f->GetFormControl("gdQuery") : nullptr;
    // Without a "gdQuery" control nothing happens at all: the old result stays open and no time is
    // shown.
    if (!grid) return;
    if (!queryTable_) throw Exception("查询数据集没有指定！");
    auto* view = dynamic_cast<ui::DBGridView*>(grid);
    // The old result goes before the call is prepared, so it can't be taken for the answer to the
    // new parameters if preparing fails.
    queryTable_->Close();
    SimpleProgressBarObject().StartWithTitle(QString::fromUtf8("正在查询数据，请稍候..."));
    queryTable_->DisableControls();
    if (view) view->BeginUpdate();
    // Undoes the three steps above. It runs once on either path: before the rethrow, or after the
    // try block has succeeded.
    auto restore = [&] {
        queryTable_->EnableControls();
        if (view) view->EndUpdate();
        SimpleProgressBarObject().Stop();
    };
    try {
        PrepareQueryCall();
        queryAdapter_->FillTable(*queryTable_);
        // A filter left from the previous result would hide rows of the new one, so it is switched
        // off and emptied after the fill.
        queryTable_->SetFiltered(false);
        queryTable_->SetFilter("");
        DoAfterQueryData();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The time covers the whole run, including the call that fetches the parameter list; 1250 ms
    // is shown as 1.25 seconds. An exception skips it.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    Framework().ShowQueryTime(static_cast<double>(ms.count()) / 1000.0);
}

void TqxQueryActionHandler::DoAfterQueryData() {
    if (!columns_) return;
    // Sets each column's own alignment again after every fill.
    for (auto& p : columns_->ColumnProperties()) columns_->SetAlignment(p, p.Alignment);
}

void TqxQueryActionHandler::DoGridCustomize() {
    if (!columns_) return;
    TfmGridCustomize dialog(*columns_, GetActionForm());
    dialog.setWindowTitle(QString::fromUtf8("列配置"));
    for (const char* name : {"btnMoveUp", "btnMoveDown"})
        if (auto* b = dialog.findChild<QPushButton*>(name)) b->setVisible(CanMoveColumn());
    dialog.exec();
    // The dialog may have changed which columns are shown, so band visibility is worked out again
    // once it closes.
    BandLayout();
}

void TqxQueryActionHandler::GetCostPermitFields(std::vector<std::string>& list) {
    // Cleared first, so a caller's old entries are gone even when there is no grid view.
    list.clear();
    if (auto* view = dynamic_cast<ui::DBGridView*>(QueryView())) list = view->Model().MaskedFields();
}

// Keeps an existing printer unless recreate is set. With no PrinterClass the printer stays null,
// which Print and PrintPreview turn into an exception.
void TqxQueryActionHandler::CreatePrinter(bool recreate) {
    if (recreate) printer_.reset();
    if (!printer_ && PrinterClass) printer_ = PrinterClass(*this);
}

void TqxQueryActionHandler::Print() {
    if (!queryTable_ || !queryTable_->Active()) {
        TqxClientUtils::ShowTip("请先进行查询后再打印！");
        return;
    }
    CreatePrinter(false);
    if (!printer_) throw Exception("打印功能没有载入！");
    // The grid's filter of now, never one left from an earlier preview.
    printer_->SetFilterText(GridFilterText());
    printer_->Print();
}

std::string TqxQueryActionHandler::GridFilterText() {
    auto* view = dynamic_cast<ui::DBGridView*>(QueryView());
    // The filter is read from the view at each call, so the printer gets what the grid shows at
    // that moment.
    return view ? TqxGridViewHelper(*view).GetViewFilterString() : std::string();
}

void TqxQueryActionHandler::PrintPreview() {
    if (!queryTable_ || !queryTable_->Active()) {
        TqxClientUtils::ShowTip("请先进行查询后再打印预览！");
        return;
    }
    CreatePrinter(false);
    if (!printer_) throw Exception("打印功能没有载入！");
    // Set on every preview, since CreatePrinter(false) may hand back a printer that still holds an
    // earlier filter.
    printer_->SetFilterText(GridFilterText());
    printer_->PrintPreview();
}

}  // namespace qx
