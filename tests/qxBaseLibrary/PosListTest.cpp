/*
 * Checks the list of online terminals: one entry per PosId, kept in ascending ids, searchable by
 * id or by session, and carried over XML. Entries are shared pointers, so a reader may keep a
 * terminal that the list has since dropped. The last test relies on this while one thread rebuilds
 * the list and another reads it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ObjectsTestSupport.h"
#include "qxOnlinePos.h"
#include "qxText.h"
#include "qxXml.h"

using namespace qx;
using qx::test::Golden;
using qx::test::SameProperties;

namespace {

TqxOnlinePosPtr Pos(int64_t id, int64_t user, std::string code, std::string name, std::string session) {
    auto p = std::make_shared<TqxOnlinePos>();
    p->PosId = id;
    p->UserId = user;
    p->UserCode = std::move(code);
    p->UserName = std::move(name);
    p->SessionId = std::move(session);
    return p;
}

}  // namespace

TEST(PosList, IsWrittenAsTheGoldenFileInAscendingIdsAndReadsBackEqual) {
    TqxPosList list;
    // Added in the order 7, 3 but written as 3, 7, so the file does not depend on who signed on
    // first.
    list.AddPos(Pos(7, 2, "002", "李四", "{AAA}"));
    list.AddPos(Pos(3, 0, "001", "", "{bbb}"));
    std::string xml = list.ToXML();
    EXPECT_EQ(xml, Golden("PosList.xml", xml));

    TqxPosList back;
    back.FromXML(xml);
    ASSERT_EQ(back.Count(), 2u);
    auto a = list.Items(), b = back.Items();
    EXPECT_EQ(b[0]->PosId, 3);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(SameProperties(*a[i], *b[i]));
    // The argument type chooses the search: int64_t looks for an id, string_view for a session.
    EXPECT_EQ(back.FindPos(int64_t(3))->UserId, 0);
    EXPECT_EQ(back.FindPos(int64_t(3))->UserName, "");
}

TEST(PosList, EmptyListHasARootWithoutChildren) {
    TqxPosList list;
    EXPECT_EQ(text::GbkToUtf8(list.ToXML()), "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<PosList/>\r\n");
}

TEST(PosList, AddWithReplaceKeepsOneTerminalPerIdAndWithoutReplaceKeepsTheStoredOne) {
    TqxPosList list;
    EXPECT_TRUE(list.AddPos(Pos(5, 1, "a", "", "s1")));
    // Replacing is the default, so the second terminal takes over id 5 and the count stays 1. With
    // false as the second argument the stored one wins and the call reports false.
    EXPECT_TRUE(list.AddPos(Pos(5, 2, "b", "", "s2")));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.FindPos(int64_t(5))->UserCode, "b");
    EXPECT_FALSE(list.AddPos(Pos(5, 3, "c", "", "s3"), false));
    EXPECT_EQ(list.FindPos(int64_t(5))->UserCode, "b");
}

TEST(PosList, SessionSearchesIgnoreCaseAndRemoveOnlyTheFirstMatch) {
    TqxPosList list;
    list.AddPos(Pos(9, 1, "", "", "abc"));
    list.AddPos(Pos(4, 1, "", "", "ABC"));
    // Both sessions match, and the lower id comes first: 4 is found although 9 was added earlier.
    // The removal below takes the same one and leaves 9.
    EXPECT_EQ(list.FindPos(std::string_view("Abc"))->PosId, 4);
    list.RemovePos(std::string_view("aBC"));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.FindPos(std::string_view("abc"))->PosId, 9);
    // Removing an unknown session or id changes nothing and raises no error.
    list.RemovePos(std::string_view("none"));
    list.RemovePos(int64_t(123));
    // The pointer returned by FindPos lives until the end of this statement, so the reference
    // stays valid while the list drops its own hold.
    list.RemovePos(*list.FindPos(int64_t(9)));
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.FindPos(int64_t(9)), nullptr);
}

TEST(PosList, ReadingTakesAnyRootAndLaterDuplicatesReplaceEarlierOnes) {
    TqxPosList list;
    // Neither the root's name nor the children's matter here, just the property elements inside,
    // in any letter case. The second id 8 replaces the first.
    list.FromXML("<Other><X><POSID>8</POSID><UserCode>a</UserCode></X><Y><posid>8</posid><UserCode>b</UserCode></Y>"
                 "<Z><PosId>1</PosId></Z></Other>");
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.FindPos(int64_t(8))->UserCode, "b");
}

TEST(PosList, MalformedOrRefusedDocumentLeavesTheListAsItWas) {
    TqxPosList list;
    list.AddPos(Pos(1, 1, "", "", "s"));
    EXPECT_THROW(list.FromXML("<PosList><TqxOnlinePos>"), xml::EXmlError);
    // This document parses and fails only when x is converted, so the new terminals must be read
    // completely before the old ones are given up.
    EXPECT_THROW(list.FromXML("<PosList><TqxOnlinePos><PosId>x</PosId></TqxOnlinePos></PosList>"), EConvertError);
    EXPECT_EQ(list.Count(), 1u);
}

TEST(PosList, ATerminalHeldByAReaderSurvivesRemovalAndRebuilding) {
    TqxPosList list;
    list.AddPos(Pos(1, 1, "001", "张三", "s"));
    std::string xml = list.ToXML();
    // Taken before the writer starts, so this object leaves the list in the first round and lives
    // on through this pointer alone.
    auto held = list.FindPos(int64_t(1));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // The writer goes on until the reader has read a good number of times while it
    // was rebuilding, however the two threads are scheduled.
    std::thread writer([&] {
        for (int i = 0; i < 300 || reads.load() < 100; ++i) {
            list.FromXML(xml);
            list.RemovePos(int64_t(1));
            list.AddPos(Pos(1, 1, "001", "张三", "s"));
        }
        stop = true;
    });
    while (!stop) {
        // Null is a normal answer here: between RemovePos and AddPos the list is empty. A pointer
        // once obtained keeps its terminal whole while the name is read.
        if (auto p = list.FindPos(std::string_view("S"))) {
            EXPECT_EQ(p->UserName, "张三");
        }
        // Even an empty list writes its declaration and root, so the text is not empty at any
        // moment.
        EXPECT_FALSE(list.ToXML().empty());
        ++reads;
    }
    writer.join();
    EXPECT_EQ(held->UserName, "张三");
    EXPECT_GE(reads.load(), 100);
}
