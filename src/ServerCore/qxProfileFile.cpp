#include "qxProfileFile.h"

#include "qxException.h"
#include "qxOwnFiles.h"
#include "qxServerUtils.h"

namespace qx {

std::vector<data::ConnectionDefinition> LoadConnectionsFile(const std::string& fileName) {
    data::ConnectionManager m;
    std::optional<std::string> text;
    try {
        text = ReadSettingsFile(fileName);
    } catch (const std::exception& e) {
        throw data::EConnectionError("不能读取连接定义文件 " + fileName + "：" + e.what());
    }
    if (!text) throw data::EConnectionError("不能读取连接定义文件 " + fileName + "：它不存在");
    m.LoadFromXml(*text);
    return m.Definitions();
}

void SaveConnectionsFile(const std::string& fileName, const std::vector<data::ConnectionDefinition>& defs) {
    data::ConnectionManager m;
    for (const auto& d : defs) m.AddDefinition(d);
    WriteSettingsFile(fileName, m.SaveToXml(), "连接定义文件");
}

void ApplyDefinitions(data::ConnectionManager& manager, const std::vector<data::ConnectionDefinition>& defs) {
    manager.ClearPool();
    manager.ClearDefinitions();
    for (const auto& d : defs) manager.AddDefinition(d);
}

std::optional<std::string> ReadSettingsFile(const std::string& fileName, uid_t* owner) {
    std::string why;
    auto text = ReadPlainFile(fileName, &why, 64u << 20, owner);
    if (!text && !why.empty()) throw Exception(why);
    return text;
}

void WriteSettingsFile(const std::string& fileName, const std::string& text, const std::string& what) {
    std::string name, why;
    TFolderHandle folder = FolderOf(fileName, &name, &why, true);
    if (!folder) throw Exception("不能写入" + what + " " + fileName + "：" + why);
    SaveConfigText(folder, name, text, what);
}

void SaveConfigText(const TFolderHandle& folder, const std::string& name, const std::string& text,
                    const std::string& what) {
    std::string replaced;
    const int err = folder.Replace(name, text, 0666, false, &replaced);
    if (!replaced.empty())
        LogIt("写入" + what + " " + folder.PathOf(name) + " 时发现 " + folder.PathOf(name + ".tmp") + " 是" + replaced +
              "，已删除（没有跟随），重新建立。");
    if (err) throw Exception("不能写入" + what + " " + folder.PathOf(name) + "：" + FileErrorText(err));
}

}  // namespace qx
