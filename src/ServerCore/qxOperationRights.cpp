#include "qxOperationRights.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>

namespace qx {

namespace {

constexpr const char* kInherited = "*";

struct Declared {
    std::vector<std::string> services;  // in declaration order
    std::map<std::string, TqxOperationRightList> byService;
};

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

Declared& Table() {
    static Declared d = [] {
        Declared t;
        t.services.push_back(kInherited);
        t.byService[kInherited] = {
            {"GetSchema", Everyone("不支持")},
            {"GetData", Everyone("数据集按名读取；没有“查看成本”时成本和利润列为空")},
            {"UpdateData", ByArguments("每行按表的功能：新增要“新建”，修改要“修改”，删除要“作废”")},
            {"ExecuteCommand", Everyone("不支持")},
            {"ExecuteCommandEx", Everyone("不支持")},
            {"GetTableSchema", Everyone("不支持")},
            {"GetCommandSchema", Everyone("不支持")},
            {"SQLGetData", Everyone("不支持")},
            {"SQLGetDataEx", Everyone("不支持")},
            {"SQLExecuteCommand", Everyone("不支持")},
            {"SQLExecuteCommandEx", Everyone("不支持")},
            {"GetDatasetScripts", Everyone("不支持")},
            {"RegisterForDataChangeNotification", Everyone()},
            {"UnregisterForDataChangeNotification", Everyone()},
        };
        return t;
    }();
    return d;
}

const TqxOperationRight* FindIn(const TqxOperationRightList& list, const std::string& op) {
    for (const auto& [name, right] : list)
        if (name == op) return &right;
    return nullptr;
}

std::string Escape(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '|') out += "\\|";
        else out += c;
    }
    return out;
}

}  // namespace

TqxOperationRight Everyone(std::string note) { return {TqxRightKind::Everyone, 0, ptDo, {}, std::move(note)}; }
TqxOperationRight AdministratorOnly() { return {TqxRightKind::Administrator, 0, ptDo, {}, {}}; }
TqxOperationRight NeedsPermit(int64_t actionId, TqxPermitType kind, std::string note) {
    return {TqxRightKind::Permit, actionId, kind, {}, std::move(note)};
}
TqxOperationRight NeedsRight(std::string name) { return {TqxRightKind::Named, 0, ptDo, std::move(name), {}}; }
TqxOperationRight ByArguments(std::string note) { return {TqxRightKind::ByArguments, 0, ptDo, {}, std::move(note)}; }

void DeclareOperationRights(const std::string& service, const TqxOperationRightList& rights) {
    std::lock_guard l(Lock());
    Declared& t = Table();
    auto& list = t.byService[service];
    if (std::find(t.services.begin(), t.services.end(), service) == t.services.end()) t.services.push_back(service);
    for (const auto& [op, right] : rights) {
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == op; });
        if (it != list.end()) it->second = right;
        else list.emplace_back(op, right);
    }
}

const TqxOperationRight* FindOperationRight(const std::string& service, const std::string& operation) {
    std::lock_guard l(Lock());
    Declared& t = Table();
    if (auto it = t.byService.find(service); it != t.byService.end())
        if (const auto* r = FindIn(it->second, operation)) return r;
    return FindIn(t.byService[kInherited], operation);
}

std::vector<std::string> UndeclaredOperations(const std::string& service, const std::vector<std::string>& operations) {
    std::vector<std::string> out;
    for (const auto& op : operations)
        if (!FindOperationRight(service, op)) out.push_back(service + "." + op);
    return out;
}

void RequireDeclaredOperations(const std::string& service, const std::vector<std::string>& operations) {
    const auto missing = UndeclaredOperations(service, operations);
    if (missing.empty()) return;
    std::string list;
    for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
    throw Exception("服务操作没有声明权限：" + list);
}

std::string DescribeRight(const TqxOperationRight& r) {
    switch (r.kind) {
        case TqxRightKind::Everyone: return "所有登录用户";
        case TqxRightKind::Administrator: return "系统管理员";
        case TqxRightKind::Permit: return PermitCaption(r.permit) + "：" + ActionName(r.actionId);
        case TqxRightKind::Named: return r.name;
        case TqxRightKind::ByArguments: return "按参数";
    }
    return {};
}

std::string OperationRightsMarkdown() {
    std::lock_guard l(Lock());
    Declared& t = Table();
    std::ostringstream md;
    md << "# 服务操作的权限\n\n"
          "服务器在执行每个操作之前检查调用者的权限（系统管理员，即用户 0，拥有全部权限）。"
          "本表由各服务的权限声明生成（`qxServer --rights-table`），不要手工修改。\n";
    for (const auto& service : t.services) {
        md << "\n## " << (service == kInherited ? std::string("每个服务继承的数据访问操作") : service) << "\n\n"
           << "| 操作 | 需要 | 说明 |\n|---|---|---|\n";
        for (const auto& [op, right] : t.byService[service])
            md << "| `" << op << "` | " << Escape(DescribeRight(right)) << " | " << Escape(right.note) << " |\n";
    }
    md << "\n## 功能与表\n\n| 功能编号 | 功能 | 单据类型 | 表 |\n|---|---|---|---|\n";
    for (const auto& a : ServerActions()) {
        std::string codes, tables;
        for (const auto& c : a.billTypeCodes) codes += (codes.empty() ? "" : ", ") + c;
        for (const auto& x : a.tables) tables += (tables.empty() ? "" : ", ") + x;
        md << "| " << a.id << " | " << a.name << " | " << codes << " | " << tables << " |\n";
    }
    return md.str();
}

}  // namespace qx
