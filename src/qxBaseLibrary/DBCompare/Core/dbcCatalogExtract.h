// Run frame of the extractors that read a server's catalogue with queries:
// the checks, the connect sequence, progress steps with the stop flag, and
// queries answered as rows of texts.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbcDBEngine.h"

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
    // The connection's database, host, port and user into the model's connection options.
    void TakeConnection();

    TDBCCustomConnection* DBCConnection = nullptr;
    int progressMax_ = 16;
    std::unique_ptr<TDBCQuery> query_;
    bool stopped_ = false;
};

}  // namespace qx::dbc
