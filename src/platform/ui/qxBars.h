// Bars of a main window the way the client's code addresses them: the bar
// manager names the menu bar "barMainMenu" and each tool bar by its object name,
// holds the small and large image lists, and locks updates while bars are
// rebuilt; the page control is a tab widget whose tabs take images by index,
// and Ctrl+PgUp and Ctrl+PgDn move to the tab before or after, round the tabs,
// wherever the focus is in its window (a grid or an editor of a tab too).
// Neither owns the main window. GUI thread only.
#pragma once
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QStringList>
#include <QMenuBar>
#include <QString>
#include <QTabWidget>
#include <QToolBar>

namespace qx::ui {

// Images by index; an index outside the list answers an empty icon.
class ImageList {
public:
    int Add(const QIcon& icon) {
        icons_.append(icon);
        return static_cast<int>(icons_.size()) - 1;
    }
    // The image at index (the places before it left empty where there are none).
    void Set(int index, const QIcon& icon) {
        if (index < 0) return;
        while (icons_.size() <= index) icons_.append(QIcon());
        icons_[index] = icon;
    }
    QIcon At(int index) const { return index >= 0 && index < icons_.size() ? icons_[index] : QIcon(); }
    int Count() const { return static_cast<int>(icons_.size()); }
    void Clear() { icons_.clear(); }

private:
    QList<QIcon> icons_;
};

class BarManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMainMenu = "barMainMenu";
    static constexpr const char* kToolBar = "barToolBar";

    explicit BarManager(QMainWindow* window);
    QMainWindow* Window() const { return window_; }
    QMenuBar* MainMenu() const;
    // The tool bar of that object name (letter case ignored), or null.
    QToolBar* Bar(const QString& name) const;
    // The tool bars in the order they were added.
    QList<QToolBar*> Bars() const;
    // Adds a tool bar named name with the caption shown to the user.
    QToolBar* AddBar(const QString& name, const QString& caption);

    // Nested: the window repaints when the last lock goes.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return locks_ > 0; }

    ImageList& Images() { return images_; }
    ImageList& LargeImages() { return largeImages_; }

private:
    QMainWindow* window_;
    QList<QToolBar*> bars_;
    int locks_ = 0;
    ImageList images_, largeImages_;
};

// A list of texts shown as checkable entries of a menu ("窗口列表"): one entry
// selected at a time; a click selects and reports the entry.
class BarListItem : public QObject {
    Q_OBJECT
public:
    BarListItem(QMenu* menu, QObject* parent = nullptr);
    QMenu* Menu() const { return menu_; }
    QStringList Items() const { return items_; }
    void SetItems(const QStringList& items);
    void Add(const QString& text);
    void Delete(int index);
    void Clear() { SetItems({}); }
    int Count() const { return static_cast<int>(items_.size()); }
    int ItemIndex() const { return index_; }
    void SetItemIndex(int index);
    QString SelectedText() const { return index_ >= 0 && index_ < items_.size() ? items_[index_] : QString(); }
    // Clicks an entry as the user does.
    void Click(int index);

signals:
    void Clicked();

private:
    void Rebuild();
    QMenu* menu_;
    QStringList items_;
    int index_ = -1;
};

class PageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);
    // Ctrl+PgUp and Ctrl+PgDn (on the page control, for its whole window).
    QAction* PriorTabKey() const { return priorTab_; }
    QAction* NextTabKey() const { return nextTab_; }
    // The enabled tab AStep (-1, 1) from the current one, round the tabs.
    void StepTab(int AStep);
    // The list tabs take their images from; null for none (not owned).
    void SetImages(const ImageList* images) { images_ = images; }
    const ImageList* Images() const { return images_; }
    void SetTabImageIndex(int tab, int imageIndex);

private:
    const ImageList* images_ = nullptr;
    QAction *priorTab_, *nextTab_;
};

}  // namespace qx::ui
