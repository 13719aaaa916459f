// The goods bill window of the bill module: purchase, purchase return, purchase
// order, sale and sale return on the framework's bill handler. The window owns
// the bill tables and hands them to the handler's data object; its header
// editors and detail grid write into them. UI thread only.
#pragma once
#include <QAbstractTableModel>
#include <QPointer>

#include <functional>

#include <string>
#include <vector>

#include "qxActions.h"
#include "qxBillAction.h"
#include "qxBillIntf.h"
#include "qxDataTable.h"
#include "qxFormIntf.h"

class QAction;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace qx {

class TqxPaymentBox;

// One detail column: the field, its caption and the column's component name.
struct TqxBillColumnDef {
    std::string Field, Caption, Name;
    bool ReadOnly = false;
    // The editing style: a named spin style, "Calc" (the calculator editor) or
    // "***" (a hidden cost figure); empty: the plain cell.
    std::string Style{};
};

// The detail lines of a bill as an editable grid model over the detail table.
class TqxBillDetailModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Characters a text cell's field holds (0: no limit).
    static constexpr int MaxLengthRole = Qt::UserRole + 40;
    TqxBillDetailModel(data::DataTable& table, std::vector<TqxBillColumnDef> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent), t_(table), cols_(std::move(columns)) {}
    int rowCount(const QModelIndex& = {}) const override { return t_.Active() ? t_.RecordCount() : 0; }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(cols_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void Reload() {
        beginResetModel();
        endResetModel();
    }
    const std::vector<TqxBillColumnDef>& Columns() const { return cols_; }
    void SetColumnStyle(int column, const std::string& style);
    // The text a column shows for a row instead of its field (goods code, unit); null: the field.
    std::function<QVariant(int row, const TqxBillColumnDef&)> DisplayText;
    // An entry a column takes itself (goods code, unit); false: as a field value.
    std::function<bool(int row, const TqxBillColumnDef&, const QVariant&, bool& ok)> EditValue;
    // The quantity of a serial goods' line: entered through its serial numbers (double-click).
    std::function<bool(int row)> SerialRow;

private:
    data::DataTable& t_;
    std::vector<TqxBillColumnDef> cols_;
};

// The data object of the window's bills: lines get their ids and direction.
class TqxBillWindowDataObject : public TqxBillDataObject {
public:
    TqxBillWindowDataObject(TqxBillActionHandler* h, int inOut) : TqxBillDataObject(h), inOut_(inOut) {}
    void DoDetailBeforePost(data::DataTable& ATable) override;
    // A new line knows its direction at once (goods going out ask for batches).
    void DoDetailAfterInsert(data::DataTable& ATable) override;

private:
    int inOut_;
};

// The handler of the window's bills: payments, hope date, freight, recalculation
// on field changes and dynamic serial numbers.
class TqxBillWindowAction : public TqxBillActionHandler {
public:
    // 1 for goods coming in, -1 for goods going out (by the action's bill type).
    int InOut();
    void InitClasses() override;
    void InitConfig() override;
    // The styles go to the window.
    void InitControlsEditingStyle() override;
};

// Not a TqxActionFormBase: the window is one IqxActionForm, through IqxBillForm.
class TqxBillWindow : public QWidget, public IqxBillForm {
    Q_OBJECT
public:
    explicit TqxBillWindow(TqxActionHandler* owner);
    ~TqxBillWindow() override;

    TqxBillActionHandler* Handler() const;
    data::DataTable& BillTable() { return cdsBill_; }
    data::DataTable& DetailTable() { return cdsBillDetail_; }
    QAction* ActNewBill() const { return actNewBill_; }
    QAction* ActSave() const { return actSave_; }
    // The header editor bound to a field (null when none).
    QWidget* HeaderEditor(const std::string& field) const;
    QLabel* StatusLabel() const { return lbAuditStatus_; }
    TqxBillDetailModel* Model() const { return model_; }
    TqxPaymentBox* PaymentBox() const { return payment_; }

    // IqxBaseForm, IqxActionForm
    TqxActionHandler* GetActionObject() override { return action_; }
    void SetActionObject(TqxActionHandler* h) override { action_ = h; }
    void InitForm() override {}
    ui::BarManager* GetBarManager() override { return bars_; }
    void SetBarManager(ui::BarManager* b) override { bars_ = b; }
    QWidget* GetImplObject() override { return this; }
    QWidget* GetFormControl(const std::string& n) override;
    QObject* GetFormComponent(const std::string& n) override;
    void CreateToolBar() override {}
    void InitToolBar() override {}
    void SetControlProperties() override {}
    bool CanExit() override { return true; }
    QObject* FindAction(const std::string& n) override { return GetFormComponent(n); }
    void SetControlFocus(const std::string& n) override;
    QTableView* GetExportGrid() override { return grid_; }
    TqxLookAndFeelKind GetUIStyle() override { return 0; }

    // IqxBillForm
    TqxBillGrid* GetBillGrid() override { return grid_; }
    TqxBillGrid* GetDetailView() override { return grid_; }
    TqxBillGridColumn GetGridColumn(const std::string& AFieldName) override;
    TqxBillGridColumn GetGridColumnByCaption(const std::string& ACaption) override;
    TqxBillGridColumn GetGridColumnByName(const std::string& AName) override;
    TqxBillGrid* GetActivedGrid() override { return grid_; }
    TqxBillGrid* GetActivedGridView() override { return grid_; }
    void BillStatusChanged() override;
    void UpdateDetailInfo() override { model_->Reload(); }
    void ClearUnitsProperties() override {}
    void BeforeFillBillData() override;
    void AfterFillBillData() override;
    void BeforeNewBill() override {}
    void AfterNewBill() override;
    // The lines' totals into the header's TOTALMONEY.
    void BeforeSave() override;
    void AfterSave() override;
    // Every header editor under its caption.
    void InitExportHeaderControls(TqxBillDataExchange* AExchange) override;
    // Goods of a selector result ("~id~;~id~") into lines: the current line, then new ones.
    void AddDetailGoods(const std::string& AGoodsIds, int ACount) override;
    // A goods code typed into the current line: the selector with that text.
    void EnterGoodsCode(const std::string& AText);
    // The line's unit by name among the units of its base goods.
    void ChangeUnit(const std::string& AUnitName);
    bool IsFieldVisible(const std::string& AFieldName) override;
    QWidget* GetAttachmentGroup() override;
    // The handler's editing styles on the grid's columns and the header editors
    // (pairs of component name and style); names the window lacks are skipped.
    void ApplyEditingStyles(const std::vector<std::pair<std::string, std::string>>& AColumns,
                            const std::vector<std::pair<std::string, std::string>>& AHeaders);
    // The lines' total as the header shows it before saving.
    void ShowLinesTotal();

private:
    // Runs a command; its failure is shown (the silent abort is not).
    void Guarded(const std::function<void()>& f);
    void BindHeader();
    void ShowHeader();
    void WriteHeader(const std::string& field, const Variant& v);
    void OnDetailFieldChange(data::DataTable& t, int field);
    QVariant GoodsText(int row, const TqxBillColumnDef& col) const;

    data::DataTable cdsBill_{"BILL"}, cdsBillDetail_{"BILLDETAIL"}, cdsBillPayment_{"BILLPAYMENT"},
        cdsBillExtra_{"BillExtra"}, cdsSequenceDetail_{"SEQUENCEDETAIL"}, cdsBillBatch_{"BILLDETAIL_BATCH"};
    TqxBillDetailModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QLabel *lbAuditStatus_ = nullptr, *billType_ = nullptr;
    QGroupBox* attachments_ = nullptr;
    TqxPaymentBox* payment_ = nullptr;
    QAction *actNewBill_ = nullptr, *actSave_ = nullptr, *actExport_ = nullptr, *actImport_ = nullptr;
    struct BoundEditor {
        std::string Field;
        QWidget* Editor;
        std::string Caption;
    };
    std::vector<BoundEditor> editors_;
    TqxActionHandler* action_;
    ui::BarManager* bars_ = nullptr;
    bool showing_ = false;
    bool recalculating_ = false;
};

// The five bill actions of the module (action id = bill type id).
std::vector<const TqxActionClass*> BillWindowActionClasses();

}  // namespace qx
