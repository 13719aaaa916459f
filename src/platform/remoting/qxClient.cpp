#include "qxClient.h"

#include <array>
#include <asio.hpp>
#include <deque>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <optional>
#include <thread>

#include "qxByteBuffer.h"
#include "qxRemotingErrors.h"

namespace qx::remoting {

using asio::ip::tcp;

// The socket's read side belongs to one thread at a time (the reader role). A
// caller waiting for its answer takes the role itself and reads, so an answer wakes
// the caller straight from the socket, without a hand-over between threads. The
// receive thread reads only while no call waits: pushed events between calls.
// Events met by a caller are handed to the receive thread, which queues them.
struct ClientChannel::Impl {
    explicit Impl(ClientOptions o) : opt(std::move(o)), clientId(Guid::New()) {}
    ~Impl() {
        Disconnect();
        if (wakeFd >= 0) ::close(wakeFd);
    }
    ClientOptions opt;
    Guid clientId;
    EventReceiver events;
    asio::io_context io;
    std::unique_ptr<tcp::socket> sock;
    int fd = -1;
    std::chrono::milliseconds waitSlice{100};  // a waiting caller looks at its deadline this often
    std::thread thread;
    std::mutex m;
    std::condition_variable callerCv, threadCv;
    std::mutex connectM;
    mutable std::mutex optM;  // opt's target, as SetTarget changes it and Options copies it
    bool connected = false;
    bool stopping = false;
    bool closed = false;  // the channel is gone: no connection is made any more (under connectM)
    bool reading = false;  // someone holds the reader role
    uint32_t nextId = 0;
    struct Slot {
        uint32_t id = 0;
        std::optional<Message> msg;
        std::exception_ptr err;
        bool done = false;
        std::chrono::steady_clock::time_point sentAt;
    };
    struct Beside;
    std::vector<Slot*> pending;  // calls waiting for their answers
    std::deque<Message> handOver;  // events for the receive thread
    int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // wakes the receive thread's poll
    std::mutex writeM;
    std::mutex stateM;
    std::function<void(bool)> stateHandler;
    bool downPending = false;  // a connection ended; told once the lock is released
    // reader role only
    ByteBuffer buf;
    FrameHeader h;
    bool headerRead = false;

    void Connect();
    void Disconnect();
    bool Connected() {
        std::lock_guard l(m);
        return connected;
    }
    // Sends the request and waits for its answer on the calling thread, connecting on
    // demand (ClientChannel::Dispatch). A call run beside a waiting thread tells
    // `beside` its slot, so that it can be given up.
    Message Call(Message request, std::chrono::milliseconds wait, Beside* beside);
    void ReceiveLoop();
    // Reader role: reads what is there (wait: blocks up to the socket's receive
    // time-out for it) and handles whole frames. An empty text: fine; otherwise the
    // reason the connection failed.
    std::string ReadStep(bool wait);
    void Deliver(const uint8_t* data, size_t size);
    void FailLocked(const std::string& why);
    void Release(std::unique_lock<std::mutex>& l, const std::string& failure);
    void Write(const FrameParts& frame);
    void Tell(bool connected);
};

void ClientChannel::Impl::Tell(bool up) {
    std::function<void(bool)> h;
    {
        std::lock_guard l(stateM);
        h = stateHandler;
    }
    if (h) h(up);
}

void ClientChannel::Impl::FailLocked(const std::string& why) {
    if (connected) downPending = true;
    connected = false;
    // Every pending call went out: whether it ran is not known.
    for (Slot* s : pending) {
        s->err = std::make_exception_ptr(EOutcomeUnknown(why));
        s->done = true;
    }
    pending.clear();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);  // wakes a reader; closed by Disconnect
    callerCv.notify_all();
    threadCv.notify_all();
}

void ClientChannel::Impl::Release(std::unique_lock<std::mutex>& l, const std::string& failure) {
    if (!l.owns_lock()) l.lock();
    reading = false;
    if (!failure.empty()) FailLocked(failure);
    callerCv.notify_all();
    if (!handOver.empty()) {
        threadCv.notify_one();
        // The receive thread may sit in poll on a socket that a caller drained.
        uint64_t one = 1;
        [[maybe_unused]] auto r = ::write(wakeFd, &one, sizeof one);
    }
    if (downPending) {
        downPending = false;
        l.unlock();
        Tell(false);
        l.lock();
    }
}

std::string ClientChannel::Impl::ReadStep(bool wait) {
    size_t have = buf.size();
    size_t room = 64u << 10;
    if (headerRead && FrameHeader::kSize + h.length - have > room)
        room = std::min<size_t>(FrameHeader::kSize + h.length - have, std::max<size_t>(4u << 20, have));
    buf.reserve(have + room);
    // A waiting caller blocks in recv itself (one system call per answer); the
    // socket's receive time-out brings it back now and then to check its deadline.
    // The connect leaves the descriptor non-blocking, so an empty socket is waited
    // for in poll (the same slice) rather than asked again at once.
    ssize_t n = ::recv(fd, buf.data() + have, buf.capacity() - have, wait ? 0 : MSG_DONTWAIT);
    if (n < 0 && wait && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(waitSlice.count())) <= 0) return {};
        n = ::recv(fd, buf.data() + have, buf.capacity() - have, MSG_DONTWAIT);
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return {};
    if (n <= 0) return "The connection to the server was closed";
    buf.resize(have + static_cast<size_t>(n));
    size_t pos = 0;
    for (;;) {
        size_t left = buf.size() - pos;
        if (left < FrameHeader::kSize) break;
        if (!headerRead) {
            try {
                h = qx::remoting::ReadHeader(buf.data() + pos, opt.maxPackage);
            } catch (const std::exception& e) {
                return e.what();
            }
            headerRead = true;
        }
        if (left - FrameHeader::kSize < h.length) break;
        headerRead = false;
        Deliver(buf.data() + pos + FrameHeader::kSize, h.length);
        pos += FrameHeader::kSize + h.length;
    }
    buf.consume(pos);
    if (buf.size() < FrameHeader::kSize) buf.shrink(64u << 20);
    return {};
}

void ClientChannel::Impl::Deliver(const uint8_t* data, size_t size) {
    std::optional<Message> msg;
    std::exception_ptr err;
    try {
        msg = DecodePayload(h, data, size, opt.maxPackage);
    } catch (...) {
        err = std::current_exception();
    }
    std::lock_guard l(m);
    if (msg && msg->kind == MessageKind::Event) {
        handOver.push_back(std::move(*msg));
        return;
    }
    auto it = std::find_if(pending.begin(), pending.end(), [&](Slot* s) { return s->id == h.id; });
    if (it == pending.end()) return;  // late answer of a call that timed out
    Slot* s = *it;
    pending.erase(it);
    if (msg) s->msg = std::move(msg);
    else s->err = err;
    s->done = true;
}

void ClientChannel::Impl::ReceiveLoop() {
    std::unique_lock l(m);
    while (!stopping && connected) {
        while (!handOver.empty()) {
            Message ev = std::move(handOver.front());
            handOver.pop_front();
            l.unlock();
            events.Enqueue(std::move(ev));
            l.lock();
        }
        if (stopping || !connected) break;
        if (reading || !pending.empty()) {
            // Calls are reading; look again a little later rather than being woken after
            // every call (a wake-up costs the caller a system call on its way out).
            threadCv.wait_for(l, std::chrono::milliseconds(1));
            continue;
        }
        // Wait for bytes without the role, so that callers may take it meanwhile.
        l.unlock();
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        ::poll(p, 2, -1);
        if (p[1].revents) {
            uint64_t n;
            [[maybe_unused]] auto r = ::read(wakeFd, &n, sizeof n);
        }
        l.lock();
        if (stopping || !connected || reading || !pending.empty()) continue;
        reading = true;
        l.unlock();
        std::string failure = ReadStep(false);
        Release(l, failure);
    }
}

// Any thread writes (one at a time); reading is the reader role's.
void ClientChannel::Impl::Write(const FrameParts& frame) {
    auto pieces = frame.Pieces<asio::const_buffer>([](const uint8_t* p, size_t n) { return asio::buffer(p, n); });
    std::lock_guard l(writeM);
    std::error_code ec;
    asio::write(*sock, pieces, ec);
    if (ec) throw ERemotingError("The connection to the server was closed: " + ec.message());
}

ClientChannel::ClientChannel(ClientOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}
ClientChannel::~ClientChannel() {
    SetStateHandler(nullptr);
    {
        // A call still running beside a screen keeps the channel's state alive but
        // makes no new connection.
        std::lock_guard cl(impl_->connectM);
        impl_->closed = true;
    }
    Disconnect();
}

void ClientChannel::SetStateHandler(std::function<void(bool)> handler) {
    std::lock_guard l(impl_->stateM);
    impl_->stateHandler = std::move(handler);
}

void ClientChannel::SetTarget(const std::string& host, uint16_t port) {
    Disconnect();
    std::lock_guard cl(impl_->connectM);
    std::lock_guard ol(impl_->optM);
    impl_->opt.host = host;
    impl_->opt.port = port;
}

void ClientChannel::Impl::Connect() {
    auto& d = *this;
    std::lock_guard cl(d.connectM);
    if (d.closed) throw ERemotingError("The connection to the server was closed");
    {
        std::lock_guard l(d.m);
        if (d.connected) return;
    }
    Disconnect();
    d.io.restart();
    d.sock = std::make_unique<tcp::socket>(d.io);
    std::error_code ec;
    tcp::resolver resolver(d.io);
    auto eps = resolver.resolve(d.opt.host, std::to_string(d.opt.port), ec);
    if (!ec) {
        // Bounded by the connect time-out; the socket is not shared yet.
        bool done = false;
        asio::async_connect(*d.sock, eps, [&](const std::error_code& e, const tcp::endpoint&) {
            ec = e;
            done = true;
        });
        d.io.run_for(d.opt.connectTimeout);
        if (!done) {
            std::error_code ignored;
            d.sock->close(ignored);
            d.io.restart();
            d.io.run();  // the aborted handler
            ec = asio::error::timed_out;
        }
        d.io.restart();
    }
    // The client program recognises the time-outs by these two texts.
    if (ec == asio::error::timed_out) throw ERemotingError("Timeout");
    if (ec)
        throw ERemotingError("Cannot connect to " + d.opt.host + ":" + std::to_string(d.opt.port) + ": " + ec.message());
    d.sock->set_option(tcp::no_delay(true), ec);
    d.sock->set_option(asio::socket_base::receive_buffer_size(4 << 20), ec);
    d.sock->set_option(asio::socket_base::send_buffer_size(4 << 20), ec);
    auto slice = std::clamp<std::chrono::milliseconds>(d.opt.ackWait / 10, std::chrono::milliseconds(1),
                                                       std::chrono::milliseconds(100));
    timeval tv{static_cast<time_t>(slice.count() / 1000), static_cast<suseconds_t>(slice.count() % 1000 * 1000)};
    ::setsockopt(d.sock->native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    d.waitSlice = slice;
    {
        std::lock_guard l(d.m);
        d.fd = d.sock->native_handle();
        d.connected = true;
        d.stopping = false;
        d.buf.clear();
        d.headerRead = false;
    }
    d.thread = std::thread([&d] { d.ReceiveLoop(); });
    d.Tell(true);
}

void ClientChannel::Impl::Disconnect() {
    auto& d = *this;
    {
        std::unique_lock l(d.m);
        d.stopping = true;
        d.FailLocked("The connection to the server was closed");
        // A caller may still be in its last read: the socket closes after it.
        d.callerCv.wait(l, [&] { return !d.reading; });
    }
    if (d.thread.joinable()) d.thread.join();
    std::lock_guard w(d.writeM);
    std::error_code ec;
    if (d.sock) d.sock->close(ec);
    bool down = false;
    {
        std::lock_guard l(d.m);
        d.fd = -1;
        d.handOver.clear();
        std::swap(down, d.downPending);
    }
    if (down) d.Tell(false);
}

void ClientChannel::Connect() { impl_->Connect(); }
void ClientChannel::Disconnect() { impl_->Disconnect(); }

bool ClientChannel::Connected() const { return impl_->Connected(); }

const Guid& ClientChannel::ClientId() const { return impl_->clientId; }
void ClientChannel::SetClientId(const Guid& id) { impl_->clientId = id; }
EventReceiver& ClientChannel::Events() { return impl_->events; }
size_t ClientChannel::CallsWaiting() const {
    std::lock_guard l(impl_->m);
    return impl_->pending.size();
}

size_t ClientChannel::EndCallsSentBefore(std::chrono::steady_clock::time_point before, const std::string& why) {
    auto& d = *impl_;
    std::lock_guard l(d.m);
    size_t ended = 0;
    std::erase_if(d.pending, [&](Impl::Slot* s) {
        if (s->sentAt >= before) return false;
        s->err = std::make_exception_ptr(ENoAnswer(why));
        s->done = true;
        ++ended;
        return true;
    });
    if (ended) d.callerCv.notify_all();
    return ended;
}
ClientOptions ClientChannel::Options() const {
    std::lock_guard l(impl_->optM);
    return impl_->opt;
}

namespace {
thread_local std::chrono::milliseconds answerWaitLimit = std::chrono::milliseconds::max();
}  // namespace

AnswerWaitLimit::AnswerWaitLimit(std::chrono::milliseconds wait) : outer_(answerWaitLimit) {
    answerWaitLimit = std::min(outer_, wait);
}
AnswerWaitLimit::~AnswerWaitLimit() { answerWaitLimit = outer_; }
std::chrono::milliseconds AnswerWaitLimit::Current() { return answerWaitLimit; }

Message ClientChannel::Dispatch(Message request) {
    return Dispatch(std::move(request), std::min(impl_->opt.ackWait, answerWaitLimit));
}

// A call run on a helper thread for a thread that waits in its waiter. Shared by
// the two; what the helper writes is read once `ended` is set.
struct ClientChannel::Impl::Beside : CallInFlight {
    std::shared_ptr<Impl> impl;
    std::shared_ptr<CallWaiter> waiter;
    std::string service, operation;
    // under impl->m; the helper's slot, looked at only while it is pending
    Slot* slot = nullptr;
    bool cancelled = false;
    std::atomic<bool> sent{false}, ended{false};
    std::optional<Message> answer;
    std::exception_ptr error;

    const std::string& Service() const override { return service; }
    const std::string& Operation() const override { return operation; }
    bool Sent() const override { return sent; }
    bool Ended() const override { return ended; }
    void Cancel() override {
        {
            std::lock_guard l(impl->m);
            if (ended || cancelled) return;
            cancelled = true;
            // A slot still pending is still waited for by the helper (it leaves the
            // list before its call returns): ended here.
            if (slot && std::erase(impl->pending, slot) > 0) {
                slot->err = std::make_exception_ptr(ECallCancelled("The call was given up"));
                slot->done = true;
                impl->callerCv.notify_all();
            }
        }
        // The helper may still be connecting: the waiting thread goes on without it.
        error = std::make_exception_ptr(ECallCancelled("The call was given up"));
        ended = true;
    }
    // On the helper thread, once the call has come back.
    void Finish(std::optional<Message> a, std::exception_ptr e) {
        {
            std::lock_guard l(impl->m);
            slot = nullptr;
            if (cancelled) return;
            answer = std::move(a);
            error = e;
            ended = true;
        }
        waiter->Wake();
    }
};

namespace {
std::shared_ptr<CallWaiter>& ThreadWaiter() {
    thread_local std::shared_ptr<CallWaiter> w;
    return w;
}
}  // namespace

std::shared_ptr<CallWaiter> SetCallWaiter(std::shared_ptr<CallWaiter> waiter) {
    return std::exchange(ThreadWaiter(), std::move(waiter));
}
std::shared_ptr<CallWaiter> CurrentCallWaiter() { return ThreadWaiter(); }

Message ClientChannel::Dispatch(Message request, std::chrono::milliseconds wait) {
    std::shared_ptr<CallWaiter> waiter = ThreadWaiter();
    if (!waiter) return impl_->Call(std::move(request), wait, nullptr);
    auto call = std::make_shared<Impl::Beside>();
    call->impl = impl_;
    call->waiter = waiter;
    call->service = request.interfaceName;
    call->operation = request.name;
    // The helper has no waiter: it sends, and waits for the answer, as any other thread.
    std::thread([call, request = std::move(request), wait]() mutable {
        std::optional<Message> answer;
        std::exception_ptr error;
        try {
            answer = call->impl->Call(std::move(request), wait, call.get());
        } catch (...) {
            error = std::current_exception();
        }
        call->Finish(std::move(answer), error);
    }).detach();
    try {
        waiter->Wait(*call);
    } catch (...) {
        call->Cancel();
        throw;
    }
    if (!call->Ended()) call->Cancel();
    if (call->error) std::rethrow_exception(call->error);
    return std::move(*call->answer);
}

Message ClientChannel::Impl::Call(Message request, std::chrono::milliseconds wait, Beside* beside) {
    auto& d = *this;
    if (!Connected()) Connect();
    request.kind = MessageKind::Request;
    request.clientId = d.clientId;
    Impl::Slot slot;
    {
        std::lock_guard l(d.m);
        if (!d.connected) throw ERemotingError("The connection to the server was closed");
        if (beside) {
            if (beside->cancelled) throw ECallCancelled("The call was given up");
            beside->slot = &slot;
        }
        slot.id = ++d.nextId;
        slot.sentAt = std::chrono::steady_clock::now();
        d.pending.push_back(&slot);
    }
    auto forget = [&] {
        std::lock_guard l(d.m);
        std::erase(d.pending, &slot);
    };
    try {
        if (beside) beside->sent = true;
        d.Write(EncodeFrameParts(request, slot.id, d.opt.compression, d.opt.maxPackage));
    } catch (...) {
        forget();
        throw;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::min<std::chrono::milliseconds>(wait, std::chrono::hours(24));
    std::unique_lock l(d.m);
    while (!slot.done) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            std::erase(d.pending, &slot);
            throw ENoAnswer("Timeout waiting for response");
        }
        if (d.reading) {
            d.callerCv.wait_until(l, deadline);
            continue;
        }
        d.reading = true;
        l.unlock();
        std::string failure = d.ReadStep(true);
        d.Release(l, failure);
    }
    if (slot.err) std::rethrow_exception(slot.err);
    Message resp = std::move(*slot.msg);
    l.unlock();
    if (resp.kind == MessageKind::Exception) {
        switch (resp.errorKind) {
            case ErrorKind::SessionNotFound: throw ESessionNotFound(resp.errorMessage);
            case ErrorKind::Protocol: throw EProtocolError(resp.errorMessage);
            case ErrorKind::General: throw EServerException(resp.errorClass, resp.errorMessage);
        }
    }
    if (resp.kind != MessageKind::Response) throw EProtocolError("A response was expected");
    return resp;
}

Message Proxy::NewRequest(const std::string& operation) const {
    Message m;
    m.kind = MessageKind::Request;
    m.library = library_;
    m.interfaceName = service_;
    m.name = operation;
    return m;
}

DynamicRequest::DynamicRequest(std::shared_ptr<ClientChannel> channel, const LibraryDef& library, std::string service,
                               std::string operation)
    : channel_(std::move(channel)), library_(library.name), service_(std::move(service)) {
    const ServiceDef* s = library.FindService(service_);
    if (!s) throw ERemotingError("Unknown service " + service_);
    const OperationDef* op = s->Find(operation);
    if (!op) throw ERemotingError("Unknown operation " + service_ + "." + operation);
    op_ = *op;
    values_.resize(op_.params.size());
}

Value& DynamicRequest::Param(const std::string& name) {
    for (size_t i = 0; i < op_.params.size(); ++i)
        if (op_.params[i].name == name) return values_[i];
    throw ERemotingError("Operation " + op_.name + " has no parameter " + name);
}

void DynamicRequest::Execute() {
    Message req;
    req.library = library_;
    req.interfaceName = service_;
    req.name = op_.name;
    for (size_t i = 0; i < op_.params.size(); ++i)
        if (op_.params[i].flag == ParamFlag::In || op_.params[i].flag == ParamFlag::InOut)
            req.Add(op_.params[i].name, values_[i]);
    Message resp = channel_->Dispatch(std::move(req));
    // The answer is this call's own: its values are moved, not copied.
    for (size_t i = 0; i < op_.params.size(); ++i)
        if (op_.params[i].flag != ParamFlag::In) values_[i] = std::move(resp.Get(op_.params[i].name));
}

namespace {
std::mutex& ProxyMutex() { static std::mutex m; return m; }
std::map<std::string, ProxyCreator>& Proxies() { static std::map<std::string, ProxyCreator> r; return r; }
}  // namespace

void RegisterProxyClass(const std::string& interfaceGuid, ProxyCreator create) {
    std::lock_guard l(ProxyMutex());
    Proxies()[interfaceGuid] = std::move(create);
}

void UnregisterProxyClass(const std::string& interfaceGuid) {
    std::lock_guard l(ProxyMutex());
    Proxies().erase(interfaceGuid);
}

std::shared_ptr<Proxy> CreateProxy(const std::string& interfaceGuid, std::shared_ptr<ClientChannel> channel) {
    ProxyCreator c;
    {
        std::lock_guard l(ProxyMutex());
        auto it = Proxies().find(interfaceGuid);
        if (it == Proxies().end()) return nullptr;
        c = it->second;
    }
    return c(std::move(channel));
}

std::string FetchServiceDefinition(ClientChannel& channel, const std::string& library) {
    Message req;
    req.interfaceName = "qxRemoting";
    req.name = "GetServiceDefinition";
    WriteParam(req, "LibraryName", library);
    return ReadParam<std::string>(channel.Dispatch(std::move(req)), "Result");
}

}  // namespace qx::remoting
