// Editors of one base-information record: the registry of editor classes by
// base-information type (the first registration of a type stays), the editor
// controller that loads a record under the server's editing lock, decides the
// read-only state, saves, moves to the next or previous row of its list and
// copies fields; the optimistic check of watched numbers before saving; and the
// modal runner every selection and edit window is shown through. The editor owns
// its dialog, validator and copy buffer. UI thread only.
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qxTypes.h"
#include "qxVariant.h"

namespace qx {
namespace data {
class DataTable;
class RemoteDataAdapter;
}  // namespace data
class TqxFormAction;
class TqxBaseInfoAction;
class TqxActionPermit;
class TqxBaseInfoEditor;

// Shows a dialog modally and answers its result; tests replace it to drive
// windows headless. Answers the previous runner; an empty one restores exec().
// Keys typed ahead for the window behind wait until the dialog has gone
// (TqxKeysAhead), with either.
using TqxModalRunner = std::function<int(QDialog&)>;
TqxModalRunner SetModalRunner(TqxModalRunner runner);
int RunModal(QDialog& dialog);

// Implemented by every edit dialog.
class IqxBaseInfoEditForm {
public:
    virtual ~IqxBaseInfoEditForm() = default;
    virtual data::DataTable* GetEditDataTable() = 0;
    virtual data::RemoteDataAdapter* GetEditDataAdapter() = 0;
    virtual void SetBaseInfoEditor(TqxBaseInfoEditor* editor) = 0;
    // The dialog's own check before saving; may show a tip and abort.
    virtual bool CheckInput() = 0;
};

// The optimistic check: remembered values of watched number fields against the
// server's current ones ("GetValidateBaseInfo").
class TqxBaseInfoValidator {
public:
    explicit TqxBaseInfoValidator(TqxBaseInfoEditor* editor) : Editor(editor) {}
    virtual ~TqxBaseInfoValidator() = default;
    virtual void CheckBeforePost() {}
    // "部份数据已发生修改，请刷新！" when a watched value changed on the server.
    virtual void CheckBeforeSave();
    // Remembers the fields' current values (number fields only) under the table name.
    void RegisterValidateFields(const std::string& tableName, const std::vector<std::string>& fields,
                                data::DataTable& table);
    data::DataTable* GetBaseInfoDataSet();
    // "CheckBaseInfo": the edited record's trimmed name and code against the other
    // rows of the table under the account set's rules on equal names and codes
    // ("CanSameName", "CanSameCode"); the server's refusal is raised.
    void CheckNameAndCode(const std::string& tableName);
    TqxBaseInfoEditor* Editor;
    std::string TableName;
    std::map<std::string, double> Values;
};

// Copy buffer: field values of one record, pasted into another (never id_, cd_,
// md_ or the skipped fields).
class TqxBaseInfoCopy {
public:
    explicit TqxBaseInfoCopy(TqxBaseInfoEditor* editor);
    virtual ~TqxBaseInfoCopy() = default;
    virtual void CopyIt();
    virtual void PasteIt();
    virtual void Clear();
    virtual bool IsEmpty() const { return Fields.empty() || CopiedValues.empty(); }
    virtual void BindCopyFields();
    void AddSkipField(const std::string& name);
    bool SkipField(const std::string& name) const;
    TqxBaseInfoEditor* Editor;
    std::vector<std::string> Fields, SkipFields;
    std::vector<Variant> CopiedValues;
};

class TqxBaseInfoEditor {
public:
    // With the owning list action (may be null).
    explicit TqxBaseInfoEditor(TqxFormAction* action);
    // Alone, for a table and type.
    TqxBaseInfoEditor(const std::string& logicalName, TqxBaseInfoType type);
    virtual ~TqxBaseInfoEditor();
    TqxBaseInfoEditor(const TqxBaseInfoEditor&) = delete;
    TqxBaseInfoEditor& operator=(const TqxBaseInfoEditor&) = delete;

    // The construction steps that call virtual methods; the registry runs it.
    // "创建基本信息编辑窗口失败！" without a dialog.
    void Init();

    virtual int64_t GetBaseInfoActionId() { return 0; }
    // The record differs from what was loaded (a new one: from the values it was given).
    virtual bool GetModified();
    virtual void DoSetIsReadOnly(bool value);
    virtual void InitUI() {}
    virtual void InitDBObjects();
    virtual QDialog* CreateEditForm();
    virtual void DoNewRecord();
    virtual void DoLoadRecord(int64_t id);
    virtual void DoNextRecord();
    virtual void DoPrevRecord();
    virtual void DoSave();
    virtual void DoCancel();
    virtual void DoCopyRecord() { GetCopyObject().CopyIt(); }
    virtual void DoPasteRecord() { GetCopyObject().PasteIt(); }
    virtual bool DoCheckInput();
    virtual void AfterLoadRecord();
    // True when the dialog closed with OK; the editing lock is released in every case.
    virtual bool Execute(int64_t id);
    virtual QDialog* GetEditFormClass() { return nullptr; }
    virtual std::unique_ptr<TqxBaseInfoValidator> GetValidatorClass();
    virtual std::unique_ptr<TqxBaseInfoCopy> GetBaseInfoCopyClass();

    void NewRecord();
    void LoadRecord(int64_t id);
    void NextRecord() { DoNextRecord(); }
    void PrevRecord() { DoPrevRecord(); }
    void Save();
    void Cancel() { DoCancel(); }
    void CopyRecord() { DoCopyRecord(); }
    void PasteRecord() { DoPasteRecord(); }
    bool CheckInput() { return DoCheckInput(); }
    void SetIsReadOnly(bool value) { DoSetIsReadOnly(value); }
    int64_t GetNewId();
    // The permission of GetBaseInfoActionId (which must be above 0).
    TqxActionPermit& GetPermitObject();
    IqxBaseInfoEditForm* GetFormIntf();
    TqxBaseInfoCopy& GetCopyObject();
    static bool DataTableModified(const data::DataTable* table);
    TqxBaseInfoAction* ListAction() const;

    TqxFormAction* Action = nullptr;
    data::DataTable* EditTable = nullptr;
    data::RemoteDataAdapter* DataAdapter = nullptr;
    std::unique_ptr<QDialog> EditForm;
    int64_t ObjectId = -1;
    int64_t ClassId = -1;
    std::string LogicalName;
    TqxBaseInfoType BaseInfoType = bitNone;
    std::unique_ptr<TqxBaseInfoValidator> Validator;
    std::unique_ptr<TqxBaseInfoCopy> CopyObject;
    bool IsReadOnly = false;
    std::string LockedUser;
    bool Locked = false;
    bool IsNew = false;

private:
    void Unlock();
    // The values a new record started with.
    std::vector<Variant> newValues_;
};

// An editor class: makes an editor for a list action or alone (Init run).
struct TqxBaseInfoEditorClass {
    std::string Name;
    std::function<std::unique_ptr<TqxBaseInfoEditor>(TqxFormAction*)> Create;
    std::function<std::unique_ptr<TqxBaseInfoEditor>(const std::string&, TqxBaseInfoType)> CreateAlone;
};
using TqxBaseInfoEditorClassRef = const TqxBaseInfoEditorClass*;

template <class T>
TqxBaseInfoEditorClassRef EditorClassOf() {
    static const TqxBaseInfoEditorClass cls{
        typeid(T).name(),
        [](TqxFormAction* a) -> std::unique_ptr<TqxBaseInfoEditor> {
            auto e = std::make_unique<T>(a);
            e->Init();
            return e;
        },
        [](const std::string& n, TqxBaseInfoType t) -> std::unique_ptr<TqxBaseInfoEditor> {
            auto e = std::make_unique<T>(n, t);
            e->Init();
            return e;
        }};
    return &cls;
}

class TqxBaseInfoEditorFactory {
public:
    // A type already registered keeps its first class.
    void RegisterEditor(TqxBaseInfoType type, TqxBaseInfoEditorClassRef cls);
    void UnRegisterEditor(TqxBaseInfoType type, TqxBaseInfoEditorClassRef cls);
    TqxBaseInfoEditorClassRef FindEditorClass(TqxBaseInfoType type) const;
    // Null when the type has no editor.
    std::unique_ptr<TqxBaseInfoEditor> CreateBaseInfoEditor(TqxBaseInfoType type, TqxFormAction* action) const;

private:
    std::map<int, TqxBaseInfoEditorClassRef> classes_;
};

TqxBaseInfoEditorFactory& BaseInfoEditorFactory();

// Sends "NotifyBaseInfoChanged" for the table (ADeleteId -1) on a request of its own.
void SendBaseInfoChanged(const std::string& tableName, int64_t deleteId = -1);

}  // namespace qx
