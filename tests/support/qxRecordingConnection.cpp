/*
 * Stands in for a database connection in tests: queries are answered from fixture text, and each
 * one asked is logged. LoadFixtureText files every answer under a key made of the collapsed SQL
 * and the parameter texts. Opening a query builds the same key from its own SQL and parameters and
 * asks Answer for it, so fixtures have to be loaded first. The query then moves over the stored
 * rows through a pointer into the connection, which must outlive it.
 */
#include "qxRecordingConnection.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "dbcCompObj.h"

namespace qx::test {

using namespace qx::dbc;

namespace {

// There is one more field than there are tabs: an empty text gives one empty field, and "a", tab
// gives "a" and an empty one.
std::vector<std::string> SplitTabs(const std::string& s) {
    std::vector<std::string> r(1);
    for (char c : s) {
        if (c == '\t') r.emplace_back();
        else r.back() += c;
    }
    return r;
}

Variant Unescape(const std::string& s) {
    if (s == "\\N") return Variant::Null();
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            r += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        } else {
            r += s[i];
        }
    }
    return Variant(r);
}

// Null and empty parameters look the same in a key, so a fixture's params line writes \N for both.
std::string ParamText(const Variant& v) { return v.IsEmptyOrNull() ? std::string("\\N") : v.AsString(); }

// A cursor over one stored answer. answer_ is null while the query is closed, and every move ends
// in Fill, which copies the current row into fields_.
class TRecordingQuery : public TDBCQuery {
public:
    explicit TRecordingQuery(TRecordingConnection* c) : TDBCQuery(c), conn_(c) {}
    std::string ClassName() const override { return "TRecordingQuery"; }

    bool GetEof() const override { return !answer_ || row_ >= answer_->Rows.size(); }
    void SetParamCheck(bool value) override { paramCheck_ = value; }
    bool GetParamCheck() const override { return paramCheck_; }
    TDBCParams* GetParams() override {
        Sync();
        return &params_;
    }
    bool GetQueryActive() const override { return answer_ != nullptr; }
    const std::vector<TDBCField>* GetFields() const override { return &fields_; }
    void First() override {
        row_ = 0;
        Fill();
    }
    void Last() override {
        if (answer_ && !answer_->Rows.empty()) row_ = answer_->Rows.size() - 1;
        Fill();
    }
    // row_ stops at Rows.size(), one past the last row; there GetEof is true and Fill leaves no
    // fields.
    void Next() override {
        if (answer_ && row_ < answer_->Rows.size()) ++row_;
        Fill();
    }
    // The pointer is good only until the next move or Close, since both clear fields_.
    const TDBCField* FieldByName(const std::string& name) const override {
        for (const auto& f : fields_)
            if (SameText(f.FieldName, name)) return &f;
        return nullptr;
    }
    void Open() override {
        Sync();
        std::vector<std::string> values;
        for (int i = 0; i < params_.Count(); ++i) values.push_back(ParamText(params_[i].Value));
        // Holds the address of the connection's own answer, not a copy. Values go in the order of
        // the parsed parameters, which is the order the fixture must list them in.
        answer_ = &conn_->Answer(JoinLines(GetSQL()), values);
        First();
    }
    void Close() override {
        answer_ = nullptr;
        fields_.clear();
    }
    // Goes through Open, so a statement without a result set is logged too and needs a fixture of
    // its own, or it throws.
    void ExecSQL() override {
        Open();
        Close();
    }
    TDBCParam* ParamByName(const std::string& name) override {
        Sync();
        return params_.FindParam(name);
    }

private:
    // Parameters follow the SQL text; values of names kept are kept.
    void Sync() {
        const std::string sql = JoinLines(GetSQL());
        // With the SQL unchanged, params_ is not rebuilt, so values already set through
        // ParamByName or GetParams last until Open.
        if (sql == syncedSql_) return;
        syncedSql_ = sql;
        TDBCParams fresh;
        if (paramCheck_) ParamsParseSQL(&fresh, sql, true);
        for (int i = 0; i < fresh.Count(); ++i)
            if (TDBCParam* old = params_.FindParam(fresh[i].Name)) fresh[i].Value = old->Value;
        params_ = fresh;
    }
    void Fill() {
        fields_.clear();
        if (!answer_ || row_ >= answer_->Rows.size()) return;
        // Every column gets a field; a row shorter than the columns is filled up with nulls.
        for (size_t i = 0; i < answer_->Columns.size(); ++i)
            fields_.push_back({answer_->Columns[i], i < answer_->Rows[row_].size() ? answer_->Rows[row_][i]
                                                                                 : Variant::Null()});
    }

    TRecordingConnection* conn_;
    const TFixtureAnswer* answer_ = nullptr;
    size_t row_ = 0;
    std::vector<TDBCField> fields_;
    TDBCParams params_;
    std::string syncedSql_;
    bool paramCheck_ = true;
};

}  // namespace

TRecordingConnection::TRecordingConnection() {
    DatabaseType = dbMSSQL;
    ConnectionType = cnADO;
}

// Setting the present state again does nothing, so Connects counts real connects only. The Before
// hooks run while connected_ still has its old value, the After hooks once it has changed.
void TRecordingConnection::SetConnected(bool value) {
    if (value == connected_) return;
    if (value) {
        DoBeforeConnect();
        connected_ = true;
        ++Connects;
        DoAfterConnect();
    } else {
        DoBeforeDisconnect();
        connected_ = false;
        DoAfterDisconnect();
    }
}

std::unique_ptr<TDBCQuery> TRecordingConnection::CreateQuery() { return std::make_unique<TRecordingQuery>(this); }

// A blank is written only when another character follows, which trims both ends and makes each run
// of white space one space. The layout of SQL in code and fixture may therefore differ. Blanks
// inside quoted literals shrink as well.
std::string TRecordingConnection::Collapse(const std::string& sql) {
    std::string r;
    bool blank = false;
    for (char c : sql) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank && !r.empty()) r += ' ';
        blank = false;
        r += c;
    }
    return r;
}

// SELECT 1 with the parameters 5 and null has the key "SELECT 1 | 5 | \N".
std::string TRecordingConnection::Key(const std::string& sql, const std::vector<std::string>& params) {
    std::string k = Collapse(sql);
    for (const auto& p : params) k += " | " + p;
    return k;
}

void TRecordingConnection::LoadFixture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Fixture not found: " + file.string());
    std::stringstream ss;
    ss << in.rdbuf();
    LoadFixtureText(ss.str(), file.filename().string());
}

// Reads blocks that run from "query: " to "end"; open tells whether a block is under way. Errors
// give source and line number. Blocks finished before an error stay loaded.
void TRecordingConnection::LoadFixtureText(const std::string& text, const std::string& source) {
    std::istringstream in(text);
    std::string line, query;
    std::vector<std::string> params;
    TFixtureAnswer cur;
    bool open = false;
    int n = 0;
    // Always throws, so the branches below need no return after it; n is captured by reference and
    // gives the current line.
    auto fail = [&](const std::string& why) {
        throw std::runtime_error(source + ":" + std::to_string(n) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Skipped inside a block too, so a continued query may hold blank and # lines.
        if (line.empty() || line[0] == '#') continue;
        auto value = [&](const char* tag) { return line.substr(std::char_traits<char>::length(tag)); };
        if (line.rfind("query: ", 0) == 0) {
            if (open) fail("\"end\" missing before the next query");
            open = true;
            query = value("query: ");
            params.clear();
            cur = TFixtureAnswer();
        } else if (!open) {
            fail("line outside an answer");
        } else if ((line[0] == ' ' || line[0] == '\t') && cur.Columns.empty() && params.empty()) {
            query += " " + line;  // the query goes on
        } else if (line.rfind("params: ", 0) == 0) {
            // Further params lines add to the list. The texts are not unescaped, since Key
            // compares them as ParamText writes them, \N included.
            for (const auto& p : SplitTabs(value("params: "))) params.push_back(p);
        } else if (line.rfind("columns: ", 0) == 0) {
            cur.Columns = SplitTabs(value("columns: "));
        } else if (line.rfind("row: ", 0) == 0 || line == "row:") {
            std::vector<Variant> row;
            // A bare "row:" is a row of one empty value, not of none, so it fits just one column.
            for (const auto& v : SplitTabs(line.size() > 5 ? value("row: ") : std::string())) row.push_back(Unescape(v));
            // Columns must be given before the rows: until then there are none, and any row fails
            // here.
            if (row.size() != cur.Columns.size()) fail("row has " + std::to_string(row.size()) + " values for " +
                                                       std::to_string(cur.Columns.size()) + " columns");
            cur.Rows.push_back(std::move(row));
        } else if (line == "end") {
            // The same query with the same parameters replaces the earlier answer.
            answers_[Key(query, params)] = cur;
            open = false;
        } else {
            fail("unknown line: " + line);
        }
    }
    if (open) fail("\"end\" missing at the end");
}

const TFixtureAnswer& TRecordingConnection::Answer(const std::string& sql, const std::vector<std::string>& params) {
    const std::string key = Key(sql, params);
    // Logged before anything can throw, so the log also shows queries that failed or had no
    // fixture.
    Log.push_back(key);
    const std::string collapsed = Collapse(sql);
    for (const auto& [part, message] : failOn_)
        if (collapsed.find(part) != std::string::npos) throw std::runtime_error(message);
    // A match only raises the flag; the query still gets its answer, and the code under test has
    // to notice the stop.
    for (const auto& part : stopOn_)
        if (collapsed.find(part) != std::string::npos) TerminateRunning = true;
    auto it = answers_.find(key);
    if (it == answers_.end()) throw std::runtime_error("No fixture for: " + key);
    return it->second;
}

}  // namespace qx::test
