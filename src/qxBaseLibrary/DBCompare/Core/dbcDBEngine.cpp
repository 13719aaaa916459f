/*
 * Implements the shared half of database access: parameter lists, session handling, parameter
 * markers and the registry of adapters. A generic connection picks a registered adapter by
 * connection type, gets a database wrapper and queries from it, and forwards connecting and
 * transactions to that wrapper. What differs between engines is looked up in the engine's
 * descriptor by DatabaseType, and a hook the engine leaves empty is passed over. The registry is
 * process-wide state under one mutex; it owns the adapters, while connections hold plain pointers
 * that are cleared when an adapter is unregistered. A connection type must therefore be set before
 * a generic connection can open or create queries.
 */
#include "dbcDBEngine.h"

#include "dbcEngine.h"

#include <map>
#include <mutex>
#include <set>

#include <cctype>
#include <cmath>
#include <cstring>

namespace qx::dbc {

// ---------------------------------------------------------------- params

TDBCParam& TDBCParams::Add(const std::string& name) {
    // The answered reference points into the vector, so a later Add may move the items and leave
    // it dangling; use it before adding the next one.
    items_.push_back(TDBCParam{name, Variant::Null()});
    return items_.back();
}

TDBCParam* TDBCParams::FindParam(const std::string& name) {
    for (auto& p : items_)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

TDBCParam& TDBCParams::ParamByName(const std::string& name) {
    if (TDBCParam* p = FindParam(name)) return *p;
    throw Exception("Parameter '" + name + "' not found");
}

// One name can stand in the list several times, since the marker parsers add a parameter per
// reference: ":a + :a" gives two named a. FindParam reaches only the first, so a value meant for
// every reference is set here.
void TDBCParams::SetValue(const std::string& name, const Variant& value) {
    bool any = false;
    for (auto& p : items_)
        if (SameText(p.Name, name)) {
            p.Value = value;
            any = true;
        }
    if (!any) throw Exception("Parameter '" + name + "' not found");
}

// ---------------------------------------------------------------- adapter base

TDBCCustomConnection::TDBCCustomConnection()
    : ConnectionOptions(std::make_unique<TConnectionOptions>()) {}

void TDBCCustomConnection::DoBeforeConnect() {
    if (OnBeforeConnect) OnBeforeConnect(this);
}

void TDBCCustomConnection::DoBeforeDisconnect() {
    if (OnBeforeDisconnect) OnBeforeDisconnect(this);
}

// The engine's session setup runs before OnAfterConnect, so a handler already works with a
// prepared session. Setup needs an open connection; the event is raised in either case.
void TDBCCustomConnection::DoAfterConnect() {
    if (GetConnected())
        if (const auto setup = EngineDescriptor(DatabaseType).AfterConnect) setup(*this);
    if (OnAfterConnect) OnAfterConnect(this);
}

// Nothing is raised for a failed statement: with report off the failure is dropped, with it on the
// message carries the statement followed by the driver's text. An adapter that makes no query
// skips the statement.
void TDBCCustomConnection::RunSessionStatement(const std::string& sql, bool report) {
    std::unique_ptr<TDBCQuery> q = CreateQuery();
    if (!q) return;
    try {
        q->SetSQL(sql);
        q->ExecSQL();
    } catch (const std::exception& e) {
        if (report) DoErrorMessage(sql + "\r\n" + e.what());
    }
}

void TDBCCustomConnection::DoAfterDisconnect() {
    if (OnAfterDisconnect) OnAfterDisconnect(this);
}

std::unique_ptr<TDBCQuery> TDBCCustomConnection::CreateQuery() { return nullptr; }

bool TDBCCustomConnection::CreateDatabase() {
    DoErrorMessage("CREATE DATABASE not implemented (" + ClassName() + ").");
    return false;
}

// The message manager gets every error, handler or not; ShowMessage is used only when no handler
// is assigned.
void TDBCCustomConnection::DoErrorMessage(const std::string& text) {
    MsgManager.AddMsg(text, mt_Err, this);
    if (OnErrorMessage) OnErrorMessage(this, text);
    else ShowMessage(text);
}

void TDBCCustomConnection::DoLogNextLine(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
}

std::string TDBCCustomConnection::GetDBConnectionString() const {
    const auto name = EngineDescriptor(DatabaseType).ConnectionString;
    return name ? name(*ConnectionOptions) : ConnectionOptions->DatabaseName;
}

// The type fields are written directly instead of through the virtual setters, so no adapter is
// looked up here. Event handlers, collected messages and the open state stay as they were in the
// destination.
void TDBCCustomConnection::Assign(const TDBCCustomConnection& s) {
    if (&s == this) return;
    ConnectionType = s.ConnectionType;
    DatabaseType = s.DatabaseType;
    ConnectionOptions->Assign(*s.ConnectionOptions);
    ServerOptions.Assign(s.ServerOptions);
}

std::string TDBCCustomConnection::TestConnectInfo() {
    TServerInfoReader reader(*this);
    if (const auto read = EngineDescriptor(DatabaseType).ServerInformation) read(reader);
    return reader.Text;
}

// Null means either that the adapter makes no query or that opening failed, so callers test the
// result before reading from it.
std::unique_ptr<TDBCQuery> TServerInfoReader::Query(const std::string& sql) {
    std::unique_ptr<TDBCQuery> q = Connection.CreateQuery();
    if (!q) return nullptr;
    try {
        q->SetSQL(sql);
        q->Open();
    } catch (const std::exception& e) {
        Connection.DoErrorMessage(e.what());
        return nullptr;
    }
    return q;
}

bool TServerInfoReader::Exec(const std::string& sql) {
    std::unique_ptr<TDBCQuery> q = Connection.CreateQuery();
    if (!q) return false;
    try {
        q->SetSQL(sql);
        q->ExecSQL();
    } catch (const std::exception& e) {
        Connection.DoErrorMessage(e.what());
        return false;
    }
    return true;
}

// the name goes to USE quoted as a name
void TServerInfoReader::UseDatabase() {
    // The quoted name is built before Exec is entered, so Exec's own handler cannot catch a
    // failure of Quote_Ident; this outer one does.
    try {
        Exec("Use " + Quote_Ident(Database(), Connection.DatabaseType, Connection.ServerOptions));
    } catch (const std::exception& e) {  // a name the engine cannot write
        Connection.DoErrorMessage(e.what());
    }
}

// An ended cursor, a missing field list and a row without columns all give an empty text. Unlike
// Field, the value is not trimmed.
std::string TServerInfoReader::FirstColumn(TDBCQuery& q) {
    const auto* f = q.GetFields();
    return (f && !f->empty() && !q.GetEof()) ? (*f)[0].AsString() : std::string();
}

std::string TServerInfoReader::Field(TDBCQuery& q, const char* name) {
    const TDBCField* f = q.GetEof() ? nullptr : q.FieldByName(name);
    return f ? Trim(f->AsString()) : std::string();
}

// ---------------------------------------------------------------- parameter markers

namespace {

bool IsQuote(char c) { return c == '\'' || c == '"' || c == '`'; }

// The dot is not in the set, so ":a.b" is one parameter named "a.b". strchr also matches the
// terminating zero, so a zero character ends a name too.
bool EndsName(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || IsQuote(c) || std::strchr("!%&()*+,-/;<=>?[\\]^|~", c);
}

// The cast keeps bytes above 127 from reaching isalnum as negative values, for which its behaviour
// is undefined.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Copies a quoted run starting at sql[i]; returns the index after it.
size_t CopyQuoted(const std::string& sql, size_t i, std::string& out) {
    char q = sql[i];
    size_t j = sql.find(q, i + 1);
    // A quote without a partner runs to the end of the text. A doubled quote needs no special
    // case: 'it''s' is copied as two runs that touch, 'it' and 's'.
    size_t end = j == std::string::npos ? sql.size() : j + 1;
    out.append(sql, i, end - i);
    return end;
}

}  // namespace

// Scans once from left to right and decides at each colon outside quotes whether it starts a
// reference. "a = :id" becomes "a = ?" with a parameter id, while ':id' in quotes stays text.
// Without doCreate the text is rewritten the same way but params is left untouched.
std::string ParamsParseSQL(TDBCParams* params, const std::string& sql, bool doCreate) {
    if (doCreate && params) params->Clear();
    std::string out;
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        char c = sql[i];
        if (IsQuote(c)) {
            i = CopyQuoted(sql, i, out);
            continue;
        }
        if (c != ':') {
            out += c;
            ++i;
            continue;
        }
        char next = i + 1 < n ? sql[i + 1] : '\0';
        // A doubled colon is the escape for a single one: "a::b" comes out as "a:b" with no
        // parameter.
        if (next == ':') {
            out += ':';
            i += 2;
            continue;
        }
        bool reference = !(next == '\0' || next == ' ' || next == '\r' || next == '\n');
        // A colon right after a word character is normally plain text, so "a:b" stays as it is.
        // The exception is a text that holds nothing but digits, blanks and line breaks before the
        // colon: "12:x" becomes "12?", but "a12:x" is unchanged.
        if (reference && i > 0 && IsWordChar(sql[i - 1])) {
            reference = false;
            if (std::isdigit(static_cast<unsigned char>(sql[i - 1]))) {
                reference = true;
                for (size_t k = 0; k < i; ++k) {
                    char p = sql[k];
                    if (!(std::isdigit(static_cast<unsigned char>(p)) || p == ' ' || p == '\r' || p == '\n')) {
                        reference = false;
                        break;
                    }
                }
            }
        }
        std::string name;
        size_t after = i + 1;
        if (reference) {
            // A quoted name may hold blanks and other ending characters: :"My Id" gives the name
            // My Id without its quotes. If the closing quote is missing, the name takes the rest
            // of the text.
            if (IsQuote(next)) {
                size_t j = sql.find(next, i + 2);
                if (j == std::string::npos) j = n;
                name = sql.substr(i + 2, j - (i + 2));
                after = j < n ? j + 1 : n;
            } else {
                size_t j = i + 1;
                while (j < n && !EndsName(sql[j])) ++j;
                name = sql.substr(i + 1, j - (i + 1));
                after = j;
            }
            // An ending character straight after the colon leaves no name, so ":=" keeps its
            // colon. An empty quoted name still counts as a reference.
            if (name.empty() && !IsQuote(next)) reference = false;
        }
        if (!reference) {
            out += ':';
            // Only the colon is consumed, so what follows it is scanned as ordinary text and may
            // open a quoted run.
            ++i;
            continue;
        }
        out += '?';
        if (doCreate && params) params->Add(name);
        i = after;
    }
    return out;
}

// Takes names by a list of allowed characters rather than by ending ones, and knows no quoted
// names. "a = ? and b = :id" becomes "a = ? and b = ?" with two parameters, the first unnamed and
// the second id, in the order of the markers.
std::string Params_ParseSQL(TDBCParams* params, const std::string& sql, bool doCreate) {
    if (doCreate && params) params->Clear();
    std::string out;
    const size_t n = sql.size();
    size_t i = 0;
    auto nameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '$' || c == '@';
    };
    while (i < n) {
        char c = sql[i];
        if (IsQuote(c)) {
            i = CopyQuoted(sql, i, out);
        } else if (c == '?') {
            out += '?';
            if (doCreate && params) params->Add("");
            ++i;
        } else if (c == ':' && i + 1 < n && nameChar(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && nameChar(sql[j])) ++j;
            out += '?';
            if (doCreate && params) params->Add(sql.substr(i + 1, j - i - 1));
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string UnitName(TconnectionType type) {
    switch (type) {
        case cnIBX: return "dbcConnection_IBXDB";
        case cnFIB: return "dbcConnection_FIBDB";
        case cnIBO: return "dbcConnection_IBODB";
        case cnADO: return "dbcConnection_ADODB";
        case cnZEOS: return "dbcConnection_ZEOSDB";
        case cnBDE: return "dbcConnection_BDEDB";
        case cnDBX: return "dbcConnection_DBXDB";
        case cnAnyDAC: return "dbcConnection_AnyDACDB";
        case cnUIB: return "dbcConnection_UIBDB";
        case cnODAC: return "dbcConnection_ODACDB";
        case cnSAVCL: return "dbcConnection_SAVCLDB";
        case cnMyDAC: return "dbcConnection_MyDACDB";
        case cnPostgresDAC: return "dbcConnection_PGDACDB";
        case cnIBDAC: return "dbcConnection_IBDACDB";
        default: return "dbcConnection_XXXDB";
    }
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test. A
// statement that begins with WITH or with a comment answers false.
bool IsSelectSQL(const std::string& sql) { return UpperCase(Trim(sql)).rfind("SELECT", 0) == 0; }

// ---------------------------------------------------------------- generic adapter

namespace {

struct Registry {
    std::mutex mu;
    std::map<std::string, std::unique_ptr<TDBCAbstractConnection>> adapters;  // sorted by name
    std::set<TDBCConnection*> users;  // generic adapters holding one of them
};

Registry& Adapters() {
    // Built on first use, so an adapter module may register itself during static initialization,
    // whatever the order of the modules.
    static Registry r;
    return r;
}

// Every generic adapter using a removed adapter lets it go.
void Release(TDBCAbstractConnection* a) {
    // The users are collected under the lock and told after it is released, because AdapterRemoved
    // destroys the database wrapper and std::mutex cannot be locked again by the same thread.
    std::vector<TDBCConnection*> users;
    {
        Registry& r = Adapters();
        std::lock_guard<std::mutex> l(r.mu);
        for (TDBCConnection* c : r.users)
            if (c->Adapter == a) users.push_back(c);
    }
    for (TDBCConnection* c : users) c->AdapterRemoved();
}

}  // namespace

bool TDBCAbstractConnection::Create_Database() {
    DoErrorMessage("CREATE DATABASE not implemented (TDBCAbstractConnection).");
    return false;
}

void TDBCAbstractConnection::DoErrorMessage(const std::string& text) {
    if (Connection && Connection->OnErrorMessage) Connection->OnErrorMessage(this, text);
    else ShowMessage(text);
}

// Names are compared exactly here, case included, unlike parameter names. A null adapter is
// refused, so the registry's loops can use each entry without a test.
bool RegisterConnection(const std::string& name, std::unique_ptr<TDBCAbstractConnection> adapter) {
    if (!adapter) return false;
    Registry& r = Adapters();
    std::lock_guard<std::mutex> l(r.mu);
    return r.adapters.emplace(name, std::move(adapter)).second;
}

std::unique_ptr<TDBCAbstractConnection> UnRegisterConnection(const std::string& name) {
    Registry& r = Adapters();
    std::unique_ptr<TDBCAbstractConnection> a;
    {
        std::lock_guard<std::mutex> l(r.mu);
        auto it = r.adapters.find(name);
        if (it == r.adapters.end()) return nullptr;
        a = std::move(it->second);
        r.adapters.erase(it);
    }
    // The adapter has left the map but is still alive in a, so the connections can drop their
    // wrappers and clear their back pointers before the caller decides its fate.
    Release(a.get());
    return a;
}

bool UnRegisterConnection(TconnectionType type) {
    std::vector<std::unique_ptr<TDBCAbstractConnection>> gone;
    {
        Registry& r = Adapters();
        std::lock_guard<std::mutex> l(r.mu);
        for (auto it = r.adapters.begin(); it != r.adapters.end();) {
            if (it->second->ConnectionType == type) {
                // Ownership moves to gone before the entry is erased; the adapters are freed on
                // return, after their users have let go.
                gone.push_back(std::move(it->second));
                it = r.adapters.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& a : gone) Release(a.get());
    return !gone.empty();
}

TDBCAbstractConnection* TDBCConnection::FindConnection(TconnectionType type) {
    Registry& r = Adapters();
    std::lock_guard<std::mutex> l(r.mu);
    // When several adapters share a type, the one whose name sorts first is answered. The pointer
    // stays valid only until that adapter is unregistered.
    for (auto& [name, a] : r.adapters)
        if (a->ConnectionType == type) return a.get();
    return nullptr;
}

TDBCConnection::~TDBCConnection() {
    Registry& r = Adapters();
    std::lock_guard<std::mutex> l(r.mu);
    r.users.erase(this);
    // Another generic connection may have taken over the adapter since, so the back pointer is
    // cleared only if it still names this one.
    if (Adapter && Adapter->Connection == this) Adapter->Connection = nullptr;
}

void TDBCConnection::AdapterRemoved() {
    // The wrapper goes first, while the adapter that made it is still attached.
    Database.reset();
    if (Adapter && Adapter->Connection == this) Adapter->Connection = nullptr;
    Adapter = nullptr;
}

void TDBCConnection::SetConnectionType(TconnectionType value) {
    if (value == ConnectionType && Adapter) return;
    // The old adapter is let go before the lookup. If none is found and the exception leaves, this
    // connection has no adapter and keeps its former ConnectionType, so setting that type again
    // performs a new lookup.
    AdapterRemoved();
    TDBCAbstractConnection* a = FindConnection(value);
    if (!a)
        throw Exception("\r\nNot supported connection select.\r\nAdd the adapter module " + UnitName(value) +
                        " to the program.");
    ConnectionType = value;
    {
        Registry& r = Adapters();
        std::lock_guard<std::mutex> l(r.mu);
        r.users.insert(this);
    }
    Adapter = a;
    a->Connection = this;
    // The adapter's own DatabaseType is assigned only further down, so an override of
    // CreateDatabase that needs the engine has to read it from the owner passed in.
    Database = a->CreateDatabase(this);
    if (Database) Database->Connection = this;
    a->DatabaseType = DatabaseType;
}

void TDBCConnection::SetDatabaseType(TDatabaseType value) {
    DatabaseType = value;
    if (Adapter) Adapter->DatabaseType = value;
}

TDatabaseSetType TDBCConnection::GetSupportedDatabases() const {
    TDatabaseSetType s = 0;
    for (TDatabaseType t : EngineKinds())
        if (EngineDescriptor(t).Connects) s |= TDatabaseSetType(1) << t;
    return s;
}

TConnectionSetType TDBCConnection::GetSupportedConnections() const {
    TConnectionSetType s = 0;
    // The answer is a fixed range that relies on the order of the enum, not on which adapters are
    // registered.
    for (int t = cnAbstract + 1; t <= cnIBDAC; ++t)
        if (t != cnUIB) s |= TConnectionSetType(1) << t;
    return s;
}

void TDBCConnection::SetConnected(bool value) {
    // Closing without a wrapper and asking for the present state do nothing, so no events are
    // raised for them. Opening without a wrapper goes on to the message below.
    if ((!value && !Database) || GetConnected() == value) return;
    if (!Database) {
        DoErrorMessage("\r\nNot supported connection select.\r\nAdd the adapter module " + UnitName(ConnectionType) +
                       " to the program.");
        return;
    }
    if (value) DoBeforeConnect();
    else DoBeforeDisconnect();
    Database->SetConnected(value);
    // The state is read back instead of trusting the request: an attempt to open that fails
    // without raising ends in DoAfterDisconnect.
    if (Database->GetConnected()) DoAfterConnect();
    else DoAfterDisconnect();
}

std::unique_ptr<TDBCQuery> TDBCConnection::CreateQuery() {
    if (!Adapter) return nullptr;
    auto q = Adapter->CreateQuery(this);
    if (q) {
        q->Connection = this;
        // The query keeps plain pointers to this connection and its wrapper, so it must not be
        // used after the connection is destroyed or its adapter is changed.
        q->SetDatabase(Database.get());
    }
    return q;
}

void TDBCConnection::StartTransaction() {
    if (Database) Database->StartTransaction();
}
void TDBCConnection::Commit() {
    if (Database) Database->Commit();
}
void TDBCConnection::Rollback() {
    if (Database) Database->Rollback();
}
void TDBCConnection::ReConnect(const std::string& params) {
    if (Database) Database->ReConnect(params);
}

std::vector<std::vector<TDBCField>> ReadQueryRows(TDBCQuery& q, const std::string& sql,
                                                  const std::vector<std::pair<std::string, Variant>>& params) {
    q.Close();
    q.SetSQL(sql);
    q.SetParamCheck(true);
    // A value whose name the query does not know is skipped. ParamByName gives a single parameter,
    // so each pair sets one.
    for (const auto& [name, value] : params)
        if (TDBCParam* p = q.ParamByName(name)) p->Value = value;
    q.Open();
    std::vector<std::vector<TDBCField>> rows;
    // Rows are copied before Next because GetFields describes only the current row. Closing the
    // query afterwards frees it for the caller's next statement; if Open raises, the exception
    // goes straight to the caller.
    for (q.First(); !q.GetEof(); q.Next())
        if (const auto* f = q.GetFields()) rows.push_back(*f);
    q.Close();
    q.GetSQL().clear();
    return rows;
}

// The pointer refers to this object's own copy of the row and lives as long as it does. Of two
// columns with the same name the first is answered.
const TDBCField* TRowQuery::FieldByName(const std::string& name) const {
    for (const auto& f : fields)
        if (SameText(f.FieldName, name)) return &f;
    return nullptr;
}

}  // namespace qx::dbc
