// Inserts the same rows through the layer's prepared statement and through the
// plain libfbclient object API in one run, and prints rows/s and their ratio.
//   firebird_insert_bench [rows]   (default 100000; a scratch database under /tmp)
#include <firebird/Interface.h>
#include <ibase.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "qxFbAttachment.h"
#include "qxFbStatement.h"

using namespace qx;
using namespace qx::fb;
namespace fs = std::filesystem;

namespace {

const char* kInsert = "INSERT INTO T (ID, NAME_, QTY, PRICE) VALUES (:ID, :NAME, :QTY, :PRICE)";
const char* kInsertPlain = "INSERT INTO T (ID, NAME_, QTY, PRICE) VALUES (?, ?, ?, ?)";

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

ConnectionParams ParamsFor(const fs::path& db) {
    ConnectionParams p;
    p.database = db.string();
    return p;
}

std::string NameOf(int64_t i) { return "商品" + std::to_string(i); }

double LayerByPosition(const fs::path& db, int64_t first, int rows) {
    Attachment att;
    att.Attach(ParamsFor(db));
    Transaction tr(att);
    Statement ins(tr, kInsert);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        int64_t id = first + i;
        ins.SetInt64(0, id);
        ins.SetString(1, NameOf(id));
        ins.SetCurrency(2, Currency::FromRaw(id * 25));
        ins.SetDouble(3, 1.5 * static_cast<double>(i));
        ins.Execute();
    }
    tr.Commit();
    return rows / Seconds(t0);
}

double LayerByName(const fs::path& db, int64_t first, int rows) {
    Attachment att;
    att.Attach(ParamsFor(db));
    Transaction tr(att);
    Statement ins(tr, kInsert);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        int64_t id = first + i;
        ins.Set("ID", id);
        ins.Set("NAME", NameOf(id));
        ins.Set("QTY", Currency::FromRaw(id * 25));
        ins.Set("PRICE", 1.5 * static_cast<double>(i));
        ins.Execute();
    }
    tr.Commit();
    return rows / Seconds(t0);
}

double Plain(const fs::path& db, int64_t first, int rows) {
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    IProvider* prov = master->getDispatcher();
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    IAttachment* att = prov->attachDatabase(&st, db.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    IStatement* stmt = att->prepare(&st, tra, 0, kInsertPlain, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getInputMetadata(&st);
    std::string buf(meta->getMessageLength(&st), '\0');
    unsigned off[4], nul[4];
    for (unsigned i = 0; i < 4; ++i) {
        off[i] = meta->getOffset(&st, i);
        nul[i] = meta->getNullOffset(&st, i);
        *reinterpret_cast<short*>(&buf[nul[i]]) = 0;
    }
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        int64_t id = first + i;
        std::memcpy(&buf[off[0]], &id, 8);
        std::string name = NameOf(id);
        uint16_t len = static_cast<uint16_t>(name.size());
        std::memcpy(&buf[off[1]], &len, 2);
        std::memcpy(&buf[off[1] + 2], name.data(), len);
        int64_t qty = id * 25;
        std::memcpy(&buf[off[2]], &qty, 8);
        double price = 1.5 * static_cast<double>(i);
        std::memcpy(&buf[off[3]], &price, 8);
        stmt->execute(&st, tra, meta, buf.data(), nullptr, nullptr);
    }
    tra->commit(&st);
    double rate = rows / Seconds(t0);
    meta->release();
    stmt->free(&st);
    att->detach(&st);
    dpb->dispose();
    st.dispose();
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    fs::path dir = fs::temp_directory_path() / ("qx-fb-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path db = dir / "bench.qdb";
    try {
        {
            Attachment att;
            att.Create(ParamsFor(db));
            att.ExecuteImmediate(
                "CREATE TABLE T (ID BIGINT NOT NULL, NAME_ VARCHAR(40), QTY NUMERIC(18,4), PRICE DOUBLE PRECISION)");
        }
        double plain = 0, layer = 0, named = 0;
        int64_t next = 1;
        for (int round = 0; round < 3; ++round) {  // best of three, interleaved
            plain = std::max(plain, Plain(db, next, rows));
            next += rows;
            layer = std::max(layer, LayerByPosition(db, next, rows));
            next += rows;
            named = std::max(named, LayerByName(db, next, rows));
            next += rows;
        }
        std::printf("rows per run:                 %d\n", rows);
        std::printf("plain libfbclient API:        %.0f rows/s\n", plain);
        std::printf("layer, parameters by index:   %.0f rows/s  (ratio %.3f)\n", layer, layer / plain);
        std::printf("layer, parameters by name:    %.0f rows/s  (ratio %.3f)\n", named, named / plain);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "firebird_insert_bench: %s\n", e.what());
        fs::remove_all(dir);
        return 1;
    } catch (const Firebird::FbException&) {
        std::fprintf(stderr, "firebird_insert_bench: the plain API run failed\n");
        fs::remove_all(dir);
        return 1;
    }
    fs::remove_all(dir);
    return 0;
}
