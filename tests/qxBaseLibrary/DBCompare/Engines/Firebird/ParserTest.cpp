// Tokenizer, parser base and the Firebird statement loop.
#include <gtest/gtest.h>

#include <algorithm>

#include "dbcIBOptions.h"
#include "dbcIBParser.h"
#include "dbcIBQuote.h"
#include "dbcIBScriptExtract.h"
#include "dbcIbExParser.h"

using namespace qx::dbc;

namespace {

// A symbol code with its text. The text stays empty for symbols that carry no value, such as
// operators and terminators.
struct Tok {
    int sy;
    std::string text;
};

// Reads the whole text into a list. The first GetSy comes before the loop test, and the end symbol
// is never stored, so an empty text gives an empty list. Settings such as the terminator or the
// database type must be made on the parser before the call.
std::vector<Tok> Tokens(TCustomSQLParser& p, const std::string& text) {
    p.AssignTxt(text);
    std::vector<Tok> r;
    for (p.GetSy(); p.Sy != syEOF; p.GetSy()) {
        std::string t = p.Sy == syIdent ? p.Ident : (p.Sy == syString || p.Sy == syFloat || p.Sy == syInteger) ? p.ValueText : "";
        r.push_back({p.Sy, t});
    }
    return r;
}

}  // namespace

// The same semicolon is sySemicolon while the terminator is ^ and syTerm when it is the terminator
// itself, which is what lets procedure bodies hold semicolons. Unquoted identifiers come back in
// upper case, comments yield no symbol, and 1.5.3 is split into the two floats 1.5 and .3.
TEST(SqlTokenizer, SymbolsTerminatorsAndLiterals) {
    struct Case {
        std::string term, text;
        std::vector<Tok> want;
    };
    const std::vector<Case> cases = {
        {"^", "END^", {{syIdent, "END"}, {syTerm, ""}}},
        {"^", "A; B^", {{syIdent, "A"}, {sySemicolon, ""}, {syIdent, "B"}, {syTerm, ""}}},
        {";", "A;B", {{syIdent, "A"}, {syTerm, ""}, {syIdent, "B"}}},
        {";", "'It''s'", {{syString, "It's"}}},
        {";", "1.5E+3 12", {{syFloat, "1.5E+3"}, {syInteger, "12"}}},
        {";", "1.5.3", {{syFloat, "1.5"}, {syFloat, ".3"}}},
        {";", "a||b -- note\n/* c */ <> <= >= !=",
         {{syIdent, "A"}, {syConcat, ""}, {syIdent, "B"}, {syNotEqual, ""}, {syLessEqual, ""},
          {syGreaterEqual, ""}, {syNotEqual, ""}}},
    };
    for (const auto& c : cases) {
        // Each case has a parser of its own, so no terminator or leftover state passes from one to
        // the next.
        TCustomSQLParser p(nullptr);
        p.SetTermStr(c.term);
        auto got = Tokens(p, c.text);
        // Stops at a different length, because the loop below indexes both lists together.
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].sy, c.want[i].sy) << c.text << " #" << i;
            // An empty expected text means that only the symbol code is compared.
            if (!c.want[i].text.empty()) {
                EXPECT_EQ(got[i].text, c.want[i].text) << c.text << " #" << i;
            }
        }
    }
}

TEST(SqlTokenizer, MySqlStringEscapesAndInvalidCharacter) {
    TCustomSQLParser p(nullptr);
    p.DatabaseType = dbMySQL;
    // The C++ literal holds a backslash and the letter n as two characters. With the MySQL type
    // set they become one line feed.
    auto t = Tokens(p, "'a\\nb'");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "a\nb");
    std::vector<std::string> errors;
    TCustomSQLParser q(nullptr);
    q.OnErrorMessage = [&](qx::dbc::TObjectBase*, const std::string& e) { errors.push_back(e); };
    // Neither # nor the lone ! yields a symbol, so A, B and C remain. The handler is called just
    // once, for #.
    auto rest = Tokens(q, "A # B ! C");
    EXPECT_EQ(rest.size(), 3u);  // the text goes on after a bad character
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 is a prefix test, which leaves the rest of the message open.
    EXPECT_EQ(errors[0].rfind("Invalid char in source text: \"#\".", 0), 0u);
}

// The handler and MsgManager are separate outlets: this script leaves three errors in the manager
// while the handler hears of one. A caller that needs the full picture has to read the manager.
TEST(FirebirdParser, OnlyTheFirstErrorReachesTheHandlerAndAllAreKept) {
    TObjs objs;
    TIbParser p(&objs);
    std::vector<std::string> errors;
    p.OnErrorMessage = [&](TObjectBase*, const std::string& e) { errors.push_back(e); };
    p.ScriptFileName = "x.sql";
    p.ParseScript({"FOO BAR;", "CREATE TABLE T (A INTEGER);"}, &objs);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Unknown statement: <Ident>", 0), 0u);
    ASSERT_EQ(p.MsgManager.GetErrCount(), 3);
    EXPECT_EQ(p.MsgManager.Messages()[1].MsgText, "Unknown statement: <Ident>");
    EXPECT_EQ(p.MsgManager.Messages()[2].MsgText, "Missing/unknown: DDL-statement: <Terminator>");
    EXPECT_NE(objs.GetTable("T"), nullptr);  // the next statement is read normally
}

// A name is quoted in dialect 3 when it is a reserved word for the chosen version, has lower-case
// letters or starts with a digit. A dollar sign inside a name needs no quotes. Dialect 1 leaves
// USING bare, since double quotes mark strings there. TIME and COLUMN show that an older server
// type has a shorter word list.
TEST(FirebirdParser, QuotesNamesByServerVersionAndDialect) {
    struct Case {
        TIBSQLServerVersionType v;
        int dialect;
        std::string name, want;
    };
    const std::vector<Case> cases = {
        {st_FireBird_2x, 3, "USING", "\"USING\""}, {st_FireBird_2x, 3, "CROSS", "\"CROSS\""},
        {st_FireBird_2x, 3, "TRIM", "\"TRIM\""},   {st_FireBird_2x, 3, "CACHE", "CACHE"},
        {st_FireBird_2x, 3, "Name", "\"Name\""},   {st_FireBird_2x, 3, "1ABC", "\"1ABC\""},
        {st_FireBird_2x, 3, "ABC$1", "ABC$1"},     {st_InterBase_4x, 3, "TIME", "TIME"},
        {st_InterBase_4x, 3, "COLUMN", "COLUMN"},  {st_FireBird_2x, 1, "USING", "USING"},
        // words Firebird 3 reserves
        {st_FireBird_2x, 3, "RETURN", "\"RETURN\""}, {st_FireBird_2x, 3, "TRUE", "\"TRUE\""},
        {st_FireBird_2x, 3, "OFFSET", "\"OFFSET\""}, {st_FireBird_2x, 3, "SQLSTATE", "\"SQLSTATE\""},
    };
    for (const auto& c : cases) {
        TIbParser p(nullptr);
        p.IBServerOptions->SetServerVersion(c.v);
        p.IBServerOptions->SetSQLDialect(c.dialect);
        EXPECT_EQ(p.QuoteIdent(c.name), c.want) << c.name;
        // The free function must agree with the parser's method, and it is compared for dialect 3
        // alone.
        if (c.dialect == 3) {
            EXPECT_EQ(IBQuoteIdent(c.name, c.v, 3), c.want) << c.name;
        }
    }
}

// With st_FireBird_1x the word is taken for the name of a domain, so it lands in DomainName. With
// st_FireBird_15 it is a type and DomainName stays empty. The server version therefore has to be
// set before the script is parsed.
TEST(FirebirdParser, BigintIsATypeOnlyWhereTheServerReservesIt) {
    for (auto [v, domain] : {std::pair{st_FireBird_15, ""}, std::pair{st_FireBird_1x, "BIGINT"}}) {
        TObjs objs;
        TIbParser p(&objs);
        p.IBServerOptions->SetServerVersion(v);
        p.ParseScript({"CREATE TABLE T (A BIGINT);"}, &objs);
        ASSERT_NE(objs.GetTable("T"), nullptr);
        EXPECT_EQ(objs.GetTable("T")->Columns[0]->DomainName, domain);
    }
}

TEST(FirebirdParser, StatementEventsCarryKindObjectAndText) {
    TObjs objs;
    TIbParser p(&objs);
    // The texts are copied out of the handler's arguments, so they can be checked after the parse
    // has ended.
    struct Ev {
        std::string text;
        TStatType type;
        std::string name, owner;
        TDbObject kind;
        TDbOperation op;
    };
    std::vector<Ev> evs;
    p.OnAddStatement = [&](TObjectBase*, const std::string& text, TStatType t, const std::string& n, TDbObject k,
                           TDbOperation op, const std::string& owner, TStatement*& st) {
        evs.push_back({text, t, n, owner, k, op});
        // The statement argument is an output of the handler. This one only records the event and
        // hands no statement back.
        st = nullptr;
    };
    // Ten entries give eight events, because the two SET TERM lines change the terminator without
    // raising one. The procedure has to end with ^, as its body contains semicolons.
    p.ParseScript({"SET SQL DIALECT 3;", "CONNECT 'a.fdb' USER 'SYSDBA' PASSWORD 'pw';", "DROP TABLE T;",
                   "SET TERM ^ ;", "CREATE PROCEDURE P AS BEGIN EXIT; END^", "SET TERM ; ^",
                   "INSERT INTO \"Goods\" VALUES (1);", "COMMIT WORK;", "SET NAMES UTF8;",
                   "ALTER TABLE T ADD C INTEGER;"},
                  &objs);
    EXPECT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    ASSERT_EQ(evs.size(), 8u);
    EXPECT_EQ(evs[0].type, stSqlDialect);
    // For statements that set something, the name field carries the value: the dialect number, the
    // database path or the character set.
    EXPECT_EQ(evs[0].name, "3");
    EXPECT_EQ(evs[1].type, stConnect);
    EXPECT_EQ(evs[1].name, "a.fdb");
    EXPECT_EQ(p.ConnectionOptions->UserName, "SYSDBA");
    EXPECT_EQ(evs[2].type, stStatement);
    EXPECT_EQ(evs[2].kind, dboTable);
    EXPECT_EQ(evs[2].op, odbDrop);
    // The terminator is cut from this text and from the procedure's below, whereas the COMMIT
    // event keeps its semicolon.
    EXPECT_EQ(evs[2].text, "DROP TABLE T");
    EXPECT_EQ(evs[3].type, stProcedure);
    EXPECT_EQ(evs[3].text, "CREATE PROCEDURE P AS BEGIN EXIT; END");
    EXPECT_EQ(evs[4].type, stInsert);
    // The quotes are removed and the case of the name is kept.
    EXPECT_EQ(evs[4].name, "Goods");
    EXPECT_EQ(evs[5].type, st_Commit);  // COMMIT runs as a statement
    EXPECT_EQ(evs[5].text, "COMMIT WORK;");
    EXPECT_EQ(evs[6].type, stSetNames);
    EXPECT_EQ(evs[6].name, "UTF8");
    // An ALTER TABLE with a single ADD is reported as an operation on the field, with the table as
    // its owner. With several clauses it is reported for the table instead.
    EXPECT_EQ(evs[7].kind, dboField);
    EXPECT_EQ(evs[7].owner, "T");
    // The stored body starts after AS and ends before the terminator.
    EXPECT_EQ(objs.GetProcedure("P")->Body, "BEGIN EXIT; END");
}

// No SET SQL DIALECT precedes the first script, so "T" is read as a string where a table name is
// needed, and that is an error. After dialect 3 is set, the same form is a name, and its
// lower-case t is kept.
TEST(FirebirdParser, DialectOneReadsDoubleQuotesAsStrings) {
    TObjs objs;
    TIbParser p(&objs);
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    p.ParseScript({"CREATE TABLE \"T\" (A INTEGER);"}, &objs);
    EXPECT_TRUE(p.MsgManager.GetIsErr());
    TObjs objs3;
    TIbParser p3(&objs3);
    p3.ParseScript({"SET SQL DIALECT 3;", "CREATE TABLE \"t\" (A INTEGER);"}, &objs3);
    EXPECT_FALSE(p3.MsgManager.GetIsErr());
    EXPECT_NE(objs3.GetTable("t"), nullptr);
}

// COMMENT ON and DESCRIBE both end in the Description of the object in the model. The column form
// splits T.A into table and field.
TEST(FirebirdParser, CommentAndDescribeSetDescriptions) {
    TObjs objs;
    TIbParser p(&objs);
    p.ParseScript({"CREATE TABLE T (A INTEGER);", "CREATE ROLE R;", "COMMENT ON TABLE T IS 'goods';",
                   "DESCRIBE ROLE R 'role text';", "COMMENT ON COLUMN T.A IS 'qty';"},
                  &objs);
    EXPECT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    EXPECT_EQ(objs.GetTable("T")->Description, "goods");
    EXPECT_EQ(objs.GetRole("R")->Description, "role text");
    EXPECT_EQ(objs.GetTableField("T", "A")->Description, "qty");
    // A second parser works on the same model, which shows that the descriptions live there and
    // not in the parser. IS NULL clears the text to an empty string.
    TIbParser q(&objs);
    q.ParseScript({"COMMENT ON TABLE T IS NULL;"}, &objs);
    EXPECT_EQ(objs.GetTable("T")->Description, "");
}

// Source keeps the type as written and stops before DEFAULT, while Body keeps the check's
// condition with its parentheses but without the word CHECK.
TEST(FirebirdParser, DomainsKeepTheirTypeAndCheck) {
    TObjs objs;
    TIbParser p(&objs);
    p.ParseScript({"CREATE DOMAIN D_QTY AS NUMERIC(18,4) DEFAULT 0 NOT NULL CHECK (VALUE >= 0);",
                   "CREATE DOMAIN D_MEMO BLOB SUB_TYPE TEXT SEGMENT SIZE 80;"},
                  &objs);
    EXPECT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    ASSERT_NE(objs.GetDomain("D_QTY"), nullptr);
    EXPECT_EQ(objs.GetDomain("D_QTY")->Source, "NUMERIC(18,4)");
    EXPECT_EQ(objs.GetDomain("D_QTY")->Body, "(VALUE >= 0)");
    EXPECT_EQ(objs.GetDomain("D_MEMO")->Source, "BLOB SUB_TYPE TEXT SEGMENT SIZE 80");
}

// In a whole database's script a column naming a domain the script never made
// is reported with its table and column; a model that reads no domains, and a
// change script, expect none.
TEST(FirebirdParser, AColumnOfAMissingDomainIsReported) {
    // B names a missing domain inside CREATE TABLE and E does so in a later ALTER TABLE, so both
    // paths are covered. A names a domain that exists and C a built-in type, and neither may be
    // reported.
    const std::vector<std::string> script = {"CREATE DOMAIN D_ONE AS INTEGER;",
                                             "CREATE TABLE T (A D_ONE, B D_GONE, C INTEGER);",
                                             "ALTER TABLE T ADD E D_LOST;"};
    TObjs objs;
    // Marks the model as filled from a whole database's script, which switches the missing-domain
    // check on. The model called change below keeps the default and expects no error.
    objs.ExtractFrom = efScript;
    TIbParser p(&objs);
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    p.ParseScript(script, &objs);
    const std::string errors = p.MsgManager.ErrSummary();
    EXPECT_NE(errors.find("Domain: D_GONE not found for: T(B)."), std::string::npos) << errors;
    EXPECT_NE(errors.find("Domain: D_LOST not found for: T(E)."), std::string::npos) << errors;
    EXPECT_EQ(errors.find("D_ONE"), std::string::npos) << errors;
    TObjs tablesOnly, change;
    tablesOnly.ExtractFrom = efScript;
    // With the table bit alone set, domains are not among the compared objects, so an unknown one
    // is no error even in a whole script.
    tablesOnly.CompareObjects = CmpBit(coTable);
    for (TObjs* o : {&tablesOnly, &change}) {
        TIbParser q(o);
        q.ParseScript({"CREATE TABLE T (B D_GONE);"}, o);
        EXPECT_FALSE(q.MsgManager.GetIsErr()) << q.MsgManager.ErrSummary();
    }
}

// Granting a role is filed as a grant like the others, so the three GRANT lines make three events
// and three model entries. Procedure P is not defined in the script, and naming it as a grantee
// raises no error.
TEST(FirebirdParser, GrantsBecomeModelGrantsAndStatements) {
    TObjs objs;
    TIbParser p(&objs);
    int events = 0;
    p.OnAddStatement = [&](TObjectBase*, const std::string&, TStatType, const std::string&, TDbObject k, TDbOperation,
                           const std::string&, TStatement*& st) {
        // The comparison adds 1 for a grant and 0 for other kinds, so the CREATE statements do not
        // count.
        events += k == dboGrant;
        st = nullptr;
    };
    p.ParseScript({"CREATE TABLE T (A INTEGER);", "GRANT SELECT, INSERT ON T TO U1;",
                   "GRANT ALL ON TABLE T TO PROCEDURE P WITH GRANT OPTION;", "CREATE ROLE R;", "GRANT R TO U1;"},
                  &objs);
    EXPECT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    EXPECT_EQ(events, 3);
    ASSERT_EQ(objs.Grants.Count(), 3);
    bool found = false;
    for (const auto& e : objs.Grants) {
        auto* g = static_cast<TGntData*>(e.obj.get());
        if (g->Grantee == "U1" && g->GrantObjName == "T") {
            found = true;
            // SELECT and INSERT from one statement share one entry, as bits of its privilege set.
            EXPECT_EQ(g->Privileges, GntBit(gntSelect) | GntBit(gntInsert));
        }
    }
    EXPECT_TRUE(found);
}

TEST(FirebirdParser, LinkingTiesKeysToTablesAndForeignKeysToTheirKey) {
    TObjs objs;
    TIbParser p(&objs);
    p.ParseScript({"CREATE TABLE G (ID INTEGER NOT NULL, CONSTRAINT PK_G PRIMARY KEY (ID));",
                   "CREATE TABLE D (ID INTEGER, GID INTEGER,",
                   "  CONSTRAINT FK_D_G FOREIGN KEY (GID) REFERENCES G (ID) ON DELETE CASCADE);",
                   "CREATE INDEX IX_D_GID ON D (GID);"},
                  &objs);
    ASSERT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    // Linking runs after the parse, when the tables, keys and the index are in the model to be
    // found.
    p.Link_Depend();
    // Lists what an object depends on, with fields written as table and column. The names are
    // sorted, so the order in which links were made does not matter.
    auto deps = [](const TDbObj* o) {
        std::vector<std::string> r;
        for (const auto& l : o->DependsOn) {
            auto* f = dynamic_cast<const TFldData*>(l->DependObj);
            r.push_back(f ? f->TableName + "." + f->GetObjName() : l->DependObj->GetObjName());
        }
        std::sort(r.begin(), r.end());
        return r;
    };
    // The foreign key depends on its own table and column, on the referenced table and column, and
    // on PK_G. The script never names PK_G in the reference: it is found from G (ID).
    EXPECT_EQ(deps(objs.GetConstraint("FK_D_G")), (std::vector<std::string>{"D", "D.GID", "G", "G.ID", "PK_G"}));
    EXPECT_EQ(deps(objs.GetIndex("IX_D_GID")), (std::vector<std::string>{"D", "D.GID"}));
}

// The three clauses must stay in one event, otherwise the statement would be split at its commas.
// The model still takes in the single clauses, as column D shows.
TEST(FirebirdParser, AlterTableWithSeveralClausesIsOneStatement) {
    TObjs objs;
    TIbParser p(&objs);
    std::vector<std::pair<std::string, TDbObject>> evs;
    p.OnAddStatement = [&](TObjectBase*, const std::string& text, TStatType, const std::string&, TDbObject k,
                           TDbOperation, const std::string&, TStatement*& st) {
        evs.emplace_back(text, k);
        st = nullptr;
    };
    p.ParseScript({"CREATE TABLE T (A INTEGER);", "ALTER TABLE T ADD C INTEGER, ADD D VARCHAR(10), DROP A;"}, &objs);
    EXPECT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    ASSERT_EQ(evs.size(), 2u);
    EXPECT_EQ(evs[1].first, "ALTER TABLE T ADD C INTEGER, ADD D VARCHAR(10), DROP A");
    EXPECT_EQ(evs[1].second, dboTable);
    EXPECT_NE(objs.GetTableField("T", "D"), nullptr);
}

TEST(FirebirdParser, Firebird3DefinitionsReachTheModel) {
    // The script runs through extract into the objects owned by structure. The reference to them
    // taken below stays valid as long as structure keeps the same Objs.
    TCustomDBStructure structure;
    structure.Objs = std::make_unique<TObjs>();
    TIBScriptExtract extract;
    std::vector<std::string> errors;
    extract.SetOnErrorMessage([&](TObjectBase*, const std::string& t) { errors.push_back(t); });
    extract.SetDBStructure(&structure);
    auto& objs = static_cast<TObjs&>(*structure.Objs);
    // Set before the extraction, because the version decides which words the parser treats as
    // reserved.
    IBOptions(objs.ServerOptions).SetServerVersion(st_FireBird_2x);
    ASSERT_TRUE(extract.ExtractDatabase(
        {"SET SQL DIALECT 3;", "SET NAMES WIN1251;",
         "CREATE DOMAIN D_MONEY AS NUMERIC(15,2) DEFAULT 0 CHECK (VALUE >= 0);",
         "CREATE TABLE T (ID INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 10) NOT NULL PRIMARY KEY,",
         "  F BOOLEAN, N VARCHAR(20) CHARACTER SET WIN1251 COLLATE PXW_CYRL DEFAULT 'x',",
         "  U VARCHAR(10) CHARACTER SET UTF8, M D_MONEY DEFAULT 0, P NUMERIC(18,4),",
         "  B BLOB SUB_TYPE TEXT SEGMENT SIZE 4096, B2 BLOB(100, -1), C COMPUTED BY (P * 2), CHECK (P > 0));",
         "CREATE TABLE T2 (ID INTEGER NOT NULL PRIMARY KEY, TID INTEGER,",
         "  CONSTRAINT FK_T2 FOREIGN KEY (TID) REFERENCES T (ID) ON DELETE CASCADE ON UPDATE SET NULL);",
         "ALTER TABLE T2 ADD CONSTRAINT PK_AGAIN PRIMARY KEY (TID);", "CREATE TABLE IBE$LOG (A INTEGER);",
         "CREATE SEQUENCE G START WITH 5;", "SET GENERATOR G TO 7;",
         "DECLARE EXTERNAL FUNCTION F_UDF INTEGER, CSTRING(20) RETURNS INTEGER BY VALUE",
         "  ENTRY_POINT 'fn' MODULE_NAME 'lib';", "SET TERM ^ ;",
         "CREATE FUNCTION F_PSQL (A INTEGER) RETURNS INTEGER AS BEGIN RETURN A; END^",
         "CREATE TRIGGER T_BIU FOR T ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS BEGIN END^",
         "CREATE TRIGGER T_AD FOR T AFTER DELETE AS BEGIN END^",
         "CREATE TRIGGER T_CON ACTIVE ON CONNECT AS BEGIN END^", "SET TERM ; ^", "CREATE ROLE R;",
         "GRANT ALL ON T TO USER U1;", "GRANT USAGE ON SEQUENCE G TO ROLE R;", "GRANT R TO U2;"}))
        << (errors.empty() ? "" : errors[0]);
    TTblData* t = objs.GetTable("T");
    ASSERT_NE(t, nullptr);
    // The nine are ID, F, N, U, M, P, B, B2 and C. The CHECK at the end of the table is filed as a
    // constraint and not as a column.
    ASSERT_EQ(t->Columns.size(), 9u);
    auto col = [&](const char* n) { return FindField(t->Columns, n); };
    EXPECT_TRUE(col("ID")->Identity);
    EXPECT_EQ(col("ID")->IdentitySeed, 10);
    EXPECT_FALSE(col("ID")->Nullable);
    EXPECT_EQ(col("F")->FieldType, iftBoolean);
    // SET NAMES at the top names WIN1251, the same set as N, so none is stored for the column. U
    // has UTF8, which differs and is kept.
    EXPECT_EQ(col("N")->CharSet, "");  // the database's own
    EXPECT_EQ(col("N")->Collation, "PXW_CYRL");
    EXPECT_EQ(col("N")->DefaultValue, "'x'");
    EXPECT_EQ(col("N")->CharLength, 20);
    EXPECT_EQ(col("U")->CharSet, "UTF8");
    // M repeats the DEFAULT 0 of its domain, so no default of its own is recorded.
    EXPECT_EQ(col("M")->DomainName, "D_MONEY");
    EXPECT_EQ(col("M")->DefaultValue, "");  // the domain's default
    EXPECT_EQ(col("P")->FieldType, iftNumeric);
    EXPECT_EQ(col("P")->Precision, 18);
    EXPECT_EQ(col("P")->Scale, 4);
    // The word TEXT is stored as subtype 1. In the short form BLOB(100, -1) the segment size comes
    // first and the subtype second.
    EXPECT_EQ(col("B")->SubType, 1);
    EXPECT_EQ(col("B")->SegmentSize, 4096);
    EXPECT_EQ(col("B2")->SubType, -1);
    EXPECT_EQ(col("B2")->SegmentSize, 100);
    EXPECT_EQ(col("C")->Body, "(P * 2)");
    // Tells whether one object directly depends on another, by comparing pointers. Both must
    // therefore come from the same model.
    auto linksTo = [](const TDbObj* o, const TDbObj* to) {
        for (const auto& l : o->DependsOn)
            if (l->DependObj == to) return true;
        return false;
    };
    EXPECT_TRUE(linksTo(col("C"), col("P"))) << "a computed column uses its table's columns";
    EXPECT_EQ(objs.GetDomain("D_MONEY")->TypeField->Precision, 15);
    EXPECT_EQ(objs.GetDomain("D_MONEY")->TypeField->CheckExpr, "(VALUE >= 0)");
    // constraints: both unnamed keys, the check with its column, the rules
    int keys = 0;
    TCtrData* check = nullptr;
    for (const auto& e : objs.Constraints) {
        // Counts the primary keys and remembers the check. The script has a single table check,
        // since the one of D_MONEY belongs to the domain.
        auto* c = static_cast<TCtrData*>(e.obj.get());
        if (c->CtType == ctPKey) ++keys;
        if (c->CtType == ctCheck) check = c;
    }
    EXPECT_EQ(keys, 2) << "the second table's unnamed key is kept";
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(linksTo(check, col("P")));
    // T2 already has a key on ID, so the later one on TID is left out of the model and a warning
    // is recorded in its place.
    EXPECT_EQ(objs.GetConstraint("PK_AGAIN"), nullptr) << "a second primary key is not filed";
    bool warned = false;
    for (const auto& m : extract.GetMsgManager()->Messages())
        if (m.MsgText == "Duplicate Primary Key, Table: T2 (convert to Unique)") warned = m.MsgType == mt_Wrn;
    EXPECT_TRUE(warned);
    TCtrData* fk = objs.GetConstraint("FK_T2");
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->DeleteRule, udaCascade);
    EXPECT_EQ(fk->UpdateRule, udaNull);
    // A table whose name starts with IBE$ is left out, although the script creates it.
    EXPECT_EQ(objs.GetTable("IBE$LOG"), nullptr);
    // The later SET GENERATOR wins over START WITH 5.
    EXPECT_EQ(objs.GetGenerator("G")->Value, 7);
    // functions: an external one with its arguments, a stored one with the procedures
    TUdfData* udf = objs.GetFunction("F_UDF");
    ASSERT_NE(udf, nullptr);
    // The arguments are INTEGER and CSTRING(20) in that order. The return type is kept apart in
    // ReturnField, with BY VALUE as a flag on it.
    ASSERT_EQ(udf->Arguments.size(), 2u);
    EXPECT_EQ(udf->Arguments[1]->FieldType, iftCstring);
    EXPECT_EQ(udf->ReturnField->FieldType, iftInteger);
    EXPECT_TRUE(udf->ReturnField->ByValue);
    EXPECT_EQ(udf->EntryPoint, "fn");
    EXPECT_EQ(udf->ModuleName, "lib");
    // A function with a PSQL body is looked up among the procedures and told apart by IsFunction,
    // so GetFunction does not find it.
    EXPECT_EQ(objs.GetFunction("F_PSQL"), nullptr);
    ASSERT_NE(objs.GetProcedure("F_PSQL"), nullptr);
    EXPECT_TRUE(objs.GetProcedure("F_PSQL")->IsFunction);
    // triggers
    struct Trg {
        const char* name;
        int64_t type;
        int order;
        const char* owner;
        const char* event;
    };
    // The type code combines time and events: BEFORE INSERT OR UPDATE is 17, AFTER DELETE is 6 and
    // ON CONNECT is 8192. T_AD gives no position and gets 0. A database trigger has no table, so
    // its owner is the word DATABASE.
    for (const Trg& w : {Trg{"T_BIU", 17, 5, "T", ""}, Trg{"T_AD", 6, 0, "T", ""},
                         Trg{"T_CON", 8192, 0, "DATABASE", "CONNECT"}}) {
        TTrgData* tr = objs.GetTrigger(w.name);
        ASSERT_NE(tr, nullptr) << w.name;
        EXPECT_EQ(tr->TypeCode, w.type) << w.name;
        EXPECT_EQ(tr->Order, w.order) << w.name;
        EXPECT_EQ(tr->OwnName, w.owner) << w.name;
        EXPECT_EQ(tr->DatabaseEvent, w.event) << w.name;
    }
    // The events are also kept as a bit set, one bit for each event named in the header.
    EXPECT_EQ(objs.GetTrigger("T_BIU")->Events, IudBit(iudInsert) | IudBit(iudUpdate));
    // grants: object and grantee kinds
    struct Gnt {
        const char* object;
        const char* grantee;
        int objectType, granteeType;
        TCmpObjType cls;
    };
    // The role R appears on both sides: as the grantee of the sequence and, in GRANT R TO U2, as
    // the object, with code 13 both times. The class follows the grantee, so a grant to a role is
    // coRoleGrant and one to a user is coUserGrant.
    for (const Gnt& w : {Gnt{"T", "U1", 0, 8, coUserGrant}, Gnt{"G", "R", 14, 13, coRoleGrant},
                         Gnt{"R", "U2", 13, 8, coUserGrant}}) {
        const TGntData* found = nullptr;
        for (const auto& e : objs.Grants) {
            auto* g = static_cast<TGntData*>(e.obj.get());
            if (g->GrantObjName == w.object && g->Grantee == w.grantee) found = g;
        }
        ASSERT_NE(found, nullptr) << w.object;
        EXPECT_EQ(found->GrantObjType, w.objectType) << w.object;
        EXPECT_EQ(found->GranteeType, w.granteeType) << w.object;
        EXPECT_EQ(found->GrantClass, w.cls) << w.object;
    }
}
