// Work on the account-set database that another writer may touch at the same
// time (a bill post and a retail post lock apart): the engine then reports a
// conflict, the work is rolled back and run again, for at most 5 s.
#pragma once
#include <exception>
#include <cstdint>
#include <functional>
#include <string>

#include "qxConnectionManager.h"

namespace qx {

// The engine reports that another transaction wrote the same rows.
bool IsConflictError(const std::exception& e);

// The text of a failure meant for a person (a procedure's exception text).
std::string FailureText(const std::exception& e);

// Runs work on the connection's transaction and commits. A conflict rolls back
// and runs work again until 5 s have passed, then raises `busy`; any other
// failure rolls back and is raised as it is.
void RunWithConflictRetry(data::Connection& conn, const std::string& busy,
                          const std::function<void(fb::Transaction&)>& work);

}  // namespace qx
