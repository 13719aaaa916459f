#include "qxServerLocks.h"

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
    if (!cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return holder_[i] == 0; }))
        throw Exception(message);
    holder_[i] = ++next_;
    return holder_[i];
}

bool TqxServerLocks::Unlock(TqxServerLockType kind, TqxLockTicket ticket) {
    const size_t i = Index(kind);
    {
        std::lock_guard l(m_);
        if (ticket == 0 || holder_[i] != ticket) return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard l(m_);
        if (holder_[i] != ticket) return false;
        holder_[i] = 0;
    }
    cv_.notify_all();
    return true;
}

bool TqxServerLocks::GetLockStatus(TqxServerLockType kind) const {
    const size_t i = Index(kind);
    std::lock_guard l(m_);
    return holder_[i] != 0;
}

TqxServerLocks& ServerLocks() {
    static TqxServerLocks locks;
    return locks;
}

}  // namespace qx
