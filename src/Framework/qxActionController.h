// Runs actions by caption: checks that the action is registered and permitted,
// brings a running action's tab to the front, creates and executes handlers,
// opens saved bills in their bill action, closes actions and keeps the main
// window's list of open windows. Refusals are a tip and the silent abort.
// UI thread only.
#pragma once
#include <QObject>

#include <cstdint>
#include <string>

#include "qxActions.h"

namespace qx {

namespace ui {
class BarListItem;
}
class TqxClientModuleManager;

// What the controller asks of a bill action when it opens a saved bill.
class IqxBillOpenSupport {
public:
    virtual ~IqxBillOpenSupport() = default;
    virtual void SetStartWithNewBill(bool value) = 0;
    // checkChanges: asks about unsaved changes of the bill shown first.
    virtual void OpenBill(int64_t billId, bool checkChanges) = 0;
};

class TqxActionController : public QObject {
    Q_OBJECT
public:
    explicit TqxActionController(TqxClientModuleManager& host) : host_(host) {}

    std::unique_ptr<TqxActionHandler> CreateActionHandler(const std::string& caption);
    bool CanExecute(const std::string& caption) const;
    bool ExecuteAction(const std::string& caption);
    bool ExecuteWithParams(const std::string& caption, const TqxParams& params);
    void OpenBill(int64_t billId);
    void AuditBill(int64_t billId);
    std::string GetActiveActionName();
    int GetActivedActionCount() const;
    ui::BarManager* GetBarManager() const;
    ui::PageControl* GetPageControl();
    void SwitchToAction(const std::string& caption);
    TqxActionHandler* FindRuningActionHandler(const std::string& caption = {});
    void CloseAction(const std::string& caption, bool checkExit);
    void CloseAction(TqxActionDescriptor* descriptor, bool checkExit);
    bool CloseAll();
    ui::BarListItem* GetWindowList() const { return windowList_; }
    void SetWindowList(ui::BarListItem* list);
    bool GetIsBatchAuditing() const { return batchAuditing_; }
    TqxLookAndFeelKind GetUIStyle() const { return uiStyle_; }
    void SetUIStyle(TqxLookAndFeelKind kind);
    void RefreshUIStyle();
    bool ActionRegistered(const std::string& caption) const { return CanExecute(caption); }
    void ReloadWindowList();

    bool CheckRunning(const std::string& caption);
    void RegisterActionRuntime(std::unique_ptr<TqxActionHandler> handler);
    void AddActionWindowItem(TqxActionClassRef cls);
    void RemoveActionWindowItem(const std::string& caption);
    QWidget* GetActiveForm();

private:
    void OnPageControlChanged(int index);
    void OnWindowListItemClicked();
    [[noreturn]] void Refuse(const std::string& text);
    // A handler that is not kept: its window and tab go with it.
    static void Discard(TqxActionDescriptor* d, std::unique_ptr<TqxActionHandler>& handler);

    TqxClientModuleManager& host_;
    ui::BarListItem* windowList_ = nullptr;
    ui::PageControl* watched_ = nullptr;
    TqxLookAndFeelKind uiStyle_ = 0;
    bool batchAuditing_ = false;
};

}  // namespace qx
