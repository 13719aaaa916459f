// The concrete object model: lookups by key for every kind and the writer that
// turns the whole model, or one table, back into a DDL script. Also the global
// stop flag, the log hook, the database object and three text helpers.
// A model runs on its caller's thread; TerminateRunning may be set from any.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "dbcClasses.h"
#include "dbcKinds.h"

namespace qx::dbc {

// Stop flag tested between statements and objects; nothing in the system sets it.
extern std::atomic<bool> TerminateRunning;
// Log hook; does nothing until a host sets it.
extern std::function<void(const std::string&)> AddToLog;

class TObjs : public TCustomObjs {
public:
    TObjs();
    ~TObjs() override;
    std::string ClassName() const override { return "TObjs"; }

    void Clear() override;
    void SetSourceDefinition() override;
    // Writes the whole model into DescriptionScript.
    void ExtractMetadata() override;
    // Writes the whole model and appends its lines to script.
    void ExtractMetadata(TStrings& script) override;
    // One table with what belongs to it; kinds from `objects`.
    void ExtractTable(TStrings& script, const std::string& tableName, TCmpObjSetType objects, bool withHeader);
    void ExtractScriptHeader(TStrings& script);
    void ExtractDescription(TDbObj* obj, TStrings& script);

    void ExtractSch(TStrings& s);
    void ExtractUdf(TStrings& s);
    void ExtractDmn(TStrings& s);
    void ExtractTbl(TStrings& s);
    void ExtractPkg(TStrings& s);
    void ExtractPbl(TStrings& s);
    void ExtractExc(TStrings& s);
    void ExtractGnr(TStrings& s);
    void ExtractCtr(TStrings& s);
    void ExtractPrc(TStrings& s);
    void ExtractTrg(TStrings& s);
    void ExtractViw(TStrings& s);
    void ExtractIdx(TStrings& s);
    void ExtractEvt(TStrings& s);
    void ExtractRol(TStrings& s);
    void ExtractGnt(TStrings& s);
    void MsCheckOptions(TStrings& s, bool quotedIdentifier, bool ansiNulls);
    // SQL Server: the script starts with QUOTED_IDENTIFIER and ANSI_NULLS on.
    void MsOptionsOn(TStrings& s);

    TDmnData* GetDomain(const std::string& key) const;
    TTblData* GetTable(const std::string& key) const;
    TViwData* GetView(const std::string& key) const;
    TPrcData* GetProcedure(const std::string& key) const;
    TTrgData* GetTrigger(const std::string& key) const;
    TGnrData* GetGenerator(const std::string& key) const;
    TExcData* GetException(const std::string& key) const;
    TIdxData* GetIndex(const std::string& key) const;
    TUdfData* GetFunction(const std::string& key) const;
    TPkgData* GetPackage(const std::string& key) const;
    TCtrData* GetConstraint(const std::string& key) const;
    TPblData* GetPublication(const std::string& key) const;
    TSchData* GetSchema(const std::string& key) const;
    TOprData* GetOperator(const std::string& key) const;
    TEvtData* GetEvent(const std::string& key) const;
    TRolData* GetRole(const std::string& name) const;
    TRolData* GetLogin(const std::string& name) const;
    TRolData* GetUser(const std::string& name) const;
    TFldData* GetTableField(const std::string& tableKey, const std::string& fieldName) const;
    TFldData* GetViewField(const std::string& viewKey, const std::string& fieldName) const;
    TFldData* GetProcParam(const std::string& procKey, const std::string& paramName) const;

    std::unique_ptr<TScriptOptions> ScriptOptions;
    std::string DatabaseDescription;

private:
    TRolData* FindRole(const std::string& name, TUserType type) const;
    void WriteObjects(TStrings& s, TObjList& list, bool ms, bool create, bool emptyLine);

    bool msQuotedIdentifier_ = false;
    bool msAnsiNulls_ = false;
};

// The database itself (kind code 250).
class TDataBaseObj : public TDbObj {
public:
    explicit TDataBaseObj(TCustomObjs* objs);
    std::string ClassName() const override { return "TDataBaseObj"; }
    std::string GetCaption() const override;
    // The password is never written: it shows masked.
    std::string Def() const override;
    std::unique_ptr<TConnectionOptions> ConnectionOptions;
    TEngineOptionSet ServerOptions;  // each engine's, as the database gives them
};

// Splits a Firebird database path into server, database and protocol.
void ParseDbPath(const std::string& path, std::string& server, std::string& database, TDBCProtocol& protocol);
// Name of a Firebird dependency object type code.
std::string obj_str(int code);
// Removes blanks before line breaks and collapses doubled line breaks.
std::string ClearCrLf(const std::string& text);

}  // namespace qx::dbc
