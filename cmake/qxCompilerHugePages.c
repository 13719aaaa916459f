/* Preloaded into the compiler: its large anonymous mappings (GCC takes its
   collector's memory 2 MB at a time) are backed by transparent huge pages, so a
   unit takes a few hundred page faults instead of two hundred thousand and
   fewer TLB misses. Nothing else changes: the call is the system's own. */
#define _GNU_SOURCE
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

void *mmap(void *addr, size_t len, int prot, int flags, int fd, off_t off)
{
    void *p = (void *)syscall(SYS_mmap, addr, len, prot, flags, fd, off);
    if (p != MAP_FAILED && (flags & MAP_ANONYMOUS) && len >= ((size_t)2 << 20))
        madvise(p, len, MADV_HUGEPAGE);
    return p;
}

void *mmap64(void *addr, size_t len, int prot, int flags, int fd, off_t off)
    __attribute__((alias("mmap")));
