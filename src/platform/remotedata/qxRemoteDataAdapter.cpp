/*
 * Moves table data between memory and a named remote service. Both fill methods share one cached
 * request, made on first use and replaced by SetGetDataCall, and decode the byte answer with a
 * stream reader. Sending changes uses a fresh request each time and touches the change logs only
 * after the call has returned.
 */
#include "qxRemoteDataAdapter.h"

#include "qxDataStream.h"
#include "qxText.h"

namespace qx::data {

RemoteDataAdapter::RemoteDataAdapter(remoting::RemoteService service) : service_(std::move(service)) {}

void RemoteDataAdapter::SetGetDataCall(const std::string& operation) {
    // The new request is built before the old one is released, so a throwing constructor leaves
    // the earlier call in place. On success, references handed out by GetDataCall become invalid.
    call_ = std::make_unique<remoting::NamedRequest>(service_, operation);
}

remoting::NamedRequest& RemoteDataAdapter::GetDataCall() {
    if (!call_) SetGetDataCall("GetData");
    return *call_;
}

void RemoteDataAdapter::Fill(const std::vector<DataTable*>& tables) {
    auto& call = GetDataCall();
    std::vector<Variant> names;
    for (DataTable* t : tables)
        if (t) names.emplace_back(t->Name());
    // The names go in the call's table-name parameter (a string array).
    for (auto& p : call.Params()) {
        if (p.flag != remoting::ParamFlag::In || !text::SameText(p.name, "aTableNameArray")) continue;
        call.SetParamValue(p.name, remoting::ScalarArrayValue(*service_.Definition(), p.dataType, names));
    }
    call.Execute();
    const Variant r = remoting::ScalarOf(call.Result());
    // No tables: a null or empty answer leaves the tables as they were.
    if (r.IsEmptyOrNull() || r.AsBytes().empty()) return;
    DataStreamReader reader(r.AsBytes());
    for (DataTable* t : tables) {
        if (!t || !reader.HasTable(t->Name())) continue;
        // Copied before the read and set again after it, so the table keeps its own spelling of
        // the name.
        const std::string name = t->Name();
        reader.ReadTable(name, *t);
        t->SetName(name);
        t->Open();
    }
}

void RemoteDataAdapter::FillTable(DataTable& table) {
    auto& call = GetDataCall();
    call.Execute();
    const Variant r = remoting::ScalarOf(call.Result());
    const std::string name = table.Name();
    if (!r.IsEmptyOrNull() && !r.AsBytes().empty()) {
        DataStreamReader reader(r.AsBytes());
        const auto names = reader.TableNames();
        if (reader.HasTable(name)) reader.ReadTable(name, table);
        else if (!names.empty()) reader.ReadTable(names.front(), table);
        table.SetName(name);
    } else {
        table.Clear();
    }
    table.Open();
}

Bytes RemoteDataAdapter::WriteDeltas(const std::vector<DataTable*>& tables) {
    DataStreamWriter w;
    for (DataTable* t : tables) {
        if (!t) continue;
        if (t->InEdit()) t->Post();
        if (t->HasDelta()) w.WriteDelta(t->GetDelta());
    }
    return w.Finish();
}

void RemoteDataAdapter::ApplyUpdates(const std::vector<DataTable*>& tables) {
    bool any = false;
    for (DataTable* t : tables) {
        // An open edit is posted before HasDelta is asked, so its changes count too.
        if (t && t->InEdit()) t->Post();
        if (t && t->HasDelta()) any = true;
    }
    if (!any) return;
    remoting::NamedRequest update(service_, "UpdateData");
    update.SetParam("aDelta", Variant(WriteDeltas(tables)));
    update.Execute();
    // Reached only when Execute did not throw; after a failure the logs remain and the changes can
    // be sent again.
    for (DataTable* t : tables)
        if (t) t->ClearDelta();
}

}  // namespace qx::data
