/*
 * Manages the print styles of one form action and turns the chosen style into a prepared,
 * previewed or printed report. The style rows come from the server on first use; most style
 * methods work on the table's current row and send their change back through the system adapter. A
 * style's template is a blob that is loaded into the report, while subclasses supply datasets,
 * aliases and data through hooks that run in a fixed order. Printing prepares the report first,
 * then picks a device, prints and logs the job. The template creator at the end builds a first
 * layout from the dataset aliases when a style has no content yet.
 */
#include "qxPrinter.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTableView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuPrintStyle.h"
#include "qxFormat.h"
#include "qxClientClasses.h"
#include "qxClientIntf.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxFormActions.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"
#include "qxReportScript.h"
#include "qxText.h"
#include "fuDesign.h"
#include "fuPreview.h"
#include "qxUtils.h"

namespace qx {

namespace {

// The function-local static is built on first use, so a provider can be set at any point of
// start-up. It stays empty until SetPrinterProvider is called, and PrintPrepared then falls back
// to the system printer.
TqxPrinter::TqxPrinterProvider& Provider() {
    static TqxPrinter::TqxPrinterProvider p;
    return p;
}

// These names are compared exactly and cannot be renamed. RenameStyle tests the stored name, and
// GetStyleName tests the name it is given to edit.
const char* const kStandardStyles[] = {"标准样式", "标准样式(财务)"};

// Binary mode keeps the bytes as they are, which matters because an imported template is stored
// unchanged. A file that cannot be opened gives ok = false and an empty string, not an exception.
std::string ReadFile(const std::string& path, bool& ok) {
    std::ifstream f(path, std::ios::binary);
    ok = static_cast<bool>(f);
    std::ostringstream s;
    if (ok) s << f.rdbuf();
    return s.str();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa". The searched text must not be empty,
// or the loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// An empty or null blob gives an empty string, which the callers take as a style without a
// template.
std::string BlobText(const Variant& v) {
    if (v.IsEmptyOrNull()) return {};
    const Bytes b = v.AsBytes();
    return std::string(b.begin(), b.end());
}

// A caption as a file name: path separators, wildcards and control characters become "_".
std::string ValidFileName(const std::string& caption) {
    // The loop variable must stay unsigned: the bytes of Chinese UTF-8 text are above 127, and as
    // signed values they would fall below 32 and turn into "_". With it, "a/b:c" becomes "a_b_c"
    // and Chinese captions pass unchanged.
    std::string r;
    for (unsigned char c : caption) r += (c < 32 || std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos) ? '_' : static_cast<char>(c);
    while (!r.empty() && (r.front() == '.' || r.front() == ' ')) r.erase(r.begin());
    // A caption made of dots and spaces alone is empty by now and gets the fallback name.
    return r.empty() ? std::string("报表") : r;
}

// The local default's element under "PrintFormats" (element names cannot start with a digit).
std::string LocalNodeName(int64_t actionId) { return "A" + std::to_string(actionId); }

// Registered while the framework library is loaded.
struct FunctionsRegistration {
    FunctionsRegistration() { RegisterReportFunctions(); }
    // The callbacks are lambdas compiled into this library, so their entries must go before its
    // code does. The two names have to match those in RegisterReportFunctions.
    ~FunctionsRegistration() {
        report::UnregisterFunction("MoneyToChinese");
        report::UnregisterFunction("StrToFloatDef");
    }
} g_functions;

}  // namespace

// Returns false for a missing view or model and for a column out of range, leaving AInfo
// untouched. The result counts only when it is true, because the generic branch below fills AInfo
// before it decides.
bool GridColumnInfo(QTableView* AView, int AColumn, TqxGridColumnInfo& AInfo) {
    if (!AView || !AView->model() || AColumn < 0 || AColumn >= AView->model()->columnCount()) return false;
    if (auto* m = dynamic_cast<ui::DBGridModel*>(AView->model())) {
        const auto& c = m->Columns()[AColumn];
        AInfo = {c.Field, c.Name, c.Caption};
        return true;
    }
    // Any other model has to offer the field name under Qt::UserRole and the column name under
    // Qt::UserRole + 1. A column without a field name is reported as not usable.
    auto* m = AView->model();
    AInfo.Field = m->headerData(AColumn, Qt::Horizontal, Qt::UserRole).toString().toStdString();
    AInfo.Name = m->headerData(AColumn, Qt::Horizontal, Qt::UserRole + 1).toString().toStdString();
    AInfo.Caption = m->headerData(AColumn, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    return !AInfo.Field.empty();
}

// The sort indicator of the header is the source here, not the data. Its section is a logical
// index, so it still fits the model's columns after the user has moved them. ADescending may
// already be set when the column lookup fails.
bool GridSortColumn(QTableView* AView, TqxGridColumnInfo& AInfo, bool& ADescending) {
    if (!AView || !AView->horizontalHeader()->isSortIndicatorShown()) return false;
    ADescending = AView->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
    return GridColumnInfo(AView, AView->horizontalHeader()->sortIndicatorSection(), AInfo);
}

// Old masks are dropped first, even when there is no table, so that none survives a change of
// permissions. A field is masked when its name contains one of the given texts, ignoring case:
// "COST" masks both "COST" and "TOTALCOST". An empty text in the list would mask every field.
void MaskCostFields(report::ReportDataSet& ADataSet, const std::vector<std::string>& AFields) {
    ADataSet.ClearMasks();
    if (!ADataSet.Table) return;
    for (const auto& fd : ADataSet.Table->Fields())
        for (const auto& c : AFields)
            if (text::UpperAscii(fd.name).find(text::UpperAscii(c)) != std::string::npos) ADataSet.Mask(fd.name);
}

bool IsStandardStyleName(const std::string& name) {
    for (const char* s : kStandardStyles)
        if (name == s) return true;
    return false;
}

void RegisterReportFunctions() {
    // A call without an argument is treated as the amount 0.
    report::RegisterFunction({"MoneyToChinese", "qxFunctions", "function MoneyToChinese(AMoney: Extended): String",
                              "把一个浮点数转换成中文大写", [](const std::vector<report::Value>& a) {
                                  return report::Value::Of(
                                      TqxUtils::MoneyToChinese(a.empty() ? 0 : a[0].AsNumber()));
                              }});
    // Text that does not parse and a missing argument both give 0, so a report expression goes on
    // instead of failing.
    report::RegisterFunction({"StrToFloatDef", "qxFunctions", "function StrToFloatDef(AStr: string): Extended",
                              "把一个字符串转换成浮点数，如果不成功，则返回0", [](const std::vector<report::Value>& a) {
                                  return report::Value::Of(
                                      a.empty() ? 0.0 : TryStrToFloat(a[0].AsText()).value_or(0.0));
                              }});
}

// ---- printer ----

void TqxPrinter::SetPrinterProvider(TqxPrinterProvider AProvider) { Provider() = std::move(AProvider); }

// report_ and styles_ are plain pointers to the objects held by ownReport_ and ownStyles_; the
// other methods work through these pointers. No server call happens here, so creating a printer
// stays cheap.
TqxPrinter::TqxPrinter(TqxFormAction* AOwnerAction) : owner_(AOwnerAction) {
    ownReport_ = std::make_unique<report::Report>();
    report_ = ownReport_.get();
    // The system module's table and the style list come on first use.
    ownStyles_ = std::make_unique<data::DataTable>("PRINTSTYLES");
    styles_ = ownStyles_.get();
}

// Methods that use the style rows call this first. SelectStyle calls LoadStyles directly instead,
// to show the server's current rows.
void TqxPrinter::EnsureStyles() {
    if (!stylesLoaded_) LoadStyles();
}

// Defined here, where the headers of the forms are included, because a unique_ptr needs the
// complete type at the place where it deletes its object.
TqxPrinter::~TqxPrinter() = default;

data::RemoteDataAdapter* TqxPrinter::SystemAdapter() const { return Framework().GetSystemInterface().GetSystemDataAdapter(); }

// Fetches the styles of the owner action, finds the server's default and the local default, and
// leaves the table on the style in effect. Endless and BlankLine are reset first and stay false
// when no such style is found; the table then stands on its first row.
void TqxPrinter::LoadStyles() {
    stylesLoaded_ = true;
    Endless = BlankLine = false;
    styles_->Close();
    auto* a = SystemAdapter();
    a->SetGetDataCall("GetStyles");
    a->GetDataCall().SetParam("AObjectId", Variant(owner_->GetActionId()));
    a->Fill(*styles_);
    styles_->Open();
    defaultStyleId_ = 0;
    // With no row flagged the default stays 0. If several rows are flagged, the last one wins.
    for (int i = 0; i < styles_->RecordCount(); ++i) {
        const auto& row = styles_->RowValues(i);
        if (row[styles_->FieldIndex("ISDEFAULT")].AsInt64Def(0) == 1)
            defaultStyleId_ = row[styles_->FieldIndex("ID_")].AsInt64Def(0);
    }
    // This has to follow the fill, because the local default is checked against the loaded rows.
    // It gives -1 when there is none: with a server default of 7, a local 12 selects style 12,
    // while a local -1 selects 7.
    localStyleId_ = GetLocalStyleId();
    const int64_t id = localStyleId_ >= 0 ? localStyleId_ : defaultStyleId_;
    if (id > 0 && styles_->Locate("ID_", Variant(id))) ApplyStyles();
    else styles_->First();
}

// Reads the current row, so the table must be positioned on the wanted style before the call.
void TqxPrinter::ApplyStyles() {
    Endless = styles_->Value("ISENDLESS").AsInt64Def(0) == 1;
    BlankLine = styles_->Value("PRINTBLANKLINE").AsInt64Def(0) == 1;
}

// Looks the configured default up by id first and by name second. If the config holds id 5 with a
// name that the server now lists under id 9, the name finds the row, 9 is written to the config
// and 9 is returned. Without a node or a match the result is -1.
int64_t TqxPrinter::GetLocalStyleId() {
    auto formats = ClientConfig().Document().document_element().child("PrintFormats");
    auto node = formats.child(LocalNodeName(owner_->GetActionId()).c_str());
    if (!node) return -1;
    const int64_t id = node.attribute("StyleId").as_llong(-1);
    const std::string name = node.attribute("StyleName").as_string();
    for (int i = 0; i < styles_->RecordCount(); ++i)
        if (styles_->RowValues(i)[styles_->FieldIndex("ID_")].AsInt64Def(0) == id && id > 0) return id;
    if (name.empty()) return -1;
    for (int i = 0; i < styles_->RecordCount(); ++i) {
        const auto& row = styles_->RowValues(i);
        if (row[styles_->FieldIndex("NAME_")].AsStringDef("") == name) {
            const int64_t found = row[styles_->FieldIndex("ID_")].AsInt64Def(0);
            // Storing the id found by name lets the next lookup succeed in the id pass.
            node.attribute("StyleId") ? node.attribute("StyleId").set_value(found)
                                      : node.append_attribute("StyleId").set_value(found);
            ClientConfig().SaveXMLConfig();
            return found;
        }
    }
    return -1;
}

// The local id may be -1 (nothing found in the config) or 0 (set so by SetAsDefault); both fall
// back to the server's default.
int64_t TqxPrinter::GetCurrentStyleId() { return localStyleId_ > 0 ? localStyleId_ : defaultStyleId_; }

// False means that neither default is set, and the report is left as it was. A default whose row
// or template is missing does not return false but ends in Abort() inside LoadPrintStyle.
bool TqxPrinter::LoadCurrentStyle() {
    EnsureStyles();
    const int64_t id = GetCurrentStyleId();
    if (id > 0) LoadPrintStyle(id);
    return id > 0;
}

// Reads the style fresh from the server into a table of its own, so the row that is current in
// styles_ and any edit open there are not disturbed.
void TqxPrinter::LoadPrintStyle(int64_t AStyleId) {
    data::DataTable t("PRINTSTYLES");
    auto* a = SystemAdapter();
    a->SetGetDataCall("GetStyle");
    a->GetDataCall().SetParam("AStyleId", Variant(AStyleId));
    a->Fill(t);
    if (!t.Active() || t.IsEmpty()) {
        TqxClientUtils::ShowTip("设定的打印样式不存在，请先增加打印样式！");
        Abort();
    }
    t.First();
    const std::string xml = BlobText(t.Value("STYLE"));
    if (xml.empty()) {
        TqxClientUtils::ShowTip("设定的打印样式无内容，请先设计打印样式！");
        Abort();
    }
    report_->LoadFromString(xml);
}

// An open edit is posted first so that it becomes part of the changes to send. Without changes the
// server is not called.
void TqxPrinter::SaveStyle() {
    if (styles_->InEdit()) styles_->Post();
    if (styles_->HasDelta()) SystemAdapter()->ApplyUpdates(*styles_);
}

// Replaces the template of the current style with a file. Every check on the file runs before the
// row is touched: size, readability, foreign content, parsing into a scratch report, and field
// names. A failing check therefore leaves both the row and the loaded report's template unchanged.
void TqxPrinter::ImportStyle(const std::string& AFileName) {
    EnsureStyles();
    if (!styles_->Active() || styles_->IsEmpty()) return;
    std::string path = AFileName;
    if (path.empty()) {
        path = QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                            QString::fromUtf8("报表格式文件(*.rpt);;所有文件(*.*)"))
                   .toStdString();
        if (path.empty()) return;
    }
    // A template beyond the limit is refused before it is read.
    const int64_t limit = static_cast<int64_t>(ClientConfig().MaxPrintStyleKB) * 1024;
    // The error code form does not throw. If the size cannot be read, the limit test is skipped
    // and the read below reports the file. A limit of 512 KB is 524288 bytes, and a file of
    // exactly that size still passes.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && static_cast<int64_t>(size) > limit)
        throw Exception("报表格式文件过大，不能导入！报表格式最大" + std::to_string(limit / 1024) + "KB。");
    bool ok = false;
    const std::string xml = ReadFile(path, ok);
    if (!ok) throw Exception("无法打开文件：" + path);
    report::Report::CheckForeign(xml);  // a newer version, an attribute unknown here
    report::Report check;
    check.LoadFromString(xml);  // "不是有效的报表格式文件！": nothing stored
    CheckTemplateFields(check);
    styles_->Edit();
    styles_->SetValue("STYLE", Variant(Bytes(xml.begin(), xml.end())));
    styles_->SetValue("MD_", Variant(ClientNow()));
    styles_->Post();
    try {
        SaveStyle();
    } catch (...) {
        // Refused by the server: the template read before stays.
        styles_->CancelUpdates();
        throw;
    }
}

// Compares the template's field references with the datasets of this printer and throws at the
// first one that is unknown. The data is prepared as well, since a dataset whose table has no
// fields yet is skipped. For a bill, that step loads the bill's data.
void TqxPrinter::CheckTemplateFields(const report::Report& ATemplate) {
    InitReportDataSets();
    ProcessAlias();
    PrepareReportData();
    // A printer without datasets has nothing to compare with, so the template is accepted.
    if (report_->DataSets().empty()) return;
    for (const auto& [set, alias] : ATemplate.FieldReferences()) {
        const report::ReportDataSet* ds = report_->FindDataSet(set);
        if (!ds) throw report::EReportFormat("（报表中找不到数据集：" + set + "）");
        // A table without fields yet (not loaded) cannot tell.
        if (!ds->Table || ds->Table->Fields().empty()) continue;
        // Templates name fields by alias, so the alias is turned back into the field name before
        // the table is asked.
        if (ds->Table->FindField(ds->FieldOfAlias(alias)) < 0)
            throw report::EReportFormat("（数据集“" + set + "”中没有字段：" + alias + "）");
    }
}

// Writes the stored template bytes as they are, without passing them through the report, so an
// import of the file gives the same content.
void TqxPrinter::ExportStyle(const std::string& AFileName) {
    EnsureStyles();
    if (!styles_->Active() || styles_->IsEmpty()) return;
    std::string path = AFileName;
    if (path.empty()) {
        const QString proposed = QString::fromStdString(ValidFileName(owner_->GetActionName()));
        path = QFileDialog::getSaveFileName(nullptr, QString(), proposed,
                                            QString::fromUtf8("报表格式文件(*.rpt);;所有文件(*.*)"))
                   .toStdString();
        if (path.empty()) return;
    }
    // The length test comes first because size() - 4 would wrap around for a shorter path. "order"
    // becomes "order.rpt", and a path that already ends in ".rpt" is kept.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".rpt") != 0) path += ".rpt";
    const std::string xml = BlobText(styles_->Value("STYLE"));
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << xml;
    // A stream that failed to open stays in the failed state through the insertion, so this one
    // test covers the open too.
    if (!f) throw Exception("无法写入文件：" + path);
}

void TqxPrinter::DeleteStyle() {
    EnsureStyles();
    if (!styles_->Active() || styles_->IsEmpty()) return;
    styles_->Delete();
    SystemAdapter()->ApplyUpdates(*styles_);
}

// Does not load the styles itself, so callers run EnsureStyles first. The comparison is exact and
// includes the current row.
bool TqxPrinter::StyleExists(const std::string& AName) const {
    if (!styles_->Active()) return false;
    for (int i = 0; i < styles_->RecordCount(); ++i)
        if (styles_->RowValues(i)[styles_->FieldIndex("NAME_")].AsStringDef("") == AName) return true;
    return false;
}

// AName is both the proposal shown in the dialog and the result. Cancelling leaves it unchanged;
// confirming an empty name returns false.
bool TqxPrinter::GetStyleName(std::string& AName) {
    if (IsStandardStyleName(AName)) {
        TqxClientUtils::ShowTip("标准样式不允许修改名称!");
        return false;
    }
    TfmStyleName w;
    w.SetStyleName(AName);
    if (w.exec() != 1) return false;
    AName = w.StyleName();
    return !AName.empty();
}

bool TqxPrinter::AddStyle(const std::string& AName) {
    EnsureStyles();
    std::string name = AName;
    if (name.empty() && !GetStyleName(name)) return false;
    if (StyleExists(name)) {
        TqxClientUtils::ShowTip("已经有一个名为<" + name + ">的打印样式！");
        return false;
    }
    // Must be read before Append, which makes the table non-empty. The first style of an action
    // becomes its default, in the row and in defaultStyleId_.
    const bool wasEmpty = styles_->IsEmpty();
    const int64_t id = Framework().GetId();
    styles_->Append();
    // STYLE is not filled here, so the new style has to be designed or imported before
    // LoadPrintStyle accepts it.
    styles_->SetValue("ID_", Variant(id));
    styles_->SetValue("CD_", Variant(ClientNow()));
    styles_->SetValue("MD_", Variant(ClientNow()));
    styles_->SetValue("NAME_", Variant(name));
    styles_->SetValue("OWNER", Variant(owner_->GetActionId()));
    styles_->SetValue("OWNER_NAME", Variant(owner_->GetActionName()));
    styles_->SetValue("ISDEFAULT", Variant(int32_t(wasEmpty ? 1 : 0)));
    styles_->SetValue("ISENDLESS", Variant(int32_t(0)));
    styles_->SetValue("PRINTBLANKLINE", Variant(int32_t(0)));
    styles_->SetValue("PAGESUM", Variant(int32_t(0)));
    styles_->Post();
    SystemAdapter()->ApplyUpdates(*styles_);
    if (wasEmpty) defaultStyleId_ = id;
    return true;
}

// A name passed in skips the dialog, so the standard-style test is made here on the stored name
// and covers both ways.
bool TqxPrinter::RenameStyle(const std::string& AName) {
    EnsureStyles();
    if (!styles_->Active() || styles_->IsEmpty()) return false;
    std::string name = styles_->Value("NAME_").AsStringDef("");
    if (IsStandardStyleName(name)) {
        TqxClientUtils::ShowTip("标准样式不允许修改名称!");
        return false;
    }
    if (!AName.empty()) name = AName;
    else if (!GetStyleName(name)) return false;
    // The style being renamed is among the rows tested, so confirming its unchanged name is
    // refused as a duplicate.
    if (StyleExists(name)) {
        TqxClientUtils::ShowTip("已经有一个名为<" + name + ">的打印样式！");
        return false;
    }
    styles_->Edit();
    styles_->SetValue("NAME_", Variant(name));
    styles_->Post();
    SystemAdapter()->ApplyUpdates(*styles_);
    return true;
}

bool TqxPrinter::CopyStyle() {
    EnsureStyles();
    if (!styles_->Active() || styles_->IsEmpty()) return false;
    // The values are taken as a copy before Append makes the new row current; reading the fields
    // from the table afterwards would give those of the new row.
    const auto row = styles_->CurrentValues();
    auto v = [&](const char* f) { return row[styles_->FieldIndex(f)]; };
    // Copying "A" gives "A(复制)". Copying "A" again is refused while that name is in use.
    const std::string name = v("NAME_").AsStringDef("") + "(复制)";
    if (StyleExists(name)) {
        TqxClientUtils::ShowTip("已经有一个名为<" + name + ">的打印样式！");
        return false;
    }
    const int64_t id = Framework().GetId();
    styles_->Append();
    styles_->SetValue("ID_", Variant(id));
    styles_->SetValue("CD_", Variant(ClientNow()));
    styles_->SetValue("MD_", Variant(ClientNow()));
    for (const char* f : {"PRINTBLANKLINE", "ISENDLESS", "OWNER_NAME", "OWNER", "STYLE"}) styles_->SetValue(f, v(f));
    styles_->SetValue("PAGESUM", Variant(int32_t(0)));
    // The copy never takes over the default flag, so copying the default style does not leave two
    // defaults.
    styles_->SetValue("ISDEFAULT", Variant(int32_t(0)));
    styles_->SetValue("NAME_", Variant(name));
    styles_->Post();
    SystemAdapter()->ApplyUpdates(*styles_);
    return true;
}

// The two names are independent: an empty or unknown system name keeps the present default id,
// while an empty or unknown local name removes the local default. Pending style changes are saved
// on the way, and the current row is restored afterwards.
void TqxPrinter::SetAsDefault(const std::string& ASystemDefaultName, const std::string& ALocalDefaultName) {
    EnsureStyles();
    int64_t localId = 0;
    if (styles_->Active() && !styles_->IsEmpty()) {
        const int64_t keep = styles_->Bookmark();
        for (int i = 0; i < styles_->RecordCount(); ++i) {
            const auto& row = styles_->RowValues(i);
            const std::string name = row[styles_->FieldIndex("NAME_")].AsStringDef("");
            const int64_t id = row[styles_->FieldIndex("ID_")].AsInt64Def(0);
            if (!ASystemDefaultName.empty() && name == ASystemDefaultName) defaultStyleId_ = id;
            if (!ALocalDefaultName.empty() && name == ALocalDefaultName) localId = id;
        }
        SaveStyle();
        styles_->GotoBookmark(keep);
    }
    // pugixml nodes are handles into the document, so the changes below land in the client config
    // itself and SaveXMLConfig writes them out.
    auto root = ClientConfig().Document().document_element();
    if (!root) root = ClientConfig().Document().append_child("Config");
    auto formats = root.child("PrintFormats");
    const std::string nodeName = LocalNodeName(owner_->GetActionId());
    if (localId > 0) {
        if (!formats) formats = root.append_child("PrintFormats");
        auto node = formats.child(nodeName.c_str());
        if (!node) node = formats.append_child(nodeName.c_str());
        // An existing attribute is reused, because append_attribute would add a second one with
        // the same name.
        auto set = [&](const char* a, const std::string& v) {
            (node.attribute(a) ? node.attribute(a) : node.append_attribute(a)).set_value(v.c_str());
        };
        set("ActionName", owner_->GetActionName());
        set("StyleId", std::to_string(localId));
        set("StyleName", ALocalDefaultName);
    } else if (formats) {
        // With the node gone, GetLocalStyleId gives -1 at the next load and the server's default
        // applies.
        formats.remove_child(nodeName.c_str());
    }
    ClientConfig().SaveXMLConfig();
    localStyleId_ = localId;
}

bool TqxPrinter::SelectStyle() {
    LoadStyles();
    TfmPrintStyle w;
    w.SetPrinterObject(this);
    if (w.exec() != 1) return false;
    // The row that is current when the dialog is accepted supplies both the default id of this
    // printer and, through ApplyStyles, its two flags.
    defaultStyleId_ = styles_->Value("ID_").AsInt64Def(0);
    ApplyStyles();
    return true;
}

report::Band* TqxPrinter::GetBandByType(report::BandKind AKind) { return GetMainPage().FindBand(AKind); }

std::vector<report::ReportDataSet*> TqxPrinter::ReportDataSets() const { return report_->DataSets(); }

// Without a creator class the report stays as loaded. Otherwise the creator adds its bands to this
// printer's report.
void TqxPrinter::CreateTemplateReport() {
    if (!TemplateCreatorClass) return;
    auto c = TemplateCreatorClass(this);
    c->Execute();
}

// Loads the current style's template, or generates one when the style is empty, and hands the
// report to the designer. ADesigner, when given, takes the place of the built-in form and returns
// whether the user saved. Cancelling on a style with content stores nothing.
bool TqxPrinter::Design(const TqxDesignerHook& ADesigner) {
    if (!BeforeDesign()) return false;
    EnsureStyles();
    if (!styles_->Active() || styles_->IsEmpty()) {
        TqxClientUtils::ShowTip("设定的打印样式不存在，请先增加打印样式！");
        return false;
    }
    const std::string stored = BlobText(styles_->Value("STYLE"));
    const bool empty = stored.empty();
    InitReportDataSets();
    if (empty) {
        report_->Clear();
        bool ok = false;
        const std::string blank = ReadFile(ClientObject().GetConfigPath() + "blank.rpt", ok);
        // Without a usable blank.rpt the report stays cleared, and the creator then adds the first
        // page itself.
        if (ok && !blank.empty()) report_->LoadFromString(blank);
        // The aliases must be in place before the template is generated, because the creator makes
        // its header fields and columns from them.
        ProcessAlias();
        CreateTemplateReport();
    } else {
        report_->LoadFromString(stored);
        ProcessAlias();
    }
    PrepareReportData();
    bool saved = false;
    if (ADesigner) saved = ADesigner(*report_);
    else saved = TfmDesign::Execute(*report_, this);
    if (!saved && !empty) return false;
    // The designer saved, or the generated template of an empty style is kept.
    const std::string xml = report_->SaveToString();
    styles_->Edit();
    styles_->SetValue("STYLE", Variant(Bytes(xml.begin(), xml.end())));
    styles_->SetValue("MD_", Variant(ClientNow()));
    styles_->Post();
    SystemAdapter()->ApplyUpdates(*styles_);
    return true;
}

// ---- template adjustments ----

void TqxPrinter::CreateReportScript() {
    using report::BandKind;
    report::Band* header = GetBandByType(BandKind::PageHeader);
    report::Band* master = GetBandByType(BandKind::MasterData);
    report::Band* detail = GetBandByType(BandKind::DetailData);
    report::Band* columnFooter = GetBandByType(BandKind::ColumnFooter);
    report::Band* footer = GetBandByType(BandKind::Footer);
    report::Band* summary = GetBandByType(BandKind::Summary);
    report::Band* groupFooter = GetBandByType(BandKind::GroupFooter);
    // Detail rows are what repeats when the template has a detail band; otherwise the master rows
    // do.
    report::Band* data = detail ? detail : master;
    if (!data) return;
    // The script needs a band that ends the data. A template with neither a footer nor a summary,
    // or without a data band, is left untouched.
    report::Band* closing = footer ? footer : summary;
    if (!closing) return;
    if (!columnFooter) columnFooter = closing;
    double blank = 0;
    // Sums the visible closing bands and one data row. With a visible footer of 30, a hidden
    // summary of 20 and a data band of 25, blank is 55. It stays 0 for endless paper or when blank
    // lines are off, and the data band then gets no OnAfterPrint handler.
    if (BlankLine && !Endless) {
        for (auto* b : {footer, summary, groupFooter})
            if (b && b->Visible) blank += b->Height;
        blank += data->Height;
    }
    const std::string path = ClientObject().GetConfigPath() + "ReportScript.txt";
    bool ok = false;
    std::string script = ReadFile(path, ok);
    if (ok) {
        // Only the five placeholders are replaced; anything else stays as written.
        script = ReplaceAll(script, "{DataBand}", data->Name);
        // A band the template lacks is written as nil, so the script still parses and can test for
        // it.
        script = ReplaceAll(script, "{HeaderBand}", header ? header->Name : std::string("nil"));
        script = ReplaceAll(script, "{MasterBand}", master ? master->Name : std::string("nil"));
        script = ReplaceAll(script, "{ColumnFooterBand}", columnFooter->Name);
        script = ReplaceAll(script, "{BlankLineHeight}", FormatFloat("0.##", blank));
        // Parsing here, before the script is assigned, lets the error name the file and keeps a
        // broken script out of the report.
        try {
            report::ParseScript(script);
        } catch (const std::exception& e) {
            throw Exception("报表脚本文件有错误：" + path + "\n" + e.what());
        }
        report_->Script = script;
    }
    if (blank > 0) data->Events["OnAfterPrint"] = "BandOnAfterPrint";
    auto& page = GetMainPage();
    page.Events["OnBeforePrint"] = "PageOnBeforePrint";
    page.Events["OnAfterPrint"] = "PageOnAfterPrint";
    if (master) master->Events["OnAfterCalcHeight"] = "MasterDataOnAfterCalcHeight";
    columnFooter->Events["OnAfterCalcHeight"] = "ColumnFooterOnAfterCalcHeight";
}

// Raises a small bottom margin to 13 and leaves larger ones alone: 5 becomes 13, 20 stays 20.
void TqxPrinter::ProcessReportMargin() {
    auto& p = GetMainPage();
    if (p.BottomMargin < 13) p.BottomMargin = 13;
}

void TqxPrinter::ProcessAutoHeight() {
    // Every data band: a template may hold several.
    for (auto& b : GetMainPage().Bands)
        if (b.Kind == report::BandKind::MasterData || b.Kind == report::BandKind::DetailData)
            for (auto& o : b.Objects)
                if (o.Kind == report::okText) {
                    o.Stretch = true;
                    o.VAlign = report::VAlign::Center;
                }
}

// The table itself is not copied, so it has to stay alive as long as the registered entry is used.
void TqxPrinter::RegisterPluginPrintDataObject(data::DataTable* ADataSet, const std::vector<std::string>& AFieldAliases,
                                               const std::string& ADataSetName) {
    auto o = std::make_unique<TqxPlugInPrintDataObject>();
    o->DataSet = ADataSet;
    o->FieldAliases = AFieldAliases;
    o->DataSetName = ADataSetName;
    plugIns_.push_back(std::move(o));
}

// ---- printing ----

bool TqxPrinter::Print() {
    // Stands outside the try block: when the print is refused here by an exception, AfterPrint is
    // not run. For a bill this is where the print-count rule applies. Once it has passed,
    // AfterPrint runs whether or not the preparation succeeds.
    BeforePrint();
    try {
        PrepareReport(-1);
        report_->Prepare();
    } catch (...) {
        AfterPrint();
        throw;
    }
    AfterPrint();
    return PrintPrepared();
}

// Expects a report that is already prepared. Returns false when there is no device or the user
// cancels the dialog; neither case is logged.
bool TqxPrinter::PrintPrepared() {
    QPrinter* device = nullptr;
    // Shared by all printers and kept between calls, so choices made in the print dialog carry
    // over to the next job.
    static std::unique_ptr<QPrinter> system;
    if (Provider()) {
        device = Provider()();
    } else if (!QPrinterInfo::availablePrinterNames().isEmpty()) {
        if (!system) system = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        device = system.get();
    }
    if (!device) {
        TqxClientUtils::ShowTip("没有可用的打印机！");
        return false;
    }
    // Puts the origin at the corner of the paper instead of the printable area, so the page's own
    // margins are not added to those of the device.
    device->setFullPage(true);
    if (ClientConfig().PromptWhenPrinting) {
        QPrintDialog dialog(device);
        dialog.setMinMax(1, report_->PageCount());
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    // Both stay 0 unless a page range was chosen; choosing pages 2 to 3 passes 2 and 3.
    int from = 0, to = 0;
    if (device->printRange() == QPrinter::PageRange) {
        from = device->fromPage();
        to = device->toPage();
    }
    report_->Print(*device, from, to);
    // An output file name means the job goes to a file, which is logged as "PDF" in place of a
    // printer name.
    const std::string name = device->outputFileName().isEmpty() ? device->printerName().toStdString()
                                                                 : std::string("PDF");
    LogPrint(name);
    return true;
}

void TqxPrinter::LogPrint(const std::string& APrinterName) { DoLogPrint(APrinterName); }

// The bill id comes from LogBillId, which a subclass such as the bill printer overrides. A printer
// name is cut to its first 255 bytes.
void TqxPrinter::DoLogPrint(const std::string& APrinterName) {
    remoting::NamedRequest r(*Framework().GetROSystemService(), "LogPrint");
    r.SetParam("AOperatorId", Variant(LoginInfo().UserId));
    r.SetParam("AActionName", Variant(owner_->GetActionName()));
    r.SetParam("APrinterName", Variant(APrinterName.substr(0, 255)));
    r.SetParam("ABillId", LogBillId());
    r.Execute();
}

void TqxPrinter::PrintPreview() { PrintPreviewStyle(-1); }

// Unlike Print, this does not call BeforePrint or AfterPrint itself.
void TqxPrinter::PrintPreviewStyle(int64_t AStyleId) {
    PrepareReport(AStyleId);
    report_->Prepare();
    PreparePreviewForm()->exec();
}

// The form is created once and reused, with title and report set again on each call. The printer
// keeps ownership, so the returned pointer ends with FreePreviewForm.
TfmPreview* TqxPrinter::PreparePreviewForm() {
    if (!preview_) preview_ = std::make_unique<TfmPreview>(owner_, this);
    preview_->setWindowTitle(QString::fromUtf8("打印预览--") + QString::fromStdString(owner_->GetActionName()));
    preview_->ShowReport(report_);
    return preview_.get();
}

void TqxPrinter::FreePreviewForm() { preview_.reset(); }

// ---- template creation ----

report::Report& TqxTemplateCreator::GetReport() const { return printer_->GetReport(); }

report::ReportDataSet* TqxTemplateCreator::GetFrxDataSet(const std::string& AName) const {
    return GetReport().FindDataSet(AName);
}

std::string TqxTemplateCreator::Caption() const { return printer_->OwnerAction()->GetActionName(); }

// The name stays empty on purpose: Execute gives names to unnamed objects at the end. Font and
// size are defaults that a caller may change on the returned copy.
report::Object TqxTemplateCreator::Memo(double l, double t, double w, double h, const std::string& text) {
    report::Object o;
    o.Name = "";
    o.Left = l;
    o.Top = t;
    o.Width = w;
    o.Height = h;
    o.Text = text;
    o.Font.Name = "宋体";
    o.Font.Size = 9;
    return o;
}

// The returned reference points into the page's band list, so use it only until the next band is
// added or inserted.
report::Band& TqxTemplateCreator::AddBand(report::BandKind kind, double height, const std::string& dataSet) {
    report::Band b;
    b.Kind = kind;
    b.Name = GetReport().NewName(report::BandKindName(kind));
    b.Height = height;
    b.DataSet = dataSet;
    page_->Bands.push_back(std::move(b));
    return page_->Bands.back();
}

// A page that came with blank.rpt is kept with its own margins. Only a newly made page gets the
// bottom margin of 13, the same minimum that ProcessReportMargin enforces.
report::Page& TqxTemplateCreator::InitPage() {
    auto& r = GetReport();
    if (r.Pages.empty()) {
        r.MainPage();
        r.Pages.front().BottomMargin = 13;
    }
    return r.Pages.front();
}

// page_ must be set first, since the steps below work on it. Bands are appended in the order of
// the calls, so this order is also their order on the page.
void TqxTemplateCreator::Execute() {
    page_ = &InitPage();
    CreateReportTitle();
    CreatePageHeader();
    CreateDataBands();
    CreatePageFooter();
    CreateReportSummary();
    // Names for the objects made without one.
    auto& r = GetReport();
    for (auto& b : page_->Bands)
        for (auto& o : b.Objects)
            if (o.Name.empty()) o.Name = r.NewName("Memo");
}

void TqxTemplateCreator::CreateReportTitle() {
    auto& b = AddBand(report::BandKind::ReportTitle, 60);
    auto m = Memo(0, 0, page_->PrintableWidth(), 60, Caption());
    m.HAlign = report::HAlign::Center;
    m.VAlign = report::VAlign::Center;
    m.Font.Size = 20;
    m.Font.Bold = true;
    b.Objects.push_back(m);
}

void TqxTemplateCreator::CreatePageHeader() {
    report::ReportDataSet* ds = GetHeaderDataSet();
    // Without a header dataset a low, empty band is still added.
    if (!ds) {
        AddBand(report::BandKind::PageHeader, 10);
        return;
    }
    const auto& fields = ds->Aliases;
    const int n = static_cast<int>(fields.size());
    // Three label and value pairs share a row. Seven fields give 7 / 3 = 2, so the height is 2 *
    // 26 + 56 = 108; the third row starts at 61.8 and ends at 87.7, which fits.
    auto& b = AddBand(report::BandKind::PageHeader, (n / 3) * 26 + 56);
    const double W = page_->PrintableWidth();
    // With a printable width of 740, c is 690 / 3 - 30 = 200. The pairs start at 50, 260 and 470;
    // a label takes a third of c, the value two thirds after a gap of 10, so each pair ends where
    // the next begins.
    const double c = (W - 50) / 3 - 30;
    for (int k = 0; k < n; ++k) {
        const int col = k % 3, row = k / 3;
        const double left = col * (c + 10) + 50, top = row * 25.9 + 10;
        auto label = Memo(left, top, c / 3, 25.9, fields[k].second);
        label.HAlign = report::HAlign::Right;
        label.VAlign = report::VAlign::Center;
        b.Objects.push_back(label);
        auto value = Memo(left + c / 3 + 10, top, 2 * c / 3, 25.9, "");
        value.VAlign = report::VAlign::Center;
        value.Frame = report::frBottom;
        value.DataSet = ds->UserName;
        value.DataField = fields[k].second;
        b.Objects.push_back(value);
    }
}

void TqxTemplateCreator::CreateDataBands() {
    report::ReportDataSet* ds = GetDetailDataSet();
    auto& band = AddBand(report::BandKind::MasterData, 25.9, ds ? ds->UserName : std::string());
    if (!ds || ds->Aliases.empty()) return;
    const int n = static_cast<int>(ds->Aliases.size());
    // The columns share the width left after 50 on each side: a width of 740 with 8 columns gives
    // 80 each, from 50 to 690.
    const double w = (page_->PrintableWidth() - 100) / n;
    std::vector<std::string> aliases;
    for (int k = 0; k < n; ++k) {
        auto m = Memo(50 + k * w, 0, w, 25.9, "");
        m.DataSet = ds->UserName;
        m.DataField = ds->Aliases[k].second;
        m.Stretch = true;
        m.VAlign = report::VAlign::Center;
        m.Frame = report::frAll;
        band.Objects.push_back(m);
        aliases.push_back(ds->Aliases[k].second);
    }
    // Called only after the last use of band, because inserting the header may move the bands that
    // the reference points to.
    CreateDataHeader(aliases, w);
}

// Uses the same left edge and width as the data cells, so captions and columns line up. The data
// band must be the last band when this runs, since the header is inserted just before the last
// one.
void TqxTemplateCreator::CreateDataHeader(const std::vector<std::string>& aliases, double w) {
    report::Band b;
    b.Kind = report::BandKind::Header;
    b.Name = GetReport().NewName("Header");
    b.Height = 25.9;
    for (size_t k = 0; k < aliases.size(); ++k) {
        auto m = Memo(50 + k * w, 0, w, 25.9, aliases[k]);
        m.HAlign = report::HAlign::Center;
        m.VAlign = report::VAlign::Center;
        m.Frame = report::frAll;
        b.Objects.push_back(m);
    }
    // The data header stands before its data band.
    auto& bands = page_->Bands;
    bands.insert(bands.end() - 1, std::move(b));
}

void TqxTemplateCreator::CreatePageFooter() {
    auto& b = AddBand(report::BandKind::PageFooter, 25.9);
    auto m = Memo(0, 0, page_->PrintableWidth(), 25.9, "第[Page]页 共[TotalPages]页");
    m.HAlign = report::HAlign::Center;
    m.VAlign = report::VAlign::Center;
    b.Objects.push_back(m);
}

// Though empty, this band gives CreateReportScript the closing band it needs, as no Footer band is
// generated here.
void TqxTemplateCreator::CreateReportSummary() { AddBand(report::BandKind::Summary, 25.9); }

}  // namespace qx
