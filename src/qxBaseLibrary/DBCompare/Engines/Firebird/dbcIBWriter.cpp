// The script writer of Firebird and InterBase.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcCompObj.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Ctr.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Viw.h"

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
    void AlterDomain(TCustomDBComparer& cmp, TDmnData& M, TDmnData& T) const override;
    std::string GrantKey(const TGntData& g) const override;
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

namespace {

bool IsCharType(TDBFieldType t) { return t == iftVarchar || t == iftChar || t == iftCstring; }

// One domain's alteration on Firebird/InterBase.
struct DomainAlter {
    TCustomDBComparer& cmp;
    TCustomSQLExec* exec;
    TDmnData& M;
    TDmnData& T;
    const TFldData& m;
    const TFldData& t;
    bool fb3, ib5, ib6, allow, charsets;
    std::string name, q;
    bool usersHandled = false;
    bool charsetWritten = false;  // the type statement already carried the new character set
    bool charsetDone = false, collationDone = false;  // each change is scripted once

    DomainAlter(TCustomDBComparer& c, TDmnData& master, TDmnData& target)
        : cmp(c), exec(c.GetSQLExec()), M(master), T(target), m(*master.TypeField), t(*target.TypeField) {
        const TIBSQLServerVersionType v = c.Options.IB->GetServerVersion();
        fb3 = Firebird3Road(c);
        ib5 = v <= st_InterBase_5x;
        ib6 = v <= st_InterBase_6x;
        allow = c.Options.IB->IBCompareOptions().AllowDataTypeConversion;
        charsets = c.Options.IB->IBCompareOptions().FldCharsetCompare;
        name = M.GetObjName();
        q = M.QuoteIdent(name);
    }

    TStatement* Add(const std::string& text) {
        return exec ? exec->Add(text, stStatement, name, dboDomain, odbAlter) : nullptr;
    }
    void Note(const std::string& text, TStatement* st) { AddConversionNote(cmp, "Domain " + q + ": " + text, st); }
    void Comment(const std::string& text) { AddStepComment(exec, cmp.DatabaseType, text); }
    // Users of the domain are emptied or dropped before its type changes.
    void Users() {
        if (usersHandled) return;
        usersHandled = true;
        T.DoBeforeDrop();
    }
    // The target columns and parameters that use the domain.
    std::string UsedBy() const {
        std::string r;
        if (TCustomObjs* tm = cmp.GetTObjs())
            for (const auto& e : tm->Tables)
                for (const auto& c : static_cast<TTblData*>(e.obj.get())->Columns)
                    if (c->DomainName == name) r += (r.empty() ? "" : ", ") + c->TableName + "." + c->GetObjName();
        return r.empty() ? std::string("no column") : r;
    }
    void Refused() {
        const std::string text = "Cannot alter domain " + name + " from " + t.FieldTypeDef() + " to " +
                                 m.FieldTypeDef() + ": the server refuses the change (used by " + UsedBy() + ").";
        cmp.MsgManager.AddMsg(text, mt_Err, &M);
        cmp.DoLogNextLine("Error: " + text);
        Comment(text);
    }
    // The character set the new type is written with: ALTER DOMAIN ... TYPE
    // without one gives the database's default.
    std::string CharSetClause() const {
        if (!IsCharType(m.FieldType)) return {};
        const std::string cs = !m.CharSet.empty() ? m.CharSet : !charsets ? t.CharSet : std::string();
        return cs.empty() ? std::string() : " CHARACTER SET " + cs;
    }

    void A1() {
        auto isTime = [](TDBFieldType x) { return x == iftDate || x == iftTime || x == iftTimeStamp; };
        auto isNum = [](TDBFieldType x) { return x == iftNumeric || x == iftDecimal; };
        Users();
        if (isTime(m.FieldType) && isTime(t.FieldType) && M.Objs && M.Objs->IBServerOptions->SQLDialect() == 3) {
            const char* code = m.FieldType == iftDate ? "12" : m.FieldType == iftTime ? "13" : "35";
            TStatement* st = Add(std::string("UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=") + code + CRLF +
                                 "  WHERE RDB$FIELD_NAME = " + QuotedStr(name));
            Note("Date/Time/TimeStamp conversion", st);
        } else if (isNum(m.FieldType) && isNum(t.FieldType)) {
            if (m.Scale != t.Scale) {
                Comment("Alter Domain: " + q + " - scale conversion");
                TStatement* st = Add("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + std::to_string(-m.Scale) + CRLF +
                                     "  WHERE RDB$FIELD_NAME = " + QuotedStr(name));
                Note("Scale conversion", st);
            }
            if (m.Precision != t.Precision) {
                Comment("Alter Domain: " + q + " - precision conversion");
                TStatement* st = Add("UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + std::to_string(m.Precision) +
                                     CRLF + "  WHERE RDB$FIELD_NAME = " + QuotedStr(name));
                Note("Precision conversion", st);
            }
        }
    }

    void A2() {
        if (m.FieldType == iftBlob && t.FieldType == iftBlob) return;
        if (m.FieldTypeDef() != t.FieldTypeDef()) {
            const bool refused = IBAllowDataTypeAlter(m, t) == -1 || (fb3 && !IBAlterTypeWidens(m, t));
            if (refused) {
                Refused();
            } else {
                Users();
                TStatement* st = Add("ALTER DOMAIN " + q + " TYPE " + m.FieldTypeDef() + (fb3 ? CharSetClause() : ""));
                charsetWritten = fb3 && IsCharType(m.FieldType) && (!m.CharSet.empty() || charsets);
                Note("DataType conversion " + t.TypeDef() + " -> " + m.FieldTypeDef(), st);
            }
        }
        if (charsets && !fb3) {
            if (m.CharSet != t.CharSet) B1();
            if (m.Collation != t.Collation) B2();
        }
    }

    void A3() {
        Users();
        TStatement* st = Add("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + std::to_string(m.FieldLength) + ", " +
                             "RDB$CHARACTER_LENGTH=" + std::to_string(m.CharLength) + CRLF +
                             "  WHERE RDB$FIELD_NAME=" + "'" + name + "'");
        Note("character length alter", st);
    }

    void B1() {
        if (charsetDone) return;
        charsetDone = true;
        if (fb3) {
            if (!IsCharType(m.FieldType) || charsetWritten) return;
            Users();
            const std::string cs = m.CharSet.empty() ? DbCharSet() : m.CharSet;
            TStatement* st = Add("ALTER DOMAIN " + q + " TYPE " + m.FieldTypeDef() +
                                 (cs.empty() ? std::string() : " CHARACTER SET " + cs));
            Note("CharSet difference", st);
            return;
        }
        TStatement* st = nullptr;
        if (m.CharSet.empty() && t.CharSet != "NONE")
            st = Add(std::string("Update Rdb$Fields set Rdb$Character_Set_ID = NULL") + CRLF + "where Rdb$Field_Name='" +
                     name + "'");
        else if (!m.CharSet.empty() && m.CharSet != "NONE")
            st = Add(std::string("Update Rdb$Fields set Rdb$Character_Set_ID =") + CRLF +
                     "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + CRLF +
                     "where C.Rdb$Character_Set_Name='" + m.CharSet + "')" + CRLF + "where Rdb$Field_Name='" + name +
                     "'");
        Note("CharSet difference", st);
    }

    // The target database's default character set.
    std::string DbCharSet() const {
        TCustomObjs* tm = cmp.GetTObjs();
        return tm ? tm->IBServerOptions->DBCharSet() : std::string();
    }

    void B2() {
        if (collationDone) return;
        collationDone = true;
        if (fb3) {
            AddCannotBeDone(cmp, "Cannot be done: domain " + name + ": no DDL changes the collation (" +
                                     (t.Collation.empty() ? std::string("default") : t.Collation) + " -> " +
                                     (m.Collation.empty() ? std::string("default") : m.Collation) + ")");
            return;
        }
        TStatement* st;
        if (!m.Collation.empty())
            st = Add(std::string("Update Rdb$Fields set Rdb$Collation_ID =") + CRLF +
                     "(Select C.Rdb$Collation_ID from Rdb$Collations C" + CRLF +
                     "where C.Rdb$Collation_Name=" + QuotedStr(m.Collation) + ")" + CRLF +
                     "where Rdb$Field_Name=" + QuotedStr(name));
        else
            st = Add(std::string("Update Rdb$Fields set Rdb$Collation_ID = NULL") + CRLF +
                     "where Rdb$Field_Name = " + QuotedStr(name));
        Note("Collation difference", st);
    }

    void C() {
        if (m.SubType != t.SubType) {
            if (fb3) {
                AddCannotBeDone(cmp, "Cannot be done: domain " + name + ": no DDL changes a BLOB sub-type (" +
                                         std::to_string(t.SubType) + " -> " + std::to_string(m.SubType) + ")");
            } else {
                TStatement* st = Add("Update Rdb$Fields set RDB$FIELD_SUB_TYPE = " + std::to_string(m.SubType) + CRLF +
                                     "where Rdb$Field_Name='" + name + "'");
                Note("Blob SUB_TYPE difference", st);
            }
        }
        if (m.SegmentSize != t.SegmentSize) {
            if (fb3) {
                AddCannotBeDone(cmp, "Cannot be done: domain " + name + ": no DDL changes a BLOB segment size (" +
                                         std::to_string(t.SegmentSize) + " -> " + std::to_string(m.SegmentSize) + ")");
            } else {
                TStatement* st = Add("Update Rdb$Fields set RDB$SEGMENT_LENGTH = " + std::to_string(m.SegmentSize) +
                                     CRLF + "where Rdb$Field_Name='" + name + "'");
                Note("Blob SEGMENT SIZE difference", st);
            }
        }
    }

    // M's definition under the temporary name.
    std::string TempDef() {
        const std::string saved = M.GetObjName();
        M.SetObjName("IBC$TEMP");
        std::string r = M.Def();
        M.SetObjName(saved);
        return r;
    }

    void D() {
        if (m.CheckExpr == t.CheckExpr) return;
        Comment("Alter Domain: " + q + " - Check(...)");
        if (ib6) {
            Add(TempDef());
            TStatement* st = Add(std::string("Update RDB$Fields set Rdb$Validation_Source =") + CRLF +
                                 "(Select Rdb$Validation_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," +
                                 CRLF + "Rdb$Validation_BLR =" + CRLF +
                                 "(Select Rdb$Validation_BLR from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" + CRLF +
                                 "where RDB$FIELD_NAME='" + name + "'");
            Add("DROP DOMAIN IBC$TEMP");
            Note("check expression alter", st);
            return;
        }
        if (!t.CheckExpr.empty()) Add("ALTER DOMAIN " + q + " DROP CONSTRAINT");
        if (!m.CheckExpr.empty()) Add("ALTER DOMAIN " + q + " ADD CHECK" + m.CheckExpr);
    }

    void E() {
        if (m.GetDefValue() == t.GetDefValue()) return;
        if (ib5) {
            Add(TempDef());
            TStatement* st = Add(std::string("Update RDB$Fields set Rdb$Default_Source =") + CRLF +
                                 "(Select Rdb$Default_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," + CRLF +
                                 "Rdb$Default_Value =" + CRLF +
                                 "(Select Rdb$Default_Value from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" + CRLF +
                                 "where RDB$FIELD_NAME='" + name + "'");
            Add("DROP DOMAIN IBC$TEMP");
            Note("Default-value alter", st);
            return;
        }
        if (!m.GetDefValue().empty()) Add("ALTER DOMAIN " + q + " SET DEFAULT " + m.GetDefValue());
        else Add("ALTER DOMAIN " + q + " DROP DEFAULT");
    }

    void F() {
        if (m.Nullable == t.Nullable) return;
        if (fb3) {
            // the server refuses NOT NULL while a column holds NULL, and the run stops there
            Add("ALTER DOMAIN " + q + (m.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
            return;
        }
        TStatement* st = Add(std::string("Update Rdb$Fields set Rdb$Null_Flag = ") + (m.Nullable ? "NULL" : "1") + CRLF +
                             "where Rdb$Field_Name='" + name + "'");
        Note("Nullable difference", st);
    }

    void Run() {
        const bool sameCharType = IsCharType(m.FieldType) && m.FieldType == t.FieldType;
        if (m.CharLength == t.CharLength || !sameCharType) {
            if (m.TypeDef() != t.TypeDef()) {
                if (ib5) {
                    if (m.FieldTypeDef() != t.FieldTypeDef()) A1();
                } else {
                    A2();
                }
            }
        } else if (ib5) {
            A3();
        } else if (m.CharLength >= t.CharLength || fb3 || !allow) {
            A2();
        } else {
            A3();
        }
        if (charsets) {
            if (m.CharSet != t.CharSet) B1();
            if (m.Collation != t.Collation) B2();
        }
        if (m.FieldType == iftBlob && t.FieldType == iftBlob) C();
        D();
        E();
        F();
    }
};

}  // namespace

void TIBWriter::AlterDomain(TCustomDBComparer& cmp, TDmnData& M, TDmnData& T) const { DomainAlter(cmp, M, T).Run(); }

// The grant's text without identifier quoting (dialect 1), as every dialect reads it.
std::string TIBWriter::GrantKey(const TGntData& g) const {
    if (!g.Objs) return g.Def();
    TIBServerOptions& o = *g.Objs->IBServerOptions;
    const TIBSQLDialectType saved = o.SQLDialect();
    o.SetSQLDialect(1);
    std::string r;
    try {
        r = g.Def();
    } catch (...) {
        o.SetSQLDialect(saved);
        throw;
    }
    o.SetSQLDialect(saved);
    return r;
}

// Firebird 3 alters the column; older servers move it in the system table.
void TDmnData::CheckTableDomainChange(const std::string& tableName, const std::string& fieldName) {
    TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr;
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    TCustomSQLExec* exec = GetSQLExec();
    if (!master || !target) return;
    auto* mt = dynamic_cast<TTblData*>(master->Tables.Find(tableName));
    auto* tt = dynamic_cast<TTblData*>(target->Tables.Find(tableName));
    TFldData* mc = mt ? FindField(mt->Columns, fieldName) : nullptr;
    TFldData* tc = tt ? FindField(tt->Columns, fieldName) : nullptr;
    if (!mc || !tc || mc->FieldType != iftDomain || tc->FieldType != iftDomain || mc->DomainName == tc->DomainName)
        return;
    if (TDbObj* d = master->Domains.Find(master->KeyOf(mc->DomainSchema, mc->DomainName)); d && !d->GetObjCreated()) d->CreateDependDef();
    std::string text;
    if (Objs->Firebird3Road())
        text = "ALTER TABLE " + QuoteIdent(tableName) + " ALTER COLUMN " + QuoteIdent(fieldName) + " TYPE " +
               QuoteIdent(mc->DomainName);
    else
        text = "update rdb$relation_fields set rdb$field_source='" + mc->DomainName + "'" + CRLF +
               "where rdb$relation_name='" + tableName + "' and rdb$field_name='" + fieldName + "'";
    if (!exec) return;
    TStatement* st = exec->Add(text, stStatement, tableName, dboTable, odbAlter);
    exec->DoMsgWrn("Assign table field to domain", st);
    for (TViwData* v : ObjectsOf<TViwData>(target->Views)) {
        bool uses = false;
        for (auto& l : v->DependsOn) {
            const TDbObj* d = l->DependObj;
            if (!d) continue;
            if (d == tt) uses = true;
            if (auto* c = dynamic_cast<const TFldData*>(d); c && c->OwnerObj == tt) uses = true;
        }
        if (!uses || !v->GetObjCreated()) continue;
        v->DropDependDef();
        v->SetReCreate(true);
    }
}

const TScriptWriter& IBScriptWriter() {
    static const TIBWriter writer;
    return writer;
}

}  // namespace qx::dbc
