// The object kinds of the model that have no unit of their own yet: what the
// model, its lookups, dependency links and script writer need. Each kind's
// definition texts and compare steps live with that kind; until then Def is empty.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcClasses.h"
#include "dbcComp_Ctr.h"
#include "dbcComp_Exc.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Tbl.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"

namespace qx::dbc {

class TDmnData : public TDbObj {
public:
    explicit TDmnData(TCustomObjs* objs);
    std::string ClassName() const override { return "TDmnData"; }
    bool IsType = false;  // a user data type rather than a domain
    std::unique_ptr<TFldData> TypeField;  // the type; its Body holds the check
};

// An external function (DECLARE EXTERNAL FUNCTION).
class TUdfData : public TDbObj {
public:
    explicit TUdfData(TCustomObjs* objs);
    std::string ClassName() const override { return "TUdfData"; }
    TFieldList Arguments;
    std::unique_ptr<TFldData> ReturnField;
    std::string EntryPoint, ModuleName;
    bool FreeIt = false;
};

enum TUserType : uint8_t { usrRol, usrLgn, usrUsr };

class TRolData : public TDbObj {
public:
    explicit TRolData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcRole; }
    std::string ClassName() const override { return "TRolData"; }
    TUserType UserType = usrRol;
};

class TGntData : public TDbObj {
public:
    explicit TGntData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcGrant; }
    std::string ClassName() const override { return "TGntData"; }
    std::string ObjKeyDef() const override;
    std::string Grantee;
    int GranteeType = 8;      // 1 view, 2 trigger, 5 procedure, 8 user, 13 role, 15 function, 18 package
    std::string GrantObjName;
    int GrantObjType = -1;    // 0 table, 1 view, 2 trigger, 5 procedure, 13 role, 14 generator, 7 exception,
                              // 15 function, 18 package; -1 none
    bool GrantOption = false;  // WITH GRANT / ADMIN OPTION
    TGrantPrivilegeSet Privileges = 0;
    TStrings Columns;
    TCmpObjType GrantClass = coGrant;
};

class TRulData : public TDbObj {
public:
    explicit TRulData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcRule; }
    std::string ClassName() const override { return "TRulData"; }
};

class TDefData : public TDbObj {
public:
    explicit TDefData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcDefault; }
    std::string ClassName() const override { return "TDefData"; }
};

class TPkgData : public TDbObj {
public:
    explicit TPkgData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcPackage; }
    std::string ClassName() const override { return "TPkgData"; }
    std::string HeaderDef() const;
    std::string BodyDef() const;
    std::string HeaderText, BodyText;
};

class TOprData : public TDbObj {
public:
    explicit TOprData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcOperator; }
    std::string ClassName() const override { return "TOprData"; }
};

class TOpcData : public TDbObj {
public:
    explicit TOpcData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcOperatorClass; }
    std::string ClassName() const override { return "TOpcData"; }
};

class TCnvData : public TDbObj {
public:
    explicit TCnvData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcConversion; }
    std::string ClassName() const override { return "TCnvData"; }
};

}  // namespace qx::dbc
