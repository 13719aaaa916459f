// Reads a Sybase ASE database's structure from its system tables into the
// comparer's model through a comparer connection, then lets the ASE parser
// read the stored source texts and link dependencies. Names reach the server
// only as bound parameters or quoted literals.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbcASEParser.h"
#include "dbcDBEngine.h"

namespace qx::dbc {

class TASEDBExtract : public TCustomExtract {
public:
    TASEDBExtract();
    ~TASEDBExtract() override;
    std::string ClassName() const override { return "TASEDBExtract"; }

    void SetDBCConnection(TDBCCustomConnection* value);
    TDBCCustomConnection* GetDBCConnection() const { return DBCConnection; }
    // False when a start check or a query failed, or when the run was stopped.
    bool ExtractDatabase() override;

    TObjs* GetObjs() const;
    void AddToLog(const std::string& text);
    void ColumnType(TFldData* field, const std::string& typeName, int length, int precision, int scale,
                    bool nullable);
    TDbObj* ObjByID(int id) const;
    // The source text of a catalogue object: its syscomments rows joined in colid order.
    std::string ObjHelpText(int id);

    static constexpr int kProgressMax = 16;
    // ASE keeps up to 31 key columns in an index.
    static constexpr int kMaxIndexKeys = 31;

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;

private:
    void Run(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& params,
             const std::function<void(TDBCQuery&)>& row);
    static std::string Str(TDBCQuery& q, const char* name);
    static int64_t Int(TDBCQuery& q, const char* name);
    std::string UpperCaseIf(const std::string& s) const;
    void File(std::unique_ptr<TDbObj> obj, bool byDef = false);

    void ExtractDB();
    void ExtractHeader();
    void ExtractRul();
    void ExtractDef();
    void ExtractTyp();
    void ExtractTbl();
    void ExtractViw();
    void ExtractPrc();
    void ExtractTrg();
    void ExtractKeys(int kind);  // 0 index, 1 primary key, 2 unique
    void Extract_FK();
    void ExtractChk();
    void ExtractRolUsr();
    void ExtractGnt();
    void ExtractDependencies();
    void ParseBodies();

    TDBCCustomConnection* DBCConnection = nullptr;
    std::unique_ptr<TDBCQuery> Query;
    bool StopSeen = false;
};

}  // namespace qx::dbc
