/*
 * Compares the rows of a master table with those of a target table and produces the INSERT, UPDATE
 * and DELETE statements that would bring the target in line with the master. CompareData checks
 * the settings, connects and creates the queries; CompareTableData settles the field lists of both
 * sides; Compare reads both tables into memory, sorted by key, and merges them. The statements go
 * through DoAddResultSQL, which can run them on the target, write them to the script, or both.
 * Blob contents take a side path through SaveBlob, as parameters in pending_ or as bytes in a
 * separate file. Failures reported through DoErrMsg raise ErrorCount, which decides the result.
 */
#include "dbcTableDataComparer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "dbcEngine.h"

namespace qx::dbc {

namespace {

// Memo and CLOB columns count as blobs too, so their text is compared as bytes and written through
// SaveBlob.
bool IsBlobType(TFieldType t) {
    switch (t) {
        case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftOraClob: case ftBytes: case ftVarBytes:
            return true;
        default: return false;
    }
}

// A field of unknown declared type is judged by the value it holds, so the answer can differ from
// row to row in such a column.
bool IsBlob(const TDBCField& f) {
    return IsBlobType(f.DataType) || (f.DataType == ftUnknown && f.Value.Type() == VarType::Bytes);
}

// The families that decide how CompareFields compares two values and how FldValue writes one.
// Number is compared exactly, as decimal text; Float goes through double.
enum class Kind { Unknown, Text, Number, Float, Date, Blob };

// The declared type wins; the value's own type is asked only when the declared type is in none of
// the lists. A string column that happens to hold an integer is therefore still Text.
Kind KindOf(const TDBCField& f) {
    if (IsBlob(f)) return Kind::Blob;
    switch (f.DataType) {
        case ftString: case ftFixedChar: case ftWideString: case ftGuid: return Kind::Text;
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftBoolean:
        case ftCurrency: case ftBCD: case ftFMTBcd:
            return Kind::Number;
        case ftFloat: return Kind::Float;
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: return Kind::Date;
        default: break;
    }
    switch (f.Value.Type()) {
        case VarType::String: return Kind::Text;
        case VarType::Boolean: case VarType::Integer: case VarType::Int64: case VarType::Currency: return Kind::Number;
        case VarType::Double: return Kind::Float;
        case VarType::DateTime: return Kind::Date;
        default: return Kind::Unknown;
    }
}

// The bytes of a BLOB value (a text blob gives its text's bytes).
Bytes BlobBytes(const TDBCField& f) {
    if (f.Value.Type() == VarType::Bytes) return f.Value.AsBytes();
    const std::string s = f.AsString();
    return Bytes(s.begin(), s.end());
}

// Number and Float may be compared with each other; no other two different known kinds are treated
// as compatible keys.
bool Numeric(Kind k) { return k == Kind::Number || k == Kind::Float; }

std::string Trimmed(const std::string& s) { return Trim(s); }

// Decimal texts compared by value.
int CompareDecimal(const std::string& a, const std::string& b) {
    // Both texts must come in the form NormalizeDecimal gives: no plus sign, no leading zeros, no
    // "-0". "10.5" against "9.75" is decided by the integer parts alone, as "10" has more digits
    // than "9".
    const bool na = !a.empty() && a[0] == '-', nb = !b.empty() && b[0] == '-';
    // Different signs settle the order at once. This holds only because zero never carries a minus
    // here.
    if (na != nb) return na ? -1 : 1;
    auto split = [](const std::string& s, std::string& i, std::string& f) {
        const std::string t = s[0] == '-' ? s.substr(1) : s;
        const size_t dot = t.find('.');
        i = t.substr(0, dot);
        f = dot == std::string::npos ? "" : t.substr(dot + 1);
    };
    std::string ia, fa, ib, fb;
    split(a, ia, fa);
    split(b, ib, fb);
    int r = 0;
    // Without leading zeros the longer integer part is the larger number, and at equal length text
    // order is number order.
    if (ia.size() != ib.size()) r = ia.size() < ib.size() ? -1 : 1;
    else if (ia != ib) r = ia < ib ? -1 : 1;
    else {
        // Padding brings both fractions to one length, so that text order is value order: .5 and
        // .45 are compared as "50" and "45".
        const size_t n = std::max(fa.size(), fb.size());
        fa.resize(n, '0');
        fb.resize(n, '0');
        if (fa != fb) r = fa < fb ? -1 : 1;
    }
    // The digits were compared without their signs, so for two negative numbers the order is
    // reversed.
    return na ? -r : r;
}

// Fills with zeros on the left up to the width; a longer number is not cut.
std::string Pad(int v, int width) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width) s = "0" + s;
    return s;
}

// A date/time value as ISO text: "YYYY-MM-DD", "HH:MM:SS[.f]" or both.
std::string IsoText(const Variant& v, TFieldType type) {
    // Only a real date/time value is converted. A value that came as text is returned unchanged,
    // whatever the declared type.
    if (v.Type() == VarType::DateTime) {
        const double d = v.AsDouble();
        // Floor, not truncation, keeps the time part from going negative when the date lies before
        // the base day.
        const double days = std::floor(d);
        int64_t ms = static_cast<int64_t>(std::llround((d - days) * 86400000.0));
        // days since 1899-12-30
        int64_t z = static_cast<int64_t>(days) - 25569 + 719468;  // to days since 0000-03-01
        // An era is the 400-year cycle of the Gregorian calendar, 146097 days. Integer division
        // truncates toward zero, so a negative z is shifted first to round downward.
        const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const int64_t doe = z - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        int64_t y = yoe + era * 400;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        // Months are counted from March, which puts the leap day at the very end of the counted
        // year, so no month length depends on the year.
        const int64_t mp = (5 * doy + 2) / 153;
        const int64_t dd = doy - (153 * mp + 2) / 5 + 1;
        const int64_t mm = mp < 10 ? mp + 3 : mp - 9;
        // January and February belong to the counted year that began the March before, so the
        // calendar year is one higher.
        if (mm <= 2) ++y;
        const std::string date = Pad(static_cast<int>(y), 4) + "-" + Pad(static_cast<int>(mm), 2) + "-" +
                                 Pad(static_cast<int>(dd), 2);
        std::string time = Pad(static_cast<int>(ms / 3600000), 2) + ":" + Pad(static_cast<int>(ms / 60000 % 60), 2) +
                           ":" + Pad(static_cast<int>(ms / 1000 % 60), 2);
        // The fraction appears only when there is one, with three digits: 5 ms gives ".005".
        if (ms % 1000) time += "." + Pad(static_cast<int>(ms % 1000), 3);
        if (type == ftDate) return date;
        if (type == ftTime) return time;
        return date + " " + time;
    }
    return v.AsString();
}

// Date/time text for comparing: trailing zeros of the fraction dropped.
std::string DateKey(const Variant& v, TFieldType type) {
    // The same moment may arrive as a date/time value on one side and as text on the other.
    // Dropping the zeros makes "10:00:00.500" and "10:00:00.5" equal.
    std::string s = IsoText(v, type);
    const size_t dot = s.rfind('.');
    // The dot must come after the last colon, so a date written with dots, such as 31.12.2024, is
    // left alone.
    if (dot != std::string::npos && s.find(':') != std::string::npos && dot > s.rfind(':')) {
        while (s.size() > dot + 1 && s.back() == '0') s.pop_back();
        // When the fraction was all zeros, the dot goes as well.
        if (s.size() == dot + 1) s.pop_back();
    }
    return s;
}

// Gives the text form that CompareDecimal works on and that FldValue writes for numbers. A boolean
// becomes 1 or 0, so it can be compared with an integer column of the other side.
std::string NumberText(const Variant& v) {
    switch (v.Type()) {
        case VarType::Boolean: return v.AsBool() ? "1" : "0";
        case VarType::Integer: case VarType::Int64: return std::to_string(v.AsInt64());
        case VarType::Double: return FloatText(v.AsDouble());
        case VarType::Currency: return NormalizeDecimal(v.AsString());
        default: return NormalizeDecimal(v.AsString());
    }
}

// At least eight digits; a larger value would take more. SaveBlob keeps its offsets and lengths
// within 32 bits, so its references have a fixed width.
std::string Hex8(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%08llX", static_cast<unsigned long long>(v));
    return b;
}

// The cast to unsigned char is needed because tolower is undefined for negative char values other
// than EOF, which bytes above 127 can be. Upper does the same.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool Contains(const TStrings& list, const std::string& name) {
    for (const auto& n : list)
        if (SameText(n, name)) return true;
    return false;
}

// The list as one text with blank lines and outer blanks trimmed.
void TrimList(TStrings& list) {
    while (!list.empty() && Trimmed(list.front()).empty()) list.erase(list.begin());
    while (!list.empty() && Trimmed(list.back()).empty()) list.pop_back();
    for (auto& l : list) l = Trimmed(l);
}

}  // namespace

// NaN and infinity are refused with an exception. Whole numbers below 1e15 in size are written
// without point or exponent, so 3.0 gives "3".
std::string FloatText(double value) {
    if (std::isnan(value) || std::isinf(value)) throw Exception("A floating-point value is not a number.");
    if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<int64_t>(value));
    char b[64];
    // Gives the shortest text that reads back as the same double, independent of the locale: 0.1
    // stays "0.1".
    auto r = std::to_chars(b, b + sizeof b, value);
    return std::string(b, r.ptr);
}

// Brings equal decimals to equal text, which CompareDecimal depends on. "+007.500" loses its sign,
// then the leading zeros of "007" and the trailing zeros of "500", giving "7.5". ".5" gives "0.5",
// and an empty text gives "0".
std::string NormalizeDecimal(const std::string& text) {
    std::string t = Trimmed(text);
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.erase(0, 1);
    }
    if (t.find_first_of("eE") != std::string::npos) {
        // exponent form: through a double is the best one can do
        return FloatText((neg ? -1 : 1) * std::strtod(t.c_str(), nullptr));
    }
    const size_t dot = t.find('.');
    std::string i = t.substr(0, dot), f = dot == std::string::npos ? "" : t.substr(dot + 1);
    while (i.size() > 1 && i[0] == '0') i.erase(0, 1);
    if (i.empty()) i = "0";
    while (!f.empty() && f.back() == '0') f.pop_back();
    std::string r = f.empty() ? i : i + "." + f;
    // "-0.00" has become "0" by now and must not get its minus back, or it would sort below "0".
    if (neg && r != "0") r = "-" + r;
    return r;
}

// ---------------------------------------------------------------- side options

void TCmpTableOptions::Clear() {
    // The connection and the link to the comparer are kept; only the table and field settings are
    // emptied.
    TableName.clear();
    DBFlds.clear();
    DataFlds.clear();
    KeyFlds.clear();
    KeyFields.clear();
    DataFields.clear();
    ExcludeFields.clear();
    PkFlds.clear();
    UniqueFlds.clear();
}

// Copies the settings but not the connection or the comparer, so each side stays bound to its own.
void TCmpTableOptions::Assign(const TCmpTableOptions& s) {
    TableName = s.TableName;
    DBFlds = s.DBFlds;
    DataFlds = s.DataFlds;
    KeyFlds = s.KeyFlds;
    KeyFields = s.KeyFields;
    DataFields = s.DataFields;
    ExcludeFields = s.ExcludeFields;
    PkFlds = s.PkFlds;
    UniqueFlds = s.UniqueFlds;
}

std::string TCmpTableOptions::DatabaseName() const {
    return Connection ? Connection->ConnectionOptions->DatabaseName : std::string();
}

// Quoting depends on the engine and its server options, so without a connection the name is
// returned as it is.
std::string TCmpTableOptions::QuoteIdent(const std::string& name) const {
    if (!Connection) return name;
    return Quote_Ident(name, Connection->DatabaseType, Connection->ServerOptions);
}

// An engine may bring its own way of writing a column name, which also gets the table name. Where
// it has none, ordinary quoting applies.
std::string TCmpTableOptions::QuoteField(const std::string& name) const {
    if (Connection)
        if (const auto named = EngineDescriptor(Connection->DatabaseType).DataFieldName) return named(TableName, name);
    return QuoteIdent(name);
}

std::string TCmpTableOptions::FldsSeq(const TStrings& names) const {
    std::string r;
    for (const auto& n : names) r += (r.empty() ? "" : ", ") + QuoteField(n);
    return r;
}

// The order clause uses the key fields, or the data fields when no keys are known. The merge does
// not rely on it, as ReadRows sorts the rows again.
std::string TCmpTableOptions::SelectSQL() const {
    const TStrings& order = Comparer && !KeyFlds.empty() ? KeyFlds : DataFlds;
    const std::string orderBy = order.empty() ? "" : " Order by " + FldsSeq(order);
    if (!DataFlds.empty()) return "select " + FldsSeq(DataFlds) + "\r\nfrom " + QuoteIdent(TableName) + "\r\n" + orderBy;
    return "select *\r\n from " + QuoteIdent(TableName) + "\r\n" + orderBy;
}

// Settles which columns are compared and which identify a row. A list filled by an event handler
// comes first, then the property of this side, then the comparer's common list, and last the
// database catalogue. Returns false after reporting an error.
bool TCmpTableOptions::PrepareFields(TDBCQuery* query) {
    DBFlds.clear();
    PkFlds.clear();
    UniqueFlds.clear();
    bool ok = true;
    if (DataFlds.empty()) DataFlds = !DataFields.empty() ? DataFields : Comparer->CustomDataFields;
    if (KeyFlds.empty()) KeyFlds = !KeyFields.empty() ? KeyFields : Comparer->CustomKeyFields;
    if (ExclFlds.empty()) ExclFlds = !ExcludeFields.empty() ? ExcludeFields : Comparer->ExcludeDataFields;
    TrimList(DataFlds);
    TrimList(KeyFlds);
    TrimList(ExclFlds);
    // Remembers that the catalogue was read for the data fields, so the key step does not read it
    // a second time.
    bool read = false;
    if (DataFlds.empty()) {
        ok = GetDBFields(query) && ok;
        read = true;
        for (const auto& n : DBFlds)
            if (!Contains(ExclFlds, n)) DataFlds.push_back(n);
    }
    if (KeyFlds.empty()) {
        if (!read) ok = GetDBFields(query) && ok;
        // Key candidates are the primary key, else the chosen unique key, else all columns read.
        // The choice is made before exclusion: if every primary key column is excluded, KeyFlds
        // stays empty and is reported below, with no fall back to the unique key.
        const TStrings& src = !PkFlds.empty() ? PkFlds : !UniqueFlds.empty() ? UniqueFlds : DBFlds;
        for (const auto& n : src)
            if (!Contains(ExclFlds, n)) KeyFlds.push_back(n);
    }
    // Names from the settings have to follow the engine's lower-case rule too, not just those from
    // the catalogue.
    if (Connection && EngineDescriptor(Connection->DatabaseType).DataNameCase == ncLower) {
        for (auto& n : DataFlds) n = Lower(n);
        for (auto& n : KeyFlds) n = Lower(n);
    }
    // With no query there is no target to read, so empty lists are no error here; CompareTableData
    // then takes over the master's lists.
    if (!query) return ok;
    if (!ok) return false;
    if (DataFlds.empty()) {
        Comparer->DoErrMsg("There are no data-fields for comparison. Table: " + TableName + " Database: " +
                           DatabaseName());
        return false;
    }
    if (KeyFlds.empty()) {
        Comparer->DoErrMsg("There are no key-fields for comparison. Table: " + TableName + " Database: " +
                           DatabaseName());
        return false;
    }
    return true;
}

namespace {

// Nothing here supplies parameter values, so parameter checking is switched off before the text is
// set.
void Run(TDBCQuery& q, const std::string& sql) {
    q.Close();
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.Open();
}

// A column missing from the result reads as empty text, not as an error.
std::string Field(const TDBCQuery& q, const std::string& name) {
    const TDBCField* f = q.FieldByName(name);
    return f ? f->AsString() : std::string();
}

// Picks the first complete key: rows of (key name, column, not null) in key order.
void PickUnique(const std::vector<std::array<std::string, 3>>& rows, TStrings& unique) {
    // The rows of one key must stand together, since a change of name ends a key. For (U1, a, 0),
    // (U1, b, 1), (U2, c, 1), U1 is passed over because its column a is nullable, and the result
    // is c from U2.
    std::string current;
    TStrings cols;
    bool allNotNull = true;
    // Testing that the result is still empty makes the first suitable key win over later ones.
    auto close = [&]() {
        if (!current.empty() && allNotNull && unique.empty() && !cols.empty()) unique = cols;
    };
    for (const auto& r : rows) {
        if (r[0] != current) {
            close();
            current = r[0];
            cols.clear();
            allNotNull = true;
        }
        cols.push_back(r[1]);
        if (r[2] != "1") allNotNull = false;
    }
    // No further row follows the last key to end it, so it is closed here.
    close();
}

}  // namespace

// Hands the engine's catalogue readers what they need and reports a missing table through found,
// not through the return value. Keys are read only for a table that was found. Failures come as
// exceptions, which GetDBFields catches.
bool TCmpTableOptions::ReadColumns(TDBCQuery& q, bool& found) {
    const TEngineDescriptor& engine = EngineDescriptor(Connection->DatabaseType);
    TDataCatalogRead r(q, TableName, DBFlds, KeyFlds, PkFlds);
    r.IgnoreComputedFields = Comparer->IgnoreComputedFields;
    r.QuoteIdent = [this](const std::string& name) { return QuoteIdent(name); };
    if (engine.ReadDataColumns) engine.ReadDataColumns(r);
    found = r.Found;
    if (!found || !engine.ReadDataKeys) return true;
    // the primary key, else the first unique key of NOT NULL columns
    engine.ReadDataKeys(r);
    q.Close();
    PickUnique(r.Unique, UniqueFlds);
    return true;
}

// The qualified name is needed: a plain Run would find this method itself and not the free
// function.
void TDataCatalogRead::Run(const std::string& sql) { qx::dbc::Run(Query, sql); }

std::string TDataCatalogRead::Field(const std::string& name) const { return qx::dbc::Field(Query, name); }

// Walks an open query from its current row to the end. Rows whose isPk column is "1" extend the
// primary key; the others are kept in query order for PickUnique, so the query must sort by key
// and by column position. Names are trimmed so that padding cannot split a key.
void TDataCatalogRead::CollectKeys(const char* keyName, const char* column, const char* notNull, const char* isPk) {
    for (; !Query.GetEof(); Query.Next()) {
        const std::string col = Trimmed(Field(column));
        if (Field(isPk) == "1") PkColumns.push_back(col);
        else Unique.push_back({Trimmed(Field(keyName)), col, Field(notNull)});
    }
}

bool TDataCatalogRead::IsBlob(const TDBCField& f) { return qx::dbc::IsBlob(f); }

// Fills DBFlds and the key lists from the catalogue. A null query counts as success with nothing
// read; an exception is turned into an error message and false.
bool TCmpTableOptions::GetDBFields(TDBCQuery* query) {
    if (!query) return true;
    query->Close();
    query->GetSQL().clear();
    if (!Connection) return false;
    // The table name is changed in place to the engine's case, so the catalogue lookup and later
    // statements built from TableName use the same spelling.
    const TDataNameCase nameCase = EngineDescriptor(Connection->DatabaseType).DataNameCase;
    if (nameCase == ncLower) TableName = Lower(TableName);
    else if (nameCase == ncUpper) TableName = Upper(TableName);
    bool found = true;
    try {
        ReadColumns(*query, found);
        query->Close();
        query->GetSQL().clear();
    } catch (const std::exception& e) {
        Comparer->DoErrMsg(e.what());
        query->Close();
        query->GetSQL().clear();
        return false;
    }
    if (!found) {
        Comparer->DoErrMsg("Table: " + TableName + " not exists.\r\nDatabase: " + DatabaseName());
        return false;
    }
    // The catalogue reader gives names only, so a query that returns no rows is opened just to
    // learn the column types, and the blob columns are then taken out of DBFlds. They thus drop
    // out of the automatic data and key lists.
    if (!Comparer->IncludeBlobs) {
        try {
            query->SetParamCheck(false);
            query->SetSQL("select " + FldsSeq(DBFlds) + " from " + QuoteIdent(TableName) + " where 1 = 0");
            query->Open();
            for (const auto& f : *query->GetFields())
                if (IsBlob(f))
                    DBFlds.erase(std::remove_if(DBFlds.begin(), DBFlds.end(),
                                                [&f](const std::string& n) { return SameText(n, f.FieldName); }),
                                 DBFlds.end());
            query->Close();
            query->GetSQL().clear();
        } catch (const std::exception& e) {
            // The SQL text is added to the message because the failing statement was built here
            // and is not visible elsewhere.
            Comparer->DoErrMsg(std::string(e.what()) + "\r\n" + JoinLines(query->GetSQL(), "\r\n"));
            return false;
        }
    }
    Comparer->DoLogNextLine(TableName + ": " + JoinLines(DBFlds, " "));
    return true;
}

// ---------------------------------------------------------------- comparer

TTableDataComparer::TTableDataComparer() {
    // The default files lie in the directory that is current when the object is created; a later
    // change of directory does not move them.
    ScriptFileName = (std::filesystem::current_path() / "Result.SQL").string();
    BlobFileName = (std::filesystem::current_path() / "Result.LOB").string();
}

// The setters withdraw this object's free notifications, so a connection that lives longer does
// not notify a destroyed comparer.
TTableDataComparer::~TTableDataComparer() {
    SetDBCConnectionMaster(nullptr);
    SetDBCConnectionTarget(nullptr);
    SetSQLExec(nullptr);
}

// The blob file follows the script: "out/diff.sql" gives "out/diff.LOB". This replaces any earlier
// BlobFileName, and an empty script name empties both.
void TTableDataComparer::SetScriptFileName(const std::string& v) {
    ScriptFileName = v;
    BlobFileName = v.empty() ? std::string() : std::filesystem::path(v).replace_extension(".LOB").string();
}

// The connection is not owned. The old one is unregistered before the pointer changes, and
// TableOptionsMaster gets the same pointer, so the two must be changed together.
void TTableDataComparer::SetDBCConnectionMaster(TDBCCustomConnection* v) {
    if (master_) master_->RemoveFreeNotification(this);
    master_ = v;
    if (master_) master_->FreeNotification(this);
    TableOptionsMaster.Connection = v;
}

void TTableDataComparer::SetDBCConnectionTarget(TDBCCustomConnection* v) {
    if (target_) target_->RemoveFreeNotification(this);
    target_ = v;
    if (target_) target_->FreeNotification(this);
    TableOptionsTarget.Connection = v;
}

void TTableDataComparer::SetSQLExec(TCustomSQLExec* v) {
    if (exec_) exec_->RemoveFreeNotification(this);
    exec_ = v;
    if (exec_) exec_->FreeNotification(this);
}

// Drops the pointers to a component that is being destroyed. The tests are separate, not
// alternatives, because one connection may serve as both master and target.
void TTableDataComparer::Notification(TDbcComponent* component, TOperation operation) {
    TDbcComponent::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == master_) {
        master_ = nullptr;
        TableOptionsMaster.Connection = nullptr;
    }
    if (component == target_) {
        target_ = nullptr;
        TableOptionsTarget.Connection = nullptr;
    }
    if (component == exec_) exec_ = nullptr;
}

// Statements are written in the dialect of the target, and in that of the master when there is no
// target.
TDatabaseType TTableDataComparer::GetDatabaseType() const {
    if (target_) return target_->DatabaseType;
    if (master_) return master_->DatabaseType;
    return dbAbstract;
}

void TTableDataComparer::DoLogNextLine(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
    MsgManager.AddMsg(text, mt_Inf);
}

// Each call makes CompareData return false, even when the comparison itself goes on. Without a
// handler the text is shown to the user; the message list gets it without the prefix.
void TTableDataComparer::DoErrMsg(const std::string& text) {
    ++ErrorCount;
    if (OnErrorMessage) OnErrorMessage(this, "Error: " + text);
    else ShowMessage("Error: " + text);
    MsgManager.AddMsg(text, mt_Err);
}

// Returns true when the run had no errors; differences between the tables are not errors and are
// read from the counters. Counters, messages and failure flags are reset first, so the object can
// be used again.
bool TTableDataComparer::CompareData() {
    InsertedCount = UpdatedCount = DeletedCount = EqualCount = ErrorCount = 0;
    BlobError = false;
    immediateFailed_ = false;
    MsgManager.Clear();
    for (TCmpTableOptions* o : {&TableOptionsMaster, &TableOptionsTarget}) {
        o->DBFlds.clear();
        o->PkFlds.clear();
        o->UniqueFlds.clear();
    }
    if (exec_) exec_->Clear();
    auto mismatch = [this](const char* what, const char* prop) {
        DoErrMsg(std::string("The number of ") + what + " fields in Master and Target do not match.\r\n" +
                 "Please correct: TableOptionsMaster." + prop + ", TableOptionsTarget." + prop + " properties.");
        return false;
    };
    if (!master_) {
        DoErrMsg("TTableDataComparer: Master connection not assigned...");
        return false;
    }
    // A target is optional only while no target table is named. Without one, every master row is
    // treated as new.
    if (!TableNameTarget.empty() && !target_) {
        DoErrMsg("TTableDataComparer: Target connection not assigned...");
        return false;
    }
    // Master and target fields are paired by position, so lists of different length cannot be
    // matched.
    if (TableOptionsMaster.DataFields.size() != TableOptionsTarget.DataFields.size())
        return mismatch("data", "DataFields");
    if (TableOptionsMaster.KeyFields.size() != TableOptionsTarget.KeyFields.size())
        return mismatch("key", "KeyFields");
    if (TableOptionsMaster.ExcludeFields.size() != TableOptionsTarget.ExcludeFields.size())
        return mismatch("exclude", "ExcludeFields");
    // Remembered so that a connection that was open before the call is left open afterwards.
    const bool targetWas = target_ && target_->GetConnected();
    const bool masterWas = master_->GetConnected();
    try {
        if (target_) {
            if (!target_->GetConnected()) {
                DoLogNextLine("Connecting to target-database...: " + target_->ConnectionOptions->DatabaseName);
                target_->SetConnected(true);
                if (!target_->GetConnected()) throw Exception("Cannot connect to the target database.");
                DoLogNextLine("Connecting: Successfull...");
            }
            // One query reads the target rows; the other runs the changes when UpdateImmediately
            // is set.
            queryTarget_ = target_->CreateQuery();
            queryExec_ = target_->CreateQuery();
            if (!queryTarget_ || !queryExec_) throw Exception("The target connection gives no query.");
        }
        if (!master_->GetConnected()) {
            DoLogNextLine("Connecting to master-database...: " + master_->ConnectionOptions->DatabaseName);
            master_->SetConnected(true);
            if (!master_->GetConnected()) throw Exception("Cannot connect to the master database.");
            DoLogNextLine("Connecting: Successfull...");
        }
        queryMaster_ = master_->CreateQuery();
        if (!queryMaster_) throw Exception("The master connection gives no query.");
    } catch (const std::exception& e) {
        DoErrMsg(e.what());
        queryMaster_.reset();
        queryTarget_.reset();
        queryExec_.reset();
        return false;
    }
    CompareTableData();
    try {
        if (target_ && !targetWas) {
            target_->SetConnected(false);
            DoLogNextLine("Disconnecting from target database: Ok.");
        }
        // The second test matters when master and target are one connection: it has then already
        // been closed above.
        if (!masterWas && master_->GetConnected()) {
            master_->SetConnected(false);
            DoLogNextLine("Disconnecting from master database: Ok.");
        }
    } catch (const std::exception& e) {
        DoErrMsg(e.what());
    }
    if (ErrorCount != 0) DoLogNextLine("Errors: " + std::to_string(ErrorCount));
    queryMaster_.reset();
    queryTarget_.reset();
    queryExec_.reset();
    return ErrorCount == 0;
}

void TTableDataComparer::CompareTableData() {
    // The options handed on describe the side the statements are meant for: the target, or the
    // master when it is alone.
    TDBCCustomConnection* c = target_ ? target_ : master_;
    ConnectionOptions.Assign(*c->ConnectionOptions);
    ServerOptions.Assign(c->ServerOptions);
    // Only a TSQLExec has these settings; another kind of executor just receives the statements.
    if (auto* e = dynamic_cast<TSQLExec*>(exec_)) {
        e->ConnectionOptions->Assign(ConnectionOptions);
        e->ServerOptions.Assign(ServerOptions);
        e->ScriptFileName = ScriptFileName;
        e->BlobFileName = BlobFileName;
    }
    TCmpTableOptions& m = TableOptionsMaster;
    TCmpTableOptions& t = TableOptionsTarget;
    // PrepareFields fills a list only when it is empty, so leftovers would pass for a choice made
    // by the event handlers. For the same reason the handlers below must run before it.
    for (TCmpTableOptions* o : {&m, &t}) {
        o->DataFlds.clear();
        o->KeyFlds.clear();
        o->ExclFlds.clear();
    }
    m.TableName = TableNameMaster;
    t.TableName = TableNameTarget;
    if (OnGetDataFields) OnGetDataFields(this, m.DataFlds, t.DataFlds);
    if (OnGetKeyFields) OnGetKeyFields(this, m.KeyFlds, t.KeyFlds);
    if (OnGetExcludeFields) OnGetExcludeFields(this, m.ExclFlds, t.ExclFlds);
    bool ok = t.PrepareFields(queryTarget_.get());
    if (ok) ok = m.PrepareFields(queryMaster_.get());
    if (ok) {
        // Without a target the script is written for a table with the master's name and columns.
        if (!queryTarget_) {
            t.TableName = m.TableName;
            t.DataFlds = m.DataFlds;
            t.KeyFlds = m.KeyFlds;
        }
        // Opening truncates the file, so this waits until the field lists are settled and no error
        // has been recorded; an earlier script then survives a failed preparation. Binary mode
        // keeps the line ends as written.
        if (!MsgManager.GetIsErr() && !ScriptFileName.empty() && ScriptOptions.GenerateScript) {
            script_ = std::make_unique<std::ofstream>(ScriptFileName, std::ios::binary | std::ios::trunc);
            if (!*script_) {
                script_.reset();
                DoErrMsg("Cannot create the script file " + ScriptFileName + ".");
            }
        }
        // Asked again because creating the script file may just have failed.
        if (!MsgManager.GetIsErr()) {
            try {
                Compare();
            } catch (const std::exception& e) {
                DoErrMsg(e.what());
            }
        }
    }
    // Closes both files, also after an exception in Compare, which was caught above.
    script_.reset();
    blob_.reset();
    for (TCmpTableOptions* o : {&m, &t}) {
        o->DataFlds.clear();
        o->KeyFlds.clear();
        o->ExclFlds.clear();
    }
}

// A handler replaces both statements. Its result must still contain all key and data fields under
// their names, as ReadRows looks them up and throws when one is missing.
void TTableDataComparer::DoGetSelectSQL(TStrings& m, TStrings& t) {
    if (OnGetSelectSQL) {
        OnGetSelectSQL(this, m, t);
        return;
    }
    m = SplitLines(TableOptionsMaster.SelectSQL());
    t = SplitLines(TableOptionsTarget.SelectSQL());
}

// Negative means the first value sorts before the second. The same order serves for sorting and
// for merging, so it must be consistent. That binds a handler too, and while rows are sorted it
// gets two fields of the same side.
int TTableDataComparer::CompareFields(const TDBCField& m, const TDBCField& t) const {
    if (OnCompareFields) return OnCompareFields(const_cast<TTableDataComparer*>(this), m, t);
    const bool mn = m.IsNull(), tn = t.IsNull();
    if (mn && tn) return 0;
    // Nulls sort after all other values, on both sides alike, whatever the server's own rule is.
    if (mn) return 1;
    if (tn) return -1;
    const Kind km = KindOf(m), kt = KindOf(t);
    // One blob is enough to compare both as bytes. Size decides first, which is cheap; the order
    // needs only to be consistent, not alphabetical.
    if (km == Kind::Blob || kt == Kind::Blob) {
        const Bytes a = BlobBytes(m), b = BlobBytes(t);
        if (a.size() != b.size()) return a.size() > b.size() ? 1 : -1;
        return a == b ? 0 : (a < b ? -1 : 1);
    }
    if (Numeric(km) && Numeric(kt)) {
        // When one side is a float the other is brought to double as well, so integer 2 equals
        // float 2.0.
        if (km == Kind::Float || kt == Kind::Float) {
            const double a = m.Value.AsDouble(), b = t.Value.AsDouble();
            return a < b ? -1 : a > b ? 1 : 0;
        }
        // Two exact numbers are compared by their digits. As doubles, 9007199254740993 and
        // 9007199254740992 would come out equal.
        const int r = CompareDecimal(NumberText(m.Value), NumberText(t.Value));
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    // ISO text puts the largest unit first and pads each part, so text order is time order.
    if (km == Kind::Date && kt == Kind::Date) {
        const std::string a = DateKey(m.Value, m.DataType), b = DateKey(t.Value, t.DataType);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    // Everything left, including pairs of different kinds, is compared as text by character codes
    // and not by a database collation.
    std::string a = m.AsString(), b = t.AsString();
    if (TrimCharFields) {
        a = Trimmed(a);
        b = Trimmed(b);
    }
    const int r = a.compare(b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The first key field that differs decides. The two index lists allow the key columns to stand at
// different positions in the two rows. Blob keys are passed over unless CompareBlobs is set.
int TTableDataComparer::CompareKeys(const TRow& a, const std::vector<int>& ai, const TRow& b,
                                    const std::vector<int>& bi) const {
    for (size_t i = 0; i < ai.size() && i < bi.size(); ++i) {
        const TDBCField& x = a[ai[i]];
        if (IsBlob(x) && !CompareBlobs) continue;
        if (const int r = CompareFields(x, b[bi[i]])) return r;
    }
    return 0;
}

// Loads the whole table into memory and sorts it by key. Also finds where each key and data field
// stands in a row, in the order of the side's lists. Returns false when a key is repeated.
bool TTableDataComparer::ReadRows(TDBCQuery& q, const TCmpTableOptions& side, std::vector<TRow>& rows,
                                  std::vector<int>& keyIdx, std::vector<int>& dataIdx) {
    q.SetParamCheck(false);
    q.Open();
    const auto* fields = q.GetFields();
    auto index = [&](const std::string& n) {
        for (size_t i = 0; fields && i < fields->size(); ++i)
            if (SameText((*fields)[i].FieldName, n)) return static_cast<int>(i);
        throw Exception("Field not found: " + n + " (table " + side.TableName + ").");
    };
    keyIdx.clear();
    dataIdx.clear();
    for (const auto& n : side.KeyFlds) keyIdx.push_back(index(n));
    for (const auto& n : side.DataFlds) dataIdx.push_back(index(n));
    // The row is copied, since the query moves on to the next one.
    for (; !q.GetEof(); q.Next()) rows.push_back(*q.GetFields());
    q.Close();
    // Sorted again here because server order can differ in collation and in the place of nulls,
    // while the merge needs both sides in the order of CompareKeys.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const TRow& x, const TRow& y) { return CompareKeys(x, keyIdx, y, keyIdx) < 0; });
    // After sorting, equal keys are neighbours, so comparing each row with the one before finds
    // them all. A repeated key would pair rows arbitrarily, and a WHERE on it would hit several
    // rows.
    for (size_t i = 1; i < rows.size(); ++i)
        if (CompareKeys(rows[i - 1], keyIdx, rows[i], keyIdx) == 0) {
            std::string k;
            for (int x : keyIdx) k += (k.empty() ? "" : ", ") + rows[i][x].AsString();
            DoErrMsg("The key (" + JoinLines(side.KeyFlds, ", ") + ") = (" + k + ") is repeated in table " +
                     side.TableName + ": the table is not compared.");
            return false;
        }
    return true;
}

void TTableDataComparer::DoProgress() {
    if (OnProgressUpdateMaster) OnProgressUpdateMaster(this, RecNoMaster, RecCountMaster);
    if (OnProgressUpdateTarget) OnProgressUpdateTarget(this, RecNoTarget, RecCountTarget);
}

void TTableDataComparer::Compare() {
    TCmpTableOptions& m = TableOptionsMaster;
    TCmpTableOptions& t = TableOptionsTarget;
    // The real counts are known only after reading, so progress starts as 0 of 1.
    RecCountMaster = RecCountTarget = 1;
    RecNoMaster = RecNoTarget = 0;
    DoProgress();
    TStrings sm, st;
    DoGetSelectSQL(sm, st);
    if (!OnGetSelectSQL) {
        DoLogNextLine("Select-SQL for master table:\r\n" + JoinLines(sm, "\r\n"));
        if (queryTarget_) DoLogNextLine("Select-SQL for target table:\r\n" + JoinLines(st, "\r\n"));
    }
    std::vector<TRow> rm, rt;
    std::vector<int> km, dm, kt, dt;
    queryMaster_->GetSQL() = sm;
    if (!ReadRows(*queryMaster_, m, rm, km, dm)) return;
    if (queryTarget_) {
        queryTarget_->GetSQL() = st;
        if (!ReadRows(*queryTarget_, t, rt, kt, dt)) return;
    } else {
        // The field lists were copied from the master, so the positions are the same too.
        kt = km;
        dt = dm;
    }
    // keys of kinds that cannot be compared would pair the wrong rows
    if (!rm.empty() && !rt.empty())
        for (size_t i = 0; i < km.size() && i < kt.size(); ++i) {
            // Kinds are judged by the first row of each side, so this is done only when both have
            // rows. Number goes with Float and Unknown with anything; Text against Number, for
            // example, is refused.
            const Kind a = KindOf(rm[0][km[i]]), b = KindOf(rt[0][kt[i]]);
            const bool ok = a == b || (Numeric(a) && Numeric(b)) || a == Kind::Unknown || b == Kind::Unknown;
            if (!ok) {
                DoErrMsg("The key fields " + m.KeyFlds[i] + " and " + t.KeyFlds[i] +
                         " hold values that cannot be compared: the table is not compared.");
                return;
            }
        }
    RecCountMaster = static_cast<int>(rm.size());
    RecCountTarget = static_cast<int>(rt.size());
    HasBlobFields = false;
    // Judged by the first master row, and before MakeConnectString, which needs it to decide on
    // the SET BLOBFILE line.
    if (IncludeBlobs && !rm.empty())
        for (const auto& f : rm[0])
            if (IsBlob(f)) HasBlobFields = true;
    // One transaction spans all changes, so they can be taken back together if any statement
    // fails.
    if (UpdateImmediately && target_ && !target_->InTransaction()) target_->StartTransaction();
    MakeConnectString();
    const TDatabaseType engine = GetDatabaseType();
    (void)engine;
    // The shorter list limits the pairs, so neither index list is read past its end.
    const size_t dataCount = std::min(dm.size(), dt.size());
    size_t im = 0, it = 0;
    // Values come from the master row and column names from the target's list, matched by
    // position. FldValue may leave blobs in pending_, so the statement that uses them has to be
    // added before the next one is built.
    auto insert = [&](const TRow& row) {
        if (!(AllowedOperations & DcOp(dcopInsert))) return;
        std::string values;
        for (int x : dm) values += (values.empty() ? "" : ", ") + FldValue(row[x], true);
        const std::string cols = t.FldsSeq(t.DataFlds);
        if (cols.empty()) return;
        ++InsertedCount;
        DoAddResultSQL("INSERT INTO " + t.QuoteIdent(t.TableName) + " (" + cols + ")\r\nVALUES(" + values + ")",
                       stInsert, t.TableName, dboTable, odbInsert);
    };
    // The WHERE is built from the target row itself, so it names the key as the target holds it.
    auto remove = [&](const TRow& row) {
        if (!(AllowedOperations & DcOp(dcopDelete))) return;
        ++DeletedCount;
        DoAddResultSQL("DELETE FROM " + t.QuoteIdent(TableNameTarget) + " WHERE " + WhereSeq(row, kt, t), stDelete,
                       TableNameTarget, dboTable, odbDelete);
    };
    auto changed = [&](const TRow& a, const TRow& b) {
        for (size_t i = 0; i < dataCount; ++i) {
            const TDBCField& x = a[dm[i]];
            if (IsBlob(x) && !CompareBlobs) continue;
            if (CompareFields(x, b[dt[i]]) != 0) return true;
        }
        return false;
    };
    // Sets only the columns that differ, with the master's values, and finds the row by the
    // target's key values.
    auto update = [&](const TRow& a, const TRow& b) {
        if (!(AllowedOperations & DcOp(dcopUpdate))) return;
        std::string set;
        for (size_t i = 0; i < dataCount; ++i)
            if (CompareFields(a[dm[i]], b[dt[i]]) != 0)
                set += (set.empty() ? "" : ",") + std::string("\r\n") + t.QuoteIdent(t.DataFlds[i]) + "=" +
                       FldValue(a[dm[i]], true);
        if (set.empty()) return;
        ++UpdatedCount;
        DoAddResultSQL("UPDATE " + t.QuoteIdent(TableNameTarget) + " SET " + set + "\r\nWHERE " + WhereSeq(b, kt, t),
                       stUpdate, TableNameTarget, dboTable, odbUpdate);
    };
    // Merge of two lists in the same order. With master keys 1, 2, 4 and target keys 2, 3, 4: 1 is
    // inserted, 2 is compared, 3 is deleted, 4 is compared. Only the side with the smaller key
    // moves on.
    while (im < rm.size() && it < rt.size()) {
        RecNoMaster = static_cast<int>(im + 1);
        RecNoTarget = static_cast<int>(it + 1);
        DoProgress();
        const int c = CompareKeys(rm[im], km, rt[it], kt);
        if (c < 0) {
            insert(rm[im++]);
        } else if (c > 0) {
            remove(rt[it++]);
        } else {
            if (changed(rm[im], rt[it])) update(rm[im], rt[it]);
            else ++EqualCount;
            ++im;
            ++it;
        }
    }
    // At most one side has rows left. Without a target the loop above never runs and all master
    // rows are inserted here.
    for (; im < rm.size(); ++im) insert(rm[im]);
    for (; it < rt.size(); ++it) remove(rt[it]);
    RecNoMaster = RecCountMaster;
    RecNoTarget = RecCountTarget;
    DoProgress();
    if (UpdateImmediately && target_ && target_->InTransaction()) {
        // One failed statement undoes all of them, so the target is not left half changed.
        if (immediateFailed_) {
            target_->Rollback();
            DoLogNextLine("A statement failed: every change of this comparison is rolled back.");
        } else {
            target_->Commit();
        }
    }
    // The counts are raised when a statement is built, so statements refused by the handler or
    // rolled back are included. Operations that are not allowed are not counted.
    DoLogNextLine("Equal: " + std::to_string(EqualCount) + ", Inserted: " + std::to_string(InsertedCount) +
                  ", Updated: " + std::to_string(UpdatedCount) + ", Deleted: " + std::to_string(DeletedCount) +
                  ", All: " + std::to_string(EqualCount + InsertedCount + UpdatedCount + DeletedCount) + ".");
}

// Joins the conditions with "and". Null needs "is Null", because "= Null" is never true in SQL;
// blob keys are left out of the condition.
std::string TTableDataComparer::WhereSeq(const TRow& row, const std::vector<int>& keyIdx, const TCmpTableOptions& side) {
    std::string r;
    for (size_t i = 0; i < keyIdx.size() && i < side.KeyFlds.size(); ++i) {
        const TDBCField& f = row[keyIdx[i]];
        if (IsBlob(f)) continue;
        std::string c = side.QuoteField(side.KeyFlds[i]);
        c += f.IsNull() ? " is Null" : " = " + FldValue(f, false);
        r += (r.empty() ? "" : " and ") + c;
    }
    return r;
}

// Gives the SQL text for one value. Null and blobs are settled first, so the switch sees only
// values that can be written in place.
std::string TTableDataComparer::FldValue(const TDBCField& f, bool master) {
    const TDatabaseType engine = GetDatabaseType();
    std::string r;
    if (f.IsNull()) {
        r = "Null";
    } else if (IsBlob(f)) {
        r = SaveBlob(f);
    } else {
        switch (KindOf(f)) {
            case Kind::Text: {
                // Trimmed by the same option as in CompareFields, so the value written is the one
                // that was compared. GUID text stays as it is.
                std::string s = f.AsString();
                if (TrimCharFields && f.DataType != ftGuid) s = Trimmed(s);
                r = ScriptQuotedStr(s, engine);
                break;
            }
            case Kind::Float:
                r = FloatText(f.Value.AsDouble());
                break;
            case Kind::Number:
                if (f.DataType == ftBoolean || f.Value.Type() == VarType::Boolean) {
                    // A boolean held as text is false only for "0" and "false"; any other text is
                    // true.
                    const bool b = f.Value.Type() == VarType::String ? f.AsString() != "0" && f.AsString() != "false"
                                                                     : f.Value.AsInt64() != 0;
                    r = EngineDescriptor(engine).BooleanWords ? (b ? "TRUE" : "FALSE") : (b ? "-1" : "0");
                } else {
                    r = NumberText(f.Value);
                }
                break;
            case Kind::Date: {
                std::string s = IsoText(f.Value, f.DataType);
                // fractions of a second: as many as the column keeps (Firebird keeps four)
                const size_t dot = s.rfind('.');
                if (dot != std::string::npos && dot > s.rfind(':') && s.find(':') != std::string::npos) {
                    // Digits are cut, not rounded, and never added: with two digits kept,
                    // "10:00:00.123" becomes "10:00:00.12". A setting of zero means no limit.
                    size_t keep = s.size() - dot - 1;
                    if (const int kept = EngineDescriptor(engine).SecondFractions; kept > 0)
                        keep = std::min<size_t>(keep, static_cast<size_t>(kept));
                    s = s.substr(0, dot + 1 + keep);
                }
                r = QuotedStr(s);
                break;
            }
            default:
                r = ScriptQuotedStr(f.AsString(), engine);
        }
    }
    // The handler gets the finished SQL text, quotes included. WHERE values are passed with master
    // false, so a handler cannot change which row is hit.
    if (master && OnGetDataValue) OnGetDataValue(this, f, r);
    return r;
}

// Returns what stands for the blob in the statement: a parameter such as ":B1" when no script is
// made, else a reference into the blob file. After one failure the remaining blobs of the run
// become Null, so the error is reported once.
std::string TTableDataComparer::SaveBlob(const TDBCField& f) {
    if (f.IsNull() || BlobError) return "Null";
    const Bytes data = BlobBytes(f);
    if (!ScriptOptions.GenerateScript) {
        // DoAddResultSQL empties pending_ for each statement, so numbering starts again at B1.
        const std::string name = "B" + std::to_string(pending_.size() + 1);
        pending_[name] = Variant(data);
        return ":" + name;
    }
    if (BlobFileName.empty()) {
        DoErrMsg("BlobFileName is not specified. Cann't save BLOBs.");
        BlobError = true;
        return "Null";
    }
    // The file is created at the first blob, so a run without blobs leaves an existing file
    // untouched.
    if (!blob_) {
        blob_ = std::make_unique<std::ofstream>(BlobFileName, std::ios::binary | std::ios::trunc);
        blobSize_ = 0;
        if (!*blob_) {
            blob_.reset();
            DoErrMsg("Cannot create the blob file " + BlobFileName + ".");
            BlobError = true;
            return "Null";
        }
    }
    const TDatabaseType engine = GetDatabaseType();
    if (data.empty() && EngineDescriptor(engine).EmptyBlobIsNull) return "Null";
    // Offset and length are written with eight hex digits each, which end at this limit. The
    // exception ends the comparison and is reported by CompareTableData.
    if (blobSize_ + data.size() > 0xFFFFFFFFull)
        throw Exception("The blob file " + BlobFileName + " would pass 4 GiB: the comparison stops.");
    const uint64_t offset = blobSize_;
    blob_->write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Flushing brings a full disk or similar failure to light now, before a reference to missing
    // bytes is returned.
    blob_->flush();
    if (!*blob_) {
        DoErrMsg("Cannot write the blob file " + BlobFileName + ".");
        BlobError = true;
        blob_.reset();
        return "Null";
    }
    blobSize_ += data.size();
    // A first blob of 16 bytes gives ":h00000000_00000010", and a following one of 5 bytes
    // ":h00000010_00000005".
    return ":h" + Hex8(offset) + "_" + Hex8(data.size());
}

// Writes the engine's opening lines and the name of the blob file. It must run before the first
// data statement, whose references depend on that file.
void TTableDataComparer::MakeConnectString() {
    const TDatabaseType engine = GetDatabaseType();
    auto add = [this](const std::string& sql, TStatType type, const std::string& obj = {}) {
        DoAddResultSQL(sql, type, obj, dboUnknown, odbUnknown);
    };
    if (const auto lines = EngineDescriptor(engine).DataScriptHead)
        for (const auto& [sql, type] : lines(*this)) add(sql, type);
    if (HasBlobFields && !BlobFileName.empty()) {
        const std::filesystem::path b(BlobFileName), s(ScriptFileName);
        // When both files lie in one directory only the bare name is written, so they can be moved
        // together.
        const std::string name = b.parent_path() == s.parent_path() ? b.filename().string() : b.string();
        DoAddResultSQL("SET BLOBFILE " + QuotedStr(name), stSetBlobFile, BlobFileName, dboUnknown, odbUnknown);
    }
}

// The single way out for statements. The handler is asked first, then the statement is run on the
// target if wanted, then it is added to the script.
void TTableDataComparer::DoAddResultSQL(const std::string& sql, TStatType statType, const std::string& objName,
                                        TDbObject objType, TDbOperation op) {
    bool accept = true;
    if (OnAddResultSQL) OnAddResultSQL(this, accept, sql, statType, objName, objType, op);
    // The blobs are taken over before the answer is looked at. Otherwise those of a refused
    // statement would stay and shift the numbering of the next one.
    std::map<std::string, Variant> params;
    params.swap(pending_);
    if (!accept) return;
    // The opening lines are for the script only and are not run on the target.
    const bool data = statType == stInsert || statType == stUpdate || statType == stDelete;
    if (UpdateImmediately && data && queryExec_) {
        try {
            queryExec_->Close();
            // Unlike in the reading queries, parameters must be recognised here, since blobs
            // arrive as ":B1" and so on.
            queryExec_->SetParamCheck(true);
            queryExec_->SetSQL(sql);
            if (TDBCParams* ps = queryExec_->GetParams())
                for (int i = 0; i < ps->Count(); ++i) {
                    auto itp = params.find((*ps)[i].Name);
                    // A parameter without a waiting blob must not run unset; the exception is
                    // handled below like a failed statement.
                    if (itp == params.end()) throw Exception("Field not assigned (TTableDataComparer.DoAddResultSQL)");
                    (*ps)[i].Value = itp->second;
                }
            if (BeforeOpen) BeforeOpen(queryExec_.get());
            queryExec_->ExecSQL();
            queryExec_->Close();
            queryExec_->GetSQL().clear();
        } catch (const std::exception& e) {
            queryExec_->Close();
            queryExec_->GetSQL().clear();
            // The comparison goes on, so all failing statements are reported; the flag makes
            // Compare roll back at the end.
            immediateFailed_ = true;
            DoErrMsg(e.what());
        }
    }
    if (ScriptOptions.GenerateScript) {
        // The executor gets the bare statement; the semicolon that ends it is added only in the
        // file.
        if (exec_) exec_->Add(sql, statType, objName, objType, op, "", "");
        if (script_) *script_ << sql << ";\r\n";
    }
}

}  // namespace qx::dbc
