// Result columns of the plug-ins' query windows: editing styles and footer
// sums, widths, and the footer line of the count and the sums. UI thread only.
#pragma once
#include <string>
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

// Applies the styles to the result columns of the grid.
void ApplyColumnStyles(ui::DBGridView& grid, const std::vector<TqxColumnStyle>& styles);

// Widens columns still at the default width (a width the user set stays).
void ApplyColumnWidths(ui::DBGridView& grid, const std::vector<std::pair<const char*, int>>& widths);

// The footer text: the count of rows shown in the format ("共计：%d 个条目"); the
// sums stand in the grid's footer row, under their columns.
std::string GridFooterText(ui::DBGridView& grid, const std::string& countFormat);

}  // namespace qx
