#include "dbcComp_Rol.h"

#include <algorithm>

#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

// Password a new Sybase ASE login is created with, until its owner sets one.
std::string ASENewLoginPassword = "Chg_Me";
std::string MSSQLInitialPassword;

namespace {

const char* const CRLF = "\r\n";

// The grantee as written after TO: PUBLIC stays the keyword.
std::string GranteeText(const TGntData& g) {
    if (UpperCase(g.Grantee) == "PUBLIC") return "PUBLIC";
    return g.QuoteIdent(g.Grantee);
}

std::string GranteePrefix(int type) {
    switch (type) {
        case 1: return "VIEW ";
        case 2: return "TRIGGER ";
        case 5: return "PROCEDURE ";
        case 15: return "FUNCTION ";
        case 18: return "PACKAGE ";
        default: return {};
    }
}

// The word before the object of the grant; tables and views need none.
std::string ObjectWord(int type) {
    switch (type) {
        case 5: return "PROCEDURE ";
        case 7: return "EXCEPTION ";
        case 14: return "GENERATOR ";
        case 15: return "FUNCTION ";
        case 18: return "PACKAGE ";
        default: return {};
    }
}

constexpr TGrantPrivilegeSet kFive =
    GntBit(gntInsert) | GntBit(gntUpdate) | GntBit(gntDelete) | GntBit(gntSelect) | GntBit(gntReferences);

const std::pair<TGrantPrivilege, const char*> kTablePrivileges[] = {
    {gntDelete, "DELETE"},
    {gntInsert, "INSERT"},
    {gntSelect, "SELECT"},
    {gntUpdate, "UPDATE"},
    {gntReferences, "REFERENCES"},
    {gntTruncateTable, "TRUNCATE TABLE"},
    {gntUpdateStatistics, "UPDATE STATISTICS"},
    {gntDeleteStatistics, "DELETE STATISTICS"}};

const std::pair<TGrantPrivilege, const char*> kDatabasePrivileges[] = {
    {gntCreateDatabase, "CREATE DATABASE"},   {gntCreateDefault, "CREATE DEFAULT"},
    {gntCreateFunction, "CREATE FUNCTION"},   {gntCreateProcedure, "CREATE PROCEDURE"},
    {gntCreateRule, "CREATE RULE"},           {gntCreateTable, "CREATE TABLE"},
    {gntCreateView, "CREATE VIEW"},           {gntBackupDatabase, "BACKUP DATABASE"},
    {gntBackupLog, "BACKUP LOG"},             {gntDumpDatabase, "DUMP DATABASE"},
    {gntDumpTransaction, "DUMP TRANSACTION"}, {gntViewAnyDatabase, "VIEW ANY DATABASE"}};

bool Has(TGrantPrivilegeSet set, TGrantPrivilege p) { return (set & GntBit(p)) != 0; }

std::string Present(TGrantPrivilegeSet set, const std::pair<TGrantPrivilege, const char*>* list, size_t n,
                    const std::string& sep = ", ") {
    std::string r;
    for (size_t i = 0; i < n; ++i)
        if (Has(set, list[i].first)) r += (r.empty() ? "" : sep) + std::string(list[i].second);
    return r;
}

}  // namespace

std::string N(const std::string& s) {
    std::string r = "N";
    return r += QuotedStr(s);
}

// ---------------------------------------------------------------- roles

std::string TRolData::ObjKeyDef() const {
    const char* prefix = UserType == usrLgn ? "Login: " : UserType == usrUsr ? "User: " : "Role: ";
    return prefix + GetObjName();
}

std::string TRolData::MSSQLAddLogin() const {
    if (MSSQLInitialPassword.empty())
        return "/* No initial password set: exec sp_addlogin @loginame = " + N(LoginName) + " */";
    return "exec sp_addlogin @loginame = " + N(LoginName) + ", @passwd = " + N(MSSQLInitialPassword);
}

std::string TRolData::MSSQLGrantDbAccess() const {
    return "exec sp_grantdbaccess @loginame = " + N(LoginName) + ", @name_in_db = " + N(GetObjName());
}

TStrings TRolData::MemberOf() const {
    TStrings r;
    size_t at = 0;
    while (at <= RoleOwner.size()) {
        size_t end = RoleOwner.find(',', at);
        if (end == std::string::npos) end = RoleOwner.size();
        const std::string role = Trim(RoleOwner.substr(at, end - at));
        if (!role.empty() && std::find(r.begin(), r.end(), role) == r.end()) r.push_back(role);
        at = end + 1;
    }
    return r;
}

std::string TRolData::MSSQLRoleMember(const std::string& role, bool add) const {
    return std::string(add ? "exec sp_addrolemember " : "exec sp_droprolemember ") + N(role) + ", " + N(GetObjName());
}

void MSSQLWriteUser(const TRolData& user, const std::string& terminator, TStrings& s) {
    if (user.UserType == usrUsr) s.push_back(user.MSSQLGrantDbAccess() + terminator);
    for (const auto& role : user.MemberOf()) s.push_back(user.MSSQLRoleMember(role) + terminator);
}

std::string TRolData::Def() const { return ScriptWriter(GetDatabaseType()).RoleCreate(*this); }

std::string TRolData::StandardDef() const {
    const std::string& name = GetObjName();
    return (RoleOwner.empty() ? std::string() : "/* Role: " + name + ", Owner: " + RoleOwner + " */" + CRLF) +
           "CREATE ROLE " + QuoteIdent(name);
}

std::string TRolData::CreateDef() const {
    std::string r = Def();
    if (GetDatabaseType() == dbSybaseASE && UserType != usrUsr && Objs) {
        const std::string end = std::string(CRLF) + "  end";
        const std::string& db = Objs->ConnectionOptions->DatabaseName;
        if (db.empty()) {
            // no database to return to: the statement runs where the script runs
            const std::string master = std::string(CRLF) + "    use master";
            if (const size_t at = r.find(master); at != std::string::npos) r.erase(at, master.size());
        } else if (r.size() >= end.size() && r.compare(r.size() - end.size(), end.size(), end) == 0) {
            r.insert(r.size() - end.size(), std::string(CRLF) + "    use " + QuoteIdent(db));
        }
    }
    return r;
}

std::string TRolData::DropDef() const {
    const std::string& name = GetObjName();
    if (GetDatabaseType() == dbMSSQL) {
        if (UserType == usrUsr) {
            const std::string u = UpperCase(name);
            const bool builtIn = u == "SYS" || u == "GUEST" || u == "INFORMATION_SCHEMA";
            if (builtIn && Objs && Objs->MSSQLServerOptions->SQLServerVersion != st_MSSQL2000) return {};
            return "exec sp_revokedbaccess @name_in_db = " + N(name);
        }
        if (AppRole) return "exec sp_dropapprole @rolename = " + N(name);
        return "exec sp_droprole @rolename = " + N(name);
    }
    return "DROP ROLE " + QuoteIdent(name);
}

// ---------------------------------------------------------------- grants

std::string TGntData::FldsSeq() const {
    if (Columns.empty()) return {};
    std::string r = " (";
    for (size_t i = 0; i < Columns.size(); ++i) r += (i ? ", " : "") + QuoteIdent(Columns[i]);
    return r + ")";
}

std::string TGntData::Def() const { return ScriptWriter(GetDatabaseType()).GrantCreate(*this); }

std::string TGntData::StandardDef() const {
    if (GrantObjType == 13) {
        return "GRANT " + QuoteIdent(GrantObjName) + " TO " + GranteeText(*this) + (GrantOption ? " WITH ADMIN OPTION" : "");
    }
    if (GrantObjType == -1 && !GrantText.empty()) return GrantText;
    std::string privileges;
    auto item = [&](const std::string& p) { privileges += (privileges.empty() ? "" : ", ") + p; };
    if (Has(Privileges, gntAll)) {
        item("ALL");
    } else if (GrantObjType == 0 || GrantObjType == 1 || GrantObjType == -1) {
        if ((Privileges & kFive) == kFive && (Privileges & ~kFive & ~GntBit(gntExecute) & ~GntBit(gntUsage)) == 0)
            item("ALL");
        else if (std::string p = Present(Privileges, kTablePrivileges, std::size(kTablePrivileges)); !p.empty())
            item(p);
    }
    if (Has(Privileges, gntExecute)) item("EXECUTE");
    if (Has(Privileges, gntUsage)) item("USAGE");
    std::string r = "GRANT " + privileges + FldsSeq();
    if (!GrantObjName.empty()) r += " ON " + ObjectWord(GrantObjType) + QuoteIdent(GrantObjName);
    r += " TO " + GranteePrefix(GranteeType) + GranteeText(*this);
    if (GrantOption) r += " WITH GRANT OPTION";
    return r;
}

std::string TGntData::ObjKeyDef() const {
    if (!Objs || GetDatabaseType() != dbInterBase) return Def();
    TIBServerOptions& o = *Objs->IBServerOptions;
    const TIBSQLDialectType saved = o.SQLDialect();
    o.SetSQLDialect(1);
    std::string r;
    try {
        r = Def();
    } catch (...) {
        o.SetSQLDialect(saved);
        throw;
    }
    o.SetSQLDialect(saved);
    return r;
}

std::string TGntData::DropDef() const {
    const TDatabaseType e = GetDatabaseType();
    if (GrantObjType == -1)
        return "REVOKE " + Present(Privileges, kDatabasePrivileges, std::size(kDatabasePrivileges)) + " FROM " +
               QuoteIdent(Grantee);
    if (GrantObjType == 13) return "REVOKE " + QuoteIdent(GrantObjName) + " FROM " + GranteeText(*this);
    std::string items;
    // EXECUTE and USAGE name the object's kind and take no ON of their own
    const bool routine = Has(Privileges, gntExecute) || (Has(Privileges, gntUsage) && !ObjectWord(GrantObjType).empty());
    if (GrantObjType == 0 && (Privileges & kFive) == kFive && e != dbSybaseASE) {
        items += "ALL, ";
    } else {
        for (const auto& [p, text] : kTablePrivileges)
            if (Has(Privileges, p)) items += std::string(text) + ", ";
    }
    std::string word = ObjectWord(GrantObjType);
    if (word.empty()) word = "PROCEDURE ";
    if (Has(Privileges, gntExecute)) items += e == dbMSSQL ? std::string("EXECUTE ON  ") : "EXECUTE ON " + word + " ";
    else if (routine) items += "USAGE ON " + word + " ";
    if (items.size() >= 2) items.erase(items.size() - 2);
    const std::string object = (e == dbMSSQL && !GetSchema().empty() ? QuoteIdent(GetSchema()) + "." : std::string()) +
                               QuoteIdent(GrantObjName);
    std::string r = items + (routine ? " " + object : " ON " + object);
    r += " FROM " + GranteePrefix(GranteeType) + GranteeText(*this);
    if (GrantOption) r = "GRANT OPTION FOR " + r;
    return "REVOKE " + r;
}

std::string TGntData::MSSQL_Def() const {
    if (!GrantText.empty()) return GrantText;
    const bool ase = GetDatabaseType() == dbSybaseASE;
    // ASE reads [public] as a user of that name: the group is written bare
    const std::string tail = " TO " + (ase ? GranteeText(*this) : QuoteIdent(Grantee));
    if (GrantObjType == -1 && GrantObjName.empty()) {
        std::string p = Present(Privileges, kDatabasePrivileges, std::size(kDatabasePrivileges));
        for (auto [priv, text] : {std::pair{gntTruncateTable, "TRUNCATE TABLE"}, std::pair{gntUpdateStatistics, "UPDATE STATISTICS"}})
            if (Has(Privileges, priv)) p += (p.empty() ? "" : ", ") + std::string(text);
        return "GRANT " + p + tail + (GrantOption ? " WITH GRANT OPTION" : "");
    }
    if (GrantObjType == 13)
        return std::string(ase ? "GRANT ROLE " : "GRANT ") + QuoteIdent(GrantObjName) + tail +
               (GrantOption ? " WITH ADMIN OPTION" : "");
    std::string p;
    if (Has(Privileges, gntAll) ||
        ((GrantObjType == 0 || GrantObjType == 1) && Privileges == kFive && !ase)) {
        p = "ALL";
    } else {
        static const std::pair<TGrantPrivilege, const char*> list[] = {
            {gntDelete, "DELETE"},          {gntInsert, "INSERT"},
            {gntSelect, "SELECT"},          {gntUpdate, "UPDATE"},
            {gntReferences, "REFERENCES"},  {gntExecute, "EXECUTE"},
            {gntTruncateTable, "TRUNCATE TABLE"}, {gntUpdateStatistics, "UPDATE STATISTICS"},
            {gntDeleteStatistics, "DELETE STATISTICS"}};
        p = Present(Privileges, list, std::size(list));
    }
    std::string r = "GRANT " + p + FldsSeq();
    // the object under its schema: another schema's object of the same name is another grant
    const std::string schema = ase ? std::string() : GetSchema();
    if (!GrantObjName.empty()) r += " ON " + (schema.empty() ? "" : QuoteIdent(schema) + ".") + QuoteIdent(GrantObjName);
    return r + tail + (GrantOption ? " WITH GRANT OPTION" : "");
}

std::string TGntData::Oracle_Def() const {
    if (!GrantText.empty()) return "GRANT " + GrantText;
    static const std::pair<TGrantPrivilege, const char*> object[] = {
        {gntDelete, "DELETE"}, {gntInsert, "INSERT"},         {gntSelect, "SELECT"},
        {gntUpdate, "UPDATE"}, {gntReferences, "REFERENCES"}, {gntExecute, "EXECUTE"}};
    if (!GrantObjName.empty()) {
        const std::string p = Present(Privileges, object, std::size(object));
        if (p.empty()) return "GRANT " + GrantObjName + " TO " + Grantee;
        return "GRANT " + p + " ON " + GrantObjName + " TO " + Grantee;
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
    return "GRANT " + Present(Privileges, system, std::size(system)) + " TO " + Grantee;
}

// ---------------------------------------------------------------- steps

namespace {

bool Compared(const TGntData& g, TCmpObjSetType set) {
    if (g.GrantClass == coRoleGrant || g.GrantClass == coUserGrant || g.GrantClass == coObjGrant)
        return InCmpSet(set, g.GrantClass);
    return true;
}

}  // namespace

void GenScriptRoleCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!exec || !master) return;
    const bool descriptions = InCmpSet(cmp.GetCompareObjects(), coDescription);
    const std::pair<TUserType, const char*> passes[] = {
        {usrRol, "/* Creating roles */"}, {usrLgn, "/* Creating logins */"}, {usrUsr, "/* Creating users */"}};
    for (const auto& [type, heading] : passes) {
        TStepHeading h(exec, heading);
        for (TRolData* r : ObjectsOf<TRolData>(master->Roles)) {
            if (r->UserType != type || (r->RefObj && r->RefObj->GetObjCreated())) continue;
            h.Write();
            if (cmp.DatabaseType == dbMSSQL && (type == usrUsr || r->AppRole) && MSSQLInitialPassword.empty())
                cmp.GetMsgManager().AddMsg("No initial password set: " + r->GetObjName() + " is written as a comment.",
                                           mt_Wrn);
            if (cmp.DatabaseType == dbMSSQL && type == usrUsr) {
                if (r->LoginName.empty()) r->LoginName = r->GetObjName();
                exec->Add(r->MSSQLAddLogin(), stStatement, r->GetObjName(), dboRole, odbCreate);
                exec->Add(r->MSSQLGrantDbAccess(), stStatement, r->GetObjName(), dboRole, odbCreate);
            } else {
                exec->Add(r->CreateDef(), stStatement, r->GetObjName(), dboRole, odbCreate);
            }
            if (cmp.DatabaseType == dbMSSQL)
                for (const auto& role : r->MemberOf())
                    exec->Add(r->MSSQLRoleMember(role), stStatement, r->GetObjName(), dboRole, odbCreate);
            if (descriptions && !r->Description.empty()) exec->AddDescription(r);
        }
    }
}

void GenScriptRoleAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!exec || !master) return;
    if (cmp.DatabaseType == dbMSSQL) {
        // memberships of a user or role present on both sides
        for (TRolData* r : ObjectsOf<TRolData>(master->Roles)) {
            auto* twin = dynamic_cast<TRolData*>(r->RefObj);
            if (!twin) continue;
            const TStrings want = r->MemberOf(), have = twin->MemberOf();
            for (const auto& role : have)
                if (std::find(want.begin(), want.end(), role) == want.end())
                    exec->Add(r->MSSQLRoleMember(role, false), stStatement, r->GetObjName(), dboRole, odbAlter);
            for (const auto& role : want)
                if (std::find(have.begin(), have.end(), role) == have.end())
                    exec->Add(r->MSSQLRoleMember(role), stStatement, r->GetObjName(), dboRole, odbAlter);
        }
    }
    if (!InCmpSet(cmp.GetCompareObjects(), coDescription)) return;
    for (TRolData* r : ObjectsOf<TRolData>(master->Roles))
        if (r->UserType == usrRol && r->RefObj && r->RefObj->Description != r->Description) exec->AddDescription(r);
}

void GenScriptRoleDrop(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* target = cmp.GetTObjs();
    if (!target) return;
    const bool ms = cmp.DatabaseType == dbMSSQL || cmp.DatabaseType == dbSybaseASE;
    const std::pair<TUserType, const char*> passes[] = {
        {usrUsr, "/* Dropping users */"}, {usrLgn, "/* Dropping logins */"}, {usrRol, "/* Dropping roles */"}};
    for (const auto& [type, heading] : passes) {
        if (ms && type != usrUsr) continue;
        TStepHeading h(exec, heading);
        for (TRolData* r : ObjectsOf<TRolData>(target->Roles)) {
            if (r->UserType != type || r->RefObj || !r->GetObjCreated()) continue;
            h.Write();
            r->DropDependDef();
        }
    }
}

void GenScriptGntDrop(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* target = cmp.GetTObjs();
    if (!exec || !target) return;
    const TCmpObjSetType set = cmp.GetCompareObjects();
    for (TGntData* g : ObjectsOf<TGntData>(target->Grants)) {
        if (!Compared(*g, set) || !g->GetObjCreated()) continue;
        const std::string def = g->Def();
        if (g->RefObj && g->RefObj->Def() == def) continue;
        exec->AddComment("/* DROP: -- " + def + " */");
        exec->Add(g->DropDef(), stStatement, def, dboGrant, odbDrop);
    }
}

void GenScriptGntCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!exec || !master) return;
    const TCmpObjSetType set = cmp.GetCompareObjects();
    TStepHeading heading(exec, "/* Create(Add) Crant */");
    for (TGntData* g : ObjectsOf<TGntData>(master->Grants)) {
        if (!Compared(*g, set) || (g->RefObj && g->RefObj->GetObjCreated())) continue;
        heading.Write();
        const std::string def = g->Def();
        exec->Add(g->CreateDef(), stStatement, def, dboGrant, odbCreate);
    }
}

}  // namespace qx::dbc
