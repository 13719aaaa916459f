// Query actions: a form action showing a server report in its window's result
// grid. The handler keeps the query's parameter items (bound by the window),
// turns them into the service's parameter list, runs the query operation by name
// through the query data adapter into the window's result table, and hands
// printing to the printer the printing module supplies. The handler lives as
// long as its tab; the adapter, the table and the window are not its own.
// UI thread only.
#pragma once
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxFormActions.h"
#include "qxGridColumnController.h"
#include "qxMessage.h"
#include "qxTypes.h"

class QDateEdit;

namespace qx {

namespace data {
class DataTable;
class RemoteDataAdapter;
}  // namespace data

class TqxGridColumnController;
class TqxQueryActionHandler;

// One element of the service's parameter list, as the client reads and writes it.
class TqxQueryParamRecord : public TqxROTypes {
public:
    std::string ParamName;
    int32_t Condition = 0;
    bool IsBetween = false;
    bool IsTextCondition = false;
    Variant ParamValue, ParamValue_2;
    QX_MIRROR(TqxQueryParamRecord)
};

// The list as it travels ("qxQueryParamList") and its elements read back.
struct TqxQueryParamList {
    remoting::Value Value;
    std::vector<TqxQueryParamRecord> Items() const;
    int Count() const { return static_cast<int>(Value.elements.size()); }
};

// The value a parameter editor holds: Null for an empty one. Date editors answer
// their date (a QDateEdit showing its special value text is empty), number boxes
// their number, combo boxes their item data (else text), check boxes a Boolean,
// text editors their text, lookup editors their key.
Variant QueryEditorValue(const QWidget* editor);

class TqxQueryParamItem {
public:
    enum Kind : uint8_t { pkEditor = 0, pkRange = 1, pkMethod = 2, pkValue = 3 };
    uint8_t ItemKind = pkEditor;
    std::string ParamName;
    Variant Value;  // pkValue
    TqxCondition Condition = pcEqual;
    std::function<Variant()> ValueMethod;  // pkMethod
    bool AddOne = false;                   // pkEditor: one more (a date: the next day)
    std::string ConditionText;             // pkValue: a text condition
    QPointer<QWidget> Editor;              // pkEditor, and the start of a range
    QPointer<QWidget> EndEditor;
    Variant StartValue, EndValue;  // a range's dates
};

// The parameter items of one query, in the order they were added; owns them.
class TqxQueryParamObject {
public:
    TqxQueryParamObject() = default;
    TqxQueryParamObject(const TqxQueryParamObject&) = delete;
    TqxQueryParamObject& operator=(const TqxQueryParamObject&) = delete;

    void AddParamMap(const std::string& name, TqxCondition condition, QWidget* editor, bool addOne = false);
    void AddParamMap(const std::string& name, TqxCondition condition, std::function<Variant()> method);
    void AddParamMap(const std::string& name, TqxCondition condition, const Variant& value);
    // A range between two editors; date editors give their dates at once.
    void AddBetweenMap(const std::string& name, QWidget* startEditor, QWidget* endEditor);
    void AddBetweenMap(const std::string& name, TDateTime start, TDateTime end);
    // A condition in the where builder's restricted text form; the server checks
    // it. Windows pass fixed texts of their own, never what a user typed.
    void AddTextCondition(const std::string& text);
    // Asks the system service for a list of GetParamCount() empty elements and
    // fills one per included item, in order; elements after the last included one
    // stay empty. Ranges go as quoted "yyyy-mm-dd" texts, the end the day after.
    TqxQueryParamList BuildParamList() const;
    int GetParamCount() const { return static_cast<int>(items_.size()); }
    const TqxQueryParamItem& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }
    void Clear() { items_.clear(); }

private:
    TqxQueryParamItem& Add(const std::string& name, uint8_t kind, TqxCondition condition);
    std::vector<std::unique_ptr<TqxQueryParamItem>> items_;
};

// What the query handler asks of its printer (the printing module's query printer).
class IqxQueryPrinter {
public:
    virtual ~IqxQueryPrinter() = default;
    // Whether a print-out was made.
    virtual bool Print() = 0;
    virtual void PrintPreview() = 0;
    virtual void SetFilterText(const std::string& text) = 0;
};
// Makes the printer of a handler (the handler owns what it answers).
using TqxQueryPrinterClass = std::function<std::unique_ptr<IqxQueryPrinter>(TqxQueryActionHandler& owner)>;

class TqxQueryActionHandler : public TqxFormAction {
public:
    TqxQueryActionHandler();
    ~TqxQueryActionHandler() override;

    void OnInit() override;
    bool Execute() override;
    static void RegisterPermitTypes(TqxActionDescriptor& d);
    QWidget* CreateActionForm() override;
    int GetActionImageIndex() override { return 252; }
    void DoGridCustomize() override;

    virtual void BeforeCreateGridColumnController();
    virtual void BandLayout();
    // The result table's name; "查询数据集没有指定！" without a table.
    virtual std::string GetLogicalName();
    virtual void DoBindParams();
    virtual void DoQueryData();
    virtual void DoAfterQueryData();
    virtual void CheckParams();
    virtual void DoPrint() {}
    virtual void DoPrintPreview() {}
    // Tells the main window a query runs (1132), binds the parameters, queries.
    virtual void DoQuery();
    virtual bool NeedGridColumnConfig() { return true; }
    virtual bool CanMoveColumn() { return true; }
    virtual TqxGridColumnController* GetGridColumnController() { return columns_.data(); }
    virtual bool FillFastDateEditWithMonthBalanceHistory() { return false; }
    // The fields of the bound result columns masked "***" (no cost permission).
    virtual void GetCostPermitFields(std::vector<std::string>& list);
    static int GetQueryType() { return 0; }

    void BeginUpdate() { updating_ = true; }
    void EndUpdate() { updating_ = false; }
    bool Updating() const { return updating_; }
    void CreatePrinter(bool recreate);
    // Before any result: a tip, no printer. Both hand the printer the grid's filter.
    void Print();
    void PrintPreview();
    IqxQueryForm* GetFormIntf();

    // The window hands these over when it is made.
    void SetQueryDataAdapter(data::RemoteDataAdapter* adapter) { queryAdapter_ = adapter; }
    data::RemoteDataAdapter* QueryDataAdapter() const { return queryAdapter_; }
    void SetQueryDataTable(data::DataTable* table) { queryTable_ = table; }
    data::DataTable* QueryDataTable() const { return queryTable_; }
    TqxQueryParamObject& QueryParams() { return *params_; }
    const std::string& QueryMethodName() const { return queryMethod_; }
    void SetQueryMethodName(const std::string& name) { queryMethod_ = name; }
    IqxQueryPrinter* Printer() const { return printer_.get(); }
    TqxQueryPrinterClass PrinterClass;
    // The printer class every handler starts with; the printing module sets it.
    static TqxQueryPrinterClass& DefaultPrinterClass();

protected:
    // Sets the data call of the query adapter: method, CheckParams, name, list.
    void PrepareQueryCall();
    // The result grid's view when it is a grid view of ours.
    QTableView* QueryView();
    // The filter the result grid shows, as filter text; empty without one.
    std::string GridFilterText();

    bool updating_ = false;
    std::unique_ptr<IqxQueryPrinter> printer_;
    std::string queryMethod_;
    data::RemoteDataAdapter* queryAdapter_ = nullptr;
    data::DataTable* queryTable_ = nullptr;
    std::unique_ptr<TqxQueryParamObject> params_;
    // Hangs on the result view (which frees it with the window).
    QPointer<TqxGridColumnController> columns_;
};

}  // namespace qx
