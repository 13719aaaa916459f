/*
 * Models a trigger and writes the trigger steps of a compare run. The texts come mostly from the
 * engine's script writer; the model adds the owner lookup, the event wording and the bookkeeping
 * of bodies. A view's trigger can be given an empty body so that it no longer holds on to other
 * objects. Its real text then moves to SourceBody, and RestoreBody on the master's trigger tells
 * the alter step to write the body again. Drop and create handle triggers without a counterpart
 * (RefObj), while alter handles pairs and triggers created earlier in the run with another body.
 */
#include "dbcComp_Trg.h"

#include "dbcComp_Prc.h"
#include "dbcComp_Tbl.h"
#include "dbcComp_Viw.h"
#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

namespace {
const char* const CRLF = "\r\n";
constexpr TInsUpdDelSet I = IudBit(iudInsert), U = IudBit(iudUpdate), D = IudBit(iudDelete);
}  // namespace

// Words always come out in the order insert, update, delete, whatever order the set was built in.
// The separator goes in only once the text is non-empty, so insert and delete with ", " give
// "INSERT, DELETE", and an empty set gives "".
std::string EventList(TInsUpdDelSet events, const std::string& sep,
                      const std::function<std::string(TInsUpdDelType)>& word) {
    std::string r;
    for (TInsUpdDelType t : {iudInsert, iudUpdate, iudDelete})
        if (events & IudBit(t)) r += (r.empty() ? "" : sep) + word(t);
    return r;
}

std::string EventWord(TInsUpdDelType t) {
    return t == iudInsert ? "INSERT" : t == iudUpdate ? "UPDATE" : "DELETE";
}

std::string EventsOr(TInsUpdDelSet events) {
    std::string ev;
    if (events & I) ev += "INSERT OR ";
    if (events & U) ev += "UPDATE OR ";
    if (events & D) ev += "DELETE OR ";
    // Each word brings its own trailing " OR ", so the last four characters are cut; an empty set
    // has nothing to cut.
    if (ev.size() >= 4) ev.erase(ev.size() - 4);
    return ev;
}

// For these triggers OwnName holds a scope word instead of a table or view name.
bool IsDatabaseTrigger(const TTrgData& t) { return t.OwnName == "DATABASE" || t.OwnName == "ALL SERVER"; }

// Both timings for each of the seven non-empty event sets. Odd codes are BEFORE and even ones
// AFTER, and the events agree with what TrgTypStr decodes from the same code, so the two must be
// changed together.
const TTrgType TrgTypes[14] = {
    {1, baBefore, I, "BEFORE INSERT"},
    {2, baAfter, I, "AFTER INSERT"},
    {3, baBefore, U, "BEFORE UPDATE"},
    {4, baAfter, U, "AFTER UPDATE"},
    {5, baBefore, D, "BEFORE DELETE"},
    {6, baAfter, D, "AFTER DELETE"},
    {17, baBefore, TInsUpdDelSet(I | U), "BEFORE INSERT OR UPDATE"},
    {18, baAfter, TInsUpdDelSet(I | U), "AFTER INSERT OR UPDATE"},
    {25, baBefore, TInsUpdDelSet(I | D), "BEFORE INSERT OR DELETE"},
    {26, baAfter, TInsUpdDelSet(I | D), "AFTER INSERT OR DELETE"},
    {27, baBefore, TInsUpdDelSet(U | D), "BEFORE UPDATE OR DELETE"},
    {28, baAfter, TInsUpdDelSet(U | D), "AFTER UPDATE OR DELETE"},
    {113, baBefore, TInsUpdDelSet(I | U | D), "BEFORE INSERT OR UPDATE OR DELETE"},
    {114, baAfter, TInsUpdDelSet(I | U | D), "AFTER INSERT OR UPDATE OR DELETE"},
};

void TTrgData::SetOwnName(const std::string& name) {
    // An unresolved owner is looked up again even when the name is unchanged, so a later call can
    // find an owner that was not yet in the model.
    if (name != OwnName || !OwnObj) {
        OwnObj = nullptr;
        if (Objs) {
            const std::string key = ScriptWriter(GetDatabaseType()).TriggerOwnerKey(*this, name);
            // Tables are searched before views, so a table wins if both hold the key.
            OwnObj = Objs->Tables.Find(key);
            if (!OwnObj) OwnObj = Objs->Views.Find(key);
        }
    }
    OwnName = name;
}

// The owner is looked up in this trigger's own model, not copied as a pointer into the source's.
// Run state such as RestoreBody, CreatedBody and Refused is not taken over.
void TTrgData::Assign(const TTrgData& s) {
    KindCode = s.KindCode;
    SetObjName(s.GetObjName());
    SetOwnName(s.OwnName);
    SourceBody = s.SourceBody;
    TypeCode = s.TypeCode;
    Body = s.Body;
    Active = s.Active;
    Timing = s.Timing;
    Events = s.Events;
    Order = s.Order;
    Description = s.Description;
}

std::string TTrgData::TrgTypStr() const {
    if (IsDatabaseTrigger(*this)) {
        if (Timing == baBefore || Timing == baAfter)  // a DDL trigger
            return std::string(Timing == baBefore ? "BEFORE " : "AFTER ") + DatabaseEvent + CRLF;
        return "ON " + DatabaseEvent + CRLF;
    }
    static const char* const words[] = {"", "INSERT", "UPDATE", "DELETE"};
    std::string r = TypeCode % 2 != 0 ? "BEFORE " : "AFTER ";
    // After adding 1, the code holds up to three events in two-bit fields from bit 1 up: 1 insert,
    // 2 update, 3 delete, 0 none. Code 17 is odd, so BEFORE; 18 is binary 10010, giving fields 1,
    // 2 and 0: "BEFORE INSERT OR UPDATE".
    const int64_t c = TypeCode + 1;
    const int e1 = int((c >> 1) & 3), e2 = int((c >> 3) & 3), e3 = int((c >> 5) & 3);
    r += words[e1];
    if (e2) r += std::string(" OR ") + words[e2];
    if (e3) r += std::string(" OR ") + words[e3];
    return r;
}

std::string TTrgData::HeaderDef() const { return ScriptWriter(GetDatabaseType()).TriggerHeader(*this); }

std::string TTrgData::Def() const { return ScriptWriter(GetDatabaseType()).TriggerCreate(*this, Body); }

// Shows the real body even after the trigger has been emptied.
std::string TTrgData::SourceDef() const {
    return HeaderDef() + (SourceBody.empty() ? Body : SourceBody);
}

std::string TTrgData::AlterDef() const { return ScriptWriter(GetDatabaseType()).TriggerAlter(*this); }

std::string TTrgData::EmptyBody() const { return ScriptWriter(GetDatabaseType()).TriggerEmptyBody(*this); }

// Equal to Def except for the body, so two triggers whose EmptyDef differ differ in more than
// their body.
std::string TTrgData::EmptyDef() const { return ScriptWriter(GetDatabaseType()).TriggerCreate(*this, EmptyBody()); }

std::string TTrgData::DropDef() const { return ScriptWriter(GetDatabaseType()).TriggerDrop(*this); }

void TTrgData::SetRestoreBody(bool value) {
    RestoreBody = value;
    // The twin's field is set directly; calling its setter could come back here without end.
    if (auto* twin = dynamic_cast<TTrgData*>(RefObj)) twin->RestoreBody = value;
}

void TTrgData::AssignEmptyBody() {
    if (!GetObjCreated() || Body == EmptyBody() || Refused) return;
    // Only the first real body is kept, so a body saved earlier is not overwritten.
    if (SourceBody.empty()) SourceBody = Body;
    Body = EmptyBody();
    // An empty body uses nothing, so its links must no longer count as dependencies.
    for (auto& l : DependsOn) l->Active = false;
    // Marks the master's trigger of the same key, so that GenScriptTrigAlter writes the body back
    // even where the definitions are equal.
    if (TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr)
        if (auto* m = dynamic_cast<TTrgData*>(master->Triggers.Find(ObjKeyDef()))) m->SetRestoreBody(true);
    if (TCustomSQLExec* exec = GetSQLExec()) exec->Add(AlterDef(), stTrigger, GetObjName(), dboTrigger, odbAlter);
}

// The other triggers of this trigger's view give up their bodies first.
void TTrgData::DoBeforeDrop() {
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    if (TDbObj* view = target ? target->Views.Find(target->KeyOf(GetSchema(), OwnName)) : nullptr)
        for (auto& l : view->UsedBy) {
            auto* other = dynamic_cast<TTrgData*>(l->DependObj);
            if (!l->Active || !other || other == this || !other->GetObjCreated() || other->Body == other->EmptyBody())
                continue;
            other->AssignEmptyBody();
            l->Active = false;
        }
    TDbObj::DoBeforeDrop();
}

void TTrgData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    ForgetGrantsOf(*this);
}

// ---------------------------------------------------------------- steps

void GenScriptDropTrgEmpty(TCustomObjs*, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType) {
    if (!target) return;
    for (TTrgData* t : ObjectsOf<TTrgData>(target->Triggers)) {
        // Only view triggers that the master lacks; a null owner fails the cast and is skipped
        // too. No RestoreBody is set, as there is no counterpart to restore from.
        if (t->RefObj || t->Refused || !dynamic_cast<TViwData*>(t->OwnObj)) continue;
        if (Trim(t->Body) == Trim(t->EmptyBody())) continue;
        if (t->SourceBody.empty()) t->SourceBody = t->Body;
        t->Body = t->EmptyBody();
        AddStepComment(exec, target->GetDatabaseType(), "Empty trigger body before drop...");
        if (exec) exec->Add(t->AlterDef(), stTrigger, t->GetObjName(), dboTrigger, odbEmptyDrop);
    }
}

void GenScriptTrigDrop(TCustomObjs*, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType) {
    if (!target) return;
    TStepHeading heading(exec, GenCommentText(target->GetDatabaseType(), "Drop Trigger..."));
    // A trigger no longer marked as created is passed over, so it is not dropped twice.
    for (TTrgData* t : ObjectsOf<TTrgData>(target->Triggers))
        if (!t->RefObj && t->GetObjCreated()) {
            heading.Write();
            t->DropDependDef();
        }
}

void GenScriptTrigCreate(TCustomObjs* master, TCustomObjs*, TCustomSQLExec* exec, TCmpObjSetType objects) {
    if (!master) return;
    const TDatabaseType e = master->GetDatabaseType();
    TStepHeading heading(exec, GenCommentText(e, "Create trigger..."));
    for (TTrgData* m : ObjectsOf<TTrgData>(master->Triggers)) {
        // A trigger may already have been created as a dependency of another object.
        if (m->RefObj || m->GetObjCreated()) continue;
        heading.Write();
        m->CreateDependDef();
        if (!exec || !InCmpSet(objects, coDescription) || m->Description.empty()) continue;
        const TScriptWriter& w = ScriptWriter(e);
        // The engine's own trigger comment statement comes first; the general description is used
        // only when that text is empty and the engine describes routines.
        if (const std::string comment = w.TriggerComment(*m); !comment.empty())
            exec->Add(comment, stStatement, m->GetObjName(), dboTrigger, odbDescription);
        else if (w.DescribesRoutines())
            exec->AddDescription(m);
    }
}

void GenScriptTrigAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!exec || !master) return;
    const TDatabaseType e = cmp.DatabaseType;
    const bool descriptions = InCmpSet(cmp.GetCompareObjects(), coDescription);
    const bool inPlace = ScriptWriter(e).AltersTriggerInPlace(cmp);
    for (TTrgData* M : ObjectsOf<TTrgData>(master->Triggers)) {
        auto* T = dynamic_cast<TTrgData*>(M->RefObj);
        if (M->Refused) continue;
        bool work = false;
        if (T) {
            const bool differ = T->Def() != M->Def();
            if (differ) AddStepComment(exec, e, "Alter exist trigger...");
            // RestoreBody forces work for a pair even when both definitions are the same.
            work = differ || M->RestoreBody;
        } else if (M->GetObjCreated() && M->CreatedBody != M->Body) {
            AddStepComment(exec, e, "Alter created trigger...");
            work = true;
        }
        if (!work) {
            if (T && descriptions && M->Description != T->Description) exec->AddDescription(M);
            continue;
        }
        // A difference beyond the body cannot be settled by a new body alone, so the trigger is
        // dropped and created again.
        if (T && T->EmptyDef() != M->EmptyDef()) {
            T->DropDependDef();
            M->CreateDependDef();
        } else if (inPlace) {
            if (!T || T->Body != M->Body || M->RestoreBody) {
                M->DoBeforeCreate();
                exec->Add(M->AlterDef(), stTrigger, M->GetObjName(), dboTrigger, odbAlter);
                M->DoAfterCreate();
                // The target's model follows the script, so later comparisons see the new body.
                if (T) T->Body = M->Body;
            }
        } else {
            if (T) T->DropDependDef();
            M->DoBeforeCreate();
            if (M->GetObjCreated()) {
                exec->Add(M->AlterDef(), stTrigger, M->GetObjName(), dboTrigger, odbCreate);
            } else {
                exec->Add(M->Def(), stTrigger, M->GetObjName(), dboTrigger, odbCreate);
                M->DoAfterCreate();
            }
        }
        // Clears the mark on both twins, so the body is not restored a second time.
        M->SetRestoreBody(false);
        if (descriptions && !M->Description.empty()) exec->AddDescription(M);
    }
}

}  // namespace qx::dbc
