// Byte streams with a position and a size that can be set, as the class library's
// streams: a memory stream and a file stream. Not locked; one owner at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "qxException.h"

namespace qx {

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes at the position; answers how many were read.
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Writes count bytes at the position, growing the stream; throws EStreamError on failure.
    virtual void Write(const void* buffer, size_t count) = 0;
    virtual int64_t Size() const = 0;
    // Cuts or grows (zero bytes) the stream; the position stays unless past the end.
    virtual void SetSize(int64_t size) = 0;
    int64_t Position() const { return position_; }
    void SetPosition(int64_t p);
    // Reads exactly count bytes or throws EStreamError.
    void ReadBuffer(void* buffer, size_t count);
    // The whole content, whatever the position (the position is kept).
    std::string ReadAll();

protected:
    int64_t position_ = 0;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data) : data_(std::move(data)) {}
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;
    const std::string& Data() const { return data_; }

private:
    std::string data_;
};

class TFileStream : public TStream {
public:
    enum class Mode { OpenRead, OpenReadWrite, Create };
    // Throws EStreamError "不能打开文件：<path>" or "不能创建文件：<path>" on failure.
    TFileStream(const std::string& path, Mode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t Size() const override;
    void SetSize(int64_t size) override;

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace qx
