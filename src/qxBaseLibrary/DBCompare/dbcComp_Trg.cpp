/*
 * Writes ALTER TRIGGER texts and empties trigger bodies, keeping the full text in SourceBody and
 * marking the master's trigger for restore.
 */
#include "dbcComp_Trg.h"

namespace qx::dbc {

std::string TTrgData::EmptyBody() const { return " AS Declare variable I integer;\r\nBEGIN I = 0; END"; }

std::string TTrgData::AlterDef() const {
    std::string body = Trim(Body);
    // A body starting with "AS" and a blank gets no second AS; "ASSIGN" does not count. The
    // unsigned cast keeps bytes above 127 from passing as blanks.
    const bool hasAs = body.size() >= 3 && SameText(body.substr(0, 2), "AS") &&
                       static_cast<unsigned char>(body[2]) <= ' ';
    return "ALTER TRIGGER " + GetObjFullName() + (hasAs ? "\r\n" : " AS\r\n") + body;
}

void TTrgData::SetRestoreBody(bool value) {
    RestoreBody = value;
    if (auto* twin = dynamic_cast<TTrgData*>(RefObj)) twin->RestoreBody = value;
}

void TTrgData::AssignEmptyBody() {
    if (!GetObjCreated() || Body == EmptyBody()) return;
    if (SourceBody.empty()) SourceBody = Body;
    Body = EmptyBody();
    for (auto& l : DependsOn) l->Active = false;
    if (TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr)
        if (auto* m = dynamic_cast<TTrgData*>(master->Triggers.Find(GetObjName()))) m->SetRestoreBody(true);
    if (TCustomSQLExec* exec = GetSQLExec()) exec->Add(AlterDef(), stTrigger, GetObjName(), dboTrigger, odbAlter);
}

}  // namespace qx::dbc
