// Spreadsheet workbooks in memory: named sheets of typed cells (number, text,
// date, Boolean; a cell is a Variant, empty when unset), the used range, the
// merged ranges and number formats of each sheet, and workbook and sheet
// protection. Save writes an Excel 97-2003 workbook (BIFF8 in an OLE compound
// file; .xlsx when the name ends so) beside the target and renames it over, so
// a failed save keeps the old file. Load reads .xlsx or BIFF8 .xls by the
// file's content, not its name, and throws EWorkbookError for anything else.
// Plain values; not thread-safe.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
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

// Rows and columns count from 0.
struct CellRange {
    int FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
    bool operator==(const CellRange&) const = default;
};

class Sheet {
public:
    explicit Sheet(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    // Empty outside the stored cells.
    const Variant& Cell(int row, int col) const;
    // An empty value clears the cell. Negative positions throw.
    void SetCell(int row, int col, Variant value);
    // The used range: every row and column up to the last non-empty cell. Kept
    // as cells are set, so asking costs nothing.
    int RowCount() const;
    int ColCount() const;
    // The cells kept for a row (up to its last set one), for walking the cells
    // that are there without the empty places of the used range.
    int RowWidth(int row) const;
    // The rows that keep cells, in order (a row between them keeps none).
    std::vector<int> KeptRows() const;
    // The rows from `from` on that hold a non-empty cell, in order.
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
    // Protection: set by Protect, read back from files that carry it.
    bool Protected = false;
    std::string Password;
    // Column widths in characters (0: the writer chooses from the longest text).
    std::vector<double> ColumnWidths;
    // The number format of a column's numbers ("0.00", "#,##0.00"; empty: general).
    std::vector<std::string> ColumnFormats;

    // Most cell places a sheet keeps (the rows that hold cells, plus each one's
    // cells up to its last); rows without cells cost nothing.
    static constexpr size_t kMaxSlots = 4u << 20;

private:
    void Measure() const;
    size_t slots_ = 0;
    std::string name_;
    std::map<int, std::vector<Variant>> rows_;
    std::vector<CellRange> merged_;
    // The used range; measured again only after a cell at its edge was cleared.
    mutable int rowCount_ = 0, colCount_ = 0;
    mutable bool measured_ = true;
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
    // Reads .xlsx or BIFF8 .xls, chosen by the content.
    static Workbook LoadFromFile(const std::string& path);

    // Largest part of a zip file read (bytes, uncompressed).
    static constexpr uint64_t kMaxEntrySize = 64ull << 20;
    // The refusals of a file beyond the limits above.
    static std::string TooManyCellsText();
    static std::string TooLargePartText();

private:
    std::vector<std::unique_ptr<Sheet>> sheets_;
};

// The readers and writer behind the workbook (not for direct use).
// The 16-bit password verifier of the binary format's PASSWORD record (the
// password in code page 936, as a Chinese system's Excel takes it); 0 for "".
uint16_t PasswordVerifier(const std::string& password);

namespace detail {
void WriteXlsx(const Workbook& book, const std::string& path);
void WriteXls(const Workbook& book, const std::string& path);
Workbook ReadXlsx(const std::string& path);
Workbook ReadXls(const std::string& path);
// Shortest decimal text that reads back as the same double.
std::string NumberText(double v);
// Whether a number format (its code, or a built-in format's id) shows a date or a time.
bool IsDateFormatCode(const std::string& code);
bool IsDateFormatId(int id);
}  // namespace detail

}  // namespace qx::workbook
