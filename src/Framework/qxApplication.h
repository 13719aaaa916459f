// The client's application object: no exception crosses Qt's event loop. The
// silent abort is swallowed; any other failure is logged and shown (without the
// remoting prefix) and the loop goes on.
#pragma once
#include <QApplication>

#include <functional>
#include <string>

namespace qx {

class TqxApplication : public QApplication {
    Q_OBJECT
public:
    TqxApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
    // What notify does with a failure (also for callers that catch themselves).
    static void HandleException(const std::exception& e);
    // Rewrites a failure's text before it is shown (set by the client program).
    static std::function<std::string(const std::string&)> MessageFilter;
};

}  // namespace qx
