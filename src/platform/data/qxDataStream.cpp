/*
 * Writes tables and change sets into one little-endian byte stream and reads them back after
 * checking it. On the writing side an entry is begun, rows are appended behind null masks, and
 * ending it patches the counts and lengths left open as placeholders; finishing hands out the
 * bytes and starts a new stream. On the reading side the constructor walks the whole stream, first
 * comparing row counts and estimated memory with the limits, then parsing the values without
 * storing them. Later reads look an entry up by kind and name and parse its body again. Both sides
 * share the field and date rules, so they agree on what is valid.
 */
#include "qxDataStream.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

#include "qxText.h"

namespace qx::data {

namespace {

constexpr char kMagic[4] = {'Q', 'X', 'D', 'S'};
constexpr uint8_t kVersion = 1;
// The kind byte that opens an entry. Tables and deltas are looked up separately, so one stream may
// hold both under the same name.
constexpr uint8_t kTable = 1, kDelta = 2;

void put8(Bytes& o, uint8_t v) { o.push_back(v); }
// The integer writers emit the low byte first by shifting, so the result does not depend on the
// host's byte order: 0x0102 is stored as 02 01.
void put16(Bytes& o, uint16_t v) { o.push_back(uint8_t(v)); o.push_back(uint8_t(v >> 8)); }
void put32(Bytes& o, uint32_t v) { for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i))); }
void put64(Bytes& o, uint64_t v) { for (int i = 0; i < 8; ++i) o.push_back(uint8_t(v >> (8 * i))); }
// Overwrites four bytes that are already there; the caller must have reserved them with put32 and
// remembered their offset.
void putAt32(Bytes& o, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) o[at + i] = uint8_t(v >> (8 * i)); }
void putDouble(Bytes& o, double d) { uint64_t u; std::memcpy(&u, &d, 8); put64(o, u); }
// A u32 byte count, then the bytes with no terminator, so text may contain zero bytes.
void putStr(Bytes& o, std::string_view s) {
    put32(o, static_cast<uint32_t>(s.size()));
    o.insert(o.end(), s.begin(), s.end());
}

// Raises the reader's error for malformed data. The writer reports its own failures as EDataError
// instead.
[[noreturn]] void bad(const std::string& what) { throw EDataStreamError("数据流格式错误：" + what); }

// Field flags a stream may carry; the other bits are reserved.
constexpr uint8_t kKnownFlags = ffKey | ffRequired | ffNotInTarget;
// DateTime values lie strictly between these: 0001-01-01 to 9999-12-31.
constexpr double kDateTimeBelow = -693594.0, kDateTimeAbove = 2958466.0;

// Both comparisons are false for NaN, so NaN is refused as well. The bounds are exclusive so that
// a time of day on the last day still passes: 2958465.75 is accepted, 2958466.0 is not.
bool dateTimeInRange(double v) { return v > kDateTimeBelow && v < kDateTimeAbove; }

// What is wrong with an entry's name or its fields; empty when nothing is.
std::string nameProblem(std::string_view name) {
    if (name.empty()) return "表名为空";
    if (!text::IsValidUtf8(name)) return "表名不是有效的UTF-8文本";
    return {};
}

// Used by the writer before it emits a field list and by the reader after it parses one. It
// reports the first problem found.
std::string fieldsProblem(const std::vector<FieldDef>& fields) {
    // The field count is stored as a u16, so more than 65535 fields could not be represented.
    if (fields.size() > 0xFFFF) return "字段太多";
    std::unordered_set<std::string> seen;
    for (const FieldDef& f : fields) {
        if (f.name.empty()) return "字段名为空";
        if (!text::IsValidUtf8(f.name)) return "字段名不是有效的UTF-8文本";
        // Names are compared in ASCII upper case, so "Id" and "ID" count as duplicates.
        if (!seen.insert(text::UpperAscii(f.name)).second) return "字段名“" + f.name + "”重复";
        if (!IsValidDataType(static_cast<uint8_t>(f.type))) return "字段“" + f.name + "”的类型未知";
        if (f.size < 0) return "字段“" + f.name + "”的长度为负数";
        if (f.flags & ~kKnownFlags) return "字段“" + f.name + "”的标志含有保留位";
    }
    return {};
}

// A bounds-checked cursor over the range from pos to end of a byte buffer it does not own. The
// buffer must outlive the cursor and the views it returns, since text, blob and raw point straight
// into it. Limiting end to one entry's body keeps a parse from running into the next entry.
class In {
public:
    In(const Bytes& d, size_t pos, size_t end) : d_(d), p_(pos), end_(end) {}
    size_t pos() const { return p_; }
    // The position never passes the end, so the subtraction cannot wrap; adding n to the position
    // instead could overflow for a huge n.
    void need(size_t n) const { if (end_ - p_ < n) bad("数据不完整"); }
    uint8_t u8() { need(1); return d_[p_++]; }
    uint16_t u16() { need(2); uint16_t v = uint16_t(d_[p_] | d_[p_ + 1] << 8); p_ += 2; return v; }
    uint32_t u32() { need(4); uint32_t v = 0; for (int i = 0; i < 4; ++i) v |= uint32_t(d_[p_ + i]) << (8 * i); p_ += 4; return v; }
    uint64_t u64() { need(8); uint64_t v = 0; for (int i = 0; i < 8; ++i) v |= uint64_t(d_[p_ + i]) << (8 * i); p_ += 8; return v; }
    double dbl() { uint64_t u = u64(); double d; std::memcpy(&d, &u, 8); return d; }
    // A text, checked for UTF-8; what names it in an error.
    std::string_view text(const char* what) {
        uint32_t n = u32();
        std::string_view s(reinterpret_cast<const char*>(raw(n)), n);
        if (!text::IsValidUtf8(s)) bad(std::string(what) + "不是有效的UTF-8文本");
        return s;
    }
    std::string_view blob() {  // a u32 byte count and the bytes
        uint32_t n = u32();
        return {reinterpret_cast<const char*>(raw(n)), n};
    }
    // Checks before it advances, so a failed read leaves the position unchanged.
    const uint8_t* raw(size_t n) { need(n); const uint8_t* r = d_.data() + p_; p_ += n; return r; }
    bool atEnd() const { return p_ == end_; }

private:
    const Bytes& d_;
    size_t p_, end_;
};

// Writes the value in the form its field's type dictates, converting the variant if it holds
// something else. Nulls must not reach this point; values() records them in the mask and writes no
// bytes for them.
void putValue(Bytes& o, const FieldDef& f, const Variant& v) {
    switch (f.type) {
        case DataType::Int64: put64(o, static_cast<uint64_t>(v.AsInt64())); break;
        case DataType::Integer: put32(o, static_cast<uint32_t>(v.AsInt())); break;
        // Narrowed to 16 bits and stored as two's complement: -1 becomes FF FF, and getValue
        // restores the sign.
        case DataType::SmallInt: put16(o, static_cast<uint16_t>(static_cast<int16_t>(v.AsInt()))); break;
        case DataType::Double: putDouble(o, v.AsDouble()); break;
        case DataType::Currency: put64(o, static_cast<uint64_t>(v.AsCurrency().raw)); break;
        case DataType::DateTime: {
            double d = v.AsDateTime().value;
            if (!dateTimeInRange(d)) throw EDataError("字段“" + f.name + "”的日期时间超出范围，不能写入数据流！");
            putDouble(o, d);
            break;
        }
        case DataType::String:
        case DataType::Memo: {
            // A variant that already holds a string is written without a copy. Otherwise the
            // conversion result is kept in a local that lives until putStr has run.
            const std::string* s = v.Get<std::string>();
            std::string converted;
            if (!s) s = &(converted = v.AsString());
            if (!text::IsValidUtf8(*s)) throw EDataError("字段“" + f.name + "”的值不是有效的UTF-8文本，不能写入数据流！");
            putStr(o, *s);
            break;
        }
        case DataType::Blob:
            if (auto b = v.Get<Bytes>()) {
                put32(o, static_cast<uint32_t>(b->size()));
                o.insert(o.end(), b->begin(), b->end());
            } else {
                Bytes b2 = v.AsBytes();
                put32(o, static_cast<uint32_t>(b2.size()));
                o.insert(o.end(), b2.begin(), b2.end());
            }
            break;
        case DataType::Boolean: put8(o, v.AsBool() ? 1 : 0); break;
    }
}

// One value; with keep false it is only checked (nothing allocated).
Variant getValue(In& in, const FieldDef& f, bool keep) {
    switch (f.type) {
        case DataType::Int64: return Variant(static_cast<int64_t>(in.u64()));
        case DataType::Integer: return Variant(static_cast<int32_t>(in.u32()));
        // The step through int16_t extends the sign: the bytes FF FF give -1, not 65535.
        case DataType::SmallInt: return Variant(static_cast<int32_t>(static_cast<int16_t>(in.u16())));
        case DataType::Double: return Variant(in.dbl());
        case DataType::Currency: return Variant(qx::Currency::FromRaw(static_cast<int64_t>(in.u64())));
        case DataType::DateTime: {
            double d = in.dbl();
            if (!dateTimeInRange(d)) bad("字段“" + f.name + "”的日期时间超出范围");
            return Variant(TDateTime(d));
        }
        case DataType::String:
        case DataType::Memo: {
            // Read as raw bytes rather than through text(), so that the UTF-8 error can name the
            // field.
            std::string_view s = in.blob();
            if (!text::IsValidUtf8(s)) bad("字段“" + f.name + "”的值不是有效的UTF-8文本");
            return keep ? Variant(std::string(s)) : Variant();
        }
        case DataType::Blob: {
            std::string_view b = in.blob();
            return keep ? Variant(Bytes(b.begin(), b.end())) : Variant();
        }
        case DataType::Boolean: {
            uint8_t b = in.u8();
            // Only 0 and 1 are accepted, the two values the writer emits.
            if (b > 1) bad("逻辑值不是0或1");
            return Variant(b == 1);
        }
    }
    bad("字段类型未知");
}

// Reads one record: a null mask of one bit per field, lowest bit first, then the values of the
// fields whose bit is clear. With keep false the cursor advances and the checks run just the same,
// but the returned vector stays empty.
std::vector<Variant> getValues(In& in, const std::vector<FieldDef>& f, bool keep = true) {
    size_t n = f.size();
    const uint8_t* mask = in.raw((n + 7) / 8);
    // Unused bits of the last mask byte must be zero. With 10 fields the mask has 2 bytes, and the
    // second shifted right by 2 must be 0. When the count is a multiple of 8 there are no spare
    // bits, and the index would lie past the mask, hence the first test.
    if (n % 8 != 0 && (mask[n / 8] >> (n % 8)) != 0) bad("空值标记中有字段以外的位");
    std::vector<Variant> v;
    if (keep) v.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (mask[i / 8] & (1u << (i % 8))) {
            if (keep) v.push_back(Variant::Null());
        } else {
            Variant x = getValue(in, f[i], keep);
            if (keep) v.push_back(std::move(x));
        }
    }
    return v;
}

// Parses the field list at the start of a body and leaves the cursor on the row count.
std::vector<FieldDef> getFields(In& in) {
    uint16_t n = in.u16();
    std::vector<FieldDef> f;
    f.reserve(n);
    for (uint16_t i = 0; i < n; ++i) {
        FieldDef d;
        d.name = in.text("字段名");
        uint8_t t = in.u8();
        // Checked before the cast, so that no value outside the enumeration is stored in the
        // field.
        if (!IsValidDataType(t)) bad("字段“" + d.name + "”的类型未知");
        d.type = static_cast<DataType>(t);
        // Stored unsigned; a value of 0x80000000 or more turns negative here and is then refused
        // by fieldsProblem.
        d.size = static_cast<int32_t>(in.u32());
        d.flags = in.u8();
        f.push_back(std::move(d));
    }
    if (std::string p = fieldsProblem(f); !p.empty()) bad(p);
    return f;
}

}  // namespace

// --- writer -------------------------------------------------------------

namespace {
// magic, version, entry count (set by Finish)
Bytes header() { return Bytes{'Q', 'X', 'D', 'S', kVersion, 0, 0, 0, 0}; }
}  // namespace

DataStreamWriter::DataStreamWriter() : out_(header()) {}

// Writes the kind, the name, a placeholder for the body length, the field list and a placeholder
// for the row count. Everything is validated before the first byte is added, so a refused name or
// field list leaves the stream untouched.
void DataStreamWriter::beginEntry(uint8_t kind, const std::string& name, const std::vector<FieldDef>& fields) {
    if (open_) throw EDataError("数据流中上一个表尚未结束！");
    std::string problem = nameProblem(name);
    if (problem.empty()) problem = fieldsProblem(fields);
    if (!problem.empty()) throw EDataError("数据表“" + name + "”不能写入数据流：" + problem + "！");
    put8(out_, kind);
    putStr(out_, name);
    entryLenAt_ = out_.size();
    put32(out_, 0);
    put16(out_, static_cast<uint16_t>(fields.size()));
    for (const auto& f : fields) {
        putStr(out_, f.name);
        put8(out_, static_cast<uint8_t>(f.type));
        put32(out_, static_cast<uint32_t>(f.size));
        put8(out_, f.flags);
    }
    rowCountAt_ = out_.size();
    put32(out_, 0);
    rows_ = 0;
    // Copied because later WriteRow calls need the field types after the caller's list may be
    // gone.
    fields_ = fields;
    open_ = true;
}

// Fills in both placeholders and counts the entry. The length covers what follows the length field
// itself, hence the 4 subtracted: a table with no fields and no rows has a body of 6 bytes, 2 for
// the field count and 4 for the row count.
void DataStreamWriter::endEntry() {
    putAt32(out_, rowCountAt_, rows_);
    size_t len = out_.size() - entryLenAt_ - 4;
    if (len > 0xFFFFFFFFu) throw EDataError("数据表太大，无法写入数据流！");
    putAt32(out_, entryLenAt_, static_cast<uint32_t>(len));
    ++entries_;
    open_ = false;
}

// Appends one record, the mask first. It may throw after writing part of it, so callers run it
// inside record() or whole(), which cut the output back.
void DataStreamWriter::values(const std::vector<Variant>& v) {
    size_t n = fields_.size();
    if (n == 0) throw EDataError("没有字段的数据表不能写入记录！");
    if (v.size() != n) throw EDataError("记录的值个数与字段个数不符！");
    size_t maskAt = out_.size();
    // The mask starts zeroed, meaning no nulls. It is addressed by offset rather than by pointer
    // because appending values may reallocate the buffer.
    out_.resize(out_.size() + (n + 7) / 8, 0);
    for (size_t i = 0; i < n; ++i) {
        if (v[i].IsEmptyOrNull()) out_[maskAt + i / 8] |= uint8_t(1u << (i % 8));
        else putValue(out_, fields_[i], v[i]);
    }
}

// Runs the callback and counts the row only if it succeeds, so the open table can go on taking
// rows after a failure.
void DataStreamWriter::record(const std::function<void()>& write) {
    // A record that cannot be written leaves nothing of itself behind.
    size_t start = out_.size();
    try {
        write();
    } catch (...) {
        out_.resize(start);
        throw;
    }
    ++rows_;
}

void DataStreamWriter::BeginTable(const std::string& name, const std::vector<FieldDef>& fields) {
    beginEntry(kTable, name, fields);
}

void DataStreamWriter::WriteRow(const std::vector<Variant>& v) {
    if (!open_) throw EDataError("数据流中没有开始的数据表！");
    record([&] { values(v); });
}

void DataStreamWriter::EndTable() {
    if (!open_) throw EDataError("数据流中没有开始的数据表！");
    endEntry();
}

void DataStreamWriter::WriteTable(const DataTable& t) { WriteTable(t.Name(), t); }

// Runs a callback that writes a complete entry. The check for an open entry stands outside the try
// block, because the handler would otherwise clear the open state of a table begun with
// BeginTable. The entry count needs no undoing, as endEntry raises it last.
void DataStreamWriter::whole(const std::function<void()>& write) {
    // An entry that cannot be written leaves nothing of itself behind.
    if (open_) throw EDataError("数据流中上一个表尚未结束！");
    size_t start = out_.size();
    try {
        write();
    } catch (...) {
        out_.resize(start);
        open_ = false;
        throw;
    }
}

void DataStreamWriter::WriteTable(const std::string& name, const DataTable& t) {
    whole([&] {
        beginEntry(kTable, name, t.Fields());
        for (int i = 0; i < t.RecordCount(); ++i) {
            // Calls values() directly instead of going through record(): if one row fails, whole()
            // drops the entire table.
            values(t.RowValues(i));
            ++rows_;
        }
        endEntry();
    });
}

void DataStreamWriter::WriteDelta(const Delta& d) {
    whole([&] {
        beginEntry(kDelta, d.name, d.fields);
        for (const auto& c : d.changes) {
            put8(out_, static_cast<uint8_t>(c.kind));
            // A deletion carries only old values, an insertion only new ones, and an update both,
            // old first. The reader relies on this order.
            if (c.kind != ChangeKind::Insert) values(c.oldValues);
            if (c.kind != ChangeKind::Delete) values(c.newValues);
            ++rows_;
        }
        endEntry();
    });
}

Bytes DataStreamWriter::Finish() {
    if (open_) throw EDataError("数据流中上一个表尚未结束！");
    // Offset 5 is the entry count, behind 4 magic bytes and 1 version byte.
    putAt32(out_, 5, entries_);
    Bytes r = std::move(out_);
    // A moved-from buffer has no dependable content, so a fresh header is put in place and the
    // writer can be used again.
    out_ = header();
    entries_ = 0;
    return r;
}

// --- reader -------------------------------------------------------------

namespace {

// Guards the process-wide limits below; the accessors copy the whole structure under the lock, so
// a caller never sees half of a change.
std::mutex g_limitsMu;
DataStreamLimits g_limits;

// Memory a row takes besides its values: the row, its value vector and the
// table's index entries for it.
constexpr uint64_t kRowOverhead = 128;

// Rounds up, so a limit exceeded by a little does not look met: 1048577 bytes show as 2 MB.
std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

}  // namespace

DataStreamLimits DefaultDataStreamLimits() {
    std::lock_guard<std::mutex> l(g_limitsMu);
    return g_limits;
}

void SetDefaultDataStreamLimits(const DataStreamLimits& limits) {
    std::lock_guard<std::mutex> l(g_limitsMu);
    g_limits = limits;
}

// Works in two passes. The first reads headers and field lists and adds up the expected cost; only
// when the totals fit the limits does the second walk the individual values.
DataStreamReader::DataStreamReader(Bytes data, const DataStreamLimits& limits) : data_(std::move(data)) {
    uint64_t rows = 0, bytes = 0;
    In in(data_, 0, data_.size());
    const uint8_t* m = in.raw(4);
    if (std::memcmp(m, kMagic, 4) != 0) bad("不是数据流");
    if (in.u8() != kVersion) bad("版本不支持");
    uint32_t n = in.u32();
    for (uint32_t i = 0; i < n; ++i) {
        Entry e;
        e.kind = in.u8();
        if (e.kind != kTable && e.kind != kDelta) bad("条目类型未知");
        e.name = in.text("表名");
        if (e.name.empty()) bad("表名为空");
        uint32_t len = in.u32();
        e.body = in.pos();
        in.need(len);
        in.raw(len);
        e.end = in.pos();
        // What the entry will take once read, from its counts alone.
        In body(data_, e.body, e.end);
        const uint64_t fields = getFields(body).size();
        const uint64_t count = body.u32();
        // The fewest bytes a row can take: its mask, plus the kind byte in a delta. Ten fields
        // give 2 for a table and 3 for a delta.
        const uint64_t mask = (fields + 7) / 8, perRow = e.kind == kDelta ? 1 + mask : mask;
        // Without fields a table row would take no bytes, so the size test below would let any row
        // count through.
        if (count > 0 && fields == 0) bad(e.kind == kDelta ? "没有字段的变更不能有记录" : "没有字段的数据表不能有记录");
        // Refuses a count the remaining bytes cannot hold: 1000 table rows of 10 fields need at
        // least 2000 bytes. This matters because ReadTable reserves space by that count.
        if (count * perRow > e.end - body.pos())
            bad((e.kind == kDelta ? "变更“" : "数据表“") + e.name + "”的记录数与数据不符");
        rows += count;
        // Delta rows are charged for two sets of values, old and new, whatever the change kind.
        // The body length is added to cover text and blob contents.
        bytes += count * (kRowOverhead + fields * (e.kind == kDelta ? 2 : 1) * sizeof(Variant)) + len;
        entries_.push_back(std::move(e));
    }
    if (!in.atEnd()) bad("末尾有多余数据");
    if (rows > limits.maxRows)
        throw EDataStreamError("数据流太大：共" + std::to_string(rows) + "条记录，超过了允许的" +
                               std::to_string(limits.maxRows) + "条！");
    if (bytes > limits.maxBytes)
        throw EDataStreamError("数据流太大：读入约需" + Megabytes(bytes) + "内存，超过了允许的" +
                               Megabytes(limits.maxBytes) + "！");
    // Every entry is checked here, so reading one later fails only on a missing name.
    std::unordered_set<std::string> seen;
    for (auto& e : entries_) {
        check(e);
        // The key is the kind digit plus the upper-case name, such as "1ORDERS" for a table and
        // "2ORDERS" for a delta. A repeated entry is still checked, but find() and names() skip
        // it, so the first one wins.
        e.first = seen.insert(std::to_string(e.kind) + text::UpperAscii(e.name)).second;
    }
}

// Parses a body from start to end without keeping values, and requires it to finish exactly at the
// entry's end.
void DataStreamReader::check(const Entry& e) const {
    In in(data_, e.body, e.end);
    std::vector<FieldDef> fields = getFields(in);
    uint32_t n = in.u32();
    for (uint32_t i = 0; i < n; ++i) {
        if (e.kind == kTable) {
            getValues(in, fields, false);
            continue;
        }
        uint8_t k = in.u8();
        if (k < 1 || k > 3) bad("变更类型未知");
        if (k != uint8_t(ChangeKind::Insert)) getValues(in, fields, false);
        if (k != uint8_t(ChangeKind::Delete)) getValues(in, fields, false);
    }
    if (!in.atEnd()) bad((e.kind == kDelta ? "变更“" : "数据表“") + e.name + "”末尾有多余数据");
}

// The returned pointer refers to the reader's own list and is null when nothing matches.
const DataStreamReader::Entry* DataStreamReader::find(uint8_t kind, std::string_view name) const {
    for (const auto& e : entries_)
        if (e.kind == kind && e.first && text::SameText(e.name, name)) return &e;
    return nullptr;
}

std::vector<std::string> DataStreamReader::names(uint8_t kind) const {
    std::vector<std::string> r;
    for (const auto& e : entries_)
        if (e.kind == kind && e.first) r.push_back(e.name);
    return r;
}

std::vector<std::string> DataStreamReader::TableNames() const { return names(kTable); }
std::vector<std::string> DataStreamReader::DeltaNames() const { return names(kDelta); }

bool DataStreamReader::HasTable(std::string_view name) const { return find(kTable, name) != nullptr; }
bool DataStreamReader::HasDelta(std::string_view name) const { return find(kDelta, name) != nullptr; }

void DataStreamReader::ReadTable(std::string_view name, DataTable& into) const {
    const Entry* e = find(kTable, name);
    if (!e) bad("没有数据表“" + std::string(name) + "”");
    In in(data_, e->body, e->end);
    std::vector<FieldDef> fields = getFields(in);
    uint32_t rows = in.u32();
    if (fields.empty() && rows > 0) bad("没有字段的数据表不能有记录");
    // Everything is read before the table changes, so a bad stream leaves it as it was.
    std::vector<std::vector<Variant>> values;
    values.reserve(rows);
    for (uint32_t i = 0; i < rows; ++i) values.push_back(getValues(in, fields));
    if (!in.atEnd()) bad("数据表“" + e->name + "”末尾有多余数据");
    // The field list is moved only now, because getValues needed it for each row above. The fields
    // must be set before the records that follow them.
    into.SetFields(std::move(fields));
    into.SetName(e->name);
    for (auto& row : values) into.AppendLoadedRecord(std::move(row));
}

std::unique_ptr<DataTable> DataStreamReader::ReadTable(std::string_view name) const {
    auto t = std::make_unique<DataTable>();
    ReadTable(name, *t);
    return t;
}

// Builds the result in a local, so an exception leaves the caller with no partial delta.
Delta DataStreamReader::ReadDelta(std::string_view name) const {
    const Entry* e = find(kDelta, name);
    if (!e) bad("没有变更“" + std::string(name) + "”");
    In in(data_, e->body, e->end);
    Delta d;
    d.name = e->name;
    d.fields = getFields(in);
    uint32_t n = in.u32();
    if (d.fields.empty() && n > 0) bad("没有字段的变更不能有记录");
    for (uint32_t i = 0; i < n; ++i) {
        DeltaChange c;
        uint8_t k = in.u8();
        if (k < 1 || k > 3) bad("变更类型未知");
        c.kind = static_cast<ChangeKind>(k);
        // The values a change lacks stay an empty vector: old ones for an insertion, new ones for
        // a deletion.
        if (c.kind != ChangeKind::Insert) c.oldValues = getValues(in, d.fields);
        if (c.kind != ChangeKind::Delete) c.newValues = getValues(in, d.fields);
        d.changes.push_back(std::move(c));
    }
    if (!in.atEnd()) bad("变更“" + e->name + "”末尾有多余数据");
    return d;
}

}  // namespace qx::data
