// Failures of the remoting layer. Every one derives from qx::Exception; callers
// that must react (log in again, show the server's text) catch the derived ones.
#pragma once
#include <string>

#include "qxException.h"

namespace qx::remoting {

// Put in front of the message of every exception raised on the server.
inline constexpr const char* kServerExceptionPrefix = "An exception was raised on the server:";

class ERemotingError : public Exception {
public:
    using Exception::Exception;
};

// A request that went out and got no answer: it may have run on the server or not
// (its wait ran out, the server fell silent, the connection ended under it). A
// caller that changes data asks the server before it takes the change as lost.
class EOutcomeUnknown : public ERemotingError {
public:
    using ERemotingError::ERemotingError;
};

// A call's answer did not come within its wait ("Timeout waiting for response"), or
// the server was found silent meanwhile (the keep-alive's text); the connection
// stays, a late answer is dropped.
class ENoAnswer : public EOutcomeUnknown {
public:
    using EOutcomeUnknown::EOutcomeUnknown;
};

// The caller gave the call up while it waited (CallInFlight::Cancel); an answer that
// still comes is dropped.
class ECallCancelled : public ERemotingError {
public:
    using ERemotingError::ERemotingError;
};

// A frame or message that breaks the byte format (bad header, size, tag, truncation).
class EProtocolError : public ERemotingError {
public:
    using ERemotingError::ERemotingError;
};

// The server cannot take a request now for want of memory; the client may try again.
class EShortOfMemory : public ERemotingError {
public:
    using ERemotingError::ERemotingError;
};
inline constexpr const char* kShortOfMemoryText = "服务器内存不足，暂时不能处理这个请求，请稍后重试";

// The server knows no session for the caller's client id; the client logs in again.
class ESessionNotFound : public ERemotingError {
public:
    using ERemotingError::ERemotingError;
};

// Raised on the client for an exception the server reported. what() carries the
// prefix; ServerMessage() the server's own text; ServerClass() its class name.
class EServerException : public ERemotingError {
public:
    EServerException(std::string serverClass, std::string serverMessage)
        : ERemotingError(std::string(kServerExceptionPrefix) + " " + serverMessage),
          serverClass_(std::move(serverClass)), serverMessage_(std::move(serverMessage)) {}
    const std::string& ServerClass() const { return serverClass_; }
    const std::string& ServerMessage() const { return serverMessage_; }

private:
    std::string serverClass_;
    std::string serverMessage_;
};

}  // namespace qx::remoting
