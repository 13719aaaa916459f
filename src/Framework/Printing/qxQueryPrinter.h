// The query printer (a query's result grid with header and footer fields, the
// grid's filter and sort) and the base-information printer (a list's print
// data from the server with the table's aliases). UI thread only.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qxDataTable.h"
#include "qxPrinter.h"
#include "qxQueryAction.h"

class QTableView;

namespace qx {

// One header or footer field of a query print-out.
struct TqxQueryPagerField {
    std::string Name, Caption;
    data::DataType FieldType = data::DataType::String;
    int Size = 0;
    Variant Value;
};

// Header or footer fields, found by name without regard to case.
class TqxQueryPagerFields {
public:
    virtual ~TqxQueryPagerFields() = default;
    virtual void AddCommonFields() {}
    // Adds unless a field of that name exists; answers the field of that name.
    TqxQueryPagerField& Add(const std::string& AName, const std::string& ACaption, data::DataType AType,
                            const Variant& AValue, int ASize = 0);
    TqxQueryPagerField* Find(const std::string& AName);
    const std::vector<TqxQueryPagerField>& Items() const { return items_; }
    void Clear() { items_.clear(); }

private:
    std::vector<TqxQueryPagerField> items_;
};

// A one-row table and its report dataset made from pager fields.
class TqxQueryPager {
public:
    TqxQueryPager(data::DataTable* ADataSet, report::ReportDataSet* AReportDataSet)
        : dataSet_(ADataSet), reportDataSet_(AReportDataSet) {}
    TqxQueryPagerFields& Fields() { return fields_; }
    void Clear();
    void SetUserFriendName(const std::string& AName) { reportDataSet_->UserName = AName; }
    void BuildDataSets();

private:
    data::DataTable* dataSet_;
    report::ReportDataSet* reportDataSet_;
    TqxQueryPagerFields fields_;
};

// A query form that offers header and footer fields.
class IqxQueryHeaderFooter {
public:
    virtual ~IqxQueryHeaderFooter() = default;
    virtual void FillHeaderFooter(TqxQueryPagerFields& AHeader, TqxQueryPagerFields& AFooter) = 0;
};

// The name qxQueryHeaderFooter.xml knows a query handler's class by: its C++
// class name without namespaces ("TqxSaleReportAction").
std::string QueryClassName(const TqxActionHandler& AHandler);

// Header fields of a query class from Config/qxQueryHeaderFooter.xml; AControlValue
// gives the text of the form's control of a name (nullopt: "找不到控件<%s> ！").
void ReadQueryHeaderFields(const std::string& AClassName, TqxQueryPagerFields& AHeader,
                           const std::function<std::optional<std::string>(const std::string&)>& AControlValue);

// The query actions' printer (their default printer class). Owned by a query
// handler it takes the handler's result table, its form's grid, header and
// footer fields and InitReport, and the handler's cost fields at each print.
class TqxQueryPrinter : public TqxPrinter, public IqxQueryPrinter {
public:
    explicit TqxQueryPrinter(TqxFormAction* AOwnerAction);
    ~TqxQueryPrinter() override;

    // What the query action hands over: its result table and grid, its form's header and footer fields.
    data::DataTable* QueryData = nullptr;
    QTableView* QueryView = nullptr;
    IqxQueryHeaderFooter* HeaderFooter = nullptr;
    // The grid's filter (the query action sets it before Print and PrintPreview).
    std::string FilterText;
    // The form's InitReport(report) hook.
    std::function<void(report::Report&)> OnInitReport;
    // The query action's cost fields.
    std::function<std::vector<std::string>()> OnGetCostPermitFields;

    bool Print() override;
    void PrintPreview() override;
    void SetFilterText(const std::string& AText) override { FilterText = AText; }
    void PrintPreviewStyle(int64_t AStyleId) override;
    void PrepareReport(int64_t AStyleId) override;
    bool BeforeDesign() override;
    bool Design(const TqxDesignerHook& ADesigner = {}) override;

    report::ReportDataSet Header{"表头", nullptr}, Result, Footer{"表尾", nullptr};
    data::DataTable HeaderData{"表头"}, FooterData{"表尾"};
    TqxQueryPager& HeaderPager() { return *header_; }
    std::string GetReportFieldName(const std::string& AField) const;

protected:
    void InitReportDataSets() override;
    void InitHeaderFooter();
    std::vector<std::string> GetCostPermitFields() override;
    void ProcessCostPermit() override;
    void ProcessSort() override;
    void RestoreSort() override;
    // The shared steps of printing and preview; answers whether it printed.
    bool DoPrint(bool APreview, int64_t AStyleId);
    // Takes what an owning query handler and its form offer now.
    void BindQueryAction();

private:
    std::unique_ptr<TqxQueryPager> header_, footer_;
    std::string savedSort_;
};

class TqxBaseInfoPrinter : public TqxPrinter {
public:
    // ATableName: the base-information table ("GOODS"); the print dataset is "PRINT_" + it.
    TqxBaseInfoPrinter(TqxFormAction* AOwnerAction, std::string ATableName);
    ~TqxBaseInfoPrinter() override;

    // The list's query: type 0 with a class id, else condition text and fields.
    int32_t QueryType = 0;
    Variant QueryCondition;
    std::string QueryFields;
    QTableView* SortView = nullptr;
    std::function<void(data::DataTable&)> OnFilterPrintDataSets;

    void PrepareReport(int64_t AStyleId) override;
    bool BeforeDesign() override;
    data::DataTable PrintData;
    report::ReportDataSet ReportData;

protected:
    void InitReportDataSets() override;
    void ProcessAlias() override;
    void PrepareReportData() override;
    void ProcessSort() override;
    void RestoreSort() override { PrintData.SetSort(""); }
    std::vector<std::string> GetCostPermitFields() override;
    void ProcessCostPermit() override;

private:
    std::string tableName_;
    std::unique_ptr<data::RemoteDataAdapter> adapter_;
};

}  // namespace qx
