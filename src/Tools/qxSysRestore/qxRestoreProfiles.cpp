/*
 * Checks the database file behind each connection definition of an XML list, and repairs the list.
 * PlanProfileRepairs splits each database name with ParseDatabaseName, looks for the file and
 * chooses an action; ApplyProfileRepairs carries the actions out on the same XML, matched by
 * position. CheckServerProfiles and RepairServerProfiles do this inside AsServiceUser and get the
 * plan back as text, written by EncodeProfilePlan and read by DecodeProfilePlan. Doubt leads to
 * paUnchecked, which leaves a definition as it is; paRemove needs a search that was completed and
 * found nothing.
 */
#include "qxRestoreProfiles.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <pugixml.hpp>
#include <sstream>

#include "qxConnectionString.h"
#include "qxOwnFiles.h"
#include "qxRestoreFiles.h"
#include "qxRestoreIni.h"

namespace fs = std::filesystem;

namespace qx {

namespace {

// A definition of this name, in any ASCII letter case, gets paReserved whatever the check found,
// so it is neither repointed nor removed.
constexpr const char* kReservedProfile = "Orvex";

pugi::xml_node Definitions(pugi::xml_document& doc, const std::string& xml) {
    // parse_declaration keeps the XML declaration as a node, so ApplyProfileRepairs writes it back
    // with the rest. The returned node points into doc, which the caller must keep alive while
    // using it.
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_declaration);
    if (!r) throw ERestoreError(std::string("账套配置文件格式错误：") + r.description());
    pugi::xml_node root = doc.child("Connections");
    if (!root) throw ERestoreError("账套配置文件格式错误：没有 Connections 元素");
    // Without a Definitions element this is a null node, whose children are an empty range: the
    // plan is then empty and not an error.
    return root.child("Definitions");
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

std::string StripBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// "host", "host<sep>port", "[v6addr]" or "[v6addr]<sep>port".
void SplitNode(const std::string& node, char sep, TqxDatabaseName& d) {
    // The search for the separator starts at the closing bracket, so the colons of an IPv6 address
    // are not taken for it: "[::1]:3050" with ':' gives host "::1" and port "3050".
    size_t from = 0;
    if (!node.empty() && node.front() == '[') {
        const size_t close = node.find(']');
        if (close != std::string::npos) from = close;
    }
    const size_t cut = node.find(sep, from);
    d.Host = StripBrackets(node.substr(0, cut));
    d.Port = cut == std::string::npos ? std::string() : node.substr(cut + 1);
}

// A drive letter and a colon: a Windows path, which no file on this system has.
bool IsWindowsDrivePath(const std::string& path) {
    return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

std::string FileNamePart(const std::string& path) {
    // Both separators count because the path may come from Windows: "D:\db\a.qdb" gives "a.qdb".
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// fsUnknown is kept apart from fsMissing because a missing file can lead to the removal of its
// definition, while one that merely could not be examined must not.
enum class TqxFileState { fsFound, fsMissing, fsUnknown };

// Whether a database file is at `file`; a folder or a device there is no database.
TqxFileState LookUp(const fs::path& file, std::string& why) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!ec) return fs::is_regular_file(st) ? TqxFileState::fsFound : TqxFileState::fsMissing;
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return TqxFileState::fsMissing;
    why = ec == std::errc::permission_denied ? "没有权限查看数据库文件 " + file.string()
                                             : "不能查看数据库文件 " + file.string() + "（系统错误 " + std::to_string(ec.value()) + "）";
    return TqxFileState::fsUnknown;
}

// The files of `folder` named `name` in any ASCII letter case, the exact name
// first. False when the folder is there but cannot be read.
bool FindNoCase(const fs::path& folder, const std::string& name, std::vector<fs::path>& found) {
    found.clear();
    // These names can never be a file in the folder; an empty result sends the caller on to its
    // next choice.
    if (name.empty() || name == "." || name == "..") return true;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that does not exist has been searched, with nothing found. Any other error means
    // that a file could be hidden there, so the answer is false.
    if (ec) return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const std::string entry = it->path().filename().string();
        std::error_code ec2;
        if (!SameAsciiText(entry, name) || !fs::is_regular_file(it->path(), ec2)) continue;
        // The exact name goes to the front, so callers can tell from found.front() whether it was
        // there among several spellings.
        if (entry == name) found.insert(found.begin(), it->path());
        else found.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // the test inside it. Without this test a half-read folder would pass as fully searched.
    if (ec) return false;
    return true;
}

// Decides a local database path that is not there: the same name in another
// letter case in its own folder, else the name in Server/Data or Data; removed
// only when none of these folders could hide it.
void PlanMissingFile(TqxProfileFix& f, const std::string& path, const std::string& root) {
    f.FileMissing = true;
    const std::string name = FileNamePart(path);
    std::vector<fs::path> found;
    // The folder part of a Windows path means nothing here, so such a path goes straight to the
    // search by file name in the installation's folders.
    if (!IsWindowsDrivePath(path)) {
        const fs::path folder = fs::path(path).parent_path();
        if (!FindNoCase(folder, name, found)) {
            f.Action = TqxProfileAction::paUnchecked;
            f.Reason = "数据库文件 " + path + " 不存在，不能读取目录 " + folder.string();
            return;
        }
        // A single match differs from the path only in letter case, for example "A.qdb" for
        // "a.qdb" on a file system that tells them apart.
        if (found.size() == 1) {
            f.Action = TqxProfileAction::paRepoint;
            f.NewDatabase = found.front().string();
            f.CaseOnly = true;
            return;
        }
        // Several spellings give no ground for preferring one, so nothing is changed and the
        // search does not go on to the other folders.
        if (found.size() > 1) {
            f.Action = TqxProfileAction::paUnchecked;
            f.Reason = "数据库文件 " + path + " 不存在，目录中有几个只是大小写不同的文件";
            return;
        }
    }
    // The order is a preference: a match in Server/Data ends the search before Data is looked at.
    for (const char* sub : {"Server/Data", "Data"}) {
        const fs::path folder = fs::path(root) / sub;
        if (!FindNoCase(folder, name, found)) {
            f.Action = TqxProfileAction::paUnchecked;
            f.Reason = "数据库文件 " + path + " 不存在，不能读取目录 " + folder.string();
            return;
        }
        if (found.empty()) continue;
        // Several matches are acceptable when the exact name is one of them, since FindNoCase puts
        // it first.
        if (found.size() > 1 && found.front().filename() != name) {
            f.Action = TqxProfileAction::paUnchecked;
            f.Reason = "数据库文件 " + path + " 不存在，" + folder.string() + " 中有几个只是大小写不同的文件";
            return;
        }
        f.Action = TqxProfileAction::paRepoint;
        f.NewDatabase = root + sub + "/" + found.front().filename().string();
        return;
    }
    // Reached only when each folder searched was read to its end or does not exist, and none held
    // the name.
    f.Action = TqxProfileAction::paRemove;
}

}  // namespace

// In the forms with a server, Prefix and Path together are the whole input, so a repair can put a
// new path behind the old Prefix. A text that fits no such form comes back whole as Path, with
// Route left at its default.
TqxDatabaseName ParseDatabaseName(const std::string& name) {
    TqxDatabaseName d;
    d.Path = name;
    // <protocol>://[host[:port]/]path
    const size_t scheme = name.find("://");
    // The part before "://" must be letters and digits only. A protocol that is not in the list
    // below falls through to the other forms.
    if (scheme != std::string::npos && scheme > 0 &&
        std::all_of(name.begin(), name.begin() + static_cast<long>(scheme), IsAsciiAlnum)) {
        const std::string protocol = name.substr(0, scheme);
        const bool xnet = SameAsciiText(protocol, "xnet"), wnet = SameAsciiText(protocol, "wnet");
        if (xnet || wnet || SameAsciiText(protocol, "inet") || SameAsciiText(protocol, "inet4") ||
            SameAsciiText(protocol, "inet6")) {
            const std::string rest = name.substr(scheme + 3);
            d.Route = xnet ? TqxDatabaseRoute::drSharedMemory
                           : wnet ? TqxDatabaseRoute::drNamedPipe : TqxDatabaseRoute::drTcp;
            d.Prefix = name.substr(0, scheme + 3);
            d.Path = rest;
            const size_t slash = xnet ? std::string::npos : rest.find('/');
            if (slash != std::string::npos && slash > 0) {
                SplitNode(rest.substr(0, slash), ':', d);
                d.Prefix = name.substr(0, scheme + 3 + slash + 1);
                d.Path = rest.substr(slash + 1);
            }
            return d;
        }
    }
    // \\host[@port]\path
    if (name.size() > 2 && name[0] == '\\' && name[1] == '\\') {
        const size_t slash = name.find('\\', 2);
        // Without a second backslash after a host name there is no path to split off, and the
        // whole text stays in Path.
        if (slash != std::string::npos && slash > 2) {
            d.Route = TqxDatabaseRoute::drNamedPipe;
            SplitNode(name.substr(2, slash - 2), '@', d);
            d.Prefix = name.substr(0, slash + 1);
            d.Path = name.substr(slash + 1);
        }
        return d;
    }
    // host[/port]:path, [v6addr][/port]:path
    size_t colon = std::string::npos;
    // The colon is looked for behind the bracket: "[::1]/3050:/srv/a.qdb" is cut at position 10,
    // which gives Host "::1", Port "3050" and Path "/srv/a.qdb".
    if (!name.empty() && name[0] == '[') {
        const size_t close = name.find(']');
        if (close != std::string::npos) colon = name.find(':', close);
    } else {
        colon = name.find(':');
    }
    if (colon == std::string::npos || colon == 0) return d;
    const std::string node = name.substr(0, colon);
    // "C:\a.qdb" would otherwise read as host "C". A host with a one-letter name therefore cannot
    // be written in this form.
    if (node.size() == 1 && IsAsciiLetter(node[0])) return d;  // a drive
    // A colon further on in a path ("/srv/a:b.QDB", "..\a:b") names a file, not a host.
    if (node[0] == '/' || node[0] == '.' || node.find('\\') != std::string::npos) return d;
    d.Route = TqxDatabaseRoute::drTcp;
    SplitNode(node, '/', d);
    d.Prefix = name.substr(0, colon + 1);
    d.Path = name.substr(colon + 1);
    return d;
}

namespace {

constexpr size_t kPlanText = 512;  // bytes of one text of a definition in the plan
constexpr char kField = '\x1f', kRecord = '\x1e';

// A text of the list for the plan: cut at a character's start, without the separators.
std::string PlanText(std::string text) {
    // DecodeProfilePlan splits at these two characters without any escaping, so one left in a name
    // would shift the fields after it.
    for (char& c : text)
        if (c == kField || c == kRecord) c = '?';
    if (text.size() <= kPlanText) return text;
    // Steps back over UTF-8 continuation bytes. If a three-byte character fills bytes 511 to 513,
    // the cut moves from 512 to 511 and drops it whole; the ellipsis is then added beyond the
    // limit.
    size_t cut = kPlanText;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "…";
}

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t cut; (cut = text.find(sep, at)) != std::string::npos; at = cut + 1) out.push_back(text.substr(at, cut - at));
    // The rest after the last separator is always added, so the result has at least one element,
    // even for an empty text. DecodeProfilePlan relies on this when it takes records[0].
    out.push_back(text.substr(at));
    return out;
}

// Reads, plans and (with keep) repairs the list; the plan as its text.
std::string PlanServerProfiles(const fs::path& file, const std::string& installPath, int keep) {
    mode_t mode = 0644;
    // The file is read once, and both the plan and the repair work from this text, so the fixes
    // match its definitions by position.
    const std::string xml = ReadServerFile(file, "不能读取文件", &mode);
    TqxProfilePlan plan;
    std::vector<TqxProfileFix> fixes = PlanProfileRepairs(xml, installPath);
    plan.Mode = mode & 07777;
    for (const auto& f : fixes) {
        plan.LocalServerNamed = plan.LocalServerNamed || f.LocalServer;
        plan.Changed = plan.Changed || f.Action == TqxProfileAction::paRepoint || f.Action == TqxProfileAction::paRemove;
    }
    // keep is the descriptor that receives the backup; a negative one asks for the plan alone. The
    // old text must be written in full before ReplaceFile runs, and a failed backup throws with
    // the file still untouched.
    if (keep >= 0 && plan.Changed) {
        if (!WriteAll(keep, xml)) throw ERestoreError("不能备份账套配置文件：" + FileErrorText(errno));
        ReplaceFile(file, ApplyProfileRepairs(xml, fixes));
    }
    plan.Fixes = std::move(fixes);
    return EncodeProfilePlan(plan, kServiceUserAnswerLimit);
}

}  // namespace

// The text is a head and one record for each definition, parted by kRecord, with fields parted by
// kField. The two summary flags stand in the head, so they also hold for definitions that are left
// out for want of room.
std::string EncodeProfilePlan(const TqxProfilePlan& plan, size_t limit) {
    auto head = [&](size_t omitted) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(plan.Mode & 07777));
        return std::string("QXPLAN1") + kField + std::to_string(omitted) + kField + (plan.LocalServerNamed ? "1" : "0") +
               kField + (plan.Changed ? "1" : "0") + kField + mode;
    };
    std::vector<std::string> records;
    for (const auto& f : plan.Fixes) {
        std::string r = std::to_string(static_cast<int>(f.Action));
        // Prefix is not written, and long texts are cut, so a decoded plan cannot serve as input
        // for ApplyProfileRepairs.
        for (const std::string* t : {&f.Name, &f.Database, &f.NewDatabase, &f.Host, &f.Reason}) r += kField + PlanText(*t);
        r += kField + std::string(f.LocalServer ? "1" : "0") + (f.FileMissing ? "1" : "0") + (f.CaseOnly ? "1" : "0");
        records.push_back(std::move(r));
    }
    // As many definitions as fit beside the head (whose count may grow by a few digits).
    size_t size = head(plan.Fixes.size() + plan.Omitted).size() + 1, fit = 0;
    while (fit < records.size() && size + records[fit].size() + 1 <= limit) size += records[fit++].size() + 1;
    // Records are taken from the front until one does not fit: with 12 records of which 9 fit, and
    // none omitted before, the head says 3. The room was reckoned with the largest possible count,
    // so the real count never needs more digits.
    std::string text = head(plan.Omitted + records.size() - fit);
    for (size_t i = 0; i < fit; ++i) text += kRecord + records[i];
    return text;
}

TqxProfilePlan DecodeProfilePlan(const std::string& text) {
    const ERestoreError bad("账套配置文件的检查结果格式不对");
    const auto records = Split(text, kRecord);
    const auto head = Split(records[0], kField);
    // The head has five fields: the format mark, the omitted count, two flags and the mode as four
    // octal digits. A change in EncodeProfilePlan has to be made here too.
    if (head.size() != 5 || head[0] != "QXPLAN1" || head[4].size() != 4) throw bad;
    TqxProfilePlan plan;
    try {
        plan.Omitted = std::stoul(head[1]);
        plan.Mode = static_cast<mode_t>(std::stoul(head[4], nullptr, 8));
    } catch (const std::exception&) {
        throw bad;
    }
    plan.LocalServerNamed = head[2] == "1";
    plan.Changed = head[3] == "1";
    for (size_t i = 1; i < records.size(); ++i) {
        const auto f = Split(records[i], kField);
        // Seven fields: the action, five texts and three flags in one field. The action must be a
        // single digit from 0 to 5, so an enumerator with a higher number would be written by
        // EncodeProfilePlan but refused here.
        if (f.size() != 7 || f[0].size() != 1 || f[0][0] < '0' || f[0][0] > '5' || f[6].size() != 3) throw bad;
        TqxProfileFix fix;
        fix.Action = static_cast<TqxProfileAction>(f[0][0] - '0');
        fix.Name = f[1];
        fix.Database = f[2];
        fix.NewDatabase = f[3];
        fix.Host = f[4];
        fix.Reason = f[5];
        fix.LocalServer = f[6][0] == '1';
        fix.FileMissing = f[6][1] == '1';
        fix.CaseOnly = f[6][2] == '1';
        plan.Fixes.push_back(std::move(fix));
    }
    return plan;
}

TqxProfilePlan CheckServerProfiles(const std::string& installPath, const fs::path& file) {
    // With keep at -1 nothing is written, so Changed here says what a repair would do.
    return DecodeProfilePlan(AsServiceUser(installPath, [&] { return PlanServerProfiles(file, installPath, -1); }));
}

TqxProfilePlan RepairServerProfiles(const std::string& installPath, const fs::path& file, int keep) {
    // Uses the same planning as the check but decides afresh from the file's present content; the
    // result of an earlier check is not used. A negative keep would turn this into a mere check.
    return DecodeProfilePlan(AsServiceUser(installPath, [&] { return PlanServerProfiles(file, installPath, keep); }));
}

bool IsLocalHost(const std::string& hostAndPort) {
    std::string host = hostAndPort;
    // Drops a port written after a slash: "localhost/3050" becomes "localhost".
    if (host.empty() || host.front() != '[') host = host.substr(0, host.find('/'));
    host = StripBrackets(host);
    if (host.empty()) return true;
    if (SameAsciiText(host, "localhost") || SameAsciiText(host, "localhost.localdomain") || host == "::1" ||
        host == "0:0:0:0:0:0:0:1")
        return true;
    in_addr v4{};
    if (host.rfind("127.", 0) == 0 && ::inet_pton(AF_INET, host.c_str(), &v4) == 1) return true;
    char name[256] = {};
    // When this machine's own name is unknown, the host counts as another one, and its definition
    // is left alone.
    if (::gethostname(name, sizeof name - 1) != 0) return false;
    const std::string own = name;
    // The name also matches without its domain: on "srv1.lan" both "srv1.lan" and "srv1" are
    // local.
    return SameAsciiText(host, own) || SameAsciiText(host, own.substr(0, own.find('.')));
}

// Gives exactly one fix for each Definition, in document order, also for those that need no
// change. ApplyProfileRepairs pairs fixes and definitions by index, so none may be skipped here.
std::vector<TqxProfileFix> PlanProfileRepairs(const std::string& xml, const fs::path& installPath) {
    pugi::xml_document doc;
    std::vector<TqxProfileFix> fixes;
    const std::string root = installPath.string();
    for (pugi::xml_node n : Definitions(doc, xml).children("Definition")) {
        TqxProfileFix f;
        f.Name = n.child("Name").text().as_string();
        const auto cs = data::ConnectionString::Parse(n.child("ConnectionString").text().as_string());
        const TqxDatabaseName d = ParseDatabaseName(cs.FbDatabase());
        f.Database = d.Path;
        f.Prefix = d.Prefix;
        f.Host = d.Host;
        const bool reserved = SameAsciiText(f.Name, kReservedProfile);
        if (d.Route == TqxDatabaseRoute::drNamedPipe || d.Route == TqxDatabaseRoute::drSharedMemory) {
            f.Action = TqxProfileAction::paUnchecked;
            f.Reason = "数据库 " + d.Prefix + d.Path + " 经 Windows 专用的连接方式打开，本机不能检查";
        } else if (d.Route == TqxDatabaseRoute::drTcp && !IsLocalHost(d.Host)) {
            f.Action = TqxProfileAction::paOtherHost;
        } else {
            f.LocalServer = d.Route == TqxDatabaseRoute::drTcp;
            std::string why;
            if (d.Path.empty()) {
                f.Action = TqxProfileAction::paUnchecked;
                f.Reason = "没有指明数据库文件";
            } else if (IsWindowsDrivePath(d.Path)) {
                PlanMissingFile(f, d.Path, root);
            } else if (d.Path.front() != '/') {
                // Relative: the server's folder for the engine in the server; for either
                // it may be an alias of the engine's configuration.
                const fs::path file = d.Route == TqxDatabaseRoute::drLocal ? installPath / "Server" / d.Path : fs::path();
                if (file.empty() || LookUp(file, why) != TqxFileState::fsFound) {
                    f.Action = TqxProfileAction::paUnchecked;
                    f.FileMissing = !file.empty();
                    f.Reason = "数据库 " + d.Path + " 不是完整路径（可能是数据库引擎的别名），不能检查";
                }
            } else {
                switch (LookUp(d.Path, why)) {
                    // The action keeps the default of a new TqxProfileFix, which neither repoints
                    // nor removes.
                    case TqxFileState::fsFound: break;
                    case TqxFileState::fsMissing: PlanMissingFile(f, d.Path, root); break;
                    case TqxFileState::fsUnknown:
                        f.Action = TqxProfileAction::paUnchecked;
                        f.Reason = why;
                        break;
                }
            }
        }
        // A server named apart from the path must stay in front of a new path.
        if (f.Action == TqxProfileAction::paRepoint && !cs.server.empty() && f.Prefix.rfind(cs.server + ":", 0) != 0) {
            // ApplyProfileRepairs cuts the server and its colon off the front of Prefix and
            // NewDatabase joined. If Prefix does not begin with exactly that text, the cut would
            // take away part of something else, so the repair is given up here.
            f.Action = TqxProfileAction::paUnchecked;
            f.Reason = "数据库文件 " + f.Database + " 不存在，连接的服务器写法不能改指";
        }
        // Set last so that it overrides the action chosen above. The other fields keep what was
        // found, so LocalServer still counts for the plan.
        if (reserved) f.Action = TqxProfileAction::paReserved;
        fixes.push_back(std::move(f));
    }
    return fixes;
}

std::string ApplyProfileRepairs(const std::string& xml, const std::vector<TqxProfileFix>& fixes) {
    pugi::xml_document doc;
    pugi::xml_node defs = Definitions(doc, xml);
    std::vector<pugi::xml_node> nodes;
    // The nodes are collected before any is removed: removal during the walk would disturb the
    // iteration and the pairing by index.
    for (pugi::xml_node n : defs.children("Definition")) nodes.push_back(n);
    // Only the number of definitions is compared, so the caller must pass the very XML that the
    // fixes were planned from.
    if (nodes.size() != fixes.size()) throw ERestoreError("账套配置文件在还原过程中被修改，请重新检测");
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TqxProfileFix& f = fixes[i];
        if (f.Action == TqxProfileAction::paRemove) {
            defs.remove_child(nodes[i]);
        } else if (f.Action == TqxProfileAction::paRepoint) {
            pugi::xml_node text = nodes[i].child("ConnectionString");
            auto cs = data::ConnectionString::Parse(text.text().as_string());
            const std::string full = f.Prefix + f.NewDatabase;
            // A server kept in its own field must not be repeated in the database: with server
            // "localhost", "localhost:/srv/a.qdb" loses its first 10 characters and leaves
            // "/srv/a.qdb". The min keeps substr from throwing when the text is shorter than that.
            cs.database = cs.server.empty() ? full : full.substr(std::min(full.size(), cs.server.size() + 1));
            text.text() = cs.Build().c_str();
        }
    }
    std::ostringstream out;
    // The whole document is written anew with an indent of two spaces, so the layout of untouched
    // definitions may change as well.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace qx
