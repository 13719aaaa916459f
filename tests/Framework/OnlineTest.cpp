// One framework client, logged in as the administrator, against one real
// qxServer over the real channel, with a second client on typed proxies: the
// settings after login, settings and base-information notices from others and
// from itself, the keep-alive and the silent login after a dropped session.
#include <gtest/gtest.h>

#include <thread>

#include "ClientTestSupport.h"
#include "qxClient.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxDataTable.h"
#include "qxEditStyles.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLibrary_Intf.h"
#include "qxLogin.h"
#include "qxRemoteService.h"
#include "qxSelectorInterfaces.h"
#include "qxServerCoreLib_Intf.h"

using namespace qx;
using namespace std::chrono_literals;

namespace {

constexpr const char* kDemo = "演示账套";

void PriceFormatOf3(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    fb::Statement st(tr, "update SYSCONFIG set CURVALUE = '0.000' where NAME_ = 'PriceFormat'");
    st.Execute();
    tr.Commit();
}

struct World {
    test::RunningServer env{PriceFormatOf3};
    test::ClientSetup c{test::ClientSetup::Both};
    std::shared_ptr<remoting::ClientChannel> other;
    World() {
        c.WriteConfig("127.0.0.1", env.server.Port(), kDemo, env.server.AssistPort(), 0);
        c.Init();
        LoginObject();
        remoting::ClientOptions o;
        o.port = env.server.Port();
        other = std::make_shared<remoting::ClientChannel>(o);
        OtherLogin();
        auto& login = LoginObject();
        login.LoginInfo().UserId = 0;
        login.LoginInfo().Password = "";
        std::string error;
        loggedIn = login.TryLogin(error);
        EXPECT_TRUE(loggedIn) << error;
    }
    bool loggedIn = false;
    // The other client has no keep-alive: it logs in again before it speaks.
    void OtherLogin() {
        std::string error;
        EXPECT_TRUE(services::CoLoginService::Create(other)->ClientLogin("0", "", kDemo, error)) << error;
    }
};

World* w = nullptr;

class Online : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // The other client's notice of a base-information change, once this client refreshed it.
    static bool NoticeRefreshed(const std::string& name) {
        const auto before = w->c.Log().size();
        w->OtherLogin();
        services::CoqxSystemService::Create(w->other)->NotifyBaseInfoChanged(name);
        return test::WaitUntil([&] {
            return w->c.Log().find("刷新查找表：" + name, before) != std::string::npos;
        });
    }
};

}  // namespace

TEST_F(Online, TryLoginAppliesTheSettingsAndInitLookupFillsTheTables) {
    ASSERT_TRUE(w->loggedIn);
    EXPECT_EQ(ClientConfig().PriceFormat, "0.000");
    EXPECT_EQ(Framework().GetEditStyle("StylePrice").DisplayFormat.toStdString(), "0.000");
    EXPECT_TRUE(Framework().TickActive());

    Framework().GetLookupInterface().InitLookup();
    for (const char* table : {"tbl_PaymentType", "tbl_Employees", "tbl_BillType"}) {
        data::DataTable* t = Framework().GetLookupInterface().FindLookupTable(table);
        ASSERT_NE(t, nullptr) << table;
        EXPECT_TRUE(t->Active()) << table;
        EXPECT_FALSE(t->IsEmpty()) << table;
    }
}

TEST_F(Online, SettingsSavedByAnotherClientReloadButNotOnesOwn) {
    // Another administrator saves a price format of four places.
    auto& cfg = ClientConfig();
    const std::string mine = cfg.PriceFormat;
    cfg.PriceFormat = "0.0000";
    const std::string doc = cfg.DBConfigText();
    cfg.PriceFormat = mine;
    w->OtherLogin();
    services::CoqxSystemService::Create(w->other)->SaveDBConfig(2, doc);
    ASSERT_TRUE(test::WaitUntil([] { return ClientConfig().PriceFormat == "0.0000"; }));

    // Its own save: the notice comes back to it too, and is ignored.
    cfg.SaveDBConfig();
    cfg.PriceFormat = "0.0";  // changed here, not saved
    ASSERT_TRUE(NoticeRefreshed("PaymentType")) << "notices arrive in order; this one came after";
    EXPECT_EQ(cfg.PriceFormat, "0.0") << "its own notice reloaded the settings";
    cfg.PriceFormat = "0.0000";
}

TEST_F(Online, IdleClientKeepsItsSessionAndWithoutKeepAliveLogsInSilently) {
    const int logins = LoginObject().LoginCount();
    auto call = [] { return Framework().GetFrameworkService().GetServerTime(); };
    ASSERT_TRUE(Framework().TickActive());
    // Idle for longer than the server keeps a silent session, the screen's thread
    // busy all the while (a slow process): the keep-alive does not wait for it.
    std::this_thread::sleep_for(10s);
    call();
    EXPECT_EQ(LoginObject().LoginCount(), logins) << "the keep-alive held the session";

    Framework().StopTick();
    std::this_thread::sleep_for(10s);
    EXPECT_NO_THROW(call());
    EXPECT_EQ(LoginObject().LoginCount(), logins + 1) << "the dropped session was replaced by a silent login";
    EXPECT_TRUE(NoticeRefreshed("PaymentType")) << "the new session gets the notices";
}
