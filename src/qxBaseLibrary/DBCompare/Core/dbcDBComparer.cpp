/*
 * Drives a comparison of a master and a target model, from reading both databases to the finished
 * change script. ExtractDatabases reads the target and then the master, converts the master where
 * needed and links the twins. CompareDatabases renews the links and runs the script steps in a
 * fixed order into one executor. The steps share two marks on each object: RefObj, which points to
 * its twin, and the created flag, which is derived from it, so linking has to come before marking.
 * Errors gathered in MsgManager on the way decide whether the script is kept at the end.
 */
#include "dbcDBComparer.h"

#include <unordered_map>

#include "dbcKinds.h"
#include "dbcComp_Def.h"
#include "dbcComp_Rul.h"
#include "dbcCompObj.h"
#include "dbcRehearsal.h"
#include "dbcSQL_Exec.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

namespace {

// The keyed lists in linking order.
std::vector<TObjList*> LinkLists(TCustomObjs& m) {
    // LinkReferences walks two of these vectors by index, so a position has to mean the same kind
    // in both models. A kind missing here is neither linked nor marked as created.
    return {&m.Schemas,    &m.Domains,  &m.Tables,   &m.Procedures,   &m.Triggers,        &m.Generators,
            &m.Exceptions, &m.UDFs,     &m.Views,    &m.Indices,      &m.Roles,           &m.Grants,
            &m.Constraints, &m.Packages, &m.Defaults, &m.Rules,       &m.Publications,    &m.Operators,
            &m.OperatorClasses, &m.Conversions, &m.Events};
}

// Gives nullptr for an object that is neither a table nor a view, which tells the caller that
// there are no columns to link.
const TFieldList* ColumnsOf(TDbObj* o) {
    if (auto* t = dynamic_cast<TTblData*>(o)) return &t->Columns;
    if (auto* v = dynamic_cast<TViwData*>(o)) return &v->Columns;
    return nullptr;
}

void Pair(TDbObj* a, TDbObj* b) {
    a->RefObj = b;
    b->RefObj = a;
}

}  // namespace

// Only the objects of `a` and their columns are reset first. An object of `b` that finds no twin
// keeps its old RefObj, so a full relink needs a second call with the models swapped.
void LinkReferences(TCustomObjs& a, TCustomObjs& b) {
    auto listsA = LinkLists(a);
    auto listsB = LinkLists(b);
    for (size_t k = 0; k < listsA.size(); ++k) {
        TObjList& la = *listsA[k];
        TObjList& lb = *listsB[k];
        // constraints pair by their definition keys (exact text), not by the list's
        // keys; the first of the other list with a key wins
        const bool byDefinition = &la == &a.Constraints;
        std::unordered_map<std::string, TDbObj*> definitions;
        if (byDefinition)
            for (const auto& x : lb) definitions.emplace(x.obj->ObjKeyDef(), x.obj.get());
        for (const auto& e : la) {
            TDbObj* o = e.obj.get();
            o->RefObj = nullptr;
            const std::string key = o->ObjKeyDef();
            TDbObj* other = nullptr;
            if (byDefinition) {
                const auto it = definitions.find(key);
                if (it != definitions.end()) other = it->second;
            } else {
                // Every kind but constraints is looked up through the other list's own key index.
                other = lb.Find(key);
            }
            // The column links are cleared before the test for a missing twin; otherwise the
            // columns of a table that has lost its twin would still point into the other model.
            const TFieldList* cols = ColumnsOf(o);
            if (cols)
                for (const auto& c : *cols) c->RefObj = nullptr;
            if (!other) continue;
            Pair(o, other);
            const TFieldList* otherCols = ColumnsOf(other);
            if (!cols || !otherCols) continue;
            // Columns pair by exact name, and the first match wins. A renamed column therefore
            // stays unlinked on both sides.
            for (const auto& c : *cols)
                for (const auto& d : *otherCols)
                    if (d->GetObjName() == c->GetObjName()) {
                        Pair(c.get(), d.get());
                        break;
                    }
        }
    }
}

void TDBComparer::LinkRefs() {
    TCustomObjs* m = GetMObjs();
    TCustomObjs* t = GetTObjs();
    if (!m || !t) return;
    LinkReferences(*m, *t);
    // The swapped pass clears stale links in the target and settles duplicates. If master
    // constraints c1 and c2 have the same definition as target d1, the first pass leaves d1
    // pointing to c2; this pass points it to c1, while c2 still refers to d1.
    LinkReferences(*t, *m);
    if (m->GetDatabaseType() == t->GetDatabaseType()) ScriptWriter(m->GetDatabaseType()).AfterLinking(*m, *t);
}

// Reads RefObj, so it must run after LinkRefs. Calling it again resets the flags to the state
// before any script step.
void TDBComparer::SetObjsCreated() {
    auto mark = [](TCustomObjs* model, bool master) {
        if (!model) return;
        for (TObjList* l : LinkLists(*model))
            for (const auto& e : *l) {
                TDbObj* o = e.obj.get();
                o->SetObjCreated(master ? o->RefObj != nullptr : true);
                if (auto* t = dynamic_cast<TTblData*>(o))
                    for (const auto& c : t->Columns) c->SetObjCreated(master ? c->RefObj != nullptr : true);
            }
    };
    mark(GetMObjs(), true);
    mark(GetTObjs(), false);
}

std::string GenCommentText(TDatabaseType engine, const std::string& text) {
    return ScriptWriter(engine).Comment(text);
}

namespace {
// Copies the pointers so that a step does not iterate over the live list while it works. The model
// still owns the objects, so none may be destroyed during the loop. A null model gives an empty
// result, and the step then does nothing.
std::vector<TDbObj*> Snapshot(TCustomObjs* m, TObjList TCustomObjs::*list) {
    std::vector<TDbObj*> r;
    if (m)
        for (const auto& e : m->*list) r.push_back(e.obj.get());
    return r;
}
}  // namespace

// Right after SetObjsCreated the two tests agree for master objects. The created flag matters once
// it has been set in the meantime: such an object is not created a second time.
void CreateMissing(TCustomDBComparer& cmp, TObjList TCustomObjs::*list) {
    for (TDbObj* o : Snapshot(cmp.GetMObjs(), list))
        if (!o->RefObj && !o->GetObjCreated()) o->CreateDependDef();
}

// The texts are compared exactly, so a difference in spacing or letter case in Def() is enough to
// replace the object. The target's twin is dropped first because both share a key and the old one
// would be in the way.
void RecreateChanged(TCustomDBComparer& cmp, TObjList TCustomObjs::*list) {
    for (TDbObj* o : Snapshot(cmp.GetMObjs(), list))
        if (o->RefObj && o->Def() != o->RefObj->Def()) {
            o->RefObj->DropDependDef();
            o->CreateDependDef();
        }
}

// The created flag is true for every target object after SetObjsCreated, so a false one means that
// the object was already dealt with and needs no second drop.
void DropUnpaired(TCustomDBComparer& cmp, TObjList TCustomObjs::*list) {
    for (TDbObj* o : Snapshot(cmp.GetTObjs(), list))
        if (!o->RefObj && o->GetObjCreated()) o->DropDependDef();
}

void AddStepComment(TCustomSQLExec* exec, TDatabaseType engine, const std::string& text) {
    if (exec) exec->AddComment(GenCommentText(engine, text));
}

// Notes are kept only by a TDBComparer; with another TCustomDBComparer the note is silently left
// out.
void AddConversionNote(TCustomDBComparer& cmp, const std::string& text, TStatement* statement) {
    if (auto* c = dynamic_cast<TDBComparer*>(&cmp)) c->ConversionNotes.push_back({text, statement});
}

void AddComparisonWarning(TCustomDBComparer& cmp, const std::string& text) {
    cmp.MsgManager.AddMsg(text, mt_Wrn);
    cmp.DoLogNextLine(text);
    if (TCustomSQLExec* exec = cmp.GetSQLExec()) exec->AddComment(GenCommentText(cmp.DatabaseType, text));
}

// The type matters beyond the prefix in the log: an mt_Err message is an error of the comparison,
// and on an engine that cannot undo DDL WithholdRefusedScript then discards the whole script.
void AddCannotBeDone(TCustomDBComparer& cmp, const std::string& text, TMsgType type) {
    cmp.MsgManager.AddMsg(text, type);
    cmp.DoLogNextLine((type == mt_Err ? "Error: " : "Warning: ") + text);
    if (TCustomSQLExec* exec = cmp.GetSQLExec()) exec->AddComment(GenCommentText(cmp.DatabaseType, text));
    AddConversionNote(cmp, text, nullptr);
}


// ---------------------------------------------------------------- driver

TDBStructure::TDBStructure() {
    Objs = std::make_unique<TObjs>();
    // A plain back pointer; it stays valid because the structure owns the model.
    Objs->Structure = this;
}

TDBStructure::~TDBStructure() = default;

// Tests both before returning, so that one call reports both missing properties. The message reads
// like "TDBComparer(Name): property ExtractorTarget not assigned."
bool TDBComparer::CheckAssigned(TCustomExtract* extractor, TCustomDBStructure* structure, const char* extractorName,
                                const char* structureName) {
    const std::string head = ClassName() + "(" + Name + "): property ";
    if (!extractor) DoErrorMessage(head + extractorName + " not assigned.");
    if (!structure) DoErrorMessage(head + structureName + " not assigned.");
    return extractor && structure;
}

void TDBComparer::RunExtractor(TCustomExtract* extractor, TCustomDBStructure* structure) {
    extractor->SetDBStructure(structure);
    extractor->ShowFullLog = ShowFullLog;
    TCustomObjs* m = structure->Objs.get();
    if (m) m->ServerOptions.AssignCompareOptions(ServerOptions);
    // After the master's run this holds the master's engine; ExtractDatabases sets it back to the
    // target's.
    DatabaseType = extractor->DatabaseType;
    // Foreign keys are read even when not compared: dropping what they
    // reference must drop them first.
    extractor->CompareObjects = ServerOptions.ExtractedObjects(CompareObjects | CmpBit(coForeignKey) |
                                                               (KeepTablesWithRows ? CmpBit(coTable) : TCmpObjSetType(0)));
    // The model gets the set as it was asked for, without the foreign keys and tables that were
    // added above for reading only.
    if (m) m->CompareObjects = CompareObjects;
    extractor->ExtractDatabase();
}

bool TDBComparer::ExtractDatabases() {
    MsgManager.Clear();
    extracted_ = true;
    ConversionNotes.clear();
    Fire(OnBeforeExtract);
    Fire(OnBeforeExtractTarget);
    if (!CheckAssigned(ExtractorTarget, DBStructureTarget, "ExtractorTarget", "DBStructureTarget")) return false;
    RunExtractor(ExtractorTarget, DBStructureTarget);
    TCustomObjs* t = DBStructureTarget->Objs.get();
    if (t) ConnectionOptions->Assign(*t->ConnectionOptions);
    MsgManager.CopyFrom(ExtractorTarget->GetMsgManager());
    Fire(OnAfterExtractTarget);
    // An error while reading the target means that the master is not read at all.
    if (!MsgManager.GetIsErr()) {
        Fire(OnBeforeExtractMaster);
        if (!CheckAssigned(ExtractorMaster, DBStructureMaster, "ExtractorMaster", "DBStructureMaster")) return false;
        RunExtractor(ExtractorMaster, DBStructureMaster);
        MsgManager.CopyFrom(ExtractorMaster->GetMsgManager());
        Fire(OnAfterExtractMaster);
    }
    if (MsgManager.GetIsErr()) extracted_ = false;
    // The script is written for the target, so its engine replaces the one left by the master's
    // extraction.
    DatabaseType = ExtractorTarget->DatabaseType;
    if (t) {
        ConnectionOptions->Assign(*t->ConnectionOptions);
        ScriptWriter(DatabaseType).TakeTargetOptions(*this, *t);
    }
    TCustomObjs* m = GetMObjs();
    // Conversion comes before linking, because the links are found by the keys of the converted
    // objects. It is skipped after an extraction error.
    if (extracted_ && m && t) {
        ConvertDatabases();
        if (MsgManager.GetIsErr()) extracted_ = false;
    }
    if (m && t) {
        LinkRefs();
        m->SetSourceDefinition();
        t->SetSourceDefinition();
        SetObjsCreated();
        AssignDiffs();
    }
    Fire(OnAfterExtract);
    return !MsgManager.GetIsErr();
}

void TDBComparer::AssignDiffs() {
    TCustomObjs* m = GetMObjs();
    TCustomObjs* t = GetTObjs();
    if (m && t) ScriptWriter(DatabaseType).AssignDiffs(*m, *t);
}

void TDBComparer::MakeScriptHeader() {
    TCustomSQLExec* exec = GetSQLExec();
    TCustomObjs* t = GetTObjs();
    if (exec && t) ScriptWriter(DatabaseType).ComparisonHeader(*this, *exec, *t);
}

void TDBComparer::GenScriptDBCharSet() {
    TCustomObjs* m = GetMObjs();
    TCustomObjs* t = GetTObjs();
    TCustomSQLExec* exec = GetSQLExec();
    if (m && t && exec) ScriptWriter(DatabaseType).DatabaseCharSetChange(*this, *m, *t, *exec);
}

void TDBComparer::CompareDatabases() {
    if (!extracted_) return;
    const std::string head = ClassName() + "(" + Name + "): property ";
    if (!DBStructureTarget) {
        DoErrorMessage(head + "DBStructureTarget not assigned.");
        return;
    }
    if (!DBStructureMaster) {
        DoErrorMessage(head + "DBStructureMaster not assigned.");
        return;
    }
    TCustomObjs* m = GetMObjs();
    TCustomObjs* t = GetTObjs();
    // Messages and notes from the extraction are dropped here; a caller who wants them has to read
    // them before comparing.
    ConversionNotes.clear();
    MsgManager.Clear();
    for (TCustomObjs* o : {m, t}) o->CurrentSchema.clear();
    // Linking and marking are repeated so that each comparison starts from the current models and
    // not from flags that have changed since the extraction.
    LinkRefs();
    m->SetSourceDefinition();
    t->SetSourceDefinition();
    SetObjsCreated();
    Fire(OnBeforeCompare);
    // The internal executor is built once and reused. It takes the handlers as they are at that
    // moment, so they should be set before the first comparison.
    if (!SQLExec && !InternalSQLExec) {
        auto e = std::make_unique<TSQLExec>();
        e->OnErrorMessage = OnErrorMessage;
        e->OnLogNextLine = OnLogNextLine;
        e->OnProgressUpdate = OnProgressUpdate;
        InternalSQLExec = std::move(e);
    }
    TCustomSQLExec* exec = GetSQLExec();
    // An assigned executor loses what it held before, too.
    exec->Clear();
    exec->DatabaseType = DatabaseType;
    if (auto* sx = dynamic_cast<TSQLExec*>(exec)) {
        ScriptWriter(DatabaseType).GiveExecutorTargetOptions(*sx, *t);
        sx->ConnectionOptions->Assign(*t->ConnectionOptions);
    }
    // Both models get the same executor, so that creations from the master and drops from the
    // target land in one script in the order of the calls.
    for (TCustomObjs* o : {m, t}) {
        o->ServerOptions.AssignCompareOptions(ServerOptions);
        o->SQLExec = exec;
    }
    ConnectionOptions->Assign(*t->ConnectionOptions);
    DoLogNextLine("Comparing databases...");

    // A copy, so a change to CompareObjects during the steps does not alter which of them run.
    const TCmpObjSetType set = CompareObjects;
    auto in = [&](TCmpObjType k) { return InCmpSet(set, k); };
    // Any one of the four kinds turns on the shared constraint steps.
    const bool constraints = in(coPrimaryKey) || in(coForeignKey) || in(coUnique) || in(coCheck);
    const bool grants = in(coGrant) || in(coRoleGrant) || in(coUserGrant);
    const TScriptWriter& writer = ScriptWriter(DatabaseType);
    CompareTables(*this);
    CheckLeftOutForms(*this);
    if (KeepTablesWithRows) KeepTargetTablesWithRows(*this);
    MakeScriptHeader();
    GenScriptDBCharSet();
    GenScriptSchCreate(*this);
    GenScriptSchAlter(*this);
    // Rules and defaults are made before the domains and tables that may be bound to them, and
    // dropped only after those have been changed.
    const bool rulesAndDefaults = writer.HasStandaloneRulesAndDefaults();
    if (rulesAndDefaults) {
        GenScriptRulCreate(*this);
        GenScriptDefCreate(*this);
        GenScriptRulAlter(*this);
        GenScriptDefAlter(*this);
    }
    const bool operators = writer.HasConversionsAndOperators();
    if (operators) {
        GenScriptCnvCreate(*this);
        GenScriptCnvAlter(*this);
        GenScriptOprCreate(*this);
        GenScriptOprAlter(*this);
        GenScriptOpcCreate(*this);
        GenScriptOpcAlter(*this);
    }
    // Constraints go before the tables and indices they rest on are changed, and come back once
    // those are in place.
    if (constraints) GenScriptCtrDrop(*this);
    if (in(coDomain)) GenScriptDmnCreate(*this);
    if (in(coFunction)) GenScriptUdfCreate(m, t, exec, set);
    if (in(coTrigger)) GenScriptDropTrgEmpty(m, t, exec, set);
    // Dependents leave first: procedures, triggers, indices and views are dropped before the
    // functions, domains and tables they may use are altered or dropped.
    if (in(coProcedure)) GenScriptProcDrop(*this);
    if (in(coTrigger)) GenScriptTrigDrop(m, t, exec, set);
    if (in(coIndex)) GenScriptIdxDrop(*this);
    if (in(coView)) GenScriptViewDrop(m, t, exec, set);
    if (in(coFunction)) GenScriptUdfAlter(*this);
    if (in(coException)) GenScriptExptDrop(m, t, exec, set);
    if (in(coFunction)) GenScriptUdfDrop(m, t, exec, set);
    if (in(coDomain)) GenScriptDmnAlter(*this);
    if (in(coTable)) {
        GenScriptTablCreate(*this);
        GenScriptTblFldCreate(*this);
        GenScriptTablAlter(*this);
        GenScriptTablDrop(*this);
    }
    if (in(coProcedure)) GenScriptProcCreate(*this);
    // Domains are dropped only after the table steps, since a column may use one until then.
    if (in(coDomain)) GenScriptDmnDrop(*this);
    if (in(coView)) {
        // An exception in this first pass is reported and the remaining steps go on. Views get a
        // second pass after the triggers are created, where an exception is not caught here.
        try {
            GenScriptViewCreate(*this);
        } catch (const std::exception& e) {
            DoErrorMessage(e.what());
        }
        GenScriptViewAlter(m, t, exec, set);
    }
    if (in(coIndex)) {
        GenScriptIdxCreate(*this);
        GenScriptIdxAlter(*this);
    }
    if (in(coGenerator)) GenScriptGenrCreate(*this);
    if (in(coException)) {
        GenScriptExptCreate(m, t, exec, set);
        GenScriptExptAlter(m, t, exec, set);
    }
    if (constraints) GenScriptCtrCreate(*this, kCtrAllButDefault);
    if (in(coIndex)) GenScriptIdxDropLast(*this);
    if (in(coProcedure)) {
        GenScriptProcAlter(*this);
        // The default constraints left out by kCtrAllButDefault follow here, after the procedures
        // have been altered.
        if (constraints) GenScriptCtrCreate(*this, CtBit(ctDefault));
    }
    if (in(coTrigger)) GenScriptTrigCreate(m, t, exec, set);
    if (in(coView)) GenScriptViewCreate(*this);
    if (in(coTrigger)) GenScriptTrigAlter(*this);
    if (in(coGenerator)) {
        GenScriptGenrAlter(*this);
        GenScriptGenrDrop(*this);
    }
    if (in(coProcedure)) GenScriptProcAlter(*this);
    if (rulesAndDefaults) {
        GenScriptDefDrop(*this);
        GenScriptRulDrop(*this);
    }
    if (writer.WritesPackages()) {
        GenScriptPkgDrop(*this);
        GenScriptPkgAlter(*this);
        GenScriptPkgCreate(*this);
    }
    if (in(coTable)) {
        GenScriptTblFldPosition(*this);
        GenScriptPblDrop(*this);
        GenScriptPblAlter(*this);
        GenScriptPblCreate(*this);
    }
    if (in(coRole)) {
        GenScriptRoleCreate(*this);
        GenScriptRoleAlter(*this);
    }
    // The reverse of the creation order: operator classes rest on operators, so they are dropped
    // before them.
    if (operators) {
        GenScriptOpcDrop(*this);
        GenScriptOprDrop(*this);
        GenScriptCnvDrop(*this);
    }
    GenScriptEvtCreate(*this);
    GenScriptEvtAlter(*this);
    GenScriptEvtDrop(*this);
    // Schemas go after the steps that drop or move the objects inside them.
    GenScriptSchDrop(*this);
    // Grants follow the create steps because a right needs an existing object. Roles are dropped
    // after them, once the grants that name them have been handled.
    if (grants) {
        GenScriptGntDrop(*this);
        GenScriptGntCreate(*this);
    }
    if (in(coRole)) GenScriptRoleDrop(*this);
    writer.ComparisonWarnings(*this);
    // Has to wait until the last step and the warnings are through, since any of them may add an
    // error.
    WithholdRefusedScript();
    // the script is proven before the target sees its first statement
    RehearseScript(*this);
    Fire(OnAfterCompare);
}

// An engine that cannot undo DDL would be left half-changed by a script the
// comparison knew it could not finish: after an error nothing of it is written.
void TDBComparer::WithholdRefusedScript() {
    if (MsgManager.GetErrCount() == 0 || ScriptWriter(DatabaseType).UndoesDDL()) return;
    WithholdScript();
}

void TDBComparer::WithholdScript() {
    TCustomSQLExec* exec = GetSQLExec();
    const int errors = MsgManager.GetErrCount();
    if (!exec) return;
    // Cleared before the comments are added, so the executor ends up with the error texts and the
    // closing line only. MsgManager keeps its messages.
    exec->Clear();
    // With one error on an engine that cannot undo DDL the line ends "the comparison found 1 error
    // and the engine cannot undo DDL."
    const std::string text = "The script is not written: the comparison found " + std::to_string(errors) +
                             (errors == 1 ? " error" : " errors") +
                             (ScriptWriter(DatabaseType).UndoesDDL() ? std::string(".")
                                                                     : " and the engine cannot undo DDL.");
    for (const auto& m : MsgManager.Messages())
        if (m.MsgType == mt_Err) exec->AddComment(GenCommentText(DatabaseType, m.MsgText));
    exec->AddComment(GenCommentText(DatabaseType, text));
    DoLogNextLine("Error: " + text);
}

}  // namespace qx::dbc
