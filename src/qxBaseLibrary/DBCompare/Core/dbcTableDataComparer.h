// Makes one table's rows equal to another's: reads both tables, pairs rows by
// key and writes an INSERT, UPDATE or DELETE for each difference, to a script
// (file and executor) or straight to the target (immediate mode, one target
// transaction that any failure rolls back).
//
// Rows are paired with the comparer's own order (texts byte-wise, numbers of
// any width by exact value, NULLs last), whatever the databases' collations; a
// key repeated on one side, or key columns that cannot be compared, stop the
// table with an error. The key is the table's primary key, else a unique key
// of NOT NULL columns, else every column. Values are written exactly: decimals
// as read, floats in their shortest round-trip form, dates and times as ISO
// texts with the column's fractions of a second. BLOB values go to a blob file
// the script refers to by offset and length.
#pragma once
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbcDBEngine.h"
#include "dbcSQL_Exec.h"

namespace qx::dbc {

enum TDataCompareOperation : uint8_t { dcopInsert, dcopUpdate, dcopDelete };
using TDataCompareOperations = uint8_t;
constexpr TDataCompareOperations DcOp(TDataCompareOperation o) { return static_cast<TDataCompareOperations>(1u << o); }
constexpr TDataCompareOperations kAllDataCompareOperations = 7;

class TTableDataComparer;
using TRow = std::vector<TDBCField>;

// One table's catalogue as an engine's queries read it for the data comparison.
struct TDataCatalogRead {
    TDataCatalogRead(TDBCQuery& query, const std::string& table, TStrings& columns, TStrings& keyColumns,
                     TStrings& pkColumns)
        : Query(query), TableName(table), QuotedName(QuotedStr(table)), Columns(columns), KeyColumns(keyColumns),
          PkColumns(pkColumns) {}
    TDBCQuery& Query;
    const std::string TableName;   // as the engine stores it
    const std::string QuotedName;  // the same as a literal
    bool IgnoreComputedFields = false;
    std::function<std::string(const std::string&)> QuoteIdent;
    bool Found = true;  // false: the table is not in the database
    std::string Id;     // the engine's id of the table, for its key query
    TStrings& Columns;
    TStrings& KeyColumns;  // where none are given, an engine without keys orders by its plain columns
    TStrings& PkColumns;
    std::vector<std::array<std::string, 3>> Unique;  // (key name, column, not null) of the unique keys, in key order

    // Opens the query on sql.
    void Run(const std::string& sql);
    // A field of the current row.
    std::string Field(const std::string& name) const;
    // The rows of (key name, column, not null, primary 1 or 0) into PkColumns and Unique.
    void CollectKeys(const char* keyName, const char* column, const char* notNull, const char* isPk);
    static bool IsBlob(const TDBCField& f);
};

// Settings and working lists of one side.
class TCmpTableOptions {
public:
    explicit TCmpTableOptions(TTableDataComparer* comparer = nullptr) : Comparer(comparer) {}
    void Clear();
    // Copies the table name and the field lists (not the working exclude list).
    void Assign(const TCmpTableOptions& source);

    bool PrepareFields(TDBCQuery* query);
    bool GetDBFields(TDBCQuery* query);
    std::string SelectSQL() const;
    std::string FldsSeq(const TStrings& names) const;
    std::string QuoteField(const std::string& name) const;
    std::string QuoteIdent(const std::string& name) const;
    std::string DatabaseName() const;

    TStrings KeyFields, DataFields, ExcludeFields;
    bool AllowSystemTables = false;
    TStrings DBFlds, DataFlds, KeyFlds, ExclFlds, PkFlds, UniqueFlds;
    std::string TableName;
    TTableDataComparer* Comparer = nullptr;
    TDBCCustomConnection* Connection = nullptr;

private:
    bool ReadColumns(TDBCQuery& q, bool& found);
};

using TCompareFieldsEvent = std::function<int(TObjectBase* sender, const TDBCField& m, const TDBCField& t)>;
using TGetFieldsEvent = std::function<void(TObjectBase* sender, TStrings& m, TStrings& t)>;
using TGetSQLEvent = std::function<void(TObjectBase* sender, TStrings& m, TStrings& t)>;
using TGetDataValueEvent = std::function<void(TObjectBase* sender, const TDBCField& field, std::string& value)>;
using TAddResultSQLEvent = std::function<void(TObjectBase* sender, bool& accept, const std::string& sql,
                                              TStatType statType, const std::string& objName, TDbObject objType,
                                              TDbOperation op)>;
using TDataSetNotifyEvent = std::function<void(TDBCQuery* query)>;

class TTableDataComparer : public TDbcComponent {
public:
    TTableDataComparer();
    ~TTableDataComparer() override;
    std::string ClassName() const override { return "TTableDataComparer"; }

    // One whole comparison; false when a check, a connection or any statement failed.
    bool CompareData();

    void SetTableNameMaster(const std::string& v) { TableNameMaster = v; TableOptionsMaster.TableName = v; }
    void SetTableNameTarget(const std::string& v) { TableNameTarget = v; TableOptionsTarget.TableName = v; }
    void SetUpdateImmediately(bool v) { UpdateImmediately = v; ScriptOptions.GenerateScript = !v; }
    void SetDBCConnectionMaster(TDBCCustomConnection* v);
    void SetDBCConnectionTarget(TDBCCustomConnection* v);
    void SetSQLExec(TCustomSQLExec* v);
    // Also names the blob file: the same name with the extension ".LOB".
    void SetScriptFileName(const std::string& v);

    TDatabaseType GetDatabaseType() const;
    // Value text of a field of a side (master values pass OnGetDataValue).
    std::string FldValue(const TDBCField& field, bool master);
    // Sign of the comparison of two values by the comparer's order.
    int CompareFields(const TDBCField& m, const TDBCField& t) const;
    std::string WhereSeq(const TRow& row, const std::vector<int>& keyIdx, const TCmpTableOptions& side);

    std::string TableNameMaster, TableNameTarget;
    bool UpdateImmediately = false, CompareBlobs = true, IncludeBlobs = true, TrimCharFields = false,
         IgnoreComputedFields = true;
    TCmpTableOptions TableOptionsMaster{this}, TableOptionsTarget{this};
    TStrings CustomKeyFields, CustomDataFields, ExcludeDataFields;
    TDataCompareOperations AllowedOperations = kAllDataCompareOperations;
    TScriptOptions ScriptOptions;
    std::string ScriptFileName, BlobFileName;

    TLogNextLineEvent OnLogNextLine;
    TErrorMessageEvent OnErrorMessage;
    TProgressUpdateEvent OnProgressUpdateMaster, OnProgressUpdateTarget;
    TCompareFieldsEvent OnCompareFields;
    TGetFieldsEvent OnGetKeyFields, OnGetDataFields, OnGetExcludeFields;
    TGetSQLEvent OnGetSelectSQL, OnGetCountSQL;
    TGetDataValueEvent OnGetDataValue;
    TAddResultSQLEvent OnAddResultSQL;
    TDataSetNotifyEvent BeforeOpen;

    TMsgManager MsgManager;
    TConnectionOptions ConnectionOptions;
    TEngineOptionSet ServerOptions{ohDataComparer};  // each engine's, as the connection has them
    int InsertedCount = 0, UpdatedCount = 0, DeletedCount = 0, EqualCount = 0, ErrorCount = 0;
    int RecCountMaster = 1, RecCountTarget = 1, RecNoMaster = 0, RecNoTarget = 0;
    bool HasBlobFields = false, BlobError = false;

    void DoLogNextLine(const std::string& text);
    void DoErrMsg(const std::string& text);

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;

private:
    friend class TCmpTableOptions;
    void CompareTableData();
    void Compare();
    void MakeConnectString();
    std::string SaveBlob(const TDBCField& field);
    void DoAddResultSQL(const std::string& sql, TStatType statType, const std::string& objName, TDbObject objType,
                        TDbOperation op);
    void DoGetSelectSQL(TStrings& m, TStrings& t);
    bool ReadRows(TDBCQuery& q, const TCmpTableOptions& side, std::vector<TRow>& rows, std::vector<int>& keyIdx,
                  std::vector<int>& dataIdx);
    int CompareKeys(const TRow& a, const std::vector<int>& ai, const TRow& b, const std::vector<int>& bi) const;
    void DoProgress();

    TDBCCustomConnection* master_ = nullptr;
    TDBCCustomConnection* target_ = nullptr;
    TCustomSQLExec* exec_ = nullptr;
    std::unique_ptr<TDBCQuery> queryMaster_, queryTarget_, queryExec_;
    std::unique_ptr<std::ofstream> script_;
    std::unique_ptr<std::ofstream> blob_;
    uint64_t blobSize_ = 0;
    std::map<std::string, Variant> pending_;  // BLOB parameters of the statement being built
    bool immediateFailed_ = false;
};

// Shortest text that reads back as exactly the value.
std::string FloatText(double value);
// Numeric text normalized for exact comparison: -?digits(.digits)? without needless zeros.
std::string NormalizeDecimal(const std::string& text);

}  // namespace qx::dbc
