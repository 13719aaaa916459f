// MySQL dialect: quoting, the CREATE texts MariaDB 10.11 prints (SHOW CREATE),
// scripts as the manual writes them, and what the comparer writes read back.
#include <gtest/gtest.h>

#include <algorithm>

#include "dbcCompObj.h"
#include "dbcMySQLOptions.h"
#include "dbcMySQLParser.h"
#include "dbcSQL_Exec.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

std::string Fixture(const std::string& name) {
    return test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/fixtures" / name);
}

// The parser keeps a pointer to objs, and its callback captures this. So objs is declared first
// and destroyed last, and a Parsed has to stay where it was built, as the local variables in these
// tests do.
struct Parsed {
    TObjs objs;
    std::vector<std::string> texts;
    std::vector<TStatType> types;
    std::unique_ptr<TMySQLParser> parser;
    explicit Parsed(const std::string& script, bool caseSensitive = true) {
        objs.SetDatabaseType(dbMySQL);
        // The setting must be in place before ParseScript runs, because names are folded while
        // they are read: with false, `MixedT` is stored as MIXEDT.
        MySQLOptions(objs.ServerOptions).MySQLCompareOptions->CaseSensitiveIdentifiers = caseSensitive;
        parser = std::make_unique<TMySQLParser>(&objs);
        // The handler drops the message, yet the error is not lost: MsgManager collects it too,
        // and Errors() returns it from there.
        parser->OnErrorMessage = [](TObjectBase*, const std::string&) {};
        // Runs once for each statement the parser recognises. Text and type are pushed together,
        // so texts[i] and types[i] describe the same statement.
        parser->OnAddStatement = [this](TObjectBase*, const std::string& text, TStatType type, const std::string&,
                                        TDbObject, TDbOperation, const std::string&, TStatement*&) {
            texts.push_back(text);
            types.push_back(type);
        };
        parser->ParseScript(SplitLines(script), &objs);
    }
    // An empty string means that the whole script was read without an error.
    std::string Errors() const { return parser->MsgManager.ErrSummary(); }
};

// The SHOW CREATE texts of the fixture, one per object: "-- name" lines split them.
std::vector<std::pair<std::string, std::string>> ShowCreateTexts() {
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& line : SplitLines(Fixture("mariadb1011_show_create.sql"))) {
        // rfind with position 0 can match at the start of the line alone, so this is a prefix
        // test. substr(3) then cuts off the three characters "-- ".
        if (line.rfind("-- ", 0) == 0) r.emplace_back(line.substr(3), std::string());
        else if (!r.empty()) r.back().second += (r.back().second.empty() ? "" : "\n") + line;
    }
    return r;
}

// Reads every fixture text into its own object, as the extractor does.
void ReadShowCreate(TObjs& objs, TMySQLParser& p) {
    for (const auto& [name, text] : ShowCreateTexts()) {
        // The word VIEW alone does not decide: a table's comment or default could contain " VIEW
        // ", so a text that begins with CREATE TABLE is taken as a table regardless.
        const bool view = text.find(" VIEW ") != std::string::npos && text.rfind("CREATE TABLE", 0) != 0;
        std::unique_ptr<TDbObj> obj;
        if (view) obj = std::make_unique<TViwData>(&objs);
        else obj = std::make_unique<TTblData>(&objs);
        // Name and Source are set before the parse, since ParseObjText is given nothing but the
        // object and takes the text from it.
        obj->SetObjName(name);
        obj->Source = text;
        p.ParseObjText(obj.get());
        if (view) objs.Views.Add(name, obj);
        else objs.Tables.Add(name, obj);
    }
}

}  // namespace

TEST(MySQLDialect, IdentifierQuoting) {
    // A name stays bare if it is upper case, is no keyword and holds plain characters, digits, $
    // or _, as T$1_X does. Lower case, spaces, dashes, non-Latin letters and digits alone force
    // back quotes, and a back quote inside is doubled: A`B becomes `A``B`. The empty name stays
    // empty instead of turning into a pair of quotes.
    const std::pair<std::string, std::string> cases[] = {
        {"orders", "`orders`"}, {"ORDERS", "ORDERS"},       {"ORDER", "`ORDER`"},  {"FIELD", "`FIELD`"},
        {"MY TABLE", "`MY TABLE`"}, {"A`B", "`A``B`"},       {"订单", "`订单`"},     {"123", "`123`"},
        {"T$1_X", "T$1_X"},     {"A-B", "`A-B`"},           {"", ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(MySQLQuoteIdent(in), out) << in;
    // The lookup ignores case and treats INTEGER and INT as one symbol. In contrast, timestamp
    // comes back as a plain identifier, so it can still serve as a name.
    EXPECT_EQ(MySQLSymbolByResWord("integer"), MySQLSymbolByResWord("INT"));
    EXPECT_EQ(MySQLSymbolByResWord("timestamp"), syIdent);
}

TEST(MySQLDialect, ShowCreateTextsOfMariaDB) {
    TObjs objs;
    objs.SetDatabaseType(dbMySQL);
    TMySQLParser p(&objs);
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    ReadShowCreate(objs, p);
    // A fatal check, because the lookups below make sense only after a complete parse.
    ASSERT_EQ(p.MsgManager.ErrSummary(), "");
    TTblData* t = objs.GetTable("all types");
    ASSERT_NE(t, nullptr);
    // Reports a missing column by its name. ASSERT_NE can't be used here: it returns without a
    // value, and this lambda has to return a pointer.
    auto col = [&](const char* n) {
        TFldData* f = FindField(t->Columns, n);
        EXPECT_NE(f, nullptr) << n;
        return f;
    };
    EXPECT_TRUE(col("id")->Unsigned);
    EXPECT_TRUE(col("id")->AutoIncrement);
    EXPECT_EQ(col("id")->Precision, 0);  // display width dropped
    EXPECT_EQ(col("ti")->DefaultValue, "-1");
    EXPECT_TRUE(col("si")->ZeroFill);
    EXPECT_EQ(col("si")->DefaultValue, "");
    EXPECT_EQ(col("mi")->Precision, 8);
    EXPECT_EQ(col("de")->Precision, 10);
    EXPECT_EQ(col("de")->Scale, 2);
    EXPECT_EQ(col("bt")->FieldType, iftBit);
    EXPECT_EQ(col("bt")->Precision, 16);
    EXPECT_EQ(col("bn")->FieldType, iftBinary);
    EXPECT_EQ(col("vb")->FieldType, iftVarBinary);
    EXPECT_EQ(col("ch")->DefaultValue, "'a''b'");  // a string default keeps its quotes
    // The doubled backslash is C++ escaping; the expected default holds a single one, 'x\y',
    // inside its SQL quotes.
    EXPECT_EQ(col("vc")->DefaultValue, "'x\\y'");
    EXPECT_EQ(col("vc")->Description, "名称 \"引号\"");
    // The ON UPDATE part has no field of its own here: it is kept as the tail of DefaultValue.
    EXPECT_EQ(col("ts")->DefaultValue, "current_timestamp() ON UPDATE current_timestamp()");
    // Enum values keep their surrounding quotes and the doubled quote inside, in declared order,
    // so they can be written back as they are.
    EXPECT_EQ(col("en")->EnumValues, (TStrings{"'a'", "'b''c'", "'中'"}));
    EXPECT_EQ(col("js")->CheckExpr, "(json_valid(`js`))");
    EXPECT_EQ(t->Description, "全部类型");
    EXPECT_EQ(MySQLTableOptionsOf(*t).Engine, "InnoDB");
    EXPECT_EQ(MySQLTableOptionsOf(*t).CharSet, "utf8mb4");
    EXPECT_EQ(MySQLTableOptionsOf(*objs.GetTable("mem")).Engine, "MEMORY");
    // Indexes are looked up as "table.index", since MySQL index names are unique only within their
    // table.
    TIdxData* ix = objs.GetIndex("all types.ix_vc");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->FieldObj(0)->CharLength, 10);
    EXPECT_EQ(ix->FieldObj(1)->SortOrder, 2);
    EXPECT_EQ(ix->IndexType, "BTREE");
    EXPECT_TRUE(objs.GetIndex("all types.ft_tx")->FullText);
    EXPECT_TRUE(objs.GetIndex("all types.uk_ch")->Unique);
    // The rules of fk_parent are checked inside the loop, which would pass silently if the
    // constraint were absent. The two flags turn absence into a failure.
    bool fk = false, check = false;
    for (const auto& e : objs.Constraints) {
        auto* c = dynamic_cast<TCtrData*>(e.obj.get());
        if (c->GetObjName() == "fk_parent") {
            fk = true;
            EXPECT_EQ(c->DeleteRule, udaCascade);
            EXPECT_EQ(c->UpdateRule, udaNull);
        }
        if (c->CtType == ctCheck && c->GetObjName() == "ck_mi") check = true;
    }
    EXPECT_TRUE(fk);
    EXPECT_TRUE(check);
    TViwData* merge = objs.GetView("v_merge");
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->Algorithm, "MERGE");
    EXPECT_EQ(merge->SqlSecurity, "INVOKER");
    // The view's definer is kept as user@host, with the user bare and the host still in back
    // quotes.
    EXPECT_EQ(merge->OwnerName, "root@`localhost`");
    EXPECT_EQ(objs.GetView("v_plain")->Algorithm, "");
    EXPECT_EQ(objs.GetView("v_temp")->Algorithm, "TEMPTABLE");
}

TEST(MySQLDialect, ScriptStatementsAreAllRecorded) {
    Parsed p(
        "# a comment up to CR LF\r\n"
        "SET FOREIGN_KEY_CHECKS = 0;\n"
        "SET NAMES utf8mb4;\n"
        "USE shop;\n"
        "CREATE TABLE IF NOT EXISTS t (id INT NOT NULL PRIMARY KEY, `Name` VARCHAR(20)) ENGINE=HEAP AUTO_INCREMENT=5;\n"
        "CREATE INDEX ix ON t (`Name`);\n"
        "CREATE OR REPLACE VIEW v AS SELECT * FROM t;\n"
        "ALTER TABLE t ADD COLUMN extra INT, MODIFY COLUMN `Name` VARCHAR(40) NOT NULL;\n"
        "INSERT INTO t VALUES (1, 'a;b');\n"
        "DROP TABLE IF EXISTS old_t;\n"
        "DROP VIEW v;\n"
        "RENAME TABLE a TO b;\n"
        "COMMIT;\n");
    ASSERT_EQ(p.Errors(), "");
    // Twelve statements: the # comment is not counted, the semicolon inside 'a;b' does not split
    // the INSERT, and the ALTER with two actions counts once. Hence index 1 is SET NAMES and index
    // 2 is USE.
    EXPECT_EQ(p.texts.size(), 12u);
    EXPECT_EQ(p.types[1], stSetNames);
    EXPECT_EQ(p.types[2], stConnect);
    EXPECT_EQ(p.types.back(), st_Commit);
    TTblData* t = p.objs.GetTable("t");
    ASSERT_NE(t, nullptr);
    // HEAP is the old synonym of MEMORY. Storing one spelling keeps the two from comparing as
    // different engines.
    EXPECT_EQ(MySQLTableOptionsOf(*t).Engine, "MEMORY");
    EXPECT_NE(FindField(t->Columns, "extra"), nullptr);
    // ALTER TABLE is applied to the model and not just recorded: Name was created as VARCHAR(20)
    // and is now 40 long and NOT NULL.
    EXPECT_EQ(FindField(t->Columns, "Name")->CharLength, 40);
    EXPECT_FALSE(FindField(t->Columns, "Name")->Nullable);
    EXPECT_NE(p.objs.GetIndex("t.ix"), nullptr);
    // The script drops v later on, but the view is still in the model: DROP VIEW is recorded as a
    // statement and does not remove the object.
    EXPECT_NE(p.objs.GetView("v"), nullptr);
    // case-insensitive settings upper-case plain and back-quoted names
    Parsed up("CREATE TABLE `MixedT` (`Col` INT);", false);
    EXPECT_NE(up.objs.GetTable("MIXEDT"), nullptr);
    // errors are reported and the next statement is read
    Parsed bad("FROB t;\nCREATE TABLE after_it (a INT);\nCREATE TABLE u (a UUIDX);\n");
    // Two different errors: FROB is no known statement, and UUIDX no known type. The table between
    // them shows that reading resumes at the next statement.
    EXPECT_NE(bad.Errors().find("Invalid field-type"), std::string::npos);
    EXPECT_NE(bad.objs.GetTable("after_it"), nullptr);
}

// The comparer's MySQL text of every fixture object reads back into the same text.
TEST(MySQLDialect, ComparerTextsReadBackAlike) {
    TObjs objs;
    objs.SetDatabaseType(dbMySQL);
    TMySQLParser p(&objs);
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    ReadShowCreate(objs, p);
    ASSERT_EQ(p.MsgManager.ErrSummary(), "");
    TSQLExec out;
    out.DatabaseType = dbMySQL;
    // Tables go in before views, the order a server needs, because a view's SELECT refers to
    // existing tables.
    for (const auto& e : objs.Tables) out.Add(e.obj->CreateDef(), stStatement, e.obj->GetObjName(), dboTable, odbCreate);
    for (const auto& e : objs.Views) out.Add(e.obj->CreateDef(), stStatement, e.obj->GetObjName(), dboView, odbCreate);
    TStrings script;
    out.GetScript(script, false);
    TSQLExec in;
    in.DatabaseType = dbMySQL;
    in.LoadScript(script);
    ASSERT_FALSE(in.LoadFailed) << in.MsgManager.ErrSummary() << "\n" << JoinLines(script, "\n");
    // Equal counts show that no statement was split in two or merged with its neighbour on the way
    // through the script text.
    ASSERT_EQ(in.StatementsCount(), out.StatementsCount());
    // read again, the model writes the same texts
    Parsed again(JoinLines(script, "\n"));
    ASSERT_EQ(again.Errors(), "");
    // The second model is built from the written script alone, so equal CreateDef texts mean that
    // writing and reading lose nothing CreateDef shows. Views are covered by the statement count
    // and the error check, not by this comparison.
    for (const auto& e : objs.Tables) {
        TTblData* twin = again.objs.GetTable(e.key);
        ASSERT_NE(twin, nullptr) << e.key;
        EXPECT_EQ(twin->CreateDef(), e.obj->CreateDef());
    }
}

// A script's JSON column reads as MariaDB makes and prints it: a LONGTEXT of
// utf8mb4_bin that must hold valid JSON.
TEST(MySQLDialect, AJsonColumnReadsAsTheServerPrintsIt) {
    Parsed script("CREATE TABLE j (id int, doc json NOT NULL, `odd``name` JSON);");
    ASSERT_EQ(script.Errors(), "");
    Parsed printed("CREATE TABLE `j` (\n  `id` int(11) DEFAULT NULL,\n  `doc` longtext CHARACTER SET utf8mb4 COLLATE "
                   "utf8mb4_bin NOT NULL CHECK (json_valid(`doc`)),\n  `odd``name` longtext CHARACTER SET utf8mb4 "
                   "COLLATE utf8mb4_bin DEFAULT NULL CHECK (json_valid(`odd``name`))\n) ENGINE=InnoDB DEFAULT "
                   "CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;");
    ASSERT_EQ(printed.Errors(), "");
    // Names are held without quotes and with the doubled back quote undone, so `odd``name` is
    // looked up as odd`name. That column also proves that the name is quoted again inside
    // json_valid.
    for (const char* column : {"doc", "odd`name"})
        EXPECT_EQ(FindField(script.objs.GetTable("j")->Columns, column)->TypeDef(),
                  FindField(printed.objs.GetTable("j")->Columns, column)->TypeDef())
            << column;
}

// A bare CHECK in a column list (no CONSTRAINT word) is the table's check, in
// CREATE TABLE and ALTER TABLE ... ADD; a column of that name is written in
// back quotes, also as a constraint's name.
TEST(MySQLDialect, ABareTableCheckIsACheckNotAColumn) {
    // The word check appears in three roles: a bare table check, a quoted column name and a quoted
    // constraint name. The ALTER repeats the first two, with `Check` differing from `check` in
    // case alone.
    Parsed p("CREATE TABLE stock (id int, qty int, CHECK (id > 0), `check` int, CONSTRAINT `check` CHECK (qty >= 0));\n"
             "ALTER TABLE stock ADD CHECK (qty < 1000), ADD `Check` int;");
    ASSERT_EQ(p.Errors(), "");
    TTblData* t = p.objs.GetTable("stock");
    ASSERT_NE(t, nullptr);
    TStrings columns, checks;
    for (const auto& c : t->Columns) columns.push_back(c->GetObjName());
    for (const auto& e : p.objs.Constraints)
        if (auto* c = dynamic_cast<TCtrData*>(e.obj.get()); c && c->CtType == ctCheck && c->TblName == "stock")
            checks.push_back(c->GetObjName() + " " + c->Body);
    EXPECT_EQ(columns, (TStrings{"id", "qty", "check", "Check"}));
    std::sort(checks.begin(), checks.end());
    EXPECT_EQ(checks, (TStrings{" (id > 0)", " (qty < 1000)", "check (qty >= 0)"}));
}

// A USE names its database as written, whatever the settings: a back-quoted keyword is a name
// (the comparer writes every USE so), and a name keeps its case, which the server's are.
TEST(MySQLDialect, AUseNamesItsDatabaseAsWritten) {
    // Both settings are tried because false upper-cases other names, while Shop_1 must come
    // through unchanged here too. `a``b` is expected as a`b, with the quotes removed and the
    // doubled one undone.
    for (const bool caseSensitive : {true, false})
        for (const auto& [script, database] : {std::pair{"USE `select`;", "select"}, std::pair{"USE `order`;", "order"},
                                               std::pair{"USE Shop_1;", "Shop_1"}, std::pair{"USE `a``b`;", "a`b"}}) {
            Parsed p(script, caseSensitive);
            EXPECT_EQ(p.Errors(), "") << script;
            EXPECT_EQ(p.parser->ConnectionOptions->DatabaseName, database) << script << " " << caseSensitive;
        }
}
