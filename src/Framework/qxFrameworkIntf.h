// Interfaces of the framework itself: the framework service the system module
// gives, the host that modules and actions reach, and the pushed-message sink
// and listeners. UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxDateTime.h"
#include "qxMessageTypes.h"
#include "qxROMapping.h"
#include "qxVariant.h"

namespace qx {
class TqxMessageObject;
namespace remoting {
class RemoteService;
}
namespace ui {
class BarManager;
class PageControl;
class EditStyle;
class ColorStyle;
class ImageList;
}  // namespace ui

class IqxFrameworkService {
public:
    virtual ~IqxFrameworkService();
    virtual int64_t GetId() = 0;
    // The first id of a block of ACount new ids.
    virtual int64_t GetStepId(int32_t ACount) = 0;
    // The users of an account set as a user-list document (id, code, name, CanLogin).
    virtual std::string GetUserInfosAsXML(const std::string& AProfileName) = 0;
    virtual std::vector<std::string> GetConnections() = 0;
    virtual TDateTime GetServerTime() = 0;
    virtual std::string GetMenuData(const std::string& AProductCode, const std::string& AVersion) = 0;
    virtual void SaveMenuData(const std::string& AProductCode, const std::string& AVersion,
                              const std::string& AMenuData) = 0;
    // A named query's rows as a data stream.
    virtual Bytes GetDataSet(const Variant& ASQL) = 0;
    virtual std::unique_ptr<TqxServerVersionInfo> GetServerVersionInfo(const std::string& AProfileName) = 0;
};

class IqxClientHost {
public:
    virtual ~IqxClientHost();
    virtual ui::BarManager* GetBarManager() = 0;
    virtual ui::PageControl* GetPageControl() = 0;
    virtual std::shared_ptr<remoting::RemoteService> GetROService(const std::string& AServiceName) = 0;
    virtual ui::EditStyle* GetEditStyle(const std::string& AStyleName) = 0;
    virtual ui::ColorStyle* GetColorStyle(const std::string& AStyleName) = 0;
    virtual ui::EditStyle* GetMoneyEditStyle(const std::string& AStyleName) = 0;
    virtual ui::ImageList* GetSmallImageList() = 0;
    virtual ui::ImageList* GetLargeImageList() = 0;
    virtual std::string GetActiveActionName() = 0;
    virtual bool CloseAction(const std::string& AActionName) = 0;
};

class IqxClientEventSink {
public:
    virtual ~IqxClientEventSink();
    virtual void NotifyMessage(const std::string& AMessageXML) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

class IqxClientEventListener {
public:
    virtual ~IqxClientEventListener();
    virtual void Execute(TqxMessageObject& AMessage) = 0;
    virtual TqxMessageTypeSet GetMessageTypes() = 0;
    // True: the broker frees the listener when it removes it or ends.
    virtual bool AutoFree() = 0;
};

}  // namespace qx
