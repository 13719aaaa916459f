/*
 * Reads the system tables of a Firebird database and rebuilds its structure in the model by way of
 * a script. ExtractDatabase connects, Probe finds out which catalogue columns the server has,
 * ReadAll turns catalogue rows into DDL text in Script_, and TIbExParser parses that text into the
 * model. The reading methods share a TCatalogue, whose lists hold statements back until the
 * objects they need have been written. Probe has to run first, since its flags shape the later
 * SELECTs. Packages, database triggers and DDL triggers are kept in Unread instead of the script.
 */
#include "dbcIBDatabaseExtract.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "dbcCompObj.h"
#include "dbcIBQuote.h"
#include "dbcIbExParser.h"
#include "qxException.h"

namespace qx::dbc {

namespace {

using Row = std::unordered_map<std::string, TDBCField>;

// Quotes a name for the script. The version and the last argument are fixed, so quoting does not
// follow the options of the connected database.
std::string Q(const std::string& name) { return IBQuoteIdent(name, st_FireBird_2x, 3); }

// Makes a string literal by doubling each quote: O'Brien becomes 'O''Brien'. Descriptions,
// messages and file names go through here, or a quote in them would end the literal early.
std::string Lit(const std::string& text) {
    std::string r = "'";
    for (char c : text) {
        r += c;
        if (c == '\'') r += '\'';
    }
    return r + "'";
}

// Runs one SELECT and copies its whole result into memory, so rows stay usable after the query is
// closed and further queries can run while a caller loops over them.
struct Reader {
    TDBCCustomConnection* con;
    std::vector<Row> Rows(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& params = {}) {
        auto q = con->CreateQuery();
        q->SetSQL(sql);
        for (const auto& [n, v] : params) q->ParamByName(n)->Value = v;
        q->Open();
        std::vector<Row> r;
        for (; !q->GetEof(); q->Next()) {
            Row row;
            // Fields are keyed by upper-case name or alias, so lookups must use upper case. Two
            // columns with the same name would leave only the later one, which is why the joins
            // give their columns distinct aliases.
            for (const auto& f : *q->GetFields()) row[UpperCase(f.FieldName)] = f;
            r.push_back(std::move(row));
        }
        q->Close();
        return r;
    }
};

// Trimmed text of a column, used for names and other short values. System tables pad names with
// blanks, and an untrimmed name would match neither the map keys nor the name comparisons. A
// column the query did not return gives an empty text.
std::string S(const Row& r, const std::string& name) {
    auto it = r.find(name);
    return it == r.end() ? std::string() : Trim(it->second.AsString());
}
// Text as stored (sources keep their inner layout), trailing blanks off.
std::string Src(const Row& r, const std::string& name) {
    auto it = r.find(name);
    if (it == r.end() || it->second.IsNull()) return {};
    std::string s = it->second.AsString();
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Line ends are reduced to a single line feed: "AS\r\nBEGIN" is kept as "AS\nBEGIN", so
        // sources that differ only in carriage returns read the same.
        if (s[i] == '\r') continue;
        out += s[i];
    }
    return Trim(out);
}
// Text exactly as stored: leading and trailing blanks are part of it.
std::string Raw(const Row& r, const std::string& name) {
    auto it = r.find(name);
    return it == r.end() || it->second.IsNull() ? std::string() : it->second.AsString();
}
// Number of a column, 0 when the query did not return it. Where 0 and NULL mean different things,
// callers ask Null first.
int64_t I(const Row& r, const std::string& name) {
    auto it = r.find(name);
    return it == r.end() ? 0 : it->second.AsInteger();
}
// A column the query did not return counts as NULL, the same as a stored NULL.
bool Null(const Row& r, const std::string& name) {
    auto it = r.find(name);
    return it == r.end() || it->second.IsNull();
}

// The type of a catalogue field (RDB$FIELDS row, columns prefixed F_); dims: an
// array's bounds ("[1:5]"), written before the character set.
std::string TypeText(const Row& f, const std::string& dbCharSet, bool withCharSet = true,
                     const std::string& dims = std::string()) {
    // Builds the type from the F_ columns, so each query whose rows come here must use those
    // aliases. Precision is the one value that may be adjusted below.
    const int64_t type = I(f, "F_TYPE"), sub = I(f, "F_SUB_TYPE"), scale = I(f, "F_SCALE");
    int64_t prec = I(f, "F_PRECISION");
    // Exact numerics are stored as a scaled SMALLINT (7), INTEGER (8), BIGINT (16) or, in dialect
    // 1, DOUBLE PRECISION (27). Sub type 1 or 2 or a negative scale tells them from plain numbers.
    const bool intStorage = type == 7 || type == 8 || type == 16 || type == 27;
    if (intStorage && (sub == 1 || sub == 2 || scale < 0)) {
        // Without a stored precision the largest one for the storage type is used. The catalogue
        // keeps the scale negative, so an INTEGER with scale -2 and no precision reads as
        // NUMERIC(9, 2).
        if (prec <= 0) prec = type == 7 ? 4 : type == 8 ? 9 : type == 27 ? 15 : 18;
        return std::string(sub == 2 ? "DECIMAL(" : "NUMERIC(") + std::to_string(prec) + ", " + std::to_string(-scale) +
               ")" + dims;
    }
    std::string cs;
    const std::string set = S(f, "F_CHARSET");
    // The character set is written only where it differs from the database's own. With an empty
    // dbCharSet each named set is written.
    if (withCharSet && !set.empty() && !SameText(set, dbCharSet)) cs = " CHARACTER SET " + set;
    switch (type) {
        case 7: return "SMALLINT" + dims;
        case 8: return "INTEGER" + dims;
        case 16: return "BIGINT" + dims;
        case 10: return "FLOAT" + dims;
        case 27: return "DOUBLE PRECISION" + dims;
        case 12: return "DATE" + dims;
        case 13: return "TIME" + dims;
        case 35: return "TIMESTAMP" + dims;
        case 23: return "BOOLEAN" + dims;
        case 14:
            // The length in characters is preferred, as F_LENGTH counts bytes: a UTF8 CHAR(10) has
            // 10 characters but 40 bytes. F_LENGTH serves only when the character length is
            // missing or 0.
            return "CHAR(" + std::to_string(I(f, "F_CHAR_LENGTH") ? I(f, "F_CHAR_LENGTH") : I(f, "F_LENGTH")) + ")" +
                   dims + cs;
        case 37:
            return "VARCHAR(" + std::to_string(I(f, "F_CHAR_LENGTH") ? I(f, "F_CHAR_LENGTH") : I(f, "F_LENGTH")) + ")" +
                   dims + cs;
        case 40: return "CSTRING(" + std::to_string(I(f, "F_LENGTH")) + ")" + dims + cs;
        case 261: {
            std::string t = "BLOB SUB_TYPE " + std::to_string(sub);
            // A segment size of 80 or none at all is left out of the text; another size is spelled
            // out. Only sub type 1, a text BLOB, can take a character set.
            if (I(f, "F_SEGMENT") && I(f, "F_SEGMENT") != 80) t += " SEGMENT SIZE " + std::to_string(I(f, "F_SEGMENT"));
            if (sub == 1) t += cs;
            return t;
        }
        // An unknown type raises instead of giving a guess. ReadDomains and ReadTables catch this
        // for one object and go on; in parameter and argument lists it ends the whole extraction.
        default: throw Exception("Unknown field type " + std::to_string(type) + ".");
    }
}

// " COLLATE name" of a collation other than its character set's default (id 0).
std::string CollateText(const Row& r, const std::string& id, const std::string& name) {
    // The id and name columns are passed in because domains use the F_ pair and table columns the
    // R_ pair. Id 0 is the default collation of a character set, so naming it would add a
    // difference that is none.
    return Null(r, id) || I(r, id) == 0 || S(r, name).empty() ? std::string() : " COLLATE " + Q(S(r, name));
}

// The select list TypeText and ParamText rely on; the query must give RDB$FIELDS the alias F. The
// text ends with a blank because callers append FROM directly. The collation is looked up by its
// id together with the character set id, as collation ids repeat between character sets.
const char* kFieldCols =
    "F.RDB$FIELD_TYPE F_TYPE, F.RDB$FIELD_SUB_TYPE F_SUB_TYPE, F.RDB$FIELD_SCALE F_SCALE, "
    "F.RDB$FIELD_PRECISION F_PRECISION, F.RDB$FIELD_LENGTH F_LENGTH, F.RDB$CHARACTER_LENGTH F_CHAR_LENGTH, "
    "F.RDB$SEGMENT_LENGTH F_SEGMENT, F.RDB$COMPUTED_SOURCE F_COMPUTED, F.RDB$DEFAULT_SOURCE F_DEFAULT, "
    "F.RDB$VALIDATION_SOURCE F_CHECK, F.RDB$NULL_FLAG F_NULL_FLAG, F.RDB$COLLATION_ID F_COLL_ID, "
    "(SELECT CO.RDB$COLLATION_NAME FROM RDB$COLLATIONS CO WHERE CO.RDB$COLLATION_ID = F.RDB$COLLATION_ID AND "
    "CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID) F_COLLATION, "
    "(SELECT C.RDB$CHARACTER_SET_NAME FROM RDB$CHARACTER_SETS C WHERE C.RDB$CHARACTER_SET_ID = "
    "F.RDB$CHARACTER_SET_ID) F_CHARSET ";

// Condition for objects made by users; a NULL flag counts as 0. The column has no table alias, so
// queries that join several system tables write the condition out with one instead.
const char* kUser = "COALESCE(RDB$SYSTEM_FLAG, 0) = 0";

// A parameter or argument list "(A INTEGER, B VARCHAR(10) = 0)".
std::string ParamText(const Row& p, const std::string& dbCharSet, bool mechanism) {
    // Needs the columns NAME, SOURCE, P_NULL_FLAG and P_DEFAULT beside the F_ ones, and MECHANISM
    // when that flag is passed. Procedures and stored functions share it.
    std::string t = Q(S(p, "NAME")) + " ";
    const std::string src = S(p, "SOURCE");
    // A field source starting with RDB$ was made by the server for a type written in place, so the
    // type is spelled out. Another source is a domain and is named; mechanism 1 means it was
    // declared as TYPE OF that domain.
    if (!src.empty() && src.rfind("RDB$", 0) != 0)
        t += (mechanism && I(p, "MECHANISM") == 1 ? "TYPE OF " : "") + Q(src);
    else
        t += TypeText(p, dbCharSet);
    if (I(p, "P_NULL_FLAG") == 1) t += " NOT NULL";
    // the default as the source wrote it: DEFAULT v or = v
    const std::string source = Src(p, "P_DEFAULT");
    // The value and the way it was introduced are handled apart: "= 0" gives the value 0 and is
    // written " = 0", while "default 5" gives 5 and is written " DEFAULT 5".
    const std::string def = CleanDefaultSource(source);
    if (!def.empty()) t += (UpperCase(source.substr(0, 7)) == "DEFAULT" ? " DEFAULT " : " = ") + def;
    return t;
}

struct ProcedureRow {
    std::string Name, Declaration, Source;
    // Tells a NULL source from an empty one. ReadRoutines looks in HiddenSources only when the
    // catalogue holds no source.
    bool HasSource = false;
};

// The procedures outside packages, by name: declaration "NAME (..)\nRETURNS (..)"
// and the stored source (none when the catalogue holds no text).
std::vector<ProcedureRow> ReadProcedures(Reader& rd, const std::string& dbCharSet, bool hasPackages) {
    // RDB$PACKAGE_NAME may be named only where the server has packages; on an older one the
    // statement would fail.
    const std::string pkg = hasPackages ? " AND P.RDB$PACKAGE_NAME IS NULL" : "";
    // The ORDER BY counts select columns: 1 is the procedure and 3 the parameter type, followed by
    // the parameter number. The lists are joined in row order, so moving a column here can change
    // the declarations.
    const auto params = rd.Rows(
        "SELECT P.RDB$PROCEDURE_NAME PROC, P.RDB$PARAMETER_NAME NAME, P.RDB$PARAMETER_TYPE PTYPE, "
        "P.RDB$FIELD_SOURCE SOURCE, P.RDB$PARAMETER_MECHANISM MECHANISM, P.RDB$NULL_FLAG P_NULL_FLAG, "
        "P.RDB$DEFAULT_SOURCE P_DEFAULT, " + std::string(kFieldCols) +
        "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
        "WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0" + pkg + " ORDER BY 1, 3, P.RDB$PARAMETER_NUMBER");
    std::map<std::string, std::pair<std::string, std::string>> parametersByProcedure;  // inputs, outputs
    for (const auto& p : params) {
        auto& l = parametersByProcedure[S(p, "PROC")];
        // Parameter type 0 is an input; the others are gathered for the RETURNS list.
        std::string& into = I(p, "PTYPE") == 0 ? l.first : l.second;
        into += (into.empty() ? "" : ", ") + ParamText(p, dbCharSet, true);
    }
    std::vector<ProcedureRow> out;
    for (const auto& p : rd.Rows("SELECT RDB$PROCEDURE_NAME NAME, RDB$PROCEDURE_SOURCE SRC FROM RDB$PROCEDURES "
                                 "WHERE " + std::string(kUser) + (hasPackages ? " AND RDB$PACKAGE_NAME IS NULL" : "") +
                                 " ORDER BY 1")) {
        ProcedureRow r;
        r.Name = S(p, "NAME");
        // A procedure without parameters gets an empty pair here, so its declaration is just its
        // name, with neither parentheses nor RETURNS.
        const auto& l = parametersByProcedure[r.Name];
        r.Declaration = Q(r.Name) + (l.first.empty() ? "" : " (" + l.first + ")") +
                        (l.second.empty() ? "" : "\nRETURNS (" + l.second + ")");
        r.HasSource = !Null(p, "SRC");
        r.Source = Src(p, "SRC");
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

// Reduces a stored default to its value: "DEFAULT 0" and "= 0" both give "0". The keyword is
// matched in either case, and a text without keyword or equals sign is only trimmed.
std::string CleanDefaultSource(const std::string& text) {
    std::string s = Trim(text);
    if (UpperCase(s.substr(0, 8)) == "DEFAULT ") s = s.substr(8);
    s = Trim(s);
    if (s.rfind("= ", 0) == 0 || s.rfind("=", 0) == 0) s = s.substr(1);
    return Trim(s);
}

// Turns the numeric trigger type of the catalogue into words. Adding 1 puts the phase into the
// lowest bit and up to three events into the two-bit groups above it. Code 1 gives "BEFORE
// INSERT"; code 18 becomes 19, binary 10011, and gives "AFTER INSERT OR UPDATE". Codes from 8192
// up belong to database and DDL triggers and give an empty text, which ReadTriggers takes as its
// sign to set them aside.
std::string IBTriggerTypeText(int64_t code) {
    if (code <= 0 || code >= 8192) return {};
    const int64_t v = code + 1;
    std::string r = (v & 1) ? "AFTER" : "BEFORE";
    static const char* kEvents[] = {"", "INSERT", "UPDATE", "DELETE"};
    for (int slot = 1; slot <= 3; ++slot) {
        // Slot 1 reads bits 1 and 2, slot 2 bits 3 and 4, slot 3 bits 5 and 6. For code 17, 18
        // shifted by 1 and masked gives 1 (INSERT), and shifted by 3 gives 2 (UPDATE).
        const int64_t e = (v >> (slot * 2 - 1)) & 3;
        // The events fill the slots from the lowest up, so the first empty slot ends the list.
        if (!e) break;
        r += (slot == 1 ? " " : " OR ") + std::string(kEvents[e]);
    }
    return r;
}

TIBDBExtract::TIBDBExtract() { DatabaseType = dbInterBase; }

// Going through SetConnection withdraws the free notification, so the connection does not keep a
// reference to a destroyed extractor.
TIBDBExtract::~TIBDBExtract() { SetConnection(nullptr); }

// Binds the extractor to a connection it does not own. The notification is moved from the old
// connection to the new one, so that Notification can clear the pointer if the connection is
// destroyed first.
void TIBDBExtract::SetConnection(TDBCCustomConnection* value) {
    if (value == DBCConnection) return;
    if (DBCConnection) RemoveFreeNotification(DBCConnection);
    DBCConnection = value;
    if (DBCConnection) FreeNotification(DBCConnection);
}

void TIBDBExtract::Notification(TDbcComponent* component, TOperation operation) {
    TCustomExtract::Notification(component, operation);
    // A removed connection leaves a null pointer, which ExtractDatabase and ProcedureDeclarations
    // check for before they use it.
    if (operation == opRemove && component == DBCConnection) DBCConnection = nullptr;
}

void TIBDBExtract::AddToLog(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
}

// Returns the declaration of each procedure outside packages, keyed by its unquoted name, without
// touching the model. Unlike ExtractDatabase it raises its errors instead of reporting them, and
// it leaves the connection closed in either case.
std::map<std::string, std::string> TIBDBExtract::ProcedureDeclarations() {
    if (!DBCConnection) throw Exception("TIBDBExtract.ProcedureDeclarations(): Connection property not assigned.");
    DBCConnection->SetConnected(false);
    if (!DBCConnection->Connect())
        throw Exception(DBCConnection->GetMsgManager().ErrSummary().empty()
                            ? std::string("Cannot connect to the database.")
                            : DBCConnection->GetMsgManager().ErrSummary());
    std::map<std::string, std::string> out;
    try {
        // Has to come before ReadProcedures, which needs HasPackages to choose its condition.
        Probe();
        Reader rd{DBCConnection};
        const auto db = rd.Rows("SELECT RDB$CHARACTER_SET_NAME CS FROM RDB$DATABASE");
        for (auto& p : ReadProcedures(rd, db.empty() ? std::string() : S(db[0], "CS"), HasPackages))
            out[p.Name] = std::move(p.Declaration);
    } catch (...) {
        // Closed before the exception goes on, so that a failed read does not leave the caller
        // with an open connection.
        DBCConnection->SetConnected(false);
        throw;
    }
    DBCConnection->SetConnected(false);
    return out;
}

// Finds out which catalogue columns this server has, by asking the catalogue itself rather than
// comparing version numbers. The reading methods use these flags to leave out or replace columns
// that would make their statements fail.
void TIBDBExtract::Probe() {
    Reader rd{DBCConnection};
    auto has = [&](const char* rel, const char* fld) {
        // Both names are passed as parameters and must be in upper case, as the system tables
        // store them.
        return !rd.Rows("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :R AND RDB$FIELD_NAME = :F",
                        {{"R", Variant(std::string(rel))}, {"F", Variant(std::string(fld))}})
                    .empty();
    };
    HasFieldPrecision = has("RDB$FIELDS", "RDB$FIELD_PRECISION");
    HasRelationType = has("RDB$RELATIONS", "RDB$RELATION_TYPE");
    HasGeneratorDescription = has("RDB$GENERATORS", "RDB$DESCRIPTION");
    HasRoleDescription = has("RDB$ROLES", "RDB$DESCRIPTION");
    HasRoleSystemFlag = has("RDB$ROLES", "RDB$SYSTEM_FLAG");
    // RDB$ROLES and RDB$PACKAGES are looked up as whole tables; without them the roles step and
    // ReadPackages are skipped.
    HasRoles = !rd.Rows("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$ROLES'").empty();
    HasUpdateRule = has("RDB$REF_CONSTRAINTS", "RDB$UPDATE_RULE");
    HasDeleteRule = has("RDB$REF_CONSTRAINTS", "RDB$DELETE_RULE");
    HasArgumentPrecision = has("RDB$FUNCTION_ARGUMENTS", "RDB$FIELD_PRECISION");
    HasParameterMechanism = has("RDB$PROCEDURE_PARAMETERS", "RDB$PARAMETER_MECHANISM");
    HasIdentity = has("RDB$RELATION_FIELDS", "RDB$IDENTITY_TYPE");
    HasPackages = !rd.Rows("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$PACKAGES'").empty();
    HasLegacyFlag = has("RDB$FUNCTIONS", "RDB$LEGACY_FLAG");
    // Stops before anything is read, since the queries on tables and parameters name these columns
    // without a fallback.
    if (!HasFieldPrecision || !HasRelationType || !HasParameterMechanism)
        throw Exception("This extractor reads Firebird 2.1 or later databases only.");
}

// Fills DBStructure from the connected database and returns true only when everything was read,
// parsed and linked without an error. Missing preconditions are reported before the model is
// touched; after that the old content is gone even if the run fails. Once the work has begun, the
// connection is closed on success and failure alike.
bool TIBDBExtract::ExtractDatabase() {
    TCustomExtract::ExtractDatabase();
    // Cleared here because one extractor may run several times, and ReadAll and its helpers only
    // add to Unread.
    Unread.clear();
    Script_.clear();
    DoProgressUpdate(0, 16);
    DoProgressUpdateEx(false, "Starting", 0, 16);
    if (!DBCConnection) {
        DoErrorMessage("TIBDBExtract.ExtractDatabase(): Connection property not assigned.");
        return false;
    }
    if (DBCConnection->ConnectionType == cnAbstract) {
        DoErrorMessage("TIBDBExtract.ExtractDatabase(): ConnectionType in Connection not specified.");
        return false;
    }
    if (!DBStructure || !DBStructure->Objs) {
        DoErrorMessage("TIBDBExtract.ExtractDatabase(): DBStructure not assigned.");
        return false;
    }
    TCustomObjs* objs = DBStructure->Objs.get();
    DBStructure->Clear();
    objs->ExtractFrom = efDatabase;
    DBStructure->SetDatabaseType(dbInterBase);
    bool result = true;
    try {
        DBCConnection->SetConnected(false);
        // The options go both ways: the model's settings are handed to the connection before it
        // connects, and what the connection then holds about the server is copied back into the
        // model below.
        IBOptions(DBCConnection->ServerOptions).Assign(IBOptions(objs->ServerOptions));
        if (!DBCConnection->Connect())
            throw Exception(DBCConnection->GetMsgManager().ErrSummary().empty()
                                ? std::string("Cannot connect to the database.")
                                : DBCConnection->GetMsgManager().ErrSummary());
        objs->ConnectionOptions->Assign(*DBCConnection->ConnectionOptions);
        IBOptions(objs->ServerOptions).SetDatabaseOptions(IBOptions(DBCConnection->ServerOptions).DatabaseOptions());
        // Taken over before ReadAll, which writes this dialect into the first line of the script.
        IBOptions(objs->ServerOptions).SetSQLDialect(IBOptions(DBCConnection->ServerOptions).SQLDialect());
        Probe();
        // ReadAll only ever sets this flag, so it is reset here for each run.
        ReadFailed_ = false;
        ReadAll();
        if (ReadFailed_) {
            // a model without an object it could not read would drop or make that object
            result = false;
        } else if (TerminateRunning) {
            // A stopped run holds only some of the objects, so its script is not parsed and the
            // result is a failure.
            DoErrorMessage("Extraction stopped.");
            result = false;
        } else {
            AddToLog("Parsing bodies...");
            // The script goes through the same kind of parser as a written one, so objects from
            // the catalogue get their form in the model by parsing and not by a second set of
            // building code.
            TIbExParser parser(objs);
            parser.ServerNamedConstraints = true;
            parser.IBServerOptions->Assign(IBOptions(objs->ServerOptions));
            parser.OnErrorMessage = OnErrorMessage;
            parser.ScriptFileName = "<catalogue>";
            parser.ParseScript(SplitLines(Script_), objs);
            AddToLog("Linking dependencies...");
            // Links are made only in a model that parsed without errors. The messages are copied
            // afterwards, so that errors of both steps reach the caller.
            if (!parser.MsgManager.GetIsErr()) parser.Link_Depend();
            MsgManager.CopyFrom(&parser.MsgManager);
            // The parser has worked on the same objects, so their origin is set once more to the
            // database.
            objs->ExtractFrom = efDatabase;
            if (parser.MsgManager.GetIsErr()) result = false;
        }
        DoProgressUpdate(16, 16);
        DoProgressUpdateEx(false, "Finished", 16, 16);
    } catch (const std::exception& e) {
        // Failures while connecting, probing, reading or parsing end here: the text is reported
        // and the caller gets false, not an exception.
        DoErrorMessage(e.what());
        result = false;
    }
    DBCConnection->SetConnected(false);
    return result;
}

// What one run gathers from the catalogue, in the order the parser reads it.
struct TIBDBExtract::TCatalogue {
    Reader rd;
    std::string dbCharSet;  // the database's character set: a column of it is written without one
    std::string noPackage;  // the condition that leaves packaged routines out
    // Refers to Script_ itself, so a statement passed to Stmt lands in the script at once, while
    // those put into the lists wait for the end of ReadAll.
    std::string& out;       // the definitions, each ended by "^"
    std::vector<std::string> deferred;  // computed columns and views: they may use what comes later
    // Routines are declared first as empty shells and given their bodies
    // after every other object, so the parser links a body to every routine
    // it calls, whatever their order.
    std::vector<std::string> shells;
    std::vector<std::string> routines;
    // Written after the routines' bodies, as a trigger may call a procedure.
    std::vector<std::string> triggers;
    std::vector<std::string> late;     // indices, keys and checks after every table
    std::vector<std::string> foreign;  // foreign keys after every other key
    std::vector<std::string> roles;
    std::vector<std::string> grants;
    std::vector<std::string> comments;  // descriptions, once their objects exist
    std::map<std::string, std::string> segCols;  // the quoted columns of each index, read once
    std::map<std::string, std::string> dims;     // each array field's bounds, "[1:5, 0:2]"
    bool failed = false;                         // an object could not be read (its error was reported)

    // The "^" matches the SET TERM that ReadAll puts at the head of the script, so semicolons
    // inside bodies do not end a statement.
    void Stmt(const std::string& s) { out += s + "^\n"; }
    // COMMENT ON <kind> name with the row's description (DESCR), when it has one.
    void Describe(const char* kind, const std::string& name, const Row& r) {
        // A NULL description adds no statement. The text is taken through Raw, so its blanks and
        // line ends are kept as stored.
        if (Null(r, "DESCR")) return;
        comments.push_back(std::string("COMMENT ON ") + kind + " " + Q(name) + " IS " + Lit(Raw(r, "DESCR")));
    }
    // COMMENT ON COLUMN | PARAMETER owner.name with the row's description (in column descr), when it has one.
    void DescribePart(const char* kind, const std::string& owner, const std::string& name, const Row& r,
                      const std::string& descr = "DESCR") {
        if (Null(r, descr)) return;
        comments.push_back(std::string("COMMENT ON ") + kind + " " + Q(owner) + "." + Q(name) + " IS " +
                           Lit(Raw(r, descr)));
    }
    // The bounds of an array field ("[1:5]"); empty for another field.
    std::string Dims(const std::string& field) const {
        // A lookup that leaves the map alone: a field without bounds gives an empty text, which
        // TypeText can append without a check.
        const auto it = dims.find(field);
        return it == dims.end() ? std::string() : it->second;
    }
    // The rows of the keys and checks of one constraint type.
    std::vector<Row> ConstraintRows(const char* type);
    // ALTER TABLE t ADD CONSTRAINT name; the parser keeps a server-made name (INTEG_) as the system name.
    static std::string KeyHead(const Row& c);
    // USING [DESCENDING] INDEX of a key whose index is named otherwise.
    static std::string UsingIndex(const Row& c);
};

std::vector<Row> TIBDBExtract::TCatalogue::ConstraintRows(const char* type) {
    // Loaded by the first constraint step that runs and shared by the later ones. Rows come by
    // index and position, so an index on A and then B gives "A, B" in key order.
    if (segCols.empty())
        for (const auto& s : rd.Rows("SELECT RDB$INDEX_NAME IDX, RDB$FIELD_NAME NAME FROM RDB$INDEX_SEGMENTS "
                                     "ORDER BY 1, RDB$FIELD_POSITION")) {
            auto& c = segCols[S(s, "IDX")];
            c += (c.empty() ? "" : ", ") + Q(S(s, "NAME"));
        }
    // The outer joins keep a constraint that has no index or no reference rule, leaving those
    // columns NULL. FKIDX is the index a foreign key points to and FKREL the table of that index.
    return rd.Rows(
        "SELECT C.RDB$CONSTRAINT_NAME NAME, C.RDB$RELATION_NAME REL, C.RDB$INDEX_NAME IDX, I.RDB$INDEX_TYPE ITYPE, "
        "I.RDB$FOREIGN_KEY FKIDX, RC.RDB$UPDATE_RULE UPD, RC.RDB$DELETE_RULE DEL, "
        "(SELECT I2.RDB$RELATION_NAME FROM RDB$INDICES I2 WHERE I2.RDB$INDEX_NAME = I.RDB$FOREIGN_KEY) FKREL "
        "FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = C.RDB$RELATION_NAME "
        "LEFT JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
        "LEFT JOIN RDB$REF_CONSTRAINTS RC ON RC.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND C.RDB$CONSTRAINT_TYPE = :T ORDER BY 1",
        {{"T", Variant(std::string(type))}});
}

std::string TIBDBExtract::TCatalogue::KeyHead(const Row& c) {
    return "ALTER TABLE " + Q(S(c, "REL")) + " ADD CONSTRAINT " + Q(S(c, "NAME")) + " ";
}

// A key names its index unless the server named it, or the index has the
// key's own name and is ascending.
std::string TIBDBExtract::TCatalogue::UsingIndex(const Row& c) {
    // An index named RDB$PRIMARY1 was named by the server and is left out, and so is an ascending
    // PK_A of the key PK_A. If that index is descending, the clause must stay or the direction
    // would be lost: USING DESCENDING INDEX PK_A.
    const std::string idx = S(c, "IDX"), name = S(c, "NAME");
    const bool descending = I(c, "ITYPE") != 0;
    if (idx.rfind("RDB$", 0) == 0 || (idx == name && !descending)) return std::string();
    return std::string(" USING ") + (descending ? "DESCENDING " : "") + "INDEX " + Q(idx);
}

void TIBDBExtract::LogObject(const std::string& name) {
    if (ShowFullLog) AddToLog("---" + name);
}

// Builds the whole script in Script_. Steps either write a statement at once or put it into a list
// of TCatalogue, and the lists are added at the end in order of dependency. That final order, not
// the order of the steps, decides what the parser sees first.
void TIBDBExtract::ReadAll() {
    TCustomObjs* objs = DBStructure->Objs.get();
    const TCmpObjSetType set = CompareObjects;
    Script_ = "SET SQL DIALECT " + std::to_string(IBOptions(objs->ServerOptions).SQLDialect()) + ";\nSET TERM ^ ;\n";
    // Holds a reference to Script_, so the heading has to be assigned before the steps start to
    // append.
    TCatalogue c{Reader{DBCConnection}, {}, {}, Script_};
    // Database character set.
    const auto db = c.rd.Rows("SELECT RDB$CHARACTER_SET_NAME CS FROM RDB$DATABASE");
    c.dbCharSet = db.empty() ? std::string() : S(db[0], "CS");
    // The model takes the character set of the real database; TypeText leaves it out of columns,
    // so the model must know it to read them rightly.
    if (!c.dbCharSet.empty()) IBOptions(objs->ServerOptions).SetDbCharSet(c.dbCharSet);
    c.noPackage = HasPackages ? " AND RDB$PACKAGE_NAME IS NULL" : "";
    // the bounds of every array, by its field
    for (const auto& d : c.rd.Rows("SELECT RDB$FIELD_NAME NAME, RDB$LOWER_BOUND LO, RDB$UPPER_BOUND HI FROM "
                                   "RDB$FIELD_DIMENSIONS ORDER BY RDB$FIELD_NAME, RDB$DIMENSION")) {
        std::string& b = c.dims[S(d, "NAME")];
        // Rows come by field and dimension. Bounds 1 to 5 and 0 to 2 grow from "[1:5" to "[1:5,
        // 0:2", and the loop after this one adds the closing bracket once to each field.
        b += (b.empty() ? "[" : ", ") + std::to_string(I(d, "LO")) + ":" + std::to_string(I(d, "HI"));
    }
    for (auto& [field, bounds] : c.dims) bounds += "]";

    struct Step {
        const char* caption;
        bool run;
        void (TIBDBExtract::*read)(TCatalogue&);
    };
    // One row for each progress step. The 16 rows match the total passed to the progress calls, so
    // a new row means changing that number here and in ExtractDatabase. The last row has no method
    // and only shows its caption.
    const Step steps[] = {
        {"Functions", InCmpSet(set, coFunction), &TIBDBExtract::ReadExternalFunctions},
        {"Domains", InCmpSet(set, coDomain), &TIBDBExtract::ReadDomains},
        {"Tables", InCmpSet(set, coTable), &TIBDBExtract::ReadTables},
        {"Views", InCmpSet(set, coView), &TIBDBExtract::ReadViews},
        {"Generators", InCmpSet(set, coGenerator), &TIBDBExtract::ReadGenerators},
        {"Procedures", InCmpSet(set, coProcedure), &TIBDBExtract::ReadRoutines},
        {"Triggers", InCmpSet(set, coTrigger), &TIBDBExtract::ReadTriggers},
        {"Indexes", InCmpSet(set, coIndex), &TIBDBExtract::ReadIndexes},
        {"Exceptions", InCmpSet(set, coException), &TIBDBExtract::ReadExceptions},
        {"Unique's", InCmpSet(set, coUnique), &TIBDBExtract::ReadUniqueKeys},
        {"Primary keys", InCmpSet(set, coPrimaryKey), &TIBDBExtract::ReadPrimaryKeys},
        {"Foreign keys", InCmpSet(set, coForeignKey), &TIBDBExtract::ReadForeignKeys},
        {"Checks", InCmpSet(set, coCheck), &TIBDBExtract::ReadChecks},
        {"Roles", InCmpSet(set, coRole) && HasRoles, &TIBDBExtract::ReadRoles},
        {"Grants", InCmpSet(set, coGrant), &TIBDBExtract::ReadGrants},
        {"Parsing bodies", false, nullptr},
    };
    int pos = 0;
    for (const Step& step : steps) {
        // After a stop the remaining steps are passed over, but the lists gathered so far are
        // still written; ExtractDatabase then discards the script unparsed.
        if (TerminateRunning) continue;
        DoProgressUpdateEx(false, step.caption, pos, 16);
        if (step.run) (this->*step.read)(c);
        DoProgressUpdate(++pos, 16);
        // Lets the host handle its events between steps, which is where a request to stop can come
        // in.
        ProcessMessages();
    }
    if (HasPackages && !TerminateRunning) ReadPackages(c);
    // Keys and indexes follow the tables, and foreign keys follow all other keys, since a foreign
    // key needs the referenced key to exist.
    for (const auto& s : c.late) c.Stmt(s);
    for (const auto& s : c.foreign) c.Stmt(s);
    // Routines as empty shells first, so that bodies may call each other.
    for (const auto& s : c.shells) c.Stmt(s);
    // Views and computed columns may call functions or select from procedures, so they follow the
    // shells; the real bodies come next and can use those views in turn.
    for (const auto& s : c.deferred) c.Stmt(s);
    for (const auto& s : c.routines) c.Stmt(s);
    for (const auto& s : c.triggers) c.Stmt(s);
    for (const auto& s : c.roles) c.Stmt(s);
    for (const auto& s : c.grants) c.Stmt(s);
    // Comments come last, because each one names an object or column that must already be in the
    // model.
    for (const auto& s : c.comments) c.Stmt(s);
    Script_ += "SET TERM ; ^\n";
    // Passed on to the member because the TCatalogue ends with this method, while ExtractDatabase
    // still has to refuse the model.
    if (c.failed) ReadFailed_ = true;
}

// Legacy external functions (DECLARE EXTERNAL FUNCTION).
void TIBDBExtract::ReadExternalFunctions(TCatalogue& cat) {
    AddToLog("Extracting functions...");
    // Where the server has the flag, only functions with the value 1 are external ones;
    // ReadStoredFunctions takes those with 0. Without the flag the condition is left out.
    const std::string legacy = HasLegacyFlag ? " AND RDB$LEGACY_FLAG = 1" : "";
    for (const auto& f : cat.rd.Rows("SELECT F.*, F.RDB$DESCRIPTION DESCR FROM RDB$FUNCTIONS F WHERE " +
                                     std::string(kUser) + legacy + cat.noPackage + " ORDER BY RDB$FUNCTION_NAME")) {
        const std::string name = S(f, "RDB$FUNCTION_NAME");
        // The position of the argument that carries the result: 0 for a separate return value,
        // otherwise the number of a parameter.
        const int64_t ret = I(f, "RDB$RETURN_ARGUMENT");
        std::string args, returns;
        // The columns are given the F_ aliases TypeText expects, with a constant 0 for the segment
        // size, so argument rows can be passed to it like field rows.
        const auto rows = cat.rd.Rows(
            "SELECT A.RDB$ARGUMENT_POSITION POS, A.RDB$MECHANISM MECH, A.RDB$FIELD_TYPE F_TYPE, "
            "A.RDB$FIELD_SUB_TYPE F_SUB_TYPE, A.RDB$FIELD_SCALE F_SCALE, A.RDB$FIELD_PRECISION F_PRECISION, "
            "A.RDB$FIELD_LENGTH F_LENGTH, A.RDB$CHARACTER_LENGTH F_CHAR_LENGTH, 0 F_SEGMENT, "
            "(SELECT C.RDB$CHARACTER_SET_NAME FROM RDB$CHARACTER_SETS C WHERE C.RDB$CHARACTER_SET_ID = "
            "A.RDB$CHARACTER_SET_ID) F_CHARSET FROM RDB$FUNCTION_ARGUMENTS A WHERE A.RDB$FUNCTION_NAME = :N "
            "ORDER BY A.RDB$ARGUMENT_POSITION",
            {{"N", Variant(name)}});
        for (const auto& a : rows) {
            const int64_t apos = I(a, "POS"), mech = I(a, "MECH");
            std::string t = TypeText(a, cat.dbCharSet);
            // Position 0 holds the return value and does not belong in the argument list.
            // Mechanisms 2 and 5 add their words after the type.
            if (apos != 0) {
                if (!args.empty()) args += ", ";
                args += t + (mech == 2 ? " BY DESCRIPTOR" : mech == 5 ? " NULL" : "");
            }
            if (apos == ret) {
                // With a return argument of 2 the clause reads RETURNS PARAMETER 2, and that
                // argument also stays in the list. For position 0 the type itself is written, and
                // a negative mechanism adds FREE_IT.
                if (ret != 0) returns = "PARAMETER " + std::to_string(ret);
                else returns = t + (mech == 0 ? " BY VALUE" : mech == 2 ? " BY DESCRIPTOR" : "") +
                               (mech < 0 ? " FREE_IT" : "");
            }
        }
        cat.Stmt("DECLARE EXTERNAL FUNCTION " + Q(name) + (args.empty() ? "" : " " + args) + " RETURNS " + returns +
             " ENTRY_POINT " + Lit(S(f, "RDB$ENTRYPOINT")) + " MODULE_NAME " + Lit(S(f, "RDB$MODULE_NAME")));
        cat.Describe("EXTERNAL FUNCTION", name, f);
        LogObject(name);
        if (TerminateRunning) break;
    }
}

// Domains with their defaults, NOT NULL and checks.
void TIBDBExtract::ReadDomains(TCatalogue& cat) {
    AddToLog("Extracting domains...");
    // Fields whose names start with RDB$ were made by the server for types written in place; they
    // are not domains, and TypeText spells them out where they are used.
    for (const auto& f :
         cat.rd.Rows("SELECT F.RDB$FIELD_NAME NAME, F.RDB$DESCRIPTION DESCR, " + std::string(kFieldCols) +
                     "FROM RDB$FIELDS F WHERE COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0 AND F.RDB$FIELD_NAME NOT STARTING "
                     "'RDB$' ORDER BY 1")) {
        const std::string name = S(f, "NAME");
        try {
            std::string t = "CREATE DOMAIN " + Q(name) + " AS " + TypeText(f, cat.dbCharSet, true, cat.Dims(name));
            // The stored text includes its own keyword, DEFAULT here and CHECK below, so it is
            // added as it stands. The parts follow the order of CREATE DOMAIN: type, default, NOT
            // NULL, check, collation.
            const std::string def = Src(f, "F_DEFAULT");
            if (!def.empty()) t += " " + def;
            if (I(f, "F_NULL_FLAG") == 1) t += " NOT NULL";
            const std::string check = Src(f, "F_CHECK");
            if (!check.empty()) t += " " + check;
            t += CollateText(f, "F_COLL_ID", "F_COLLATION");
            // Written only once the text is complete, so a type that raises leaves no half
            // statement in the script.
            cat.Stmt(t);
            cat.Describe("DOMAIN", name, f);
        } catch (const std::exception& e) {
            // the domain alone is not read; the run goes on and reports each one
            DoErrorMessage("Domain " + name + " cannot be read: " + e.what());
            // Marks the run as failed while the loop goes on, so one run reports each unreadable
            // domain.
            cat.failed = true;
        }
        LogObject(name);
    }
}

// Tables with their stored columns; computed columns are added after every object.
void TIBDBExtract::ReadTables(TCatalogue& cat) {
    AddToLog("Extracting tables...");
    // A typed NULL stands in where the server has no identity columns, so the query returns the
    // same columns on each server and the loop below needs no second form.
    const std::string ident = HasIdentity ? "RF.RDB$IDENTITY_TYPE" : "CAST(NULL AS SMALLINT)";
    // an identity's start is its generator's initial value
    const std::string start = HasIdentity ? "(SELECT G.RDB$INITIAL_VALUE FROM RDB$GENERATORS G WHERE "
                                            "G.RDB$GENERATOR_NAME = RF.RDB$GENERATOR_NAME)"
                                          : "CAST(NULL AS BIGINT)";
    const auto cols = cat.rd.Rows(
        "SELECT RF.RDB$RELATION_NAME REL, RF.RDB$FIELD_NAME NAME, RF.RDB$FIELD_SOURCE SOURCE, "
        "RF.RDB$DEFAULT_SOURCE R_DEFAULT, RF.RDB$NULL_FLAG R_NULL_FLAG, RF.RDB$DESCRIPTION R_DESCR, " + ident +
        " IDENT, " + start +
        " IDENT_START, RF.RDB$COLLATION_ID R_COLL_ID, (SELECT CO.RDB$COLLATION_NAME FROM RDB$COLLATIONS CO WHERE "
        "CO.RDB$COLLATION_ID = RF.RDB$COLLATION_ID AND CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID) R_COLLATION, " +
        std::string(kFieldCols) +
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
        "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION, RF.RDB$FIELD_NAME");
    // Groups the columns by table with pointers into cols, so cols must stay unchanged while this
    // map is in use. One query for all tables saves one per table.
    std::map<std::string, std::vector<const Row*>> byTable;
    for (const auto& c : cols) byTable[S(c, "REL")].push_back(&c);
    for (const auto& r : cat.rd.Rows("SELECT RDB$RELATION_NAME NAME, RDB$RELATION_TYPE RTYPE, RDB$EXTERNAL_FILE EXT, "
                                     "RDB$DESCRIPTION DESCR "
                                     "FROM RDB$RELATIONS WHERE " + std::string(kUser) +
                                     " AND RDB$VIEW_BLR IS NULL ORDER BY 1")) {
        const std::string name = S(r, "NAME");
        // 4: temporary, rows kept on commit; 5: deleted on commit.
        const int64_t kind = I(r, "RTYPE");
        try {
            std::string t = std::string(kind == 4 || kind == 5 ? "CREATE GLOBAL TEMPORARY TABLE " : "CREATE TABLE ") +
                            Q(name);
            // Blanks around the file name are removed, and a name of blanks only counts as no
            // external file.
            if (const std::string file = Raw(r, "EXT"); !Trim(file).empty()) t += " EXTERNAL FILE " + Lit(Trim(file));
            t += " (";
            std::vector<std::string> computedColumns;
            bool first = true;
            for (const Row* c : byTable[name]) {
                const std::string col = Q(S(*c, "NAME"));
                const std::string computed = Src(*c, "F_COMPUTED");
                // A computed column may use functions or tables that come later, so it is added by
                // an ALTER TABLE after the routine shells. In the model it therefore follows the
                // stored columns, wherever it stood in the table.
                if (!computed.empty()) {
                    computedColumns.push_back("ALTER TABLE " + Q(name) + " ADD " + col + " COMPUTED BY " + computed);
                    continue;
                }
                std::string d = col + " ";
                const std::string src = S(*c, "SOURCE");
                // A column based on a domain names the domain, which already carries type, bounds
                // and check. Only server-made sources are spelled out, with their array bounds.
                if (src.rfind("RDB$", 0) != 0) d += Q(src);
                else d += TypeText(*c, cat.dbCharSet, true, cat.Dims(src));
                if (!Null(*c, "IDENT")) {
                    d += " GENERATED BY DEFAULT AS IDENTITY";
                    // The start is written only when it is known and not 0; a start of 100 gives
                    // (START WITH 100).
                    if (!Null(*c, "IDENT_START") && I(*c, "IDENT_START") != 0)
                        d += " (START WITH " + std::to_string(I(*c, "IDENT_START")) + ")";
                }
                const std::string def = Src(*c, "R_DEFAULT");
                if (!def.empty()) d += " " + def;
                // This is the column's own flag. A NOT NULL that comes from the domain is not
                // repeated, as the domain states it.
                if (I(*c, "R_NULL_FLAG") == 1) d += " NOT NULL";
                d += CollateText(*c, "R_COLL_ID", "R_COLLATION");
                t += (first ? "\n  " : ",\n  ") + d;
                first = false;
            }
            // Still true when the table has no columns or only computed ones. The exception is
            // caught below, so the table is reported by name and the others are still read.
            if (first) throw Exception("it has no stored column");
            t += ")";
            if (kind == 4) t += " ON COMMIT PRESERVE ROWS";
            if (kind == 5) t += " ON COMMIT DELETE ROWS";
            cat.Stmt(t);
            // Handed over only after the table was written, so a table that failed leaves no ALTER
            // TABLE behind.
            for (auto& d : computedColumns) cat.deferred.push_back(std::move(d));
            cat.Describe("TABLE", name, r);
            // Covers computed columns too; their comments are written after the deferred
            // statements that add them.
            for (const Row* c : byTable[name]) cat.DescribePart("COLUMN", name, S(*c, "NAME"), *c, "R_DESCR");
        } catch (const std::exception& e) {
            // the table alone is not read; the run goes on and reports each one
            DoErrorMessage("Table " + name + " cannot be read: " + e.what());
            cat.failed = true;
        }
        LogObject(name);
        if (TerminateRunning) break;
    }
}

// Views with their column names, made after every table.
void TIBDBExtract::ReadViews(TCatalogue& cat) {
    AddToLog("Extracting views...");
    const auto cols = cat.rd.Rows(
        "SELECT RF.RDB$RELATION_NAME REL, RF.RDB$FIELD_NAME NAME, RF.RDB$DESCRIPTION DESCR FROM RDB$RELATION_FIELDS "
        "RF JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
        "AND R.RDB$VIEW_BLR IS NOT NULL ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION");
    std::map<std::string, std::string> names;
    // Builds each view's column list in field order and collects the column descriptions on the
    // way. The list is needed because the stored source begins after AS and does not hold the
    // names.
    for (const auto& c : cols) {
        auto& n = names[S(c, "REL")];
        n += (n.empty() ? "" : ", ") + Q(S(c, "NAME"));
        cat.DescribePart("COLUMN", S(c, "REL"), S(c, "NAME"), c);
    }
    for (const auto& v : cat.rd.Rows("SELECT RDB$RELATION_NAME NAME, RDB$VIEW_SOURCE SRC, RDB$DESCRIPTION DESCR FROM "
                                     "RDB$RELATIONS WHERE " + std::string(kUser) +
                                     " AND RDB$VIEW_BLR IS NOT NULL ORDER BY 1")) {
        const std::string name = S(v, "NAME");
        // Deferred until tables and routine shells exist. The views are listed by name, not by
        // which view uses which.
        cat.deferred.push_back("CREATE VIEW " + Q(name) + " (" + names[name] + ") AS\n" + Src(v, "SRC"));
        cat.Describe("VIEW", name, v);
        LogObject(name);
    }
}

// Generators; identity columns' own generators carry system flag 6.
void TIBDBExtract::ReadGenerators(TCatalogue& cat) {
    AddToLog("Extracting generators...");
    // Identity columns' own generators carry system flag 6.
    const std::string descr = HasGeneratorDescription ? "RDB$DESCRIPTION" : "CAST(NULL AS VARCHAR(1))";
    // Reads only names and descriptions, not current values. The condition on the system flag
    // leaves out the generators behind identity columns, which the column's IDENTITY clause
    // already covers.
    for (const auto& g : cat.rd.Rows("SELECT RDB$GENERATOR_NAME NAME, " + descr + " DESCR FROM RDB$GENERATORS WHERE " +
                                     std::string(kUser) + " ORDER BY 1")) {
        cat.Stmt("CREATE SEQUENCE " + Q(S(g, "NAME")));
        cat.Describe("SEQUENCE", S(g, "NAME"), g);
        LogObject(S(g, "NAME"));
    }
}

// Procedures with their parameters, then the stored functions.
void TIBDBExtract::ReadRoutines(TCatalogue& cat) {
    // Writes each procedure twice with the same declaration: an empty shell, and an ALTER with the
    // real body that comes after all shells. Two procedures that call each other can then both be
    // linked.
    AddToLog("Extracting procedures...");
    std::vector<std::string> hidden;
    for (const auto& p : ReadProcedures(cat.rd, cat.dbCharSet, HasPackages)) {
        // HiddenSources is consulted only for a procedure whose source is NULL, so a given text
        // never replaces one the catalogue holds. A procedure found in neither place goes to the
        // hidden list.
        const auto given = p.HasSource ? HiddenSources.end() : HiddenSources.find(p.Name);
        if (!p.HasSource && given == HiddenSources.end()) hidden.push_back(p.Name);
        cat.shells.push_back("CREATE PROCEDURE " + p.Declaration + "\nAS\nBEGIN EXIT; END");
        cat.routines.push_back("ALTER PROCEDURE " + p.Declaration + "\nAS\n" +
                               (given != HiddenSources.end() ? given->second : p.Source));
        LogObject(p.Name);
        if (TerminateRunning) break;
    }
    // the descriptions of procedures and of their parameters
    for (const auto& d : cat.rd.Rows("SELECT RDB$PROCEDURE_NAME NAME, RDB$DESCRIPTION DESCR FROM RDB$PROCEDURES WHERE " +
                                     std::string(kUser) + cat.noPackage + " AND RDB$DESCRIPTION IS NOT NULL"))
        cat.Describe("PROCEDURE", S(d, "NAME"), d);
    for (const auto& d : cat.rd.Rows("SELECT RDB$PROCEDURE_NAME PROC, RDB$PARAMETER_NAME NAME, RDB$DESCRIPTION DESCR "
                                     "FROM RDB$PROCEDURE_PARAMETERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0" +
                                     cat.noPackage + " AND RDB$DESCRIPTION IS NOT NULL"))
        cat.DescribePart("PARAMETER", S(d, "PROC"), S(d, "NAME"), d);
    // A body the catalogue does not hold cannot be compared, nor written back.
    if (!hidden.empty()) {
        std::string names;
        // The message names at most five procedures; with seven hidden ones it lists five and then
        // gives the total of 7.
        for (size_t i = 0; i < hidden.size() && i < 5; ++i) names += (i ? "、" : "") + hidden[i];
        if (hidden.size() > 5) names += "等" + std::to_string(hidden.size()) + "个";
        // Raised after the loop so that the message can name several procedures at once.
        // ExtractDatabase catches it and returns false, so no model with empty bodies is compared.
        throw Exception("数据库中没有存储过程的源码（账套的存储过程源码已加密，先解密再比较）：" + names);
    }
    // Stored functions belong to the procedures step, so they are read whenever procedures are
    // chosen, whatever the setting for functions.
    if (HasLegacyFlag && !TerminateRunning) ReadStoredFunctions(cat);
}

// Stored functions: procedures of the model, declared with their arguments and result.
void TIBDBExtract::ReadStoredFunctions(TCatalogue& cat) {
    // Sorted by function and position, so the argument list is joined in declared order. Both
    // sides of the join require a NULL package name, or a packaged function of the same name would
    // add its arguments.
    const auto args = cat.rd.Rows(
        "SELECT A.RDB$FUNCTION_NAME FUNC, A.RDB$ARGUMENT_NAME NAME, A.RDB$ARGUMENT_POSITION POS, "
        "A.RDB$FIELD_SOURCE SOURCE, A.RDB$ARGUMENT_MECHANISM MECHANISM, A.RDB$NULL_FLAG P_NULL_FLAG, "
        "A.RDB$DEFAULT_SOURCE P_DEFAULT, " + std::string(kFieldCols) +
        "FROM RDB$FUNCTION_ARGUMENTS A JOIN RDB$FUNCTIONS FN ON FN.RDB$FUNCTION_NAME = A.RDB$FUNCTION_NAME "
        "AND FN.RDB$PACKAGE_NAME IS NULL AND A.RDB$PACKAGE_NAME IS NULL "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = A.RDB$FIELD_SOURCE "
        "WHERE FN.RDB$LEGACY_FLAG = 0 AND COALESCE(FN.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 3");
    std::map<std::string, std::pair<std::string, std::string>> argumentsByFunction;
    for (const auto& a : args) {
        auto& l = argumentsByFunction[S(a, "FUNC")];
        // Position 0 is the result and has neither name nor default, so only its type or domain is
        // written. The other rows are ordinary arguments for ParamText.
        if (I(a, "POS") == 0) {
            const std::string src = S(a, "SOURCE");
            l.second = src.rfind("RDB$", 0) != 0 ? Q(src) : TypeText(a, cat.dbCharSet);
        } else {
            l.first += (l.first.empty() ? "" : ", ") + ParamText(a, cat.dbCharSet, true);
        }
    }
    for (const auto& f : cat.rd.Rows("SELECT RDB$FUNCTION_NAME NAME, RDB$FUNCTION_SOURCE SRC FROM RDB$FUNCTIONS "
                                     "WHERE " + std::string(kUser) + " AND RDB$LEGACY_FLAG = 0" + cat.noPackage +
                                     " ORDER BY 1")) {
        const std::string name = S(f, "NAME");
        const auto& l = argumentsByFunction[name];
        // The parentheses are written even without arguments, unlike in a procedure's declaration:
        // a function F without any reads F () and its RETURNS line.
        const std::string declaration = Q(name) + " (" + l.first + ")\nRETURNS " + l.second;
        cat.shells.push_back("CREATE FUNCTION " + declaration + "\nAS\nBEGIN RETURN NULL; END");
        cat.routines.push_back("ALTER FUNCTION " + declaration + "\nAS\n" + Src(f, "SRC"));
        LogObject(name);
    }
}

// Table and view triggers; database and DDL triggers are only remembered in Unread.
void TIBDBExtract::ReadTriggers(TCatalogue& cat) {
    AddToLog("Extracting triggers...");
    // Triggers tied to a check constraint are left out, because the server made them to enforce
    // the check and ReadChecks reads their text as a constraint.
    for (const auto& t : cat.rd.Rows(
             "SELECT T.RDB$TRIGGER_NAME NAME, T.RDB$RELATION_NAME REL, T.RDB$TRIGGER_SOURCE SRC, "
             "T.RDB$TRIGGER_TYPE TTYPE, T.RDB$TRIGGER_SEQUENCE SEQ, T.RDB$TRIGGER_INACTIVE INACTIVE, "
             "T.RDB$DESCRIPTION DESCR FROM RDB$TRIGGERS T WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT * FROM "
             "RDB$CHECK_CONSTRAINTS C WHERE C.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME) ORDER BY 1")) {
        const std::string name = S(t, "NAME");
        const std::string rel = S(t, "REL");
        const std::string type = IBTriggerTypeText(I(t, "TTYPE"));
        // A trigger without a table, or with a type that gives no words, cannot be written as
        // CREATE TRIGGER ... FOR. Unread keeps its type number and source under "TRIGGER " and its
        // name.
        if (rel.empty() || type.empty()) {
            // Database and DDL triggers: not compared, only remembered.
            Unread["TRIGGER " + name] = std::to_string(I(t, "TTYPE")) + "\n" + Src(t, "SRC");
            continue;
        }
        // The source is added whole below the heading. An inactive flag that is NULL or 0 makes
        // the trigger ACTIVE.
        cat.triggers.push_back("CREATE TRIGGER " + Q(name) + " FOR " + Q(rel) +
                               (I(t, "INACTIVE") == 1 ? " INACTIVE " : " ACTIVE ") + type + " POSITION " +
                               std::to_string(I(t, "SEQ")) + "\n" + Src(t, "SRC"));
        cat.Describe("TRIGGER", name, t);
        LogObject(name);
    }
}

// Indexes that no key owns.
void TIBDBExtract::ReadIndexes(TCatalogue& cat) {
    AddToLog("Extracting indices...");
    const auto segs = cat.rd.Rows("SELECT S.RDB$INDEX_NAME IDX, S.RDB$FIELD_NAME NAME FROM RDB$INDEX_SEGMENTS S "
                                  "ORDER BY 1, S.RDB$FIELD_POSITION");
    std::map<std::string, std::string> cols;
    for (const auto& s : segs) {
        auto& c = cols[S(s, "IDX")];
        c += (c.empty() ? "" : ", ") + Q(S(s, "NAME"));
    }
    // An index that belongs to a primary, unique or foreign key is left out, as the key's own
    // statement already creates it.
    for (const auto& i : cat.rd.Rows(
             "SELECT I.RDB$INDEX_NAME NAME, I.RDB$RELATION_NAME REL, I.RDB$UNIQUE_FLAG UNQ, I.RDB$INDEX_TYPE ITYPE, "
             "I.RDB$INDEX_INACTIVE INACTIVE, I.RDB$EXPRESSION_SOURCE EXPR, I.RDB$DESCRIPTION DESCR, "
             "I.RDB$SEGMENT_COUNT SEGMENT_COUNT FROM RDB$INDICES I JOIN RDB$RELATIONS R "
             "ON R.RDB$RELATION_NAME = I.RDB$RELATION_NAME WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND "
             "COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT * FROM RDB$RELATION_CONSTRAINTS C "
             "WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME) ORDER BY 1")) {
        const std::string name = S(i, "NAME");
        const std::string expr = Src(i, "EXPR");
        std::string t = std::string("CREATE ") + (I(i, "UNQ") == 1 ? "UNIQUE " : "") +
                        (I(i, "ITYPE") == 1 ? "DESCENDING " : "") + "INDEX " + Q(name) + " ON " + Q(S(i, "REL"));
        // An index on an expression has a stored source and is written with COMPUTED BY; another
        // one lists its columns from the map above.
        t += expr.empty() ? " (" + cols[name] + ")" : " COMPUTED BY " + expr;
        cat.late.push_back(t);
        // CREATE INDEX cannot state this, so a second statement follows right after the one that
        // makes the index.
        if (I(i, "INACTIVE") == 1) cat.late.push_back("ALTER INDEX " + Q(name) + " INACTIVE");
        cat.Describe("INDEX", name, i);
        LogObject(name);
    }
}

// Exceptions with their messages.
void TIBDBExtract::ReadExceptions(TCatalogue& cat) {
    // Exceptions are written at once, so they stand in the script before the routines and triggers
    // that may raise them.
    AddToLog("Extracting exceptions...");
    for (const auto& e : cat.rd.Rows("SELECT RDB$EXCEPTION_NAME NAME, RDB$MESSAGE MSG, RDB$DESCRIPTION DESCR FROM "
                                     "RDB$EXCEPTIONS WHERE " + std::string(kUser) + " ORDER BY 1")) {
        // the message as stored: its blanks are part of what the users see
        cat.Stmt("CREATE EXCEPTION " + Q(S(e, "NAME")) + " " + Lit(Raw(e, "MSG")));
        cat.Describe("EXCEPTION", S(e, "NAME"), e);
        LogObject(S(e, "NAME"));
    }
}

// Unique keys.
void TIBDBExtract::ReadUniqueKeys(TCatalogue& cat) {
    AddToLog("Extracting unique constraints...");
    for (const auto& c : cat.ConstraintRows("UNIQUE")) {
        // The call to ConstraintRows in the loop head has already filled segCols, so the key's
        // index name is enough to find its columns.
        cat.late.push_back(TCatalogue::KeyHead(c) + "UNIQUE (" + cat.segCols[S(c, "IDX")] + ")" +
                           TCatalogue::UsingIndex(c));
        if (ShowFullLog) AddToLog(cat.late.back());
    }
}

// Primary keys.
void TIBDBExtract::ReadPrimaryKeys(TCatalogue& cat) {
    AddToLog("Extracting primary keys...");
    for (const auto& c : cat.ConstraintRows("PRIMARY KEY")) {
        // Put into the same list as the unique keys, and so ahead of each foreign key that may
        // refer to it.
        cat.late.push_back(TCatalogue::KeyHead(c) + "PRIMARY KEY (" + cat.segCols[S(c, "IDX")] + ")" +
                           TCatalogue::UsingIndex(c));
        LogObject(cat.late.back());
    }
}

// Foreign keys with their rules.
void TIBDBExtract::ReadForeignKeys(TCatalogue& cat) {
    AddToLog("Extracting foreign keys...");
    for (const auto& c : cat.ConstraintRows("FOREIGN KEY")) {
        // Both column lists come from index segments: the key's own index gives the referencing
        // columns, and the index it points to gives the referenced ones in matching order.
        std::string t = TCatalogue::KeyHead(c) + "FOREIGN KEY (" + cat.segCols[S(c, "IDX")] + ") REFERENCES " +
                        Q(S(c, "FKREL")) + " (" + cat.segCols[S(c, "FKIDX")] + ")";
        const std::string upd = S(c, "UPD"), del = S(c, "DEL");
        // RESTRICT is what applies without a clause, so it is left out; a rule such as CASCADE is
        // written as ON UPDATE CASCADE.
        if (!upd.empty() && upd != "RESTRICT") t += " ON UPDATE " + upd;
        if (!del.empty() && del != "RESTRICT") t += " ON DELETE " + del;
        cat.foreign.push_back(t + TCatalogue::UsingIndex(c));
        LogObject(cat.foreign.back());
    }
}

// Check constraints from their triggers' sources.
void TIBDBExtract::ReadChecks(TCatalogue& cat) {
    AddToLog("Extracting check constraints...");
    // The server keeps a check as triggers for insert and update with the same source. Type 1,
    // before insert, picks one of them, so each check appears once.
    for (const auto& c : cat.rd.Rows(
             "SELECT DISTINCT C.RDB$CONSTRAINT_NAME NAME, C.RDB$RELATION_NAME REL, T.RDB$TRIGGER_SOURCE SRC "
             "FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$CHECK_CONSTRAINTS CC ON CC.RDB$CONSTRAINT_NAME = "
             "C.RDB$CONSTRAINT_NAME JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = CC.RDB$TRIGGER_NAME AND "
             "T.RDB$TRIGGER_TYPE = 1 WHERE C.RDB$CONSTRAINT_TYPE = 'CHECK' ORDER BY 1")) {
        // The stored source begins with the word CHECK, so it follows the constraint's name
        // directly.
        cat.late.push_back(TCatalogue::KeyHead(c) + Src(c, "SRC"));
        if (ShowFullLog) AddToLog(cat.late.back());
    }
}

// Roles.
void TIBDBExtract::ReadRoles(TCatalogue& cat) {
    AddToLog("Extracting roles...");
    const std::string descr = HasRoleDescription ? "RDB$DESCRIPTION" : "CAST(NULL AS VARCHAR(1))";
    // Where the roles have no system flag the condition is left out and each role is read.
    const std::string user = HasRoleSystemFlag ? " WHERE " + std::string(kUser) : std::string();
    for (const auto& r :
         cat.rd.Rows("SELECT RDB$ROLE_NAME NAME, " + descr + " DESCR FROM RDB$ROLES" + user + " ORDER BY 1")) {
        cat.roles.push_back("CREATE ROLE " + Q(S(r, "NAME")));
        cat.Describe("ROLE", S(r, "NAME"), r);
        if (ShowFullLog) AddToLog("--- " + S(r, "NAME"));
    }
}

// Grants.
void TIBDBExtract::ReadGrants(TCatalogue& cat) {
    AddToLog("Extracting grants...");
    // Grants on system relations (Firebird 3 gives PUBLIC SELECT on many)
    // and an owner's own rights are left out.
    static const std::map<std::string, std::string> kPriv = {
        {"S", "SELECT"}, {"I", "INSERT"}, {"U", "UPDATE"}, {"D", "DELETE"}, {"R", "REFERENCES"}, {"X", "EXECUTE"}};
    // Object types 0, 5 and 13 are tables and views, procedures, and roles; privileges on other
    // kinds are not read. Sorting by object, user, privilege and field keeps the order of the
    // statements the same from run to run.
    for (const auto& g : cat.rd.Rows(
             "SELECT P.RDB$USER USR, P.RDB$USER_TYPE UTYPE, P.RDB$RELATION_NAME OBJ, P.RDB$OBJECT_TYPE OTYPE, "
             "P.RDB$PRIVILEGE PRIV, P.RDB$GRANT_OPTION OPT, P.RDB$FIELD_NAME FLD FROM RDB$USER_PRIVILEGES P "
             "WHERE NOT EXISTS (SELECT * FROM RDB$RELATIONS R WHERE R.RDB$RELATION_NAME = P.RDB$RELATION_NAME "
             "AND (R.RDB$SYSTEM_FLAG = 1 OR R.RDB$OWNER_NAME = P.RDB$USER)) "
             "AND NOT EXISTS (SELECT * FROM RDB$PROCEDURES R WHERE R.RDB$PROCEDURE_NAME = P.RDB$RELATION_NAME "
             "AND (R.RDB$SYSTEM_FLAG = 1 OR R.RDB$OWNER_NAME = P.RDB$USER) AND P.RDB$OBJECT_TYPE = 5) "
             "AND P.RDB$OBJECT_TYPE IN (0, 5, 13) AND P.RDB$RELATION_NAME NOT STARTING 'RDB$' "
             "AND P.RDB$RELATION_NAME NOT STARTING 'MON$' AND P.RDB$RELATION_NAME NOT STARTING 'SEC$' "
             "ORDER BY 3, 1, 5, 7")) {
        const std::string user = S(g, "USR"), obj = S(g, "OBJ"), priv = S(g, "PRIV");
        const int64_t utype = I(g, "UTYPE");
        // The kind of grantee needs its keyword, since a procedure, view or trigger can hold
        // rights as well. Other user types, such as users and roles, are written by name alone.
        const std::string to = utype == 5 ? "PROCEDURE " + Q(user) : utype == 1 ? "VIEW " + Q(user)
                             : utype == 2 ? "TRIGGER " + Q(user) : Q(user);
        const std::string opt = I(g, "OPT") == 1 ? (priv == "M" ? " WITH ADMIN OPTION" : " WITH GRANT OPTION") : "";
        // Membership in a role has no ON part: it reads GRANT role TO user, and its option is the
        // ADMIN OPTION instead of the GRANT OPTION.
        if (I(g, "OTYPE") == 13 || priv == "M") {
            if (user == "SYSDBA" && utype == 8 && HasRoleSystemFlag) continue;  // the role's creator
            cat.grants.push_back("GRANT " + Q(obj) + " TO " + to + opt);
            continue;
        }
        auto p = kPriv.find(priv);
        // Privilege letters outside the table above are passed over without a message.
        if (p == kPriv.end()) continue;
        const std::string fld = S(g, "FLD");
        const std::string on = I(g, "OTYPE") == 5 ? "PROCEDURE " + Q(obj) : Q(obj);
        // A privilege on a single column names it, as in UPDATE (PRICE); each such column gives a
        // statement of its own. For SELECT the field is left out.
        cat.grants.push_back("GRANT " + p->second + (fld.empty() || priv == "S" ? "" : " (" + Q(fld) + ")") + " ON " +
                             on + " TO " + to + opt);
    }
}

// Packages: not compared, only remembered in Unread.
void TIBDBExtract::ReadPackages(TCatalogue& cat) {
    // Keeps header and body as one text under "PACKAGE " and the name. ReadAll calls this only
    // where the server has packages.
    for (const auto& p : cat.rd.Rows("SELECT RDB$PACKAGE_NAME NAME, RDB$PACKAGE_HEADER_SOURCE H, "
                                     "RDB$PACKAGE_BODY_SOURCE B FROM RDB$PACKAGES WHERE " + std::string(kUser)))
        Unread["PACKAGE " + S(p, "NAME")] = Src(p, "H") + "\n" + Src(p, "B");
}

}  // namespace qx::dbc
