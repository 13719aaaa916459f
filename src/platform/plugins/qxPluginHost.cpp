/*
 * Loads plug-in libraries with dlopen and keeps one record for each, found again by file name or
 * by the name its controller reports. LoadModule checks the file name, the file and its version
 * before any code of the library runs, then the exports and the controller. A failed check goes
 * through Refuse, which records the message and throws. The record joins the list before the
 * controller is given the host, so it is there even when that last step fails.
 */
#include "qxPluginHost.h"

#include <dlfcn.h>

#include <filesystem>

#include "qxFileVersion.h"
#include "qxText.h"

namespace qx::plugins {

namespace fs = std::filesystem;

ModuleController::~ModuleController() = default;

namespace {

std::string VersionText(const FileVersionNumbers& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

std::string ProgramVersion() {
    auto v = ReadFileVersion("/proc/self/exe");
    return v ? VersionText(*v) : "0.0.0.0";
}

}  // namespace

ModuleHost::ModuleHost() : version_(ProgramVersion()) {}
ModuleHost::~ModuleHost() = default;

// The message is stored first, so Errors() still has it after a caller catches the exception.
// LoadModule relies on this not returning: the lines after a check use what was checked.
void ModuleHost::Refuse(const std::string& message) {
    errors_.push_back(message);
    throw EPluginError(message);
}

LoadedModule& ModuleHost::LoadModule(const std::string& path, bool managed) {
    const std::string file = fs::path(path).filename().string();
    // The folder plays no part: a library of the same file name from elsewhere is refused too.
    if (IsLoaded(file)) Refuse("模块" + file + "已经载入！");
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) Refuse("模块文件" + path + "不存在！");
    // Read from the file before dlopen, because dlopen already runs the library's static
    // initialisers.
    auto v = ReadFileVersion(path);
    if (!v) Refuse("模块" + file + "没有版本信息，不能载入！");
    const std::string version = VersionText(*v);
    if (CompareVersions(version, version_) != 0)
        Refuse("模块" + file + "的版本" + version + "与程序版本" + version_ + "不一致，不能载入！");
    // Never closed: code of the library may be running until the process ends.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = ::dlerror();
        Refuse("模块" + file + "不能载入：" + (why ? why : "?"));
    }
    using GetController = ModuleController* (*)();
    auto get = reinterpret_cast<GetController>(::dlsym(h, "HYGetModuleController"));
    void* cross = ::dlsym(h, "HYGetCrossPlatformModule");
    // For the second export only its presence counts; it is not called here.
    if (!get || !cross) Refuse("模块" + file + "不是有效的插件模块！");
    ModuleController* controller = get();
    if (!controller) Refuse("模块" + file + "没有模块控制器！");
    auto m = std::make_unique<LoadedModule>();
    m->fileName = file;
    m->path = path;
    m->version = version;
    m->managed = managed;
    m->controller = controller;
    // The list holds pointers, so the reference returned stays valid when later loads grow the
    // vector. After a failed start the record remains, and loading that file name again is refused
    // as already loaded.
    modules_.push_back(std::move(m));
    LoadedModule& loaded = *modules_.back();
    try {
        ModuleLoaded(loaded);
    } catch (const std::exception& e) {
        // The library stays loaded (it is never closed); its start failed.
        Refuse("模块" + file + "初始化失败：" + e.what());
    }
    return loaded;
}

LoadedModule* ModuleHost::FindModule(const std::string& fileName) const {
    for (auto& m : modules_)
        if (text::SameText(m->fileName, fileName)) return m.get();
    return nullptr;
}

ModuleController* ModuleHost::ModuleByName(const std::string& moduleName) const {
    for (auto& m : modules_)
        if (m->controller && text::SameText(m->controller->ModuleName(), moduleName)) return m->controller;
    return nullptr;
}

void ModuleHost::ModuleLoaded(LoadedModule& module) { module.controller->SetHost(this); }

}  // namespace qx::plugins
