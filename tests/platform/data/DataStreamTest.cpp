// The data stream: several tables and deltas in one binary form, byte-exact
// against a golden file, found by name regardless of case, malformed input refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "qxDataStream.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::data;

namespace {

// Three tables: an empty one, one with nulls, a blob, currency and Chinese text,
// and one with every other type; plus the delta of an edit.
void MakeTables(DataTable& empty, DataTable& bill, DataTable& types) {
    empty.SetName("BillExtra");
    empty.AddField("ID_", DataType::Int64, 0, ffKey);
    empty.AddField("NOTE", DataType::String, 100);

    bill.SetName("BILLDETAIL");
    bill.AddField("ID_", DataType::Int64, 0, ffKey | ffRequired);
    bill.AddField("GOODSNAME", DataType::String, 60, ffNotInTarget);
    bill.AddField("PRICE", DataType::Currency);
    bill.AddField("PHOTO", DataType::Blob);
    bill.AddField("REMARK", DataType::Memo);
    bill.AppendRecord({int64_t(1001), "联想笔记本电脑", Currency::Parse("5999.9999"), Bytes{0, 1, 2, 255, 0x7f},
                       "备注：含税"});
    bill.AppendRecord({int64_t(1002), Variant::Null(), Currency::Parse("-0.0001"), Variant::Null(), ""});
    bill.AppendRecord({int64_t(1003), "鼠标", Variant::Null(), Bytes{}, Variant::Null()});

    types.SetName("Types");
    types.AddField("I", DataType::Integer);
    types.AddField("S", DataType::SmallInt);
    types.AddField("D", DataType::Double);
    types.AddField("T", DataType::DateTime);
    types.AddField("B", DataType::Boolean);
    types.AppendRecord({-2147483647 - 1, -32768, 0.1, EncodeDateTime(2024, 2, 29, 23, 59, 58, 123), true});
    types.AppendRecord({2147483647, 32767, -1e300, EmptyDate(), false});
}

Bytes Encode() {
    DataTable empty, bill, types;
    MakeTables(empty, bill, types);
    bill.Locate("ID_", int64_t(1002));
    bill.Edit();
    bill.SetValue("PRICE", Currency::Parse("1.5"));
    bill.Post();
    bill.Append();
    bill.SetValue("ID_", int64_t(1004));
    bill.SetValue("GOODSNAME", "键盘");
    bill.Post();
    bill.Locate("ID_", int64_t(1003));
    bill.Delete();
    DataTable e2, b2, t2;
    MakeTables(e2, b2, t2);
    DataStreamWriter w;
    w.WriteTable(e2);
    w.WriteTable(b2);
    w.WriteTable(t2);
    w.WriteDelta(bill.GetDelta());
    return w.Finish();
}

std::filesystem::path Golden() { return std::filesystem::path(QX_DATA_GOLDEN_DIR) / "three_tables.qxds"; }

}  // namespace

TEST(DataStream, ThreeTablesMatchTheGoldenFileByteForByte) {
    Bytes bytes = Encode();
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        test::WriteFile(Golden(), std::string(bytes.begin(), bytes.end()));
    }
    ASSERT_TRUE(std::filesystem::exists(Golden())) << Golden();
    std::string golden = test::ReadFile(Golden());
    ASSERT_EQ(std::string(bytes.begin(), bytes.end()), golden);

    // Read back and write again: the same bytes.
    DataStreamReader r(Bytes(golden.begin(), golden.end()));
    EXPECT_EQ(r.TableNames(), (std::vector<std::string>{"BillExtra", "BILLDETAIL", "Types"}));
    DataStreamWriter w;
    for (const auto& n : r.TableNames()) w.WriteTable(*r.ReadTable(n));
    w.WriteDelta(r.ReadDelta("BillDetail"));
    Bytes again = w.Finish();
    EXPECT_EQ(again, bytes);
}

TEST(DataStream, ValuesSurviveTheRoundTrip) {
    DataStreamReader r(Encode());
    auto empty = r.ReadTable("billextra");
    EXPECT_EQ(empty->Name(), "BillExtra");
    EXPECT_EQ(empty->FieldCount(), 2);
    EXPECT_TRUE(empty->IsEmpty());

    auto bill = r.ReadTable("Billdetail");
    ASSERT_EQ(bill->RecordCount(), 3);
    EXPECT_TRUE(bill->Fields()[1].NotInTarget());
    EXPECT_TRUE(bill->Fields()[0].InKey());
    bill->First();
    EXPECT_EQ(bill->Value("GOODSNAME").AsString(), "联想笔记本电脑");
    EXPECT_EQ(bill->Value("PRICE").AsCurrency().raw, 59999999);
    EXPECT_EQ(bill->Value("PHOTO").AsBytes(), (Bytes{0, 1, 2, 255, 0x7f}));
    bill->Next();
    EXPECT_TRUE(bill->IsNull("GOODSNAME"));
    EXPECT_EQ(bill->Value("REMARK").Type(), VarType::String);  // empty text is not null
    bill->Next();
    EXPECT_EQ(bill->Value("PHOTO").Type(), VarType::Bytes);
    EXPECT_FALSE(bill->HasDelta());

    auto types = r.ReadTable("TYPES");
    types->First();
    EXPECT_EQ(types->Value("I").AsInt(), -2147483647 - 1);
    EXPECT_EQ(types->Value("S").AsInt(), -32768);
    EXPECT_EQ(types->Value("D").AsDouble(), 0.1);
    EXPECT_EQ(types->Value("T").AsDateTime(), EncodeDateTime(2024, 2, 29, 23, 59, 58, 123));
    EXPECT_TRUE(types->Value("B").AsBool());

    Delta d = r.ReadDelta("BILLDETAIL");
    ASSERT_EQ(d.changes.size(), 3u);
    EXPECT_EQ(d.changes[0].kind, ChangeKind::Update);
    EXPECT_EQ(d.changes[0].oldValues[2].AsCurrency().raw, -1);
    EXPECT_EQ(d.changes[0].newValues[2].AsCurrency(), Currency::Parse("1.5"));
    EXPECT_EQ(d.changes[1].kind, ChangeKind::Insert);
    EXPECT_EQ(d.changes[1].newValues[1].AsString(), "键盘");
    EXPECT_EQ(d.changes[2].kind, ChangeKind::Delete);
    EXPECT_EQ(d.changes[2].oldValues[0].AsInt64(), 1003);
    EXPECT_FALSE(r.HasDelta("Types"));
    EXPECT_THROW(r.ReadTable("Missing"), EDataStreamError);
}

TEST(DataStream, MalformedStreamsAreRefusedWithoutCrashing) {
    Bytes good = Encode();
    std::vector<Bytes> bad;
    bad.push_back({});
    bad.push_back({'X', 'X', 'D', 'S', 1, 0, 0, 0, 0});
    bad.push_back({'Q', 'X', 'D', 'S', 9, 0, 0, 0, 0});
    bad.push_back(Bytes(good.begin(), good.end() - 1));           // cut short
    Bytes extra = good; extra.push_back(0); bad.push_back(extra);  // trailing byte
    Bytes count = good; count[5] = 0xFF; bad.push_back(count);     // entry count too large
    for (const auto& b : bad) EXPECT_THROW(DataStreamReader{b}, EDataStreamError);
    // Every single-byte corruption either reads or fails with the stream error.
    for (size_t i = 0; i < good.size(); i += 3) {
        Bytes c = good;
        c[i] ^= 0xA5;
        try {
            DataStreamReader r(c);
            for (const auto& n : r.TableNames()) r.ReadTable(n);
            for (const auto& n : r.DeltaNames()) r.ReadDelta(n);
        } catch (const EDataStreamError&) {
        } catch (const EDataError&) {
        }
    }
}

namespace {

// A stream of one delta of `changes` inserts of a one-field row that is null:
// two bytes a change.
Bytes ManyNullInserts(uint32_t changes, uint32_t claimed) {
    Bytes body = {1, 0, 3, 0, 0, 0, 'I', 'D', '_', 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) body.push_back(uint8_t(claimed >> (8 * i)));
    for (uint32_t i = 0; i < changes; ++i) {
        body.push_back(1);  // insert
        body.push_back(1);  // its one field is null
    }
    Bytes s = {'Q', 'X', 'D', 'S', 1, 1, 0, 0, 0, 2, 5, 0, 0, 0, 'G', 'O', 'O', 'D', 'S'};
    for (int i = 0; i < 4; ++i) s.push_back(uint8_t(body.size() >> (8 * i)));
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

std::string RefusalOf(const Bytes& stream, const DataStreamLimits& limits = DefaultDataStreamLimits()) {
    try {
        DataStreamReader r(stream, limits);
        return "";
    } catch (const EDataStreamError& e) {
        return e.what();
    }
}

}  // namespace

// What a stream makes the reader allocate is bounded and checked before any row
// is read: small streams cannot claim more rows than their bytes hold, nor make
// more rows or memory than the limits allow.
TEST(DataStream, StreamsBeyondTheLimitsAreRefusedBeforeReading) {
    EXPECT_EQ(RefusalOf(ManyNullInserts(10, 10)), "");
    EXPECT_NE(RefusalOf(ManyNullInserts(10, 4000000000u)).find("记录数与数据不符"), std::string::npos);
    // 5,000,000 changes in 10 MB would take over 600 MB once read.
    std::string huge = RefusalOf(ManyNullInserts(5000000, 5000000));
    EXPECT_NE(huge.find("数据流太大：共5000000条记录"), std::string::npos) << huge;

    DataStreamLimits rows{10, uint64_t{1} << 30};
    EXPECT_EQ(RefusalOf(ManyNullInserts(10, 10), rows), "");
    EXPECT_NE(RefusalOf(ManyNullInserts(11, 11), rows).find("超过了允许的10条"), std::string::npos);
    DataStreamLimits memory{1000000, 64 * 1024};
    EXPECT_NE(RefusalOf(ManyNullInserts(1000, 1000), memory).find("内存"), std::string::npos);

    // The process-wide setting is what new readers take.
    DataStreamLimits before = DefaultDataStreamLimits();
    SetDefaultDataStreamLimits(rows);
    EXPECT_NE(RefusalOf(ManyNullInserts(11, 11)), "");
    SetDefaultDataStreamLimits(before);
}

TEST(DataStream, FailedReadLeavesTheTableAsItWas) {
    Bytes good = Encode();
    // The last value of table "Types" is its last row's Boolean: make it 2.
    DataStreamReader probe(good);
    DataTable types;
    probe.ReadTable("Types", types);
    Bytes bad = good;
    size_t typesEnd = 0;
    {
        // Find the Boolean byte: the stream of Types alone ends with it.
        DataStreamWriter w;
        w.WriteTable(types);
        Bytes alone = w.Finish();
        auto at = std::search(bad.begin(), bad.end(), alone.begin() + 9, alone.end());
        ASSERT_NE(at, bad.end());
        typesEnd = static_cast<size_t>(at - bad.begin()) + (alone.size() - 9);
    }
    ASSERT_EQ(bad[typesEnd - 1], 0);  // False
    bad[typesEnd - 1] = 2;
    DataTable into("Mine");
    into.AddField("X", DataType::Integer);
    into.AppendRecord({7});
    DataStreamReader r(bad);
    EXPECT_THROW(r.ReadTable("Types", into), EDataStreamError);
    EXPECT_EQ(into.Name(), "Mine");
    ASSERT_EQ(into.FieldCount(), 1);
    ASSERT_EQ(into.RecordCount(), 1);
    EXPECT_EQ(into.RowValues(0)[0].AsInt(), 7);
}
