/*
 * Builds the CREATE and ALTER texts of procedures and functions and swaps a body for an empty one
 * while other objects change. AssignEmptyBody keeps the full text in SourceBody and marks the
 * master's procedure, so that the body can be restored later.
 */
#include "dbcComp_Prc.h"

namespace qx::dbc {

namespace {
TFldData* AddParam(TFieldList& list, TPrcData* owner, const std::string& name, TParamInOutType dir) {
    auto f = std::make_unique<TFldData>(owner->Objs);
    f->SetObjName(name);
    f->TableName = owner->GetObjName();
    f->OwnerObj = owner;
    f->ParamType = dir;
    list.push_back(std::move(f));
    return list.back().get();
}
}  // namespace

TFldData* TPrcData::AddInParam(const std::string& name) { return AddParam(InParams, this, name, ioIn); }
TFldData* TPrcData::AddOutParam(const std::string& name) { return AddParam(OutParams, this, name, ioOut); }

void TPrcData::ClearParams() {
    InParams.clear();
    OutParams.clear();
}

std::string TPrcData::EmptyBody() const { return " BEGIN EXIT; END"; }

bool TPrcData::GetHasReturnsTable() const {
    // For a result declared as a table only the first out parameter is looked at.
    return ReturnsTable || (!OutParams.empty() && OutParams.front()->FieldType == iftTable);
}

// Parameters are separated by a comma and CRLF. A function writes just the type of its first out
// parameter after RETURNS, a procedure its whole out list in brackets.
std::string TPrcData::ParamDef() const {
    auto list = [](const TFieldList& l) {
        std::string r;
        for (const auto& f : l) r += (r.empty() ? "" : ",\r\n") + f->Def();
        return r;
    };
    std::string r;
    if (!InParams.empty()) r.append("(").append(list(InParams)).append(")\r\n");
    if (IsFunction) {
        if (!OutParams.empty()) r.append(" RETURNS ").append(OutParams.front()->TypeDef()).append("\r\n");
    } else if (!OutParams.empty()) {
        r.append(" RETURNS(").append(list(OutParams)).append(")\r\n");
    }
    return r;
}

std::string TPrcData::EmptyDef() const {
    if (IsFunction) return "CREATE FUNCTION " + QuoteIdent(GetObjName()) + ParamDef() + "\r\nAS\r\n" + EmptyBody();
    return "CREATE PROCEDURE " + GetObjFullName() + ParamDef() + " AS\r\n" + EmptyBody();
}

// Body stays untouched here, unlike in AssignEmptyBody.
std::string TPrcData::AlterEmptyDef() const {
    return (IsFunction ? "ALTER FUNCTION " : "ALTER PROCEDURE ") + GetObjFullName() + ParamDef() + " AS\r\n" +
           EmptyBody();
}

std::string TPrcData::AlterDef() const {
    return (IsFunction ? "ALTER FUNCTION " : "ALTER PROCEDURE ") + GetObjFullName() + ParamDef() + " AS\r\n" + Body;
}

void TPrcData::AssignEmptyBody(bool generate) {
    // Returning on an already empty body keeps SourceBody from being filled with the empty text.
    if (!GetObjCreated() || Body == EmptyBody()) return;
    if (SourceBody.empty()) SourceBody = Body;
    Body = EmptyBody();
    for (auto& l : DependsOn) l->Active = false;
    if (TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr)
        if (auto* m = dynamic_cast<TPrcData*>(master->Procedures.Find(ObjKeyDef()))) m->SetRestoreBody(true);
    // Body must be replaced by now, because AlterDef writes whatever Body holds. Without generate
    // the object changes but no statement is written.
    if (generate)
        if (TCustomSQLExec* exec = GetSQLExec()) {
            exec->Add(AlterDef(), stProcedure, GetObjName(), dboProcedure, odbEmpty);
            CurrentDefinition = Def();
        }
}

void TPrcData::SetRestoreBody(bool value) {
    RestoreBody = value;
    if (auto* twin = dynamic_cast<TPrcData*>(RefObj)) twin->RestoreBody = value;
}

}  // namespace qx::dbc
