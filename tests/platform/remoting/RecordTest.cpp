// Record base and arrays: strict and free order, class switch, duplicate field
// names along the class tree, Assign rules, object-valued fields, array growth,
// Resize, Delete, Assign and index errors.
#include <gtest/gtest.h>

#include "qxArray.h"
#include "qxParams.h"
#include "qxPlatformTypes.h"
#include "qxServiceDefinition.h"
#include "qxText.h"

using namespace qx;
using namespace qx::remoting;

namespace {

// The root of a three-level chain: TGoodsBase derives from it and TGoods from that, each in its
// own Class() naming its parent's Class(). The strict order tests count on this nesting, since a
// record is written root class first, each class part opened by a class switch.
class TEntity : public RecordT<TEntity> {
public:
    int64_t id = 0;
    std::string code, name;
    TDateTime createtime, modifytime;
    // The function-local static is built on the first call and the same object is returned
    // afterwards, so a derived class or the registration below can ask for it during static
    // initialization without depending on definition order.
    static const ClassInfo& Class() {
        static const ClassInfo ci = MakeRecordClass<TEntity>("Entity", "{11111111-0000-0000-0000-000000000001}", nullptr,
            [](PropBuilder<TEntity>& b) {
                // The order of these calls is the strict wire order. The tests also address fields
                // by position, so moving "id" from first place would break the type error test,
                // which alters items[1].
                b.Field("id", &TEntity::id).Field("code", &TEntity::code).Field("name", &TEntity::name)
                    .Field("createtime", &TEntity::createtime).Field("modifytime", &TEntity::modifytime);
            });
        return ci;
    }
};

class TGoodsBase : public RecordT<TGoodsBase, TEntity> {
public:
    std::string HelpUnit;
    double HelpRate = 0;
    bool Stopped = false;
    static const ClassInfo& Class() {
        static const ClassInfo ci = MakeRecordClass<TGoodsBase>("GoodsBaseInfo", "{11111111-0000-0000-0000-000000000002}",
            &TEntity::Class(), [](PropBuilder<TGoodsBase>& b) {
                // Three own fields, with HelpRate second. The definition test expects exactly
                // three elements for this class and finds HelpRate at index 1.
                b.Field("HelpUnit", &TGoodsBase::HelpUnit).Field("HelpRate", &TGoodsBase::HelpRate)
                    .Field("Stopped", &TGoodsBase::Stopped);
            });
        return ci;
    }
};

class TGoods : public RecordT<TGoods, TGoodsBase> {
public:
    std::string HelpUnit;  // a second, separate field of the same name
    // Like HelpUnit, this hides the inherited field. Plain g.HelpRate means this one; the
    // ancestor's needs g.TGoodsBase::HelpRate.
    double HelpRate = 0;
    Currency Price;
    Variant ParamValue, ParamValue_2;
    int32_t Qty = 0;
    static const ClassInfo& Class() {
        static const ClassInfo ci = MakeRecordClass<TGoods>("GoodsInfo", "{11111111-0000-0000-0000-000000000003}",
            &TGoodsBase::Class(), [](PropBuilder<TGoods>& b) {
                // ParamValue_2 is registered before ParamValue on purpose for the free order test:
                // the two come out the other way round only if the writer sorts by name instead of
                // following registration.
                b.Field("ParamValue_2", &TGoods::ParamValue_2).Field("ParamValue", &TGoods::ParamValue)
                    .Field("HelpUnit", &TGoods::HelpUnit).Field("HelpRate", &TGoods::HelpRate)
                    .Field("Price", &TGoods::Price).Field("Qty", &TGoods::Qty);
            });
        return ci;
    }
};

class TAuditedError : public RecordT<TAuditedError> {
public:
    std::string ErrorType;
    // Null means that the record holds no binary, which differs from holding an empty one.
    std::unique_ptr<Binary> Data;
    // Creates the binary on first use, so even a call meant only for reading turns "none" into
    // "empty". Look at Data itself to find out whether there is one.
    Binary& GetData() {
        if (!Data) Data = std::make_unique<Binary>();
        return *Data;
    }
    static const ClassInfo& Class() {
        static const ClassInfo ci = MakeRecordClass<TAuditedError>("AuditedError", "{11111111-0000-0000-0000-000000000004}",
            nullptr, [](PropBuilder<TAuditedError>& b) {
                b.Field("ErrorType", &TAuditedError::ErrorType).Object("Data", &TAuditedError::Data);
            });
        return ci;
    }
};

class TGoodsArray : public RecordArrayT<TGoodsArray, TGoods> {
public:
    static const ClassInfo& Class() {
        static const ClassInfo ci = MakeArrayClass<TGoodsArray>("GoodsArray", "{7B3395DF-15DC-4E3E-B855-192C4657955E}",
                                                                "GoodsInfo", &TGoods::Class());
        return ci;
    }
};
// Same element class as TGoodsArray but another class name and id. The Assign test uses the pair
// to show that equal elements do not make two array classes compatible.
class TGoodsInfoArray : public RecordArrayT<TGoodsInfoArray, TGoods> {
public:
    static const ClassInfo& Class() {
        static const ClassInfo ci = MakeArrayClass<TGoodsInfoArray>("GoodsInfoArray", "{69438D1B-7A00-41A2-8130-1FEB854BE978}",
                                                                    "GoodsInfo", &TGoods::Class());
        return ci;
    }
};
class TIntArray : public ScalarArrayT<TIntArray, int64_t, PropKind::Int64> {
public:
    static const ClassInfo& Class() {
        static const ClassInfo ci = MakeArrayClass<TIntArray>("IntArray", "{9FD568B7-734B-447E-8DC1-60C84B93897F}", "Int64");
        return ci;
    }
};
// The scalar counterpart of that pair: it stores int64_t like TIntArray and differs only in its
// class.
class TLargeIntArray : public ScalarArrayT<TLargeIntArray, int64_t, PropKind::Int64> {
public:
    static const ClassInfo& Class() {
        static const ClassInfo ci = MakeArrayClass<TLargeIntArray>("LargeIntArray", "{985F0FE0-1509-4D7D-9AA2-CA9457E531E9}", "Int64");
        return ci;
    }
};

// A record with an array field.
class TUser : public RecordT<TUser> {
public:
    std::string UserName;
    std::unique_ptr<TIntArray> Ids;
    static const ClassInfo& Class() {
        static const ClassInfo ci = MakeRecordClass<TUser>("UserRec", "{11111111-0000-0000-0000-000000000005}", nullptr,
            [](PropBuilder<TUser>& b) { b.Field("UserName", &TUser::UserName).Object("Ids", &TUser::Ids); });
        return ci;
    }
};

// The constructor of the global object below runs during static initialization, so the classes are
// registered before a test body runs.
struct Registered {
    Registered() {
        for (const ClassInfo* c : {&TEntity::Class(), &TGoodsBase::Class(), &TGoods::Class(), &TAuditedError::Class(),
                                   &TGoodsArray::Class(), &TGoodsInfoArray::Class(), &TIntArray::Class(), &TUser::Class()})
            RegisterClass(*c);
    }
} registered;

// Lists the item names in written order, duplicates included. The ">" prefix keeps a class switch
// apart from a field, so one comparison can check both.
std::vector<std::string> Names(const Value& v) {
    std::vector<std::string> r;
    for (auto& it : v.items) r.push_back(it.classSwitch ? ">" + it.name : it.name);
    return r;
}

// HelpUnit and HelpRate get different values at the two class levels (箱 and 12 in the base, 包 and
// 6 in TGoods), so a test notices when one level is written, read or copied in place of the other.
TGoods SampleGoods() {
    TGoods g;
    g.id = 9;
    g.code = "G01";
    g.name = "螺丝";
    g.createtime = TDateTime(45000.5);
    g.TGoodsBase::HelpUnit = "箱";
    g.TGoodsBase::HelpRate = 12;
    g.HelpUnit = "包";
    g.HelpRate = 6;
    // Sets the stored integer directly; the round trip test compares raw again, so no decimal
    // conversion can blur the result.
    g.Price = Currency::FromRaw(15000);
    g.ParamValue = Variant(std::string("x"));
    g.Qty = 3;
    return g;
}

}  // namespace

TEST(RemotingRecord, NewRecordHoldsZeroEmptyFalseAndUnassigned) {
    TGoods g;
    EXPECT_EQ(g.id, 0);
    EXPECT_EQ(g.code, "");
    EXPECT_FALSE(g.Stopped);
    EXPECT_EQ(g.createtime.value, 0.0);
    EXPECT_TRUE(g.ParamValue.IsEmpty());
    TAuditedError e;
    // Must come before GetData(), which would create the binary and make this check fail.
    EXPECT_EQ(e.Data, nullptr);
    EXPECT_TRUE(e.GetData().data.empty());
}

TEST(RemotingRecord, EntityStrictOrderSendsClassSwitchThenDefinitionOrder) {
    TEntity e;
    Value strict;
    strict.tag = Tag::Struct;
    // The second argument picks the mode: true for strict order, false for free order. The node
    // and its tag are prepared by hand so that the test can choose it.
    TreeWriter ws(strict, true);
    e.WriteComplex(ws);
    EXPECT_EQ(Names(strict), (std::vector<std::string>{">Entity", "id", "code", "name", "createtime", "modifytime"}));
    Value free;
    free.tag = Tag::Struct;
    TreeWriter wf(free, false);
    e.WriteComplex(wf);
    // Free order has no class switch at all, and the names are sorted: "createtime" now stands
    // before "id".
    EXPECT_EQ(Names(free), (std::vector<std::string>{"code", "createtime", "id", "modifytime", "name"}));
}

TEST(RemotingRecord, DerivedRecordStrictOrderCarriesSharedNamesTwiceAndReadsEachBack) {
    TGoods g = SampleGoods();
    Value v = ToValue(&g);
    auto n = Names(v);
    EXPECT_EQ(n.front(), ">Entity");
    EXPECT_EQ(std::count(n.begin(), n.end(), "HelpUnit"), 2);
    // Position 0 is the first switch and 1 to 5 are TEntity's fields, so the second switch is at
    // 6. The three fields of GoodsBaseInfo take 7 to 9, which puts the third switch at 10.
    EXPECT_EQ(n[6], ">GoodsBaseInfo");
    EXPECT_EQ(n[10], ">GoodsInfo");
    auto back = FromValue(v, TGoods::Class());
    // r refers to the object held by back, so back has to stay alive while r is used.
    auto& r = static_cast<TGoods&>(*back);
    EXPECT_EQ(r.TGoodsBase::HelpUnit, "箱");
    EXPECT_EQ(r.HelpUnit, "包");
    EXPECT_EQ(r.TGoodsBase::HelpRate, 12);
    EXPECT_EQ(r.HelpRate, 6);
    EXPECT_EQ(r.Price.raw, 15000);
    EXPECT_EQ(r.ParamValue.AsString(), "x");
    EXPECT_EQ(r.name, "螺丝");
}

TEST(RemotingRecord, FreeOrderWritesDescendantFieldOnceAlphabeticallyAndKeepsAncestorsOnRead) {
    TGoods g = SampleGoods();
    Value v;
    v.tag = Tag::Struct;
    TreeWriter w(v, false);
    g.WriteComplex(w);
    auto n = Names(v);
    EXPECT_EQ(std::count(n.begin(), n.end(), "HelpUnit"), 1);
    // is_sorted accepts equal neighbours, so this alone would not notice a name written twice; the
    // count above does.
    EXPECT_TRUE(std::is_sorted(n.begin(), n.end(), [](auto& a, auto& b) { return text::CompareText(a, b) < 0; }));
    auto pv = std::find(n.begin(), n.end(), "ParamValue");
    // Stops the test here if the name is absent, because the next line steps past pv and
    // dereferences it.
    ASSERT_NE(pv, n.end());
    EXPECT_EQ(*(pv + 1), "ParamValue_2");
    TGoods r;
    // The stream carries a single HelpUnit, which goes to the TGoods field. This marker shows that
    // the ancestor's field is left as it was instead of being cleared or given the same value.
    r.TGoodsBase::HelpUnit = "keep";
    TreeReader rd(v, false);
    r.ReadComplex(rd);
    EXPECT_EQ(r.HelpUnit, "包");
    EXPECT_EQ(r.TGoodsBase::HelpUnit, "keep");
    EXPECT_EQ(r.code, "G01");
}

TEST(RemotingRecord, AssignCopiesOnlyTheSharedPartAcrossTheHierarchy) {
    TGoods g = SampleGoods();
    TGoodsBase b;
    b.Assign(&g);
    EXPECT_EQ(b.id, 9);
    // Derived to base copies the TGoodsBase level, hence 箱 and not the 包 of the TGoods field with
    // the same name.
    EXPECT_EQ(b.HelpUnit, "箱");

    TGoods target;
    target.Qty = 77;
    target.HelpUnit = "own";
    TGoodsBase src;
    src.code = "B";
    // Base to derived: the fields that TGoods adds have no counterpart in src and keep their
    // values, so Qty stays 77 while code becomes "B".
    target.Assign(&src);
    EXPECT_EQ(target.code, "B");
    EXPECT_EQ(target.Qty, 77);
    EXPECT_EQ(target.HelpUnit, "own");

    TAuditedError unrelated;
    unrelated.ErrorType = "x";
    // Two records without a common record class are accepted and nothing is copied. Only a null
    // source or an object that is no record raises, as the checks below show.
    EXPECT_NO_THROW(unrelated.Assign(&g));
    EXPECT_EQ(unrelated.ErrorType, "x");
    EXPECT_THROW(unrelated.Assign(nullptr), EAssignError);
    Binary notARecord;
    EXPECT_THROW(unrelated.Assign(&notARecord), EAssignError);
}

TEST(RemotingRecord, BinaryFieldIsCopiedNotSharedAndStreams) {
    TAuditedError a;
    a.GetData().data = {1, 2, 3};
    TAuditedError b;
    b.Assign(&a);
    ASSERT_NE(b.Data, nullptr);
    EXPECT_NE(b.Data.get(), a.Data.get());
    EXPECT_EQ(b.Data->data, (Bytes{1, 2, 3}));
    // Changing the source after the copy proves separate storage: b keeps 3 bytes, while the
    // stream written below from a carries 4.
    a.Data->data.push_back(4);
    EXPECT_EQ(b.Data->data.size(), 3u);

    auto back = FromValue(ToValue(&a), TAuditedError::Class());
    EXPECT_EQ(static_cast<TAuditedError&>(*back).Data->data, (Bytes{1, 2, 3, 4}));
}

TEST(RemotingRecord, ArrayValuedFieldStreamsAndCopies) {
    TUser u;
    u.UserName = "admin";
    u.Ids = std::make_unique<TIntArray>();
    u.Ids->Add(5);
    u.Ids->Add(-6);
    auto back = FromValue(ToValue(&u), TUser::Class());
    auto& r = static_cast<TUser&>(*back);
    ASSERT_NE(r.Ids, nullptr);
    EXPECT_EQ(r.Ids->Values(), (std::vector<int64_t>{5, -6}));
    TUser c;
    // c.Ids is null before this call, so Assign has to create the array as well as fill it.
    c.Assign(&u);
    EXPECT_EQ(c.Ids->Values(), (std::vector<int64_t>{5, -6}));
}

TEST(RemotingRecord, WrongTypeTagOrMissingFieldIsAProtocolError) {
    TEntity e;
    Value v = ToValue(&e);
    // items[0] is the class switch, so items[1] is "id", an integer field that now carries text.
    v.items[1].value[0] = Value::FromVariant(Variant(std::string("not a number")));
    EXPECT_THROW(FromValue(v, TEntity::Class()), EProtocolError);
    Value shortV = ToValue(&e);
    // Removes the last field, modifytime. A strict read does not fall back to a default for a
    // field that is missing.
    shortV.items.pop_back();
    EXPECT_THROW(FromValue(shortV, TEntity::Class()), EProtocolError);
    Value other = ToValue(&e);
    // "AuditedError" is a registered class, but it is not TEntity or derived from it, so knowing
    // the name is not enough.
    other.typeName = "AuditedError";
    EXPECT_THROW(FromValue(other, TEntity::Class()), EProtocolError);
}

TEST(RemotingArray, GrowthFollowsTheCapacitySteps) {
    TIntArray a;
    std::vector<int> caps;
    for (int i = 0; i < 80; ++i) {
        int before = a.Capacity();
        a.Add(i);
        if (a.Capacity() != before) caps.push_back(a.Capacity());
    }
    // The steps fit this rule: add 4 up to a capacity of 8, add 16 from there up to 64, then add a
    // quarter. So 8 gives 12, 12 gives 28, 60 gives 76, and 76 gives 76 + 19 = 95, reached by the
    // 77th Add.
    EXPECT_EQ(caps, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
    TGoodsArray g;
    for (int i = 0; i < 5; ++i) g.Add();
    EXPECT_EQ(g.Capacity(), 8);
}

TEST(RemotingArray, ResizeDeleteAndClearKeepCountAndCapacity) {
    TGoodsArray a;
    for (int i = 0; i < 5; ++i) a.Add()->id = i;
    a.Resize(5);
    EXPECT_EQ(a.Capacity(), 8);  // same count: nothing happens
    // A real change of size sets the capacity to the new count exactly, dropping the spare room
    // that growth had left.
    a.Resize(3);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a.Capacity(), 3);
    a.Resize(4);
    // The slot held id 3 before the array shrank. Reading 0 shows that growing again fills it with
    // a new record and does not bring the old one back.
    EXPECT_EQ(a[3]->id, 0);
    a.Delete(3);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(a[2]->id, 2);
    a.Delete(0);
    EXPECT_EQ(a[0]->id, 1);
    // Delete can give capacity back too: two records remain and there is room for just two.
    EXPECT_EQ(a.Capacity(), 2);
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 0);
}

TEST(RemotingArray, PositionsOutOfRangeRaiseTheirTexts) {
    TGoodsArray a;
    a.Add();
    struct Case { int pos; };
    // With one record only position 0 is valid: -1 lies below the range, 1 is the first position
    // past the end, and 100 is far beyond it.
    for (int pos : {-1, 1, 100}) {
        try {
            a.GetItems(pos);
            ADD_FAILURE();
        } catch (const EArrayIndex& e) {
            EXPECT_EQ(std::string(e.what()), "Array index out of bounds (" + std::to_string(pos) + ").");
        }
        try {
            a.Delete(pos);
            ADD_FAILURE();
        } catch (const EArrayIndex& e) {
            // Delete words its error differently from GetItems, so the two texts are checked
            // separately.
            EXPECT_EQ(std::string(e.what()), "Invalid index " + std::to_string(pos));
        }
        EXPECT_THROW(a.SetItems(pos, nullptr), EArrayIndex);
    }
    EXPECT_EQ(a.Count(), 1);
}

TEST(RemotingArray, AssignFillsEmptySlotsAndRefusesOtherClasses) {
    TGoodsArray src;
    for (int i = 0; i < 3; ++i) src.Add()->code = "c" + std::to_string(i);
    // Empties the slot without removing it: the count stays 3.
    src.SetItems(2, nullptr);
    TGoodsArray dst;
    dst.Assign(&src);
    ASSERT_EQ(dst.Count(), 3);
    // Assign puts a new, blank record where the source slot is empty. Streaming differs: there an
    // empty slot comes back as null.
    ASSERT_NE(dst[2], nullptr);
    EXPECT_EQ(dst[2]->code, "");
    EXPECT_EQ(dst[1]->code, "c1");
    EXPECT_NE(dst[1], src[1]);

    TGoodsInfoArray other;
    // A source of another array class raises nothing and leaves the target as it was, here empty.
    // A caller has to look at the count to notice.
    other.Assign(&src);
    EXPECT_EQ(other.Count(), 0);
    TLargeIntArray large;
    large.Add(1);
    TIntArray ints;
    ints.Assign(&large);
    EXPECT_EQ(ints.Count(), 0);
    EXPECT_EQ(ints.GetIndex("x", Variant(int64_t(1))), -1);
    // For a record array the search goes by field name and value and returns the position, here 1
    // for "c1".
    EXPECT_EQ(dst.GetIndex("code", Variant("c1")), 1);
}

TEST(RemotingArray, RecordArrayStreamsEmptySlotsAsNoRecord) {
    TGoodsArray a;
    a.Add()->code = "a";
    // Add(nullptr) appends an empty slot, while Add() without an argument creates a record and
    // returns it.
    a.Add(nullptr);
    Value v = ToValue(&a);
    // The value is labelled with the element class, not with the array's own name "GoodsArray".
    EXPECT_EQ(v.typeName, "GoodsInfo");
    EXPECT_EQ(v.elements[1].tag, Tag::Null);
    auto back = FromValue(v, TGoodsArray::Class());
    auto& r = static_cast<TGoodsArray&>(*back);
    EXPECT_EQ(r.Count(), 2);
    EXPECT_EQ(r[0]->code, "a");
    EXPECT_EQ(r[1], nullptr);
}

TEST(RemotingCollection, SetItemsCopiesAndArraysRoundTrip) {
    Collection<TGoods> c;
    TGoods g = SampleGoods();
    c.Add();
    c.SetItems(0, g);
    // Changing g after SetItems shows that the collection keeps a copy and not a reference to the
    // caller's record.
    g.code = "changed";
    EXPECT_EQ(c.GetItems(0)->code, "G01");
    EXPECT_THROW(c.GetItems(1), EArrayIndex);
    TGoodsArray arr;
    c.SaveToArray(arr);
    EXPECT_EQ(arr.Count(), 1);
    Collection<TGoods> d;
    d.LoadFromArray(arr);
    EXPECT_EQ(d.GetItems(0)->HelpUnit, "包");
    arr.Add(nullptr);
    // Loading appends. d already holds one record, takes the first of arr as its second, then
    // fails on the empty slot, which leaves 2.
    EXPECT_THROW(d.LoadFromArray(arr), EAssignError);
    EXPECT_EQ(d.Count(), 2);  // the items added before the failure stay
}

TEST(RemotingParams, TypedParametersRoundTripThroughAMessage) {
    Message m;
    TGoods g = SampleGoods();
    WriteParam(m, "AGoods", &g);
    // The cast gives the null pointer a record type, so the call can pick the record form of
    // WriteParam; the parameter is sent and reads back as null.
    WriteParam(m, "ANone", static_cast<const TGoods*>(nullptr));
    WriteParam(m, "AId", int64_t(77));
    auto frame = EncodeFrame(m, 1, true, kDefaultMaxPackage);
    // The payload begins right after the fixed-size header, which is decoded on its own in the
    // next line and then tells DecodePayload how to read the rest.
    std::vector<uint8_t> payload(frame.begin() + FrameHeader::kSize, frame.end());
    Message r = DecodePayload(ReadHeader(frame.data(), kDefaultMaxPackage), payload, kDefaultMaxPackage);
    auto back = ReadParam<std::unique_ptr<TGoods>>(r, "AGoods");
    EXPECT_EQ(back->HelpUnit, "包");
    EXPECT_EQ(ReadParam<std::unique_ptr<TGoods>>(r, "ANone"), nullptr);
    // Parameter names are found regardless of case: "aid" finds "AId". The type is strict, as the
    // next line shows: an integer is not converted to text.
    EXPECT_EQ(ReadParam<int64_t>(r, "aid"), 77);
    EXPECT_THROW(ReadParam<std::string>(r, "AId"), EProtocolError);
    EXPECT_THROW(ReadParam<int64_t>(r, "Missing"), EProtocolError);
}

TEST(RemotingDefinition, DocumentListsSectionsInOrderAndRecordsFromTheirTables) {
    LibraryDef lib{"qxServerCoreLib", "{CF78B8AE-2DC7-4A66-9FB6-3682E7616108}", "3.0", {}, {}, {}, {}, {}};
    ServiceDef s{"qxMessageService", "{358BF6BD-D1B0-4AA1-AE91-57AF987FD108}", "DataAbstractService", false,
                 "{08F06019-00B7-44BF-BBCF-4398B52F3F98}", {}, {}};
    s.operations.push_back({"SaveBillData", "{00000000-0000-0000-0000-000000000001}", "保存单据数据",
                            {{"Result", "String", ParamFlag::Result}, {"ABillId", "Int64", ParamFlag::In},
                             {"AData", "Binary", ParamFlag::InOut}}});
    s.operations.push_back({"Nothing", "{00000000-0000-0000-0000-000000000002}", {}, {}});
    lib.services.push_back(s);
    lib.structs.push_back(StructDefOf(TGoodsBase::Class()));
    lib.structs.back().documentation = "放在数据库中的配置";
    lib.structs.push_back(StructDefOf(TUser::Class()));
    lib.enums.push_back({"qxQueryType", "{DF3A001D-E8D9-4F08-BB12-B89743004111}", std::string("0"), {"qtSQL", "qtStoredProc"}});
    lib.arrays.push_back(ArrayDefOf(TGoodsArray::Class()));
    std::string xml = WriteServiceDefinition(lib);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
    // "<EventSinks" and "<Uses" are searched without the closing bracket, so they match whether
    // the empty section is written as an open or a self-closing tag.
    size_t services = xml.find("<Services>"), sinks = xml.find("<EventSinks"), structs = xml.find("<Structs>"),
           enums = xml.find("<Enums>"), arrays = xml.find("<Arrays>"), uses = xml.find("<Uses");
    // A section that is not found yields npos, the largest size_t, so a missing "<Enums>", for
    // example, makes enums < arrays false.
    EXPECT_TRUE(services < sinks && sinks < structs && structs < enums && enums < arrays && arrays < uses) << xml;
    EXPECT_NE(xml.find("<Struct Name=\"GoodsBaseInfo\" UID=\"{11111111-0000-0000-0000-000000000002}\" AutoCreateParams=\"1\" Ancestor=\"Entity\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<![CDATA[放在数据库中的配置]]>"), std::string::npos);
    EXPECT_NE(xml.find("<Element Name=\"Ids\" DataType=\"IntArray\" />"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Enum Name=\"qxQueryType\" UID=\"{DF3A001D-E8D9-4F08-BB12-B89743004111}\" Prefix=\"0\">"), std::string::npos);
    EXPECT_NE(xml.find("<ElementType DataType=\"GoodsInfo\" />"), std::string::npos);

    LibraryDef back = ReadServiceDefinition(xml);
    ASSERT_EQ(back.services.size(), 1u);
    // The pointer leads into back, so it is valid only while back lives and its lists are not
    // changed.
    const OperationDef* op = back.services[0].Find("SaveBillData");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->documentation, "保存单据数据");
    ASSERT_EQ(op->params.size(), 3u);
    EXPECT_EQ(op->params[0].flag, ParamFlag::Result);
    EXPECT_EQ(op->params[2].flag, ParamFlag::InOut);
    EXPECT_TRUE(back.services[0].Find("Nothing")->params.empty());
    EXPECT_EQ(back.structs[0].elements.size(), 3u);  // own fields only
    EXPECT_EQ(back.structs[0].elements[1], (std::pair<std::string, std::string>{"HelpRate", "Double"}));
    EXPECT_THROW(ReadServiceDefinition("<nope/>"), EProtocolError);
}

TEST(RemotingRecord, UserInfoArraysReadInFreeOrderReplaceTheHeldOnes) {
    UserInfo u;
    u.UserID = "admin";
    u.Privileges = std::make_unique<StringArray>();
    u.Privileges->Add("BillPost");
    u.Attributes = std::make_unique<VariantArray>();
    // Two elements of different types show that each one keeps its own type through the stream.
    u.Attributes->Add(Variant(int32_t(3)));
    u.Attributes->Add(Variant(std::string("x")));
    Value v;
    v.tag = Tag::Struct;
    TreeWriter w(v, false);
    u.WriteComplex(w);
    UserInfo r;
    r.Privileges = std::make_unique<StringArray>();
    // Kept only to compare addresses. The read replaces the array, so the pointer must not be
    // dereferenced afterwards.
    StringArray* before = r.Privileges.get();
    TreeReader rd(v, false);
    r.ReadComplex(rd);
    // This relies on the new array being created while the old one still exists; otherwise the
    // allocator could hand out the same address again.
    EXPECT_NE(r.Privileges.get(), before);
    EXPECT_EQ(r.Privileges->Values(), (std::vector<std::string>{"BillPost"}));
    EXPECT_EQ(r.Attributes->GetItems(0), Variant(int32_t(3)));
    EXPECT_EQ(r.Attributes->GetItems(1), Variant(std::string("x")));
    EXPECT_EQ(r.UserID, "admin");
    auto def = StructDefOf(UserInfo::Class());
    // Elements follow the field order of the class, so the indexes 0, 2 and 4 used here pin
    // positions as well as types. Object fields are listed under the name of their class.
    EXPECT_EQ(def.elements[0], (std::pair<std::string, std::string>{"SessionID", "Utf8String"}));
    EXPECT_EQ(def.elements[2], (std::pair<std::string, std::string>{"Privileges", "StringArray"}));
    EXPECT_EQ(def.elements[4], (std::pair<std::string, std::string>{"UserData", "Binary"}));
}
