// .xlsx through minizip and pugixml: sheets in workbook order, shared and inline
// strings, cached formula values, dates by their cell style, merged ranges and
// sheet protection. Parts larger than the limit are refused.
#include <minizip/unzip.h>
#include <pugixml.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "qxDateTime.h"
#include "qxWorkbook.h"

namespace qx::workbook::detail {

namespace {

const char* const kBad = "电子表格文件已损坏或格式不对！";

class Zip {
public:
    explicit Zip(const std::string& path) : z_(unzOpen64(path.c_str())) {
        if (!z_) throw EWorkbookError(kBad);
    }
    ~Zip() { unzClose(z_); }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // The part's bytes; false when the zip has no such part.
    bool Read(const std::string& name, std::string& out) {
        if (unzLocateFile(z_, name.c_str(), 2) != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(z_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw EWorkbookError(kBad);
        if (info.uncompressed_size > Workbook::kMaxEntrySize) throw EWorkbookTooLarge(Workbook::TooLargePartText());
        if (unzOpenCurrentFile(z_) != UNZ_OK) throw EWorkbookError(kBad);
        out.clear();
        char buf[65536];
        for (;;) {
            const int n = unzReadCurrentFile(z_, buf, sizeof buf);
            if (n < 0) {
                unzCloseCurrentFile(z_);
                throw EWorkbookError(kBad);
            }
            if (n == 0) break;
            // The stated size may lie: the limit holds for what is really read.
            if (out.size() + static_cast<size_t>(n) > Workbook::kMaxEntrySize) {
                unzCloseCurrentFile(z_);
                throw EWorkbookTooLarge(Workbook::TooLargePartText());
            }
            out.append(buf, static_cast<size_t>(n));
        }
        if (unzCloseCurrentFile(z_) != UNZ_OK) throw EWorkbookError(kBad);
        return true;
    }

private:
    unzFile z_;
};

pugi::xml_document Parse(Zip& zip, const std::string& name, bool required) {
    pugi::xml_document doc;
    std::string bytes;
    if (!zip.Read(name, bytes)) {
        if (required) throw EWorkbookError(kBad);
        return doc;
    }
    if (!doc.load_buffer(bytes.data(), bytes.size())) throw EWorkbookError(kBad);
    return doc;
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

// Every text of the "t" elements below, phonetic runs left out.
void Texts(pugi::xml_node n, std::string& out) {
    for (pugi::xml_node c : n.children()) {
        const std::string l = Local(c.name());
        if (l == "rPh") continue;
        if (l == "t")
            out += c.text().get();
        else
            Texts(c, out);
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

}  // namespace

Workbook ReadXlsx(const std::string& path) {
    Zip zip(path);
    pugi::xml_document wbDoc = Parse(zip, "xl/workbook.xml", true);
    pugi::xml_document relDoc = Parse(zip, "xl/_rels/workbook.xml.rels", true);
    pugi::xml_document sstDoc = Parse(zip, "xl/sharedStrings.xml", false);
    pugi::xml_document styleDoc = Parse(zip, "xl/styles.xml", false);

    std::map<std::string, std::string> targets;
    for (pugi::xml_node r : Child(relDoc, "Relationships").children()) {
        std::string t = r.attribute("Target").as_string();
        if (!t.empty() && t[0] == '/')
            t = t.substr(1);
        else
            t = "xl/" + t;
        targets[r.attribute("Id").as_string()] = t;
    }
    std::vector<std::string> strings;
    for (pugi::xml_node si : Child(sstDoc, "sst").children()) {
        if (Local(si.name()) != "si") continue;
        std::string s;
        Texts(si, s);
        strings.push_back(std::move(s));
    }
    std::set<int> dateFormats;
    pugi::xml_node styles = Child(styleDoc, "styleSheet");
    for (pugi::xml_node f : Child(styles, "numFmts").children())
        if (IsDateFormatCode(f.attribute("formatCode").as_string())) dateFormats.insert(f.attribute("numFmtId").as_int());
    std::vector<bool> dateStyles;
    for (pugi::xml_node xf : Child(styles, "cellXfs").children()) {
        const int id = xf.attribute("numFmtId").as_int();
        dateStyles.push_back(IsDateFormatId(id) || dateFormats.count(id) > 0);
    }

    Workbook book;
    for (pugi::xml_node s : Child(Child(wbDoc, "workbook"), "sheets").children()) {
        std::string rid;
        for (pugi::xml_attribute a : s.attributes())
            if (Local(a.name()) == "id" && std::string(a.name()) != "id") rid = a.value();
        auto t = targets.find(rid);
        if (t == targets.end()) throw EWorkbookError(kBad);
        Sheet& sheet = book.AddSheet(s.attribute("name").as_string());
        pugi::xml_document doc = Parse(zip, t->second, true);
        pugi::xml_node ws = Child(doc, "worksheet");
        int rowNo = -1;
        for (pugi::xml_node row : Child(ws, "sheetData").children()) {
            if (Local(row.name()) != "row") continue;
            rowNo = row.attribute("r") ? row.attribute("r").as_int() - 1 : rowNo + 1;
            if (rowNo < 0 || rowNo >= 1048576) throw EWorkbookError(kBad);
            int colNo = -1;
            for (pugi::xml_node c : row.children()) {
                if (Local(c.name()) != "c") continue;
                int r = rowNo, col = colNo + 1;
                if (c.attribute("r") && !ParseRef(c.attribute("r").as_string(), r, col)) throw EWorkbookError(kBad);
                colNo = col;
                const std::string type = c.attribute("t").as_string();
                const pugi::xml_node v = Child(c, "v");
                const char* vt = v.text().get();
                Variant value;
                if (type == "inlineStr") {
                    std::string s;
                    Texts(Child(c, "is"), s);
                    value = Variant(std::move(s));
                } else if (!v) {
                    continue;
                } else if (type == "s") {
                    const long i = v.text().as_llong(-1);
                    if (i < 0 || i >= static_cast<long>(strings.size())) throw EWorkbookError(kBad);
                    value = Variant(strings[static_cast<size_t>(i)]);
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
                sheet.SetCell(r, col, std::move(value));
            }
        }
        for (pugi::xml_node m : Child(ws, "mergeCells").children()) {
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
