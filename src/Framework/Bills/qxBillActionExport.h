// Bill exchange files: a bill written into a protected workbook with the
// extension "qxp" (sheets "FileInfo", "单据表头", "单据明细") and read back
// into a bill form of this or another installation; plain spreadsheets
// ("external" files) are mapped column by column to line fields, their goods
// found (or created on the server) by name, code or bar code. The bill handler
// owns one exporter and one importer (its Export and Import helpers); each owns
// its data object and workbook. UI thread only.
#pragma once
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qxBillClasses.h"
#include "qxExact.h"
#include "qxExportClasses.h"
#include "qxWorkbook.h"

class QWidget;

namespace qx {

enum TqxImportBaseInfoType { ibtName, ibtCode, ibtBarCode };

// Pairs of field name and caption.
using TqxFieldPairs = std::vector<std::pair<std::string, std::string>>;

// A cell an import refuses: where it is, its text (none for a cell the file
// holds in a form that cannot be read) and what is wrong with it.
struct TqxImportCellFault {
    std::string where, text, why;
};

// One mapped column.
struct TqxBillExchangeItem {
    std::string SourceCaption, SourceField, DestCaption, DestField;
    bool Import = false;
    int ColIndex = 0;  // sheet column, from 1
    bool IsGoodsBaseField = false;
};

class TqxBillExchangeItemList {
public:
    TqxBillExchangeItem& Add(TqxBillExchangeItem AItem);
    int Count() const { return static_cast<int>(items_.size()); }
    TqxBillExchangeItem& Items(int i) { return items_.at(static_cast<size_t>(i)); }
    const std::vector<TqxBillExchangeItem>& All() const { return items_; }
    void Clear() { items_.clear(); }
    // Found without regard to case; null when none.
    TqxBillExchangeItem* FindItemByDestField(const std::string& AField);
    bool DestFieldExists(const std::string& AField) { return FindItemByDestField(AField) != nullptr; }
    // The column number, or -1.
    int GetColIndexByDestField(const std::string& AField);

private:
    std::vector<TqxBillExchangeItem> items_;
};

class TqxBillDataExchange;
class TqxBillImport;

class TqxBillExchangeDataObject {
public:
    explicit TqxBillExchangeDataObject(TqxBillDataExchange* AExchange);
    virtual ~TqxBillExchangeDataObject();
    TqxBillExchangeDataObject(const TqxBillExchangeDataObject&) = delete;
    TqxBillExchangeDataObject& operator=(const TqxBillExchangeDataObject&) = delete;

    // Goods base fields: caption to goods property, in file order.
    static const TqxFieldPairs& GoodsBaseFieldMap();
    static bool IsGoodsBaseField(const std::string& AField);
    // Goods id, base goods id, the goods base fields, then the bill grid's columns.
    virtual void BuildDetailFieldList();
    const TqxFieldPairs& DetailFields();
    std::string CaptionOfDetailField(const std::string& AField);

    workbook::Workbook& Book() { return book_; }
    TqxBillDataExchange* Exchange() const { return exchange_; }
    std::string FileName;

protected:
    workbook::Workbook book_;
    TqxBillDataExchange* exchange_;
    TqxFieldPairs detailFields_;
    bool built_ = false;
};

class TqxBillExportDataObject : public TqxBillExchangeDataObject {
public:
    using TqxBillExchangeDataObject::TqxBillExchangeDataObject;
    void SaveToFile();
};

class TqxBillImportDataObject : public TqxBillExchangeDataObject {
public:
    using TqxBillExchangeDataObject::TqxBillExchangeDataObject;
    // The open dialog, the workbook, its lists and the mapping window; false on cancel.
    bool LoadFromFile();
    // The workbook and its lists without dialogs. A file the reader refuses
    // ends with the reader's reason (damaged, encrypted, too large, no
    // spreadsheet), one of this system without its sheets with "非法的导出文件！",
    // each shown as a tip before the silent abort.
    void LoadWorkbook(const std::string& AFile);
    bool IsInternal();
    bool IsSameBillType();
    bool IsWorkBookValid() { return book_.SheetCount() > 0; }
    int64_t GetImpBillId();
    std::string GetImpBillCode();
    std::string GetImpBillTypeCode();
    std::string GetImpBillTypeName();
    // The goods table's column of a goods property ("Name" -> "Name_"); "" when none.
    static std::string GetImportGoodsField(const std::string& AProperty);
    // External files: the titles of row 1 of a sheet (from 0) as source fields.
    void ReadSourceFields(int ASheet);
    // The sheet column (from 1) a source field was read from; 0 when none.
    int SourceColumn(const std::string& AField) const;
    // A file of this system: the hidden column (from 1) that holds each line's
    // record, its goods and figures as exported, so that a line left as it was
    // keeps its amount and an amount changed since can be told from figures
    // changed; 0 when the file has none. Its field name is the one earlier
    // versions gave their column of the amount alone ("goods:amount"), which
    // they skip.
    int ExportedAmountColumn = 0;
    static constexpr const char* kExportedAmountField = "ExportedAmount";

    std::vector<std::string> Keys, HeaderFields;
    TqxFieldPairs SourceFields;
    std::vector<int> SourceColumns;
    TqxBillExchangeItemList Items;
    bool CreateGoods = false;
    int64_t GoodsClassId = -1;

private:
    std::string KeyValue(const std::string& AKey);
};

// The header-control list and the data-bound controls: a control has a data
// binding when it carries the property "qxDataField" (its field name, may be empty).
class TqxBillDataExchange : public TqxBillHelperObject, public TqxActionExport {
    Q_OBJECT
public:
    explicit TqxBillDataExchange(TqxBillActionHandler* AHandler);
    ~TqxBillDataExchange() override;
    static constexpr const char* kFieldProperty = "qxDataField";

    struct Header {
        std::string Caption, Name;
        QPointer<QWidget> Control;
    };
    // Registers a visible control under its caption (trimmed, one trailing colon
    // dropped), in place of one of the same caption, name or bound field.
    void AddHeader(const std::string& ACaption, QWidget* AControl);
    QWidget* FindHeader(const std::string& ACaption) const;
    const std::vector<Header>& Headers() const { return headers_; }
    void ClearHeaders() { headers_.clear(); }
    // The sheet password and the marker of exchange files.
    static std::string Password();
    static std::string Marker() { return "Orvex" + Password(); }

private:
    std::vector<Header> headers_;
};

class TqxBillExport : public TqxBillDataExchange {
    Q_OBJECT
public:
    using TqxBillDataExchange::TqxBillDataExchange;
    // The detail grid with the lines' numbers as numbers and sums under quantities and amounts.
    void DoQuickExportToExcel() override;
    // Refused without a valid bill; then the file dialog and the file.
    void Execute() override;
    virtual void DoExportBill();
    // Writes the bill into the file (extension set to .qxp).
    void ExportToFile(const std::string& AFile);
    TqxBillExportDataObject& DataObject();

protected:
    virtual void DoExportBillInfo(workbook::Sheet& ASheet);
    virtual void DoExportHeaderInfo(workbook::Sheet& ASheet);
    virtual void DoExportDetailInfo(workbook::Sheet& ASheet);
    virtual std::unique_ptr<TqxBillExportDataObject> GetExportDataObjectClass();
    std::optional<Variant> ExportCell(QTableView& AGrid, int ARow, int AColumn) const override;
    bool ExportSum(QTableView& AGrid, int AColumn) const override;

private:
    std::unique_ptr<TqxBillExportDataObject> data_;
    // Grid column -> detail field of a number column, while a quick export runs.
    std::map<int, int> numberColumns_;
};

class TqxBillImport : public TqxBillDataExchange {
    Q_OBJECT
public:
    using TqxBillDataExchange::TqxBillDataExchange;
    void Execute() override { DoImportBill(); }
    virtual void DoImportBill();
    // The import of a loaded and mapped workbook (DoImportBill after its dialogs).
    void ImportLoaded();
    TqxBillImportDataObject& DataObject();
    // The goods creation document of the chosen sheet (UTF-8 XML declared GB_2312).
    std::string CreateExternalDataAsXml();

    bool CreateGoods = false;
    TqxImportBaseInfoType MatchType = ibtName;
    int SheetNo = 1;  // from 1
    // The mapping window; answers whether the user confirmed. Tests replace it.
    static std::function<bool(TqxBillImport&)> ShowMapping;

protected:
    virtual void DoImportBaseInfo();
    virtual void DoImportBillHeader();
    virtual void DoImportBillDetail();
    virtual void DoImportBillDetailExternal();
    virtual std::unique_ptr<TqxBillImportDataObject> GetImportDataObjectClass();

private:
    // Goods ids of the account set by key (exact), through the server's named query.
    std::vector<std::pair<int64_t, std::string>> FindGoods(TqxImportBaseInfoType AType,
                                                           const std::vector<std::string>& AKeys);
    // Goods ids of the rows of a file of this system (refuses a row none finds).
    std::vector<int64_t> ResolveFileGoods();
    // The header values a file of the same bill type brings, checked.
    void PlanBillHeader(std::vector<TqxImportCellFault>& AFaults);
    // The mapped values of each row, checked (field index and value per line).
    void PlanLines(const workbook::Sheet& ASheet, const std::vector<int>& ARows, bool AInternal,
                   std::vector<TqxImportCellFault>& AFaults);
    // Adds a line per goods with the planned values (a value the file does
    // not give leaves the line's own); the header's total follows. A file of
    // this system (AOwnFile): a line as exported keeps the amount it holds, a
    // line whose amount alone changed takes it as a typed one, any other keeps
    // its amount where its figures agree with it within the rounding of
    // prices, and else takes the amount its figures give. A plain
    // spreadsheet's line without an amount takes quantity times price at its
    // discount. The lines whose figures then differ from the file's are named
    // in a tip.
    void WriteLines(data::DataTable& ADetail, const std::vector<int64_t>& AIds, bool AOwnFile);
    std::unique_ptr<TqxBillImportDataObject> data_;
    std::vector<int64_t> resolved_;
    // The sheet rows of the planned lines, and their values (field index and value; null: none given).
    std::vector<int> lineRows_;
    std::vector<std::vector<std::pair<int, Variant>>> lineValues_;
    // How a planned line of a file of this system is written.
    enum class LineJudgement : uint8_t {
        ByFigures,    // its figures decide its amount
        AsExported,   // goods and figures as its record: as the file holds it
        TypedAmount,  // figures as its record, the amount changed: taken as typed
    };
    std::vector<LineJudgement> lineJudged_;
    // Per planned line of a file of this system: whether its goods and
    // figures are those of its record (its empty figures then stay empty).
    std::vector<bool> lineAsRecord_;
    // Per row of a file of this system: whether its record names the line's
    // own goods (the goods this account set finds by the record's id and code).
    std::vector<bool> recordOwnGoods_;
    // Per planned line: the decimals its amount comes in (its cell's).
    std::vector<int> amountDecimals_;
    // A mapped column of the line fields: field index, sheet column (from 0),
    // its title, the decimals its values come in (-1: any) and whether it
    // holds a percent.
    struct PlannedColumn {
        int field, col;
        std::string caption;
        int decimals;
        bool percent;
    };
    std::vector<PlannedColumn> plannedCols_;
    std::vector<std::pair<int, Variant>> headerValues_;
    std::string headerUnknown_;
    // The header total a file of the same bill type holds, and its caption.
    std::optional<Exact> headerTotal_;
    std::string headerTotalCaption_;
    // The goods creation documents of the chosen sheet, each of at most that many goods.
    std::vector<std::string> GoodsDocuments(size_t APerDocument);
    // The goods property cells of the sheet (but the key column's) whose value
    // the reader could not give: goods are never created without them.
    void GoodsCellFaults(const workbook::Sheet& ASheet, int AKeyCol, std::vector<TqxImportCellFault>& AFaults);
    std::vector<std::string> pendingGoodsXml_;
};

// The match key field of a match type: "Name", "Code" or "BarCode".
std::string MatchTypeField(TqxImportBaseInfoType AType);

}  // namespace qx
