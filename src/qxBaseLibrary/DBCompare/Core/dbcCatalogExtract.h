// Run frame of the extractors that read a server's catalogue with queries:
// the checks, the connect sequence, the readers as progress steps with the stop
// flag, queries answered as rows of texts, and the re-reading of the stored
// texts by the engine's parser.
#pragma once
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbcClasses.h"
#include "dbcDBEngine.h"
#include "dbcTypes.h"

namespace qx::dbc {

class TCatalogExtract : public TCustomExtract {
public:
    ~TCatalogExtract() override;
    std::string ClassName() const override { return "TCatalogExtract"; }

    // True when the whole model was read; false after a failed check, an error
    // or a stop (then "Extraction stopped." is reported).
    bool ExtractDatabase() override;
    void SetDBCConnection(TDBCCustomConnection* value);
    TDBCCustomConnection* GetDBCConnection() const { return DBCConnection; }

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;
    // The readers in their order; false when stopped.
    virtual bool ExtractDB() = 0;
    // Engine checks after the common ones, before the model is cleared; false
    // stops the run (the check reports why).
    virtual bool StartExtract() { return true; }
    // Called on the cleared model before connecting.
    virtual void PrepareModel(TCustomObjs* objs) { (void)objs; }
    // Opens the connection; the default reconnects it.
    virtual void Connect();
    // Called after the readers, whatever their end.
    virtual void EndExtract() {}

    using TRow = std::map<std::string, std::string>;  // upper-case column name -> text
    // Runs a query of the working query, its parameters set by name, and answers its rows.
    std::vector<TRow> Rows(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params = {});
    // Reports the progress; false once the stop flag was seen.
    bool Step(int value);
    // One step of a run: its reader, run when the comparison takes its kind of
    // object (always when it names none; a step without a reader only reports),
    // then the progress it reaches.
    struct TReadStep {
        int progress;
        std::optional<TCmpObjType> kind = std::nullopt;
        std::function<void()> read = nullptr;
    };
    // Runs the steps in order, the kinds taken as the comparison gives them when
    // the run starts; false once the stop flag was seen.
    bool RunSteps(std::initializer_list<TReadStep> steps);
    // Re-reads the texts the catalogue gave the objects of the lists with the
    // engine's parser (its ParseObjText), links their dependencies and keeps
    // the parser's messages.
    template <class TParser>
    void ParseStoredTexts(std::initializer_list<TObjList*> lists);
    // The connection's database, host, port and user into the model's connection options.
    void TakeConnection();

    TDBCCustomConnection* DBCConnection = nullptr;
    int progressMax_ = 16;
    std::unique_ptr<TDBCQuery> query_;
    bool stopped_ = false;
};

template <class TParser>
void TCatalogExtract::ParseStoredTexts(std::initializer_list<TObjList*> lists) {
    DoLogNextLine("Parsing bodies...");
    TParser parser(DBStructure->Objs.get());
    parser.OnErrorMessage = OnErrorMessage;
    parser.ShowProgress = false;
    for (TObjList* list : lists)
        for (const auto& e : *list) {
            parser.ParseObjText(e.obj.get());
            ProcessMessages();
        }
    DoLogNextLine("Linking dependencies...");
    parser.Link_Depend();
    MsgManager.CopyFrom(&parser.MsgManager);
}

}  // namespace qx::dbc
