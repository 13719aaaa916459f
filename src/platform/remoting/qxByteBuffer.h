// A growable byte buffer whose new bytes are not zeroed: receive buffers are
// overwritten by the socket anyway, and zeroing a large one costs a full pass.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace qx::remoting {

class ByteBuffer {
public:
    uint8_t* data() { return p_.get(); }
    const uint8_t* data() const { return p_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return cap_; }
    // Keeps the content; new bytes are left as they are.
    void reserve(size_t n) {
        if (n <= cap_) return;
        auto q = std::make_unique_for_overwrite<uint8_t[]>(n);
        if (size_ && q) std::memcpy(q.get(), p_.get(), size_);
        p_ = std::move(q);
        cap_ = n;
    }
    void resize(size_t n) {
        reserve(n);
        size_ = n;
    }
    void clear() { size_ = 0; }
    // Drops the first n bytes, moving the rest to the front.
    void consume(size_t n) {
        n = std::min(n, size_);
        if (n < size_) std::memmove(p_.get(), p_.get() + n, size_ - n);
        size_ -= n;
    }
    // Gives memory back when the buffer grew beyond keep (content kept).
    void shrink(size_t keep) {
        if (cap_ <= keep || size_ > keep) return;
        auto q = keep ? std::make_unique_for_overwrite<uint8_t[]>(keep) : nullptr;
        if (size_ && q) std::memcpy(q.get(), p_.get(), size_);
        p_ = std::move(q);
        cap_ = keep;
    }

private:
    std::unique_ptr<uint8_t[]> p_;
    size_t size_ = 0, cap_ = 0;
};

}  // namespace qx::remoting
