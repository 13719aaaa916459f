/*
 * Builds the main menu from XML, ties the tool bar's items to the same actions and keeps both in
 * step with what each action allows. The order in BuildUI matters: the tool bar takes its tags and
 * large image indexes from what the menu pass stored, and the status pass walks the items of both.
 * A click passes the action's name to the action controller. Enabled and visible come from the
 * action class's callback, after which menus with nothing to show are hidden.
 */
#include "qxMenuController.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "qxActionController.h"
#include "qxBars.h"
#include "qxClientClasses.h"
#include "qxClientModuleManager.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxXml.h"

namespace qx {

namespace {

// An action without the property reads as 0; Clear() takes a top-level menu with that tag for one
// built here.
int64_t TagOf(const QAction* a) { return a->property("tag").toLongLong(); }
void SetTag(QAction* a, int64_t tag) { a->setProperty("tag", QVariant::fromValue<qlonglong>(tag)); }

// The default stands in only for a missing attribute: BeginGroup="" yields an empty string, which
// differs from "0" and so starts a group.
std::string Attr(const pugi::xml_node& n, const char* name, const char* def = "") {
    auto a = n.attribute(name);
    return a ? a.as_string() : def;
}

// Locks the bars while they change (unlocked also when an exception passes).
struct Lock {
    ui::BarManager* bars;
    // Locks nest, as BuildUI holds one while UpdateUIStatus and UpdateSubItemStatus take their
    // own, so BeginUpdate and EndUpdate must count. A null manager is allowed.
    explicit Lock(ui::BarManager* b) : bars(b) {
        if (bars) bars->BeginUpdate();
    }
    ~Lock() {
        if (bars) bars->EndUpdate();
    }
};

// A sub-menu is judged by its contents, not its own flag; an empty one, or one of separators
// alone, counts as not shown.
bool AnyShown(QMenu* menu) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu() ? AnyShown(a->menu()) : a->isVisible()) return true;
    }
    return false;
}

}  // namespace

bool MenuItemShown(QAction* item) { return item->menu() ? item->isVisible() && AnyShown(item->menu()) : item->isVisible(); }

void TqxMenuController::Clear() {
    tags_.clear();
    if (bars_)
        for (QAction* a : bars_->MainMenu()->actions())
            if (a->menu() && TagOf(a) == 0) {
                bars_->MainMenu()->removeAction(a);
                // Deleted later, since a rebuild may be started from a click in this very menu.
                a->menu()->deleteLater();
            }
    // These are plain pointers to items of the menus just removed, so ApplyState must not find
    // them any more.
    classItems_.clear();
}

void TqxMenuController::BuildUI() {
    Lock lock(bars_);
    CreateMenu();
    CreateToolBar();
    UpdateUIStatus();
}

void TqxMenuController::CreateMenu() {
    Clear();
    const std::string text = MenuSource ? MenuSource() : ClientConfig().GetMenuData();
    doc_.reset();
    if (text.empty()) return;
    xml::Load(doc_, text);
    QMenuBar* bar = bars_ ? bars_->MainMenu() : nullptr;
    if (!bar) return;
    // Starts at 1 to keep the bar's first entry in front. With entries F and H, menu A goes before
    // H, then B at position 2 before H again: F, A, B, H.
    int position = 1;
    for (pugi::xml_node node : doc_.document_element().children()) {
        if (node.type() != pugi::node_element) continue;
        auto* menu = new QMenu(QString::fromStdString(Attr(node, "DisplayName")), bar);
        const QList<QAction*> existing = bar->actions();
        if (position < existing.size())
            bar->insertMenu(existing[position], menu);
        else
            bar->addMenu(menu);
        ++position;
        CreateMenuItem(node, menu);
    }
}

void TqxMenuController::CreateMenuItem(const pugi::xml_node& node, QMenu* parent) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        // An element whose first child is an element becomes a sub-menu, any other an action.
        // Without BeginGroup a sub-menu gets a separator and an action gets none.
        if (child.first_child().type() == pugi::node_element) {
            if (Attr(child, "BeginGroup", "1") != "0") parent->addSeparator();
            QMenu* sub = parent->addMenu(QString::fromStdString(Attr(child, "DisplayName")));
            CreateMenuItem(child, sub);
            continue;
        }
        const std::string name = Attr(child, "ActionName");
        TqxActionDescriptor* d = ActionRepository().GetActionProperties(name);
        if (!d) continue;
        // Written into the repository's shared descriptor, from which CreateToolBar later reads
        // the large image index; an action listed twice keeps the values of its last entry.
        d->MenuCaption = Attr(child, "DisplayName");
        d->MenuBeginGroup = Attr(child, "BeginGroup", "0") != "0";
        d->ImageIndex = std::atoi(Attr(child, "ImageIndex", "-1").c_str());
        d->BigImageIndex = std::atoi(Attr(child, "BigImageIndex", "-1").c_str());
        if (d->MenuBeginGroup) parent->addSeparator();
        const std::string caption = d->MenuCaption.empty() ? d->ActionName : d->MenuCaption;
        QAction* item = parent->addAction(QString::fromStdString(caption));
        // A missing NodeId gives 0, which GetTagByActionName also returns for "not found". Ids
        // need to be unique, as tags_ keeps one action for each.
        const int64_t tag = std::atoll(Attr(child, "NodeId", "0").c_str());
        SetTag(item, tag);
        if (bars_) item->setIcon(bars_->Images().At(d->ImageIndex));
        tags_[tag] = d->ActionName;
        classItems_[d->HandlerClass] = item;
        const std::string actionName = d->ActionName;
        connect(item, &QAction::triggered, this, [this, actionName] { Clicked(actionName); });
    }
}

void TqxMenuController::CreateToolBar() {
    toolItems_.clear();
    QToolBar* bar = bars_ ? bars_->Bar(ui::BarManager::kToolBar) : nullptr;
    if (!bar) return;
    for (QAction* item : bar->actions()) {
        if (item->isSeparator() || TagOf(item) == 1 || item->property("ownAction").toBool()) continue;
        // Tag 2 marks an item named by its tool tip. The tag is overwritten below, so on a rebuild
        // the item is looked up by its text and, failing that, by the tool tip.
        std::string name = TagOf(item) == 2 ? item->toolTip().toStdString() : item->text().toStdString();
        TqxActionDescriptor* d = ActionRepository().GetActionProperties(name);
        if (!d) d = ActionRepository().GetActionProperties(item->toolTip().toStdString());
        if (!d) {
            item->setVisible(false);
            continue;
        }
        SetTag(item, GetTagByActionName(d->ActionName));
        if (TagOf(item) == 0) item->setText(QString::fromStdString(d->ActionName));
        if (bars_ && d->BigImageIndex >= 0) item->setIcon(bars_->LargeImages().At(d->BigImageIndex));
        item->setVisible(true);
        // Without this each rebuild would add another connection, and one click would run the
        // action several times.
        disconnect(item, &QAction::triggered, this, nullptr);
        const std::string actionName = d->ActionName;
        connect(item, &QAction::triggered, this, [this, actionName] { Clicked(actionName); });
        toolItems_[std::to_string(d->ActionId)] = item;
    }
}

void TqxMenuController::Clicked(const std::string& actionName) {
    try {
        ActionController().ExecuteAction(actionName);
    } catch (const EAbort&) {
        // refused: the tip was shown
    }
}

void TqxMenuController::ApplyState(TqxActionClassRef cls) {
    // A class without a callback stays enabled and visible. The third value is not used here.
    bool enabled = true, visible = true, unused = false;
    if (cls && cls->UpdateActionUIStatus) cls->UpdateActionUIStatus(enabled, visible, unused);
    if (auto it = classItems_.find(cls); it != classItems_.end()) {
        it->second->setEnabled(enabled);
        it->second->setVisible(visible);
    }
    if (auto* d = ActionRepository().GetActionProperties(cls))
        if (auto t = toolItems_.find(std::to_string(d->ActionId)); t != toolItems_.end()) {
            t->second->setEnabled(enabled);
            t->second->setVisible(visible);
        }
}

void TqxMenuController::UpdateUIStatus(const std::string& actionName) {
    if (actionName.empty()) {
        Lock lock(bars_);
        for (auto& [cls, item] : classItems_) ApplyState(cls);
        UpdateSubItemStatus();
        return;
    }
    TqxActionDescriptor* d = ActionRepository().GetActionProperties(actionName);
    // An action without a menu item is passed over, even if the tool bar has a button for it.
    if (!d || !classItems_.count(d->HandlerClass)) return;
    ApplyState(d->HandlerClass);
    if (toolItems_.count(std::to_string(d->ActionId))) UpdateSubItemStatus();
}

void TqxMenuController::UpdateSubItemStatus() {
    if (!bars_) return;
    Lock lock(bars_);
    const QList<QAction*> items = bars_->MainMenu()->actions();
    // Starts at 1, leaving alone the first entry that CreateMenu keeps in front.
    for (int i = 1; i < items.size(); ++i)
        if (QMenu* m = items[i]->menu()) {
            // Nested sub-menus first, so that their own visibility counts.
            std::function<bool(QMenu*)> walk = [&](QMenu* menu) {
                // The loop does not stop at the first shown item, because each nested sub-menu
                // must have its visibility set. A menu whose only sub-menu has two hidden items is
                // hidden with it, and both return once an item shows.
                bool any = false;
                for (QAction* a : menu->actions()) {
                    if (a->isSeparator()) continue;
                    if (a->menu()) {
                        const bool shown = walk(a->menu());
                        a->setVisible(shown);
                        any = any || shown;
                    } else if (a->isVisible()) {
                        any = true;
                    }
                }
                return any;
            };
            items[i]->setVisible(walk(m));
        }
}

std::string TqxMenuController::GetActionNameByTag(int64_t tag) const {
    auto it = tags_.find(tag);
    return it == tags_.end() ? std::string() : it->second;
}

int64_t TqxMenuController::GetTagByActionName(const std::string& name) const {
    const QString n = QString::fromStdString(name);
    for (auto& [tag, action] : tags_)
        if (QString::fromStdString(action).compare(n, Qt::CaseInsensitive) == 0) return tag;
    return 0;
}

QAction* TqxMenuController::GetUIItem(TqxActionClassRef cls) const {
    auto it = classItems_.find(cls);
    return it == classItems_.end() ? nullptr : it->second;
}

TqxMenuController& MenuController() {
    // The controller is made anew when the framework has another host. The host's BarManager is
    // read only at that moment, so it must be set before the first call.
    static TqxClientModuleManager* host = nullptr;
    static TqxMenuController* controller = nullptr;
    if (host != &Framework().Host()) {
        host = &Framework().Host();
        controller = new TqxMenuController(host->BarManager);
    }
    return *controller;
}

}  // namespace qx
