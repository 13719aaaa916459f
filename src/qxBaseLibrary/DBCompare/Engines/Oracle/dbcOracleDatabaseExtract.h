// Reads a live Oracle schema from the connected user's dictionary views into
// the comparer's model: user types, sequences, tables, views, procedures,
// packages, triggers, indexes, primary keys, unique constraints and foreign
// keys; the Oracle parser then re-reads the DDL texts DBMS_METADATA printed.
#pragma once
#include <memory>
#include <string>

#include "dbcCatalogExtract.h"
#include "dbcOracleParser.h"

namespace qx::dbc {

class TOracleDBExtract : public TCatalogExtract {
public:
    TOracleDBExtract();
    std::string ClassName() const override { return "TOracleDBExtract"; }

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
    bool ExtractDB() override;
};

}  // namespace qx::dbc
