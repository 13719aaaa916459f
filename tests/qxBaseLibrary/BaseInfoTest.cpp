/*
 * Tests the base-info lists and their manager: writing a user list to XML and reading it back,
 * what a search answers when nothing matches, which registered list class gets built, and how
 * objects fare while their list is refreshed. User() supplies the items of the user lists, while
 * TGoodsList fills itself in Refresh and numbers its object by the count of refreshes, so an id
 * shows which refresh made it. TBuildingManager and TOtherGoodsList serve the registration test.
 * Items and lists are held by shared pointers, and several tests rely on such a pointer keeping
 * its object after the list or manager has let go of it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ObjectsTestSupport.h"
#include "qxText.h"
#include "qxUserObjects.h"
#include "qxXml.h"

using namespace qx;
using qx::test::Golden;
using qx::test::SameProperties;

namespace {

std::shared_ptr<TqxUserObject> User(int64_t id, std::string code, std::string name, bool canLogin,
                                    std::string password = "") {
    auto u = std::make_shared<TqxUserObject>();
    u->ObjectId = id;
    u->ObjectCode = std::move(code);
    u->ObjectName = std::move(name);
    u->CanLogin = canLogin;
    u->SetPassword(std::move(password));
    return u;
}

// A list of another kind, as a server would derive it.
class TGoodsList : public TqxBaseInfoObjectList {
public:
    using TqxBaseInfoObjectList::TqxBaseInfoObjectList;
    TqxBaseInfoType GetBaseInfoType() const override { return bitGoods; }
    std::string ClassName() const override { return "TGoodsList"; }
    // Clear and AddObject run under one Lock, so a thread that takes the same lock does not meet
    // the list between the two. A new object is made instead of changing the old one: whoever
    // still holds the old one keeps its id and code as they were.
    void Refresh() override {
        Lock();
        Clear();
        auto g = std::make_shared<TqxBaseInfoObject>();
        g->ObjectId = ++refreshes;
        g->ObjectCode = code;
        AddObject(g);
        Unlock();
    }
    int refreshes = 0;
    std::string code = "G";
};

class TOtherGoodsList : public TGoodsList {
public:
    using TGoodsList::TGoodsList;
    std::string ClassName() const override { return "TOtherGoodsList"; }
};

class TBuildingManager : public TqxBaseInfoManager {
public:
    void BuildBaseInfoList() override { BuildRegisteredLists(); }
};

}  // namespace

TEST(UserList, IsWrittenAsTheGoldenFileWithoutPasswordAndReadsBackEqual) {
    TqxUserObjectList list;
    list.AddObject(User(5, "001", "张三", true, "secret"));
    list.AddObject(User(2, "002", "", false));
    std::string xml = list.ToXML();
    EXPECT_EQ(xml, Golden("UserList.xml", xml));
    // The first letter is left off so that both "Password" and "password" would be found.
    EXPECT_EQ(text::GbkToUtf8(xml).find("assword"), std::string::npos);

    TqxUserObjectList back;
    back.FromXML(xml);
    ASSERT_EQ(back.GetCount(), 2u);
    EXPECT_EQ(back.GetItem(0)->ObjectId, 5) << "order of adding is kept";
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(SameProperties(*list.GetItem(i), *back.GetItem(i)));
    auto u = std::dynamic_pointer_cast<TqxUserObject>(back.Find(5));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->ObjectName, "张三");
    EXPECT_TRUE(u->CanLogin);
    EXPECT_EQ(u->GetPassword(), "");
}

TEST(UserList, PasswordInAnIncomingDocumentIsIgnored) {
    TqxUserObjectList list;
    // The root element is in lower case here and "bitEmployee" in the next test, so this also
    // checks that the kind is matched without regard to case.
    list.FromXML("<bitemployee><TqxUserObject><ObjectId>1</ObjectId><Password>p</Password></TqxUserObject></bitemployee>");
    auto u = std::dynamic_pointer_cast<TqxUserObject>(list.Find(1));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->GetPassword(), "");
    // The password is not among the published properties, although it has a getter and a setter.
    EXPECT_EQ(TqxUserObject().Properties().Find("Password"), nullptr);
}

TEST(UserList, DocumentOfAnotherKindIsRefusedAndTheListKeepsItsItems) {
    TqxUserObjectList list;
    list.AddObject(User(1, "a", "b", true));
    struct Case { const char* xml; const char* message; };
    // A wrong kind, a bad value after a good ObjectId, and a document that breaks off. The last
    // has no message to compare because just the throwing matters there.
    const Case cases[] = {
        {"<bitGoods><TqxUserObject><ObjectId>2</ObjectId></TqxUserObject></bitGoods>", "非法的基本信息类别！"},
        {"<bitEmployee><TqxUserObject><ObjectId>2</ObjectId><CanLogin>maybe</CanLogin></TqxUserObject></bitEmployee>",
         "Invalid property value"},
        {"<bitEmployee><TqxUserObject>", nullptr},
    };
    for (const Case& c : cases) {
        try {
            list.FromXML(c.xml);
            ADD_FAILURE() << c.xml;
        } catch (const Exception& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
        // The documents carry id 2 and the list holds id 1, so a half-finished load would show in
        // the count or in the lookup.
        EXPECT_EQ(list.GetCount(), 1u);
        EXPECT_TRUE(list.Find(1));
    }
}

TEST(BaseInfoList, SearchesAnswerNoneOrMinusOneWhenAbsent) {
    TqxUserObjectList list;
    list.AddObject(User(9, "B", "乙", false));
    list.AddObject(User(3, "a", "甲", true));
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(2), nullptr);
    EXPECT_EQ(list.GetItem(1)->ObjectId, 3);
    // Codes are looked up here without regard to case: "A" finds the user whose code is "a".
    EXPECT_EQ(list.ObjectCodeToId("A"), 3);
    EXPECT_EQ(list.ObjectCodeToId("c"), -1);
    EXPECT_EQ(list.ObjectIdToCode(9), "B");
    EXPECT_EQ(list.ObjectIdToCode(4), "");
    EXPECT_EQ(list.Find(4), nullptr);

    struct Case { const char* prop; Variant value; int64_t id; };
    // Property names match in any case and values are converted to the property's type, so the
    // text "9" finds ObjectId 9 and "False" finds the user who can't log in. Text values keep
    // their case: "b" doesn't find the code "B", unlike in ObjectCodeToId. An id of 0 means that
    // nothing is found, as no user here has that id.
    const Case cases[] = {
        {"objectname", Variant("乙"), 9},
        {"ObjectId", Variant(int64_t(3)), 3},
        {"ObjectId", Variant("9"), 9},
        {"CanLogin", Variant(true), 3},
        {"CanLogin", Variant("False"), 9},
        {"ObjectCode", Variant("b"), 0},
        {"Password", Variant(""), 0},
        {"NoSuch", Variant("x"), 0},
    };
    for (const Case& c : cases) {
        auto found = list.FindByFieldName(c.prop, c.value);
        EXPECT_EQ(found ? found->ObjectId : 0, c.id) << c.prop;
    }
    // A value that can't be converted is an error, not a search without a result.
    EXPECT_THROW(list.FindByFieldName("ObjectId", Variant("x")), EConvertError);
}

TEST(BaseInfoManager, LaterRegistrationWinsUntilTheListsAreBuilt) {
    TBuildingManager manager;
    manager.RegisterBaseInfoClass<TGoodsList>();
    // Both classes answer bitGoods, so this registration replaces the one before it.
    manager.RegisterBaseInfoClass<TOtherGoodsList>();
    manager.RegisterBaseInfoClass<TqxUserObjectList>();
    EXPECT_EQ(manager.GetBaseInfoList(bitGoods), nullptr) << "not built yet";
    manager.BuildBaseInfoList();
    auto goods = manager.GetBaseInfoList(bitGoods);
    ASSERT_TRUE(goods);
    EXPECT_EQ(goods->ClassName(), "TOtherGoodsList");
    EXPECT_EQ(goods->Manager(), &manager);
    // The lists are built by now, so a further registration must leave the existing goods list in
    // place.
    manager.RegisterBaseInfoClass<TGoodsList>();
    EXPECT_EQ(manager.GetBaseInfoList(bitGoods), goods);
    // Refresh gives its object the id 1 on the first call and 2 on the second. Finding 1 and not 2
    // shows that building refreshed the list once.
    EXPECT_EQ(manager.GetBaseInfoObject(bitGoods, 1)->ObjectCode, "G");
    EXPECT_EQ(manager.GetBaseInfoObject(bitGoods, 2), nullptr);
    EXPECT_EQ(manager.GetBaseInfoObject(bitShop, 1), nullptr);
    EXPECT_TRUE(manager.GetBaseInfoList(bitEmployee));
    manager.Clear();
    EXPECT_EQ(manager.GetBaseInfoList(bitGoods), nullptr);
    EXPECT_EQ(goods->GetCount(), 1u) << "a list held by a caller outlives the manager's registry";
}

TEST(BaseInfoList, ItemsHeldByReadersSurviveRefreshOnAnotherThread) {
    TGoodsList list;
    list.Refresh();
    auto held = list.Find(1);
    ASSERT_TRUE(held);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // The writer goes on until the reader has read a good number of times while it
    // was refreshing, however the two threads are scheduled.
    std::thread writer([&] {
        // Both conditions must be met before the writer ends: 500 refreshes and 100 reads. As stop
        // is set after that, the reader's loop can't end with fewer than 100 reads.
        for (int i = 0; i < 500 || reads.load() < 100; ++i) list.Refresh();
        stop = true;
    });
    while (!stop) {
        // The list holds at most one item, so index 1 tries the out-of-range answer while the list
        // is changing. A null item is allowed at either index.
        for (std::ptrdiff_t i = 0; i < 2; ++i)
            if (auto item = list.GetItem(i)) {
                EXPECT_EQ(item->ObjectCode, "G");
            }
        EXPECT_FALSE(list.ToXML().empty());
        list.ObjectCodeToId("g");
        ++reads;
    }
    writer.join();
    EXPECT_GE(reads.load(), 100);
    // This object came from the first refresh, so its id must still be 1 after hundreds of later
    // ones.
    EXPECT_EQ(held->ObjectId, 1);
    EXPECT_EQ(held->ObjectCode, "G");
}
