// DB2 dialect: quoting, body formatting, a script in db2look's form, catalogue
// texts, and the comparer's own DB2 texts loaded back.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcDB2Parser.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Building a Parsed runs the whole script: the constructor sets the dialect, hooks the two
// callbacks, parses and links, so a test only reads results. The three vectors run in parallel,
// texts[i], names[i] and types[i] describing the same statement in the order the parser reported
// it. The statement callback captures this, so the object must stay at its address as long as the
// parser can still report.
struct Parsed {
    // Declared before the parser, which holds a pointer to it; members are destroyed in reverse
    // order, so the model outlives the parser.
    TObjs objs;
    std::vector<std::string> texts, names;
    std::vector<TStatType> types;
    std::unique_ptr<TDB2Parser> parser;
    explicit Parsed(const std::string& script) {
        objs.SetDatabaseType(dbDB2);
        parser = std::make_unique<TDB2Parser>(&objs);
        // The message is dropped here because the tests read errors afterwards from MsgManager,
        // through Errors().
        parser->OnErrorMessage = [](TObjectBase*, const std::string&) {};
        // Only the text, type and name are copied; the TStatement reference is left as the parser
        // passed it.
        parser->OnAddStatement = [this](TObjectBase*, const std::string& text, TStatType t, const std::string& name,
                                        TDbObject, TDbOperation, const std::string&, TStatement*&) {
            texts.push_back(text);
            names.push_back(name);
            types.push_back(t);
        };
        parser->ParseScript(SplitLines(script), &objs);
        // Linking is a step of its own after parsing, when the tables of the whole script are
        // known. The foreign key check on DependsOn below reads its result.
        parser->Link_Depend();
    }
    std::string Errors() const { return parser->MsgManager.ErrSummary(); }
    // Compares the bare table name without a schema and returns the first match, or nullptr. A
    // script with equal table names in two schemas would need a stricter search. The static_cast
    // relies on the list holding nothing but TCtrData.
    TCtrData* Constraint(const std::string& table, TConstraintType type) {
        for (const auto& e : objs.Constraints)
            if (auto* c = static_cast<TCtrData*>(e.obj.get()); c->TblName == table && c->CtType == type) return c;
        return nullptr;
    }
};

std::string Fixture(const std::string& name) {
    return test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/fixtures" / name);
}

}  // namespace

TEST(DB2Dialect, QuotingAndWords) {
    // Upper-case names of letters, digits, #, @, $ and _ pass unchanged. Quotes are added for a
    // lower-case letter, a reserved word, a leading digit, a blank or a non-ASCII letter, and a
    // quote inside the name is doubled as well.
    const std::pair<std::string, std::string> cases[] = {
        {"NAME", "NAME"},       {"Name", "\"Name\""},   {"ORDER2", "ORDER2"}, {"TABLE", "\"TABLE\""},
        {"1A", "\"1A\""},       {"A#$@_1", "A#$@_1"},   {"MY COL", "\"MY COL\""}, {"A\"B", "\"A\"\"B\""},
        {"", ""},               {"客户", "\"客户\""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(DB2QuoteIdent(in), out) << in;
    EXPECT_EQ(Quote_Ident("Name", dbDB2, TEngineOptionSet()), "\"Name\"");
    // The lookup ignores case: the lower-case word is found too.
    EXPECT_EQ(DB2SymbolByResWord("add"), 30);
    // Two spellings of one keyword must give the same symbol, so that the grammar needs only one
    // case for both.
    EXPECT_EQ(DB2SymbolByResWord("CHAR"), DB2SymbolByResWord("character"));
    EXPECT_EQ(DB2SymbolByResWord("YEARS"), 110);
    // A type name that is not in the word table comes back as a plain identifier, not as an error.
    EXPECT_EQ(DB2SymbolByResWord("INTEGER"), syIdent);
}

TEST(DB2Dialect, FormatBodyCutsAtBlanksOutsideLiteralsAndComments) {
    const std::string short79(79, 'x');
    EXPECT_EQ(DB2FormatBody(short79), short79);
    std::string words;
    // COL0 to COL39 with a line break after each seventh word, which gives lines of 34, 38, 41,
    // 41, 41 and 29 characters. The input thus has breaks of its own that the formatter has to
    // cope with.
    for (int i = 0; i < 40; ++i) words += "COL" + std::to_string(i) + (i % 7 == 6 ? "\r\n" : " ");
    const std::string out = DB2FormatBody(Trim(words));
    // Two breaks in a row would mean that the formatter added a break where one already stood.
    EXPECT_EQ(out.find("\r\n\r\n"), std::string::npos);
    // The limit is 80 characters, not counting the line break.
    for (const auto& l : SplitLines(out)) EXPECT_LT(l.size(), 81u) << l;
    std::string joined = Trim(words);
    // Turns each CRLF into one blank. The search starts again from the front after each
    // replacement and ends when none is left.
    for (size_t i; (i = joined.find("\r\n")) != std::string::npos;) joined.replace(i, 2, " ");
    // Breaks may move, but with all of them turned into blanks the words must be the same and in
    // the same order.
    EXPECT_EQ(JoinLines(SplitLines(out), " "), joined);
    // a literal with blanks and a line comment survive whole
    const std::string lit = "'" + std::string(30, 'a') + "   " + std::string(60, 'b') + "'";
    // With its quotes the literal is 95 characters long (30 + 3 + 60 + 2), more than a line may
    // hold, and the blanks inside it are tempting places to cut. The line comment contains a
    // semicolon and blanks for the same reason.
    const std::string view = "SELECT " + lit + " AS X, -- the note; more words here\r\nID FROM T WHERE NAME = 'a  b'";
    const std::string f = DB2FormatBody(view);
    EXPECT_NE(f.find(lit), std::string::npos) << f;
    // The break after the line comment has to stay where it is; joined to the next line, the
    // comment would swallow ID FROM T and change the statement.
    EXPECT_NE(f.find("-- the note; more words here\r\nID FROM T"), std::string::npos) << f;
    // Blanks inside a literal are data, so the two must not shrink to one.
    EXPECT_NE(f.find("'a  b'"), std::string::npos);
}

TEST(DB2Dialect, ScriptInDb2looksFormFillsTheModel) {
    Parsed p(Fixture("db2_shop.sql"));
    EXPECT_EQ(p.Errors(), "");
    // Lookups take the schema-qualified name, while the TblName and TableName fields checked
    // further down hold the bare one.
    TTblData* c = p.objs.GetTable("APP.CUSTOMER");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->TableSpaceName, "TS1");
    ASSERT_EQ(c->Columns.size(), 12u);
    const TFldData& id = *c->Columns[0];
    EXPECT_EQ(id.FieldType, iftInteger);  // not widened to BIGINT
    EXPECT_FALSE(id.Nullable);
    EXPECT_EQ(id.Generated, 'A');
    EXPECT_TRUE(id.Identity);
    ASSERT_TRUE(id.Generator);
    EXPECT_EQ(id.Generator->StartWith, "1");
    EXPECT_EQ(id.Generator->IncrementBy, "1");
    EXPECT_EQ(id.Generator->Cache, "20");
    EXPECT_EQ(c->Columns[2]->FieldType, iftVarGraphic);
    EXPECT_EQ(c->Columns[2]->CharLength, 200);
    EXPECT_EQ(c->Columns[3]->FieldType, iftGraphic);
    EXPECT_EQ(c->Columns[3]->CharLength, 4);
    EXPECT_EQ(c->Columns[4]->Logged, 1);
    EXPECT_EQ(c->Columns[4]->Compact, 0);
    EXPECT_EQ(c->Columns[5]->FieldType, iftDbClob);
    EXPECT_EQ(c->Columns[5]->CharLength, 1000);
    // The default is kept as SQL text, so a two-word special register and a number are both
    // compared as strings.
    EXPECT_EQ(c->Columns[6]->DefaultValue, "CURRENT TIMESTAMP");
    EXPECT_EQ(c->Columns[7]->DefaultValue, "0.5");
    EXPECT_TRUE(c->Columns[8]->ForBitData);
    EXPECT_EQ(c->Columns[8]->CharLength, 8);
    EXPECT_EQ(c->Columns[9]->FieldType, iftBigInt);
    // The expression is stored without the parentheses that the GENERATED clause puts around it;
    // the check constraint below keeps its own.
    EXPECT_EQ(c->Columns[10]->GenerationExpr, "RATE * 2");
    EXPECT_EQ(c->Columns[11]->GetObjName(), "Mixed Case");
    TTblData* o = p.objs.GetTable("APP.ORDERS");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Columns[2]->FieldType, iftInteger);
    EXPECT_EQ(o->Columns[2]->DefaultValue, "1");
    EXPECT_EQ(o->Columns[3]->DefaultValue, "CURRENT DATE");

    TCtrData* pk = p.Constraint("CUSTOMER", ctPKey);
    ASSERT_NE(pk, nullptr);
    // This name is kept apart in SysName and the object name stays empty, so code that needs to
    // tell such keys from named ones has to look at both.
    EXPECT_EQ(pk->SysName, "SQL120101120000000");
    EXPECT_EQ(pk->GetObjName(), "");
    TCtrData* fk = p.Constraint("ORDERS", ctFKey);
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->RefTblName, "CUSTOMER");
    EXPECT_EQ(fk->DeleteRule, udaCascade);
    EXPECT_EQ(fk->UpdateRule, udaRestrict);
    EXPECT_EQ(fk->RefFields, TStrings{"ID"});
    ASSERT_NE(p.Constraint("ORDERS", ctCheck), nullptr);
    EXPECT_EQ(p.Constraint("ORDERS", ctCheck)->Body, "(QTY > 0)");
    // keys are linked through their schema-qualified tables
    bool linked = false;
    // Compares pointers: the link must lead to the very table object that the model returns for
    // the qualified name, not to one that merely has the same name.
    for (const auto& d : fk->DependsOn) linked = linked || d->DependObj == p.objs.GetTable("APP.CUSTOMER");
    EXPECT_TRUE(linked);

    TIdxData* ix = p.objs.GetIndex("APP.IX_ORD_DATE");
    ASSERT_NE(ix, nullptr);
    EXPECT_TRUE(ix->Unique);
    EXPECT_TRUE(ix->AllowReverseScans);
    EXPECT_EQ(ix->TableName, "ORDERS");
    ASSERT_EQ(ix->FieldObjs.size(), 2u);
    EXPECT_EQ(ix->FieldObjs[0]->SortOrder, 2);
    // INCLUDE columns are kept apart from the key, so QTY is not among the two FieldObjs.
    EXPECT_EQ(ix->IncludeCols, TStrings{"QTY"});

    TViwData* v = p.objs.GetView("APP.BIG_ORDERS");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Columns.size(), 2u);
    // The searched text is 17 characters long, so finding it at size() - 17 means that the body
    // ends with it and carries no terminator or trailing blank.
    EXPECT_EQ(v->Body.find("WHERE O.QTY > 100"), v->Body.size() - 17);

    TTrgData* t = p.objs.GetTrigger("APP.TRG_ORD_QTY");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Timing, baBefore);
    EXPECT_EQ(t->NewName, "N");
    EXPECT_TRUE(t->ForEachRow);
    EXPECT_EQ(t->Mode, "DB2SQL");
    EXPECT_EQ(t->WhenClause, "(N.QTY IS NULL)");
    // The trigger is tied to the same table object that was fetched above as APP.ORDERS.
    EXPECT_EQ(t->OwnObj, o);
    EXPECT_EQ(t->Body.substr(0, 12), "BEGIN ATOMIC");
    EXPECT_EQ(t->Body.substr(t->Body.size() - 3), "END");  // the whole block, inner ";" included
    TTrgData* u = p.objs.GetTrigger("APP.TRG_CUST_UPD");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->UpdateColumns, (TStrings{"NAME", "RATE"}));
    // A statement trigger names a transition table, held in OldTableName, whereas the row trigger
    // above fills NewName.
    EXPECT_EQ(u->OldTableName, "OT");
    EXPECT_TRUE(u->ForEachStatement);

    // every statement is recorded; the password never is
    ASSERT_FALSE(p.texts.empty());
    EXPECT_EQ(p.types[0], stConnect);
    // The recorded text is masked, while the next check shows that the connection options keep the
    // real password, which a later connect needs.
    EXPECT_EQ(p.texts[0], "CONNECT TO SHOPDB USER app USING *****");
    EXPECT_EQ(p.parser->ConnectionOptions->Password, "s3cret");
    for (const auto& text : p.texts) EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(p.objs.ConnectionOptions->DatabaseName, "SHOPDB");
    size_t creates = 0;
    // rfind with position 0 is a prefix test, and its bool adds 0 or 1, so a CREATE in the middle
    // of a statement is not counted.
    for (const auto& text : p.texts) creates += text.rfind("CREATE", 0) == 0;
    EXPECT_EQ(creates, 8u);
}

TEST(DB2Dialect, SchemasAndSemicolonTerminatedAtomicBodies) {
    // The semicolon ends statements and also stands inside the trigger body. The parser must
    // therefore follow the nesting: the END of the CASE expression and END IF do not close the
    // block, only the last END does. The CREATE PROCEDURE and the DROP of a table the script never
    // creates must pass without an error.
    Parsed p("SET CURRENT SCHEMA = APP;\n"
             "CREATE TABLE T1 (ID INTEGER NOT NULL, QTY INT);\n"
             "ALTER TABLE T1 ADD CONSTRAINT PK_T1 PRIMARY KEY (ID);\n"
             "ALTER TABLE T1 ADD COLUMN NOTE VARCHAR(20);\n"
             "CREATE TRIGGER TR1 AFTER INSERT ON T1 REFERENCING NEW AS N FOR EACH ROW MODE DB2SQL\n"
             "BEGIN ATOMIC\n  DECLARE X INT;\n  SET X = CASE WHEN N.QTY > 0 THEN 1 ELSE 0 END;\n"
             "  IF X = 1 THEN UPDATE T1 SET QTY = 0 WHERE ID = N.ID; END IF;\nEND;\n"
             "CREATE PROCEDURE P1 () LANGUAGE SQL BEGIN END;\n"
             "DROP TABLE OLD_T;\n");
    EXPECT_EQ(p.Errors(), "");
    TTblData* t = p.objs.GetTable("APP.T1");
    ASSERT_NE(t, nullptr);
    // T1 is written without a schema and takes it from SET CURRENT SCHEMA; the primary key below
    // does the same.
    EXPECT_EQ(t->GetSchema(), "APP");
    EXPECT_EQ(t->Columns.size(), 3u);  // the added column too
    TCtrData* pk = p.Constraint("T1", ctPKey);
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->GetSchema(), "APP");
    TTrgData* tr = p.objs.GetTrigger("APP.TR1");
    ASSERT_NE(tr, nullptr);
    // This text comes after several inner semicolons, so a body cut at one of them would lack it.
    EXPECT_NE(tr->Body.find("END IF;"), std::string::npos);
    EXPECT_EQ(tr->Body.substr(tr->Body.size() - 3), "END");
    // a new script starts without a current schema
    Parsed q("CREATE TABLE T2 (ID INTEGER);");
    ASSERT_NE(q.objs.GetTable("T2"), nullptr);
    // The current schema belongs to one script run and does not leak from p to q.
    EXPECT_EQ(q.objs.GetTable("T2")->GetSchema(), "");
}

TEST(DB2Dialect, ErrorsAreReportedAndParsingGoesOn) {
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE TABLE T (A FOO);", "Unknown DataType: "},
        {"FROB X;", "Unknown statement: FROB"},
        {"ALTER TABLE T ADD CONSTRAINT C FOO (A);", "Unknown CONSTRAINT "},
        {"CREATE TRIGGER TR SOMETIME INSERT ON T FOR EACH ROW MODE DB2SQL X;", "Must be: NO CASCADE DBEFORE / AFTER"},
        {"ALTER TABLE T ADD CONSTRAINT F FOREIGN KEY (A) REFERENCES R (B) ON MERGE CASCADE;", "Must be: UPDATE / DELETE"},
        {"SET FOO = 1;", "Unknown SET-statement"},
        {"CREATE TABLE T (A INTEGER NOT FOO);", "Unknown symbol: "},
    };
    // Each case gets a fresh parser and model, so its error cannot come from the case before. The
    // good CREATE TABLE behind the bad statement must still reach the model, which shows that
    // parsing resumed after the error.
    for (const auto& [script, err] : cases) {
        Parsed p(std::string(script) + "\nCREATE TABLE AFTER_ERR (ID INTEGER);");
        EXPECT_NE(p.Errors().find(err), std::string::npos) << script << ": " << p.Errors();
        EXPECT_NE(p.objs.GetTable("AFTER_ERR"), nullptr) << script;
    }
}

TEST(DB2Dialect, CatalogueTextsAreReadToTheirEnd) {
    TObjs objs;
    objs.SetDatabaseType(dbDB2);
    TDB2Parser p(&objs);
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    TTrgData t(&objs);
    t.SetObjName("TR");
    t.SetSchema("APP");
    // A catalogue text has no terminator after the last END, so it is read to its end and the
    // inner semicolons stay part of the body.
    t.Source = "CREATE TRIGGER TR AFTER DELETE ON T FOR EACH ROW MODE DB2SQL\nBEGIN ATOMIC\n"
               "  DELETE FROM LOG WHERE ID = 1;\n  INSERT INTO LOG VALUES (2);\nEND";
    p.ParseObjText(&t);
    EXPECT_EQ(p.MsgManager.ErrSummary(), "");
    EXPECT_EQ(t.Timing, baAfter);
    // The source has bare line feeds and the body comes back with CRLF; comparing a body with raw
    // catalogue text has to allow for that.
    EXPECT_EQ(t.Body, "BEGIN ATOMIC\r\n  DELETE FROM LOG WHERE ID = 1;\r\n  INSERT INTO LOG VALUES (2);\r\nEND");
    TViwData v(&objs);
    v.SetObjName("V");
    // Lower-case keywords, a semicolon inside a literal and a trailing blank: the literal must not
    // end the text, and the blank is trimmed.
    v.Source = "create view v (a) as select 'x;y' from t ";
    p.ParseObjText(&v);
    EXPECT_EQ(v.Body, "select 'x;y' from t");
    TViwData bad(&objs);
    bad.SetObjName("BAD");
    // The object is a view but its text creates a table. The mismatch is an error, prefixed with
    // the kind and name of the object that was being read.
    bad.Source = "CREATE TABLE X (A INTEGER)";
    p.ParseObjText(&bad);
    EXPECT_NE(p.MsgManager.ErrSummary().find("View BAD: "), std::string::npos) << p.MsgManager.ErrSummary();
}
