#include "qxProfileFile.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qx {

std::vector<data::ConnectionDefinition> LoadConnectionsFile(const std::string& fileName) {
    data::ConnectionManager m;
    m.LoadFromFile(fileName);
    return m.Definitions();
}

void SaveConnectionsFile(const std::string& fileName, const std::vector<data::ConnectionDefinition>& defs) {
    data::ConnectionManager m;
    for (const auto& d : defs) m.AddDefinition(d);
    fs::path target(fileName);
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    fs::path tmp = target;
    tmp += ".tmp";
    m.SaveToFile(tmp);
    fs::rename(tmp, target);
}

void ApplyDefinitions(data::ConnectionManager& manager, const std::vector<data::ConnectionDefinition>& defs) {
    manager.ClearPool();
    manager.ClearDefinitions();
    for (const auto& d : defs) manager.AddDefinition(d);
}

}  // namespace qx
