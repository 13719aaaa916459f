// Parts of the client framework that need no server: configuration and the
// remembered password, number rounding, the action history, GBK byte tests,
// server error texts, the TCP probe, window messages, modules without a server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDoubleSpinBox>
#include <QLineEdit>

#include <cstring>
#include <filesystem>

#include "AES.h"
#include "ClientTestSupport.h"
#include "qxClientClasses.h"
#include "qxClientPaths.h"
#include "qxDataTable.h"
#include "qxDynamicRequest.h"
#include "qxEditStyles.h"
#include "qxROMapping.h"
#include "qxBuildVersion.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Element text of CommonConfig/<name> in the written file.
std::string Stored(const fs::path& file, const std::string& name) {
    const std::string xml = test::ReadFile(file);
    // The opening bracket keeps StorePassword from matching a search for Password. The closing one
    // is left out so that an element with attributes is found too.
    const auto a = xml.find("<" + name);
    if (a == std::string::npos) return "<absent>";
    const auto b = xml.find('>', a);
    if (xml[b - 1] == '/') return "";
    // In <Port>7798</Port> b is 5 and the closing tag starts at 10, so 10 - 5 - 1 = 4 characters
    // are taken.
    return xml.substr(b + 1, xml.find("</" + name + ">", b) - b - 1);
}

}  // namespace

// Saves a password, then looks at what is on disk: the raw file, the key file's mode and the log.
// A second config object proves that the password can be read back.
TEST(ClientConfig, RememberedPasswordIsKeptAsTypedUnderAPrivateKeyNeverTheBuiltInOne) {
    test::ClientSetup c(test::ClientSetup::None);
    auto& cfg = ClientConfig();
    cfg.LoadXMLConfig(true);
    EXPECT_EQ(cfg.Server, "127.0.0.1") << "no file yet";
    EXPECT_EQ(cfg.Port, 7798);
    cfg.Password = "  密码 pw ";
    cfg.StorePassword = true;
    // Wider than 32 bits on purpose: cut to 32 bits, this id would read back as 7.
    cfg.UserId = (int64_t(1) << 40) + 7;
    cfg.SaveXMLConfig();

    const fs::path file = cfg.GetConfigFileName();
    EXPECT_EQ(file, c.client / "Config/qxClient.xml");
    const std::string cipher = Stored(file, "Password");
    ASSERT_FALSE(cipher.empty());
    EXPECT_EQ(test::ReadFile(file).find("密码"), std::string::npos);
    // Decrypting with the wrong key may throw or may give some other text. Both are fine here, so
    // the exception is turned into a marker that differs from the password.
    std::string withOldKey;
    try {
        withOldKey = DecryptString(cipher, "Vorqe_Mekt_Hwibu");
    } catch (const std::exception&) {
        withOldKey = "<unreadable>";
    }
    EXPECT_NE(withOldKey, cfg.Password) << "readable with the built-in key";
    struct stat st{};
    ASSERT_EQ(::stat(TqxClientConfig::PasswordKeyFileName().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(c.Log().find("密码 pw"), std::string::npos) << "the password reached the log";

    // A fresh object, so the values can come from the files and not from cfg's memory.
    TqxClientConfig again;
    again.LoadXMLConfig(true);
    EXPECT_EQ(again.Password, "  密码 pw ") << "blanks are part of a password";
    EXPECT_EQ(again.UserId, (int64_t(1) << 40) + 7);
    EXPECT_TRUE(again.StorePassword);

    again.Password.clear();
    again.SaveXMLConfig();
    EXPECT_EQ(Stored(file, "Password"), "") << "nothing remembered, nothing written";
}

TEST(ClientConfig, ChannelWaitsAreSettingsWithTheirDefaultsAndSaneBounds) {
    test::ClientSetup c(test::ClientSetup::None);
    TqxClientConfig cfg;
    cfg.LoadXMLConfig(true);
    EXPECT_EQ(cfg.ConnectionWaitTimeout, 100000);
    EXPECT_EQ(cfg.AckWaitTimeout, 100000);
    cfg.ConnectionWaitTimeout = 30000;
    cfg.SaveXMLConfig();
    const fs::path file = cfg.GetConfigFileName();
    EXPECT_EQ(Stored(file, "ConnectionWaitTimeout"), "30000");
    EXPECT_EQ(Stored(file, "AckWaitTimeout"), "100000");
    TqxClientConfig again;
    again.LoadXMLConfig(true);
    EXPECT_EQ(again.ConnectionWaitTimeout, 30000);
    // A wait of none or of days is no setting: the default stands.
    std::string xml = test::ReadFile(file);
    // The first "30000" in the file is the connection wait, as the other wait's 100000 does not
    // contain that text. again still holds 30000 from its last load, so the check also shows that
    // a refused value brings back the default rather than leaving the old setting.
    xml.replace(xml.find("30000"), 5, "0");
    test::WriteFile(file, xml);
    again.LoadXMLConfig(true);
    EXPECT_EQ(again.ConnectionWaitTimeout, 100000);
}

TEST(ClientUtils, EngineAndNetworkTextsBecomeTheSystemsSentences) {
    // Each row pairs a raw text with the sentence expected for it. Rows that share their first
    // line, such as the truncation and the numeric range, show that the detail lines after it
    // decide. Words before the engine's text stay in front, and a sentence already meant for the
    // user passes unchanged.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"Cannot connect to 127.0.0.1:42798: Connection refused", "无法连接到服务器 127.0.0.1:42798，请检查服务器是否已启动。"},
        {"登录失败！Cannot connect to srv:7798: Host not found", "登录失败！ 无法连接到服务器 srv:7798，请检查服务器是否已启动。"},
        {"保存单据失败! arithmetic exception, numeric overflow, or string truncation\n-string right truncation\n"
         "-expected length 200, actual 10000",
         "保存单据失败! 输入的文字超出了允许的长度，请缩短后再保存！"},
        {"保存单据失败! arithmetic exception, numeric overflow, or string truncation\n-numeric value is out of range",
         "保存单据失败! 输入的数值超出了允许的范围，请检查后再保存！"},
        {"violation of FOREIGN KEY constraint \"FK_BILL_PARTNER\" on table \"BILL\"\n-Foreign key reference target "
         "does not exist",
         "引用的信息已不存在，可能已被其他用户删除，请刷新后重新选择！"},
        {"删除失败：violation of FOREIGN KEY constraint \"FK_X\" on table \"PARTNER\"\n-Foreign key references are "
         "present for the record",
         "删除失败： 该信息已经在业务单据或其它基本信息中使用，不能删除！"},
        {"The connection to the server was closed", "与服务器的连接已断开，请检查服务器是否已启动。"},
        {"保存单据失败!Timeout waiting for response", "保存单据失败! 服务器没有在规定的时间内应答，操作结果未知，请稍后再试！"},
        {"该单据已经审核，不能再次审核！", "该单据已经审核，不能再次审核！"},
    };
    for (const Case& k : cases) EXPECT_EQ(TqxClientUtils::ReadableError(k.in), k.out) << k.in;
    // Every message box shows the sentence.
    test::ClientSetup c(test::ClientSetup::None);
    TqxClientUtils::ShowWarn("Cannot connect to 127.0.0.1:1: Connection refused");
    ASSERT_FALSE(c.Texts().empty());
    EXPECT_EQ(c.Texts().back(), "无法连接到服务器 127.0.0.1:1，请检查服务器是否已启动。");
}

// Loading alone must move the password to the user's key: the test does not call SaveXMLConfig,
// yet the stored text changes and a second object still reads the password. The id is spelled
// UserID here, unlike the UserId that WriteConfig writes.
TEST(ClientConfig, PasswordUnderTheOldKeyIsReadOnceAndWrittenAgainUnderTheUsersKey) {
    test::ClientSetup c(test::ClientSetup::None);
    fs::create_directories(c.client / "Config");
    const std::string old = EncryptString("secret", "Vorqe_Mekt_Hwibu");
    test::WriteFile(c.client / "Config/qxClient.xml",
                    "<?xml version=\"1.0\" encoding=\"GB2312\"?><qxClient><CommonConfig><UserID>10001</UserID>"
                    "<Password>" + old + "</Password><StorePassword>True</StorePassword><Other>kept</Other>"
                    "</CommonConfig><GridColumnConfig><View/></GridColumnConfig></qxClient>");
    auto& cfg = ClientConfig();
    cfg.LoadXMLConfig(true);
    EXPECT_EQ(cfg.Password, "secret");
    EXPECT_EQ(cfg.UserId, 10001) << "read under UserID";
    const fs::path file = c.client / "Config/qxClient.xml";
    const std::string rewritten = Stored(file, "Password");
    EXPECT_NE(rewritten, old);
    EXPECT_NE(test::ReadFile(file).find("Key=\"User\""), std::string::npos);
    EXPECT_NE(test::ReadFile(file).find("GridColumnConfig"), std::string::npos) << "other parts' nodes kept";
    TqxClientConfig again;
    again.LoadXMLConfig(true);
    EXPECT_EQ(again.Password, "secret");
}

TEST(ClientConfig, UnreadableFileIsKeptAsideAndAReadOnlyClientFolderUsesTheUsersFolder) {
    test::ClientSetup c(test::ClientSetup::None);
    fs::create_directories(c.client / "Config");
    // The closing tags are missing, so this does not parse as XML. The load must then give the
    // default server instead of x and rename the file.
    test::WriteFile(c.client / "Config/qxClient.xml", "<qxClient><CommonConfig><Server>x</Server>");
    auto& cfg = ClientConfig();
    cfg.LoadXMLConfig(true);
    EXPECT_EQ(cfg.Server, "127.0.0.1");
    EXPECT_FALSE(fs::exists(c.client / "Config/qxClient.xml"));
    bool aside = false;
    for (auto& e : fs::directory_iterator(c.client / "Config"))
        aside |= e.path().filename().string().rfind("qxClient.xml.bad-", 0) == 0;
    EXPECT_TRUE(aside);
    EXPECT_NE(c.Log().find("客户端配置文件不能读取"), std::string::npos);

    // A client folder whose Config cannot be written: the user's folder takes the file.
    fs::remove_all(c.client / "Config");
    // A plain file in the place of the folder makes writing below Config fail whatever rights the
    // test runs with; removing write permission would not stop root.
    test::WriteFile(c.client / "Config", "not a folder");
    cfg.Server = "srv";
    cfg.SaveXMLConfig();
    EXPECT_EQ(cfg.GetConfigFileName(), UserConfigFolder() + "qxClient.xml");
    EXPECT_TRUE(fs::exists(UserConfigFolder() + "qxClient.xml"));
    TqxClientConfig again;
    again.LoadXMLConfig(true);
    EXPECT_EQ(again.Server, "srv");
    EXPECT_NE(c.Log().find("客户端配置文件：" + UserConfigFolder() + "qxClient.xml"), std::string::npos);
}

TEST(ClientConfig, SettingsDocumentReadsDefaultsForMissingKeysAndWritesEveryKey) {
    test::ClientSetup c(test::ClientSetup::None);
    TqxClientConfig cfg;
    // Three cases in one document: a key with a value is taken, a key that is not there gets its
    // default, and PeromidBeginDate, present but empty, reads as 0 instead of a default.
    cfg.ReadDBConfigText("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><QtyFormat>0.000</QtyFormat>"
                         "<CanNegtiveStock>False</CanNegtiveStock><PeromidBeginDate></PeromidBeginDate></Root>");
    EXPECT_EQ(cfg.PriceFormat, "0.00");
    EXPECT_EQ(cfg.QtyFormat, "0.000");
    EXPECT_FALSE(cfg.CanNegtiveStock);
    EXPECT_TRUE(cfg.TipWhenNegativeStock);
    EXPECT_EQ(cfg.PeromidBeginDate.value, 0.0) << "an empty value reads as 0";
    EXPECT_EQ(cfg.LastOpenBusinessDateTime, EmptyDate());
    EXPECT_EQ(cfg.TracePricePriority, 2);
    const std::string text = cfg.DBConfigText();
    for (const char* key : {"BusinessOpened", "DefaultTaxRate", "PeromidBeginDate", "BillPrintCountForPrompt",
                            "DefaultGoodsUnit", "CanSaleOverDateGoods"})
        EXPECT_NE(text.find(std::string("<") + key), std::string::npos) << key;
    // Reading the written text back shows that changed values survive the round trip, not just
    // that their keys appear.
    TqxClientConfig back;
    back.ReadDBConfigText(text);
    EXPECT_EQ(back.QtyFormat, "0.000");
    EXPECT_FALSE(back.CanNegtiveStock);
}

TEST(ClientUtils, RoundingFormatsBytesAndServerPrefix) {
    EXPECT_EQ(TqxNumericUtiles::GetFormat("0.00"), "0.00");
    EXPECT_EQ(TqxNumericUtiles::GetFormat("#,##0"), "0.");
    // 2.346 is rounded to the two decimals of the format. With 1.5 under "0.000" the decimals are
    // an upper limit: the trailing zeros are dropped.
    EXPECT_EQ(TqxNumericUtiles::FormatFloatEx("0.00", 2.346), "2.35");
    EXPECT_EQ(TqxNumericUtiles::FormatFloatEx("0.000", 1.5), "1.5");
    EXPECT_FALSE(TqxClientUtils::HasMultiByteChar("abc"));
    EXPECT_TRUE(TqxClientUtils::HasMultiByteChar("a中"));
    EXPECT_FALSE(HasNonGB("中文abc"));
    EXPECT_TRUE(HasNonGB("丟x")) << "a GBK character outside GB2312";
    // GetErrorMessage takes off the prefix but keeps the blank after it. ProcessServerError also
    // finds the prefix in the middle of a text and keeps the words before it.
    const std::string server = std::string(remoting::kServerExceptionPrefix) + " 指定的审核单据不存在！";
    EXPECT_EQ(GetErrorMessage(server), " 指定的审核单据不存在！");
    EXPECT_EQ(TqxClientUtils::ProcessServerError("保存单据失败!" + server), "保存单据失败! 指定的审核单据不存在！");
    EXPECT_EQ(GetErrorMessage("本地错误"), "本地错误");
}

TEST(ClientUtils, ActionHistoryKeepsTenNamesPerUser) {
    test::ClientSetup c(test::ClientSetup::None);
    {
        TqxActionHistory h(c.bars->Bars()[1], 10001);
        // Eleven names go into a list of ten, so 功能0 falls out and 功能1 leads. Pushing 功能5 again
        // moves it to the end instead of adding a second entry, which leaves the count at ten.
        for (int i = 0; i < 11; ++i) h.PushActionName("功能" + std::to_string(i));
        h.PushActionName("功能5");
        ASSERT_EQ(h.Names().size(), 10u);
        EXPECT_EQ(h.Names().front(), "功能1");
        EXPECT_EQ(h.Names().back(), "功能5");
    }
    {
        TqxActionHistory other(nullptr, 10002);
        EXPECT_TRUE(other.Names().empty());
        other.PushActionName("采购单");
    }
    // The first history object is gone by now, so these names come from what was stored under user
    // 10001. The name pushed for 10002 must not show up among them.
    TqxActionHistory back(nullptr, 10001);
    EXPECT_EQ(back.Names().size(), 10u);
    EXPECT_EQ(back.Names().back(), "功能5");
}

TEST(ClientUtils, ProbeAnswersAtOnceWhenTheServerListensAndOnlyAtTheLimitWhenNot) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one and getsockname reports it. No accept is
    // needed: the kernel completes connections for a listening socket by itself.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(TestConnect("127.0.0.1", port, 2));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    ::close(fd);
    t0 = std::chrono::steady_clock::now();
    // With the listener closed, connecting to this port is normally refused at once. The probe
    // must still use its whole two seconds, which gives a server that is just starting time to
    // come up.
    EXPECT_FALSE(TestConnect("127.0.0.1", port, 2));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 2s);
}

TEST(ClientUtils, DynamicTableNamesAndParameters) {
    data::DataTable t("T");
    t.AddField("Qty", data::DataType::Double);
    t.Open();
    TqxDataTableWrapper w(&t);
    EXPECT_EQ(w.Get("RecordCount").AsInt(), 0);
    w.Call("Append");
    // Field names ignore case: the field was added as Qty and is written as qty.
    w.Set("qty", Variant(2.5));
    w.Call("Post");
    EXPECT_EQ(w.Get("Qty").AsDouble(), 2.5);
    EXPECT_THROW(w.Get("Nope"), EVariantError);
    EXPECT_THROW(w.Call("Refresh"), EVariantError);
    TqxParams p;
    p.AddParam("BillId", Variant(int64_t(1)));
    // The same name in other case replaces the value instead of adding a parameter, hence a count
    // of 1 and the value 2.
    p.AddParam("billid", Variant(int64_t(2)));
    ASSERT_EQ(p.Count(), 1);
    EXPECT_EQ(p.ParamByName("BILLID").Value.AsInt64(), 2);
}

TEST(ClientUtils, DynamicTableBookmarksReturnToTheRowWhileItLasts) {
    data::DataTable t("T");
    t.AddField("Code", data::DataType::String, 10);
    t.Open();
    TqxDataTableWrapper w = VarWrapperCreate(&t);
    // With no rows there is no place to mark: the bookmark is empty, and going to it answers false
    // without throwing.
    EXPECT_TRUE(w.Func("GetBookmark").IsEmptyOrNull());
    EXPECT_FALSE(w.GotoBookmark(w.GetBookmark()));
    for (const char* code : {"A", "B", "C"}) {
        w.Call("Append");
        w.Set("Code", Variant(std::string(code)));
        w.Call("Post");
    }
    w.Call("First");
    w.Call("Next");
    // The cursor is on B here, the second of three rows. Last moves it to C, so reading B
    // afterwards proves the jump back.
    Variant mark = w.Func("getbookmark");
    w.Call("Last");
    w.Call("GotoBookmark", mark);
    EXPECT_EQ(w.Get("Code").AsString(), "B");
    w.Call("FreeBookmark", mark);
    w.FreeBookmark(mark);
    EXPECT_TRUE(mark.IsEmptyOrNull());

    // The row is gone: the cursor stays where it was.
    mark = w.GetBookmark();
    // The cursor is still on B, so the new mark and the deletion both concern that row. A and C
    // remain; First goes to A, and the failed jump must leave it there.
    w.Call("Delete");
    w.Call("First");
    EXPECT_FALSE(w.GotoBookmark(mark));
    EXPECT_EQ(w.Get("Code").AsString(), "A");
    EXPECT_EQ(w.Get("RecordCount").AsInt(), 2);

    EXPECT_THROW(w.Call("Refresh", mark), EVariantError);
    EXPECT_THROW(w.Func("Bookmark"), EVariantError);
    EXPECT_THROW(VarWrapperCreate().GetBookmark(), EVariantError);
    EXPECT_NE(VarWrapper(), VarInvoker());
    EXPECT_EQ(VarInvokerCreate().RemoteService(), nullptr);
}

TEST(Framework, WithoutTheSystemModuleTheStartFails) {
    test::ClientSetup c(test::ClientSetup::Bill);
    try {
        // Caught by hand because the exact message is compared. FAIL returns from the test, so a
        // start that succeeds does not run into the checks below.
        c.Init();
        FAIL() << "started without the system module";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "系统模块没有载入，系统不能运行！");
    }
    EXPECT_NE(c.Log().find("qxSystem.so"), std::string::npos);
}

// A module the install ships is warned about when absent; the retail module,
// which it does not ship, is only named once in the log.
TEST(Framework, ModulesLoadAfterTheVersionCheckAndAbsentOnesAreNamedOnceTogether) {
    test::ClientSetup c(test::ClientSetup::System);
    // A base-information module of another version: it keeps its own warning.
    std::string bytes = test::ReadFile(QX_BILL_MODULE);
    const std::string mark = std::string(QX_FILE_VERSION_MARKER) + QX_VERSION_TEXT;
    const auto at = bytes.find(mark);
    ASSERT_NE(at, std::string::npos);
    // Three bytes replace three bytes, so the library keeps its length and the offsets inside it.
    // Only the version text behind the marker changes, and the file is copied under a name the
    // client looks for.
    bytes.replace(at + std::strlen(QX_FILE_VERSION_MARKER), 3, "4.9");
    test::WriteFile(c.client / "qxBaseInfo.so", bytes);

    auto& fw = c.Init();
    EXPECT_TRUE(fw.Modules().ModuleLoaded(mtSystem));
    fw.AppInit();
    EXPECT_EQ(fw.Host().Modules().size(), 1u) << "the system module loads once";

    fw.Modules().LoadSysModules();
    EXPECT_EQ(c.Texts(), (std::vector<std::string>{
                             "模块qxBaseInfo.so不存在或版本不正确，不能加载, 该模块的功能将无法使用！",
                             "模块qxBillActions.so、qxQueries.so不存在，不能加载, 该模块的功能将无法使用！"}));
    // The second LoadSysModules must add no dialog. LoadModules adds one for the modules it
    // misses, so the two from before become three. The count is asserted because dialogs[2] is
    // read next.
    fw.Modules().LoadSysModules();
    fw.Modules().LoadModules();
    ASSERT_EQ(c.dialogs.size(), 3u) << "each absent module is named once a run";
    EXPECT_EQ(c.dialogs[2].Text,
              "模块qxSequence.so、qxMaterialFlow.so、qxPushMoney.so、qxRepair.so不存在，不能加载, 该模块的功能将无法使用！");
    EXPECT_NE(c.Log().find("qxBillActions.so、qxQueries.so不存在"), std::string::npos);
    const std::string log = c.Log();
    const std::string notShipped = "模块qxRetail.so不随本系统安装，其功能不提供";
    ASSERT_NE(log.find(notShipped), std::string::npos) << log;
    // The second search starts one character past the first hit, so finding nothing means the line
    // stands there once.
    EXPECT_EQ(log.find(notShipped, log.find(notShipped) + 1), std::string::npos) << "named once a run";
    for (const auto& d : c.dialogs) EXPECT_EQ(d.Text.find("qxRetail"), std::string::npos) << d.Text;

    // Without the bill module only bill use fails.
    try {
        fw.GetBillSupportInterface();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "单据模块没有载入，系统不能运行！");
    }
    EXPECT_NO_THROW(fw.GetFrameworkService());
    EXPECT_NE(fw.GetBillPrintInterface(), nullptr) << "the system module offers bill printing";
    EXPECT_NE(fw.GetLoginInterface(), nullptr);
}

TEST(Framework, WindowMessagesReachTheMainWindowOnlyOnceItIsKnownAndStylesTakeFormats) {
    test::ClientSetup c(test::ClientSetup::Both);
    auto& fw = c.Init();
    struct Recorder : QObject {
        std::vector<std::tuple<int, intptr_t, intptr_t>> got;
        bool event(QEvent* e) override {
            if (auto* m = dynamic_cast<TqxWindowMessage*>(e)) {
                got.emplace_back(m->Message, m->WParam, m->LParam);
                return true;
            }
            return QObject::event(e);
        }
    } main;
    // Sent while no main window is known: it must be dropped, not kept for later, so one message
    // arrives in the end.
    fw.ShowQueryTime(1.0);
    fw.SetMainWindow(&main);
    fw.ShowQueryTime(12.345);
    QCoreApplication::processEvents();
    ASSERT_EQ(main.got.size(), 1u);
    // 12.345 travels as two integers, 12 whole units and 34 hundredths.
    EXPECT_EQ(main.got[0], std::make_tuple(1131, intptr_t(12), intptr_t(34)));

    ClientConfig().SetPriceFormat("0.0000");
    EXPECT_EQ(fw.GetEditStyle("StylePrice").DisplayFormat, "0.0000");
    QDoubleSpinBox box;
    fw.SetControlEditingStyle(&box, "StylePrice");
    // The number of decimals follows the price format: four zeros after the point in "0.0000".
    EXPECT_EQ(box.decimals(), 4);
    QLineEdit line;
    // The error message quotes the object name, so the control needs one.
    line.setObjectName("edName");
    try {
        fw.SetControlEditingStyle(&line, "StylePrice");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "控件\"edName\"不是Spin型控件");
    }
    EXPECT_THROW(fw.GetEditStyle("ColEven"), Exception);
}

TEST(Framework, NoExceptionCrossesTheEventLoop) {
    test::ClientSetup c(test::ClientSetup::None);
    struct Failing : QObject {
        bool abort = false;
        bool event(QEvent* e) override {
            // sendEvent runs through the application object's notify, so what this handler throws
            // meets TqxApplication first. An exception that got past it would end up in the test
            // and fail it.
            if (e->type() != QEvent::User) return QObject::event(e);
            if (abort) Abort();
            throw Exception(std::string(remoting::kServerExceptionPrefix) + " 单据已审核！");
        }
    } target;
    QEvent e(QEvent::User);
    target.abort = true;
    QCoreApplication::sendEvent(&target, &e);
    EXPECT_TRUE(c.dialogs.empty()) << "the silent abort shows nothing";
    target.abort = false;
    // The event lives on the stack and can be sent twice, since sendEvent does not delete it. This
    // time one dialog must appear, with the server prefix taken off and the blank after it kept.
    QCoreApplication::sendEvent(&target, &e);
    ASSERT_EQ(c.dialogs.size(), 1u);
    EXPECT_EQ(c.dialogs[0].Text, " 单据已审核！");
    EXPECT_NE(c.Log().find("单据已审核"), std::string::npos);
}
