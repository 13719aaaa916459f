/*
 * Builds the script steps that create, alter and drop generators or sequences, with the statement
 * text coming from the script writer of the database type. RefObj picks the step: a master object
 * without one is created, a paired one is altered, and a target object without one is dropped. The
 * created flag keeps a step from writing an object that the script has already made or dropped.
 */
#include "dbcComp_Gnr.h"

#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

void TGnrData::SetMaxValue(const std::string& value) {
    if (value == "999999999999999999999999999") {
        MaxValue.clear();
        NoMaxValue = true;
    } else {
        MaxValue = value;
    }
}

void TGnrData::SetCache(const std::string& value) {
    if (value == "0") {
        Cache.clear();
        NoCache = true;
    } else {
        Cache = value;
    }
}

// Switching the cache off also clears the size. Switching it on again leaves Cache as it stands,
// so a cleared size does not return to "20".
void TGnrData::SetNoCache(bool value) {
    NoCache = value;
    if (value) Cache.clear();
}

std::string TGnrData::Def() const { return ScriptWriter(GetDatabaseType()).SequenceCreate(*this); }

std::string TGnrData::DropDef() const { return ScriptWriter(GetDatabaseType()).SequenceDrop(*this); }

namespace {
std::vector<TGnrData*> Generators(TCustomObjs* m) {
    std::vector<TGnrData*> r;
    if (m)
        for (const auto& e : m->Generators)
            if (auto* g = dynamic_cast<TGnrData*>(e.obj.get())) r.push_back(g);
    return r;
}
}  // namespace

void GenScriptGenrCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!exec) return;
    TStepHeading heading(exec, ScriptWriter(cmp.DatabaseType).SequenceHeading(true));
    for (TGnrData* g : Generators(cmp.GetMObjs())) {
        if (g->RefObj || g->GetObjCreated()) continue;
        heading.Write();
        exec->Add(g->CreateDef(), stStatement, g->GetObjName(), dboGenerator, odbCreate);
        // Set by hand because the statement goes straight to exec; a second run of this step then
        // skips the generator.
        g->SetObjCreated(true);
        if (InCmpSet(cmp.GetCompareObjects(), coDescription) && !g->Description.empty()) exec->AddDescription(g);
    }
}

void GenScriptGenrAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!exec) return;
    const TScriptWriter& w = ScriptWriter(cmp.DatabaseType);
    for (TGnrData* m : Generators(cmp.GetMObjs())) {
        auto* t = dynamic_cast<TGnrData*>(m->RefObj);
        if (!t) continue;
        // One difference can need several statements, and an empty list writes nothing.
        for (const std::string& st : w.SequenceAlter(*m, *t))
            exec->Add(st, stStatement, m->GetObjName(), dboGenerator, odbAlter);
        if (InCmpSet(cmp.GetCompareObjects(), coDescription) && m->Description != t->Description)
            exec->AddDescription(m);
    }
}

void GenScriptGenrDrop(TCustomDBComparer& cmp) {
    TStepHeading heading(cmp.GetSQLExec(), ScriptWriter(cmp.DatabaseType).SequenceHeading(false));
    for (TGnrData* t : Generators(cmp.GetTObjs()))
        if (!t->RefObj && t->GetObjCreated()) {
            heading.Write();
            t->DropDependDef();
        }
}

}  // namespace qx::dbc
