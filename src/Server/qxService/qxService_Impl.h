// "qxService": the server's own information: time, account sets, versions, the
// shared menu file, the user list, backup and restore. One instance per call.
// Only the login window's questions (GetConnections, GetServerTime,
// GetServerVersionInfo, the user list of id, code, name and CanLogin) answer
// without a session; the menu and the engine version need a logged-in session;
// saving the menu, backup and restore need the administrator's session.
#pragma once
#include <memory>
#include <string>

#include "qxLibrary_Intf.h"
#include "qxService.h"

namespace qx {

// The menu file's key (a setting with this default).
inline constexpr const char* kMenuKey = "Vorqe_Mekt_Hwibu";

// The database client library's version ("3.0"); empty when it does not answer.
std::string FirebirdClientVersion();
// Program folder + the menu file (an existing one of any letter case, else "Menus.dat").
std::string MenuFileName();
// The menu text of the file content: trimmed plain XML as it is, else deciphered;
// content that deciphers to nothing readable throws "菜单文件已损坏，不能读取！". An
// empty file (made at install time for the service) holds no menu: "".
std::string MenuTextOf(const std::string& fileContent);
// Writes the menu file. An existing one is written in place (the program folder may
// be read-only, with only this file writable): the new content goes first to
// Data/Menus.dat.saving, so that a write cut short is finished by the next start.
// A missing one is made beside the program through Menus.dat.tmp.
void WriteMenuFile(const std::string& content);
// At start: finishes a menu write that was cut short; answers the log line ("" for none).
std::string FinishMenuFileWrite();

class TqxService : public remoting::Service, public services::IqxService {
public:
    std::unique_ptr<services::StringArray> GetConnections() override;
    TDateTime GetServerTime() override;
    std::string GetMenuData(const std::string& AProductCode, const std::string& AVersion) override;
    void SaveMenuData(const std::string& AProductCode, const std::string& AVersion,
                      const std::string& AMenuData) override;
    std::string GetFBVersion() override;
    void BackupProfile(const std::string& AProfileName, const std::string& ABackupFileName) override;
    void RestoreProfile(const std::string& ABackupFileName, const std::string& AProfileName) override;
    std::string GetUserInfosAsXML(const std::string& AProfileName) override;
    std::unique_ptr<services::ServerVersionInfo> GetServerVersionInfo(const std::string& AProfileName) override;

private:
    // The caller's session object; ESessionNotFound without a login.
    void RequireLogin();
    // As RequireLogin, and the caller must be the administrator.
    void RequireAdministrator();
};

}  // namespace qx
