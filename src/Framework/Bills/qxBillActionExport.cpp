#include "qxBillActionExport.h"

#include "fuImportMapping.h"

#include <QHeaderView>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <pugixml.hpp>
#include <set>

#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillEditor.h"
#include "qxBillRecalc.h"
#include "qxBillRules.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxDataTypes.h"
#include "qxDynamicRequest.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxGoodsBatchSelector.h"
#include "qxText.h"
#include "qxUtils.h"
#include "qxXml.h"

namespace qx {

namespace {

const char* const kBadFile = "非法的导出文件！";

[[noreturn]] void Refuse(const std::string& tip) {
    TqxClientUtils::ShowTip(tip);
    Abort();
}

// A goods or other id written into a cell (a number, or text beyond 2^53); a
// number the file styles as a date is the number it holds, as in any other cell.
int64_t IdOfCell(const workbook::Sheet& s, int row, int col) {
    if (col < 0) return 0;
    const Variant v = s.Cell(row, col);
    if (v.Get<double>() || v.Get<TDateTime>()) {
        const double d = v.AsDouble();
        return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0 ? static_cast<int64_t>(d) : 0;
    }
    if (v.Get<bool>()) return 0;
    const std::string t = text::Trim(s.CellText(row, col));
    int64_t id = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), id);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() ? id : 0;
}

std::string IdList(const std::vector<int64_t>& ids) {
    std::string s;
    for (int64_t id : ids) s += (s.empty() ? "~" : ";~") + std::to_string(id) + "~";
    return s;
}

// Each character has a GB 2312 form (the account set's character set).
bool FitsGb2312(const std::string& utf8) {
    for (char32_t c : text::Utf8ToUtf32(utf8)) {
        if (c < 0x80) continue;
        std::string g;
        try {
            g = text::Utf8ToGbkStrict(text::CodePointToUtf8(c));
        } catch (const std::exception&) {
            return false;
        }
        if (g.size() != 2) return false;
        const auto lead = static_cast<unsigned char>(g[0]), trail = static_cast<unsigned char>(g[1]);
        if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return false;
    }
    return true;
}

std::string ColumnName(int col) {
    std::string s;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

// Largest number a cell may bring into a bill field.
constexpr double kMaxCellNumber = 1e12;
// Bad cells named in one refusal; the rest are counted.
constexpr size_t kListedFaults = 20;
// Characters of a bad cell's text a refusal quotes.
constexpr size_t kQuotedChars = 20;
// Longest key list of one goods query (the server's parameter size).
constexpr size_t kKeyListLimit = 8000;
// Goods added to the form's lines at a time.
constexpr size_t kGoodsPerAdd = 1000;
// Goods created by one server call.
constexpr size_t kGoodsPerCreate = 500;

// A cell's text as a refusal quotes it: its start.
std::string Quoted(const std::string& cell) { return text::Excerpt(cell, kQuotedChars); }

std::string CellPlace(const std::string& sheet, int row, int col, const std::string& caption) {
    return sheet + "第" + std::to_string(row + 1) + "行" + ColumnName(col) + "列（" + Quoted(caption) + "）";
}

// The number in the decimals its field keeps (-1: any): halves away from zero;
// a negative zero, or a number too small for them, is 0.
Variant InDecimals(const data::FieldDef& def, const Variant& v, int decimals) {
    const double d = v.AsDouble();
    const Variant zero = data::CoerceToField(def, Variant(0.0));
    if (d == 0 || std::fabs(d) < std::numeric_limits<double>::min()) return zero;
    if (decimals < 0) return v;
    const double scaled = d * std::pow(10.0, decimals);
    if (std::fabs(scaled) < 0.25) return zero;
    // Most figures already have no more decimals (but for the binary's last digit).
    if (std::fabs(scaled - std::round(scaled)) <= 1e-7) return v;
    const Exact e = RoundExact(ExactOf(v), decimals);
    return data::CoerceToField(def, v.Get<Currency>() ? Variant(e.ToCurrency()) : Variant(e.ToDouble()));
}

// What a refusal says of a cell the file holds in a form the reader cannot
// read, of a formula the file keeps without its result, and of a formula
// whose result is an empty text where a number or a date is wanted.
const char* const kUnreadableCell = "单元格无法读取";
const char* const kNoResultCell = "公式没有保存计算结果";
const char* const kEmptyTextCell = "公式的结果为空文本";

// Why a cell whose value the reader could not give is refused; "" for any
// other. A formula's empty text is an empty text where a text is wanted, and
// no number or date else.
const char* MarkedWhy(const workbook::Sheet& s, int row, int col, bool AText) {
    switch (s.MarkOf(row, col)) {
        case workbook::CellMark::Unreadable: return kUnreadableCell;
        case workbook::CellMark::NoResult: return kNoResultCell;
        case workbook::CellMark::EmptyText: return AText ? "" : kEmptyTextCell;
        case workbook::CellMark::None: break;
    }
    return "";
}

// A number's text without the blanks around it, a no-break space among them.
std::string TrimNumberText(std::string_view t) {
    static constexpr std::string_view nbsp = "\xC2\xA0";
    for (;;) {
        if (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
        else if (t.starts_with(nbsp)) t.remove_prefix(nbsp.size());
        else if (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
        else if (t.ends_with(nbsp)) t.remove_suffix(nbsp.size());
        else return std::string(t);
    }
}

// Whether a field's caption says it holds a percent ("折扣率(%)").
bool PercentCaption(const std::string& caption) {
    return caption.find("(%)") != std::string::npos || caption.find("（%）") != std::string::npos;
}

// The cell as a value of the field, a number in the decimals the field keeps
// (`decimals`, -1: any); `why` says what is wrong with it. An empty cell, or
// a text of blanks where no text is wanted, gives null: the file gives no
// value, which the caller decides about. A field of a percent (`percent`)
// takes the percent a cell formatted as one shows: 90 of a 0.9 shown "90%".
Variant CellValue(const data::FieldDef& def, const workbook::Sheet& s, int row, int col, int decimals, std::string& why,
                  bool percent = false) {
    if (const char* marked = MarkedWhy(s, row, col, data::IsTextType(def.type)); *marked) {
        why = marked;
        return {};
    }
    if (s.CellEmpty(row, col)) return Variant::Null();
    if (data::IsTextType(def.type)) {
        std::string t = s.CellText(row, col);
        if (!FitsGb2312(t))
            why = "含有账套不能保存的字符";
        else if (def.size > 0 && text::Utf8ToUtf32(t).size() > static_cast<size_t>(def.size))
            why = "超过" + std::to_string(def.size) + "个字符";
        return Variant(std::move(t));
    }
    // A number's or a date's text is read without its blanks (a blank one is empty).
    Variant cell = s.Cell(row, col);
    if (const auto* t = cell.Get<std::string>()) {
        cell = Variant(TrimNumberText(*t));
        if (cell.Get<std::string>()->empty()) return Variant::Null();
    }
    if (const double* d = cell.Get<double>(); percent && d && std::isfinite(*d) && s.ShowOf(row, col).Percent)
        cell = Variant((Exact::FromDouble(*d) * Exact(100)).ToDouble());
    // A Boolean is no number and no date, as a text is none.
    if (cell.Get<bool>() && (data::IsNumericType(def.type) || def.type == data::DataType::DateTime)) {
        why = data::IsNumericType(def.type) ? "不是有效的数字" : "不是有效的日期";
        return {};
    }
    // A number beyond the range is refused as such, whatever the field keeps it in.
    if (data::IsNumericType(def.type)) {
        std::optional<double> d;
        if (cell.IsNumeric() && !cell.Get<bool>())
            d = cell.AsDouble();
        else if (const auto* t = cell.Get<std::string>())
            d = TryStrToFloat(*t);
        if (d && (!std::isfinite(*d) || std::fabs(*d) > kMaxCellNumber)) {
            why = "超出允许的范围";
            return {};
        }
    }
    Variant v;
    try {
        v = data::CoerceToField(def, cell);
    } catch (const std::exception&) {
        why = data::IsNumericType(def.type) ? "不是有效的数字" : def.type == data::DataType::DateTime ? "不是有效的日期" : "不是有效的值";
        return {};
    }
    if (data::IsNumericType(def.type) && !v.IsEmptyOrNull()) {
        const double d = v.AsDouble();
        if (!std::isfinite(d) || std::fabs(d) > kMaxCellNumber) {
            why = "超出允许的范围";
            return v;
        }
        return InDecimals(def, v, decimals);
    }
    return v;
}

[[noreturn]] void RefuseFaults(const std::vector<TqxImportCellFault>& faults) {
    std::string msg = "导入文件中有" + std::to_string(faults.size()) + "处数据无效，单据没有改变：";
    bool formulas = false;
    for (size_t i = 0; i < faults.size(); ++i) {
        const bool marked =
            faults[i].why == kUnreadableCell || faults[i].why == kNoResultCell || faults[i].why == kEmptyTextCell;
        formulas = formulas || faults[i].why == kNoResultCell;
        if (i < kListedFaults)
            msg += "\n" + faults[i].where + "的" + (marked ? "" : "“" + Quoted(faults[i].text) + "”") + faults[i].why;
    }
    if (faults.size() > kListedFaults) msg += "\n……";
    // The reader computes no formula: a spreadsheet program saves their results.
    if (formulas) msg += "\n请先用电子表格程序打开并保存该文件，再导入！";
    Refuse(msg);
}

// The goods key cells of the rows of a file of this system (the goods id, the
// code, wherever their columns stand) whose value the reader could not give:
// such a row cannot name its goods.
void KeyCellFaults(const TqxBillImportDataObject& d, const workbook::Sheet& s, const std::vector<int>& rows,
                   std::vector<TqxImportCellFault>& faults) {
    // The id a number, the code a text.
    std::vector<std::pair<int, bool>> keys;
    if (const int id = d.SourceColumn("Goods_Id") - 1; id >= 0) keys.emplace_back(id, false);
    if (const int code = d.SourceColumn("Code") - 1; code >= 0) keys.emplace_back(code, true);
    for (int r : rows)
        for (auto [c, isText] : keys)
            if (const char* why = MarkedWhy(s, r, c, isText); *why)
                faults.push_back({CellPlace("", r, c, s.CellText(0, c)), "", why});
}

// The fields a line's amount is recalculated from and into.
const char* const kAmountFields[] = {"GOODS_ID", "QTY", "PRICE", "DISCRATE", "TAXRATE",
                                     "DISCPRICE", "TAXPRICE", "TAX", "TOTALMONEY"};

// Lines with the figures of an amount (not those of a money bill).
bool HasAmountFigures(const data::DataTable& t) {
    return std::all_of(std::begin(kAmountFields), std::end(kAmountFields), [&](const char* f) { return t.FindField(f) >= 0; });
}

// The figures an exchange file records of each line as exported, in this
// order, in its hidden cell, the goods' code after its id: "GOODS_ID=10301;
// CODE=0001;QTY=3;PRICE=40;DISCRATE=100;TAXRATE=;TOTALMONEY=120" (an empty one
// was null; ';', '=' and '%' of the code as %3B, %3D and %25). The cell is a
// text, which earlier versions took as no amount of theirs ("goods:amount");
// records without the code were written before it was.
const char* const kRecordFields[] = {"GOODS_ID", "QTY", "PRICE", "DISCRATE", "TAXRATE", "TOTALMONEY"};
const char* const kRecordCode = "CODE";
constexpr size_t kRecordFigures = std::size(kRecordFields) - 1;  // all but the goods

// A number's shortest text that reads back as the same double.
std::string ShortestText(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string LineRecordText(const data::DataTable& t, const std::vector<Variant>& row, const std::string& code) {
    std::string out;
    for (const char* f : kRecordFields) {
        const int i = t.FindField(f);
        const Variant& v = i >= 0 ? row[static_cast<size_t>(i)] : Variant();
        out += (out.empty() ? "" : ";") + std::string(f) + "=" + (v.IsEmptyOrNull() ? "" : ShortestText(v.AsDouble()));
        if (f == kRecordFields[0]) {
            out += ";" + std::string(kRecordCode) + "=";
            for (char ch : code)
                out += ch == ';' ? "%3B" : ch == '=' ? "%3D" : ch == '%' ? "%25" : std::string(1, ch);
        }
    }
    return out;
}

// A line as its record says it was exported: the goods (its id and code in
// the exporting account set), and the figures in the order of kRecordFields
// (none where it was null).
struct LineRecord {
    int64_t goods = 0;
    std::optional<std::string> code;
    std::optional<Exact> figures[kRecordFigures];
};

// The code of a record back from its text; none when it is no such text.
std::optional<std::string> RecordCode(std::string_view t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') {
            out += t[i];
            continue;
        }
        const std::string_view esc = t.substr(i, 3);
        if (esc == "%3B") out += ';';
        else if (esc == "%3D") out += '=';
        else if (esc == "%25") out += '%';
        else return std::nullopt;
        i += 2;
    }
    return out;
}

// The record of the cell; none when the cell holds none (an earlier version's
// "goods:amount", a text changed by hand).
std::optional<LineRecord> LineRecordOf(const workbook::Sheet& s, int row, int col) {
    const Variant v = s.Cell(row, col);
    const std::string* t = v.Get<std::string>();
    if (!t) return std::nullopt;
    LineRecord rec;
    bool seen[std::size(kRecordFields)] = {};
    for (std::string_view rest = *t; !rest.empty();) {
        const size_t semi = rest.find(';');
        const std::string_view item = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == kRecordCode) {
            if (!(rec.code = RecordCode(value))) return std::nullopt;
            continue;
        }
        const auto* f = std::find_if(std::begin(kRecordFields), std::end(kRecordFields),
                                     [&](const char* k) { return key == k; });
        if (f == std::end(kRecordFields)) continue;  // a figure of a later version
        const size_t i = static_cast<size_t>(f - std::begin(kRecordFields));
        seen[i] = true;
        if (i == 0) {
            const auto r = std::from_chars(value.data(), value.data() + value.size(), rec.goods);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size()) return std::nullopt;
        } else if (!value.empty()) {
            double d = 0;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), d);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size() || !std::isfinite(d)) return std::nullopt;
            rec.figures[i - 1] = Exact::FromDouble(d);
        }
    }
    if (!std::all_of(std::begin(seen), std::end(seen), [](bool b) { return b; })) return std::nullopt;
    return rec;
}

bool SkippedLineField(const std::string& f) {
    for (const char* n : {"Goods_Id", "BaseGoodsId", "ID_", "Bill_Id"})
        if (text::SameText(f, n)) return true;
    return false;
}

// The value of a goods property of the goods.
Variant GoodsProperty(const TqxGoodsBaseInfo& g, const std::string& p) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"Code", &g.code},           {"Name", &g.name},           {"barcode", &g.barcode},
        {"UnitName", &g.unitname},   {"Special", &g.Special},     {"ExpProperty1", &g.ExpProperty1},
        {"ExpProperty2", &g.ExpProperty2}, {"ExpProperty3", &g.ExpProperty3}, {"ExpProperty4", &g.ExpProperty4}};
    for (auto& [n, v] : texts)
        if (text::SameText(n, p)) return v->empty() ? Variant() : Variant(*v);
    if (text::SameText(p, "BaseGoodsId")) return Variant(g.BaseGoodsId);
    return {};
}

}  // namespace

std::string MatchTypeField(TqxImportBaseInfoType AType) {
    return AType == ibtCode ? "Code" : AType == ibtBarCode ? "BarCode" : "Name";
}

// ---- item list

TqxBillExchangeItem& TqxBillExchangeItemList::Add(TqxBillExchangeItem AItem) {
    items_.push_back(std::move(AItem));
    return items_.back();
}

TqxBillExchangeItem* TqxBillExchangeItemList::FindItemByDestField(const std::string& AField) {
    for (auto& i : items_)
        if (text::SameText(i.DestField, AField)) return &i;
    return nullptr;
}

int TqxBillExchangeItemList::GetColIndexByDestField(const std::string& AField) {
    TqxBillExchangeItem* i = FindItemByDestField(AField);
    return i ? i->ColIndex : -1;
}

// ---- data objects

TqxBillExchangeDataObject::TqxBillExchangeDataObject(TqxBillDataExchange* AExchange) : exchange_(AExchange) {}
TqxBillExchangeDataObject::~TqxBillExchangeDataObject() = default;

const TqxFieldPairs& TqxBillExchangeDataObject::GoodsBaseFieldMap() {
    static const TqxFieldPairs m = {{"商品编码", "Code"},         {"条形码", "barcode"},
                                    {"商品名称", "Name"},         {"单位", "UnitName"},
                                    {"规格", "Special"},          {"扩展属性一", "ExpProperty1"},
                                    {"扩展属性二", "ExpProperty2"}, {"扩展属性三", "ExpProperty3"},
                                    {"扩展属性四", "ExpProperty4"}};
    return m;
}

bool TqxBillExchangeDataObject::IsGoodsBaseField(const std::string& AField) {
    for (auto& [caption, field] : GoodsBaseFieldMap())
        if (text::SameText(field, AField)) return true;
    return false;
}

void TqxBillExchangeDataObject::BuildDetailFieldList() {
    detailFields_ = {{"Goods_Id", "商品Id"}, {"BaseGoodsId", "商品基本信息Id"}};
    for (auto& [caption, field] : GoodsBaseFieldMap()) detailFields_.emplace_back(field, caption);
    auto add = [&](const std::string& field, const std::string& caption) {
        for (auto& f : detailFields_)
            if (text::SameText(f.first, field)) {
                f.second = caption;
                return;
            }
        detailFields_.emplace_back(field, caption);
    };
    // The bill grid's columns in the order the user sees them.
    IqxBillForm* form = exchange_->GetFormIntf();
    data::DataTable* detail = exchange_->GetDetailDataSet();
    QTableView* view = form ? form->GetDetailView() : nullptr;
    if (!form || !detail || !view || !view->model()) return;
    std::vector<std::tuple<int, std::string, std::string>> cols;
    for (const auto& f : detail->Fields()) {
        if (text::SameText(f.name, "Goods_Id")) continue;
        const int c = form->GetGridColumn(f.name);
        if (c < 0) continue;
        cols.emplace_back(view->horizontalHeader()->visualIndex(c), f.name,
                          view->model()->headerData(c, Qt::Horizontal).toString().toStdString());
    }
    std::sort(cols.begin(), cols.end());
    for (auto& [pos, field, caption] : cols) add(field, caption);
}

const TqxFieldPairs& TqxBillExchangeDataObject::DetailFields() {
    if (!built_) {
        BuildDetailFieldList();
        built_ = true;
    }
    return detailFields_;
}

std::string TqxBillExchangeDataObject::CaptionOfDetailField(const std::string& AField) {
    for (auto& [f, c] : DetailFields())
        if (text::SameText(f, AField)) return c;
    return {};
}

void TqxBillExportDataObject::SaveToFile() {
    book_.Protect(TqxBillDataExchange::Password());
    book_.SaveToFile(FileName);
}

void TqxBillImportDataObject::LoadWorkbook(const std::string& AFile) {
    FileName = AFile;
    Keys.clear();
    HeaderFields.clear();
    SourceFields.clear();
    SourceColumns.clear();
    Items.Clear();
    ExportedAmountColumn = 0;
    try {
        book_ = workbook::Workbook::LoadFromFile(AFile);
    } catch (const workbook::EWorkbookError& e) {
        book_.Clear();
        Refuse(e.what());
    }
    if (!IsWorkBookValid()) Refuse(kBadFile);
    if (IsInternal()) {
        if (book_.SheetCount() < 3) Refuse(kBadFile);
        const workbook::Sheet& info = book_.GetSheet(0);
        for (int c = 0; c < info.ColCount(); ++c) Keys.push_back(info.CellText(0, c));
        const workbook::Sheet& lines = book_.GetSheet(2);
        for (int c = 0; c < lines.ColCount(); ++c) {
            if (lines.CellEmpty(1, c)) continue;
            if (lines.CellText(1, c) == kExportedAmountField) {
                ExportedAmountColumn = c + 1;
                continue;
            }
            SourceFields.emplace_back(lines.CellText(1, c), lines.CellText(0, c));
            SourceColumns.push_back(c + 1);
        }
        const workbook::Sheet& head = book_.GetSheet(1);
        for (int c = 0; c < head.ColCount(); ++c)
            if (!head.CellEmpty(1, c)) HeaderFields.push_back(head.CellText(1, c));
    } else {
        ReadSourceFields(0);
    }
}

void TqxBillImportDataObject::ReadSourceFields(int ASheet) {
    SourceFields.clear();
    SourceColumns.clear();
    const workbook::Sheet& s = book_.GetSheet(ASheet);
    std::set<std::string> seen;
    for (int c = 0; c < s.ColCount(); ++c) {
        const std::string t = text::Trim(s.CellText(0, c));
        if (t.empty() || !seen.insert(t).second) continue;
        SourceFields.emplace_back(t, t);
        SourceColumns.push_back(c + 1);
    }
}

int TqxBillImportDataObject::SourceColumn(const std::string& AField) const {
    for (size_t i = 0; i < SourceFields.size(); ++i)
        if (SourceFields[i].first == AField) return SourceColumns[i];
    return 0;
}

bool TqxBillImportDataObject::LoadFromFile() {
    const std::string file = TqxFileDialogs::AskOpen(
        "选择要导入的数据文件", "导出数据文件(*.qxp)|*.qxp|电子表格文件(*.xls;*.xlsx)|*.xls;*.xlsx|所有文件(*.*)|*.*");
    if (file.empty()) return false;
    LoadWorkbook(file);
    auto* imp = dynamic_cast<TqxBillImport*>(exchange_);
    if (!imp) return false;
    if (TqxBillImport::ShowMapping) return TqxBillImport::ShowMapping(*imp);
    TfmImportMapping dialog(imp, qobject_cast<QWidget*>(Framework().MainWindow()));
    return dialog.exec() == QDialog::Accepted;
}

bool TqxBillImportDataObject::IsInternal() {
    if (!IsWorkBookValid()) return false;
    return text::SameText(book_.GetSheet(0).CellText(1, 0), TqxBillDataExchange::Marker());
}

std::string TqxBillImportDataObject::KeyValue(const std::string& AKey) {
    if (!IsWorkBookValid()) return {};
    for (size_t i = 0; i < Keys.size(); ++i)
        if (text::SameText(Keys[i], AKey)) return book_.GetSheet(0).CellText(1, static_cast<int>(i));
    return {};
}

int64_t TqxBillImportDataObject::GetImpBillId() {
    const std::string t = KeyValue("BillID");
    int64_t id = 0;
    std::from_chars(t.data(), t.data() + t.size(), id);
    return id;
}

std::string TqxBillImportDataObject::GetImpBillCode() { return IsInternal() ? KeyValue("BillCode") : ""; }
std::string TqxBillImportDataObject::GetImpBillTypeCode() { return IsInternal() ? KeyValue("BillTypeCode") : ""; }

std::string TqxBillImportDataObject::GetImpBillTypeName() {
    const std::string code = GetImpBillTypeCode();
    if (code.empty()) return {};
    try {
        return Framework().GetLookupInterface().GetBillTypeName(code);
    } catch (const std::exception&) {
        return code;
    }
}

bool TqxBillImportDataObject::IsSameBillType() {
    return IsWorkBookValid() && IsInternal() && text::SameText(GetImpBillTypeCode(), exchange_->GetBillTypeCode());
}

std::string TqxBillImportDataObject::GetImportGoodsField(const std::string& AProperty) {
    static const std::pair<const char*, const char*> m[] = {
        {"Code", "Code_"},       {"Barcode", "BarCode"}, {"Name", "Name_"}, {"UnitName", "Unit"},
        {"Special", "Special"},  {"ExpProperty1", "P6"}, {"ExpProperty2", "P7"}, {"ExpProperty3", "P8"},
        {"ExpProperty4", "P9"}};
    for (auto& [p, f] : m)
        if (text::SameText(p, AProperty)) return f;
    return {};
}

// ---- exchange base

TqxBillDataExchange::TqxBillDataExchange(TqxBillActionHandler* AHandler)
    : TqxBillHelperObject(AHandler), TqxActionExport(AHandler) {}
TqxBillDataExchange::~TqxBillDataExchange() = default;

std::string TqxBillDataExchange::Password() { return ClientConfig().ExchangePassword; }

void TqxBillDataExchange::AddHeader(const std::string& ACaption, QWidget* AControl) {
    if (!AControl) return;
    std::string caption = text::Trim(ACaption);
    for (const char* colon : {"：", ":"})
        if (caption.size() >= std::strlen(colon) && caption.compare(caption.size() - std::strlen(colon), std::string::npos, colon) == 0) {
            caption.resize(caption.size() - std::strlen(colon));
            break;
        }
    const std::string name = AControl->objectName().toStdString();
    std::erase_if(headers_, [&](const Header& h) { return h.Caption == caption; });
    for (auto it = headers_.begin(); it != headers_.end(); ++it)
        if (it->Name == name) {
            headers_.erase(it);
            break;
        }
    if (AControl->isHidden()) return;
    // One column a field: a later control bound to the same field takes the earlier one's place.
    if (const QString field = AControl->property(kFieldProperty).toString(); !field.isEmpty())
        std::erase_if(headers_, [&](const Header& h) {
            return h.Control && h.Control->property(kFieldProperty).toString() == field;
        });
    headers_.push_back({caption, name, AControl});
}

QWidget* TqxBillDataExchange::FindHeader(const std::string& ACaption) const {
    for (auto& h : headers_)
        if (h.Caption == ACaption) return h.Control;
    return nullptr;
}

// ---- export

TqxBillExportDataObject& TqxBillExport::DataObject() {
    if (!data_) data_ = GetExportDataObjectClass();
    return *data_;
}

std::unique_ptr<TqxBillExportDataObject> TqxBillExport::GetExportDataObjectClass() {
    return std::make_unique<TqxBillExportDataObject>(this);
}

void TqxBillExport::Execute() {
    if (!text::SameText(GetBillTypeCode(), "STOCKCHECK") && GetBillStatus() == bsNormal) {
        auto* v = Handler()->QueryInterface<IqxBillValidator>();
        if (v && !v->CheckBill()) return;
    }
    DoExportBill();
}

void TqxBillExport::DoExportBill() {
    const std::string file = TqxFileDialogs::AskSave("单据导出", "导出数据文件(*.qxp)|*.qxp|所有文件(*.*)|*.*",
                                                     SafeFileName(Handler()->GetActionName()) + ".qxp");
    if (file.empty()) return;
    ExportToFile(file);
}

void TqxBillExport::ExportToFile(const std::string& AFile) {
    std::filesystem::path p(AFile);
    p.replace_extension(".qxp");
    TqxBillExportDataObject& d = DataObject();
    d.FileName = p.string();
    workbook::Workbook& b = d.Book();
    b.Clear();
    workbook::Sheet& info = b.AddSheet("FileInfo");
    workbook::Sheet& head = b.AddSheet("单据表头");
    workbook::Sheet& lines = b.AddSheet("单据明细");
    DoExportBillInfo(info);
    DoExportHeaderInfo(head);
    DoExportDetailInfo(lines);
    d.SaveToFile();
}

void TqxBillExport::DoExportBillInfo(workbook::Sheet& s) {
    const char* keys[] = {"Key", "BillID", "BillCode", "BillTypeCode"};
    for (int c = 0; c < 4; ++c) s.SetCell(0, c, Variant(std::string(keys[c])));
    s.SetCell(1, 0, Variant(Marker()));
    s.SetCell(1, 1, Variant(GetBillId()));
    s.SetCell(1, 2, Variant(GetBillCode()));
    s.SetCell(1, 3, Variant(GetBillTypeCode()));
}

void TqxBillExport::DoExportHeaderInfo(workbook::Sheet& s) {
    if (IqxBillForm* f = GetFormIntf()) {
        ClearHeaders();
        f->InitExportHeaderControls(this);
    }
    data::DataTable* bill = GetBillDataSet();
    const bool has = bill && bill->Active() && !bill->IsEmpty();
    int col = 0;
    for (const Header& h : Headers()) {
        const QVariant binding = h.Control ? h.Control->property(kFieldProperty) : QVariant();
        if (binding.isValid()) {
            s.SetCell(0, col, Variant(h.Caption));
            const std::string field = binding.toString().toStdString();
            if (!field.empty()) {
                s.SetCell(1, col, Variant(field));
                if (has && bill->FindField(field) >= 0) s.SetCell(2, col, bill->Value(field));
            }
        }
        ++col;
    }
}

void TqxBillExport::DoExportDetailInfo(workbook::Sheet& s) {
    const TqxFieldPairs& fields = DataObject().DetailFields();
    for (size_t c = 0; c < fields.size(); ++c) {
        s.SetCell(0, static_cast<int>(c), Variant(fields[c].second));
        s.SetCell(1, static_cast<int>(c), Variant(fields[c].first));
    }
    data::DataTable* detail = GetDetailDataSet();
    if (!detail || !detail->Active()) return;
    auto* cache = Handler()->QueryInterface<IqxBillGoods>();
    std::map<int64_t, std::unique_ptr<TqxGoodsBaseInfo>> fetched;
    auto goodsOf = [&](int64_t id) -> const TqxGoodsBaseInfo* {
        if (cache)
            if (TqxGoodsBaseInfo* g = cache->FindGoods(id)) return g;
        auto it = fetched.find(id);
        if (it == fetched.end()) it = fetched.emplace(id, Framework().GetBaseInfoInterface().GetGoodsBaseInfo(id)).first;
        return it->second.get();
    };
    const int goodsField = detail->FindField("Goods_Id");
    // Lines with the figures of an amount: each line's record (its goods and
    // figures as written), in a hidden column after the fields.
    const bool records = HasAmountFigures(*detail);
    const int recordCol = static_cast<int>(fields.size());
    if (records) {
        s.SetCell(0, recordCol, Variant(std::string("导出时的明细")));
        s.SetCell(1, recordCol, Variant(std::string(TqxBillImportDataObject::kExportedAmountField)));
        s.ColumnHidden.assign(static_cast<size_t>(recordCol) + 1, false);
        s.ColumnHidden.back() = true;
    }
    for (int r = 0; r < detail->RecordCount(); ++r) {
        const auto& row = detail->RowValues(r);
        const int64_t goods = goodsField >= 0 ? row[static_cast<size_t>(goodsField)].AsInt64Def(0) : 0;
        if (records) {
            const TqxGoodsBaseInfo* g = goods ? goodsOf(goods) : nullptr;
            s.SetCell(r + 2, recordCol, Variant(LineRecordText(*detail, row, g ? g->code : std::string())));
        }
        for (size_t c = 0; c < fields.size(); ++c) {
            const int f = detail->FindField(fields[c].first);
            Variant v;
            if (f >= 0) {
                v = row[static_cast<size_t>(f)];
            } else if (goods) {
                if (const TqxGoodsBaseInfo* g = goodsOf(goods)) v = GoodsProperty(*g, fields[c].first);
            }
            s.SetCell(r + 2, static_cast<int>(c), std::move(v));
        }
    }
}

void TqxBillExport::DoQuickExportToExcel() {
    numberColumns_.clear();
    IqxBillForm* form = GetFormIntf();
    data::DataTable* detail = GetDetailDataSet();
    if (form && detail && detail->Active())
        for (size_t f = 0; f < detail->Fields().size(); ++f) {
            const data::FieldDef& def = detail->Fields()[f];
            if (def.type != data::DataType::Double && def.type != data::DataType::Currency) continue;
            if (const int c = form->GetGridColumn(def.name); c >= 0) numberColumns_.emplace(c, static_cast<int>(f));
        }
    try {
        TqxBillDataExchange::DoQuickExportToExcel();
    } catch (...) {
        numberColumns_.clear();
        throw;
    }
    numberColumns_.clear();
}

std::optional<Variant> TqxBillExport::ExportCell(QTableView& AGrid, int ARow, int AColumn) const {
    auto it = numberColumns_.find(AColumn);
    data::DataTable* detail = GetDetailDataSet();
    if (it == numberColumns_.end() || !detail || ARow >= detail->RecordCount() || !AGrid.model()) return std::nullopt;
    // The stored figure; a masked one is written as the grid shows it.
    const Variant& v = ARow == detail->RecNo() && detail->InEdit() ? detail->Value(it->second)
                                                                   : detail->RowValues(ARow).at(static_cast<size_t>(it->second));
    return v.IsEmptyOrNull() ? Variant() : Variant(v.AsDouble());
}

bool TqxBillExport::ExportSum(QTableView&, int AColumn) const {
    auto it = numberColumns_.find(AColumn);
    data::DataTable* detail = GetDetailDataSet();
    if (it == numberColumns_.end() || !detail) return false;
    const std::string f = text::UpperAscii(detail->Fields()[static_cast<size_t>(it->second)].name);
    return f.find("QTY") != std::string::npos || f.find("MONEY") != std::string::npos ||
           f.find("SUM") != std::string::npos || f == "TAX";
}

// ---- import

std::function<bool(TqxBillImport&)> TqxBillImport::ShowMapping;

TqxBillImportDataObject& TqxBillImport::DataObject() {
    if (!data_) data_ = GetImportDataObjectClass();
    return *data_;
}

std::unique_ptr<TqxBillImportDataObject> TqxBillImport::GetImportDataObjectClass() {
    return std::make_unique<TqxBillImportDataObject>(this);
}

void TqxBillImport::DoImportBill() {
    if (!DataObject().LoadFromFile()) return;
    ImportLoaded();
}

void TqxBillImport::ImportLoaded() {
    TqxBillImportDataObject& d = DataObject();
    // Every value of the file is read and checked before the bill changes.
    std::vector<TqxImportCellFault> faults;
    headerTotal_.reset();
    lineJudged_.clear();
    recordOwnGoods_.clear();
    if (d.IsInternal()) {
        const workbook::Sheet& s = d.Book().GetSheet(2);
        // The rows with a value in a column of the file's fields, or a cell
        // there whose value the reader could not give.
        lineRows_.clear();
        for (int r : s.DataRows(2))
            if (std::any_of(d.SourceColumns.begin(), d.SourceColumns.end(),
                            [&](int c) { return !s.CellEmpty(r, c - 1) || s.Unreadable(r, c - 1); }))
                lineRows_.push_back(r);
        // A row whose goods key cannot be read names no goods, never another one.
        KeyCellFaults(d, s, lineRows_, faults);
        resolved_ = faults.empty() ? ResolveFileGoods() : std::vector<int64_t>();
        const bool same = d.IsSameBillType();
        if (same) PlanBillHeader(faults);
        PlanLines(s, lineRows_, true, faults);
        if (!faults.empty()) RefuseFaults(faults);
        data::DataTable* detail = GetDetailDataSet();
        if (same) {
            DoImportBillHeader();
        } else if (detail && detail->Active()) {
            if (detail->InEdit()) detail->Cancel();
            detail->First();
            while (!detail->IsEmpty()) detail->Delete();
        }
        DoImportBillDetail();
        return;
    }
    // The values and the goods document are checked before a new bill replaces the open one.
    const workbook::Sheet& s = d.Book().GetSheet(SheetNo - 1);
    const int keyCol = d.Items.GetColIndexByDestField(MatchTypeField(MatchType)) - 1;
    lineRows_.clear();
    if (keyCol >= 0) {
        const std::string& keyCaption = d.Items.FindItemByDestField(MatchTypeField(MatchType))->SourceCaption;
        for (int r : s.DataRows(1)) {
            if (const char* why = MarkedWhy(s, r, keyCol, true); *why)
                faults.push_back({CellPlace("", r, keyCol, keyCaption), "", why});
            else if (!s.CellEmpty(r, keyCol))
                lineRows_.push_back(r);
        }
    }
    PlanLines(s, lineRows_, false, faults);
    if (CreateGoods) GoodsCellFaults(s, keyCol, faults);
    if (!faults.empty()) RefuseFaults(faults);
    pendingGoodsXml_ = CreateGoods ? GoodsDocuments(kGoodsPerCreate) : std::vector<std::string>();
    if (!Handler()->NewBill()) return;
    // The new bill's detail table is the one the values were checked against.
    if (CreateGoods) DoImportBaseInfo();
    DoImportBillDetailExternal();
}

namespace {

// The lookup table that holds the ids of a header field; null when none is known
// or it is not loaded (the id is then taken as it is).
data::DataTable* IdLookupOf(const std::string& field) {
    IqxBaseInfoLookupEx& l = Framework().GetLookupInterface();
    const std::string f = text::UpperAscii(field);
    data::DataTable* t = nullptr;
    if (f == "PARTNER_ID") t = l.GetPartnerAccountTable();
    else if (f == "SRCSTOREHOUSE_ID" || f == "DESTSTOREHOUSE_ID" || f == "STOREHOUSE_ID") t = l.GetStoreHouseLookupTable();
    else if (f == "OPERATOR_ID" || f == "EMPLOYEE_ID") t = l.GetEmployeeLookupTable();
    else if (f == "DEPARTMENT_ID") t = l.GetDepartmentLookupTable();
    else if (f == "SRCSHOP_ID" || f == "DESTSHOP_ID" || f == "SHOP_ID") t = l.GetShopLookupTable();
    else if (f == "ACCOUNT_ID") t = l.GetAccountLookupTable();
    return t && t->Active() && t->FindField("ID_") >= 0 ? t : nullptr;
}

bool IdKnown(data::DataTable& t, const Variant& id) {
    const int f = t.FindField("ID_");
    const int64_t want = id.AsInt64Def(0);
    for (int i = 0; i < t.RecordCount(); ++i)
        if (t.RowValues(i).at(static_cast<size_t>(f)).AsInt64Def(-1) == want) return true;
    return false;
}

}  // namespace

void TqxBillImport::PlanBillHeader(std::vector<TqxImportCellFault>& AFaults) {
    headerValues_.clear();
    headerUnknown_.clear();
    headerTotal_.reset();
    data::DataTable* bill = GetBillDataSet();
    if (!bill || !bill->Active() || bill->IsEmpty()) return;
    const workbook::Sheet& s = DataObject().Book().GetSheet(1);
    for (int c = 0; c < s.ColCount(); ++c) {
        const std::string name = text::Trim(s.CellText(1, c));
        if (name.empty()) continue;
        // The total is never taken: it follows the lines, which it is compared with.
        if (const Variant total = s.Cell(2, c); text::SameText(name, "TotalMoney") && total.Get<double>() &&
                                                std::isfinite(total.AsDouble())) {
            headerTotal_ = Exact::FromDouble(total.AsDouble());
            headerTotalCaption_ = text::Trim(s.CellText(0, c));
        }
        bool skip = false;
        for (const char* f : {"BillDate", "code_", "BillMaker_Id", "totalMoney", "ID_", "BillType_Id", "BillStatus"})
            skip = skip || text::SameText(name, f);
        const int f = bill->FindField(name);
        if (skip || f < 0) continue;
        const data::FieldDef& def = bill->Fields()[static_cast<size_t>(f)];
        const Variant& cur = bill->Value(f);
        if (!text::SameText(name, "DiscRate")) {
            if (data::IsNumericType(def.type) ? !cur.IsEmptyOrNull() && cur.AsDouble() != 0 : !cur.IsEmptyOrNull()) continue;
        }
        const bool marked = *MarkedWhy(s, 2, c, data::IsTextType(def.type));
        if ((s.CellEmpty(2, c) && !marked) || (def.flags & data::ffNotInTarget)) continue;
        // Ids of another installation that this one does not hold stay empty.
        if (data::DataTable* ids = IdLookupOf(name); ids && !marked && !IdKnown(*ids, Variant(IdOfCell(s, 2, c)))) {
            headerUnknown_ += (headerUnknown_.empty() ? "" : "、") + s.CellText(0, c);
            continue;
        }
        std::string why;
        Variant v = CellValue(def, s, 2, c, FigureDecimals(GetBillConfig(), true, name), why, PercentCaption(s.CellText(0, c)));
        if (!why.empty())
            AFaults.push_back({CellPlace("“单据表头”页", 2, c, s.CellText(0, c)), s.CellText(2, c), why});
        else if (!v.IsEmptyOrNull())  // a cell of blanks gives nothing, as an empty one
            headerValues_.emplace_back(f, std::move(v));
    }
}

void TqxBillImport::DoImportBillHeader() {
    data::DataTable* bill = GetBillDataSet();
    if (!bill || !bill->Active() || bill->IsEmpty()) return;
    if (!bill->InEdit()) bill->Edit();
    for (auto& [f, v] : headerValues_) bill->SetValue(f, v);
    bill->Post();
    headerValues_.clear();
    if (!headerUnknown_.empty()) TqxClientUtils::ShowTip("导入文件中的" + headerUnknown_ + "在本账套中不存在，已留空，请重新选择！");
    headerUnknown_.clear();
}

namespace {

// The value a planned line gives the field (field index and value pairs); none
// when it gives none or null.
const Variant* GivenValue(const std::vector<std::pair<int, Variant>>& values, int field) {
    if (field < 0) return nullptr;
    for (const auto& [f, v] : values)
        if (f == field && !v.IsEmptyOrNull()) return &v;
    return nullptr;
}

// Whether a figure the file shows is the one the line's record holds: both
// none, or equal in the decimals the figure comes in (1/10000 where it comes
// in any).
bool SameFigure(const Variant* shown, const std::optional<Exact>& recorded, int decimals) {
    if (!shown || shown->IsEmptyOrNull()) return !recorded;
    const int places = decimals < 0 ? 4 : decimals;
    return recorded && RoundExact(ExactOf(*shown), places) == RoundExact(*recorded, places);
}

// Half a unit of the last of the decimals (4 when any).
Exact HalfUnit(int decimals) { return Exact::Parse("5e-" + std::to_string((decimals < 0 ? 4 : decimals) + 1)); }

// Whether the amount is what the line's figures make (price x quantity x
// (100 + tax rate) x discount rate / 10000) within the rounding of a price,
// the list or the discounted one, over the quantity (the account set's price
// decimals), and within half a unit of the last decimal the amount comes in:
// as the window leaves a line whose amount, discounted or tax-inclusive price
// was typed, and as a file keeps amounts at cents of 4-decimal prices.
bool AmountAgrees(const Exact& figures, const Exact& amount, const Exact& qty, const Exact& taxRate,
                  const Exact& discRate, int APriceDecimals, int AAmountDecimals) {
    const Exact k100(100);
    const Exact rate = discRate.Abs() > k100 ? discRate.Abs() / k100 : Exact(1);
    const Exact slack =
        HalfUnit(APriceDecimals) * qty.Abs() * (k100 + taxRate).Abs() / k100 * rate + HalfUnit(AAmountDecimals);
    return (figures - amount).Abs() <= slack;
}

// The decimals a number of the file comes in: as many as its cell shows (its
// format's, or the number's own, the general format's way), at most `most`
// (-1: 4).
int OwnDecimals(const workbook::Sheet& s, int row, int col, const Variant& v, int most) {
    const int cap = most < 0 ? 4 : most;
    const Exact e = ExactOf(v);
    int d = 0;
    while (d < cap && !(RoundExact(e, d) == e)) ++d;
    return std::min(cap, std::max(d, s.ShowOf(row, col).Decimals));
}

}  // namespace

void TqxBillImport::PlanLines(const workbook::Sheet& ASheet, const std::vector<int>& ARows, bool AInternal,
                              std::vector<TqxImportCellFault>& AFaults) {
    lineValues_.clear();
    lineJudged_.clear();
    lineAsRecord_.clear();
    amountDecimals_.clear();
    plannedCols_.clear();
    data::DataTable* detail = GetDetailDataSet();
    if (!detail || !detail->Active()) return;
    std::vector<PlannedColumn>& cols = plannedCols_;
    for (const TqxBillExchangeItem& item : DataObject().Items.All()) {
        if (!item.Import || item.IsGoodsBaseField || item.DestField.empty()) continue;
        if (AInternal && SkippedLineField(item.DestField)) continue;
        const int f = detail->FindField(item.DestField);
        if (f < 0 || (detail->Fields()[static_cast<size_t>(f)].flags & data::ffNotInTarget)) continue;
        cols.push_back({f, item.ColIndex - 1, item.SourceCaption.empty() ? item.DestCaption : item.SourceCaption,
                        FigureDecimals(GetBillConfig(), false, item.DestField),
                        PercentCaption(item.DestCaption) || PercentCaption(DataObject().CaptionOfDetailField(item.DestField))});
    }
    auto colOf = [&](int field) -> const PlannedColumn* {
        for (const PlannedColumn& c : cols)
            if (c.field == field) return &c;
        return nullptr;
    };
    const int qty = detail->FindField("QTY"), price = detail->FindField("PRICE"), disc = detail->FindField("DISCRATE"),
              tax = detail->FindField("TAXRATE"), total = detail->FindField("TOTALMONEY");
    const PlannedColumn* totalCol = total >= 0 ? colOf(total) : nullptr;
    // The lines' records (a file of this system whose lines have the figures of
    // an amount): the figures in the order the record keeps them.
    const int recordCol = AInternal && totalCol && HasAmountFigures(*detail) ? DataObject().ExportedAmountColumn - 1 : -1;
    const int figureFields[kRecordFigures] = {qty, price, disc, tax, total};
    const int priceDecimals = FigureDecimals(GetBillConfig(), false, "Price");
    lineValues_.reserve(ARows.size());
    for (size_t line = 0; line < ARows.size(); ++line) {
        const int r = ARows[line];
        std::vector<std::pair<int, Variant>> values;
        for (const PlannedColumn& c : cols) {
            std::string why;
            Variant v =
                CellValue(detail->Fields()[static_cast<size_t>(c.field)], ASheet, r, c.col, c.decimals, why, c.percent);
            if (!why.empty())
                AFaults.push_back({CellPlace("", r, c.col, c.caption), ASheet.CellText(r, c.col), why});
            else
                values.emplace_back(c.field, std::move(v));
        }
        auto given = [&](int f) { return f >= 0 ? GivenValue(values, f) : nullptr; };
        const Variant* t = given(total);
        // The amount is the file's within half a unit of the last decimal it comes in.
        amountDecimals_.push_back(t ? OwnDecimals(ASheet, r, totalCol->col, *t, totalCol->decimals) : 4);
        if (AInternal) {
            // A line whose goods and figures are those of its record was left
            // as exported, or only its amount was changed: a clerk's typed
            // amount, which the line's prices follow as the window has them.
            // Any other is judged by its figures.
            LineJudgement judged = LineJudgement::ByFigures;
            std::optional<LineRecord> rec;
            if (recordCol >= 0 && line < recordOwnGoods_.size() && recordOwnGoods_[line])
                rec = LineRecordOf(ASheet, r, recordCol);
            bool same = rec.has_value();
            for (size_t k = 0; same && k + 1 < kRecordFigures; ++k)
                if (const PlannedColumn* c = colOf(figureFields[k]))
                    same = SameFigure(given(c->field), rec->figures[k], c->decimals);
            if (same) {
                // The figures the file has no column of, as the record holds them.
                for (size_t k = 0; k + 1 < kRecordFigures; ++k)
                    if (figureFields[k] >= 0 && !colOf(figureFields[k])) {
                        const data::FieldDef& def = detail->Fields()[static_cast<size_t>(figureFields[k])];
                        values.emplace_back(figureFields[k], rec->figures[k] ? data::CoerceToField(def, Variant(rec->figures[k]->ToDouble()))
                                                                               : Variant::Null());
                    }
                if (SameFigure(t, rec->figures[kRecordFigures - 1], totalCol->decimals))
                    judged = LineJudgement::AsExported;
                else if (t)
                    judged = LineJudgement::TypedAmount;
            }
            const Variant *q = given(qty), *p = given(price), *d = given(disc), *x = given(tax);
            const billrules::LineFigures own =
                billrules::FiguresOfLine(q ? ExactOf(*q) : Exact(), p ? ExactOf(*p) : Exact(),
                                         d ? ExactOf(*d) : Exact(100), x ? ExactOf(*x) : Exact());
            const Exact m = t ? ExactOf(*t) : Exact();
            // An amount its figures cannot make, beyond the rounding of its
            // decimals and of a price, is no amount they gave: typed.
            if (judged == LineJudgement::AsExported &&
                !AmountAgrees(own.money, m, q ? ExactOf(*q) : Exact(), x ? ExactOf(*x) : Exact(),
                              d ? ExactOf(*d) : Exact(100), priceDecimals, amountDecimals_.back()))
                judged = LineJudgement::TypedAmount;
            const char* why = "";
            if (judged == LineJudgement::TypedAmount) {
                // What the window refuses of a typed amount, refused before the bill changes.
                if (!q || ExactOf(*q).IsZero())
                    why = "数量为0，不能按金额计算";
                else if (x && (Exact(100) + ExactOf(*x)).IsZero())
                    why = "税率为-100，不能按金额计算";
                else if (billrules::LineTotalBeyond(m))
                    why = "超出允许的范围";
            } else if (judged == LineJudgement::AsExported && billrules::LineTotalBeyond(m)) {
                why = "超出允许的范围";
            } else if (judged == LineJudgement::ByFigures && own.beyond) {
                // The amount may follow the line's figures: refused here when
                // it would be beyond a line total.
                AFaults.push_back({"第" + std::to_string(r + 1) + "行（金额）", FormatFloat("0.####", own.money.ToDouble()), "超出允许的范围"});
            }
            if (*why)
                AFaults.push_back({CellPlace("", r, totalCol->col, totalCol->caption), ASheet.CellText(r, totalCol->col), why});
            lineJudged_.push_back(judged);
            lineAsRecord_.push_back(same);
        } else if (t && t->AsDouble() != 0 && HasAmountFigures(*detail)) {
            // A plain spreadsheet's amount may be taken as typed: refused
            // here where the window would refuse it.
            const Variant *q = given(qty), *x = given(tax);
            const char* why = billrules::LineTotalBeyond(ExactOf(*t))           ? "超出允许的范围"
                              : q && ExactOf(*q).IsZero()                        ? "数量为0，不能按金额计算"
                              : x && (Exact(100) + ExactOf(*x)).IsZero()         ? "税率为-100，不能按金额计算"
                                                                                 : "";
            if (*why)
                AFaults.push_back({CellPlace("", r, totalCol->col, totalCol->caption), ASheet.CellText(r, totalCol->col), why});
        } else if (const Variant *q = given(qty), *p = given(price); total >= 0 && (!t || t->AsDouble() == 0) && q && p) {
            // A line the file gives no amount takes quantity times price at
            // its discount (when written): refused here beyond a line total.
            const Variant *d = given(disc), *x = given(tax);
            const billrules::LineFigures own =
                billrules::FiguresOfLine(ExactOf(*q), ExactOf(*p), d ? ExactOf(*d) : Exact(100), x ? ExactOf(*x) : Exact());
            if (own.beyond)
                AFaults.push_back({"第" + std::to_string(r + 1) + "行（金额）", FormatFloat("0.####", own.money.ToDouble()), "超出允许的范围"});
        }
        lineValues_.push_back(std::move(values));
    }
}

std::vector<std::pair<int64_t, std::string>> TqxBillImport::FindGoods(TqxImportBaseInfoType AType,
                                                                     const std::vector<std::string>& AKeys) {
    std::vector<std::pair<int64_t, std::string>> out;
    const std::set<std::string> wanted(AKeys.begin(), AKeys.end());
    if (wanted.empty()) return out;
    const char* query = AType == ibtCode ? "GoodsByCode" : AType == ibtBarCode ? "GoodsByBarCode" : "GoodsByName";
    const char* column = AType == ibtCode ? "CODE_" : AType == ibtBarCode ? "BARCODE" : "NAME_";
    auto ask = [&](const std::string& list) {
        std::string quoted;
        for (char ch : list) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        const Bytes answer = Framework().GetFrameworkService().GetDataSet(Variant(std::string(query) + "('" + quoted + "')"));
        if (answer.empty()) return;
        data::DataStreamReader reader(answer);
        data::DataTable t;
        reader.ReadTable(query, t);
        const int id = t.FindField("ID_"), key = t.FindField(column);
        for (int i = 0; i < t.RecordCount(); ++i) {
            const std::string k = t.RowValues(i).at(static_cast<size_t>(key)).AsStringDef("");
            // The query compares without regard to case: only exact keys count.
            if (wanted.count(k)) out.emplace_back(t.RowValues(i).at(static_cast<size_t>(id)).AsInt64(), k);
        }
    };
    // Each distinct key once, in lists the server takes ("~k1~k2~...~").
    std::string list = "~";
    size_t length = 1;
    for (const std::string& k : wanted) {
        if (k.empty() || k.find('~') != std::string::npos) continue;
        const size_t n = text::GbkLength(k) + 1;
        if (n + 1 > kKeyListLimit) continue;  // no goods has a key that long
        if (length + n > kKeyListLimit) {
            ask(list);
            list = "~";
            length = 1;
        }
        list += k + "~";
        length += n;
    }
    if (list.size() > 1) ask(list);
    return out;
}

namespace {

// Adds one line per goods id through the form; where the form adds none, the
// lines are appended here. Answers the record number of each row's line.
std::vector<int> AddLines(TqxBillHelperObject& h, data::DataTable& detail, const std::vector<int64_t>& ids) {
    const int before = detail.Active() ? detail.RecordCount() : 0;
    if (IqxBillForm* f = h.GetFormIntf()) {
        auto change = detail.OnFieldChange;
        detail.OnFieldChange = nullptr;
        // The file's lines bring their own batches: no batch window, an empty
        // batch the row's values then overwrite.
        TqxBillActionHandler* handler = h.Handler();
        std::function<bool(TqxGoodsBatchSelector&)> selector;
        if (handler) {
            selector = std::move(handler->RunBatchSelector);
            handler->RunBatchSelector = [](TqxGoodsBatchSelector& s) {
                s.BatchInfo.assign(1, TqxBatchChoice{});
                return true;
            };
        }
        auto restore = [&] {
            detail.OnFieldChange = change;
            if (handler) {
                handler->RunBatchSelector = std::move(selector);
                handler->ReserveLineIds(0);
            }
        };
        // The ids of all lines in one server call.
        if (handler) handler->ReserveLineIds(static_cast<int32_t>(ids.size()));
        try {
            // In parts: the goods information of each part comes in one answer.
            for (size_t from = 0; from < ids.size(); from += kGoodsPerAdd) {
                const std::vector<int64_t> part(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                                ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + kGoodsPerAdd)));
                // The form fills its current line with the first goods: a new line
                // keeps the lines already there.
                if (!detail.IsEmpty()) {
                    if (detail.InEdit()) detail.Post();
                    detail.Append();
                }
                f->AddDetailGoods(IdList(part), static_cast<int>(part.size()));
                if (detail.InEdit()) detail.Cancel();
            }
        } catch (...) {
            restore();
            throw;
        }
        restore();
    }
    std::vector<int> recs;
    if (detail.RecordCount() == before + static_cast<int>(ids.size())) {
        for (size_t i = 0; i < ids.size(); ++i) recs.push_back(before + static_cast<int>(i));
        return recs;
    }
    TqxBillActionHandler* handler = h.Handler();
    if (handler) handler->ReserveLineIds(static_cast<int32_t>(ids.size()));
    for (int64_t id : ids) {
        detail.Append();
        detail.SetValue("Goods_Id", Variant(id));
        if (detail.FindField("BaseGoodsId") >= 0) detail.SetValue("BaseGoodsId", Variant(id));
        if (detail.FindField("GoodsRate") >= 0) detail.SetValue("GoodsRate", Variant(1.0));
        detail.Post();
        recs.push_back(detail.RecNo());
    }
    if (handler) handler->ReserveLineIds(0);
    return recs;
}

// The file's values are written as they stand: controls off, recalculation suspended.
template <class Body>
void WithControlsDisabled(TqxBillHelperObject& h, data::DataTable& t, Body body) {
    IqxBillRecalc* recalc = h.Handler() ? h.Handler()->QueryInterface<IqxBillRecalc>() : nullptr;
    const bool suspended = recalc && recalc->GetSuspended();
    t.DisableControls();
    try {
        body([&](bool on) {
            if (recalc) recalc->SetSuspended(on || suspended);
        });
    } catch (...) {
        if (recalc) recalc->SetSuspended(suspended);
        t.EnableControls();
        throw;
    }
    if (recalc) recalc->SetSuspended(suspended);
    t.EnableControls();
}

}  // namespace

std::vector<int64_t> TqxBillImport::ResolveFileGoods() {
    TqxBillImportDataObject& d = DataObject();
    const workbook::Sheet& s = d.Book().GetSheet(2);
    // The goods of each row: its id when this account set knows it with the row's
    // code, else the goods of that code; a row without either stops the import.
    const int idCol = d.SourceColumn("Goods_Id") - 1, codeCol = d.SourceColumn("Code") - 1,
              nameCol = d.SourceColumn("Name") - 1, recordCol = d.ExportedAmountColumn - 1;
    std::vector<TqxImportCellFault> faults;
    KeyCellFaults(d, s, lineRows_, faults);
    if (!faults.empty()) RefuseFaults(faults);
    // Each row's record, whose goods are found by the same rule.
    std::vector<std::optional<LineRecord>> records(lineRows_.size());
    std::vector<std::string> codes;
    for (size_t k = 0; k < lineRows_.size(); ++k) {
        const int r = lineRows_[k];
        if (codeCol >= 0 && !s.CellEmpty(r, codeCol)) codes.push_back(text::Trim(s.CellText(r, codeCol)));
        if (recordCol >= 0) records[k] = LineRecordOf(s, r, recordCol);
        if (records[k] && records[k]->code && !records[k]->code->empty()) codes.push_back(*records[k]->code);
    }
    std::map<std::string, int64_t> byCode;
    for (auto& [id, code] : FindGoods(ibtCode, codes)) byCode.emplace(code, id);
    std::map<int64_t, std::string> known;  // id -> its code here
    std::set<int64_t> strangers;
    // The goods here of an id and a code of the file; 0 when neither names one.
    auto goodsOf = [&](int64_t id, const std::string& code) -> int64_t {
        // A goods found by its code is the goods of its id when the codes agree.
        if (auto it = byCode.find(code); id && !code.empty() && it != byCode.end() && it->second == id) return id;
        if (id && !known.count(id) && !strangers.count(id)) {
            try {
                auto g = Framework().GetBaseInfoInterface().GetGoodsBaseInfo(id);
                if (g) known[id] = g->code; else strangers.insert(id);
            } catch (const std::exception&) {
                strangers.insert(id);  // not a goods of this account set
            }
        }
        auto here = known.find(id);
        if (id && here != known.end() && (code.empty() || here->second == code)) return id;
        if (auto it = byCode.find(code); !code.empty() && it != byCode.end()) return it->second;
        return 0;
    };
    std::vector<int64_t> ids;
    recordOwnGoods_.assign(lineRows_.size(), false);
    for (size_t k = 0; k < lineRows_.size(); ++k) {
        const int r = lineRows_[k];
        const int64_t id = IdOfCell(s, r, idCol);
        const std::string code = codeCol >= 0 ? text::Trim(s.CellText(r, codeCol)) : "";
        const int64_t goods = goodsOf(id, code);
        if (!goods)
            Refuse("第" + std::to_string(r + 1) + "行的商品“" + Quoted(code) + " " +
                   (nameCol >= 0 ? Quoted(s.CellText(r, nameCol)) : "") + "”在本账套中不存在，不能导入！");
        ids.push_back(goods);
        // The record names the line's own goods: the same id and code, or
        // another pair this account set finds the same goods by (a record
        // without its code: its id).
        if (const auto& rec = records[k]) {
            if (!rec->code)
                recordOwnGoods_[k] = rec->goods == goods;
            else
                recordOwnGoods_[k] = (rec->goods == id && *rec->code == code) || goodsOf(rec->goods, *rec->code) == goods;
        }
    }
    return ids;
}

namespace {

// The figures of a line that the import may give other values than the file
// shows (the amount and the prices following one another).
const char* const kLineFigures[] = {"QTY", "PRICE", "DISCRATE", "TAXRATE", "DISCPRICE", "TAXPRICE", "TAX", "TOTALMONEY"};

bool IsRecordFigure(const std::string& field) {
    return std::any_of(std::begin(kRecordFields) + 1, std::end(kRecordFields),
                       [&](const char* f) { return text::SameText(field, f); });
}

bool IsLineFigure(const std::string& field) {
    return std::any_of(std::begin(kLineFigures), std::end(kLineFigures),
                       [&](const char* f) { return text::SameText(field, f); });
}

}  // namespace

void TqxBillImport::WriteLines(data::DataTable& ADetail, const std::vector<int64_t>& AIds, bool AOwnFile) {
    IqxBillRecalc* recalc = Handler() ? Handler()->QueryInterface<IqxBillRecalc>() : nullptr;
    auto* rules = HasAmountFigures(ADetail) ? dynamic_cast<TqxBillRecalc*>(recalc) : nullptr;
    auto* calc = AOwnFile ? rules : nullptr;
    const int priceDecimals = FigureDecimals(GetBillConfig(), false, "Price");
    const int total = ADetail.FindField("TOTALMONEY");
    // The value the file gives the line's field; null when it gives none.
    auto planned = [&](size_t line, int field) {
        return line < lineValues_.size() ? GivenValue(lineValues_[line], field) : nullptr;
    };
    // The figures given other values than the file shows, per line: "金额由74.1479改为1405.2783".
    std::vector<std::string> replaced;
    // Whether every line kept the amount the file holds, and their sum.
    bool kept = calc != nullptr;
    Exact sum;
    WithControlsDisabled(*this, ADetail, [&](auto suspend) {
        const std::vector<int> recs = AddLines(*this, ADetail, AIds);
        suspend(true);
        for (size_t i = 0; i < recs.size() && i < lineValues_.size(); ++i) {
            ADetail.MoveTo(recs[i]);
            ADetail.Edit();
            const LineJudgement judged = i < lineJudged_.size() ? lineJudged_[i] : LineJudgement::ByFigures;
            const bool asRecord = i < lineAsRecord_.size() && lineAsRecord_[i];
            // A value the file does not give leaves the line's own for its
            // goods; a line whose figures are its record's takes an empty
            // figure of its record too, and an empty tax rate of a file of
            // this system (a line exported without one) stays empty.
            for (auto& [f, v] : lineValues_[i]) {
                const std::string& name = ADetail.Fields()[static_cast<size_t>(f)].name;
                if (!v.IsEmptyOrNull() || (asRecord && IsRecordFigure(name)) || (AOwnFile && text::SameText(name, "TAXRATE")))
                    ADetail.SetValue(f, v);
            }
            const Variant* amount = planned(i, total);
            // What the line's figures make, and the figures the file leaves
            // empty from them, as a typed price gives them.
            const Exact q = ExactOf(ADetail.Value("QTY")), r = ExactOf(ADetail.Value("DISCRATE"), 100),
                        x = ExactOf(ADetail.Value("TAXRATE"));
            const billrules::LineFigures own = billrules::FiguresOfLine(q, ExactOf(ADetail.Value("PRICE")), r, x);
            auto fill = [&](const char* field, const Exact& value) {
                if (ADetail.FindField(field) >= 0 && !planned(i, ADetail.FindField(field)))
                    TqxBillRecalc::Store(&ADetail, field, value);
            };
            // A typed amount moves the price or the discount rate: those the
            // file shows no column of are named too.
            std::string moved;
            auto typed = [&](TqxBillRecalc* rules) {
                std::vector<std::pair<const char*, Exact>> before;
                for (const char* f : {"DISCRATE", "PRICE"})
                    if (const int k = ADetail.FindField(f); k >= 0 && !planned(i, k)) before.emplace_back(f, ExactOf(ADetail.Value(k)));
                rules->ApplyTotalMoney(ExactOf(ADetail.Value("TOTALMONEY")).ToCurrency().ToDouble(), &ADetail);
                for (const auto& [f, was] : before) {
                    const Exact now = RoundExact(ExactOf(ADetail.Value(f)), 4);
                    if (RoundExact(was, 4) == now) continue;
                    std::string caption = DataObject().CaptionOfDetailField(f);
                    if (caption.empty()) caption = billrules::FigureCaption(f);
                    moved += (moved.empty() ? "" : "、") + caption + "由" + FormatFloat("0.####", RoundExact(was, 4).ToDouble()) +
                             "改为" + FormatFloat("0.####", now.ToDouble());
                }
            };
            if (calc) {
                if (judged == LineJudgement::TypedAmount) {
                    // applied as the window applies a typed amount
                    typed(calc);
                    kept = false;
                } else if (judged == LineJudgement::AsExported ||
                           (amount && AmountAgrees(own.money, ExactOf(ADetail.Value("TOTALMONEY")), q, x, r, priceDecimals,
                                                   i < amountDecimals_.size() ? amountDecimals_[i] : 4))) {
                    // The amount as the file holds it.
                    fill("DISCPRICE", own.discPrice);
                    fill("TAXPRICE", own.taxPrice);
                    fill("TAX", own.tax);
                } else {
                    // The figures changed since, or no amount given: the amount they give.
                    calc->CalcTotalMoney(&ADetail);
                    kept = false;
                }
                sum = sum + ExactOf(ADetail.Value("TOTALMONEY"));
            } else if (total >= 0 && (!amount || amount->AsDouble() == 0) &&
                       (planned(i, ADetail.FindField("QTY")) || planned(i, ADetail.FindField("PRICE")))) {
                // A line of a plain spreadsheet that gives no amount: what its
                // figures make (refused before when beyond a line total).
                if (!own.beyond) {
                    TqxBillRecalc::Store(&ADetail, "TOTALMONEY", own.money);
                    fill("DISCPRICE", own.discPrice);
                    fill("TAXPRICE", own.taxPrice);
                    fill("TAX", own.tax);
                }
            } else if (rules && amount && amount->AsDouble() != 0) {
                // A plain spreadsheet's amount: the file's where its figures
                // make it, else taken as the window takes a typed one (its
                // quantity checked before); never one the save would refuse.
                if (AmountAgrees(own.money, ExactOf(ADetail.Value("TOTALMONEY")), q, x, r, priceDecimals,
                                 i < amountDecimals_.size() ? amountDecimals_[i] : 4)) {
                    fill("DISCPRICE", own.discPrice);
                    fill("TAXPRICE", own.taxPrice);
                    fill("TAX", own.tax);
                } else if (!q.IsZero() && !(Exact(100) + x).IsZero()) {
                    typed(rules);
                } else {
                    rules->CalcTotalMoney(&ADetail);
                }
            }
            // The figures the file shows that the line now holds otherwise.
            std::string changes;
            for (const PlannedColumn& c : plannedCols_) {
                const Variant* shown = planned(i, c.field);
                if (!shown || !IsLineFigure(ADetail.Fields()[static_cast<size_t>(c.field)].name)) continue;
                const int places = c.decimals < 0 ? 4 : c.decimals;
                const Exact was = RoundExact(ExactOf(*shown), places), now = RoundExact(ExactOf(ADetail.Value(c.field)), places);
                if (was == now) continue;
                changes += (changes.empty() ? "" : "、") + Quoted(c.caption) + "由" + FormatFloat("0.####", was.ToDouble()) +
                           "改为" + FormatFloat("0.####", now.ToDouble());
            }
            if (!moved.empty()) changes += (changes.empty() ? "" : "、") + moved;
            if (!changes.empty())
                replaced.push_back("第" + std::to_string(i < lineRows_.size() ? lineRows_[i] + 1 : 0) + "行的" + changes);
            ADetail.Post();
        }
    });
    lineValues_.clear();
    lineJudged_.clear();
    lineAsRecord_.clear();
    amountDecimals_.clear();
    // The header's total follows the lines.
    data::DataTable* bill = GetBillDataSet();
    if (bill && bill->Active() && !bill->IsEmpty() && bill->FindField("TOTALMONEY") >= 0 &&
        ADetail.FindField("TOTALMONEY") >= 0) {
        if (!bill->InEdit()) bill->Edit();
        bill->SetValue("TOTALMONEY", Variant(TqxClientDBUtils::SumMoney(ADetail, "TOTALMONEY")));
        bill->Post();
    }
    if (IqxBillForm* form = GetFormIntf()) form->AfterFillBillData();
    if (!replaced.empty()) {
        std::string msg = "导入文件中有" + std::to_string(replaced.size()) + "行的数字已按单据的计算规则改变：";
        for (size_t k = 0; k < replaced.size() && k < kListedFaults; ++k) msg += "\n" + replaced[k];
        if (replaced.size() > kListedFaults) msg += "\n……";
        TqxClientUtils::ShowTip(msg);
    }
    // A total changed in the file over lines nobody changed: said, not taken.
    const std::optional<Exact> headerTotal = std::exchange(headerTotal_, std::nullopt);
    if (kept && headerTotal && (*headerTotal - sum).Abs() > HalfUnit(FigureDecimals(GetBillConfig(), true, "TotalMoney")))
        TqxClientUtils::ShowTip("导入文件单据表头的" + headerTotalCaption_ + "（" + FormatFloat("0.####", headerTotal->ToDouble()) +
                                "）与明细金额的合计（" + FormatFloat("0.####", sum.ToDouble()) + "）不符，单据的" +
                                headerTotalCaption_ + "按明细计算。");
}

void TqxBillImport::DoImportBillDetail() {
    data::DataTable* detail = GetDetailDataSet();
    if (!detail || !detail->Active() || lineRows_.empty()) return;
    const std::vector<int64_t> ids = resolved_.size() == lineRows_.size() ? resolved_ : ResolveFileGoods();
    resolved_.clear();
    WriteLines(*detail, ids, true);
}

void TqxBillImport::GoodsCellFaults(const workbook::Sheet& ASheet, int AKeyCol, std::vector<TqxImportCellFault>& AFaults) {
    for (int r : ASheet.DataRows(1))
        for (const auto& i : DataObject().Items.All()) {
            const int c = i.ColIndex - 1;
            if (!i.Import || !i.IsGoodsBaseField || c == AKeyCol) continue;
            if (const char* why = MarkedWhy(ASheet, r, c, true); *why)
                AFaults.push_back({CellPlace("", r, c, i.SourceCaption), "", why});
        }
}

std::vector<std::string> TqxBillImport::GoodsDocuments(size_t APerDocument) {
    TqxBillImportDataObject& d = DataObject();
    const workbook::Sheet& s = d.Book().GetSheet(SheetNo - 1);
    const std::vector<int> rows = s.DataRows(1);
    std::vector<const TqxBillExchangeItem*> goodsItems;
    for (const auto& i : d.Items.All())
        if (i.Import && i.IsGoodsBaseField) goodsItems.push_back(&i);
    // Refused before anything is created: a cell whose value the reader could
    // not give, a text the account set cannot hold.
    std::vector<TqxImportCellFault> faults;
    GoodsCellFaults(s, -1, faults);
    if (!faults.empty()) RefuseFaults(faults);
    for (int r : rows)
        for (const auto* i : goodsItems) {
            const std::string t = s.CellText(r, i->ColIndex - 1);
            if (!FitsGb2312(t))
                Refuse("第" + std::to_string(r + 1) + "行" + ColumnName(i->ColIndex - 1) + "列（" + Quoted(i->SourceCaption) +
                       "）的“" + Quoted(t) + "”含有账套不能保存的字符，不能导入！");
        }
    std::vector<std::string> docs;
    for (size_t from = 0; from < rows.size() || (from == 0 && docs.empty()); from += APerDocument) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("ImportGoods");
        root.append_child("MatchType").append_attribute("MatchType") = static_cast<int>(MatchType);
        root.append_child("GoodsClassId").append_attribute("GoodsClassId") = std::to_string(d.GoodsClassId).c_str();
        pugi::xml_node fields = root.append_child("FieldInfo");
        for (const auto* i : goodsItems) fields.append_child("Field").text() = i->DestField.c_str();
        pugi::xml_node list = root.append_child("GoodsList");
        for (size_t k = from; k < rows.size() && k < from + APerDocument; ++k) {
            const int r = rows[k];
            pugi::xml_node g = list.append_child("GoodsInfo");
            std::string name;
            for (const auto* i : goodsItems) {
                const std::string t = s.CellText(r, i->ColIndex - 1);
                g.append_child(i->DestField.c_str()).text() = t.c_str();
                if (text::SameText(i->DestField, "Name")) name = t;
            }
            g.append_child("PYCODE").text() = TqxUtils::GetPYCode(name).c_str();
        }
        docs.push_back(xml::ToText(doc));
    }
    return docs;
}

std::string TqxBillImport::CreateExternalDataAsXml() { return GoodsDocuments(SIZE_MAX).front(); }

void TqxBillImport::DoImportBaseInfo() {
    std::vector<std::string> docs = pendingGoodsXml_.empty() ? GoodsDocuments(kGoodsPerCreate) : pendingGoodsXml_;
    pendingGoodsXml_.clear();
    // In parts: each is created by one call within the server's answer time.
    for (const std::string& doc : docs)
        TqxDynamicRequest().CallProc("qxBaseInfoService", "BatchCreateGoodsInfo", {Variant(doc)});
}

void TqxBillImport::DoImportBillDetailExternal() {
    TqxBillImportDataObject& d = DataObject();
    const workbook::Sheet& s = d.Book().GetSheet(SheetNo - 1);
    data::DataTable* detail = GetDetailDataSet();
    const int keyCol = d.Items.GetColIndexByDestField(MatchTypeField(MatchType)) - 1;
    if (!detail || keyCol < 0) return;
    if (lineValues_.size() != lineRows_.size()) {
        std::vector<TqxImportCellFault> faults;
        PlanLines(s, lineRows_, false, faults);
        if (!faults.empty()) RefuseFaults(faults);
    }
    std::vector<std::string> keys;
    for (int r : lineRows_) keys.push_back(text::Trim(s.CellText(r, keyCol)));
    std::map<std::string, int64_t> byKey;
    for (auto& [id, key] : FindGoods(MatchType, keys)) byKey.emplace(key, id);
    // One line per row whose goods is known, in row order.
    std::vector<int64_t> ids;
    std::vector<std::vector<std::pair<int, Variant>>> values;
    std::vector<int> rows;
    for (size_t i = 0; i < lineRows_.size(); ++i) {
        auto it = byKey.find(keys[i]);
        if (it == byKey.end()) continue;
        ids.push_back(it->second);
        values.push_back(std::move(lineValues_[i]));
        rows.push_back(lineRows_[i]);
    }
    lineValues_ = std::move(values);
    lineRows_ = std::move(rows);
    if (ids.empty()) return;
    WriteLines(*detail, ids, false);
}

}  // namespace qx
