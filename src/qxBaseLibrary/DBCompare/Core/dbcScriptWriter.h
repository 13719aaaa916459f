// What one engine writes. The object comparers ask the writer of their model's
// engine for every text in which engines differ: the script's layout
// (terminators, comments, session settings), names and quoting, tables,
// columns and their types, constraints, routines, triggers, views, indexes,
// domains, sequences, schemas, roles and grants, and for the few choices of
// what a step does that differ by engine. Each engine's writer lives beside its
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
class TCustomObjs;
class TDbObj;
class TSQLExec;
struct TColumnChange;

class TScriptWriter {
public:
    virtual ~TScriptWriter() = default;

    // ---- the model's script
    // The lines before the objects: session settings, the database, its options.
    virtual void ScriptHeader(TObjs& o, TStrings& s) const;
    // The statements a change script opens with, for the target t.
    virtual void ComparisonHeader(TCustomDBComparer&, TCustomSQLExec&, TCustomObjs&) const {}
    // The statements that give the target m's default character set, where the engine compares it.
    virtual void DatabaseCharSetChange(TCustomDBComparer&, TCustomObjs&, TCustomObjs&, TCustomSQLExec&) const {}
    // Whether the engine has stand-alone rules and defaults (CREATE RULE, CREATE DEFAULT) to compare.
    virtual bool HasStandaloneRulesAndDefaults() const { return false; }
    // Whether the engine has conversions, operators and operator classes to compare.
    virtual bool HasConversionsAndOperators() const { return false; }

    // ---- the comparison
    // The comparer takes what it writes by from the target it read (its server's options).
    virtual void TakeTargetOptions(TCustomDBComparer&, TCustomObjs&) const {}
    // The executor of the change script takes what it runs by from the target.
    virtual void GiveExecutorTargetOptions(TSQLExec&, const TCustomObjs&) const {}
    // Makes the paired objects' texts agree where the engine writes them either way, once they are linked.
    virtual void AfterLinking(TCustomObjs&, TCustomObjs&) const {}
    // Makes the paired master and target objects agree where one side is silent, after they are read.
    virtual void AssignDiffs(TCustomObjs&, TCustomObjs&) const {}

    // ---- names
    // A name quoted for the model's objects.
    virtual std::string ModelQuoteIdent(const TCustomObjs& objs, const std::string& name) const;
    // An object's name in messages (with its owner or schema where the engine names it so).
    virtual std::string ObjectCaption(const TDbObj& o) const;
    // Whether the model's keys carry the schema (the default schema where a name has none).
    virtual bool KeysWithSchema() const { return false; }
    // Whether names and schemas are kept in upper case.
    virtual bool UpperCasesNames(const TCustomObjs&) const { return false; }
    // How descriptions are stored.
    virtual TUpdateDescriptionType DescriptionMode(TCustomObjs&) const { return udDescribe; }
    // Sets the model's description setting to the form its own script writes and gives back
    // what RestoreDescriptionMode restores when the script is written.
    virtual TUpdateDescriptionType AdaptDescriptionMode(TObjs&) const { return udDescribe; }
    virtual void RestoreDescriptionMode(TObjs&, TUpdateDescriptionType) const {}
    // Whether a trigger on an object that is dropped is dropped too, rather than emptied.
    virtual bool DropsTriggersOfDroppedObject() const { return false; }
    // The key an object is filed under in its model's lists.
    virtual std::string ObjectKey(const TDbObj& o) const;
    // A name as a script of the engine writes it, by the engine's options in `options`.
    virtual std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const;

    // ---- columns
    // The column's type with its attributes in the engine's syntax.
    virtual std::string ColumnType(const TFldData& f) const;
    // What the base form of a column type writes a character set by: the model's database character
    // set, and whether column character sets and collations are compared.
    virtual std::string DatabaseCharSet(const TCustomObjs&) const { return {}; }
    virtual bool ComparesColumnCharSets(const TCustomObjs&) const { return false; }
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
    // The one statement that turns index t into m; empty where a changed index is dropped and created.
    virtual std::string IndexReplace(const TIdxData&, const TIdxData&) const { return {}; }
    // Whether the target's index t that the master lacks is dropped only after the master's keys and
    // indexes are made (MySQL: a foreign key that stays needs it until another index can serve it).
    virtual bool IndexDroppedLast(TCustomDBComparer&, const TIdxData&) const { return false; }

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
    // Whether a foreign key references a table of another database (none of the model's).
    virtual bool ReferencesOtherDatabase(const TCtrData&) const { return false; }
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
    // The statement type of the drop: a block where the engine looks the name up first.
    virtual TStatType ConstraintDropStatType(const TCtrData&) const { return stStatement; }
    // The key a constraint is filed under: its name, or its definition when it has none.
    virtual std::string ConstraintKey(const TCtrData& c) const;
    // CREATE DEFAULT or CREATE RULE (word) of a stand-alone default or rule with its value.
    virtual std::string BoundObjectCreate(const TDbObj& o, const char* word, const std::string& value) const;
    // The quoted name, after the quoted schema and a dot when there is a schema.
    static std::string SchemaQualified(const TDbObj& o, const std::string& schema, const std::string& name);

    // -- tables and columns
    // The type the comparison compares: the type alone with its size, a domain, or a computed column's expression.
    virtual std::string ColumnTypeText(const TFldData& f) const;
    // A column or parameter as its table or routine declares it: direction, name and type.
    virtual std::string ColumnDef(const TFldData& f) const;
    // What two columns are compared by: their definition, and what the engine keeps of a
    // column beside it (PostgreSQL: the sequence a serial or identity column owns).
    virtual std::string ColumnCompareDef(const TFldData& f) const { return ColumnDef(f); }
    // The statements after a column is made (in its new table, or added to a table that has
    // rows): what its definition cannot say; none by default.
    virtual TStrings AfterColumnMade(const TFldData&, bool /*newTable*/) const { return {}; }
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
    // Why the engine would refuse the statements that make the master's table m, or turn the
    // target's table t into it (a type it cannot cast or does not have, a column it cannot add to
    // the rows t holds), found before any statement is written; empty when it takes them. t is
    // nullptr for a table the target lacks.
    virtual std::string TableChangeRefused(TCustomDBComparer&, const TTblData&, const TTblData*) const { return {}; }
    // Why the target's rows refuse a value that the change of table t into m converts, tried on
    // the target by the engine's own conversion before any statement is written, where the
    // rehearsal cannot meet the rows (Firebird copies them with an UPDATE the rehearsal leaves to
    // the run); empty when the values take it or the target cannot be asked.
    virtual std::string ValuesRefused(TCustomDBComparer&, const TTblData&, const TTblData&) const { return {}; }
    // Whether ValuesRefused tries the values of the target's column t in the master's type m: the
    // engine's own verdict, which a count by the type's bounds does not stand in for.
    virtual bool ConvertsValuesOnTarget(const TCustomDBComparer&, const TFldData&, const TFldData&) const { return false; }
    // Why the engine would refuse to drop the target's table t that the master lacks (another
    // database's foreign key references it), found before any statement; empty when it takes it.
    virtual std::string TableDropRefused(TCustomDBComparer&, const TTblData&) const { return {}; }
    // The warnings of a written comparison about what the engine's script leaves out (MySQL:
    // table options, view definers).
    virtual void ComparisonWarnings(TCustomDBComparer&) const {}
    // The ALTER TABLE of table options that differ from the target's; empty when none.
    virtual std::string TableAlterOptions(const TTblData& m, const TTblData& t) const;
    // Whether a failed script's DDL is undone (MySQL and Oracle commit each statement).
    virtual bool UndoesDDL() const { return true; }
    // Whether a check added to a table that holds rows is tested on them (Firebird takes it
    // for the rows to come only).
    virtual bool ChecksTestRows() const { return true; }
    // The target's value of a column (qualified, t its definition there) as the master's definition
    // m holds it where rows are compared or tested (a key's rows finding theirs, a unique key's
    // repeating none, a check): in m's character set and collation, with that collation's padding,
    // or as m's type; the column as it stands where both compare alike (so that its indexes serve).
    virtual std::string ValueAsMasterHolds(const TFldData& m, const TFldData& t, const std::string& qualified) const;
    // Whether DROP TABLE alone takes the table's own keys and indexes: they are not dropped first
    // (MySQL refuses to drop the key of an AUTO_INCREMENT column or an index a foreign key needs).
    virtual bool DropsTableWhole() const { return false; }
    // Whether the engine's script makes and drops schemas.
    virtual bool HasSchemas() const { return false; }
    // A schema every database has: never made or dropped.
    virtual bool BuiltInSchema(const TDbObj&) const { return false; }
    // Whether a schema's changed description is written.
    virtual bool DescribesSchema(const TDbObj&) const { return true; }
    // Whether a master's column holding fewer characters than the target's is warned of
    // (where the copy of a value that does not fit stops with an error, it is not).
    virtual bool WarnsNarrowedText() const { return true; }
    // Whether the server gives the rows of a table a value of the column f when it is added (its
    // default, an identity's or generated value); MySQL gives any column a value of its own.
    virtual bool FillsAddedColumn(const TFldData& f) const;
    // Whether only columns the target kept are altered: the others are made again from the master.
    virtual bool AltersOnlyKeptColumns() const { return false; }
    // Whether a generated column a kept table gets is added after the other columns are altered
    // (its expression may need their new types).
    virtual bool AddsGeneratedColumnsLast() const { return false; }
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
    // Whether a changed routine is dropped and created again: never altered, nor emptied first.
    virtual bool RoutinesRecreated() const { return false; }
    // Whether a new routine is created with its body at once, not as an empty stub filled later.
    virtual bool RoutineCreatedWhole() const { return false; }
    // Drops the target's routine T, and what uses it, where the engine cannot alter it into
    // the master's M (PostgreSQL: another result, a parameter renamed or its default dropped);
    // true when it did: the procedure step makes M again and the later steps its users.
    virtual bool ReplaceRoutine(TCustomDBComparer&, TPrcData& /*M*/, TPrcData& /*T*/) const { return false; }
    // Whether a new routine can be created with the empty body and filled later.
    virtual bool RoutineTakesEmptyBody(const TPrcData&) const { return true; }
    // Why the engine would refuse the statements that turn the target's routine T into the master's M
    // (PostgreSQL: a function it must drop that an index the comparer leaves out uses), found before
    // any statement; empty when it takes them.
    virtual std::string RoutineChangeRefused(TCustomDBComparer&, const TPrcData& /*M*/, const TPrcData& /*T*/) const {
        return {};
    }
    // Whether a routine a view uses cannot be dropped before the view.
    virtual bool ViewsBlockRoutineDrop() const { return false; }
    // Whether a constraint that uses a routine must go before the routine is altered.
    virtual bool ConstraintsBlockRoutineAlter() const { return false; }
    // Whether the descriptions of routines, their parameters and triggers are written as description statements.
    virtual bool DescribesRoutines() const { return false; }
    // The statement that stores an object's description; empty where the engine writes none.
    virtual std::string DescriptionDef(const TDbObj&) const { return {}; }
    // The statement that sets a routine's or trigger's description; empty where the engine writes none.
    virtual std::string RoutineComment(const TPrcData& p) const;
    virtual std::string TriggerComment(const TTrgData& t) const;
    // The key of the table or view a trigger of the given owner name belongs to.
    virtual std::string TriggerOwnerKey(const TTrgData& t, const std::string& owner) const;
    // CREATE with the given body.
    virtual std::string TriggerCreate(const TTrgData& t, const std::string& body) const;
    // The statement that gives the trigger its current body.
    virtual std::string TriggerAlter(const TTrgData& t) const;
    // The body that compiles and does nothing.
    virtual std::string TriggerEmptyBody(const TTrgData& t) const;

    // -- the script's layout, views and sequences
    // A comment line of the script.
    virtual std::string Comment(const std::string& text) const { return "/* " + text + " */"; }
    // The object's name as statements name it: quoted, with its schema where the engine has schemas.
    virtual std::string ObjectFullName(const TDbObj& o) const;
    // The end of a statement in a model's script.
    virtual std::string ScriptTerminator() const;
    // The end of a statement with a body (procedures, triggers, packages); empty: the script's own.
    virtual std::string BodyTerminator() const;
    // The lines that open and close a run of procedures or triggers; empty where none is written.
    virtual std::string BodyRunOpen() const;
    virtual std::string BodyRunClose() const;
    // One trigger of a table's script, after an empty line.
    virtual void TableTrigger(const std::string& def, const std::string& terminator, TStrings& s) const;
    // The database with its options; empty where the script makes no database.
    virtual std::string DatabaseCreate(const class TDataBaseObj& d) const;
    // The statement that gives the object to its owner; empty where owners are not written.
    virtual std::string OwnerAlter(const TDbObj& o) const;
    // The statements that turn QUOTED_IDENTIFIER and ANSI_NULLS on or off; empty where the engine has none.
    virtual std::string QuotedIdentifierSet(bool on) const;
    virtual std::string AnsiNullsSet(bool on) const;
    // The lines after the tables that bind rules to types and columns.
    virtual void TableRuleBindings(const TObjs& o, TStrings& s) const;
    // The lines after a role's CREATE (a user's access and memberships).
    virtual void RoleAfterCreate(const TRolData& r, const std::string& terminator, TStrings& s) const;
    // The statement that makes the schema current before a view is made in it; empty where views carry it.
    virtual std::string SchemaSwitch(const std::string& quotedSchema) const;
    // The section comment line of the sequences' create or drop step; empty where none is written.
    virtual std::string SequenceHeading(bool create) const;
    virtual std::string SequenceCreate(const TGnrData& g) const;
    // The statements that make t like m; none where sequences are not altered.
    virtual TStrings SequenceAlter(const TGnrData& m, const TGnrData& t) const;
    // Whether an object is filed under its bare name, so "owner.name" finds it too.
    virtual bool KeyWithoutOwner() const { return false; }
    // Whether a table's keys and indexes are written inside its CREATE TABLE.
    virtual bool KeysInsideCreateTable() const { return false; }
    // Whether stand-alone rules and defaults are written.
    virtual bool WritesRulesAndDefaults() const { return true; }
    // Whether packages are written.
    virtual bool WritesPackages() const { return false; }
    // Whether default constraints are written, as a group before the keys.
    virtual bool WritesDefaultConstraints() const { return false; }
    // Whether roles are written first, then logins, then users.
    virtual bool RolesBeforeUsers() const { return false; }
    // Whether procedures and triggers on a dropped view are dropped rather than emptied.
    virtual bool DropsDependentsOfView() const { return false; }

    // -- indexes, domains, roles and grants
    // Whether index definitions are compared regardless of case.
    virtual bool IndexTextCaseInsensitive() const { return false; }
    // Whether only users are dropped: logins and roles stay.
    virtual bool DropsOnlyUsers() const { return false; }
    // Whether a changed trigger is altered in place rather than emptied, dropped and made again.
    virtual bool AltersTriggerInPlace(const TCustomDBComparer&) const { return false; }
    // Whether the connection is opened again before an index, or a key with its index, is dropped.
    virtual bool ReconnectsBeforeIndexDrop() const { return false; }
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
    // What follows the revoke of a grant made WITH GRANT OPTION, so that the
    // privileges go whole (CASCADE where the engine asks for it).
    virtual std::string GrantableRevokeTail() const;

protected:
    // PROCEDURE or FUNCTION, the name, the parameters, AS and the body: the statement after CREATE or ALTER.
    static std::string RoutineStatement(const TPrcData& p, const std::string& body);
    // CREATE DOMAIN without the word AS (SQL Anywhere, MySQL, DB2).
    static std::string DomainCreateWithoutAs(const TDmnData& d);
    // The view's columns and its query.
    static std::string ViewTail(const TViwData& v);
};

// The writer of an engine (the base for the engines without one).
const TScriptWriter& ScriptWriter(TDatabaseType engine);


}  // namespace qx::dbc
