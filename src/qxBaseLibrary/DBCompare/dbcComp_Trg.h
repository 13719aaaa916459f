// Triggers: the parts that the dependency steps use (the empty body, emptying
// a body in the target and marking the master's trigger for restore).
#pragma once
#include <string>

#include "dbcClasses.h"

namespace qx::dbc {

enum TBefAftType : uint8_t { baUnknown, baBefore, baAfter, baResolve, baFor, baInsteadOf };
enum TInsUpdDelType : uint8_t { iudUnknown, iudInsert, iudUpdate, iudDelete, iudInsUpd };
using TInsUpdDelSet = uint8_t;  // bit n: the event of ordinal n
constexpr TInsUpdDelSet IudBit(TInsUpdDelType t) { return TInsUpdDelSet(1u << t); }

class TTrgData : public TDbObj {
public:
    explicit TTrgData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcTrigger; }
    std::string ClassName() const override { return "TTrgData"; }
    // ALTER TRIGGER with the current body.
    std::string AlterDef() const override;
    // The body that compiles and does nothing.
    std::string EmptyBody() const;
    // On a created trigger with a body: empties it in the target, marks the
    // master's trigger for restore and writes the ALTER.
    void AssignEmptyBody();
    void SetRestoreBody(bool value);

    std::string OwnName;          // table or view; "DATABASE" for a database or DDL trigger
    TDbObj* OwnObj = nullptr;     // not owned
    TBefAftType Timing = baUnknown;
    TInsUpdDelSet Events = 0;
    bool Active = true;
    int Order = 0;                // POSITION
    int64_t TypeCode = 0;
    std::string DatabaseEvent;    // ON event of a database trigger, the events of a DDL trigger
    bool RestoreBody = false;
    std::string CreatedBody;      // the body this script created it with
    std::string SourceBody;       // the full body, kept while Body is emptied
};

}  // namespace qx::dbc
