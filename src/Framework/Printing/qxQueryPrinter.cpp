/*
 * Turns a query grid's table, or base-information rows fetched from the server, into datasets a
 * print template can read. The query printer first binds to its action, loads a style, narrows the
 * live table to what the grid shows, registers header, result and footer datasets, adjusts the
 * report and then prints or previews it. Because it works on the table the grid is using, it puts
 * the filter and row position back on both the normal and the failing exit. The base-information
 * printer fills a table of its own instead, so its steps run in the order fetch, sort, register,
 * alias, mask.
 */
#include "qxQueryPrinter.h"

#include <QHeaderView>
#include <QTableView>

#include <pugixml.hpp>

#include <cxxabi.h>

#include "qxActionPermit.h"
#include "qxBaseInfoAction.h"
#include "qxClientClasses.h"
#include "qxClientIntf.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDataStream.h"
#include "fuPreview.h"
#include "qxFormActions.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"
#include "qxText.h"

namespace qx {

namespace {

// The caption of the grid column bound to a field; empty without one.
std::string ColumnCaption(QTableView* view, const std::string& field) {
    // The first column whose field matches wins, letter case ignored. A missing view or model
    // gives the same empty answer as an unbound field, and InitReportDataSets then adds no alias.
    if (!view || !view->model()) return {};
    TqxGridColumnInfo c;
    for (int i = 0; i < view->model()->columnCount(); ++i)
        if (GridColumnInfo(view, i, c) && text::SameText(c.Field, field)) return c.Caption;
    return {};
}

// The grid's sort as a table sort ("FIELD DESC"); empty when the grid is not sorted.
std::string GridSort(QTableView* view) {
    TqxGridColumnInfo c;
    bool desc = false;
    // An ascending sort is the bare field name with no direction word, so ProcessSort of the
    // base-information printer has to cope with text both with and without a space.
    if (!GridSortColumn(view, c, desc) || c.Field.empty()) return {};
    return c.Field + (desc ? " DESC" : "");
}

// Query actions print through TqxQueryPrinter while the framework library is loaded.
struct QueryPrinterRegistration {
    QueryPrinterRegistration() {
        TqxQueryActionHandler::DefaultPrinterClass() = [](TqxQueryActionHandler& h) -> std::unique_ptr<IqxQueryPrinter> {
            return std::make_unique<TqxQueryPrinter>(&h);
        };
    }
} g_queryPrinter;

}  // namespace

// Answers the run-time class name without its namespace: "qx::TqxFoo" gives "TqxFoo". When
// demangling fails the raw type name is used in its place.
std::string QueryClassName(const TqxActionHandler& AHandler) {
    const char* raw = typeid(AHandler).name();
    int status = 0;
    char* d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && d ? d : raw;
    // __cxa_demangle allocates the text with malloc, so it must go back through free, and only
    // after it was copied into name. On failure d is null, which free accepts.
    std::free(d);
    const auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

// ---- pager fields ----

TqxQueryPagerField& TqxQueryPagerFields::Add(const std::string& AName, const std::string& ACaption,
                                             data::DataType AType, const Variant& AValue, int ASize) {
    // The first entry of a name wins: a second Add with the same name, letter case ignored,
    // answers the existing field and drops the new caption, type, value and size.
    if (auto* f = Find(AName)) return *f;
    items_.push_back({AName, ACaption, AType, ASize, AValue});
    return items_.back();
}

TqxQueryPagerField* TqxQueryPagerFields::Find(const std::string& AName) {
    for (auto& f : items_)
        if (text::SameText(f.Name, AName)) return &f;
    return nullptr;
}

// Empties the table, its aliases and the field list together, so the next BuildDataSets does not
// mix in fields of an earlier print-out. The table is closed before its fields are taken away.
void TqxQueryPager::Clear() {
    dataSet_->Close();
    dataSet_->SetFields({});
    reportDataSet_->Aliases.clear();
    fields_.Clear();
}

// Turns the field list into a table with a single record, one column per field, and gives the
// report the captions as aliases. Fields added after this call do not show until it runs again.
void TqxQueryPager::BuildDataSets() {
    dataSet_->Close();
    std::vector<data::FieldDef> defs;
    for (const auto& f : fields_.Items()) {
        data::FieldDef d;
        d.name = f.Name;
        d.type = f.FieldType;
        // Text columns need a width of at least 1, so a size of 0 becomes 1. Other types pass 0,
        // whatever size the field carries.
        d.size = data::IsTextType(f.FieldType) ? std::max(f.Size, 1) : 0;
        defs.push_back(d);
    }
    dataSet_->SetFields(defs);
    dataSet_->Open();
    std::vector<Variant> row;
    // Values are pushed in the same order as the definitions above, which is what ties each value
    // to its column. With no fields at all no record is appended.
    for (const auto& f : fields_.Items()) row.push_back(f.Value);
    if (!row.empty()) dataSet_->AppendRecord(row);
    dataSet_->First();
    reportDataSet_->Table = dataSet_;
    reportDataSet_->Aliases.clear();
    for (const auto& f : fields_.Items()) reportDataSet_->Aliases.emplace_back(f.Name, f.Caption);
}

void ReadQueryHeaderFields(const std::string& AClassName, TqxQueryPagerFields& AHeader,
                           const std::function<std::optional<std::string>(const std::string&)>& AControlValue) {
    const std::string path = ClientObject().GetConfigPath() + "qxQueryHeaderFooter.xml";
    pugi::xml_document doc;
    // The configuration is optional: a file that is absent or cannot be parsed adds no fields and
    // raises no error.
    if (!doc.load_file(path.c_str())) return;
    for (auto entry : doc.document_element().children()) {
        if (!text::SameText(entry.attribute("name").as_string(), AClassName)) continue;
        for (auto f : entry.child("Header").children()) {
            const std::string control = f.attribute("ControlName").as_string();
            auto value = AControlValue(control);
            // AControlValue answers nullopt for an unknown control, which stops the print-out with
            // the control's name. An empty text is a valid value and passes.
            if (!value) throw Exception("找不到控件<" + control + "> ！");
            std::string type = text::UpperAscii(f.attribute("DataType").as_string());
            // Field type names may carry their "ft" prefix ("ftInteger").
            if (type.size() > 2 && type.rfind("FT", 0) == 0) type.erase(0, 2);
            // Unlisted types stay String. "ftInteger" becomes "FTINTEGER", then "INTEGER", and so
            // Integer; "Float" does not begin with "FT" and is kept whole. Numeric text that does
            // not parse is stored as 0, and sizes below 40 are raised to 40, so 20 or a missing
            // size gives 40 while 200 stays.
            data::DataType t = data::DataType::String;
            if (type == "INTEGER" || type == "SMALLINT") t = data::DataType::Integer;
            else if (type == "FLOAT" || type == "DOUBLE") t = data::DataType::Double;
            else if (type == "CURRENCY" || type == "BCD") t = data::DataType::Currency;
            // Dates come as the control's text.
            AHeader.Add(f.attribute("name").as_string(), f.attribute("Caption").as_string(),
                        t == data::DataType::String ? data::DataType::String : t,
                        t == data::DataType::String ? Variant(*value) : Variant(TryStrToFloat(*value).value_or(0)),
                        std::max(f.attribute("Size").as_int(), 40));
        }
        // Only the first entry with this class name is read; later ones of the same name are
        // ignored.
        break;
    }
}

// ---- query printer ----

TqxQueryPrinter::TqxQueryPrinter(TqxFormAction* AOwnerAction) : TqxPrinter(AOwnerAction) {
    // The pagers get pointers to this printer's own tables and report datasets, so what they build
    // is directly what InitReportDataSets registers.
    header_ = std::make_unique<TqxQueryPager>(&HeaderData, &Header);
    footer_ = std::make_unique<TqxQueryPager>(&FooterData, &Footer);
    TemplateCreatorClass = [](TqxPrinter* p) -> std::unique_ptr<TqxTemplateCreator> {
        class Creator : public TqxTemplateCreator {
        public:
            using TqxTemplateCreator::TqxTemplateCreator;
            report::ReportDataSet* GetHeaderDataSet() override {
                // This is the name InitHeaderFooter gives the header pager; the two texts must
                // stay the same or the lookup fails and the first layout cannot be built.
                auto* d = GetFrxDataSet("表头");
                if (!d) throw Exception("找不到表头数据集！");
                return d;
            }
            report::ReportDataSet* GetDetailDataSet() override {
                auto* d = GetFrxDataSet(Caption());
                if (!d) throw Exception("找不到查询数据集！" + Caption());
                return d;
            }
        };
        return std::make_unique<Creator>(p);
    };
}

TqxQueryPrinter::~TqxQueryPrinter() = default;

// Rebuilds both pagers from scratch. Fields must all be in place before BuildDataSets, which
// copies them. Common fields go in first, and since Add keeps the first entry of a name, a form
// adding the same name does not replace them.
void TqxQueryPrinter::InitHeaderFooter() {
    header_->Clear();
    footer_->Clear();
    header_->SetUserFriendName("表头");
    footer_->SetUserFriendName("表尾");
    header_->Fields().AddCommonFields();
    footer_->Fields().AddCommonFields();
    if (HeaderFooter) HeaderFooter->FillHeaderFooter(header_->Fields(), footer_->Fields());
    header_->BuildDataSets();
    footer_->BuildDataSets();
}

void TqxQueryPrinter::InitReportDataSets() {
    report_->ClearDataSets();
    Result.Aliases.clear();
    Result.Table = QueryData;
    if (QueryData)
        for (const auto& f : QueryData->Fields()) {
            // ObjectId gets no alias. A column whose caption merely repeats the field name is
            // skipped too, as an alias would change nothing.
            if (text::SameText(f.name, "ObjectId")) continue;
            const std::string caption = ColumnCaption(QueryView, f.name);
            if (!caption.empty() && !text::SameText(caption, f.name)) Result.Aliases.emplace_back(f.name, caption);
        }
    InitHeaderFooter();
    Result.UserName = owner_->GetActionName();
    report_->AddDataSet(&Header);
    report_->AddDataSet(&Result);
    report_->AddDataSet(&Footer);
}

// Builds the reference a template expression uses: dataset name "Stock" and alias "Qty" give
// Stock."Qty". Both come from InitReportDataSets, so call that first.
std::string TqxQueryPrinter::GetReportFieldName(const std::string& AField) const {
    return Result.UserName + ".\"" + Result.AliasOfField(AField) + "\"";
}

std::vector<std::string> TqxQueryPrinter::GetCostPermitFields() {
    // The hook, when set, decides alone and the grid is not asked. Without it, a missing view or
    // one that is not a DBGridView yields an empty list, so no field is masked.
    if (OnGetCostPermitFields) return OnGetCostPermitFields();
    // Without a query action: what the printed grid masks.
    auto* view = dynamic_cast<ui::DBGridView*>(QueryView);
    return view ? view->Model().MaskedFields() : std::vector<std::string>{};
}

void TqxQueryPrinter::ProcessCostPermit() { MaskCostFields(Result, GetCostPermitFields()); }

void TqxQueryPrinter::ProcessSort() {
    if (!QueryData) return;
    // An unsorted grid leaves the table's sort as it is.
    const std::string sort = GridSort(QueryView);
    if (!sort.empty()) QueryData->SetSort(sort);
}

void TqxQueryPrinter::RestoreSort() {
    if (QueryData) QueryData->SetSort(savedSort_);
}

// Takes table, view and form from the owning query action. With another kind of owner, the members
// the caller set stay as they are. It runs before each print, preview and design, so repeated
// calls must do no harm.
void TqxQueryPrinter::BindQueryAction() {
    auto* h = dynamic_cast<TqxQueryActionHandler*>(owner_);
    if (!h) return;
    // A null table or view from the handler does not overwrite one already set.
    if (h->QueryDataTable()) QueryData = h->QueryDataTable();
    if (IqxQueryForm* form = h->GetFormIntf()) {
        if (form->GetQueryView()) QueryView = form->GetQueryView();
        HeaderFooter = dynamic_cast<IqxQueryHeaderFooter*>(h->GetActionForm());
    }
    // Hooks are installed only where the caller set none. The form is looked up when the hook
    // runs, not captured now, because it may be gone by then.
    if (!OnInitReport)
        OnInitReport = [h](report::Report& r) {
            if (IqxQueryForm* f = h->GetFormIntf()) f->InitReport(&r);
        };
    if (!OnGetCostPermitFields)
        OnGetCostPermitFields = [h] {
            std::vector<std::string> list;
            h->GetCostPermitFields(list);
            return list;
        };
}

// Shared path of print and preview. A negative AStyleId means the current style, 0 or above a
// given one. Style and table are checked before the table is touched, so those errors need no
// clean-up.
bool TqxQueryPrinter::DoPrint(bool APreview, int64_t AStyleId) {
    BindQueryAction();
    if (AStyleId >= 0) LoadPrintStyle(AStyleId);
    else if (!LoadCurrentStyle()) throw Exception("没有指定打印格式！");
    if (!QueryData) throw Exception("请先执行查询再设计格式！");
    auto* t = QueryData;
    const int64_t mark = t->Bookmark();
    const std::string oldFilter = t->FilterText();
    const bool wasFiltered = t->Filtered();
    savedSort_.clear();
    t->DisableControls();
    bool printed = false;
    try {
        // The filter the grid shows: its text and its criteria both hold for the print-out.
        if (!FilterText.empty()) {
            // A filter text that was present but not switched on is left out, since the grid was
            // not showing its effect. With "A=1" active and FilterText "B=2", the table gets "A=1
            // and (B=2)".
            t->SetFilter(wasFiltered && !oldFilter.empty() ? oldFilter + " and (" + FilterText + ")" : FilterText);
            t->SetFiltered(true);
        }
        Result.RowFilter = nullptr;
        if (auto* m = QueryView ? dynamic_cast<ui::DBGridModel*>(QueryView->model()) : nullptr)
            if (m->FilterActive() && !m->FilterRoot().IsEmpty()) {
                auto root = m->FilterRoot();
                // Result is a member and outlives this call while the lambda holds a raw table
                // pointer, so both exits reset RowFilter.
                Result.RowFilter = [t, root](int recNo) { return root.Matches(*t, t->RowValues(recNo)); };
            }
        ProcessSort();
        InitReportDataSets();
        report_->DoublePass = DoublePass;
        // The hook needs the datasets registered, and masking comes after it, so the masks are set
        // on the result dataset in its final form.
        if (OnInitReport) OnInitReport(*report_);
        ProcessCostPermit();
        ProcessAutoHeight();
        CreateReportScript();
        ProcessReportMargin();
        // The template is already loaded here, so these page settings override what it brought
        // along.
        GetMainPage().Endless = Endless;
        GetMainPage().Duplex = false;
        BeforePrint();
        try {
            // AfterPrint runs whether or not Prepare succeeds, so it can undo what BeforePrint
            // did. The rethrow then reaches the outer handler, which restores the table.
            report_->Prepare();
        } catch (...) {
            AfterPrint();
            throw;
        }
        AfterPrint();
        // The preview runs while the table is still narrowed and its controls are disabled;
        // restoring waits until the window closes. A preview leaves printed false.
        if (APreview) PreparePreviewForm()->exec();
        else printed = PrintPrepared();
    } catch (...) {
        Result.RowFilter = nullptr;
        RestoreSort();
        t->SetFilter(oldFilter);
        t->SetFiltered(wasFiltered);
        // The position is restored after the filter, since the marked row may not be among the
        // narrowed ones. An empty table has no row to go to.
        if (!t->IsEmpty()) t->GotoBookmark(mark);
        t->EnableControls();
        throw;
    }
    Result.RowFilter = nullptr;
    RestoreSort();
    t->SetFilter(oldFilter);
    t->SetFiltered(wasFiltered);
    if (!t->IsEmpty()) t->GotoBookmark(mark);
    t->EnableControls();
    return printed;
}

bool TqxQueryPrinter::Print() { return DoPrint(false, -1); }
void TqxQueryPrinter::PrintPreview() { DoPrint(true, -1); }
void TqxQueryPrinter::PrintPreviewStyle(int64_t AStyleId) { DoPrint(true, AStyleId); }

// Loads and adjusts the report but stops short of report_->Prepare(), and does not narrow or sort
// the table as DoPrint does.
void TqxQueryPrinter::PrepareReport(int64_t AStyleId) {
    BindQueryAction();
    if (AStyleId >= 0) LoadPrintStyle(AStyleId);
    else if (!LoadCurrentStyle()) throw Exception("没有指定打印格式！");
    InitReportDataSets();
    report_->DoublePass = DoublePass;
    if (OnInitReport) OnInitReport(*report_);
    ProcessAutoHeight();
    CreateReportScript();
    ProcessReportMargin();
    GetMainPage().Endless = Endless;
    GetMainPage().Duplex = false;
}

bool TqxQueryPrinter::BeforeDesign() {
    BindQueryAction();
    // Printing only asks for a table; designing also needs it open. The user gets a tip instead of
    // an exception, and Design then answers false.
    if (!QueryData || !QueryData->Active()) {
        TqxClientUtils::ShowTip("请先执行查询再设计格式！");
        return false;
    }
    return true;
}

bool TqxQueryPrinter::Design(const TqxDesignerHook& ADesigner) {
    if (!BeforeDesign()) return false;
    // Registered before the base class takes over, so that the designer and the template creator
    // find the header, result and footer datasets.
    InitReportDataSets();
    return TqxPrinter::Design(ADesigner);
}

// ---- base-information printer ----

TqxBaseInfoPrinter::TqxBaseInfoPrinter(TqxFormAction* AOwnerAction, std::string ATableName)
    : TqxPrinter(AOwnerAction), PrintData("PRINT_" + ATableName), tableName_(std::move(ATableName)) {
    // Members initialise in declaration order, so PrintData must be declared ahead of tableName_;
    // otherwise its name would be built from a string already moved away.
    ReportData.Table = &PrintData;
    TemplateCreatorClass = [](TqxPrinter* p) -> std::unique_ptr<TqxTemplateCreator> {
        class Creator : public TqxTemplateCreator {
        public:
            using TqxTemplateCreator::TqxTemplateCreator;
            report::ReportDataSet* GetDetailDataSet() override {
                auto* d = GetFrxDataSet(Caption());
                if (!d) throw Exception("找不到基本信息打印数据集！");
                return d;
            }
        };
        return std::make_unique<Creator>(p);
    };
}

TqxBaseInfoPrinter::~TqxBaseInfoPrinter() = default;

void TqxBaseInfoPrinter::PrepareReportData() {
    PrintData.Close();
    PrintData.SetName("PRINT_" + tableName_);
    // Created on first use and kept, so later fetches reuse the adapter and only set its call
    // parameters again.
    if (!adapter_) adapter_ = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROBaseInfoService());
    auto* a = adapter_.get();
    a->SetGetDataCall("GetBaseInfoPrintData");
    auto& call = a->GetDataCall();
    call.SetParam("ADataTableName", Variant("PRINT_" + tableName_));
    call.SetParam("AQueryType", Variant(QueryType));
    // The condition depends on the query type: for 0 it is sent as an integer, with 0 when it does
    // not convert, and with no field list; for other types condition and fields go as given.
    if (QueryType != 0) {
        call.SetParam("AQueryCondition", QueryCondition);
        call.SetParam("AQueryFields", Variant(QueryFields));
    } else {
        call.SetParam("AQueryCondition", Variant(QueryCondition.AsInt64Def(0)));
        call.SetParam("AQueryFields", Variant(std::string()));
    }
    a->Fill(PrintData);
    PrintData.Open();
    PrintData.First();
    // The caller's filter sees the table open and filled, before sorting and aliases.
    if (OnFilterPrintDataSets) OnFilterPrintDataSets(PrintData);
}

void TqxBaseInfoPrinter::ProcessAlias() {
    remoting::NamedRequest r(*Framework().GetROSystemService(), "GetBaseInfoPrintAliases");
    r.SetParam("ATableName", Variant("PRINT_" + tableName_));
    r.Execute();
    // Cleared ahead of the early returns, so an empty answer leaves the fields without aliases
    // rather than with those of an earlier run.
    ReportData.Aliases.clear();
    const Variant v = remoting::ScalarOf(r.Result());
    if (v.IsEmptyOrNull()) return;
    const Bytes answer = v.AsBytes();
    data::DataStreamReader reader(answer);
    if (!reader.HasTable("REPORT_ALIASES")) return;
    data::DataTable t("REPORT_ALIASES");
    reader.ReadTable("REPORT_ALIASES", t);
    t.Open();
    for (int i = 0; i < t.RecordCount(); ++i) {
        const auto& row = t.RowValues(i);
        // A row without a usable ISVISIBLE counts as visible, since the default is 1. Hidden
        // fields merely get no alias; their data stays in the table.
        if (row[t.FieldIndex("ISVISIBLE")].AsInt64Def(1) != 1) continue;
        ReportData.Aliases.emplace_back(row[t.FieldIndex("FIELDNAME")].AsStringDef(""),
                                        row[t.FieldIndex("CAPTION")].AsStringDef(""));
    }
}

void TqxBaseInfoPrinter::ProcessSort() {
    std::string sort = GridSort(SortView);
    // The class columns of the grid go by another name in the print table: "GOODSCLASS_ID DESC"
    // becomes "ClassId DESC", keeping the direction.
    for (const char* f : {"GOODSCLASS_ID", "PARTNERCLASS_ID", "STOREHOUSECLASS_ID"})
        if (sort.rfind(f, 0) == 0) sort = "ClassId" + sort.substr(std::string(f).size());
    // Only the part before the space is looked up, "ClassId" in "ClassId DESC". A column the print
    // table lacks is skipped, so the rows keep the order they came in. The fields must already be
    // fetched.
    if (!sort.empty() && PrintData.FindField(sort.substr(0, sort.find(' '))) >= 0) PrintData.SetSort(sort);
}

void TqxBaseInfoPrinter::InitReportDataSets() {
    report_->ClearDataSets();
    ReportData.UserName = owner_->GetActionName();
    report_->AddDataSet(&ReportData);
}

std::vector<std::string> TqxBaseInfoPrinter::GetCostPermitFields() {
    // What the list's grid masks.
    auto* list = dynamic_cast<TqxBaseInfoAction*>(owner_);
    ui::DBGridView* view = list ? list->GetBaseInfoGridView() : nullptr;
    return view ? view->Model().MaskedFields() : std::vector<std::string>{};
}

void TqxBaseInfoPrinter::ProcessCostPermit() { MaskCostFields(ReportData, GetCostPermitFields()); }

void TqxBaseInfoPrinter::PrepareReport(int64_t AStyleId) {
    // Controls stay disabled over fetch and sort; both exits enable them again, so the calls
    // remain balanced when a step throws.
    PrintData.DisableControls();
    try {
        if (AStyleId >= 0) LoadPrintStyle(AStyleId);
        else if (!LoadCurrentStyle()) throw Exception("没有指定打印格式！");
        PrepareReportData();
        ProcessSort();
        InitReportDataSets();
        ProcessAlias();
        ProcessCostPermit();
        report_->DoublePass = true;
        ProcessAutoHeight();
        CreateReportScript();
        ProcessReportMargin();
        GetMainPage().Endless = Endless;
    } catch (...) {
        PrintData.EnableControls();
        throw;
    }
    PrintData.EnableControls();
}

bool TqxBaseInfoPrinter::BeforeDesign() {
    // Fetches the rows first so the designer has real fields to offer. A failed fetch surfaces as
    // an exception, never as false.
    PrepareReportData();
    return true;
}

}  // namespace qx
