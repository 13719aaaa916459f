/*
 * Keeps sessions in a map by client id and counts the calls running in each. A session guards its
 * state with its own mutex, and the manager guards the map and handlers with another. Where both
 * are held, the manager's is taken first; session methods do not take the manager's, and new code
 * must keep that order to avoid deadlock.
 */
#include "qxSession.h"

#include <algorithm>

namespace qx::remoting {

Clock::time_point Session::LastAccess() const { std::lock_guard l(m_); return lastAccess_; }
void Session::Touch() { std::lock_guard l(m_); lastAccess_ = Clock::now(); }
void Session::SetLastAccess(Clock::time_point t) { std::lock_guard l(m_); lastAccess_ = t; }
int Session::ActiveCalls() const { std::lock_guard l(m_); return activeCalls_; }

bool Session::OwnedBy(uint64_t connection) const {
    if (connection == 0) return true;
    std::lock_guard l(m_);
    return std::find(owners_.begin(), owners_.end(), connection) != owners_.end();
}

void Session::AddOwner(uint64_t connection) {
    constexpr size_t kMaxOwners = 8;
    if (connection == 0) return;
    std::lock_guard l(m_);
    if (std::find(owners_.begin(), owners_.end(), connection) != owners_.end()) return;
    // A ninth connection pushes out the one added first, which then no longer passes OwnedBy.
    if (owners_.size() >= kMaxOwners) owners_.erase(owners_.begin());
    owners_.push_back(connection);
}

Variant Session::Value(const std::string& name) const {
    std::lock_guard l(m_);
    auto it = values_.find(name);
    // An unknown name gives a default Variant and adds no entry.
    return it == values_.end() ? Variant() : it->second;
}

void Session::SetValue(const std::string& name, const Variant& v) { std::lock_guard l(m_); values_[name] = v; }
std::string Session::Principal() const { std::lock_guard l(m_); return principal_; }
void Session::SetPrincipal(std::string principal) { std::lock_guard l(m_); principal_ = std::move(principal); }
std::shared_ptr<void> Session::Data() const { std::lock_guard l(m_); return data_; }
void Session::SetData(std::shared_ptr<void> d) { std::lock_guard l(m_); data_ = std::move(d); }

SessionUse::SessionUse(std::shared_ptr<Session> s) : s_(std::move(s)) {
    std::lock_guard l(s_->m_);
    ++s_->activeCalls_;
    s_->lastAccess_ = Clock::now();
}

SessionUse::~SessionUse() {
    std::lock_guard l(s_->m_);
    --s_->activeCalls_;
    // Idle time counts from the end of a call, so a long call does not leave its session already
    // expired.
    s_->lastAccess_ = Clock::now();
}

std::shared_ptr<Session> SessionManager::Create(const Guid& id, uint64_t owner) {
    std::lock_guard l(m_);
    // operator[] adds a null pointer for a new id, which tells new from existing. An existing
    // session keeps its owners, and `owner` is ignored.
    auto& s = sessions_[id];
    if (!s) {
        s = std::make_shared<Session>(id);
        s->AddOwner(owner);
    }
    return s;
}

std::shared_ptr<Session> SessionManager::Find(const Guid& id) const {
    std::lock_guard l(m_);
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
}

void SessionManager::Remove(const std::vector<std::shared_ptr<Session>>& gone) {
    Handler before, after;
    {
        std::lock_guard l(m_);
        // Handlers are copied so they can run unlocked; one that calls the manager would otherwise
        // lock m_ twice.
        before = beforeDelete_;
        after = deleted_;
    }
    for (auto& s : gone) {
        if (before) before(*s);
        {
            std::lock_guard l(m_);
            auto it = sessions_.find(s->Id());
            // The id may have been removed or given a new session while the handler ran, so only
            // this same object is erased.
            if (it != sessions_.end() && it->second == s) sessions_.erase(it);
        }
        if (after) after(*s);
    }
}

bool SessionManager::Delete(const Guid& id) {
    auto s = Find(id);
    if (!s) return false;
    Remove({s});
    return true;
}

int SessionManager::DeleteExpired(Clock::duration maxAge) {
    std::vector<std::shared_ptr<Session>> gone;
    auto now = Clock::now();
    {
        std::lock_guard l(m_);
        // Sessions are only collected here, because Remove takes m_ itself. With maxAge 30
        // minutes, one idle for exactly 30 is taken and one idle for 29 stays.
        for (auto& [id, s] : sessions_)
            if (s->ActiveCalls() == 0 && now - s->LastAccess() >= maxAge) gone.push_back(s);
    }
    Remove(gone);
    return static_cast<int>(gone.size());
}

std::vector<Guid> SessionManager::Ids() const {
    std::lock_guard l(m_);
    std::vector<Guid> r;
    for (auto& [id, s] : sessions_) r.push_back(id);
    return r;
}

size_t SessionManager::Count() const { std::lock_guard l(m_); return sessions_.size(); }
void SessionManager::SetOnBeforeDelete(Handler h) { std::lock_guard l(m_); beforeDelete_ = std::move(h); }
void SessionManager::SetOnDeleted(Handler h) { std::lock_guard l(m_); deleted_ = std::move(h); }

}  // namespace qx::remoting
