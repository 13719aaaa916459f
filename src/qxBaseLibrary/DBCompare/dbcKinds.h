// The object kinds of the model with the fields the core reads: what the model,
// its lookups, dependency links and script writer need. Each kind's definition
// texts and compare steps live with that kind; until then Def is empty.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcClasses.h"

namespace qx::dbc {

class TFldData;
using TFieldList = std::vector<std::unique_ptr<TFldData>>;

// Finds a column by exact name; nullptr when absent.
TFldData* FindField(const TFieldList& list, const std::string& name);

class TSchData : public TDbObj {
public:
    explicit TSchData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcBase; }
    std::string ClassName() const override { return "TSchData"; }
};

class TDmnData : public TDbObj {
public:
    explicit TDmnData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcDomain; }
    std::string ClassName() const override { return "TDmnData"; }
    bool IsType = false;  // a user data type rather than a domain
};

// A column of a table or view, or a parameter of a procedure.
class TFldData : public TDbObj {
public:
    explicit TFldData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcField; }
    std::string ClassName() const override { return "TFldData"; }
    std::string OwnerName;        // table, view or procedure name
    TDbObj* OwnerObj = nullptr;   // the owner; not owned
    TParamInOutType InOut = ioUnknown;  // ioIn/ioOut for a procedure parameter
    std::string Domain;           // user domain the column is based on; empty for none
    std::string TypeText;         // data type as the DDL wrote it
    bool Nullable = true;
    std::string DefValue;
};

class TTblData : public TDbObj {
public:
    explicit TTblData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcTable; }
    std::string ClassName() const override { return "TTblData"; }
    // Adds a column owned by this table and returns it.
    TFldData* AddField(const std::string& name);
    TFieldList Fields;
};

class TViwData : public TDbObj {
public:
    explicit TViwData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcView; }
    std::string ClassName() const override { return "TViwData"; }
    TFldData* AddField(const std::string& name);
    TFieldList Fields;
};

class TIdxData : public TDbObj {
public:
    explicit TIdxData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcIndex; }
    std::string ClassName() const override { return "TIdxData"; }
    std::string TblName;
    TStrings Columns;  // indexed columns in order
    bool Unique = false, Descending = false;
};

class TPrcData : public TDbObj {
public:
    explicit TPrcData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcProcedure; }
    std::string ClassName() const override { return "TPrcData"; }
    TFldData* AddInParam(const std::string& name);
    TFldData* AddOutParam(const std::string& name);
    TFieldList InParams, OutParams;
};

class TTrgData : public TDbObj {
public:
    explicit TTrgData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcTrigger; }
    std::string ClassName() const override { return "TTrgData"; }
    std::string TblName;
};

class TGnrData : public TDbObj {
public:
    explicit TGnrData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcGenerator; }
    std::string ClassName() const override { return "TGnrData"; }
};

class TExcData : public TDbObj {
public:
    explicit TExcData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcException; }
    std::string ClassName() const override { return "TExcData"; }
    std::string Message;
};

class TUdfData : public TDbObj {
public:
    explicit TUdfData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcFunction; }
    std::string ClassName() const override { return "TUdfData"; }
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
    std::string GranteeName;
    std::string GrantObjName;
    bool WithGrantOption = false;
    TGrantPrivilegeSet Privileges = 0;
    TStrings Columns;
};

enum TConstraintType : uint8_t { ctPKey, ctUnique, ctFKey, ctCheck, ctKey, ctDefault, ctNotNull, ctReferences };

class TCtrData : public TDbObj {
public:
    explicit TCtrData(TCustomObjs* objs) : TDbObj(objs) { KindCode = 121; }
    std::string ClassName() const override { return "TCtrData"; }
    // Sets the type and the kind code that goes with it.
    void SetCtType(TConstraintType type);
    TConstraintType CtType = ctKey;
    std::string TblName;
    TStrings Columns;                 // constrained columns
    std::string RefTblName;           // referenced table of a foreign key
    TStrings RefColumns;              // its referenced columns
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

class TPblData : public TDbObj {
public:
    explicit TPblData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcPublication; }
    std::string ClassName() const override { return "TPblData"; }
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

class TEvtData : public TDbObj {
public:
    explicit TEvtData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcEvent; }
    std::string ClassName() const override { return "TEvtData"; }
};

}  // namespace qx::dbc
