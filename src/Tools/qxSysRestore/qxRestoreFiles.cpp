#include "qxRestoreFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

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
    fs::create_directories(to.parent_path(), ec);
    if (!ec) fs::copy_file(file, to, fs::copy_options::none, ec);
    if (ec) throw ERestoreError("不能备份文件" + file.string() + "：" + Cause(ec));
    return to;
}

std::string ReadWholeFile(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    if (!f) throw ERestoreError("不能读取文件" + file.string() + "：" + std::strerror(errno));
    std::ostringstream s;
    s << f.rdbuf();
    if (f.bad()) throw ERestoreError("不能读取文件" + file.string());
    return s.str();
}

void ReplaceFile(const fs::path& file, const std::string& content, mode_t mode) {
    fs::path tmp = file;
    tmp += ".restore-tmp";
    auto fail = [&](const std::string& cause) {
        ::unlink(tmp.c_str());
        throw ERestoreError("不能写入文件" + file.string() + "：" + cause);
    };
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail(std::strerror(errno));
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            fail(std::strerror(e));
        }
        done += static_cast<size_t>(n);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        fail(std::strerror(e));
    }
    if (::close(fd) != 0) fail(std::strerror(errno));
    if (::rename(tmp.c_str(), file.c_str()) != 0) fail(std::strerror(errno));
}

}  // namespace qx
