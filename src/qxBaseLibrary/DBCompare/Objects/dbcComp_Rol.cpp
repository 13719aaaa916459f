/*
 * Builds the GRANT, REVOKE and CREATE ROLE texts and the script steps that bring a target
 * database's roles and grants in line with the master's. The Def-style methods mostly hand over to
 * the ScriptWriter of the object's database type, and StandardDef holds the plain form built here.
 * The step functions walk the master's lists to create or alter and the target's lists to drop,
 * using RefObj to find the twin on the other side. GetObjCreated on the target object tells
 * whether it still counts as existing, so the drop steps have to run before the create steps that
 * read it.
 */
#include "dbcComp_Rol.h"

#include <algorithm>

#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

// Password a new Sybase ASE login is created with, until its owner sets one.

namespace {

const char* const CRLF = "\r\n";

// The word put before a grantee that is itself a database object, with its trailing blank because
// callers append the name directly. A user (8) or a role (13) falls to the default and is written
// by name alone. Type 5 as object and 2 as grantee give, for example, GRANT EXECUTE ON PROCEDURE P
// TO TRIGGER T.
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

// The order of this table is the order in which the names are written. Grants are compared as
// text, so equal privilege sets must come out in one fixed order; moving an entry changes the text
// of the grants that hold it.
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

}  // namespace

// The test ignores case, so "public" and "Public" also become the keyword. Quoting it would turn
// it into the name of an ordinary user or role.
std::string GranteeText(const TGntData& g) {
    if (UpperCase(g.Grantee) == "PUBLIC") return "PUBLIC";
    return g.QuoteIdent(g.Grantee);
}

bool HasPrivilege(TGrantPrivilegeSet set, TGrantPrivilege p) { return (set & GntBit(p)) != 0; }

// Walks the list rather than the set, so the result follows the list's order and bits that are not
// in the list are dropped silently. With kTablePrivileges, a set of UPDATE and DELETE gives
// "DELETE, UPDATE". The result is empty when nothing matches, and callers must check for that
// before adding a separator.
std::string PrivilegeNames(TGrantPrivilegeSet set, const std::pair<TGrantPrivilege, const char*>* list, size_t n,
                           const std::string& sep) {
    std::string r;
    for (size_t i = 0; i < n; ++i)
        if (HasPrivilege(set, list[i].first)) r += (r.empty() ? "" : sep) + std::string(list[i].second);
    return r;
}

std::string DatabasePrivilegeNames(TGrantPrivilegeSet set) {
    return PrivilegeNames(set, kDatabasePrivileges, std::size(kDatabasePrivileges));
}

// ---------------------------------------------------------------- roles

std::string TRolData::ObjKeyDef() const {
    // The kind is part of the key, so a role and a user that share a name stay two different
    // objects.
    const char* prefix = UserType == usrLgn ? "Login: " : UserType == usrUsr ? "User: " : "Role: ";
    return prefix + GetObjName();
}

// Splits at commas, trims blanks and leaves out empty entries and repeats, keeping the order of
// first appearance. For "A, B" (size 4) the first comma is at 1, giving "A"; the search goes on at
// 2, finds no further comma and takes " B", trimmed to "B"; then at becomes 5 and the loop ends.
// An empty RoleOwner gives an empty list.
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

// The syntax differs between engines, so the writer is looked up by the object's database type at
// each call and gets the whole role.
std::string TRolData::Def() const { return ScriptWriter(GetDatabaseType()).RoleCreate(*this); }

std::string TRolData::CreateDef() const { return ScriptWriter(GetDatabaseType()).RoleCreateDef(*this); }

std::string TRolData::DropDef() const { return ScriptWriter(GetDatabaseType()).RoleDrop(*this); }

std::string TRolData::StandardDef() const {
    const std::string& name = GetObjName();
    return (RoleOwner.empty() ? std::string() : "/* Role: " + name + ", Owner: " + RoleOwner + " */" + CRLF) +
           "CREATE ROLE " + QuoteIdent(name);
}

// ---------------------------------------------------------------- grants

std::string TGntData::FldsSeq() const {
    if (Columns.empty()) return {};
    std::string r = " (";
    for (size_t i = 0; i < Columns.size(); ++i) r += (i ? ", " : "") + QuoteIdent(Columns[i]);
    return r + ")";
}

std::string TGntData::Def() const { return ScriptWriter(GetDatabaseType()).GrantCreate(*this); }

std::string TGntData::ObjKeyDef() const { return ScriptWriter(GetDatabaseType()).GrantKey(*this); }

std::string TGntData::StandardDef() const {
    // Type 13 is membership in a role: GrantObjName is the role handed out, no privilege list or
    // ON is written, and the option is spelled ADMIN instead of GRANT.
    if (GrantObjType == 13) {
        return "GRANT " + QuoteIdent(GrantObjName) + " TO " + GranteeText(*this) + (GrantOption ? " WITH ADMIN OPTION" : "");
    }
    // A statement kept as text is returned unchanged; the privileges, columns and grantee fields
    // are not looked at.
    if (GrantObjType == -1 && !GrantText.empty()) return GrantText;
    std::string privileges;
    auto item = [&](const std::string& p) { privileges += (privileges.empty() ? "" : ", ") + p; };
    if (HasPrivilege(Privileges, gntAll)) {
        item("ALL");
    } else if (GrantObjType == 0 || GrantObjType == 1 || GrantObjType == -1) {
        // ALL stands for the five table privileges together. EXECUTE and USAGE are masked out of
        // the check because they are added separately below, so the five plus EXECUTE give "ALL,
        // EXECUTE". If another bit such as TRUNCATE TABLE is set, the names are listed one by one,
        // since ALL would hide the extra one.
        if ((Privileges & kTableFive) == kTableFive &&
            (Privileges & ~kTableFive & ~GntBit(gntExecute) & ~GntBit(gntUsage)) == 0)
            item("ALL");
        else if (std::string p = PrivilegeNames(Privileges, kTablePrivileges, std::size(kTablePrivileges)); !p.empty())
            item(p);
    }
    if (HasPrivilege(Privileges, gntExecute)) item("EXECUTE");
    if (HasPrivilege(Privileges, gntUsage)) item("USAGE");
    std::string r = "GRANT " + privileges + FldsSeq();
    if (!GrantObjName.empty()) r += " ON " + ObjectWord(GrantObjType) + QuoteIdent(GrantObjName);
    r += " TO " + GranteePrefix(GranteeType) + GranteeText(*this);
    if (GrantOption) r += " WITH GRANT OPTION";
    return r;
}

// Builds the privilege part with a two-character tail after each piece, cuts the last tail, then
// adds the object and the grantee. SELECT and UPDATE on a table collect "SELECT, UPDATE, ", which
// is cut to "SELECT, UPDATE" and continued with " ON " and the object as the engine's writer
// spells it.
std::string TGntData::DropDef() const {
    const TScriptWriter& w = ScriptWriter(GetDatabaseType());
    if (GrantObjType == -1)
        return "REVOKE " + DatabasePrivilegeNames(Privileges) + " FROM " +
               QuoteIdent(Grantee);
    if (GrantObjType == 13) return "REVOKE " + QuoteIdent(GrantObjName) + " FROM " + GranteeText(*this);
    std::string items;
    // EXECUTE and USAGE name the object's kind and take no ON of their own
    const bool routine =
        HasPrivilege(Privileges, gntExecute) || (HasPrivilege(Privileges, gntUsage) && !ObjectWord(GrantObjType).empty());
    // The short form is used for tables only, and only if the engine's writer allows it; a view's
    // privileges are listed by name.
    if (GrantObjType == 0 && (Privileges & kTableFive) == kTableFive && w.GrantsAll()) {
        items += "ALL, ";
    } else {
        for (const auto& [p, text] : kTablePrivileges)
            if (HasPrivilege(Privileges, p)) items += std::string(text) + ", ";
    }
    std::string word = ObjectWord(GrantObjType);
    if (word.empty()) word = "PROCEDURE ";
    if (HasPrivilege(Privileges, gntExecute)) items += w.RevokeExecute(word) + " ";
    else if (routine) items += "USAGE ON " + word + " ";
    // Cuts the ", " after the last privilege name, or the two blanks after a USAGE piece: "USAGE
    // ON GENERATOR  " becomes "USAGE ON GENERATOR", and one blank is put back before the object.
    if (items.size() >= 2) items.erase(items.size() - 2);
    const std::string object = w.GrantObject(*this);
    std::string r = items + (routine ? " " + object : " ON " + object);
    // the privileges go with their grant option: a grant the master lacks goes whole
    r += " FROM " + GranteePrefix(GranteeType) + GranteeText(*this);
    if (GrantOption) r += w.GrantableRevokeTail();
    return "REVOKE " + r;
}

// ---------------------------------------------------------------- steps

namespace {

// Only role, user and object grants can be switched off by the user's choice of compared kinds; a
// grant of another class, including the default coGrant, takes part whenever the grant steps run.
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
    const TScriptWriter& w = ScriptWriter(cmp.DatabaseType);
    const bool descriptions = InCmpSet(cmp.GetCompareObjects(), coDescription);
    // Roles come first so that they already exist when the logins and users that may belong to
    // them are written. GenScriptRoleDrop goes through the kinds in the opposite order.
    const std::pair<TUserType, const char*> passes[] = {
        {usrRol, "/* Creating roles */"}, {usrLgn, "/* Creating logins */"}, {usrUsr, "/* Creating users */"}};
    for (const auto& [type, heading] : passes) {
        TStepHeading h(exec, heading);
        for (TRolData* r : ObjectsOf<TRolData>(master->Roles)) {
            // A twin alone is not enough to skip the role: if the twin no longer counts as created
            // in the target, the role is written again.
            if (r->UserType != type || (r->RefObj && r->RefObj->GetObjCreated())) continue;
            h.Write();
            // The warning does not stop the role; its steps are still added below.
            if (w.RoleWithoutPassword(*r))
                cmp.GetMsgManager().AddMsg("No initial password set: " + r->GetObjName() + " is written as a comment.",
                                           mt_Wrn);
            for (const auto& statement : w.RoleCreateSteps(*r))
                exec->Add(statement, stStatement, r->GetObjName(), dboRole, odbCreate);
            if (descriptions && !r->Description.empty()) exec->AddDescription(r);
        }
    }
}

void GenScriptRoleAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!exec || !master) return;
    const TScriptWriter& w = ScriptWriter(cmp.DatabaseType);
    // memberships of a user or role present on both sides, where the engine writes them
    for (TRolData* r : ObjectsOf<TRolData>(master->Roles)) {
        auto* twin = dynamic_cast<TRolData*>(r->RefObj);
        // Roles without a twin are left to GenScriptRoleCreate.
        if (!twin) continue;
        const TStrings want = r->MemberOf(), have = twin->MemberOf();
        auto add = [&](const std::string& role, bool member) {
            // An empty text means the engine's writer has no statement for this membership, so no
            // step is added.
            if (const std::string text = w.RoleMember(*r, role, member); !text.empty())
                exec->Add(text, stStatement, r->GetObjName(), dboRole, odbAlter);
        };
        // Memberships the master lacks are removed before the missing ones are added. With "A, B"
        // in the master and "B, C" in the target, C is removed, A is added and B is left alone.
        // Names are compared exactly, including case.
        for (const auto& role : have)
            if (std::find(want.begin(), want.end(), role) == want.end()) add(role, false);
        for (const auto& role : want)
            if (std::find(have.begin(), have.end(), role) == have.end()) add(role, true);
    }
    if (!InCmpSet(cmp.GetCompareObjects(), coDescription)) return;
    for (TRolData* r : ObjectsOf<TRolData>(master->Roles))
        if (r->UserType == usrRol && r->RefObj && r->RefObj->Description != r->Description) exec->AddDescription(r);
}

void GenScriptRoleDrop(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* target = cmp.GetTObjs();
    if (!target) return;
    const bool usersOnly = ScriptWriter(cmp.DatabaseType).DropsOnlyUsers();
    const std::pair<TUserType, const char*> passes[] = {
        {usrUsr, "/* Dropping users */"}, {usrLgn, "/* Dropping logins */"}, {usrRol, "/* Dropping roles */"}};
    for (const auto& [type, heading] : passes) {
        if (usersOnly && type != usrUsr) continue;
        TStepHeading h(exec, heading);
        for (TRolData* r : ObjectsOf<TRolData>(target->Roles)) {
            // Only target roles without a master twin are dropped, and those already gone are
            // passed over so that they are not dropped twice.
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
        if (!Compared(*g, set) || !g->GetObjCreated() || !g->Kept.empty()) continue;
        const std::string def = g->Def();
        // Having a twin does not keep a grant if the two texts differ, for instance in WITH GRANT
        // OPTION. The old grant is then revoked whole instead of being altered.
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
        // Grants again what has a twin that no longer exists, such as a grant that went with a
        // dropped procedure. This is why the steps that drop objects and revoke grants must come
        // first.
        if (!Compared(*g, set) || (g->RefObj && g->RefObj->GetObjCreated())) continue;
        heading.Write();
        const std::string def = g->Def();
        exec->Add(g->CreateDef(), stStatement, def, dboGrant, odbCreate);
    }
}

}  // namespace qx::dbc
