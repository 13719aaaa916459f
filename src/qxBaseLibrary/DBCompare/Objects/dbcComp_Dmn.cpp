/*
 * Orders the script steps for domains, leaving their wording to the script writer of the database
 * type. Before a domain is created, the domains it depends on are created; before one is dropped,
 * the domains and views that use it are dropped. The create, alter and drop steps decide by
 * RefObj, the counterpart in the other model, and by the created flag. The drop step also rebuilds
 * views that lose a domain but still exist in the master. Conversions go through the shared list
 * helpers.
 */
#include "dbcComp_Dmn.h"

#include "dbcCompColumn.h"
#include "dbcComp_Viw.h"
#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

// ---------------------------------------------------------------- domains

TDmnData::TDmnData(TCustomObjs* objs)
    : TDbObj(objs), TypeField(std::make_unique<TFldData>(objs)) {
    KindCode = kcDomain;
    TypeField->OwnerObj = this;
}

TDmnData::~TDmnData() {
    // Released here, while TypeField and the base part of the object are still alive; members
    // would otherwise go in reverse order of declaration.
    EngineData.reset();
    Members.clear();
    Attributes.clear();
    AddedAttributes.clear();
}

std::string TDmnData::TypeDef() const { return ScriptWriter(GetDatabaseType()).DomainType(*this); }

std::string TDmnData::Def() const { return ScriptWriter(GetDatabaseType()).DomainCreate(*this); }

std::string TDmnData::DropDef() const { return ScriptWriter(GetDatabaseType()).DomainDrop(*this); }

void TDmnData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    for (auto& l : DependsOn)
        if (l->Active && l->DependObj && l->DependObj != this && l->DependObj->KindCode == kcDomain) {
            // A domain may be built on another one, which has to exist first. Clearing the link
            // marks this dependency as dealt with.
            l->DependObj->CreateDependDef();
            l->Active = false;
        }
}

void TDmnData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    for (auto& l : UsedBy) {
        TDbObj* d = l->DependObj;
        if (!l->Active || !d || d == this) continue;
        if (d->KindCode == kcDomain || d->KindCode == kcView) {
            d->DropDependDef();
            l->Active = false;
        } else if (d->KindCode == kcField) {
            // A column is not dropped for its domain: only its own preparation for a drop runs,
            // and its link stays active, unlike that of a view or domain.
            d->DoBeforeDrop();
        }
    }
}

// ---------------------------------------------------------------- domain steps

void GenScriptDmnCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!master) return;
    TStepHeading heading(exec, ScriptWriter(cmp.DatabaseType).DomainCreateHeading(), false);
    for (TDmnData* d : ObjectsOf<TDmnData>(master->Domains)) {
        // A domain with a counterpart belongs to the alter step. The created flag keeps one that
        // was already created from being written twice.
        if (d->RefObj || d->GetObjCreated()) continue;
        heading.Write();
        d->CreateDependDef();
        if (exec && InCmpSet(cmp.GetCompareObjects(), coDescription) && !d->Description.empty()) exec->AddDescription(d);
    }
}

void GenScriptDmnAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!master) return;
    for (TDmnData* M : ObjectsOf<TDmnData>(master->Domains)) {
        auto* T = dynamic_cast<TDmnData*>(M->RefObj);
        if (!T || M->Refused) continue;
        ScriptWriter(cmp.DatabaseType).AlterDomain(cmp, *M, *T);
        if (exec && InCmpSet(cmp.GetCompareObjects(), coDescription) && M->Description != T->Description)
            exec->AddDescription(M);
    }
}

void GenScriptDmnDrop(TCustomDBComparer& cmp) {
    TCustomObjs* master = cmp.GetMObjs();
    TCustomObjs* target = cmp.GetTObjs();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!target) return;
    std::vector<TDmnData*> gone;
    // A non-empty Kept holds a domain back even when the master has no counterpart for it.
    for (TDmnData* d : ObjectsOf<TDmnData>(target->Domains))
        if (!d->RefObj && d->GetObjCreated() && d->Kept.empty()) gone.push_back(d);
    // Views are marked before the drops start, since dropping a domain also drops its views. Only
    // a view whose key the master still has is marked; the others are simply lost with the domain.
    for (TDmnData* d : gone)
        for (auto& l : d->UsedBy)
            if (auto* v = dynamic_cast<TViwData*>(l->DependObj); v && master && master->Views.Find(v->ObjKeyDef()))
                v->SetReCreate(true);
    TStepHeading heading(exec, ScriptWriter(cmp.DatabaseType).DomainDropHeading(), false);
    for (TDmnData* d : gone) {
        heading.Write();
        d->DropDependDef();
    }
    // Goes over all target views, so a view marked by an earlier step is rebuilt here too. One
    // without a counterpart is dropped and not created again.
    for (TViwData* v : ObjectsOf<TViwData>(target->Views)) {
        if (!v->ReCreate) continue;
        v->DropDependDef();
        if (auto* m = dynamic_cast<TViwData*>(v->RefObj)) {
            m->CreateDependDef();
            // The target view takes over the text just created, and the flag is cleared on both
            // sides so that the pair no longer counts as waiting.
            v->CurrentDefinition = m->CurrentDefinition;
            m->ReCreate = false;
        }
        v->ReCreate = false;
    }
}

void GenScriptCnvCreate(TCustomDBComparer& cmp) { CreateMissing(cmp, &TCustomObjs::Conversions); }
void GenScriptCnvAlter(TCustomDBComparer& cmp) { RecreateChanged(cmp, &TCustomObjs::Conversions); }
void GenScriptCnvDrop(TCustomDBComparer& cmp) { DropUnpaired(cmp, &TCustomObjs::Conversions); }

}  // namespace qx::dbc
