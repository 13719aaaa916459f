#include "qxWorkbook.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "qxFormat.h"

namespace qx::workbook {

namespace {
const Variant kEmpty;
}

const Variant& Sheet::Cell(int row, int col) const {
    if (row < 0 || col < 0 || row >= static_cast<int>(rows_.size())) return kEmpty;
    const auto& r = rows_[static_cast<size_t>(row)];
    return col < static_cast<int>(r.size()) ? r[static_cast<size_t>(col)] : kEmpty;
}

void Sheet::SetCell(int row, int col, Variant value) {
    if (row < 0 || col < 0) throw EWorkbookError("单元格位置无效！");
    if (value.IsNull()) value = Variant();
    const auto rowAt = static_cast<size_t>(row), colAt = static_cast<size_t>(col);
    const size_t width = rowAt < rows_.size() ? rows_[rowAt].size() : 0;
    if (value.IsEmpty() && colAt >= width) return;
    // Cells are kept row by row up to the last one set: a sheet whose cells lie
    // far apart would take more memory than any real one.
    const size_t grow = (rowAt >= rows_.size() ? rowAt + 1 - rows_.size() : 0) + (colAt >= width ? colAt + 1 - width : 0);
    if (slots_ + grow > kMaxSlots) throw EWorkbookTooLarge(Workbook::TooManyCellsText());
    slots_ += grow;
    if (rowAt >= rows_.size()) rows_.resize(rowAt + 1);
    auto& r = rows_[rowAt];
    if (colAt >= r.size()) r.resize(colAt + 1);
    if (value.IsEmpty()) {
        // A cleared cell at the edge may shrink the used range.
        if (!r[colAt].IsEmpty() && (row + 1 >= rowCount_ || col + 1 >= colCount_)) measured_ = false;
    } else if (measured_) {
        rowCount_ = std::max(rowCount_, row + 1);
        colCount_ = std::max(colCount_, col + 1);
    }
    r[colAt] = std::move(value);
}

std::vector<int> Sheet::DataRows(int from) const {
    std::vector<int> out;
    for (size_t r = static_cast<size_t>(std::max(from, 0)); r < rows_.size(); ++r)
        for (const auto& v : rows_[r]) {
            if (v.IsEmptyOrNull()) continue;
            if (auto* t = v.Get<std::string>(); t && t->empty()) continue;
            out.push_back(static_cast<int>(r));
            break;
        }
    return out;
}

std::string Workbook::TooManyCellsText() {
    return "电子表格文件过大，不能读取！一个页面最多" + std::to_string(Sheet::kMaxSlots / 10000) +
           "万个单元格（行数加各行的列数）。";
}

std::string Workbook::TooLargePartText() {
    return "电子表格文件过大，不能读取！文件的每一部分解压后最多" + std::to_string(kMaxEntrySize >> 20) + "MB。";
}

bool Sheet::CellEmpty(int row, int col) const {
    const Variant& v = Cell(row, col);
    if (v.IsEmptyOrNull()) return true;
    if (auto* s = v.Get<std::string>()) return s->empty();
    return false;
}

void Sheet::Measure() const {
    rowCount_ = colCount_ = 0;
    for (size_t r = 0; r < rows_.size(); ++r)
        for (int c = static_cast<int>(rows_[r].size()) - 1; c >= 0; --c)
            if (!rows_[r][static_cast<size_t>(c)].IsEmptyOrNull()) {
                rowCount_ = static_cast<int>(r) + 1;
                colCount_ = std::max(colCount_, c + 1);
                break;
            }
    measured_ = true;
}

int Sheet::RowCount() const {
    if (!measured_) Measure();
    return rowCount_;
}

int Sheet::ColCount() const {
    if (!measured_) Measure();
    return colCount_;
}

int Sheet::RowWidth(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? static_cast<int>(rows_[static_cast<size_t>(row)].size()) : 0;
}

bool Sheet::HasMergedCells() const {
    const int rows = RowCount(), cols = ColCount();
    for (const auto& m : merged_)
        if (m.FirstRow < rows && m.FirstCol < cols && (m.LastRow > m.FirstRow || m.LastCol > m.FirstCol)) return true;
    return false;
}

std::string Sheet::CellText(int row, int col) const {
    const Variant& v = Cell(row, col);
    if (v.IsEmptyOrNull()) return {};
    if (auto* d = v.Get<double>()) return detail::NumberText(*d);
    if (auto* b = v.Get<bool>()) return *b ? "TRUE" : "FALSE";
    if (auto* t = v.Get<TDateTime>()) {
        const double frac = t->value - std::floor(t->value);
        return FormatDateTime(frac > 1e-9 ? "yyyy-mm-dd hh:nn:ss" : "yyyy-mm-dd", *t);
    }
    return v.AsString();
}

std::string detail::NumberText(double v) {
    if (v == 0) return "0";
    char buf[64];
    // Whole numbers up to 2^53 in plain digits (bar codes, codes).
    if (std::fabs(v) < 9007199254740992.0 && v == std::floor(v))
        return std::to_string(static_cast<int64_t>(v));
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

Sheet& Workbook::GetSheet(int index) {
    if (index < 0 || index >= SheetCount()) throw EWorkbookError("电子表格页面不存在！");
    return *sheets_[static_cast<size_t>(index)];
}

const Sheet& Workbook::GetSheet(int index) const {
    if (index < 0 || index >= SheetCount()) throw EWorkbookError("电子表格页面不存在！");
    return *sheets_[static_cast<size_t>(index)];
}

Sheet* Workbook::FindSheet(const std::string& name) {
    for (auto& s : sheets_)
        if (s->Name() == name) return s.get();
    return nullptr;
}

Sheet& Workbook::AddSheet(const std::string& name) {
    if (FindSheet(name)) throw EWorkbookError("电子表格页面“" + name + "”已经存在！");
    sheets_.push_back(std::make_unique<Sheet>(name));
    return *sheets_.back();
}

void Workbook::Protect(const std::string& password) {
    Protected = true;
    Password = password;
    for (auto& s : sheets_) {
        s->Protected = true;
        s->Password = password;
    }
}

void Workbook::SaveToFile(const std::string& path) const {
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::string ext = target.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool xlsx = ext == ".xlsx";
    std::random_device rd;
    const fs::path tmp =
        target.parent_path() / (target.filename().string() + ".~" + std::to_string(rd()) + (xlsx ? ".xlsx" : ".xls"));
    try {
        if (xlsx)
            detail::WriteXlsx(*this, tmp.string());
        else
            detail::WriteXls(*this, tmp.string());
        std::error_code ec;
        fs::rename(tmp, target, ec);
        if (ec) throw EWorkbookError("无法写入文件“" + path + "”：" + ec.message());
    } catch (...) {
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
}

Workbook Workbook::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EWorkbookError("无法打开文件“" + path + "”！");
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), 8);
    const auto got = in.gcount();
    in.close();
    static const unsigned char ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (got >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) return detail::ReadXlsx(path);
    if (got == 8 && std::equal(head, head + 8, ole)) return detail::ReadXls(path);
    throw EWorkbookError("不是电子表格文件！");
}

}  // namespace qx::workbook
