#include "qxRestoreProfiles.h"

#include <unistd.h>

#include <pugixml.hpp>
#include <sstream>

#include "qxConnectionString.h"
#include "qxRestoreFiles.h"
#include "qxRestoreIni.h"

namespace fs = std::filesystem;

namespace qx {

namespace {

constexpr const char* kReservedProfile = "Orvex";

pugi::xml_node Definitions(pugi::xml_document& doc, const std::string& xml) {
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_declaration);
    if (!r) throw ERestoreError(std::string("账套配置文件格式错误：") + r.description());
    pugi::xml_node root = doc.child("Connections");
    if (!root) throw ERestoreError("账套配置文件格式错误：没有 Connections 元素");
    return root.child("Definitions");
}

// "host:path" or "host/port:path" in the database part; a drive letter ("D:\..") is no host.
void SplitHost(const std::string& database, std::string& host, std::string& path) {
    const size_t colon = database.find(':');
    const size_t sep = database.find_first_of("/\\");
    if (colon != std::string::npos && colon > 1 && (sep == std::string::npos || colon < sep)) {
        host = database.substr(0, colon);
        path = database.substr(colon + 1);
    } else {
        host.clear();
        path = database;
    }
}

std::string FileNamePart(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool IsLocalHost(const std::string& hostAndPort) {
    std::string host = hostAndPort.substr(0, hostAndPort.find('/'));
    if (host.empty()) return true;
    if (SameAsciiText(host, "localhost") || host == "127.0.0.1" || host == "::1" || host == "[::1]") return true;
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && SameAsciiText(host, name)) return true;
    return false;
}

std::vector<TqxProfileFix> PlanProfileRepairs(const std::string& xml, const fs::path& installPath) {
    pugi::xml_document doc;
    std::vector<TqxProfileFix> fixes;
    const std::string root = installPath.string();
    for (pugi::xml_node n : Definitions(doc, xml).children("Definition")) {
        TqxProfileFix f;
        f.Name = n.child("Name").text().as_string();
        auto cs = data::ConnectionString::Parse(n.child("ConnectionString").text().as_string());
        std::string path;
        if (!cs.server.empty()) {
            f.Host = cs.server;
            path = cs.database;
        } else {
            SplitHost(cs.database, f.Host, path);
        }
        f.Database = path;
        if (!f.Host.empty()) {
            f.LocalServer = IsLocalHost(f.Host);
            if (!f.LocalServer) {
                f.Action = TqxProfileAction::paOtherHost;
                fixes.push_back(std::move(f));
                continue;
            }
        }
        fs::path file = path;
        if (file.is_relative()) file = installPath / "Server" / file;
        std::error_code ec;
        f.FileMissing = path.empty() || !fs::is_regular_file(file, ec);
        if (SameAsciiText(f.Name, kReservedProfile)) {
            f.Action = TqxProfileAction::paReserved;
        } else if (f.FileMissing) {
            f.Action = TqxProfileAction::paRemove;
            const std::string name = FileNamePart(path);
            if (!name.empty() && name != "." && name != "..") {
                for (const char* folder : {"Server/Data/", "Data/"}) {
                    const std::string candidate = root + folder + name;
                    if (fs::is_regular_file(candidate, ec)) {
                        f.Action = TqxProfileAction::paRepoint;
                        f.NewDatabase = candidate;
                        break;
                    }
                }
            }
        }
        fixes.push_back(std::move(f));
    }
    return fixes;
}

std::string ApplyProfileRepairs(const std::string& xml, const std::vector<TqxProfileFix>& fixes) {
    pugi::xml_document doc;
    pugi::xml_node defs = Definitions(doc, xml);
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node n : defs.children("Definition")) nodes.push_back(n);
    if (nodes.size() != fixes.size()) throw ERestoreError("账套配置文件在还原过程中被修改，请重新检测");
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TqxProfileFix& f = fixes[i];
        if (f.Action == TqxProfileAction::paRemove) {
            defs.remove_child(nodes[i]);
        } else if (f.Action == TqxProfileAction::paRepoint) {
            pugi::xml_node text = nodes[i].child("ConnectionString");
            auto cs = data::ConnectionString::Parse(text.text().as_string());
            if (cs.server.empty() && !f.Host.empty()) cs.database = f.Host + ":" + f.NewDatabase;
            else cs.database = f.NewDatabase;
            text.text() = cs.Build().c_str();
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace qx
