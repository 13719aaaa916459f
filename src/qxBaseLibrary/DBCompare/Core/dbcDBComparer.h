// The comparer component: links the master and the target model object by
// object, marks what the target has, and collects the conversion notes that
// the script steps decide on. Also the helpers the steps share.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcClasses.h"

namespace qx::dbc {

// One conversion a step decided on, with the statement it concerns (or none).
struct TConversionNote {
    std::string Text;
    TStatement* Statement = nullptr;
};

class TDBComparer : public TCustomDBComparer {
public:
    TDBComparer() = default;
    std::string ClassName() const override { return "TDBComparer"; }
    // Reads the target, then the master; true when no error was collected.
    bool ExtractDatabases() override;
    // Writes the change script of the last successful extraction into the
    // executor, the steps in their fixed order; nothing after a failed one.
    void CompareDatabases() override;
    virtual void MakeScriptHeader();
    // A changed database character set (with DbCharsetCompare).
    void GenScriptDBCharSet();
    // Engine-specific attributes made to agree after extraction.
    void AssignDiffs();
    bool ExtractionSucceeded() const { return extracted_; }
    // Rewrites the master model into the target's engine (nothing when both
    // are of one engine) and narrows the compared kinds to what carries over.
    // The conversion itself is the target engine's (its descriptor's ConvertInto).
    void ConvertDatabases();
    // Takes kinds out of the compared set, on the comparer and on both models.
    void NarrowCompareObjects(TCmpObjSetType removed);
    // A column default rewritten for a Firebird or InterBase target (Engines/Firebird/dbcIBConvert.cpp).
    std::string ConvertIBDefault(const std::string& value) const;

    TNotifyEvent OnBeforeExtract, OnAfterExtract, OnBeforeExtractTarget, OnAfterExtractTarget,
        OnBeforeExtractMaster, OnAfterExtractMaster, OnBeforeCompare, OnAfterCompare;
    // Links both models both ways (RefObj), and for two Firebird models makes
    // the letter case of a trailing WITH CHECK OPTION no change.
    void LinkRefs();
    // Master objects are created exactly when they have a counterpart; every
    // target object is created.
    void SetObjsCreated();

    std::vector<TConversionNote> ConversionNotes;

    // Keeps no statement of the script: its errors as comments and a last line saying why.
    void WithholdScript();
    // Expires when the comparer goes: what it leaves an executor to call back checks it first.
    std::weak_ptr<bool> AliveToken() const { return alive_; }
    // The executor the comparer writes into, assigned (nullptr: its own), to be put back after a
    // comparison made into another one.
    TCustomSQLExec* AssignedSQLExec() const { return SQLExec; }

private:
    bool CheckAssigned(TCustomExtract* extractor, TCustomDBStructure* structure, const char* extractorName,
                       const char* structureName);
    void RunExtractor(TCustomExtract* extractor, TCustomDBStructure* structure);
    void Fire(const TNotifyEvent& e) {
        if (e) e(this);
    }
    void WithholdRefusedScript();
    bool extracted_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The structure component: owns one model.
class TDBStructure : public TCustomDBStructure {
public:
    TDBStructure();
    ~TDBStructure() override;
    std::string ClassName() const override { return "TDBStructure"; }
    TCompareRoleType GetCompareRole() const { return Objs ? Objs->GetCompareRole() : crUnknownRole; }
};

// Sets RefObj between each object of `a` and the object of the same key in `b`
// (columns of linked tables and views by name).
void LinkReferences(TCustomObjs& a, TCustomObjs& b);

// ---- shared by the script steps

// A comment in the engine's comment form ("/* text */").
std::string GenCommentText(TDatabaseType engine, const std::string& text);
// The objects of a keyed list that are of class T, in list order.
template <class T>
std::vector<T*> ObjectsOf(const TObjList& list) {
    std::vector<T*> r;
    for (const auto& e : list)
        if (auto* o = dynamic_cast<T*>(e.obj.get())) r.push_back(o);
    return r;
}
// Steps of kinds compared as their whole text: every master object without a
// twin is created; every master object whose text differs from its twin's
// replaces it (drop, create); every target object without a twin is dropped.
void CreateMissing(TCustomDBComparer& cmp, TObjList TCustomObjs::*list);
void RecreateChanged(TCustomDBComparer& cmp, TObjList TCustomObjs::*list);
void DropUnpaired(TCustomDBComparer& cmp, TObjList TCustomObjs::*list);
// Adds a comment in the engine's form to the executor (when there is one).
void AddStepComment(TCustomSQLExec* exec, TDatabaseType engine, const std::string& text);
// Writes a step's heading comment once, before its first object, and an empty
// comment line at the end when it wrote anything.
class TStepHeading {
public:
    TStepHeading(TCustomSQLExec* exec, std::string heading, bool closing = true)
        : exec_(exec), heading_(std::move(heading)), closing_(closing) {}
    ~TStepHeading() {
        if (written_ && closing_ && exec_) exec_->AddComment("\r\n");
    }
    void Write() {
        if (written_ || !exec_) return;
        written_ = true;
        if (!heading_.empty()) exec_->AddComment(heading_);
    }
    bool Written() const { return written_; }

private:
    TCustomSQLExec* exec_;
    std::string heading_;
    bool closing_;
    bool written_ = false;
};

// Appends a note to the comparer's conversion notes.
void AddConversionNote(TCustomDBComparer& cmp, const std::string& text, TStatement* statement);
// A change that no statement can make: a warning (or an error) with the text, a
// note and a comment in the script, and no statement.
void AddCannotBeDone(TCustomDBComparer& cmp, const std::string& text, TMsgType type = mt_Wrn);
// A warning of the comparison ("Warning: ..."): in its messages, the log and the script.
void AddComparisonWarning(TCustomDBComparer& cmp, const std::string& text);

}  // namespace qx::dbc
