// Where the client keeps its files: the client folder (the program's folder
// unless set), its Config and Log folders, and the user's own folder under the
// XDG config home ("qx/Client"), used for what must be private (the password key)
// and for configuration and log when the client folder's are not writable.
// Process-wide; set the client folder before other threads run.
#pragma once
#include <string>

namespace qx {

// The client folder with a trailing '/'.
std::string ClientFolder();
void SetClientFolder(const std::string& folder);
// $XDG_CONFIG_HOME (or ~/.config) + "/qx/Client/", created owner-only on demand.
std::string UserConfigFolder();
// The folder of qxClient.xml: the user's folder when a qxClient.xml is there,
// else the client's Config folder when it is writable, else the user's folder.
std::string ConfigFolder();
// The client's Log folder when writable, else the user's folder + "Log/".
std::string LogFolder();
// True when the folder exists (or can be made) and a file can be written in it.
bool FolderWritable(const std::string& folder);
// Writes data to path through a temporary file in the same folder and a rename,
// so a reader sees the old or the new content, never a torn one. mode: the new
// file's permissions. Throws Exception naming the file on failure.
// The file's bytes; Exception naming the file when it cannot be read.
std::string ReadFileBytes(const std::string& path);
void WriteFileAtomic(const std::string& path, const std::string& data, unsigned mode = 0644);

}  // namespace qx
