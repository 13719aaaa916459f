#include "qxProfileFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qxText.h"
#include "qxXml.h"

namespace fs = std::filesystem;

namespace qx {

namespace {
std::string ReadAll(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw Exception(std::string("无法打开文件 ") + fileName);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void AddText(pugi::xml_node parent, const char* name, const std::string& value) {
    parent.append_child(name).text().set(value.c_str());
}
}  // namespace

std::vector<data::ConnectionDefinition> LoadConnectionsFile(const std::string& fileName) {
    pugi::xml_document doc;
    xml::Load(doc, ReadAll(fileName));
    std::vector<data::ConnectionDefinition> defs;
    pugi::xml_node list = xml::ChildNoCase(doc.document_element(), "Definitions");
    for (const auto& node : xml::Elements(list)) {
        data::ConnectionDefinition d;
        d.name = xml::TextOf(xml::ChildNoCase(node, "Name"));
        d.connectionString = xml::TextOf(xml::ChildNoCase(node, "ConnectionString"));
        d.isDefault = text::SameText(xml::TextOf(xml::ChildNoCase(node, "Default")), "True");
        d.description = xml::TextOf(xml::ChildNoCase(node, "Description"));
        defs.push_back(std::move(d));
    }
    return defs;
}

void SaveConnectionsFile(const std::string& fileName, const std::vector<data::ConnectionDefinition>& defs) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Connections");
    data::ConnectionManager fresh;
    AddText(root, "PoolingEnabled", "True");
    AddText(root, "PoolingBehavior", "Wait");
    AddText(root, "MaxPoolSize", std::to_string(fresh.MaxPoolSize));
    AddText(root, "WaitIntervalSeconds", std::to_string(fresh.WaitIntervalSeconds));
    AddText(root, "PoolTimeoutSeconds", std::to_string(fresh.PoolTimeoutSeconds));
    pugi::xml_node list = root.append_child("Definitions");
    for (const auto& d : defs) {
        pugi::xml_node node = list.append_child("Definition");
        AddText(node, "Name", d.name);
        AddText(node, "ConnectionString", d.connectionString);
        AddText(node, "Default", d.isDefault ? "True" : "False");
        AddText(node, "Description", d.description);
        AddText(node, "ConnectionType", "");
    }
    fs::path target(fileName);
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    fs::path tmp = target;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw Exception(std::string("无法写入文件 ") + fileName);
        std::string bytes = xml::Save(doc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw Exception(std::string("无法写入文件 ") + fileName);
    }
    fs::rename(tmp, target);
}

void ApplyDefinitions(data::ConnectionManager& manager, const std::vector<data::ConnectionDefinition>& defs) {
    manager.ClearPool();
    manager.ClearDefinitions();
    for (const auto& d : defs) manager.AddDefinition(d);
}

}  // namespace qx
