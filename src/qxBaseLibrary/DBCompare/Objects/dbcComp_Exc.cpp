/*
 * Builds the SQL text of exceptions and events and writes their create, alter and drop steps.
 * Exceptions are matched by key in the two lists and changed in place with ALTER EXCEPTION. Events
 * are matched through RefObj, and a changed one is dropped and created again from the master. An
 * event's text is put together from its own clauses and those of its schedules, which reach back
 * to the event for quoting names. Descriptions are compared apart from the definitions, so one can
 * change alone.
 */
#include "dbcComp_Exc.h"

#include "dbcDBComparer.h"

namespace qx::dbc {

std::string TExcData::Def() const { return "CREATE EXCEPTION " + QuoteIdent(GetObjName()) + " " + QuotedStr(Message); }

std::string TExcData::AlterDef() const {
    return "ALTER EXCEPTION " + QuoteIdent(GetObjName()) + " " + QuotedStr(Message);
}

void GenScriptExptCreate(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects) {
    if (!master || !target || !exec) return;
    TStepHeading heading(exec, "/* Create Exception... */");
    for (const auto& e : master->Exceptions) {
        auto* x = dynamic_cast<TExcData*>(e.obj.get());
        if (!x || target->Exceptions.Find(e.key)) continue;
        heading.Write();
        exec->Add(x->Def(), stStatement, x->GetObjName(), dboException, odbCreate);
        // The statement goes straight to the script here, so the object has to be marked as
        // created by hand.
        x->SetObjCreated(true);
        if (InCmpSet(objects, coDescription) && !x->Description.empty()) exec->AddDescription(x);
    }
}

void GenScriptExptAlter(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects) {
    if (!master || !target || !exec) return;
    TStepHeading heading(exec, "/* Alter Exception... */");
    for (const auto& e : master->Exceptions) {
        auto* x = dynamic_cast<TExcData*>(e.obj.get());
        auto* t = dynamic_cast<TExcData*>(target->Exceptions.Find(e.key));
        if (!x || !t) continue;
        // The CREATE texts serve only for the comparison; since the key already matches, what
        // normally differs is the message.
        if (x->Def() != t->Def()) {
            heading.Write();
            exec->Add(x->AlterDef(), stStatement, x->GetObjName(), dboException, odbAlter);
        }
        if (InCmpSet(objects, coDescription) && x->Description != t->Description) exec->AddDescription(x);
    }
}

void GenScriptExptDrop(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects) {
    (void)objects;
    if (!master || !target) return;
    TStepHeading heading(exec, "/* Drop Exception... */");
    // Collected first, so that the target's list is not being walked while objects are dropped.
    std::vector<TDbObj*> gone;
    for (const auto& e : target->Exceptions)
        if (!master->Exceptions.Find(e.key)) gone.push_back(e.obj.get());
    for (TDbObj* x : gone) {
        heading.Write();
        x->DropDependDef();
    }
}

// ---- events

std::string TEvtSdlData::Def() const {
    // Quoting rules belong to the event; a schedule with no event writes its name as it stands.
    auto q = [this](const std::string& n) { return Event ? Event->QuoteIdent(n) : n; };
    std::string r = "SCHEDULE";
    if (!SchedName.empty()) r += " " + q(SchedName);
    // BETWEEN needs both times. A start alone gives START TIME, and an end alone writes nothing.
    if (!StartTime.empty() && !EndTime.empty()) r += " BETWEEN " + QuotedStr(StartTime) + " AND " + QuotedStr(EndTime);
    else if (!StartTime.empty()) r += " START TIME " + QuotedStr(StartTime);
    // Only the largest unit that is set gets written: EveryHours 1 with EveryMinutes 30 gives
    // EVERY 1 HOURS.
    if (EveryHours) r += " EVERY " + std::to_string(EveryHours) + " HOURS";
    else if (EveryMinutes) r += " EVERY " + std::to_string(EveryMinutes) + " MINUTES";
    else if (EverySeconds) r += " EVERY " + std::to_string(EverySeconds) + " SECONDS";
    // Day 0 sits in the top bit and is written first; the loop reads bits 0 to 30 as days 1 to 31.
    // For example, 0x80004001 has bits 31, 0 and 14 set and gives ON(0, 1, 15). With no bit set
    // the clause is left out.
    if (Days) {
        std::string days;
        if (Days & 0x80000000u) days = "0";
        for (int d = 1; d <= 31; ++d)
            if (Days & (1u << (d - 1))) days += (days.empty() ? "" : ", ") + std::to_string(d);
        r += " ON(" + days + ")";
    }
    if (!StartDate.empty()) r += " START DATE " + QuotedStr(StartDate);
    return r;
}

TEvtSdlData* TEvtData::AddSchedule() {
    // The event owns the schedule and the caller gets a borrowed pointer. It stays valid when more
    // schedules are added, because the vector moves the owning pointers and not the objects.
    Schedules.push_back(std::make_unique<TEvtSdlData>());
    Schedules.back()->Event = this;
    return Schedules.back().get();
}

std::string TEvtData::Def() const {
    std::string r = "CREATE EVENT " + QuoteIdent(GetObjName());
    if (!EventType.empty()) r += "\r\n TYPE " + EventType;
    if (!Condition.empty()) r += "\r\n WHERE " + Condition;
    // The schedules form one comma-separated list, each on its own line.
    for (size_t i = 0; i < Schedules.size(); ++i) r += (i ? ",\r\n " : "\r\n ") + Schedules[i]->Def();
    r += std::string("\r\n ") + (Enabled ? "ENABLE" : "DISABLE");
    if (!Location.empty()) r += " AT " + Location;
    if (!Body.empty()) r += "\r\nHANDLER\r\n" + Body;
    return r;
}

std::string TEvtData::DropDef() const { return "DROP EVENT " + QuoteIdent(GetObjName()); }

namespace {
// A missing model gives an empty list, so the event steps need no null check of their own.
std::vector<TEvtData*> Events(TCustomObjs* m) {
    std::vector<TEvtData*> r;
    if (m)
        for (const auto& e : m->Events)
            if (auto* x = dynamic_cast<TEvtData*>(e.obj.get())) r.push_back(x);
    return r;
}
}  // namespace

void GenScriptEvtCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TStepHeading heading(exec, "/* Create event... */");
    for (TEvtData* m : Events(cmp.GetMObjs())) {
        if (m->RefObj && m->GetObjCreated()) continue;
        heading.Write();
        m->CreateDependDef();
        if (InCmpSet(cmp.GetCompareObjects(), coDescription) && !m->Description.empty() && exec) exec->AddDescription(m);
    }
}

void GenScriptEvtAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TStepHeading heading(exec, "/* Alter event... */");
    for (TEvtData* m : Events(cmp.GetMObjs())) {
        TDbObj* t = m->RefObj;
        if (!t) continue;
        if (t->Def() != m->Def()) {
            heading.Write();
            // The old event goes first because the new one normally has the same name.
            t->DropDependDef();
            m->CreateDependDef();
        }
        if (InCmpSet(cmp.GetCompareObjects(), coDescription) && m->Description != t->Description && exec)
            exec->AddDescription(m);
    }
}

void GenScriptEvtDrop(TCustomDBComparer& cmp) {
    TStepHeading heading(cmp.GetSQLExec(), "/* Drop event... */");
    // An event with a counterpart stays, and so does one no longer marked as created, which would
    // otherwise be dropped twice.
    for (TEvtData* t : Events(cmp.GetTObjs()))
        if (!t->RefObj && t->GetObjCreated()) {
            heading.Write();
            t->DropDependDef();
        }
}

}  // namespace qx::dbc
