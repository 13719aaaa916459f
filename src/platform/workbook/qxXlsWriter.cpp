// BIFF8 .xls: the workbook stream written record by record (globals with
// fonts, number formats, cell styles, sheet list and shared strings, then one
// substream per sheet with column widths, cells, merged ranges and protection)
// and stored as the "Workbook" stream of an OLE compound file through libgsf.
// Protection is the format's PROTECT and PASSWORD records (a 16-bit verifier),
// never file encryption.
#include <gsf/gsf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "qxDateTime.h"
#include "qxText.h"
#include "qxWorkbook.h"

namespace qx::workbook {

uint16_t PasswordVerifier(const std::string& password) {
    if (password.empty()) return 0;
    const std::string bytes = text::Utf8ToGbk(password);
    // Each byte rotated left by its place within 15 bits, all XORed.
    uint32_t v = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint32_t c = static_cast<unsigned char>(bytes[i]);
        const unsigned shift = static_cast<unsigned>((i + 1) % 15);
        c = ((c << shift) | (c >> (15 - shift))) & 0x7FFF;
        v ^= c;
    }
    v ^= static_cast<uint32_t>(bytes.size() & 0xFF);
    v ^= 0xCE4B;
    return static_cast<uint16_t>(v);
}

namespace detail {

namespace {

// A record's data is at most this long; longer data goes on in CONTINUE records.
constexpr size_t kMaxRecord = 8224;
constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 256;
constexpr uint16_t kFirstCellXf = 15;

class Bytes {
public:
    void U8(unsigned v) { s_.push_back(static_cast<char>(v & 0xFF)); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F64(double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        U32(static_cast<uint32_t>(u));
        U32(static_cast<uint32_t>(u >> 32));
    }
    void Raw(const std::string& b) { s_ += b; }
    size_t Size() const { return s_.size(); }
    const std::string& Str() const { return s_; }
    void PatchU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s_[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }

private:
    std::string s_;
};

std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    for (char32_t c : text::Utf8ToUtf32(utf8)) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// The stream being written: records appended with their header.
class Stream {
public:
    void Record(uint16_t type, const Bytes& body) {
        const std::string& b = body.Str();
        if (b.size() > kMaxRecord) throw EWorkbookError("写入电子表格失败（记录过长）！");
        out_.U16(type);
        out_.U16(static_cast<unsigned>(b.size()));
        out_.Raw(b);
    }
    void Record(uint16_t type) { Record(type, Bytes()); }
    size_t Size() const { return out_.Size(); }
    Bytes& Out() { return out_; }

private:
    Bytes out_;
};

// Short text (sheet and font names): character count in one byte, UTF-16.
void ShortText(Bytes& b, const std::u16string& t) {
    b.U8(static_cast<unsigned>(t.size()));
    b.U8(1);
    for (char16_t c : t) b.U16(c);
}

// The shared strings (SST) with CONTINUE records where a record fills, and the
// EXTSST index of every eighth string's place.
void WriteSharedStrings(Stream& s, const std::vector<std::u16string>& strings, uint32_t total) {
    const uint16_t perBucket = static_cast<uint16_t>(std::max<size_t>(8, (strings.size() + 127) / 128));
    struct Mark {
        uint32_t pos;
        uint16_t offset;
    };
    std::vector<Mark> marks;
    std::vector<std::string> records;  // data of SST, then of each CONTINUE
    Bytes cur;
    cur.U32(total);
    cur.U32(static_cast<uint32_t>(strings.size()));
    // Where the current record's data begins in the stream (after its header).
    size_t recordStart = s.Size() + 4;
    auto next = [&] {
        records.push_back(cur.Str());
        recordStart += cur.Size() + 4;
        cur = Bytes();
    };
    for (size_t i = 0; i < strings.size(); ++i) {
        const std::u16string& t = strings[i];
        // The string's header and its first character stay in one record.
        if (cur.Size() + 3 + (t.empty() ? 0 : 2) > kMaxRecord) next();
        if (i % perBucket == 0)
            marks.push_back({static_cast<uint32_t>(recordStart + cur.Size()), static_cast<uint16_t>(cur.Size() + 4)});
        cur.U16(static_cast<unsigned>(t.size()));
        cur.U8(1);
        for (size_t k = 0; k < t.size(); ++k) {
            if (cur.Size() + 2 > kMaxRecord) {
                next();
                cur.U8(1);  // the rest of the string, 16-bit characters
            }
            cur.U16(t[k]);
        }
    }
    records.push_back(cur.Str());
    for (size_t i = 0; i < records.size(); ++i) {
        Bytes b;
        b.Raw(records[i]);
        s.Record(i == 0 ? 0x00FC : 0x003C, b);
    }
    Bytes ext;
    ext.U16(perBucket);
    for (const Mark& m : marks) {
        ext.U32(m.pos);
        ext.U16(m.offset);
        ext.U16(0);
    }
    s.Record(0x00FF, ext);
}

// Display width of a text in characters: wide (CJK) characters count two.
double TextWidth(const std::string& s) {
    double w = 0;
    for (char32_t c : text::Utf8ToUtf32(s)) w += c >= 0x1100 ? 2 : 1;
    return w;
}

bool ValidSheetName(const std::string& name) {
    const std::u16string n = Utf16(name);
    if (n.empty() || n.size() > 31 || n.front() == u'\'' || n.back() == u'\'') return false;
    for (char16_t c : n)
        if (c < 0x20 || std::u16string_view(u"[]:*?/\\").find(c) != std::u16string_view::npos) return false;
    return true;
}

class XlsWriter {
public:
    explicit XlsWriter(const Workbook& book) : book_(book) {}

    std::string Write() {
        for (int i = 0; i < book_.SheetCount(); ++i) Check(book_.GetSheet(i));
        Collect();
        Stream s;
        std::vector<size_t> sheetPosAt;
        Globals(s, sheetPosAt);
        for (int i = 0; i < book_.SheetCount(); ++i) {
            s.Out().PatchU32(sheetPosAt[static_cast<size_t>(i)], static_cast<uint32_t>(s.Size()));
            WriteSheet(s, book_.GetSheet(i), i == 0);
        }
        if (book_.SheetCount() == 0) {
            s.Out().PatchU32(sheetPosAt[0], static_cast<uint32_t>(s.Size()));
            WriteSheet(s, workbook::Sheet("Sheet1"), true);
        }
        std::string out = s.Out().Str();
        // A stream under 4096 bytes would go to the compound file's small blocks,
        // which some readers do not take for the workbook.
        if (out.size() < 4096) out.resize(4096, '\0');
        return out;
    }

private:
    static void Check(const workbook::Sheet& sh) {
        if (!ValidSheetName(sh.Name())) throw EWorkbookError("电子表格页面名称无效：“" + sh.Name() + "”！");
        if (sh.RowCount() > kMaxRows || sh.ColCount() > kMaxCols)
            throw EWorkbookError("电子表格页面“" + sh.Name() + "”有" + std::to_string(sh.RowCount()) + "行、" +
                                 std::to_string(sh.ColCount()) +
                                 "列，超出Excel 97-2003文件的限度（65536行、256列），请保存为.xlsx文件！");
        for (const CellRange& m : sh.Merged())
            if (m.FirstRow < 0 || m.FirstCol < 0 || m.LastRow >= kMaxRows || m.LastCol >= kMaxCols ||
                m.LastRow < m.FirstRow || m.LastCol < m.FirstCol)
                throw EWorkbookError("电子表格页面“" + sh.Name() + "”的合并单元格无效！");
    }

    // The shared strings and the number formats of every sheet.
    void Collect() {
        for (int i = 0; i < book_.SheetCount(); ++i) {
            const workbook::Sheet& sh = book_.GetSheet(i);
            for (const std::string& f : sh.ColumnFormats) FormatIndex(f);
            for (int r : sh.KeptRows())
                for (const KeptCell& k : sh.RowCells(r)) {
                    const Variant& v = k.Value;
                    if (v.IsEmptyOrNull() || v.Get<bool>() || v.Get<TDateTime>() || IsNumber(v)) continue;
                    const std::string t = v.AsString();
                    if (t.empty()) continue;  // a blank cell: readers take no empty shared string
                    StringIndex(t);
                    ++stringCells_;
                }
        }
    }

    // A number cell; 64-bit ids beyond a double's exact range stay text.
    static bool IsNumber(const Variant& v) {
        if (auto* i64 = v.Get<int64_t>()) return std::llabs(*i64) <= (int64_t(1) << 53);
        return v.IsNumeric() && !v.Get<bool>();
    }

    uint32_t StringIndex(const std::string& t) {
        auto [it, added] = stringIds_.emplace(t, static_cast<uint32_t>(strings_.size()));
        if (added) strings_.push_back(Utf16(t));
        return it->second;
    }

    // The cell style of a number format: built-in "0" and "0.00", the rest own.
    uint16_t FormatIndex(const std::string& f) {
        if (f.empty()) return 0;
        auto it = formats_.find(f);
        if (it != formats_.end()) return it->second;
        uint16_t id = f == "0" ? 1 : f == "0.00" ? 2 : f == "#,##0" ? 3 : f == "#,##0.00" ? 4 : 0;
        if (id == 0) {
            id = static_cast<uint16_t>(164 + ownFormats_.size());
            ownFormats_.push_back(f);
        }
        formats_.emplace(f, id);
        return id;
    }

    uint16_t XfOf(uint16_t format) {
        auto it = xfs_.find(format);
        if (it != xfs_.end()) return it->second;
        const auto xf = static_cast<uint16_t>(kFirstCellXf + 1 + xfs_.size());
        xfs_.emplace(format, xf);
        xfOrder_.push_back(format);
        return xf;
    }

    static void Xf(Stream& s, uint16_t format, bool style) {
        Bytes b;
        b.U16(0);                          // font
        b.U16(format);                     // number format
        b.U16(style ? 0xFFF5 : 0x0001);    // locked; a style (no parent) or a cell of style 0
        b.U8(0x20);                        // aligned to the bottom
        b.U8(0);
        b.U8(0);
        b.U8(style ? 0 : (format ? 0x04 : 0));  // a cell's own number format
        b.U32(0);                          // no borders
        b.U32(0);
        b.U16(0x20C0);                     // no fill: system colours
        s.Record(0x00E0, b);
    }

    void Globals(Stream& s, std::vector<size_t>& sheetPosAt) {
        Bytes bof;
        bof.U16(0x0600);
        bof.U16(0x0005);  // workbook globals
        bof.U16(0x0DBB);
        bof.U16(0x07CC);
        bof.U32(0);
        bof.U32(0x00000006);
        s.Record(0x0809, bof);
        Bytes cp;
        cp.U16(0x04B0);  // UTF-16
        s.Record(0x00E1, cp);  // INTERFACEHDR
        Bytes mms;
        mms.U16(0);
        s.Record(0x00C1, mms);
        s.Record(0x00E2);  // INTERFACEEND
        s.Record(0x0042, cp);  // CODEPAGE
        Bytes off;
        off.U16(0);
        s.Record(0x0161, off);  // DSF
        Bytes tabs;
        for (int i = 0; i < std::max(1, book_.SheetCount()); ++i) tabs.U16(static_cast<unsigned>(i + 1));
        s.Record(0x013D, tabs);  // TABID
        s.Record(0x0019, off);   // WINDOWPROTECT
        Bytes lock;
        lock.U16(book_.Protected ? 1 : 0);
        s.Record(0x0012, lock);  // PROTECT: the workbook's structure
        Bytes pw;
        pw.U16(book_.Protected ? PasswordVerifier(book_.Password) : 0);
        s.Record(0x0013, pw);  // PASSWORD
        s.Record(0x01AF, off);  // PROT4REV
        s.Record(0x01BC, off);  // PROT4REVPASS
        Bytes win;
        win.U16(0);
        win.U16(0);
        win.U16(0x3A5C);
        win.U16(0x2328);
        win.U16(0x0038);
        win.U16(0);  // the first sheet is shown
        win.U16(0);
        win.U16(1);
        win.U16(0x0258);
        s.Record(0x003D, win);  // WINDOW1
        s.Record(0x0040, off);  // BACKUP
        s.Record(0x008D, off);  // HIDEOBJ
        s.Record(0x0022, off);  // DATEMODE: 1900
        Bytes one;
        one.U16(1);
        s.Record(0x000E, one);  // PRECISION
        s.Record(0x01B7, off);  // REFRESHALL
        s.Record(0x00DA, off);  // BOOKBOOL
        const std::u16string font = u"宋体";
        for (int i = 0; i < 5; ++i) {  // font 4 is never used by the format
            Bytes f;
            f.U16(220);     // 11 points
            f.U16(0);
            f.U16(0x7FFF);  // the window colour
            f.U16(400);     // normal weight
            f.U16(0);
            f.U8(0);
            f.U8(2);        // serif family
            f.U8(134);      // GB 2312
            f.U8(0);
            ShortText(f, font);
            s.Record(0x0031, f);
        }
        dateXf_ = XfOf(FormatIndex("yyyy-mm-dd"));
        timeXf_ = XfOf(FormatIndex("yyyy-mm-dd hh:mm:ss"));
        for (int i = 0; i < book_.SheetCount(); ++i)
            for (const std::string& f : book_.GetSheet(i).ColumnFormats) XfOf(FormatIndex(f));
        for (size_t i = 0; i < ownFormats_.size(); ++i) {
            Bytes f;
            f.U16(static_cast<unsigned>(164 + i));
            const std::u16string t = Utf16(ownFormats_[i]);
            f.U16(static_cast<unsigned>(t.size()));
            f.U8(1);
            for (char16_t c : t) f.U16(c);
            s.Record(0x041E, f);
        }
        for (int i = 0; i < 15; ++i) Xf(s, 0, true);
        Xf(s, 0, false);
        for (uint16_t format : xfOrder_) Xf(s, format, false);
        Bytes normal;
        normal.U16(0x8000);  // built-in style of XF 0
        normal.U8(0);        // "Normal"
        normal.U8(0xFF);
        s.Record(0x0293, normal);  // STYLE
        const int sheets = std::max(1, book_.SheetCount());
        for (int i = 0; i < sheets; ++i) {
            Bytes b;
            sheetPosAt.push_back(s.Size() + 4);
            b.U32(0);  // the sheet's place, set once known
            b.U16(0);  // visible worksheet
            ShortText(b, Utf16(book_.SheetCount() ? book_.GetSheet(i).Name() : "Sheet1"));
            s.Record(0x0085, b);  // BOUNDSHEET
        }
        Bytes country;
        country.U16(86);
        country.U16(86);
        s.Record(0x008C, country);
        WriteSharedStrings(s, strings_, stringCells_);
        s.Record(0x000A);
    }

    void WriteSheet(Stream& s, const workbook::Sheet& sh, bool first) {
        Bytes bof;
        bof.U16(0x0600);
        bof.U16(0x0010);  // worksheet
        bof.U16(0x0DBB);
        bof.U16(0x07CC);
        bof.U32(0);
        bof.U32(0x00000006);
        s.Record(0x0809, bof);
        Bytes v;
        v.U16(1);
        s.Record(0x000D, v);  // CALCMODE: automatic
        Bytes count;
        count.U16(100);
        s.Record(0x000C, count);  // CALCCOUNT
        s.Record(0x000F, v);      // REFMODE: A1
        Bytes off;
        off.U16(0);
        s.Record(0x0011, off);  // ITERATION
        Bytes delta;
        delta.F64(0.001);
        s.Record(0x0010, delta);  // DELTA
        s.Record(0x005F, v);      // SAVERECALC
        s.Record(0x002A, off);    // PRINTHEADERS
        s.Record(0x002B, off);    // PRINTGRIDLINES
        s.Record(0x0082, v);      // GRIDSET
        Bytes guts;
        for (int i = 0; i < 4; ++i) guts.U16(0);
        s.Record(0x0080, guts);
        Bytes rowHeight;
        rowHeight.U16(0);
        rowHeight.U16(0x0120);
        s.Record(0x0225, rowHeight);  // DEFAULTROWHEIGHT
        Bytes wsbool;
        wsbool.U16(0x04C1);
        s.Record(0x0081, wsbool);
        if (sh.Protected) {
            Bytes on;
            on.U16(1);
            s.Record(0x0012, on);  // PROTECT
            s.Record(0x00DD, on);  // SCENPROTECT
            s.Record(0x0063, on);  // OBJPROTECT
            Bytes pw;
            pw.U16(PasswordVerifier(sh.Password));
            s.Record(0x0013, pw);  // PASSWORD
        }
        Bytes defWidth;
        defWidth.U16(8);
        s.Record(0x0055, defWidth);  // DEFCOLWIDTH
        const int rows = sh.RowCount(), cols = sh.ColCount();
        // Columns as wide as their longest text.
        std::vector<double> widths(static_cast<size_t>(cols), 0);
        for (int r : sh.KeptRows())
            for (const KeptCell& k : sh.RowCells(r)) {
                const int c = k.Col;
                const Variant& cell = k.Value;
                if (c >= cols) break;
                if (cell.IsEmptyOrNull()) continue;
                auto& w = widths[static_cast<size_t>(c)];
                w = std::max(w, cell.Get<TDateTime>() ? 19.0 : TextWidth(sh.CellText(r, c)));
            }
        std::vector<uint16_t> columnXf(static_cast<size_t>(cols), 0);
        for (int c = 0; c < cols; ++c) {
            const auto at = static_cast<size_t>(c);
            if (at < sh.ColumnFormats.size() && !sh.ColumnFormats[at].empty())
                columnXf[at] = XfOf(FormatIndex(sh.ColumnFormats[at]));
            double w = at < sh.ColumnWidths.size() ? sh.ColumnWidths[at] : 0;
            if (w <= 0) w = std::clamp(widths[at] + 2, 6.0, 80.0);
            Bytes ci;
            ci.U16(static_cast<unsigned>(c));
            ci.U16(static_cast<unsigned>(c));
            ci.U16(static_cast<unsigned>(w * 256));
            ci.U16(kFirstCellXf);
            ci.U16(at < sh.ColumnHidden.size() && sh.ColumnHidden[at] ? 1 : 0);  // hidden
            ci.U16(0);
            s.Record(0x007D, ci);  // COLINFO
        }
        Bytes dim;
        dim.U32(0);
        dim.U32(static_cast<uint32_t>(rows));
        dim.U16(0);
        dim.U16(static_cast<unsigned>(cols));
        dim.U16(0);
        s.Record(0x0200, dim);  // DIMENSIONS
        for (int r : sh.KeptRows())
            for (const KeptCell& k : sh.RowCells(r)) {
                const int c = k.Col;
                const Variant& cell = k.Value;
                if (c >= cols) break;
                if (cell.IsEmptyOrNull()) continue;
                Bytes b;
                b.U16(static_cast<unsigned>(r));
                b.U16(static_cast<unsigned>(c));
                if (auto* d = cell.Get<TDateTime>()) {
                    b.U16(d->value != std::floor(d->value) ? timeXf_ : dateXf_);
                    b.F64(d->value);
                    s.Record(0x0203, b);  // NUMBER
                } else if (auto* flag = cell.Get<bool>()) {
                    b.U16(kFirstCellXf);
                    b.U8(*flag ? 1 : 0);
                    b.U8(0);
                    s.Record(0x0205, b);  // BOOLERR
                } else if (IsNumber(cell)) {
                    const uint16_t xf = columnXf[static_cast<size_t>(c)];
                    b.U16(xf ? xf : kFirstCellXf);
                    b.F64(cell.AsDouble());
                    s.Record(0x0203, b);
                } else if (const std::string t = cell.AsString(); t.empty()) {
                    b.U16(kFirstCellXf);
                    s.Record(0x0201, b);  // BLANK
                } else {
                    b.U16(kFirstCellXf);
                    b.U32(stringIds_.at(t));
                    s.Record(0x00FD, b);  // LABELSST
                }
            }
        Bytes win;
        win.U16(first ? 0x06B6 : 0x00B6);  // grid, headers, zeros; the first sheet selected
        win.U16(0);
        win.U16(0);
        win.U32(64);
        win.U16(0);
        win.U16(0);
        win.U32(0);
        s.Record(0x023E, win);  // WINDOW2
        const auto& merged = sh.Merged();
        for (size_t from = 0; from < merged.size(); from += 1026) {
            Bytes m;
            const size_t n = std::min<size_t>(1026, merged.size() - from);
            m.U16(static_cast<unsigned>(n));
            for (size_t i = from; i < from + n; ++i) {
                m.U16(static_cast<unsigned>(merged[i].FirstRow));
                m.U16(static_cast<unsigned>(merged[i].LastRow));
                m.U16(static_cast<unsigned>(merged[i].FirstCol));
                m.U16(static_cast<unsigned>(merged[i].LastCol));
            }
            s.Record(0x00E5, m);  // MERGEDCELLS
        }
        s.Record(0x000A);
    }

    const Workbook& book_;
    std::vector<std::u16string> strings_;
    std::unordered_map<std::string, uint32_t> stringIds_;
    uint32_t stringCells_ = 0;
    std::map<std::string, uint16_t> formats_;
    std::vector<std::string> ownFormats_;
    std::map<uint16_t, uint16_t> xfs_;  // number format -> cell style
    std::vector<uint16_t> xfOrder_;
    uint16_t dateXf_ = kFirstCellXf, timeXf_ = kFirstCellXf;
};

template <class T>
struct GUnref {
    T* p;
    ~GUnref() {
        if (p) g_object_unref(p);
    }
};

}  // namespace

void WriteXls(const Workbook& book, const std::string& path) { WriteCompoundFile(XlsWriter(book).Write(), path); }

void WriteCompoundFile(const std::string& data, const std::string& path, const char* name) {
    static const bool inited = [] {
        gsf_init();
        return true;
    }();
    (void)inited;
    const std::string failed = "无法写入文件“" + path + "”！";
    GError* err = nullptr;
    GUnref<GsfOutput> file{gsf_output_stdio_new(path.c_str(), &err)};
    if (err) g_error_free(err);
    if (!file.p) throw EWorkbookError(failed);
    GUnref<GsfOutfile> ole{gsf_outfile_msole_new(file.p)};
    if (!ole.p) throw EWorkbookError(failed);
    GUnref<GsfOutput> stream{gsf_outfile_new_child(ole.p, name, FALSE)};
    bool ok = stream.p && gsf_output_write(stream.p, data.size(), reinterpret_cast<const guint8*>(data.data()));
    if (stream.p) ok = gsf_output_close(stream.p) && ok;
    ok = gsf_output_close(GSF_OUTPUT(ole.p)) && ok;
    // The compound file closes its sink itself.
    if (!gsf_output_is_closed(file.p)) ok = gsf_output_close(file.p) && ok;
    if (!ok) throw EWorkbookError(failed);
}

}  // namespace detail

}  // namespace qx::workbook
