/*
 * Runs a throwaway client in a temporary folder, starts real servers for it and drives its windows
 * with synthetic keys. A ClientSetup prepares folders, modules, main window and dialog recorder;
 * Init or LoginAsAdmin then starts the framework, and the destructor takes the process-wide
 * objects down again, so two setups must not live at once. The application object and the shared
 * server outlast single tests. Dialogs and modal windows are answered by installed callbacks that
 * point back into the test's own objects.
 */
#include "ClientTestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <thread>

#include "qxActions.h"
#include "qxApplication.h"
#include "qxBuildVersion.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientMessages.h"
#include "qxLogin.h"
#include "qxModules.h"
#include "qxClientPaths.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxDateTime.h"
#include "qxDBGridView.h"

namespace fs = std::filesystem;

namespace qx::test {

QApplication& App() {
    // Static because QApplication keeps a reference to argc and uses argv for as long as it lives,
    // and the application is not deleted here.
    static int argc = 1;
    static char name[] = "frameworkTests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new TqxApplication(argc, argv);
    return *app;
}

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Copies one level only, and from must hold no subfolders: copy_file throws on a directory.
void CopyClientConfig(const std::filesystem::path& client, const std::filesystem::path& from) {
    std::filesystem::create_directories(client / "Config");
    for (const auto& e : std::filesystem::directory_iterator(from))
        std::filesystem::copy_file(e.path(), client / "Config" / e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
}

bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it gets one try even with a zero timeout, and
    // one that comes true during the last pause still counts. The sleep keeps the wait from
    // spinning.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The comma expression in the initializer of server first runs prepare on the finished root, then
// yields root as the argument. This depends on root being declared before server, as members are
// built in that order. A server that does not come up is recorded as a test failure without
// throwing, so the object still exists.
RunningServer::RunningServer(const std::function<void(ServerRoot&)>& prepare)
    : root(), server(((prepare ? prepare(root) : void()), root)) {
    if (!server.WaitListening()) ADD_FAILURE() << "qxServer did not start:\n" << root.Log();
}

namespace {

std::unique_ptr<RunningServer>& Shared() {
    static std::unique_ptr<RunningServer> s;
    return s;
}

// Test programs end without exit handlers: the shared server stops with the tests.
class SharedServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { Shared().reset(); }
};

}  // namespace

RunningServer& SharedServer(const std::function<void(ServerRoot&)>& prepare) {
    // The first call's prepare shapes the server's root; later calls get the running server and
    // their prepare is ignored. gtest owns the environment registered here.
    if (!Shared()) {
        ::testing::AddGlobalTestEnvironment(new SharedServerEnvironment);
        Shared() = std::make_unique<RunningServer>(prepare);
    }
    return *Shared();
}

void AddStampedProfile(ServerRoot& root, const std::string& name, const std::string& file, const std::string& version,
                       const std::string& series) {
    const fs::path db = root.server / "Data" / file;
    fs::copy_file(root.server / "Data/Demo.QDB", db);
    {
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = db.string();
        att.Attach(p);
        fb::Transaction tr(att);
        tr.Start();
        // An update, not an insert: a key without a row in sysconfig stays absent.
        auto stamp = [&](const char* key, const std::string& value) {
            if (value.empty()) return;
            fb::Statement st(tr, "update sysconfig set curvalue = :V where name_ = :N");
            st.Set("V", Variant(value));
            st.Set("N", Variant(std::string(key)));
            st.Execute();
        };
        stamp("ProfileVersion", version);
        stamp("ProfileSeriesType", series);
        tr.Commit();
    }
    root.AddProfile(name, db);
}

ClientSetup::ClientSetup(int modules) : client(dir / "Client") {
    App();
    fs::create_directories(client);
    ::setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
    // Comes after XDG_CONFIG_HOME points into the temporary tree, so that configuration and key
    // files of a test stay out of the real user's folder.
    SetClientFolder(client.string());
    ResetClientLog();
    if (modules & System) fs::copy_file(QX_SYSTEM_MODULE, client / "qxSystem.so");
    if (modules & Bill) fs::copy_file(QX_BILL_MODULE, client / "qxBillActions.so");
    bars = new ui::BarManager(&window);
    bars->AddBar(ui::BarManager::kToolBar, QString::fromUtf8("工具栏"));
    bars->AddBar("barHistory", QString::fromUtf8("最近"));
    pages = new ui::PageControl(&window);
    window.setCentralWidget(pages);
    host.BarManager = bars;
    host.PageControl = pages;
    // The request is recorded before it is answered, so a test sees it even if answer throws.
    // Without answer, a box offering pbtYes and pbtNo gets pdrYes, and one with no buttons gets
    // pdrOk. The lambda captures this, so the destructor has to take the presenter away.
    SetDialogPresenter([this](const TqxDialogRequest& r) {
        dialogs.push_back(r);
        if (answer) return answer(r);
        switch (r.Buttons.empty() ? pbtOk : r.Buttons.front()) {
            case pbtYes: return pdrYes;
            case pbtNo: return pdrNo;
            case pbtCancel: return pdrCancel;
            case pbtExit: return pdrExit;
            default: return pdrOk;
        }
    });
}

ClientSetup::~ClientSetup() {
    // Process-wide objects go with the client, so the next one starts afresh.
    // The action registry outlives any client (module libraries stay loaded):
    // what this client's modules registered goes, with the windows it runs.
    if (TqxFramework::HasInstance()) {
        auto& actions = ActionRepository();
        std::vector<std::string> captions;
        // The names are copied out first, because unregistering could change the list while a loop
        // walks it.
        for (auto* d : actions.GetFullActionList()) captions.push_back(d->ActionName);
        for (const auto& c : captions) actions.UnRegisterAction(c);
    }
    DestroyClientMessageBroker();
    DestroyLoginObject();
    SetActionHistory(nullptr);
    TqxFramework::DestroyInstance();
    DestroyClientConfig();
    // The module table is process-wide too: flags left set would tell the next client that modules
    // it has not tried are loaded or failed.
    for (int i = 0; i < qxModuleLicense().GetModuleCount(); ++i) {
        qxModuleLicense().GetModule(i).SetLoaded(false);
        qxModuleLicense().GetModule(i).SetFailed(false);
    }
    SetDialogPresenter(nullptr);
}

void ClientSetup::WriteConfig(const std::string& server, int port, const std::string& profile, int assistPort,
                              int64_t userId) {
    fs::create_directories(client / "Config");
    WriteFile(client / "Config/qxClient.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><qxClient><CommonConfig><UserId>" + std::to_string(userId) +
                  "</UserId><Server>" + server + "</Server><Port>" + std::to_string(port) + "</Port><AssistPort>" +
                  std::to_string(assistPort) + "</AssistPort><ProfileName>" + profile +
                  "</ProfileName></CommonConfig></qxClient>");
}

TqxFramework& ClientSetup::Init() { return TqxFramework::InitFramework(host, 1, 1); }

// The config is written before Init so that the framework starts with this server and profile. A
// refused login is a nonfatal failure: modules and system data are loaded regardless, and the
// caller gets false.
bool ClientSetup::LoginAsAdmin(const ServerProcess& server, const std::string& profile, AfterLogin then) {
    WriteConfig("127.0.0.1", server.Port(), profile, server.AssistPort(), 0);
    Init();
    auto& login = LoginObject();
    login.LoginInfo().UserId = 0;
    login.LoginInfo().Password = "";
    std::string error;
    const bool ok = login.TryLogin(error);
    EXPECT_TRUE(ok) << error;
    ModuleManager().LoadSysModules();
    ClientObject().InitSysData();
    if (then & ShowWindow) window.show();
    // ShowWindow is 1 and LoadModules is 3, so LoadModules shows the window too. Both bits are
    // compared because 1 & 3 is 1, which would let ShowWindow alone load the modules.
    if ((then & LoadModules) == LoadModules) ModuleManager().LoadModules();
    return ok;
}

std::string ClientSetup::Log() const {
    const std::string f = ClientLogFileName();
    return fs::exists(f) ? ReadFile(f) : std::string();
}

std::vector<std::string> ClientSetup::Texts() const {
    std::vector<std::string> r;
    for (auto& d : dialogs) r.push_back(d.Text);
    return r;
}

bool ClientSetup::Said(const std::string& text) const {
    return std::any_of(dialogs.begin(), dialogs.end(), [&](const auto& d) { return d.Text == text; });
}

// The previous runner is kept for the destructor, so nested instances must end in reverse order.
// shown rises before body runs, so body already finds its own dialog counted.
ScriptedModals::ScriptedModals(TqxModalRunner body) {
    old_ = SetModalRunner([this, body = std::move(body)](QDialog& d) {
        ++shown;
        return body(d);
    });
}

ScriptedModals::~ScriptedModals() { SetModalRunner(old_); }

namespace {
void Activate(QWindow* window) {
    if (window->isActive()) return;
    window->requestActivate();
    QCoreApplication::processEvents();
}
}  // namespace

void Key(QWindow* window, Qt::Key key, Qt::KeyboardModifiers mods) {
    Activate(window);
    QTest::keyClick(window, key, mods);
    QCoreApplication::processEvents();
}

void Keys(QWindow* window, const std::string& text) {
    Activate(window);
    for (char ch : text) QTest::keyClick(window, ch);
    QCoreApplication::processEvents();
}

void PostKeys(QWindow* window, const std::string& text) {
    for (QChar ch : QString::fromStdString(text)) {
        // Letters and digits are offsets: 'c' becomes 'C', two past 'A', and gives Qt::Key_C; '7'
        // gives Qt::Key_7. The original character travels as the event's text, so case is kept
        // although no Shift is set.
        const int key = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A')
                        : ch.isDigit() ? Qt::Key_0 + (ch.unicode() - '0')
                        : ch == '-'    ? Qt::Key_Minus
                        : ch == '.'    ? Qt::Key_Period
                        : ch == '\r'   ? Qt::Key_Return
                                       : Qt::Key_unknown;
        // postEvent takes ownership and deletes the event after delivery, so press and release are
        // separate heap objects.
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(ch)));
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch)));
    }
}

LoopTurns::LoopTurns() {
    since_.start();
    timer_.setInterval(20);
    // restart gives the milliseconds since the last timeout and counts anew. An idle loop reads
    // about 20; after a handler that blocks for 300 ms, the next timeout records about 300.
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest = std::max(longest, since_.restart()); });
    timer_.start();
}

CommandMenuSeen PressF10(QWindow* window, const std::string& choose) {
    CommandMenuSeen seen;
    QTimer open;
    open.setInterval(5);
    // The menu may hold the F10 click until it closes, so it is read and answered from a timer
    // that fires in whatever event loop is turning.
    QObject::connect(&open, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != "CommandMenu") return;
        open.stop();
        seen.Shown = true;
        for (QAction* a : menu->actions()) {
            // The part after the tab is cut off first. In "保存(&S)" at is 2, so the caption is "保存"
            // and the letter, at index 4, is S.
            const QString text = a->text().section('\t', 0, 0);
            const int at = text.indexOf("(&");
            const std::string caption = (at < 0 ? text : text.left(at)).toStdString();
            seen.Captions.push_back(caption);
            if (at >= 0) seen.Letters[caption] = text.at(at + 2);
            seen.Enabled[caption] = a->isEnabled();
        }
        const auto letter = seen.Letters.find(choose);
        if (choose.empty() || letter == seen.Letters.end())
            QTest::keyClick(menu, Qt::Key_Escape);
        else
            QTest::keyClick(menu, letter->second.toLower().toLatin1());
    });
    open.start();
    Activate(window);
    QTest::keyClick(window, Qt::Key_F10);
    QCoreApplication::processEvents();
    open.stop();
    return seen;
}

QWindow* ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    WaitUntil([&window] { return window.isActiveWindow(); }, std::chrono::seconds(2));
    QCoreApplication::processEvents();
    return window.windowHandle();
}

std::unique_ptr<data::DataTable> SerialDetailTable() {
    auto t = std::make_unique<data::DataTable>("SEQUENCEDETAIL");
    for (const char* f : {"Id_", "GoodsId", "BillId", "BillDetailId", "StoreHouseId", "Batch_Id"})
        t->AddField(f, data::DataType::Int64);
    for (const char* f : {"cd_", "md_"}) t->AddField(f, data::DataType::DateTime);
    t->AddField("SequenceCode", data::DataType::String, 100);
    t->AddField("Remark", data::DataType::String, 255);
    t->AddField("IsNew", data::DataType::Integer);
    t->Open();
    return t;
}

std::string FocusName() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName().toStdString() + " (" + f->metaObject()->className() + ")" : "none";
}

GridFileCheck CompareSheetWithGrid(QTableView& grid, const workbook::Sheet& sheet) {
    GridFileCheck out;
    QAbstractItemModel* m = grid.model();
    std::vector<int> cols;
    // cols[i] is the model column behind sheet column i. With three columns dragged into the order
    // 2, 0, 1 and column 1 hidden, cols is {2, 0}.
    for (int v = 0; v < grid.horizontalHeader()->count(); ++v)
        if (const int c = grid.horizontalHeader()->logicalIndex(v); !grid.isColumnHidden(c)) cols.push_back(c);
    auto differ = [&](int row, size_t i, const std::string& shown, const std::string& written) {
        out.Differences += "row " + std::to_string(row + 1) + " column " +
                           m->headerData(cols[i], Qt::Horizontal).toString().toStdString() + ": the grid shows \"" + shown +
                           "\", the file holds \"" + written + "\"\n";
    };
    // Captions under a row of bands when the grid has them.
    int row = 0;
    for (int c : cols) row = m->headerData(c, Qt::Horizontal, ui::GridBandRole).isValid() ? 1 : row;
    for (size_t i = 0; i < cols.size(); ++i)
        if (sheet.CellText(row, static_cast<int>(i)) != m->headerData(cols[i], Qt::Horizontal).toString().toStdString())
            differ(row, i, m->headerData(cols[i], Qt::Horizontal).toString().toStdString(),
                   sheet.CellText(row, static_cast<int>(i)));
    ++row;
    for (int r = 0; r < m->rowCount(); ++r) {
        // A hidden row skips the ++row below as well: r counts model rows, row counts sheet rows.
        if (grid.isRowHidden(r)) continue;
        for (size_t i = 0; i < cols.size(); ++i) {
            const std::string shown = m->data(m->index(r, cols[i]), Qt::DisplayRole).toString().trimmed().toStdString();
            const Variant& cell = sheet.Cell(row, static_cast<int>(i));
            std::string written = sheet.CellText(row, static_cast<int>(i));
            if (auto* d = cell.Get<TDateTime>()) {
                ++out.Dates;
                // The day as the grid shows it, with its time (to the minute or the second) when it shows one.
                const auto colons = std::count(shown.begin(), shown.end(), ':');
                written = FormatDateTime(colons == 0 ? "yyyy-mm-dd" : colons == 1 ? "yyyy-mm-dd hh:nn" : "yyyy-mm-dd hh:nn:ss", *d);
                std::string day = shown;
                std::replace(day.begin(), day.end(), '/', '-');
                if (day.substr(0, written.size()) != written) differ(row, i, shown, written);
            } else if (auto* n = cell.Get<double>()) {
                ++out.Numbers;
                // Written with the decimals the grid shows, the figure reads the same.
                std::string plain = shown;
                // "1,234.50" becomes "1234.50"; the dot is at 4 of 7 characters, so places is 2.
                std::erase(plain, ',');
                const size_t dot = plain.find('.');
                const size_t places = dot == std::string::npos ? 0 : plain.size() - dot - 1;
                written = FormatFloat(places ? "0." + std::string(places, '0') : "0", *n);
                // Text and value must both agree: a cell of 1234.504 prints as 1234.50 yet is not
                // the 1234.5 the grid shows. Text that is no number falls back to *n + 1 and
                // counts as a difference.
                if (written != plain || TryStrToFloat(plain).value_or(*n + 1) != *n) differ(row, i, shown, written);
            } else if (sheet.CellEmpty(row, static_cast<int>(i))) {
                ++out.Empty;
                if (!shown.empty()) differ(row, i, shown, "");
            } else {
                ++out.Texts;
                if (written != shown) differ(row, i, shown, written);
            }
        }
        ++row;
    }
    return out;
}

}  // namespace qx::test
