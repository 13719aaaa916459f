// qxServer: the application server. Window mode (control window and tray icon)
// when a display is there, daemon mode otherwise or with --daemon; see
// docs/server.md for the command line.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <langinfo.h>
#include <memory>
#include <optional>
#include <thread>

#include "qxEngineCallLimit.h"
#include "qxFbAttachment.h"
#include "qxFbLockFolder.h"
#include "qxOperationRights.h"
#include "qxOwnFiles.h"
#include "qxProfileFile.h"
#include "qxRootWindowStart.h"
#include "qxServerAppInit.h"
#include "qxServerClasses.h"
#include "qxServerDataModule.h"
#include "qxServerForm.h"
#include "qxServerServices.h"
#include "qxServerUtils.h"
#include "qxServerWindow.h"
#include "qxServiceUser.h"

namespace fs = std::filesystem;
using namespace qx;

namespace {

struct Args {
    bool daemon = false, window = false, upgrade = false, listProfiles = false, help = false, rightsTable = false;
    std::optional<std::string> backup, backupTo, upgradeName, root, address;
    int port = -1, assistPort = -1;
    std::string error;
};

const char* kUsage =
    "用法: qxServer [选项]\n"
    "  --daemon              无窗口运行（没有显示器时的默认方式）\n"
    "  --window              以控制窗口运行（有显示器时的默认方式）\n"
    "  --root DIR            服务器程序目录（含 Config、Data、Template），默认为程序所在目录\n"
    "  --port N              远程调用端口（默认取 Config/qxServer.xml 的 HTTPPort，7798）\n"
    "  --assist-port N       辅助 HTTP 端口（默认取 TCPPort，7796）\n"
    "  --address A           监听地址（默认 0.0.0.0）\n"
    "  --list-profiles       列出账套后退出\n"
    "  --rights-table        输出各服务操作需要的权限（Markdown）后退出\n"
    "  --backup NAME [--to FILE]  备份账套后退出（服务器不能在运行）\n"
    "  --upgrade NAME        升级账套后退出（服务器不能在运行）\n"
    "  /u                    （第一个参数）升级演示账套 Data/Demo.QDB 后退出\n";

Args ParseArgs(int argc, char** argv) {
    Args a;
    a.upgrade = IsUpgradeCommand(argc, argv);
    auto num = [&](int& i, int& into) {
        if (i + 1 >= argc) return false;
        char* end = nullptr;
        long v = std::strtol(argv[++i], &end, 10);
        if (!end || *end || v < 0 || v > 65535) return false;
        into = static_cast<int>(v);
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string s = argv[i];
        auto text = [&](std::optional<std::string>& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (s == "--daemon") a.daemon = true;
        else if (s == "--window") a.window = true;
        else if (s == "--list-profiles") a.listProfiles = true;
        else if (s == "--rights-table") a.rightsTable = true;
        else if (s == "--help" || s == "-h") a.help = true;
        else if (s == "--root") ok = text(a.root);
        else if (s == "--address") ok = text(a.address);
        else if (s == "--backup") ok = text(a.backup);
        else if (s == "--to") ok = text(a.backupTo);
        else if (s == "--upgrade") ok = text(a.upgradeName);
        else if (s == "--port") ok = num(i, a.port);
        else if (s == "--assist-port") ok = num(i, a.assistPort);
        else if (i == 1 && a.upgrade) continue;
        else ok = false;
        if (!ok) {
            a.error = "无效的参数：" + s;
            break;
        }
    }
    return a;
}

void SetUpLocale() {
    if (!std::setlocale(LC_ALL, "")) std::setlocale(LC_ALL, "C.UTF-8");
    const char* cs = nl_langinfo(CODESET);
    if (!cs || std::strcmp(cs, "UTF-8") != 0) {
        // File names are UTF-8 bytes; keep the character functions on UTF-8 too.
        if (std::setlocale(LC_CTYPE, "C.UTF-8")) ::setenv("LC_CTYPE", "C.UTF-8", 1);
    }
}

// SIGTERM/SIGINT/SIGHUP blocked in every thread and taken by one waiter.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);  // wakes the waiter at the end
    return set;
}

// After a stop signal the process ends within this time even when the engine's
// shutdown does not return (a lock a killed process left behind).
constexpr int kStopSeconds = 12;

void ArmStopDeadline() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(kStopSeconds));
        LogIt("停止没有在 " + std::to_string(kStopSeconds) + " 秒内完成（" + EngineDescription() +
              " 没有关闭），进程直接退出。");
        std::fflush(nullptr);
        std::_Exit(1);
    }).detach();
}

int ListProfiles() {
    const std::string file = TqxServerUtils::ProfileXMLFileName();
    if (!PathExists(file)) {
        std::cout << "没有账套定义文件：" << file << "\n";
        return 1;
    }
    std::vector<data::ConnectionDefinition> defs;
    try {
        defs = LoadConnectionsFile(file);
    } catch (const std::exception& e) {
        std::cout << e.what() << "\n";
        return 1;
    }
    for (const auto& d : defs) {
        if (IsReservedProfile(d.name)) continue;
        std::string db, user, pw;
        TqxServerUtils::Parse(d.connectionString, db, user, pw);
        std::cout << d.name << "\t" << db << (PathExists(db) ? "" : "\t(文件不存在)") << "\n";
    }
    return 0;
}

int Backup(const std::string& name, const std::optional<std::string>& to) {
    data::ConnectionManager cm;
    ServerObject().SetConnectionManager(&cm);
    ServerObject().GetProfileList().SetConnectionManager(&cm);
    ServerObject().GetProfileList().Load();
    std::string file;
    try {
        file = ServerObject().GetProfileManager().BackupProfile(name, !to, to.value_or(""));
    } catch (const std::exception& e) {
        std::cerr << "备份账套发生错误！" << e.what() << std::endl;
        cm.ClearPool();
        return 1;
    }
    cm.ClearPool();
    if (file.empty()) {
        std::cerr << "找不到账套定义：" << name << std::endl;
        return 1;
    }
    std::cout << "账套<" << name << ">备份成功完成！" << file << std::endl;
    return 0;
}

int Upgrade(const std::string& name) {
    data::ConnectionManager cm;
    ServerObject().SetConnectionManager(&cm);
    ServerObject().GetProfileList().SetConnectionManager(&cm);
    ServerObject().GetProfileList().Load();
    int code = 0;
    try {
        const std::string why = ServerObject().GetProfileManager().UpgradeProfile(name);
        if (why.empty()) {
            std::cout << "账套<" << name << ">升级成功完成！" << std::endl;
            for (const auto& line : ServerObject().GetProfileManager().LastUpgradeReport()) std::cout << line << std::endl;
        } else {
            std::cout << why << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        code = 1;
    }
    cm.ClearPool();
    return code;
}

// Root's control window where root stayed root (its install is root's alone): Qt and
// fontconfig load nothing from a folder another user may change. The variables that name
// other plug-in or font folders are dropped, the folders Qt looks in for plug-ins are
// judged (its own, and the program's folder but for the install's own folders, which hold
// no plug-ins), fontconfig gets root's font folders alone. Answers the log lines of what
// it did; refused gets why the window must not start ("" when it may).
std::vector<std::string> PrepareRootWindow(std::string* refused) {
    refused->clear();
    std::vector<std::string> notes = DropForeignFolderVariables("插件只从 Qt 的插件目录和程序所在的目录载入");
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        *refused = "以 root 运行不能继续：不能确定程序所在的目录（" + FileErrorText(ec.value()) + "）。";
        return notes;
    }
    const std::string qtPlugIns = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
    if (std::string why = UntrustedQtPlugInFolders(qtPlugIns, program.parent_path().string(), {"Config", "Data", "Template"});
        !why.empty()) {
        *refused = "以 root 运行不能继续：" + why;
        return notes;
    }
    const auto fonts = UseTrustedFontFolders("窗口不读取任何字体");
    notes.insert(notes.end(), fonts.begin(), fonts.end());
    return notes;
}

}  // namespace

int main(int argc, char** argv) {
    SetUpLocale();
    // Large blocks (requests, answers, their copies) come from the system and go back
    // to it when freed, so the memory the buffer limits count is the memory held; the
    // allocator would otherwise keep them in per-thread heaps after the first one.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // How much freed heap is kept for the next call: the remoting server's (keptHeap).
    {  // one descriptor per client connection: take what the system allows
        rlimit rl{};
        if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
            rl.rlim_cur = rl.rlim_max;
            setrlimit(RLIMIT_NOFILE, &rl);
        }
    }
    Args args = ParseArgs(argc, argv);
    if (!args.error.empty()) {
        std::cerr << args.error << "\n" << kUsage;
        return 2;
    }
    if (args.help) {
        std::cout << kUsage;
        return 0;
    }
    if (args.root) {
        std::string root = fs::absolute(*args.root).string();
        if (root.back() != '/') root += '/';
        SetServerProgramFolder(root);
    }
    {
        // Root on an install whose Data or Config, or a folder on the way to them, is the
        // service user's works as that user from here on: what that user wrote there can
        // steer it no further than the service, and what it makes is the service's. On
        // root's own install it works in the very folders it judged.
        std::string note;
        const std::string refused = WorkAsServiceUser(ServerProgramFolder(), {"Data", "Config"}, &note);
        if (!refused.empty()) {
            LogIt(refused);
            return 1;
        }
        if (!note.empty()) LogIt(note);
    }
    if (args.listProfiles) return ListProfiles();
    if (args.rightsTable) {
        // Building the registrations declares every operation's rights.
        try {
            TqxServiceFactories::Registrations();
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
        std::cout << OperationRightsMarkdown();
        return 0;
    }

    sigset_t stopSet = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);

    const bool window = !args.daemon && !args.upgrade && !args.backup && !args.upgradeName &&
                        (args.window || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"));
    std::unique_ptr<QApplication> app;
    // Qt takes none of the arguments (the program's own are read above; -platformpluginpath
    // and the like would load from elsewhere).
    int qtArgc = 1;
    if (window) {
        if (::geteuid() == 0) {
            std::string refused;
            for (const std::string& note : PrepareRootWindow(&refused)) LogIt(note);
            if (!refused.empty()) {
                LogIt(refused);
                return 1;
            }
        }
        app = std::make_unique<QApplication>(qtArgc, argv);
        QApplication::setApplicationName("qxServer");
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setWindowIcon(ServerIcon());
        LoadChineseTranslations();
    }
    // A start that cannot go on: logged, shown in window mode, exit code 1.
    // shown: what the window's box says instead of text (the log already has it).
    auto fail = [&](const std::string& text, const std::string& shown = {}) {
        LogIt(text);
        if (app) {
            std::thread([stopSet] {  // a stop signal ends the waiting box
                int sig = 0;
                sigwait(&stopSet, &sig);
                fb::EndProcess(1);
            }).detach();
            QMessageBox::critical(nullptr, "错误", QString::fromStdString(shown.empty() ? text : shown));
        }
        fb::EndProcess(1);
    };

    int code = 0;
    try {
        // FIREBIRD_LOCK from the environment wins
        fb::UseLockFolder(ServerObject().GetLockFolder(), ServerObject().LockFolderDistrust());
        TqxEngineCallLimit::BeginStartWatch(ServerObject().EngineTimeout);
        TqxSingleInstance instance(ServerProgramFolder());
        std::string why;
        switch (CheckServerEnvironment(instance, !args.upgrade && !args.upgradeName, &why)) {
            case TqxStartCheck::Run: break;
            case TqxStartCheck::OtherInstance:
                if (args.backup) std::cerr << "服务器正在运行，不能备份；请在控制窗口或客户端中备份。" << std::endl;
                if (args.upgrade || args.upgradeName)
                    std::cerr << "服务器正在运行，不能升级账套；请停止服务器后再升级，或在控制窗口中升级。" << std::endl;
                fb::EndProcess(args.backup || args.upgrade || args.upgradeName ? 1 : 0);
            case TqxStartCheck::Failed:
                fail("服务器不能启动，原因见上面的日志。", why.empty() ? std::string() : "服务器不能启动：" + why);
        }
        UpdateDemoProfileDefinition();
        if (args.backup) fb::EndProcess(Backup(*args.backup, args.backupTo));

        InitAppVersion();
        if (args.upgrade) fb::EndProcess(UpgradeDemoDatabase() ? 0 : 1);
        if (args.upgradeName) fb::EndProcess(Upgrade(*args.upgradeName));
        TServerDataModule::Options o;
        if (args.address) o.address = *args.address;
        o.port = args.port;
        o.assistPort = args.assistPort;

        auto dm = std::make_unique<TServerDataModule>(o);
        const std::vector<std::string> leftovers = CleanUpInterruptedWork();
        WarnWhenNoAccountSet();
        TqxEngineCallLimit::EndStartWatch();
        std::unique_ptr<TServerForm> form;
        std::thread signalThread;
        if (window) {
            instance.SetOnShow([] {
                LogIt("另一个实例请求显示服务器窗口。");
                PostServerMessage(WM_SERVER_SHOWWINDOW);
            });
            form = std::make_unique<TServerForm>(*dm);
            TServerForm* f = form.get();
            {
                std::lock_guard l(ServerObject());
                ServerObject().PostToMainForm = [f](int msg) {
                    QCoreApplication::postEvent(f, std::make_unique<QEvent>(static_cast<QEvent::Type>(msg)).release());
                };
            }
            signalThread = std::thread([stopSet, f] {
                int sig = 0;
                sigwait(&stopSet, &sig);
                if (sig == SIGUSR1) return;  // woken at the end
                LogIt(std::string("收到停止信号：") + strsignal(sig));
                ArmStopDeadline();
                QMetaObject::invokeMethod(f, [f] { f->StopBySignal(); }, Qt::QueuedConnection);
            });
            f->ShowAtStart();
            if (!leftovers.empty()) f->ShowStartReport(leftovers);
            code = app->exec();
        } else {
            instance.SetOnShow([] { LogIt("另一个实例请求显示服务器窗口（无窗口运行，忽略）。"); });
            dm->Activate();
            LogIt("qxServer 以无窗口方式运行，远程调用端口 " + std::to_string(dm->Port()) + "，辅助 HTTP 端口 " +
                  std::to_string(dm->AssistPort()) + "。按 Ctrl-C 或发送 SIGTERM 停止。");
            int sig = 0;
            sigwait(&stopSet, &sig);
            LogIt(std::string("收到停止信号：") + strsignal(sig));
            ArmStopDeadline();
        }
        {
            std::lock_guard l(ServerObject());
            ServerObject().PostToMainForm = nullptr;
        }
        if (signalThread.joinable()) {
            // The waiter may still wait: wake it with a signal it takes.
            pthread_kill(signalThread.native_handle(), SIGUSR1);
            signalThread.join();
        }
        form.reset();
        dm->Deactivate();
        dm.reset();
        app.reset();
        LogIt("qxServer 已停止。");
    } catch (const EConfigFileError& e) {
        const std::string moved = MoveBadFileAside(e.FileName());
        fail(std::string(e.what()) +
             (moved.empty() ? std::string() : "\n该文件已移到 " + moved + "，下次启动将使用默认设置；请修正后改回原名。"));
    } catch (const std::exception& e) {
        fail(std::string("服务器不能启动：") + e.what());
    }
    fb::EndProcess(code);
}
