// The script executor and script extractor of SQL Anywhere: the dialect executor and
// extractor bound to the engine.
#pragma once
#include "dbcDialectExec.h"

namespace qx::dbc {

class TASASQLExec : public TDialectSQLExec {
public:
    TASASQLExec() : TDialectSQLExec(dbSybaseASA) {}
    std::string ClassName() const override { return "TASASQLExec"; }
};

class TASAScriptExtract : public TDialectScriptExtract {
public:
    TASAScriptExtract() : TDialectScriptExtract(dbSybaseASA) {}
    std::string ClassName() const override { return "TASAScriptExtract"; }
};

}  // namespace qx::dbc
