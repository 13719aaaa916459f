/*
 * Holds the object model of a database and turns differences into an ordered script. Objects live
 * in the sorted lists of a TCustomObjs and are joined by paired DependsOn and UsedBy links;
 * creating or dropping one walks those links first and adds statements to a TCustomSQLExec. The
 * Active flag of a link and the ObjCreated flag of an object are the shared state that keeps this
 * walk from repeating work. Extractors fill a model through its TCustomDBStructure, and
 * TCustomDBComparer pairs a master with a target model. These components watch each other's
 * lifetime through free notifications, so a pointer to a destroyed partner is set to null.
 */
#include "dbcClasses.h"

#include "dbcEngine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <istream>

#include "dbcKinds.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

// The TCustomObjs constructor copies these defaults into its connection options, so a change
// reaches only models built afterwards.
std::string DefaultModelUser = "SYSDBA";
std::string DefaultModelPassword = "fjordwick";
bool AddToLogSwitch = false;

// ---------------------------------------------------------------- components

TDbcComponent::~TDbcComponent() {
    // Works on a copy because a partner's Notification may change the lists. Each partner forgets
    // this component before it is told. By now the derived parts are already destroyed, so a
    // receiver may compare the pointer but must not use the object behind it.
    auto partners = notified_;
    notified_.clear();
    for (TDbcComponent* c : partners) {
        auto& v = c->notified_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        c->Notification(this, opRemove);
    }
}

// Registration is mutual: whichever of the two dies first tells the other. Repeating it has no
// effect, since both lists are searched before anything is added, and a component never registers
// with itself.
void TDbcComponent::FreeNotification(TDbcComponent* other) {
    if (!other || other == this) return;
    if (std::find(notified_.begin(), notified_.end(), other) == notified_.end()) notified_.push_back(other);
    auto& v = other->notified_;
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

// Ends the link in both directions. Registrations are not counted, so one removal is enough
// however often FreeNotification was called for the pair.
void TDbcComponent::RemoveFreeNotification(TDbcComponent* other) {
    if (!other) return;
    notified_.erase(std::remove(notified_.begin(), notified_.end(), other), notified_.end());
    auto& v = other->notified_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void TDbcComponent::Notification(TDbcComponent*, TOperation) {}

// ---------------------------------------------------------------- helpers

TDbObject DbObjectOfKind(const TDbObj& o) {
    switch (o.KindCode) {
        case kcDomain: return dboDomain;
        case kcTable: return dboTable;
        case kcField: return dboField;
        case kcView: return dboView;
        case kcIndex: return dboIndex;
        case kcProcedure: return dboProcedure;
        case kcTrigger: return dboTrigger;
        case kcGenerator: return dboGenerator;
        case kcException: return dboException;
        case kcFunction: return dboFunction;
        case kcRole: return dboRole;
        case kcGrant: return dboGrant;
        case kcRule: return dboRule;
        case kcDefault: return dboDefault;
        case kcPackage: return dboPackage;
        default: break;
    }
    // Constraints are told apart by CtType, since the kind codes above do not cover them.
    if (auto* c = dynamic_cast<const TCtrData*>(&o)) {
        switch (c->CtType) {
            case ctPKey: return dboPKey;
            case ctUnique: return dboUnique;
            case ctFKey: return dboFKey;
            case ctCheck: return dboCheck;
            case ctDefault: return dboCtrDefault;
            default: break;
        }
    }
    return dboUnknown;
}

namespace {

// Answers null for a null pointer as well as for other types, so callers can pass a link's
// DependObj without testing it first.
const TFldData* AsColumn(const TDbObj* o) { return dynamic_cast<const TFldData*>(o); }

}  // namespace

// ---------------------------------------------------------------- TDbObj

TDbObj::TDbObj(TCustomObjs* objs) : Objs(objs) {}

TDbObj::~TDbObj() {
    // The links in other objects hold plain pointers to this one, so they have to go before the
    // object does.
    DetachFromOthers();
    ObjName_.clear();
}

void TDbObj::DetachFromOthers() {
    auto dropReverse = [this](std::vector<std::unique_ptr<TDependObj>>& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const std::unique_ptr<TDependObj>& l) { return l->DependObj == this; }),
                   list.end());
    };
    // Removes the mirror entry each partner holds for this object; its own lists are left as they
    // are. A link to itself is skipped because erasing from the list being walked would break the
    // loop.
    for (auto& l : DependsOn)
        if (l->DependObj && l->DependObj != this) dropReverse(l->DependObj->UsedBy);
    for (auto& l : UsedBy)
        if (l->DependObj && l->DependObj != this) dropReverse(l->DependObj->DependsOn);
    // The counterpart is released only if it still points back here; it may have been paired with
    // another object since.
    if (RefObj && RefObj->RefObj == this) RefObj->RefObj = nullptr;
    RefObj = nullptr;
}

// Drops only this side's entries. The mirror entries in other stay, unlike in DetachFromOthers,
// which clears the partners' side.
void TDbObj::ClearLinksTo(const TDbObj* other) {
    auto drop = [other](std::vector<std::unique_ptr<TDependObj>>& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [other](const std::unique_ptr<TDependObj>& l) { return l->DependObj == other; }),
                   list.end());
    };
    drop(DependsOn);
    drop(UsedBy);
}

void TDbObj::SetObjCreated(bool value) {
    ObjCreated = value;
    // Writes the counterpart's field directly. Calling its setter would bounce back and forth
    // between two objects that reference each other.
    if (RefObj) RefObj->ObjCreated = value;
}

std::string TDbObj::GetCaption() const {
    // A nameless object is shown by its system name or, failing that, by its whole definition.
    if (ObjName_.empty()) return SysName.empty() ? Def() : SysName;
    return ScriptWriter(GetDatabaseType()).ObjectCaption(*this);
}

std::string TDbObj::GenComment(const std::string& text) const {
    return ScriptWriter(GetDatabaseType()).Comment(text);
}

std::string TDbObj::QuoteIdent(const std::string& name) const {
    if (!Objs) return name;
    return ScriptWriter(Objs->GetDatabaseType()).ModelQuoteIdent(*Objs, name);
}

// Joins name parts into a key from which the parts stay distinguishable. A part containing a dot
// or a quote is wrapped in quotes with inner quotes doubled: {dbo, a.b} gives dbo."a.b", which
// cannot be mistaken for the three parts dbo, a and b.
std::string KeyJoin(std::initializer_list<std::string> parts) {
    std::string r;
    for (const std::string& p : parts) {
        // The dot depends on the text so far, so empty leading parts leave no trace: an empty part
        // followed by x gives just x, while x followed by an empty part gives "x.".
        if (!r.empty()) r += '.';
        if (p.find_first_of(".\"") == std::string::npos) {
            r += p;
            continue;
        }
        r += '"';
        for (char c : p) r += c == '"' ? std::string("\"\"") : std::string(1, c);
        r += '"';
    }
    return r;
}

std::string TCustomObjs::KeyOf(const std::string& schema, const std::string& name) const {
    if (!ScriptWriter(DatabaseType).KeysWithSchema()) return name;
    // An empty schema is replaced by the engine's default one, so an object named with the default
    // schema and one named without any get the same key.
    return KeyJoin({schema.empty() ? EngineDescriptor(DatabaseType).DefaultSchema : schema, name});
}

std::string TDbObj::ObjKeyDef() const { return ScriptWriter(GetDatabaseType()).ObjectKey(*this); }

TDatabaseType TDbObj::GetDatabaseType() const { return Objs ? Objs->GetDatabaseType() : dbAbstract; }

std::string TDbObj::GetObjFullName() const {
    return ScriptWriter(GetDatabaseType()).ObjectFullName(*this);
}

// An object without a model counts as taking part in every comparison, but it has no executor, so
// CreateDependDef writes nothing for it.
TCmpObjSetType TDbObj::GetCompareObjects() const { return Objs ? Objs->CompareObjects : kCmpAllObjects; }
TCustomSQLExec* TDbObj::GetSQLExec() const { return Objs ? Objs->SQLExec : nullptr; }

TUpdateDescriptionType TDbObj::GetUpdateDescriptionType() const {
    return Objs ? ScriptWriter(Objs->GetDatabaseType()).DescriptionMode(*Objs) : udDescribe;
}

// True while some other object that exists still has an unhandled link to this one. Links already
// switched off and links to itself do not count.
bool TDbObj::UseInActive() const {
    for (const auto& l : UsedBy)
        if (l->Active && l->DependObj && l->DependObj != this && l->DependObj->GetObjCreated()) return true;
    return false;
}

// The counterpart for creation: true while something this object needs, by an active link, has not
// been created yet.
bool TDbObj::UseOfActive() const {
    for (const auto& l : DependsOn)
        if (l->Active && l->DependObj && l->DependObj != this && !l->DependObj->GetObjCreated()) return true;
    return false;
}

void TDbObj::SetObjName(const std::string& value) {
    // The model's engine and settings decide on upper-casing, so the model must be known when the
    // name is set. A list keeps the key it was given on Add; renaming an object that is already
    // listed needs a Rekey before it can be found under the new name.
    if (Objs && ScriptWriter(Objs->GetDatabaseType()).UpperCasesNames(*Objs))
        ObjName_ = UpperCase(value);
    else
        ObjName_ = value;
}

void TDbObj::SetSchema(const std::string& value) {
    if (Objs && ScriptWriter(Objs->GetDatabaseType()).UpperCasesNames(*Objs))
        Schema_ = UpperCase(value);
    else
        Schema_ = value;
}

// Generic create and drop: what the object depends on first, then the object.
void TDbObj::CreateDependDef() {
    if (Refused) return;
    DoBeforeCreate();
    TCustomSQLExec* exec = GetSQLExec();
    // Tested only after DoBeforeCreate, because the walk can come back to this object. If a
    // procedure needs a view that itself calls the procedure, the view's step may add the
    // procedure with an empty body and mark it created; a second create must not follow. Without
    // an executor nothing is written and the object stays not created.
    if (!GetObjCreated() && exec) {
        if (KindCode == kcProcedure) {
            exec->Add(CreateDef(), stProcedure, ObjName_, dboProcedure, odbCreate);
        } else if (auto* trg = dynamic_cast<TTrgData*>(this)) {
            exec->Add(CreateDef(), stTrigger, ObjName_, dboTrigger, odbCreate);
            // Remembers which body the script has written so far. The links of the trigger's users
            // are switched off, so they ask for no further step.
            trg->CreatedBody = Body;
            for (auto& l : UsedBy) l->Active = false;
        } else {
            const TFldData* col = AsColumn(this);
            exec->Add(CreateDef(), stStatement, ObjName_, DbObjectOfKind(*this), odbCreate, col ? col->TableName : "");
            // Some column properties need statements of their own once the column exists; they are
            // filed as alterations under the table's name.
            if (col)
                for (const auto& st : ScriptWriter(GetDatabaseType()).AfterColumnMade(*col, false))
                    exec->Add(st, stStatement, ObjName_, dboField, odbAlter, col->TableName);
            SetObjCreated(true);
        }
        // Descriptions follow the create statement because they refer to an object that must
        // already exist. This generic step covers columns, procedures and procedure parameters,
        // and an empty description gives no statement.
        if (InCmpSet(GetCompareObjects(), coDescription)) {
            if (AsColumn(this) && !Description.empty()) exec->AddDescription(this);
            if (auto* p = dynamic_cast<TPrcData*>(this)) {
                if (!Description.empty()) exec->AddDescription(this);
                for (auto& f : p->InParams)
                    if (!f->Description.empty()) exec->AddDescription(f.get());
                for (auto& f : p->OutParams)
                    if (!f->Description.empty()) exec->AddDescription(f.get());
            }
        }
        SetObjCreated(true);
    }
    DoAfterCreate();
}

void TDbObj::DropDependDef() {
    // Objects that are already gone, held back by Kept or refused are left alone, and so is
    // everything that uses them.
    if (!GetObjCreated() || !Kept.empty() || Refused) return;
    if ((KindCode == kcTable || KindCode == kcGenerator) && Objs) {
        // Tables and generators are dropped only when the master has none under the same key.
        // Asked on an object of the master model itself, the search finds that very object and
        // nothing is dropped.
        TCustomObjs* master = Objs->GetObjsMaster();
        TObjList* list = master ? master->ListFor(*this) : nullptr;
        if (list && list->Find(ObjKeyDef())) return;
    }
    DoBeforeDrop();
    // Asked again because DoBeforeDrop runs the drops of other objects; if this one was marked as
    // gone meanwhile, no second DROP may be written.
    if (GetObjCreated()) {
        // The columns vanish together with their table or view, so they are marked as gone and get
        // no drop statements of their own.
        if (auto* t = dynamic_cast<TTblData*>(this))
            for (auto& f : t->Columns) f->SetObjCreated(false);
        if (auto* v = dynamic_cast<TViwData*>(this))
            for (auto& f : v->Columns) f->SetObjCreated(false);
        // Unlike creation, the object is marked as dropped even when there is no executor to take
        // the statement.
        if (TCustomSQLExec* exec = GetSQLExec()) {
            const TFldData* col = AsColumn(this);
            // A constraint without a name is listed in the script under its system name.
            std::string name = ObjName_.empty() && dynamic_cast<TCtrData*>(this) ? SysName : ObjName_;
            exec->Add(DropDef(), DropStatType(), name, DbObjectOfKind(*this), odbDrop, col ? col->TableName : "");
        }
        SetObjCreated(false);
    }
    DoAfterDrop();
}

namespace {
// Recognises a column's link to the table it belongs to. Both callers switch such links off;
// otherwise adding or dropping one column would pull in the whole table.
bool SameOwnTable(const TDbObj& self, const TDbObj* other) {
    const TFldData* col = AsColumn(&self);
    return col && other && other->GetObjName() == col->TableName;
}
}  // namespace

// What uses this object is emptied, dropped or marked before it goes.
void TDbObj::DoBeforeDrop() {
    // Active means that a link still has to be dealt with. Each branch clears it once the user has
    // been handled, so a later pass skips it; users of a kind without a branch, such as tables,
    // keep their links active.
    const TDatabaseType engine = GetDatabaseType();
    for (auto& l : UsedBy) {
        TDbObj* d = l->DependObj;
        if (!l->Active) continue;
        if (!d || SameOwnTable(*this, d) || !d->GetObjCreated()) {
            l->Active = false;
            continue;
        }
        if (auto* prc = dynamic_cast<TPrcData*>(d)) {
            // A procedure is not dropped but emptied, which frees it from what it used. That is
            // not needed where the engine's script recreates routines, nor when the body is
            // already empty.
            if (!ScriptWriter(engine).RoutinesRecreated() && prc->Body != prc->EmptyBody()) prc->AssignEmptyBody(true);
            // A computed column reading from a view cannot outlive it, so it is dropped first.
            l->Active = false;
        } else if (KindCode == kcView && AsColumn(d) && AsColumn(d)->Computed()) {
            d->DropDependDef();
            l->Active = false;
        } else if (d->KindCode == kcView) {
            // Views built on this object go first, and through their own DoBeforeDrop so do the
            // views built on them.
            d->DropDependDef();
            d->SetObjCreated(false);
            l->Active = false;
        } else if (auto* trg = dynamic_cast<TTrgData*>(d)) {
            if (ScriptWriter(engine).DropsTriggersOfDroppedObject()) {
                d->DropDependDef();
            } else if (trg->Body != trg->EmptyBody()) {
                // Only the first emptying saves the text. A later pass would otherwise replace the
                // real body with an empty one.
                if (trg->SourceBody.empty()) trg->SourceBody = trg->Body;
                trg->Body = trg->EmptyBody();
                // the master's trigger writes the body back
                TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr;
                auto* m = master ? dynamic_cast<TTrgData*>(master->Triggers.Find(trg->ObjKeyDef())) : nullptr;
                (m ? m : trg)->SetRestoreBody(true);
                // AlterDef is taken after Body has been swapped, so the statement carries the
                // empty body. The trigger itself stays, and SetRestoreBody notes that its text has
                // to come back.
                if (TCustomSQLExec* exec = GetSQLExec())
                    exec->Add(trg->AlterDef(), stTrigger, trg->GetObjName(), dboTrigger, odbEmpty);
            }
            l->Active = false;
        } else if (d->KindCode == kcGrant) {
            // No statement is added for a grant; the mark alone records that it no longer stands.
            d->SetObjCreated(false);
            l->Active = false;
        }
    }
    // A procedure about to go is first emptied in the model, its text being saved once in
    // SourceBody. With an empty body it needs nothing, hence its DependsOn links are switched off.
    if (auto* self = dynamic_cast<TPrcData*>(this)) {
        if (self->Body != self->EmptyBody()) {
            if (self->SourceBody.empty()) self->SourceBody = self->Body;
            self->Body = self->EmptyBody();
            for (auto& l : DependsOn) l->Active = false;
        }
        // Second pass over the users the first loop left active. Existing ones other than columns
        // are dropped, since they cannot keep a reference to a missing procedure; columns only
        // have their links switched off.
        for (auto& l : UsedBy) {
            if (!l->Active || !l->DependObj) continue;
            if (l->DependObj->GetObjCreated() && !AsColumn(l->DependObj)) l->DependObj->DropDependDef();
            l->Active = false;
        }
    }
}

// What this object needs is created first (the kinds' steps create the rest).
void TDbObj::DoBeforeCreate() {
    if (Objs && AddToLogSwitch) Objs->DoLogNextLine(ClassName() + ": " + GetCaption());
    const TFldData* col = AsColumn(this);
    // Done as a separate pass so that the links to the own table are already off when the main
    // loop below reaches them.
    if (col)
        for (auto& l : DependsOn)
            if (SameOwnTable(*this, l->DependObj)) l->Active = false;
    for (auto& l : DependsOn) {
        if (!l->Active) continue;
        TDbObj* d = l->DependObj;
        if (!d || d == this) {
            l->Active = false;
            continue;
        }
        // Tables are handled before the created test further down; CreateDependDef is called in
        // either case and decides for itself whether there is anything to write.
        if (auto* t = dynamic_cast<TTblData*>(d)) {
            if (col && col->Computed()) {
                // the table first, without its computed columns unless this one uses one of them
                bool usesComputed = false;
                // Example: a computed column TOTAL in ORDERS reads from ITEMS. ITEMS is then made
                // without its computed columns, which could in turn need ORDERS. If TOTAL also has
                // a link to a computed column of ITEMS, that column must exist first, and ITEMS is
                // made complete.
                for (auto& m : DependsOn)
                    if (auto* c = AsColumn(m->DependObj); c && c->OwnerObj == t && c->Computed()) usesComputed = true;
                // The former value is put back because the walk is recursive and an outer caller
                // may have set the flag for the same table.
                const bool old = t->SkipComputedDef;
                t->SkipComputedDef = !usesComputed;
                t->CreateDependDef();
                t->SkipComputedDef = old;
            } else if (KindCode != kcTable || d->GetObjName() != ObjName_) {
                d->CreateDependDef();
            }
            l->Active = false;
            continue;
        }
        if (d->GetObjCreated()) continue;
        if (auto* c = AsColumn(d); c && c->OwnerObj && c->OwnerObj->KindCode == kcTable) {
            // A table's own columns are written as part of the table, so only columns of other
            // tables are created separately.
            if (KindCode == kcTable && c->OwnerObj == this) {
                l->Active = false;
                continue;
            }
            d->CreateDependDef();
            l->Active = false;
            continue;
        }
        if (KindCode == kcTrigger && d->KindCode == kcView) d->CreateDependDef();
        // The same holds for the other owners of columns, such as a view.
        if (AsColumn(d) && AsColumn(d)->OwnerObj == this) {
            l->Active = false;
            continue;
        }
        if (auto* prc = dynamic_cast<TPrcData*>(d)) {
            TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
            // A procedure the target already has can be referred to at once, unless it is being
            // replaced. The link is left active here.
            if (target && target->Procedures.Find(prc->ObjKeyDef()) && !prc->Replaced) continue;
            const TScriptWriter& w = ScriptWriter(GetDatabaseType());
            // Where the engine takes an empty body, the procedure is first made as a shell. Being
            // marked as created, it ends circular needs: two procedures calling each other can
            // both exist before either has its real text. Otherwise it is created complete,
            // together with all it depends on.
            if (w.RoutineCreatedWhole() || !w.RoutineTakesEmptyBody(*prc)) {
                prc->CreateDependDef();
            } else if (TCustomSQLExec* exec = GetSQLExec()) {
                // an empty version now; the full body comes back later
                exec->Add(prc->EmptyDef(), stProcedure, prc->GetObjName(), dboProcedure, odbEmptyCreate);
                prc->SetRestoreBody(true);
                prc->SetObjCreated(true);
            }
            l->Active = false;
            continue;
        }
        if (d->KindCode == kcView) {
            // A view linked to a view of its own name is taken as itself and not created again.
            if (!(KindCode == kcView && d->GetObjName() == ObjName_) && !d->GetObjCreated()) d->CreateDependDef();
            l->Active = false;
        }
    }
}

std::string TDbObj::DropDef() const {
    // Kinds without a case below yield this comment line alone. It is not empty, so
    // TCustomSQLExec::Add accepts it as a statement.
    std::string r = "/* Drop: " + ObjName_ + " (" + ClassName() + ")" + " */\r\n";
    switch (KindCode) {
        case kcException: r += "DROP EXCEPTION " + QuoteIdent(ObjName_); break;
        case kcField: {
            const TFldData* f = AsColumn(this);
            r += "ALTER TABLE " + QuoteIdent(f ? f->TableName : "") + " DROP " + QuoteIdent(ObjName_);
            break;
        }
        case kcIndex: r += "DROP INDEX " + QuoteIdent(ObjName_); break;
        case kcDomain: r += "DROP DOMAIN " + QuoteIdent(ObjName_); break;
        case kcFunction: r += "DROP EXTERNAL FUNCTION " + QuoteIdent(ObjName_); break;
        case kcRule: r += "DROP RULE " + QuoteIdent(ObjName_); break;
        case kcDefault: r += "DROP DEFAULT " + QuoteIdent(ObjName_); break;
        default: break;
    }
    return r;
}

std::string TDbObj::DescriptionDef() const {
    // With descriptions left out of the comparison the text is empty, and Add then refuses the
    // statement, so AddDescription needs no test of its own.
    if (!InCmpSet(GetCompareObjects(), coDescription)) return {};
    return ScriptWriter(GetDatabaseType()).DescriptionDef(*this);
}

std::string TDependObj::GetCaption() const { return DependObj ? DependObj->GetCaption() : GetObjName(); }

// ---------------------------------------------------------------- TObjList

int TObjList::Compare(const std::string& a, const std::string& b) const {
    // Defines the order on which the binary search relies; only the sign of the result counts.
    // Without case sensitivity "abc" sorts before "ABD", because C is less than D, and "Tab"
    // before "TABLE", because the shorter of two equal beginnings comes first. The casts to
    // unsigned char are needed since toupper is undefined for negative values.
    if (caseSensitive_) return a.compare(b);
    // the order of the upper-cased keys, without copying them
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::toupper(static_cast<unsigned char>(a[i])), y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Finds the first entry not below key, which is also where a new key belongs. With the keys A, C,
// E a search for D tests C, moves lo to 2, tests E, sets hi to 2 and answers 2 with found false.
// The entries must be sorted by the current Compare.
int TObjList::Search(const std::string& key, bool& found) const {
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (Compare(items_[mid].key, key) < 0) lo = mid + 1;
        else hi = mid;
    }
    found = lo < Count() && Compare(items_[lo].key, key) == 0;
    return lo;
}

TDbObj* TObjList::Find(const std::string& key) const {
    bool found;
    int i = Search(key, found);
    return found ? items_[i].obj.get() : nullptr;
}

int TObjList::IndexOf(const std::string& key) const {
    bool found;
    int i = Search(key, found);
    return found ? i : -1;
}

// Takes ownership only on success. If the key is already present, obj is untouched and still
// belongs to the caller, who can then inspect or free it.
bool TObjList::Add(const std::string& key, std::unique_ptr<TDbObj>& obj) {
    if (!obj) return false;
    bool found;
    int i = Search(key, found);
    if (found) return false;
    items_.insert(items_.begin() + i, Entry{key, std::move(obj)});
    return true;
}

// Searches by address, not by key, so it also finds an object whose name changed after it was
// added. Ownership passes to the caller; an object that is not listed gives null.
std::unique_ptr<TDbObj> TObjList::Extract(TDbObj* obj) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->obj.get() == obj) {
            auto r = std::move(it->obj);
            items_.erase(it);
            return r;
        }
    return nullptr;
}

void TObjList::SetCaseSensitive(bool value) {
    if (caseSensitive_ == value) return;
    caseSensitive_ = value;
    // A new rule of comparison means a new order, without which Search would miss entries. Keys
    // that become equal, such as Abc and ABC, are both kept in their former order, and Find then
    // answers the first.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Entry& a, const Entry& b) { return Compare(a.key, b.key) < 0; });
}

void TObjList::Rekey(const std::function<std::string(const TDbObj&)>& key) {
    // All keys are replaced before sorting, so the list is out of order in between and key must
    // not search it.
    for (auto& e : items_) e.key = key(*e.obj);
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Entry& a, const Entry& b) { return Compare(a.key, b.key) < 0; });
}

// ---------------------------------------------------------------- TStatement

std::string TStatement::GetCaption() const {
    std::string caption;
    // A column is captioned by its table and always as an alteration, whatever Operation says:
    // TOTAL in ORDERS gives "ORDERS (TOTAL): alter".
    if (ObjType == dboField) {
        caption = OwnerName + " (" + ObjName + ")" + ": alter";
    } else {
        const char* suffix = "";
        switch (Operation) {
            case odbCreate: suffix = ": create"; break;
            case odbAlter: suffix = ": alter"; break;
            case odbDrop: suffix = ": drop"; break;
            case odbEmpty: suffix = ": empty body"; break;
            case odbRestore: suffix = ": restore body"; break;
            case odbEmptyCreate: suffix = ": create empty"; break;
            case odbEmptyDrop: suffix = ": empty before drop"; break;
            case odbDescription: suffix = ": description"; break;
            case odbInsert: suffix = ": insert"; break;
            case odbUpdate: suffix = ": update"; break;
            case odbDelete: suffix = ": delete"; break;
            default: break;
        }
        caption = ObjName + suffix;
    }
    // Empty only when there is neither a name nor an operation with a suffix; the first script
    // line then serves as the caption.
    if (caption.empty()) return Lines.empty() ? std::string() : Lines.front();
    return caption;
}

// ---------------------------------------------------------------- TCustomObjs

TCustomObjs::TCustomObjs()
    : ConnectionOptions(std::make_unique<TConnectionOptions>()) {
    ConnectionOptions->UserName = DefaultModelUser;
    ConnectionOptions->Password = DefaultModelPassword;
}

TCustomObjs::~TCustomObjs() {
    ConnectionOptions->UserName.clear();
    ConnectionOptions->Password.clear();
    // The paired model must not keep a pointer to this one. It is left alone if it has been paired
    // with another model since.
    if (Opposite && Opposite->Opposite == this) Opposite->Opposite = nullptr;
    // Dying objects unlink themselves from partners in other lists, so the lists are emptied while
    // the whole model still stands.
    TCustomObjs::Clear();
}

// Returns the model to its unread state. Engine, connection options, compare role and the pairing
// with the opposite model are kept, so a model can be read again without being linked anew.
void TCustomObjs::Clear() {
    DescriptionScript.clear();
    for (TObjList* l : {&Schemas, &Domains, &UDFs, &Triggers, &Procedures, &Tables, &Exceptions, &Generators,
                        &Indices, &Views, &Roles, &Grants, &Constraints, &Rules, &Defaults, &Packages,
                        &Publications, &Operators, &OperatorClasses, &Conversions, &Events})
        l->Clear();
    ServerOptions.ClearDatabase();
    Terminator = ";";
    ExtractFrom = efUnknown;
    CurrentSchema.clear();
}

// The first cast that succeeds decides, so a type derived from another one in this chain has to be
// tested before it. Null means that the model has no list for the object.
TObjList* TCustomObjs::ListFor(const TDbObj& o) {
    if (dynamic_cast<const TSchData*>(&o)) return &Schemas;
    if (dynamic_cast<const TDmnData*>(&o)) return &Domains;
    if (dynamic_cast<const TUdfData*>(&o)) return &UDFs;
    if (dynamic_cast<const TTrgData*>(&o)) return &Triggers;
    if (dynamic_cast<const TPrcData*>(&o)) return &Procedures;
    if (dynamic_cast<const TTblData*>(&o)) return &Tables;
    if (dynamic_cast<const TExcData*>(&o)) return &Exceptions;
    if (dynamic_cast<const TGnrData*>(&o)) return &Generators;
    if (dynamic_cast<const TIdxData*>(&o)) return &Indices;
    if (dynamic_cast<const TViwData*>(&o)) return &Views;
    if (dynamic_cast<const TRolData*>(&o)) return &Roles;
    if (dynamic_cast<const TGntData*>(&o)) return &Grants;
    if (dynamic_cast<const TCtrData*>(&o)) return &Constraints;
    if (dynamic_cast<const TRulData*>(&o)) return &Rules;
    if (dynamic_cast<const TDefData*>(&o)) return &Defaults;
    if (dynamic_cast<const TPkgData*>(&o)) return &Packages;
    if (dynamic_cast<const TPblData*>(&o)) return &Publications;
    if (dynamic_cast<const TOprData*>(&o)) return &Operators;
    if (dynamic_cast<const TOpcData*>(&o)) return &OperatorClasses;
    if (dynamic_cast<const TCnvData*>(&o)) return &Conversions;
    if (dynamic_cast<const TEvtData*>(&o)) return &Events;
    return nullptr;
}

// Answers the listed object, or null if its type has no list or its key is taken. A rejected
// object stays in obj unless freeIfRejected is set, so the caller can still tell a duplicate apart
// and use it.
TDbObj* TCustomObjs::AddObj(std::unique_ptr<TDbObj>& obj, bool freeIfRejected) {
    if (!obj) return nullptr;
    TObjList* list = ListFor(*obj);
    if (!list) {
        ErrMsg("Unknown DbObject to add (" + obj->ClassName() + ")");
        if (freeIfRejected) obj.reset();
        return nullptr;
    }
    // Taken beforehand because a successful Add empties obj.
    TDbObj* raw = obj.get();
    if (list->Add(raw->ObjKeyDef(), obj)) return raw;
    if (freeIfRejected) obj.reset();
    return nullptr;
}

// Merges a grant into a listed one where both say the same apart from one part. Without columns
// the privileges are united: SELECT and then UPDATE on one table for one grantee become a single
// grant. With columns and equal privileges the column lists are united. Null therefore also means
// "merged", and the passed grant then still belongs to the caller.
TDbObj* TCustomObjs::AddGrant(std::unique_ptr<TDbObj>& grant) {
    auto* g = dynamic_cast<TGntData*>(grant.get());
    if (!g) return AddObj(grant, false);
    for (const auto& e : Grants) {
        auto* x = dynamic_cast<TGntData*>(e.obj.get());
        // Grants with and without the grant option are never merged, as that would widen or narrow
        // the right to pass them on.
        if (!x || x->Grantee != g->Grantee || x->GrantObjName != g->GrantObjName ||
            x->GetSchema() != g->GetSchema() || x->GrantOption != g->GrantOption)
            continue;
        if (x->Columns.empty() && g->Columns.empty()) {
            x->Privileges |= g->Privileges;
            return nullptr;
        }
        if (!x->Columns.empty() && !g->Columns.empty() && x->Privileges == g->Privileges) {
            for (const auto& c : g->Columns)
                if (std::find(x->Columns.begin(), x->Columns.end(), c) == x->Columns.end()) x->Columns.push_back(c);
            return nullptr;
        }
    }
    TDbObj* raw = grant.get();
    if (Grants.Add(raw->ObjKeyDef(), grant)) return raw;
    return nullptr;
}

void TCustomObjs::SortGrants() {
    // AddGrant may alter a listed grant after its key was taken, so the keys are built anew and
    // the list is sorted again once the grants are in.
    Grants.Rekey([](const TDbObj& o) { return o.ObjKeyDef(); });
}

// Records that obj needs dependOn, narrowed to a column if fieldName names one. A name found in a
// table or view moves the link to that column, and a procedure ignores it. A name that cannot be
// resolved gives no link for the column.
void TCustomObjs::LinkDepend(TDbObj* obj, TDbObj* dependOn, std::string fieldName, int posX, int posY) {
    if (!obj || !dependOn) return;
    if (!fieldName.empty()) {
        if (auto* t = dynamic_cast<TTblData*>(dependOn); t && FindField(t->Columns, fieldName)) {
            dependOn = FindField(t->Columns, fieldName);
            fieldName.clear();
        } else if (auto* v = dynamic_cast<TViwData*>(dependOn); v && FindField(v->Columns, fieldName)) {
            dependOn = FindField(v->Columns, fieldName);
            fieldName.clear();
        } else if (auto* ot = dynamic_cast<TTblData*>(obj);
                   ot && (dynamic_cast<TCtrData*>(dependOn) || dynamic_cast<TDmnData*>(dependOn))) {
            // The field belongs to obj here. For a table ORDERS whose column TOTAL uses a domain,
            // two links arise: one from the table by this call, and one from the column by the
            // code below. If the column is unknown, only the table's link remains.
            LinkDepend(obj, dependOn, {}, posX, posY);
            if (TFldData* f = FindField(ot->Columns, fieldName)) {
                obj = f;
                fieldName.clear();
            }
        } else if (dynamic_cast<TPrcData*>(dependOn)) {
            fieldName.clear();
        }
    }
    if (!fieldName.empty()) return;
    // Looking at one side is enough to find a duplicate, because links are made in pairs below.
    for (const auto& l : obj->DependsOn)
        if (l->DependObj == dependOn) return;
    // Each dependency is stored twice, as an entry in DependsOn here and as its mirror in UsedBy
    // there. DetachFromOthers relies on this pairing to find the entries pointing to an object
    // that is being destroyed.
    auto a = std::make_unique<TDependObj>(this);
    a->SetObjName(dependOn->GetObjName());
    a->KindCode = dependOn->KindCode;
    a->DependObj = dependOn;
    a->PosX = posX;
    a->PosY = posY;
    auto b = std::make_unique<TDependObj>(this);
    b->SetObjName(obj->GetObjName());
    b->KindCode = obj->KindCode;
    b->DependObj = obj;
    b->PosX = posX;
    b->PosY = posY;
    obj->DependsOn.push_back(std::move(a));
    dependOn->UsedBy.push_back(std::move(b));
}

void TCustomObjs::ClearDepend(TDbObj* obj, TDbObj* other) {
    if (obj) obj->ClearLinksTo(other);
}

void TCustomObjs::RemoveDepend(TDbObj* obj) {
    auto each = [&](TObjList& list) {
        for (const auto& e : list) ClearDepend(e.obj.get(), obj);
    };
    each(Domains);
    each(UDFs);
    each(Views);
    // Tables are walked down to their columns, because LinkDepend can attach a link to a column
    // instead of its table.
    for (const auto& e : Tables) {
        ClearDepend(e.obj.get(), obj);
        if (auto* t = dynamic_cast<TTblData*>(e.obj.get()))
            for (auto& f : t->Columns) ClearDepend(f.get(), obj);
    }
    each(Procedures);
    each(Triggers);
    each(Constraints);
    each(Exceptions);
    each(Generators);
    each(Indices);
}

// A model that has neither role answers its opposite in both cases. Without a pairing that is
// null, so callers have to test the result.
TCustomObjs* TCustomObjs::GetObjsMaster() { return CompareRole == crMasterRole ? this : Opposite; }
TCustomObjs* TCustomObjs::GetObjsTarget() { return CompareRole == crTargetRole ? this : Opposite; }

// Changes how the lists compare keys and re-sorts them where needed. Names and keys already stored
// are not rebuilt for the new engine, so the type belongs before the objects, as in
// TCatalogExtract::ExtractDatabase.
void TCustomObjs::SetDatabaseType(TDatabaseType value) {
    DatabaseType = value;
    const bool insensitive = EngineDescriptor(value).CaseInsensitiveNames;
    for (TObjList* l : {&Domains, &UDFs, &Triggers, &Procedures, &Tables, &Exceptions, &Generators, &Indices,
                        &Views, &Roles, &Grants, &Constraints, &Rules, &Defaults, &Packages, &Publications})
        l->SetCaseSensitive(!insensitive);
}

void TCustomObjs::ErrMsg(const std::string& text) {
    // Without a structure or an extractor there is nobody to report to, and the text is dropped.
    if (Structure && Structure->Extractor) Structure->Extractor->DoErrorMessage(text);
}

void TCustomObjs::DoLogNextLine(const std::string& text) {
    // Only the first handler found is called: the model's own, then the extractor's, then the
    // executor's.
    if (OnLogNextLine) OnLogNextLine(this, text);
    else if (Structure && Structure->Extractor && Structure->Extractor->OnLogNextLine)
        Structure->Extractor->OnLogNextLine(this, text);
    else if (SQLExec && SQLExec->OnLogNextLine)
        SQLExec->OnLogNextLine(this, text);
}

// ---------------------------------------------------------------- quoting

std::string Quote_Ident(const std::string& name, TDatabaseType databaseType, const TEngineOptionSet& options) {
    return ScriptWriter(databaseType).QuoteIdent(name, options);
}

// ---------------------------------------------------------------- TCustomSQLExec

TCustomSQLExec::TCustomSQLExec() = default;

TCustomSQLExec::~TCustomSQLExec() { Statements.clear(); }

void TCustomSQLExec::DoLogNextLine(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
}

void TCustomSQLExec::DoProgressUpdate(int value, int maxValue) {
    if (OnProgressUpdate) OnProgressUpdate(this, value, maxValue);
}

void TCustomSQLExec::DoErrorMessage(const std::string& text) {
    // Without a handler the message is shown directly. The error is counted either way.
    if (OnErrorMessage) OnErrorMessage(this, text);
    else ShowMessage(text);
    ++ErrorCount;
}

void TCustomSQLExec::DoBeforeStatementExecute(int index) {
    if (OnBeforeStatementExecute) OnBeforeStatementExecute(this, index);
}

void TCustomSQLExec::DoAfterStatementExecute(int index) {
    if (OnAfterStatementExecute) OnAfterStatementExecute(this, index);
}

std::unique_ptr<TStatement> TCustomSQLExec::DoStatementCreate() {
    // A handler may supply its own kind of statement; if it answers null, the standard one is
    // made.
    if (OnStatementCreate)
        if (auto s = OnStatementCreate(this)) return s;
    return std::make_unique<TStatement>(this);
}

void TCustomSQLExec::LoadFromFile(const std::string& fileName) {
    // With a handler the name need not be a file on disk: no existence test is made, and the lines
    // it puts into the list become the script.
    if (OnLoadScript) {
        ScriptFileName = fileName;
        TStrings list;
        bool loaded = false;
        OnLoadScript(this, fileName, list, loaded);
        LoadScript(list);
        return;
    }
    // Cleared first, so that after a failure the name of the previously loaded script does not
    // remain.
    ScriptFileName.clear();
    std::error_code ec;
    // The overload with an error code does not throw, so an unreadable path ends in the same
    // message as a missing file.
    if (!std::filesystem::is_regular_file(fileName, ec)) {
        DoErrorMessage("File not found: " + fileName);
        return;
    }
    // Opened as binary so that the bytes, line ends included, reach ScriptFileText unchanged.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        DoErrorMessage("File not found: " + fileName);
        return;
    }
    ScriptFileName = fileName;
    LoadFromStream(&in);
}

void TCustomSQLExec::LoadFromStream(std::istream* stream) {
    // A null stream loads an empty script.
    TStrings lines;
    if (stream) {
        std::string all((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
        lines = SplitLines(ScriptFileText(all));
    }
    LoadScript(lines);
}

// Appends a statement and answers it, or null if the text is empty or a handler rejects it, so
// callers must test the result. Only a comment may be empty. The executor keeps ownership; the
// pointer stays valid while the list grows, until the statement is deleted.
TStatement* TCustomSQLExec::Add(const std::string& text, TStatType statType, const std::string& objName,
                                TDbObject objType, TDbOperation operation, const std::string& ownerName,
                                const std::string& terminator) {
    if (text.empty() && statType != stComment) return nullptr;
    std::unique_ptr<TStatement> s = DoStatementCreate();
    // Set here as well because a statement made by a handler need not know its executor.
    s->SQLExec = this;
    s->Lines = SplitLines(text);
    s->StatType = statType;
    s->ObjName = objName;
    s->OwnerName = ownerName;
    s->ObjType = objType;
    s->Operation = operation;
    s->LineCount = static_cast<int>(s->Lines.size());
    s->Terminator = terminator;
    // An empty terminator stands for the engine's usual one; comments get none.
    if (terminator.empty() && statType != stComment) s->Terminator = GenScriptTerm(DatabaseType);
    bool accept = true;
    // The handler sees the statement with all fields filled but not yet listed. If it clears
    // accept, the statement is destroyed.
    if (OnStatementAdd) OnStatementAdd(this, s.get(), accept);
    if (!accept) return nullptr;
    Statements.push_back(std::move(s));
    return Statements.back().get();
}

void TCustomSQLExec::Delete(int index) {
    if (index >= 0 && index < StatementsCount()) Statements.erase(Statements.begin() + index);
}

TStatement* TCustomSQLExec::AddDescription(TDbObj* obj) {
    if (!obj) return nullptr;
    TDbObject type = dboUnknown;
    std::string owner;
    switch (obj->KindCode) {
        case kcDomain: type = dboDomain; break;
        case kcTable: type = dboTable; break;
        case kcView: type = dboView; break;
        case kcIndex: type = dboIndex; break;
        case kcProcedure: type = dboProcedure; break;
        case kcTrigger: type = dboTrigger; break;
        case kcGenerator: type = dboGenerator; break;
        case kcException: type = dboException; break;
        case kcFunction: type = dboFunction; break;
        case kcRole: type = dboRole; break;
        case kcPackage: type = dboPackage; break;
        case kcDatabase: type = dboDatabase; break;
        case kcField:
            if (auto* f = dynamic_cast<TFldData*>(obj); f && f->OwnerObj) {
                int ok = f->OwnerObj->KindCode;
                // Columns and procedure parameters share one class. ParamType and the owner's kind
                // must agree: ioUnknown under a table or view is a column, any other value under a
                // procedure is a parameter. Other combinations stay dboUnknown and get no owner
                // name.
                if (f->ParamType == ioUnknown && (ok == kcTable || ok == kcView)) type = dboField;
                else if (f->ParamType != ioUnknown && ok == kcProcedure) type = dboParam;
                if (type != dboUnknown) owner = f->OwnerObj->GetObjName();
            }
            break;
        default: break;
    }
    TStatement* s = Add(obj->DescriptionDef(), stDescription, obj->GetObjName(), type, odbDescription, owner, "");
    if (s) s->Description = obj->Description;
    return s;
}

int TCustomSQLExec::IndexOf(const TStatement* statement) const {
    for (int i = 0; i < StatementsCount(); ++i)
        if (Statements[i].get() == statement) return i;
    return -1;
}

bool TCustomSQLExec::Creates(TDbObject objType, const std::string& objName) const {
    // Only full creations count. A procedure added as an empty shell has the operation
    // odbEmptyCreate and is not found, and names must match in letter case.
    for (const auto& st : Statements)
        if (st->ObjType == objType && st->Operation == odbCreate && st->ObjName == objName) return true;
    return false;
}

void TCustomSQLExec::SelectAll(bool value) {
    for (auto& s : Statements) s->Selected = value;
}

void TCustomSQLExec::DoMsgErr(const std::string& text, TObjectBase* obj) {
    // Reports and counts the error, then keeps it in the message list with its object. A warning,
    // below, is logged and kept but does not raise ErrorCount.
    DoErrorMessage(text);
    MsgManager.AddMsg(text, mt_Err, obj);
}

void TCustomSQLExec::DoMsgWrn(const std::string& text, TObjectBase* obj) {
    DoLogNextLine("Warning: " + text);
    MsgManager.AddMsg(text, mt_Wrn, obj);
}

// ---------------------------------------------------------------- TCustomExtract

TCustomExtract::~TCustomExtract() {
    if (DBStructure && DBStructure->Extractor == this) DBStructure->Extractor = nullptr;
}

void TCustomExtract::SetDBStructure(TCustomDBStructure* value) {
    // The old structure forgets this extractor only if it still points here, since another
    // extractor may have taken it over through the last assignment below.
    if (DBStructure && DBStructure->Extractor == this && value != DBStructure) DBStructure->Extractor = nullptr;
    if (DBStructure && DBStructure != value) RemoveFreeNotification(DBStructure);
    DBStructure = value;
    if (value) {
        value->FreeNotification(this);
        value->Extractor = this;
    }
}

void TCustomExtract::DoProgressUpdate(int value, int maxValue) {
    if (OnProgressUpdate) OnProgressUpdate(this, value, maxValue);
}

void TCustomExtract::DoProgressUpdateEx(bool detailed, const std::string& text, int value, int maxValue) {
    if (OnProgressUpdateEx) OnProgressUpdateEx(this, detailed, text, value, maxValue);
}

void TCustomExtract::DoDbgMsg(const std::string& text) {
    if (OnDebugMessage) OnDebugMessage(this, text);
}

void TCustomExtract::DoErrorMessage(const std::string& text) {
    if (OnErrorMessage) OnErrorMessage(this, text);
    else ShowMessage(text);
    // The extractor stores its errors itself, whereas the executor's DoErrorMessage only counts
    // them and leaves the storing to DoMsgErr.
    MsgManager.AddMsg(text, mt_Err);
}

void TCustomExtract::DoLogNextLine(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
}

void TCustomExtract::Notification(TDbcComponent* component, TOperation operation) {
    TDbcComponent::Notification(component, operation);
    if (operation == opRemove && component == DBStructure) DBStructure = nullptr;
}

// ---------------------------------------------------------------- TCustomDBStructure

TCustomDBStructure::~TCustomDBStructure() {
    if (Extractor) {
        TCustomExtract* e = Extractor;
        // Cleared before the call, so that SetDBStructure finds no back pointer and only has to
        // undo the notification and its own pointer.
        Extractor = nullptr;
        if (e->GetDBStructure() == this) e->SetDBStructure(nullptr);
    }
}

void TCustomDBStructure::Clear() {
    if (Objs) Objs->Clear();
}

void TCustomDBStructure::SetDatabaseType(TDatabaseType value) {
    if (Objs) Objs->SetDatabaseType(value);
}

TDatabaseType TCustomDBStructure::GetDatabaseType() const { return Objs ? Objs->GetDatabaseType() : dbAbstract; }

void TCustomDBStructure::Notification(TDbcComponent* component, TOperation operation) {
    TDbcComponent::Notification(component, operation);
    if (operation == opRemove && component == Extractor) Extractor = nullptr;
}

// ---------------------------------------------------------------- TCustomDBComparer

TCustomDBComparer::TCustomDBComparer()
    : ConnectionOptions(std::make_unique<TConnectionOptions>()) {}

TCustomDBComparer::~TCustomDBComparer() {
    // The internal executor is ours; assigned partners are only told we are gone.
    if (SQLExec == InternalSQLExec.get()) SQLExec = nullptr;
}

void TCustomDBComparer::ExtractAndCompareDatabases() {
    // A failed or stopped extraction ends here; comparing a half-read model would report missing
    // objects as differences.
    if (ExtractDatabases()) CompareDatabases();
}

TCustomSQLExec* TCustomDBComparer::GetSQLExec() const { return SQLExec ? SQLExec : InternalSQLExec.get(); }

void TCustomDBComparer::SetSQLExec(TCustomSQLExec* value) {
    // The order matters: an assigned executor is unregistered first, and the internal one is
    // destroyed as soon as anything else, null included, replaces it. The internal one is never
    // registered, because the comparer owns it.
    if (SQLExec && SQLExec != InternalSQLExec.get()) RemoveFreeNotification(SQLExec);
    if (InternalSQLExec && SQLExec == InternalSQLExec.get() && value != SQLExec) {
        SQLExec = nullptr;
        InternalSQLExec.reset();
    }
    SQLExec = value;
    if (value && value != InternalSQLExec.get()) value->FreeNotification(this);
}

// Pairs the structure as master. Log setting and engine are taken over only if its extractor is
// already attached, so attach that first. If both sides have one, the engine of the structure
// assigned last is used.
void TCustomDBComparer::SetDBMaster(TCustomDBStructure* value) {
    if (DBStructureMaster && DBStructureMaster != value) {
        // The model that leaves must no longer reach the other side through GetObjsMaster or
        // GetObjsTarget.
        if (DBStructureMaster->Objs) DBStructureMaster->Objs->Opposite = nullptr;
        RemoveFreeNotification(DBStructureMaster);
    }
    DBStructureMaster = value;
    if (value) {
        value->FreeNotification(this);
        if (value->Extractor) {
            value->Extractor->ShowFullLog = ShowFullLog;
            DatabaseType = value->Extractor->DatabaseType;
        }
        if (value->Objs) value->Objs->SetCompareRole(crMasterRole);
    }
    LinkDB();
}

// The mirror of SetDBMaster, with the same need for an extractor attached beforehand.
void TCustomDBComparer::SetDBTarget(TCustomDBStructure* value) {
    if (DBStructureTarget && DBStructureTarget != value) {
        if (DBStructureTarget->Objs) DBStructureTarget->Objs->Opposite = nullptr;
        RemoveFreeNotification(DBStructureTarget);
    }
    DBStructureTarget = value;
    if (value) {
        value->FreeNotification(this);
        if (value->Extractor) {
            value->Extractor->ShowFullLog = ShowFullLog;
            DatabaseType = value->Extractor->DatabaseType;
        }
        if (value->Objs) value->Objs->SetCompareRole(crTargetRole);
    }
    LinkDB();
}

void TCustomDBComparer::LinkDB() {
    // Called after each assignment and has an effect only once both sides have a model. From then
    // on either model finds the other through Opposite, which the drop and create steps use to
    // look up counterparts.
    if (!DBStructureMaster || !DBStructureTarget) return;
    TCustomObjs* m = DBStructureMaster->Objs.get();
    TCustomObjs* t = DBStructureTarget->Objs.get();
    if (!m || !t) return;
    m->SetCompareRole(crMasterRole);
    t->SetCompareRole(crTargetRole);
    m->Opposite = t;
    t->Opposite = m;
}

void TCustomDBComparer::SetExtractorMaster(TCustomExtract* value) {
    // Assigning the same extractor again is harmless, since FreeNotification adds no duplicates.
    if (ExtractorMaster && ExtractorMaster != value) RemoveFreeNotification(ExtractorMaster);
    ExtractorMaster = value;
    if (value) value->FreeNotification(this);
}

void TCustomDBComparer::SetExtractorTarget(TCustomExtract* value) {
    if (ExtractorTarget && ExtractorTarget != value) RemoveFreeNotification(ExtractorTarget);
    ExtractorTarget = value;
    if (value) value->FreeNotification(this);
}

void TCustomDBComparer::SetShowFullLog(bool value) {
    ShowFullLog = value;
    // Reaches the extractors attached at this moment; later ones receive the value when their
    // structure is assigned.
    if (DBStructureMaster && DBStructureMaster->Extractor) DBStructureMaster->Extractor->ShowFullLog = value;
    if (DBStructureTarget && DBStructureTarget->Extractor) DBStructureTarget->Extractor->ShowFullLog = value;
}

TCustomObjs* TCustomDBComparer::GetMObjs() const { return DBStructureMaster ? DBStructureMaster->Objs.get() : nullptr; }
TCustomObjs* TCustomDBComparer::GetTObjs() const { return DBStructureTarget ? DBStructureTarget->Objs.get() : nullptr; }

std::string TCustomDBComparer::QuoteIdent(const std::string& name) const {
    return Quote_Ident(name, DatabaseType, ServerOptions);
}

void TCustomDBComparer::DoProgressUpdate(int value, int maxValue) {
    if (OnProgressUpdate) OnProgressUpdate(this, value, maxValue);
}

void TCustomDBComparer::DoLogNextLine(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
}

void TCustomDBComparer::DoErrorMessage(const std::string& text) {
    if (OnErrorMessage) OnErrorMessage(this, text);
    else ShowMessage(text);
}

void TCustomDBComparer::Notification(TDbcComponent* component, TOperation operation) {
    TDbcComponent::Notification(component, operation);
    if (operation != opRemove) return;
    // All pointers are tested without leaving early, as one component may fill more than one of
    // these places.
    if (component == DBStructureMaster) DBStructureMaster = nullptr;
    if (component == DBStructureTarget) DBStructureTarget = nullptr;
    if (component == SQLExec) SQLExec = nullptr;
    if (component == ExtractorMaster) ExtractorMaster = nullptr;
    if (component == ExtractorTarget) ExtractorTarget = nullptr;
}

}  // namespace qx::dbc
