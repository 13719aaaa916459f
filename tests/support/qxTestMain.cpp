// main() of every test program. It ends the process without exit handlers: the
// embedded database engine's teardown at exit races with its own threads. An
// engine the program loaded is shut down first (see qx::fb::ShutDownEngine).
// Each test program runs the engine in a lock folder of its own (a fresh temporary
// folder unless FIREBIRD_LOCK names one), handed to the programs it starts through
// FIREBIRD_LOCK: no test depends on or disturbs another engine user of the machine.
// What the tests started and left running is ended (see StartedGroup), also when a
// signal ends the program; a program that had to end such leftovers fails.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "qxTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    std::string ownLockFolder;
    if (const char* env = std::getenv("FIREBIRD_LOCK"); !env || !*env) {
        std::error_code ec;
        std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
        std::string pattern = ((ec ? std::filesystem::path("/tmp") : tmp) / "qx-test-fblock-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        ownLockFolder = pattern;
        ::setenv("FIREBIRD_LOCK", ownLockFolder.c_str(), 1);
    }
    qx::test::EndStartedGroupsOnFatalSignals();
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (const int left = qx::test::EndStartedGroups(); left > 0) {
        std::fprintf(stderr, "%d program(s) that the tests started were still running at the end and were ended.\n", left);
        rc = 1;
    }
    std::fflush(nullptr);
    if (auto shutDown = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "qxFbShutDownEngine"))) shutDown();
    if (!ownLockFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(ownLockFolder, ec);
    }
    std::_Exit(rc);
}
