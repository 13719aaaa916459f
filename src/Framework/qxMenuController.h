// The main menu and the tool bar built from the server's menu definition: one
// sub-menu per child of the root (after the program's own first menu), a button
// per registered action, enabled and shown by the user's rights. Items carry their
// menu tag in the property "tag"; items with a tag of their own are fixed and stay.
// UI thread only.
#pragma once
#include <QObject>

#include <cstdint>
#include <map>
#include <string>

#include <pugixml.hpp>

#include "qxActions.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;

namespace qx {

class TqxMenuController : public QObject {
    Q_OBJECT
public:
    explicit TqxMenuController(ui::BarManager* bars) : bars_(bars) {}

    void BuildUI();
    // Empty name: every item; else the items of that action.
    void UpdateUIStatus(const std::string& actionName = {});
    void UpdateSubItemStatus();

    std::string GetActionNameByTag(int64_t tag) const;
    // The lowest tag of the action (letter case ignored); 0 when none.
    int64_t GetTagByActionName(const std::string& name) const;
    QAction* GetUIItem(TqxActionClassRef cls) const;
    void RemoveAction(TqxActionClassRef cls) { classItems_.erase(cls); }
    ui::BarManager* Bars() const { return bars_; }
    // The menu definition in use (text for GetMenuData; set by tests).
    std::function<std::string()> MenuSource;

private:
    void Clear();
    void CreateMenu();
    void CreateMenuItem(const pugi::xml_node& node, QMenu* parent);
    void CreateToolBar();
    void ApplyState(TqxActionClassRef cls);
    void Clicked(const std::string& actionName);

    ui::BarManager* bars_;
    std::map<int64_t, std::string> tags_;
    std::map<TqxActionClassRef, QAction*> classItems_;
    std::map<std::string, QAction*> toolItems_;  // action id text -> item
    pugi::xml_document doc_;
};

// Made on first use with the framework's bar manager.
TqxMenuController& MenuController();
// Shows or hides a menu entry the way the menus do (an entry's visibility as set).
bool MenuItemShown(QAction* item);

}  // namespace qx
