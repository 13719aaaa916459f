// The data stream: several tables and deltas in one binary form, byte-exact
// against a golden file, found by name regardless of case, malformed input refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qxDataStream.h"
#include "qxTestSupport.h"
#include "qxText.h"

using namespace qx;
using namespace qx::data;

namespace {

// Three tables: an empty one, one with nulls, a blob, currency and Chinese text,
// and one with every other type; plus the delta of an edit.
void MakeTables(DataTable& empty, DataTable& bill, DataTable& types) {
    // Fills tables that must arrive empty. The values are fixed, so two calls give equal tables;
    // Encode relies on that, and a change here changes the golden bytes.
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
    // Null and empty are set side by side on purpose of the format: REMARK is empty text here and
    // null in the next row, while PHOTO is null here and a blob of no bytes there.
    bill.AppendRecord({int64_t(1002), Variant::Null(), Currency::Parse("-0.0001"), Variant::Null(), ""});
    bill.AppendRecord({int64_t(1003), "鼠标", Variant::Null(), Bytes{}, Variant::Null()});

    types.SetName("Types");
    types.AddField("I", DataType::Integer);
    types.AddField("S", DataType::SmallInt);
    types.AddField("D", DataType::Double);
    types.AddField("T", DataType::DateTime);
    types.AddField("B", DataType::Boolean);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    // Both rows sit at the ends of the integer types' ranges, and the date is a leap day with
    // milliseconds.
    types.AppendRecord({-2147483647 - 1, -32768, 0.1, EncodeDateTime(2024, 2, 29, 23, 59, 58, 123), true});
    types.AppendRecord({2147483647, 32767, -1e300, EmptyDate(), false});
}

// The stream the other tests read, damage and compare: three tables, then one delta. The edits are
// made on one set of tables and the rows written from a second, untouched set, so the table entry
// BILLDETAIL holds the rows before the edits and the delta entry of the same name holds the edits.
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
    // Append left the new row current, so the row to delete has to be located again.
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
    // With this variable set, the golden file is replaced by the present output first, so the
    // comparison below then holds by construction. Any change of the format or of MakeTables needs
    // such a run.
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
    // Entries are written in the order of the calls, so the tables must go first and the delta
    // last, as in Encode, for the bytes to agree.
    for (const auto& n : r.TableNames()) w.WriteTable(*r.ReadTable(n));
    w.WriteDelta(r.ReadDelta("BillDetail"));
    Bytes again = w.Finish();
    EXPECT_EQ(again, bytes);
}

// Names are asked for in another case than they were written in, while Name() gives back the
// written spelling.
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
    // Currency is held as a whole number of ten-thousandths: 5999.9999 is 59999999, and the
    // -0.0001 checked further down is -1.
    EXPECT_EQ(bill->Value("PRICE").AsCurrency().raw, 59999999);
    EXPECT_EQ(bill->Value("PHOTO").AsBytes(), (Bytes{0, 1, 2, 255, 0x7f}));
    bill->Next();
    EXPECT_TRUE(bill->IsNull("GOODSNAME"));
    EXPECT_EQ(bill->Value("REMARK").Type(), VarType::String);  // empty text is not null
    bill->Next();
    EXPECT_EQ(bill->Value("PHOTO").Type(), VarType::Bytes);
    // The stream does hold a delta named BILLDETAIL, but reading the table does not attach it; it
    // has to be asked for with ReadDelta.
    EXPECT_FALSE(bill->HasDelta());

    auto types = r.ReadTable("TYPES");
    types->First();
    EXPECT_EQ(types->Value("I").AsInt(), -2147483647 - 1);
    EXPECT_EQ(types->Value("S").AsInt(), -32768);
    EXPECT_EQ(types->Value("D").AsDouble(), 0.1);
    EXPECT_EQ(types->Value("T").AsDateTime(), EncodeDateTime(2024, 2, 29, 23, 59, 58, 123));
    EXPECT_TRUE(types->Value("B").AsBool());

    Delta d = r.ReadDelta("BILLDETAIL");
    // Changes come in the order the rows were first touched: 1002 edited, 1004 added, 1003
    // deleted. Their values are indexed by field position, so 2 is PRICE.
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

// The header is four letters, a version byte and a four-byte entry count, lowest byte first. The
// first cases break each in turn: nothing at all, wrong letters, version 9 in place of 1.
TEST(DataStream, MalformedStreamsAreRefusedWithoutCrashing) {
    Bytes good = Encode();
    std::vector<Bytes> bad;
    bad.push_back({});
    bad.push_back({'X', 'X', 'D', 'S', 1, 0, 0, 0, 0});
    bad.push_back({'Q', 'X', 'D', 'S', 9, 0, 0, 0, 0});
    bad.push_back(Bytes(good.begin(), good.end() - 1));           // cut short
    Bytes extra = good; extra.push_back(0); bad.push_back(extra);  // trailing byte
    // Byte 5 is the lowest byte of the entry count, so the stream now claims 255 entries but holds
    // four.
    Bytes count = good; count[5] = 0xFF; bad.push_back(count);     // entry count too large
    for (const auto& b : bad) EXPECT_THROW(DataStreamReader{b}, EDataStreamError);
    // Every single-byte corruption either reads or fails with the stream error.
    for (size_t i = 0; i < good.size(); i += 3) {
        // The XOR flips four bits of one byte. Opening alone is not enough here: each listed table
        // and delta is read as well, and an exception of another type would leave the loop and
        // fail the test.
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
    // By hand, the delta's body is a two-byte field count, then the field as name length, name,
    // type, four-byte size and flags, and then the number of changes. `claimed` goes into that
    // number apart from `changes`, so a stream can announce more than it holds. Ten changes make
    // 15 + 4 + 20 = 39 bytes.
    Bytes body = {1, 0, 3, 0, 0, 0, 'I', 'D', '_', 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) body.push_back(uint8_t(claimed >> (8 * i)));
    for (uint32_t i = 0; i < changes; ++i) {
        body.push_back(1);  // insert
        body.push_back(1);  // its one field is null
    }
    // After the header with its one entry come kind 2, a delta, the name with its length, and the
    // length of the body, which has to match the body exactly.
    Bytes s = {'Q', 'X', 'D', 'S', 1, 1, 0, 0, 0, 2, 5, 0, 0, 0, 'G', 'O', 'O', 'D', 'S'};
    for (int i = 0; i < 4; ++i) s.push_back(uint8_t(body.size() >> (8 * i)));
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

// Opens the stream and reads nothing from it, so a message returned here proves the refusal came
// at opening; empty means accepted. The default argument is evaluated at each call, which lets a
// changed process-wide setting take effect without being passed.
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
    // Ten changes present, four thousand million claimed: the count is held against the bytes that
    // are left.
    EXPECT_NE(RefusalOf(ManyNullInserts(10, 4000000000u)).find("记录数与数据不符"), std::string::npos);
    // 5,000,000 changes in 10 MB would take over 600 MB once read.
    std::string huge = RefusalOf(ManyNullInserts(5000000, 5000000));
    // This count is honest, as the bytes are all there, so only the limit on rows can refuse it.
    EXPECT_NE(huge.find("数据流太大：共5000000条记录"), std::string::npos) << huge;

    // The first number is rows, the second bytes of memory. The row limit is inclusive: 10 pass,
    // 11 do not.
    DataStreamLimits rows{10, uint64_t{1} << 30};
    EXPECT_EQ(RefusalOf(ManyNullInserts(10, 10), rows), "");
    EXPECT_NE(RefusalOf(ManyNullInserts(11, 11), rows).find("超过了允许的10条"), std::string::npos);
    // A thousand rows are well within this row limit, and their body is only 2019 bytes long. The
    // refusal shows that memory is reckoned by what the rows take once read, not by their length
    // in the stream.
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
        // The first 9 bytes are the header, whose entry count differs between the two streams.
        // From there on the entry of Types is the same in both, so it can be searched for whole;
        // its start plus its length gives the position just past its last byte.
        auto at = std::search(bad.begin(), bad.end(), alone.begin() + 9, alone.end());
        ASSERT_NE(at, bad.end());
        typesEnd = static_cast<size_t>(at - bad.begin()) + (alone.size() - 9);
    }
    ASSERT_EQ(bad[typesEnd - 1], 0);  // False
    // A Boolean is one byte, 0 or 1, so 2 is no value of it. Its length is unchanged, so nothing
    // else in the stream is disturbed.
    bad[typesEnd - 1] = 2;
    // The target starts with a name, field and row of its own, so that a partial overwrite or a
    // clearing by the failed read would show.
    DataTable into("Mine");
    into.AddField("X", DataType::Integer);
    into.AppendRecord({7});
    // The bad value is refused when the stream is opened; a read that fails
    // afterwards (a name the stream lacks) leaves the table as it was.
    EXPECT_THROW(DataStreamReader{bad}, EDataStreamError);
    DataStreamReader r(good);
    EXPECT_THROW(r.ReadTable("Typo", into), EDataStreamError);
    EXPECT_EQ(into.Name(), "Mine");
    ASSERT_EQ(into.FieldCount(), 1);
    ASSERT_EQ(into.RecordCount(), 1);
    EXPECT_EQ(into.RowValues(0)[0].AsInt(), 7);
}

namespace {

// Lowest byte first, by shifts, so the result does not depend on the byte order of the machine.
void Put32(Bytes& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
// The length counts bytes, not characters: one Chinese character counts three.
void PutStr(Bytes& o, std::string_view s) {
    Put32(o, static_cast<uint32_t>(s.size()));
    o.insert(o.end(), s.begin(), s.end());
}
// One field as the stream describes it: name, type byte, four-byte size, flags. Nothing is
// checked, so a test can put in a negative size or an unknown flag.
Bytes Field(std::string_view name, DataType type, int32_t size = 0, uint8_t flags = 0) {
    Bytes f;
    PutStr(f, name);
    f.push_back(static_cast<uint8_t>(type));
    Put32(f, static_cast<uint32_t>(size));
    f.push_back(flags);
    return f;
}
// A table entry: its fields, then `rows` records already in bytes.
Bytes TableEntry(std::string_view name, const std::vector<Bytes>& fields, uint32_t rows, const Bytes& records) {
    // The body is the field count in two bytes, the fields, the row count and the rows; before it
    // go kind 1, the name and the body's length. `rows` is written as given and is not compared
    // with `records`.
    Bytes body = {uint8_t(fields.size()), uint8_t(fields.size() >> 8)};
    for (const auto& f : fields) body.insert(body.end(), f.begin(), f.end());
    Put32(body, rows);
    body.insert(body.end(), records.begin(), records.end());
    Bytes e = {1};
    PutStr(e, name);
    Put32(e, static_cast<uint32_t>(body.size()));
    e.insert(e.end(), body.begin(), body.end());
    return e;
}
Bytes StreamOf(const std::vector<Bytes>& entries) {
    Bytes s = {'Q', 'X', 'D', 'S', 1};
    Put32(s, static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries) s.insert(s.end(), e.begin(), e.end());
    return s;
}
// One String field, one row holding the text.
Bytes OneText(std::string_view text, std::string_view field = "NAME", int32_t size = 10, uint8_t flags = 0) {
    // A row opens with its null marks, one bit a field from the lowest; 0 says the one field has a
    // value.
    Bytes row = {0};
    PutStr(row, text);
    return StreamOf({TableEntry("T", {Field(field, DataType::String, size, flags)}, 1, row)});
}
Bytes OneDateTime(double d) {
    Bytes row = {0};
    uint64_t u;
    // Copies the bits as they are, so a NaN or a date out of range reaches the stream unaltered.
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) row.push_back(uint8_t(u >> (8 * i)));
    return StreamOf({TableEntry("T", {Field("D", DataType::DateTime)}, 1, row)});
}

}  // namespace

// A stream is checked whole when it is opened: whatever the reader accepts reads
// without error and writes back to its own bytes.
TEST(DataStream, AcceptedStreamsReadWholeAndWriteBackTheirOwnBytes) {
    // Each variant differs from a good stream in one byte at most. A refusal at opening is a fine
    // outcome; once a stream is accepted, any later exception is a failure, as is a difference in
    // the bytes written back.
    const Bytes good = Encode();
    int accepted = 0;
    auto tryOne = [&](const Bytes& c, size_t at) {
        std::unique_ptr<DataStreamReader> r;
        try {
            r = std::make_unique<DataStreamReader>(c);
        } catch (const EDataStreamError&) {
            return;
        }
        ++accepted;
        DataStreamWriter w;
        std::vector<std::string> names;
        try {
            // The prefix keeps a table and a delta of one name apart, as BILLDETAIL is both here.
            // Without it they would look like a repeated name and the byte comparison below would
            // be skipped.
            for (const auto& n : r->TableNames()) w.WriteTable(*r->ReadTable(n)), names.push_back("T" + n);
            for (const auto& n : r->DeltaNames()) w.WriteDelta(r->ReadDelta(n)), names.push_back("D" + n);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "byte " << at << ": accepted, then " << e.what();
            return;
        }
        for (auto& n : names) n = text::UpperAscii(n);
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) == names.end()) {  // else the first of a name wins
            EXPECT_EQ(w.Finish(), c) << "byte " << at;
        }
    };
    for (size_t i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes c = good;
            c[i] ^= uint8_t(1u << bit);
            tryOne(c, i);
        }
        for (uint8_t v : {uint8_t(0), uint8_t(0xFF)}) {
            Bytes c = good;
            c[i] = v;
            tryOne(c, i);
        }
    }
    // Guards the loop itself: a reader refusing nearly everything would otherwise pass without a
    // single comparison.
    EXPECT_GT(accepted, 100);  // values changed in place still read
}

TEST(DataStream, LooseStreamsAreRefusedWhenOpened) {
    // The null marks are 0x02, bit 1, so the second field is null and writes no value; the four
    // bytes that follow are A's.
    const Bytes twoFields = StreamOf({TableEntry("T", {Field("A", DataType::Integer), Field("B", DataType::Integer)}, 1,
                                                 Bytes{0x02, 7, 0, 0, 0})});  // B null, A = 7
    // Accepted cases stand next to refused ones to mark the edge. A field's size does not bound
    // its text: 12 letters pass in a size of 2. Dates count days from 1899-12-30, with -693593.5
    // as noon on the first day allowed and -693594 already refused; at the top 2958465.5 passes
    // and 2958466 does not. The entry behind a repeated name cannot be read by name, yet its body
    // is checked all the same.
    struct Case {
        const char* what;
        Bytes stream;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {"plain text", OneText("收银台"), nullptr},
        {"text longer than size", OneText("abcdefghijkl", "NAME", 2), nullptr},
        {"all known flags", OneText("a", "NAME", 10, ffKey | ffRequired | ffNotInTarget), nullptr},
        {"reserved flag", OneText("a", "NAME", 10, 8), "保留位"},
        {"negative size", OneText("a", "NAME", -1), "长度为负数"},
        {"null bit of field 2", twoFields, nullptr},
        {"null bit beyond the fields",
         StreamOf({TableEntry("T", {Field("A", DataType::Integer)}, 1, Bytes{0x02, 7, 0, 0, 0})}), "空值标记"},
        {"overlong UTF-8", OneText("\xC0\x80"), "UTF-8"},
        {"surrogate", OneText("\xED\xA0\x80"), "UTF-8"},
        {"above U+10FFFF", OneText("\xF4\x90\x80\x80"), "UTF-8"},
        {"cut sequence", OneText("ab\xE4\xB8"), "UTF-8"},
        {"stray byte", OneText("\xFF"), "UTF-8"},
        {"four-byte character", OneText("\xF0\x9F\x98\x80"), nullptr},
        {"field name", OneText("a", "N\xC3"), "UTF-8"},
        {"field names alike but for case",
         StreamOf({TableEntry("T", {Field("id", DataType::Integer), Field("ID", DataType::Integer)}, 0, {})}), "重复"},
        {"table name", StreamOf({TableEntry("T\x80", {Field("A", DataType::Integer)}, 0, {})}), "UTF-8"},
        {"empty table name", StreamOf({TableEntry("", {Field("A", DataType::Integer)}, 0, {})}), "表名为空"},
        {"bad body behind a repeated name",
         StreamOf({TableEntry("T", {Field("B", DataType::Boolean)}, 1, Bytes{0, 1}),
                   TableEntry("t", {Field("B", DataType::Boolean)}, 1, Bytes{0, 2})}),
         "逻辑值"},
        {"DateTime 0001-01-01 12:00", OneDateTime(-693593.5), nullptr},
        {"DateTime 9999-12-31 12:00", OneDateTime(2958465.5), nullptr},
        {"DateTime before year 1", OneDateTime(-693594.0), "超出范围"},
        {"DateTime after year 9999", OneDateTime(2958466.0), "超出范围"},
        {"DateTime NaN", OneDateTime(std::nan("")), "超出范围"},
        {"DateTime 1e300", OneDateTime(1e300), "超出范围"},
    };
    for (const auto& c : cases) {
        std::string refusal;
        try {
            DataStreamReader r(c.stream);
        } catch (const EDataStreamError& e) {
            refusal = e.what();
        }
        if (!c.refusal) {
            EXPECT_EQ(refusal, "") << c.what;
            continue;
        }
        // Finding the text at position 0 means the message starts with it: every refusal carries
        // the same opening, then its own reason.
        EXPECT_EQ(refusal.rfind("数据流格式错误：", 0), 0u) << c.what << ": " << refusal;
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": " << refusal;
    }

    // A repeated name is listed once and reads its first entry.
    DataStreamReader twice(StreamOf({TableEntry("T", {Field("B", DataType::Boolean)}, 1, Bytes{0, 1}),
                                     TableEntry("t", {Field("B", DataType::Boolean)}, 1, Bytes{0, 0})}));
    // "t" repeats "T" because names ignore case. The two rows hold True and False, so the value
    // read tells which entry was taken.
    EXPECT_EQ(twice.TableNames(), std::vector<std::string>{"T"});
    EXPECT_TRUE(twice.ReadTable("t")->RowValues(0)[0].AsBool());

    DataStreamReader r(OneText("a"));
    // The plus turns each lambda into a plain function pointer, giving the list one type. T exists
    // as a table only, so asking for it as a delta must fail like an unknown name.
    for (auto read : {+[](DataStreamReader& r) { r.ReadTable("Missing"); },
                      +[](DataStreamReader& r) { r.ReadDelta("T"); }}) {
        try {
            read(r);
            ADD_FAILURE() << "a missing name was read";
        } catch (const EDataStreamError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("数据流格式错误：", 0), 0u) << e.what();
        }
    }
}

// The writer refuses what a reader would refuse, and a refused table, delta or
// row leaves nothing of itself: the stream stays readable.
TEST(DataStream, WriterRefusesWhatAReaderWouldRefuse) {
    // The first row is always good and the doubtful one comes second, so a refusal over a value
    // falls after the table has begun to be written. An empty `row` adds no second row, leaving
    // the name or the flags as the only thing to refuse.
    auto table = [](const std::string& name, uint8_t flags, std::vector<Variant> row) {
        auto t = std::make_unique<DataTable>(name);
        t->AddField("ID_", DataType::Int64, 0, flags);
        t->AddField("NAME", DataType::String, 20);
        t->AddField("DAY", DataType::DateTime);
        t->AppendRecord({int64_t(1), "甲", EmptyDate()});
        if (!row.empty()) t->AppendRecord(std::move(row));
        return t;
    };
    DataStreamWriter w;
    w.WriteTable(*table("First", ffKey, {}));
    EXPECT_THROW(w.WriteTable(*table("", ffKey, {})), EDataError);
    EXPECT_THROW(w.WriteTable(*table("Flags", 16, {})), EDataError);
    // 0xC3 opens a two-byte character and the bracket cannot continue it.
    EXPECT_THROW(w.WriteTable(*table("Text", ffKey, {int64_t(2), std::string("\xC3("), EmptyDate()})), EDataError);
    EXPECT_THROW(w.WriteTable(*table("Day", ffKey, {int64_t(2), "乙", TDateTime(1e300)})), EDataError);
    auto edited = table("Edited", ffKey, {});
    edited->First();
    edited->Edit();
    edited->SetValue("NAME", std::string("\xFF"));
    edited->Post();
    EXPECT_THROW(w.WriteDelta(edited->GetDelta()), EDataError);
    // Written row by row, a refused row must take back only itself: the table stays open, the next
    // row follows the first, and the row count read back is 2.
    w.BeginTable("Rows", table("x", ffKey, {})->Fields());
    w.WriteRow({int64_t(1), "丙", Variant::Null()});
    EXPECT_THROW(w.WriteRow({int64_t(2), std::string("\xED\xA0\x80"), Variant::Null()}), EDataError);
    w.WriteRow({int64_t(3), "丁", Variant::Null()});
    w.EndTable();

    // One writer has been used throughout, so bytes left behind by any refusal would make this
    // opening fail or add a name to the lists.
    DataStreamReader r(w.Finish());
    EXPECT_EQ(r.TableNames(), (std::vector<std::string>{"First", "Rows"}));
    EXPECT_TRUE(r.DeltaNames().empty());
    auto rows = r.ReadTable("Rows");
    ASSERT_EQ(rows->RecordCount(), 2);
    EXPECT_EQ(rows->RowValues(1)[1].AsString(), "丁");
}

// What a table's changes and rows look like once they travel.
TEST(DataStream, DeltasCarryTheNetChangeAndTablesTheVisibleRows) {
    // Loaded records stand for rows read from a database, so only the edits made after them count
    // as changes.
    DataTable t("GOODS");
    t.AddField("ID_", DataType::Int64, 0, ffKey);
    t.AddField("NAME", DataType::String, 20);
    for (int64_t id = 1; id <= 3; ++id) t.AppendLoadedRecord({id, "品" + std::to_string(id)});
    // The ASSERT returns from this lambda only; the test itself goes on after a row that was not
    // found.
    auto edit = [&](int64_t id, const char* name) {
        ASSERT_TRUE(t.Locate("ID_", id));
        t.Edit();
        t.SetValue("NAME", name);
        t.Post();
    };
    edit(1, "改");  // updated, then deleted
    edit(2, "临时");
    edit(2, "品2");  // back to the value read: an update with no changed column
    t.Append();
    t.SetValue("ID_", int64_t(9));
    t.SetValue("NAME", "新");
    t.Post();
    edit(9, "新品");  // inserted, then edited
    ASSERT_TRUE(t.Locate("ID_", int64_t(1)));
    t.Delete();

    DataStreamWriter w;
    // The delta is taken before the filter and sort are set, the table after. With 1 deleted, rows
    // 2, 3 and 9 remain; the filter drops 2 and the sort puts 9 ahead of 3.
    w.WriteDelta(t.GetDelta());
    t.SetFilter("ID_ > 2");
    t.SetFiltered(true);
    t.SetSort("ID_ DESC");
    w.WriteTable(t);
    DataStreamReader r(w.Finish());
    Delta d = r.ReadDelta("goods");
    // Six steps come down to three changes, one a row, in the order the rows were first touched:
    // row 1 leads as a deletion although it was deleted last. Row 9 stays one insert that holds
    // its final name.
    ASSERT_EQ(d.changes.size(), 3u);
    EXPECT_EQ(d.changes[0].kind, ChangeKind::Delete);
    EXPECT_EQ(d.changes[0].oldValues[1].AsString(), "品1");  // as read, not as edited
    EXPECT_EQ(d.changes[1].kind, ChangeKind::Update);
    EXPECT_FALSE(d.changes[1].Changed(0) || d.changes[1].Changed(1));
    EXPECT_EQ(d.changes[2].kind, ChangeKind::Insert);
    EXPECT_EQ(d.changes[2].newValues[1].AsString(), "新品");
    auto visible = r.ReadTable("GOODS");
    ASSERT_EQ(visible->RecordCount(), 2);
    EXPECT_EQ(visible->RowValues(0)[0].AsInt64(), 9);
    EXPECT_EQ(visible->RowValues(1)[0].AsInt64(), 3);
}

// DateTime values before 1899-12-30 carry the time of day in their magnitude.
TEST(DataStream, DateTimesBefore1899KeepTheirTimeOfDay) {
    // The whole part counts days from 1899-12-30 and the fraction adds time forward whatever the
    // sign: -1.25 is the day before at 06:00, not 18:00 two days before. So -0.75 and 0.75 are the
    // same moment, day 0 at 18:00.
    DataTable t("T");
    t.AddField("D", DataType::DateTime);
    for (double d : {-1.25, -0.75, 0.75, 2.0}) t.AppendRecord({TDateTime(d)});
    DataStreamWriter w;
    w.WriteTable(t);
    // The reader is gone at the end of this statement, so the table it returned must not depend on
    // it.
    auto back = DataStreamReader(w.Finish()).ReadTable("T");
    auto parts = [&](int i) { return DecodeDateTime(back->RowValues(i)[0].AsDateTime()); };
    EXPECT_EQ(parts(0), (DateParts{1899, 12, 29, 6, 0, 0, 0}));
    EXPECT_EQ(parts(1), (DateParts{1899, 12, 30, 18, 0, 0, 0}));
    EXPECT_EQ(parts(2), parts(1));
    // The empty date is an ordinary value, 2.0, and must not come back as null.
    EXPECT_EQ(back->RowValues(3)[0].AsDateTime(), EmptyDate());
    EXPECT_FALSE(back->RowValues(3)[0].IsNull());
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0).value, -1.25);
}
