/*
 * Keeps one descriptor per module library and decides whether each may load by comparing the
 * version in its file with the program's own. The registry is filled when constructed; a caller
 * then finds a module by type, asks CanLoad, and records the result with SetModuleLoaded. No
 * library is loaded here, so the loaded flag is only what callers report. The failed flag is set
 * by a refused check and makes later checks answer false without looking at the file again.
 */
#include "qxModules.h"

#include <filesystem>

#include "qxFileVersion.h"
#include "qxUtils.h"

namespace qx {

namespace {

std::string VersionText(const FileVersionNumbers& n) {
    return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
           std::to_string(n[3]);
}

}  // namespace

std::string ModuleFileName(const std::string& dllName) {
    std::filesystem::path p(dllName);
#ifdef _WIN32
    return p.string();
#else
    return p.replace_extension(".so").string();
#endif
}

TqxModuleDescriptor::TqxModuleDescriptor(std::string fileName, TqxModuleType moduleType, std::string caption)
    : fileName_(std::move(fileName)), caption_(std::move(caption)), moduleType_(moduleType) {}

// The path operator drops folder_ when fileName_ is itself an absolute path.
std::string TqxModuleDescriptor::FilePath() const {
    return folder_.empty() ? fileName_ : (std::filesystem::path(folder_) / fileName_).string();
}

std::string TqxModuleDescriptor::GetModuleVersion() const {
    auto n = ReadFileVersion(FilePath());
    return n ? VersionText(*n) : std::string();
}

bool TqxModuleDescriptor::CanLoad(const std::string& appVersion) {
    if (loaded_ || failed_) return false;
    std::error_code ec;
    // With the error_code form a file system error reads as "not a regular file" and takes the
    // refusal path below instead of throwing its own exception.
    if (std::filesystem::is_regular_file(FilePath(), ec)) {
        std::string v = GetModuleVersion();
        if (!v.empty() && ParseVersion(appVersion) && CompareVersions(v, appVersion) == 0) return true;
    }
    // Must come before the throw: the next call then stops at the first test instead of throwing
    // again.
    failed_ = true;
    throw EModuleLoadError("模块" + fileName_ + "不存在或版本不正确，不能加载, 该模块的功能将无法使用！");
}

bool TqxModuleDescriptor::CanLoad() { return CanLoad(TqxSysUtils::GetApplicationVersion()); }

// Depends on the order of the enumeration: mtSystem (0) to mtRetail (4) answer true, mtSequence
// (5) and later answer false.
bool TqxModuleDescriptor::MustLoad() const { return static_cast<int>(moduleType_) <= static_cast<int>(mtRetail); }

TqxModuleLicense::TqxModuleLicense() {
    struct Entry { TqxModuleType type; const char* file; const char* caption; };
    static const Entry entries[] = {
        {mtSystem, "qxSystem.dll", "系统模块"},
        {mtBaseInfo, "qxBaseInfo.dll", "基本信息模块"},
        {mtBill, "qxBillActions.dll", "进销存单据模块"},
        {mtQuery, "qxQueries.dll", "基本查询报表模块"},
        {mtRetail, "qxRetail.dll", "零售及报表模块"},
        {mtSequence, "qxSequence.dll", "序列号及报表模块"},
        {mtMaterialFlow, "qxMaterialFlow.dll", "物流结算及报表模块"},
        {mtPushMoney, "qxPushMoney.dll", "提成管理模块"},
        {mtRepair, "qxRepair.dll", "维修业务模块"},
    };
    for (const Entry& e : entries)
        modules_.push_back(std::make_unique<TqxModuleDescriptor>(ModuleFileName(e.file), e.type, e.caption));
}

TqxModuleDescriptor* TqxModuleLicense::AddModule(std::unique_ptr<TqxModuleDescriptor>&& descriptor) {
    if (!descriptor) return nullptr;
    if (TqxModuleDescriptor* existing = FindModule(descriptor->ModuleType())) return existing;
    // Descriptors live on the heap, so pointers handed out earlier stay valid when the vector
    // grows.
    modules_.push_back(std::move(descriptor));
    return modules_.back().get();
}

TqxModuleDescriptor* TqxModuleLicense::FindModule(TqxModuleType type) const {
    for (auto& m : modules_)
        if (m->ModuleType() == type) return m.get();
    return nullptr;
}

// Compares as int rather than casting type to the one-byte enumeration, where 256 would wrap to 0
// and find mtSystem.
TqxModuleDescriptor* TqxModuleLicense::FindModule(int type) const {
    for (auto& m : modules_)
        if (static_cast<int>(m->ModuleType()) == type) return m.get();
    return nullptr;
}

bool TqxModuleLicense::GetModuleLoaded(TqxModuleType type) const {
    TqxModuleDescriptor* m = FindModule(type);
    return m && m->Loaded();
}

void TqxModuleLicense::SetModuleLoaded(TqxModuleType type, bool value) {
    if (TqxModuleDescriptor* m = FindModule(type)) m->SetLoaded(value);
}

// False covers three cases: not registered, already loaded, or failed before. A first refusal
// comes out as EModuleLoadError.
bool TqxModuleLicense::CanLoadModule(TqxModuleType type) {
    TqxModuleDescriptor* m = FindModule(type);
    return m && m->CanLoad();
}

// Reaches only the descriptors registered now; one added later keeps its own folder.
void TqxModuleLicense::SetModuleFolder(const std::string& folder) {
    for (auto& m : modules_) m->SetFolder(folder);
}

TqxModuleLicense& qxModuleLicense() {
    static TqxModuleLicense instance;
    return instance;
}

}  // namespace qx
