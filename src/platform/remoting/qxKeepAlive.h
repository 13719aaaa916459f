// Keeps a logged-in client's session alive from a thread of its own: every
// interval it sends one cheap request (the server's time) on the channel and
// waits for the answer at most answerWait, whatever the thread that owns the
// client does meanwhile (a busy or blocked screen thread costs no session, a
// server that does not answer holds no screen). One call at a time. While other
// calls of the client wait for their answers (the server serves a connection's
// calls one after another, so the request would wait behind them), the server
// itself is asked instead: the probe request (one that needs no session) goes
// over a connection of its own. A server found silent either way ends every call
// sent before the question with ENoAnswer(silentText) (ClientChannel::
// EndCallsSentBefore); a server busy with a long call answers the probe and its
// calls go on. Each outcome goes to the report function, on the keep-alive's
// thread (which it must not stop). Start, Stop and the destructor belong to the
// owner's thread; Stop waits for a call under way (at most answerWait).
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "qxClient.h"

namespace qx::remoting {

class KeepAlive {
public:
    enum class Outcome {
        Answered,     // the server answered in time
        NoAnswer,     // no answer within answerWait; the connection stands
        SessionGone,  // the server knows the session no more: a new login is due
        Failed,       // no connection, or another failure (the text says which)
    };
    using Report = std::function<void(Outcome, const std::string& why)>;

    KeepAlive(std::shared_ptr<ClientChannel> channel, Message request, std::chrono::milliseconds interval,
              std::chrono::milliseconds answerWait, Report report = {});
    // The question put to the server while other calls wait (no probe: none is put,
    // and calls in flight wait for their own answers), and the text they end with
    // when it finds the server silent.
    void SetProbe(Message probe, std::string silentText);
    ~KeepAlive();
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

    // The first call goes one interval after Start.
    void Start();
    void Stop();
    bool Running() const;
    const std::shared_ptr<ClientChannel>& Channel() const { return channel_; }

    // One call now on the caller's thread, waiting at most wait (why: the failure's text).
    Outcome CallNow(std::chrono::milliseconds wait, std::string* why = nullptr);

private:
    void Run();
    // The server asked over the probe's own connection (made on demand); none
    // without a probe.
    std::optional<Outcome> Probe(std::string* why);
    // The server was found silent: the calls sent before `before` end (with a probe only).
    void EndCallsBefore(std::chrono::steady_clock::time_point before);

    std::shared_ptr<ClientChannel> channel_;
    Message request_;
    std::chrono::milliseconds interval_, answerWait_;
    Report report_;
    std::optional<Message> probe_;
    std::string silentText_;
    std::shared_ptr<ClientChannel> probeChannel_;  // the keep-alive thread's
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = true;
    std::thread thread_;
};

}  // namespace qx::remoting
