// Attachment and Transaction: one connection to an account-set database and the
// transactions on it. A plain path opens the file in the embedded engine; "host:path"
// or "host/port:path" goes to a Firebird server. Connection character set UTF8.
// Paths are UTF-8 whatever the process locale is: on first use the layer gives a
// process whose LC_CTYPE is not UTF-8 (often "C") the "C.UTF-8" LC_CTYPE, since the
// engine converts file names through it.
// Neither is thread-safe; an Attachment must outlive its transactions and statements.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxFbError.h"

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

namespace qx::fb {

// The built-in administrator password: a process-wide setting whose default is the
// database server's default ("fjordwick"), or the environment variable
// QX_FB_PASSWORD when set. Never written to logs. Thread-safe.
std::string DefaultAdminPassword();
void SetDefaultAdminPassword(const std::string& password);

struct ConnectionParams {
    std::string database;  // "path", "host:path" or "host/port:path"
    std::string user = "SYSDBA";
    std::string password = DefaultAdminPassword();
    std::string role;
    std::string charset = "UTF8";  // connection character set
    // Sets the file's write mode when attaching: 1 each commit waits for its
    // pages on the disk, 0 the system writes them when it will (a scratch copy);
    // -1 leaves the file's mode.
    int forcedWrites = -1;
    // Text for logs: database and user, never the password.
    std::string Describe() const;
};

struct CreateOptions {
    std::string defaultCharset = "GB_2312";
    int pageSize = 16384;
    int dialect = 3;
};

class Transaction;

class Attachment {
public:
    Attachment() = default;
    ~Attachment();  // rolls back open transactions and detaches; never throws
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Creates a new database file and stays attached to it. Throws FbError.
    void Create(const ConnectionParams& params, const CreateOptions& options = {});
    // Attaches to an existing database. Throws FbError.
    void Attach(const ConnectionParams& params);
    // Rolls back open transactions, then detaches. No-op when not attached.
    void Detach();
    // Rolls back open transactions and deletes the database file.
    void Drop();

    bool IsAttached() const { return att_ != nullptr; }
    const ConnectionParams& Params() const { return params_; }

    // For connection pools: whether any transaction of this attachment is active,
    // and rolling all of them back so the connection goes back clean.
    bool InTransaction() const;
    void RollbackOpen();

    // Runs one statement without parameters (DDL, SET GENERATOR, ...) in its own
    // transaction and commits it.
    void ExecuteImmediate(const std::string& sql);

    Firebird::IAttachment* Handle() const { return att_; }  // for the layer itself

private:
    friend class Transaction;
    void Require() const;
    Firebird::IAttachment* att_ = nullptr;
    ConnectionParams params_;
    std::vector<Transaction*> transactions_;
};

enum class Isolation { ReadCommitted, Snapshot };

struct TransactionOptions {
    Isolation isolation = Isolation::ReadCommitted;
    bool readOnly = false;
    int lockTimeoutSeconds = 10;  // 0: no wait, <0: wait forever
};

class Transaction {
public:
    explicit Transaction(Attachment& att, TransactionOptions options = {});
    ~Transaction();  // rolls back when still active; never throws
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Begins unless already active.
    void Start();
    void Commit();
    void CommitRetaining();  // commits and stays active
    void Rollback();         // no-op when not active
    bool Active() const { return tra_ != nullptr; }

    // Runs one statement without parameters in this transaction (starting it if needed).
    void ExecuteImmediate(const std::string& sql);

    Attachment& Owner() const;  // throws when the attachment is already gone
    Firebird::ITransaction* Handle();  // starts when needed; for the layer itself

private:
    friend class Attachment;
    Attachment* att_;
    TransactionOptions options_;
    Firebird::ITransaction* tra_ = nullptr;
};

// Ends the process with `code` without running exit handlers or static destructors.
// The embedded engine's own teardown at exit races with its background threads and
// crashes now and then; programs that used the engine end through this instead of
// returning from main. Every attachment must be detached first.
[[noreturn]] void EndProcess(int code);

// Shuts the engine down when this process loaded it. Without it an ended process
// stays registered in the engine's shared user-mapping table, and every later
// database drop or restore on the machine waits ten seconds for it while holding
// the table's lock, which stalls every other process's first attachment.
void ShutDownEngine();

}  // namespace qx::fb
