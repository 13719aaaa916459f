// The script executor and script extractor of Oracle. The executor connects
// with the script's user and password only and sends its statements itself,
// procedure and trigger bodies with line feeds and no "/".
#pragma once
#include "dbcDialectExec.h"

namespace qx::dbc {

class TOracleSQLExec : public TDialectSQLExec {
public:
    TOracleSQLExec() : TDialectSQLExec(dbOracle) {}
    std::string ClassName() const override { return "TOracleSQLExec"; }
    bool RunConnect() override;
    bool RunStatement() override;
};

class TOracleScriptExtract : public TDialectScriptExtract {
public:
    TOracleScriptExtract() : TDialectScriptExtract(dbOracle) {}
    std::string ClassName() const override { return "TOracleScriptExtract"; }
};

}  // namespace qx::dbc
