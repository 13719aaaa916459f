// Workbooks made to cost a reader far more than the cells they show: sheets
// that share one zip part or one stream place, one long shared string in many
// cells, a far cell in many rows, XML parts dense with elements (millions of
// empty elements in a sheet or the styles, of shared strings, of cell styles,
// nested two million deep). Each is small on disk. Written by the workbook and
// exchange tests and by the import benchmark.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qx::test {

struct HostileWorkbook {
    // Read, or refused: damaged, or beyond the limit of cell text, of cells or
    // of XML elements.
    enum Outcome { Read, Damaged, TooMuchText, TooManyCells, TooManyElements };
    std::string Name;  // of the file in the folder
    std::string What;
    Outcome Expect = Read;
};

// Writes the files into the folder (a few seconds, hundreds of MB of deflating);
// answers them in order.
std::vector<HostileWorkbook> WriteHostileWorkbooks(const std::filesystem::path& dir);

// An .xlsx of the sheets S1, S2, .. whose parts are the targets (from xl/),
// with the parts given (full names: "xl/worksheets/sheet1.xml").
void WriteXlsxParts(const std::filesystem::path& file, const std::vector<std::string>& sheetTargets,
                    std::vector<std::pair<std::string, std::string>> parts);
// A worksheet part holding the rows given.
std::string SheetXml(const std::string& sheetData);
// BIFF records written by hand, for what our writer would never write.
class Biff {
public:
    static std::string U16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
    static std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
    static std::string F64(double v);
    void Record(unsigned type, const std::string& data) { s += U16(type) + U16(static_cast<unsigned>(data.size())) + data; }
    // BIFF8; the globals (kind 5) or a worksheet (kind 0x10).
    void Bof(unsigned kind) { Record(0x0809, U16(0x0600) + U16(kind) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(6)); }
    // BIFF5 (Excel 5/95).
    void Bof5(unsigned kind) { Record(0x0809, U16(0x0500) + U16(kind) + U16(0x0DBB) + U16(0x07CC)); }
    void Eof() { Record(0x000A, {}); }
    // A worksheet named by the BOUNDSHEET record (BIFF8, or BIFF5's byte
    // string); its place is patched in later.
    size_t BoundSheet(const std::string& name, bool biff5 = false) {
        const size_t at = s.size() + 4;
        Record(0x0085, U32(0) + std::string(2, '\0') + static_cast<char>(name.size()) + (biff5 ? "" : std::string(1, '\0')) + name);
        return at;
    }
    void Place(size_t at, uint32_t pos) { s.replace(at, 4, U32(pos)); }
    std::string s;
};

// A zip of the named parts, deflated.
void WriteZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& parts);

}  // namespace qx::test
