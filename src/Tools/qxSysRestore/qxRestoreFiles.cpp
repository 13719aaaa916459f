#include "qxRestoreFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "qxOwnFiles.h"

namespace fs = std::filesystem;

namespace qx {

namespace {

std::string Cause(const std::error_code& ec) { return ec.message(); }

}  // namespace

fs::path TqxRestoreBackup::Keep(const fs::path& file, const fs::path& relativeName) {
    std::error_code ec;
    if (folder_.empty()) {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        fs::path base = root_ / "RestoreBackup";
        fs::create_directories(base, ec);
        if (ec) throw ERestoreError("不能建立备份文件夹" + base.string() + "：" + Cause(ec));
        for (int n = 1;; ++n) {
            fs::path f = base / (n == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n));
            if (fs::create_directory(f, ec)) {
                folder_ = f;
                break;
            }
            if (ec) throw ERestoreError("不能建立备份文件夹" + f.string() + "：" + Cause(ec));
        }
    }
    fs::path to = folder_ / relativeName;
    std::string why, name;
    const int from = OpenPlainFile(file.string(), &why);
    if (from < 0) throw ERestoreError("不能备份文件" + file.string() + "：" + (why.empty() ? "它不存在" : why));
    struct stat st {};
    ::fstat(from, &st);
    TFolderHandle dir = FolderOf(to.string(), &name, &why, true);
    const int err = dir ? dir.CopyNew(name, from, st.st_mode & 07777) : 0;
    ::close(from);
    if (!dir) throw ERestoreError("不能备份文件" + file.string() + "：" + why);
    if (err) throw ERestoreError("不能备份文件" + file.string() + "：" + FileErrorText(err));
    return to;
}

std::string ReadWholeFile(const fs::path& file) {
    std::string why;
    auto content = ReadPlainFile(file.string(), &why);
    if (!content) throw ERestoreError("不能读取文件" + file.string() + "：" + (why.empty() ? "它不存在" : why));
    return *content;
}

// The new content goes to a file made afresh beside it (never through a link or a
// file left there) and is renamed over it; only that new file gets the mode.
void ReplaceFile(const fs::path& file, const std::string& content, mode_t mode) {
    std::string name, why;
    TFolderHandle dir = FolderOf(file.string(), &name, &why);
    if (!dir) throw ERestoreError("不能写入文件" + file.string() + "：" + why);
    const std::string tmp = name + ".restore-tmp";
    int err = dir.WriteNew(tmp, content, mode, true);
    if (!err && (err = dir.Rename(tmp, dir, name)) != 0) ::unlinkat(dir.Fd(), tmp.c_str(), 0);
    if (err) throw ERestoreError("不能写入文件" + file.string() + "：" + FileErrorText(err));
    dir.Sync();
}

}  // namespace qx
