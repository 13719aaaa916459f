/*
 * Prepares and prints one bill with its header, detail, partner and extra data. PrepareReport
 * drives the work: it registers the data sets, loads the style, fetches the data, then applies
 * sort order, field captions and cost masks before the script and page settings. The report data
 * sets are members shared by the alias object, the masks and the field naming, and they outlive a
 * single preparation. Plug-ins join through two callbacks, one to register their sets and one to
 * prepare their data. BeforePrint can stop a bill that was printed too often, and AfterPrint
 * restores the sort.
 */
#include "qxBillPrinter.h"

#include <QHeaderView>
#include <QTableView>

#include <fstream>

#include "qxActionPermit.h"
#include "qxBillAction.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

namespace {

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

void SetLine(report::ReportDataSet* ds, const std::string& name, const std::string& alias) {
    if (ds) ds->AddAlias(name, alias);
}

// The first entry with that name wins, compared through SameText; a null set or an unknown name
// gives an empty string.
std::string AliasOf(const report::ReportDataSet* ds, const std::string& name) {
    if (!ds) return {};
    for (const auto& a : ds->Aliases)
        if (text::SameText(a.first, name)) return a.second;
    return {};
}

// Removes each entry of that name, since AddBillAlias and AddDetailAlias can append the same name
// twice. Unlike the two helpers above, it needs a non-null set.
void Remove(report::ReportDataSet* ds, const std::string& name) {
    auto& v = ds->Aliases;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& a) { return text::SameText(a.first, name); }), v.end());
}

}  // namespace

// Reads name=caption lines from the config folder. " CODE = No. " becomes "CODE=No.", and "A=B=C"
// splits at the first sign into A and "B=C". Lines without the sign or starting with it are
// skipped, and a file that cannot be opened gives an empty list.
std::vector<std::string> ReadAliasFile(const std::string& AFileName) {
    std::vector<std::string> lines;
    std::ifstream f(ClientObject().GetConfigPath() + AFileName, std::ios::binary);
    std::string line;
    while (std::getline(f, line)) {
        // The file is opened in binary mode, so lines with Windows endings still carry a carriage
        // return, which Trim removes.
        line = Trim(line);
        // A UTF-8 byte order mark would otherwise become part of the first field name, and lookups
        // of that name would fail.
        if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line = line.substr(3);
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        lines.push_back(Trim(line.substr(0, eq)) + "=" + Trim(line.substr(eq + 1)));
    }
    return lines;
}

// ---- aliases ----

TqxBillFieldAliases::TqxBillFieldAliases(report::ReportDataSet* ABill, report::ReportDataSet* ADetail,
                                         report::ReportDataSet* APartner, report::ReportDataSet* AExtra)
    : bill_(ABill), detail_(ADetail), partner_(APartner), extra_(AExtra) {
    // The data sets start with the captions from the config files; later Set and Add calls work on
    // top of them. All four pointers must be valid, and the sets must outlive this object, which
    // does not own them.
    bill_->SetAliasLines(ReadAliasFile("BillFields.txt"));
    detail_->SetAliasLines(ReadAliasFile("BillDetailFields.txt"));
    partner_->SetAliasLines(ReadAliasFile("BillPartnerFields.txt"));
    extra_->SetAliasLines(ReadAliasFile("BillExtraFields.txt"));
}

// Appends without looking for an existing entry, so after a second Add of the same name
// GetBillAlias still returns the earlier caption.
void TqxBillFieldAliases::AddBillAlias(const std::string& n, const std::string& a) { bill_->Aliases.emplace_back(n, a); }
void TqxBillFieldAliases::AddDetailAlias(const std::string& n, const std::string& a) {
    detail_->Aliases.emplace_back(n, a);
}
void TqxBillFieldAliases::SetBillAlias(const std::string& n, const std::string& a) { SetLine(bill_, n, a); }
void TqxBillFieldAliases::SetDetailAlias(const std::string& n, const std::string& a) { SetLine(detail_, n, a); }
void TqxBillFieldAliases::SetPartnerAlias(const std::string& n, const std::string& a) { SetLine(partner_, n, a); }
std::string TqxBillFieldAliases::GetBillAlias(const std::string& n) const { return AliasOf(bill_, n); }
std::string TqxBillFieldAliases::GetDetailAlias(const std::string& n) const { return AliasOf(detail_, n); }
std::string TqxBillFieldAliases::GetPartnerAlias(const std::string& n) const { return AliasOf(partner_, n); }
void TqxBillFieldAliases::RemoveBillAlias(const std::string& n) { Remove(bill_, n); }
void TqxBillFieldAliases::RemoveDetailAlias(const std::string& n) { Remove(detail_, n); }
// The reverse lookup: the first detail field with this caption, or an empty string.
std::string TqxBillFieldAliases::GetDetailFieldNameByCaption(const std::string& c) const {
    for (const auto& a : detail_->Aliases)
        if (text::SameText(a.second, c)) return a.first;
    return {};
}
// Partner and extra captions stay as they are.
void TqxBillFieldAliases::Clear() {
    bill_->Aliases.clear();
    detail_->Aliases.clear();
}

// ---- printer ----

TqxBillPrinter::TqxBillPrinter(TqxBillActionHandler* AHandler)
    : TqxBillHelperObject(AHandler), TqxPrinter(AHandler) {
    // The template creator finds the header and detail sets by their report names. A missing set
    // throws instead of returning null, so template building stops with a message.
    TemplateCreatorClass = [](TqxPrinter* p) -> std::unique_ptr<TqxTemplateCreator> {
        class Creator : public TqxTemplateCreator {
        public:
            using TqxTemplateCreator::TqxTemplateCreator;
            report::ReportDataSet* GetHeaderDataSet() override {
                auto* d = GetFrxDataSet("单据主体");
                if (!d) throw Exception("找不到单据主体数据集！");
                return d;
            }
            report::ReportDataSet* GetDetailDataSet() override {
                auto* d = GetFrxDataSet("单据明细");
                if (!d) throw Exception("找不到单据明细数据集！");
                return d;
            }
        };
        return std::make_unique<Creator>(p);
    };
}

TqxBillPrinter::~TqxBillPrinter() = default;

std::vector<report::ReportDataSet*> TqxBillPrinter::ReportDataSets() const { return report_->DataSets(); }

void TqxBillPrinter::InitReportDataSets() {
    // The report holds plain pointers to the plug-in sets, so its list is emptied before those
    // sets are destroyed. Clearing plugIns_ before the callback keeps plug-ins from piling up with
    // each preparation.
    report_->ClearDataSets();
    plugIns_.clear();
    plugInSets_.clear();
    if (OnRegisterPluginPrintData) OnRegisterPluginPrintData(*this);
    report_->AddDataSet(&frxMaster);
    report_->AddDataSet(&frxDetail);
    // Partner and extra data are offered to the report just for bill types configured with partner
    // information, though LoadBillData requests them in any case.
    if (GetBillConfig() && GetBillConfig()->WithPartnerInfo) {
        report_->AddDataSet(&frxPartner);
        report_->AddDataSet(&frxBillExtra);
    }
    // Created once, by whichever method needs it first, so the alias files are read once and later
    // changes to the captions are kept.
    if (!aliases_) aliases_ = std::make_unique<TqxBillFieldAliases>(&frxMaster, &frxDetail, &frxPartner, &frxBillExtra);
    for (const auto& o : plugIns_) {
        auto ds = std::make_unique<report::ReportDataSet>(o->DataSetName, o->DataSet);
        ds->SetAliasLines(o->FieldAliases);
        // The range ends at the row count of an open table; without one the set keeps its default
        // range.
        if (o->DataSet && o->DataSet->Active()) ds->RangeEnd = o->DataSet->RecordCount();
        // The report gets the bare pointer while plugInSets_ takes ownership; moving the
        // unique_ptr does not change the object's address.
        report_->AddDataSet(ds.get());
        plugInSets_.push_back(std::move(ds));
    }
}

void TqxBillPrinter::LoadBillData() {
    cdsBill.Close();
    cdsBilldetail.Close();
    cdsPartner.Close();
    cdsBillExtra.Close();
    auto* a = Framework().GetBillSupportInterface().GetBillDataAdapter();
    a->SetGetDataCall("GetBillPrintData");
    a->GetDataCall().SetParam("ABillId", Variant(GetBillId()));
    a->Fill({&cdsBill, &cdsBilldetail, &cdsPartner, &cdsBillExtra});
    for (auto* t : {&cdsBill, &cdsBilldetail, &cdsPartner, &cdsBillExtra}) {
        t->Open();
        t->First();
    }
    if (!aliases_) aliases_ = std::make_unique<TqxBillFieldAliases>(&frxMaster, &frxDetail, &frxPartner, &frxBillExtra);
    // The row count is known once Fill has run. The plug-in callback comes last, when all four
    // bill tables are open and on their first row.
    frxDetail.RangeEnd = cdsBilldetail.RecordCount();
    if (OnPreparePluginPrintData) OnPreparePluginPrintData(*this);
}

void TqxBillPrinter::FilterAlias() {
    if (serverAliasesRead_) return;
    serverAliasesRead_ = true;
    // The system module's alias tables, filtered for this action's bill type.
    auto* intf = Framework().GetBillPrintInterface();
    if (!intf) return;
    intf->FilterAlias(Handler()->GetActionId());
    // Collects field and caption pairs from one alias table. A missing or closed table, or one
    // without either column, adds nothing.
    auto read = [](data::DataTable* t, std::vector<std::pair<std::string, std::string>>& out) {
        if (!t || !t->Active()) return;
        const int name = t->FindField("FIELDNAME"), caption = t->FindField("displayCaption"),
                  visible = t->FindField("ISVISIBLE");
        if (name < 0 || caption < 0) return;
        for (int i = 0; i < t->RecordCount(); ++i) {
            const auto& row = t->RowValues(i);
            // Without an ISVISIBLE column each row is kept, and a row with no usable value there
            // counts as visible; a 0 drops it.
            if (visible >= 0 && row[visible].AsInt64Def(1) != 1) continue;
            out.emplace_back(row[name].AsStringDef(""), row[caption].AsStringDef(""));
        }
    };
    read(intf->GetPrintComponent("mdsBillMasterAlias"), serverBill_);
    read(intf->GetPrintComponent("mdsBillDetailAlias"), serverDetail_);
}

void TqxBillPrinter::ProcessAlias() {
    if (!aliases_) aliases_ = std::make_unique<TqxBillFieldAliases>(&frxMaster, &frxDetail, &frxPartner, &frxBillExtra);
    if (Handler()) {
        Handler()->InitFieldAlias(aliases_.get());
        return;
    }
    FilterAlias();
    for (const auto& [f, c] : serverBill_)
        if (!f.empty() && !c.empty()) aliases_->SetBillAlias(f, c);
    for (const auto& [f, c] : serverDetail_)
        if (!f.empty() && !c.empty()) aliases_->SetDetailAlias(f, c);
}

// Builds the field reference for report expressions: user name D and caption Qty give D."Qty". It
// uses the captions in force at the time of the call, so a call before ProcessAlias may give
// another name.
std::string TqxBillPrinter::GetReportFieldName(const std::string& AField) const {
    return frxDetail.UserName + ".\"" + frxDetail.AliasOfField(AField) + "\"";
}

std::string TqxBillPrinter::GetReportBillFieldName(const std::string& AField) const {
    return frxMaster.UserName + ".\"" + frxMaster.AliasOfField(AField) + "\"";
}

std::vector<std::string> TqxBillPrinter::GetCostPermitFields() {
    std::vector<std::string> fields;
    if (Handler()) Handler()->GetCostPermitFields(fields);
    return fields;
}

void TqxBillPrinter::ProcessCostPermit() {
    // The handler's detail and header cost fields, masked in the data.
    MaskCostFields(frxDetail, GetCostPermitFields());
    std::vector<std::string> header;
    if (Handler()) Handler()->GetBillCostPermitFields(header);
    MaskCostFields(frxMaster, header);
}

// Carries the sort order of the detail grid over to the printed rows. A descending GOODSINPUT
// column becomes "GOODSCODE DESC". With no sorted column the rows stay as loaded.
void TqxBillPrinter::ProcessSort() {
    TqxGridColumnInfo col;
    bool desc = false;
    if (!GridSortColumn(GetDetailView(), col, desc)) return;
    std::string field = text::UpperAscii(col.Field);
    if (field == "GOODSINPUT") {
        field = "GOODSCODE";
    } else if (field == "GOODS_ID") {
        // Several grid columns share the field GOODS_ID, so the column's name decides:
        // cvBillDetailUNIT sorts by UNIT. A column not listed here leaves the field empty and the
        // rows unsorted.
        static const std::pair<const char*, const char*> names[] = {{"cvBillDetailBARCODE", "BARCODE"},
                                                                     {"cvBillDetailGOODSNAME", "GOODSNAME"},
                                                                     {"cvBillDetailUNIT", "UNIT"},
                                                                     {"cvBillDetailSpecial", "SPECIAL"}};
        field.clear();
        for (const auto& [n, f] : names)
            if (col.Name == n) field = f;
    }
    // The grid may be sorted by a field that the print data lacks; the loaded order is then kept.
    if (field.empty() || cdsBilldetail.FindField(field) < 0) return;
    cdsBilldetail.SetSort(field + (desc ? " DESC" : ""));
    cdsBilldetail.First();
}

Variant TqxBillPrinter::LogBillId() const { return Variant(GetBillId()); }

void TqxBillPrinter::PrepareReport(int64_t AStyleId) {
    InitReportDataSets();
    // An id of 0 or more names the style; a negative one means the current style. This comes
    // before LoadBillData, so a missing style fails without fetching the bill.
    if (AStyleId >= 0) {
        LoadPrintStyle(AStyleId);
    } else if (!LoadCurrentStyle()) {
        throw Exception("没有指定打印格式！");
    }
    LoadBillData();
    // Sorting needs the detail rows just loaded.
    ProcessSort();
    ProcessAlias();
    // The data sets live as long as the printer, so masks from an earlier preparation are dropped
    // before the current ones are set.
    for (auto* ds : {&frxMaster, &frxDetail}) ds->ClearMasks();
    ProcessCostPermit();
    report_->DoublePass = true;
    ProcessAutoHeight();
    CreateReportScript();
    ProcessReportMargin();
    // Set after the style is loaded, so these values override the style's own page settings;
    // duplex is turned off for bills.
    GetMainPage().Endless = Endless;
    GetMainPage().Duplex = false;
}

// Without the print interface or a print record for this bill, printing goes ahead unasked.
void TqxBillPrinter::BeforePrint() {
    auto* intf = Framework().GetBillPrintInterface();
    if (!intf) return;
    auto info = intf->GetBillPrintedInfo(GetBillId());
    if (!info) return;
    const auto& cfg = ClientConfig();
    // With a limit of 3, bills printed 0 to 2 times pass silently and the message starts at 3.
    if (info->PrintCount < cfg.BillPrintCountForPrompt) return;
    const std::string text = "此单据已经被打印" + std::to_string(info->PrintCount) + "次,最近一次由[" +
                             info->LastOperatorName + "]于[" + DateTimeToStr(info->LastPrintDate) + "]打印";
    // Option 1 lets the user decide and option 2 refuses; with other values printing continues
    // without a message.
    if (cfg.BillPrintOverLimitOption == 1) {
        if (!TqxClientUtils::ChoiceYesNo(text + ", 是否继续打印？")) Abort();
    } else if (cfg.BillPrintOverLimitOption == 2) {
        TqxClientUtils::ShowTip(text + ", 不允许再次打印！");
        Abort();
    }
}

void TqxBillPrinter::AfterPrint() {
    // The sort is restored before the callback runs, so OnAfterPrint must not rely on the print
    // order.
    RestoreSort();
    if (OnAfterPrint) OnAfterPrint();
}

}  // namespace qx
