// TfmBaseInfoForm: the plug-ins' base-information list window: a class tree or
// a keyword search on the left, the derived window's grid on the right, the
// new, modify, delete, refresh, print and exit commands by the user's rights,
// moving selected rows to another class by dropping them on the tree, and the
// manual order through the grid sorter. Driven by a TqxBaseInfoAction, which
// loads, edits and saves. UI thread only.
#pragma once
#include <QPoint>

#include <memory>

#include "fuActionForm.h"
#include "qxBaseInfoAction.h"
#include "qxDBGridView.h"
#include "qxDataTable.h"
#include "qxRemoteDataAdapter.h"

class QLabel;
class QMimeData;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QSplitter;

namespace qx {

// A table's controls off for a scope (on again also on failure).
struct TableControlsOff {
    data::DataTable& t;
    explicit TableControlsOff(data::DataTable& table) : t(table) { t.DisableControls(); }
    ~TableControlsOff() { t.EnableControls(); }
    TableControlsOff(const TableControlsOff&) = delete;
    TableControlsOff& operator=(const TableControlsOff&) = delete;
};

class TfmBaseInfoForm : public TqxActionForm, public IqxBaseInfoForm {
    Q_OBJECT
public:
    explicit TfmBaseInfoForm(TqxActionHandler* owner, QWidget* parent = nullptr);
    ~TfmBaseInfoForm() override;

    void FormCreate() override;
    void SetActionObject(TqxActionHandler* handler) override;
    void InitForm() override;
    void InitToolBar() override;
    void ShrinkEditors() override;
    void ToolItemToggled(bool* flag, bool checked) override;
    void UpdateActions() override;
    QTableView* GetExportGrid() override;

    // IqxBaseInfoForm: the grid of SetListColumns, else the derived window's.
    ui::DBGridView* GetBaseInfoGridView() override { return listGrid_; }
    void FocusFirstNode() override;
    int64_t GetNextRecordId() override;
    int64_t GetPrevRecordId() override;

    // Added virtual members, in order.
    virtual void DoGridDblClick(int row);
    virtual void DoGridEnter();
    virtual void ValidateCurrent() {}
    // Selected rows of the grid move to the class (asked first); a refused
    // change is undone and the list reloaded.
    virtual void ChangeSelectedClass(const std::string& className, int64_t classId);
    virtual void UpdateControlStates() {}
    virtual void InitPrintButtons();
    virtual void InitEditButtons();
    virtual void InitExitButtons();
    virtual void AfterListFormCreate() {}
    virtual void InitLookups() {}
    virtual void RefreshExtProperties(TqxBaseInfoType type);

    // Handlers bound by name.
    virtual void aiNewExecute();
    virtual void aiModifyExecute();
    virtual void aiDeleteExecute();
    virtual void aiRefreshExecute();
    virtual void aiSaveExecute();
    virtual void aiCancelExecute();
    virtual void actQueryAnyExecute();
    virtual void actPrintExecute();
    virtual void actPrintPreviewExecute();
    virtual void actStylesExecute();
    virtual void actAutoSortExecute();
    // The drag data of the grid's selected rows; a drop of it on a tree node
    // moves them to that class (false: not this window's rows, or no node there).
    QMimeData* RowsMimeData();
    bool DropRows(const QMimeData* mime, const QPoint& pos);
    // A click on a tree node: the objects of that class.
    virtual void ClassTreeClick(QTreeWidgetItem* item);

    // The list grid configured by columns (a window without a grid class of
    // its own), with the footer "<prefix>N<unit>" counting the rows shown.
    ui::DBGridView* SetListColumns(std::vector<ui::GridColumn> columns, const std::string& footerPrefix = "合计：",
                                   const std::string& footerUnit = "条");
    // The list's codes, names and barcodes whole and its empty extension
    // properties narrow, while the user has not laid its columns out.
    void FitListColumns();
    // The footer text from the rows shown.
    void RefreshFooter();
    QLabel* lblFooter = nullptr;

    TqxBaseInfoAction* Handler() const;
    // A copy of the handler's list configuration.
    TqxBaseInfoConfig Config() const;
    // The tree from the class rows (cdsClassTree, or cdsMain for class editors).
    void RebuildTree();
    QTreeWidgetItem* FindNode(int64_t id) const;
    int64_t NodeId(QTreeWidgetItem* item) const;
    bool SortMode() const { return sortMode_; }
    TqxGridSorter* Sorter() const { return sorter_.get(); }

    data::DataTable cdsMain{""};
    data::DataTable cdsClassTree{""};
    std::unique_ptr<data::RemoteDataAdapter> DataAdapter;
    std::unique_ptr<data::RemoteDataAdapter> TreeDataAdapter;

    QTabWidget* pcIndexMode;
    QWidget *cxTabSheet1, *cxTabSheet2;
    QTreeWidget* ClassTree;
    QLabel *lblQueryAny, *lblHint1, *lblHint2, *Image1;
    QLineEdit* edQueryAny;
    QPushButton* btnQueryAny;
    QSplitter* Spliter;
    // Derived windows put their grid here.
    QWidget* ListArea;

    QAction *aiNew, *aiModify, *aiDelete, *aiRefresh, *aiSave, *aiCancel, *actQueryAny, *actPrint, *actPrintPreview,
        *actStyles, *actMoveUp, *actMoveDown, *actSortMode, *actAutoSort;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The table the tree shows.
    virtual data::DataTable& TreeTable() { return cdsClassTree; }
    // The parent key of the tree's rows.
    std::string treeParentField_ = "ParentId";

private:
    int64_t Neighbour(int step);
    ui::DBGridView* listGrid_ = nullptr;
    std::string footerPrefix_, footerUnit_;
    bool sortMode_ = false;
    int indexWidth_ = 197;
    QPoint dragStart_{-1, -1};
    // A key is being handled by the class tree (its highlight follows the keys).
    bool treeKeyMove_ = false;
    std::unique_ptr<TqxGridSorter> sorter_;
};

}  // namespace qx
