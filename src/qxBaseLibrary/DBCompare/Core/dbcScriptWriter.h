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
class TDmnData;
class TTrgData;
class TIdxData;
class TViwData;
class TRolData;
class TGntData;
class TGnrData;
class TCtrData;
class TObjs;
class TDbObj;
struct TColumnChange;

class TScriptWriter {
public:
    virtual ~TScriptWriter() = default;

    // ---- the model's script
    // The lines before the objects: session settings, the database, its options.
    virtual void ScriptHeader(TObjs& o, TStrings& s) const;

    // ---- names
    // The key an object is filed under in its model's lists.
    virtual std::string ObjectKey(const TDbObj& o) const;
    virtual std::string QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                                   int sqlDialect) const;

    // ---- columns
    // The column's type with its attributes in the engine's syntax.
    virtual std::string ColumnType(const TFldData& f) const;
    // The statements that make c.T like c.M.
    virtual void AlterColumn(TColumnChange& c) const;
    // table and col come quoted.
    virtual std::string DropColumn(const TFldData& f, const std::string& table, const std::string& col) const;

    // ---- routines (procedures and functions)
    // The key the routine is filed under.
    virtual std::string RoutineKey(const TPrcData& p) const;
    // The parameter part of the header; withReturns adds the result where it may be left out.
    virtual std::string RoutineParams(const TPrcData& p, bool withReturns) const;
    // The body that compiles and does nothing.
    virtual std::string RoutineEmptyBody(const TPrcData& p) const;
    // CREATE and ALTER with the current body; empty where the engine writes no routines.
    virtual std::string RoutineCreate(const TPrcData& p) const;
    virtual std::string RoutineAlter(const TPrcData& p) const;
    // CREATE with the empty body.
    virtual std::string RoutineEmpty(const TPrcData& p) const;
    virtual std::string RoutineDrop(const TPrcData& p) const;

    // ---- domains and user types
    virtual std::string DomainCreate(const TDmnData& d) const;
    virtual std::string DomainDrop(const TDmnData& d) const;

    // ---- triggers
    // The trigger's statement up to its body.
    virtual std::string TriggerHeader(const TTrgData& t) const;
    virtual std::string TriggerDrop(const TTrgData& t) const;

    // ---- indexes
    // The key an index is filed under.
    virtual std::string IndexKey(const TIdxData& x) const;
    // Qualifies the quoted index name and table name of CREATE INDEX; schema is quoted with its dot, or empty.
    virtual void IndexNames(const TIdxData& x, const std::string& schema, std::string& name, std::string& table) const;
    virtual std::string IndexDrop(const TIdxData& x) const;

    // ---- views
    virtual std::string ViewCreate(const TViwData& v) const;

    // ---- sequences and generators; empty where the engine drops none
    virtual std::string SequenceDrop(const TGnrData& g) const;

    // ---- constraints
    // The index clause of a key with UsingIndex set.
    virtual std::string ConstraintUsingIndex(const TCtrData& c) const;

    // ---- roles, users, logins and grants
    virtual std::string RoleCreate(const TRolData& r) const;
    virtual std::string GrantCreate(const TGntData& g) const;

    // -- constraints
    // A table or schema name of a constraint as the model stores it.
    virtual std::string ConstraintStoredName(const TCtrData& c, const std::string& name) const;
    // Whether the engine made the constraint's name up (the name then moves to SysName).
    virtual bool ConstraintNameGenerated(const TCtrData& c) const;
    // The constraint's table after ALTER TABLE.
    virtual std::string ConstraintTable(const TCtrData& c) const;
    // FOREIGN KEY (columns) REFERENCES table, up to the referenced columns.
    virtual std::string ForeignKeyHead(const TCtrData& c) const;
    // The table a foreign key references.
    virtual std::string ReferencedTable(const TCtrData& c) const;
    // The ON UPDATE and ON DELETE rules of a foreign key.
    virtual std::string ForeignKeyRules(const TCtrData& c) const;
    // The words between PRIMARY KEY or UNIQUE and the columns (CLUSTERED, an index name), with their space.
    virtual std::string KeyModifier(const TCtrData& c) const;
    // The DEFAULT clause of a default constraint; inline: as part of a column definition.
    virtual std::string DefaultConstraintClause(const TCtrData& c, bool inlineForm) const;
    // ALTER TABLE ... ADD the constraint.
    virtual std::string ConstraintCreate(const TCtrData& c) const;
    // The drop of a constraint; one without a name is written as a comment first.
    virtual std::string ConstraintDrop(const TCtrData& c) const;
    // The statement under that comment for a constraint without a name; empty where the engine has none.
    virtual std::string UnnamedConstraintDrop(const TCtrData& c) const;
    // The key a constraint is filed under: its name, or its definition when it has none.
    virtual std::string ConstraintKey(const TCtrData& c) const;
    // CREATE DEFAULT or CREATE RULE (word) of a stand-alone default or rule with its value.
    virtual std::string BoundObjectCreate(const TDbObj& o, const char* word, const std::string& value) const;
    // The quoted name, after the quoted schema and a dot when there is a schema.
    static std::string SchemaQualified(const TDbObj& o, const std::string& schema, const std::string& name);

    // -- tables and columns

    // -- routines and triggers

    // -- the script's layout, views and sequences

    // -- indexes, domains, roles and grants

protected:
    // CREATE DOMAIN without the word AS (SQL Anywhere, MySQL, DB2).
    static std::string DomainCreateWithoutAs(const TDmnData& d);
    // The view's columns and its query.
    static std::string ViewTail(const TViwData& v);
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
const TScriptWriter& OLEDBScriptWriter();

}  // namespace qx::dbc
