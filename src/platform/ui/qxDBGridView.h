// A grid view over a data table, in place of the data-bound grid views of the
// visual suite: named columns bound to fields, an optional check column, a
// filter built from criteria objects (field, operator, value; never expression
// text, so a typed quote is compared as such) and the focused row kept in step
// with the table's cursor. Neither the model nor the view owns the table.
// GUI thread only.
#pragma once
#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qxDataTable.h"

namespace qx::ui {

class ImageList;
class SpinEditStyle;

struct GridCriterion {
    enum Op { Like, Equal };
    std::string Field;
    Op Operator = Equal;
    Variant Value;  // Like: a pattern with % and _; Equal: a value (null matches nothing)
};

// A list of criteria and nested lists joined by OR or AND; empty matches every row.
struct GridFilterList {
    bool Or = true;
    std::vector<GridCriterion> Items;
    std::vector<GridFilterList> Lists;
    bool IsEmpty() const;
    void Clear() {
        Items.clear();
        Lists.clear();
    }
    bool Matches(const data::DataTable& table, const std::vector<Variant>& row) const;
};

class SpinEditStyle;

// Header roles of the model: a column's footer value (the sum of the rows shown,
// for summed columns) and the band caption above it (empty for none).
constexpr int GridFooterRole = Qt::UserRole + 20;
constexpr int GridBandRole = Qt::UserRole + 21;
// The alignment of a column's cells (header role): the one set with
// setHeaderData, else the model's own.
constexpr int GridCellAlignmentRole = Qt::UserRole + 22;

struct GridColumn {
    std::string Name;     // item name, e.g. "cvPosIndex"
    std::string Caption;  // header text
    std::string Field;    // bound field (letter case ignored)
    bool Visible = true;
    int Tag = 0;          // 100 (and 333, the select-all one): a check column
    int Band = -1;        // banded views: index of the band that holds the column
    // Display format of numbers ("***" masks every value); a style's format wins.
    std::string DisplayFormat{};
    const SpinEditStyle* Style = nullptr;
    // Image combo: a value (trimmed text) listed here shows as that image of
    // Images, its text hidden unless ShowDescriptions.
    std::vector<std::pair<std::string, int>> ImageItems{};
    const ImageList* Images = nullptr;
    bool ShowDescriptions = true;
    // A choice column: the whole number n shows as ValueTexts[n].
    std::vector<std::string> ValueTexts{};
    bool Focusing = true;  // the column may take the focus
    // The display format in force (the style's, else the column's own).
    std::string EffectiveFormat() const;
    // The image of a value; -1 when none.
    int ImageIndexOf(const Variant& v) const;
};

// How a column shows and sums its values.
struct GridColumnFormat {
    bool Sum = false;     // a footer sum
    std::string Band;     // caption of the band above
    // Number display format (a format without digits, "***", masks the value); not owned.
    const SpinEditStyle* Style = nullptr;
    // How the footer sum shows ("合计:0.00;合计:-0.00"); empty: as the cells do.
    std::string FooterFormat{};
};

class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DBGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetTable(data::DataTable* table);
    data::DataTable* Table() const { return table_; }
    std::vector<GridColumn>& Columns() { return columns_; }
    void SetColumns(std::vector<GridColumn> columns);
    // The format of a column (model index); kept until the columns change.
    void SetColumnFormat(int column, GridColumnFormat format);
    const GridColumnFormat& Format(int column) const;
    // A new header text for a column (model index).
    void SetColumnCaption(int column, const std::string& caption);
    // The caption and alignment a user gives a column (the column dialog):
    // Qt::DisplayRole or Qt::EditRole set the header text, Qt::TextAlignmentRole
    // the horizontal alignment of the cells (the header keeps its own). Kept
    // until the columns change; false for other roles or sections.
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) override;
    // Row numbers (1, 2, ...) in the vertical header.
    bool LineNumbers = false;
    GridFilterList& FilterRoot() { return filter_; }
    bool FilterActive() const { return filterActive_; }
    void SetFilterActive(bool on) { filterActive_ = on; }
    // Recomputes the rows shown from the table and the filter.
    void Refresh();
    // Table record of a model row; -1 outside.
    int RecNo(int row) const;
    int RowOfRecNo(int recNo) const;
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const Variant& Value(int row, const std::string& field) const;
    // The image index a cell shows (image combo columns); -1 for none.
    static constexpr int ImageIndexRole = Qt::UserRole + 1;
    // Colour or font of a row (Qt::ForegroundRole / BackgroundRole / FontRole); empty for none.
    std::function<QVariant(int recNo, int role)> RowStyle;
    // The value a column shows whose field the table lacks (a figure kept beside
    // the table); null when none. Shown and summed as a field's value would be.
    std::function<Variant(int recNo, const std::string& field)> FieldValue;
    // Whether every value of a column shows as the mask "***" (its format in force,
    // or its number style's); a model that shows its cells otherwise answers for them.
    virtual bool MasksColumn(int column) const;
    // The fields of the bound columns (check columns aside) that show the mask.
    std::vector<std::string> MaskedFields() const;

    int rowCount(const QModelIndex& = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(columns_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    // What setHeaderData set for a section and role (Qt::DisplayRole for the
    // caption, Qt::TextAlignmentRole); invalid when nothing was set.
    QVariant HeaderSetting(int section, int role) const;

private:
    std::map<std::pair<int, int>, QVariant> headerSettings_;
    data::DataTable* table_ = nullptr;
    std::vector<GridColumn> columns_;
    std::vector<GridColumnFormat> formats_;
    GridFilterList filter_;
    bool filterActive_ = false;
    std::vector<int> rows_;
};

class DBGridView : public QTableView {
    Q_OBJECT
public:
    explicit DBGridView(QWidget* parent = nullptr);
    DBGridModel& Model() { return *model_; }
    void SetTable(data::DataTable* table) { model_->SetTable(table); }
    void SetColumns(std::vector<GridColumn> columns);
    // The column (model index) of an item name or of a bound field; -1 when none.
    int ColumnByName(const std::string& name) const;
    int ColumnByField(const std::string& field) const;
    void ShowColumn(const std::string& name, bool visible);
    // Refreshes the model and keeps the focus on the table's current row.
    void RefreshRows();
    int FilteredCount() const { return model_->RowCount(); }
    int FocusedRow() const;
    int FocusedRecNo() const { return model_->RecNo(FocusedRow()); }
    // A value of the focused row; null without one.
    Variant FocusedValue(const std::string& field) const;
    void FocusRow(int row);
    void FocusFirst() { FocusRow(0); }
    // Every record shown (table record numbers, in view order).
    std::vector<int> ShownRecNos() const;
    // The footer of a column as it shows: its sum in the column's footer format
    // (else as its cells show numbers), the mask as it stands; empty without a sum.
    QString FooterText(int column) const;
    // Nested update: painting stops; the last EndUpdate refreshes the rows.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updating_ > 0; }

protected:
    // A row reached with the keys becomes the table's current row, as a clicked one does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    DBGridModel* model_;
    int updating_ = 0;
};

// The footer row of a grid: each column's footer text under the column, following
// the columns as they are resized, moved, hidden and scrolled, and the sums as
// the rows change. Hidden while no column has a footer. Placed under its grid
// by the window; does not own the grid.
class GridFooterRow : public QWidget {
    Q_OBJECT
public:
    GridFooterRow(DBGridView* grid, QWidget* parent);
    // The texts shown, by model column (empty for none).
    std::vector<QString> Texts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Refresh();
    DBGridView* grid_;
};

}  // namespace qx::ui
