// Result columns of the plug-ins' query windows: editing styles and footer
// sums, widths, and the footer line of the count and the sums. UI thread only.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

namespace ui {
class DBGridView;
}

// A result column's editing style and whether the footer sums it.
struct TqxColumnStyle {
    const char* Field;
    const char* Style;
    bool Sum;
};

// A result column of a query window: bound field, caption, editing style
// ("StyleMoney" ...; the cost styles mask the value without the cost right), a
// footer sum, shown or carried hidden.
struct TqxQueryColumn {
    const char* Field;
    const char* Caption;
    const char* Style = nullptr;
    bool Sum = false;
    bool Visible = true;
};

// The columns the window of a report the report families make shows, as the
// families declare them (db/schema/65_reports.families, made when the project
// builds); none for another dataset.
std::vector<TqxQueryColumn> ReportColumns(std::string_view procedure);
// Their editing styles and footer sums.
std::vector<TqxColumnStyle> ReportColumnStyles(std::string_view procedure);

// Applies the styles to the result columns of the grid.
void ApplyColumnStyles(ui::DBGridView& grid, const std::vector<TqxColumnStyle>& styles);

// Widens columns still at the default width (a width the user set stays).
void ApplyColumnWidths(ui::DBGridView& grid, const std::vector<std::pair<const char*, int>>& widths);

// The footer text: the count of rows shown in the format ("共计：%d 个条目"); the
// sums stand in the grid's footer row, under their columns.
std::string GridFooterText(ui::DBGridView& grid, const std::string& countFormat);

}  // namespace qx
