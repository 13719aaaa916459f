// The script writer of Oracle.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcCompObj.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Viw.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Prc.h"
#include "dbcOracleParser.h"
#include "dbcComp_Ctr.h"

namespace qx::dbc {

// The engine's texts of the model's objects.
std::string OracleRoutineDef(const TPrcData& prc, const std::string& body);
std::string OracleNotNullConstraint(const TCtrData& ctr);
std::string OracleColumnType(const TFldData& fld);
std::string OracleTriggerHeader(const TTrgData& trg);
std::string OracleTypeCreate(const TDmnData& dmn);
std::string OracleGrantDef(const TGntData& gnt);

namespace {

const char* const CRLF = "\r\n";

// Supplies the Oracle wording for the steps that TScriptWriter drives; a step not overridden here
// keeps the base's text. The class has no fields and its methods are const, so one instance serves
// every script. Several overrides only forward to free functions such as OracleColumnType and
// OracleTriggerHeader, which are declared outside the unnamed namespace and so can be linked from
// other units. A change in one of those reaches every caller, not just this writer.
class TOracleWriter : public TScriptWriter {
public:
    void AssignDiffs(TCustomObjs& m, TCustomObjs& t) const override;
    std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const override;
    std::string ColumnType(const TFldData& f) const override { return OracleColumnType(f); }
    void AlterColumn(TColumnChange& c) const override;
    // Oracle commits around each DDL statement, so a rollback cannot take back a CREATE, ALTER or
    // DROP that has already run.
    bool UndoesDDL() const override { return false; }
    std::string DropColumn(const TFldData& f, const std::string& table, const std::string& col) const override;
    std::string RoutineEmptyBody(const TPrcData&) const override { return " BEGIN EXIT; END;"; }
    std::string RoutineCreate(const TPrcData& p) const override { return "CREATE OR REPLACE " + OracleRoutineDef(p, p.Body); }
    std::string RoutineAlter(const TPrcData& p) const override { return p.Def(); }
    std::string RoutineEmpty(const TPrcData& p) const override;
    std::string RoutineDrop(const TPrcData& p) const override;
    std::string DomainCreate(const TDmnData& d) const override { return OracleTypeCreate(d); }
    std::string DomainDrop(const TDmnData& d) const override { return "DROP TYPE " + d.GetObjName(); }
    std::string TriggerHeader(const TTrgData& t) const override { return OracleTriggerHeader(t); }
    std::string TriggerDrop(const TTrgData& t) const override {
        return "DROP TRIGGER " + (t.GetSchema().empty() ? std::string() : t.QuoteIdent(t.GetSchema()) + ".") +
               t.QuoteIdent(t.GetObjName());
    }
    // indexes are schema objects
    void IndexNames(const TIdxData&, const std::string& schema, std::string& name, std::string& table) const override {
        // Nothing is put between schema and name, so the schema has to arrive with its separating
        // dot. An empty schema leaves both names untouched.
        if (schema.empty()) return;
        name = schema + name;
        table = schema + table;
    }
    std::string ViewCreate(const TViwData& v) const override;
    std::string SequenceDrop(const TGnrData& g) const override {
        return "DROP SEQUENCE " + (g.GetSchema().empty() ? std::string() : g.QuoteIdent(g.GetSchema()) + ".") +
               g.QuoteIdent(g.GetObjName());
    }
    std::string GrantCreate(const TGntData& g) const override { return OracleGrantDef(g); }
    void ScriptHeader(TObjs& o, TStrings& s) const override;
    std::string ObjectKey(const TDbObj& o) const override {
        // The key is built from the bare names without quotes; it identifies an object and is not
        // SQL text.
        return o.GetSchema().empty() ? o.GetObjName() : o.GetSchema() + "." + o.GetObjName();
    }
    // -- constraints
    std::string ConstraintTable(const TCtrData& c) const override { return SchemaQualified(c, c.GetSchema(), c.TblName); }
    std::string ReferencedTable(const TCtrData& c) const override {
        return SchemaQualified(c, c.GetSchema(), c.RefTblName);
    }
    // NOT NULL is a change of the column
    std::string ConstraintCreate(const TCtrData& c) const override {
        // OracleNotNullConstraint begins with its own space, so it can follow the table name
        // directly.
        if (c.CtType == ctNotNull) return "ALTER TABLE " + ConstraintTable(c) + OracleNotNullConstraint(c);
        return TScriptWriter::ConstraintCreate(c);
    }

    // -- tables and columns
    std::string ColumnTypeText(const TFldData& f) const override;
    std::string ColumnAdd(const TFldData& f) const override {
        return "ALTER TABLE " + SchemaTable(f) + " ADD " + f.Def();
    }
    std::string TableHead(const TTblData& t) const override;
    std::string TableClauses(const TTblData& t) const override;
    bool HasSchemas() const override { return true; }

    // -- the script's layout, views and sequences
    std::string BodyTerminator() const override { return std::string(CRLF) + "/"; }
    bool WritesPackages() const override { return true; }
    std::string SequenceHeading(bool create) const override {
        return create ? "/* Create sequence... */" : "/* Drop sequence... */";
    }
    std::string SequenceCreate(const TGnrData& g) const override;
    TStrings SequenceAlter(const TGnrData& m, const TGnrData& t) const override;

    // -- indexes, domains, roles and grants
    // an expression index is written as read
    std::string IndexColumns(const TIdxData& x) const override {
        // Body holds the whole text of an expression index, so it replaces the column list
        // entirely instead of being added to it.
        return x.Body.empty() ? TScriptWriter::IndexColumns(x) : x.Body;
    }
    std::string IndexTail(const TIdxData& x) const override;
    std::string DomainCreateHeading() const override { return "/* Create types... */"; }
    std::string DomainDropHeading() const override { return "/* Drop types... */"; }
};

}  // namespace

std::string TOracleWriter::QuoteIdent(const std::string& name, const TEngineOptionSet&) const {
    return OracleQuoteIdent(name);
}

void TOracleWriter::AlterColumn(TColumnChange& c) const {
    TFldData& M = c.M;
    TFldData& T = c.T;
    // Type and default are compared apart, because each one gets a MODIFY statement of its own. A
    // column whose type alone changed is altered without restating its default.
    const bool typeDiff = M.FieldTypeDef() != T.FieldTypeDef();
    const bool defDiff = M.GetDefValue() != T.GetDefValue();
    c.GenerationRefused("Oracle");
    if (typeDiff) {
        c.Add("ALTER TABLE " + c.tbl + " MODIFY(" + c.col + " " + M.FieldTypeDef() + ")");
        // Called only after a change of type; a new default alone does not reach this step.
        c.Views();
    }
    if (defDiff) c.Add("ALTER TABLE " + c.tbl + " MODIFY(" + c.col + " DEFAULT " + M.GetDefValue() + ")");
}

std::string TOracleWriter::DropColumn(const TFldData&, const std::string& table, const std::string& col) const {
    return "ALTER TABLE " + table + " DROP (" + col + ")";
}

std::string TOracleWriter::RoutineEmpty(const TPrcData& p) const {
    return "CREATE OR REPLACE PROCEDURE " + p.GetObjFullName() + p.ParamDef() + " AS" + CRLF + p.EmptyBody();
}

// Oracle drops functions and procedures with different statements, so the kind must be known here.
// Schema and name are quoted separately; quoting them as one string would turn the dot into a part
// of the name.
std::string TOracleWriter::RoutineDrop(const TPrcData& p) const {
    return (p.IsFunction ? "DROP FUNCTION " : "DROP PROCEDURE ") +
           (p.GetSchema().empty() ? std::string() : p.QuoteIdent(p.GetSchema()) + ".") + p.QuoteIdent(p.GetObjName());
}

// No parameters are written here, so the body passed in has to start with whatever follows the
// routine's name. KindWord must bring its own trailing space, since the name is joined straight to
// it.
std::string OracleRoutineDef(const TPrcData& prc, const std::string& body) {
    return prc.KindWord() + prc.GetObjName() + CRLF + body;
}

std::string TOracleWriter::ViewCreate(const TViwData& v) const {
    // The clauses follow the order Oracle's grammar expects: OF type, then WITH OBJECT, then the
    // columns from GetFlds, then AS and the query. With identifier columns A and B and no stored
    // prefix, the middle line reads WITH OBJECT IDENTIFIER(A, B).
    std::string r = "CREATE OR REPLACE VIEW " + v.GetObjFullName();
    if (!v.OfType.empty()) r += " OF " + v.OfType;
    if (!v.ObjectIdColumns.empty())
        r += std::string(CRLF) + "   WITH OBJECT " +
             (v.ObjectIdPrefix.empty() ? std::string("IDENTIFIER(") : v.ObjectIdPrefix + "(") +
             JoinLines(v.ObjectIdColumns, ", ") + ")";
    return r + v.GetFlds() + CRLF + "   AS " + CRLF + v.Body;
}

void TOracleWriter::ScriptHeader(TObjs& o, TStrings& s) const {
    const TConnectionOptions& c = *o.ConnectionOptions;
    const TScriptOptions& so = *o.ScriptOptions;
    const std::string T = o.Terminator + CRLF;
    // The line is an SQL comment, so running the script does not reconnect; it tells the reader
    // which account the script was made for. The password is masked but must be non-empty for the
    // line to appear. Both option objects are dereferenced before this test and so must be set.
    if (so.Connect && !c.UserName.empty() && !c.Password.empty())
        s.push_back("-- CONNECT " + c.UserName + "/*****@" + c.DatabaseName + T);
}

// -- constraints

std::string OracleNotNullConstraint(const TCtrData& ctr) {
    // Only the first field is used, as a NOT NULL constraint belongs to a single column. For
    // column C and constraint NN the result is " MODIFY (C CONSTRAINT NN NOT NULL)"; without a
    // constraint name the CONSTRAINT part is left out and the server names it.
    std::string r = " MODIFY (" + (ctr.Fields.empty() ? std::string() : ctr.QuoteIdent(ctr.Fields[0]));
    if (!ctr.GetObjName().empty()) r += " CONSTRAINT " + ctr.QuoteIdent(ctr.GetObjName());
    return r + " NOT NULL)";
}

// -- tables and columns
namespace {

// The type with its size in Oracle.
std::string OracleType(const TFldData& f) {
    // Most types start from their plain name and get a size appended. Types whose numbers stand
    // between the words build their whole text instead. A type not listed in the switch is written
    // by its name alone.
    std::string r = FieldTypeName(f.FieldType);
    switch (f.FieldType) {
        case iftChar: case iftVarchar: case iftVarChar2: case iftNChar: case iftNVarChar: case iftNVarChar2:
        case iftRaw:
            // a PL/SQL parameter or result has no length
            if (f.CharLength > 0) r += "(" + std::to_string(f.CharLength) + (f.LengthInChars ? " CHAR)" : ")");
            break;
        // The precision sits inside the phrase, so nothing can be appended to the plain name:
        // precision 2 gives INTERVAL YEAR(2) TO MONTH.
        case iftIntervalYearToMonth: return "INTERVAL YEAR(" + std::to_string(f.Precision) + ") TO MONTH";
        case iftIntervalDayToSecond:
            return "INTERVAL DAY(" + std::to_string(f.Precision) + ") TO SECOND(" + std::to_string(f.Scale) + ")";
        // Precision 0 means none was given, and the type is then written bare, which for NUMBER
        // leaves the precision open.
        case iftFloat: case iftNumber: case iftNumeric: case iftDecimal: case iftURowID:
            if (f.Precision != 0) r += PrecScale(f);
            break;
        case iftTimeStamp: case iftTimeStampTZ:
            // The plain name is replaced, not extended, because the precision must come before the
            // time zone words: precision 6 with a local zone gives TIMESTAMP(6) WITH LOCAL TIME
            // ZONE.
            r = "TIMESTAMP" + Paren(f.Precision);
            if (f.WithTimeZone) r += " WITH TIME ZONE";
            else if (f.WithLocalTimeZone) r += " WITH LOCAL TIME ZONE";
            break;
        case iftXml: return "XMLTYPE";
        default: break;
    }
    return r;
}

}  // namespace

std::string TOracleWriter::ColumnTypeText(const TFldData& f) const {
    // Columns of a user type and computed ones have no built-in type to print here, so the base
    // handles them before OracleType is reached.
    if (f.FieldType == iftDomain || f.Computed()) return TScriptWriter::ColumnTypeText(f);
    return OracleType(f);
}

std::string OracleColumnType(const TFldData& fld) {
    // Builds the type, then one of three exclusive parts (virtual expression, identity or
    // default), then NOT NULL. Oracle accepts no DEFAULT on an identity or virtual column, so the
    // branches must stay exclusive.
    std::string r = fld.IsRef ? "REF " : "";
    if (!fld.DomainName.empty()) r += fld.DomainName;
    else if (fld.FieldType != iftUnknown || fld.Generated != 'V') r += OracleType(fld);  // a virtual column may have none
    if (fld.Generated == 'V') {
        // The separating space is added only after a type. A typeless column with expression (A+B)
        // becomes GENERATED ALWAYS AS (A+B) VIRTUAL, with no leading blank.
        r += (r.empty() ? "" : " ") + std::string("GENERATED ALWAYS AS ") + fld.GenerationExpr + " VIRTUAL";
    } else if (fld.Identity) {
        // 'A' is ALWAYS and 'N' is BY DEFAULT ON NULL; any other mark falls to plain BY DEFAULT.
        r += fld.Generated == 'A' ? " GENERATED ALWAYS" : fld.Generated == 'N' ? " GENERATED BY DEFAULT ON NULL"
                                                                       : " GENERATED BY DEFAULT";
        r += " AS IDENTITY";
        // Both options are left out when both are 1, Oracle's own defaults. If either differs,
        // both are written: seed 100 and step 1 give (START WITH 100 INCREMENT BY 1).
        if (fld.IdentitySeed != 1 || fld.IdentityIncrement != 1)
            r += " (START WITH " + std::to_string(fld.IdentitySeed) + " INCREMENT BY " + std::to_string(fld.IdentityIncrement) +
                 ")";
    } else if (const std::string def = fld.GetDefValue(); !def.empty()) {
        r += " DEFAULT " + def;
    }
    // Stays last, since Oracle wants DEFAULT ahead of the column's inline constraints.
    if (!fld.Nullable) r += " NOT NULL";
    return r;
}

// An object table's type and a nested table's storage.
std::string TOracleWriter::TableHead(const TTblData& t) const {
    std::string r;
    if (!t.OfType.empty()) r += " OF " + t.OfType;
    if (!t.NestedTable.empty()) r += std::string(CRLF) + "NESTED TABLE " + t.NestedTable;
    return r;
}

// Storage, clustering and partitions, a line each.
std::string TOracleWriter::TableClauses(const TTblData& t) const {
    std::string r = QueryAndCommitClauses(t, true);
    // The line break goes in front of each clause, so an absent clause leaves no blank line and
    // the last one adds no trailing break.
    auto line = [&r](const std::string& text) { r += CRLF + text; };
    if (!t.TableSpace.IsEmpty()) line(t.TableSpace.Def());
    if (!t.TableSpaceName.empty()) line("TABLESPACE " + t.TableSpaceName);
    if (t.Compress) line("COMPRESS");
    if (t.NoLogging) line("NOLOGGING");
    // STORAGE, LOB and the cluster columns are joined without a space, so their stored texts have
    // to carry the opening parenthesis themselves.
    if (!t.Storage.empty()) line("STORAGE" + t.Storage);
    if (!t.Cluster.empty()) line("CLUSTER " + t.Cluster + t.ClusterColumns);
    if (!t.LobClause.empty()) line("LOB" + t.LobClause);
    if (!t.StoreAs.empty()) line("STORE AS " + t.StoreAs);
    if (!t.PhysicalClause.empty()) line(t.PhysicalClause);
    if (!t.PartitionColumns.empty()) line("PARTITION BY RANGE " + t.PartitionColumns + " " + t.Partitions);
    return r;
}

// -- routines and triggers

std::string OracleTriggerHeader(const TTrgData& trg) {
    constexpr TInsUpdDelSet I = IudBit(iudInsert), U = IudBit(iudUpdate), D = IudBit(iudDelete);
    // One schema prefix serves both the trigger and its table, so the table is taken to live in
    // the trigger's schema.
    const std::string schema = trg.GetSchema().empty() ? std::string() : trg.QuoteIdent(trg.GetSchema()) + ".";
    std::string r = "CREATE OR REPLACE TRIGGER " + schema + trg.QuoteIdent(trg.GetObjName()) + CRLF;
    // Any timing other than BEFORE and INSTEAD OF is written as AFTER.
    r += trg.Timing == baBefore ? "  BEFORE " : trg.Timing == baInsteadOf ? "  INSTEAD OF " : "  AFTER ";
    std::string ev;
    if (trg.Events & I) ev += "INSERT OR ";
    if (trg.Events & U) {
        ev += "UPDATE ";
        if (!trg.UpdateColumns.empty()) {
            ev += " OF ";
            for (size_t i = 0; i < trg.UpdateColumns.size(); ++i) ev += (i ? ", " : "") + trg.QuoteIdent(trg.UpdateColumns[i]);
            ev += " ";
        }
        ev += "OR ";
    }
    if (trg.Events & D) ev += "DELETE OR ";
    // Each event ends in "OR " after a blank, so cutting four characters removes the last " OR ":
    // "UPDATE OR DELETE OR " becomes "UPDATE OR DELETE". The size test keeps an empty event list
    // from underflowing.
    if (ev.size() >= 4) ev.erase(ev.size() - 4);
    r += ev + " ON " + schema + trg.QuoteIdent(trg.OwnName) + CRLF;
    // REFERENCING is written only when at least one alias is present, because the keyword cannot
    // stand alone.
    if (!trg.NewName.empty() || !trg.OldName.empty() || !trg.ParentName.empty()) {
        r += "  REFERENCING";
        if (!trg.NewName.empty()) r += " NEW AS " + trg.NewName;
        if (!trg.OldName.empty()) r += " OLD AS " + trg.OldName;
        if (!trg.ParentName.empty()) r += " PARENT AS " + trg.ParentName;
        r += CRLF;
    }
    if (trg.ForEachRow) r += std::string("  FOR EACH ROW") + CRLF;
    if (trg.ForEachStatement) r += std::string("  FOR EACH STATEMENT") + CRLF;
    if (!trg.WhenClause.empty()) r += "  WHEN " + trg.WhenClause + CRLF;
    return r;
}

// -- the script's layout, views and sequences

std::string TOracleWriter::SequenceCreate(const TGnrData& g) const {
    std::string r = "CREATE SEQUENCE " + (g.GetSchema().empty() ? std::string() : g.QuoteIdent(g.GetSchema()) + ".") +
                    g.QuoteIdent(g.GetObjName());
    // A minimum of 1 is skipped, being Oracle's default for an ascending sequence.
    if (!g.MinValue.empty() && g.MinValue != "1") r += "\r\nminvalue " + g.MinValue;
    if (!g.MaxValue.empty()) r += "\r\nmaxvalue " + g.MaxValue;
    // the start and the step as read, so a sequence made again goes on where it was
    if (!g.StartWith.empty()) r += "\r\nstart with " + g.StartWith;
    if (!g.IncrementBy.empty()) r += "\r\nincrement by " + g.IncrementBy;
    // A cache size takes precedence over NoCache, so the two contradicting options never appear
    // together.
    if (!g.Cache.empty()) r += "\r\ncache " + g.Cache;
    else if (g.NoCache) r += "\r\nnocache";
    if (g.Order) r += "\r\norder";
    if (g.Cycle) r += "\r\ncycle";
    return r;
}

TStrings TOracleWriter::SequenceAlter(const TGnrData& m, const TGnrData& t) const {
    // Each changed property becomes its own ALTER SEQUENCE, and an empty list means nothing
    // compared here differs. The start value is not compared, as a plain ALTER SEQUENCE does not
    // take START WITH.
    TStrings r;
    const std::string head = "ALTER SEQUENCE " + m.QuoteIdent(m.GetObjName());
    // Text values are altered only when the master has one, so a value it lacks leaves the
    // target's in place. The two flags below are compared directly and can be switched either way.
    if (!m.IncrementBy.empty() && m.IncrementBy != t.IncrementBy) r.push_back(head + " increment by " + m.IncrementBy);
    if (!m.MaxValue.empty() && m.MaxValue != t.MaxValue) r.push_back(head + " maxvalue " + m.MaxValue);
    if (m.Cycle != t.Cycle) r.push_back(head + (m.Cycle ? " cycle" : " nocycle"));
    if (m.Order != t.Order) r.push_back(head + (m.Order ? " order" : " noorder"));
    // Turning the cache off is tested first; otherwise a master cache of 50 against 20 gives
    // "cache 50".
    if (m.NoCache && !t.NoCache) r.push_back(head + " nocache");
    else if (!m.Cache.empty() && m.Cache != t.Cache) r.push_back(head + " cache " + m.Cache);
    return r;
}

// -- indexes, domains, roles and grants

// A domain index's type and parameters, compression, logging and table space.
std::string TOracleWriter::IndexTail(const TIdxData& x) const {
    std::string r;
    if (!x.IndexType.empty()) r += "\r\n   INDEXTYPE IS " + x.IndexType;
    if (!x.Parameters.empty()) r += "\r\n   PARAMETERS " + x.Parameters;
    if (x.Compress) r += "\r\nCOMPRESS";
    if (x.NoCompress) r += "\r\nNOCOMPRESS";
    if (x.NoLogging) r += "\r\nNOLOGGING";
    if (!x.TableSpaceName.empty()) r += "\r\nTABLESPACE " + x.TableSpaceName;
    // The base's tail comes after the Oracle clauses.
    return r + TScriptWriter::IndexTail(x);
}

std::string OracleTypeCreate(const TDmnData& dmn) {
    std::string r = "CREATE OR REPLACE TYPE " + dmn.GetObjName();
    if (!dmn.TimeStampText.empty() || !dmn.OidText.empty()) {
        r += CRLF;
        if (!dmn.TimeStampText.empty()) r += "   TIMESTAMP " + QuotedStr(dmn.TimeStampText);
        if (!dmn.OidText.empty()) r += " OID " + QuotedStr(dmn.OidText);
        r += CRLF;
    }
    // Opens the parenthesis, and closes it only when no methods follow. Otherwise it ends in a
    // comma, and the methods text continues the same list and closes it: attributes A and B with
    // one method give "(A, B, method)", spread over lines.
    auto attributes = [](const TFieldList& list, bool close) {
        std::string a = "  (";
        for (size_t i = 0; i < list.size(); ++i) a += (i ? std::string(",") + CRLF + "   " : std::string()) + list[i]->Def();
        return a + (close ? std::string(")") : std::string(",") + CRLF);
    };
    auto methods = [&dmn] {
        std::string m;
        for (size_t i = 0; i < dmn.Members.size(); ++i) m += (i ? std::string(",") + CRLF : std::string()) + dmn.Members[i]->Def();
        return m + ")";
    };
    // A subtype names its parent with UNDER in place of AS OBJECT, so TypeForm is not looked at in
    // this branch.
    if (!dmn.SuperType.empty()) {
        r += " UNDER " + dmn.SuperType + CRLF;
        if (!dmn.Attributes.empty()) r += attributes(dmn.Attributes, dmn.Members.empty());
        if (!dmn.Members.empty()) r += methods();
    } else {
        // The server accepts both IS TABLE OF and AS TABLE OF; the form that was read is kept.
        r += dmn.TypeForm == odIsTable ? " IS " : " AS ";
        switch (dmn.TypeForm) {
            case odObject:
                r += std::string("OBJECT") + CRLF;
                if (!dmn.Attributes.empty()) r += attributes(dmn.Attributes, dmn.Members.empty());
                if (!dmn.Members.empty()) r += methods();
                break;
            // VARRAY and both table forms dereference TypeField, so it must be set for them.
            case odVArray: r += "VARRAY(" + std::to_string(dmn.VArrayLimit) + ") OF " + dmn.TypeField->Def(); break;
            case odAsTable: case odIsTable: r += "TABLE OF " + dmn.TypeField->Def(); break;
            default: break;
        }
    }
    const std::string directive = dmn.Directive.Def();
    if (!directive.empty()) r += std::string(CRLF) + "   " + directive;
    // Attributes added later are written as a second statement in the same text, parted by a
    // semicolon, so the result may hold a CREATE and an ALTER TYPE. The list is always closed
    // here, since no methods follow it.
    if (!dmn.AddedAttributes.empty()) {
        r += std::string(";") + CRLF + CRLF + "ALTER TYPE " + dmn.GetObjName() + " ADD ATTRIBUTE" + CRLF +
             attributes(dmn.AddedAttributes, true);
        if (dmn.Cascade) r += std::string(CRLF) + "   CASCADE";
    }
    return r;
}

std::string TMemberPrcData::Def() const {
    std::string r = "   " + Directive.Def() + "MEMBER " + (IsFunction ? "FUNCTION " : "PROCEDURE ") + GetObjName() +
                    ParamsText;
    // A function's result type is the first entry of OutParams; procedures get no RETURN.
    if (IsFunction && !OutParams.empty()) r += " RETURN " + OutParams.front()->Def();
    return r;
}

std::string OracleGrantDef(const TGntData& gnt) {
    // A stored grant text is used as it stands and wins over the privilege set. Without it, a
    // named object selects the object privileges, and no object name selects the system
    // privileges.
    if (!gnt.GrantText.empty()) return "GRANT " + gnt.GrantText;
    static const std::pair<TGrantPrivilege, const char*> object[] = {
        {gntDelete, "DELETE"}, {gntInsert, "INSERT"},         {gntSelect, "SELECT"},
        {gntUpdate, "UPDATE"}, {gntReferences, "REFERENCES"}, {gntExecute, "EXECUTE"}};
    if (!gnt.GrantObjName.empty()) {
        const std::string p = PrivilegeNames(gnt.Privileges, object, std::size(object));
        // With no object privilege set, the name is granted directly, as for a role: GRANT R TO U
        // instead of GRANT SELECT ON T TO U.
        if (p.empty()) return "GRANT " + gnt.GrantObjName + " TO " + gnt.Grantee;
        return "GRANT " + p + " ON " + gnt.GrantObjName + " TO " + gnt.Grantee;
    }
    static const std::pair<TGrantPrivilege, const char*> system[] = {
        {gntCreateDatabaseLink, "CREATE DATABASE LINK"}, {gntCreateSession, "CREATE SESSION"},
        {gntCreatePublicSynonym, "CREATE PUBLIC SYNONYM"}, {gntCreateSynonym, "CREATE SYNONYM"},
        {gntCreateType, "CREATE TYPE"},                  {gntCreateTable, "CREATE TABLE"},
        {gntCreateView, "CREATE VIEW"},                  {gntCreateTrigger, "CREATE TRIGGER"},
        {gntCreateProcedure, "CREATE PROCEDURE"},        {gntCreateSequence, "CREATE SEQUENCE"},
        {gntCreateIndexType, "CREATE INDEXTYPE"},        {gntDropPublicSynonym, "DROP PUBLIC SYNONYM"},
        {gntDropSynonym, "DROP SYNONYM"},                {gntDropType, "DROP TYPE"},
        {gntDropTable, "DROP TABLE"},                    {gntDropView, "DROP VIEW"},
        {gntDropTrigger, "DROP TRIGGER"},                {gntDropProcedure, "DROP PROCEDURE"},
        {gntDropSequence, "DROP SEQUENCE"},              {gntDropIndexType, "DROP INDEXTYPE"},
        {gntUnlimitedTableSpace, "UNLIMITED TABLESPACE"}, {gntForceAnyTransaction, "FORCE ANY TRANSACTION"}};
    return "GRANT " + PrivilegeNames(gnt.Privileges, system, std::size(system)) + " TO " + gnt.Grantee;
}

// The master's objects go into the target's schema; storage the master does not give is the target's.
void TOracleWriter::AssignDiffs(TCustomObjs& m, TCustomObjs& t) const {
    const TConnectionOptions& c = *t.ConnectionOptions;
    // When database name and host name are equal, no schema is taken from the target and the
    // master's objects keep theirs.
    const std::string schema = c.DatabaseName == c.HostName ? std::string() : c.DatabaseName;
    if (!schema.empty())
        for (TObjList TCustomObjs::*list : {&TCustomObjs::Generators, &TCustomObjs::Tables, &TCustomObjs::Views,
                                            &TCustomObjs::Constraints, &TCustomObjs::Indices, &TCustomObjs::Triggers}) {
            // Every object gets its new schema before the list is rekeyed, because the keys are
            // computed again from the objects; lookups under keys made earlier could otherwise
            // miss.
            for (const auto& e : m.*list) e.obj->SetSchema(schema);
            (m.*list).Rekey([](const TDbObj& o) { return o.ObjKeyDef(); });
        }
    for (TTblData* tm : ObjectsOf<TTblData>(m.Tables)) {
        auto* tt = dynamic_cast<TTblData*>(tm->RefObj);
        // A table with no counterpart in the target has nothing to borrow and keeps its own
        // storage.
        if (!tt) continue;
        tm->TableSpace.AssignDiffs(tt->TableSpace);
        // The name counts only when both sides give one. With USERS on one side and nothing on the
        // other, both are cleared, so this does not show up as a difference. The target's model is
        // changed here as well as the master's.
        if (tm->TableSpaceName.empty() || tt->TableSpaceName.empty()) {
            tm->TableSpaceName.clear();
            tt->TableSpaceName.clear();
        }
    }
}

const TScriptWriter& OracleScriptWriter() {
    // Created at the first call and shared by all callers, who get a reference and must not delete
    // it.
    static const TOracleWriter writer;
    return writer;
}

}  // namespace qx::dbc
