#include "fuActionForm.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "qxActionController.h"
#include "qxBars.h"
#include "qxClientUtils.h"
#include "qxFormActions.h"
#include "qxFramework.h"
#include "qxKeysAhead.h"
#include "kzKeyValueEdit.h"

namespace qx {

namespace {
int g_screenWidth = 0;

QIcon Image(TqxActionHandler* h, int index) {
    if (!h || index < 0) return {};
    IqxClientHost* host = h->GetAppHost();
    ui::ImageList* images = host ? host->GetSmallImageList() : nullptr;
    return images ? images->At(index) : QIcon();
}

// Shown in the window: on a widget of it other than the window itself (a tool
// button, a menu of its tool bar).
bool ShownIn(QAction* a, QWidget* form) {
    for (QObject* o : a->associatedObjects()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w != form && (w->isVisibleTo(form) || qobject_cast<QMenu*>(w))) return true;
    }
    return false;
}
}  // namespace

void SetAssumedScreenWidth(int width) { g_screenWidth = width; }

int AssumedScreenWidth() {
    if (g_screenWidth > 0) return g_screenWidth;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

void RunGuarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        if (!IsSilentAbort(e)) TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
    }
}

TqxActionForm::TqxActionForm(TqxActionHandler* owner, QWidget* parent) : TqxActionFormBase(owner, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bdcAction_ = new QWidget(this);
    bdcAction_->setObjectName("bdcAction");
    auto* dock = new QVBoxLayout(bdcAction_);
    dock->setContentsMargins(0, 0, 0, 0);
    client_ = new QWidget(this);
    client_->setObjectName("pnlClient");
    layout->addWidget(bdcAction_);
    layout->addWidget(client_, 1);
    actExit = NewAction("actExit", "退出", [this] { actExitExecute(); }, QKeySequence("Ctrl+Q"), 28);
    actGridColumnCustomize =
        NewAction("actGridColumnCustomize", "列配置", [this] { actGridColumnCustomizeExecute(); }, {}, 193);
    actQuickExport = NewAction("actQuickExport", "生成电子表格", [this] { actQuickExportExecute(); }, {}, 55);
    commandMenu_ = new TqxCommandMenu(*this);
    actCommandMenu = commandMenu_->Key();
    // The window's own commands as a key gives them; a list entry of the tool bar as clicked.
    commandMenu_->Run = [this](QAction* command) {
        if (std::find(actions_.begin(), actions_.end(), command) != actions_.end())
            ExecuteUserCommand(command);
        else
            command->trigger();
    };
    commandMenu_->BeforeShow = [this] { RunGuarded([this] { UpdateActions(); }); };
    commandMenu_->OtherCommands = [this] {
        std::vector<QAction*> shown;
        for (QAction* a : actions_)
            if (ShownIn(a, this)) shown.push_back(a);
        return shown;
    };
    // Enabled states follow the data while the window is shown.
    updateTimer_ = new QTimer(this);
    updateTimer_->setInterval(250);
    connect(updateTimer_, &QTimer::timeout, this, [this] {
        if (created_ && isVisible()) RunGuarded([this] { UpdateActions(); });
    });
    updateTimer_->start();
    // Key preview: the form sees keys before its controls.
    qApp->installEventFilter(this);
}

TqxActionForm::~TqxActionForm() {
    qApp->removeEventFilter(this);
    delete actionBar_.data();
}

QAction* TqxActionForm::NewAction(const char* name, const char* caption, std::function<void()> execute,
                                  const QKeySequence& shortcut, int imageIndex) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // Wherever the focus is in the main window while this tab shows (a window
        // in a hidden tab is not visible, its keys are not matched).
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    a->setProperty("imageIndex", imageIndex);
    if (!shortcut.isEmpty())
        a->setToolTip(PlainCommandCaption(a) + QString::fromUtf8("（快捷键 ") + shortcut.toString(QKeySequence::NativeText) +
                      QString::fromUtf8("）"));
    actions_.push_back(a);
    handlers_.push_back(std::move(execute));
    connect(a, &QAction::triggered, this, [this, a] { ExecuteUserCommand(a); });
    return a;
}

void TqxActionForm::FormCreate() {
    SetActionObject(GetActionObject());
    if (AssumedScreenWidth() < 1024) ShrinkEditors();
    for (QAction* a : actions_) a->setIcon(Image(GetActionObject(), a->property("imageIndex").toInt()));
    InitActions();
    AfterFormCreate();
    created_ = true;
    RefreshCommandHints();
}

void TqxActionForm::SetActionObject(TqxActionHandler* handler) {
    TqxActionFormBase::SetActionObject(handler);
    if (handler) SetBarManager(handler->GetBarManager());
}

TqxLookAndFeelKind TqxActionForm::GetUIStyle() {
    auto* f = dynamic_cast<TqxFormAction*>(GetActionObject());
    return f ? f->UIStyle() : uiStyle_;
}

void TqxActionForm::GetActionCaption(std::string& caption) {
    caption = GetActionObject() ? GetActionObject()->GetActionName() : std::string();
}

void TqxActionForm::SetToolBarCursor(Qt::CursorShape cursor) {
    if (actionBar_) actionBar_->setCursor(cursor);
}

void TqxActionForm::ShrinkEditors() {
    for (QWidget* w : findChildren<QWidget*>()) {
        const bool editor = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                            qobject_cast<QComboBox*>(w);
        if (!editor || w->property("tag").toInt() == 1) continue;
        // An editor inside a combo box or spin box shrinks with its owner.
        if (qobject_cast<QLineEdit*>(w) && (qobject_cast<QComboBox*>(w->parentWidget()) ||
                                            qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
            continue;
        // Editors the layout sizes follow the window; those of a set width shrink.
        if (w->maximumWidth() >= QWIDGETSIZE_MAX) continue;
        const int width = w->width() * 3 / 4;
        w->setMinimumWidth(std::min(w->minimumWidth(), width));
        w->setMaximumWidth(width);
        w->resize(width, w->height());
    }
}

void TqxActionForm::ToolItemToggled(bool* flag, bool checked) {
    if (flag) *flag = checked;
}

QWidget* TqxActionForm::FindLayoutItem(QWidget* control) {
    return control ? GetFormControl(control->objectName().toStdString()) : nullptr;
}

QObject* TqxActionForm::FindAction(const std::string& name) {
    for (QAction* a : actions_)
        if (a->objectName().compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return a;
    return nullptr;
}

void TqxActionForm::InitForm() {
    if (QWidget* f = GetFocusControl()) {
        f->setFocus();
    } else if (!isAncestorOf(QApplication::focusWidget())) {
        // The keys go to this window: its first control that takes Tab.
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
    }
    actQuickExport->setVisible(GetExportGrid() != nullptr);
    UpdateActions();
    RefreshCommandHints();
}

void TqxActionForm::showEvent(QShowEvent* event) {
    TqxActionFormBase::showEvent(event);
    InitForm();
}

std::vector<QWidget*> TqxActionForm::TabRingWithCommands(std::vector<QWidget*> AControls) const {
    for (QWidget* b : TabCommands(actionBar_)) AControls.push_back(b);
    return AControls;
}

bool TqxActionForm::focusNextPrevChild(bool next) {
    return StepFocus(TabRingWithCommands(TabFields(*this)), next) || TqxActionFormBase::focusNextPrevChild(next);
}

void TqxActionForm::CreateToolBar() {
    std::string caption;
    GetActionCaption(caption);
    actionBar_ = new QToolBar(QString::fromStdString(caption), bdcAction_);
    actionBar_->setObjectName("ActionBar");
    actionBar_->setMovable(false);
    actionBar_->setFloatable(false);
    actionBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actionBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    bdcAction_->layout()->addWidget(actionBar_);
    actionBar_->setVisible(true);
    commandMenu_->SetToolBar(actionBar_);
}

bool TqxActionForm::ExecuteAction(QAction* action) {
    if (!action) return false;
    UpdateActions();
    if (!action->isEnabled()) return false;
    bool ran = false;
    RunGuarded([&] {
        if (action != actExit) Framework().CheckConnection();
        for (size_t i = 0; i < actions_.size(); ++i)
            if (actions_[i] == action && handlers_[i]) handlers_[i]();
        ran = true;
    });
    // The window may be gone after exit.
    if (action != actExit) UpdateActions();
    return ran;
}

bool TqxActionForm::ExecuteUserCommand(QAction* action) {
    bool committed = false;
    RunGuarded([&] {
        CommitFocusedEditor(this, action != actExit);
        committed = true;
    });
    return committed && ExecuteAction(action);
}

bool TqxActionForm::CloseQuery() {
    RunGuarded([this] {
        CommitFocusedEditor(this, false);
        // The questions on closing go by the commands' states with it.
        UpdateActions();
    });
    return true;
}

bool TqxActionForm::ExecuteAction(const std::string& name) {
    return ExecuteAction(qobject_cast<QAction*>(FindAction(name)));
}

void TqxActionForm::UpdateActions() {}

void TqxActionForm::actExitExecute() {
    if (TqxActionHandler* h = GetActionObject()) ActionController().CloseAction(h->GetActionName(), true);
}

void TqxActionForm::actGridColumnCustomizeExecute() {
    if (auto* f = dynamic_cast<TqxFormAction*>(GetActionObject())) f->GridCustomize();
}

void TqxActionForm::actQuickExportExecute() {
    if (auto* f = dynamic_cast<TqxFormAction*>(GetActionObject())) f->ExportToExcel();
}

QAction* TqxActionForm::AddButton(QAction* action, bool beginGroup) {
    if (!actionBar_ || !action) return nullptr;
    if (beginGroup && !actionBar_->actions().isEmpty()) actionBar_->addSeparator();
    actionBar_->addAction(action);
    return action;
}

void TqxActionForm::AddButtons(const std::vector<QAction*>& actions, bool beginGroup) {
    for (size_t i = 0; i < actions.size(); ++i) AddButton(actions[i], i == 0 && beginGroup);
}

QAction* TqxActionForm::AddDropDownButton(QAction* action, const std::vector<QAction*>& menuActions,
                                          bool beginGroup) {
    if (!AddButton(action, beginGroup)) return nullptr;
    auto* menu = new QMenu(this);
    for (QAction* a : menuActions) menu->addAction(a);
    if (auto* b = qobject_cast<QToolButton*>(actionBar_->widgetForAction(action))) {
        b->setMenu(menu);
        b->setPopupMode(QToolButton::MenuButtonPopup);
    }
    return action;
}

QAction* TqxActionForm::AddSubItem(const std::string& caption, const std::vector<QAction*>& actions, bool asList) {
    if (!actionBar_) return nullptr;
    auto* menu = new QMenu(QString::fromStdString(caption), this);
    menu->setIcon(Image(GetActionObject(), 104));
    for (QAction* a : actions) {
        if (!asList) {
            menu->addAction(a);
            continue;
        }
        // A list entry keeps its action; a click runs that action.
        QAction* entry = menu->addAction(a->text());
        connect(entry, &QAction::triggered, this, [this, a] { ExecuteUserCommand(a); });
    }
    QAction* item = menu->menuAction();
    // Greyed while none of its commands can run.
    if (!asList) {
        auto follow = [item, actions] {
            item->setEnabled(std::any_of(actions.begin(), actions.end(), [](QAction* a) { return a->isEnabled(); }));
        };
        for (QAction* a : actions) connect(a, &QAction::enabledChanged, item, follow);
        follow();
    }
    actionBar_->addAction(item);
    if (auto* b = qobject_cast<QToolButton*>(actionBar_->widgetForAction(item)))
        b->setPopupMode(QToolButton::InstantPopup);
    return item;
}

void TqxActionForm::InitDateEdits(const std::vector<QDateEdit*>& editors) {
    for (QDateEdit* e : editors) {
        if (!e) throw Exception("日期编辑控件没有指定！");
        e->setDisplayFormat("yyyy-MM-dd");
        e->setCalendarPopup(true);
        e->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    }
}

int TqxActionForm::GetLayoutItemCount(const std::string& iniFileName) {
    QSettings ini(QString::fromStdString(iniFileName), QSettings::IniFormat);
    return ini.value("lcBill/ItemCount", 0).toInt() - 1;
}

void TqxActionForm::FormKeyDown(QKeyEvent* key, bool& handled) {
    QWidget* active = QApplication::focusWidget();
    // A command's key a dialog held and keys in again reaches the control as a key
    // (no shortcut saw it typed): the command runs here.
    if (TqxKeysAhead::IsKeyedAgain(key) && IsCommandKey(*key)) {
        if (QAction* command = CommandOfKey(key)) {
            handled = true;
            ExecuteUserCommand(command);
            return;
        }
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (!active || IsInGrid(active)) return;
        // A command button the keys went to (the tool bar's, one among the fields) is pressed.
        if (IsCommandButton(active)) {
            handled = true;
            static_cast<QAbstractButton*>(active)->click();
            return;
        }
        // A lookup editor (or the one holding the focused text) resolves a changed text first.
        // On to the next control, never onto a button (the next Enter would press it).
        handled = true;
        if (!ResolveLookupOnEnter(active)) return;
        for (int i = 0; i < 200; ++i) {
            focusNextChild();
            QWidget* now = QApplication::focusWidget();
            if (!now || now == active || !IsCommandButton(now)) break;
        }
    } else if (key->key() == Qt::Key_Escape) {
        // An open cell editor takes Esc: the typed value is dropped, the window stays.
        if (IsOpenCell(active)) return;
        handled = true;
        ExecuteUserCommand(actExit);
    }
}

QAction* TqxActionForm::CommandOfKey(const QKeyEvent* key) {
    QAction* found = qx::CommandOfKey(*key, actions_);
    if (!found) return nullptr;
    RunGuarded([this] { UpdateActions(); });
    return found->isEnabled() ? found : nullptr;
}

bool TqxActionForm::eventFilter(QObject* watched, QEvent* event) {
    if (created_ && event->type() == QEvent::ShortcutOverride && ShortcutsOverEditors()) {
        // An editor's own meaning of a key (Ctrl+A selects its text) gives way
        // to the window's command of that key while the command can run.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w == QApplication::focusWidget() && isAncestorOf(w) && isVisible() &&
            CommandOfKey(static_cast<QKeyEvent*>(event))) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (!created_ || event->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Only the first delivery, to the active control of this window (a key keyed in
    // again may come before the window is active again: to its focused control).
    const bool first = w && (w == QApplication::focusWidget() ||
                             (TqxKeysAhead::IsKeyedAgain(event) && w == w->window()->focusWidget()));
    if (!first || !isAncestorOf(w) || !isVisible()) return false;
    bool handled = false;
    FormKeyDown(static_cast<QKeyEvent*>(event), handled);
    return handled;
}

}  // namespace qx
