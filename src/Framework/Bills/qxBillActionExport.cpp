#include "qxBillActionExport.h"

#include "fuImportMapping.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <cmath>
#include <map>
#include <pugixml.hpp>
#include <set>

#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxDynamicRequest.h"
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

// A goods or other id written into a cell (a number, or text beyond 2^53).
int64_t IdOfCell(const workbook::Sheet& s, int row, int col) {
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
    try {
        book_ = workbook::Workbook::LoadFromFile(AFile);
    } catch (const workbook::EWorkbookError&) {
        book_.Clear();
    }
    if (!IsWorkBookValid()) Refuse(kBadFile);
    if (IsInternal()) {
        if (book_.SheetCount() < 3) Refuse(kBadFile);
        const workbook::Sheet& info = book_.GetSheet(0);
        for (int c = 0; c < info.ColCount(); ++c) Keys.push_back(info.CellText(0, c));
        const workbook::Sheet& lines = book_.GetSheet(2);
        for (int c = 0; c < lines.ColCount(); ++c) {
            if (lines.CellEmpty(1, c)) continue;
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
    if (!AControl->isHidden()) headers_.push_back({caption, name, AControl});
}

void TqxBillDataExchange::AddControls(const std::vector<QWidget*>& AControls) {
    for (QWidget* c : AControls) {
        if (!c || !c->parentWidget()) continue;
        auto* form = qobject_cast<QFormLayout*>(c->parentWidget()->layout());
        QWidget* label = form ? form->labelForField(c) : nullptr;
        if (auto* l = qobject_cast<QLabel*>(label)) AddHeader(l->text().toStdString(), c);
    }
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
    for (int r = 0; r < detail->RecordCount(); ++r) {
        const auto& row = detail->RowValues(r);
        const int64_t goods = goodsField >= 0 ? row[static_cast<size_t>(goodsField)].AsInt64Def(0) : 0;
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
    if (d.IsInternal()) {
        // Every row's goods is known before the bill changes.
        resolved_ = ResolveFileGoods();
        data::DataTable* detail = GetDetailDataSet();
        if (d.IsSameBillType()) {
            DoImportBillHeader();
        } else if (detail && detail->Active()) {
            if (detail->InEdit()) detail->Cancel();
            detail->First();
            while (!detail->IsEmpty()) detail->Delete();
        }
        DoImportBillDetail();
        return;
    }
    // The goods document is checked before a new bill replaces the open one.
    pendingGoodsXml_ = CreateGoods ? CreateExternalDataAsXml() : std::string();
    if (!Handler()->NewBill()) return;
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

void TqxBillImport::DoImportBillHeader() {
    data::DataTable* bill = GetBillDataSet();
    if (!bill || !bill->Active() || bill->IsEmpty()) return;
    const workbook::Sheet& s = DataObject().Book().GetSheet(1);
    std::string unknown;
    if (!bill->InEdit()) bill->Edit();
    for (int c = 0; c < s.ColCount(); ++c) {
        const std::string name = text::Trim(s.CellText(1, c));
        if (name.empty()) continue;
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
        const Variant& cell = s.Cell(2, c);
        if (cell.IsEmptyOrNull() || (def.flags & data::ffNotInTarget)) continue;
        // Ids of another installation that this one does not hold stay empty.
        if (data::DataTable* ids = IdLookupOf(name); ids && !IdKnown(*ids, Variant(IdOfCell(s, 2, c)))) {
            unknown += (unknown.empty() ? "" : "、") + s.CellText(0, c);
            continue;
        }
        if (data::IsTextType(def.type))
            bill->SetValue(f, Variant(s.CellText(2, c)));
        else
            bill->SetValue(f, cell);
    }
    bill->Post();
    if (!unknown.empty()) TqxClientUtils::ShowTip("导入文件中的" + unknown + "在本账套中不存在，已留空，请重新选择！");
}

std::vector<std::pair<int64_t, std::string>> TqxBillImport::FindGoods(TqxImportBaseInfoType AType,
                                                                     const std::vector<std::string>& AKeys) {
    std::vector<std::pair<int64_t, std::string>> out;
    if (AKeys.empty()) return out;
    std::string list = "~";
    for (auto& k : AKeys) list += k + "~";
    std::string quoted;
    for (char ch : list) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    const char* query = AType == ibtCode ? "GoodsByCode" : AType == ibtBarCode ? "GoodsByBarCode" : "GoodsByName";
    const char* column = AType == ibtCode ? "CODE_" : AType == ibtBarCode ? "BARCODE" : "NAME_";
    const Bytes answer = Framework().GetFrameworkService().GetDataSet(Variant(std::string(query) + "('" + quoted + "')"));
    if (answer.empty()) return out;
    data::DataStreamReader reader(answer);
    data::DataTable t;
    reader.ReadTable(query, t);
    std::set<std::string> wanted(AKeys.begin(), AKeys.end());
    for (int i = 0; i < t.RecordCount(); ++i) {
        t.MoveTo(i);
        const std::string key = t.Value(column).AsStringDef("");
        // The query compares without regard to case: only exact keys count.
        if (wanted.count(key)) out.emplace_back(t.Value("ID_").AsInt64(), key);
    }
    return out;
}

void TqxBillImport::SetLineField(data::DataTable& ADetail, const std::string& AField, const workbook::Sheet& ASheet,
                                 int ARow, int ACol) {
    const int f = ADetail.FindField(AField);
    if (f < 0) return;
    const data::FieldDef& def = ADetail.Fields()[static_cast<size_t>(f)];
    if (def.flags & data::ffNotInTarget) return;
    if (ASheet.CellEmpty(ARow, ACol)) {
        // Empty: no number is 0 by accident of a date, a text stays empty.
        ADetail.SetValue(f, data::IsNumericType(def.type) ? Variant(int32_t(0)) : Variant::Null());
        return;
    }
    if (data::IsTextType(def.type))
        ADetail.SetValue(f, Variant(ASheet.CellText(ARow, ACol)));
    else
        ADetail.SetValue(f, ASheet.Cell(ARow, ACol));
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
            if (handler) handler->RunBatchSelector = std::move(selector);
        };
        try {
            f->AddDetailGoods(IdList(ids), static_cast<int>(ids.size()));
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
    for (int64_t id : ids) {
        detail.Append();
        detail.SetValue("Goods_Id", Variant(id));
        if (detail.FindField("BaseGoodsId") >= 0) detail.SetValue("BaseGoodsId", Variant(id));
        if (detail.FindField("GoodsRate") >= 0) detail.SetValue("GoodsRate", Variant(1.0));
        detail.Post();
        recs.push_back(detail.RecNo());
    }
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
    const int codeCol = d.SourceColumn("Code") - 1, nameCol = d.SourceColumn("Name") - 1;
    std::vector<std::string> codes;
    for (int r = 2; r < s.RowCount(); ++r)
        if (codeCol >= 0 && !s.CellEmpty(r, codeCol)) codes.push_back(text::Trim(s.CellText(r, codeCol)));
    std::map<std::string, int64_t> byCode;
    for (auto& [id, code] : FindGoods(ibtCode, codes)) byCode.emplace(code, id);
    std::map<int64_t, std::string> known;  // id -> its code here
    std::vector<int64_t> ids;
    for (int r = 2; r < s.RowCount(); ++r) {
        const int64_t id = IdOfCell(s, r, 0);
        const std::string code = codeCol >= 0 ? text::Trim(s.CellText(r, codeCol)) : "";
        if (id && !known.count(id)) {
            try {
                auto g = Framework().GetBaseInfoInterface().GetGoodsBaseInfo(id);
                if (g) known[id] = g->code;
            } catch (const std::exception&) {
                // Not a goods of this account set.
            }
        }
        auto here = known.find(id);
        if (id && here != known.end() && (code.empty() || here->second == code)) {
            ids.push_back(id);
        } else if (auto it = byCode.find(code); !code.empty() && it != byCode.end()) {
            ids.push_back(it->second);
        } else {
            Refuse("商品“" + code + " " + (nameCol >= 0 ? s.CellText(r, nameCol) : "") +
                   "”在本账套中不存在，不能导入！");
        }
    }
    return ids;
}

void TqxBillImport::DoImportBillDetail() {
    TqxBillImportDataObject& d = DataObject();
    const workbook::Sheet& s = d.Book().GetSheet(2);
    data::DataTable* detail = GetDetailDataSet();
    if (!detail || !detail->Active()) return;
    const int n = s.RowCount() - 2;
    if (n <= 0) return;
    const std::vector<int64_t> ids = static_cast<int>(resolved_.size()) == n ? resolved_ : ResolveFileGoods();
    resolved_.clear();
    WithControlsDisabled(*this, *detail, [&](auto suspend) {
        const std::vector<int> recs = AddLines(*this, *detail, ids);
        suspend(true);
        for (int i = 0; i < n; ++i) {
            detail->MoveTo(recs[static_cast<size_t>(i)]);
            detail->Edit();
            for (const TqxBillExchangeItem& item : d.Items.All()) {
                if (!item.Import || item.IsGoodsBaseField || item.DestField.empty()) continue;
                if (text::SameText(item.DestField, "Goods_Id") || text::SameText(item.DestField, "BaseGoodsId") ||
                    text::SameText(item.DestField, "ID_") || text::SameText(item.DestField, "Bill_Id"))
                    continue;
                SetLineField(*detail, item.DestField, s, i + 2, item.ColIndex - 1);
            }
            detail->Post();
        }
    });
}

std::string TqxBillImport::CreateExternalDataAsXml() {
    TqxBillImportDataObject& d = DataObject();
    const workbook::Sheet& s = d.Book().GetSheet(SheetNo - 1);
    std::vector<const TqxBillExchangeItem*> goodsItems;
    for (const auto& i : d.Items.All())
        if (i.Import && i.IsGoodsBaseField) goodsItems.push_back(&i);
    // Refused before anything is created: a text the account set cannot hold.
    for (int r = 1; r < s.RowCount(); ++r)
        for (const auto* i : goodsItems) {
            const std::string t = s.CellText(r, i->ColIndex - 1);
            if (!FitsGb2312(t))
                Refuse("第" + std::to_string(r + 1) + "行" + ColumnName(i->ColIndex - 1) + "列（" + i->SourceCaption +
                       "）的“" + t + "”含有账套不能保存的字符，不能导入！");
        }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("ImportGoods");
    root.append_child("MatchType").append_attribute("MatchType") = static_cast<int>(MatchType);
    root.append_child("GoodsClassId").append_attribute("GoodsClassId") = std::to_string(d.GoodsClassId).c_str();
    pugi::xml_node fields = root.append_child("FieldInfo");
    for (const auto* i : goodsItems) fields.append_child("Field").text() = i->DestField.c_str();
    pugi::xml_node list = root.append_child("GoodsList");
    for (int r = 1; r < s.RowCount(); ++r) {
        pugi::xml_node g = list.append_child("GoodsInfo");
        std::string name;
        for (const auto* i : goodsItems) {
            const std::string t = s.CellText(r, i->ColIndex - 1);
            g.append_child(i->DestField.c_str()).text() = t.c_str();
            if (text::SameText(i->DestField, "Name")) name = t;
        }
        g.append_child("PYCODE").text() = TqxUtils::GetPYCode(name).c_str();
    }
    return xml::ToText(doc);
}

void TqxBillImport::DoImportBaseInfo() {
    const std::string doc = pendingGoodsXml_.empty() ? CreateExternalDataAsXml() : pendingGoodsXml_;
    pendingGoodsXml_.clear();
    TqxDynamicRequest().CallProc("qxBaseInfoService", "BatchCreateGoodsInfo", {Variant(doc)});
}

void TqxBillImport::DoImportBillDetailExternal() {
    TqxBillImportDataObject& d = DataObject();
    const workbook::Sheet& s = d.Book().GetSheet(SheetNo - 1);
    data::DataTable* detail = GetDetailDataSet();
    const int keyCol = d.Items.GetColIndexByDestField(MatchTypeField(MatchType)) - 1;
    if (!detail || keyCol < 0) return;
    std::vector<std::string> keys;
    for (int r = 1; r < s.RowCount(); ++r)
        if (!s.CellEmpty(r, keyCol)) keys.push_back(text::Trim(s.CellText(r, keyCol)));
    std::map<std::string, int64_t> byKey;
    for (auto& [id, key] : FindGoods(MatchType, keys)) byKey.emplace(key, id);
    // One line per row whose goods is known, in row order.
    std::vector<int64_t> ids;
    std::vector<int> rows;
    for (int r = 1; r < s.RowCount(); ++r) {
        if (s.CellEmpty(r, keyCol)) continue;
        auto it = byKey.find(text::Trim(s.CellText(r, keyCol)));
        if (it == byKey.end()) continue;
        ids.push_back(it->second);
        rows.push_back(r);
    }
    if (ids.empty()) return;
    WithControlsDisabled(*this, *detail, [&](auto suspend) {
        const std::vector<int> recs = AddLines(*this, *detail, ids);
        suspend(true);
        for (size_t i = 0; i < rows.size(); ++i) {
            detail->MoveTo(recs[i]);
            detail->Edit();
            for (const TqxBillExchangeItem& item : d.Items.All())
                if (item.Import && !item.IsGoodsBaseField && !item.DestField.empty())
                    SetLineField(*detail, item.DestField, s, rows[i], item.ColIndex - 1);
            detail->Post();
        }
    });
}

}  // namespace qx
