#include "qxAssistServer.h"

#include <httplib.h>

#include <regex>

#include "qxException.h"
#include "qxServerClasses.h"
#include "qxServerUtils.h"

namespace qx {

namespace {
std::mutex g_rodlMu;
TdmAssistServer::RodlProvider g_rodl;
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

std::string TdmAssistServer::Call(const std::string& function) const {
    if (function == "GetProfileNames") return ProfileNamesText(names_());
    if (function == "GetServerRODL") {
        RodlProvider p;
        {
            std::lock_guard lk(g_rodlMu);
            p = g_rodl;
        }
        return p ? p() : std::string();
    }
    if (function == "GetServerInfo") return {};
    throw Exception(std::string("Function not found: ") + function);
}

void TdmAssistServer::DataModuleCreate() {
    std::lock_guard lk(mu_);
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
        t = std::move(thread_);
    }
    cv_.notify_all();
    // Stop until the thread ends: a stop that comes before listening began is lost.
    for (;;) {
        {
            std::lock_guard lk(mu_);
            if (finished_) break;
            if (server_) server_->stop();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (t.joinable()) t.join();
    std::lock_guard lk(mu_);
    started_ = false;
    port_ = 0;
    server_.reset();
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
        auto srv = std::make_unique<httplib::Server>();
        // Address reuse after a restart, but no port sharing: a taken port must fail.
        srv->set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        auto answer = [this](const httplib::Request& req, httplib::Response& res, const std::string& segment) {
            std::string fn = req.has_param("function") ? req.get_param_value("function") : std::string();
            if (!segment.empty()) fn = segment;
            try {
                std::string body = Call(fn);
                const char* type = fn == "GetServerRODL" ? "application/xml" : "text/plain; charset=utf-8";
                res.set_content(body, type);
            } catch (const Exception& e) {
                res.status = fn == "GetProfileNames" || fn == "GetServerRODL" ? 500 : 404;
                res.set_content(e.what(), "text/plain; charset=utf-8");
            } catch (const std::exception& e) {
                res.status = 500;
                res.set_content(e.what(), "text/plain; charset=utf-8");
            }
        };
        auto handler = [answer](const httplib::Request& req, httplib::Response& res) {
            answer(req, res, req.matches.size() > 1 ? req.matches[1].str() : std::string());
        };
        static const char* kPattern = R"(/RODL/?([A-Za-z]*))";
        static const std::regex kPath(kPattern);
        srv->Get(kPattern, handler);
        srv->Post(kPattern, handler);
        // A POST without Content-Length has an empty body (RFC 7230 3.3.3); the library
        // would refuse it with 400 before routing, so it is answered here.
        srv->set_pre_routing_handler([answer](const httplib::Request& req, httplib::Response& res) {
            std::smatch m;
            if (req.method != "POST" || req.has_header("Content-Length") || req.has_header("Transfer-Encoding") ||
                !std::regex_match(req.path, m, kPath))
                return httplib::Server::HandlerResponse::Unhandled;
            answer(req, res, m[1].str());
            return httplib::Server::HandlerResponse::Handled;
        });
        int port = options_.port == 0 ? srv->bind_to_any_port(options_.host.c_str())
                                      : (srv->bind_to_port(options_.host.c_str(), options_.port) ? options_.port : -1);
        {
            std::lock_guard lk(mu_);
            if (stopping_) return;
            if (port > 0) {
                server_ = std::move(srv);
                port_ = port;
            }
        }
        if (port > 0) {
            server_->listen_after_bind();  // returns on stop or when listening is lost
            std::lock_guard lk(mu_);
            port_ = 0;
            if (stopping_) return;
            server_.reset();
            LogIt("辅助HTTP服务停止监听，稍后重新监听");
        } else {
            LogIt(std::string("辅助HTTP服务端口 ") + std::to_string(options_.port) + " 无法监听，稍后重试");
        }
        std::unique_lock lk(mu_);
        cv_.wait_for(lk, options_.retryInterval, [this] { return stopping_; });
        if (stopping_) return;
    }
}

}  // namespace qx
