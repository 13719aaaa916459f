// TfmBaseInfoEdit: the modal dialog in which one base-information record is
// edited: the record's editors (derived dialogs add them, bound to fields),
// previous, next, new, save, save-and-new, copy-and-new, save-and-close and
// close, and a status line saying why the record cannot be edited. The editor
// controller (TqxBaseInfoEditor) loads, locks and saves. By key: the first field
// has the focus when the card shows, Tab goes round the fields and the tool
// bar's buttons (Enter or Space presses one), Enter moves from field to field,
// Ctrl+S saves and closes, F10 lists the commands with their letters, Esc
// closes. UI thread only.
#pragma once
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxBaseInfoEditor.h"
#include "qxCommandMenu.h"
#include "qxDataTable.h"
#include "qxRemoteDataAdapter.h"
#include "qxConsts.h"

class QAction;
class QComboBox;
class QToolButton;
class QFormLayout;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolBar;

namespace qx {

class TfmBaseInfoEdit : public QDialog, public IqxBaseInfoEditForm {
    Q_OBJECT
public:
    explicit TfmBaseInfoEdit(QWidget* parent = nullptr);
    ~TfmBaseInfoEdit() override;

    // The creation steps that call virtual members; run once by the first show
    // or by the editor class.
    void FormCreate();

    // IqxBaseInfoEditForm
    data::DataTable* GetEditDataTable() override { return &cdsBaseInfoEdit; }
    data::RemoteDataAdapter* GetEditDataAdapter() override { return DataAdapter.get(); }
    void SetBaseInfoEditor(TqxBaseInfoEditor* editor) override;
    bool CheckInput() override;

    // Virtual members, in order.
    virtual void SetControlStyle(int lookAndFeel);
    virtual void BindNameAndPinyin();
    // Whether the dialog may go on (asks when the record is modified).
    virtual bool AskSaveChanges();
    virtual void AfterEditFormCreate() {}
    virtual void BeforeShow() {}
    // After the bound editors show the record (derived editors of their own follow).
    virtual void AfterShowRecord() {}

    // A text editor bound to a field of the edited record, added to the layout.
    QLineEdit* AddFieldEditor(const std::string& field, const std::string& caption, const std::string& name);
    // A choice bound to a field: the chosen item's value is written, its text
    // shown (a stored value not among the items shows as itself).
    QComboBox* AddChoiceEditor(const std::string& field, const std::string& caption, const std::string& name,
                               const std::vector<std::pair<Variant, std::string>>& items);
    // A field that must not be blank: the message, the focus there, and no save.
    void AddRequired(QLineEdit* editor, const std::string& message);
    // Editors from the record's values.
    void ShowRecord();
    // The status line and the editors' read-only state.
    void ShowEditState();
    void UpdateActions();
    // Runs a command as the toolbar does (connection check first but for close).
    bool ExecuteAction(QAction* action);
    // Saves; true on success. A failure is shown as a tip (mapped texts when
    // mapped), an abort passes silently.
    bool SaveRecord(bool mapped);

    TqxBaseInfoEditor* Editor() const { return editor_; }
    QString StatusText() const;
    // Where Tab and Shift+Tab go round: the fields of the page shown, in their
    // order, then the tool bar's buttons.
    std::vector<QWidget*> TabRing() const;
    // The first field of the page shown (the focus goes there as the card shows).
    QWidget* FirstField() const;
    // F10: the commands in a menu with their letters.
    TqxCommandMenu* CommandMenu() const { return commandMenu_; }

signals:
    // The record shows in the bound editors (editors a configuration adds follow it).
    void RecordShown();

public:
    data::DataTable cdsBaseInfoEdit{""};
    std::unique_ptr<data::RemoteDataAdapter> DataAdapter;
    QTabWidget* pcBaseInfoEdit;
    QWidget* tsBaseInfoEdit;
    QFormLayout* lcBaseInfo;
    QToolBar* bmBaseInfoEdit;
    QLabel* dbsStatus;
    QAction *actPrev, *actNext, *actNew, *actSave, *actSaveAndNew, *actCopyAndNew, *actSaveAndClose, *actCancel,
        *actClose;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int result) override;
    bool focusNextPrevChild(bool next) override;

private:
    QAction* NewAction(const char* name, const char* caption, std::function<void()> run, const QKeySequence& key = {});
    bool Permit(TqxPermitType t) const;
    TqxBaseInfoEditor* editor_ = nullptr;
    QLineEdit *nameEdit_ = nullptr, *pyEdit_ = nullptr;
    std::vector<QLineEdit*> bound_;
    struct Choice {
        QComboBox* Box;
        std::string Field;
        std::vector<Variant> Values;  // by item
    };
    std::vector<Choice> choices_;
    std::vector<std::pair<QLineEdit*, std::string>> required_;
    std::vector<std::pair<QAction*, std::function<void()>>> handlers_;
    // The record's fields in Tab order (without the tool bar) and the tool buttons.
    std::vector<QWidget*> Fields() const;
    std::vector<QToolButton*> ToolButtons() const;
    TqxCommandMenu* commandMenu_ = nullptr;
    bool created_ = false, filling_ = false, closing_ = false;
    int lookAndFeel_ = 0;
};

}  // namespace qx
