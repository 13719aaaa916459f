// Events pushed from server to clients. Server: EventRepository picks the target
// sessions (all sessions is its own flag; an empty list reaches nobody) and pushes
// one encoded frame over each target's open connection; EventWriter is the base of
// the sink writers. Client: EventReceiver queues arriving events on the network
// thread and hands them to the caller's thread in Pump(); an optional notify hook
// tells a UI loop to pump. Sink invokers are registered by sink name. Thread-safe.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qxMessage.h"
#include "qxSession.h"

namespace qx::remoting {

using FramePtr = std::shared_ptr<const std::vector<uint8_t>>;

// A client connection that can take pushed frames.
class EventTarget {
public:
    virtual ~EventTarget() = default;
    virtual void PushFrame(FramePtr frame) = 0;
};

struct EventTargets {
    bool allSessions = false;
    std::vector<Guid> sessions;
    bool excludeSender = false;
    bool excludeSessionList = false;  // all sessions except the listed ones
};

class EventRepository {
public:
    EventRepository(SessionManager& sessions, bool compress, uint32_t maxPackage)
        : sessions_(sessions), compress_(compress), maxPackage_(maxPackage) {}
    // The connection that carries a client id's calls also carries its events.
    void Bind(const Guid& clientId, std::weak_ptr<EventTarget> target);
    void Unbind(const EventTarget* target);
    // Encodes ev once and pushes it to the selected sessions; returns how many got it.
    int StoreEvent(const Message& ev, const Guid& sender, const EventTargets& targets);
    // The stored form: session ids as one comma-separated text.
    int StoreEvent(const Message& ev, const Guid& sender, bool excludeSender, bool excludeSessionList,
                   const std::string& sessionList, bool allSessions);
    std::vector<Guid> SelectTargets(const Guid& sender, const EventTargets& t) const;

private:
    SessionManager& sessions_;
    bool compress_;
    uint32_t maxPackage_;
    mutable std::mutex m_;
    std::unordered_map<Guid, std::weak_ptr<EventTarget>, GuidHash> bound_;
};

// Base of the sink writers: set the targets, then raise events.
class EventWriter {
public:
    EventWriter(EventRepository& repo, std::string library, std::string sinkName)
        : repo_(repo), library_(std::move(library)), sink_(std::move(sinkName)) {}
    virtual ~EventWriter() = default;
    std::vector<Guid> SessionList;
    bool AllSessions = false;
    bool ExcludeSender = false;
    bool ExcludeSessionList = false;

protected:
    Message NewEvent(const std::string& eventName, const Guid& sender) const;
    int Raise(const Message& ev);

private:
    EventRepository& repo_;
    std::string library_, sink_;
};

// Writer classes by sink interface GUID (text form). Thread-safe.
using WriterCreator = std::function<std::unique_ptr<EventWriter>(EventRepository&)>;
void RegisterEventWriterClass(const std::string& sinkInterfaceGuid, WriterCreator create);
void UnregisterEventWriterClass(const std::string& sinkInterfaceGuid);
// Null when no class is registered for the GUID.
std::unique_ptr<EventWriter> CreateEventWriter(const std::string& sinkInterfaceGuid, EventRepository& repo);

// The objects a client registers for a sink name derive from this.
class EventSink {
public:
    virtual ~EventSink() = default;
};

using SinkInvokeFn = std::function<void(const Message& ev, EventSink& target)>;
void RegisterEventInvokerClass(const std::string& sinkName, SinkInvokeFn fn);
void UnregisterEventInvokerClass(const std::string& sinkName);

class EventReceiver {
public:
    // Network thread: queues the event and calls the notify hook.
    void Enqueue(Message ev);
    // Called on the network thread after each queued event (e.g. post to the UI loop).
    void SetNotify(std::function<void()> hook);
    // Targets by sink name; Pump passes each event to the sink's registered invoker.
    void RegisterSink(const std::string& sinkName, std::shared_ptr<EventSink> target);
    // A plain handler by sink name, used when no invoker/target is registered.
    void RegisterHandler(const std::string& sinkName, std::function<void(const Message&)> handler);
    // Caller's thread: handles every queued event; returns how many. A failing
    // handler's exception passes to the caller after the event left the queue.
    int Pump();
    // Waits until an event is queued or the time is up.
    bool WaitForEvent(std::chrono::milliseconds timeout);
    size_t Pending() const;

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<Message> queue_;
    std::function<void()> notify_;
    std::map<std::string, std::shared_ptr<EventSink>> targets_;
    std::map<std::string, std::function<void(const Message&)>> handlers_;
};

}  // namespace qx::remoting
