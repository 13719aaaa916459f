// Message manager: counts, error summary and copying.
#include <gtest/gtest.h>

#include "dbcMsgMngr.h"

using namespace qx::dbc;

TEST(DbcMsgManager, ErrSummaryJoinsOnlyErrorTexts) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, TMsgType>> msgs;
        std::string summary;
        int errCount;
    } cases[] = {
        {"empty", {}, "", 0},
        {"warnings only", {{"w", mt_Wrn}, {"i", mt_Inf}}, "", 0},
        {"two errors", {{"A", mt_Err}, {"B", mt_Err}}, "A\r\nB", 2},
        {"mixed", {{"i", mt_Inf}, {"A", mt_Err}, {"w", mt_Wrn}, {"表不存在", mt_Err}}, "A\r\n表不存在", 2},
    };
    // Each case gets a fresh manager, so counts do not carry over. The summary puts CRLF between
    // error texts only, with none at the end, and GetIsErr stays false when there are just
    // warnings and notes.
    for (const auto& c : cases) {
        TMsgManager m;
        for (const auto& [text, type] : c.msgs) m.AddMsg(text, type);
        EXPECT_EQ(m.ErrSummary(), c.summary) << c.what;
        EXPECT_EQ(m.GetErrCount(), c.errCount) << c.what;
        EXPECT_EQ(m.GetMsgCount(), static_cast<int>(c.msgs.size())) << c.what;
        EXPECT_EQ(m.GetIsErr(), c.errCount > 0) << c.what;
    }
}

TEST(DbcMsgManager, CountsByTypeAndPositions) {
    TMsgManager m;
    m.AddScriptMsg("bad token", "a.sql", 3, 7, mt_Err);
    m.AddObjMsg("odd", nullptr, 1, 2, mt_Wrn);
    m.AddMsg("note", mt_Inf);
    // Types are combined as bits, so this counts the error and the warning and leaves the note
    // out.
    EXPECT_EQ(m.Get_MsgCount(MsgBit(mt_Err) | MsgBit(mt_Wrn)), 2);
    EXPECT_EQ(m.GetInfCount(), 1);
    EXPECT_EQ(m.GetWrnCount(), 1);
    EXPECT_EQ(m.Messages()[0].FileName, "a.sql");
    // The two numbers are column first and line second: 3 and 7 give PosY 7.
    EXPECT_EQ(m.Messages()[0].PosY, 7);
    EXPECT_TRUE(m.GetIsMsg());
    m.Clear();
    EXPECT_FALSE(m.GetIsMsg());
    EXPECT_EQ(m.GetMsgCount(), 0);
}

TEST(DbcMsgManager, CopyFromAppendsInOrderAndIgnoresMissing) {
    TMsgManager src, dst;
    dst.AddMsg("first", mt_Inf);
    dst.CopyFrom(nullptr);
    TMsgManager empty;
    dst.CopyFrom(&empty);
    EXPECT_EQ(dst.GetMsgCount(), 1);
    src.AddMsg("E1", mt_Err);
    src.AddMsg("W1", mt_Wrn);
    // Copying does not replace or filter out repeats: one message plus twice two makes five, with
    // E1 at 1 and W1 at 4.
    dst.CopyFrom(&src);
    dst.CopyFrom(&src);
    ASSERT_EQ(dst.GetMsgCount(), 5);
    EXPECT_EQ(dst.Messages()[1].MsgText, "E1");
    EXPECT_EQ(dst.Messages()[4].MsgText, "W1");
    EXPECT_EQ(dst.ErrSummary(), "E1\r\nE1");
}

TEST(DbcMsgManager, MessageHookReceivesTextsWithoutHandler) {
    std::string shown;
    SetShowMessageHook([&](const std::string& t) { shown = t; });
    ShowMessage("x");
    EXPECT_EQ(shown, "x");
    // The hook holds a reference to a local variable, so it must be removed before the test ends.
    // Without a hook the text goes to stderr with a line feed added.
    SetShowMessageHook(nullptr);
    testing::internal::CaptureStderr();
    ShowMessage("y");  // no desktop: the error stream
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "y\n");
    EXPECT_EQ(shown, "x");
    ProcessMessages();
}
