/*
 * Pairs the objects of the master and target models and drives the steps that create, re-create or
 * drop what differs. LinkRefs sets RefObj on both sides by matching keys, and SetObjsCreated
 * derives the created marks from it, so linking has to come first. The step functions then read
 * both, together with the definitions, to choose their objects. Helpers write step comments, notes
 * and warnings.
 */
#include "dbcDBComparer.h"

#include "dbcKinds.h"

namespace qx::dbc {

namespace {

// The keyed lists in linking order.
std::vector<TObjList*> LinkLists(TCustomObjs& m) {
    // Both models get their lists in this same order, since LinkReferences pairs the lists by
    // position.
    return {&m.Schemas,    &m.Domains,  &m.Tables,   &m.Procedures,   &m.Triggers,        &m.Generators,
            &m.Exceptions, &m.UDFs,     &m.Views,    &m.Indices,      &m.Roles,           &m.Grants,
            &m.Constraints, &m.Packages, &m.Defaults, &m.Rules,       &m.Publications,    &m.Operators,
            &m.OperatorClasses, &m.Conversions, &m.Events};
}

const TFieldList* ColumnsOf(TDbObj* o) {
    if (auto* t = dynamic_cast<TTblData*>(o)) return &t->Columns;
    if (auto* v = dynamic_cast<TViwData*>(o)) return &v->Columns;
    return nullptr;
}

void Pair(TDbObj* a, TDbObj* b) {
    a->RefObj = b;
    b->RefObj = a;
}

}  // namespace

// Clears the references of model a, then pairs its objects and their columns with those of b. A
// second call with the models swapped is needed to clear old references on objects of b that have
// no partner in a.
void LinkReferences(TCustomObjs& a, TCustomObjs& b) {
    auto listsA = LinkLists(a);
    auto listsB = LinkLists(b);
    for (size_t k = 0; k < listsA.size(); ++k) {
        TObjList& la = *listsA[k];
        TObjList& lb = *listsB[k];
        const bool linear = &la == &a.Constraints;
        for (const auto& e : la) {
            TDbObj* o = e.obj.get();
            o->RefObj = nullptr;
            const std::string key = o->ObjKeyDef();
            TDbObj* other = nullptr;
            if (linear) {
                // Constraints are compared one by one by their definition key, and the first equal
                // one wins.
                for (const auto& x : lb)
                    if (x.obj->ObjKeyDef() == key) {
                        other = x.obj.get();
                        break;
                    }
            } else {
                other = lb.Find(key);
            }
            const TFieldList* cols = ColumnsOf(o);
            // Cleared before the partner test, so columns of an unpaired table or view keep no old
            // reference.
            if (cols)
                for (const auto& c : *cols) c->RefObj = nullptr;
            if (!other) continue;
            Pair(o, other);
            const TFieldList* otherCols = ColumnsOf(other);
            if (!cols || !otherCols) continue;
            for (const auto& c : *cols)
                for (const auto& d : *otherCols)
                    if (d->GetObjName() == c->GetObjName()) {
                        Pair(c.get(), d.get());
                        break;
                    }
        }
    }
}

void TDBComparer::LinkRefs() {
    TCustomObjs* m = GetMObjs();
    TCustomObjs* t = GetTObjs();
    if (!m || !t) return;
    LinkReferences(*m, *t);
    LinkReferences(*t, *m);
    if (m->GetDatabaseType() != dbInterBase || t->GetDatabaseType() != dbInterBase) return;
    static const std::string tail = "WITH CHECK OPTION";
    for (const auto& e : m->Views) {
        TDbObj* v = e.obj.get();
        TDbObj* w = v->RefObj;
        // Shorter bodies cannot hold the clause, and the length test also keeps the subtraction
        // below from wrapping.
        if (!w || v->Body.size() < tail.size() || w->Body.size() < tail.size()) continue;
        const std::string a = v->Body.substr(v->Body.size() - tail.size());
        const std::string b = w->Body.substr(w->Body.size() - tail.size());
        // A tail such as "with check option" takes the master's letter case, so this spelling
        // alone does not make the two bodies differ.
        if (SameText(a, tail) && SameText(b, tail) && a != b) w->Body.replace(w->Body.size() - tail.size(), tail.size(), a);
    }
}

void TDBComparer::SetObjsCreated() {
    auto mark = [](TCustomObjs* model, bool master) {
        if (!model) return;
        for (TObjList* l : LinkLists(*model))
            for (const auto& e : *l) {
                TDbObj* o = e.obj.get();
                // Target objects exist already; a master object counts as created when it has a
                // partner there.
                o->SetObjCreated(master ? o->RefObj != nullptr : true);
                if (auto* t = dynamic_cast<TTblData*>(o))
                    for (const auto& c : t->Columns) c->SetObjCreated(master ? c->RefObj != nullptr : true);
            }
    };
    mark(GetMObjs(), true);
    mark(GetTObjs(), false);
}

std::string GenCommentText(TDatabaseType engine, const std::string& text) {
    if (engine == dbSybaseASA) return "% " + text;
    return "/* " + text + " */";
}

namespace {
// The pointers are copied first, so a step may change the list while its caller is still looping.
std::vector<TDbObj*> Snapshot(TCustomObjs* m, TObjList TCustomObjs::*list) {
    std::vector<TDbObj*> r;
    if (m)
        for (const auto& e : m->*list) r.push_back(e.obj.get());
    return r;
}
}  // namespace

void CreateMissing(TCustomDBComparer& cmp, TObjList TCustomObjs::*list) {
    // The created mark skips an object that an earlier dependency step has already made.
    for (TDbObj* o : Snapshot(cmp.GetMObjs(), list))
        if (!o->RefObj && !o->GetObjCreated()) o->CreateDependDef();
}

void RecreateChanged(TCustomDBComparer& cmp, TObjList TCustomObjs::*list) {
    for (TDbObj* o : Snapshot(cmp.GetMObjs(), list))
        if (o->RefObj && o->Def() != o->RefObj->Def()) {
            // The target's old object goes first, then the master's definition takes its place.
            o->RefObj->DropDependDef();
            o->CreateDependDef();
        }
}

void DropUnpaired(TCustomDBComparer& cmp, TObjList TCustomObjs::*list) {
    for (TDbObj* o : Snapshot(cmp.GetTObjs(), list))
        if (!o->RefObj && o->GetObjCreated()) o->DropDependDef();
}

void AddStepComment(TCustomSQLExec* exec, TDatabaseType engine, const std::string& text) {
    if (exec) exec->AddComment(GenCommentText(engine, text));
}

bool Firebird3Road(const TCustomDBComparer& cmp) {
    const TIBServerOptions& o = *cmp.Options.IB;
    if (cmp.DatabaseType != dbInterBase || o.GetServerVersion() != st_FireBird_2x) return false;
    int ods = 0;
    if (TCustomObjs* t = cmp.GetTObjs()) ods = t->IBServerOptions->DatabaseOptions().ODSMajor;
    // The target's ODS counts first, then the options'. A value of 11 gives false, 12 gives true,
    // and an unknown 0 is taken as new enough.
    if (ods == 0) ods = o.DatabaseOptions().ODSMajor;
    return ods == 0 || ods >= 12;
}

bool OldIBServer(const TCustomDBComparer& cmp) {
    const TIBSQLServerVersionType v = cmp.Options.IB->GetServerVersion();
    return v == st_InterBase_4x || v == st_InterBase_5x;
}

void AddConversionNote(TCustomDBComparer& cmp, const std::string& text, TStatement* statement) {
    if (auto* c = dynamic_cast<TDBComparer*>(&cmp)) c->ConversionNotes.push_back({text, statement});
}

void AddCannotBeDone(TCustomDBComparer& cmp, const std::string& text) {
    cmp.MsgManager.AddMsg(text, mt_Wrn);
    cmp.DoLogNextLine("Warning: " + text);
    if (TCustomSQLExec* exec = cmp.GetSQLExec()) exec->AddComment(GenCommentText(cmp.DatabaseType, text));
    AddConversionNote(cmp, text, nullptr);
}

}  // namespace qx::dbc
