// FbError: a failure reported by the database engine or by this layer. Carries the
// engine's status text (UTF-8), its SQLCODE and its first gdscode (0 when the failure
// is the layer's own, e.g. an unknown parameter name). Value type.
#pragma once
#include <cstdint>
#include <string>

#include "qxException.h"

namespace qx::fb {

class FbError : public qx::Exception {
public:
    FbError(const std::string& message, int sqlCode = 0, intptr_t gdsCode = 0)
        : qx::Exception(message), sqlCode_(sqlCode), gdsCode_(gdsCode) {}
    int SqlCode() const { return sqlCode_; }
    intptr_t GdsCode() const { return gdsCode_; }
    // The text meant for a person: the message of an exception raised by a stored
    // procedure ("EXCEPTION E_X 'text'"), else the whole message.
    std::string UserMessage() const;

private:
    int sqlCode_;
    intptr_t gdsCode_;
};

}  // namespace qx::fb
