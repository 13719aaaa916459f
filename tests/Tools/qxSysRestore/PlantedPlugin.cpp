// A platform plug-in another user put where a program might load it: loading it
// leaves a line in the file QX_PLANTED_MARK names (the user it ran as), and it makes
// no platform.
#include <fcntl.h>
#include <unistd.h>

#include <QObject>
#include <cstdlib>
#include <string>

namespace {

__attribute__((constructor)) void LeaveMark() {
    const char* mark = std::getenv("QX_PLANTED_MARK");
    if (!mark) return;
    const int fd = ::open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string line = "ran as uid " + std::to_string(::geteuid()) + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace

class TqxPlantedPlatform : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "PlantedPlugin.json")
};

#include "PlantedPlugin.moc"
