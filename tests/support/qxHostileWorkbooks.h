// Workbooks made to cost a reader far more than the cells they show: sheets
// that share one zip part or one stream place, one long shared string in many
// cells, a far cell in many rows. Each is small on disk. Written by the
// workbook and exchange tests and by the import benchmark.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace qx::test {

struct HostileWorkbook {
    enum Outcome { Read, Damaged, TooMuchText };
    std::string Name;  // of the file in the folder
    std::string What;
    Outcome Expect = Read;
};

// Writes the files into the folder (a few seconds, tens of MB of deflating);
// answers them in order.
std::vector<HostileWorkbook> WriteHostileWorkbooks(const std::filesystem::path& dir);

// An .xlsx of the sheets S1, S2, .. whose parts are the targets (from xl/),
// with the parts given (full names: "xl/worksheets/sheet1.xml").
void WriteXlsxParts(const std::filesystem::path& file, const std::vector<std::string>& sheetTargets,
                    std::vector<std::pair<std::string, std::string>> parts);
// A worksheet part holding the rows given.
std::string SheetXml(const std::string& sheetData);
// A zip of the named parts, deflated.
void WriteZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& parts);

}  // namespace qx::test
