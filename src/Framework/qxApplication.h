// The client's application object: no exception crosses Qt's event loop. The
// silent abort is swallowed; any other failure is logged and shown (without the
// remoting prefix) and the loop goes on.
#pragma once
#include <QApplication>

namespace qx {

class TqxApplication : public QApplication {
    Q_OBJECT
public:
    TqxApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
    // What notify does with a failure (also for callers that catch themselves).
    static void HandleException(const std::exception& e);
};

}  // namespace qx
