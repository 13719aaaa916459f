// Start-up of the client program: the routines the main block calls in order,
// the globals they fill (splash window, data module, main window) and the main
// block itself. UI thread only.
#pragma once
#include <QString>

#include <functional>
#include <string>

namespace qx {

class TfmSplash;
class TdmMain;
class TfmMain;

TfmSplash* Splash();
TdmMain* DataModule();
TfmMain* MainForm();
// Set from just before the login until it succeeds (false), then true.
bool ClientLoggedIn();

// The installed CJK family standing for a Windows font name ("隶书", "宋体").
QString ClientFontFamily(const QString& windowsName);

void InitVersionConstants();
void CreateSplash();
void ShowSplash();
bool CreateMainForms();
void InitClientFramework();
void InitMainFormCaption();
void FreeSplash();
void AfterLogin();
// Closes the main window without the exit question and ends the program.
void TerminateClient();
// Whether TerminateClient ran.
bool ClientTerminated();

// The main block: splash, framework, must-load modules, login, the first warning
// refresh and the message loop (loop; empty: the application's). Answers the
// program's exit code. Frees the main window and the data module on return.
int RunClient(const std::string& programPath, const std::function<void()>& loop = {});

}  // namespace qx
