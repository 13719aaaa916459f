// DataTable: an in-memory table of typed fields and rows with a cursor, an edit
// buffer (Browse / Edit / Insert), a change log kept from the first change of
// each row (old values = the row as it was read), sorting, filtering, locating
// and the events bill code hooks into. GetDelta answers the log as a Delta;
// ClearDelta accepts it. Not thread-safe; owned by one thread at a time.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qxDataTypes.h"
#include "qxDelta.h"
#include "qxFilter.h"

namespace qx::data {

enum class TableState { Browse, Edit, Insert };
enum class RowState { Unchanged, Inserted, Modified };

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;  // texts match when the row's text starts with the value
};

class DataTable {
public:
    using Event = std::function<void(DataTable&)>;

    explicit DataTable(std::string name = {});
    ~DataTable();
    DataTable(const DataTable&) = delete;
    DataTable& operator=(const DataTable&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Schema. Changing it drops every row and the change log.
    void AddField(std::string name, DataType type, int32_t size = 0, uint8_t flags = ffNone);
    void SetFields(std::vector<FieldDef> fields);
    const std::vector<FieldDef>& Fields() const { return fields_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    int FindField(std::string_view name) const;   // -1 when absent
    int FieldIndex(std::string_view name) const;  // throws "字段“x”不存在！"

    // Cursor over the visible rows (filtered and sorted). Moving posts a pending edit.
    int RecordCount() const { return static_cast<int>(view_.size()); }
    bool IsEmpty() const { return view_.empty(); }
    int RecNo() const { return cur_; }  // 0-based; -1 when empty
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveTo(int recNo);
    int64_t Bookmark() const;           // id of the current row, 0 when none
    bool GotoBookmark(int64_t bookmark);  // false when the row is gone or hidden

    // Editing. Append/Insert run BeforeInsert (throw to refuse), fill the buffer with
    // nulls and run AfterInsert. Post runs BeforePost, checks required fields, stores
    // the row and logs the change, then AfterPost. Cancel drops the buffer.
    TableState State() const { return state_; }
    bool InEdit() const { return state_ != TableState::Browse; }
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }

    // Values of the current row (or of the edit buffer). Null when there is no row.
    const Variant& Value(int field) const;
    const Variant& Value(std::string_view field) const { return Value(FieldIndex(field)); }
    bool IsNull(std::string_view field) const { return Value(field).IsEmptyOrNull(); }
    // Only in Edit or Insert state; the value is converted to the field type; runs OnFieldChange.
    void SetValue(int field, const Variant& v);
    void SetValue(std::string_view field, const Variant& v) { SetValue(FieldIndex(field), v); }
    RowState CurrentRowState() const;
    std::vector<Variant> CurrentValues() const;

    // Rows read from a source: no events, no change log. Values are converted to the field types.
    void AppendRecord(const std::vector<Variant>& values);
    // The same for values that already have the field types (readers of trusted data).
    void AppendLoadedRecord(std::vector<Variant> values);

    // Finds the first visible row whose fields equal the values; moves there when found.
    bool Locate(const std::vector<std::string>& fields, const std::vector<Variant>& values,
                LocateOptions options = {});
    bool Locate(std::string_view field, const Variant& value, LocateOptions options = {});

    // "A;B DESC" or "A, B DESC"; empty for the order of insertion.
    void SetSort(std::string_view spec);
    // Filter expression (see qxFilter.h); active while Filtered is set.
    void SetFilter(std::string_view expression, bool ignoreCase = false);
    const std::string& FilterText() const { return filterText_; }
    void SetFiltered(bool on);
    bool Filtered() const { return filtered_; }

    // Drops every row and the change log; the schema stays.
    void Clear();
    // Open state: a table is active once it has a schema; Close clears it and makes
    // it inactive, Open makes it active again (rows come from a stream or a dataset).
    bool Active() const { return active_; }
    void Open() { active_ = true; }
    void Close() {
        Clear();
        active_ = false;
    }
    void SetActive(bool on) { on ? Open() : Close(); }
    // Bound views stop following the cursor while controls are disabled (nested).
    void DisableControls() { ++disabled_; }
    void EnableControls() { if (disabled_ > 0) --disabled_; }
    bool ControlsDisabled() const { return disabled_ > 0; }

    // Change log.
    bool LogChanges() const { return logChanges_; }
    void SetLogChanges(bool on) { logChanges_ = on; }
    bool HasDelta() const { return !changes_.empty(); }
    Delta GetDelta() const;
    // Accepts the changes: the log is emptied, the rows stay as they are.
    void ClearDelta();
    // Accepts the current row's change only (other rows keep theirs); nothing in edit.
    void ClearRowDelta();
    // Undoes every logged change: inserted rows go, updated rows get their values as
    // read back, deleted rows come back (at the end). A pending edit is cancelled.
    void CancelUpdates();
    // The rows as they stand now (a pending edit left out), to be taken later as the
    // rows as read (AcceptUpTo).
    struct Mark {
        std::unordered_map<int64_t, std::vector<Variant>> rows;
    };
    Mark MarkRows() const;
    // Accepts the changes up to the mark: the mark's rows become the rows as read,
    // and the log holds what changed since (a row added since as an insert, a row
    // of the mark changed since as an update from its values then, one gone since
    // as a delete), in the order the changes were first made.
    void AcceptUpTo(const Mark& AMark);

    // Events.
    Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel,
        BeforeDelete, AfterDelete, AfterScroll;
    std::function<void(DataTable&, int field)> OnFieldChange;

    // Row values of visible row i (no cursor move).
    const std::vector<Variant>& RowValues(int recNo) const;

private:
    struct Row {
        int64_t id;
        std::vector<Variant> v;
    };
    struct Change {
        ChangeKind kind;
        std::vector<Variant> old;
    };
    void checkBrowse();
    void checkWritable() const;
    void rebuildView(const Row* keep);
    bool visible(const Row& r) const;
    void setCursor(int i);
    void beginInsert(bool append);
    size_t allIndex(const Row* r) const;
    void fire(const Event& e) { if (e) e(*this); }

    std::string name_;
    std::vector<FieldDef> fields_;
    std::vector<std::unique_ptr<Row>> all_;
    std::vector<Row*> view_;
    std::unordered_map<int64_t, Row*> byId_;
    int cur_ = -1;
    bool bof_ = true, eof_ = true;
    TableState state_ = TableState::Browse;
    std::vector<Variant> buf_;
    int insertAt_ = -1;  // index in all_ for Insert, -1 for Append
    int64_t nextId_ = 1;
    bool readOnly_ = false;
    bool logChanges_ = true;
    bool active_ = false;
    int disabled_ = 0;
    std::vector<std::pair<int, bool>> sort_;  // field, descending
    std::string filterText_;
    Filter filter_;
    bool filtered_ = false;
    std::vector<int64_t> order_;
    std::unordered_map<int64_t, Change> changes_;
};

}  // namespace qx::data
