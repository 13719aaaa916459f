// The bill printer: the open bill's print data from the server (header, lines,
// partner, extra), the field aliases that give the report its Chinese names,
// the grid's sort, masked cost fields and the print-count rule.
// The bill handler's Printer helper. UI thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxBillClasses.h"
#include "qxDataTable.h"
#include "qxPrinter.h"

namespace qx {

class TqxBillActionHandler;

// The alias lists of the four report datasets of a bill ("FIELD=别名").
class TqxBillFieldAliases {
public:
    TqxBillFieldAliases(report::ReportDataSet* ABill, report::ReportDataSet* ADetail, report::ReportDataSet* APartner,
                        report::ReportDataSet* AExtra);
    void AddBillAlias(const std::string& AName, const std::string& AAlias);
    void AddDetailAlias(const std::string& AName, const std::string& AAlias);
    void SetBillAlias(const std::string& AName, const std::string& AAlias);
    void SetDetailAlias(const std::string& AName, const std::string& AAlias);
    void SetPartnerAlias(const std::string& AName, const std::string& AAlias);
    std::string GetBillAlias(const std::string& AName) const;
    std::string GetDetailAlias(const std::string& AName) const;
    std::string GetPartnerAlias(const std::string& AName) const;
    void RemoveBillAlias(const std::string& AName);
    void RemoveDetailAlias(const std::string& AName);
    std::string GetDetailFieldNameByCaption(const std::string& ACaption) const;
    void Clear();

private:
    report::ReportDataSet *bill_, *detail_, *partner_, *extra_;
};

// Lines "name=alias" of a file of the client's Config folder (none when missing).
std::vector<std::string> ReadAliasFile(const std::string& AFileName);

class TqxBillPrinter : public TqxBillHelperObject, public TqxPrinter {
    Q_OBJECT
public:
    explicit TqxBillPrinter(TqxBillActionHandler* AHandler);
    ~TqxBillPrinter() override;

    void PrepareReport(int64_t AStyleId) override;
    // The print-count rule: refused (option 2) or asked (option 1) from the set count on.
    void BeforePrint() override;
    void AfterPrint() override;
    // After a print-out (the handler refreshes its print count display).
    std::function<void()> OnAfterPrint;
    // Extra print data of plug-in bills: registered before, filled before each print.
    std::function<void(TqxBillPrinter&)> OnRegisterPluginPrintData, OnPreparePluginPrintData;
    // The alias rows of the server for this action (REPORT_ALIASES, visible ones only).
    void FilterAlias();
    void LoadBillData();

    data::DataTable cdsBill{"BILL_PRINT"}, cdsBilldetail{"BILLDETAIL_PRINT"}, cdsPartner{"PARTNER"},
        cdsBillExtra{"BILLEXTRA_PRINT"};
    report::ReportDataSet frxMaster{"单据主体", &cdsBill}, frxDetail{"单据明细", &cdsBilldetail},
        frxPartner{"往来单位", &cdsPartner}, frxBillExtra{"单据附加", &cdsBillExtra};
    TqxBillFieldAliases* GetAliases() { return aliases_.get(); }
    // The server's visible captions read by FilterAlias ("FIELDNAME", "CAPTION").
    const std::vector<std::pair<std::string, std::string>>& ServerBillAliases() const { return serverBill_; }
    const std::vector<std::pair<std::string, std::string>>& ServerDetailAliases() const { return serverDetail_; }
    std::string GetReportFieldName(const std::string& AField) const;
    std::string GetReportBillFieldName(const std::string& AField) const;
    std::vector<report::ReportDataSet*> ReportDataSets() const override;

protected:
    void InitReportDataSets() override;
    void ProcessAlias() override;
    std::vector<std::string> GetCostPermitFields() override;
    void ProcessCostPermit() override;
    void PrepareReportData() override { LoadBillData(); }
    void ProcessSort() override;
    void RestoreSort() override { cdsBilldetail.SetSort(""); }
    Variant LogBillId() const override;

private:
    std::unique_ptr<TqxBillFieldAliases> aliases_;
    std::vector<std::pair<std::string, std::string>> serverBill_, serverDetail_;
    bool serverAliasesRead_ = false;
};

}  // namespace qx
