#include "qxFbStatement.h"

#include <ibase.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "qxFbApi.h"

namespace qx::fb {

using namespace Firebird;
using detail::Status;

namespace {

constexpr int kCharsetOctets = 1;
constexpr int64_t kTicksPerDay = 864000000;  // ISC_TIME units (1/10000 s) per day
constexpr int kIscDateOfZero = 15018;        // 1899-12-30 as days since 1858-11-17

struct Field {
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    int subType = 0;
    unsigned charset = 0;
    std::string name;
};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

bool IdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9') || c == '$'; }

int64_t Pow10(int n) {
    int64_t r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

void ToIsc(TDateTime v, ISC_DATE& date, ISC_TIME& time) {
    double days = std::trunc(v.value);
    int64_t ticks = std::llround(std::fabs(v.value - days) * kTicksPerDay);
    int64_t d = static_cast<int64_t>(days);
    if (ticks >= kTicksPerDay) {
        ticks -= kTicksPerDay;
        ++d;
    }
    date = static_cast<ISC_DATE>(d + kIscDateOfZero);
    time = static_cast<ISC_TIME>(ticks);
}

TDateTime FromIsc(ISC_DATE date, ISC_TIME time) {
    double days = static_cast<double>(date) - kIscDateOfZero;
    double frac = static_cast<double>(time) / kTicksPerDay;
    return TDateTime(days >= 0 ? days + frac : days - frac);
}

std::vector<Field> Describe(IMessageMetadata* meta) {
    Status st;
    unsigned n = meta->getCount(st.get());
    st.Check();
    std::vector<Field> fields(n);
    for (unsigned i = 0; i < n; ++i) {
        Field& f = fields[i];
        f.type = meta->getType(st.get(), i) & ~1u;
        f.scale = meta->getScale(st.get(), i);
        f.length = meta->getLength(st.get(), i);
        f.offset = meta->getOffset(st.get(), i);
        f.nullOffset = meta->getNullOffset(st.get(), i);
        f.subType = meta->getSubType(st.get(), i);
        f.charset = meta->getCharSet(st.get(), i);
        const char* alias = meta->getAlias(st.get(), i);
        f.name = alias ? alias : "";
        st.Check();
    }
    return fields;
}

}  // namespace

std::string RewriteNamedParams(std::string_view sql, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    out.reserve(sql.size());
    size_t i = 0, n = sql.size();
    auto copyUntil = [&](size_t end) {
        out.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(std::min(j + 1, n));
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            copyUntil(j == std::string_view::npos ? n : j);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            copyUntil(j == std::string_view::npos ? n : j + 2);
        } else if (c == '?') {
            names.emplace_back();
            out.push_back('?');
            ++i;
        } else if (c == ':' && i + 1 < n && IdentStart(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && IdentChar(sql[j])) ++j;
            std::string name(sql.substr(i + 1, j - i - 1));
            for (char& ch : name) ch = Upper(ch);
            names.push_back(std::move(name));
            out.push_back('?');
            i = j;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

struct Statement::Impl {
    Transaction& tr;
    IStatement* stmt = nullptr;
    IMessageMetadata* inMeta = nullptr;
    IMessageMetadata* outMeta = nullptr;
    std::vector<unsigned char> inBuf, outBuf;
    std::vector<Field> in, out;
    std::vector<std::string> names;
    IResultSet* rs = nullptr;
    unsigned type = 0;

    explicit Impl(Transaction& t) : tr(t) {}
    ~Impl() {
        CloseCursor();
        if (inMeta) inMeta->release();
        if (outMeta) outMeta->release();
        if (stmt) {
            Status st;
            stmt->free(st.get());
            if (st.Failed()) stmt->release();
        }
    }

    void CloseCursor() {
        if (!rs) return;
        Status st;
        rs->close(st.get());
        if (st.Failed()) rs->release();
        rs = nullptr;
    }

    const Field& InField(int index) const {
        if (index < 0 || index >= static_cast<int>(in.size()))
            throw FbError("参数序号超出范围：" + std::to_string(index));
        return in[index];
    }
    const Field& OutField(int index) const {
        if (index < 0 || index >= static_cast<int>(out.size()))
            throw FbError("字段序号超出范围：" + std::to_string(index));
        return out[index];
    }
    std::string ParamLabel(int index) const {
        if (index < static_cast<int>(names.size()) && !names[index].empty()) return names[index];
        return std::to_string(index);
    }

    unsigned char* InData(const Field& f) { return inBuf.data() + f.offset; }
    void SetNullFlag(const Field& f, bool null) {
        *reinterpret_cast<short*>(inBuf.data() + f.nullOffset) = null ? -1 : 0;
    }
    const unsigned char* OutData(const Field& f) const { return outBuf.data() + f.offset; }
    bool OutNull(const Field& f) const {
        return *reinterpret_cast<const short*>(outBuf.data() + f.nullOffset) != 0;
    }

    void PutText(int index, const Field& f, std::string_view s) {
        if (s.size() > f.length)
            throw FbError("参数 " + ParamLabel(index) + " 的值超出长度（" + std::to_string(s.size()) + " > " +
                          std::to_string(f.length) + " 字节）");
        unsigned char* p = InData(f);
        if (f.type == SQL_VARYING) {
            uint16_t len = static_cast<uint16_t>(s.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, s.data(), s.size());
        } else {
            std::memcpy(p, s.data(), s.size());
            std::memset(p + s.size(), f.charset == kCharsetOctets ? 0 : ' ', f.length - s.size());
        }
        SetNullFlag(f, false);
    }

    void PutInt(int index, const Field& f, int64_t scaled) {
        unsigned char* p = InData(f);
        switch (f.type) {
            case SQL_SHORT: {
                if (scaled < std::numeric_limits<int16_t>::min() || scaled > std::numeric_limits<int16_t>::max())
                    throw FbError("参数 " + ParamLabel(index) + " 的值超出范围");
                int16_t v = static_cast<int16_t>(scaled);
                std::memcpy(p, &v, sizeof v);
                break;
            }
            case SQL_LONG: {
                if (scaled < std::numeric_limits<int32_t>::min() || scaled > std::numeric_limits<int32_t>::max())
                    throw FbError("参数 " + ParamLabel(index) + " 的值超出范围");
                int32_t v = static_cast<int32_t>(scaled);
                std::memcpy(p, &v, sizeof v);
                break;
            }
            default:
                std::memcpy(p, &scaled, sizeof scaled);
        }
        SetNullFlag(f, false);
    }

    void PutBlob(const Field& f, const void* data, size_t size) {
        Status st;
        ISC_QUAD id{};
        ITransaction* t = tr.Handle();
        IBlob* blob = tr.Owner().Handle()->createBlob(st.get(), t, &id, 0, nullptr);
        st.Check("写入大字段失败");
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 32768));
            blob->putSegment(st.get(), chunk, p);
            if (st.Failed()) {
                blob->cancel(st.get());
                st.Throw("写入大字段失败");
            }
            p += chunk;
            size -= chunk;
        }
        blob->close(st.get());
        if (st.Failed()) {
            blob->release();
            st.Throw("写入大字段失败");
        }
        std::memcpy(InData(f), &id, sizeof id);
        SetNullFlag(f, false);
    }

    std::string ReadBlob(const Field& f) const {
        ISC_QUAD id;
        std::memcpy(&id, OutData(f), sizeof id);
        Status st;
        IBlob* blob = tr.Owner().Handle()->openBlob(st.get(), tr.Handle(), &id, 0, nullptr);
        st.Check("读取大字段失败");
        std::string data;
        char buf[32768];
        for (;;) {
            unsigned got = 0;
            int rc = blob->getSegment(st.get(), sizeof buf, buf, &got);
            if (st.Failed()) {
                blob->release();
                st.Throw("读取大字段失败");
            }
            if (rc == IStatus::RESULT_NO_DATA) break;
            data.append(buf, got);
        }
        blob->close(st.get());
        if (st.Failed()) blob->release();
        return data;
    }

    void SetValue(int index, const Variant& value) {
        const Field& f = InField(index);
        if (value.IsEmptyOrNull()) {
            SetNullFlag(f, true);
            return;
        }
        // A flag bound to a number column is 1 or 0 (the class library's True is -1).
        const bool number = f.type != SQL_TEXT && f.type != SQL_VARYING && f.type != SQL_BOOLEAN && f.type != SQL_BLOB;
        const Variant v = number && value.Type() == VarType::Boolean ? Variant(int32_t{value.AsBool() ? 1 : 0}) : value;
        switch (f.type) {
            case SQL_TEXT:
            case SQL_VARYING:
                if (const Bytes* b = v.Get<Bytes>())
                    PutText(index, f, std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
                else
                    PutText(index, f, v.AsString());
                return;
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                if (f.scale == 0) {
                    if (v.Type() == VarType::Double || v.Type() == VarType::Currency)
                        PutInt(index, f, std::llround(v.AsDouble()));
                    else
                        PutInt(index, f, v.AsInt64());
                    return;
                }
                int digits = -f.scale;
                if (v.Type() == VarType::Integer || v.Type() == VarType::Int64 || v.Type() == VarType::Boolean) {
                    PutInt(index, f, v.AsInt64() * Pow10(digits));
                } else if (digits <= 4 && v.Type() != VarType::Double) {
                    int64_t raw = v.AsCurrency().raw;
                    int64_t div = Pow10(4 - digits);
                    int64_t q = raw / div, r = raw % div;
                    if (2 * std::llabs(r) >= div) q += raw < 0 ? -1 : 1;
                    PutInt(index, f, q);
                } else {
                    PutInt(index, f, std::llround(v.AsDouble() * static_cast<double>(Pow10(digits))));
                }
                return;
            }
            case SQL_FLOAT: {
                float x = static_cast<float>(v.AsDouble());
                std::memcpy(InData(f), &x, sizeof x);
                SetNullFlag(f, false);
                return;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double x = v.AsDouble();
                std::memcpy(InData(f), &x, sizeof x);
                SetNullFlag(f, false);
                return;
            }
            case SQL_TIMESTAMP:
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME: {
                ISC_DATE d;
                ISC_TIME t;
                ToIsc(v.AsDateTime(), d, t);
                if (f.type == SQL_TIMESTAMP) {
                    ISC_TIMESTAMP ts{d, t};
                    std::memcpy(InData(f), &ts, sizeof ts);
                } else if (f.type == SQL_TYPE_DATE) {
                    std::memcpy(InData(f), &d, sizeof d);
                } else {
                    std::memcpy(InData(f), &t, sizeof t);
                }
                SetNullFlag(f, false);
                return;
            }
            case SQL_BOOLEAN: {
                unsigned char b = v.AsBool() ? 1 : 0;
                *InData(f) = b;
                SetNullFlag(f, false);
                return;
            }
            case SQL_BLOB:
                if (const Bytes* b = v.Get<Bytes>()) {
                    PutBlob(f, b->data(), b->size());
                } else {
                    std::string s = v.AsString();
                    PutBlob(f, s.data(), s.size());
                }
                return;
            case SQL_NULL:
                SetNullFlag(f, false);
                return;
            default:
                throw FbError("参数 " + ParamLabel(index) + " 的类型不受支持：" + std::to_string(f.type));
        }
    }

    Variant GetValue(int index) const {
        const Field& f = OutField(index);
        if (OutNull(f)) return Variant::Null();
        const unsigned char* p = OutData(f);
        switch (f.type) {
            case SQL_TEXT: {
                std::string s(reinterpret_cast<const char*>(p), f.length);
                if (f.charset == kCharsetOctets) return Bytes(s.begin(), s.end());
                size_t end = s.find_last_not_of(' ');
                s.resize(end == std::string::npos ? 0 : end + 1);
                return s;
            }
            case SQL_VARYING: {
                uint16_t len;
                std::memcpy(&len, p, 2);
                if (f.charset == kCharsetOctets) return Bytes(p + 2, p + 2 + len);
                return std::string(reinterpret_cast<const char*>(p + 2), len);
            }
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                int64_t x;
                if (f.type == SQL_SHORT) {
                    int16_t v;
                    std::memcpy(&v, p, sizeof v);
                    x = v;
                } else if (f.type == SQL_LONG) {
                    int32_t v;
                    std::memcpy(&v, p, sizeof v);
                    x = v;
                } else {
                    std::memcpy(&x, p, sizeof x);
                }
                if (f.scale == 0) {
                    if (f.type == SQL_INT64) return x;
                    return static_cast<int32_t>(x);
                }
                if (f.scale >= -4) return Currency::FromRaw(x * Pow10(4 + f.scale));
                return static_cast<double>(x) / static_cast<double>(Pow10(-f.scale));
            }
            case SQL_FLOAT: {
                float v;
                std::memcpy(&v, p, sizeof v);
                return static_cast<double>(v);
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double v;
                std::memcpy(&v, p, sizeof v);
                return v;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, p, sizeof ts);
                return FromIsc(ts.timestamp_date, ts.timestamp_time);
            }
            case SQL_TYPE_DATE: {
                ISC_DATE d;
                std::memcpy(&d, p, sizeof d);
                return FromIsc(d, 0);
            }
            case SQL_TYPE_TIME: {
                ISC_TIME t;
                std::memcpy(&t, p, sizeof t);
                return TDateTime(static_cast<double>(t) / kTicksPerDay);
            }
            case SQL_BOOLEAN:
                return *p != 0;
            case SQL_BLOB: {
                std::string s = ReadBlob(f);
                if (f.subType == 1) return s;
                return Bytes(s.begin(), s.end());
            }
            default:
                throw FbError("字段 " + f.name + " 的类型不受支持：" + std::to_string(f.type));
        }
    }
};

Statement::Statement(Transaction& tr, const std::string& sql, bool namedParams) : d_(std::make_unique<Impl>(tr)) {
    std::string text = namedParams ? RewriteNamedParams(sql, d_->names) : sql;
    Status st;
    ITransaction* t = tr.Handle();
    d_->stmt = tr.Owner().Handle()->prepare(st.get(), t, static_cast<unsigned>(text.size()), text.c_str(), 3,
                                            IStatement::PREPARE_PREFETCH_METADATA);
    if (st.Failed()) {
        d_->stmt = nullptr;
        st.Throw("SQL 语句有误：" + sql);
    }
    d_->type = d_->stmt->getType(st.get());
    st.Check();
    d_->inMeta = d_->stmt->getInputMetadata(st.get());
    st.Check();
    d_->outMeta = d_->stmt->getOutputMetadata(st.get());
    st.Check();
    d_->in = Describe(d_->inMeta);
    d_->out = Describe(d_->outMeta);
    d_->inBuf.assign(d_->inMeta->getMessageLength(st.get()), 0);
    d_->outBuf.assign(d_->outMeta->getMessageLength(st.get()), 0);
    st.Check();
    if (d_->names.size() < d_->in.size()) d_->names.resize(d_->in.size());
    ClearParams();
}

Statement::~Statement() = default;

int Statement::ParamCount() const { return static_cast<int>(d_->in.size()); }

int Statement::ParamIndex(std::string_view name) const {
    if (!name.empty() && name[0] == ':') name.remove_prefix(1);
    for (size_t i = 0; i < d_->names.size(); ++i)
        if (SameName(d_->names[i], name)) return static_cast<int>(i);
    throw FbError("参数不存在：" + std::string(name));
}

void Statement::Set(std::string_view name, const Variant& value) {
    if (!name.empty() && name[0] == ':') name.remove_prefix(1);
    bool found = false;
    for (size_t i = 0; i < d_->names.size(); ++i) {
        if (SameName(d_->names[i], name)) {
            d_->SetValue(static_cast<int>(i), value);
            found = true;
        }
    }
    if (!found) throw FbError("参数不存在：" + std::string(name));
}

void Statement::Set(int index, const Variant& value) { d_->SetValue(index, value); }
void Statement::SetNull(std::string_view name) { Set(name, Variant::Null()); }
void Statement::SetNull(int index) { d_->SetNullFlag(d_->InField(index), true); }

void Statement::SetInt64(int index, int64_t v) {
    const Field& f = d_->InField(index);
    if ((f.type == SQL_LONG || f.type == SQL_INT64 || f.type == SQL_SHORT) && f.scale == 0)
        d_->PutInt(index, f, v);
    else
        d_->SetValue(index, Variant(v));
}

void Statement::SetString(int index, std::string_view v) {
    const Field& f = d_->InField(index);
    if (f.type == SQL_VARYING || f.type == SQL_TEXT)
        d_->PutText(index, f, v);
    else
        d_->SetValue(index, Variant(std::string(v)));
}

void Statement::SetDouble(int index, double v) { d_->SetValue(index, Variant(v)); }
void Statement::SetCurrency(int index, Currency v) { d_->SetValue(index, Variant(v)); }
void Statement::SetDateTime(int index, TDateTime v) { d_->SetValue(index, Variant(v)); }
void Statement::SetBytes(int index, const Bytes& v) { d_->SetValue(index, Variant(v)); }

void Statement::ClearParams() {
    for (const Field& f : d_->in) d_->SetNullFlag(f, true);
}

bool Statement::IsSelect() const {
    return d_->type == isc_info_sql_stmt_select || d_->type == isc_info_sql_stmt_select_for_upd;
}

void Statement::Execute() {
    d_->CloseCursor();
    ITransaction* t = d_->tr.Handle();
    Status st;
    if (IsSelect()) {
        d_->rs = d_->stmt->openCursor(st.get(), t, d_->inMeta, d_->inBuf.data(), d_->outMeta, 0);
        if (st.Failed()) {
            d_->rs = nullptr;
            st.Throw();
        }
    } else {
        for (const Field& f : d_->out) *reinterpret_cast<short*>(d_->outBuf.data() + f.nullOffset) = -1;
        d_->stmt->execute(st.get(), t, d_->inMeta, d_->inBuf.data(), d_->outMeta, d_->outBuf.data());
        st.Check();
    }
}

bool Statement::Fetch() {
    if (!d_->rs) return false;
    Status st;
    int rc = d_->rs->fetchNext(st.get(), d_->outBuf.data());
    st.Check();
    if (rc == IStatus::RESULT_OK) return true;
    d_->CloseCursor();
    return false;
}

void Statement::Close() { d_->CloseCursor(); }

int64_t Statement::RowsAffected() {
    Status st;
    ISC_UINT64 n = d_->stmt->getAffectedRecords(st.get());
    st.Check();
    return static_cast<int64_t>(n);
}

int Statement::ColumnCount() const { return static_cast<int>(d_->out.size()); }
std::string Statement::ColumnName(int index) const { return d_->OutField(index).name; }

int Statement::ColumnIndex(std::string_view name) const {
    for (size_t i = 0; i < d_->out.size(); ++i)
        if (SameName(d_->out[i].name, name)) return static_cast<int>(i);
    throw FbError("字段不存在：" + std::string(name));
}

bool Statement::IsNull(int index) const { return d_->OutNull(d_->OutField(index)); }
Variant Statement::Get(int index) const { return d_->GetValue(index); }

int64_t Statement::GetInt64(int index) const {
    const Field& f = d_->OutField(index);
    if (d_->OutNull(f)) return 0;
    if (f.scale == 0) {
        const unsigned char* p = d_->OutData(f);
        if (f.type == SQL_LONG) {
            int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        if (f.type == SQL_INT64) {
            int64_t v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    }
    return d_->GetValue(index).AsInt64();
}

double Statement::GetDouble(int index) const { return Get(index).AsDoubleDef(0.0); }
Currency Statement::GetCurrency(int index) const {
    Variant v = Get(index);
    return v.IsNull() ? Currency() : v.AsCurrency();
}
TDateTime Statement::GetDateTime(int index) const {
    Variant v = Get(index);
    return v.IsNull() ? TDateTime() : v.AsDateTime();
}
std::string Statement::GetString(int index) const { return Get(index).AsStringDef(""); }
Bytes Statement::GetBytes(int index) const {
    Variant v = Get(index);
    return v.IsNull() ? Bytes() : v.AsBytes();
}
bool Statement::GetBool(int index) const {
    Variant v = Get(index);
    return v.IsNull() ? false : v.AsBool();
}

// ---------------------------------------------------------------- generators

namespace {
void CheckIdentifier(const std::string& name) {
    bool ok = !name.empty() && IdentStart(name[0]) && name.size() <= 63;
    for (char c : name) ok = ok && IdentChar(c);
    if (!ok) throw FbError("无效的生成器名称：" + name);
}
}  // namespace

int64_t NextValue(Transaction& tr, const std::string& generator) { return ReserveIds(tr, generator, 1); }

int64_t ReserveIds(Transaction& tr, const std::string& generator, int64_t count) {
    CheckIdentifier(generator);
    if (count < 1) throw FbError("申请的编号个数无效：" + std::to_string(count));
    Statement q(tr, "SELECT GEN_ID(" + generator + ", " + std::to_string(count) + ") FROM RDB$DATABASE", false);
    q.Execute();
    if (!q.Fetch()) throw FbError("读取生成器失败：" + generator);
    return q.GetInt64(0) - count + 1;
}

Variant QueryValue(Transaction& tr, const std::string& sql) {
    Statement q(tr, sql);
    q.Execute();
    if (!q.Fetch()) return Variant::Null();
    Variant v = q.Get(0);
    q.Close();
    return v;
}

}  // namespace qx::fb
