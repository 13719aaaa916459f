// Stored procedures and functions and their steps: a procedure the target lacks
// is created with an empty body first and filled later; a procedure that
// changes first has its callers emptied, and every emptied body is written back
// at the end. Also the PostgreSQL operators and operator classes.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcComp_Tbl.h"

namespace qx::dbc {

// The parameters' texts joined by sep.
std::string JoinDefs(const TFieldList& l, const std::string& sep);

// A stored procedure, or a stored function (IsFunction: its result is the one
// entry of OutParams).
class TPrcData : public TDbObj {
public:
    explicit TPrcData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcProcedure; }
    ~TPrcData() override;
    std::string ClassName() const override { return "TPrcData"; }

    std::string GetCaption() const override { return ObjKeyDef(); }
    // CREATE with the current body.
    std::string Def() const override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override;
    void DoBeforeCreate() override;
    std::string DropDef() const override;
    // ALTER with the current body.
    std::string AlterDef() const override;
    std::string ObjKeyDef() const override;

    TFldData* AddInParam(const std::string& name);
    TFldData* AddOutParam(const std::string& name);
    void ClearParams();
    // The body that compiles and does nothing.
    virtual std::string EmptyBody() const;
    // CREATE with the empty body.
    std::string EmptyDef() const;
    // ALTER with the empty body.
    std::string AlterEmptyDef() const;
    // The parameter part of the header; withReturns adds the result on
    // PostgreSQL (the other engines always write it).
    std::string ParamDef(bool withReturns = true) const;
    bool GetHasReturnsTable() const;
    // "FUNCTION " or "PROCEDURE ".
    std::string KindWord() const { return IsFunction ? "FUNCTION " : "PROCEDURE "; }
    // Empties the body of a created procedure (its uses go with it), marks the
    // master's procedure for restoring and, with generate, writes the ALTER.
    void AssignEmptyBody(bool generate);
    // Marks the procedure (and its twin) to get its body back later.
    void SetRestoreBody(bool value);

    bool RestoreBody = false;
    // made again whole by this script: its target twin was dropped with what used it
    bool Replaced = false;
    std::string ExtractedBody;  // the body as a database gave it
    TFieldList InParams, OutParams;
    bool ReturnsTable = false;  // MSSQL table-valued function
    bool HasSelect = false;     // a query is read in the body (MSSQL, ASE)
    int ProcNumber = 0;         // MSSQL ;n
    bool IsFunction = false;
    std::string ExternalFile, ExternalSymbol;  // PostgreSQL AS 'file', 'symbol'
    std::string Language;    // PostgreSQL LANGUAGE; an ASE external routine's language
    std::string Volatility;  // IMMUTABLE, STABLE; empty for volatile
    bool IsStrict = false;
    bool ReturnsSetOf = false;
    // the further clauses in one text, as the engine's reader puts them in order
    // (PostgreSQL: SECURITY DEFINER LEAKPROOF PARALLEL SAFE COST 7 SET x TO 'y')
    std::string Attributes;
    std::string WithOptions;  // MSSQL WITH options
    bool ModifiesSqlData = false, IsDeterministic = false, IsExportable = false;
    int DynamicResultSets = 0;
    std::string ParamStyle, ExternalName;
    std::string SourceBody;  // the full body, kept while Body is emptied
};

// Makes each routine of the master that o (or a table's columns) calls and this script has
// not made yet: a new one, or one made again whole.
void CreateRoutinesUsedBy(TDbObj& o);

// PostgreSQL operator.
class TOprData : public TDbObj {
public:
    explicit TOprData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcOperator; }
    std::string ClassName() const override { return "TOprData"; }
    std::string GetCaption() const override { return ObjKeyDef(); }
    std::string Def() const override;
    std::string DropDef() const override;
    std::string ObjKeyDef() const override;
    std::string ParamDef() const;

    std::string ProcName, LeftArg, RightArg, Commutator, Negator, RestrictFunc, JoinFunc;
    bool Hashes = false, Merges = false;
    std::string Sort1, Sort2, LtCmp, GtCmp;
};

class TOpcData;

// One OPERATOR entry of an operator class.
class TOpcOprData {
public:
    std::string ParamDef() const;
    std::string Def() const;
    std::string ObjKeyDef() const;
    TOpcData* OwnerClass = nullptr;
    int StrategyNumber = 0;
    std::string OperatorName, LeftType, RightType;
};

// One FUNCTION entry of an operator class.
class TOpcFncData {
public:
    std::string ParamDef() const;
    std::string Def() const;
    std::string ObjKeyDef() const;
    TOpcData* OwnerClass = nullptr;
    int SupportNumber = 0;
    std::string FunctionName;
    TStrings ArgTypes;
};

// PostgreSQL operator class.
class TOpcData : public TDbObj {
public:
    explicit TOpcData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcOperatorClass; }
    std::string ClassName() const override { return "TOpcData"; }
    std::string GetCaption() const override { return ObjKeyDef(); }
    std::string Def() const override;
    std::string DropDef() const override;
    std::string ObjKeyDef() const override;
    TOpcOprData* AddOperator(int strategy, const std::string& name, const std::string& left = {},
                             const std::string& right = {});
    TOpcFncData* AddFunction(int support, const std::string& name, const TStrings& argTypes);

    bool IsDefault = false;
    std::string ForType, IndexMethod;
    std::vector<std::unique_ptr<TOpcOprData>> OperatorEntries;
    std::vector<std::unique_ptr<TOpcFncData>> FunctionEntries;
    std::string StorageType;
};

void GenScriptProcCreate(TCustomDBComparer& cmp);
void GenScriptProcAlter(TCustomDBComparer& cmp);
void GenScriptProcDrop(TCustomDBComparer& cmp);
void GenScriptOprCreate(TCustomDBComparer& cmp);
void GenScriptOprAlter(TCustomDBComparer& cmp);
void GenScriptOprDrop(TCustomDBComparer& cmp);
void GenScriptOpcCreate(TCustomDBComparer& cmp);
void GenScriptOpcAlter(TCustomDBComparer& cmp);
void GenScriptOpcDrop(TCustomDBComparer& cmp);

// After a view, procedure or trigger was dropped: the grants on it, and those
// given to it, went with it; they are granted again by the grant step.
void ForgetGrantsOf(TDbObj& dropped);

}  // namespace qx::dbc
