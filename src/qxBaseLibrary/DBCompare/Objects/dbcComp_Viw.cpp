/*
 * Writes the script that brings the target's views in line with the master's. Three step functions
 * walk the view lists and call CreateDependDef or DropDependDef; the DoBefore and DoAfter hooks
 * create what a view needs and clear away or revive what uses it. Master and target twins are
 * linked through RefObj, and the steps share state through the created flag, CurrentDefinition and
 * ReCreate. The alter step only drops a view whose routines change their parameters, so the create
 * step has to run after it.
 */
#include "dbcComp_Viw.h"
#include "dbcScriptWriter.h"

#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Trg.h"
#include "dbcDBComparer.h"

namespace qx::dbc {

namespace {
const char* const CRLF = "\r\n";
}

TViwData::~TViwData() {
    Columns.clear();
    Body.clear();
}

// The field is held by pointer, so the returned address stays valid while Columns grows; the view
// owns it. TableName takes the view's name as it is now, so the view must be named first.
TFldData* TViwData::AddField(const std::string& name) {
    auto f = std::make_unique<TFldData>(Objs);
    f->SetObjName(name);
    f->TableName = GetObjName();
    f->OwnerObj = this;
    Columns.push_back(std::move(f));
    return Columns.back().get();
}

void TViwData::SetReCreate(bool value) {
    ReCreate = value;
    // The twin's field is written directly, not through its setter, so the call does not bounce
    // back.
    if (auto* twin = dynamic_cast<TViwData*>(RefObj); twin && twin->ReCreate != value) twin->ReCreate = value;
}

std::string TViwData::GetFlds() const {
    if (Columns.empty()) return {};
    std::string r = "(";
    // The comma goes before each name but the first: columns a and b give "(", CRLF, a, ",", CRLF,
    // b, ")".
    for (size_t i = 0; i < Columns.size(); ++i) r += std::string(i ? "," : "") + CRLF + QuoteIdent(Columns[i]->GetObjName());
    return r + ")";
}

std::string TViwData::Def() const { return ScriptWriter(GetDatabaseType()).ViewCreate(*this); }

std::string TViwData::DropDef() const { return "DROP VIEW " + GetObjFullName(); }

namespace {
// Master and target objects of one name.
TDbObj* FindView(TCustomObjs* m, const std::string& key) { return m ? m->Views.Find(key) : nullptr; }
}  // namespace

void TViwData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    TCustomSQLExec* exec = GetSQLExec();
    const TDatabaseType e = GetDatabaseType();
    TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr;
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    for (size_t i = 0; i < DependsOn.size(); ++i) {
        TDbObj* d = DependsOn[i]->DependObj;
        if (!d || d == this) continue;
        if (d->KindCode == kcView) {
            const std::string w = d->GetObjName(), n = GetObjName();
            // Creating the needed view runs this same hook there, so a chain where v3 reads v2 and
            // v2 reads v1 is written as v1, v2, v3.
            if (!d->GetObjCreated()) {
                AddStepComment(exec, e, "Create view: " + w + " for view: " + n);
                d->CreateDependDef();
            }
            TDbObj* mw = FindView(master, d->ObjKeyDef());
            TDbObj* tw = FindView(target, d->ObjKeyDef());
            // A needed view whose text differs between the sides is replaced before this view is
            // built on it. Copying the definition to the target twin afterwards makes the pair
            // compare equal, so its text no longer sends it through the alter step.
            if (mw && tw && mw->CurrentDefinition != tw->CurrentDefinition) {
                AddStepComment(exec, e, "Alter view (drop/create): " + w + " for view: " + n);
                AddStepComment(exec, e, "Alter view (drop): " + w + " for view: " + n);
                tw->DropDependDef();
                AddStepComment(exec, e, "Alter view (create): " + w + " for view: " + n);
                mw->CreateDependDef();
                tw->CurrentDefinition = mw->CurrentDefinition;
            }
        } else if (d->KindCode == kcGenerator) {
            d->CreateDependDef();
        }
    }
}

void TViwData::DoAfterCreate() {
    TDbObj::DoAfterCreate();
    for (auto& l : UsedBy) {
        TDbObj* u = l->DependObj;
        // A use is linked from both ends, in UsedBy here and in the user's DependsOn, so both
        // links are switched on again. Only views and domains are revived; links to triggers,
        // procedures and constraints stay as they are.
        if (!u || (u->KindCode != kcView && u->KindCode != kcDomain)) continue;
        l->Active = true;
        for (auto& back : u->DependsOn)
            if (back->DependObj == this) back->Active = true;
    }
}

void TViwData::CreateDependDef() {
    // A view reached through several dependents is written once. A caller that wants it written
    // again must clear the created flag first, as GenScriptViewAlter does.
    if (GetObjCreated()) return;
    DoBeforeCreate();
    TCustomSQLExec* exec = GetSQLExec();
    const TDatabaseType e = GetDatabaseType();
    // This has to follow DoBeforeCreate, since creating a needed view may have moved
    // CurrentSchema. An empty switch text means no statement, and CurrentSchema then keeps its
    // value.
    if (Objs && !GetSchema().empty() && GetSchema() != Objs->CurrentSchema)
        if (const std::string set = ScriptWriter(e).SchemaSwitch(QuoteIdent(GetSchema())); !set.empty()) {
            Objs->CurrentSchema = GetSchema();
            if (exec) exec->Add(set, stStatement, GetSchema(), dboSchema, odbSet);
        }
    AddStepComment(exec, e, "Create view: " + GetObjName() + " (ViwData.CreateDependDef)");
    if (exec) exec->Add(CreateDef(), stStatement, GetObjName(), dboView, odbCreate);
    SetObjCreated(true);
    // its triggers come back empty; the trigger step fills them
    if (TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr)
        for (TTrgData* t : ObjectsOf<TTrgData>(master->Triggers)) {
            // A trigger belongs to this view by owner pointer or by owner name; one already
            // created is passed over.
            if (t->GetObjCreated() || (t->OwnObj != this && t->OwnName != GetObjName())) continue;
            const std::string empty = t->EmptyDef();
            if (exec) exec->Add(empty, stTrigger, t->GetObjName(), dboTrigger, odbEmptyCreate);
            t->SetRestoreBody(true);
            t->SetObjCreated(true);
            // The twin records what the script has put in the database so far, which is the empty
            // trigger and not the full one.
            if (t->RefObj) t->RefObj->CurrentDefinition = empty;
        }
    DoAfterCreate();
}

void TViwData::DoBeforeDrop() {
    const bool dropDependents = ScriptWriter(GetDatabaseType()).DropsDependentsOfView();
    // The engine decides whether triggers and procedures are dropped or only emptied; constraints
    // are dropped either way. Their links are then switched off, so a second pass does not handle
    // them again. Other views keep their active link.
    for (auto& l : UsedBy) {
        if (l->DependObj == this) l->Active = false;
        if (!l->Active || !l->DependObj) continue;
        TDbObj* d = l->DependObj;
        if (auto* trg = dynamic_cast<TTrgData*>(d)) {
            if (dropDependents) trg->DropDependDef();
            else trg->AssignEmptyBody();
            l->Active = false;
        } else if (auto* prc = dynamic_cast<TPrcData*>(d)) {
            if (dropDependents) prc->DropDependDef();
            else prc->AssignEmptyBody(true);
            l->Active = false;
        } else if (dynamic_cast<TCtrData*>(d)) {
            d->DropDependDef();
            l->Active = false;
        }
    }
    // Triggers sitting on the view are found by owner rather than through UsedBy, and are dropped
    // on every engine, even one that the loop above only emptied.
    if (TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr)
        for (TTrgData* t : ObjectsOf<TTrgData>(target->Triggers))
            if (t->GetObjCreated() && (t->OwnObj == this || t->OwnName == GetObjName())) t->DropDependDef();
    TDbObj::DoBeforeDrop();
}

void TViwData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    ForgetGrantsOf(*this);
}

// ---------------------------------------------------------------- steps

void GenScriptViewDrop(TCustomObjs*, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType) {
    if (!target) return;
    TStepHeading heading(exec, GenCommentText(target->GetDatabaseType(), "Drop View..."));
    for (TViwData* v : ObjectsOf<TViwData>(target->Views)) {
        // A view with a twin is left to the alter step, and one that an earlier drop already took
        // down is not dropped twice.
        if (v->RefObj || !v->GetObjCreated()) continue;
        heading.Write();
        v->DropDependDef();
        v->CurrentDefinition.clear();
    }
}

void GenScriptViewCreate(TCustomDBComparer& cmp) {
    TCustomObjs* master = cmp.GetMObjs();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!master) return;
    const bool descriptions = InCmpSet(cmp.GetCompareObjects(), coDescription);
    TStepHeading heading(exec, GenCommentText(cmp.DatabaseType, "Create Views..."));
    for (TViwData* v : ObjectsOf<TViwData>(master->Views)) {
        // Skipped are views whose twin still stands and views without a twin that a dependent
        // already had created. What remains is a new view or one whose twin was dropped earlier.
        if (v->RefObj && v->RefObj->GetObjCreated()) continue;
        if (v->GetObjCreated() && !v->RefObj) continue;
        heading.Write();
        v->CreateDependDef();
        v->SetReCreate(false);
        if (descriptions && exec && !v->Description.empty()) exec->AddDescription(v);
        if (v->RefObj) v->RefObj->CurrentDefinition = v->CurrentDefinition;
    }
}

namespace {

// Whether the view calls a routine whose parameters or result change: the view
// cannot stand while the routine takes its new form, so it is made again after.
bool CallsRoutineWithNewParams(const TViwData& v) {
    // Only a difference in the parameter text counts, so a routine with just a new body does not
    // force the view down. A routine without a twin has no earlier form to compare and is passed
    // over.
    for (const auto& l : v.DependsOn) {
        auto* p = l->DependObj ? dynamic_cast<const TPrcData*>(l->DependObj) : nullptr;
        auto* twin = p ? dynamic_cast<const TPrcData*>(p->RefObj) : nullptr;
        // a routine made again whole took its users down with it, and the view step made them again
        if (twin && !p->Replaced && p->ParamDef(true) != twin->ParamDef(true)) return true;
    }
    return false;
}

}  // namespace

void GenScriptViewAlter(TCustomObjs* master, TCustomObjs*, TCustomSQLExec* exec, TCmpObjSetType objects) {
    if (!master) return;
    const TDatabaseType e = master->GetDatabaseType();
    // Testing exec here lets the description writes below use it without a null check of their
    // own.
    const bool descriptions = InCmpSet(objects, coDescription) && exec;
    TStepHeading heading(exec, GenCommentText(e, "Alter View (Drop, Create)..."), false);
    for (TViwData* M : ObjectsOf<TViwData>(master->Views)) {
        auto* T = dynamic_cast<TViwData*>(M->RefObj);
        if (!T) continue;
        // This comes before the comparison of definitions, because a view with unchanged text must
        // also go while its routine changes.
        if (CallsRoutineWithNewParams(*M)) {
            // dropped now, made by the view step after the routines are altered
            heading.Write();
            AddStepComment(exec, e, "Drop view until its routines are altered: " + T->GetObjName());
            T->DropDependDef();
            T->CurrentDefinition.clear();
            // With the flag cleared, GenScriptViewCreate can write the view again; left set,
            // CreateDependDef would return at once.
            M->SetObjCreated(false);
            M->SetReCreate(false);
            continue;
        }
        // Equal text without the recreate mark leaves only descriptions to bring over.
        if (M->CurrentDefinition == T->CurrentDefinition && !M->ReCreate) {
            if (!descriptions) continue;
            if (M->Description != T->Description) {
                exec->AddDescription(M);
                exec->AddComment(CRLF);
            }
            // Columns are paired by name; one that the target view lacks is skipped.
            for (auto& c : M->Columns)
                if (const TFldData* twin = FindField(T->Columns, c->GetObjName()); twin && twin->Description != c->Description)
                    exec->AddDescription(c.get());
            continue;
        }
        heading.Write();
        const std::string re = M->ReCreate ? " (recreate)" : "";
        AddStepComment(exec, e, "Drop altered view: " + T->GetObjName() + re);
        T->DropDependDef();
        T->CurrentDefinition.clear();
        // The old view must be gone before this point, and the flag must be cleared, or
        // CreateDependDef below would write nothing.
        M->SetObjCreated(false);
        AddStepComment(exec, e, "Create altered view: " + T->GetObjName() + re);
        M->CreateDependDef();
        T->CurrentDefinition = M->CurrentDefinition;
        M->SetReCreate(false);
        if (descriptions) {
            // Dropping the view lost its descriptions, so those that are not empty are written
            // again even if they did not change.
            if (!M->Description.empty()) exec->AddDescription(M);
            for (auto& c : M->Columns)
                if (!c->Description.empty()) exec->AddDescription(c.get());
        }
    }
}

}  // namespace qx::dbc
