// The plug-in host. A module library exports, with C linkage,
// HYGetModuleController (its module controller, created when the library is
// loaded and living as long as the process) and HYGetCrossPlatformModule (null for
// a native library), and carries the build's version string. ModuleHost loads a
// library only after its version matched, then keeps it: libraries are never
// unloaded. Every refusal is kept in the host's error list as well as raised.
// Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxException.h"

namespace qx::plugins {

class ModuleHost;

// A library that could not be loaded; the message says which and why.
class EPluginError : public Exception {
public:
    using Exception::Exception;
};

// Base of a module library's controller.
class ModuleController {
public:
    virtual ~ModuleController();
    // The module's name, e.g. "qxSystem.Library".
    virtual std::string ModuleName() const = 0;
    // The host hands itself over once the library is loaded.
    virtual void SetHost(ModuleHost* host) { host_ = host; }
    ModuleHost* Host() const { return host_; }

private:
    ModuleHost* host_ = nullptr;
};

struct LoadedModule {
    std::string fileName;  // as loaded, without folder ("qxSystem.so")
    std::string path;
    std::string version;
    bool managed = true;   // false: loaded apart from the module list ("unmanaged")
    ModuleController* controller = nullptr;  // owned by the library
};

class ModuleHost {
public:
    ModuleHost();
    virtual ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // The version a library must carry; by default the running program's.
    void SetRequiredVersion(std::string version) { version_ = std::move(version); }
    const std::string& RequiredVersion() const { return version_; }

    // Loads a library: EPluginError when the file is missing, carries no or another
    // version (compared number by number), cannot be opened, lacks an export, has
    // no controller, or a library of that file name is loaded already.
    LoadedModule& LoadModule(const std::string& path, bool managed = true);
    // Letter case ignored; null when none.
    LoadedModule* FindModule(const std::string& fileName) const;
    bool IsLoaded(const std::string& fileName) const { return FindModule(fileName) != nullptr; }
    // The controller of the module of that name (letter case ignored), or null.
    ModuleController* ModuleByName(const std::string& moduleName) const;
    // In the order of loading.
    const std::vector<std::unique_ptr<LoadedModule>>& Modules() const { return modules_; }
    const std::vector<std::string>& Errors() const { return errors_; }

protected:
    // After a library was loaded: hands the host to its controller.
    virtual void ModuleLoaded(LoadedModule& module);

private:
    [[noreturn]] void Refuse(const std::string& message);
    std::string version_;
    std::vector<std::unique_ptr<LoadedModule>> modules_;
    std::vector<std::string> errors_;
};

}  // namespace qx::plugins

// Exports a module library's entry points; the controller of class Type is made at load.
#define QX_EXPORT_MODULE_CONTROLLER(Type)                                                          \
    namespace {                                                                                   \
    ::qx::plugins::ModuleController* qxModuleControllerInstance() {                              \
        static Type* instance = new Type; /* lives until the process ends */                     \
        return instance;                                                                          \
    }                                                                                             \
    [[maybe_unused]] ::qx::plugins::ModuleController* const qxModuleControllerAtLoad =           \
        qxModuleControllerInstance();                                                             \
    }                                                                                             \
    extern "C" __attribute__((visibility("default"))) ::qx::plugins::ModuleController*          \
    HYGetModuleController() {                                                                     \
        return qxModuleControllerInstance();                                                      \
    }                                                                                             \
    extern "C" __attribute__((visibility("default"))) void* HYGetCrossPlatformModule() { return nullptr; }
