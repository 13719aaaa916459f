// The base of the client's printers: the print styles of one action (table
// PRINTSTYLES on the server), loading the chosen template into the report,
// adjusting it (aliases, masked cost fields, auto height, the common script,
// the bottom margin), printing, preview and design, and the print log.
// UI thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxReport.h"
#include "qxTypes.h"

class QPagedPaintDevice;
class QPrinter;
class QTableView;
class QWidget;

namespace qx {

namespace data {
class DataTable;
class RemoteDataAdapter;
}  // namespace data
class TqxFormAction;
class TqxPrinter;
class TfmPreview;
class TqxGridView;

// A plug-in's extra print table: dataset (not owned), its aliases and report name.
struct TqxPlugInPrintDataObject {
    data::DataTable* DataSet = nullptr;
    std::vector<std::string> FieldAliases;  // "FIELD=别名"
    std::string DataSetName;
};

// Builds a first layout for a style without a template.
class TqxTemplateCreator {
public:
    explicit TqxTemplateCreator(TqxPrinter* APrinter) : printer_(APrinter) {}
    virtual ~TqxTemplateCreator() = default;
    void Execute();
    report::Report& GetReport() const;
    report::ReportDataSet* GetFrxDataSet(const std::string& AName) const;

protected:
    virtual report::Page& InitPage();
    virtual void CreateReportTitle();
    virtual void CreatePageHeader();
    virtual void CreateDataBands();
    virtual void CreateDataHeader(const std::vector<std::string>& aliases, double w);
    virtual void CreatePageFooter();
    virtual void CreateReportSummary();
    virtual report::ReportDataSet* GetHeaderDataSet() { return nullptr; }
    virtual report::ReportDataSet* GetDetailDataSet() { return nullptr; }
    std::string Caption() const;
    report::Band& AddBand(report::BandKind kind, double height, const std::string& dataSet = {});
    static report::Object Memo(double l, double t, double w, double h, const std::string& text);

    TqxPrinter* printer_;
    report::Page* page_ = nullptr;
};

using TqxTemplateCreatorClass = std::function<std::unique_ptr<TqxTemplateCreator>(TqxPrinter*)>;

class TqxPrinter {
public:
    explicit TqxPrinter(TqxFormAction* AOwnerAction);
    virtual ~TqxPrinter();
    TqxPrinter(const TqxPrinter&) = delete;
    TqxPrinter& operator=(const TqxPrinter&) = delete;

    // Where print-outs go for every printer of this process: null answers the
    // system's default printer. Tests give a PDF printer.
    using TqxPrinterProvider = std::function<QPrinter*()>;
    static void SetPrinterProvider(TqxPrinterProvider AProvider);

    TqxFormAction* OwnerAction() const { return owner_; }
    report::Report& GetReport() { return *report_; }
    data::DataTable* GetStyleTable() {
        EnsureStyles();
        return styles_;
    }
    // Loads the style list unless it was loaded.
    void EnsureStyles();
    int64_t DefaultStyleId() const { return defaultStyleId_; }
    int64_t GetLocalStyleId();
    int64_t GetCurrentStyleId();
    bool Endless = false, BlankLine = false, DoublePass = true;

    // Styles.
    virtual void LoadStyles();
    bool LoadCurrentStyle();
    // "设定的打印样式不存在，请先增加打印样式！" / "设定的打印样式无内容，请先设计打印样式！" and a silent abort.
    void LoadPrintStyle(int64_t AStyleId);
    virtual void SaveStyle();
    // Without a file name the user chooses one. A template that is not ours,
    // or that reads a dataset this printer does not offer or a field its
    // dataset lacks, is refused (EReportFormat) and nothing is stored.
    virtual void ImportStyle(const std::string& AFileName = {});
    // The datasets set up as for the designer; EReportFormat naming the first
    // dataset or field of the template a print-out could not read.
    void CheckTemplateFields(const report::Report& ATemplate);
    virtual void ExportStyle(const std::string& AFileName = {});
    virtual void DeleteStyle();
    // Without a name the name window asks for one; false when nothing was added.
    virtual bool AddStyle(const std::string& AName = {});
    virtual bool RenameStyle(const std::string& AName = {});
    // The current row copied as "<name>(复制)"; false (with a tip) when that name exists.
    bool CopyStyle();
    bool StyleExists(const std::string& AName) const;
    bool GetStyleName(std::string& AName);
    void SetAsDefault(const std::string& ASystemDefaultName, const std::string& ALocalDefaultName);
    virtual bool SelectStyle();

    // Design: the designer window on the current style's template; answers
    // whether the style row was stored. ADesigner (tests) stands in for the
    // window: it edits the report and answers whether to save.
    using TqxDesignerHook = std::function<bool(report::Report&)>;
    virtual bool BeforeDesign() { return true; }
    virtual bool Design(const TqxDesignerHook& ADesigner = {});
    virtual void CreateTemplateReport();

    // Printing; Print answers whether a print-out was made (and logged).
    virtual void BeforePrint() {}
    virtual bool Print();
    virtual void AfterPrint() {}
    // Prints the prepared report: the device chosen, the dialog when the client
    // asks for it, the log row; false when nothing was printed.
    bool PrintPrepared();
    virtual void PrintPreview();
    virtual void PrintPreviewStyle(int64_t AStyleId);
    // Prepared without showing (the preview window and tests).
    virtual void PrepareReport(int64_t AStyleId) = 0;
    void LogPrint(const std::string& APrinterName);
    // The preview window shows the prepared report; AExec false leaves it open, unshown modal.
    TfmPreview* PreparePreviewForm();
    void FreePreviewForm();

    void RegisterPluginPrintDataObject(data::DataTable* ADataSet, const std::vector<std::string>& AFieldAliases,
                                       const std::string& ADataSetName);
    // Band helpers of the main page (null when absent).
    report::Band* GetBandByType(report::BandKind AKind);
    report::Page& GetMainPage() { return report_->MainPage(); }
    // The report datasets offered to the template creator and designer.
    virtual std::vector<report::ReportDataSet*> ReportDataSets() const;
    TqxTemplateCreatorClass TemplateCreatorClass;

protected:
    virtual void CreateReportScript();
    virtual void InitDataSets() {}
    virtual void InitReportDataSets() = 0;
    virtual void ProcessAlias() {}
    virtual std::vector<std::string> GetCostPermitFields() { return {}; }
    virtual void ProcessReportMargin();
    virtual void ProcessCostPermit() {}
    virtual void ProcessAutoHeight();
    virtual void PrepareReportData() {}
    virtual void ProcessSort() {}
    virtual void RestoreSort() {}
    virtual void DoLogPrint(const std::string& APrinterName);
    virtual Variant LogBillId() const { return Variant::Null(); }
    data::RemoteDataAdapter* SystemAdapter() const;
    void ApplyStyles();

    TqxFormAction* owner_;
    report::Report* report_ = nullptr;
    std::unique_ptr<report::Report> ownReport_;
    data::DataTable* styles_ = nullptr;
    std::unique_ptr<data::DataTable> ownStyles_;
    int64_t defaultStyleId_ = 0, localStyleId_ = -1;
    bool stylesLoaded_ = false;
    std::vector<std::unique_ptr<TqxPlugInPrintDataObject>> plugIns_;
    std::vector<std::unique_ptr<report::ReportDataSet>> plugInSets_;
    std::unique_ptr<TfmPreview> preview_;
};

// The field and name of a grid column: a data-table grid's own, else what the
// model's header answers for Qt::UserRole (field) and Qt::UserRole + 1 (name).
struct TqxGridColumnInfo {
    std::string Field, Name, Caption;
};
bool GridColumnInfo(QTableView* AView, int AColumn, TqxGridColumnInfo& AInfo);
// The grid's sorted column, when it shows one.
bool GridSortColumn(QTableView* AView, TqxGridColumnInfo& AInfo, bool& ADescending);

// Masks the cost fields in the report dataset's data (every expression, script
// and export that reads them sees "***"): each field whose name is one of the
// names or holds one (letter case ignored). Earlier masks are cleared first.
void MaskCostFields(report::ReportDataSet& ADataSet, const std::vector<std::string>& AFields);

// "标准样式" and "标准样式(财务)": not renamed, not deleted.
bool IsStandardStyleName(const std::string& AName);

// The two functions templates may call besides the engine's own ("qxFunctions").
void RegisterReportFunctions();

}  // namespace qx
