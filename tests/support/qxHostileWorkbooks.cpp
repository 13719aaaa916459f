/*
 * Builds the workbook files on disk, each one shaped so that a small file asks a great deal of its
 * reader, and pairs each with the outcome a reader should reach. The .xlsx cases go through
 * WriteXlsxParts, which adds the package's own parts and hands everything to WriteZip. Two .xls
 * cases are put together record by record with Biff, and a third comes from the workbook writer
 * itself. Much of the cost comes from naming one stored thing many times: a sheet part, a stream
 * position or a shared string.
 */
#include "qxHostileWorkbooks.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "qxWorkbook.h"

namespace qx::test {

// The eight bytes of the double go out low half first, as U32 itself does with its bytes: 1.0 is
// 0x3FF0000000000000 and becomes six zero bytes, then F0 3F.
std::string Biff::F64(double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, 8);
    return U32(static_cast<uint32_t>(u)) + U32(static_cast<uint32_t>(u >> 32));
}

// Writes the parts in the order given and throws when the archive cannot be made or any step
// fails. After the first failure ok stays false, so the calls for the remaining parts are skipped.
void WriteZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& parts) {
    zipFile z = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (!z) throw std::runtime_error("cannot make " + file.string());
    bool ok = true;
    for (const auto& [name, data] : parts) {
        zip_fileinfo info{};
        // The last argument asks for zip64 sizes, which an entry needs once its length no longer
        // fits the 32-bit fields.
        ok = ok && zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_BEST_COMPRESSION, data.size() >= 0xFFFFFFFFu) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(z) == ZIP_OK;
    }
    // zipClose stands left of && so that it runs even after a failed part; the other way round,
    // the handle would stay open.
    ok = zipClose(z, nullptr) == ZIP_OK && ok;
    if (!ok) throw std::runtime_error("cannot write " + file.string());
}

std::string SheetXml(const std::string& sheetData) {
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + sheetData +
           "</sheetData></worksheet>";
}

void WriteXlsxParts(const std::filesystem::path& file, const std::vector<std::string>& sheetTargets,
                    std::vector<std::pair<std::string, std::string>> parts) {
    // The two texts grow in step: sheet i is named S<i> and refers to rId<i>, which leads to
    // sheetTargets[i - 1]. Targets may repeat, so that several sheets read one part.
    std::string book =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 1; i <= sheetTargets.size(); ++i) {
        const std::string n = std::to_string(i);
        book += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Target=\"" + sheetTargets[i - 1] + "\"/>";
    }
    // The vector was taken by value, so putting the package's own parts in front leaves the
    // caller's list alone.
    parts.insert(parts.begin(),
                 {{"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
                  {"xl/workbook.xml", book + "</sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"}});
    WriteZip(file, parts);
}

namespace {

// An .xlsx whose sheets all name the one sheet part given.
void SharedPartXlsx(const std::filesystem::path& file, int sheets, const std::string& sheetData,
                    const std::string& strings = {}) {
    // The sheet is stored once, however many sheets name it: with 20 sheets the file gains 20
    // relationships but still a single worksheet part.
    std::vector<std::pair<std::string, std::string>> parts = {{"xl/worksheets/sheet1.xml", SheetXml(sheetData)}};
    if (!strings.empty()) parts.emplace_back("xl/sharedStrings.xml", strings);
    WriteXlsxParts(file, std::vector<std::string>(static_cast<size_t>(sheets), "worksheets/sheet1.xml"), parts);
}

// The text repeated n times.
std::string Times(const std::string& s, size_t n) {
    std::string out;
    // The outputs run to 60 MB, so the full length is reserved once instead of growing and copying
    // on the way.
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// An .xlsx of one sheet with one cell, whose styles part is the one given.
void StylesXlsx(const std::filesystem::path& file, const std::string& styles) {
    // The cell's s="1" is a zero-based index into cellXfs, so it means the second format of the
    // styles part, if there is one.
    WriteXlsxParts(file, {"worksheets/sheet1.xml"},
                   {{"xl/worksheets/sheet1.xml", SheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>46023</v></c></row>")},
                    {"xl/styles.xml", styles}});
}

}  // namespace

std::vector<HostileWorkbook> WriteHostileWorkbooks(const std::filesystem::path& dir) {
    std::vector<HostileWorkbook> out;
    {
        // Only 510 cells are stored, but XFD is column 16,384: a reader that fills each row out to
        // its last cell makes 255 x 16,384, about 4.2 million places, and does so again for each
        // of the 20 sheets.
        std::string rows;
        for (int r = 1; r <= 255; ++r) {
            const std::string n = std::to_string(r);
            rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"XFD" + n + "\"><v>1</v></c></row>";
        }
        SharedPartXlsx(dir / "shared-part.xlsx", 20, rows);
        out.push_back({"shared-part.xlsx", ".xlsx, 20 sheets naming one part of 255 rows with a cell at XFD",
                       HostileWorkbook::Damaged});
    }
    {
        // BoundSheet returns where its four-byte place lies in the stream. The places are known
        // only after the globals end, hence the list of offsets to patch.
        Biff b;
        b.Bof(0x0005);
        std::vector<size_t> names;
        for (int i = 1; i <= 40; ++i) names.push_back(b.BoundSheet(std::string(1, 'S') += std::to_string(i)));
        b.Eof();
        // The stream's length is now the offset of the worksheet's BOF about to be written, and
        // all 40 names get it. This has to happen before that Bof call.
        for (size_t at : names) b.Place(at, static_cast<uint32_t>(b.s.size()));
        b.Bof(0x0010);
        // A NUMBER record: row, column 255 (IV, the last one in .xls), format index 15 and eight
        // zero bytes for the value 0.0.
        for (unsigned r = 0; r < 16000; ++r) b.Record(0x0203, Biff::U16(r) + Biff::U16(255) + Biff::U16(15) + std::string(8, '\0'));
        b.Eof();
        workbook::detail::WriteCompoundFile(b.s, (dir / "one-place.xls").string());
        out.push_back({"one-place.xls", ".xls, one sheet of 16,000 far cells named by 40 BOUNDSHEET records at one place",
                       HostileWorkbook::Damaged});
    }
    {
        // Each cell holds index 0 into the shared strings, so copying the text per cell would take
        // 1,000 x 10 MB, about 10 GB.
        std::string rows;
        for (int r = 1; r <= 1000; ++r)
            rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
        SharedPartXlsx(dir / "long-string.xlsx", 1, rows,
                       "<sst><si><t>" + std::string(10u << 20, 'x') + "</t></si></sst>");
        out.push_back({"long-string.xlsx", ".xlsx, one 10 MB shared string in 1,000 cells", HostileWorkbook::TooMuchText});
    }
    {
        Biff b;
        b.Bof(0x0005);
        const size_t name = b.BoundSheet("S1");
        // One string of 30,000 one-byte characters, its rest in CONTINUE records.
        const size_t chars = 30000, cells = 30000;
        // Eleven bytes come before the text: the count of uses, the count of strings, the length
        // and a flag byte of 0 for one-byte characters.
        std::string sst = Biff::U32(cells) + Biff::U32(1) + Biff::U16(chars) + '\0';
        // A BIFF8 record holds at most 8,224 bytes of data, so the first one has room for 8,224 -
        // 11 = 8,213 characters.
        size_t left = chars, first = std::min(left, size_t(8224) - sst.size());
        b.Record(0x00FC, sst + std::string(first, 'x'));
        for (left -= first; left > 0;) {
            const size_t n = std::min(left, size_t(8223));
            // A string broken across records repeats its flag byte at the start of each CONTINUE,
            // which leaves 8,223 characters per record. The remaining 21,787 go out as 8,223,
            // 8,223 and 5,341.
            b.Record(0x003C, '\0' + std::string(n, 'x'));
            left -= n;
        }
        b.Eof();
        b.Place(name, static_cast<uint32_t>(b.s.size()));
        b.Bof(0x0010);
        // Each LABELSST record points at string 0, so the cells together show 30,000 x 30,000 =
        // 900 million characters.
        for (unsigned r = 0; r < cells; ++r) b.Record(0x00FD, Biff::U16(r) + Biff::U16(0) + Biff::U16(15) + Biff::U32(0));
        b.Eof();
        workbook::detail::WriteCompoundFile(b.s, (dir / "long-string.xls").string());
        out.push_back({"long-string.xls", ".xls, one 30,000-character shared string in 30,000 cells",
                       HostileWorkbook::TooMuchText});
    }
    {
        workbook::Workbook b;
        // A valid file, so it must be read: 192,000 cells in all, though rows filled out to column
        // IV would hold 256 times as many.
        for (int i = 1; i <= 12; ++i) {
            workbook::Sheet& s = b.AddSheet("页" + std::to_string(i));
            for (int r = 0; r < 16000; ++r) s.SetCell(r, 255, Variant(double(r)));
        }
        b.SaveToFile((dir / "far-cells.xls").string());
        out.push_back({"far-cells.xls", ".xls, 12 sheets x 16,000 rows, one cell at column IV in each row",
                       HostileWorkbook::Read});
    }
    {
        // The part has no rows at all. Inflating it anew for each sheet would mean 40 x 60 MB, or
        // 2.4 GB of blanks.
        SharedPartXlsx(dir / "blank-part.xlsx", 40, std::string(60u << 20, ' '));
        out.push_back({"blank-part.xlsx", ".xlsx, 40 sheets naming one part of 60 MB of blanks", HostileWorkbook::Damaged});
    }
    // Parts dense with elements: each costs the parser what its budget allows.
    {
        // Four bytes per element times 15 x 2^20 gives 60 MB and about 15.7 million elements, none
        // of them a row or a cell.
        WriteXlsxParts(dir / "dense-sheet.xlsx", {"worksheets/sheet1.xml"},
                       {{"xl/worksheets/sheet1.xml", SheetXml(Times("<a/>", 15u << 20))}});
        out.push_back({"dense-sheet.xlsx", ".xlsx, a sheet of 60 MB of empty elements", HostileWorkbook::TooManyElements});
    }
    {
        StylesXlsx(dir / "dense-styles.xlsx", "<styleSheet>" + Times("<a/>", 15u << 20) + "</styleSheet>");
        out.push_back({"dense-styles.xlsx", ".xlsx, a styles part of 60 MB of empty elements",
                       HostileWorkbook::TooManyElements});
    }
    {
        // The sheet has a single cell, so it is the number of shared strings that must run into
        // the cell limit.
        WriteXlsxParts(dir / "many-strings.xlsx", {"worksheets/sheet1.xml"},
                       {{"xl/worksheets/sheet1.xml", SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")},
                        {"xl/sharedStrings.xml", "<sst>" + Times("<si/>", 3'700'000) + "</sst>"}});
        out.push_back({"many-strings.xlsx", ".xlsx, 3.7 million empty shared strings", HostileWorkbook::TooManyCells});
    }
    {
        // The count attribute says 1 while 2.6 million formats follow, so a reader cannot size its
        // table by it.
        StylesXlsx(dir / "many-styles.xlsx", "<styleSheet><cellXfs count=\"1\">" + Times("<xf numFmtId=\"14\"/>", 2'600'000) +
                                                 "</cellXfs></styleSheet>");
        out.push_back({"many-styles.xlsx", ".xlsx, 2.6 million cell styles, one cell", HostileWorkbook::Read});
    }
    {
        // The tags are balanced, so depth is the only trouble: a parser that calls itself for each
        // level would need two million stack frames.
        const size_t depth = 2'000'000;
        WriteXlsxParts(dir / "nested.xlsx", {"worksheets/sheet1.xml"},
                       {{"xl/worksheets/sheet1.xml",
                         SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + Times("<r>", depth) + "<t>x</t>" +
                                  Times("</r>", depth) + "</is></c></row>")}});
        out.push_back({"nested.xlsx", ".xlsx, an inline string nested 2 million elements deep", HostileWorkbook::Damaged});
    }
    return out;
}

}  // namespace qx::test
