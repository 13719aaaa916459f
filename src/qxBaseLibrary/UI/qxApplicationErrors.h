// The application's error display: what the base library's windows do with a
// failure of the user's command (a clipboard that cannot be opened ...). By
// default the library's ShowException box; a program puts its own (the client
// its exception display). GUI thread only.
#pragma once
#include <exception>
#include <functional>

namespace qx {

void SetApplicationExceptionHandler(std::function<void(const std::exception&)> handler);
void HandleApplicationException(const std::exception& e);

}  // namespace qx
