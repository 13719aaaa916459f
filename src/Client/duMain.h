// The client's data module: the plug-in module host (which owns the remoting
// channel), the splash status on module loading, remote services through the
// system module and the time-out texts of a failed channel. UI thread only.
#pragma once
#include <QObject>

#include <exception>
#include <string>

#include "qxClientModuleManager.h"

namespace qx {

class TdmMain : public QObject {
    Q_OBJECT
public:
    explicit TdmMain(QObject* parent = nullptr);
    TqxClientModuleManager pcmmMain;

    void pcmmMainBeforeLoadModule(const std::string& fileName, bool& allow);
    void pcmmMainAfterLoadModule(const plugins::LoadedModule& module);
    // The two time-out texts of the remoting layer as hints to the user; others unchanged.
    static std::string ROChannelFailure(const std::string& message);
};

}  // namespace qx
