// Tokenizer, parser base and the Firebird statement loop.
#include <gtest/gtest.h>

#include <algorithm>

#include "dbcIBParser.h"
#include "dbcIbExParser.h"

using namespace qx::dbc;

namespace {

// Checks the parser from its smallest step upward. Tokens drives GetSy by hand and flattens a text
// into pairs of symbol and text, which the SqlTokenizer tests compare with expected lists. Apart
// from the one on quoting names, the FirebirdParser tests feed whole scripts to ParseScript and
// look at what it leaves behind: the model in TObjs, the messages in MsgManager and the calls made
// to the handlers. Settings made from C++ and handlers are given to the parser before the text is
// read.
struct Tok {
    int sy;
    std::string text;
};

// Starts the parser on the text and calls GetSy until syEOF, which is not put into the result. The
// terminator, database type and error handler are the caller's to set beforehand.
std::vector<Tok> Tokens(TCustomSQLParser& p, const std::string& text) {
    p.AssignTxt(text);
    std::vector<Tok> r;
    for (p.GetSy(); p.Sy != syEOF; p.GetSy()) {
        // An identifier's text is read from Ident and a literal's from ValueText. Other symbols
        // get an empty text, so a stale value of the parser cannot slip into the comparison.
        std::string t = p.Sy == syIdent ? p.Ident : (p.Sy == syString || p.Sy == syFloat || p.Sy == syInteger) ? p.ValueText : "";
        r.push_back({p.Sy, t});
    }
    return r;
}

}  // namespace

TEST(SqlTokenizer, SymbolsTerminatorsAndLiterals) {
    struct Case {
        std::string term, text;
        std::vector<Tok> want;
    };
    // The terminator decides what a semicolon is: with ^ set, "A; B^" gives sySemicolon and later
    // syTerm, while with ; set, "A;B" gives syTerm in the middle. "1.5.3" splits at its second
    // point into 1.5 and .3, and a lower case a comes back as A.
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
        // A new parser for each case, so no terminator or reading position is carried over from
        // the one before.
        TCustomSQLParser p(nullptr);
        p.SetTermStr(c.term);
        auto got = Tokens(p, c.text);
        // Stops the test on a different count, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].sy, c.want[i].sy) << c.text << " #" << i;
            // An empty text in the wanted list means "not compared", which is how operators and
            // terminators are written above.
            if (!c.want[i].text.empty()) {
                EXPECT_EQ(got[i].text, c.want[i].text) << c.text << " #" << i;
            }
        }
    }
}

TEST(SqlTokenizer, MySqlStringEscapesAndInvalidCharacter) {
    TCustomSQLParser p(nullptr);
    p.DatabaseType = dbMySQL;
    // The C++ literal holds a backslash followed by n; read as MySQL, the two become one newline
    // character in the token.
    auto t = Tokens(p, "'a\\nb'");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "a\nb");
    std::vector<std::string> errors;
    TCustomSQLParser q(nullptr);
    q.OnErrorMessage = [&](qx::dbc::TObjectBase*, const std::string& e) { errors.push_back(e); };
    // Neither # nor ! gives a token, so the three left are A, B and C. The handler has still been
    // called just once.
    auto rest = Tokens(q, "A # B ! C");
    EXPECT_EQ(rest.size(), 3u);  // the text goes on after a bad character
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 is a test for a prefix: whatever the message says after the quoted
    // character is left open.
    EXPECT_EQ(errors[0].rfind("Invalid char in source text: \"#\".", 0), 0u);
}

TEST(FirebirdParser, OnlyTheFirstErrorReachesTheHandlerAndAllAreKept) {
    TObjs objs;
    TIbParser p(&objs);
    std::vector<std::string> errors;
    p.OnErrorMessage = [&](TObjectBase*, const std::string& e) { errors.push_back(e); };
    p.ScriptFileName = "x.sql";
    // The first line is no statement at all and the second is a good one, so the test sees both
    // the errors and the recovery after them.
    p.ParseScript({"FOO BAR;", "CREATE TABLE T (A INTEGER);"}, &objs);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Unknown statement: <Ident>", 0), 0u);
    // Guards the indexes below. Three messages are kept for FOO, BAR and the terminator, against
    // the single one the handler received.
    ASSERT_EQ(p.MsgManager.GetErrCount(), 3);
    EXPECT_EQ(p.MsgManager.Messages()[1].MsgText, "Unknown statement: <Ident>");
    EXPECT_EQ(p.MsgManager.Messages()[2].MsgText, "Missing/unknown: DDL-statement: <Terminator>");
    EXPECT_NE(objs.GetTable("T"), nullptr);  // the next statement is read normally
}

TEST(FirebirdParser, QuotesNamesByServerVersionAndDialect) {
    struct Case {
        TIBSQLServerVersionType v;
        int dialect;
        std::string name, want;
    };
    // A name is quoted when the server reserves it (USING), when it has lower case letters (Name)
    // or when it starts with a digit (1ABC). ABC$1 needs no quotes. The version matters, as TIME
    // stays bare for st_InterBase_4x, and so does the dialect, as USING stays bare in dialect 1.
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
        // Quote_Ident is given a fixed dialect of 3 here, so the dialect 1 case has no counterpart
        // to compare with.
        if (c.dialect == 3) {
            EXPECT_EQ(Quote_Ident(c.name, dbInterBase, c.v, 3), c.want) << c.name;
        }
    }
}

TEST(FirebirdParser, BigintIsATypeOnlyWhereTheServerReservesIt) {
    // Where BIGINT is a type, the column has no domain and DomainName is empty. For st_FireBird_1x
    // the same word is an ordinary name, so it is taken as the column's domain.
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
    struct Ev {
        std::string text;
        TStatType type;
        std::string name, owner;
        TDbObject kind;
        TDbOperation op;
    };
    std::vector<Ev> evs;
    // The handler copies what it is told and hands back no statement object. The copies are
    // checked once the whole script is read.
    p.OnAddStatement = [&](TObjectBase*, const std::string& text, TStatType t, const std::string& n, TDbObject k,
                           TDbOperation op, const std::string& owner, TStatement*& st) {
        evs.push_back({text, t, n, owner, k, op});
        st = nullptr;
    };
    p.ParseScript({"SET SQL DIALECT 3;", "CONNECT 'a.fdb' USER 'SYSDBA' PASSWORD 'pw';", "DROP TABLE T;",
                   "SET TERM ^ ;", "CREATE PROCEDURE P AS BEGIN EXIT; END^", "SET TERM ; ^",
                   "INSERT INTO \"Goods\" VALUES (1);", "COMMIT WORK;", "SET NAMES UTF8;",
                   "ALTER TABLE T ADD C INTEGER;"},
                  &objs);
    EXPECT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    // Ten lines give eight events, because the two SET TERM lines change the parser and are not
    // reported. T is not created in this script, and the DROP and ALTER on it are still read
    // without an error.
    ASSERT_EQ(evs.size(), 8u);
    EXPECT_EQ(evs[0].type, stSqlDialect);
    EXPECT_EQ(evs[0].name, "3");
    EXPECT_EQ(evs[1].type, stConnect);
    EXPECT_EQ(evs[1].name, "a.fdb");
    EXPECT_EQ(p.ConnectionOptions->UserName, "SYSDBA");
    EXPECT_EQ(evs[2].type, stStatement);
    EXPECT_EQ(evs[2].kind, dboTable);
    EXPECT_EQ(evs[2].op, odbDrop);
    EXPECT_EQ(evs[2].text, "DROP TABLE T");
    EXPECT_EQ(evs[3].type, stProcedure);
    // With ^ as the terminator the semicolon after EXIT is part of the text, and the closing ^ is
    // not.
    EXPECT_EQ(evs[3].text, "CREATE PROCEDURE P AS BEGIN EXIT; END");
    EXPECT_EQ(evs[4].type, stInsert);
    EXPECT_EQ(evs[4].name, "Goods");
    EXPECT_EQ(evs[5].type, st_Commit);  // COMMIT runs as a statement
    EXPECT_EQ(evs[5].text, "COMMIT WORK;");
    EXPECT_EQ(evs[6].type, stSetNames);
    EXPECT_EQ(evs[6].name, "UTF8");
    // An ALTER TABLE with one clause is reported as the field it adds, with the table as owner;
    // one with several clauses is reported as the table.
    EXPECT_EQ(evs[7].kind, dboField);
    EXPECT_EQ(evs[7].owner, "T");
    EXPECT_EQ(objs.GetProcedure("P")->Body, "BEGIN EXIT; END");
}

TEST(FirebirdParser, DialectOneReadsDoubleQuotesAsStrings) {
    TObjs objs;
    TIbParser p(&objs);
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    // No dialect is set, so "T" is read as a string where a table name is needed. The second
    // parser gets its dialect from the script, and it holds from the next statement on.
    p.ParseScript({"CREATE TABLE \"T\" (A INTEGER);"}, &objs);
    EXPECT_TRUE(p.MsgManager.GetIsErr());
    TObjs objs3;
    TIbParser p3(&objs3);
    p3.ParseScript({"SET SQL DIALECT 3;", "CREATE TABLE \"t\" (A INTEGER);"}, &objs3);
    EXPECT_FALSE(p3.MsgManager.GetIsErr());
    EXPECT_NE(objs3.GetTable("t"), nullptr);
}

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
    // A second parser works on the same model, so IS NULL has the text "goods" to clear.
    TIbParser q(&objs);
    q.ParseScript({"COMMENT ON TABLE T IS NULL;"}, &objs);
    EXPECT_EQ(objs.GetTable("T")->Description, "");
}

TEST(FirebirdParser, DomainsKeepTheirTypeAndCheck) {
    TObjs objs;
    TIbParser p(&objs);
    p.ParseScript({"CREATE DOMAIN D_QTY AS NUMERIC(18,4) DEFAULT 0 NOT NULL CHECK (VALUE >= 0);",
                   "CREATE DOMAIN D_MEMO BLOB SUB_TYPE TEXT SEGMENT SIZE 80;"},
                  &objs);
    EXPECT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    ASSERT_NE(objs.GetDomain("D_QTY"), nullptr);
    // Source keeps the type alone, without DEFAULT and NOT NULL, and Body keeps the condition with
    // its parentheses but without the word CHECK.
    EXPECT_EQ(objs.GetDomain("D_QTY")->Source, "NUMERIC(18,4)");
    EXPECT_EQ(objs.GetDomain("D_QTY")->Body, "(VALUE >= 0)");
    EXPECT_EQ(objs.GetDomain("D_MEMO")->Source, "BLOB SUB_TYPE TEXT SEGMENT SIZE 80");
}

TEST(FirebirdParser, GrantsBecomeModelGrantsAndStatements) {
    TObjs objs;
    TIbParser p(&objs);
    int events = 0;
    p.OnAddStatement = [&](TObjectBase*, const std::string&, TStatType, const std::string&, TDbObject k, TDbOperation,
                           const std::string&, TStatement*& st) {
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
        // U1 also receives the role R, so the grantee alone would not pick out the table grant.
        // SELECT and INSERT of one statement end up as two bits of one grant.
        if (g->Grantee == "U1" && g->GrantObjName == "T") {
            found = true;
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
    // The links are asked for after the whole script is read, when the tables, keys and index they
    // join are all in the model.
    p.Link_Depend();
    auto deps = [](const TDbObj* o) {
        std::vector<std::string> r;
        for (const auto& l : o->DependsOn) {
            // Fields get their table in front, since G and D both have an ID; the cast gives null
            // for other objects. The names are sorted so that the order of linking does not
            // matter.
            auto* f = dynamic_cast<const TFldData*>(l->DependObj);
            r.push_back(f ? f->TableName + "." + f->GetObjName() : l->DependObj->GetObjName());
        }
        std::sort(r.begin(), r.end());
        return r;
    };
    EXPECT_EQ(deps(objs.GetConstraint("FK_D_G")), (std::vector<std::string>{"D", "D.GID", "G", "G.ID", "PK_G"}));
    EXPECT_EQ(deps(objs.GetIndex("IX_D_GID")), (std::vector<std::string>{"D", "D.GID"}));
}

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
    // The commas part the clauses, not statements: the text arrives whole and once, and column D
    // shows that the later clauses were read too.
    EXPECT_EQ(evs[1].first, "ALTER TABLE T ADD C INTEGER, ADD D VARCHAR(10), DROP A");
    EXPECT_EQ(evs[1].second, dboTable);
    EXPECT_NE(objs.GetTableField("T", "D"), nullptr);
}
