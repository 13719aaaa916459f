// A temporary install root with the template backup stamped with a known version.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "qxServerClasses.h"
#include "qxTestSupport.h"

namespace qx::test {

inline constexpr const char* kTemplateVersion = "5.0.0.230";

class InstallRoot : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Server(const std::string& rel = {}) const { return (dir / "Server").string() + "/" + rel; }
    // Runs one statement on a database file.
    static void Exec(const std::string& database, const std::string& sql);
    static std::string Version(const std::string& database);
    TempDir dir;
};

}  // namespace qx::test
