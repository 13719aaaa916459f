// .xlsx through libxlsxwriter.
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

#include "qxDateTime.h"
#include "qxText.h"
#include "qxWorkbook.h"

namespace qx::workbook::detail {

namespace {

// Display width of a text in characters: wide (CJK) characters count two.
double TextWidth(const std::string& s) {
    double w = 0;
    // Characters from U+1100 up count two, so a text of two Latin letters and two Chinese
    // characters measures 2 + 4 = 6.
    for (char32_t c : text::Utf8ToUtf32(s)) w += c >= 0x1100 ? 2 : 1;
    return w;
}

// Turns a library error code into an exception; what names the failed step in the message.
void Check(lxw_error e, const char* what) {
    if (e != LXW_NO_ERROR) throw EWorkbookError(std::string("写入电子表格失败（") + what + "）：" + lxw_strerror(e));
}

}  // namespace

// Each sheet goes through the same steps: merged ranges, column formats, cells with their widths
// measured on the way, then column widths and protection. The workbook handle belongs to this
// function and is closed once on each path after its creation.
void WriteXlsx(const Workbook& book, const std::string& path) {
    lxw_workbook_options opts = {};
    // The library keeps all cells in memory until workbook_close, so cells may be written in any
    // order.
    opts.constant_memory = LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &opts);
    if (!wb) throw EWorkbookError("无法创建文件“" + path + "”！");
    try {
        lxw_format* dateFmt = workbook_add_format(wb);
        format_set_num_format(dateFmt, "yyyy-mm-dd");
        lxw_format* timeFmt = workbook_add_format(wb);
        format_set_num_format(timeFmt, "yyyy-mm-dd hh:mm:ss");
        // The file format needs at least one sheet, so an empty book gets a blank one under the
        // library's default name.
        if (book.SheetCount() == 0) workbook_add_worksheet(wb, nullptr);
        for (int i = 0; i < book.SheetCount(); ++i) {
            const Sheet& s = book.GetSheet(i);
            lxw_worksheet* ws = workbook_add_worksheet(wb, s.Name().c_str());
            if (!ws) throw EWorkbookError("电子表格页面名称无效：“" + s.Name() + "”！");
            // Merging passes an empty text; the visible value comes from the cell loop further
            // down.
            for (const CellRange& m : s.Merged())
                Check(worksheet_merge_range(ws, static_cast<lxw_row_t>(m.FirstRow), static_cast<lxw_col_t>(m.FirstCol),
                                            static_cast<lxw_row_t>(m.LastRow), static_cast<lxw_col_t>(m.LastCol), "",
                                            nullptr),
                      "合并单元格");
            const int cols = s.ColCount();
            std::vector<double> widths(static_cast<size_t>(cols), 0);
            // The number format of each column's numbers.
            std::vector<lxw_format*> numberFmt(static_cast<size_t>(cols), nullptr);
            // ColumnFormats may be shorter or longer than the column count, hence both bounds. A
            // column left at null shows its numbers in the general format.
            for (size_t c = 0; c < numberFmt.size() && c < s.ColumnFormats.size(); ++c)
                if (!s.ColumnFormats[c].empty()) {
                    numberFmt[c] = workbook_add_format(wb);
                    format_set_num_format(numberFmt[c], s.ColumnFormats[c].c_str());
                }
            for (int r : s.KeptRows())
                for (const KeptCell& k : s.RowCells(r)) {
                    const int c = k.Col;
                    const Variant& v = k.Value;
                    // Leaving the row at once relies on its cells being in ascending column order;
                    // it also keeps the index within widths and numberFmt.
                    if (c >= cols) break;
                    if (v.IsEmptyOrNull()) continue;
                    const auto row = static_cast<lxw_row_t>(r);
                    const auto col = static_cast<lxw_col_t>(c);
                    lxw_error e = LXW_NO_ERROR;
                    // Exact types are tested before IsNumeric, so Booleans, dates and huge
                    // integers get their own form whatever it answers for them. 9007199254740992
                    // is still written as a number, 9007199254740993 as text.
                    if (auto* b = v.Get<bool>()) {
                        e = worksheet_write_boolean(ws, row, col, *b ? 1 : 0, nullptr);
                    } else if (auto* d = v.Get<TDateTime>()) {
                        const DateParts p = DecodeDateTime(*d);
                        // Milliseconds travel as a fraction of the seconds: 5 s and 250 ms become
                        // 5.25.
                        lxw_datetime dt = {p.year, p.month, p.day, p.hour, p.minute, p.second + p.msec / 1000.0};
                        // The fraction of the value is the time of day: 45000.0 shows as a date
                        // only, 45000.5 as noon with its time.
                        const bool hasTime = d->value != std::floor(d->value);
                        e = worksheet_write_datetime(ws, row, col, &dt, hasTime ? timeFmt : dateFmt);
                    } else if (auto* i64 = v.Get<int64_t>(); i64 && std::llabs(*i64) > (int64_t(1) << 53)) {
                        // Beyond a double's exact range: as text.
                        e = worksheet_write_string(ws, row, col, std::to_string(*i64).c_str(), nullptr);
                    } else if (v.IsNumeric()) {
                        e = worksheet_write_number(ws, row, col, v.AsDouble(), numberFmt[static_cast<size_t>(c)]);
                    } else {
                        const std::string t = v.AsString();
                        e = worksheet_write_string(ws, row, col, t.c_str(), nullptr);
                    }
                    Check(e, "单元格");
                    // Dates count 19, the length of the longer date pattern, even where only the
                    // day is shown.
                    widths[static_cast<size_t>(c)] =
                        std::max(widths[static_cast<size_t>(c)], v.Get<TDateTime>() ? 19.0 : TextWidth(s.CellText(r, c)));
                }
            for (int c = 0; c < cols; ++c) {
                double w = c < static_cast<int>(s.ColumnWidths.size()) ? s.ColumnWidths[static_cast<size_t>(c)] : 0;
                // A width set by the sheet wins. Otherwise the widest text plus 2 is held within 6
                // to 80: 10 gives 12, an empty column 6, and 100 gives 80.
                if (w <= 0) w = std::clamp(widths[static_cast<size_t>(c)] + 2, 6.0, 80.0);
                lxw_row_col_options hidden{};
                hidden.hidden = 1;
                const bool hide = c < static_cast<int>(s.ColumnHidden.size()) && s.ColumnHidden[static_cast<size_t>(c)];
                worksheet_set_column_opt(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), w, nullptr,
                                         hide ? &hidden : nullptr);
            }
            // An empty password becomes null, which protects the sheet without asking for one to
            // lift it.
            if (s.Protected) worksheet_protect(ws, s.Password.empty() ? nullptr : s.Password.c_str(), nullptr);
        }
    } catch (...) {
        // Closing frees the workbook. Its result is dropped so that the first error reaches the
        // caller; a partial file may remain on disk.
        workbook_close(wb);
        throw;
    }
    // The library writes the file only on closing, so disk errors show up here. The call stands
    // outside the try block because a failure inside it would close the workbook twice.
    Check(workbook_close(wb), "保存");
}

}  // namespace qx::workbook::detail
