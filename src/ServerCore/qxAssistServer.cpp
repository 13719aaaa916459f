/*
 * Answers small HTTP requests from one background thread. DataModuleCreate starts run, which binds
 * the port and accepts; when that fails or listening is lost, it waits and begins anew. An
 * AssistConnection reads until the head and the announced body are in, lets ParseHead take the
 * request apart, has Call produce the text, sends it and closes. Connections share that thread and
 * need no lock, but a slow provider holds up the others. mu_ guards what callers share with the
 * thread, such as port_, io_ and the stop flag.
 */
#include "qxAssistServer.h"

#include <array>
#include <cerrno>
#include <asio.hpp>
#include <functional>
#include <list>
#include <memory>
#include <regex>

#include "qxException.h"
#include "qxServerClasses.h"
#include "qxServerUtils.h"

namespace qx {

namespace {
std::mutex g_rodlMu;
TdmAssistServer::RodlProvider g_rodl;

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

const char* StatusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        default: return "Internal Server Error";
    }
}

// Undoes percent encoding: "%41+b" gives "A b" with plusIsSpace and "A+b" without. A '%' not
// followed by two hex digits is copied as it stands.
std::string UrlDecode(const std::string& s, bool plusIsSpace) {
    std::string out;
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(plusIsSpace && s[i] == '+' ? ' ' : s[i]);
        }
    }
    return out;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// What a request asks: its method, path and the query's "function".
struct Request {
    std::string method, path, function;
    size_t bodyLength = 0;
};

// Reads the head (request line and headers, ending in an empty line); answers the
// status that refuses it, or 0.
int ParseHead(const std::string& head, Request& r) {
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t a = line.find(' '), b = line.rfind(' ');
    // Splits at the first and last space, which must differ, with "HTTP/" after the last. "GET
    // /RODL?function=GetServerInfo HTTP/1.1" gives method GET, path "/RODL" and function
    // "GetServerInfo".
    if (a == std::string::npos || b == a || line.compare(b + 1, 5, "HTTP/") != 0) return 400;
    r.method = line.substr(0, a);
    const std::string target = line.substr(a + 1, b - a - 1);
    const size_t q = target.find('?');
    r.path = UrlDecode(target.substr(0, q), false);
    if (q != std::string::npos) {
        const std::string query = target.substr(q + 1);
        // Walks the '&' parts: for "a=1&function=X" p goes 0, 4, 15 and stops beyond the size of
        // 14. The first "function" with a non-empty value is kept.
        for (size_t p = 0; p <= query.size();) {
            size_t amp = query.find('&', p);
            if (amp == std::string::npos) amp = query.size();
            const std::string pair = query.substr(p, amp - p);
            const size_t eq = pair.find('=');
            if (UrlDecode(pair.substr(0, eq), true) == "function" && r.function.empty())
                r.function = eq == std::string::npos ? std::string() : UrlDecode(pair.substr(eq + 1), true);
            p = amp + 1;
        }
    }
    for (size_t p = lineEnd + 2; p < head.size();) {
        size_t e = head.find("\r\n", p);
        if (e == std::string::npos) e = head.size();
        const std::string h = head.substr(p, e - p);
        p = e + 2;
        const size_t colon = h.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = LowerAscii(h.substr(0, colon));
        std::string value = h.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        if (name == "transfer-encoding") return 400;  // no function takes a body
        if (name == "content-length") {
            // At most 18 decimal digits fit into 64 bits, so stoull cannot fail on range; a sign
            // or an inner space is refused.
            if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos) return 400;
            r.bodyLength = std::stoull(value);
        }
    }
    return 0;
}

// One client connection: reads one request within the time and size limits, answers
// it and closes. Runs on the endpoint's one thread.
struct AssistConnection : std::enable_shared_from_this<AssistConnection> {
    using List = std::list<std::shared_ptr<AssistConnection>>;
    AssistConnection(tcp::socket s, const TdmAssistServer::Options& o, List& all)
        : sock(std::move(s)), timer(sock.get_executor()), opt(o), list(all) {}
    // Must stay declared before timer, whose initialiser takes the executor from it.
    tcp::socket sock;
    asio::steady_timer timer;
    const TdmAssistServer::Options& opt;
    List& list;
    List::iterator self;
    std::string in, out;
    // npos until the blank line ending the head is found, then its offset, so the head is parsed
    // once.
    size_t headEnd = std::string::npos;
    Request req;
    // answering spares a connection when room is made for a new one; closed makes handlers that
    // complete late return at once.
    bool answering = false, closed = false;
    std::function<std::string(const std::string&)> call;

    void Start() {
        Deadline(opt.requestTime);
        Read();
    }
    void Deadline(std::chrono::milliseconds t) {
        // A new expiry cancels the wait before it, whose handler then gets an error and does
        // nothing. So requestTime covers the whole request rather than each read, until Answer
        // replaces it.
        timer.expires_after(t);
        timer.async_wait([me = shared_from_this()](std::error_code ec) {
            if (!ec) me->Close();
        });
    }
    void Read() {
        auto buf = std::make_shared<std::array<char, 4096>>();
        sock.async_read_some(asio::buffer(*buf), [me = shared_from_this(), buf](std::error_code ec, size_t n) {
            if (me->closed) return;
            // End of stream is an error here too: a client that stops sending before its request
            // is whole gets no answer.
            if (ec) return me->Close();
            me->in.append(buf->data(), n);
            me->Received();
        });
    }
    void Received() {
        if (headEnd == std::string::npos) {
            headEnd = in.find("\r\n\r\n");
            if (headEnd == std::string::npos) {
                if (in.size() > opt.maxHead) return Answer(431, "请求头太长");
                return Read();
            }
            // The blank line may arrive in the chunk that passes the limit. With maxHead 8192 a
            // headEnd of 8188 still fits (8188 + 4), 8189 does not.
            if (headEnd + 4 > opt.maxHead) return Answer(431, "请求头太长");
            if (const int status = ParseHead(in.substr(0, headEnd), req)) return Answer(status, "请求格式不正确");
            if (req.bodyLength > opt.maxBody) return Answer(413, "请求太大");
        }
        // The body is waited for but not looked at; bytes beyond it are ignored, since the
        // connection serves one request.
        if (in.size() < headEnd + 4 + req.bodyLength) return Read();
        Dispatch();
    }
    void Dispatch() {
        static const std::regex kPath(R"(/RODL/?([A-Za-z]*))");
        std::smatch m;
        if (!std::regex_match(req.path, m, kPath)) return Answer(404, "Not Found");
        if (req.method != "GET" && req.method != "POST") return Answer(405, "Method Not Allowed");
        // A name in the path wins over the query's: "/RODL/GetServerInfo?function=X" calls
        // GetServerInfo.
        const std::string fn = m[1].length() > 0 ? m[1].str() : req.function;
        try {
            const std::string body = call(fn);
            Answer(200, body, fn == "GetServerRODL" ? "application/xml" : "text/plain; charset=utf-8");
        } catch (const Exception& e) {
            // The two functions named here run a provider, so an Exception from them is a failure,
            // 500. For other names it is Call reporting an unknown function, 404.
            Answer(fn == "GetProfileNames" || fn == "GetServerRODL" ? 500 : 404, e.what());
        } catch (const std::exception& e) {
            Answer(500, e.what());
        }
    }
    void Answer(int status, const std::string& body, const char* type = "text/plain; charset=utf-8") {
        answering = true;
        // out is a member because async_write uses its memory until the handler runs.
        // Content-Length counts bytes, not characters.
        out = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\nContent-Type: " + type +
              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        Deadline(opt.answerTime);
        asio::async_write(sock, asio::buffer(out), [me = shared_from_this()](std::error_code ec, size_t) {
            if (me->closed) return;
            if (ec) return me->Close();
            me->sock.shutdown(tcp::socket::shutdown_send, ec);
            me->Drain();
        });
    }
    // Reads what the client still sends until it closes, so that closing never resets
    // the connection before the answer is read (bounded by the answer's time).
    void Drain() {
        auto buf = std::make_shared<std::array<char, 4096>>();
        sock.async_read_some(asio::buffer(*buf), [me = shared_from_this(), buf](std::error_code ec, size_t) {
            if (me->closed) return;
            if (ec) return me->Close();
            me->Drain();
        });
    }
    // Reached from the deadline, a failed read or write, the accept loop or run; a second call
    // does nothing. Closing the socket ends pending operations, whose handlers then see closed.
    void Close() {
        if (closed) return;
        closed = true;
        auto keep = shared_from_this();  // the list may hold the last reference
        std::error_code ec;
        timer.cancel();
        sock.close(ec);
        list.erase(self);
    }
};

}  // namespace


TdmAssistServer::TdmAssistServer() : TdmAssistServer(Options{}) {}

TdmAssistServer::TdmAssistServer(Options options, NamesProvider names)
    : options_(std::move(options)), names_(std::move(names)) {
    if (!names_) names_ = [] { return ServerObject().GetProfileList().ProfileNames(true); };
}

TdmAssistServer::~TdmAssistServer() { DataModuleDestroy(); }

void TdmAssistServer::SetRODLProvider(RodlProvider provider) {
    std::lock_guard lk(g_rodlMu);
    g_rodl = std::move(provider);
}

std::string TdmAssistServer::ProfileNamesText(const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (const auto& n : names)
        if (!IsReservedProfile(n)) shown.push_back(n);
    return JoinProfileNames(shown);
}

std::string TdmAssistServer::rfGetProfileNamesExecute() const { return ProfileNamesText(names_()); }

std::string TdmAssistServer::rfGetServerRODLExecute() const {
    RodlProvider p;
    {
        // The provider is copied under the lock and called outside it, so a long call doesn't
        // block SetRODLProvider.
        std::lock_guard lk(g_rodlMu);
        p = g_rodl;
    }
    return p ? p() : std::string();
}

std::string TdmAssistServer::rfGetServerInfoExecute() const { return {}; }

// The function group of "/RODL": name and handler.
const TdmAssistServer::RemoteFunction TdmAssistServer::fgRODL[] = {
    {"GetServerRODL", &TdmAssistServer::rfGetServerRODLExecute},
    {"GetProfileNames", &TdmAssistServer::rfGetProfileNamesExecute},
    {"GetServerInfo", &TdmAssistServer::rfGetServerInfoExecute},
};

std::string TdmAssistServer::Call(const std::string& function) const {
    for (const auto& f : fgRODL)
        if (function == f.name) return (this->*f.execute)();
    throw Exception(std::string("Function not found: ") + function);
}

void TdmAssistServer::DataModuleCreate() {
    std::lock_guard lk(mu_);
    // Assigning a new thread over one that is still joinable would terminate the program.
    if (started_) return;
    started_ = true;
    stopping_ = false;
    finished_ = false;
    thread_ = std::thread([this] {
        run();
        std::lock_guard lk(mu_);
        finished_ = true;
    });
}

void TdmAssistServer::DataModuleDestroy() {
    std::thread t;
    {
        std::lock_guard lk(mu_);
        if (!started_) return;
        stopping_ = true;
        // The thread is moved out and joined without the lock, because run takes mu_ on its way
        // out and the two would wait for each other.
        t = std::move(thread_);
        // run clears io_ under this lock before its io_context is destroyed, so a non-null pointer
        // is valid here.
        if (io_) io_->stop();
    }
    cv_.notify_all();
    if (t.joinable()) t.join();
    std::lock_guard lk(mu_);
    started_ = false;
    port_ = 0;
}

bool TdmAssistServer::Listening() const {
    std::lock_guard lk(mu_);
    return port_ != 0;
}

int TdmAssistServer::Port() const {
    std::lock_guard lk(mu_);
    return port_;
}

void TdmAssistServer::run() {
    for (;;) {
        // Each round gets a fresh io_context, since a stopped one would not run again without a
        // restart. Declared first, it is destroyed after the acceptor and the connections that use
        // it.
        asio::io_context io;
        tcp::acceptor acceptor(io);
        AssistConnection::List conns;
        int port = -1;
        try {
            const tcp::endpoint at(asio::ip::make_address(options_.host), static_cast<uint16_t>(options_.port));
            acceptor.open(at.protocol());
            // Address reuse after a restart, but no port sharing: a taken port must fail.
            acceptor.set_option(tcp::acceptor::reuse_address(true));
            acceptor.bind(at);
            acceptor.listen();
            // Asks for the port really bound, since with options_.port 0 the system chooses one.
            port = acceptor.local_endpoint().port();
        } catch (const std::exception&) {
            port = -1;
        }
        {
            std::lock_guard lk(mu_);
            // The stop flag is checked and io_ published under one lock, so a concurrent
            // DataModuleDestroy is either seen here or finds io_ and stops it. If that comes
            // before io.run, run returns at once.
            if (stopping_) return;
            if (port > 0) {
                io_ = &io;
                port_ = port;
            }
        }
        if (port > 0) {
            bool lost = false;
            asio::steady_timer backOff(io);
            // Accepts one connection, then calls itself for the next. That call comes from a
            // handler run by the loop, so the stack doesn't grow, and io.run returns before the
            // captured locals go.
            std::function<void()> accept = [&] {
                acceptor.async_accept([&](std::error_code ec, tcp::socket s) {
                    if (ec) {
                        if (ec == asio::error::operation_aborted) return;
                        if (ec == asio::error::connection_aborted) return accept();
                        // A lack of descriptors or memory may pass, so accepting goes on after a
                        // pause; other errors end the loop and lead to a new listen.
                        if (ec != asio::error::no_descriptors && ec.value() != ENFILE &&
                            ec != asio::error::no_buffer_space && ec != asio::error::no_memory) {
                            lost = true;
                            io.stop();
                            return;
                        }
                        // The connection stays waiting: accepting again at once would spin.
                        backOff.expires_after(std::chrono::milliseconds(100));
                        return backOff.async_wait([&](std::error_code e) {
                            if (!e) accept();
                        });
                    }
                    // At the limit the oldest connection that is still sending its request goes.
                    if (conns.size() >= options_.maxConnections) {
                        for (auto& c : conns)
                            if (!c->answering) {
                                // Close erases c from conns and invalidates the loop's iterator,
                                // so the loop must end right after it.
                                c->Close();
                                break;
                            }
                        if (conns.size() >= options_.maxConnections) conns.front()->Close();
                    }
                    auto c = std::make_shared<AssistConnection>(std::move(s), options_, conns);
                    c->call = [this](const std::string& fn) { return Call(fn); };
                    // self must be set before Start, since Close uses it to leave the list.
                    c->self = conns.insert(conns.end(), c);
                    c->Start();
                    accept();
                });
            };
            accept();
            io.run();  // returns on stop or when listening is lost
            {
                std::lock_guard lk(mu_);
                io_ = nullptr;
                port_ = 0;
            }
            // Close takes the connection out of conns, so the loop below ends. It has to run while
            // conns and io still exist, as Close uses both.
            std::error_code ec;
            acceptor.close(ec);
            while (!conns.empty()) conns.front()->Close();
            {
                std::lock_guard lk(mu_);
                if (stopping_) return;
            }
            if (lost) LogIt("辅助HTTP服务停止监听，稍后重新监听");
        } else {
            LogIt(std::string("辅助HTTP服务端口 ") + std::to_string(options_.port) + " 无法监听，稍后重试");
        }
        std::unique_lock lk(mu_);
        // Waits for retryInterval, 5 seconds by default, but returns as soon as stopping_ is set;
        // the predicate also catches a stop made before the wait began.
        cv_.wait_for(lk, options_.retryInterval, [this] { return stopping_; });
        if (stopping_) return;
    }
}

}  // namespace qx
