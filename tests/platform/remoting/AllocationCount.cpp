/*
 * Replaces the global operator new and delete with malloc and free, so that each thread can note
 * its largest request between the construction and destruction of a Largest, through two
 * thread-local variables.
 */
#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool gCounting = false;
thread_local std::size_t gLargest = 0;
}  // namespace

void* operator new(std::size_t n) {
    if (gCounting && n > gLargest) gLargest = n;
    // malloc(0) may answer null, so zero bytes ask for one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qx::test {

Largest::Largest() {
    gLargest = 0;
    gCounting = true;
}
Largest::~Largest() { gCounting = false; }
std::size_t Largest::Get() const { return gLargest; }

}  // namespace qx::test
