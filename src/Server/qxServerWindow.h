// The server's window messages. Server code posts them through the server object
// (PostToMainForm); in window mode they become Qt events of the same numbers, in
// daemon mode they go to the log or nowhere.
#pragma once

namespace qx {

constexpr int WM_SERVER_LOG = 1126;
constexpr int WM_SERVER_REFRESHSESSIONS = 1128;
constexpr int WM_SERVER_REFRESHPROFILES = 1129;
constexpr int WM_SERVER_SQLTRACE = 1134;
constexpr int WM_SERVER_SHOWWINDOW = 1136;
constexpr int WM_SERVER_PUBLICIP = 1139;

// Posts the message to the server's window (nothing while there is none).
void PostServerMessage(int message);

}  // namespace qx
