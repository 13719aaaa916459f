/*
 * Edits one base-information record in a modal dialog while the server holds an editing lock on
 * it. Execute loads a record or starts a new one, shows the dialog through RunModal and gives the
 * lock back afterwards. LoadRecord is the shared path for opening, creating and moving: it swaps
 * the lock, fills the dialog's table and settles the read-only state. ObjectId must hold the
 * record's id before LoadRecord runs, because the lock is taken on it. Save posts the row, checks
 * it, stamps it, then refreshes the list row and announces the table.
 */
#include "qxBaseInfoEditor.h"

#include <algorithm>

#include "qxActionPermit.h"
#include "qxBaseInfoAction.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataTable.h"
#include "qxDateTime.h"
#include "qxFramework.h"
#include "qxKeysAhead.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"
#include "qxText.h"

namespace qx {

namespace {
// The holder is a function-local static, so it exists from the first call on, whatever the order
// in which other statics are built. It starts empty, which makes RunModal use exec().
TqxModalRunner& Runner() {
    static TqxModalRunner r;
    return r;
}

// Controls off and the wait cursor on for a scope.
struct Busy {
    data::DataTable* t;
    explicit Busy(data::DataTable* table) : t(table) {
        if (t) t->DisableControls();
        BeginWait();
    }
    // Undoes the constructor in reverse order, also when a load throws inside the scope. A null
    // table leaves just the wait cursor to handle.
    ~Busy() {
        EndWait();
        if (t) t->EnableControls();
    }
};
}  // namespace

TqxModalRunner SetModalRunner(TqxModalRunner runner) {
    // The old runner is moved out and returned so that a caller can put it back with a second
    // call.
    TqxModalRunner old = std::move(Runner());
    Runner() = std::move(runner);
    return old;
}

int RunModal(QDialog& dialog) {
    // Keys typed on while the dialog opens wait for the window behind it.
    TqxKeysAhead keys(dialog);
    // keys is still alive while the runner or exec() works and is destroyed after the result is
    // known, so the held keys cover the whole life of the dialog.
    if (Runner()) return Runner()(dialog);
    return dialog.exec();
}

void SendBaseInfoChanged(const std::string& tableName, int64_t deleteId) {
    remoting::NamedRequest r(*Framework().GetROBaseInfoService(), "NotifyBaseInfoChanged");
    r.SetParam("ATableName", Variant(tableName));
    r.SetParam("ADeleteId", Variant(deleteId));
    r.Execute();
}

// ---- validator ----

void TqxBaseInfoValidator::RegisterValidateFields(const std::string& tableName, const std::vector<std::string>& fields,
                                                  data::DataTable& table) {
    TableName = tableName;
    // A field the table lacks is skipped, while a field of another type raises. Values is added
    // to, not cleared, so several calls build up one watch list, but TableName is that of the last
    // call.
    for (const auto& name : fields) {
        const int f = table.FindField(name);
        if (f < 0) continue;
        const auto type = table.Fields()[static_cast<size_t>(f)].type;
        if (type != data::DataType::Double && type != data::DataType::Currency)
            throw Exception("只能检查数值字段：" + name);
        // Upper-case keys make "Price" and "PRICE" one entry; a second registration overwrites the
        // remembered value.
        Values[text::UpperAscii(name)] = table.Value(f).AsDoubleDef(0);
    }
}

data::DataTable* TqxBaseInfoValidator::GetBaseInfoDataSet() { return Editor ? Editor->EditTable : nullptr; }

// Fetches the server's row for the editor's ObjectId and compares each remembered number with it.
// With nothing registered no request is sent, and an empty answer passes. If 10 was remembered and
// the server now has 12, the save stops with the exception.
void TqxBaseInfoValidator::CheckBeforeSave() {
    if (Values.empty() || !Editor) return;
    data::DataTable answer(TableName);
    data::RemoteDataAdapter adapter(*Framework().GetROBaseInfoService());
    adapter.SetGetDataCall("GetValidateBaseInfo");
    adapter.GetDataCall().SetParam("AObjectId", Variant(Editor->ObjectId));
    adapter.GetDataCall().SetParam("ATableName", Variant(TableName));
    adapter.Fill(answer);
    if (!answer.Active() || answer.IsEmpty()) return;
    answer.First();
    for (const auto& [name, value] : Values) {
        const int f = answer.FindField(name);
        if (f < 0) continue;
        // The comparison is exact. It works because both sides are read by the same
        // AsDoubleDef(0), so a value without a number counts as 0 on both.
        if (answer.Value(f).AsDoubleDef(0) != value) throw Exception("部份数据已发生修改，请刷新！");
    }
}

void TqxBaseInfoValidator::CheckNameAndCode(const std::string& tableName) {
    data::DataTable* t = GetBaseInfoDataSet();
    // A row being inserted counts as a record even while the table is still empty, hence the
    // InEdit test beside IsEmpty.
    if (!t || !t->Active() || (t->IsEmpty() && !t->InEdit())) return;
    remoting::NamedRequest r(*Framework().GetROBaseInfoService(), "CheckBaseInfo");
    r.SetParam("ACanSameName", Variant(ClientConfig().CanSameName));
    r.SetParam("ACanSameCode", Variant(ClientConfig().CanSameCode));
    r.SetParam("AName", Variant(text::Trim(t->Value("NAME_").AsStringDef(""))));
    r.SetParam("ACode", Variant(text::Trim(t->Value("CODE_").AsStringDef(""))));
    r.SetParam("AID", Variant(t->Value("ID_").AsInt64Def(0)));
    r.SetParam("ATableName", Variant(tableName));
    r.Execute();
}

// ---- copy ----

TqxBaseInfoCopy::TqxBaseInfoCopy(TqxBaseInfoEditor* editor) : Editor(editor) { AddSkipField("PosIndex"); }

void TqxBaseInfoCopy::BindCopyFields() {
    // Binds once: later loads keep the list, so copied values still line up with their fields when
    // the editor has moved to another record. The table must have its columns by then, which is
    // why LoadRecord calls this after the fill.
    if (!Fields.empty() || !Editor || !Editor->EditTable) return;
    for (const auto& f : Editor->EditTable->Fields())
        if (!text::SameText(f.name, "id_") && !text::SameText(f.name, "cd_") && !text::SameText(f.name, "md_"))
            Fields.push_back(f.name);
}

void TqxBaseInfoCopy::CopyIt() {
    if (Fields.empty() || !Editor->EditTable || (Editor->EditTable->IsEmpty() && !Editor->EditTable->InEdit())) return;
    CopiedValues.clear();
    // Values are stored by position, one for each entry of Fields. Skipped fields are copied too
    // and left out at the paste, which keeps the two lists aligned.
    for (const auto& f : Fields) CopiedValues.push_back(Editor->EditTable->Value(f));
}

void TqxBaseInfoCopy::PasteIt() {
    if (IsEmpty() || !Editor->EditTable) return;
    data::DataTable& t = *Editor->EditTable;
    // Opens the row for editing if needed; the pasted values stay pending there until Save posts
    // them or DoCancel drops them.
    if (!t.InEdit()) t.Edit();
    for (size_t i = 0; i < Fields.size() && i < CopiedValues.size(); ++i)
        if (!SkipField(Fields[i]) && t.FindField(Fields[i]) >= 0) t.SetValue(Fields[i], CopiedValues[i]);
}

void TqxBaseInfoCopy::Clear() {
    Fields.clear();
    CopiedValues.clear();
    SkipFields.clear();
}

void TqxBaseInfoCopy::AddSkipField(const std::string& name) {
    if (!SkipField(name)) SkipFields.push_back(name);
}

bool TqxBaseInfoCopy::SkipField(const std::string& name) const {
    return std::any_of(SkipFields.begin(), SkipFields.end(), [&](const std::string& s) { return text::SameText(s, name); });
}

// ---- editor ----

TqxBaseInfoEditor::TqxBaseInfoEditor(TqxFormAction* action) : Action(action) {
    // Takes table name and type from the list action. Without an action, or with one of another
    // class, the cast gives null and the defaults stay.
    if (auto* a = ListAction()) {
        if (a->DataTable) LogicalName = a->DataTable->Name();
        BaseInfoType = a->BaseInfoType();
    }
}

TqxBaseInfoEditor::TqxBaseInfoEditor(const std::string& logicalName, TqxBaseInfoType type)
    : LogicalName(logicalName), BaseInfoType(type) {}

TqxBaseInfoEditor::~TqxBaseInfoEditor() = default;

TqxBaseInfoAction* TqxBaseInfoEditor::ListAction() const { return dynamic_cast<TqxBaseInfoAction*>(Action); }

// The order matters: the dialog must exist before its interface is asked for, and the table must
// be bound before the read-only state can be set on it. Run from a constructor, the virtual calls
// would not reach the derived editor.
void TqxBaseInfoEditor::Init() {
    EditForm.reset(CreateEditForm());
    if (!EditForm) throw Exception("创建基本信息编辑窗口失败！");
    if (auto* f = GetFormIntf()) f->SetBaseInfoEditor(this);
    InitDBObjects();
    SetIsReadOnly(false);
    Validator = GetValidatorClass();
}

// Hands back a dialog already placed in EditForm, or else asks the derived class for one.
// Releasing it first keeps the reset in Init from deleting the very dialog it is given.
QDialog* TqxBaseInfoEditor::CreateEditForm() { return EditForm ? EditForm.release() : GetEditFormClass(); }

// A cross cast from the dialog to its interface: null when the dialog does not implement it, so
// callers test the result.
IqxBaseInfoEditForm* TqxBaseInfoEditor::GetFormIntf() { return dynamic_cast<IqxBaseInfoEditForm*>(EditForm.get()); }

void TqxBaseInfoEditor::InitDBObjects() {
    if (auto* f = GetFormIntf()) {
        EditTable = f->GetEditDataTable();
        DataAdapter = f->GetEditDataAdapter();
    }
}

std::unique_ptr<TqxBaseInfoValidator> TqxBaseInfoEditor::GetValidatorClass() {
    return std::make_unique<TqxBaseInfoValidator>(this);
}

std::unique_ptr<TqxBaseInfoCopy> TqxBaseInfoEditor::GetBaseInfoCopyClass() {
    return std::make_unique<TqxBaseInfoCopy>(this);
}

TqxBaseInfoCopy& TqxBaseInfoEditor::GetCopyObject() {
    if (!CopyObject) CopyObject = GetBaseInfoCopyClass();
    return *CopyObject;
}

// Coarser than GetModified: an open edit counts as modified even when no value differs.
bool TqxBaseInfoEditor::DataTableModified(const data::DataTable* t) {
    return t && t->Active() && (t->InEdit() || t->HasDelta());
}

// Posted changes show up as a delta; an open edit is compared value by value instead. Opening a
// row with the name "A" and typing "A" again is therefore no change, while "B" is one.
bool TqxBaseInfoEditor::GetModified() {
    const data::DataTable* t = EditTable;
    if (!t || !t->Active()) return false;
    if (t->HasDelta()) return true;
    if (!t->InEdit()) return false;
    // A new record counts as changed once a value differs from those it was given.
    if (t->State() == data::TableState::Insert || t->RecNo() < 0) return !(t->CurrentValues() == newValues_);
    // For an existing row the yardstick is the stored row under the edit buffer.
    return !(t->CurrentValues() == t->RowValues(t->RecNo()));
}

void TqxBaseInfoEditor::DoSetIsReadOnly(bool value) {
    // Returns early when nothing changes, so IsReadOnly must mirror the table's own flag.
    // DoLoadRecord, which switches that flag directly, sets it back from IsReadOnly.
    if (!EditTable || value == IsReadOnly) return;
    IsReadOnly = value;
    EditTable->SetReadOnly(value);
}

int64_t TqxBaseInfoEditor::GetNewId() { return Framework().GetId(); }

TqxActionPermit& TqxBaseInfoEditor::GetPermitObject() {
    const int64_t id = GetBaseInfoActionId();
    // GetBaseInfoActionId answers 0 unless overridden, so with the base AfterLoadRecord an editor
    // without its own id raises here as soon as it loads an existing record it could lock.
    if (id <= 0) throw Exception("基本信息编辑器没有指定功能号！");
    return PermitController().GetActionPermit(id);
}

void TqxBaseInfoEditor::Unlock() {
    Framework().CheckConnection();
    Framework().GetBaseInfoInterface().UnlockBaseInfoEditing();
    // Locked is cleared after the server call has returned; if that call throws, the editor still
    // counts as holding the lock.
    Locked = false;
}

bool TqxBaseInfoEditor::Execute(int64_t id) {
    ObjectId = id;
    bool ok = false;
    try {
        // A negative id asks for a new record; NewRecord then replaces ObjectId with a fresh id.
        if (id < 0)
            NewRecord();
        else
            LoadRecord(id);
        InitUI();
        ok = RunModal(*EditForm) == QDialog::Accepted;
    } catch (...) {
        // A failure while loading, preparing or showing the dialog must not leave the record
        // locked, so the lock is released before the exception goes on.
        if (Locked) Unlock();
        throw;
    }
    if (Locked) Unlock();
    return ok;
}

// Gives up the previous record's lock first, so moving through the list holds one lock at a time.
// A refused lock does not stop the load: the record is shown read-only.
void TqxBaseInfoEditor::LoadRecord(int64_t id) {
    if (Locked) Unlock();
    SetIsReadOnly(false);
    if (id >= 0) {
        LockedUser.clear();
        Locked = Framework().GetBaseInfoInterface().LockBaseInfoEditing(BaseInfoType, ObjectId, LockedUser);
    } else {
        Locked = true;
    }
    {
        Busy busy(EditTable);
        DoLoadRecord(id);
        GetCopyObject().BindCopyFields();
        // Inside this scope the state follows the lock alone; AfterLoadRecord adds the edit
        // permission once the controls are on again.
        SetIsReadOnly(!Locked);
    }
    AfterLoadRecord();
}

void TqxBaseInfoEditor::DoLoadRecord(int64_t id) {
    if (!EditTable || !DataAdapter) return;
    // The goods row comes with its photo.
    EditTable->SetName(text::SameText(LogicalName, "Goods") ? "GoodsWithPhoto" : LogicalName);
    DataAdapter->SetGetDataCall("GetBaseInfoById");
    DataAdapter->GetDataCall().SetParam("ALogicalName", Variant(LogicalName));
    DataAdapter->GetDataCall().SetParam("AObjectId", Variant(id));
    // The table is made writable for the clear and the fill, then gets the editor's read-only
    // state back.
    EditTable->SetReadOnly(false);
    if (EditTable->Active()) EditTable->Clear();
    DataAdapter->Fill(*EditTable);
    EditTable->SetReadOnly(IsReadOnly);
    // No row for the id means a new record. DoNewRecord relies on this when it loads an id just
    // drawn.
    IsNew = !EditTable->Active() || EditTable->IsEmpty();
}

void TqxBaseInfoEditor::AfterLoadRecord() {
    bool readOnly = !Locked;
    // New records skip the ptEdit check, as does a record whose lock was refused, which is
    // read-only already.
    if (!readOnly && !IsNew && !GetPermitObject().HasPermit(ptEdit)) readOnly = true;
    SetIsReadOnly(readOnly);
}

void TqxBaseInfoEditor::NewRecord() {
    SetIsReadOnly(false);
    IsNew = true;
    DoNewRecord();
    // Taken after DoNewRecord, so the id, the time stamps and any defaults of an override belong
    // to the starting values, and an untouched new record is not modified.
    newValues_ = EditTable && EditTable->InEdit() ? EditTable->CurrentValues() : std::vector<Variant>();
}

void TqxBaseInfoEditor::DoNewRecord() {
    ObjectId = GetNewId();
    // Loading the unused id locks it and runs the ordinary load, so a new record passes through
    // the same steps as an existing one before the row is appended.
    LoadRecord(ObjectId);
    if (!EditTable) return;
    EditTable->Append();
    EditTable->SetValue("id_", Variant(ObjectId));
    const TDateTime now = ClientNow();
    if (EditTable->FindField("md_") >= 0) EditTable->SetValue("md_", Variant(now));
    if (EditTable->FindField("cd_") >= 0) EditTable->SetValue("cd_", Variant(now));
}

void TqxBaseInfoEditor::DoNextRecord() {
    auto* a = ListAction();
    if (!a) return;
    const int64_t id = a->GetNextRecordId();
    // A negative id means there is no further row; the current record and its lock stay as they
    // are.
    if (id < 0) return;
    ObjectId = id;
    LoadRecord(id);
}

void TqxBaseInfoEditor::DoPrevRecord() {
    auto* a = ListAction();
    if (!a) return;
    const int64_t id = a->GetPrevRecordId();
    if (id < 0) return;
    ObjectId = id;
    LoadRecord(id);
}

bool TqxBaseInfoEditor::DoCheckInput() {
    IqxBaseInfoEditForm* f = GetFormIntf();
    const bool ok = f ? f->CheckInput() : true;
    // The server comparison runs after the dialog's own check has passed. It reports a conflict by
    // raising, not by returning false.
    if (ok && Validator) Validator->CheckBeforeSave();
    return ok;
}

void TqxBaseInfoEditor::Save() {
    if (EditTable && EditTable->Active()) {
        try {
            // Posting first turns pending input into a delta, which is what GetModified in DoSave
            // then finds once the edit is closed.
            if (!EditTable->InEdit() && !EditTable->IsEmpty()) EditTable->Edit();
            if (EditTable->InEdit()) EditTable->Post();
        } catch (const std::exception&) {
        }
    }
    if (!CheckInput()) return;
    DoSave();
    // The list row is reloaded after DoSave, so it comes after whatever an override writes there.
    // Records of type bitPartner send no change notice from here.
    if (auto* a = ListAction()) a->RefreshCurrent(ObjectId);
    if (BaseInfoType != bitPartner) SendBaseInfoChanged(EditTable ? EditTable->Name() : LogicalName);
}

void TqxBaseInfoEditor::DoSave() {
    // An unchanged record keeps its md_; tables without that column pass through unstamped.
    if (!GetModified()) return;
    if (EditTable->FindField("md_") >= 0) {
        EditTable->Edit();
        EditTable->SetValue("md_", Variant(ClientNow()));
        EditTable->Post();
    }
}

void TqxBaseInfoEditor::DoCancel() {
    if (EditTable && EditTable->InEdit()) EditTable->CancelUpdates();
}

// ---- registry ----

void TqxBaseInfoEditorFactory::RegisterEditor(TqxBaseInfoType type, TqxBaseInfoEditorClassRef cls) {
    // emplace does nothing when the key exists, which is how the first registration wins.
    classes_.emplace(static_cast<int>(type), cls);
}

void TqxBaseInfoEditorFactory::UnRegisterEditor(TqxBaseInfoType type, TqxBaseInfoEditorClassRef cls) {
    auto it = classes_.find(static_cast<int>(type));
    // The class must be the registered one, so a class whose registration was ignored cannot
    // remove the winner's. EditorClassOf returns the same pointer for a type each time, which
    // makes this comparison work.
    if (it != classes_.end() && it->second == cls) classes_.erase(it);
}

TqxBaseInfoEditorClassRef TqxBaseInfoEditorFactory::FindEditorClass(TqxBaseInfoType type) const {
    auto it = classes_.find(static_cast<int>(type));
    return it == classes_.end() ? nullptr : it->second;
}

std::unique_ptr<TqxBaseInfoEditor> TqxBaseInfoEditorFactory::CreateBaseInfoEditor(TqxBaseInfoType type,
                                                                                 TqxFormAction* action) const {
    TqxBaseInfoEditorClassRef c = FindEditorClass(type);
    return c ? c->Create(action) : nullptr;
}

TqxBaseInfoEditorFactory& BaseInfoEditorFactory() {
    static TqxBaseInfoEditorFactory f;
    return f;
}

}  // namespace qx
