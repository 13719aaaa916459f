// Sybase ASE parser: batches, quoting, the documented DDL forms, owner-less
// keys, masked passwords and a write-and-read-again round trip.
#include <gtest/gtest.h>

#include "dbcASAParser.h"
#include "dbcASEOptions.h"
#include "dbcASEParser.h"
#include "dbcDBComparer.h"
#include "dbcSQL_Exec.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Parse turns a script into a TObjs model and keeps what the parser reports through its callbacks:
// statements as Batch records, errors and log lines. The tests then examine the model, those
// lists, or the parser's messages with their positions. Scripts with a deliberate fault are often
// followed by a harmless table, whose presence in the model shows that parsing went on. The round
// trip writes a model, parses the result and compares both scripts and models, so it relies on
// parser, writer and comparer together.
struct Batch {
    std::string text, masked, name;
    TDbObject kind;
    TDbOperation op;
};

// objs is declared before parser because the parser is built on a raw pointer to it and must be
// destroyed first. A test may move objs out once parsing is done, but the parser must not parse
// again after that.
struct Parsed {
    std::unique_ptr<TObjs> objs = std::make_unique<TObjs>();
    std::unique_ptr<TASEParser> parser;
    std::vector<Batch> batches;
    std::vector<std::string> errors, logs;
};

// Names are folded to upper case by default, so "create table t" is recorded as T. The case option
// is set before parsing starts because names are keyed while they are read.
std::unique_ptr<Parsed> Parse(const std::string& script, bool caseSensitive = false) {
    auto r = std::make_unique<Parsed>();
    r->objs->SetDatabaseType(dbSybaseASE);
    ASEOptions(r->objs->ServerOptions).ASECompareOptions->CaseSensitiveIdentifiers = caseSensitive;
    r->parser = std::make_unique<TASEParser>(r->objs.get());
    // The callbacks capture this raw pointer and not r, which is a local moved out on return; the
    // heap object keeps its address, so the callbacks stay valid for the caller.
    Parsed* pr = r.get();
    r->parser->ScriptFileName = "t.sql";
    r->parser->OnErrorMessage = [pr](TObjectBase*, const std::string& t) { pr->errors.push_back(t); };
    r->parser->OnLogNextLine = [pr](TObjectBase*, const std::string& t) { pr->logs.push_back(t); };
    r->parser->OnAddStatement = [pr](TObjectBase* s, const std::string& text, TStatType, const std::string& name,
                                     TDbObject kind, TDbOperation op, const std::string&, TStatement*&) {
        auto* p = static_cast<TASEParser*>(s);
        // Masking happens inside the callback because BatchSecrets is read from the parser while
        // this batch is being reported. Raw and masked text are both kept so that a test can
        // compare them.
        pr->batches.push_back({text, TMSSQLParser::MaskSecrets(text, p->BatchSecrets), name, kind, op});
    };
    r->parser->ParseScript(SplitLines(script), r->objs.get());
    return r;
}

std::string Messages(const TCustomParser& p) {
    std::string r;
    for (const auto& m : p.MsgManager.Messages())
        r += m.MsgText + " @" + std::to_string(m.PosY) + ":" + std::to_string(m.PosX) + "\n";
    return r;
}

std::string Script() {
    return test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/ase/shop.sql");
}

}  // namespace

TEST(ASEParser, DocumentedScriptFillsTheModel) {
    auto r = Parse(Script());
    EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << Messages(*r->parser);
    TObjs& o = *r->objs;
    TTblData* c = o.GetTable("CUSTOMER");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetSchema(), "DBO");
    ASSERT_EQ(c->Columns.size(), 9u);
    EXPECT_TRUE(c->Columns[0]->Identity);
    EXPECT_FALSE(c->Columns[0]->Nullable);
    EXPECT_EQ(c->Columns[1]->CharLength, 40);
    EXPECT_EQ(c->Columns[1]->DefaultValue, "'x'");  // a column default is the column's value
    EXPECT_EQ(c->Columns[3]->DefaultValue, "0");
    EXPECT_EQ(c->Columns[2]->FieldType, iftDomain);
    EXPECT_EQ(c->Columns[2]->DomainName, "SSN");
    EXPECT_EQ(c->Columns[3]->CheckExpr, "R_POS");
    EXPECT_EQ(c->Columns[5]->FieldType, iftFloat);
    EXPECT_EQ(c->Columns[5]->Precision, 53);
    EXPECT_EQ(c->Columns[8]->GetObjName(), "客户");
    EXPECT_EQ(c->TableSpaceName, "SEG1");
    // a line starting with GOODS_ID is a column, not a batch end
    TTblData* b = o.GetTable("bill");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Columns.size(), 3u);
    EXPECT_EQ(b->Columns[2]->GetObjName(), "GOODS_ID");
    int fks = 0, checks = 0;
    for (const auto& e : o.Constraints) {
        auto* k = static_cast<TCtrData*>(e.obj.get());
        // Constraints holds the keys of all tables in one list, so the counts are narrowed to
        // BILL.
        if (k->CtType == ctFKey && k->TblName == "BILL") ++fks;
        if (k->CtType == ctCheck && k->TblName == "BILL") ++checks;
    }
    EXPECT_EQ(fks, 1);
    EXPECT_EQ(checks, 1);
    // Indexes are looked up by table and index name because ASE requires an index name to be
    // unique just within its table.
    TIdxData* ix = o.GetIndex("CUSTOMER.IX_NAME");
    ASSERT_NE(ix, nullptr);
    EXPECT_TRUE(ix->Unique);
    EXPECT_FALSE(ix->Clustered);
    EXPECT_NE(o.GetView("V_CUSTOMER"), nullptr);
    // The owner in the lookup does not matter: objects are keyed without it.
    TPrcData* p = o.GetProcedure("dbo.P_BILL");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->InParams.size(), 2u);
    TTrgData* t = o.GetTrigger("T_BILL");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->OwnName, "BILL");
    EXPECT_NE(o.GetDomain("SSN"), nullptr);
    EXPECT_NE(o.GetDomain("MONEY2"), nullptr);
    EXPECT_NE(o.GetLogin("CLERK1"), nullptr);
    TRolData* u = o.GetUser("CLERK");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->LoginName, "CLERK1");
    EXPECT_NE(o.GetRole("SALES_ROLE"), nullptr);
    // one grant for each grantee, the column kept
    int grants = 0;
    for (const auto& e : o.Grants) {
        auto* g = static_cast<TGntData*>(e.obj.get());
        ++grants;
        if (g->GrantObjName == "CUSTOMER") {
            EXPECT_TRUE(g->Grantee == "CLERK" || g->Grantee == "SALES_ROLE") << g->Grantee;
        }
    }
    // A lower bound, so the script can gain grants without breaking the test.
    EXPECT_GE(grants, 3);
}

TEST(ASEParser, QuotingAndReservedWords) {
    // Plain names that are not reserved stay bare, so Orders is unchanged while Order gets
    // brackets. A leading @, a blank, a quote or a non-ASCII letter also calls for brackets. A
    // leading # marks a temporary table and stays bare, and the empty name and <name> pass through
    // unchanged.
    struct Case {
        const char* name;
        const char* quoted;
    } cases[] = {{"Orders", "Orders"}, {"Order", "[Order]"}, {"Dummy", "[Dummy]"}, {"@p", "[@p]"},
                 {"my table", "[my table]"}, {"O'Brien", "[O'Brien]"}, {"a\"b", "[a\"b]"},
                 {"客户", "[客户]"}, {"#tmp", "#tmp"}, {"", ""}, {"<name>", "<name>"}};
    for (const auto& c : cases) EXPECT_EQ(ASEQuoteIdent(c.name), c.quoted) << c.name;
    // syIdent is the answer for a word that is not reserved, so the two checks cover both
    // outcomes.
    EXPECT_NE(ASESymbolByResWord("select"), syIdent);
    EXPECT_EQ(ASESymbolByResWord("orders"), syIdent);
    // no escape exists for "]" inside brackets: refused with the name
    try {
        ASEQuoteIdent("a]b");
        ADD_FAILURE() << "a]b was written";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("a]b"), std::string::npos);
    }
}

TEST(ASEParser, BatchesEndOnlyAtTheWordGo) {
    // Four batches come out of this. "GOODS int)" and "GOTO_X:" merely begin with the two letters
    // and stay in their batch, while the indented upper-case GO and the bracketed [go] both end
    // one. The last batch has no go and is closed by the end of the script. Lines inside a batch
    // are joined with a carriage return and line feed, although the input had plain line feeds.
    auto r = Parse("create table t (a int,\nGOODS int)\ngo\nselect 1\n  GO\nselect 2\n[go]\nselect 3\nGOTO_X:\nselect 4");
    EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << Messages(*r->parser);
    ASSERT_EQ(r->batches.size(), 4u);
    EXPECT_EQ(r->batches[0].kind, dboTable);
    EXPECT_EQ(r->batches[0].name, "T");
    EXPECT_EQ(r->batches[1].text, "select 1");
    EXPECT_EQ(r->batches[2].text, "select 2");
    EXPECT_EQ(r->batches[3].text, "select 3\r\nGOTO_X:\r\nselect 4");
    ASSERT_NE(r->objs->GetTable("T"), nullptr);
    EXPECT_EQ(r->objs->GetTable("T")->Columns.size(), 2u);
    // a procedure called by name keeps its first argument and its batch end
    auto calls = Parse("p_one 1, 'a'\ngo\np_two\ngo\nselect 1\ngo");
    EXPECT_FALSE(calls->parser->MsgManager.GetIsErr()) << Messages(*calls->parser);
    ASSERT_EQ(calls->batches.size(), 3u);
    EXPECT_EQ(calls->batches[0].text, "p_one 1, 'a'");
    EXPECT_EQ(calls->batches[1].text, "p_two");
}

TEST(ASEParser, NamesKeyedWithoutOwnerAndCase) {
    // dbo.MyView, MYVIEW and bob.myview all come down to the key MYVIEW, so the view finds its
    // table and the second table cannot be added beside the first.
    auto r = Parse("create table dbo.MyView (a int)\ngo\ncreate view v as select a from MYVIEW\ngo\n"
                   "create table bob.myview (b int)\ngo\n");
    TObjs& o = *r->objs;
    EXPECT_EQ(o.Tables.Count(), 1);
    EXPECT_NE(o.GetTable("myview"), nullptr);
    EXPECT_NE(o.GetTable("other.MYVIEW"), nullptr);
    // the second owner's table is reported, not silently lost
    EXPECT_NE(Messages(*r->parser).find("BOB.MYVIEW"), std::string::npos) << Messages(*r->parser);
    // With case kept, MyT and myt are two keys; under the default both would fold to MYT.
    auto cs = Parse("create table MyT (a int)\ngo\ncreate table myt (a int)\ngo\n", true);
    EXPECT_EQ(cs->objs->Tables.Count(), 2);
    EXPECT_NE(cs->objs->GetTable("MyT"), nullptr);
}

TEST(ASEParser, PasswordsAreMaskedInBatchRecords) {
    auto r = Parse(Script());
    bool login = false, role = false;
    for (const auto& b : r->batches) {
        if (b.text.find("sp_addlogin") != std::string::npos) {
            login = true;
            // The quotes stay and the mask has a fixed length, five asterisks for an
            // eight-character password, so the length is not given away either.
            EXPECT_EQ(b.masked, "sp_addlogin clerk1, '*****', shopdb");
            EXPECT_NE(b.text.find("Secret#1"), std::string::npos);  // the executor still runs it
        }
        if (b.text.find("create role") != std::string::npos) {
            role = true;
            EXPECT_EQ(b.masked.find("RolePw9"), std::string::npos) << b.masked;
        }
    }
    // Without these flags the test would pass unnoticed if the script no longer held the two
    // statements.
    EXPECT_TRUE(login);
    EXPECT_TRUE(role);
    // Log lines are checked as the parser hands them out: unlike the batch text, they must already
    // be masked at that point.
    for (const auto& l : r->logs) EXPECT_EQ(l.find("Secret#1"), std::string::npos) << l;
}

TEST(ASEParser, FaultInputsReportLineAndColumn) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"create table t (a int) lock rows\ngo", "Must be: DATAROWS / DATAPAGES / ALLPAGES @"},
        {"disk format name = 'x'\ngo", "Unknown DISK statement @1:"},
        {"select * from t\nwhere [abc", "Unterminated bracket Identifier"},
        {"create role\ngo", "Missing:"},
        {"alter table nosuch add x int\ngo", "Table not found: NOSUCH"},
        {"create procedure p @a int as\nselect 1 where @a is null = 1\ngo",
         "Invalid expression: a comparison cannot follow IS NULL @2:"},
    };
    for (const auto& c : cases) {
        auto r = Parse(c.script);
        // Searches all messages, so the expected one need not come first.
        EXPECT_NE(Messages(*r->parser).find(c.message), std::string::npos) << c.script << "\n" << Messages(*r->parser);
    }
}

TEST(ASEParser, WrittenModelReadsBackToTheSameScript) {
    auto first = Parse(Script());
    ASSERT_FALSE(first->parser->MsgManager.GetIsErr()) << Messages(*first->parser);
    TStrings s1;
    first->objs->ExtractMetadata(s1);
    // The written script is fed back through the same parser into a fresh model, so a form the
    // parser cannot read shows up as an error here.
    auto second = Parse(JoinLines(s1));
    EXPECT_FALSE(second->parser->MsgManager.GetIsErr()) << Messages(*second->parser) << JoinLines(s1);
    TStrings s2;
    second->objs->ExtractMetadata(s2);
    EXPECT_EQ(JoinLines(s1), JoinLines(s2));
    // Equal scripts alone would miss a loss in writing: if the writer dropped a procedure, s1 and
    // s2 would both lack it and still match. The first model would still hold it, so the counts
    // would differ.
    EXPECT_EQ(first->objs->Tables.Count(), second->objs->Tables.Count());
    EXPECT_EQ(first->objs->Constraints.Count(), second->objs->Constraints.Count());
    EXPECT_EQ(first->objs->Procedures.Count(), second->objs->Procedures.Count());

    // Takes over both models and returns the text of the statements needed to turn t into m.
    // Comment statements are skipped, so equal models give an empty string.
    auto changes = [](std::unique_ptr<TObjs> m, std::unique_ptr<TObjs> t) {
        TCustomDBStructure master, target;
        master.Objs = std::move(m);
        target.Objs = std::move(t);
        TDBComparer cmp;
        cmp.SetDBMaster(&master);
        cmp.SetDBTarget(&target);
        cmp.DatabaseType = dbSybaseASE;
        TSQLExec exec;
        cmp.SetSQLExec(&exec);
        cmp.CompareDatabases();
        std::string r;
        for (const auto& st : exec.Statements)
            if (st->StatType != stComment) r += st->Text() + "\n";
        return r;
    };
    // This moves both models away, so the counts above have to be taken first and neither model
    // can be used afterwards.
    EXPECT_EQ(changes(std::move(first->objs), std::move(second->objs)), "");
    auto empty = std::make_unique<TObjs>();
    empty->SetDatabaseType(dbSybaseASE);
    // Guards the check above: an empty result would also come from a comparison that does nothing,
    // so an empty target must yield CREATE TABLE statements.
    const std::string all = changes(std::move(Parse(Script())->objs), std::move(empty));
    EXPECT_NE(all.find("CREATE TABLE"), std::string::npos) << all;
}

TEST(ASAWords, QuotingKeywordsAndOwnerNames) {
    // Reserved words are upper-cased as well as quoted, so order becomes "ORDER", while my col
    // keeps its case. A double quote inside a name is doubled, which gives every name with one a
    // written form, unlike "]" in ASE. A leading digit also calls for quotes.
    struct Case {
        const char* name;
        const char* quoted;
    } cases[] = {{"Orders", "Orders"}, {"order", "\"ORDER\""}, {"while", "\"WHILE\""}, {"my col", "\"my col\""},
                 {"a\"b", "\"a\"\"b\""}, {"O'Brien", "\"O'Brien\""}, {"客户", "\"客户\""}, {"2nd", "\"2nd\""},
                 {"", ""}, {"#t", "#t"}};
    for (const auto& c : cases) EXPECT_EQ(ASAQuoteIdent(c.name, st_ASA9), c.quoted) << c.name;
    // CHAR is short for CHARACTER, so both spellings must give one symbol, whatever the case and
    // across the two versions.
    EXPECT_EQ(ASASymbolByResWord("char", st_ASA7), ASASymbolByResWord("CHARACTER", st_ASA9));
    // The first word is the beginning of the second, so the lookup has to match whole words.
    EXPECT_NE(ASASymbolByResWord("unique", st_ASA9), ASASymbolByResWord("uniqueidentifier", st_ASA9));
    EXPECT_EQ(ASASymbolByResWord("customer", st_ASA9), 1);
    // An empty owner is written as DBA; a given one is kept as it stands.
    EXPECT_EQ(ASAObjFullName("", "T"), "DBA.T");
    EXPECT_EQ(ASAObjFullName("bob", "T"), "bob.T");
}

// Inside brackets "]]" stands for one "]", so [a]]b] is read as the name a]b. The scripts put such
// a name in the different places where one can be read: tables, columns, indexes, constraints,
// grantees, types and a procedure called by name. Double quotes and string literals can hold it
// too, without any doubling.
TEST(ASEParser, NamesHoldingTheCloserAreReportedNeverThrown) {
    // ASE cannot write a name holding "]": the statement that reads one is reported and
    // left out, the script goes on, and what was read writes back
    const char* const scripts[] = {
        "create table [a]]b] (x int)\ngo",
        "create table t ([c]]d] int, e int)\ngo",
        "create table t (x int)\ngo\ncreate index [i]]x] on t (x)\ngo",
        "create table t (x int)\ngo\nalter table t add constraint [k]]1] primary key (x)\ngo",
        "create view [v]]w] as select 1 as x\ngo",
        "create procedure [p]]q] as select 1\ngo",
        "create table t (x int)\ngo\ngrant select on t to [u]]s]\ngo",
        "create table t (x int)\ngo\ncreate trigger [t]]r] on t for insert as select 1\ngo",
        "exec sp_addtype [d]]t], 'int'\ngo",
        "exec sp_addtype 'd]t', 'int'\ngo",
        "create table t (x int default 1, constraint [c]]k] check (x > 0))\ngo",
        "create table \"q]t\" (x int)\ngo",
        "create table t (\"q]c\" int)\ngo",
        "set quoted_identifier on\ngo\ncreate table t (\"q]c\" int)\ngo",
        "[p]]r] 1\ngo",
    };
    for (const char* script : scripts) {
        std::unique_ptr<Parsed> r;
        // The appended text starts with a line break because the scripts end in go without one,
        // and go must stand alone on its line. AFTER_IT then shows whether parsing resumed behind
        // the faulty statement.
        EXPECT_NO_THROW(r = Parse(std::string(script) + "\ncreate table AFTER_IT (y int)\ngo")) << script;
        // r stays null if Parse threw; that failure is already recorded, and the checks below
        // would dereference it.
        if (!r) continue;
        EXPECT_NE(r->objs->GetTable("AFTER_IT"), nullptr) << script << "\n" << Messages(*r->parser);
        EXPECT_NE(Messages(*r->parser).find("Name cannot be written for Sybase ASE"), std::string::npos) << script;
        TStrings written;
        EXPECT_NO_THROW(r->objs->ExtractMetadata(written)) << script;
        // Looks for "]]" in the written script: such a name must be left out, not written in the
        // doubled form in which it was read.
        EXPECT_EQ(JoinLines(written).find(']' + std::string("]")), std::string::npos) << script;
    }
    auto r = Parse("create table t (x int)\ngo\ncreate index [i]]x] on t (x)\ngo");
    EXPECT_NE(Messages(*r->parser).find("Name cannot be written for Sybase ASE (\"]\" inside brackets): i]x @3:"),
              std::string::npos) << Messages(*r->parser);
}

TEST(ASEGrammar, StatementsAndExpressionsByTheirGrammar) {
    struct Case {
        std::string script;
        std::string error;  // first message, empty: none
    };
    const std::vector<Case> cases = {
        {"if @a > 0 select 1 else select 2", ""},
        {"begin try select 1 end try begin catch select 2 end catch", ""},
        {"select a.x, b.* from t1 a left outer join t2 b on a.id = b.id where a.x in (select y from t3) order by 1 desc",
         ""},
        {"select x from t option (merge join, fast 10)", ""},
        {"exec @rc = myproc @p = 1, @q output", ""},
        {"select msgsend(@q, 'body', message header 'h=1', option 'timeout=5')", ""},
        {"select msgrecv(@q, returns varchar(100), message selector 'x > 1')", ""},
        // messages
        {"select msgsend(@q, 'body', message footer 'x')", "Must be: HEADER / PROPERTY"},
        {"select 1 * from t", "Unknown/Invalid factor in expression ("},
        {"raiserror ('x', 16, ;)", "RaisError loop"},
        {"declare c cursor for select a from t for delete", "Must be: READ ONLY / UPDATE"},
        {"create procedure p as begin select 1 disk init name = 'x' end", "Unknown Statement: DISK"},
        {"dump transaction shop to 'd:/t.dmp' with truncate_only\ndbcc checkdb (shop) with no_infomsgs", ""},
        {"backup database shop to disk = 'b.bak' with init\nrestore database 'shop' from disk = 'b.bak' with replace",
         ""},
        {"waitfor (receive message_body from q), timeout 5\nsetuser 'dbo' with noreset\nreadtext t.c @p 0 10", ""},
        {"backup table t", "Unknown BACKUP-statement"},
        {"waitfor 5", "Must be: DELAY/TIME / (...)"},
        {"execute as owner", "Must be: LOGIN / USER / CALLER"},
    };
    for (const auto& c : cases) {
        // The closing go is added here, so the scripts in the table leave it out and the last
        // statement of each is ended by it.
        auto r = Parse(c.script + "\ngo\ncreate table AFTER_IT (y int)\ngo");
        if (c.error.empty()) {
            EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << c.script << "\n" << Messages(*r->parser);
        } else {
            const auto& m = r->parser->MsgManager.Messages();
            // Looks at the first message alone, since later ones may just follow from it. The test
            // for an empty list comes first because m[0] would be out of range.
            EXPECT_TRUE(!m.empty() && m[0].MsgText.find(c.error) != std::string::npos)
                << c.script << "\n" << Messages(*r->parser);
        }
        // Holds for accepted and rejected scripts alike: whatever goes wrong in one batch, the
        // next must still be read.
        EXPECT_NE(r->objs->GetTable("AFTER_IT"), nullptr) << c.script;
    }
}
