// BIFF8 .xls: cells through libfreexl; merged ranges (MERGEDCELLS), Boolean
// cells (BOOLERR, which libfreexl gives as numbers) and workbook and sheet
// protection (PROTECT) from the workbook stream, read through libgsf.
#include <freexl.h>
#include <gsf/gsf.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "qxDateTime.h"
#include "qxText.h"
#include "qxWorkbook.h"

namespace qx::workbook::detail {

namespace {

const char* const kBad = "电子表格文件已损坏或格式不对！";

struct SheetExtras {
    std::vector<CellRange> merged;
    bool locked = false;
    struct Flag {
        int row, col;
        bool value;
    };
    std::vector<Flag> booleans;
};

template <class T>
struct GUnref {
    T* p;
    ~GUnref() {
        if (p) g_object_unref(p);
    }
};

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

// A short BIFF8 string: 8-bit (high bytes dropped) or UTF-16LE.
std::string SheetName(const unsigned char* p, size_t len) {
    if (len < 2) return {};
    const size_t cch = p[0];
    const bool wide = p[1] & 1;
    std::u32string s;
    for (size_t i = 0; i < cch; ++i) {
        const size_t at = 2 + (wide ? 2 * i : i);
        if (at + (wide ? 1 : 0) >= len) break;
        s.push_back(wide ? U16(p + at) : p[at]);
    }
    return text::Utf32ToUtf8(s);
}

// Merged ranges and protection of every worksheet, by sheet name; the
// workbook's own protection under the empty name.
std::map<std::string, SheetExtras> ReadExtras(const std::string& path) {
    static const bool inited = [] {
        gsf_init();
        return true;
    }();
    (void)inited;
    GError* err = nullptr;
    GUnref<GsfInput> input{gsf_input_stdio_new(path.c_str(), &err)};
    if (err) g_error_free(err), err = nullptr;
    if (!input.p) throw EWorkbookError(kBad);
    GUnref<GsfInfile> ole{gsf_infile_msole_new(input.p, &err)};
    if (err) g_error_free(err), err = nullptr;
    if (!ole.p) throw EWorkbookError(kBad);
    GUnref<GsfInput> stream{gsf_infile_child_by_name(ole.p, "Workbook")};
    if (!stream.p) stream.p = gsf_infile_child_by_name(ole.p, "Book");
    if (!stream.p) throw EWorkbookError(kBad);
    const gsf_off_t size = gsf_input_size(stream.p);
    if (size < 0 || static_cast<uint64_t>(size) > Workbook::kMaxEntrySize) throw EWorkbookTooLarge(Workbook::TooLargePartText());
    std::vector<unsigned char> data(static_cast<size_t>(size));
    if (size > 0 && !gsf_input_read(stream.p, static_cast<size_t>(size), data.data())) throw EWorkbookError(kBad);

    std::map<uint32_t, std::string> byOffset;
    std::map<std::string, SheetExtras> out;
    SheetExtras* current = nullptr;
    for (size_t pos = 0; pos + 4 <= data.size();) {
        const uint16_t type = U16(&data[pos]);
        const uint16_t len = U16(&data[pos + 2]);
        const unsigned char* body = &data[pos + 4];
        if (pos + 4 + len > data.size()) break;
        if (type == 0x0085 && len >= 8) {
            byOffset[U32(body)] = SheetName(body + 6, len - 6u);
        } else if (type == 0x0809) {
            auto it = byOffset.find(static_cast<uint32_t>(pos));
            current = it != byOffset.end() ? &out[it->second] : pos == 0 ? &out[""] : nullptr;
        } else if (type == 0x000A) {
            current = nullptr;
        } else if (current && type == 0x00E5 && len >= 2 && current != &out[""]) {
            const uint16_t n = U16(body);
            for (uint16_t i = 0; i < n && 2u + 8u * (i + 1u) <= len; ++i) {
                const unsigned char* r = body + 2 + 8 * i;
                current->merged.push_back({U16(r), U16(r + 4), U16(r + 2), U16(r + 6)});
            }
        } else if (current && type == 0x0205 && len >= 8 && body[7] == 0) {
            current->booleans.push_back({U16(body), U16(body + 2), body[6] != 0});
        } else if (current && type == 0x0012 && len >= 2) {
            current->locked = U16(body) != 0;
        }
        pos += 4u + len;
    }
    return out;
}

struct FreeXl {
    const void* h = nullptr;
    ~FreeXl() {
        if (h) freexl_close(h);
    }
};

Variant DateCell(const char* s, int type) {
    int y = 1899, m = 12, d = 30, hh = 0, mm = 0, ss = 0;
    if (type == FREEXL_CELL_TIME)
        std::sscanf(s, "%d:%d:%d", &hh, &mm, &ss);
    else
        std::sscanf(s, "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mm, &ss);
    return Variant(EncodeDateTime(y, m, d, hh, mm, ss, 0));
}

}  // namespace

Workbook ReadXls(const std::string& path) {
    auto extras = ReadExtras(path);
    FreeXl x;
    if (freexl_open(path.c_str(), &x.h) != FREEXL_OK) throw EWorkbookError(kBad);
    unsigned int info = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw EWorkbookError("电子表格文件已加密，不能读取！");
    if (freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK) throw EWorkbookError(kBad);
    Workbook book;
    for (unsigned short i = 0; i < info; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(x.h, i, &name) != FREEXL_OK || freexl_select_active_worksheet(x.h, i) != FREEXL_OK)
            throw EWorkbookError(kBad);
        Sheet& sheet = book.AddSheet(name ? name : "");
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(x.h, &rows, &cols) != FREEXL_OK) throw EWorkbookError(kBad);
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(x.h, r, c, &v) != FREEXL_OK) continue;
                const int row = static_cast<int>(r), col = c;
                switch (v.type) {
                    case FREEXL_CELL_INT:
                        sheet.SetCell(row, col, Variant(static_cast<double>(v.value.int_value)));
                        break;
                    case FREEXL_CELL_DOUBLE:
                        sheet.SetCell(row, col, Variant(v.value.double_value));
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        sheet.SetCell(row, col, Variant(std::string(v.value.text_value ? v.value.text_value : "")));
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        sheet.SetCell(row, col, DateCell(v.value.text_value ? v.value.text_value : "", v.type));
                        break;
                    default:
                        break;
                }
            }
        if (auto e = extras.find(sheet.Name()); e != extras.end()) {
            sheet.Merged() = e->second.merged;
            sheet.Protected = e->second.locked;
            for (const auto& b : e->second.booleans)
                if (!sheet.CellEmpty(b.row, b.col)) sheet.SetCell(b.row, b.col, Variant(b.value));
        }
    }
    if (book.SheetCount() == 0) throw EWorkbookError(kBad);
    book.Protected = extras[""].locked;
    return book;
}

}  // namespace qx::workbook::detail
