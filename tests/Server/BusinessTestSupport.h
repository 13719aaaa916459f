// Shared pieces of the business-service tests: the database file of a stopped
// server, a logged-in client with the service proxies, tables shaped as a
// service's datasets, delta streams, and bills saved and posted the way the
// client does.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxClient.h"
#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLibrary_Intf.h"
#include "qxRemotingErrors.h"
#include "qxSchema.h"
#include "qxServerTestRoot.h"

namespace qx::test {

inline std::filesystem::path DbOf(const ServerRoot& root) { return root.server / "Data/Demo.QDB"; }

// The account-set file while no server holds it.
struct File {
    fb::Attachment att;
    explicit File(const std::filesystem::path& path) {
        fb::ConnectionParams p;
        p.database = path.string();
        att.Attach(p);
    }
    explicit File(const ServerRoot& root) : File(DbOf(root)) {}
    ~File() { att.Detach(); }
    Variant Q(const std::string& sql) {
        fb::Transaction tr(att);
        Variant v = fb::QueryValue(tr, sql);
        tr.Commit();
        return v;
    }
    double N(const std::string& sql) { return Q(sql).AsDoubleDef(0); }
    void Exec(const std::vector<std::string>& sqls) {
        for (const auto& s : sqls) att.ExecuteImmediate(s);
    }
};

struct Client {
    std::shared_ptr<remoting::ClientChannel> ch;
    std::shared_ptr<services::IqxGoodsService> goods;
    std::shared_ptr<services::IqxLookupService> lookup;
    std::shared_ptr<services::IqxFinanceService> finance;
    std::shared_ptr<services::IqxPromotionService> promotion;
    std::shared_ptr<services::IqxBaseInfoService> base;
    std::shared_ptr<services::IqxBillService> bill;
    int64_t user;
    explicit Client(uint16_t port, int64_t userId = 0, const std::string& password = "") : user(userId) {
        remoting::ClientOptions o;
        o.port = port;
        ch = std::make_shared<remoting::ClientChannel>(o);
        std::string error;
        if (!services::CoLoginService::Create(ch)->ClientLogin(std::to_string(userId), password, "演示账套", error))
            ADD_FAILURE() << "login: " << error;
        goods = services::CoqxGoodsService::Create(ch);
        lookup = services::CoqxLookupService::Create(ch);
        finance = services::CoqxFinanceService::Create(ch);
        promotion = services::CoqxPromotionService::Create(ch);
        base = services::CoqxBaseInfoService::Create(ch);
        bill = services::CoqxBillService::Create(ch);
    }
    // The inherited data-access operations of a service.
    std::shared_ptr<services::TDataAbstractService_Proxy> Data(const std::string& service) {
        return std::make_shared<services::TDataAbstractService_Proxy>(ch, service);
    }
};

// The server's message of a failing call.
inline std::string ServerMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const remoting::EServerException& e) {
        return e.ServerMessage();
    }
    return "(no error)";
}

inline std::unique_ptr<data::DataTable> TableOf(const remoting::Binary& b, const std::string& name) {
    return data::DataStreamReader(b.data).ReadTable(name);
}

// An empty table with the fields of a schema dataset, for new rows.
inline std::unique_ptr<data::DataTable> NewTable(const data::Schema& schema, const std::string& dataset,
                                                 const std::string& name) {
    auto t = std::make_unique<data::DataTable>(name);
    t->SetFields(schema.Dataset(dataset).fields);
    t->Open();
    return t;
}

inline void AddRow(data::DataTable& t, const std::vector<std::pair<std::string, Variant>>& values) {
    t.Append();
    for (const auto& [f, v] : values) t.SetValue(f, v);
    t.Post();
}

inline remoting::Binary Deltas(const std::vector<data::DataTable*>& tables) {
    data::DataStreamWriter w;
    for (auto* t : tables) w.WriteDelta(t->GetDelta());
    return remoting::Binary(w.Finish());
}

inline std::vector<int64_t> Ids(const data::DataTable& t, const std::string& field = "ID_") {
    std::vector<int64_t> ids;
    for (int i = 0; i < t.RecordCount(); ++i) ids.push_back(t.RowValues(i)[t.FieldIndex(field)].AsInt64Def(-1));
    return ids;
}

// A bill line: goods row, its base goods and rate, quantity in the row's unit, price.
struct Line {
    int64_t goods, base;
    double rate, qty, price;
    int inout;
};
struct Head {
    std::string typeCode;
    int64_t type, partner;
    double total, paid;
    int64_t store = 1;
};

// A new bill saved with its code; answers its id.
int64_t SaveBill(Client& c, const Head& h, const std::vector<Line>& lines);
// Posts (or red-words) a saved bill the way the client does.
void PostBill(Client& c, int64_t id, const std::string& typeCode, bool redWord = false);
// A new bill saved with its code and posted; answers its id.
int64_t SaveAndPost(Client& c, const Head& h, const std::vector<Line>& lines);

}  // namespace qx::test
