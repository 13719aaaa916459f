// "提成方案设置": the plan header, the plan type and the tier grid of the
// commission plan editor, with its toolbar. It shows and edits the editor's
// tables; checking and saving are the editor's. UI thread only.
#pragma once
#include <QDialog>

#include <functional>
#include <string>

#include "qxDialog.h"
#include "qxDBGridView.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableView;

namespace qx {

class TqxPushMoneyPlanEditor;
class TkzBaseInfoEdit;

// The tier grid's model: every cell but none of the hidden ones can be typed in;
// each typed value is posted at once.
class TqxTierModel : public ui::DBGridModel {
public:
    using ui::DBGridModel::DBGridModel;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
};

class TfmPushMoneyPlanEditor : public TqxDialog {
    Q_OBJECT
public:
    explicit TfmPushMoneyPlanEditor(TqxPushMoneyPlanEditor* editor);

    // The editor's tables into the controls.
    void ShowPlan();
    // The header controls into the plan table.
    void CommitEditors();
    // A control by name, or a tier column by caption.
    void FocusControl(const std::string& name);
    // Shows the limit columns of the type.
    void ShowTypeColumns(int type);
    void UpdateActions();

    QLineEdit* edPlanName;
    TkzBaseInfoEdit* edMakerId;
    QDateEdit* edStartDate;
    QDateEdit* edEndDate;
    QLineEdit* edRemark;
    QButtonGroup* rgPushMoneyType;
    QTableView* gdPushMoney;
    TqxTierModel* cvPushMoney;
    QAction *actNew, *actSave, *actSaveAndNew, *actSaveAndClose, *actClose, *actNewRecord, *actDeleteRecord;

    void actNewRecordExecute();
    void actDeleteRecordExecute();
    void actSaveExecute();
    void actSaveAndNewExecute();
    void actSaveAndCloseExecute();
    void actNewExecute();
    void actExitExecute();

    // Closing the window: OK when a plan was saved.
    void reject() override;

private:
    // A command: the focused editor gives up its text first; a failure is shown.
    void Run(const std::function<void()>& f, bool resolveLookups = true);
    int ColumnOfCaption(const std::string& caption) const;
    TqxPushMoneyPlanEditor* editor_;
    bool showing_ = false;
};

}  // namespace qx
