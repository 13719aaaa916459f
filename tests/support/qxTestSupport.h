// Helpers for tests: a scratch folder per test that is removed afterwards, and
// the paths of the source and build trees (set by CTest in the environment).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace qx::test {

// A fresh, empty folder under the system temp folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::filesystem::path SourceDir();  // the repository root
std::filesystem::path BinaryDir();  // the build tree
std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& data);

// A TCP port on 127.0.0.1 that nothing listens on, kept for this process until it
// ends: outside the system's range for automatic ports (so no socket bound to
// port 0 and no outgoing connection takes it) and locked in /tmp/qx-test-ports
// against the test programs running beside this one.
uint16_t ReservePort();

}  // namespace qx::test
