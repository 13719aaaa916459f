#include "qxApplication.h"

#include "qxClientLog.h"
#include "qxClientUtils.h"

namespace qx {

bool TqxApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        ClientLog("未知的异常");
    }
    return false;
}

void TqxApplication::HandleException(const std::exception& e) {
    if (IsSilentAbort(e)) return;
    const std::string text = TqxClientUtils::GetErrorMessage(e.what());
    ClientLog("异常：" + text);
    try {
        TqxClientUtils::ShowWarn(text);
    } catch (...) {
        // Showing failed too; the log has it.
    }
}

}  // namespace qx
