// The control window in process (headless): window-message events of the same
// numbers refresh the connections page and show the window; the account-set grid
// shows the demo account set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTableWidget>

#include "qxClient.h"
#include "qxLibrary_Intf.h"
#include "qxServerAppInit.h"
#include "qxServerClasses.h"
#include "qxServerDataModule.h"
#include "qxServerForm.h"
#include "qxServerTestRoot.h"
#include "qxServerUtils.h"
#include "qxServerWindow.h"

using namespace qx;

TEST(ServerWindow, WindowMessageEventsRefreshConnectionsAndShowTheWindow) {
    static int argc = 1;
    static char name[] = "serverTests";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    test::ServerRoot root;
    SetServerProgramFolder((root.server / "").string());
    UpdateDemoProfileDefinition();
    InitAppVersion();
    TServerDataModule::Options o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.assistPort = 0;
    TServerDataModule dm(o);
    {
        TServerForm form(dm);
        {
            std::lock_guard l(ServerObject());
            ServerObject().PostToMainForm = [&form](int msg) {
                QCoreApplication::postEvent(&form, std::make_unique<QEvent>(static_cast<QEvent::Type>(msg)).release());
            };
        }
        EXPECT_TRUE(dm.Active());
        EXPECT_FALSE(form.isVisible());
        form.RefreshProfileList({}, true);
        ASSERT_EQ(form.sgProfiles->rowCount(), 1);
        EXPECT_EQ(form.sgProfiles->item(0, 0)->text().toStdString(), kDemoProfileName);
        EXPECT_EQ(form.sgProfiles->item(0, 4)->text().toStdString(), "正常");

        remoting::ClientOptions co;
        co.port = static_cast<uint16_t>(dm.Port());
        auto ch = std::make_shared<remoting::ClientChannel>(co);
        std::string error;
        ASSERT_TRUE(services::CoLoginService::Create(ch)->ClientLogin("0", "", kDemoProfileName, error)) << error;
        QCoreApplication::processEvents();  // 1128 posted by the login
        EXPECT_EQ(form.sgUsers->item(0, 0)->text().toStdString(), "admin");
        EXPECT_EQ(form.sgUsers->item(0, 2)->text().toStdString(), kDemoProfileName);
        EXPECT_EQ(form.lbConnectedUserCount->text().toStdString(), "连接用户数：1");

        PostServerMessage(WM_SERVER_SHOWWINDOW);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.isVisible());
        {
            std::lock_guard l(ServerObject());
            ServerObject().PostToMainForm = nullptr;
        }
    }
    dm.Deactivate();
    SetServerProgramFolder({});
}
