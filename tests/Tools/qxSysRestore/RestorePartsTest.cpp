// The restore tool's parts on small inputs: versions, the install information
// file, desktop entries and shortcut names, the loader's listing and the repair
// plan of the account-set list.
#include <gtest/gtest.h>

#include <map>
#include <pugixml.hpp>

#include "fuMain.h"
#include "qxRestoreFiles.h"
#include "qxRestoreIni.h"
#include "qxRestoreProcess.h"
#include "qxRestoreProfiles.h"
#include "qxRestoreSysInfo.h"
#include "qxTestSupport.h"

using namespace qx;
namespace fs = std::filesystem;

// Each dotted part is compared as a number, so 3.0.11 ranks above 3.0.9 although as text it would
// sort below. Missing parts count as zero, which makes 3.0 equal to 3.0.0, and an empty version
// ranks below 3.0.11 but equals another empty one.
TEST(RestoreParts, VersionsCompareAsDottedNumbers) {
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"3.0.11", "3.0.9", 1},   {"2.5.1", "2.5.10", -1}, {"3.0", "3.0.0", 0}, {"10.0", "3.0", 1},
        {"3.0.11.33637", "3.0.11.33637", 0}, {"3.0.11", "", 1},   {"", "", 0},
    };
    for (const auto& c : cases) {
        const int r = CompareVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, so the test depends on its sign alone and not on its
        // size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// The first text must parse without a problem: it has a byte order mark, CRLF line ends, spaces
// round the value, both comment styles and a blank line. The others must each give their own
// message. A key ahead of any section and a key with no name are reported like garbage, with the
// line counted from 1.
TEST(RestoreParts, InstallInformationProblems) {
    struct Case {
        std::string text;
        std::string problem;
    } cases[] = {
        {"\xEF\xBB\xBF[Install]\r\nGroupName = 青岚 \r\n; note\r\n# note\r\n\r\n", ""},
        {"[Install]\nGroupName=a\0b\n", "含有空字符"},
        {"[Install]\nGroupName=\xC7\xE0\xE1\xB0\n", "不是UTF-8编码的文本"},
        {"[Install]\nGroupName=a\ngarbage here\n", "第3行不是节、键或注释"},
        {"GroupName=a\n[Install]\n", "第1行不是节、键或注释"},
        {"[Install]\n=value\n", "第2行不是节、键或注释"},
    };
    // Built from a plain literal, the string would end at the NUL and the case would lose what it
    // tests. The explicit length keeps it: 10 characters for the section line, 10 for
    // "GroupName=", then a, NUL, b and the newline make 24.
    cases[1].text = std::string("[Install]\nGroupName=a\0b\n", 24);
    for (const auto& c : cases) EXPECT_EQ(TqxIniFile::Parse(c.text).Problem(), c.problem) << c.text;

    auto ini = TqxIniFile::Parse(cases[0].text);
    // The file spells these names "Install" and "GroupName", so the lookup ignores case; the
    // spaces round the value are gone too.
    EXPECT_EQ(ini.ReadString("install", "groupname"), "青岚");
}

// Three states must stay distinct: no sysinfo.ini gives the built-in name, a file without a
// product name gives an empty string and not the built-in one, and a file with a name gives that
// name. The same root gives new answers as the file changes, so a result kept from the first call
// would fail here.
TEST(RestoreParts, ProductNameForTheCaption) {
    test::TempDir dir;
    const std::string root = dir.path().string() + "/";
    EXPECT_EQ(GetProductName(root), "青岚远航");
    test::WriteFile(dir / "sysinfo.ini", "[Install]\nGroupName=x\n");
    EXPECT_EQ(GetProductName(root), "");
    test::WriteFile(dir / "sysinfo.ini", "[Product]\nProductName=小店管家\n");
    EXPECT_EQ(GetProductName(root), "小店管家");
}

TEST(RestoreParts, DesktopEntryQuotesExecAndEscapesValues) {
    TqxShortcutInfo s;
    s.Name = "青岚 服务器";
    // The raw path holds a space and every character that Exec has to escape. The backslash and
    // quote after HOME show both passes: quoting turns them into three backslashes and a quote,
    // and doubling then makes six backslashes and a quote, as expected below.
    s.TargetFile = "/opt/my qx/$HOME\\\"x`%/qxServer";
    s.WorkingFolder = "/opt/my qx/";
    // The space inside this argument must not split it, so Exec is expected to carry it as a
    // second quoted string.
    s.Arguments = "/U:/opt/my qx/Uninstall.xml";
    const std::string text = DesktopEntryText(s);
    EXPECT_NE(text.find("Name=青岚 服务器\n"), std::string::npos) << text;
    // Quoting: \" \` \$ \\ inside double quotes, %% for a percent sign; then the
    // backslashes of the string type doubled.
    EXPECT_NE(text.find("Exec=\"/opt/my qx/\\\\$HOME\\\\\\\\\\\\\"x\\\\`%%/qxServer\" \"/U:/opt/my qx/Uninstall.xml\"\n"),
              std::string::npos)
        << text;
    // Unlike Exec, Path is a plain value: the space stays and no quotes are added.
    EXPECT_NE(text.find("Path=/opt/my qx/\n"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
}

TEST(RestoreParts, ShortcutsThatLeaveTheirFolderAreRefused) {
    // Each line maps a program, relative to the install folder, to the name of its shortcut. The
    // same program appears twice on purpose: both lines must come through as separate entries, in
    // file order.
    const auto ini = TqxIniFile::Parse(
        "[Desktop Shorcuts]\n"
        "Server/qxServer=服务器\n"
        "Server/qxServer=../../.profile\n"
        "../../.profile=家目录\n"
        "/etc/passwd=绝对路径\n"
        "Server/../qxSysRestore=还原\n"
        "UNINSTALL=卸载\n");
    const auto list = LoadShortcutSection(ini, "Desktop Shorcuts", "/home/u/Desktop", "/opt/qx/", "Desktop");
    // Refused lines stay in the list with their reason in Refused, so six lines give six entries
    // and the indexes below match the lines above.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].Refused, "");
    EXPECT_EQ(list[0].TargetFile, "/opt/qx/Server/qxServer");
    EXPECT_EQ(list[0].WorkingFolder, "/opt/qx/Server/");
    EXPECT_EQ(list[0].LinkFile(), "/home/u/Desktop/服务器.desktop");
    // Here the program is fine but the shortcut's name would put the link file outside the desktop
    // folder; the next two are refused for a program outside the install folder.
    EXPECT_NE(list[1].Refused.find("含有“/”或“..”"), std::string::npos);
    EXPECT_NE(list[2].Refused.find("不在安装目录中"), std::string::npos);
    EXPECT_NE(list[3].Refused.find("不在安装目录中"), std::string::npos);
    // A ".." in the program path is not refused as such. The path is resolved first, and
    // Server/../qxSysRestore ends up at /opt/qx/qxSysRestore, still inside the install folder.
    EXPECT_EQ(list[4].Refused, "");
    EXPECT_EQ(list[4].TargetFile, "/opt/qx/qxSysRestore");
    // UNINSTALL is a keyword and not a path: it stands for the program in the Uninstall folder,
    // run with its XML file as argument. Its working folder is the install root, while the entry
    // for qxServer uses the program's own folder.
    EXPECT_EQ(list[5].TargetFile, "/opt/qx/Uninstall/Uninstall");
    EXPECT_EQ(list[5].Arguments, "/U:/opt/qx/Uninstall/Uninstall.xml");
    EXPECT_EQ(list[5].WorkingFolder, "/opt/qx/");
}

// Of four lines two remain. The vdso line has no arrow, and the loader's own line has a full path
// on its left side; neither is a library to look for.
TEST(RestoreParts, LoaderListingNamesMissingLibraries) {
    const auto libs = ParseLoaderListing(
        "\tlinux-vdso.so.1 (0x00007ffc)\n"
        "\tlibqxGone.so.1 => not found\n"
        "\tlibQt6Widgets.so.6 => /lib/x86_64-linux-gnu/libQt6Widgets.so.6 (0x00007f10)\n"
        "\t/lib64/ld-linux-x86-64.so.2 => /lib64/ld-linux-x86-64.so.2 (0x00007f20)\n");
    ASSERT_EQ(libs.size(), 2u);
    EXPECT_EQ(libs[0].name, "libqxGone.so.1");
    // An empty path marks a library the loader did not find; for a found one the path is kept
    // without the load address in brackets.
    EXPECT_EQ(libs[0].path, "");
    EXPECT_EQ(libs[1].name, "libQt6Widgets.so.6");
    EXPECT_EQ(libs[1].path, "/lib/x86_64-linux-gnu/libQt6Widgets.so.6");
    EXPECT_FALSE(LoaderPath().empty());
    // A program that does not exist gives an empty list and no exception.
    EXPECT_TRUE(ListNeededLibraries("/nonexistent").empty());
}

TEST(RestoreParts, AccountSetPlanRepointsRemovesAndLeavesAlone) {
    test::TempDir dir;
    const std::string root = dir.path().string() + "/";
    fs::create_directories(dir / "Server/Data");
    fs::create_directories(dir / "Data");
    // The three files lie in three different folders under the root, so a definition can be
    // repaired only if the search covers Server/Data as well as Data.
    test::WriteFile(dir / "Server/Data/Moved.QDB", "x");
    test::WriteFile(dir / "Data/Old.QDB", "x");
    test::WriteFile(dir / "Here.QDB", "x");
    auto def = [](const std::string& name, const std::string& cs) {
        return "<Definition><Name>" + name + "</Name><ConnectionString>" + cs +
               "</ConnectionString><Default>false</Default><Description/><ConnectionType/></Definition>";
    };
    // Everything after the database path has to survive a repair unchanged, so the same tail is
    // compared again in the rewritten strings.
    const std::string tail = ";UserID=SYSDBA;Password=masterkey;Dialect=3;Charset=GB_2312;";
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Connections><MaxPoolSize>50</MaxPoolSize><Definitions>" +
                            def("在", "IBDAC?Database=" + root + "Here.QDB" + tail) +
                            def("迁移", "IBDAC?Database=D:\\qx\\Server\\Data\\Moved.QDB" + tail) +
                            def("旧", "IBDAC?Database=/mnt/old/Old.QDB" + tail) +
                            def("丢失", "IBDAC?Database=/mnt/old/Lost.QDB" + tail) +
                            def("orvex", "IBDAC?Database=/mnt/old/Orvex.FDB" + tail) +
                            def("远程", "IBDAC?Server=192.0.2.7;Database=/srv/R.QDB" + tail) +
                            def("远程2", "IBDAC?Database=db.example:/srv/R.QDB" + tail) +
                            def("本机", "IBDAC?Database=localhost:/mnt/old/Moved.QDB" + tail) +
                            "</Definitions></Connections>";
    // The plan has one entry for each definition, in file order. A missing local file is looked up
    // by the last part of its path: D:\qx\Server\Data\Moved.QDB leads to Moved.QDB in Server/Data
    // under the root. With no such file the definition is to be removed, unless it is reserved or
    // names another host.
    const auto plan = PlanProfileRepairs(xml, root);
    ASSERT_EQ(plan.size(), 8u);
    const TqxProfileAction expected[] = {TqxProfileAction::paKeep,      TqxProfileAction::paRepoint,
                                         TqxProfileAction::paRepoint,   TqxProfileAction::paRemove,
                                         TqxProfileAction::paReserved,  TqxProfileAction::paOtherHost,
                                         TqxProfileAction::paOtherHost, TqxProfileAction::paRepoint};
    for (size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(plan[i].Action, expected[i]) << plan[i].Name;
    EXPECT_EQ(plan[1].NewDatabase, root + "Server/Data/Moved.QDB");
    EXPECT_EQ(plan[2].NewDatabase, root + "Data/Old.QDB");
    // A localhost prefix still means this machine, so the file is checked and repaired like a
    // plain path.
    EXPECT_TRUE(plan[7].LocalServer);

    // Applying needs the same XML the plan was made from. The result is parsed again, so the
    // comparison does not depend on layout.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(ApplyProfileRepairs(xml, plan).c_str()));
    std::vector<std::pair<std::string, std::string>> got;
    for (auto n : doc.child("Connections").child("Definitions").children("Definition"))
        got.emplace_back(n.child_value("Name"), n.child_value("ConnectionString"));
    // Seven of the eight definitions remain, in their old order, with only the lost one gone. In
    // the last one just the path after "localhost:" is replaced; the prefix stays.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"在", "IBDAC?Database=" + root + "Here.QDB" + tail},
        {"迁移", "IBDAC?Database=" + root + "Server/Data/Moved.QDB" + tail},
        {"旧", "IBDAC?Database=" + root + "Data/Old.QDB" + tail},
        {"orvex", "IBDAC?Database=/mnt/old/Orvex.FDB" + tail},
        {"远程", "IBDAC?Server=192.0.2.7;Database=/srv/R.QDB" + tail},
        {"远程2", "IBDAC?Database=db.example:/srv/R.QDB" + tail},
        {"本机", "IBDAC?Database=localhost:" + root + "Server/Data/Moved.QDB" + tail},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(doc.child("Connections").child_value("MaxPoolSize"), std::string("50"));

    // Broken XML and well-formed XML with the wrong root element both throw, so neither can pass
    // for an empty list.
    EXPECT_THROW(PlanProfileRepairs("<Connections><Definitions>", root), ERestoreError);
    EXPECT_THROW(PlanProfileRepairs("<Other/>", root), ERestoreError);
}

TEST(RestoreParts, DatabaseNamesSplitAsTheDatabaseClientDoes) {
    using R = TqxDatabaseRoute;
    struct Case {
        const char* name;
        R route;
        const char *host, *port, *prefix, *path;
    } cases[] = {
        {"/srv/qx/Good.QDB", R::drLocal, "", "", "", "/srv/qx/Good.QDB"},
        {"D:\\qx\\Data\\Good.QDB", R::drLocal, "", "", "", "D:\\qx\\Data\\Good.QDB"},
        {"d:/qx/Good.QDB", R::drLocal, "", "", "", "d:/qx/Good.QDB"},
        {"employee", R::drLocal, "", "", "", "employee"},
        {"Data/Demo.QDB", R::drLocal, "", "", "", "Data/Demo.QDB"},
        {"/srv/a:b.QDB", R::drLocal, "", "", "", "/srv/a:b.QDB"},
        {"", R::drLocal, "", "", "", ""},
        {"localhost:/srv/Good.QDB", R::drTcp, "localhost", "", "localhost:", "/srv/Good.QDB"},
        {"192.168.0.11:C:\\db\\a.fdb", R::drTcp, "192.168.0.11", "", "192.168.0.11:", "C:\\db\\a.fdb"},
        {"127.0.0.1/3050:/srv/Good.QDB", R::drTcp, "127.0.0.1", "3050", "127.0.0.1/3050:", "/srv/Good.QDB"},
        {"myserver/fb_db:mydb", R::drTcp, "myserver", "fb_db", "myserver/fb_db:", "mydb"},
        {"[::1]:/srv/Good.QDB", R::drTcp, "::1", "", "[::1]:", "/srv/Good.QDB"},
        {"[2014:1234::5]/3049:/srv/t.fdb", R::drTcp, "2014:1234::5", "3049", "[2014:1234::5]/3049:", "/srv/t.fdb"},
        {"inet://localhost//srv/Good.QDB", R::drTcp, "localhost", "", "inet://localhost/", "/srv/Good.QDB"},
        {"inet://myserver:3051/C:\\db\\a.fdb", R::drTcp, "myserver", "3051", "inet://myserver:3051/", "C:\\db\\a.fdb"},
        {"INET4://10.0.0.2/mydb", R::drTcp, "10.0.0.2", "", "INET4://10.0.0.2/", "mydb"},
        {"inet6://[fe80::1]:3050//srv/a.fdb", R::drTcp, "fe80::1", "3050", "inet6://[fe80::1]:3050/", "/srv/a.fdb"},
        {"inet:///srv/Good.QDB", R::drTcp, "", "", "inet://", "/srv/Good.QDB"},
        {"inet://mydb", R::drTcp, "", "", "inet://", "mydb"},
        {"\\\\myserver@fb_db\\C:\\db\\a.fdb", R::drNamedPipe, "myserver", "fb_db", "\\\\myserver@fb_db\\", "C:\\db\\a.fdb"},
        {"wnet://myserver/C:\\db\\a.fdb", R::drNamedPipe, "myserver", "", "wnet://myserver/", "C:\\db\\a.fdb"},
        {"xnet://C:\\db\\a.fdb", R::drSharedMemory, "", "", "xnet://", "C:\\db\\a.fdb"},
    };
    for (const auto& c : cases) {
        const TqxDatabaseName d = ParseDatabaseName(c.name);
        EXPECT_EQ(d.Route, c.route) << c.name;
        EXPECT_EQ(d.Host, c.host) << c.name;
        EXPECT_EQ(d.Port, c.port) << c.name;
        EXPECT_EQ(d.Prefix, c.prefix) << c.name;
        EXPECT_EQ(d.Path, c.path) << c.name;
        // Prefix and path must join to the exact input, with its case and slashes. That is what
        // lets a repair swap the path and leave the way to the server as written.
        EXPECT_EQ(d.Prefix + d.Path, c.name);
    }
    for (const char* host : {"", "localhost", "LocalHost", "127.0.0.1", "127.1.2.3", "::1", "[::1]", "localhost/3050"})
        EXPECT_TRUE(IsLocalHost(host)) << host;
    // 127.example starts like a loopback address but is a name, so a test on the prefix "127."
    // alone would fail here.
    for (const char* host : {"192.0.2.7", "127.example", "db.example", "inet"}) EXPECT_FALSE(IsLocalHost(host)) << host;
}

// Covers the cases where the plan must hold back. What cannot be judged from a file on this disk,
// such as an alias, a relative path, shared memory, a named pipe or a definition without a
// database, is left unchecked and not removed.
TEST(RestoreParts, AccountSetPlanChangesOnlyWhatItShowsWrong) {
    test::TempDir dir;
    const std::string root = dir.path().string() + "/";
    fs::create_directories(dir / "Server/Data");
    fs::create_directories(dir / "srv/two");
    test::WriteFile(dir / "Server/Data/Good.QDB", "x");
    // Two files whose names differ only in case, which needs a case-sensitive file system. The
    // definition asks for twin.qdb, which matches both equally well, so no choice can be made.
    test::WriteFile(dir / "srv/two/Twin.QDB", "x");
    test::WriteFile(dir / "srv/two/TWIN.QDB", "x");
    const std::string good = root + "Server/Data/Good.QDB";
    auto def = [](const std::string& name, const std::string& cs) {
        return "<Definition><Name>" + name + "</Name><ConnectionString>" + cs + "</ConnectionString></Definition>";
    };
    const std::string tail = ";UserID=SYSDBA;Password=masterkey;";
    const std::string xml = "<Connections><Definitions>" +
                            def("端口", "IBDAC?Database=127.0.0.1/3050:" + good + tail) +
                            def("网址", "IBDAC?Database=inet://localhost/" + good + tail) +
                            def("网址6", "IBDAC?Database=inet6://[::1]:3050/" + good + tail) +
                            def("大小写", "IBDAC?Database=" + root + "Server/Data/good.qdb" + tail) +
                            def("窗口", "IBDAC?Database=D:\\qx\\Data\\GOOD.QDB" + tail) +
                            def("服务器", "IBDAC?Server=localhost/3050;Database=/gone/Good.QDB" + tail) +
                            def("别名", "IBDAC?Database=employee" + tail) +
                            def("相对网址", "IBDAC?Database=inet://localhost/gone/Lost.QDB" + tail) +
                            def("共享内存", "IBDAC?Database=xnet://C:\\qx\\Lost.QDB" + tail) +
                            def("命名管道", "IBDAC?Database=\\\\pc1\\C:\\qx\\Lost.QDB" + tail) +
                            def("远程6", "IBDAC?Database=[2001:db8::7]/3050:/gone/Lost.QDB" + tail) +
                            def("双胞胎", "IBDAC?Database=" + root + "srv/two/twin.qdb" + tail) +
                            def("空", "IBDAC?UserID=SYSDBA;") +
                            def("丢失", "IBDAC?Database=127.0.0.1:/gone/Lost.QDB" + tail) +
                            "</Definitions></Connections>";
    const auto plan = PlanProfileRepairs(xml, root);
    using A = TqxProfileAction;
    const A expected[] = {A::paKeep,      A::paKeep,      A::paKeep,      A::paRepoint,   A::paRepoint,
                          A::paRepoint,   A::paUnchecked, A::paUnchecked, A::paUnchecked, A::paUnchecked,
                          A::paOtherHost, A::paUnchecked, A::paUnchecked, A::paRemove};
    ASSERT_EQ(plan.size(), std::size(expected));
    for (size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(plan[i].Action, expected[i]) << plan[i].Name << " " << plan[i].Reason;
    EXPECT_TRUE(plan[0].LocalServer);
    // CaseOnly tells a path that differs from the real file in case alone from one that also
    // pointed to another folder, as the next entry did with its D: path.
    EXPECT_TRUE(plan[3].CaseOnly);
    EXPECT_FALSE(plan[4].CaseOnly);
    EXPECT_EQ(plan[10].Host, "2001:db8::7");
    // The ambiguous pair is left alone, but the reason has to say that the names differ in case.
    EXPECT_NE(plan[11].Reason.find("大小写不同"), std::string::npos) << plan[11].Reason;

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(ApplyProfileRepairs(xml, plan).c_str()));
    std::map<std::string, std::string> got;
    for (auto n : doc.child("Connections").child("Definitions").children("Definition"))
        got[n.child_value("Name")] = n.child_value("ConnectionString");
    // One less than the plan, for the single removed definition. The map is keyed by name, so this
    // count also relies on the names being distinct.
    EXPECT_EQ(got.size(), plan.size() - 1);
    EXPECT_EQ(got.count("丢失"), 0u);
    EXPECT_EQ(got["端口"], "IBDAC?Database=127.0.0.1/3050:" + good + tail);
    EXPECT_EQ(got["网址"], "IBDAC?Database=inet://localhost/" + good + tail);
    EXPECT_EQ(got["大小写"], "IBDAC?Database=" + good + tail);
    EXPECT_EQ(got["窗口"], "IBDAC?Database=" + good + tail);
    // The host stands in its own Server key here; only the Database value changes.
    EXPECT_EQ(got["服务器"], "IBDAC?Server=localhost/3050;Database=" + good + tail);
    EXPECT_EQ(got["别名"], "IBDAC?Database=employee" + tail);
    EXPECT_EQ(got["双胞胎"], "IBDAC?Database=" + root + "srv/two/twin.qdb" + tail);
}

// The plan the service user's child hands back stays within its few KB: the definitions
// that fit, in file order, and how many did not; it reads back as it was.
TEST(RestoreParts, AnAccountSetPlanComesBackWithinItsLimitAndCountsWhatDidNotFit) {
    // The header fields are set to values other than their likely defaults, so that a field
    // dropped on the way would show.
    TqxProfilePlan plan;
    plan.LocalServerNamed = true;
    plan.Changed = true;
    plan.Mode = 0640;
    for (int i = 0; i < 300; ++i) {
        TqxProfileFix f;
        // The first name runs to over 2000 bytes to force a cut; the others are short and must
        // come back whole. Even the shortest entries hold 66 bytes of text, so 300 of them need
        // more than 19800 bytes and cannot all fit.
        f.Name = "账套" + std::to_string(i) + std::string(i == 0 ? 2000 : 20, 'x');
        f.Database = "/mnt/old/" + std::to_string(i) + ".QDB";
        f.NewDatabase = "/opt/qx/Server/Data/" + std::to_string(i) + ".QDB";
        // Actions alternate and only entry 1 has CaseOnly set, so a shift between entries or
        // fields would show in the checks on entry 1.
        f.Action = i % 2 ? TqxProfileAction::paRepoint : TqxProfileAction::paRemove;
        f.CaseOnly = i == 1;
        plan.Fixes.push_back(f);
    }
    const std::string text = EncodeProfilePlan(plan, kServiceUserAnswerLimit);
    EXPECT_LE(text.size(), kServiceUserAnswerLimit);
    const TqxProfilePlan back = DecodeProfilePlan(text);
    // Without this lower bound an answer that left out every definition would still satisfy the
    // sum on the next line.
    ASSERT_GT(back.Fixes.size(), 10u);
    EXPECT_EQ(back.Fixes.size() + back.Omitted, 300u);
    EXPECT_TRUE(back.LocalServerNamed && back.Changed);
    EXPECT_EQ(back.Mode, 0640u);
    EXPECT_LT(back.Fixes[0].Name.size(), 600u) << "a long text is cut";
    EXPECT_EQ(back.Fixes[1].Name, plan.Fixes[1].Name);
    EXPECT_EQ(back.Fixes[1].NewDatabase, plan.Fixes[1].NewDatabase);
    EXPECT_EQ(back.Fixes[1].Action, TqxProfileAction::paRepoint);
    EXPECT_TRUE(back.Fixes[1].CaseOnly);
    // Three texts that must throw: an empty one, a header with a letter where the other has a 0,
    // and a header followed by a record of only two fields. The literals are split after \x1f
    // because a hex escape takes in every hex digit that follows, so a 0 written directly behind
    // it would become part of the escape.
    for (const std::string& bad : {std::string(), std::string("QXPLAN1\x1fx\x1f" "0\x1f" "0\x1f" "0644"),
                                   std::string("QXPLAN1\x1f" "0\x1f" "0\x1f" "0\x1f" "0644\x1e" "9\x1fz")})
        EXPECT_THROW(DecodeProfilePlan(bad), ERestoreError) << bad;
}

// Run as root on an install whose folders the service user has: the child running as
// that user hands back at most its limit (the parent reads no more and refuses it), and
// reads at most its limit of the account-set list (a larger one is refused, saying so).
// Through a link root made into a folder of that user the child runs as that user too.
TEST(RestoreParts, WhatTheServiceUsersChildReadsAndHandsBackIsBounded) {
    if (::geteuid() != 0) GTEST_SKIP() << "the service user's child needs root";
    const test::OtherUser other = test::TheOtherUser();
    test::TempDir dir;
    fs::create_directories(dir / "Server/Data");
    fs::create_directories(dir / "Server/Config");
    // The owner of this folder decides which user the child runs as; the next check has the child
    // report its own effective uid.
    test::GiveToOtherUser(dir / "Server/Config");
    const std::string root = dir.path().string() + "/";
    EXPECT_EQ(AsServiceUser(root, [] { return std::to_string(::geteuid()); }), std::to_string(other.uid));
    try {
        // 10u << 20 is 10485760 bytes, far beyond the 8192 the parent accepts. The call must throw
        // and not return a shortened answer; reaching the next line is the failure.
        AsServiceUser(root, [] { return std::string(10u << 20, 'x'); });
        ADD_FAILURE() << "a long answer was taken";
    } catch (const ERestoreError& e) {
        EXPECT_NE(std::string(e.what()).find("回答超过 8192 字节"), std::string::npos) << e.what();
    }
    // The comment alone is 2097152 bytes, twice the limit of 1048576. The document is otherwise
    // well-formed, so size is the only ground for refusing it.
    const std::string huge = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!--" + std::string(2u << 20, 'c') +
                             "--><Connections><Definitions/></Connections>";
    // Written as the other user, since the folder is now theirs; an empty result means the step
    // succeeded.
    ASSERT_EQ(test::AsOtherUser({{test::FileStep::Write, dir / "Server/Config/Profiles.xml", huge}}), "");
    try {
        CheckServerProfiles(root, dir / "Server/Config/Profiles.xml");
        ADD_FAILURE() << "a list over the limit was read";
    } catch (const ERestoreError& e) {
        EXPECT_NE(std::string(e.what()).find("超过一键还原读取的上限 1048576 字节"), std::string::npos) << e.what();
    }

    // Server/Config back to root, Server/Data a link of root's into a folder of the user.
    fs::remove_all(dir / "Server/Config");
    // The test runs as root, so the new folder belongs to root and no longer points to the other
    // user. That leaves the link below as the only way to that user.
    fs::create_directories(dir / "Server/Config");
    fs::create_directories(dir / "area/Data");
    // Only "area" changes owner; area/Data inside it stays root's. The child's user must therefore
    // come from a folder above the link's target, not from the target itself.
    ASSERT_EQ(::chown((dir / "area").c_str(), other.uid, other.gid), 0);
    // The empty folder has to go first, because a link cannot be created where a name already
    // exists.
    fs::remove(dir / "Server/Data");
    fs::create_directory_symlink(dir / "area/Data", dir / "Server/Data");
    EXPECT_EQ(AsServiceUser(root, [] { return std::to_string(::geteuid()); }), std::to_string(other.uid));
}
