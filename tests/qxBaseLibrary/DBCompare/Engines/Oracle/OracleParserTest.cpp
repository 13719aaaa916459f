// Oracle dialect: quoting, SQL*Plus scripts, the texts DBMS_METADATA prints,
// and the comparer's own Oracle texts loaded back.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcComp_Rol.h"
#include "dbcKinds.h"
#include "dbcOracleParser.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Parses one script in its constructor, so a test just reads the members afterwards. The parser
// holds the address of objs and both handlers capture this, so an object must stay where it was
// built and not be moved. The parser is declared last and is therefore destroyed first, while the
// model and the vectors it refers to still exist.
struct Parsed {
    TObjs objs;
    // Filled in step with types by the OnAddStatement handler: index i in texts, names and types
    // belongs to the same statement.
    std::vector<std::string> texts, names;
    std::vector<TStatType> types;
    // Texts sent to the error event, kept apart from the parser's MsgManager that Errors() reads.
    // A message can arrive here without showing up there, so a test has to look in the right
    // place.
    std::vector<std::string> reported;
    std::unique_ptr<TOracleParser> parser;
    explicit Parsed(const std::string& script) {
        // The dialect is set before the parser is built on the model, so nothing is read under
        // another database type.
        objs.SetDatabaseType(dbOracle);
        parser = std::make_unique<TOracleParser>(&objs);
        parser->OnErrorMessage = [this](TObjectBase*, const std::string& t) { reported.push_back(t); };
        // The handler leaves the TStatement reference untouched and keeps plain copies of text,
        // name and type, so the statements can be checked without an executor behind the parser.
        parser->OnAddStatement = [this](TObjectBase*, const std::string& text, TStatType t, const std::string& name,
                                        TDbObject, TDbOperation, const std::string&, TStatement*&) {
            texts.push_back(text);
            names.push_back(name);
            types.push_back(t);
        };
        // Must come last: the events fire during this call, and a handler attached after it would
        // see nothing.
        parser->ParseScript(SplitLines(script), &objs);
    }
    std::string Errors() const { return parser->MsgManager.ErrSummary(); }
    // Scans in list order and returns the first constraint of that name, or null. A constraint
    // named by the server has an empty object name and is not found by its SysName here; use
    // Constraints() for such a one.
    TCtrData* Constraint(const std::string& name) {
        for (const auto& e : objs.Constraints)
            if (auto* c = static_cast<TCtrData*>(e.obj.get()); c->GetObjName() == name) return c;
        return nullptr;
    }
    // Finds constraints by table and type when the name is empty or unknown. The pointers still
    // belong to objs and are good only while this Parsed lives; no match gives an empty vector.
    std::vector<TCtrData*> Constraints(const std::string& table, TConstraintType type) {
        std::vector<TCtrData*> r;
        for (const auto& e : objs.Constraints)
            if (auto* c = static_cast<TCtrData*>(e.obj.get()); c->TblName == table && c->CtType == type) r.push_back(c);
        return r;
    }
};

std::string Fixture(const std::string& name) {
    return test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/fixtures" / name);
}

}  // namespace

TEST(OracleDialect, QuotingAndWords) {
    // Pairs of input and expected text. A name stays bare if it starts with an upper-case letter,
    // goes on with upper-case letters, digits, $, # or _, and is not reserved. So 1A, level and
    // SELECT are quoted, while PACKAGE is a keyword that may stay bare. An inner quote is doubled,
    // A"B becoming "A""B", and an empty name stays empty instead of turning into a pair of quotes.
    const std::pair<std::string, std::string> cases[] = {
        {"CUSTOMER", "CUSTOMER"}, {"Customer", "\"Customer\""}, {"A$B#1_", "A$B#1_"}, {"SELECT", "\"SELECT\""},
        {"level", "\"level\""},   {"1A", "\"1A\""},             {"MY COL", "\"MY COL\""}, {"A\"B", "\"A\"\"B\""},
        {"", ""},                 {"客户", "\"客户\""},          {"PACKAGE", "PACKAGE"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(OracleQuoteIdent(in), out) << in;
    // The general function has to reach the same Oracle rule when it is given dbOracle.
    EXPECT_EQ(Quote_Ident("Customer", dbOracle, TEngineOptionSet()), "\"Customer\"");
    // The three words are written in different cases, so the lookup must ignore case. The numbers
    // are pinned, so a shift in the symbol numbering shows here. A word outside the reserved list,
    // such as PROCEDURE, falls back to syIdent.
    EXPECT_EQ(OracleSymbolByResWord("access"), 30);
    EXPECT_EQ(OracleSymbolByResWord("Select"), 115);
    EXPECT_EQ(OracleSymbolByResWord("WITH"), 141);
    EXPECT_EQ(OracleSymbolByResWord("PROCEDURE"), syIdent);
}

TEST(OracleDialect, SqlPlusScriptFillsTheModel) {
    Parsed p(Fixture("oracle_shop.sql"));
    // Checked before the model: with no error reported, a mismatch further down points at how a
    // statement was stored and not at one that was refused.
    EXPECT_EQ(p.Errors(), "");
    TObjs& o = p.objs;
    // types
    TDmnData* addr = o.GetDomain("ADDRESS_T");
    // ASSERT is used where the pointer is dereferenced next, as going on with null would crash the
    // whole test program; EXPECT lets the remaining checks run.
    ASSERT_NE(addr, nullptr);
    EXPECT_EQ(addr->TypeForm, odObject);
    ASSERT_EQ(addr->Attributes.size(), 2u);
    ASSERT_EQ(addr->Members.size(), 1u);
    EXPECT_TRUE(addr->Members[0]->IsFunction);
    EXPECT_TRUE(addr->Directive.NotFinal);
    ASSERT_NE(o.GetDomain("PHONES_T"), nullptr);
    EXPECT_EQ(o.GetDomain("PHONES_T")->TypeForm, odVArray);
    EXPECT_EQ(o.GetDomain("PHONES_T")->VArrayLimit, 5);
    TDmnData* list = o.GetDomain("ADDRESSES_T");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->TypeForm, odAsTable);
    EXPECT_EQ(list->TypeField->DomainName, "ADDRESS_T");
    bool dependsOnAddr = false;
    // Compares object pointers, not names: the dependency must be resolved to the very ADDRESS_T
    // object of the model. Its position in the list does not matter.
    for (const auto& d : list->DependsOn) dependsOnAddr = dependsOnAddr || d->DependObj == addr;
    EXPECT_TRUE(dependsOnAddr);
    ASSERT_NE(o.GetDomain("INTL_ADDRESS_T"), nullptr);
    EXPECT_EQ(o.GetDomain("INTL_ADDRESS_T")->SuperType, "ADDRESS_T");
    // sequences
    TGnrData* cs = o.GetGenerator("CUST_SEQ");
    ASSERT_NE(cs, nullptr);
    EXPECT_TRUE(cs->Order);
    EXPECT_TRUE(cs->Cycle);
    // Sequence numbers are held as text. Oracle allows far larger ones than a 64-bit integer
    // takes, as the MAXVALUE in kGetDdlScript shows.
    EXPECT_EQ(cs->Cache, "20");
    EXPECT_EQ(cs->MaxValue, "1000000");
    ASSERT_NE(o.GetGenerator("BILL_SEQ"), nullptr);
    // A name the model does not hold gives null, which the ASSERT_NE checks on the other sequences
    // rely on.
    EXPECT_EQ(o.GetGenerator("MISSING_SEQ"), nullptr);
    // tables and columns
    TTblData* c = o.GetTable("CUSTOMER");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Description, "Customers");
    ASSERT_EQ(c->Columns.size(), 21u);
    // The result of FindField is dereferenced below without a check, so a column name used with
    // col must exist in the fixture's CUSTOMER table.
    auto col = [&](const char* n) { return FindField(c->Columns, n); };
    EXPECT_EQ(col("NAME")->FieldType, iftVarChar2);
    EXPECT_EQ(col("NAME")->CharLength, 60);
    EXPECT_FALSE(col("NAME")->Nullable);
    EXPECT_EQ(col("NAME")->Description, "Name of the customer");
    EXPECT_EQ(col("CODE")->CharLength, 1);  // CHAR without a size
    EXPECT_EQ(col("ADDR")->FieldType, iftDomain);
    EXPECT_EQ(col("ADDR")->DomainName, "ADDRESS_T");
    EXPECT_EQ(col("RATE")->Precision, 38);  // NUMBER(*,2): as many digits as there are
    EXPECT_EQ(col("RATE")->Scale, 2);
    // Defaults are kept as source text, not as values: the number is compared as a string, and the
    // QUOTE default below keeps its outer quotes and its doubled inner one.
    EXPECT_EQ(col("RATE")->DefaultValue, "0.5");
    EXPECT_EQ(col("CREATED")->DefaultValue, "SYSDATE");
    EXPECT_TRUE(col("STAMP")->WithLocalTimeZone);
    EXPECT_EQ(col("SPAN")->FieldType, iftIntervalDayToSecond);
    // An interval has no fields of its own for its digit counts; the two share Precision and Scale
    // with the number types.
    EXPECT_EQ(col("SPAN")->Precision, 3);
    EXPECT_EQ(col("SPAN")->Scale, 2);
    EXPECT_EQ(col("AGE")->FieldType, iftIntervalYearToMonth);
    EXPECT_EQ(col("OLD_DATA")->FieldType, iftLongRaw);
    EXPECT_EQ(col("QTY")->FieldType, iftInteger);
    EXPECT_EQ(col("QTY")->DefaultValue, "-5");
    EXPECT_EQ(col("FLAG")->DefaultValue, "7");
    EXPECT_EQ(col("QUOTE")->DefaultValue, "'it''s'");
    EXPECT_EQ(col("WHO")->DefaultValue, "USER");
    EXPECT_EQ(col("PRICE")->Precision, 24);
    EXPECT_EQ(col("PR2")->FieldType, iftDoublePrecision);
    EXPECT_EQ(c->TableSpace.PctFree, 10);
    // The storage clause is kept as one piece of text with its parentheses, not broken into its
    // settings.
    EXPECT_EQ(c->TableSpace.Storage, "(INITIAL 64K)");
    EXPECT_EQ(c->TableSpaceName, "USERS");
    EXPECT_TRUE(c->NoLogging);
    EXPECT_TRUE(c->Compress);
    ASSERT_NE(p.Constraint("PK_CUSTOMER"), nullptr);
    EXPECT_EQ(p.Constraint("PK_CUSTOMER")->Fields, TStrings{"ID"});
    ASSERT_NE(p.Constraint("UQ_CUST_NAME"), nullptr);
    ASSERT_EQ(p.Constraints("CUSTOMER", ctCheck).size(), 1u);
    // Expressions keep the spelling of the script, here a lower-case rate, while object and column
    // names are stored in upper case.
    EXPECT_EQ(p.Constraints("CUSTOMER", ctCheck)[0]->Body, "(rate >= 0)");

    TTblData* b = o.GetTable("BILL");
    ASSERT_NE(b, nullptr);
    TFldData* custId = FindField(b->Columns, "CUST_ID");
    ASSERT_NE(custId, nullptr);
    EXPECT_EQ(custId->FieldType, iftNumber);  // taken from the referenced column
    EXPECT_EQ(custId->Precision, 10);
    TCtrData* fk = p.Constraint("FK_BILL_CUST");
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->RefTblName, "CUSTOMER");
    // The rule is stored as a value of its own, so ON DELETE CASCADE is not just part of the
    // constraint's text.
    EXPECT_EQ(fk->DeleteRule, udaCascade);
    EXPECT_EQ(FindField(b->Columns, "QTY")->DefaultValue, "1");  // MODIFY keeps the type
    EXPECT_EQ(FindField(b->Columns, "QTY")->FieldType, iftNumber);
    EXPECT_EQ(FindField(b->Columns, "NOTE")->CharLength, 400);
    ASSERT_NE(p.Constraint("CK_QTY"), nullptr);
    // a foreign key without columns takes the referenced primary key's
    auto lineFks = p.Constraints("BILL_LINE", ctFKey);
    ASSERT_EQ(lineFks.size(), 1u);
    EXPECT_EQ(lineFks[0]->RefFields, TStrings{"BILL_ID"});
    // the unique index of the key's name and columns gave way to the key
    EXPECT_EQ(o.GetIndex("PK_LINE"), nullptr);
    // The key must still be there; otherwise the missing index above could simply mean that both
    // were lost.
    ASSERT_NE(p.Constraint("PK_LINE"), nullptr);
    TIdxData* ix = o.GetIndex("IX_BILL_CUST");
    ASSERT_NE(ix, nullptr);
    // The comparison includes the order of the columns, since an index on CUST_ID, QTY is a
    // different index from one on QTY, CUST_ID.
    EXPECT_EQ(ix->Fields, (TStrings{"CUST_ID", "QTY"}));
    EXPECT_TRUE(ix->Compress);
    EXPECT_TRUE(ix->NoLogging);
    EXPECT_EQ(ix->TableSpace.PctFree, 5);
    TTblData* tmp = o.GetTable("TMP_LINES");
    ASSERT_NE(tmp, nullptr);
    EXPECT_TRUE(tmp->Temporary);
    EXPECT_EQ(tmp->OnCommit, tocDelete);
    ASSERT_NE(o.GetTable("ADDR_BOOK"), nullptr);
    EXPECT_EQ(o.GetTable("ADDR_BOOK")->OfType, "ADDRESS_T");
    ASSERT_NE(o.GetTable("CUST_COPY"), nullptr);
    // The query is kept as written, in its own case, without the semicolon that ends the
    // statement.
    EXPECT_EQ(o.GetTable("CUST_COPY")->AsQuery, "SELECT id, name FROM customer WHERE 1 = 0");
    // views
    ASSERT_NE(o.GetView("BIG_BILLS"), nullptr);
    EXPECT_EQ(o.GetView("BIG_BILLS")->Columns.size(), 2u);
    EXPECT_EQ(o.GetView("BIG_BILLS")->Body,
              "SELECT b.bill_id, c.name FROM bill b JOIN customer c ON c.id = b.cust_id WHERE b.qty > 100");
    TViwData* av = o.GetView("ADDR_VIEW");
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(av->OfType, "ADDRESS_T");
    EXPECT_EQ(av->ObjectIdColumns, TStrings{"STREET"});
    // triggers
    TTrgData* t = o.GetTrigger("TRG_BILL_QTY");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Timing, baBefore);
    // Events is a set of bits, so one trigger can carry all three. The column list checked next
    // belongs to the UPDATE part alone.
    EXPECT_EQ(t->Events, IudBit(iudInsert) | IudBit(iudUpdate) | IudBit(iudDelete));
    EXPECT_EQ(t->UpdateColumns, (TStrings{"QTY", "CUST_ID"}));
    EXPECT_EQ(t->NewName, "N");
    EXPECT_EQ(t->OldName, "O");
    EXPECT_TRUE(t->ForEachRow);
    EXPECT_EQ(t->WhenClause, "(n.qty IS NULL)");
    // The trigger must point at the same BILL object that GetTable returned, not merely carry its
    // name.
    EXPECT_EQ(t->OwnObj, b);
    // The body starts at BEGIN and ends at END; with its semicolon; its lines are joined with CR
    // LF, and the slash that ends the block in SQL*Plus is no part of it. The alias stays :n as
    // written, although NewName holds N.
    EXPECT_EQ(t->Body, "BEGIN\r\n  :n.qty := 1;\r\nEND;");
    TTrgData* iv = o.GetTrigger("TRG_VIEW_INS");
    ASSERT_NE(iv, nullptr);
    EXPECT_EQ(iv->Timing, baInsteadOf);
    EXPECT_FALSE(iv->Active);  // ALTER TRIGGER ... DISABLE
    // routines and packages
    TPrcData* cd = o.GetProcedure("CLOSE_DAY");
    ASSERT_NE(cd, nullptr);
    // The first 20 characters are the 15 of the parameter list, the 3 of " IS" and the line break
    // of 2. The body thus begins right after the procedure's name.
    EXPECT_EQ(cd->Body.substr(0, 20), "(p_day IN DATE) IS\r\n");
    // The routine must run on past this comment to its own END; a parser that ended it inside the
    // comment would lose this tail.
    EXPECT_NE(cd->Body.find("in the first column */\r\nEND close_day;"), std::string::npos);
    ASSERT_NE(o.GetProcedure("BILL_TOTAL"), nullptr);
    EXPECT_TRUE(o.GetProcedure("BILL_TOTAL")->IsFunction);
    TPkgData* billing = o.GetPackage("BILLING");
    ASSERT_NE(billing, nullptr);
    // Specification and body are two statements in the script but one object in the model, with a
    // text each. Both texts start after the package name.
    EXPECT_EQ(billing->HeaderText, "AS\r\n  PROCEDURE post (p_id NUMBER);\r\nEND billing;");
    EXPECT_EQ(billing->BodyText, "AS\r\n  PROCEDURE post (p_id NUMBER) IS BEGIN NULL; END;\r\nEND billing;");
    ASSERT_NE(o.GetPackage("STOCK"), nullptr);
    // A package can be in the model without a specification text, so code that reads HeaderText
    // must accept an empty one.
    EXPECT_EQ(o.GetPackage("STOCK")->HeaderText, "");
    // grants, roles
    ASSERT_EQ(o.Grants.Count(), 1);
    // The stored text leaves out the leading GRANT. The writer puts that word back, which the
    // GetDdlScript test below checks.
    EXPECT_EQ(static_cast<TGntData*>(o.Grants.begin()->obj.get())->GrantText,
              "SELECT, INSERT ON customer TO clerk WITH GRANT OPTION");
    EXPECT_EQ(o.Roles.Count(), 1);
    // statements: the password never shows
    EXPECT_EQ(p.parser->ConnectionOptions->Password, "Secret#1");
    EXPECT_EQ(o.ConnectionOptions->UserName, "APP");
    EXPECT_EQ(o.ConnectionOptions->DatabaseName, "shopdb");
    // Without this flag the loop would pass even if no CONNECT statement had been reported at all.
    bool connect = false;
    for (size_t i = 0; i < p.texts.size(); ++i) {
        // Every reported text is searched, not just the CONNECT one; the real password stays in
        // the connection options and the statement shows five asterisks instead.
        EXPECT_EQ(p.texts[i].find("Secret#1"), std::string::npos) << p.texts[i];
        if (p.types[i] == stConnect) {
            connect = true;
            EXPECT_EQ(p.texts[i], "CONNECT app/*****@shopdb");
        }
    }
    EXPECT_TRUE(connect);
}

TEST(OracleDialect, ErrorsAreReportedAndParsingGoesOn) {
    // Pairs of a faulty script and a part of the expected message. The trigger and type scripts
    // end with a slash on its own line, because a semicolon does not end such a statement in
    // SQL*Plus.
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE WIDGET X;", "Unknown CREATE statement."},
        {"FROB X;", "Unknown statement: <Ident>"},
        {"CREATE TABLE T (A NUMBER CONSTRAINT C FOO);", "Unknown constraint."},
        {"CREATE TRIGGER TR SOMETIME INSERT ON T BEGIN NULL; END;\n/", "Must be: BEFORE / AFTER / INSTEAD OF"},
        {"CREATE TABLE T (A NUMBER, CONSTRAINT F FOREIGN KEY (A) REFERENCES R ON MERGE CASCADE);",
         "Missing: UPDATE/DELETE in constraint rule."},
        {"CREATE SEQUENCE S FOO 1;", "Unknown SEQUENCE declaration."},
        {"CREATE TYPE T2 WRONG OBJECT (A NUMBER);\n/", "Must be: AS / IS / UNDER."},
        {"ALTER TYPE NOPE ADD ATTRIBUTE (A NUMBER);", "Altered Type: NOPE not exists."},
        {"COMMENT ON VIEW V IS 'x';", "Unknown COMMENT-statement."},
        {"DROP WIDGET X;", "Unknown drop statement."},
    };
    for (const auto& [script, err] : cases) {
        // The valid table behind the faulty statement shows that the parser found the end of that
        // statement and picked up again at the next one.
        Parsed p(std::string(script) + "\nCREATE TABLE AFTER_ERR (ID NUMBER);");
        EXPECT_NE(p.Errors().find(err), std::string::npos) << script << ": " << p.Errors();
        EXPECT_NE(p.objs.GetTable("AFTER_ERR"), nullptr) << script;
    }
    // a second type of one name goes to the error event only; the first stays
    Parsed twice("CREATE TYPE T AS TABLE OF NUMBER;\n/\nCREATE TYPE T AS VARRAY(2) OF NUMBER;\n/\n");
    EXPECT_EQ(twice.objs.GetDomain("T")->TypeForm, odAsTable);
    // Guards the access to the first element below.
    ASSERT_FALSE(twice.reported.empty());
    EXPECT_EQ(twice.reported[0], "Data type: T already declared.");
}

TEST(OracleDialect, MetadataTextsAreReadPastWhatTheModelDoesNotHold) {
    TObjs objs;
    objs.SetDatabaseType(dbOracle);
    TOracleParser p(&objs);
    // The event gets a handler that does nothing; this test reads the errors from MsgManager.
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    // This table is filled in place from its Source and is not looked up in objs, yet the
    // constraint in its text lands in objs.Constraints. One parser serves the four objects below
    // in turn, so nothing of one text may linger into the next.
    TTblData t(&objs);
    t.SetObjName("CUSTOMER");
    // Segment, storage, index and collation clauses fill most of this text. The parser has to read
    // across them without an error and still pick up the table's own TABLESPACE near the end.
    t.Source = "CREATE TABLE \"APP\".\"CUSTOMER\" \r\n   (\t\"ID\" NUMBER(10,0) NOT NULL ENABLE, \r\n"
               "\t\"NAME\" VARCHAR2(60 BYTE) COLLATE \"USING_NLS_COMP\", \r\n"
               "\t CONSTRAINT \"SYS_C0011234\" PRIMARY KEY (\"ID\")\r\n"
               "  USING INDEX PCTFREE 10 INITRANS 2 MAXTRANS 255 COMPUTE STATISTICS \r\n"
               "  STORAGE(INITIAL 65536 NEXT 1048576)\r\n  TABLESPACE \"USERS\"  ENABLE\r\n"
               "   ) SEGMENT CREATION DEFERRED \r\n  PCTFREE 10 PCTUSED 40 INITRANS 1 MAXTRANS 255 \r\n"
               " NOCOMPRESS LOGGING\r\n  TABLESPACE \"USERS\" \r\n DEFAULT COLLATION \"USING_NLS_COMP\"";
    p.ParseObjText(&t);
    EXPECT_EQ(p.MsgManager.ErrSummary(), "");
    ASSERT_EQ(t.Columns.size(), 2u);
    EXPECT_EQ(t.Columns[1]->CharLength, 60);
    EXPECT_EQ(t.TableSpaceName, "USERS");
    ASSERT_EQ(objs.Constraints.Count(), 1);
    auto* pk = static_cast<TCtrData*>(objs.Constraints.begin()->obj.get());
    EXPECT_EQ(pk->SysName, "SYS_C0011234");  // a name the server made
    // Oracle numbers SYS_C names separately in each database, so such a name cannot identify a
    // constraint across two of them; the object name stays empty.
    EXPECT_EQ(pk->GetObjName(), "");
    EXPECT_EQ(pk->TblName, "CUSTOMER");

    TTrgData tr(&objs);
    tr.SetObjName("TRG");
    // Already false before the parse; the text, which ends with ALTER TRIGGER ... DISABLE, must
    // leave it so.
    tr.Active = false;
    tr.Source = "CREATE OR REPLACE EDITIONABLE TRIGGER \"APP\".\"TRG\" AFTER DELETE ON \"APP\".\"CUSTOMER\"\r\n"
                "BEGIN\r\n  NULL;\r\nEND;\r\n/\r\nALTER TRIGGER \"APP\".\"TRG\" DISABLE;";
    p.ParseObjText(&tr);
    EXPECT_EQ(p.MsgManager.ErrSummary(), "");
    // The slash and the ALTER TRIGGER behind it are in the same Source but must not run into the
    // body.
    EXPECT_EQ(tr.Body, "BEGIN\r\n  NULL;\r\nEND;");
    EXPECT_FALSE(tr.Active);
    // The schema and the quotes are dropped from the owner's name.
    EXPECT_EQ(tr.OwnName, "CUSTOMER");

    TPkgData pk2(&objs);
    pk2.SetObjName("BILLING");
    // Both halves stand in one Source with no slash between them, so the parser must part them at
    // the second CREATE. The line break and blanks in front of the first CREATE have to be passed
    // over.
    pk2.Source = "\r\n  CREATE OR REPLACE EDITIONABLE PACKAGE \"APP\".\"BILLING\" AS\r\n  X NUMBER;\r\nEND;\r\n"
                 "CREATE OR REPLACE EDITIONABLE PACKAGE BODY \"APP\".\"BILLING\" AS\r\nBEGIN\r\n  X := 1;\r\nEND;";
    p.ParseObjText(&pk2);
    EXPECT_EQ(p.MsgManager.ErrSummary(), "");
    EXPECT_EQ(pk2.HeaderText, "AS\r\n  X NUMBER;\r\nEND;");
    EXPECT_EQ(pk2.BodyText, "AS\r\nBEGIN\r\n  X := 1;\r\nEND;");

    TPrcData pr(&objs);
    pr.SetObjName("P");
    // This text has no CREATE in front and bare LF line ends. The body must come out with CR LF
    // between its lines and without the last line break.
    pr.Source = "PROCEDURE P IS\nBEGIN\n  NULL;\nEND;\n";
    p.ParseObjText(&pr);
    EXPECT_EQ(pr.Body, "IS\r\nBEGIN\r\n  NULL;\r\nEND;");
}

namespace {
// A schema as DBMS_METADATA.GET_DDL prints it, one object after another.
const char* const kGetDdlScript = R"(
  CREATE TABLE "HR"."COUNTRIES" 
   (	"COUNTRY_ID" CHAR(2 BYTE) CONSTRAINT "COUNTRY_ID_NN" NOT NULL ENABLE, 
	"COUNTRY_NAME" VARCHAR2(40 BYTE), 
	"REGION_ID" NUMBER, 
	 CONSTRAINT "COUNTRY_C_ID_PK" PRIMARY KEY ("COUNTRY_ID") ENABLE
   ) ORGANIZATION INDEX NOCOMPRESS PCTFREE 10 INITRANS 2 MAXTRANS 255 LOGGING
  STORAGE(INITIAL 65536 NEXT 1048576 MINEXTENTS 1 MAXEXTENTS 2147483645
  PCTINCREASE 0 FREELISTS 1 FREELIST GROUPS 1
  BUFFER_POOL DEFAULT FLASH_CACHE DEFAULT CELL_FLASH_CACHE DEFAULT)
  TABLESPACE "USERS" 
 PCTTHRESHOLD 50;

  CREATE TABLE "HR"."EMPLOYEES" 
   (	"EMPLOYEE_ID" NUMBER(6,0), 
	"FIRST_NAME" VARCHAR2(20 BYTE), 
	"LAST_NAME" VARCHAR2(25 BYTE) CONSTRAINT "EMP_LAST_NAME_NN" NOT NULL ENABLE, 
	"B" NUMBER CONSTRAINT "B_NN" NOT NULL, 
	"HIRE_DATE" DATE CONSTRAINT "EMP_HIRE_DATE_NN" NOT NULL ENABLE, 
	"SALARY" NUMBER(8,2), 
	 CONSTRAINT "EMP_SALARY_MIN" CHECK (salary > 0) ENABLE, 
	 CONSTRAINT "EMP_EMP_ID_PK" PRIMARY KEY ("EMPLOYEE_ID")
  USING INDEX PCTFREE 10 INITRANS 2 MAXTRANS 255 COMPUTE STATISTICS 
  STORAGE(INITIAL 65536 NEXT 1048576 MINEXTENTS 1 MAXEXTENTS 2147483645
  PCTINCREASE 0 FREELISTS 1 FREELIST GROUPS 1
  BUFFER_POOL DEFAULT FLASH_CACHE DEFAULT CELL_FLASH_CACHE DEFAULT)
  TABLESPACE "USERS"  ENABLE
   ) SEGMENT CREATION IMMEDIATE 
  PCTFREE 10 PCTUSED 40 INITRANS 1 MAXTRANS 255 
 NOCOMPRESS LOGGING
  STORAGE(INITIAL 65536 NEXT 1048576 MINEXTENTS 1 MAXEXTENTS 2147483645
  PCTINCREASE 0 FREELISTS 1 FREELIST GROUPS 1
  BUFFER_POOL DEFAULT FLASH_CACHE DEFAULT CELL_FLASH_CACHE DEFAULT)
  TABLESPACE "USERS" ;

   CREATE SEQUENCE  "HR"."EMPLOYEES_SEQ"  MINVALUE 1 MAXVALUE 9999999999999999999999999999 INCREMENT BY 1 START WITH 207 NOCACHE  NOORDER  NOCYCLE  NOKEEP  NOSCALE  GLOBAL ;

  GRANT SELECT ON employees TO PUBLIC;
)";
}  // namespace

// Reads the script, writes the model, reads that text and writes again. The two written texts are
// compared with each other and not with the input, because the writer does not bring back every
// clause of the original.
TEST(OracleDialect, GetDdlScriptReadsWritesAndReadsBackEqual) {
    Parsed first(kGetDdlScript);
    EXPECT_EQ(first.Errors(), "");
    TTblData* emp = first.objs.GetTable("EMPLOYEES");
    ASSERT_NE(emp, nullptr);
    // The three columns carry a named NOT NULL constraint in two forms: LAST_NAME and HIRE_DATE
    // with ENABLE behind it, B without.
    for (const char* col : {"LAST_NAME", "B", "HIRE_DATE"}) {
        ASSERT_NE(FindField(emp->Columns, col), nullptr) << col;
        EXPECT_FALSE(FindField(emp->Columns, col)->Nullable) << col;
    }
    // The counterpart: a column with no constraint must stay nullable, so marking everything NOT
    // NULL would fail here.
    EXPECT_TRUE(FindField(emp->Columns, "SALARY")->Nullable);
    ASSERT_NE(first.objs.GetTable("COUNTRIES"), nullptr);
    EXPECT_FALSE(FindField(first.objs.GetTable("COUNTRIES")->Columns, "COUNTRY_ID")->Nullable);
    TGnrData* seq = first.objs.GetGenerator("EMPLOYEES_SEQ");
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->StartWith, "207");
    EXPECT_EQ(seq->IncrementBy, "1");

    TStrings s1;
    first.objs.ExtractMetadata(s1);
    const std::string written = JoinLines(s1);
    // The semicolon directly after nocache shows that NOORDER, NOCYCLE, NOKEEP and the other words
    // behind NOCACHE in the input are not written back there.
    EXPECT_NE(written.find("start with 207\r\nincrement by 1\r\nnocache;"), std::string::npos) << written;
    EXPECT_NE(written.find("\nGRANT SELECT ON employees TO PUBLIC;"), std::string::npos) << written;
    // The stored grant text has no GRANT of its own; if it had, the writer would put the word
    // there twice.
    EXPECT_EQ(written.find("GRANT GRANT"), std::string::npos) << written;

    Parsed second(written);
    EXPECT_EQ(second.Errors(), "") << written;
    TStrings s2;
    second.objs.ExtractMetadata(s2);
    // Equal texts show that the reader understands what the writer makes. A detail lost in the
    // first reading would be missing from both texts, so the lines below check a few facts
    // directly.
    EXPECT_EQ(written, JoinLines(s2));
    EXPECT_FALSE(FindField(second.objs.GetTable("EMPLOYEES")->Columns, "B")->Nullable);
    EXPECT_EQ(second.objs.GetGenerator("EMPLOYEES_SEQ")->StartWith, "207");
    EXPECT_EQ(second.objs.Grants.Count(), 1);
}
