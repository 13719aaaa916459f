// The base of the business services. Each call is wrapped by an activation scope
// (see SuperServiceRegistration): activation binds the caller's session object
// (no session object: ESessionNotFound, the operation does not run), the account
// set's base-information cache and online POS list; the call's connection is
// leased from the framework's connection manager under the session's account-set
// name on first use and given back (an open transaction rolled back) when the call
// ends. The helpers stamp CD_/MD_, apply deltas with the transaction rule (begin
// unless open, commit, on failure roll back and raise), make datasets, run SQL,
// take new ids and write temporary id lists. An instance serves one call at a time.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxBusinessProcessor.h"
#include "qxConnectionManager.h"
#include "qxDataStream.h"
#include "qxDataset.h"
#include "qxLibrary_Intf.h"
#include "qxOperationRights.h"
#include "qxServer.h"
#include "qxService.h"
#include "qxSessionObjects.h"

namespace qx {

class TqxSrvBaseInfoManager;
class TqxServerOnlinePosList;
class TqxServerMessageBroker;
class TqxSuperService;

// The data access of one service instance.
class IqxServiceHelper {
public:
    virtual ~IqxServiceHelper() = default;
    virtual data::Connection& GetConnection() = 0;
    virtual TqxSessionObject* GetSessionObject() = 0;
    virtual data::ConnectionManager* GetConnectionManager() = 0;
    virtual std::unique_ptr<data::Dataset> NewDataSet(const std::string& datasetName) = 0;
    virtual std::unique_ptr<data::Dataset> NewSQLDataset(const std::string& sql, const std::string& datasetName) = 0;
    virtual std::unique_ptr<data::Connection> NewConnection(const std::string& connectionName) = 0;
    virtual void ExecSQL(const std::string& sql) = 0;
    virtual Bytes WriteDataSets(const std::vector<data::Dataset*>& datasets) = 0;
};

class TqxServiceHelper : public IqxServiceHelper {
public:
    explicit TqxServiceHelper(TqxSuperService& service) : Service(service) {}
    TqxSuperService& Service;

    data::Connection& GetConnection() override;
    TqxSessionObject* GetSessionObject() override;
    data::ConnectionManager* GetConnectionManager() override;
    // The service schema's dataset on the call's connection, not opened. Throws
    // the schema's error for an unknown name.
    std::unique_ptr<data::Dataset> NewDataSet(const std::string& datasetName) override;
    // A dataset over server-side SQL text (never text from a client); valid during the call.
    std::unique_ptr<data::Dataset> NewSQLDataset(const std::string& sql, const std::string& datasetName) override;
    std::unique_ptr<data::Connection> NewConnection(const std::string& connectionName) override;
    void ExecSQL(const std::string& sql) override;
    // Each dataset opened on the call's transaction, schema and all rows, in order.
    Bytes WriteDataSets(const std::vector<data::Dataset*>& datasets) override;
    void WriteDataSets(const std::vector<data::Dataset*>& datasets, data::DataStreamWriter& writer);

    // Drops what NewSQLDataset kept for the call.
    void EndCall() { sqlDefs_.clear(); }

private:
    std::deque<data::DatasetDef> sqlDefs_;
};

class TqxSuperService : public remoting::Service, public services::IDataAbstractService {
public:
    // className: the class name, e.g. "TqxBillService".
    explicit TqxSuperService(std::string className = "TqxSuperService");
    ~TqxSuperService() override;

    TqxSrvBaseInfoManager* BaseInfoManager = nullptr;
    TqxServerOnlinePosList* OnlinePosList = nullptr;
    TqxSessionObjectPtr SessionObject;

    // The schema of the service's datasets and commands; none by default.
    virtual const data::Schema* GetSchema() const { return nullptr; }
    // The class name without its leading "T".
    virtual std::string GetServiceName() const;
    // Stamps MD_ (inserts, updates) and CD_ (inserts) over all deltas of an update.
    virtual void DoBeforeProcessDeltaList(std::vector<data::Delta>& deltas);
    void DoBeforeProcessDelta(data::BusinessProcessor& processor, data::Delta& delta);

    // Activation and its end; the registration's wrapper calls them around each call.
    virtual void DoActivate();
    virtual void DoDeactivate();

    IqxServiceHelper& ServiceHelper();
    // The connection of the caller's account set for this call.
    data::Connection& GetConnection();
    std::string ConnectionName() const { return connectionName_; }

    // The transaction rule: begin unless open, run, commit; on failure roll back and raise.
    void InTransaction(const std::function<void(fb::Transaction&)>& work);
    // Applies deltas to their schema datasets' target tables in one transaction (one
    // already open is used and committed), stamping change times.
    void ApplyDeltas(std::vector<data::Delta>& deltas);
    // The deltas of the stream among names, in the order of names (found without
    // regard to case, each named as listed); absent names are skipped. A delta
    // carrying a password column is refused.
    std::vector<data::Delta> ReadStreamDeltas(const remoting::Binary* stream, const std::vector<std::string>& names) const;
    // Stamps and applies each delta through a processor whose referenced dataset is
    // the schema dataset of the delta's name, in the caller's transaction.
    void ProcessDeltas(fb::Transaction& tr, std::vector<data::Delta>& deltas);
    // The first column of the first row of a server-side statement with bound named
    // parameters, on the call's transaction; Null when there is no row.
    Variant QueryValue(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& params = {});

    std::unique_ptr<data::Dataset> NewDataSet(const std::string& name) { return ServiceHelper().NewDataSet(name); }
    Bytes WriteDataSets(const std::vector<data::Dataset*>& ds) { return ServiceHelper().WriteDataSets(ds); }
    void ExecSQL(const std::string& sql) { ServiceHelper().ExecSQL(sql); }
    // A copy of the dataset's rows.
    std::unique_ptr<data::DataTable> CreateCDS(const data::Dataset& ds);

    // Next value of GEN_VELLIFORM_ID; with count, the last of a block of count ids.
    int64_t GetId(int64_t count = 1);
    static const data::ParamDef* FindSessionIdParam(const data::DatasetDef& ds);
    static const data::ParamDef* FindShopIdParam(const data::DatasetDef& ds);

    // Writes the ids (text of ids joined by ";") into TMPGOODSIDS through
    // P_INSERTTMPGOODSIDS, in chunks of 500 or more characters; the transaction stays
    // open for the caller, who ends with DeleteSeletedIds. Answers the key.
    int64_t BatchInsertSelectIds(const std::string& idText);
    // Writes "~id~" items joined by ";" into SELECTEDIDS in chunks of 15000 or more
    // characters and commits. Answers the key.
    int64_t InsertIdList(const std::string& idText);
    // Deletes the key's rows from TMPGOODSIDS and SELECTEDIDS and commits.
    void DeleteSeletedIds(int64_t key);

    TqxServerMessageBroker& MessageBroker();
    void LogIt(const std::string& text);

    // The caller's rights (loaded at login, reloaded after a rights change).
    const TqxServerRights& Rights() const;
    // The operation being served, "Service.Operation".
    const std::string& CurrentOperation() const { return operation_; }
    void SetCurrentOperation(std::string operation) { operation_ = std::move(operation); }
    // Logs the refusal with user and operation and raises ERightRefused; an empty
    // message is "没有权限执行此操作：<operation>".
    [[noreturn]] void Refuse(const std::string& message = {});
    // Refuses unless the caller holds the kind on the action (an action of -1, not
    // declared, is held by the administrator only).
    void RequirePermit(int64_t actionId, TqxPermitType kind, const std::string& message = {});
    // Refuses unless the Boolean named right is held.
    void RequireRight(const std::string& name, const std::string& message = {});
    // Refuses unless the caller may use the storehouse (0 or less: none named).
    void RequireStoreHouse(int64_t storeHouseId);
    void RequireShop(int64_t shopId);
    // The fixed part of a declaration; ByArguments and Everyone pass.
    void CheckOperationRight(const TqxOperationRight& right);
    // Each row of the delta against its table's action: insert ptNew, update ptEdit,
    // delete ptDelete. Tables without an action pass.
    void CheckDeltaRights(const data::DatasetDef& dataset, const data::Delta& delta);

    // The data-access operations every service inherits (qxDataAccessOperations.cpp).
    // GetData reads schema datasets by name (declared parameters, the shop parameter
    // set to the session's shop, UserFilter in the where builder's restricted form);
    // UpdateData applies deltas of the datasets CanUpdateDataset allows, stamped, in
    // one transaction. The others answer "不支持的操作：<name>".
    std::string GetSchema(const std::string& aFilter) override;
    std::unique_ptr<remoting::Binary> GetData(const services::StringArray* aTableNameArray,
                                              const services::TableRequestInfoArray* aTableRequestInfoArray) override;
    std::unique_ptr<remoting::Binary> UpdateData(const remoting::Binary* aDelta) override;
    int32_t ExecuteCommand(const std::string& aCommandName, const services::DataParameterArray* aParameterArray) override;
    int32_t ExecuteCommandEx(const std::string& aCommandName, const services::DataParameterArray* aInputParameters,
                             std::unique_ptr<services::DataParameterArray>& aOutputParameters) override;
    std::string GetTableSchema(const services::StringArray* aTableNameArray) override;
    std::string GetCommandSchema(const services::StringArray* aCommandNameArray) override;
    std::unique_ptr<remoting::Binary> SQLGetData(const std::string& aSQLText, bool aIncludeSchema,
                                                 int32_t aMaxRecords) override;
    std::unique_ptr<remoting::Binary> SQLGetDataEx(const std::string& aSQLText, bool aIncludeSchema, int32_t aMaxRecords,
                                                   const std::string& aDynamicWhereXML) override;
    int32_t SQLExecuteCommand(const std::string& aSQLText) override;
    int32_t SQLExecuteCommandEx(const std::string& aSQLText, const std::string& aDynamicWhereXML) override;
    std::string GetDatasetScripts(const std::string& DatasetNames) override;
    void RegisterForDataChangeNotification(const std::string& aTableName) override;
    void UnregisterForDataChangeNotification(const std::string& aTableName) override;

    // Whether UpdateData may change the dataset's target table; none by default.
    virtual bool CanUpdateDataset(const data::DatasetDef& dataset) const;

protected:
    // The helper class; TqxServiceHelper by default.
    virtual std::unique_ptr<TqxServiceHelper> CreateServiceHelper();

private:
    std::string className_;
    std::string connectionName_;
    std::unique_ptr<TqxServiceHelper> helper_;
    data::Lease lease_;
    std::string operation_;
};

// Refuses a delta that carries a password column ("PASSWD"): passwords change only
// through their own operations.
void CheckNoPasswordField(const data::Delta& delta);

// The ids of an id text: items separated by ";", each a whole number, optionally
// between two "~". Anything else is refused.
std::vector<std::string> SplitIdText(const std::string& idText);

// Wraps each operation of inner in an activation scope and registers the service
// with a pooled (or per-call) class factory. Operations not named are not served,
// except the inherited data-access operations, which every service serves. Each
// served operation must have a rights declaration: undeclared ones are refused
// with an exception that lists them.
remoting::ServiceRegistration SuperServiceRegistration(std::string serviceName,
                                                       std::function<std::unique_ptr<TqxSuperService>()> create,
                                                       std::shared_ptr<const remoting::Invoker> inner,
                                                       const std::vector<std::string>& operations, bool pooled = true);

// The same wrapper for one operation; with a declaration, its fixed part is
// checked after activation under the operation's name.
remoting::InvokeFn ActivatedOperation(remoting::InvokeFn fn);
remoting::InvokeFn ActivatedOperation(remoting::InvokeFn fn, TqxOperationRight right, std::string operation);

// Whether a column holds cost or profit figures (emptied for users without "查看成本").
bool IsCostColumn(std::string_view name);

}  // namespace qx
