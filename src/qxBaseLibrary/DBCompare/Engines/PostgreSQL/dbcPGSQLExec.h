// The script executor and script extractor of PostgreSQL: the dialect executor and
// extractor bound to the engine.
#pragma once
#include "dbcDialectExec.h"

namespace qx::dbc {

class TPGSQLExec : public TDialectSQLExec {
public:
    TPGSQLExec() : TDialectSQLExec(dbPostgreSQL) {}
    std::string ClassName() const override { return "TPGSQLExec"; }
};

class TPGScriptExtract : public TDialectScriptExtract {
public:
    TPGScriptExtract() : TDialectScriptExtract(dbPostgreSQL) {}
    std::string ClassName() const override { return "TPGScriptExtract"; }
};

}  // namespace qx::dbc
