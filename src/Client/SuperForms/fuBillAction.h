// TqxBillActionForm: the bill window every plug-in registers. It owns the bill
// tables, hands them to its bill handler's data object, lays out the header,
// drives the detail grid (goods entry) and turns commands into handler calls.
// The bill's editing rules (rounding, discounts, the quantity a line follows,
// freight, the whole-bill allowance) are its bill editor's (TqxBillEditor),
// which its editors bind to; the other rules that need no display (command
// enable rules, status texts) are free functions the window and tests share.
// UI thread only.
#pragma once
#include <QColor>
#include <QStyledItemDelegate>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuActionForm.h"
#include "fuSequenceFastInput.h"
#include "qxBillAction.h"
#include "qxBillCommands.h"
#include "qxBillDetailModel.h"
#include "qxBillEditor.h"
#include "qxBillFormClasses.h"
#include "qxBillGridRules.h"
#include "qxBillHeaderRules.h"
#include "qxBillIntf.h"
#include "qxBillRules.h"
#include "qxBillTableBinding.h"
#include "qxClientUtils.h"
#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxExact.h"

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;
class QVBoxLayout;

namespace qx {

namespace ui {
class DBGridView;
}
class TqxPaymentBox;
class TqxBillDetailModel;

// ---- the window

class TqxBillActionForm : public TqxActionForm, public IqxBillForm, public IqxSequenceInputTarget {
    Q_OBJECT
public:
    explicit TqxBillActionForm(TqxActionHandler* owner, QWidget* parent = nullptr);
    ~TqxBillActionForm() override;

    // Both IqxActionForm bases answer through the base form.
    TqxActionHandler* GetActionObject() override { return TqxActionForm::GetActionObject(); }
    void SetActionObject(TqxActionHandler* handler) override;
    void InitForm() override;
    ui::BarManager* GetBarManager() override { return TqxActionForm::GetBarManager(); }
    void SetBarManager(ui::BarManager* b) override { TqxActionForm::SetBarManager(b); }
    QWidget* GetImplObject() override { return this; }
    QWidget* GetFormControl(const std::string& n) override { return TqxActionForm::GetFormControl(n); }
    QObject* GetFormComponent(const std::string& n) override { return TqxActionForm::GetFormComponent(n); }
    void CreateToolBar() override { TqxActionForm::CreateToolBar(); }
    void InitToolBar() override;
    void SetControlProperties() override {}
    bool CanExit() override { return true; }
    QObject* FindAction(const std::string& n) override { return TqxActionForm::FindAction(n); }
    void SetControlFocus(const std::string& n) override { TqxActionForm::SetControlFocus(n); }
    QTableView* GetExportGrid() override;
    TqxLookAndFeelKind GetUIStyle() override { return TqxActionForm::GetUIStyle(); }

    void FormCreate() override;
    void AfterFormCreate() override;
    // A new bill starts on the header's first field a clerk types into.
    QWidget* GetFocusControl() override;
    void UpdateActions() override;

    TqxBillActionHandler* GetBillAction() const;
    TqxBillDataObject* GetBillDataObject() const;
    TqxBillConfiguration* GetBillConfig() const;

    // IqxBillForm
    TqxBillGrid* GetBillGrid() override;
    TqxBillGrid* GetDetailView() override;
    TqxBillGridColumn GetGridColumn(const std::string& AFieldName) override;
    TqxBillGridColumn GetGridColumnByCaption(const std::string& ACaption) override;
    TqxBillGridColumn GetGridColumnByName(const std::string& AName) override;
    // The caption a detail column shows in this window (the shared list's by default).
    virtual std::string DetailColumnCaption(int AColumn) const;
    // What a detail column's figures are, as its header's hint (库存数量: the stock
    // now on a bill being entered, the stock saved with it on a posted one).
    std::string DetailColumnHint(int AColumn);
    TqxBillGrid* GetActivedGrid() override { return GetBillGrid(); }
    TqxBillGrid* GetActivedGridView() override { return GetBillGrid(); }
    void BillStatusChanged() override;
    void UpdateDetailInfo() override;
    void ClearUnitsProperties() override;
    void BeforeFillBillData() override;
    void AfterFillBillData() override;
    void BeforeNewBill() override {}
    void AfterNewBill() override;
    void BeforeSave() override;
    void AfterSave() override {}
    void InitExportHeaderControls(TqxBillDataExchange* AExchange) override;
    // Goods of a selector result ("~id~;~id~"): the first fills the current row,
    // the others are appended; rows take ids of one reserved block.
    void AddDetailGoods(const std::string& AGoodsIds, int ACount) override;
    bool IsFieldVisible(const std::string& AFieldName) override;
    QWidget* GetAttachmentGroup() override;

    // IqxSequenceInputTarget
    int64_t GetSequenceStoreHouseId() override;
    void SetSequenceAutoQty(bool) override {}
    void SetPresetBatch(const TqxGoodsBatchItem* batch) override;
    void AppendDetailRow() override;
    void EnterGoods(const std::string& text) override;
    // The goods code cell's button (0, the selector with nothing typed) or a typed
    // text (1: a code, barcode or part of a name; a text that names one goods
    // takes it without the selector). Chosen goods fill the line (the first) and
    // new lines; true when the lines then hold goods. A cancel aborts silently.
    bool SelectGoods(int AButton, const std::string& AText);
    // After goods went into the grid from a column: the next line where the account
    // set asks for one ("NewRowAfterFillGoods"), else, after the button, the next cell.
    void GoodsFilledInGrid(int AButton, int AColumn);
    // The current line's goods (null without), its name ("" without goods).
    TqxGoodsBaseInfo* LineGoods();
    std::string LineGoodsName();
    void AddSequenceCodeFast(data::DataTable& rows) override;
    void FocusNewGoodsRow() override;

    // Virtual operations.
    virtual bool CanModifyBill();
    virtual void LoadLayout();
    virtual void DoDetailFieldChanged(data::DataTable&, const std::string&) {}
    virtual void InitNavigateButtons();
    virtual void InitBillButtons();
    virtual void InitPrintButtons();
    virtual void InitSequenceButtons();
    virtual void InitExchangeButtons();
    virtual void InitRefBillButtons();
    virtual void InitCustomButtons() {}
    virtual void InitDetailColumns();
    virtual void ValidateCurrentGoods();

    // Header layout: "Config/LayoutConfig/<action name>.ini" under the client's configuration folder.
    std::string GetLayoutFileName();
    // Writes the header's captions and the item count.
    void SaveLayout();
    // The caption labels of the header items (lcBill), in layout order.
    const std::vector<QLabel*>& LayoutItems() const { return items_; }
    QLabel* FindLayoutItemOf(QWidget* control);
    // A header control's caption as the bill configuration holds it (the form
    // publishes its captions there); ADefault when it holds none.
    std::string ConfiguredCaption(QWidget* AControl, const std::string& ADefault = {}) const;
    // A header item's caption on the form and in the bill configuration.
    void SetHeaderCaption(QWidget* AControl, const std::string& ACaption);
    // "修改标题" for an item; the dialog's result decides.
    void EditLayoutItemCaption(QLabel* item);

    // The command state read from the handler and the tables.
    TqxBillCommandState CommandState();

    // Commands.
    void actNewBillExecute();
    void actSaveExecute();
    void actAuditExecute();
    void actRedWordExecute();
    void actDiscardExecute();
    void actRefreshExecute();
    void actNewRecordExecute();
    void actDeleteRecordExecute();
    void ActAutoAssignOtherFeeExecute();
    void actGoToBillExecute();
    void actPrintExecute();
    void actSequenceFastInputExecute();
    // The detail table on the line the grid's cursor is on (unless a line is being edited).
    void MoveDetailToGridRow();

    // The bill's editing rules, bound to this window's tables and handler.
    TqxBillEditor& Editor() { return editor_; }
    // A detail discount typed by the user: the editor's line discount; false when
    // refused (the lines show their stored rates again).
    bool SetDetailDiscount(const Variant& value);
    QLabel* StatusLabel() const { return lbAuditStatus; }

    data::DataTable cdsBill{"BILL"}, cdsBillDetail{"BILLDETAIL"}, cdsBillPayment{"BILLPAYMENT"},
        cdsBillExtra{"BillExtra"}, cdsSequenceDetail{"SEQUENCEDETAIL"}, cdsBillBatch{"BILLDETAIL_BATCH"};
    QAction *actNewBill, *actPrevBill, *actNextBill, *actSave, *actAudit, *actDiscard, *actRedWord, *actPrint,
        *actPreview, *actDesign, *actPrintHistory, *actRefresh, *actNewRecord, *actDeleteRecord, *actCredenceView,
        *actRefBill, *actRefPriceBill, *actSequenceView, *actSequenceFastInput, *actExportBill, *actImportBill,
        *actImportExternal, *actShowAssignDetail, *actRefreshCostPrice, *actGoToBill, *ActAutoAssignOtherFee,
        *actAttachment, *actHistoryPrice;
    // Ctrl+↑ from the lines to the header field typed into last, Ctrl+↓ back to the
    // line goods are typed on next (the note under the grid names both).
    QAction *actGotoHeader = nullptr, *actGotoDetail = nullptr;
    void GotoHeader();
    void GotoDetail();
    // The focus on the line goods are typed on next, its code cell open (goods bills).
    void FocusGoodsEntryLine();
    ui::DBGridView* cvBillDetail = nullptr;
    QLabel *BillTypeItem = nullptr, *lbAuditStatus = nullptr, *lcBillPrintCount = nullptr;
    QWidget* lcBill = nullptr;
    QGroupBox* AttachmentGroup = nullptr;

    // ---- detail grid (fuBillActionDetail.cpp)
    // The unit editor's items for the current row (the editor's, read once per base goods).
    const TqxBillEditor::TqxUnitItems* GetUnitItems() { return editor_.LineUnits(); }
    // The row takes the goods row of another unit and is validated again
    // (rate, prices); "“x”不是这个商品的单位！" for a goods row of another family.
    void SetDetailUnit(int64_t AGoodsId);
    // The drop-down list of the current row's "BATCH_CODE" or "AREA" column.
    std::vector<std::string> BatchDropDown(const std::string& AField) { return editor_.BatchDropDown(AField); }
    // A value typed into the batch-code or area column; it joins the list.
    void SetBatchValue(const std::string& AField, const std::string& AText) { editor_.SetBatchValue(AField, AText); }
    // A double click on a detail cell: batch cells re-select the row's batch.
    void cvBillDetailCellDblClick(int AColumn);
    // Enter on a detail cell; true when the column's search ran.
    bool cvBillDetailEditKeyDown(int AColumn, bool AModified, const std::string& AText);
    // Goods lines are keyed here: a goods bill on the form's own detail model.
    bool GoodsEntryByKeys();
    // The column goods are typed into: the goods code, else the barcode, else the name (the first shown).
    int GoodsEntryColumn();
    // Enter in the open editor of a goods column: a text typed is looked up at
    // once (before any key after it) and the focus goes to the next line's code
    // cell; nothing typed moves on (MoveOnFromGoodsCell).
    void GoodsCellEnter(int AColumn, QWidget* AEditor, bool AModified, const std::string& AText);
    // Enter on a goods cell with nothing to look up: from a line with goods to the
    // next line's code cell, on a line without goods to the line's next cell.
    void MoveOnFromGoodsCell(int ARow, int AColumn);
    // The code cell of the next line without goods (the line after AFromRow, else
    // the empty last line, else a new line), focused and open for typing.
    void FocusNextCodeCell(int AFromRow);
    // A detail cell becomes current and, when it takes typing, opens.
    void FocusDetailCell(int ARow, int AColumn);
    // The line without goods the keys left at the end of other lines goes (as
    // leaving the grid drops it): saving never asks about it.
    void DropEmptyLastLine();
    // Some line holds goods.
    bool LinesHaveGoods() { return editor_.LinesHaveGoods(); }
    // Down on the grid's last line: a cell being typed in is taken, then a new line
    // follows unless the last one is still empty; true when the key was used.
    bool DownOnLastLine();
    bool IsStockShort(int ARow) { return editor_.IsStockShort(ARow, IsFieldVisible("HELPQTY2")); }
    // A normal bill's line of serial goods: its quantity comes from the serial numbers (double-click).
    bool IsSerialRow(int ARow) { return editor_.IsSerialRow(ARow); }
    TqxBatchColumnState BatchColumnStateOf(int ARow) { return editor_.BatchColumnStateOf(ARow); }
    // Run with the update rules: the header discount follows the detail discount column.
    void UpdateBatchColumnStates();
    // The header discount on every detail row of a bill the user may change (the editor's rule).
    void ApplyBillDiscRate();
    // The give-up money typed: the editor's allowance; refused, the editor shows
    // the stored amount again and keeps the focus; false then.
    bool SetGiveUpMoney(const std::string& AText);
    // A typed cell of row ARow: the goods code enters goods, the discount is checked,
    // other text is written to AField (empty: null); false when refused or failed.
    bool WriteDetailText(int ARow, const std::string& AColumnName, const std::string& AField, const QVariant& AValue);
    // The handler's editing style of a detail column ("***": cost figures hidden); empty: none.
    std::string DetailColumnStyle(int AColumn);
    // The detail model asks these first (an invalid answer / false: its own way).
    QVariant DetailCellData(int ARow, int AColumn, int ARole);
    Qt::ItemFlags DetailCellFlags(int ARow, int AColumn, Qt::ItemFlags AFlags);
    bool DetailCellSetData(int ARow, int AColumn, const QVariant& AValue, bool& AOk);
    // Editors, delegates and grid events of the detail grid.
    void InitDetailEditors();
    // Focus coming into the grid: an empty detail gets its first row.
    void BillDetailGridEnter();
    // Focus going elsewhere in the form: a goods bill's row without goods is
    // dropped, another changed row is posted.
    void BillDetailGridExit();
    // A width the user dragged, a column moved: the grid's column layout takes them.
    void cvBillDetailColumnSizeChanged(int AColumn);
    void cvBillDetailColumnPosChanged();
    // ---- header behaviour (fuBillActionHeader.cpp)
    // The hope date: the bill date plus the partner's collection days (receive
    // bills) or payment days (pay bills); cleared when the partner has none.
    void SetHopeDateByPartner(int64_t partnerId);
    // A partner chosen in the header: its balances (WithPartnerInfo) and the hope date.
    void PartnerSelected(int64_t partnerId);
    // The partner's balances as the server has them now ("往来应收应付", with
    // WithPartnerInfo); none for no partner.
    void ShowAccountInfo(int64_t partnerId);
    // A storehouse chosen in the header (0: cleared): the rows take it and read their stock again.
    void StoreHouseSelected(int64_t storeHouseId);
    // The logistics company and amount editors follow the check box.
    void SetMaterialFlowEnabled(bool on);
    // "往来对账(按单据)" for the header partner.
    void lbAccountInfoClick();
    QDateEdit* edHopeDate = nullptr;
    QLabel* lbAccountInfo = nullptr;
    QCheckBox* ckEnableMaterialFlow = nullptr;
    // False when a derived window put its own model on the detail grid: the
    // form's column rules, editors and grid events are then its own.
    bool OwnsDetailModel() const;
    // The one detail model of the form (null when a derived window put its own on the grid).
    TqxBillDetailModel* DetailModel() const;
    // A plug-in window's detail grid: a detail model of its own columns over the
    // bill's lines, showing the bill's goods; the form's model leaves the grid.
    TqxBillDetailModel* UsePluginDetailModel(std::vector<TqxBillDetailColumn> AColumns);
    // The handler's column styles on the detail grid: cell formats and editors.
    void ApplyDetailStyles();
    // "共计 ￥…  共计n条明细" under the grid.
    void ShowDetailFooter();
    // The label under the grid; windows with lines of their own write their footer there.
    QLabel* DetailFooter() const { return lbDetailFooter_; }
    // ---- money bills (fuBillActionAccounts.cpp)
    // The lines name accounts (the configuration gives their codes).
    bool IsAccountBill() const;
    // The account a typed text names among the codes; refused with a tip text when none or several.
    int64_t AccountOfText(const std::string& ACodes, const std::string& AText);
    // Account bills show the account, amount and remark columns, no storehouse,
    // and the header account where the configuration names one.
    void ApplyAccountLayout();
    // ---- payment box and second remark (fuBillActionPayment.cpp)
    // "支付方式": the split of the paid amount (CURMONEY) over payment types.
    TqxPaymentBox* edBillPayment = nullptr;
    // Its fast edit: one amount typed books all of it on the default payment type.
    QDoubleSpinBox* edBillPaymentFast = nullptr;
    // The amount paid at once typed into edCurMoney: unless the payment rows already
    // make it, all of it goes to the default payment type (the fast edit's rule).
    void CurMoneyTyped();
    // The id of a new payment row: the rows written at one time take ids of one reserved block.
    void NewPaymentId(int64_t& AId);
    // A detail column's tag (1: hidden until the user shows it); a plug-in may
    // change it before the column controller is created.
    int ColumnTag(int AColumn) const;
    void SetColumnTag(int AColumn, int ATag);
    // The factory column becomes a lookup column of the factory selector.
    void InitFactoryColumn();
    // The editors the check box enables (a bill of its own company chooser hides them).
    QLineEdit* edMaterialFlowCompanyEdit = nullptr;
    QLineEdit* edMaterialFlowMoneyEdit = nullptr;

protected:
    // Tab and Shift+Tab go round the header's editors, in the order they are
    // laid out, and the grid; the focus never leaves the bill for the window's bars.
    bool focusNextPrevChild(bool next) override;
    // Ctrl+A is 审核 in the bill's editors too (while it can run).
    bool ShortcutsOverEditors() const override { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    QLineEdit* AddHeaderEditor(const char* name, const char* field, const char* caption, bool readOnly = false);
    // The header items' and detail columns' captions into the bill configuration,
    // where the bill rules quote them.
    void PublishCaptions();
    void ShowHeader();

private:
    // The window is made in these steps: the commands, the title row (bill type,
    // status, print count), the header editors, the detail grid on its model, and
    // the footer (totals, key hint, attachments).
    void CreateActions();
    void CreateTitleRow(QVBoxLayout& main);
    void CreateHeader(QVBoxLayout& main);
    QTableView* CreateDetailGrid();
    void CreateFooter(QVBoxLayout& main);
    // The editor's hooks and the detail table's field-change event (fuBillActionEditor.cpp).
    void BindEditor();
    // The header discount and give-up editors checked through the editor.
    void BindDiscountEditors();
    void WriteHeader(const std::string& field, const Variant& v);
    // A header editor's text as its field holds it: a longer text is cut to the
    // field's size in the editor, and a tip says so.
    QString FitHeaderText(QLineEdit* e, const std::string& field);
    // A header editor typed in: the header counts as being edited at once (保存 lights up).
    void HeaderTyped();
    void BindBillDataObject(TqxBillActionHandler* h);
    // The window's tables as its data object takes them.
    TqxBillTables BillTables();
    void Wait(const std::function<void()>& f);

    std::vector<QLabel*> items_;
    QLabel* lbDetailFooter_ = nullptr;
    TqxBillEditor editor_;
    const QObject* baseDetailModel_ = nullptr;
    void CreatePaymentItem();
    void BindPaymentBox(TqxBillConfiguration* c);
    void ShowPayment();
    double paymentMin_ = 0, paymentMax_ = 0;
    bool paymentLimitsSaved_ = false;
    std::vector<int> columnTags_;
    struct Bound {
        std::string Field;
        QLineEdit* Editor;
    };
    std::vector<Bound> editors_;
    bool showing_ = false, bound_ = false;
    // The grid's focus watch; ended first when the window goes (its editors give
    // up the focus while they are destroyed).
    QMetaObject::Connection focusWatch_;
    // The control of the bill that had the focus last; the header field typed into last.
    QPointer<QWidget> lastFocus_, lastHeaderFocus_;

protected:
    // A caption and its editor placed in the header (four items a row).
    QLabel* AddHeaderItem(const char* name, const char* caption, QWidget* editor);
    // The editor of a header field: a base-information lookup for id fields, else a text editor.
    QLineEdit* CreateHeaderEditor(const char* name, const char* field);
    // Hope date, account label and logistics items, after the plain editors.
    void CreateHeaderItems();
    // "自动分摊" and "费用单" beside the freight editors (BillOtherFeeGroup).
    void CreateOtherFeeButtons();
    // Their visibility and captions by the bill configuration.
    void BindHeaderItems();
    // The items shown or hidden and the captions a header layout names.
    void ApplyHeaderLayout(const TqxHeaderLayout& ALayout);
    // Their values from the header row (run by ShowHeader).
    void ShowHeaderItems();
    // After a bill was filled or made: the partner's balances show when it names one, the check box follows the bill.
    void AfterHeaderFilled();
    // The partner's balances leave the header.
    void HideAccountInfo();
    void AfterRefBill();
    // Places the shown header items in order, four a row, without gaps (after items were shown or hidden).
    void ReflowHeader();
    // Items a row the header's width takes for these items (4 where there is room).
    int HeaderItemsPerRow(const std::vector<QLabel*>& order) const;
    // The header's items in the order they are placed (HeaderFirst first).
    std::vector<QLabel*> HeaderOrder() const;
    int headerPerRow_ = 4;
    // Editors whose items a window places first, in this order, whenever the header is laid out.
    std::vector<std::string> HeaderFirst;
    // A bill date typed into the header: "“…”不是正确的日期！" for a text that is none.
    void BillDateTyped(const std::string& text);
};

}  // namespace qx
