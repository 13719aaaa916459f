// The connection adapter on real database files of the embedded engine.
#include <gtest/gtest.h>

#include "dbcConnection_Firebird.h"
#include "dbcIBOptions.h"
#include "qxFbAttachment.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Each test starts with a new database holding an empty GOODS table and an adapter that is bound
// to lib but not yet connected, so tests call Connect themselves or check what happens without it.
class FbAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        file = (dir / "cmp.qdb").string();
        // The file is created through a plain attachment because the adapter itself refuses
        // CreateDatabase. It is detached again before the adapter is bound to the file.
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = file;
        att.Create(p);
        att.ExecuteImmediate(
            "CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), "
            "MEMO BLOB SUB_TYPE 1, DATA BLOB SUB_TYPE 0)");
        att.Detach();
        lib.Params.database = file;
        // The name turns up in parentheses in the adapter's error messages, which one of the tests
        // compares word for word.
        adapter.Name = "DBCCTarget";
        adapter.SetDatabase(&lib);
        adapter.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
    }

    // Needs a connected adapter. It uses a new query each time, so the count does not depend on
    // the state of a query the test is still holding.
    int CountGoods() {
        auto q = adapter.CreateQuery();
        q->SetSQL("SELECT COUNT(*) FROM GOODS");
        q->Open();
        return static_cast<int>((*q->GetFields())[0].AsInteger());
    }

    test::TempDir dir;
    std::string file;
    // Declared before the adapter and therefore destroyed after it, so the adapter's bound
    // connection is still alive while the adapter is torn down.
    TFbConnection lib;
    TDBCConnectionFirebird adapter;
    std::vector<std::string> errors;
};

}  // namespace

TEST_F(FbAdapter, NamedParametersAndBlobsRoundTrip) {
    ASSERT_TRUE(adapter.Connect()) << (errors.empty() ? "" : errors[0]);
    // A blob segment holds at most 65535 bytes, so 70000 bytes cannot be stored as a single one.
    // The Chinese ending shows whether the tail arrives whole and in the right encoding.
    std::string memo(70000, 'x');
    memo += "备注";
    // Starts with a zero byte and has another inside, so any handling as a zero-terminated string
    // would cut it short; 255 is not valid in UTF-8 text.
    Bytes data = {0, 1, 2, 255, 0, 7};
    auto ins = adapter.CreateQuery();
    ins->SetSQL("INSERT INTO GOODS (ID, NAME, MEMO, DATA)\nVALUES (:ID, :NAME, :MEMO, :DATA)");
    ASSERT_EQ(ins->GetParams()->Count(), 4);
    ins->ParamByName("ID")->Value = 1;
    // The parameter is found in spite of the different case. The apostrophe in the value needs no
    // doubling because the value is bound and not pasted into the SQL.
    ins->ParamByName("name")->Value = std::string("商品'一");
    ins->ParamByName("MEMO")->Value = memo;
    ins->ParamByName("DATA")->Value = data;
    ins->ExecSQL();
    // The same query runs a second time without its SQL being set again; just the key and the name
    // change, the latter to NULL.
    ins->ParamByName("ID")->Value = 2;
    ins->ParamByName("NAME")->Value = Variant::Null();
    ins->ExecSQL();
    EXPECT_FALSE(adapter.InTransaction()) << "a query outside a transaction commits itself";

    auto sel = adapter.CreateQuery();
    sel->SetSQL("SELECT ID, NAME, MEMO, DATA FROM GOODS WHERE ID >= :LO ORDER BY ID");
    sel->ParamByName("LO")->Value = 1;
    sel->Open();
    ASSERT_FALSE(sel->GetEof());
    EXPECT_EQ(sel->FieldByName("NAME")->AsString(), "商品'一");
    EXPECT_EQ(sel->FieldByName("memo")->AsString(), memo);
    EXPECT_EQ(sel->FieldByName("DATA")->Value.AsBytes(), data);
    sel->Next();
    ASSERT_FALSE(sel->GetEof());
    EXPECT_TRUE(sel->FieldByName("NAME")->IsNull());
    sel->Next();
    EXPECT_TRUE(sel->GetEof());
    // The end has already been reached, so First and Last prove that the cursor can move back. The
    // query stays active through all of this until Close.
    sel->First();
    EXPECT_EQ(sel->FieldByName("ID")->AsInteger(), 1);
    sel->Last();
    EXPECT_EQ(sel->FieldByName("ID")->AsInteger(), 2);
    EXPECT_TRUE(sel->GetQueryActive());
    sel->Close();
    EXPECT_FALSE(sel->GetQueryActive());
}

TEST_F(FbAdapter, FailedConnectIsReportedNotRaised) {
    lib.Params.database = (dir / "missing.qdb").string();
    // A distinctive password, so that searching the error text for it shows whether the message
    // gives it away.
    lib.Params.password = "not-the-password-xyz";
    bool afterConnect = false;
    adapter.OnAfterConnect = [&](TObjectBase*) { afterConnect = true; };
    // Starts as true, so the false checked below must have come from Connect and not from the
    // initial value.
    bool ok = true;
    EXPECT_NO_THROW(ok = adapter.Connect());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(adapter.GetConnected());
    EXPECT_FALSE(afterConnect);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(adapter.GetMsgManager().ErrSummary(), errors[0]);
    EXPECT_EQ(errors[0].find("not-the-password-xyz"), std::string::npos);
    auto q = adapter.CreateQuery();
    q->SetSQL("SELECT 1 FROM RDB$DATABASE");
    EXPECT_THROW(q->Open(), qx::Exception) << "a query on a failed connection raises";
    EXPECT_THROW(q->ExecSQL(), qx::Exception);
}

TEST_F(FbAdapter, QueryWorksAfterReconnect) {
    ASSERT_TRUE(adapter.Connect());
    auto q = adapter.CreateQuery();
    q->SetSQL("INSERT INTO GOODS (ID) VALUES (:ID)");
    q->ParamByName("ID")->Value = 5;
    q->ExecSQL();
    // The query was created before this call and is used again after it, so it must not hold on to
    // anything that belonged to the old attachment.
    adapter.ReConnect("");
    EXPECT_TRUE(adapter.GetConnected());
    q->ParamByName("ID")->Value = 6;
    q->ExecSQL();
    EXPECT_EQ(CountGoods(), 2);
    // After an explicit disconnect a query has to raise instead of quietly opening the connection
    // again. Rows 5 and 6 were committed one by one, so both are still there after the next
    // Connect.
    adapter.SetConnected(false);
    auto closed = adapter.CreateQuery();
    closed->SetSQL("SELECT 1 FROM RDB$DATABASE");
    EXPECT_THROW(closed->Open(), qx::Exception) << "a query on a closed connection raises";
    ASSERT_TRUE(adapter.Connect());
    EXPECT_EQ(CountGoods(), 2);
}

TEST_F(FbAdapter, DisconnectCommitsAnOpenTransactionAndRollbackDiscards) {
    ASSERT_TRUE(adapter.Connect());
    auto q = adapter.CreateQuery();
    q->SetSQL("INSERT INTO GOODS (ID) VALUES (:ID)");
    adapter.StartTransaction();
    q->ParamByName("ID")->Value = 1;
    q->ExecSQL();
    EXPECT_TRUE(adapter.InTransaction());
    // Row 1 was inserted inside an explicit transaction, so the query did not commit it and the
    // rollback brings the count back to 0.
    adapter.Rollback();
    EXPECT_EQ(CountGoods(), 0);

    adapter.StartTransaction();
    q->ParamByName("ID")->Value = 2;
    q->ExecSQL();
    std::vector<std::string> events;
    adapter.OnBeforeDisconnect = [&](TObjectBase*) { events.push_back("before"); };
    adapter.OnAfterDisconnect = [&](TObjectBase*) { events.push_back("after"); };
    // The transaction with row 2 is still open here. Disconnecting commits it, so the count after
    // the next Connect is 1, and the two events must arrive in this order.
    adapter.SetConnected(false);
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    ASSERT_TRUE(adapter.Connect());
    EXPECT_EQ(CountGoods(), 1);
}

TEST_F(FbAdapter, OwnConnectionOptionsDoNotChangeTheDatabaseUsed) {
    TConnectionOptions other;
    // No database is created under this name, so the successful Connect below shows that the
    // parameters of lib decide which file is opened.
    other.DatabaseName = (dir / "other.qdb").string();
    other.UserName = "NOBODY";
    adapter.SetConnectionOptions(other);
    ASSERT_TRUE(adapter.Connect());
    EXPECT_EQ(CountGoods(), 0) << "still the bound connection's database";
}

TEST_F(FbAdapter, FailedStatementRollsBackItsOwnTransaction) {
    ASSERT_TRUE(adapter.Connect());
    auto q = adapter.CreateQuery();
    q->SetSQL("INSERT INTO GOODS (ID) VALUES (1)");
    q->ExecSQL();
    // The second run repeats key 1 and violates the primary key. The transaction the query began
    // for itself must be gone afterwards, leaving the one row from the first run.
    EXPECT_THROW(q->ExecSQL(), qx::Exception);
    EXPECT_FALSE(adapter.InTransaction());
    EXPECT_EQ(CountGoods(), 1);
}

TEST_F(FbAdapter, ReadsServerDetailsAndRefusesCreateDatabase) {
    ASSERT_TRUE(adapter.Connect());
    const auto& d = IBOptions(adapter.ServerOptions).DatabaseOptions();
    // Major version 12 is the on-disk structure of Firebird 3, the oldest one accepted here. The
    // server version is still reported as st_FireBird_2x.
    EXPECT_GE(d.ODSMajor, 12);
    EXPECT_GT(d.PageSize, 0);
    EXPECT_EQ(IBOptions(adapter.ServerOptions).GetServerVersion(), st_FireBird_2x);
    EXPECT_EQ(IBOptions(adapter.ServerOptions).DBCharSet(), "GB_2312");
    EXPECT_EQ(IBOptions(adapter.ServerOptions).SQLDialect(), 3);
    std::string info = adapter.TestConnectInfo();
    // rfind with position 0 matches at the very start only, so this tests for a prefix.
    EXPECT_EQ(info.rfind("Firebird ", 0), 0u) << info;
    EXPECT_NE(info.find("Database name : " + file), std::string::npos) << info;
    // Searching for an empty string would succeed at position 0, so this check relies on the
    // connection having a non-empty password.
    EXPECT_EQ(info.find(lib.Params.password), std::string::npos);

    EXPECT_FALSE(adapter.CreateDatabase());
    EXPECT_EQ(errors.back(), "TDBCConnectionFirebird (DBCCTarget): CreateDatabase not supported.");
    EXPECT_EQ(adapter.DatabaseType, dbInterBase);
    EXPECT_EQ(adapter.ConnectionType, cnIBDAC);
}

TEST(FbAdapterBinding, RemovingTheLibraryConnectionClearsDatabase) {
    TDBCConnectionFirebird adapter;
    std::vector<std::string> errors;
    adapter.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
    {
        TFbConnection lib;
        adapter.SetDatabase(&lib);
        EXPECT_EQ(adapter.GetDatabase(), &lib);
    }
    EXPECT_EQ(adapter.GetDatabase(), nullptr);
    EXPECT_FALSE(adapter.Connect());
    ASSERT_EQ(errors.size(), 1u);
    // The parentheses are empty because this adapter was given no name.
    EXPECT_EQ(errors[0], "TDBCConnectionFirebird (): Database property not assigned.");
}

TEST_F(FbAdapter, RegistryRoadConnectsThroughItsOwnLibraryConnection) {
    RegisterIBDACConnection();
    RegisterIBDACConnection();  // once only
    ASSERT_NE(TDBCConnection::FindConnection(cnIBDAC), nullptr);
    TDBCConnection con;
    std::vector<std::string> conErrors;
    con.OnErrorMessage = [&](TObjectBase*, const std::string& t) { conErrors.push_back(t); };
    con.SetDatabaseType(dbInterBase);
    con.SetConnectionType(cnIBDAC);
    // Choosing the database type and then the connection type must have created the matching
    // database object, which is looked up by its concrete class here.
    ASSERT_NE(dynamic_cast<TDBCIBDACDatabase*>(con.Database.get()), nullptr);

    // a failed connect is reported through the generic adapter, never raised
    con.ConnectionOptions->DatabaseName = (dir / "missing.qdb").string();
    con.ConnectionOptions->Password = "not-the-password-xyz";
    bool ok = true;
    EXPECT_NO_THROW(ok = con.Connect());
    EXPECT_FALSE(ok);
    ASSERT_EQ(conErrors.size(), 1u);
    EXPECT_EQ(conErrors[0].find("not-the-password-xyz"), std::string::npos);

    // The same object is used again after the failed attempt, so a failure must leave nothing
    // behind that prevents a later connect.
    con.ConnectionOptions->DatabaseName = file;
    con.ConnectionOptions->Password.clear();  // the layer's own login
    // The list already holds the message of the failed attempt, so back() is valid even if this
    // connect reports nothing new.
    ASSERT_TRUE(con.Connect()) << conErrors.back();
    EXPECT_EQ(con.TestConnectInfo().rfind("Firebird ", 0), 0u) << "server details are read on this road too";

    auto ins = con.CreateQuery();
    ASSERT_NE(ins, nullptr);
    // The query refers to the generic connection the caller holds, not to the library adapter
    // behind it.
    EXPECT_EQ(ins->Connection, &con);
    ins->SetSQL("INSERT INTO GOODS (ID, NAME) VALUES (:ID, :NAME)");
    con.StartTransaction();
    ins->ParamByName("ID")->Value = 1;
    ins->ParamByName("NAME")->Value = std::string("商品");
    ins->ExecSQL();
    EXPECT_TRUE(con.InTransaction());
    con.Rollback();
    con.StartTransaction();
    // NAME is not set again, yet row 2 is read back with the name given for row 1: parameter
    // values stay in place from one execution to the next, even across a rollback.
    ins->ParamByName("ID")->Value = 2;
    ins->ExecSQL();
    con.SetConnected(false);  // commits the open transaction
    EXPECT_FALSE(con.GetConnected());
    ASSERT_TRUE(con.Connect());
    con.ReConnect("");
    ASSERT_TRUE(con.GetConnected());
    auto sel = con.CreateQuery();
    sel->SetSQL("SELECT ID, NAME FROM GOODS");
    sel->Open();
    ASSERT_FALSE(sel->GetEof());
    EXPECT_EQ(sel->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(sel->FieldByName("NAME")->AsString(), "商品");
    // The end after a single row proves that row 1 was rolled back and row 2 was neither lost nor
    // doubled by the disconnect and the reconnect.
    sel->Next();
    EXPECT_TRUE(sel->GetEof());

    // only Firebird databases are reached on this road
    TDBCConnection other;
    std::vector<std::string> otherErrors;
    other.OnErrorMessage = [&](TObjectBase*, const std::string& t) { otherErrors.push_back(t); };
    other.SetDatabaseType(dbMSSQL);
    other.SetConnectionType(cnIBDAC);
    // The unsupported pair of types is accepted by the setters and turned down at Connect, with
    // one message and no exception.
    EXPECT_FALSE(other.Connect());
    EXPECT_EQ(otherErrors, std::vector<std::string>{"Not supported DatabaseType select."});
    // The registry is shared beyond this test, so the type is taken out again at the end, after
    // the connection that uses it has been closed.
    con.SetConnected(false);
    EXPECT_TRUE(UnRegisterConnection(cnIBDAC));
}
