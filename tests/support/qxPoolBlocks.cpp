// Preloaded into the programs of a test run (scripts/test.sh).
//
// The embedded engine takes the blocks of its memory pools from the system one at
// a time (64 KB, or 68 KB with a large header) and gives each back as soon as it
// is free: an mmap and a munmap per block, thousands per engine start. On a
// virtual machine each munmap of a threaded process interrupts the other CPUs, and
// each first touch of a fresh page traps; with eight test programs at once that
// was a third of the tests' time. Here a few blocks given back stay mapped and are
// handed out again, zeroed as a fresh mapping is.
//
// Only anonymous private read-write blocks of those two sizes that were handed out
// here are kept, at most kKept of each size. Every other call goes to the system
// as it came; a munmap over a range holding a block known here forgets it first.
// No locks: slots are claimed and released by compare-and-swap, so a fork, a
// signal or a busy slot never leaves a block twice in use (a busy cache only means
// the system call).
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kSizes[2] = {64 * 1024, 68 * 1024};
constexpr int kKept = 64;       // free blocks kept per size
constexpr int kLive = 8192;     // blocks in use known here
constexpr int kProbe = 16;      // slots a block's address may take
constexpr uintptr_t kSizeBits = 3;  // low bits of a live slot: size index + 1

uintptr_t g_free[2][kKept];
uintptr_t g_live[kLive];

int SizeIndex(size_t len) {
    for (int i = 0; i < 2; ++i)
        if (len == kSizes[i]) return i;
    return -1;
}

bool Claim(uintptr_t& slot, uintptr_t from, uintptr_t to) {
    return __atomic_compare_exchange_n(&slot, &from, to, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
}

uintptr_t Load(const uintptr_t& slot) { return __atomic_load_n(&slot, __ATOMIC_ACQUIRE); }

size_t Home(uintptr_t block) { return static_cast<size_t>(((block >> 12) * 0x9E3779B97F4A7C15ull) >> 51) % kLive; }

void Remember(uintptr_t block, int size) {
    const uintptr_t key = block | static_cast<uintptr_t>(size + 1);
    for (size_t i = 0, at = Home(block); i < kProbe; ++i, at = (at + 1) % kLive)
        if (Load(g_live[at]) == 0 && Claim(g_live[at], 0, key)) return;
    // no slot: the block stays unknown here and its munmap goes to the system
}

bool Forget(uintptr_t block, int size) {
    const uintptr_t key = block | static_cast<uintptr_t>(size + 1);
    for (size_t i = 0, at = Home(block); i < kProbe; ++i, at = (at + 1) % kLive)
        if (Load(g_live[at]) == key && Claim(g_live[at], key, 0)) return true;
    return false;
}

// Blocks known here inside [from, from + len) are no longer ours to keep: in use,
// or kept free (unmapped twice, as the system allows).
void ForgetRange(uintptr_t from, size_t len) {
    for (uintptr_t& slot : g_live) {
        const uintptr_t v = Load(slot);
        const uintptr_t block = v & ~kSizeBits;
        if (v != 0 && block + kSizes[(v & kSizeBits) - 1] > from && block < from + len) Claim(slot, v, 0);
    }
    for (int size = 0; size < 2; ++size)
        for (uintptr_t& slot : g_free[size]) {
            const uintptr_t v = Load(slot);
            if (v != 0 && v + kSizes[size] > from && v < from + len) Claim(slot, v, 0);
        }
}

uintptr_t TakeFree(int size) {
    for (uintptr_t& slot : g_free[size]) {
        const uintptr_t v = Load(slot);
        if (v != 0 && Claim(slot, v, 0)) return v;
    }
    return 0;
}

bool KeepFree(uintptr_t block, int size) {
    for (uintptr_t& slot : g_free[size])
        if (Load(slot) == 0 && Claim(slot, 0, block)) return true;
    return false;
}

void* SystemMap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
    return reinterpret_cast<void*>(::syscall(SYS_mmap, addr, len, prot, flags, fd, off));
}

int SystemUnmap(void* addr, size_t len) { return static_cast<int>(::syscall(SYS_munmap, addr, len)); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void* mmap64(void* addr, size_t len, int prot, int flags, int fd,
                                                                off_t off) noexcept {
    const int size = SizeIndex(len);
    const bool block = size >= 0 && addr == nullptr && prot == (PROT_READ | PROT_WRITE) &&
                       flags == (MAP_PRIVATE | MAP_ANONYMOUS) && fd == -1 && off == 0;
    if (!block) {
        if (flags & MAP_FIXED) ForgetRange(reinterpret_cast<uintptr_t>(addr), len);
        return SystemMap(addr, len, prot, flags, fd, off);
    }
    if (const uintptr_t kept = TakeFree(size)) {
        std::memset(reinterpret_cast<void*>(kept), 0, len);
        Remember(kept, size);
        return reinterpret_cast<void*>(kept);
    }
    void* fresh = SystemMap(addr, len, prot, flags, fd, off);
    if (fresh != MAP_FAILED) Remember(reinterpret_cast<uintptr_t>(fresh), size);
    return fresh;
}

extern "C" __attribute__((visibility("default"))) int munmap(void* addr, size_t len) noexcept {
    const uintptr_t at = reinterpret_cast<uintptr_t>(addr);
    const int size = SizeIndex(len);
    if (size >= 0 && (at & 0xFFF) == 0 && at != 0 && Forget(at, size)) {
        if (KeepFree(at, size)) return 0;
        return SystemUnmap(addr, len);
    }
    if (len > 0) ForgetRange(at, len);
    return SystemUnmap(addr, len);
}
