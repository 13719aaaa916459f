// The form action behind every base-information list: loads the list by class
// or by free search from "qxBaseInfoService", opens the editor registered for the
// list's type, deletes and saves rows, reloads one row after an edit, and tells
// every client that the table changed. TqxGridSorter keeps a list's manual row
// order in its position column. The list window (the module's) fills the
// (form) fields; the action owns neither the table nor the adapter. UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "qxBaseInfoEditor.h"
#include "qxFormActions.h"
#include "qxTypes.h"

namespace qx {
namespace data {
class DataTable;
class RemoteDataAdapter;
}  // namespace data
namespace ui {
class DBGridView;
}
class TqxGridColumnController;
class TqxBaseInfoPrinter;

enum TqxBaseInfoQueryType { biqtClass = 0, biqtAny = 1 };

struct TqxBaseInfoConfig {
    std::string LogicalName;
    std::string ClassLogicalName;  // empty: no class tree
    TqxBaseInfoType BaseInfoType = bitNone;
    std::string ClassIdField;
    bool HasTree() const { return !ClassLogicalName.empty(); }
};

// What a list window adds to the action form's interfaces (it implements both).
class IqxBaseInfoForm {
public:
    virtual ~IqxBaseInfoForm() = default;
    virtual ui::DBGridView* GetBaseInfoGridView() = 0;
    virtual void FocusFirstNode() = 0;
    // Ids of the rows after and before the focused one; negative for none.
    virtual int64_t GetNextRecordId() = 0;
    virtual int64_t GetPrevRecordId() = 0;
};

// The server refused a delete because the row is in use (a delete guard).
bool IsInUseRefusal(const std::string& message);

class TqxBaseInfoAction : public TqxFormAction {
public:
    TqxBaseInfoAction();
    ~TqxBaseInfoAction() override;

    void OnInit() override;
    bool Execute() override;
    QWidget* CreateActionForm() override;
    int GetActionImageIndex() override { return 287; }
    void DoGridCustomize() override;
    // ptDo, ptNew, ptEdit, ptDelete, ptPrint, ptPrintPreview, ptExcel.
    static void RegisterPermitTypes(TqxActionDescriptor& d);
    static void DoRegisterNewPermitTypes(TqxActionDescriptor& d);
    static void DoRegisterEditPermitTypes(TqxActionDescriptor& d);
    static void DoRegisterPrintPermitTypes(TqxActionDescriptor& d);

    // Printing through the base-information printer (made on first use, freed with the action).
    virtual TqxBaseInfoPrinter* GetPrinter();
    virtual void DoPrintPreview();
    virtual void DoPrint();
    virtual std::unique_ptr<TqxBaseInfoPrinter> GetPrinterClass();
    virtual void LoadPrintData(TqxBaseInfoPrinter&) {}
    // The list grid's filter on the print table (called by the printer).
    virtual void BeforeApplyPrintFilter(std::string&) {}
    virtual void DoFilterPrintDatasets(data::DataTable& dataSet);
    virtual void DoCancelEditing();
    virtual void DoDeleteCurrent();
    virtual void DoNewRecord();
    virtual void DoEditRecord();
    virtual void DoRefresh();
    virtual void DoSave();
    virtual void DoQueryAny();
    virtual void DoAfterQueryAny() {}
    virtual void DoOpenDataSet();
    virtual void DoRefreshCurrent(int64_t id);
    virtual void DoLoadBaseInfoByClassId(int64_t classId);
    virtual void DoInitConfig(TqxBaseInfoConfig& config);
    virtual void DoNotifyBaseInfoChanged(int64_t id);
    virtual bool HasTree() { return ClassTreeTable != nullptr; }
    virtual bool IsEditing();
    virtual TqxBaseInfoType BaseInfoType() { return Config.BaseInfoType; }
    virtual void Save();
    virtual void QueryAny();
    virtual void OpenDataSet() { DoOpenDataSet(); }
    virtual void RefreshCurrent(int64_t id) { DoRefreshCurrent(id); }
    virtual int64_t GetNextRecordId();
    virtual int64_t GetPrevRecordId();
    // True when the upper-case text occurs in NAME_, CODE_ or PY_ of the current row.
    virtual bool DoBaseInfoFilter(data::DataTable& table, const std::string& text);

    void CancelEditing() { DoCancelEditing(); }
    void DeleteCurrent();
    void EditRecord() { DoEditRecord(); }
    void NewRecord() { DoNewRecord(); }
    void LoadBaseInfoByClassId(int64_t classId) { DoLoadBaseInfoByClassId(classId); }
    void NotifyBaseInfoChanged(int64_t id) { DoNotifyBaseInfoChanged(id); }
    void Refresh() { DoRefresh(); }
    void Print() { DoPrint(); }
    void PrintPreview() { DoPrintPreview(); }
    IqxBaseInfoForm* GetFormIntf();
    ui::DBGridView* GetBaseInfoGridView();
    bool TestFilterFieldValue(const std::string& field, const std::string& text);

    data::RemoteDataAdapter* DataAdapter = nullptr;  // (form)
    data::DataTable* DataTable = nullptr;            // (form)
    data::DataTable* ClassTreeTable = nullptr;       // (form) only with a tree
    int64_t LoadedClassId = 0;
    std::unique_ptr<TqxGridColumnController> GridColumnController;
    TqxBaseInfoEditorClassRef EditorClass = nullptr;
    TqxBaseInfoQueryType QueryType = biqtClass;  // (form)
    int64_t QueryClassId = 0;                     // (form)
    std::string QueryStr;                         // (form) trimmed, upper case
    std::string QueryFields;                      // (form) "CODE_;NAME_;PY_"
    TqxBaseInfoConfig Config;
    std::unique_ptr<TqxBaseInfoPrinter> Printer;

private:
    // The list's query of now, as the printer asks the server for it.
    void SetPrintQuery();
    void RefreshAlignment();
    void RunEditor(int64_t id);
};

// Manual row order of a list view: the view's item "cvPosIndex" bound to the
// table's "posindex"; rows found by "id_".
class TqxGridSorter {
public:
    explicit TqxGridSorter(ui::DBGridView* view);
    void BeginSort();
    void EndSort();
    void BeginDrag(int recNo) { dragId_ = RowId(recNo); }
    // Drops the dragged row on the target row (table record number).
    void DragDrop(int targetRecNo);
    void MoveUp() { Move(-1); }
    void MoveDown() { Move(1); }
    // Applies the pending positions ("UpdateData") and announces the table.
    void Save();

    ui::DBGridView* View;
    data::DataTable* DataTable;
    data::RemoteDataAdapter* DataAdapter = nullptr;
    bool SortMode = false;
    std::string LogicalName;

private:
    int64_t RowId(int recNo) const;
    double PositionOf(int64_t id) const;
    void SetPosition(int64_t id, double pos);
    void Renumber(const std::vector<int64_t>& order);
    void Move(int step);
    int64_t dragId_ = -1;
};

}  // namespace qx
