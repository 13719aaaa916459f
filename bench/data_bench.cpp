// Data layer figures: data stream encode/decode of a 100,000-row table, and a
// 100,000-row delta applied by the business processor beside the same rows
// inserted through one prepared statement of the Firebird layer.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "qxBusinessProcessor.h"
#include "qxDataStream.h"
#include "qxFbStatement.h"

using namespace qx;
using namespace qx::data;
using Clock = std::chrono::steady_clock;

namespace {

// Serves both as the row count of the table and as the numerator of each rate printed below.
constexpr int kRows = 100000;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Wall-clock and process CPU seconds of one run (the embedded engine works inside
// this process, so CPU time is the steadier figure on a busy machine).
struct Took {
    // The starting 1e9 seconds is larger than any real run, so the first call of Best replaces
    // both figures.
    double wall = 1e9, cpu = 1e9;
    // Keeps the smaller wall time and the smaller CPU time separately, so the two figures kept may
    // come from different rounds.
    void Best(const Took& o) {
        wall = std::min(wall, o.wall);
        cpu = std::min(cpu, o.cpu);
    }
};

// Runs f once and reads both clocks around it. The braces of the result are evaluated left to
// right, so wall time is taken before CPU time. On Linux std::clock adds up all threads of the
// process, so CPU seconds can exceed wall seconds.
template <class F> Took Measure(F&& f) {
    std::clock_t c0 = std::clock();
    auto t0 = Clock::now();
    f();
    return Took{Seconds(t0), static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC};
}

// Defines the seven fields and posts kRows rows. The field order is a contract: SetValue here, the
// parameters of the plain INSERT and the columns of kCreate all count ID_ as 0 up to REMARK as 6.
void Fill(DataTable& t) {
    t.SetName("BILLDETAIL");
    t.AddField("ID_", DataType::Int64, 0, ffKey);
    t.AddField("CODE_", DataType::String, 20);
    t.AddField("NAME_", DataType::String, 60);
    t.AddField("PRICE", DataType::Currency);
    t.AddField("QTY", DataType::Double);
    t.AddField("MADE_DATE", DataType::DateTime);
    t.AddField("REMARK", DataType::String, 200);
    TDateTime d = EncodeDate(2024, 1, 1);
    for (int i = 0; i < kRows; ++i) {
        t.Append();
        // Keys run from 1 to 100,000 without repeats, as the PRIMARY KEY in kCreate demands.
        t.SetValue(0, int64_t(i + 1));
        std::string code = "G", name = "商品名称";
        code.append(std::to_string(i));
        name.append(std::to_string(i % 1000));
        t.SetValue(1, code);
        t.SetValue(2, name);
        // The product is computed as int; its largest value, 99,999 * 1234 = 123,398,766, still
        // fits in 32 bits.
        t.SetValue(3, Currency::FromRaw(i * 1234));
        t.SetValue(4, i * 0.5);
        t.SetValue(5, d + (i % 365));
        // Rows 0, 3, 6 and so on get a null remark, 33,334 of them, so nulls pass through the
        // stream and both insert paths too.
        t.SetValue(6, i % 3 == 0 ? Variant::Null() : Variant("备注"));
        t.Post();
    }
}

// Begins with a space because it is appended straight to a table name.
const char* kCreate =
    " (ID_ BIGINT NOT NULL PRIMARY KEY, CODE_ VARCHAR(20), NAME_ VARCHAR(60), PRICE NUMERIC(18,4), "
    "QTY DOUBLE PRECISION, MADE_DATE TIMESTAMP, REMARK VARCHAR(200))";

}  // namespace

int main() {
    DataTable table;
    Fill(table);

    // Encoding is timed from creating the writer until Finish has returned the bytes.
    auto t0 = Clock::now();
    DataStreamWriter w;
    w.WriteTable(table);
    Bytes bytes = w.Finish();
    double enc = Seconds(t0);
    t0 = Clock::now();
    DataStreamReader r(bytes);
    auto back = r.ReadTable("BILLDETAIL");
    double dec = Seconds(t0);
    // The count comes from the decoded table, so lost rows would show here, while the rates below
    // divide kRows.
    std::printf("stream: %d rows, %zu bytes\n", back->RecordCount(), bytes.size());
    std::printf("stream encode: %.0f rows/s (%.3f s)\n", kRows / enc, enc);
    std::printf("stream decode: %.0f rows/s (%.3f s)\n", kRows / dec, dec);

    std::string folder = "qx_data_bench_";
    // The process id keeps the folders of simultaneous runs apart.
    folder.append(std::to_string(::getpid()));
    auto dir = std::filesystem::temp_directory_path() / folder;
    std::filesystem::create_directories(dir);
    // Declared outside the block because the figures are printed after the attachment is gone.
    Took plain, apply;
    {
        fb::ConnectionParams p;
        p.database = (dir / "bench.qdb").string();
        fb::Attachment att;
        att.Create(p);
        Schema schema;
        auto plainRun = [&](const std::string& tableName) {
            // The table is created outside the measured part, and each round has its own, so
            // inserts start on an empty table.
            att.ExecuteImmediate("CREATE TABLE " + tableName + kCreate);
            return Measure([&] {
                // Opening the transaction, preparing the statement and committing are all inside
                // the measured time, as the transaction and commit are for the delta.
                fb::Transaction tr(att);
                fb::Statement st(tr,
                                 "INSERT INTO " + tableName + " (ID_, CODE_, NAME_, PRICE, QTY, MADE_DATE, REMARK) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)", false);
                for (int i = 0; i < table.RecordCount(); ++i) {
                    const auto& v = table.RowValues(i);
                    for (int c = 0; c < 7; ++c) st.Set(c, v[static_cast<size_t>(c)]);
                    st.Execute();
                }
                tr.Commit();
            });
        };
        auto applyRun = [&](const std::string& tableName) {
            att.ExecuteImmediate("CREATE TABLE " + tableName + kCreate);
            auto& ds = schema.AddDataset(tableName, StatementType::Table, "", tableName);
            ds.fields = table.Fields();
            // The delta and the processor are built before the clock starts, so only applying and
            // committing count.
            Delta delta = table.GetDelta();
            BusinessProcessor bp(ds);
            return Measure([&] {
                fb::Transaction tr(att);
                bp.ProcessDelta(tr, delta);
                tr.Commit();
            });
        };
        // Alternating rounds; the best of each counts.
        for (int round = 1; round <= 3; ++round) {
            std::string n = std::to_string(round);
            // Rounds 1 and 3 run the plain inserts first, round 2 the delta, so neither side
            // always gets the later place in a round.
            if (round % 2) {
                plain.Best(plainRun("PLAIN_" + n));
                apply.Best(applyRun("DELTA_" + n));
            } else {
                apply.Best(applyRun("DELTA_" + n));
                plain.Best(plainRun("PLAIN_" + n));
            }
        }
        // The database is dropped while still attached, before its folder is removed below.
        att.Drop();
    }
    std::filesystem::remove_all(dir);
    std::printf("plain prepared inserts: %.0f rows/s (%.3f s wall, %.3f s cpu)\n", kRows / plain.wall, plain.wall,
                plain.cpu);
    std::printf("delta apply:            %.0f rows/s (%.3f s wall, %.3f s cpu)\n", kRows / apply.wall, apply.wall,
                apply.cpu);
    std::printf("delta apply / plain inserts: %.2fx wall, %.2fx cpu (target <= 1.25x)\n", apply.wall / plain.wall,
                apply.cpu / plain.cpu);
    return 0;
}
