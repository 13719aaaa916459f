/*
 * Describes the base-information lists as rows of one static table and turns such a row into a
 * list window, an edit dialog and a save. RegisterListKind gives the action repository a factory
 * that looks the kind up by type and sets the window up from its row; the editor reads the same
 * row for fields, messages and class. A record's changes travel as a delta, which DoSave writes to
 * a stream before it refreshes the lookup. The employee list alone gets two more commands, which
 * act on the row focused in the grid.
 */
#include "qxBaseInfoLists.h"
#include "qxBaseInfoGoods.h"

#include <algorithm>

#include <QAction>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QToolBar>
#include <QTabWidget>

#include "fuBaseInfo.h"
#include "fuBaseInfoEdit.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxActions.h"
#include "qxBaseInfoPartners.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxDataTable.h"
#include "qxFormActions.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxRemoteService.h"
#include "qxText.h"
#include "qxVersions.h"

namespace qx {

namespace {

// Builds a kind's grid columns: the caption and field pairs in the given order, then the four
// extended properties if ext is set, then POSINDEX and ID_. These last two go to every kind, and
// the employee commands read the focused row's ID_ through the grid.
std::vector<ui::GridColumn> Columns(std::initializer_list<std::pair<const char*, const char*>> shown, bool ext) {
    std::vector<ui::GridColumn> r;
    for (const auto& [caption, field] : shown) r.push_back({"", caption, field});
    if (ext)
        for (int i = 0; i < 4; ++i) {
            const char* const captions[] = {"扩展属性一", "扩展属性二", "扩展属性三", "扩展属性四"};
            // i = 0 gives column clExtProp1 on field P6 and i = 3 gives clExtProp4 on P9, the same
            // fields the edit dialog binds.
            r.push_back({"clExtProp" + std::to_string(i + 1), captions[i], "P" + std::to_string(6 + i)});
        }
    r.push_back({"cvPosIndex", "位置索引", "POSINDEX", false});
    r.push_back({"cvID", "ID_", "ID_", false});
    return r;
}

// 权限 of the employee list: the focused employee's rights in 权限设置 (shown to
// whoever may open it: the administrator, or whom he granted it).
void AddPermitCommand(TfmBaseInfoForm& f) {
    auto* a = new QAction(QStringLiteral("权限"), &f);
    a->setObjectName("actPermit");
    a->setVisible(PermitController().CanDoAction("权限设置"));
    QObject::connect(a, &QAction::triggered, &f, [&f] {
        RunGuarded([&f] {
            ui::DBGridView* grid = f.GetBaseInfoGridView();
            if (!grid || grid->FocusedRecNo() < 0) {
                TqxClientUtils::ShowTip("请先选择职员！");
                return;
            }
            // Id 0 is the administrator. A null id reads as -1, so it is not taken for his.
            if (grid->FocusedValue("ID_").AsInt64Def(-1) == 0) {
                TqxClientUtils::ShowTip("系统管理员拥有全部权限，不需设置！");
                return;
            }
            TqxParams p;
            p.AddParam("UserId", grid->FocusedValue("ID_"));
            p.AddParam("UserName", grid->FocusedValue("NAME_"));
            ActionController().ExecuteWithParams("权限设置", p);
        });
    });
    if (QToolBar* bar = f.ActionBar()) {
        bar->insertAction(f.actGridColumnCustomize, a);
        bar->insertSeparator(f.actGridColumnCustomize);
    }
}

// The administrator's 设置密码 window: the new password and its confirmation,
// keyed as 修改密码 (Enter from field to field and on to 确 定, Ctrl+S confirms).
class TfmEmployeePassword : public TqxDialogActionForm {
public:
    explicit TfmEmployeePassword(const std::string& AEmployee) : TqxDialogActionForm(nullptr) {
        setObjectName("fmEmployeePassword");
        setWindowTitle(QStringLiteral("设置密码"));
        resize(360, 200);
        auto* form = new QFormLayout(Body());
        form->addRow(QStringLiteral("职员："), new QLabel(QString::fromStdString(AEmployee), Body()));
        // The tuples hold the addresses of the two members, so one loop makes both editors alike
        // and stores them in edPassword and edConfirm.
        for (auto [edit, name, caption] : {std::tuple{&edPassword, "edNewPassword", "新密码："},
                                           std::tuple{&edConfirm, "edConfirmPassword", "确认新密码："}}) {
            *edit = new QLineEdit(Body());
            (*edit)->setObjectName(name);
            (*edit)->setEchoMode(QLineEdit::Password);
            (*edit)->setMaxLength(kMaxPasswordLength);
            form->addRow(QString::fromUtf8(caption), *edit);
        }
        // Drops the connections from the OK button to this window first, so that a click runs
        // OkClick and its checks instead of a handler set up by the base.
        QObject::disconnect(OkButton(), nullptr, this, nullptr);
        connect(OkButton(), &QPushButton::clicked, this, [this] { OkClick(); });
        SetSaveCommand(OkButton());
    }
    // Refused (the window stays) when empty or typed differently the second time.
    void OkClick() {
        if (edPassword->text().isEmpty()) {
            TqxClientUtils::ShowWarn("请输入新密码！");
            edPassword->setFocus();
            return;
        }
        if (edPassword->text() != edConfirm->text()) {
            TqxClientUtils::ShowWarn("两次输入的新密码不一致，请重新输入！");
            edConfirm->setFocus();
            return;
        }
        // Reached only with two equal, non-empty texts; the caller takes Accepted as leave to read
        // Password().
        accept();
    }
    std::string Password() const { return edPassword->text().toStdString(); }

private:
    // The longest password the login window takes.
    static constexpr int kMaxPasswordLength = 32;
    QLineEdit *edPassword = nullptr, *edConfirm = nullptr;
};

// 设置密码 of the employee list, for the administrator: the focused employee's
// login password (the server stores its salted hash), and the employee may log
// in from then on (a new one is made unable to until given one).
void AddPasswordCommand(TfmBaseInfoForm& f) {
    auto* a = new QAction(QStringLiteral("设置密码"), &f);
    a->setObjectName("actSetPassword");
    a->setVisible(LoginInfo().UserId == 0);
    QObject::connect(a, &QAction::triggered, &f, [&f] {
        RunGuarded([&f] {
            ui::DBGridView* grid = f.GetBaseInfoGridView();
            if (!grid || grid->FocusedRecNo() < 0) {
                TqxClientUtils::ShowTip("请先选择职员！");
                return;
            }
            // Kept as a copy because the refresh below reloads the list; the copy then finds the
            // employee again.
            const int64_t id = grid->FocusedValue("ID_").AsInt64Def(-1);
            if (id == 0) {
                TqxClientUtils::ShowTip("系统管理员的密码请在“修改密码”中修改！");
                return;
            }
            TfmEmployeePassword dialog(grid->FocusedValue("NAME_").AsStringDef(""));
            if (RunModal(dialog) != QDialog::Accepted) return;
            remoting::NamedRequest r(*Framework().GetROBaseInfoService(), "ChangePassword");
            r.SetParam("AEmployeeId", Variant(id));
            r.SetParam("ANewPassword", Variant(dialog.Password()));
            // Runs before the login right is given: if it throws, the employee is not enabled
            // without the new password.
            r.Execute();
            // A second save is needed only when the row shows no login right, that is 0 or a null
            // read as 0. With CANLOGIN at 1 the list stays as it is.
            if (grid->FocusedValue("CANLOGIN").AsInt64Def(0) == 0) {
                data::DataTable t("Employees");
                t.AddField("ID_", data::DataType::Int64);
                t.AddField("CANLOGIN", data::DataType::SmallInt);
                t.Open();
                // The row enters as already loaded with CANLOGIN 0 and is then edited to 1, so the
                // delta carries a change to an existing employee and not a new one. Loading it
                // with 1 at once would leave no change to send.
                t.AppendLoadedRecord({Variant(id), Variant(int32_t(0))});
                t.First();
                t.Edit();
                t.SetValue("CANLOGIN", Variant(int32_t(1)));
                t.Post();
                data::DataStreamWriter w;
                w.WriteDelta(t.GetDelta());
                Framework().GetBaseInfoInterface().SaveBaseInfo(t.Name(), w.Finish());
                f.ExecuteAction(f.aiRefresh);
                // The list stays on the employee (the next password goes to the one the user picks).
                if (grid->Model().Table() && grid->Model().Table()->Locate("ID_", Variant(id)))
                    if (const int row = grid->Model().RowOfRecNo(grid->Model().Table()->RecNo()); row >= 0) {
                        // Locate moves the table's record, while the view has a current index of
                        // its own, so that is set too. The current column is kept; when there is
                        // none (-1), max makes it 0.
                        grid->setCurrentIndex(grid->model()->index(row, std::max(grid->currentIndex().column(), 0)));
                        grid->selectRow(row);
                    }
            }
            // A success informs: the hint's picture.
            ShowDialog({"密码设置成功，该职员可以用新密码登录！", AppVersion().GetClientCaption(), pdtHint, {pbtOk}, pbtOk});
        });
    });
    if (QToolBar* bar = f.ActionBar()) bar->insertAction(f.actGridColumnCustomize, a);
}

}  // namespace

// Built on the first call and kept for the whole run, so ListKind can hand out references into it.
// Entries are filled by position: a member added to TqxListKind anywhere but at the end shifts the
// values after it. The dialog's editors are added in the order of Fields. An entry that stops
// after ExtProperties searches code, name and pinyin and has no Configure step.
const std::vector<TqxListKind>& ListKinds() {
    static const std::vector<TqxListKind> kinds = {
        {bitPartner, "往来单位", "Partner", "PartnerClass", "PartnerClass_Id", "个往来单位", "请输入单位名称!",
         Columns({{"单位编码", "CODE_"}, {"单位名称", "NAME_"}, {"拼音码", "PY_"}, {"联系人", "LINKMAN"},
                  {"电话", "TELEPHONE1"}, {"移动电话", "MOBILPHONE"}, {"地址", "ADDRESS"}, {"备注", "REMARK"}},
                 true),
         {{"NAME_", "单位名称*", "edFullName"}, {"PY_", "拼 音 码*", "edPyCode"}, {"CODE_", "编    码", "edCode"},
          {"PARTNERCLASS_ID", "单位类别", "edClass", TqxFieldChoice::PartnerClass}, {"LINKMAN", "联 系 人", "edLinkMan"}, {"TELEPHONE1", "电    话", "edTelephone"},
          {"MOBILPHONE", "移动电话", "edMobile"}, {"ADDRESS", "地    址", "edAddress"}, {"ZIP", "邮政编码", "edZip"},
          {"EMAIL", "电子邮件", "edEmail"}, {"BANKCODE", "银行账号", "edBank"}, {"TAXCODE", "税    号", "edTax"},
          {"REMARK", "备    注", "edRemark"}},
         true},
        {bitStoreHouse, "仓库信息", "StoreHouse", "StoreHouseClass", "StoreHouseClass_Id", "个仓库", "请输入仓库名称!",
         Columns({{"仓库编码", "CODE_"}, {"仓库名称", "NAME_"}, {"拼音码", "PY_"}, {"联系人", "LINKMAN"},
                  {"电话", "TELEPHONE"}, {"地址", "ADDRESS"}, {"备注", "REMARK"}},
                 true),
         {{"NAME_", "仓库名称*", "edFullName"}, {"PY_", "拼 音 码*", "edPyCode"}, {"CODE_", "编    码", "edCode"},
          {"LINKMAN", "联 系 人", "edLinkMan"}, {"TELEPHONE", "电    话", "edTelephone"},
          {"ADDRESS", "地    址", "edAddress"}, {"REMARK", "备    注", "edRemark"}},
         true},
        // The departments are the employees' classes (类别检索).
        {bitEmployee, "职员信息", "Employees", "Department", "Department_Id", "个职员", "请输入职员姓名!",
         Columns({{"职员编码", "CODE_"}, {"职员姓名", "NAME_"}, {"拼音码", "PY_"}, {"性别", "SEX"},
                  {"电话", "PHONE1"}, {"地址", "ADDRESS"}, {"备注", "REMARK"}},
                 true),
         {{"NAME_", "职员姓名*", "edFullName"}, {"PY_", "拼 音 码*", "edPyCode"}, {"CODE_", "编    码", "edCode"},
          {"SEX", "性    别", "edSex", TqxFieldChoice::Sex},
          {"DEPARTMENT_ID", "部    门", "edDepartment", TqxFieldChoice::Department}, {"PHONE1", "电    话", "edPhone"}, {"ADDRESS", "地    址", "edAddress"},
          {"REMARK", "备    注", "edRemark"}},
         true},
        {bitDepartMent, "部门信息", "Department", "", "", "个部门", "请输入部门名称!",
         Columns({{"部门编码", "CODE_"}, {"部门名称", "NAME_"}, {"拼音码", "PY_"}, {"备注", "REMARK"}}, false),
         {{"NAME_", "部门名称*", "edFullName"}, {"PY_", "拼 音 码*", "edPyCode"}, {"CODE_", "编    码", "edCode"},
          {"REMARK", "备    注", "edRemark"}},
         false},
        {bitFactory, "厂商信息", "Factory", "FactoryClass", "FactoryClass_Id", "个厂商", "请输入厂商名称!",
         Columns({{"厂商编码", "CODE_"}, {"厂商名称", "NAME_"}, {"拼音码", "PY_"}, {"负责人", "BOSSNAME"},
                  {"电话", "TELEPHONE1"}, {"地址", "ADDRESS"}, {"备注", "REMARK"}},
                 false),
         {{"NAME_", "厂商名称*", "edFullName"}, {"PY_", "拼 音 码*", "edPyCode"}, {"CODE_", "编    码", "edCode"},
          {"BOSSNAME", "负 责 人", "edBoss"}, {"TELEPHONE1", "电    话", "edTelephone"},
          {"MOBILPHONE", "移动电话", "edMobile"}, {"ADDRESS", "地    址", "edAddress"},
          {"REMARK", "备    注", "edRemark"}},
         false},
        {bitGoods, "商品信息", "Goods", "GoodsClass", "GoodsClass_Id", "条商品", "请输入商品名称!",
         Columns({{"商品编码", "CODE_"}, {"商品名称", "NAME_"}, {"拼音码", "PY_"}, {"条形码", "BARCODE"},
                  {"单位", "UNIT"}, {"规格", "SPECIAL"}, {"库存数量", "STOCKQTY"}, {"最近进价", "RECENTPRICE"},
                  {"备注", "REMARK"}},
                 true),
         {{"NAME_", "商品名称*", "edFullName"}, {"PY_", "拼 音 码*", "edPyCode"}, {"CODE_", "商品编码", "edCode"},
          {"BARCODE", "条 形 码", "edBarCode"}, {"UNIT", "单    位", "edUnit"}, {"SPECIAL", "规    格", "edSpecial"},
          {"REMARK", "备    注", "edRemark"}},
         true, "CODE_;NAME_;PY_;BARCODE", ConfigureGoodsList},
    };
    return kinds;
}

// Lists the values a choice field may take, each with its text. Sex stores the character itself;
// the other two store the row's id and show the tree by indentation. The first item holds a null
// Variant, so a field can be left unset, and it is the whole answer when the lookup table is
// absent, inactive or lacks ID_ or NAME_.
std::vector<std::pair<Variant, std::string>> FieldChoices(TqxFieldChoice AChoice) {
    std::vector<std::pair<Variant, std::string>> r{{Variant(), ""}};
    if (AChoice == TqxFieldChoice::Sex) {
        for (const char* s : {"男", "女"}) r.emplace_back(Variant(std::string(s)), s);
        return r;
    }
    data::DataTable* t =
        Framework().GetLookupInterface().FindLookupTable(AChoice == TqxFieldChoice::Department ? "DEPARTMENT" : "PARTNERCLASS");
    // Without an open table id stays -1, and the check below returns before t is used.
    const int id = t && t->Active() ? t->FindField("ID_") : -1, name = t ? t->FindField("NAME_") : -1;
    if (id < 0 || name < 0) return r;
    // With no PARENTID field each row gets parent 0, as does a row whose parent is null. The list
    // is then flat as long as no row has id 0.
    const int parentField = t->FindField("PARENTID");
    struct Row {
        int64_t Id, Parent;
        std::string Name;
    };
    std::vector<Row> rows;
    for (int i = 0; i < t->RecordCount(); ++i) {
        const auto& v = t->RowValues(i);
        rows.push_back({v[static_cast<size_t>(id)].AsInt64Def(0),
                        parentField < 0 ? 0 : v[static_cast<size_t>(parentField)].AsInt64Def(0),
                        v[static_cast<size_t>(name)].AsStringDef("")});
    }
    // Each row under its parent, depth first; a parent not in the list (or a
    // parent loop) makes a top row.
    auto known = [&](int64_t parent) {
        return std::any_of(rows.begin(), rows.end(), [&](const Row& x) { return x.Id == parent; });
    };
    // Marks the rows already written. It keeps a row from appearing twice and ends the walk inside
    // a parent loop.
    std::vector<bool> placed(rows.size(), false);
    std::vector<std::pair<size_t, int>> stack;  // row, depth
    auto children = [&](int64_t parent, int depth) {
        // Pushes from the last row to the first because the stack gives back the latest entry
        // first; the children so come out in table order. A row that names itself as its parent is
        // not taken as its own child.
        for (size_t i = rows.size(); i-- > 0;)
            if (!placed[i] && rows[i].Parent == parent && rows[i].Id != parent) stack.emplace_back(i, depth);
    };
    // Pass 0 starts from rows whose parent is not in the list, and the walk places what lies below
    // them. Rows still left are in a parent loop or below one, and pass 1 starts from the first of
    // these. With A under B and B under A, pass 0 skips both; pass 1 writes A at the top and B one
    // step in.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t top = 0; top < rows.size(); ++top) {
            if (placed[top] || (pass == 0 && known(rows[top].Parent))) continue;
            stack.emplace_back(top, 0);
            while (!stack.empty()) {
                const auto [i, depth] = stack.back();
                stack.pop_back();
                if (placed[i]) continue;
                placed[i] = true;
                std::string text;
                // One step is two full-width spaces. Ids 1 (parent 0), 2 and 3 (both parent 1)
                // give 1 without indent, then 2 and 3 with one step each.
                for (int d = 0; d < depth; ++d) text += "　　";
                text += rows[i].Name;
                r.emplace_back(std::piecewise_construct, std::forward_as_tuple(rows[i].Id),
                               std::forward_as_tuple(std::move(text)));
                children(rows[i].Id, depth + 1);
            }
        }
    return r;
}

// ---- editor ----

const TqxListKind& ListKind(TqxBaseInfoType type) {
    for (const auto& k : ListKinds())
        if (k.Type == type) return k;
    throw Exception("未知的基本信息类型！");
}

const TqxListKind& TqxListEditor::Kind() const { return ListKind(BaseInfoType); }

// Makes a new card from the kind's row. Derived editors build on the result: the partner editor
// casts it to TfmBaseInfoEdit without a check, so the dialog made here must stay of that type.
QDialog* TqxListEditor::GetEditFormClass() {
    const TqxListKind& k = Kind();
    auto* f = new TfmBaseInfoEdit;
    f->setWindowTitle(QString::fromUtf8(k.Caption));
    f->pcBaseInfoEdit->setTabText(0, QString::fromUtf8(k.Caption));
    for (const auto& field : k.Fields) {
        // The items are read now, while the dialog is being made, and are not read again here. A
        // choice field takes no part in the required checks below.
        if (field.Choice != TqxFieldChoice::None) {
            f->AddChoiceEditor(field.Field, field.Caption, field.Name, FieldChoices(field.Choice));
            continue;
        }
        QLineEdit* e = f->AddFieldEditor(field.Field, field.Caption, field.Name);
        // The required fields are recognised by field name and not by caption. The kind brings its
        // own message for a blank name; the pinyin message is the same for all.
        if (text::SameText(field.Field, "NAME_")) f->AddRequired(e, k.NameMessage);
        if (text::SameText(field.Field, "PY_")) f->AddRequired(e, "请输入拼音码!");
    }
    if (k.ExtProperties)
        for (int i = 1; i <= 4; ++i) {
            const char* const captions[] = {"扩展属性一", "扩展属性二", "扩展属性三", "扩展属性四"};
            // i = 1 binds P6 to edExp1 and i = 4 binds P9 to edExp4.
            f->AddFieldEditor("P" + std::to_string(5 + i), captions[i - 1], "edExp" + std::to_string(i));
        }
    return f;
}

void TqxListEditor::InitUI() {
    // With no dialog yet, or one of another type, the cast gives null and nothing is shown.
    if (auto* f = dynamic_cast<TfmBaseInfoEdit*>(EditForm.get())) f->ShowEditState();
}

// Fills the defaults of a new row after the base has opened it, and only if the table is then in
// edit state. POSINDEX starts as the record's own ObjectId.
void TqxListEditor::DoNewRecord() {
    TqxBaseInfoEditor::DoNewRecord();
    if (!EditTable || !EditTable->InEdit()) return;
    const TqxListKind& k = Kind();
    // The same defaults are offered to every kind. A field the table does not have is skipped, so
    // no kind needs a list of its own.
    auto set = [&](const char* field, const Variant& v) {
        if (EditTable->FindField(field) >= 0) EditTable->SetValue(field, v);
    };
    // Nothing is set for a ClassId of 0 or less, nor for departments, whose ClassIdField is empty.
    if (ClassId > 0 && *k.ClassIdField) set(k.ClassIdField, Variant(ClassId));
    set("STOPED", Variant(int32_t(0)));
    set("SHOP_ID", Variant(ClientConfig().ShopId));
    set("PARTNERTYPE", Variant(int32_t(0)));
    // A new employee cannot log in until a password and the right are given.
    set("CANLOGIN", Variant(int32_t(0)));
    set("POSINDEX", Variant(static_cast<double>(ObjectId)));
}

// The base's check comes first, so the validator is not asked about input already refused. True
// follows directly on CheckNameAndCode, so a refusal there has to arrive as an exception.
bool TqxListEditor::DoCheckInput() {
    if (!TqxBaseInfoEditor::DoCheckInput()) return false;
    if (Validator) Validator->CheckNameAndCode(Kind().LogicalName);
    return true;
}

// Sends the table's delta after the base's own save step. Without changes there is no request and
// no lookup refresh.
void TqxListEditor::DoSave() {
    TqxBaseInfoEditor::DoSave();
    if (!EditTable || !EditTable->HasDelta()) return;
    data::DataStreamWriter w;
    w.WriteDelta(EditTable->GetDelta());
    Framework().GetBaseInfoInterface().SaveBaseInfo(EditTable->Name(), w.Finish());
    // Cleared only once the service call has returned: if it throws, the changes are still there
    // for another save.
    EditTable->ClearDelta();
    Framework().GetLookupInterface().RefreshLookup(BaseInfoType, 0);
}

// ---- registration ----

void RegisterListKind(TqxBaseInfoType type, TqxActionClassRef action, TqxBaseInfoEditorClassRef editor) {
    // A type without an entry throws here, before its action or editor is registered.
    const TqxListKind& k = ListKind(type);
    ActionRepository().RegisterAction(
        k.ActionId(), k.Caption, action,
        [type](TqxActionHandler* h) -> QWidget* {
            // The lambda holds just the type and finds the kind when a window is made.
            const TqxListKind& kind = ListKind(type);
            auto* f = new TfmBaseInfoForm(h);
            f->setObjectName("fmBaseInfo" + QString::fromUtf8(kind.LogicalName));
            // The columns come first, then the kind's own Configure step, and FormCreate last, so
            // the form is created with both already in place.
            f->SetListColumns(kind.Columns, "合计：", kind.Unit);
            if (kind.Configure) kind.Configure(*f);
            f->FormCreate();
            return f;
        },
        atBaseInfo);
    BaseInfoEditorFactory().RegisterEditor(k.Type, editor);
}

// Called from InitToolBar for each kind, after the base has set up its tool bar. Kinds other than
// employees return at once.
void AddKindCommands(TqxBaseInfoType type, TqxFormAction& handler) {
    if (type != bitEmployee) return;
    if (auto* f = dynamic_cast<TfmBaseInfoForm*>(handler.GetActionForm())) {
        AddPermitCommand(*f);
        AddPasswordCommand(*f);
    }
}

// Partners bring their own action class; the others use the template as it stands. The module adds
// the goods action itself.
std::vector<TqxActionClassRef> ListKindActions() {
    return {ActionClassOf<TqxPartnerAction>(), ActionClassOf<TqxListAction<bitStoreHouse>>(),
            ActionClassOf<TqxListAction<bitEmployee>>(), ActionClassOf<TqxListAction<bitDepartMent>>(),
            ActionClassOf<TqxListAction<bitFactory>>()};
}

}  // namespace qx
