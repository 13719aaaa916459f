/*
 * Presents a bill's detail table to a grid and carries typed values back into it. Reading goes
 * through data, which asks the owner's hooks first, then looks up goods texts by id or formats the
 * field's value; headerData supplies captions, tags and footer sums in the same way. Writing
 * starts in the delegate, whose editor text reaches setData, which passes it to a hook or posts it
 * to the table and then calls Reload to refresh the view. A column whose style is the cost mask is
 * masked in the cells and the footer and refuses typing.
 */
#include "qxBillDetailModel.h"

#include <cmath>

#include <QDoubleSpinBox>
#include <QKeyEvent>

#include "qxBillFormClasses.h"
#include "qxBillIntf.h"
#include "qxClientClasses.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxGridUtils.h"
#include "qxText.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The length is tested first because the subtraction is unsigned: with a tail longer than the text
// it would wrap round and substr would throw.
bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && text::SameText(s.substr(s.size() - t.size()), t);
}

// The text an editor held when Enter closed it.
constexpr const char* kTypedProperty = "qxTyped";

// The calculator editor's lowest value (quantities may be negative).
constexpr double kCalcMinValue = -9999999999999.0;
// Editors without limits of their own stay inside the currency's range.
constexpr double kEditLimit = 99999999999999.0;

// A cell editor: typed numbers kept to 4 decimals (the currency's), shown with
// no more trailing zeros than the display format asks.
template <class Base>
class CellNumberEdit : public Base {
public:
    explicit CellNumberEdit(QWidget* parent, int shownDecimals) : Base(parent), shown_(shownDecimals) {
        this->setDecimals(4);
        this->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    // Letters stay in the cell, to be refused with their text when it closes.
    QValidator::State validate(QString& input, int& pos) const override {
        const QValidator::State state = Base::validate(input, pos);
        return state == QValidator::Invalid ? QValidator::Intermediate : state;
    }
    // Enter puts the box back to its number before the cell takes the text: the text is kept.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) this->setProperty(kTypedProperty, this->cleanText());
        Base::keyPressEvent(e);
    }
    // With two decimals shown, 2.5 becomes "2.5000" and is cut back to "2.50", while 2.1234 keeps
    // its four digits. With none shown, 2.5 gives "2.5" and 2 gives "2", since a point left bare
    // at the end is dropped too.
    QString textFromValue(double v) const override {
        QString t = QString::number(v, 'f', this->decimals());
        const qsizetype dot = t.indexOf('.');
        if (dot < 0) return t;
        // The length that must stay: the point and the shown decimals, or just the whole part when
        // no decimals are asked for.
        qsizetype keep = dot + (shown_ > 0 ? shown_ + 1 : 0);
        qsizetype end = t.size();
        while (end > keep && end > dot + 1 && t[end - 1] == '0') --end;
        if (end == dot + 1) --end;
        return t.left(end);
    }

private:
    int shown_;
};

}  // namespace

bool IsCostMask(const std::string& AStyleOrFormat) { return AStyleOrFormat == kCostMask; }

// The mask travels in place of a style, so a column given this result is recognised by MasksColumn
// without a separate flag.
std::string CostStyle(bool AViewCost, const std::string& AStyle) { return AViewCost ? AStyle : kCostMask; }

// styles_ takes its size from cols_, so cols_ has to be declared before it in the class. Both
// lists and the base's grid columns share one index per column and must stay the same length.
TqxBillDetailModel::TqxBillDetailModel(data::DataTable& ADetail, std::vector<TqxBillDetailColumn> AColumns,
                                       QObject* parent)
    : ui::DBGridModel(parent), t_(ADetail), cols_(std::move(AColumns)), styles_(cols_.size()) {
    SetTable(&t_);
    std::vector<ui::GridColumn> grid;
    for (const auto& c : cols_) grid.push_back({c.Name, c.Caption, c.Field, true, c.Tag});
    SetColumns(std::move(grid));
    // shownRows_ is the row count the views last heard of through a reset; Reload compares against
    // it.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { shownRows_ = rowCount(); });
    // The table and the columns were set before the connection above existed, so the first count
    // is taken by hand.
    shownRows_ = rowCount();
}

// All three column lists grow inside one reset, so no view sees them at different lengths. The
// grid column copies its texts before AColumn is moved away.
int TqxBillDetailModel::AddColumn(TqxBillDetailColumn AColumn) {
    beginResetModel();
    Columns().push_back({AColumn.Name, AColumn.Caption, AColumn.Field, true, AColumn.Tag});
    cols_.push_back(std::move(AColumn));
    styles_.emplace_back();
    endResetModel();
    return static_cast<int>(cols_.size()) - 1;
}

int TqxBillDetailModel::ColumnByName(const std::string& AName) const {
    for (size_t i = 0; i < cols_.size(); ++i)
        if (text::SameText(cols_[i].Name, AName)) return static_cast<int>(i);
    return -1;
}

int TqxBillDetailModel::ColumnByField(const std::string& AField) const {
    for (size_t i = 0; i < cols_.size(); ++i)
        if (text::SameText(cols_[i].Field, AField)) return static_cast<int>(i);
    return -1;
}

// A column of -1, as ColumnByName returns for an unknown name, is ignored, and an unchanged style
// causes no repaint.
void TqxBillDetailModel::SetColumnStyle(int AColumn, const std::string& AStyle) {
    if (AColumn < 0 || AColumn >= columnCount() || styles_[static_cast<size_t>(AColumn)] == AStyle) return;
    styles_[static_cast<size_t>(AColumn)] = AStyle;
    emit dataChanged(index(0, AColumn), index(std::max(0, rowCount() - 1), AColumn));
}

// A style from StyleSource, matched by exact name, wins over the stored one, even when it is
// empty. The result is a reference into one of those lists, so it must not be held across a change
// to them; the static empty string gives a bad index something to refer to.
const std::string& TqxBillDetailModel::ColumnStyle(int AColumn) const {
    static const std::string none;
    if (AColumn < 0 || AColumn >= columnCount()) return none;
    if (const auto* live = StyleSource ? StyleSource() : nullptr)
        for (const auto& [name, style] : *live)
            if (name == cols_[static_cast<size_t>(AColumn)].Name) return style;
    return styles_[static_cast<size_t>(AColumn)];
}

void TqxBillDetailModel::ApplyStyles(const std::vector<std::pair<std::string, std::string>>& AStyles) {
    for (const auto& [name, style] : AStyles) SetColumnStyle(ColumnByName(name), style);
}

// The tag is kept twice: headerData reads the one in cols_, the base grid model has its own.
void TqxBillDetailModel::SetColumnTag(int AColumn, int ATag) {
    if (AColumn < 0 || AColumn >= columnCount()) return;
    cols_[static_cast<size_t>(AColumn)].Tag = ATag;
    Columns()[static_cast<size_t>(AColumn)].Tag = ATag;
}

// The row being edited is read from the table's current values, so figures not yet posted already
// count in the cells and the footer. An inactive table, an unknown field or a row out of range
// gives an empty Variant.
Variant TqxBillDetailModel::Cell(int ARow, const std::string& AField) const {
    const int f = t_.Active() ? t_.FindField(AField) : -1;
    if (f < 0 || ARow < 0 || ARow >= t_.RecordCount()) return Variant();
    return ARow == t_.RecNo() && t_.InEdit() ? t_.Value(f) : t_.RowValues(ARow).at(static_cast<size_t>(f));
}

// With the row count unchanged the cells are only repainted, because a reset makes a view drop its
// current cell and selection. Three rows still being three signals rows 0 to 2; an added or
// deleted row, or an empty table, takes the reset, which also renews shownRows_.
void TqxBillDetailModel::Reload() {
    const int rows = rowCount();
    if (rows > 0 && rows == shownRows_) {
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
        // The footer sums are served as header data, so they need this signal to be read again.
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        return;
    }
    beginResetModel();
    endResetModel();
}

int TqxBillDetailModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !t_.Active() ? 0 : t_.RecordCount();
}

// Several columns hold the same goods id and differ by name alone, so the end of the name picks
// the text. No goods source, an empty id or an id that is not found gives an empty text.
QVariant TqxBillDetailModel::GoodsText(int ARow, const TqxBillDetailColumn& c) const {
    IqxBillGoods* goods = Goods ? Goods() : nullptr;
    const Variant id = Cell(ARow, c.Field);
    TqxGoodsBaseInfo* g = goods && !id.IsEmptyOrNull() ? goods->FindGoods(id.AsInt64Def(0)) : nullptr;
    if (!g) return QString();
    if (EndsWith(c.Name, "GOODSCODE")) return Q(g->code);
    if (EndsWith(c.Name, "BARCODE")) return Q(g->barcode);
    if (EndsWith(c.Name, "GOODSNAME")) return Q(g->name);
    // Must come before UNIT: the comparison ignores letter case, so "cvBillDetailHelpUnit" also
    // ends with "UNIT" and would show the main unit.
    if (EndsWith(c.Name, "HelpUnit")) return Q(g->HelpUnit);
    if (EndsWith(c.Name, "UNIT")) return Q(g->unitname);
    if (EndsWith(c.Name, "ExpProperty1")) return Q(g->ExpProperty1);
    if (EndsWith(c.Name, "ExpProperty2")) return Q(g->ExpProperty2);
    if (EndsWith(c.Name, "ExpProperty3")) return Q(g->ExpProperty3);
    if (EndsWith(c.Name, "ExpProperty4")) return Q(g->ExpProperty4);
    return Q(g->Special);
}

QVariant TqxBillDetailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !t_.Active() || index.row() >= t_.RecordCount()) return {};
    // The alignment a user gave the column wins.
    if (role == Qt::TextAlignmentRole)
        if (QVariant set = HeaderSetting(index.column(), role); set.isValid()) return set;
    // An invalid answer means the hook leaves this cell and role to the code below.
    if (CellData)
        if (QVariant own = CellData(index.row(), index.column(), role); own.isValid()) return own;
    const auto& c = cols_.at(static_cast<size_t>(index.column()));
    if (role == MaxLengthRole) {
        const int f = t_.FindField(c.Field);
        const data::FieldDef* def = f >= 0 ? &t_.Fields()[static_cast<size_t>(f)] : nullptr;
        return def && def->type == data::DataType::String ? def->size : 0;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (text::SameText(c.Field, "GOODS_ID")) return GoodsText(index.row(), c);
    const Variant v = Cell(index.row(), c.Field);
    const std::string& style = ColumnStyle(index.column());
    // Hidden cost figures never leave the row; every line shows the mask, a figure or none.
    if (MasksColumn(index.column())) return role == Qt::EditRole ? QString() : QString(kCostMask);
    if (v.IsEmptyOrNull()) return {};
    // A style shapes the display alone; when it yields no text, the value falls through to the
    // formatting by type.
    if (role == Qt::DisplayRole && !style.empty() && v.IsNumeric())
        if (const std::string shown = StyledCellText(style, v.AsDouble()); !shown.empty()) return Q(shown);
    if (auto* d = v.Get<TDateTime>()) return Q(DateTimeToStr(*d));
    if (auto* m = v.Get<Currency>()) {
        // Shown in the account set's format; edited and stored exactly.
        if (role == Qt::EditRole) return Q(m->ToString());
        // The field's name chooses the format, price before quantity: TAXPRICE takes the price
        // format, HELPQTY the quantity format, TOTALMONEY the money format.
        const bool price = c.Field.find("PRICE") != std::string::npos;
        const bool qty = c.Field.find("QTY") != std::string::npos;
        const auto& cfg = ClientConfig();
        return Q(FormatFloat(price ? cfg.PriceFormat : (qty ? cfg.QtyFormat : cfg.MoneyFormat), m->ToDouble()));
    }
    return Q(v.AsString());
}

QString TqxBillDetailModel::CellText(int ARow, int AColumn) const {
    return data(index(ARow, AColumn), Qt::DisplayRole).toString();
}

bool TqxBillDetailModel::MasksColumn(int AColumn) const {
    if (AColumn < 0 || AColumn >= columnCount()) return false;
    const std::string& style = ColumnStyle(AColumn);
    return !style.empty() && IsCostMask(ColumnStyleFormat(style));
}

// Adds up the rows' values, skipping empty and non-numeric ones: 2, empty and 3.5 give 5.5. A
// summed field the table lacks gives 0, a column that is not summed gives nothing.
QVariant TqxBillDetailModel::Footer(int AColumn) const {
    if (AColumn < 0 || AColumn >= columnCount() || !cols_[static_cast<size_t>(AColumn)].Sum || !t_.Active()) return {};
    if (MasksColumn(AColumn)) return QString(kCostMask);
    const int f = t_.FindField(cols_[static_cast<size_t>(AColumn)].Field);
    double sum = 0;
    for (int r = 0; f >= 0 && r < t_.RecordCount(); ++r)
        if (const Variant v = Cell(r, cols_[static_cast<size_t>(AColumn)].Field); !v.IsEmptyOrNull() && v.IsNumeric())
            sum += v.AsDouble();
    return sum;
}

// The user's cell alignment is stored under TextAlignmentRole but asked for here under
// GridCellAlignmentRole; a question about the header's own alignment finds no answer and gets an
// empty value.
QVariant TqxBillDetailModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const auto& c = cols_[static_cast<size_t>(section)];
    // The caption and the cells' alignment a user gave the column.
    if (role == Qt::DisplayRole || role == ui::GridCellAlignmentRole)
        if (QVariant set = HeaderSetting(section, role == Qt::DisplayRole ? role : Qt::TextAlignmentRole); set.isValid())
            return set;
    if (role == Qt::DisplayRole) return Q(HeaderCaption ? HeaderCaption(section) : c.Caption);
    if (role == Qt::ToolTipRole && HeaderHint)
        if (const std::string hint = HeaderHint(section); !hint.empty()) return Q(hint);
    // The tag: 1 starts the column hidden in the column controller's first configuration.
    if (role == Qt::UserRole) return HeaderTag ? HeaderTag(section) : c.Tag;
    if (role == Qt::UserRole + 1) return Q(c.Name);
    if (role == ui::GridFooterRole) return Footer(section);
    return {};
}

Qt::ItemFlags TqxBillDetailModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    if (!index.isValid()) return fl;
    const auto& c = cols_.at(static_cast<size_t>(index.column()));
    // The owner's hook, when set, replaces the table's read-only state altogether.
    const bool writable = Writable ? Writable() : !t_.ReadOnly();
    // Of the columns on GOODS_ID the code alone is editable by default, the others being texts
    // looked up from the goods; CellFlags may then open or close single cells.
    if (writable && !c.ReadOnly && (!text::SameText(c.Field, "GOODS_ID") || EndsWith(c.Name, "GOODSCODE")))
        fl |= Qt::ItemIsEditable;
    // Runs before the mask and tax test below, so the hook cannot give typing back to those
    // columns.
    if (CellFlags) fl = CellFlags(index.row(), index.column(), fl);
    // Hidden cost figures are never typed over; nor is the tax, which the line's
    // recalculation writes and the server puts right from the line.
    return MasksColumn(index.column()) || text::SameText(c.Field, "TAX") ? fl & ~Qt::ItemIsEditable : fl;
}

// Compares trimmed texts, as numbers when both are numbers: "2.5000" equals "2.5". Empty equals
// only empty, so clearing a cell that holds 0 is a change and gets written.
bool TqxBillDetailModel::HoldsValue(const QModelIndex& index, const QVariant& value) const {
    const QVariant held = data(index, Qt::EditRole);
    const QString a = value.toString().trimmed(), b = held.toString().trimmed();
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
    bool numA = false, numB = false;
    const double x = a.toDouble(&numA), y = b.toDouble(&numB);
    if (numA && numB) return std::abs(x - y) < 1e-9;
    return a == b;
}

// Tries the ways to write in turn: CellSetData first, then WriteCell, and the table itself when
// neither takes the value.
bool TqxBillDetailModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || MasksColumn(index.column()) ||
        text::SameText(cols_.at(static_cast<size_t>(index.column())).Field, "TAX"))
        return false;
    // An editor moved through and left with the value its cell holds writes nothing.
    if (HoldsValue(index, value)) return true;
    bool ok = false;
    // The hook's return value says whether it dealt with the cell, and ok whether the value was
    // accepted; a refusal it reports goes no further.
    if (CellSetData && CellSetData(index.row(), index.column(), value, ok)) {
        Reload();
        return ok;
    }
    if (WriteCell) {
        ok = WriteCell(index.row(), index.column(), value);
    } else {
        const auto& c = cols_.at(static_cast<size_t>(index.column()));
        const QString text = value.toString().trimmed();
        // Edit, SetValue and Post work on the current record, so the row must be made current
        // first. An emptied cell is written as null, not as an empty text.
        t_.MoveTo(index.row());
        if (!t_.InEdit()) t_.Edit();
        t_.SetValue(c.Field, text.isEmpty() ? Variant::Null() : Variant(text.toStdString()));
        t_.Post();
        ok = true;
    }
    // Also done after a refused value, so that the cell shows what the table holds.
    Reload();
    return ok;
}

// The style's format sets how many decimals are shown, while the editor still takes four. Both
// kinds of editor are double spin boxes, which setEditorData and setModelData rely on in their
// casts.
QWidget* TqxBillStyleDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    const int shown = ui::SpinEditStyle::DecimalsOf(QString::fromStdString(ColumnStyleFormat(style_)));
    if (style_ == "Calc") {
        auto* e = new CellNumberEdit<TqxCalcEdit>(parent, shown);
        e->setRange(kCalcMinValue, kEditLimit);
        // The range limits the box; the same bound is repeated in the properties because
        // setModelData clamps through them.
        e->Properties().MinValue = kCalcMinValue;
        return e;
    }
    auto* e = new CellNumberEdit<QDoubleSpinBox>(parent, shown);
    IqxClientHost* host = TqxFramework::HasInstance() ? Framework().GetAppHost() : nullptr;
    // Without a host, or with a style of another kind, this is null and the wide default range
    // applies, as it does when both limits are 0.
    const auto* s = host ? dynamic_cast<const ui::SpinEditStyle*>(host->GetEditStyle(style_)) : nullptr;
    if (s && (s->MinValue != 0 || s->MaxValue != 0))
        e->setRange(s->MinValue, s->MaxValue);
    else
        e->setRange(-kEditLimit, kEditLimit);
    return e;
}

void TqxBillStyleDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QDoubleSpinBox*>(editor);
    bool ok = false;
    const double v = index.data(Qt::EditRole).toString().toDouble(&ok);
    box->setValue(ok ? v : 0);
    // Remembers the text as the box shows it, not the cell's own. An empty cell opens as 0, and
    // leaving it untouched then matches this text and stays empty instead of turning into 0.
    box->setProperty("qxOpened", box->text());
}

void TqxBillStyleDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* box = static_cast<QDoubleSpinBox*>(editor);
    // Set only when Enter closed the editor; when it closes another way the box still holds what
    // was typed.
    const QVariant atEnter = box->property(kTypedProperty);
    if ((atEnter.isValid() ? atEnter.toString() : box->text()) == box->property("qxOpened").toString()) return;
    // A text that is no number goes as typed: the line refuses it in its words.
    if (const QString typed = (atEnter.isValid() ? atEnter.toString() : box->cleanText()).trimmed(); !typed.isEmpty()) {
        bool number = false;
        // Called for its flag alone: "abc" fails here and is passed on as "abc", where the box
        // would have put a number in its place.
        typed.toDouble(&number);
        if (!number) {
            model->setData(index, typed, Qt::EditRole);
            return;
        }
    }
    // Makes the box parse its present text, so that value() is not an earlier number.
    box->interpretText();
    double v = box->value();
    if (auto* calc = dynamic_cast<TqxCalcEdit*>(box)) v = calc->Properties().Clamp(v);
    // Fixed notation keeps large figures free of an exponent. 2.5 goes out as "2.5000", which
    // HoldsValue still finds equal to a held 2.5.
    model->setData(index, QString::number(v, 'f', 4), Qt::EditRole);
}

}  // namespace qx
