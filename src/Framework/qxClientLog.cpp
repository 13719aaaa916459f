/*
 * Appends time-stamped lines to one log file, opened lazily and kept open until it is reset. Each
 * public function takes the one mutex first, and the opening helper relies on its caller holding
 * it.
 */
#include "qxClientLog.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "qxClientPaths.h"

namespace qx {

namespace {

struct Log {
    std::mutex m;
    std::shared_ptr<spdlog::logger> logger;
    std::string file;
};

Log& L() {
    static Log l;
    return l;
}

std::shared_ptr<spdlog::logger> Open(Log& l) {
    if (l.logger) return l.logger;
    l.file = LogFolder() + "qxClient.log";
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(l.file);
        l.logger = std::make_shared<spdlog::logger>("qxClient", sink);
        l.logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
        l.logger->flush_on(spdlog::level::info);
    } catch (const std::exception&) {
        // Without a logger the entry is dropped without an error, and the next call tries to open
        // the file again.
        l.logger.reset();
    }
    return l.logger;
}

}  // namespace

void ClientLog(const std::string& line) {
    auto& l = L();
    std::lock_guard g(l.m);
    if (auto lg = Open(l)) lg->info(line);
}

std::string ClientLogFileName() {
    auto& l = L();
    std::lock_guard g(l.m);
    Open(l);
    return l.file;
}

void ResetClientLog() {
    auto& l = L();
    std::lock_guard g(l.m);
    l.logger.reset();
    l.file.clear();
}

}  // namespace qx
