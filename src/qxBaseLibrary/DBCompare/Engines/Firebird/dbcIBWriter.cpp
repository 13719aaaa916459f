// The script writer of Firebird and InterBase.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcCompObj.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Ctr.h"
#include "dbcComp_Prc.h"

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

class TIBWriter : public TScriptWriter {
public:
    std::string QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                           int sqlDialect) const override;
    void AlterColumn(TColumnChange& c) const override;
    std::string RoutineEmptyBody(const TPrcData& p) const override;
    std::string SequenceDrop(const TGnrData& g) const override;
    std::string ConstraintUsingIndex(const TCtrData& c) const override {
        return std::string(CRLF) + (c.UsingDescending ? "USING DESC INDEX " : "USING INDEX ") + c.QuoteIdent(c.UsingIndex);
    }
    void ScriptHeader(TObjs& o, TStrings& s) const override;
    // -- constraints
    // a target of ODS 8 or older takes no rules
    std::string ForeignKeyRules(const TCtrData& c) const override {
        const int ods = c.Objs ? c.Objs->ODSMajorVersionOfTarget() : 0;
        return ods > 0 && ods <= 8 ? std::string() : TScriptWriter::ForeignKeyRules(c);
    }
    std::string UnnamedConstraintDrop(const TCtrData& c) const override;
    std::string ConstraintKey(const TCtrData& c) const override;

    // -- tables and columns

    // -- routines and triggers
    bool DescribesRoutines() const override { return true; }

    // -- the script's layout, views and sequences
    std::string BodyTerminator() const override { return std::string(CRLF) + "^"; }
    std::string BodyRunOpen() const override { return std::string("SET TERM ^ ;") + CRLF; }
    std::string BodyRunClose() const override { return std::string("SET TERM ; ^") + CRLF; }
    void TableTrigger(const std::string& def, const std::string& terminator, TStrings& s) const override;
    std::string DatabaseCreate(const TDataBaseObj& d) const override;
    // the system tables' form is DESCRIBE before Firebird 2, COMMENT ON from it
    TUpdateDescriptionType ScriptDescriptionMode(const TObjs& o, TUpdateDescriptionType mode) const override {
        if (mode != udSysTables) return mode;
        return o.IBServerOptions->GetServerVersion() < st_FireBird_2x ? udDescribe : udComment;
    }
    std::string SequenceHeading(bool create) const override {
        return create ? "/* Create generator... */" : "/* Drop generator... */";
    }

    // -- indexes, domains, roles and grants
};

}  // namespace

std::string TIBWriter::QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                                  int sqlDialect) const {
    if (sqlDialect == 3 && IdentDialect3(name, serverVersion)) return DoubleQuotedIdent(name);
    return name;
}

void TIBWriter::AlterColumn(TColumnChange& c) const { IBAlterColumn(c); }

// Firebird 3 compiles SELECT ... FROM a procedure only when it has SUSPEND
std::string TIBWriter::RoutineEmptyBody(const TPrcData& p) const {
    if (!p.IsFunction && !p.OutParams.empty()) return " BEGIN SUSPEND; END";
    return " BEGIN EXIT; END";
}

std::string TPrcData::IB_Def(const std::string& body) const {
    return KindWord() + QuoteIdent(GetObjName()) + ParamDef() + " AS" + CRLF + body;
}

// InterBase before 6 has no DROP GENERATOR: its row goes from the system table.
std::string TIBWriter::SequenceDrop(const TGnrData& g) const {
    const TIBServerOptions* ib = g.GetIBServerOptions();
    const TIBSQLServerVersionType v = ib ? ib->GetServerVersion() : st_FireBird_2x;
    if (v > st_InterBase_6x) return "DROP GENERATOR " + g.QuoteIdent(g.GetObjName());
    return "/* Drop generator: " + g.QuoteIdent(g.GetObjName()) + " */\r\n" +
           "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " + QuotedStr(g.GetObjName());
}

void TIBWriter::ScriptHeader(TObjs& o, TStrings& s) const {
    const TConnectionOptions& c = *o.ConnectionOptions;
    const TScriptOptions& so = *o.ScriptOptions;
    const std::string T = o.Terminator + CRLF;
    if (so.DBCharSet && !o.IBServerOptions->DBCharSetDef().empty()) s.push_back(o.IBServerOptions->DBCharSetDef() + T);
    if (so.SQLDialect && o.IBServerOptions->SQLDialect() == 3) s.push_back("SET SQL DIALECT 3" + T);
    if (so.Connect && !c.DatabaseName.empty()) s.push_back(o.IBServerOptions->CreateDatabaseDef(c) + T);
    const TIBDatabaseOptions& d = o.IBServerOptions->DatabaseOptions();
    if (d.ODSMajor > 0)
        s.push_back("/* Server Version: " + d.ServerVersionText + ".  ODS Version: " + std::to_string(d.ODSMajor) +
                    "." + std::to_string(d.ODSMinor) + ". */" + CRLF);
}

// -- constraints

// a primary key without a name: by the name the server gave it
std::string TIBWriter::UnnamedConstraintDrop(const TCtrData& c) const {
    if (c.CtType != ctPKey) return {};
    if (c.Firebird3Unnamed()) {
        // the server named the key; look the name up and drop by it
        const std::string head = "ALTER TABLE " + DoubleQuotedIdent(c.TblName) + " DROP CONSTRAINT \"";
        return "EXECUTE BLOCK AS\r\nDECLARE VARIABLE N VARCHAR(63);\r\nBEGIN\r\n"
               "  SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS\r\n"
               "  WHERE RDB$RELATION_NAME = " + QuotedStr(c.TblName) +
               " AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'\r\n  INTO :N;\r\n"
               "  IF (N IS NOT NULL) THEN\r\n    EXECUTE STATEMENT " + QuotedStr(head) +
               " || REPLACE(N, '\"', '\"\"') || '\"';\r\nEND";
    }
    return "Delete from Rdb$Relation_Constraints\r\nwhere Rdb$Relation_Name = " + QuotedStr(c.TblName) +
           "\r\nand Rdb$Constraint_Type = " + QuotedStr("PRIMARY KEY");
}

// no identifier in double quotes in the key of a constraint without a name
std::string TIBWriter::ConstraintKey(const TCtrData& c) const {
    if (!c.GetObjName().empty() || !c.Objs) return TScriptWriter::ConstraintKey(c);
    TIBServerOptions& ib = *c.Objs->IBServerOptions;
    const int dialect = ib.SQLDialect();
    ib.SetSQLDialect(1);
    std::string key = c.Def();
    ib.SetSQLDialect(dialect);
    return key;
}

// -- tables and columns

// -- routines and triggers

// -- the script's layout, views and sequences

// A table's trigger stands alone between SET TERM lines.
void TIBWriter::TableTrigger(const std::string& def, const std::string&, TStrings& s) const {
    s.push_back("");
    s.push_back("SET TERM ^ ;");
    s.push_back("");
    s.push_back(def);
    s.push_back("^");
    s.push_back("");
    s.push_back("SET TERM ; ^");
}

std::string TIBWriter::DatabaseCreate(const TDataBaseObj& db) const {
    const TIBServerOptions& o = *db.IBServerOptions;
    const TIBDatabaseOptions& d = o.DatabaseOptions();
    const TConnectionOptions& c = *db.ConnectionOptions;
    std::string r;
    if (!o.DBCharSet().empty()) r += "SET NAMES " + o.DBCharSet() + ";" + CRLF;
    if (o.SQLDialect() == 2 || o.SQLDialect() == 3) r += "SET SQL DIALECT " + std::to_string(o.SQLDialect()) + ";" + CRLF;
    if (!c.DatabaseName.empty()) {
        r += "CREATE DATABASE " + QuotedStr(c.DatabaseName) + CRLF;
        r += "USER " + QuotedStr(c.UserName) + " PASSWORD " + QuotedStr(c.Password.empty() ? "" : kMaskedPassword);
        if (d.PageSize) r += std::string(CRLF) + "PAGE_SIZE " + std::to_string(d.PageSize);
        if (!o.DBCharSet().empty()) r += "  DEFAULT CHARACTER SET " + o.DBCharSet();
        r += std::string(";") + CRLF;
    }
    if (!d.ServerVersionText.empty()) {
        r += "/* Server: " + d.ServerVersionText + ".  ODS: " + std::to_string(d.ODSMajor) + "." +
             std::to_string(d.ODSMinor) + ".";
        r += d.ForcedWrites ? " Forced Writes: Enabled. " : " Forced Writes: Disabled.";
        r += " */";
    }
    return r;
}

// -- indexes, domains, roles and grants

const TScriptWriter& IBScriptWriter() {
    static const TIBWriter writer;
    return writer;
}

}  // namespace qx::dbc
