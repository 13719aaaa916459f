// The script writer of Sybase ASE.
#include "dbcASEWriter.h"
#include "dbcScriptWriter.h"

#include "dbcASEParser.h"
#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcCompObj.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Dmn.h"
#include "dbcMSSQLWriter.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Ctr.h"

namespace qx::dbc {

// Read at the moment RoleCreate builds a login's text, so a change to this global affects logins
// scripted afterwards and leaves text already built as it was. It goes through QuotedStr there, so
// it is held here without quotes.
std::string ASENewLoginPassword = "Chg_Me";

// The engine's texts of the model's objects.
bool ASEConstraintNameGenerated(const TCtrData& ctr);
// Declared ahead of the class because its inline ColumnType calls it; the definition stands below,
// outside the anonymous namespace.
std::string ASEColumnType(const TFldData& fld);

namespace {

const char* const CRLF = "\r\n";

// The writer has no data members and its methods are const, so one instance can serve every
// caller. Where ASE shares the T-SQL form, a method forwards to the tsql helpers; what is written
// out here is the ASE form.
class TASEWriter : public TScriptWriter {
public:
    bool DropsTriggersOfDroppedObject() const override { return true; }
    bool DropsOnlyUsers() const override { return true; }
    std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const override;
    std::string ColumnType(const TFldData& f) const override { return ASEColumnType(f); }
    void AlterColumn(TColumnChange& c) const override;
    std::string RoutineParams(const TPrcData& p, bool) const override { return tsql::RoutineParams(p); }
    std::string RoutineEmptyBody(const TPrcData& p) const override { return tsql::RoutineEmptyBody(p); }
    std::string RoutineCreate(const TPrcData& p) const override { return tsql::RoutineCreate(p); }
    std::string RoutineAlter(const TPrcData& p) const override { return tsql::RoutineAlter(p); }
    std::string RoutineEmpty(const TPrcData& p) const override { return tsql::RoutineEmpty(p); }
    std::string DomainCreate(const TDmnData& d) const override { return tsql::DomainCreate(d); }
    std::string TriggerHeader(const TTrgData& t) const override { return MSSQLTriggerHeader(t, false); }
    std::string TriggerDrop(const TTrgData& t) const override { return tsql::TriggerDrop(t); }
    // sp_droptype is a procedure call, so the type name is passed as a string literal and not as a
    // quoted identifier.
    std::string DomainDrop(const TDmnData& d) const override { return "exec sp_droptype " + QuotedStr(d.GetObjName()); }
    // an index name belongs to its table
    std::string IndexKey(const TIdxData& x) const override { return x.TableName + "." + x.GetObjName(); }
    // Table and index are quoted separately and joined with a dot, the form ASE expects: index IX1
    // on table T1 is dropped as T1.IX1. Quoting the joined text as one name would address a
    // different object.
    std::string IndexDrop(const TIdxData& x) const override {
        return "DROP INDEX " + x.QuoteIdent(x.TableName) + "." + x.QuoteIdent(x.GetObjName());
    }
    std::string GrantCreate(const TGntData& g) const override { return MSSQLGrantDef(g, true); }
    std::string RoleCreate(const TRolData& r) const override;
    void ScriptHeader(TObjs& o, TStrings& s) const override;
    // -- constraints
    bool ConstraintNameGenerated(const TCtrData& c) const override { return ASEConstraintNameGenerated(c); }
    std::string DefaultConstraintClause(const TCtrData& c, bool inlineForm) const override {
        return tsql::DefaultConstraintClause(c, inlineForm);
    }
    std::string ConstraintCreate(const TCtrData& c) const override { return tsql::ConstraintCreate(c, ConstraintTable(c)); }

    // -- tables and columns
    std::string ColumnTypeText(const TFldData& f) const override;
    std::string ColumnDef(const TFldData& f) const override;

    // -- routines and triggers
    // no routine is altered: a changed one is dropped and created with its body
    bool RoutinesRecreated() const override { return true; }
    bool RoutineCreatedWhole() const override { return true; }
    std::string TriggerCreate(const TTrgData& t, const std::string& body) const override {
        return tsql::TriggerCreate(t, body);
    }

    // -- the script's layout, views and sequences
    std::string ScriptTerminator() const override { return std::string(CRLF) + "go"; }
    // keys hold no owner
    bool KeyWithoutOwner() const override { return true; }
    // a body that reads a dropped view cannot stay
    bool DropsDependentsOfView() const override { return true; }

    // -- indexes, domains, roles and grants
    std::string IndexKind(const TIdxData& x) const override { return x.Clustered ? "CLUSTERED " : ""; }
    std::string DomainType(const TDmnData& d) const override { return tsql::DomainType(d); }
    std::string RoleCreateDef(const TRolData& r) const override;
    // ASE names each table privilege
    bool GrantsAll() const override { return false; }
    // The leading blank belongs to the text, as this is a tail put after a finished statement.
    std::string GrantableRevokeTail() const override { return " CASCADE"; }
};

}  // namespace

// The option set has no influence on quoting here. A name containing "]" makes ASEQuoteIdent throw
// EDbcError, so callers get an exception and no text for it.
std::string TASEWriter::QuoteIdent(const std::string& name, const TEngineOptionSet&) const {
    return ASEQuoteIdent(name);
}

// M holds the wanted column and T the present one. Type and nullability travel in one MODIFY,
// while the default has a REPLACE of its own, so a column differing in both gets two statements,
// MODIFY first.
void TASEWriter::AlterColumn(TColumnChange& c) const {
    TFldData& M = c.M;
    TFldData& T = c.T;
    const std::string qtbl = c.Q(c.tbl), qcol = c.Q(c.col);
    const bool typeDiff = M.FieldTypeDef() != T.FieldTypeDef();
    const bool defDiff = M.GetDefValue() != T.GetDefValue();
    c.GenerationRefused("ASE");
    if (typeDiff || M.Nullable != T.Nullable) {
        // Must precede the MODIFY, so that whatever has to go before the old column changes comes
        // earlier in the script.
        T.DoBeforeDrop();
        // MODIFY restates the full type and the nullability even if one of them is unchanged.
        // Going from varchar(10) NULL to varchar(20) NOT NULL ends in "varchar(20) NOT NULL".
        c.Add("ALTER TABLE " + qtbl + " MODIFY " + qcol + " " + M.FieldTypeDef() +
              (M.Nullable ? " NULL" : " NOT NULL"));
        c.Views();
    }
    // The defaults are compared as text. When the wanted one is empty the statement says DEFAULT
    // NULL, which is how ASE takes an existing default off a column.
    if (defDiff)
        c.Add("ALTER TABLE " + qtbl + " REPLACE " + qcol + " DEFAULT " +
              (M.GetDefValue().empty() ? std::string("NULL") : M.GetDefValue()));
}

// Logins and roles are made in master, each only when it is not there yet.
std::string TASEWriter::RoleCreate(const TRolData& r) const {
    const std::string& name = r.GetObjName();
    // The name appears twice in different forms: as a string literal for the lookup in syslogins
    // and as an identifier for sp_addlogin. RoleCreateDef searches for the exact "use master" line
    // and the closing "  end" with these indents and line breaks, so the layout here and the edits
    // there must change together.
    if (r.UserType == usrLgn)
        return "if (not exists(select name from master.dbo.syslogins where name = " + QuotedStr(name) + "))" + CRLF +
               "  begin" + CRLF + "    use master" + CRLF + "    exec sp_addlogin " + r.QuoteIdent(name) + ", " +
               QuotedStr(ASENewLoginPassword) + CRLF + "  end";
    // A user belongs to the current database: the lookup reads its own sysusers and there is no
    // switch to master, which is why RoleCreateDef leaves users alone.
    if (r.UserType == usrUsr)
        return "if (not exists(select name from dbo.sysusers where name = " + QuotedStr(name) + "))" + CRLF +
               "  exec sp_adduser " + r.QuoteIdent(r.LoginName) + ", " + r.QuoteIdent(name);
    // Whatever is neither login nor user is written as a role, in the same begin/end layout as the
    // login because RoleCreateDef edits both.
    return "if (not exists(select name from master.dbo.syssrvroles where name = " + QuotedStr(name) + "))" + CRLF +
           "  begin" + CRLF + "    use master" + CRLF + "    create role " + r.QuoteIdent(name) + CRLF + "  end";
}

void TASEWriter::ScriptHeader(TObjs& o, TStrings& s) const {
    const TConnectionOptions& c = *o.ConnectionOptions;
    const TScriptOptions& so = *o.ScriptOptions;
    // Ends each executable statement below; the comment lines go out without it.
    const std::string T = o.Terminator + CRLF;
    const TASEDatabaseOptions& d = *ASEOptions(o.ServerOptions).DatabaseOptions;
    if (!d.Comment.empty()) s.push_back("-- " + d.Comment);
    if (!c.DatabaseName.empty()) s.push_back("-- Database: " + c.DatabaseName);
    if (!d.Size.empty()) s.push_back("-- Size    : " + d.Size);
    if (!d.Owner.empty()) s.push_back("-- Owner   : " + d.Owner);
    if (!d.Created.empty()) s.push_back("-- Created : " + d.Created);
    if (!d.Options.empty()) s.push_back("-- Options : " + d.Options);
    if (!d.Comment.empty()) s.push_back("");
    // From here on the script is destructive: it drops an existing database of this name and
    // creates it anew. Without the Connect option or without a database name, the header consists
    // of comment lines at most.
    if (so.Connect && !c.DatabaseName.empty()) {
        const std::string n = ASEQuoteIdent(c.DatabaseName);
        s.push_back("use " + n + T);
        s.push_back("use master" + T);
        s.push_back("if exists( select 1 from master.dbo.sysdatabases where name = " + QuotedStr(c.DatabaseName) + ")" + CRLF +
                    "  drop database " + n + T);
        s.push_back("create database " + n + T);
        s.push_back("use " + n + T);
        // DBOptions is a bit set in which bit i stands for TASEDBOption(i). With the value 5, bits
        // 0 and 2 are set and two sp_dboption calls are written. The loop includes its upper
        // bound, so an option added after that enumerator needs a new bound.
        if (d.DBOptions) {
            for (int i = 0; i <= asedboUniqueAutoIdentityIndex; ++i)
                if (d.DBOptions & (1u << i))
                    s.push_back("exec master.dbo.sp_dboption " + QuotedStr(c.DatabaseName) + ", " +
                                QuotedStr(TASEDatabaseOptions::DBOptionStr(TASEDBOption(i))) + ", True" + T);
            // Follows the options and runs inside the new database, selected by the "use" above,
            // since a checkpoint there is the classic way to put sp_dboption changes into effect.
            s.push_back("checkpoint" + T);
        }
    }
}

// -- constraints

bool ASEConstraintNameGenerated(const TCtrData& ctr) {
    // ASE names a constraint it names itself: the start of the table's name, "_" and the object id
    const std::string& n = ctr.GetObjName();
    // The last underscore is taken, because the table's name may hold underscores itself. For
    // order_items_1234567 the head is order_items and the tail 1234567. A name without an
    // underscore, or with nothing before or after it, counts as given by a user.
    const size_t us = n.rfind('_');
    if (us == std::string::npos || us == 0 || us + 1 >= n.size()) return false;
    for (size_t i = us + 1; i < n.size(); ++i)
        if (n[i] < '0' || n[i] > '9') return false;
    // At least five digits are required, so a hand-made name such as orders_2 or orders_1234 is
    // not mistaken for a generated one.
    if (n.size() - us - 1 < 5) return false;
    // The head has to be a prefix of the table's name, not all of it, so a shortened table name
    // still matches; letter case is ignored. A head longer than the table's name fails the
    // comparison, and so does an unknown table.
    const std::string head = UpperCase(n.substr(0, us)), table = UpperCase(ctr.TblName);
    return !table.empty() && table.compare(0, head.size(), head) == 0;
}

// -- tables and columns
std::string TASEWriter::ColumnTypeText(const TFldData& f) const {
    // Domains and computed columns have no built-in type to print, so the base class words them.
    if (f.FieldType == iftDomain || f.Computed()) return TScriptWriter::ColumnTypeText(f);
    return tsql::TSqlType(f, true);
}

// A procedure's parameters by their bare names; only those that pass a value back are marked.
std::string TASEWriter::ColumnDef(const TFldData& f) const {
    // The return value is excluded although it also passes a value back, and nothing is appended
    // when InOutFirst says the mode is placed first.
    std::string r = NameAndType(f, true);
    if (!f.InOutFirst() && (f.ParamType == ioOut || f.ParamType == ioInout) && !tsql::IsReturnValue(f))
        r += " output";
    return r;
}

// Clauses are appended in a fixed order: type, default, collation, identity, nullability. Computed
// columns and table types return early and get none of the later clauses.
std::string ASEColumnType(const TFldData& fld) {
    std::string r;
    if (fld.IsJava) {
        r = "java.lang." + fld.JavaClass;
        if (fld.Precision != 0) r += PrecScale(fld);
    } else if (fld.Computed()) {
        return "AS " + fld.Body;
    } else if (fld.FieldType == iftTable) {
        return fld.TableType ? fld.TableType->TypeDef() : std::string("TABLE");
    } else if (fld.FieldType == iftDomain) {
        r = fld.QuoteIdent(fld.DomainName);
    } else {
        r = tsql::TSqlType(fld, true);
    }
    const std::string def = fld.GetDefValue();
    // In a procedure the same field is a parameter: a default of 0 becomes " = 0" and no
    // nullability follows, while a nullable table column gets " DEFAULT 0 NULL".
    if (!def.empty()) r += (InProcedure(fld) ? " = " : " DEFAULT ") + def;
    if (!fld.Collation.empty()) r += " COLLATE " + fld.Collation;
    if (fld.Identity) r += " IDENTITY";
    if (!InProcedure(fld)) r += fld.Nullable ? " NULL" : " NOT NULL";
    return r;
}

// -- indexes, domains, roles and grants

// A login or role is made in master: the script returns to its database.
std::string TASEWriter::RoleCreateDef(const TRolData& role) const {
    // Works on the finished text of the definition. Users, and roles not attached to a model, pass
    // through unchanged.
    std::string r = role.Def();
    if (role.UserType != usrUsr && role.Objs) {
        const std::string end = std::string(CRLF) + "  end";
        const std::string& db = role.Objs->ConnectionOptions->DatabaseName;
        if (db.empty()) {
            // no database to return to: the statement runs where the script runs
            const std::string master = std::string(CRLF) + "    use master";
            // Removes the whole line with its leading line break, so the surrounding begin and end
            // stay intact.
            if (const size_t at = r.find(master); at != std::string::npos) r.erase(at, master.size());
        } else if (r.size() >= end.size() && r.compare(r.size() - end.size(), end.size(), end) == 0) {
            // Inserted before the closing "  end", so the return to the database is made only when
            // the guarded block ran and had switched to master. Text without that ending is left
            // as it is.
            r.insert(r.size() - end.size(), std::string(CRLF) + "    use " + role.QuoteIdent(db));
        }
    }
    return r;
}

const TScriptWriter& ASEScriptWriter() {
    // Built on the first call and kept until the program ends; callers share it and must not
    // delete it.
    static const TASEWriter writer;
    return writer;
}

}  // namespace qx::dbc
