#include "qxExportClasses.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "qxActions.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDateTime.h"
#include "qxFormIntf.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxWorkbook.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "文字(*.a)|*.a|..." into Qt's ";;"-separated filter.
QString QtFilter(const std::string& filter) {
    QStringList parts = Q(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i];
    return out.join(";;");
}

Variant CellOf(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return Variant(v.toDouble());
        case QMetaType::Bool:
            return Variant(v.toBool());
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            return Variant(EncodeDate(d.year(), d.month(), d.day()));
        }
        case QMetaType::QDateTime: {
            const QDateTime t = v.toDateTime();
            return Variant(EncodeDateTime(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                          t.time().minute(), t.time().second(), t.time().msec()));
        }
        default:
            return v.isValid() && !v.toString().isEmpty() ? Variant(v.toString().toStdString()) : Variant();
    }
}

// A number as a grid shows it ("-1,234.50"): its value, its decimals and
// whether its thousands are grouped; none for any other text.
struct ShownNumber {
    double value = 0;
    int decimals = 0;
    bool grouped = false;
};

std::optional<ShownNumber> ParseShown(const QString& shown) {
    std::string t = shown.trimmed().toStdString();
    ShownNumber n;
    n.grouped = t.find(',') != std::string::npos;
    std::erase(t, ',');
    size_t i = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1, digits = 0;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++n.decimals, ++digits;
    if (digits == 0 || i != t.size()) return std::nullopt;
    n.value = std::strtod(t.c_str(), nullptr);
    return n;
}

// What a column's numbers show: the most and fewest decimals, grouping.
struct ColumnFigures {
    int count = 0, most = 0, fewest = 0;
    bool grouped = false;
    void Add(const ShownNumber& n) {
        most = count ? std::max(most, n.decimals) : n.decimals;
        fewest = count ? std::min(fewest, n.decimals) : n.decimals;
        grouped = grouped || n.grouped;
        ++count;
    }
    // The spreadsheet's number format: the grid's fixed decimals; general when they vary.
    std::string Format() const {
        if (count == 0 || most != fewest) return {};
        return (grouped ? "#,##0" : "0") + (most > 0 ? "." + std::string(static_cast<size_t>(most), '0') : "");
    }
    // A sum rounded as the grid formats figures (four decimals when the column shows none).
    double Round(double v) const {
        const int places = count ? most : 4;
        return TryStrToFloat(FormatFloat(places ? "0." + std::string(static_cast<size_t>(places), '0') : "0", v))
            .value_or(v);
    }
};

// The cell as the grid shows it: its value where the text shows that value (a
// number rounded to the decimals shown, a date, a Boolean), else the text (a
// look-up's name, a masked figure).
Variant Shown(const Variant& value, const QVariant& display, ColumnFigures& figures) {
    if (!display.isValid()) return value;
    const QString text = display.toString();
    if (value.Get<bool>()) return value;
    if (auto* d = value.Get<TDateTime>()) {
        if (text.trimmed().isEmpty()) return {};
        return text.contains(':') ? value : Variant(TDateTime(std::floor(d->value)));
    }
    if (value.IsNumeric()) {
        const double v = value.AsDouble();
        if (auto n = ParseShown(text);
            n && std::fabs(n->value) < 9007199254740992.0 &&
            std::fabs(n->value - v) <= 0.5 * std::pow(10.0, -n->decimals) + 1e-9 * std::max(1.0, std::fabs(v))) {
            figures.Add(*n);
            return Variant(n->value);
        }
    }
    // A text as it reads: the blanks a fixed-width value is padded with go.
    QString shown = text;
    while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
    return shown.isEmpty() ? Variant() : Variant(shown.toStdString());
}

}  // namespace

TqxFileDialogs::Dialog TqxFileDialogs::Save;
TqxFileDialogs::Dialog TqxFileDialogs::Open;

std::string TqxFileDialogs::AskSave(const std::string& title, const std::string& filter, const std::string& proposed) {
    if (Save) return Save(title, filter, proposed);
    return QFileDialog::getSaveFileName(qobject_cast<QWidget*>(Framework().MainWindow()), Q(title), Q(proposed), QtFilter(filter))
        .toStdString();
}

std::string TqxFileDialogs::AskOpen(const std::string& title, const std::string& filter) {
    if (Open) return Open(title, filter, "");
    return QFileDialog::getOpenFileName(qobject_cast<QWidget*>(Framework().MainWindow()), Q(title), QString(), QtFilter(filter))
        .toStdString();
}

TqxActionExport::TqxActionExport(TqxActionHandler* AHandler) : handler_(AHandler) {}
TqxActionExport::~TqxActionExport() = default;

std::string TqxActionExport::SafeFileName(const std::string& ACaption) {
    std::string out;
    for (unsigned char ch : ACaption)
        out += ch < 32 || std::string_view("\\/:*?\"<>|").find(static_cast<char>(ch)) != std::string_view::npos
                   ? '_'
                   : static_cast<char>(ch);
    if (out.empty() || out == "." || out == "..") out.assign(1, '_');
    return out;
}

void TqxActionExport::GridToSheet(QTableView& AGrid, workbook::Sheet& ASheet, const TqxActionExport* AExporter) {
    QAbstractItemModel* m = AGrid.model();
    if (!m) return;
    QHeaderView* h = AGrid.horizontalHeader();
    std::vector<int> cols;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (!AGrid.isColumnHidden(logical)) cols.push_back(logical);
    }
    int row = 0;
    bool bands = false;
    for (int c : cols) bands = bands || m->headerData(c, Qt::Horizontal, ui::GridBandRole).isValid();
    if (bands) {
        // One band row; neighbours under one band share a merged cell.
        int start = 0;
        for (int i = 0; i <= static_cast<int>(cols.size()); ++i) {
            const QString cur = i < static_cast<int>(cols.size())
                                    ? m->headerData(cols[static_cast<size_t>(i)], Qt::Horizontal, ui::GridBandRole).toString()
                                    : QString();
            const QString first = m->headerData(cols[static_cast<size_t>(start)], Qt::Horizontal, ui::GridBandRole).toString();
            if (i < static_cast<int>(cols.size()) && cur == first) continue;
            if (!first.isEmpty()) {
                ASheet.SetCell(0, start, Variant(first.toStdString()));
                if (i - 1 > start) ASheet.Merged().push_back({0, start, 0, i - 1});
            }
            start = i;
        }
        row = 1;
    }
    for (size_t i = 0; i < cols.size(); ++i)
        ASheet.SetCell(row, static_cast<int>(i),
                       Variant(m->headerData(cols[i], Qt::Horizontal, Qt::DisplayRole).toString().toStdString()));
    ++row;
    std::vector<double> sums(cols.size(), 0.0);
    std::vector<bool> summed(cols.size(), false), masked(cols.size(), false);
    std::vector<ColumnFigures> figures(cols.size());
    for (size_t i = 0; i < cols.size(); ++i)
        summed[i] = AExporter && !m->headerData(cols[i], Qt::Horizontal, ui::GridFooterRole).isValid() &&
                    AExporter->ExportSum(AGrid, cols[i]);
    for (int r = 0; r < m->rowCount(); ++r) {
        if (AGrid.isRowHidden(r)) continue;
        for (size_t i = 0; i < cols.size(); ++i) {
            const QModelIndex idx = m->index(r, cols[i]);
            Variant value;
            if (auto own = AExporter ? AExporter->ExportCell(AGrid, r, cols[i]) : std::nullopt) {
                value = std::move(*own);
            } else {
                QVariant v = m->data(idx, Qt::EditRole);
                if (!v.isValid()) v = m->data(idx, Qt::DisplayRole);
                value = CellOf(v);
            }
            Variant cell = Shown(value, m->data(idx, Qt::DisplayRole), figures[i]);
            if (summed[i]) {
                if (cell.IsNumeric())
                    sums[i] += value.AsDouble();
                else if (!cell.IsEmptyOrNull())
                    masked[i] = true;  // a masked figure has no sum to show
            }
            ASheet.SetCell(row, static_cast<int>(i), std::move(cell));
        }
        ++row;
    }
    // The sums, rounded as their column shows its figures.
    ASheet.ColumnFormats.assign(cols.size(), std::string());
    for (size_t i = 0; i < cols.size(); ++i) {
        ASheet.ColumnFormats[i] = figures[i].Format();
        if (summed[i]) {
            if (!masked[i]) ASheet.SetCell(row, static_cast<int>(i), Variant(figures[i].Round(sums[i])));
            continue;
        }
        const QVariant f = m->headerData(cols[i], Qt::Horizontal, ui::GridFooterRole);
        if (!f.isValid()) continue;
        const Variant sum = CellOf(f);
        ASheet.SetCell(row, static_cast<int>(i), sum.IsNumeric() ? Variant(figures[i].Round(sum.AsDouble())) : sum);
    }
}

void TqxActionExport::DoQuickExportToExcel() {
    auto* support = dynamic_cast<IqxExportSupport*>(handler_);
    QTableView* grid = support ? support->GetExportGrid() : nullptr;
    if (!grid) return;
    std::string file = TqxFileDialogs::AskSave("", "电子表格文件(*.xls)|*.xls|所有文件(*.*)|*.*",
                                               SafeFileName(handler_->GetActionName()) + ".xls");
    if (file.empty()) return;
    // A name without an extension takes ".xls"; one ending ".xlsx" is written so.
    if (std::filesystem::path(file).extension().empty()) file += ".xls";
    workbook::Workbook book;
    GridToSheet(*grid, book.AddSheet("Sheet1"), this);
    book.SaveToFile(file);
    ShowDialog({"已导出到 " + file, "提示", pdtHint, {pbtOk}, pbtOk});
}

}  // namespace qx
