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
    if (row < 0 || col < 0) return kEmpty;
    const auto it = rows_.find(row);
    if (it == rows_.end()) return kEmpty;
    return col < static_cast<int>(it->second.size()) ? it->second[static_cast<size_t>(col)] : kEmpty;
}

void Sheet::SetCell(int row, int col, Variant value) {
    if (row < 0 || col < 0) throw EWorkbookError("单元格位置无效！");
    if (value.IsNull()) value = Variant();
    const auto colAt = static_cast<size_t>(col);
    auto it = rows_.find(row);
    const size_t width = it != rows_.end() ? it->second.size() : 0;
    if (value.IsEmpty() && colAt >= width) return;
    // Cells are kept row by row up to the last one set: a sheet whose cells lie
    // far apart in a row would take more memory than any real one.
    const size_t grow = (it == rows_.end() ? 1 : 0) + (colAt >= width ? colAt + 1 - width : 0);
    if (slots_ + grow > kMaxSlots) throw EWorkbookTooLarge(Workbook::TooManyCellsText());
    slots_ += grow;
    if (it == rows_.end()) it = rows_.emplace(row, std::vector<Variant>()).first;
    auto& r = it->second;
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
    for (auto it = rows_.lower_bound(std::max(from, 0)); it != rows_.end(); ++it)
        for (const auto& v : it->second) {
            if (v.IsEmptyOrNull()) continue;
            if (auto* t = v.Get<std::string>(); t && t->empty()) continue;
            out.push_back(it->first);
            break;
        }
    return out;
}

std::vector<int> Sheet::KeptRows() const {
    std::vector<int> out;
    out.reserve(rows_.size());
    for (const auto& [row, cells] : rows_) out.push_back(row);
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
    for (const auto& [row, cells] : rows_)
        for (int c = static_cast<int>(cells.size()) - 1; c >= 0; --c)
            if (!cells[static_cast<size_t>(c)].IsEmptyOrNull()) {
                rowCount_ = row + 1;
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
    const auto it = rows_.find(row);
    return it != rows_.end() ? static_cast<int>(it->second.size()) : 0;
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

bool detail::IsDateFormatCode(const std::string& code) {
    std::string plain;
    bool quoted = false, bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char ch = code[i];
        if (quoted) {
            if (ch == '"') quoted = false;
            continue;
        }
        if (bracket) {
            if (ch == ']') bracket = false;
            continue;
        }
        if (ch == '"') quoted = true;
        else if (ch == '[') bracket = true;
        else if (ch == '\\' || ch == '_' || ch == '*') ++i;
        else plain += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    if (plain.find("general") != std::string::npos) return false;
    return plain.find_first_of("ydhs") != std::string::npos;
}

bool detail::IsDateFormatId(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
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
