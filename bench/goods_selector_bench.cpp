// Goods selector speed: a copy of the demo database filled with 20,000 goods;
// GetBaseGoodsByName of the real qxServer (answer streamed to the client) timed
// beside P_GOODSSELECTOR run directly on the same file (after the server stopped)
// with the same texts in the same run. Target: the server takes at most 1.5
// times as long. Usage: goods_selector_bench [rounds]. Prints; asserts nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qxBenchServer.h"
#include "qxClient.h"
#include "qxDataStream.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLibrary_Intf.h"

using namespace qx;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kGoods = 20000;

// Texts as users type them: pinyin initials of one goods, a code prefix that
// matches a tenth of the goods, a name word that matches none, an exact barcode.
const std::vector<std::pair<std::string, bool>> kSearches = {
    {"cssp1234", false}, {"B01", false}, {"不存在的商品", false}, {"6930000012345", true}};

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

fb::ConnectionParams Params(const fs::path& file) {
    fb::ConnectionParams p;
    p.database = file.string();
    return p;
}

void Fill(const fs::path& file) {
    fb::Attachment att;
    att.Attach(Params(file));
    att.ExecuteImmediate(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE N VARCHAR(10); BEGIN "
        "WHILE (I < " + std::to_string(kGoods) + ") DO BEGIN "
        "N = LPAD(I, 5, '0'); "
        "INSERT INTO GOODS (ID_, NAME_, PY_, CODE_, BARCODE, UNIT, BASEGOODSID, RATE, GOODSCLASS_ID, STOPED, POSINDEX) "
        "VALUES (500000 + :I, '测试商品' || :N, 'CSSP' || :N, 'B' || :N, '69300000' || :N, '个', 500000 + :I, 1, "
        "10204, 0, 100 + :I); "
        "IF (MOD(I, 10) = 0) THEN INSERT INTO STOCK (ID_, GOODSID, STOREHOUSE_ID, QTY) VALUES (600000 + :I, "
        "500000 + :I, 1, 5); "
        "I = I + 1; END END");
    att.Detach();
}

struct Client {
    std::shared_ptr<remoting::ClientChannel> ch;
    std::shared_ptr<services::IqxLookupService> lookup;
    bool Login(uint16_t port) {
        remoting::ClientOptions o;
        o.port = port;
        ch = std::make_shared<remoting::ClientChannel>(o);
        std::string err;
        if (!services::CoLoginService::Create(ch)->ClientLogin("0", "", "演示账套", err)) return false;
        lookup = services::CoqxLookupService::Create(ch);
        return true;
    }
};

// Milliseconds per call of each search (mean over the rounds) and the rows found.
std::vector<double> ServerMs(Client& c, int rounds, std::vector<int>& rows) {
    std::vector<double> ms;
    for (const auto& [text, barcodeFirst] : kSearches) {
        c.lookup->GetBaseGoodsByName(text, barcodeFirst, 1, 0, 0);  // warm
        const auto t0 = Clock::now();
        int n = 0;
        for (int i = 0; i < rounds; ++i) {
            auto b = c.lookup->GetBaseGoodsByName(text, barcodeFirst, 1, 0, 0);
            n = data::DataStreamReader(b->data).ReadTable("P_GOODSSELECTOR")->RecordCount();
        }
        ms.push_back(Ms(t0) / rounds);
        rows.push_back(n);
    }
    return ms;
}

std::vector<double> DirectMs(const fs::path& file, int rounds) {
    fb::Attachment att;
    att.Attach(Params(file));
    std::vector<double> ms;
    auto run = [&](const std::string& text, bool barcodeFirst) {
        fb::Transaction tr(att);
        fb::Statement st(tr, "SELECT * FROM P_GOODSSELECTOR(:CLASSID, :STOREHOUSEID, :ISBARCODEFIRST, :ONLYBASEGOODS, "
                             ":QUERYSTR, :ANGENCYPARTNERID, :ANGENCYTYPE)");
        st.Set("CLASSID", Variant(int64_t(0)));
        st.Set("STOREHOUSEID", Variant(int64_t(1)));
        st.Set("ISBARCODEFIRST", Variant(barcodeFirst ? 1 : 0));
        st.Set("ONLYBASEGOODS", Variant(1));
        st.Set("QUERYSTR", Variant(text));
        st.Set("ANGENCYPARTNERID", Variant(int64_t(0)));
        st.Set("ANGENCYTYPE", Variant(0));
        st.Execute();
        std::vector<Variant> row;
        while (st.Fetch()) {
            row.clear();
            for (int c = 0; c < st.ColumnCount(); ++c) row.push_back(st.Get(c));
        }
        st.Close();
        tr.Commit();
    };
    for (const auto& [text, barcodeFirst] : kSearches) {
        run(text, barcodeFirst);  // warm
        const auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i) run(text, barcodeFirst);
        ms.push_back(Ms(t0) / rounds);
    }
    att.Detach();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    bench::BenchServer srv({}, Fill);
    const fs::path file = srv.Database();
    const uint16_t port = srv.Port();
    Client c;
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        try {
            up = c.Login(port);
        } catch (const std::exception&) {
            std::this_thread::sleep_for(100ms);
        }
    }
    if (!up) {
        std::printf("qxServer did not start (log: %s)\n", srv.Log().c_str());
        return 1;
    }
    std::vector<int> rows;
    const auto server = ServerMs(c, rounds, rows);
    c = Client();
    srv.Stop();
    const auto direct = DirectMs(file, rounds);

    std::printf("goods: %d demo + %d, rounds per text: %d\n", 11, kGoods, rounds);
    double serverAll = 0, directAll = 0;
    for (size_t i = 0; i < kSearches.size(); ++i) {
        std::printf("%-20s rows %6d  server %8.2f ms  direct %8.2f ms  ratio %.2f\n", kSearches[i].first.c_str(),
                    rows[i], server[i], direct[i], server[i] / direct[i]);
        serverAll += server[i];
        directAll += direct[i];
    }
    std::printf("all texts: server %.2f ms, direct %.2f ms, ratio %.2f (target at most 1.5)\n", serverAll, directAll,
                serverAll / directAll);
    return 0;
}
