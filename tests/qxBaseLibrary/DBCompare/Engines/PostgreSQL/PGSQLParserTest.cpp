// PostgreSQL dialect: quoting, tokens, the definitions PostgreSQL 15 prints,
// a pg_dump script, and change scripts that load back into their statements.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcPGSQLParser.h"
#include "dbcSQL_Exec.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Builds the path from the source directory rather than the working directory, so a test finds its
// script wherever it is started from.
std::string Fixture(const std::string& name) {
    return test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/fixtures" / name);
}

// Parses a whole script in its constructor and keeps both results: the object model in objs and
// one entry per reported statement in the four vectors. The parser holds a pointer to objs and the
// callback captures this, so an instance must stay at the address where it was built. objs is
// declared before parser and therefore outlives it on destruction.
struct Parsed {
    TObjs objs;
    std::vector<std::string> texts;
    std::vector<TDbOperation> ops;
    std::vector<TDbObject> kinds;
    std::vector<std::string> names;
    std::unique_ptr<TPGSQLParser> parser;
    explicit Parsed(const std::string& script) {
        // The dialect is set before the parser is built on objs and before any text is parsed.
        objs.SetDatabaseType(dbPostgreSQL);
        parser = std::make_unique<TPGSQLParser>(&objs);
        // Messages are swallowed here; tests read the errors afterwards through Errors(), so a
        // failed parse shows only if the test asks for it.
        parser->OnErrorMessage = [](TObjectBase*, const std::string&) {};
        // The four vectors grow together, so one index describes one statement: texts[1], ops[1]
        // and kinds[1] all belong to the second statement reported. The statement reference in the
        // last parameter is left untouched.
        parser->OnAddStatement = [this](TObjectBase*, const std::string& text, TStatType, const std::string& name,
                                        TDbObject kind, TDbOperation op, const std::string&, TStatement*&) {
            texts.push_back(text);
            ops.push_back(op);
            kinds.push_back(kind);
            names.push_back(name);
        };
        parser->ParseScript(SplitLines(script), &objs);
    }
    std::string Errors() const { return parser->MsgManager.ErrSummary(); }
};

}  // namespace

TEST(PGSQLDialect, IdentifierQuoting) {
    // A name stays bare only if it would read back unchanged: lower-case letters, digits and $
    // pass, while capitals, a leading digit, blanks, non-ASCII letters and reserved words need
    // quotes. An inner quote is doubled, so a"b becomes "a""b". An empty name stays empty instead
    // of turning into a pair of quotes, and name stays bare because it is not reserved.
    const std::pair<std::string, std::string> cases[] = {
        {"customer_id", "customer_id"}, {"na$me", "na$me"},       {"Customer", "\"Customer\""},
        {"1abc", "\"1abc\""},           {"order", "\"order\""},   {"user", "\"user\""},
        {"window", "\"window\""},       {"fetch", "\"fetch\""},   {"returning", "\"returning\""},
        {"lateral", "\"lateral\""},     {"a\"b", "\"a\"\"b\""},   {"my table", "\"my table\""},
        {"客户", "\"客户\""},            {"", ""},                 {"name", "name"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(PGSQLQuoteIdent(in), out) << in;
    EXPECT_EQ(PGSQLSymbolByResWord("all"), 30);
    // The lookup ignores case, so Where is found as a reserved word.
    EXPECT_EQ(PGSQLSymbolByResWord("Where"), 122);
    // A word that is not reserved comes back as syIdent, which is how insert can still serve as an
    // ordinary name.
    EXPECT_EQ(PGSQLSymbolByResWord("insert"), syIdent);
}

TEST(PGSQLDialect, StandardStringsKeepBackslashesAndRefuseNul) {
    EXPECT_EQ(ScriptQuotedStr("O'Hara", dbPostgreSQL), "'O''Hara'");
    // Only the single quote is doubled. Backslash, tab and newline go through as they are, because
    // a standard string gives the backslash no special meaning.
    EXPECT_EQ(ScriptQuotedStr("a\\b\tc\n", dbPostgreSQL), "'a\\b\tc\n'");
    // The length of 3 is passed explicitly, since a string built from the bare literal would end
    // at the NUL and hold just "a".
    EXPECT_THROW(ScriptQuotedStr(std::string("a\0b", 3), dbPostgreSQL), std::invalid_argument);
    // what the writer gives, the parser reads back as the same text
    const std::string text = "客户 \"表\"\t带 \\n '引号'";
    Parsed p("COMMENT ON SCHEMA public IS " + ScriptQuotedStr(text, dbPostgreSQL) + ";");
    EXPECT_EQ(p.Errors(), "");
    EXPECT_EQ(p.objs.GetSchema("public")->Description, text);
}

TEST(PGSQLDialect, TokensNamesAndDollarQuotes) {
    TObjs objs;
    TPGSQLParser p(&objs);
    struct Case {
        std::string text;
        int sy;
        std::string value;
    } cases[] = {
        {"Customer", syIdent, "customer"},  {"\"Customer\"", syIdent, "Customer"},
        {"$$a;b$$", syString, "a;b"},       {"$fn$x $$ y$fn$", syString, "x $$ y"},
        {"$$$$", syString, ""},             {"E'a\\nb'", syString, "a\\nb"},
        {"'a\\b'", syString, "a\\b"},
    };
    // Each text must be exactly one token, hence the second GetSy that has to reach syEOF. In
    // $fn$x $$ y$fn$ the inner $$ does not close the string because its tag differs. For E'a\nb'
    // the value keeps the backslash and the n as two characters: the escape is not decoded.
    for (const auto& c : cases) {
        p.AssignTxt(c.text);
        p.GetSy();
        EXPECT_EQ(p.Sy, c.sy) << c.text;
        // Identifiers land in Ident and strings in ValueText. A bare Customer is folded to lower
        // case, while the quoted one keeps its capital.
        EXPECT_EQ(c.sy == syIdent ? p.Ident : p.ValueText, c.value) << c.text;
        p.GetSy();
        EXPECT_EQ(p.Sy, syEOF) << c.text;
    }
    // user is reserved, so it is refused as a bare table name and accepted in quotes. The lookup
    // key then carries the name without its quotes.
    Parsed bad("CREATE TABLE user (a int4);");
    EXPECT_NE(bad.Errors(), "");
    Parsed good("CREATE TABLE \"user\" (a int4);");
    EXPECT_EQ(good.Errors(), "");
    EXPECT_NE(good.objs.GetTable("public.user"), nullptr);
}

TEST(PGSQLDialect, TableColumnsDefaultsAndKeys) {
    // The SET at the top changes the default for the tables that follow: t gets WithOids without
    // asking for it, and s.x turns it off again with its own WITHOUT OIDS.
    Parsed p(
        "SET DEFAULT_WITH_OIDS = true;\n"
        "CREATE TABLE parent (id int4 PRIMARY KEY, code varchar(10) UNIQUE);\n"
        "CREATE TABLE t (a int4, b varchar(20) NOT NULL DEFAULT '', c numeric(10,2),"
        " d timestamp(6) with time zone DEFAULT now(), e text DEFAULT 'x'::character varying, f clob, g mytype,"
        " h integer[3][], i bigint GENERATED ALWAYS AS IDENTITY, j numeric GENERATED ALWAYS AS (c * 2) STORED,"
        " pid int4 REFERENCES parent (id) ON DELETE CASCADE, CHECK (a > 0),"
        " CONSTRAINT t_fk FOREIGN KEY (a) REFERENCES parent);\n"
        "CREATE TABLE s.x (k int4) WITHOUT OIDS;\n");
    ASSERT_EQ(p.Errors(), "");
    TTblData* t = p.objs.GetTable("public.t");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->WithOids);
    auto col = [&](const char* n) { return FindField(t->Columns, n); };
    EXPECT_EQ(col("a")->FieldType, iftInteger);
    EXPECT_EQ(col("b")->FieldType, iftVarchar);
    EXPECT_EQ(col("b")->CharLength, 20);
    EXPECT_FALSE(col("b")->Nullable);
    // Defaults are kept as SQL text, so an empty string default is the two quotes and stays
    // distinct from an empty DefaultValue.
    EXPECT_EQ(col("b")->DefaultValue, "''");
    EXPECT_EQ(col("c")->Precision, 10);
    EXPECT_EQ(col("c")->Scale, 2);
    EXPECT_EQ(col("d")->FieldType, iftTimeStampTZ);
    EXPECT_EQ(col("d")->Precision, 6);
    // now() is stored in the standard spelling, so both ways of writing this default compare as
    // equal. The cast in the default of e, by contrast, is kept as written.
    EXPECT_EQ(col("d")->DefaultValue, "CURRENT_TIMESTAMP");
    EXPECT_EQ(col("e")->DefaultValue, "'x'::character varying");
    EXPECT_EQ(col("f")->FieldType, iftClob);
    // A type name the parser does not know is taken as a domain and its name is kept, even though
    // the script never creates mytype.
    EXPECT_EQ(col("g")->FieldType, iftDomain);
    EXPECT_EQ(col("g")->DomainName, "mytype");
    // One bound is kept per pair of brackets, so integer[3][] gives two, the empty pair included.
    EXPECT_EQ(col("h")->ArrayBounds.size(), 2u);
    EXPECT_TRUE(col("i")->Identity);
    // The expression keeps its outer parentheses, and the STORED keyword is not part of it.
    EXPECT_EQ(col("j")->GenerationExpr, "(c * 2)");
    int fks = 0, checks = 0;
    for (const auto& e : p.objs.Constraints) {
        auto* c = dynamic_cast<TCtrData*>(e.obj.get());
        // The list holds the constraints of the whole script, so those of parent are skipped here.
        if (c->TblName != "t") continue;
        // Table t has two foreign keys, the inline one on pid and the named t_fk, told apart by
        // name. t_fk lists no referenced columns, so RefFields has to be filled from the primary
        // key of parent, which is id.
        if (c->CtType == ctFKey) {
            ++fks;
            if (c->GetObjName() == "t_fk") EXPECT_EQ(c->RefFields, TStrings{"id"});  // parent's key
            else EXPECT_EQ(c->DeleteRule, udaCascade);
        }
        if (c->CtType == ctCheck) ++checks;
    }
    EXPECT_EQ(fks, 2);
    EXPECT_EQ(checks, 1);
    TTblData* x = p.objs.GetTable("s.x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetSchema(), "s");
    EXPECT_FALSE(x->WithOids);
    // No statement creates public; it appears because unqualified names are placed in it.
    EXPECT_NE(p.objs.GetSchema("public"), nullptr);
}

// Objects of one name in two schemas are two objects, each linked to its own.
TEST(PGSQLDialect, SameNamesInTwoSchemasDoNotCollide) {
    std::string script = "CREATE SCHEMA a;\nCREATE SCHEMA b;\n";
    // Both rounds write the same statements and differ only in the schema prefix. The constraint,
    // index and trigger names carry no prefix at all, so their schema can come only from the table
    // they belong to.
    for (const char* s : {"a", "b"}) {
        const std::string q = s;
        script += "CREATE DOMAIN " + q + ".money_t AS numeric(12,2);\n"
                  "CREATE TABLE " + q + ".item (id integer NOT NULL, v " + q + ".money_t, "
                  "CONSTRAINT item_pk PRIMARY KEY (id));\n"
                  "CREATE TABLE " + q + ".line (item_id integer REFERENCES " + q + ".item (id));\n"
                  "CREATE INDEX item_v ON " + q + ".item (v);\n"
                  "CREATE VIEW " + q + ".v_item AS SELECT id FROM " + q + ".item;\n"
                  "CREATE FUNCTION " + q + ".f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;\n"
                  "CREATE TRIGGER item_t BEFORE INSERT ON " + q + ".item FOR EACH ROW EXECUTE FUNCTION " + q +
                  ".f();\n"
                  "CREATE SEQUENCE " + q + ".seq;\n";
    }
    Parsed p(script);
    EXPECT_FALSE(p.parser->MsgManager.GetIsErr()) << p.Errors();
    // Linking runs once the whole script is parsed and before the owner and dependency checks
    // below.
    p.parser->Link_Depend();
    for (const char* s : {"a", "b"}) {
        const std::string q = s;
        SCOPED_TRACE(q);
        TTblData* item = p.objs.GetTable(q + ".item");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetSchema(), q);
        EXPECT_NE(p.objs.GetTable(q + ".line"), nullptr);
        EXPECT_NE(p.objs.GetDomain(q + ".money_t"), nullptr);
        EXPECT_NE(p.objs.GetView(q + ".v_item"), nullptr);
        TIdxData* idx = p.objs.GetIndex(q + ".item_v");
        ASSERT_NE(idx, nullptr);
        EXPECT_EQ(idx->GetSchema(), q);
        // A function key includes its argument types, here an empty list, and a trigger key puts
        // the table between schema and trigger name, as in a.item.item_t.
        EXPECT_NE(p.objs.GetProcedure(q + ".f()"), nullptr);
        TTrgData* t = p.objs.GetTrigger(q + ".item.item_t");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->OwnObj, item);  // the table of its own schema
        // the key and the foreign key hang on the tables of their own schema
        int own = 0;
        // Counts the dependency links that point at this very item object, comparing addresses and
        // not names. item_pk should give one and the foreign key of line another, so at least two
        // are expected; a link to the item of the other schema adds nothing.
        for (const auto& e : p.objs.Constraints)
            if (auto* c = dynamic_cast<TCtrData*>(e.obj.get()); c && c->GetSchema() == q)
                for (const auto& l : c->DependsOn) own += l->DependObj == item;
        EXPECT_GE(own, 2);
    }
    // The totals show that nothing was merged: two tables in each of two schemas make 4, and one
    // trigger and one function in each make 2.
    EXPECT_EQ(p.objs.Tables.Count(), 4);
    EXPECT_EQ(p.objs.Triggers.Count(), 2);
    EXPECT_EQ(p.objs.Procedures.Count(), 2);
}

// A partitioned table keeps its key and its partitions' bounds, whether a
// script makes a partition with PARTITION OF or attaches it as pg_dump does;
// the partitions themselves are left out. An enum keeps its values in order.
TEST(PGSQLDialect, PartitionedTablesAndEnumsKeepWhatTellsThemApart) {
    // pt_b is made directly as a partition, while pt_a starts as an ordinary table and becomes a
    // partition only through the ATTACH at the end.
    Parsed p("CREATE TYPE public.mood AS ENUM ('sad', 'it''s ok', '很好');\n"
             "CREATE TABLE public.pt (id integer, d date) PARTITION BY RANGE (d);\n"
             "CREATE TABLE public.pt_b PARTITION OF public.pt FOR VALUES FROM ('2025-01-01') TO ('2026-01-01');\n"
             "CREATE TABLE public.pt_a (id integer, d date);\n"
             "ALTER TABLE ONLY public.pt ATTACH PARTITION public.pt_a FOR VALUES FROM ('2024-01-01') TO "
             "('2025-01-01');\n");
    EXPECT_FALSE(p.parser->MsgManager.GetIsErr()) << p.Errors();
    TTblData* pt = p.objs.GetTable("public.pt");
    ASSERT_NE(pt, nullptr);
    EXPECT_EQ(pt->PartitionColumns, "RANGE (d)");
    EXPECT_EQ(pt->LeftOutForm, "partitioned by RANGE (d)");
    // Both forms end up as the same kind of line, the partition name followed by its bounds. pt_a
    // comes first although the script makes pt_b first, so the text does not follow script order.
    EXPECT_EQ(pt->Partitions, "public.pt_a FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')\n"
                              "public.pt_b FOR VALUES FROM ('2025-01-01') TO ('2026-01-01')");
    // Only pt remains: pt_a was a table of its own until it was attached and must be taken out
    // again at that point.
    EXPECT_EQ(p.objs.Tables.Count(), 1);
    // Joins all messages into one text so that each notice can be searched for. They are not
    // errors, as GetIsErr() was false above.
    const std::string warnings = [&] {
        std::string w;
        for (const auto& m : p.parser->MsgManager.Messages()) w += m.MsgText + "\n";
        return w;
    }();
    for (const char* w : {"Partitioned table public.pt is left out.", "Partition public.pt_a is left out.",
                          "Partition public.pt_b is left out."})
        EXPECT_NE(warnings.find(w), std::string::npos) << w << "\n" << warnings;
    // An enum is held among the domains, and Def() must give back the full statement with the
    // quote in it's doubled again.
    ASSERT_NE(p.objs.GetDomain("public.mood"), nullptr);
    EXPECT_EQ(p.objs.GetDomain("public.mood")->Def(), "CREATE TYPE public.mood AS ENUM ('sad', 'it''s ok', '很好')");
}

TEST(PGSQLDialect, DefinitionsPostgreSQL15Prints) {
    Parsed p(Fixture("pg15_definitions.sql"));
    ASSERT_EQ(p.Errors(), "");
    TPrcData* add = nullptr;
    // Searched by bare name, because the key of a function also contains its argument types.
    for (const auto& e : p.objs.Procedures)
        if (e.obj->GetObjName() == "add_one") add = dynamic_cast<TPrcData*>(e.obj.get());
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->InParams.size(), 3u);  // a, b (OUT) and c (INOUT), in order
    EXPECT_EQ(add->InParams[0]->GetObjName(), "a");
    EXPECT_EQ(add->InParams[1]->ParamType, ioOut);
    EXPECT_EQ(add->InParams[2]->ParamType, ioInout);
    EXPECT_EQ(add->Language, "plpgsql");
    EXPECT_EQ(add->Volatility, "STABLE");
    EXPECT_TRUE(add->IsStrict);
    // The body contains a semicolon between inner $x$ tags, and finding it here shows that neither
    // the semicolon nor the tags cut the body short.
    EXPECT_NE(add->Body.find("$x$;$x$"), std::string::npos);
    // Three parameters but two types in the key: the OUT parameter b does not count towards the
    // signature, while the INOUT parameter c does.
    EXPECT_EQ(add->ObjKeyDef(), "public.add_one(integer, text)");
    TTrgData* bi = p.objs.GetTrigger("public.customer.customer_bi");
    ASSERT_NE(bi, nullptr);
    EXPECT_EQ(bi->Timing, baBefore);
    // Events is a bit mask, so one trigger can hold several events. The columns of UPDATE OF are
    // kept apart in UpdateColumns.
    EXPECT_EQ(bi->Events, IudBit(iudInsert) | IudBit(iudUpdate));
    EXPECT_EQ(bi->UpdateColumns, TStrings{"code"});
    EXPECT_EQ(bi->WhenClause, "((new.code IS NOT NULL))");
    EXPECT_EQ(bi->OwnName, "customer");
    EXPECT_EQ(bi->Body, "EXECUTE FUNCTION trg_fn()");
    // Link_Depend is not called in this test, so the link must already exist when ParseScript
    // returns.
    EXPECT_FALSE(bi->DependsOn.empty());  // on trg_fn
    // TRUNCATE has a bit of its own, and comparing the whole mask proves that no other event is
    // set.
    EXPECT_EQ(p.objs.GetTrigger("public.customer.customer_tr")->Events, kPgTruncateEvent);
    EXPECT_EQ(p.objs.GetTrigger("public.v_customer.v_customer_io")->Timing, baInsteadOf);
    TViwData* v = p.objs.GetView("public.v_customer");
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v->Body.find("WHERE c.flag"), std::string::npos);
    TIdxData* hash = p.objs.GetIndex("sales.bill_amount_idx");
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(hash->IndexType, "hash");
    TIdxData* born = p.objs.GetIndex("public.customer_code_born");
    ASSERT_NE(born, nullptr);
    EXPECT_TRUE(born->Unique);
    EXPECT_EQ(born->FieldObj(1)->SortOrder, 2);
}

TEST(PGSQLDialect, PgDumpScriptLoadsWithEveryStatementRecorded) {
    const std::string dump = Fixture("pg15_dump.sql");
    Parsed p(dump);
    EXPECT_EQ(p.Errors(), "");
    size_t terms = 0;
    // Entries with empty text are not counted, so the minimum of 40 is about statements that carry
    // text.
    for (const auto& t : p.texts) terms += t.empty() ? 0 : 1;
    EXPECT_GE(terms, 40u);
    // one recorded statement per statement of the script: the last is the last of the dump
    EXPECT_NE(p.texts.back().find("bill_cust_id_fkey"), std::string::npos) << p.texts.back();
    EXPECT_TRUE(FindField(p.objs.GetTable("public.customer")->Columns, "window")->Identity);
    TTblData* c = p.objs.GetTable("public.customer");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Description, "客户 \"表\"\t带制表符 and a quote ' here");
    EXPECT_EQ(FindField(c->Columns, "code")->Description, "编码");
    EXPECT_NE(p.objs.GetTable("sales.bill"), nullptr);
    TDmnData* price = p.objs.GetDomain("public.price");
    ASSERT_NE(price, nullptr);
    // Checks of a domain are found by constraint name, and the expression keeps its parentheses as
    // written. The default sits on TypeField, not on the domain itself.
    EXPECT_EQ(price->Checks.at("price_check"), "((VALUE >= (0)::numeric))");
    EXPECT_EQ(price->TypeField->DefaultValue, "0");
    for (const auto& e : p.objs.Procedures)
        if (e.obj->GetObjName() == "add_one") {
            EXPECT_EQ(e.obj->Description, "加一");
        }
}

TEST(PGSQLDialect, StatementsTheModelLacksPassAsPlainStatements) {
    // v, i and f are never created, yet dropping them is no error: the parser records the
    // statement without requiring the object to exist.
    Parsed p(
        "CREATE SEQUENCE s START 5;\n"
        "DROP VIEW IF EXISTS v;\n"
        "DROP INDEX public.i;\n"
        "DROP FUNCTION f(integer);\n"
        "CREATE TABLE t (a int4, b text);\n"
        "ALTER TABLE t ALTER COLUMN a SET DEFAULT 1, ALTER COLUMN b SET NOT NULL;\n"
        "ALTER TABLE t ADD COLUMN c int8;\n"
        "ALTER TABLE ONLY t DROP COLUMN c;\n"
        "GRANT SELECT ON TABLE t TO PUBLIC;\n"
        "CREATE EXTENSION IF NOT EXISTS pgcrypto;\n"
        "SELECT pg_catalog.set_config('search_path', '', false);\n");
    EXPECT_EQ(p.Errors(), "");
    // The script has 11 statements. The ALTER TABLE with two actions still counts as one.
    EXPECT_EQ(p.texts.size(), 11u);
    EXPECT_EQ(p.ops[1], odbDrop);
    EXPECT_EQ(p.kinds[1], dboView);
    TTblData* t = p.objs.GetTable("public.t");
    // ALTER TABLE is not just recorded, it also changes the columns of the table already in the
    // model.
    EXPECT_EQ(FindField(t->Columns, "a")->DefaultValue, "1");
    EXPECT_FALSE(FindField(t->Columns, "b")->Nullable);
    // An unknown statement is reported as an error, but parsing picks up again after its semicolon
    // and the next table is still loaded.
    Parsed junk("FROB t;\nCREATE TABLE after_it (a int4);\n");
    EXPECT_NE(junk.Errors(), "");
    EXPECT_NE(junk.objs.GetTable("public.after_it"), nullptr);
}

// What the comparer writes for PostgreSQL loads back into the statements it was made of.
TEST(PGSQLDialect, SavedChangeScriptLoadsIntoItsStatements) {
    Parsed src(Fixture("pg15_dump.sql"));
    ASSERT_EQ(src.Errors(), "");
    TSQLExec out;
    out.DatabaseType = dbPostgreSQL;
    // Adds one create statement for each object in a list, using the definition the object writes
    // of itself.
    auto add = [&](TObjList& list, TDbObject kind) {
        for (const auto& e : list) out.Add(e.obj->CreateDef(), stStatement, e.obj->GetObjName(), kind, odbCreate);
    };
    // The order follows what PostgreSQL needs when running the script: domains before the tables
    // that use them, tables before their constraints, indices and views, and functions before the
    // triggers that call them.
    add(src.objs.Domains, dboDomain);
    add(src.objs.Tables, dboTable);
    add(src.objs.Constraints, dboUnknown);
    add(src.objs.Indices, dboIndex);
    add(src.objs.Views, dboView);
    add(src.objs.Procedures, dboProcedure);
    add(src.objs.Triggers, dboTrigger);
    add(src.objs.Operators, dboUnknown);
    TStrings script;
    out.GetScript(script, false);
    // The second executor starts empty and gets nothing but the dialect and the script text, so
    // whatever it holds was read back from the script.
    TSQLExec in;
    in.DatabaseType = dbPostgreSQL;
    in.LoadScript(script);
    EXPECT_FALSE(in.LoadFailed) << in.MsgManager.ErrSummary() << "\n" << JoinLines(script, "\n");
    // The counts must agree before the loop, which uses one index for both lists. A statement
    // split in two or joined to its neighbour would already show here.
    ASSERT_EQ(in.StatementsCount(), out.StatementsCount()) << JoinLines(script, "\n");
    // Statements are compared in order and by their full text; only blanks at the two ends are
    // ignored.
    for (int i = 0; i < in.StatementsCount(); ++i)
        EXPECT_EQ(Trim(in.GetStatement(i)->Text()), Trim(out.GetStatement(i)->Text()));
}
