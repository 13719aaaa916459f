/*
 * Queues callers per kind, with tickets from one growing counter. Lock sleeps until the kind is
 * free and its ticket leads the queue, then becomes holder; Unlock clears the holder and wakes the
 * waiters.
 */
#include "qxServerLocks.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "qxException.h"

namespace qx {

size_t TqxServerLocks::Index(TqxServerLockType kind) {
    const auto i = static_cast<size_t>(kind);
    if (i >= kKinds) throw Exception("无效的锁类型：" + std::to_string(i));
    return i;
}

TqxLockTicket TqxServerLocks::Lock(TqxServerLockType kind, const std::string& message, uint32_t timeoutMs) {
    const size_t i = Index(kind);
    std::unique_lock l(m_);
    const TqxLockTicket ticket = ++next_;
    auto& queue = waiting_[i];
    queue.push_back(ticket);
    // With 7 holding and 8 and 9 queued, a release wakes both, but only 8 passes.
    if (!cv_.wait_for(l, std::chrono::milliseconds(timeoutMs),
                      [&] { return holder_[i] == 0 && queue.front() == ticket; })) {
        const bool wasFirst = queue.front() == ticket;
        std::erase(queue, ticket);
        l.unlock();
        if (wasFirst) cv_.notify_all();  // the next in line may take a free kind now
        throw Exception(message);
    }
    queue.pop_front();
    holder_[i] = ticket;
    return ticket;
}

bool TqxServerLocks::Unlock(TqxServerLockType kind, TqxLockTicket ticket) {
    const size_t i = Index(kind);
    {
        std::lock_guard l(m_);
        // Holder 0 means free, so ticket 0 would match a free kind.
        if (ticket == 0 || holder_[i] != ticket) return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard l(m_);
        // Checked again because m_ was released during the sleep: another Unlock with this ticket
        // may have freed the kind already.
        if (holder_[i] != ticket) return false;
        holder_[i] = 0;
    }
    // All kinds share cv_, so notify_one could wake a waiter of another kind and leave the right
    // one asleep.
    cv_.notify_all();
    return true;
}

bool TqxServerLocks::GetLockStatus(TqxServerLockType kind) const {
    const size_t i = Index(kind);
    std::lock_guard l(m_);
    return holder_[i] != 0;
}

size_t TqxServerLocks::WaitingCount(TqxServerLockType kind) const {
    const size_t i = Index(kind);
    std::lock_guard l(m_);
    return waiting_[i].size();
}

TqxServerLocks& ServerLocks() {
    static TqxServerLocks locks;
    return locks;
}

}  // namespace qx
