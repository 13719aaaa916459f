#include "qxServer.h"

#include <cxxabi.h>

#include <array>
#include <asio.hpp>
#include <atomic>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <typeinfo>

#include "qxParams.h"

namespace qx::remoting {

using asio::ip::tcp;

namespace {

constexpr size_t kFirstChunk = 4u << 20;
constexpr size_t kKeepBuffer = 64u << 20;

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
    void HandleFrame(const std::shared_ptr<Connection>& c, FrameHeader h, const std::vector<uint8_t>& payload);
    Message Dispatch(const std::shared_ptr<Connection>& c, const Message& req);
    FramePtr Encode(const Message& m, uint32_t id);
    void Remove(const std::shared_ptr<Connection>& c);
};

class Connection : public EventTarget, public std::enable_shared_from_this<Connection> {
public:
    Connection(RemotingServer::Impl& srv, tcp::socket s)
        : srv_(srv), sock_(std::move(s)), strand_(sock_.get_executor()) {
        std::error_code ec;
        auto ep = sock_.remote_endpoint(ec);
        if (!ec) peer_ = ep.address().to_string();
    }
    const std::string& Peer() const { return peer_; }

    void Start() {
        asio::dispatch(strand_, [self = shared_from_this()] { self->ReadHeader(); });
    }
    void PushFrame(FramePtr f) override { Send(std::move(f), false); }
    // A reply to a request; closeAfter ends the connection once it is written.
    void Reply(FramePtr f, bool closeAfter) { Send(std::move(f), closeAfter); }
    void CloseNow() {
        std::error_code ec;
        sock_.close(ec);
    }

private:
    void Send(FramePtr f, bool closeAfter) {
        asio::dispatch(strand_, [self = shared_from_this(), f = std::move(f), closeAfter] {
            if (self->closed_) return;
            if (self->queued_ + f->size() > self->srv_.opt.maxQueuedBytes && !self->q_.empty()) {
                self->Close();
                return;
            }
            self->queued_ += f->size();
            self->q_.push_back(f);
            if (closeAfter) self->closeAfterWrite_ = true;
            if (!self->writing_) self->WriteNext();
        });
    }

    void WriteNext() {
        if (q_.empty()) {
            writing_ = false;
            if (closeAfterWrite_) Close();
            return;
        }
        writing_ = true;
        FramePtr f = q_.front();
        asio::async_write(sock_, asio::buffer(*f),
                          asio::bind_executor(strand_, [self = shared_from_this(), f](std::error_code ec, size_t) {
                              if (self->closed_) return;
                              self->q_.pop_front();
                              self->queued_ -= f->size();
                              if (ec) return self->Close();
                              self->WriteNext();
                          }));
    }

    void ReadHeader() {
        if (closed_ || closeAfterWrite_) return;
        asio::async_read(sock_, asio::buffer(hdr_),
                         asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, size_t) {
                             if (ec) return self->Close();
                             try {
                                 self->h_ = ReadHeader(self->hdr_.data(), self->srv_.opt.maxPackage);
                             } catch (const EProtocolError& e) {
                                 // The stream cannot be resynchronised: answer and close.
                                 self->closeAfterWrite_ = true;
                                 self->Send(self->srv_.Encode(ErrorMessage(nullptr, ErrorKind::Protocol,
                                                                           "EProtocolError", e.what()), 0),
                                            true);
                                 return;
                             }
                             // The receive buffer is kept between frames unless it grew large.
                             self->payload_.clear();
                             if (self->payload_.capacity() > kKeepBuffer) self->payload_.shrink_to_fit();
                             self->ReadBody();
                         }));
    }
    static FrameHeader ReadHeader(const uint8_t* p, uint32_t max) { return qx::remoting::ReadHeader(p, max); }

    void ReadBody() {
        size_t have = payload_.size();
        if (have == h_.length) {
            // The call runs here, on this connection's strand: calls of one client follow
            // one another, other connections run on the other worker threads.
            srv_.HandleFrame(shared_from_this(), h_, payload_);
            ReadHeader();
            return;
        }
        // Grow with the bytes that really arrive, never to a size the peer only claims.
        size_t step = std::max(kFirstChunk, have);
        size_t chunk = std::min<size_t>(h_.length - have, step);
        payload_.resize(have + chunk);
        asio::async_read(sock_, asio::buffer(payload_.data() + have, chunk), WholeBuffer(),
                         asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, size_t) {
                             if (ec) return self->Close();
                             self->ReadBody();
                         }));
    }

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
    asio::any_io_executor strand_;  // the socket's own strand (made at accept)
    std::array<uint8_t, FrameHeader::kSize> hdr_{};
    FrameHeader h_;
    std::vector<uint8_t> payload_;
    std::deque<FramePtr> q_;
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
    acceptor.async_accept(asio::make_strand(io), [this](std::error_code ec, tcp::socket s) {
        if (ec) {
            if (!active) return;
        } else {
            std::error_code ignored;
            s.set_option(tcp::no_delay(true), ignored);
            s.set_option(asio::socket_base::receive_buffer_size(4 << 20), ignored);
            s.set_option(asio::socket_base::send_buffer_size(4 << 20), ignored);
            auto c = std::make_shared<Connection>(*this, std::move(s));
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

FramePtr RemotingServer::Impl::Encode(const Message& m, uint32_t id) {
    try {
        return std::make_shared<const std::vector<uint8_t>>(EncodeFrame(m, id, opt.compression, opt.maxPackage));
    } catch (const std::exception& e) {
        return std::make_shared<const std::vector<uint8_t>>(EncodeFrame(
            ErrorMessage(&m, ErrorKind::General, ClassNameOf(e), e.what()), id, opt.compression, opt.maxPackage));
    }
}

void RemotingServer::Impl::HandleFrame(const std::shared_ptr<Connection>& c, FrameHeader h,
                                       const std::vector<uint8_t>& payload) {
    Message req;
    try {
        req = DecodePayload(h, payload, opt.maxPackage);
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
