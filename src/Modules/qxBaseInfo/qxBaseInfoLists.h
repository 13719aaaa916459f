// The base-information lists of the menus: partners, storehouses, employees,
// departments, factories and goods, each a configuration of the shared list
// window and edit dialog (columns, fields, required fields, class tree, search
// fields) with its list action and editor. An editor saves its record through
// "SaveBaseInfo" after the server's name and code check (the goods editor its
// own way, qxBaseInfoGoods.h). The employee list adds 权限 (the employee's
// rights in 权限设置) and, for the administrator, 设置密码 (the employee's login
// password, through "ChangePassword"). UI thread only.
#pragma once
#include <string>
#include <vector>

#include "qxBaseInfoAction.h"
#include "qxBaseInfoEditor.h"
#include "qxActions.h"
#include "qxDBGridView.h"

namespace qx {

class TfmBaseInfoForm;

// What a field is chosen from in the edit dialog (none: typed).
enum class TqxFieldChoice { None, Sex, Department, PartnerClass };

struct TqxEditField {
    const char* Field;
    const char* Caption;
    const char* Name;
    TqxFieldChoice Choice = TqxFieldChoice::None;
};

// The items of a choice: 男/女, the departments, the partner classes as a tree
// (each under its parent, indented); the first item is none.
std::vector<std::pair<Variant, std::string>> FieldChoices(TqxFieldChoice AChoice);

struct TqxListKind {
    TqxBaseInfoType Type;
    const char* Caption;           // the menu's function
    const char* LogicalName;       // table on the base-information service
    const char* ClassLogicalName;  // class tree on the lookup service; empty: none
    const char* ClassIdField;
    const char* Unit;              // footer "合计：N<Unit>"
    const char* NameMessage;       // a blank name is refused with it
    std::vector<ui::GridColumn> Columns;
    std::vector<TqxEditField> Fields;  // NAME_ and PY_ first
    bool ExtProperties;                // P6..P9 with the account set's captions
    const char* QueryFields = "CODE_;NAME_;PY_";  // what the name page searches
    // What a kind adds to its list window (formats, editors); null: nothing.
    void (*Configure)(TfmBaseInfoForm& form) = nullptr;
    int64_t ActionId() const { return 10000 + static_cast<int64_t>(Type); }
};

// Partners, storehouses, employees, departments, factories, goods: the menu's
// order. A kind is found by its type, never by its place here.
const std::vector<TqxListKind>& ListKinds();
// The kind of a type; "未知的基本信息类型！" for a type with no list here.
const TqxListKind& ListKind(TqxBaseInfoType type);

// Registers the list action of a kind (the shared list window with its
// columns) and its editor.
void RegisterListKind(TqxBaseInfoType type, TqxActionClassRef action, TqxBaseInfoEditorClassRef editor);
// The commands a kind adds to its window's tool bar (权限 on the employee list).
void AddKindCommands(TqxBaseInfoType type, TqxFormAction& handler);

class TqxListEditor;
template <TqxBaseInfoType T>
class TqxListEditorOf;

// The list action of the kind of type T.
template <TqxBaseInfoType T>
class TqxListAction : public TqxBaseInfoAction {
public:
    void DoInitConfig(TqxBaseInfoConfig& config) override {
        TqxBaseInfoAction::DoInitConfig(config);
        const TqxListKind& k = ListKind(T);
        config.LogicalName = k.LogicalName;
        config.ClassLogicalName = k.ClassLogicalName;
        config.BaseInfoType = k.Type;
        config.ClassIdField = k.ClassIdField;
    }
    // Without a class tree the list shows every row at once.
    bool Execute() override {
        const bool r = TqxBaseInfoAction::Execute();
        if (!Config.HasTree() && DataTable) QueryAny();
        return r;
    }
    void DoRefresh() override {
        if (Config.HasTree()) TqxBaseInfoAction::DoRefresh();
        else if (DataTable) QueryAny();
    }
    void DoQueryAny() override {
        QueryFields = ListKind(T).QueryFields;
        TqxBaseInfoAction::DoQueryAny();
    }
    void InitToolBar() override {
        TqxBaseInfoAction::InitToolBar();
        AddKindCommands(T, *this);
    }
    static void RegisterSelf() {
        RegisterListKind(T, ActionClassOf<TqxListAction<T>>(), EditorClassOf<TqxListEditorOf<T>>());
    }
};

class TqxListEditor : public TqxBaseInfoEditor {
public:
    using TqxBaseInfoEditor::TqxBaseInfoEditor;
    const TqxListKind& Kind() const;
    int64_t GetBaseInfoActionId() override { return Kind().ActionId(); }
    QDialog* GetEditFormClass() override;
    void InitUI() override;
    void DoNewRecord() override;
    // The dialog's required fields, then the server's name and code check.
    bool DoCheckInput() override;
    void DoSave() override;
};

template <TqxBaseInfoType T>
class TqxListEditorOf : public TqxListEditor {
public:
    using TqxListEditor::TqxListEditor;
    static constexpr TqxBaseInfoType Type = T;
};

// The action classes of every kind but the goods (qxBaseInfoGoods.h).
std::vector<TqxActionClassRef> ListKindActions();

}  // namespace qx
