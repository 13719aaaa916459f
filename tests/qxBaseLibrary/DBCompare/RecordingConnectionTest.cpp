// The fixture-answering connection that catalogue-extractor tests use.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "qxRecordingConnection.h"

using namespace qx;
using namespace qx::dbc;
using qx::test::TRecordingConnection;

namespace {
// In the fixture text a real tab separates values, while the two characters \N stand for null and
// \t inside a value for a tab. The blank after U belongs to the value and must survive. The second
// answer has columns but no rows.
const char* const kFixture =
    "# two answers\n"
    "query: select o.name, o.type\n"
    "  from sys.objects o where o.schema_id = :SID\n"
    "params: 1\n"
    "columns: NAME\tTYPE\n"
    "row: O'Brien\tU \n"
    "row: \\N\ta\\tb\n"
    "end\n"
    "query: exec sp_helprole\n"
    "columns: ROLENAME\n"
    "end\n";
}

TEST(RecordingConnection, AnswersLogsAndFails) {
    TRecordingConnection c;
    c.LoadFixtureText(kFixture);
    ASSERT_TRUE(c.Connect());
    auto q = c.CreateQuery();
    // Line breaks and runs of blanks differ from the fixture on purpose, since a query is matched
    // by its text with white space collapsed.
    q->GetSQL() = {"select o.name,   o.type", "from sys.objects o", "where o.schema_id = :SID"};
    q->ParamByName("SID")->Value = Variant(int64_t(1));
    q->Open();
    ASSERT_FALSE(q->GetEof());
    EXPECT_EQ(q->FieldByName("name")->AsString(), "O'Brien");
    EXPECT_EQ(q->FieldByName("TYPE")->AsString(), "U ");
    q->Next();
    EXPECT_TRUE(q->FieldByName("NAME")->IsNull());
    EXPECT_EQ(q->FieldByName("TYPE")->AsString(), "a\tb");
    q->Next();
    EXPECT_TRUE(q->GetEof());
    q->Close();
    ASSERT_EQ(c.Log.size(), 1u);
    // A log entry is the collapsed text, then a bar and the parameter's value, and the error for
    // an unanswered query quotes the same form.
    EXPECT_EQ(c.Log[0], "select o.name, o.type from sys.objects o where o.schema_id = :SID | 1");
    // another parameter value is another query: unanswered
    q->ParamByName("SID")->Value = Variant(int64_t(2));
    try {
        q->Open();
        FAIL() << "answered";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "No fixture for: select o.name, o.type from sys.objects o where o.schema_id = :SID | 2");
    }
    // a chosen query fails, another sets the stop flag
    c.FailOn("sp_helprole", "Permission denied.");
    q->SetSQL("exec sp_helprole");
    EXPECT_THROW(q->Open(), std::runtime_error);
    TRecordingConnection d;
    d.LoadFixtureText(kFixture);
    d.StopOn("sp_helprole");
    auto q2 = d.CreateQuery();
    q2->SetSQL("exec  sp_helprole");
    q2->Open();
    EXPECT_TRUE(q2->GetEof());
    EXPECT_TRUE(TerminateRunning);
    // TerminateRunning is shared by the whole process, so it is put back before another test can
    // see it set.
    TerminateRunning = false;
}

TEST(RecordingConnection, MalformedFixturesAreRefused) {
    // Each text breaks one rule: columns without a query, a row without columns, two values for
    // one column, a missing end, an unknown line.
    for (const char* bad : {"columns: A\nend\n", "query: x\nrow: 1\nend\n", "query: x\ncolumns: A\nrow: 1\tz\nend\n",
                            "query: x\ncolumns: A\n", "query: x\nfoo\nend\n"}) {
        TRecordingConnection c;
        EXPECT_THROW(c.LoadFixtureText(bad), std::runtime_error) << bad;
    }
}
