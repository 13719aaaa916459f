/*
 * Runs the extraction of a database model from a live server. ExtractDatabase checks its
 * preconditions, clears the model, connects and hands over to the engine's ExtractDB, whose
 * readers fetch texts through Rows and report through Step or RunSteps. The working query exists
 * only from just before the connect to the end of the run, so Rows can be used only in between.
 * Exceptions from the connect or the readers become an error message and a false result.
 */
#include "dbcCatalogExtract.h"

#include "dbcCompObj.h"
#include "dbcTypes.h"

namespace qx::dbc {

TCatalogExtract::~TCatalogExtract() { SetDBCConnection(nullptr); }

void TCatalogExtract::SetDBCConnection(TDBCCustomConnection* value) {
    if (DBCConnection == value) return;
    // The old connection is unregistered first, so that only the end of the current one is
    // announced here.
    if (DBCConnection) DBCConnection->RemoveFreeNotification(this);
    DBCConnection = value;
    if (DBCConnection) DBCConnection->FreeNotification(this);
}

void TCatalogExtract::Notification(TDbcComponent* component, TOperation operation) {
    TCustomExtract::Notification(component, operation);
    if (operation == opRemove && component == DBCConnection) DBCConnection = nullptr;
}

std::vector<TCatalogExtract::TRow> TCatalogExtract::Rows(
    const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params) {
    TDBCQuery& q = *query_;
    q.Close();
    q.SetSQL(sql);
    q.SetParamCheck(!params.empty());
    for (const auto& [name, value] : params)
        if (TDBCParam* p = q.ParamByName(name)) p->Value = Variant(value);
    q.Open();
    std::vector<TRow> rows;
    for (q.First(); !q.GetEof(); q.Next()) {
        TRow r;
        // Two columns whose names differ only in letter case share one map entry, and the later
        // one wins.
        if (const auto* f = q.GetFields())
            for (const auto& c : *f) r[UpperCase(c.FieldName)] = c.AsString();
        rows.push_back(std::move(r));
    }
    q.Close();
    q.GetSQL().clear();
    return rows;
}

void TCatalogExtract::TakeConnection() {
    TConnectionOptions& m = *DBStructure->Objs->ConnectionOptions;
    const TConnectionOptions& c = *DBCConnection->ConnectionOptions;
    m.DatabaseName = c.DatabaseName;
    m.HostName = c.HostName;
    m.Port = c.Port;
    m.UserName = c.UserName;
}

bool TCatalogExtract::Step(int value) {
    DoProgressUpdate(value, progressMax_);
    // The stop is latched: later steps keep answering false even if TerminateRunning is reset.
    if (TerminateRunning) stopped_ = true;
    return !stopped_;
}

bool TCatalogExtract::RunSteps(std::initializer_list<TReadStep> steps) {
    const TCmpObjSetType set = GetCompareObjects();
    for (const TReadStep& s : steps) {
        // A kind left out of the comparison skips only the reader; its progress is still reported
        // and the stop flag still looked at.
        if (s.read && (!s.kind || InCmpSet(set, *s.kind))) s.read();
        if (!Step(s.progress)) return false;
    }
    return true;
}

void TCatalogExtract::Connect() {
    DBCConnection->SetConnected(false);
    DBCConnection->SetConnected(true);
}

bool TCatalogExtract::ExtractDatabase() {
    TCustomExtract::ExtractDatabase();
    DoProgressUpdate(0, progressMax_);
    const std::string head = ClassName() + ".ExtractDatabase(): ";
    if (!DBCConnection) {
        DoErrorMessage(head + "Connection property not assigned.");
        return false;
    }
    if (DBCConnection->ConnectionType == cnAbstract) {
        DoErrorMessage(head + "ConnectionType in Connection not specified.");
        return false;
    }
    if (!DBStructure || !DBStructure->Objs) {
        DoErrorMessage(head + "DBStructure not assigned.");
        return false;
    }
    if (!StartExtract()) return false;
    TCustomObjs* objs = DBStructure->Objs.get();
    // Clear sets ExtractFrom back to efUnknown, so origin, engine and connection options are
    // written after it, and PrepareModel finds them filled.
    DBStructure->Clear();
    objs->ExtractFrom = efDatabase;
    objs->SetDatabaseType(DatabaseType);
    objs->ConnectionOptions->Assign(*DBCConnection->ConnectionOptions);
    PrepareModel(objs);
    bool ok = true;
    stopped_ = false;
    try {
        query_ = DBCConnection->CreateQuery();
        ProcessMessages();
        Connect();
        ProcessMessages();
        if (ExtractDB()) {
            DoProgressUpdate(progressMax_, progressMax_);
        } else {
            DoErrorMessage("Extraction stopped.");
            ok = false;
        }
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        ok = false;
    }
    // Reached after success, stop and error alike. A failure while disconnecting is swallowed so
    // that it does not replace the result already found.
    EndExtract();
    try {
        DBCConnection->SetConnected(false);
    } catch (const std::exception&) {
    }
    query_.reset();
    return ok;
}

}  // namespace qx::dbc
