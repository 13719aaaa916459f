// The script executor and script extractor of SQL Server: the dialect executor and
// extractor bound to the engine.
#pragma once
#include "dbcDialectExec.h"

namespace qx::dbc {

class TMSSQLExec : public TDialectSQLExec {
public:
    TMSSQLExec() : TDialectSQLExec(dbMSSQL) {}
    std::string ClassName() const override { return "TMSSQLExec"; }
};

class TMSSQLScriptExtract : public TDialectScriptExtract {
public:
    TMSSQLScriptExtract() : TDialectScriptExtract(dbMSSQL) {}
    std::string ClassName() const override { return "TMSSQLScriptExtract"; }
};

}  // namespace qx::dbc
