// The data stream: several named tables (schema + rows) and deltas in one
// binary form, the way tables and changes travel between client and server
// (as a Binary parameter). Byte layout and rules: docs/data-stream.md. Names are
// found without regard to case; the first entry of a name wins. The writer
// refuses what the reader would refuse. Writer and reader are single-threaded
// value objects.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qxDataTable.h"
#include "qxDelta.h"

namespace qx::data {

// A stream that is not in the expected form.
class EDataStreamError : public EDataError {
public:
    using EDataError::EDataError;
};

// What reading one stream may make the process allocate: the rows of its tables
// and the changes of its deltas together, and the estimated memory of what is
// read. A reader refuses a stream beyond either bound before it reads any row.
struct DataStreamLimits {
    uint64_t maxRows = 2'000'000;
    uint64_t maxBytes = uint64_t{512} << 20;
};
// The bounds new readers take; a setting of the process (thread-safe).
DataStreamLimits DefaultDataStreamLimits();
void SetDefaultDataStreamLimits(const DataStreamLimits& limits);

class DataStreamWriter {
public:
    DataStreamWriter();
    // The visible rows of the table (filtered, in sort order), under its name.
    // Throws EDataError on what a reader would refuse; a failed table or delta
    // leaves nothing of itself in the stream.
    void WriteTable(const DataTable& table);
    void WriteTable(const std::string& name, const DataTable& table);
    void WriteDelta(const Delta& delta);

    // Row by row (for readers of a database): values must have the field types.
    // A failed row leaves nothing of itself.
    void BeginTable(const std::string& name, const std::vector<FieldDef>& fields);
    void WriteRow(const std::vector<Variant>& values);
    void EndTable();

    // The finished stream; the writer is empty afterwards.
    Bytes Finish();

private:
    void beginEntry(uint8_t kind, const std::string& name, const std::vector<FieldDef>& fields);
    void endEntry();
    void values(const std::vector<Variant>& v);
    void record(const std::function<void()>& write);
    void whole(const std::function<void()>& write);

    Bytes out_;
    uint32_t entries_ = 0;
    size_t entryLenAt_ = 0, rowCountAt_ = 0;
    uint32_t rows_ = 0;
    std::vector<FieldDef> fields_;
    bool open_ = false;
};

class DataStreamReader {
public:
    // Checks the whole stream (header, entries, limits, every value); throws
    // EDataStreamError. Reading an entry afterwards fails only on a missing name.
    explicit DataStreamReader(Bytes data, const DataStreamLimits& limits = DefaultDataStreamLimits());

    // Names in stream order, each once (a later entry of a name is never read).
    std::vector<std::string> TableNames() const;
    std::vector<std::string> DeltaNames() const;
    bool HasTable(std::string_view name) const;
    bool HasDelta(std::string_view name) const;

    // Replaces the table's schema and rows (no change log); the table takes the
    // stream's name. Throws EDataStreamError when absent or malformed; the table
    // is then unchanged.
    void ReadTable(std::string_view name, DataTable& into) const;
    std::unique_ptr<DataTable> ReadTable(std::string_view name) const;
    Delta ReadDelta(std::string_view name) const;

private:
    struct Entry {
        uint8_t kind;
        std::string name;
        size_t body, end;
        bool first = true;  // the first entry of its kind and name
    };
    const Entry* find(uint8_t kind, std::string_view name) const;
    void check(const Entry& e) const;
    std::vector<std::string> names(uint8_t kind) const;
    Bytes data_;
    std::vector<Entry> entries_;
};

}  // namespace qx::data
