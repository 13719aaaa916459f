#include "dbcComp_Ctr.h"

#include <cctype>

#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

namespace {
bool MSSQLUpper(const TDbObj& o) {
    return o.Objs && o.Objs->GetDatabaseType() == dbMSSQL &&
           !o.Objs->MSSQLServerOptions->MSSQLCompareOptions->CaseSensitiveIdentifiers;
}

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

void TCtrData::SetTblName(const std::string& value) { TblName = MSSQLUpper(*this) ? UpperCase(value) : value; }
void TCtrData::SetRefTblName(const std::string& value) { RefTblName = MSSQLUpper(*this) ? UpperCase(value) : value; }
void TCtrData::SetRefSchema(const std::string& value) { RefSchema = MSSQLUpper(*this) ? UpperCase(value) : value; }

void TCtrData::SetCtType(TConstraintType type) {
    CtType = type;
    switch (type) {
        case ctPKey: KindCode = 113; break;
        case ctFKey: KindCode = 114; break;
        case ctUnique: KindCode = 115; break;
        case ctCheck: KindCode = 116; break;
        case ctDefault: KindCode = 119; break;
        case ctReferences: KindCode = 122; break;
        default: break;
    }
}

std::string TCtrData::GetCaption() const {
    if (!GetObjName().empty()) return GetObjName();
    if (!SysName.empty()) return SysName;
    return Def();
}

std::string TCtrData::GetFields() const {
    std::string r;
    for (size_t i = 0; i < Fields.size(); ++i) r += (i ? ", " : "") + QuoteIdent(Fields[i]);
    return r;
}

std::string TCtrData::GetRefFlds() const {
    std::string r;
    for (size_t i = 0; i < RefFields.size(); ++i) r += (i ? ", " : "") + QuoteIdent(RefFields[i]);
    return r;
}

std::string TCtrData::UsingIndexDef() const {
    if (UsingIndex.empty()) return {};
    return ScriptWriter(GetDatabaseType()).ConstraintUsingIndex(*this);
}

std::string TCtrData::ConstraintDef(bool inlineForm) const {
    const TDatabaseType e = GetDatabaseType();
    std::string r;
    if (!GetObjName().empty()) r = "CONSTRAINT " + QuoteIdent(GetObjName()) + " ";
    switch (CtType) {
        case ctFKey: {
            r += "FOREIGN KEY ";
            if (e == dbSybaseASA && !FKeyRole.empty()) r += QuoteIdent(FKeyRole) + " ";
            r.append("(").append(GetFields()).append(") REFERENCES ");
            if (e == dbSybaseASA) r += QuoteIdent(RefOwner) + "." + QuoteIdent(RefTblName);
            else if (e == dbMSSQL) r += (RefSchema.empty() ? "" : QuoteIdent(RefSchema) + ".") + QuoteIdent(RefTblName);
            else if (e == dbPostgreSQL && !RefSchema.empty())
                r += QuoteIdent(RefSchema) + "." + QuoteIdent(RefTblName);
            else if (e == dbDB2 && !RefSchema.empty())
                r += QuoteIdent(RefSchema) + "." + QuoteIdent(RefTblName);
            else if ((e == dbPostgreSQL || e == dbOracle || e == dbDB2) && !GetSchema().empty())
                r += QuoteIdent(GetSchema()) + "." + QuoteIdent(RefTblName);
            else r += QuoteIdent(RefTblName);
            if (!RefFields.empty()) r += " (" + GetRefFlds() + ")";
            int ods = Objs ? Objs->ODSMajorVersionOfTarget() : 0;
            if (!(e == dbInterBase && ods > 0 && ods <= 8)) {
                if (UpdateRule != udaNoAction) r += " ON UPDATE " + RuleWord(UpdateRule);
                if (DeleteRule != udaNoAction) r += " ON DELETE " + RuleWord(DeleteRule);
            }
            if (NotForReplication) r += " NOT FOR REPLICATION";
            r += UsingIndexDef();
            if (CheckOnCommit) r += " CHECK ON COMMIT";
            break;
        }
        case ctCheck:
            r += "CHECK";
            if (NotForReplication) r += " NOT FOR REPLICATION";
            r += Body;
            break;
        case ctPKey:
            r += "PRIMARY KEY ";
            if (e == dbSybaseASA && Clustered) r += "CLUSTERED ";
            if (e == dbMSSQL && !Clustered) r += "NONCLUSTERED ";
            r.append("(").append(GetFields()).append(")").append(UsingIndexDef());
            break;
        case ctUnique:
            r += "UNIQUE ";
            if (e == dbMSSQL && Clustered) r += "CLUSTERED ";
            if (e == dbMySQL && !UsingIndex.empty()) r += UsingIndex + " ";
            r.append("(").append(GetFields()).append(")").append(UsingIndexDef());
            break;
        case ctReferences:
            r += "REFERENCES " + QuoteIdent(RefTblName);
            if (!RefFields.empty()) r.append("(").append(GetRefFlds()).append(")");
            break;
        default: break;
    }
    if (Deferred) r += "\r\nDEFERRABLE INITIALLY DEFERRED";
    if ((e == dbMSSQL || e == dbSybaseASE) && CtType == ctDefault) {
        r += "DEFAULT " + Body;
        if (!Fields.empty() && !(inlineForm && Fields.size() == 1)) r += " FOR " + GetFields();
    }
    if (!TableSpace.IsEmpty()) r += "\r\n" + TableSpace.Def();
    return r;
}

std::string TCtrData::OracleNotNullDef() const {
    std::string r = " MODIFY (" + (Fields.empty() ? std::string() : QuoteIdent(Fields[0]));
    if (!GetObjName().empty()) r += " CONSTRAINT " + QuoteIdent(GetObjName());
    return r + " NOT NULL)";
}

namespace {
std::string CtrTable(const TCtrData& c) {
    const TDatabaseType e = c.GetDatabaseType();
    if (e == dbSybaseASA) return c.QuoteIdent(c.OwnerName) + "." + c.QuoteIdent(c.TblName);
    if ((e == dbOracle || e == dbMSSQL || e == dbPostgreSQL || e == dbDB2) && !c.GetSchema().empty())
        return c.QuoteIdent(c.GetSchema()) + "." + c.QuoteIdent(c.TblName);
    return c.QuoteIdent(c.TblName);
}
}  // namespace

std::string TCtrData::Def() const {
    std::string r = "ALTER TABLE " + CtrTable(*this);
    if (GetDatabaseType() == dbOracle && CtType == ctNotNull) return r + OracleNotNullDef();
    // rows are tested unless NOCHECK says otherwise, so only NOCHECK is written
    if (WithNoCheck && (GetDatabaseType() == dbMSSQL || GetDatabaseType() == dbSybaseASE)) r += " WITH NOCHECK";
    return r + " ADD " + ConstraintDef(false);
}

bool TCtrData::Firebird3Unnamed() const {
    if (CtType != ctPKey || !GetObjName().empty() || !SysName.empty() || !Objs) return false;
    return Objs->Firebird3Road();
}

std::string TCtrData::DropDef() const {
    const TDatabaseType e = GetDatabaseType();
    const std::string table = CtrTable(*this);
    if (e == dbMySQL) {
        std::string r = "ALTER TABLE " + table + " DROP ";
        switch (CtType) {
            case ctPKey: return r + "PRIMARY KEY";
            case ctUnique:
                if (!GetObjName().empty()) return r + "CONSTRAINT " + QuoteIdent(GetObjName());
                if (!UsingIndex.empty()) return r + "KEY " + QuoteIdent(UsingIndex);
                return r + "UNIQUE";
            case ctFKey: return r + "FOREIGN KEY " + QuoteIdent(GetObjName());
            default: return r + "CONSTRAINT " + QuoteIdent(GetObjName());
        }
    }
    if (!GetObjName().empty() || !SysName.empty())
        return "ALTER TABLE " + table + " DROP CONSTRAINT " + QuoteIdent(GetObjName().empty() ? SysName : GetObjName());
    std::string r = "/* drop constraint: " + Def() + " */\r\n";
    if (e == dbSybaseASA) {
        r += "ALTER TABLE " + table;
        switch (CtType) {
            case ctPKey: return r + " DROP PRIMARY KEY";
            case ctUnique: return r + " DROP UNIQUE(" + GetFields() + ")";
            case ctFKey: return r + " DROP FOREIGN KEY " + QuoteIdent(FKeyRole.empty() ? RefTblName : FKeyRole);
            default: return r + " DROP CHECK";
        }
    }
    if (e == dbInterBase && CtType == ctPKey) {
        if (Firebird3Unnamed()) {
            // the server named the key; look the name up and drop by it
            const std::string head = "ALTER TABLE " + DoubleQuotedIdent(TblName) + " DROP CONSTRAINT \"";
            return r + "EXECUTE BLOCK AS\r\nDECLARE VARIABLE N VARCHAR(63);\r\nBEGIN\r\n"
                       "  SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS\r\n"
                       "  WHERE RDB$RELATION_NAME = " + QuotedStr(TblName) +
                   " AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'\r\n  INTO :N;\r\n"
                   "  IF (N IS NOT NULL) THEN\r\n    EXECUTE STATEMENT " + QuotedStr(head) +
                   " || REPLACE(N, '\"', '\"\"') || '\"';\r\nEND";
        }
        return r + "Delete from Rdb$Relation_Constraints\r\nwhere Rdb$Relation_Name = " + QuotedStr(TblName) +
               "\r\nand Rdb$Constraint_Type = " + QuotedStr("PRIMARY KEY");
    }
    return r;
}

TStatType TCtrData::DropStatType() const { return Firebird3Unnamed() ? stProcedure : stStatement; }

std::string TCtrData::ObjKeyDef() const {
    // MariaDB names checks per table (CONSTRAINT_1 in each)
    if (!GetObjName().empty() && GetDatabaseType() == dbMySQL) return TblName + "." + GetObjName();
    if (!GetObjName().empty()) return TDbObj::ObjKeyDef();
    if (Objs && GetDatabaseType() == dbInterBase) {
        // no identifier in double quotes in the key
        TIBServerOptions& ib = *Objs->IBServerOptions;
        const int dialect = ib.SQLDialect();
        ib.SetSQLDialect(1);
        std::string key = Def();
        ib.SetSQLDialect(dialect);
        return key;
    }
    return Def();
}

void TCtrData::DoBeforeCreate() {
    for (auto& l : DependsOn) {
        TDbObj* d = l->DependObj;
        if (!d || d->GetObjCreated()) continue;
        if (d->KindCode == kcTable) d->CreateDependDef();
        else if (auto* f = dynamic_cast<TFldData*>(d); f && f->ParentTable()) f->CreateDependDef();
    }
}

void TCtrData::DoBeforeDrop() {
    if (CtType != ctPKey && CtType != ctUnique) return;
    if (GetDatabaseType() == dbInterBase)
        if (TCustomSQLExec* exec = GetSQLExec()) exec->AddReConnect();
    std::vector<TDbObj*> fkeys;
    for (auto& l : UsedBy)
        if (auto* c = dynamic_cast<TCtrData*>(l->DependObj); c && c != this && c->CtType == ctFKey) fkeys.push_back(c);
    for (TDbObj* c : fkeys) c->DropDependDef();
}

bool TCtrData::MSSQLCheckSysName() {
    // 2000: PK__T__1A2B3C4D; 2005 and later: PK__T__3213E83F7EFD826D; checks CK__
    const std::string& n = GetObjName();
    const char* prefix = CtType == ctPKey ? "PK__" : CtType == ctUnique ? "UQ__" : CtType == ctFKey ? "FK__"
                         : CtType == ctDefault ? "DF__" : CtType == ctCheck ? "CK__" : nullptr;
    if (!prefix || n.compare(0, 4, prefix) != 0) return false;
    bool generated = false;
    for (size_t hex : {size_t(8), size_t(16)}) {
        if (n.size() < 6 + hex) continue;
        const std::string tail = n.substr(n.size() - hex - 2);
        bool ok = tail.compare(0, 2, "__") == 0;
        for (size_t i = 2; ok && i < tail.size(); ++i)
            ok = (tail[i] >= '0' && tail[i] <= '9') || (tail[i] >= 'A' && tail[i] <= 'F');
        if (ok) generated = true;
    }
    if (!generated) return false;
    SysName = n;
    SetObjName("");
    return true;
}

bool TCtrData::ASECheckSysName() const {
    // ASE names a constraint it names itself: the start of the table's name, "_" and the object id
    const std::string& n = GetObjName();
    const size_t us = n.rfind('_');
    if (us == std::string::npos || us == 0 || us + 1 >= n.size()) return false;
    for (size_t i = us + 1; i < n.size(); ++i)
        if (n[i] < '0' || n[i] > '9') return false;
    if (n.size() - us - 1 < 5) return false;
    const std::string head = UpperCase(n.substr(0, us)), table = UpperCase(TblName);
    return !table.empty() && table.compare(0, head.size(), head) == 0;
}

bool TCtrData::DB2CheckSysName() const {
    const std::string& n = GetObjName();
    return n.size() == 18 && n.compare(0, 3, "SQL") == 0;
}

bool TCtrData::PGCheckSysName() const {
    std::string want = TblName + "_";
    switch (CtType) {
        case ctPKey: want += "pkey"; break;
        case ctFKey:
            for (const auto& f : Fields) want += f + "_";
            want += "fkey";
            break;
        case ctCheck: want += "check"; break;
        default: break;
    }
    return GetObjName() == want;
}

bool TCtrData::CheckSysName() {
    bool generated = false;
    switch (GetDatabaseType()) {
        case dbMSSQL: return MSSQLCheckSysName();
        case dbSybaseASE: generated = ASECheckSysName(); break;
        case dbPostgreSQL: generated = PGCheckSysName(); break;
        case dbDB2: generated = DB2CheckSysName(); break;
        default: break;
    }
    if (generated) {
        SysName = GetObjName();
        SetObjName("");
    }
    return generated;
}

// ---------------------------------------------------------------- steps

namespace {
std::vector<TCtrData*> Constraints(TCustomObjs* m) {
    std::vector<TCtrData*> r;
    if (m)
        for (const auto& e : m->Constraints)
            if (auto* c = dynamic_cast<TCtrData*>(e.obj.get())) r.push_back(c);
    return r;
}
}  // namespace

void GenScriptCtrCreate(TCustomDBComparer& cmp, TConstraintTypeSet kinds) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    const TCmpObjSetType set = cmp.GetCompareObjects();
    const auto all = Constraints(cmp.GetMObjs());
    auto pass = [&](bool on, std::initializer_list<TConstraintType> types, const std::string& heading,
                    bool reconnect, bool closing) {
        if (!on) return;
        bool first = true;
        for (TCtrData* c : all) {
            if (c->GetObjCreated()) continue;
            bool match = false;
            for (TConstraintType t : types) match = match || c->CtType == t;
            if (!match) continue;
            if (first && exec) {
                exec->AddComment(heading);
                if (reconnect) exec->AddReConnect();
            }
            first = false;
            c->CreateDependDef();
        }
        if (closing && !first && exec) exec->AddComment("\r\n");
    };
    auto has = [kinds](TConstraintType t) { return (kinds & CtBit(t)) != 0; };
    const bool check = InCmpSet(set, coCheck);
    pass(check && has(ctNotNull), {ctNotNull}, "/* Create check(not null)... */", false, false);
    pass(check && has(ctDefault) && cmp.DatabaseType == dbMSSQL, {ctDefault}, "/* Create Default... */", false, false);
    pass(InCmpSet(set, coPrimaryKey) && has(ctPKey), {ctPKey}, "/* Create Primary Key... */", false, false);
    pass(InCmpSet(set, coUnique) && has(ctUnique), {ctUnique}, "/* Create Unique... */", false, false);
    pass(InCmpSet(set, coForeignKey) && has(ctFKey), {ctFKey}, "/* Create Foreign Key... */", true, false);
    pass(check && (has(ctCheck) || has(ctNotNull)), {ctCheck, ctNotNull}, "/* Create Check... */", false, false);
    pass(check && has(ctDefault), {ctDefault}, "/* Create Default... */", false, true);
}

void GenScriptCtrDrop(TCustomDBComparer& cmp) {
    const TCmpObjSetType set = cmp.GetCompareObjects();
    if (!InCmpSet(set, coPrimaryKey) && !InCmpSet(set, coForeignKey) && !InCmpSet(set, coUnique) &&
        !InCmpSet(set, coCheck) && !InCmpSet(set, coCtrDefault))
        return;
    const auto all = Constraints(cmp.GetTObjs());
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TCtrData* c = *it;
        switch (c->CtType) {
            case ctPKey: if (!InCmpSet(set, coPrimaryKey)) continue; break;
            case ctUnique: if (!InCmpSet(set, coUnique)) continue; break;
            case ctFKey: if (!InCmpSet(set, coForeignKey)) continue; break;
            case ctCheck: case ctDefault: case ctNotNull: if (!InCmpSet(set, coCheck)) continue; break;
            default: break;
        }
        if (c->RefObj && c->RefObj->Def() == c->Def()) continue;
        if (c->GetObjCreated()) c->DropDependDef();
    }
}

}  // namespace qx::dbc
