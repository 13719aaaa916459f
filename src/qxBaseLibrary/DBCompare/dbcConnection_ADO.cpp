/*
 * Runs the comparer's queries over the host's ODBC connection. Opening a query turns its :name
 * markers into positional ones, executes it and copies the whole result into memory; the cursor
 * methods then move a row index and rebuild the current fields from that copy. The adapter
 * forwards transactions to the same connection, which the host must assign before connecting or
 * querying.
 */
#include "dbcConnection_ADO.h"

#include <stdexcept>

namespace qx::dbc {

TDBCADOQuery::TDBCADOQuery(TDBCConnectionADO* adapter) : TDBCQuery(adapter), adapter_(adapter) {}

// Example: "a = :x AND b = ':y'" becomes "a = ? AND b = ':y'" with one value, since quoted text is
// copied as it stands. A doubled colon as in "c::int" is no marker either. A name used twice adds
// its value twice, as the markers are positional.
std::string TDBCADOQuery::Bound(std::vector<Variant>& values) {
    // :name markers (outside quotes) become ? with the parameter's value
    const std::string text = JoinLines(sql_, "\n");
    std::string r;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            r += c;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            r += c;
            continue;
        }
        if (c == ':' && i + 1 < text.size() && (std::isalpha(static_cast<unsigned char>(text[i + 1])) ||
                                                text[i + 1] == '_') &&
            (i == 0 || text[i - 1] != ':')) {
            size_t j = i + 1;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
            const std::string name = text.substr(i + 1, j - i - 1);
            const TDBCParam* p = params_.FindParam(name);
            // A marker without a parameter is bound as null, so the number of values still matches
            // the number of question marks.
            values.push_back(p ? p->Value : Variant::Null());
            r += '?';
            // The loop's own increment then lands on the first character after the name.
            i = j - 1;
            continue;
        }
        r += c;
    }
    return r;
}

void TDBCADOQuery::Load() {
    if (!adapter_ || !adapter_->Connection) throw std::runtime_error("TDBCADOQuery: no connection.");
    std::vector<Variant> values;
    const std::string text = Bound(values);
    odbc::Query q(adapter_->Connection->Connection);
    q.Open(text, values);
    // The column names are refreshed here because Close leaves them in place.
    names_.clear();
    rows_.clear();
    for (const auto& f : q.Fields()) names_.push_back(f.Name);
    for (; !q.Eof(); q.Next()) {
        std::vector<Variant> row;
        for (const auto& f : q.Fields()) row.push_back(f.Value);
        rows_.push_back(std::move(row));
    }
}

void TDBCADOQuery::Open() {
    Close();
    Load();
    active_ = true;
    First();
}

void TDBCADOQuery::Close() {
    active_ = false;
    rows_.clear();
    fields_.clear();
    row_ = 0;
}

void TDBCADOQuery::ExecSQL() {
    if (!adapter_ || !adapter_->Connection) throw std::runtime_error("TDBCADOQuery: no connection.");
    std::vector<Variant> values;
    const std::string text = Bound(values);
    odbc::Query q(adapter_->Connection->Connection);
    q.Exec(text, values);
}

void TDBCADOQuery::First() {
    row_ = 0;
    fields_.clear();
    if (row_ < rows_.size())
        for (size_t i = 0; i < names_.size(); ++i) fields_.push_back({names_[i], rows_[row_][i]});
}

void TDBCADOQuery::Last() {
    row_ = rows_.empty() ? 0 : rows_.size() - 1;
    Next();
    row_ = rows_.empty() ? 0 : rows_.size() - 1;
    fields_.clear();
    if (row_ < rows_.size())
        for (size_t i = 0; i < names_.size(); ++i) fields_.push_back({names_[i], rows_[row_][i]});
}

void TDBCADOQuery::Next() {
    // The index may reach the row count but not pass it; GetEof tests for exactly that position.
    if (row_ < rows_.size()) ++row_;
    fields_.clear();
    if (row_ < rows_.size())
        for (size_t i = 0; i < names_.size(); ++i) fields_.push_back({names_[i], rows_[row_][i]});
}

const TDBCField* TDBCADOQuery::FieldByName(const std::string& name) const {
    // The result points into fields_, so the next cursor move or Close makes it stale.
    for (const auto& f : fields_)
        if (SameText(f.FieldName, name)) return &f;
    return nullptr;
}

TDBCConnectionADO::TDBCConnectionADO() {
    SetDatabaseType(dbMSSQL);
    SetConnectionType(cnADO);
}

bool TDBCConnectionADO::GetConnected() const { return Connection && Connection->Connection.IsOpen(); }

void TDBCConnectionADO::SetConnected(bool value) {
    if (!Connection) throw std::runtime_error("TDBCConnectionADO: Connection not assigned.");
    // Asking for the present state ends here, before the connect or disconnect events fire.
    if (value == GetConnected()) return;
    if (value) {
        DoBeforeConnect();
        Connection->Connection.Open(Connection->ConnectionString);
        DoAfterConnect();
    } else {
        DoBeforeDisconnect();
        Connection->Connection.Close();
        DoAfterDisconnect();
    }
}

std::unique_ptr<TDBCQuery> TDBCConnectionADO::CreateQuery() { return std::make_unique<TDBCADOQuery>(this); }

void TDBCConnectionADO::StartTransaction() {
    if (Connection) Connection->Connection.StartTransaction();
}

void TDBCConnectionADO::Commit() {
    if (Connection) Connection->Connection.Commit();
}

void TDBCConnectionADO::Rollback() {
    if (Connection) Connection->Connection.Rollback();
}

bool TDBCConnectionADO::InTransaction() const { return Connection && Connection->Connection.InTransaction(); }

}  // namespace qx::dbc
