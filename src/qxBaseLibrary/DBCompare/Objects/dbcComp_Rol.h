// Roles, logins, users and grants and their steps. A grant is compared as its
// GRANT text written without identifier quoting: a target grant the master
// lacks is revoked, a master grant the target lacks is granted.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "dbcClasses.h"

namespace qx::dbc {

enum TUserType : uint8_t { usrRol, usrLgn, usrUsr };

class TRolData : public TDbObj {
public:
    explicit TRolData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcRole; }
    std::string ClassName() const override { return "TRolData"; }
    std::string GetCaption() const override { return TDbObj::GetCaption(); }
    std::string Def() const override;
    std::string CreateDef() const override;
    std::string DropDef() const override;
    // "Role: ", "Login: " or "User: " and the name.
    std::string ObjKeyDef() const override;
    // CREATE ROLE, with its owner in a comment.
    std::string StandardDef() const;
    // The roles of RoleOwner ("A, B") one by one.
    TStrings MemberOf() const;

    std::string RoleOwner;
    bool AppRole = false;
    mutable std::string LoginName;
    TUserType UserType = usrRol;
};

class TGntData : public TDbObj {
public:
    explicit TGntData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcGrant; }
    std::string ClassName() const override { return "TGntData"; }
    std::string Def() const override;
    std::string DropDef() const override;
    // Def; Firebird writes it without identifier quoting (dialect 1).
    std::string ObjKeyDef() const override;
    // GRANT as Firebird and the standard write it.
    std::string StandardDef() const;
    // " (" and the quoted columns; empty without columns.
    std::string FldsSeq() const;

    std::string GrantText;  // a whole statement kept as text
    TGrantPrivilegeSet Privileges = 0;
    std::string Grantee;
    int GranteeType = 8;      // 1 view, 2 trigger, 5 procedure, 8 user, 13 role, 15 function, 18 package
    std::string GrantObjName;
    int GrantObjType = -1;    // 0 table, 1 view, 2 trigger, 5 procedure, 7 exception, 13 role, 14 generator,
                              // 15 function, 18 package; -1 none
    bool GrantOption = false;  // WITH GRANT / ADMIN OPTION
    TStrings Columns;
    TCmpObjType GrantClass = coGrant;
};

// A text as an N'...' literal.
std::string N(const std::string& s);

// The grantee as written after TO: PUBLIC stays the keyword.
std::string GranteeText(const TGntData& g);
bool HasPrivilege(TGrantPrivilegeSet set, TGrantPrivilege p);
// The names of the privileges of set found in list, joined by sep.
std::string PrivilegeNames(TGrantPrivilegeSet set, const std::pair<TGrantPrivilege, const char*>* list, size_t n,
                           const std::string& sep = ", ");
// The database privileges of set (CREATE TABLE, BACKUP DATABASE ...), joined by ", ".
std::string DatabasePrivilegeNames(TGrantPrivilegeSet set);
// INSERT, UPDATE, DELETE, SELECT and REFERENCES: together they are ALL.
inline constexpr TGrantPrivilegeSet kTableFive =
    GntBit(gntInsert) | GntBit(gntUpdate) | GntBit(gntDelete) | GntBit(gntSelect) | GntBit(gntReferences);

void GenScriptRoleCreate(TCustomDBComparer& cmp);
void GenScriptRoleAlter(TCustomDBComparer& cmp);
void GenScriptRoleDrop(TCustomDBComparer& cmp);
void GenScriptGntDrop(TCustomDBComparer& cmp);
void GenScriptGntCreate(TCustomDBComparer& cmp);

}  // namespace qx::dbc
