// The detail grid model of every bill window: one model over the bill's detail
// data table. Column definitions (field, caption, component name, start-hidden
// tag), editing styles, the goods display of GOODS_ID columns (code, barcode,
// name, unit, 规格 (SPECIAL), help unit, extended properties), footer totals and the hiding of cost
// figures ("***" for a user without the cost right) and the tax cell that is never
// typed (税额, the line's own figure) live here once; a window
// adds its own columns and answers special cells through the hooks. Its
// delegate gives styled columns their editors. UI thread only.
#pragma once
#include <QStyledItemDelegate>

#include <functional>
#include <string>
#include <vector>

#include "qxDBGridView.h"
#include "qxDataTable.h"
#include "qxFormat.h"

namespace qx {

class IqxBillGoods;

// Whether a style or format is the cost mask (kCostMask).
bool IsCostMask(const std::string& AStyleOrFormat);
// The style or format a cost figure gets: its own with the cost right, else the mask.
std::string CostStyle(bool AViewCost, const std::string& AStyle);

struct TqxBillDetailColumn {
    std::string Field, Caption, Name;
    int Tag = 0;  // 1: hidden until the user shows it
    bool ReadOnly = false;
    bool Sum = false;  // a footer total
};

class TqxBillDetailModel : public ui::DBGridModel {
    Q_OBJECT
public:
    TqxBillDetailModel(data::DataTable& ADetail, std::vector<TqxBillDetailColumn> AColumns, QObject* parent = nullptr);
    data::DataTable& Detail() const { return t_; }
    const std::vector<TqxBillDetailColumn>& DetailColumns() const { return cols_; }
    // A plug-in's own column, after the shared ones; its index.
    int AddColumn(TqxBillDetailColumn AColumn);
    int ColumnByName(const std::string& AName) const;
    int ColumnByField(const std::string& AField) const;
    // The editing style of a column: a named spin style, "Calc" or the cost mask; empty: plain.
    void SetColumnStyle(int AColumn, const std::string& AStyle);
    const std::string& ColumnStyle(int AColumn) const;
    // Styles by component name (pairs of name and style); names the model lacks are skipped.
    void ApplyStyles(const std::vector<std::pair<std::string, std::string>>& AStyles);
    void SetColumnTag(int AColumn, int ATag);
    // Styles read live by component name (a handler's); they win over SetColumnStyle.
    std::function<const std::vector<std::pair<std::string, std::string>>*()> StyleSource;
    // The goods the GOODS_ID columns show.
    std::function<IqxBillGoods*()> Goods;
    // A field value of a row; the current row shows its edit buffer.
    Variant Cell(int ARow, const std::string& AField) const;
    // The text of a column for a row as the grid shows it (masked, styled, goods).
    QString CellText(int ARow, int AColumn) const;
    // The footer total of a summed column (the mask for hidden figures).
    QVariant Footer(int AColumn) const;
    // A column whose style in force is the cost mask (a cost style without the cost right).
    bool MasksColumn(int AColumn) const override;
    // The rows as the table holds them now. While the row count stays, only the
    // cells change: the view keeps its current cell and open editor (Tab moves on).
    void Reload();

    // The caption and start-hidden tag a window gives a column; null: the column's own.
    std::function<std::string(int AColumn)> HeaderCaption;
    // The hint a column's header shows (what its figures are); empty: none.
    std::function<std::string(int AColumn)> HeaderHint;
    std::function<int(int AColumn)> HeaderTag;
    // The most characters a text cell's field holds (0 for other cells).
    static constexpr int MaxLengthRole = Qt::UserRole + 40;
    // Hooks the window answers first: an invalid answer / false lets the model decide.
    std::function<QVariant(int ARow, int AColumn, int ARole)> CellData;
    std::function<Qt::ItemFlags(int ARow, int AColumn, Qt::ItemFlags AFlags)> CellFlags;
    std::function<bool(int ARow, int AColumn, const QVariant& AValue, bool& AOk)> CellSetData;
    // A typed value the hooks left: the field takes it (empty: null) unless this answers.
    std::function<bool(int ARow, int AColumn, const QVariant& AValue)> WriteCell;
    // Editable at all (the window's state); null: when the table is not read-only.
    std::function<bool()> Writable;

    int rowCount(const QModelIndex& = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(cols_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The cell holds the value already (as text or as the same number).
    bool HoldsValue(const QModelIndex& index, const QVariant& value) const;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    QVariant GoodsText(int ARow, const TqxBillDetailColumn& c) const;
    data::DataTable& t_;
    std::vector<TqxBillDetailColumn> cols_;
    std::vector<std::string> styles_;
    // The row count the view was last told about.
    int shownRows_ = -1;
};

// The editor of a styled detail column: the calculator editor ("Calc") or a
// spin editor of a named style. An editor left as it was opened writes nothing
// back: a stored value keeps its decimals and an empty cell stays empty.
class TqxBillStyleDelegate : public QStyledItemDelegate {
public:
    TqxBillStyleDelegate(std::string AStyle, QObject* parent) : QStyledItemDelegate(parent), style_(std::move(AStyle)) {}
    const std::string& Style() const { return style_; }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    std::string style_;
};

}  // namespace qx
