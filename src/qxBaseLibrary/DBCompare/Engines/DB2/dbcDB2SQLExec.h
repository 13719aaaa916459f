// The script executor and script extractor of DB2: the dialect executor and
// extractor bound to the engine.
#pragma once
#include "dbcDialectExec.h"

namespace qx::dbc {

class TDB2SQLExec : public TDialectSQLExec {
public:
    TDB2SQLExec() : TDialectSQLExec(dbDB2) {}
    std::string ClassName() const override { return "TDB2SQLExec"; }
};

class TDB2ScriptExtract : public TDialectScriptExtract {
public:
    TDB2ScriptExtract() : TDialectScriptExtract(dbDB2) {}
    std::string ClassName() const override { return "TDB2ScriptExtract"; }
};

}  // namespace qx::dbc
