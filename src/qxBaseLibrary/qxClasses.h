// TqxBits: 64 flags (permission bits) with conversion to and from an unsigned
// 64-bit number; bit i is flag i. A value type; not locked.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>

namespace qx {

class TqxBits {
public:
    static constexpr size_t Size = 64;
    void FromInt(uint64_t value) { bits_ = std::bitset<64>(value); }
    uint64_t ToInt() const { return bits_.to_ullong(); }
    void SetAll() { bits_.set(); }
    void ResetAll() { bits_.reset(); }
    bool Bits(size_t i) const { return bits_.test(i); }
    void SetBits(size_t i, bool v) { bits_.set(i, v); }
    // "1"/"0" per bit, bit 0 first.
    std::string ToBinString() const {
        std::string r(Size, '0');
        for (size_t i = 0; i < Size; ++i)
            if (bits_.test(i)) r[i] = '1';
        return r;
    }

private:
    std::bitset<64> bits_;
};

}  // namespace qx
