// The script writer of SQL Anywhere.
#include "dbcScriptWriter.h"

#include "dbcASAParser.h"
#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcComp_Viw.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Ctr.h"

namespace qx::dbc {

// The engine's texts of the model's objects.
std::string ASARoutineDef(const TPrcData& prc, const std::string& body);
std::string ASAColumnType(const TFldData& fld);
std::string ASATriggerHeader(const TTrgData& trg);

namespace {

const char* const CRLF = "\r\n";

class TASAWriter : public TScriptWriter {
public:
    std::string ObjectCaption(const TDbObj& o) const override {
        return o.OwnerName.empty() ? o.GetObjName() : o.OwnerName + "." + o.GetObjName();
    }
    std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const override;
    std::string ColumnType(const TFldData& f) const override { return ASAColumnType(f); }
    void AlterColumn(TColumnChange& c) const override;
    std::string DropColumn(const TFldData& f, const std::string& table, const std::string& col) const override;
    std::string RoutineParams(const TPrcData& p, bool withReturns) const override;
    std::string RoutineEmptyBody(const TPrcData&) const override { return " begin Return end"; }
    std::string RoutineCreate(const TPrcData& p) const override { return "CREATE " + ASARoutineDef(p, p.Body); }
    std::string RoutineAlter(const TPrcData& p) const override { return "ALTER " + ASARoutineDef(p, p.Body); }
    std::string RoutineEmpty(const TPrcData& p) const override;
    std::string RoutineDrop(const TPrcData& p) const override;
    std::string DomainCreate(const TDmnData& d) const override { return DomainCreateWithoutAs(d); }
    std::string TriggerHeader(const TTrgData& t) const override { return ASATriggerHeader(t); }
    std::string TriggerDrop(const TTrgData& t) const override {
        return "DROP TRIGGER " + t.QuoteIdent(t.OwnerName) + "." + t.QuoteIdent(t.OwnName) + "." + t.QuoteIdent(t.GetObjName());
    }
    std::string IndexKey(const TIdxData& x) const override {
        return ASAObjFullName(x.OwnerName, x.TableName) + "." + x.GetObjName();
    }
    void IndexNames(const TIdxData& x, const std::string&, std::string&, std::string& table) const override {
        table = x.QuoteIdent(x.OwnerName) + "." + table;
    }
    std::string IndexDrop(const TIdxData& x) const override {
        return "DROP INDEX " + x.QuoteIdent(x.OwnerName) + "." + x.QuoteIdent(x.TableName) + "." +
               x.QuoteIdent(x.GetObjName());
    }
    std::string ViewCreate(const TViwData& v) const override { return "CREATE VIEW " + v.GetObjFullName() + ViewTail(v); }
    std::string ObjectKey(const TDbObj& o) const override;
    // -- constraints
    // tables under their owner; a foreign key's role name before its columns
    std::string ConstraintTable(const TCtrData& c) const override {
        return c.QuoteIdent(c.OwnerName) + "." + c.QuoteIdent(c.TblName);
    }
    std::string ForeignKeyHead(const TCtrData& c) const override;
    std::string ReferencedTable(const TCtrData& c) const override {
        return c.QuoteIdent(c.RefOwner) + "." + c.QuoteIdent(c.RefTblName);
    }
    std::string KeyModifier(const TCtrData& c) const override {
        return c.CtType == ctPKey && c.Clustered ? "CLUSTERED " : "";
    }
    std::string UnnamedConstraintDrop(const TCtrData& c) const override;

    // -- tables and columns
    // a table under its owner
    std::string ColumnAdd(const TFldData& f) const override {
        const std::string table = f.QuoteIdent(f.TableName);
        return "ALTER TABLE " + (f.OwnerObj ? f.OwnerObj->OwnerName + "." + table : table) + " ADD " + f.Def();
    }
    // ON COMMIT DELETE ROWS is the default
    std::string TableClauses(const TTblData& t) const override { return QueryAndCommitClauses(t, false); }
    bool SameTableOptions(const TTblData& m, const TTblData& t) const override {
        return m.Temporary == t.Temporary && m.OnCommit == t.OnCommit;
    }

    // -- routines and triggers
    std::string RoutineComment(const TPrcData& p) const override {
        return "COMMENT ON PROCEDURE " + p.GetObjName() + " IS " + QuotedStr(p.Description);
    }
    std::string TriggerComment(const TTrgData& t) const override {
        return "COMMENT ON TRIGGER " + t.GetObjName() + " IS " + QuotedStr(t.Description);
    }
    // a trigger's table is filed under its owner
    std::string TriggerOwnerKey(const TTrgData& t, const std::string& owner) const override {
        return t.OwnerName.empty() ? TScriptWriter::TriggerOwnerKey(t, owner) : t.OwnerName + "." + owner;
    }

    // -- the script's layout, views and sequences
    std::string Comment(const std::string& text) const override { return "% " + text; }
    // tables, procedures and views by their owner
    std::string ObjectFullName(const TDbObj& o) const override {
        if (o.KindCode != kcTable && o.KindCode != kcProcedure && o.KindCode != kcView) return TScriptWriter::ObjectFullName(o);
        return (o.OwnerName.empty() ? std::string("DBA") : o.QuoteIdent(o.OwnerName)) + "." + o.QuoteIdent(o.GetObjName());
    }
    std::string ScriptTerminator() const override { return std::string(CRLF) + "go"; }
    // listed for Transact-SQL only, with no text to write
    bool WritesRulesAndDefaults() const override { return false; }
};

}  // namespace

std::string TASAWriter::QuoteIdent(const std::string& name, const TEngineOptionSet&) const {
    return ASAQuoteIdent(name, st_ASA9);
}

void TASAWriter::AlterColumn(TColumnChange& c) const {
    TFldData& M = c.M;
    TFldData& T = c.T;
    const std::string qtbl = c.Q(c.tbl), qcol = c.Q(c.col);
    const bool typeDiff = M.FieldTypeDef() != T.FieldTypeDef();
    const bool defDiff = M.GetDefValue() != T.GetDefValue();
    const std::string table =
        c.table.OwnerName.empty() ? qtbl : c.Q(c.table.OwnerName) + "." + qtbl;
    if (typeDiff) c.Add("ALTER TABLE " + table + " MODIFY " + qcol + " " + M.FieldTypeDef());
    if (M.Nullable != T.Nullable)
        c.Add("ALTER TABLE " + table + " MODIFY " + qcol + (M.Nullable ? " NULL" : " NOT NULL"));
    if (defDiff) {
        if (!M.GetDefValue().empty() && !T.GetDefValue().empty())
            c.Add("ALTER TABLE " + table + " MODIFY " + qcol + " DEFAULT " + M.GetDefValue());
        else if (!M.GetDefValue().empty())
            c.Add("ALTER TABLE " + table + " ALTER " + qcol + " SET DEFAULT " + M.GetDefValue());
        else
            c.Add("ALTER TABLE " + table + " ALTER " + qcol + " DROP DEFAULT");
    }
}

std::string TASAWriter::DropColumn(const TFldData& f, const std::string& table, const std::string& col) const {
    if (f.ParentTable()) return "ALTER TABLE " + f.OwnerObj->OwnerName + "." + table + " DROP " + col;
    return TScriptWriter::DropColumn(f, table, col);
}

std::string TASAWriter::RoutineParams(const TPrcData& p, bool) const {
    static const char* const dirs[] = {"In ", "In ", "Out ", "InOut "};
    auto list = [&](const TFieldList& l, bool dir) {
        std::string r;
        for (const auto& f : l)
            r += (r.empty() ? "" : std::string(",") + CRLF) + (dir ? dirs[f->ParamType] : "") +
                 p.QuoteIdent(f->GetObjName()) + " " + f->FieldTypeDef() +
                 (dir && !f->DefaultValue.empty() ? " DEFAULT " + f->DefaultValue : std::string());
        return r;
    };
    std::string r = "(" + list(p.InParams, true) + ")" + CRLF;
    if (p.IsFunction) {
        if (!p.OutParams.empty()) r += "RETURNS " + p.OutParams.front()->FieldTypeDef() + CRLF;
    } else if (!p.OutParams.empty()) {
        r += " Result(" + list(p.OutParams, false) + ")" + CRLF;
    }
    return r;
}

// A routine without an owner is the DBA's.
std::string TASAWriter::RoutineEmpty(const TPrcData& p) const {
    return std::string(p.IsFunction ? "CREATE FUNCTION " : "CREATE PROCEDURE ") +
           p.QuoteIdent(p.OwnerName.empty() ? std::string("DBA") : p.OwnerName) + "." + p.QuoteIdent(p.GetObjName()) +
           p.ParamDef() + (p.IsFunction ? "returns integer as" : "as") + CRLF + p.EmptyBody();
}

std::string TASAWriter::RoutineDrop(const TPrcData& p) const {
    return (p.IsFunction ? "DROP FUNCTION " : "DROP PROCEDURE ") +
           p.QuoteIdent(p.OwnerName.empty() ? std::string("DBA") : p.OwnerName) + "." + p.QuoteIdent(p.GetObjName());
}

std::string ASARoutineDef(const TPrcData& prc, const std::string& body) {
    return prc.KindWord() + prc.GetObjFullName() + prc.ParamDef(true) + body;
}

// Tables, views, procedures and triggers belong to their owner.
std::string TASAWriter::ObjectKey(const TDbObj& o) const {
    if (o.KindCode == kcTable || o.KindCode == kcView || o.KindCode == kcProcedure || o.KindCode == kcTrigger)
        return ASAObjFullName(o.OwnerName, o.GetObjName());
    if (!o.GetSchema().empty()) return o.GetSchema() + "." + o.GetObjName();
    return o.GetObjName();
}

std::string ASAColumnType(const TFldData& fld) {
    std::string r = !fld.DomainName.empty() ? fld.QuoteIdent(fld.DomainName) : (fld.Unsigned ? "UNSIGNED " : "") + fld.FieldTypeDef();
    const std::string def = fld.GetDefValue();
    if (!def.empty()) r += (InProcedure(fld) ? " = " : " DEFAULT ") + def;
    if (fld.ParamType == ioOut || fld.ParamType == ioInout) r += " OUTPUT";
    if (!fld.Collation.empty()) r += " COLLATE " + fld.Collation;
    if (fld.Identity) r += " IDENTITY (" + std::to_string(fld.IdentitySeed) + ", " + std::to_string(fld.IdentityIncrement) + ")";
    if (fld.RowGuidCol) r += " ROWGUIDCOL";
    if (!InProcedure(fld)) r += fld.Nullable ? " NULL" : " NOT NULL";
    if (!fld.CheckExpr.empty()) r += " CHECK" + fld.CheckExpr;
    return r;
}

// -- constraints

std::string TASAWriter::ForeignKeyHead(const TCtrData& c) const {
    return "FOREIGN KEY " + (c.FKeyRole.empty() ? std::string() : c.QuoteIdent(c.FKeyRole) + " ") + "(" +
           c.GetFields() + ") REFERENCES " + ReferencedTable(c);
}

// a key without a name is dropped by its kind, its columns or its role
std::string TASAWriter::UnnamedConstraintDrop(const TCtrData& c) const {
    const std::string r = "ALTER TABLE " + ConstraintTable(c);
    switch (c.CtType) {
        case ctPKey: return r + " DROP PRIMARY KEY";
        case ctUnique: return r + " DROP UNIQUE(" + c.GetFields() + ")";
        case ctFKey: return r + " DROP FOREIGN KEY " + c.QuoteIdent(c.FKeyRole.empty() ? c.RefTblName : c.FKeyRole);
        default: return r + " DROP CHECK";
    }
}

// -- tables and columns
// Publications: SQL Anywhere only.
std::string TPblArtData::Def() const {
    auto q = [this](const std::string& n) { return Publication ? Publication->QuoteIdent(n) : n; };
    std::string r = "    TABLE " + q(TblOwner) + "." + q(TblName);
    if (!Columns.empty()) {
        r += "(";
        for (size_t i = 0; i < Columns.size(); ++i) r += (i ? ", " : "") + q(Columns[i]);
        r += ")";
    }
    return r;
}

std::string TPblData::Def() const {
    std::string r = "CREATE PUBLICATION " + QuoteIdent(OwnerName) + "." + QuoteIdent(GetObjName()) + " (" + CRLF;
    for (size_t i = 0; i < Articles.size(); ++i) r += Articles[i]->Def() + (i + 1 < Articles.size() ? ", " : "") + CRLF;
    return r + ")";
}

std::string TPblData::DropDef() const {
    return "DROP PUBLICATION " + QuoteIdent(OwnerName) + "." + QuoteIdent(GetObjName());
}

// -- routines and triggers

std::string ASATriggerHeader(const TTrgData& trg) {
    const std::string owner = trg.OwnerName.empty() ? std::string() : trg.QuoteIdent(trg.OwnerName) + ".";
    std::string r = std::string("CREATE TRIGGER ") + CRLF + trg.QuoteIdent(trg.GetObjName()) + " ";
    if (trg.TriggerForm == 1) {
        r += "ON " + owner + trg.QuoteIdent(trg.OwnName) + CRLF + "  FOR " +
             EventList(trg.Events, ", ", EventWord) + CRLF + "  AS" + CRLF;
        return r;
    }
    r += trg.Timing == baBefore ? "BEFORE " : "AFTER ";
    r += EventList(trg.Events, ", ", [&trg](TInsUpdDelType t) {
        std::string w = EventWord(t);
        if (t == iudUpdate && !trg.UpdateColumns.empty()) {
            w += " OF";
            for (size_t i = 0; i < trg.UpdateColumns.size(); ++i) w += std::string(i ? ", " : " ") + trg.QuoteIdent(trg.UpdateColumns[i]);
        }
        return w;
    });
    if (trg.Order != 0) r += " ORDER " + std::to_string(trg.Order);
    r += std::string(" ON") + CRLF + owner + trg.QuoteIdent(trg.OwnName) + CRLF;
    if (!trg.OldName.empty() || !trg.NewName.empty() || !trg.RemoteName.empty()) {
        r += "REFERENCING";
        if (!trg.OldName.empty()) r += " OLD AS " + trg.OldName;
        if (!trg.NewName.empty()) r += " NEW AS " + trg.NewName;
        if (!trg.RemoteName.empty()) r += " REMOTE AS " + trg.RemoteName;
        r += CRLF;
    }
    if (trg.ForEachRow) r += std::string("FOR EACH ROW") + CRLF;
    if (trg.ForEachStatement) r += std::string("FOR EACH STATEMENT") + CRLF;
    return r;
}

const TScriptWriter& ASAScriptWriter() {
    static const TASAWriter writer;
    return writer;
}

}  // namespace qx::dbc
