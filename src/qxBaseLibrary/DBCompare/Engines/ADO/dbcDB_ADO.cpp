/*
 * Runs the comparer's queries and connections over ODBC. A query turns its named parameters into
 * question marks, sends the text with the values in the same order, and copies the whole result
 * into memory; moving the cursor then only reloads fields_ from the stored rows. The database
 * wrapper picks or builds a connection string from the connection options and logs it with the
 * password masked. The inner query's SQL, parameters and backslash setting are shared state: the
 * setting has to be in place before the text is parsed.
 */
#include "dbcDB_ADO.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cctype>
#include <cstdlib>

#include "dbcConnection_ADO.h"
#include "dbcEngine.h"

namespace qx::dbc {

namespace {

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string ADOConnectionString(TDatabaseType type, const std::string& server, const std::string& database,
                                const std::string& user, const std::string& password, bool windowsAuthentication,
                                bool maskPassword, int port) {
    const auto oledb = EngineDescriptor(type).OLEDBConnectionString;
    // The braces fill TOLEDBLogin by position, so this list must follow the order of its fields.
    // An engine without such a string gives an empty one.
    return oledb ? oledb({server, database, user, password, windowsAuthentication, maskPassword, port}) : "";
}

std::string ODBCConnectionString(TDatabaseType type, const TConnectionOptions& o) {
    const auto odbc = EngineDescriptor(type).ODBCConnectionString;
    return odbc ? odbc(o) : "";
}

// Walks the string one "key=value" at a time and copies everything but a password value. For
// "UID=sa;PWD={a;b}};c};" the result is "UID=sa;PWD=*******;".
std::string MaskConnectionPassword(const std::string& cs) {
    std::string r;
    size_t i = 0;
    while (i < cs.size()) {
        const size_t eq = cs.find('=', i);
        if (eq == std::string::npos) {
            r += cs.substr(i);
            break;
        }
        const std::string key = cs.substr(i, eq - i);
        size_t j = eq + 1;
        std::string value;
        if (j < cs.size() && (cs[j] == '{' || cs[j] == '"')) {
            const char close = cs[j] == '{' ? '}' : '"';
            size_t k = j + 1;
            while (k < cs.size()) {
                if (cs[k] == close) {
                    // A doubled closing character belongs to the value, so both are skipped and
                    // the search goes on.
                    if (k + 1 < cs.size() && cs[k + 1] == close) {
                        k += 2;
                        continue;
                    }
                    break;
                }
                ++k;
            }
            // Without a closing character k stops at the end of the string, and the limit keeps j
            // inside it; the rest then counts as the value.
            j = std::min(cs.size(), k + 1);
            while (j < cs.size() && cs[j] != ';') ++j;
        } else {
            while (j < cs.size() && cs[j] != ';') ++j;
        }
        value = cs.substr(eq + 1, j - eq - 1);
        std::string k = Lower(key);
        while (!k.empty() && k.front() == ' ') k.erase(k.begin());
        while (!k.empty() && k.back() == ' ') k.pop_back();
        // The key is compared without case or outer blanks but written back as it was. An empty
        // password stays empty, which shows in the log that none was given.
        r += key + "=" + ((k == "password" || k == "pwd") && !value.empty() ? std::string("*******") : value);
        if (j < cs.size()) r += ';';
        i = j + 1;
    }
    return r;
}

// Date and time types are listed under both their ODBC 3 codes and the older ODBC 2 ones, as a
// driver may report either. Codes not listed give ftUnknown.
TFieldType FieldTypeOfSqlType(int t) {
    switch (t) {
        case SQL_CHAR: case SQL_WCHAR: return ftFixedChar;
        case SQL_VARCHAR: return ftString;
        case SQL_WVARCHAR: return ftWideString;
        case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR: return ftMemo;
        case SQL_DECIMAL: case SQL_NUMERIC: return ftFMTBcd;
        case SQL_TINYINT: case SQL_SMALLINT: return ftSmallint;
        case SQL_INTEGER: return ftInteger;
        case SQL_BIGINT: return ftLargeint;
        case SQL_BIT: return ftBoolean;
        case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return ftFloat;
        case SQL_TYPE_DATE: case SQL_DATE: return ftDate;
        case SQL_TYPE_TIME: case SQL_TIME: return ftTime;
        case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return ftDateTime;
        case SQL_GUID: return ftGuid;
        case SQL_BINARY: return ftBytes;
        case SQL_VARBINARY: return ftVarBytes;
        case SQL_LONGVARBINARY: return ftBlob;
        default: return ftUnknown;
    }
}

// ---------------------------------------------------------------- inner query

std::string TADO_Query::ParsedText(std::vector<std::string>* names) const {
    // Replaces each ":name" outside quotes by "?" and adds the names to the list in order of
    // appearance. "select ':x', :id, a::int" becomes "select ':x', ?, a::int" with the single name
    // "id".
    const std::string text = JoinLines(SQL, "\n");
    if (!ParamCheck) return text;
    std::string r;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            // An escaped character is copied together with its backslash, so the quote in \'
            // doesn't end the literal. Backtick identifiers have no such escapes.
            if (BackslashEscapes && c == '\\' && quote != '`' && i + 1 < text.size()) {
                r += c;
                r += text[++i];
                continue;
            }
            // A doubled quote needs no case of its own: the first one closes the literal and the
            // second opens it again at once.
            if (c == quote) quote = 0;
            r += c;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            r += c;
            continue;
        }
        // The test of the previous character keeps the second colon of a "::" cast from starting a
        // parameter.
        if (c == ':' && i + 1 < text.size() &&
            (std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_') &&
            (i == 0 || text[i - 1] != ':')) {
            size_t j = i + 1;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' ||
                                       text[j] == '$' || text[j] == '#'))
                ++j;
            if (names) names->push_back(text.substr(i + 1, j - i - 1));
            r += '?';
            i = j - 1;
            continue;
        }
        r += c;
    }
    return r;
}

void TADO_Query::DoSQLChange() {
    const std::string text = JoinLines(SQL, "\n");
    // Unchanged text keeps the parameter list, and with it the values that the caller has already
    // set.
    if (text == parsed_) return;
    parsed_ = text;
    if (!ParamCheck) return;
    std::vector<std::string> names;
    ParsedText(&names);
    TDBCParams fresh;
    for (const auto& n : names) {
        TDBCParam& p = fresh.Add(n);
        // A parameter that is still in the new text keeps its value by name, so the SQL can be
        // altered between two runs.
        if (TDBCParam* old = Params.FindParam(n)) p.Value = old->Value;
    }
    Params = fresh;
}

// ---------------------------------------------------------------- query

TDBCADOQuery::TDBCADOQuery(TDBCCustomConnection* adapter, TADOConnection* connection)
    : TDBCQuery(adapter), ADOQuery(std::make_unique<TADO_Query>()) {
    ADOQuery->Connection = connection;
}

TDBCADOQuery::~TDBCADOQuery() {
    SetActive(false);
    ADOQuery.reset();
}

void TDBCADOQuery::SetDatabase(TObjectBase* database) {
    if (database && !dynamic_cast<TDBCADODatabase*>(database))
        throw Exception("Invalid type cast: " + database->ClassName() + " is no TDBCADODatabase.");
    TDBCQuery::SetDatabase(database);
    ADOQuery->Connection = database ? static_cast<TDBCADODatabase*>(database)->ADOConnection.get() : nullptr;
}

TDBCParams* TDBCADOQuery::GetParams() {
    // Has to come before DoSQLChange, because it decides where a string literal ends and so which
    // colons are parameters.
    ADOQuery->BackslashEscapes = Connection && EngineDescriptor(Connection->DatabaseType).BackslashEscapes;
    ADOQuery->DoSQLChange();
    return &ADOQuery->Params;
}

TDBCParam* TDBCADOQuery::ParamByName(const std::string& name) {
    ADOQuery->BackslashEscapes = Connection && EngineDescriptor(Connection->DatabaseType).BackslashEscapes;
    ADOQuery->DoSQLChange();
    return ADOQuery->Params.FindParam(name);
}

// Values are matched to the markers by position, so differing counts are refused before anything
// is sent. With ParamCheck off the text has no markers and the list stays empty.
std::vector<Variant> TDBCADOQuery::AssignParams(const std::vector<std::string>& markers) {
    ADOQuery->DoSQLChange();
    std::vector<Variant> values;
    if (!ADOQuery->ParamCheck) return values;
    if (static_cast<int>(markers.size()) != ADOQuery->Params.Count())
        throw Exception("The statement has " + std::to_string(markers.size()) + " parameters, but " +
                        std::to_string(ADOQuery->Params.Count()) + " values are given.");
    for (int i = 0; i < ADOQuery->Params.Count(); ++i) values.push_back(ADOQuery->Params[i].Value);
    return values;
}

void TDBCADOQuery::Run(bool rows) {
    TADOConnection* c = ADOQuery->Connection;
    if (!c || !c->Connection.IsOpen()) throw Exception("Database is not connected.");
    ADOQuery->BackslashEscapes = Connection && EngineDescriptor(Connection->DatabaseType).BackslashEscapes;
    std::vector<std::string> markers;
    const std::string text = ADOQuery->ParsedText(&markers);
    const std::vector<Variant> values = AssignParams(markers);
    // The driver query lives only for this call, which is why columns and rows are copied out
    // below.
    odbc::Query q(c->Connection);
    // catalogue calls by name
    std::string word;
    size_t p = text.find_first_not_of(" \t\r\n");
    while (p != std::string::npos && p < text.size() && std::isalpha(static_cast<unsigned char>(text[p])))
        word += text[p++];
    auto arg = [&values](size_t i) { return i < values.size() ? values[i].AsStringDef("") : std::string(); };
    const std::string w = Lower(word);
    // These words are not SQL: they select an ODBC catalogue function, and the rest of the text is
    // not sent. "SQLColumns :TABLE_SCHEM, :TABLE_NAME" takes value 0 as schema and value 1 as
    // table; a value not given counts as an empty string.
    if (w == "sqltables") q.Tables("", "", arg(0));
    else if (w == "sqlcolumns") q.Columns(arg(0), arg(1));
    else if (w == "sqlstatistics") q.Statistics(arg(0), arg(1), false);
    else if (w == "sqlprimarykeys") q.PrimaryKeys(arg(0), arg(1));
    else if (!rows) {
        q.Exec(text, values);
        // Leaves before the stored result is touched, since a plain statement brings no rows.
        return;
    } else {
        q.Open(text, values);
    }
    ADOQuery->Columns.clear();
    ADOQuery->Rows.clear();
    for (const auto& f : q.Fields()) {
        TDBCField d{f.Name, Variant::Null(), FieldTypeOfSqlType(f.SqlType), static_cast<int>(f.Size), f.Digits};
        ADOQuery->Columns.push_back(d);
    }
    for (; !q.Eof(); q.Next()) {
        std::vector<Variant> row;
        for (const auto& f : q.Fields()) row.push_back(f.Value);
        ADOQuery->Rows.push_back(std::move(row));
    }
}

void TDBCADOQuery::Open() {
    // Clearing first means that a failing Run leaves the query inactive and empty instead of
    // showing the previous result.
    Close();
    Run(true);
    active_ = true;
    First();
}

void TDBCADOQuery::Close() {
    active_ = false;
    ADOQuery->Rows.clear();
    ADOQuery->Columns.clear();
    fields_.clear();
    row_ = 0;
}

void TDBCADOQuery::ExecSQL() { Run(false); }

void TDBCADOQuery::SetActive(bool value) {
    // ADOQuery may already be gone, and Close would reach through it.
    if (!ADOQuery) return;
    if (value) Open();
    else Close();
}

void TDBCADOQuery::Load() {
    fields_ = ADOQuery->Columns;
    // Off the end of the rows the fields keep their names and types but hold null, so an empty
    // result can still be asked for its columns.
    const bool has = row_ < ADOQuery->Rows.size();
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i].Value = has ? ADOQuery->Rows[row_][i] : Variant::Null();
}

void TDBCADOQuery::First() {
    row_ = 0;
    Load();
}

void TDBCADOQuery::Last() {
    // The empty case is apart because size() - 1 would wrap around.
    row_ = ADOQuery->Rows.empty() ? 0 : ADOQuery->Rows.size() - 1;
    Load();
}

void TDBCADOQuery::Next() {
    // row_ may reach the number of rows, the position after the last one, but goes no further.
    if (row_ < ADOQuery->Rows.size()) ++row_;
    Load();
}

// Finds the first match without regard to case, or null. The result points into fields_: its value
// changes with each move, and it must not be kept past Close.
const TDBCField* TDBCADOQuery::FieldByName(const std::string& name) const {
    for (const auto& f : fields_)
        if (SameText(f.FieldName, name)) return &f;
    return nullptr;
}

// ---------------------------------------------------------------- database wrapper

TDBCADODatabase::TDBCADODatabase(TDBCConnection* connection)
    : TDBCDatabase(connection), ADOConnection(std::make_unique<TADOConnection>()) {}

TDBCADODatabase::~TDBCADODatabase() {
    try {
        // An exception leaving a destructor would end the program, so errors of the close are
        // dropped. Unlike SetConnected(false), this commits nothing.
        if (GetConnected()) ADOConnection->Connection.Close();
    } catch (...) {
    }
}

bool TDBCADODatabase::GetConnected() const { return ADOConnection->Connection.IsOpen(); }

void TDBCADODatabase::SetConnected(bool value) {
    if (value == GetConnected()) return;
    if (!value) {
        if (ADOConnection->Connection.InTransaction()) ADOConnection->Connection.Commit();
        ADOConnection->Connection.Close();
        return;
    }
    if (!Connection) throw Exception("TDBCADODatabase: no adapter.");
    const TDatabaseType type = Connection->DatabaseType;
    const TConnectionOptions& o = *Connection->ConnectionOptions;
    const TEngineDescriptor& engine = EngineDescriptor(type);
    if (!engine.OLEDBConnectionString && !engine.ODBCConnectionString) {
        Connection->DoErrorMessage("Not supported DatabaseType select.");
        return;
    }
    std::string cs = o.ConnectionString;
    // A connection string given in the options wins over the separate settings. Otherwise the
    // engine's ODBC string comes first, and the OLE DB one is used only when that is empty.
    if (cs.empty()) {
        cs = ODBCConnectionString(type, o);
        if (cs.empty())
            cs = ADOConnectionString(type, o.HostName, o.DatabaseName, o.UserName, o.Password,
                                     o.UseWindowsAuthentication, false, o.Port);
    }
    Connection->DoLogNextLine(MaskConnectionPassword(cs));
    LoginPrompt = false;  // never prompts
    ServerCursor = engine.ADOServerCursor;
    ADOConnection->ConnectionString = cs;
    // Errors of the open go to the caller. Only the logged copy is masked; the string opened here
    // holds the real password.
    ADOConnection->Connection.Open(cs);
}

void TDBCADODatabase::StartTransaction() { ADOConnection->Connection.StartTransaction(); }
void TDBCADODatabase::Commit() { ADOConnection->Connection.Commit(); }
void TDBCADODatabase::Rollback() { ADOConnection->Connection.Rollback(); }
bool TDBCADODatabase::InTransaction() const { return ADOConnection->Connection.InTransaction(); }

std::unique_ptr<TDBCDatabase> TDBCADOAbstractConnection::CreateDatabase(TDBCConnection* owner) {
    return std::make_unique<TDBCADODatabase>(owner);
}

std::unique_ptr<TDBCQuery> TDBCADOAbstractConnection::CreateQuery(TDBCConnection* owner) {
    // The query starts without a connection and gets one through SetDatabase; until then Run
    // throws.
    return std::make_unique<TDBCADOQuery>(owner, nullptr);
}

void RegisterADOConnection() {
    // The check makes repeated calls harmless: the adapter is registered only while none exists
    // for cnADO.
    if (!TDBCConnection::FindConnection(cnADO))
        RegisterConnection("dbcDB_ADO", std::make_unique<TDBCADOAbstractConnection>());
}

// Handles both kinds of adapter: the general one, through its database wrapper, and the one over a
// host's connection. The pointer stays owned by them or the host, and null means that there is no
// ADO connection.
TADOConnection* FindADOConnection(TDBCCustomConnection* adapter) {
    if (auto* g = dynamic_cast<TDBCConnection*>(adapter)) {
        auto* db = dynamic_cast<TDBCADODatabase*>(g->Database.get());
        return db ? db->ADOConnection.get() : nullptr;
    }
    if (auto* d = dynamic_cast<TDBCConnectionADO*>(adapter)) return d->Connection;
    return nullptr;
}

}  // namespace qx::dbc
