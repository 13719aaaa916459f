/*
 * Fills the comparer's model from the system tables of a connected SQL Anywhere server. ExtractDB
 * fixes the catalogue version, reads the database options, then runs numbered steps that query one
 * kind of object, turn rows into model objects and hand them to File, which passes ownership to
 * the model. Order matters: tables look up domains filed earlier, and texts are parsed and linked
 * only after the steps succeed. The version, held in version_, decides which catalogue tables and
 * columns the queries may name. Result rows are read by upper-case column name or alias, whatever
 * case the SQL uses.
 */
#include "dbcASADatabaseExtract.h"

#include "dbcCompObj.h"
#include "dbcKinds.h"
#include "dbcTypes.h"

namespace qx::dbc {

// A ready SQL list with its parentheses, pasted after "not in". kTableQuery spells out the same
// list in its own text, so a change here has to be made there too.
const char* const TASADBExtract::kSystemUsers = "('sys', 'dbo', 'rs_systabgroup', 'sa_debug')";

namespace {
// The condition names the alias u, so a query that appends it must join SYSUSERPERM under exactly
// that alias. Which owner is tested depends on the join: the object's creator for views, the
// table's creator for triggers.
std::string Sys() { return std::string("u.user_name not in ") + TASADBExtract::kSystemUsers; }
// The value is narrowed from 64 bits to int, so it suits ids, widths and flags, not full 32-bit
// unsigned values.
int Num(const std::string& s) { return static_cast<int>(TextToInt64(Trim(s))); }
// Splitting and rejoining gives the text one uniform line ending, so that bodies stored with
// different line breaks compare alike; outer blanks go as well.
std::string CRLFText(const std::string& s) { return Trim(JoinLines(SplitLines(s))); }
// A catalogue time as hh:mm:ss, a date as yyyy/mm/dd.
std::string TimeText(const std::string& s) {
    // Anything up to the first blank is taken as a date and dropped, then eight characters are
    // kept: "2004-03-15 08:30:00.000" and "08:30:00.000" both give "08:30:00".
    std::string t = Trim(s);
    if (const size_t sp = t.find(' '); sp != std::string::npos) t = t.substr(sp + 1);
    return t.substr(0, 8);
}
std::string DateText(const std::string& s) {
    // The first ten characters hold the date, so a time behind it falls away: "2004-03-15
    // 00:00:00" becomes "2004/03/15".
    std::string d = Trim(s).substr(0, 10);
    for (char& c : d)
        if (c == '-') c = '/';
    return d;
}
// A name the server made up (ASA12) is a system name; the object is then keyed by its text.
void ConstraintName(TCtrData& c, const std::string& name) {
    // The test looks at the prefix alone and ignores case, so "ASA81" and "asa81" both go to
    // SysName and leave the object name unset.
    if (UpperCase(name).rfind("ASA", 0) == 0) c.SysName = name;
    else c.SetObjName(name);
}
}  // namespace

TASADBExtract::TASADBExtract() { DatabaseType = dbSybaseASA; }

// The cast gives null when the model is not a TObjs. Callers use the result unchecked, so the
// structure must hold a SQL Anywhere model before ExtractDB starts.
TObjs* TASADBExtract::Model() const { return dynamic_cast<TObjs*>(DBStructure->Objs.get()); }

// Relies on the version enumerators being declared in ascending order. The answer is meaningful
// once ExtractDB has set version_; before that it reflects the default of the member.
bool TASADBExtract::Version9() const { return version_ >= st_ASA9; }

// Takes over the object and hands it to the model. Call it last, when names, owner and table are
// set, because the key is built from the object as it stands here.
void TASADBExtract::File(std::unique_ptr<TDbObj> obj, const std::string& logText) {
    // Taken before AddObj, since the object may have changed hands by the time the message needs
    // its key.
    const std::string key = obj->ObjKeyDef();
    if (ShowFullLog) AddToLog("---" + logText);
    // a second object under one key is reported, never dropped quietly
    if (!Model()->AddObj(obj, true)) DoErrorMessage("Object filed twice: " + key);
    // Lets the application handle pending messages after an object, so a long extraction stays
    // responsive and a request to stop can get through.
    ProcessMessages();
}

// Returns false when RunSteps reports that the run did not complete; the bodies are then left
// unparsed and the dependencies unlinked.
bool TASADBExtract::ExtractDB() {
    // one catalogue family for the whole run: the model's server version
    version_ = ASAOptions(Model()->ServerOptions).SQLServerVersion;
    ExtractHeader();
    // The order of the steps is part of the logic. Domains come before tables because ColumnType
    // and ExtractTbl ask the model for them by name; run the other way round, columns of a user
    // datatype would not find their domain.
    if (!RunSteps({{1, coDomain, [this] {
                        ExtractRul();
                        ExtractDef();
                        ExtractTyp();
                    }},
                   {2},
                   {3, coTable, [this] {
                        ExtractTbl();
                        // Publications share the table step and are skipped once a stop has been
                        // noted.
                        if (!stopped_) ExtractPbl();
                    }},
                   {4, coView, [this] { ExtractViw(); }},
                   {5, coProcedure, [this] { ExtractPrc(); }},
                   {6, coTrigger, [this] { ExtractTrg(); }},
                   {7, coIndex, [this] { ExtractIdx(); }},
                   {8, coPrimaryKey, [this] { Extract_PK(); }},
                   {9, coUnique, [this] { ExtractUnq(); }},
                   {10, coForeignKey, [this] { Extract_FK(); }},
                   {11, coCheck, [this] { ExtractChk(); }},
                   {12, std::nullopt, [this] { ExtractEvt(); }},
                   {13}}))
        return false;
    // Waits for all steps, because linking needs the referenced objects to be in the model
    // already.
    ParseBodies();
    return true;
}

void TASADBExtract::ExtractHeader() {
    // Has to precede the clearing of the password, as the model's connection options hold none
    // afterwards.
    TakeConnection();
    DBStructure->Objs->ConnectionOptions->Password.clear();  // the password stays with the connection
    // Folds three settings into one row: two options as set for the user PUBLIC, and the server's
    // default collation. An option that is not set comes back as null instead of removing the row.
    const auto rows = Rows(
        "SELECT\n"
        "(select o1.setting from sysoption o1 where o1.user_id = U.user_id and o1.\"option\" = 'Quoted_identifier') QI,\n"
        "(select o2.setting from sysoption o2 where o2.user_id = U.user_id and o2.\"option\" = 'Ansinull') AN,\n"
        "(select default_collation from SYSINFO) DC\n"
        "from SYSUSERPERM U where U.user_name = 'PUBLIC'");
    // Without a PUBLIC row the options keep the values the model already had.
    if (rows.empty()) return;
    TASADatabaseOptions& d = *ASAOptions(Model()->ServerOptions).DatabaseOptions;
    const TRow& r = rows.front();
    // Just "ON", in any letter case, counts as true; any other text, or none, gives false.
    d.QuotedIdentifier = UpperCase(Trim(r.at("QI"))) == "ON";
    d.AnsiNull = UpperCase(Trim(r.at("AN"))) == "ON";
    d.Collation = Trim(r.at("DC"));
}

void TASADBExtract::ExtractRul() {
    AddToLog("Extracting rules...");
    // Reads id and name alone, without an owner or the filter on system users. ParseBodies visits
    // the filed rules again later.
    for (TRow& r : Rows("select o.id, o.name\nfrom sysobjects o\nwhere o.type = 'R'\norder by o.name")) {
        auto x = std::make_unique<TRulData>(DBStructure->Objs.get());
        x->ObjId = Num(r["ID"]);
        x->SetObjName(r["NAME"]);
        File(std::move(x), r["NAME"]);
    }
}

void TASADBExtract::ExtractDef() {
    AddToLog("Extracting defaults...");
    // Works like the rule query, with type 'D' selecting the defaults.
    for (TRow& r : Rows("select o.id, o.name\nfrom sysobjects o\nwhere (o.type = 'D')\norder by o.name")) {
        auto x = std::make_unique<TDefData>(DBStructure->Objs.get());
        x->ObjId = Num(r["ID"]);
        x->SetObjName(r["NAME"]);
        File(std::move(x), r["NAME"]);
    }
}

// Looks the name up in the built-in table first and among the model's domains second, then copies
// just the sizes that the resulting type uses. It sets no default value and no name; those remain
// with the caller.
void TASADBExtract::ColumnType(TFldData& f, const std::string& typeName, int length, int precision, int scale,
                               bool nullable) {
    // Names are compared exactly, so they must be in lower case as the catalogue gives them.
    // Several names may share a type: "int", "integer" and "unsigned int" all become iftInteger.
    static const std::pair<const char*, TDBFieldType> kTypes[] = {
        {"bigint", iftBigInt}, {"binary", iftBinary}, {"bit", iftBit}, {"char", iftChar},
        {"datetime", iftDateTime}, {"decimal", iftDecimal}, {"double", iftDouble}, {"float", iftFloat},
        {"image", iftImage}, {"int", iftInteger}, {"integer", iftInteger}, {"money", iftMoney},
        {"nchar", iftNChar}, {"ntext", iftNText}, {"numeric", iftNumeric}, {"nvarchar", iftNVarChar},
        {"real", iftReal}, {"smalldatetime", iftSmallDateTime}, {"smallint", iftSmallInt},
        {"smallmoney", iftSmallMoney}, {"sql_variant", iftSqlVariant}, {"sysname", iftSysName}, {"text", iftText},
        {"time", iftTime}, {"timestamp", iftTimeStamp}, {"tinyint", iftTinyInt},
        {"uniqueidentifier", iftUniqueIdent}, {"varbinary", iftVarBinary}, {"varchar", iftVarchar},
        {"date", iftDate}, {"long binary", iftLongBinary}, {"long varchar", iftLongVarchar},
        {"unsigned int", iftInteger}, {"unsigned bigint", iftBigInt}, {"unsigned smallint", iftSmallInt}};
    const std::string name = Trim(typeName);
    bool known = false;
    for (const auto& [n, t] : kTypes)
        if (name == n) {
            f.FieldType = t;
            known = true;
            // The unsigned types have no field type of their own, so this flag is what tells
            // "unsigned int" from "int". It is set but not reset here, so pass a fresh field.
            if (name.rfind("unsigned ", 0) == 0) f.Unsigned = true;
        }
    if (!known) {
        // A name outside the table may be a user datatype, which is found only if ExtractTyp has
        // already filed it.
        if (Model()->GetDomain(name)) {
            f.FieldType = iftDomain;
            f.DomainName = name;
        } else {
            // The field keeps the type it had before the call, and the switch below then works on
            // that type.
            DoErrorMessage("Unknown datatype: " + name);
        }
    }
    // Sizes are copied for these types alone. The catalogue reports a width for others too, and
    // storing it would put a length on types declared without one.
    switch (f.FieldType) {
        case iftVarchar: case iftChar: case iftBinary: case iftVarBinary:
            f.CharLength = f.FieldLength = length;
            break;
        case iftNChar: case iftNVarChar:
            // The width of the national types is taken as bytes, two to a character: a width of 20
            // gives FieldLength 20 and CharLength 10.
            f.FieldLength = length;
            f.CharLength = length / 2;
            break;
        case iftNumeric: case iftDecimal:
            f.Precision = precision;
            f.Scale = scale;
            break;
        default: break;
    }
    f.Nullable = nullable;
}

void TASADBExtract::ExtractTyp() {
    AddToLog("Extracting user datatypes...");
    // Width is selected twice, as length and as prec, because the catalogue uses one column for
    // both; ColumnType picks the one that suits the type.
    const auto rows = Rows(
        "select t.type_name, t.nulls nullable, u.user_name,\n"
        "d.domain_name, t.width length, t.width prec, t.scale,\n"
        "t.\"default\", t.\"check\"\n"
        "from SYS.SYSUSERTYPE t\n"
        "join SYS.SYSDOMAIN d on d.domain_id = t.domain_id\n"
        "join SYS.SYSUSERPERM u on u.user_id = t.creator\n"
        "where " + Sys());
    for (const TRow& r : rows) {
        auto d = std::make_unique<TDmnData>(DBStructure->Objs.get());
        d->SetObjName(r.at("TYPE_NAME"));
        d->OwnerName = r.at("USER_NAME");
        // Creates the field only if the domain did not come with one, so an existing field is
        // filled rather than replaced.
        if (!d->TypeField) d->TypeField = std::make_unique<TFldData>(DBStructure->Objs.get());
        // A plain back pointer. It stays good after File, since moving the unique_ptr hands over
        // the domain without relocating it.
        d->TypeField->OwnerObj = d.get();
        const int length = Num(r.at("LENGTH"));
        ColumnType(*d->TypeField, r.at("DOMAIN_NAME"), length, Num(r.at("PREC")), Num(r.at("SCALE")),
                   Trim(r.at("NULLABLE")) == "Y");
        d->TypeField->DefaultValue = Trim(r.at("DEFAULT"));
        // the check as the parser keeps it: the parenthesised condition
        std::string check = Trim(r.at("CHECK"));
        // The catalogue text may start with the keyword: "CHECK (@v > 0)" is kept as "(@v > 0)",
        // and a text without it passes unchanged. Taking substr(5) is in range because the
        // comparison has proved five characters.
        if (UpperCase(check.substr(0, 5)) == "CHECK") check = Trim(check.substr(5));
        d->TypeField->CheckExpr = check;
        // The display form of the base type: "varchar" with width 40 gives "VARCHAR(40)", while
        // width 0 leaves the parentheses out.
        d->TypeText = UpperCase(r.at("DOMAIN_NAME")) + (length != 0 ? "(" + std::to_string(length) + ")" : "");
        File(std::move(d), r.at("TYPE_NAME"));
    }
}

namespace {
// Ends inside its where clause and has no order by, so that Extract_PK can append a further "and"
// condition. Adding an order by here would break that query.
const char* const kTableQuery =
    "select t.table_id, t.table_name, t.remarks, u.user_name,\n"
    "t.table_type, t.last_page\n"
    "from SYS.SYSTABLE T\n"
    "join SYS.SYSUSERPERM u on u.user_id = t.creator\n"
    "where t.table_type in('BASE', 'GBL TEMP')\n"
    "and u.user_name not in ('sys', 'dbo', 'rs_systabgroup', 'sa_debug')";
}  // namespace

// Runs one query for the tables and one more per table for its columns, and files a table once its
// column list is complete.
void TASADBExtract::ExtractTbl() {
    AddToLog("Extracting tables...");
    // Built once and run for each table with :ID bound. The outer joins keep a column whose base
    // or user datatype finds no match; inner joins would silently lose it.
    const std::string colSql =
        "select c.column_id, c.column_name, d.domain_name TYPE_NAME,\n"
        "c.nulls NULLABLE, c.width length, c.width prec, c.scale,\n"
        "c.remarks, t.type_name UTYPE_NAME, c.\"default\" DEFVALUE\n"
        "from SYS.SYSCOLUMN c\n"
        "left outer join SYS.SYSDOMAIN d on d.domain_id = c.domain_id\n"
        "left outer join SYS.SYSUSERTYPE t on t.type_id = c.user_type\n"
        "where c.table_id = :ID\n"
        "order by c.column_id";
    for (const TRow& r : Rows(kTableQuery)) {
        auto t = std::make_unique<TTblData>(DBStructure->Objs.get());
        t->SetObjName(r.at("TABLE_NAME"));
        t->OwnerName = r.at("USER_NAME");
        t->Description = r.at("REMARKS");
        t->ObjId = Num(r.at("TABLE_ID"));
        // For global temporary tables last_page serves as a flag: non-zero means rows are deleted
        // on commit, zero means they are preserved.
        if (Trim(r.at("TABLE_TYPE")) == "GBL TEMP") {
            t->Temporary = true;
            t->OnCommit = Num(r.at("LAST_PAGE")) != 0 ? tocDelete : tocPreserve;
        }
        for (const TRow& c : Rows(colSql, {{"ID", r.at("TABLE_ID")}})) {
            auto f = std::make_unique<TFldData>(DBStructure->Objs.get());
            // Needs the table's name to be set already, as it is copied from there and not from
            // the row.
            f->TableName = t->GetObjName();
            f->OwnerObj = t.get();
            f->SetObjName(c.at("COLUMN_NAME"));
            f->DefaultValue = Trim(c.at("DEFVALUE"));
            f->Description = c.at("REMARKS");
            // Sets the base type even for a column of a user datatype, so that sizes and
            // nullability are known; the domain is laid over it below.
            ColumnType(*f, c.at("TYPE_NAME"), Num(c.at("LENGTH")), Num(c.at("PREC")), Num(c.at("SCALE")),
                       Trim(c.at("NULLABLE")) == "Y");
            const std::string utype = c.at("UTYPE_NAME");
            // The column becomes a domain column only if the domain is in the model. Otherwise it
            // keeps the base type from ColumnType, which still describes it.
            if (!utype.empty() && Model()->GetDomain(utype)) {
                f->FieldType = iftDomain;
                f->DomainName = utype;
            }
            // Counts from 0 in column_id order and closes gaps left by dropped columns: ids 1, 2
            // and 5 become positions 0, 1 and 2.
            f->Position = static_cast<int>(t->Columns.size());
            t->Columns.push_back(std::move(f));
        }
        File(std::move(t), r.at("TABLE_NAME"));
        // Checked after filing, so a stop leaves whole tables in the model and not one with part
        // of its columns.
        if (TerminateRunning) return;
    }
}

// Works on three levels: publications, the articles of a publication, and the columns of an
// article. A publication is filed after its articles have been added.
void TASADBExtract::ExtractPbl() {
    AddToLog("Extracting publications...");
    const auto pubs = Rows(
        "select p.publication_id, p.publication_name, u.user_name, p.remarks\n"
        "from SYS.SYSPUBLICATION p\n"
        "join SYS.SYSUSERPERM u on u.user_id = p.creator\n"
        "where " + Sys() + "\norder by p.publication_name");
    for (const TRow& r : pubs) {
        auto p = std::make_unique<TPblData>(DBStructure->Objs.get());
        p->SetObjName(r.at("PUBLICATION_NAME"));
        p->OwnerName = r.at("USER_NAME");
        p->Description = r.at("REMARKS");
        const auto arts = Rows(
            "select a.publication_id, a.table_id,\n"
            "a.where_expr, a.subscribe_by_expr, a.query,\n"
            "t.table_name, u.user_name\n"
            "from SYS.SYSARTICLE a\n"
            "join SYS.SYSTABLE t on t.table_id = a.table_id\n"
            "join SYS.SYSUSERPERM u on u.user_id = t.creator\n"
            "where a.publication_id = :PID",
            {{"PID", r.at("PUBLICATION_ID")}});
        for (const TRow& a : arts) {
            // The article is identified by the owner and name of its table, not by the catalogue's
            // table id, since ids differ between databases. The pointer returned is filled in
            // place.
            TPblArtData* art = p->AddArticle(a.at("USER_NAME"), a.at("TABLE_NAME"));
            art->WhereExpr = a.at("WHERE_EXPR");
            art->SubscribeByExpr = a.at("SUBSCRIBE_BY_EXPR");
            // Both ids are needed, as an article is one table within one publication. With no
            // column rows the list stays empty.
            for (const TRow& c : Rows("select c.column_id, cl.column_name\n"
                                      "from SYS.SYSARTICLECOL c\n"
                                      "join SYS.SYSCOLUMN cl on cl.column_id = c.column_id and c.table_id = cl.table_id\n"
                                      "where c.publication_id = :PID\n"
                                      "and c.table_id = :TID\n"
                                      "order by c.column_id",
                                      {{"PID", r.at("PUBLICATION_ID")}, {"TID", a.at("TABLE_ID")}}))
                art->Columns.push_back(c.at("COLUMN_NAME"));
        }
        File(std::move(p), r.at("PUBLICATION_NAME"));
    }
}

void TASADBExtract::ExtractViw() {
    AddToLog("Extracting views...");
    // Views share SYSTABLE with the tables and are told apart by table_type; their text stands in
    // view_def.
    const auto rows = Rows(
        "Select v.table_id, v.table_name, v.view_def, u.user_name, v.remarks\n"
        "from SYS.SYSTABLE v\n"
        "join SYS.SYSUSERPERM u on u.user_id = v.creator\n"
        "where v.table_type = 'VIEW'\n"
        "and " + Sys() + "\norder by v.table_name");
    for (const TRow& r : rows) {
        auto v = std::make_unique<TViwData>(DBStructure->Objs.get());
        v->SetObjName(r.at("TABLE_NAME"));
        v->OwnerName = r.at("USER_NAME");
        // Stored as text for now; ParseBodies works through it once the other objects are there.
        v->Source = CRLFText(r.at("VIEW_DEF"));
        v->Description = r.at("REMARKS");
        File(std::move(v), r.at("TABLE_NAME"));
        if (TerminateRunning) return;
    }
}

void TASADBExtract::ExtractPrc() {
    AddToLog("Extracting procedures...");
    // The source column is requested from version 8 on. Naming it in a query to an older server
    // would make the whole query fail, so it is added to the SQL conditionally.
    const bool source = version_ >= st_ASA8;
    const auto rows = Rows(std::string("select p.proc_name, u.user_name, p.proc_defn, p.remarks") +
                           (source ? ", p.source" : "") +
                           "\nfrom sys.sysprocedure p\n"
                           "join sys.sysuserperm u on u.user_id = p.creator\n"
                           "where " + Sys() + "\norder by 1, 2");
    for (const TRow& r : rows) {
        auto p = std::make_unique<TPrcData>(DBStructure->Objs.get());
        p->SetObjName(r.at("PROC_NAME"));
        p->OwnerName = r.at("USER_NAME");
        p->Description = r.at("REMARKS");
        // no formatted source is kept when it was not asked for: the compiled text stands in
        const auto s = source ? r.find("SOURCE") : r.end();
        p->Source = CRLFText(s != r.end() && !Trim(s->second).empty() ? s->second : r.at("PROC_DEFN"));
        File(std::move(p), r.at("PROC_NAME"));
    }
}

void TASADBExtract::ExtractTrg() {
    AddToLog("Extracting triggers...");
    const bool source = version_ >= st_ASA8;
    // Triggers that carry a foreign_key_id carry out referential actions and are left out here;
    // Extract_FK reads them as the update and delete rules of the key. Without that condition they
    // would show up twice, in two forms.
    const auto rows = Rows(std::string("select tr.trigger_id, tr.trigger_name TRG_NAME, t.table_name TBL_NAME,\n"
                                       "tr.event, tr.trigger_time, tr.trigger_order, tr.trigger_defn,\n"
                                       "tr.Remarks, u.user_name") +
                           (source ? ", tr.source" : "") +
                           "\nfrom SYS.SYSTRIGGER tr\n"
                           "join SYS.SYSTABLE t on t.table_id = tr.table_id\n"
                           "join SYS.SYSUSERPERM u on u.user_id = t.creator\n"
                           "where " + Sys() + "\nand tr.foreign_key_id is Null\norder by tr.trigger_name");
    for (const TRow& r : rows) {
        auto t = std::make_unique<TTrgData>(DBStructure->Objs.get());
        t->SetObjName(r.at("TRG_NAME"));
        // This is the owner of the table, because the query joins the user on the table's creator.
        t->OwnerName = r.at("USER_NAME");
        t->SetOwnName(r.at("TBL_NAME"));
        t->Description = r.at("REMARKS");
        const auto s = source ? r.find("SOURCE") : r.end();
        t->Source = CRLFText(s != r.end() && !Trim(s->second).empty() ? s->second : r.at("TRIGGER_DEFN"));
        File(std::move(t), r.at("TRG_NAME"));
    }
}

// Appends the column names of one index to names in key order, and full column objects with their
// sort direction to objs unless that is null. Nothing is cleared first, so pass empty lists.
// ExtractUnq needs the names alone and passes null.
void TASADBExtract::IndexColumns(const std::string& tableId, const std::string& indexId, TStrings& names,
                                 TFieldList* objs) {
    // Table id and index id are used together, because an index id by itself does not identify an
    // index across tables.
    const auto cols = Rows(
        "select ic.sequence, ic.column_id, ic.index_id, c.column_name, ic.\"order\"\n"
        "from SYS.SYSIXCOL ic\n"
        "join SYS.SYSCOLUMN c on c.column_id = ic.column_id\n"
        "where ic.table_id = :TID\n"
        "and ic.index_id = :IID\n"
        "and c.table_id = ic.table_id\n"
        "order by ic.sequence",
        {{"TID", tableId}, {"IID", indexId}});
    for (const TRow& c : cols) {
        names.push_back(c.at("COLUMN_NAME"));
        if (!objs) continue;
        auto f = std::make_unique<TFldData>(DBStructure->Objs.get());
        f->SetObjName(c.at("COLUMN_NAME"));
        const std::string o = Trim(c.at("ORDER"));
        // "A" for ascending gives 1, "D" for descending gives 2, and any other value gives 0.
        f->SortOrder = o == "A" ? 1 : o == "D" ? 2 : 0;
        objs->push_back(std::move(f));
    }
}

// Here the owner is the creator of the index, while the key and constraint queries take the
// creator of the table.
void TASADBExtract::ExtractIdx() {
    AddToLog("Extracting indexes...");
    std::string sql =
        "select i.index_id, i.table_id, i.index_name, i.\"unique\",\n"
        "t.table_name, u.user_name, i.remarks\n"
        "from SYS.SYSINDEX i\n"
        "join SYS.SYSTABLE t on t.table_id = i.table_id\n"
        "join SYS.SYSUSERPERM u on u.user_id = i.creator\n"
        "where " + Sys();
    // From version 9 on, an index that backs a unique constraint is left out, because ExtractUnq
    // files it as a constraint. SYSCONSTRAINT is named in this branch alone, and the older branch
    // has to manage without it.
    if (Version9())
        sql += "\nand not exists\n"
               "(select c.index_id from SYS.SYSCONSTRAINT c\n"
               "where c.table_id = i.table_id and c.constraint_type = 'U' and c.index_id = i.index_id)";
    else
        sql += "\nand i.\"unique\" in ('Y', 'N')";
    for (const TRow& r : Rows(sql)) {
        auto x = std::make_unique<TIdxData>(DBStructure->Objs.get());
        x->SetObjName(r.at("INDEX_NAME"));
        x->OwnerName = r.at("USER_NAME");
        x->TableName = r.at("TABLE_NAME");
        x->Unique = Trim(r.at("UNIQUE")) == "Y";
        x->Description = r.at("REMARKS");
        IndexColumns(r.at("TABLE_ID"), r.at("INDEX_ID"), x->Fields, &x->FieldObjs);
        File(std::move(x), r.at("INDEX_NAME"));
    }
}

namespace {
// Shared by both branches of Extract_PK. The key columns come in the order of the table's columns,
// by column_id.
const char* const kPkColumns =
    "select c.column_id,\n"
    "c.column_name\n"
    "from SYS.SYSCOLUMN c\n"
    "where c.table_id = :TID\n"
    "and c.pkey = 'Y'\n"
    "order by c.column_id";
}  // namespace

// Older servers are asked for tables that have columns flagged pkey, and their keys get no name.
// From version 9 on the keys come from SYSCONSTRAINT, with name and clustering. Both ways take the
// columns from kPkColumns.
void TASADBExtract::Extract_PK() {
    AddToLog("Extracting primary keys...");
    TCustomObjs* objs = DBStructure->Objs.get();
    if (!Version9()) {
        // Extends kTableQuery, which already filters on table type and owner, so tables without a
        // key column drop out.
        const std::string sql = std::string(kTableQuery) +
                                "\nand exists\n(select c.column_id from SYS.SYSCOLUMN c where c.table_id = "
                                "t.table_id and c.pkey = 'Y')";
        for (const TRow& r : Rows(sql)) {
            auto c = std::make_unique<TCtrData>(objs);
            c->CtType = ctPKey;
            c->TblName = r.at("TABLE_NAME");
            c->OwnerName = r.at("USER_NAME");
            for (const TRow& k : Rows(kPkColumns, {{"TID", r.at("TABLE_ID")}})) c->Fields.push_back(k.at("COLUMN_NAME"));
            File(std::move(c), r.at("TABLE_NAME"));
        }
        return;
    }
    const auto rows = Rows(
        "select c.constraint_id, c.constraint_name, t.table_name,\n"
        "c.table_id, u.user_name, a.object_id as clustered_obj_id\n"
        "from SYS.SYSCONSTRAINT c\n"
        "join SYS.SYSTABLE t on t.table_id = c.table_id\n"
        "join SYS.SYSUSERPERM u on u.user_id = t.creator\n"
        "left join SYS.SYSATTRIBUTE a on a.attribute_id = 2 and a.object_type = 'T'\n"
        "and a.object_id = c.table_id and a.sub_object_id1 is null and a.sub_object_id2 is null\n"
        "where c.constraint_type = 'P'\n"
        "and " + Sys());
    for (const TRow& r : rows) {
        auto c = std::make_unique<TCtrData>(objs);
        c->CtType = ctPKey;
        ConstraintName(*c, r.at("CONSTRAINT_NAME"));
        c->TblName = r.at("TABLE_NAME");
        c->OwnerName = r.at("USER_NAME");
        // The left join supplies the table's own id when the attribute row exists and null
        // otherwise, so a non-zero number means clustered. This counts on Num giving 0 for the
        // missing value.
        c->Clustered = Num(r.at("CLUSTERED_OBJ_ID")) != 0;
        for (const TRow& k : Rows(kPkColumns, {{"TID", r.at("TABLE_ID")}})) c->Fields.push_back(k.at("COLUMN_NAME"));
        File(std::move(c), r.at("TABLE_NAME"));
    }
}

void TASADBExtract::ExtractUnq() {
    AddToLog("Extracting unique constraints...");
    if (!Version9()) return;  // older servers keep them as unique indexes
    const auto rows = Rows(
        "select c.constraint_id, c.constraint_name, t.table_name,\n"
        "c.table_id, c.index_id, i.index_name, u.user_name\n"
        "from SYS.SYSCONSTRAINT c\n"
        "join SYS.SYSTABLE t on t.table_id = c.table_id\n"
        "join SYS.SYSINDEX i on i.index_id = c.index_id and i.table_id = c.table_id\n"
        "join SYS.SYSUSERPERM u on u.user_id = t.creator\n"
        "where c.constraint_type = 'U'\n"
        "and " + Sys());
    for (const TRow& r : rows) {
        auto c = std::make_unique<TCtrData>(DBStructure->Objs.get());
        c->CtType = ctUnique;
        ConstraintName(*c, r.at("CONSTRAINT_NAME"));
        c->TblName = r.at("TABLE_NAME");
        c->OwnerName = r.at("USER_NAME");
        // The constraint has no column list of its own; its columns are those of the index that
        // enforces it.
        IndexColumns(r.at("TABLE_ID"), r.at("INDEX_ID"), c->Fields, nullptr);
        File(std::move(c), r.at("TABLE_NAME"));
    }
}

// Reads the keys with one query, whose start depends on the version, and the column pairs with a
// second query per key. The update and delete rules come from the system triggers belonging to the
// key.
void TASADBExtract::Extract_FK() {
    AddToLog("Extracting foreign keys...");
    const std::string cols =
        "select t.table_name, u.user_name, pt.table_name ref_table_name, pu.user_name ref_user_name,\n"
        "fk.foreign_table_id, fk.primary_table_id,\n"
        "fk.check_on_commit, fk.nulls, fk.remarks, fk.foreign_key_id, fk.role,\n"
        "tu.referential_action u_action, td.referential_action d_action";
    // Common to both versions, and it refers to the aliases t and fk, so each branch must
    // introduce these two before appending it. The outer joins on the triggers, event 'C' for
    // update and 'D' for delete, keep keys that have no such action.
    const std::string joins =
        "join SYS.SYSTABLE pt on pt.table_id = fk.primary_table_id\n"
        "join SYS.SYSUSERPERM u on u.user_id = t.creator\n"
        "join SYS.SYSUSERPERM pu on pu.user_id = pt.creator\n"
        "left outer join SYS.SYSTRIGGER tu on tu.foreign_table_id = fk.foreign_table_id\n"
        "and tu.foreign_key_id = fk.foreign_key_id and tu.event = 'C'\n"
        "left outer join SYS.SYSTRIGGER td on td.foreign_table_id = fk.foreign_table_id\n"
        "and td.foreign_key_id = fk.foreign_key_id and td.event = 'D'\n";
    std::string sql;
    if (Version9())
        sql = cols + ", c.constraint_name\nfrom SYS.SYSCONSTRAINT c\n"
                     "join SYS.SYSFOREIGNKEY fk on fk.foreign_key_id = c.fkey_id and fk.foreign_table_id = c.table_id\n"
                     "join SYS.SYSTABLE t on t.table_id = fk.foreign_table_id\n" +
              joins + "where c.constraint_type = 'F'\nand " + Sys();
    else
        sql = cols + "\nfrom SYS.SYSTABLE t\njoin SYS.SYSFOREIGNKEY fk on fk.foreign_table_id = t.table_id\n" + joins +
              "where " + Sys();
    // Translates the one-letter action. For another letter, or none because no trigger was joined,
    // the rule keeps the value the constraint was created with.
    auto rule = [](const std::string& a, TUDAction& r) {
        const std::string x = Trim(a);
        if (x == "C") r = udaCascade;
        else if (x == "D") r = udaDefault;
        else if (x == "N") r = udaNull;
        else if (x == "R") r = udaRestrict;
    };
    for (const TRow& r : Rows(sql)) {
        auto c = std::make_unique<TCtrData>(DBStructure->Objs.get());
        c->CtType = ctFKey;
        // Guarded because the older query does not select constraint_name.
        if (Version9()) ConstraintName(*c, r.at("CONSTRAINT_NAME"));
        c->OwnerName = r.at("USER_NAME");
        c->TblName = r.at("TABLE_NAME");
        c->RefTblName = r.at("REF_TABLE_NAME");
        c->RefOwner = r.at("REF_USER_NAME");
        c->FKeyRole = r.at("ROLE");
        // A name that merely repeats the role is dropped, and then a role that merely repeats the
        // referenced table. The order counts: with name, role and table all "customers", both end
        // up empty, whereas clearing the role first would leave the name standing.
        if (c->FKeyRole == c->GetObjName()) c->SetObjName({});
        if (c->FKeyRole == c->RefTblName) c->FKeyRole.clear();
        c->Description = r.at("REMARKS");
        c->CheckOnCommit = Trim(r.at("CHECK_ON_COMMIT")) == "Y";
        rule(r.at("U_ACTION"), c->UpdateRule);
        rule(r.at("D_ACTION"), c->DeleteRule);
        // Each row holds one pair of columns, so Fields and RefFields stay in step: the entry at
        // an index in one refers to the entry at the same index in the other. Two separate queries
        // could not guarantee that.
        const auto keyCols = Rows(
            "select pc.column_id pk_column_id,\n"
            "pc.column_name pk_column_name,\n"
            "fc.column_id fk_column_id, fc.column_name fk_column_name\n"
            "from SYS.SYSFKCOL f\n"
            "join SYS.SYSFOREIGNKEY fk on fk.foreign_key_id = f.foreign_key_id and fk.foreign_table_id = "
            "f.foreign_table_id\n"
            "join SYS.SYSCOLUMN fc on fc.column_id = f.foreign_column_id and fc.table_id = fk.foreign_table_id\n"
            "join SYS.SYSCOLUMN pc on pc.column_id = f.primary_column_id and pc.table_id = fk.primary_table_id\n"
            "where f.foreign_table_id = :TID\n"
            "and f.foreign_key_id = :FID\n"
            "order by pc.column_id",
            {{"TID", r.at("FOREIGN_TABLE_ID")}, {"FID", r.at("FOREIGN_KEY_ID")}});
        for (const TRow& k : keyCols) {
            c->Fields.push_back(k.at("FK_COLUMN_NAME"));
            c->RefFields.push_back(k.at("PK_COLUMN_NAME"));
        }
        File(std::move(c), c->TblName);
    }
}

void TASADBExtract::ExtractChk() {
    AddToLog("Extracting check constraints...");
    // Removes a leading keyword in any letter case, so "check (a > 0)" and "(a > 0)" both give "(a
    // > 0)" and compare as equal.
    auto body = [](std::string t) {
        t = Trim(t);
        if (UpperCase(t.substr(0, 5)) == "CHECK") t = Trim(t.substr(5));
        return t;
    };
    if (!Version9()) {
        // On older servers the check text of a table stands in view_def, the column that holds the
        // query for views. Hence one constraint per table, without a name, and tables with no text
        // are skipped.
        const std::string sql =
            "select t.table_id, t.table_name, t.remarks, u.user_name,\n"
            "t.table_type, t.last_page, t.view_def\n"
            "from SYS.SYSTABLE T\n"
            "join SYS.SYSUSERPERM u on u.user_id = t.creator\n"
            "where t.table_type in('BASE', 'GBL TEMP')\n"
            "and " + Sys() + "\nand t.view_def is not null";
        for (const TRow& r : Rows(sql)) {
            auto c = std::make_unique<TCtrData>(DBStructure->Objs.get());
            c->CtType = ctCheck;
            c->TblName = r.at("TABLE_NAME");
            c->OwnerName = r.at("USER_NAME");
            c->Body = body(r.at("VIEW_DEF"));
            File(std::move(c), c->TblName);
        }
        return;
    }
    // Types 'C' and 'T' are both filed as ctCheck. The outer joins keep a constraint even where no
    // index or check text matches.
    const auto rows = Rows(
        "select c.constraint_id, c.constraint_name, t.table_name,\n"
        "c.table_id, c.index_id, i.index_name, u.user_name, c.constraint_type,\n"
        "k.check_defn\n"
        "from SYS.SYSCONSTRAINT c\n"
        "join SYS.SYSTABLE t on t.table_id = c.table_id\n"
        "left join SYS.SYSINDEX i on i.index_id = c.index_id and i.table_id = c.table_id\n"
        "join SYS.SYSUSERPERM u on u.user_id = t.creator\n"
        "left join SYS.SYSCHECK k on k.check_id = c.constraint_id\n"
        "where c.constraint_type in ('C', 'T')\n"
        "and " + Sys());
    for (const TRow& r : rows) {
        auto c = std::make_unique<TCtrData>(DBStructure->Objs.get());
        c->CtType = ctCheck;
        ConstraintName(*c, r.at("CONSTRAINT_NAME"));
        // the table's owner either way: the constraint is written and found under it
        c->OwnerName = r.at("USER_NAME");
        c->TblName = r.at("TABLE_NAME");
        c->Body = body(r.at("CHECK_DEFN"));
        File(std::move(c), c->TblName);
    }
}

void TASADBExtract::ExtractEvt() {
    AddToLog("Extracting events...");
    // The event type is joined from outside, so an event that has none is still read.
    const auto rows = Rows(
        "select e.event_id, e.event_name, u.user_name, e.remarks, et.name type_name,\n"
        "e.event_type_id, e.location, e.action\n"
        "from SYS.SYSEVENT e\n"
        "join SYS.SYSUSERPERM u on u.user_id = e.creator\n"
        "left outer join SYS.SYSEVENTTYPE et on et.event_type_id = e.event_type_id\n"
        "where " + Sys() + "\norder by e.event_name");
    for (const TRow& r : rows) {
        auto e = std::make_unique<TEvtData>(DBStructure->Objs.get());
        e->SetObjName(r.at("EVENT_NAME"));
        e->OwnerName = r.at("USER_NAME");
        e->Description = r.at("REMARKS");
        e->EventType = r.at("TYPE_NAME");
        const std::string loc = Trim(r.at("LOCATION"));
        // Spells out the one-letter code; an unknown or missing code gives an empty location.
        e->Location = loc == "C" ? "CONSOLIDATED" : loc == "R" ? "REMOTE" : loc == "A" ? "ALL" : "";
        e->Body = CRLFText(r.at("ACTION"));
        // An event may have several schedules or none, so they are fetched per event and added
        // before it is filed.
        const auto scheds = Rows(
            "select s.sched_name, s.event_id, s.start_time, s.stop_time, s.start_date,\n"
            "cast(s.days_of_week as varchar(20)) as days_of_week, cast(s.days_of_month as varchar(20)) "
            "days_of_month, s.interval_units, s.interval_amt,\n"
            "s.recurring\n"
            "from SYS.SYSSCHEDULE s\n"
            "where s.event_id = :EID",
            {{"EID", r.at("EVENT_ID")}});
        for (const TRow& s : scheds) {
            TEvtSdlData* d = e->AddSchedule();
            d->SchedName = s.at("SCHED_NAME");
            // One of the three intervals at most is set, according to the unit: amount 15 with
            // "NN" gives EveryMinutes 15. An amount of 0 means no repetition and leaves all three
            // untouched.
            const int amount = Num(s.at("INTERVAL_AMT"));
            const std::string unit = Trim(s.at("INTERVAL_UNITS"));
            if (amount != 0 && unit == "HH") d->EveryHours = amount;
            if (amount != 0 && unit == "NN") d->EveryMinutes = amount;
            if (amount != 0 && unit == "SS") d->EverySeconds = amount;
            if (!Trim(s.at("DAYS_OF_MONTH")).empty())
                d->Days = static_cast<uint32_t>(TextToInt64(Trim(s.at("DAYS_OF_MONTH"))));
            // The times and the date are set just when the catalogue has them, so a schedule
            // without an end keeps its initial EndTime.
            if (!Trim(s.at("START_TIME")).empty()) d->StartTime = TimeText(s.at("START_TIME"));
            if (!Trim(s.at("STOP_TIME")).empty()) d->EndTime = TimeText(s.at("STOP_TIME"));
            if (!Trim(s.at("START_DATE")).empty()) d->StartDate = DateText(s.at("START_DATE"));
        }
        File(std::move(e), r.at("EVENT_NAME"));
    }
}

// Completes the filed objects in place: the parser works on the same model, and the lists keep
// ownership of what it is given.
void TASADBExtract::ParseBodies() {
    AddToLog("Parsing bodys...");
    TObjs* o = Model();
    TASAParser parser(o);
    parser.ShowProgress = false;
    // Parse errors go to the same handler as the extraction's own messages.
    parser.OnErrorMessage = OnErrorMessage;
    // These are the kinds parsed from text; tables, indexes, constraints and events were built
    // from catalogue columns and are not parsed here.
    for (TObjList* l : {&o->Rules, &o->Defaults, &o->Views, &o->Procedures, &o->Triggers})
        for (const auto& e : *l) {
            parser.ParseObjText(e.obj.get());
            ProcessMessages();
        }
    AddToLog("Linking dependencies...");
    // Runs after the last text is parsed, since an object may depend on one that stands later in
    // the lists.
    parser.Link_Depend();
    // The parser is local and takes its collected messages with it on return, so they are copied
    // out first.
    MsgManager.CopyFrom(&parser.MsgManager);
}

}  // namespace qx::dbc
