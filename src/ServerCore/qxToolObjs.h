// Maintenance objects that work directly on one account-set database file over
// the one shared main data module (TdmMain): the tool-object base, the print-style
// export/import and the demo account-set preparation. Main thread (tools) only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "qxFbStatement.h"
#include "qxStringList.h"

namespace qx {

// The main data module: the general connection of the tool objects, created once.
class TdmMain {
public:
    static TdmMain& Instance();
    static bool Exists();
    static void DestroyInstance();
    fb::Attachment Database;
    std::string FileName;
};

class TqxToolObject {
public:
    TqxToolObject();           // creates TdmMain when it does not exist yet
    virtual ~TqxToolObject();  // disconnects the general connection
    TqxToolObject(const TqxToolObject&) = delete;
    TqxToolObject& operator=(const TqxToolObject&) = delete;

    // Connects the general connection to the file (nothing when it is the current
    // one, letter case ignored). Throws the database error; stays usable after it.
    void SetDBFileName(const std::string& fileName);
    const std::string& DBFileName() const { return dm_.FileName; }
    // Runs one statement in its own committed transaction.
    void ExecuteCommand(const std::string& sql);
    // Next value of GEN_VELLIFORM_ID.
    int64_t GetId();
    fb::Attachment& Database() { return dm_.Database; }

protected:
    TdmMain& dm_;
};

class TqxDBCreator : public TqxToolObject {
public:
    TqxDBCreator();  // loads "actionlist.ini" of the current directory when present
    // The owner id of the first line whose name equals name (case ignored); -1 when none.
    int64_t GetActionIdByName(const std::string& name) const;
    // Relative paths (".", ".." or a bare name) are taken below the program folder.
    static std::string GetFullPath(const std::string& path);
    static void RemoveDirectory(const std::string& folder);  // deletes its *.rpt files
    // Writes the layout of every "标准样式" print style to Folder/<action name>.rpt.
    void DoExportStyles(const std::string& folder);
    // Reads Folder/*.rpt back into the "标准样式" rows of their owners.
    void DoImportStyles(const std::string& folder);
    static void ExportStyles(const std::string& dbFile, const std::string& folder);
    static void ImportStyles(const std::string& dbFile, const std::string& folder);
    virtual void PrepareDBFile() {}
    // Enciphers the procedure sources of the current database file.
    void EncryptDB();
    // PrepareDBFile, then EncryptDB.
    void Execute();

    TStringList ActionList;
};

class TqxDemoDBCreator : public TqxDBCreator {
public:
    // Copies ../DB/Orvex.FDB (current directory) to ../DB/Demo.QDB and
    // enciphers the copy's procedure sources.
    void PrepareDBFile() override;
    // Profiles.xml keeps "Orvex" and gets one "演示账套" on Data/Demo.QDB.
    void DoInitDemoDB();
    static void InitDemoDB();
    // The demo account set's connection string: Data/Demo.QDB below the program.
    static std::string DemoConnectionString();
    // Points the client configuration's account set at "演示账套".
    static void InitClientConfig(const std::string& folder);
};

}  // namespace qx

// Exported for tools.
extern "C" {
int GetCPUCount();
void InitDemoDB();
}
