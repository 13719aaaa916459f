// .xlsx through minizip and expat: sheets in workbook order, shared and inline
// strings, cached formula values, dates by their cell style (in the 1904 date
// system when the workbook says so), merged ranges and sheet protection. A
// formula without its cached value, or any formula of a workbook that asks to
// be computed when opened (its cached values are the writer's placeholders),
// is a cell whose value the reader cannot give, marked so; an empty value is
// no value, but for a text formula's, whose result is the empty text (marked as
// such, as is an empty shared string a formula keeps). Each XML part is parsed as the zip inflates it: every
// element counts against the file's budget as the parser meets it, gathered
// texts against the cell text, and the clock is looked at as it goes, so a
// dense part costs what the budget allows and no tree is ever built. A part is
// read once, so two sheets naming one part make the file damaged, as does a
// shared-string index that is no index of a string, a document type (entities
// are never expanded), nesting deeper than any workbook has and a piece of
// markup too long to be one.
#include <expat.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "qxDateTime.h"
#include "qxWorkbook.h"

namespace qx::workbook::detail {

namespace {

const char* const kBad = "电子表格文件已损坏或格式不对！";

[[noreturn]] void Damaged() { throw EWorkbookError(kBad); }

// Deeper nesting than this is no workbook (libxml2's default bound).
constexpr int kMaxDepth = 256;
// The longest piece of markup (a tag with its attributes, a comment) a part
// may hold; the parser keeps one whole until it ends.
constexpr uint64_t kMaxMarkup = 1u << 20;
// Inflated bytes handed to the parser at a time.
constexpr unsigned kChunk = 64u << 10;
// Days from 1899-12-30 (the date system of serial 0) to 1904-01-01.
constexpr double kDays1904 = 1462;

class Zip {
public:
    Zip(const std::string& path, ReadBudget& budget) : z_(unzOpen64(path.c_str())), budget_(budget) {
        if (!z_) Damaged();
    }
    ~Zip() { unzClose(z_); }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Where the part's data lies in the zip (two names may share it); nothing
    // when the zip has no such part.
    std::optional<uint64_t> Where(const std::string& name) {
        budget_.CheckTime();
        if (unzLocateFile(z_, name.c_str(), 2) != UNZ_OK) return std::nullopt;
        if (unzOpenCurrentFile(z_) != UNZ_OK) Damaged();
        const uint64_t at = unzGetCurrentFileZStreamPos64(z_);
        unzCloseCurrentFile(z_);
        return at;
    }

    // Tells `sized` the size the part states, then inflates its bytes into the
    // buffers `buffer` gives (of kChunk bytes) and tells `sink` how many each
    // took; false when the zip has no such part. A part whose data was read
    // before makes the file damaged.
    bool Stream(const std::string& name, const std::function<void(uint64_t)>& sized,
                const std::function<char*(size_t)>& buffer, const std::function<void(size_t)>& sink) {
        if (unzLocateFile(z_, name.c_str(), 2) != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(z_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) Damaged();
        if (unzOpenCurrentFile(z_) != UNZ_OK) Damaged();
        try {
            if (!read_.insert(unzGetCurrentFileZStreamPos64(z_)).second) Damaged();
            // Refused at once when the stated size is beyond the budget; as it
            // may lie, what is really read counts.
            budget_.Affords(info.uncompressed_size);
            sized(info.uncompressed_size);
            for (;;) {
                const int n = unzReadCurrentFile(z_, buffer(kChunk), kChunk);
                if (n < 0) Damaged();
                if (n == 0) break;
                budget_.Bytes(static_cast<uint64_t>(n));
                sink(static_cast<size_t>(n));
            }
        } catch (...) {
            unzCloseCurrentFile(z_);
            throw;
        }
        if (unzCloseCurrentFile(z_) != UNZ_OK) Damaged();
        return true;
    }

private:
    unzFile z_;
    ReadBudget& budget_;
    std::set<uint64_t> read_;
};

// What a part's reader hears: the size the part states (within the budget; it
// may lie), each element's name without its prefix, with its attributes (name,
// value, ..., null; names as written) and its depth (the root is 1), and the
// text directly inside the element at that depth.
class PartReader {
public:
    virtual ~PartReader() = default;
    virtual void Expect(uint64_t) {}
    virtual void Start(std::string_view name, const char** atts, int depth) = 0;
    virtual void End(std::string_view name, int depth) = 0;
    virtual void Text(std::string_view, int) {}
};

std::string_view Local(const char* n) {
    const std::string_view s(n);
    const auto p = s.find(':');
    return p == std::string_view::npos ? s : s.substr(p + 1);
}

const char* Attr(const char** atts, std::string_view name) {
    for (; atts[0]; atts += 2)
        if (std::strncmp(atts[0], name.data(), name.size()) == 0 && atts[0][name.size()] == '\0') return atts[1];
    return nullptr;
}

// One part through expat, counted as it is parsed. Failures inside a handler
// stop the parser and are thrown again once it has returned.
class Parser {
public:
    Parser(ReadBudget& budget, PartReader& reader) : p_(XML_ParserCreate(nullptr)), budget_(budget), reader_(reader) {
        if (!p_) throw std::bad_alloc();
        XML_SetUserData(p_, this);
        XML_SetElementHandler(p_, OnStart, OnEnd);
        XML_SetCharacterDataHandler(p_, OnText);
        XML_SetStartDoctypeDeclHandler(p_, OnDoctype);
    }
    ~Parser() { XML_ParserFree(p_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // A buffer of the parser's own to put the next n bytes of the part into.
    char* Buffer(size_t n) {
        void* b = XML_GetBuffer(p_, static_cast<int>(n));
        if (!b && XML_GetErrorCode(p_) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
        if (!b) Damaged();
        return static_cast<char*>(b);
    }
    // The n bytes put into the buffer, parsed.
    void Feed(size_t n, bool last) {
        const XML_Status st = XML_ParseBuffer(p_, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
        if (error_) std::rethrow_exception(error_);
        if (st != XML_STATUS_OK) Damaged();
        fed_ += n;
        // A piece of markup the parser still holds whole since its last event.
        if (fed_ > seen_ + kMaxMarkup) Damaged();
    }

private:
    template <class Body>
    static void Guard(void* user, Body body) {
        auto* self = static_cast<Parser*>(user);
        if (self->error_) return;
        try {
            const XML_Index at = XML_GetCurrentByteIndex(self->p_);
            if (at > 0) self->seen_ = static_cast<uint64_t>(at);
            body(*self);
        } catch (...) {
            self->error_ = std::current_exception();
            XML_StopParser(self->p_, XML_FALSE);
        }
    }
    static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** atts) {
        Guard(user, [&](Parser& self) {
            self.budget_.Element();
            if (++self.depth_ > kMaxDepth) Damaged();
            self.reader_.Start(Local(name), atts, self.depth_);
        });
    }
    static void XMLCALL OnEnd(void* user, const XML_Char* name) {
        Guard(user, [&](Parser& self) {
            self.reader_.End(Local(name), self.depth_);
            --self.depth_;
        });
    }
    static void XMLCALL OnText(void* user, const XML_Char* s, int len) {
        Guard(user, [&](Parser& self) {
            self.budget_.Tick();
            self.reader_.Text(std::string_view(s, static_cast<size_t>(len)), self.depth_);
        });
    }
    static void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        Guard(user, [](Parser&) { Damaged(); });
    }

    XML_Parser p_;
    ReadBudget& budget_;
    PartReader& reader_;
    std::exception_ptr error_;
    int depth_ = 0;
    uint64_t fed_ = 0, seen_ = 0;
};

// Reads the part through the reader; false when the zip has no such part.
bool ReadPart(Zip& zip, ReadBudget& budget, const std::string& name, PartReader& reader, bool required) {
    Parser parser(budget, reader);
    const bool found = zip.Stream(
        name, [&](uint64_t size) { reader.Expect(size); }, [&](size_t n) { return parser.Buffer(n); },
        [&](size_t n) { parser.Feed(n, false); });
    if (!found) {
        if (required) Damaged();
        return false;
    }
    parser.Feed(0, true);
    return true;
}

// A text gathered from the parser's pieces, never longer than a file's cell
// text: in a text of its own, or at the end of the one given (texts end to end).
class Gathered {
public:
    explicit Gathered(ReadBudget& budget, std::string* into = nullptr) : budget_(budget), to_(into ? into : &own_) {}
    Gathered(const Gathered&) = delete;
    Gathered& operator=(const Gathered&) = delete;
    void Add(std::string_view s) {
        budget_.Holds(to_->size() - from_ + s.size());
        to_->append(s);
    }
    // The text of its own.
    std::string& Text() { return own_; }
    // A new text begins.
    void Clear() {
        own_.clear();
        from_ = to_->size();
    }

private:
    ReadBudget& budget_;
    std::string own_;
    std::string* to_;
    size_t from_ = 0;
};

// The texts of the "t" elements inside an element (a shared string, an inline
// one), phonetic runs left out, however deep they lie.
class Runs {
public:
    explicit Runs(ReadBudget& budget, std::string* into = nullptr) : text(budget, into) {}
    void Start(std::string_view name, int depth) {
        if (t_ || phonetic_) return;
        if (name == "t") t_ = depth;
        else if (name == "rPh") phonetic_ = depth;
    }
    void End(int depth) {
        if (depth == t_) t_ = 0;
        if (depth == phonetic_) phonetic_ = 0;
    }
    void Text(std::string_view s, int depth) {
        if (t_ && depth == t_) text.Add(s);
    }
    void Clear() {
        text.Clear();
        t_ = phonetic_ = 0;
    }
    Gathered text;

private:
    int t_ = 0, phonetic_ = 0;
};

// xl/_rels/workbook.xml.rels: the parts by relationship id.
class RelsReader : public PartReader {
public:
    std::map<std::string, std::string> targets;
    void Start(std::string_view name, const char** atts, int depth) override {
        if (depth == 1) root_ = name == "Relationships";
        if (depth != 2 || !root_) return;
        const char* id = Attr(atts, "Id");
        std::string t = Attr(atts, "Target") ? Attr(atts, "Target") : "";
        if (!t.empty() && t[0] == '/')
            t = t.substr(1);
        else
            t = "xl/" + t;
        targets[id ? id : ""] = t;
    }
    void End(std::string_view, int) override {}

private:
    bool root_ = false;
};

bool TrueAttr(const char** atts, const char* name) {
    const char* v = Attr(atts, name);
    return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
}

// xl/workbook.xml: the sheets in order, each with its name and relationship
// id, whether its dates count from 1904 and whether its formulas are to be
// computed when it is opened.
class BookReader : public PartReader {
public:
    std::vector<std::pair<std::string, std::string>> sheets;
    bool date1904 = false, calcOnLoad = false;
    void Start(std::string_view name, const char** atts, int depth) override {
        if (depth == 1) root_ = name == "workbook";
        if (depth == 2 && root_ && name == "workbookPr") date1904 = TrueAttr(atts, "date1904");
        if (depth == 2 && root_ && name == "calcPr") calcOnLoad = TrueAttr(atts, "fullCalcOnLoad");
        if (depth == 2) inSheets_ = root_ && name == "sheets";
        if (depth != 3 || !inSheets_) return;
        std::string rid;
        for (const char** a = atts; a[0]; a += 2)
            if (Local(a[0]) == "id" && std::strchr(a[0], ':')) rid = a[1];
        const char* n = Attr(atts, "name");
        sheets.emplace_back(n ? n : "", rid);
    }
    void End(std::string_view, int depth) override {
        if (depth == 2) inSheets_ = false;
    }

private:
    bool root_ = false, inSheets_ = false;
};

int IntAttr(const char** atts, const char* name, int def) {
    const char* v = Attr(atts, name);
    if (!v) return def;
    int i = def;
    std::from_chars(v, v + std::strlen(v), i);
    return i;
}

// xl/styles.xml: which cell styles show dates, and how the others show
// numbers. Number formats come before the cell styles in the part, as the
// format orders them.
class StylesReader : public PartReader {
public:
    std::vector<bool> dateStyles;
    // How each style shows a number, in two bytes: its decimals (-1: any) and whether as a percent.
    struct Show {
        int8_t decimals;
        bool percent;
    };
    std::vector<Show> shows;
    NumberShow ShowOf(size_t style) const { return {shows[style].decimals, shows[style].percent}; }
    void Start(std::string_view name, const char** atts, int depth) override {
        if (depth == 1) root_ = name == "styleSheet";
        if (depth == 2) list_ = !root_ ? None : name == "numFmts" ? Formats : name == "cellXfs" ? Styles : None;
        if (depth != 3) return;
        if (list_ == Formats) {
            const char* code = Attr(atts, "formatCode");
            const int id = IntAttr(atts, "numFmtId", 0);
            if (code && IsDateFormatCode(code)) dateFormats_.insert(id);
            if (code) formatShows_[id] = ShowOfFormatCode(code);
        } else if (list_ == Styles) {
            const int id = IntAttr(atts, "numFmtId", 0);
            dateStyles.push_back(IsDateFormatId(id) || dateFormats_.count(id) > 0);
            const auto f = formatShows_.empty() ? formatShows_.end() : formatShows_.find(id);
            const NumberShow show = f != formatShows_.end() ? f->second : ShowOfFormatId(id);
            shows.push_back({static_cast<int8_t>(std::clamp(show.Decimals, -1, 100)), show.Percent});
        }
    }
    void End(std::string_view, int depth) override {
        if (depth == 2) list_ = None;
    }

private:
    enum { None, Formats, Styles } list_ = None;
    bool root_ = false;
    std::set<int> dateFormats_;
    std::map<int, NumberShow> formatShows_;
};

// xl/sharedStrings.xml: the strings, gathered end to end into one text.
class StringsReader : public PartReader {
public:
    explicit StringsReader(ReadBudget& budget) : budget_(budget), runs_(budget, &pool) {}
    std::string pool;
    std::vector<size_t> ends;
    // The strings are shorter than their part, and as many as its "<si/>" fit
    // into it (each counts as a cell).
    void Expect(uint64_t size) override {
        pool.reserve(static_cast<size_t>(size));
        ends.reserve(std::min(static_cast<size_t>(size / 5), budget_.Limits().Cells));
    }
    void Start(std::string_view name, const char** atts, int depth) override {
        (void)atts;
        if (depth == 1) root_ = name == "sst";
        if (depth == 2 && root_ && name == "si") {
            budget_.SharedString();
            in_ = true;
            runs_.Clear();
        } else if (in_) {
            runs_.Start(name, depth);
        }
    }
    void End(std::string_view, int depth) override {
        if (!in_) return;
        if (depth == 2) {
            ends.push_back(pool.size());
            in_ = false;
        } else {
            runs_.End(depth);
        }
    }
    void Text(std::string_view s, int depth) override {
        if (in_) runs_.Text(s, depth);
    }
    std::string_view At(size_t i) const {
        const size_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(pool).substr(from, ends[i] - from);
    }

private:
    ReadBudget& budget_;
    Runs runs_;
    bool root_ = false, in_ = false;
};

// "AB12" into row 11, column 27; false when it is no cell reference.
bool ParseRef(std::string_view ref, int& row, int& col) {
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

bool ParseDouble(const std::string& s, double& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

TDateTime IsoDate(const std::string& s) {
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &y, &m, &d, &hh, &mm, &ss) < 3) Damaged();
    return EncodeDateTime(y, m, d, hh, mm, ss, 0);
}

// A shared-string index: decimal digits only ("abc" or "1e0" is none).
bool ParseIndex(const std::string& s, size_t& i) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), i);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty() && s[0] != '-' && s[0] != '+';
}

// A worksheet part: its cells kept in the sheet as each cell element ends,
// its merged ranges and protection.
class SheetReader : public PartReader {
public:
    SheetReader(Sheet& sheet, ReadBudget& budget, const StringsReader& strings, const StylesReader& styles,
                bool date1904, bool calcOnLoad)
        : sheet_(sheet), budget_(budget), strings_(strings), styles_(styles), date1904_(date1904),
          calcOnLoad_(calcOnLoad), value_(budget), runs_(budget) {}

    void Start(std::string_view name, const char** atts, int depth) override {
        switch (depth) {
            case 1:
                root_ = name == "worksheet";
                return;
            case 2:
                area_ = !root_ ? None : name == "sheetData" ? Data : name == "mergeCells" ? Merges : None;
                if (root_ && name == "sheetProtection") sheet_.Protected = true;
                return;
            case 3:
                if (area_ == Data && name == "row") StartRow(atts);
                else if (area_ == Merges) Merge(atts);
                return;
            case 4:
                if (inRow_ && name == "c") StartCell(atts);
                return;
            default:
                if (!inCell_) return;
                if (depth == 5 && name == "v" && !hasV_) {
                    hasV_ = inV_ = true;
                } else if (depth == 5 && name == "f") {
                    formula_ = true;
                } else if (depth == 5 && name == "is" && !is_) {
                    is_ = depth;
                } else if (is_ > 0) {
                    runs_.Start(name, depth);
                }
        }
    }

    void End(std::string_view, int depth) override {
        if (depth == 3) inRow_ = false;
        if (depth == 2) area_ = None;
        if (!inCell_) return;
        if (depth == 4) {
            EndCell();
        } else if (depth == 5 && inV_) {
            inV_ = false;
        } else if (is_ > 0) {
            if (depth == is_) is_ = -1;  // read; a second one is not
            else runs_.End(depth);
        }
    }

    void Text(std::string_view s, int depth) override {
        if (inV_ && depth == 5) value_.Add(s);
        else if (is_ > 0) runs_.Text(s, depth);
    }

private:
    void StartRow(const char** atts) {
        const char* r = Attr(atts, "r");
        if (r) {
            int n = 0;
            auto res = std::from_chars(r, r + std::strlen(r), n);
            if (res.ec != std::errc() || *res.ptr != '\0') Damaged();
            rowNo_ = n - 1;
        } else {
            ++rowNo_;
        }
        if (rowNo_ < 0 || rowNo_ >= 1048576) Damaged();
        colNo_ = -1;
        inRow_ = true;
    }

    void StartCell(const char** atts) {
        row_ = rowNo_;
        col_ = colNo_ + 1;
        if (const char* r = Attr(atts, "r"); r && !ParseRef(r, row_, col_)) Damaged();
        colNo_ = col_;
        const char* t = Attr(atts, "t");
        type_ = TypeOf(t);
        style_ = IntAttr(atts, "s", 0);
        inCell_ = true;
        hasV_ = inV_ = formula_ = false;
        is_ = 0;
        value_.Clear();
        runs_.Clear();
    }

    void EndCell() {
        inCell_ = false;
        const std::string& vt = value_.Text();
        // An empty value is none, but for a text (a formula's empty text); a
        // shared string's empty index stays no index.
        if (hasV_ && vt.empty() && type_ != Type::Str && type_ != Type::Shared) hasV_ = false;
        if (formula_ && (calcOnLoad_ || !hasV_)) {
            budget_.Cell(sheet_, row_, 0);
            sheet_.Mark(row_, col_, CellMark::NoResult);
            return;
        }
        if (type_ == Type::Shared && hasV_) {
            // Counted at each use, kept in the sheet once.
            size_t i = 0;
            if (!ParseIndex(vt, i) || i >= strings_.ends.size()) Damaged();
            const std::string_view s = strings_.At(i);
            budget_.Cell(sheet_, row_, s.size());
            sheet_.SetKeptText(row_, col_, kept_.PlaceIn(sheet_, i, s));
            // gnumeric keeps a formula's text result as a shared string.
            if (formula_ && s.empty()) sheet_.Mark(row_, col_, CellMark::EmptyText);
            return;
        }
        Variant value;
        if (type_ == Type::Inline) {
            value = Variant(std::move(runs_.text.Text()));
        } else if (!hasV_) {
            return;
        } else if (type_ == Type::Str || type_ == Type::Error) {
            value = Variant(vt);
        } else if (type_ == Type::Bool) {
            value = Variant(vt == "1");
        } else if (type_ == Type::Date) {
            value = Variant(IsoDate(vt));
        } else {
            double d = 0;
            if (!ParseDouble(vt, d)) Damaged();
            const bool styled = style_ >= 0 && style_ < static_cast<int>(styles_.dateStyles.size());
            if (styled && styles_.dateStyles[static_cast<size_t>(style_)]) {
                value = Variant(TDateTime(date1904_ ? d + kDays1904 : d));
            } else {
                budget_.Cell(sheet_, row_, 0);
                sheet_.SetNumber(row_, col_, d, styled ? styles_.ShowOf(static_cast<size_t>(style_)) : NumberShow());
                return;
            }
        }
        const auto* text = value.Get<std::string>();
        budget_.Cell(sheet_, row_, text ? text->size() : 0);
        // A formula whose result is an empty text reads as "" and is marked so.
        const bool emptyText = formula_ && text && text->empty();
        sheet_.SetCell(row_, col_, std::move(value));
        if (emptyText) sheet_.Mark(row_, col_, CellMark::EmptyText);
    }

    void Merge(const char** atts) {
        const char* r = Attr(atts, "ref");
        const std::string_view ref = r ? r : "";
        const auto colon = ref.find(':');
        CellRange range;
        if (colon == std::string_view::npos || !ParseRef(ref.substr(0, colon), range.FirstRow, range.FirstCol) ||
            !ParseRef(ref.substr(colon + 1), range.LastRow, range.LastCol))
            Damaged();
        sheet_.Merged().push_back(range);
    }

    Sheet& sheet_;
    ReadBudget& budget_;
    const StringsReader& strings_;
    const StylesReader& styles_;
    const bool date1904_, calcOnLoad_;
    bool root_ = false;
    enum { None, Data, Merges } area_ = None;
    bool inRow_ = false, inCell_ = false, hasV_ = false, inV_ = false, formula_ = false;
    // The depth of the cell's inline string while it is read; -1 once read.
    int is_ = 0;
    int rowNo_ = -1, colNo_ = -1, row_ = 0, col_ = 0, style_ = 0;
    // The cell's "t": a number (none, "n" or another), "s", "str", "inlineStr", "e", "b", "d".
    enum class Type : uint8_t { Number, Shared, Str, Inline, Error, Bool, Date } type_ = Type::Number;
    static Type TypeOf(const char* t) {
        if (!t) return Type::Number;
        const std::string_view v(t);
        return v == "s" ? Type::Shared : v == "str" ? Type::Str : v == "inlineStr" ? Type::Inline : v == "e" ? Type::Error
               : v == "b" ? Type::Bool : v == "d" ? Type::Date : Type::Number;
    }
    Gathered value_;
    Runs runs_;
    KeptStrings kept_;
};

}  // namespace

Workbook ReadXlsx(const std::string& path, ReadBudget& budget) {
    Zip zip(path, budget);
    BookReader bookPart;
    ReadPart(zip, budget, "xl/workbook.xml", bookPart, true);
    RelsReader rels;
    ReadPart(zip, budget, "xl/_rels/workbook.xml.rels", rels, true);

    // The sheets and their parts, each part named by one sheet only.
    std::vector<std::pair<std::string, std::string>> sheets;
    std::set<uint64_t> places;
    for (const auto& [name, rid] : bookPart.sheets) {
        auto t = rels.targets.find(rid);
        if (t == rels.targets.end()) Damaged();
        const auto at = zip.Where(t->second);
        if (!at || !places.insert(*at).second) Damaged();
        sheets.emplace_back(name, t->second);
    }
    StylesReader styles;
    ReadPart(zip, budget, "xl/styles.xml", styles, false);
    StringsReader strings(budget);
    ReadPart(zip, budget, "xl/sharedStrings.xml", strings, false);

    Workbook book;
    for (const auto& [name, part] : sheets) {
        SheetReader reader(book.AddSheet(name), budget, strings, styles, bookPart.date1904,
                           bookPart.calcOnLoad);
        ReadPart(zip, budget, part, reader, true);
    }
    if (book.SheetCount() == 0) Damaged();
    return book;
}

}  // namespace qx::workbook::detail
