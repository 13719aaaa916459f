// Report templates of our own XML format and the engine that lays them out
// over data tables and draws them with QPainter (printer, PDF, image).
// Lengths of objects and bands are in 1/96 inch; page sizes and margins in mm.
// UI thread only (text measuring needs a Qt GUI application).
#pragma once
#include <QImage>
#include <QRectF>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qxException.h"
#include "qxFormat.h"
#include "qxVariant.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace qx::data {
class DataTable;
}

namespace qx::report {

// A file or blob that is not a template of ours.
class EReportFormat : public Exception {
public:
    EReportFormat() : Exception("不是有效的报表格式文件！") {}
    explicit EReportFormat(const std::string& detail) : Exception("不是有效的报表格式文件！" + detail) {}
};

constexpr double kUnitsPerMm = 96.0 / 25.4;
// The least width and height a page's margins leave to print on, in mm.
constexpr double kMinPrintableMm = 10;

enum class BandKind { ReportTitle, PageHeader, Header, MasterData, DetailData, ColumnFooter, GroupFooter, Footer,
                      Summary, PageFooter };
constexpr size_t kBandKinds = 10;
const char* BandKindName(BandKind k);
// The Chinese label the designer shows.
const char* BandKindCaption(BandKind k);
bool BandKindFromName(const std::string& name, BandKind& k);

enum Frame { frNone = 0, frLeft = 1, frTop = 2, frRight = 4, frBottom = 8, frAll = 15 };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct Font {
    std::string Name = "宋体";
    double Size = 9;  // points
    bool Bold = false, Italic = false;
};

enum ObjectKind { okText, okLine, okPicture };

struct Object {
    ObjectKind Kind = okText;
    std::string Name;
    double Left = 0, Top = 0, Width = 100, Height = 26;
    std::string Text;  // [expressions] inside
    std::string DataSet, DataField;  // a bound text or picture; the field by its alias
    std::string Format;              // number or date pattern of bound values
    report::Font Font;
    report::HAlign HAlign = report::HAlign::Left;
    report::VAlign VAlign = report::VAlign::Top;
    int Frame = frNone;
    double FrameWidth = 1;
    bool Stretch = false;
    std::string PictureData;  // PNG bytes of an embedded picture
};

struct Band {
    BandKind Kind = BandKind::MasterData;
    std::string Name;
    double Height = 26;
    bool Visible = true;
    std::string DataSet;  // data bands: the report dataset by user name
    std::map<std::string, std::string> Events;  // "OnAfterPrint" -> handler
    std::vector<Object> Objects;
};

struct Page {
    std::string Name = "Page1";
    int PaperSize = 9;  // 9: A4; 256: user size
    double PaperWidth = 210, PaperHeight = 297;
    bool Landscape = false;
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
    bool Endless = false;
    bool Duplex = false;
    std::map<std::string, std::string> Events;
    std::vector<Band> Bands;
    // Width and height with the orientation applied, in mm.
    double Width() const { return Landscape ? PaperHeight : PaperWidth; }
    double Height() const { return Landscape ? PaperWidth : PaperHeight; }
    // Printable width in report units (W of the template creators).
    double PrintableWidth() const { return (Width() - LeftMargin - RightMargin) * kUnitsPerMm; }
    // Whether the margins leave an area to print on, kMinPrintableMm each way.
    bool HasPrintableArea() const {
        return Width() - LeftMargin - RightMargin >= kMinPrintableMm && Height() - TopMargin - BottomMargin >= kMinPrintableMm;
    }
    // The first band of the kind (every band of a kind prints, in order).
    Band* FindBand(BandKind k);
    const Band* FindBand(BandKind k) const;
};

// A data table offered to the report under a user name with Chinese aliases
// (field=alias). Masked fields answer "***" wherever the report reads them.
class ReportDataSet {
public:
    ReportDataSet() = default;
    ReportDataSet(std::string userName, data::DataTable* table) : UserName(std::move(userName)), Table(table) {}
    std::string UserName;
    data::DataTable* Table = nullptr;  // not owned
    std::vector<std::pair<std::string, std::string>> Aliases;
    int RangeEnd = -1;  // rows used; -1: all
    // Rows printed (by record number); empty: every row.
    std::function<bool(int recNo)> RowFilter;
    void SetAliasLines(const std::vector<std::string>& lines);
    void AddAlias(const std::string& field, const std::string& alias);
    // The field name of an alias (or the name itself when it is a field).
    std::string FieldOfAlias(const std::string& alias) const;
    std::string AliasOfField(const std::string& field) const;
    void Mask(const std::string& field) { masked_.insert(Upper(field)); }
    void ClearMasks() { masked_.clear(); }
    bool IsMasked(const std::string& field) const { return masked_.count(Upper(field)) > 0; }
    int RowCount() const;

private:
    static std::string Upper(const std::string& s);
    std::set<std::string> masked_;
};

// A value of the expression language. Masked values stay masked through
// arithmetic, functions and formats.
struct Value {
    enum Type { Null, Number, Date, String, Bool } Type = Null;
    double Num = 0;
    std::string Str;
    bool Masked = false;
    static Value Of(double v) { Value r; r.Type = Number; r.Num = v; return r; }
    static Value Of(std::string v) { Value r; r.Type = String; r.Str = std::move(v); return r; }
    static Value OfBool(bool v) { Value r; r.Type = Bool; r.Num = v ? 1 : 0; return r; }
    static Value MaskedValue() { Value r; r.Type = String; r.Str = kCostMask; r.Masked = true; return r; }
    double AsNumber() const;
    std::string AsText() const;
    bool AsBool() const;
};

// Functions templates may call besides the built-in ones (registered by the
// libraries that offer them).
struct ReportFunction {
    std::string Name, Category, Declaration, Description;
    std::function<Value(const std::vector<Value>&)> Call;
};
void RegisterFunction(ReportFunction f);
void UnregisterFunction(const std::string& name);
const std::vector<ReportFunction>& RegisteredFunctions();

class Report;

// A laid-out page: what is drawn where (report units, page origin top-left).
struct PreparedItem {
    ObjectKind Kind = okText;
    QRectF Rect;
    std::string Text;
    report::Font Font;
    report::HAlign HAlign = report::HAlign::Left;
    report::VAlign VAlign = report::VAlign::Top;
    int Frame = frNone;
    double FrameWidth = 1;
    QImage Picture;
    BandKind Band = BandKind::MasterData;  // the band kind that drew it
};
struct PreparedPage {
    double Width = 0, Height = 0;  // report units
    std::vector<PreparedItem> Items;
};

class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    std::vector<Page> Pages;
    std::string Script;
    std::string FileName;
    bool DoublePass = true;
    bool Modified = false;

    // Template I/O: EReportFormat for what is not ours (scripts are checked too).
    void LoadFromString(const std::string& xml);
    // The version of the template format written (the root's "version").
    static constexpr int kFormatVersion = 1;
    // What a template taken in from outside must be besides (before it is
    // loaded): of a format version this program reads, with no attribute this
    // program does not know; EReportFormat naming what is not.
    static void CheckForeign(const std::string& xml);
    std::string SaveToString() const;
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;
    void Clear();

    Page& MainPage();  // the first page; made when missing
    // Unique names for new pages, bands and objects.
    std::string NewName(const std::string& prefix) const;

    // Datasets (not owned) by user name, without regard to case.
    void AddDataSet(ReportDataSet* ds);
    void ClearDataSets() { dataSets_.clear(); }
    const std::vector<ReportDataSet*>& DataSets() const { return dataSets_; }
    ReportDataSet* FindDataSet(const std::string& userName) const;

    // The fields the template reads, as (dataset, field alias) pairs: each
    // bound object's, and each its texts' and its script's expressions name.
    std::vector<std::pair<std::string, std::string>> FieldReferences() const;

    // Layout with the data; throws on a bad script or expression.
    void Prepare();
    const std::vector<PreparedPage>& PreparedPages() const { return prepared_; }
    int PageCount() const { return static_cast<int>(prepared_.size()); }

    // Drawing of prepared pages.
    void DrawPage(QPainter& p, int page, double scale) const;
    // To a printer or PDF writer (prepares when not prepared); from/to 1-based, 0: all.
    void Print(QPagedPaintDevice& device, int fromPage = 0, int toPage = 0);
    void ExportPdf(const std::string& path);
    void ExportHtml(const std::string& path);
    // One row per band line, columns by object position; a text table (rtf).
    void ExportRtf(const std::string& path);
    // A sheet per report: one row per band line, its texts left to right.
    void ExportXlsx(const std::string& path);
    std::vector<std::vector<std::string>> BandLines();
    QImage RenderPage(int page, double dpi = 96);

    // Script variables after Prepare (for tests and the designer).
    const std::map<std::string, Value>& Variables() const;
    // Evaluates one expression against the current rows of the datasets.
    Value Evaluate(const std::string& expression);
    // Text with its [expressions] replaced.
    std::string ExpandText(const std::string& text);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
    std::vector<ReportDataSet*> dataSets_;
    std::vector<PreparedPage> prepared_;
};

// Maps template font names ("宋体", "Arial" ...) to an installed font that shows Chinese.
std::string MapFontFamily(const std::string& name);

}  // namespace qx::report
