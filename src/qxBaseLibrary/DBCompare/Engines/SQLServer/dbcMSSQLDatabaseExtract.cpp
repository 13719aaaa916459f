/*
 * Reads the structure of a live SQL Server database into the comparer's object model. ExtractDB
 * reads the header and schemas, runs a fixed list of steps filtered by the kinds being compared,
 * then links dependencies and parses the bodies. A step sends its query through Run, lets a row
 * builder such as ViewRow or KeyRow fill an object, and files that object in the model. Later
 * steps lean on earlier ones through the model: the collation, compatibility level, domains and
 * object ids must be there before columns, constraints and dependencies are read.
 */
#include "dbcMSSQLDatabaseExtract.h"

#include <cctype>
#include <map>
#include <regex>
#include <stdexcept>

#include "dbcMSSQLWriter.h"
#include "dbcMsgMngr.h"

namespace qx::dbc {

namespace {
std::string LowerCaseAscii(std::string s) {
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string CrLfTrim(const std::string& s) { return TrimSQLText(s); }

// The columns of an index, included ones last.
const char* const kKeyColumns =
    "select ic.column_id, cast(ic.is_included_column as integer) is_included_column, ic.key_ordinal, oc.name,\r\n"
    "cast(ic.is_descending_key as integer) is_descending_key\r\n"
    "from sys.index_columns ic\r\n"
    "join sys.columns oc on oc.object_id = ic.object_id and oc.column_id = ic.column_id\r\n"
    "where ic.object_id = :OID\r\n"
    "and ic.index_id = :IID\r\n"
    "order by ic.is_included_column, ic.key_ordinal";
// Description of the object the row describes, at compatibility level 90 and later.
const char* const kDescr = "(select value from fn_listextendedproperty ('MS_Description', 'SCHEMA', s.name,";
// The group number of a numbered procedure ("CREATE PROCEDURE name;2"), 0 without one.
int ProcNumberOf(const std::string& source) {
    // Matches the head of the statement: any number of qualifiers with their dots, the name, then
    // a semicolon and digits. A name part may be bracketed (with ]] inside), double-quoted or
    // bare. "CREATE PROC [dbo].[p];2" gives 2, while "CREATE PROC dbo.p @a int" has no semicolon
    // after the name and gives 0. The pattern is static so that it is compiled once and not for
    // each procedure.
    static const std::regex head(
        R"(^\s*(?:CREATE|ALTER)\s+PROC(?:EDURE)?\s+(?:(?:\[(?:[^\]]|\]\])*\]|"[^"]*"|[^\s;(\[".]+)\s*\.\s*)*)"
        R"((?:\[(?:[^\]]|\]\])*\]|"[^"]*"|[^\s;(\[".]+)\s*;\s*(\d+))",
        std::regex::icase);
    std::smatch m;
    if (!std::regex_search(source, m, head)) return 0;
    // Nine digits at most are converted, so the value stays within 999999999 and fits an int
    // however long the number in the source is.
    return static_cast<int>(std::stol(m[1].str().substr(0, 9)));
}

}  // namespace

TMSSQLDBExtract::TMSSQLDBExtract() { DatabaseType = dbMSSQL; }

// Null both when no structure is assigned and when its objects are not a TObjs. StartExtract
// refuses to go on in that case, which is why the steps use the result without a test.
TObjs* TMSSQLDBExtract::GetObjs() const {
    return DBStructure ? dynamic_cast<TObjs*>(DBStructure->Objs.get()) : nullptr;
}

// Without a model the answer is SQL Server 2000, the oldest choice here, rather than an error.
TMSSQLServerVersionType TMSSQLDBExtract::GetSQLServerVersion() const {
    TObjs* o = GetObjs();
    return o ? MSSQLOptions(o->ServerOptions).SQLServerVersion : st_MSSQL2000;
}

// Without a model the level is 0, which reads as older than any real level in tests such as the
// one for 90 in ExtractSch.
int TMSSQLDBExtract::GetCmptLevel() const {
    TObjs* o = GetObjs();
    return o ? MSSQLOptions(o->ServerOptions).DatabaseOptions->CompatibilityLevel : 0;
}

void TMSSQLDBExtract::AddToLog(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
}

// Polled after each step and inside some row callbacks, so a stop request takes effect at those
// points and not in the middle of a query.
bool TMSSQLDBExtract::Stopped() const { return TerminateRunning; }

// ---------------------------------------------------------------- frame

bool TMSSQLDBExtract::StartExtract() {
    Progress = 0;
    // Stays 0 until ExtractHeader reads the real number; ExtractDB later compares it with 655 to
    // choose the dependency reader.
    DatabaseVersion = 0;
    DoProgressUpdateEx(false, "Starting", 0, kProgressMax);
    TObjs* o = GetObjs();
    if (!o) {
        DoErrorMessage(ClassName() + ".ExtractDatabase(): DBStructure not assigned.");
        return false;
    }
    // Kept in a member so that PrepareModel can write the same version into the model it is given.
    version_ = MSSQLOptions(o->ServerOptions).SQLServerVersion;
    return true;
}

void TMSSQLDBExtract::PrepareModel(TCustomObjs* objs) {
    // The version in the options decides which catalog queries fit, so it has to be in the model
    // before anything is read into it.
    MSSQLOptions(objs->ServerOptions).SQLServerVersion = version_;
    // the password stays with the connection, not in the model
    objs->ConnectionOptions->Password.clear();
}

void TMSSQLDBExtract::Connect() {
    // Tested before the connection is touched, so a connection that cannot run queries fails with
    // its own message. Both failures here leave as exceptions, unlike StartExtract, which returns
    // false.
    if (!query_) throw std::runtime_error("The connection makes no queries.");
    // Any open connection is closed first, so the run starts on a new one with the current
    // settings.
    DBCConnection->SetConnected(false);
    if (!DBCConnection->Connect()) throw std::runtime_error("Cannot connect to the database.");
}

// Returns true when the whole run finished and false when it was stopped after a step. A stopped
// run keeps what was filed so far but has neither dependencies nor parsed bodies.
bool TMSSQLDBExtract::ExtractDB() {
    const TCmpObjSetType set = GetCompareObjects();
    // One entry of the run: the caption shown as progress, the object kind that must be among the
    // compared ones, and the work itself.
    struct Step {
        const char* text;
        TCmpObjType kind;
        std::function<void()> run;
    };
    // Has to come first: ExtractSch tests the compatibility level it stores, and the column
    // readers compare collations with the database's.
    ExtractHeader();
    DoProgressUpdateEx(false, "Schemas", 0, kProgressMax);
    ExtractSch();
    // The order matters. Types come before tables because ColumnType recognises a domain by
    // looking it up in the model. The header and schemas above are read whatever kinds are
    // compared, whereas each step here can be left out by its kind.
    const std::vector<Step> steps = {
        {"Types", coDomain, [this] {
             if (V2000()) {
                 ExtractRul2000(false);
                 ExtractRul2000(true);
                 ExtractTyp2000();
             } else {
                 // The flag picks the kind: false reads rules, true reads stand-alone defaults.
                 ExtractRul(false);
                 ExtractRul(true);
                 ExtractTyp();
             }
         }},
        {"Tables", coTable, [this] { V2000() ? ExtractTbl2000() : ExtractTbl(); }},
        {"Views", coView, [this] { V2000() ? ExtractViw2000() : ExtractViw(); }},
        {"Procedures", coProcedure, [this] { V2000() ? ExtractPrc2000() : ExtractPrc(); }},
        {"Triggers", coTrigger, [this] { V2000() ? ExtractTrg2000() : ExtractTrg(); }},
        {"Indexes", coIndex, [this] { V2000() ? ExtractIdx2000() : ExtractIdx(); }},
        {"Primary keys", coPrimaryKey, [this] { V2000() ? ExtractKeys2000(true) : ExtractKeys(true); }},
        {"Unique's", coUnique, [this] { V2000() ? ExtractKeys2000(false) : ExtractKeys(false); }},
        {"Foreign keys", coForeignKey, [this] { V2000() ? Extract_FK2000() : Extract_FK(); }},
        {"Checks", coCheck, [this] {
             if (V2000()) {
                 ExtractChk2000(false);
                 ExtractChk2000(true);
             } else {
                 // Default constraints have no step of their own: they are read together with the
                 // checks, and skipped with them when coCheck is not compared.
                 ExtractChk();
                 ExtractCdf();
             }
         }},
        {"Roles", coRole, [this] { ExtractRol(); }},
        {"Grants", coGrant, [this] { V2000() ? ExtractGnt2000() : ExtractGnt(); }},
    };
    // Progress begins at 1, stands at 3 once the types step is done, and reaches 14 after the
    // twelve steps, where the dependency stage reports it.
    Progress = steps.size() > 0 ? 1 : 0;
    for (const auto& s : steps) {
        DoProgressUpdateEx(false, s.text, Progress, kProgressMax);
        // A kind that is not compared skips the work but still moves the progress on, so the bar
        // ends at the same place for any selection.
        if (InCmpSet(set, s.kind)) s.run();
        if (Progress == 1) ++Progress;  // the types step counts two
        DoProgressUpdate(Progress, kProgressMax);
        ++Progress;
        if (Stopped()) {
            // a stopped run still shows its progress full
            DoProgressUpdate(kProgressMax, kProgressMax);
            return false;
        }
    }
    DoProgressUpdateEx(false, "Dependencies", Progress, kProgressMax);
    // sys.sql_expression_dependencies came with SQL Server 2008
    if (V2000() || DatabaseVersion < 655) ExtractDependencies2000();
    else ExtractDependencies();
    // Comes after the steps and the dependency links, so the parser works on a model that already
    // holds the objects that were read.
    ParsingBodies();
    DoProgressUpdateEx(false, "Finished", kProgressMax, kProgressMax);
    return true;
}

// Joins the lines of a query with line breaks and leaves out empty ones, so a caller can pass ""
// for a part that does not apply: "a", "", "b" gives a, a line break and b, with no blank line
// between.
std::string TMSSQLDBExtract::Sql(std::initializer_list<const char*> lines) {
    std::string r;
    for (const char* l : lines)
        if (*l) r += (r.empty() ? "" : "\r\n") + std::string(l);
    return r;
}

void TMSSQLDBExtract::Run(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& params,
                          const std::function<void(TDBCQuery&)>& row) {
    // All rows are fetched before the first callback runs. That frees query_ for the callbacks,
    // which send queries of their own: ExtractIdx reads key columns while it handles an index row.
    // The price is that a whole result is held in memory, and that a callback can skip a row but
    // cannot end the loop.
    auto rows = ReadQueryRows(*query_, sql, params);
    for (auto& r : rows) {
        TRowQuery rq(std::move(r));
        row(rq);
        ProcessMessages();
    }
}

// A column the query does not have gives an empty string, just as an empty value does. This lets
// one row builder serve queries with different column lists.
std::string TMSSQLDBExtract::Str(TDBCQuery& q, const char* name) {
    const TDBCField* f = q.FieldByName(name);
    return f ? f->AsString() : std::string();
}

// A missing or null column counts as 0, so optional columns need no test by the caller.
int64_t TMSSQLDBExtract::Int(TDBCQuery& q, const char* name) {
    const TDBCField* f = q.FieldByName(name);
    if (!f || f->IsNull()) return 0;
    const std::string s = f->AsString();
    // A bit column may arrive as the words True and False; these are turned into 1 and 0 before
    // the plain integer conversion is tried.
    if (s == "True" || s == "true") return 1;
    if (s == "False" || s == "false") return 0;
    return f->AsInteger();
}

// Expects the query to name its columns QI and AN. Where they are missing both flags end up false,
// because Int returns 0.
void TMSSQLDBExtract::Flags(TDbObj* obj, TDBCQuery& q) {
    obj->QuotedIdentifier = Int(q, "QI") != 0;
    obj->AnsiNulls = Int(q, "AN") != 0;
}

// With byDef the log shows the object's definition, otherwise its full name; FileConstraint asks
// for the definition.
void TMSSQLDBExtract::Added(TDbObj* obj, bool byDef) {
    if (!obj) return;
    if (ShowFullLog) AddToLog("---" + (byDef ? obj->Def() : obj->GetObjFullName()));
}

void TMSSQLDBExtract::File(std::unique_ptr<TDbObj> obj, bool byDef) {
    // Logged before the move: once AddObj has taken the object, obj must not be used any more.
    Added(obj.get(), byDef);
    GetObjs()->AddObj(std::move(obj));
}

// Fills what rules and defaults share. The text is not set here; the caller adds Source, and for a
// default Body as well.
std::unique_ptr<TDbObj> TMSSQLDBExtract::RuleRow(TDBCQuery& q, bool defaults) {
    std::unique_ptr<TDbObj> r;
    if (defaults) r = std::make_unique<TDefData>(GetObjs());
    else r = std::make_unique<TRulData>(GetObjs());
    r->ObjId = static_cast<int>(Int(q, "id"));
    r->SetObjName(Str(q, "name"));
    Flags(r.get(), q);
    return r;
}

// Builds the table without columns, which the caller adds through ColumnRow. Unless file groups
// are ignored, it sends one more query per table.
std::unique_ptr<TTblData> TMSSQLDBExtract::TableRow(const TTableHead& r) {
    auto t = std::make_unique<TTblData>(GetObjs());
    t->ObjId = r.id;
    t->SetObjName(r.name);
    t->SetSchema(r.schema);
    t->OwnerName = t->GetSchema();
    t->QuotedIdentifier = r.qi;
    t->AnsiNulls = r.an;
    // its file group: of those its rows and indexes stand in, the first by name
    if (!MSSQLOptions(GetObjs()->ServerOptions).MSSQLCompareOptions->IgnoreFileGroup) {
        // The query sorts by file group name, so the first row has the wanted one. Run cannot be
        // left early, hence the flag that makes later rows pass without effect.
        bool first = true;
        Run(Sql({"SELECT FILEGROUP_NAME( i.groupid ) AS FileGroupName,", "       OBJECT_NAME( i.\"id\" ) AS TableName,",
                 "       i.\"name\" AS IndexName", "FROM sysindexes AS i",
                 "WHERE ( i.indid IN ( 0 , 1 ) Or i.indid < 255 ) And", "i.id = :ID",
                 "ORDER BY FileGroupName , TableName , IndexName"}),
            {{"ID", Variant(int64_t(r.id))}}, [&](TDBCQuery& q) {
                if (first) t->TableSpaceName = UpperCase(Str(q, "FileGroupName"));
                first = false;
            });
    }
    return t;
}

// The new field belongs to t; the pointer returned is for the caller to fill in more and must not
// be freed. The query has to supply the column names used here, whichever catalog it reads.
TFldData* TMSSQLDBExtract::ColumnRow(TTblData* t, TDBCQuery& q, bool identity) {
    TFldData* f = t->AddField(Str(q, "COLUMN_NAME"));
    f->ObjId = static_cast<int>(Int(q, "colid"));
    std::string type = Str(q, "TYPE_NAME");
    if (UpperCase(type) == "SYSNAME") type = "SYSNAME";
    // A built-in scalar type has the same number in both columns, such as 231 and 231 for
    // nvarchar. An alias type keeps its base type's system_type_id but has a user_type_id of its
    // own, so it is stored as a domain reference by name.
    if (Int(q, "system_type_id") == Int(q, "user_type_id")) {
        ColumnType(f, type, static_cast<int>(Int(q, "length")), static_cast<int>(Int(q, "cprec")),
                   static_cast<int>(Int(q, "cscale")), Int(q, "NULLABLE") != 0);
    } else {
        f->FieldType = iftDomain;
        // Written in the same letter case as other references, so that it can be matched with the
        // domain's name.
        f->DomainName = UpperCaseIf(type);
        f->Nullable = Int(q, "NULLABLE") != 0;
    }
    std::string coll = UpperCase(Str(q, "collation_name"));
    // A collation equal to the database's own is dropped, so that only a column that departs from
    // it carries one. Both sides are in upper case, since ExtractHeader stores the database's that
    // way.
    if (coll == MSSQLOptions(GetObjs()->ServerOptions).Collation) coll.clear();
    f->Collation = coll;
    // Seed and increment are left alone for other columns, where the outer join to the identity
    // columns yields nulls.
    if (identity) {
        f->Identity = true;
        f->IdentitySeed = Int(q, "SEED");
        f->IdentityIncrement = Int(q, "INCR");
    }
    // a stand-alone rule bound to the column
    if (const std::string rule = Str(q, "rule_name"); !rule.empty()) f->CheckExpr = UpperCaseIf(rule);
    // AddField has already appended the column, so the last index is its zero-based position. The
    // server's colid would not do, as dropped columns leave gaps in it; that number is kept in
    // ObjId.
    f->Position = static_cast<int>(t->Columns.size()) - 1;
    return f;
}

std::unique_ptr<TViwData> TMSSQLDBExtract::ViewRow(TDBCQuery& q) {
    auto v = std::make_unique<TViwData>(GetObjs());
    v->ObjId = static_cast<int>(Int(q, "id"));
    v->SetObjName(Str(q, "name"));
    v->SetSchema(Str(q, "sch_name"));
    Flags(v.get(), q);
    return v;
}

std::unique_ptr<TTrgData> TMSSQLDBExtract::TriggerRow(TDBCQuery& q) {
    auto t = std::make_unique<TTrgData>(GetObjs());
    t->ObjId = static_cast<int>(Int(q, "id"));
    t->SetObjName(Str(q, "TRG_NAME"));
    Flags(t.get(), q);
    // A trigger on the database has no parent table and thus no schema in the row, so it is put
    // under dbo.
    t->SetSchema(Str(q, "sch_name").empty() ? std::string("dbo") : Str(q, "sch_name"));
    return t;
}

// Expects the type code without padding. FN is a scalar function, IF an inline table function and
// TF one with a body that fills a table, so the last two also set ReturnsTable; P sets neither
// flag.
std::unique_ptr<TPrcData> TMSSQLDBExtract::ProcedureRow(TDBCQuery& q, const std::string& type) {
    auto p = std::make_unique<TPrcData>(GetObjs());
    p->ObjId = static_cast<int>(Int(q, "id"));
    p->SetObjName(Str(q, "name"));
    p->SetSchema(Str(q, "sch_name"));
    p->IsFunction = type == "FN" || type == "TF" || type == "IF";
    p->ReturnsTable = type == "IF" || type == "TF";
    return p;
}

std::unique_ptr<TIdxData> TMSSQLDBExtract::IndexRow(TDBCQuery& q) {
    auto idx = std::make_unique<TIdxData>(GetObjs());
    const int id = static_cast<int>(Int(q, "id"));
    // This is the index's number within its table, not an id that is unique in the database.
    // ExtractIdx needs it again, together with the table's id, to read the key columns.
    idx->ObjId = id;
    idx->SetObjName(Str(q, "idx_name"));
    idx->TableName = UpperCaseIf(Str(q, "tbl_name"));
    idx->SetSchema(Str(q, "sch_name"));
    // Index number 1 is reserved by SQL Server for the clustered index; the others begin at 2.
    idx->Clustered = id == 1;
    idx->IndexOptions.FillFactor = static_cast<int>(Int(q, "OrigFillFactor"));
    idx->IndexOptions.PadIndex = Int(q, "IsPadIndex") != 0;
    idx->Unique = Int(q, "is_unique") != 0;
    return idx;
}

// Serves primary keys and unique constraints alike. The column query comes from the caller, which
// lets catalogs of different server versions share this builder; it must take :OID and :IID as
// KeyColumns binds them.
std::unique_ptr<TCtrData> TMSSQLDBExtract::KeyRow(TDBCQuery& q, bool primary, const std::string& keyColumns) {
    auto c = std::make_unique<TCtrData>(GetObjs());
    c->SetCtType(primary ? ctPKey : ctUnique);
    c->ObjId = static_cast<int>(Int(q, "id"));
    c->SetObjName(Str(q, "pk_name"));
    c->SetTblName(Str(q, "table_name"));
    c->SetSchema(Str(q, "sch_name"));
    c->IndexOptions.FillFactor = static_cast<int>(Int(q, "OrigFillFactor"));
    // Same rule as for indexes: the key is clustered when its index has number 1.
    c->Clustered = Int(q, "indid") == 1;
    Flags(c.get(), q);
    // the key's own index, found by ids: no other table's index of the same name
    KeyColumns(keyColumns, static_cast<int>(Int(q, "table_id")), static_cast<int>(Int(q, "indid")), c->Fields, nullptr);
    return c;
}

// Sets both ends of the key but not its columns or its update and delete rules. Those are for the
// caller to add, the columns through ForeignKeyColumns.
std::unique_ptr<TCtrData> TMSSQLDBExtract::ForeignKeyRow(TDBCQuery& q) {
    auto c = std::make_unique<TCtrData>(GetObjs());
    c->SetCtType(ctFKey);
    c->ObjId = static_cast<int>(Int(q, "id"));
    c->SetObjName(Str(q, "fk_name"));
    c->SetTblName(Str(q, "ft_name"));
    c->SetRefTblName(Str(q, "rt_name"));
    Flags(c.get(), q);
    c->NotForReplication = Int(q, "NR") != 0;
    c->SetSchema(Str(q, "fk_schema"));
    c->SetRefSchema(Str(q, "fr_schema"));
    return c;
}

void TMSSQLDBExtract::ForeignKeyColumns(TCtrData* c, const std::string& sql) {
    // Needs ObjId to be set already, as ForeignKeyRow does. Each row adds to both lists, so
    // Fields[i] always refers to RefFields[i], and the query's order becomes the order of the key.
    Run(sql, {{"ID", Variant(int64_t(c->ObjId))}}, [&](TDBCQuery& k) {
        c->Fields.push_back(UpperCaseIf(Str(k, "fc_name")));
        c->RefFields.push_back(UpperCaseIf(Str(k, "rc_name")));
    });
}

void TMSSQLDBExtract::FileConstraint(std::unique_ptr<TCtrData> c) {
    // Has to run before File, which moves the constraint into the model and logs its definition.
    c->CheckSysName();
    File(std::move(c), true);
}

// The two queries name their columns differently: ctr_name and tbl_name for defaults, pk_name and
// table_name for checks. The body is left to the caller, because only checks go through CheckBody.
std::unique_ptr<TCtrData> TMSSQLDBExtract::CheckRow(TDBCQuery& q, bool defaults) {
    auto c = std::make_unique<TCtrData>(GetObjs());
    c->SetCtType(defaults ? ctDefault : ctCheck);
    c->ObjId = static_cast<int>(Int(q, "id"));
    c->SetObjName(Str(q, defaults ? "ctr_name" : "pk_name"));
    c->SetSchema(Str(q, "sch_name"));
    c->SetTblName(Str(q, defaults ? "tbl_name" : "table_name"));
    Flags(c.get(), q);
    if (defaults) {
        const std::string col = Str(q, "col_name");
        // The column comes from an outer join and can be missing; an empty name must not get into
        // Fields.
        if (!col.empty()) c->Fields.push_back(UpperCaseIf(col));
    } else {
        c->NotForReplication = Int(q, "NR") != 0;
    }
    return c;
}

std::string TMSSQLDBExtract::CheckBody(const std::string& text) {
    // One pair of parentheses is put round the text between two passes of DelDblParents, so a
    // check stored with and one stored without outer parentheses come out alike.
    return DelDblParents("(" + DelDblParents(text) + ")");
}

// Returns null, after a warning, for a DENY and for a privilege the model has no value for, so the
// caller must test the result before using it. Neither case stops the extraction.
std::unique_ptr<TGntData> TMSSQLDBExtract::GrantRow(TDBCQuery& q, const std::string& what, bool deny,
                                                    const TGrantPrivilege* privilege, bool grantOption) {
    if (deny) {
        MsgManager.AddMsg("DENY " + what + " is not kept.", mt_Wrn);
        return nullptr;
    }
    if (!privilege) {
        MsgManager.AddMsg("Unknown privilege " + what + " is not kept.", mt_Wrn);
        return nullptr;
    }
    auto g = std::make_unique<TGntData>(GetObjs());
    g->Grantee = UpperCase(Str(q, "user_name"));
    g->GrantOption = grantOption;
    // One catalog row carries one privilege, so the set starts with a single bit.
    g->Privileges = GntBit(*privilege);
    return g;
}

void TMSSQLDBExtract::FileGrant(std::unique_ptr<TGntData> g) {
    if (ShowFullLog) AddToLog("---" + g->Def());
    // AddGrant takes a reference to a pointer of the base type, so a named variable is needed. If
    // it leaves the object there, the object is freed on return. The log line above has to come
    // first, since g is empty after this move.
    std::unique_ptr<TDbObj> obj = std::move(g);
    GetObjs()->AddGrant(obj);
}

TDbObj* TMSSQLDBExtract::ObjByID(int id) const {
    TObjs* o = GetObjs();
    // An id of 0 stands for no object, which is also what Int returns for a null column.
    if (!o || id == 0) return nullptr;
    // The lists are walked one by one in this order and the first match is returned, so a call
    // costs time in proportion to the size of the model. ExtractDependencies makes two calls per
    // row.
    for (TObjList* l : {&o->Rules, &o->Defaults, &o->Domains, &o->Tables, &o->Indices, &o->Views, &o->Procedures,
                        &o->Triggers, &o->Constraints})
        for (const auto& e : *l)
            if (e.obj->ObjId == id) return e.obj.get();
    return nullptr;
}

// Sets the type, size and nullability of a field. A name that is neither in the table nor a domain
// in the model leaves the field exactly as it was, its Nullable included.
void TMSSQLDBExtract::ColumnType(TFldData* f, const std::string& typeName, int length, int precision, int scale,
                                 bool nullable) {
    static const std::map<std::string, TDBFieldType> types = {
        {"bigint", iftBigInt}, {"binary", iftBinary}, {"bit", iftBit}, {"char", iftChar},
        {"datetime", iftDateTime}, {"decimal", iftDecimal}, {"float", iftFloat}, {"image", iftImage},
        {"int", iftInteger}, {"money", iftMoney}, {"nchar", iftNChar}, {"ntext", iftNText},
        {"numeric", iftNumeric}, {"nvarchar", iftNVarChar}, {"real", iftReal}, {"smalldatetime", iftSmallDateTime},
        {"smallint", iftSmallInt}, {"smallmoney", iftSmallMoney}, {"sql_variant", iftSqlVariant},
        {"sysname", iftSysName}, {"text", iftText}, {"timestamp", iftTimeStamp}, {"tinyint", iftTinyInt},
        {"uniqueidentifier", iftUniqueIdent}, {"varbinary", iftVarBinary}, {"varchar", iftVarchar}, {"xml", iftXml},
        {"date", iftDate}, {"time", iftTime}, {"datetime2", iftDateTime2}, {"datetimeoffset", iftTimeStampTZ},
        {"hierarchyid", iftHierarchyId}, {"geography", iftGeography}, {"geometry", iftGeometry}};
    // The lookup is case-sensitive and relies on the lower-case names that the catalog gives its
    // system types.
    auto it = types.find(typeName);
    if (it != types.end()) {
        f->FieldType = it->second;
    } else if (TObjs* o = GetObjs(); o && o->GetDomain(typeName)) {
        f->FieldType = iftDomain;
        f->DomainName = UpperCaseIf(typeName);
    } else {
        return;
    }
    switch (f->FieldType) {
        case iftVarchar: case iftChar: case iftBinary: case iftNChar: case iftNVarChar: case iftVarBinary:
            // The catalog counts bytes, and the n types take two per character: nvarchar(50)
            // arrives as 100 and becomes 50, while varchar(50) arrives as 50 and stays so. The -1
            // of a max type must be caught first, because -1 / 2 would give 0.
            f->CharLength = length == -1 ? -1
                            : (f->FieldType == iftNChar || f->FieldType == iftNVarChar) ? length / 2 : length;
            break;
        case iftFloat: case iftNumeric: case iftDecimal:
            f->Precision = precision;
            f->Scale = scale;
            break;
        // For these types the catalog keeps the number of fraction digits in scale, not in
        // precision: datetime2(3) has scale 3, and that becomes Precision here.
        case iftTime: case iftDateTime2: case iftTimeStampTZ: f->Precision = scale; break;  // digits of a second
        default: break;
    }
    f->Nullable = nullable;
}

std::string TMSSQLDBExtract::QualifiedName(const std::string& schema, const std::string& name) {
    // Without a schema the result is the quoted name alone, with no leading dot.
    return (schema.empty() ? std::string() : MSSQLQuoteIdent(schema) + ".") + MSSQLQuoteIdent(name);
}

std::string TMSSQLDBExtract::Property(const char* name, const std::vector<std::string>& path) {
    // the property's name is fixed text; the levels reach the server as bound parameters
    std::vector<std::pair<std::string, Variant>> params;
    static const char* const names[] = {"T0", "N0", "T1", "N1", "T2", "N2"};
    // The path holds up to three pairs of level type and name. {"SCHEMA", "dbo", "TABLE", "t"}
    // fills T0 to N1 and leaves T2 and N2 null, which asks for the property of the table itself
    // and not of its columns. An empty entry is bound as null too.
    for (size_t i = 0; i < 6; ++i)
        params.emplace_back(names[i], i < path.size() && !path[i].empty() ? Variant(path[i]) : Variant::Null());
    std::string r;
    bool first = true;
    Run(std::string("select value from fn_listextendedproperty ('") + name + "', :T0, :N0, :T1, :N1, :T2, :N2)", params,
        [&](TDBCQuery& q) {
            // Only the first row counts; with no row the result stays empty, which callers read as
            // no such property.
            if (first) r = Str(q, "value");
            first = false;
        });
    return r;
}

std::string TMSSQLDBExtract::ExtractDescription(const std::vector<std::string>& path) {
    return Property("MS_Description", path);
}

// Tells whether an object carries the mark that Microsoft's database tools put on their own
// support objects. A missing property, 0 and false in any letter case count as no; a value of 1
// counts as yes. Tables and procedures that carry it are not filed.
bool TMSSQLDBExtract::HasMsTools(const std::vector<std::string>& path) {
    const std::string v = Property("microsoft_database_tools_support", path);
    return !v.empty() && v != "0" && !SameText(v, "false");
}

// Takes the description from the row when the query already fetched it. Otherwise it costs one
// query per object, except on SQL Server 2000, where the result is empty. The path must name the
// same object as the row.
std::string TMSSQLDBExtract::Descr(TDBCQuery& q, const std::vector<std::string>& path) {
    if (InlineDescr()) return Str(q, "description");
    return V2000() ? std::string() : ExtractDescription(path);
}

// ---------------------------------------------------------------- steps

void TMSSQLDBExtract::ExtractHeader() {
    TObjs* o = GetObjs();
    const TConnectionOptions& c = *DBCConnection->ConnectionOptions;
    // The same value is bound under six names in the second query, one for each place it is used.
    const Variant db(c.DatabaseName);
    Run(Sql({"select DEFAULT_CHARACTER_SET_NAME", "from INFORMATION_SCHEMA.SCHEMATA", "where CATALOG_NAME = :DB"}),
        {{"DB", db}}, [&](TDBCQuery& q) { MSSQLOptions(o->ServerOptions).DBCharSet = UpperCase(Str(q, "DEFAULT_CHARACTER_SET_NAME")); });
    Run(Sql({"SELECT", "Cast(DATABASEPROPERTYEX(:DB1, 'Collation') as nvarchar(128)) Collation,",
             "Cast(DATABASEPROPERTYEX(:DB2, 'IsAnsiNullDefault') as Integer) AnsiNullDefault,",
             "Cast(DATABASEPROPERTYEX(:DB3, 'IsAnsiNullsEnabled') as Integer) AnsiNullsEnabled,",
             "Cast(DATABASEPROPERTYEX(:DB4, 'IsQuotedIdentifiersEnabled') as Integer) QuotedIdentifiersEnabled,",
             "Cast(DATABASEPROPERTYEX(:DB5, 'IsRecursiveTriggersEnabled') as Integer) RecursiveTriggersEnabled,",
             "Cast(DATABASEPROPERTYEX(:DB6, 'Version') as Integer) Version"}),
        {{"DB1", db}, {"DB2", db}, {"DB3", db}, {"DB4", db}, {"DB5", db}, {"DB6", db}}, [&](TDBCQuery& q) {
            TMSSQLDatabaseOptions& d = *MSSQLOptions(o->ServerOptions).DatabaseOptions;
            // Stored in upper case because ColumnRow and ExtractTyp compare it with upper-cased
            // column collations.
            MSSQLOptions(o->ServerOptions).Collation = UpperCase(Str(q, "Collation"));
            d.AnsiNullDefault = Int(q, "AnsiNullDefault") != 0;
            d.AnsiNulls = Int(q, "AnsiNullsEnabled") != 0;
            d.QuotedIdentifier = Int(q, "QuotedIdentifiersEnabled") != 0;
            d.RecursiveTriggers = Int(q, "RecursiveTriggersEnabled") != 0;
            // This is the internal version of the database, a different number from the
            // compatibility level read below.
            DatabaseVersion = static_cast<int>(Int(q, "Version"));
        });
    // The level is a property of the database and can be lower than the server's own, so it is
    // asked for by name in master.
    Run("select cmptlevel from master.dbo.sysdatabases where name = :NAME", {{"NAME", db}},
        [&](TDBCQuery& q) { MSSQLOptions(o->ServerOptions).DatabaseOptions->CompatibilityLevel = static_cast<int>(Int(q, "cmptlevel")); });
    AddToLog("CompatibilityLevel = " + std::to_string(GetCmptLevel()));
}

void TMSSQLDBExtract::ExtractSch() {
    // Schemas apart from users came with SQL Server 2005, which is level 90. A database kept at
    // level 80 on a newer server is left out as well.
    if (V2000() || GetCmptLevel() < 90) return;
    TObjs* o = GetObjs();
    Run(Sql({"select s.name, s.schema_id, s.principal_id,", kDescr, " null, null, null, null)) as description,",
             "p.name pname", "from sys.schemas s", "left join sys.database_principals p on p.principal_id = s.principal_id"}),
        {}, [&](TDBCQuery& q) {
            auto s = std::make_unique<TSchData>(o);
            s->SetObjName(Str(q, "name"));
            s->ObjId = static_cast<int>(Int(q, "schema_id"));
            s->Authorization = Str(q, "pname");
            s->SetDescription(Str(q, "description"));
            const std::string low = LowerCaseAscii(Str(q, "name"));
            // The fixed database roles are numbered from 16384, db_owner being the first, so a
            // schema owned by one of them was made by the system. The four fixed names are caught
            // as well. SysName marks the schema as such, but it is still filed.
            if (Int(q, "principal_id") >= 16384 || low == "dbo" || low == "guest" || low == "information_schema" ||
                low == "sys")
                s->SysName = s->GetObjName();
            o->AddObj(std::move(s));
        });
}

// Reads rules or stand-alone defaults. A default of type D with a parent object is a column's
// default constraint and is left to ExtractCdf, hence the test for parent 0.
void TMSSQLDBExtract::ExtractRul(bool defaults) {
    TObjs* o = GetObjs();
    AddToLog(defaults ? "Extracting defaults..." : "Extracting rules...");
    Run(Sql({"select o.object_id id, o.name, s.name as sch_name, m.definition,",
             "cast(m.uses_quoted_identifier as integer) QI, cast(m.uses_ansi_nulls as integer) AN",
             "from sys.objects o", "left join sys.schemas s on s.schema_id = o.schema_id",
             "left join sys.sql_modules m on m.object_id = o.object_id",
             defaults ? "where o.type = 'D ' and o.parent_object_id = 0" : "where o.type = 'R '",
             "and o.is_ms_shipped = 0", "order by o.name"}),
        {}, [&](TDBCQuery& q) {
            auto r = RuleRow(q, defaults);
            r->Source = CrLfTrim(Str(q, "definition"));
            // Only a default gets a Body at this point; both kinds are handed to the parser later,
            // in ParsingBodies.
            if (defaults) r->Body = r->Source;
            o->AddObj(std::move(r));
        });
}

// Files two sorts of object as domains: alias types, then XML schema collections. The base type of
// an alias comes from joining sys.types to itself on the row where both type numbers are equal.
void TMSSQLDBExtract::ExtractTyp() {
    TObjs* o = GetObjs();
    AddToLog("Extracting types...");
    Run(Sql({"select t.user_type_id, t.name, s.name as sch_name,", "cast(t.is_nullable as integer) is_nullable,",
             "st.name as sys_name, t.max_length, t.precision, t.scale,", D(kDescr),
             D(" 'TYPE', t.name, null, null)) as description,"), "t.collation_name", "from sys.types t",
             "left join sys.types st on st.system_type_id = t.system_type_id",
             "and st.user_type_id = t.system_type_id", "left join sys.schemas s on s.schema_id = t.schema_id",
             "where t.is_user_defined = 1"}),
        {}, [&](TDBCQuery& q) {
            auto d = std::make_unique<TDmnData>(o);
            d->ObjId = static_cast<int>(Int(q, "user_type_id"));
            d->SetObjName(Str(q, "name"));
            d->SetSchema(Str(q, "sch_name"));
            d->AliasType = true;
            // A back pointer to the domain. It stays valid after the move into the model, because
            // moving the unique_ptr does not move the object.
            d->TypeField->OwnerObj = d.get();
            ColumnType(d->TypeField.get(), Str(q, "sys_name"), static_cast<int>(Int(q, "max_length")),
                       static_cast<int>(Int(q, "precision")), static_cast<int>(Int(q, "scale")), Int(q, "is_nullable") != 0);
            std::string coll = UpperCase(Str(q, "collation_name"));
            if (coll == MSSQLOptions(o->ServerOptions).Collation) coll.clear();
            d->TypeField->Collation = coll;
            d->SetDescription(Descr(q, {"SCHEMA", Str(q, "sch_name"), "TYPE", Str(q, "name")}));
            // Built from the finished field, so it has to follow both ColumnType and the
            // collation.
            d->TypeText = MSSQLColumnType(*d->TypeField);
            o->AddObj(std::move(d));
        });
    AddToLog("Extracting xml schema collections...");
    Run(Sql({"select c.xml_collection_id as id, c.name, s.name as sch_name,", D(kDescr),
             D(" 'XML SCHEMA COLLECTION', c.name, null, null)) as description,"),
             "(select xml_schema_namespace(s.name,c.name)) as xml_expr", "from sys.xml_schema_collections c",
             "left join sys.schemas s on s.schema_id = c.schema_id", "where (not (c.name = 'sys' and s.name = 'sys'))"}),
        {}, [&](TDBCQuery& q) {
            // Run cannot be left early, so after a stop request the remaining rows are passed over
            // one by one.
            if (Stopped()) return;
            auto d = std::make_unique<TDmnData>(o);
            d->ObjId = static_cast<int>(Int(q, "id"));
            d->SetObjName(Str(q, "name"));
            d->SetSchema(Str(q, "sch_name"));
            d->TypeText = "XML SCHEMA COLLECTION";
            d->SetDescription(Descr(q, {"SCHEMA", Str(q, "sch_name"), "XML SCHEMA COLLECTION", Str(q, "name")}));
            std::string x = Str(q, "xml_expr");
            // Puts a blank before the end of each empty element: <a/> becomes <a />. The search
            // goes on 3 characters further, past the inserted text; from at + 1 it would find the
            // same "/>" again and never end.
            for (size_t at = x.find("/>"); at != std::string::npos; at = x.find("/>", at + 3)) x.replace(at, 2, " />");
            d->Body = x;
            o->AddObj(std::move(d));
        });
}

void TMSSQLDBExtract::ExtractTbl() {
    AddToLog("Extracting tables...");
    // A table's row is kept with its description and the tools mark until its columns are read in
    // the second pass.
    struct Row : TTableHead {
        std::string description;
        bool tools;
    };
    std::vector<Row> tables;
    Run(Sql({"Select o.object_id as id, o.name, s.name schemaname, o.schema_id,", D(kDescr),
             D(" 'TABLE', o.name, null, null)) as description,"),
             D("(select value from fn_listextendedproperty ('microsoft_database_tools_support', 'SCHEMA', s.name,"),
             D(" 'TABLE', o.name, null, null)) as ms_tools,"), "objectproperty(o.object_id, 'ExecIsQuotedIdentOn') QI,",
             "objectproperty(o.object_id, 'ExecIsAnsiNullsOn') AN", "from sys.objects o",
             "left join sys.schemas s on s.schema_id = o.schema_id", "where o.type = 'U '", "and o.is_ms_shipped = 0",
             "order by s.name, o.name"}),
        {}, [&](TDBCQuery& q) {
            const std::vector<std::string> path = {"SCHEMA", Str(q, "schemaname"), "TABLE", Str(q, "name")};
            // The braces fill Row in order, its TTableHead base first, so a new member in either
            // struct has to be matched here. Without inline descriptions, the description and the
            // mark can each cost a query per table.
            tables.push_back({{static_cast<int>(Int(q, "id")), Str(q, "name"), Str(q, "schemaname"), Int(q, "QI") != 0,
                               Int(q, "AN") != 0},
                              Descr(q, path),
                              InlineDescr() ? Int(q, "ms_tools") != 0 : HasMsTools(path)});
        });
    // Built once and run for each table, with only the parameters changing.
    const std::string columns = Sql(
        {"select c.column_id as colid, c.name COLUMN_NAME, t.name TYPE_NAME, cast(c.is_nullable as integer) NULLABLE,",
         "c.max_length as length, c.collation_name, c.is_rowguidcol, t.system_type_id, t.user_type_id,",
         "ts.name type_schema,", D("(select value from fn_listextendedproperty ('MS_Description', 'SCHEMA', :SNAME,"),
         D(" 'TABLE', :TNAME, 'COLUMN', c.name)) as description,"), "cast(c.is_identity as integer) is_identity,",
         "ic.seed_value as SEED, ic.increment_value as INCR, c.precision cprec, c.scale cscale,",
         "c.is_xml_document, c.xml_collection_id, x.name as xml_col_name, xs.name xml_schema,",
         "c.is_computed, cc.definition as computed_expr, cc.is_persisted,", "object_name(c.rule_object_id) rule_name",
         "from sys.columns c",
         "left join sys.types t on t.user_type_id = c.user_type_id",
         "left join sys.schemas ts on ts.schema_id = t.schema_id",
         "left join sys.identity_columns ic on ic.object_id = c.object_id and ic.column_id = c.column_id",
         "left join sys.computed_columns cc on cc.object_id = c.object_id and cc.column_id = c.column_id",
         "left join sys.xml_schema_collections x on x.xml_collection_id = c.xml_collection_id",
         "left join sys.schemas xs on xs.schema_id = x.schema_id", "where c.object_id = :ID", "order by c.column_id"});
    for (const Row& r : tables) {
        auto t = TableRow(r);
        t->SetDescription(r.description);
        std::vector<std::pair<std::string, Variant>> params = {{"ID", Variant(int64_t(r.id))}};
        // The schema and table names are bound only when descriptions are fetched inline, in the
        // order in which the query uses them: SNAME, TNAME, ID. The right side is complete, with
        // its copy of params[0], before the old vector is replaced.
        if (InlineDescr()) params = {{"SNAME", Variant(r.schema)}, {"TNAME", Variant(r.name)}, params[0]};
        Run(columns, params,
            [&](TDBCQuery& q) {
                TFldData* f = ColumnRow(t.get(), q, Int(q, "is_identity") != 0);
                if (Int(q, "system_type_id") != Int(q, "user_type_id")) {
                    // an alias type keeps its schema unless it is the system's
                    const std::string ts = Str(q, "type_schema");
                    if (LowerCaseAscii(ts) != "sys" && UpperCase(Str(q, "TYPE_NAME")) != "SYSNAME")
                        f->DomainSchema = UpperCaseIf(ts);
                }
                f->RowGuidCol = Int(q, "is_rowguidcol") != 0;
                // A collection id of 0 means an xml column without a schema. Otherwise the parts
                // are joined into text such as (DOCUMENT DBO.C), each name quoted, and CONTENT
                // stands in place of DOCUMENT when fragments are allowed.
                if (Int(q, "xml_collection_id") != 0) {
                    const std::string xs = Str(q, "xml_schema");
                    f->XmlSchema = std::string("(") + (Int(q, "is_xml_document") ? "DOCUMENT " : "CONTENT ") +
                                   (xs.empty() ? "" : t->QuoteIdent(UpperCaseIf(xs)) + ".") +
                                   t->QuoteIdent(UpperCaseIf(Str(q, "xml_col_name"))) + ")";
                }
                // A computed column keeps its expression in Body beside the type the server worked
                // out for it.
                if (Int(q, "is_computed") != 0) {
                    f->Body = DelDblParents(CrLfTrim(Str(q, "computed_expr")));
                    f->Persisted = Int(q, "is_persisted") != 0;
                }
                f->SetDescription(Descr(q, {"SCHEMA", r.schema, "TABLE", r.name, "COLUMN", Str(q, "COLUMN_NAME")}));
            });
        // A table of the database tools is not filed and is freed with t at the end of the pass.
        if (!r.tools) File(std::move(t));
        // This is a plain loop over the collected tables, so a stop request can end it here, and
        // the tables already filed stay in the model.
        if (Stopped()) break;
    }
}

// Keeps each view as its full definition text; the parser takes it apart later, in ParsingBodies.
void TMSSQLDBExtract::ExtractViw() {
    AddToLog("Extracting views...");
    Run(Sql({"Select o.object_id id, o.name, s.name as sch_name, m.definition,", D(kDescr),
             D(" 'VIEW', o.name, null, null)) as description,"), "objectproperty(o.object_id, 'ExecIsQuotedIdentOn') QI,",
             "objectproperty(o.object_id, 'ExecIsAnsiNullsOn') AN", "from sys.views o",
             "left join sys.schemas s on s.schema_id = o.schema_id",
             "left join sys.sql_modules m on m.object_id = o.object_id", "where o.is_ms_shipped = 0", "order by o.name"}),
        {}, [&](TDBCQuery& q) {
            if (Stopped()) return;
            auto v = ViewRow(q);
            v->SetDescription(Descr(q, {"SCHEMA", Str(q, "sch_name"), "VIEW", Str(q, "name")}));
            v->Source = CrLfTrim(Str(q, "definition"));
            File(std::move(v));
        });
}

void TMSSQLDBExtract::ExtractPrc() {
    AddToLog("Extracting procedures...");
    // Builds one half of a union, so both halves must list the same columns in the same order. The
    // kind also names the level at which the extended properties are looked up, which is why
    // procedures and functions cannot share one query.
    auto part = [&](const char* kind, bool functions) {
        const std::string k = kind;
        const std::string d1 = " '" + k + "', o.name, null, null)) as description,";
        const std::string d2 = " '" + k + "', o.name, null, null)) as MS_Tools,";
        return Sql({"select o.object_id as id, o.name, o.type, m.definition, s.name as sch_name,", D(kDescr),
                    D(d1.c_str()),
                    D("(select value from fn_listextendedproperty ('microsoft_database_tools_support', 'SCHEMA', s.name,"),
                    D(d2.c_str()),
                    "cast(m.uses_quoted_identifier as integer) QI,", "cast(m.uses_ansi_nulls as integer) AN",
                    functions ? "from sys.objects o" : "from sys.procedures o",
                    "left join sys.schemas s on s.schema_id = o.schema_id",
                    functions ? "join sys.sql_modules m on m.object_id = o.object_id"
                                : "left join sys.sql_modules m on m.object_id = o.object_id",
                      functions ? "where o.type in('FN', 'TF', 'IF') and o.is_ms_shipped = 0" : "where o.is_ms_shipped = 0"});
    };
    Run(part("PROCEDURE", false) + "\r\nunion all\r\n" + part("FUNCTION", true), {}, [&](TDBCQuery& q) {
        // The catalog pads the code to two characters, so without the trim "P " would not equal
        // "P".
        const std::string type = Trim(Str(q, "type"));
        auto p = ProcedureRow(q, type);
        // Must be set before the procedure number is worked out, since that number is read from
        // this text.
        p->Source = CrLfTrim(Str(q, "definition"));
        // each procedure of a numbered group is its own object
        if (type == "P") p->ProcNumber = ProcNumberOf(p->Source);
        const std::vector<std::string> path = {"SCHEMA", Str(q, "sch_name"), p->IsFunction ? "FUNCTION" : "PROCEDURE",
                                               Str(q, "name")};
        p->SetDescription(Descr(q, path));
        Flags(p.get(), q);
        // Leaves the callback for this row only; p is freed and the next procedure follows.
        if (InlineDescr() ? Int(q, "MS_Tools") != 0 : HasMsTools(path)) return;
        File(std::move(p));
    });
}

// Covers triggers on tables and views (parent class 1) and triggers on the database (parent class
// 0). The two keep their descriptions at different levels, hence the union in the query and the
// two paths below.
void TMSSQLDBExtract::ExtractTrg() {
    AddToLog("Extracting triggers...");
    Run(Sql({"select o.object_id id, o.name TRG_NAME, t.name TBL_NAME, o.parent_class, s.name as sch_name,",
             D("(select value from fn_listextendedproperty ('MS_Description', 'SCHEMA', s.name,"),
             D(" 'TABLE', t.name, 'TRIGGER', o.name) where o.parent_class = 1"), D("union"),
             D("select value from fn_listextendedproperty ('MS_Description', 'TRIGGER', o.name,"),
             D(" Null, Null, Null, Null) where o.parent_class = 0) as description,"),
             "cast(o.is_disabled as integer) is_disabled, m.definition,",
             "cast(o.is_not_for_replication as integer) NR,",
             "cast(o.is_instead_of_trigger as integer) is_instead_of_trigger,",
             "cast(m.uses_quoted_identifier as integer) QI,", "cast(m.uses_ansi_nulls as integer) AN",
             "from sys.triggers o", "left join sys.objects t on t.object_id = o.parent_id",
             "left join sys.schemas s on s.schema_id = t.schema_id",
             "left join sys.sql_modules m on m.object_id = o.object_id", "where o.type = 'TR'",
             "and o.is_ms_shipped = 0", "order by o.name"}),
        {}, [&](TDBCQuery& q) {
            auto t = TriggerRow(q);
            // A database trigger has no table name in its row, so the fixed word stands in for its
            // owner.
            t->OwnName = Int(q, "parent_class") != 0 ? UpperCaseIf(Str(q, "TBL_NAME")) : std::string("DATABASE");
            t->NotForReplication = Int(q, "NR") != 0;
            t->Active = Int(q, "is_disabled") == 0;
            t->Source = CrLfTrim(Str(q, "definition"));
            // The path has one pair for a database trigger and three for one on a table, matching
            // the two halves of the union above.
            t->SetDescription(Descr(q, Int(q, "parent_class") == 0
                                           ? std::vector<std::string>{"TRIGGER", Str(q, "TRG_NAME")}
                                           : std::vector<std::string>{"SCHEMA", Str(q, "sch_name"), "TABLE",
                                                                      Str(q, "TBL_NAME"), "TRIGGER", Str(q, "TRG_NAME")}));
            File(std::move(t));
        });
}

// Gives a name the letter case in which references are kept: as it stands when identifiers are
// compared case-sensitively, otherwise in upper case. Names stored as references, such as columns
// of a key or the table of an index, go through here so that equal names match. Without a model
// the result is in upper case.
std::string TMSSQLDBExtract::UpperCaseIf(const std::string& s) const {
    TObjs* o = GetObjs();
    return o && MSSQLOptions(o->ServerOptions).MSSQLCompareOptions->CaseSensitiveIdentifiers ? s : UpperCase(s);
}

// Adds one sort mark for a key column. anyDescending is set but never cleared, so the caller must
// start it at false.
void TMSSQLDBExtract::AddKeyMark(TFieldList& marks, const std::string& column, bool isDescending,
                                 bool& anyDescending) {
    auto mark = std::make_unique<TFldData>(GetObjs());
    mark->SetObjName(column);
    if (isDescending) {
        mark->SortOrder = 2;
        anyDescending = true;
    }
    marks.push_back(std::move(mark));
}

// Appends the key columns to keys and the included ones to included, without clearing either list.
// Their order is that of the query. With included null, such columns are dropped, which suits
// keys, as they have none.
void TMSSQLDBExtract::KeyColumns(const std::string& sql, int objectId, int indexId, TStrings& keys,
                                 TStrings* included, TFieldList* order) {
    TFieldList marks;
    bool descending = false;
    Run(sql, {{"OID", Variant(int64_t(objectId))}, {"IID", Variant(int64_t(indexId))}}, [&](TDBCQuery& q) {
        const std::string n = UpperCaseIf(Str(q, "name"));
        if (Int(q, "is_included_column") != 0) {
            if (included) included->push_back(n);
            // An included column has no sort direction, so it must not get a mark.
            return;
        }
        keys.push_back(n);
        // a sort mark per key column, kept as the script reader keeps them: only when one is descending
        AddKeyMark(marks, n, Int(q, "is_descending_key") != 0, descending);
    });
    // For an index on A and B descending, order receives two marks, with SortOrder 2 on B. With
    // both ascending it is left untouched.
    if (order && descending) *order = std::move(marks);
}

// Row 0, which stands for a table without a clustered index, is left out. So are the indexes
// behind primary keys and unique constraints: ExtractKeys files those as constraints, and they
// would otherwise appear twice.
void TMSSQLDBExtract::ExtractIdx() {
    TObjs* o = GetObjs();
    AddToLog("Extracting indexes...");
    Run(Sql({"select i.name idx_name, o.name tbl_name, s.name sch_name,",
             "i.index_id id, i.object_id, i.fill_factor as OrigFillFactor, i.type, o.type otype,",
             "cast(i.is_padded as integer) IsPadIndex, cast(i.is_unique as integer) is_unique,",
             "g.name FileGroupName, i1.secondary_type, x1.name idx1_name,",
             "i.ignore_dup_key, i.allow_row_locks, i.allow_page_locks", "from sys.indexes i",
             "join sys.objects o on o.object_id = i.object_id and (o.type <> 'S ')",
             "left join sys.xml_indexes i1 on i1.object_id = i.object_id and i1.index_id = i.index_id",
             "left join sys.indexes x1 on x1.object_id = i.object_id and x1.index_id = i1.using_xml_index_id",
             "left join sys.schemas s on s.schema_id = o.schema_id",
             "left join sys.data_spaces g on g.data_space_id = i.data_space_id", "where i.index_id > 0",
             "and coalesce(i.is_primary_key, 0) = 0 and coalesce(i.is_unique_constraint, 0) = 0",
             "and coalesce(o.is_ms_shipped, 0) = 0", "order by o.name, i.name"}),
        {}, [&](TDBCQuery& q) {
            auto idx = IndexRow(q);
            const int id = idx->ObjId;
            idx->IndexOptions.IgnoreDupKey = Int(q, "ignore_dup_key") != 0;
            idx->IndexOptions.AllowRowLocks = Int(q, "allow_row_locks") != 0;
            idx->IndexOptions.AllowPageLocks = Int(q, "allow_page_locks") != 0;
            // Type 3 is an XML index. It gets no file group here, unlike the other types.
            if (Int(q, "type") == 3) {
                idx->Xml = true;
                const TDBCField* st = q.FieldByName("secondary_type");
                // A primary XML index has no secondary type, so null means primary. Past the next
                // test st is therefore a real, non-null field.
                idx->PrimaryXml = !st || st->IsNull();
                if (!idx->PrimaryXml) {
                    const std::string s = st->AsString();
                    // The first letter of the secondary type selects the clause: P on a primary
                    // index PX gives "USING XML INDEX", the quoted PX and "FOR PATH".
                    const char* what = s.empty() ? "" : s[0] == 'P' ? "PATH" : s[0] == 'R' ? "PROPERTY" : s[0] == 'V' ? "VALUE" : "";
                    idx->IndexType = "USING XML INDEX " + idx->QuoteIdent(UpperCaseIf(Str(q, "idx1_name"))) + " FOR " + what;
                }
            } else if (!MSSQLOptions(o->ServerOptions).MSSQLCompareOptions->IgnoreFileGroup) {
                idx->FileGroup = UpperCase(Str(q, "FileGroupName"));
            }
            // Passes the table's object id with the index number, as the number alone repeats from
            // table to table.
            KeyColumns(kKeyColumns, static_cast<int>(Int(q, "object_id")), id, idx->Fields, &idx->IncludeCols,
                       &idx->FieldObjs);
            File(std::move(idx));
        });
}

// One query serves both kinds, told apart by PK and UQ. A key is joined to its index by number,
// and KeyRow then reads the columns of that index. The schema is the table's.
void TMSSQLDBExtract::ExtractKeys(bool primary) {
    AddToLog(primary ? "Extracting primary keys..." : "Extracting unique constraints...");
    Run(Sql({"select o.object_id as id, t.name table_name, o.name pk_name, t.object_id table_id,",
             "s.name as sch_name, i.fill_factor as OrigFillFactor, i.index_id as indid,",
             "objectproperty(o.object_id, 'ExecIsQuotedIdentOn') QI,",
             "objectproperty(o.object_id, 'ExecIsAnsiNullsOn') AN", "from sys.key_constraints o",
             "join sys.objects t on t.object_id = o.parent_object_id and t.type = 'U '",
             "join sys.indexes i on i.object_id = o.parent_object_id and i.index_id = o.unique_index_id",
             "left join sys.schemas s on s.schema_id = t.schema_id",
             primary ? "where o.type = 'PK'" : "where o.type = 'UQ'", "and coalesce(o.is_ms_shipped, 0) <> 1",
             "order by t.name, o.name"}),
        {}, [&](TDBCQuery& q) { FileConstraint(KeyRow(q, primary, kKeyColumns)); });
}

// Files a foreign key with its rules and columns complete, one further query per key. The inner
// joins leave out a key whose table at either end is not a user table.
void TMSSQLDBExtract::Extract_FK() {
    AddToLog("Extracting foreign keys...");
    Run(Sql({"select fk.object_id id, fk.name fk_name,", "fk.parent_object_id, fk.referenced_object_id,",
             "ft.name ft_name, rt.name rt_name,", "fs.name fk_schema, fr.name fr_schema,",
             "fk.update_referential_action, fk.delete_referential_action,",
             "objectproperty(fk.object_id, 'ExecIsQuotedIdentOn') QI,",
             "objectproperty(fk.object_id, 'ExecIsAnsiNullsOn') AN,", "objectproperty(fk.object_id, 'CnstIsNotRepl') NR",
             "from sys.foreign_keys fk", "join sys.objects ft on ft.object_id = fk.parent_object_id and ft.type = 'U '",
             "join sys.objects rt on rt.object_id = fk.referenced_object_id and rt.type = 'U '",
             "join sys.schemas fs on fs.schema_id = ft.schema_id", "join sys.schemas fr on fr.schema_id = rt.schema_id",
             "where coalesce(fk.is_ms_shipped, 0) <> 1", "order by ft.name, fk.name"}),
        {}, [&](TDBCQuery& q) {
            auto c = ForeignKeyRow(q);
            // The catalog's codes are 0 for no action, 1 for cascade, 2 for set null and 3 for set
            // default; a null or unknown code falls to no action.
            auto rule = [](int64_t v) {
                switch (v) {
                    case 1: return udaCascade;
                    case 2: return udaNull;
                    case 3: return udaDefault;
                    default: return udaNoAction;
                }
            };
            c->UpdateRule = rule(Int(q, "update_referential_action"));
            c->DeleteRule = rule(Int(q, "delete_referential_action"));
            // Sorted by constraint_column_id, so the column pairs keep the order in which the key
            // declares them.
            ForeignKeyColumns(
                c.get(),
                Sql({"select fk.constraint_column_id constid,", "fc.name fc_name, rc.name rc_name",
                     "from sys.foreign_key_columns fk",
                     "join sys.columns fc on fc.object_id = fk.parent_object_id and fc.column_id = fk.parent_column_id",
                     "join sys.columns rc on rc.object_id = fk.referenced_object_id and rc.column_id = fk.referenced_column_id",
                     "where fk.constraint_object_id = :ID", "order by fk.constraint_column_id"}));
            FileConstraint(std::move(c));
        });
}

// Checks whose table cannot be found are left out: the property is then null, isnull turns it into
// 1, and the condition rejects it.
void TMSSQLDBExtract::ExtractChk() {
    AddToLog("Extracting check constraints...");
    Run(Sql({"select o.object_id id, t.name table_name, o.name pk_name, s.name as sch_name,",
             "objectproperty(o.object_id, 'ExecIsQuotedIdentOn') QI,",
             "objectproperty(o.object_id, 'ExecIsAnsiNullsOn') AN,", "objectproperty(o.object_id, 'CnstIsNotRepl') NR,",
             "o.definition", "from sys.check_constraints o", "left join sys.objects t on t.object_id = o.parent_object_id",
             "left join sys.schemas s on s.schema_id = t.schema_id", "where o.type = 'C '",
             "and isnull(objectproperty(t.object_id, 'ISMSShipped'), 1) <> 1", "order by t.name, o.name"}),
        {}, [&](TDBCQuery& q) {
            auto c = CheckRow(q, false);
            // The parentheses are evened out before filing, because FileConstraint may log the
            // definition.
            c->Body = CheckBody(CrLfTrim(Str(q, "definition")));
            FileConstraint(std::move(c));
        });
}

// Reads the defaults that belong to a column; the stand-alone ones come from ExtractRul.
void TMSSQLDBExtract::ExtractCdf() {
    AddToLog("Extracting default constraints...");
    Run(Sql({"select c.object_id as id, c.name ctr_name, t.name tbl_name,", "col.name col_name, c.definition, s.name sch_name,",
             "ObjectProperty(c.object_id, 'CnstIsNotTrusted') no_check,",
             "objectproperty(c.object_id, 'ExecIsQuotedIdentOn') QI,",
             "objectproperty(c.object_id, 'ExecIsAnsiNullsOn') AN", "from sys.default_constraints c",
             "left join sys.objects t on t.object_id = c.parent_object_id",
             "left join sys.schemas s on s.schema_id = t.schema_id",
             "left join sys.columns col on col.object_id = t.object_id and col.column_id = c.parent_column_id",
             "where coalesce(c.is_ms_shipped, 0) <> 1", "order by t.name, c.name"}),
        {}, [&](TDBCQuery& q) {
            auto c = CheckRow(q, true);
            // Unlike a check, a default keeps the parentheses the server stored, such as ((0)),
            // and is only trimmed.
            c->Body = CrLfTrim(Str(q, "definition"));
            FileConstraint(std::move(c));
        });
}

void TMSSQLDBExtract::ExtractRol() {
    TObjs* o = GetObjs();
    AddToLog("Extracting roles...");
    Run("exec sp_helprole", {}, [&](TDBCQuery& q) {
        const std::string name = UpperCase(Str(q, "RoleName"));
        const int64_t id = Int(q, "RoleId");
        // Numbers 16384 to 16393 are the fixed database roles, which exist in every database, as
        // do the two names; none of them is part of the schema to compare.
        if ((id >= 16384 && id <= 16393) || name == "DBO" || name == "PUBLIC") return;
        auto r = std::make_unique<TRolData>(o);
        r->SetObjName(name);
        // Roles and users share one class and one list in the model, and UserType tells them
        // apart.
        r->UserType = usrRol;
        r->AppRole = Int(q, "IsAppRole") != 0;
        o->AddObj(std::move(r));
    });
    AddToLog("Extracting users...");
    Run("exec sp_helpuser", {}, [&](TDBCQuery& q) {
        const std::string name = UpperCase(Str(q, "UserName"));
        if (name == "DBO") return;
        // GroupName up to SQL Server 2000, RoleName later
        const std::string role = UpperCase(q.FieldByName("GroupName") ? Str(q, "GroupName") : Str(q, "RoleName"));
        // Built before the lookup because its key comes from the object itself. When the user is
        // already known, this one is freed on return.
        auto u = std::make_unique<TRolData>(o);
        u->SetObjName(name);
        u->UserType = usrUsr;
        // a user in several roles comes once per role: one object lists them all
        if (auto* known = dynamic_cast<TRolData*>(o->Roles.Find(u->ObjKeyDef()))) {
            // Rows for roles R1 and R2 leave "R1, R2" in the object made from the first row. An
            // empty role adds nothing.
            if (!role.empty()) known->RoleOwner += (known->RoleOwner.empty() ? "" : ", ") + role;
            return;
        }
        u->RoleOwner = role;
        u->LoginName = UpperCase(Str(q, "LoginName"));
        if (ShowFullLog) AddToLog("---" + name);
        std::unique_ptr<TDbObj> obj = std::move(u);
        o->AddObj(obj, true);
    });
}

// Files one grant per catalog row and sorts them at the end. Class 0 is a permission on the
// database, class 1 one on an object or its column. CONNECT is left out, as are objects of other
// types.
void TMSSQLDBExtract::ExtractGnt() {
    TObjs* o = GetObjs();
    AddToLog("Extracting privileges...");
    // permissions with their column (minor_id) and state: G grant, W with grant option, D deny
    Run(Sql({"select p.class, p.major_id, p.minor_id, p.permission_name, p.state, o.type, o.name obj_name,",
             "c.name col_name, u.name user_name, s.name sch_name", "from sys.database_permissions p",
             "left join sys.objects o on o.object_id = p.major_id and p.class = 1",
             "left join sys.schemas s on s.schema_id = o.schema_id",
             "left join sys.columns c on c.object_id = p.major_id and c.column_id = p.minor_id and p.class = 1",
             "left join sys.database_principals u on u.principal_id = p.grantee_principal_id",
             "where (p.class = 0 or (p.class = 1 and o.type in ('U ', 'P ', 'V ', 'FN', 'IF', 'TF')",
             "and coalesce(o.is_ms_shipped, 0) = 0)) and p.permission_name <> 'CONNECT'"}),
        {}, [&](TDBCQuery& q) {
            static const std::map<std::string, TGrantPrivilege> privileges = {
                {"REFERENCES", gntReferences}, {"CREATE FUNCTION", gntCreateFunction}, {"SELECT", gntSelect},
                {"INSERT", gntInsert}, {"DELETE", gntDelete}, {"UPDATE", gntUpdate}, {"CREATE TABLE", gntCreateTable},
                {"CREATE DATABASE", gntCreateDatabase}, {"CREATE VIEW", gntCreateView},
                {"CREATE PROCEDURE", gntCreateProcedure}, {"EXECUTE", gntExecute},
                {"BACKUP DATABASE", gntBackupDatabase}, {"CREATE DEFAULT", gntCreateDefault},
                {"BACKUP LOG", gntBackupLog}, {"CREATE RULE", gntCreateRule}};
            const std::string perm = Str(q, "permission_name");
            const std::string state = Trim(Str(q, "state"));
            const std::string what = perm + " on " + Str(q, "obj_name") + " to " + Str(q, "user_name");
            auto it = privileges.find(perm);
            // State D leads to a warning and null, W sets the grant option. The pointer to the
            // privilege leads into the static map, so it stays valid after the lookup.
            auto gd = GrantRow(q, what, state == "D", it == privileges.end() ? nullptr : &it->second, state == "W");
            if (!gd) return;
            gd->GrantObjName = UpperCaseIf(Str(q, "obj_name"));
            // A permission on the database has no object name, so it must not get a schema either.
            if (!gd->GrantObjName.empty()) gd->SetSchema(Str(q, "sch_name"));
            const std::string t = Trim(Str(q, "type"));
            // -1 is the database, 0 a table, 1 a view, and 5 the rest, which the query limits to
            // procedures and functions.
            gd->GrantObjType = Int(q, "class") == 0 ? -1 : t == "U" ? 0 : t == "V" ? 1 : 5;
            // minor_id is the column's number, and 0 means that the permission covers the whole
            // object.
            if (Int(q, "minor_id") != 0) gd->Columns.push_back(UpperCaseIf(Str(q, "col_name")));
            FileGrant(std::move(gd));
        });
    o->SortGrants();
}

// Links objects by the ids the steps stored. References that the server could not resolve to an id
// are left out by the query.
void TMSSQLDBExtract::ExtractDependencies() {
    TObjs* o = GetObjs();
    AddToLog("Extracting dependencies...");
    Run(Sql({"select d.referencing_id id, d.referenced_id depid", "from sys.sql_expression_dependencies d",
             "where d.referenced_id is not null"}),
        {}, [&](TDBCQuery& q) {
            TDbObj* a = ObjByID(static_cast<int>(Int(q, "id")));
            TDbObj* b = ObjByID(static_cast<int>(Int(q, "depid")));
            // Either end can be missing, for instance when its kind is not compared; such a pair
            // is passed over without a message.
            if (a && b) o->LinkDepend(a, b, {}, 0, 0);
        });
}

// Lets the parser work through the texts that the steps stored, then links what it found. Nothing
// is read from the server here.
void TMSSQLDBExtract::ParsingBodies() {
    TObjs* o = GetObjs();
    AddToLog("Parsing bodies...");
    TMSSQLParser p(o);
    p.OnLogNextLine = OnLogNextLine;
    // A text that cannot be parsed is reported as a debug message, so one bad body does not end
    // the extraction.
    p.OnErrorMessage = [this](TObjectBase*, const std::string& t) { DoDbgMsg(t); };
    p.QuotedIdentifier = true;
    for (TObjList* l : {&o->Rules, &o->Defaults, &o->Indices})
        for (const auto& e : *l) p.ParseObjText(e.obj.get());
    // Collected first, so that parsing does not run inside a walk of the constraint list. Foreign
    // keys are left out: they have no text, as their columns and rules came from the catalog.
    std::vector<TDbObj*> ctrs;
    for (const auto& e : o->Constraints)
        if (static_cast<TCtrData*>(e.obj.get())->CtType != ctFKey) ctrs.push_back(e.obj.get());
    for (TDbObj* c : ctrs) p.ParseObjText(c);
    // The keys of the list are built anew from the constraints as they stand after parsing;
    // otherwise a lookup could go by an outdated key.
    o->Constraints.Rekey([](const TDbObj& x) { return x.ObjKeyDef(); });
    for (TObjList* l : {&o->Views, &o->Procedures, &o->Triggers})
        for (const auto& e : *l) {
            p.ParseObjText(e.obj.get());
            ProcessMessages();
        }
    // Runs once the views, procedures and triggers have been parsed, so a body may refer to an
    // object that comes later in the lists.
    p.Link_Depend();
    // The parser has a message list of its own that ends with this method, so its messages are
    // copied to the extractor's.
    for (const auto& m : p.MsgManager.Messages()) MsgManager.AddMsg(m.MsgText, m.MsgType);
}

}  // namespace qx::dbc
