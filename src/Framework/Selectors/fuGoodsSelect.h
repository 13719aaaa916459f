// The goods selection window of TqxGoodsSelector: class tree, search box sent to
// the server, goods grid with a check column in multi-select mode (rows of other
// units in blue, counted 0 in the stock sum). UI thread only.
#pragma once
#include <cstdint>
#include <string>

#include "qxFormActions.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qx {
namespace ui {
class DBGridView;
class DBTreeList;
}
class TqxGoodsSelector;

class TfmGoodsSelect : public TqxDialogActionForm {
    Q_OBJECT
public:
    explicit TfmGoodsSelect(TqxGoodsSelector& selector, QWidget* parent = nullptr);
    void SetMultiSelect(bool on);
    // A text that finds exactly one goods checks it (single mode: takes it).
    bool TestFuzzyQuery();
    void Query();
    void OkClicked();
    void SelectAll();
    void Reverse();
    void ClassClicked(const Variant& classId);
    void RowDoubleClicked();
    void EditClicked();
    // The stock sum over base-unit rows.
    double StockSum() const;
    void RefreshGrid();
    // The stock column: shown with "DisplayStock" on when the column layout shows it.
    void ShowStockColumn();
    void FillClassTree();

    QLineEdit* Input() const { return edInput_; }
    ui::DBGridView* Grid() const { return cvGoods_; }
    ui::DBTreeList* Tree() const { return tlGoodsClass_; }
    QPushButton* EditButton() const { return edit_; }
    bool CanMultiSelect = false;
    int64_t LastClassId = 0, LastGoodsId = 0;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TqxGoodsSelector& selector_;
    bool fuzzy_ = false;
    QLineEdit* edInput_;
    ui::DBTreeList* tlGoodsClass_;
    ui::DBGridView* cvGoods_;
    QLabel* footer_;
    QPushButton *edit_, *all_, *reverse_, *customize_;
};

}  // namespace qx
