/*
 * Offers one dialog for choosing a record of many kinds, such as users, warehouses or partners.
 * The constructor builds one grid page per kind, and the type of the current selector decides
 * which page is active. SetSelector comes first, then SetupUI, which prepares the tree, the
 * columns and the page; after that the window is shown or TestFuzzyQuery tries to settle the
 * choice without it. Searches by text or by class are passed to the selector, after which the
 * window fits the columns. The outcome is the ID_ of the focused row, kept in currentKey_ and read
 * through GetCurrentKey.
 */
#include "fuSelect.h"

#include <QHBoxLayout>
#include <QHeaderView>

#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxBaseInfoEditor.h"
#include "qxBaseInfoSelector.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxDataTable.h"
#include "qxEditStyles.h"
#include "qxFramework.h"
#include "qxGridColumnController.h"
#include "qxGridUtils.h"
#include "qxText.h"

namespace qx {

namespace {

using ui::GridColumn;

std::vector<GridColumn> Ext() {
    return {{"", "扩展属性一", "P6"}, {"", "扩展属性二", "P7"}, {"", "扩展属性三", "P8"}, {"", "扩展属性四", "P9"}};
}

// Builds a column list in the order shown, extension, hidden. Example: NAME_ shown, ID_ hidden and
// ext true give NAME_, P6, P7, P8, P9, ID_. A hidden column gets its field name as caption.
std::vector<GridColumn> Cols(std::vector<GridColumn> shown, std::vector<std::string> hidden, bool ext = false) {
    if (ext)
        for (auto& c : Ext()) shown.push_back(c);
    for (auto& h : hidden) shown.push_back({"", h, h, false});
    return shown;
}

// Ties a kind to the right that shows the edit button and to what that button opens.
struct KindInfo {
    TqxSelectType type;
    std::string action;       // the action whose right shows the edit button
    std::string editCaption;  // the list the edit button opens
    // With bitNone there is no editor by type, and EditClicked runs the action named by
    // editCaption instead.
    TqxBaseInfoType baseInfo;
};

// Built at the first call and kept until the program ends, so pointers into it stay valid. A kind
// without an entry, such as stShop, gets no edit button.
const std::vector<KindInfo>& Kinds() {
    static const std::vector<KindInfo> k = {
        {stGoods, "商品信息", "商品信息", bitGoods},
        {stUser, "职员信息", "职员信息", bitEmployee},
        {stStoreHouse, "仓库信息", "仓库信息", bitStoreHouse},
        {stAccount, "会计科目", "会计科目信息", bitNone},
        {stDepartment, "部门信息", "部门信息", bitNone},
        {stPOS, "Pos机管理", "", bitNone},
        {stPartner, "往来单位", "往来单位", bitPartner},
        {stMaterialFlowCompany, "物流公司信息", "物流公司信息", bitMaterialFlowCompany},
        {stFactory, "厂商信息", "厂商信息", bitFactory},
    };
    return k;
}

// Returns null for a kind without an entry; callers have to check.
const KindInfo* KindOf(TqxSelectType t) {
    for (const auto& k : Kinds())
        if (k.type == t) return &k;
    return nullptr;
}

}  // namespace

// No selector is set yet, so the handlers connected here test selector_ when they run, not now.
TfmSelect::TfmSelect(QWidget* parent) : TqxDialogActionForm(nullptr, parent) {
    setObjectName("fmSelect");
    auto* body = new QVBoxLayout(Body());
    body->addWidget(new QLabel("请在下面输入框中输入查询条件，按回车键选定，用上下键移动", Body()));
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel("关键字", Body()));
    edInput_ = new QLineEdit(Body());
    edInput_->setObjectName("edInput");
    // Through this filter the keys typed in the text box also search and move the row in the grid,
    // while the focus stays in the box.
    edInput_->installEventFilter(this);
    line->addWidget(edInput_);
    customize_ = new QPushButton("列配置", Body());
    edit_ = new QPushButton("进入编辑[&E]", Body());
    line->addWidget(customize_);
    line->addWidget(edit_);
    body->addLayout(line);
    auto* split = new QSplitter(Body());
    tlSelect_ = new ui::DBTreeList(split);
    tlSelect_->setObjectName("tlSelect");
    tlSelect_->ParentField = "PARENT_ID";
    tlSelect_->setHeaderHidden(false);
    tlSelect_->setHeaderLabels({"类名称"});
    // The tree stays hidden until SetTreeListDataSource is given a table.
    tlSelect_->hide();
    level_ = new QStackedWidget(split);
    level_->setObjectName("cgSelect");
    split->setStretchFactor(1, 1);
    // Wide enough for a partner's name and its three balances beside the tree.
    split->setSizes({180, 820});
    body->addWidget(split, 1);
    // The pages are put into level_, so it has to exist by now.
    RegisterViews();
    connect(tlSelect_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* i) {
        tlSelect_->setCurrentItem(i);
        TreeClicked(tlSelect_->FocusedKey());
    });
    connect(edit_, &QPushButton::clicked, this, [this] { EditClicked(); });
    // The dialog may have changed the columns, so the footer's sum formats are set again
    // afterwards.
    connect(customize_, &QPushButton::clicked, this, [this] {
        if (!selector_) return;
        selector_->DoCustomize();
        if (ui::DBGridView* v = GetActiveView()) SetSumFooterFormats(*v);
    });
    // Inherited connections from OK to this window are dropped first, so a click without a focused
    // row leaves the window open. The new connection must come after, or it would be dropped as
    // well.
    disconnect(OkButton(), nullptr, this, nullptr);
    connect(OkButton(), &QPushButton::clicked, this, [this] { OkClicked(); });
    resize(1000, 520);
}

// Creates the grids once, whatever selector comes later. The widgets belong to their Qt parents;
// views_ merely finds a grid by its kind.
void TfmSelect::RegisterViews() {
    auto add = [&](TqxSelectType t, const char* name, std::vector<GridColumn> cols) {
        // Each view on a page of its own with its footer row under it.
        auto* page = new QWidget(level_);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto* v = new ui::DBGridView(page);
        v->setObjectName(name);
        // Tab goes on from the list to the buttons (arrows move in it).
        v->setTabKeyNavigation(false);
        v->SetColumns(std::move(cols));
        l->addWidget(v, 1);
        l->addWidget(new ui::GridFooterRow(v, page));
        level_->addWidget(page);
        views_[t] = v;
        // A double click confirms in single mode. In multi-select mode it does nothing here, as
        // clicks there mark rows.
        connect(v, &QTableView::doubleClicked, this, [this] {
            if (selector_ && !selector_->MultiSelect) OkClicked();
        });
    };
    add(stUser, "cvUsers",
        Cols({{"", "人员编码", "CODE_"}, {"", "人员姓名", "NAME_"}, {"", "拼音缩写", "PY_"}},
             {"ID_", "DEPARTMENT_ID", "posindex"}, true));
    add(stVendor, "cvVendor", Cols({{"", "供应商编码", "CODE_"}, {"", "供应商名称", "NAME_"}, {"", "拼音缩写", "PY_"}}, {"ID_"}));
    add(stCustomer, "cvCustomer", Cols({{"", "客户编码", "CODE_"}, {"", "客户名称", "NAME_"}, {"", "拼音缩写", "PY_"}}, {"ID_"}));
    add(stStoreHouse, "cvStoreHouse",
        Cols({{"", "仓库编码", "CODE_"}, {"", "仓库名称", "NAME_"}, {"", "拼音缩写", "PY_"}},
             {"ID_", "STOREHOUSECLASS_ID", "posindex"}, true));
    // This kind and stAccount start without columns; SetupUI makes them from the dataset's fields
    // once the table is active.
    add(stGoodsType, "cvGoodsType", {});
    add(stAccount, "cvAccount", {});
    add(stPOS, "cvPOS", Cols({{"", "POS编码", "CODE_"}, {"", "POS名称", "NAME_"}}, {"ID_"}));
    add(stShop, "cvShop", Cols({{"", "门店编码", "CODE_"}, {"", "门店名称", "NAME_"}}, {"ID_"}));
    // The captions of the three balances are also keys: IsBalanceColumn compares them literally. A
    // caption changed here alone would lose its money format and no longer follow
    // DisplayPartnerFinancial.
    add(stPartner, "cvPartner",
        Cols({{"", "往来单位编码", "CODE_"}, {"", "往来单位名称", "NAME_"}, {"", "拼音缩写", "py_"},
              {"", "核销后余额", "DELTARECIEVE"}, {"", "应收账款", "recieve"}, {"", "应付账款", "pay"}},
             {"id_", "PARTNERCLASS_ID", "MakerId", "posindex"}, true));
    add(stBillType, "cvBillType", Cols({{"", "类型名称", "NAME_"}}, {"ID_", "CODE_", "PY_"}));
    add(stGoods, "cvGoods",
        Cols({{"", "商品编码", "CODE_"}, {"", "条形码", "BARCODE"}, {"", "品名", "NAME_"}, {"", "单位", "UNIT"}},
             {"ID_", "PY_"}));
    add(stMaterialFlowCompany, "cvMaterialFlowCompany",
        Cols({{"", "物流公司编码", "CODE_"}, {"", "物流公司名称", "NAME_"}, {"", "拼音缩写", "py_"},
              {"", "核销后余额", "DELTARECIEVE"}, {"", "应付账款", "pay"}, {"", "应收账款", "recieve"}},
             {"id_", "MaterialFlowCompanyCLASS_ID"}, true));
    add(stFactory, "cvFactory",
        Cols({{"", "厂商编码", "Code_"}, {"", "拼音码", "py_"}, {"", "厂商名称", "Name_"}}, {"id_", "FactoryClass_Id"}));
}

// Null for a kind that has no grid registered; callers check before use.
ui::DBGridView* TfmSelect::View(TqxSelectType type) const {
    auto it = views_.find(type);
    return it == views_.end() ? nullptr : it->second;
}

ui::DBGridView* TfmSelect::GetActiveView() const { return selector_ ? View(selector_->GetType()) : nullptr; }

// Without a selector the answer is stGoods, so code that must tell the two cases apart tests
// selector_ first.
TqxSelectType TfmSelect::GetSelectType() const { return selector_ ? selector_->GetType() : stGoods; }

// Stores the pointer without taking ownership or changing what is shown; SetupUI has to follow to
// bring up the new kind.
void TfmSelect::SetSelector(TqxBaseInfoSelector* selector) { selector_ = selector; }

// A null table hides the tree, for kinds without classes. The nodes are rebuilt after the table is
// set, as they are read from it.
void TfmSelect::SetTreeListDataSource(data::DataTable* table) {
    tlSelect_->SetTable(table);
    tlSelect_->setVisible(table != nullptr);
    tlSelect_->RefreshNodes();
    // No class chosen until the user clicks one.
    tlSelect_->setCurrentItem(nullptr);
    tlSelect_->collapseAll();
}

// Adds the check column in front when it is not there yet and otherwise just shows or hides it.
void TfmSelect::ShowSelectedColumn(bool visible) {
    ui::DBGridView* v = GetActiveView();
    if (!v) return;
    auto& cols = v->Model().Columns();
    // Tag 100 marks the check column, so a second call does not insert another one.
    if (cols.empty() || cols.front().Tag != 100) {
        // A copy is changed because cols refers to the model's own list, which SetColumns
        // replaces.
        auto copy = cols;
        copy.insert(copy.begin(), ui::GridColumn{"cvSelected", "选中", "SELECTED", visible, 100});
        v->SetColumns(std::move(copy));
    }
    v->ShowColumn("cvSelected", visible);
    // In MultiSelection mode a click toggles its row and leaves the other selected rows alone,
    // without Ctrl.
    v->setSelectionMode(visible ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

// Prepares the window for the current selector. Columns from the dataset must be made before
// ShowSelectedColumn adds the check column: after that the list is no longer empty and the
// dataset's fields would be left out.
void TfmSelect::SetupUI() {
    if (!selector_) return;
    ui::DBGridView* v = GetActiveView();
    auto* setup = selector_->Setup;
    SetTreeListDataSource(setup ? setup->TreeDataSource : nullptr);
    if (v) {
        // Kinds whose columns come from the dataset.
        if (v->Model().Columns().empty() && v->Model().Table() && v->Model().Table()->Active()) {
            std::vector<ui::GridColumn> cols;
            for (const auto& f : v->Model().Table()->Fields()) {
                // Keys are of no use to the user and are hidden: ID_ itself and longer names
                // ending in _ID, in upper or lower case. PARENT_ID has 9 characters, its last 3
                // are _ID, so it is hidden; NAME_ is shown.
                const bool hidden = text::SameText(f.name, "ID_") || (f.name.size() > 3 && text::SameText(f.name.substr(f.name.size() - 3), "_ID"));
                cols.push_back({"", f.name, f.name, !hidden});
            }
            v->SetColumns(std::move(cols));
        }
        // The stack holds the page with grid and footer, so the grid's parent is made current, not
        // the grid.
        level_->setCurrentWidget(v->parentWidget());
    }
    if (selector_->MultiSelect != showsMultiSelect_) {
        showsMultiSelect_ = selector_->MultiSelect;
        ShowSelectedColumn(showsMultiSelect_);
    }
    // The money styles are set before the footer formats, since they also mark the balances as
    // summed.
    SetBalanceStyles();
    if (v) {
        v->RefreshRows();
        SetSumFooterFormats(*v);
    }
}

void TfmSelect::SetBalanceStyles() {
    // The balances of partners and logistics companies: money, summed in the footer.
    const ui::SpinEditStyle* money = &Framework().GetEditStyle("StyleMoney");
    // Both kinds are handled whichever is active. A column that already has a style is skipped, so
    // repeated calls do not overwrite it.
    for (TqxSelectType t : {stPartner, stMaterialFlowCompany})
        if (ui::DBGridView* v = View(t))
            for (int c = 0; c < v->Model().columnCount(); ++c)
                if (IsBalanceColumn(v->Model().Columns()[static_cast<size_t>(c)].Caption) && !v->Model().Format(c).Style)
                    v->Model().SetColumnFormat(c, {true, "", money});
}

bool TfmSelect::IsBalanceColumn(const std::string& caption) {
    return caption == "应收账款" || caption == "应付账款" || caption == "核销后余额";
}

// Names the class field of a row; kinds not listed here give an empty string.
std::string TfmSelect::GetParentFieldName(TqxSelectType type) {
    switch (type) {
        case stUser: return "Department_Id";
        case stStoreHouse: return "STOREHOUSECLASS_ID";
        case stPartner: return "PartnerClass_Id";
        default: return {};
    }
}

// The button needs an entry in Kinds, a user id of 0 or more and the right to the entry's action.
void TfmSelect::SetEditButtonStatus() {
    const KindInfo* k = KindOf(GetSelectType());
    bool visible = false;
    if (k && PermitController().UserId() >= 0) visible = PermitController().CanDoAction(k->action);
    edit_->setVisible(visible && GetSelectType() != stBillType);
}

// Starts with SearchText, which TestFuzzyQuery may have left. Setting the text in code sends no
// key event, so the search is started explicitly.
void TfmSelect::showEvent(QShowEvent* e) {
    TqxDialogActionForm::showEvent(e);
    edInput_->setText(QString::fromStdString(SearchText));
    edInput_->setFocus();
    // The selector is called directly, because fitting the columns has to wait until the balance
    // columns below are shown or hidden.
    if (selector_) selector_->Search(SearchText);
    ui::DBGridView* v = GetActiveView();
    if (v && GetSelectType() == stPartner) {
        // A balance shows when its layout entry does and the partners' figures may show.
        TqxGridColumnController* layout = selector_->ColumnController.get();
        for (size_t i = 0; i < v->Model().Columns().size(); ++i) {
            ui::GridColumn& c = v->Model().Columns()[i];
            if (!IsBalanceColumn(c.Caption)) continue;
            const TqxColumnProperty* entry = layout ? layout->GetProperty(c.Caption) : nullptr;
            // Both conditions must hold: with DisplayPartnerFinancial off a balance is hidden even
            // if the layout shows it; with it on and no layout entry the balance is shown.
            c.Visible = ClientConfig().DisplayPartnerFinancial && (!entry || entry->Visible);
            // Visible is the model's flag; the view's column is hidden or shown separately to
            // match it.
            v->setColumnHidden(static_cast<int>(i), !c.Visible);
        }
    }
    if (v) SetSumFooterFormats(*v);
    Fit();
    tlSelect_->collapseAll();
    SetEditButtonStatus();
}

// Without a column controller the widths are simply fitted. With one they are fitted just as long
// as the user has not configured the layout; after that the user's widths stay.
void TfmSelect::Fit() {
    ui::DBGridView* v = GetActiveView();
    if (!v || !selector_) return;
    TqxGridColumnController* layout = selector_->ColumnController.get();
    if (!layout) {
        FitColumns(*v);
        return;
    }
    // The window's own widths, never saved as the user's.
    if (layout->IsNeverConfiged()) layout->Arrange([&] { FitColumns(*v); });
}

// Needs a selector to be set. Fitting comes after the search, because the width of the name column
// depends on the rows found.
void TfmSelect::Search(const std::string& AText) {
    selector_->Search(AText);
    Fit();
}

void TfmSelect::FitColumns(ui::DBGridView& v) {
    // Until the user lays the columns out: the name shows whole (the longest of
    // the rows shown so far), the four extension properties (often unused) take little room.
    FitGridTexts(v, {"NAME_"});
    // Runs last, so 72 pixels stand for these four columns whatever the text fitting gave them.
    for (int c = 0; c < v.Model().columnCount(); ++c) {
        const std::string& field = v.Model().Columns()[static_cast<size_t>(c)].Field;
        if (text::SameText(field, "P6") || text::SameText(field, "P7") || text::SameText(field, "P8") ||
            text::SameText(field, "P9"))
            v.setColumnWidth(c, 72);
    }
}

bool TfmSelect::eventFilter(QObject* o, QEvent* e) {
    // Searching waits for the key's release, when the text box already holds the new text.
    if (o == edInput_ && e->type() == QEvent::KeyRelease) InputKeyUp(static_cast<QKeyEvent*>(e)->key());
    // Enter is taken at the press and consumed, so the dialog does not also press a default
    // button. Its release reaches InputKeyUp, which ignores it.
    if (o == edInput_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OkClicked();
            return true;
        }
    }
    return TqxDialogActionForm::eventFilter(o, e);
}

void TfmSelect::InputKeyUp(int key) {
    ui::DBGridView* v = GetActiveView();
    if (!v || !selector_) return;
    if (key == Qt::Key_Up) {
        // Stops at the top: from row 0, max(0, -1) stays 0. With no row focused (-1) Up goes to
        // row 0.
        v->FocusRow(std::max(0, v->FocusedRow() - 1));
    } else if (key == Qt::Key_Down) {
        // Stops at the last row: with 5 rows, Down on row 4 gives min(4, 5), so it stays at 4.
        v->FocusRow(std::min(v->FilteredCount() - 1, v->FocusedRow() + 1));
    } else if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        // Other keys search again with the whole text, even those that did not change it, such as
        // Left or Shift.
        Search(edInput_->text().toStdString());
    }
}

// True when the text finds exactly one row, whose key is then kept in currentKey_. SearchText is
// stored in any case, so a window shown after a false result opens with the same text.
bool TfmSelect::TestFuzzyQuery(const std::string& textValue) {
    SearchText = textValue;
    if (text::Trim(textValue).empty() || !selector_) return false;
    Search(textValue);
    ui::DBGridView* v = GetActiveView();
    if (!v || v->FilteredCount() != 1) return false;
    v->FocusFirst();
    currentKey_ = v->FocusedValue("ID_");
    return true;
}

// Reads the key afresh from the focused row, replacing what was stored before; an empty list gives
// -1.
Variant TfmSelect::GetCurrentKey() {
    ui::DBGridView* v = GetActiveView();
    if (v && v->FilteredCount() > 0)
        currentKey_ = v->FocusedValue("ID_");
    else
        currentKey_ = Variant(int64_t(-1));
    return currentKey_;
}

// Without rows or a focused row the window stays open. The key is stored before accept, so it is
// ready when the dialog returns.
void TfmSelect::OkClicked() {
    ui::DBGridView* v = GetActiveView();
    if (!v || v->FilteredCount() == 0 || v->FocusedRow() < 0) return;
    GetCurrentKey();
    accept();
}

void TfmSelect::RefreshFilter() {
    if (!selector_) return;
    // The class counts just when one is picked, the tree is visible and the text box is empty.
    // With any text typed, the text search is run instead, even if a class is still highlighted.
    if (const Variant id = tlSelect_->FocusedKey(); !id.IsEmptyOrNull() && tlSelect_->isVisible() && edInput_->text().isEmpty())
        selector_->SearchByClass(id);
    else
        selector_->Search(edInput_->text().toStdString());
    Fit();
}

void TfmSelect::TreeClicked(const Variant& classId) {
    if (classId.IsEmptyOrNull() || !selector_) return;
    // Text and class are not combined. Emptying the box also makes a later RefreshFilter stay with
    // the class; clearing it in code is no key event and starts no search.
    edInput_->clear();
    selector_->SearchByClass(classId);
    if (auto* v = GetActiveView()) v->setFocus();
}

// Opens the editor on the focused record, or with -1 when the list is empty.
void TfmSelect::EditClicked() {
    ui::DBGridView* v = GetActiveView();
    if (!v || !selector_) return;
    const int64_t id = v->FilteredCount() > 0 ? v->FocusedValue("ID_").AsInt64Def(-1) : -1;
    const KindInfo* k = KindOf(GetSelectType());
    if (!k) return;
    // For these kinds the window closes without a choice before the list action runs. An empty
    // editCaption, as for stPOS, means that it just closes.
    if (k->baseInfo == bitNone) {
        reject();
        if (!k->editCaption.empty()) ActionController().ExecuteAction(k->editCaption);
        return;
    }
    TqxBaseInfoEditorClassRef cls = BaseInfoEditorFactory().FindEditorClass(k->baseInfo);
    if (!cls) return;
    // The editor is told the name of the dataset searched, or an empty name if the selector has no
    // setup or no search dataset.
    const std::string table = selector_->Setup && selector_->Setup->SearchDataSet ? selector_->Setup->SearchDataSet->Name() : "";
    auto editor = cls->CreateAlone(table, k->baseInfo);
    editor->Execute(id);
}

}  // namespace qx
