// Reads a live Oracle schema from the connected user's dictionary views into
// the comparer's model: user types, sequences, tables, views, procedures,
// packages, triggers, indexes, primary keys, unique constraints and foreign
// keys; the Oracle parser then re-reads the DDL texts DBMS_METADATA printed.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbcDBEngine.h"
#include "dbcOracleParser.h"

namespace qx::dbc {

class TOracleDBExtract : public TCustomExtract {
public:
    TOracleDBExtract();
    ~TOracleDBExtract() override;
    std::string ClassName() const override { return "TOracleDBExtract"; }

    // True when the whole model was read; false after a failed check, an error
    // or a stop (then "Extraction stopped." is reported).
    bool ExtractDatabase() override;
    void SetDBCConnection(TDBCCustomConnection* value);
    TDBCCustomConnection* GetDBCConnection() const { return DBCConnection; }

    void ExtractTyp();
    void ExtractSeq();
    void ExtractTbl();
    void ExtractViw();
    void ExtractPrc();
    void ExtractPkg();
    void ExtractTrg();
    void ExtractIdx();
    void Extract_PK(bool unique);
    void Extract_FK();
    void ParseBodies();

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;

private:
    using TRow = std::map<std::string, std::string>;  // upper-case column name -> text
    std::vector<TRow> Rows(const std::string& sql);
    bool ExtractDB();  // false when stopped
    bool Step(int value);
    TDBCCustomConnection* DBCConnection = nullptr;
    int progressMax_ = 16;
    std::unique_ptr<TDBCQuery> query_;
    bool stopped_ = false;
};

}  // namespace qx::dbc
