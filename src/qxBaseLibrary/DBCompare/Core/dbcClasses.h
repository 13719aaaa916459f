// Object model and component bases of the database structure comparer.
// A model (TCustomObjs) owns every database object filed in its keyed lists;
// each object owns its dependency links (TDependObj, stored twice: DependsOn on
// the user, UsedBy on the used). Links, RefObj, owner and component references
// are non-owning and cleared when the object or component they name goes away.
// Keyed lists are sorted by byte order of the key; the first object filed under
// a key wins. Single-threaded: a model runs on its caller's thread.
#pragma once
#include <atomic>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "dbcDBOptions.h"
#include "dbcMsgMngr.h"
#include "dbcTypes.h"

namespace qx::dbc {

class TCustomObjs;
class TCustomSQLExec;
class TCustomExtract;
class TCustomDBStructure;
class TDependObj;
class TStatement;

// Kind codes of the model's objects.
enum TKindCode : int {
    kcDomain = 100, kcTable = 101, kcField = 102, kcView = 103, kcIndex = 104, kcProcedure = 105,
    kcTrigger = 106, kcGenerator = 107, kcException = 108, kcFunction = 109, kcRole = 110,
    kcGrant = 111, kcDepend = 112, kcRule = 117, kcDefault = 118, kcPackage = 120,
    kcPublication = 123, kcOperator = 125, kcOperatorClass = 126, kcConversion = 127,
    kcEvent = 128, kcBase = 150, kcDatabase = 250
};

// ---------------------------------------------------------------- components

enum TOperation : uint8_t { opInsert, opRemove };

// A named component with free notification: partners that asked for it are told
// when this component is destroyed and clear their references to it.
class TDbcComponent : public TObjectBase {
public:
    TDbcComponent() = default;
    ~TDbcComponent() override;
    std::string ClassName() const override { return "TComponent"; }
    std::string Name;
    // Asks this component to tell `other` when it goes away (and the reverse).
    void FreeNotification(TDbcComponent* other);
    void RemoveFreeNotification(TDbcComponent* other);

protected:
    virtual void Notification(TDbcComponent* component, TOperation operation);

private:
    std::vector<TDbcComponent*> notified_;
};

// ---------------------------------------------------------------- objects

// What one engine keeps on a model object beyond the shared fields (a table's
// storage options, the form of a user type). Only that engine's folder reads it.
class TEngineObjectData {
public:
    virtual ~TEngineObjectData() = default;
};
using TEngineObjectSlot = std::unique_ptr<TEngineObjectData>;

// The engine's data of class D in a slot, made on first use (another engine's data there gives way).
template <class D>
D& EngineDataOf(TEngineObjectSlot& slot) {
    if (auto* d = dynamic_cast<D*>(slot.get())) return *d;
    auto made = std::make_unique<D>();
    D& r = *made;
    slot = std::move(made);
    return r;
}
// ... or, where none was made, one empty D shared by all.
template <class D>
const D& EngineDataOf(const TEngineObjectSlot& slot) {
    if (auto* d = dynamic_cast<const D*>(slot.get())) return *d;
    static const D empty;
    return empty;
}

// Base of every database object. The virtual operations keep the order and
// meaning of the comparer's object protocol; kind classes override them.
class TDbObj : public TObjectBase {
public:
    explicit TDbObj(TCustomObjs* objs);
    ~TDbObj() override;
    std::string ClassName() const override { return "TDbObj"; }

    // 1..20: the object protocol.
    virtual bool GetObjCreated() const { return ObjCreated; }
    virtual void SetObjCreated(bool value);
    virtual std::string GetCaption() const;
    virtual int GetImageIndex() const { return ImageIndex; }
    virtual std::string Def() const { return {}; }
    virtual std::string CompareDef() const { return Def(); }
    virtual void CreateDependDef();
    virtual void DropDependDef();
    virtual void DoBeforeDrop();
    virtual void DoAfterDrop() { SetObjCreated(false); }
    virtual void DoBeforeCreate();
    virtual void DoAfterCreate() { SetObjCreated(true); }
    virtual std::string CreateDef() const { return Def(); }
    virtual std::string DropDef() const;
    virtual std::string AlterDef() const { return "/* Alter <...> */"; }
    virtual std::string SourceDef() const { return SourceDefinition.empty() ? Def() : SourceDefinition; }
    virtual std::string GenComment(const std::string& text) const;
    virtual std::string QuoteIdent(const std::string& name) const;
    virtual std::string DescriptionDef() const;
    virtual std::string ObjKeyDef() const;
    // Statement type of the drop text (a PSQL block needs stProcedure).
    virtual TStatType DropStatType() const { return stStatement; }

    TDatabaseType GetDatabaseType() const;
    std::string GetObjFullName() const;
    TCmpObjSetType GetCompareObjects() const;
    TCustomSQLExec* GetSQLExec() const;
    TUpdateDescriptionType GetUpdateDescriptionType() const;
    bool UseInActive() const;
    bool UseOfActive() const;

    const std::string& GetObjName() const { return ObjName_; }
    void SetObjName(const std::string& value);
    const std::string& GetSchema() const { return Schema_; }
    void SetSchema(const std::string& value);
    void SetDescription(const std::string& value) { Description = value; }
    void SetBody(const std::string& value) { Body = value; }

    // Removes (and frees) every link of this object whose other end is `other`.
    void ClearLinksTo(const TDbObj* other);
    // Clears links and RefObj of other objects that point to this one.
    void DetachFromOthers();

    TDbObj* RefObj = nullptr;          // counterpart in the opposite model
    TCustomObjs* Objs = nullptr;       // owning model
    std::string Description;
    bool ObjCreated = true;
    // Why a target object the master lacks is kept, not dropped; empty: it is not
    // kept. KeptFor: the kept table it belongs to or that uses it (none for the table).
    std::string Kept;
    const TDbObj* KeptFor = nullptr;
    // A change the comparison refused (its table's or its own): no statement makes, alters
    // or drops the object, which stays as the target has it.
    bool Refused = false;
    std::vector<std::unique_ptr<TDependObj>> UsedBy;     // who depends on this one
    std::vector<std::unique_ptr<TDependObj>> DependsOn;  // what this one depends on
    std::string SourceDefinition;
    std::string CurrentDefinition;
    std::string Body;
    int ImageIndex = -1;
    std::string SysName;   // name of a server-made object (INTEG_12), the key of an unnamed one
    int KindCode = kcBase;
    int ObjId = 0;         // catalogue id
    std::string Source;    // source text as a catalogue or script gave it
    int DefLine = 0;
    std::string OwnerName;  // the object's owner
    TGrantPrivilegeSet Privileges = 0;  // Sybase ASA: what GRANT gave on the object
    bool QuotedIdentifier = false;
    bool AnsiNulls = false;

private:
    std::string ObjName_;
    std::string Schema_;
};

// The statement kind of an object (dboTable, dboFKey ...).
TDbObject DbObjectOfKind(const TDbObj& o);

// One dependency link between two objects.
class TDependObj : public TDbObj {
public:
    explicit TDependObj(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcDepend; }
    std::string ClassName() const override { return "TDependObj"; }
    std::string GetCaption() const override;
    TDbObj* DependObj = nullptr;  // the other object; not owned
    bool Active = true;
    int PosX = 0;
    int PosY = 0;
};

// ---------------------------------------------------------------- keyed list

// Objects of one kind, sorted by key (byte order; upper-cased keys when not case
// sensitive). Owns its objects; a second object under a present key is refused.
class TObjList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TDbObj* operator[](int i) const { return items_[i].obj.get(); }
    const std::string& Key(int i) const { return items_[i].key; }
    TDbObj* Find(const std::string& key) const;
    int IndexOf(const std::string& key) const;
    // Files obj under key and takes it; on refusal obj stays with the caller.
    bool Add(const std::string& key, std::unique_ptr<TDbObj>& obj);
    // Takes an object out of the list (nullptr when absent) without freeing it.
    std::unique_ptr<TDbObj> Extract(TDbObj* obj);
    void Clear() { items_.clear(); }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);
    // Recomputes every key and sorts again.
    void Rekey(const std::function<std::string(const TDbObj&)>& key);

    struct Entry {
        std::string key;
        std::unique_ptr<TDbObj> obj;
    };
    std::vector<Entry>::const_iterator begin() const { return items_.begin(); }
    std::vector<Entry>::const_iterator end() const { return items_.end(); }

private:
    int Compare(const std::string& a, const std::string& b) const;
    int Search(const std::string& key, bool& found) const;
    std::vector<Entry> items_;
    bool caseSensitive_ = true;
};

// ---------------------------------------------------------------- statement

class TStatement : public TObjectBase {
public:
    explicit TStatement(TCustomSQLExec* exec) : SQLExec(exec) {}
    std::string ClassName() const override { return "TStatement"; }
    std::string GetCaption() const;
    std::string Text() const { return JoinLines(Lines); }

    TCustomSQLExec* SQLExec = nullptr;
    TStrings Lines;
    TStatType StatType = stStatement;
    int ScriptLine = 0;
    int LineCount = 0;
    bool Skip = false;
    TDbObject ObjType = dboUnknown;
    TDbOperation Operation = odbUnknown;
    std::string ObjName;
    std::string OwnerName;
    std::string Description;
    bool Selected = false;
    std::string ErrorText;
    std::string Terminator;
    // A CONNECT the executor wrote itself: the real password, which its text
    // shows masked.
    std::string Password;
};

// ---------------------------------------------------------------- model base

// The parts of a model key (schema, table, name) joined by dots; a part holding a
// dot or a double quote is double-quoted (inner quotes doubled), so that table
// "a.b" with check c and table a with check "b.c" keep two keys.
std::string KeyJoin(std::initializer_list<std::string> parts);

class TCustomObjs : public TObjectBase {
public:
    TCustomObjs();
    ~TCustomObjs() override;
    std::string ClassName() const override { return "TCustomObjs"; }

    virtual void Clear();
    virtual void SetSourceDefinition() {}
    virtual void ExtractMetadata() {}
    virtual void ExtractMetadata(TStrings& script) { (void)script; }

    // Files obj in the list of its class. Returns the filed object, or nullptr:
    // then obj is freed when freeIfRejected, else left with the caller.
    TDbObj* AddObj(std::unique_ptr<TDbObj>& obj, bool freeIfRejected = true);
    TDbObj* AddObj(std::unique_ptr<TDbObj>&& obj) { return AddObj(obj, true); }
    // Merges a grant into an existing one (then returns nullptr and the caller
    // keeps and frees it) or files it and returns it.
    TDbObj* AddGrant(std::unique_ptr<TDbObj>& grant);
    void SortGrants();
    void LinkDepend(TDbObj* obj, TDbObj* dependOn, std::string fieldName = {}, int posX = 0, int posY = 0);
    void ClearDepend(TDbObj* obj, TDbObj* other);
    void RemoveDepend(TDbObj* obj);
    TCustomObjs* GetObjsMaster();
    TCustomObjs* GetObjsTarget();
    void SetCompareRole(TCompareRoleType value) { CompareRole = value; }
    TCompareRoleType GetCompareRole() const { return CompareRole; }
    void SetDatabaseType(TDatabaseType value);
    TDatabaseType GetDatabaseType() const { return DatabaseType; }
    // The list key of an object named with its schema: for PostgreSQL always
    // schema + "." + name ("public" when none is given, KeyJoin), otherwise the name.
    std::string KeyOf(const std::string& schema, const std::string& name) const;
    void ErrMsg(const std::string& text);
    void DoLogNextLine(const std::string& text);
    // The keyed list an object of this class is filed in; nullptr for none.
    TObjList* ListFor(const TDbObj& obj);

    TCustomDBStructure* Structure = nullptr;
    TCustomObjs* Opposite = nullptr;
    std::string Terminator = ";";
    TCmpObjSetType CompareObjects = kCmpAllObjects;
    std::unique_ptr<TConnectionOptions> ConnectionOptions;
    TEngineOptionSet ServerOptions;  // each engine's, as the database or script gives them
    TCustomSQLExec* SQLExec = nullptr;
    TLogNextLineEvent OnLogNextLine;
    TIdentQuoteType IdentQuoteType = iqAutoQuote;

    TObjList Schemas, Domains, UDFs, Triggers, Procedures, Tables, Exceptions, Generators, Indices,
        Views, Roles, Grants, Constraints, Rules, Defaults, Packages, Publications, Operators,
        OperatorClasses, Conversions, Events;

    TStrings DescriptionScript;
    std::string CurrentSchema;
    TExtractFromType ExtractFrom = efUnknown;

protected:
    TDatabaseType DatabaseType = dbAbstract;
    TCompareRoleType CompareRole = crUnknownRole;
};

// Default login of a new model (a setting of the server's upgrade may replace it).
extern std::string DefaultModelUser;
extern std::string DefaultModelPassword;
// Logs every object the script steps create (class and name) while set.
extern bool AddToLogSwitch;

// A name quoted as the engine's writer quotes it, by the engine's options in `options`.
std::string Quote_Ident(const std::string& name, TDatabaseType databaseType, const TEngineOptionSet& options);

// ---------------------------------------------------------------- executors

using TStatementCreateEvent = std::function<std::unique_ptr<TStatement>(TCustomSQLExec* sender)>;
using TStatementAddEvent = std::function<void(TCustomSQLExec* sender, TStatement* statement, bool& accept)>;
using TStatementExecuteEvent = std::function<void(TCustomSQLExec* sender, int index)>;

// An ordered list of statements that script steps fill and an executor runs.
class TCustomSQLExec : public TDbcComponent {
public:
    TCustomSQLExec();
    ~TCustomSQLExec() override;
    std::string ClassName() const override { return "TCustomSQLExec"; }

    virtual void DoLogNextLine(const std::string& text);
    virtual void DoProgressUpdate(int value, int maxValue);
    virtual void DoErrorMessage(const std::string& text);
    virtual bool GetShowFullLog() const { return ShowFullLog; }
    virtual void DoBeforeStatementExecute(int index);
    virtual void DoAfterStatementExecute(int index);
    virtual std::unique_ptr<TStatement> DoStatementCreate();
    virtual void ConnectToDatabase() {}
    virtual void DisconnectFromDatabase() {}
    virtual void ExecuteIxStatement(int index) { (void)index; }
    virtual void ExecuteStatement(TStatement* statement) { (void)statement; }
    virtual void LoadFromFile(const std::string& fileName);
    virtual void LoadFromStream(std::istream* stream);
    virtual void LoadScript(const TStrings& script) { (void)script; }
    virtual TStatement* Add(const std::string& text, TStatType statType, const std::string& objName = {},
                            TDbObject objType = dboUnknown, TDbOperation operation = odbUnknown,
                            const std::string& ownerName = {}, const std::string& terminator = {});
    virtual TStatement* AddComment(const std::string& text) { (void)text; return nullptr; }
    virtual void AddReConnect() {}
    virtual void ParseConnect(const std::string& text) { (void)text; }
    virtual void Clear() { Statements.clear(); }
    virtual void Delete(int index);
    virtual void Add_Commit() {}
    virtual TStatement* AddDescription(TDbObj* obj);
    virtual void GetScript(TStrings& script, bool recordLines) { (void)script; (void)recordLines; }
    virtual bool ExecuteScript() { ErrorCount = 0; return true; }

    TStatement* GetStatement(int index) const { return Statements[index].get(); }
    int StatementsCount() const { return static_cast<int>(Statements.size()); }
    int IndexOf(const TStatement* statement) const;
    // Whether the script makes the object: it holds a CREATE of that kind and name.
    bool Creates(TDbObject objType, const std::string& objName) const;
    void SelectAll(bool value);
    void DoMsgErr(const std::string& text, TObjectBase* obj);
    void DoMsgWrn(const std::string& text, TObjectBase* obj);
    TMsgManager& GetMsgManager() { return MsgManager; }

    std::string ScriptFileName;
    std::vector<std::unique_ptr<TStatement>> Statements;
    bool BreakOnError = false;
    TLogNextLineEvent OnLogNextLine;
    TProgressUpdateEvent OnProgressUpdate;
    TErrorMessageEvent OnErrorMessage;
    TStatementExecuteEvent OnBeforeStatementExecute, OnAfterStatementExecute;
    TStatementCreateEvent OnStatementCreate;
    TStatementAddEvent OnStatementAdd;
    int ErrorCount = 0;
    TDatabaseType DatabaseType = dbAbstract;
    bool ShowFullLog = false;
    TMsgManager MsgManager;
    TLoadScriptEvent OnLoadScript;
};

// Reads the structure of one database into a structure's model.
class TCustomExtract : public TDbcComponent {
public:
    TCustomExtract() = default;
    ~TCustomExtract() override;
    std::string ClassName() const override { return "TCustomExtract"; }

    virtual void SetOnProgressUpdate(TProgressUpdateEvent e) { OnProgressUpdate = std::move(e); }
    virtual void SetOnErrorMessage(TErrorMessageEvent e) { OnErrorMessage = std::move(e); }
    virtual void SetOnLogNextLine(TLogNextLineEvent e) { OnLogNextLine = std::move(e); }
    virtual void SetDBStructure(TCustomDBStructure* value);
    virtual TCmpObjSetType GetCompareObjects() const { return CompareObjects; }
    virtual void DoProgressUpdate(int value, int maxValue);
    virtual void DoProgressUpdateEx(bool detailed, const std::string& text, int value, int maxValue);
    virtual TMsgManager* GetMsgManager() { return &MsgManager; }
    virtual void DoDbgMsg(const std::string& text);
    virtual void DoErrorMessage(const std::string& text);
    virtual bool ExtractDatabase() { MsgManager.Clear(); return false; }

    void DoLogNextLine(const std::string& text);
    TCustomDBStructure* GetDBStructure() const { return DBStructure; }

    TProgressUpdateEvent OnProgressUpdate;
    TProgressUpdateExEvent OnProgressUpdateEx;
    TLogNextLineEvent OnLogNextLine;
    TErrorMessageEvent OnErrorMessage;
    TLogNextLineEvent OnDebugMessage;
    bool ShowFullLog = true;
    TDatabaseType DatabaseType = dbAbstract;
    TCmpObjSetType CompareObjects = kCmpAllObjects;
    TMsgManager MsgManager;

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;
    TCustomDBStructure* DBStructure = nullptr;
};

// Holds one model and the extractor that fills it.
class TCustomDBStructure : public TDbcComponent {
public:
    TCustomDBStructure() = default;
    ~TCustomDBStructure() override;
    std::string ClassName() const override { return "TCustomDBStructure"; }
    virtual void Clear();
    void SetDatabaseType(TDatabaseType value);
    TDatabaseType GetDatabaseType() const;

    std::unique_ptr<TCustomObjs> Objs;  // made by the concrete structure
    TCustomExtract* Extractor = nullptr;

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;
};

// Ties a master and a target structure, their extractors and an executor.
class TCustomDBComparer : public TDbcComponent {
public:
    TCustomDBComparer();
    ~TCustomDBComparer() override;
    std::string ClassName() const override { return "TCustomDBComparer"; }

    virtual bool ExtractDatabases() { return false; }
    virtual void CompareDatabases() {}
    virtual void ExtractAndCompareDatabases();

    void SetCompareObjects(TCmpObjSetType value) { CompareObjects = value; }
    TCmpObjSetType GetCompareObjects() const { return CompareObjects; }
    TCustomSQLExec* GetSQLExec() const;
    void SetSQLExec(TCustomSQLExec* value);
    void SetDBMaster(TCustomDBStructure* value);
    void SetDBTarget(TCustomDBStructure* value);
    TCustomDBStructure* GetDBMaster() const { return DBStructureMaster; }
    TCustomDBStructure* GetDBTarget() const { return DBStructureTarget; }
    void SetExtractorMaster(TCustomExtract* value);
    void SetExtractorTarget(TCustomExtract* value);
    TCustomExtract* GetExtractorMaster() const { return ExtractorMaster; }
    TCustomExtract* GetExtractorTarget() const { return ExtractorTarget; }
    void SetShowFullLog(bool value);
    bool GetShowFullLog() const { return ShowFullLog; }
    TCustomObjs* GetMObjs() const;
    TCustomObjs* GetTObjs() const;
    std::string QuoteIdent(const std::string& name) const;
    void DoProgressUpdate(int value, int maxValue);
    void DoLogNextLine(const std::string& text);
    void DoErrorMessage(const std::string& text);
    TMsgManager& GetMsgManager() { return MsgManager; }

    TLogNextLineEvent OnLogNextLine;
    TProgressUpdateEvent OnProgressUpdate;
    TErrorMessageEvent OnErrorMessage;
    std::unique_ptr<TCustomSQLExec> InternalSQLExec;
    TDatabaseType DatabaseType = dbAbstract;
    std::unique_ptr<TConnectionOptions> ConnectionOptions;
    TEngineOptionSet ServerOptions{ohComparer};  // how each engine is compared and written
    // Option setters copy the given object into the owned one.
    void SetConnectionOptions(const TConnectionOptions& value) { ConnectionOptions->Assign(value); }
    TMsgManager MsgManager;
    // A table only the target has that holds rows is the target's own data: it is
    // kept (with its keys, indexes, grants and what they use) instead of dropped.
    // Tables are then read in every pass, so that their keys are known whole.
    bool KeepTablesWithRows = false;

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;
    void LinkDB();

    TCustomSQLExec* SQLExec = nullptr;
    TCmpObjSetType CompareObjects = kCmpAllObjects;
    TCustomDBStructure* DBStructureMaster = nullptr;
    TCustomDBStructure* DBStructureTarget = nullptr;
    bool ShowFullLog = true;
    TCustomExtract* ExtractorMaster = nullptr;
    TCustomExtract* ExtractorTarget = nullptr;
};

}  // namespace qx::dbc
