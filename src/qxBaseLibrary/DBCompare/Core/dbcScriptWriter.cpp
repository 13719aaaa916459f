/*
 * Supplies the default texts of statements and their parts, which an engine's writer overrides
 * where its syntax differs. Larger texts are put together from smaller virtual ones, as
 * ConstraintCreate is from ConstraintTable, so overriding a part changes the statements built on
 * it. Other parts come from the model object itself through calls such as Def and TypeDef. An
 * empty string or list means the engine has nothing to write at that point. ScriptWriter, at the
 * end, chooses the writer for a database type.
 */
#include "dbcScriptWriter.h"

#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Tbl.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"

namespace qx::dbc {

namespace {

// Line breaks within a statement are CR LF on every platform, so the same model gives the same
// text everywhere.
const char* const CRLF = "\r\n";

}  // namespace

void TScriptWriter::ScriptHeader(TObjs&, TStrings&) const {}

std::string TScriptWriter::ObjectKey(const TDbObj& o) const { return o.GetObjName(); }

std::string TScriptWriter::QuoteIdent(const std::string& name, TIBSQLServerVersionType, int) const { return name; }

std::string TScriptWriter::ColumnType(const TFldData& f) const { return f.IBTypeDef(); }

void TScriptWriter::AlterColumn(TColumnChange&) const {}

std::string TScriptWriter::DropColumn(const TFldData&, const std::string& table, const std::string& col) const {
    return "ALTER TABLE " + table + " DROP " + col;
}

// The qualified call runs TDbObj's own version and bypasses virtual dispatch, so an override in
// the routine's class is not entered from here. DomainDrop, IndexKey, IndexDrop and ConstraintKey
// call TDbObj in the same way.
std::string TScriptWriter::RoutineKey(const TPrcData& p) const { return p.TDbObj::ObjKeyDef(); }

// Inputs go in parentheses, one to a line. A procedure lists all its outputs in RETURNS(...),
// while a function writes only the type of its first output, without a name. The flag is ignored
// here, so the result is written whenever there is one.
std::string TScriptWriter::RoutineParams(const TPrcData& p, bool) const {
    std::string r;
    if (!p.InParams.empty()) r += "(" + JoinDefs(p.InParams, std::string(",") + CRLF) + ")" + CRLF;
    if (p.IsFunction) {
        if (!p.OutParams.empty())
            r += " RETURNS " + p.OutParams.front()->TypeDef() + (p.IsDeterministic ? " DETERMINISTIC" : "");
    } else if (!p.OutParams.empty()) {
        r += " RETURNS(" + JoinDefs(p.OutParams, std::string(",") + CRLF) + ")" + CRLF;
    }
    return r;
}

std::string TScriptWriter::RoutineEmptyBody(const TPrcData&) const { return " BEGIN EXIT; END"; }

std::string TScriptWriter::RoutineCreate(const TPrcData& p) const { return "CREATE " + p.IB_Def(p.Body); }

std::string TScriptWriter::RoutineAlter(const TPrcData& p) const { return "ALTER " + p.IB_Def(p.Body); }

// The stub has the routine's full parameters, so that objects using the routine can be created
// before its real body is in place. The function form starts a new line before AS because the
// RETURNS part of a function ends without a line break.
std::string TScriptWriter::RoutineEmpty(const TPrcData& p) const {
    if (p.IsFunction)
        return "CREATE FUNCTION " + p.QuoteIdent(p.GetObjName()) + p.ParamDef() + CRLF + "AS" + CRLF + p.EmptyBody();
    return "CREATE PROCEDURE " + p.GetObjFullName() + p.ParamDef() + " AS" + CRLF + p.EmptyBody();
}

std::string TScriptWriter::RoutineDrop(const TPrcData& p) const {
    return (p.IsFunction ? "DROP FUNCTION " : "DROP PROCEDURE ") + p.QuoteIdent(p.GetObjName());
}

std::string TScriptWriter::DomainCreate(const TDmnData& d) const {
    return "CREATE DOMAIN " + d.QuoteIdent(d.GetObjName()) + " AS " + d.TypeField->Def();
}

std::string TScriptWriter::DomainCreateWithoutAs(const TDmnData& d) {
    return "CREATE DOMAIN " + d.QuoteIdent(d.GetObjName()) + " " + d.TypeField->Def();
}

std::string TScriptWriter::DomainDrop(const TDmnData& d) const { return d.TDbObj::DropDef(); }

std::string TScriptWriter::TriggerHeader(const TTrgData& t) const { return t.Ib_HeaderDef(); }

std::string TScriptWriter::TriggerDrop(const TTrgData& t) const { return "DROP TRIGGER " + t.QuoteIdent(t.GetObjName()); }

std::string TScriptWriter::IndexKey(const TIdxData& x) const { return x.TDbObj::ObjKeyDef(); }

void TScriptWriter::IndexNames(const TIdxData&, const std::string&, std::string&, std::string&) const {}

std::string TScriptWriter::IndexDrop(const TIdxData& x) const { return x.TDbObj::DropDef(); }

// The caller puts this straight after the view's name. If GetFlds gives nothing, the line break
// still separates the name from AS.
std::string TScriptWriter::ViewTail(const TViwData& v) { return v.GetFlds() + CRLF + " AS " + CRLF + v.Body; }

std::string TScriptWriter::ViewCreate(const TViwData& v) const {
    return "CREATE VIEW " + v.QuoteIdent(v.GetObjName()) + ViewTail(v);
}

std::string TScriptWriter::SequenceDrop(const TGnrData&) const { return {}; }

std::string TScriptWriter::ConstraintUsingIndex(const TCtrData& c) const { return " " + c.UsingIndex; }

std::string TScriptWriter::RoleCreate(const TRolData& r) const { return r.StandardDef(); }

std::string TScriptWriter::GrantCreate(const TGntData& g) const { return g.StandardDef(); }

// -- constraints

namespace {
// No action has no word here and gives an empty string, so callers must test for it before writing
// ON UPDATE or ON DELETE.
std::string RuleWord(TUDAction a) {
    switch (a) {
        case udaRestrict: return "RESTRICT";
        case udaCascade: return "CASCADE";
        case udaDefault: return "SET DEFAULT";
        case udaNull: return "SET NULL";
        default: return {};
    }
}
}  // namespace

std::string TScriptWriter::ConstraintStoredName(const TCtrData&, const std::string& name) const { return name; }

bool TScriptWriter::ConstraintNameGenerated(const TCtrData&) const { return false; }

std::string TScriptWriter::SchemaQualified(const TDbObj& o, const std::string& schema, const std::string& name) {
    return (schema.empty() ? std::string() : o.QuoteIdent(schema) + ".") + o.QuoteIdent(name);
}

std::string TScriptWriter::ConstraintTable(const TCtrData& c) const { return c.QuoteIdent(c.TblName); }

// The table comes from ReferencedTable, so an engine that only names the table differently need
// not override this method.
std::string TScriptWriter::ForeignKeyHead(const TCtrData& c) const {
    return "FOREIGN KEY (" + c.GetFields() + ") REFERENCES " + ReferencedTable(c);
}

std::string TScriptWriter::ReferencedTable(const TCtrData& c) const { return c.QuoteIdent(c.RefTblName); }

// A rule of no action is left out, as that is what SQL assumes without a clause. With cascade on
// update and null on delete the result is " ON UPDATE CASCADE ON DELETE SET NULL"; the leading
// blank lets it follow the column list directly.
std::string TScriptWriter::ForeignKeyRules(const TCtrData& c) const {
    std::string r;
    if (c.UpdateRule != udaNoAction) r += " ON UPDATE " + RuleWord(c.UpdateRule);
    if (c.DeleteRule != udaNoAction) r += " ON DELETE " + RuleWord(c.DeleteRule);
    return r;
}

std::string TScriptWriter::KeyModifier(const TCtrData&) const { return {}; }

std::string TScriptWriter::DefaultConstraintClause(const TCtrData&, bool) const { return {}; }

std::string TScriptWriter::ConstraintCreate(const TCtrData& c) const {
    return "ALTER TABLE " + ConstraintTable(c) + " ADD " + c.ConstraintDef(false);
}

// The constraint's own name is preferred, then SysName, the name the engine made up. With neither,
// the result is a comment showing the definition, followed by what UnnamedConstraintDrop gives; in
// the base that is nothing, so no statement is left to run.
std::string TScriptWriter::ConstraintDrop(const TCtrData& c) const {
    const std::string& name = c.GetObjName();
    if (!name.empty() || !c.SysName.empty())
        return "ALTER TABLE " + ConstraintTable(c) + " DROP CONSTRAINT " + c.QuoteIdent(name.empty() ? c.SysName : name);
    return "/* drop constraint: " + c.Def() + " */\r\n" + UnnamedConstraintDrop(c);
}

std::string TScriptWriter::UnnamedConstraintDrop(const TCtrData&) const { return {}; }

// Unnamed constraints whose definitions read the same get the same key.
std::string TScriptWriter::ConstraintKey(const TCtrData& c) const {
    return c.GetObjName().empty() ? c.Def() : c.TDbObj::ObjKeyDef();
}

std::string TScriptWriter::BoundObjectCreate(const TDbObj& o, const char* word, const std::string& value) const {
    return std::string("CREATE ") + word + " " + o.QuoteIdent(o.GetObjName()) + " AS " + value;
}

// -- tables and columns
std::string TScriptWriter::DomainTypeText(const TFldData& f) {
    return (f.TypeOf ? "TYPE OF " : "") + f.QuoteIdent(f.DomainName);
}

// Each part brings its own leading blank or parenthesis, so the result can be appended to the
// type's name. Segment sizes 0 and 80 are left out, and a function's parameter never gets one. A
// table's BLOB of sub-type 1 with segment size 100 gives " SUB_TYPE 1 SEGMENT SIZE 100".
std::string TScriptWriter::BlobAndPrecisionText(const TFldData& f) {
    std::string r;
    if (f.FieldType == iftBlob) {
        if (f.SubType != 0) r += " SUB_TYPE " + std::to_string(f.SubType);
        const bool udf = f.OwnerObj && f.OwnerObj->KindCode == kcFunction;
        if (f.SegmentSize != 0 && f.SegmentSize != 80 && !udf) r += " SEGMENT SIZE " + std::to_string(f.SegmentSize);
    }
    // Precision 0 leaves the type's name bare, and the scale is then not written either.
    if ((f.FieldType == iftNumber || f.FieldType == iftNumeric || f.FieldType == iftDecimal) && f.Precision != 0)
        r += PrecScale(f);
    return r;
}

std::string TScriptWriter::ColumnTypeText(const TFldData& f) const {
    // The domain test comes first: such a column is compared by its domain's name alone, and
    // nothing below is looked at. A computed column is likewise compared by its expression, not by
    // its type or size.
    if (f.FieldType == iftDomain) return DomainTypeText(f);
    if (f.Computed()) return "COMPUTED BY " + f.Body;
    std::string r = FieldTypeName(f.FieldType);
    switch (f.FieldType) {
        case iftVarchar: case iftChar: case iftVarChar2: case iftBinary: case iftNChar: case iftNVarChar:
        case iftCstring: case iftVarBinary:
            // Length 20 is written as a size and -1 as (MAX). Lengths 0 and 1 write none, so a
            // CHAR with no stated length and a CHAR of length 1 compare as equal.
            if (f.CharLength > 1) r += Paren(f.CharLength);
            else if (f.CharLength == -1) r += "(MAX)";
            break;
        default: break;
    }
    return r + BlobAndPrecisionText(f);
}

// Builds "direction name type", leaving out what is missing; a field without a name, such as a
// function's result, gives its type alone. The bare name is used only when the caller asks for it
// and the field belongs to a procedure; otherwise the full name is written.
std::string TScriptWriter::NameAndType(const TFldData& f, bool bareParamName) {
    // The array is indexed by the value of ParamType, so its order has to follow that enum's
    // values.
    static const char* const dirs[] = {"", "in", "out", "inout"};
    std::string r;
    if (f.InOutFirst() && f.ParamType != ioUnknown) r += std::string(dirs[f.ParamType]) + " ";
    if (!f.GetObjName().empty()) {
        if (bareParamName && InProcedure(f)) r += f.GetObjName();
        else r += f.GetObjFullName();
        r += " ";
    }
    return r + f.TypeDef();
}

std::string TScriptWriter::ColumnDef(const TFldData& f) const { return NameAndType(f, false); }

// The schema is taken from the column's owner object, as the column itself holds only the table's
// name. Without an owner, or with an owner that has no schema, the table stands alone.
std::string TScriptWriter::SchemaTable(const TFldData& f) {
    std::string table = f.QuoteIdent(f.TableName);
    if (f.OwnerObj && !f.OwnerObj->GetSchema().empty()) table = f.QuoteIdent(f.OwnerObj->GetSchema()) + "." + table;
    return table;
}

std::string TScriptWriter::ColumnAdd(const TFldData& f) const {
    return "ALTER TABLE " + f.QuoteIdent(f.TableName) + " ADD " + f.Def();
}

void TScriptWriter::MoveColumns(TCustomSQLExec&, const TTblData&, const TTblData&) const {}

void TScriptWriter::UpdateColumnPositions(TCustomDBComparer&) const {}

// TypeDef has to begin with the word TABLE, or with what comes before it, since only CREATE is
// added here.
std::string TScriptWriter::TableCreate(const TTblData& t) const { return "CREATE " + t.TypeDef(); }

std::string TScriptWriter::TableHead(const TTblData&) const { return {}; }

std::string TScriptWriter::TableColumnKeys(const TTblData&) const { return {}; }

// The clauses keep this order: query, WITH OIDS, ON COMMIT. With deleteRows false only the DELETE
// ROWS form is left out; PRESERVE ROWS is still written.
std::string TScriptWriter::QueryAndCommitClauses(const TTblData& t, bool deleteRows) {
    std::string r;
    if (!t.AsQuery.empty()) r += std::string(CRLF) + "AS " + t.AsQuery;
    if (t.WithOids) r += " WITH OIDS";
    if (t.OnCommit == tocDelete && deleteRows) r += std::string(CRLF) + " ON COMMIT DELETE ROWS";
    if (t.OnCommit == tocPreserve) r += std::string(CRLF) + " ON COMMIT PRESERVE ROWS";
    return r;
}

std::string TScriptWriter::TableClauses(const TTblData& t) const { return QueryAndCommitClauses(t, true); }

std::string TScriptWriter::TableAlterOptions(const TTblData&, const TTblData&) const { return {}; }

std::string TScriptWriter::SchemaCreate(const TSchData& s) const { return "CREATE SCHEMA " + s.QuoteIdent(s.GetObjName()); }

// -- routines and triggers

std::string TScriptWriter::RoutineComment(const TPrcData&) const { return {}; }

std::string TScriptWriter::TriggerComment(const TTrgData&) const { return {}; }

// The owner is looked up in the trigger's own schema, so an engine whose triggers may lie in
// another schema than their table needs its own form.
std::string TScriptWriter::TriggerOwnerKey(const TTrgData& t, const std::string& owner) const {
    return t.Objs->KeyOf(t.GetSchema(), owner);
}

std::string TScriptWriter::TriggerCreate(const TTrgData& t, const std::string& body) const {
    return TriggerHeader(t) + body;
}

// Only the name and body are written, so this statement does not carry a change of the trigger's
// table or events.
std::string TScriptWriter::TriggerAlter(const TTrgData& t) const {
    return "ALTER TRIGGER " + t.QuoteIdent(t.GetObjName()) + CRLF + t.Body;
}

// Unlike RoutineEmptyBody, this text holds the word AS itself, because TriggerCreate puts nothing
// between the header and the body.
std::string TScriptWriter::TriggerEmptyBody(const TTrgData&) const {
    return std::string(" AS Declare variable I integer;") + CRLF + "BEGIN I = 0; END";
}

// -- the script's layout, views and sequences

std::string TScriptWriter::ObjectFullName(const TDbObj& o) const {
    // Columns are kept out of the schema form, since they are named within their table. The base
    // reports no schemas, so there every object gets its quoted name alone.
    if (HasSchemas() && !o.GetSchema().empty() && !dynamic_cast<const TFldData*>(&o))
        return o.QuoteIdent(o.GetSchema()) + "." + o.QuoteIdent(o.GetObjName());
    return o.QuoteIdent(o.GetObjName());
}

std::string TScriptWriter::ScriptTerminator() const { return ";"; }

std::string TScriptWriter::BodyTerminator() const { return {}; }

std::string TScriptWriter::BodyRunOpen() const { return {}; }

std::string TScriptWriter::BodyRunClose() const { return {}; }

void TScriptWriter::TableTrigger(const std::string& def, const std::string& terminator, TStrings& s) const {
    s.push_back("");
    s.push_back(def + terminator);
}

std::string TScriptWriter::DatabaseCreate(const TDataBaseObj&) const { return {}; }

// The mode passes through unchanged; an override can choose another for the model's script.
TUpdateDescriptionType TScriptWriter::ScriptDescriptionMode(const TObjs&, TUpdateDescriptionType mode) const {
    return mode;
}

std::string TScriptWriter::OwnerAlter(const TDbObj&) const { return {}; }

std::string TScriptWriter::QuotedIdentifierSet(bool) const { return {}; }

std::string TScriptWriter::AnsiNullsSet(bool) const { return {}; }

void TScriptWriter::TableRuleBindings(const TObjs&, TStrings&) const {}

void TScriptWriter::RoleAfterCreate(const TRolData&, const std::string&, TStrings&) const {}

std::string TScriptWriter::SchemaSwitch(const std::string&) const { return {}; }

std::string TScriptWriter::SequenceHeading(bool) const { return {}; }

std::string TScriptWriter::SequenceCreate(const TGnrData& g) const {
    return "CREATE GENERATOR " + g.QuoteIdent(g.GetObjName());
}

TStrings TScriptWriter::SequenceAlter(const TGnrData&, const TGnrData&) const { return {}; }

// -- indexes, domains, roles and grants

std::string TScriptWriter::IndexColumn(const TIdxData& x, size_t i) const {
    std::string r = x.QuoteIdent(x.Fields[i]);
    // SortOrder 2 stands for descending. FieldObj may give null, and the column is then written
    // without a direction.
    if (const TFldData* f = x.FieldObj(i); f && f->SortOrder == 2) r += " DESC";
    return r;
}

std::string TScriptWriter::IndexKind(const TIdxData&) const { return {}; }

// A non-empty Body marks an index on an expression, and the column list is then not written.
// Nothing separates COMPUTED BY from Body, so Body has to open with a blank or a parenthesis.
std::string TScriptWriter::IndexColumns(const TIdxData& x) const {
    if (x.Body.empty()) return std::string("(").append(x.GetFlds()).append(")");
    return " COMPUTED BY" + x.Body;
}

// The clause starts on a new line of its own, and an empty table space adds nothing, not even the
// line break.
std::string TScriptWriter::IndexTail(const TIdxData& x) const {
    return x.TableSpace.IsEmpty() ? std::string() : "\r\n" + x.TableSpace.Def();
}

std::string TScriptWriter::DomainType(const TDmnData& d) const { return d.TypeField->TypeDef(); }

std::string TScriptWriter::DomainCreateHeading() const { return "/* Create Domains... */"; }

std::string TScriptWriter::DomainDropHeading() const { return "/* Drop domains... */"; }

void TScriptWriter::AlterDomain(TCustomDBComparer&, TDmnData&, TDmnData&) const {}

std::string TScriptWriter::RoleCreateDef(const TRolData& r) const { return r.Def(); }

// A single step in the base. An engine that needs more statements for one role, such as for
// memberships, returns them here in the order they are to run.
TStrings TScriptWriter::RoleCreateSteps(const TRolData& r) const { return {r.CreateDef()}; }

bool TScriptWriter::RoleWithoutPassword(const TRolData&) const { return false; }

std::string TScriptWriter::RoleMember(const TRolData&, const std::string&, bool) const { return {}; }

std::string TScriptWriter::RoleDrop(const TRolData& r) const { return "DROP ROLE " + r.QuoteIdent(r.GetObjName()); }

std::string TScriptWriter::GrantKey(const TGntData& g) const { return g.Def(); }

std::string TScriptWriter::GrantObject(const TGntData& g) const { return g.QuoteIdent(g.GrantObjName); }

bool TScriptWriter::GrantsAll() const { return true; }

std::string TScriptWriter::RevokeExecute(const std::string& kind) const { return "EXECUTE ON " + kind; }

// Gives a reference to a shared writer that the caller does not own. The base writer is created on
// the first call and lasts until the program ends.
const TScriptWriter& ScriptWriter(TDatabaseType engine) {
    static const TScriptWriter base;
    switch (engine) {
        case dbInterBase: return IBScriptWriter();
        case dbSybaseASA: return ASAScriptWriter();
        case dbSybaseASE: return ASEScriptWriter();
        case dbMySQL: return MySQLScriptWriter();
        case dbOracle: return OracleScriptWriter();
        case dbMSSQL: return MSSQLScriptWriter();
        case dbPostgreSQL: return PGSQLScriptWriter();
        case dbDB2: return DB2ScriptWriter();
        case dbParadox: case dbDBASE: return LocalSQLScriptWriter();
        case dbMSAccess: case dbCustomOLEDB: return OLEDBScriptWriter();
        // Database types without a case above get the base texts, so a newly added type writes the
        // base syntax until it has a case of its own.
        default: return base;
    }
}

}  // namespace qx::dbc
