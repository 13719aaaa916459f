/*
 * Hooks the module host's two loading callbacks up to status texts on the splash window, and turns
 * two time-out messages into advice for the user.
 */
#include "duMain.h"

#include "fuSplash.h"
#include "qxClientAppInit.h"
#include "qxText.h"

namespace qx {

TdmMain::TdmMain(QObject* parent) : QObject(parent) {
    setObjectName("dmMain");
    pcmmMain.OnBeforeLoadModule = [this](const std::string& f, bool& allow) { pcmmMainBeforeLoadModule(f, allow); };
    pcmmMain.OnAfterLoadModule = [this](const plugins::LoadedModule& m) { pcmmMainAfterLoadModule(m); };
}

void TdmMain::pcmmMainBeforeLoadModule(const std::string& fileName, bool& allow) {
    TfmSplash* splash = Splash();
    // Without a splash nothing is shown, and allow keeps the value the caller gave it.
    if (!splash) return;
    splash->SetStatus(QString::fromStdString("正在载入 " + fileName + "..."));
    allow = true;
}

void TdmMain::pcmmMainAfterLoadModule(const plugins::LoadedModule& module) {
    TfmSplash* splash = Splash();
    if (!splash) return;
    const std::string name = module.controller ? module.controller->ModuleName() : module.fileName;
    splash->SetStatus(QString::fromStdString("模块 " + name + "载入完成"));
}

std::string TdmMain::ROChannelFailure(const std::string& message) {
    // Works on a copy; a message that matches neither text comes back exactly as it was passed in.
    std::string m = message;
    if (m == "Timeout waiting for response")
        m = " 执行超时,请检查服务器状态和网络是否稳定，或者在客户端配置文件qxClient.xml中调大“AckWaitTimeout”(毫秒)！";
    if (text::SameText(m, "Timeout")) m = " 连接超时,请检查网络是否稳定！";
    return m;
}

}  // namespace qx
