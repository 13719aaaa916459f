// The data-access operations every business service inherits: reads of schema
// datasets by name and updates of the datasets a service opens to its clients.
// No SQL text, command or schema script from a client is run.
#include "qxSuperService.h"

#include "qxDataStream.h"
#include "qxText.h"

namespace qx {

namespace {

// Being noreturn, it lets the value-returning operations below consist of this call alone, and
// code after a guard that calls it can rely on the guard's condition having failed.
[[noreturn]] void Unsupported(const std::string& operation) { throw Exception("不支持的操作：" + operation); }

}  // namespace

// The test is for the field's presence in the delta, whatever its value, so a delta that merely
// carries the column is refused.
void CheckNoPasswordField(const data::Delta& delta) {
    if (delta.IndexOf("PASSWD") >= 0)
        throw Exception("“" + delta.name + "”的修改中含有密码字段，密码只能通过修改密码功能设置！");
}

// The base answer is no: UpdateData refuses each dataset until a service's own override admits it.
bool TqxSuperService::CanUpdateDataset(const data::DatasetDef&) const { return false; }

std::unique_ptr<remoting::Binary> TqxSuperService::GetData(const services::StringArray* aTableNameArray,
                                                           const services::TableRequestInfoArray* aTableRequestInfoArray) {
    const data::Schema* schema = GetSchema();
    if (!schema) Unsupported("GetData");
    // With no session object the shop id falls back to 2.
    const int64_t shop = SessionObject ? SessionObject->GetShopId() : 2;
    std::vector<std::unique_ptr<data::Dataset>> datasets;
    // A null name array counts as zero, so the loop is skipped and the result is written from an
    // empty list.
    const int count = aTableNameArray ? aTableNameArray->Count() : 0;
    for (int i = 0; i < count; ++i) {
        auto ds = NewDataSet(aTableNameArray->GetItems(i));
        // Request infos pair with table names by index and may be fewer: with three names and one
        // info, the second and third datasets get a null info and no client parameters.
        const services::TableRequestInfo* info =
            aTableRequestInfoArray && i < aTableRequestInfoArray->Count() ? aTableRequestInfoArray->GetItems(i) : nullptr;
        // Client parameters are set before the session's shop id below; reversing the order would
        // let a request name another shop.
        if (info) {
            if (info->Parameters)
                for (int k = 0; k < info->Parameters->Count(); ++k)
                    if (const auto* p = info->Parameters->GetItems(k)) ds->SetParam(p->Name, p->Value);
            if (!text::Trim(info->UserFilter).empty()) ds->Where().AddText(info->UserFilter);
        }
        // Shop-bound datasets answer the session's shop only.
        if (const data::ParamDef* p = FindShopIdParam(ds->Def())) ds->SetParam(p->name, Variant(shop));
        datasets.push_back(std::move(ds));
    }
    // These pointers do not own: the datasets vector must outlive the write.
    std::vector<data::Dataset*> raw;
    for (auto& d : datasets) raw.push_back(d.get());
    return std::make_unique<remoting::Binary>(WriteDataSets(raw));
}

std::unique_ptr<remoting::Binary> TqxSuperService::UpdateData(const remoting::Binary* aDelta) {
    const data::Schema* schema = GetSchema();
    if (!schema || !aDelta) Unsupported("UpdateData");
    data::DataStreamReader reader(aDelta->data);
    std::vector<data::Delta> deltas;
    // Each delta is checked before ApplyDeltas runs, so one refused name rejects the whole
    // request: with A allowed and B not, A is read but never applied.
    for (const auto& name : reader.DeltaNames()) {
        const data::DatasetDef* def = schema->FindDataset(name);
        // The null test comes first because the other two dereference the definition.
        if (!def || def->targetTable.empty() || !CanUpdateDataset(*def)) Unsupported("UpdateData(" + name + ")");
        deltas.push_back(reader.ReadDelta(name));
        CheckNoPasswordField(deltas.back());
    }
    ApplyDeltas(deltas);
    // Success is answered with a stream into which no dataset was written.
    return std::make_unique<remoting::Binary>(data::DataStreamWriter().Finish());
}

// This overload is separate from the parameterless GetSchema that GetData and UpdateData use to
// find definitions.
std::string TqxSuperService::GetSchema(const std::string&) { Unsupported("GetSchema"); }
int32_t TqxSuperService::ExecuteCommand(const std::string&, const services::DataParameterArray*) {
    Unsupported("ExecuteCommand");
}
// It throws before touching the output array, which stays as the caller passed it.
int32_t TqxSuperService::ExecuteCommandEx(const std::string&, const services::DataParameterArray*,
                                          std::unique_ptr<services::DataParameterArray>&) {
    Unsupported("ExecuteCommandEx");
}
std::string TqxSuperService::GetTableSchema(const services::StringArray*) { Unsupported("GetTableSchema"); }
std::string TqxSuperService::GetCommandSchema(const services::StringArray*) { Unsupported("GetCommandSchema"); }
std::unique_ptr<remoting::Binary> TqxSuperService::SQLGetData(const std::string&, bool, int32_t) {
    Unsupported("SQLGetData");
}
std::unique_ptr<remoting::Binary> TqxSuperService::SQLGetDataEx(const std::string&, bool, int32_t, const std::string&) {
    Unsupported("SQLGetDataEx");
}
int32_t TqxSuperService::SQLExecuteCommand(const std::string&) { Unsupported("SQLExecuteCommand"); }
int32_t TqxSuperService::SQLExecuteCommandEx(const std::string&, const std::string&) {
    Unsupported("SQLExecuteCommandEx");
}
std::string TqxSuperService::GetDatasetScripts(const std::string&) { Unsupported("GetDatasetScripts"); }
void TqxSuperService::RegisterForDataChangeNotification(const std::string&) {
    Unsupported("RegisterForDataChangeNotification");
}
void TqxSuperService::UnregisterForDataChangeNotification(const std::string&) {
    Unsupported("UnregisterForDataChangeNotification");
}

}  // namespace qx
