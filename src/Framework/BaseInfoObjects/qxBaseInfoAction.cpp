/*
 * Runs the list functions for base information: loading, querying, editing, deleting, saving and
 * printing the records, and ordering them by hand. Each load names a server call on the shared
 * DataAdapter, sets its parameters and fills DataTable, so the call must be chosen before the
 * parameters and the fill. Changes gather in the table's change log until they are sent; then the
 * lookups are refreshed and other users of the data are notified. The sorter works on the grid's
 * own table and keeps the manual order in the posindex field, which it saves after every move.
 */
#include "qxBaseInfoAction.h"

#include <cmath>

#include "qxActionController.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "fuGridCustomize.h"
#include "qxDBGridView.h"
#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxGridColumnController.h"
#include "qxGridUtils.h"
#include "qxQueryPrinter.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

namespace {
// Holds a table's controls disabled for a scope and enables them again even when a fill throws. A
// null table is accepted, so callers need not test first.
struct Controls {
    data::DataTable* t;
    explicit Controls(data::DataTable* table) : t(table) {
        if (t) t->DisableControls();
    }
    ~Controls() {
        if (t) t->EnableControls();
    }
};

// Gives -1 for no current record: a null, closed or empty table, or a row without an id. Callers
// test for values of at least 0.
int64_t CurrentId(data::DataTable* t) {
    if (!t || !t->Active() || t->IsEmpty()) return -1;
    return t->Value("id_").AsInt64Def(-1);
}

}  // namespace

// Recognised by the message text, and case matters. A change in the server's wording would make
// DoDeleteCurrent show the raw message instead.
bool IsInUseRefusal(const std::string& message) {
    return message.find("不能删除") != std::string::npos || message.find("FOREIGN KEY") != std::string::npos;
}

TqxBaseInfoAction::TqxBaseInfoAction() = default;
TqxBaseInfoAction::~TqxBaseInfoAction() = default;

void TqxBaseInfoAction::OnInit() {
    TqxFormAction::OnInit();
    DoInitConfig(Config);
    // May be null: DoNewRecord then appends a row in the list itself, and DoEditRecord does
    // nothing.
    EditorClass = BaseInfoEditorFactory().FindEditorClass(BaseInfoType());
}

void TqxBaseInfoAction::DoInitConfig(TqxBaseInfoConfig& config) { config = TqxBaseInfoConfig{}; }

// ---- printing ----

std::unique_ptr<TqxBaseInfoPrinter> TqxBaseInfoAction::GetPrinterClass() {
    return std::make_unique<TqxBaseInfoPrinter>(this, text::UpperAscii(Config.LogicalName));
}

// The printer is made once, but its query settings are copied on every call, so a print follows
// the latest query. SetPrintQuery uses the printer without a test and must come after its
// creation.
TqxBaseInfoPrinter* TqxBaseInfoAction::GetPrinter() {
    if (!Printer) {
        Printer = GetPrinterClass();
        Printer->OnFilterPrintDataSets = [this](data::DataTable& t) { DoFilterPrintDatasets(t); };
    }
    SetPrintQuery();
    return Printer.get();
}

void TqxBaseInfoAction::SetPrintQuery() {
    Printer->QueryType = QueryType;
    // A class query has a class id as its condition and no fields. The list is cleared so that
    // fields of an earlier text query do not linger in the reused printer.
    if (QueryType == biqtClass) {
        Printer->QueryCondition = Variant(QueryClassId);
        Printer->QueryFields.clear();
    } else {
        Printer->QueryCondition = Variant(QueryStr);
        Printer->QueryFields = QueryFields;
    }
    Printer->SortView = GetBaseInfoGridView();
}

void TqxBaseInfoAction::DoPrint() {
    TqxBaseInfoPrinter* p = GetPrinter();
    // The settings made by GetPrinter must be in place before the data is loaded.
    LoadPrintData(*p);
    p->Print();
}

void TqxBaseInfoAction::DoPrintPreview() {
    TqxBaseInfoPrinter* p = GetPrinter();
    LoadPrintData(*p);
    p->PrintPreview();
}

// Makes the print show the rows the grid's filter shows. Any earlier filter is switched off first,
// so an empty grid filter prints all rows.
void TqxBaseInfoAction::DoFilterPrintDatasets(data::DataTable& dataSet) {
    ui::DBGridView* view = GetBaseInfoGridView();
    std::string filter = view ? TqxDBGridViewHelper(*view).GetViewFilterString() : std::string();
    dataSet.SetFiltered(false);
    if (filter.empty()) return;
    BeforeApplyPrintFilter(filter);
    dataSet.SetFilter(filter);
    dataSet.SetFiltered(true);
}

QWidget* TqxBaseInfoAction::CreateActionForm() {
    QWidget* w = TqxFormAction::CreateActionForm();
    if (auto* f = dynamic_cast<IqxBaseInfoForm*>(w); f && f->GetBaseInfoGridView()) {
        ui::DBGridView* view = f->GetBaseInfoGridView();
        GridColumnController = std::make_unique<TqxGridColumnController>(view, GetActionName());
        // The manual order is used only if the grid has the position column and the table has the
        // field.
        if (view->ColumnByName("cvPosIndex") >= 0 && DataTable && DataTable->FindField("posindex") >= 0)
            DataTable->SetSort("posindex");
    }
    return w;
}

bool TqxBaseInfoAction::Execute() {
    BeginWait();
    bool r = false;
    try {
        r = TqxFormAction::Execute();
    } catch (...) {
        // The wait must end on the exception path as well, before the error travels on.
        EndWait();
        throw;
    }
    EndWait();
    if (auto* f = GetFormIntf()) f->FocusFirstNode();
    return r;
}

void TqxBaseInfoAction::RegisterPermitTypes(TqxActionDescriptor& d) {
    TqxFormAction::RegisterPermitTypes(d);
    DoRegisterNewPermitTypes(d);
    DoRegisterEditPermitTypes(d);
    DoRegisterPrintPermitTypes(d);
    d.PermitTypes().AddType(ptExcel);
}
void TqxBaseInfoAction::DoRegisterNewPermitTypes(TqxActionDescriptor& d) { d.PermitTypes().AddType(ptNew); }
void TqxBaseInfoAction::DoRegisterEditPermitTypes(TqxActionDescriptor& d) {
    d.PermitTypes().AddTypes({ptEdit, ptDelete}, false);
}
void TqxBaseInfoAction::DoRegisterPrintPermitTypes(TqxActionDescriptor& d) {
    d.PermitTypes().AddTypes({ptPrint, ptPrintPreview}, false);
}

void TqxBaseInfoAction::DoGridCustomize() {
    // The column controller exists only for a form with a grid. Changes made in the dialog count
    // only after it is accepted.
    if (!GridColumnController) return;
    TfmGridCustomize dialog(*GridColumnController);
    if (RunModal(dialog) == QDialog::Accepted) dialog.Apply();
}

IqxBaseInfoForm* TqxBaseInfoAction::GetFormIntf() { return dynamic_cast<IqxBaseInfoForm*>(form_.data()); }

ui::DBGridView* TqxBaseInfoAction::GetBaseInfoGridView() {
    auto* f = GetFormIntf();
    return f ? f->GetBaseInfoGridView() : nullptr;
}

void TqxBaseInfoAction::RefreshAlignment() {
    if (auto* v = GetBaseInfoGridView()) v->RefreshRows();
}

void TqxBaseInfoAction::DoOpenDataSet() {
    // An open table is left as it is, so calling this again does not reload; DoRefresh is the way
    // to do that.
    if (!DataTable || DataTable->Active() || DataTable->Name().empty() || !DataAdapter) return;
    {
        Controls c(DataTable);
        DataAdapter->SetGetDataCall("GetData");
        DataAdapter->Fill(*DataTable);
        RefreshAlignment();
    }
    if (Config.HasTree() && ClassTreeTable && DataAdapter) {
        Controls c(ClassTreeTable);
        // The test above covers the list alone; the tree may still be open and is closed before it
        // is filled.
        ClassTreeTable->Close();
        DataAdapter->SetGetDataCall("GetData");
        DataAdapter->Fill(*ClassTreeTable);
    }
}

void TqxBaseInfoAction::DoLoadBaseInfoByClassId(int64_t classId) {
    if (!DataTable || !DataAdapter) return;
    {
        Controls c(DataTable);
        DataAdapter->SetGetDataCall("GetBaseInfoByClassId");
        DataAdapter->GetDataCall().SetParam("ALogicalName", Variant(DataTable->Name()));
        DataAdapter->GetDataCall().SetParam("AClassId", Variant(classId));
        DataAdapter->Fill(*DataTable);
    }
    RefreshAlignment();
    // Set after the fill, so a failed load keeps the previous class. RunEditor gives this class to
    // new records; DoRefresh passes -1 when there is no tree node.
    LoadedClassId = classId;
}

void TqxBaseInfoAction::QueryAny() {
    DoQueryAny();
    DoAfterQueryAny();
}

void TqxBaseInfoAction::DoQueryAny() {
    if (!DataTable || !DataAdapter) return;
    {
        Controls c(DataTable);
        DataAdapter->SetGetDataCall("QueryAnyBaseInfo");
        auto& call = DataAdapter->GetDataCall();
        call.SetParam("ALogicalName", Variant(Config.LogicalName));
        call.SetParam("AQueryFields", Variant(QueryFields));
        call.SetParam("AQueryStr", Variant(QueryStr));
        call.SetParam("AWhereClause", Variant(std::string()));
        DataAdapter->Fill(*DataTable);
    }
    RefreshAlignment();
}

// Both ids are read before anything is closed, because the reload loses the current rows. The tree
// is filled and positioned first, then the list of its class is loaded and the old row is looked
// up again.
void TqxBaseInfoAction::DoRefresh() {
    int64_t treeId = -1;
    if (HasTree() && ClassTreeTable->Active() && !ClassTreeTable->IsEmpty()) treeId = CurrentId(ClassTreeTable);
    const int64_t listId = CurrentId(DataTable);
    {
        Controls c(DataTable);
        // Without a current tree node the tree is not reloaded, and the list is loaded with class
        // -1.
        if (treeId >= 0 && DataAdapter) {
            Controls ct(ClassTreeTable);
            ClassTreeTable->Close();
            DataAdapter->SetGetDataCall("GetData");
            DataAdapter->Fill(*ClassTreeTable);
            ClassTreeTable->Locate("id_", Variant(treeId));
        }
        LoadBaseInfoByClassId(treeId);
        // An id of 0 or more also proves that the table exists.
        if (listId >= 0) DataTable->Locate("id_", Variant(listId));
    }
    RefreshAlignment();
}

// Brings one record up to date without reloading the list. With no rows to merge into, it falls
// back to a full refresh.
void TqxBaseInfoAction::DoRefreshCurrent(int64_t id) {
    if (!DataTable || !DataAdapter) return;
    if (!DataTable->Active() || DataTable->IsEmpty()) {
        Refresh();
        return;
    }
    // Locate answers whether the row is there and also makes it current, which the Edit below
    // relies on.
    const bool isNew = !DataTable->Locate("id_", Variant(id));
    // Goods are read into a table named for the variant with the photo, while the call still asks
    // under the list's own name.
    data::DataTable temp(text::SameText(DataTable->Name(), "Goods") ? "GoodsWithPhoto" : DataTable->Name());
    DataAdapter->SetGetDataCall("GetBaseInfoById");
    DataAdapter->GetDataCall().SetParam("ALogicalName", Variant(DataTable->Name()));
    DataAdapter->GetDataCall().SetParam("AObjectId", Variant(id));
    DataAdapter->Fill(temp);
    // Leaves the list untouched if the server returns no such record.
    if (!temp.Active() || temp.IsEmpty()) return;
    temp.First();
    if (isNew) {
        DataTable->Append();
        DataTable->SetValue("id_", Variant(id));
    } else {
        DataTable->Edit();
    }
    for (const auto& f : temp.Fields()) {
        // The id is already right: set for an appended row, and the search key for a found one.
        // Fields are matched by name, and those the list lacks are skipped.
        if (text::SameText(f.name, "id_")) continue;
        const int target = DataTable->FindField(f.name);
        if (target < 0) continue;
        DataTable->SetValue(target, temp.Value(f.name));
    }
    DataTable->Post();
    // The row now holds the server's values: only its entry leaves the change log,
    // other rows' pending edits stay.
    DataTable->ClearRowDelta();
    RefreshAlignment();
}

// An id of -1 means a new record. The editor class must exist, which both callers check. With no
// class loaded the editor keeps its own ClassId.
void TqxBaseInfoAction::RunEditor(int64_t id) {
    auto editor = EditorClass->Create(this);
    if (LoadedClassId >= 0) editor->ClassId = LoadedClassId;
    editor->Execute(id);
}

void TqxBaseInfoAction::DoNewRecord() {
    if (EditorClass) {
        RunEditor(-1);
        return;
    }
    if (!DataTable || !DataTable->Active()) return;
    // The new row stays in edit state; Save posts and sends it. Its id comes from the framework
    // beforehand, so the row can be found again after saving.
    DataTable->Append();
    DataTable->SetValue("ID_", Variant(Framework().GetId()));
    const TDateTime now = ClientNow();
    // Not every kind of base information has these fields, so each is tested before it gets its
    // starting value.
    if (DataTable->FindField("CD_") >= 0) DataTable->SetValue("CD_", Variant(now));
    if (DataTable->FindField("MD_") >= 0) DataTable->SetValue("MD_", Variant(now));
    if (DataTable->FindField("STOPED") >= 0) DataTable->SetValue("STOPED", Variant(int32_t(0)));
    if (DataTable->FindField("CANLOGIN") >= 0) DataTable->SetValue("CANLOGIN", Variant(int32_t(1)));
}

void TqxBaseInfoAction::DoEditRecord() {
    if (!DataTable || !DataTable->Active() || DataTable->IsEmpty() || !EditorClass) return;
    RunEditor(DataTable->Value("id_").AsInt64());
}

void TqxBaseInfoAction::DoDeleteCurrent() {
    if (!DataTable || !DataTable->Active() || DataTable->IsEmpty()) return;
    // Read before the deletion, since the row is gone afterwards and the failure path needs the id
    // to return to it.
    const int64_t id = DataTable->Value("Id_").AsInt64();
    if (!TqxClientUtils::AskWithCancel("确定要删除此条基本信息吗？", "删除")) return;
    try {
        // The row is deleted locally first and the change is then sent. If the server refuses,
        // CancelUpdates brings the row back.
        DataTable->Delete();
        DataAdapter->ApplyUpdates(*DataTable);
        Framework().GetLookupInterface().RefreshLookup(BaseInfoType(), 0);
        NotifyBaseInfoChanged(id);
    } catch (const std::exception& e) {
        // The in-use text only for the server's in-use refusal; other failures say their own.
        const std::string message = GetErrorMessage(e.what());
        TqxClientUtils::ShowTip(IsInUseRefusal(message) ? "该信息已经在业务单据或其它基本信息中使用，不能删除！"
                                                        : message);
        DataTable->CancelUpdates();
        DataTable->Locate("Id_", Variant(id));
        RefreshAlignment();
        // Ends with an abort after the message, so DeleteCurrent does not go on to announce a
        // deletion that failed.
        Abort();
    }
    RefreshAlignment();
}

void TqxBaseInfoAction::DeleteCurrent() {
    if (!DataTable || !DataTable->Active() || DataTable->IsEmpty()) return;
    const int64_t id = DataTable->Value("id_").AsInt64();
    DoDeleteCurrent();
    NotifyBaseInfoChanged(id);
    Framework().GetLookupInterface().RefreshLookup(BaseInfoType(), 0);
}

void TqxBaseInfoAction::Save() {
    if (!DataTable || !DataTable->Active()) return;
    // A row not being edited is put into edit state too, so every save of a non-empty table goes
    // through Post.
    if (!DataTable->InEdit() && !DataTable->IsEmpty()) DataTable->Edit();
    if (DataTable->InEdit()) DataTable->Post();
    // Taken after the post, when a newly added row has become the current record.
    const int64_t id = CurrentId(DataTable);
    try {
        DoSave();
    } catch (const std::exception& e) {
        // An abort has nothing to show and is passed on as it is. Other errors are shown once and
        // then turned into an abort, so the caller stops without a second message.
        if (IsSilentAbort(e)) throw;
        TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
        DataTable->Locate("Id_", Variant(id));
        Abort();
    }
    DataTable->Locate("Id_", Variant(id));
    Framework().GetLookupInterface().RefreshLookup(BaseInfoType(), 0);
    NotifyBaseInfoChanged(-1);
}

// Nothing is sent without changes. The log is cleared only after the server has accepted it, so a
// failed save keeps the edits for another try.
void TqxBaseInfoAction::DoSave() {
    if (!DataTable->HasDelta()) return;
    const Bytes stream = data::RemoteDataAdapter::WriteDeltas({DataTable});
    Framework().GetBaseInfoInterface().SaveBaseInfo(DataTable->Name(), stream);
    DataTable->ClearDelta();
}

void TqxBaseInfoAction::DoCancelEditing() {
    if (!DataTable) return;
    Controls c(DataTable);
    DataTable->CancelUpdates();
    RefreshAlignment();
}

// Posted rows that have not been sent count as editing too, not just the row open in edit state.
bool TqxBaseInfoAction::IsEditing() {
    return DataTable && DataTable->Active() && (DataTable->InEdit() || DataTable->HasDelta());
}

// The id is ignored: receivers get the table's name and -1, whatever record changed.
void TqxBaseInfoAction::DoNotifyBaseInfoChanged(int64_t) {
    if (DataTable) SendBaseInfoChanged(DataTable->Name(), -1);
}

int64_t TqxBaseInfoAction::GetNextRecordId() {
    auto* f = GetFormIntf();
    return f ? f->GetNextRecordId() : -1;
}

int64_t TqxBaseInfoAction::GetPrevRecordId() {
    auto* f = GetFormIntf();
    return f ? f->GetPrevRecordId() : -1;
}

// Only the field is converted to upper case, so the caller must pass the text in upper case
// already: "ab" would not match the code "AB01", but "AB" does. One matching field is enough.
bool TqxBaseInfoAction::DoBaseInfoFilter(data::DataTable& table, const std::string& textValue) {
    for (const char* f : {"Name_", "Code_", "PY_"}) {
        if (table.FindField(f) < 0) continue;
        if (text::UpperAscii(table.Value(f).AsStringDef("")).find(textValue) != std::string::npos) return true;
    }
    return false;
}

// Unlike DoBaseInfoFilter, this compares with case and looks at the current row's value as stored.
bool TqxBaseInfoAction::TestFilterFieldValue(const std::string& field, const std::string& textValue) {
    if (!DataTable || DataTable->FindField(field) < 0) return false;
    return DataTable->Value(field).AsStringDef("").find(textValue) != std::string::npos;
}

// ---- manual order ----

TqxGridSorter::TqxGridSorter(ui::DBGridView* view) : View(view), DataTable(view ? view->Model().Table() : nullptr) {}

// Grid sorting is switched off so that the rows are seen in posindex order. Move refuses to work
// until this has been called.
void TqxGridSorter::BeginSort() {
    if (DataTable) DataTable->SetSort("posindex");
    SortMode = true;
    if (View) {
        View->setSortingEnabled(false);
        View->RefreshRows();
    }
}

void TqxGridSorter::EndSort() {
    BeginWait();
    SortMode = false;
    if (DataTable) DataTable->SetSort("posindex");
    if (View) View->RefreshRows();
    try {
        // Sends what is still unsent; with no changes the server is not called.
        if (DataTable && DataTable->HasDelta()) Save();
    } catch (...) {
        EndWait();
        throw;
    }
    EndWait();
}

// Reads by record number without moving the current row. Numbers outside the table give -1, which
// DragDrop uses to reject a drop outside the rows.
int64_t TqxGridSorter::RowId(int recNo) const {
    if (!DataTable || recNo < 0 || recNo >= DataTable->RecordCount()) return -1;
    return DataTable->RowValues(recNo).at(static_cast<size_t>(DataTable->FieldIndex("id_"))).AsInt64Def(-1);
}

// NAN stands for a missing position. It is unequal to every number, so callers test it with isnan.
double PositionValue(data::DataTable& t, int recNo) {
    return t.RowValues(recNo).at(static_cast<size_t>(t.FieldIndex("posindex"))).AsDoubleDef(NAN);
}

double TqxGridSorter::PositionOf(int64_t id) const {
    for (int i = 0; i < DataTable->RecordCount(); ++i)
        if (RowId(i) == id) return PositionValue(*DataTable, i);
    return NAN;
}

// Makes the row current, so callers return to their own row afterwards. An unknown id changes
// nothing.
void TqxGridSorter::SetPosition(int64_t id, double pos) {
    if (!DataTable->Locate("id_", Variant(id))) return;
    DataTable->Edit();
    DataTable->SetValue("posindex", Variant(pos));
    DataTable->Post();
}

void TqxGridSorter::Renumber(const std::vector<int64_t>& order) {
    // Distinct positions in the order given, steps of 10000.
    for (size_t i = 0; i < order.size(); ++i) {
        // The first row gets 10000, the second 20000 and so on, leaving room for later drops
        // between them. Rows already at their value are not posted. The order holds ids because
        // record numbers may shift while positions change.
        const double pos = 10000.0 * static_cast<double>(i + 1);
        if (PositionOf(order[i]) != pos) SetPosition(order[i], pos);
    }
}

// The step counts visible rows, so rows hidden by the filter are jumped over. A step past either
// end does nothing.
void TqxGridSorter::Move(int step) {
    if (!SortMode || !View || !DataTable || View->FilteredCount() < 2) return;
    const int row = View->FocusedRow();
    const int other = row + step;
    if (row < 0 || other < 0 || other >= View->FilteredCount()) return;
    const int64_t a = RowId(View->Model().RecNo(row)), b = RowId(View->Model().RecNo(other));
    const double pa = PositionOf(a), pb = PositionOf(b);
    if (std::isnan(pa) || std::isnan(pb)) return;
    // The post handler is set aside so that it does not run for the intermediate posts. It is back
    // in place before the save.
    auto handler = std::move(DataTable->AfterPost);
    DataTable->DisableControls();
    if (pa == pb) {
        // Equal positions cannot be exchanged: renumber in the order wanted.
        std::vector<int64_t> order;
        for (int r = 0; r < View->FilteredCount(); ++r) order.push_back(RowId(View->Model().RecNo(r)));
        // With rows A, B, C at equal positions and A moved down by one, the order becomes B, A, C,
        // at 10000, 20000 and 30000.
        std::swap(order[static_cast<size_t>(row)], order[static_cast<size_t>(other)]);
        Renumber(order);
    } else {
        // A plain exchange: with a at 10000 and b at 20000, a gets 20000 and b gets 10000. Both
        // values were read before the first write.
        SetPosition(a, pb);
        SetPosition(b, pa);
    }
    DataTable->EnableControls();
    DataTable->AfterPost = std::move(handler);
    DataTable->Locate("id_", Variant(a));
    View->RefreshRows();
    Save();
}

void TqxGridSorter::DragDrop(int targetRecNo) {
    const int64_t target = RowId(targetRecNo);
    const int64_t dragged = dragId_;
    // Cleared before any test, so one drag serves one drop even when that drop is refused.
    dragId_ = -1;
    if (!DataTable || !View || dragged < 0 || target < 0 || dragged == target) return;
    std::vector<int64_t> order;
    for (int r = 0; r < View->FilteredCount(); ++r) order.push_back(RowId(View->Model().RecNo(r)));
    const auto ti = std::find(order.begin(), order.end(), target) - order.begin();
    const double p = std::round(PositionOf(target));
    if (std::isnan(p)) return;
    auto handler = std::move(DataTable->AfterPost);
    DataTable->DisableControls();
    // On the last visible row the dragged one goes behind it, and on the first it goes ahead of
    // it, each by a full step; no other row changes.
    if (ti == static_cast<long>(order.size()) - 1) {
        SetPosition(dragged, p + 10000);
    } else if (ti == 0) {
        SetPosition(dragged, p - 10000);
    } else {
        const double n = PositionOf(order[static_cast<size_t>(ti + 1)]);
        // The dragged row takes the target's position and the target moves halfway to its
        // successor. With the target at 20000 and the next at 30000, the dragged row gets 20000
        // and the target 25000. With 5 and 6 the middle rounds to 6, which leaves no room.
        const double mid = std::round(p + (n - p) / 2);
        if (std::isnan(n) || mid <= p || mid >= n) {
            // No room between the two positions: renumber with the dragged row in the target's place.
            order.erase(std::find(order.begin(), order.end(), dragged));
            // The target is searched again because removing the dragged row may have shifted it.
            // Dropping D on B in A, B, C, D gives A, D, B, C.
            order.insert(std::find(order.begin(), order.end(), target), dragged);
            Renumber(order);
        } else {
            SetPosition(dragged, p);
            SetPosition(target, mid);
        }
    }
    DataTable->EnableControls();
    DataTable->AfterPost = std::move(handler);
    DataTable->Locate("id_", Variant(dragged));
    View->RefreshRows();
    Save();
}

void TqxGridSorter::Save() {
    // The constructor sets just the view and the table. Until a DataAdapter is assigned, moves
    // change the table but are not sent.
    if (!DataAdapter || !DataTable) return;
    DataAdapter->ApplyUpdates(*DataTable);
    // Sent after the update has gone through, so a failed update announces nothing.
    Framework().GetSystemInterface().NotifyBaseInfoChanged(LogicalName);
}

}  // namespace qx
