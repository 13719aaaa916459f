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

// Engine-neutral data types; ordinals are fixed.
enum TDBFieldType : uint8_t {
    iftUnknown, iftInteger, iftBigInt, iftFloat, iftDoublePrecision, iftFloat4, iftFloat8, iftTinyInt, iftReal,
    iftDouble, iftNumber, iftLong, iftLongRaw, iftVarchar, iftChar, iftLongVarchar, iftVarChar2, iftDate, iftTime,
    iftTimeStamp, iftTimeTZ, iftTimeStampTZ, iftSmallDateTime, iftGraphic, iftVarGraphic, iftGeometry, iftPoint,
    iftCurve, iftLineString, iftSurface, iftPolygon, iftGeometryCollection, iftMultiPoint, iftMultiCurve,
    iftMultiLineString, iftMultiSurface, iftMultiPolygon, iftBlob, iftClob, iftDbClob, iftBinary, iftLongBinary,
    iftNumeric, iftDecimal, iftText, iftNChar, iftNVarChar, iftNVarChar2, iftNText, iftNClob, iftSmallInt, iftQuad,
    iftCstring, iftNationalChar, iftRaw, iftRowID, iftURowID, iftMediumInt, iftYear, iftDateTime, iftTinyBlob,
    iftMediumBlob, iftLongBlob, iftTinyText, iftMediumText, iftLongText, iftEnum, iftSet, iftBit, iftVarBit, iftMoney,
    iftSmallMoney, iftGuid, iftVarBinary, iftImage, iftBFile, iftUniqueIdent, iftSysName, iftSqlVariant, iftCursor,
    iftCursorVarying, iftTable, iftXml, iftIntervalYearToMonth, iftIntervalDayToSecond, iftSerial, iftBigSerial,
    iftByteA, iftInterval, iftInt2, iftInt4, iftInt8, iftOID, iftBoolean, iftDomain
};
// Name text of a type ("INTEGER"); empty for iftDomain.
std::string FieldTypeName(TDBFieldType type);

class TSchData : public TDbObj {
public:
    explicit TSchData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcBase; }
    std::string ClassName() const override { return "TSchData"; }
};

// A column of a table or view, a parameter of a procedure or function, an
// argument of an external function, or the type of a domain.
class TFldData : public TDbObj {
public:
    explicit TFldData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcField; }
    std::string ClassName() const override { return "TFldData"; }
    // DefaultValue, a value in double quotes given in single quotes.
    std::string GetDefValue() const;
    bool Computed() const { return !Body.empty(); }

    TDBFieldType FieldType = iftUnknown;
    TDBFieldType BaseType = iftUnknown;  // storage type of NUMERIC/DECIMAL
    int FieldLength = 0;                 // bytes
    int CharLength = 0;                  // characters
    int Precision = 0, Scale = 0;
    bool Nullable = true;
    int Position = 0;
    std::string DefaultValue;  // without the word DEFAULT
    std::string CheckExpr;     // domain check, without the word CHECK
    std::string DomainName;    // user domain the column is based on; empty for none
    std::string DomainSchema;
    std::string TableName;      // owning table, view, procedure or function
    TDbObj* OwnerObj = nullptr;  // the owner; not owned
    TParamInOutType ParamType = ioUnknown;  // ioIn/ioOut for a parameter
    int SortOrder = 0;
    std::string CharSet, Collation;
    int SubType = 0;
    std::string SubTypeName;
    int SegmentSize = 0;
    bool TypeOf = false;  // TYPE OF a domain
    std::vector<std::pair<int, int>> ArrayBounds;
    bool ByValue = false, ByDescriptor = false;
    int ReturnParam = 0;
    bool Identity = false;    // GENERATED ... AS IDENTITY
    char Generated = 0;       // 'D' by default, 'A' always
    int64_t IdentitySeed = 0;
    int64_t IdentityIncrement = 1;
    std::string TypeText;  // the type as the DDL wrote it
};

class TDmnData : public TDbObj {
public:
    explicit TDmnData(TCustomObjs* objs);
    std::string ClassName() const override { return "TDmnData"; }
    bool IsType = false;  // a user data type rather than a domain
    std::unique_ptr<TFldData> TypeField;  // the type; its Body holds the check
};

class TTblData : public TDbObj {
public:
    explicit TTblData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcTable; }
    std::string ClassName() const override { return "TTblData"; }
    // Adds a column owned by this table and returns it.
    TFldData* AddField(const std::string& name);
    TFieldList Columns;
    bool SkipComputedDef = false;  // computed columns left out of the table text while set
    bool Temporary = false;
    TTblOnCommit OnCommit = tocUnknown;
    std::string ExternalFile;
};

class TViwData : public TDbObj {
public:
    explicit TViwData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcView; }
    std::string ClassName() const override { return "TViwData"; }
    TFldData* AddField(const std::string& name);
    TFieldList Columns;
};

class TIdxData : public TDbObj {
public:
    explicit TIdxData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcIndex; }
    std::string ClassName() const override { return "TIdxData"; }
    std::string TableName;
    TStrings Fields;  // indexed columns in order; empty for an expression index
    bool Unique = false, Descending = false, Active = true;
};

// A stored procedure, or a stored function (IsFunction: its result is the one
// entry of OutParams).
class TPrcData : public TDbObj {
public:
    explicit TPrcData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcProcedure; }
    std::string ClassName() const override { return "TPrcData"; }
    TFldData* AddInParam(const std::string& name);
    TFldData* AddOutParam(const std::string& name);
    void ClearParams();
    // The body that compiles and does nothing; EmptyDef creates it.
    virtual std::string EmptyBody() const;
    std::string EmptyDef() const;
    // ALTER with the current body.
    std::string AlterDef() const override;
    std::string ParamDef() const;
    // Empties the body of a created procedure (its uses go with it), marks the
    // master's procedure for restoring and, with generate, writes the ALTER.
    void AssignEmptyBody(bool generate);
    // Marks the procedure (and its twin) to get its body back later.
    void SetRestoreBody(bool value);
    TFieldList InParams, OutParams;
    bool IsFunction = false;
    bool Deterministic = false;
    bool RestoreBody = false;
    std::string SourceBody;  // the full body, kept while Body is emptied
};

enum TBefAftType : uint8_t { baUnknown, baBefore, baAfter, baResolve, baFor, baInsteadOf };
enum TInsUpdDelType : uint8_t { iudUnknown, iudInsert, iudUpdate, iudDelete, iudInsUpd };
using TInsUpdDelSet = uint8_t;  // bit n: the event of ordinal n
constexpr TInsUpdDelSet IudBit(TInsUpdDelType t) { return TInsUpdDelSet(1u << t); }

class TTrgData : public TDbObj {
public:
    explicit TTrgData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcTrigger; }
    std::string ClassName() const override { return "TTrgData"; }
    // The body that compiles and does nothing.
    std::string EmptyBody() const { return "BEGIN\r\nEND"; }
    // ALTER TRIGGER with the current body.
    std::string AlterDef() const override;
    std::string OwnName;          // table or view; "DATABASE" for a database or DDL trigger
    TDbObj* OwnObj = nullptr;     // not owned
    TBefAftType Timing = baUnknown;
    TInsUpdDelSet Events = 0;
    bool Active = true;
    int Order = 0;                // POSITION
    int64_t TypeCode = 0;
    std::string DatabaseEvent;    // ON event of a database trigger, the events of a DDL trigger
    bool RestoreBody = false;
    std::string CreatedBody;      // the body this script created it with
    std::string SourceBody;       // the full body, kept while Body is emptied
};

class TGnrData : public TDbObj {
public:
    explicit TGnrData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcGenerator; }
    std::string ClassName() const override { return "TGnrData"; }
    int64_t Value = 0;          // SET GENERATOR / RESTART WITH
    std::string StartWith, IncrementBy;
};

class TExcData : public TDbObj {
public:
    explicit TExcData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcException; }
    std::string ClassName() const override { return "TExcData"; }
    std::string Message;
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

enum TConstraintType : uint8_t { ctPKey, ctUnique, ctFKey, ctCheck, ctKey, ctDefault, ctNotNull, ctReferences };
enum TUDAction : uint8_t { udaNoAction, udaCascade, udaDefault, udaNull };

class TCtrData : public TDbObj {
public:
    explicit TCtrData(TCustomObjs* objs) : TDbObj(objs) { KindCode = 121; }
    std::string ClassName() const override { return "TCtrData"; }
    // Sets the type and the kind code that goes with it.
    void SetCtType(TConstraintType type);
    // Key in the model: the name, or the system name of an unnamed constraint.
    std::string ObjKeyDef() const override;
    TConstraintType CtType = ctKey;
    std::string TblName;
    TStrings Fields;                 // constrained columns
    std::string RefTblName;          // referenced table of a foreign key
    TStrings RefFields;              // its referenced columns
    TUDAction UpdateRule = udaNoAction, DeleteRule = udaNoAction;
    std::string UsingIndex;          // USING [DESC] INDEX name
    bool UsingDescending = false;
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
