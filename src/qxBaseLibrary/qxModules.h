// The registry of the client's nine module libraries: which must load at start,
// whether a library may load (file present and carrying the running program's
// version, read from the file without loading it), and which are loaded.
// Process-wide single instance; used by the client's main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxException.h"
#include "qxModuleTypes.h"

namespace qx {

// A module library that may not be loaded (missing or another version).
class EModuleLoadError : public Exception {
public:
    using Exception::Exception;
};

// The platform's file name of a module library: "qxRepair.dll" becomes "qxRepair.so".
std::string ModuleFileName(const std::string& dllName);

class TqxModuleDescriptor {
public:
    TqxModuleDescriptor(std::string fileName, TqxModuleType moduleType, std::string caption);

    const std::string& FileName() const { return fileName_; }
    const std::string& Caption() const { return caption_; }
    TqxModuleType ModuleType() const { return moduleType_; }
    bool Loaded() const { return loaded_; }
    void SetLoaded(bool v) { loaded_ = v; }
    bool Failed() const { return failed_; }
    void SetFailed(bool v) { failed_ = v; }

    // The folder FileName is looked up in; empty means the current folder.
    const std::string& Folder() const { return folder_; }
    void SetFolder(std::string folder) { folder_ = std::move(folder); }
    std::string FilePath() const;

    // The library file's version as four decimal numbers ("5.0.0.230"); empty when
    // the file is missing or carries no version.
    std::string GetModuleVersion() const;

    // False when already loaded or failed. True when the file exists and its version
    // equals appVersion number by number. Otherwise marks the descriptor failed and
    // throws EModuleLoadError with the warning text (so the warning comes once).
    bool CanLoad(const std::string& appVersion);
    // The same against the running program's version (TqxSysUtils::GetApplicationVersion).
    bool CanLoad();

    // True for the system, base-information, bill, query and retail modules.
    bool MustLoad() const;
    // Whether the install ships the library: false for the retail counter's module,
    // which is not built, so its absence is no fault of the install.
    bool Shipped() const { return moduleType_ != mtRetail; }

private:
    std::string fileName_;
    std::string caption_;
    TqxModuleType moduleType_;
    bool loaded_ = false;
    bool failed_ = false;
    std::string folder_;
};

class TqxModuleLicense {
public:
    // Filled with the nine descriptors.
    TqxModuleLicense();
    TqxModuleLicense(const TqxModuleLicense&) = delete;
    TqxModuleLicense& operator=(const TqxModuleLicense&) = delete;

    // Stores descriptor unless its type is registered: then the registered one is
    // answered and descriptor is left with the caller (not moved from).
    TqxModuleDescriptor* AddModule(std::unique_ptr<TqxModuleDescriptor>&& descriptor);
    TqxModuleDescriptor* FindModule(TqxModuleType type) const;
    TqxModuleDescriptor* FindModule(int type) const;
    int GetModuleCount() const { return static_cast<int>(modules_.size()); }
    // 0 <= index < GetModuleCount(); throws std::out_of_range otherwise.
    TqxModuleDescriptor& GetModule(int index) const { return *modules_.at(static_cast<std::size_t>(index)); }

    bool GetModuleLoaded(TqxModuleType type) const;
    void SetModuleLoaded(TqxModuleType type, bool value);
    bool CanLoadModule(TqxModuleDescriptor& descriptor) { return descriptor.CanLoad(); }
    // False when the type is not registered.
    bool CanLoadModule(TqxModuleType type);

    // Sets the folder every registered descriptor looks its file up in.
    void SetModuleFolder(const std::string& folder);

private:
    std::vector<std::unique_ptr<TqxModuleDescriptor>> modules_;
};

// The process-wide registry, created on first use.
TqxModuleLicense& qxModuleLicense();

}  // namespace qx
