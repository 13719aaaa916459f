// Transact-SQL parser: scanner, batches, names, quoting, the statements that
// fill the model, dependencies, messages and a write-and-read-again round trip.
#include <gtest/gtest.h>

#include "dbcDBComparer.h"
#include "dbcMSSQLOptions.h"
#include "dbcMSSQLParser.h"
#include "dbcSQL_Exec.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// A Batch is filled once per OnAddStatement call, so a script with three non-empty batches yields
// three entries in script order. The handler's last two arguments, a string and a statement
// reference, are not kept.
struct Batch {
    std::string text;
    TStatType type;
    std::string name;
    TDbObject kind;
    TDbOperation op;
};

// Member order matters here: members are destroyed in reverse, so the parser goes before the model
// whose raw pointer it was constructed with. Putting objs after parser would turn that round.
struct Parsed {
    std::unique_ptr<TObjs> objs = std::make_unique<TObjs>();
    std::unique_ptr<TMSSQLParser> parser;
    std::vector<Batch> batches;
    std::vector<std::string> errors, logs;
    // Filled in the same handler call as batches, so masked[i] and batches[i] describe the same
    // batch.
    std::vector<std::string> masked;  // batch texts with their secrets hidden
};

// Runs a whole script through a fresh model and parser and returns both with all they reported.
// The database type is set before MSSQLOptions reads the server options, and the case flag is set
// before any name is read, because names are folded to upper case during parsing. The handlers
// have to be in place before ParseScript, which calls them as it goes.
std::unique_ptr<Parsed> Parse(const std::string& script, bool caseSensitive = false) {
    auto r = std::make_unique<Parsed>();
    r->objs->SetDatabaseType(dbMSSQL);
    MSSQLOptions(r->objs->ServerOptions).MSSQLCompareOptions->CaseSensitiveIdentifiers = caseSensitive;
    r->parser = std::make_unique<TMSSQLParser>(r->objs.get());
    // The handlers capture this raw pointer. It stays good after the return because only the
    // unique_ptr moves and the Parsed object keeps its heap address. The handlers live in the
    // parser that Parsed owns, so they do not outlast it.
    Parsed* pr = r.get();
    r->parser->ScriptFileName = "t.sql";
    r->parser->OnErrorMessage = [pr](TObjectBase*, const std::string& t) { pr->errors.push_back(t); };
    r->parser->OnLogNextLine = [pr](TObjectBase*, const std::string& t) { pr->logs.push_back(t); };
    r->parser->OnAddStatement = [pr](TObjectBase* s, const std::string& text, TStatType type, const std::string& name,
                                     TDbObject kind, TDbOperation op, const std::string&, TStatement*&) {
        // The text is stored unmasked; the password test relies on this to show that the real text
        // is still handed on.
        pr->batches.push_back({text, type, name, kind, op});
        auto* p = static_cast<TMSSQLParser*>(s);
        // BatchSecrets is read while the handler runs, so the secrets belong to the batch being
        // reported. The downcast holds because this handler is attached to a TMSSQLParser and
        // nothing else.
        pr->masked.push_back(TMSSQLParser::MaskSecrets(text, p->BatchSecrets));
    };
    // The script goes in as separate lines, and the batch text is put together from them with CR
    // LF. A script with a bare line feed therefore comes back changed: "SELECT 1\n-- last line" is
    // reported as "SELECT 1\r\n-- last line".
    r->parser->ParseScript(SplitLines(script), r->objs.get());
    return r;
}

// Writes each message as text, "@", line, colon, column, with the line (PosY) first. It mainly
// explains failed checks, but the nesting test also searches its result, so the message text has
// to stay in it unaltered.
std::string Messages(const TMSSQLParser& p) {
    std::string r;
    for (const auto& m : p.MsgManager.Messages()) r += m.MsgText + " @" + std::to_string(m.PosY) + ":" +
                                                       std::to_string(m.PosX) + "\n";
    return r;
}

// The text stays empty for kinds that carry none, such as operators and keywords.
struct Tok {
    int sy;
    std::string text;
};

// Drives the scanner alone: the parser gets no model, and GetSy is called directly instead of
// ParseScript. QuotedIdentifier is set before the text is assigned, so the first token is already
// read under the right rule. The end marker stops the loop and is not part of the result.
std::vector<Tok> Tokens(const std::string& text, bool quoted = false) {
    TMSSQLParser p(nullptr);
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    p.QuotedIdentifier = quoted;
    p.AssignTxt(text);
    std::vector<Tok> r;
    for (p.GetSy(); p.Sy != syEOF; p.GetSy()) {
        // The scanner leaves names and labels in Ident but literals in ValueText, so the kind of
        // token decides which one is valid. For other kinds an empty string is stored rather than
        // whatever either field still holds.
        std::string t = p.Sy == syIdent || p.Sy == msLabel ? p.Ident
                        : (p.Sy == syString || p.Sy == syFloat || p.Sy == syInteger) ? p.ValueText : "";
        r.push_back({p.Sy, t});
    }
    return r;
}

// Both the model test and the round-trip test read this script. The first checks column positions,
// names and bodies one by one, so an edit to the script has to be matched there.
std::string Script() { return test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/mssql/generated.sql"); }

}  // namespace

TEST(MSSQLScanner, TokensOfTheDialect) {
    struct Case {
        std::string text;
        std::vector<Tok> want;
        // Chooses how double quotes are read: off, "My Table" is a string; on, it is an
        // identifier.
        bool quoted = false;
    };
    const std::vector<Case> cases = {
        {"[Order Details] [select]", {{syIdent, "Order Details"}, {syIdent, "select"}}},
        {"[a]]b]", {{syIdent, "a]b"}}},
        {"#tmp ##tmp @@ROWCOUNT", {{syIdent, "#TMP"}, {syIdent, "##TMP"}, {syIdent, "@@ROWCOUNT"}}},
        {"N'abc' 'It''s' 0x41 $12.50", {{syString, "abc"}, {syString, "It's"}, {syString, "A"}, {syFloat, "12.50"}}},
        {"\"My Table\"", {{syString, "My Table"}}},
        {"\"My Table\"", {{syIdent, "My Table"}}, true},
        {"lbl: a::b", {{msLabel, "LBL"}, {syIdent, "A"}, {msDoubleColon, ""}, {syIdent, "B"}}},
        {"a ! = b *= c =* d !< e", {{syIdent, "A"}, {syNotEqual, ""}, {syIdent, "B"}, {msLeftJoin, ""},
                                     {syIdent, "C"}, {msRightJoin, ""}, {syIdent, "D"}, {msNotLess, ""}, {syIdent, "E"}}},
        {"END CONVERSATION @h", {{msEndConversation, ""}, {syIdent, "@H"}}},
        {"END CONVERSATIONS", {{msEND, ""}, {syIdent, "CONVERSATIONS"}}},
        {"/* a /* b */ c */ x -- y", {{syIdent, "X"}}},
        {"客户 a客户", {{syIdent, "客户"}, {syIdent, "A客户"}}},
        {"GOTO x", {{msGOTO, ""}, {syIdent, "X"}}},
        {"SELECT 1 GO", {{msSELECT, ""}, {syInteger, "1"}, {syTerm, ""}}},
        {"[GO]", {{syTerm, ""}}},
    };
    for (const auto& c : cases) {
        auto got = Tokens(c.text, c.quoted);
        // A fatal check, because the loop below indexes both vectors with the same counter and a
        // length mismatch would read past the shorter one.
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].sy, c.want[i].sy) << c.text << " #" << i;
            // An empty expected text means that just the token kind is compared. A case cannot
            // state in this way that a text has to be empty.
            if (!c.want[i].text.empty()) { EXPECT_EQ(got[i].text, c.want[i].text) << c.text << " #" << i; }
        }
    }
}

TEST(MSSQLScanner, InvalidCharactersAndUnterminatedBracketReported) {
    struct Case {
        std::string text, message;
    };
    // The "!" is rejected because "b" follows it. The scanner test above shows "! =" and "!<" read
    // as operators, the first even with a space inside.
    const std::vector<Case> cases = {
        {"# a", "Invalid char in source text: \"#\"."},
        {"a ! b", "Invalid char in source text: \"!\"."},
        {"a ? b", "Invalid char in source text: \"?\"."},
        {"[abc", "Unterminated bracket Identifier"},
    };
    for (const auto& c : cases) {
        TMSSQLParser p(nullptr);
        std::vector<std::string> errs;
        p.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errs.push_back(t); };
        p.AssignTxt(c.text);
        // Reading on to the end marker shows that the scanner gets past the bad character, or the
        // open bracket, and still terminates. If it stood still on the error, this loop would not
        // end.
        for (p.GetSy(); p.Sy != syEOF; p.GetSy()) {}
        // Fatal, since the next line reads the first message.
        ASSERT_FALSE(p.MsgManager.Messages().empty()) << c.text;
        EXPECT_EQ(p.MsgManager.Messages()[0].MsgText, c.message) << c.text;
    }
}

TEST(MSSQLQuoting, BracketsWhereNeededAndDoublesTheCloser) {
    // Brackets are added for reserved words, a space, a leading digit, "@", "-", "." and an
    // apostrophe. Letters outside ASCII need none. An empty name and one in angle brackets come
    // back unchanged. A "]" inside the name is doubled, so a]b is written as [a]]b].
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"dbo", "dbo"}, {"Orders", "Orders"}, {"select", "[select]"}, {"order", "[order]"}, {"dummy", "[dummy]"},
        {"my col", "[my col]"}, {"2nd", "[2nd]"}, {"@p", "[@p]"}, {"a-b", "[a-b]"}, {"", ""}, {"<x>", "<x>"},
        {"a]b", "[a]]b]"}, {"O'Brien", "[O'Brien]"}, {"客户", "客户"}, {"a.b", "[a.b]"}};
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(MSSQLQuoteIdent(in), want) << in;
        // The general Quote_Ident, given the SQL Server type and no options, has to agree with the
        // direct function; otherwise the same name could be written in two ways.
        EXPECT_EQ(Quote_Ident(in, dbMSSQL, TEngineOptionSet()), want) << in;
        // what is written reads back as the same name
        if (want.size() > 1 && want[0] == '[') {
            // Read-back is tried for bracketed results alone, because the scanner folds plain
            // names to upper case: Orders would return as ORDERS and not match. A bracketed name
            // has to come back as exactly one token with the closer reduced again.
            auto t = Tokens(want);
            ASSERT_EQ(t.size(), 1u) << want;
            EXPECT_EQ(t[0].text, in);
        }
    }
}

// Obj_Ident fills the Name fields from the right, and the kind decides what the last part is. For
// a table it is the object; for a field it is the sub-object, and the part before it is the table.
TEST(MSSQLNames, MultiPartNamesAndDefaultSchema) {
    struct Case {
        std::string text;
        TDbObject kind;
        bool defSchema, caseSensitive;
        std::string server, database, schema, object, sub;
    };
    // "t.c" read as a field gives object T and sub-object C, and the default schema is filled in
    // because it was asked for. A lone "c" has no table, so the object stays empty. "db..t" keeps
    // its schema empty as the default was not asked for. The default schema follows the case rule
    // too: DBO when names are folded, dbo when case matters.
    const std::vector<Case> cases = {
        {"srv.db.dbo.t", dboTable, false, false, "SRV", "DB", "DBO", "T", ""},
        {"t.c", dboField, true, false, "", "", "DBO", "T", "C"},
        {"c", dboField, true, false, "", "", "DBO", "", "C"},
        {"c", dboField, false, false, "", "", "", "", "C"},
        {"Sales.Bill", dboTable, true, true, "", "", "Sales", "Bill", ""},
        {"Bill", dboTable, true, true, "", "", "dbo", "Bill", ""},
        {"db..t", dboTable, false, false, "", "DB", "", "T", ""},
    };
    for (const auto& c : cases) {
        TObjs objs;
        objs.SetDatabaseType(dbMSSQL);
        MSSQLOptions(objs.ServerOptions).MSSQLCompareOptions->CaseSensitiveIdentifiers = c.caseSensitive;
        TMSSQLParser p(&objs);
        p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
        p.AssignTxt(c.text);
        // Obj_Ident starts from the current token, so the first one has to be read before the
        // call.
        p.GetSy();
        p.Obj_Ident(c.kind, c.defSchema);
        EXPECT_EQ(p.NameServer, c.server) << c.text;
        EXPECT_EQ(p.NameDatabase, c.database) << c.text;
        EXPECT_EQ(p.NameSchema, c.schema) << c.text;
        EXPECT_EQ(p.NameObject, c.object) << c.text;
        EXPECT_EQ(p.NameSubObject, c.sub) << c.text;
    }
}

TEST(MSSQLBatches, SplitAtGoAndReportTheLastStatement) {
    struct Case {
        std::string script;
        std::vector<std::string> texts;
    };
    // GO splits in any letter case and also in the middle of a line; a semicolon does not split.
    // Empty batches leave no record, which is why "GO\ngo\n" expects none. A last batch without GO
    // is still reported, and a trailing comment belongs to its text. GOTO at the start of a line
    // is not taken for GO.
    const std::vector<Case> cases = {
        {"", {}},
        {"GO\ngo\n", {}},
        {"SELECT 1\nGO\nSELECT 2\ngo\nSELECT 3\nGo", {"SELECT 1", "SELECT 2", "SELECT 3"}},
        {"SELECT 1 GO SELECT 2", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1\n-- last line", {"SELECT 1\r\n-- last line"}},
        {"GOTO lbl\nlbl:\nGO", {"GOTO lbl\r\nlbl:"}},
        {"SELECT 1; SELECT 2;\nGO", {"SELECT 1; SELECT 2;"}},
        // the terminator always ends a batch, also after sp_addextendedproc
        {"EXEC sp_addextendedproc 'xp_a', 'a.dll'\nGO\nSELECT 2\nGO", {"EXEC sp_addextendedproc 'xp_a', 'a.dll'", "SELECT 2"}},
    };
    for (const auto& c : cases) {
        auto r = Parse(c.script);
        // Fatal, so that the indexed comparison below stays within both lists.
        ASSERT_EQ(r->batches.size(), c.texts.size()) << c.script << Messages(*r->parser);
        for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(r->batches[i].text, c.texts[i]) << c.script;
        EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << c.script << Messages(*r->parser);
    }
    // The three batches show what a record says about its statement: the kind and operation for
    // tables, and a separate statement type for CREATE DATABASE.
    auto r = Parse("CREATE TABLE T (A int)\nGO\nDROP TABLE a, b\nGO\nCREATE DATABASE Shop\nGO\n");
    ASSERT_EQ(r->batches.size(), 3u);
    EXPECT_EQ(r->batches[0].kind, dboTable);
    EXPECT_EQ(r->batches[0].op, odbCreate);
    EXPECT_EQ(r->batches[0].name, "T");
    EXPECT_EQ(r->batches[1].op, odbDrop);
    // A record has room for one name, and with several objects the last one stays: DROP TABLE a, b
    // leaves B.
    EXPECT_EQ(r->batches[1].name, "B");
    EXPECT_EQ(r->batches[2].type, stCreateDb);
    EXPECT_EQ(r->objs->ConnectionOptions->DatabaseName, "Shop");  // as written
    // The script gives no schema, so T is filed under the default one, dbo.
    EXPECT_NE(r->objs->GetTable("dbo.T"), nullptr);
    EXPECT_EQ(r->objs->GetTable("dbo.A"), nullptr);  // DROP changes nothing
}

TEST(MSSQLBatches, StopFlagEndsTheLoopBeforeTheNextBatch) {
    TObjs objs;
    objs.SetDatabaseType(dbMSSQL);
    TMSSQLParser p(&objs);
    int n = 0;
    p.OnAddStatement = [&](TObjectBase*, const std::string&, TStatType, const std::string&, TDbObject, TDbOperation,
                           const std::string&, TStatement*&) {
        // TerminateRunning is the global flag that the parser's loop looks at. Setting it inside
        // the first report stops the run between two batches, not within one.
        if (++n == 1) TerminateRunning = true;
    };
    p.ParseScript(SplitLines("CREATE TABLE A (X int)\nGO\nCREATE TABLE B (X int)\nGO"), &objs);
    // Reset straight after the run and before the checks, since the flag is shared by the whole
    // process and would otherwise stop the parsers of later tests.
    TerminateRunning = false;
    EXPECT_EQ(n, 1);
    // Table A is in the model although the stop came in its own report: a batch is parsed into the
    // model and its remaining effects are kept when the flag is seen.
    EXPECT_NE(objs.GetTable("dbo.A"), nullptr);
    EXPECT_EQ(objs.GetTable("dbo.B"), nullptr);
}

TEST(MSSQLStatements, GeneratedScriptFillsTheModel) {
    // This parse uses the default setting, so plain and bracketed names are folded to upper case,
    // yet lookups such as "dbo.Customer" and "sales.DF_Bill_Kind" still find their objects.
    auto r = Parse(Script());
    EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << Messages(*r->parser);
    TObjs& o = *r->objs;
    TTblData* c = o.GetTable("dbo.Customer");
    ASSERT_NE(c, nullptr);
    // Fatal, because the checks below go by position. Inserting a column in the script shifts each
    // index after it.
    ASSERT_EQ(c->Columns.size(), 8u);
    EXPECT_TRUE(c->Columns[0]->Identity);
    EXPECT_FALSE(c->Columns[0]->Nullable);
    EXPECT_EQ(c->Columns[1]->FieldType, iftNVarChar);
    EXPECT_EQ(c->Columns[1]->CharLength, 50);
    EXPECT_EQ(c->Columns[1]->Collation, "CHINESE_PRC_CI_AS");
    // A length of -1 stands for max; varchar(max) gives the same value in
    // TableColumnAndConstraintForms.
    EXPECT_EQ(c->Columns[2]->CharLength, -1);
    EXPECT_EQ(c->Columns[3]->FieldType, iftVarBinary);
    EXPECT_EQ(c->Columns[4]->Precision, 18);
    EXPECT_EQ(c->Columns[4]->Scale, 4);
    // Expression text keeps its brackets, parentheses and letter case, unlike names, which are
    // folded. The default and check bodies below follow the same rule.
    EXPECT_EQ(c->Columns[5]->Body, "([Rate]*(100))");
    EXPECT_EQ(c->Columns[6]->GetObjName(), "客户");
    // The stored name has a single "]". By the quoting rule tested above it would be written as
    // [A]]B].
    EXPECT_EQ(c->Columns[7]->GetObjName(), "A]B");
    EXPECT_EQ(c->Columns[1]->Description, "客户名称");
    TCtrData* pk = o.GetConstraint("dbo.PK_Customer");
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->CtType, ctPKey);
    EXPECT_TRUE(pk->Clustered);
    EXPECT_EQ(pk->IndexOptions.FillFactor, 90);
    EXPECT_TRUE(pk->IndexOptions.AllowRowLocks);
    EXPECT_TRUE(pk->IndexOptions.AllowPageLocks);
    TCtrData* fk = o.GetConstraint("SALES.FK_Bill_Customer");
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->RefTblName, "CUSTOMER");
    EXPECT_EQ(fk->RefSchema, "DBO");
    EXPECT_EQ(fk->UpdateRule, udaCascade);
    EXPECT_EQ(fk->DeleteRule, udaNull);
    TCtrData* df = o.GetConstraint("sales.DF_Bill_Kind");
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->CtType, ctDefault);
    EXPECT_EQ(df->Body, "('A')");
    TCtrData* ck = o.GetConstraint("sales.CK_Bill_Kind");
    ASSERT_NE(ck, nullptr);
    EXPECT_EQ(ck->Body, "([Kind]='B' OR [Kind]='A')");
    // An index is looked up by schema, table and index name, because SQL Server requires index
    // names to be unique per table, not per schema.
    TIdxData* ix = o.GetIndex("sales.BILL.IX_Bill_Customer");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->Fields, TStrings{"CUSTOMERID"});
    EXPECT_EQ(ix->IncludeCols, TStrings{"KIND"});
    // bodies link what they read and call
    TViwData* v = o.GetView("dbo.vCustomer");
    ASSERT_NE(v, nullptr);
    // Compares pointers, not names: a link has to lead to the very object in this model, so a
    // second object with an equal name would not count.
    auto dependsOn = [](TDbObj* obj, TDbObj* other) {
        for (const auto& d : obj->DependsOn)
            if (d->DependObj == other) return true;
        return false;
    };
    EXPECT_TRUE(dependsOn(v, c));
    EXPECT_TRUE(dependsOn(v, o.GetTable("SALES.BILL")));
    TPrcData* get = o.GetProcedure("dbo.GetCustomer");
    ASSERT_NE(get, nullptr);
    ASSERT_EQ(get->InParams.size(), 2u);
    EXPECT_EQ(get->InParams[1]->ParamType, ioOut);
    EXPECT_TRUE(dependsOn(get, v));
    EXPECT_FALSE(dependsOn(get, o.GetProcedure("dbo.LogCall")));  // a procedure call links nothing
    TTrgData* tr = o.GetTrigger("sales.trBill");
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(tr->Timing, baAfter);
    EXPECT_EQ(tr->OwnName, "BILL");
    EXPECT_FALSE(dependsOn(tr, c));  // nor does the table an UPDATE changes
    // GRANT ... TO a, b gives both grantees; a column grant keeps its columns
    int clerk = 0, boss = 0;
    bool columns = false;
    for (const auto& e : o.Grants) {
        // The collection holds base pointers, and every entry in Grants is taken to be a TGntData.
        auto* g = static_cast<TGntData*>(e.obj.get());
        if (g->Grantee == "CLERK") ++clerk;
        if (g->Grantee == "BOSS") ++boss;
        // The whole list is compared, order included, so NOTE before NAME would not match.
        if (g->Columns == TStrings{"NAME", "NOTE"}) columns = true;
    }
    EXPECT_EQ(clerk, 2);
    EXPECT_EQ(boss, 1);
    EXPECT_TRUE(columns);
}

TEST(MSSQLStatements, TableColumnAndConstraintForms) {
    // The first table uses named, fully written forms; U collects the short and unusual ones:
    // types without a length, defaults with and without parentheses, names in the pattern SQL
    // Server generates, and a foreign key without a column list. The last two tables tell local
    // from global temporary ones.
    auto r = Parse(
        "CREATE TABLE dbo.T (ID int IDENTITY(1,1) NOT NULL, NAME varchar(50) NULL DEFAULT ('x'), "
        "CONSTRAINT PK_T PRIMARY KEY CLUSTERED (ID))\nGO\n"
        "CREATE TABLE U (a int DEFAULT 0, b int DEFAULT ((0)), f1 float, f2 float(10), f3 float(24), f4 float(25), "
        "f5 double precision, v1 varchar, v2 varchar(max), v3 char varying(10), b1 binary, i1 int identity(0,0), "
        "i2 int identity(-5, 2), n int NULL, c1 varchar(5) COLLATE Latin1_General_CI_AS, "
        "CONSTRAINT PK__U__1A2B3C4D PRIMARY KEY (n), CONSTRAINT UQ__U__3213E83F7EFD826D UNIQUE (a), "
        "CONSTRAINT CK__U__a__1A2B3C4D CHECK (a > 0), FOREIGN KEY (b) REFERENCES T, "
        "CONSTRAINT FK_U_T2 FOREIGN KEY (a) REFERENCES T (ID) ON DELETE SET DEFAULT)\nGO\n"
        "CREATE TABLE #t (x int PRIMARY KEY)\nGO\nCREATE TABLE ##g (x int)\nGO\n");
    EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << Messages(*r->parser);
    TObjs& o = *r->objs;
    TTblData* t = o.GetTable("dbo.T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Columns[0]->IdentitySeed, 1);
    EXPECT_EQ(t->Columns[0]->IdentityIncrement, 1);
    // A DEFAULT in a column definition becomes a constraint object of type ctDefault and does not
    // fill DefaultValue. The count of two such objects for table U further down shows where they
    // go.
    EXPECT_TRUE(t->Columns[1]->DefaultValue.empty());
    TTblData* u = o.GetTable("dbo.U");
    ASSERT_NE(u, nullptr);
    struct Col {
        const char* name;
        TDBFieldType type;
        int size, precision;
    };
    // The border for float lies between 24 and 25: float(10) and float(24) become real with
    // precision 0, while float(25), plain float and double precision all become float with
    // precision 53. For varchar no length means 1 and max means -1, whereas binary without a
    // length keeps 0. "char varying(10)" is just another spelling of varchar(10).
    for (const Col& c : {Col{"F1", iftFloat, 0, 53}, Col{"F2", iftReal, 0, 0}, Col{"F3", iftReal, 0, 0},
                         Col{"F4", iftFloat, 0, 53}, Col{"F5", iftFloat, 0, 53}, Col{"V1", iftVarchar, 1, 0},
                         Col{"V2", iftVarchar, -1, 0}, Col{"V3", iftVarchar, 10, 0}, Col{"B1", iftBinary, 0, 0}}) {
        TFldData* f = FindField(u->Columns, c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->FieldType, c.type) << c.name;
        EXPECT_EQ(f->CharLength, c.size) << c.name;
        EXPECT_EQ(f->Precision, c.precision) << c.name;
    }
    // The script says identity(0,0), but the model holds 1 and 1: zeros are replaced by the usual
    // seed and increment. The next column, identity(-5, 2), shows that a signed seed is kept as
    // written.
    EXPECT_EQ(FindField(u->Columns, "I1")->IdentitySeed, 1);
    EXPECT_EQ(FindField(u->Columns, "I1")->IdentityIncrement, 1);
    EXPECT_EQ(FindField(u->Columns, "I2")->IdentitySeed, -5);
    EXPECT_EQ(FindField(u->Columns, "I2")->IdentityIncrement, 2);
    EXPECT_FALSE(FindField(u->Columns, "N")->Nullable);  // a key column is not nullable
    EXPECT_EQ(FindField(u->Columns, "C1")->Collation, "LATIN1_GENERAL_CI_AS");
    int defaults = 0, generated = 0;
    for (const auto& e : o.Constraints) {
        auto* c = static_cast<TCtrData*>(e.obj.get());
        // Table T adds constraints of its own to the same collection, so they are skipped to keep
        // the counts below to U.
        if (c->TblName != "U") continue;
        if (c->CtType == ctDefault) {
            // Both spellings end up in one form: DEFAULT 0 gains a pair of parentheses and DEFAULT
            // ((0)) loses one. Without this, equal defaults would look different when two models
            // are compared.
            EXPECT_EQ(c->Body, "(0)");
            ++defaults;
        }
        // A name in the generated pattern, such as PK__U__1A2B3C4D, is moved to SysName and the
        // object name stays empty, so the constraint counts as unnamed. PK_T or FK_U_T2 do not fit
        // the pattern and keep their names.
        if (!c->SysName.empty()) {
            EXPECT_TRUE(c->GetObjName().empty());
            ++generated;
        }
        // REFERENCES T without columns leaves the list empty; the key of T, here ID, is not filled
        // in.
        if (c->CtType == ctFKey && c->Fields == TStrings{"B"}) { EXPECT_TRUE(c->RefFields.empty()); }
        if (c->CtType == ctFKey && c->Fields == TStrings{"A"}) { EXPECT_EQ(c->DeleteRule, udaDefault); }
    }
    EXPECT_EQ(defaults, 2);
    EXPECT_EQ(generated, 3);  // 8 and 16 hex digits, check keys too
    // The local temporary table #t is read without a message but not kept, while the global ##g is
    // stored like a normal table.
    EXPECT_EQ(o.GetTable("dbo.#T"), nullptr);
    EXPECT_NE(o.GetTable("dbo.##G"), nullptr);
}

TEST(MSSQLStatements, AlterDropRoutinesGrantsAndSystemProcedures) {
    // The batches build on each other, so their order matters. UQ_T is added and then dropped, C2
    // has to exist before a default is bound to it, and rule R and type ssn have to be there
    // before sp_bindrule names them.
    auto r = Parse(
        "CREATE TABLE dbo.T (A int, B varchar(10))\nGO\n"
        "ALTER TABLE dbo.T ADD C2 int NOT NULL\nGO\n"
        "ALTER TABLE dbo.T ALTER COLUMN B nvarchar(40) NOT NULL\nGO\n"
        "ALTER TABLE dbo.T ADD CONSTRAINT UQ_T UNIQUE (A)\nGO\n"
        "ALTER TABLE dbo.T DROP CONSTRAINT UQ_T\nGO\n"
        "ALTER TABLE dbo.T DROP COLUMN A\nGO\n"
        "CREATE PROCEDURE p;2 AS SELECT 1\nGO\n"
        "CREATE FUNCTION f(@a int) RETURNS @t TABLE (x int PRIMARY KEY) AS BEGIN INSERT @t SELECT @a RETURN END\nGO\n"
        "CREATE FUNCTION g() RETURNS TABLE AS RETURN (SELECT * FROM dbo.T)\nGO\n"
        "GRANT ALL PRIVILEGES ON T TO public\nGO\n"
        "GRANT SELECT ON T TO clerk\nGO\nGRANT INSERT ON T TO clerk\nGO\n"
        "DENY DELETE ON T TO clerk\nGO\n"
        "EXEC sp_addtype 'ssn', 'varchar (11)', 'NOT NULL'\nGO\n"
        "CREATE RULE R AS @v > 0\nGO\nEXEC sp_bindrule 'R', 'SSN'\nGO\n"
        "CREATE DEFAULT D0 AS 0\nGO\nEXEC sp_bindefault 'D0', 'T.C2'\nGO\n"
        "EXEC sp_addextendedproperty N'MS_Description', N'Customer name', N'SCHEMA', N'dbo', N'TABLE', N't', "
        "N'COLUMN', N'b'\nGO\n"
        "EXEC sp_addextendedproperty N'MS_Description', N'x', N'schema', N'dbo', N'table', N't'\nGO\n");
    EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << Messages(*r->parser);
    TObjs& o = *r->objs;
    TTblData* t = o.GetTable("dbo.T");
    ASSERT_NE(t, nullptr);
    // Two columns are left: the table starts with A and B, gains C2 and loses A, which moves B to
    // index 0.
    ASSERT_EQ(t->Columns.size(), 2u);
    EXPECT_EQ(t->Columns[0]->GetObjName(), "B");
    EXPECT_EQ(t->Columns[0]->FieldType, iftNVarChar);  // ALTER COLUMN is applied
    EXPECT_EQ(t->Columns[0]->CharLength, 40);
    EXPECT_FALSE(t->Columns[0]->Nullable);
    // The property call names the column as N't' and N'b', so object names given as strings are
    // matched without regard to case.
    EXPECT_EQ(t->Columns[0]->Description, "Customer name");
    EXPECT_TRUE(t->Description.empty());  // level types in lower case name nothing
    EXPECT_EQ(t->Columns[1]->GetObjName(), "C2");
    // sp_bindefault stores the name of the default object here, not its expression. A DEFAULT
    // clause in CREATE TABLE takes the other way and becomes a constraint.
    EXPECT_EQ(t->Columns[1]->DefaultValue, "D0");
    EXPECT_EQ(o.GetConstraint("dbo.UQ_T"), nullptr);  // DROP CONSTRAINT is applied
    // Either key is accepted for a numbered procedure; what has to hold is that the 2 after the
    // semicolon reaches ProcNumber.
    TPrcData* p = o.GetProcedure("dbo.P;2");
    if (!p) p = o.GetProcedure("dbo.P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ProcNumber, 2);
    TPrcData* f = o.GetProcedure("dbo.F");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->InParams.size(), 1u);
    // The table variable in RETURNS @t TABLE counts as one output parameter of table type; its
    // columns are not listed as parameters.
    ASSERT_EQ(f->OutParams.size(), 1u);
    EXPECT_EQ(f->OutParams[0]->FieldType, iftTable);
    EXPECT_EQ(o.Constraints.Count(), 0);  // the return table's key stays out
    TPrcData* g = o.GetProcedure("dbo.G");
    ASSERT_NE(g, nullptr);
    ASSERT_FALSE(g->DependsOn.empty());
    // The single SELECT inside RETURN ( ... ) is read like any query, so the inline function links
    // to T, and to the same object that the lookup returned.
    EXPECT_EQ(g->DependsOn[0]->DependObj, t);
    TGrantPrivilegeSet clerk = 0;
    int grants = 0;
    for (const auto& e : o.Grants) {
        auto* gr = static_cast<TGntData*>(e.obj.get());
        ++grants;
        // The grantee public stays in lower case although clerk in the same script is folded to
        // CLERK.
        if (gr->Grantee == "public") { EXPECT_EQ(gr->Privileges, GntBit(gntAll)); }
        if (gr->Grantee == "CLERK") clerk = gr->Privileges;
    }
    EXPECT_EQ(grants, 2);  // SELECT and INSERT merged; DENY stays out
    // Privileges are a bit set, so the two GRANT statements for one grantee and table join into a
    // single entry with both bits.
    EXPECT_EQ(clerk, GntBit(gntSelect) | GntBit(gntInsert));
    // At least one warning is expected although GetIsErr was false above: warnings are counted
    // apart and do not make the parse fail.
    EXPECT_GE(r->parser->MsgManager.GetWrnCount(), 1);
    TDmnData* ssn = o.GetDomain("dbo.SSN");
    ASSERT_NE(ssn, nullptr);
    // The type text is normalised while it is read: 'varchar (11)' loses its space and goes to
    // upper case.
    EXPECT_EQ(ssn->TypeText, "VARCHAR(11)");
    EXPECT_FALSE(ssn->TypeField->Nullable);
    // Binding a rule to a type stores the rule's name in CheckExpr; the expression itself stays
    // with the rule object, checked below.
    EXPECT_EQ(ssn->TypeField->CheckExpr, "R");
    ASSERT_NE(o.Rules.Find("R"), nullptr);
    EXPECT_EQ(static_cast<TRulData*>(o.Rules.Find("R"))->Value, "@v > 0");
}

// Users and role memberships, as the model script writes them and in the older forms.
TEST(MSSQLStatements, UsersAndRoleMembershipsFillTheModel) {
    // Covers positional arguments, named arguments and a call without EXEC, which Transact-SQL
    // permits for the first statement of a batch. anna gets clerks, then db_datareader, then
    // clerks again; bob gets his role through the third argument of sp_adduser; nobody is not
    // created anywhere. The two grants name different tables, as the second Bill falls under the
    // default schema.
    auto r = Parse(
        "exec sp_addrole N'CLERKS'\nGO\n"
        "exec sp_grantdbaccess @loginame = N'anna', @name_in_db = N'anna'\nGO\n"
        "exec sp_addrolemember N'clerks', N'anna'\nGO\n"
        "exec sp_addrolemember @rolename = 'db_datareader', @membername = 'anna'\nGO\n"
        "exec sp_addrolemember 'clerks', 'anna'\nGO\n"
        "EXEC sp_adduser 'bob_login', 'bob', 'clerks'\nGO\n"
        "sp_addrolemember 'clerks', 'nobody'\nGO\n"
        "GRANT SELECT ON sales.Bill TO clerks\nGO\nGRANT SELECT ON Bill TO clerks\nGO\n");
    EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << Messages(*r->parser);
    TObjs& o = *r->objs;
    // Users share the Roles collection with roles and are told apart by the "User: " prefix in the
    // key. An unknown name gives null, since dynamic_cast passes a null pointer through, and the
    // fatal checks below catch that.
    auto user = [&](const char* n) { return dynamic_cast<TRolData*>(o.Roles.Find(std::string("User: ") + n)); };
    ASSERT_NE(user("ANNA"), nullptr);
    // Memberships are one string, joined with a comma and a space in the order in which they were
    // added.
    EXPECT_EQ(user("ANNA")->RoleOwner, "CLERKS, DB_DATAREADER");  // a repeated membership counts once
    ASSERT_NE(user("BOB"), nullptr);
    EXPECT_EQ(user("BOB")->LoginName, "BOB_LOGIN");
    EXPECT_EQ(user("BOB")->RoleOwner, "CLERKS");
    ASSERT_NE(user("NOBODY"), nullptr);  // a member the script does not make keeps its membership
    EXPECT_EQ(user("NOBODY")->RoleOwner, "CLERKS");
    // the model script writes access and every membership
    TStrings s;
    o.ExtractMetadata(s);
    const std::string text = JoinLines(s);
    // These lines are in the writer's own form, whatever the input looked like: bob came in
    // through sp_adduser but leaves as sp_addrolemember, and the grant on plain Bill is written
    // with DBO.
    for (const char* line : {"exec sp_grantdbaccess @loginame = N'ANNA', @name_in_db = N'ANNA'",
                             "exec sp_addrolemember N'CLERKS', N'ANNA'", "exec sp_addrolemember N'DB_DATAREADER', N'ANNA'",
                             "exec sp_addrolemember N'CLERKS', N'BOB'", "GRANT SELECT ON SALES.BILL TO CLERKS",
                             "GRANT SELECT ON DBO.BILL TO CLERKS"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The role has to be created before a member is added, or the written script would fail when
    // it is run. A missing sp_addrole line fails here too, because find then returns npos, the
    // largest value.
    EXPECT_LT(text.find("sp_addrole N'CLERKS'"), text.find("sp_addrolemember N'CLERKS', N'ANNA'"));
}

// Statements that fill nothing: each form is read to its end (no message), and the
// batch's record keeps the name where the form names one; broken forms are reported.
TEST(MSSQLStatements, StatementTableForms) {
    struct Case {
        std::string script;
        std::string error;  // first message, empty: none
    };
    // An empty error asks that the whole script is read without one; otherwise the first message
    // has to contain the given text. The two sp_bindrule cases show the order of lookup: without
    // rule R the rule is reported, and once an earlier batch has created R, the missing field
    // T.nope is reported. Several cases put PRINT after a statement without a separator, to show
    // that the statement stops where its grammar ends and leaves the next one intact.
    const std::vector<Case> cases = {
        {"SEND ON CONVERSATION @h MESSAGE TYPE [//Order] (@body)", ""},
        {"REVERT WITH COOKIE = @cookie", ""},
        {"RECEIVE TOP (1) message_type_name, message_body FROM dbo.OrderQueue INTO @t WHERE conversation_handle = @h", ""},
        {"DISABLE TRIGGER ALL ON DATABASE", ""},
        {"DISABLE TRIGGER trBill ON ALL SERVER", ""},
        {"(SELECT 1)", ""},
        {"RECONFIGURE WITH OVERRIDE", ""},
        {"SETUSER 'anna' WITH NORESET", ""},
        {"TRUNCATE TABLE dbo.Bill", ""},
        {"SHUTDOWN WITH NOWAIT", ""},
        {"UPDATETEXT dbo.Doc.body @ptr 0 NULL WITH LOG 'x'", ""},
        {"WITH Totals (c, n) AS (SELECT CustomerID, count(*) FROM dbo.Bill GROUP BY CustomerID) SELECT * FROM Totals", ""},
        {"USE Shop", ""},
        {"RAISERROR ('Bad %s', 16, 1, @what) WITH NOWAIT, LOG", ""},
        {"PRINT 'done'", ""},
        {"DUMP TRANSACTION Shop WITH NO_LOG", ""},
        {"CHECKPOINT", ""},
        {"BEGIN TRAN t1 WITH MARK 'm'\nSAVE TRANSACTION s1\nROLLBACK TRAN s1\nCOMMIT WORK", ""},
        {"BEGIN DISTRIBUTED TRANSACTION\nCOMMIT TRANSACTION", ""},
        {"BACKUP DATABASE Shop TO DISK = 'd:\\b.bak', TAPE = '\\\\.\\tape0' WITH FORMAT, INIT, NOREWIND", ""},
        {"BACKUP LOG Shop TO ShopLog WITH NORECOVERY", ""},
        {"BACKUP TRANSACTION Shop WITH TRUNCATE_ONLY", ""},
        {"RESTORE DATABASE Shop FROM DISK = 'd:\\b.bak' WITH REPLACE, MOVE 'a' TO 'd:\\a.mdf'", ""},
        {"DBCC CHECKIDENT ('dbo.Bill', RESEED, 0) WITH NO_INFOMSGS", ""},
        {"READTEXT dbo.Doc.body @ptr 0 10 HOLDLOCK", ""},
        {"END CONVERSATION @h", ""},
        {"WAITFOR DELAY '00:00:01'", ""},
        {"WAITFOR (RECEIVE message_body FROM dbo.OrderQueue), TIMEOUT 500", ""},
        {"DECLARE c CURSOR LOCAL FAST_FORWARD FOR SELECT ID FROM dbo.T FOR READ ONLY\nOPEN c\n"
         "FETCH NEXT FROM c INTO @id\nCLOSE c\nDEALLOCATE c",
         ""},
        {"DECLARE @t TABLE (x int PRIMARY KEY), @n int\nSET @n = 1\nSET NOCOUNT ON\n"
         "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ\nSET IDENTITY_INSERT dbo.T ON",
         ""},
        {"IF @n > 0 PRINT 'a'; ELSE PRINT 'b'\nWHILE @n < 3 BEGIN SET @n = @n + 1 IF @n = 2 BREAK ELSE CONTINUE END", ""},
        {"BEGIN TRY SELECT 1/0 END TRY BEGIN CATCH RETURN END CATCH", ""},
        {"EXEC @rc = dbo.Bills;1 @c = 1, @out OUTPUT", ""},
        {"EXEC dbo.Bills @c = 1, @out OUTPUT", ""},
        {"EXEC dbo.Bills @c = 1", ""},
        {"EXEC dbo.Bills 1, @out OUTPUT", ""},
        {"EXECUTE AS USER = 'anna'", ""},
        {"EXEC sp_configure 'show advanced options', 1", ""},
        // broken forms
        {"BACKUP FOO Shop", "Unknown BACKUP-statement"},
        {"RESTORE FOO Shop", "Unknown RESTORE statement"},
        {"WAITFOR NOW", "Must be: DELAY/TIME / (...)"},
        {"EXECUTE AS NOBODY", "Must be: LOGIN / USER / CALLER"},
        // forms read for their shape: the valid ones, then a broken one for each message
        {"CREATE LOGIN anna WITH PASSWORD = 'x', CHECK_POLICY = OFF, DEFAULT_DATABASE = Shop", ""},
        {"CREATE USER anna FOR LOGIN anna WITH DEFAULT_SCHEMA = sales", ""},
        {"CREATE USER bob WITHOUT LOGIN", ""},
        {"CREATE MESSAGE TYPE [//Order] AUTHORIZATION dbo VALIDATION = WELL_FORMED_XML", ""},
        {"CREATE CONTRACT [//C] ([//Order] SENT BY INITIATOR, [//Reply] SENT BY TARGET)", ""},
        {"CREATE QUEUE dbo.Q WITH STATUS = ON, RETENTION = OFF, ACTIVATION (STATUS = ON, PROCEDURE_NAME = dbo.p, "
         "MAX_QUEUE_READERS = 2, EXECUTE AS SELF)",
         ""},
        {"ALTER CERTIFICATE c WITH ACTIVE FOR BEGIN_DIALOG = ON", ""},
        {"ALTER CERTIFICATE c REMOVE PRIVATE KEY", ""},
        {"SET ANSI_NULLS, QUOTED_IDENTIFIER ON\nSET TRANSACTION ISOLATION LEVEL SNAPSHOT\nSET ROWCOUNT 10", ""},
        {"SELECT a, count(*) FROM dbo.T GROUP BY a WITH ROLLUP", ""},
        {"SELECT a FROM dbo.T WHERE a IS NOT NULL OPTION (MAXDOP 1, OPTIMIZE FOR (@p UNKNOWN))", ""},
        {"SELECT a FROM dbo.T ORDER BY a COMPUTE SUM(a), COUNT(a) BY a", ""},
        {"DISK INIT NAME = 'd', PHYSNAME = 'c:\\d.dat'", ""},
        {"INSERT INTO dbo.T DEFAULT VALUES", ""},
        {"EXEC sp_configure 'show advanced options', 1", ""},
        {"CREATE LOGIN anna PASSWORD = 'x'", "Must be: WITH / FROM"},
        {"CREATE LOGIN anna WITH PASSWORD = 'x', CHECK_POLICY = MAYBE", "Must be: ON / OFF"},
        {"CREATE USER anna FOR ROLE x", "Must be: LOGIN / CERTIFICATE / ASYMMETRIC KEY"},
        {"CREATE MESSAGE TYPE [//Order] VALIDATION = STRICT", "Unknown VALIDATION-option (CREATE MESSAGE TYPE)"},
        {"CREATE CONTRACT [//C] ([//Order] SENT BY NOBODY)", "Must be: INITIATOR / TARGET / ANY"},
        {"CREATE QUEUE dbo.Q WITH STATUS = MAYBE", "Must be: ON / OFF"},
        {"ALTER QUEUE dbo.Q WITH ACTIVATION (STATUS = 1)", "Must be: ON / OFF"},
        {"ALTER CERTIFICATE c WITH SUBJECT = 'x'", "Must be: ACTIVE / PRIVATE"},
        {"ALTER CERTIFICATE c DROP", "Unknown ALTER CERTIFICATE statement"},
        {"SET TRANSACTION ISOLATION LEVEL CHAOS", "Unknown transaction isolation level"},
        {"SET NOCOUNT MAYBE", "Must be: ON / OFF"},
        {"SET ANSI_NULLS 1", "Must be: ON / OFF."},
        {"SET IDENTITY_INSERT dbo.T MAYBE", "Must be: ON / OFF."},
        {"SET 5", "Unknown SET-statement."},
        {"DISK FORMAT NAME = 'd'", "Unknown DISK statement"},
        {"INSERT 5", "Unknown INSERT-statement"},
        {"INSERT INTO dbo.T PRINT 'x'", "Unknown INSERT-statement"},
        {"SELECT * FROM 5", "Unknown <table-source> in FROM-clause"},
        {"SELECT a FROM dbo.T WHERE a IS 5", "Must be: NULL/DISTINCT FROM."},
        {"SELECT a, count(*) FROM dbo.T GROUP BY a WITH TOTALS", "Must be: CUBE / ROLLUP"},
        {"SELECT a FROM dbo.T ORDER BY a COMPUTE MEDIAN(a)", "Unknown aggregate function in COMPUTE-clause"},
        {"SELECT a FROM dbo.T OPTION (WARP 9)", "Unknown <query_hint>"},
        {"BEGIN PRINT 'a'", "Must be: END"},
        {"BEGIN PRINT 'a'; 5 END", "Unknown Statement: "},
        {"IF @a = 1 ELSE PRINT 'x'", "Missing / unknown: DDL-statement: "},
        {"EXEC sp_configure 5", "Must be: <Ident> / <StrVal>"},
        {"EXEC sp_bindrule 'R', 'T.nope'", "Rule not found: R."},
        {"CREATE RULE R AS @v > 0\nGO\nEXEC sp_bindrule 'R', 'T.nope'", "Table field: T.nope not found for rule: R."},
        // the administrative and broker statements by their grammar, then their broken forms
        {"BACKUP DATABASE [Shop] TO URL = 'https://x/b.bak' WITH COMPRESSION, STATS = 10, NAME = N'full'\n"
         "RESTORE DATABASE Shop FROM DISK = N'd:\\b.bak' WITH FILE = 1, NOUNLOAD, STATS = 5\nPRINT 'restored'",
         ""},
        {"DBCC SHRINKFILE (N'Shop_log', 10) WITH NO_INFOMSGS, ALL_ERRORMSGS\nDBCC FREEPROCCACHE\nPRINT 'x'", ""},
        {"WAITFOR DELAY '00:00:01' PRINT 'x'", ""},
        {"END CONVERSATION @h WITH ERROR = 1 DESCRIPTION = 'x'\nEND CONVERSATION @h WITH CLEANUP", ""},
        {"DISABLE TRIGGER dbo.tr1, dbo.tr2 ON dbo.Bill\nENABLE TRIGGER ALL ON ALL SERVER", ""},
        {"BEGIN DIALOG CONVERSATION @h FROM SERVICE [//S] TO SERVICE '//T' ON CONTRACT [//C] WITH ENCRYPTION = OFF\n"
         "BEGIN CONVERSATION TIMER (@h) TIMEOUT = 60",
         ""},
        {"UPDATETEXT dbo.Doc.body @ptr NULL 0 @src\nSETUSER\nTHROW 50001, 'x', 1", ""},
        {"EXEC (N'SELECT ' + @col) AT Remote\n[dbo].[Bills] 1, 2\nDUMP TRANSACTION Shop TO 'd:\\t.dmp' WITH NO_LOG",
         ""},
        {"CREATE STATISTICS st_Bill ON dbo.Bill (CustomerID, Kind) WITH FULLSCAN, NORECOMPUTE\n"
         "CREATE SERVICE [//S] AUTHORIZATION dbo ON QUEUE dbo.Q ([//C], [DEFAULT])\nPRINT 'x'",
         ""},
        {"CREATE SERVICE [//S] ON dbo.Q", "Must be: QUEUE"},
        {"RESTORE HEADERONLY FROM DISK = 'x'", "Unknown RESTORE statement"},
        {"SETUSER 'anna' WITH RESET", "Must be: NORESET"},
        {"SHUTDOWN WITH FORCE", "Must be: NOWAIT"},
        {"RECONFIGURE WITH NOW", "Must be: OVERRIDE"},
        {"DISABLE TRIGGER ALL ON ALL TABLES", "Must be: SERVER"},
        {"SEND ON CONVERSATION @h MESSAGE [//Order] (@b)", "Must be: TYPE"},
        {"BEGIN DIALOG @h FROM SERVICE s TO SERVICE 't' WITH ENCRYPTION = MAYBE", "Must be: ON / OFF"},
        {"BEGIN TRY SELECT 1 END CATCH", "Must be: TRY"},
        {"WAITFOR DELAY PRINT", "Unknown/Invalid factor in expression (PRINT)"},
        {"SAVE s1", "Missing: "},
    };
    for (const auto& c : cases) {
        auto r = Parse(c.script + "\nGO\n");
        if (c.error.empty()) {
            EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << c.script << "\n" << Messages(*r->parser);
        } else {
            const auto& m = r->parser->MsgManager.Messages();
            // Compares by substring and with the first message alone, since one broken form can
            // draw further messages after it. The emptiness test comes first so that m[0] is not
            // read from an empty list.
            EXPECT_TRUE(!m.empty() && m[0].MsgText.find(c.error) != std::string::npos)
                << c.script << "\n" << Messages(*r->parser);
        }
        // Holds for broken forms as well: neither these nor the valid ones may leave a table,
        // procedure or view behind. DECLARE @t TABLE, for one, has a table definition but
        // describes a variable.
        EXPECT_EQ(r->objs->Tables.Count() + r->objs->Procedures.Count() + r->objs->Views.Count(), 0) << c.script;
    }
    // RESTORE names its database in the batch record
    auto r = Parse("RESTORE LOG 'Shop' FROM ShopLog\nGO\n");
    ASSERT_FALSE(r->batches.empty());
    // The name is accepted as a quoted string here, and upper-casing it makes the check
    // independent of how the record spells it.
    EXPECT_EQ(UpperCase(r->batches[0].name), "SHOP");
}

TEST(MSSQLStatements, MessagesCarryLineAndColumn) {
    struct Case {
        std::string script, message;
        int line;
    };
    const std::vector<Case> cases = {
        {"CREATE TABLE T (A int)\nGO\nCREATE FOO X\nGO", "Unknown CREATE-statement: FOO", 3},
        {"SELECT 1\nGO\nALTER TABLE T FROB\n", "Unknown ALTER TABLE statement.", 3},
        {"CREATE TABLE T (A int CONSTRAINT C1 PRIMARY KEY WITH (FOO = ON))", "Unknown WITH-option for index-keys", 1},
        {"\n\nEXEC sp_bindrule 'nope', 'T.A'", "Rule not found: nope.", 3},
        {"CREATE TABLE T (A varchar(x))", "Unknown data-length", 1},
    };
    for (const auto& c : cases) {
        auto r = Parse(c.script);
        ASSERT_TRUE(r->parser->MsgManager.GetIsErr()) << c.script;
        const auto& m = r->parser->MsgManager.Messages()[0];
        EXPECT_EQ(m.MsgText, c.message) << c.script;
        EXPECT_EQ(m.PosY, c.line) << c.script;
        // The exact column is left open; the check asks just that one was recorded.
        EXPECT_GT(m.PosX, 0) << c.script;
        ASSERT_FALSE(r->errors.empty());
        // The callback text is built separately from the stored message and has the position
        // inside it, so the line number has to agree in both places.
        EXPECT_NE(r->errors[0].find("Line:" + std::to_string(c.line)), std::string::npos) << r->errors[0];
    }
}

TEST(MSSQLFaults, DeepNestingIsReportedNotCrashed) {
    // Three shapes of depth: 100000 parentheses that are never closed, 50001 nested IF statements,
    // and 300 balanced parentheses around a 1. The last one is well formed, so the limit for
    // parentheses lies at or below 300 and is not a by-product of broken input. A parser that
    // recursed without a limit could exhaust the call stack on the first two.
    for (const std::string& s : {"SELECT " + std::string(100000, '('),
                                 "IF 1=1 " + [] { std::string r; for (int i = 0; i < 50000; ++i) r += "IF 1=1 "; return r; }() + "SELECT 1",
                                 "SELECT " + std::string(300, '(') + "1" + std::string(300, ')')}) {
        auto r = Parse(s);
        ASSERT_TRUE(r->parser->MsgManager.GetIsErr());
        // Searches all messages, because others may stand next to the one about depth.
        EXPECT_NE(Messages(*r->parser).find("Nested too deeply"), std::string::npos);
    }
}

TEST(MSSQLFaults, PasswordsAreMaskedInBatchRecords) {
    auto r = Parse("CREATE LOGIN [shop] WITH PASSWORD = N'S3cret!x', CHECK_POLICY = OFF\nGO\n"
                   "EXEC sp_addlogin 'clerk', 'pw''1'\nGO\nEXEC sp_password @old = 'a1', @new = 'b2', @loginame = 'x'\nGO\n");
    // One entry per batch is needed before the three are compared by index.
    ASSERT_EQ(r->masked.size(), 3u);
    // The literal is replaced as a whole, with its N prefix, and the mask is five stars whatever
    // the length, so it does not show how long the password was. Options after it stay readable.
    EXPECT_EQ(r->masked[0], "CREATE LOGIN [shop] WITH PASSWORD = '*****', CHECK_POLICY = OFF");
    // In 'pw''1' the doubled apostrophe belongs to the literal; stopping at it would leave the
    // tail of the password visible. The login name before it is not masked.
    EXPECT_EQ(r->masked[1], "EXEC sp_addlogin 'clerk', '*****'");
    // Which arguments are secret is decided by name here: @old and @new are hidden, @loginame is
    // not.
    EXPECT_EQ(r->masked[2], "EXEC sp_password @old = '*****', @new = '*****', @loginame = 'x'");
    // the real text still reaches the executor
    EXPECT_NE(r->batches[0].text.find("S3cret!x"), std::string::npos);
    // The log lines are a second way out for script text, so they are searched too.
    for (const auto& l : r->logs) EXPECT_EQ(l.find("S3cret"), std::string::npos) << l;
}

TEST(MSSQLParser, CatalogueTextsReadIntoTheirObjects) {
    TObjs objs;
    objs.SetDatabaseType(dbMSSQL);
    // The objects are built by hand here, with their SQL text already in them, instead of coming
    // from a script. AddObj takes ownership through the move, and the raw pointers it returns stay
    // usable as long as the model lives.
    auto t = std::make_unique<TTblData>(&objs);
    t->SetObjName("T");
    t->SetSchema("dbo");
    t->AddField("A");
    objs.AddObj(std::move(t));
    auto v = std::make_unique<TViwData>(&objs);
    v->SetObjName("V");
    v->SetSchema("dbo");
    v->Source = "CREATE VIEW dbo.V AS SELECT A FROM dbo.T";
    TDbObj* view = objs.AddObj(std::move(v));
    auto idx = std::make_unique<TIdxData>(&objs);
    idx->SetObjName("IX");
    // The whole column list arrives as one string. Parsing has to split it into A and B and take
    // off the brackets and the DESC.
    idx->Fields = {"[A] DESC, [B]"};
    TIdxData* ix = static_cast<TIdxData*>(objs.AddObj(std::move(idx)));
    TMSSQLParser p(&objs);
    p.QuotedIdentifier = true;
    p.ParseObjText(view);
    p.ParseObjText(ix);
    // Links are resolved in a step of their own, after the texts have been read. Tests that go
    // through ParseScript find their links without making this call.
    p.Link_Depend();
    EXPECT_FALSE(p.MsgManager.GetIsErr()) << Messages(p);
    // Body is the part after AS, while Source holds the full CREATE statement.
    EXPECT_EQ(view->Body, "SELECT A FROM dbo.T");
    ASSERT_EQ(view->DependsOn.size(), 1u);
    // Reading the text fills the view that is already there; adding a second one for the CREATE
    // VIEW inside it would make this 2.
    EXPECT_EQ(objs.Views.Count(), 1);
    EXPECT_EQ(ix->Fields, (TStrings{"A", "B"}));
}

TEST(MSSQLParser, WrittenModelReadsBackToTheSameScript) {
    auto first = Parse(Script());
    ASSERT_FALSE(first->parser->MsgManager.GetIsErr()) << Messages(*first->parser);
    TStrings s1;
    first->objs->ExtractMetadata(s1);
    // The second model is read from the written text, not from the original script. What is
    // compared is thus whether writing is stable, not whether it repeats the input's spelling.
    auto second = Parse(JoinLines(s1));
    EXPECT_FALSE(second->parser->MsgManager.GetIsErr()) << Messages(*second->parser) << JoinLines(s1);
    TStrings s2;
    second->objs->ExtractMetadata(s2);
    EXPECT_EQ(JoinLines(s1), JoinLines(s2));
    // The counts catch what equal texts cannot: an object that the writer leaves out is absent
    // from both texts, but it would be in the first model and not in the second.
    EXPECT_EQ(first->objs->Tables.Count(), second->objs->Tables.Count());
    EXPECT_EQ(first->objs->Constraints.Count(), second->objs->Constraints.Count());
    EXPECT_EQ(first->objs->Procedures.Count(), second->objs->Procedures.Count());

    // the comparer sees no difference between the two models, and all of one against nothing
    auto changes = [](std::unique_ptr<TObjs> m, std::unique_ptr<TObjs> t) {
        TCustomDBStructure master, target;
        master.Objs = std::move(m);
        target.Objs = std::move(t);
        TDBComparer cmp;
        cmp.SetDBMaster(&master);
        cmp.SetDBTarget(&target);
        cmp.DatabaseType = dbMSSQL;
        TSQLExec exec;
        cmp.SetSQLExec(&exec);
        cmp.CompareDatabases();
        std::string r;
        for (const auto& st : exec.Statements)
            if (st->StatType != stComment) r += st->Text() + "\n";
        return r;
    };
    // Has to come after the checks on the counts, since both models are moved away here and
    // first->objs and second->objs are null afterwards.
    EXPECT_EQ(changes(std::move(first->objs), std::move(second->objs)), "");
    auto empty = std::make_unique<TObjs>();
    empty->SetDatabaseType(dbMSSQL);
    // The script is parsed anew because the earlier model is gone. With everything in the master
    // and an empty target, the result has to create the tables; this also shows that the empty
    // result above does not come from a comparer that reports nothing at all.
    const std::string all = changes(std::move(Parse(Script())->objs), std::move(empty));
    EXPECT_NE(all.find("CREATE TABLE"), std::string::npos) << all;
}

namespace {
// A database as SQL Server Management Studio scripts it.
const char* const kSsmsScript = R"(USE [Shop]
GO
/****** Object:  Table [dbo].[Orders]    Script Date: 2026-12-14 10:00:00 ******/
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE TABLE [dbo].[Orders](
	[OrderID] [int] IDENTITY(1,1) NOT NULL,
	[CustomerName] [nvarchar](50) NULL,
	[OrderDate] [datetime] NOT NULL,
	[Amount] [decimal](18, 2) NULL,
 CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED 
(
	[OrderID] ASC
)WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON, OPTIMIZE_FOR_SEQUENTIAL_KEY = OFF) ON [PRIMARY]
) ON [PRIMARY]
GO
SET ANSI_PADDING ON
GO
/****** Object:  Index [IX_Orders_OrderDate] ******/
CREATE NONCLUSTERED INDEX [IX_Orders_OrderDate] ON [dbo].[Orders]
(
	[OrderDate] DESC,
	[CustomerName] ASC
)WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, SORT_IN_TEMPDB = OFF, DROP_EXISTING = OFF, ONLINE = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON, OPTIMIZE_FOR_SEQUENTIAL_KEY = OFF) ON [PRIMARY]
GO
ALTER TABLE [dbo].[Orders] ADD  CONSTRAINT [DF_Orders_OrderDate]  DEFAULT (getdate()) FOR [OrderDate]
GO
ALTER TABLE [dbo].[Orders]  WITH CHECK ADD  CONSTRAINT [CK_Orders_Amount] CHECK  (([Amount]>=(0)))
GO
ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT [CK_Orders_Amount]
GO
/****** Object:  View [dbo].[BigOrders] ******/
CREATE VIEW [dbo].[BigOrders]
AS
SELECT o.[OrderID], o.[Amount] FROM [dbo].[Orders] o WHERE o.[Amount] > 100
GO
/****** Object:  StoredProcedure [dbo].[AddOrder] ******/
CREATE PROCEDURE [dbo].[AddOrder] @Name nvarchar(50), @Amount decimal(18,2)
AS
BEGIN
	SET NOCOUNT ON;
	INSERT INTO [dbo].[Orders] ([CustomerName], [OrderDate], [Amount]) VALUES (@Name, GETDATE(), @Amount)
END
GO
)";
}  // namespace

TEST(MSSQLParser, SsmsScriptReadsWritesAndReadsBackEqual) {
    // names are upper-cased in the model unless case matters; then bracketed names keep theirs
    for (const bool caseSensitive : {false, true}) {
        // Gives the spelling expected in the model: dbo.Orders when case matters, DBO.ORDERS when
        // it does not.
        auto name = [&](const std::string& n) { return caseSensitive ? n : UpperCase(n); };
        auto first = Parse(kSsmsScript, caseSensitive);
        EXPECT_FALSE(first->parser->MsgManager.GetIsErr()) << Messages(*first->parser);
        TObjs& o = *first->objs;
        TTblData* t = o.GetTable(name("dbo.Orders"));
        ASSERT_NE(t, nullptr) << caseSensitive;
        EXPECT_EQ(t->GetObjName(), name("Orders"));
        EXPECT_EQ(t->Columns[2]->GetObjName(), name("OrderDate"));
        ASSERT_EQ(o.Views.Count(), 1);
        EXPECT_EQ(o.Views[0]->GetObjName(), name("BigOrders"));
        ASSERT_EQ(o.Procedures.Count(), 1);
        EXPECT_EQ(o.Procedures[0]->GetObjName(), name("AddOrder"));
        ASSERT_EQ(o.Indices.Count(), 1);
        EXPECT_EQ(o.Indices[0]->GetObjName(), name("IX_Orders_OrderDate"));

        TStrings s1;
        o.ExtractMetadata(s1);
        const std::string written = JoinLines(s1);
        // DESC is written out but ASC is dropped, being the default: [CustomerName] ASC leaves as
        // the bare name.
        EXPECT_NE(written.find("(" + name("OrderDate") + " DESC, " + name("CustomerName") + ")"), std::string::npos)
            << written;
        // No brackets are expected, although the input has them throughout, because none of these
        // names needs them under the quoting rule.
        EXPECT_NE(written.find("CREATE TABLE " + name("dbo.Orders") + "(" + name("OrderID")), std::string::npos)
            << written;

        // The same case setting is used for the second read. With folding switched on for a
        // case-sensitive text, names would come back in upper case and the texts would differ.
        auto second = Parse(written, caseSensitive);
        EXPECT_FALSE(second->parser->MsgManager.GetIsErr()) << Messages(*second->parser) << written;
        TStrings s2;
        second->objs->ExtractMetadata(s2);
        EXPECT_EQ(written, JoinLines(s2));
    }
}

TEST(MSSQLGrammar, ExpressionsQueriesAndDataChangesByTheirGrammar) {
    struct Case {
        std::string script;
        std::string error;  // first message, empty: none
    };
    // Valid forms come first, then broken ones with the message they have to give. Messages about
    // expressions name the offending token in angle brackets, so "1 + )" reports <)>. The last
    // group shows that check, rule, default and index filter texts are parsed as expressions: "a >
    // )" is an error, not text copied up to the closing parenthesis.
    const std::vector<Case> cases = {
        {"SELECT COUNT(*) FROM T", ""},
        {"SELECT t.* FROM T t", ""},
        {"SELECT TOP 10 PERCENT WITH TIES * FROM T ORDER BY X", ""},
        {"SELECT a.x, b.* FROM t1 a LEFT OUTER JOIN t2 b ON a.id = b.id WHERE a.x IN (SELECT y FROM t3) ORDER BY 1 DESC",
         ""},
        {"SELECT a.x FROM t1 a, t2 b WHERE a.id *= b.id", ""},
        {"SELECT * FROM T OPTION (MERGE JOIN, MAXDOP 2)", ""},
        {"SELECT CAST(x AS decimal(18, 2)), CONVERT(varchar(10), d, 120), CASE WHEN a IS NULL THEN 0 ELSE 1 END "
         "FROM T WITH (NOLOCK) WHERE NOT a BETWEEN 1 AND 2 AND b NOT LIKE 'x%' ESCAPE '!' OR EXISTS (SELECT 1)",
         ""},
        {"SELECT ROW_NUMBER() OVER (ORDER BY a), COALESCE(a, b, 0), NULLIF(a, 0), -a * ~b % 3 | 1 FROM T", ""},
        {"SELECT a FROM T UNION ALL SELECT b FROM U EXCEPT SELECT c FROM V", ""},
        {"SELECT x FROM t CROSS APPLY dbo.F(t.id) f OUTER APPLY (SELECT 1 AS one) o", ""},
        {"INSERT INTO T (a, b) VALUES (1, 'x'), (2, 'y')", ""},
        {"INSERT T SELECT a FROM U", ""},
        {"INSERT INTO T EXEC dbo.P 1", ""},
        {"UPDATE T SET a = a + 1, b = DEFAULT FROM T JOIN U ON U.id = T.id WHERE U.x = 1", ""},
        {"UPDATE STATISTICS dbo.T WITH FULLSCAN", ""},
        {"DELETE FROM T WHERE a IS NOT NULL", ""},
        {"DECLARE c CURSOR FOR SELECT a FROM T FOR UPDATE OF a", ""},
        {"DECLARE @x int = 5, @y varchar(10)", ""},
        {"RAISERROR 50001 'old form'", ""},
        {"IF @x = 1 PRINT 'a' ELSE PRINT 'b'", ""},
        {"RETURN", ""},
        {"FETCH ABSOLUTE 2 FROM GLOBAL c INTO @a, @b", ""},
        // messages
        {"SELECT 1 + ) FROM T", "Unknown/Invalid factor in expression (<)>)"},
        {"SELECT a FROM T WHERE a = ,", "Unknown/Invalid factor in expression (<,>)"},
        {"RAISERROR ('x', 16, ;)", "RaisError loop"},
        {"DECLARE c CURSOR FOR SELECT a FROM T FOR DELETE", "Must be: READ ONLY / UPDATE"},
        {"DECLARE c CURSOR FOR SELECT a FROM T FOR READ WRITE", "Must be: READ ONLY / UPDATE"},
        {"SELECT a FROM T OPTION (FOO)", "Unknown <query_hint>"},
        {"SELECT a FROM T WHERE a IS NULL = 1", "Invalid expression: a comparison cannot follow IS NULL"},
        {"KILL 55", "Unknown statement: KILL"},
        // check, rule and default texts are expressions
        {"CREATE TABLE C (a int CHECK (a IN (1, 2) AND len(a) > 0), b int DEFAULT (0))", ""},
        {"CREATE INDEX IX_C ON C (a DESC) WHERE a IS NOT NULL AND b > 0 WITH (FILLFACTOR = 90)", ""},
        {"CREATE TABLE C (a int CHECK (a > ))", "Unknown/Invalid factor in expression (<)>)"},
        {"CREATE RULE R AS @v BETWEEN 1 AND", "Unknown/Invalid factor in expression"},
        {"CREATE DEFAULT D AS 1 + *", "Unknown/Invalid factor in expression (<*>)"},
    };
    for (const auto& c : cases) {
        // A second batch follows each case to test recovery. After an error the parser has to pick
        // up again at the next GO.
        auto r = Parse(c.script + "\nGO\nCREATE TABLE AFTER_IT (a int)\nGO\n");
        if (c.error.empty()) {
            EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << c.script << "\n" << Messages(*r->parser);
        } else {
            const auto& m = r->parser->MsgManager.Messages();
            EXPECT_TRUE(!m.empty() && m[0].MsgText.find(c.error) != std::string::npos)
                << c.script << "\n" << Messages(*r->parser);
        }
        // Checked for valid and broken cases alike: a bad statement may cost its own batch but not
        // the one after it.
        EXPECT_NE(r->objs->GetTable("dbo.AFTER_IT"), nullptr) << c.script;
    }
}

TEST(MSSQLGrammar, BodiesLinkWhatTheyReadNotWhatTheyChangeOrCall) {
    // The tables, the function and Q are created before the bodies that mention them. The routines
    // then each isolate one use: reading, calling a function in a query, changing data, deleting,
    // and administrative statements.
    auto r = Parse("CREATE TABLE A (ID int)\nGO\nCREATE TABLE B (ID int)\nGO\nCREATE TABLE T (X int)\nGO\n"
                   "CREATE FUNCTION dbo.F (@a int) RETURNS int AS BEGIN RETURN @a END\nGO\n"
                   "CREATE PROCEDURE Q AS SELECT 1\nGO\n"
                   "CREATE VIEW V AS SELECT a.ID FROM dbo.A a JOIN dbo.B b ON a.ID = b.ID\nGO\n"
                   "CREATE PROCEDURE P AS SELECT dbo.F(1) FROM T\nGO\n"
                   "CREATE PROCEDURE W AS\nINSERT INTO T VALUES (1)\nUPDATE T SET X = 1\nEXEC Q\nGO\n"
                   "CREATE PROCEDURE D AS DELETE FROM T\nGO\n"
                   "CREATE PROCEDURE N AS\nQ\nEXECUTE dbo.Q\nBACKUP DATABASE Shop TO DISK = 'x'\n"
                   "DISABLE TRIGGER ALL ON T\nRECEIVE * FROM T\nGO\n");
    ASSERT_FALSE(r->parser->MsgManager.GetIsErr()) << Messages(*r->parser);
    TObjs& o = *r->objs;
    // Names are sorted so that the expected lists do not depend on the order in which the links
    // were found.
    auto links = [&](TDbObj* from) {
        std::vector<std::string> names;
        for (const auto& d : from->DependsOn) names.push_back(d->DependObj->GetObjName());
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(links(o.GetView("dbo.V")), (std::vector<std::string>{"A", "B"}));
    // A function called inside a query is linked together with the table it is selected from,
    // unlike a procedure started with EXEC.
    EXPECT_EQ(links(o.GetProcedure("dbo.P")), (std::vector<std::string>{"F", "T"}));
    // W inserts into T, updates T and executes Q, and none of the three makes a link.
    EXPECT_EQ(links(o.GetProcedure("dbo.W")), std::vector<std::string>{});
    // DELETE FROM T does link its table, which sets it apart from INSERT and UPDATE.
    EXPECT_EQ(links(o.GetProcedure("dbo.D")), (std::vector<std::string>{"T"}));
    // N mentions Q with and without EXECUTE and names T in DISABLE TRIGGER and in RECEIVE ...
    // FROM, yet ends with no link; a FROM in RECEIVE is not treated like one in a query.
    EXPECT_EQ(links(o.GetProcedure("dbo.N")), std::vector<std::string>{});
    // HasSelect tells a procedure that runs a SELECT from one that just changes data and calls
    // others.
    EXPECT_TRUE(o.GetProcedure("dbo.P")->HasSelect);
    EXPECT_FALSE(o.GetProcedure("dbo.W")->HasSelect);
}

TEST(MSSQLGrammar, MaintenanceScriptReadsWithoutMessages) {
    auto r = Parse(test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/mssql/statements.sql"));
    // Stricter than GetIsErr: the message list has to be empty.
    EXPECT_EQ(r->parser->MsgManager.Messages().size(), 0u) << Messages(*r->parser);
    TObjs& o = *r->objs;
    ASSERT_NE(o.GetProcedure("dbo.ReadQueue"), nullptr);
    EXPECT_TRUE(o.GetProcedure("dbo.ReadQueue")->DependsOn.empty());  // calls and the queue make no link
    ASSERT_NE(o.GetIndex("dbo.STOCK.IX_Stock"), nullptr);
    ASSERT_NE(o.GetIndex("dbo.STOCK.IX_Stock")->FieldObj(0), nullptr);
    EXPECT_EQ(o.GetIndex("dbo.STOCK.IX_Stock")->FieldObj(0)->SortOrder, 2);
    bool check = false;
    for (const auto& e : o.Constraints)
        if (auto* c = static_cast<TCtrData*>(e.obj.get()); c->CtType == ctCheck)
            check = c->Body == "(ID > 0 AND ID IN (SELECT 1))";
    EXPECT_TRUE(check);
    // The check below goes by position, so RESTORE has to stay in the second batch of the script.
    ASSERT_GE(r->batches.size(), 2u);
    EXPECT_EQ(UpperCase(r->batches[1].name), "SHOP");  // RESTORE names its batch
}
