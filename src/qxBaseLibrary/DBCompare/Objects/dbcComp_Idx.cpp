/*
 * Builds the text of an index and the script steps that create, alter and drop indexes. The model
 * is kept in step with the script: after a statement is written, the target index gets the new
 * text in CurrentDefinition and the new Active flag, and later steps compare against these. Drops
 * are split in two, and IndexDroppedLast decides which of the two steps takes a given index.
 */
#include "dbcComp_Idx.h"
#include "dbcScriptWriter.h"

#include "dbcDBComparer.h"

namespace qx::dbc {

void TIdxData::ClearFlds() {
    Fields.clear();
    FieldObjs.clear();
    IncludeCols.clear();
}

std::string TIdxData::GetFlds() const {
    const TScriptWriter& w = ScriptWriter(GetDatabaseType());
    std::string r;
    for (size_t i = 0; i < Fields.size(); ++i) r += (i ? ", " : "") + w.IndexColumn(*this, i);
    return r;
}

std::string TIdxData::GetIncludeCols() const {
    std::string r;
    for (size_t i = 0; i < IncludeCols.size(); ++i) r += (i ? ", " : "") + QuoteIdent(IncludeCols[i]);
    return r;
}

std::string TIdxData::ObjKeyDef() const { return ScriptWriter(GetDatabaseType()).IndexKey(*this); }

// The words between CREATE and INDEX are added in a fixed order, so a unique descending index
// starts "CREATE UNIQUE DESC INDEX" when the writer adds no kind of its own. The alter step
// compares this text, so a property that is missing from it goes unnoticed there.
std::string TIdxData::Def() const {
    const TScriptWriter& w = ScriptWriter(GetDatabaseType());
    std::string r = "CREATE ";
    if (Unique) r += "UNIQUE ";
    r += w.IndexKind(*this);
    if (FullText) r += "FULLTEXT ";
    if (Spatial) r += "SPATIAL ";
    if (Descending) r += "DESC ";
    const std::string schema = GetSchema().empty() ? std::string() : QuoteIdent(GetSchema()) + ".";
    std::string name = QuoteIdent(GetObjName());
    std::string table = QuoteIdent(TableName);
    // The writer gets name and table by reference and can change both before they are joined, for
    // example to put the schema in front.
    w.IndexNames(*this, schema, name, table);
    r += "INDEX " + name + " ON " + table + w.IndexColumns(*this);
    if (!IncludeCols.empty()) r += "\r\n  INCLUDE (" + GetIncludeCols() + ")";
    return r + w.IndexTail(*this);
}

std::string TIdxData::DropDef() const { return ScriptWriter(GetDatabaseType()).IndexDrop(*this); }

// The reconnect is put into the script ahead of the DROP, for engines whose writer asks for it.
void TIdxData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    if (ScriptWriter(GetDatabaseType()).ReconnectsBeforeIndexDrop())
        if (TCustomSQLExec* exec = GetSQLExec()) exec->AddReConnect();
}

namespace {

std::vector<TIdxData*> Indices(TCustomObjs* m) {
    std::vector<TIdxData*> r;
    if (m)
        for (const auto& e : m->Indices)
            if (auto* i = dynamic_cast<TIdxData*>(e.obj.get())) r.push_back(i);
    return r;
}

// Writes the change of the flag alone; the caller has to update the target's Active itself.
void WriteActive(TCustomSQLExec* exec, TIdxData* i, bool active) {
    if (!exec) return;
    exec->Add("ALTER INDEX " + i->GetObjFullName() + (active ? " ACTIVE" : " INACTIVE"), stStatement, i->GetObjName(),
              dboIndex, odbAlter);
}

}  // namespace

void GenScriptIdxCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TStepHeading heading(exec, "/* Create index... */");
    for (TIdxData* m : Indices(cmp.GetMObjs())) {
        // A pair whose target index still stands belongs to the alter step. If the target index
        // was dropped earlier in the script, the pair is created here again.
        if (m->RefObj && m->RefObj->GetObjCreated()) continue;
        if (m->GetObjCreated() || m->Refused) continue;
        heading.Write();
        m->CreateDependDef();
        // The target now holds the master's text, so GenScriptIdxAlter finds no difference and
        // does not drop and create the index a second time.
        if (m->RefObj) m->RefObj->CurrentDefinition = m->Def();
        // An inactive index is created first and then switched off by a statement of its own.
        if (!m->Active) WriteActive(exec, m, false);
        if (auto* t = dynamic_cast<TIdxData*>(m->RefObj)) t->Active = m->Active;
        if (InCmpSet(cmp.GetCompareObjects(), coDescription) && !m->Description.empty() && exec) exec->AddDescription(m);
    }
}

void GenScriptIdxAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    const bool anyCase = ScriptWriter(cmp.DatabaseType).IndexTextCaseInsensitive();
    TStepHeading heading(exec, "/* Alter index (Drop, Create)... */");
    for (TIdxData* m : Indices(cmp.GetMObjs())) {
        auto* t = dynamic_cast<TIdxData*>(m->RefObj);
        if (!t || m->Refused) continue;
        const std::string mine = m->Def();
        // CurrentDefinition is what the script has left in the target so far; Def stands in while
        // nothing has been recorded.
        const std::string theirs = t->CurrentDefinition.empty() ? t->Def() : t->CurrentDefinition;
        if (anyCase ? !SameText(mine, theirs) : mine != theirs) {
            heading.Write();
            if (const std::string one = ScriptWriter(cmp.DatabaseType).IndexReplace(*m, *t); !one.empty()) {
                if (exec) exec->Add(one, stStatement, m->GetObjName(), dboIndex, odbAlter, m->TableName);
                // A single replacing statement bypasses DropDependDef and CreateDependDef, so the
                // created flags of the pair are set here.
                t->SetObjCreated(false);
                m->SetObjCreated(true);
            } else {
                t->DropDependDef();
                m->CreateDependDef();
            }
            t->CurrentDefinition = mine;
            if (!m->Active) WriteActive(exec, m, false);
            t->Active = m->Active;
        } else if (m->Active != t->Active) {
            heading.Write();
            WriteActive(exec, m, m->Active);
            t->Active = m->Active;
        }
        if (InCmpSet(cmp.GetCompareObjects(), coDescription) && m->Description != t->Description && exec)
            exec->AddDescription(m);
    }
}

void GenScriptIdxDrop(TCustomDBComparer& cmp) {
    TStepHeading heading(cmp.GetSQLExec(), "/* Drop Index... */");
    const TScriptWriter& w = ScriptWriter(cmp.DatabaseType);
    // Passes over indexes that are paired, already gone, kept or refused, and those of a table
    // that is dropped whole, since they go with the table.
    for (TIdxData* t : Indices(cmp.GetTObjs()))
        if (!t->RefObj && t->GetObjCreated() && t->Kept.empty() && !t->Refused &&
            !TableDroppedWhole(cmp, t->GetSchema(), t->TableName) && !w.IndexDroppedLast(cmp, *t)) {
            heading.Write();
            t->DropDependDef();
        }
}

// Uses the same conditions as GenScriptIdxDrop but with IndexDroppedLast turned round, so an index
// falls to one step or the other. Keep the two conditions alike when changing either.
void GenScriptIdxDropLast(TCustomDBComparer& cmp) {
    TStepHeading heading(cmp.GetSQLExec(), "/* Drop Index (after the keys and indexes it gives way to)... */");
    const TScriptWriter& w = ScriptWriter(cmp.DatabaseType);
    for (TIdxData* t : Indices(cmp.GetTObjs()))
        if (!t->RefObj && t->GetObjCreated() && t->Kept.empty() && !t->Refused &&
            !TableDroppedWhole(cmp, t->GetSchema(), t->TableName) && w.IndexDroppedLast(cmp, *t)) {
            heading.Write();
            t->DropDependDef();
        }
}

}  // namespace qx::dbc
