// The client's main window: menu bar, tool bar and status bar on one bar
// manager, the page control whose first tab is the business wizard (navigator,
// bill pictures, tip and warning panel, trend chart) and whose further tabs are
// the opened functions; the framework's window messages, closing and moving of
// tabs, the UI style, logout and exit. UI thread only.
#pragma once
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>

#include <map>
#include <string>
#include <vector>

#include "qxBars.h"

class QChartView;
class QChart;

namespace qx {

namespace data {
class DataTable;
}
class TdmMain;

// One figure of the tip panel: plain text, a look and an image; clickable.
class TqxTipItem : public QPushButton {
    Q_OBJECT
public:
    enum Look { lfTipItem2, lfHotTrack2 };
    explicit TqxTipItem(QWidget* parent = nullptr);
    void SetCaption(const QString& text) { setText(text); }
    QString Caption() const { return text(); }
    void SetLook(Look look);
    Look GetLook() const { return look_; }
    void SetImageIndex(int index);
    int ImageIndex() const { return image_; }

private:
    Look look_ = lfTipItem2;
    int image_ = -1;
};

// A collapsible group of the tip panel.
class TqxTipGroup : public QWidget {
    Q_OBJECT
public:
    TqxTipGroup(const QString& caption, bool topLevel, QWidget* parent = nullptr);
    void SetCaption(const QString& caption);
    QString Caption() const;
    void SetExpanded(bool on);
    bool Expanded() const { return expanded_; }
    QWidget* Content() const { return content_; }
    // The button at the header's right ("点击设置提醒项目"); null when none.
    QToolButton* AddHeaderButton(const QString& text);

signals:
    void ExpandedChanged(bool expanded);

private:
    QToolButton* header_;
    QWidget* content_;
    bool expanded_ = true;
};

class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(TdmMain& dm, QWidget* parent = nullptr);
    ~TfmMain() override;

    virtual void UpdateCaption();
    virtual void BuildMenu();
    // The guide's pictures and items, the panel's figures and the trend chart as
    // the logged-in user may see them (run with BuildMenu after every login).
    void ApplyRights();
    virtual void UpdateStatusBar();
    void RefreshTips();
    void ApplyUIStyle(int style);
    // The style entry chosen (0 简洁风格, 1 Office 2003风格, 2 传统风格): stored and applied.
    void biStyleClick(int entry);
    // "注销用户" (Ctrl+L).
    void Logout();
    // Nothing of the user logged in shows: no name in the status bar, no figures
    // in the warning panel and the chart (while the login window asks for the next).
    void ClearUserView();
    void UpdateActionStates();
    // Whether a dragged tab may be dropped at that tab position; the drop itself.
    bool CanDropTabAt(int position) const;
    bool DropTabAt(int position);
    void SetAskBeforeExit(bool on) { askBeforeExit_ = on; }
    bool AskBeforeExit() const { return askBeforeExit_; }
    // Opens an action by caption; a refusal was shown already.
    void OpenAction(const QString& caption);

    TqxTipItem* TipItem(const std::string& name) const;
    TqxTipGroup* TipGroup(const QString& caption) const;
    QCheckBox* TipCheck(const QString& caption) const;
    void LoadChart(const data::DataTable& table);
    void SetChartUpdating(bool on);
    // Rows of the chart: date text and the three figures.
    struct ChartRow {
        QString date;
        double income, fee, profit;
    };
    const std::vector<ChartRow>& ChartRows() const { return chartRows_; }
    QChartView* ChartView() const { return chartView; }
    // The navigator and the picture panels for a screen this wide.
    void FitToScreenWidth(int width);
    // The installed help file, empty when there is none.
    static QString HelpFile();
    QString TabStyleName() const { return tabStyle_; }

    TdmMain& dm;
    ui::BarManager* bmMain;
    QToolBar* barToolBar;
    QMenu* dxBarSubItem7;
    QMenu* dsbWindow;
    QMenu* biStyle;
    QActionGroup* styleGroup;
    ui::BarListItem* biWindowList;
    QMenu* PopupClose;
    QAction *actWizard, *actHomePage, *actQueryTicketTime, *actCloseThis, *actCloseOther, *actCloseAll, *actHelp,
        *actLogout, *actExit, *actBack, *actForward;
    QLabel *dxbsServer, *bsProfileName, *bsNetStatus, *bsLoginUser, *bsLoginTime, *lblQueryTimeTicked;
    QRadioButton *rbTipOpen, *rbTipClose;
    ui::PageControl* pcMain;
    QWidget* cxTabSheet1;
    QToolBox* nbNavigator;
    QLabel* lbNavigatorHead;
    QStackedWidget* pgNavigator;
    QWidget* lcTip;
    QChartView* chartView;
    QComboBox* cbDiagram;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void CreateActions();
    void CreateBars();
    void CreateWizard();
    QWidget* CreateNavigatorPage(const QString& caption, const QStringList& pictures);
    void CreateTipPanel();
    void AddTipRow(QWidget* group, const QString& before, const std::string& item, const QString& after);
    TqxTipGroup* AddSubGroup(TqxTipGroup* parent, const QString& caption);
    QCheckBox* AddTipCheck(QWidget* box, const QString& caption, bool* value);
    void FormShow();
    void ShowChart();
    void CloseActive();
    void CloseEntries(bool keepActive);
    void OnTabMoved(int from, int to);
    void ShowHelp();
    void OpenHomePage();
    QString HomePage() const;

    bool askBeforeExit_ = true;
    bool shown_ = false;
    bool movingBack_ = false;
    bool chartUpdating_ = false;
    QString tabStyle_ = "OneNote";
    std::map<std::string, TqxTipItem*> tipItems_;
    std::map<QString, TqxTipGroup*> tipGroups_;
    std::map<QString, QCheckBox*> tipChecks_;
    QWidget *tipSelect_ = nullptr, *warnSelect_ = nullptr;
    std::vector<ChartRow> chartRows_;
    QTimer updateTimer_;
    // Bills changed: one refresh of the warning panel and the chart for all notices waiting.
    QTimer tipsTimer_;
};

}  // namespace qx
