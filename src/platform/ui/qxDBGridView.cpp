/*
 * Shows the records of a data table in a Qt table view, with display formats, masks, images, check
 * boxes, a filter and footer sums. The model keeps a list of the record numbers that pass the
 * filter and reads the values from the table when asked, so a change in the table's records needs
 * a Refresh before rows and records match again. The view moves the table's current record along
 * with the focused row, except while the table is in edit. The footer row takes its texts from the
 * view, which gets the sums through the model's headerData, and follows the signals of header,
 * scroll bar and model.
 */
#include "qxDBGridView.h"

#include <QKeyEvent>

#include <QColor>
#include <QDateTime>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include "qxBars.h"
#include "qxCellEditorKeys.h"
#include "qxDateTime.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFilter.h"
#include "qxText.h"

namespace qx::ui {

namespace {
// A display format without digit places stands for a hidden value.
bool StyleMasks(const SpinEditStyle& s) { return !s.DisplayFormat.contains('0') && !s.DisplayFormat.contains('#'); }

const QString& Mask() {
    static const QString m = QString::fromLatin1(kCostMask);
    return m;
}

// Value() returns a reference, so "nothing there" needs an object that outlives the call.
const Variant& NullValue() {
    static const Variant v;
    return v;
}
}  // namespace

// A list that holds nothing but empty lists is empty as well, at any depth; Refresh then shows all
// records without testing them.
bool GridFilterList::IsEmpty() const {
    if (!Items.empty()) return false;
    for (const auto& l : Lists)
        if (!l.IsEmpty()) return false;
    return true;
}

// Tests a row against the criteria first and the nested lists after them, and stops as soon as the
// answer is settled: at the first hit for Or, at the first miss for And.
bool GridFilterList::Matches(const data::DataTable& table, const std::vector<Variant>& row) const {
    bool any = false;
    // Gives 1 for "row passes", 0 for "row fails" and -1 for "go on". With Or and two criteria of
    // which the second fits, the calls give -1 and then 1.
    auto one = [&](bool hit) -> int {
        any = true;
        if (Or && hit) return 1;
        if (!Or && !hit) return 0;
        return -1;
    };
    for (const auto& c : Items) {
        const int f = table.FindField(c.Field);
        bool hit = false;
        // An unknown field, an empty criterion value or an empty cell is a miss, not an error: it
        // fails an And list and leaves an Or list to its other entries.
        if (f >= 0 && !c.Value.IsEmptyOrNull()) {
            const Variant& v = row.at(static_cast<size_t>(f));
            if (!v.IsEmptyOrNull()) {
                if (c.Operator == GridCriterion::Like)
                    hit = data::LikeMatch(v.AsString(), c.Value.AsString(), true);
                else
                    hit = data::CompareValues(v, c.Value, true) == 0;
            }
        }
        if (int r = one(hit); r >= 0) return r == 1;
    }
    for (const auto& l : Lists) {
        // An empty list would answer true for any row and so make an Or list pass everything; it
        // is left out instead.
        if (l.IsEmpty()) continue;
        if (int r = one(l.Matches(table, row)); r >= 0) return r == 1;
    }
    // Getting here means no early answer: an And list had no miss and passes, an Or list had no
    // hit and fails. With nothing tested the row passes.
    return any ? !Or : true;
}

// A style set on the column wins over its plain display format, even when the style's format is
// empty.
std::string GridColumn::EffectiveFormat() const {
    return Style ? Style->DisplayFormat.toStdString() : DisplayFormat;
}

int GridColumn::ImageIndexOf(const Variant& v) const {
    if (ImageItems.empty() || v.IsEmptyOrNull()) return -1;
    // The cell's text is trimmed before the comparison but the listed values are not, so a listed
    // value with spaces around it finds no match. The first match wins.
    const std::string t = text::Trim(v.AsString());
    for (const auto& [value, image] : ImageItems)
        if (value == t) return image;
    return -1;
}

void DBGridModel::SetTable(data::DataTable* table) {
    table_ = table;
    Refresh();
}

void DBGridModel::SetColumns(std::vector<GridColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    // Formats and header settings are stored by column number and would land on the wrong columns
    // of the new list.
    formats_.clear();
    headerSettings_.clear();
    endResetModel();
}

void DBGridModel::SetColumnFormat(int column, GridColumnFormat format) {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return;
    // The list grows only as far as needed: a first format for column 3 makes four entries.
    // Format() answers with an empty format for columns beyond its end.
    if (static_cast<int>(formats_.size()) <= column) formats_.resize(static_cast<size_t>(column) + 1);
    formats_[static_cast<size_t>(column)] = std::move(format);
    emit headerDataChanged(Qt::Horizontal, column, column);
    // The format also decides the text and alignment of the cells, so the whole column is
    // announced. Without rows there is no valid index to announce.
    if (RowCount() > 0) emit dataChanged(index(0, column), index(RowCount() - 1, column));
}

void DBGridModel::SetColumnCaption(int column, const std::string& caption) {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return;
    // A text given through setHeaderData still goes before this caption in headerData.
    columns_[static_cast<size_t>(column)].Caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

bool DBGridModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    if (o != Qt::Horizontal || section < 0 || section >= columnCount()) return false;
    if (role == Qt::EditRole) role = Qt::DisplayRole;
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole) return false;
    // Edit and display role share one entry. Storing an invalid value brings back the column's own
    // caption or alignment, since headerData skips invalid settings.
    headerSettings_[{section, role}] = value;
    emit headerDataChanged(Qt::Horizontal, section, section);
    // The cells take their alignment from the header's setting, so they must be redrawn too.
    if (role == Qt::TextAlignmentRole && rowCount() > 0) emit dataChanged(index(0, section), index(rowCount() - 1, section));
    return true;
}

QVariant DBGridModel::HeaderSetting(int section, int role) const {
    const auto it = headerSettings_.find({section, role == Qt::EditRole ? Qt::DisplayRole : role});
    return it == headerSettings_.end() ? QVariant() : it->second;
}

const GridColumnFormat& DBGridModel::Format(int column) const {
    static const GridColumnFormat none;
    return column >= 0 && column < static_cast<int>(formats_.size()) ? formats_[static_cast<size_t>(column)] : none;
}

// Rebuilds the map from rows to records within a model reset, which makes attached views drop
// their current index. If records 1 and 3 pass the filter, rows_ is {1, 3}: row 1 is record 3, and
// RowOfRecNo(3) gives 1. Without an active table the list stays empty.
void DBGridModel::Refresh() {
    beginResetModel();
    rows_.clear();
    if (table_ && table_->Active()) {
        const bool filter = filterActive_ && !filter_.IsEmpty();
        for (int i = 0; i < table_->RecordCount(); ++i)
            if (!filter || filter_.Matches(*table_, table_->RowValues(i))) rows_.push_back(i);
    }
    endResetModel();
}

int DBGridModel::RecNo(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : -1;
}

int DBGridModel::RowOfRecNo(int recNo) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == recNo) return static_cast<int>(i);
    return -1;
}

const Variant& DBGridModel::Value(int row, const std::string& field) const {
    const int rec = RecNo(row);
    if (rec < 0 || !table_) return NullValue();
    const int f = table_->FindField(field);
    if (f < 0) return NullValue();
    return table_->RowValues(rec).at(static_cast<size_t>(f));
}

// A mask can come from the column's own format or from the style of the format set later with
// SetColumnFormat; either is enough.
bool DBGridModel::MasksColumn(int column) const {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return false;
    if (columns_[static_cast<size_t>(column)].EffectiveFormat() == kCostMask) return true;
    const GridColumnFormat& fmt = Format(column);
    return fmt.Style && fmt.Style->Masks();
}

std::vector<std::string> DBGridModel::MaskedFields() const {
    std::vector<std::string> out;
    for (int c = 0; c < columnCount(); ++c) {
        const GridColumn& col = columns_[static_cast<size_t>(c)];
        // Check columns are left out because data() answers for them before it looks at the mask.
        if (!col.Field.empty() && col.Tag != 100 && col.Tag != 333 && MasksColumn(c)) out.push_back(col.Field);
    }
    return out;
}

int DBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The order of the tests matters: row style, alignment, check box and image are answered first,
// then the mask, and only after it the formatted or typed value.
QVariant DBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !table_) return {};
    const int rec = RecNo(index.row());
    // A paint may come between a change of the table and the next Refresh.
    if (rec < 0 || rec >= table_->RecordCount()) return {};
    // Once RowStyle is set, its answer is final for colours and font, even an invalid one. It gets
    // the record number, not the row.
    if ((role == Qt::ForegroundRole || role == Qt::BackgroundRole || role == Qt::FontRole) && RowStyle)
        return RowStyle(rec, role);
    const GridColumn& c = columns_.at(static_cast<size_t>(index.column()));
    if (role == Qt::TextAlignmentRole) return headerData(index.column(), Qt::Horizontal, GridCellAlignmentRole);
    const int f = table_->FindField(c.Field);
    // FieldValue supplies fields the table does not have. The result is held in a local because v
    // refers to it until the end of the function.
    const Variant computed = f < 0 && FieldValue ? FieldValue(rec, c.Field) : Variant();
    const Variant& v = f >= 0 ? table_->RowValues(rec).at(static_cast<size_t>(f)) : FieldValue ? computed : NullValue();
    if (c.Tag == 100 || c.Tag == 333) {
        // An empty value shows as unchecked, and the other roles give nothing, so no figure stands
        // beside the box.
        if (role == Qt::CheckStateRole) return !v.IsEmptyOrNull() && v.AsDouble() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == ImageIndexRole) return c.ImageIndexOf(v);
    if (role == Qt::DecorationRole) {
        const int image = c.ImageIndexOf(v);
        if (image >= 0 && c.Images) return c.Images->At(image);
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // A masked column shows the mask on every row, a figure or none.
    if (DBGridModel::MasksColumn(index.column())) return role == Qt::DisplayRole ? QVariant(Mask()) : QVariant();
    if (v.IsEmptyOrNull()) return {};
    // The image stands for the value here; a value without an image goes on to be shown as text.
    if (role == Qt::DisplayRole && !c.ShowDescriptions && c.ImageIndexOf(v) >= 0) return QString();
    if (role == Qt::DisplayRole && !c.ValueTexts.empty() && v.IsNumeric()) {
        // The number is an index into the texts: with {"No", "Yes"}, 1 shows "Yes". A number
        // outside the list, such as 2, falls through to the formats below.
        const int64_t n = v.AsInt64Def(-1);
        if (n >= 0 && n < static_cast<int64_t>(c.ValueTexts.size()))
            return QString::fromStdString(c.ValueTexts[static_cast<size_t>(n)]);
    }
    const std::string format = c.EffectiveFormat();
    const GridColumnFormat& fmt = Format(index.column());
    if (fmt.Style && v.IsNumeric()) {
        if (StyleMasks(*fmt.Style)) return fmt.Style->DisplayFormat;
        if (role == Qt::DisplayRole)
            return QString::fromStdString(FormatFloat(fmt.Style->DisplayFormat.toStdString(), v.AsDouble()));
    }
    // The edit role gives typed values instead of display text: dates as QDateTime, numbers as
    // double. Other values go on to the text conversions below.
    if (role == Qt::EditRole) {
        if (auto* d = v.Get<TDateTime>()) {
            const DateParts p = DecodeDateTime(*d);
            return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
        }
        if (auto* b = v.Get<bool>()) return *b;
        if (v.IsNumeric()) return v.AsDouble();
    }
    // A date column with a display format ("yyyy-mm-dd") shows it that way.
    if (auto* d = v.Get<TDateTime>())
        return QString::fromStdString(format.empty() ? DateTimeToStr(*d) : FormatDateTime(format, *d));
    if (!format.empty() && v.IsNumeric()) return QString::fromStdString(FormatFloat(format, v.AsDouble()));
    return QString::fromStdString(v.AsString());
}

// Takes changes of check columns alone, and only for a field the table itself has. The table's
// current record moves to the clicked row and the change is posted at once.
bool DBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !table_ || role != Qt::CheckStateRole) return false;
    const GridColumn& c = columns_.at(static_cast<size_t>(index.column()));
    if ((c.Tag != 100 && c.Tag != 333) || table_->FindField(c.Field) < 0 || table_->ReadOnly()) return false;
    table_->MoveTo(RecNo(index.row()));
    table_->Edit();
    // Any state but Checked is stored as 0.
    table_->SetValue(c.Field, Variant(static_cast<int32_t>(value.toInt() == Qt::Checked ? 1 : 0)));
    table_->Post();
    emit dataChanged(index, index);
    return true;
}

QVariant DBGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Vertical) return LineNumbers && role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
    const GridColumn& c = columns_[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) {
        if (QVariant set = HeaderSetting(section, role); set.isValid()) return set;
        return QString::fromStdString(c.Caption);
    }
    // Numbers of a column with a number style stand to the right.
    if (role == GridCellAlignmentRole) {
        if (QVariant set = HeaderSetting(section, Qt::TextAlignmentRole); set.isValid()) return set;
        return int((c.Style || Format(section).Style ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    // 1 stands for a hidden column, read from the column's Visible flag and not from the state of
    // the header.
    if (role == Qt::UserRole) return c.Visible ? 0 : 1;
    const GridColumnFormat& fmt = Format(section);
    if (role == GridBandRole) return fmt.Band.empty() ? QVariant() : QVariant(QString::fromStdString(fmt.Band));
    if (role == GridFooterRole && fmt.Sum && table_) {
        // A masked column gives its mask as a string instead of a sum, and FooterText passes
        // strings on unformatted.
        if (fmt.Style && StyleMasks(*fmt.Style)) return fmt.Style->DisplayFormat;
        const int f = table_->FindField(c.Field);
        double sum = 0;
        // Sums the rows that passed the filter at the last Refresh, not the whole table. Empty and
        // non-numeric values are skipped: 10, empty and 2.5 give 12.5.
        for (int rec : rows_) {
            // The table may have changed before the next Refresh.
            if (!table_->Active() || rec >= table_->RecordCount()) continue;
            const Variant v = f >= 0 ? table_->RowValues(rec).at(static_cast<size_t>(f))
                              : FieldValue ? FieldValue(rec, c.Field) : NullValue();
            if (!v.IsEmptyOrNull() && v.IsNumeric()) sum += v.AsDouble();
        }
        return sum;
    }
    return {};
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid()) return f;
    const GridColumn& c = columns_.at(static_cast<size_t>(index.column()));
    // Without this flag Qt's standard delegate ignores clicks on the box and setData is never
    // reached.
    if (c.Tag == 100 || c.Tag == 333) f |= Qt::ItemIsUserCheckable;
    return f;
}

DBGridView::DBGridView(QWidget* parent) : QTableView(parent), model_(new DBGridModel(this)) {
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(22);
    KeepGridKeysInCells(this);
    // The click has already set the current cell; FocusRow takes it to the row's first visible
    // column and moves the table there.
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) { FocusRow(i.row()); });
}

void DBGridView::SetColumns(std::vector<GridColumn> columns) {
    model_->SetColumns(std::move(columns));
    for (size_t i = 0; i < model_->Columns().size(); ++i)
        setColumnHidden(static_cast<int>(i), !model_->Columns()[i].Visible);
}

int DBGridView::ColumnByName(const std::string& name) const {
    const auto& cs = model_->Columns();
    for (size_t i = 0; i < cs.size(); ++i)
        if (text::SameText(cs[i].Name, name)) return static_cast<int>(i);
    return -1;
}

int DBGridView::ColumnByField(const std::string& field) const {
    const auto& cs = model_->Columns();
    // Columns with tag 100 are passed over, so a search by field finds the column that shows the
    // value itself.
    for (size_t i = 0; i < cs.size(); ++i)
        if (cs[i].Tag != 100 && text::SameText(cs[i].Field, field)) return static_cast<int>(i);
    return -1;
}

void DBGridView::ShowColumn(const std::string& name, bool visible) {
    const int c = ColumnByName(name);
    if (c < 0) return;
    // Both places are needed: RefreshRows sets the hidden columns again from this flag.
    model_->Columns()[static_cast<size_t>(c)].Visible = visible;
    setColumnHidden(c, !visible);
}

void DBGridView::RefreshRows() {
    data::DataTable* t = model_->Table();
    const int cur = t && t->Active() ? t->RecNo() : -1;
    model_->Refresh();
    for (size_t i = 0; i < model_->Columns().size(); ++i)
        setColumnHidden(static_cast<int>(i), !model_->Columns()[i].Visible);
    int row = model_->RowOfRecNo(cur);
    // When the filter has dropped the current record, the first row takes the focus and FocusRow
    // moves the table to it.
    if (row < 0 && model_->RowCount() > 0) row = 0;
    if (row >= 0) FocusRow(row);
}

// Without a valid current cell the first row counts as focused; -1 means there are no rows, and
// FocusedValue then gives an empty value.
int DBGridView::FocusedRow() const {
    const QModelIndex i = currentIndex();
    if (i.isValid() && i.row() < model_->RowCount()) return i.row();
    return model_->RowCount() > 0 ? 0 : -1;
}

Variant DBGridView::FocusedValue(const std::string& field) const { return model_->Value(FocusedRow(), field); }

void DBGridView::FocusRow(int row) {
    if (row < 0 || row >= model_->RowCount()) return;
    int col = 0;
    while (col < model_->columnCount() && isColumnHidden(col)) ++col;
    setCurrentIndex(model_->index(row, col < model_->columnCount() ? col : 0));
    // A table in edit is not moved, so the edit stays on its record while the focus may stand on
    // another row.
    if (data::DataTable* t = model_->Table(); t && !t->InEdit()) t->MoveTo(model_->RecNo(row));
}

void DBGridView::keyPressEvent(QKeyEvent* event) {
    // The base class does the moving, so the row is compared before and after; the table follows
    // only if it changed. Keys that move within a row leave the table alone. Keys sent on from an
    // open cell editor come through here as well.
    const int before = currentIndex().row();
    QTableView::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    if (!now.isValid() || now.row() == before || now.row() >= model_->RowCount()) return;
    if (data::DataTable* t = model_->Table(); t && !t->InEdit()) t->MoveTo(model_->RecNo(now.row()));
}

void DBGridView::BeginUpdate() {
    if (updating_++ == 0) setUpdatesEnabled(false);
}

void DBGridView::EndUpdate() {
    // Calls may be nested: of two EndUpdate calls that close two BeginUpdate calls, only the
    // second refreshes. A call without a matching BeginUpdate does nothing.
    if (updating_ == 0 || --updating_ > 0) return;
    // A model reset forgets the header's hidden columns and order: keep them.
    QHeaderView* h = horizontalHeader();
    std::vector<int> order;
    std::vector<bool> hidden;
    for (int v = 0; v < h->count(); ++v) order.push_back(h->logicalIndex(v));
    for (int c = 0; c < h->count(); ++c) hidden.push_back(h->isSectionHidden(c));
    data::DataTable* t = model_->Table();
    const int cur = t && t->Active() ? t->RecNo() : -1;
    model_->Refresh();
    // With another number of columns the saved order and hidden flags no longer fit and are
    // dropped.
    if (h->count() == static_cast<int>(order.size())) {
        // Places are filled from the left, so a later move never disturbs one already filled. For
        // the saved order 2, 0, 1 the first step takes column 2 to the front, and the rest then
        // already stand right.
        for (int v = 0; v < static_cast<int>(order.size()); ++v) h->moveSection(h->visualIndex(order[static_cast<size_t>(v)]), v);
        for (int c = 0; c < static_cast<int>(hidden.size()); ++c) h->setSectionHidden(c, hidden[static_cast<size_t>(c)]);
    }
    int row = model_->RowOfRecNo(cur);
    if (row < 0 && model_->RowCount() > 0) row = 0;
    if (row >= 0) FocusRow(row);
    setUpdatesEnabled(true);
}

// An empty text means the column has no footer; a sum of 0 is still a footer. The format is looked
// up in this order: the footer's own, the format's style, the column's, then "0.00".
QString DBGridView::FooterText(int column) const {
    const QVariant v = model_->headerData(column, Qt::Horizontal, GridFooterRole);
    if (!v.isValid()) return {};
    if (v.typeId() == QMetaType::QString) return v.toString();
    const GridColumnFormat& f = model_->Format(column);
    const GridColumn& c = model_->Columns().at(static_cast<size_t>(column));
    std::string format = f.FooterFormat;
    if (format.empty()) format = f.Style ? f.Style->DisplayFormat.toStdString() : c.EffectiveFormat();
    return QString::fromStdString(FormatFloat(format.empty() ? "0.00" : format, v.toDouble()));
}

GridFooterRow::GridFooterRow(DBGridView* grid, QWidget* parent) : QWidget(parent), grid_(grid) {
    setObjectName(grid->objectName() + "Footer");
    setFixedHeight(fontMetrics().height() + 8);
    QHeaderView* h = grid->horizontalHeader();
    // These signals cover what can move a column or change a sum, since the footer keeps no texts
    // of its own and asks the grid anew.
    auto refresh = [this] { Refresh(); };
    connect(h, &QHeaderView::sectionResized, this, refresh);
    connect(h, &QHeaderView::sectionMoved, this, refresh);
    connect(h, &QHeaderView::geometriesChanged, this, refresh);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, refresh);
    QAbstractItemModel* m = &grid->Model();
    connect(m, &QAbstractItemModel::modelReset, this, refresh);
    connect(m, &QAbstractItemModel::layoutChanged, this, refresh);
    connect(m, &QAbstractItemModel::dataChanged, this, refresh);
    connect(m, &QAbstractItemModel::headerDataChanged, this, refresh);
    Refresh();
}

std::vector<QString> GridFooterRow::Texts() const {
    std::vector<QString> out;
    for (int c = 0; c < grid_->Model().columnCount(); ++c) out.push_back(grid_->FooterText(c));
    return out;
}

void GridFooterRow::Refresh() {
    bool any = false;
    // The row hides itself when no visible column has a footer text, and the search stops at the
    // first one found.
    for (int c = 0; c < grid_->Model().columnCount() && !any; ++c)
        any = !grid_->isColumnHidden(c) && !grid_->FooterText(c).isEmpty();
    setVisible(any);
    update();
}

void GridFooterRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    p.setPen(palette().color(QPalette::ButtonText));
    QHeaderView* h = grid_->horizontalHeader();
    // Columns stand where the grid's viewport puts them.
    const int origin = grid_->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    for (int c = 0; c < grid_->Model().columnCount(); ++c) {
        if (grid_->isColumnHidden(c)) continue;
        // The sum is worked out again on each paint, by a walk over the shown rows for every
        // summed column.
        const QString text = grid_->FooterText(c);
        if (text.isEmpty()) continue;
        // Leaves 3 pixels free on either side: a column 100 wide gets 94 for its text.
        const QRect cell(origin + h->sectionViewportPosition(c) + 3, 0, h->sectionSize(c) - 6, height());
        p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

// Record numbers in the order of the rows, without the records the filter left out at the last
// Refresh.
std::vector<int> DBGridView::ShownRecNos() const {
    std::vector<int> out;
    for (int r = 0; r < model_->RowCount(); ++r) out.push_back(model_->RecNo(r));
    return out;
}

}  // namespace qx::ui
