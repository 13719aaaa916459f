/*
 * Delivers events from a server to its connected clients and lets each client handle them on a
 * thread of its choosing. On the sending side a writer builds a message, its target settings are
 * resolved to session ids, and one encoded frame goes to each selected session that has a live
 * bound connection. On the receiving side events wait in a queue until Pump takes them out in
 * arrival order and passes each to an invoker or plain handler found by sink name. Callbacks and
 * pushes run with no lock held. Writer creators and sink invokers live in process-wide tables that
 * share one mutex.
 */
#include "qxEvents.h"

#include <algorithm>
#include <set>

#include "qxRemotingErrors.h"

namespace qx::remoting {

// A client id has one connection at a time, so a later Bind replaces the earlier one. Only a weak
// reference is kept; binding does not keep the connection alive.
void EventRepository::Bind(const Guid& clientId, std::weak_ptr<EventTarget> target) {
    std::lock_guard l(m_);
    bound_[clientId] = std::move(target);
}

void EventRepository::Unbind(const EventTarget* target) {
    std::lock_guard l(m_);
    for (auto it = bound_.begin(); it != bound_.end();) {
        auto sp = it->second.lock();
        // One connection may be bound under several ids, so the scan goes on after a match.
        // Expired entries are swept out on the way.
        if (!sp || sp.get() == target) it = bound_.erase(it);
        else ++it;
    }
}

// Starts from the current session ids, so a listed id without a session is never returned, and
// duplicates in the list have no effect.
std::vector<Guid> EventRepository::SelectTargets(const Guid& sender, const EventTargets& t) const {
    std::vector<Guid> all = sessions_.Ids();
    std::set<Guid> listed(t.sessions.begin(), t.sessions.end());
    std::vector<Guid> r;
    for (auto& id : all) {
        bool inList = listed.count(id) > 0;
        // With sessions A, B, C and list {B}: no flags gives B, excludeSessionList gives A and C
        // with or without allSessions, and allSessions alone gives all three.
        bool take = t.allSessions ? !(t.excludeSessionList && inList) : (t.excludeSessionList ? !inList : inList);
        if (take && t.excludeSender && id == sender) take = false;
        if (take) r.push_back(id);
    }
    return r;
}

int EventRepository::StoreEvent(const Message& ev, const Guid& sender, const EventTargets& targets) {
    auto ids = SelectTargets(sender, targets);
    if (ids.empty()) return 0;
    // Every target shares this one immutable buffer, so the cost of encoding does not grow with
    // the number of targets.
    auto frame = std::make_shared<const std::vector<uint8_t>>(EncodeFrame(ev, 0, compress_, maxPackage_));
    std::vector<std::shared_ptr<EventTarget>> to;
    {
        std::lock_guard l(m_);
        for (auto& id : ids) {
            auto it = bound_.find(id);
            if (it == bound_.end()) continue;
            // The strong reference keeps the connection alive until its push below, which runs
            // after the lock is released.
            if (auto sp = it->second.lock()) to.push_back(std::move(sp));
        }
    }
    for (auto& t : to) t->PushFrame(frame);
    // Counts connections pushed to, not sessions selected: three selected with one unbound returns
    // 2.
    return static_cast<int>(to.size());
}

int EventRepository::StoreEvent(const Message& ev, const Guid& sender, bool excludeSender, bool excludeSessionList,
                                const std::string& sessionList, bool allSessions) {
    EventTargets t;
    t.allSessions = allSessions;
    t.excludeSender = excludeSender;
    t.excludeSessionList = excludeSessionList;
    size_t pos = 0;
    while (pos < sessionList.size()) {
        size_t comma = sessionList.find(',', pos);
        if (comma == std::string::npos) comma = sessionList.size();
        std::string item = sessionList.substr(pos, comma - pos);
        // An all-blank item becomes empty here, and the next line then erases from npos + 1, which
        // is 0. Items that do not parse as a GUID are skipped.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (auto g = Guid::Parse(item)) t.sessions.push_back(*g);
        pos = comma + 1;
    }
    return StoreEvent(ev, sender, t);
}

Message EventWriter::NewEvent(const std::string& eventName, const Guid& sender) const {
    Message m;
    m.kind = MessageKind::Event;
    m.clientId = sender;
    m.library = library_;
    m.interfaceName = sink_;
    m.name = eventName;
    return m;
}

int EventWriter::Raise(const Message& ev) {
    std::string list;
    for (auto& g : SessionList) {
        if (!list.empty()) list.push_back(',');
        list.append(g.ToString());
    }
    // The event's clientId serves as the sender, so ExcludeSender leaves out the id that was given
    // to NewEvent.
    return repo_.StoreEvent(ev, ev.clientId, ExcludeSender, ExcludeSessionList, list, AllSessions);
}

namespace {
// Function-local statics are built on first use, so registration also works from static
// initializers in other source files.
std::mutex& InvMutex() { static std::mutex m; return m; }
std::map<std::string, SinkInvokeFn>& Invokers() { static std::map<std::string, SinkInvokeFn> r; return r; }
SinkInvokeFn FindInvoker(const std::string& name) {
    std::lock_guard l(InvMutex());
    auto it = Invokers().find(name);
    return it == Invokers().end() ? SinkInvokeFn() : it->second;
}
}  // namespace

namespace {
std::map<std::string, WriterCreator>& Writers() { static std::map<std::string, WriterCreator> r; return r; }
}  // namespace

void RegisterEventWriterClass(const std::string& guid, WriterCreator create) {
    std::lock_guard l(InvMutex());
    Writers()[guid] = std::move(create);
}

void UnregisterEventWriterClass(const std::string& guid) {
    std::lock_guard l(InvMutex());
    Writers().erase(guid);
}

std::unique_ptr<EventWriter> CreateEventWriter(const std::string& guid, EventRepository& repo) {
    WriterCreator c;
    {
        std::lock_guard l(InvMutex());
        auto it = Writers().find(guid);
        if (it == Writers().end()) return nullptr;
        // The creator is copied so that it runs unlocked; it may itself register classes without
        // blocking on this non-recursive mutex.
        c = it->second;
    }
    return c(repo);
}

void RegisterEventInvokerClass(const std::string& sinkName, SinkInvokeFn fn) {
    std::lock_guard l(InvMutex());
    Invokers()[sinkName] = std::move(fn);
}

void UnregisterEventInvokerClass(const std::string& sinkName) {
    std::lock_guard l(InvMutex());
    Invokers().erase(sinkName);
}

void EventReceiver::Enqueue(Message ev) {
    std::function<void()> hook;
    {
        std::lock_guard l(m_);
        queue_.push_back(std::move(ev));
        // The hook is copied under the lock but called after it, so it may call Pump or Pending
        // directly.
        hook = notify_;
    }
    cv_.notify_all();
    if (hook) hook();
}

void EventReceiver::SetNotify(std::function<void()> hook) { std::lock_guard l(m_); notify_ = std::move(hook); }

void EventReceiver::RegisterSink(const std::string& sinkName, std::shared_ptr<EventSink> target) {
    std::lock_guard l(m_);
    targets_[sinkName] = std::move(target);
}

void EventReceiver::RegisterHandler(const std::string& sinkName, std::function<void(const Message&)> handler) {
    std::lock_guard l(m_);
    handlers_[sinkName] = std::move(handler);
}

// Events queued while a handler runs are handled in the same call, since the queue is checked
// again each round.
int EventReceiver::Pump() {
    int n = 0;
    for (;;) {
        Message ev;
        std::shared_ptr<EventSink> target;
        std::function<void(const Message&)> handler;
        {
            std::lock_guard l(m_);
            if (queue_.empty()) return n;
            ev = std::move(queue_.front());
            queue_.pop_front();
            auto t = targets_.find(ev.interfaceName);
            if (t != targets_.end()) target = t->second;
            auto h = handlers_.find(ev.interfaceName);
            if (h != handlers_.end()) handler = h->second;
        }
        // Counted before dispatch, so an event with neither target nor handler is included in the
        // result although nothing receives it.
        ++n;
        // An invoker needs a target to act on, so it is looked up only when one is registered;
        // otherwise the plain handler gets the event.
        SinkInvokeFn inv = target ? FindInvoker(ev.interfaceName) : SinkInvokeFn();
        if (inv) inv(ev, *target);
        else if (handler) handler(ev);
        // A target without an invoker cannot take the event: said, not dropped.
        else if (target) throw ERemotingError("No invoker is registered for the sink " + ev.interfaceName);
    }
}

bool EventReceiver::WaitForEvent(std::chrono::milliseconds timeout) {
    std::unique_lock l(m_);
    // The predicate guards against spurious wakeups and returns true at once if an event is
    // already waiting. The event stays queued for Pump.
    return cv_.wait_for(l, timeout, [&] { return !queue_.empty(); });
}

size_t EventReceiver::Pending() const { std::lock_guard l(m_); return queue_.size(); }

}  // namespace qx::remoting
