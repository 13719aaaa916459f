#include "qxDataset.h"

#include "qxFbStatement.h"
#include "qxText.h"

namespace qx::data {

namespace {

const ParamDef& declared(const std::vector<ParamDef>& params, std::string_view name, const std::string& owner) {
    for (const auto& p : params)
        if (text::SameText(p.name, name)) return p;
    throw EDataError("“" + owner + "”没有参数“" + std::string(name) + "”！");
}

Variant paramValue(const ParamDef& p, const std::map<std::string, Variant>& values) {
    auto it = values.find(text::UpperAscii(p.name));
    const Variant& v = it != values.end() ? it->second : p.defaultValue;
    FieldDef f{p.name, p.type, p.size, ffNone};
    return CoerceToField(f, v);
}

DataType typeOf(const Variant& v) {
    switch (v.Type()) {
        case VarType::Integer: return DataType::Integer;
        case VarType::Int64: return DataType::Int64;
        case VarType::Double: return DataType::Double;
        case VarType::Currency: return DataType::Currency;
        case VarType::DateTime: return DataType::DateTime;
        case VarType::Bytes: return DataType::Blob;
        case VarType::Boolean: return DataType::Boolean;
        default: return DataType::String;
    }
}

}  // namespace

Dataset::Dataset(const DatasetDef& def) : def_(def), where_(def.fields) {}

void Dataset::SetParam(std::string_view name, const Variant& value) {
    const ParamDef& p = declared(def_.params, name, def_.name);
    params_[text::UpperAscii(p.name)] = value;
}

SqlText Dataset::Statement() const {
    std::string select;
    switch (def_.statementType) {
        case StatementType::SQL: select = def_.text; break;
        case StatementType::StoredProcedure: {
            select = "SELECT * FROM " + def_.text;
            std::string args;
            for (const auto& p : def_.params)
                if (p.direction != ParamDirection::Output) {
                    args += args.empty() ? ":" : ", :";
                    args += p.name;
                }
            if (!args.empty()) select += "(" + args + ")";
            break;
        }
        case StatementType::Table: {
            std::string cols;
            for (const auto& f : def_.fields)
                if (!f.NotInTarget()) {
                    if (!cols.empty()) cols += ", ";
                    cols += f.name;
                }
            select = "SELECT " + (cols.empty() ? std::string("*") : cols) + " FROM " + def_.targetTable +
                     " WHERE {Where}";
            break;
        }
    }
    return where_.Apply(select, "QXW_");
}

template <class Sink> void Dataset::run(fb::Transaction& tr, Sink&& sink) const {
    SqlText sql = Statement();
    fb::Statement st(tr, sql.sql);
    std::vector<std::string> names;
    fb::RewriteNamedParams(sql.sql, names);
    for (const auto& n : names) {
        if (n.empty()) continue;
        if (n.rfind("QXW_", 0) == 0) {
            size_t i = std::stoul(n.substr(4));
            if (i >= 1 && i <= sql.params.size()) st.Set(n, sql.params[i - 1]);
            continue;
        }
        if (const ParamDef* p = def_.FindParam(n)) st.Set(n, paramValue(*p, params_));
        else throw EDataError("数据集“" + def_.name + "”的参数“" + n + "”未声明！");
    }
    st.Execute();
    std::vector<FieldDef> fields = def_.fields;
    std::vector<int> columns;
    bool derive = fields.empty();
    if (!derive) {
        for (const auto& f : fields) {
            int c = -1;
            try {
                c = st.ColumnIndex(f.name);
            } catch (const qx::Exception&) {
                throw EDataError("数据集“" + def_.name + "”的字段“" + f.name + "”不在查询结果中！");
            }
            columns.push_back(c);
        }
    }
    bool started = false;
    std::vector<Variant> row;
    while (st.Fetch()) {
        if (derive && !started) {
            for (int c = 0; c < st.ColumnCount(); ++c) {
                fields.push_back(FieldDef{st.ColumnName(c), typeOf(st.Get(c)), 0, ffNone});
                columns.push_back(c);
            }
        }
        if (!started) {
            sink.begin(fields);
            started = true;
        }
        row.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            const int c = columns[i];
            // a NUMERIC beyond four places declared as text keeps every digit
            const bool exactText = (fields[i].type == DataType::String || fields[i].type == DataType::Memo) &&
                                   st.Kind(c) == fb::ColumnKind::Decimal && !st.IsNull(c);
            row.push_back(exactText ? Variant(st.GetDecimal(c).ToString()) : CoerceToField(fields[i], st.Get(c)));
        }
        sink.row(std::move(row));
        row = {};
    }
    if (!started) {
        if (derive)
            for (int c = 0; c < st.ColumnCount(); ++c) fields.push_back(FieldDef{st.ColumnName(c), DataType::String, 0, ffNone});
        sink.begin(fields);
    }
}

std::unique_ptr<DataTable> Dataset::Open(fb::Transaction& tr) const {
    auto t = std::make_unique<DataTable>(def_.name);
    struct {
        DataTable* t;
        void begin(const std::vector<FieldDef>& f) { t->SetFields(f); }
        void row(std::vector<Variant>&& v) { t->AppendLoadedRecord(std::move(v)); }
    } sink{t.get()};
    run(tr, sink);
    return t;
}

void Dataset::WriteTo(fb::Transaction& tr, DataStreamWriter& w) const { WriteTo(tr, w, {}); }

void Dataset::WriteTo(fb::Transaction& tr, DataStreamWriter& w, const std::function<bool(std::string_view)>& blank) const {
    struct {
        DataStreamWriter* w;
        const std::string* name;
        const std::function<bool(std::string_view)>* blank;
        std::vector<size_t> blanked;
        void begin(const std::vector<FieldDef>& f) {
            if (*blank)
                for (size_t i = 0; i < f.size(); ++i)
                    if ((*blank)(f[i].name)) blanked.push_back(i);
            w->BeginTable(*name, f);
        }
        void row(std::vector<Variant>&& v) {
            for (size_t i : blanked)
                if (i < v.size()) v[i] = Variant::Null();
            w->WriteRow(v);
        }
    } sink{&w, &def_.name, &blank, {}};
    run(tr, sink);
    w.EndTable();
}

// --- commands -----------------------------------------------------------

Command::Command(const CommandDef& def) : def_(def) {}

void Command::SetParam(std::string_view name, const Variant& value) {
    const ParamDef& p = declared(def_.params, name, def_.name);
    values_[text::UpperAscii(p.name)] = value;
}

Variant Command::Param(std::string_view name) const {
    auto it = values_.find(text::UpperAscii(name));
    return it == values_.end() ? Variant::Null() : it->second;
}

std::string Command::Sql() const {
    if (def_.statementType != StatementType::StoredProcedure) return def_.text;
    std::string args;
    for (const auto& p : def_.params)
        if (p.direction != ParamDirection::Output) {
            args += args.empty() ? ":" : ", :";
            args += p.name;
        }
    return "EXECUTE PROCEDURE " + def_.text + (args.empty() ? "" : " " + args);
}

void Command::Execute(fb::Transaction& tr, bool checkErrorText) {
    fb::Statement st(tr, Sql());
    Execute(st, checkErrorText);
}

void Command::Execute(fb::Statement& st, bool checkErrorText) {
    std::string sql = Sql();
    std::vector<std::string> names;
    fb::RewriteNamedParams(sql, names);
    for (const auto& n : names) {
        if (n.empty()) continue;
        const ParamDef& p = declared(def_.params, n, def_.name);
        st.Set(n, paramValue(p, values_));
    }
    st.Execute();
    bool hasRow = st.IsSelect() ? st.Fetch() : st.ColumnCount() > 0;
    if (hasRow) {
        for (const auto& p : def_.params) {
            if (p.direction == ParamDirection::Input) continue;
            int c;
            try {
                c = st.ColumnIndex(p.name);
            } catch (const qx::Exception&) {
                continue;
            }
            values_[text::UpperAscii(p.name)] = st.Get(c);
        }
    }
    if (st.IsSelect()) st.Close();
    if (!checkErrorText) return;
    for (const char* n : {"ERRORTEXT", "AMESSAGE", "ARRORTEXT", "AERRORTEXT"}) {
        const ParamDef* p = def_.FindParam(n);
        if (!p || p->direction == ParamDirection::Input) continue;
        std::string msg = Param(n).AsStringDef("");
        if (!text::Trim(msg).empty()) throw ECommandError(msg);
    }
}

}  // namespace qx::data
