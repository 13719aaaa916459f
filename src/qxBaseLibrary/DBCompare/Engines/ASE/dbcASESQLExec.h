// The script executor and script extractor of Sybase ASE: the dialect executor and
// extractor bound to the engine.
#pragma once
#include "dbcDialectExec.h"

namespace qx::dbc {

class TASESQLExec : public TDialectSQLExec {
public:
    TASESQLExec() : TDialectSQLExec(dbSybaseASE) {}
    std::string ClassName() const override { return "TASESQLExec"; }
};

class TASEScriptExtract : public TDialectScriptExtract {
public:
    TASEScriptExtract() : TDialectScriptExtract(dbSybaseASE) {}
    std::string ClassName() const override { return "TASEScriptExtract"; }
};

}  // namespace qx::dbc
