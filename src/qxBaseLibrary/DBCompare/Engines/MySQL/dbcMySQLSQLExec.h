// The script executor and script extractor of MySQL: the dialect executor and
// extractor bound to the engine.
#pragma once
#include "dbcDialectExec.h"

namespace qx::dbc {

class TMySQLExec : public TDialectSQLExec {
public:
    TMySQLExec() : TDialectSQLExec(dbMySQL) {}
    std::string ClassName() const override { return "TMySQLExec"; }
};

class TMySQLScriptExtract : public TDialectScriptExtract {
public:
    TMySQLScriptExtract() : TDialectScriptExtract(dbMySQL) {}
    std::string ClassName() const override { return "TMySQLScriptExtract"; }
};

}  // namespace qx::dbc
