/*
 * Builds and runs the client's main window: tabbed pages with a fixed first guide page, menus,
 * toolbar, status bar, a side panel of figures and a chart. The constructor creates the parts in
 * dependency order; the first show loads the configuration and applies style and layout. After
 * that, custom window messages rebuild the menu, refresh the status bar or start a single-shot
 * timer that fetches new figures. Rights and ClientConfig decide what is visible, and the user's
 * clicks write back into ClientConfig. Functions are opened by caption through ActionController,
 * which also holds the window list.
 */
#include "fMain.h"

#include "qxClient.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QValueAxis>

#include "duMain.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxActions.h"
#include "qxClient.h"
#include "qxClientAppInit.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientPaths.h"
#include "qxClientUtils.h"
#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxMenuController.h"
#include "qxServerWait.h"
#include "qxUtils.h"
#include "qxVersions.h"
#include "qxWarnAction.h"

namespace qx {

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Margins of the picture panels on a wide screen.
constexpr int kPictureLeft = 80, kPictureTop = 60;

// A picture of the navigator: a coloured tile with the first character of the caption.
QIcon Tile(const QString& caption, const QColor& color) {
    // The canvas is 48 x 48 and transparent; the tile leaves 2 pixels free on each side, so its
    // antialiased outline is not cut off.
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(color.darker(130));
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
    QFont f(ClientFontFamily(U("宋体")));
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, caption.left(1));
    return QIcon(pix);
}

// Images 2 (nothing to warn) and 21 (warning) of the tip panel.
QIcon TipImage(int index) {
    QPixmap pix(14, 14);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // Only 21 gives the red disc with an exclamation mark; any other index gives the plain green
    // one.
    const bool warn = index == 21;
    p.setBrush(warn ? QColor(0xd9, 0x3a, 0x2b) : QColor(0x3a, 0xa6, 0x4b));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 12, 12);
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, warn ? "!" : "");
    return QIcon(pix);
}

// Profile and user names are later put into these labels. With PlainText they appear literally; by
// default QLabel guesses the format and would render a value that looks like tags as rich text.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

// ---- tip items and groups ----

TqxTipItem::TqxTipItem(QWidget* parent) : QPushButton(parent) {
    // The button is dressed as a link. Without focus it stays out of the Tab order and never keeps
    // a focus frame after a click.
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    SetLook(lfTipItem2);
}

// Remembers the look and replaces the whole style sheet, so nothing of the former look remains.
// lfHotTrack2 is bold red; any other value is blue and underlined under the mouse.
void TqxTipItem::SetLook(Look look) {
    look_ = look;
    setStyleSheet(look == lfHotTrack2 ? "QPushButton{color:#c0281c;font-weight:bold;border:none;text-align:left;}"
                                      : "QPushButton{color:#1a56a8;border:none;text-align:left;}"
                                        "QPushButton:hover{text-decoration:underline;}");
}

void TqxTipItem::SetImageIndex(int index) {
    image_ = index;
    setIcon(TipImage(index));
}

TqxTipGroup::TqxTipGroup(const QString& caption, bool topLevel, QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, topLevel ? 4 : 2, 0, 0);
    v->setSpacing(2);
    // The header row must stay the first item of the outer layout, because AddHeaderButton fetches
    // it as item 0 and casts it. The stretch at its end pushes buttons added later to the right
    // edge.
    auto* head = new QHBoxLayout();
    header_ = new QToolButton(this);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::DownArrow);
    header_->setAutoRaise(true);
    header_->setText(caption);
    QFont f = header_->font();
    f.setBold(true);
    if (topLevel) f.setPointSize(f.pointSize() + 1);
    header_->setFont(f);
    if (topLevel) header_->setStyleSheet("QToolButton{color:#1f4e9a;}");
    head->addWidget(header_);
    head->addStretch();
    v->addLayout(head);
    content_ = new QWidget(this);
    auto* cv = new QVBoxLayout(content_);
    cv->setContentsMargins(topLevel ? 14 : 10, 0, 4, 2);
    cv->setSpacing(1);
    v->addWidget(content_);
    // A subgroup gets no arrow and no click handler, so the user cannot fold it; only a call of
    // SetExpanded can.
    if (!topLevel) {
        header_->setArrowType(Qt::NoArrow);
        header_->setEnabled(true);
    } else {
        connect(header_, &QToolButton::clicked, this, [this] { SetExpanded(!expanded_); });
    }
}

void TqxTipGroup::SetCaption(const QString& caption) { header_->setText(caption); }
QString TqxTipGroup::Caption() const { return header_->text(); }

// The content's visibility is set even if the state stays the same, but ExpandedChanged is emitted
// only on a real change. The arrow turns only where there is one, so a subgroup keeps its bare
// header.
void TqxTipGroup::SetExpanded(bool on) {
    const bool changed = on != expanded_;
    expanded_ = on;
    content_->setVisible(on);
    if (header_->arrowType() != Qt::NoArrow) header_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    if (changed) emit ExpandedChanged(on);
}

// The group owns the new button; the caller connects its click.
QToolButton* TqxTipGroup::AddHeaderButton(const QString& text) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setAutoRaise(true);
    b->setStyleSheet("QToolButton{color:#666;}");
    b->setCursor(Qt::PointingHandCursor);
    static_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout())->addWidget(b);
    return b;
}

// ---- main window ----

TfmMain::TfmMain(TdmMain& dmMain, QWidget* parent) : QMainWindow(parent), dm(dmMain) {
    setObjectName("fmMain");
    setWindowTitle(U("主窗口"));
    setMinimumSize(640, 480);
    // Closing merely hides the window. Its owner deletes it, so Qt must not do so as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
    bmMain = new ui::BarManager(this);
    // The order counts: CreateBars puts these actions into the menu and the toolbar, and
    // CreateWizard adds the first page to pcMain, so both the actions and pcMain must exist by
    // then.
    CreateActions();
    pcMain = new ui::PageControl(this);
    pcMain->setObjectName("pcMain");
    pcMain->setFocusPolicy(Qt::NoFocus);
    pcMain->tabBar()->setMovable(true);
    pcMain->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    pcMain->setStyleSheet("QTabBar::tab{min-width:120px;} QTabBar::tab:selected{font-weight:bold;}");
    setCentralWidget(pcMain);
    CreateBars();
    CreateWizard();
    // FormCreate
    UpdateCaption();
    // The module host receives the bar manager and the page control once both are set up; the
    // destructor takes them back.
    dm.pcmmMain.BarManager = bmMain;
    dm.pcmmMain.PageControl = pcMain;
    askBeforeExit_ = true;
    bsNetStatus->setStyleSheet({});
    connect(pcMain->tabBar(), &QTabBar::tabMoved, this, &TfmMain::OnTabMoved);
    // Index 0 is the guide page, which has no function to close. A double click beside the tabs
    // reports -1 and is ignored by the same test.
    connect(pcMain->tabBar(), &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (index > 0) CloseActive();
    });
    connect(pcMain->tabBar(), &QTabBar::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupClose->popup(pcMain->tabBar()->mapToGlobal(at)); });
    connect(pcMain, &QTabWidget::currentChanged, this, [this] { UpdateActionStates(); });
    // The close commands are also re-evaluated every 300 ms, since the number of open functions
    // can change without a change of the current tab, for example when a background window closes.
    connect(&updateTimer_, &QTimer::timeout, this, &TfmMain::UpdateActionStates);
    updateTimer_.start(300);
    // One start gives one refresh. If a condition in the handler fails, the timer is not started
    // again there; the next WM_REFRESHTIPS or login does that.
    tipsTimer_.setSingleShot(true);
    connect(&tipsTimer_, &QTimer::timeout, this, [this] {
        // Timer-driven: not while the server does not answer, and each call waits a short while;
        // a command's call waiting beside the screen goes first.
        if (!ClientLoggedIn() || !WarnControllerExists() || !Framework().ServerAnswers()) return;
        // A waiting command postpones the refresh by 500 ms. On that next run the login and server
        // conditions above are tested again.
        if (TqxServerWait::Waiting()) {
            tipsTimer_.start(500);
            return;
        }
        remoting::AnswerWaitLimit shortly{std::chrono::seconds(5)};
        WarnController().RefreshAll();
    });
    setWindowState(Qt::WindowMaximized);
}

TfmMain::~TfmMain() {
    updateTimer_.stop();
    // The framework may already be gone when the window dies. Only links that still point to this
    // window are cut, so a different main window, host or window list stays registered.
    if (TqxFramework::HasInstance()) {
        if (Framework().MainWindow() == this) Framework().SetMainWindow(nullptr);
        if (&Framework().Host() == &dm.pcmmMain && ActionController().GetWindowList() == biWindowList)
            ActionController().SetWindowList(nullptr);
    }
    // dm is held by reference and must outlive the window. bmMain and pcMain are child objects
    // deleted right after this body, so the module host's pointers to them have to be cleared
    // first.
    dm.pcmmMain.BarManager = nullptr;
    dm.pcmmMain.PageControl = nullptr;
}

void TfmMain::CreateActions() {
    auto make = [this](const char* name, const char* caption) {
        auto* a = new QAction(U(caption), this);
        a->setObjectName(name);
        return a;
    };
    actWizard = make("actWizard", "业务向导");
    actHomePage = make("actHomePage", "访问主页");
    actQueryTicketTime = make("actQueryTicketTime", "查询用时: 0 秒");
    actQueryTicketTime->setVisible(false);
    actCloseThis = make("actCloseThis", "关闭当前窗体");
    actCloseOther = make("actCloseOther", "关闭其它所有窗体");
    actCloseAll = make("actCloseAll", "关闭所有窗体");
    actHelp = make("actHelp", "帮助");
    actHelp->setShortcut(QKeySequence(Qt::Key_F1));
    actLogout = make("actLogout", "注销用户");
    actLogout->setShortcut(QKeySequence("Ctrl+L"));
    actLogout->setToolTip(U("注销用户 (Ctrl+L)"));
    actExit = make("actExitSystem", "退出系统");
    actBack = make("actBack", "后退");
    actForward = make("actForward", "前进");
    for (QAction* a : {actWizard, actHomePage, actHelp, actLogout, actExit}) a->setProperty("ownAction", true);
    connect(actWizard, &QAction::triggered, this, [this] { pcMain->setCurrentIndex(0); });
    connect(actHomePage, &QAction::triggered, this, &TfmMain::OpenHomePage);
    connect(actCloseThis, &QAction::triggered, this, &TfmMain::CloseActive);
    connect(actCloseOther, &QAction::triggered, this, [this] { CloseEntries(true); });
    connect(actCloseAll, &QAction::triggered, this, [this] { CloseEntries(false); });
    connect(actHelp, &QAction::triggered, this, &TfmMain::ShowHelp);
    connect(actLogout, &QAction::triggered, this, &TfmMain::Logout);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    // A shortcut works only while its action belongs to a visible widget. Adding both actions to
    // the window itself keeps F1 and Ctrl+L working even when the toolbar is hidden.
    addAction(actHelp);
    addAction(actLogout);
    PopupClose = new QMenu(this);
    PopupClose->setObjectName("PopupClose");
    // The popup entries are separate actions with their own captions that trigger the shared ones,
    // so each close command has a single handler.
    PopupClose->addAction(U("关闭当前窗口"), actCloseThis, &QAction::trigger);
    PopupClose->addAction(U("关闭其它所有窗口"), actCloseOther, &QAction::trigger);
    PopupClose->addAction(U("关闭所有窗口"), actCloseAll, &QAction::trigger);
}

void TfmMain::CreateBars() {
    QMenuBar* menu = bmMain->MainMenu();
    menu->setObjectName(ui::BarManager::kMainMenu);
    menu->setAccessibleName(U("主菜单"));
    // The program's own menus carry a tag, so the menu rebuild keeps them. The
    // hidden system menu takes no access key: Alt+S opens the shown 系统管理
    // (a menu bar shares one letter between its menus, hidden ones too).
    dxBarSubItem7 = menu->addMenu(U("系统管理"));
    dxBarSubItem7->menuAction()->setProperty("tag", 1);
    dxBarSubItem7->menuAction()->setVisible(false);
    dxBarSubItem7->addAction(U("菜单构建"), this, [this] { OpenAction(U("菜单构建")); });
    dxBarSubItem7->addAction(U("关于(&A)"));
    dxBarSubItem7->addAction(U("退出(&X)"), this, &QWidget::close);
    dsbWindow = menu->addMenu(U("窗口(&W)"));
    dsbWindow->menuAction()->setProperty("tag", 2);
    biStyle = dsbWindow->addMenu(U("界面风格"));
    styleGroup = new QActionGroup(this);
    // The position of an entry is its meaning: biStyleClick maps positions 0, 1, 2 to styles 2, 3,
    // 1, and FormShow maps them back. Changing the order here means changing both mappings.
    for (const char* s : {"简洁风格", "Office 2003风格", "传统风格"}) {
        QAction* a = biStyle->addAction(U(s));
        a->setCheckable(true);
        styleGroup->addAction(a);
    }
    connect(styleGroup, &QActionGroup::triggered, this,
            [this](QAction* a) { biStyleClick(static_cast<int>(styleGroup->actions().indexOf(a))); });
    dsbWindow->addAction(U("业务向导"), actWizard, &QAction::trigger);
    dsbWindow->addSeparator();
    dsbWindow->addAction(U("上一窗口"), this, [this] {
        // Stepping back may reach the guide page at index 0, whereas the close entry below needs
        // an index above 0.
        if (pcMain->currentIndex() > 0) pcMain->setCurrentIndex(pcMain->currentIndex() - 1);
    });
    dsbWindow->addAction(U("下一窗口"), this, [this] {
        if (pcMain->currentIndex() < pcMain->count() - 1) pcMain->setCurrentIndex(pcMain->currentIndex() + 1);
    });
    dsbWindow->addAction(U("关闭当前窗口"), this, [this] {
        if (pcMain->currentIndex() > 0) CloseActive();
    });
    dsbWindow->addAction(U("关闭全部窗口"), this, [] { ActionController().CloseAll(); });
    dsbWindow->addSeparator();
    QMenu* list = dsbWindow->addMenu(U("窗口列表"));
    // FormShow hands this list to the action controller if that has none yet. CloseEntries and
    // UpdateActionStates then read it back through GetWindowList rather than using the member
    // directly.
    biWindowList = new ui::BarListItem(list, this);

    barToolBar = bmMain->AddBar(ui::BarManager::kToolBar, U("工具栏"));
    barToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    barToolBar->setIconSize(QSize(24, 24));
    actWizard->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    actHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    actLogout->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    actHomePage->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    actExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    barToolBar->addAction(actWizard);
    barToolBar->addSeparator();
    barToolBar->addAction(actHelp);
    barToolBar->addAction(actLogout);
    barToolBar->addSeparator();
    barToolBar->addAction(actHomePage);
    barToolBar->addAction(actExit);

    QStatusBar* sb = statusBar();
    sb->setWindowTitle(U("状态栏"));
    auto label = [sb](const char* name, const char* text, int width) {
        QLabel* l = PlainLabel(U(text), sb);
        l->setObjectName(name);
        if (width) l->setMinimumWidth(width);
        sb->addWidget(l);
        return l;
    };
    dxbsServer = label("dxbsServer", "服务器：", 0);
    bsProfileName = label("bsProfileName", "当前账套：", 150);
    bsNetStatus = label("bsNetStatus", "", 0);
    bsNetStatus->setFrameShape(QFrame::Panel);
    bsNetStatus->setFrameShadow(QFrame::Sunken);
    bsLoginUser = label("bsLoginUser", "登录用户：", 150);
    bsLoginTime = label("bsLoginTime", "登录时间：", 200);
    auto* tipBox = new QWidget(sb);
    tipBox->setObjectName("rbTipGroupVisible");
    auto* th = new QHBoxLayout(tipBox);
    th->setContentsMargins(0, 0, 0, 0);
    th->addWidget(PlainLabel(U("提醒面板："), tipBox));
    rbTipOpen = new QRadioButton(U("开启"), tipBox);
    rbTipClose = new QRadioButton(U("关闭"), tipBox);
    th->addWidget(rbTipOpen);
    th->addWidget(rbTipClose);
    sb->addWidget(tipBox);
    // Connected to clicked, not toggled: RefreshTips sets the radio buttons from the
    // configuration, and that must not count as a choice of the user. lcTip is created later, in
    // CreateWizard, which is fine because the handler runs only after a click.
    auto apply = [this] {
        ClientConfig().ShowTipPannel = rbTipOpen->isChecked();
        lcTip->setVisible(rbTipOpen->isChecked());
    };
    connect(rbTipOpen, &QRadioButton::clicked, this, apply);
    connect(rbTipClose, &QRadioButton::clicked, this, apply);
    lblQueryTimeTicked = PlainLabel(actQueryTicketTime->text(), sb);
    lblQueryTimeTicked->setObjectName("lblQueryTimeTicked");
    lblQueryTimeTicked->setMinimumWidth(300);
    lblQueryTimeTicked->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sb->addPermanentWidget(lblQueryTimeTicked);
    // The label mirrors the action: whoever changes the action's text or visibility changes the
    // status bar too, so the event handler only touches the action.
    connect(actQueryTicketTime, &QAction::changed, this, [this] {
        lblQueryTimeTicked->setText(actQueryTicketTime->text());
        lblQueryTimeTicked->setVisible(actQueryTicketTime->isVisible());
    });
    // The action was hidden before the connection above existed, so no signal hides the label; its
    // starting state is set by hand.
    lblQueryTimeTicked->setVisible(false);
}

// Builds one page of picture buttons. The caption becomes the object name, which CreateWizard
// later shows as the heading. Each button stores its function in the property actionName, which
// ApplyRights reads to decide on its visibility. The page has no parent until the caller adds it
// to the stack.
QWidget* TfmMain::CreateNavigatorPage(const QString& caption, const QStringList& pictures) {
    auto* page = new QWidget();
    page->setObjectName(caption);
    auto* grid = new QGridLayout(page);
    grid->setSpacing(18);
    grid->setContentsMargins(kPictureLeft, kPictureTop, kPictureLeft, kPictureTop);
    static const QColor colors[] = {QColor(0x2e, 0x7d, 0xd1), QColor(0x3a, 0xa6, 0x4b), QColor(0xe0, 0x8a, 0x1e),
                                    QColor(0x8e, 0x44, 0xad), QColor(0xc0, 0x39, 0x2b), QColor(0x16, 0xa0, 0x85)};
    int i = 0;
    for (const QString& p : pictures) {
        auto* b = new QToolButton(page);
        b->setObjectName(p);
        b->setText(p);
        b->setIcon(Tile(p, colors[i % 6]));
        b->setIconSize(QSize(48, 48));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setMinimumWidth(96);
        b->setContextMenuPolicy(Qt::NoContextMenu);
        // Pictures name the bill type; the functions of 采购入库单 and 销售出库单 are 采购单 and 销售单.
        const QString action = p == U("采购入库单") ? U("采购单") : p == U("销售出库单") ? U("销售单") : p;
        b->setProperty("actionName", action);
        connect(b, &QToolButton::clicked, this, [this, action] { OpenAction(action); });
        // Four pictures make a row: i = 5 lands in row 1, column 1 and takes the sixth colour; a
        // seventh picture would start the colours again.
        grid->addWidget(b, i / 4, i % 4, Qt::AlignLeft | Qt::AlignTop);
        ++i;
    }
    // An empty extra row and the fifth column take up the spare space, so the pictures stay
    // together at the top left.
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(4, 1);
    return page;
}

void TfmMain::CreateWizard() {
    // This page must be the first tab. Index 0 is treated as the guide everywhere: actWizard jumps
    // to it, the close handlers spare it, and OnTabMoved puts it back when it is moved.
    cxTabSheet1 = new QWidget();
    cxTabSheet1->setObjectName("cxTabSheet1");
    pcMain->addTab(cxTabSheet1, U("业务向导"));
    auto* h = new QHBoxLayout(cxTabSheet1);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    nbNavigator = new QToolBox(cxTabSheet1);
    nbNavigator->setObjectName("nbNavigator");
    nbNavigator->setFixedWidth(200);
    nbNavigator->setVisible(false);
    struct Group {
        const char* caption;
        QStringList items;
    };
    // The groups must keep the same order and number as the pages added to pgNavigator below,
    // because the two are linked by index alone. An item's text is also the name of its function:
    // OpenAction and ApplyRights use it directly, so rewording an item changes what it opens.
    const std::vector<Group> groups = {
        {"采购管理", {U("采购订单统计"), U("采购统计(按商品)"), U("采购统计(按供应商)"), U("采购退货统计(按商品)"),
                      U("采购退货统计(按供应商)")}},
        {"销售管理", {U("销售订单统计"), U("销售统计(按商品)"), U("销售统计(按客户)"), U("销售统计(按仓库)"),
                      U("销售统计(按单据)"), U("销售退货统计(按商品)"), U("销售退货统计(按客户)"),
                      U("销售优惠统计(按客户)"), U("销售优惠统计(按职员)")}},
        {"库存管理", {U("库存数量查询"), U("库存分布查询"), U("报损单统计"), U("报溢单统计"), U("调拨单统计")}},
        {"财务管理", {U("单位应收应付查询"), U("往来对账(按单据)"), U("往来单位回款统计"), U("职员回款统计"),
                      U("单据结算查询"), U("每日经营状况表"), U("职员创利统计"), U("损益表"), U("资产平衡表"),
                      U("现金银行余额表"), U("费用统计表")}},
        {"系统管理", {}},
    };
    for (const Group& g : groups) {
        auto* list = new QListWidget(nbNavigator);
        list->setFrameShape(QFrame::NoFrame);
        for (const QString& item : g.items) {
            auto* it = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileDialogDetailedView), item, list);
            it->setToolTip(item);
        }
        connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { OpenAction(it->text()); });
        nbNavigator->addItem(list, U(g.caption));
    }
    h->addWidget(nbNavigator);

    auto* centre = new QWidget(cxTabSheet1);
    auto* cv = new QVBoxLayout(centre);
    cv->setContentsMargins(0, 0, 0, 0);
    lbNavigatorHead = PlainLabel({}, centre);
    lbNavigatorHead->setObjectName("lbNavigatorHead");
    lbNavigatorHead->setStyleSheet("QLabel{background:#e8eef8;color:#1f4e9a;font-weight:bold;padding:6px 12px;}");
    cv->addWidget(lbNavigatorHead);
    pgNavigator = new QStackedWidget(centre);
    pgNavigator->setObjectName("pgNavigator");
    pgNavigator->addWidget(CreateNavigatorPage(U("采购管理"), {U("采购入库单"), U("付款单"), U("采购退货单")}));
    pgNavigator->addWidget(CreateNavigatorPage(U("销售管理"), {U("销售出库单"), U("收款单"), U("销售退货单")}));
    pgNavigator->addWidget(CreateNavigatorPage(U("库存管理"), {U("调拨单"), U("拆装单"), U("成本调整单"), U("报损单"),
                                                               U("报溢单"), U("盘点单")}));
    pgNavigator->addWidget(CreateNavigatorPage(U("财务管理"), {U("收款单"), U("付款单"), U("内部转款单"),
                                                               U("其它收入单"), U("一般费用单")}));
    pgNavigator->addWidget(CreateNavigatorPage(U("系统管理"), {U("修改密码"), U("系统配置")}));
    cv->addWidget(pgNavigator, 2);
    // The index runs from the navigator to the picture pages, and a page change then updates the
    // heading from the object name of the page.
    connect(nbNavigator, &QToolBox::currentChanged, pgNavigator, &QStackedWidget::setCurrentIndex);
    connect(pgNavigator, &QStackedWidget::currentChanged, this,
            [this](int i) { lbNavigatorHead->setText(pgNavigator->widget(i)->objectName()); });
    // The first page became current before the connection was made, so its heading has to be set
    // once here.
    lbNavigatorHead->setText(pgNavigator->widget(0)->objectName());

    // The chart group lies below the pictures (it belongs to the tip panel's switches).
    auto* chartGroup = new TqxTipGroup(U("经营数据走势"), true, centre);
    tipGroups_[U("经营数据走势")] = chartGroup;
    chartView = new QChartView(chartGroup->Content());
    chartView->setObjectName("cxGrid1DBChartView1");
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumHeight(260);
    cbDiagram = new QComboBox(chartGroup->Content());
    cbDiagram->addItems({U("折线图"), U("柱形图")});
    auto* tools = new QHBoxLayout();
    tools->addWidget(PlainLabel(U("图表类型："), chartGroup->Content()));
    tools->addWidget(cbDiagram);
    tools->addStretch();
    chartGroup->Content()->layout()->addWidget(chartView);
    static_cast<QVBoxLayout*>(chartGroup->Content()->layout())->addLayout(tools);
    // Connected after the items were added; otherwise adding the first one would change the index
    // from -1 to 0 and draw a chart in the middle of the set-up.
    connect(cbDiagram, &QComboBox::currentIndexChanged, this, [this] { ShowChart(); });
    connect(chartGroup, &TqxTipGroup::ExpandedChanged, this, [](bool on) { ClientConfig().ShowChartGroup = on; });
    cv->addWidget(chartGroup, 3);
    h->addWidget(centre, 1);

    CreateTipPanel();
    h->addWidget(lcTip);
    ShowChart();
}

// The caption is the key in tipGroups_ for good, so it must be unique: a second group of the same
// caption would replace the first in the map. RefreshTips finds a group and its check box by the
// same caption.
TqxTipGroup* TfmMain::AddSubGroup(TqxTipGroup* parent, const QString& caption) {
    auto* g = new TqxTipGroup(caption, false, parent->Content());
    parent->Content()->layout()->addWidget(g);
    tipGroups_[caption] = g;
    return g;
}

// Lays out one line as text, figure, text, for example 采购单待审 0 张; an empty text adds no label. The
// figure starts at "0" and is registered under its name for TipItem. It must stay a direct child
// of its row, because ApplyRights hides the row through the figure's parent.
void TfmMain::AddTipRow(QWidget* group, const QString& before, const std::string& item, const QString& after) {
    auto* row = new QWidget(group);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    if (!before.isEmpty()) h->addWidget(PlainLabel(before, row));
    auto* it = new TqxTipItem(row);
    it->setObjectName(QString::fromStdString(item));
    it->SetCaption("0");
    tipItems_[item] = it;
    h->addWidget(it);
    if (!after.isEmpty()) h->addWidget(PlainLabel(after, row));
    h->addStretch();
    group->layout()->addWidget(row);
}

// Keeps the raw pointer to the setting for as long as the box lives, so value must point into an
// object that outlives the window, as the fields of ClientConfig do here. Only a click of the user
// writes the setting; RefreshTips then shows or hides the group at once.
QCheckBox* TfmMain::AddTipCheck(QWidget* box, const QString& caption, bool* value) {
    auto* c = new QCheckBox(caption, box);
    box->layout()->addWidget(c);
    tipChecks_[caption] = c;
    connect(c, &QCheckBox::clicked, this, [this, value](bool on) {
        *value = on;
        RefreshTips();
    });
    return c;
}

void TfmMain::CreateTipPanel() {
    auto* scroll = new QScrollArea(cxTabSheet1);
    scroll->setObjectName("lcTip");
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(350);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("QScrollArea#lcTip{border-left:1px solid #c8d3e6;}");
    lcTip = scroll;
    auto* body = new QWidget();
    body->setObjectName("lcTipBody");
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(8, 6, 8, 6);
    auto* head = new QHBoxLayout();
    auto* refresh = new QToolButton(body);
    refresh->setObjectName("imgRefreshTips");
    refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refresh->setAutoRaise(true);
    refresh->setToolTip(U("刷新"));
    connect(refresh, &QToolButton::clicked, this, [] { WarnController().RefreshAll(); });
    head->addWidget(refresh);
    QLabel* title = PlainLabel(U("您所关注的事项"), body);
    title->setStyleSheet("QLabel{font-weight:bold;color:#1f4e9a;}");
    head->addWidget(title);
    head->addStretch();
    v->addLayout(head);
    auto& cfg = ClientConfig();

    auto* tips = new TqxTipGroup(U("业务提醒"), true, body);
    tipGroups_[U("业务提醒")] = tips;
    QToolButton* tipSet = tips->AddHeaderButton(U("点击设置提醒项目"));
    tipSelect_ = new QWidget(tips->Content());
    tipSelect_->setObjectName(U("选择提醒事项"));
    tipSelect_->setStyleSheet("QWidget#" + tipSelect_->objectName() + "{background:#f4f7fc;}");
    auto* tsl = new QVBoxLayout(tipSelect_);
    tsl->setContentsMargins(4, 2, 4, 2);
    tipSelect_->setVisible(false);
    tips->Content()->layout()->addWidget(tipSelect_);
    AddTipCheck(tipSelect_, U("会员生日提醒"), &cfg.VIPBirthPrompt);
    AddTipCheck(tipSelect_, U("进销业务提醒"), &cfg.TipInOutBill);
    AddTipCheck(tipSelect_, U("账款提醒"), &cfg.TipAccount);
    auto* close1 = new QToolButton(tipSelect_);
    close1->setText(U("完成"));
    tsl->addWidget(close1);
    connect(close1, &QToolButton::clicked, tipSelect_, &QWidget::hide);
    // isVisible is also false when a parent is hidden. The group is therefore expanded first, so
    // the test tells whether the box itself is open.
    connect(tipSet, &QToolButton::clicked, this, [this, tips] {
        tips->SetExpanded(true);
        tipSelect_->setVisible(!tipSelect_->isVisible());
    });
    // The item names are keys, not mere labels: TipItemPermitted is asked with them and TipItem
    // looks them up. They are therefore not renumbered, and gaps or a mixed order do no harm.
    AddTipRow(AddSubGroup(tips, U("会员生日提醒"))->Content(), {}, "lcTipItem40", {});
    TqxTipGroup* inout = AddSubGroup(tips, U("进销业务提醒"));
    AddTipRow(inout->Content(), U("采购单待审"), "lcTipItem11", U("张"));
    AddTipRow(inout->Content(), U("销售单待审"), "lcTipItem14", U("张"));
    AddTipRow(inout->Content(), U("采购订单未完成"), "lcTipItem17", U("张"));
    AddTipRow(inout->Content(), U("销售订单未完成"), "lcTipItem20", U("张"));
    TqxTipGroup* account = AddSubGroup(tips, U("账款提醒"));
    AddTipRow(account->Content(), U("付款单待审核"), "lcTipItem23", U("张"));
    AddTipRow(account->Content(), U("收款单待审核"), "lcTipItem26", U("张"));
    AddTipRow(account->Content(), U("未结清采购单"), "lcTipItem29", U("张"));
    AddTipRow(account->Content(), U("未结清销售单"), "lcTipItem32", U("张"));
    AddTipRow(account->Content(), U("费用待审"), "lcTipItem35", U("张"));
    AddTipRow(account->Content(), U("收入待审"), "lcTipItem38", U("张"));
    v->addWidget(tips);

    auto* warn = new TqxTipGroup(U("系统报警"), true, body);
    tipGroups_[U("系统报警")] = warn;
    QToolButton* warnSet = warn->AddHeaderButton(U("点击设置报警项目"));
    warnSelect_ = new QWidget(warn->Content());
    warnSelect_->setObjectName(U("选择报警项目"));
    auto* wsl = new QVBoxLayout(warnSelect_);
    wsl->setContentsMargins(4, 2, 4, 2);
    warnSelect_->setVisible(false);
    warn->Content()->layout()->addWidget(warnSelect_);
    AddTipCheck(warnSelect_, U("库存"), &cfg.CanStockWarn);
    AddTipCheck(warnSelect_, U("商品保质期"), &cfg.CanGoodsOverDateWarn);
    AddTipCheck(warnSelect_, U("维修超期"), &cfg.CanCompleteLimitWarn);
    AddTipCheck(warnSelect_, U("本公司应收应付总额"), &cfg.CanCompanyAccountWarn);
    AddTipCheck(warnSelect_, U("往来账超额"), &cfg.CanPartnerAccountWarn);
    AddTipCheck(warnSelect_, U("往来账超期"), &cfg.CanOverLimitDayWarn);
    auto* close2 = new QToolButton(warnSelect_);
    close2->setText(U("完成"));
    wsl->addWidget(close2);
    connect(close2, &QToolButton::clicked, warnSelect_, &QWidget::hide);
    connect(warnSet, &QToolButton::clicked, this, [this, warn] {
        warn->SetExpanded(true);
        warnSelect_->setVisible(!warnSelect_->isVisible());
    });
    AddTipRow(AddSubGroup(warn, U("库存"))->Content(), {}, "lcTipItem42", {});
    AddTipRow(AddSubGroup(warn, U("往来账超额"))->Content(), U("有"), "lcTipItem48", U("个单位超出账款额度"));
    AddTipRow(AddSubGroup(warn, U("往来账超期"))->Content(), U("有"), "lcTipItem44", U("个单位超出账款期限"));
    AddTipRow(AddSubGroup(warn, U("本公司应收应付总额"))->Content(), {}, "lcTipItem49", {});
    AddTipRow(AddSubGroup(warn, U("维修超期"))->Content(), U("有"), "lcTipItem58", U("个维修任务超期"));
    TqxTipGroup* shelf = AddSubGroup(warn, U("商品保质期"));
    AddTipRow(shelf->Content(), U("快到期商品"), "lcTipItem56", U("批"));
    AddTipRow(shelf->Content(), U("已过期商品"), "lcTipItem51", U("批"));
    v->addWidget(warn);

    auto* yesterday = new TqxTipGroup(U("昨日回顾"), true, body);
    tipGroups_[U("昨日回顾")] = yesterday;
    TqxTipGroup* inoutYsd = AddSubGroup(yesterday, U("进销情况"));
    AddTipRow(inoutYsd->Content(), U("销售"), "lcTipItem60", U("张单据"));
    AddTipRow(inoutYsd->Content(), U("采购"), "lcTipItem63", U("张单据"));
    v->addWidget(yesterday);
    v->addStretch();
    // The scroll area takes ownership of body here, after its layout has been filled.
    scroll->setWidget(body);

    // Folding a group by hand is remembered in the configuration. RefreshTips blocks these signals
    // while it restores the states, so restoring writes nothing back.
    connect(tips, &TqxTipGroup::ExpandedChanged, this, [](bool on) { ClientConfig().ShowTipGroup = on; });
    connect(warn, &TqxTipGroup::ExpandedChanged, this, [](bool on) { ClientConfig().ShowWarnGroup = on; });
    connect(yesterday, &TqxTipGroup::ExpandedChanged, this, [](bool on) { ClientConfig().ShowYesterdayGroup = on; });
}

// Gives null for an unknown name; the widgets belong to the window, so callers must not delete
// them.
TqxTipItem* TfmMain::TipItem(const std::string& name) const {
    auto it = tipItems_.find(name);
    return it == tipItems_.end() ? nullptr : it->second;
}

// Looks up by the caption the group was created with. A later SetCaption changes only the header
// text and not this key.
TqxTipGroup* TfmMain::TipGroup(const QString& caption) const {
    auto it = tipGroups_.find(caption);
    return it == tipGroups_.end() ? nullptr : it->second;
}

QCheckBox* TfmMain::TipCheck(const QString& caption) const {
    auto it = tipChecks_.find(caption);
    return it == tipChecks_.end() ? nullptr : it->second;
}

// Joins the client caption, two spaces and the application version, and appends the customised
// version number when there is one. It reads everything afresh, so it can be called again at any
// time.
void TfmMain::UpdateCaption() {
    QString caption = QString::fromStdString(AppVersion().GetClientCaption(false) + "  " +
                                             TqxSysUtils::GetApplicationVersion());
    if (AppVersion().GetIsCustomizeVersion())
        caption += QString::fromUtf8("  (定制版本V%1)").arg(QString::fromStdString(AppVersion().GetCustomizeVersion()));
    setWindowTitle(caption);
}

// Sets every right-dependent part in both directions, shown as well as hidden, because the next
// user of the same window may have more rights or fewer than the last. It must run after each
// login; BuildMenu does this.
void TfmMain::ApplyRights() {
    // The guide offers only what the user may open.
    auto may = [](const QString& action) { return PermitController().CanDoAction(action.toStdString()); };
    for (int p = 0; p < pgNavigator->count(); ++p)
        for (QToolButton* b : pgNavigator->widget(p)->findChildren<QToolButton*>())
            b->setVisible(may(b->property("actionName").toString()));
    for (int g = 0; g < nbNavigator->count(); ++g)
        if (auto* list = qobject_cast<QListWidget*>(nbNavigator->widget(g)))
            for (int i = 0; i < list->count(); ++i) list->item(i)->setHidden(!may(list->item(i)->text()));
    // The panel shows only the figures the user may see.
    for (auto& [name, item] : tipItems_)
        if (QWidget* row = item->parentWidget()) row->setVisible(TipItemPermitted(name));
    // Single rows are settled first, then whole groups: RefreshTips hides a group in which no
    // figure is permitted. The chart is redrawn because the profit series depends on the user too.
    RefreshTips();
    ShowChart();
}

// Adapts the window to the current user: guide and panel first, then the menu through the menu
// controller. The window list entry is made visible after BuildUI, so it is reachable whatever
// state the rebuild leaves it in.
void TfmMain::BuildMenu() {
    ApplyRights();
    MenuController().BuildUI();
    biWindowList->Menu()->menuAction()->setVisible(true);
    QStringList built;
    // An action without the property reads as tag 0. So the log names the visible menus built for
    // the user and leaves out the window's own two, which carry tags 1 and 2.
    for (QAction* a : bmMain->MainMenu()->actions())
        if (a->menu() && a->property("tag").toLongLong() == 0 && a->isVisible()) built << a->text();
    ClientLog("菜单：" + (built.isEmpty() ? std::string("（无）") : built.join(QString::fromUtf8("、")).toStdString()));
}

// Profile, user and server come from the login context, but the time is the local clock at the
// moment of this call.
void TfmMain::UpdateStatusBar() {
    const TqxLoginContext& c = LoginInfo();
    bsProfileName->setText(QString::fromStdString("账套：" + c.ProfileName));
    bsLoginUser->setText(QString::fromStdString("登录人员：" + c.UserName));
    bsLoginTime->setText(U("登录时间：") + QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"));
    dxbsServer->setText(QString::fromUtf8("服务器：%1:%2(%3)").arg(QString::fromStdString(c.Server)).arg(c.Port).arg("TCP"));
}

// Brings the side panel into line with configuration, loaded modules and rights. It fetches no
// figures; WarnController does that. It can run any number of times, as each call sets all states
// anew. The two top groups for reminders and warnings are never hidden here, so their settings
// buttons stay reachable even when every subgroup is switched off.
void TfmMain::RefreshTips() {
    auto& cfg = ClientConfig();
    lcTip->setUpdatesEnabled(false);
    const bool retail = ModuleManager().RetailLoaded(), repair = ModuleManager().RepairLoaded();
    // The helper show below hides the box of a group that has no permitted figure. All boxes are
    // therefore made visible again first, or one hidden for an earlier user would stay hidden for
    // the next.
    for (const char* c : {"进销业务提醒", "账款提醒", "库存", "本公司应收应付总额", "往来账超额", "往来账超期"})
        TipCheck(U(c))->setVisible(true);
    TipCheck(U("会员生日提醒"))->setVisible(retail);
    TipCheck(U("维修超期"))->setVisible(repair);
    TipCheck(U("商品保质期"))->setVisible(true);
    rbTipOpen->setChecked(cfg.ShowTipPannel);
    rbTipClose->setChecked(!cfg.ShowTipPannel);
    lcTip->setVisible(cfg.ShowTipPannel);
    // Without the blockers SetExpanded would emit ExpandedChanged and the handlers would write to
    // the configuration while it is being read. They last until the end of the method.
    const QSignalBlocker b1(TipGroup(U("业务提醒"))), b2(TipGroup(U("系统报警"))), b3(TipGroup(U("昨日回顾"))),
        b4(TipGroup(U("经营数据走势")));
    TipGroup(U("业务提醒"))->SetExpanded(cfg.ShowTipGroup);
    TipGroup(U("系统报警"))->SetExpanded(cfg.ShowWarnGroup);
    TipGroup(U("昨日回顾"))->SetExpanded(cfg.ShowYesterdayGroup);
    TipGroup(U("经营数据走势"))->SetExpanded(cfg.ShowChartGroup);
    // setChecked emits no clicked signal, so the handlers of AddTipCheck do not run and cannot
    // call back into this method.
    TipCheck(U("会员生日提醒"))->setChecked(cfg.GetVIPBirthPrompt());
    TipCheck(U("进销业务提醒"))->setChecked(cfg.TipInOutBill);
    TipCheck(U("账款提醒"))->setChecked(cfg.TipAccount);
    TipCheck(U("库存"))->setChecked(cfg.CanStockWarn);
    TipCheck(U("商品保质期"))->setChecked(cfg.GetCanGoodsOverDateWarn());
    TipCheck(U("维修超期"))->setChecked(cfg.GetCanCompleteLimitWarn());
    TipCheck(U("本公司应收应付总额"))->setChecked(cfg.CanCompanyAccountWarn);
    TipCheck(U("往来账超额"))->setChecked(cfg.CanPartnerAccountWarn);
    TipCheck(U("往来账超期"))->setChecked(cfg.CanOverLimitDayWarn);
    // A group shows when switched on and the user may see one of its figures.
    auto show = [this](const char* group, bool on) {
        bool any = false;
        for (auto& [name, item] : tipItems_)
            if (TipGroup(U(group))->Content()->isAncestorOf(item) && TipItemPermitted(name)) any = true;
        TipGroup(U(group))->setVisible(on && any);
        if (QCheckBox* c = TipCheck(U(group)); c && !any) c->setVisible(false);
        return any;
    };
    show("进销业务提醒", cfg.TipInOutBill);
    show("账款提醒", cfg.TipAccount);
    show("会员生日提醒", cfg.GetVIPBirthPrompt());
    show("库存", cfg.CanStockWarn);
    show("往来账超期", cfg.CanOverLimitDayWarn);
    show("往来账超额", cfg.CanPartnerAccountWarn);
    show("本公司应收应付总额", cfg.CanCompanyAccountWarn);
    show("维修超期", cfg.GetCanCompleteLimitWarn());
    show("商品保质期", cfg.GetCanGoodsOverDateWarn());
    // 进销情况 is the only subgroup of this group, so the outer header goes together with it. It has
    // no check box, which is why show tests the pointer first.
    TipGroup(U("昨日回顾"))->setVisible(show("进销情况", true));
    // The chart is no entry of tipItems_; its right is asked for under the name "chart".
    TipGroup(U("经营数据走势"))->setVisible(TipItemPermitted("chart"));
    const QDate today = QDate::currentDate();
    // The heading names the first day of the current month, so on the 17th it still begins with
    // the 01 of that month. It is renewed with each call and thus follows a change of month.
    TipGroup(U("经营数据走势"))
        ->SetCaption(U("经营数据走势(") + QDate(today.year(), today.month(), 1).toString("yyyy-MM-dd") + U("~今天)"));
    lcTip->setUpdatesEnabled(true);
}

// Style 3 gets the blue toolbar gradient, style 2 the flat document mode of the tabs, style 1
// neither. Each property is set for every style, so switching from 3 to 1 removes the gradient
// through the empty style sheet. The controller is told last.
void TfmMain::ApplyUIStyle(int style) {
    tabStyle_ = style == 3 ? "Office11" : "OneNote";
    pcMain->setDocumentMode(style == 2);
    barToolBar->setStyleSheet(style == 3 ? "QToolBar{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
                                           "stop:0 #e3efff, stop:1 #afd2ff);}"
                                         : QString());
    pcMain->setProperty("TabStyle", tabStyle_);
    ActionController().SetUIStyle(style);
}

// Takes the position in the style menu, not the style number: entry 0 gives style 2, entry 1 gives
// 3 and entry 2 gives 1. A position outside the table is ignored, such as the -1 of a failed
// indexOf. The choice is saved at once and does not wait for the window to close.
void TfmMain::biStyleClick(int entry) {
    static const int styles[] = {2, 3, 1};
    if (entry < 0 || entry > 2) return;
    const int style = styles[entry];
    // Checks the entry for calls that do not come from the menu; setChecked does not emit
    // triggered, so there is no loop.
    styleGroup->actions()[entry]->setChecked(true);
    ClientConfig().LookAndFeel = style;
    ClientConfig().SaveXMLConfig();
    ApplyUIStyle(style);
}

// Show events come again whenever the window is hidden and shown, but the start-up work in
// FormShow must run only once.
void TfmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// The configuration has to be loaded first, because the style below and the home page address at
// the end are read from it.
void TfmMain::FormShow() {
    ClientConfig().LoadXMLConfig(true);
    // A list that is already registered is left alone; the destructor likewise removes only this
    // window's own list.
    if (!ActionController().GetWindowList()) ActionController().SetWindowList(biWindowList);
    int style = ClientConfig().LookAndFeel;
    // An unknown number, say 0 or 7, falls back to style 2. The configuration keeps its value
    // until the user picks a style.
    if (style < 1 || style > 3) style = 2;
    ActionController().SetUIStyle(style);
    const int entry = style == 2 ? 0 : style == 3 ? 1 : 2;
    styleGroup->actions()[entry]->setChecked(true);
    ApplyUIStyle(style);
    nbNavigator->setCurrentIndex(0);
    pgNavigator->setCurrentIndex(0);
    if (QScreen* s = screen()) FitToScreenWidth(s->geometry().width());
    actHomePage->setVisible(!HomePage().isEmpty());
}

// At 800 pixels or less the left margin becomes 80 - 70 = 10 and the top margin 60 - 50 = 10,
// while right and bottom stay at 80 and 60. From 801 on the full values are set again, so it works
// in both directions.
void TfmMain::FitToScreenWidth(int width) {
    // Narrow screens: a narrower navigator, the picture panels 70 pixels left and
    // 50 up (their margins give way; they never leave the page).
    const bool narrow = width <= 800;
    nbNavigator->setFixedWidth(narrow ? 150 : 200);
    for (int i = 0; i < pgNavigator->count(); ++i)
        if (QLayout* l = pgNavigator->widget(i)->layout())
            l->setContentsMargins(narrow ? std::max(0, kPictureLeft - 70) : kPictureLeft,
                                  narrow ? std::max(0, kPictureTop - 50) : kPictureTop, kPictureLeft, kPictureTop);
}

// The single way from guide, lists and menu into a function. EAbort means a quiet refusal and ends
// here; any other exception passes on to the caller.
void TfmMain::OpenAction(const QString& caption) {
    try {
        ActionController().ExecuteAction(caption.toStdString());
    } catch (const EAbort&) {
        // refused: the tip was shown
    }
}

// On the guide page no function is active, the name is then empty and nothing happens, so callers
// need no check of their own.
void TfmMain::CloseActive() {
    const std::string name = ActionController().GetActiveActionName();
    if (!name.empty()) ActionController().CloseAction(name, true);
}

// Closes the listed functions one after another, sparing the active one if asked. The active name
// must be read before the loop, because SwitchToAction makes each entry active in turn. The switch
// puts the window being closed in front of the user.
void TfmMain::CloseEntries(bool keepActive) {
    ui::BarListItem* list = ActionController().GetWindowList();
    if (!list) return;
    const QString active = QString::fromStdString(ActionController().GetActiveActionName());
    for (const QString& entry : list->Items()) {
        if (keepActive && entry.compare(active, Qt::CaseInsensitive) == 0) continue;
        ActionController().SwitchToAction(entry.toStdString());
        ActionController().CloseAction(entry.toStdString(), true);
    }
}

// Runs on a timer and therefore also before the framework exists or after it is gone; that counts
// as nothing open. With a single open function 关闭当前窗体 is enough, so the other two need at least
// two.
void TfmMain::UpdateActionStates() {
    ui::BarListItem* list = TqxFramework::HasInstance() ? ActionController().GetWindowList() : nullptr;
    const int open = list ? list->Count() : 0;
    actCloseThis->setEnabled(open > 0);
    actCloseOther->setEnabled(open > 1);
    actCloseAll->setEnabled(open > 1);
}

// Position 0 belongs to the guide page. With four tabs, positions 1 to 3 are allowed.
bool TfmMain::CanDropTabAt(int position) const {
    return position >= 1 && position < pcMain->count() && position <= 255;
}

// Moves the current tab, not an arbitrary one; the guide page itself cannot be moved. moveTab
// emits tabMoved at once, so the flag makes OnTabMoved skip this move and the window list is
// reloaded just once, here.
bool TfmMain::DropTabAt(int position) {
    if (!CanDropTabAt(position)) return false;
    const int from = pcMain->currentIndex();
    if (from < 1 || from == position) return false;
    movingBack_ = true;
    pcMain->tabBar()->moveTab(from, position);
    movingBack_ = false;
    ActionController().ReloadWindowList();
    return true;
}

void TfmMain::OnTabMoved(int from, int to) {
    if (movingBack_) return;
    // A move that involves index 0 is undone by the opposite move. Example: A in 业务向导, A, B is
    // dragged to the front, giving from 1 and to 0; moveTab(0, 1) restores the order. The flag
    // stops the signal of that second move from coming back here, and the list needs no reload as
    // nothing changed.
    if (from == 0 || to == 0) {
        // The wizard stays the first tab.
        movingBack_ = true;
        pcMain->tabBar()->moveTab(to, from);
        movingBack_ = false;
        return;
    }
    ActionController().ReloadWindowList();
}

// Receives the client's own messages, which others send to this window instead of calling it.
// Types carrying parameters are cast without a check, so they must be sent as TqxWindowMessage
// objects.
bool TfmMain::event(QEvent* e) {
    switch (static_cast<int>(e->type())) {
        case WM_NETWORKSTATUS: {
            auto* m = static_cast<TqxWindowMessage*>(e);
            const bool on = m->WParam == 1;
            bsNetStatus->setProperty("style", on ? "stConnected" : "stUnConnected");
            bsNetStatus->setStyleSheet(on ? "QLabel{color:#1a7f37;}" : "QLabel{color:#c0281c;}");
            bsNetStatus->setText(on ? U("网络状态：已连接") : U("网络状态：已断开"));
            return true;
        }
        case WM_REFRESHCAPTION:
            UpdateCaption();
            return true;
        // WParam is the part before the point and LParam the two digits after it, padded with a
        // zero: 3 and 7 give 3.07.
        case WM_QUERYTIME: {
            auto* m = static_cast<TqxWindowMessage*>(e);
            actQueryTicketTime->setText(QString::asprintf("查询用时: %d.%.2d 秒", static_cast<int>(m->WParam),
                                                          static_cast<int>(m->LParam)));
            return true;
        }
        case WM_QUERYRUNNING:
            actQueryTicketTime->setText(U("正在查询......"));
            return true;
        case WM_REBUILDMENU:
            BuildMenu();
            return true;
        case WM_REFRESHSTATUSBAR:
            UpdateStatusBar();
            return true;
        // Despite the similar name this does not call RefreshTips but starts the fetching of the
        // figures. The timer with 0 ms lets the sender go on first, and while it is running, or
        // waiting out its 500 ms, further requests merge into the one pending.
        case WM_REFRESHTIPS:
            if (!tipsTimer_.isActive()) tipsTimer_.start(0);
            return true;
        default:
            return QMainWindow::event(e);
    }
}

// Three steps that may not be swapped: ask the user, close all functions, save the configuration.
// A "no", or a function that refuses to close, keeps the window open, and nothing is saved in that
// case.
void TfmMain::closeEvent(QCloseEvent* e) {
    if (askBeforeExit_ && !TqxClientUtils::ChoiceYesNo("确认退出本系统吗？", "确认")) {
        e->ignore();
        return;
    }
    if (TqxFramework::HasInstance() && !ActionController().CloseAll()) {
        e->ignore();
        return;
    }
    ClientConfig().SaveXMLConfig();
    e->accept();
}

// Open functions hold data of the current user, so the user has to close them first; nothing is
// closed on his behalf.
void TfmMain::Logout() {
    if (ActionController().GetActivedActionCount() >= 1) {
        TqxClientUtils::ShowTip("注销用户前，请先关闭所有已经打开的功能！");
        return;
    }
    // The login window stands over a window that shows nothing of the user leaving.
    ClearUserView();
    // After a successful login BuildMenu brings back what ClearUserView hid, since it leads
    // through ApplyRights to RefreshTips. The figures follow from the timer once this handler has
    // returned.
    if (LoginObject().SwitchUser()) {
        BuildMenu();
        UpdateStatusBar();
        UpdateCaption();
        if (!tipsTimer_.isActive()) tipsTimer_.start(0);
        return;
    }
    // Nobody is logged in now: the client ends as after a cancelled start-up login.
    ClientLog("注销后没有登录，程序结束");
    // Queued, so that this handler and the menu or shortcut event that led to it finish before the
    // client is taken down.
    QMetaObject::invokeMethod(qApp, [] { TerminateClient(); }, Qt::QueuedConnection);
}

// Removes names, times, figures and chart data from the screen. Hiding the panel leaves
// ShowTipPannel untouched, so the next RefreshTips restores it as the user had set it.
void TfmMain::ClearUserView() {
    bsLoginUser->setText(U("登录人员："));
    bsLoginTime->setText(U("登录时间："));
    for (auto& [name, item] : tipItems_) item->SetCaption("0");
    lcTip->setVisible(false);
    chartRows_.clear();
    ShowChart();
}

// Reads the address from the configuration and returns it only if it is a complete http or https
// address with a host; otherwise the result is empty and FormShow hides the action. A missing XML
// element needs no test, as pugixml then yields an empty text. The scheme test keeps local files
// and other protocols from being opened.
QString TfmMain::HomePage() const {
    pugi::xml_node n = ClientConfig().Document().child("qxClient").child("CommonConfig").child("HomePage");
    const QString url = QString::fromUtf8(n.text().as_string()).trimmed();
    const QUrl u(url, QUrl::StrictMode);
    if (url.isEmpty() || !u.isValid() || (u.scheme() != "http" && u.scheme() != "https") || u.host().isEmpty())
        return {};
    return url;
}

void TfmMain::OpenHomePage() {
    const QString url = HomePage();
    if (!url.isEmpty()) QDesktopServices::openUrl(QUrl(url));
}

// The copy in the Help folder goes before one beside the program; an empty result means neither
// exists.
QString TfmMain::HelpFile() {
    QDir dir(QString::fromStdString(ClientFolder()));
    for (const char* name : {"Help/qxClient.html", "qxClient.html"})
        if (dir.exists(name)) return dir.filePath(name);
    return {};
}

void TfmMain::ShowHelp() {
    const QString file = HelpFile();
    if (file.isEmpty()) {
        TqxClientUtils::ShowTip("没有找到帮助文件！");
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        TqxClientUtils::ShowTip("无法打开帮助文件“" + file.toStdString() + "”！");
}

// Stops repainting while the chart's data is being replaced. Calls must come in pairs: after true
// the view stays frozen until false is passed.
void TfmMain::SetChartUpdating(bool on) {
    chartUpdating_ = on;
    chartView->setUpdatesEnabled(!on);
}

// Copies the rows out of the table, so the chart can be redrawn later for another type or user
// without it. A table without BILLDATE empties the chart. The cast is needed because reading moves
// the cursor, so the caller's table stands at its end afterwards.
void TfmMain::LoadChart(const data::DataTable& source) {
    chartRows_.clear();
    auto& t = const_cast<data::DataTable&>(source);
    if (t.FieldIndex("BILLDATE") >= 0) {
        // A missing column counts as 0. Income is the sum of two columns: 120 in SALEMONEY and 30
        // in RETAILMONEY give 150, and without RETAILMONEY it is 120.
        auto num = [&t](const char* f) { return t.FieldIndex(f) >= 0 ? t.Value(f).AsDoubleDef(0) : 0.0; };
        for (t.First(); !t.Eof(); t.Next()) {
            const DateParts d = DecodeDateTime(t.Value("BILLDATE").AsDateTime());
            chartRows_.push_back({QDate(d.year, d.month, d.day).toString("MM-dd"), num("SALEMONEY") + num("RETAILMONEY"),
                                  num("FEEOUTCOME"), num("PROFIT")});
        }
    }
    ShowChart();
}

// Builds a complete new chart from chartRows_ each time instead of changing the old one, so type,
// rights and data always fit together. It also works without rows, which is the case in the
// constructor and after ClearUserView.
void TfmMain::ShowChart() {
    auto* chart = new QChart();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignTop);
    QStringList dates;
    for (auto& r : chartRows_) dates << r.date;
    auto* axisX = new QBarCategoryAxis();
    // Without data the axis shows today's date, as a category axis needs at least one entry.
    axisX->append(dates.isEmpty() ? QStringList{QDate::currentDate().toString("MM-dd")} : dates);
    auto* axisY = new QValueAxis();
    // Up to ten significant digits: 13.5 stays 13.5, whole sums show no decimals.
    axisY->setLabelFormat("%.10g");
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    const char* names[] = {"销售收入", "费用支出", "毛利润"};
    // The profit comes of the costs: shown to users who may see them.
    const int series = UserPermit().GetViewCost() ? 3 : 2;
    // Both bounds start at 0, so the zero line is always included. A highest value of 200 gives an
    // upper bound of 220, a loss of 50 lowers the bottom to -50, and data of nothing but zeros
    // gives 0 to 100. A profit the user may not see counts as 0, so the scale does not give it
    // away.
    double lo = 0, hi = 0;
    for (auto& r : chartRows_)
        for (double v : {r.income, r.fee, series == 3 ? r.profit : 0.0}) lo = std::min(lo, v), hi = std::max(hi, v);
    axisY->setRange(lo, hi > lo ? hi * 1.1 : 100);
    axisY->applyNiceNumbers();
    // Index 1 is 柱形图, by the order in which CreateWizard fills the box.
    if (cbDiagram->currentIndex() == 1) {
        auto* bars = new QBarSeries();
        for (int k = 0; k < series; ++k) {
            auto* set = new QBarSet(U(names[k]));
            for (auto& r : chartRows_) *set << (k == 0 ? r.income : k == 1 ? r.fee : r.profit);
            bars->append(set);
        }
        // A series must belong to the chart before it can be attached to the chart's axes, so this
        // order is fixed.
        chart->addSeries(bars);
        bars->attachAxis(axisX);
        bars->attachAxis(axisY);
    } else {
        for (int k = 0; k < series; ++k) {
            auto* line = new QLineSeries();
            line->setName(U(names[k]));
            // A single day has no segment to draw: its point is marked.
            line->setPointsVisible(chartRows_.size() == 1);
            int i = 0;
            // The x value is the row number: category i is centred on i, so the first day lies at
            // 0, the second at 1, each above its date.
            for (auto& r : chartRows_) line->append(i++, k == 0 ? r.income : k == 1 ? r.fee : r.profit);
            chart->addSeries(line);
            line->attachAxis(axisX);
            line->attachAxis(axisY);
        }
    }
    // setChart releases the previous chart to the caller, so it is deleted here, after the view
    // has let go of it; its series and axes go with it.
    QChart* old = chartView->chart();
    chartView->setChart(chart);
    delete old;
}

}  // namespace qx
