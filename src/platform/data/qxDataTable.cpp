/*
 * Keeps the rows of one table and the record of how they differ from what was loaded. The rows are
 * owned by all_, while view_ points at those that pass the filter, in sort order, and byId_ finds
 * a row by its id; an add or removal has to keep the three in step. The cursor cur_ is an index
 * into view_, so rebuildView sets it anew whenever filter or order changes. Edits gather in buf_
 * and reach a row through Post, which also writes to the change log: changes_ by row id, with
 * order_ holding the sequence. Loading skips the log.
 */
#include "qxDataTable.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "qxText.h"

namespace qx::data {

namespace {
// Value returns a reference, so the null it hands out without a current row must outlive the call.
const Variant& nullValue() {
    static const Variant v = Variant::Null();
    return v;
}
}  // namespace

DataTable::DataTable(std::string name) : name_(std::move(name)) {}
DataTable::~DataTable() = default;

// The new field goes through SetFields, which clears the table, so fields have to be added before
// rows are loaded.
void DataTable::AddField(std::string name, DataType type, int32_t size, uint8_t flags) {
    if (FindField(name) >= 0) throw EDataError("字段“" + name + "”重复！");
    std::vector<FieldDef> f = fields_;
    f.push_back(FieldDef{std::move(name), type, size, flags});
    SetFields(std::move(f));
}

void DataTable::SetFields(std::vector<FieldDef> fields) {
    // Rows are dropped first because each one holds exactly one value per field of the old schema.
    Clear();
    fields_ = std::move(fields);
    active_ = true;
}

int DataTable::FindField(std::string_view name) const { return data::FindField(fields_, name); }

int DataTable::FieldIndex(std::string_view name) const {
    int i = FindField(name);
    if (i < 0) throw EDataError("字段“" + std::string(name) + "”不存在！");
    return i;
}

// --- cursor -------------------------------------------------------------

void DataTable::setCursor(int i) {
    if (view_.empty()) {
        cur_ = -1;
    } else {
        // Out of range positions are pulled to the nearest row: with 5 rows, 9 becomes 4 and -3
        // becomes 0.
        cur_ = std::clamp(i, 0, static_cast<int>(view_.size()) - 1);
    }
    // Fires even when the clamped position equals the old one.
    fire(AfterScroll);
}

void DataTable::First() {
    checkBrowse();
    setCursor(0);
    bof_ = true;
    eof_ = view_.empty();
}

void DataTable::Last() {
    checkBrowse();
    setCursor(static_cast<int>(view_.size()) - 1);
    eof_ = true;
    bof_ = view_.empty();
}

void DataTable::Next() {
    checkBrowse();
    // The end is reported by trying to step past it. With 3 rows, the Next that lands on row 2
    // leaves eof_ false; the one after it sets eof_ and keeps the cursor on row 2. A loop that
    // tests Eof before each row therefore still handles the last one. An empty table (cur_ is -1)
    // also ends here.
    if (cur_ + 1 >= static_cast<int>(view_.size())) {
        eof_ = true;
        return;
    }
    setCursor(cur_ + 1);
    bof_ = false;
    eof_ = false;
}

void DataTable::Prior() {
    checkBrowse();
    // Mirrors Next: bof_ is set when a step back from row 0 is tried, and no scroll event fires
    // then.
    if (cur_ <= 0) {
        bof_ = true;
        return;
    }
    setCursor(cur_ - 1);
    bof_ = false;
    eof_ = false;
}

void DataTable::MoveTo(int recNo) {
    checkBrowse();
    setCursor(recNo);
    bof_ = eof_ = view_.empty();
}

// Ids start at 1, so 0 cannot be mistaken for a row.
int64_t DataTable::Bookmark() const { return cur_ >= 0 ? view_[static_cast<size_t>(cur_)]->id : 0; }

bool DataTable::GotoBookmark(int64_t bookmark) {
    checkBrowse();
    // The search covers view_, which is why a row hidden by the filter counts as not found; the
    // cursor then stays where it is, though a pending edit has been posted already.
    for (size_t i = 0; i < view_.size(); ++i)
        if (view_[i]->id == bookmark) {
            setCursor(static_cast<int>(i));
            bof_ = eof_ = false;
            return true;
        }
    return false;
}

const std::vector<Variant>& DataTable::RowValues(int recNo) const {
    if (recNo < 0 || recNo >= RecordCount()) throw EDataError("记录号超出范围！");
    // These are the stored values; a pending edit of the row does not show here.
    return view_[static_cast<size_t>(recNo)]->v;
}

// --- editing ------------------------------------------------------------

void DataTable::checkBrowse() {
    // Post throws when a required field is empty and stays in edit state, so a caller that moves,
    // sorts or filters stops before it changes anything.
    if (state_ != TableState::Browse) Post();
}

void DataTable::checkWritable() const {
    if (readOnly_) throw EDataError("数据表“" + name_ + "”是只读的，不能修改！");
}

void DataTable::beginInsert(bool append) {
    checkWritable();
    // The pending edit is posted before insertAt_ is worked out, since posting can reorder the
    // view and move the cursor.
    checkBrowse();
    fire(BeforeInsert);
    if (append || cur_ < 0) {
        insertAt_ = -1;
    } else {
        // The position is taken in all_, not in view_, because a filter or sort makes the two
        // indexes differ. The new row will go in front of the current one.
        insertAt_ = static_cast<int>(allIndex(view_[static_cast<size_t>(cur_)]));
    }
    buf_.assign(fields_.size(), Variant::Null());
    state_ = TableState::Insert;
    fire(AfterInsert);
}

void DataTable::Append() { beginInsert(true); }
void DataTable::Insert() { beginInsert(false); }

void DataTable::Edit() {
    // A second Edit, or an Edit during Insert, keeps the buffer as it is.
    if (state_ != TableState::Browse) return;
    checkWritable();
    // There is no row to edit, so the call starts a new one.
    if (view_.empty()) {
        Append();
        return;
    }
    fire(BeforeEdit);
    buf_ = view_[static_cast<size_t>(cur_)]->v;
    state_ = TableState::Edit;
    fire(AfterEdit);
}

void DataTable::SetValue(int field, const Variant& v) {
    if (field < 0 || field >= FieldCount()) throw EDataError("字段序号超出范围！");
    if (state_ == TableState::Browse)
        throw EDataError("数据表“" + name_ + "”不在编辑或插入状态！");
    // If the conversion throws, the buffer keeps its earlier value. OnFieldChange runs after the
    // store, so a handler already reads the converted value.
    buf_[static_cast<size_t>(field)] = CoerceToField(fields_[static_cast<size_t>(field)], v);
    if (OnFieldChange) OnFieldChange(*this, field);
}

const Variant& DataTable::Value(int field) const {
    if (field < 0 || field >= FieldCount()) throw EDataError("字段序号超出范围！");
    // During an edit the reference points into buf_, which Post and Cancel empty; don't hold it
    // across them.
    if (state_ != TableState::Browse) return buf_[static_cast<size_t>(field)];
    if (cur_ < 0) return nullValue();
    return view_[static_cast<size_t>(cur_)]->v[static_cast<size_t>(field)];
}

std::vector<Variant> DataTable::CurrentValues() const {
    if (state_ != TableState::Browse) return buf_;
    if (cur_ < 0) return std::vector<Variant>(fields_.size(), Variant::Null());
    return view_[static_cast<size_t>(cur_)]->v;
}

RowState DataTable::CurrentRowState() const {
    if (state_ == TableState::Insert) return RowState::Inserted;
    if (cur_ < 0) return RowState::Unchanged;
    auto it = changes_.find(view_[static_cast<size_t>(cur_)]->id);
    if (it == changes_.end()) return RowState::Unchanged;
    // Deleted rows have left view_, so the entry found here is an insert or an update. An edit not
    // yet posted does not count.
    return it->second.kind == ChangeKind::Insert ? RowState::Inserted : RowState::Modified;
}

// A linear search by address; the size of all_ means the row is not there.
size_t DataTable::allIndex(const Row* r) const {
    for (size_t i = 0; i < all_.size(); ++i)
        if (all_[i].get() == r) return i;
    return all_.size();
}

void DataTable::Post() {
    if (state_ == TableState::Browse) return;
    fire(BeforePost);
    // Checked after BeforePost so that a handler can still fill in values. A throw leaves state
    // and buffer alone, and the edit can be corrected and posted again.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].Required() && buf_[i].IsEmptyOrNull())
            throw EDataError("字段“" + fields_[i].name + "”必须有值！");
    Row* row = nullptr;
    if (state_ == TableState::Insert) {
        auto r = std::make_unique<Row>(Row{nextId_++, std::move(buf_)});
        row = r.get();
        byId_[row->id] = row;
        if (logChanges_) {
            order_.push_back(row->id);
            changes_[row->id] = Change{ChangeKind::Insert, {}};
        }
        // Without sort and active filter, view_ has the same order as all_, so the new row can be
        // placed directly instead of rebuilding the whole view.
        bool simple = sort_.empty() && !(filtered_ && !filter_.IsEmpty());
        if (insertAt_ < 0) {
            all_.push_back(std::move(r));
            if (simple) {
                view_.push_back(row);
                cur_ = static_cast<int>(view_.size()) - 1;
            }
        } else {
            all_.insert(all_.begin() + insertAt_, std::move(r));
            if (simple) {
                // After the insert, the row that was current stands one place further in all_, and
                // the new row goes before it in view_ too. With A, B, C and the cursor on B,
                // insertAt_ is 1, all_ becomes A, N, B, C, B is found at 1 in view_, and N takes
                // index 1 and the cursor.
                auto pos = std::find(view_.begin(), view_.end(), all_[static_cast<size_t>(insertAt_) + 1].get());
                auto at = view_.insert(pos, row);
                cur_ = static_cast<int>(at - view_.begin());
            }
        }
        state_ = TableState::Browse;
        buf_.clear();
        if (!simple) rebuildView(row);
    } else {
        row = view_[static_cast<size_t>(cur_)];
        // Posting an unchanged buffer logs nothing.
        if (!(row->v == buf_)) {
            // Old values are saved at the first change only. A price going from 10 to 12 and then
            // 15 is logged once, with old value 10. A row inserted since loading already has an
            // entry and stays an insert.
            if (logChanges_ && !changes_.count(row->id)) {
                order_.push_back(row->id);
                changes_[row->id] = Change{ChangeKind::Update, row->v};
            }
            row->v = std::move(buf_);
        }
        state_ = TableState::Browse;
        buf_.clear();
        // The new values may move the row in the sort order or hide it; in the latter case the
        // cursor goes to the first visible row.
        if (!sort_.empty() || filtered_) rebuildView(row);
    }
    bof_ = eof_ = false;
    fire(AfterPost);
}

void DataTable::Cancel() {
    if (state_ == TableState::Browse) return;
    fire(BeforeCancel);
    // Dropping the buffer is enough, because beginInsert and Edit leave the rows, the log and the
    // cursor untouched until Post.
    state_ = TableState::Browse;
    buf_.clear();
    if (cur_ >= static_cast<int>(view_.size())) cur_ = static_cast<int>(view_.size()) - 1;
    fire(AfterCancel);
}

void DataTable::Delete() {
    checkWritable();
    // The row being inserted is not stored yet, so it is simply discarded, without the delete
    // events.
    if (state_ == TableState::Insert) {
        Cancel();
        return;
    }
    // The buffered changes are thrown away, so the log receives the stored values.
    if (state_ == TableState::Edit) Cancel();
    if (cur_ < 0) throw EDataError("数据表“" + name_ + "”没有记录，不能删除！");
    fire(BeforeDelete);
    Row* row = view_[static_cast<size_t>(cur_)];
    if (logChanges_) {
        auto it = changes_.find(row->id);
        if (it == changes_.end()) {
            order_.push_back(row->id);
            changes_[row->id] = Change{ChangeKind::Delete, row->v};
        } else if (it->second.kind == ChangeKind::Insert) {
            changes_.erase(it);  // never reached the source: nothing to send
            order_.erase(std::find(order_.begin(), order_.end(), row->id));
        } else {
            it->second.kind = ChangeKind::Delete;  // keeps the values as read
        }
    }
    // Erasing from all_ destroys the row, so it comes last: the two lines before it still need the
    // row's id and its place in the view.
    byId_.erase(row->id);
    view_.erase(view_.begin() + cur_);
    all_.erase(all_.begin() + static_cast<std::ptrdiff_t>(allIndex(row)));
    // The index stays and thus points at the following row. Deleting the last of 3 rows moves the
    // cursor from 2 to 1; deleting the only row gives -1.
    if (cur_ >= static_cast<int>(view_.size())) cur_ = static_cast<int>(view_.size()) - 1;
    eof_ = bof_ = view_.empty();
    fire(AfterDelete);
    fire(AfterScroll);
}

// --- loading ------------------------------------------------------------

void DataTable::AppendRecord(const std::vector<Variant>& values) {
    if (values.size() != fields_.size()) throw EDataError("记录的值个数与字段个数不符！");
    // All values are converted into a separate vector first, so a value that fails adds no row.
    std::vector<Variant> v(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) v[i] = CoerceToField(fields_[i], values[i]);
    AppendLoadedRecord(std::move(v));
}

// Only the number of values is checked; their types are the caller's duty.
void DataTable::AppendLoadedRecord(std::vector<Variant> values) {
    if (values.size() != fields_.size()) throw EDataError("记录的值个数与字段个数不符！");
    if (state_ != TableState::Browse) Cancel();
    auto r = std::make_unique<Row>(Row{nextId_++, std::move(values)});
    Row* row = r.get();
    byId_[row->id] = row;
    all_.push_back(std::move(r));
    if (visible(*row)) {
        view_.push_back(row);
        // The whole view is sorted again for each row, so loading many rows is cheaper before
        // SetSort. If the view was empty, cur_ is -1 and index 0 is the row just added.
        if (!sort_.empty()) rebuildView(view_[static_cast<size_t>(std::max(cur_, 0))]);
        if (cur_ < 0) cur_ = 0;
        bof_ = eof_ = false;
    }
}

// --- locate, sort, filter ------------------------------------------------

bool DataTable::Locate(const std::vector<std::string>& fields, const std::vector<Variant>& values,
                       LocateOptions o) {
    if (fields.size() != values.size()) throw EDataError("定位字段与值的个数不符！");
    checkBrowse();
    std::vector<int> idx;
    std::vector<Variant> want;
    for (size_t i = 0; i < fields.size(); ++i) {
        idx.push_back(FieldIndex(fields[i]));
        const FieldDef& f = fields_[static_cast<size_t>(idx.back())];
        Variant v = values[i];
        // A partial key on a text field stays as given, since it is matched as a prefix. Other
        // values take the field's type, and one that cannot be converted matches no row, so the
        // answer is false and not an error.
        if (!v.IsEmptyOrNull() && !(o.partialKey && IsTextType(f.type))) {
            try { v = CoerceToField(f, v); } catch (const EDataError&) { return false; }
        }
        want.push_back(std::move(v));
    }
    // With no fields given, every row matches and the first visible one is taken.
    for (size_t r = 0; r < view_.size(); ++r) {
        bool ok = true;
        for (size_t k = 0; k < idx.size() && ok; ++k) {
            const Variant& have = view_[r]->v[static_cast<size_t>(idx[k])];
            const Variant& w = want[k];
            if (w.IsEmptyOrNull() || have.IsEmptyOrNull()) {
                // Null equals null and nothing else, so a null key finds the rows where the field
                // has no value.
                ok = w.IsEmptyOrNull() && have.IsEmptyOrNull();
            } else if (o.partialKey && have.Type() == VarType::String) {
                std::string h = *have.Get<std::string>(), p = w.AsString();
                if (o.caseInsensitive) { h = text::UpperAscii(h); p = text::UpperAscii(p); }
                // If the row's text is shorter than the key, the compare yields a difference: key
                // "ABC" does not match "AB", while key "AB" matches "ABC".
                ok = h.compare(0, p.size(), p) == 0;
            } else {
                ok = CompareValues(have, w, o.caseInsensitive) == 0;
            }
        }
        if (ok) {
            setCursor(static_cast<int>(r));
            bof_ = eof_ = false;
            return true;
        }
    }
    return false;
}

bool DataTable::Locate(std::string_view field, const Variant& value, LocateOptions options) {
    std::vector<std::string> names;
    std::string s(field);
    size_t b = 0;
    for (;;) {  // "A;B" names several fields; then value must not be used
        size_t e = s.find(';', b);
        names.push_back(text::Trim(s.substr(b, e == std::string::npos ? std::string::npos : e - b)));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    // A trailing separator counts as well: "Code;" splits into "Code" and an empty name and is
    // refused.
    if (names.size() != 1) throw EDataError("定位多个字段时需要同样多的值！");
    return Locate(names, std::vector<Variant>{value}, options);
}

void DataTable::SetSort(std::string_view spec) {
    checkBrowse();
    std::vector<std::pair<int, bool>> keys;
    std::string s(spec);
    // Both separators become one. "A, B DESC" turns into "A; B DESC" and yields the keys A
    // ascending and B descending.
    for (char& c : s)
        if (c == ',') c = ';';
    size_t b = 0;
    while (b <= s.size()) {
        size_t e = s.find(';', b);
        std::string part = text::Trim(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (!part.empty()) {
            bool desc = false;
            // The last word is cut off only when it is a direction, so names may hold spaces:
            // "Unit Price DESC" sorts by "Unit Price", and "Unit Price" alone stays whole.
            size_t sp = part.find_last_of(' ');
            if (sp != std::string::npos) {
                std::string dir = text::UpperAscii(text::Trim(part.substr(sp + 1)));
                if (dir == "DESC" || dir == "ASC") {
                    desc = dir == "DESC";
                    part = text::Trim(part.substr(0, sp));
                }
            }
            keys.emplace_back(FieldIndex(part), desc);
        }
        if (e == std::string::npos) break;
        b = e + 1;
    }
    // Replaced only after every name was found; an unknown field throws above and leaves the old
    // order in force.
    sort_ = std::move(keys);
    rebuildView(cur_ >= 0 ? view_[static_cast<size_t>(cur_)] : nullptr);
}

void DataTable::SetFilter(std::string_view expression, bool ignoreCase) {
    checkBrowse();
    // Compiled before anything is stored, so if this throws, the previous filter and its text
    // remain.
    filter_ = Filter::Compile(expression, fields_, ignoreCase);
    filterText_ = std::string(expression);
    if (filtered_) rebuildView(cur_ >= 0 ? view_[static_cast<size_t>(cur_)] : nullptr);
}

void DataTable::SetFiltered(bool on) {
    checkBrowse();
    filtered_ = on;
    rebuildView(cur_ >= 0 ? view_[static_cast<size_t>(cur_)] : nullptr);
}

bool DataTable::visible(const Row& r) const { return !filtered_ || filter_.Matches(r.v); }

// Refills view_ from all_ and puts the cursor on keep, or on the first row when keep is null or
// now hidden. No scroll event fires. keep is only compared as a pointer.
void DataTable::rebuildView(const Row* keep) {
    view_.clear();
    for (auto& r : all_)
        if (visible(*r)) view_.push_back(r.get());
    if (!sort_.empty()) {
        // The stable sort leaves rows with equal keys in the order of all_. Equal rows must answer
        // false for descending keys too, as the sort needs a strict order.
        std::stable_sort(view_.begin(), view_.end(), [this](const Row* a, const Row* b) {
            for (auto [f, desc] : sort_) {
                int c = CompareValues(a->v[static_cast<size_t>(f)], b->v[static_cast<size_t>(f)]);
                if (c != 0) return desc ? c > 0 : c < 0;
            }
            return false;
        });
    }
    int at = 0;
    if (keep) {
        auto it = std::find(view_.begin(), view_.end(), keep);
        if (it != view_.end()) at = static_cast<int>(it - view_.begin());
    }
    cur_ = view_.empty() ? -1 : at;
    bof_ = eof_ = view_.empty();
}

void DataTable::Clear() {
    // Sort, filter and nextId_ are kept. As ids go on rising, a bookmark taken before cannot hit a
    // row loaded later.
    state_ = TableState::Browse;
    buf_.clear();
    all_.clear();
    view_.clear();
    byId_.clear();
    order_.clear();
    changes_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
}

// --- change log ---------------------------------------------------------

Delta DataTable::GetDelta() const {
    Delta d;
    d.name = name_;
    d.fields = fields_;
    d.changes.reserve(changes_.size());
    // changes_ has no order of its own, so order_ gives the sequence. New values are read from the
    // row as it stands, which folds several edits into one change.
    for (int64_t id : order_) {
        auto it = changes_.find(id);
        if (it == changes_.end()) continue;
        DeltaChange c;
        c.kind = it->second.kind;
        switch (c.kind) {
            case ChangeKind::Insert: c.newValues = byId_.at(id)->v; break;
            case ChangeKind::Update:
                c.oldValues = it->second.old;
                c.newValues = byId_.at(id)->v;
                break;
            case ChangeKind::Delete: c.oldValues = it->second.old; break;
        }
        d.changes.push_back(std::move(c));
    }
    return d;
}

void DataTable::CancelUpdates() {
    Cancel();
    for (int64_t id : order_) {
        auto it = changes_.find(id);
        if (it == changes_.end()) continue;
        switch (it->second.kind) {
            case ChangeKind::Insert: {
                // The pointer is fetched before the id is erased, then all_ destroys the row.
                // view_ still holds the dead pointer until rebuildView clears it below, so nothing
                // in this loop may read through view_.
                Row* r = byId_.at(id);
                byId_.erase(id);
                all_.erase(all_.begin() + static_cast<std::ptrdiff_t>(allIndex(r)));
                break;
            }
            case ChangeKind::Update: byId_.at(id)->v = it->second.old; break;
            case ChangeKind::Delete: {
                // The row gets its old id back, so bookmarks to it work again.
                auto r = std::make_unique<Row>(Row{id, it->second.old});
                byId_[id] = r.get();
                all_.push_back(std::move(r));
                break;
            }
        }
    }
    ClearDelta();
    rebuildView(nullptr);
}

void DataTable::ClearRowDelta() {
    if (cur_ < 0 || InEdit()) return;
    const int64_t id = view_[static_cast<size_t>(cur_)]->id;
    // A row without an entry has nothing in order_ either; past this line the id is there to be
    // found. The next edit logs the present values as the old ones.
    if (changes_.erase(id) == 0) return;
    order_.erase(std::find(order_.begin(), order_.end(), id));
}

void DataTable::ClearDelta() {
    order_.clear();
    changes_.clear();
}

DataTable::Mark DataTable::MarkRows() const {
    Mark m;
    // Copies the values of every row, hidden ones included, so the cost grows with the whole
    // table.
    for (const auto& r : all_) m.rows.emplace(r->id, r->v);
    return m;
}

void DataTable::AcceptUpTo(const Mark& AMark) {
    // Candidates are the ids logged so far, in their order, then all present rows, then the mark's
    // rows. The last two catch differences that have no log entry. The mark must come from this
    // table, as rows are matched by id.
    std::vector<int64_t> ids = std::move(order_);
    order_.clear();
    changes_.clear();
    for (const auto& r : all_) ids.push_back(r->id);
    for (const auto& [id, values] : AMark.rows) ids.push_back(id);
    std::unordered_set<int64_t> seen;
    for (int64_t id : ids) {
        if (!seen.insert(id).second) continue;
        auto now = byId_.find(id);
        auto then = AMark.rows.find(id);
        std::optional<Change> c;
        // The log is rebuilt by comparing now with the mark. If row 7 held 10 in the mark and
        // holds 12 now, it becomes an update with old value 10, whatever was logged before. A row
        // that is equal in both, or missing from both because it was added and deleted in between,
        // gets no entry.
        if (now != byId_.end() && then == AMark.rows.end())
            c = Change{ChangeKind::Insert, {}};
        else if (now != byId_.end() && !(now->second->v == then->second))
            c = Change{ChangeKind::Update, then->second};
        else if (now == byId_.end() && then != AMark.rows.end())
            c = Change{ChangeKind::Delete, then->second};
        if (!c || !logChanges_) continue;
        order_.push_back(id);
        changes_.emplace(id, std::move(*c));
    }
}

}  // namespace qx::data
