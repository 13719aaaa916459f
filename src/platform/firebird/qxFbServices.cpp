#include "qxFbServices.h"

#include <fcntl.h>
#include <ibase.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <mutex>
#include <filesystem>
#include <system_error>

#include "qxFbApi.h"
#include "qxOwnFiles.h"

namespace qx::fb {

using namespace Firebird;
using detail::Status;
using detail::Xpb;
namespace fs = std::filesystem;

namespace {

// The engine's backup tool asks for the next volume on the process's standard
// input when a backup file ends early ("Press return to reopen that file"), even
// inside a service. While any service action of this process runs, standard
// input is /dev/null, so that question ends the action with an error at once.
class StandardInputDetached {
public:
    StandardInputDetached() {
        std::lock_guard<std::mutex> l(mu_);
        if (users_++ > 0) return;
        saved_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);  // -1 when there was none
        int nul = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nul >= 0) {
            ::dup2(nul, STDIN_FILENO);
            ::close(nul);
        }
    }
    ~StandardInputDetached() {
        std::lock_guard<std::mutex> l(mu_);
        if (--users_ > 0) return;
        if (saved_ >= 0) {
            ::dup2(saved_, STDIN_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        std::clearerr(stdin);  // the tool's read met the end of /dev/null
    }
    StandardInputDetached(const StandardInputDetached&) = delete;
    StandardInputDetached& operator=(const StandardInputDetached&) = delete;

private:
    static inline std::mutex mu_;
    static inline int users_ = 0;
    static inline int saved_ = -1;
};

// The services manager of the server ("" : this machine's embedded engine alone, see
// EmbeddedOnly), attached for the life of the object; detached by the destructor.
class ServiceManager {
public:
    ServiceManager(const ConnectionParams& db, const std::string& server, const std::string& context) {
        Xpb attach(IXpbBuilder::SPB_ATTACH);
        // The service name and the file names of the actions started on this service
        // are UTF-8, whatever the process's locale is.
        attach.Tag(isc_spb_utf8_filename);
        if (!db.user.empty()) attach.Str(isc_spb_user_name, db.user);
        if (!db.password.empty()) attach.Str(isc_spb_password, db.password);
        if (server.empty()) attach.Str(isc_spb_config, detail::kEmbeddedProviders);
        const std::string name = server.empty() ? "service_mgr" : server + ":service_mgr";
        Status st;
        svc_ = detail::Provider()->attachServiceManager(st.get(), name.c_str(), attach.Length(), attach.Buffer());
        st.Check(context);
    }
    ~ServiceManager() {
        Status st;
        svc_->detach(st.get());
        if (st.Failed()) svc_->release();
    }
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;
    IService* operator->() const { return svc_; }

private:
    IService* svc_ = nullptr;
};

// Attaches to the services manager of the server (or the embedded engine), starts
// one action and waits for its end. Returns the action's output lines (verbose
// actions); throws FbError with the action's errors.
std::string RunService(const ConnectionParams& db, const std::string& server, Xpb& action,
                       const std::string& context) {
    StandardInputDetached noQuestions;
    ServiceManager svc(db, server, context);
    Status st;
    svc->start(st.get(), action.Length(), action.Buffer());
    st.Check(context);
    const unsigned char items[] = {isc_info_svc_line};
    unsigned char out[8192];
    std::string log;
    for (;;) {
        svc->query(st.get(), 0, nullptr, sizeof items, items, sizeof out, out);
        st.Check(context);
        if (out[0] != isc_info_svc_line) break;
        unsigned len = std::min<unsigned>(static_cast<unsigned>(isc_portable_integer(out + 1, 2)), sizeof out - 4);
        if (len == 0) {
            // An empty answer ends the output only when the action has finished; a
            // busy engine may answer "no line yet" while the action still runs.
            const unsigned char next = out[3];
            if (next != isc_info_data_not_ready && next != isc_info_svc_timeout) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        log.append(reinterpret_cast<const char*>(out + 3), len);
        log.push_back('\n');
    }
    return log;
}

std::string TempNameBeside(const std::string& path, const char* suffix) {
    return path + suffix;
}

}  // namespace

DatabaseLocation SplitDatabase(const std::string& database) {
    size_t colon = database.find(':');
    if (colon == std::string::npos || colon <= 1) return {"", database};
    std::string server = database.substr(0, colon);
    if (server.find('\\') != std::string::npos) return {"", database};
    return {server, database.substr(colon + 1)};
}

std::string EngineVersion(const std::string& server) {
    const std::string context = "数据库引擎没有应答：" + (server.empty() ? std::string("嵌入式 Firebird 引擎") : server);
    ServiceManager svc(ConnectionParams{}, server, context);
    const unsigned char items[] = {isc_info_svc_server_version};
    unsigned char out[512] = {};
    Status st;
    svc->query(st.get(), 0, nullptr, sizeof items, items, sizeof out, out);
    st.Check(context);
    if (out[0] != isc_info_svc_server_version) throw FbError(context + "（没有答出版本）");
    const unsigned len = std::min<unsigned>(static_cast<unsigned>(isc_portable_integer(out + 1, 2)), sizeof out - 3);
    return std::string(reinterpret_cast<const char*>(out + 3), len);
}

void Backup(const ConnectionParams& db, const std::string& backupFile,
            const std::function<void(const std::string&)>& started) {
    DatabaseLocation loc = SplitDatabase(db.database);
    const std::string context = "备份数据库失败：" + db.database;
    if (!loc.server.empty()) {  // the server writes the file, as its own user
        Xpb action(IXpbBuilder::SPB_START);
        action.Tag(isc_action_svc_backup).Str(isc_spb_dbname, loc.path).Str(isc_spb_bkp_file, backupFile);
        RunService(db, loc.server, action, context);
        return;
    }
    // The folder may be another user's: the engine writes into a new folder only this
    // process's user may enter, reached through its descriptor.
    std::string name, why;
    TFolderHandle folder = FolderOf(backupFile, &name, &why);
    if (!folder) throw FbError(context + "\n无法写入备份文件：" + backupFile + "：" + why);
    TFolderHandle work = folder.MakePrivate(kBackupWorkFolderPrefix, &why);
    if (!work) throw FbError(context + "\n无法写入备份文件：" + backupFile + "：" + why);
    const std::string workName = fs::path(work.Path()).filename().string(), part = name + ".part";
    struct Cleanup {
        const TFolderHandle& folder;
        const TFolderHandle& work;
        const std::string& workName;
        const std::string& part;
        ~Cleanup() {
            ::unlinkat(work.Fd(), part.c_str(), 0);
            folder.RemoveEmptyFolder(workName);
        }
    } cleanup{folder, work, workName, part};
    if (started) started(work.PathOf(part));
    Xpb action(IXpbBuilder::SPB_START);
    action.Tag(isc_action_svc_backup)
        .Str(isc_spb_dbname, loc.path)
        .Str(isc_spb_bkp_file, "/proc/self/fd/" + std::to_string(work.Fd()) + "/" + part);
    RunService(db, loc.server, action, context);
    // The database's mode, never wider than the engine made the file.
    struct stat written {}, database {};
    const int fd = work.OpenExisting(part, O_RDONLY, false, &why);
    if (fd < 0 || ::fstat(fd, &written) != 0) {
        if (fd >= 0) ::close(fd);
        throw FbError(context + "\n无法写入备份文件：" + backupFile + "：" + why);
    }
    if (::stat(loc.path.c_str(), &database) == 0) ::fchmod(fd, written.st_mode & database.st_mode & 0777);
    ::close(fd);
    if (int err = work.Rename(part, folder, name))
        throw FbError(context + "\n无法写入备份文件：" + backupFile + "：" + FileErrorText(err));
    folder.Sync();
}

void Restore(const std::string& backupFile, const ConnectionParams& db, RestoreMode mode, int pageSize) {
    DatabaseLocation loc = SplitDatabase(db.database);
    bool local = loc.server.empty();
    const std::string failed = "恢复数据库失败：" + db.database;
    std::error_code ec;
    if (local) {
        if (!fs::is_regular_file(backupFile, ec)) throw FbError(failed + "\n备份文件不存在：" + backupFile);
        if (mode == RestoreMode::Create && fs::exists(loc.path, ec))
            throw FbError(failed + "\n数据库文件已存在：" + loc.path);
    }
    // Restore into a fresh file first; the target is touched only after success.
    std::string temp = TempNameBeside(loc.path, ".restoring");
    if (local) fs::remove(temp, ec);
    auto restoreInto = [&](const std::string& path, bool replace) {
        Xpb action(IXpbBuilder::SPB_START);
        action.Tag(isc_action_svc_restore)
            .Str(isc_spb_bkp_file, backupFile)
            .Str(isc_spb_dbname, path)
            .Int(isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create)
            .Int(isc_spb_res_page_size, pageSize)
            .Tag(isc_spb_verbose);
        const std::string context = failed + "\n备份文件已损坏或不是有效的备份文件：" + backupFile;
        std::string log = RunService(db, loc.server, action, context);
        // A truncated backup can end the action without an error; only a restore
        // that reached its last step counts.
        if (log.find("finishing, closing, and going home") == std::string::npos)
            throw FbError(context + "\n恢复未完成");
    };
    try {
        restoreInto(temp, false);
    } catch (...) {
        if (local) {
            fs::remove(temp, ec);
        } else {
            try {
                ConnectionParams p = db;
                p.database = loc.server + ":" + temp;
                Attachment a;
                a.Attach(p);
                a.Drop();
            } catch (const FbError&) {
            }
        }
        throw;
    }
    if (local) {
        fs::rename(temp, loc.path, ec);
        if (ec) {
            fs::remove(temp, ec);
            throw FbError(failed + "\n无法替换数据库文件：" + loc.path);
        }
        return;
    }
    // A server's files cannot be renamed from here: the backup is known good now,
    // so drop the trial copy and restore over the target.
    {
        ConnectionParams p = db;
        p.database = loc.server + ":" + temp;
        Attachment a;
        a.Attach(p);
        a.Drop();
    }
    restoreInto(loc.path, mode == RestoreMode::Replace);
}

}  // namespace qx::fb
