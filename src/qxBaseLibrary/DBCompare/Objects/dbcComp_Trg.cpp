#include "dbcComp_Trg.h"

#include "dbcComp_Prc.h"
#include "dbcComp_Tbl.h"
#include "dbcComp_Viw.h"
#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

namespace {
const char* const CRLF = "\r\n";
constexpr TInsUpdDelSet I = IudBit(iudInsert), U = IudBit(iudUpdate), D = IudBit(iudDelete);

// The events in order, each written by `word`, joined by `sep`.
std::string EventList(TInsUpdDelSet events, const std::string& sep,
                      const std::function<std::string(TInsUpdDelType)>& word) {
    std::string r;
    for (TInsUpdDelType t : {iudInsert, iudUpdate, iudDelete})
        if (events & IudBit(t)) r += (r.empty() ? "" : sep) + word(t);
    return r;
}

std::string EventWord(TInsUpdDelType t) {
    return t == iudInsert ? "INSERT" : t == iudUpdate ? "UPDATE" : "DELETE";
}
}  // namespace

bool IsDatabaseTrigger(const TTrgData& t) { return t.OwnName == "DATABASE" || t.OwnName == "ALL SERVER"; }

const TTrgType TrgTypes[14] = {
    {1, baBefore, I, "BEFORE INSERT"},
    {2, baAfter, I, "AFTER INSERT"},
    {3, baBefore, U, "BEFORE UPDATE"},
    {4, baAfter, U, "AFTER UPDATE"},
    {5, baBefore, D, "BEFORE DELETE"},
    {6, baAfter, D, "AFTER DELETE"},
    {17, baBefore, TInsUpdDelSet(I | U), "BEFORE INSERT OR UPDATE"},
    {18, baAfter, TInsUpdDelSet(I | U), "AFTER INSERT OR UPDATE"},
    {25, baBefore, TInsUpdDelSet(I | D), "BEFORE INSERT OR DELETE"},
    {26, baAfter, TInsUpdDelSet(I | D), "AFTER INSERT OR DELETE"},
    {27, baBefore, TInsUpdDelSet(U | D), "BEFORE UPDATE OR DELETE"},
    {28, baAfter, TInsUpdDelSet(U | D), "AFTER UPDATE OR DELETE"},
    {113, baBefore, TInsUpdDelSet(I | U | D), "BEFORE INSERT OR UPDATE OR DELETE"},
    {114, baAfter, TInsUpdDelSet(I | U | D), "AFTER INSERT OR UPDATE OR DELETE"},
};

void TTrgData::SetOwnName(const std::string& name) {
    if (name != OwnName || !OwnObj) {
        OwnObj = nullptr;
        if (Objs) {
            const std::string key = GetDatabaseType() == dbSybaseASA && !OwnerName.empty() ? OwnerName + "." + name
                                                                                            : Objs->KeyOf(GetSchema(), name);
            OwnObj = Objs->Tables.Find(key);
            if (!OwnObj) OwnObj = Objs->Views.Find(key);
        }
    }
    OwnName = name;
}

void TTrgData::Assign(const TTrgData& s) {
    KindCode = s.KindCode;
    SetObjName(s.GetObjName());
    SetOwnName(s.OwnName);
    SourceBody = s.SourceBody;
    TypeCode = s.TypeCode;
    Body = s.Body;
    Active = s.Active;
    Timing = s.Timing;
    Events = s.Events;
    Order = s.Order;
    Description = s.Description;
}

std::string TTrgData::TrgTypStr() const {
    if (IsDatabaseTrigger(*this)) {
        if (Timing == baBefore || Timing == baAfter)  // a DDL trigger
            return std::string(Timing == baBefore ? "BEFORE " : "AFTER ") + DatabaseEvent + CRLF;
        return "ON " + DatabaseEvent + CRLF;
    }
    static const char* const words[] = {"", "INSERT", "UPDATE", "DELETE"};
    std::string r = TypeCode % 2 != 0 ? "BEFORE " : "AFTER ";
    const int64_t c = TypeCode + 1;
    const int e1 = int((c >> 1) & 3), e2 = int((c >> 3) & 3), e3 = int((c >> 5) & 3);
    r += words[e1];
    if (e2) r += std::string(" OR ") + words[e2];
    if (e3) r += std::string(" OR ") + words[e3];
    return r;
}

std::string TTrgData::Ib_HeaderDef() const {
    std::string r = "CREATE TRIGGER " + QuoteIdent(GetObjName());
    r += IsDatabaseTrigger(*this) ? std::string(CRLF) : " FOR " + QuoteIdent(OwnName) + CRLF;
    r += std::string(Active ? "ACTIVE " : "INACTIVE ") + TrgTypStr() + " POSITION " + std::to_string(Order) + " " + CRLF;
    return r;
}

std::string TTrgData::ASAHeaderDef() const {
    const std::string owner = OwnerName.empty() ? std::string() : QuoteIdent(OwnerName) + ".";
    std::string r = std::string("CREATE TRIGGER ") + CRLF + QuoteIdent(GetObjName()) + " ";
    if (TriggerForm == 1) {
        r += "ON " + owner + QuoteIdent(OwnName) + CRLF + "  FOR " +
             EventList(Events, ", ", EventWord) + CRLF + "  AS" + CRLF;
        return r;
    }
    r += Timing == baBefore ? "BEFORE " : "AFTER ";
    r += EventList(Events, ", ", [this](TInsUpdDelType t) {
        std::string w = EventWord(t);
        if (t == iudUpdate && !UpdateColumns.empty()) {
            w += " OF";
            for (size_t i = 0; i < UpdateColumns.size(); ++i) w += std::string(i ? ", " : " ") + QuoteIdent(UpdateColumns[i]);
        }
        return w;
    });
    if (Order != 0) r += " ORDER " + std::to_string(Order);
    r += std::string(" ON") + CRLF + owner + QuoteIdent(OwnName) + CRLF;
    if (!OldName.empty() || !NewName.empty() || !RemoteName.empty()) {
        r += "REFERENCING";
        if (!OldName.empty()) r += " OLD AS " + OldName;
        if (!NewName.empty()) r += " NEW AS " + NewName;
        if (!RemoteName.empty()) r += " REMOTE AS " + RemoteName;
        r += CRLF;
    }
    if (ForEachRow) r += std::string("FOR EACH ROW") + CRLF;
    if (ForEachStatement) r += std::string("FOR EACH STATEMENT") + CRLF;
    return r;
}

std::string TTrgData::MSSQLHeaderDef(bool forAlter) const {
    std::string r = std::string(forAlter ? "ALTER " : "CREATE ") + "TRIGGER ";
    std::string events;
    if (IsDatabaseTrigger(*this)) {
        r += QuoteIdent(GetObjName()) + " ON " + OwnName;
        events = DatabaseEvent;
    } else {
        r += GetObjFullName() + " ON " + (GetSchema().empty() ? std::string() : QuoteIdent(GetSchema()) + ".") +
             QuoteIdent(OwnName);
        events = EventList(Events, ", ", EventWord);
    }
    r += CRLF;
    r += Timing == baAfter ? " AFTER " : Timing == baInsteadOf ? " INSTEAD OF " : " FOR ";
    r += events + CRLF;
    if (WithAppend) r += std::string(" WITH APPEND") + CRLF;
    if (NotForReplication) r += std::string(" NOT FOR REPLICATION") + CRLF;
    return r + " AS" + CRLF;
}

std::string TTrgData::OracleHeaderDef() const {
    const std::string schema = GetSchema().empty() ? std::string() : QuoteIdent(GetSchema()) + ".";
    std::string r = "CREATE OR REPLACE TRIGGER " + schema + QuoteIdent(GetObjName()) + CRLF;
    r += Timing == baBefore ? "  BEFORE " : Timing == baInsteadOf ? "  INSTEAD OF " : "  AFTER ";
    std::string ev;
    if (Events & I) ev += "INSERT OR ";
    if (Events & U) {
        ev += "UPDATE ";
        if (!UpdateColumns.empty()) {
            ev += " OF ";
            for (size_t i = 0; i < UpdateColumns.size(); ++i) ev += (i ? ", " : "") + QuoteIdent(UpdateColumns[i]);
            ev += " ";
        }
        ev += "OR ";
    }
    if (Events & D) ev += "DELETE OR ";
    if (ev.size() >= 4) ev.erase(ev.size() - 4);
    r += ev + " ON " + schema + QuoteIdent(OwnName) + CRLF;
    if (!NewName.empty() || !OldName.empty() || !ParentName.empty()) {
        r += "  REFERENCING";
        if (!NewName.empty()) r += " NEW AS " + NewName;
        if (!OldName.empty()) r += " OLD AS " + OldName;
        if (!ParentName.empty()) r += " PARENT AS " + ParentName;
        r += CRLF;
    }
    if (ForEachRow) r += std::string("  FOR EACH ROW") + CRLF;
    if (ForEachStatement) r += std::string("  FOR EACH STATEMENT") + CRLF;
    if (!WhenClause.empty()) r += "  WHEN " + WhenClause + CRLF;
    return r;
}

namespace {
std::string PgEvents(TInsUpdDelSet events) {
    std::string ev;
    if (events & I) ev += "INSERT OR ";
    if (events & U) ev += "UPDATE OR ";
    if (events & D) ev += "DELETE OR ";
    if (ev.size() >= 4) ev.erase(ev.size() - 4);
    return ev;
}
}  // namespace

std::string TTrgData::PGHeaderDef() const {
    std::string r = "CREATE TRIGGER " + QuoteIdent(GetObjName()) + CRLF;
    r += std::string(Timing == baBefore ? "  BEFORE" : Timing == baInsteadOf ? "  INSTEAD OF" : "  AFTER") + " ";
    std::string ev = PgEvents(Events & ~kPgTruncateEvent);
    if (!UpdateColumns.empty()) {
        std::string cols;
        for (const auto& c : UpdateColumns) cols += (cols.empty() ? "" : ", ") + QuoteIdent(c);
        const size_t at = ev.find("UPDATE");
        if (at != std::string::npos) ev.insert(at + 6, " OF " + cols);
    }
    if (Events & kPgTruncateEvent) ev += ev.empty() ? "TRUNCATE" : " OR TRUNCATE";
    r += ev + CRLF;
    r += "  ON " + QuoteIdent(GetSchema()) + "." + QuoteIdent(OwnName) + CRLF;
    if (ForEachRow) r += std::string("  FOR EACH ROW") + CRLF;
    if (ForEachStatement) r += std::string("  FOR EACH STATEMENT") + CRLF;
    if (!WhenClause.empty()) r += "  WHEN " + WhenClause + CRLF;
    return r;
}

std::string TTrgData::DB2HeaderDef() const {
    const std::string schema = GetSchema().empty() ? std::string() : QuoteIdent(GetSchema()) + ".";
    std::string r = "CREATE TRIGGER " + schema + QuoteIdent(GetObjName()) + CRLF;
    r += std::string(Timing == baBefore ? "  NO CASCADE BEFORE" : "  AFTER") + " " + PgEvents(Events);
    if (!UpdateColumns.empty()) r += " OF " + JoinLines(UpdateColumns, ", ");
    r += " ON " + schema + QuoteIdent(OwnName) + CRLF;
    if (!NewName.empty() || !OldName.empty() || !NewTableName.empty() || !OldTableName.empty()) {
        r += std::string("  REFERENCING") + CRLF;
        if (!NewName.empty()) r += "  NEW AS " + NewName + CRLF;
        if (!OldName.empty()) r += "  OLD AS " + OldName + CRLF;
        if (!NewTableName.empty()) r += "  NEW_TABLE AS " + NewTableName + CRLF;
        if (!OldTableName.empty()) r += "  OLD_TABLE AS " + OldTableName + CRLF;
    }
    if (ForEachRow) r += "  FOR EACH ROW";
    if (ForEachStatement) r += "  FOR EACH STATEMENT";
    if (!Mode.empty()) r += " MODE " + Mode + CRLF;
    else if (ForEachRow || ForEachStatement) r += CRLF;
    if (!WhenClause.empty()) r += "  WHEN " + WhenClause + CRLF;
    return r;
}

std::string TTrgData::HeaderDef() const { return ScriptWriter(GetDatabaseType()).TriggerHeader(*this); }

std::string TTrgData::Def() const {
    const TDatabaseType e = GetDatabaseType();
    if ((e == dbMSSQL || e == dbSybaseASE) && Body.empty()) return Source;
    return HeaderDef() + Body;
}

std::string TTrgData::SourceDef() const {
    return HeaderDef() + (SourceBody.empty() ? Body : SourceBody);
}

std::string TTrgData::AlterDef() const {
    if (GetDatabaseType() == dbMSSQL) return MSSQLHeaderDef(true) + Body;
    if (GetDatabaseType() == dbPostgreSQL) return "CREATE OR REPLACE " + Def().substr(7);
    return "ALTER TRIGGER " + QuoteIdent(GetObjName()) + CRLF + Body;
}

std::string TTrgData::EmptyBody() const {
    // a PostgreSQL trigger only names its function: there is no body to empty
    if (GetDatabaseType() == dbPostgreSQL) return Body;
    if (GetDatabaseType() == dbMSSQL) return std::string(" declare @i integer;") + CRLF + "begin set @i = 0; end";
    return std::string(" AS Declare variable I integer;") + CRLF + "BEGIN I = 0; END";
}

std::string TTrgData::EmptyDef() const {
    const TDatabaseType e = GetDatabaseType();
    if ((e == dbMSSQL || e == dbSybaseASE) && Body.empty()) return Source;
    return HeaderDef() + EmptyBody();
}

std::string TTrgData::DropDef() const { return ScriptWriter(GetDatabaseType()).TriggerDrop(*this); }

void TTrgData::SetRestoreBody(bool value) {
    RestoreBody = value;
    if (auto* twin = dynamic_cast<TTrgData*>(RefObj)) twin->RestoreBody = value;
}

void TTrgData::AssignEmptyBody() {
    if (!GetObjCreated() || Body == EmptyBody()) return;
    if (SourceBody.empty()) SourceBody = Body;
    Body = EmptyBody();
    for (auto& l : DependsOn) l->Active = false;
    if (TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr)
        if (auto* m = dynamic_cast<TTrgData*>(master->Triggers.Find(GetObjName()))) m->SetRestoreBody(true);
    if (TCustomSQLExec* exec = GetSQLExec()) exec->Add(AlterDef(), stTrigger, GetObjName(), dboTrigger, odbAlter);
}

// The other triggers of this trigger's view give up their bodies first.
void TTrgData::DoBeforeDrop() {
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    if (TDbObj* view = target ? target->Views.Find(target->KeyOf(GetSchema(), OwnName)) : nullptr)
        for (auto& l : view->UsedBy) {
            auto* other = dynamic_cast<TTrgData*>(l->DependObj);
            if (!l->Active || !other || other == this || !other->GetObjCreated() || other->Body == other->EmptyBody())
                continue;
            other->AssignEmptyBody();
            l->Active = false;
        }
    TDbObj::DoBeforeDrop();
}

void TTrgData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    ForgetGrantsOf(*this);
}

// ---------------------------------------------------------------- steps

void GenScriptDropTrgEmpty(TCustomObjs*, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType) {
    if (!target) return;
    for (TTrgData* t : ObjectsOf<TTrgData>(target->Triggers)) {
        if (t->RefObj || !dynamic_cast<TViwData*>(t->OwnObj)) continue;
        if (Trim(t->Body) == Trim(t->EmptyBody())) continue;
        if (t->SourceBody.empty()) t->SourceBody = t->Body;
        t->Body = t->EmptyBody();
        AddStepComment(exec, target->GetDatabaseType(), "Empty trigger body before drop...");
        if (exec) exec->Add(t->AlterDef(), stTrigger, t->GetObjName(), dboTrigger, odbEmptyDrop);
    }
}

void GenScriptTrigDrop(TCustomObjs*, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType) {
    if (!target) return;
    TStepHeading heading(exec, GenCommentText(target->GetDatabaseType(), "Drop Trigger..."));
    for (TTrgData* t : ObjectsOf<TTrgData>(target->Triggers))
        if (!t->RefObj && t->GetObjCreated()) {
            heading.Write();
            t->DropDependDef();
        }
}

void GenScriptTrigCreate(TCustomObjs* master, TCustomObjs*, TCustomSQLExec* exec, TCmpObjSetType objects) {
    if (!master) return;
    const TDatabaseType e = master->GetDatabaseType();
    TStepHeading heading(exec, GenCommentText(e, "Create trigger..."));
    for (TTrgData* m : ObjectsOf<TTrgData>(master->Triggers)) {
        if (m->RefObj || m->GetObjCreated()) continue;
        heading.Write();
        m->CreateDependDef();
        if (!exec || !InCmpSet(objects, coDescription) || m->Description.empty()) continue;
        if (e == dbSybaseASA)
            exec->Add("COMMENT ON TRIGGER " + m->GetObjName() + " IS " + QuotedStr(m->Description), stStatement,
                      m->GetObjName(), dboTrigger, odbDescription);
        else if (e == dbInterBase)
            exec->AddDescription(m);
    }
}

void GenScriptTrigAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!exec || !master) return;
    const TDatabaseType e = cmp.DatabaseType;
    const bool descriptions = InCmpSet(cmp.GetCompareObjects(), coDescription);
    const bool inPlace = e == dbInterBase && cmp.Options.IB->GetServerVersion() >= st_InterBase_6x;
    for (TTrgData* M : ObjectsOf<TTrgData>(master->Triggers)) {
        auto* T = dynamic_cast<TTrgData*>(M->RefObj);
        bool work = false;
        if (T) {
            const bool differ = T->Def() != M->Def();
            if (differ) AddStepComment(exec, e, "Alter exist trigger...");
            work = differ || M->RestoreBody;
        } else if (M->GetObjCreated() && M->CreatedBody != M->Body) {
            AddStepComment(exec, e, "Alter created trigger...");
            work = true;
        }
        if (!work) {
            if (T && descriptions && M->Description != T->Description) exec->AddDescription(M);
            continue;
        }
        if (T && T->EmptyDef() != M->EmptyDef()) {
            T->DropDependDef();
            M->CreateDependDef();
        } else if (inPlace) {
            if (!T || T->Body != M->Body || M->RestoreBody) {
                M->DoBeforeCreate();
                exec->Add(M->AlterDef(), stTrigger, M->GetObjName(), dboTrigger, odbAlter);
                M->DoAfterCreate();
                if (T) T->Body = M->Body;
            }
        } else {
            if (T) T->DropDependDef();
            M->DoBeforeCreate();
            if (M->GetObjCreated()) {
                exec->Add(M->AlterDef(), stTrigger, M->GetObjName(), dboTrigger, odbCreate);
            } else {
                exec->Add(M->Def(), stTrigger, M->GetObjName(), dboTrigger, odbCreate);
                M->DoAfterCreate();
            }
        }
        M->SetRestoreBody(false);
        if (descriptions && !M->Description.empty()) exec->AddDescription(M);
    }
}

}  // namespace qx::dbc
