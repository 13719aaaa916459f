// The batch selection window of TqxGoodsBatchSelector: the stock batches with
// their expiry colours, the group that adds a batch, and the serial numbers of
// the focused batch. UI thread only.
#pragma once
#include <string>

#include "qxFormActions.h"
#include "qxGoodsBatchSelector.h"

class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace qx {
namespace ui {
class DBGridView;
}
class TkzBaseInfoEdit;

class TfmGoodsBatchSelect : public TqxDialogActionForm {
    Q_OBJECT
public:
    explicit TfmGoodsBatchSelect(TqxGoodsBatchSelector& selector, QWidget* parent = nullptr);
    void RefreshUI(const TqxGoodsInfo& goods);
    void OkClicked();
    // False (and the batch un-chosen) when a chosen batch is past its guarantee.
    bool CheckOverDate();
    void AddBatch();
    void SelectAll(bool on);
    void LoadSerials();
    // "近效期" / "过期" / empty: the colour kind of a row.
    std::string RowKind(int recNo) const;

    ui::DBGridView* Grid() const { return grid_; }
    QTableView* SerialGrid() const { return serialGrid_; }
    QLineEdit* BatchCode() const { return edBatchCode_; }
    QDoubleSpinBox* CostPrice() const { return edCostPrice_; }
    QLineEdit* Area() const { return edArea_; }
    QDateEdit* MadeDate() const { return edMadeDate_; }
    TkzBaseInfoEdit* Factory() const { return edFactory_; }
    QGroupBox* AddGroup() const { return addGroup_; }
    data::DataTable& Serials() { return serials_; }

    bool IsSequence = false;
    int32_t CostEcc = 0;
    uint32_t NearColor = 0x66B3FF, OverColor = 0x0000FF;  // $00BBGGRR

protected:
    void showEvent(QShowEvent* e) override;

private:
    TqxGoodsBatchSelector& selector_;
    ui::DBGridView* grid_;
    QTableView* serialGrid_;
    QLineEdit *edBatchCode_, *edArea_;
    QDoubleSpinBox* edCostPrice_;
    QDateEdit* edMadeDate_;
    TkzBaseInfoEdit* edFactory_;
    QGroupBox *addGroup_, *serialGroup_;
    QLabel *goodsName_, *goodsCode_, *goodsSpec_, *stockDate_;
    data::DataTable serials_{"SerialsOfBatch"};
};

}  // namespace qx
