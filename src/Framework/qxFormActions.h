// Actions with a window: a form action docks its window borderless in a new tab
// of the main page control and keeps it until the tab closes; a dialog action
// shows its window modally and closes itself afterwards. TqxDialogActionForm is
// the base of the modal dialogs (header, body and bottom groups, OK and close),
// keyed as every dialog (TqxDialog) but that Enter moves on from control to
// control, onto the buttons too. UI thread only.
#pragma once
#include <QDialog>
#include <QPointer>

#include "qxDialog.h"
#include "qxFormIntf.h"

class QDateEdit;
class QGroupBox;
class QPushButton;
class QVBoxLayout;

namespace qx {

class TqxFormAction : public TqxActionHandler, public IqxExportSupport {
public:
    ~TqxFormAction() override;

    virtual QWidget* CreateActionForm();
    // "窗体未创建！" without a window.
    virtual void InitToolBar();
    virtual void SetUIStyle(TqxLookAndFeelKind kind);
    virtual void SetControlStyle(QObject* component, TqxLookAndFeelKind kind);
    virtual QWidget* GetActionForm() { return form_; }
    virtual int GetActionImageIndex() { return 33; }
    QTableView* GetExportGrid() override;
    virtual void DoGridCustomize() {}
    virtual void DoExportToExcel();
    virtual void InitControlsEditingStyle() {}
    void RefreshControlsEditingStyle() override;

    void DoChangeStyle(TqxLookAndFeelKind kind) override { SetUIStyle(kind); }
    bool Execute() override;
    void RefreshUIStyle() override { SetUIStyle(uiStyle_); }
    bool CanExit() override;

    void GridCustomize() { DoGridCustomize(); }
    void ExportToExcel() { DoExportToExcel(); }
    IqxActionForm* GetActionFormIntf();
    void SetActionImageIndex(int index);
    TqxLookAndFeelKind UIStyle() const { return uiStyle_; }

protected:
    QPointer<QWidget> form_;
    TqxLookAndFeelKind uiStyle_ = 0;
};

class TqxDialogFormAction : public TqxFormAction {
public:
    ~TqxDialogFormAction() override;
    QWidget* CreateActionForm() override;
    QWidget* GetActionForm() override { return dialog_; }
    bool Execute() override;
    bool CanExit() override { return true; }

private:
    QPointer<QDialog> dialog_;
};

// Base of the modal dialogs of actions and plug-ins: controls go into Body().
class TqxDialogActionForm : public TqxDialog, public IqxBaseForm {
    Q_OBJECT
public:
    // owner: the action the dialog belongs to (may be null).
    explicit TqxDialogActionForm(TqxActionHandler* owner, QWidget* parent = nullptr);
    TqxActionHandler* GetActionObject() override { return action_; }
    void SetActionObject(TqxActionHandler* h) override { action_ = h; }
    void InitForm() override {}
    virtual void InitDataEditControls() {}
    virtual void SetUIStyle(TqxLookAndFeelKind kind);
    // Date editors that restore their previous value when cleared.
    void AddDataEditControls(const std::vector<QDateEdit*>& editors);

    QGroupBox* Header() const { return header_; }
    QWidget* Body() const { return body_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* ExitButton() const { return exit_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // Runs the steps of creation that call virtual methods (called once by the first show).
    void showEvent(QShowEvent* e) override;

private:
    TqxActionHandler* action_;
    QGroupBox* header_;
    QWidget* body_;
    QPushButton *ok_, *exit_;
    bool created_ = false;
};

}  // namespace qx
