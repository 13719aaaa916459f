/*
 * Exercises helpers for numbers, dates, datasets, properties, files, network addresses and small
 * containers. Simple conversions run through tables of cases; the file, socket and install tests
 * create real files or a listening port and compare the helpers with what the system itself
 * reports. The sample class gives the property helpers a table to search by name. Settings such as
 * the public address are process-wide and keep the values set here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "qxBuildVersion.h"
#include "qxClasses.h"
#include "qxDataTable.h"
#include "qxFileVersion.h"
#include "qxFormat.h"
#include "qxTestSupport.h"
#include "qxUtils.h"

using namespace qx;

TEST(Utils, CompareInt64IsSigned) {
    // Comparing as unsigned would put -1 above 1, and subtracting would overflow for INT64_MIN
    // against INT64_MAX.
    struct { int64_t a, b; int r; } cases[] = {
        {-1, 1, -1}, {1, -1, 1}, {5, 5, 0}, {INT64_MIN, INT64_MAX, -1}, {INT64_MAX, 0, 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(TqxUtils::CompareInt64(c.a, c.b), c.r);
        EXPECT_EQ(TqxUtils::CompareInt64(Variant(c.a), Variant(c.b)), c.r);
    }
    // A Variant holding text is refused, not converted, even if the text is a number.
    EXPECT_THROW(TqxUtils::CompareInt64(Variant("1"), Variant(int64_t{2})), EConvertError);
}

TEST(Utils, IdsAreNonNegativeAndVaried) {
    std::set<int64_t> ids;
    for (int i = 0; i < 200; ++i) {
        int64_t id = GetUniqueId();
        EXPECT_GE(id, 0);
        ids.insert(id);
        int32_t n = GetIntId();
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 2147483647);
    }
    // A set drops duplicates, so 200 entries mean 200 different ids. The 32-bit ids are checked
    // for range alone, with the largest int excluded.
    EXPECT_EQ(ids.size(), 200u);
}

TEST(Utils, EmptyDateAndSmallConversions) {
    EXPECT_EQ(TqxUtils::EmptyDateTime(), EncodeDate(1900, 1, 1));
    EXPECT_EQ(TqxUtils::EmptyDateTimeStr(), "1900-01-01");
    EXPECT_EQ(TqxUtils::BoolToInt(true), 1);
    EXPECT_EQ(TqxUtils::VarToFloatDef(Variant::Null(), 2.5), 2.5);
    EXPECT_EQ(TqxUtils::VarToFloatDef(Variant("1.25"), 2.5), 1.25);
    EXPECT_EQ(TqxUtils::VarToFloatDef(Variant(""), 2.5), 2.5);  // an empty cell of a grid
    EXPECT_EQ(TqxUtils::VarToFloatDef(Variant("abc"), 2.5), 2.5);
    EXPECT_EQ(TqxUtils::VarToIntegerDef(Variant::Null(), 7), 7);
    EXPECT_EQ(TqxUtils::VarToIntegerDef(Variant(int32_t{3}), 7), 3);
    EXPECT_TRUE(StringInList("ABC", {"x", "abc"}));
    EXPECT_FALSE(StringInList("ab", {"x", "abc"}));
    // The digits are a power of ten: -2 keeps two decimals, 2 rounds to hundreds. Halves go away
    // from zero, and by their decimal value: 1.005 is stored slightly below itself, yet must give
    // 1.01.
    struct { double v; int digits; double r; } rounds[] = {
        {2.675, -2, 2.68}, {-2.675, -2, -2.68}, {1.005, -2, 1.01}, {2.5, 0, 3}, {-2.5, 0, -3}, {1250, 2, 1300},
    };
    for (auto& c : rounds) EXPECT_DOUBLE_EQ(TqxUtils::qxRound(c.v, c.digits), c.r) << c.v;
}

TEST(DBUtils, ClearEmptyAndFieldValues) {
    data::DataTable t("GOODS");
    t.AddField("ID_", data::DataType::Int64);
    t.AddField("NAME_", data::DataType::String, 20);
    t.Open();
    EXPECT_TRUE(TqxDBUtils::IsEmpty(t));
    t.AppendRecord({Variant::Null(), Variant::Null()});
    EXPECT_TRUE(TqxDBUtils::IsEmpty(t));  // one row of nulls only
    t.AppendRecord({Variant::Null(), Variant::Null()});
    EXPECT_FALSE(TqxDBUtils::IsEmpty(t));
    t.Clear();
    t.AppendRecord({int64_t{1}, "苹果"});
    EXPECT_FALSE(TqxDBUtils::IsEmpty(t));

    // Pairs of name and value; an odd list changes nothing.
    t.First();
    // Setting values from name and value pairs relies on the caller having entered Edit, unlike
    // SetDatasetFieldValues below.
    t.Edit();
    EXPECT_THROW(TqxDBUtils::SetDataTableFieldValue(t, {Variant("NAME_"), Variant("梨"), Variant("ID_")}), Exception);
    EXPECT_EQ(t.Value("NAME_").AsString(), "苹果");
    TqxDBUtils::SetDataTableFieldValue(t, {Variant("NAME_"), Variant("梨"), Variant("ID_"), Variant(int64_t{2})});
    t.Post();
    EXPECT_EQ(t.Value("ID_").AsInt64(), 2);
    // Names and values side by side enter Edit themselves; nothing on a closed table.
    TqxDBUtils::SetDatasetFieldValues(t, {"NAME_"}, {Variant("桃")});
    EXPECT_TRUE(t.InEdit());
    // Two names with one value throw, and the earlier value stays in place.
    EXPECT_THROW(TqxDBUtils::SetDatasetFieldValues(t, {"NAME_", "ID_"}, {Variant("杏")}), Exception);
    EXPECT_EQ(t.Value("NAME_").AsString(), "桃");

    // ClearRows posts the pending edit, deletes every row and enables the controls again.
    t.AppendRecord({int64_t{3}, "枣"});
    TqxDBUtils::ClearRows(t);
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_FALSE(t.ControlsDisabled());
    EXPECT_EQ(t.GetDelta().changes.size(), 2u);  // both deletions are logged
    t.AppendRecord({int64_t{4}, "李"});
    // Makes the deletion fail halfway. The exception must reach the caller, but the controls have
    // to be enabled again first, or a bound grid would stay frozen.
    t.BeforeDelete = [](data::DataTable&) { throw Exception("不能删除"); };
    EXPECT_THROW(TqxDBUtils::ClearRows(t), Exception);
    EXPECT_FALSE(t.ControlsDisabled());
    TqxDBUtils::CloseDataSets({&t});
    EXPECT_FALSE(t.Active());
    TqxDBUtils::SetDatasetFieldValues(t, {"NAME_"}, {Variant("x")});
    EXPECT_FALSE(t.InEdit());
}

TEST(Utils, BlendColors) {
    // Red is the lowest byte of a TColor and blue the highest. The last argument is the weight of
    // the first colour: 255 gives it alone, 0 gives the second, and 128 turns white on black into
    // 80 per channel.
    const TColor red = 0x0000FF, blue = 0xFF0000;
    EXPECT_EQ(TqxUtils::BlendColors(red, blue, 255), red);
    EXPECT_EQ(TqxUtils::BlendColors(red, blue, 0), blue);
    EXPECT_EQ(TqxUtils::BlendColors(0xFFFFFF, 0x000000, 128), 0x808080);
    // System colour 5 (window background) is white.
    EXPECT_EQ(TqxUtils::BlendColors(static_cast<TColor>(0xFF000005), 0, 255), 0xFFFFFF);
}

TEST(Utils, FirebirdTimestampDropsMilliseconds) {
    TDateTime dt = EncodeDateTime(2012, 10, 10, 12, 34, 56, 789);
    double fb = TqxUtils::DateTimeToFBDouble(dt);
    EXPECT_EQ(std::trunc(fb), 56210.0);  // days since 1858-11-17
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", TqxUtils::FBDoubleToDateTime(fb)),
              "2012-10-10 12:34:56.000");
    EXPECT_EQ(TqxUtils::DateTimeToFBDouble(EncodeDate(1858, 11, 17)), 0.0);
    // 15018 days after 1858-11-17 is 1899-12-30, the zero day of TDateTime.
    EXPECT_EQ(TqxUtils::FBDoubleToDateTime(15018.0), TDateTime(0));
    // The fraction is less than a microsecond short of midnight and has to round up into the next
    // day, not to a time of 24:00.
    EXPECT_EQ(TqxUtils::FBDoubleToDateTime(56210.99999999999), EncodeDate(2012, 10, 11));
}

namespace {
class TSample : public TObject {
public:
    std::string name;
    int32_t count = 0;
    std::string ClassName() const override { return "TSample"; }
    // Gives access to the table without an instance; it is built once, on the first call.
    static const PropTable& Table() {
        static const PropTable t = PropBuilder<TSample>().Field("Name", &TSample::name).Field("Count", &TSample::count).Build();
        return t;
    }
    const PropTable& Properties() const override { return Table(); }
};
}  // namespace

TEST(Utils, PropertiesByName) {
    TSample s;
    // Names match regardless of case, and the text is converted to the property's integer type. An
    // unknown name is ignored when writing and reads as null.
    TqxUtils::SetPropertyValue(s, "count", Variant("12"));
    TqxUtils::SetStrPropertyValue(s, "NAME", "张三");
    TqxUtils::SetPropertyValue(s, "Missing", Variant(1));
    // Left without effect: the text accessors serve text properties, so Count stays 12 and reads
    // as empty through them.
    TqxUtils::SetStrPropertyValue(s, "Count", "99");  // not a text property
    EXPECT_EQ(s.count, 12);
    EXPECT_EQ(s.name, "张三");
    EXPECT_EQ(TqxUtils::GetPropertyValue(s, "Count").AsInt(), 12);
    EXPECT_TRUE(TqxUtils::GetPropertyValue(s, "Missing").IsNull());
    EXPECT_EQ(TqxUtils::GetStrPropertyValue(s, "name"), "张三");
    EXPECT_EQ(TqxUtils::GetStrPropertyValue(s, "Count"), "");
}

TEST(Utils, FileVersionsAndFiles) {
    test::TempDir dir;
    // The first three parts are hexadecimal and the last is decimal in the file version, but
    // hexadecimal in the product version: 10 shows as a, and 218 as da.
    EXPECT_EQ(TqxUtils::FileVersion(QX_TEST_VERSIONED), "5.a.0.218");
    EXPECT_EQ(TqxUtils::ProductVersion(QX_TEST_VERSIONED), "5.a.0.da");
    // Marker text outside the version section is no version.
    std::string bin = (dir / "fake.bin").string();
    std::string version = "5." + std::to_string(10) + ".0." + std::to_string(218);
    test::WriteFile(bin, std::string("\x7f" "ELF junk ") + QX_FILE_VERSION_MARKER + version + std::string(1, '\0'));
    EXPECT_EQ(TqxUtils::FileVersion(bin), "");
    EXPECT_EQ(TqxUtils::FileVersion((dir / "none").string()), "");
    EXPECT_EQ(TqxSysUtils::GetApplicationVersion(), QX_VERSION_TEXT);  // the test program is built like the others
    EXPECT_EQ(TqxUtils::FileVersion((test::BinaryDir() / "src/qxBaseLibrary/libqxBaseLibrary.so").string()),
              [] { char b[64]; std::snprintf(b, sizeof b, "%x.%x.%x.%d", QX_VERSION_MAJOR, QX_VERSION_MINOR,
                                                 QX_VERSION_PATCH, QX_VERSION_BUILD); return std::string(b); }());

    EXPECT_EQ(TqxUtils::FileSize(bin), static_cast<int64_t>(test::ReadFile(bin).size()));
    // A pattern is allowed and gives the size of a matching file; with no match the result is -1.
    EXPECT_EQ(TqxUtils::FileSize((dir / "*.bin").string()), TqxUtils::FileSize(bin));
    EXPECT_EQ(TqxUtils::FileSize((dir / "*.none").string()), -1);
    TqxUtils::CopyFile(bin, (dir / "copy.bin").string());
    EXPECT_EQ(test::ReadFile(dir / "copy.bin"), test::ReadFile(bin));
    EXPECT_THROW(TqxUtils::CopyFile((dir / "none").string(), (dir / "x").string()), Exception);

    // A file that isn't there gives the zero date, not an exception.
    EXPECT_EQ(TqxUtils::GetFileCreateTime((dir / "none").string()), TDateTime(0));
    EXPECT_LT(std::fabs(TqxUtils::GetFileCreateTime(bin) - Now()), 1.0 / 24);
}

// Every program and library of an installation carries the build's version: the
// client loads a module only at its own version.
TEST(Utils, EveryInstalledBinaryCarriesTheBuildVersion) {
    test::TempDir dir;
    // Runs a real install into the temporary directory, so the build has to be complete. The
    // quotes keep paths with blanks together.
    std::string cmd = std::string("\"") + QX_CMAKE_COMMAND + "\" --install \"" + test::BinaryDir().string() +
                      "\" --prefix \"" + dir.path().string() + "\" >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int binaries = 0;
    // The libraries the restore tool ships with are the build machine's (docs/restore.md).
    const std::filesystem::path shipped = dir / "lib";
    // The iterator is spelled out because disable_recursion_pending is called on it, which a
    // range-based loop would hide.
    for (auto it = std::filesystem::recursive_directory_iterator(dir.path()); it != decltype(it)(); ++it) {
        const auto& e = *it;
        if (e.path() == shipped) {
            it.disable_recursion_pending();
            continue;
        }
        if (!e.is_regular_file()) continue;
        // The first four bytes mark an ELF file; scripts, settings and other data are passed over.
        if (test::ReadFile(e.path()).compare(0, 4, "\x7f" "ELF") != 0) continue;
        ++binaries;
        EXPECT_EQ(ReadFileVersion(e.path().string()), ParseVersion(QX_VERSION_TEXT)) << e.path();
    }
    // Without a lower bound the test would also pass on an install tree in which the loop found
    // nothing to check.
    EXPECT_GE(binaries, 10);
    EXPECT_TRUE(std::filesystem::exists(dir / "Server/qxServer"));
}

TEST(Utils, PortsAndAddresses) {
    EXPECT_FALSE(TqxUtils::IsPortUsed(0));
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed sin_port asks the system for a free port, so the test can't collide with a
    // running service; getsockname reads the chosen number back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_TRUE(TqxUtils::IsPortUsed(ntohs(a.sin_port)));
    ::close(fd);
    // The host name's IPv4 addresses, in the resolver's order; none when it does not resolve.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps the resolver from returning the same address once per type, which
    // would make the expected list longer.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    std::vector<std::string> expected;
    if (::getaddrinfo(host, nullptr, &hints, &res) == 0) {
        for (addrinfo* p = res; p; p = p->ai_next) {
            char buf[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr, buf, sizeof buf);
            expected.push_back(buf);
        }
        ::freeaddrinfo(res);
    }
    auto ips = CreateStringListFromString(TqxUtils::GetLocalIP(), ',');
    // Stops the test when the counts differ, so the loop below can't index past the end of the
    // shorter list.
    ASSERT_EQ(ips->Count(), expected.size()) << host;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*ips)[i], expected[i]);
}

TEST(Utils, PublicAddressFromLookupPage) {
    std::string page = test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/fixtures/publicip.html");
    EXPECT_EQ(TqxUtils::ParsePublicIPPage(page), "61.135.169.121");
    // The address is taken after the words 查询结果 and a full-width colon, up to the dash. Without
    // the words or the colon, or with the dash before the colon, the result is empty; &nbsp; and
    // blanks around the address are removed.
    struct { const char* page; const char* ip; } cases[] = {
        {"", ""},
        {"<p>no result here：1.2.3.4 - x</p>", ""},
        {"查询结果 1.2.3.4 - 无冒号", ""},
        {"查询结果-：1.2.3.4", ""},
        {"查询结果：&nbsp; 8.8.8.8 &nbsp;- 美国", "8.8.8.8"},
    };
    for (auto& c : cases) EXPECT_EQ(TqxUtils::ParsePublicIPPage(c.page), c.ip) << c.page;
    SetPublicIPLookupUrl("");
    EXPECT_EQ(TqxUtils::GetPublicIP(), "");  // no page configured: no lookup
    SetGlobPublicIP("1.2.3.4");
    EXPECT_EQ(GlobPublicIP(), "1.2.3.4");
}

TEST(Utils, IdArrayAndStringLists) {
    TqxIDArray ids;
    ids.Add(5);
    ids.Add(-7);
    // With true a value already present isn't added again, while the plain call after it does add
    // a duplicate: the list ends as 5, -7, 5.
    ids.Add(5, true);
    ids.Add(5);
    EXPECT_EQ(ids.GetSize(), 3u);
    std::vector<std::string> texts;
    ids.ToStringArray(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"5", "-7", "5"}));
    ids.FromStringArray({"9223372036854775807", "1"});
    EXPECT_EQ(ids[0], INT64_MAX);
    // The first text is valid and the second isn't, so a half-done conversion would show in the
    // list.
    EXPECT_THROW(ids.FromStringArray({"12", "x1"}), EConvertError);
    EXPECT_EQ(ids.GetSize(), 2u);  // unchanged after a failure

    auto list = CreateStringListFromString("a,b c", ',');
    // A blank separates entries as well as the given delimiter.
    EXPECT_EQ(list->ToVector(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list->Delimiter, ',');
}

TEST(Utils, AutoFreeReleasesWithLastReference) {
    auto flag = std::make_shared<int>(0);
    std::weak_ptr<int> watch = flag;
    // The pointer is moved in, so the holder has the one strong reference and watch can tell when
    // it is released. Objects of different types share one holder.
    auto holder = AutoFree(std::make_unique<std::shared_ptr<int>>(std::move(flag)), std::make_unique<int>(3));
    EXPECT_EQ(holder->Count(), 2u);
    EXPECT_FALSE(watch.expired());
    holder.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(Bits, SixtyFourFlags) {
    TqxBits b;
    b.FromInt(5);
    EXPECT_TRUE(b.Bits(0));
    EXPECT_FALSE(b.Bits(1));
    EXPECT_TRUE(b.Bits(2));
    EXPECT_EQ(b.ToBinString().size(), 64u);
    // The text starts with bit 0: 5 has bits 0 and 2 set and reads 1010 from the left.
    EXPECT_EQ(b.ToBinString().substr(0, 4), "1010");
    // Sets the highest and lowest bit together, which a 32-bit or signed step in between would
    // lose or smear.
    b.FromInt(0x8000000000000001ull);
    EXPECT_EQ(b.ToInt(), 0x8000000000000001ull);
    b.SetAll();
    EXPECT_EQ(b.ToInt(), ~0ull);
    b.ResetAll();
    EXPECT_EQ(b.ToBinString(), std::string(64, '0'));
}
