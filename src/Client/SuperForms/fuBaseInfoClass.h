// The class-tree editor: TfmBaseInfoClass shows every class of one kind as a
// tree with the focused class's fields beside it (new sibling, new child,
// modify, delete, save, cancel); TqxBaseInfoClassFormAction is its handler, a
// concrete kind names its table and base-information type. The class rows
// are the window's main list. UI thread only.
#pragma once
#include <map>

#include "fuBaseInfo.h"

class QPlainTextEdit;

namespace qx {

class TqxDropDownTreeEdit;

class TqxBaseInfoClassFormAction : public TqxBaseInfoAction {
public:
    // The rows the parent drop-down offers; null: the class rows themselves.
    virtual data::DataTable* GetParentListSource() { return nullptr; }
    // The classes' logical table name, also their "CLASSTYPE".
    virtual std::string GetClassTypeName() { return {}; }

    bool Execute() override;
    void DoQueryAny() override;
    void DoInitConfig(TqxBaseInfoConfig& config) override;
    TqxBaseInfoType BaseInfoType() override { return bitNone; }
};

// Whether candidate may become the parent of own: not the class itself, not
// one of its descendants, nor a class in a stored cycle. A null or missing
// parent ends the walk. parents: class id -> parent id (negative: none).
bool IsParentAllowed(const std::map<int64_t, int64_t>& parents, int64_t candidate, int64_t own);

class TfmBaseInfoClass : public TfmBaseInfoForm {
    Q_OBJECT
public:
    explicit TfmBaseInfoClass(TqxActionHandler* owner, QWidget* parent = nullptr);

    void SetActionObject(TqxActionHandler* handler) override;
    void InitForm() override;
    void InitToolBar() override;
    void ShrinkEditors() override;
    void UpdateActions() override;
    void UpdateControlStates() override;
    void ValidateCurrent() override;

    void aiNewExecute() override;
    virtual void actNewChildExecute();
    void aiDeleteExecute() override;
    void aiRefreshExecute() override;
    void aiSaveExecute() override;
    void aiCancelExecute() override;
    void actExitExecute() override;
    void ClassTreeClick(QTreeWidgetItem* item) override;

    TqxBaseInfoClassFormAction* ClassAction() const;
    // The class row of the focused node becomes current; its fields show.
    void ShowCurrent();
    // The parent drop-down's tree from its list source (else the class rows).
    void FillParentList();
    int64_t CurrentId() const;

    bool IsNewClass = false;
    QWidget* Panel1;
    QLineEdit *edFullName, *edPYCode, *edCode;
    TqxDropDownTreeEdit* lbParentType;
    QPlainTextEdit* edRemark;
    QAction* actNewChild;

protected:
    data::DataTable& TreeTable() override { return cdsMain; }

private:
    void NewClass(const Variant& parent);
    void WriteField(const char* field, const Variant& value);
    bool filling_ = false;
};

}  // namespace qx
