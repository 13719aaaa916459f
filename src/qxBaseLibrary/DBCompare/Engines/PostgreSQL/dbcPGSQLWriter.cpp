// The script writer of PostgreSQL.
#include "dbcPGSQLWriter.h"
#include "dbcScriptWriter.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <tuple>
#include <vector>

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcCompObj.h"
#include "dbcComp_Viw.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Prc.h"
#include "dbcPGSQLParser.h"
#include "dbcComp_Ctr.h"

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Whether a PostgreSQL expression names the column (a name as written, or
// folded to lower case when unquoted); texts are passed over.
bool NamesColumn(const std::string& expr, const std::string& column) {
    const auto word = [](unsigned char ch) { return std::isalnum(ch) || ch == '_' || ch == '$' || ch >= 0x80; };
    for (size_t i = 0; i < expr.size();) {
        const char ch = expr[i];
        if (ch == '\'') {
            for (++i; i < expr.size() && expr[i] != '\''; ++i) {}
            ++i;
        } else if (ch == '"') {
            std::string name;
            for (++i; i < expr.size(); ++i) {
                if (expr[i] == '"') {
                    if (i + 1 < expr.size() && expr[i + 1] == '"') ++i;
                    else break;
                }
                name += expr[i];
            }
            ++i;
            if (name == column) return true;
        } else if (word(static_cast<unsigned char>(ch)) && !std::isdigit(static_cast<unsigned char>(ch))) {
            std::string name;
            for (; i < expr.size() && word(static_cast<unsigned char>(expr[i])); ++i)
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(expr[i])));
            if (name == column) return true;
        } else {
            ++i;
        }
    }
    return false;
}

// A collation as a statement names it: a built-in one by its name, any other with its schema.
std::string PGCollationName(const TDbObj& o, const std::string& collation) {
    const size_t dot = collation.find('.');
    if (dot == std::string::npos) return o.QuoteIdent(collation);
    return o.QuoteIdent(collation.substr(0, dot)) + "." + o.QuoteIdent(collation.substr(dot + 1));
}

}  // namespace

const char* PGSerialBase(const TFldData& f) {
    if (f.FieldType == iftSerial) return "integer";
    if (f.FieldType == iftBigSerial) return "bigint";
    if (f.FieldType == iftDomain && f.DomainSchema == "pg_catalog" && f.DomainName == "smallserial") return "smallint";
    return nullptr;
}

std::string PGIntegerTypeName(const std::string& type) {
    const std::string t = Lower(type);
    if (t == "int" || t == "int4" || t == "integer") return "integer";
    if (t == "int8" || t == "bigint") return "bigint";
    if (t == "int2" || t == "smallint") return "smallint";
    return t;
}

namespace {

// The integer type of the sequence a serial column owns: its own where it has one, else the column's.
std::string PGSequenceType(const TFldData& f) {
    if (!f.SequenceType.empty()) return f.SequenceType;
    const char* serial = PGSerialBase(f);
    return serial ? serial : std::string();
}

// The options of an identity's sequence with the engine's defaults filled in.
struct PGIdentity {
    int64_t start, increment, min, max, cache;
    bool cycle;
    int64_t defaultStart, defaultMin, defaultMax;
};

PGIdentity PGIdentityOf(const TFldData& f) {
    int64_t typeMin = INT64_MIN, typeMax = INT64_MAX;
    // the limits of the sequence's type, which a serial column's sequence may have of its own
    const std::string sequence = PGSequenceType(f);
    if (sequence == "smallint" || (sequence.empty() && (f.FieldType == iftSmallInt || f.FieldType == iftInt2)))
        typeMin = -32768, typeMax = 32767;
    else if (sequence == "integer" || (sequence.empty() && (f.FieldType == iftInteger || f.FieldType == iftInt4)))
        typeMin = INT32_MIN, typeMax = INT32_MAX;
    PGIdentity r{};
    r.increment = f.IdentityIncrement != 0 ? f.IdentityIncrement : 1;
    r.defaultMin = r.increment > 0 ? 1 : typeMin;
    r.defaultMax = r.increment > 0 ? typeMax : -1;
    r.min = f.IdentityMin.value_or(r.defaultMin);
    r.max = f.IdentityMax.value_or(r.defaultMax);
    r.defaultStart = r.increment > 0 ? r.min : r.max;
    r.start = f.IdentitySeed != 0 ? f.IdentitySeed : r.defaultStart;
    r.cache = f.IdentityCache > 0 ? f.IdentityCache : 1;
    r.cycle = f.IdentityCycle;
    return r;
}

}  // namespace

void PGNormalizeIdentity(TFldData& f) {
    const PGIdentity i = PGIdentityOf(f);
    if (i.start == i.defaultStart) f.IdentitySeed = 0;
    if (i.min == i.defaultMin) f.IdentityMin.reset();
    if (i.max == i.defaultMax) f.IdentityMax.reset();
}

namespace {

// The sequence options of an identity that differ from the defaults, as CREATE writes them.
std::string PGIdentityOptions(const TFldData& f) {
    const PGIdentity i = PGIdentityOf(f);
    TStrings o;
    if (i.start != i.defaultStart) o.push_back("start with " + std::to_string(i.start));
    if (i.increment != 1) o.push_back("increment by " + std::to_string(i.increment));
    if (i.min != i.defaultMin) o.push_back("minvalue " + std::to_string(i.min));
    if (i.max != i.defaultMax) o.push_back("maxvalue " + std::to_string(i.max));
    if (i.cache != 1) o.push_back("cache " + std::to_string(i.cache));
    if (i.cycle) o.push_back("cycle");
    return o.empty() ? std::string() : " (" + JoinLines(o, " ") + ")";
}

// The SET clauses of ALTER COLUMN that give t's identity m's options (set: " SET"), or the
// clauses of ALTER SEQUENCE (set: ""); empty when they agree.
std::string PGIdentityAlter(const TFldData& m, const TFldData& t, const std::string& set = " SET") {
    const PGIdentity a = PGIdentityOf(m), b = PGIdentityOf(t);
    std::string r;
    // a serial column's sequence takes the master's type (an identity's follows its column)
    if (set.empty() && PGSequenceType(m) != PGSequenceType(t) && !PGSequenceType(m).empty())
        r += " AS " + PGSequenceType(m);
    if (a.start != b.start) r += set + " START WITH " + std::to_string(a.start);
    if (a.increment != b.increment) r += set + " INCREMENT BY " + std::to_string(a.increment);
    if (a.min != b.min) r += set + " MINVALUE " + std::to_string(a.min);
    if (a.max != b.max) r += set + " MAXVALUE " + std::to_string(a.max);
    if (a.cache != b.cache) r += set + " CACHE " + std::to_string(a.cache);
    if (a.cycle != b.cycle) r += a.cycle ? set + " CYCLE" : set + " NO CYCLE";
    return r;
}

// The schema and name the server gives the sequence it makes for a serial or identity
// column: table_column_seq in the table's schema.
std::pair<std::string, std::string> PGMadeSequence(const TFldData& f) {
    const TDbObj* t = f.OwnerObj;
    const std::string schema = t && !t->GetSchema().empty() ? t->GetSchema() : std::string("public");
    return {schema, (t ? t->GetObjName() : f.TableName) + "_" + f.GetObjName() + "_seq"};
}

// The sequence a serial or identity column owns, schema and name: as read, or the one
// the server makes.
std::pair<std::string, std::string> PGOwnedSequence(const TFldData& f) {
    if (!f.Generator->GetObjName().empty())
        return {f.Generator->GetSchema().empty() ? std::string("public") : f.Generator->GetSchema(),
                f.Generator->GetObjName()};
    return PGMadeSequence(f);
}

std::string PGOwnedSequenceName(const TFldData& f) {
    const auto [schema, name] = PGOwnedSequence(f);
    return PGSQLQuoteIdent(schema) + "." + PGSQLQuoteIdent(name);
}

// A statement run on the sequence the column owns, whatever its name: text follows
// "ALTER SEQUENCE <sequence>".
std::string PGAlterOwnedSequence(const TFldData& f, const std::string& text) {
    const TDbObj* t = f.OwnerObj;
    const std::string table = t ? t->GetObjFullName() : f.QuoteIdent(f.TableName);
    return "DO $qx$BEGIN EXECUTE 'ALTER SEQUENCE ' || pg_catalog.pg_get_serial_sequence(" + QuotedStr(table) + ", " +
           QuotedStr(f.GetObjName()) + ") || " + QuotedStr(text) + "; END$qx$";
}

// Whether a default draws from the sequence: nextval('schema.name'::regclass).
bool PGDrawsFrom(const std::string& def, const std::string& sequence) {
    return def == "nextval(" + QuotedStr(sequence) + "::regclass)";
}

// The engine's texts of the model's objects.
// The type alone as PostgreSQL writes it (sizes, precisions, time zone,
// array brackets); a built-in type of schema pg_catalog under its spelling.
std::string PGTypeText(const TFldData& f);
std::string PGColumnType(const TFldData& f);
std::string PGRoutineDef(const TPrcData& p, const std::string& body);
std::string PGTriggerHeader(const TTrgData& t);
std::string PGTypeCreate(const TDmnData& d);
bool PGConstraintNameGenerated(const TCtrData& c);

class TPGSQLWriter : public TScriptWriter {
public:
    bool HasConversionsAndOperators() const override { return true; }
    bool KeysWithSchema() const override { return true; }
    bool DropsTriggersOfDroppedObject() const override { return true; }
    // the privileges the grantee passed on go with them
    std::string GrantableRevokeTail() const override { return " CASCADE"; }
    std::string DescriptionDef(const TDbObj& o) const override;
    std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const override;
    std::string ColumnType(const TFldData& f) const override { return PGColumnType(f); }
    void AlterColumn(TColumnChange& c) const override;
    // as the master's type holds it (its cast), in the master's collation
    std::string ValueAsMasterHolds(const TFldData& m, const TFldData& t, const std::string& qualified) const override;
    std::string RoutineKey(const TPrcData& p) const override;
    std::string RoutineParams(const TPrcData& p, bool withReturns) const override;
    std::string RoutineCreate(const TPrcData& p) const override { return "CREATE " + PGRoutineDef(p, p.Body); }
    // ALTER FUNCTION takes no body: the new text replaces the old
    std::string RoutineAlter(const TPrcData& p) const override { return "CREATE OR REPLACE " + PGRoutineDef(p, p.Body); }
    std::string RoutineEmpty(const TPrcData& p) const override { return "CREATE " + PGRoutineDef(p, p.EmptyBody()); }
    std::string RoutineDrop(const TPrcData& p) const override;
    bool ReplaceRoutine(TCustomDBComparer& cmp, TPrcData& M, TPrcData& T) const override;
    std::string RoutineChangeRefused(TCustomDBComparer& cmp, const TPrcData& M, const TPrcData& T) const override;
    std::string DomainCreate(const TDmnData& d) const override;
    std::string DomainDrop(const TDmnData& d) const override {
        return (PGTypeOptions(d).IsType ? "DROP TYPE " : "DROP DOMAIN ") + d.GetObjFullName();
    }
    std::string TriggerHeader(const TTrgData& t) const override { return PGTriggerHeader(t); }
    std::string TriggerDrop(const TTrgData& t) const override {
        return "DROP TRIGGER " + t.QuoteIdent(t.GetObjName()) + " ON " + t.QuoteIdent(t.GetSchema()) + "." +
               t.QuoteIdent(t.OwnName);
    }
    void IndexNames(const TIdxData&, const std::string& schema, std::string&, std::string& table) const override {
        table = schema + table;
    }
    std::string IndexDrop(const TIdxData& x) const override {
        return "DROP INDEX " + x.QuoteIdent(x.GetSchema()) + "." + x.QuoteIdent(x.GetObjName());
    }
    std::string ViewCreate(const TViwData& v) const override { return "CREATE VIEW " + v.GetObjFullName() + ViewTail(v); }
    void ScriptHeader(TObjs& o, TStrings& s) const override;
    // a schema object under its schema, public when none is named; a column under its name
    // a trigger's name is its table's own: the key holds the table
    std::string ObjectKey(const TDbObj& o) const override {
        if (dynamic_cast<const TFldData*>(&o)) return o.GetObjName();
        const std::string schema = o.GetSchema().empty() ? std::string("public") : o.GetSchema();
        if (const auto* t = dynamic_cast<const TTrgData*>(&o)) return KeyJoin({schema, t->OwnName, o.GetObjName()});
        return KeyJoin({schema, o.GetObjName()});
    }
    // -- constraints
    // a check's or foreign key's name is its table's own: a named key holds the table
    std::string ConstraintKey(const TCtrData& c) const override {
        if (c.GetObjName().empty()) return TScriptWriter::ConstraintKey(c);
        return KeyJoin({c.GetSchema().empty() ? std::string("public") : c.GetSchema(), c.TblName, c.GetObjName()});
    }
    bool ConstraintNameGenerated(const TCtrData& c) const override { return PGConstraintNameGenerated(c); }
    std::string ConstraintTable(const TCtrData& c) const override { return SchemaQualified(c, c.GetSchema(), c.TblName); }
    // the referenced table's own schema, else the key's
    std::string ReferencedTable(const TCtrData& c) const override {
        return SchemaQualified(c, c.RefSchema.empty() ? c.GetSchema() : c.RefSchema, c.RefTblName);
    }

    // -- tables and columns
    // a domain and a computed column too: the type as the catalogue spells it
    std::string ColumnTypeText(const TFldData& f) const override { return PGTypeText(f); }
    std::string ColumnAdd(const TFldData& f) const override {
        return "ALTER TABLE " + SchemaTable(f) + " ADD " + f.Def();
    }
    // a serial or identity column with the sequence it owns, its name and a serial's options
    std::string ColumnCompareDef(const TFldData& f) const override {
        std::string r = ColumnDef(f);
        if (!f.ParentTable() || f.ParamType != ioUnknown) return r;
        if (PGSerialBase(f))
            return r + " sequence " + PGOwnedSequenceName(f) +
                   (f.SequenceType.empty() ? std::string() : " as " + f.SequenceType) + PGIdentityOptions(f);
        if (f.Identity) return r + " sequence " + PGOwnedSequenceName(f);
        return r;
    }
    TStrings AfterColumnMade(const TFldData& f, bool newTable) const override;
    std::string DropColumn(const TFldData& f, const std::string&, const std::string& col) const override {
        return TScriptWriter::DropColumn(f, SchemaTable(f), col);
    }
    bool HasSchemas() const override { return true; }
    bool BuiltInSchema(const TDbObj& s) const override { return s.GetObjName() == "public"; }
    bool DescribesSchema(const TDbObj& s) const override { return !BuiltInSchema(s); }
    // a column the target dropped is made again whole from the master
    bool AltersOnlyKeptColumns() const override { return true; }
    // a serial column numbers the rows
    bool FillsAddedColumn(const TFldData& f) const override {
        return TScriptWriter::FillsAddedColumn(f) || PGSerialBase(f) != nullptr;
    }
    bool AddsGeneratedColumnsLast() const override { return true; }

    // -- routines and triggers
    bool RoutineCreatedWhole() const override { return true; }
    // COMMENT ON FUNCTION and TRIGGER
    bool DescribesRoutines() const override { return true; }
    // a function a view uses is not dropped: the view goes first
    bool ViewsBlockRoutineDrop() const override { return true; }
    // CREATE OR REPLACE: a trigger is not altered
    std::string TriggerAlter(const TTrgData& t) const override { return "CREATE OR REPLACE " + t.Def().substr(7); }
    // a PostgreSQL trigger only names its function: there is no body to empty
    std::string TriggerEmptyBody(const TTrgData& t) const override { return t.Body; }

    // -- the script's layout, views and sequences
    std::string OwnerAlter(const TDbObj& o) const override;

    // -- indexes, domains, roles and grants
    std::string IndexColumns(const TIdxData& x) const override {
        return (x.IndexType.empty() ? std::string() : " USING " + x.IndexType) + TScriptWriter::IndexColumns(x);
    }
    void AlterDomain(TCustomDBComparer& cmp, TDmnData& M, TDmnData& T) const override;
    std::string TableChangeRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData* t) const override;
    void ComparisonHeader(TCustomDBComparer& cmp, TCustomSQLExec& exec, TCustomObjs& t) const override;
    void ComparisonWarnings(TCustomDBComparer& cmp) const override;
};

// How the server turns a value of one type into another.
enum class TPGCast {
    Unknown,     // not to be asked (no server, or a type the script makes)
    Assignment,  // by itself, as ALTER COLUMN ... TYPE does without USING
    Explicit,    // only when cast: USING col::type
    None
};

bool PGStringType(const std::string& type) {
    const std::string t = type.substr(0, type.find('('));
    return t == "text" || t == "character varying" || t == "varchar" || t == "character" || t == "char" ||
           t == "bpchar" || t == "name";
}

// The target's server asked: the assignment cast as ALTER COLUMN ... TYPE applies
// it (the parameter of a prepared statement takes the same one), then a cast.
// A type the server does not know yet (the script makes it) takes the rules of
// the I/O conversions: into a string type by itself, out of one when cast.
TPGCast PGCastOf(TCustomSQLExec* exec, const std::string& from, const std::string& to) {
    if (from == to) return TPGCast::Assignment;
    TTargetSession server(exec);
    const auto known = server.Ask("SELECT (pg_catalog.to_regtype(" + QuotedStr(from) +
                                  ") IS NOT NULL AND pg_catalog.to_regtype(" + QuotedStr(to) + ") IS NOT NULL)::int");
    if (known && *known == "1") {
        bool assignment = false;
        if (server.Ask("PREPARE qx_cast_probe(" + to + ") AS SELECT $1", false)) {
            assignment = server.Ask("EXECUTE qx_cast_probe(NULL::" + from + ")").has_value();
            server.Ask("DEALLOCATE qx_cast_probe", false);
        }
        if (assignment) return TPGCast::Assignment;
        return server.Ask("SELECT NULL::" + from + "::" + to).has_value() ? TPGCast::Explicit : TPGCast::None;
    }
    if (PGStringType(to)) return TPGCast::Assignment;
    if (PGStringType(from)) return TPGCast::Explicit;
    return TPGCast::Unknown;
}

// The type a column is altered to or from: a serial column's integer type.
std::string PGAlterType(const TFldData& f) {
    const char* serial = PGSerialBase(f);
    return serial ? serial : f.FieldTypeDef();
}

std::string TPGSQLWriter::ValueAsMasterHolds(const TFldData& m, const TFldData& t, const std::string& qualified) const {
    // a type that differs only in its length or precision compares its values alike
    const auto base = [](const std::string& type) { return type.substr(0, type.find('(')); };
    const std::string mType = PGAlterType(m);
    std::string v = base(mType) != base(PGAlterType(t)) ? "(" + qualified + ")::" + mType : qualified;
    if (m.Collation != t.Collation)
        v = "(" + v + ") COLLATE " + (m.Collation.empty() ? std::string("pg_catalog.\"default\"") : PGCollationName(m, m.Collation));
    return v;
}

}  // namespace

std::string TPGSQLWriter::QuoteIdent(const std::string& name, const TEngineOptionSet&) const {
    return PGSQLQuoteIdent(name);
}

void TPGSQLWriter::AlterColumn(TColumnChange& c) const {
    TFldData& M = c.M;
    TFldData& T = c.T;
    const std::string qtbl = c.Q(c.tbl), qcol = c.Q(c.col);
    const bool defDiff = M.GetDefValue() != T.GetDefValue();
    const std::string head = "ALTER TABLE " + c.table.GetObjFullName() + " ALTER COLUMN " + qcol;
    if (M.GenerationExpr != T.GenerationExpr) {
        if (M.GenerationExpr.empty()) {
            // the computed values stay as stored ones
            T.DoBeforeDrop();
            c.Add(head + " DROP EXPRESSION");
        } else {
            // no statement changes what a column is generated from: it goes and comes back
            if (T.GenerationExpr.empty())
                AddCannotBeDone(c.cmp, "Column " + c.table.GetObjFullName() + "." + c.col +
                                           " becomes a generated column: its stored values are lost");
            T.DropDependDef();
            M.SetObjCreated(false);
            M.CreateDependDef();
            return;
        }
    }
    // serial types are an integer type and a default from a sequence the column owns
    const char* mSerial = PGSerialBase(M);
    const char* tSerial = PGSerialBase(T);
    const std::string mType = PGAlterType(M);
    const std::string tType = PGAlterType(T);
    const std::string table = c.table.GetObjFullName();
    // the sequence a serial column owns, as the server finds it
    const std::string owned = "pg_catalog.pg_get_serial_sequence(" + QuotedStr(table) + ", " +
                              QuotedStr(c.col) + ")";
    if (mType != tType || M.Collation != T.Collation) {
        T.DoBeforeDrop();
        // a stored generated column that reads this one goes before and comes back after
        std::vector<TFldData*> generated;
        if (TTblData* tt = T.ParentTable())
            for (auto& g : tt->Columns)
                if (g.get() != &T && g->GetObjCreated() && !g->GenerationExpr.empty() &&
                    NamesColumn(g->GenerationExpr, T.GetObjName()))
                    generated.push_back(g.get());
        for (TFldData* g : generated) g->DropDependDef();
        // a type the server does not take by itself is cast; the old default, which it would
        // have to take so too, goes first and the master's comes after
        const bool cast = mType != tType && PGCastOf(c.exec, tType, mType) == TPGCast::Explicit;
        if (cast && !T.GetDefValue().empty()) {
            c.Add(head + " DROP DEFAULT");
            T.DefaultValue.clear();
        }
        // a new collation is written with the type; the server rebuilds the indexes on the column
        c.Add(head + " TYPE " + mType +
              (M.Collation != T.Collation
                   ? " COLLATE " + (M.Collation.empty() ? std::string("pg_catalog.\"default\"") : PGCollationName(M, M.Collation))
                   : std::string()) +
              (cast ? " USING " + qcol + "::" + mType : std::string()));
        for (TFldData* g : generated)
            if (TFldData* mg = FindField(c.table.Columns, g->GetObjName())) {
                mg->SetObjCreated(false);
                mg->CreateDependDef();
            }
    }
    // the master's default still draws from the sequence the column owns: it stays, owned by no column
    const bool letGo = tSerial && !mSerial && !M.Identity && PGDrawsFrom(M.GetDefValue(), PGOwnedSequenceName(T));
    if (tSerial && !mSerial) {
        if (letGo) {
            // the master's default still draws from it: the sequence stays, owned by no column
            c.Add("ALTER SEQUENCE " + PGOwnedSequenceName(T) + " OWNED BY NONE");
        } else {
            // the column's sequence goes with its default
            c.Add(head + " DROP DEFAULT");
            c.Add("DO $qx$BEGIN EXECUTE 'DROP SEQUENCE ' || " + owned + "; END$qx$");
        }
    }
    if (T.Identity && !M.Identity) c.Add(head + " DROP IDENTITY");
    if ((defDiff || M.GetDefValue() != T.GetDefValue()) && !mSerial && !letGo && (!M.GetDefValue().empty() || !tSerial)) {
        T.DoBeforeDrop();
        // a function the default calls is made first
        CreateRoutinesUsedBy(M);
        c.Add(head + (M.GetDefValue().empty() ? std::string(" DROP DEFAULT") : " SET DEFAULT " + M.GetDefValue()));
    }
    if (M.Nullable != T.Nullable) {
        T.DoBeforeDrop();
        c.Add(head + (M.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
    }
    // a new sequence numbers on after the rows the table holds
    const std::string restart = "COALESCE((SELECT max(" + qcol + ") FROM " + table + "), 0) + 1";
    if (mSerial && !tSerial) {
        const std::string seq = PGOwnedSequenceName(M);
        const PGIdentity o = PGIdentityOf(M);
        // every option, as the sequence may have been made with others
        const std::string options = " AS " + PGSequenceType(M) + " START WITH " + std::to_string(o.start) +
                                    " INCREMENT BY " + std::to_string(o.increment) + " MINVALUE " +
                                    std::to_string(o.min) + " MAXVALUE " + std::to_string(o.max) + " CACHE " +
                                    std::to_string(o.cache) + (o.cycle ? " CYCLE" : " NO CYCLE");
        if (!T.Identity && PGDrawsFrom(T.GetDefValue(), seq)) {
            // the target's default draws from the sequence already: the column takes it over
            c.Add("ALTER SEQUENCE " + seq + options + " OWNED BY " + table + "." + qcol);
        } else {
            if (!T.GetDefValue().empty()) c.Add(head + " DROP DEFAULT");
            c.Add("CREATE SEQUENCE " + seq + options + " OWNED BY " + table + "." + qcol);
            c.Add("DO $qx$BEGIN PERFORM pg_catalog.setval(" + QuotedStr(seq) + ", " + restart +
                  ", false); END$qx$");
            c.Add(head + " SET DEFAULT nextval(" + QuotedStr(seq) + "::regclass)");
        }
    }
    if (mSerial && tSerial)
        if (const std::string set = PGIdentityAlter(M, T, ""); !set.empty()) c.Add(PGAlterOwnedSequence(T, set));
    // the sequence a column keeps goes under the master's name
    if ((mSerial && tSerial) || (M.Identity && T.Identity)) {
        const auto [mSchema, mName] = PGOwnedSequence(M);
        const auto [tSchema, tName] = PGOwnedSequence(T);
        if (mSchema != tSchema) c.Add(PGAlterOwnedSequence(T, " SET SCHEMA " + PGSQLQuoteIdent(mSchema)));
        if (mName != tName) c.Add(PGAlterOwnedSequence(T, " RENAME TO " + PGSQLQuoteIdent(mName)));
    }
    if (M.Identity && !T.Identity) {
        const char* how = M.Generated == 'A' ? " ADD GENERATED ALWAYS AS IDENTITY" : " ADD GENERATED BY DEFAULT AS IDENTITY";
        c.Add(head + how + PGIdentityOptions(M));
        c.Add("DO $qx$BEGIN EXECUTE " + QuotedStr("ALTER TABLE " + table + " ALTER COLUMN " + qcol + " RESTART WITH ") +
              " || (" + restart + "); END$qx$");
    } else if (M.Identity && T.Identity) {
        if (M.Generated != T.Generated)
            c.Add(head + (M.Generated == 'A' ? " SET GENERATED ALWAYS" : " SET GENERATED BY DEFAULT"));
        // the options only: the numbering goes on where it is
        if (const std::string set = PGIdentityAlter(M, T); !set.empty()) c.Add(head + set);
    }
}

// The sequence the server made for a serial or identity column takes the master's name
// and a serial's options; a new table's numbering starts at its start.
TStrings TPGSQLWriter::AfterColumnMade(const TFldData& f, bool newTable) const {
    TStrings r;
    const bool serial = PGSerialBase(f) != nullptr;
    if (!f.ParentTable() || f.ParamType != ioUnknown || (!serial && !f.Identity)) return r;
    if (serial) {
        TFldData plain(f.Objs);
        plain.FieldType = f.FieldType;
        plain.DomainName = f.DomainName;
        plain.DomainSchema = f.DomainSchema;
        std::string set = PGIdentityAlter(f, plain, "");
        if (!set.empty() && newTable && PGIdentityOf(f).start != PGIdentityOf(plain).start) set += " RESTART";
        if (!set.empty()) r.push_back(PGAlterOwnedSequence(f, set));
    }
    if (!f.Generator->GetObjName().empty()) {
        const auto [schema, name] = PGOwnedSequence(f);
        const auto [madeSchema, made] = PGMadeSequence(f);
        if (schema != madeSchema) r.push_back(PGAlterOwnedSequence(f, " SET SCHEMA " + PGSQLQuoteIdent(schema)));
        if (name != made) r.push_back(PGAlterOwnedSequence(f, " RENAME TO " + PGSQLQuoteIdent(name)));
    }
    return r;
}

// A type the server has no cast for, and a type the model leaves out (a range or
// base type, an extension's) that the target lacks, are refused before any
// statement.
std::string TPGSQLWriter::TableChangeRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData* t) const {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    const std::string table = (m.GetSchema().empty() ? std::string("public") : m.GetSchema()) + "." + m.GetObjName();
    for (const auto& mc : m.Columns) {
        const TFldData* tc = t ? FindField(t->Columns, mc->GetObjName()) : nullptr;
        // a default drawing on a stand-alone sequence (left out, never made) the target lacks
        const std::string def = mc->GetDefValue();
        if (!PGSerialBase(*mc) && def.rfind("nextval('", 0) == 0 && (!tc || tc->GetDefValue() != def)) {
            const size_t end = def.find('\'', 9);
            const std::string sequence = end == std::string::npos ? std::string() : def.substr(9, end - 9);
            const std::string there =
                "SELECT (pg_catalog.to_regclass(" + QuotedStr(sequence) + ") IS NOT NULL)::int";
            if (!sequence.empty() && TTargetSession(exec).Ask(there) == std::optional<std::string>("0"))
                return "column " + table + "." + mc->GetObjName() + " draws on sequence " + sequence +
                       ", which the target lacks and the comparer leaves out";
        }
        const std::string to = PGAlterType(*mc);
        if (tc && PGAlterType(*tc) == to) continue;
        const std::string column = "column " + table + "." + mc->GetObjName();
        // a type named without its schema is a built-in one (texts are read under an empty search path)
        if (mc->FieldType == iftDomain && !mc->DomainSchema.empty() && mc->DomainSchema != "pg_catalog" && master &&
            !master->Domains.Find(master->KeyOf(mc->DomainSchema, mc->DomainName))) {
            const std::string type = mc->DomainSchema + "." + mc->DomainName;
            if (TTargetSession(exec).Ask("SELECT (pg_catalog.to_regtype(" + QuotedStr(type) + ") IS NOT NULL)::int") ==
                std::optional<std::string>("0"))
                return column + " is of type " + type + ", which the comparer leaves out and the target lacks";
        }
        if (!tc) continue;
        const std::string from = PGAlterType(*tc);
        if (PGCastOf(exec, from, to) == TPGCast::None)
            return column + ": PostgreSQL has no cast from " + from + " to " + to;
    }
    return {};
}

// A function is filed under its schema, name and the types of its arguments.
std::string TPGSQLWriter::RoutineKey(const TPrcData& p) const {
    std::string r = PGObjKey(p.GetSchema(), p.GetObjName()) + "(";
    // OUT parameters are not part of a function's identity
    bool first = true;
    for (const auto& a : p.InParams) {
        if (a->ParamType == ioOut) continue;
        r += (first ? "" : ", ") + Lower(a->FieldTypeDef());
        first = false;
    }
    return r + ")";
}

std::string TPGSQLWriter::RoutineParams(const TPrcData& p, bool withReturns) const {
    static const char* const dirs[] = {"", "in ", "out ", "inout "};
    std::string r = "(";
    for (size_t i = 0; i < p.InParams.size(); ++i) {
        const TFldData& f = *p.InParams[i];
        if (i) r += std::string(",") + CRLF;
        r += dirs[f.ParamType];
        if (!f.GetObjName().empty()) r += p.QuoteIdent(f.GetObjName()) + " ";
        r += f.FieldTypeDef();
        if (!f.DefaultValue.empty()) r += " DEFAULT " + f.DefaultValue;
    }
    r += ")";
    if (withReturns && !p.OutParams.empty())
        r += std::string(CRLF) + "RETURNS " + (p.ReturnsSetOf ? "SETOF " : "") + p.OutParams.front()->FieldTypeDef();
    return r;
}

// Named by the types of its arguments: DROP FUNCTION takes no names' defaults, and OUT ones are no part of it.
std::string TPGSQLWriter::RoutineDrop(const TPrcData& p) const {
    TStrings types;
    for (const auto& a : p.InParams)
        if (a->ParamType != ioOut) types.push_back(a->FieldTypeDef());
    return "DROP FUNCTION " + p.QuoteIdent(p.GetSchema()) + "." + p.QuoteIdent(p.GetObjName()) + "(" +
           JoinLines(types, ", ") + ")";
}

// CREATE OR REPLACE cannot give a function another result, rename its input
// parameters, drop their defaults or change its OUT ones: such a function is
// dropped, with the views, triggers, checks and column defaults that use it,
// and made again; the views, triggers and checks are made again by their
// steps, a default by the column step once the function is there.
bool TPGSQLWriter::ReplaceRoutine(TCustomDBComparer& cmp, TPrcData& M, TPrcData& T) const {
    if (M.ParamDef(true) == T.ParamDef(true)) return false;
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (exec)
        exec->AddComment(GenCommentText(cmp.DatabaseType, "Drop and make again " + T.GetObjName() +
                                                              ": its parameters or its result change"));
    for (size_t i = 0; i < T.UsedBy.size(); ++i) {
        TDbObj* d = T.UsedBy[i]->DependObj;
        if (!d || d == &T || !d->GetObjCreated()) continue;
        if (auto* v = dynamic_cast<TViwData*>(d)) {
            v->DropDependDef();
            v->CurrentDefinition.clear();
        } else if (auto* tr = dynamic_cast<TTrgData*>(d)) {
            tr->DropDependDef();
            if (auto* mt = dynamic_cast<TTrgData*>(tr->RefObj)) mt->SetRestoreBody(true);
        } else if (auto* c = dynamic_cast<TCtrData*>(d)) {
            c->DropDependDef();
            if (c->RefObj) c->RefObj->SetObjCreated(false);
        } else if (auto* f = dynamic_cast<TFldData*>(d); f && f->ParentTable() && !f->GetDefValue().empty()) {
            if (exec)
                exec->Add("ALTER TABLE " + f->OwnerObj->GetObjFullName() + " ALTER COLUMN " +
                              f->QuoteIdent(f->GetObjName()) + " DROP DEFAULT",
                          stStatement, f->GetObjName(), dboField, odbAlter, f->TableName);
            f->DefaultValue.clear();
        }
    }
    T.DropDependDef();
    return true;
}

// A function that must be dropped to change (ReplaceRoutine) while an index the comparer
// leaves out (on an expression or with a condition) uses it: the index would go with it and
// is never made again, and PostgreSQL refuses the drop without CASCADE.
std::string TPGSQLWriter::RoutineChangeRefused(TCustomDBComparer& cmp, const TPrcData& M, const TPrcData& T) const {
    if (M.ParamDef(true) == T.ParamDef(true)) return {};
    const std::string drop = RoutineDrop(T);
    const std::string signature = drop.substr(drop.find(' ', 5) + 1);  // after DROP FUNCTION
    const auto users = TTargetSession(cmp.GetSQLExec())
                           .Ask("SELECT string_agg(n.nspname || '.' || c.relname, ', ' ORDER BY c.relname) FROM "
                                "pg_catalog.pg_depend d JOIN pg_catalog.pg_class c ON c.oid = d.objid JOIN "
                                "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE d.classid = "
                                "'pg_catalog.pg_class'::regclass AND c.relkind IN ('i', 'I') AND d.refclassid = "
                                "'pg_catalog.pg_proc'::regclass AND d.refobjid = " +
                                QuotedStr(signature) + "::regprocedure");
    if (!users || users->empty()) return {};
    return "function " + signature + " is dropped to change its parameters or its result, and index " + *users +
           ", which the comparer leaves out, uses it";
}

namespace {

std::string PGRoutineDef(const TPrcData& p, const std::string& body) {
    std::string r = p.KindWord() + (p.GetSchema().empty() ? std::string() : p.QuoteIdent(p.GetSchema()) + ".") +
                    p.QuoteIdent(p.GetObjName()) + p.ParamDef(true) + CRLF + "AS ";
    if (!body.empty()) {
        std::string tag = "$$";
        for (int n = 0; body.find(tag) != std::string::npos; ++n) tag = "$qx" + std::to_string(n) + "$";
        r += tag + body + tag;
    }
    else r += QuotedStr(p.ExternalFile) + ", " + QuotedStr(p.ExternalSymbol);
    if (!p.Language.empty()) r += std::string(CRLF) + "LANGUAGE " + QuotedStr(p.Language);
    if (!p.Volatility.empty()) r += " " + p.Volatility;
    if (p.IsStrict) r += " STRICT";
    if (!p.Attributes.empty()) r += " " + p.Attributes;
    return r;
}

}  // namespace

// A domain with its named checks, or a type.
std::string TPGSQLWriter::DomainCreate(const TDmnData& d) const {
    if (PGTypeOptions(d).IsType) return PGTypeCreate(d);
    std::string r = "CREATE DOMAIN " + d.GetObjFullName() + " " + d.TypeField->Def();
    for (const auto& [name, expr] : d.Checks) r += " CONSTRAINT " + d.QuoteIdent(name) + " CHECK " + expr;
    return r;
}

void TPGSQLWriter::ScriptHeader(TObjs& o, TStrings& s) const {
    const TConnectionOptions& c = *o.ConnectionOptions;
    if (!c.DatabaseName.empty()) s.push_back("/* Database: " + c.DatabaseName + " */");
}

namespace {

std::string PGTypeText(const TFldData& f) {
    std::string r;
    if (f.FieldType == iftDomain) {
        if (f.DomainSchema == "pg_catalog") r = f.DomainName;
        else if (!f.DomainSchema.empty()) r = f.QuoteIdent(f.DomainSchema) + "." + f.QuoteIdent(f.DomainName);  // with its schema when read with one
        else r = f.QuoteIdent(f.DomainName);
    } else {
        r = Lower(FieldTypeName(f.FieldType));
        if ((f.FieldType == iftVarchar || f.FieldType == iftChar || f.FieldType == iftBit || f.FieldType == iftVarBit) &&
            f.CharLength > 0)
            r += Paren(f.CharLength);
        if ((f.FieldType == iftNumeric || f.FieldType == iftDecimal) && f.Precision != 0) r += PrecScale(f);
        // seconds keep six digits unless told otherwise
        if ((f.FieldType == iftTime || f.FieldType == iftTimeStamp || f.FieldType == iftTimeTZ ||
             f.FieldType == iftTimeStampTZ || f.FieldType == iftInterval) && f.Precision != 6)
            r += Paren(f.Precision);
        if (f.FieldType == iftTimeTZ || f.FieldType == iftTimeStampTZ) r += " with time zone";
    }
    for (const auto& b : f.ArrayBounds) r += std::string("[") + (b.second ? std::to_string(b.second) : std::string()) + "]";
    return r;
}

std::string PGColumnType(const TFldData& f) {
    std::string r = PGTypeText(f);
    if (f.FieldType != iftDomain) {
        if (!f.CharSet.empty()) r += " character set " + f.CharSet;
        if (!f.Collation.empty()) r += " collate " + PGCollationName(f, f.Collation);
    }
    if (!f.Nullable) r += " not null";
    const std::string def = f.GetDefValue();
    if (f.Identity)
        r += (f.Generated == 'A' ? " generated always as identity" : " generated by default as identity") +
             PGIdentityOptions(f);
    else if (!f.GenerationExpr.empty()) r += " generated always as " + f.GenerationExpr + " stored";
    else if (!def.empty()) r += " default " + def;
    if (!f.CheckExpr.empty()) r += " check " + f.CheckExpr;
    return r;
}

}  // namespace

// -- constraints

namespace {

bool PGConstraintNameGenerated(const TCtrData& c) {
    std::string want = c.TblName + "_";
    switch (c.CtType) {
        case ctPKey: want += "pkey"; break;
        case ctFKey:
            for (const auto& f : c.Fields) want += f + "_";
            want += "fkey";
            break;
        case ctCheck: want += "check"; break;
        default: break;
    }
    return c.GetObjName() == want;
}

}  // namespace

// -- routines and triggers

namespace {

std::string PGTriggerHeader(const TTrgData& t) {
    std::string r = "CREATE TRIGGER " + t.QuoteIdent(t.GetObjName()) + CRLF;
    r += std::string(t.Timing == baBefore ? "  BEFORE" : t.Timing == baInsteadOf ? "  INSTEAD OF" : "  AFTER") + " ";
    std::string ev = EventsOr(t.Events & ~kPgTruncateEvent);
    if (!t.UpdateColumns.empty()) {
        std::string cols;
        for (const auto& c : t.UpdateColumns) cols += (cols.empty() ? "" : ", ") + t.QuoteIdent(c);
        const size_t at = ev.find("UPDATE");
        if (at != std::string::npos) ev.insert(at + 6, " OF " + cols);
    }
    if (t.Events & kPgTruncateEvent) ev += ev.empty() ? "TRUNCATE" : " OR TRUNCATE";
    r += ev + CRLF;
    r += "  ON " + t.QuoteIdent(t.GetSchema()) + "." + t.QuoteIdent(t.OwnName) + CRLF;
    if (t.ForEachRow) r += std::string("  FOR EACH ROW") + CRLF;
    if (t.ForEachStatement) r += std::string("  FOR EACH STATEMENT") + CRLF;
    if (!t.WhenClause.empty()) r += "  WHEN " + t.WhenClause + CRLF;
    return r;
}

}  // namespace

// -- the script's layout, views and sequences

std::string TPGSQLWriter::OwnerAlter(const TDbObj& o) const {
    if (o.OwnerName.empty()) return {};
    std::string what;
    switch (o.KindCode) {
        case kcTable: what = "ALTER TABLE"; break;
        case kcDomain: what = PGTypeOptions(static_cast<const TDmnData&>(o)).IsType ? "ALTER TYPE" : "ALTER DOMAIN"; break;
        case kcProcedure: what = "ALTER FUNCTION"; break;
        case kcOperator: what = "ALTER OPERATOR"; break;
        case kcOperatorClass: what = "ALTER OPERATOR CLASS"; break;
        case kcView: what = "ALTER VIEW"; break;
        default:
            if (dynamic_cast<const TSchData*>(&o) && !BuiltInSchema(o)) what = "ALTER SCHEMA";
            break;
    }
    if (what.empty()) return {};
    // an operator is named with its argument types, a class with its index method
    std::string name = o.GetObjFullName();
    if (auto* op = dynamic_cast<const TOprData*>(&o))
        name = o.QuoteIdent(op->GetSchema()) + "." + op->GetObjName() + " " + op->ParamDef();
    else if (auto* oc = dynamic_cast<const TOpcData*>(&o); oc && !oc->IndexMethod.empty())
        name += " USING " + oc->IndexMethod;
    return what + " " + name + " OWNER TO " + o.OwnerName;
}

// -- indexes, domains, roles and grants

TPGTypeOptions::TPGTypeOptions(TDmnData* owner)
    : Owner(owner), Element(std::make_unique<TFldData>(owner ? owner->Objs : nullptr)) {}

TPGTypeOptions::~TPGTypeOptions() { CompositeAttributes.clear(); }

TPGTypeOptions& PGTypeOptions(TDmnData& d) {
    if (auto* o = dynamic_cast<TPGTypeOptions*>(d.EngineData.get())) return *o;
    auto made = std::make_unique<TPGTypeOptions>(&d);
    TPGTypeOptions& r = *made;
    d.EngineData = std::move(made);
    return r;
}

const TPGTypeOptions& PGTypeOptions(const TDmnData& d) { return EngineDataOf<TPGTypeOptions>(d.EngineData); }

std::string TPGTypeOptions::Def() const {
    if (IsEnum) {
        TStrings values;
        for (const auto& v : EnumValues) values.push_back(ScriptQuotedStr(v, dbPostgreSQL));
        return " AS ENUM (" + JoinLines(values, ", ") + ")";
    }
    if (!CompositeAttributes.empty()) {
        std::string r = std::string(" AS (") + CRLF;
        for (size_t i = 0; i < CompositeAttributes.size(); ++i)
            r += (i ? std::string(",") + CRLF : std::string()) + CompositeAttributes[i]->Def();
        return r + ")";
    }
    TStrings items;
    const std::pair<const char*, const std::string*> funcs[] = {{"INPUT = ", &InputFunc},
                                                                {"OUTPUT = ", &OutputFunc},
                                                                {"RECEIVE = ", &ReceiveFunc},
                                                                {"SEND = ", &SendFunc},
                                                                {"ANALYZE = ", &AnalyzeFunc}};
    for (const auto& [word, value] : funcs)
        if (!value->empty()) items.push_back(word + *value);
    if (InternalLength != -1) items.push_back("INTERNALLENGTH = " + std::to_string(InternalLength));
    if (ExternalLength != -1) items.push_back("EXTERNALLENGTH = " + std::to_string(ExternalLength));
    if (PassedByValue) items.push_back("PASSEDBYVALUE");
    items.push_back("ALIGNMENT = " + Lower(FieldTypeName(Alignment)));
    if (!Storage.empty()) items.push_back("STORAGE = " + Storage);
    if (!DefaultValue.empty()) items.push_back("DEFAULT = " + DefaultValue);
    if (Element && Element->FieldType != iftUnknown) items.push_back("ELEMENT = " + Element->Def());
    if (!Delimiter.empty()) items.push_back("DELIMITER = " + QuotedStr(Delimiter));
    return "(" + std::string(CRLF) + JoinLines(items, std::string(",") + CRLF) + ")";
}

namespace {

std::string PGTypeCreate(const TDmnData& d) { return "CREATE TYPE " + d.GetObjFullName() + PGTypeOptions(d).Def(); }

}  // namespace

namespace {

// The values an enum of the master adds to the target's, each with the ADD VALUE
// that puts it in its place (before the next value the target has, or last);
// nullopt where the target's values are not all kept in their order (a value
// dropped, renamed or moved).
std::optional<std::vector<std::pair<std::string, std::string>>> EnumAdditions(const TDmnData& M, const TDmnData& T) {
    const TPGTypeOptions &m = PGTypeOptions(M), &t = PGTypeOptions(T);
    if (!m.IsEnum || !t.IsEnum) return std::nullopt;
    const auto has = [&](const std::string& v) {
        return std::find(t.EnumValues.begin(), t.EnumValues.end(), v) != t.EnumValues.end();
    };
    TStrings kept;
    for (const auto& v : m.EnumValues)
        if (has(v)) kept.push_back(v);
    if (kept != t.EnumValues) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> r;
    for (size_t i = 0; i < m.EnumValues.size(); ++i) {
        const std::string& v = m.EnumValues[i];
        if (has(v)) continue;
        std::string where;
        for (size_t j = i + 1; j < m.EnumValues.size() && where.empty(); ++j)
            if (has(m.EnumValues[j])) where = " BEFORE " + ScriptQuotedStr(m.EnumValues[j], dbPostgreSQL);
        r.emplace_back(v, "ALTER TYPE " + M.GetObjFullName() + " ADD VALUE " + ScriptQuotedStr(v, dbPostgreSQL) + where);
    }
    return r;
}

void WriteEnumAdditions(TCustomSQLExec* exec, TDmnData& M, TDmnData& T,
                        const std::vector<std::pair<std::string, std::string>>& additions) {
    for (const auto& a : additions)
        if (exec) exec->Add(a.second, stStatement, M.GetObjName(), dboDomain, odbAlter);
    PGTypeOptions(T).EnumValues = PGTypeOptions(M).EnumValues;
}

// The ALTER TYPE that gives a composite type of the target the master's attributes
// in place (ADD ATTRIBUTE, DROP ATTRIBUTE) and the attributes it drops; nullopt
// where no such statement does (an attribute of another type, or the kept ones in
// another order: an added attribute comes last).
std::optional<std::pair<std::string, TStrings>> CompositeChanges(const TDmnData& M, const TDmnData& T) {
    const TFieldList &m = PGTypeOptions(M).CompositeAttributes, &t = PGTypeOptions(T).CompositeAttributes;
    if (!PGTypeOptions(M).IsType || !PGTypeOptions(T).IsType || m.empty() || t.empty()) return std::nullopt;
    TStrings actions, dropped;
    size_t kept = 0;
    for (const auto& a : t) {
        const TFldData* b = FindField(m, a->GetObjName());
        if (!b) {
            actions.push_back("DROP ATTRIBUTE " + M.QuoteIdent(a->GetObjName()));
            dropped.push_back(a->GetObjName());
        } else if (kept < m.size() && m[kept].get() == b && b->Def() == a->Def()) {
            ++kept;
        } else {
            return std::nullopt;
        }
    }
    for (size_t i = kept; i < m.size(); ++i) {
        if (FindField(t, m[i]->GetObjName())) return std::nullopt;
        actions.push_back("ADD ATTRIBUTE " + m[i]->Def());
    }
    return std::pair{"ALTER TYPE " + M.GetObjFullName() + " " + JoinLines(actions, ", "), dropped};
}

// Whether a text of the master's objects names the value as a literal.
bool MasterUsesValue(TCustomObjs& m, const std::string& value) {
    const std::string literal = ScriptQuotedStr(value, dbPostgreSQL);
    const auto in = [&](const std::string& text) { return text.find(literal) != std::string::npos; };
    for (TTblData* t : ObjectsOf<TTblData>(m.Tables))
        for (const auto& c : t->Columns)
            if (in(c->GetDefValue()) || in(c->CheckExpr) || in(c->GenerationExpr)) return true;
    for (TObjList* list : {&m.Constraints, &m.Indices, &m.Domains, &m.Views, &m.Procedures, &m.Triggers})
        for (const auto& e : *list)
            if (in(e.obj->Def())) return true;
    return false;
}

}  // namespace

// A value added to an enum is of no use in the transaction that adds it: where
// the script uses one, the values are added and committed first.
void TPGSQLWriter::ComparisonHeader(TCustomDBComparer& cmp, TCustomSQLExec& exec, TCustomObjs&) const {
    TCustomObjs* m = cmp.GetMObjs();
    if (!m || !InCmpSet(cmp.GetCompareObjects(), coDomain)) return;
    bool used = false;
    std::vector<std::tuple<TDmnData*, TDmnData*, std::vector<std::pair<std::string, std::string>>>> grown;
    for (TDmnData* M : ObjectsOf<TDmnData>(m->Domains))
        if (auto* T = dynamic_cast<TDmnData*>(M->RefObj))
            if (auto a = EnumAdditions(*M, *T); a && !a->empty()) {
                for (const auto& v : *a) used = used || MasterUsesValue(*m, v.first);
                grown.emplace_back(M, T, std::move(*a));
            }
    if (!used) return;
    for (auto& [M, T, a] : grown) WriteEnumAdditions(&exec, *M, *T, a);
    exec.Add_Commit();
}

// One domain's or type's alteration on PostgreSQL: ALTER DOMAIN for the
// default, NOT NULL and the checks; a new type, collation or composite only for
// one that no column of the target uses (dropped and made again), otherwise an
// error of the comparison, since PostgreSQL has no statement for it.
void TPGSQLWriter::AlterDomain(TCustomDBComparer& cmp, TDmnData& M, TDmnData& T) const {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    const TFldData& m = *M.TypeField;
    const TFldData& t = *T.TypeField;
    const std::string q = M.GetObjFullName();
    auto add = [&](const std::string& text) {
        if (exec) exec->Add("ALTER DOMAIN " + q + " " + text, stStatement, M.GetObjName(), dboDomain, odbAlter);
    };
    if (const auto a = EnumAdditions(M, T)) {
        WriteEnumAdditions(exec, M, T, *a);
        return;
    }
    const bool typeDiff = PGTypeOptions(M).IsType != PGTypeOptions(T).IsType ||
                          (PGTypeOptions(M).IsType ? M.Def() != T.Def()
                                               : PGTypeText(m) != PGTypeText(t) || m.Collation != t.Collation);
    if (typeDiff) {
        // what uses it: a table's column, another domain made over it, an attribute of another type
        std::string users;
        if (TCustomObjs* tm = cmp.GetTObjs()) {
            const auto of = [&](const TFldData& c) {
                return c.FieldType == iftDomain && c.DomainName == T.GetObjName() &&
                       tm->KeyOf(c.DomainSchema, c.DomainName) == T.ObjKeyDef();
            };
            for (TTblData* tb : ObjectsOf<TTblData>(tm->Tables))
                for (const auto& c : tb->Columns)
                    if (of(*c)) users += (users.empty() ? "" : ", ") + tb->GetObjFullName() + "." + c->GetObjName();
            for (TDmnData* d : ObjectsOf<TDmnData>(tm->Domains)) {
                if (d == &T) continue;
                if (d->TypeField && of(*d->TypeField)) users += (users.empty() ? "" : ", ") + d->GetObjFullName();
                for (const auto& a : PGTypeOptions(*d).CompositeAttributes)
                    if (of(*a)) users += (users.empty() ? "" : ", ") + d->GetObjFullName() + "." + a->GetObjName();
            }
        }
        if (const auto changes = CompositeChanges(M, T)) {
            // the values of a dropped attribute go with it
            if (!users.empty())
                for (const std::string& a : changes->second) {
                    const std::string text = "Warning: attribute " + a + " of type " + q +
                                             " is dropped with its values (used by " + users + ")";
                    cmp.MsgManager.AddMsg(text, mt_Wrn, &M);
                    cmp.DoLogNextLine(text);
                    if (exec) exec->AddComment(GenCommentText(cmp.DatabaseType, text));
                }
            if (exec) exec->Add(changes->first, stStatement, M.GetObjName(), dboDomain, odbAlter);
            return;
        }
        if (users.empty()) {
            T.DropDependDef();
            M.CreateDependDef();
            return;
        }
        const std::string text = "Cannot be done: " + std::string(PGTypeOptions(M).IsType ? "type " : "domain ") + q +
                                 ": PostgreSQL cannot change its type in place (" +
                                 (PGTypeOptions(T).IsType ? T.Def() : PGTypeText(t)) + " -> " +
                                 (PGTypeOptions(M).IsType ? M.Def() : PGTypeText(m)) + "; used by " + users + ").";
        cmp.MsgManager.AddMsg(text, mt_Err, &M);
        cmp.DoErrorMessage(text);
        cmp.DoLogNextLine("Error: " + text);
        if (exec) exec->AddComment(GenCommentText(cmp.DatabaseType, text));
        return;
    }
    if (PGTypeOptions(M).IsType) return;
    if (m.GetDefValue() != t.GetDefValue())
        add(m.GetDefValue().empty() ? std::string("DROP DEFAULT") : "SET DEFAULT " + m.GetDefValue());
    // the server refuses NOT NULL while a column holds NULL, and the script stops there
    if (m.Nullable != t.Nullable) add(m.Nullable ? "DROP NOT NULL" : "SET NOT NULL");
    for (const auto& [name, expr] : T.Checks) {
        auto it = M.Checks.find(name);
        if (it == M.Checks.end() || it->second != expr) add("DROP CONSTRAINT " + M.QuoteIdent(name));
    }
    for (const auto& [name, expr] : M.Checks) {
        auto it = T.Checks.find(name);
        if (it == T.Checks.end() || it->second != expr) add("ADD CONSTRAINT " + M.QuoteIdent(name) + " CHECK " + expr);
    }
}

namespace {

std::string KindCaption(const TDbObj& o) {
    switch (o.KindCode) {
        case kcTable: return "table ";
        case kcView: return "view ";
        case kcProcedure: return "function ";
        case kcDomain: return PGTypeOptions(static_cast<const TDmnData&>(o)).IsType ? "type " : "domain ";
        default: return "schema ";
    }
}

}  // namespace

// What the script leaves as it stands: an owner (a made object takes the
// connecting login as its owner), and the order of a table's columns, which
// PostgreSQL cannot change.
void TPGSQLWriter::ComparisonWarnings(TCustomDBComparer& cmp) const {
    TCustomObjs* master = cmp.GetMObjs();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!master) return;
    std::optional<std::string> login;
    bool asked = false;
    for (TObjList* list : {&master->Schemas, &master->Tables, &master->Views, &master->Procedures, &master->Domains})
        for (const auto& e : *list) {
            TDbObj* m = e.obj.get();
            if (m->OwnerName.empty() || (list == &master->Schemas && BuiltInSchema(*m))) continue;
            const std::string what = KindCaption(*m) + (list == &master->Procedures ? e.key : m->GetObjFullName());
            if (!m->RefObj || (exec && exec->Creates(DbObjectOfKind(*m), m->GetObjName()))) {
                if (!asked) {
                    asked = true;
                    login = TTargetSession(exec).Ask("SELECT current_user");
                }
                if (login && *login == m->OwnerName) continue;
                AddComparisonWarning(cmp, "Warning: " + what + " is made with the connecting login" +
                              (login ? " " + *login : std::string()) + " as its owner, not " + m->OwnerName +
                              ": owners are left out");
            } else if (!m->RefObj->OwnerName.empty() && m->RefObj->OwnerName != m->OwnerName) {
                AddComparisonWarning(cmp, "Warning: the owner of " + what + " is left out (" + m->RefObj->OwnerName + " -> " +
                              m->OwnerName + ")");
            }
        }
    for (TTblData* m : ObjectsOf<TTblData>(master->Tables)) {
        auto* t = dynamic_cast<TTblData*>(m->RefObj);
        if (!t || m->ReCreated) continue;
        // the target's columns as the script leaves them: its kept ones in their order, the new ones last
        TStrings order;
        for (const auto& c : t->Columns)
            if (FindField(m->Columns, c->GetObjName())) order.push_back(c->GetObjName());
        for (const auto& c : m->Columns)
            if (!FindField(t->Columns, c->GetObjName())) order.push_back(c->GetObjName());
        TStrings wanted;
        for (const auto& c : m->Columns) wanted.push_back(c->GetObjName());
        if (order != wanted)
            AddComparisonWarning(cmp, "Warning: the column order of table " + m->GetObjFullName() + " is left out (" +
                          JoinLines(order, ", ") + " -> " + JoinLines(wanted, ", ") + ")");
    }
}

// conversions

std::string TCnvData::Def() const {
    return std::string("CREATE ") + (IsDefault ? "DEFAULT " : "") + "CONVERSION " + QuoteIdent(GetSchema()) + "." +
           QuoteIdent(GetObjName()) + " FOR " + QuotedStr(ForEncoding) + " TO " + QuotedStr(ToEncoding) + " FROM " +
           // a function of another schema is kept with its schema
           (FuncName.find('.') != std::string::npos ? FuncName : QuoteIdent(GetSchema()) + "." + QuoteIdent(FuncName));
}

std::string TCnvData::DropDef() const {
    return "DROP CONVERSION " + QuoteIdent(GetSchema()) + "." + QuoteIdent(GetObjName());
}

// COMMENT ON of a PostgreSQL object; an empty description drops the comment.
std::string TPGSQLWriter::DescriptionDef(const TDbObj& o) const {
    auto q = [&](const std::string& n) { return o.QuoteIdent(n); };
    auto full = [&](const TDbObj& x) {
        return (x.GetSchema().empty() ? std::string() : q(x.GetSchema()) + ".") + q(x.GetObjName());
    };
    std::string target;
    if (dynamic_cast<const TSchData*>(&o))
        return "COMMENT ON SCHEMA " + q(o.GetObjName()) + " IS " +
               (o.Description.empty() ? std::string("NULL") : ScriptQuotedStr(o.Description, dbPostgreSQL));
    switch (o.KindCode) {
        case kcTable: target = "TABLE " + full(o); break;
        case kcView: target = "VIEW " + full(o); break;
        case kcIndex: target = "INDEX " + full(o); break;
        case kcDomain: {
            const auto* d = dynamic_cast<const TDmnData*>(&o);
            target = std::string(d && PGTypeOptions(*d).IsType ? "TYPE " : "DOMAIN ") + full(o);
            break;
        }
        case kcProcedure: {  // its key holds the parameter types
            const std::string key = o.ObjKeyDef();
            const size_t p = key.find('(');
            target = "FUNCTION " + full(o) + (p == std::string::npos ? std::string("()") : key.substr(p));
            break;
        }
        case kcTrigger: {
            const auto* t = dynamic_cast<const TTrgData*>(&o);
            target = "TRIGGER " + q(o.GetObjName()) + " ON " +
                     (o.GetSchema().empty() ? std::string() : q(o.GetSchema()) + ".") + q(t ? t->OwnName : "");
            break;
        }
        case kcField: {
            const auto* f = dynamic_cast<const TFldData*>(&o);
            if (!f || f->ParamType != ioUnknown || !f->OwnerObj) return {};
            target = "COLUMN " + full(*f->OwnerObj) + "." + q(o.GetObjName());
            break;
        }
        default: return {};
    }
    return "COMMENT ON " + target + " IS " +
           (o.Description.empty() ? std::string("NULL") : ScriptQuotedStr(o.Description, dbPostgreSQL));
}

const TScriptWriter& PGSQLScriptWriter() {
    static const TPGSQLWriter writer;
    return writer;
}

}  // namespace qx::dbc
