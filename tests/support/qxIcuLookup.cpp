// Preloaded into the programs of a test run (scripts/test.sh).
//
// At every start the embedded engine looks for ICU under some 240 file names before
// it reaches the installed one (libicuuc.so.4 up to .so.7_2 and on, three spellings
// each, once for the engine and once for its character sets). Each miss maps and
// unmaps the loader's cache and tries four folders: on a virtual machine that costs
// more than the rest of the engine's start, and engine starts are what the tests do
// most. Here a bare ICU name the loader's cache does not hold fails at once, with the
// loader's own error; every other request goes to the loader as it came.
//
// QX_LOADER_ICU holds the folder of the installed ICU, then the ICU names the cache
// holds, separated by spaces ("ldconfig -p"). Without it, or with LD_LIBRARY_PATH set
// (which may hold other copies), nothing is answered here.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

using DlOpen = void* (*)(const char*, int);

// The loader's own dlopen, found before any other code of the process runs.
DlOpen g_loader = nullptr;

__attribute__((constructor)) void FindLoader() { g_loader = reinterpret_cast<DlOpen>(::dlsym(RTLD_NEXT, "dlopen")); }

// Whether the space-separated list holds this exact word.
bool Lists(const char* list, const char* word) {
    const size_t n = std::strlen(word);
    for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[n] == '\0' || p[n] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
    const DlOpen real = g_loader ? g_loader : reinterpret_cast<DlOpen>(::dlsym(RTLD_NEXT, "dlopen"));
    if (!real) return nullptr;
    if (!file || std::strchr(file, '/') || std::strncmp(file, "libicu", 6) != 0) return real(file, mode);
    const char* known = std::getenv("QX_LOADER_ICU");
    const char* path = std::getenv("LD_LIBRARY_PATH");
    if (!known || !*known || (path && *path) || Lists(known, file)) return real(file, mode);
    // The list's first word is the folder the installed ICU is in: the miss is a
    // look there, and the loader's error names the file as a search would.
    const char* space = std::strchr(known, ' ');
    const size_t folder = space ? static_cast<size_t>(space - known) : std::strlen(known);
    char full[4096];
    if (known[0] != '/' || folder + 1 + std::strlen(file) + 1 > sizeof full) return real(file, mode);
    std::memcpy(full, known, folder);
    full[folder] = '/';
    std::strcpy(full + folder + 1, file);
    return real(full, mode);
}
