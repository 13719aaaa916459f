// The client's side of calls by name. RemoteChannel is the connection a client
// program holds: its target, its active state, the server's definition documents
// (asked once per target) and four notifications: connected, disconnected, login
// needed (a call the server refused for want of a session is repeated once when
// the handler answers true) and failure. RemoteService names one service on it;
// NamedRequest calls one operation whose parameters come from the definition,
// inherited operations included. Records go by the definition too, read from and
// written to any object with published properties. Dispatching is thread-safe;
// a request, and the notifications other than connected/disconnected, belong to
// the calling thread.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qxClient.h"
#include "qxServiceDefinition.h"

namespace qx::remoting {

class RemoteChannel {
public:
    explicit RemoteChannel(ClientOptions options = {});
    ~RemoteChannel();
    RemoteChannel(const RemoteChannel&) = delete;
    RemoteChannel& operator=(const RemoteChannel&) = delete;

    // Inactive, then pointed at host:port; the definitions are asked again.
    void SetTarget(const std::string& host, uint16_t port);
    const std::string& Host() const;
    uint16_t Port() const;
    // Active: connected now (ERemotingError when the server does not answer);
    // inactive: disconnected. Calls connect on demand either way.
    void SetActive(bool on);
    bool Active() const;
    const Guid& ClientId() const;
    ClientChannel& Channel() { return *channel_; }
    const std::shared_ptr<ClientChannel>& SharedChannel() const { return channel_; }
    EventReceiver& Events() { return channel_->Events(); }

    // Sends a request. ESessionNotFound: asks OnLoginNeeded (not while it runs) and,
    // when it answers true, sends the request once more. A failure of the connection
    // itself is told to OnFailure before it passes to the caller.
    Message Dispatch(Message request);

    // The definition of a library ("qxLibrary", "qxServerCoreLib") as the server
    // hands it out; asked once per target. ERemotingError when it cannot be had.
    std::shared_ptr<const LibraryDef> Definition(const std::string& library);

    // Connected / disconnected may come from the receive thread.
    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;
    std::function<bool()> OnLoginNeeded;
    std::function<void(const std::exception&)> OnFailure;

private:
    std::shared_ptr<ClientChannel> channel_;
    std::string host_;
    uint16_t port_ = 0;
    bool inLoginNeeded_ = false;
    std::mutex defM_;
    std::map<std::string, std::shared_ptr<const LibraryDef>> definitions_;
};

// One named service on a channel.
class RemoteService {
public:
    RemoteService(std::shared_ptr<RemoteChannel> channel, std::string serviceName, std::string library = "qxLibrary");
    const std::string& ServiceName() const { return service_; }
    const std::string& LibraryName() const { return library_; }
    RemoteChannel& Channel() const { return *channel_; }
    const std::shared_ptr<RemoteChannel>& SharedChannel() const { return channel_; }
    std::shared_ptr<const LibraryDef> Definition() const { return channel_->Definition(library_); }
    // The operation as the definition lists it, looked up in the service and then
    // in its ancestors. ERemotingError "Unknown operation <service>.<name>".
    OperationDef Operation(const std::string& name) const;

private:
    std::shared_ptr<RemoteChannel> channel_;
    std::string service_;
    std::string library_;
};

// A call of one operation by name. Parameters ("Result" first) come from the
// definition; values set here are converted to the parameter's declared type.
class NamedRequest {
public:
    NamedRequest(const RemoteService& service, const std::string& operation);
    const std::vector<ParamDef>& Params() const { return op_.params; }
    const OperationDef& Operation() const { return op_; }
    const RemoteService& Service() const { return service_; }
    bool HasParam(const std::string& name) const;
    // ERemotingError "Operation X has no parameter Y" for an unknown name.
    Value& Param(const std::string& name);
    const Value& Param(const std::string& name) const;
    // A scalar converted to the parameter's type (texts to a declared string array
    // of one element are refused).
    void SetParam(const std::string& name, const Variant& v);
    void SetParamValue(const std::string& name, Value v) { Param(name) = std::move(v); }
    // Sends In and InOut parameters; reads back Result, Out and InOut.
    void Execute();
    // The request Execute sends, for a caller that dispatches it itself (another
    // thread, its own wait); TakeAnswer reads the answer back as Execute does.
    Message Request() const;
    void TakeAnswer(Message answer);
    const Value& Result() const { return Param("Result"); }
    bool HasResult() const { return HasParam("Result"); }

private:
    size_t IndexOf(const std::string& name) const;
    RemoteService service_;
    OperationDef op_;
    std::vector<Value> values_;
};

// A scalar as a value of a definition type ("Integer", "Int64", "Double",
// "Currency", "DateTime", "Boolean", "String", "Utf8String", "WideString",
// "AnsiString", "Binary", "Guid", "Variant"); other types keep the variant's own tag.
Value ValueOfType(const std::string& dataType, const Variant& v);
// The scalar a value carries; Null for null, struct and array values.
Variant ScalarOf(const Value& v);

// A record of a definition type built from the published properties of source
// (fields the source lacks stay empty), ancestors first, in the strict order.
// EProtocolError when the definition has no such record.
Value RecordValue(const LibraryDef& lib, const std::string& typeName, const TObject& source);
// Reads a record value's fields into target's published properties of the same
// names; fields target lacks are skipped. False for a null value.
bool ReadRecord(const Value& v, TObject& target);
// An array of scalars as a value of a definition array type (e.g. "StringArray").
Value ScalarArrayValue(const LibraryDef& lib, const std::string& arrayType, const std::vector<Variant>& items);
// The scalars of an array value (empty for null).
std::vector<Variant> ScalarArrayItems(const Value& v);

}  // namespace qx::remoting
