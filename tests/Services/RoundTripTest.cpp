// Every operation of every service through its proxy, over a real server on
// loopback, against echo services that check each In and InOut value they get and
// answer Out, InOut and Result values of their own; calls by name; the typed
// access; records that travel with both HelpUnit fields.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "qxLibrary_Intf.h"
#include "qxLibrary_Invk.h"
#include "qxParams.h"
#include "qxServer.h"
#include "qxServerCoreLib_Invk.h"
#include "qxServiceCall.h"
#include "qxServiceDefinitions.h"
#include "qxServiceProxy.h"

using namespace qx;
using namespace qx::remoting;
using namespace qx::services;

namespace qx::services::echo {

// The same key and round give the same hash, so the sending and the checking side can each build a
// value without sharing it. The round shifts the seed, and since the xor and the multiplication by
// an odd number are both reversible, two rounds of one key end in different hashes. Overflow is
// intended: unsigned arithmetic wraps. Values cut down from the hash, such as a remainder, can
// still coincide.
uint64_t Hash(const std::string& key, int round) {
    uint64_t h = 1469598103934665603ull + static_cast<uint64_t>(round);
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Tells object types, held by a unique_ptr, from plain values at compile time; type is then the
// class pointed to.
template <class T> struct Is : std::false_type {};
template <class T> struct Is<std::unique_ptr<T>> : std::true_type { using type = T; };

// A value of any record field kind, different for each key.
Variant FieldValue(PropKind kind, uint64_t h, const std::string& text) {
    switch (kind) {
        // The range is -50000 to 49999, so negative numbers travel too: a remainder of 123 gives
        // -49877.
        case PropKind::Integer: case PropKind::Enum: return Variant(static_cast<int32_t>(h % 100000) - 50000);
        // Dropping the low eight bits leaves a number below 2^56, which is non-negative as int64_t
        // and usually too wide for 32 bits.
        case PropKind::Int64: return Variant(static_cast<int64_t>(h >> 8));
        // Eighths have an exact binary form, so the value doesn't depend on rounding: a remainder
        // of 13 gives 1.625.
        case PropKind::Double: return Variant(static_cast<double>(h % 100000) / 8.0);
        case PropKind::Currency: return Variant(Currency::FromRaw(static_cast<int64_t>(h % 1000000000) - 5000));
        // Steps of a quarter day from 40000 to 44999.75, again exact in a double.
        case PropKind::DateTime: return Variant(TDateTime(40000.0 + static_cast<double>(h % 20000) / 4.0));
        case PropKind::Boolean: return Variant(h % 2 == 1);
        case PropKind::String: return Variant("货品-" + text);
        // The bytes 0 and 255 are there to show that a zero doesn't end the data and that high
        // values survive.
        case PropKind::Bytes: return Variant(Bytes{static_cast<uint8_t>(h), 0, 255});
        // The remainder of three picks an empty, a numeric or a text variant, so the type held
        // varies with the key as well as the content.
        case PropKind::Variant: return h % 3 == 0 ? Variant() : h % 3 == 1 ? Variant(static_cast<double>(h % 977) / 4) : Variant("值" + text);
        // Objects have no Variant form here and would come out empty; FillRecord handles them
        // before it calls this function.
        case PropKind::Object: break;
    }
    return Variant();
}

void FillRecord(ComplexType& rec, const std::string& key, int round) {
    int i = 0;
    for (const PropInfo* p : rec.Properties().All()) {
        // The running index keeps the keys of two properties with the same name apart, as in
        // "key.HelpUnit#3" and "key.HelpUnit#9". It follows the order of the property list, so
        // both sides must walk that list in the same order.
        std::string k = key + "." + p->name + "#" + std::to_string(i++);
        if (p->kind == PropKind::Object) {
            TObject* o = p->object(rec);
            // A record's array field arrives as an array, empty when it was sent empty or nil.
            if (!o && p->newObject && p->setObject) {
                p->setObject(rec, p->newObject());
                // Read again, because o is still null here and the record now holds the new
                // object.
                o = p->object(rec);
            }
            // Only a Binary gets content; other nested objects stay as they were created. The cast
            // yields null for a null o as well, so a property that can't be created is passed
            // over.
            if (auto* b = dynamic_cast<Binary*>(o)) b->data = Bytes{1, 2, static_cast<uint8_t>(Hash(k, round))};
        } else {
            p->set(rec, FieldValue(p->kind, Hash(k, round), k));
        }
    }
}

template <class T> T Sample(const std::string& key, int round) {
    uint64_t h = Hash(key, round);
    // The branch is chosen at compile time, so each one may use members that only its own types
    // have. The object branches test for Binary first, then for an Add() without arguments, then
    // for ArrayBase, and treat what is left as a single record.
    if constexpr (Is<T>::value) {
        using O = typename Is<T>::type;
        auto obj = std::make_unique<O>();
        if constexpr (std::is_same_v<O, Binary>) {
            obj->data = Bytes{static_cast<uint8_t>(h), 0, 7, static_cast<uint8_t>(round), 255};
        } else if constexpr (requires(O& a) { a.Add(); }) {
            // The number in the key is the slot's index, so the two records of the array differ
            // and the second one is numbered 2, after the empty slot.
            FillRecord(*obj->Add(), key + "[0]", round);
            obj->Add(nullptr);  // a slot without a record
            FillRecord(*obj->Add(), key + "[2]", round);
        } else if constexpr (std::is_base_of_v<ArrayBase, O>) {
            using E = std::decay_t<decltype(obj->GetItems(0))>;
            for (int i = 0; i < 3; ++i) {
                // Elements count up from the hash, so a swapped order shows: a remainder of 998
                // gives the endings 998, 999 and 1000. Integer elements start from up to 60 bits
                // of the hash.
                if constexpr (std::is_same_v<E, std::string>) obj->Add("名称" + std::to_string(h % 1000 + i));
                else obj->Add(static_cast<int64_t>(h >> 4) + i);
            }
        } else {
            FillRecord(*obj, key, round);
        }
        return obj;
    } else if constexpr (std::is_same_v<T, bool>) {
        return (h + static_cast<uint64_t>(round)) % 2 == 1;
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return static_cast<int32_t>(FieldValue(PropKind::Integer, h, key).AsInt());
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return static_cast<int64_t>(h >> 8);  // beyond 32 bits
    } else if constexpr (std::is_same_v<T, double>) {
        return FieldValue(PropKind::Double, h, key).AsDouble();
    } else if constexpr (std::is_same_v<T, Currency>) {
        return FieldValue(PropKind::Currency, h, key).AsCurrency();
    } else if constexpr (std::is_same_v<T, TDateTime>) {
        return FieldValue(PropKind::DateTime, h, key).AsDateTime();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "文本 " + key + " " + std::to_string(round);
    } else if constexpr (std::is_same_v<T, Variant>) {
        // Round 1 holds an integer and other rounds hold text, so a variant answered in round 2
        // changes its type too.
        return round == 1 ? Variant(static_cast<int64_t>(h >> 20)) : Variant("变体" + key);
    } else {
        // The condition depends on T, so it fails only when this branch is instantiated for a type
        // without a sample; a plain false could be rejected at once.
        static_assert(sizeof(T) == 0, "no sample for this type");
    }
}

// The bytes a value travels as.
template <class T> std::vector<uint8_t> Wire(const T& v) {
    Message m;
    // The name is fixed, so two encodings differ only through their values.
    m.Add("v", ToParam(v));
    return EncodeBody(m);
}

// Throws on a difference: on the server the failure travels back to the caller.
template <class A, class B> void Expect(const A& actual, const B& expected, const std::string& key) {
    // Comparing encoded bytes spares the types an equality operator and covers records, arrays and
    // nested objects alike. The two arguments may have different types if ToParam takes both. The
    // key ends up in the message, which a test below matches word for word.
    if (Wire(actual) != Wire(expected)) throw Exception("Value differs: " + key);
}

}  // namespace qx::services::echo

#include "qxLibrary_Echo.inc"

namespace {

using namespace qx::services::echo;

// What the message service's echo last received.
struct SentMessage {
    std::string sender, text;
    std::vector<int64_t> users;
};
// The tests have no access to the service instance, so the call leaves its values here. Server and
// test run in one process, and each message overwrites the one before.
SentMessage lastMessage;

class MessageEcho : public Service, public qx::IqxMessageService {
public:
    void SendMessage(const std::string& Sender, const IntArray* ATargetUsers, const std::string& AMessageText) override {
        // A null array is stored as an empty list, so the two can't be told apart afterwards.
        lastMessage = {Sender, AMessageText, ATargetUsers ? ATargetUsers->Values() : std::vector<int64_t>{}};
    }
};

// The callback makes a new S whenever the factory runs it, so an echo must not count on keeping
// state in its members between calls.
template <class S> ServiceRegistration Echo(const std::string& name, std::shared_ptr<const Invoker> inv) {
    return {name, std::make_shared<PerCallClassFactory>([] { return std::make_unique<S>(); }), std::move(inv), false};
}

// One server serves all tests of the suite, while each test opens its own channels to it.
class ContractRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<RemotingServer>();
        server_->RegisterService(Echo<LoginServiceEcho>("LoginService", TLoginService_Invoker::Get()));
        server_->RegisterService(Echo<qxServiceEcho>("qxService", TqxService_Invoker::Get()));
        server_->RegisterService(Echo<qxBaseInfoServiceEcho>("qxBaseInfoService", TqxBaseInfoService_Invoker::Get()));
        server_->RegisterService(Echo<qxBillServiceEcho>("qxBillService", TqxBillService_Invoker::Get()));
        server_->RegisterService(Echo<qxQueryServiceEcho>("qxQueryService", TqxQueryService_Invoker::Get()));
        server_->RegisterService(Echo<qxLookupServiceEcho>("qxLookupService", TqxLookupService_Invoker::Get()));
        server_->RegisterService(Echo<qxSystemServiceEcho>("qxSystemService", TqxSystemService_Invoker::Get()));
        server_->RegisterService(Echo<qxFinanceServiceEcho>("qxFinanceService", TqxFinanceService_Invoker::Get()));
        server_->RegisterService(Echo<qxPromotionServiceEcho>("qxPromotionService", TqxPromotionService_Invoker::Get()));
        server_->RegisterService(Echo<qxRetailServiceEcho>("qxRetailService", TqxRetailService_Invoker::Get()));
        server_->RegisterService(Echo<qxGoodsServiceEcho>("qxGoodsService", TqxGoodsService_Invoker::Get()));
        server_->RegisterService(Echo<MessageEcho>("qxMessageService", qx::TqxMessageService_Invoker::Get()));
        // Registered under a name of its own, so a proxy has to be given that name explicitly, as
        // the first test does.
        server_->RegisterService(Echo<DataAbstractServiceEcho>("qxDataAccessEcho", TDataAbstractService_Invoker::Get()));
        // This is the name under which the NewBill test fetches the published definition.
        server_->AddServiceDefinition("qxLibrary", LibraryXml());
        server_->Start();
    }
    static void TearDownTestSuite() { server_.reset(); }

    // Needs the running server, whose port it asks for. Each call makes and connects a new
    // channel, which lives as long as a proxy or another holder shares it.
    static std::shared_ptr<ClientChannel> Channel() {
        ClientOptions o;
        o.port = server_->Port();
        auto c = std::make_shared<ClientChannel>(o);
        c->Connect();
        return c;
    }

    // Returns how many calls ended without an exception. A failure is recorded under the
    // operation's name and the loop goes on, so one broken operation doesn't hide the rest.
    template <class I> static int RunAll(I& proxy, const std::vector<std::pair<std::string, std::function<void(I&)>>>& calls) {
        int n = 0;
        for (auto& [name, call] : calls) {
            try {
                call(proxy);
                ++n;
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": " << e.what();
            }
        }
        return n;
    }

    static std::unique_ptr<RemotingServer> server_;
};
std::unique_ptr<RemotingServer> ContractRoundTrip::server_;

TEST_F(ContractRoundTrip, EveryOperationOfEveryServiceCarriesEachParameterAndResultIntact) {
    auto ch = Channel();
    int total = 0;
    total += RunAll(*CoLoginService::Create(ch), LoginServiceCalls());
    total += RunAll(*CoqxService::Create(ch), qxServiceCalls());
    total += RunAll(*CoqxBaseInfoService::Create(ch), qxBaseInfoServiceCalls());
    total += RunAll(*CoqxBillService::Create(ch), qxBillServiceCalls());
    total += RunAll(*CoqxQueryService::Create(ch), qxQueryServiceCalls());
    total += RunAll(*CoqxLookupService::Create(ch), qxLookupServiceCalls());
    total += RunAll(*CoqxSystemService::Create(ch), qxSystemServiceCalls());
    total += RunAll(*CoqxFinanceService::Create(ch), qxFinanceServiceCalls());
    total += RunAll(*CoqxPromotionService::Create(ch), qxPromotionServiceCalls());
    total += RunAll(*CoqxRetailService::Create(ch), qxRetailServiceCalls());
    total += RunAll(*CoqxGoodsService::Create(ch), qxGoodsServiceCalls());
    // The terms stand in the order of the runs above and add up to 266. The count also catches an
    // operation missing from a list, which would cause no failure by itself.
    EXPECT_EQ(total, 2 + 9 + 72 + 47 + 21 + 9 + 44 + 14 + 9 + 20 + 19);
    // The inherited operations, on a service that serves them.
    TDataAbstractService_Proxy inherited(ch, "qxDataAccessEcho");
    // The interface is named explicitly because the proxy's class and the list's element type
    // would otherwise lead to two different deductions for I.
    EXPECT_EQ(RunAll<IDataAbstractService>(inherited, DataAbstractServiceCalls()), 14);

    auto users = std::make_unique<IntArray>();
    // 2^40 doesn't fit in 32 bits, so a narrowed identifier would be noticed.
    users->Add(int64_t{1} << 40);
    users->Add(7);
    // A fresh GUID can't match a sender left over from an earlier message.
    std::string sender = Guid::New().ToString();
    qx::CoqxMessageService::Create(ch)->SendMessage(sender, users.get(), "消息");
    EXPECT_EQ(lastMessage.sender, sender);
    EXPECT_EQ(lastMessage.text, "消息");
    EXPECT_EQ(lastMessage.users, (std::vector<int64_t>{int64_t{1} << 40, 7}));
}

TEST_F(ContractRoundTrip, ADifferentInValueReachesTheCallerAsTheServersFailure) {
    auto bill = CoqxBillService::Create(Channel());
    try {
        // This text isn't the sample the echo expects, so Expect throws on the server.
        bill->BillCodeToId("不是样本");
        FAIL() << "no failure";
    } catch (const EServerException& e) {
        EXPECT_EQ(e.ServerMessage(), "Value differs: qxBillService.BillCodeToId.ABillCode");
    }
}

TEST_F(ContractRoundTrip, NewBillByNameReachesTheInvokerWithItsParameterList) {
    std::vector<std::string> names;
    for (auto& p : OperationParams("qxBillService", "NewBill")) names.push_back(p.name);
    // Result is listed first among the parameters, though a caller by name doesn't pass it.
    EXPECT_EQ(names, (std::vector<std::string>{"Result", "ABillTypeCode", "ABillInfo", "aTableNameArray"}));

    // The list the server publishes is the same.
    LibraryDef published = ReadServiceDefinition(FetchServiceDefinition(*Channel(), "qxLibrary"));
    std::vector<std::string> publishedNames;
    for (auto& p : published.FindService("qxBillService")->Find("NewBill")->params) publishedNames.push_back(p.name);
    EXPECT_EQ(publishedNames, names);

    auto tables = Sample<std::unique_ptr<StringArray>>("qxBillService.NewBill.aTableNameArray", 1);
    // Three values go in for four listed parameters: Result is left out, and the empty Value holds
    // the place of ABillInfo, which the server fills. The samples sent are those of round 1; the
    // answers are compared with round 2.
    auto call = CallFunc(Channel(), "qxBillService", "NewBill",
                         {ToParam(Sample<std::string>("qxBillService.NewBill.ABillTypeCode", 1)), Value(),
                          ToParam(tables.get())});
    auto result = FromParam<std::unique_ptr<Binary>>(call.Result(), "Result");
    Expect(result, Sample<std::unique_ptr<Binary>>("qxBillService.NewBill.Result", 2), "Result");
    auto info = FromParam<std::unique_ptr<BillInfo>>(call.Param("ABillInfo"), "ABillInfo");
    Expect(info, Sample<std::unique_ptr<BillInfo>>("qxBillService.NewBill.ABillInfo", 2), "ABillInfo");
}

TEST_F(ContractRoundTrip, ACallByNameWithTheWrongNumberOfParametersFails) {
    struct Case {
        std::string service, op;
        size_t args;
        bool func;
    };
    // NewBill takes three values besides Result, so two is one short and four is one too many.
    for (const Case& c : std::vector<Case>{{"qxBillService", "NewBill", 2, true},
                                           {"qxBillService", "NewBill", 4, true},
                                           {"qxBillService", "PostBill", 0, false},
                                           {"qxBillService", "PostBill", 1, true}}) {
        // Default values will do, since the call must fail on their number.
        std::vector<Value> args(c.args);
        try {
            if (c.func) CallFunc(Channel(), c.service, c.op, args);
            else CallProc(Channel(), c.service, c.op, args);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.op << " with " << c.args;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), ("参数数量不匹配！" + c.service + "." + c.op).c_str());
        }
    }
}

TEST_F(ContractRoundTrip, TypedAccessAsksTheLookupOnceAndCachesTheProxy) {
    EXPECT_EQ(ServiceProxy().GetRetailService(), nullptr);  // no lookup installed yet
    EXPECT_EQ(&ServiceProxy(), &ServiceProxy());
    std::vector<std::string> asked;
    auto ch = Channel();
    SetOnGetROService([&](const std::string& name) {
        asked.push_back(name);
        // Finance gets no channel, which makes its accessor return null.
        return name == "qxFinanceService" ? nullptr : ch;
    });
    auto retail = ServiceProxy().GetRetailService();
    ASSERT_NE(retail, nullptr);
    EXPECT_EQ(ServiceProxy().GetRetailService(), retail);
    EXPECT_EQ(ServiceProxy().GetFinanceService(), nullptr);
    EXPECT_EQ(ServiceProxy().GetFinanceService(), nullptr);
    ServiceProxy().GetMainService();
    ServiceProxy().GetLoginService();
    // Retail appears once although it was fetched twice, so its proxy was cached. Finance appears
    // twice, so a null result is not kept and a later lookup may succeed.
    EXPECT_EQ(asked, (std::vector<std::string>{"qxRetailService", "qxFinanceService", "qxFinanceService", "qxService",
                                               "LoginService"}));
    // The cached proxy is a working one: it brings back the echo's round 2 answer.
    EXPECT_EQ(retail->GetOnlinePosList(), Sample<std::string>("qxRetailService.GetOnlinePosList.Result", 2));
    // The lookup refers to local variables of this test, so it must be removed before they go out
    // of scope.
    SetOnGetROService(nullptr);
}

TEST_F(ContractRoundTrip, AProxyClassWithoutTheInterfaceRaisesAndCachesNothing) {
    auto ch = Channel();
    int asked = 0;
    SetOnGetROService([&](const std::string&) {
        ++asked;
        return ch;
    });
    // The goods service's GUID answered by a class of another interface.
    RegisterProxyClass(IID_IqxGoodsService, [](std::shared_ptr<ClientChannel> c) -> std::shared_ptr<Proxy> {
        return std::make_shared<qx::TqxMessageService_Proxy>(std::move(c));
    });
    EXPECT_THROW(ServiceProxy().GetGoodsService(), EInterfaceCast);
    // Registering the GUID again replaces the class, which both lets the retry succeed and leaves
    // the right one in place for later users of this global registration.
    RegisterProxyClass(IID_IqxGoodsService, [](std::shared_ptr<ClientChannel> c) -> std::shared_ptr<Proxy> {
        return std::make_shared<TqxGoodsService_Proxy>(std::move(c));
    });
    auto goods = ServiceProxy().GetGoodsService();
    ASSERT_NE(goods, nullptr);
    // One lookup for the failed attempt and one for the retry: nothing was cached in between.
    EXPECT_EQ(asked, 2);
    SetOnGetROService(nullptr);
}

TEST(ContractRecords, CollectionsLoadFromAndSaveToTheirArrays) {
    GoodsArray goods;
    goods.Add()->code = "A";
    goods.Add()->code = "B";
    GoodsInfoCollection c;
    c.LoadFromArray(goods);
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.GetItems(1)->code, "B");
    GoodsInfoArray other;
    c.SaveToArray(other);
    ASSERT_EQ(other.Count(), 2);
    EXPECT_EQ(other[0]->code, "A");
    // The saved array holds copies, so changing its record must leave the collection's own
    // untouched.
    other[0]->code = "changed";
    EXPECT_EQ(c.GetItems(0)->code, "A");
    // With two records the last valid index is 1.
    EXPECT_THROW(c.GetItems(2), EArrayIndex);
    other.Assign(&goods);  // arrays of another class copy nothing
    EXPECT_EQ(other[0]->code, "changed");
}

TEST(ContractRecords, GoodsInfoKeepsBothHelpUnitFieldsAndCopiesOnlyTheSharedPart) {
    GoodsInfo g;
    // GoodsInfo has its own HelpUnit and HelpRate, which hide those of the base class; only the
    // qualified name reaches the base fields.
    g.GoodsBaseInfo::HelpUnit = "箱";
    g.GoodsBaseInfo::HelpRate = 12;
    g.HelpUnit = "包";
    g.HelpRate = 6;
    g.SalePrice = 9.5;
    auto back = FromValue(ToValue(&g), GoodsInfo::Class());
    auto& b = dynamic_cast<GoodsInfo&>(*back);
    EXPECT_EQ(b.GoodsBaseInfo::HelpUnit, "箱");
    EXPECT_EQ(b.HelpUnit, "包");
    EXPECT_EQ(b.GoodsBaseInfo::HelpRate, 12);
    EXPECT_EQ(b.HelpRate, 6);
    // Access by name finds the derived class's field, not the hidden one.
    EXPECT_EQ(GetProp(b, "HelpUnit").AsString(), "包");
    GoodsBaseInfo base;
    base.Assign(&g);
    // A base record takes over the base field, so it gets the first unit and not the one that
    // GoodsInfo adds.
    EXPECT_EQ(base.HelpUnit, "箱");
    EXPECT_EQ(GoodsInfo::Class().props.All().size(), 46u);
}

TEST(ContractRecords, NewAuditedErrorWritesAnEmptyBinaryAndDBConfigOffersItsNames) {
    AuditedError e;
    Value v = ToValue(&e);
    // An assertion that stops the test, because the lines below index into the items.
    ASSERT_EQ(v.items.size(), 4u);  // class switch and three fields
    EXPECT_EQ(v.items[2].name, "Data");
    // Data was never set, yet it is written as a binary value and not as nil.
    EXPECT_EQ(v.items[2].value.front().tag, Tag::Binary);
    DBConfig c;
    EXPECT_EQ(c.Properties().All().size(), 41u);
    // The property is registered under exactly this spelling, and the next check shows that the
    // other one finds nothing. Changing it would break access by name.
    EXPECT_NE(c.Properties().Find("CanNegtiveStock"), nullptr);
    EXPECT_EQ(c.Properties().Find("CanNegativeStock"), nullptr);
    // The name is given in capitals here and must still be found.
    EXPECT_NE(FindClass("BILLPRINTEDINFO"), nullptr);
    EXPECT_NE(FindClass("MonthBalanceInfoArray"), nullptr);
}

}  // namespace
