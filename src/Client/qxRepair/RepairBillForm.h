// The shared base of the repair desk's bill windows on the plug-in bill form
// (TfmRepairBillForm): the repair columns of the detail grid and their
// editors, the partner's contact block, the repair history and the item under
// repair; with the repair rules that need no window. UI thread only.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "fuBillAction.h"
#include "qxGridColumnController.h"
#include "qxBillAction.h"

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
    // The history's columns, laid out with the lines' while the area under the grid shows.
    TqxGridColumnController* LowerGridColumns() override;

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
    std::unique_ptr<TqxGridColumnController> historyColumns_;
};

}  // namespace qx
