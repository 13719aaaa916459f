// What one engine writes. The object comparers ask the writer of their model's
// engine for every text in which engines differ: identifier quoting, column
// types, column changes and drops, routines, domains, triggers, views,
// indexes, sequences, roles and grants. Each engine's writer lives beside its
// parser (Engines/<engine>); the base writes what Firebird and the engines
// without a form of their own write. Writers hold no state.
#pragma once
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

class TFldData;
class TPrcData;
struct TColumnChange;

class TScriptWriter {
public:
    virtual ~TScriptWriter() = default;

    // ---- names
    virtual std::string QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                                   int sqlDialect) const;

    // ---- columns
    // The column's type with its attributes in the engine's syntax.
    virtual std::string ColumnType(const TFldData& f) const;
    // The statements that make c.T like c.M.
    virtual void AlterColumn(TColumnChange& c) const;
    // table and col come quoted.
    virtual std::string DropColumn(const TFldData& f, const std::string& table, const std::string& col) const;
};

// The writer of an engine (the base for the engines without one).
const TScriptWriter& ScriptWriter(TDatabaseType engine);

// Each engine's writer, defined in its own folder.
const TScriptWriter& IBScriptWriter();
const TScriptWriter& ASAScriptWriter();
const TScriptWriter& ASEScriptWriter();
const TScriptWriter& MySQLScriptWriter();
const TScriptWriter& OracleScriptWriter();
const TScriptWriter& MSSQLScriptWriter();
const TScriptWriter& PGSQLScriptWriter();
const TScriptWriter& DB2ScriptWriter();
const TScriptWriter& LocalSQLScriptWriter();

}  // namespace qx::dbc
