/*
 * Connects the comparer to Firebird through the fb layer and runs its queries. TFbConnection owns
 * one attachment and one transaction; TDBCFbQuery borrows such a connection, copies a whole result
 * into memory and then moves over the copy. Two roads lead to it: an adapter that is given a
 * TFbConnection from outside, and a registered connection kind whose database object holds its own
 * and fills the login from the connection options. Both read the server's details after
 * connecting, so that the options describe the real server. A query needs an open connection, and
 * it commits only a transaction it found inactive.
 */
#include "dbcConnection_Firebird.h"

#include "dbcIBOptions.h"
#include "qxFbError.h"
#include "qxFbStatement.h"

namespace qx::dbc {

// ---------------------------------------------------------------- library connection

TFbConnection::~TFbConnection() {
    // An exception leaving a destructor would end the program, so a failed detach is dropped here.
    try {
        Disconnect();
    } catch (...) {
    }
}

void TFbConnection::Connect() {
    if (Connected()) return;
    // Attached through a local first: when Attach throws, att_ stays empty and the object still
    // counts as unconnected.
    auto att = std::make_unique<fb::Attachment>();
    att->Attach(Params);
    att_ = std::move(att);
    tr_ = std::make_unique<fb::Transaction>(*att_);
}

void TFbConnection::Disconnect() {
    // The transaction works on the attachment, so it must go before the detach.
    tr_.reset();  // rolls back when still active
    if (att_) att_->Detach();
    att_.reset();
}

// Throws instead of returning nothing, so callers can use the reference without a check of their
// own.
fb::Transaction& TFbConnection::DefaultTransaction() {
    if (!Connected()) throw Exception("Database is not connected.");
    return *tr_;
}

void TFbConnection::StartTransaction() { DefaultTransaction().Start(); }

void TFbConnection::Commit() {
    // Does nothing without an active transaction, so it can be called at any time; Rollback does
    // the same.
    if (InTransaction()) tr_->Commit();
}

void TFbConnection::Rollback() {
    if (InTransaction()) tr_->Rollback();
}

// ---------------------------------------------------------------- query

namespace {

// The column's field type and size as the data comparer needs them.
TDBCField FieldTypeOf(const fb::Statement& st, int i) {
    TDBCField f;
    f.Size = st.ColumnLength(i);
    switch (st.Kind(i)) {
        case fb::ColumnKind::Text: f.DataType = ftString; break;
        case fb::ColumnKind::Bytes: f.DataType = ftVarBytes; break;
        case fb::ColumnKind::Integer:
            // The byte length picks the type: 2 gives ftSmallint, 4 gives ftInteger, anything else
            // ftLargeint.
            f.DataType = f.Size == 2 ? ftSmallint : f.Size == 4 ? ftInteger : ftLargeint;
            break;
        case fb::ColumnKind::Decimal:
            // The limit of four places must match the one in ExactValue: scale 4 is ftBCD with the
            // layer's own value, scale 5 is ftFMTBcd with a decimal text.
            f.DataType = st.ColumnScale(i) > 4 ? ftFMTBcd : ftBCD;
            f.Scale = st.ColumnScale(i);
            break;
        case fb::ColumnKind::Float: f.DataType = ftFloat; break;
        case fb::ColumnKind::Timestamp: f.DataType = ftDateTime; f.Scale = 4; break;
        case fb::ColumnKind::Date: f.DataType = ftDate; break;
        case fb::ColumnKind::Time: f.DataType = ftTime; f.Scale = 4; break;
        case fb::ColumnKind::Boolean: f.DataType = ftBoolean; break;
        case fb::ColumnKind::TextBlob: f.DataType = ftMemo; break;
        case fb::ColumnKind::Blob: f.DataType = ftBlob; break;
        // DataType keeps its initial value for a kind with no counterpart here.
        case fb::ColumnKind::Other: break;
    }
    return f;
}

// A value without loss: decimals beyond four places as their decimal text, dates and
// times as ISO texts to 1/10,000 s; everything else as the layer gives it.
Variant ExactValue(const fb::Statement& st, int i) {
    // Nulls are sorted out first, so the typed getters below are reached only with a value
    // present.
    if (st.IsNull(i)) return Variant::Null();
    switch (st.Kind(i)) {
        case fb::ColumnKind::Decimal:
            if (st.ColumnScale(i) > 4) return st.GetDecimal(i).ToString();
            break;
        case fb::ColumnKind::Timestamp: return st.GetTimestamp(i).ToString();
        case fb::ColumnKind::Date: return st.GetTimestamp(i).DateText();
        case fb::ColumnKind::Time: return st.GetTimestamp(i).TimeText();
        default: break;
    }
    return st.Get(i);
}

}  // namespace

// Keeps the adapter and not its connection, so Library() finds whichever TFbConnection the adapter
// holds at the time of use.
TDBCFbQuery::TDBCFbQuery(TDBCConnectionFirebird* connection) : TDBCQuery(connection), adapter_(connection) {}

// Bound straight to a library connection. It may be null at first, but then SetDatabase has to
// supply one before the query runs.
TDBCFbQuery::TDBCFbQuery(TDBCCustomConnection* owner, TFbConnection* library)
    : TDBCQuery(owner), adapter_(nullptr), library_(library) {}

void TDBCFbQuery::SetDatabase(TObjectBase* database) {
    TDBCQuery::SetDatabase(database);
    auto* wrapper = dynamic_cast<TDBCIBDACDatabase*>(database);
    // Points into the wrapper object, which must therefore outlive its use here. Any other kind of
    // database clears the pointer.
    library_ = wrapper ? &wrapper->IBConnection : nullptr;
}

// A directly bound connection wins over the adapter's; null means that there is neither, which Run
// reports as not connected.
TFbConnection* TDBCFbQuery::Library() const {
    if (library_) return library_;
    return adapter_ ? adapter_->GetDatabase() : nullptr;
}

// Brings params_ into line with the SQL text. It runs before each access to the parameters and
// before execution, so callers may change the text at any time.
void TDBCFbQuery::SyncParams() {
    std::string text = JoinLines(sql_);
    // Unchanged text keeps the list as it is, together with the values already set.
    if (text == parsedText_) return;
    parsedText_ = text;
    TDBCParams fresh;
    if (paramCheck_) ParamsParseSQL(&fresh, text, true);
    // Values carry over by name: if the text changes from using A and B to using B and C, B keeps
    // its value and C starts without one.
    for (int i = 0; i < fresh.Count(); ++i)
        if (TDBCParam* old = params_.FindParam(fresh[i].Name)) fresh[i].Value = old->Value;
    params_ = fresh;
}

TDBCParams* TDBCFbQuery::GetParams() {
    SyncParams();
    return &params_;
}

TDBCParam* TDBCFbQuery::ParamByName(const std::string& name) {
    SyncParams();
    // The pointer leads into params_, which is replaced when the SQL text changes, so ask again
    // after such a change.
    return &params_.ParamByName(name);
}

// Rebuilds fields_ from the current row. Past the end the fields keep their names and types but
// hold nulls, so an empty result still shows its columns.
void TDBCFbQuery::Load() {
    fields_.clear();
    const bool past = row_ >= rows_.size();
    for (size_t i = 0; i < names_.size(); ++i) {
        TDBCField f = types_[i];
        f.FieldName = names_[i];
        f.Value = past ? Variant::Null() : rows_[row_][i];
        fields_.push_back(std::move(f));
    }
}

void TDBCFbQuery::First() {
    row_ = 0;
    Load();
}

void TDBCFbQuery::Last() {
    // In an empty result row 0 already lies past the end, which Load handles.
    row_ = rows_.empty() ? 0 : rows_.size() - 1;
    Load();
}

void TDBCFbQuery::Next() {
    // Stops one past the last row: with three rows row_ ends at 3 and further calls leave it
    // there.
    if (row_ < rows_.size()) ++row_;
    Load();
}

// Ignores case and gives null for an unknown name. The pointer is good only until the next move or
// Close, since Load rebuilds fields_.
const TDBCField* TDBCFbQuery::FieldByName(const std::string& name) const {
    for (const auto& f : fields_)
        if (SameText(f.FieldName, name)) return &f;
    return nullptr;
}

void TDBCFbQuery::Close() {
    active_ = false;
    rows_.clear();
    names_.clear();
    types_.clear();
    fields_.clear();
    row_ = 0;
}

// Executes the statement and, with readRows, copies all rows before the transaction ends. Reading
// afterwards needs no open cursor, at the price of holding the full result in memory.
void TDBCFbQuery::Run(bool readRows) {
    Close();
    TFbConnection* db = Library();
    if (!db || !db->Connected()) throw Exception("Database is not connected.");
    SyncParams();
    std::string text = JoinLines(sql_);
    std::string sql = paramCheck_ ? ParamsParseSQL(nullptr, text, false) : text;
    fb::Transaction& tr = db->DefaultTransaction();
    // A transaction that was already active belongs to the caller and is neither committed nor
    // rolled back here.
    const bool own = !tr.Active();
    try {
        fb::Statement st(tr, sql, false);
        // Values are bound by position, for as many as both sides have: three markers and two
        // parameters set the first two.
        const int n = std::min(st.ParamCount(), params_.Count());
        for (int i = 0; i < n; ++i) {
            const Variant& v = params_[i].Value;
            // A parameter that was never given a value is sent as NULL too.
            if (v.IsEmptyOrNull()) st.SetNull(i);
            else st.Set(i, v);
        }
        st.Execute();
        if (readRows) {
            for (int i = 0; i < st.ColumnCount(); ++i) {
                names_.push_back(st.ColumnName(i));
                types_.push_back(FieldTypeOf(st, i));
            }
            auto readRow = [&st]() {
                std::vector<Variant> r;
                for (int i = 0; i < st.ColumnCount(); ++i) r.push_back(ExactValue(st, i));
                return r;
            };
            if (st.IsSelect()) {
                while (st.Fetch()) rows_.push_back(readRow());
            } else if (st.ColumnCount() > 0) {
                // A statement that returns columns without being a select, such as INSERT ...
                // RETURNING, gives its single row on execution, so there is no fetch.
                rows_.push_back(readRow());
            }
        }
        if (own) tr.Commit();
    } catch (...) {
        if (own) {
            // A failing rollback is swallowed so that the caller gets the first error, which tells
            // the real cause.
            try {
                tr.Rollback();
            } catch (...) {
            }
        }
        throw;
    }
    if (readRows) {
        // Set only after success, so a failed run leaves the query inactive.
        active_ = true;
        First();
    }
}

void TDBCFbQuery::Open() { Run(true); }

void TDBCFbQuery::ExecSQL() { Run(false); }

// ---------------------------------------------------------------- adapter

TDBCConnectionFirebird::TDBCConnectionFirebird() {
    DatabaseType = dbInterBase;
    ConnectionType = cnIBDAC;
}

TDBCConnectionFirebird::~TDBCConnectionFirebird() = default;

void TDBCConnectionFirebird::SetDatabase(TFbConnection* value) {
    if (value == Database) return;
    // The adapter does not own the connection. It asks to be told of its destruction, and
    // withdraws that request from the old one before switching.
    if (Database) RemoveFreeNotification(Database);
    Database = value;
    if (value) value->FreeNotification(this);
}

void TDBCConnectionFirebird::Notification(TDbcComponent* component, TOperation operation) {
    TDBCCustomConnection::Notification(component, operation);
    // Clears the pointer to a connection being destroyed; otherwise GetConnected would reach into
    // a dead object.
    if (operation == opRemove && component == Database) Database = nullptr;
}

bool TDBCConnectionFirebird::GetConnected() const { return Database && Database->Connected(); }

// Failures to connect are reported through DoErrorMessage and a false result, not thrown.
bool TDBCConnectionFirebird::OpenLibraryConnection() {
    if (!Database) {
        DoErrorMessage(ClassName() + " (" + Name + "): Database property not assigned.");
        return false;
    }
    try {
        Database->Connect();
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        return false;
    }
    DoLogNextLine("Connected: " + Database->Params.Describe());
    ReadServerInfo();
    return true;
}

void TDBCConnectionFirebird::SetConnected(bool value) {
    if (value == GetConnected()) return;
    if (value) {
        DoBeforeConnect();
        if (OpenLibraryConnection() && GetConnected()) DoAfterConnect();
    } else {
        // Reached only while connected, so Database is not null here.
        DoBeforeDisconnect();
        try {
            // Pending work is committed on a normal disconnect. A failed commit is reported, yet
            // the disconnect goes ahead.
            if (Database->InTransaction()) Database->Commit();
        } catch (const std::exception& e) {
            DoErrorMessage(e.what());
        }
        Database->Disconnect();
        DoAfterDisconnect();
    }
}

// Ignores its argument and reopens with the library's present Params. The connect and disconnect
// events of SetConnected are not raised.
void TDBCConnectionFirebird::ReConnect(const std::string&) {
    if (GetConnected()) {
        try {
            if (Database->InTransaction()) Database->Commit();
        } catch (const std::exception& e) {
            DoErrorMessage(e.what());
        }
        Database->Disconnect();
    }
    OpenLibraryConnection();
}

std::unique_ptr<TDBCQuery> TDBCConnectionFirebird::CreateQuery() { return std::make_unique<TDBCFbQuery>(this); }

void TDBCConnectionFirebird::StartTransaction() {
    // Starting without a connection is an error, whereas Commit and Rollback quietly do nothing
    // then.
    if (!Database) throw Exception("Database is not connected.");
    Database->StartTransaction();
}

void TDBCConnectionFirebird::Commit() {
    if (Database) Database->Commit();
}

void TDBCConnectionFirebird::Rollback() {
    if (Database) Database->Rollback();
}

bool TDBCConnectionFirebird::InTransaction() const { return Database && Database->InTransaction(); }

bool TDBCConnectionFirebird::CreateDatabase() {
    DoErrorMessage(ClassName() + " (" + Name + "): CreateDatabase not supported.");
    return false;
}

// Reads version, ODS, page size and the like of the connected database into the adapter's
// Firebird options, so that texts and defaults follow the real server.
void ReadFbServerInfo(TDBCCustomConnection& adapter, TFbConnection& library);

void TDBCConnectionFirebird::ReadServerInfo() { ReadFbServerInfo(*this, *Database); }

// Serves both roads, which is why it takes the library connection separately. Any failure is just
// logged: the connection stays usable, with the options not yet read left as they were.
void ReadFbServerInfo(TDBCCustomConnection& adapter, TFbConnection& library) {
    TIBServerOptions& ib = IBOptions(adapter.ServerOptions);
    TIBDatabaseOptions& d = ib.DatabaseOptions();
    try {
        TDBCFbQuery q(&adapter, &library);
        q.SetSQL(
            "SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'), M.MON$ODS_MAJOR, M.MON$ODS_MINOR,"
            " M.MON$PAGE_SIZE, M.MON$FORCED_WRITES, M.MON$SWEEP_INTERVAL, M.MON$READ_ONLY,"
            " M.MON$PAGE_BUFFERS, M.MON$SQL_DIALECT, D.RDB$CHARACTER_SET_NAME"
            " FROM MON$DATABASE M CROSS JOIN RDB$DATABASE D");
        q.Open();
        // Without a row the options keep their former values.
        if (q.GetEof()) return;
        const auto& f = *q.GetFields();
        // The indexes below follow the order of the select list, so a column added there must go
        // at the end or shift them.
        std::string version = f[0].AsString();
        d.ServerVersionText = "Firebird " + version;
        d.ODSMajor = static_cast<int>(f[1].AsInteger());
        d.ODSMinor = static_cast<int>(f[2].AsInteger());
        d.PageSize = static_cast<int>(f[3].AsInteger());
        d.ForcedWrites = static_cast<int>(f[4].AsInteger());
        d.SweepInterval = static_cast<int>(f[5].AsInteger());
        d.ReadOnly = static_cast<int>(f[6].AsInteger());
        d.CachePages = static_cast<int>(f[7].AsInteger());
        d.DBSQLDialect = static_cast<int>(f[8].AsInteger());
        // A dialect of 0 counts as not given and becomes 3.
        ib.SetSQLDialect(d.DBSQLDialect ? d.DBSQLDialect : 3);
        // System names come padded with blanks, hence the Trim.
        ib.SetDbCharSet(Trim(f[9].AsString()));
        int major = 0, minor = 0;
        if (auto dot = version.find('.'); dot != std::string::npos) {
            TryStrToInt(version.substr(0, dot), major);
            auto dot2 = version.find('.', dot + 1);
            // The minor number ends at the second dot or at the end of the text: "2.5.9" gives 2
            // and 5, "3.0" gives 3 and 0. Without any dot both stay 0 and no server version is
            // set.
            TryStrToInt(version.substr(dot + 1, dot2 == std::string::npos ? std::string::npos : dot2 - dot - 1), minor);
        }
        d.ServerMajorVersion = major;
        d.ServerMinorVersion = minor;
        // The newest version the comparer knows stands for Firebird 2 and later.
        if (major >= 2) ib.SetServerVersion(st_FireBird_2x);
        else if (major == 1) ib.SetServerVersion(minor >= 5 ? st_FireBird_15 : st_FireBird_1x);
        // A name the user gave is kept; only an empty one is filled from the library's parameters.
        if (adapter.ConnectionOptions->DatabaseName.empty())
            adapter.ConnectionOptions->DatabaseName = library.Params.database;
    } catch (const std::exception& e) {
        adapter.DoLogNextLine(std::string("Server details not available: ") + e.what());
    }
}

// ---------------------------------------------------------------- registry road

void TDBCIBDACDatabase::SetConnected(bool value) {
    if (value == GetConnected()) return;
    if (!value) {
        // A failed commit is reported when there is a connection to report to, and the disconnect
        // follows in either case.
        try {
            if (IBConnection.InTransaction()) IBConnection.Commit();
        } catch (const std::exception& e) {
            if (Connection) Connection->DoErrorMessage(e.what());
        }
        IBConnection.Disconnect();
        return;
    }
    if (!Connection) return;
    if (Connection->DatabaseType != dbInterBase) {
        Connection->DoErrorMessage("Not supported DatabaseType select.");
        return;
    }
    const TConnectionOptions& o = *Connection->ConnectionOptions;
    fb::ConnectionParams p;  // the layer's own login when the options name none
    p.database = Connection->GetDBConnectionString();
    // Only a non-empty user or password replaces the default in p, while the role is copied even
    // when empty.
    if (!o.UserName.empty()) p.user = o.UserName;
    if (!o.Password.empty()) p.password = o.Password;
    p.role = o.RoleName;
    // Must come before Connect, which attaches with whatever Params holds.
    IBConnection.Params = p;
    try {
        IBConnection.Connect();
    } catch (const std::exception& e) {
        Connection->DoErrorMessage(e.what());
        return;
    }
    Connection->DoLogNextLine("Connected: " + p.Describe());
    ReadFbServerInfo(*Connection, IBConnection);
}

void TDBCIBDACDatabase::ReConnect(const std::string&) {
    // Going through a full disconnect rebuilds the parameters from the current options, so changed
    // settings take effect.
    SetConnected(false);
    SetConnected(true);
}

std::unique_ptr<TDBCQuery> TDBCIBDACAbstractConnection::CreateQuery(TDBCConnection* owner) {
    // Starts with no library connection; SetDatabase provides it from a TDBCIBDACDatabase.
    return std::make_unique<TDBCFbQuery>(owner, nullptr);
}

void RegisterIBDACConnection() {
    // A second call finds the kind already registered and adds nothing.
    if (!TDBCConnection::FindConnection(cnIBDAC))
        RegisterConnection("dbcDB_IBDAC", std::make_unique<TDBCIBDACAbstractConnection>());
}

}  // namespace qx::dbc
