// Config/Profiles.xml: the connection definitions of the account sets in the
// connection manager's XML form (root "Connections" with the pool settings and
// "Definitions"/"Definition" elements), read and written by the data layer's
// connection manager. Beside it the reading and writing of any settings file of
// Config/, a folder of the service user's (see qxOwnFiles.h). Pure functions; the
// caller serialises access.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "qxConnectionManager.h"

namespace qx {

class TFolderHandle;

// Reads the definitions in file order. Throws the data layer's EConnectionError on
// a malformed document or an unreadable file.
std::vector<data::ConnectionDefinition> LoadConnectionsFile(const std::string& fileName);
// Writes the definitions, replacing the file (see WriteSettingsFile).
void SaveConnectionsFile(const std::string& fileName, const std::vector<data::ConnectionDefinition>& defs);
// Replaces the definitions of the manager by these.
void ApplyDefinitions(data::ConnectionManager& manager, const std::vector<data::ConnectionDefinition>& defs);

// The text of a settings file, nullopt when it is missing. It is opened without a
// link another user could have put on its way and without waiting on a FIFO, and
// read only as a regular file with one name; otherwise throws Exception with why
// ("它是符号链接，它所在的目录其他用户可以写入", "它不是普通文件"…).
// owner, when given, gets the file's owner.
std::optional<std::string> ReadSettingsFile(const std::string& fileName, uid_t* owner = nullptr);
// Replaces a settings file: the text goes to <file>.tmp made afresh (a file or link
// left there is removed, never followed, and the log says so when it was not a
// regular file of this process's user), then renamed over the file. The folder is
// made when missing. what names the file in a failure ("账套定义文件"); throws
// Exception("不能写入<what> <file>：…").
void WriteSettingsFile(const std::string& fileName, const std::string& text, const std::string& what);
// The same in an open folder.
void SaveConfigText(const TFolderHandle& folder, const std::string& name, const std::string& text,
                    const std::string& what);

}  // namespace qx
