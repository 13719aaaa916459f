/*
 * Fills the server's base-information lists from the database and keeps one manager and one online
 * POS list per account set. ServerBaseInfoManager creates a manager on first request; the manager
 * registers its list classes, builds the lists and passes refreshes on to them by type or table
 * name. A refresh reads all rows into a local vector and then swaps them in through ReplaceItems,
 * so a failed read leaves the former contents in place. The two registries are process-wide, each
 * with its own mutex.
 */
#include "qxSrvBaseInfo.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>

#include "qxFbStatement.h"
#include "qxSchema.h"
#include "qxServerFramework.h"

namespace qx {

namespace {

std::string Upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// m must be held for every access to items. Callers keep references to the objects after releasing
// it, which works because entries are held by pointer and are not removed here.
template <class T> struct Registry {
    std::mutex m;
    std::map<std::string, std::unique_ptr<T>> items;  // by upper-case name
};

Registry<TqxSrvBaseInfoManager>& Caches() {
    static Registry<TqxSrvBaseInfoManager> r;
    return r;
}

Registry<TqxServerOnlinePosList>& PosLists() {
    static Registry<TqxServerOnlinePosList> r;
    return r;
}

data::ConnectionManager& RequireManager(data::ConnectionManager* cm) {
    if (!cm) throw Exception("服务器框架没有连接管理器！");
    return *cm;
}

}  // namespace

std::string BaseInfoTableName(TqxBaseInfoType type) {
    // Indexed by the type's ordinal, so the order must match the enumeration: ordinal 7 gives
    // "Goods". An empty text marks a type without a table, and several types share SYSCLASSES.
    static const char* const kTables[] = {
        "Company", "Department", "Employees", "", "SYSCLASSES", "SYSCLASSES", "SYSCLASSES", "Goods", "Partner",
        "Storehouse", "Account", "PaymentType", "VIPCardClass", "VIPCARD", "VIPCardScore", "Shop", "BillType",
        "Pos", "MaterialFlowCompany", "", "BarCodeType", "SYSCLASSES", "RepairFault", "PRICEPROTECT",
        "SYSCLASSES", "FACTORY", ""};
    // A negative ordinal becomes a huge number here and fails the range check like one that is too
    // large.
    const auto i = static_cast<size_t>(type);
    return i < std::size(kTables) ? kTables[i] : "";
}

// ---- lists ----

TqxSrvBaseInfoManager* TqxSrvBaseInfoList::GetManager() const {
    return dynamic_cast<TqxSrvBaseInfoManager*>(Manager());
}

data::ConnectionManager* TqxSrvBaseInfoList::GetConnectionManager() const {
    auto* m = GetManager();
    return m ? m->ConnectionManager : nullptr;
}

void TqxSrvBaseInfoList::ReplaceItems(const std::vector<TqxBaseInfoObjectPtr>& items) {
    // Emptying and refilling happen under one lock, so a reader that takes it does not meet a
    // half-filled list.
    Lock();
    try {
        Clear();
        for (const auto& i : items) AddObject(i);
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
}

void TqxSrvBaseInfoList::Refresh() {
    auto* m = GetManager();
    if (!m) throw Exception("基本信息列表没有管理器！");
    const std::string table = GetTableName();
    // A table name cannot be a bound parameter and is joined into the statement text, so it has to
    // pass as an identifier first.
    data::CheckIdentifier(table);
    std::vector<TqxBaseInfoObjectPtr> items;
    {
        auto lease = RequireManager(m->ConnectionManager).Acquire(m->AccountSetName);
        fb::Statement st(lease->Transaction(), "select id_, code_, name_ from " + table);
        st.Execute();
        while (st.Fetch()) {
            auto item = CreateItem();
            item->ObjectId = st.GetInt64(0);
            item->ObjectCode = st.GetString(1);
            item->ObjectName = st.GetString(2);
            items.push_back(std::move(item));
        }
    }
    // The lease has ended with the block above, so the connection is not kept while waiting for
    // the list's lock.
    ReplaceItems(items);
}

void TqxSrvUserList::Refresh() {
    auto* m = GetManager();
    if (!m) throw Exception("基本信息列表没有管理器！");
    std::vector<TqxBaseInfoObjectPtr> items;
    {
        auto lease = RequireManager(m->ConnectionManager).Acquire(m->AccountSetName);
        data::Connection& c = *lease;
        try {
            fb::Statement st(c.Transaction(), "select id_, code_, name_, CanLogin, Passwd from " + GetTableName());
            st.Execute();
            while (st.Fetch()) {
                auto u = std::make_shared<TqxSrvUserObject>();
                u->ObjectId = st.GetInt64(0);
                u->ObjectCode = st.GetString(1);
                u->ObjectName = st.GetString(2);
                // User 0 may log in whatever the column says; others need exactly 1.
                u->CanLogin = st.GetInt64(3) == 1 || u->ObjectId == 0;
                u->SetPassword(st.GetString(4));
                items.push_back(std::move(u));
            }
            c.Commit();
        } catch (...) {
            // Unwinding has already destroyed the statement, so the rollback runs before the
            // connection goes back and without that cursor.
            c.Rollback();
            throw;
        }
    }
    ReplaceItems(items);
}

// ---- manager ----

TqxSrvBaseInfoManager::TqxSrvBaseInfoManager(std::string accountSetName, data::ConnectionManager* connectionManager)
    : AccountSetName(std::move(accountSetName)), ConnectionManager(connectionManager) {
    // Both classes must be registered before the build, which creates only registered lists.
    RegisterBaseInfoClass<TqxSrvPosList>();
    RegisterBaseInfoClass<TqxSrvUserList>();
    BuildBaseInfoList();
}

void TqxSrvBaseInfoManager::BuildBaseInfoList() { BuildRegisteredLists(); }

void TqxSrvBaseInfoManager::Refresh() {
    // Types without a list are skipped. An exception from one list ends the loop, leaving the
    // later types unrefreshed.
    for (int t = 0; t <= static_cast<int>(bitNone); ++t)
        if (auto l = GetBaseInfoList(static_cast<TqxBaseInfoType>(t))) l->Refresh();
}

void TqxSrvBaseInfoManager::RefreshBaseInfo(TqxBaseInfoType type) {
    if (auto l = GetBaseInfoList(type)) l->Refresh();
}

void TqxSrvBaseInfoManager::RefreshBaseInfo(TqxBaseInfoType type, int64_t id) {
    if (auto l = GetBaseInfoList(type)) l->Refresh(id);
}

std::shared_ptr<TqxSrvBaseInfoList> TqxSrvBaseInfoManager::GetBaseInfoListByLogicalName(std::string_view tableName) const {
    const std::string want = Upper(tableName);
    // Without this check an empty name would match a list whose type has no table.
    if (want.empty()) return nullptr;
    for (int t = 0; t <= static_cast<int>(bitNone); ++t) {
        auto l = std::dynamic_pointer_cast<TqxSrvBaseInfoList>(GetBaseInfoList(static_cast<TqxBaseInfoType>(t)));
        // For a table shared by several types, such as SYSCLASSES, the list with the lowest
        // ordinal wins.
        if (l && Upper(l->GetTableName()) == want) return l;
    }
    return nullptr;
}

void TqxSrvBaseInfoManager::RefreshBaseInfoByLogicalName(std::string_view tableName) {
    if (auto l = GetBaseInfoListByLogicalName(tableName)) l->Refresh();
}

// ---- registries ----

TqxSrvBaseInfoManager& ServerBaseInfoManager(const std::string& accountSetName) {
    auto& r = Caches();
    // Held until the manager is built, so simultaneous first requests get the same one. The mutex
    // is not re-entrant: nothing in that construction may call this function.
    std::lock_guard l(r.m);
    const std::string key = Upper(accountSetName);
    auto it = r.items.find(key);
    if (it != r.items.end()) return *it->second;
    data::ConnectionManager* cm = ServerFramework().ConnectionManager;
    bool exists = cm && !accountSetName.empty() && cm->HasDefinition(accountSetName);
    if (exists) {
        const std::string db = cm->Params(accountSetName).database;
        // A colon after position 1 means a host name: "srv:/d/a.fdb" has it at 3 and is remote,
        // "C:/a.fdb" has it at 1 and is a local drive. Remote files cannot be checked from here
        // and count as existing.
        const bool remote = db.find(':') != std::string::npos && db.find(':') > 1;
        std::error_code ec;
        // With the error code, a path that cannot be examined counts as missing instead of
        // throwing a file system error.
        exists = remote || std::filesystem::exists(db, ec);
    }
    if (!exists) throw Exception("账套" + accountSetName + "不存在！");
    auto m = std::make_unique<TqxSrvBaseInfoManager>(accountSetName, cm);
    auto& ref = *m;
    // Stored only once fully built; a failed construction leaves no entry and the next request
    // tries again.
    r.items.emplace(key, std::move(m));
    return ref;
}

TqxServerOnlinePosList& PosList(const std::string& accountSetName) {
    auto& r = PosLists();
    std::lock_guard l(r.m);
    // Creates an empty slot for a new name, filled on the next line. Unlike the managers, a POS
    // list is made without checking that the account set exists.
    auto& slot = r.items[Upper(accountSetName)];
    if (!slot) slot = std::make_unique<TqxServerOnlinePosList>(accountSetName);
    return *slot;
}

}  // namespace qx
