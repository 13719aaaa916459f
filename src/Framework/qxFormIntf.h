// What the framework asks of the windows of form and dialog actions. A window
// (a QWidget) implements these by inheriting them; the framework finds them with
// dynamic_cast. UI thread only.
#pragma once
#include <QWidget>

#include <string>

#include "qxActions.h"

class QTableView;

namespace qx {

namespace ui {
class BarManager;
}
namespace report {
class Report;
}

class IqxBaseForm {
public:
    virtual ~IqxBaseForm() = default;
    virtual TqxActionHandler* GetActionObject() = 0;
    virtual void SetActionObject(TqxActionHandler* handler) = 0;
    virtual void InitForm() = 0;
};

// An editor with buttons: Enter in a dialog clicks its button 1.
class IqxButtonClickEdit {
public:
    virtual ~IqxButtonClickEdit() = default;
    virtual void DoButtonClick(int index) = 0;
};

class IqxExportSupport {
public:
    virtual ~IqxExportSupport() = default;
    virtual QTableView* GetExportGrid() = 0;
};

class IqxActionForm : public IqxBaseForm {
public:
    virtual ui::BarManager* GetBarManager() = 0;
    virtual void SetBarManager(ui::BarManager* bars) = 0;
    virtual QWidget* GetImplObject() = 0;
    virtual QWidget* GetFormControl(const std::string& name) = 0;
    virtual QObject* GetFormComponent(const std::string& name) = 0;
    virtual void CreateToolBar() = 0;
    virtual void InitToolBar() = 0;
    virtual void SetControlProperties() = 0;
    virtual bool CanExit() = 0;
    virtual QObject* FindAction(const std::string& name) = 0;
    virtual void SetControlFocus(const std::string& name) = 0;
    virtual QTableView* GetExportGrid() = 0;
    virtual TqxLookAndFeelKind GetUIStyle() = 0;
};

// A query window: the handler lets it add its conditions (BindParams), finds its
// result view, and lets it adjust a report before printing.
class IqxQueryForm : public virtual IqxActionForm {
public:
    virtual void BindParams() = 0;
    virtual void InitReport(report::Report* report) = 0;
    virtual QTableView* GetQueryView() = 0;
    virtual void StartQuery() = 0;
    virtual void EndQuery() = 0;
    virtual bool GetIsQuerying() = 0;
};

// A plain action window: a widget with the interfaces answered from its own
// children (found by object name). Modules derive their windows from it.
class TqxActionFormBase : public QWidget, public virtual IqxActionForm {
    Q_OBJECT
public:
    explicit TqxActionFormBase(TqxActionHandler* owner, QWidget* parent = nullptr);
    TqxActionHandler* GetActionObject() override { return action_; }
    void SetActionObject(TqxActionHandler* handler) override { action_ = handler; }
    void InitForm() override {}
    ui::BarManager* GetBarManager() override { return bars_; }
    void SetBarManager(ui::BarManager* bars) override { bars_ = bars; }
    QWidget* GetImplObject() override { return this; }
    QWidget* GetFormControl(const std::string& name) override;
    QObject* GetFormComponent(const std::string& name) override;
    void CreateToolBar() override {}
    void InitToolBar() override {}
    void SetControlProperties() override {}
    bool CanExit() override { return true; }
    QObject* FindAction(const std::string& name) override { return GetFormComponent(name); }
    void SetControlFocus(const std::string& name) override;
    QTableView* GetExportGrid() override { return nullptr; }
    TqxLookAndFeelKind GetUIStyle() override { return uiStyle_; }
    // Asked before the window goes (the tab closes): false keeps it.
    virtual bool CloseQuery() { return true; }

protected:
    TqxLookAndFeelKind uiStyle_ = 0;

private:
    TqxActionHandler* action_;
    ui::BarManager* bars_ = nullptr;
};

// The window's IqxActionForm; through TqxActionFormBase first, since a window
// that is also a bill form reaches IqxActionForm twice.
inline IqxActionForm* ActionFormOf(QObject* w) {
    if (auto* b = dynamic_cast<TqxActionFormBase*>(w)) return b;
    return dynamic_cast<IqxActionForm*>(w);
}

}  // namespace qx
