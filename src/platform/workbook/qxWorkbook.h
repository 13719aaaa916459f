// Spreadsheet workbooks in memory: named sheets of typed cells (number, text,
// date, Boolean; a cell is a Variant, empty when unset), the used range, the
// merged ranges and number formats of each sheet, and workbook and sheet
// protection. Save writes an Excel 97-2003 workbook (BIFF8 in an OLE compound
// file; .xlsx when the name ends so) beside the target and renames it over, so
// a failed save keeps the old file. Load reads .xlsx or BIFF8 .xls by the
// file's content, not its name (an .xls encrypted with the format's default
// password, as a protected workbook is saved, included), and throws
// EWorkbookError for anything else; what one load may cost (cells, text,
// bytes, time) is bounded per file.
// Plain values; not thread-safe.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qxException.h"
#include "qxVariant.h"

namespace qx::workbook {

class EWorkbookError : public Exception {
public:
    using Exception::Exception;
};

// A file beyond the reader's limits; the text names the limit.
class EWorkbookTooLarge : public EWorkbookError {
public:
    using EWorkbookError::EWorkbookError;
};

// What reading one file may take, its sheets and parts together. Beyond any of
// these the reader stops and throws EWorkbookTooLarge with the limit's text.
struct ReadLimits {
    // Cells kept plus the rows that hold them, and the shared strings.
    size_t Cells = 2u << 20;
    // Bytes of the cells' texts, a shared string counted at each cell using it.
    size_t TextBytes = 32u << 20;
    // The workbook stream, or all zip parts read, uncompressed.
    uint64_t FileBytes = 64ull << 20;
    // Elements of the XML parts of an .xlsx, as the parser meets them.
    size_t Elements = 4'000'000;
    std::chrono::milliseconds Time{10000};

    std::string CellsText() const;
    std::string TextBytesText() const;
    std::string FileBytesText() const;
    std::string ElementsText() const;
    std::string TimeText() const;
};

// What a read has taken so far; kept as it stood when a file is refused.
struct ReadCost {
    size_t Cells = 0;
    size_t TextBytes = 0;
    uint64_t FileBytes = 0;
    size_t Elements = 0;
};

namespace detail {

// Texts kept end to end in blocks that never move, each with its length before
// it: a text costs its bytes and one to five more. A text's place, which Add
// answers, finds it again; a text is never changed or freed but with all of them.
class TextArena {
public:
    uint64_t Add(std::string_view text);
    std::string_view At(uint64_t place) const;
    void Clear() { blocks_.clear(); }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t size = 0, used = 0;
    };
    std::vector<Block> blocks_;
};

}  // namespace detail

// Rows and columns count from 0.
struct CellRange {
    int FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
    bool operator==(const CellRange&) const = default;
};

// A kept cell of a row.
struct KeptCell {
    int Col = 0;
    Variant Value;
};

// How a file's number format shows a number cell: with a fixed number of
// decimals (-1: as many as the number has, the general format's way), and as
// a percent (0.9 shown "90%").
struct NumberShow {
    int Decimals = -1;
    bool Percent = false;
    bool operator==(const NumberShow&) const = default;
};

// Why a cell the file holds has no value in its sheet.
enum class CellMark : uint8_t {
    None,
    Unreadable,  // in a form the reader cannot read
    // A formula saved without its result, or with one it cannot give (a
    // placeholder of a writer that computes nothing).
    NoResult,
    // A formula whose result is an empty text, however the file keeps it (an
    // .xls's result kind 3 or empty STRING, an .xlsx's empty text value or
    // shared string): the cell reads as "", and holds no number or date.
    EmptyText,
};

class Sheet {
public:
    explicit Sheet(std::string name) : name_(std::move(name)) {}
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;
    const std::string& Name() const { return name_; }
    // Empty outside the stored cells.
    Variant Cell(int row, int col) const;
    // An empty value clears the cell. Negative positions throw. A row keeps the
    // cells set in it, however far apart. `show` is how the file's number
    // format shows the cell (the readers set it; general by default).
    void SetCell(int row, int col, Variant value, NumberShow show = {});
    // How the file shows the cell's number; general for any other cell.
    NumberShow ShowOf(int row, int col) const;
    // For readers: a number into the cell, as SetCell; and a text kept once
    // among the sheet's texts (its place) into as many cells as hold it.
    void SetNumber(int row, int col, double value, NumberShow show);
    uint64_t KeepText(std::string_view text) { return texts_.Add(text); }
    void SetKeptText(int row, int col, uint64_t place);
    // The used range: every row and column up to the last non-empty cell. Kept
    // as cells are set, so asking costs nothing.
    int RowCount() const;
    int ColCount() const;
    // The columns of a row up to its last kept cell.
    int RowWidth(int row) const;
    // The cells a row keeps, by column.
    std::vector<KeptCell> RowCells(int row) const;
    // The rows that keep cells, in order (a row between them keeps none).
    std::vector<int> KeptRows() const;
    // Whether the sheet keeps the row (cells set in it, not yet all cleared).
    bool HoldsRow(int row) const {
        return !rows_.empty() && (row == rows_.rbegin()->first || (row < rows_.rbegin()->first && rows_.count(row) > 0));
    }
    // The rows from `from` on that hold a non-empty cell or one whose value is
    // not known, in order.
    std::vector<int> DataRows(int from = 0) const;
    // The cell as text: numbers in their shortest exact decimal form, dates as
    // "yyyy-mm-dd" (with " hh:nn:ss" when they have a time), Booleans as
    // "TRUE"/"FALSE", empty as "".
    std::string CellText(int row, int col) const;
    bool CellEmpty(int row, int col) const;
    std::vector<CellRange>& Merged() { return merged_; }
    const std::vector<CellRange>& Merged() const { return merged_; }
    // Whether a merged range lies inside the used range.
    bool HasMergedCells() const;
    // A cell the file holds whose value the reader cannot give stays empty,
    // and its place is marked so that a user of the sheet can tell it from an
    // empty one: a cell in a form the reader cannot read (a record of a kind no
    // cell table holds met among the cells, an error code the format does not
    // know), or a formula saved without its result (the reader computes none).
    // A formula whose result is an empty text is marked too; it reads as "".
    void Mark(int row, int col, CellMark mark);
    CellMark MarkOf(int row, int col) const;
    // Whether the cell's value is not known (unreadable, or a formula without a result).
    bool Unreadable(int row, int col) const {
        const CellMark m = MarkOf(row, col);
        return m == CellMark::Unreadable || m == CellMark::NoResult;
    }
    // Protection: set by Protect, read back from files that carry it.
    bool Protected = false;
    std::string Password;
    // Column widths in characters (0: the writer chooses from the longest text).
    std::vector<double> ColumnWidths;
    // The number format of a column's numbers ("0.00", "#,##0.00"; empty: general).
    std::vector<std::string> ColumnFormats;
    // Columns written hidden (not read back from files).
    std::vector<bool> ColumnHidden;

private:
    // A kept cell in 16 bytes: its column, the type of its value, how the
    // file shows it (0 general; else 0x80 for a percent and the decimals + 1)
    // and the value itself (a number, or its bits), a text or bytes by their
    // place in the sheet's texts; an empty one is a cleared cell waiting to go.
    struct Stored {
        int32_t col = 0;
        VarType type = VarType::Empty;
        uint8_t show = 0;
        int64_t bits = 0;
    };
    // A row's cells by column; cells set out of order wait at its end (the
    // last set of a column counts) until the next read puts them in order.
    struct Row {
        std::pmr::vector<Stored> cells;
        bool ordered = true;
    };
    // The value into the cell, its text into the cell's own place among the texts.
    void Store(Stored& cell, Variant&& value);
    // Finds or makes the cell (none when `clear` and there is none) and has
    // `fill` set it; the used range follows.
    template <class Fill>
    void Place(int row, int col, bool clear, Fill fill);
    Variant Value(const Stored& cell) const;
    // The stored cell at the place; null when none.
    const Stored* Find(int row, int col) const;
    void Tidy() const;
    void Measure() const;
    // The marks in order (sorted when next read): place and mark in one number.
    const std::vector<uint64_t>& Marks() const;
    std::string name_;
    // The rows and their cells are made from one pool, freed with the sheet:
    // reading costs no allocation a row.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> pool_ = std::make_unique<std::pmr::monotonic_buffer_resource>();
    mutable std::pmr::map<int, Row> rows_{pool_.get()};
    mutable std::vector<int> untidy_;
    // The texts of text and bytes cells; a text set again takes a new place.
    detail::TextArena texts_;
    std::vector<CellRange> merged_;
    mutable std::vector<uint64_t> marks_;
    mutable bool marksSorted_ = true;
    // The used range; measured again only after a cell at its edge was cleared.
    mutable int rowCount_ = 0, colCount_ = 0;
    mutable bool measured_ = true;
};

// For readers: where each of a file's shared strings is kept among one sheet's
// texts (Sheet::KeepText), at its first use there; the places in pages of 4,096
// strings, made as used. Cleared for each sheet.
class KeptStrings {
public:
    uint64_t PlaceIn(Sheet& sheet, size_t index, std::string_view text);
    void Clear() { pages_.clear(); }

private:
    std::vector<std::unique_ptr<uint64_t[]>> pages_;
};

class Workbook {
public:
    Workbook() = default;
    Workbook(Workbook&&) = default;
    Workbook& operator=(Workbook&&) = default;
    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    Sheet& GetSheet(int index);
    const Sheet& GetSheet(int index) const;
    Sheet* FindSheet(const std::string& name);
    Sheet& AddSheet(const std::string& name);
    void Clear() { sheets_.clear(); }
    // Protects the workbook's structure and every sheet with the password.
    void Protect(const std::string& password);
    bool Protected = false;
    std::string Password;

    // Writes a BIFF8 workbook, or .xlsx when the name ends with ".xlsx"; a
    // failure leaves an existing file as it was.
    void SaveToFile(const std::string& path) const;
    // Reads .xlsx or BIFF8 .xls, chosen by the content, within the limits;
    // `cost` (when given) is left with what the read took.
    static Workbook LoadFromFile(const std::string& path, const ReadLimits& limits = {}, ReadCost* cost = nullptr);

private:
    std::vector<std::unique_ptr<Sheet>> sheets_;
};

// The readers and writer behind the workbook (not for direct use).
// The 16-bit password verifier of the binary format's PASSWORD record (the
// password in code page 936, as a Chinese system's Excel takes it); 0 for "".
uint16_t PasswordVerifier(const std::string& password);

namespace detail {

// The limits of one read, counted as the reader keeps cells and reads parts.
class ReadBudget {
public:
    ReadBudget(const ReadLimits& limits, ReadCost& cost);
    ReadBudget(const ReadBudget&) = delete;
    ReadBudget& operator=(const ReadBudget&) = delete;
    // Before keeping a cell of `textBytes` bytes of text in the sheet's row.
    void Cell(const Sheet& sheet, int row, size_t textBytes);
    // A shared string read into the file's table.
    void SharedString();
    // Bytes of the file's stream or parts about to be read.
    void Bytes(uint64_t n);
    // Refuses a part that says it is larger than the bytes left.
    void Affords(uint64_t n) const;
    // An XML element met by the parser.
    void Element();
    // Refuses a text being gathered that has grown longer than all the cell
    // text a file may hold.
    void Holds(size_t textBytes) const;
    // Now and then in long loops: the clock.
    void Tick();
    // The clock, now.
    void CheckTime();
    const ReadLimits& Limits() const { return limits_; }

private:
    const ReadLimits& limits_;
    ReadCost& cost_;
    std::chrono::steady_clock::time_point deadline_;
    unsigned ticks_ = 0;
};

void WriteXlsx(const Workbook& book, const std::string& path);
void WriteXls(const Workbook& book, const std::string& path);
// An OLE compound file holding the bytes as its stream of the name.
void WriteCompoundFile(const std::string& stream, const std::string& path, const char* name = "Workbook");
Workbook ReadXlsx(const std::string& path, ReadBudget& budget);
Workbook ReadXls(const std::string& path, ReadBudget& budget);
// Decrypts a BIFF workbook stream in place, the data of each record from `from`
// on, by its FILEPASS record's data (XOR obfuscation, RC4, RC4 through
// CryptoAPI) when the format's default password opens it: a workbook whose
// structure is protected. Throws EWorkbookError "电子表格文件已加密，不能读取！"
// when the file needs another password or an encryption the reader does not
// know, and the damaged file's text when the FILEPASS record is cut short.
void DecryptXlsStream(std::vector<unsigned char>& stream, const unsigned char* filePass, size_t filePassLen, size_t from,
                      bool biff8, ReadBudget& budget);
// Shortest decimal text that reads back as the same double.
std::string NumberText(double v);
// Whether a number format (its code, or a built-in format's id) shows a date or a time.
bool IsDateFormatCode(const std::string& code);
bool IsDateFormatId(int id);
// How a number format (its code, or a built-in format's id) shows a positive
// number: its decimals (-1 for the general format, a scientific or a
// fraction one, text) and whether as a percent.
NumberShow ShowOfFormatCode(std::string_view code);
NumberShow ShowOfFormatId(int id);
}  // namespace detail

}  // namespace qx::workbook
