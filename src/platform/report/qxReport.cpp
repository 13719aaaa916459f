/*
 * Loads banded report templates from XML, lays them out over dataset rows and sends the resulting
 * pages to a painter, printer, PDF, image, HTML, RTF or workbook. Prepare parses the script and
 * hands each template page to the Engine, which moves through the rows, evaluates expressions
 * against the current records and appends positioned items to a list of prepared pages. Print,
 * RenderPage and the exports read that list and call Prepare only when it is empty, so a change of
 * template or data shows after another Prepare. Expressions read whatever record a table stands
 * on, so the order of record moves, layout and script events decides what prints. Loading or
 * clearing a template drops the prepared pages.
 */
#include "qxReport.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>
#include <QTextOption>

#include <pugixml.hpp>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxDateTime.h"
#include "qxFormat.h"
#include "qxReportScript.h"
#include "qxText.h"

namespace qx::report {

namespace {

// Ties a band kind to the word templates store for it and to the caption shown to users.
struct KindName {
    BandKind Kind;
    const char* Name;
    const char* Caption;
};
// The second column is part of the file format: LoadFromString refuses a band whose kind is not
// spelled exactly like one of these, so renaming an entry makes saved templates unreadable.
const KindName kKinds[] = {
    {BandKind::ReportTitle, "ReportTitle", "报表标题"}, {BandKind::PageHeader, "PageHeader", "页眉"},
    {BandKind::Header, "Header", "数据头"},             {BandKind::MasterData, "MasterData", "主数据"},
    {BandKind::DetailData, "DetailData", "明细数据"},   {BandKind::ColumnFooter, "ColumnFooter", "栏尾"},
    {BandKind::GroupFooter, "GroupFooter", "分组尾"},   {BandKind::Footer, "Footer", "数据尾"},
    {BandKind::Summary, "Summary", "报表合计"},         {BandKind::PageFooter, "PageFooter", "页脚"},
};

// The list is built at the first call, so functions may be registered during static initialisation
// in any order.
std::vector<ReportFunction>& Functions() {
    static std::vector<ReportFunction> f;
    return f;
}

// Uses the stream's default of six significant digits: 210.0 gives "210" and 1234.5678 gives
// "1234.57". Both the saved XML and the keys of Measure go through here.
std::string Fmt(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// A missing attribute gives the default, but one that is present and unreadable throws, so a
// mistyped figure is reported instead of replaced.
double Dbl(const pugi::xml_node& n, const char* a, double def) {
    const auto at = n.attribute(a);
    if (!at) return def;
    const auto v = TryStrToFloat(at.value());
    // NaN has to stop here: it compares false with both bounds in DblIn and would pass as being in
    // range.
    if (!v || !std::isfinite(*v)) throw EReportFormat(std::string("（属性 ") + a + " 无效）");
    return *v;
}

// The largest paper's length in report units: no position or size of an
// object goes beyond it either way.
constexpr double kMaxUnits = 5000 * kUnitsPerMm;

// A figure within its bounds.
double DblIn(const pugi::xml_node& n, const char* a, double def, double lo, double hi) {
    const double v = Dbl(n, a, def);
    if (v < lo || v > hi) throw EReportFormat(std::string("（属性 ") + a + " 无效）");
    return v;
}

// One of the words an attribute takes ("" for its default).
std::string Word(const pugi::xml_node& n, const char* a, std::initializer_list<const char*> words) {
    // A missing attribute reads as "", the same as an empty one, and callers map "" to their
    // default.
    const std::string v = n.attribute(a).as_string();
    if (v.empty()) return v;
    for (const char* w : words)
        if (v == w) return v;
    throw EReportFormat(std::string("（属性 ") + a + " 无效）");
}

const char* AlignName(HAlign a) { return a == HAlign::Center ? "center" : a == HAlign::Right ? "right" : "left"; }
const char* AlignName(VAlign a) { return a == VAlign::Center ? "center" : a == VAlign::Bottom ? "bottom" : "top"; }

// Writes the sides in the order L, T, R, B, so left and bottom give "LB". No frame gives "", which
// FrameOf turns back into 0.
std::string FrameText(int f) {
    if (f == frAll) return "all";
    std::string s;
    if (f & frLeft) s += "L";
    if (f & frTop) s += "T";
    if (f & frRight) s += "R";
    if (f & frBottom) s += "B";
    return s;
}
// Letters may come in any order or twice. Others add nothing; LoadFromString has refused them
// before it calls this.
int FrameOf(const std::string& s) {
    if (s == "all") return frAll;
    int f = 0;
    for (char c : s) f |= c == 'L' ? frLeft : c == 'T' ? frTop : c == 'R' ? frRight : c == 'B' ? frBottom : 0;
    return f;
}

}  // namespace

// A kind missing from the table is written as "MasterData", a word the loader accepts.
const char* BandKindName(BandKind k) {
    for (const auto& e : kKinds)
        if (e.Kind == k) return e.Name;
    return "MasterData";
}
const char* BandKindCaption(BandKind k) {
    for (const auto& e : kKinds)
        if (e.Kind == k) return e.Caption;
    return "";
}
// On false k keeps the value it had.
bool BandKindFromName(const std::string& name, BandKind& k) {
    for (const auto& e : kKinds)
        if (name == e.Name) {
            k = e.Kind;
            return true;
        }
    return false;
}

// Finds the first band of the kind, visible or not. The pointer leads into Bands, so it must not
// be kept while bands are added or removed.
Band* Page::FindBand(BandKind k) {
    for (auto& b : Bands)
        if (b.Kind == k) return &b;
    return nullptr;
}
// The other overload only searches, so casting const away changes nothing and the loop exists
// once.
const Band* Page::FindBand(BandKind k) const { return const_cast<Page*>(this)->FindBand(k); }

// ---- datasets ----

std::string ReportDataSet::Upper(const std::string& s) { return UpperAscii(s); }

// Replaces the whole alias list. A line splits at its first '=', so "PRICE=a=b" gives the alias
// "a=b"; nothing is trimmed, and a line without '=' is skipped.
void ReportDataSet::SetAliasLines(const std::vector<std::string>& lines) {
    Aliases.clear();
    for (const auto& l : lines) {
        const auto eq = l.find('=');
        if (eq == std::string::npos) continue;
        AddAlias(l.substr(0, eq), l.substr(eq + 1));
    }
}

// A field holds one alias: naming it again, in whatever ASCII case, replaces the alias and keeps
// its place in the list.
void ReportDataSet::AddAlias(const std::string& field, const std::string& alias) {
    for (auto& a : Aliases)
        if (Upper(a.first) == Upper(field)) {
            a.second = alias;
            return;
        }
    Aliases.emplace_back(field, alias);
}

// Aliases are compared exactly, unlike field names. An unknown alias comes back unchanged, so an
// expression may also use the plain field name.
std::string ReportDataSet::FieldOfAlias(const std::string& alias) const {
    for (const auto& a : Aliases)
        if (a.second == alias) return a.first;
    return alias;
}

std::string ReportDataSet::AliasOfField(const std::string& field) const {
    for (const auto& a : Aliases)
        if (Upper(a.first) == Upper(field)) return a.second;
    return field;
}

// A negative RangeEnd means no limit. With 4 records, a RangeEnd of 10 gives 4, 3 gives 3 and 0
// gives none; a missing or closed table gives 0.
int ReportDataSet::RowCount() const {
    if (!Table || !Table->Active()) return 0;
    const int n = Table->RecordCount();
    return RangeEnd >= 0 ? std::min(RangeEnd, n) : n;
}

// ---- values ----

double Value::AsNumber() const {
    // Text that is not a number counts as 0, so a SUM over a mixed column goes on instead of
    // failing.
    switch (Type) {
    case Number:
    case Date:
    case Bool:
        return Num;
    case String:
        return TryStrToFloat(Str).value_or(0);
    default:
        return 0;
    }
}

std::string Value::AsText() const {
    switch (Type) {
    case Number: {
        // Values within 1e-9 of a whole number print without decimals, so 2.9999999999 gives "3".
        // The 1e15 limit keeps llround well inside the range of long long; larger values go to
        // FloatToStr.
        if (std::fabs(Num - std::round(Num)) < 1e-9 && std::fabs(Num) < 1e15)
            return std::to_string(static_cast<long long>(std::llround(Num)));
        return FloatToStr(Num);
    }
    case Date:
        return DateTimeToStr(TDateTime(Num));
    case Bool:
        return Num != 0 ? "True" : "False";
    case String:
        return Str;
    default:
        return {};
    }
}

bool Value::AsBool() const {
    // Text is true unless it is empty or "false" in any ASCII case, so the text "0" is true while
    // the number 0 is false.
    if (Type == String) return !Str.empty() && UpperAscii(Str) != "FALSE";
    return AsNumber() != 0;
}

// Registering a name again replaces the earlier function and moves it to the end of the list.
void RegisterFunction(ReportFunction f) {
    UnregisterFunction(f.Name);
    Functions().push_back(std::move(f));
}
// Names match without regard to ASCII case; an unknown name changes nothing.
void UnregisterFunction(const std::string& name) {
    auto& v = Functions();
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const ReportFunction& f) { return UpperAscii(f.Name) == UpperAscii(name); }),
            v.end());
}
const std::vector<ReportFunction>& RegisteredFunctions() { return Functions(); }

std::string MapFontFamily(const std::string& name) {
    // The substitute is chosen at the first call and kept for the life of the process.
    // QFontDatabase needs the GUI application object, so the first call must come after that
    // exists. When none of the three is installed, the first name is returned and Qt picks a
    // replacement.
    static const std::string cjk = [] {
        for (const char* f : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "WenQuanYi Zen Hei"})
            if (QFontDatabase::hasFamily(QString::fromUtf8(f))) return std::string(f);
        return std::string("WenQuanYi Micro Hei");
    }();
    // The listed names are replaced even where they are installed, so a template that uses them
    // gets the same substitute font. Another name is kept only when the system has it.
    if (name.empty() || name == "宋体" || name == "新宋体" || name == "黑体" || name == "楷体" ||
        UpperAscii(name) == "ARIAL" || UpperAscii(name) == "SIMSUN" || UpperAscii(name) == "TAHOMA" ||
        !QFontDatabase::hasFamily(QString::fromUtf8(name)))
        return cjk;
    return name;
}

// ---- the engine ----

struct Report::Engine : EvalContext {
    // Set by the Report constructor to the report that owns this engine; used to find datasets.
    Report* R = nullptr;
    // Run looks handlers up by their name in ASCII upper case.
    std::map<std::string, Handler> Handlers;
    // Script variables, keyed in upper case. They are cleared at the start of each pass and stay
    // readable after the last one.
    std::map<std::string, Value> Vars;
    std::map<std::string, std::vector<TextPart>> TextCache;
    // PageNo runs on through all template pages of a pass, and Line restarts with each data band.
    // TotalPages is written only when a pass is over, which is why printing it takes a second
    // pass.
    int PageNo = 0, TotalPages = 0, Line = 0;
    // A row a data band prints: the dataset's record (-1 without one) and the
    // band's place among the data bands.
    struct RowRef {
        ReportDataSet* Set = nullptr;
        int Rec = -1;
        int Band = 0;
    };
    std::vector<RowRef> Rows;        // the data bands' rows, in printing order
    int SumFirst = 0, SumLast = -1;  // the positions in Rows that SUM covers
    // Whether two data bands print one dataset (SUM then takes each record once).
    bool SharedRows = false;
    // The datasets an expression read while a SUM evaluates it.
    std::vector<ReportDataSet*>* Reading = nullptr;
    // Heights of stretched texts, by font, width and text.
    std::map<std::string, double> Measured;
    // FillBlankLines request: band name, reserve.
    std::string FillBand;
    // The free height that must remain before another blank line is added, in the same units as Y.
    double FillReserve = 0;
    // Stays set from the Fill statement until the next pass starts, so it also reaches later
    // template pages of the same pass.
    bool FillAsked = false;

    // Throws instead of returning null, so callers may use the result unchecked.
    ReportDataSet* DataSet(const std::string& name) {
        auto* ds = R->FindDataSet(name);
        if (!ds) throw Exception("报表中找不到数据集：" + name);
        return ds;
    }
    // Null and empty fields become a default Value; the numeric types, Currency included, all
    // become a double.
    static Value FromVariant(const Variant& v) {
        switch (v.Type()) {
        case VarType::Empty:
        case VarType::Null:
            return {};
        case VarType::Boolean:
            return Value::OfBool(v.AsBool());
        case VarType::Integer:
        case VarType::Int64:
        case VarType::Double:
        case VarType::Currency:
            return Value::Of(v.AsDouble());
        case VarType::DateTime: {
            Value r;
            r.Type = Value::Date;
            r.Num = v.AsDateTime().value;
            return r;
        }
        // Str carries the raw bytes, zeros included, because LayBand hands a picture field to the
        // image loader through it.
        case VarType::Bytes: {
            Value r;
            r.Type = Value::String;
            const auto b = v.AsBytes();
            r.Str.assign(b.begin(), b.end());
            return r;
        }
        default:
            return Value::Of(v.AsString());
        }
    }
    // Reads the record the table stands on, so the caller must have moved it. The mask is tested
    // before the table is touched: a masked field answers as masked even when the table is closed
    // or empty. An unknown field throws only when there are rows to read.
    Value FieldValue(const std::string& dataSet, const std::string& alias) override {
        auto* ds = DataSet(dataSet);
        // Recorded before the mask returns, so a masked field still counts as read. Otherwise Sum
        // could drop the row before it noticed the mask.
        if (Reading) Reading->push_back(ds);
        const std::string field = ds->FieldOfAlias(alias);
        if (ds->IsMasked(field)) return Value::MaskedValue();
        if (!ds->Table || !ds->Table->Active() || ds->Table->IsEmpty()) return {};
        const int idx = ds->Table->FindField(field);
        if (idx < 0) throw Exception("数据集“" + dataSet + "”中没有字段：" + alias);
        return FromVariant(ds->Table->Value(idx));
    }
    // The built-in names are tested first, so a script variable of the same name is not seen by
    // expressions. False tells the evaluator that the name is unknown.
    bool NameValue(const std::string& name, Value& v) override {
        const auto up = UpperAscii(name);
        if (up == "PAGE" || up == "PAGE#") {
            v = Value::Of(PageNo);
            return true;
        }
        if (up == "TOTALPAGES" || up == "TOTALPAGES#") {
            v = Value::Of(TotalPages);
            return true;
        }
        if (up == "LINE" || up == "LINE#") {
            v = Value::Of(Line);
            return true;
        }
        auto it = Vars.find(up);
        if (it == Vars.end()) return false;
        v = it->second;
        return true;
    }
    // Over the rows in range, each record once: a row counts where the
    // expression reads its dataset (one that reads none counts the first data
    // band's rows).
    Value Sum(const NodePtr& arg) override {
        // Happens without any rows, where SumLast is -1, and on a page that holds no row.
        if (SumLast < SumFirst) return Value::Of(0.0);
        // Where each table stood before the sum. It is keyed by table, not dataset, since two
        // datasets may share one.
        std::map<data::DataTable*, int> keep;
        std::set<std::pair<ReportDataSet*, int>> seen;  // when two bands print one dataset
        std::vector<ReportDataSet*> read;
        std::vector<ReportDataSet*>* const outer = Reading;
        // Resets Reading when the evaluation throws too; it would otherwise go on pointing at the
        // local vector.
        struct Restore {
            Engine& e;
            std::vector<ReportDataSet*>* outer;
            ~Restore() { e.Reading = outer; }
        } restore{*this, outer};
        double total = 0;
        bool masked = false;
        for (int i = SumFirst; i <= SumLast && i < static_cast<int>(Rows.size()); ++i) {
            const RowRef& r = Rows[static_cast<size_t>(i)];
            // Two bands over one set of 3 records give 6 rows; the second 3 are skipped and SUM
            // covers 3.
            if (SharedRows && !seen.insert({r.Set, r.Rec}).second) continue;
            if (r.Set) {
                // try_emplace keeps the position noted at the first row. It must come before
                // MoveTo, or the place to return to would be lost.
                keep.try_emplace(r.Set->Table, r.Set->Table->RecNo());
                r.Set->Table->MoveTo(r.Rec);
            }
            read.clear();
            Reading = &read;
            const Value v = report::Evaluate(arg, *this);
            Reading = outer;
            // For a SUM inside a SUM, the inner reads also count for the outer one, which needs
            // them to tell whether its row matters.
            if (outer) outer->insert(outer->end(), read.begin(), read.end());
            // With 3 rows of A in the first band and 2 rows of B in the second, a SUM over a field
            // of B is evaluated on all 5 rows but adds only the last 2. SUM(1) reads nothing, so
            // it counts the first band's rows and gives 3.
            if (read.empty() ? r.Band != 0 : std::find(read.begin(), read.end(), r.Set) == read.end()) continue;
            if (v.Masked) masked = true;
            total += v.AsNumber();
        }
        // Puts the tables back, so that the rest of the band reads the row being printed and not
        // the last one summed. A negative saved position is left alone.
        for (auto& [table, rec] : keep)
            if (rec >= 0) table->MoveTo(rec);
        // One masked row masks the whole sum, since a plain total would give away the hidden
        // figures.
        return masked ? Value::MaskedValue() : Value::Of(total);
    }

    // Parses a text once and keeps the result until the next Prepare. The reference stays valid
    // while evaluation adds further texts, because inserting into a std::map does not move its
    // elements.
    const std::vector<TextPart>& Parts(const std::string& text) {
        auto it = TextCache.find(text);
        if (it == TextCache.end()) it = TextCache.emplace(text, ParseText(text)).first;
        return it->second;
    }
    // The one format applies to all expressions in the text; the literal parts are copied as they
    // are.
    std::string Expand(const std::string& text, const std::string& format) {
        const auto& parts = Parts(text);
        std::string out;
        for (const auto& p : parts) {
            if (!p.IsExpr) {
                out += p.Text;
                continue;
            }
            out += Display(report::Evaluate(p.Expr, *this), format);
        }
        return out;
    }
    // The mask comes before any format. A format touches numbers and dates only; text and booleans
    // print as they are.
    static std::string Display(const Value& v, const std::string& format) {
        if (v.Masked) return kCostMask;
        if (!format.empty()) {
            if (v.Type == Value::Number) return FormatFloat(format, v.Num);
            if (v.Type == Value::Date) return FormatDateTime(format, TDateTime(v.Num));
        }
        return v.AsText();
    }
    // A binding to a dataset field takes precedence over the object's own text, but only when both
    // dataset and field are given.
    std::string ObjectText(const Object& o) {
        if (!o.DataSet.empty() && !o.DataField.empty())
            return Display(FieldValue(o.DataSet, o.DataField), o.Format);
        return Expand(o.Text, o.Format);
    }

    // An empty name means no handler and does nothing; a name the script does not define stops the
    // report.
    void Run(const std::string& handlerName) {
        if (handlerName.empty()) return;
        auto it = Handlers.find(UpperAscii(handlerName));
        if (it == Handlers.end()) throw Exception("报表脚本中没有过程：" + handlerName);
        for (const auto& s : it->second) Exec(*s);
    }
    void Exec(const Statement& s) {
        switch (s.Kind) {
        case Statement::Assign:
            // The right side is evaluated before the entry is created, so an expression that names
            // an unset variable does not find an empty one.
            Vars[UpperAscii(s.Name)] = report::Evaluate(s.Expr, *this);
            break;
        case Statement::If:
            if (report::Evaluate(s.Expr, *this).AsBool())
                for (const auto& b : s.Body) Exec(*b);
            break;
        case Statement::Block:
            for (const auto& b : s.Body) Exec(*b);
            break;
        // Only notes the request. LayPage acts on it after the last data row, and a later Fill
        // replaces an earlier one.
        case Statement::Fill:
            FillBand = s.Name;
            FillReserve = report::Evaluate(s.Expr, *this).AsNumber();
            FillAsked = true;
            break;
        }
    }

    // ---- layout ----
    std::vector<PreparedPage>* Out = nullptr;
    // The template page being laid out; null outside Prepare.
    const Page* P = nullptr;
    // Y is where the next band goes, measured from the sheet's top edge. Bottom is the edge of the
    // lower margin; the room for footers is not yet taken off it.
    double Y = 0, Bottom = 0;
    // Set again for every template page, so the report title prints on the first sheet of each.
    bool FirstOfReport = true;

    // Used by Measure and DrawPage alike, so a text is measured in the font it is drawn in.
    static QFont MakeFont(const Font& f) {
        QFont q(QString::fromUtf8(MapFontFamily(f.Name)));
        // Points become pixels at 96 per inch: 9 pt gives 12 and 10.5 pt gives 14. A pixel size
        // does not depend on the device's resolution, and Qt wants it above zero.
        q.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Size * 96.0 / 72.0))));
        q.setBold(f.Bold);
        q.setItalic(f.Italic);
        return q;
    }
    static int QtAlign(HAlign h, VAlign v) {
        int a = h == HAlign::Center ? Qt::AlignHCenter : h == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
        a |= v == VAlign::Center ? Qt::AlignVCenter : v == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignTop;
        return a;
    }

    // Item positions count from the band's top left corner until Put moves them onto the page.
    struct Laid {
        double Height = 0;
        std::vector<PreparedItem> Items;
    };
    // The height a stretched text needs in its width, measured once a prepare.
    double Measure(const Object& o, const std::string& text) {
        // The key must hold everything that changes the height; a new font or wrapping property
        // belongs in it too. The \x01 marks keep neighbours apart, so width 10 with text "5"
        // differs from width 105.
        std::string key = o.Font.Name + '\x01' + Fmt(o.Font.Size) + (o.Font.Bold ? "b" : "") + (o.Font.Italic ? "i" : "") +
                           '\x01' + Fmt(o.Width) + '\x01' + std::to_string(static_cast<int>(o.HAlign)) + '\x01' + text;
        auto it = Measured.find(key);
        if (it != Measured.end()) return it->second;
        QFontMetricsF fm(MakeFont(o.Font));
        // The 4 units off the width are the insets of 2 that DrawPage leaves on each side: a box
        // 100 wide wraps at 96. The huge height lets the text run on as far as it needs.
        const QRectF need = fm.boundingRect(QRectF(0, 0, std::max(1.0, o.Width - 4), 1e6),
                                            Qt::TextWordWrap | QtAlign(o.HAlign, VAlign::Top), QString::fromStdString(text));
        return Measured.emplace(std::move(key), need.height() + 4).first->second;
    }

    // The band laid out with the current rows; a band bounded to maxHeight
    // (never below its own height) has its stretched texts cut there.
    Laid LayBand(const Band& b, bool blank, double maxHeight = std::numeric_limits<double>::infinity()) {
        Laid l;
        // The template height is the least the band takes; what the objects need can only add to
        // it.
        l.Height = b.Height;
        for (const auto& o : b.Objects) {
            PreparedItem it;
            it.Kind = o.Kind;
            it.Rect = QRectF(o.Left, o.Top, o.Width, o.Height);
            it.Font = o.Font;
            it.HAlign = o.HAlign;
            it.VAlign = o.VAlign;
            it.Frame = o.Frame;
            it.FrameWidth = o.FrameWidth;
            it.Band = b.Kind;
            if (o.Kind == okText && !blank) {
                it.Text = ObjectText(o);
                // Stretching only enlarges: a text shorter than its box keeps the height it was
                // given.
                if (o.Stretch && !it.Text.empty()) {
                    const double h = Measure(o, it.Text);
                    if (h > o.Height) it.Rect.setHeight(h);
                }
            } else if (o.Kind == okPicture && !blank) {
                if (!o.DataSet.empty() && !o.DataField.empty()) {
                    const Value v = FieldValue(o.DataSet, o.DataField);
                    // A masked picture stays empty, but its item is kept so that its frame still
                    // prints.
                    if (!v.Masked) it.Picture.loadFromData(QByteArray::fromStdString(v.Str));
                } else if (!o.PictureData.empty()) {
                    it.Picture.loadFromData(QByteArray::fromStdString(o.PictureData));
                }
            } else if (o.Kind == okPicture) {
                // A blank line leaves pictures out altogether, while texts stay as empty items
                // that draw the frames of the cells.
                continue;
            }
            // An object placed below the band's lower edge makes the band taller too, not only a
            // stretched text.
            l.Height = std::max(l.Height, it.Rect.bottom());
            l.Items.push_back(std::move(it));
        }
        // With a band of 26, a limit of 40 and a text needing 60, the band and the text both end
        // at 40. Below the band's own height the limit has no effect.
        const double cap = std::max(maxHeight, b.Height);
        if (l.Height > cap) {
            l.Height = cap;
            for (auto& it : l.Items)
                if (it.Kind == okText && it.Rect.top() < cap && it.Rect.bottom() > cap) it.Rect.setBottom(cap);
        }
        // Stretched texts of one band line grow together (framed cells stay even).
        for (auto& it : l.Items) {
            // In a band of 26 where one cell grew to 58, a neighbour ending at 26 is pulled down
            // to 58 as well. A text that ends more than half a unit above the band's bottom keeps
            // its size.
            const double grow = l.Height - b.Height;
            if (grow > 0 && it.Kind == okText && it.Rect.bottom() >= b.Height - 0.5 &&
                it.Rect.bottom() < l.Height)
                it.Rect.setBottom(l.Height);
        }
        return l;
    }
    // Shifts the items to the left margin and the current Y, then moves Y below the band. The
    // items are moved out, so a Laid can be put once, and StartPage must have added a page first.
    void Put(Laid& l) {
        const double x0 = P->LeftMargin * kUnitsPerMm;
        for (auto& it : l.Items) {
            it.Rect.translate(x0, Y);
            Out->back().Items.push_back(std::move(it));
        }
        Y += l.Height;
    }
    // The page's visible bands by kind, in the template's order, and their heights.
    std::array<std::vector<const Band*>, kBandKinds> Kinds;
    std::array<double, kBandKinds> KindHeights{};
    // Hidden bands are left out here, so they neither print nor reserve room. The lists hold
    // pointers into the template page, whose bands must not change while it is laid out.
    void SortBands() {
        for (auto& v : Kinds) v.clear();
        KindHeights.fill(0);
        for (const auto& b : P->Bands)
            if (b.Visible) {
                Kinds[static_cast<size_t>(b.Kind)].push_back(&b);
                KindHeights[static_cast<size_t>(b.Kind)] += b.Height;
            }
    }
    const std::vector<const Band*>& All(BandKind k) const { return Kinds[static_cast<size_t>(k)]; }
    double Heights(BandKind k) const { return KindHeights[static_cast<size_t>(k)]; }
    // The template height of the footers, kept free at the foot of each page.
    double Reserve() const { return Heights(BandKind::PageFooter) + Heights(BandKind::ColumnFooter); }

    // The data bands: the detail bands when there are any, else the master bands.
    const std::vector<const Band*>& DataBands() const {
        // One visible detail band is enough to leave the master bands unprinted.
        const auto& detail = All(BandKind::DetailData);
        return detail.empty() ? All(BandKind::MasterData) : detail;
    }
    ReportDataSet* DataSetOf(const Band* b) {
        // Null stands for a band without a dataset, which prints once; a dataset name that is not
        // registered throws.
        if (!b || b->DataSet.empty()) return nullptr;
        return DataSet(b->DataSet);
    }

    // While set, StartPage repeats the data headers at the top of each new page.
    bool InData = false;
    // The rows printed on the current page run from PageFirstRow to CurRow, which is -1 before the
    // first row. EndPage takes its sums from them.
    int PageFirstRow = 0, CurRow = -1;
    // What the bands above the data (page headers, data headers) may still grow
    // by on this page: together they take at most half of it.
    double TopExtra = 0;

    // A band printed on every page above the data, grown by what TopExtra leaves.
    void LayTop(const Band& b) {
        auto l = LayBand(b, false, b.Height + TopExtra);
        // The allowance is shared, first come first served: with 100 left, a header growing by 60
        // leaves 40 for the next.
        TopExtra -= std::max(0.0, l.Height - b.Height);
        Put(l);
    }

    // The order matters. The page is added and counted first, then OnBeforePrint runs, so the
    // title and headers can show the new page number and what the script has set.
    void StartPage() {
        PreparedPage pg;
        pg.Width = P->Width() * kUnitsPerMm;
        pg.Height = P->Height() * kUnitsPerMm;
        Out->push_back(std::move(pg));
        ++PageNo;
        Y = P->TopMargin * kUnitsPerMm;
        // An endless page gets a bottom no band reaches, so Fit never breaks it; EndPage works out
        // its real height.
        Bottom = P->Endless ? 1e12 : (P->Height() - P->BottomMargin) * kUnitsPerMm;
        auto ev = P->Events.find("OnBeforePrint");
        if (ev != P->Events.end()) Run(ev->second);
        if (FirstOfReport) {
            FirstOfReport = false;
            for (const Band* t : All(BandKind::ReportTitle)) {
                auto l = LayBand(*t, false);
                Put(l);
            }
        }
        // With 1000 between the margins and 100 reserved for footers, half of the remaining 900 is
        // 450. Headers of 50 and 30 leave 370 to grow by.
        TopExtra = std::max(0.0, (Bottom - P->TopMargin * kUnitsPerMm - Reserve()) / 2 - Heights(BandKind::PageHeader) -
                                     Heights(BandKind::Header));
        for (const Band* h : All(BandKind::PageHeader)) LayTop(*h);
        if (InData)
            for (const Band* h : All(BandKind::Header)) LayTop(*h);
        // CurRow is the last row already printed, so the new page starts with the one after it.
        PageFirstRow = CurRow + 1;
    }
    // Column footers follow the last band directly, while page footers are set at the foot of the
    // page. Both see sums over this page's rows only.
    void EndPage() {
        SumFirst = PageFirstRow;
        SumLast = CurRow;
        for (const Band* c : All(BandKind::ColumnFooter)) {
            auto l = LayBand(*c, false);
            Put(l);
        }
        const auto& footers = All(BandKind::PageFooter);
        // Places the page footers so that their template heights end at the lower margin. On an
        // endless page they simply follow the content.
        if (!footers.empty() && !P->Endless)
            Y = (P->Height() - P->BottomMargin) * kUnitsPerMm - Heights(BandKind::PageFooter);
        for (const Band* f : footers) {
            auto l = LayBand(*f, false);
            Put(l);
        }
        // The height of an endless page is known only now that its footers are placed.
        if (P->Endless) Out->back().Height = Y + P->BottomMargin * kUnitsPerMm;
        // The page's bands are laid out by now, so a variable set here shows from the next page
        // on.
        auto ev = P->Events.find("OnAfterPrint");
        if (ev != P->Events.end()) Run(ev->second);
    }
    void Fit(double h) {
        // The 0.01 absorbs rounding, so a band that fills the page exactly still fits. With Bottom
        // at 1000, 60 reserved and Y at 900, a height of 40 stays and 41 starts a new page.
        if (Y + h <= Bottom - Reserve() + 0.01) return;
        if (Y <= P->TopMargin * kUnitsPerMm + 0.01) return;  // an empty page takes what comes
        // EndPage must come first: it adds the footers to the last page in the list and needs the
        // row range that StartPage resets.
        EndPage();
        StartPage();
    }
    void RunBandEvent(const Band& b, const char* ev) {
        auto it = b.Events.find(ev);
        if (it != b.Events.end()) Run(it->second);
    }

    // Every band of a kind prints, in the template's order; the data bands one
    // after another, each over the rows of its own dataset.
    void LayPage(const Page& page) {
        // The loops below find their bands through P and the lists SortBands fills, so both are
        // set before anything is laid out.
        P = &page;
        SortBands();
        FirstOfReport = true;
        InData = false;
        CurRow = -1;
        const std::vector<const Band*>& data = DataBands();
        // The rows are gathered before printing, so that a SUM in a title or header can be
        // evaluated with the list in place and the count of rows is known.
        Rows.clear();
        SharedRows = false;
        std::set<ReportDataSet*> sets;
        for (size_t j = 0; j < data.size(); ++j) {
            const int band = static_cast<int>(j);
            if (ReportDataSet* ds = DataSetOf(data[j])) {
                if (!sets.insert(ds).second) SharedRows = true;
                // RowCount has already applied the dataset's range. The filter gets the record's
                // index, so records left out leave gaps in Rec but not in Rows.
                for (int i = 0, n = ds->RowCount(); i < n; ++i)
                    if (!ds->RowFilter || ds->RowFilter(i)) Rows.push_back({ds, i, band});
            } else {
                // A band without a dataset gets one row with no record, so it prints once.
                Rows.push_back({nullptr, -1, band});
            }
        }
        const int rows = static_cast<int>(Rows.size());
        StartPage();
        // Set only after the first StartPage, which would otherwise print the data headers that
        // the loop below prints.
        InData = !data.empty();
        for (const Band* h : All(BandKind::Header)) {
            Fit(h->Height);
            LayTop(*h);
        }
        for (int i = 0; i < rows; ++i) {
            const RowRef& r = Rows[static_cast<size_t>(i)];
            // The record must be current before LayBand, which reads fields from the table's
            // present position.
            if (r.Set) r.Set->Table->MoveTo(r.Rec);
            // Three rows of the first band count 1, 2, 3, and the first row of the next band
            // starts at 1 again.
            Line = i > 0 && Rows[static_cast<size_t>(i) - 1].Band == r.Band ? Line + 1 : 1;
            // In a data band SUM is a running total, from the first row of the report page up to
            // this one.
            SumFirst = 0;
            SumLast = i;
            const Band& band = *data[static_cast<size_t>(r.Band)];
            auto l = LayBand(band, false);
            // The band's texts are already expanded, so variables changed here show in later
            // bands, not in this one.
            RunBandEvent(band, "OnAfterCalcHeight");
            Fit(l.Height);
            // Set only after Fit. If row 10 starts a new page, the footers of the old page sum up
            // to row 9 and the new page begins at row 10.
            CurRow = i;
            Put(l);
            RunBandEvent(band, "OnAfterPrint");
        }
        // Only the data bands are searched, and the first with the requested name is taken.
        const Band* fill = nullptr;
        for (const Band* b : data)
            if (FillAsked && !fill && UpperAscii(FillBand) == UpperAscii(b->Name)) fill = b;
        if (fill && !P->Endless) {
            // At least 1, so that a band without height still moves Y and the loop ends.
            const double h = std::max(1.0, fill->Height);
            // With 500 usable, Y at 400, a reserve of 50 and lines of 26, two lines are added: at
            // 452 the next 50 would reach 502.
            while (Y + std::max(FillReserve, h) <= Bottom - Reserve() + 0.01) {
                auto l = LayBand(*fill, true);
                // Holds the step at the band's own height, even when an object reaches below it.
                l.Height = h;
                Put(l);
            }
        }
        // A page started by the closing bands has no data rows, so it gets no data headers.
        InData = false;
        for (BandKind k : {BandKind::GroupFooter, BandKind::Footer, BandKind::Summary})
            for (const Band* b : All(k)) {
                // All the rows, again after a page's footers summed its own.
                SumFirst = 0;
                SumLast = rows - 1;
                auto l = LayBand(*b, false);
                Fit(l.Height);
                Put(l);
            }
        CurRow = rows - 1;
        // On a page that only closing bands started, PageFirstRow is one past CurRow, so SUM in
        // its footers gives 0.
        EndPage();
    }
};

Report::Report() : engine_(std::make_unique<Engine>()) { engine_->R = this; }
// Defined here because unique_ptr needs the complete Engine type to delete it.
Report::~Report() = default;

// Registered datasets and script variables are left as they are.
void Report::Clear() {
    Pages.clear();
    Script.clear();
    prepared_.clear();
}

// Creates the first page when there is none, so the result can be used at once. The reference
// leads into Pages and must not be kept while pages are added or removed.
Page& Report::MainPage() {
    if (Pages.empty()) {
        Pages.emplace_back();
        Pages.back().Name = NewName("Page");
        Pages.back().BottomMargin = 13;
    }
    return Pages.front();
}

// Pages, bands and objects share one set of names. The lowest free number is taken: with Page1 and
// Page3 in use the result is Page2.
std::string Report::NewName(const std::string& prefix) const {
    std::set<std::string> used;
    for (const auto& p : Pages) {
        used.insert(p.Name);
        for (const auto& b : p.Bands) {
            used.insert(b.Name);
            for (const auto& o : b.Objects) used.insert(o.Name);
        }
    }
    for (int i = 1;; ++i) {
        const std::string n = prefix + std::to_string(i);
        if (!used.count(n)) return n;
    }
}

// Only the pointer is stored, so the dataset must outlive its use by the report. A dataset with a
// known name takes the earlier one's place; null is ignored.
void Report::AddDataSet(ReportDataSet* ds) {
    if (!ds) return;
    for (auto*& d : dataSets_)
        if (UpperAscii(d->UserName) == UpperAscii(ds->UserName)) {
            d = ds;
            return;
        }
    dataSets_.push_back(ds);
}

// Names match without regard to ASCII case; null means there is none.
ReportDataSet* Report::FindDataSet(const std::string& userName) const {
    for (auto* d : dataSets_)
        if (UpperAscii(d->UserName) == UpperAscii(userName) || d->UserName == userName) return d;
    return nullptr;
}

// ---- XML ----

void Report::CheckForeign(const std::string& xml) {
    // Only checks: the report itself is not touched. It is stricter than LoadFromString, which
    // passes over attributes it does not know.
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) throw EReportFormat();
    const auto root = doc.child("Report");
    if (!root) throw EReportFormat();
    // A template without a version is accepted.
    if (const auto v = root.attribute("version")) {
        int version = 0;
        const std::string text = v.as_string();
        const auto r = std::from_chars(text.data(), text.data() + text.size(), version);
        // The whole text must be a number of at least 1: an empty value, "2x" and "0" are all
        // refused.
        if (r.ec != std::errc() || r.ptr != text.data() + text.size() || version < 1)
            throw EReportFormat("（属性 version 无效）");
        if (version > kFormatVersion)
            throw EReportFormat("（格式版本" + text + "比本程序能读的版本" + std::to_string(kFormatVersion) +
                                "新，请升级程序）");
    }
    // The attributes each element takes; a page's and a band's events ("On...") besides.
    static const std::map<std::string, std::set<std::string>> known = {
        {"Report", {"version"}},
        {"Script", {}},
        {"Page", {"name", "paper", "width", "height", "orientation", "left", "top", "right", "bottom", "endless", "duplex"}},
        {"Band", {"kind", "name", "height", "visible", "dataset"}},
        {"Text", {"name", "left", "top", "width", "height", "dataset", "field", "format", "font", "size", "bold", "italic",
                  "halign", "valign", "frame", "framewidth", "stretch"}},
        {"Line", {"name", "left", "top", "width", "height", "dataset", "field", "format", "frame", "framewidth"}},
        {"Picture", {"name", "left", "top", "width", "height", "dataset", "field", "format", "frame", "framewidth"}},
    };
    // Walks the tree from the root, testing each known element's attributes before going down to
    // its children. It is a std::function because the lambda calls itself.
    std::function<void(const pugi::xml_node&)> check = [&](const pugi::xml_node& n) {
        const auto it = known.find(n.name());
        if (it == known.end()) return;  // not read; refused where it matters when loaded
        const bool events = it->first == "Page" || it->first == "Band";
        for (const auto& a : n.attributes()) {
            const std::string name = a.name();
            // Event names are not listed one by one: any attribute of a page or band that begins
            // with "On" passes.
            if (it->second.count(name) || (events && name.rfind("On", 0) == 0)) continue;
            throw EReportFormat("（" + it->first + "的未知属性：" + text::Excerpt(name, 40) + "）");
        }
        for (const auto& c : n.children())
            if (c.type() == pugi::node_element) check(c);
    };
    check(root);
}

void Report::LoadFromString(const std::string& xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
        throw EReportFormat();
    const auto root = doc.child("Report");
    if (!root) throw EReportFormat();
    // Everything is built in this local list and moved into the report at the end, so a template
    // refused halfway leaves the loaded one as it was.
    std::vector<Page> pages;
    for (auto pn : root.children("Page")) {
        Page p;
        p.Name = pn.attribute("name").as_string("Page1");
        p.PaperSize = pn.attribute("paper").as_int(9);
        p.PaperWidth = Dbl(pn, "width", 210);
        p.PaperHeight = Dbl(pn, "height", 297);
        if (p.PaperWidth < 20 || p.PaperHeight < 20 || p.PaperWidth > 5000 || p.PaperHeight > 5000)
            throw EReportFormat("（纸张大小无效）");
        p.Landscape = std::string(pn.attribute("orientation").as_string()) == "landscape";
        p.LeftMargin = DblIn(pn, "left", 10, 0, 5000);
        p.TopMargin = DblIn(pn, "top", 10, 0, 5000);
        p.RightMargin = DblIn(pn, "right", 10, 0, 5000);
        p.BottomMargin = DblIn(pn, "bottom", 10, 0, 5000);
        // Each margin may be in range on its own while together they leave nothing to print on.
        if (!p.HasPrintableArea()) throw EReportFormat("（页边距太大，没有可打印的区域）");
        p.Endless = pn.attribute("endless").as_bool();
        p.Duplex = pn.attribute("duplex").as_bool();
        // Events are kept under the name the template gives, known or not, and SaveToString writes
        // them back.
        for (auto a : pn.attributes())
            if (std::string(a.name()).rfind("On", 0) == 0) p.Events[a.name()] = a.value();
        for (auto bn : pn.children("Band")) {
            Band b;
            // A band without a kind is refused as well, since "" matches no name.
            if (!BandKindFromName(bn.attribute("kind").as_string(), b.Kind))
                throw EReportFormat(std::string("（未知的数据带：") + bn.attribute("kind").as_string() + "）");
            // The name goes into the common report script: one it can name.
            b.Name = bn.attribute("name").as_string();
            if (!b.Name.empty() && !IsScriptName(b.Name)) throw EReportFormat("（数据带名称“" + b.Name + "”无效）");
            b.Height = Dbl(bn, "height", 26);
            if (b.Height < 0 || b.Height > 10000) throw EReportFormat("（数据带高度无效）");
            b.Visible = bn.attribute("visible").as_bool(true);
            b.DataSet = bn.attribute("dataset").as_string();
            for (auto a : bn.attributes())
                if (std::string(a.name()).rfind("On", 0) == 0) b.Events[a.name()] = a.value();
            // The default parse drops comments and blank text, so whatever else is not one of the
            // three tags is refused, loose text included.
            for (auto on : bn.children()) {
                Object o;
                const std::string tag = on.name();
                if (tag == "Text") o.Kind = okText;
                else if (tag == "Line") o.Kind = okLine;
                else if (tag == "Picture") o.Kind = okPicture;
                else throw EReportFormat("（未知的对象：" + tag + "）");
                o.Name = on.attribute("name").as_string();
                o.Left = DblIn(on, "left", 0, -kMaxUnits, kMaxUnits);
                o.Top = DblIn(on, "top", 0, -kMaxUnits, kMaxUnits);
                // Sizes may be negative: a line runs from its rectangle's top left to its bottom
                // right, so it can then run left or up.
                o.Width = DblIn(on, "width", 100, -kMaxUnits, kMaxUnits);
                o.Height = DblIn(on, "height", 26, -kMaxUnits, kMaxUnits);
                o.DataSet = on.attribute("dataset").as_string();
                o.DataField = on.attribute("field").as_string();
                o.Format = on.attribute("format").as_string();
                o.Font.Name = on.attribute("font").as_string("宋体");
                o.Font.Size = Dbl(on, "size", 9);
                if (o.Font.Size <= 0 || o.Font.Size > 500) throw EReportFormat("（字号无效）");
                o.Font.Bold = on.attribute("bold").as_bool();
                o.Font.Italic = on.attribute("italic").as_bool();
                const std::string ha = Word(on, "halign", {"left", "center", "right"}),
                                  va = Word(on, "valign", {"top", "center", "bottom"});
                // The words have been checked, so the last branch covers both the default and the
                // explicit "left" or "top".
                o.HAlign = ha == "center" ? HAlign::Center : ha == "right" ? HAlign::Right : HAlign::Left;
                o.VAlign = va == "center" ? VAlign::Center : va == "bottom" ? VAlign::Bottom : VAlign::Top;
                const std::string frame = on.attribute("frame").as_string();
                if (frame != "all" && frame.find_first_not_of("LTRB") != std::string::npos)
                    throw EReportFormat("（属性 frame 无效）");
                o.Frame = FrameOf(frame);
                o.FrameWidth = DblIn(on, "framewidth", 1, 0, 100);
                o.Stretch = on.attribute("stretch").as_bool();
                if (o.Kind == okPicture) {
                    // Qt's decoder skips characters outside the Base64 alphabet, so line breaks in
                    // the data do no harm. The image itself is decoded at layout.
                    const QByteArray raw = QByteArray::fromBase64(QByteArray(on.child_value()));
                    o.PictureData.assign(raw.constData(), raw.size());
                } else if (o.Kind == okText) {
                    o.Text = on.child_value();
                    try {
                        // The result is dropped. Parsing here makes a broken expression fail at
                        // load and not in the middle of a Prepare.
                        ParseText(o.Text);
                    } catch (const EReportFormat&) {
                        throw;
                    }
                }
                b.Objects.push_back(std::move(o));
            }
            p.Bands.push_back(std::move(b));
        }
        pages.push_back(std::move(p));
    }
    if (pages.empty()) throw EReportFormat("（没有报表页）");
    // A band without a name gets one of its kind, unique in the report.
    std::set<std::string> names;
    // The given names are collected first, so that a generated name cannot take one that occurs
    // further down.
    for (const auto& p : pages)
        for (const auto& b : p.Bands) names.insert(b.Name);
    // With a band named Header1 present, two unnamed header bands become Header2 and Header3. The
    // insert both tests and reserves a name.
    for (auto& p : pages)
        for (auto& b : p.Bands)
            for (int i = 1; b.Name.empty(); ++i)
                if (const std::string n = BandKindName(b.Kind) + std::to_string(i); names.insert(n).second) b.Name = n;
    const std::string script = root.child_value("Script");
    ParseScript(script);  // refused when it is not ours
    // All checks are done by this point, so only now is the loaded report replaced.
    Pages = std::move(pages);
    Script = script;
    prepared_.clear();
    Modified = false;
}

// Collects the fields bound to objects, those in text expressions and those in the script, in that
// order. Repeats stay in the list, and names are given as written, not resolved through aliases.
std::vector<std::pair<std::string, std::string>> Report::FieldReferences() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::function<void(const NodePtr&)> node = [&](const NodePtr& n) {
        // A null node ends the walk, so callers may pass parts and statements that have no
        // expression.
        if (!n) return;
        if (n->Kind == Node::Field) out.emplace_back(n->A, n->B);
        for (const NodePtr& a : n->Args) node(a);
    };
    // Goes into the bodies of conditions and blocks as well, so fields read only in one branch are
    // included.
    std::function<void(const std::shared_ptr<Statement>&)> statement = [&](const std::shared_ptr<Statement>& st) {
        if (!st) return;
        node(st->Expr);
        for (const auto& b : st->Body) statement(b);
    };
    for (const auto& p : Pages)
        for (const auto& b : p.Bands)
            for (const auto& o : b.Objects) {
                if (!o.DataSet.empty() && !o.DataField.empty()) out.emplace_back(o.DataSet, o.DataField);
                if (o.Kind == okText)
                    for (const TextPart& part : ParseText(o.Text)) node(part.Expr);
            }
    for (const auto& [name, handler] : ParseScript(Script))
        for (const auto& st : handler) statement(st);
    return out;
}

// Optional attributes are written only when they differ from what LoadFromString assumes for a
// missing one. A default changed there must be changed here too, or saved templates change
// meaning.
std::string Report::SaveToString() const {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto root = doc.append_child("Report");
    root.append_attribute("version") = kFormatVersion;
    // CDATA keeps characters such as < and & in the script readable instead of escaped.
    if (!Script.empty()) root.append_child("Script").append_child(pugi::node_cdata).set_value(Script.c_str());
    for (const auto& p : Pages) {
        auto pn = root.append_child("Page");
        pn.append_attribute("name") = p.Name.c_str();
        pn.append_attribute("paper") = p.PaperSize;
        pn.append_attribute("width") = Fmt(p.PaperWidth).c_str();
        pn.append_attribute("height") = Fmt(p.PaperHeight).c_str();
        pn.append_attribute("orientation") = p.Landscape ? "landscape" : "portrait";
        pn.append_attribute("left") = Fmt(p.LeftMargin).c_str();
        pn.append_attribute("top") = Fmt(p.TopMargin).c_str();
        pn.append_attribute("right") = Fmt(p.RightMargin).c_str();
        pn.append_attribute("bottom") = Fmt(p.BottomMargin).c_str();
        if (p.Endless) pn.append_attribute("endless") = 1;
        if (p.Duplex) pn.append_attribute("duplex") = 1;
        for (const auto& [k, v] : p.Events) pn.append_attribute(k.c_str()) = v.c_str();
        for (const auto& b : p.Bands) {
            auto bn = pn.append_child("Band");
            bn.append_attribute("kind") = BandKindName(b.Kind);
            bn.append_attribute("name") = b.Name.c_str();
            bn.append_attribute("height") = Fmt(b.Height).c_str();
            // A missing attribute reads as visible, so only hidden bands carry one.
            if (!b.Visible) bn.append_attribute("visible") = 0;
            if (!b.DataSet.empty()) bn.append_attribute("dataset") = b.DataSet.c_str();
            for (const auto& [k, v] : b.Events) bn.append_attribute(k.c_str()) = v.c_str();
            for (const auto& o : b.Objects) {
                auto on = bn.append_child(o.Kind == okText ? "Text" : o.Kind == okLine ? "Line" : "Picture");
                on.append_attribute("name") = o.Name.c_str();
                on.append_attribute("left") = Fmt(o.Left).c_str();
                on.append_attribute("top") = Fmt(o.Top).c_str();
                on.append_attribute("width") = Fmt(o.Width).c_str();
                on.append_attribute("height") = Fmt(o.Height).c_str();
                if (!o.DataSet.empty()) on.append_attribute("dataset") = o.DataSet.c_str();
                if (!o.DataField.empty()) on.append_attribute("field") = o.DataField.c_str();
                if (!o.Format.empty()) on.append_attribute("format") = o.Format.c_str();
                // Font, alignment and stretch are written for texts only; other objects get the
                // loader's defaults when read back.
                if (o.Kind == okText) {
                    on.append_attribute("font") = o.Font.Name.c_str();
                    on.append_attribute("size") = Fmt(o.Font.Size).c_str();
                    if (o.Font.Bold) on.append_attribute("bold") = 1;
                    if (o.Font.Italic) on.append_attribute("italic") = 1;
                    on.append_attribute("halign") = AlignName(o.HAlign);
                    on.append_attribute("valign") = AlignName(o.VAlign);
                    if (o.Stretch) on.append_attribute("stretch") = 1;
                }
                if (o.Frame) on.append_attribute("frame") = FrameText(o.Frame).c_str();
                if (o.FrameWidth != 1) on.append_attribute("framewidth") = Fmt(o.FrameWidth).c_str();
                if (o.Kind == okText && !o.Text.empty()) on.text().set(o.Text.c_str());
                if (o.Kind == okPicture && !o.PictureData.empty())
                    on.text().set(QByteArray::fromStdString(o.PictureData).toBase64().constData());
            }
        }
    }
    std::ostringstream s;
    doc.save(s, "  ", pugi::format_default, pugi::encoding_utf8);
    return s.str();
}

void Report::LoadFromFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Exception("无法打开文件：" + path);
    std::ostringstream s;
    s << f.rdbuf();
    LoadFromString(s.str());
    // Set only once the template has loaded, so a failed load keeps the earlier file name.
    FileName = path;
}

// Being const, it leaves FileName and Modified for the caller to update.
void Report::SaveToFile(const std::string& path) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw Exception("无法写入文件：" + path);
    f << SaveToString();
    if (!f) throw Exception("无法写入文件：" + path);
}

// ---- running ----

void Report::Prepare() {
    // Checked again although loading does so, since pages can also be built or changed in code.
    for (const auto& p : Pages)
        if (!p.HasPrintableArea()) throw Exception("报表页面“" + p.Name + "”的页边距太大，没有可打印的区域！");
    auto& e = *engine_;
    e.Handlers = ParseScript(Script);
    e.TextCache.clear();
    e.Measured.clear();
    // A plain search of the object texts in any case. A mention outside an expression costs no
    // more than a second pass.
    bool needsTotal = false;
    for (const auto& p : Pages)
        for (const auto& b : p.Bands)
            for (const auto& o : b.Objects)
                if (UpperAscii(o.Text).find("TOTALPAGES") != std::string::npos) needsTotal = true;
    // The first pass finds the number of pages and the second prints it: after a first pass of 3
    // pages, TotalPages is 3 throughout the second.
    const int passes = DoublePass && needsTotal ? 2 : 1;
    std::vector<PreparedPage> out;
    for (int pass = 0; pass < passes; ++pass) {
        out.clear();
        // Both passes must start alike. Totals the script adds up in variables would otherwise
        // carry the first pass into the second.
        e.Vars.clear();
        e.PageNo = 0;
        e.FillAsked = false;
        e.Out = &out;
        for (const auto& p : Pages) e.LayPage(p);
        e.TotalPages = static_cast<int>(out.size());
    }
    // The engine must not keep a pointer to the local list, which is about to go.
    e.Out = nullptr;
    e.P = nullptr;
    // Replaced only when the layout has finished, so an error on the way leaves the earlier pages
    // in place.
    prepared_ = std::move(out);
}

// The values the last pass left, under upper-case names.
const std::map<std::string, Value>& Report::Variables() const { return engine_->Vars; }

// Runs with the engine's present state: the tables' current records and the variables, page number
// and row list left by the last Prepare.
Value Report::Evaluate(const std::string& expression) {
    return report::Evaluate(ParseExpression(expression), *engine_);
}

std::string Report::ExpandText(const std::string& text) { return engine_->Expand(text, {}); }

// Item positions are in units of 1/96 inch, and scale turns them into device units. Pages count
// from 0; a number out of range draws nothing, and nothing is prepared here.
void Report::DrawPage(QPainter& p, int page, double scale) const {
    // A text in its box: wrapped at words (a word longer than a line breaks
    // anywhere) and aligned as asked; a text taller than its box shows from its
    // first line, as many whole lines as the box holds, the rest cut.
    auto drawBoxed = [&p](const QRectF& box, const PreparedItem& it) {
        QString text = QString::fromStdString(it.Text);
        // QTextLayout does not break lines at '\n' but does at the line separator. The pair is
        // replaced first, or its '\r' would stay in the text.
        text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const QFont font = Engine::MakeFont(it.Font);
        // Given the target device, so that lines break by the metrics the text is drawn with.
        QTextLayout layout(text, font, p.device());
        QTextOption option(Qt::Alignment(Engine::QtAlign(it.HAlign, VAlign::Top)) & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        double height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            line.setPosition(QPointF(0, height));
            height += line.height();
            // The line that overflows is already in height, which makes fits false below. In a box
            // of 30 with lines of 14, height reaches 42 at the third; the text then starts at the
            // top and shows two lines.
            if (height > box.height() + 0.01) break;  // the lines below are cut
        }
        layout.endLayout();
        double top = box.top();
        const bool fits = height <= box.height() + 0.01;
        if (fits && it.VAlign == VAlign::Center) top += (box.height() - height) / 2;
        if (fits && it.VAlign == VAlign::Bottom) top += box.height() - height;
        // Narrows the clip already in force. The caller's save and restore undo it, or later items
        // would be clipped to this box.
        p.setClipRect(box, Qt::IntersectClip);
        p.setPen(Qt::black);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Whole lines only (the first one always, cut when the box is lower than a line).
            if (i > 0 && line.y() + line.height() > box.height() + 0.01) break;
            line.draw(&p, QPointF(box.left(), top));
        }
    };
    if (page < 0 || page >= PageCount()) return;
    p.save();
    p.scale(scale, scale);
    for (const auto& it : prepared_[page].Items) {
        QPen pen(Qt::black);
        // The width scales with the painter; a width of 0 is Qt's cosmetic pen, one pixel at any
        // scale.
        pen.setWidthF(it.FrameWidth);
        p.setPen(pen);
        if (it.Kind == okLine) {
            p.drawLine(it.Rect.topLeft(), it.Rect.bottomRight());
            continue;
        }
        if (it.Kind == okPicture) {
            if (!it.Picture.isNull()) {
                // Keeps the proportions and starts at the top left corner: a picture of 200 by 100
                // in a box of 50 by 50 is drawn 50 by 25.
                const QSizeF s = QSizeF(it.Picture.size()).scaled(it.Rect.size(), Qt::KeepAspectRatio);
                p.drawImage(QRectF(it.Rect.topLeft(), s), it.Picture);
            }
        } else if (!it.Text.empty()) {
            p.save();
            // Keeps the text off its frame. Measure allows for this inset, so a change here needs
            // one there.
            drawBoxed(it.Rect.adjusted(2, 1, -2, -1), it);
            p.restore();
        }
        // Frames are drawn after the content, so a picture does not cover its own border.
        const QRectF r = it.Rect;
        if (it.Frame & frLeft) p.drawLine(r.topLeft(), r.bottomLeft());
        if (it.Frame & frTop) p.drawLine(r.topLeft(), r.topRight());
        if (it.Frame & frRight) p.drawLine(r.topRight(), r.bottomRight());
        if (it.Frame & frBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
    }
    p.restore();
}

// Pages count from 1 and both ends are included; 0 or less leaves an end open. Of 5 pages, 2 to 3
// prints indexes 1 and 2, and an end of 99 stops at index 4.
void Report::Print(QPagedPaintDevice& device, int fromPage, int toPage) {
    if (prepared_.empty()) Prepare();
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? std::min(toPage, PageCount()) - 1 : PageCount() - 1;
    // Built page by page because template pages and endless pages differ in size. The margins are
    // 0 since the item positions already include them.
    auto layoutOf = [&](int i) {
        const auto& pg = prepared_[i];
        return QPageLayout(QPageSize(QSizeF(pg.Width / kUnitsPerMm, pg.Height / kUnitsPerMm), QPageSize::Millimeter),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    // A range that starts beyond the last page returns before the painter opens the device, so no
    // empty job is started.
    if (first > last) return;
    // A printer already printing (a preview's) keeps the layout it was given.
    auto* printer = dynamic_cast<QPrinter*>(&device);
    const bool fixed = printer && printer->printerState() == QPrinter::Active;
    // The first page's layout must be set before the painter begins on the device.
    if (!fixed) device.setPageLayout(layoutOf(first));
    QPainter p(&device);
    if (!p.isActive()) throw Exception("无法开始打印！");
    // Report units are 1/96 inch, so a device of 300 dpi gives a scale of 3.125.
    const double scale = device.logicalDpiX() / 96.0;
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            // Set before newPage, because a layout applies from the next page that is started.
            if (!fixed) device.setPageLayout(layoutOf(i));
            device.newPage();
        }
        DrawPage(p, i, scale);
    }
}

// A file that cannot be opened shows up as the exception Print throws when its painter does not
// start.
void Report::ExportPdf(const std::string& path) {
    QPdfWriter w(QString::fromStdString(path));
    w.setResolution(300);
    w.setCreator(QStringLiteral("qxClient"));
    Print(w);
}

// Pages count from 0, and a number out of range gives a null image. At 96 dpi one report unit is
// one pixel; 192 dpi doubles both sides.
QImage Report::RenderPage(int page, double dpi) {
    if (prepared_.empty()) Prepare();
    if (page < 0 || page >= PageCount()) return {};
    const auto& pg = prepared_[page];
    const double scale = dpi / 96.0;
    QImage img(static_cast<int>(pg.Width * scale), static_cast<int>(pg.Height * scale), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the page draws no background of its own.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawPage(p, page, scale);
    return img;
}

namespace {
// Working byte by byte is right for UTF-8: the escaped characters are ASCII and do not occur
// inside longer sequences.
std::string Html(const std::string& s) {
    std::string o;
    for (char c : s) {
        switch (c) {
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '&': o += "&amp;"; break;
        case '"': o += "&quot;"; break;
        case '\n': o += "<br>"; break;
        default: o += c;
        }
    }
    return o;
}
std::string Rtf(const std::string& s) {
    const QString q = QString::fromStdString(s);
    std::string o;
    for (QChar c : q) {
        const ushort u = c.unicode();
        // These three have a meaning in RTF and need a backslash in front.
        if (u == '\\' || u == '{' || u == '}') o += '\\', o += static_cast<char>(u);
        else if (u == '\n') o += "\\line ";
        else if (u < 128) o += static_cast<char>(u);
        else o += "\\u" + std::to_string(static_cast<short>(u)) + "?";
    }
    return o;
}
}  // namespace

void Report::ExportHtml(const std::string& path) {
    // Prepared before the file is opened, so an error in the report does not empty an existing
    // file.
    if (prepared_.empty()) Prepare();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw Exception("无法写入文件：" + path);
    f << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body style=\"background:#ccc\">\n";
    for (const auto& pg : prepared_) {
        f << "<div style=\"position:relative;background:#fff;margin:8px auto;width:" << pg.Width
          << "px;height:" << pg.Height << "px\">\n";
        for (const auto& it : pg.Items) {
            // Lines and pictures are not exported; only texts and their frames are.
            if (it.Kind != okText) continue;
            std::string border;
            if (it.Frame & frLeft) border += "border-left:1px solid #000;";
            if (it.Frame & frTop) border += "border-top:1px solid #000;";
            if (it.Frame & frRight) border += "border-right:1px solid #000;";
            if (it.Frame & frBottom) border += "border-bottom:1px solid #000;";
            // Report units serve as CSS pixels, both being 1/96 inch. The border-box sizing keeps
            // the frame within the item's width and height, so neighbouring cells do not shift.
            f << "<div style=\"position:absolute;box-sizing:border-box;left:" << it.Rect.left()
              << "px;top:" << it.Rect.top() << "px;width:" << it.Rect.width() << "px;height:" << it.Rect.height()
              << "px;font-size:" << it.Font.Size << "pt;" << (it.Font.Bold ? "font-weight:bold;" : "")
              << "text-align:" << AlignName(it.HAlign) << ";" << border << "\">" << Html(it.Text) << "</div>\n";
        }
        f << "</div>\n";
    }
    f << "</body></html>\n";
    if (!f) throw Exception("无法写入文件：" + path);
}

// Rebuilds table rows from the positions on the page for the formats without free placement. Each
// row holds the texts of one printed line from left to right.
std::vector<std::vector<std::string>> Report::BandLines() {
    if (prepared_.empty()) Prepare();
    std::vector<std::vector<std::string>> rows;
    for (const auto& pg : prepared_) {
        std::vector<const PreparedItem*> items;
        // Empty texts stay in, so that an empty cell does not pull those to its right one column
        // over.
        for (const auto& it : pg.Items)
            if (it.Kind == okText) items.push_back(&it);
        std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) {
            // Tops no more than 2 units apart count as one line, so cells set slightly unevenly
            // are ordered by their left edge.
            if (std::fabs(a->Rect.top() - b->Rect.top()) > 2) return a->Rect.top() < b->Rect.top();
            return a->Rect.left() < b->Rect.left();
        });
        // Far above any item, so the first text of each page opens a new row.
        double top = -1e9;
        for (auto* it : items) {
            // Compared with the first text of the row, not the one before: tops of 100, 101 and
            // 130 give two rows.
            if (std::fabs(it->Rect.top() - top) > 2) {
                rows.emplace_back();
                top = it->Rect.top();
            }
            rows.back().push_back(it->Text);
        }
    }
    return rows;
}

void Report::ExportRtf(const std::string& path) {
    // Gathered before the file is opened, so a failing Prepare leaves an existing file alone.
    const auto rows = BandLines();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw Exception("无法写入文件：" + path);
    f << "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil SimSun;}}\\f0\\fs18\n";
    for (const auto& r : rows) {
        // A tab goes between cells, not before the first.
        for (size_t i = 0; i < r.size(); ++i) f << (i ? "\\tab " : "") << Rtf(r[i]);
        f << "\\par\n";
    }
    f << "}\n";
    if (!f) throw Exception("无法写入文件：" + path);
}

void Report::ExportXlsx(const std::string& path) {
    const auto rows = BandLines();
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb) throw Exception("无法写入文件：" + path);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& t = rows[r][c];
            const auto num = TryStrToFloat(t);
            // Only text made of digits, points and minus signs becomes a number cell. "1,234",
            // "50%" and "1e5" stay text as printed.
            if (num && !t.empty() && t.find_first_not_of("0123456789.-") == std::string::npos)
                worksheet_write_number(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), *num, nullptr);
            else
                worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), t.c_str(), nullptr);
        }
    // The library writes the file and frees the workbook in this call, so a path that cannot be
    // written is reported here.
    if (workbook_close(wb) != LXW_NO_ERROR) throw Exception("无法写入文件：" + path);
}

}  // namespace qx::report
