// 128-bit identifiers (client ids, session ids, interface GUIDs) and their text
// form with braces, 38 characters: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::remoting {

struct Guid {
    std::array<uint8_t, 16> bytes{};

    static Guid New();  // random (version 4)
    // Accepts the braced or bare form, any letter case; nothing for bad text.
    static std::optional<Guid> Parse(std::string_view text);
    std::string ToString() const;  // upper case, with braces
    bool IsNull() const;
    auto operator<=>(const Guid&) const = default;
};

struct GuidHash {
    size_t operator()(const Guid& g) const noexcept;
};

}  // namespace qx::remoting
