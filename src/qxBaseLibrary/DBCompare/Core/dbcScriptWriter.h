// What one engine writes. The object comparers ask the writer of their model's
// engine for every text in which engines differ: identifier quoting, column
// types, column changes and drops, routines, domains, triggers, views,
// indexes, sequences, roles and grants. Each engine's writer lives beside its
// parser (Engines/<engine>); the base writes what Firebird and the engines
// without a form of their own write. Writers hold no state.
#pragma once
#include <string>

#include "dbcDBOptions.h"
#include "dbcComp_Tbl.h"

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

    // -- tables and columns
    // The type the comparison compares: the type alone with its size, a domain, or a computed column's expression.
    virtual std::string ColumnTypeText(const TFldData& f) const;
    // A column or parameter as its table or routine declares it: direction, name and type.
    virtual std::string ColumnDef(const TFldData& f) const;
    // ALTER TABLE ... ADD of a new column.
    virtual std::string ColumnAdd(const TFldData& f) const;
    // Moves the target's columns into the master's order before they are altered; nothing by default.
    virtual void MoveColumns(TCustomSQLExec& exec, const TTblData& m, const TTblData& t) const;
    // The pass after the others that puts the columns of the tables marked for it in the master's order.
    virtual void UpdateColumnPositions(TCustomDBComparer& cmp) const;
    // CREATE TABLE.
    virtual std::string TableCreate(const TTblData& t) const;
    // What follows the table's name before its columns.
    virtual std::string TableHead(const TTblData& t) const;
    // Lines inside the column list after the columns, each ending in a comma and a line break.
    virtual std::string TableColumnKeys(const TTblData& t) const;
    // The clauses after the column list: the query, ON COMMIT, storage and options.
    virtual std::string TableClauses(const TTblData& t) const;
    // Whether the table options the engine compares (temporary, ON COMMIT, storage engine) are alike.
    virtual bool SameTableOptions(const TTblData&, const TTblData&) const { return true; }
    // The ALTER TABLE of table options that differ from the target's; empty when none.
    virtual std::string TableAlterOptions(const TTblData& m, const TTblData& t) const;
    // Whether the engine's script makes and drops schemas.
    virtual bool HasSchemas() const { return false; }
    // A schema every database has: never made or dropped.
    virtual bool BuiltInSchema(const TSchData&) const { return false; }
    // CREATE SCHEMA.
    virtual std::string SchemaCreate(const TSchData& s) const;
protected:
    // A column on a domain: the domain's name, TYPE OF where only its type is taken.
    static std::string DomainTypeText(const TFldData& f);
    // A BLOB's sub-type and segment size and a number's precision, after the type's name.
    static std::string BlobAndPrecisionText(const TFldData& f);
    // The direction, the name (a routine's parameter by its bare name) and the type.
    static std::string NameAndType(const TFldData& f, bool bareParamName);
    // The column's table, quoted, under its schema where it has one.
    static std::string SchemaTable(const TFldData& f);
    // AS query, WITH OIDS and ON COMMIT; deleteRows: ON COMMIT DELETE ROWS is written.
    static std::string QueryAndCommitClauses(const TTblData& t, bool deleteRows);
public:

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
