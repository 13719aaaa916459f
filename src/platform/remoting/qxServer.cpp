#include "qxServer.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <typeinfo>

#include "qxByteBuffer.h"
#include "qxParams.h"

namespace qx::remoting {

using asio::ip::tcp;

namespace {

constexpr size_t kFirstChunk = 4u << 20;
constexpr size_t kKeepBuffer = 64u << 20;
constexpr size_t kSmallRead = 64u << 10;

std::string ClassNameOf(const std::exception& e) {
    int status = 0;
    const char* mangled = typeid(e).name();
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(mangled);
}

Message ErrorMessage(const Message* req, ErrorKind kind, std::string cls, std::string text) {
    Message m;
    m.kind = MessageKind::Exception;
    if (req) {
        m.clientId = req->clientId;
        m.library = req->library;
        m.interfaceName = req->interfaceName;
        m.name = req->name;
    }
    m.errorKind = kind;
    m.errorClass = std::move(cls);
    m.errorMessage = std::move(text);
    return m;
}

// A frame waiting to be written: a pushed event shared by connections, or a reply
// together with the message its large binaries are sent from.
struct Reply {
    Message msg;
    FrameParts parts;
};
struct Outgoing {
    FramePtr shared;
    std::shared_ptr<const Reply> reply;
    std::vector<asio::const_buffer> pieces;
    size_t size = 0;
};

Outgoing OutgoingOf(FramePtr f) {
    Outgoing o;
    o.size = f->size();
    o.pieces.push_back(asio::buffer(*f));
    o.shared = std::move(f);
    return o;
}

Outgoing OutgoingOf(std::shared_ptr<const Reply> r) {
    Outgoing o;
    o.size = r->parts.Size();
    o.pieces = r->parts.Pieces<asio::const_buffer>([](const uint8_t* p, size_t n) { return asio::buffer(p, n); });
    o.reply = std::move(r);
    return o;
}

// Drops the first n bytes of a gather list.
void Consume(std::vector<asio::const_buffer>& v, size_t n) {
    size_t i = 0;
    while (i < v.size() && n >= v[i].size()) n -= v[i++].size();
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i));
    if (n && !v.empty()) v.front() += n;
}

}  // namespace

class Connection;

struct RemotingServer::Impl {
    explicit Impl(ServerOptions o) : opt(std::move(o)), events(sessions, opt.compression, opt.maxPackage) {}

    ServerOptions opt;
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::acceptor acceptor{io};
    asio::steady_timer sweep{io};
    std::vector<std::thread> threads;
    SessionManager sessions;
    EventRepository events;
    std::mutex regM;
    std::map<std::string, ServiceRegistration> services;
    std::map<std::string, std::string> definitions;
    std::mutex connM;
    std::set<std::shared_ptr<Connection>> conns;
    std::atomic<bool> active{false};
    uint16_t port = 0;

    void Accept();
    void Sweep();
    void HandleFrame(const std::shared_ptr<Connection>& c, FrameHeader h, const uint8_t* payload, size_t size);
    Message Dispatch(const std::shared_ptr<Connection>& c, const Message& req);
    Outgoing Encode(Message m, uint32_t id);
    void Remove(const std::shared_ptr<Connection>& c);
};

class Connection : public EventTarget, public std::enable_shared_from_this<Connection> {
public:
    Connection(RemotingServer::Impl& srv, tcp::socket s, asio::strand<asio::io_context::executor_type> strand)
        : srv_(srv), sock_(std::move(s)), strand_(std::move(strand)) {
        std::error_code ec;
        auto ep = sock_.remote_endpoint(ec);
        if (!ec) peer_ = ep.address().to_string();
    }
    const std::string& Peer() const { return peer_; }

    void Start() {
        std::error_code ec;
        sock_.non_blocking(true, ec);  // replies are first written in place
        asio::dispatch(strand_, [self = shared_from_this()] { self->Read(); });
    }
    void PushFrame(FramePtr f) override { Send(OutgoingOf(std::move(f)), false); }
    // A reply to a request; closeAfter ends the connection once it is written.
    void Reply(Outgoing o, bool closeAfter) { Send(std::move(o), closeAfter); }
    void CloseNow() {
        std::error_code ec;
        sock_.close(ec);
    }

private:
    void Send(Outgoing o, bool closeAfter) {
        auto run = [self = shared_from_this(), closeAfter](Outgoing& f) {
            if (self->closed_) return;
            if (self->queued_ + f.size > self->srv_.opt.maxQueuedBytes && !self->q_.empty()) {
                self->Close();
                return;
            }
            if (closeAfter) self->closeAfterWrite_ = true;
            if (!self->writing_ && self->q_.empty()) {
                // Idle socket: write now on this thread; only what the socket does not
                // take at once waits for an asynchronous write.
                std::error_code ec;
                size_t n = self->sock_.write_some(f.pieces, ec);
                if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return self->Close();
                if (ec) n = 0;
                if (n == f.size) {
                    if (self->closeAfterWrite_) self->Close();
                    return;
                }
                Consume(f.pieces, n);
            }
            self->queued_ += f.size;
            self->q_.push_back(std::move(f));
            if (!self->writing_) self->WriteNext();
        };
        if (strand_.running_in_this_thread()) {
            run(o);
            return;
        }
        asio::dispatch(strand_, [run, o = std::make_shared<Outgoing>(std::move(o))] { run(*o); });
    }

    void WriteNext() {
        if (q_.empty()) {
            writing_ = false;
            if (closeAfterWrite_) Close();
            return;
        }
        writing_ = true;
        asio::async_write(sock_, q_.front().pieces,
                          asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, size_t) {
                              if (self->closed_) return;
                              self->queued_ -= self->q_.front().size;
                              self->q_.pop_front();
                              if (ec) return self->Close();
                              self->WriteNext();
                          }));
    }

    // Reads whatever arrives into one buffer and handles every whole frame in it, so a
    // small request costs one read. A frame larger than the buffer grows it with the
    // bytes that really arrive, never to a size the peer only claims.
    void Read() {
        if (closed_ || closeAfterWrite_) return;
        size_t have = buf_.size();
        size_t want;  // bytes to read before anything can be handled
        if (have < FrameHeader::kSize) {
            want = FrameHeader::kSize - have;
        } else {
            want = FrameHeader::kSize + h_.length - have;
        }
        size_t room = std::max(want, kSmallRead);
        // A large body: grow in steps with what arrives; room kept from earlier frames is used whole.
        if (have >= FrameHeader::kSize && want > kSmallRead)
            room = std::min(want, std::max({kFirstChunk, have, buf_.capacity() - have}));
        buf_.reserve(have + room);
        auto target = asio::buffer(buf_.data() + have, buf_.capacity() - have);
        auto done = asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, size_t n) {
            if (ec) return self->Close();
            self->buf_.resize(self->buf_.size() + n);
            self->Process();
        });
        if (want > kSmallRead) asio::async_read(sock_, asio::buffer(target, room), WholeBuffer(), std::move(done));
        else sock_.async_read_some(target, std::move(done));
    }

    void Process() {
        size_t pos = 0;
        while (!closed_ && !closeAfterWrite_) {
            size_t have = buf_.size() - pos;
            if (have < FrameHeader::kSize) break;
            if (!headerRead_) {
                try {
                    h_ = ReadHeader(buf_.data() + pos, srv_.opt.maxPackage);
                } catch (const EProtocolError& e) {
                    // The stream cannot be resynchronised: answer and close.
                    Send(srv_.Encode(ErrorMessage(nullptr, ErrorKind::Protocol, "EProtocolError", e.what()), 0), true);
                    return;
                }
                headerRead_ = true;
            }
            if (have - FrameHeader::kSize < h_.length) break;
            headerRead_ = false;
            // The call runs here, on this connection's strand: calls of one client follow
            // one another, other connections run on the other worker threads.
            srv_.HandleFrame(shared_from_this(), h_, buf_.data() + pos + FrameHeader::kSize, h_.length);
            pos += FrameHeader::kSize + h_.length;
        }
        buf_.consume(pos);
        // The receive buffer is kept between frames unless it grew large.
        if (buf_.size() < FrameHeader::kSize) buf_.shrink(kKeepBuffer);
        Read();
    }
    static FrameHeader ReadHeader(const uint8_t* p, uint32_t max) { return qx::remoting::ReadHeader(p, max); }

    void Close() {
        if (closed_) return;
        closed_ = true;
        std::error_code ec;
        sock_.shutdown(tcp::socket::shutdown_both, ec);
        sock_.close(ec);
        q_.clear();
        queued_ = 0;
        srv_.events.Unbind(this);
        srv_.Remove(shared_from_this());
    }

    RemotingServer::Impl& srv_;
    tcp::socket sock_;
    std::string peer_;
    asio::strand<asio::io_context::executor_type> strand_;  // the socket's own strand (made at accept)
    ByteBuffer buf_;
    FrameHeader h_;
    bool headerRead_ = false;
    std::deque<Outgoing> q_;
    size_t queued_ = 0;
    bool writing_ = false;
    bool closeAfterWrite_ = false;
    bool closed_ = false;
};

void RemotingServer::Impl::Remove(const std::shared_ptr<Connection>& c) {
    std::lock_guard l(connM);
    conns.erase(c);
}

void RemotingServer::Impl::Accept() {
    auto strand = asio::make_strand(io);
    acceptor.async_accept(strand, [this, strand](std::error_code ec, tcp::socket s) {
        if (ec) {
            if (!active) return;
        } else {
            std::error_code ignored;
            s.set_option(tcp::no_delay(true), ignored);
            s.set_option(asio::socket_base::receive_buffer_size(4 << 20), ignored);
            s.set_option(asio::socket_base::send_buffer_size(4 << 20), ignored);
            auto c = std::make_shared<Connection>(*this, std::move(s), strand);
            {
                std::lock_guard l(connM);
                conns.insert(c);
            }
            c->Start();
        }
        if (active) Accept();
    });
}

void RemotingServer::Impl::Sweep() {
    sweep.expires_after(opt.sweepInterval);
    sweep.async_wait([this](std::error_code ec) {
        if (ec || !active) return;
        sessions.DeleteExpired(opt.sessionExpiry);
        Sweep();
    });
}

Outgoing RemotingServer::Impl::Encode(Message m, uint32_t id) {
    auto r = std::make_shared<Reply>();
    r->msg = std::move(m);
    try {
        r->parts = EncodeFrameParts(r->msg, id, opt.compression, opt.maxPackage);
    } catch (const std::exception& e) {
        r->parts = EncodeFrameParts(ErrorMessage(&r->msg, ErrorKind::General, ClassNameOf(e), e.what()), id,
                                    opt.compression, opt.maxPackage);
        r->msg = Message();
    }
    return OutgoingOf(std::shared_ptr<const Reply>(std::move(r)));
}

void RemotingServer::Impl::HandleFrame(const std::shared_ptr<Connection>& c, FrameHeader h, const uint8_t* payload,
                                       size_t size) {
    Message req;
    try {
        req = DecodePayload(h, payload, size, opt.maxPackage);
    } catch (const std::exception& e) {
        c->Reply(Encode(ErrorMessage(nullptr, ErrorKind::Protocol, "EProtocolError", e.what()), h.id), false);
        return;
    }
    if (req.kind != MessageKind::Request) {
        c->Reply(Encode(ErrorMessage(&req, ErrorKind::Protocol, "EProtocolError", "A request was expected"), h.id), false);
        return;
    }
    c->Reply(Encode(Dispatch(c, req), h.id), false);
}

Message RemotingServer::Impl::Dispatch(const std::shared_ptr<Connection>& c, const Message& req) {
    if (!req.clientId.IsNull()) events.Bind(req.clientId, c);
    try {
        Message resp;
        resp.kind = MessageKind::Response;
        resp.clientId = req.clientId;
        resp.library = req.library;
        resp.interfaceName = req.interfaceName;
        resp.name = req.name + "Response";
        if (req.interfaceName == kBuiltinService && req.name == "GetServiceDefinition") {
            auto lib = ReadParam<std::string>(req, "LibraryName");
            std::lock_guard l(regM);
            auto it = definitions.find(lib);
            if (it == definitions.end()) throw ERemotingError("Unknown library " + lib);
            WriteParam(resp, "Result", it->second);
            return resp;
        }
        ServiceRegistration reg;
        {
            std::lock_guard l(regM);
            auto it = services.find(req.interfaceName);
            if (it == services.end()) throw ERemotingError("Unknown service " + req.interfaceName);
            reg = it->second;
        }
        const InvokeFn* fn = reg.invoker ? reg.invoker->Find(req.name) : nullptr;
        if (!fn) throw ERemotingError("Unknown operation " + req.interfaceName + "." + req.name);
        CallContext ctx(req.clientId, sessions, events);
        ctx.SetClientAddress(c ? c->Peer() : std::string());
        if (auto s = sessions.Find(req.clientId)) ctx.Bind(std::move(s));
        else if (reg.requiresSession) throw ESessionNotFound("Session " + req.clientId.ToString() + " could not be found");
        auto svc = reg.factory->Acquire();
        svc->SetContext(&ctx);
        struct Reset {
            Service& s;
            ~Reset() { s.SetContext(nullptr); }
        } reset{*svc};
        (*fn)(*svc, req, resp);
        return resp;
    } catch (const ESessionNotFound& e) {
        return ErrorMessage(&req, ErrorKind::SessionNotFound, "ESessionNotFound", e.what());
    } catch (const EProtocolError& e) {
        return ErrorMessage(&req, ErrorKind::Protocol, "EProtocolError", e.what());
    } catch (const std::exception& e) {
        return ErrorMessage(&req, ErrorKind::General, ClassNameOf(e), e.what());
    } catch (...) {
        return ErrorMessage(&req, ErrorKind::General, "Exception", "Unknown exception");
    }
}

RemotingServer::RemotingServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

RemotingServer::~RemotingServer() { Stop(); }

void RemotingServer::RegisterService(ServiceRegistration reg) {
    std::lock_guard l(impl_->regM);
    impl_->services[reg.name] = std::move(reg);
}

void RemotingServer::AddServiceDefinition(const std::string& library, std::string xml) {
    std::lock_guard l(impl_->regM);
    impl_->definitions[library] = std::move(xml);
}

void RemotingServer::Start() {
    if (impl_->active) return;
    auto& d = *impl_;
    tcp::endpoint ep(asio::ip::make_address(d.opt.address), d.opt.port);
    d.acceptor.open(ep.protocol());
    d.acceptor.set_option(tcp::acceptor::reuse_address(true));
    d.acceptor.bind(ep);
    d.acceptor.listen();
    d.port = d.acceptor.local_endpoint().port();
    d.active = true;
    d.io.restart();
    d.work.emplace(asio::make_work_guard(d.io));
    d.Accept();
    if (d.opt.sweepInterval.count() > 0) d.Sweep();
    int n = std::max(1, d.opt.threads);
    for (int i = 0; i < n; ++i) d.threads.emplace_back([&d] { d.io.run(); });
}

void RemotingServer::Stop() {
    auto& d = *impl_;
    if (!d.active.exchange(false)) return;
    asio::post(d.io, [&d] {
        std::error_code ec;
        d.acceptor.close(ec);
        d.sweep.cancel();
    });
    d.work.reset();
    d.io.stop();
    for (auto& t : d.threads) t.join();
    d.threads.clear();
    std::error_code ec;
    d.acceptor.close(ec);
    std::set<std::shared_ptr<Connection>> conns;
    {
        std::lock_guard l(d.connM);
        conns.swap(d.conns);
    }
    for (auto& c : conns) c->CloseNow();
}

uint16_t RemotingServer::Port() const { return impl_->port; }
bool RemotingServer::Active() const { return impl_->active; }
SessionManager& RemotingServer::Sessions() { return impl_->sessions; }
EventRepository& RemotingServer::Events() { return impl_->events; }
const ServerOptions& RemotingServer::Options() const { return impl_->opt; }

}  // namespace qx::remoting
