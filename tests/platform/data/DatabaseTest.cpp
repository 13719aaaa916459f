// The data layer on real database files (embedded engine): schema datasets with
// where conditions, commands with output parameters and error texts, deltas
// applied by the business processor, and the connection pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "qxBusinessProcessor.h"
#include "qxConnectionManager.h"
#include "qxDataset.h"
#include "qxFbStatement.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::data;

namespace {

// Gives each test its own new database file, filled with the same two tables, two procedures and
// four goods, and a schema that describes them. Nothing one test commits can reach another.
class DataDb : public ::testing::Test {
protected:
    void SetUp() override {
        params_.database = (dir_ / "data.qdb").string();
        att_.Create(params_);
        att_.ExecuteImmediate(
            "CREATE TABLE GOODSCLASS (ID_ BIGINT NOT NULL PRIMARY KEY, NAME_ VARCHAR(40))");
        att_.ExecuteImmediate(
            "CREATE TABLE GOODS (ID_ BIGINT NOT NULL PRIMARY KEY, CODE_ VARCHAR(20), NAME_ VARCHAR(60), "
            "CLASS_ID BIGINT, PRICE NUMERIC(18,4), MADE_DATE TIMESTAMP, STOPED SMALLINT DEFAULT 0 NOT NULL, CD_ TIMESTAMP, "
            "MD_ TIMESTAMP, PHOTO BLOB SUB_TYPE 0, REMARK BLOB SUB_TYPE 1)");
        // Reports a business error through an output value instead of an exception; the text is
        // filled for a negative quantity, and RESULT is twice the quantity either way.
        att_.ExecuteImmediate(
            "CREATE PROCEDURE P_CHECKQTY (AQTY INTEGER) RETURNS (ERRORTEXT VARCHAR(200), RESULT INTEGER) AS "
            "BEGIN ERRORTEXT = ''; IF (AQTY < 0) THEN ERRORTEXT = '数量不能为负数！'; RESULT = AQTY * 2; END");
        // SUSPEND hands out one row per pass of the loop, which makes this a procedure that can be
        // read like a table.
        att_.ExecuteImmediate(
            "CREATE PROCEDURE P_GOODSABOVE (AMIN NUMERIC(18,4)) RETURNS (ID_ BIGINT, NAME_ VARCHAR(60)) AS "
            "BEGIN FOR SELECT ID_, NAME_ FROM GOODS WHERE PRICE > :AMIN ORDER BY ID_ INTO :ID_, :NAME_ DO "
            "SUSPEND; END");
        fb::Transaction tr(att_);
        tr.ExecuteImmediate("INSERT INTO GOODSCLASS VALUES (1, '水果')");
        tr.ExecuteImmediate("INSERT INTO GOODSCLASS VALUES (2, '电脑')");
        // Values picked for their edges: a time of 18:30 on the last day of March, midnight on the
        // first of April, a price that uses all four decimals, a code in lower case, a quote
        // inside a name, and nulls for price and date.
        const char* rows[] = {
            "1, 'A01', '苹果', 1, 3.5, '2024-03-01 00:00:00', 0",
            "2, 'B02', '香蕉', 1, 2.25, '2024-03-31 18:30:00', 0",
            "3, 'C03', '联想笔记本', 2, 5999.9999, '2024-04-01 00:00:00', 1",
            "4, 'c04', 'It''s a mouse', 2, NULL, NULL, 0",
        };
        for (const char* r : rows)
            tr.ExecuteImmediate(std::string("INSERT INTO GOODS (ID_, CODE_, NAME_, CLASS_ID, PRICE, MADE_DATE, STOPED) "
                                             "VALUES (") + r + ")");
        // Must be committed, since the tests read through transactions, and some through
        // connections, of their own.
        tr.Commit();

        // The conditions a caller adds take the place of {Where}. The last argument names the
        // table that changes are written to, which matters because the query joins two.
        auto& goods = schema_.AddDataset(
            "Goods", StatementType::SQL,
            "SELECT G.ID_, G.CODE_, G.NAME_, G.CLASS_ID, G.PRICE, G.MADE_DATE, G.STOPED, G.CD_, G.MD_, G.REMARK, "
            "C.NAME_ AS CLASSNAME FROM GOODS G LEFT JOIN GOODSCLASS C ON C.ID_ = G.CLASS_ID WHERE {Where}",
            "GOODS");
        goods.Field("ID_", DataType::Int64, 0, ffKey)
            .Field("CODE_", DataType::String, 20)
            .Field("NAME_", DataType::String, 60)
            .Field("CLASS_ID", DataType::Int64)
            .Field("PRICE", DataType::Currency)
            .Field("MADE_DATE", DataType::DateTime)
            .Field("STOPED", DataType::SmallInt)
            .Field("CD_", DataType::DateTime)
            .Field("MD_", DataType::DateTime)
            .Field("REMARK", DataType::Memo)
            .Field("CLASSNAME", DataType::String, 40, ffNotInTarget);
        // A Table dataset needs no SQL text; the target table's name is enough to read it.
        schema_.AddDataset("GoodsClass", StatementType::Table, "", "GOODSCLASS")
            .Field("ID_", DataType::Int64, 0, ffKey)
            .Field("NAME_", DataType::String, 40);
        schema_.AddDataset("GoodsAbove", StatementType::StoredProcedure, "P_GOODSABOVE")
            .Param("AMIN", DataType::Currency)
            .Field("ID_", DataType::Int64)
            .Field("NAME_", DataType::String, 60);
        schema_.AddCommand("P_CHECKQTY", StatementType::StoredProcedure, "P_CHECKQTY")
            .Param("AQty", DataType::Integer)
            .Param("ErrorText", DataType::String, 200, ParamDirection::Output)
            .Param("Result", DataType::Integer, 0, ParamDirection::Output);
    }

    // Runs any SQL whose first column is an integer and keeps the order the query gives.
    std::vector<int64_t> Ids(fb::Transaction& tr, const std::string& sql) {
        std::vector<int64_t> r;
        fb::Statement st(tr, sql);
        st.Execute();
        while (st.Fetch()) r.push_back(st.GetInt64(0));
        return r;
    }

    // Sorted here because most of the queries name no order, and the database promises none
    // without one.
    static std::vector<int64_t> Ids(const DataTable& t) {
        std::vector<int64_t> r;
        for (int i = 0; i < t.RecordCount(); ++i) r.push_back(t.RowValues(i)[0].AsInt64());
        std::sort(r.begin(), r.end());
        return r;
    }

    // Declared first and so destroyed last: the attachment is gone before the directory that holds
    // its file.
    test::TempDir dir_;
    fb::ConnectionParams params_;
    fb::Attachment att_;
    Schema schema_;
};

}  // namespace

TEST_F(DataDb, WhereCasesGiveTheExpectedRows) {
    // v2 is used by pcBetween alone. Prices are compared with text, a double and a Currency to
    // show that each is converted to the column's type.
    struct Case {
        const char* column;
        Condition c;
        Variant v, v2;
        std::vector<int64_t> ids;
    } cases[] = {
        {"G.ID_", Condition::pcEqual, int64_t(2), {}, {2}},
        {"CODE_", Condition::pcDifferent, "A01", {}, {2, 3, 4}},
        {"PRICE", Condition::pcMajor, "3.5", {}, {3}},
        {"PRICE", Condition::pcLess, 3.5, {}, {2}},
        {"PRICE", Condition::pcMajorOrEqual, Currency::Parse("3.5"), {}, {1, 3}},
        {"STOPED", Condition::pcLessOrEqual, 0, {}, {1, 2, 4}},
        {"CODE_", Condition::pcLike, "C%", {}, {3}},
        {"G.ID_", Condition::pcIn, "1,3,99", {}, {1, 3}},
        {"G.NAME_", Condition::pcContaining, "笔记", {}, {3}},
        {"G.NAME_", Condition::pcContaining, "'S A", {}, {4}},  // containing ignores case; quote is text
        {"MADE_DATE", Condition::pcIsNull, {}, {}, {4}},
        {"MADE_DATE", Condition::pcIsNotNull, {}, {}, {1, 2, 3}},
        // the client sends the day after the last day: March 1 .. March 31 inclusive
        {"MADE_DATE", Condition::pcBetween, "'2024-03-01'", "'2024-04-01'", {1, 2}},
        {"MADE_DATE", Condition::pcBetween, EncodeDate(2024, 3, 31), EncodeDate(2024, 4, 2), {2, 3}},
    };
    fb::Transaction tr(att_);
    {
        // The time in the first bound counts, and the last day counts in full. From March 2 to
        // March 31 this finds row 2 at 18:30 but neither row 1 of March 1 nor row 3 at midnight on
        // April 1.
        Dataset ds(schema_.Dataset("goods"));  // March 31 is a whole day, 18:30 included
        ds.Where().AddDateRange("MADE_DATE", EncodeDateTime(2024, 3, 2, 9, 0, 0, 0), EncodeDate(2024, 3, 31));
        EXPECT_EQ(Ids(*ds.Open(tr)), (std::vector<int64_t>{2}));
    }
    // The upper bound of pcBetween is not included: row 3, made at midnight on April 1, is missing
    // from the range up to '2024-04-01' and present in the one up to April 2. pcLike minds case,
    // so "C%" finds C03 and not c04.
    for (const auto& c : cases) {
        Dataset ds(schema_.Dataset("goods"));
        ds.Where().Add(c.column, c.c, c.v, c.v2);
        EXPECT_EQ(Ids(*ds.Open(tr)), c.ids) << c.column << " " << static_cast<int>(c.c);
    }
    // Conditions written as text by a client. A leading "And" is accepted, and a doubled quote
    // stands for one quote within the value.
    struct TextCase {
        const char* text;
        std::vector<int64_t> ids;
    } texts[] = {
        {" And G.CLASS_ID in (2)", {3, 4}},
        {"UPPER(CODE_) = 'C04' or UPPER(CODE_) = UPPER('a01')", {1, 4}},
        {"(MADE_DATE >= '2024-03-31' and MADE_DATE < '2024-04-01') or PRICE is null", {2, 4}},
        {"G.NAME_ = 'It''s a mouse'", {4}},
        {"C.NAME_ = '水果' AND NOT STOPED = 1", {1, 2}},
    };
    for (const auto& t : texts) {
        Dataset ds(schema_.Dataset("Goods"));
        ds.Where().AddText(t.text);
        EXPECT_EQ(Ids(*ds.Open(tr)), t.ids) << t.text;
    }
    // Texts that go beyond plain conditions: a comparison that holds for every row, a second
    // statement, a subquery, or a bracket that closes the surrounding one. They throw while being
    // added, before a statement is opened.
    const char* attacks[] = {"1=1 OR ID_ > 0", "ID_ > 0; DELETE FROM GOODS", "ID_ IN (SELECT ID_ FROM GOODS)",
                             "CODE_ = '' OR ''=''", "ID_ = 1) OR (1=1"};
    for (const char* a : attacks) {
        Dataset ds(schema_.Dataset("Goods"));
        EXPECT_THROW(ds.Where().AddText(a), EWhereError) << a;
        // Column names and the sort order become part of the SQL text and cannot be passed as
        // parameters, so they are checked as well.
        EXPECT_THROW(ds.Where().Add("ID_ = ID_ OR 1", Condition::pcEqual, 1), EWhereError);
        EXPECT_THROW(ds.Where().SetOrderBy("ID_; DELETE FROM GOODS"), EWhereError);
    }
    EXPECT_EQ(Ids(tr, "SELECT ID_ FROM GOODS ORDER BY ID_"), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(DataDb, DatasetsOfEveryStatementTypeOpen) {
    fb::Transaction tr(att_);
    Dataset goods(schema_.Dataset("GOODS"));
    // An entry named "Order by" sets the sort order instead of adding a condition, which puts row
    // 2 ahead of row 1.
    goods.Where().AddParamList({QueryParam{"G.CLASS_ID", 0, false, false, int64_t(1), {}},
                                QueryParam{"Order by", 0, false, false, "G.ID_ desc", {}}});
    auto t = goods.Open(tr);
    ASSERT_EQ(t->RecordCount(), 2);
    // The table carries the name as written in the schema, not as spelled in the lookup.
    EXPECT_EQ(t->Name(), "Goods");
    t->First();
    EXPECT_EQ(t->Value("ID_").AsInt64(), 2);
    EXPECT_EQ(t->Value("CLASSNAME").AsString(), "水果");
    EXPECT_EQ(t->Value("PRICE").AsCurrency(), Currency::Parse("2.25"));
    EXPECT_EQ(t->Value("MADE_DATE").AsDateTime(), EncodeDateTime(2024, 3, 31, 18, 30, 0, 0));

    Dataset classes(schema_.Dataset("goodsclass"));
    classes.Where().Add("NAME_", Condition::pcEqual, "电脑");
    EXPECT_EQ(Ids(*classes.Open(tr)), (std::vector<int64_t>{2}));

    Dataset above(schema_.Dataset("GoodsAbove"));
    // The text is converted to the parameter's declared type. Prices above 3 are 3.5 and
    // 5999.9999, hence rows 1 and 3; the null price of row 4 does not qualify.
    above.SetParam("AMin", "3");
    EXPECT_EQ(Ids(*above.Open(tr)), (std::vector<int64_t>{1, 3}));
    EXPECT_THROW(above.SetParam("Nope", 1), EDataError);
    EXPECT_THROW(schema_.Dataset("Missing"), ESchemaError);

    // Several datasets in one stream, read back by name.
    DataStreamWriter w;
    // WriteTo reads the dataset again with the conditions set above, so the stream holds two goods
    // and one class rather than the full tables.
    goods.WriteTo(tr, w);
    classes.WriteTo(tr, w);
    DataStreamReader r(w.Finish());
    EXPECT_EQ(r.ReadTable("GOODS")->RecordCount(), 2);
    EXPECT_EQ(r.ReadTable("GoodsClass")->RecordCount(), 1);
}

TEST_F(DataDb, CommandsReadOutputsAndRaiseTheErrorText) {
    fb::Transaction tr(att_);
    Command cmd(schema_.Command("p_checkqty"));
    cmd.SetParam("AQTY", 21);
    cmd.Execute(tr);
    EXPECT_EQ(cmd.Param("result").AsInt(), 42);
    // The same command runs again with only the input changed. This time the procedure fills its
    // error text, and Execute turns that into an exception with exactly this message.
    cmd.SetParam("AQTY", -1);
    try {
        cmd.Execute(tr);
        FAIL();
    } catch (const ECommandError& e) {
        EXPECT_STREQ(e.what(), "数量不能为负数！");
    }
    EXPECT_THROW(schema_.Command("Missing"), ESchemaError);
}

// Follows one edit all the way round: rows into a stream, a client copy without a database, its
// delta into a second stream, and the processor writing that delta. Each transaction ends with its
// block, so none stays open while the client works.
TEST_F(DataDb, ClientEditsBecomeADeltaTheProcessorApplies) {
    // The server reads the table and sends it as a stream.
    Bytes answer;
    {
        fb::Transaction tr(att_);
        DataStreamWriter w;
        Dataset(schema_.Dataset("Goods")).WriteTo(tr, w);
        answer = w.Finish();
    }
    // The client edits its copy and sends the delta.
    auto client = DataStreamReader(answer).ReadTable("GOODS");
    // The delta takes the table's name, and ReadDelta below looks it up by that name regardless of
    // case.
    client->SetName("GOODS");
    ASSERT_TRUE(client->Locate("ID_", 1));
    client->Edit();
    client->SetValue("NAME_", "红富士苹果");
    // Changed on purpose: the field is flagged as not in the target, so the update must leave it
    // out, and the class name itself must stay as it was.
    client->SetValue("CLASSNAME", "changed on the client only");
    client->Post();
    ASSERT_TRUE(client->Locate("ID_", 2));
    client->Delete();
    client->Append();
    client->SetValue("ID_", int64_t(10));
    client->SetValue("CODE_", "N10");
    client->SetValue("NAME_", "键盘");
    client->SetValue("PRICE", Currency::Parse("88.8888"));
    client->SetValue("REMARK", "备注");
    client->SetValue("CLASSNAME", "ignored");
    client->Post();
    DataStreamWriter w;
    w.WriteDelta(client->GetDelta());
    Bytes request = w.Finish();

    // The server applies it in its transaction, stamping CD_ and MD_.
    TDateTime stamp = EncodeDateTime(2025, 1, 2, 3, 4, 5, 0);
    BusinessProcessor bp;
    // The hook runs before the rows are written, so the stamps travel with the other values. It
    // holds stamp by reference, which therefore has to outlive ProcessDelta.
    bp.BeforeProcessDelta = [&](BusinessProcessor&, Delta& d) { StampChangeTimes(d, stamp); };
    // The referenced dataset tells the processor the target table, the key and the fields that are
    // not written.
    bp.SetReferencedDataset(schema_.Dataset("Goods"));
    Delta delta = DataStreamReader(request).ReadDelta("goods");
    {
        fb::Transaction tr(att_);
        bp.ProcessDelta(tr, delta);
        // ProcessDelta does not commit; the caller does, and without it the new transaction below
        // would see none of the changes.
        tr.Commit();
    }
    fb::Transaction tr(att_);
    EXPECT_EQ(Ids(tr, "SELECT ID_ FROM GOODS ORDER BY ID_"), (std::vector<int64_t>{1, 3, 4, 10}));
    EXPECT_EQ(fb::QueryValue(tr, "SELECT NAME_ FROM GOODS WHERE ID_ = 1").AsString(), "红富士苹果");
    EXPECT_EQ(fb::QueryValue(tr, "SELECT MD_ FROM GOODS WHERE ID_ = 1").AsDateTime(), stamp);
    EXPECT_TRUE(fb::QueryValue(tr, "SELECT CD_ FROM GOODS WHERE ID_ = 1").IsNull());  // updates keep CD_
    EXPECT_EQ(fb::QueryValue(tr, "SELECT CD_ FROM GOODS WHERE ID_ = 10").AsDateTime(), stamp);
    EXPECT_EQ(fb::QueryValue(tr, "SELECT MD_ FROM GOODS WHERE ID_ = 10").AsDateTime(), stamp);
    EXPECT_EQ(fb::QueryValue(tr, "SELECT PRICE FROM GOODS WHERE ID_ = 10").AsCurrency(), Currency::Parse("88.8888"));
    EXPECT_EQ(fb::QueryValue(tr, "SELECT REMARK FROM GOODS WHERE ID_ = 10").AsString(), "备注");
    EXPECT_TRUE(fb::QueryValue(tr, "SELECT MD_ FROM GOODS WHERE ID_ = 3").IsNull());  // untouched row
    // STOPED was not set on the client. The column is NOT NULL and its default applies only when
    // an INSERT does not name it, so unset fields have to be left out rather than sent as null.
    EXPECT_EQ(fb::QueryValue(tr, "SELECT STOPED FROM GOODS WHERE ID_ = 10").AsInt(), 0);  // the column's default
    EXPECT_EQ(fb::QueryValue(tr, "SELECT NAME_ FROM GOODSCLASS WHERE ID_ = 1").AsString(), "水果");
}

// Currency has four decimals and would lose the last two of 123456789012.123456. Declared as a
// string, the value passes through the stream, the client and the update digit for digit.
TEST_F(DataDb, ANumericBeyondFourPlacesDeclaredAsTextTravelsAndReturnsExactly) {
    att_.ExecuteImmediate("CREATE TABLE RATES (ID_ BIGINT NOT NULL PRIMARY KEY, RATE NUMERIC(18,6), KEPT NUMERIC(18,6))");
    {
        fb::Transaction tr(att_);
        // The second number is the smallest a 64-bit integer can hold, scaled by six places.
        tr.ExecuteImmediate("INSERT INTO RATES VALUES (1, 123456789012.123456, -9223372036854.775808)");
        tr.Commit();
    }
    schema_.AddDataset("Rates", StatementType::Table, "", "RATES")
        .Field("ID_", DataType::Int64, 0, ffKey)
        .Field("RATE", DataType::String)
        .Field("KEPT", DataType::Double);
    Bytes answer;
    {
        fb::Transaction tr(att_);
        DataStreamWriter w;
        Dataset(schema_.Dataset("Rates")).WriteTo(tr, w);
        answer = w.Finish();
    }
    auto client = DataStreamReader(answer).ReadTable("RATES");
    ASSERT_TRUE(client->Locate("ID_", 1));
    EXPECT_EQ(client->Value("RATE").AsString(), "123456789012.123456");
    EXPECT_EQ(client->Value("KEPT").Type(), VarType::Double);  // a declared double stays one
    client->Edit();
    client->SetValue("RATE", "-0.000001");
    client->Post();
    DataStreamWriter w;
    // Set before GetDelta, because the delta copies the name that ReadDelta then asks for.
    client->SetName("RATES");
    w.WriteDelta(client->GetDelta());
    BusinessProcessor bp;
    bp.SetReferencedDataset(schema_.Dataset("Rates"));
    Delta delta = DataStreamReader(w.Finish()).ReadDelta("RATES");
    fb::Transaction tr(att_);
    bp.ProcessDelta(tr, delta);
    // Read inside the transaction that applied the delta, so no commit is needed to see the
    // result.
    fb::Statement q(tr, "SELECT RATE, KEPT FROM RATES");
    q.Execute();
    ASSERT_TRUE(q.Fetch());
    EXPECT_EQ(q.GetDecimal(0).ToString(), "-0.000001");
    EXPECT_EQ(q.GetDecimal(1).ToString(), "-9223372036854.775808");  // not written: unchanged
}

TEST_F(DataDb, FailureOnTheThirdRowLeavesNothingOfTheDeltaApplied) {
    DataTable t("Goods");
    t.SetFields(schema_.Dataset("Goods").fields);
    // Rows 20 and 21 can be inserted; the third meets the primary key of the existing row 3. By
    // then two rows have been written, which is what makes the undoing visible.
    for (int64_t id : {20, 21, 3}) {  // 3 already exists
        t.Append();
        t.SetValue("ID_", id);
        t.SetValue("NAME_", "新商品");
        t.Post();
    }
    Delta d = t.GetDelta();
    BusinessProcessor bp(schema_.Dataset("Goods"));
    fb::Transaction tr(att_);
    // Work the caller did before the delta, in the same transaction. It shows that a failure
    // undoes the delta alone and not everything since the transaction began.
    tr.ExecuteImmediate("UPDATE GOODS SET STOPED = 5 WHERE ID_ = 4");  // the caller's own earlier work
    try {
        bp.ProcessDelta(tr, d);
        FAIL();
    } catch (const fb::FbError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("PRIMARY"), std::string::npos) << m;  // the database's own message
    }
    // The transaction can still be used after the failure: rows 20 and 21 are gone, the value 5 is
    // still there, and whether to commit or roll back is left to the caller.
    EXPECT_EQ(Ids(tr, "SELECT ID_ FROM GOODS ORDER BY ID_"), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(fb::QueryValue(tr, "SELECT STOPED FROM GOODS WHERE ID_ = 4").AsInt(), 5);  // caller decides
    tr.Rollback();

    // An update whose row has gone is a failure too, not a silent loss.
    DataTable u("Goods");
    u.SetFields(schema_.Dataset("Goods").fields);
    // Imitates a row that was read earlier and has since been deleted by someone else. The eleven
    // values follow the order of the schema's fields, and the row leaves no trace in the log until
    // it is edited.
    u.AppendRecord({int64_t(99), "X", "gone", Variant::Null(), Variant::Null(), Variant::Null(), 0, Variant::Null(),
                    Variant::Null(), Variant::Null(), Variant::Null()});
    u.First();
    u.Edit();
    u.SetValue("NAME_", "still gone");
    u.Post();
    Delta ud = u.GetDelta();
    fb::Transaction tr2(att_);
    // The UPDATE itself succeeds in SQL but touches no row; the processor has to notice that and
    // throw.
    EXPECT_THROW(bp.ProcessDelta(tr2, ud), EDataError);
}

// The driver stands before the question mark and pairs follow, separated by semicolons. An empty
// pair is skipped, and keys without a field of their own are kept in order in extra.
TEST(ConnectionString, ParsesAndBuildsTheDefinitionForm) {
    ConnectionString cs = ConnectionString::Parse(
        "IBDAC?Server=db1;Database=/data/演示.QDB;UserID=SYSDBA;Password=pw;;Dialect=3;Charset=GB_2312");
    EXPECT_EQ(cs.driver, "IBDAC");
    EXPECT_EQ(cs.server, "db1");
    EXPECT_EQ(cs.database, "/data/演示.QDB");
    EXPECT_EQ(cs.userId, "SYSDBA");
    EXPECT_EQ(cs.password, "pw");
    // With a server the path gets the server's name and a colon in front.
    EXPECT_EQ(cs.FbDatabase(), "db1:/data/演示.QDB");
    ASSERT_EQ(cs.extra.size(), 2u);
    EXPECT_EQ(cs.extra[0].first, "Dialect");
    ConnectionString out;
    out.driver = "IBDAC";
    out.database = "/d/a.QDB";
    out.userId = "SYSDBA";
    out.password = "pw";
    // Build leaves out the server, which was not set, and ends with a semicolon. Together with the
    // one added here that gives the double semicolon of the usual form.
    EXPECT_EQ(out.Build() + ";Dialect=3;Charset=GB_2312",
              "IBDAC?Database=/d/a.QDB;UserID=SYSDBA;Password=pw;;Dialect=3;Charset=GB_2312");
}

TEST_F(DataDb, PooledConnectionsComeBackClean) {
    ConnectionManager m;
    m.AddDefinition({"演示账套", "IBDAC?Database=" + params_.database + ";UserID=SYSDBA;;Dialect=3;Charset=GB_2312", false, ""});
    EXPECT_THROW(m.Acquire("nope"), EConnectionError);
    // Kept after its lease has ended only to compare addresses; it is not used to reach the
    // connection.
    Connection* first;
    {
        Lease l = m.Acquire("演示账套");
        first = &*l;
        l->BeginTransaction();
        l->Transaction().ExecuteImmediate("DELETE FROM GOODS");
        EXPECT_TRUE(l->InTransaction());
    }  // left open: rolled back on return
    // Ending the lease puts the connection back among the idle ones instead of closing it.
    EXPECT_EQ(m.IdleCount("演示账套"), 1u);
    {
        Lease l = m.Acquire("演示账套");
        EXPECT_EQ(&*l, first);  // reused
        EXPECT_FALSE(l->InTransaction());
        // Four rows again: the DELETE made under the previous lease did not survive the return.
        EXPECT_EQ(fb::QueryValue(l->Transaction(), "SELECT COUNT(*) FROM GOODS").AsInt(), 4);
    }
    // A full pool refuses after the wait; a returned connection is handed on.
    m.MaxPoolSize = 2;
    // With no time to wait, a request to the full pool fails at once, which keeps the refusal
    // below quick.
    m.WaitIntervalSeconds = 0;
    Lease a = m.Acquire("演示账套"), b = m.Acquire("演示账套");
    EXPECT_EQ(m.LeasedCount("演示账套"), 2u);
    EXPECT_THROW(m.Acquire("演示账套"), EConnectionError);
    m.WaitIntervalSeconds = 10;
    // Returns a connection from another thread while the main one is blocked in Acquire. The wait
    // of 10 seconds is far longer than the pause of 100 milliseconds, so a slow machine does not
    // make the test fail. The thread uses a by reference and is joined before the test goes on.
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        a.Release();
    });
    Lease c = m.Acquire("演示账套");
    t.join();
    EXPECT_TRUE(static_cast<bool>(c));
    // Clearing the pool closes idle ones now and leased ones when they return.
    b.Release();
    // At this point b is idle and c is still leased, so both ways out of a cleared pool are
    // covered: b is closed now, and c when it is released, instead of becoming idle.
    m.ClearPool("演示账套");
    EXPECT_EQ(m.IdleCount("演示账套"), 0u);
    c.Release();
    EXPECT_EQ(m.IdleCount("演示账套"), 0u);
    // An idle connection is reused within the time-out and closed past it: the
    // database tells its attachments apart.
    auto attachmentId = [&] {
        Lease l = m.Acquire("演示账套");
        return fb::QueryValue(l->Transaction(), "SELECT CURRENT_CONNECTION FROM RDB$DATABASE").AsInt64();
    };
    int64_t idle = attachmentId();
    EXPECT_EQ(m.IdleCount("演示账套"), 1u);
    EXPECT_EQ(attachmentId(), idle);
    // With a time-out of zero an idle connection has expired by the next request, so that request
    // opens a new attachment.
    m.PoolTimeoutSeconds = 0;
    EXPECT_NE(attachmentId(), idle);
    // One and not two: the expired connection was closed, and only its successor is idle.
    EXPECT_EQ(m.IdleCount("演示账套"), 1u);
}

TEST(ConnectionManagerFile, DefinitionsAndPoolSettingsRoundTripThroughTheDocument) {
    test::TempDir dir;
    ConnectionManager m;
    m.AddDefinition({"Orvex", "IBDAC?Database=/a.QDB;;Dialect=3;Charset=GB_2312", true, ""});
    m.AddDefinition({"演示账套", "IBDAC?Database=/演示.QDB;UserID=SYSDBA;;Dialect=3;Charset=GB_2312", false, "demo"});
    // Names are compared without case. The newer definition takes the place of the older one in
    // the list and brings its own spelling, which is why two definitions come back and the first
    // is "orvex".
    m.AddDefinition({"orvex", "IBDAC?Database=/b.QDB;", true, ""});  // same name: replaced
    m.SaveToFile(dir / "Profiles.xml");
    std::string xml = test::ReadFile(dir / "Profiles.xml");
    // The pool settings were not touched above, so these are the defaults, written out even when
    // unchanged.
    EXPECT_NE(xml.find("<MaxPoolSize>50</MaxPoolSize>"), std::string::npos);
    EXPECT_NE(xml.find("<PoolTimeoutSeconds>120</PoolTimeoutSeconds>"), std::string::npos);

    // A second manager, so that what it knows can only have come from the file.
    ConnectionManager n;
    n.LoadFromFile(dir / "Profiles.xml");
    auto defs = n.Definitions();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].name, "orvex");
    EXPECT_TRUE(defs[0].isDefault);
    EXPECT_EQ(defs[1].name, "演示账套");
    EXPECT_EQ(defs[1].description, "demo");
    EXPECT_EQ(n.Params("演示账套").database, "/演示.QDB");
    // One document is cut off and the other has the wrong root element; both raise the manager's
    // own error type.
    EXPECT_THROW(n.LoadFromXml("<Connections><Definitions><Definition>"), EConnectionError);
    EXPECT_THROW(n.LoadFromXml("<Other/>"), EConnectionError);
    EXPECT_EQ(n.Definitions().size(), 2u);  // a bad document changes nothing
}

// Six threads compete for three connections, so some have to wait for others to finish. Each takes
// and returns a connection five times, and all 30 rounds must succeed.
TEST_F(DataDb, PoolServesManyThreadsWithinItsLimit) {
    ConnectionManager m;
    m.MaxPoolSize = 3;
    m.AddDefinition({"A", "IBDAC?Database=" + params_.database + ";", false, ""});
    std::atomic<int> inUse{0}, most{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                Lease l = m.Acquire("a");
                // Counted after the lease is obtained and taken back before it ends, so inUse
                // never exceeds the number of connections really leased.
                int now = ++inUse;
                int seen = most.load();
                // Raises the recorded maximum without a lock. If another thread changed it
                // meanwhile, the failed exchange loads the new value into seen, and the loop ends
                // once that is at least now.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                EXPECT_FALSE(l->InTransaction());
                EXPECT_EQ(fb::QueryValue(l->Transaction(), "SELECT COUNT(*) FROM GOODS").AsInt(), 4);
                --inUse;
                ++done;
            }
        });
    // The threads use the manager and the counters by reference, so they are joined before the
    // results are read and before those objects go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(done.load(), 30);
    EXPECT_LE(most.load(), 3);
    EXPECT_EQ(m.LeasedCount("A"), 0u);
    EXPECT_LE(m.IdleCount("A"), 3u);
}
