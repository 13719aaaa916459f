// Stored procedures and functions: the parts that the dependency steps use
// (empty versions, emptying a body in the target and marking it for restore).
#pragma once
#include <string>

#include "dbcComp_Tbl.h"

namespace qx::dbc {

// A stored procedure, or a stored function (IsFunction: its result is the one
// entry of OutParams).
class TPrcData : public TDbObj {
public:
    explicit TPrcData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcProcedure; }
    std::string ClassName() const override { return "TPrcData"; }
    // ALTER with the current body.
    std::string AlterDef() const override;

    TFldData* AddInParam(const std::string& name);
    TFldData* AddOutParam(const std::string& name);
    void ClearParams();
    // The body that compiles and does nothing.
    virtual std::string EmptyBody() const;
    // CREATE with the empty body.
    std::string EmptyDef() const;
    // ALTER with the empty body.
    std::string AlterEmptyDef() const;
    // The parameter part of the header.
    std::string ParamDef() const;
    bool GetHasReturnsTable() const;
    // Empties the body of a created procedure (its uses go with it), marks the
    // master's procedure for restoring and, with generate, writes the ALTER.
    void AssignEmptyBody(bool generate);
    // Marks the procedure (and its twin) to get its body back later.
    void SetRestoreBody(bool value);

    TFieldList InParams, OutParams;
    bool IsFunction = false;
    bool Deterministic = false;
    bool ReturnsTable = false;
    std::string Language;  // PostgreSQL LANGUAGE; an ASE external routine's language
    bool RestoreBody = false;
    std::string SourceBody;  // the full body, kept while Body is emptied
};

}  // namespace qx::dbc
