// Real database files in the embedded engine: create, attach, text in both
// character sets, typed values, generators, blobs, transactions.
#include <gtest/gtest.h>

#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::fb;

namespace {

// Sets only the database path. The other members keep their defaults, among them the administrator
// password, which is taken from the process-wide setting.
ConnectionParams ParamsFor(const std::filesystem::path& file) {
    ConnectionParams p;
    p.database = file.string();
    return p;
}

}  // namespace

// Writes through one attachment and reads through another, so the checks see what is in the file
// and not what the first connection still holds.
TEST(FbAttachment, CreatesGb2312DatabaseAndKeepsChineseTextThroughUtf8Connection) {
    test::TempDir dir;
    auto file = dir / "t.qdb";
    {
        // The block ends before the second attachment opens the file, which closes the statement,
        // the transaction and the attachment in that order.
        Attachment att;
        att.Create(ParamsFor(file));
        att.ExecuteImmediate("CREATE TABLE PROFILE (ID INTEGER NOT NULL PRIMARY KEY, NAME_ VARCHAR(40), MEMO BLOB SUB_TYPE 1)");
        Transaction tr(att);
        Statement ins(tr, "INSERT INTO PROFILE (ID, NAME_, MEMO) VALUES (:ID, :NAME, :MEMO)");
        ins.Set("ID", 1);
        // Parameter names match without regard to case: "name" fills :NAME.
        ins.Set("name", "演示账套");
        ins.Set("MEMO", "备注：张三");
        ins.Execute();
        // The prepared statement is run again with new values. MEMO has to be set to null here,
        // since it was given a text for the first row.
        ins.Set("ID", 2);
        ins.Set("NAME", "张三");
        ins.SetNull("MEMO");
        ins.Execute();
        // Without this commit the transaction's destructor would roll both rows back.
        tr.Commit();
    }
    Attachment att;
    att.Attach(ParamsFor(file));
    Transaction tr(att);
    EXPECT_EQ(QueryValue(tr, "SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE").AsString(), "GB_2312");
    EXPECT_EQ(QueryValue(tr, "SELECT MON$PAGE_SIZE FROM MON$DATABASE").AsInt(), 16384);
    EXPECT_EQ(QueryValue(tr, "SELECT MON$SQL_DIALECT FROM MON$DATABASE").AsInt(), 3);
    // The column really holds GB2312: 4 characters, 8 bytes.
    EXPECT_EQ(QueryValue(tr, "SELECT OCTET_LENGTH(NAME_) FROM PROFILE WHERE ID = 1").AsInt(), 8);
    Statement q(tr, "SELECT ID, NAME_, MEMO FROM PROFILE ORDER BY ID");
    q.Execute();
    ASSERT_TRUE(q.Fetch());
    // Column indexes start at 0, so 1 is NAME_. Names work as well, in either case.
    EXPECT_EQ(q.GetString(1), "演示账套");
    EXPECT_EQ(q.Get("memo").AsString(), "备注：张三");
    ASSERT_TRUE(q.Fetch());
    EXPECT_EQ(q.GetString(q.ColumnIndex("NAME_")), "张三");
    EXPECT_TRUE(q.IsNull(2));
    EXPECT_FALSE(q.Fetch());
    // A name in the condition finds the row through the same conversion.
    Statement f(tr, "SELECT ID FROM PROFILE WHERE NAME_ = :N");
    f.Set("N", "张三");
    f.Execute();
    ASSERT_TRUE(f.Fetch());
    EXPECT_EQ(f.GetInt64(0), 2);
}

TEST(FbStatement, TypedValuesRoundTrip) {
    test::TempDir dir;
    Attachment att;
    att.Create(ParamsFor(dir / "t.qdb"));
    att.ExecuteImmediate(
        "CREATE TABLE T (I64 BIGINT, I32 INTEGER, I16 SMALLINT, D DOUBLE PRECISION, M NUMERIC(18,4), "
        "M2 NUMERIC(15,2), TS TIMESTAMP, DT DATE, TM TIME, VC VARCHAR(10), CH CHAR(6), B BOOLEAN, BIN BLOB)");
    Transaction tr(att);
    // A leap day with a time and milliseconds, so that a lost day, time or fraction shows up in
    // the comparisons below.
    TDateTime ts = EncodeDateTime(2024, 2, 29, 13, 45, 10, 250);
    Bytes bin;
    // The multiplier 7 is odd, so the pattern runs through all 256 byte values, zero included. At
    // 200,000 bytes the content is larger than one blob segment can be, and it has to be written
    // and read in several pieces.
    for (int i = 0; i < 200000; ++i) bin.push_back(static_cast<uint8_t>(i * 7));
    {
        // :G stands three times, for the TIMESTAMP, DATE and TIME columns. One Set fills all
        // three, and each column keeps the part it can hold.
        Statement ins(tr, "INSERT INTO T VALUES (:A, :B, :C, :D, :E, :F, :G, :G, :G, :H, :I, :J, :K)");
        ins.Set("A", int64_t(9000000000000LL));
        ins.Set("B", -123456);
        ins.Set("C", 32000);
        ins.Set("D", 3.25);
        ins.Set("E", Currency::Parse("-1234.5678"));
        ins.Set("F", Currency::Parse("10.005"));
        ins.Set("G", ts);
        ins.Set("H", "十个字符以内");
        ins.Set("I", "ab");
        ins.Set("J", true);
        ins.Set("K", bin);
        ins.Execute();
        EXPECT_EQ(ins.RowsAffected(), 1);
    }
    Statement q(tr, "SELECT * FROM T");
    q.Execute();
    ASSERT_TRUE(q.Fetch());
    EXPECT_EQ(q.Get(0), Variant(int64_t(9000000000000LL)));
    EXPECT_EQ(q.Get(1), Variant(int32_t(-123456)));
    // A SMALLINT is handed out as a 32-bit integer, the same type as an INTEGER column.
    EXPECT_EQ(q.Get(2), Variant(int32_t(32000)));
    EXPECT_EQ(q.Get(3), Variant(3.25));
    EXPECT_EQ(q.Get(4), Variant(Currency::Parse("-1234.5678")));
    EXPECT_EQ(q.Get(5), Variant(Currency::Parse("10.01")));  // rounded half away from zero
    // Compares the decoded date and time parts instead of the raw values.
    EXPECT_EQ(DecodeDateTime(q.GetDateTime(6)), DecodeDateTime(ts));
    EXPECT_EQ(q.GetDateTime(7), EncodeDate(2024, 2, 29));
    EXPECT_EQ(DecodeDateTime(q.GetDateTime(8)), DecodeDateTime(EncodeTime(13, 45, 10, 250)));
    EXPECT_EQ(q.GetString(9), "十个字符以内");
    EXPECT_EQ(q.GetString(10), "ab");  // CHAR padding trimmed
    EXPECT_TRUE(q.GetBool(11));
    EXPECT_EQ(q.GetBytes(12), bin);
    q.Close();

    // A flag bound to a number column stores 1 or 0: stored procedures test "= 1".
    for (bool flag : {true, false}) {
        Statement ins(tr, "INSERT INTO T (I64, I32, I16, D, M) VALUES (:F, :F, :F, :F, :F)");
        ins.Set("F", flag);
        ins.Execute();
        // The condition on I64 leaves out the row of the first part of the test, so the only row
        // found is the one just inserted.
        Statement back(tr, "SELECT I64, I32, I16, D, M FROM T WHERE I16 IS NOT NULL AND I64 <> 9000000000000");
        back.Execute();
        ASSERT_TRUE(back.Fetch());
        for (int i = 0; i < 5; ++i) EXPECT_EQ(back.Get(i).AsDouble(), flag ? 1 : 0) << i;
        // Removes the flag row again. Otherwise the second pass could fetch the row for true while
        // it expects the one for false.
        tr.ExecuteImmediate("DELETE FROM T WHERE I64 <> 9000000000000");
    }
}

TEST(FbStatement, BadInputGivesClearErrors) {
    test::TempDir dir;
    Attachment att;
    att.Create(ParamsFor(dir / "t.qdb"));
    att.ExecuteImmediate("CREATE TABLE T (ID SMALLINT, NAME_ VARCHAR(2))");
    Transaction tr(att);
    Statement ins(tr, "INSERT INTO T VALUES (:ID, :NAME)");
    // All three are refused in Set, before anything is executed: an unknown name, 70000 for a
    // SMALLINT that ends at 32767, and index 7 in a statement with two parameters.
    EXPECT_THROW(ins.Set("MISSING", 1), FbError);
    EXPECT_THROW(ins.Set("ID", 70000), FbError);
    EXPECT_THROW(ins.Set(7, 1), FbError);
    try {
        // The constructor prepares the statement, so an unknown table is reported here without a
        // call to Execute. The error carries the SQL code -204 and the engine's own text with the
        // table name.
        Statement bad(tr, "SELECT * FROM NO_SUCH_TABLE");
        FAIL();
    } catch (const FbError& e) {
        EXPECT_EQ(e.SqlCode(), -204);
        EXPECT_NE(e.GdsCode(), 0);
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos);
    }
    // A generator name cannot be bound as a parameter, so anything that is not a plain name has to
    // be refused before it gets into the SQL.
    EXPECT_THROW(ReserveIds(tr, "G; DROP TABLE T", 1), FbError);
}

// The names list gets one entry for each "?" in the result, in order, because the engine knows
// parameters by position only. A name used twice is listed twice, which lets one Set fill both
// places, and names are put in upper case. A "?" already in the SQL gets an empty name. The
// doubled quote in 'it''s :x' does not end the literal, so :x stays text.
TEST(FbStatement, RewritesNamedParamsOutsideLiteralsAndComments) {
    struct Case {
        const char* sql;
        const char* rewritten;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :a AND B = :B_1 OR A = :A", "SELECT * FROM T WHERE A = ? AND B = ? OR A = ?",
         {"A", "B_1", "A"}},
        {"SELECT ':x', \"a:b\" FROM T -- :c\nWHERE /* :d */ X = ?", "SELECT ':x', \"a:b\" FROM T -- :c\nWHERE /* :d */ X = ?",
         {""}},
        {"SELECT 'it''s :x' FROM T WHERE Y=:y", "SELECT 'it''s :x' FROM T WHERE Y=?", {"Y"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        EXPECT_EQ(RewriteNamedParams(c.sql, names), c.rewritten);
        EXPECT_EQ(names, c.names);
    }
}

// The return value is the first id of the block. After 1 is taken, reserving 100 returns 2 and
// uses up 2 to 101, so the next value is 102. After the rollback the count goes on at 103, so gaps
// in the ids are normal.
TEST(FbGenerator, ReservesBlocksOfIds) {
    test::TempDir dir;
    Attachment att;
    att.Create(ParamsFor(dir / "t.qdb"));
    att.ExecuteImmediate("CREATE SEQUENCE GEN_BILL");
    Transaction tr(att);
    EXPECT_EQ(NextValue(tr, "GEN_BILL"), 1);
    EXPECT_EQ(ReserveIds(tr, "GEN_BILL", 100), 2);
    EXPECT_EQ(NextValue(tr, "gen_bill"), 102);
    tr.Rollback();  // generators ignore transactions
    Transaction tr2(att);
    EXPECT_EQ(NextValue(tr2, "GEN_BILL"), 103);
}

TEST(FbTransaction, ConnectionGoesBackCleanAndRollsBack) {
    test::TempDir dir;
    Attachment att;
    att.Create(ParamsFor(dir / "t.qdb"));
    att.ExecuteImmediate("CREATE TABLE T (ID INTEGER)");
    {
        Transaction tr(att);
        // Creating the object does not start anything in the engine; the transaction starts with
        // its first statement.
        EXPECT_FALSE(att.InTransaction());
        tr.ExecuteImmediate("INSERT INTO T VALUES (1)");
        // Makes row 1 permanent while the same object stays in use for row 2.
        tr.CommitRetaining();
        tr.ExecuteImmediate("INSERT INTO T VALUES (2)");
        EXPECT_TRUE(att.InTransaction());
        // Rolls back from the attachment's side, without going through tr. Row 2 is lost, and tr
        // must notice that it is no longer active, or its next statement would use a transaction
        // that has ended.
        att.RollbackOpen();
        EXPECT_FALSE(att.InTransaction());
        EXPECT_FALSE(tr.Active());
        tr.ExecuteImmediate("INSERT INTO T VALUES (3)");  // starts again
    }  // destructor rolls back row 3
    Transaction tr(att);
    // Only the row committed at CommitRetaining is left; rows 2 and 3 were rolled back in
    // different ways.
    EXPECT_EQ(QueryValue(tr, "SELECT LIST(ID) FROM T").AsString(), "1");
    // Ends the reading transaction, so that none is open on the attachment when the database is
    // dropped.
    tr.Rollback();
    att.Drop();
    EXPECT_FALSE(std::filesystem::exists(dir / "t.qdb"));
}

TEST(FbAttachment, MissingFileFailsWithEngineText) {
    test::TempDir dir;
    Attachment att;
    try {
        att.Attach(ParamsFor(dir / "none.qdb"));
        FAIL();
    } catch (const FbError& e) {
        std::string m = e.what();
        // The text says that connecting to the database failed; the program puts it into the
        // message.
        EXPECT_NE(m.find("连接数据库失败"), std::string::npos);
        EXPECT_EQ(m.find(DefaultAdminPassword()), std::string::npos);  // never the password
    }
    EXPECT_FALSE(att.IsAttached());
}

TEST(FbAttachment, AdminPasswordIsASettingAndNeverDescribed) {
    // The setting is shared by the whole process, so it is saved here and put back at the end. The
    // checks in between are EXPECT and not ASSERT, so a failed one does not skip the restoring.
    const std::string before = DefaultAdminPassword();
    EXPECT_FALSE(before.empty());
    SetDefaultAdminPassword("s3cret-Pw");
    // The password is copied from the setting when the object is made, so this line must come
    // after the change.
    ConnectionParams p;
    p.database = "localhost:/srv/a.qdb";
    EXPECT_EQ(p.password, "s3cret-Pw");
    EXPECT_EQ(p.Describe().find("s3cret-Pw"), std::string::npos);
    EXPECT_NE(p.Describe().find("localhost:/srv/a.qdb"), std::string::npos);
    SetDefaultAdminPassword(before);
    EXPECT_EQ(ConnectionParams().password, before);
}

TEST(FbAttachment, ClosingBeforeItsTransactionsLeavesThemInert) {
    test::TempDir dir;
    // Pointers are used to choose the order of destruction. Local objects would go in reverse
    // order, with the attachment last, and this test needs it to go first.
    auto att = std::make_unique<Attachment>();
    att->Create(ParamsFor(dir / "t.qdb"));
    auto tr = std::make_unique<Transaction>(*att);
    auto st = std::make_unique<Statement>(*tr, "SELECT 1 FROM RDB$DATABASE");
    att.reset();  // rolls back and detaches
    EXPECT_FALSE(tr->Active());
    // Once the attachment is gone, using the transaction or the statement gives an FbError instead
    // of reaching for an object that no longer exists.
    EXPECT_THROW(tr->Start(), FbError);
    EXPECT_THROW(st->Execute(), FbError);
    // The destructors must also cope with the missing attachment: there is nothing left to free or
    // roll back in the engine.
    st.reset();
    tr.reset();
}
