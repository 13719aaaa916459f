// The remote data adapter: fills data tables from the binary data stream an
// operation of a named service answers (the data call: "GetData" unless another
// operation is named, its parameters set by name), the tables' names travelling
// in the call's table-name parameter; and sends the tables' changes as one delta
// stream through "UpdateData". The streamer is the binary data stream. Belongs to
// one thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxDataTable.h"
#include "qxRemoteService.h"

namespace qx::data {

class RemoteDataAdapter {
public:
    explicit RemoteDataAdapter(remoting::RemoteService service);

    const remoting::RemoteService& Service() const { return service_; }
    // Names the data call's operation and refreshes its parameters from the
    // definition (earlier values dropped). ERemotingError for an unknown operation.
    void SetGetDataCall(const std::string& operation);
    // The data call (made for "GetData" on first use); set its parameters by name.
    remoting::NamedRequest& GetDataCall();

    // Runs the data call and loads each table of the list from the answer under
    // its name (letter case ignored): schema and rows, no change log. A table the
    // answer lacks is left as it was. EDataStreamError for a malformed answer.
    void Fill(const std::vector<DataTable*>& tables);
    void Fill(DataTable& table) { Fill(std::vector<DataTable*>{&table}); }
    // Runs the data call and loads into table the answer's table of its name, else
    // the answer's first table (schema and rows); the table keeps its name and is
    // open. An empty answer leaves an open table without rows.
    void FillTable(DataTable& table);
    // Writes the deltas of the tables that have changes, in list order, into one
    // stream and sends it with "UpdateData"; on success the tables' change logs are
    // cleared. Nothing is sent when no table has changes.
    void ApplyUpdates(const std::vector<DataTable*>& tables);
    void ApplyUpdates(DataTable& table) { ApplyUpdates(std::vector<DataTable*>{&table}); }

    // The stream of the tables' deltas (the bill module sends it itself).
    static Bytes WriteDeltas(const std::vector<DataTable*>& tables);

private:
    remoting::RemoteService service_;
    std::unique_ptr<remoting::NamedRequest> call_;
};

}  // namespace qx::data
