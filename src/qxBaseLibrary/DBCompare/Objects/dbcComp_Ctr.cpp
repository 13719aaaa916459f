/*
 * Builds the text of table constraints and runs the steps that create and drop them in a
 * comparison script. ConstraintDef puts the clause together and asks the engine's script writer
 * for the parts that differ, while Def and DropDef leave the whole statement to that writer.
 * GenScriptCtrCreate goes through the master's constraints kind by kind, GenScriptCtrDrop through
 * the target's from the last to the first. DoBeforeCreate and DoBeforeDrop look after the
 * neighbours: tables and columns a constraint needs, and foreign keys standing on a key.
 */
#include "dbcComp_Ctr.h"

#include <cctype>

#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

// Names pass through the writer, which gives the form the engine stores. Assigning the field
// directly would skip that, and lookups and comparisons by name could then miss.
void TCtrData::SetTblName(const std::string& value) {
    TblName = ScriptWriter(GetDatabaseType()).ConstraintStoredName(*this, value);
}
void TCtrData::SetRefTblName(const std::string& value) {
    RefTblName = ScriptWriter(GetDatabaseType()).ConstraintStoredName(*this, value);
}
void TCtrData::SetRefSchema(const std::string& value) {
    RefSchema = ScriptWriter(GetDatabaseType()).ConstraintStoredName(*this, value);
}

// Keeps KindCode in step with the type, so the type should be changed here and not in the field. A
// type without a case, such as ctNotNull, leaves KindCode as it was.
void TCtrData::SetCtType(TConstraintType type) {
    CtType = type;
    switch (type) {
        case ctPKey: KindCode = 113; break;
        case ctFKey: KindCode = 114; break;
        case ctUnique: KindCode = 115; break;
        case ctCheck: KindCode = 116; break;
        case ctDefault: KindCode = 119; break;
        case ctReferences: KindCode = 122; break;
        default: break;
    }
}

std::string TCtrData::GetCaption() const {
    if (!GetObjName().empty()) return GetObjName();
    if (!SysName.empty()) return SysName;
    // A constraint with neither name is shown by its whole definition, so the caption still tells
    // which one it is.
    return Def();
}

std::string TCtrData::GetFields() const {
    std::string r;
    for (size_t i = 0; i < Fields.size(); ++i) r += (i ? ", " : "") + QuoteIdent(Fields[i]);
    return r;
}

std::string TCtrData::GetRefFlds() const {
    std::string r;
    for (size_t i = 0; i < RefFields.size(); ++i) r += (i ? ", " : "") + QuoteIdent(RefFields[i]);
    return r;
}

// The text brings its own leading blank, so ConstraintDef can append it directly, and without
// included columns it adds nothing.
std::string TCtrData::IncludeDef() const {
    if (IncludeFields.empty()) return {};
    std::string r;
    for (const auto& f : IncludeFields) r += (r.empty() ? "" : ", ") + QuoteIdent(f);
    return " INCLUDE (" + r + ")";
}

std::string TCtrData::UsingIndexDef() const {
    if (UsingIndex.empty()) return {};
    return ScriptWriter(GetDatabaseType()).ConstraintUsingIndex(*this);
}

// Gives the clause alone, without the statement around it. A primary key PK_T on ID reads
// CONSTRAINT PK_T PRIMARY KEY (ID) when the writer adds no modifier and QuoteIdent no quotes. The
// parts follow the order of the SQL grammar, so new ones must go in at their proper place.
// inlineForm matters only to the clause of a default.
std::string TCtrData::ConstraintDef(bool inlineForm) const {
    const TScriptWriter& w = ScriptWriter(GetDatabaseType());
    std::string r;
    if (!GetObjName().empty()) r = "CONSTRAINT " + QuoteIdent(GetObjName()) + " ";
    switch (CtType) {
        case ctFKey: {
            r += w.ForeignKeyHead(*this);
            if (!RefFields.empty()) r += " (" + GetRefFlds() + ")";
            if (Match == maFull) r += " MATCH FULL";
            else if (Match == maPartial) r += " MATCH PARTIAL";
            r += w.ForeignKeyRules(*this);
            if (NotForReplication) r += " NOT FOR REPLICATION";
            r += UsingIndexDef();
            if (CheckOnCommit) r += " CHECK ON COMMIT";
            break;
        }
        case ctCheck:
            r += "CHECK";
            if (NotForReplication) r += " NOT FOR REPLICATION";
            // Nothing is put between the keyword and Body, so Body has to bring its own
            // parentheses: "(A > 0)" gives CHECK(A > 0).
            r += Body;
            if (NoInherit) r += " NO INHERIT";
            break;
        case ctPKey:
            r += "PRIMARY KEY " + w.KeyModifier(*this);
            r.append("(").append(GetFields()).append(")").append(IncludeDef()).append(UsingIndexDef());
            break;
        case ctUnique:
            r += std::string("UNIQUE ") + (NullsNotDistinct ? "NULLS NOT DISTINCT " : "") + w.KeyModifier(*this);
            r.append("(").append(GetFields()).append(")").append(IncludeDef()).append(UsingIndexDef());
            break;
        case ctReferences:
            r += "REFERENCES " + QuoteIdent(RefTblName);
            if (!RefFields.empty()) r.append("(").append(GetRefFlds()).append(")");
            break;
        default: break;
    }
    // Deferred is tested first because its text already contains DEFERRABLE; with both flags set
    // the word must not appear twice.
    if (Deferred) r += "\r\nDEFERRABLE INITIALLY DEFERRED";
    else if (Deferrable) r += "\r\nDEFERRABLE";
    if (NotValid) r += " NOT VALID";
    if (CtType == ctDefault) r += w.DefaultConstraintClause(*this, inlineForm);
    if (!TableSpace.IsEmpty()) r += "\r\n" + TableSpace.Def();
    return r;
}

std::string TCtrData::Def() const { return ScriptWriter(GetDatabaseType()).ConstraintCreate(*this); }

std::string TCtrData::DropDef() const { return ScriptWriter(GetDatabaseType()).ConstraintDrop(*this); }

TStatType TCtrData::DropStatType() const { return ScriptWriter(GetDatabaseType()).ConstraintDropStatType(*this); }

std::string TCtrData::ObjKeyDef() const { return ScriptWriter(GetDatabaseType()).ConstraintKey(*this); }

// Creates the tables and columns this constraint depends on when they are not there yet. Objects
// already created are passed over, as are links without an object, dependencies of other kinds and
// columns without a parent table.
void TCtrData::DoBeforeCreate() {
    for (auto& l : DependsOn) {
        TDbObj* d = l->DependObj;
        if (!d || d->GetObjCreated()) continue;
        if (d->KindCode == kcTable) d->CreateDependDef();
        else if (auto* f = dynamic_cast<TFldData*>(d); f && f->ParentTable()) f->CreateDependDef();
    }
}

// A primary or unique key cannot be dropped while foreign keys refer to it, so those go first.
// Other types have nothing standing on them and return at once.
void TCtrData::DoBeforeDrop() {
    if (CtType != ctPKey && CtType != ctUnique) return;
    if (ScriptWriter(GetDatabaseType()).ReconnectsBeforeIndexDrop())
        if (TCustomSQLExec* exec = GetSQLExec()) exec->AddReConnect();
    // The foreign keys are gathered before the first is dropped, so the walk over UsedBy does not
    // depend on what a drop does to that list.
    std::vector<TDbObj*> fkeys;
    for (auto& l : UsedBy)
        if (auto* c = dynamic_cast<TCtrData*>(l->DependObj); c && c != this && c->CtType == ctFKey) fkeys.push_back(c);
    for (TDbObj* c : fkeys) c->DropDependDef();
}

// Moves a name the engine generated from the object name to SysName. ConstraintDef then writes no
// CONSTRAINT name, and GetCaption still has one to show. Returns true when the name was moved.
bool TCtrData::CheckSysName() {
    if (!ScriptWriter(GetDatabaseType()).ConstraintNameGenerated(*this)) return false;
    SysName = GetObjName();
    SetObjName("");
    return true;
}

// ---------------------------------------------------------------- steps

namespace {
// A list of plain pointers, valid as long as the model keeps its constraints; a null model gives
// an empty list.
std::vector<TCtrData*> Constraints(TCustomObjs* m) {
    std::vector<TCtrData*> r;
    if (m)
        for (const auto& e : m->Constraints)
            if (auto* c = dynamic_cast<TCtrData*>(e.obj.get())) r.push_back(c);
    return r;
}
}  // namespace

void GenScriptCtrCreate(TCustomDBComparer& cmp, TConstraintTypeSet kinds) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    const TCmpObjSetType set = cmp.GetCompareObjects();
    const auto all = Constraints(cmp.GetMObjs());
    // Creates the constraints of the given types that are neither created nor refused. The
    // heading, and the reconnect where asked for, are written with the first of them, so a pass
    // with nothing to do leaves no trace in the script.
    auto pass = [&](bool on, std::initializer_list<TConstraintType> types, const std::string& heading,
                    bool reconnect, bool closing) {
        if (!on) return;
        bool first = true;
        for (TCtrData* c : all) {
            if (c->GetObjCreated() || c->Refused) continue;
            bool match = false;
            for (TConstraintType t : types) match = match || c->CtType == t;
            if (!match) continue;
            if (first && exec) {
                exec->AddComment(heading);
                if (reconnect) exec->AddReConnect();
            }
            first = false;
            c->CreateDependDef();
        }
        if (closing && !first && exec) exec->AddComment("\r\n");
    };
    auto has = [kinds](TConstraintType t) { return (kinds & CtBit(t)) != 0; };
    const bool check = InCmpSet(set, coCheck);
    pass(check && has(ctNotNull), {ctNotNull}, "/* Create check(not null)... */", false, false);
    pass(check && has(ctDefault) && ScriptWriter(cmp.DatabaseType).WritesDefaultConstraints(), {ctDefault}, "/* Create Default... */", false, false);
    pass(InCmpSet(set, coPrimaryKey) && has(ctPKey), {ctPKey}, "/* Create Primary Key... */", false, false);
    pass(InCmpSet(set, coUnique) && has(ctUnique), {ctUnique}, "/* Create Unique... */", false, false);
    // Runs after the primary and unique passes, so the keys that foreign keys refer to are made by
    // then.
    pass(InCmpSet(set, coForeignKey) && has(ctFKey), {ctFKey}, "/* Create Foreign Key... */", true, false);
    // ctNotNull and, in the next line, ctDefault may come up a second time. The test for created
    // constraints keeps a pass from repeating what an earlier one made. Where the writer has no
    // default constraints, defaults are handled only in the last pass.
    pass(check && (has(ctCheck) || has(ctNotNull)), {ctCheck, ctNotNull}, "/* Create Check... */", false, false);
    pass(check && has(ctDefault), {ctDefault}, "/* Create Default... */", false, true);
}

void GenScriptCtrDrop(TCustomDBComparer& cmp) {
    const TCmpObjSetType set = cmp.GetCompareObjects();
    if (!InCmpSet(set, coPrimaryKey) && !InCmpSet(set, coForeignKey) && !InCmpSet(set, coUnique) &&
        !InCmpSet(set, coCheck) && !InCmpSet(set, coCtrDefault))
        return;
    const auto all = Constraints(cmp.GetTObjs());
    // Goes backwards, so constraints listed later are dropped before earlier ones.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TCtrData* c = *it;
        // In this switch continue moves on to the next constraint, for a kind the comparison
        // leaves out, while break goes on to the tests below.
        switch (c->CtType) {
            case ctPKey: if (!InCmpSet(set, coPrimaryKey)) continue; break;
            case ctUnique: if (!InCmpSet(set, coUnique)) continue; break;
            case ctFKey: if (!InCmpSet(set, coForeignKey)) continue; break;
            case ctCheck: case ctDefault: case ctNotNull: if (!InCmpSet(set, coCheck)) continue; break;
            default: break;
        }
        // A constraint whose RefObj has the same definition stays; only differing ones and those
        // without a RefObj go on.
        if (c->RefObj && c->RefObj->Def() == c->Def()) continue;
        // A table dropped as a whole takes its constraints with it, so they need no statements of
        // their own.
        if (TableDroppedWhole(cmp, c->GetSchema(), c->TblName)) continue;
        // Asked just before the drop and not while gathering the list, since an earlier drop in
        // this loop may have taken further constraints along.
        if (c->GetObjCreated()) c->DropDependDef();
    }
}

}  // namespace qx::dbc
