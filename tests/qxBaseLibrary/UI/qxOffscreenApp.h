// A QApplication on the offscreen platform for the tests of one suite.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace qx::test {

class OffscreenApp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    static void TearDownTestSuite() { app_.reset(); }

private:
    static inline int argc_ = 1;
    static inline char name_[] = "qxUiTest";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QApplication> app_;
};

}  // namespace qx::test
