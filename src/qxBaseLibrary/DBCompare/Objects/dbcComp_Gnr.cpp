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

void TGnrData::SetNoCache(bool value) {
    NoCache = value;
    if (value) Cache.clear();
}

std::string TGnrData::Def() const {
    if (GetDatabaseType() != dbOracle) return "CREATE GENERATOR " + QuoteIdent(GetObjName());
    std::string r = "CREATE SEQUENCE " + (GetSchema().empty() ? std::string() : QuoteIdent(GetSchema()) + ".") +
                    QuoteIdent(GetObjName());
    if (!MinValue.empty() && MinValue != "1") r += "\r\nminvalue " + MinValue;
    if (!MaxValue.empty()) r += "\r\nmaxvalue " + MaxValue;
    // the start and the step as read, so a sequence made again goes on where it was
    if (!StartWith.empty()) r += "\r\nstart with " + StartWith;
    if (!IncrementBy.empty()) r += "\r\nincrement by " + IncrementBy;
    if (!Cache.empty()) r += "\r\ncache " + Cache;
    else if (NoCache) r += "\r\nnocache";
    if (Order) r += "\r\norder";
    if (Cycle) r += "\r\ncycle";
    return r;
}

std::string TGnrData::ParamDef() const {
    if (GetDatabaseType() != dbDB2) return {};
    // a sequence without a cache (CACHE 0 in the catalogue) is NO CACHE
    const bool noCache = Cache.empty() || Cache == "0";
    return "(START WITH " + StartWith + ", INCREMENT BY " + IncrementBy + (noCache ? ", NO CACHE" : ", CACHE " + Cache) + ")";
}

std::string TGnrData::DropDef() const { return ScriptWriter(GetDatabaseType()).SequenceDrop(*this); }

namespace {
std::vector<TGnrData*> Generators(TCustomObjs* m) {
    std::vector<TGnrData*> r;
    if (m)
        for (const auto& e : m->Generators)
            if (auto* g = dynamic_cast<TGnrData*>(e.obj.get())) r.push_back(g);
    return r;
}
std::string Heading(TDatabaseType e, bool create) {
    if (e == dbInterBase) return create ? "/* Create generator... */" : "/* Drop generator... */";
    if (e == dbOracle) return create ? "/* Create sequence... */" : "/* Drop sequence... */";
    return {};
}
}  // namespace

void GenScriptGenrCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!exec) return;
    TStepHeading heading(exec, Heading(cmp.DatabaseType, true));
    for (TGnrData* g : Generators(cmp.GetMObjs())) {
        if (g->RefObj || g->GetObjCreated()) continue;
        heading.Write();
        exec->Add(g->CreateDef(), stStatement, g->GetObjName(), dboGenerator, odbCreate);
        g->SetObjCreated(true);
        if (InCmpSet(cmp.GetCompareObjects(), coDescription) && !g->Description.empty()) exec->AddDescription(g);
    }
}

void GenScriptGenrAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!exec) return;
    for (TGnrData* m : Generators(cmp.GetMObjs())) {
        auto* t = dynamic_cast<TGnrData*>(m->RefObj);
        if (!t) continue;
        if (cmp.DatabaseType == dbOracle) {
            const std::string head = "ALTER SEQUENCE " + m->QuoteIdent(m->GetObjName());
            auto add = [&](const std::string& clause) {
                exec->Add(head + clause, stStatement, m->GetObjName(), dboGenerator, odbAlter);
            };
            if (!m->IncrementBy.empty() && m->IncrementBy != t->IncrementBy) add(" increment by " + m->IncrementBy);
            if (!m->MaxValue.empty() && m->MaxValue != t->MaxValue) add(" maxvalue " + m->MaxValue);
            if (m->Cycle != t->Cycle) add(m->Cycle ? " cycle" : " nocycle");
            if (m->Order != t->Order) add(m->Order ? " order" : " noorder");
            if (m->NoCache && !t->NoCache) add(" nocache");
            else if (!m->Cache.empty() && m->Cache != t->Cache) add(" cache " + m->Cache);
        }
        if (InCmpSet(cmp.GetCompareObjects(), coDescription) && m->Description != t->Description)
            exec->AddDescription(m);
    }
}

void GenScriptGenrDrop(TCustomDBComparer& cmp) {
    TStepHeading heading(cmp.GetSQLExec(), Heading(cmp.DatabaseType, false));
    for (TGnrData* t : Generators(cmp.GetTObjs()))
        if (!t->RefObj && t->GetObjCreated()) {
            heading.Write();
            t->DropDependDef();
        }
}

}  // namespace qx::dbc
