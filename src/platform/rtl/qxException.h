// Root of every failure the system raises. Messages are UTF-8 (mostly Chinese)
// and travel unchanged to logs, dialogs and remote callers. Derive from it where
// a caller must tell one failure from another.
#pragma once
#include <stdexcept>
#include <string>

namespace qx {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    const std::string message() const { return what(); }
};

// Conversion of a value from one kind into another failed.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace qx
