#include "qxKeepAlive.h"

#include "qxRemotingErrors.h"

namespace qx::remoting {

KeepAlive::KeepAlive(std::shared_ptr<ClientChannel> channel, Message request, std::chrono::milliseconds interval,
                     std::chrono::milliseconds answerWait, Report report)
    : channel_(std::move(channel)),
      request_(std::move(request)),
      interval_(interval),
      answerWait_(answerWait),
      report_(std::move(report)) {}

KeepAlive::~KeepAlive() { Stop(); }

void KeepAlive::SetProbe(Message probe, std::string silentText) {
    std::lock_guard l(m_);
    probe_ = std::move(probe);
    silentText_ = std::move(silentText);
}

void KeepAlive::Start() {
    std::lock_guard l(m_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void KeepAlive::Stop() {
    {
        std::lock_guard l(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    probeChannel_.reset();
}

bool KeepAlive::Running() const {
    std::lock_guard l(m_);
    return thread_.joinable() && !stop_;
}

KeepAlive::Outcome KeepAlive::CallNow(std::chrono::milliseconds wait, std::string* why) {
    auto tell = [why](Outcome o, const std::string& text) {
        if (why) *why = text;
        return o;
    };
    try {
        channel_->Dispatch(request_, wait);
        return tell(Outcome::Answered, {});
    } catch (const ENoAnswer& e) {
        return tell(Outcome::NoAnswer, e.what());
    } catch (const ESessionNotFound& e) {
        return tell(Outcome::SessionGone, e.what());
    } catch (const std::exception& e) {
        return tell(Outcome::Failed, e.what());
    }
}

std::optional<KeepAlive::Outcome> KeepAlive::Probe(std::string* why) {
    std::optional<Message> probe;
    {
        std::lock_guard l(m_);
        probe = probe_;
    }
    if (!probe) return std::nullopt;
    try {
        if (!probeChannel_) {
            // A connection of its own (no session: a fresh client id), at the channel's server.
            ClientOptions o = channel_->Options();
            o.ackWait = answerWait_;
            o.connectTimeout = answerWait_;
            probeChannel_ = std::make_shared<ClientChannel>(o);
        }
        probeChannel_->Dispatch(*probe, answerWait_);
        return Outcome::Answered;
    } catch (const ENoAnswer& e) {
        if (why) *why = e.what();
        // A late answer on this connection would only confuse the next question.
        probeChannel_.reset();
        return Outcome::NoAnswer;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        probeChannel_.reset();
        return Outcome::Failed;
    }
}

void KeepAlive::EndCallsBefore(std::chrono::steady_clock::time_point before) {
    std::string text;
    {
        std::lock_guard l(m_);
        if (!probe_) return;
        text = silentText_;
    }
    channel_->EndCallsSentBefore(before, text);
}

void KeepAlive::Run() {
    std::unique_lock l(m_);
    // By the clock: the interval counts from the last call's start, so a slow answer
    // does not stretch the silence the server sees.
    auto next = std::chrono::steady_clock::now() + interval_;
    while (!cv_.wait_until(l, next, [this] { return stop_; })) {
        next = std::chrono::steady_clock::now() + interval_;
        l.unlock();
        std::string why;
        std::optional<Outcome> o;
        if (channel_->CallsWaiting() > 0) {
            // The session lives while a call runs, and the time would wait behind the
            // calls: the server itself is asked whether it is there (without a probe,
            // nothing is asked and nothing told).
            o = Probe(&why);
        } else {
            probeChannel_.reset();
            o = CallNow(answerWait_, &why);
            // Kept waiting behind a call sent meanwhile: that says nothing of the
            // server; the server itself is asked before the calls are ended.
            if (o == Outcome::NoAnswer && channel_->CallsWaiting() > 0) o = Probe(&why);
        }
        // Found silent: every call sent until now waits for a server that does not answer.
        if (o == Outcome::NoAnswer) EndCallsBefore(std::chrono::steady_clock::now());
        l.lock();
        if (stop_) break;
        // A question the probe could not put (no connection of its own) says nothing
        // of the server while the channel's calls wait.
        if (!o || (*o == Outcome::Failed && channel_->CallsWaiting() > 0)) continue;
        if (report_) {
            l.unlock();
            report_(*o, why);
            l.lock();
        }
    }
}

}  // namespace qx::remoting
