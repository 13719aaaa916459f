// The server program as the killed-upgrade tests run it: the shipped program's own
// start-up (qxServerMain) with an observer of the upgrade's points, built for the
// tests only. QX_UPGRADE_KILL_AT=N kills the process (SIGKILL) at the N-th point an
// upgrade passes; QX_UPGRADE_KILL_COUNT=FILE writes the number of points passed so far
// to FILE at each point.
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "qxDBCompare.h"

namespace {

long g_killAt = 0;
const char* g_countFile = nullptr;
long g_passed = 0;

void Passed() {
    ++g_passed;
    if (g_countFile) std::ofstream(g_countFile, std::ios::trunc) << g_passed;
    if (g_killAt > 0 && g_passed == g_killAt) std::raise(SIGKILL);
}

// Set before the program's main() runs.
const bool g_observing = [] {
    if (const char* at = std::getenv("QX_UPGRADE_KILL_AT")) g_killAt = std::strtol(at, nullptr, 10);
    if (const char* file = std::getenv("QX_UPGRADE_KILL_COUNT"); file && *file) g_countFile = file;
    if (g_killAt > 0 || g_countFile) qx::SetUpgradePointObserver(&Passed);
    return true;
}();

}  // namespace
