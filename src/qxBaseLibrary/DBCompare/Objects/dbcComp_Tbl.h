// Tables, columns, schemas and publications of the comparer's model, the data
// type enumeration with its name table, and the table steps of a compare run:
// table and column comparison, create, add column, alter, drop and the column
// order. Columns (TFldData) also describe parameters, function arguments and
// domain types, and write their type in the syntax of the model's engine.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbcClasses.h"
#include "dbcComp_Gnr.h"

namespace qx::dbc {

class TDBCCustomConnection;
class TFldData;
class TTblData;

// A parameter of a procedure.
bool InProcedure(const TFldData& f);
// "(n)".
std::string Paren(int n);
// A number's "(precision)" or "(precision,scale)".
std::string PrecScale(const TFldData& f);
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
    iftByteA, iftInterval, iftInt2, iftInt4, iftInt8, iftOID, iftBoolean,
    // SQL Server, Sybase ASE and Oracle types of later versions
    iftDateTime2, iftHierarchyId, iftGeography, iftUniChar, iftUniVarChar, iftUniText, iftBigDateTime, iftBigTime,
    iftBinaryFloat, iftBinaryDouble, iftDomain
};
// Name text of a type ("INTEGER"); empty for iftDomain.
std::string FieldTypeName(TDBFieldType type);
// The type whose name text is `name` (upper-cased first); iftUnknown when none.
TDBFieldType FieldTypeByName(const std::string& name);

// A schema (Oracle, MSSQL, PostgreSQL, DB2).
class TSchData : public TDbObj {
public:
    explicit TSchData(TCustomObjs* objs) : TDbObj(objs) {}
    std::string ClassName() const override { return "TSchData"; }
    std::string ObjKeyDef() const override { return GetObjName(); }
    std::string Def() const override;
    std::string DropDef() const override;
    std::string Authorization;  // the owner
};

// A column of a table or view, a parameter of a procedure or function, an
// argument of an external function, or the type of a domain.
class TFldData : public TDbObj {
public:
    explicit TFldData(TCustomObjs* objs);
    ~TFldData() override;
    std::string ClassName() const override { return "TFldData"; }

    std::string GetCaption() const override { return GetObjName(); }
    std::string Def() const override;
    // The definition and what the engine keeps beside it (a serial column's sequence).
    std::string CompareDef() const override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override;
    void DoBeforeCreate() override;
    std::string CreateDef() const override;
    std::string DropDef() const override;

    // DefaultValue; a value in double quotes is given in single quotes.
    std::string GetDefValue() const;
    bool Computed() const { return !Body.empty(); }
    void Assign(const TFldData& source);
    void AssignDataType(const TFldData& source);
    // Stores character set and collation and drops what the database gives anyway.
    void GetCharsetCollation(int charSetId, const std::string& charSet, int collationId, const std::string& collation);
    // The type text that the comparison compares.
    std::string FieldTypeDef() const;
    // The type with its attributes in the engine's syntax.
    std::string TypeDef() const;
    bool InOutFirst() const;
    bool ArrayBoundsDiff(const TFldData& other) const;
    // The table object this column belongs to, when it is a table's.
    TTblData* ParentTable() const;

    TDBFieldType FieldType = iftUnknown;
    TDBFieldType BaseType = iftUnknown;  // storage type of NUMERIC/DECIMAL
    int FieldLength = 0;                 // bytes
    int CharLength = 0;                  // characters; -1 for MAX
    int Precision = 0, Scale = 0;
    bool Nullable = true;
    int Position = 0;
    int CatalogPosition = 0;
    int TwinPosition = -1;
    bool InTarget = false, IsEqual = false;
    std::string DefaultValue;  // without the word DEFAULT
    bool DefaultWord = false;  // a parameter's default written DEFAULT v, not = v
    std::string CheckExpr;     // domain check, without the word CHECK
    std::string DomainName;    // user domain the column is based on; empty for none
    std::string DomainSchema;
    std::string TableName;       // owning table, view, procedure or function
    TDbObj* OwnerObj = nullptr;  // the owner; not owned
    TParamInOutType ParamType = ioUnknown;
    int SortOrder = 0;  // 2: descending
    std::string CharSet, Collation;
    int CharSetId = 0, CollationId = 0;
    int SubType = 0;
    std::string SubTypeName;
    int SegmentSize = 0;
    bool TypeOf = false;  // TYPE OF a domain
    std::vector<std::pair<int, int>> ArrayBounds;
    bool ByValue = false, ByDescriptor = false;
    int ReturnParam = 0;
    TStrings EnumValues;
    bool Identity = false;
    int64_t IdentitySeed = 0;
    int64_t IdentityIncrement = 1;
    // the other options of an identity's sequence; no bound: the engine's default
    std::optional<int64_t> IdentityMin, IdentityMax;
    int64_t IdentityCache = 1;
    bool IdentityCycle = false;
    // the integer type of the sequence a serial column owns where it is not the column's (PostgreSQL)
    std::string SequenceType;
    std::unique_ptr<TGnrData> Generator;
    char Generated = 0;  // 'A' always, 'D' by default, 'N' by default on null (Oracle); 'S' stored, 'V' virtual
    std::string GenerationExpr;
    bool RowGuidCol = false, Persisted = false;
    std::string XmlSchema;
    bool IsRef = false, WithTimeZone = false, WithLocalTimeZone = false;
    bool LengthInChars = false;  // Oracle: a length of characters (n CHAR), not of bytes
    bool Unsigned = false, ZeroFill = false, BinaryAttr = false, AutoIncrement = false;
    bool Invisible = false;  // left out of SELECT * (MariaDB)
    std::string KeyName;
    std::unique_ptr<TTblData> TableType;
    int Logged = -1, Compact = -1;
    bool ForBitData = false;
    bool IsJava = false;
    std::string JavaClass;
};

class TTblData : public TDbObj {
public:
    explicit TTblData(TCustomObjs* objs);
    ~TTblData() override;
    std::string ClassName() const override { return "TTblData"; }

    std::string Def() const override { return CreateDef(); }
    void CreateDependDef() override;
    void DoBeforeDrop() override;
    void DoBeforeCreate() override;
    void DoAfterCreate() override { TDbObj::DoAfterCreate(); }
    std::string CreateDef() const override;
    std::string DropDef() const override;

    // Adds a column owned by this table and returns it.
    TFldData* AddField(const std::string& name);
    std::string TypeDef() const;
    void SetSkipComputedDef(bool value) { SkipComputedDef = value; }
    void SetUpdFldPos(bool value);
    void SetViewsReCreateFlag();
    bool HasIdentity() const;
    bool HasComputedColumns() const;
    void CreateComputedFields();

    TFieldList Columns;
    bool SkipComputedDef = false;
    bool UpdFldPos = false;
    bool InTarget = false;
    bool IsEqual = false;
    TTableSpace TableSpace;
    TEngineObjectSlot EngineData;  // what the engine keeps of the table beyond these fields
    std::string ExternalFile;
    bool Temporary = false;
    TTblOnCommit OnCommit = tocUnknown;
    std::string AsQuery;
    bool WithOids = false;
    std::string OfType, NestedTable, StoreAs, Storage, Cluster, ClusterColumns, LobClause, PhysicalClause,
        TableSpaceName, PartitionColumns, Partitions;
    bool NoLogging = false, Compress = false;
    bool ReCreated = false;  // dropped and created again by this script; its columns need no alteration
    // A form the comparer leaves out ("system-versioned", "kept in an inheritance (...)"):
    // a change to such a table is an error of the comparison and is not written.
    std::string LeftOutForm;
};

// Adds the tables' link to each one's inheritance form.
void MarkInheritance(TTblData& child, TTblData& parent);

class TPblData;

// One table of a publication.
class TPblArtData {
public:
    std::string Def() const;
    TPblData* Publication = nullptr;
    std::string TblName, TblOwner;
    TStrings Columns;
    std::string WhereExpr, SubscribeByExpr;
};

// A Sybase ASA publication.
class TPblData : public TDbObj {
public:
    explicit TPblData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcPublication; }
    std::string ClassName() const override { return "TPblData"; }
    std::string Def() const override;
    void DoBeforeCreate() override;
    std::string DropDef() const override;
    // Adds an article, kept sorted by owner and table.
    TPblArtData* AddArticle(const std::string& owner, const std::string& table);
    std::vector<std::unique_ptr<TPblArtData>> Articles;
};

// The target's server asked while the comparison is made, on the connection the
// script will run on, connected for the session's life.
class TTargetSession {
public:
    explicit TTargetSession(TCustomSQLExec* exec);
    ~TTargetSession();
    TTargetSession(const TTargetSession&) = delete;
    TTargetSession& operator=(const TTargetSession&) = delete;
    // The first column of the first row of a query ("" for no row; query false: a
    // statement without rows, "" when it ran); nullopt where there is no connection
    // (a script's model) or the server refuses the text.
    std::optional<std::string> Ask(const std::string& sql, bool query = true);
    // The first row of a query as texts (NULL as ""; none for no row): nullopt where there is no
    // connection, or where the server refuses the text, whose message is then in error.
    std::optional<std::vector<std::string>> FirstRow(const std::string& sql, std::string& error);
    // The first rows of a query, at most `most` of them, each column a text or none for NULL; no row
    // where there is no connection or the server refuses the text.
    std::vector<std::vector<std::optional<std::string>>> FirstRows(const std::string& sql, size_t most);
    // The same, nullopt where there is no connection, or where the server refuses the text, whose
    // message is then in error.
    std::optional<std::vector<std::vector<std::optional<std::string>>>> Rows(const std::string& sql, size_t most,
                                                                             std::string& error);

private:
    TDBCCustomConnection* c_ = nullptr;
    bool was_ = false;
};
// Rows of a target table, or -1 when the target cannot be asked.
int64_t TargetRowCount(TCustomSQLExec* exec, const TTblData& t);

// An object's name in messages: with its schema where it has one.
std::string TableCaption(const std::string& schema, const std::string& name);
std::string TableCaption(const TDbObj& o);

// Steps of a compare run (the comparer's master and target models, its executor).
void CompareTables(TCustomDBComparer& cmp);
// Before any statement is written: each change to a table of a form the
// comparer leaves out, and each change the engine or the target's rows would
// refuse (a cast it lacks, NULLs under a NOT NULL, values a narrowed type or an
// added key or check cannot take), is an error naming the table and what refuses
// it, and the table is left as it stands with its keys, checks, indexes and
// triggers; a domain the rows keep from becoming NOT NULL likewise. Only what the
// compared kinds change is asked.
void CheckLeftOutForms(TCustomDBComparer& cmp);
void GenScriptTablCreate(TCustomDBComparer& cmp);
void GenScriptTblFldCreate(TCustomDBComparer& cmp);
void GenScriptTablAlter(TCustomDBComparer& cmp);
void GenScriptTablDrop(TCustomDBComparer& cmp);
// With the comparer's KeepTablesWithRows: each table only the target has that
// holds rows (or whose rows cannot be counted) is kept, with its keys, indexes
// and grants, and the target's objects they use that the master lacks; each
// gets its reason in Kept and a warning naming it. Before any drop is written.
void KeepTargetTablesWithRows(TCustomDBComparer& cmp);
// Whether the target's table is dropped by this comparison with its own keys and
// indexes in one DROP TABLE: the steps before leave them to it.
bool TableDroppedWhole(TCustomDBComparer& cmp, const std::string& schema, const std::string& table);
void GenScriptTblFldPosition(TCustomDBComparer& cmp);
void GenScriptSchCreate(TCustomDBComparer& cmp);
void GenScriptSchAlter(TCustomDBComparer& cmp);
void GenScriptSchDrop(TCustomDBComparer& cmp);
void GenScriptPblCreate(TCustomDBComparer& cmp);
void GenScriptPblAlter(TCustomDBComparer& cmp);
void GenScriptPblDrop(TCustomDBComparer& cmp);

}  // namespace qx::dbc
