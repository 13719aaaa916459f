// TfmQueryAction: the plug-ins' query window: a condition box with the date
// range and its fast choices (today .. this year, all, the accounting
// periods), the result grid "gdQuery" over cdsQuery, the query, print, print
// style and locate commands, the bill behind a result row, and the print
// header fields from Config/qxQueryHeaderFooter.xml. Paired with a
// TqxQueryActionHandler, which runs the request and prints.
// TfmQueryResultLocator: finds a result row by a column's text.
// The date and locate rules are free functions so they run without a window.
// UI thread only.
#pragma once
#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuActionForm.h"
#include "qxDataTable.h"
#include "qxFormActions.h"
#include "qxQueryAction.h"
#include "qxQueryPrinter.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QMenu;
class QRadioButton;
class QCheckBox;

namespace qx {

namespace ui {
class DBGridView;
class GridFooterRow;
struct GridColumn;
}  // namespace ui

// ---- fast dates ----

// An accounting period offered among the fast dates.
struct TqxMonthBalance {
    std::string Name;
    QDate BeginDate, EndDate;
};

// The entries 0..7 of the fast-date list.
extern const char* const kFastDateEntries[8];
constexpr const char* kMonthBalanceSeparator = "---会计期---";

// Begin and end of fast-date entry 0..7 on a day; weeks start on Monday and
// "全部" begins with the empty date. Nothing for another entry.
std::optional<std::pair<QDate, QDate>> FastDateRange(int entry, const QDate& today);

// The periods of qxFinanceService.GetMonthBalanceInfo.
std::vector<TqxMonthBalance> LoadMonthBalances();

// ---- the result grid ----

// The context menu of a query window's result grid, shown where it is
// right-clicked: the query; print, preview, print styles and export; column
// layout and locate.
QMenu* NewQueryGridMenu(QWidget& owner, ui::DBGridView& grid, QAction* query, QAction* print, QAction* preview,
                        QAction* styles, QAction* exportRows, QAction* columns, QAction* locate);

// ---- header fields ----

// The data type of a Delphi field type name ("ftString", "ftInteger", "ftDate" ...,
// without regard to case); any other name is text.
data::DataType DelphiFieldType(const std::string& name);

// A control's value for a header field: its text (asText) or its edit value;
// nothing when the form has no control of that name.
using TqxHeaderControlValue = std::function<std::optional<Variant>(const std::string& control, bool asText)>;

// Appends the header fields of a query class from the file: the first entry
// whose "name" is the class name (letter case ignored), each child of its
// "Header". No file or no entry adds nothing; a missing control raises
// "找不到控件<name> ！".
void ReadHeaderFields(const std::string& fileName, const std::string& className, TqxQueryPagerFields& header,
                      const TqxHeaderControlValue& value);

// The plain class name of a handler ("TqxRepairHistoryReportAction").
std::string HandlerClassName(const TqxActionHandler& handler);

// The bill behind the current row of a result: the first of "BillId",
// "Bill_Id", "ABillId", "Id_", "Y_ID" present, replaced by a non-null
// "SPECIAL_ID" and then "ASPECIAL_ID" (also when the first is null); null when
// none.
Variant RowBillId(const data::DataTable& table);

// ---- locate ----

enum class TqxLocateDirection { Forward, FromStart, Backward };

// The first row after (Forward), before (Backward, scanning up) the focused row,
// or from row 0 (FromStart) whose text contains the key; -1 when none.
// Without caseSensitive both texts are upper-cased (Unicode, in full).
int LocateRow(const std::function<QString(int row)>& text, int rowCount, int focused, TqxLocateDirection direction,
              const QString& key, bool caseSensitive);

// ---- the window ----

class TfmQueryAction : public TqxActionForm, public IqxQueryForm, public IqxQueryHeaderFooter {
    Q_OBJECT
public:
    explicit TfmQueryAction(TqxActionHandler* owner, QWidget* parent = nullptr);
    ~TfmQueryAction() override;

    // IqxActionForm (one implementation for both interface paths)
    void SetActionObject(TqxActionHandler* handler) override;
    void InitForm() override;
    void InitToolBar() override {}
    void ShrinkEditors() override;
    void UpdateActions() override;
    QTableView* GetExportGrid() override;

    // IqxQueryForm, then the added virtual members in order.
    QTableView* GetQueryView() override;
    void InitReport(report::Report*) override {}
    virtual void ShowRowBill();
    virtual void InitQueryControls() {}
    void BindParams() override {}
    void FillHeaderFooter(TqxQueryPagerFields& header, TqxQueryPagerFields& footer) override;
    void StartQuery() override;
    void EndQuery() override;
    bool GetIsQuerying() override { return Querying; }

    // Handlers bound by name.
    virtual void actQueryExecute();
    virtual void actPrintExecute();
    virtual void actPrintPreviewExecute();
    virtual void actPrintStylesExecute();
    virtual void actLocateExecute();
    virtual void actExportExecute() { actQuickExportExecute(); }
    virtual void actSequenceExecute() {}
    void actExitExecute() override;
    // A double click on a result row with that mouse button.
    virtual void cvQueryCellDblClick(Qt::MouseButton button);
    // Enter on a result row: what a double click with the left button does.
    virtual void cvQueryKeyDown(QKeyEvent* key, bool& handled);
    virtual void edFastDatePropertiesChange();
    virtual void edFastDatePropertiesCloseUp();
    virtual void cvQueryColumnPosChanged();
    virtual void cvQueryColumnSizeChanged(int column, int width);

    TqxQueryActionHandler* Handler() const;
    // Sets the result columns; the hidden multi-unit and extension columns follow.
    void SetQueryColumns(std::vector<ui::GridColumn> columns);
    // Runs "actShowDetail" when a derived window has it enabled; false otherwise.
    bool RunShowDetail();
    // The periods offered after the separator.
    const std::vector<TqxMonthBalance>& MonthBalances() const { return monthBalances_; }
    // The date panel's distance from the condition box's right edge.
    int DateInputRightOffset() const { return dateRightOffset_; }

    QWidget* Panel1;
    QGroupBox* gbQueryConditions;
    QLabel* lbCaption;
    QWidget* cxGroupBox1;
    QWidget* plDateInput;
    QLabel *lblFastDate, *lblStartDate, *lblEndDate;
    QComboBox* edFastDate;
    QDateEdit *edBeginDate, *edEndDate;
    ui::DBGridView* gdQuery;
    // The sums of the summed columns, under them; the grid and its footer in one panel.
    ui::GridFooterRow* gdQueryFooter;
    QWidget* gdQueryPanel;
    QMenu* GridPopupMenu;
    data::DataTable cdsQuery{""};

    QAction *actQuery, *actPrintPreview, *actPrint, *actExport, *actPrintStyles, *actLocate, *actSequence;

    TqxQueryParamObject* QueryParams = nullptr;
    bool Querying = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Places the date panel: at dateLeft_ when set, else anchored right.
    void LayoutConditions();
    int dateRightOffset_ = 8;
    int dateLeft_ = -1;

private:
    std::vector<TqxMonthBalance> monthBalances_;
    bool queryFormInited_ = false;
};

class TfmQueryResultLocator : public TqxDialogActionForm {
    Q_OBJECT
public:
    explicit TfmQueryResultLocator(TfmQueryAction& form, QWidget* parent = nullptr);
    // Over another window's result grid (the repair board's).
    TfmQueryResultLocator(TqxActionHandler* owner, ui::DBGridView& view, QWidget* parent = nullptr);
    // Fills the column list from the result view's visible columns in their order.
    void InitForm() override;
    // Searches; answers whether a row was found (focused).
    bool Search();
    void actNextExecute() { Search(); }
    void actOkExecute();

    QComboBox* cbGridColumn;
    QLineEdit* edKey;
    QRadioButton *rbByForward, *rbByCircle, *rbByBackWard;
    QCheckBox* ckCaseInsensitive;
    QPushButton* btnNext;

private:
    void CreateControls();
    TfmQueryAction* form_ = nullptr;
    ui::DBGridView* view_ = nullptr;
    // The logical column of each entry of cbGridColumn.
    std::vector<int> columns_;
};

}  // namespace qx
