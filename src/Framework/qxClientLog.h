// The client's log, Log/qxClient.log (see LogFolder): one line per entry with the
// date and time. Passwords are never written to it. Thread-safe.
#pragma once
#include <string>

namespace qx {

void ClientLog(const std::string& line);
// The file the log writes to (opened on the first entry).
std::string ClientLogFileName();
// Closes the file; the next entry opens the file of the current log folder.
void ResetClientLog();

}  // namespace qx
