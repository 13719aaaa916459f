/*
 * Declares, re-declares and drops external functions, and clears away what depends on them first.
 * A function in use blocks its own drop, so views and computed columns that use it are dropped,
 * while procedures and triggers stay but have their bodies emptied. DoBeforeDrop and DoAfterDrop
 * do this around a single drop, removing from the target and restoring from the master. The alter
 * step handles dependants itself and writes the drop and the declaration directly. It treats
 * descriptions in a second pass, once all functions are declared.
 */
#include "dbcComp_Fnc.h"

#include <algorithm>

#include "dbcComp_Prc.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"
#include "dbcDBComparer.h"

namespace qx::dbc {

namespace {
const char* const CRLF = "\r\n";

// A column's TableName may name a view as well as a table, so a hit in Views tells that the column
// belongs to a view. Gives null for a table's column or a missing model.
TViwData* ViewOfColumn(TCustomObjs* m, const TFldData& c) {
    return m ? dynamic_cast<TViwData*>(m->Views.Find(c.TableName)) : nullptr;
}
}  // namespace

TUdfData::TUdfData(TCustomObjs* objs) : TDbObj(objs), ReturnField(std::make_unique<TFldData>(objs)) {
    KindCode = kcFunction;
    ReturnField->OwnerObj = this;
}

// Arguments go first, while ReturnField and the base part still exist.
TUdfData::~TUdfData() { Arguments.clear(); }

std::string TUdfData::Def() const {
    std::string r = "DECLARE EXTERNAL FUNCTION " + QuoteIdent(GetObjName()) + CRLF;
    if (!Arguments.empty()) {
        for (size_t i = 0; i < Arguments.size(); ++i) r += (i ? ", " : "") + Arguments[i]->Def();
        r += CRLF;
    }
    // The return clause follows the argument line, which is left out along with its line break
    // when there are no arguments.
    r += "RETURNS " + ReturnField->Def() + (FreeIt ? " FREE_IT" : "") + CRLF;
    return r + "ENTRY_POINT " + QuotedStr(EntryPoint) + " MODULE_NAME " + QuotedStr(ModuleName);
}

void TUdfData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    for (auto& l : UsedBy) {
        auto* c = dynamic_cast<TFldData*>(l->DependObj);
        if (!c) continue;
        // A view cannot lose a single column, so the whole view is dropped. A table's column is
        // dropped only when it is computed; a plain one keeps its active link.
        if (TViwData* v = ViewOfColumn(target, *c)) {
            v->DropDependDef();
            l->Active = false;
        } else if (c->Computed() && c->GetObjCreated()) {
            c->DropDependDef();
            l->Active = false;
        }
    }
}

// Counterpart of DoBeforeDrop: the links still name the dependants, but the objects created are
// the master's, so they come back in their new form. What the master lacks stays dropped, and what
// is already created is skipped. Links made inactive before the drop are followed as well.
void TUdfData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr;
    if (!master) return;
    for (auto& l : UsedBy) {
        auto* c = dynamic_cast<TFldData*>(l->DependObj);
        if (!c) continue;
        if (TViwData* v = ViewOfColumn(master, *c); v && !v->GetObjCreated()) v->CreateDependDef();
        if (c->Computed())
            if (auto* t = dynamic_cast<TTblData*>(master->Tables.Find(c->TableName)))
                if (TFldData* mc = FindField(t->Columns, c->GetObjName()); mc && !mc->GetObjCreated())
                    mc->CreateDependDef();
    }
}

// ---------------------------------------------------------------- steps

void GenScriptUdfCreate(TCustomObjs* master, TCustomObjs*, TCustomSQLExec* exec, TCmpObjSetType objects) {
    if (!master) return;
    TStepHeading heading(exec, "/* Declare UDF */");
    for (TUdfData* f : ObjectsOf<TUdfData>(master->UDFs)) {
        if (f->RefObj) continue;
        heading.Write();
        f->CreateDependDef();
        if (exec && InCmpSet(objects, coDescription) && !f->Description.empty()) exec->AddDescription(f);
    }
}

void GenScriptUdfAlter(TCustomDBComparer& cmp) {
    TCustomObjs* master = cmp.GetMObjs();
    TCustomObjs* target = cmp.GetTObjs();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!master || !target || !exec) return;
    const TDatabaseType e = cmp.DatabaseType;
    TStepHeading heading(exec, "/* Alter UDF(Drop/Declare) */");
    // Remembers which functions were declared again, for the descriptions below.
    std::vector<TUdfData*> altered;
    for (TUdfData* M : ObjectsOf<TUdfData>(master->UDFs)) {
        // Matched by key in the target's list and not through RefObj. Functions with equal text
        // are left alone together with their dependants.
        auto* T = dynamic_cast<TUdfData*>(target->UDFs.Find(M->ObjKeyDef()));
        if (!T || M->Def() == T->Def()) continue;
        heading.Write();
        altered.push_back(M);
        for (auto& l : T->UsedBy) {
            TDbObj* d = l->DependObj;
            if (!d) continue;
            if (d->KindCode == kcProcedure) {
                auto* p = dynamic_cast<TPrcData*>(target->Procedures.Find(d->ObjKeyDef()));
                // Emptying the body removes the reference to the function while the procedure
                // itself, and whatever calls it, can stay. A body that is already empty is not
                // written again.
                if (p && p->GetObjCreated() && p->Body != p->EmptyBody()) {
                    exec->AddComment("/* Empty dependent procedure body before Function Alter (Drop/Create) */");
                    p->AssignEmptyBody(true);
                }
                // Cleared even when nothing had to be emptied, since the procedure no longer
                // stands in the way.
                l->Active = false;
            } else if (d->KindCode == kcTrigger) {
                auto* t = dynamic_cast<TTrgData*>(target->Triggers.Find(d->ObjKeyDef()));
                if (t && t->GetObjCreated() && t->Body != t->EmptyBody()) {
                    exec->AddComment("/* Empty dependent trigger body before Function Alter (Drop/Create) */");
                    t->AssignEmptyBody();
                }
                l->Active = false;
            } else if (auto* c = dynamic_cast<TFldData*>(d)) {
                // The computed test comes first: such a column is dropped alone, while any other
                // column matters only if it belongs to a view.
                if (c->Computed()) {
                    AddStepComment(exec, e, "drop calc-field for UDF alter");
                    c->DropDependDef();
                } else if (TViwData* v = ViewOfColumn(target, *c)) {
                    AddStepComment(exec, e, "drop view (field) for UDF alter");
                    v->DropDependDef();
                    // The view is only marked here; this step does not create it again.
                    v->SetReCreate(true);
                }
            } else if (auto* v = dynamic_cast<TViwData*>(d)) {
                AddStepComment(exec, e, "drop view for UDF alter");
                v->DropDependDef();
                v->SetReCreate(true);
            }
        }
        // Comes after the loop over the dependants, as the function can be dropped only when
        // nothing uses it, and before the declaration, which takes the same name.
        exec->Add("DROP EXTERNAL FUNCTION " + T->QuoteIdent(T->GetObjName()), stStatement, T->GetObjName(), dboFunction,
                  odbDrop);
        exec->Add(M->Def(), stStatement, M->GetObjName(), dboFunction, odbCreate);
    }
    // a description that differs, also of a function declared alike; one declared again lost its own
    if (InCmpSet(cmp.GetCompareObjects(), coDescription))
        for (TUdfData* M : ObjectsOf<TUdfData>(master->UDFs)) {
            auto* T = dynamic_cast<TUdfData*>(target->UDFs.Find(M->ObjKeyDef()));
            if (!T) continue;
            const bool declaredAgain = std::find(altered.begin(), altered.end(), M) != altered.end();
            // A function declared again needs its description written even if both models agree:
            // "a" and "a" writes it. One left alone is written only on a difference, which
            // includes clearing: an empty master text against "a".
            if (declaredAgain ? !M->Description.empty() : M->Description != T->Description) exec->AddDescription(M);
        }
}

void GenScriptUdfDrop(TCustomObjs*, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType) {
    if (!target) return;
    TStepHeading heading(exec, "/* Drop UDF */");
    // Functions with a counterpart stay, even if their text differs; those are the alter step's.
    for (TUdfData* f : ObjectsOf<TUdfData>(target->UDFs))
        if (!f->RefObj && f->GetObjCreated()) {
            heading.Write();
            f->DropDependDef();
        }
}

}  // namespace qx::dbc
