/*
 * Reads the structure of a PostgreSQL database from its system catalogs and turns it into the
 * library's object model by way of DDL text. Each reader runs catalog queries through Rows, which
 * share one query object, and hands complete statements to Add, which collects them as lines in
 * script_. What is not modelled goes to the messages and the log as a warning. When all readers
 * are done, ExtractDB gives script_ to TPGSQLParser, which builds the objects, links them and
 * reports its own messages. The order matters: the empty search path and the version check come
 * first, and comments and owners come after the statements that create their objects.
 */
#include "dbcPGDatabaseExtract.h"

#include <sstream>

#include "dbcCompObj.h"

namespace qx::dbc {

namespace {

// Schemas of the server and of sessions are no part of a database's structure.
const char* const kSchemaFilter =
    "n.nspname not in ('information_schema', 'pg_catalog') and n.nspname not like 'pg\\_toast%' "
    "and n.nspname not like 'pg\\_temp\\_%'";

// An object that an extension brought along.
std::string NotInExtension(const std::string& catalog, const std::string& oid) {
    // The text begins with " and ", so it has to follow a condition in a where clause; the branch
    // for foreign data wrappers writes "where true" for this reason. The catalog argument is the
    // system table that holds the object and oid is an SQL expression for its row, such as "c.oid"
    // with the alias used in that query. Both are pasted in as SQL, so pass fixed text. Dependency
    // type 'e' marks a member of an extension.
    return " and not exists (select 1 from pg_catalog.pg_depend dep where dep.classid = '" + catalog +
           "'::regclass and dep.objid = " + oid + " and dep.deptype = 'e')";
}

// Trims again after each semicolon it removes, so that blanks between semicolons don't end the
// loop early: "select 1; ;" becomes "select 1;" and then "select 1". Semicolons inside the text
// stay, which function bodies need. Text made of semicolons and blanks alone ends up empty.
std::string WithoutFinalSemicolon(std::string s) {
    s = Trim(s);
    while (!s.empty() && s.back() == ';') s = Trim(s.substr(0, s.size() - 1));
    return s;
}

}  // namespace

TPGDBExtract::TPGDBExtract() { DatabaseType = dbPostgreSQL; }

// Runs one query and returns its whole result as text, each row with exactly as many cells as
// asked for. If the query has fewer fields, or gives no field list, the remaining cells stay empty
// strings, so indexes below the given count exist in each row. Callers read an empty cell as "no
// such clause". When a query gains a column, raise the count with it, or the new value is not
// copied.
std::vector<TPGDBExtract::Row> TPGDBExtract::Rows(const std::string& sql, size_t columns) {
    std::vector<Row> r;
    query_->SetSQL(sql);
    query_->Open();
    for (; !query_->GetEof(); query_->Next()) {
        const auto* f = query_->GetFields();
        Row row(columns);
        for (size_t i = 0; f && i < columns && i < f->size(); ++i) row[i] = (*f)[i].Value.AsStringDef("");
        r.push_back(std::move(row));
    }
    // The result is fully copied by now. Closing here frees query_ for the next call, so a caller
    // can loop over the returned rows and run further queries meanwhile.
    query_->Close();
    query_->GetSQL().clear();
    return r;
}

// Takes one whole statement and ends it with exactly one semicolon, whether the text came with
// none, as a function definition does, or with its own. It is then split because script_ holds
// single lines, the form in which the parser receives it. The statement is only appended, so the
// order of the calls is the order in which the parser meets the objects.
void TPGDBExtract::Add(const std::string& ddl) {
    for (const auto& l : SplitLines(WithoutFinalSemicolon(ddl) + ";")) script_.push_back(l);
}

// The message is tied to no object and no position, hence the null and the zeros. Warning does not
// stop anything: the caller goes on with the next object.
void TPGDBExtract::Warn(const std::string& text) {
    MsgManager.AddObjMsg(text, nullptr, 0, 0, mt_Wrn);
    DoLogNextLine(text);
}

void TPGDBExtract::PrepareModel(TCustomObjs* objs) {
    // the password stays with the connection, not in the model
    objs->ConnectionOptions->Password.clear();
    // Add only appends, so statements kept from an earlier run would be parsed again together with
    // the new ones.
    script_.clear();
}

// Fills script_ from the catalogs and parses it once at the end. A false from any Step returns
// before the parser runs, so a run that was stopped adds no parsed objects to the model. An
// unsupported server version leaves through the exception of ExtractHeader.
bool TPGDBExtract::ExtractDB() {
    // texts are read under an empty search path, as pg_dump reads them: every name in a view, trigger, default or
    // index text carries its schema, whatever the login's search path holds, so a live model equals a dump's
    Rows("select pg_catalog.set_config('search_path', '', false)", 1);
    // Comes before the other readers because it refuses servers older than 12, whose catalogs lack
    // columns that are read later, such as attgenerated, and because it sets version_, which
    // ExtractTrg uses to choose its condition.
    ExtractHeader();
    // Schemas are read whatever kinds were selected, since the names in all later statements carry
    // a schema.
    ExtractSch();
    const TCmpObjSetType kinds = GetCompareObjects();
    // One switch covers the whole group: without coDomain, conversions, types, operators and
    // operator classes are skipped along with the domains. They stand ahead of the tables, whose
    // columns may use these types.
    if (InCmpSet(kinds, coDomain)) {
        ExtractCnv();
        ExtractDmn();
        ExtractTyp();
        ExtractOpr();
        ExtractOpc();
    }
    if (!Step(1) || !Step(2)) return false;
    if (InCmpSet(kinds, coTable)) ExtractTbl();
    if (!Step(3)) return false;
    if (InCmpSet(kinds, coView)) ExtractViw();
    if (!Step(4)) return false;
    if (InCmpSet(kinds, coProcedure)) ExtractPrc();
    if (!Step(5)) return false;
    if (InCmpSet(kinds, coTrigger)) ExtractTrg();
    if (!Step(6)) return false;
    if (InCmpSet(kinds, coIndex)) ExtractIdx();
    if (!Step(7)) return false;
    // Constraints do not depend on the selected kinds. They are read after the tables because each
    // one is written as an ALTER TABLE, which needs its CREATE TABLE earlier in the script.
    ExtractCtr();
    for (int v : {8, 9, 10, 11, 12, 13})
        if (!Step(v)) return false;
    // This call reports objects and adds nothing to script_. The two after it do add statements,
    // COMMENT ON and OWNER TO, which name objects created further up and so have to stay behind
    // the other readers.
    ExtractLeftOut();
    ExtractDescriptions();
    ExtractOwners();
    // the tables of an inheritance, child and parent
    const auto inheritance =
        InCmpSet(kinds, coTable)
            ? Rows("select cn.nspname, c.relname, pn.nspname, p.relname from pg_catalog.pg_inherits i "
                   "join pg_catalog.pg_class c on c.oid = i.inhrelid join pg_catalog.pg_namespace cn on cn.oid = "
                   "c.relnamespace join pg_catalog.pg_class p on p.oid = i.inhparent join pg_catalog.pg_namespace pn "
                   "on pn.oid = p.relnamespace where c.relkind = 'r' and not c.relispartition order by 1, 2, 3, 4",
                   4)
            : std::vector<Row>();
    // the parser builds the model from the definitions
    TPGSQLParser parser(DBStructure->Objs.get());
    // The parser gets the same error handler as the extraction, so its errors reach the same
    // receiver. It reads lines from memory here, hence the cleared file name.
    parser.OnErrorMessage = OnErrorMessage;
    parser.ShowProgress = false;
    parser.ScriptFileName.clear();
    parser.ParseScript(script_, DBStructure->Objs.get());
    DoLogNextLine("Linking dependencies...");
    // Links are resolved once the whole script is parsed, because a statement may name an object
    // that is created further down: views, for example, are sorted by name and not by what they
    // read.
    parser.Link_Depend();
    // The parser is local to this function, so its messages have to be taken over before it goes
    // out of scope.
    MsgManager.CopyFrom(&parser.MsgManager);
    TCustomObjs* objs = DBStructure->Objs.get();
    // Inheritance is no part of the CREATE TABLE text, so it is set on the finished tables. The
    // query ran earlier, but the marking has to wait until the parser has made the objects. A
    // child with two parents has two rows and is marked once for each.
    for (const auto& r : inheritance) {
        // These names are the raw catalog names, without the quoting used in the DDL, as they go
        // to KeyOf and not into SQL. The query has no schema or extension filter, so it can list
        // tables that the script never created; a pair is marked only if both lookups give a
        // table.
        auto* child = dynamic_cast<TTblData*>(objs->Tables.Find(objs->KeyOf(r[0], r[1])));
        auto* parent = dynamic_cast<TTblData*>(objs->Tables.Find(objs->KeyOf(r[2], r[3])));
        if (child && parent) MarkInheritance(*child, *parent);
    }
    return true;
}

// Takes the connection and reads the server version, and throws for a version below 12 so that no
// catalog reader runs against it.
void TPGDBExtract::ExtractHeader() {
    TakeConnection();
    const auto v = Rows("select current_setting('server_version_num'), current_setting('server_version')", 2);
    // server_version_num is one integer, the major version times 10000 plus the minor one: 12.0
    // gives 120000 and 15.4 gives 150004. Without a row the version counts as 0, which fails the
    // check below, and the message then shows "?" instead of a version.
    version_ = v.empty() ? 0 : TextToInt64(v[0][0]);
    if (version_ < 120000)
        throw std::runtime_error("PostgreSQL " + (v.empty() ? std::string("?") : v[0][1]) +
                                 " is not supported (12 or later is needed).");
}

// No CREATE SCHEMA is written for public, and ExtractOwners leaves out its owner by the same rule.
// A comment on public is still read by ExtractDescriptions.
void TPGDBExtract::ExtractSch() {
    DoLogNextLine("Extracting schemas...");
    for (const auto& r : Rows(std::string("select quote_ident(n.nspname) from pg_catalog.pg_namespace n where ") +
                                  kSchemaFilter + " and n.nspname <> 'public'" +
                                  NotInExtension("pg_namespace", "n.oid") + " order by n.nspname",
                              1))
        Add("CREATE SCHEMA " + r[0]);
}

// Names are quoted by the server with quote_ident, while the encodings are string literals in this
// statement and are quoted here. The cast to int makes the flag arrive as "1" or "0", independent
// of how a boolean would be turned into text; the other readers do the same. A row may give CREATE
// DEFAULT CONVERSION s.c FOR 'LATIN1' TO 'UTF8' FROM s.f.
void TPGDBExtract::ExtractCnv() {
    DoLogNextLine("Extracting conversions...");
    for (const auto& r :
         Rows(std::string("select quote_ident(n.nspname) || '.' || quote_ident(c.conname), c.condefault::int, "
                          "pg_encoding_to_char(c.conforencoding), pg_encoding_to_char(c.contoencoding), "
                          "quote_ident(pn.nspname) || '.' || quote_ident(p.proname) "
                          "from pg_catalog.pg_conversion c join pg_catalog.pg_namespace n on n.oid = c.connamespace "
                          "join pg_catalog.pg_proc p on p.oid = c.conproc "
                          "join pg_catalog.pg_namespace pn on pn.oid = p.pronamespace where ") +
                  kSchemaFilter + NotInExtension("pg_conversion", "c.oid") + " order by 1",
              5))
        Add("CREATE " + std::string(r[1] == "1" ? "DEFAULT " : "") + "CONVERSION " + r[0] + " FOR " +
            QuotedStr(r[2]) + " TO " + QuotedStr(r[3]) + " FROM " + r[4]);
}

// Puts a domain into a single statement, check constraints included. They are aggregated inside
// the query, sorted by name so that the text does not depend on the order in which the catalog
// returns them. NOT NULL comes from typnotnull and not from a constraint row.
void TPGDBExtract::ExtractDmn() {
    DoLogNextLine("Extracting domains...");
    for (const auto& r : Rows(std::string("select quote_ident(n.nspname) || '.' || quote_ident(t.typname), "
                                          "pg_catalog.format_type(t.typbasetype, t.typtypmod), t.typnotnull::int, "
                                          "t.typdefault, (select string_agg('CONSTRAINT ' || quote_ident(c.conname) "
                                          "|| ' ' || pg_catalog.pg_get_constraintdef(c.oid), ' ' order by c.conname) "
                                          "from pg_catalog.pg_constraint c where c.contypid "
                                          "= t.oid and c.contype = 'c') "
                                          "from pg_catalog.pg_type t join pg_catalog.pg_namespace n on n.oid = "
                                          "t.typnamespace where t.typtype = 'd' and ") +
                                  kSchemaFilter + NotInExtension("pg_type", "t.oid") + " order by 1",
                              5)) {
        // The cells s.d, integer, 1, 0 and "CONSTRAINT c CHECK ((VALUE > 0))" give CREATE DOMAIN
        // s.d AS integer DEFAULT 0 NOT NULL CONSTRAINT c CHECK ((VALUE > 0)). A domain without
        // default or checks has empty cells there, and the clause is dropped.
        std::string ddl = "CREATE DOMAIN " + r[0] + " AS " + r[1];
        if (!r[3].empty()) ddl += " DEFAULT " + r[3];
        if (r[2] == "1") ddl += " NOT NULL";
        if (!r[4].empty()) ddl += " " + r[4];
        Add(ddl);
    }
}

// Every table and view has a composite row type of its own, so a composite type is taken only if
// its relation is of kind 'c', one made by CREATE TYPE. Array types are kept out of the base types
// by the tests on typelem and on the leading underscore. Enum labels follow enumsortorder, because
// their order is part of the type and a label inserted later can stand between older ones.
void TPGDBExtract::ExtractTyp() {
    DoLogNextLine("Extracting types...");
    for (const auto& r : Rows(std::string("select quote_ident(n.nspname) || '.' || quote_ident(t.typname), "
                                          "t.typtype, (select string_agg(quote_ident(a.attname) || ' ' || "
                                          "pg_catalog.format_type(a.atttypid, a.atttypmod), ', ' order by a.attnum) "
                                          "from pg_catalog.pg_attribute a where a.attrelid = t.typrelid and "
                                          "a.attnum > 0 and not a.attisdropped), "
                                          "(select string_agg(quote_literal(e.enumlabel), ', ' order by "
                                          "e.enumsortorder) from pg_catalog.pg_enum e where e.enumtypid = t.oid) "
                                          "from pg_catalog.pg_type t join pg_catalog.pg_namespace n on n.oid = "
                                          "t.typnamespace left join pg_catalog.pg_class c on c.oid = t.typrelid "
                                          "where ((t.typtype = 'c' and c.relkind = 'c') or t.typtype in ('e', 'r') "
                                          "or (t.typtype = 'b' and t.typelem = 0 and t.typrelid = 0 and "
                                          "left(t.typname, 1) <> '_')) and ") +
                                  kSchemaFilter + NotInExtension("pg_type", "t.oid") + " order by 1",
                              4)) {
        // Statements added so far stay in script_, and ExtractDB gets no sign of the early return;
        // it simply goes on to its next call.
        if (TerminateRunning) return;
        if (r[1] == "c") {
            Add("CREATE TYPE " + r[0] + " AS (" + r[2] + ")");
        } else if (r[1] == "e") {
            Add("CREATE TYPE " + r[0] + " AS ENUM (" + r[3] + ")");
        } else {
            // The query lets through just four kinds, and 'c' and 'e' are handled above, so
            // whatever is not 'b' here is 'r'.
            const char* kind = r[1] == "b" ? "base" : "range";
            Warn("Type " + r[0] + " (" + kind + ") is left out.");
        }
    }
}

// A prefix operator has 0 as its left type, and nullif turns that into NULL so that the cell comes
// back empty instead of holding the "-" that stands for no type. The estimator functions get the
// same treatment, as an unset one reads "-" as text. The operator symbol is not passed through
// quote_ident, since a quoted symbol would not be an operator name.
void TPGDBExtract::ExtractOpr() {
    DoLogNextLine("Extracting operators...");
    for (const auto& r : Rows(std::string("select quote_ident(n.nspname), o.oprname, o.oprcode::regproc::text, "
                                          "pg_catalog.format_type(nullif(o.oprleft, 0), null), "
                                          "pg_catalog.format_type(nullif(o.oprright, 0), null), "
                                          "(select c.oprname from pg_catalog.pg_operator c where c.oid = o.oprcom), "
                                          "(select c.oprname from pg_catalog.pg_operator c where c.oid = "
                                          "o.oprnegate), nullif(o.oprrest::text, '-'), nullif(o.oprjoin::text, '-'), "
                                          "o.oprcanhash::int, o.oprcanmerge::int "
                                          "from pg_catalog.pg_operator o join pg_catalog.pg_namespace n on n.oid = "
                                          "o.oprnamespace where ") +
                                  kSchemaFilter + NotInExtension("pg_operator", "o.oid") + " order by 1, 2",
                              11)) {
        // PROCEDURE is the one entry written for every operator, so each optional clause can start
        // with a comma. An equality operator may give CREATE OPERATOR s.=== (PROCEDURE = s.eq,
        // LEFTARG = integer, RIGHTARG = integer, COMMUTATOR = ===, HASHES).
        std::string ddl = "CREATE OPERATOR " + r[0] + "." + r[1] + " (PROCEDURE = " + r[2];
        if (!r[3].empty()) ddl += ", LEFTARG = " + r[3];
        if (!r[4].empty()) ddl += ", RIGHTARG = " + r[4];
        if (!r[5].empty()) ddl += ", COMMUTATOR = " + r[5];
        if (!r[6].empty()) ddl += ", NEGATOR = " + r[6];
        if (!r[7].empty()) ddl += ", RESTRICT = " + r[7];
        if (!r[8].empty()) ddl += ", JOIN = " + r[8];
        if (r[9] == "1") ddl += ", HASHES";
        if (r[10] == "1") ddl += ", MERGES";
        Add(ddl + ")");
    }
}

// An operator class has no direct list of its members, so operators and functions are looked up in
// its family. A family can serve several types, therefore only entries whose left type is the
// input type of the class are taken. They are sorted by strategy and support number, which gives
// the same text for the same set of numbers.
void TPGDBExtract::ExtractOpc() {
    DoLogNextLine("Extracting operator classes...");
    // entries through the class's operator family
    for (const auto& r : Rows(std::string("select quote_ident(n.nspname) || '.' || quote_ident(o.opcname), "
                                          "o.opcdefault::int, pg_catalog.format_type(o.opcintype, null), am.amname, "
                                          "pg_catalog.format_type(nullif(o.opckeytype, 0), null), "
                                          "(select string_agg('OPERATOR ' || a.amopstrategy || ' ' || op.oprname || "
                                          "'(' || pg_catalog.format_type(a.amoplefttype, null) || ', ' || "
                                          "pg_catalog.format_type(a.amoprighttype, null) || ')', ', ' order by "
                                          "a.amopstrategy) from pg_catalog.pg_amop a join pg_catalog.pg_operator op "
                                          "on op.oid = a.amopopr where a.amopfamily = o.opcfamily and "
                                          "a.amoplefttype = o.opcintype), "
                                          "(select string_agg('FUNCTION ' || p.amprocnum || ' ' || "
                                          "p.amproc::regproc::text || '(' || pg_catalog.oidvectortypes(pr.proargtypes)"
                                          " || ')', ', ' order by p.amprocnum) from pg_catalog.pg_amproc p join "
                                          "pg_catalog.pg_proc pr on pr.oid = p.amproc where p.amprocfamily = "
                                          "o.opcfamily and p.amproclefttype = o.opcintype) "
                                          "from pg_catalog.pg_opclass o join pg_catalog.pg_namespace n on n.oid = "
                                          "o.opcnamespace join pg_catalog.pg_am am on am.oid = o.opcmethod where ") +
                                  kSchemaFilter + NotInExtension("pg_opclass", "o.oid") + " order by 1",
                              7)) {
        std::string ddl = "CREATE OPERATOR CLASS " + r[0] + (r[1] == "1" ? " DEFAULT" : "") + " FOR TYPE " + r[2] +
                          " USING " + r[3] + " AS ";
        // Operators, functions and storage can each be missing, and joining just the parts that
        // exist avoids a stray comma. One operator entry reads like OPERATOR 1 <(integer,
        // integer).
        TStrings items;
        if (!r[5].empty()) items.push_back(r[5]);
        if (!r[6].empty()) items.push_back(r[6]);
        // A key type of 0 means that the index stores the input type itself. nullif makes the cell
        // empty in that case and no STORAGE is written.
        if (!r[4].empty()) items.push_back("STORAGE " + r[4]);
        Add(ddl + JoinLines(items, ", "));
    }
}

// Works in four stages: it warns about materialized views, partitions and free-standing sequences,
// writes one CREATE TABLE per table from a single query over all columns, adds the sequences of
// serial columns, and attaches the partitions. A partition gets no CREATE TABLE of its own; it
// appears in the script through its ATTACH PARTITION statement with its bounds. Keys, checks and
// references are left to ExtractCtr.
void TPGDBExtract::ExtractTbl() {
    DoLogNextLine("Extracting tables...");
    // Shared tail of the two warning queries below. It already contains the where clause, so they
    // extend it with " and ...", and both must use the aliases c and n.
    const std::string rel = std::string("from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = "
                                        "c.relnamespace where ") +
                            kSchemaFilter + NotInExtension("pg_class", "c.oid");
    // a partitioned table is read (the parser names it), its partitions are not
    for (const auto& r : Rows("select quote_ident(n.nspname) || '.' || quote_ident(c.relname), c.relkind " + rel +
                                  " and (c.relkind = 'm' or (c.relispartition and c.relkind in ('r', 'p'))) order by 1",
                              2)) {
        if (r[1] == "m") {
            Warn("Materialized view " + r[0] + " is left out.");
            continue;
        }
        // The query returns kind 'p' only for a table that is itself a partition, so a partition
        // that is divided further gets both warnings. A top-level partitioned table does not come
        // by here; it is written as a table below.
        if (r[1] == "p") Warn("Partitioned table " + r[0] + " is left out.");
        Warn("Partition " + r[0] + " is left out.");
    }
    // a sequence a column owns comes with its serial or identity column; any other is not modelled
    for (const auto& r : Rows("select quote_ident(n.nspname) || '.' || quote_ident(c.relname) " + rel +
                                  " and c.relkind = 'S' and not exists (select 1 from pg_catalog.pg_depend dep where "
                                  "dep.classid = 'pg_class'::regclass and dep.objid = c.oid and dep.refobjsubid > 0 "
                                  "and dep.deptype in ('a', 'i')) order by 1",
                              1))
        Warn("Sequence " + r[0] + " is left out.");
    // every column of every table in one round trip
    const auto columns =
        Rows("select quote_ident(n.nspname) || '.' || quote_ident(c.relname), quote_ident(a.attname), "
             "pg_catalog.format_type(a.atttypid, a.atttypmod), a.attnotnull::int, "
             "pg_catalog.pg_get_expr(d.adbin, d.adrelid), a.attidentity, a.attgenerated, t.typname, "
             "q.name, "
             "(select quote_ident(cn.nspname) || '.' || quote_ident(co.collname) from pg_catalog.pg_collation co join "
             "pg_catalog.pg_namespace cn on cn.oid = co.collnamespace where co.oid = a.attcollation and "
             "a.attcollation <> t.typcollation), "
             // the options of the sequence a serial or identity column owns
             "(select s.seqstart || ' ' || s.seqincrement || ' ' || s.seqmin || ' ' || s.seqmax || ' ' || s.seqcache "
             "|| ' ' || s.seqcycle::int || ' ' || pg_catalog.format_type(s.seqtypid, NULL) "
             "from pg_catalog.pg_sequence s where s.seqrelid = q.name::regclass), "
             "case when c.relkind = 'p' then pg_catalog.pg_get_partkeydef(c.oid) end "
             "from pg_catalog.pg_attribute a join pg_catalog.pg_class c on c.oid = a.attrelid "
             "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
             "join pg_catalog.pg_type t on t.oid = a.atttypid "
             "left join pg_catalog.pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum "
             // the sequence a column owns, asked of the server only for a column that owns one
             "left join (select distinct dep.refobjid, dep.refobjsubid from pg_catalog.pg_depend dep join "
             "pg_catalog.pg_class sc on sc.oid = dep.objid where sc.relkind = 'S' and dep.classid = "
             "'pg_class'::regclass and dep.refclassid = 'pg_class'::regclass and dep.objsubid = 0 and dep.deptype in "
             "('a', 'i')) o on o.refobjid = c.oid and o.refobjsubid = a.attnum "
             "cross join lateral (select case when o.refobjid is not null then pg_catalog.pg_get_serial_sequence("
             "quote_ident(n.nspname) || '.' || quote_ident(c.relname), a.attname) end as name) q "
             "where c.relkind in ('r', 'p') and not c.relispartition and a.attnum > 0 and not a.attisdropped and " +
                 std::string(kSchemaFilter) + NotInExtension("pg_class", "c.oid") + " order by 1, a.attnum",
             12);
    // the sequences serial columns own, made and owned as a pg_dump makes them: the parser
    // turns each such column into a serial one with its sequence's name and options
    TStrings sequences;
    // Splits at white space, and a run of blanks gives no empty words. It takes apart the sequence
    // options, which the column query packs into one cell.
    const auto words = [](const std::string& text) {
        TStrings o;
        std::istringstream in(text);
        for (std::string w; in >> w;) o.push_back(w);
        return o;
    };
    // The seven words are start, increment, minimum, maximum, cache, cycle flag and type, in the
    // order in which the query joins them; change both together. "1 1 1 2147483647 1 0 integer"
    // gives START WITH 1 INCREMENT BY 1 MINVALUE 1 MAXVALUE 2147483647 CACHE 1 NO CYCLE. The type
    // is not used here but by sequenceType.
    const auto options = [&](const std::string& text) {
        const TStrings o = words(text);
        // A column without an owned sequence has an empty cell and so no words. The type counts as
        // one word, which holds because a sequence is smallint, integer or bigint.
        if (o.size() != 7) return std::string();
        return "START WITH " + o[0] + " INCREMENT BY " + o[1] + " MINVALUE " + o[2] + " MAXVALUE " + o[3] + " CACHE " +
               o[4] + (o[5] == "1" ? " CYCLE" : " NO CYCLE");
    };
    // the sequence's own type, which need not be its column's
    const auto sequenceType = [&](const std::string& text, const std::string& column) {
        const TStrings o = words(text);
        return o.size() == 7 ? o[6] : column;
    };
    // There is no increment here because the inner loop moves i past all columns of one table.
    // That works only while the query sorts by table name first, which keeps the rows of a table
    // together; otherwise one table would be created in several pieces. The inner loop always
    // takes at least the row the name came from, so the outer one cannot stall.
    for (size_t i = 0; i < columns.size();) {
        // A stop at this point also leaves out the collected sequences and the partitions, as both
        // are added after the loop.
        if (TerminateRunning) return;
        // The partition key is computed per table but repeated on each of its column rows, so the
        // first row is enough. It is empty for an ordinary table.
        const std::string table = columns[i][0], partitionKey = columns[i][11];
        TStrings cols;
        for (; i < columns.size() && columns[i][0] == table; ++i) {
            // Drops the table name, so every index is one lower than in the query: 0 name, 1 type,
            // 2 not null, 3 default or generation expression, 4 identity, 5 generated, 6 internal
            // type name, 7 owned sequence, 8 collation, 9 sequence options. A column added to the
            // query in the middle shifts these numbers and the 11 used above.
            const Row a(columns[i].begin() + 1, columns[i].end());
            std::string type = a[1], def = a[3];
            // a column numbered by the sequence it owns is a serial one; a default
            // from any other sequence stays as it stands
            if (a[4].empty() && a[5].empty() && !a[7].empty() && def == "nextval('" + a[7] + "'::regclass)" &&
                (a[6] == "int4" || a[6] == "int8" || a[6] == "int2")) {
                // The comparison above relies on the empty search path set in ExtractDB: the
                // default then reads nextval('s.t_id_seq'::regclass) with the schema, just as
                // pg_get_serial_sequence names the sequence. The type test uses internal names,
                // int4 for integer, int8 for bigint and int2 for smallint. The column keeps its
                // nextval default in the CREATE TABLE, which is what ties it to this sequence.
                sequences.push_back("CREATE SEQUENCE " + a[7] + " AS " + sequenceType(a[9], type) + " " + options(a[9]));
                // OWNED BY names the table and its column, so these statements are held back until
                // all tables are in the script.
                sequences.push_back("ALTER SEQUENCE " + a[7] + " OWNED BY " + table + "." + a[0]);
            }
            std::string c = a[0] + " " + type;
            // Set only where the collation differs from the default one of the column's type, so
            // columns with the usual collation carry no clause.
            if (!a[8].empty()) c += " COLLATE " + a[8];
            // The catalog keeps a generation expression in the same place as a default, so a[3]
            // serves both. The two clauses exclude each other, and without the else a generated
            // column would also get its expression as DEFAULT.
            if (a[5] == "s") c += " GENERATED ALWAYS AS (" + def + ") STORED";
            else if (!def.empty()) c += " DEFAULT " + def;
            if (a[2] == "1") c += " NOT NULL";
            // 'a' and 'd' are the two kinds of identity, and an empty cell means none, so at most
            // one of these two lines applies.
            if (a[4] == "a") c += " GENERATED ALWAYS AS IDENTITY";
            if (a[4] == "d") c += " GENERATED BY DEFAULT AS IDENTITY";
            // An identity column names its sequence inside its own definition, unlike a serial
            // one, which gets separate statements. The result looks like id integer NOT NULL
            // GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME s.t_id_seq START WITH 1 ...). If the
            // sequence options are missing, the column keeps the plain identity clause.
            if (!a[4].empty() && !a[9].empty()) c += " (SEQUENCE NAME " + a[7] + " " + options(a[9]) + ")";
            cols.push_back(c);
        }
        // The line break in the separator puts each column on a line of its own, which Add then
        // keeps as separate script lines. The server returns the partition key without its
        // keywords, for instance RANGE (d), so PARTITION BY is put in front.
        Add("CREATE TABLE " + table + " (" + JoinLines(cols, ",\n  ") + ")" +
            (partitionKey.empty() ? std::string() : " PARTITION BY " + partitionKey));
    }
    // Each sequence has two entries in a row, CREATE and then ALTER, and adding them in list order
    // keeps that pairing.
    for (const auto& s : sequences) Add(s);
    // the bounds of each partition, as a pg_dump attaches it
    for (const auto& r : Rows("select quote_ident(pn.nspname) || '.' || quote_ident(p.relname), "
                              "quote_ident(n.nspname) || '.' || quote_ident(c.relname), "
                              "pg_catalog.pg_get_expr(c.relpartbound, c.oid) from pg_catalog.pg_inherits i "
                              "join pg_catalog.pg_class c on c.oid = i.inhrelid join pg_catalog.pg_namespace n on "
                              "n.oid = c.relnamespace join pg_catalog.pg_class p on p.oid = i.inhparent join "
                              "pg_catalog.pg_namespace pn on pn.oid = p.relnamespace where c.relispartition and " +
                                  std::string(kSchemaFilter) + " order by 1, 2",
                              3))
        Add("ALTER TABLE ONLY " + r[0] + " ATTACH PARTITION " + r[1] + " " + r[2]);
}

// Takes plain views only; materialized ones were already reported by ExtractTbl. The order is by
// name, so a view can come before another view that it selects from.
void TPGDBExtract::ExtractViw() {
    DoLogNextLine("Extracting views...");
    for (const auto& r :
         Rows(std::string("select quote_ident(n.nspname) || '.' || quote_ident(c.relname), "
                          "pg_catalog.pg_get_viewdef(c.oid) from pg_catalog.pg_class c join pg_catalog.pg_namespace n "
                          "on n.oid = c.relnamespace where c.relkind = 'v' and ") +
                  kSchemaFilter + NotInExtension("pg_class", "c.oid") + " order by 1",
              2)) {
        if (TerminateRunning) return;
        // pg_get_viewdef returns just the query with its own final semicolon, without the CREATE
        // VIEW head, so the head is put in front here.
        Add("CREATE VIEW " + r[0] + " AS\n" + WithoutFinalSemicolon(r[1]));
    }
}

// The full definition is asked for ordinary functions alone, as pg_get_functiondef raises an error
// for an aggregate and would fail the whole query; the case expression leaves the cell empty for
// the others. The argument list belongs to the name in the warnings and in the sort order, because
// overloaded functions differ in nothing else.
void TPGDBExtract::ExtractPrc() {
    DoLogNextLine("Extracting functions...");
    for (const auto& r : Rows(std::string("select p.prokind, quote_ident(n.nspname) || '.' || quote_ident(p.proname) "
                                          "|| '(' || pg_catalog.pg_get_function_identity_arguments(p.oid) || ')', "
                                          "case when p.prokind = 'f' then pg_catalog.pg_get_functiondef(p.oid) end "
                                          "from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = "
                                          "p.pronamespace where ") +
                                  kSchemaFilter + NotInExtension("pg_proc", "p.oid") +
                                  // a range type's constructors come and go with the type, as a pg_dump has them
                                  " and not exists (select 1 from pg_catalog.pg_depend dep where dep.classid = "
                                  "'pg_proc'::regclass and dep.objid = p.oid and dep.deptype = 'i') order by 2",
                              3)) {
        if (r[0] != "f") {
            // With 'f' already excluded, the kind left after 'a' and 'w' is 'p', a procedure.
            const char* kind = r[0] == "a" ? "Aggregate " : r[0] == "w" ? "Window function " : "Procedure ";
            Warn(kind + r[1] + " is left out.");
            continue;
        }
        // The server's text is a complete CREATE OR REPLACE FUNCTION statement without a final
        // semicolon, which Add supplies.
        Add(r[2]);
    }
}

// Internal triggers, such as those behind a foreign key, are skipped, since their constraint
// brings them along. Constraint triggers are skipped too and named by ExtractLeftOut instead. The
// column tgparentid exists from version 13 on, so for version 12 the condition has to be left out
// of the SQL, or the query would fail.
void TPGDBExtract::ExtractTrg() {
    DoLogNextLine("Extracting triggers...");
    for (const auto& r : Rows(std::string("select pg_catalog.pg_get_triggerdef(t.oid) from pg_catalog.pg_trigger t "
                                          "join pg_catalog.pg_class c on c.oid = t.tgrelid join "
                                          "pg_catalog.pg_namespace n on n.oid = c.relnamespace where not "
                                          "t.tgisinternal and t.tgconstraint = 0 and ") +
                                  // a partition's copy of its partitioned table's trigger comes with it
                                  (version_ >= 130000 ? "t.tgparentid = 0 and " : "") + kSchemaFilter +
                                  " order by t.tgname",
                              1))
        Add(r[0]);
}

// An index that carries a primary key, unique or exclusion constraint is skipped, as it would
// otherwise be defined twice. The test on contype is needed because a foreign key also has a
// conindid, the index it relies on in the referenced table: without the test, a plain unique index
// used by a foreign key would drop out. The condition on the table's kind keeps out indexes of
// materialized views.
void TPGDBExtract::ExtractIdx() {
    DoLogNextLine("Extracting indexes...");
    // indexes of keys come with their constraints (by conindid, not by name)
    for (const auto& r : Rows(std::string("select pg_catalog.pg_get_indexdef(i.indexrelid) from pg_catalog.pg_index "
                                          "i join pg_catalog.pg_class c on c.oid = i.indexrelid join "
                                          "pg_catalog.pg_class tc on tc.oid = i.indrelid join pg_catalog.pg_namespace "
                                          "n on n.oid = c.relnamespace where tc.relkind in ('r', 'p') and not exists (select "
                                          "1 from pg_catalog.pg_constraint k where k.conindid = i.indexrelid and "
                                          "k.contype in ('p', 'u', 'x')) and ") +
                                  kSchemaFilter + NotInExtension("pg_class", "c.oid") + " order by c.relname",
                              1))
        Add(r[0]);
}

// The position in 'pufc' is the sort key: primary keys give 1, unique constraints 2, foreign keys
// 3 and checks 4. Within a group, table and constraint name decide. The server returns the body
// without a name, so PRIMARY KEY (id) becomes ALTER TABLE s.t ADD CONSTRAINT t_pkey PRIMARY KEY
// (id). Exclusion constraints are not read here but reported by ExtractLeftOut.
void TPGDBExtract::ExtractCtr() {
    DoLogNextLine("Extracting constraints...");
    // keys first, so that references find them; a constraint a partitioned table made for
    // its partitions or for the partitions it references (conparentid) comes with its parent,
    // as a pg_dump has it
    for (const auto& r : Rows(std::string("select quote_ident(n.nspname) || '.' || quote_ident(t.relname), "
                                          "quote_ident(c.conname), pg_catalog.pg_get_constraintdef(c.oid) from "
                                          "pg_catalog.pg_constraint c join pg_catalog.pg_class t on t.oid = "
                                          "c.conrelid join pg_catalog.pg_namespace n on n.oid = t.relnamespace "
                                          "where c.contype in ('p', 'u', 'f', 'c') and t.relkind in ('r', 'p') and "
                                          "c.conparentid = 0 and ") +
                                  kSchemaFilter +
                                  " order by position(c.contype in 'pufc'), 1, 2",
                              3))
        Add("ALTER TABLE " + r[0] + " ADD CONSTRAINT " + r[1] + " " + r[2]);
}

// Asks for everything in one query, a union of branches that each build a finished sentence in a
// single text column. The result goes to the messages and the log and does not touch script_.
// Materialized views, partitions, free sequences, base and range types, aggregates and procedures
// are not in the union, because their readers already warn about them.
void TPGDBExtract::ExtractLeftOut() {
    // what the model does not hold is named, never passed over quietly; the
    // texts are those the parser gives for a pg_dump
    const std::string f = kSchemaFilter;
    // Needs the aliases n and c, which the from part below defines.
    const std::string rel = "quote_ident(n.nspname) || '.' || quote_ident(c.relname)";
    // Ends before the where clause, so a branch can add a join of its own first. A branch that
    // starts from another catalog writes its own from part, with n as the schema alias wherever
    // the schema filter is used.
    const std::string cls = " from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace ";
    // Duplicates are kept: two overloads of s.f with privileges give the same line twice, as the
    // text has no arguments. Objects outside any schema, such as extensions, publications and
    // servers, go without the schema filter. Storage is reported only where a column differs from
    // its type's default, and the privileges of public only where they differ from the listed
    // text. The default privileges branch stands in parentheses so that its limit applies to that
    // branch and not to the whole union.
    const std::string sql =
        "select 'Exclusion constraint ' || " + rel + " || '.' || quote_ident(k.conname) || ' is left out.'" + cls +
        "join pg_catalog.pg_constraint k on k.conrelid = c.oid where k.contype = 'x' and " + f +
        " union all select 'Inheritance of table ' || " + rel + " || ' is left out.'" + cls +
        "where c.relkind = 'r' and not c.relispartition and exists (select 1 from pg_catalog.pg_inherits i where "
        "i.inhrelid = c.oid) and " + f +
        " union all select 'Unlogged state of table ' || " + rel + " || ' is left out.'" + cls +
        "where c.relkind = 'r' and c.relpersistence = 'u' and " + f +
        " union all select case c.relkind when 'v' then 'Options of view ' else 'Storage parameters of table ' end "
        "|| " + rel + " || ' are left out.'" + cls + "where c.relkind in ('r', 'v') and c.reloptions is not null and " +
        f + NotInExtension("pg_class", "c.oid") +
        " union all select 'Row level security of table ' || " + rel + " || ' is left out.'" + cls +
        "where c.relkind = 'r' and c.relrowsecurity and " + f +
        " union all select 'Policy ' || quote_ident(p.polname) || ' on ' || " + rel + " || ' is left out.'" + cls +
        "join pg_catalog.pg_policy p on p.polrelid = c.oid where " + f +
        " union all select 'Rule ' || quote_ident(r.rulename) || ' on ' || " + rel + " || ' is left out.'" + cls +
        "join pg_catalog.pg_rewrite r on r.ev_class = c.oid where r.rulename <> '_RETURN' and " + f +
        " union all select 'Foreign table ' || " + rel + " || ' is left out.'" + cls + "where c.relkind = 'f' and " + f +
        " union all select 'Statistics object ' || quote_ident(n.nspname) || '.' || quote_ident(s.stxname) || "
        "' is left out.' from pg_catalog.pg_statistic_ext s join pg_catalog.pg_namespace n on n.oid = "
        "s.stxnamespace where " + f +
        " union all select 'Collation ' || quote_ident(n.nspname) || '.' || quote_ident(o.collname) || ' is left out.' "
        "from pg_catalog.pg_collation o join pg_catalog.pg_namespace n on n.oid = o.collnamespace where " + f +
        NotInExtension("pg_collation", "o.oid") +
        " union all select 'Text search configuration ' || quote_ident(n.nspname) || '.' || quote_ident(o.cfgname) "
        "|| ' is left out.' from pg_catalog.pg_ts_config o join pg_catalog.pg_namespace n on n.oid = "
        "o.cfgnamespace where " + f + NotInExtension("pg_ts_config", "o.oid") +
        " union all select 'Text search dictionary ' || quote_ident(n.nspname) || '.' || quote_ident(o.dictname) "
        "|| ' is left out.' from pg_catalog.pg_ts_dict o join pg_catalog.pg_namespace n on n.oid = "
        "o.dictnamespace where " + f + NotInExtension("pg_ts_dict", "o.oid") +
        " union all select 'Extension ' || quote_ident(e.extname) || ' is left out.' from pg_catalog.pg_extension e "
        "where e.extname <> 'plpgsql'"
        " union all select 'Event trigger ' || quote_ident(e.evtname) || ' is left out.' from "
        "pg_catalog.pg_event_trigger e"
        " union all select 'Publication ' || quote_ident(p.pubname) || ' is left out.' from pg_catalog.pg_publication p"
        " union all select 'Server ' || quote_ident(s.srvname) || ' is left out.' from "
        "pg_catalog.pg_foreign_server s"
        " union all select 'Foreign data wrapper ' || quote_ident(w.fdwname) || ' is left out.' from "
        "pg_catalog.pg_foreign_data_wrapper w where true" + NotInExtension("pg_foreign_data_wrapper", "w.oid") +
        " union all select 'Cast (' || pg_catalog.format_type(k.castsource, null) || ' AS ' || "
        "pg_catalog.format_type(k.casttarget, null) || ') is left out.' from pg_catalog.pg_cast k where k.oid >= "
        "16384" + NotInExtension("pg_cast", "k.oid") +
        // a range type's multirange and the cast between them come and go with it, as a pg_dump has them
        " and not exists (select 1 from pg_catalog.pg_depend dep where dep.classid = 'pg_cast'::regclass and "
        "dep.objid = k.oid and dep.deptype = 'i')" +
        // privileges, as a pg_dump's GRANT and REVOKE name their objects
        " union all select 'Privileges of ' || " + rel + " || ' are left out.'" + cls +
        "where c.relkind in ('r', 'p', 'v', 'm', 'S', 'f') and (c.relacl is not null or exists (select 1 from "
        "pg_catalog.pg_attribute a where a.attrelid = c.oid and a.attacl is not null)) and " + f +
        NotInExtension("pg_class", "c.oid") +
        " union all select 'Privileges of function ' || quote_ident(n.nspname) || '.' || quote_ident(p.proname) || "
        "' are left out.' from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace where "
        "p.proacl is not null and " + f + NotInExtension("pg_proc", "p.oid") +
        " union all select 'Privileges of type ' || quote_ident(n.nspname) || '.' || quote_ident(t.typname) || "
        "' are left out.' from pg_catalog.pg_type t join pg_catalog.pg_namespace n on n.oid = t.typnamespace where "
        "t.typacl is not null and " + f + NotInExtension("pg_type", "t.oid") +
        " union all select 'Privileges of schema ' || quote_ident(n.nspname) || ' are left out.' from "
        "pg_catalog.pg_namespace n where n.nspacl is not null and (n.nspname <> 'public' or n.nspacl::text <> "
        "'{pg_database_owner=UC/pg_database_owner,=U/pg_database_owner}') and " + f +
        NotInExtension("pg_namespace", "n.oid") +
        " union all (select 'Default privileges are left out.' from pg_catalog.pg_default_acl limit 1)"
        // a column's statistics target, storage and compression
        " union all select 'Statistics target of column ' || " + rel + " || '.' || quote_ident(a.attname) || "
        "' is left out.'" + cls + "join pg_catalog.pg_attribute a on a.attrelid = c.oid where a.attnum > 0 and not "
        "a.attisdropped and a.attstattarget >= 0 and c.relkind in ('r', 'p') and " + f +
        " union all select 'Storage of column ' || " + rel + " || '.' || quote_ident(a.attname) || ' is left out.'" +
        cls + "join pg_catalog.pg_attribute a on a.attrelid = c.oid join pg_catalog.pg_type y on y.oid = a.atttypid "
        "where a.attnum > 0 and not a.attisdropped and a.attstorage <> y.typstorage and c.relkind in ('r', 'p') and " +
        f +
        " union all select 'Compression of column ' || " + rel + " || '.' || quote_ident(a.attname) || "
        "' is left out.'" + cls + "join pg_catalog.pg_attribute a on a.attrelid = c.oid where a.attnum > 0 and not "
        "a.attisdropped and a.attcompression <> '' and c.relkind in ('r', 'p') and " + f +
        // triggers: a state other than enabled, constraint triggers
        " union all select 'State of trigger ' || quote_ident(t.tgname) || ' on ' || " + rel + " || ' is left out.'" +
        cls + "join pg_catalog.pg_trigger t on t.tgrelid = c.oid where not t.tgisinternal and t.tgenabled <> 'O' and " +
        f +
        " union all select 'Constraint trigger ' || quote_ident(t.tgname) || ' on ' || " + rel +
        " || ' is left out.'" + cls +
        "join pg_catalog.pg_trigger t on t.tgrelid = c.oid where not t.tgisinternal and t.tgconstraint <> 0 and " + f +
        " order by 1";
    for (const auto& r : Rows(sql, 1)) {
        MsgManager.AddObjMsg(r[0], nullptr, 0, 0, mt_Wrn);
        DoLogNextLine(r[0]);
    }
}

// The owners of tables, views, functions, domains, types and schemas, as a pg_dump gives them.
void TPGDBExtract::ExtractOwners() {
    const std::string f = kSchemaFilter;
    // Each branch builds the complete ALTER statement on the server, so the rows need no further
    // work here. Views go through ALTER TABLE, which PostgreSQL accepts for them. The conditions
    // follow those of the readers, so that owners are given for what the script creates: no
    // partitions, only ordinary functions, only domains, enums and stand-alone composite types,
    // and not public. Functions need their argument list to tell overloads apart.
    const std::string sql =
        "select 'ALTER TABLE ' || quote_ident(n.nspname) || '.' || quote_ident(c.relname) || ' OWNER TO ' || "
        "quote_ident(pg_catalog.pg_get_userbyid(c.relowner)) from pg_catalog.pg_class c join pg_catalog.pg_namespace "
        "n on n.oid = c.relnamespace where c.relkind in ('r', 'p', 'v') and not c.relispartition and " + f +
        NotInExtension("pg_class", "c.oid") +
        " union all select 'ALTER FUNCTION ' || quote_ident(n.nspname) || '.' || quote_ident(p.proname) || '(' || "
        "pg_catalog.pg_get_function_identity_arguments(p.oid) || ') OWNER TO ' || "
        "quote_ident(pg_catalog.pg_get_userbyid(p.proowner)) from pg_catalog.pg_proc p join pg_catalog.pg_namespace "
        "n on n.oid = p.pronamespace where p.prokind = 'f' and " + f + NotInExtension("pg_proc", "p.oid") +
        " union all select case t.typtype when 'd' then 'ALTER DOMAIN ' else 'ALTER TYPE ' end || "
        "quote_ident(n.nspname) || '.' || quote_ident(t.typname) || ' OWNER TO ' || "
        "quote_ident(pg_catalog.pg_get_userbyid(t.typowner)) from pg_catalog.pg_type t join pg_catalog.pg_namespace n "
        "on n.oid = t.typnamespace left join pg_catalog.pg_class c on c.oid = t.typrelid where (t.typtype in ('d', "
        "'e') or (t.typtype = 'c' and c.relkind = 'c')) and " + f + NotInExtension("pg_type", "t.oid") +
        " union all select 'ALTER SCHEMA ' || quote_ident(n.nspname) || ' OWNER TO ' || "
        "quote_ident(pg_catalog.pg_get_userbyid(n.nspowner)) from pg_catalog.pg_namespace n where n.nspname <> "
        "'public' and " + f + NotInExtension("pg_namespace", "n.oid") + " order by 1";
    for (const auto& r : Rows(sql, 1)) Add(r[0]);
}

// Runs one query per kind of object and turns each row into a COMMENT ON statement. Cell 0 is the
// comment text and cell 1 the object's name as the statement wants it.
void TPGDBExtract::ExtractDescriptions() {
    const std::string d = "select d.description, ";
    // The keyword that follows COMMENT ON, and the rest of a select whose start is in d. The rest
    // must begin with the expression for the name and use d as the alias of pg_description,
    // because the start already selects d.description.
    struct Kind {
        const char* what;
        std::string sql;
    };
    // An object id is unique only within its catalog, so each entry also checks classoid; without
    // it, a comment could land on an unrelated object with the same number. objsubid is 0 for a
    // table or view itself and the column number for a column, so TABLE and VIEW ask for 0, and
    // COLUMN joins it to attnum. The name of a trigger includes its table, as in trg ON s.t,
    // because trigger names are unique only per table.
    const Kind kinds[] = {
        {"SCHEMA", "quote_ident(n.nspname) from pg_catalog.pg_description d join pg_catalog.pg_namespace n on n.oid "
                   "= d.objoid and d.classoid = 'pg_namespace'::regclass where " + std::string(kSchemaFilter)},
        {"TABLE", "quote_ident(n.nspname) || '.' || quote_ident(c.relname) from pg_catalog.pg_description d join "
                  "pg_catalog.pg_class c on c.oid = d.objoid and d.classoid = 'pg_class'::regclass and d.objsubid = "
                  "0 join pg_catalog.pg_namespace n on n.oid = c.relnamespace where c.relkind in ('r', 'p') and " +
                      std::string(kSchemaFilter)},
        {"VIEW", "quote_ident(n.nspname) || '.' || quote_ident(c.relname) from pg_catalog.pg_description d join "
                 "pg_catalog.pg_class c on c.oid = d.objoid and d.classoid = 'pg_class'::regclass and d.objsubid = 0 "
                 "join pg_catalog.pg_namespace n on n.oid = c.relnamespace where c.relkind = 'v' and " +
                     std::string(kSchemaFilter)},
        {"COLUMN", "quote_ident(n.nspname) || '.' || quote_ident(c.relname) || '.' || quote_ident(a.attname) from "
                   "pg_catalog.pg_description d join pg_catalog.pg_class c on c.oid = d.objoid and d.classoid = "
                   "'pg_class'::regclass join pg_catalog.pg_attribute a on a.attrelid = c.oid and a.attnum = "
                   "d.objsubid join pg_catalog.pg_namespace n on n.oid = c.relnamespace where c.relkind in ('r', "
                   "'p', 'v') and " + std::string(kSchemaFilter)},
        {"FUNCTION", "quote_ident(n.nspname) || '.' || quote_ident(p.proname) || '(' || "
                     "pg_catalog.pg_get_function_identity_arguments(p.oid) || ')' from pg_catalog.pg_description d "
                     "join pg_catalog.pg_proc p on p.oid = d.objoid and d.classoid = 'pg_proc'::regclass join "
                     "pg_catalog.pg_namespace n on n.oid = p.pronamespace where p.prokind = 'f' and " +
                         std::string(kSchemaFilter)},
        {"TYPE", "quote_ident(n.nspname) || '.' || quote_ident(t.typname) from pg_catalog.pg_description d join "
                 "pg_catalog.pg_type t on t.oid = d.objoid and d.classoid = 'pg_type'::regclass join "
                 "pg_catalog.pg_namespace n on n.oid = t.typnamespace where t.typtype in ('c', 'd', 'e') and " +
                     std::string(kSchemaFilter)},
        {"INDEX", "quote_ident(n.nspname) || '.' || quote_ident(c.relname) from pg_catalog.pg_description d join "
                  "pg_catalog.pg_class c on c.oid = d.objoid and d.classoid = 'pg_class'::regclass join "
                  "pg_catalog.pg_namespace n on n.oid = c.relnamespace where c.relkind = 'i' and " +
                      std::string(kSchemaFilter)},
        {"TRIGGER", "quote_ident(t.tgname) || ' ON ' || quote_ident(n.nspname) || '.' || quote_ident(c.relname) from "
                    "pg_catalog.pg_description d join pg_catalog.pg_trigger t on t.oid = d.objoid and d.classoid = "
                    "'pg_trigger'::regclass join pg_catalog.pg_class c on c.oid = t.tgrelid join "
                    "pg_catalog.pg_namespace n on n.oid = c.relnamespace where " + std::string(kSchemaFilter)},
    };
    // A row with the text "key" and the name s.t.id from the COLUMN entry becomes COMMENT ON
    // COLUMN s.t.id IS 'key'. The text is free user input that may hold quotes, so it is turned
    // into a literal for PostgreSQL, while the name was already quoted by the server.
    for (const auto& k : kinds)
        for (const auto& r : Rows(d + k.sql, 2))
            Add(std::string("COMMENT ON ") + k.what + " " + r[1] + " IS " + ScriptQuotedStr(r[0], dbPostgreSQL));
}

}  // namespace qx::dbc
