// The table data comparer between two Firebird databases made by the test: the
// change script (and immediate mode) makes the target hold the master's rows with
// every value exact, and a second comparison finds nothing.
#include <gtest/gtest.h>

#include <bit>
#include <tuple>

#include "dbcConnection_Firebird.h"
#include "dbcIBSQLExec.h"
#include "dbcTableDataComparer.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// N6, N2, DC and BIG hold exact numbers whose ends need up to 19 digits, while a double keeps
// about 15 to 17. A comparison or a literal that went through a double would change
// 9223372036854.775807, so these columns show such a loss at once.
const char* kTable =
    "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, N6 NUMERIC(18,6), N2 NUMERIC(9,2), "
    "DC DECIMAL(18,4), BIG BIGINT, DBL DOUBLE PRECISION, TS TIMESTAMP, D DATE, TM TIME, "
    "NAME VARCHAR(40), NOTE BLOB SUB_TYPE 1, DATA BLOB SUB_TYPE 0, FLAG BOOLEAN)";
// A key of values that differ only beyond the millisecond and the fourth place.
const char* kKeyed = "CREATE TABLE STAMPS (TS TIMESTAMP NOT NULL, N6 NUMERIC(18,6) NOT NULL, NOTE VARCHAR(20), "
                     "PRIMARY KEY (TS, N6))";

// Each entry is the value list put after "INSERT INTO ITEMS VALUES ", so its values must follow
// the column order of kTable. Rows 1 and 2 sit at the ends of the ranges: 21474836.47 is
// 2147483647 at scale 2, the largest 32-bit integer. Row 5 is NULL in everything but its key. DATA
// stays NULL here because Pair fills the binary blobs through parameters.
const char* kMasterRows[] = {
    "(1, 9223372036854.775807, 21474836.47, 922337203685477.5807, 9223372036854775807, 0.1, "
    "'0001-01-01 00:00:00.0001', '0001-01-01', '00:00:00.0001', '中文''名', '备注：张三', NULL, TRUE)",
    "(2, -9223372036854.775808, -21474836.48, -922337203685477.5808, -9223372036854775808, 1e300, "
    "'9999-12-31 23:59:59.9999', '9999-12-31', '23:59:59.9999', 'b', '', NULL, FALSE)",
    "(3, -0.000001, -0.01, -0.0001, 0, -2.5e-300, '2024-02-29 12:34:56.0001', '2024-02-29', "
    "'12:34:56.0001', NULL, NULL, NULL, NULL)",
    "(4, 123456789012.123456, 0.10, 1.5, 42, 0.30000000000000004, '1899-12-29 06:00:00.0005', NULL, NULL, "
    "'same', 'x', NULL, TRUE)",
    "(5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
    "(7, 0.5, 0.5, 0.5, 1, 0.3333333333333333, '2024-01-01 00:00:00', NULL, NULL, NULL, NULL, NULL, NULL)",
};
// 2 and 3 differ beyond the millisecond and the fourth place and in a double, 4 in a
// blob and a double, 6 is extra; 1, 5 and 7 are missing.
const char* kTargetRows[] = {
    "(2, -9223372036854.775807, -21474836.48, -922337203685477.5808, -9223372036854775808, 1e299, "
    "'9999-12-31 23:59:59.9998', '9999-12-31', '23:59:59.9999', 'b', '', NULL, FALSE)",
    "(3, -0.000001, -0.01, -0.0001, 0, 0, '2024-02-29 12:34:56.0002', '2024-02-29', "
    "'12:34:56.0001', NULL, NULL, NULL, NULL)",
    "(4, 123456789012.123456, 0.10, 1.5, 42, 0.3, '1899-12-29 06:00:00.0005', NULL, NULL, "
    "'same', 'y', NULL, TRUE)",
    "(6, 1, 1, 1, 1, 1, '2000-01-01 00:00:00', NULL, NULL, 'gone', NULL, NULL, NULL)",
};

// One database file with two ways in: short-lived attachments that set it up and read it back, and
// the adapter that the comparer and the script runner use. lib is declared before adapter, so the
// connection whose address the adapter was given is destroyed after it.
struct Database {
    std::string file;
    TFbConnection lib;
    TDBCConnectionFirebird adapter;
    // Creates the file and both tables, inserts the rows in one transaction and detaches before
    // the adapter is pointed at the same file. STAMPS starts empty and is filled later by Pair.
    Database(const std::filesystem::path& path, const char* const* rows, size_t count) : file(path.string()) {
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = file;
        att.Create(p);
        att.ExecuteImmediate(kTable);
        att.ExecuteImmediate(kKeyed);
        fb::Transaction tr(att);
        for (size_t i = 0; i < count; ++i) tr.ExecuteImmediate(std::string("INSERT INTO ITEMS VALUES ") + rows[i]);
        tr.Commit();
        att.Detach();
        lib.Params.database = file;
        adapter.SetDatabase(&lib);
    }
    // Runs one statement on an attachment and transaction of its own and commits it, so the next
    // reader of the file sees the change. SQL with a question mark needs the second argument,
    // which is bound as parameter 0.
    void Exec(const std::string& sql, const Variant& blob = Variant()) {
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = file;
        att.Attach(p);
        fb::Transaction tr(att);
        fb::Statement st(tr, sql);
        if (!blob.IsEmpty()) st.Set(0, blob);
        st.Execute();
        tr.Commit();
    }
    // Every row of a table as exact texts, in key order.
    std::vector<std::string> Rows(const std::string& table, const std::string& order) {
        // An open adapter is closed here and not opened again. A comparison that follows therefore
        // starts from a closed connection, as the one in ExpectConverged does.
        const bool open = adapter.GetConnected();
        if (open) adapter.SetConnected(false);
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = file;
        att.Attach(p);
        fb::Transaction tr(att);
        fb::Statement st(tr, "SELECT * FROM " + table + " ORDER BY " + order);
        st.Execute();
        std::vector<std::string> rows;
        while (st.Fetch()) {
            std::string r;
            for (int i = 0; i < st.ColumnCount(); ++i) {
                r += i ? " | " : "";
                if (st.IsNull(i)) {
                    r += "NULL";
                    continue;
                }
                switch (st.Kind(i)) {
                    // Exact numbers are read as decimals, so their digits reach the text without
                    // passing through a double.
                    case fb::ColumnKind::Decimal: case fb::ColumnKind::Integer: r += st.GetDecimal(i).ToString(); break;
                    case fb::ColumnKind::Timestamp: case fb::ColumnKind::Date: case fb::ColumnKind::Time:
                        r += st.GetTimestamp(i).ToString();
                        break;
                    case fb::ColumnKind::Float: {
                        const double d = st.GetDouble(i);
                        // The bit pattern is added because two doubles may print alike and still
                        // differ. Zero and minus zero, for example, give 0 and 9223372036854775808
                        // after the slash.
                        r += FloatText(d) + "/" + std::to_string(std::bit_cast<uint64_t>(d));
                        break;
                    }
                    case fb::ColumnKind::Blob: {
                        const Bytes b = st.GetBytes(i);
                        r += "0x";
                        // Writes two hex digits a byte, high half first: 128 gives 8 and 0, and
                        // the bytes 0, 255, 1, 0, 128 become 0x00FF010080. An empty blob ends as a
                        // bare 0x and so stays apart from NULL.
                        for (uint8_t c : b) r += "0123456789ABCDEF"[c >> 4], r += "0123456789ABCDEF"[c & 15];
                        break;
                    }
                    default: r += "'" + st.GetString(i) + "'";
                }
            }
            rows.push_back(r);
        }
        return rows;
    }
};

// The master and target files with their differences. dir must stay the first member: the
// databases build their paths from it, and they are destroyed before it.
struct Pair {
    test::TempDir dir;
    Database master{dir / "master.fdb", kMasterRows, std::size(kMasterRows)};
    Database target{dir / "target.fdb", kTargetRows, std::size(kTargetRows)};
    std::vector<std::string> errors;

    Pair() {
        // Binary content is bound as a parameter, zero bytes included. Row 2 then has an empty
        // blob in the master against a single zero byte in the target, a difference that text cut
        // at the first zero would hide.
        Bytes bin = {0, 255, 1, 0, 128};
        master.Exec("UPDATE ITEMS SET DATA = ? WHERE ID = 1", bin);
        master.Exec("UPDATE ITEMS SET DATA = ? WHERE ID = 2", Bytes{});
        // 70000 characters are more than the 65535 bytes one blob segment can hold, so the value
        // has to survive being read and written in pieces. The target has NULL here.
        master.Exec("UPDATE ITEMS SET NOTE = ? WHERE ID = 3", std::string(70000, 'x') + "长文本");
        target.Exec("UPDATE ITEMS SET DATA = ? WHERE ID = 2", Bytes{0});
        // keys one ten-thousandth of a second and one millionth apart
        const char* keyed[] = {"('2024-01-01 10:00:00.0001', 0.000001, 'a')", "('2024-01-01 10:00:00.0002', 0.000001, 'b')",
                               "('2024-01-01 10:00:00.0001', 0.000002, 'c')", "('2024-01-01 10:00:00.0000', 0, 'd')"};
        // The master gets a, b, c and d, the target just a and c. With the changed note of c and
        // the extra row e, the comparison has to insert b and d, update c and delete e.
        for (int i = 0; i < 4; ++i) master.Exec(std::string("INSERT INTO STAMPS VALUES ") + keyed[i]);
        for (int i : {0, 2}) target.Exec(std::string("INSERT INTO STAMPS VALUES ") + keyed[i]);
        target.Exec("UPDATE STAMPS SET NOTE = 'changed' WHERE N6 = 0.000002");
        target.Exec("INSERT INTO STAMPS VALUES ('2024-01-01 10:00:00.0003', 0.000001, 'e')");
    }
    // Sets up a comparison of the same table on both sides, with its script in the temporary
    // directory under the table's name. The handler keeps a pointer to this Pair, so the Pair must
    // outlive the comparer.
    void Wire(TTableDataComparer& c, const std::string& table) {
        c.SetDBCConnectionMaster(&master.adapter);
        c.SetDBCConnectionTarget(&target.adapter);
        c.SetTableNameMaster(table);
        c.SetTableNameTarget(table);
        c.SetScriptFileName((dir / (table + ".sql")).string());
        c.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
    }
    std::string Why() const {
        std::string r;
        for (const auto& e : errors) r += e + "\n";
        return r;
    }
    // Checks the result in two independent ways: the exact texts read from both files, and a
    // second comparison that must count no change. The second one writes to a script name of its
    // own, so the first script can still be read afterwards.
    void ExpectConverged(const std::string& table, const std::string& order, int rows) {
        EXPECT_EQ(master.Rows(table, order), target.Rows(table, order));
        TTableDataComparer again;
        Wire(again, table);
        again.SetScriptFileName((dir / (table + "-again.sql")).string());
        ASSERT_TRUE(again.CompareData()) << Why();
        EXPECT_EQ(again.InsertedCount + again.UpdatedCount + again.DeletedCount, 0)
            << test::ReadFile(dir / (table + "-again.sql"));
        EXPECT_EQ(again.EqualCount, rows);
    }
};

}  // namespace

// The ITEMS counts follow from the row lists: 1, 5 and 7 are inserted, 2, 3 and 4 updated and 6
// deleted, which leaves six rows.
TEST(FirebirdData, ChangeScriptMakesTheTargetEqualWithEveryValueExact) {
    Pair p;
    for (const auto& [table, order, ins, upd, del, rows] :
         {std::tuple<std::string, std::string, int, int, int, int>{"ITEMS", "ID", 3, 3, 1, 6},
          {"STAMPS", "TS, N6", 2, 1, 1, 4}}) {
        TTableDataComparer c;
        p.Wire(c, table);
        ASSERT_TRUE(c.CompareData()) << p.Why();
        // Read before the script runs, so that a wrong count or a failed statement is reported
        // together with the text that caused it.
        const std::string script = test::ReadFile(p.dir / (table + ".sql"));
        EXPECT_EQ(c.InsertedCount, ins) << script;
        EXPECT_EQ(c.UpdatedCount, upd) << script;
        EXPECT_EQ(c.DeletedCount, del) << script;
        TIBSQLExec exec;
        exec.SetConnection(&p.target.adapter);
        exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { p.errors.push_back(t); };
        exec.BreakOnError = true;
        exec.LoadFromFile((p.dir / (table + ".sql")).string());
        ASSERT_TRUE(exec.ExecuteScript()) << p.Why() << "\n" << script;
        // Closes the connection the script ran on before the target is read through a separate
        // attachment.
        p.target.adapter.SetConnected(false);
        p.ExpectConverged(table, order, rows);
    }
    // values are written as the column holds them
    const std::string script = test::ReadFile(p.dir / "ITEMS.sql");
    // The first two texts come from row 1, which is inserted. The last comes from the update of
    // row 2, where the target had .9998.
    EXPECT_NE(script.find("9223372036854.775807"), std::string::npos) << script;
    EXPECT_NE(script.find("'0001-01-01 00:00:00.0001'"), std::string::npos) << script;
    EXPECT_NE(script.find("'9999-12-31 23:59:59.9999'"), std::string::npos) << script;
}

// Here the comparer changes the target itself and no script is executed. It needs a fresh Pair,
// since a converged target would leave it nothing to do.
TEST(FirebirdData, ImmediateModeMakesTheTargetEqualWithEveryValueExact) {
    Pair p;
    for (const auto& [table, order, rows] :
         {std::tuple<std::string, std::string, int>{"ITEMS", "ID", 6}, {"STAMPS", "TS, N6", 4}}) {
        TTableDataComparer c;
        p.Wire(c, table);
        c.SetUpdateImmediately(true);
        ASSERT_TRUE(c.CompareData()) << p.Why();
        // Shows that the comparison found differences to apply in the first place, so the
        // convergence check below has something to prove.
        EXPECT_GT(c.InsertedCount + c.UpdatedCount + c.DeletedCount, 0);
        p.target.adapter.SetConnected(false);
        p.ExpectConverged(table, order, rows);
    }
}
