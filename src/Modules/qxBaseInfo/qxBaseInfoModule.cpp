#include "qxBaseInfoModule.h"
#include "qxBaseInfoLists.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "qxActions.h"
#include "qxBuildVersion.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxQueryPrinter.h"
#include "qxEditStyles.h"
#include "qxFramework.h"
#include "qxText.h"
#include "qxUtils.h"

QX_EXPORT_MODULE_CONTROLLER(qx::TqxBaseInfoModule)

namespace qx {

namespace {

// The cost price format: "***" for a user without the right to see costs.
const ui::SpinEditStyle* CostStyle() {
    auto* host = Framework().GetAppHost();
    return host ? dynamic_cast<const ui::SpinEditStyle*>(host->GetEditStyle("StyleCostPrice")) : nullptr;
}
// Runs a user command: a failure is shown, the silent abort is not.
template <class F>
void Guard(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        if (!IsSilentAbort(e)) TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
    }
}

}  // namespace

// ---- action ----

void TqxGoodsAction::RegisterSelf() {
    ActionRepository().RegisterAction(kGoodsActionId, "商品信息", ActionClassOf<TqxGoodsAction>(),
                                      [](TqxActionHandler* h) -> QWidget* { return new TfmGoodsList(h); }, atBaseInfo);
}

void TqxGoodsAction::DoInitConfig(TqxBaseInfoConfig& config) {
    TqxBaseInfoAction::DoInitConfig(config);
    config.LogicalName = "Goods";
    config.ClassLogicalName = "GoodsClass";
    config.BaseInfoType = bitGoods;
    config.ClassIdField = "GoodsClass_Id";
}

// ---- list window ----

TfmGoodsList::TfmGoodsList(TqxActionHandler* owner) : TqxActionFormBase(owner) {
    setObjectName("fmGoodsList");
    Adapter = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROBaseInfoService());
    auto* main = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setObjectName("edSearch");
    search_->setPlaceholderText("名称、拼音、编码或条码");
    bar->addWidget(new QLabel("查询：", this));
    bar->addWidget(search_, 1);
    auto button = [&](const char* caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        bar->addWidget(b);
        return b;
    };
    auto* find = button("查询", "btnQuery");
    auto* add = button("新增", "btnNew");
    auto* edit = button("修改", "btnEdit");
    auto* del = button("删除", "btnDelete");
    auto* save = button("保存", "btnSave");
    auto* refresh = button("刷新", "btnRefresh");
    auto* print = button("打印", "btnPrint");
    auto* preview = button("打印预览", "btnPrintPreview");
    auto* styles = button("打印样式", "btnPrintStyles");
    main->addLayout(bar);
    auto* split = new QSplitter(this);
    tree_ = new ui::DBTreeList(split);
    tree_->setObjectName("tlClass");
    tree_->ParentField = "PARENT_ID";
    tree_->setHeaderHidden(false);
    tree_->setHeaderLabels({"商品类别"});
    tree_->SetTable(&Classes);
    grid_ = new ui::DBGridView(split);
    grid_->setObjectName("cvGoods");
    split->setStretchFactor(1, 1);
    main->addWidget(split, 1);
    grid_->SetColumns({{"", "商品编码", "CODE_"},
                       {"", "商品名称", "NAME_"},
                       {"", "拼音", "PY_"},
                       {"", "条形码", "BARCODE"},
                       {"", "单位", "UNIT"},
                       {"", "规格", "SPECIAL"},
                       {"", "最近进价", "RECENTPRICE"},
                       {"cvPosIndex", "位置索引", "POSINDEX", false},
                       {"cvID", "ID_", "ID_", false}});
    grid_->Model().SetColumnFormat(grid_->ColumnByField("RECENTPRICE"), {false, "", CostStyle()});
    grid_->SetTable(&Goods);
    auto& a = Action();
    a.DataAdapter = Adapter.get();
    a.DataTable = &Goods;
    a.ClassTreeTable = &Classes;
    a.QueryFields = "CODE_;NAME_;PY_;BARCODE";
    connect(find, &QPushButton::clicked, this, [this] { Guard([&] { Search(search_->text().toStdString()); }); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { Guard([&] { Search(search_->text().toStdString()); }); });
    connect(add, &QPushButton::clicked, this, [this] { Guard([&] { Action().NewRecord(); }); });
    connect(edit, &QPushButton::clicked, this, [this] { Guard([&] { Action().EditRecord(); }); });
    connect(grid_, &QTableView::doubleClicked, this, [this] { Guard([&] { Action().EditRecord(); }); });
    connect(del, &QPushButton::clicked, this, [this] { Guard([&] { Action().DeleteCurrent(); }); });
    connect(save, &QPushButton::clicked, this, [this] { Guard([&] { Action().Save(); }); });
    connect(refresh, &QPushButton::clicked, this, [this] { Guard([&] { Action().Refresh(); }); });
    connect(print, &QPushButton::clicked, this, [this] {
        Guard([&] {
            if (!Action().HasPermit(ptPrint)) TqxClientUtils::ShowTip("您没有打印的权限！");
            else Action().Print();
        });
    });
    connect(preview, &QPushButton::clicked, this, [this] { Guard([&] { Action().PrintPreview(); }); });
    connect(styles, &QPushButton::clicked, this, [this] { Guard([&] { Action().GetPrinter()->SelectStyle(); }); });
    preview->setEnabled(a.HasPermit(ptPrintPreview));
    styles->setEnabled(a.HasPermit(ptPrintPreview));
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* i) {
        tree_->setCurrentItem(i);
        Guard([&] { ClassClicked(tree_->FocusedKey().AsInt64Def(0)); });
    });
    FillTree();
}

TfmGoodsList::~TfmGoodsList() {
    if (auto* a = dynamic_cast<TqxBaseInfoAction*>(GetActionObject()); a && a->DataTable == &Goods) {
        a->DataTable = nullptr;
        a->ClassTreeTable = nullptr;
        a->DataAdapter = nullptr;
    }
}

TqxGoodsAction& TfmGoodsList::Action() { return *static_cast<TqxGoodsAction*>(GetActionObject()); }

QTableView* TfmGoodsList::GetExportGrid() { return grid_; }

void TfmGoodsList::FillTree() {
    Adapter->SetGetDataCall("GetData");
    Adapter->Fill(Classes);
    tree_->RefreshNodes();
}

void TfmGoodsList::FocusFirstNode() {
    if (tree_->topLevelItemCount() == 0) return;
    tree_->setCurrentItem(tree_->topLevelItem(0));
    Guard([&] { ClassClicked(tree_->FocusedKey().AsInt64Def(0)); });
}

void TfmGoodsList::ClassClicked(int64_t classId) {
    auto& a = Action();
    a.QueryType = biqtClass;
    a.QueryClassId = classId;
    a.LoadBaseInfoByClassId(classId);
    grid_->FocusFirst();
}

void TfmGoodsList::Search(const std::string& textValue) {
    auto& a = Action();
    a.QueryType = biqtAny;
    a.QueryStr = text::UpperAscii(text::Trim(textValue));
    a.QueryAny();
    grid_->FocusFirst();
}

int64_t TfmGoodsList::Neighbour(int step) {
    const int row = grid_->FocusedRow() + step;
    if (row < 0 || row >= grid_->FilteredCount()) return -1;
    grid_->FocusRow(row);
    return grid_->Model().Value(row, "ID_").AsInt64Def(-1);
}

int64_t TfmGoodsList::GetNextRecordId() { return Neighbour(1); }
int64_t TfmGoodsList::GetPrevRecordId() { return Neighbour(-1); }

// ---- edit dialog ----

TfmGoodsEdit::TfmGoodsEdit() {
    setObjectName("fmGoodsEdit");
    setWindowTitle("商品信息");
    adapter_ = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROBaseInfoService());
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    Code = edit("edCode");
    Name = edit("edName");
    Py = edit("edPy");
    BarCode = edit("edBarCode");
    Unit = edit("edUnit");
    Special = edit("edSpecial");
    Class = new QComboBox(this);
    Class->setObjectName("cbClass");
    form->addRow("商品编码", Code);
    form->addRow("商品名称", Name);
    form->addRow("拼音码", Py);
    form->addRow("条形码", BarCode);
    form->addRow("单位", Unit);
    form->addRow("规格", Special);
    form->addRow("商品类别", Class);
    main->addLayout(form);
    Status = new QLabel(this);
    Status->setObjectName("lblStatus");
    main->addWidget(Status);
    auto* buttons = new QHBoxLayout;
    auto* prev = new QPushButton("上一条", this);
    auto* next = new QPushButton("下一条", this);
    auto* ok = new QPushButton("保存", this);
    auto* cancel = new QPushButton("退出", this);
    ok->setObjectName("btnSave");
    for (auto* b : {prev, next, ok, cancel}) buttons->addWidget(b);
    main->addLayout(buttons);
    connect(Name, &QLineEdit::textEdited, this,
            [this](const QString& t) { Py->setText(QString::fromStdString(TqxUtils::GetPYCode(t.toStdString()))); });
    connect(ok, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(next, &QPushButton::clicked, this, [this] {
        Guard([&] {
            editor_->NextRecord();
            ShowRecord();
        });
    });
    connect(prev, &QPushButton::clicked, this, [this] {
        Guard([&] {
            editor_->PrevRecord();
            ShowRecord();
        });
    });
    // Classes of the goods from the lookup list.
    if (data::DataTable* c = Framework().GetLookupInterface().GetGoodsClassTable(); c && c->Active())
        for (int i = 0; i < c->RecordCount(); ++i) {
            const auto& row = c->RowValues(i);
            Class->addItem(QString::fromStdString(row.at(static_cast<size_t>(c->FieldIndex("NAME_"))).AsStringDef("")),
                           QVariant::fromValue<qlonglong>(row.at(static_cast<size_t>(c->FieldIndex("ID_"))).AsInt64Def(0)));
        }
}

void TfmGoodsEdit::ShowRecord() {
    auto text = [&](const char* f) {
        return table_.Active() && table_.FindField(f) >= 0 ? QString::fromStdString(table_.Value(f).AsStringDef(""))
                                                          : QString();
    };
    Code->setText(text("CODE_"));
    Name->setText(text("NAME_"));
    Py->setText(text("PY_"));
    BarCode->setText(text("BARCODE"));
    Unit->setText(text("UNIT"));
    Special->setText(text("SPECIAL"));
    if (table_.Active() && table_.FindField("GOODSCLASS_ID") >= 0) {
        const int i = Class->findData(QVariant::fromValue<qlonglong>(table_.Value("GOODSCLASS_ID").AsInt64Def(0)));
        Class->setCurrentIndex(i);
    }
    const bool ro = editor_ && editor_->IsReadOnly;
    for (auto* e : {Code, Name, Py, BarCode, Unit, Special}) e->setReadOnly(ro);
    Class->setEnabled(!ro);
    if (editor_ && !editor_->Locked && !editor_->LockedUser.empty())
        Status->setText(QString::fromStdString("用户“" + editor_->LockedUser + "”正在编辑此商品，只能查看。"));
    else if (ro)
        Status->setText("您没有修改商品信息的权限，只能查看。");
    else
        Status->clear();
}

void TfmGoodsEdit::StoreRecord() {
    if (!table_.Active() || table_.ReadOnly()) return;
    if (!table_.InEdit()) {
        if (table_.IsEmpty()) return;
        table_.Edit();
    }
    auto put = [&](const char* f, const QString& v) {
        if (table_.FindField(f) < 0) return;
        const Variant now(v.toStdString());
        if (table_.Value(f).AsStringDef("") != v.toStdString()) table_.SetValue(f, now);
    };
    put("CODE_", Code->text().trimmed());
    put("NAME_", Name->text().trimmed());
    // A name without pinyin initials gets them.
    if (Py->text().trimmed().isEmpty()) Py->setText(QString::fromStdString(TqxUtils::GetPYCode(Name->text().trimmed().toStdString())));
    put("PY_", Py->text().trimmed());
    put("BARCODE", BarCode->text().trimmed());
    put("UNIT", Unit->text().trimmed());
    put("SPECIAL", Special->text().trimmed());
    if (Class->currentIndex() >= 0 && table_.FindField("GOODSCLASS_ID") >= 0 &&
        table_.Value("GOODSCLASS_ID").AsInt64Def(0) != Class->currentData().toLongLong())
        table_.SetValue("GOODSCLASS_ID", Variant(static_cast<int64_t>(Class->currentData().toLongLong())));
}

bool TfmGoodsEdit::CheckInput() {
    if (Name->text().trimmed().isEmpty()) {
        TqxClientUtils::ShowTip("商品名称不能为空！");
        Name->setFocus();
        Abort();
    }
    return true;
}

void TfmGoodsEdit::SaveClicked() {
    if (!editor_ || editor_->IsReadOnly) {
        reject();
        return;
    }
    try {
        StoreRecord();
        editor_->Save();
        accept();
    } catch (const std::exception& e) {
        if (!IsSilentAbort(e)) TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
    }
}

// ---- editor ----

void TqxGoodsEditor::DoNewRecord() {
    TqxBaseInfoEditor::DoNewRecord();
    if (!EditTable || !EditTable->InEdit()) return;
    EditTable->SetValue("BASEGOODSID", Variant(ObjectId));
    EditTable->SetValue("RATE", Variant(1.0));
    EditTable->SetValue("STOPED", Variant(int32_t(0)));
    if (ClassId > 0) EditTable->SetValue("GOODSCLASS_ID", Variant(ClassId));
}

void TqxGoodsEditor::AfterLoadRecord() {
    TqxBaseInfoEditor::AfterLoadRecord();
    // The price a purchase posts meanwhile must not be overwritten.
    Validator->Values.clear();
    if (!IsNew && EditTable && EditTable->Active() && !EditTable->IsEmpty())
        Validator->RegisterValidateFields("GOODS", {"RECENTPRICE"}, *EditTable);
}

void TqxGoodsEditor::InitUI() {
    if (auto* f = dynamic_cast<TfmGoodsEdit*>(EditForm.get())) f->ShowRecord();
}

void TqxGoodsEditor::DoSave() {
    TqxBaseInfoEditor::DoSave();
    if (EditTable && EditTable->HasDelta()) DataAdapter->ApplyUpdates(*EditTable);
}

// ---- module ----

void TqxBaseInfoModule::RegisterModuleActions() {
    TqxClientModuleController::RegisterModuleActions();
    std::vector<TqxActionClassRef> actions{ActionClassOf<TqxGoodsAction>()};
    for (TqxActionClassRef a : ListKindActions()) actions.push_back(a);
    RegisterActions(actions);
    BaseInfoEditorFactory().RegisterEditor(bitGoods, EditorClassOf<TqxGoodsEditor>());
}

}  // namespace qx
