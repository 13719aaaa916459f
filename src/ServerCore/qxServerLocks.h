// Process-wide operation locks, one per kind of operation that must not run twice
// at once anywhere in the server (shared by all account sets and sessions). Lock
// waits up to the caller's time-out and then throws an Exception with the caller's
// message; it answers a ticket that Unlock must present, so only the holder frees
// a kind. Waiters get a kind in the order they asked, so a busy kind cannot starve
// one caller past its time-out while later ones get through. Prefer
// TqxServerLockGuard. Thread-safe.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "qxTypeInfo.h"

namespace qx {

enum TqxServerLockType : uint8_t { sltPreparePostBill, sltPostBill, sltBillCode, sltRetailPost, sltSaveBill, sltCopyBill };
QX_ENUM_INFO(TqxServerLockType, {0, "sltPreparePostBill"}, {1, "sltPostBill"}, {2, "sltBillCode"},
             {3, "sltRetailPost"}, {4, "sltSaveBill"}, {5, "sltCopyBill"})

using TqxLockTicket = uint64_t;

class TqxServerLocks {
public:
    static constexpr int kKinds = 6;
    TqxServerLocks() = default;
    TqxServerLocks(const TqxServerLocks&) = delete;
    TqxServerLocks& operator=(const TqxServerLocks&) = delete;

    // Takes the kind, waiting at most timeoutMs; throws Exception(message) when it
    // stays taken. The ticket (never 0) identifies the holder.
    TqxLockTicket Lock(TqxServerLockType kind, const std::string& message, uint32_t timeoutMs);
    // After a 10 ms pause frees the kind when ticket is its holder's; answers whether
    // it did (a wrong ticket or a free kind changes nothing).
    bool Unlock(TqxServerLockType kind, TqxLockTicket ticket);
    bool GetLockStatus(TqxServerLockType kind) const;
    bool IsLocked(TqxServerLockType kind) const { return GetLockStatus(kind); }
    // How many callers wait for the kind now.
    size_t WaitingCount(TqxServerLockType kind) const;

private:
    static size_t Index(TqxServerLockType kind);
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::array<TqxLockTicket, kKinds> holder_{};  // 0: free
    std::array<std::deque<TqxLockTicket>, kKinds> waiting_;  // in the order they asked
    TqxLockTicket next_ = 0;
};

// The shared instance, created on first use (once, also from several threads).
TqxServerLocks& ServerLocks();

// Takes a kind for a scope and frees it at the end, also on failure.
class TqxServerLockGuard {
public:
    TqxServerLockGuard(TqxServerLockType kind, const std::string& message, uint32_t timeoutMs)
        : kind_(kind), ticket_(ServerLocks().Lock(kind, message, timeoutMs)) {}
    ~TqxServerLockGuard() { ServerLocks().Unlock(kind_, ticket_); }
    TqxServerLockGuard(const TqxServerLockGuard&) = delete;
    TqxServerLockGuard& operator=(const TqxServerLockGuard&) = delete;

private:
    TqxServerLockType kind_;
    TqxLockTicket ticket_;
};

}  // namespace qx
