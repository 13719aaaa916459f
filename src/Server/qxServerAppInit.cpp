/*
 * Carries out the steps around a server start, with CheckServerEnvironment as the gate. It
 * prepares the engine's lock folder, asks for the engine, takes the single-instance lock and then
 * opens the demo database, so a second start ends before it touches that file. TqxSingleInstance
 * holds its state in four descriptors and one thread: Acquire fills them, listen serves requests
 * to show the window, and the destructor wakes and joins the thread before it closes them. The
 * other functions edit the account-set definitions, upgrade the demo, set unreadable files aside
 * and report leftovers of interrupted work, mostly by log lines.
 */
#include "qxServerAppInit.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include <pugixml.hpp>

#include "qxBuildVersion.h"
#include "qxConnectionManager.h"
#include "qxEngineCallLimit.h"
#include "qxFbAttachment.h"
#include "qxFbLockFolder.h"
#include "qxFormat.h"
#include "qxOwnFiles.h"
#include "qxProfileFile.h"
#include "qxServerClasses.h"
#include "qxServerUtils.h"
#include "qxServiceUser.h"
#include "qxService_Impl.h"
#include "qxStringList.h"
#include "qxText.h"
#include "qxToolObjs.h"
#include "qxVersions.h"

namespace fs = std::filesystem;

namespace qx {

// Loads the whole file into a tree, edits it in memory and saves the complete text again. Each
// early return comes before the save, so a file that cannot be read or parsed stays as it is.
void UpdateDemoProfileDefinition() {
    // Config is the service user's: read without following a link, written afresh.
    std::string name, why;
    TFolderHandle config = FolderOf(TqxServerUtils::ProfileXMLFileName(), &name, &why);
    if (!config) return;
    const auto text = config.Read(name, true, &why);
    if (!text) return;  // missing, or refused when the list is loaded (which names why)
    pugi::xml_document doc;
    // parse_declaration keeps the XML declaration as a node; pugixml drops it by default, and the
    // first_child test further down relies on finding it.
    if (!doc.load_buffer(text->data(), text->size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8))
        return;
    pugi::xml_node root = doc.document_element();
    pugi::xml_node defs = root.child("Definitions");
    if (!defs) return;
    // Walks from last to first and fetches the previous sibling before a removal, because a
    // removed node can no longer lead to its neighbours. Duplicates of the demo entry all go in
    // one pass.
    for (pugi::xml_node n = defs.last_child(); n;) {
        pugi::xml_node prev = n.previous_sibling();
        const std::string defName = n.child("Name").text().as_string();
        if (!text::SameText(defName, "Orvex") && text::SameText(defName, kDemoProfileName)) defs.remove_child(n);
        n = prev;
    }
    pugi::xml_node d = defs.append_child("Definition");
    d.append_child("Name").text() = kDemoProfileName;
    d.append_child("ConnectionString").text() = TqxDemoDBCreator::DemoConnectionString().c_str();
    d.append_child("Default").text() = "false";
    d.append_child("Description").text() = "";
    d.append_child("ConnectionType").text() = "";
    pugi::xml_node decl = doc.first_child();
    // The declaration has to be the first node, so one is put in front when the file began without
    // it.
    if (decl.type() != pugi::node_declaration) decl = doc.prepend_child(pugi::node_declaration);
    // append_attribute does not replace an attribute of the same name. Without the two removals a
    // file that already had them would end up with version and encoding twice. Adding them afresh
    // also puts version before encoding, the order XML demands.
    decl.remove_attribute("version");
    decl.remove_attribute("encoding");
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    SaveConfigText(config, name, out.str(), "账套定义文件");
}

void InitAppVersion() {
    TqxAppVersion::InitializeVersion(1, 1);
    TStringList empty;
    TqxAppVersion::InitCustomizeVersion(&empty);
}

// Only an exception counts as a failure. A text returned by UpgradeProfileFile is logged in place
// of the success message, and the answer is still true.
bool UpgradeDemoDatabase() {
    const std::string db = ServerProgramFolder() + "Data/Demo.QDB";
    try {
        const std::string why = ServerObject().GetProfileManager().UpgradeProfileFile(db);
        LogIt(why.empty() ? "演示账套升级成功完成！" : why);
        return true;
    } catch (const std::exception& e) {
        LogIt(std::string("升级演示账套失败！") + e.what());
        return false;
    }
}

bool IsUpgradeCommand(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "/u") == 0; }

// ---- single instance ----

namespace {

// An abstract local socket named after the program folder (no file, no length limit).
sockaddr_un ShowAddress(const std::string& folder, socklen_t& len) {
    // Zero-filled, so sun_path[0] stays a NUL byte; that leading NUL is what makes a Linux socket
    // address abstract. The name is copied in from index 1.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::error_code ec;
    // The resolved path is hashed, so a start through a symbolic link or a path with ".." reaches
    // the same socket name as a direct one. When it cannot be resolved, the folder is used as
    // given.
    std::string key = fs::weakly_canonical(folder, ec).string();
    if (ec) key = folder;
    const std::string name = "qxServer-" + std::to_string(std::hash<std::string>{}(key));
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    // Every byte within the length belongs to an abstract name, so the unused tail of sun_path
    // must not be counted. With a hash of 20 digits the name has 9 + 20 = 29 characters and the
    // length is 2 + 1 + 29 = 32.
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return a;
}

}  // namespace

TqxSingleInstance::TqxSingleInstance(std::string folder) : folder_(std::move(folder)) {}

TqxSingleInstance::~TqxSingleInstance() {
    // The thread exists only after a complete Acquire. One byte in the pipe ends its endless poll,
    // and the join comes before the closing so that it cannot poll a descriptor that is already
    // closed.
    if (thread_.joinable()) {
        char c = 1;
        if (::write(wakeFd_[1], &c, 1) < 0) {}
        thread_.join();
    }
    // lockFd_ stands last on purpose of order: closing it releases the flock, and by then the
    // socket name is free for the next holder to bind. The lock file itself stays on disk.
    for (int fd : {listenFd_, wakeFd_[0], wakeFd_[1], lockFd_})
        if (fd >= 0) ::close(fd);
}

// In the data folder: the program folder may be read-only (the service).
std::string TqxSingleInstance::LockFileName() const { return (fs::path(folder_) / "Data/qxServer.lock").string(); }

// The listening thread reads onShow_ without a lock, so this has to be called before Acquire
// starts that thread.
void TqxSingleInstance::SetOnShow(std::function<void()> onShow) { onShow_ = std::move(onShow); }

// Goes through three stages: open or create the lock file, try the flock, then either signal the
// running instance or set up the socket for later starts. Trouble with the file throws; false is
// kept for a lock held elsewhere.
bool TqxSingleInstance::Acquire() {
    // The data folder is the service user's: the lock is never opened through a link,
    // nor anything but a regular file with one name; a lock of another user (the
    // service's, for a command run as root) is locked but not written.
    std::string name, why;
    TFolderHandle data = FolderOf(LockFileName(), &name, &why);
    if (!data) throw Exception("不能打开锁文件：" + LockFileName() + "：" + why);
    bool own = true;
    // Opening and creating are two steps, and another start may create the file between them.
    // O_EXCL then fails with EEXIST, and the next round opens the file the other one made. An
    // empty why after a failed open means that the file is missing.
    for (int attempt = 0; lockFd_ < 0 && attempt < 3; ++attempt) {
        lockFd_ = data.OpenExisting(name, O_RDWR, true, &why);
        if (lockFd_ >= 0) {
            struct stat st {};
            // Decides only whether the process id is written below; the flock is taken in both
            // cases. A file created in this loop keeps own at true.
            own = ::fstat(lockFd_, &st) == 0 && st.st_uid == ::geteuid();
        } else if (why.empty()) {
            lockFd_ = ::openat(data.Fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (lockFd_ < 0 && errno != EEXIST)
                throw Exception("不能打开锁文件：" + LockFileName() + "：" + FileErrorText(errno));
        } else {
            throw Exception("单实例锁文件 " + LockFileName() + " 不能使用：" + why + "。请检查后删除这个文件。");
        }
    }
    if (lockFd_ < 0) throw Exception("不能打开锁文件：" + LockFileName() + "：" + FileErrorText(EEXIST));
    socklen_t len = 0;
    sockaddr_un addr = ShowAddress(folder_, len);
    // LOCK_NB answers at once instead of waiting for the holder. The kernel drops the lock when
    // the holder ends, even after a crash, so a leftover file does not block the next start.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        // Another instance: ask it to show itself.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
                const char msg[] = "show\n";
                // Sends 5 bytes, without the closing NUL. A failed connect or write changes
                // nothing, since the answer is false either way.
                if (::write(fd, msg, sizeof msg - 1) < 0) {}
            }
            ::close(fd);
        }
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, because a shorter id would leave the tail of the old one: "99" written over
    // "12345" would read as 99, a line break and "45".
    if (own && ::ftruncate(lockFd_, 0) == 0 && ::write(lockFd_, pid.data(), pid.size()) < 0) {}
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The lock is already held here, so a failure of the socket or pipe is logged and the start
    // goes on; later starts are then still turned away but cannot bring up the window.
    if (listenFd_ >= 0 && ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
        ::listen(listenFd_, 8) == 0 && ::pipe2(wakeFd_, O_CLOEXEC) == 0) {
        thread_ = std::thread([this] { listen(); });
    } else {
        LogIt(std::string("不能建立显示窗口的本地端点：") + std::strerror(errno));
    }
    return true;
}

void TqxSingleInstance::listen() {
    for (;;) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is looked at before the socket, so the destructor is not kept waiting by
        // another client in the queue.
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        pollfd r{c, POLLIN, 0};
        char buf[16] = {};
        // A client that connects and stays silent holds up the loop for at most one second.
        // Reading one byte less than the buffer leaves a terminating zero.
        ssize_t n = ::poll(&r, 1, 1000) > 0 ? ::read(c, buf, sizeof buf - 1) : 0;
        ::close(c);
        // Runs on this listening thread, so the callback must hand over anything that belongs to
        // the window's thread.
        if (n > 0 && std::strncmp(buf, "show", 4) == 0 && onShow_) onShow_();
    }
}

TqxStartCheck CheckServerEnvironment(TqxSingleInstance& instance, bool probeDemo, std::string* failure) {
    // One exit for the failures found here: the text goes to the log and, when asked for, to the
    // caller.
    auto failed = [&](const std::string& text) {
        LogIt(text);
        if (failure) *failure = text;
        return TqxStartCheck::Failed;
    };
    bool installed = false;
    std::string lockProblem;
    {
        // The limit lives for this block, covering the folder preparation and the version query.
        // With a lock folder problem the engine is not asked at all, and that problem is reported
        // ahead of a missing engine.
        TqxEngineCallLimit limit("引擎检查（向服务管理器查询引擎版本）");
        fb::PrepareLockFolder();
        lockProblem = fb::LockFolderProblem();
        if (lockProblem.empty()) installed = TqxServerDBUtils::FirebirdInstalled();
    }
    const std::string folder = fb::LockFolder();
    if (!lockProblem.empty())
        return failed("数据库引擎的锁目录 " + folder + " 不能使用：" + lockProblem +
                      "，系统不能运行！请在 Config/qxServer.xml 的 LockFolder 中指定属于运行本程序的用户、只有它能写入的目录（环境变量 FIREBIRD_LOCK 优先），或以服务的用户运行本程序。");
    if (!installed) return failed("数据库服务没有安装，系统不能运行！（" + EngineDescription() + "）");
    LogIt("数据库引擎：" + EngineDescription());
    if (int stale = fb::StaleLockFilesRemoved())
        LogIt("锁目录 " + folder + " 中异常结束的进程留下的 " + std::to_string(stale) + " 个引擎文件已清除。");
    if (const std::string users = fb::LockFolderUsers(); !users.empty())
        LogIt("锁目录 " + folder + " 中的引擎文件正由" + users + "使用，没有清除。");
    if (!fb::LockFolderAdopted())
        LogIt("锁目录 " + folder + " 不是本系统建立的，其中原有其他文件：其中的文件不会被清除。");
    if (!instance.Acquire()) return TqxStartCheck::OtherInstance;
    if (!probeDemo) return TqxStartCheck::Run;
    // After the lock: the embedded engine gives a database file to one process.
    const std::string demo = ServerProgramFolder() + "Data/Demo.QDB";
    // Looked at before attaching, so that a missing file and an inaccessible one get their own
    // warnings. Both let the server run for the other account sets.
    if (struct stat st {}; ::stat(demo.c_str(), &st) != 0) {
        LogIt("警告：演示账套数据库 " + demo +
              (errno == ENOENT ? std::string(" 不存在") : " 不能访问（" + FileErrorText(errno) + "）") +
              "，演示账套不能使用。");
        return TqxStartCheck::Run;
    }
    // The probe's attachment stays while the functions are checked (its destructor
    // detaches): the engine opens the file once, not once per attachment.
    fb::Attachment att;
    try {
        TqxEngineCallLimit limit("演示账套 " + demo + " 的首次连接");
        fb::ConnectionParams p;
        p.database = demo;
        att.Attach(p);
    } catch (const std::exception& e) {
        LogIt("警告：演示账套数据库 " + demo + " 无法打开，演示账套不能使用：" + e.what());
        return TqxStartCheck::Run;
    }
    // This Failed does not pass through the lambda above, so the caller's failure text stays as it
    // was.
    return TqxServerDBUtils::CheckUDF(demo) ? TqxStartCheck::Run : TqxStartCheck::Failed;
}

std::string MoveBadFileAside(const std::string& fileName) {
    std::error_code ec;
    if (!fs::exists(fileName, ec)) return {};
    std::string target = fileName + ".bad-" + FormatDateTime("yyyymmdd-hhnnss", Now());
    // Two files set aside within the same second would share a name; the later ones get "-1", "-2"
    // and so on until a free name is found.
    for (int i = 1; fs::exists(target, ec); ++i) target = fileName + ".bad-" + FormatDateTime("yyyymmdd-hhnnss", Now()) + "-" + std::to_string(i);
    fs::rename(fileName, target, ec);
    // A failed rename answers the same empty string as a missing file, so the caller cannot tell
    // the two apart.
    return ec ? std::string() : target;
}

void WarnWhenNoAccountSet() {
    if (!ServerObject().GetProfileList().ProfileNames(false).empty()) return;
    const std::string file = TqxServerUtils::ProfileXMLFileName();
    std::error_code ec;
    LogIt("警告：服务器没有可用的账套（" + file + (fs::exists(file, ec) ? " 中没有账套定义" : " 不存在") +
          "），客户端不能登录。请在控制窗口中新建或附加账套，或把修正后的账套列表文件放回原处。");
}

std::vector<std::string> CleanUpInterruptedWork() {
    std::vector<std::string> lines;
    if (std::string menu = FinishMenuFileWrite(); !menu.empty()) lines.push_back(menu);
    // An exception here becomes one more line, so the menu line found before it is still logged
    // and returned.
    try {
        auto more = ServerObject().GetProfileManager().CleanUpInterrupted();
        lines.insert(lines.end(), more.begin(), more.end());
    } catch (const std::exception& e) {
        lines.push_back(std::string("检查中断的备份和恢复失败：") + e.what());
    }
    // The names come from folders the service user writes: no line of theirs is forged.
    for (auto& l : lines) {
        // Changed through the reference, so the log and the returned lines for the window show the
        // same printable text.
        l = PrintableName(l);
        LogIt(l);
    }
    return lines;
}

}  // namespace qx
