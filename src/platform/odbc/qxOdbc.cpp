/*
 * Drives ODBC through three nested handles: an environment and a connection owned by Connection,
 * and a statement owned by each Query. A Query call takes a fresh statement handle, sends SQL or a
 * catalogue request, describes the result columns and loads the first row into fields_, which Next
 * then overwrites row by row. Driver return codes that matter go through Check, which turns a
 * failure into an exception carrying the driver's own message. The handles must be released from
 * the inside out, so a Query has to be closed before its Connection is.
 */
#include "qxOdbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qx::odbc {

// Decodes by the lead byte, which tells the sequence length, then joins the low six bits of each
// following byte. "é" arrives as C3 A9: 0x03 shifted left by 6, combined with 0x29, gives 0xE9.
std::u16string ToUtf16(const std::string& s) {
    std::u16string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Default for a byte that starts no known sequence, or a sequence cut off by the end of
        // the text: it becomes U+FFFD and one byte is consumed, so the loop still moves on.
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) cp = c;
        else if ((c >> 5) == 6 && i + 1 < s.size()) { cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F); n = 2; }
        else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        // Code points above 0xFFFF need two UTF-16 units. U+1F600 less 0x10000 is 0xF600; its
        // upper ten bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            r += static_cast<char16_t>(0xD800 + (cp >> 10));
            r += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            r += static_cast<char16_t>(cp);
        }
    }
    return r;
}

std::string ToUtf8(const std::u16string& s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // A high surrogate is joined only with a low one right behind it, and the index test must
        // come before s[i + 1] is read. The ++i in the sum consumes the second unit, so D83D DE00
        // yields the single code point 0x1F600.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (cp < 0x80) {
            r += static_cast<char>(cp);
        } else if (cp < 0x800) {
            r += static_cast<char>(0xC0 | (cp >> 6));
            r += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Four, six and six bits go into three bytes: U+20AC becomes E2 82 AC.
            r += static_cast<char>(0xE0 | (cp >> 12));
            r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            r += static_cast<char>(0xF0 | (cp >> 18));
            r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return r;
}

namespace {

// The cast holds only while SQLWCHAR is 16 bits wide, as in the usual unixODBC build. The pointer
// is good until the string is resized or destroyed.
SQLWCHAR* W(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

// Throws the first diagnostic record of a failed call.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const char* what) {
    // SQL_NO_DATA passes as success: it is what an UPDATE or DELETE that touches no row may
    // return, and the read loops test for it themselves.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    std::u16string state(6, u'\0'), msg(1024, u'\0');
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    // The caller's text is the fallback when there is no handle or no diagnostic record; State is
    // then empty.
    std::string text = what;
    std::string st;
    if (h && SQL_SUCCEEDED(SQLGetDiagRecW(type, h, 1, W(state), &native, W(msg),
                                          static_cast<SQLSMALLINT>(msg.size()), &len))) {
        // The driver reports the full message length even when it had to cut the text. A length of
        // 1500 is limited to 1023, the most that fits the buffer beside its terminator.
        msg.resize(static_cast<size_t>(std::min<int>(len, static_cast<int>(msg.size()) - 1)));
        state.resize(5);
        st = ToUtf8(state);
        text = ToUtf8(msg);
    }
    throw OdbcError(st, text);
}

}  // namespace

// ---------------------------------------------------------------- connection

Connection::Connection() {
    SQLHENV env = nullptr;
    // No handle is passed for diagnostics because none exists yet, so a failure here reports the
    // fixed text.
    Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, nullptr, "ODBC is not available.");
    env_ = env;
    // The version must be set before a connection handle can be allocated from the environment.
    // The number itself travels in the pointer argument.
    Check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_HANDLE_ENV,
          env, "ODBC 3 is not available.");
}

Connection::~Connection() {
    // An exception leaving a destructor would end the program. The environment goes last, since
    // ODBC refuses to free it while a connection handle exists.
    try {
        Close();
    } catch (...) {
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void Connection::Open(const std::string& connectionString) {
    // Reopening drops the current connection first, and with it any running transaction.
    Close();
    SQLHDBC dbc = nullptr;
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc), SQL_HANDLE_ENV, env_, "No connection handle.");
    dbc_ = dbc;
    std::u16string cs = ToUtf16(connectionString);
    std::u16string out(1024, u'\0');
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, W(cs), static_cast<SQLSMALLINT>(cs.size()), W(out),
                                           static_cast<SQLSMALLINT>(out.size()), &outLen, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        // The diagnostics live on the connection handle, so Check has to copy them into the
        // exception before the handle is freed. Resetting dbc_ keeps a later Close from freeing it
        // again.
        try {
            Check(rc, SQL_HANDLE_DBC, dbc, "Connection failed.");
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            dbc_ = nullptr;
            throw;
        }
    }
    // Set only once the driver has accepted the connection, so Close disconnects only what was
    // connected. A new ODBC connection starts in auto-commit mode, which matches inTransaction_
    // being false.
    open_ = true;
    inTransaction_ = false;
}

// The order matters: the driver refuses to disconnect while a transaction is open, and a connected
// handle cannot be freed. Return codes are ignored, so the handle is given up even when the server
// is gone. Calling it again does nothing.
void Connection::Close() {
    if (!dbc_) return;
    if (open_) {
        if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
    open_ = false;
    inTransaction_ = false;
}

bool Connection::IsOpen() const { return open_; }

void Connection::StartTransaction() {
    if (!open_) throw OdbcError("08003", "The connection is not open.");
    if (inTransaction_) throw OdbcError("25000", "A transaction is running already.");
    // ODBC has no call to begin a transaction. With auto-commit off, the next statement starts
    // one, and it lasts until SQLEndTran.
    Check(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc_, "Cannot start a transaction.");
    inTransaction_ = true;
}

void Connection::Commit() {
    if (!inTransaction_) return;
    // If this throws, inTransaction_ stays set, so the caller can still roll back and Close will
    // do so too.
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_, "Commit failed.");
    inTransaction_ = false;
    SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void Connection::Rollback() {
    if (!inTransaction_) return;
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_, "Rollback failed.");
    inTransaction_ = false;
    // Must follow the rollback: switching auto-commit on inside a running transaction would commit
    // the work instead of undoing it.
    SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

namespace {
std::string Info(void* dbc, SQLUSMALLINT what) {
    std::u16string buf(256, u'\0');
    SQLSMALLINT len = 0;
    // SQLGetInfoW counts in bytes both ways, unlike most calls here that count characters. A
    // seven-letter name comes back with length 14 and is cut to 7 units.
    Check(SQLGetInfoW(dbc, what, W(buf), static_cast<SQLSMALLINT>(buf.size() * 2), &len), SQL_HANDLE_DBC, dbc,
          "SQLGetInfo failed.");
    buf.resize(static_cast<size_t>(len) / 2);
    return ToUtf8(buf);
}
}  // namespace

std::string Connection::DbmsName() const { return Info(dbc_, SQL_DBMS_NAME); }
std::string Connection::DbmsVersion() const { return Info(dbc_, SQL_DBMS_VER); }

void Connection::Execute(const std::string& sql, const std::vector<Variant>& params) {
    Query q(*this);
    q.Exec(sql, params);
}

// ---------------------------------------------------------------- query

Query::Query(Connection& connection) : conn_(connection) {}

Query::~Query() { Close(); }

void Query::Close() {
    // Freeing the handle also closes its cursor and drops its parameter bindings. Clearing fields_
    // invalidates pointers and references obtained from FieldByName, Fields and Value.
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = nullptr;
    eof_ = true;
    fields_.clear();
}

void Query::Prepare() {
    // Each statement gets a new handle, so no cursor or binding of the previous one can linger.
    Close();
    if (!conn_.IsOpen()) throw OdbcError("08003", "The connection is not open.");
    SQLHSTMT st = nullptr;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, conn_.Handle(), &st), SQL_HANDLE_DBC, conn_.Handle(), "No statement handle.");
    stmt_ = st;
}

void Query::Bind(const std::vector<Variant>& params) {
    // SQLBindParameter stores addresses that the driver reads only at SQLExecute. The buffers are
    // therefore members, and all are sized before the loop, because growing one later would move
    // values already bound. Each parameter has a slot in every vector but uses just the one for
    // its type.
    textParams_.assign(params.size(), {});
    byteParams_.assign(params.size(), {});
    intParams_.assign(params.size(), 0);
    floatParams_.assign(params.size(), 0);
    indicators_.assign(params.size(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
        const Variant& v = params[i];
        const auto n = static_cast<SQLUSMALLINT>(i + 1);
        // Valid only where long and SQLLEN have the same size, as on 64-bit Linux.
        SQLLEN* ind = reinterpret_cast<SQLLEN*>(&indicators_[i]);
        SQLRETURN rc;
        switch (v.Type()) {
            // The indicator alone carries the NULL; the text type and the size of 1 merely satisfy
            // the call.
            case VarType::Empty: case VarType::Null:
                *ind = SQL_NULL_DATA;
                rc = SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, nullptr, 0, ind);
                break;
            case VarType::Boolean: case VarType::Integer: case VarType::Int64:
                intParams_[i] = v.AsInt64();
                rc = SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &intParams_[i], 0,
                                      ind);
                break;
            case VarType::Double:
                floatParams_[i] = v.AsDouble();
                rc = SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &floatParams_[i], 0,
                                      ind);
                break;
            case VarType::Bytes: {
                const Bytes b = v.AsBytes();
                byteParams_[i].assign(b.begin(), b.end());
                *ind = static_cast<SQLLEN>(b.size());
                // The declared size is at least 1 because drivers may reject a size of 0; an empty
                // value is still sent as empty, through the indicator's 0.
                rc = SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                                      std::max<SQLULEN>(1, b.size()), 0, byteParams_[i].data(), *ind, ind);
                break;
            }
            default: {
                // Every remaining type travels as text and is converted on the other side. The
                // indicator counts bytes and the column size characters: "abc" gives 6 and 3.
                textParams_[i] = ToUtf16(v.AsString());
                *ind = static_cast<SQLLEN>(textParams_[i].size() * 2);
                rc = SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR,
                                      std::max<SQLULEN>(1, textParams_[i].size()), 0, W(textParams_[i]), *ind, ind);
            }
        }
        Check(rc, SQL_HANDLE_STMT, stmt_, "A parameter cannot be bound.");
    }
}

void Query::Describe() {
    fields_.clear();
    SQLSMALLINT cols = 0;
    // A statement that yields no result reports 0 columns, which leaves fields_ empty; Open relies
    // on that.
    Check(SQLNumResultCols(stmt_, &cols), SQL_HANDLE_STMT, stmt_, "No result columns.");
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
        std::u16string name(256, u'\0');
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        Check(SQLDescribeColW(stmt_, static_cast<SQLUSMALLINT>(c), W(name), 256, &nameLen, &type, &size, &digits,
                              &nullable),
              SQL_HANDLE_STMT, stmt_, "A column cannot be described.");
        // nameLen is the full length of the name even when it was cut, so 300 is limited to the
        // 255 units that fit before the terminator.
        name.resize(static_cast<size_t>(std::min<int>(nameLen, 255)));
        fields_.push_back({ToUtf8(name), type, Variant::Null(), static_cast<int64_t>(size), digits});
    }
}

void Query::Fetch() {
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) {
        // The fields keep the last row's values here, so callers must test Eof before reading.
        eof_ = true;
        return;
    }
    Check(rc, SQL_HANDLE_STMT, stmt_, "Fetch failed.");
    eof_ = false;
    // Columns are read in ascending order, which many drivers demand for SQLGetData.
    for (size_t i = 0; i < fields_.size(); ++i) {
        Field& f = fields_[i];
        const auto col = static_cast<SQLUSMALLINT>(i + 1);
        SQLLEN ind = 0;
        switch (f.SqlType) {
            case SQL_BIT: case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: {
                int64_t v = 0;
                Check(SQLGetData(stmt_, col, SQL_C_SBIGINT, &v, 0, &ind), SQL_HANDLE_STMT, stmt_, "Read failed.");
                f.Value = ind == SQL_NULL_DATA ? Variant::Null() : Variant(v);
                break;
            }
            case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: {
                double v = 0;
                Check(SQLGetData(stmt_, col, SQL_C_DOUBLE, &v, 0, &ind), SQL_HANDLE_STMT, stmt_, "Read failed.");
                f.Value = ind == SQL_NULL_DATA ? Variant::Null() : Variant(v);
                break;
            }
            case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: {
                Bytes all;
                unsigned char buf[4096];
                // Each call continues where the last one stopped, and ind gives the bytes that
                // were left before it. A value of 10000 bytes reports 10000, 5904 and 1808, and
                // yields pieces of 4096, 4096 and 1808. Plain SQL_SUCCESS marks the last piece; a
                // cut one returns SQL_SUCCESS_WITH_INFO.
                for (;;) {
                    const SQLRETURN r = SQLGetData(stmt_, col, SQL_C_BINARY, buf, sizeof buf, &ind);
                    if (r == SQL_NO_DATA) break;
                    Check(r, SQL_HANDLE_STMT, stmt_, "Read failed.");
                    if (ind == SQL_NULL_DATA) break;
                    const size_t got = ind == SQL_NO_TOTAL || ind > static_cast<SQLLEN>(sizeof buf) ? sizeof buf
                                                                                                  : static_cast<size_t>(ind);
                    all.insert(all.end(), buf, buf + got);
                    if (r == SQL_SUCCESS) break;
                }
                if (ind == SQL_NULL_DATA) f.Value = Variant::Null();
                else f.Value = Variant(std::move(all));
                break;
            }
            default: {  // texts, decimals, dates: as text
                // Reading decimals as text keeps all their digits, which a double could not.
                std::u16string all;
                constexpr size_t cap = 2048;
                constexpr char16_t unwritten = 0xFFFF;  // no text holds it
                char16_t buf[cap];
                for (;;) {
                    // Refilled for every piece, since leftovers of the previous one would look
                    // like freshly written text.
                    std::fill(buf, buf + cap, unwritten);
                    const SQLRETURN r = SQLGetData(stmt_, col, SQL_C_WCHAR, buf, sizeof buf, &ind);
                    if (r == SQL_NO_DATA) break;
                    Check(r, SQL_HANDLE_STMT, stmt_, "Read failed.");
                    if (ind == SQL_NULL_DATA) break;
                    // the text ends at the terminator the driver writes: MariaDB's
                    // length indicator can count a character fewer than it wrote
                    size_t chars = ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf)
                                       ? cap - 1
                                       : static_cast<size_t>(ind) / 2;
                    // An unwritten unit means the indicator points past the terminator, so step
                    // back to it; otherwise step forward until it is found. With "abcd" in the
                    // buffer, an indicator of 6 starts at 3 and moves on to 4, while one of 10
                    // starts at 5 and moves back to 4.
                    if (buf[chars] == unwritten) {
                        while (chars > 0 && buf[chars] != 0) --chars;
                    } else {
                        while (chars < cap - 1 && buf[chars] != 0) ++chars;
                    }
                    all.append(buf, chars);
                    if (r == SQL_SUCCESS) break;
                }
                // Converted only after all pieces are joined, so a surrogate pair split between
                // two pieces is whole again.
                if (ind == SQL_NULL_DATA) f.Value = Variant::Null();
                else f.Value = Variant(ToUtf8(all));
            }
        }
    }
}

void Query::Open(const std::string& sql, const std::vector<Variant>& params) {
    Prepare();
    std::u16string text = ToUtf16(sql);
    Check(SQLPrepareW(stmt_, W(text), static_cast<SQLINTEGER>(text.size())), SQL_HANDLE_STMT, stmt_,
          "The statement cannot be prepared.");
    Bind(params);
    Check(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_, "The statement failed.");
    Describe();
    // Without result columns there is no cursor, and fetching would fail. Eof is still true from
    // Close.
    if (fields_.empty()) return;
    Fetch();
}

int64_t Query::Exec(const std::string& sql, const std::vector<Variant>& params) {
    Prepare();
    std::u16string text = ToUtf16(sql);
    Check(SQLPrepareW(stmt_, W(text), static_cast<SQLINTEGER>(text.size())), SQL_HANDLE_STMT, stmt_,
          "The statement cannot be prepared.");
    Bind(params);
    Check(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_, "The statement failed.");
    // Stays -1 when the driver gives no count. It must be read before Close frees the statement.
    SQLLEN rows = -1;
    SQLRowCount(stmt_, &rows);
    Close();
    return rows;
}

void Query::Tables(const std::string& schemaPattern, const std::string& tablePattern, const std::string& types) {
    Prepare();
    std::u16string s = ToUtf16(schemaPattern), t = ToUtf16(tablePattern), ty = ToUtf16(types);
    // A null pointer leaves that criterion out of the search, whereas an empty string would ask
    // for objects without a schema. Catalogue calls execute at once and return an ordinary result
    // set, so only Describe and Fetch follow.
    Check(SQLTablesW(stmt_, nullptr, 0, s.empty() ? nullptr : W(s), static_cast<SQLSMALLINT>(s.size()),
                     t.empty() ? nullptr : W(t), static_cast<SQLSMALLINT>(t.size()), ty.empty() ? nullptr : W(ty),
                     static_cast<SQLSMALLINT>(ty.size())),
          SQL_HANDLE_STMT, stmt_, "The table list cannot be read.");
    Describe();
    Fetch();
}

void Query::Columns(const std::string& schemaPattern, const std::string& tableName) {
    Prepare();
    std::u16string s = ToUtf16(schemaPattern), t = ToUtf16(tableName);
    Check(SQLColumnsW(stmt_, nullptr, 0, s.empty() ? nullptr : W(s), static_cast<SQLSMALLINT>(s.size()), W(t),
                      static_cast<SQLSMALLINT>(t.size()), nullptr, 0),
          SQL_HANDLE_STMT, stmt_, "The column list cannot be read.");
    Describe();
    Fetch();
}

void Query::Statistics(const std::string& schema, const std::string& tableName, bool uniqueOnly) {
    Prepare();
    std::u16string s = ToUtf16(schema), t = ToUtf16(tableName);
    // SQL_QUICK takes cardinality and page counts only if they are readily at hand, so they may be
    // NULL. The result can also hold a row about the table itself, with no index name.
    Check(SQLStatisticsW(stmt_, nullptr, 0, s.empty() ? nullptr : W(s), static_cast<SQLSMALLINT>(s.size()), W(t),
                         static_cast<SQLSMALLINT>(t.size()), uniqueOnly ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL,
                         SQL_QUICK),
          SQL_HANDLE_STMT, stmt_, "The index list cannot be read.");
    Describe();
    Fetch();
}

void Query::PrimaryKeys(const std::string& schema, const std::string& tableName) {
    Prepare();
    std::u16string s = ToUtf16(schema), t = ToUtf16(tableName);
    Check(SQLPrimaryKeysW(stmt_, nullptr, 0, s.empty() ? nullptr : W(s), static_cast<SQLSMALLINT>(s.size()), W(t),
                          static_cast<SQLSMALLINT>(t.size())),
          SQL_HANDLE_STMT, stmt_, "The primary key cannot be read.");
    Describe();
    // A table without a primary key gives no rows, so Eof is true at once.
    Fetch();
}

void Query::Next() {
    // Past the end, or before anything was opened, this does nothing.
    if (!eof_) Fetch();
}

const Field* Query::FieldByName(const std::string& name) const {
    // The sizes are compared first because std::equal reads as many characters from name as f.Name
    // has. Among columns of equal name the first wins. The case folding works on single bytes, so
    // it is not meant for letters outside ASCII.
    for (const auto& f : fields_)
        if (f.Name.size() == name.size() &&
            std::equal(f.Name.begin(), f.Name.end(), name.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); }))
            return &f;
    return nullptr;
}

const Variant& Query::Value(size_t index) const {
    // Static, so the returned reference outlives the call. An index out of range thus reads just
    // like an SQL NULL.
    static const Variant null = Variant::Null();
    return index < fields_.size() ? fields_[index].Value : null;
}

}  // namespace qx::odbc
