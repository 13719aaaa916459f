// The script writer of SQL Server.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcCompObj.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Viw.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Dmn.h"
#include "dbcMSSQLWriter.h"
#include "dbcComp_Prc.h"
#include "dbcKinds.h"
#include "dbcMSSQLParser.h"
#include "dbcComp_Ctr.h"
#include <initializer_list>
#include <set>

namespace qx::dbc {

// Turns database objects and their differences into Transact-SQL text. One writer object, handed
// out by MSSQLScriptWriter, answers each question of the general script writer, either itself or
// through free functions that need no writer. Most methods just return text, but altering a
// column, adding one and rebuilding a table also change the created flags of the objects involved,
// so their steps depend on order. The password declared here is shared state: it is read whenever
// a login or application role is written, so it has to be set before the script is built.
std::string MSSQLInitialPassword;

namespace {

const char* const CRLF = "\r\n";

// Declares no fields of its own, so one instance can serve any number of scripts; what varies
// comes in with the objects and their server options. Wording that needs no writer is kept in free
// functions, some of which take a flag for Sybase ASE.
class TMSSQLWriter : public TScriptWriter {
public:
    bool HasStandaloneRulesAndDefaults() const override { return true; }
    // a column is named without its table's schema
    std::string ObjectCaption(const TDbObj& o) const override {
        if (o.GetSchema().empty() || dynamic_cast<const TFldData*>(&o)) return o.GetObjName();
        return o.GetSchema() + "." + o.GetObjName();
    }
    bool UpperCasesNames(const TCustomObjs& o) const override {
        return !MSSQLOptions(o.ServerOptions).MSSQLCompareOptions->CaseSensitiveIdentifiers;
    }
    bool IndexTextCaseInsensitive() const override { return true; }
    bool DropsOnlyUsers() const override { return true; }
    std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const override;
    std::string ColumnType(const TFldData& f) const override { return MSSQLColumnType(f); }
    void AlterColumn(TColumnChange& c) const override;
    std::string DropColumn(const TFldData& f, const std::string& table, const std::string& col) const override;
    // The flag is ignored: parameters read the same whichever way they are asked for.
    std::string RoutineParams(const TPrcData& p, bool) const override { return tsql::RoutineParams(p); }
    std::string RoutineEmptyBody(const TPrcData& p) const override { return tsql::RoutineEmptyBody(p); }
    std::string RoutineCreate(const TPrcData& p) const override { return tsql::RoutineCreate(p); }
    std::string RoutineAlter(const TPrcData& p) const override { return tsql::RoutineAlter(p); }
    std::string RoutineEmpty(const TPrcData& p) const override { return tsql::RoutineEmpty(p); }
    std::string RoutineKey(const TPrcData& p) const override;
    std::string RoutineDrop(const TPrcData& p) const override;
    std::string DomainCreate(const TDmnData& d) const override { return tsql::DomainCreate(d); }
    std::string TriggerHeader(const TTrgData& t) const override { return MSSQLTriggerHeader(t, false); }
    std::string TriggerDrop(const TTrgData& t) const override { return tsql::TriggerDrop(t); }
    std::string DomainDrop(const TDmnData& d) const override;
    // an index name belongs to its table
    std::string IndexKey(const TIdxData& x) const override {
        // Two tables may each have an index IX_Date, so the table is part of the key:
        // dbo.Orders.IX_Date and dbo.Items.IX_Date stay apart. The parts are left unquoted, as
        // this is a key and not script text.
        return (x.GetSchema().empty() ? std::string() : x.GetSchema() + ".") + x.TableName + "." + x.GetObjName();
    }
    // Only the table gets the schema; the index name is left alone, since Transact-SQL does not
    // qualify it when the index is created. The two strings are joined without a dot, so the
    // schema text must already end in one.
    void IndexNames(const TIdxData&, const std::string& schema, std::string&, std::string& table) const override {
        table = schema + table;
    }
    std::string IndexDrop(const TIdxData& x) const override {
        // The index is addressed through its table, as in DROP INDEX dbo.Orders.IX_Date, with each
        // part quoted separately. Quoting the joined name in one go would make it a single
        // identifier.
        return "DROP INDEX " + (x.GetSchema().empty() ? std::string() : x.QuoteIdent(x.GetSchema()) + ".") +
               x.QuoteIdent(x.TableName) + "." + x.QuoteIdent(x.GetObjName());
    }
    std::string ViewCreate(const TViwData& v) const override;
    // False selects the SQL Server wording; the same function also writes grants for Sybase ASE.
    std::string GrantCreate(const TGntData& g) const override { return MSSQLGrantDef(g, false); }
    std::string RoleCreate(const TRolData& r) const override;
    void ScriptHeader(TObjs& o, TStrings& s) const override;
    std::string ObjectKey(const TDbObj& o) const override {
        return o.GetSchema().empty() ? o.GetObjName() : o.GetSchema() + "." + o.GetObjName();
    }
    // -- constraints
    // names fold to upper case unless identifiers are case sensitive
    std::string ConstraintStoredName(const TCtrData& c, const std::string& name) const override;
    bool ConstraintNameGenerated(const TCtrData& c) const override { return MSSQLConstraintNameGenerated(c); }
    std::string ConstraintTable(const TCtrData& c) const override { return SchemaQualified(c, c.GetSchema(), c.TblName); }
    std::string ReferencedTable(const TCtrData& c) const override {
        return SchemaQualified(c, c.RefSchema, c.RefTblName);
    }
    std::string KeyModifier(const TCtrData& c) const override;
    std::string DefaultConstraintClause(const TCtrData& c, bool inlineForm) const override {
        return tsql::DefaultConstraintClause(c, inlineForm);
    }
    std::string ConstraintCreate(const TCtrData& c) const override { return tsql::ConstraintCreate(c, ConstraintTable(c)); }
    std::string BoundObjectCreate(const TDbObj& o, const char* word, const std::string& value) const override;

    // -- tables and columns
    std::string ColumnTypeText(const TFldData& f) const override;
    // a procedure's parameters by their bare names
    std::string ColumnDef(const TFldData& f) const override { return NameAndType(f, true); }
    std::string ColumnAdd(const TFldData& f) const override;
    void UpdateColumnPositions(TCustomDBComparer& cmp) const override;
    bool HasSchemas() const override { return true; }
    bool BuiltInSchema(const TDbObj& s) const override { return s.SysName == s.GetObjName(); }
    std::string SchemaCreate(const TSchData& s) const override;
    // Two tables with equal values here count as alike, so a further option that should cause a
    // difference has to be added to this comparison.
    bool SameTableOptions(const TTblData& m, const TTblData& t) const override {
        return m.Temporary == t.Temporary && m.OnCommit == t.OnCommit;
    }

    // -- routines and triggers
    bool RoutineTakesEmptyBody(const TPrcData& p) const override { return !p.GetHasReturnsTable(); }
    // a constraint that calls a function keeps it from being altered
    bool ConstraintsBlockRoutineAlter() const override { return true; }
    std::string TriggerCreate(const TTrgData& t, const std::string& body) const override {
        return tsql::TriggerCreate(t, body);
    }
    std::string TriggerAlter(const TTrgData& t) const override { return MSSQLTriggerHeader(t, true) + t.Body; }
    // Transact-SQL wants at least one statement after AS, so the placeholder sets a local variable
    // and touches no data. It carries no AS, because the trigger header already ends with it.
    std::string TriggerEmptyBody(const TTrgData&) const override {
        return std::string(" declare @i integer;") + CRLF + "begin set @i = 0; end";
    }

    // -- the script's layout, views and sequences
    std::string ScriptTerminator() const override { return std::string(CRLF) + "go"; }
    // a system schema (dbo, guest, sys ...) is named as itself
    std::string QuotedIdentifierSet(bool on) const override { return on ? "SET QUOTED_IDENTIFIER ON" : "SET QUOTED_IDENTIFIER OFF"; }
    std::string AnsiNullsSet(bool on) const override { return on ? "SET ANSI_NULLS ON" : "SET ANSI_NULLS OFF"; }
    void TableRuleBindings(const TObjs& o, TStrings& s) const override;
    void RoleAfterCreate(const TRolData& r, const std::string& terminator, TStrings& s) const override {
        MSSQLWriteUser(r, terminator, s);
    }
    bool WritesDefaultConstraints() const override { return true; }
    // A user's memberships are written along with the user, and sp_addrolemember fails for a role
    // that does not exist yet, so the roles have to come first.
    bool RolesBeforeUsers() const override { return true; }

    // -- indexes, domains, roles and grants
    std::string IndexKind(const TIdxData& x) const override;
    std::string IndexTail(const TIdxData& x) const override;
    std::string DomainType(const TDmnData& d) const override { return tsql::DomainType(d); }
    std::string DomainCreateHeading() const override { return "/* Create User datatypes... */"; }
    std::string DomainDropHeading() const override { return "/* Drop user datatypes... */"; }
    TStrings RoleCreateSteps(const TRolData& r) const override;
    // True in the same cases in which RoleCreate gives back a comment instead of a statement: a
    // user or an application role while the initial password is empty. The two must be kept in
    // step. A plain role needs no password and is never reported here.
    bool RoleWithoutPassword(const TRolData& r) const override {
        return (r.UserType == usrUsr || r.AppRole) && MSSQLInitialPassword.empty();
    }
    std::string RoleMember(const TRolData& r, const std::string& role, bool add) const override {
        return MSSQLRoleMember(r, role, add);
    }
    std::string RoleDrop(const TRolData& r) const override;
    // the object under its schema: another schema's object of the same name is another grant
    std::string GrantObject(const TGntData& g) const override {
        return (g.GetSchema().empty() ? std::string() : g.QuoteIdent(g.GetSchema()) + ".") + g.QuoteIdent(g.GrantObjName);
    }
    // the object's kind is not named
    std::string RevokeExecute(const std::string&) const override { return "EXECUTE ON "; }
    // a grantable permission is revoked only with CASCADE
    std::string GrantableRevokeTail() const override { return " CASCADE"; }
};

}  // namespace

// The options are ignored: a name is quoted the same way under any setting.
std::string TMSSQLWriter::QuoteIdent(const std::string& name, const TEngineOptionSet&) const {
    return MSSQLQuoteIdent(name);
}

// M is the column as it should become, T the column as it stands; the statements take their values
// from M. Default, type and ROWGUIDCOL are handled as separate groups, because SQL Server has no
// single statement that changes them together.
void TMSSQLWriter::AlterColumn(TColumnChange& c) const {
    TFldData& M = c.M;
    TFldData& T = c.T;
    const std::string qtbl = c.Q(c.tbl), qcol = c.Q(c.col);
    const bool typeDiff = M.FieldTypeDef() != T.FieldTypeDef();
    const bool defDiff = M.GetDefValue() != T.GetDefValue();
    c.GenerationRefused("SQL Server");
    // When the column turns from NULL to NOT NULL, default constraints of the new column that are
    // still waiting are created ahead of the ALTER COLUMN. The test of the created flag keeps one
    // that has already been written from being created twice.
    if (!M.Nullable && T.Nullable)
        for (auto& l : M.UsedBy)
            if (auto* d = dynamic_cast<TCtrData*>(l->DependObj); d && d->CtType == ctDefault && !d->GetObjCreated())
                d->CreateDependDef();
    if (defDiff) {
        T.DoBeforeDrop();
        c.Add("ALTER TABLE " + qtbl + " ADD DEFAULT " + M.GetDefValue() + " FOR " + qcol);
        c.Views();
    }
    // Type, collation and nullability share one branch because ALTER COLUMN restates the column as
    // a whole. A change in just one of them, say from NULL to NOT NULL, therefore still writes the
    // type and any collation as well.
    if (typeDiff || M.Collation != T.Collation || M.Nullable != T.Nullable) {
        T.DoBeforeDrop();
        // SQL Server cannot alter a computed column in place, nor turn a plain one into a computed
        // one, so the old column is dropped and the new one created. The created flag is cleared
        // before the creation, so that the column does not count as already present.
        if (M.Computed() || T.Computed()) {
            T.DropDependDef();
            M.SetObjCreated(false);
            M.CreateDependDef();
        } else {
            const std::string table = c.table.GetObjFullName();
            // NULL or NOT NULL is written even if it did not change: left out, the server would
            // settle it by its own defaults instead of keeping what the column had.
            const std::string text = "ALTER TABLE " + table + " ALTER COLUMN " + qcol + " " +
                                     M.FieldTypeDef() + (M.Collation.empty() ? "" : " COLLATE " + M.Collation) +
                                     (M.Nullable ? " NULL" : " NOT NULL");
            // Equal types are tested first because MSSQLAllowTypeConversion answers false for
            // them. A change from VARCHAR(20) to VARCHAR(50) passes by the first test; one from
            // integer to VARCHAR passes by the second; one from money to VARCHAR passes neither
            // and is reported as an error.
            if (M.FieldType == T.FieldType || MSSQLAllowTypeConversion(T.FieldType, M.FieldType))
                c.Add(text);
            else  // the server refuses it: said as an error, the statement only as a comment
                c.CannotBeDone("SQL Server does not convert this type in place", mt_Err);
        }
        c.Views();
    }
    // ROWGUIDCOL is added or dropped by a form of ALTER COLUMN that takes no type, so it cannot be
    // joined to the statement above.
    if (M.RowGuidCol != T.RowGuidCol) {
        c.Add("ALTER TABLE " + qtbl + " ALTER COLUMN " + qcol + (M.RowGuidCol ? " ADD ROWGUIDCOL" : " DROP ROWGUIDCOL"));
        c.Views();
    }
}

// The owner's full name is preferred, and the table text passed in serves only a column without an
// owner. Both that text and the column name are written as given, so they must arrive already
// quoted.
std::string TMSSQLWriter::DropColumn(const TFldData& f, const std::string& table, const std::string& col) const {
    return "ALTER TABLE " + (f.OwnerObj ? f.OwnerObj->GetObjFullName() : table) + " DROP COLUMN " + col;
}

// Writes the parameter list and, for a function, its RETURNS clause. Functions and routines in an
// external language need the parentheses even when there are no parameters; a Transact-SQL
// procedure lists its parameters bare. The result of a function is its first output parameter, so
// a procedure's output parameters never lead to a RETURNS.
std::string tsql::RoutineParams(const TPrcData& p) {
    const bool paren = p.IsFunction || !p.Language.empty();
    std::string r = " ";
    if (paren) r += "(";
    r += JoinDefs(p.InParams, std::string(",") + CRLF);
    if (paren) r += ")";
    r += CRLF;
    const TFldData* result = p.IsFunction && !p.OutParams.empty() ? p.OutParams.front().get() : nullptr;
    // This test has to come first. The next one looks neither at the result's name nor at its
    // column list, and would shorten RETURNS @t TABLE (...) to a bare RETURNS TABLE.
    if (result && result->TableType && !result->TableType->Source.empty())  // RETURNS @t TABLE (...)
        r += " RETURNS " + result->GetObjName() + " " + result->TableType->Source + CRLF;
    else if (p.IsFunction && p.GetHasReturnsTable()) r += std::string(" RETURNS TABLE") + CRLF;
    else if (result) r += " RETURNS " + result->Def() + CRLF;
    return r;
}

// The placeholder has to fit the declared result, or the server refuses to create the routine.
// MSSQLRoutineDef compares a body with this very text to decide whether AS is missing, so the
// wording must not be changed in one place alone.
std::string tsql::RoutineEmptyBody(const TPrcData& p) {
    // an inline table function returns a query; one with a table variable fills it
    if (p.IsFunction && p.GetHasReturnsTable() && p.ReturnsTable &&
        (p.OutParams.empty() || p.OutParams.front()->GetObjName().empty()))
        return "Return (select 0 as Result)";
    // A function that fills a table variable must end in a RETURN without a value.
    if (p.OutParams.size() == 1 && p.OutParams.front()->FieldType == iftTable) return "begin Return end";
    // The integer 0 has no conversion to uniqueidentifier, so this result type gets Null.
    if (p.OutParams.size() == 1 && p.OutParams.front()->FieldType == iftUniqueIdent) return "begin Return Null end";
    return "begin Return 0 end";
}

// A routine in an external language has no body, yet its statement can be composed from its
// clauses, so the language counts as much as a body. With neither, the stored source text is
// returned unchanged.
std::string tsql::RoutineCreate(const TPrcData& p) {
    if (!p.Body.empty() || !p.Language.empty()) return "CREATE " + MSSQLRoutineDef(p, p.Body);
    return p.Source;
}

// The body may be just the part after the header or a complete CREATE statement. In the second
// case the first six characters are exchanged, so "create proc p as ..." becomes "ALTER proc p as
// ...". A body shorter than six characters is no problem: substr then gives what there is, and the
// comparison fails.
std::string tsql::RoutineAlter(const TPrcData& p) {
    if (UpperCase(p.Body.substr(0, 6)) != "CREATE") return "ALTER " + MSSQLRoutineDef(p, p.Body);
    return "ALTER" + p.Body.substr(6);
}

// Writes a stub: the real name and parameters with the placeholder body, which RoutineAlter can
// later replace by the real one. The procedure number and the WITH options are not part of it.
std::string tsql::RoutineEmpty(const TPrcData& p) {
    if (p.IsFunction) return "CREATE FUNCTION " + p.GetObjFullName() + p.ParamDef() + "as" + CRLF + p.EmptyBody();
    return "CREATE PROCEDURE " + p.GetObjFullName() + p.ParamDef() + " AS" + CRLF + p.EmptyBody();
}

// A numbered procedure of a group is filed under its name and number.
std::string TMSSQLWriter::RoutineKey(const TPrcData& p) const {
    // The qualified call runs TDbObj's own version, whatever TPrcData makes of that method. Number
    // 2 adds ";2" to the key, while number 0 stands for an ungrouped procedure and adds nothing.
    std::string r = p.TDbObj::ObjKeyDef();
    if (p.ProcNumber != 0) r += ";" + std::to_string(p.ProcNumber);
    return r;
}

// No procedure number is written, because SQL Server drops a group of numbered procedures only as
// a whole.
std::string TMSSQLWriter::RoutineDrop(const TPrcData& p) const {
    return (p.IsFunction ? "DROP FUNCTION " : "DROP PROCEDURE ") +
           (p.GetSchema().empty() ? std::string() : p.QuoteIdent(p.GetSchema()) + ".") + p.QuoteIdent(p.GetObjName());
}

// Starts at the kind word and leaves the verb to the callers, so that RoutineCreate and
// RoutineAlter can share it. The name follows the kind word directly, which means KindWord must
// bring its own trailing blank.
std::string MSSQLRoutineDef(const TPrcData& prc, const std::string& body) {
    std::string r = prc.KindWord() + prc.GetObjFullName();
    if (prc.ProcNumber != 0) r += ";" + std::to_string(prc.ProcNumber);
    r += prc.ParamDef(true);
    // In an external language the clauses take the place of the body: the function returns from
    // this branch, and neither the WITH options nor the body argument is looked at.
    if (!prc.Language.empty()) {
        if (prc.ModifiesSqlData) r += std::string("  modifies sql data") + CRLF;
        if (prc.IsStrict) r += std::string("  returns null on null input") + CRLF;
        if (prc.DynamicResultSets > 0) r += "  dynamic result sets " + std::to_string(prc.DynamicResultSets) + CRLF;
        if (prc.IsDeterministic) r += std::string("  deterministic") + CRLF;
        if (prc.IsExportable) r += std::string("  exportable") + CRLF;
        r += "  language " + prc.Language + CRLF + "  parameter style " + prc.ParamStyle + CRLF + "  external name " +
             QuotedStr(prc.ExternalName);
        return r;
    }
    // Transact-SQL expects the WITH options between the parameters and AS, so they must be added
    // before the body.
    if (!prc.WithOptions.empty()) r += " WITH " + prc.WithOptions + CRLF;
    // The placeholder has no AS and gets one here. Any other body is appended after a blank only,
    // so it must begin with its own AS.
    if (body == prc.EmptyBody()) return r + " AS " + Trim(body);
    return r + " " + body;
}

// An alias type, an XML schema collection, or a type of sp_addtype.
std::string tsql::DomainCreate(const TDmnData& d) {
    if (d.AliasType)
        return "CREATE TYPE " + (d.GetSchema().empty() ? std::string() : d.QuoteIdent(d.GetSchema()) + ".") +
               d.QuoteIdent(d.GetObjName()) + " FROM " + d.TypeField->TypeDef();
    if (d.GetXmlSchemaCollection())
        return "CREATE " + d.TypeText + " " + d.GetObjFullName() + " AS N" + ScriptQuotedStr(d.Body, dbMSSQL);
    return "EXEC sp_addtype N" + QuotedStr(d.GetObjName()) + ", N" + QuotedStr(d.TypeText) + ", N" +
           QuotedStr(d.TypeField->Nullable ? "NULL" : "NOT NULL");
}

// A database trigger belongs to no schema and can be dropped only with its scope named after ON.
// That scope is a keyword such as DATABASE, so it stays unquoted.
std::string tsql::TriggerDrop(const TTrgData& t) {
    if (IsDatabaseTrigger(t)) return "DROP TRIGGER " + t.QuoteIdent(t.GetObjName()) + " ON " + t.OwnName;
    return "DROP TRIGGER " + (t.GetSchema().empty() ? std::string() : t.QuoteIdent(t.GetSchema()) + ".") +
           t.QuoteIdent(t.GetObjName());
}

// SQL Server 2000 has no DROP TYPE, so the version is asked first. A domain that belongs to no
// collection has no version to ask and gets the newer syntax.
std::string TMSSQLWriter::DomainDrop(const TDmnData& d) const {
    if (d.Objs && MSSQLOptions(d.Objs->ServerOptions).SQLServerVersion == st_MSSQL2000)
        return "exec sp_droptype " + QuotedStr(d.GetObjName());
    if (d.GetXmlSchemaCollection()) return "DROP " + d.TypeText + " " + d.GetObjFullName();
    return "DROP TYPE " + d.GetObjFullName();
}

// A view read without its query is written as its source.
std::string TMSSQLWriter::ViewCreate(const TViwData& v) const {
    if (v.Body.empty()) return v.Source;
    // The first option present brings the WITH, later ones a comma. Schema binding and view
    // metadata without encryption give "  WITH SCHEMABINDING, VIEW_METADATA". The line break is
    // added only if there is an option, so a plain view gets no empty line.
    std::string options;
    if (v.WithEncryption) options += "  WITH ENCRYPTION";
    if (v.SchemaBinding) options += (options.empty() ? "  WITH " : ", ") + std::string("SCHEMABINDING");
    if (v.ViewMetadata) options += (options.empty() ? "  WITH " : ", ") + std::string("VIEW_METADATA");
    if (!options.empty()) options += CRLF;
    return "CREATE VIEW " + v.GetObjFullName() + v.GetFlds() + CRLF + options + " AS " + CRLF + v.Body;
}

// No login or application role without a password: while the comparer's
// initial password is empty the statement stays a comment.
std::string TMSSQLWriter::RoleCreate(const TRolData& r) const {
    const std::string& name = r.GetObjName();
    if (r.UserType == usrUsr) {
        // The login name is filled in on the object itself, even though it is passed as const, and
        // stays there. MSSQLGrantDbAccess reads it later.
        if (r.LoginName.empty()) r.LoginName = name;
        return MSSQLAddLogin(r);
    }
    if (r.AppRole) {
        if (MSSQLInitialPassword.empty()) return "/* No initial password set: exec sp_addapprole " + N(name) + " */";
        return "exec sp_addapprole " + N(name) + ", " + N(MSSQLInitialPassword);
    }
    return "exec sp_addrole " + N(name);
}

// USE comes first so that what follows runs in the right database; it needs both the connect
// option and a database name. The session options are written in either case. Both option pointers
// are read without a test and must be set.
void TMSSQLWriter::ScriptHeader(TObjs& o, TStrings& s) const {
    const TConnectionOptions& c = *o.ConnectionOptions;
    const TScriptOptions& so = *o.ScriptOptions;
    const std::string T = o.Terminator + CRLF;
    if (so.Connect && !c.DatabaseName.empty()) s.push_back("USE " + MSSQLQuoteIdent(c.DatabaseName) + T);
    o.MsOptionsOn(s);
}

// -- constraints

std::string TMSSQLWriter::ConstraintStoredName(const TCtrData& c, const std::string& name) const {
    // An object outside a collection has no server options to ask, so its name is kept as it was
    // read.
    return c.Objs && !MSSQLOptions(c.Objs->ServerOptions).MSSQLCompareOptions->CaseSensitiveIdentifiers ? UpperCase(name) : name;
}

// The name must start with the prefix of its constraint kind and end in two underscores and 8 or
// 16 upper-case hex digits. A default called PK__T__1A2B3C4D therefore does not count, since its
// prefix would have to be DF__. Kinds without a prefix answer false.
bool MSSQLConstraintNameGenerated(const TCtrData& ctr) {
    // 2000: PK__T__1A2B3C4D; 2005 and later: PK__T__3213E83F7EFD826D; checks CK__
    const std::string& n = ctr.GetObjName();
    const char* prefix = ctr.CtType == ctPKey ? "PK__" : ctr.CtType == ctUnique ? "UQ__" : ctr.CtType == ctFKey ? "FK__"
                         : ctr.CtType == ctDefault ? "DF__" : ctr.CtType == ctCheck ? "CK__" : nullptr;
    if (!prefix || n.compare(0, 4, prefix) != 0) return false;
    bool generated = false;
    for (size_t hex : {size_t(8), size_t(16)}) {
        // Four characters of prefix, two underscores and the digits are the least a generated name
        // can have. PK__T__1A2B3C4D has 15 characters: enough for 8 digits (14), too few for 16
        // (22). Its tail starts at 15 - 10 = 5 and is __1A2B3C4D. The check also keeps the
        // subtraction below from going under zero.
        if (n.size() < 6 + hex) continue;
        const std::string tail = n.substr(n.size() - hex - 2);
        bool ok = tail.compare(0, 2, "__") == 0;
        for (size_t i = 2; ok && i < tail.size(); ++i)
            ok = (tail[i] >= '0' && tail[i] <= '9') || (tail[i] >= 'A' && tail[i] <= 'F');
        if (ok) generated = true;
    }
    return generated;
}

// a primary key is clustered unless it says otherwise, a unique key the other way round
std::string TMSSQLWriter::KeyModifier(const TCtrData& c) const {
    if (c.CtType == ctPKey && !c.Clustered) return "NONCLUSTERED ";
    if (c.CtType == ctUnique && c.Clustered) return "CLUSTERED ";
    return {};
}

// rows are tested unless NOCHECK says otherwise, so only NOCHECK is written
std::string tsql::ConstraintCreate(const TCtrData& c, const std::string& table) {
    return "ALTER TABLE " + table + (c.WithNoCheck ? " WITH NOCHECK" : "") + " ADD " + c.ConstraintDef(false);
}

// a column's own default names no column
std::string tsql::DefaultConstraintClause(const TCtrData& c, bool inlineForm) {
    std::string r = "DEFAULT " + c.Body;
    // With body 0 and the single column Qty, the inline form gives DEFAULT 0 and the other form
    // adds FOR and the column. FOR is needed in ALTER TABLE ... ADD, where nothing else tells
    // which column is meant.
    if (!c.Fields.empty() && !(inlineForm && c.Fields.size() == 1)) r += " FOR " + c.GetFields();
    return r;
}

// always bracketed, "]" doubled so the name reads back as it is; without a value the source stands
std::string TMSSQLWriter::BoundObjectCreate(const TDbObj& o, const char* word, const std::string& value) const {
    if (value.empty()) return o.Source;
    std::string name;
    // A name a]b comes out as [a]]b]. A single "]" would end the identifier early.
    for (char c : o.GetObjName()) {
        name += c;
        if (c == ']') name += ']';
    }
    return std::string("CREATE ") + word + " [" + name + "] AS " + value;
}

// -- tables and columns
// The type with its size in Transact-SQL: SQL Server, or Sybase ASE (ase), whose
// time types take no fraction digits and whose integers may be unsigned.
std::string tsql::TSqlType(const TFldData& f, bool ase) {
    std::string r = FieldTypeName(f.FieldType);
    switch (f.FieldType) {
        case iftVarchar: case iftChar: case iftNChar: case iftNVarChar: case iftBinary: case iftVarBinary:
        case iftUniChar: case iftUniVarChar:
            // Length -1 stands for MAX, and a positive length is written as it is. With 0 no size
            // is written, which leaves it to the server's default.
            if (f.CharLength == -1) r += "(MAX)";
            else if (f.CharLength > 0) r += Paren(f.CharLength);
            break;
        case iftFloat: case iftNumeric: case iftDecimal:
            if (f.Precision != 0) r += PrecScale(f);
            break;
        case iftTimeStampTZ:
            // The name is replaced before falling through, so that the fraction digits are added
            // to the new name: precision 3 gives DATETIMEOFFSET with 3 digits. Under ase the
            // digits are left out for the whole group.
            r = "DATETIMEOFFSET";
            [[fallthrough]];
        case iftTime: case iftDateTime2:
            if (!ase) r += Paren(f.Precision);
            break;
        default: break;
    }
    if (ase && f.Unsigned) r = "UNSIGNED " + r;
    return r;
}

// The function result a routine returns (never an OUTPUT parameter).
bool tsql::IsReturnValue(const TFldData& f) {
    auto* p = dynamic_cast<const TPrcData*>(f.OwnerObj);
    return p && p->IsFunction && !p->OutParams.empty() && p->OutParams.front().get() == &f;
}

// A computed column as AS with its expression.
std::string TMSSQLWriter::ColumnTypeText(const TFldData& f) const {
    if (f.FieldType == iftDomain) return DomainTypeText(f);
    if (f.Computed()) return "AS " + f.Body;
    return tsql::TSqlType(f, false);
}

// Builds a column, parameter or domain definition from left to right: type, default, OUTPUT,
// collation, identity, ROWGUIDCOL, nullability. An identity column with seed 1 and increment 1
// ends in IDENTITY (1, 1) NOT NULL.
std::string MSSQLColumnType(const TFldData& fld) {
    std::string r;
    if (fld.FieldType == iftDomain) {
        r = (fld.DomainSchema.empty() ? std::string() : fld.QuoteIdent(fld.DomainSchema) + ".") + fld.QuoteIdent(fld.DomainName);
    } else if (fld.Computed()) {
        r = "AS " + fld.Body;
        if (fld.Persisted) r += " PERSISTED";
    } else if (fld.FieldType == iftXml) {
        r = "XML";
        if (!fld.XmlSchema.empty()) r += " " + fld.XmlSchema;
    } else if (fld.FieldType == iftTable) {
        // A table type returns at once, because the clauses below belong to its columns and not to
        // the table itself.
        return fld.TableType ? fld.TableType->TypeDef() : std::string("TABLE");
    } else {
        r = tsql::TSqlType(fld, false);
    }
    const std::string def = fld.GetDefValue();
    // A routine parameter takes its default after an equals sign, a table column after the word
    // DEFAULT.
    if (!def.empty()) r += (InProcedure(fld) ? " = " : " DEFAULT ") + def;
    // A function's result is kept among the output parameters but is declared by RETURNS, where
    // OUTPUT would be a syntax error.
    if ((fld.ParamType == ioOut || fld.ParamType == ioInout) && !tsql::IsReturnValue(fld)) r += " OUTPUT";
    // The type field of a domain leaves its collation out, since SQL Server accepts no COLLATE in
    // the definition of an alias type.
    const bool domainType = fld.OwnerObj && fld.OwnerObj->KindCode == kcDomain;
    if (!fld.Collation.empty() && !domainType) r += " COLLATE " + fld.Collation;
    if (fld.Identity) {
        r += " IDENTITY";
        // An increment of 0 is not valid in SQL Server and is taken here as not given: IDENTITY
        // then stands alone, and the server uses seed 1 and increment 1.
        if (fld.IdentityIncrement != 0)
            r += " (" + std::to_string(fld.IdentitySeed) + ", " + std::to_string(fld.IdentityIncrement) + ")";
    }
    if (fld.RowGuidCol) r += " ROWGUIDCOL";
    if (!fld.Computed() && !InProcedure(fld)) r += fld.Nullable ? " NULL" : " NOT NULL";
    return r;
}

// Looks up the target type in the set of types that the source type may become. A source type
// without a set gives false, and so does a type paired with itself, so callers must test for equal
// types on their own. The table is not symmetric: VARCHAR may become image, but image may not
// become VARCHAR.
bool MSSQLAllowTypeConversion(TDBFieldType from, TDBFieldType to) {
    using S = std::set<TDBFieldType>;
    static const S first = {iftInteger,  iftBigInt,   iftFloat,    iftTinyInt,   iftReal,     iftVarchar,
                            iftChar,     iftTimeStamp, iftSmallDateTime, iftBinary, iftNumeric, iftDecimal,
                            iftNChar,    iftNVarChar, iftSmallInt, iftDateTime,  iftBit,      iftMoney,
                            iftSmallMoney, iftVarBinary, iftSqlVariant};
    // The set is taken by value, so erasing from it leaves the shared base set whole for the other
    // sets derived from it.
    auto without = [](S s, std::initializer_list<TDBFieldType> out) {
        for (auto t : out) s.erase(t);
        return s;
    };
    static const S floats = without(first, {iftTimeStamp});
    static const S money = without(first, {iftVarchar, iftChar, iftNChar, iftNVarChar});
    static const S strings = {iftInteger, iftBigInt, iftFloat,   iftTinyInt, iftReal,       iftVarchar, iftChar,
                              iftSmallDateTime, iftNumeric, iftDecimal, iftText, iftNChar, iftNVarChar, iftNText,
                              iftSmallInt, iftDateTime, iftBit, iftUniqueIdent, iftSqlVariant};
    static const S binaries = [&] {
        S s = without(first, {iftFloat, iftReal});
        s.insert({iftImage, iftUniqueIdent});
        return s;
    }();
    static const S timestamp = {iftInteger, iftBigInt, iftTinyInt, iftVarchar, iftChar, iftSmallDateTime,
                                iftBinary,  iftNumeric, iftDecimal, iftSmallInt, iftDateTime, iftBit,
                                iftMoney,   iftSmallMoney, iftVarBinary, iftImage};
    static const S dates = {iftVarchar, iftChar, iftNChar, iftNVarChar, iftSqlVariant, iftSmallDateTime, iftDateTime,
                            iftDateTime2, iftTimeStampTZ, iftDate};
    const S* allowed = nullptr;
    // Holds the set of source types that have no shared one. The pointer above may refer to it
    // until the final lookup, so it has to be declared outside the switch.
    S extra;
    switch (from) {
        case iftInteger: case iftBigInt: case iftTinyInt: case iftSmallInt: case iftNumeric: case iftDecimal:
        case iftBit:
            allowed = &first;
            break;
        case iftFloat: case iftReal: allowed = &floats; break;
        case iftMoney: case iftSmallMoney: allowed = &money; break;
        case iftVarchar: case iftChar:
            extra = strings;
            extra.insert(iftImage);
            allowed = &extra;
            break;
        case iftNChar: case iftNVarChar: allowed = &strings; break;
        case iftBinary: case iftVarBinary: allowed = &binaries; break;
        case iftTimeStamp: allowed = &timestamp; break;
        case iftSmallDateTime: case iftDateTime: case iftDateTime2: case iftTimeStampTZ: case iftDate:
            allowed = &dates;
            break;
        case iftTime: extra = {iftVarchar, iftChar, iftNChar, iftNVarChar, iftSqlVariant, iftDateTime2, iftTimeStampTZ};
            allowed = &extra;
            break;
        case iftText: extra = {iftVarchar, iftChar, iftNText}; allowed = &extra; break;
        case iftNText: extra = {iftText, iftNChar, iftNVarChar}; allowed = &extra; break;
        case iftImage: extra = {iftTimeStamp, iftBinary, iftVarBinary}; allowed = &extra; break;
        case iftUniqueIdent:
            extra = {iftVarchar, iftChar, iftBinary, iftNChar, iftNVarChar, iftVarBinary, iftSqlVariant};
            allowed = &extra;
            break;
        default: return false;
    }
    return from != to && allowed->count(to) > 0;
}

// SQL Server cannot move a column, so a table whose column order changed is built anew. Its rows
// go to a table with the prefix dbc$, the old table is dropped and created again, and the rows
// come back. For dbo.Orders the intermediate table is dbo.dbc$Orders.
void MSSQLUpdateColumnPositionRecreateTable(TCustomDBComparer& cmp) {
    TCustomObjs* master = cmp.GetMObjs();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!master || !exec) return;
    std::vector<TTblData*> tables;
    for (const auto& e : master->Tables)
        if (auto* t = dynamic_cast<TTblData*>(e.obj.get()); t && t->UpdFldPos) tables.push_back(t);
    // A pass of its own ahead of the rebuilds: marked tables may refer to each other, and a
    // foreign key left on a later one could block the drop of an earlier one.
    for (TTblData* t : tables) t->DoBeforeDrop();
    for (TTblData* t : tables) {
        const std::string name = t->GetObjName();
        cmp.DoLogNextLine("ReCreate table (upd. column position): " + t->GetObjFullName());
        std::string cols;
        // Computed columns are left out because they cannot be inserted into. The same list names
        // the columns on both sides of each copy, so values reach the right column even though the
        // order differs between the two tables.
        for (const auto& c : t->Columns)
            if (!c->Computed()) cols += (cols.empty() ? "" : ", ") + t->QuoteIdent(c->GetObjName());
        const std::string fullName = t->GetObjFullName();
        // The object itself is renamed for a while, so that CreateDef and the full name speak of
        // the intermediate table. The real name must be back before anything is written for the
        // real table, which happens right after the first copy.
        t->SetObjName("dbc$" + name);
        const std::string tempName = t->GetObjFullName();
        exec->Add(t->CreateDef(), stStatement, tempName, dboTable, odbCreate);
        auto copy = [&](const std::string& to, const std::string& from) {
            // Identity values are copied as they are, which SQL Server allows only while
            // IDENTITY_INSERT is on. A session can have it on for one table at a time, so it is
            // turned off directly after the insert; otherwise the copy in the other direction
            // would fail.
            const bool identity = t->HasIdentity();
            if (identity) exec->Add("SET IDENTITY_INSERT " + to + " ON", stStatement, to, dboTable, odbInsert);
            exec->Add("insert into " + to + "(" + cols + ")" + CRLF + "select " + cols + " from " + from, stInsert, to,
                      dboTable, odbInsert);
            if (identity) exec->Add("SET IDENTITY_INSERT " + to + " OFF", stStatement, to, dboTable, odbInsert);
        };
        // Has to come before the drop below, since until then the rows exist nowhere else.
        copy(tempName, fullName);
        t->SetObjName(name);
        if (auto* twin = dynamic_cast<TTblData*>(t->RefObj)) {
            // the rebuild drops the table although the master has one of that name
            twin->DoBeforeDrop();
            exec->Add(twin->DropDef(), stStatement, twin->GetObjName(), dboTable, odbDrop);
            twin->SetObjCreated(false);
            t->CreateDependDef();
        }
        copy(fullName, tempName);
        // Only after the second copy may the intermediate table go, as it holds the rows in the
        // meantime.
        exec->Add("DROP TABLE " + tempName, stStatement, tempName, dboTable, odbDrop);
        // Clearing the mark keeps a second call from rebuilding the same table again.
        t->UpdFldPos = false;
    }
}

// A NOT NULL column takes its default constraint along.
std::string TMSSQLWriter::ColumnAdd(const TFldData& f) const {
    std::string r = "ALTER TABLE " + SchemaTable(f) + " ADD " + f.Def();
    // SQL Server refuses to add a NOT NULL column without a default to a table that has rows, so
    // the default goes into the same statement. Only a default on exactly this one column
    // qualifies, its name compared without regard to case. Marking it as created keeps it from
    // being written again on its own.
    if (!f.Nullable)
        for (const auto& l : f.UsedBy) {
            auto* c = dynamic_cast<TCtrData*>(l->DependObj);
            if (!c || c->CtType != ctDefault || c->Fields.size() != 1 || !SameText(c->Fields[0], f.GetObjName())) continue;
            r += " " + c->ConstraintDef(true);
            c->SetObjCreated(true);
        }
    return r;
}

// The option is read from the target's settings, while the tables to rebuild are found on the
// master's side by their mark. Without a target nothing is done.
void TMSSQLWriter::UpdateColumnPositions(TCustomDBComparer& cmp) const {
    TCustomObjs* t = cmp.GetTObjs();
    if (t && MSSQLOptions(t->ServerOptions).MSSQLCompareOptions->UpdateColumnPosition) MSSQLUpdateColumnPositionRecreateTable(cmp);
}

std::string TMSSQLWriter::SchemaCreate(const TSchData& s) const {
    std::string r = TScriptWriter::SchemaCreate(s);
    if (!s.Authorization.empty() && s.Authorization != s.GetObjName()) r += " AUTHORIZATION " + s.QuoteIdent(s.Authorization);
    return r;
}

// -- routines and triggers

std::string tsql::TriggerCreate(const TTrgData& t, const std::string& body) {
    if (t.Body.empty()) return t.Source;
    return t.HeaderDef() + body;
}

// Writes everything up to and including AS. A trigger on a table lives in that table's schema, so
// the trigger's schema also qualifies the table. An insert and update trigger reads CREATE TRIGGER
// dbo.trT ON dbo.T, then AFTER INSERT, UPDATE, then AS, on three lines.
std::string MSSQLTriggerHeader(const TTrgData& trg, bool forAlter) {
    std::string r = std::string(forAlter ? "ALTER " : "CREATE ") + "TRIGGER ";
    std::string events;
    if (IsDatabaseTrigger(trg)) {
        r += trg.QuoteIdent(trg.GetObjName()) + " ON " + trg.OwnName;
        events = trg.DatabaseEvent;
    } else {
        r += trg.GetObjFullName() + " ON " + (trg.GetSchema().empty() ? std::string() : trg.QuoteIdent(trg.GetSchema()) + ".") +
             trg.QuoteIdent(trg.OwnName);
        events = EventList(trg.Events, ", ", EventWord);
    }
    r += CRLF;
    // Any other timing is written as FOR, which SQL Server treats like AFTER.
    r += trg.Timing == baAfter ? " AFTER " : trg.Timing == baInsteadOf ? " INSTEAD OF " : " FOR ";
    r += events + CRLF;
    // The grammar fixes this order: WITH APPEND, then NOT FOR REPLICATION, then AS.
    if (trg.WithAppend) r += std::string(" WITH APPEND") + CRLF;
    if (trg.NotForReplication) r += std::string(" NOT FOR REPLICATION") + CRLF;
    return r + " AS" + CRLF;
}

// -- the script's layout, views and sequences

void TMSSQLWriter::TableRuleBindings(const TObjs& o, TStrings& s) const {
    bool any = false;
    auto bind = [&](const std::string& rule, const std::string& target) {
        s.push_back("EXEC sp_bindrule " + N(rule) + ", " + N(target) + o.Terminator);
        any = true;
    };
    for (const auto& e : o.Domains) {
        auto* d = dynamic_cast<TDmnData*>(e.obj.get());
        if (d && d->TypeField && !d->TypeField->CheckExpr.empty() && o.Rules.Find(d->TypeField->CheckExpr))
            bind(d->TypeField->CheckExpr, d->GetObjName());
    }
    for (const auto& e : o.Tables) {
        auto* t = dynamic_cast<TTblData*>(e.obj.get());
        if (!t) continue;
        // The schema dbo is left out in any letter case, so its tables appear by their bare name;
        // other schemas are put in front.
        const std::string table = (t->GetSchema().empty() || UpperCase(t->GetSchema()) == "DBO" ? std::string()
                                                                                              : t->GetSchema() + ".") +
                                  t->GetObjName();
        for (const auto& f : t->Columns)
            if (!f->CheckExpr.empty() && o.Rules.Find(f->CheckExpr)) bind(f->CheckExpr, table + "." + f->GetObjName());
    }
    // The blank line closes the block and is written only if something was bound.
    if (any) s.push_back("");
}

// -- indexes, domains, roles and grants

std::string TMSSQLWriter::IndexKind(const TIdxData& x) const {
    std::string r;
    if (x.Clustered) r += "CLUSTERED ";
    if (x.PrimaryXml) r += "PRIMARY ";
    if (x.Xml) r += "XML ";
    return r;
}

// A filtered index's WHERE, its WITH options and its file group.
std::string TMSSQLWriter::IndexTail(const TIdxData& x) const {
    std::string r;
    if (!x.Condition.empty()) r += "\r\n  WHERE " + x.Condition;
    if (!x.WithClause.empty()) r += "\r\n   " + x.WithClause;
    if (!x.FileGroup.empty()) r += "\r\nON " + x.QuoteIdent(x.FileGroup);
    return r + TScriptWriter::IndexTail(x);
}

std::string tsql::DomainType(const TDmnData& d) { return d.TypeText + (d.TypeField->Nullable ? " NULL" : " NOT NULL"); }

// A user is its login and its access to the database; its memberships follow.
TStrings TMSSQLWriter::RoleCreateSteps(const TRolData& r) const {
    TStrings s;
    if (r.UserType == usrUsr) {
        if (r.LoginName.empty()) r.LoginName = r.GetObjName();
        s.push_back(MSSQLAddLogin(r));
        s.push_back(MSSQLGrantDbAccess(r));
    } else {
        s.push_back(r.CreateDef());
    }
    for (const auto& role : r.MemberOf()) s.push_back(MSSQLRoleMember(r, role));
    return s;
}

// A built-in user of SQL Server 2005 and later stays.
std::string TMSSQLWriter::RoleDrop(const TRolData& r) const {
    const std::string& name = r.GetObjName();
    if (r.UserType == usrUsr) {
        const std::string u = UpperCase(name);
        const bool builtIn = u == "SYS" || u == "GUEST" || u == "INFORMATION_SCHEMA";
        if (builtIn && r.Objs && MSSQLOptions(r.Objs->ServerOptions).SQLServerVersion != st_MSSQL2000) return {};
        return "exec sp_revokedbaccess @name_in_db = " + N(name);
    }
    if (r.AppRole) return "exec sp_dropapprole @rolename = " + N(name);
    return "exec sp_droprole @rolename = " + N(name);
}

// The login name is used as it stands, so the caller has to fill it first, as RoleCreate and
// RoleCreateSteps do. Without a password the result is a comment, which still takes the place of a
// statement in the script.
std::string MSSQLAddLogin(const TRolData& rol) {
    if (MSSQLInitialPassword.empty())
        return "/* No initial password set: exec sp_addlogin @loginame = " + N(rol.LoginName) + " */";
    return "exec sp_addlogin @loginame = " + N(rol.LoginName) + ", @passwd = " + N(MSSQLInitialPassword);
}

std::string MSSQLGrantDbAccess(const TRolData& rol) {
    return "exec sp_grantdbaccess @loginame = " + N(rol.LoginName) + ", @name_in_db = " + N(rol.GetObjName());
}

// Both procedures expect the role first and the member second. The member is the object passed in,
// which may be a user or itself a role.
std::string MSSQLRoleMember(const TRolData& rol, const std::string& role, bool add) {
    return std::string(add ? "exec sp_addrolemember " : "exec sp_droprolemember ") + N(role) + ", " + N(rol.GetObjName());
}

// Writes what follows the creation of a user or role. The login name is not filled in here, so
// RoleCreate must have run for a user that has none of its own. Unlike in RoleCreateSteps, each
// line gets its terminator, as it goes straight into the script.
void MSSQLWriteUser(const TRolData& user, const std::string& terminator, TStrings& s) {
    if (user.UserType == usrUsr) s.push_back(MSSQLGrantDbAccess(user) + terminator);
    for (const auto& role : user.MemberOf()) s.push_back(MSSQLRoleMember(user, role) + terminator);
}

// A stored grant text wins over everything else. Otherwise the statement takes one of three forms:
// privileges on the database when no object is named, membership in a role, or privileges on an
// object. The ase flag changes the grantee's form, the wording for roles, the use of ALL and the
// schema.
std::string MSSQLGrantDef(const TGntData& gnt, bool ase) {
    if (!gnt.GrantText.empty()) return gnt.GrantText;
    // ASE reads [public] as a user of that name: the group is written bare
    const std::string tail = " TO " + (ase ? GranteeText(gnt) : gnt.QuoteIdent(gnt.Grantee));
    if (gnt.GrantObjType == -1 && gnt.GrantObjName.empty()) {
        std::string p = DatabasePrivilegeNames(gnt.Privileges);
        // These two are appended after the other database privileges, with a comma only if
        // something stands before them.
        for (auto [priv, text] : {std::pair{gntTruncateTable, "TRUNCATE TABLE"}, std::pair{gntUpdateStatistics, "UPDATE STATISTICS"}})
            if (HasPrivilege(gnt.Privileges, priv)) p += (p.empty() ? "" : ", ") + std::string(text);
        return "GRANT " + p + tail + (gnt.GrantOption ? " WITH GRANT OPTION" : "");
    }
    // Membership in a role is passed on WITH ADMIN OPTION, where privileges use WITH GRANT OPTION.
    if (gnt.GrantObjType == 13)
        return std::string(ase ? "GRANT ROLE " : "GRANT ") + gnt.QuoteIdent(gnt.GrantObjName) + tail +
               (gnt.GrantOption ? " WITH ADMIN OPTION" : "");
    std::string p;
    // ALL is written for the privilege that says so or, outside ASE, when an object of type 0 or 1
    // has exactly the set kTableFive. One privilege more or less breaks the equality, and the
    // privileges are then listed one by one.
    if (HasPrivilege(gnt.Privileges, gntAll) ||
        ((gnt.GrantObjType == 0 || gnt.GrantObjType == 1) && gnt.Privileges == kTableFive && !ase)) {
        p = "ALL";
    } else {
        static const std::pair<TGrantPrivilege, const char*> list[] = {
            {gntDelete, "DELETE"},          {gntInsert, "INSERT"},
            {gntSelect, "SELECT"},          {gntUpdate, "UPDATE"},
            {gntReferences, "REFERENCES"},  {gntExecute, "EXECUTE"},
            {gntTruncateTable, "TRUNCATE TABLE"}, {gntUpdateStatistics, "UPDATE STATISTICS"},
            {gntDeleteStatistics, "DELETE STATISTICS"}};
        p = PrivilegeNames(gnt.Privileges, list, std::size(list));
    }
    std::string r = "GRANT " + p + gnt.FldsSeq();
    // the object under its schema: another schema's object of the same name is another grant
    const std::string schema = ase ? std::string() : gnt.GetSchema();
    if (!gnt.GrantObjName.empty()) r += " ON " + (schema.empty() ? "" : gnt.QuoteIdent(schema) + ".") + gnt.QuoteIdent(gnt.GrantObjName);
    return r + tail + (gnt.GrantOption ? " WITH GRANT OPTION" : "");
}

// The prefix makes the literal Unicode, so characters outside the database's code page survive. N
// applied to abc gives N'abc'.
std::string N(const std::string& s) {
    std::string r = "N";
    return r += QuotedStr(s);
}

// The writer is built on the first call, which C++ guarantees to happen once even with several
// threads, and lives until the program ends. Callers may keep the reference and must not delete
// it.
const TScriptWriter& MSSQLScriptWriter() {
    static const TMSSQLWriter writer;
    return writer;
}

}  // namespace qx::dbc
