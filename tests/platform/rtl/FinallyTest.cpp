// Finally: the end step runs on every way out, and no exception is swallowed.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "qxFinally.h"

using namespace qx;

TEST(Finally, EndRunsOnEveryWayOutAndExceptionsPropagate) {
    struct Case {
        bool bodyThrows, endThrows;
        const char* escapes;  // the exception that leaves Finally; empty: none
    } cases[] = {
        {false, false, ""},
        {true, false, "body"},
        {false, true, "end"},
        {true, true, "end"},
    };
    for (const auto& c : cases) {
        std::string steps, escaped;
        try {
            Finally(
                [&] {
                    steps += "body;";
                    if (c.bodyThrows) throw std::runtime_error("body");
                },
                [&] {
                    steps += "end;";
                    if (c.endThrows) throw std::runtime_error("end");
                });
        } catch (const std::runtime_error& e) {
            escaped = e.what();
        }
        EXPECT_EQ(steps, "body;end;") << c.bodyThrows << c.endThrows;
        EXPECT_EQ(escaped, c.escapes) << c.bodyThrows << c.endThrows;
    }
}
