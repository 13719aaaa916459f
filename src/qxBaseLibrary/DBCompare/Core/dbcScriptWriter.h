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

    // -- tables and columns

    // -- routines and triggers

    // -- the script's layout, views and sequences

    // -- indexes, domains, roles and grants
    // Column i of the index, quoted, with its prefix length and DESC.
    virtual std::string IndexColumn(const TIdxData& x, size_t i) const;
    // The words after UNIQUE: CLUSTERED and the XML forms.
    virtual std::string IndexKind(const TIdxData& x) const;
    // What follows ON table: the access method, then the columns or the expression.
    virtual std::string IndexColumns(const TIdxData& x) const;
    // The clauses after INCLUDE: filter, options, file group, index type, storage.
    virtual std::string IndexTail(const TIdxData& x) const;
    // The domain's type with its nullability (SQL Server and ASE: the user type's base type).
    virtual std::string DomainType(const TDmnData& d) const;
    // The comment lines of the domain create and drop steps.
    virtual std::string DomainCreateHeading() const;
    virtual std::string DomainDropHeading() const;
    // The statements that make the target's domain T like the master's M; none where the engine alters no domain.
    virtual void AlterDomain(class TCustomDBComparer& cmp, TDmnData& M, TDmnData& T) const;
    // The role's CREATE as a script runs it (ASE returns to the database after making it in master).
    virtual std::string RoleCreateDef(const TRolData& r) const;
    // The statements of the role's create step: its CREATE (a SQL Server user's login and access) and its memberships.
    virtual TStrings RoleCreateSteps(const TRolData& r) const;
    // Whether the role's statement stays a comment for want of an initial password.
    virtual bool RoleWithoutPassword(const TRolData& r) const;
    // Adds r to role, or drops it; empty where memberships are no statements of their own.
    virtual std::string RoleMember(const TRolData& r, const std::string& role, bool add) const;
    virtual std::string RoleDrop(const TRolData& r) const;
    // The key a grant is filed under: its text.
    virtual std::string GrantKey(const TGntData& g) const;
    // The grant's object as GRANT and REVOKE name it.
    virtual std::string GrantObject(const TGntData& g) const;
    // Whether INSERT, UPDATE, DELETE, SELECT and REFERENCES together are written ALL.
    virtual bool GrantsAll() const;
    // The EXECUTE item of REVOKE; kind is the routine's word with its space.
    virtual std::string RevokeExecute(const std::string& kind) const;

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
