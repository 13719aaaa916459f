#include "qxBaseInfoLists.h"
#include "qxBaseInfoGoods.h"

#include <QAction>
#include <QLineEdit>
#include <QToolBar>
#include <QTabWidget>

#include "fuBaseInfo.h"
#include "fuBaseInfoEdit.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxActions.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxRemoteService.h"
#include "qxText.h"

namespace qx {

namespace {

std::vector<ui::GridColumn> Columns(std::initializer_list<std::pair<const char*, const char*>> shown, bool ext) {
    std::vector<ui::GridColumn> r;
    for (const auto& [caption, field] : shown) r.push_back({"", caption, field});
    if (ext)
        for (int i = 0; i < 4; ++i) {
            const char* const captions[] = {"扩展属性一", "扩展属性二", "扩展属性三", "扩展属性四"};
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

}  // namespace

const std::vector<TqxListKind>& ListKinds() {
    static const std::vector<TqxListKind> kinds = {
        {bitPartner, "往来单位", "Partner", "PartnerClass", "PartnerClass_Id", "个往来单位", "请输入单位名称!",
         Columns({{"单位编码", "CODE_"}, {"单位名称", "NAME_"}, {"拼音码", "PY_"}, {"联系人", "LINKMAN"},
                  {"电话", "TELEPHONE1"}, {"移动电话", "MOBILPHONE"}, {"地址", "ADDRESS"}, {"备注", "REMARK"}},
                 true),
         {{"NAME_", "单位名称*", "edFullName"}, {"PY_", "拼 音 码*", "edPyCode"}, {"CODE_", "编    码", "edCode"},
          {"LINKMAN", "联 系 人", "edLinkMan"}, {"TELEPHONE1", "电    话", "edTelephone"},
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
        {bitEmployee, "职员信息", "Employees", "", "Department_Id", "个职员", "请输入职员姓名!",
         Columns({{"职员编码", "CODE_"}, {"职员姓名", "NAME_"}, {"拼音码", "PY_"}, {"性别", "SEX"},
                  {"电话", "PHONE1"}, {"地址", "ADDRESS"}, {"备注", "REMARK"}},
                 true),
         {{"NAME_", "职员姓名*", "edFullName"}, {"PY_", "拼 音 码*", "edPyCode"}, {"CODE_", "编    码", "edCode"},
          {"SEX", "性    别", "edSex"}, {"PHONE1", "电    话", "edPhone"}, {"ADDRESS", "地    址", "edAddress"},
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

// ---- editor ----

const TqxListKind& TqxListEditor::Kind() const {
    for (const auto& k : ListKinds())
        if (k.Type == BaseInfoType) return k;
    throw Exception("未知的基本信息类型！");
}

QDialog* TqxListEditor::GetEditFormClass() {
    const TqxListKind& k = Kind();
    auto* f = new TfmBaseInfoEdit;
    f->setWindowTitle(QString::fromUtf8(k.Caption));
    f->pcBaseInfoEdit->setTabText(0, QString::fromUtf8(k.Caption));
    for (const auto& field : k.Fields) {
        QLineEdit* e = f->AddFieldEditor(field.Field, field.Caption, field.Name);
        if (text::SameText(field.Field, "NAME_")) f->AddRequired(e, k.NameMessage);
        if (text::SameText(field.Field, "PY_")) f->AddRequired(e, "请输入拼音码!");
    }
    if (k.ExtProperties)
        for (int i = 1; i <= 4; ++i) {
            const char* const captions[] = {"扩展属性一", "扩展属性二", "扩展属性三", "扩展属性四"};
            f->AddFieldEditor("P" + std::to_string(5 + i), captions[i - 1], "edExp" + std::to_string(i));
        }
    return f;
}

void TqxListEditor::InitUI() {
    if (auto* f = dynamic_cast<TfmBaseInfoEdit*>(EditForm.get())) f->ShowEditState();
}

void TqxListEditor::DoNewRecord() {
    TqxBaseInfoEditor::DoNewRecord();
    if (!EditTable || !EditTable->InEdit()) return;
    const TqxListKind& k = Kind();
    auto set = [&](const char* field, const Variant& v) {
        if (EditTable->FindField(field) >= 0) EditTable->SetValue(field, v);
    };
    if (ClassId > 0 && *k.ClassIdField) set(k.ClassIdField, Variant(ClassId));
    set("STOPED", Variant(int32_t(0)));
    set("SHOP_ID", Variant(ClientConfig().ShopId));
    set("PARTNERTYPE", Variant(int32_t(0)));
    // A new employee cannot log in until a password and the right are given.
    set("CANLOGIN", Variant(int32_t(0)));
    set("POSINDEX", Variant(static_cast<double>(ObjectId)));
}

bool TqxListEditor::DoCheckInput() {
    if (!TqxBaseInfoEditor::DoCheckInput()) return false;
    if (Validator) Validator->CheckNameAndCode(Kind().LogicalName);
    return true;
}

void TqxListEditor::DoSave() {
    TqxBaseInfoEditor::DoSave();
    if (!EditTable || !EditTable->HasDelta()) return;
    data::DataStreamWriter w;
    w.WriteDelta(EditTable->GetDelta());
    Framework().GetBaseInfoInterface().SaveBaseInfo(EditTable->Name(), w.Finish());
    EditTable->ClearDelta();
    Framework().GetLookupInterface().RefreshLookup(BaseInfoType, 0);
}

// ---- registration ----

void RegisterListKind(size_t index, TqxActionClassRef action, TqxBaseInfoEditorClassRef editor) {
    const TqxListKind& k = ListKinds().at(index);
    ActionRepository().RegisterAction(
        k.ActionId(), k.Caption, action,
        [index](TqxActionHandler* h) -> QWidget* {
            const TqxListKind& kind = ListKinds().at(index);
            auto* f = new TfmBaseInfoForm(h);
            f->setObjectName("fmBaseInfo" + QString::fromUtf8(kind.LogicalName));
            f->SetListColumns(kind.Columns, "合计：", kind.Unit);
            if (kind.Configure) kind.Configure(*f);
            f->FormCreate();
            return f;
        },
        atBaseInfo);
    BaseInfoEditorFactory().RegisterEditor(k.Type, editor);
}

void AddKindCommands(size_t index, TqxFormAction& handler) {
    if (ListKinds().at(index).Type != bitEmployee) return;
    if (auto* f = dynamic_cast<TfmBaseInfoForm*>(handler.GetActionForm())) AddPermitCommand(*f);
}

std::vector<TqxActionClassRef> ListKindActions() {
    return {ActionClassOf<TqxListAction<0>>(), ActionClassOf<TqxListAction<1>>(), ActionClassOf<TqxListAction<2>>(),
            ActionClassOf<TqxListAction<3>>(), ActionClassOf<TqxListAction<4>>()};
}

}  // namespace qx
