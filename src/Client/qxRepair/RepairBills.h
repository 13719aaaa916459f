// The repair desk's bill windows on the plug-in bill form: the intake bill
// (维修接件单) with its fault selector, the repair bill (维修单) and the
// pick-up bill (维修取件单), with their handlers, data objects, validators
// and the repair bill's poster. UI thread only.
#pragma once
#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fuBillAction.h"
#include "qxBillAction.h"
#include "qxBillDataObject.h"
#include "qxBillPoster.h"
#include "qxBillValidator.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace qx {

namespace ui {
class DBGridView;
class DBTreeList;
}

// ---- rules without a display

// The name the repair storehouse (-1) shows.
constexpr const char* kRepairStoreHouseName = "维修品仓库";
// 0 in warranty ("保内"), 1 out of it ("保外"): whole days from the purchase date
// to now (a started day not counted) not above the warranty days.
int WarrantTypeOf(TDateTime buyDate, int warrantyDays, TDateTime now);
// The pick-up's amount due: sold replacements + parts + labour - advance - give-up.
Currency RepairOverDue(Currency sold, Currency parts, Currency labour, Currency advance, Currency giveUp);
// The refusal of a receipt against the amount due; empty when it is taken.
// A positive amount refuses more; a negative one refuses going further below it.
std::string RepairOverReceiptRefusal(Currency received, Currency due);
// The print captions of the item under repair ("待修商品信息").
const std::vector<std::string>& RepairGoodsPrintAliases();

// ---- the detail grid of a repair bill

// How a repair column shows and edits its field on the bill's detail model.
enum class TqxRepairColumnKind { Text, Number, Date, Choice, GoodsCode, GoodsName, GoodsUnit, GoodsSpecial, Employee,
                                 StoreHouse, ReplaceGoods };

struct TqxRepairColumn {
    std::string Field, Caption, Name;
    TqxRepairColumnKind Kind = TqxRepairColumnKind::Text;
    std::vector<std::string> Choices{};  // value i shows Choices[i]
    bool ReadOnly = false;
    bool Serial = false;  // hidden without the serial-number module
};

// ---- the shared window

class TfmRepairBillForm : public TqxBillActionForm {
    Q_OBJECT
public:
    TfmRepairBillForm(TqxActionHandler* owner, std::vector<TqxRepairColumn> columns);
    // The repair columns, in the detail model's order.
    const std::vector<TqxRepairColumn>& Columns() const { return cols_; }
    // The options of a drop-down column (text, value).
    std::vector<std::pair<QString, QVariant>> ColumnOptions(const TqxRepairColumn& c) const;

    void SetActionObject(TqxActionHandler* handler) override;
    TqxBillGridColumn GetGridColumn(const std::string& AFieldName) override;
    TqxBillGridColumn GetGridColumnByCaption(const std::string& ACaption) override;
    TqxBillGridColumn GetGridColumnByName(const std::string& AName) override;
    bool IsFieldVisible(const std::string& AFieldName) override;
    void InitDetailColumns() override;
    void UpdateDetailInfo() override;
    void AfterFillBillData() override;
    void AfterNewBill() override;
    void InitRefBillButtons() override {}
    void InitCustomButtons() override;
    void InitExportHeaderControls(TqxBillDataExchange* AExchange) override;

    // A column may take the focus on a row (the table's read-only state aside).
    virtual bool ColumnFocusable(int row, const TqxRepairColumn& c);
    // Names shown for ids.
    std::string EmployeeName(int64_t id) const;
    std::string StoreHouseName(int64_t id) const;
    std::string GoodsName(int64_t id);
    // Chooses goods by a typed text through the goods selector; 0 when none.
    int64_t ChooseGoods(const std::string& text);
    // A chosen replacement goods joins the handler's goods list.
    void AddReplaceGoods(int64_t id);
    // The partner's name, contact block and repair storehouse line under the header.
    void ShowPartnerInfo();
    // The partner's contact into the header and the history caption.
    void PartnerChosen();
    // History of the partner's repairs (goods id 0 and serial "" for all).
    void LoadRepairHistory(int64_t goodsId, const std::string& serial);
    // Shows or hides the area under the grid.
    void ShowLowerArea(bool on);

    TqxBillDetailModel* Detail = nullptr;
    QLabel* lbPartnerInfo = nullptr;
    // "客户信息": the customer and his contact.
    QGroupBox* gbCustomer = nullptr;
    QCheckBox* cbShowLower = nullptr;
    QHBoxLayout* lowerBar = nullptr;
    QTabWidget* pcLower = nullptr;
    ui::DBGridView* gdHistory = nullptr;
    data::DataTable cdsHistory{"RepairHistory"};
    QLabel* lvHistoryCaption = nullptr;
    // Repair and pick-up bills: the intake code, the repair type and the item under repair.
    QLineEdit* edRefBillCode = nullptr;
    QComboBox* cbRepairType = nullptr;
    QLabel* lbGoodsInfo = nullptr;
    data::DataTable cdsRepairGoods{"RepairInGoodsInfo"};
    int64_t RepairGoodsId = 0;
    bool InWarranty = false;
    void ShowRepairGoods(int64_t billId);
    std::string RepairSerial() const;

protected:
    void HideHeaderItem(const char* name);
    void CaptionHeaderItem(const char* name, const char* caption);
    // Lays the shown header items out again, four a row, these first.
    void CompactHeader(std::initializer_list<const char*> first);
    QWidget* AddHistoryPage();
    void AddRepairGoodsPages();

private:
    // The repair cells the model leaves to the window.
    QVariant CellData(int row, const TqxRepairColumn& c, int role);
    bool SetCell(int row, const TqxRepairColumn& c, const QVariant& value);
    std::vector<TqxRepairColumn> cols_;
    std::map<int64_t, std::string> goodsNames_;
};

// ---- intake

class TfmRepairIn : public TfmRepairBillForm {
    Q_OBJECT
public:
    explicit TfmRepairIn(TqxActionHandler* owner);
    QWidget* GetFocusControl() override;
    void SetActionObject(TqxActionHandler* handler) override;
    void DoDetailFieldChanged(data::DataTable& t, const std::string& field) override;
    bool ColumnFocusable(int row, const TqxRepairColumn& c) override;
    void UpdateDetailInfo() override;
    void UpdateActions() override;
    // The fault selector on the current row.
    void SelectFault();
    void ReloadHistory() { LoadRepairHistory(0, ""); }
};

class TqxRepairInAction : public TqxBillActionHandler {
public:
    static void RegisterSelf();
    void InitConfig() override;
    void InitClasses() override;
    void OpenBill(int64_t ABillId, bool ACheckToSave) override;
};

class TqxRepairInBillDataObject : public TqxBillDataObject {
public:
    using TqxBillDataObject::TqxBillDataObject;
    void DoDetailAfterInsert(data::DataTable& t) override;
    void DoDetailBeforePost(data::DataTable& t) override;
};

class TqxRepairInBillValidator : public TqxBillValidator {
public:
    using TqxBillValidator::TqxBillValidator;
    bool CheckBill() override;
};

// The fault selector: classes, faults of a class or of a keyword, OK fills the target row.
class TfmRepairFaultSelect : public QDialog {
    Q_OBJECT
public:
    explicit TfmRepairFaultSelect(data::DataTable* target, QWidget* parent = nullptr);
    void LoadClasses();
    void ClassClicked(int64_t classId);
    void Search(const std::string& keyword);
    // Fills the target row from the current fault; false when nothing was taken.
    bool TakeFault();

    // The classes under "所有类别" (key -1).
    ui::DBTreeList* tvClass;
    QLineEdit* edKeyword;
    ui::DBGridView* gdFault;
    data::DataTable cdsClass{"RepairFaultCLASS"}, cdsFault{"repairfault"};
    data::DataTable* TargetTable;
};

// ---- repair

class TfmDoRepair : public TfmRepairBillForm {
    Q_OBJECT
public:
    explicit TfmDoRepair(TqxActionHandler* owner);
    QWidget* GetFocusControl() override;
    void SetActionObject(TqxActionHandler* handler) override;
    void UpdateActions() override;
    void AfterFillBillData() override;
    // The repair type chosen: "送修" empties the lines after asking.
    void RepairTypeChosen(int type);
};

class TqxDoRepairAction : public TqxBillActionHandler {
public:
    static void RegisterSelf();
    void InitConfig() override;
    void InitClasses() override;
    bool NewBill() override;
    void OpenBill(int64_t ABillId, bool ACheckToSave) override;
    void SetDataSetStatus() override;
    void BeforeSave() override;
    void RegisterPluginPrintDataObjects() override;
    void PreparePluginPrintData() override;
};

class TqxDoRepairBillDataObject : public TqxBillDataObject {
public:
    using TqxBillDataObject::TqxBillDataObject;
    void DoDetailBeforePost(data::DataTable& t) override;
};

class TqxDoRepairBillValidator : public TqxBillValidator {
public:
    using TqxBillValidator::TqxBillValidator;
    bool CheckBill() override;
};

class TqxDoRepairBillPoster : public TqxBillPoster {
public:
    using TqxBillPoster::TqxBillPoster;
    void CheckBillStatus() override;
};

// ---- pick-up

class TfmRepairOver : public TfmRepairBillForm {
    Q_OBJECT
public:
    explicit TfmRepairOver(TqxActionHandler* owner);
    QWidget* GetFocusControl() override;
    void SetActionObject(TqxActionHandler* handler) override;
    void DoDetailFieldChanged(data::DataTable& t, const std::string& field) override;
    bool ColumnFocusable(int row, const TqxRepairColumn& c) override;
    void AfterFillBillData() override;
    // The parts used in the repair (GetMaterialsData of the intake line).
    void LoadMaterials();
    // Amount due and what the receipt leaves, into the header.
    void RecalcDue();

    QTabWidget* pcLevels = nullptr;
    ui::DBGridView* cvBillDetail1 = nullptr;
    data::DataTable cdsMaterials{"P_GETMATERIALS"};
};

class TqxRepairOverAction : public TqxBillActionHandler {
public:
    static void RegisterSelf();
    void InitConfig() override;
    void InitClasses() override;
    bool NewBill() override;
    void OpenBill(int64_t ABillId, bool ACheckToSave) override;
    void BeforeSave() override;
    void RegisterPluginPrintDataObjects() override;
    void PreparePluginPrintData() override;
    // One replacement goods at a time.
    void DoBeforeGoodsSelect(QObject* ASender) override;
};

class TqxRepairOverBillValidator : public TqxBillValidator {
public:
    using TqxBillValidator::TqxBillValidator;
    bool CheckBill() override;
};

}  // namespace qx
