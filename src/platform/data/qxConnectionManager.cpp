/*
 * Keeps named connection definitions and a pool of open connections per name, both guarded by one
 * mutex. Acquire hands out a Lease, which passes its connection to giveBack when released or
 * destroyed; giveBack rolls back leftover work, then parks or closes the connection. Each pool has
 * a generation number that ClearPool raises, so connections lent before the clearing are closed on
 * return instead of reused. Acquire, giveBack and ClearPool open, reset and close connections
 * outside the mutex, so a slow database does not hold up other threads.
 */
#include "qxConnectionManager.h"

#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "qxText.h"

namespace qx::data {

// --- connection ---------------------------------------------------------

Connection::Connection(std::string definition, const fb::ConnectionParams& params)
    : definition_(std::move(definition)) {
    att_.Attach(params);
}

// The transaction object is built on first use and kept. Commit and Rollback end the work but
// leave the object, so the next call starts it again. Merely asking for the transaction therefore
// starts one.
fb::Transaction& Connection::Transaction() {
    if (!tr_) tr_ = std::make_unique<fb::Transaction>(att_);
    tr_->Start();
    return *tr_;
}

bool Connection::InTransaction() const { return tr_ && tr_->Active(); }
void Connection::BeginTransaction() { Transaction(); }
void Connection::Commit() {
    if (tr_) tr_->Commit();
}
void Connection::Rollback() {
    if (tr_) tr_->Rollback();
}

// Called by giveBack so that the next borrower does not inherit open work. It ends this
// connection's own transaction first, then whatever else the attachment reports as open.
void Connection::Reset() {
    if (tr_) tr_->Rollback();
    att_.RollbackOpen();
}

// --- lease --------------------------------------------------------------

Lease::Lease(Lease&& o) noexcept : mgr_(o.mgr_), conn_(std::move(o.conn_)), generation_(o.generation_) {
    // The emptied source has no manager, so its destructor gives nothing back and the connection
    // is returned once.
    o.mgr_ = nullptr;
}

Lease& Lease::operator=(Lease&& o) noexcept {
    if (this != &o) {
        // The connection held so far goes back to its pool before the new one is taken over.
        Release();
        mgr_ = o.mgr_;
        conn_ = std::move(o.conn_);
        generation_ = o.generation_;
        o.mgr_ = nullptr;
    }
    return *this;
}

Lease::~Lease() { Release(); }

// May be called repeatedly: after the first call both members are empty. The lease calls back
// through a plain pointer, so the manager must outlive its leases.
void Lease::Release() {
    if (mgr_ && conn_) mgr_->giveBack(std::move(conn_), generation_);
    mgr_ = nullptr;
    conn_.reset();
}

// --- manager ------------------------------------------------------------

ConnectionManager::~ConnectionManager() {
    std::lock_guard<std::mutex> l(mu_);
    pools_.clear();
}

// The caller holds mu_, and the pointer is good only while it does, since adding, removing or
// loading definitions can move or destroy the entry. With duplicate names the first one wins.
const ConnectionDefinition* ConnectionManager::findLocked(std::string_view name) const {
    for (const auto& d : defs_)
        if (text::SameText(d.name, name)) return &d;
    return nullptr;
}

// A definition of the same name is replaced in place and keeps its position. Pools are not
// touched: connections opened with the old settings stay usable until they time out or ClearPool
// retires them.
void ConnectionManager::AddDefinition(ConnectionDefinition def) {
    std::lock_guard<std::mutex> l(mu_);
    for (auto& d : defs_)
        if (text::SameText(d.name, def.name)) {
            d = std::move(def);
            return;
        }
    defs_.push_back(std::move(def));
}

bool ConnectionManager::RemoveDefinition(std::string_view name) {
    std::lock_guard<std::mutex> l(mu_);
    for (auto it = defs_.begin(); it != defs_.end(); ++it)
        if (text::SameText(it->name, name)) {
            defs_.erase(it);
            return true;
        }
    return false;
}

void ConnectionManager::ClearDefinitions() {
    std::lock_guard<std::mutex> l(mu_);
    defs_.clear();
}

std::vector<ConnectionDefinition> ConnectionManager::Definitions() const {
    std::lock_guard<std::mutex> l(mu_);
    return defs_;
}

bool ConnectionManager::HasDefinition(std::string_view name) const {
    std::lock_guard<std::mutex> l(mu_);
    return findLocked(name) != nullptr;
}

std::string ConnectionManager::SaveToXml() const {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    auto root = doc.append_child("Connections");
    std::lock_guard<std::mutex> l(mu_);
    // PoolingEnabled, PoolingBehavior and the empty ConnectionType are fixed texts that
    // LoadFromXml does not read back.
    root.append_child("PoolingEnabled").text() = "true";
    root.append_child("PoolingBehavior").text() = "Wait";
    root.append_child("MaxPoolSize").text() = MaxPoolSize;
    root.append_child("WaitIntervalSeconds").text() = WaitIntervalSeconds;
    root.append_child("PoolTimeoutSeconds").text() = PoolTimeoutSeconds;
    auto defs = root.append_child("Definitions");
    for (const auto& d : defs_) {
        auto n = defs.append_child("Definition");
        n.append_child("Name").text() = d.name.c_str();
        n.append_child("ConnectionString").text() = d.connectionString.c_str();
        n.append_child("Default").text() = d.isDefault ? "true" : "false";
        n.append_child("Description").text() = d.description.c_str();
        n.append_child("ConnectionType").text() = "";
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

void ConnectionManager::LoadFromXml(const std::string& xml) {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size());
    if (!r) throw EConnectionError(std::string("连接定义文件格式错误：") + r.description());
    pugi::xml_node root = doc.child("Connections");
    if (!root) throw EConnectionError("连接定义文件格式错误：没有 Connections 元素");
    // Definitions are gathered in a local list first, so a file refused halfway leaves the current
    // definitions and settings as they were. A file without a Definitions element loads as an
    // empty list.
    std::vector<ConnectionDefinition> defs;
    for (auto n : root.child("Definitions").children("Definition")) {
        ConnectionDefinition d;
        d.name = n.child("Name").text().as_string();
        d.connectionString = n.child("ConnectionString").text().as_string();
        d.isDefault = n.child("Default").text().as_bool();
        d.description = n.child("Description").text().as_string();
        if (d.name.empty()) throw EConnectionError("连接定义文件格式错误：连接定义没有名称");
        defs.push_back(std::move(d));
    }
    std::lock_guard<std::mutex> l(mu_);
    auto setting = [&](const char* name, int& into) {
        // An element that is absent or empty keeps the current setting.
        if (auto n = root.child(name)) into = n.text().as_int(into);
    };
    setting("MaxPoolSize", MaxPoolSize);
    setting("WaitIntervalSeconds", WaitIntervalSeconds);
    setting("PoolTimeoutSeconds", PoolTimeoutSeconds);
    defs_ = std::move(defs);
}

// Writes beside the target and renames over it, so a failed write reported here leaves the
// existing file in place. For "a.xml" the temporary name is "a.xml.tmp".
void ConnectionManager::SaveToFile(const std::filesystem::path& file) const {
    std::string xml = SaveToXml();
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << xml;
        if (!f) throw EConnectionError("不能写入连接定义文件：" + file.string());
    }
    std::filesystem::rename(tmp, file);
}

void ConnectionManager::LoadFromFile(const std::filesystem::path& file) {
    std::ifstream f(file, std::ios::binary);
    if (!f) throw EConnectionError("不能读取连接定义文件：" + file.string());
    std::ostringstream s;
    s << f.rdbuf();
    LoadFromXml(s.str());
}

fb::ConnectionParams ConnectionManager::Params(std::string_view name) const {
    std::lock_guard<std::mutex> l(mu_);
    const ConnectionDefinition* d = findLocked(name);
    if (!d) throw EConnectionError("找不到名为" + std::string(name) + "的连接定义！");
    ConnectionString cs = ConnectionString::Parse(d->connectionString);
    fb::ConnectionParams p;
    p.database = cs.FbDatabase();
    // An empty user or password leaves the default of ConnectionParams standing. The character set
    // is UTF8 whatever the definition says.
    if (!cs.userId.empty()) p.user = cs.userId;
    if (!cs.password.empty()) p.password = cs.password;
    p.charset = "UTF8";
    return p;
}

// Opens a connection outside the pool: it is not counted against MaxPoolSize, and the caller owns
// it.
std::unique_ptr<Connection> ConnectionManager::NewConnection(std::string_view name) const {
    fb::ConnectionParams p = Params(name);
    return std::make_unique<Connection>(std::string(name), p);
}

// The caller holds mu_. Expired or detached connections are moved into closing, not destroyed, so
// that they close after the lock is gone. With a timeout of 60, one idle for 60 seconds goes and
// one idle for 59 stays.
void ConnectionManager::purgeLocked(Pool& p, std::vector<std::unique_ptr<Connection>>& closing) {
    auto now = std::chrono::steady_clock::now();
    auto limit = std::chrono::seconds(PoolTimeoutSeconds);
    for (auto it = p.idle.begin(); it != p.idle.end();) {
        if (now - it->since >= limit || !it->conn->Attachment().IsAttached()) {
            closing.push_back(std::move(it->conn));
            it = p.idle.erase(it);
        } else {
            ++it;
        }
    }
}

Lease ConnectionManager::Acquire(std::string_view name) {
    fb::ConnectionParams params = Params(name);  // throws for an unknown name
    std::string key = text::UpperAscii(name);
    // Declared before the lock, so it is destroyed after the lock on every way out, including the
    // return inside the loop.
    std::vector<std::unique_ptr<Connection>> closing;  // closed outside the lock
    uint64_t generation;
    {
        std::unique_lock<std::mutex> l(mu_);
        // The reference is used across the wait below, which relies on pool entries staying in
        // place: ClearPool empties an entry but does not erase it.
        Pool& p = pools_[key];
        // The deadline is fixed once, so repeated wake-ups do not lengthen the total wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(WaitIntervalSeconds);
        for (;;) {
            purgeLocked(p, closing);
            if (!p.idle.empty()) {
                std::unique_ptr<Connection> c = std::move(p.idle.back().conn);  // the most recently used
                p.idle.pop_back();
                ++p.leased;
                return Lease(this, std::move(c), p.generation);
            }
            if (p.leased < static_cast<size_t>(MaxPoolSize)) break;
            // A timeout alone is not a failure: if a connection or a slot came free at the last
            // moment, the loop goes round again and takes it.
            if (cv_.wait_until(l, deadline) == std::cv_status::timeout && p.idle.empty() &&
                p.leased >= static_cast<size_t>(MaxPoolSize))
                throw EConnectionError("连接池已满：“" + std::string(name) + "”的" + std::to_string(MaxPoolSize) +
                                       "个连接都在使用中，请稍后再试！");
        }
        // The slot is taken before connecting, which happens without the lock. With MaxPoolSize 2
        // and one leased, this makes two, and a third caller waits even while the second is still
        // connecting.
        ++p.leased;
        // Read under the lock, so a ClearPool that runs during the connecting makes this
        // connection outdated, and it is closed on return.
        generation = p.generation;
    }
    try {
        auto c = std::make_unique<Connection>(std::string(name), params);
        return Lease(this, std::move(c), generation);
    } catch (...) {
        // A failed connect gives its slot back and wakes a waiter; otherwise the pool would shrink
        // by one with each failure.
        std::lock_guard<std::mutex> l(mu_);
        --pools_[key].leased;
        cv_.notify_one();
        throw;
    }
}

void ConnectionManager::giveBack(std::unique_ptr<Connection> c, uint64_t generation) {
    bool clean = true;
    try {
        // Rolling back talks to the database, so it is done before the lock is taken.
        c->Reset();
    } catch (...) {
        clean = false;  // a connection that cannot roll back is not reused
    }
    std::unique_ptr<Connection> closing;
    {
        std::lock_guard<std::mutex> l(mu_);
        Pool& p = pools_[text::UpperAscii(c->DefinitionName())];
        if (p.leased > 0) --p.leased;
        // A connection lent under generation 3 and returned after ClearPool raised it to 4 is
        // closed, as is one that failed to reset or lost its attachment. The slot is freed either
        // way, hence the notify below.
        if (clean && generation == p.generation && c->Attachment().IsAttached())
            p.idle.push_back(Idle{std::move(c), std::chrono::steady_clock::now()});
        else
            closing = std::move(c);
    }
    cv_.notify_one();
}

// An empty name clears all pools. Connections on loan stay with their borrowers and remain
// counted; the raised generation closes them when they come back.
void ConnectionManager::ClearPool(std::string_view name) {
    std::vector<std::unique_ptr<Connection>> closing;
    {
        std::lock_guard<std::mutex> l(mu_);
        for (auto& [k, p] : pools_) {
            if (!name.empty() && !text::SameText(k, name)) continue;
            for (auto& i : p.idle) closing.push_back(std::move(i.conn));
            p.idle.clear();
            ++p.generation;
        }
    }
}

// Looks up with find, so that asking does not create a pool. Connections past their timeout still
// count until the next Acquire for that name purges them.
size_t ConnectionManager::IdleCount(std::string_view name) const {
    std::lock_guard<std::mutex> l(mu_);
    auto it = pools_.find(text::UpperAscii(name));
    return it == pools_.end() ? 0 : it->second.idle.size();
}

// Includes slots taken by connections that are still being opened.
size_t ConnectionManager::LeasedCount(std::string_view name) const {
    std::lock_guard<std::mutex> l(mu_);
    auto it = pools_.find(text::UpperAscii(name));
    return it == pools_.end() ? 0 : it->second.leased;
}

}  // namespace qx::data
