/*
 * Binds a call to its session and supplies the service object and the function that run it. Once
 * CallContext has bound a session, its SessionUse marks that session busy until the context is
 * destroyed or bound again. The pooled factory lends its objects through shared pointers whose
 * deleter puts them back and wakes a waiting caller.
 */
#include "qxService.h"

#include "qxRemotingErrors.h"
#include "qxText.h"

namespace qx::remoting {

Session& CallContext::RequireSession() const {
    if (!use_) throw ESessionNotFound("Session " + clientId_.ToString() + " could not be found");
    return *use_->Get();
}

Session& CallContext::CreateSession() {
    if (use_) return *use_->Get();
    auto s = sessions_.Create(clientId_, connection_);
    // Create returns an existing session whoever owns it, so ownership must be checked before
    // binding.
    if (!s->OwnedBy(connection_)) throw ESessionNotFound("Session " + clientId_.ToString() + " could not be found");
    Bind(std::move(s));
    return *use_->Get();
}

std::shared_ptr<Session> CallContext::ForeignSession() const {
    if (use_) return nullptr;
    auto s = sessions_.Find(clientId_);
    return s && !s->OwnedBy(connection_) ? s : nullptr;
}

Session& CallContext::AdoptSession() {
    if (use_) return *use_->Get();
    auto s = sessions_.Find(clientId_);
    if (!s) throw ESessionNotFound("Session " + clientId_.ToString() + " could not be found");
    s->AddOwner(connection_);
    Bind(std::move(s));
    return *use_->Get();
}

void CallContext::Bind(std::shared_ptr<Session> s) {
    // The old use ends before the new one starts; a null s just leaves the call without a session.
    use_.reset();
    if (s) use_ = std::make_unique<SessionUse>(std::move(s));
}

CallContext& Service::Context() const {
    if (!ctx_) throw ERemotingError("The service has no call context");
    return *ctx_;
}

std::shared_ptr<Service> PerCallClassFactory::Acquire() { return std::shared_ptr<Service>(create_()); }

PooledClassFactory::PooledClassFactory(ServiceCreator c, int poolSize, std::chrono::milliseconds wait)
    : create_(std::move(c)), size_(poolSize), wait_(wait), pool_(std::make_shared<Pool>()) {}

std::shared_ptr<Service> PooledClassFactory::Acquire() {
    std::unique_ptr<Service> obj;
    {
        std::unique_lock l(pool_->m);
        // With size_ 50 and all 50 objects lent out, the 51st caller waits here; waiting releases
        // the lock, so objects can come back.
        if (pool_->idle.empty() && pool_->created >= size_ &&
            !pool_->cv.wait_for(l, wait_, [&] { return !pool_->idle.empty(); }))
            throw ERemotingError("No free service object in the pool");
        if (!pool_->idle.empty()) {
            obj = std::move(pool_->idle.back());
            pool_->idle.pop_back();
        } else {
            // The place is counted under the lock but the object is made after it, so a slow
            // creator does not block others and the limit still holds.
            ++pool_->created;
        }
    }
    if (!obj) {
        try {
            obj = create_();
        } catch (...) {
            std::lock_guard l(pool_->m);
            --pool_->created;
            pool_->cv.notify_one();
            throw;
        }
    }
    // Being weak, this lets a lent object outlive the factory: with the pool gone, `owned` simply
    // deletes it.
    std::weak_ptr<Pool> weak = pool_;
    return std::shared_ptr<Service>(obj.release(), [weak](Service* s) {
        std::unique_ptr<Service> owned(s);
        if (auto p = weak.lock()) {
            owned->SetContext(nullptr);
            std::lock_guard l(p->m);
            p->idle.push_back(std::move(owned));
            p->cv.notify_one();
        }
    });
}

int PooledClassFactory::Created() const {
    std::lock_guard l(pool_->m);
    return pool_->created;
}

Invoker& Invoker::Add(std::string operation, InvokeFn fn) {
    // Adding a name again replaces its function.
    ops_[std::move(operation)] = std::move(fn);
    return *this;
}

const InvokeFn* Invoker::Find(const std::string& operation) const {
    auto it = ops_.find(operation);
    if (it != ops_.end()) return &it->second;
    // Operation names are found without regard to case when no name matches exactly.
    for (const auto& [name, fn] : ops_)
        if (text::SameText(name, operation)) return &fn;
    return nullptr;
}

}  // namespace qx::remoting
