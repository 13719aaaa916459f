// A client as the tests drive it: a temporary client folder with the wanted
// modules, the user's config folder inside the same temporary tree, a main
// window with two tool bars and a page control, the host, the dialogs recorded
// (and answered by a script), and helpers to start a real server and wait.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qxBars.h"
#include "qxBaseInfoEditor.h"
#include "qxClientModuleManager.h"
#include "qxClientUtils.h"
#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxProgressBar.h"
#include "qxServerTestRoot.h"
#include "qxTestSupport.h"
#include "qxWorkbook.h"

class QTableView;
class QWindow;

namespace qx::test {

// The process's application object (offscreen), made once.
QApplication& App();

// Runs the event loop until cond holds or the time is up; answers cond.
bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The standard output of a shell command (pdftotext and the like).
std::string Shell(const std::string& command);

// Copies the client's shipped report files (QX_CLIENT_CONFIG) into its Config folder.
void CopyClientConfig(const std::filesystem::path& client, const std::filesystem::path& from);

// A running server on a temporary root.
struct RunningServer {
    ServerRoot root;
    ServerProcess server;
    // prepare runs on the root before the server starts.
    explicit RunningServer(const std::function<void(ServerRoot&)>& prepare = {});
};

// One server for all the tests of a program: started on first use (prepare runs then)
// and stopped when the program's tests are torn down.
RunningServer& SharedServer(const std::function<void(ServerRoot&)>& prepare = {});

// Adds an account set named name over a copy of the demo database whose version
// and series are stamped (empty: left as they are).
void AddStampedProfile(ServerRoot& root, const std::string& name, const std::string& file, const std::string& version,
                       const std::string& series);

struct ClientSetup {
    enum Modules { None = 0, System = 1, Bill = 2, Both = 3 };
    explicit ClientSetup(int modules = Both);
    ~ClientSetup();

    struct AppFirst {
        AppFirst() { App(); }
    } appFirst;  // the application exists before any widget
    TempDir dir;
    std::filesystem::path client;
    QMainWindow window;
    ui::BarManager* bars;
    ui::PageControl* pages;
    TqxClientModuleManager host;
    std::vector<TqxDialogRequest> dialogs;
    // Answers each dialog; the first button when unset.
    std::function<TqxDialogResult(const TqxDialogRequest&)> answer;

    // Writes Config/qxClient.xml with the login data.
    void WriteConfig(const std::string& server, int port, const std::string& profile, int assistPort = 7796,
                     int64_t userId = -1);
    TqxFramework& Init();
    // What LoginAsAdmin does after the system modules and data are loaded.
    enum AfterLogin { SystemOnly = 0, ShowWindow = 1, LoadModules = 3 };
    // Writes the config for the account set profile on server, starts the
    // framework, logs in as the administrator (user 0, empty password), loads
    // the system modules and data, then shows the window and loads the other
    // modules as then asks. Answers whether the login succeeded.
    bool LoginAsAdmin(const ServerProcess& server, const std::string& profile, AfterLogin then = LoadModules);
    std::string Log() const;
    // Texts of the dialogs shown so far.
    std::vector<std::string> Texts() const;
    // Whether a dialog shown so far said exactly text.
    bool Said(const std::string& text) const;
};

// A quick export's sheet against the grid it came from: the visible columns in
// view order under their captions (under the bands' row when there are bands),
// every shown row, each cell as the
// grid shows it (a text its display text, a number the value the text shows
// with its decimals, a date the day and time shown). Differences lists one line
// a cell (empty when none); the counts say how the cells were written.
struct GridFileCheck {
    std::string Differences;
    int Numbers = 0, Dates = 0, Texts = 0, Empty = 0;
};
GridFileCheck CompareSheetWithGrid(QTableView& grid, const workbook::Sheet& sheet);

// While it lives, modal dialogs run body instead of their event loop; shown
// counts them.
struct ScriptedModals {
    explicit ScriptedModals(TqxModalRunner body);
    ~ScriptedModals();
    ScriptedModals(const ScriptedModals&) = delete;
    ScriptedModals& operator=(const ScriptedModals&) = delete;
    int shown = 0;

private:
    TqxModalRunner old_;
};

// The command menu as F10 on a window opens it (the key sent to the window, made
// active first, as a keyboard sends it): its entries, each caption without its letter, with the
// access letter and whether it is enabled; then the letter of choose is pressed
// in it (Esc when choose is empty or not listed) and the command runs before
// PressF10 returns.
struct CommandMenuSeen {
    bool Shown = false;
    std::vector<std::string> Captions;  // in the menu's order
    std::map<std::string, QChar> Letters;
    std::map<std::string, bool> Enabled;
};
CommandMenuSeen PressF10(QWindow* window, const std::string& choose = {});

// A key pressed and released at a window as a keyboard sends it (the window made
// active first, as the window manager does when a dialog went), and a text's
// keys one after the other; the events they cause are handled before they return.
void Key(QWindow* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
void Keys(QWindow* window, const std::string& text);
// A text's keys queued at a window at once, as a scanner sends them (letters, digits,
// '-', '.', and "\r" for Return): handled once the event loop turns.
void PostKeys(QWindow* window, const std::string& text);

// The longest time in ms the event loop did not turn while it lives (a 20 ms timer's gaps).
struct LoopTurns {
    LoopTurns();
    qint64 longest = 0;

private:
    QElapsedTimer since_;
    QTimer timer_;
};

// The focused widget's name and class, for messages ("none" without one).
std::string FocusName();

// A window shown and active, as a modal loop shows a dialog (for a body of
// ScriptedModals too); its window for Key and Keys.
QWindow* ShowActive(QWidget& window);

// An open, empty table of a bill line's serial numbers (SEQUENCEDETAIL's fields).
std::unique_ptr<data::DataTable> SerialDetailTable();

// The titles the progress windows show, as they show.
struct ProgressTitles : QObject {
    std::vector<std::string> seen;
    ProgressTitles() {
        for (TqxProgressBar* p : {&ProgressBarObject(), &SimpleProgressBarObject()}) p->Window()->installEventFilter(this);
    }
    ~ProgressTitles() override {
        for (TqxProgressBar* p : {&ProgressBarObject(), &SimpleProgressBarObject()}) p->Window()->removeEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) seen.push_back(static_cast<TfmqxProgressBar*>(o)->Title().toStdString());
        return false;
    }
};

}  // namespace qx::test
