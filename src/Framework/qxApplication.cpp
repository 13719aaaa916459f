/*
 * Catches what event handlers throw and passes standard exceptions to HandleException, which
 * prepares, logs and shows the text.
 */
#include "qxApplication.h"

#include "qxClientLog.h"
#include "qxClientUtils.h"

namespace qx {

std::function<std::string(const std::string&)> TqxApplication::MessageFilter;

bool TqxApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        ClientLog("未知的异常");
    }
    // Reached only after a caught exception: Qt is told the event was not handled.
    return false;
}

void TqxApplication::HandleException(const std::exception& e) {
    if (IsSilentAbort(e)) return;
    std::string text = TqxClientUtils::GetErrorMessage(e.what());
    // Runs before both uses, so the log holds the filtered text too.
    if (MessageFilter) text = MessageFilter(text);
    ClientLog("异常：" + text);
    try {
        TqxClientUtils::ShowWarn(text);
    } catch (...) {
        // Showing failed too; the log has it.
    }
}

}  // namespace qx
