// The pool-block keeper preloaded into test runs: what it keeps comes back zeroed
// and to one owner at a time; whatever else is unmapped leaves for real.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "qxTestSupport.h"

namespace {

using Map = void* (*)(void*, size_t, int, int, int, off_t);
using Unmap = int (*)(void*, size_t);

constexpr size_t kBlock = 64 * 1024, kLarge = 68 * 1024;

// The library's own functions, loaded apart from any preloaded copy.
struct Keeper {
    void* lib = ::dlopen(QX_POOL_BLOCKS_LIB, RTLD_NOW | RTLD_LOCAL);
    Map map = lib ? reinterpret_cast<Map>(::dlsym(lib, "mmap64")) : nullptr;
    Unmap unmap = lib ? reinterpret_cast<Unmap>(::dlsym(lib, "munmap")) : nullptr;
    void* Anon(size_t len) const { return map(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }
};

bool Mapped(void* p, size_t len) {
    unsigned char pages[32];
    return ::mincore(p, len, pages) == 0 || errno != ENOMEM;
}

TEST(PoolBlocks, ABlockGivenBackComesBackZeroedAndOthersLeaveForReal) {
    Keeper k;
    ASSERT_TRUE(k.map && k.unmap) << ::dlerror();
    for (const size_t len : {kBlock, kLarge}) {
        auto* p = static_cast<unsigned char*>(k.Anon(len));
        ASSERT_NE(p, MAP_FAILED);
        std::memset(p, 0xAB, len);
        ASSERT_EQ(k.unmap(p, len), 0);
        EXPECT_TRUE(Mapped(p, len)) << "kept for the next block";
        auto* q = static_cast<unsigned char*>(k.Anon(len));
        EXPECT_EQ(q, p);
        EXPECT_EQ(std::count(q, q + len, 0), static_cast<long>(len)) << "a kept block comes back zeroed";
        ASSERT_EQ(k.unmap(q, len), 0);
    }
    // unmapped twice, as the system allows: the second call unmaps it for real
    void* twice = k.Anon(kBlock);
    ASSERT_EQ(k.unmap(twice, kBlock), 0);
    ASSERT_EQ(k.unmap(twice, kBlock), 0);
    EXPECT_FALSE(Mapped(twice, kBlock));
    auto* after = static_cast<unsigned char*>(k.Anon(kBlock));
    ASSERT_NE(after, MAP_FAILED);
    std::memset(after, 1, kBlock);  // a block, not the unmapped one
    ASSERT_EQ(k.unmap(after, kBlock), 0);
    // another size, or a block this library never handed out
    void* other = k.Anon(128 * 1024);
    ASSERT_NE(other, MAP_FAILED);
    ASSERT_EQ(k.unmap(other, 128 * 1024), 0);
    EXPECT_FALSE(Mapped(other, 128 * 1024));
    void* plain = ::mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_EQ(k.unmap(plain, kBlock), 0);
    EXPECT_FALSE(Mapped(plain, kBlock));
    ::dlclose(k.lib);
}

// A file's 64 KB shared mapping is never taken for a pool block, also when it
// lands where a block was unmapped by a call of another length.
TEST(PoolBlocks, AFileMappingWhereABlockWasIsUnmappedForReal) {
    Keeper k;
    ASSERT_TRUE(k.map && k.unmap) << ::dlerror();
    qx::test::TempDir dir;
    const std::string file = (dir.path() / "shared").string();
    qx::test::WriteFile(file, std::string(kBlock, 'f'));
    const int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* p = k.Anon(kBlock);
    ASSERT_NE(p, MAP_FAILED);
    ASSERT_EQ(k.unmap(p, kBlock / 2), 0);  // not the block's length: it is forgotten
    void* shared = ::mmap(p, kBlock, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    ASSERT_EQ(shared, p);
    ASSERT_EQ(k.unmap(shared, kBlock), 0);
    EXPECT_FALSE(Mapped(shared, kBlock));
    void* next = k.Anon(kBlock);
    ASSERT_NE(next, MAP_FAILED);
    std::memset(next, 0, kBlock);
    k.unmap(next, kBlock);
    ::close(fd);
    EXPECT_EQ(qx::test::ReadFile(file), std::string(kBlock, 'f'));
    ::dlclose(k.lib);
}

// Threads taking and giving back blocks at once: no block has two owners.
TEST(PoolBlocks, NoBlockIsHandedToTwoThreads) {
    Keeper k;
    ASSERT_TRUE(k.map && k.unmap) << ::dlerror();
    std::atomic<int> shared{0}, failed{0};
    std::vector<std::thread> threads;
    for (uint64_t t = 1; t <= 8; ++t)
        threads.emplace_back([&, t] {
            std::vector<std::pair<uint64_t*, size_t>> held;
            for (int i = 0; i < 4000; ++i) {
                const size_t len = i % 3 == 0 ? kLarge : kBlock;
                auto* b = static_cast<uint64_t*>(k.Anon(len));
                if (b == MAP_FAILED) {
                    ++failed;
                    return;
                }
                if (b[0] != 0 || b[len / 8 - 1] != 0) ++shared;
                b[0] = b[len / 8 - 1] = t;  // the owner's mark until it is given back
                held.emplace_back(b, len);
                if (held.size() > 5 || i % 2) {
                    const auto [back, backLen] = held.front();
                    held.erase(held.begin());
                    if (back[0] != t || back[backLen / 8 - 1] != t) ++shared;
                    k.unmap(back, backLen);
                }
            }
            for (const auto& [b, len] : held) k.unmap(b, len);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(shared.load(), 0);
    ::dlclose(k.lib);
}

}  // namespace
