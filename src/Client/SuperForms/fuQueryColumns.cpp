/*
 * Picks the result columns of a report procedure out of a table compiled into the program, and
 * puts styles, footer sums and widths on a grid by field name. ReportColumnStyles narrows the list
 * from ReportColumns to what ApplyColumnStyles can use. A field the grid lacks is skipped, so a
 * list may name more columns than the grid has.
 */
#include "fuQueryColumns.h"

#include <QHeaderView>

#include "qxDBGridView.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"

namespace qx {

namespace {

struct TqxReportShownRow {
    const char* Procedure;
    TqxQueryColumn Column;
};
#include "reports/qxReportShownRows.inc"

}  // namespace

std::vector<TqxQueryColumn> ReportColumns(std::string_view procedure) {
    std::vector<TqxQueryColumn> columns;
    for (const TqxReportShownRow& r : kReportShownRows)
        if (procedure == r.Procedure) columns.push_back(r.Column);
    return columns;
}

std::vector<TqxColumnStyle> ReportColumnStyles(std::string_view procedure) {
    std::vector<TqxColumnStyle> styles;
    for (const TqxQueryColumn& c : ReportColumns(procedure))
        if (c.Style || c.Sum) styles.push_back({c.Field, c.Style, c.Sum});
    return styles;
}

void ApplyColumnStyles(ui::DBGridView& grid, const std::vector<TqxColumnStyle>& styles) {
    for (const auto& s : styles) {
        const int c = grid.ColumnByField(s.Field);
        if (c < 0) continue;
        ui::GridColumnFormat f;
        f.Sum = s.Sum;
        f.Style = s.Style ? &Framework().GetEditStyle(s.Style) : nullptr;
        grid.Model().SetColumnFormat(c, f);
    }
    grid.viewport()->update();
}

void ApplyColumnWidths(ui::DBGridView& grid, const std::vector<std::pair<const char*, int>>& widths) {
    QHeaderView* h = grid.horizontalHeader();
    for (const auto& [field, width] : widths) {
        const int c = grid.ColumnByField(field);
        // A width other than the default counts as the user's own and stays.
        if (c >= 0 && h->sectionSize(c) == h->defaultSectionSize()) h->resizeSection(c, width);
    }
}

std::string GridFooterText(ui::DBGridView& grid, const std::string& countFormat) {
    std::string out = countFormat;
    // The first "%d" is replaced: "共计：%d 个条目" with 12 rows shown gives "共计：12 个条目". A format
    // without it comes back unchanged.
    if (const size_t at = out.find("%d"); at != std::string::npos) out.replace(at, 2, std::to_string(grid.FilteredCount()));
    return out;
}

}  // namespace qx
