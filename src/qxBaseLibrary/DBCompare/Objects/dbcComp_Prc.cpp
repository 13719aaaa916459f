/*
 * Scripts the changes to stored procedures and functions, and to PostgreSQL operators and operator
 * classes. Routines can call each other in circles, so where the engine allows it they are first
 * created or altered with an empty body and get their real body at the end. CurrentDefinition
 * follows what the script has left in the target, and RestoreBody marks the routines whose body is
 * still owed. GenScriptProcCreate therefore has to be followed by GenScriptProcAlter, whose last
 * pass writes those bodies back. Operators and operator classes go through shared create, recreate
 * and drop helpers instead.
 */
#include "dbcComp_Prc.h"

#include "dbcCompObj.h"
#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

// The list owns the new parameter and the returned pointer is borrowed: it stays good while the
// list grows and ends with ClearParams. OwnerObj points back to the routine, which must outlive
// the parameter.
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

// The separator is written once the result holds some text, so "A INTEGER" and "B INTEGER" with ",
// " give "A INTEGER, B INTEGER", and an empty list gives an empty string.
std::string JoinDefs(const TFieldList& l, const std::string& sep) {
    std::string r;
    for (const auto& f : l) r += (r.empty() ? "" : sep) + f->Def();
    return r;
}

TPrcData::~TPrcData() { ClearParams(); }

TFldData* TPrcData::AddInParam(const std::string& name) { return AddParam(InParams, this, name, ioIn); }
TFldData* TPrcData::AddOutParam(const std::string& name) { return AddParam(OutParams, this, name, ioOut); }

void TPrcData::ClearParams() {
    InParams.clear();
    OutParams.clear();
}

// A routine counts as returning a table by its own flag or by the type of its first output
// parameter; later output parameters are not looked at.
bool TPrcData::GetHasReturnsTable() const {
    return ReturnsTable || (!OutParams.empty() && OutParams.front()->FieldType == iftTable);
}












std::string TPrcData::ObjKeyDef() const { return ScriptWriter(GetDatabaseType()).RoutineKey(*this); }

std::string TPrcData::ParamDef(bool withReturns) const {
    return ScriptWriter(GetDatabaseType()).RoutineParams(*this, withReturns);
}

std::string TPrcData::EmptyBody() const { return ScriptWriter(GetDatabaseType()).RoutineEmptyBody(*this); }

std::string TPrcData::Def() const { return ScriptWriter(GetDatabaseType()).RoutineCreate(*this); }

std::string TPrcData::AlterDef() const { return ScriptWriter(GetDatabaseType()).RoutineAlter(*this); }

std::string TPrcData::EmptyDef() const { return ScriptWriter(GetDatabaseType()).RoutineEmpty(*this); }

std::string TPrcData::DropDef() const { return ScriptWriter(GetDatabaseType()).RoutineDrop(*this); }

// Joins the routine's present parameter list to an empty body. Pass 2 of GenScriptProcAlter calls
// it on the master's routine, which gives the target the new parameters before the new body.
std::string TPrcData::AlterEmptyDef() const {
    return (IsFunction ? "ALTER FUNCTION " : "ALTER PROCEDURE ") + GetObjFullName() + ParamDef() + " AS" + CRLF +
           EmptyBody();
}


// Takes the body away so that the routine no longer refers to anything and what it used can be
// changed or dropped. Does nothing for a routine that is not in the database or is already empty.
// With generate false just the model changes, for a caller that has written the statement itself.
void TPrcData::AssignEmptyBody(bool generate) {
    if (!GetObjCreated() || Body == EmptyBody()) return;
    // Kept the first time only, so a later call cannot overwrite the real source.
    if (SourceBody.empty()) SourceBody = Body;
    Body = EmptyBody();
    // An empty body uses nothing, so the links no longer count as dependencies.
    for (auto& l : DependsOn) l->Active = false;
    // The master's routine of the same key is told that its body is owed; pass 4 of
    // GenScriptProcAlter goes by that flag.
    if (TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr)
        if (auto* m = dynamic_cast<TPrcData*>(master->Procedures.Find(ObjKeyDef()))) m->SetRestoreBody(true);
    if (generate)
        if (TCustomSQLExec* exec = GetSQLExec()) {
            // Body is already empty at this point, so AlterDef gives the emptied text.
            exec->Add(AlterDef(), stProcedure, GetObjName(), dboProcedure, odbEmpty);
            CurrentDefinition = Def();
        }
}

// Master and target twin carry the same flag, so it can be set or cleared from either side.
void TPrcData::SetRestoreBody(bool value) {
    RestoreBody = value;
    if (auto* twin = dynamic_cast<TPrcData*>(RefObj)) twin->RestoreBody = value;
}

// A view the procedure uses is created first, or dropped and created again
// when the master changed it.
void TPrcData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    TCustomSQLExec* exec = GetSQLExec();
    const TDatabaseType e = GetDatabaseType();
    TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr;
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    for (size_t i = 0; i < DependsOn.size(); ++i) {
        TDbObj* v = DependsOn[i]->DependObj;
        if (!v || v->KindCode != kcView) continue;
        const std::string vn = v->GetObjName(), pn = GetObjName();
        // The view must exist before the procedure's text names it.
        if (!v->GetObjCreated()) {
            AddStepComment(exec, e, "Create view: " + vn + " for procedure: " + pn);
            v->CreateDependDef();
        }
        // The view is looked up by key in both models, as DependObj belongs to just one of them.
        TDbObj* mv = master ? master->Views.Find(v->ObjKeyDef()) : nullptr;
        TDbObj* tv = target ? target->Views.Find(v->ObjKeyDef()) : nullptr;
        if (mv && tv && mv->CurrentDefinition != tv->CurrentDefinition) {
            AddStepComment(exec, e, "Alter view (drop/create): " + vn + " for procedure: " + pn);
            AddStepComment(exec, e, "Alter view (drop): " + vn + " for procedure: " + pn);
            tv->DropDependDef();
            AddStepComment(exec, e, "Alter view (create): " + vn + " for procedure: " + pn);
            mv->CreateDependDef();
            // Records that the target's view is now the master's. The next procedure that uses the
            // same view finds the two equal and does not drop and create it again.
            tv->CurrentDefinition = mv->CurrentDefinition;
        }
    }
}

// A computed column whose expression calls the procedure would block the drop, so it is dropped
// first. Its link is then switched off, so that a repeated call passes it over.
void TPrcData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    for (auto& l : UsedBy) {
        auto* c = dynamic_cast<TFldData*>(l->DependObj);
        if (!l->Active || !c || !c->Computed()) continue;
        c->DropDependDef();
        l->Active = false;
    }
}

// Privileges disappear with the dropped routine, so the grants in both models have to be marked as
// gone.
void TPrcData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    ForgetGrantsOf(*this);
}

// Creates the routines that an object refers to, including those used by the columns of a table,
// before the object itself. It takes routines that are new or marked Replaced; another one with a
// twin already stands in the target and is left to the alter step. The test against &o stops a
// routine that calls itself from asking for its own creation.
void CreateRoutinesUsedBy(TDbObj& o) {
    auto from = [&o](TDbObj& x) {
        for (size_t i = 0; i < x.DependsOn.size(); ++i)
            if (auto* p = dynamic_cast<TPrcData*>(x.DependsOn[i]->DependObj);
                p && p != &o && !p->GetObjCreated() && (!p->RefObj || p->Replaced))
                p->CreateDependDef();
    };
    from(o);
    if (auto* t = dynamic_cast<TTblData*>(&o))
        for (auto& c : t->Columns) from(*c);
}

// Clears ObjCreated on the grants that went with a dropped object, in master and target alike.
// That covers grants on the object and grants made to it, since a view, trigger or routine can
// itself be a grantee.
void ForgetGrantsOf(TDbObj& dropped) {
    if (!dropped.Objs) return;
    // For a kind without a case this stays -1, and in effect just the grants on the object are
    // matched.
    int granteeType = -1;
    switch (dropped.KindCode) {
        case kcView: granteeType = 1; break;
        case kcTrigger: granteeType = 2; break;
        case kcProcedure:
            granteeType = static_cast<TPrcData&>(dropped).IsFunction ? 15 : 5;
            break;
        default: break;
    }
    const std::string& name = dropped.GetObjName();
    auto forget = [&](TCustomObjs* m) {
        if (!m) return;
        for (const auto& e : m->Grants) {
            auto* g = dynamic_cast<TGntData*>(e.obj.get());
            if (!g) continue;
            const bool on = g->GrantObjName == name && g->GrantObjType != 13;
            // The type is compared along with the name, so that a grant to a grantee of another
            // kind with the same name is left alone.
            const bool to = g->Grantee == name && g->GranteeType == granteeType;
            if (on || to) g->ObjCreated = false;
        }
    };
    forget(dropped.Objs->GetObjsMaster());
    forget(dropped.Objs->GetObjsTarget());
}

// ---------------------------------------------------------------- steps

namespace {

void Descriptions(TCustomSQLExec* exec, TCmpObjSetType set, TPrcData& p) {
    if (!exec || !InCmpSet(set, coDescription)) return;
    for (auto& f : p.InParams)
        if (!f->Description.empty()) exec->AddDescription(f.get());
    for (auto& f : p.OutParams)
        if (!f->Description.empty()) exec->AddDescription(f.get());
}

// Switched-off links count here too: the question is whether a procedure uses the object at all,
// not whether its body is in place now.
bool HasProcedureUser(const TDbObj& o) {
    for (const auto& l : o.UsedBy)
        if (dynamic_cast<TPrcData*>(l->DependObj)) return true;
    return false;
}

}  // namespace

// Drops the target's routines that have no master twin, then those that have one but cannot be
// altered into it. Unless the engine's routines are recreated as a rule, the first group is
// emptied before the first DROP.
void GenScriptProcDrop(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    const TDatabaseType e = cmp.DatabaseType;
    const TScriptWriter& w = ScriptWriter(e);
    TCustomObjs* tm = cmp.GetTObjs();
    if (!tm) return;
    std::vector<TPrcData*> gone;
    for (TPrcData* t : ObjectsOf<TPrcData>(tm->Procedures))
        if (!t->RefObj) gone.push_back(t);
    if (!w.RoutinesRecreated()) {
        // emptied first, so that procedures calling each other drop in any order
        TStepHeading heading(exec, GenCommentText(e, "Alter Procedure (Before Drop)..."));
        for (TPrcData* t : gone) {
            bool active = false;
            // A routine without an active link refers to nothing and cannot hold up another drop,
            // so it is not emptied.
            for (auto& l : t->DependsOn) active = active || l->Active;
            if (!active) continue;
            // If the target already holds the empty text, no further statement is written.
            if (Trim(t->CurrentDefinition) != Trim(t->EmptyDef())) {
                heading.Write();
                t->AssignEmptyBody(true);
            }
            // Switched off on both paths, so a second run finds no active link and skips the
            // routine.
            for (auto& l : t->DependsOn) l->Active = false;
        }
    }
    TStepHeading heading(exec, GenCommentText(e, "Drop Procedure..."));
    for (TPrcData* t : gone) {
        heading.Write();
        // a view that blocks the drop goes first and is made again after the
        // master's routines
        if (w.ViewsBlockRoutineDrop())
            for (size_t i = 0; i < t->UsedBy.size(); ++i)
                if (auto* v = dynamic_cast<TViwData*>(t->UsedBy[i]->DependObj); v && v->GetObjCreated()) {
                    AddStepComment(exec, e, "Drop view " + v->GetObjName() + " for drop " + t->GetObjName());
                    v->DropDependDef();
                    // The recorded text is cleared because the view is gone; a comparison with the
                    // master's text then shows a difference.
                    v->CurrentDefinition.clear();
                }
        t->DropDependDef();
    }
    // a routine the engine cannot alter into the master's goes now, with what uses it; the
    // create step makes it again
    if (TCustomObjs* mm = cmp.GetMObjs())
        for (TPrcData* M : ObjectsOf<TPrcData>(mm->Procedures))
            if (auto* T = dynamic_cast<TPrcData*>(M->RefObj); T && T->GetObjCreated() && !M->Refused) {
                if (!w.ReplaceRoutine(cmp, *M, *T)) continue;
                // GenScriptProcCreate passes over a routine that has a twin or is marked created.
                // Clearing the one flag and setting Replaced lets it take this routine.
                M->SetObjCreated(false);
                M->Replaced = true;
                T->CurrentDefinition = M->Def();
            }
}

// Creates a routine in one of three ways: whole where the engine allows it, in full with its
// dependencies where it cannot take an empty body, and otherwise as a stub. If A calls B and B
// calls A, both are first created as stubs, so that each finds the other when the real bodies
// follow.
void GenScriptProcCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* m = cmp.GetMObjs();
    if (!exec || !m) return;
    const TDatabaseType e = cmp.DatabaseType;
    const TCmpObjSetType set = cmp.GetCompareObjects();
    const TScriptWriter& w = ScriptWriter(e);
    TStepHeading heading(exec, GenCommentText(e, "Create Procedure..."));
    for (TPrcData* p : ObjectsOf<TPrcData>(m->Procedures)) {
        // a new one, or one whose target twin this script dropped
        if ((p->RefObj && !p->Replaced) || p->GetObjCreated()) continue;
        if (w.RoutineCreatedWhole()) {
            exec->Add(p->CreateDef(), stProcedure, p->GetObjFullName(), dboProcedure, odbCreate);
            p->SetObjCreated(true);
        } else if (!w.RoutineTakesEmptyBody(*p)) {
            AddStepComment(exec, e, "Create Procedure (returns table)...");
            // Written with its real body at once, so what it depends on has to come first and no
            // body is owed afterwards.
            p->CreateDependDef();
        } else {
            heading.Write();
            exec->Add(p->EmptyDef(), stProcedure, p->GetObjFullName(), dboProcedure, odbEmptyCreate);
            // Leaves the real body to pass 4 of GenScriptProcAlter.
            p->SetRestoreBody(true);
            p->SetObjCreated(true);
            if (InCmpSet(set, coDescription)) {
                if (!p->Description.empty()) exec->AddDescription(p);
                Descriptions(exec, set, *p);
            }
        }
    }
}

// Brings the paired routines to the master's state in four numbered passes and finishes the stubs
// of GenScriptProcCreate. Callers are emptied before a parameter list changes, and bodies return
// once the lists are final. Since the step can run twice in a script, what has been written is
// recorded in CurrentDefinition and Description; a change that writes a statement without
// recording it would write it again.
void GenScriptProcAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* mm = cmp.GetMObjs();
    TCustomObjs* tm = cmp.GetTObjs();
    if (!exec || !mm || !tm) return;
    const TDatabaseType e = cmp.DatabaseType;
    const TCmpObjSetType set = cmp.GetCompareObjects();
    const TScriptWriter& w = ScriptWriter(e);
    // a refused routine stays as the target has it
    std::vector<TPrcData*> masters;
    for (TPrcData* M : ObjectsOf<TPrcData>(mm->Procedures))
        if (!M->Refused) masters.push_back(M);

    // 1. the kind changed: drop and create; the parameters changed: empty the callers
    for (TPrcData* M : masters) {
        auto* T = dynamic_cast<TPrcData*>(M->RefObj);
        if (!T) continue;
        // Engines that recreate routines need no empty bodies, so a differing one is dropped and
        // created here and the rest of this pass is skipped.
        if (w.RoutinesRecreated()) {
            if (M->Def() != T->Def()) {
                T->DropDependDef();
                M->CreateDependDef();
            }
            continue;
        }
        // ALTER cannot turn a procedure into a function or back.
        if (M->IsFunction != T->IsFunction) {
            // once replaced, the target stands as the master's text
            if (T->CurrentDefinition == M->Def()) continue;
            T->DropDependDef();
            M->CreateDependDef();
            T->CurrentDefinition = M->Def();
            continue;
        }
        // Callers are emptied just when the parameter list differs and the target has not yet
        // taken the master's text. If P(A) becomes P(A, B), a caller still written for P(A) no
        // longer fits, so its body must go before P is altered.
        if (M->ParamDef(true) == T->ParamDef(true) || M->CurrentDefinition == T->CurrentDefinition) continue;
        for (size_t i = 0; i < T->UsedBy.size(); ++i) {
            TDependObj& l = *T->UsedBy[i];
            if (!l.Active) continue;
            if (auto* u = dynamic_cast<TPrcData*>(l.DependObj)) {
                // An already empty caller is passed over before the step comment, so that no
                // comment stands without a statement.
                if (u->Body == u->EmptyBody()) continue;
                AddStepComment(exec, e, " Empty " + u->GetObjName() + " for " + T->GetObjName() + "(param list change) ");
                u->AssignEmptyBody(true);
                u->CurrentDefinition = u->Def();
                // The caller no longer holds this routine, and a second run skips the link.
                l.Active = false;
            } else if (auto* tr = dynamic_cast<TTrgData*>(l.DependObj)) {
                tr->AssignEmptyBody();
                tr->CurrentDefinition = tr->Def();
                l.Active = false;
            }
        }
    }

    // 2. a procedure that others call gets its new parameters with an empty body
    if (!w.RoutinesRecreated())
        for (TPrcData* T : ObjectsOf<TPrcData>(tm->Procedures)) {
            auto* M = dynamic_cast<TPrcData*>(T->RefObj);
            if (!M || M->Refused || M->IsFunction != T->IsFunction || !T->GetObjCreated()) continue;
            if (M->ParamDef(true) == T->ParamDef(true) || M->CurrentDefinition == T->CurrentDefinition) continue;
            // Asks the master's model: if no procedure there uses the routine, pass 3 can alter it
            // in one go.
            if (!HasProcedureUser(*M)) continue;
            AddStepComment(exec, e, "Alter empty procedure " + M->GetObjName() + " with new param-list");
            exec->Add(M->AlterEmptyDef(), stProcedure, M->GetObjName(), dboProcedure, odbEmpty);
            // The statement was written just above, so false: only the model is emptied and the
            // body marked as owed.
            T->AssignEmptyBody(false);
            const std::string body = M->Body;
            // The master's body is swapped out for a moment so that Def gives the new parameters
            // with an empty body, which is what the target now holds. This differs from the
            // master's full text, so pass 3 still alters the routine. The body must be put back
            // before anything else reads it.
            M->Body = M->EmptyBody();
            T->CurrentDefinition = M->Def();
            M->Body = body;
            Descriptions(exec, set, *M);
        }

    // 3. what differs is altered, callers emptied around it
    {
        TStepHeading heading(exec, GenCommentText(e, "Alter Procedure..."), false);
        for (TPrcData* M : masters) {
            auto* T = dynamic_cast<TPrcData*>(M->RefObj);
            // A new routine has no T and goes on, so that the views and tables its body needs
            // exist before pass 4 writes that body.
            if (T && M->Def() == T->CurrentDefinition) continue;
            heading.Write();
            if (T) {
                // Looks at what T calls: if the parameters of a called procedure differ between
                // the two sides, T's old body would not fit the new list and is emptied first.
                for (size_t i = 0; i < T->DependsOn.size(); ++i) {
                    auto* x = dynamic_cast<TPrcData*>(T->DependsOn[i]->DependObj);
                    if (!x) continue;
                    TObjs* mo = dynamic_cast<TObjs*>(mm);
                    TObjs* to = dynamic_cast<TObjs*>(tm);
                    TPrcData* mx = mo ? mo->GetProcedure(x->ObjKeyDef()) : nullptr;
                    TPrcData* tx = to ? to->GetProcedure(x->ObjKeyDef()) : nullptr;
                    if (!mx || !tx || mx->ParamDef(true) == tx->ParamDef(true) || T->Body == T->EmptyBody()) continue;
                    AddStepComment(exec, e, "Params list changed into " + M->QuoteIdent(x->GetObjName()) + "... ");
                    AddStepComment(exec, e, "Empty: " + T->GetObjName());
                    T->AssignEmptyBody(true);
                    T->CurrentDefinition = T->Def();
                }
                for (size_t i = 0; i < T->UsedBy.size(); ++i) {
                    TDbObj* d = T->UsedBy[i]->DependObj;
                    // Where the engine refuses to alter a routine that a constraint uses, the
                    // constraint is dropped beforehand.
                    if (w.ConstraintsBlockRoutineAlter() && dynamic_cast<TCtrData*>(d)) {
                        d->DropDependDef();
                        continue;
                    }
                    if (!dynamic_cast<TPrcData*>(d)) continue;
                    auto* u = dynamic_cast<TPrcData*>(tm->Procedures.Find(d->ObjKeyDef()));
                    TObjs* mo = dynamic_cast<TObjs*>(mm);
                    TPrcData* mu = mo ? mo->GetProcedure(d->ObjKeyDef()) : nullptr;
                    // A caller is emptied just when the master has it too, because its body is
                    // later written back from the master's text.
                    if (!u || !mu || u->Body == u->EmptyBody()) continue;
                    const std::string text = "Clear: " + u->GetObjName() + " for: " + M->GetObjName();
                    AddStepComment(exec, e, "empty dependent procedure body");
                    AddStepComment(exec, e, text);
                    if (AddToLog) AddToLog(text);
                    u->AssignEmptyBody(true);
                    u->CurrentDefinition = u->Def();
                }
            }
            // Now what the master's version needs: missing views and tables are created, and a
            // called routine with new parameters is altered ahead of its caller.
            for (size_t i = 0; i < M->DependsOn.size(); ++i) {
                TDependObj& l = *M->DependsOn[i];
                TDbObj* d = l.DependObj;
                if (!l.Active || !d) continue;
                if ((d->KindCode == kcView || d->KindCode == kcTable) && !d->GetObjCreated()) {
                    d->CreateDependDef();
                } else if (auto* dp = dynamic_cast<TPrcData*>(d)) {
                    auto* tp = dynamic_cast<TPrcData*>(tm->Procedures.Find(dp->ObjKeyDef()));
                    // Both the parameters and the recorded texts must differ. Recording the new
                    // text below keeps the next caller of the same routine from altering it again.
                    if (tp && tp != dp && dp->ParamDef(true) != tp->ParamDef(true) &&
                        dp->CurrentDefinition != tp->CurrentDefinition) {
                        exec->Add(dp->AlterDef(), stProcedure, dp->GetObjName(), dboProcedure, odbAlter);
                        tp->CurrentDefinition = dp->CurrentDefinition;
                    }
                }
            }
            // Compared again because the steps above can have changed T->CurrentDefinition, for
            // instance by emptying T.
            if (T && M->Def() != T->CurrentDefinition) {
                // ALTER does not go through CreateDependDef, so the views that the new body uses
                // are brought up to date by this direct call.
                M->DoBeforeCreate();
                AddStepComment(exec, e, "Alter (" + M->GetObjName() + ")");
                if (w.RoutinesRecreated()) {
                    T->DropDependDef();
                    M->CreateDependDef();
                } else {
                    exec->Add(M->AlterDef(), stProcedure, M->GetObjName(), dboProcedure, odbAlter);
                }
                T->CurrentDefinition = M->Def();
                // The full text has just been written, so pass 4 owes this routine nothing more.
                M->SetRestoreBody(false);
                M->SetObjCreated(true);
                Descriptions(exec, set, *M);
            }
        }
    }
    if (InCmpSet(set, coDescription))
        for (TPrcData* M : masters) {
            auto* T = dynamic_cast<TPrcData*>(M->RefObj);
            if (!T) continue;
            if (M->Description != T->Description) {
                // An engine with its own statement for a routine comment returns it here; an empty
                // string means that the general description step is tried.
                if (const std::string comment = w.RoutineComment(*M); !comment.empty())
                    exec->Add(comment, stStatement, M->GetObjName(), dboProcedure, odbDescription);
                else if (w.DescribesRoutines())
                    exec->AddDescription(M);
                T->Description = M->Description;  // written once, though the step runs twice
            }
            if (!w.DescribesRoutines()) continue;
            for (const TFieldList* list : {&M->InParams, &M->OutParams})
                for (const auto& f : *list) {
                    // Parameters are paired by name, inputs with inputs and outputs with outputs.
                    // One that the target lacks is skipped here, as Descriptions writes it when
                    // the routine is altered.
                    TFldData* t = FindField(list == &M->InParams ? T->InParams : T->OutParams, f->GetObjName());
                    if (t && t->Description != f->Description) exec->AddDescription(f.get());
                }
        }

    // 4. every emptied or stub body is written back
    for (TPrcData* M : masters) {
        if (!M->RestoreBody) continue;
        auto* T = dynamic_cast<TPrcData*>(M->RefObj);
        // The target may already hold the full text again. A new routine has no T, so its stub is
        // replaced whenever the flag is set.
        if (T && M->Def() == T->CurrentDefinition) continue;
        AddStepComment(exec, e, "Restore proc. body: " + M->GetObjName());
        // ALTER and not CREATE, because the routine exists by now with an empty body.
        exec->Add(M->AlterDef(), stProcedure, M->GetObjName(), dboProcedure, odbRestore);
        M->SetRestoreBody(false);
        if (T) T->CurrentDefinition = M->Def();
        Descriptions(exec, set, *M);
    }
}

// ---------------------------------------------------------------- PostgreSQL operators

std::string TOprData::ParamDef() const {
    return "(" + (LeftArg.empty() ? std::string("NONE") : LeftArg) +
           (RightArg.empty() ? std::string(", NONE)") : ", " + RightArg + ")");
}

// The operand types belong to the key because operators can be overloaded: the same symbol may
// stand for several operators in one schema.
std::string TOprData::ObjKeyDef() const { return GetSchema() + "." + GetObjName() + " " + ParamDef(); }

// The operator's name is left unquoted, since it is made of symbols and not an identifier.
// PROCEDURE comes first without a comma, so each optional item can bring its own comma and line
// break in front, and an empty one leaves no trace.
std::string TOprData::Def() const {
    std::string r = "CREATE OPERATOR " + QuoteIdent(GetSchema()) + "." + GetObjName() + "(" + CRLF + "PROCEDURE = " +
                    QuoteIdent(ProcName);
    const std::pair<const char*, const std::string*> items[] = {
        {"LEFTARG = ", &LeftArg},      {"RIGHTARG = ", &RightArg},  {"COMMUTATOR = ", &Commutator},
        {"NEGATOR = ", &Negator},      {"RESTRICT = ", &RestrictFunc}, {"JOIN = ", &JoinFunc}};
    for (const auto& [word, value] : items)
        if (!value->empty()) r += std::string(",") + CRLF + word + *value;
    if (Hashes) r += std::string(",") + CRLF + "HASHES";
    if (Merges) r += std::string(",") + CRLF + "MERGES";
    const std::pair<const char*, const std::string*> sorts[] = {
        {"SORT1 = ", &Sort1}, {"SORT2 = ", &Sort2}, {"LTCMP = ", &LtCmp}, {"GTCMP = ", &GtCmp}};
    for (const auto& [word, value] : sorts)
        if (!value->empty()) r += std::string(",") + CRLF + word + *value;
    return r + ")";
}

std::string TOprData::DropDef() const {
    return "DROP OPERATOR " + QuoteIdent(GetSchema()) + "." + GetObjName() + ParamDef();
}

// With both types empty the list is left out altogether; with one of them empty, NONE takes its
// place. The leading blank belongs to the result, so strategy 1 with "<" and two int4 operands
// gives "OPERATOR 1 < (int4, int4)".
std::string TOpcOprData::ParamDef() const {
    if (LeftType.empty() && RightType.empty()) return {};
    return " (" + (LeftType.empty() ? std::string("NONE") : LeftType) + ", " +
           (RightType.empty() ? std::string("NONE") : RightType) + ")";
}

std::string TOpcOprData::Def() const {
    return "OPERATOR " + std::to_string(StrategyNumber) + " " + OperatorName + ParamDef();
}

// An entry without an owner class gets an empty schema, so its key starts with the dot.
std::string TOpcOprData::ObjKeyDef() const {
    return (OwnerClass ? OwnerClass->GetSchema() : std::string()) + "." + OperatorName + ParamDef();
}

// Unlike the operator's list, the parentheses stay even without arguments.
std::string TOpcFncData::ParamDef() const { return std::string("(") + JoinLines(ArgTypes, ", ") + ")"; }

std::string TOpcFncData::Def() const {
    // Quoting is done by the owner class; without one the name is written as it stands.
    const std::string name = OwnerClass ? OwnerClass->QuoteIdent(FunctionName) : FunctionName;
    return "FUNCTION " + std::to_string(SupportNumber) + " " + name + ParamDef();
}

std::string TOpcFncData::ObjKeyDef() const {
    return (OwnerClass ? OwnerClass->GetSchema() : std::string()) + "." + FunctionName + ParamDef();
}

// An operator class is known by name and index method together, so the same name under two methods
// makes two objects. DropDef names the method for the same reason.
std::string TOpcData::ObjKeyDef() const { return GetObjName() + "(" + IndexMethod + ")"; }

std::string TOpcData::Def() const {
    std::string r = "CREATE OPERATOR CLASS " + QuoteIdent(GetSchema()) + "." + QuoteIdent(GetObjName()) +
                    (IsDefault ? " DEFAULT" : "") + " FOR TYPE " + QuoteIdent(ForType) + " USING " + IndexMethod +
                    " AS" + CRLF;
    // The entries are collected first and then joined, so that a comma stands only between them
    // whichever of the three groups are empty. The order is operators, functions, storage.
    TStrings items;
    for (const auto& o : OperatorEntries) items.push_back(o->Def());
    for (const auto& f : FunctionEntries) items.push_back(f->Def());
    if (!StorageType.empty()) items.push_back("STORAGE " + StorageType);
    return r + JoinLines(items, std::string(",") + CRLF);
}

std::string TOpcData::DropDef() const {
    return "DROP OPERATOR CLASS " + QuoteIdent(GetSchema()) + "." + QuoteIdent(GetObjName()) + " USING " + IndexMethod;
}

TOpcOprData* TOpcData::AddOperator(int strategy, const std::string& name, const std::string& left,
                                   const std::string& right) {
    auto o = std::make_unique<TOpcOprData>();
    // The entry borrows this pointer for schema and quoting, so the class has to stay at its
    // address while its entries live. OperatorEntries owns the entry, and the caller gets a
    // borrowed pointer.
    o->OwnerClass = this;
    o->StrategyNumber = strategy;
    o->OperatorName = name;
    o->LeftType = left;
    o->RightType = right;
    OperatorEntries.push_back(std::move(o));
    return OperatorEntries.back().get();
}

TOpcFncData* TOpcData::AddFunction(int support, const std::string& name, const TStrings& argTypes) {
    auto f = std::make_unique<TOpcFncData>();
    f->OwnerClass = this;
    f->SupportNumber = support;
    f->FunctionName = name;
    // The argument types are copied into the entry, where they form part of both its text and its
    // key.
    f->ArgTypes = argTypes;
    FunctionEntries.push_back(std::move(f));
    return FunctionEntries.back().get();
}

// The member pointer tells the shared helper which list of the model to work on, so operators and
// operator classes differ here in nothing but that argument.
void GenScriptOprCreate(TCustomDBComparer& cmp) { CreateMissing(cmp, &TCustomObjs::Operators); }
void GenScriptOprAlter(TCustomDBComparer& cmp) { RecreateChanged(cmp, &TCustomObjs::Operators); }
void GenScriptOprDrop(TCustomDBComparer& cmp) { DropUnpaired(cmp, &TCustomObjs::Operators); }
void GenScriptOpcCreate(TCustomDBComparer& cmp) { CreateMissing(cmp, &TCustomObjs::OperatorClasses); }
void GenScriptOpcAlter(TCustomDBComparer& cmp) { RecreateChanged(cmp, &TCustomObjs::OperatorClasses); }
void GenScriptOpcDrop(TCustomDBComparer& cmp) { DropUnpaired(cmp, &TCustomObjs::OperatorClasses); }

}  // namespace qx::dbc
