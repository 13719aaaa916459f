// main() of every test program. It ends the process without exit handlers: the
// embedded database engine's teardown at exit races with its own threads. An
// engine the program loaded is shut down first (see qx::fb::ShutDownEngine).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::fflush(nullptr);
    if (auto shutDown = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "qxFbShutDownEngine"))) shutDown();
    std::_Exit(rc);
}
