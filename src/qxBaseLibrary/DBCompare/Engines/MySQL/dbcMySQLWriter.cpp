// The script writer of MySQL and MariaDB.
#include "dbcMySQLWriter.h"
#include "dbcScriptWriter.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcCompObj.h"
#include "dbcComp_Ctr.h"
#include "dbcComp_Viw.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Prc.h"
#include "dbcMySQLParser.h"

namespace qx::dbc {

// The engine's texts of the model's objects.
std::string MySQLColumnType(const TFldData& f);
std::string MySQLIndexOptions(const TIdxData& x);
std::string MySQLTableOptions(const TTblData& t);
std::string MySQLTableCreate(const TTblData& t);

namespace {

const char* const CRLF = "\r\n";

class TMySQLWriter : public TScriptWriter {
public:
    void ComparisonHeader(TCustomDBComparer& cmp, TCustomSQLExec& exec, TCustomObjs& t) const override;
    void AssignDiffs(TCustomObjs& m, TCustomObjs&) const override;
    std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const override;
    std::string ColumnType(const TFldData& f) const override { return MySQLColumnType(f); }
    void AlterColumn(TColumnChange& c) const override;
    std::string RoutineCreate(const TPrcData&) const override { return {}; }
    std::string RoutineAlter(const TPrcData&) const override { return {}; }
    std::string DomainCreate(const TDmnData& d) const override { return DomainCreateWithoutAs(d); }
    // an index name belongs to its table
    std::string IndexKey(const TIdxData& x) const override { return KeyJoin({x.TableName, x.GetObjName()}); }
    // an index InnoDB made for a foreign key goes by itself once another one with its columns first
    // is made: it is dropped where it still stands
    std::string IndexDrop(const TIdxData& x) const override {
        return "DROP INDEX " + std::string(KeysOwnIndex(x) ? "IF EXISTS " : "") + x.QuoteIdent(x.GetObjName()) + " ON " +
               x.QuoteIdent(x.TableName);
    }
    static bool KeysOwnIndex(const TIdxData& x);
    // an index a foreign key needs cannot be dropped alone: it is dropped and added in one ALTER
    // TABLE; one that differs only in IGNORED is altered (MariaDB takes the same index dropped
    // and added for no change, IGNORED or not)
    std::string IndexReplace(const TIdxData& m, const TIdxData& t) const override {
        const auto unmarked = [](std::string d) {
            for (size_t at; (at = d.find(" IGNORED")) != std::string::npos;) d.erase(at, 8);
            return d;
        };
        if (unmarked(m.Def()) == unmarked(t.Def()))
            return "ALTER TABLE " + m.QuoteIdent(m.TableName) + " ALTER INDEX " + m.QuoteIdent(m.GetObjName()) +
                   (m.Def() == unmarked(m.Def()) ? " NOT IGNORED" : " IGNORED");
        return "ALTER TABLE " + m.QuoteIdent(m.TableName) + " DROP INDEX " + (KeysOwnIndex(t) ? "IF EXISTS " : "") +
               t.QuoteIdent(t.GetObjName()) + ", ADD " +
               (m.FullText ? "FULLTEXT " : m.Spatial ? "SPATIAL " : m.Unique ? "UNIQUE " : "") + "INDEX " +
               m.QuoteIdent(m.GetObjName()) + IndexColumns(m) + IndexTail(m);
    }
    // USING, COMMENT, KEY_BLOCK_SIZE, WITH PARSER and IGNORED
    std::string IndexTail(const TIdxData& x) const override { return MySQLIndexOptions(x); }
    // an index a foreign key that stays stands on gives way once the master's indexes are made
    bool IndexDroppedLast(TCustomDBComparer& cmp, const TIdxData& x) const override;
    std::string ViewCreate(const TViwData& v) const override;
    std::string ConstraintUsingIndex(const TCtrData&) const override { return {}; }
    void ScriptHeader(TObjs& o, TStrings& s) const override;
    // -- constraints
    // a unique key may name its index
    std::string KeyModifier(const TCtrData& c) const override {
        return c.CtType == ctUnique && !c.UsingIndex.empty() ? c.UsingIndex + " " : "";
    }
    std::string ConstraintDrop(const TCtrData& c) const override;
    // MariaDB names checks per table (CONSTRAINT_1 in each)
    std::string ConstraintKey(const TCtrData& c) const override {
        if (!c.GetObjName().empty()) return KeyJoin({c.TblName, c.GetObjName()});
        return TScriptWriter::ConstraintKey(c);
    }
    // a table of another database with its database
    std::string ReferencedTable(const TCtrData& c) const override {
        return (c.RefSchema.empty() ? std::string() : c.QuoteIdent(c.RefSchema) + ".") + c.QuoteIdent(c.RefTblName);
    }
    bool ReferencesOtherDatabase(const TCtrData& c) const override { return !c.RefSchema.empty(); }

    // -- tables and columns
    std::string ColumnAdd(const TFldData& f) const override;
    void MoveColumns(TCustomSQLExec& exec, const TTblData& m, const TTblData& t) const override;
    std::string TableCreate(const TTblData& t) const override { return MySQLTableCreate(t); }
    std::string TableColumnKeys(const TTblData& t) const override;
    std::string TableClauses(const TTblData& t) const override { return QueryAndCommitClauses(t, true) + MySQLTableOptions(t); }
    std::string TableAlterOptions(const TTblData& m, const TTblData& t) const override;
    bool SameTableOptions(const TTblData& m, const TTblData& t) const override {
        return MySQLTableOptionsOf(m).Engine == MySQLTableOptionsOf(t).Engine && !RaisesAutoIncrement(m, t) &&
               !DefaultCollationChanges(m, t) && MySQLTableOptionsOf(m).PackKeys == MySQLTableOptionsOf(t).PackKeys;
    }
    // The table's default character set or collation (what a column made without one gets).
    static bool DefaultCollationChanges(const TTblData& m, const TTblData& t) {
        const TMySQLTableOptions &a = MySQLTableOptionsOf(m), &b = MySQLTableOptionsOf(t);
        return (!a.Collation.empty() && a.Collation != b.Collation) || (!a.CharSet.empty() && a.CharSet != b.CharSet);
    }
    // MariaDB keeps no start of its own: a target that numbers lower than the
    // master is moved up; one that numbers higher goes on after its rows.
    static bool RaisesAutoIncrement(const TTblData& m, const TTblData& t) {
        return MySQLTableOptionsOf(m).AutoIncrement > std::max<int64_t>(MySQLTableOptionsOf(t).AutoIncrement, 1);
    }

    std::string TableChangeRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData* t) const override;
    std::string TableDropRefused(TCustomDBComparer&, const TTblData& t) const override;
    void ComparisonWarnings(TCustomDBComparer& cmp) const override;

    // -- the script's layout, views and sequences
    bool KeysInsideCreateTable() const override { return true; }
    bool UndoesDDL() const override { return false; }
    bool DropsTableWhole() const override { return true; }
    // a column added NOT NULL takes its type's own default in the rows
    bool FillsAddedColumn(const TFldData&) const override { return true; }

    // -- indexes, domains, roles and grants
    std::string IndexColumn(const TIdxData& x, size_t i) const override;

    // a text in the master's character set and collation (a CHAR without its trailing blanks), a
    // number or date as its type
    std::string ValueAsMasterHolds(const TFldData& m, const TFldData& t, const std::string& qualified) const override;
};

}  // namespace

std::string TMySQLWriter::QuoteIdent(const std::string& name, const TEngineOptionSet&) const {
    return MySQLQuoteIdent(name);
}

namespace {

// Whether an expression names a column (in back quotes or bare; strings and comments passed over).
bool GeneratedReadsColumn(const std::string& expression, const std::string& column) {
    std::set<std::string> names;
    MySQLNamesIn(expression, names);
    return names.count(UpperCase(column)) > 0;
}

// Whether a column's new definition changes what a foreign key joins: its type,
// length, sign, character set or collation.
bool JoinedTypeChanges(const TFldData& M, const TFldData& T) {
    return M.FieldType != T.FieldType || M.CharLength != T.CharLength || M.Precision != T.Precision ||
           M.Scale != T.Scale || M.Unsigned != T.Unsigned || M.CharSet != T.CharSet || M.Collation != T.Collation;
}

std::string ReferenceName(const TMySQLReference& r) { return r.Database + "." + r.Table + "." + r.Name; }

// Whether a key or index of the target's table t, on the referenced columns first, stays as it is.
bool ReferencedKeyStays(TCustomDBComparer& cmp, const TTblData& t, const TStrings& columns) {
    TCustomObjs* target = cmp.GetTObjs();
    TCustomObjs* master = cmp.GetMObjs();
    if (!target || !master) return true;
    const auto leads = [&](const TStrings& fields) {
        return fields.size() >= columns.size() && std::equal(columns.begin(), columns.end(), fields.begin());
    };
    bool any = false;
    for (const auto& e : target->Constraints)
        if (auto* c = dynamic_cast<TCtrData*>(e.obj.get());
            c && (c->CtType == ctPKey || c->CtType == ctUnique) && c->TblName == t.GetObjName() && leads(c->Fields)) {
            any = true;
            if (TDbObj* twin = master->Constraints.Find(e.key); twin && twin->Def() == c->Def()) return true;
        }
    for (const auto& e : target->Indices)
        if (auto* x = dynamic_cast<TIdxData*>(e.obj.get()); x && x->TableName == t.GetObjName() && leads(x->Fields)) {
            any = true;
            if (TDbObj* twin = master->Indices.Find(e.key); twin && twin->Def() == x->Def()) return true;
        }
    return !any;
}

// The sequences a default draws on (NEXTVAL(s), NEXT VALUE FOR s, LASTVAL(s), PREVIOUS VALUE FOR s),
// each with its database where one is named.
std::vector<std::pair<std::string, std::string>> SequencesDrawnOn(const std::string& def) {
    std::vector<std::pair<std::string, std::string>> r;
    if (def.empty() || def.front() == '\'') return r;  // a text
    const std::string u = UpperCase(def);
    const auto name = [&](size_t& i) {
        while (i < def.size() && (def[i] == ' ' || def[i] == '(')) ++i;
        std::string n;
        if (i < def.size() && def[i] == '`') {
            for (++i; i < def.size(); ++i) {
                if (def[i] == '`') {
                    if (i + 1 < def.size() && def[i + 1] == '`') ++i;
                    else break;
                }
                n += def[i];
            }
            ++i;
        } else {
            while (i < def.size() &&
                   (std::isalnum(static_cast<unsigned char>(def[i])) || def[i] == '_' || def[i] == '$'))
                n += def[i++];
        }
        return n;
    };
    for (const char* call : {"NEXTVAL", "LASTVAL", "NEXT VALUE FOR", "PREVIOUS VALUE FOR"})
        for (size_t at = u.find(call); at != std::string::npos; at = u.find(call, at + 1)) {
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(u[at - 1])) || u[at - 1] == '_')) continue;
            size_t i = at + std::string(call).size();
            std::string first = name(i), second;
            if (i < def.size() && def[i] == '.') {
                ++i;
                second = name(i);
            }
            if (!first.empty()) r.emplace_back(second.empty() ? std::string() : first, second.empty() ? first : second);
        }
    return r;
}

// Whether a column list holds a column (names of any case).
bool PartitionHolds(const TStrings& columns, const std::string& name) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](const std::string& c) { return UpperCase(c) == UpperCase(name); });
}

// The partitioning of the target's table stays as it is (its partitions are not read): a
// primary or unique key the master gives it must hold every column the partitioning reads,
// or MariaDB refuses the key after the old one is dropped.
std::string PartitionRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData& t) {
    const TMySQLTableOptions& o = MySQLTableOptionsOf(t);
    TCustomObjs* master = cmp.GetMObjs();
    if (!o.Partitioned || !master) return {};
    TStrings read = o.PartitionColumns;
    if (read.empty() && t.Objs)  // KEY (): the primary key
        for (TCtrData* c : ObjectsOf<TCtrData>(t.Objs->Constraints))
            if (c->CtType == ctPKey && c->TblName == t.GetObjName()) read = c->Fields;
    const auto lacks = [&](const TStrings& fields) {
        for (const auto& r : read)
            if (!PartitionHolds(fields, r)) return true;
        return false;
    };
    const auto text = [](const TStrings& fields) {
        std::string r;
        for (const auto& f : fields) r += (r.empty() ? "" : ", ") + f;
        return r;
    };
    const auto refused = [&](const std::string& key, const TStrings& fields) {
        return key + " of table " + t.GetObjName() + " (" + text(fields) + ") lacks a column its partitioning reads (" +
               text(read) + "), which MariaDB asks of every unique key";
    };
    for (TCtrData* c : ObjectsOf<TCtrData>(master->Constraints))
        if ((c->CtType == ctPKey || c->CtType == ctUnique) && c->TblName == m.GetObjName() &&
            !(c->RefObj && c->RefObj->Def() == c->Def()) && lacks(c->Fields))
            return refused(c->CtType == ctPKey ? "the primary key" : "unique key " + c->GetObjName(), c->Fields);
    for (TIdxData* x : ObjectsOf<TIdxData>(master->Indices))
        if (x->Unique && x->TableName == m.GetObjName() && !(x->RefObj && x->RefObj->Def() == x->Def()) &&
            lacks(x->Fields))
            return refused("unique index " + x->GetObjName(), x->Fields);
    return {};
}

}  // namespace

// Whether an index of the target's has the columns of one of its table's foreign keys, and no
// more: one InnoDB may have made for the key, which it drops by itself once another index serves
// the key (the index is told from one made by a statement only by the server's own flag).
bool TMySQLWriter::KeysOwnIndex(const TIdxData& x) {
    if (!x.Objs || x.Unique || x.FullText || x.Spatial) return false;
    for (TCtrData* fk : ObjectsOf<TCtrData>(x.Objs->Constraints))
        if (fk->CtType == ctFKey && SameText(fk->TblName, x.TableName) && fk->Fields.size() == x.Fields.size() &&
            std::equal(fk->Fields.begin(), fk->Fields.end(), x.Fields.begin(),
                       [](const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }))
            return true;
    return false;
}

bool TMySQLWriter::IndexDroppedLast(TCustomDBComparer&, const TIdxData& x) const {
    if (!x.Objs) return false;
    for (TCtrData* fk : ObjectsOf<TCtrData>(x.Objs->Constraints)) {
        if (fk->CtType != ctFKey || fk->TblName != x.TableName || fk->Fields.size() > x.Fields.size()) continue;
        if (!(fk->RefObj && fk->RefObj->Def() == fk->Def())) continue;  // dropped before the indexes
        if (std::equal(fk->Fields.begin(), fk->Fields.end(), x.Fields.begin(),
                       [](const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }))
            return true;
    }
    return false;
}

// A foreign key of another database stands on the target's table: MariaDB
// refuses to change a column it joins (type, length, sign, character set or
// collation), to drop that column or the key it needs, and it cannot be added
// again to a column of another type. Such a change is refused before any
// statement, naming the foreign key.
std::string TMySQLWriter::TableChangeRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData* t) const {
    // a default drawing on a sequence (left out, never made) the target lacks
    for (const auto& mc : m.Columns) {
        const TFldData* tc = t ? FindField(t->Columns, mc->GetObjName()) : nullptr;
        if (tc && tc->GetDefValue() == mc->GetDefValue()) continue;
        for (const auto& [database, sequence] : SequencesDrawnOn(mc->GetDefValue()))
            if (TTargetSession(cmp.GetSQLExec())
                    .Ask("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                         (database.empty() ? std::string("DATABASE()") : ScriptQuotedStr(database, cmp.DatabaseType)) +
                         " AND TABLE_NAME = " + ScriptQuotedStr(sequence, cmp.DatabaseType) + " AND TABLE_TYPE = 'SEQUENCE'") ==
                std::optional<std::string>("0"))
                return "column " + m.GetObjName() + "." + mc->GetObjName() + " draws on sequence " +
                       (database.empty() ? sequence : database + "." + sequence) +
                       ", which the target lacks and the comparer leaves out";
    }
    if (!t) return {};
    if (const std::string why = PartitionRefused(cmp, m, *t); !why.empty()) return why;
    for (const TMySQLReference& r : MySQLTableOptionsOf(*t).IncomingReferences) {
        for (const std::string& column : r.RefColumns) {
            const TFldData* tc = FindField(t->Columns, column);
            const TFldData* mc = FindField(m.Columns, column);
            if (!tc) continue;
            if (!mc)
                return "column " + t->GetObjName() + "." + column + " is dropped, and foreign key " + ReferenceName(r) +
                       " of another database references it";
            if (JoinedTypeChanges(*mc, *tc))
                return "column " + t->GetObjName() + "." + column + " changes (" + tc->FieldTypeDef() + " -> " +
                       mc->FieldTypeDef() + "), and foreign key " + ReferenceName(r) +
                       " of another database joins it";
        }
        if (!ReferencedKeyStays(cmp, *t, r.RefColumns))
            return "the key of " + t->GetObjName() + " that foreign key " + ReferenceName(r) +
                   " of another database needs is dropped";
    }
    return {};
}

std::string TMySQLWriter::TableDropRefused(TCustomDBComparer&, const TTblData& t) const {
    const auto& refs = MySQLTableOptionsOf(t).IncomingReferences;
    return refs.empty() ? std::string() : "foreign key " + ReferenceName(refs.front()) + " of another database references it";
}

namespace {

std::string OptionsText(const std::map<std::string, std::string>& options) {
    std::string r;
    for (const auto& [name, value] : options) r += (r.empty() ? "" : " ") + name + "=" + value;
    return r.empty() ? std::string("none") : r;
}

// An account as a definer is written: user@`host`.
std::string DefinerText(const std::string& account) {
    const size_t at = account.rfind('@');
    if (at == std::string::npos) return account;
    return account.substr(0, at) + "@`" + account.substr(at + 1) + "`";
}

}  // namespace

// What the script leaves as it stands: table options the model keeps no field
// for (ROW_FORMAT ...), and a view's definer: a view the script makes takes
// the connecting account as its definer.
void TMySQLWriter::ComparisonWarnings(TCustomDBComparer& cmp) const {
    TCustomObjs* master = cmp.GetMObjs();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!master) return;
    for (TTblData* m : ObjectsOf<TTblData>(master->Tables)) {
        const auto& mine = MySQLTableOptionsOf(*m).OtherOptions;
        auto* t = dynamic_cast<TTblData*>(m->RefObj);
        if (!t && !mine.empty())
            AddComparisonWarning(cmp, "Warning: table " + m->GetObjName() + " is made without its options " + OptionsText(mine) +
                          ": the comparer leaves them out");
        else if (t && mine != MySQLTableOptionsOf(*t).OtherOptions)
            AddComparisonWarning(cmp, "Warning: options of table " + m->GetObjName() + " are left out (" +
                          OptionsText(MySQLTableOptionsOf(*t).OtherOptions) + " -> " + OptionsText(mine) + ")");
    }
    // a trigger left out that reads a column the script drops fails once it runs: named
    for (TTblData* m : ObjectsOf<TTblData>(master->Tables)) {
        auto* t = dynamic_cast<TTblData*>(m->RefObj);
        if (!t || m->Refused) continue;
        for (const auto& [name, body] : MySQLTableOptionsOf(*t).LeftOutTriggers)
            for (const auto& c : t->Columns)
                if (!FindField(m->Columns, c->GetObjName()) && GeneratedReadsColumn(body, c->GetObjName()))
                    AddComparisonWarning(cmp, "Warning: trigger " + name + " on table " + t->GetObjName() +
                                                  " reads column " + c->GetObjName() +
                                                  ", which the script drops: the comparer leaves the trigger out, "
                                                  "and it fails once it runs");
    }
    std::optional<std::string> account;
    bool asked = false;
    for (TViwData* v : ObjectsOf<TViwData>(master->Views)) {
        if (exec && exec->Creates(dboView, v->GetObjName())) {
            if (v->OwnerName.empty()) continue;
            if (!asked) {
                asked = true;
                if (auto a = TTargetSession(exec).Ask("SELECT CURRENT_USER()")) account = DefinerText(*a);
            }
            if (account && *account == v->OwnerName) continue;
            AddComparisonWarning(cmp, "Warning: view " + v->GetObjName() + " is made with the connecting account" +
                          (account ? " " + *account : std::string()) + " as its definer, not " + v->OwnerName +
                          ": definers are left out");
        } else if (v->RefObj && v->RefObj->OwnerName != v->OwnerName) {
            AddComparisonWarning(cmp, "Warning: the definer of view " + v->GetObjName() + " is left out (" + v->RefObj->OwnerName +
                          " -> " + v->OwnerName + ")");
        }
    }
}

namespace {

// The generated columns of the target's table that read the column, and those that read them.
void GeneratedReaders(const TTblData& table, const TFldData& column, std::vector<TFldData*>& readers) {
    for (const auto& f : table.Columns) {
        if (f.get() == &column || f->GenerationExpr.empty() || !f->GetObjCreated() ||
            std::find(readers.begin(), readers.end(), f.get()) != readers.end() ||
            !GeneratedReadsColumn(f->GenerationExpr, column.GetObjName()))
            continue;
        readers.push_back(f.get());
        GeneratedReaders(table, *f, readers);
    }
}

// MariaDB takes an AUTO_INCREMENT column only as the first column of a key: where the target
// has none that stays and the master makes one, the key is added by the statement that makes
// the column AUTO_INCREMENT (one ALTER TABLE carries both) and is not made again later.
std::string AutoIncrementKey(TColumnChange& c, const TMySQLWriter& w) {
    const auto first = [&](const TStrings& fields) { return !fields.empty() && SameText(fields.front(), c.col); };
    if (TCustomObjs* target = c.cmp.GetTObjs()) {
        for (TIdxData* x : ObjectsOf<TIdxData>(target->Indices))
            if (SameText(x->TableName, c.tbl) && x->GetObjCreated() && first(x->Fields)) return {};
        for (TCtrData* k : ObjectsOf<TCtrData>(target->Constraints))
            if ((k->CtType == ctPKey || k->CtType == ctUnique) && SameText(k->TblName, c.tbl) && k->GetObjCreated() &&
                first(k->Fields))
                return {};
    }
    TCustomObjs* master = c.cmp.GetMObjs();
    if (!master) return {};
    for (TCtrData* k : ObjectsOf<TCtrData>(master->Constraints))
        if ((k->CtType == ctPKey || k->CtType == ctUnique) && SameText(k->TblName, c.tbl) && !k->GetObjCreated() &&
            !k->Refused && first(k->Fields)) {
            const std::string add = w.ConstraintCreate(*k);
            const size_t at = add.find(" ADD ");
            if (at == std::string::npos) continue;
            k->SetObjCreated(true);
            return "," + add.substr(at);
        }
    for (TIdxData* x : ObjectsOf<TIdxData>(master->Indices))
        if (SameText(x->TableName, c.tbl) && !x->GetObjCreated() && !x->Refused && first(x->Fields) &&
            !x->FullText && !x->Spatial) {
            x->SetObjCreated(true);
            return std::string(", ADD ") + (x->Unique ? "UNIQUE " : "") + "INDEX " + x->QuoteIdent(x->GetObjName()) +
                   w.IndexColumns(*x) + w.IndexTail(*x);
        }
    return {};
}

}  // namespace

void TMySQLWriter::AlterColumn(TColumnChange& c) const {
    TFldData& M = c.M;
    TFldData& T = c.T;
    // dropped and made again from the master earlier in the script (a generated column that reads one that was)
    if (!T.GetObjCreated()) return;
    const std::string qtbl = c.Q(c.tbl), qcol = c.Q(c.col);
    // MariaDB changes no column between virtual, persistent and stored by MODIFY: it goes and
    // comes back (a generated column's values are computed again; a stored one's are lost). A
    // stored column made plain is the exception: MODIFY keeps its values (a virtual one it refuses).
    const auto kind = [](const TFldData& f) { return f.GenerationExpr.empty() ? 'P' : f.Generated; };
    if (kind(M) != kind(T) && !(kind(T) == 'S' && kind(M) == 'P')) {
        if (T.GenerationExpr.empty())
            AddCannotBeDone(c.cmp, "Column " + c.tbl + "." + c.col + " becomes a generated column: its stored values are lost");
        else if (M.GenerationExpr.empty())
            AddCannotBeDone(c.cmp, "Column " + c.tbl + "." + c.col + " stops being generated: its values are not kept");
        // the generated columns that read it go first (MariaDB drops no column another one reads)
        // and come back after it
        std::vector<TFldData*> readers;
        if (const TTblData* t = T.ParentTable()) GeneratedReaders(*t, T, readers);
        for (auto it = readers.rbegin(); it != readers.rend(); ++it) (*it)->DropDependDef();
        T.DropDependDef();
        M.SetObjCreated(false);
        M.CreateDependDef();
        for (TFldData* r : readers)
            if (TFldData* twin = FindField(c.table.Columns, r->GetObjName())) {
                twin->SetObjCreated(false);
                twin->CreateDependDef();
            }
        return;
    }
    if (M.TypeDef() != T.TypeDef()) {
        // the server changes no type a foreign key joins: the keys on either end go first, and the
        // constraint step adds them again
        const bool typeChanges = JoinedTypeChanges(M, T);
        std::vector<TCtrData*> keys;
        if (typeChanges)
            for (const auto& l : T.UsedBy)
                if (auto* fk = dynamic_cast<TCtrData*>(l->DependObj); fk && fk->CtType == ctFKey && fk->GetObjCreated())
                    keys.push_back(fk);
        for (TCtrData* fk : keys) fk->DropDependDef();
        const std::string key = M.AutoIncrement && !T.AutoIncrement ? AutoIncrementKey(c, *this) : std::string();
        TStatement* st = c.Add("ALTER TABLE " + qtbl + " MODIFY COLUMN " + qcol + " " + M.TypeDef() + key);
        c.Note("Modify column: " + c.tbl + "(" + c.col + ")/", st);
    }
}

std::string TMySQLWriter::ViewCreate(const TViwData& v) const {
    return "CREATE" + (v.Algorithm.empty() ? std::string() : " ALGORITHM=" + v.Algorithm) +
           (v.SqlSecurity.empty() ? std::string() : " SQL SECURITY " + v.SqlSecurity) + " VIEW " +
           v.QuoteIdent(v.GetObjName()) + ViewTail(v);
}

namespace {

// The database of a USE, always in back quotes: a keyword (order) is a name there too.
std::string UseDatabase(const std::string& name) { return "USE " + MySQLBackQuoted(name); }

}  // namespace

void TMySQLWriter::ScriptHeader(TObjs& o, TStrings& s) const {
    const TConnectionOptions& c = *o.ConnectionOptions;
    const TScriptOptions& so = *o.ScriptOptions;
    const std::string T = o.Terminator + CRLF;
    if (so.Connect && !c.DatabaseName.empty()) s.push_back(UseDatabase(c.DatabaseName) + T);
}

std::string MySQLColumnType(const TFldData& f) {
    std::string r = f.FieldType == iftDomain ? f.DomainName : FieldTypeName(f.FieldType);
    switch (f.FieldType) {
        case iftVarchar: case iftChar: case iftNationalChar:
            if (f.CharLength > 0) r += Paren(f.CharLength);
            break;
        case iftFloat: case iftDouble: case iftNumeric: case iftDecimal:
            if (f.Precision != 0 && f.Scale != 0) r += "(" + std::to_string(f.Precision) + "," + std::to_string(f.Scale) + ")";
            else if (f.Precision != 0) r += Paren(f.Precision);
            break;
        case iftEnum: case iftSet: r += "(" + JoinLines(f.EnumValues, ", ") + ")"; break;
        default:
            if (f.Precision != 0) r += Paren(f.Precision);
            break;
    }
    if (!f.CharSet.empty()) r += " CHARACTER SET " + f.CharSet;
    if (!f.Collation.empty()) r += " COLLATE " + f.Collation;
    if (f.Unsigned) r += " UNSIGNED";
    if (f.ZeroFill) r += " ZEROFILL";
    if (f.BinaryAttr) r += " BINARY";
    if (!f.GenerationExpr.empty()) {
        r += " GENERATED ALWAYS AS " + f.GenerationExpr + (f.Generated == 'S' ? " STORED" : " VIRTUAL");
        if (f.Invisible) r += " INVISIBLE";
        if (!f.Description.empty() && f.ParamType == ioUnknown) r += " COMMENT " + ScriptQuotedStr(f.Description, dbMySQL);
        return r;
    }
    if (!f.Nullable) r += " NOT NULL";
    std::string def = f.GetDefValue();
    if (!def.empty()) {
        if (def.size() >= 2 && def.front() == '\'' && def.back() == '\'') {
            std::string inner = def.substr(1, def.size() - 2);
            std::string plain;
            for (size_t i = 0; i < inner.size(); ++i) {
                plain += inner[i];
                if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
            }
            def = ScriptQuotedStr(plain, dbMySQL);
        }
        r += " DEFAULT " + def;
    }
    if (f.AutoIncrement) r += " AUTO_INCREMENT";
    if (f.Invisible) r += " INVISIBLE";
    if (!f.CheckExpr.empty()) r += " CHECK " + f.CheckExpr;
    if (!f.Description.empty() && f.ParamType == ioUnknown) r += " COMMENT " + ScriptQuotedStr(f.Description, dbMySQL);
    return r;
}

// -- constraints

// keys are dropped by their kind
std::string TMySQLWriter::ConstraintDrop(const TCtrData& c) const {
    const std::string r = "ALTER TABLE " + ConstraintTable(c) + " DROP ";
    switch (c.CtType) {
        case ctPKey: return r + "PRIMARY KEY";
        case ctUnique:
            if (!c.GetObjName().empty()) return r + "CONSTRAINT " + c.QuoteIdent(c.GetObjName());
            if (!c.UsingIndex.empty()) return r + "KEY " + c.QuoteIdent(c.UsingIndex);
            return r + "UNIQUE";
        case ctFKey: return r + "FOREIGN KEY " + c.QuoteIdent(c.GetObjName());
        default: return r + "CONSTRAINT " + c.QuoteIdent(c.GetObjName());
    }
}

// -- tables and columns
// In its place: after the nearest column before it that is there.
std::string TMySQLWriter::ColumnAdd(const TFldData& f) const {
    std::string r = TScriptWriter::ColumnAdd(f);
    if (auto* t = dynamic_cast<const TTblData*>(f.OwnerObj)) {
        std::string after;
        for (const auto& c : t->Columns) {
            if (c.get() == &f) break;
            if (c->GetObjCreated()) after = c->GetObjName();
        }
        r += after.empty() ? std::string(" FIRST") : " AFTER " + f.QuoteIdent(after);
    }
    return r;
}

// Each column that stands elsewhere in the target is moved by MODIFY COLUMN ... FIRST / AFTER,
// once the columns the master adds are in (each after the column before it in the master):
// the columns come in the master's order in one script, whatever was added or dropped.
void TMySQLWriter::MoveColumns(TCustomSQLExec& exec, const TTblData& m, const TTblData& t) const {
    std::vector<std::string> order;  // the target's columns as they stand when the moves run
    for (const auto& c : t.Columns) order.push_back(c->GetObjName());
    const auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n); };
    const auto master = [&](const std::string& n) { return FindField(m.Columns, n) != nullptr; };
    for (size_t i = 0; i < m.Columns.size(); ++i) {
        const std::string& n = m.Columns[i]->GetObjName();
        if (at(n) != order.end()) continue;
        auto pos = order.begin();
        for (size_t j = i; j-- > 0;)
            if (auto p = at(m.Columns[j]->GetObjName()); p != order.end()) {
                pos = p + 1;
                break;
            }
        order.insert(pos, n);
    }
    for (size_t i = 0; i < m.Columns.size(); ++i) {
        const std::string& n = m.Columns[i]->GetObjName();
        // the master's column before it in the target's order (the target's own, which go, do not count)
        std::string before;
        for (auto p = at(n); p != order.begin();)
            if (master(*--p)) {
                before = *p;
                break;
            }
        const std::string wanted = i == 0 ? std::string() : m.Columns[i - 1]->GetObjName();
        if (before == wanted) continue;
        // moved as it stands: its own changes come after, with the keys they need dropped first
        const TFldData* tc = FindField(t.Columns, n);
        const TFldData& now = tc && tc->GetObjCreated() ? *tc : *m.Columns[i];
        exec.Add("ALTER TABLE " + m.QuoteIdent(m.GetObjName()) + " MODIFY COLUMN " + m.QuoteIdent(n) + " " +
                     now.TypeDef() + (i == 0 ? std::string(" FIRST") : " AFTER " + m.QuoteIdent(wanted)),
                 stStatement, n, dboField, odbAlter, m.GetObjName());
        order.erase(at(n));
        order.insert(i == 0 ? order.begin() : at(wanted) + 1, n);
    }
}

// A column's KEY line.
std::string TMySQLWriter::TableColumnKeys(const TTblData& t) const {
    std::string r;
    for (const auto& c : t.Columns)
        if (!c->KeyName.empty())
            r += "KEY " + t.QuoteIdent(c->KeyName) + "(" + t.QuoteIdent(c->GetObjName()) + ")," + CRLF;
    return r;
}

std::string TMySQLWriter::TableAlterOptions(const TTblData& m, const TTblData& t) const {
    std::string r;
    if (!MySQLTableOptionsOf(m).Engine.empty() && !MySQLTableOptionsOf(t).Engine.empty() && MySQLTableOptionsOf(m).Engine != MySQLTableOptionsOf(t).Engine)
        r += " ENGINE=" + MySQLTableOptionsOf(m).Engine;
    if (RaisesAutoIncrement(m, t)) r += std::string(r.empty() ? "" : ",") + " AUTO_INCREMENT=" + std::to_string(MySQLTableOptionsOf(m).AutoIncrement);
    if (const std::string& p = MySQLTableOptionsOf(m).PackKeys; p != MySQLTableOptionsOf(t).PackKeys)
        r += std::string(r.empty() ? "" : ",") + " PACK_KEYS=" + (p.empty() ? std::string("DEFAULT") : p);
    if (m.Description != t.Description)
        r += std::string(r.empty() ? "" : ",") + " COMMENT=" + ScriptQuotedStr(m.Description, dbMySQL);
    // the default alone: the columns keep their own collations
    if (DefaultCollationChanges(m, t)) {
        const TMySQLTableOptions& o = MySQLTableOptionsOf(m);
        r += std::string(r.empty() ? "" : ",") + " DEFAULT" + (o.CharSet.empty() ? "" : " CHARACTER SET " + o.CharSet) +
             (o.Collation.empty() ? "" : " COLLATE " + o.Collation);
    }
    return r.empty() ? r : "ALTER TABLE " + m.QuoteIdent(m.GetObjName()) + r;
}

std::string MySQLTableOptions(const TTblData& t) {
    std::string r;
    if (!MySQLTableOptionsOf(t).Engine.empty()) r += "\r\nENGINE=" + MySQLTableOptionsOf(t).Engine;
    if (MySQLTableOptionsOf(t).AutoIncrement > 1) r += "\r\nAUTO_INCREMENT=" + std::to_string(MySQLTableOptionsOf(t).AutoIncrement);
    if (!MySQLTableOptionsOf(t).PackKeys.empty()) r += "\r\nPACK_KEYS=" + MySQLTableOptionsOf(t).PackKeys;
    if (!MySQLTableOptionsOf(t).CharSet.empty()) r += std::string(CRLF) + "DEFAULT CHARSET=" + MySQLTableOptionsOf(t).CharSet;
    if (!MySQLTableOptionsOf(t).Collation.empty()) r += std::string(CRLF) + "COLLATE=" + MySQLTableOptionsOf(t).Collation;
    if (!t.Description.empty()) r += std::string(CRLF) + "COMMENT=" + ScriptQuotedStr(t.Description, dbMySQL);
    return r;
}

std::string MySQLIndexOptions(const TIdxData& x) {
    std::string r;
    if (!x.IndexType.empty()) r += " USING " + x.IndexType;
    if (!x.Description.empty()) r += " COMMENT " + ScriptQuotedStr(x.Description, dbMySQL);
    if (!x.Parameters.empty()) r += " " + x.Parameters;
    return r;
}

std::string MySQLTableCreate(const TTblData& t) {
    std::string r = "CREATE TABLE " + t.QuoteIdent(t.GetObjName());
    std::string body;
    for (const auto& c : t.Columns) body += c->Def() + "," + CRLF;
    if (t.Objs) {
        for (const auto& e : t.Objs->Constraints) {
            auto* c = dynamic_cast<TCtrData*>(e.obj.get());
            if (!c || c->TblName != t.GetObjName() || (c->CtType != ctPKey && c->CtType != ctUnique)) continue;
            const std::string kind = c->CtType == ctPKey ? "PRIMARY KEY" : "UNIQUE";
            body += (c->GetObjName().empty() ? kind : "CONSTRAINT " + t.QuoteIdent(c->GetObjName()) + " " + kind) + "(" +
                    c->GetFields() + ")," + CRLF;
            c->SetObjCreated(true);
        }
        for (const auto& e : t.Objs->Indices) {
            auto* i = dynamic_cast<TIdxData*>(e.obj.get());
            if (!i || i->TableName != t.GetObjName()) continue;
            body += std::string(i->Unique ? "UNIQUE " : i->FullText ? "FULLTEXT " : i->Spatial ? "SPATIAL " : "") + "KEY " +
                    t.QuoteIdent(i->GetObjName()) + "(" + i->GetFlds() + ")" + MySQLIndexOptions(*i) + "," + CRLF;
            i->SetObjCreated(true);
        }
    }
    if (!body.empty()) r += "(" + body.substr(0, body.size() - 3) + ")";
    return r + MySQLTableOptions(t);
}

// -- indexes, domains, roles and grants

// `col`(prefix) DESC
std::string TMySQLWriter::IndexColumn(const TIdxData& x, size_t i) const {
    std::string r = x.QuoteIdent(x.Fields[i]);
    if (const TFldData* f = x.FieldObj(i)) {
        if (f->CharLength > 0) r.append("(").append(std::to_string(f->CharLength)).append(")");
        if (f->SortOrder == 2) r += " DESC";
    }
    return r;
}

void TMySQLTableOptions::Assign(const TDbcPersistent& source) {
    if (auto* s = dynamic_cast<const TMySQLTableOptions*>(&source)) {
        Engine = s->Engine;
        CharSet = s->CharSet;
        Collation = s->Collation;
        PackKeys = s->PackKeys;
        AutoIncrement = s->AutoIncrement;
        ColumnCollations = s->ColumnCollations;
        OtherOptions = s->OtherOptions;
        IncomingReferences = s->IncomingReferences;
        Partitioned = s->Partitioned;
        PartitionColumns = s->PartitionColumns;
        LeftOutTriggers = s->LeftOutTriggers;
    } else {
        TDbcPersistent::Assign(source);
    }
}

void TMySQLTableOptions::AssignTo(TDbcPersistent& dest) const {
    if (auto* d = dynamic_cast<TMySQLTableOptions*>(&dest)) d->Assign(*this);
    else TDbcPersistent::AssignTo(dest);
}

TMySQLTableOptions& MySQLTableOptionsOf(TTblData& t) { return EngineDataOf<TMySQLTableOptions>(t.EngineData); }
const TMySQLTableOptions& MySQLTableOptionsOf(const TTblData& t) {
    return EngineDataOf<TMySQLTableOptions>(t.EngineData);
}

namespace {

bool HoldsText(const TFldData& f) {
    switch (f.FieldType) {
        case iftChar: case iftVarchar: case iftNationalChar: case iftTinyText: case iftText: case iftMediumText:
        case iftLongText: case iftEnum: case iftSet:
            return true;
        default: return false;
    }
}

// The collation a text column has: as read from the server, as its definition
// names it, or its table's default; empty where none is known.
std::string ColumnCollation(const TTblData& t, const TFldData& f) {
    if (!HoldsText(f)) return {};
    const TMySQLTableOptions& o = MySQLTableOptionsOf(t);
    if (auto it = o.ColumnCollations.find(f.GetObjName()); it != o.ColumnCollations.end()) return it->second;
    if (!f.Collation.empty()) return f.Collation;
    return f.CharSet.empty() ? o.Collation : std::string();
}

// Each text column of the table names its collation and character set, so that
// two columns compare by what they hold and a changed or added one keeps it.
void NameColumnCollations(TTblData& t) {
    for (auto& c : t.Columns) {
        const std::string collation = ColumnCollation(t, *c);
        if (collation.empty() || c->BinaryAttr) continue;
        c->Collation = collation;
        c->CharSet = collation.substr(0, collation.find('_'));
    }
}

}  // namespace

// A storage engine, character set or collation one side does not name is the
// other's; the text columns of paired tables name their real collations.
void TMySQLWriter::AssignDiffs(TCustomObjs& m, TCustomObjs&) const {
    for (TTblData* tm : ObjectsOf<TTblData>(m.Tables)) {
        auto* tt = dynamic_cast<TTblData*>(tm->RefObj);
        if (!tt) continue;
        TMySQLTableOptions& a0 = MySQLTableOptionsOf(*tm);
        TMySQLTableOptions& b0 = MySQLTableOptionsOf(*tt);
        for (auto [a, b] : {std::pair{&a0.Engine, &b0.Engine}, std::pair{&a0.CharSet, &b0.CharSet},
                            std::pair{&a0.Collation, &b0.Collation}}) {
            if (a->empty()) *a = *b;
            if (b->empty()) *b = *a;
        }
        NameColumnCollations(*tm);
        NameColumnCollations(*tt);
    }
}

// The connection's character sets and the database the script works in.
void TMySQLWriter::ComparisonHeader(TCustomDBComparer& cmp, TCustomSQLExec& exec, TCustomObjs& t) const {
    const std::string term = GenScriptTerm(cmp.DatabaseType);
    const TMySQLServerOptions& o = MySQLOptions(t.ServerOptions);
    if (!o.CharSet.empty()) exec.Add("SET CHARACTER SET " + o.CharSet, stCharSet, {}, dboUnknown, odbUnknown, {}, term);
    if (!o.Names.empty()) exec.Add("SET NAMES " + o.Names, stSetNames, {}, dboUnknown, odbUnknown, {}, term);
    if (!t.ConnectionOptions->DatabaseName.empty())
        exec.Add(UseDatabase(t.ConnectionOptions->DatabaseName), stConnect, {}, dboUnknown, odbUnknown, {}, term);
}

std::string TMySQLWriter::ValueAsMasterHolds(const TFldData& m, const TFldData& t, const std::string& q) const {
    const auto charType = [](const TFldData& f) { return f.FieldType == iftChar || f.FieldType == iftNationalChar; };
    const auto integer = [](const TFldData& f) {
        switch (f.FieldType) {
            case iftTinyInt: case iftSmallInt: case iftMediumInt: case iftInteger: case iftBigInt: case iftBit: case iftYear:
                return true;
            default: return false;
        }
    };
    if (HoldsText(m) && !m.BinaryAttr) {
        if (m.Collation.empty() || (HoldsText(t) && !t.BinaryAttr && t.Collation == m.Collation && charType(m) == charType(t)))
            return q;
        std::string v = "CONVERT(" + q + " USING " + m.Collation.substr(0, m.Collation.find('_')) + ")";
        if (charType(m)) v = "TRIM(TRAILING ' ' FROM " + v + ")";
        return v + " COLLATE " + m.Collation;
    }
    if (m.FieldTypeDef() == t.FieldTypeDef() && m.Unsigned == t.Unsigned) return q;
    if (integer(m)) return integer(t) ? q : "CAST(" + q + " AS " + (m.Unsigned ? "UNSIGNED" : "SIGNED") + ")";
    switch (m.FieldType) {
        case iftDecimal: case iftNumeric:
            return integer(t) || (m.Scale >= t.Scale && (t.FieldType == iftDecimal || t.FieldType == iftNumeric))
                       ? q
                       : "CAST(" + q + " AS DECIMAL(" + std::to_string(m.Precision > 0 ? m.Precision : 65) + ", " +
                             std::to_string(m.Scale) + "))";
        case iftFloat: case iftDoublePrecision: case iftDouble: case iftReal:
            return "CAST(" + q + " AS DOUBLE)";
        case iftDate: return "CAST(" + q + " AS DATE)";
        case iftDateTime: case iftTimeStamp: return "CAST(" + q + " AS DATETIME(6))";
        case iftTime: return "CAST(" + q + " AS TIME(6))";
        default: return q;
    }
}

const TScriptWriter& MySQLScriptWriter() {
    static const TMySQLWriter writer;
    return writer;
}

}  // namespace qx::dbc
