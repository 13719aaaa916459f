// Firebird/InterBase exceptions and Sybase ASA events with their steps.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbcClasses.h"

namespace qx::dbc {

class TExcData : public TDbObj {
public:
    explicit TExcData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcException; }
    std::string ClassName() const override { return "TExcData"; }
    std::string Def() const override;
    std::string AlterDef() const override;
    std::string Message;
};

class TEvtData;

// One schedule of an event.
class TEvtSdlData {
public:
    std::string Def() const;
    TEvtData* Event = nullptr;
    std::string SchedName, StartTime, EndTime, StartDate;
    int EveryHours = 0, EveryMinutes = 0, EverySeconds = 0;
    uint32_t Days = 0;  // bit i-1: day i of the month; the top bit: day 0
};

class TEvtData : public TDbObj {
public:
    explicit TEvtData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcEvent; }
    std::string ClassName() const override { return "TEvtData"; }
    std::string Def() const override;
    std::string DropDef() const override;
    TEvtSdlData* AddSchedule();
    std::vector<std::unique_ptr<TEvtSdlData>> Schedules;
    std::string EventType, Condition, Location;
    bool Enabled = true;
};

// Exception steps pair by key in the two models' lists.
void GenScriptExptCreate(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects);
void GenScriptExptAlter(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects);
void GenScriptExptDrop(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects);
void GenScriptEvtCreate(TCustomDBComparer& cmp);
void GenScriptEvtAlter(TCustomDBComparer& cmp);
void GenScriptEvtDrop(TCustomDBComparer& cmp);

}  // namespace qx::dbc
