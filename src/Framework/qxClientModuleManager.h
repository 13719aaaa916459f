// The client's plug-in host: loads module libraries (after their version
// check), gives modules and actions the host interface (bar manager, page
// control, remote services by name, styles, images) and finds the system and
// bill modules' interfaces among the loaded modules. Module controllers derive
// from TqxClientModuleController. The host owns the client's remoting channel.
// UI thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxClientIntf.h"
#include "qxFrameworkIntf.h"
#include "qxModuleTypes.h"
#include "qxPluginHost.h"

namespace qx {

namespace remoting {
class RemoteChannel;
}
class IqxBillSupport;
struct TqxActionClass;

class TqxClientModuleManager : public plugins::ModuleHost, public IqxClientHost {
public:
    TqxClientModuleManager();
    ~TqxClientModuleManager() override;

    ui::BarManager* BarManager = nullptr;
    ui::PageControl* PageControl = nullptr;
    // The remote service of a name (set by the client program); unset: the
    // system module's GetROService.
    std::function<std::shared_ptr<remoting::RemoteService>(const std::string&)> OnGetROService;
    // Told before a module library is loaded (file name; allow may be cleared) and after.
    std::function<void(const std::string&, bool&)> OnBeforeLoadModule;
    std::function<void(const plugins::LoadedModule&)> OnAfterLoadModule;

    // The channel (made by the system module's InitChannel).
    const std::shared_ptr<remoting::RemoteChannel>& Channel() const { return channel_; }
    void SetChannel(std::shared_ptr<remoting::RemoteChannel> channel) { channel_ = std::move(channel); }

    // The first loaded module that supports the interface, cached; none raises
    // "系统模块没有载入，系统不能运行！" / "单据模块没有载入，系统不能运行！".
    IqxClientSystem& GetSystemIntf();
    IqxBillSupport& GetBillSupportIntf();

    // Every running action's RefreshUIStyle / ChangeStyle, in ascending id order.
    void RefreshUIStyle();
    void ChangeUIStyle(int32_t kind);

    // IqxClientHost
    ui::BarManager* GetBarManager() override { return BarManager; }
    ui::PageControl* GetPageControl() override { return PageControl; }
    std::shared_ptr<remoting::RemoteService> GetROService(const std::string& AServiceName) override;
    ui::EditStyle* GetEditStyle(const std::string& AStyleName) override;
    ui::ColorStyle* GetColorStyle(const std::string& AStyleName) override;
    ui::EditStyle* GetMoneyEditStyle(const std::string& AStyleName) override { return GetEditStyle(AStyleName); }
    ui::ImageList* GetSmallImageList() override;
    ui::ImageList* GetLargeImageList() override;
    std::string GetActiveActionName() override { return {}; }
    bool CloseAction(const std::string&) override { return true; }

private:
    std::shared_ptr<remoting::RemoteChannel> channel_;
    IqxClientSystem* system_ = nullptr;
    IqxBillSupport* bill_ = nullptr;
};

// Base of every module library's controller: takes the host's channel, bar
// manager and page control when the host hands itself over, then registers the
// library's actions.
class TqxClientModuleController : public plugins::ModuleController {
public:
    virtual TqxModuleType GetModuleType() const = 0;
    // Makes this library's module the registry's current one; a library then
    // registers its action classes (RegisterActions).
    virtual void RegisterModuleActions() { BeforeRegisterActions(); }
    void BeforeRegisterActions();
    // Each class's RegisterSelf, then its descriptor takes the module type.
    void RegisterActions(const std::vector<const TqxActionClass*>& classes);
    void UnRegisterActions(const std::vector<const TqxActionClass*>& classes);
    void UnRegisterActions(const std::vector<std::string>& captions);
    // "ModuleManager没有指定BarManager!" / "ModuleManager没有指定PageControl!" for a
    // client host without them.
    void SetHost(plugins::ModuleHost* host) override;

    IqxClientHost* GetAppHost() const;
    TqxClientModuleManager* ClientHost() const;
    ui::BarManager* BarManager() const { return bars_; }
    ui::PageControl* PageControl() const { return pages_; }
    const std::shared_ptr<remoting::RemoteChannel>& Channel() const;

private:
    ui::BarManager* bars_ = nullptr;
    ui::PageControl* pages_ = nullptr;
};

}  // namespace qx
