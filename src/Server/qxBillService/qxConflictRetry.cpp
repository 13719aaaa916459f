#include "qxConflictRetry.h"

#include <chrono>
#include <thread>

#include "qxFbError.h"
#include "qxFbStatement.h"

namespace qx {

bool IsConflictError(const std::exception& e) {
    auto* f = dynamic_cast<const fb::FbError*>(&e);
    if (!f) return false;
    switch (f->GdsCode()) {
        case 335544336:  // deadlock (update conflicts with concurrent update)
        case 335544345:  // lock conflict on no wait transaction
        case 335544451:  // update conflicts with concurrent update
        case 335544878:  // concurrent transaction number
        case 335544665:  // violation of PRIMARY or UNIQUE KEY (two first rows of one stock)
        case 335544349:  // attempt to store duplicate value
            return true;
        default:
            return false;
    }
}

std::string FailureText(const std::exception& e) {
    if (auto* f = dynamic_cast<const fb::FbError*>(&e)) return f->UserMessage();
    return e.what();
}

void RunWithConflictRetry(data::Connection& conn, const std::string& busy,
                          const std::function<void(fb::Transaction&)>& work) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        try {
            work(conn.Transaction());
            conn.Commit();
            return;
        } catch (const std::exception& e) {
            if (conn.InTransaction()) conn.Rollback();
            if (!IsConflictError(e)) throw;
            if (std::chrono::steady_clock::now() >= deadline) throw Exception(busy);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

}  // namespace qx
