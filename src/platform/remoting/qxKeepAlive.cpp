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

void KeepAlive::Run() {
    std::unique_lock l(m_);
    // By the clock: the interval counts from the last call's start, so a slow answer
    // does not stretch the silence the server sees.
    auto next = std::chrono::steady_clock::now() + interval_;
    while (!cv_.wait_until(l, next, [this] { return stop_; })) {
        next = std::chrono::steady_clock::now() + interval_;
        // The server serves one client's calls one after another: while another
        // call runs the session is alive anyway, and the answer would wait behind it.
        if (channel_->CallsWaiting() > 0) continue;
        l.unlock();
        std::string why;
        const Outcome o = CallNow(answerWait_, &why);
        l.lock();
        if (stop_) break;
        // Kept waiting behind a call sent meanwhile: that says nothing of the server.
        if (o == Outcome::NoAnswer && channel_->CallsWaiting() > 0) continue;
        if (report_) {
            l.unlock();
            report_(o, why);
            l.lock();
        }
    }
}

}  // namespace qx::remoting
