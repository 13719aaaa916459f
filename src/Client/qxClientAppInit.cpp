/*
 * Runs the client from start-up to exit code: RunClient sets up version, translations, font and
 * error handling, shows the splash, builds data module and main window, starts the framework,
 * loads the modules, logs in and enters the message loop. The windows and the data module are held
 * in file-level pointers that the steps share. InitClientFramework, InitMainFormCaption and
 * AfterLogin use them untested, so CreateMainForms must have succeeded before. An exception before
 * the login ends with 1, a refused login with 0.
 */
#include "qxClientAppInit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPointer>
#include <QScreen>

#include "duMain.h"
#include "qxChineseLocale.h"
#include "fMain.h"
#include "fuSplash.h"
#include "qxApplication.h"
#include "qxApplicationErrors.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxStringList.h"
#include "qxUtils.h"
#include "qxVersions.h"
#include "qxWarnAction.h"

namespace qx {

namespace {
QPointer<TfmSplash> g_splash;
QPointer<TdmMain> g_dm;
// A QPointer turns null when its object is destroyed elsewhere, so the tests and deletes in
// TerminateClient and RunClient never meet a dangling window.
QPointer<TfmMain> g_main;
bool g_loggedIn = false;
bool g_terminated = false;
constexpr TqxAppType kAppType = 1;
constexpr TqxSeriesType kSeriesType = 1;
}  // namespace

TfmSplash* Splash() { return g_splash; }
TdmMain* DataModule() { return g_dm; }
TfmMain* MainForm() { return g_main; }
bool ClientLoggedIn() { return g_loggedIn; }
bool ClientTerminated() { return g_terminated; }

// Ignores the requested name: the first installed family of the list wins, then the first one that
// supports Simplified Chinese, then the application's font. The answer is kept for later calls.
QString ClientFontFamily(const QString&) {
    static QString family;
    if (family.isEmpty()) {
        const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        for (const char* wanted : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Serif CJK SC", "AR PL UMing CN"})
            if (families.contains(QString::fromLatin1(wanted))) {
                family = QString::fromLatin1(wanted);
                break;
            }
        if (family.isEmpty()) family = families.isEmpty() ? QApplication::font().family() : families.first();
    }
    return family;
}

void InitVersionConstants() { TqxAppVersion::InitializeVersion(kAppType, kSeriesType); }

void CreateSplash() { g_splash = new TfmSplash(); }

void ShowSplash() {
    if (!g_splash) return;
    g_splash->show();
    g_splash->repaint();
}

bool CreateMainForms() {
    // The data module comes first because the main window is constructed with a reference to it.
    g_dm = new TdmMain();
    g_main = new TfmMain(*g_dm);
    return g_dm && g_main;
}

void InitClientFramework() {
    TqxFramework::InitFramework(g_dm->pcmmMain, kAppType, kSeriesType);
    {
        TStringList codes;
        TqxAppVersion::InitCustomizeVersion(&codes);
    }
    InitMainFormCaption();
    Framework().AppInit();
}

void InitMainFormCaption() {
    g_main->nbNavigator->setVisible(true);
    Framework().SetMainWindow(g_main);
    g_main->setWindowTitle(QString::fromStdString(AppVersion().GetClientCaption(false)));
}

void FreeSplash() {
    delete g_splash.data();
    g_splash = nullptr;
}

void AfterLogin() {
    g_main->UpdateCaption();
    g_main->BuildMenu();
    g_main->UpdateStatusBar();
    g_main->RefreshTips();
}

void TerminateClient() {
    // Quitting has no effect before exec has started, so RunClient tests this flag before it
    // enters the loop.
    g_terminated = true;
    if (g_main) {
        g_main->SetAskBeforeExit(false);
        g_main->close();
        delete g_main.data();
        g_main = nullptr;
    }
    QCoreApplication::quit();
}

int RunClient(const std::string& programPath, const std::function<void()>& loop) {
    g_terminated = false;
    TqxSysUtils::DisableWinErrorReporting(programPath);
    InitVersionConstants();
    if (!ui::LoadChineseTranslations()) ClientLog("未找到 Qt 的中文翻译（qt6-translations-l10n），对话框按钮将显示英文。");
    QApplication::setFont(QFont(ClientFontFamily("宋体"), QApplication::font().pointSize()));
    TqxApplication::MessageFilter = &TdmMain::ROChannelFailure;
    SetApplicationExceptionHandler(&TqxApplication::HandleException);
    CreateSplash();
    auto cleanup = [] {
        delete g_main.data();
        g_main = nullptr;
        FreeSplash();
    };
    try {
        // Its destructor removes the splash when the try block is left, normally or by an
        // exception, so the splash is gone before the error message or the login appears.
        struct SplashGuard {
            ~SplashGuard() { FreeSplash(); }
        } guard;
        ShowSplash();
        if (!CreateMainForms()) return 0;
        InitClientFramework();
        // Maximised; without a window manager the screen's size stands for it.
        if (QScreen* screen = QGuiApplication::primaryScreen()) g_main->setGeometry(screen->availableGeometry());
        g_main->showMaximized();
        g_main->repaint();
        ModuleManager().LoadSysModules();
    } catch (const std::exception& e) {
        // Raised during start-up: the program ends with the message.
        if (!IsSilentAbort(e)) {
            // The log gets the raw text, the user what GetErrorMessage makes of it. A silent abort
            // shows neither but still ends with 1.
            ClientLog(e.what());
            TqxClientUtils::ShowWarn(TqxClientUtils::GetErrorMessage(e.what()));
        }
        cleanup();
        return 1;
    }
    g_loggedIn = false;
    bool ok = false;
    try {
        ok = ClientObject().Login();
    } catch (const std::exception& e) {
        // A login that throws is reported and then treated like a refused one.
        TqxApplication::HandleException(e);
        ok = false;
    }
    if (ok) {
        g_loggedIn = true;
        AfterLogin();
        TqxWarnController& warn = WarnController();
        warn.SetMainForm(g_main);
        warn.HookClicks();
        // The first refresh names what it could not read; the program goes on.
        warn.RefreshAll();
        if (loop)
            loop();
        else if (!g_terminated)
            QApplication::exec();
    } else {
        TerminateClient();
    }
    // Null after a refused login, since TerminateClient has already deleted the window.
    if (g_main) {
        g_main->SetAskBeforeExit(false);
        g_main->close();
    }
    cleanup();
    return 0;
}

}  // namespace qx
