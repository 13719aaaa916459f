/*
 * Writes create, re-create and drop steps for one list of named objects, chosen by a member
 * pointer, by matching the master and target models on object name. Objects only in the master are
 * created, objects in both whose text differs are dropped and created again, and objects only in
 * the target are dropped. The GenScriptDef functions bind these generic steps to the Defaults list
 * and a heading. The text compared comes from the script writer of each object's own database
 * type.
 */
#include "dbcComp_Def.h"

#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

std::string BoundObjectDef(const TDbObj& obj, const char* word, const std::string& value) {
    return ScriptWriter(obj.GetDatabaseType()).BoundObjectCreate(obj, word, value);
}

std::string TDefData::Def() const { return BoundObjectDef(*this, "DEFAULT", Value); }

void GenScriptBoundCreate(TCustomDBComparer& cmp, TObjList TCustomObjs::*list, const char* heading) {
    TCustomObjs* m = cmp.GetMObjs();
    TCustomObjs* t = cmp.GetTObjs();
    if (!m || !t) return;
    TCustomSQLExec* exec = cmp.GetSQLExec();
    // Made when the first object needs it, because the heading text comes from that object's
    // GenComment; a pass that finds nothing to do writes no heading.
    std::unique_ptr<TStepHeading> h;
    for (const auto& e : m->*list) {
        if ((t->*list).Find(e.obj->GetObjName())) continue;
        if (!h) {
            h = std::make_unique<TStepHeading>(exec, e.obj->GenComment(heading));
            h->Write();
        }
        e.obj->CreateDependDef();
    }
}

void GenScriptBoundAlter(TCustomDBComparer& cmp, TObjList TCustomObjs::*list, const char* heading) {
    TCustomObjs* m = cmp.GetMObjs();
    TCustomObjs* t = cmp.GetTObjs();
    if (!m || !t) return;
    TCustomSQLExec* exec = cmp.GetSQLExec();
    std::unique_ptr<TStepHeading> h;
    for (const auto& e : m->*list) {
        TDbObj* other = (t->*list).Find(e.obj->GetObjName());
        if (!other || other->Def() == e.obj->Def()) continue;
        if (!h) {
            h = std::make_unique<TStepHeading>(exec, other->GenComment(heading));
            h->Write();
        }
        // Both objects carry the same name, so the target's must be gone before the master's is
        // created.
        other->DropDependDef();
        e.obj->CreateDependDef();
    }
}

void GenScriptBoundDrop(TCustomDBComparer& cmp, TObjList TCustomObjs::*list, const char* heading) {
    TCustomObjs* m = cmp.GetMObjs();
    TCustomObjs* t = cmp.GetTObjs();
    if (!m || !t) return;
    TCustomSQLExec* exec = cmp.GetSQLExec();
    std::unique_ptr<TStepHeading> h;
    for (const auto& e : t->*list) {
        if ((m->*list).Find(e.obj->GetObjName())) continue;
        if (!h) {
            h = std::make_unique<TStepHeading>(exec, e.obj->GenComment(heading));
            h->Write();
        }
        e.obj->DropDependDef();
    }
}

void GenScriptDefCreate(TCustomDBComparer& cmp) { GenScriptBoundCreate(cmp, &TCustomObjs::Defaults, "Create Default..."); }
void GenScriptDefAlter(TCustomDBComparer& cmp) { GenScriptBoundAlter(cmp, &TCustomObjs::Defaults, "Alter Default..."); }
void GenScriptDefDrop(TCustomDBComparer& cmp) { GenScriptBoundDrop(cmp, &TCustomObjs::Defaults, "Drop Default..."); }

}  // namespace qx::dbc
