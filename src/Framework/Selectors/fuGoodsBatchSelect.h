// The batch selection window of TqxGoodsBatchSelector: the stock batches with
// their expiry colours, the group that adds a batch, and the serial numbers of
// the focused batch. UI thread only.
#pragma once
#include <memory>
#include <string>

#include "qxFormActions.h"
#include "qxGoodsBatchSelector.h"

class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qx {
namespace ui {
class DBGridView;
}
class TkzBaseInfoEdit;
class TqxGridColumnController;

class TfmGoodsBatchSelect : public TqxDialogActionForm {
    Q_OBJECT
public:
    explicit TfmGoodsBatchSelect(TqxGoodsBatchSelector& selector, QWidget* parent = nullptr);
    ~TfmGoodsBatchSelect() override;
    void RefreshUI(const TqxGoodsInfo& goods);
    void OkClicked();
    // False (and the batch un-chosen) when a chosen batch is past its guarantee.
    bool CheckOverDate();
    void AddBatch();
    void SelectAll(bool on);
    void LoadSerials();
    // "近效期" / "过期" / empty: the colour kind of a row.
    std::string RowKind(int recNo) const;
    // The legend's colours ($00BBGGRR); the grid is drawn again.
    void SetColors(uint32_t nearColor, uint32_t overColor);
    // "库存数量 合计:… 金额 合计:…" under the grid, in the columns' formats.
    void RefreshFooter();
    // "列配置": the batch grid's columns through the column dialog.
    void CustomizeColumns();
    QLabel* Footer() const { return footer_; }
    QPushButton* AddButton() const { return add_; }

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
    // With "增加批次" shown OK is no default button: Enter presses it unless the
    // focus is in the batch editors or on the add button.
    void keyPressEvent(QKeyEvent* e) override;

private:
    TqxGoodsBatchSelector& selector_;
    ui::DBGridView* grid_;
    QTableView* serialGrid_;
    QLineEdit *edBatchCode_, *edArea_;
    QDoubleSpinBox* edCostPrice_;
    QDateEdit* edMadeDate_;
    TkzBaseInfoEdit* edFactory_;
    QGroupBox *addGroup_, *serialGroup_;
    QLabel *goodsName_, *goodsCode_, *goodsSpec_, *stockDate_, *footer_;
    QPushButton *add_, *nearBox_, *overBox_;
    std::unique_ptr<TqxGridColumnController> columns_;
    data::DataTable serials_{"SerialsOfBatch"};
};

}  // namespace qx
