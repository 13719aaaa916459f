// What a test starts ends with the guard that started it, with the test program, or
// with a signal that ends the test program; what the started program started in
// turn goes with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "qxTestSupport.h"

using namespace qx;

namespace {

// A shell that starts a sleeper in the background and prints its pid.
std::unique_ptr<test::ChildProcess> ShellWithASleeper(pid_t* sleeper) {
    auto shell = std::make_unique<test::ChildProcess>("/bin/sh", std::vector<std::string>{"-c", "sleep 300 & echo $!; wait"});
    *sleeper = static_cast<pid_t>(std::atol(shell->ReadLine().c_str()));
    return shell;
}

// Whether the process has ended (gone, or a zombie left for its new parent).
bool Ended(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        if (!stat || close == std::string::npos || text.substr(close + 2, 1) == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

TEST(StartedPrograms, EndWithTheirGuardTheTestProgramOrASignalAndTakeWhatTheyStartedAlong) {
    pid_t sleeper = 0;
    {  // the guard
        auto shell = ShellWithASleeper(&sleeper);
        ASSERT_GT(sleeper, 0);
    }
    EXPECT_TRUE(Ended(sleeper));

    {  // left running until the test program ends
        auto shell = ShellWithASleeper(&sleeper);
        ASSERT_GT(sleeper, 0);
        const pid_t leader = shell->Pid();
        shell.release();  // left running
        EXPECT_EQ(test::EndStartedGroups(std::chrono::seconds(5)), 1);
        EXPECT_TRUE(Ended(leader));
        EXPECT_TRUE(Ended(sleeper));
    }

    {  // a signal ends the test program (a copy of this one)
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t program = ::fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            ::close(fds[0]);
            test::EndStartedGroupsOnFatalSignals();
            pid_t inner = 0;
            auto shell = ShellWithASleeper(&inner);
            const std::string line = std::to_string(inner) + "\n";
            if (::write(fds[1], line.data(), line.size()) < 0) ::_exit(2);
            ::raise(SIGTERM);
            ::_exit(3);
        }
        ::close(fds[1]);
        char buf[32] = {};
        const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
        ::close(fds[0]);
        ASSERT_GT(n, 0);
        sleeper = static_cast<pid_t>(std::atol(buf));
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_TRUE(Ended(sleeper));
    }
}
