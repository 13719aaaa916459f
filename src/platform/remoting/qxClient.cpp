#include "qxClient.h"

#include <array>
#include <asio.hpp>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <thread>

namespace qx::remoting {

using asio::ip::tcp;

struct ClientChannel::Impl {
    explicit Impl(ClientOptions o) : opt(std::move(o)), clientId(Guid::New()) {}
    ClientOptions opt;
    Guid clientId;
    EventReceiver events;
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::unique_ptr<tcp::socket> sock;
    std::thread thread;
    std::mutex m;
    std::mutex connectM;
    bool connected = false;
    uint32_t nextId = 0;
    std::map<uint32_t, std::promise<Message>> pending;
    std::mutex writeM;
    // receive thread only
    std::array<uint8_t, FrameHeader::kSize> hdr{};
    FrameHeader h;
    std::vector<uint8_t> payload;

    void ReadHeader();
    void ReadBody();
    void OnFrame();
    void Fail(const std::string& why);
    void Write(const std::vector<uint8_t>& frame);
};

void ClientChannel::Impl::Fail(const std::string& why) {
    std::map<uint32_t, std::promise<Message>> p;
    {
        std::lock_guard l(m);
        connected = false;
        p.swap(pending);
    }
    for (auto& [id, pr] : p) pr.set_exception(std::make_exception_ptr(ERemotingError(why)));
    std::lock_guard w(writeM);
    std::error_code ec;
    if (sock) sock->close(ec);
}

void ClientChannel::Impl::ReadHeader() {
    asio::async_read(*sock, asio::buffer(hdr), [this](std::error_code ec, size_t) {
        if (ec) return Fail("The connection to the server was closed");
        try {
            h = qx::remoting::ReadHeader(hdr.data(), opt.maxPackage);
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
        payload.clear();
        if (payload.capacity() > (64u << 20)) payload.shrink_to_fit();
        ReadBody();
    });
}

void ClientChannel::Impl::ReadBody() {
    size_t have = payload.size();
    if (have == h.length) {
        OnFrame();
        return ReadHeader();
    }
    size_t chunk = std::min<size_t>(h.length - have, std::max<size_t>(4u << 20, have));
    payload.resize(have + chunk);
    asio::async_read(*sock, asio::buffer(payload.data() + have, chunk), WholeBuffer(), [this](std::error_code ec, size_t) {
        if (ec) return Fail("The connection to the server was closed");
        ReadBody();
    });
}

void ClientChannel::Impl::OnFrame() {
    std::optional<Message> msg;
    std::exception_ptr err;
    try {
        msg = DecodePayload(h, payload, opt.maxPackage);
    } catch (...) {
        err = std::current_exception();
    }
    if (msg && msg->kind == MessageKind::Event) {
        events.Enqueue(std::move(*msg));
        return;
    }
    std::promise<Message> pr;
    {
        std::lock_guard l(m);
        auto it = pending.find(h.id);
        if (it == pending.end()) return;  // late answer of a call that timed out
        pr = std::move(it->second);
        pending.erase(it);
    }
    if (msg) pr.set_value(std::move(*msg));
    else pr.set_exception(err);
}

// The caller's thread writes; the receive thread only reads.
void ClientChannel::Impl::Write(const std::vector<uint8_t>& frame) {
    std::lock_guard l(writeM);
    std::error_code ec;
    asio::write(*sock, asio::buffer(frame), ec);
    if (ec) throw ERemotingError("The connection to the server was closed: " + ec.message());
}

ClientChannel::ClientChannel(ClientOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {}
ClientChannel::~ClientChannel() { Disconnect(); }

void ClientChannel::Connect() {
    auto& d = *impl_;
    std::lock_guard cl(d.connectM);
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
    if (!ec) asio::connect(*d.sock, eps, ec);
    if (ec)
        throw ERemotingError("Cannot connect to " + d.opt.host + ":" + std::to_string(d.opt.port) + ": " + ec.message());
    d.sock->set_option(tcp::no_delay(true), ec);
    d.sock->set_option(asio::socket_base::receive_buffer_size(4 << 20), ec);
    d.sock->set_option(asio::socket_base::send_buffer_size(4 << 20), ec);
    {
        std::lock_guard l(d.m);
        d.connected = true;
    }
    d.work.emplace(asio::make_work_guard(d.io));
    d.ReadHeader();
    d.thread = std::thread([&d] { d.io.run(); });
}

void ClientChannel::Disconnect() {
    auto& d = *impl_;
    if (d.thread.joinable()) {
        asio::post(d.io, [&d] {
            std::error_code ec;
            d.sock->shutdown(tcp::socket::shutdown_both, ec);
            d.sock->close(ec);
        });
        d.work.reset();
        d.thread.join();
    }
    d.Fail("The connection to the server was closed");
}

bool ClientChannel::Connected() const {
    std::lock_guard l(impl_->m);
    return impl_->connected;
}

const Guid& ClientChannel::ClientId() const { return impl_->clientId; }
void ClientChannel::SetClientId(const Guid& id) { impl_->clientId = id; }
EventReceiver& ClientChannel::Events() { return impl_->events; }
const ClientOptions& ClientChannel::Options() const { return impl_->opt; }

Message ClientChannel::Dispatch(Message request) {
    auto& d = *impl_;
    if (!Connected()) Connect();
    request.kind = MessageKind::Request;
    request.clientId = d.clientId;
    std::future<Message> fut;
    uint32_t id;
    {
        std::lock_guard l(d.m);
        id = ++d.nextId;
        fut = d.pending[id].get_future();
    }
    try {
        d.Write(EncodeFrame(request, id, d.opt.compression, d.opt.maxPackage));
    } catch (...) {
        std::lock_guard l(d.m);
        d.pending.erase(id);
        throw;
    }
    if (fut.wait_for(d.opt.ackWait) != std::future_status::ready) {
        std::lock_guard l(d.m);
        d.pending.erase(id);
        throw ERemotingError("The server did not answer within " + std::to_string(d.opt.ackWait.count()) + " ms");
    }
    Message resp = fut.get();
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
    for (size_t i = 0; i < op_.params.size(); ++i)
        if (op_.params[i].flag != ParamFlag::In) values_[i] = resp.Get(op_.params[i].name);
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
