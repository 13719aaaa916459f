// The ODBC layer on a live PostgreSQL 15 and MariaDB 10.11: UTF-8 both ways,
// bound parameters, typed fields, transactions, catalogue calls, errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxSqlServers.h"

using namespace qx;
using namespace qx::odbc;

namespace {

struct Engine {
    const char* name;
    test::SqlServer& (*server)();
    const char* createTable;
};

const Engine kEngines[] = {
    {"PostgreSQL", test::PostgreSQLServer,
     "CREATE TABLE goods (id integer PRIMARY KEY, name varchar(40), price double precision, big bigint, "
     "photo bytea, note text)"},
    {"MariaDB", test::MariaDBServer,
     "CREATE TABLE goods (id integer PRIMARY KEY, name varchar(40), price double, big bigint, photo blob, "
     "note text) ENGINE=InnoDB"},
};

}  // namespace

TEST(Odbc, BothServersTakeParametersAndGiveTypedUtf8Fields) {
    for (const Engine& e : kEngines) {
        SCOPED_TRACE(e.name);
        test::SqlServer& server = e.server();
        auto c = test::Connect(server.ConnectionString(server.CreateDatabase("odbc")));
        c->Execute(e.createTable);
        const std::string name = "绿茶 'O''Neil'; DROP TABLE goods; --";
        Query q(*c);
        EXPECT_EQ(q.Exec("INSERT INTO goods VALUES (?, ?, ?, ?, ?, ?)",
                         {Variant(int32_t(1)), Variant(name), Variant(12.5), Variant(int64_t(9000000000LL)),
                          Variant(Bytes{0, 1, 255}), Variant::Null()}),
                  1);
        q.Open("SELECT id, name, price, big, photo, note FROM goods WHERE name = ?", {Variant(name)});
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.Value(0).AsInt64(), 1);
        EXPECT_EQ(q.Value(1).AsString(), name);
        EXPECT_DOUBLE_EQ(q.Value(2).AsDouble(), 12.5);
        EXPECT_EQ(q.Value(3).AsInt64(), 9000000000LL);
        EXPECT_EQ(q.Value(4).AsBytes(), (Bytes{0, 1, 255}));
        EXPECT_TRUE(q.FieldByName("NOTE")->Value.IsEmptyOrNull());
        q.Next();
        EXPECT_TRUE(q.Eof());
        // transactions: a rollback drops, a commit keeps
        c->StartTransaction();
        q.Exec("INSERT INTO goods (id, name) VALUES (2, 'x')");
        c->Rollback();
        c->StartTransaction();
        q.Exec("INSERT INTO goods (id, name) VALUES (3, 'y')");
        c->Commit();
        q.Open("SELECT count(*) FROM goods");
        EXPECT_EQ(q.Value(0).AsInt64(), 2);
        // the catalogue lists the table
        q.Tables("", "goods", "TABLE");
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldByName("TABLE_NAME")->Value.AsString(), "goods");
        // errors carry the server's message
        try {
            q.Exec("SELECT * FROM no_such_table");
            ADD_FAILURE() << "no error";
        } catch (const OdbcError& err) {
            EXPECT_NE(std::string(err.what()).find("no_such_table"), std::string::npos) << err.what();
        }
    }
}

TEST(Odbc, AFailedLoginNeverPromptsAndSaysWhy) {
    test::SqlServer& server = test::PostgreSQLServer();
    Connection c;
    std::string cs = server.ConnectionString("postgres");
    cs.replace(cs.find("PWD="), 4, "PWD=wrong");
    cs += "UID=nobody_here;";
    EXPECT_THROW(c.Open(cs), OdbcError);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_THROW(c.StartTransaction(), OdbcError);
}

// Texts come back whole through both drivers, whatever the driver's length
// indicator says: plain ASCII, doubled quotes, Chinese, characters beyond the
// basic plane, and long texts that cross the read buffer with a 4-byte
// character on its edge.
TEST(Odbc, TextsOfEveryCharacterClassReadBackWhole) {
    std::string longText(2046, 'a');
    longText += "😀";
    longText += std::string(3000, 'b') + "END";
    const std::vector<std::string> texts = {"A", "ab", "utf8mb4_general_ci", "O''Neil 'x'", "默认'值 END", "默",
                                            "𠀀𠀁 😀", "a😀", longText, ""};
    for (const Engine& e : kEngines) {
        SCOPED_TRACE(e.name);
        test::SqlServer& server = e.server();
        auto c = test::Connect(server.ConnectionString(server.CreateDatabase("texts")));
        c->Execute(std::string("CREATE TABLE t (id integer PRIMARY KEY, v varchar(6000), x text)") +
                   (std::string(e.name) == "MariaDB" ? " CHARACTER SET utf8mb4" : ""));
        Query q(*c);
        for (size_t i = 0; i < texts.size(); ++i)
            q.Exec("INSERT INTO t VALUES (?, ?, ?)", {Variant(int32_t(i)), Variant(texts[i]), Variant(texts[i])});
        q.Open("SELECT id, v, x FROM t ORDER BY id");
        for (size_t i = 0; i < texts.size(); ++i, q.Next()) {
            ASSERT_FALSE(q.Eof());
            EXPECT_EQ(q.Value(1).AsString(), texts[i]) << i;
            EXPECT_EQ(q.Value(2).AsString(), texts[i]) << i;
        }
        // a literal written in the statement itself
        for (size_t i = 0; i + 2 < texts.size(); ++i) {
            std::string lit;
            for (char ch : texts[i]) lit += ch == '\'' ? std::string("''") : std::string(1, ch);
            q.Open("SELECT '" + lit + "'");
            EXPECT_EQ(q.Value(0).AsString(), texts[i]) << i;
        }
    }
}
