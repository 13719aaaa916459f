// Triggers and their steps: header and body are compared together; a changed
// header drops and creates the trigger, a changed body alone is altered in
// place. A trigger emptied while what it uses changes gets its body back in
// the alter step.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "dbcClasses.h"

namespace qx::dbc {

enum TBefAftType : uint8_t { baUnknown, baBefore, baAfter, baResolve, baFor, baInsteadOf };
enum TInsUpdDelType : uint8_t { iudUnknown, iudInsert, iudUpdate, iudDelete, iudInsUpd };
using TInsUpdDelSet = uint8_t;  // bit n: the event of ordinal n
constexpr TInsUpdDelSet IudBit(TInsUpdDelType t) { return TInsUpdDelSet(1u << t); }

// One Firebird trigger type code with its timing, events and text.
struct TTrgType {
    int64_t Code;
    TBefAftType Timing;
    TInsUpdDelSet Events;
    const char* Text;
};
// The single- and multi-event codes of table and view triggers.
extern const TTrgType TrgTypes[14];

class TTrgData : public TDbObj {
public:
    explicit TTrgData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcTrigger; }
    std::string ClassName() const override { return "TTrgData"; }

    void SetObjCreated(bool value) override { TDbObj::SetObjCreated(value); }
    std::string Def() const override;
    void DropDependDef() override { TDbObj::DropDependDef(); }
    void DoBeforeDrop() override;
    void DoAfterDrop() override;
    std::string DropDef() const override;
    // ALTER TRIGGER with the current body.
    std::string AlterDef() const override;
    std::string SourceDef() const override;

    // Stores the owner's name and looks the owner up (a table, then a view).
    void SetOwnName(const std::string& name);
    void Assign(const TTrgData& source);
    // Firebird timing and events ("BEFORE INSERT OR UPDATE").
    std::string TrgTypStr() const;
    // The header of the model's engine.
    std::string HeaderDef() const;
    // The body that compiles and does nothing.
    std::string EmptyBody() const;
    // The definition with the empty body: equal for two triggers whose headers are.
    std::string EmptyDef() const;
    // On a created trigger with a body: empties it in the target, marks the
    // master's trigger for restore and writes the ALTER.
    void AssignEmptyBody();
    void SetRestoreBody(bool value);

    std::string OwnName;          // table or view; "DATABASE" for a database or DDL trigger
    TDbObj* OwnObj = nullptr;     // not owned
    bool RestoreBody = false;
    std::string SourceBody;       // the full body, kept while Body is emptied
    std::string CreatedBody;      // the body this script created it with
    bool Active = true;
    TBefAftType Timing = baUnknown;
    TInsUpdDelSet Events = 0;
    int Order = 0;                // POSITION; Sybase ASA ORDER
    int64_t TypeCode = 0;         // Firebird 3 DDL-trigger codes need 64 bits
    TStrings UpdateColumns;       // UPDATE OF
    std::string NewName, OldName, RemoteName, NewTableName, OldTableName, ParentName;  // REFERENCING
    std::string WhenClause;
    bool ForEachRow = false, ForEachStatement = false;
    std::string Mode;             // DB2 MODE
    uint8_t TriggerForm = 0;      // 1: Sybase ASA ON table FOR events
    bool WithAppend = false, NotForReplication = false;
    std::string DatabaseEvent;    // ON event of a database trigger, the events of a DDL trigger
};

// SQL Server: a trigger on the database or the server, not on a table.
bool IsDatabaseTrigger(const TTrgData& t);

// The events in order (insert, update, delete), each written by word, joined by sep.
std::string EventList(TInsUpdDelSet events, const std::string& sep,
                      const std::function<std::string(TInsUpdDelType)>& word);
// "INSERT", "UPDATE" or "DELETE".
std::string EventWord(TInsUpdDelType t);
// The events joined by " OR ".
std::string EventsOr(TInsUpdDelSet events);

void GenScriptTrigCreate(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects);
void GenScriptTrigAlter(TCustomDBComparer& cmp);
void GenScriptDropTrgEmpty(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects);
void GenScriptTrigDrop(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects);

}  // namespace qx::dbc
