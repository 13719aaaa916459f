/*
 * Implements byte streams over a string in memory and over a file descriptor. The base class holds
 * the one position, which Read and Write use and advance; its helpers are built on the virtual
 * Read and Size. The file stream passes that position to pread and pwrite, so the descriptor's own
 * offset plays no part.
 */
#include "qxStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qx {

// A position past the end is allowed: reading there gives 0 bytes, and writing fills the gap with
// zeros.
void TStream::SetPosition(int64_t p) {
    if (p < 0) throw EStreamError("Stream position out of range");
    position_ = p;
}

// On a short read the bytes that were there are already in buffer and the position has moved past
// them when this throws.
void TStream::ReadBuffer(void* buffer, size_t count) {
    if (Read(buffer, count) != count) throw EStreamError("Stream read error");
}

std::string TStream::ReadAll() {
    int64_t keep = position_;
    position_ = 0;
    std::string r(static_cast<size_t>(Size()), '\0');
    size_t got = Read(r.data(), r.size());
    // A file may have shrunk between Size and Read, so the string is cut to what was really read.
    r.resize(got);
    position_ = keep;
    return r;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    if (position_ >= Size()) return 0;
    size_t n = std::min(count, static_cast<size_t>(Size() - position_));
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
    // With 4 bytes held and the position at 10, writing 2 bytes gives end 12, and bytes 4 to 9
    // become zero.
    size_t end = static_cast<size_t>(position_) + count;
    if (end > data_.size()) data_.resize(end, '\0');
    if (count) std::memcpy(data_.data() + position_, buffer, count);
    position_ = static_cast<int64_t>(end);
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0) throw EStreamError("Stream size out of range");
    data_.resize(static_cast<size_t>(size), '\0');
    if (position_ > size) position_ = size;
}

TFileStream::TFileStream(const std::string& path, Mode mode) : path_(path) {
    // Only Create makes a missing file, and it empties an existing one; the other modes need the
    // file to exist.
    int flags = mode == Mode::OpenRead ? O_RDONLY : mode == Mode::OpenReadWrite ? O_RDWR : O_RDWR | O_CREAT | O_TRUNC;
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw EStreamError(std::string(mode == Mode::Create ? "不能创建文件：" : "不能打开文件：") + path + " (" +
                           std::strerror(errno) + ")");
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
    size_t done = 0;
    // pread may return less than asked, so it repeats until count is reached or 0 marks the end of
    // the file.
    while (done < count) {
        ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done, position_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EStreamError("不能读取文件：" + path_ + " (" + std::strerror(errno) + ")");
        if (n == 0) break;
        done += static_cast<size_t>(n);
        position_ += n;
    }
    return done;
}

void TFileStream::Write(const void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd_, static_cast<const char*>(buffer) + done, count - done, position_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EStreamError("不能写入文件：" + path_ + " (" + std::strerror(errno) + ")");
        done += static_cast<size_t>(n);
        // The position advances with each piece, so after a failure it shows how far the writing
        // got.
        position_ += n;
    }
}

int64_t TFileStream::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw EStreamError("不能读取文件：" + path_);
    return st.st_size;
}

void TFileStream::SetSize(int64_t size) {
    if (size < 0 || ::ftruncate(fd_, size) != 0) throw EStreamError("不能写入文件：" + path_);
    if (position_ > size) position_ = size;
}

}  // namespace qx
