// Reads an SQL Server database's structure from its catalogue views into the
// comparer's model through a comparer connection, then lets the Transact-SQL
// parser read the stored source texts and link dependencies. Names reach the
// server only as bound parameters.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "dbcDBEngine.h"
#include "dbcMSSQLParser.h"

namespace qx::dbc {

class TMSSQLDBExtract : public TCustomExtract {
public:
    TMSSQLDBExtract();
    ~TMSSQLDBExtract() override;
    std::string ClassName() const override { return "TMSSQLDBExtract"; }

    void SetDBCConnection(TDBCCustomConnection* value);
    TDBCCustomConnection* GetDBCConnection() const { return DBCConnection; }
    bool ExtractDatabase() override;

    TObjs* GetObjs() const;
    TMSSQLServerVersionType GetSQLServerVersion() const;
    int GetCmptLevel() const;
    void AddToLog(const std::string& text);
    void ColumnType(TFldData* field, const std::string& typeName, int length, int precision, int scale, bool nullable);
    TDbObj* ObjByID(int id) const;
    // The name upper-cased unless the model keeps the case of names.
    std::string UpperCaseIf(const std::string& s) const;

    static constexpr int kProgressMax = 16;

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;

private:
    // One catalogue query: lines joined, named parameters bound, every row handed over.
    void Run(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& params,
             const std::function<void(TDBCQuery&)>& row);
    static std::string Str(TDBCQuery& q, const char* name);
    static int64_t Int(TDBCQuery& q, const char* name);
    void Flags(TDbObj* obj, TDBCQuery& q);
    void Added(TDbObj* obj, bool byDef = false);
    bool Stopped() const;

    void ExtractDB();
    void ExtractHeader();
    void ExtractSch();
    void ExtractRul(bool defaults);
    void ExtractTyp();
    void ExtractTbl();
    void ExtractViw();
    void ExtractPrc();
    void ExtractTrg();
    void ExtractIdx();
    void ExtractKeys(bool primary);
    void Extract_FK();
    void ExtractChk();
    void ExtractCdf();
    void ExtractRol();
    void ExtractGnt();
    void ExtractDependencies();
    void ParsingBodies();
    void KeyColumns(int objectId, int indexId, TStrings& keys, TStrings* included);

    TDBCCustomConnection* DBCConnection = nullptr;
    std::unique_ptr<TDBCQuery> Query;
    int Progress = 0;
    bool StopSeen = false;
};

}  // namespace qx::dbc
