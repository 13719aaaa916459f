/*
 * Makes, reads, prints and hashes 16-byte identifiers. Parse and ToString both take the bytes in
 * plain text order, with no swapping in the first groups, so ToString's output read back by Parse
 * gives the same bytes. The only state kept between calls is New's generator, one per thread.
 */
#include "qxGuid.h"

#include <cstring>
#include <random>

namespace qx::remoting {

Guid Guid::New() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    Guid g;
    uint64_t a = rng(), b = rng();
    std::memcpy(g.bytes.data(), &a, 8);
    std::memcpy(g.bytes.data() + 8, &b, 8);
    // The high half of byte 6 becomes 4, so 0xB7 turns into 0x47; byte 8 lands in 0x80 to 0xBF.
    g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0F) | 0x40);
    g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

static int HexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Guid> Guid::Parse(std::string_view t) {
    if (t.size() == 38) {
        if (t.front() != '{' || t.back() != '}') return std::nullopt;
        t = t.substr(1, 36);
    }
    if (t.size() != 36) return std::nullopt;
    Guid g;
    size_t k = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // i + 1 stays in range because the groups between dashes have even lengths: 8, 4, 4, 4,
        // 12.
        int h = HexVal(t[i]), l = HexVal(t[i + 1]);
        if (h < 0 || l < 0) return std::nullopt;
        g.bytes[k++] = static_cast<uint8_t>(h * 16 + l);
        i += 2;
    }
    return g;
}

std::string Guid::ToString() const {
    static const char* hex = "0123456789ABCDEF";
    std::string s = "{";
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += hex[bytes[i] >> 4];
        s += hex[bytes[i] & 15];
    }
    return s + "}";
}

bool Guid::IsNull() const {
    for (auto b : bytes)
        if (b) return false;
    return true;
}

size_t GuidHash::operator()(const Guid& g) const noexcept {
    uint64_t a, b;
    std::memcpy(&a, g.bytes.data(), 8);
    std::memcpy(&b, g.bytes.data() + 8, 8);
    // With a plain XOR a GUID of two equal halves would give 0.
    return std::hash<uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
}

}  // namespace qx::remoting
