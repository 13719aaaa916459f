/*
 * Copies a logged-in client's identity out of its remoting session, loads its rights on request,
 * and finds the resulting object again by GUID text, user, account set or edited record. An object
 * enters the list through AddSession and leaves through DeleteSession, which EndSession and
 * ClearSessions also use. lock_ guards the entries and sweepM_ the stop flag; ClearSessions gives
 * up lock_ before it asks the session manager to delete. Load without an argument and GenSessionId
 * work only while Service is set, because they take their connection from it.
 */
#include "qxSessionObjects.h"

#include <algorithm>
#include <cctype>

#include "qxConnectionManager.h"
#include "qxFbStatement.h"
#include "qxServerFramework.h"
#include "qxServerUtils.h"
#include "qxSrvBaseInfo.h"
#include "qxSuperService.h"

namespace qx {

namespace {

// Compares byte by byte, so texts of different length never match. The cast matters because
// toupper is undefined for the negative values that non-ASCII bytes have where char is signed.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

}  // namespace

Variant SessionValue(const remoting::Session& session, const std::string& name) {
    // The value store keeps the writer's spelling; try the spellings the server uses.
    static const char* const kKnown[] = {"UserID", "UserId", "ConnectionName", "UserCode", "UserName", "ClientAddress"};
    Variant v = session.Value(name);
    if (!v.IsEmpty()) return v;
    // For "userid" this tries "UserID" and then "UserId"; an Empty value under one spelling does
    // not stop the search.
    for (const char* k : kKnown)
        if (SameText(k, name) && name != k) {
            v = session.Value(k);
            if (!v.IsEmpty()) return v;
        }
    for (const std::string& k : {Upper(name), Lower(name)}) {
        v = session.Value(k);
        if (!v.IsEmpty()) return v;
    }
    return {};
}

// ---- TqxSessionObject ----

TqxSessionObject::TqxSessionObject(std::shared_ptr<remoting::Session> session)
    : EditingStatus(std::make_unique<TqxBaseInfoEditingStatus>(this)), session_(std::move(session)) {
    // Only a missing or null number is refused; user 0 is a valid user.
    const Variant uid = SessionValue(*session_, "UserId");
    if (uid.IsEmptyOrNull()) throw Exception("会话没有用户编号！");
    UserId = uid.AsInt64();
    ConnectionName = SessionValue(*session_, "ConnectionName").AsStringDef("");
    UserCode = SessionValue(*session_, "UserCode").AsStringDef("");
    UserName = SessionValue(*session_, "UserName").AsStringDef("");
    ClientAddress = SessionValue(*session_, "ClientAddress").AsStringDef("");
    SessionId = session_->Id();
}

void TqxSessionObject::Load(data::Connection& conn) {
    // Cleared first, so that an exception from loading the rights leaves the object marked as not
    // loaded, even if an earlier load had succeeded.
    Loaded = false;
    Rights.Load(conn.Transaction(), UserId);
    // These are copies for the membership tests below; they change only with the next Load.
    StoreHouseList = Rights.StoreHouses;
    ShopList = Rights.Shops;
    Loaded = true;
}

void TqxSessionObject::Load() {
    data::Connection* c = GetConnection();
    if (!c) throw Exception("会话没有数据库连接！");
    Load(*c);
}

data::Connection* TqxSessionObject::GetConnection() const { return Service ? &Service->GetConnection() : nullptr; }

int64_t TqxSessionObject::GenSessionId() {
    data::Connection* c = GetConnection();
    if (!c) throw Exception("会话没有数据库连接！");
    // RDB$Database has exactly one row, so the generator advances once per call. Generators stand
    // outside transaction control: a rollback does not give the number back, so gaps are normal.
    fb::Statement st(c->Transaction(), "SELECT Gen_id(GEN_SESSIONID,1) FROM RDB$Database");
    st.Execute();
    if (!st.Fetch()) throw Exception("GEN_SESSIONID");
    return st.GetInt64(0);
}

bool TqxSessionObject::InStoreHouseList(int64_t id) const {
    return std::find(StoreHouseList.begin(), StoreHouseList.end(), id) != StoreHouseList.end();
}

bool TqxSessionObject::InShopList(int64_t id) const {
    return std::find(ShopList.begin(), ShopList.end(), id) != ShopList.end();
}

std::string TqxSessionObject::GetStoreHouseListString() const {
    std::string r;
    for (size_t i = 0; i < StoreHouseList.size(); ++i) {
        // The comma goes before every item but the first: {3, 7} gives "3,7", and an empty list
        // gives "".
        if (i) r += ",";
        r += std::to_string(StoreHouseList[i]);
    }
    return r;
}

// ---- TqxSessionObjectList ----

TqxSessionObjectList::TqxSessionObjectList() : TqxSessionObjectList(nullptr) {}

TqxSessionObjectList::TqxSessionObjectList(remoting::SessionManager* manager) : manager_(manager) {}

TqxSessionObjectList::~TqxSessionObjectList() { StopSweep(); }

TqxSessionObjectList& TqxSessionObjectList::GetInstance() {
    // Built on first use, without a manager of its own; its destructor stops the sweep thread at
    // program exit.
    static TqxSessionObjectList list;
    return list;
}

TqxSessionObjectList& SessionObjectList() { return TqxSessionObjectList::GetInstance(); }

// The caller must hold lock_ and go on holding it while using the result: the pointer leads into
// list_, and adding or erasing an entry may move the others.
const TqxSessionObjectList::Entry* TqxSessionObjectList::findLocked(std::string_view key) const {
    for (const auto& e : list_)
        if (SameText(e.key, key)) return &e;
    return nullptr;
}

void TqxSessionObjectList::AddSession(const std::shared_ptr<remoting::Session>& session) {
    if (!session) return;
    std::lock_guard l(lock_);
    const std::string key = session->Id().ToString();
    if (findLocked(key)) return;
    // The constructor throws for a session without a user number; nothing has been added to the
    // list at that point.
    auto obj = std::make_shared<TqxSessionObject>(session);
    list_.push_back({key, std::move(obj)});
}

void TqxSessionObjectList::DeleteSession(const remoting::Guid& id) { DeleteSession(id.ToString()); }

void TqxSessionObjectList::DeleteSession(std::string_view guidText) {
    // Declared before the lock guard and therefore destroyed after it: if this was the last
    // reference, the object is destroyed with lock_ already released by this method.
    TqxSessionObjectPtr gone;
    std::lock_guard l(lock_);
    auto it = std::find_if(list_.begin(), list_.end(), [&](const Entry& e) { return SameText(e.key, guidText); });
    if (it == list_.end()) return;
    // Must come before the move and the erase, since it still reads the account set from the
    // object and the key from the entry.
    PosList(it->obj->ConnectionName).RemovePos(it->key);
    gone = std::move(it->obj);  // a running call may still hold it
    list_.erase(it);
}

TqxSessionObjectPtr TqxSessionObjectList::GetSessionObject(const remoting::Session& session) const {
    return GetSessionObject(session.Id());
}

TqxSessionObjectPtr TqxSessionObjectList::GetSessionObject(const remoting::Guid& id) const {
    // The temporary text lives until the end of the full expression, so the view stays valid
    // during the call.
    return GetSessionObject(std::string_view(id.ToString()));
}

TqxSessionObjectPtr TqxSessionObjectList::GetSessionObject(std::string_view guidText) const {
    std::lock_guard l(lock_);
    const Entry* e = findLocked(guidText);
    return e ? e->obj : nullptr;
}

TqxSessionObjectPtr TqxSessionObjectList::GetSessionObjectByUser(int64_t userId) const {
    std::lock_guard l(lock_);
    for (const auto& e : list_)
        if (e.obj->UserId == userId) return e.obj;
    return nullptr;
}

TqxSessionObjectPtr TqxSessionObjectList::GetSessionObject(TqxBaseInfoType type, int64_t id) const {
    std::lock_guard l(lock_);
    for (const auto& e : list_)
        if (e.obj->EditingStatus->BaseInfoType == type && e.obj->EditingStatus->ObjectId == id) return e.obj;
    return nullptr;
}

std::shared_ptr<remoting::Session> TqxSessionObjectList::GetROSession(std::string_view guidText) const {
    std::lock_guard l(lock_);
    const Entry* e = findLocked(guidText);
    return e ? e->obj->ROSession() : nullptr;
}

std::shared_ptr<remoting::Session> TqxSessionObjectList::FindSession(std::string_view accountSet) const {
    std::lock_guard l(lock_);
    for (const auto& e : list_)
        if (SameText(e.obj->ConnectionName, accountSet)) return e.obj->ROSession();
    return nullptr;
}

int TqxSessionObjectList::GetSessionCount(std::string_view accountSet) const {
    std::lock_guard l(lock_);
    return static_cast<int>(std::count_if(list_.begin(), list_.end(),
                                          [&](const Entry& e) { return SameText(e.obj->ConnectionName, accountSet); }));
}

int TqxSessionObjectList::SessionCount() const {
    std::lock_guard l(lock_);
    return static_cast<int>(list_.size());
}

void TqxSessionObjectList::GetAllSessions(TStringList& into) const {
    into.Clear();
    for (auto& s : GetAllSessions()) into.Add(s);
}

std::vector<std::string> TqxSessionObjectList::GetAllSessions() const {
    std::lock_guard l(lock_);
    std::vector<std::string> r;
    for (const auto& e : list_) r.push_back(e.key);
    return r;
}

std::vector<std::string> TqxSessionObjectList::BuildSessionIdList(const std::vector<int64_t>* userIds) const {
    std::vector<std::string> r;
    if (!userIds) return r;
    std::lock_guard l(lock_);
    // The outer loop runs over the users, so the result follows their order, not that of the
    // logins. A user with two sessions yields two texts, and an id listed twice yields its
    // sessions twice.
    for (int64_t uid : *userIds)
        for (const auto& e : list_)
            if (e.obj->UserId == uid) r.push_back(e.key);
    return r;
}

bool TqxSessionObjectList::CheckSessionIsExpired(const remoting::Session& session) const {
    if (ExpireSeconds <= 0 || session.ActiveCalls() > 0) return false;
    // The cast drops fractions: with ExpireSeconds at 5, a session idle for 4.9 seconds counts as
    // 4 and stays, while one idle for 5.0 seconds is expired.
    const auto idle = std::chrono::duration_cast<std::chrono::seconds>(remoting::Clock::now() - session.LastAccess());
    return idle.count() >= ExpireSeconds;
}

void TqxSessionObjectList::ClearSessions(bool onlyExpired) {
    // Looked up on each call, so a list built before the framework had its session manager still
    // finds it later.
    remoting::SessionManager* mgr = manager_ ? manager_ : ServerFramework().SessionManager;
    // Only ids are collected under the lock. Deleting inside the loop would erase from list_ while
    // iterating over it, because the manager's before-delete event comes back to this list.
    std::vector<remoting::Guid> gone;
    {
        std::lock_guard l(lock_);
        for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
            const auto& s = it->obj->ROSession();
            if (!onlyExpired || CheckSessionIsExpired(*s)) gone.push_back(it->obj->SessionId);
        }
    }
    for (const auto& id : gone) {
        bool deleted = false;
        if (mgr) {
            auto s = mgr->Find(id);
            // a session that a call took up meanwhile stays
            if (s && (!onlyExpired || CheckSessionIsExpired(*s))) deleted = mgr->Delete(id);
            else if (!s) deleted = true;
        }
        // Without a manager the entry is dropped directly. With one, a session that was spared or
        // could not be deleted keeps its object.
        if (!mgr || (deleted && GetSessionObject(id))) DeleteSession(id);  // when no handler did it
    }
}

void TqxSessionObjectList::EndSession(const remoting::Guid& id) {
    remoting::SessionManager* mgr = manager_ ? manager_ : ServerFramework().SessionManager;
    if (mgr) mgr->Delete(id);
    // Does nothing if the before-delete event has already removed the entry.
    DeleteSession(id);
}

void TqxSessionObjectList::StartSweep(std::chrono::milliseconds interval) {
    // The old thread must be joined first: assigning to a std::thread that is still joinable
    // terminates the program.
    StopSweep();
    {
        std::lock_guard l(sweepM_);
        sweepStop_ = false;
    }
    sweep_ = std::thread([this, interval] {
        std::unique_lock l(sweepM_);
        // wait_for returns the flag: false after a full interval, which runs a sweep, and true on
        // a stop, which ends the thread. The first sweep therefore comes one interval after the
        // start.
        while (!sweepCv_.wait_for(l, interval, [this] { return sweepStop_; })) {
            // Released during the sweep, so that StopSweep can set the flag meanwhile.
            l.unlock();
            try {
                // An exception leaving a thread function would end the process; it is logged
                // instead and the next interval tries again.
                ClearSessions(true);
            } catch (const std::exception& e) {
                qx::LogIt(std::string("清除过期会话失败：") + e.what());
            }
            l.lock();
        }
    });
}

// Waits for a sweep in progress to finish. Do not call it while holding the list's lock, which
// that sweep may be waiting for, nor from the sweep thread, which cannot join itself. Repeated
// calls are harmless.
void TqxSessionObjectList::StopSweep() {
    {
        std::lock_guard l(sweepM_);
        sweepStop_ = true;
    }
    sweepCv_.notify_all();
    if (sweep_.joinable()) sweep_.join();
}

}  // namespace qx
