#include "qxFbAttachment.h"

#include <dlfcn.h>
#include <ibase.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "qxFbApi.h"
#include "qxFbLockFolder.h"

namespace qx::fb {

using namespace Firebird;
using detail::Status;
using detail::Xpb;

namespace {

std::mutex& PasswordMutex() {
    static std::mutex m;
    return m;
}

std::string& PasswordSetting() {
    static std::string value = [] {
        const char* env = std::getenv("QX_FB_PASSWORD");
        return std::string(env && *env ? env : "fjordwick");
    }();
    return value;
}

void FillDpb(Xpb& dpb, const ConnectionParams& p) {
    // File names and the other DPB strings are UTF-8, not in the process's locale
    // (which is often "C" and could not carry a Chinese folder name).
    dpb.Tag(isc_dpb_utf8_filename);
    if (!p.user.empty()) dpb.Str(isc_dpb_user_name, p.user);
    if (!p.password.empty()) dpb.Str(isc_dpb_password, p.password);
    if (!p.role.empty()) dpb.Str(isc_dpb_sql_role_name, p.role);
    dpb.Str(isc_dpb_lc_ctype, p.charset.empty() ? "UTF8" : p.charset);
    if (p.forcedWrites >= 0) dpb.Int(isc_dpb_force_write, p.forcedWrites);
    // A file of this machine goes to the embedded engine alone: the client neither tries
    // the network road first (which prepares a password exchange at every attach) nor
    // falls back to a server on this machine when the engine refuses the file.
    if (detail::EmbeddedOnly(p.database)) dpb.Str(isc_dpb_config, detail::kEmbeddedProviders);
}

}  // namespace

std::string DefaultAdminPassword() {
    std::lock_guard lock(PasswordMutex());
    return PasswordSetting();
}

void SetDefaultAdminPassword(const std::string& password) {
    std::lock_guard lock(PasswordMutex());
    PasswordSetting() = password;
}

std::string ConnectionParams::Describe() const {
    std::string s = database + " (" + user;
    if (!role.empty()) s += ", " + role;
    return s + ")";
}

// ---------------------------------------------------------------- Attachment

Attachment::~Attachment() {
    try {
        Detach();
    } catch (...) {
        if (att_) att_->release();
        att_ = nullptr;
    }
    for (Transaction* t : transactions_) t->att_ = nullptr;  // they outlived us: make them inert
}

void Attachment::Require() const {
    if (!att_) throw FbError("数据库未连接");
}

void Attachment::Create(const ConnectionParams& params, const CreateOptions& options) {
    Detach();
    Xpb dpb(IXpbBuilder::DPB);
    FillDpb(dpb, params);
    dpb.Int(isc_dpb_page_size, options.pageSize);
    dpb.Int(isc_dpb_sql_dialect, options.dialect);
    if (!options.defaultCharset.empty()) dpb.Str(isc_dpb_set_db_charset, options.defaultCharset);
    Status st;
    IAttachment* a = detail::Provider()->createDatabase(st.get(), params.database.c_str(), dpb.Length(),
                                                         dpb.Buffer());
    if (st.Failed()) st.Throw("创建数据库失败：" + params.Describe());
    att_ = a;
    params_ = params;
}

void Attachment::Attach(const ConnectionParams& params) {
    Detach();
    Xpb dpb(IXpbBuilder::DPB);
    FillDpb(dpb, params);
    Status st;
    IAttachment* a = detail::Provider()->attachDatabase(st.get(), params.database.c_str(), dpb.Length(),
                                                         dpb.Buffer());
    if (st.Failed()) {
        // The embedded engine gives a file to one process: name the one that has it.
        std::string holders;
        std::error_code ec;
        if (std::filesystem::is_regular_file(params.database, ec)) holders = ProcessesHolding(params.database);
        st.Throw("连接数据库失败：" + params.Describe() +
                 (holders.empty() ? std::string() : "（数据库文件正由" + holders + "使用）"));
    }
    att_ = a;
    params_ = params;
}

void Attachment::Detach() {
    if (!att_) return;
    RollbackOpen();
    Status st;
    att_->detach(st.get());
    if (st.Failed()) {
        att_->release();
        att_ = nullptr;
        st.Throw("断开数据库失败");
    }
    att_ = nullptr;  // a successful detach releases the interface
}

void Attachment::Drop() {
    Require();
    RollbackOpen();
    Status st;
    att_->dropDatabase(st.get());
    st.Check("删除数据库失败：" + params_.Describe());
    att_ = nullptr;
}

bool Attachment::InTransaction() const {
    return std::any_of(transactions_.begin(), transactions_.end(), [](Transaction* t) { return t->Active(); });
}

void Attachment::RollbackOpen() {
    for (Transaction* t : transactions_) {
        try {
            t->Rollback();
        } catch (const FbError&) {
            // the transaction is gone either way
        }
    }
}

void Attachment::ExecuteImmediate(const std::string& sql) {
    Transaction tr(*this);
    tr.ExecuteImmediate(sql);
    tr.Commit();
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Attachment& att, TransactionOptions options) : att_(&att), options_(options) {
    att_->transactions_.push_back(this);
}

Transaction::~Transaction() {
    try {
        Rollback();
    } catch (...) {
    }
    if (!att_) return;
    auto& v = att_->transactions_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Transaction::Start() {
    if (tra_) return;
    if (!att_) throw FbError("数据库连接已关闭");
    att_->Require();
    Xpb tpb(IXpbBuilder::TPB);
    tpb.Tag(options_.readOnly ? isc_tpb_read : isc_tpb_write);
    if (options_.isolation == Isolation::Snapshot) {
        tpb.Tag(isc_tpb_concurrency);
    } else {
        tpb.Tag(isc_tpb_read_committed).Tag(isc_tpb_rec_version);
    }
    if (options_.lockTimeoutSeconds == 0) {
        tpb.Tag(isc_tpb_nowait);
    } else {
        tpb.Tag(isc_tpb_wait);
        if (options_.lockTimeoutSeconds > 0) tpb.Int(isc_tpb_lock_timeout, options_.lockTimeoutSeconds);
    }
    Status st;
    ITransaction* t = att_->att_->startTransaction(st.get(), tpb.Length(), tpb.Buffer());
    st.Check("启动事务失败");
    tra_ = t;
}

Attachment& Transaction::Owner() const {
    if (!att_) throw FbError("数据库连接已关闭");
    return *att_;
}

ITransaction* Transaction::Handle() {
    Start();
    return tra_;
}

void Transaction::Commit() {
    if (!tra_) throw FbError("提交失败：事务未启动");
    Status st;
    tra_->commit(st.get());
    st.Check("提交事务失败");
    tra_ = nullptr;  // a successful commit releases the interface
}

void Transaction::CommitRetaining() {
    if (!tra_) throw FbError("提交失败：事务未启动");
    Status st;
    tra_->commitRetaining(st.get());
    st.Check("提交事务失败");
}

void Transaction::Rollback() {
    if (!tra_) return;
    Status st;
    tra_->rollback(st.get());
    if (st.Failed()) {
        tra_->release();
        tra_ = nullptr;
        st.Throw("回滚事务失败");
    }
    tra_ = nullptr;
}

void Transaction::ExecuteImmediate(const std::string& sql) {
    ITransaction* t = Handle();
    Status st;
    att_->att_->execute(st.get(), t, static_cast<unsigned>(sql.size()), sql.c_str(), 3, nullptr, nullptr,
                       nullptr, nullptr);
    st.Check();
}

void ShutDownEngine() {
    if (!detail::EngineLoaded()) return;
    // fb_shutdown unloads the engine plugin while engine threads (a finished
    // service's, a database's release) may still be winding down; they then
    // run into unmapped code and destroyed globals. An extra reference keeps
    // the plugin mapped; callers end the process right after.
    static void* pinned = dlopen("libEngine12.so", RTLD_LAZY | RTLD_NOLOAD);
    (void)pinned;
    fb_shutdown(10000, fb_shutrsn_app_stopped);
}

void EndProcess(int code) {
    std::fflush(nullptr);
    ShutDownEngine();
    RemovePrivateLockFolder();
    std::_Exit(code);
}

}  // namespace qx::fb

// For programs that do not link this library directly (the test main looks it up).
extern "C" void qxFbShutDownEngine() { qx::fb::ShutDownEngine(); }
