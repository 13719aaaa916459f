// The repair task board (TfmRepairManage): one row per intake line with its
// state; from a task the user opens its intake bill, builds or opens its repair
// and pick-up bills, dispatches a repair man with a time limit, stops or
// restarts it and records feedback visits (TfmRepairControl). UI thread only.
#pragma once
#include <QDialog>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qxDialog.h"
#include "fuActionForm.h"
#include "qxDataTable.h"
#include "qxFormActions.h"
#include "qxGridColumnController.h"
#include "qxMessage.h"
#include "qxRemoteDataAdapter.h"
#include "RepairControl.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace qx {
namespace ui {
class DBGridView;
}

constexpr int64_t kRepairManageActionId = 0x48D9471B01735078;

// The gates of the board's bill commands by a task's state (trimmed).
struct TqxRepairTaskGates {
    bool CanRepair, CanPickUp;
};
TqxRepairTaskGates RepairTaskGates(bool hasRows, const std::string& state);
// Starting widths and date formats of result columns by caption (a width of
// 0 keeps the column's, an empty format its own).
struct TqxRepairColumnLook {
    const char* Caption;
    int Width;
    const char* DateFormat;
};
void SetRepairColumnLooks(ui::DBGridView* grid, std::initializer_list<TqxRepairColumnLook> looks);
constexpr const char* kRepairDay = "yyyy-mm-dd";
constexpr const char* kRepairMinute = "yyyy-mm-dd hh:nn";

class TqxRepairManageAction : public TqxFormAction {
public:
    static void RegisterSelf();
    // The board prints and exports as the queries do.
    static void RegisterPermitTypes(TqxActionDescriptor& d);
    // "列配置": the board's column dialog.
    void DoGridCustomize() override;
};

class TkzBaseInfoEdit;
class TqxQueryPrinter;

class TfmRepairManage : public TqxActionForm {
    Q_OBJECT
public:
    explicit TfmRepairManage(TqxActionHandler* owner, QWidget* parent = nullptr);
    ~TfmRepairManage() override;

    void InitForm() override;
    void InitToolBar() override;
    void UpdateActions() override;
    QWidget* GetFocusControl() override;
    // The task rows are what 生成电子表格 and 导出 write.
    QTableView* GetExportGrid() override;
    // The board's columns as the user laid them out (kept under "维修管理"), and
    // their dialog ("列配置").
    TqxGridColumnController* Columns() const { return columns_.get(); }
    void CustomizeColumns();

    void Query();
    std::vector<std::string> GetCheckedDetailIds();
    std::string GetTaskCaption(const std::vector<std::string>& ids);
    void OpenRepairBill(const char* builder);
    // Dispatch, stop or restart, or feedback of the checked tasks through the
    // control dialog; without checked tasks (feedback: more than one) a tip.
    void RepairControl(TqxRepairControlType type);
    // The same by the type's number (0 dispatch, 1 stop or restart, 2 feedback);
    // another number does nothing.
    void RepairControl(int controlType);

    // The fast dates of the query windows ("今天" … "全部"), "本年" at start; choosing one runs the query.
    QComboBox* edFastDate;
    QDateEdit *edBeginDate, *edEndDate;
    QLineEdit *edRepairInBillCode, *edSequenceCode;
    TkzBaseInfoEdit *edGoods, *edPartner;
    QLabel *lblSequenceCode, *lblFooter;
    ui::DBGridView* gdQuery;
    data::DataTable cdsQuery{"P_REPORT_REPAIRMANAGE"};
    // Printing of the tasks the grid shows (its filter and sort).
    void Print(bool preview);
    TqxQueryPrinter* Printer();
    QAction *actPrint, *actPrintPreview, *actPrintStyles;
    // "定位": a row found by a column's text.
    QAction* actLocate;
    // "导出": the rows into a spreadsheet, as the query windows' (hidden there too).
    QAction* actExport;
    // The grid's context menu: query, printing, export, 列配置, 定位.
    QMenu* GridPopupMenu;
    QAction *actQuery, *actRepairIn, *actDoRepair, *actRepairOver, *actModifyRepairMan, *actBeginEnd, *actFeedBack;

private:
    std::unique_ptr<data::RemoteDataAdapter> adapter_;
    std::unique_ptr<TqxQueryPrinter> printer_;
    std::unique_ptr<TqxGridColumnController> columns_;
};

class TfmRepairControl : public TqxDialog {
    Q_OBJECT
public:
    // Shows the page of the type for the tasks (ids); one task's stored settings
    // are loaded, feedback loads the task's history.
    TfmRepairControl(QWidget* owner, const std::string& taskCaption, std::vector<std::string> ids,
                     TqxRepairControlType type);
    ~TfmRepairControl() override;

    // What the dialog edits; its editors show it and are read back into it.
    TqxRepairControl Control;
    void ShowControl();
    void ReadControl();
    // The page's checks on what the editors hold; on failure the editor is
    // focused and false answered.
    bool CheckPage();
    void accept() override;
    void LoadFeedBackHistory();
    // The editor the page starts in: the reason on the stop page, this visit's
    // text on the feedback page.
    QWidget* StartEditor() const;
    void DeleteFeedBack();

    QTabWidget* pcControl;
    QLabel* lblTask;
    // dispatch
    QComboBox *edRepairMan, *edEmergency;
    QCheckBox *cbKeepRepairMan, *cbKeepEmergency, *cbCompleteLimit;
    QDoubleSpinBox *edLimitDays, *edPreDays;
    QDateEdit* edRepairStartDate;
    // stop
    QComboBox* edStoped;
    QPlainTextEdit* edStopWhy;
    // feedback
    QLineEdit *edPartnerName, *edLinkMan, *edLinkTel, *edLinkAddr, *edFBLinkMan, *edFBLinkTel, *edFBLinkAddr,
        *edFBLinkEmail;
    QComboBox *edFBOperator, *edFBType, *edSatisfaction;
    QDateEdit* edFBDate;
    QPlainTextEdit* edFeedBack;
    QTabWidget* pcFeedBack;
    ui::DBGridView* gdHistory;
    data::DataTable cdsHistory{"P_GETFEEDBACKHISTORY"};
    QPushButton *btnOk, *btnDeleteFeedBack, *btnHistoryColumns;
    // "列配置" of the feedback history.
    void CustomizeHistoryColumns();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The dialog's parts, built once each.
    QWidget* BuildDispatchPage();
    QWidget* BuildStopPage();
    QWidget* BuildFeedBackPage();  // the customer, this visit and the history
    QWidget* BuildFeedBackVisit();
    QWidget* BuildFeedBackHistory();
    QWidget* BuildButtons();
    // What a check box or a page switch enables, shows or focuses.
    void ConnectEditors();
    // Removes the pages of the other types; the window is captioned after the one left.
    void KeepOnlyPageOfType();

    std::map<TqxRepairControlType, QWidget*> pages_;
    std::unique_ptr<TqxGridColumnController> historyColumns_;
};

}  // namespace qx
