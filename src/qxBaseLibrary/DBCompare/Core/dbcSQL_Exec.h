// Generic executor of change scripts: writes its statements as script text
// (GetScript) and runs them one by one on a connection adapter (ExecuteScript),
// committing after every DDL statement. Data statements may take blob values
// from a blob file named by SET BLOBFILE. One run at a time, on the caller's
// thread; the adapter's connection state is the same after a run as before.
#pragma once
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "dbcDBEngine.h"
#include "dbcParser.h"

namespace qx::dbc {

using TGetParamValueEvent = std::function<void(TObjectBase* sender, TDBCParam& param)>;

// The target's structure as a rehearsal read it before the run, where the engine's DDL cannot be
// undone: the objects the script touches as the engine's own script makes them (its CREATE texts)
// and their names, upper-cased. Empty where none was read.
struct TStructureBefore {
    std::string Script;
    std::set<std::string> Names;
};

// How a run that failed after its rehearsal proved it ends (TSQLExec::OnRunFailed).
enum class TRunRecovery {
    None,      // the target is left as the failure left it: the statements that ran are named
    AsMaster,  // the target's structure is the master's: the run ends well
    AsBefore   // what ran is put back: the target is as it was before the run
};

class TSQLExec : public TCustomSQLExec {
public:
    TSQLExec();
    ~TSQLExec() override;
    std::string ClassName() const override { return "TSQLExec"; }

    // A name as the engine's writer quotes it by the executor's options.
    virtual std::string QuoteIdent(const std::string& name) const;
    virtual void SetConnection(TDBCCustomConnection* value);
    virtual bool UpdateDescription();
    virtual bool AcceptBlobParams();
    virtual bool RunConnect();
    virtual bool RunReConnect();
    virtual bool RunCreateDb();
    virtual bool RunDescription();
    virtual bool RunSetBlobFile();
    virtual bool RunInsertUpdateDelete();
    virtual bool RunStatement();
    virtual bool RunCommit();
    virtual std::unique_ptr<TCustomSQLParser> CreateParser(TCustomObjs* objs);
    // Scripts of the engines whose descriptor says so are read by their parsers; others load nothing here.
    void LoadScript(const TStrings& script) override;
    virtual void DoGetParamValue(TDBCParam& param);
    virtual bool ExecStatement(TStatement* statement);
    // The text a statement sends to the server when it runs (a masked password restored, the
    // engine's form of a description); empty with refusal set where it cannot be sent.
    virtual std::string ServerText(const TStatement& st, std::string& refusal) const;

    void DoErrorMessage(const std::string& text) override;
    void ExecuteStatement(TStatement* statement) override;
    TStatement* AddComment(const std::string& text) override;
    void AddReConnect() override;
    void Clear() override;
    void Add_Commit() override;
    void GetScript(TStrings& script, bool recordLines) override;
    bool ExecuteScript() override;

    TDBCCustomConnection* GetConnection() const { return DBCConnection; }

    std::unique_ptr<TConnectionOptions> ConnectionOptions;
    TEngineOptionSet ServerOptions{ohExecutor};  // each engine's, handed to the connection
    std::unique_ptr<TDBCQuery> Query;
    std::string BlobFileName;
    std::unique_ptr<std::ifstream> BlobFile;
    Bytes BlobBuffer;
    TStatement* CurrentStatement = nullptr;
    TGetParamValueEvent OnGetParamValue;
    // Set by a load that did not read the whole script: such a script is not run.
    bool LoadFailed = false;
    // Set by the comparer where the engine's rehearsal runs the script on the target: each run
    // rehearses it first (dbcRehearsal.h) and runs nothing of a script it refuses. Clear resets it.
    bool RehearseBeforeRun = false;
    // The seconds the last rehearsal of the script took, where it wrote or ran; 0 for none.
    double RehearsalSeconds = 0;
    // How many sessions of the target an engine's rehearsal may share its work among, where it
    // splits into parts that share nothing: 0, as many as the engine finds worth their connections;
    // 1, the executor's connection alone; more, that many where there are parts enough.
    int RehearsalSessions = 0;
    // An engine that rehearses on copies of the target's tables rehearses on durable ones, as it
    // does where temporary ones cannot stand for the script.
    bool RehearseOnDurableCopies = false;
    // Where the engine cannot undo DDL: the target's structure as the rehearsal read it, and the last
    // line of defence of a run whose statement fails after the rehearsal proved the script (set by
    // the comparer that wrote it; called with the statement and why it failed, after the run's last
    // statement). Clear resets both.
    TStructureBefore StructureBefore;
    std::function<TRunRecovery(TSQLExec& exec, const TStatement& failed, const std::string& why)> OnRunFailed;

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;
    void CopyOptionsToConnection();
    void LogExec(const TStatement* st, const std::string& head);
    void RunControl(const std::string& sql);
    // Reads the script into statements with the parser (on its model objs); LoadFailed where a statement could not be read.
    void ReadScript(TCustomSQLParser& parser, TCustomObjs& objs, const TStrings& script);

    TDBCCustomConnection* DBCConnection = nullptr;
    bool OneTransaction = false;     // the running script's statements share one transaction
    bool CommittedInScript = false;  // ... and a COMMIT of the script ended part of it
};

// Blob reference of a parameter name: "H" + 8 hex digits offset + "_" + 8 hex
// digits length (18 characters). False when the name is not one.
bool ParseBlobParamName(const std::string& name, uint32_t& offset, uint32_t& length);

// Whether a statement of the kind is sent to the server (not a comment, a connection
// or another step of the executor's own).
bool ReachesServer(TStatType t);

}  // namespace qx::dbc
