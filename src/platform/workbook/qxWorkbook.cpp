/*
 * Holds sheets of cells in a compact form and loads and saves workbooks through the xls and xlsx
 * readers and writers. A cell is a column, a type and 64 bits; for text and bytes the bits are a
 * place in an arena that only grows. Cell writes go through Place, which may leave a row out of
 * order, and reads call Tidy first, so even const reads can rearrange the rows. During a load,
 * ReadBudget adds up the cost and throws when a limit would be passed.
 */
#include "qxWorkbook.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "qxFormat.h"

namespace qx::workbook {

namespace {
// The most cells a new row is given room for ahead.
constexpr size_t kRowRoom = 256;

// A show in the byte a kept cell has for it, and back.
uint8_t ShowByte(const NumberShow& s) {
    // The high bit is the percent flag and the low seven hold decimals plus one, 0 meaning no
    // decimals given. Two decimals with percent make 0x83, which reads back as 2 and true. More
    // than 126 decimals are kept as 126.
    return static_cast<uint8_t>((s.Percent ? 0x80 : 0) | (s.Decimals < 0 ? 0 : std::min(s.Decimals, 0x7E) + 1));
}
NumberShow ShowOfByte(uint8_t b) { return {(b & 0x7F) - 1, (b & 0x80) != 0}; }

template <class Cells>
auto ColumnAt(Cells& cells, int col) {
    // A binary search, so the row must be in column order: Find calls Tidy first, and Place checks
    // the row's ordered flag.
    return std::lower_bound(cells.begin(), cells.end(), col, [](const auto& c, int v) { return c.col < v; });
}

}  // namespace

uint64_t detail::TextArena::Add(std::string_view text) {
    // The length in 7-bit groups, the last without its high bit.
    unsigned char head[10];
    size_t n = 0;
    for (uint64_t len = text.size();; len >>= 7) {
        // A length of 300 becomes 0xAC 0x02: the low seven bits (44) with the high bit set for
        // more to come, then 2. Ten bytes are enough for 64 bits.
        head[n++] = static_cast<unsigned char>((len & 0x7F) | (len >= 0x80 ? 0x80 : 0));
        if (len < 0x80) break;
    }
    const size_t need = n + text.size();
    // A text is never split over two blocks, so At can return it as one view; room left in the
    // previous block stays unused.
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < need) {
        // Blocks of 64 KB; a longer text has one of its own.
        Block b;
        b.size = std::max<size_t>(need, 64u << 10);
        b.data.reset(new char[b.size]);
        blocks_.push_back(std::move(b));
    }
    Block& b = blocks_.back();
    // The block index sits in the upper 32 bits and the offset in the lower: offset 16 of the
    // second block is 0x100000010.
    const uint64_t place = (static_cast<uint64_t>(blocks_.size() - 1) << 32) | b.used;
    std::memcpy(b.data.get() + b.used, head, n);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty()) std::memcpy(b.data.get() + b.used + n, text.data(), text.size());
    b.used += need;
    return place;
}

// The place must come from Add on this same arena, as nothing is checked here. The view points
// into the block and copies nothing.
std::string_view detail::TextArena::At(uint64_t place) const {
    const Block& b = blocks_[static_cast<size_t>(place >> 32)];
    const auto* p = reinterpret_cast<const unsigned char*>(b.data.get() + (place & 0xFFFFFFFFu));
    uint64_t len = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char c = *p++;
        len |= static_cast<uint64_t>(c & 0x7F) << shift;
        if (!(c & 0x80)) break;
    }
    return {reinterpret_cast<const char*>(p), static_cast<size_t>(len)};
}

// Sets the type and bits and leaves column and show to the caller. Text that replaces older text
// is added anew; the older bytes stay in the arena.
void Sheet::Store(Stored& cell, Variant&& value) {
    const VarType t = value.Type();
    if (auto* text = value.Get<std::string>()) {
        cell.bits = static_cast<int64_t>(texts_.Add(*text));
    } else if (auto* b = value.Get<Bytes>()) {
        cell.bits = static_cast<int64_t>(
            texts_.Add(std::string_view(reinterpret_cast<const char*>(b->data()), b->size())));
    } else {
        switch (t) {
            case VarType::Boolean: cell.bits = *value.Get<bool>(); break;
            case VarType::Integer: cell.bits = *value.Get<int32_t>(); break;
            case VarType::Int64: cell.bits = *value.Get<int64_t>(); break;
            // The bit pattern is kept, not a converted number, so fractions come back exactly.
            case VarType::Double: cell.bits = std::bit_cast<int64_t>(*value.Get<double>()); break;
            case VarType::Currency: cell.bits = value.Get<Currency>()->raw; break;
            case VarType::DateTime: cell.bits = std::bit_cast<int64_t>(value.Get<TDateTime>()->value); break;
            default: cell.bits = 0; break;
        }
    }
    cell.type = t;
}

// The reverse of Store: the type decides how the bits are read, so the two switches must change
// together.
Variant Sheet::Value(const Stored& cell) const {
    switch (cell.type) {
        case VarType::Boolean: return Variant(cell.bits != 0);
        case VarType::Integer: return Variant(static_cast<int32_t>(cell.bits));
        case VarType::Int64: return Variant(cell.bits);
        case VarType::Double: return Variant(std::bit_cast<double>(cell.bits));
        case VarType::Currency: return Variant(Currency::FromRaw(cell.bits));
        case VarType::DateTime: return Variant(TDateTime(std::bit_cast<double>(cell.bits)));
        case VarType::String: return Variant(std::string(texts_.At(static_cast<uint64_t>(cell.bits))));
        case VarType::Bytes: {
            const std::string_view b = texts_.At(static_cast<uint64_t>(cell.bits));
            return Variant(Bytes(b.begin(), b.end()));
        }
        default: return {};
    }
}

// Puts the rows listed in untidy_ back in column order with one cell per column. It costs next to
// nothing when no row is listed, so readers can call it each time.
void Sheet::Tidy() const {
    for (const int row : untidy_) {
        const auto it = rows_.find(row);
        if (it == rows_.end() || it->second.ordered) continue;
        auto& cells = it->second.cells;
        // The sort must be stable: cells of one column keep the order they were set in, which
        // makes the last of a run the newest.
        std::stable_sort(cells.begin(), cells.end(), [](const Stored& a, const Stored& b) { return a.col < b.col; });
        // The last set of each column stays; cleared ones go (their texts
        // stay unused).
        size_t out = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            // Setting columns 5 and 2 and then clearing 5 sorts to 2, 5, 5 (empty). The first 5
            // gives way to the later one, which is dropped as empty, so just 2 remains.
            if ((i + 1 < cells.size() && cells[i + 1].col == cells[i].col) || cells[i].type == VarType::Empty) continue;
            if (out != i) cells[out] = cells[i];
            ++out;
        }
        cells.resize(out);
        it->second.ordered = true;
        // A row emptied this way is removed, so KeptRows does not list it.
        if (cells.empty()) rows_.erase(it);
    }
    untidy_.clear();
}

// The pointer leads into the row's vector, so use it before the next write to the sheet, which may
// move the cells.
const Sheet::Stored* Sheet::Find(int row, int col) const {
    if (row < 0 || col < 0) return nullptr;
    Tidy();
    const auto it = rows_.find(row);
    if (it == rows_.end()) return nullptr;
    const auto& cells = it->second.cells;
    const auto c = ColumnAt(cells, col);
    return c != cells.end() && c->col == col ? &*c : nullptr;
}

Variant Sheet::Cell(int row, int col) const {
    const Stored* c = Find(row, col);
    return c ? Value(*c) : Variant();
}

void Sheet::SetCell(int row, int col, Variant value, NumberShow show) {
    // Null is stored as empty, and an empty value makes Place clear the cell.
    if (value.IsNull()) value = Variant();
    // The callback moves the value out, so Place must run it no more than once.
    Place(row, col, value.IsEmpty(), [&](Stored& c) {
        c.show = ShowByte(show);
        Store(c, std::move(value));
    });
}

// Writes the bits directly without building a Variant. Zero counts as a value here and does not
// clear the cell.
void Sheet::SetNumber(int row, int col, double value, NumberShow show) {
    Place(row, col, false, [&](Stored& c) {
        c.show = ShowByte(show);
        c.type = VarType::Double;
        c.bits = std::bit_cast<int64_t>(value);
    });
}

// The place must belong to this sheet's own arena; several cells may share one place, since stored
// text is not changed.
void Sheet::SetKeptText(int row, int col, uint64_t place) {
    Place(row, col, false, [&](Stored& c) {
        c.show = 0;
        c.type = VarType::String;
        c.bits = static_cast<int64_t>(place);
    });
}

// Stores a text in the sheet at the first request for its index and returns the same place
// afterwards. Later calls ignore the text given, and the places fit one sheet only, so an object
// of this class must not be shared between sheets.
uint64_t KeptStrings::PlaceIn(Sheet& sheet, size_t index, std::string_view text) {
    constexpr size_t kPage = 4096;
    constexpr uint64_t kNone = ~uint64_t(0);
    // Pages are made when first touched: index 5000 falls in page 1, slot 904.
    if (index / kPage >= pages_.size()) pages_.resize(index / kPage + 1);
    auto& page = pages_[index / kPage];
    if (!page) {
        page.reset(new uint64_t[kPage]);
        // Unused slots hold all ones, because 0 is a real place, that of the arena's first text.
        std::fill(page.get(), page.get() + kPage, kNone);
    }
    uint64_t& place = page[index % kPage];
    if (place == kNone) place = sheet.KeepText(text);
    return place;
}

// Finds or makes the cell and lets the callback write its show, type and bits. With clear set, the
// cell is removed, or in an unordered row an empty one is appended for Tidy to settle.
template <class Fill>
void Sheet::Place(int row, int col, bool clear, Fill fill) {
    if (row < 0 || col < 0) throw EWorkbookError("单元格位置无效！");
    // Rows mostly come in order: the last one, or a new one after it, is found at once.
    auto it = rows_.empty() || row > rows_.rbegin()->first ? rows_.end()
              : row == rows_.rbegin()->first         ? std::prev(rows_.end())
                                                      : rows_.find(row);
    if (it == rows_.end()) {
        if (clear) return;
        // A row after the last gets room for as many cells as the last one
        // (rows are mostly alike); a cell set later still finds its place.
        size_t room = 0;
        // The room is read before the insert, which makes the new row the last one. The cap keeps
        // one very wide row from making those after it reserve as much.
        if (!rows_.empty() && row > rows_.rbegin()->first) room = std::min(rows_.rbegin()->second.cells.size(), kRowRoom);
        it = rows_.emplace_hint(rows_.end(), row, Row{std::pmr::vector<Stored>(pool_.get()), true});
        it->second.cells.reserve(room);
    }
    Row& r = it->second;
    auto& cells = r.cells;
    auto append = [&] {
        cells.push_back({col, VarType::Empty, 0, 0});
        fill(cells.back());
    };
    // A column beyond the last one keeps the row ordered, so filling from left to right needs no
    // search and no sort.
    if (r.ordered && (cells.empty() || col > cells.back().col)) {
        if (clear) return;
        append();
    } else if (r.ordered) {
        const auto c = ColumnAt(cells, col);
        if (c != cells.end() && c->col == col) {
            fill(*c);
            // The comma erases the cell first and then tests whether the row has any left.
            if (clear && (cells.erase(c), cells.empty())) rows_.erase(it);
        } else if (!clear) {
            // Out of order: put in place when next read, so a row set from its
            // end costs no more than one set from its start.
            append();
            r.ordered = false;
            // The row is listed just as its flag drops, so further sets out of order do not list
            // it again.
            untidy_.push_back(row);
        }
    } else {
        // An unordered row cannot be searched, so a second cell for the same column may arise;
        // Tidy keeps the later one.
        append();  // a cleared one too: the last set counts
    }
    // With a used range of 10 rows by 4 columns, clearing row 9 forces a new measure, while
    // clearing row 2, column 1 cannot change the range.
    if (clear) {
        // A cleared cell at the edge may shrink the used range.
        if (row + 1 >= rowCount_ || col + 1 >= colCount_) measured_ = false;
    } else if (measured_) {
        // The range grows in step only while it is valid; otherwise Measure works it out from the
        // rows at the next request.
        rowCount_ = std::max(rowCount_, row + 1);
        colCount_ = std::max(colCount_, col + 1);
    }
}

namespace {
// A mark as one number: row, column, mark; in the order of their places.
constexpr int kMarkColBits = 16, kMarkBits = 8;
// Row 2, column 3 gives 0x02000300, with the low byte free for the mark. A column of 65536 or more
// would spill into the row's bits, which is why Mark refuses it.
uint64_t MarkPlace(int row, int col) {
    return ((static_cast<uint64_t>(row) << kMarkColBits) | static_cast<uint64_t>(col)) << kMarkBits;
}
int MarkRow(uint64_t m) { return static_cast<int>(m >> (kMarkColBits + kMarkBits)); }
}  // namespace

void Sheet::Mark(int row, int col, CellMark mark) {
    if (mark == CellMark::None) return;
    if (row < 0 || col < 0 || col >= (1 << kMarkColBits)) throw EWorkbookError("单元格位置无效！");
    const uint64_t m = MarkPlace(row, col) | static_cast<uint64_t>(mark);
    // A mark out of order only drops the flag; Marks sorts when the list is next read.
    if (!marks_.empty() && m < marks_.back()) marksSorted_ = false;
    marks_.push_back(m);
}

const std::vector<uint64_t>& Sheet::Marks() const {
    if (!marksSorted_) {
        std::sort(marks_.begin(), marks_.end());
        marksSorted_ = true;
    }
    return marks_;
}

CellMark Sheet::MarkOf(int row, int col) const {
    if (row < 0 || col < 0 || col >= (1 << kMarkColBits) || marks_.empty()) return CellMark::None;
    const auto& marks = Marks();
    const uint64_t place = MarkPlace(row, col);
    // The place has a zero mark byte, so the search lands on the cell's first mark, if it has one.
    // The shifted comparison then checks that the entry found is for this cell. A cell marked
    // twice gives the lower mark.
    const auto it = std::lower_bound(marks.begin(), marks.end(), place);
    if (it == marks.end() || (*it >> kMarkBits) != (place >> kMarkBits)) return CellMark::None;
    return static_cast<CellMark>(*it & ((1u << kMarkBits) - 1));
}

// Returns, in ascending order, the rows from the given one on that hold a value other than empty
// text, or a mark other than EmptyText.
std::vector<int> Sheet::DataRows(int from) const {
    Tidy();
    std::vector<int> out;
    for (auto it = rows_.lower_bound(std::max(from, 0)); it != rows_.end(); ++it)
        for (const auto& c : it->second.cells) {
            if (c.type == VarType::Empty) continue;
            if (c.type == VarType::String && texts_.At(static_cast<uint64_t>(c.bits)).empty()) continue;
            out.push_back(it->first);
            break;
        }
    if (marks_.empty()) return out;
    // A row whose cells the reader could not all give holds data too; an
    // empty text is none.
    std::vector<int> marked;
    for (const uint64_t m : Marks()) {
        if (static_cast<CellMark>(m & ((1u << kMarkBits) - 1)) == CellMark::EmptyText) continue;
        // Marks are sorted by row, so comparing with the last row added is enough to drop repeats,
        // and the list is in order for set_union.
        if (const int row = MarkRow(m); row >= from && (marked.empty() || marked.back() != row)) marked.push_back(row);
    }
    std::vector<int> all;
    all.reserve(out.size() + marked.size());
    // A row found both ways appears once: 1, 4 and 2, 4 give 1, 2, 4.
    std::set_union(out.begin(), out.end(), marked.begin(), marked.end(), std::back_inserter(all));
    return all;
}

// Unlike DataRows, this also lists a row whose cells hold nothing but empty text, and takes no
// account of marks.
std::vector<int> Sheet::KeptRows() const {
    Tidy();
    std::vector<int> out;
    out.reserve(rows_.size());
    for (const auto& [row, cells] : rows_) out.push_back(row);
    return out;
}

std::vector<KeptCell> Sheet::RowCells(int row) const {
    Tidy();
    std::vector<KeptCell> out;
    const auto it = rows_.find(row);
    if (it == rows_.end()) return out;
    out.reserve(it->second.cells.size());
    for (const Stored& c : it->second.cells) out.push_back({c.col, Value(c)});
    return out;
}

std::string ReadLimits::CellsText() const {
    // Whole ten-thousands, rounded down: a limit of 2,505,000 reads as 250.
    return "电子表格文件过大，不能读取！一个文件最多" + std::to_string(Cells / 10000) +
           "万个单元格（各页面的单元格数加行数）。";
}

std::string ReadLimits::TextBytesText() const {
    // The shift divides by 1,048,576, so 67,108,864 bytes read as 64.
    return "电子表格文件过大，不能读取！一个文件的单元格文字最多" + std::to_string(TextBytes >> 20) + "MB。";
}

std::string ReadLimits::FileBytesText() const {
    return "电子表格文件过大，不能读取！一个文件解压后最多" + std::to_string(FileBytes >> 20) + "MB。";
}

std::string ReadLimits::ElementsText() const {
    return "电子表格文件过大，不能读取！一个文件最多" + std::to_string(Elements / 10000) + "万个XML元素。";
}

std::string ReadLimits::TimeText() const {
    return "电子表格文件过大，不能读取！读取超过了" + std::to_string(Time.count() / 1000) + "秒。";
}

// The time allowed starts running here. The cost is held by reference, so it must outlive the
// budget, and the caller can read what was spent even after a throw.
detail::ReadBudget::ReadBudget(const ReadLimits& limits, ReadCost& cost)
    : limits_(limits), cost_(cost), deadline_(std::chrono::steady_clock::now() + limits.Time) {}

void detail::ReadBudget::Cell(const Sheet& sheet, int row, size_t textBytes) {
    // The first cell of a row costs two, one being for the row, so three cells in a new row cost
    // four. This has to be asked before the cell is stored, while the row is still new.
    const size_t cells = 1 + (sheet.HoldsRow(row) ? 0 : 1);
    if (cost_.Cells + cells > limits_.Cells) throw EWorkbookTooLarge(limits_.CellsText());
    // Comparing with what is left avoids a sum that could overflow. Both checks come before the
    // counting, so a refused cell adds nothing to the cost.
    if (textBytes > limits_.TextBytes - cost_.TextBytes) throw EWorkbookTooLarge(limits_.TextBytesText());
    cost_.Cells += cells;
    cost_.TextBytes += textBytes;
    Tick();
}

// A shared string is charged as one cell, against the same limit as the sheets' cells.
void detail::ReadBudget::SharedString() {
    if (cost_.Cells + 1 > limits_.Cells) throw EWorkbookTooLarge(limits_.CellsText());
    ++cost_.Cells;
    Tick();
}

void detail::ReadBudget::Bytes(uint64_t n) {
    if (n > limits_.FileBytes - cost_.FileBytes) throw EWorkbookTooLarge(limits_.FileBytesText());
    cost_.FileBytes += n;
    // The clock is read on each call here, while cells and elements go through Tick.
    CheckTime();
}

// Checks a size against what is left without charging it; the bytes still have to be counted
// through Bytes.
void detail::ReadBudget::Affords(uint64_t n) const {
    if (n > limits_.FileBytes - cost_.FileBytes) throw EWorkbookTooLarge(limits_.FileBytesText());
}

void detail::ReadBudget::Element() {
    if (cost_.Elements + 1 > limits_.Elements) throw EWorkbookTooLarge(limits_.ElementsText());
    ++cost_.Elements;
    Tick();
}

// Compares one amount with the whole text limit, not with what is left of it, and charges nothing.
void detail::ReadBudget::Holds(size_t textBytes) const {
    if (textBytes > limits_.TextBytes) throw EWorkbookTooLarge(limits_.TextBytesText());
}

void detail::ReadBudget::Tick() {
    // The clock is read at each 1024th tick, which keeps the check cheap for large files; the
    // deadline may be noticed that much later.
    if ((++ticks_ & 1023) == 0) CheckTime();
}

void detail::ReadBudget::CheckTime() {
    if (std::chrono::steady_clock::now() >= deadline_) throw EWorkbookTooLarge(limits_.TimeText());
}

NumberShow Sheet::ShowOf(int row, int col) const {
    const Stored* c = Find(row, col);
    return c ? ShowOfByte(c->show) : NumberShow();
}

// A cell that is not stored and one that holds an empty text both count as empty.
bool Sheet::CellEmpty(int row, int col) const {
    const Stored* c = Find(row, col);
    if (!c || c->type == VarType::Empty) return true;
    return c->type == VarType::String && texts_.At(static_cast<uint64_t>(c->bits)).empty();
}

void Sheet::Measure() const {
    Tidy();
    rowCount_ = colCount_ = 0;
    for (const auto& [row, r] : rows_)
        if (!r.cells.empty()) {
            // Rows come in ascending order, so the last one with cells sets the count; after Tidy
            // a row's last cell is also its rightmost.
            rowCount_ = row + 1;
            colCount_ = std::max(colCount_, r.cells.back().col + 1);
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
    Tidy();
    const auto it = rows_.find(row);
    return it == rows_.end() || it->second.cells.empty() ? 0 : it->second.cells.back().col + 1;
}

bool Sheet::HasMergedCells() const {
    const int rows = RowCount(), cols = ColCount();
    // A merge counts when it starts inside the used range and spans more than one cell.
    for (const auto& m : merged_)
        if (m.FirstRow < rows && m.FirstCol < cols && (m.LastRow > m.FirstRow || m.LastCol > m.FirstCol)) return true;
    return false;
}

std::string Sheet::CellText(int row, int col) const {
    const Stored* c = Find(row, col);
    // Text is copied straight from the arena, without a Variant in between.
    if (c && c->type == VarType::String) return std::string(texts_.At(static_cast<uint64_t>(c->bits)));
    const Variant v = c ? Value(*c) : Variant();
    if (v.IsEmptyOrNull()) return {};
    if (auto* d = v.Get<double>()) return detail::NumberText(*d);
    if (auto* b = v.Get<bool>()) return *b ? "TRUE" : "FALSE";
    if (auto* t = v.Get<TDateTime>()) {
        const double frac = t->value - std::floor(t->value);
        // The time is shown when the day's fraction exceeds 1e-9, about 0.09 milliseconds, so
        // rounding noise on a whole date does not add one.
        return FormatDateTime(frac > 1e-9 ? "yyyy-mm-dd hh:nn:ss" : "yyyy-mm-dd", *t);
    }
    return v.AsString();
}

// Drops quoted text, bracketed parts and the character after a backslash, underscore or star, then
// looks for date letters in the rest. So "[Red]0.00" is no date despite the d in Red, while
// "yyyy-mm-dd" is one.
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

// Reads decimals and percent from a format code: "#,##0.00_);(#,##0.00)" gives 2 without percent,
// the scan ending at the semicolon, and "0.0%" gives 1 with percent.
NumberShow detail::ShowOfFormatCode(std::string_view code) {
    NumberShow show;
    bool quoted = false, point = false, digits = false, general = true;
    int decimals = 0;
    // The first section, which positive numbers take.
    for (size_t i = 0; i < code.size(); ++i) {
        const char ch = code[i];
        if (quoted) {
            if (ch == '"') quoted = false;
            continue;
        }
        // Quoted text is handled above, so a semicolon inside quotes does not end the section.
        if (ch == ';') break;
        if (ch == '"') {
            quoted = true;
        } else if (ch == '[') {
            // a colour, a condition, a locale
            const size_t end = code.find(']', i);
            if (end == std::string_view::npos) break;
            i = end;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++i;  // the character after it is shown, or fills
        } else if (ch == '%') {
            show.Percent = true;
        } else if (ch == '0' || ch == '#' || ch == '?') {
            digits = true;
            general = false;
            if (point) ++decimals;
        } else if (ch == '.' && digits) {
            point = true;
        } else if (ch == 'E' || ch == 'e' || ch == '/' || ch == '@') {
            return {-1, show.Percent};  // scientific, a fraction, text
        } else if (point && digits) {
            point = false;  // the decimals end at any other character
        }
    }
    // Without a digit placeholder no number of decimals is known, which -1 stands for.
    show.Decimals = general ? -1 : decimals;
    return show;
}

// Built-in formats are known by their id alone, so there may be no code to scan: 10 means two
// decimals with percent. Other ids get the default show.
NumberShow detail::ShowOfFormatId(int id) {
    switch (id) {
        case 1: case 3: case 5: case 6: case 37: case 38: case 41: case 42: return {0, false};
        case 2: case 4: case 7: case 8: case 39: case 40: case 43: case 44: return {2, false};
        case 9: return {0, true};
        case 10: return {2, true};
        default: return {};
    }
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
    // Without a precision, to_chars gives the shortest text that reads back as the same double, so
    // 0.1 stays "0.1"; the buffer is ample for that.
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
    // Each sheet is a heap object of its own, so references handed out earlier stay valid as
    // sheets are added.
    sheets_.push_back(std::make_unique<Sheet>(name));
    return *sheets_.back();
}

// Reaches the sheets present at the call, so call it after the last AddSheet.
void Workbook::Protect(const std::string& password) {
    Protected = true;
    Password = password;
    for (auto& s : sheets_) {
        s->Protected = true;
        s->Password = password;
    }
}

// Writes to a temporary file beside the target and renames it when complete, so a failed write
// leaves an existing target as it was. An extension of .xlsx in any letter case picks that format;
// any other gets xls.
void Workbook::SaveToFile(const std::string& path) const {
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::string ext = target.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool xlsx = ext == ".xlsx";
    std::random_device rd;
    // The same folder keeps the rename within one file system, and the random number keeps the
    // name apart from other saves.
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
        // A separate error code keeps a failed removal from replacing the exception being passed
        // on.
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
}

// Chooses the reader by the file's first bytes and not by its extension, so a renamed file still
// opens.
Workbook Workbook::LoadFromFile(const std::string& path, const ReadLimits& limits, ReadCost* cost) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EWorkbookError("无法打开文件“" + path + "”！");
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), 8);
    // The count matters because a short file leaves the rest of the buffer zero.
    const auto got = in.gcount();
    in.close();
    static const unsigned char ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Takes the cost when the caller wants none; declared before the budget, which keeps a
    // reference to it.
    ReadCost own;
    detail::ReadBudget budget(limits, cost ? *cost : own);
    // An xlsx file is a zip archive, which starts with these four bytes; the xls test needs all
    // eight of its signature.
    if (got >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) return detail::ReadXlsx(path, budget);
    if (got == 8 && std::equal(head, head + 8, ole)) return detail::ReadXls(path, budget);
    throw EWorkbookError("不是电子表格文件！");
}

}  // namespace qx::workbook
