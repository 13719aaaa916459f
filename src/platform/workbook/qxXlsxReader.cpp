// .xlsx through minizip and pugixml: sheets in workbook order, shared and inline
// strings, cached formula values, dates by their cell style, merged ranges and
// sheet protection. The parts read and the cells kept count against the file's
// budget; a part is read once, so two sheets naming one part make the file
// damaged, as does a shared-string index that is no index of a string.
#include <minizip/unzip.h>
#include <pugixml.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "qxDateTime.h"
#include "qxWorkbook.h"

namespace qx::workbook::detail {

namespace {

const char* const kBad = "电子表格文件已损坏或格式不对！";

class Zip {
public:
    Zip(const std::string& path, ReadBudget& budget) : z_(unzOpen64(path.c_str())), budget_(budget) {
        if (!z_) throw EWorkbookError(kBad);
    }
    ~Zip() { unzClose(z_); }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Where the part's data lies in the zip (two names may share it); nothing
    // when the zip has no such part.
    std::optional<uint64_t> Where(const std::string& name) {
        if (unzLocateFile(z_, name.c_str(), 2) != UNZ_OK) return std::nullopt;
        if (unzOpenCurrentFile(z_) != UNZ_OK) throw EWorkbookError(kBad);
        const uint64_t at = unzGetCurrentFileZStreamPos64(z_);
        unzCloseCurrentFile(z_);
        return at;
    }

    // The part's bytes; false when the zip has no such part. A part whose data
    // was read before makes the file damaged.
    bool Read(const std::string& name, std::string& out) {
        if (unzLocateFile(z_, name.c_str(), 2) != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(z_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw EWorkbookError(kBad);
        if (unzOpenCurrentFile(z_) != UNZ_OK) throw EWorkbookError(kBad);
        try {
            if (!read_.insert(unzGetCurrentFileZStreamPos64(z_)).second) throw EWorkbookError(kBad);
            // Refused at once when the stated size is beyond the budget; as it
            // may lie, what is really read counts.
            budget_.Affords(info.uncompressed_size);
            out.clear();
            out.reserve(static_cast<size_t>(info.uncompressed_size));
            std::vector<char> buf(65536);
            for (;;) {
                const int n = unzReadCurrentFile(z_, buf.data(), static_cast<unsigned>(buf.size()));
                if (n < 0) throw EWorkbookError(kBad);
                if (n == 0) break;
                budget_.Bytes(static_cast<uint64_t>(n));
                out.append(buf.data(), static_cast<size_t>(n));
            }
        } catch (...) {
            unzCloseCurrentFile(z_);
            throw;
        }
        if (unzCloseCurrentFile(z_) != UNZ_OK) throw EWorkbookError(kBad);
        return true;
    }

private:
    unzFile z_;
    ReadBudget& budget_;
    std::set<uint64_t> read_;
};

// A part parsed in place: the document points into its bytes.
struct XmlPart {
    std::string bytes;
    pugi::xml_document doc;
};

std::unique_ptr<XmlPart> Parse(Zip& zip, const std::string& name, bool required) {
    auto part = std::make_unique<XmlPart>();
    if (!zip.Read(name, part->bytes)) {
        if (required) throw EWorkbookError(kBad);
        return part;
    }
    if (!part->doc.load_buffer_inplace(part->bytes.data(), part->bytes.size())) throw EWorkbookError(kBad);
    return part;
}

// Name without a namespace prefix.
std::string Local(const char* n) {
    std::string s(n);
    const auto p = s.find(':');
    return p == std::string::npos ? s : s.substr(p + 1);
}

pugi::xml_node Child(pugi::xml_node n, const char* local) {
    for (pugi::xml_node c : n.children())
        if (Local(c.name()) == local) return c;
    return {};
}

// Every text of the "t" elements below, phonetic runs left out; walked
// without recursion, as a file may nest elements as deep as it likes.
void Texts(pugi::xml_node n, std::string& out) {
    pugi::xml_node c = n.first_child();
    while (c) {
        const std::string l = Local(c.name());
        if (l == "t") {
            out += c.text().get();
        } else if (l != "rPh" && c.first_child()) {
            c = c.first_child();
            continue;
        }
        while (c != n && !c.next_sibling()) c = c.parent();
        c = c == n ? pugi::xml_node() : c.next_sibling();
    }
}

// "AB12" into row 11, column 27; false when it is no cell reference.
bool ParseRef(const std::string& ref, int& row, int& col) {
    size_t i = 0;
    int c = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        if (c > 16384) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    int r = 0;
    auto res = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    if (res.ec != std::errc() || res.ptr != ref.data() + ref.size() || r < 1 || r > 1048576) return false;
    row = r - 1;
    col = c - 1;
    return true;
}

bool ParseDouble(const char* s, double& v) {
    const char* e = s + std::char_traits<char>::length(s);
    auto r = std::from_chars(s, e, v);
    return r.ec == std::errc() && r.ptr == e;
}

TDateTime IsoDate(const std::string& s) {
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &y, &m, &d, &hh, &mm, &ss) < 3) throw EWorkbookError(kBad);
    return EncodeDateTime(y, m, d, hh, mm, ss, 0);
}

// A shared-string index: decimal digits only ("abc" or "1e0" is none).
bool ParseIndex(const char* s, size_t& i) {
    const char* e = s + std::char_traits<char>::length(s);
    auto r = std::from_chars(s, e, i);
    return r.ec == std::errc() && r.ptr == e && s != e && *s != '-' && *s != '+';
}

}  // namespace

Workbook ReadXlsx(const std::string& path, ReadBudget& budget) {
    Zip zip(path, budget);
    const auto wbDoc = Parse(zip, "xl/workbook.xml", true);
    const auto relDoc = Parse(zip, "xl/_rels/workbook.xml.rels", true);
    const auto styleDoc = Parse(zip, "xl/styles.xml", false);

    std::map<std::string, std::string> targets;
    for (pugi::xml_node r : Child(relDoc->doc, "Relationships").children()) {
        std::string t = r.attribute("Target").as_string();
        if (!t.empty() && t[0] == '/')
            t = t.substr(1);
        else
            t = "xl/" + t;
        targets[r.attribute("Id").as_string()] = t;
    }
    // The sheets and their parts, each part named by one sheet only.
    std::vector<std::pair<std::string, std::string>> sheets;
    std::set<uint64_t> places;
    for (pugi::xml_node s : Child(Child(wbDoc->doc, "workbook"), "sheets").children()) {
        std::string rid;
        for (pugi::xml_attribute a : s.attributes())
            if (Local(a.name()) == "id" && std::string(a.name()) != "id") rid = a.value();
        auto t = targets.find(rid);
        if (t == targets.end()) throw EWorkbookError(kBad);
        const auto at = zip.Where(t->second);
        if (!at || !places.insert(*at).second) throw EWorkbookError(kBad);
        sheets.emplace_back(s.attribute("name").as_string(), t->second);
    }
    std::vector<std::string> strings;
    {
        const auto sstDoc = Parse(zip, "xl/sharedStrings.xml", false);
        for (pugi::xml_node si : Child(sstDoc->doc, "sst").children()) {
            if (Local(si.name()) != "si") continue;
            budget.SharedString();
            std::string s;
            Texts(si, s);
            strings.push_back(std::move(s));
        }
    }
    std::set<int> dateFormats;
    pugi::xml_node styles = Child(styleDoc->doc, "styleSheet");
    for (pugi::xml_node f : Child(styles, "numFmts").children())
        if (IsDateFormatCode(f.attribute("formatCode").as_string())) dateFormats.insert(f.attribute("numFmtId").as_int());
    std::vector<bool> dateStyles;
    for (pugi::xml_node xf : Child(styles, "cellXfs").children()) {
        const int id = xf.attribute("numFmtId").as_int();
        dateStyles.push_back(IsDateFormatId(id) || dateFormats.count(id) > 0);
    }

    Workbook book;
    for (const auto& [name, part] : sheets) {
        Sheet& sheet = book.AddSheet(name);
        const auto doc = Parse(zip, part, true);
        pugi::xml_node ws = Child(doc->doc, "worksheet");
        int rowNo = -1;
        for (pugi::xml_node row : Child(ws, "sheetData").children()) {
            budget.Tick();
            if (Local(row.name()) != "row") continue;
            rowNo = row.attribute("r") ? row.attribute("r").as_int() - 1 : rowNo + 1;
            if (rowNo < 0 || rowNo >= 1048576) throw EWorkbookError(kBad);
            int colNo = -1;
            for (pugi::xml_node c : row.children()) {
                budget.Tick();
                if (Local(c.name()) != "c") continue;
                int r = rowNo, col = colNo + 1;
                if (c.attribute("r") && !ParseRef(c.attribute("r").as_string(), r, col)) throw EWorkbookError(kBad);
                colNo = col;
                const std::string type = c.attribute("t").as_string();
                const pugi::xml_node v = Child(c, "v");
                const char* vt = v.text().get();
                if (type == "s" && v) {
                    // Counted at each use, copied only once counted.
                    size_t i = 0;
                    if (!ParseIndex(vt, i) || i >= strings.size()) throw EWorkbookError(kBad);
                    budget.Cell(sheet, r, strings[i].size());
                    sheet.SetCell(r, col, Variant(strings[i]));
                    continue;
                }
                Variant value;
                if (type == "inlineStr") {
                    std::string s;
                    Texts(Child(c, "is"), s);
                    value = Variant(std::move(s));
                } else if (!v) {
                    continue;
                } else if (type == "str" || type == "e") {
                    value = Variant(std::string(vt));
                } else if (type == "b") {
                    value = Variant(std::string(vt) == "1");
                } else if (type == "d") {
                    value = Variant(IsoDate(vt));
                } else {
                    double d = 0;
                    if (!ParseDouble(vt, d)) throw EWorkbookError(kBad);
                    const int style = c.attribute("s").as_int(0);
                    if (style >= 0 && style < static_cast<int>(dateStyles.size()) && dateStyles[static_cast<size_t>(style)])
                        value = Variant(TDateTime(d));
                    else
                        value = Variant(d);
                }
                const auto* text = value.Get<std::string>();
                budget.Cell(sheet, r, text ? text->size() : 0);
                sheet.SetCell(r, col, std::move(value));
            }
        }
        for (pugi::xml_node m : Child(ws, "mergeCells").children()) {
            budget.Tick();
            const std::string ref = m.attribute("ref").as_string();
            const auto colon = ref.find(':');
            CellRange range;
            if (colon == std::string::npos || !ParseRef(ref.substr(0, colon), range.FirstRow, range.FirstCol) ||
                !ParseRef(ref.substr(colon + 1), range.LastRow, range.LastCol))
                throw EWorkbookError(kBad);
            sheet.Merged().push_back(range);
        }
        if (Child(ws, "sheetProtection")) sheet.Protected = true;
    }
    if (book.SheetCount() == 0) throw EWorkbookError(kBad);
    return book;
}

}  // namespace qx::workbook::detail
