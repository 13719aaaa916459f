/*
 * Implements the three bill windows of the repair desk (intake, repair and pick-up) with their
 * handlers, validators and the fault selector. Each window hands a column list to the shared form,
 * whose detail model calls back into it to show and store cells, so edits land in the bill's
 * detail table and totals are worked out from its posted rows. The handlers open a bill through
 * their base first and only then read what depends on it: history, the item under repair, the
 * locks. The windows recompute amounts while typing, and the handlers do so again before a save.
 * Choice columns store positions in the text lists at the top.
 */
#include "RepairBills.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "fuTreeQueryAction.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxBaseInfoEditor.h"
#include "qxBillPrinter.h"
#include "qxBillActionExport.h"
#include "qxBillConfig.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "kzKeyValueEdit.h"
#include "qxGoodsSelector.h"
#include "qxModules.h"
#include "qxPluginLibrary.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"
#include "qxSelectorInterfaces.h"
#include "qxText.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }

// The position in this list is the stored REPAIRTYPE, and the repair bill tests for 1 (送修) by
// number. Reordering or inserting entries would change what saved bills show.
const std::vector<std::string> kRepairTypes = {"自修", "送修", "上门维修", "整机更换"};
// Same order as the answer of WarrantTypeOf: 0 is 保内, 1 is 保外.
const std::vector<std::string> kWarrantTypes = {"保内", "保外"};
const std::vector<std::string> kPriorities = {"一般", "缓慢", "紧急"};
// The pick-up keeps this choice in the line's QTY2: 0 hands the replacement goods back, 1 sells
// them. ColumnFocusable and DoDetailFieldChanged of that window test these numbers.
const std::vector<std::string> kReturnWays = {"归还", "销售"};

using K = TqxRepairColumnKind;

// Four columns on one field: they all read GOODS_ID and differ only in kind, caption and name. A
// lookup by field therefore finds the code column, and only the column name tells the four apart.
std::vector<TqxRepairColumn> GoodsColumns() {
    return {{"GOODS_ID", "商品编码", "cvBillDetailGOODSCODE", K::GoodsCode},
            {"GOODS_ID", "商品名称", "cvBillDetailGOODSNAME", K::GoodsName},
            {"GOODS_ID", "单位", "cvBillDetailUNIT", K::GoodsUnit},
            {"GOODS_ID", "规格", "cvBillDetailSpecial", K::GoodsSpecial}};
}

// The first list is taken by value and extended, so the goods columns keep positions 0 to 3 in
// every repair grid.
std::vector<TqxRepairColumn> Join(std::vector<TqxRepairColumn> a, const std::vector<TqxRepairColumn>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool SequenceModuleLoaded() { return Framework().Modules().ModuleLoaded(mtSequence); }

// A field of a record answer (letter case ignored).
Variant RecordField(const remoting::Value& v, const std::string& name) {
    // Skips entries marked classSwitch and entries without a value, and takes the first match. No
    // match gives an empty Variant, which callers turn into a default with AsInt64Def or
    // AsStringDef.
    for (const auto& item : v.items)
        if (!item.classSwitch && text::SameText(item.name, name) && !item.value.empty()) return item.value[0].ToVariant();
    return Variant();
}

// Walks the lookup table row by row for the id. A missing, closed or incomplete table and an
// unknown id all give an empty name, so callers cannot tell these cases apart.
std::string NameInTable(data::DataTable* t, int64_t id) {
    if (!t || !t->Active() || t->FindField("ID_") < 0 || t->FindField("NAME_") < 0) return {};
    const int f = t->FindField("ID_"), n = t->FindField("NAME_");
    for (int i = 0; i < t->RecordCount(); ++i) {
        const auto& row = t->RowValues(i);
        if (row.at(static_cast<size_t>(f)).AsInt64Def(0) == id) return row.at(static_cast<size_t>(n)).AsStringDef("");
    }
    return {};
}

// Ends a pending row edit and does nothing otherwise, so it can be called before summing or
// counting rows whatever state the table is in.
void Post(data::DataTable& t) {
    if (t.InEdit()) t.Post();
}

// Writes one header field, or quietly nothing when the bill is closed, empty, read-only or lacks
// the field. The row stays in edit mode afterwards: several fields can be set in a row, and a
// caller that needs the values posted must call Post itself.
void SetHeader(data::DataTable& t, const std::string& field, const Variant& v) {
    if (!t.Active() || t.IsEmpty() || t.FindField(field) < 0) return;
    const bool ro = t.ReadOnly();
    if (ro) return;
    if (!t.InEdit()) t.Edit();
    t.SetValue(field, v);
}

// A null amount counts as zero, so sums and differences need no null checks of their own.
Currency Money(const Variant& v) { return v.IsEmptyOrNull() ? Currency() : v.AsCurrency(); }

std::string MoneyText(Currency c) { return FormatFloat("0.00", c.ToDouble()); }

// Drop-downs for the choice and lookup columns; the goods lookup editor for replacement goods.
class TqxRepairDelegate : public QStyledItemDelegate {
public:
    // The delegate keeps a reference to the window and reads its columns, detail model and names
    // on each edit. The grid is its parent, so the delegate goes away with the grid.
    TqxRepairDelegate(TfmRepairBillForm& f, QObject* parent) : QStyledItemDelegate(parent), f_(f) {}
    // The model's column index is also the index into Columns(), which is how the kind of the
    // edited column is found. Replacement goods get the goods lookup, the three list kinds a combo
    // box, and everything else Qt's own editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
        const auto& c = f_.Columns().at(static_cast<size_t>(index.column()));
        if (c.Kind == K::ReplaceGoods) {
            auto* e = new TkzBaseInfoEdit(parent);
            e->setObjectName(Q(c.Name + "Editor"));
            auto& p = e->Properties();
            p.SelectType = stGoods;
            p.DisplayField = "NAME_";
            // One replacement goods a row.
            p.BeforeSelect = [](bool&) { GoodsSelector().CanMultiSelect = false; };
            TfmRepairBillForm* form = &f_;
            // Goods picked in the lookup join the handler's goods list at once, before the cell
            // itself is written.
            p.AfterSelect = [form](int64_t id) { form->AddReplaceGoods(id); };
            return e;
        }
        if (c.Kind != K::Choice && c.Kind != K::Employee && c.Kind != K::StoreHouse)
            return QStyledItemDelegate::createEditor(parent, o, index);
        auto* box = new QComboBox(parent);
        for (auto& [text, value] : f_.ColumnOptions(c)) box->addItem(text, value);
        return box;
    }
    // Fills the editor from the detail table, not from the model's text, because the model shows
    // names while the editors work on ids and choice numbers.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const auto& c = f_.Columns().at(static_cast<size_t>(index.column()));
        if (auto* e = qobject_cast<TkzBaseInfoEdit*>(editor)) {
            const int64_t id = f_.Detail->Cell(index.row(), c.Field).AsInt64Def(0);
            e->SetEditValue(id > 0 ? Variant(id) : Variant());
            // When the lookup shows no text for the id by itself, the name comes from GoodsName.
            // Without it the field would look blank, and setModelData takes a blank text as
            // clearing the goods.
            if (id > 0 && e->text().isEmpty()) e->setText(Q(f_.GoodsName(id)));
            return;
        }
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) return QStyledItemDelegate::setEditorData(editor, index);
        const Variant v = f_.Detail->Cell(index.row(), c.Field);
        // Entries carry qlonglong values, so the search value is built with the same type. A null
        // field is looked up as 0: the first choice, or the blank entry of a lookup list.
        const int at = box->findData(QVariant::fromValue<qlonglong>(v.AsInt64Def(0)));
        box->setCurrentIndex(at < 0 ? 0 : at);
    }
    // Hands an id or a choice number to the model, which passes it on to SetCell. A blank lookup
    // text gives id 0, which SetCell stores as null.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* e = qobject_cast<TkzBaseInfoEdit*>(editor)) {
            // A typed text that no longer names the goods opens the goods selector on it.
            if (!e->text().trimmed().isEmpty()) {
                // The flag is set only when the button click returns normally. If it ends in an
                // exception, the flag stays false and the cell keeps its old value.
                bool chosen = false;
                RunGuarded([&] {
                    e->DoButtonClick(1);
                    chosen = true;
                });
                if (!chosen) return;
            }
            const int64_t id = e->text().trimmed().isEmpty() ? 0 : e->EditValue().AsInt64Def(0);
            model->setData(index, QVariant::fromValue<qlonglong>(id), Qt::EditRole);
            return;
        }
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) return QStyledItemDelegate::setModelData(editor, model, index);
        model->setData(index, box->currentData(), Qt::EditRole);
    }

private:
    TfmRepairBillForm& f_;
};

}  // namespace

// ---- rules

int WarrantTypeOf(TDateTime buyDate, int warrantyDays, TDateTime now) {
    // Both times are cut to whole days first, so the hour does not matter. Bought on day 100.8
    // with 30 warranty days: at 130.9 the difference is 130 - 100 = 30, giving 0; from 131.0 on it
    // is 31, giving 1.
    const double days = std::floor(now.value) - std::floor(buyDate.value);
    return days <= warrantyDays ? 0 : 1;
}

// Example: sold 200, parts 30, labour 50, advance 100 and give-up 10 give 200 + 30 + 50 - 100 - 10
// = 170. An advance above the costs makes the result negative, which is money to hand back.
Currency RepairOverDue(Currency sold, Currency parts, Currency labour, Currency advance, Currency giveUp) {
    return sold + parts + labour - advance - giveUp;
}

// With 170 due, 171 is refused and 170 or less is taken. With -20 due, -25 is refused, while -20
// and anything above it is taken. Zero due belongs to the first case, so any positive receipt is
// refused then.
std::string RepairOverReceiptRefusal(Currency received, Currency due) {
    if (due >= Currency() && received > due)
        return FormatF("收款金额￥%f, 不能大于应收金额￥%f，请检查！", {Variant(received), Variant(due)});
    // A refund is held as a negative amount; both figures are negated so that the message shows
    // them as positive.
    if (due < Currency() && received < due)
        return FormatF("退款金额￥%f, 不能大于应退金额￥%f，请检查！", {Variant(-received), Variant(-due)});
    return {};
}

// Each entry pairs a field of the item-under-repair table with its print caption, as
// FIELD=caption. The pick-up builds its parts list in the same form.
const std::vector<std::string>& RepairGoodsPrintAliases() {
    static const std::vector<std::string> aliases = {"GoodsName=商品名称", "Unit=单位", "BuyDate=购买日期",
                                                     "WARRANTY=保修期", "WarrantType=保修类型",
                                                     "SequenceCode=序列号", "ErrorDesc=故障描述"};
    return aliases;
}

// ---- detail cells

std::vector<std::pair<QString, QVariant>> TfmRepairBillForm::ColumnOptions(const TqxRepairColumn& c) const {
    // For a choice column the option's value is its position in Choices. For a lookup column it is
    // the row's id, with a blank entry of value 0 in front that lets the user clear the cell.
    std::vector<std::pair<QString, QVariant>> r;
    if (c.Kind == K::Choice) {
        for (size_t i = 0; i < c.Choices.size(); ++i) r.emplace_back(Q(c.Choices[i]), QVariant::fromValue<qlonglong>(i));
        return r;
    }
    auto& l = Framework().GetLookupInterface();
    data::DataTable* t = c.Kind == K::Employee ? l.GetEmployeeLookupTable() : l.GetStoreHouseLookupTable();
    r.emplace_back(QString(), QVariant::fromValue<qlonglong>(0));
    // A lookup table that is closed or lacks the id or name column leaves only the blank entry.
    if (!t || !t->Active() || t->FindField("ID_") < 0 || t->FindField("NAME_") < 0) return r;
    const int f = t->FindField("ID_"), n = t->FindField("NAME_");
    const int stopped = t->FindField("STOPED");
    for (int i = 0; i < t->RecordCount(); ++i) {
        const auto& row = t->RowValues(i);
        // Rows marked as stopped are not offered for new input. Cells that already hold such an id
        // still show its name, since the name lookup does not filter them.
        if (stopped >= 0 && row.at(static_cast<size_t>(stopped)).AsInt64Def(0) == 1) continue;
        const int64_t id = row.at(static_cast<size_t>(f)).AsInt64Def(0);
        // Ids of zero or below are left out, so 0 stands for the blank entry alone and the repair
        // storehouse (-1) cannot be picked.
        if (id <= 0) continue;
        r.emplace_back(Q(row.at(static_cast<size_t>(n)).AsStringDef("")), QVariant::fromValue<qlonglong>(id));
    }
    return r;
}

// Answers display and edit text for the kinds whose stored value is a number, an id or a date.
// These kinds give a string, empty at worst; the other kinds and roles give an invalid QVariant.
QVariant TfmRepairBillForm::CellData(int row, const TqxRepairColumn& c, int role) {
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const Variant v = Detail->Cell(row, c.Field);
    switch (c.Kind) {
        case K::Choice: {
            // Null becomes -1 and so falls outside the list: an unset choice shows empty instead
            // of the first option. A stored number beyond the list shows empty too.
            const int64_t i = v.IsEmptyOrNull() ? -1 : v.AsInt64Def(-1);
            return i >= 0 && i < static_cast<int64_t>(c.Choices.size()) ? Q(c.Choices[static_cast<size_t>(i)]) : QString();
        }
        case K::Employee: return v.IsEmptyOrNull() ? QString() : Q(EmployeeName(v.AsInt64Def(0)));
        case K::StoreHouse: return v.IsEmptyOrNull() ? QString() : Q(StoreHouseName(v.AsInt64Def(0)));
        case K::ReplaceGoods: return v.AsInt64Def(0) > 0 ? Q(GoodsName(v.AsInt64Def(0))) : QString();
        case K::Date: return v.IsEmptyOrNull() ? QString() : Q(DateToStr(v.AsDateTime()));
        default: return {};
    }
}

// Stores one edited cell: moves the table to the row, turns the value into the field's type, then
// edits, sets and posts in one go. The flag turns true only at the very end, so an early return or
// an exception reports failure to the model.
bool TfmRepairBillForm::SetCell(int row, const TqxRepairColumn& c, const QVariant& value) {
    bool ok = false;
    data::DataTable& t = cdsBillDetail;
    RunGuarded([&] {
        t.MoveTo(row);
        const std::string text = value.toString().trimmed().toStdString();
        // A goods code is not written as a field. EnterGoods takes the text and the method returns
        // before the general edit and post below.
        if (c.Kind == K::GoodsCode) {
            EnterGoods(text);
            ok = true;
            return;
        }
        Variant v;
        if (c.Kind == K::Choice || c.Kind == K::Employee || c.Kind == K::StoreHouse) {
            bool number = false;
            // The combo box hands a number, pasted text a string. Text that reads as a number is
            // taken as the stored value, so "1" in a repair type column means 送修; other text has
            // to equal one of the choices.
            const qlonglong n = value.toLongLong(&number);
            if (number) {
                v = c.Kind == K::Choice ? Variant(int32_t(n)) : Variant(int64_t(n));
            } else {
                for (size_t i = 0; i < c.Choices.size(); ++i)
                    if (c.Choices[i] == text) v = Variant(int32_t(i));
                // Text that matches no choice leaves the cell as it was. Employee and storehouse
                // columns have no Choices, so a name typed as text ends here as well.
                if (v.IsEmptyOrNull()) return;
            }
            // The blank entry's 0 becomes null for employees and storehouses. For a choice, 0 is a
            // real value and stays.
            if (c.Kind != K::Choice && v.AsInt64Def(0) == 0) v = Variant::Null();
        } else if (c.Kind == K::ReplaceGoods) {
            // The lookup editor hands an id (0: none); a text goes through the goods selector.
            if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
                const int64_t id = value.toLongLong();
                v = id > 0 ? Variant(id) : Variant::Null();
                // The goods join the handler's list before the row is written. ChooseGoods does
                // the same itself, so the text branch needs no such call.
                if (id > 0) AddReplaceGoods(id);
            } else if (text.empty()) {
                v = Variant::Null();
            } else {
                const int64_t id = ChooseGoods(text);
                if (id <= 0) return;
                v = Variant(id);
            }
        } else if (c.Kind == K::Date) {
            if (!text.empty()) v = Variant(StrToDate(text));
        } else if (!text.empty()) {
            v = Variant(text);
        }
        if (!t.InEdit()) t.Edit();
        // A blank date or text left the Variant empty; it is stored as null, which clears the
        // field.
        t.SetValue(c.Field, v.IsEmpty() ? Variant::Null() : v);
        t.Post();
        ok = true;
    });
    // If the edit or the post failed halfway, the row is still in edit mode. Cancel drops the
    // half-made change so that it is not posted later by an unrelated step.
    if (t.InEdit() && !ok) t.Cancel();
    // Runs after a failure too, so the grid shows what the table really holds.
    UpdateDetailInfo();
    return ok;
}

// ---- shared window

TfmRepairBillForm::TfmRepairBillForm(TqxActionHandler* owner, std::vector<TqxRepairColumn> columns)
    : TqxBillActionForm(owner), cols_(std::move(columns)) {
    auto* view = GetBillGrid();
    std::vector<TqxBillDetailColumn> detail;
    for (const auto& c : cols_) detail.push_back({c.Field, c.Caption, c.Name, 0, c.ReadOnly});
    // The model gets its columns in the order of cols_. The callbacks below, the delegate and the
    // GetGridColumn methods all use one index for both, so the two lists must stay in step.
    Detail = UsePluginDetailModel(std::move(detail));
    Detail->CellData = [this](int r, int c, int role) { return CellData(r, cols_.at(static_cast<size_t>(c)), role); };
    // Refusing the focus removes only the editable flag; the cell can still be selected and read.
    Detail->CellFlags = [this](int r, int c, Qt::ItemFlags fl) {
        return ColumnFocusable(r, cols_.at(static_cast<size_t>(c))) ? fl : fl & ~Qt::ItemIsEditable;
    };
    // Takes over every cell write and answers true in all cases. Whether the value was stored goes
    // back through ok.
    Detail->CellSetData = [this](int r, int c, const QVariant& v, bool& ok) {
        ok = SetCell(r, cols_.at(static_cast<size_t>(c)), v);
        return true;
    };
    view->setItemDelegate(new TqxRepairDelegate(*this, view));
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setDefaultSectionSize(96);
    // The customer block: the customer and his contact under one caption, above the bill's items.
    AddHeaderEditor("edLinkMan", "LINKMAN", "联系人");
    // The contact editors have to exist before the customer block below, which fetches them by
    // name and moves them.
    AddHeaderEditor("edLinkTel", "LINKTEL", "联系电话");
    AddHeaderEditor("edLinkAddr", "LINKADDR", "联系地址");
    // The cast relies on the client area having a vertical box layout; the whole window is
    // arranged by positions in it.
    auto* main = static_cast<QVBoxLayout*>(ClientArea()->layout());
    gbCustomer = new QGroupBox(U("客户信息"), ClientArea());
    gbCustomer->setObjectName("gbCustomer");
    auto* block = new QGridLayout(gbCustomer);
    block->setHorizontalSpacing(10);
    int column = 0;
    // Each pair takes two grid columns, label then editor: edPartner uses 0 and 1, edLinkAddr 6
    // and 7. The counter ends at 8, and that empty column takes the stretch so the editors stay
    // together at the left.
    for (const char* name : {"edPartner", "edLinkMan", "edLinkTel", "edLinkAddr"}) {
        QWidget* e = GetFormControl(name);
        block->addWidget(FindLayoutItemOf(e), 0, column++);
        block->addWidget(e, 0, column++);
    }
    block->setColumnStretch(column, 1);
    // Inserting at the header's own position puts the block above it. The position is asked for
    // again before the next insert, because this one has moved the header down by one.
    main->insertWidget(main->indexOf(lcBill), gbCustomer);
    lbPartnerInfo = new QLabel(ClientArea());
    lbPartnerInfo->setObjectName("lbPartnerInfo");
    main->insertWidget(main->indexOf(lcBill) + 1, lbPartnerInfo);
    // Runs whenever the user leaves the customer field or presses Enter, even if the customer is
    // unchanged, so the contact fields are then read from the partner again.
    connect(qobject_cast<QLineEdit*>(GetFormControl("edPartner")), &QLineEdit::editingFinished, this,
            [this] { RunGuarded([this] { PartnerChosen(); }); });
    // The area under the grid: history and, for repair and pick-up, the item under repair.
    pcLower = new QTabWidget(ClientArea());
    pcLower->setObjectName("pcLower");
    // The tabs go in right after the grid, and the check box bar later goes in at the same place.
    // With the grid at 3, the tabs first get 4 and then move to 5 when the bar takes 4, so the bar
    // ends up between them.
    main->insertWidget(main->indexOf(view) + 1, pcLower);
    pcLower->setVisible(false);
    // A bar under the grid: the check box (and the intake's fault button).
    lowerBar = new QHBoxLayout;
    cbShowLower = new QCheckBox(ClientArea());
    cbShowLower->setObjectName("cbShowLower");
    lowerBar->addWidget(cbShowLower);
    lowerBar->addStretch();
    main->insertLayout(main->indexOf(view) + 1, lowerBar);
    connect(cbShowLower, &QCheckBox::toggled, this, [this](bool on) { RunGuarded([this, on] { ShowLowerArea(on); }); });
}

QWidget* TfmRepairBillForm::AddHistoryPage() {
    // Builds the history grid and its caption. Both pointers are null until a window's constructor
    // calls this, and for that reason ShowPartnerInfo and LoadRepairHistory test them.
    auto* page = new QWidget(pcLower);
    auto* l = new QVBoxLayout(page);
    lvHistoryCaption = new QLabel(U("历史维修记录"), page);
    lvHistoryCaption->setObjectName("lvHistoryCaption");
    l->addWidget(lvHistoryCaption);
    gdHistory = new ui::DBGridView(page);
    gdHistory->setObjectName("gdHistory");
    gdHistory->SetTable(&cdsHistory);
    std::vector<ui::GridColumn> cols;
    for (auto [field, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"REPAIRINDATE", "接件日期"}, {"REPAIROVERDATE", "取件日期"}, {"GOODSCODE", "商品编码"},
             {"GOODSNAME", "商品名称"}, {"BARCODE", "条码"}, {"SPECIAL", "规格"}, {"UNIT", "单位"},
             {"SEQUENCECODE", "序列号"}, {"WARRANTTYPE", "保修情况"}, {"REPAIRMAN", "维修员"},
             {"ERRORDESC", "故障描述"}, {"REPAIRTYPE", "维修方式"}, {"FEE1", "配件费用"}, {"FEE2", "维修费用"},
             {"TOTALMONEY", "费用总计"}, {"REPAIRREMARK", "维修备注"}}) {
        ui::GridColumn c;
        c.Name = std::string("cvHistory") + field;
        c.Caption = caption;
        c.Field = field;
        // Every field starting with FEE, and the total, shows two decimals.
        if (std::string(field).rfind("FEE", 0) == 0 || std::string(field) == "TOTALMONEY") c.DisplayFormat = "0.00";
        cols.push_back(c);
    }
    gdHistory->SetColumns(cols);
    l->addWidget(gdHistory);
    return page;
}

void TfmRepairBillForm::SetActionObject(TqxActionHandler* handler) {
    // The base call comes first, then the repair windows hide and rename header items. Windows
    // deriving from this one follow the same order and lay the header out last.
    TqxBillActionForm::SetActionObject(handler);
    // Repair bills carry no discount or freight of their own.
    for (const char* n : {"edDiscRate", "edOtherFeePartner", "edTotalOtherFee", "edCustomCode", "ckEnableMaterialFlow",
                          "edMaterialFlowCompany", "edMaterialFlowMoney"})
        HideHeaderItem(n);
    CaptionHeaderItem("edPartner", "客户");
}

void TfmRepairBillForm::InitCustomButtons() { AddButtons({actNewRecord, actDeleteRecord}, true); }

void TfmRepairBillForm::CompactHeader(std::initializer_list<const char*> first) {
    // Call it after the HideHeaderItem calls, since the new layout places only the items still
    // shown.
    HeaderFirst.assign(first.begin(), first.end());
    ReflowHeader();
}

// Hides the editor together with its label; hiding the editor alone would leave the caption
// standing. A name the form does not have is skipped.
void TfmRepairBillForm::HideHeaderItem(const char* name) {
    if (QWidget* w = GetFormControl(name)) {
        w->setVisible(false);
        FindLayoutItemOf(w)->setVisible(false);
    }
}

void TfmRepairBillForm::CaptionHeaderItem(const char* name, const char* caption) {
    if (QWidget* w = GetFormControl(name)) SetHeaderCaption(w, caption);
}

// Answers the first column on the field, or -1. For GOODS_ID that is 0, the code column, although
// four columns share the field.
TqxBillGridColumn TfmRepairBillForm::GetGridColumn(const std::string& AFieldName) {
    const auto& c = cols_;
    for (size_t i = 0; i < c.size(); ++i)
        if (text::SameText(c[i].Field, AFieldName)) return static_cast<int>(i);
    return -1;
}

// Captions are compared exactly, unlike fields and names, which ignore letter case.
TqxBillGridColumn TfmRepairBillForm::GetGridColumnByCaption(const std::string& ACaption) {
    const auto& c = cols_;
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i].Caption == ACaption) return static_cast<int>(i);
    return -1;
}

TqxBillGridColumn TfmRepairBillForm::GetGridColumnByName(const std::string& AName) {
    const auto& c = cols_;
    for (size_t i = 0; i < c.size(); ++i)
        if (text::SameText(c[i].Name, AName)) return static_cast<int>(i);
    return -1;
}

bool TfmRepairBillForm::IsFieldVisible(const std::string& AFieldName) {
    // Looks at the first column of the field only. An unknown field counts as not visible.
    const int c = GetGridColumn(AFieldName);
    return c >= 0 && !GetBillGrid()->isColumnHidden(c);
}

void TfmRepairBillForm::InitDetailColumns() {
    // Sets every column's state, not just the serial ones, so a second call also brings columns
    // back.
    const bool serials = SequenceModuleLoaded();
    const auto& c = cols_;
    for (size_t i = 0; i < c.size(); ++i) GetBillGrid()->setColumnHidden(static_cast<int>(i), c[i].Serial && !serials);
}

bool TfmRepairBillForm::ColumnFocusable(int, const TqxRepairColumn&) { return true; }

void TfmRepairBillForm::UpdateDetailInfo() {
    // The model is reloaded before the base updates its own display, so both work from the table's
    // present rows.
    Detail->Reload();
    TqxBillActionForm::UpdateDetailInfo();
}

void TfmRepairBillForm::AfterFillBillData() {
    TqxBillActionForm::AfterFillBillData();
    ShowPartnerInfo();
}

void TfmRepairBillForm::AfterNewBill() {
    TqxBillActionForm::AfterNewBill();
    ShowPartnerInfo();
}

void TfmRepairBillForm::InitExportHeaderControls(TqxBillDataExchange* AExchange) {
    TqxBillActionForm::InitExportHeaderControls(AExchange);
    if (QWidget* e = GetFormControl("edPartner")) AExchange->AddHeader(ConfiguredCaption(e, "客户"), e);
}

// An id the lookup table does not hold gives an empty name.
std::string TfmRepairBillForm::EmployeeName(int64_t id) const {
    return NameInTable(Framework().GetLookupInterface().GetEmployeeLookupTable(), id);
}

std::string TfmRepairBillForm::StoreHouseName(int64_t id) const {
    // The repair storehouse has a fixed name, answered before the lookup table is consulted.
    if (id == -1) return kRepairStoreHouseName;
    return NameInTable(Framework().GetLookupInterface().GetStoreHouseLookupTable(), id);
}

// Tries the names already found, then the handler's goods list, then the server. CellData asks for
// the name each time a cell is drawn, so whatever is found is kept and a server call happens once
// per id.
std::string TfmRepairBillForm::GoodsName(int64_t id) {
    if (auto it = goodsNames_.find(id); it != goodsNames_.end()) return it->second;
    if (TqxBillActionHandler* h = GetBillAction())
        if (auto* goods = h->QueryInterface<IqxBillGoods>())
            if (TqxGoodsBaseInfo* g = goods->FindGoods(id)) return goodsNames_[id] = g->name;
    std::string name;
    try {
        std::unique_ptr<TqxGoodsArray> a = Framework().GetBaseInfoInterface().GetGoodsInfoList(
            "~" + std::to_string(id) + "~", 0, 0, TDateTime(), EmptyDate(), 2, 0, false, false, false, false, false, 1);
        if (a && a->GetCount() > 0) name = a->GetItem(0).name;
    } catch (const std::exception&) {
        // A failed call gives the id as text, and that is kept as well: the server is not asked
        // again on every redraw. AddReplaceGoods removes the entry, which allows a new try.
        name = std::to_string(id);
    }
    return goodsNames_[id] = name;
}

void TfmRepairBillForm::AddReplaceGoods(int64_t id) {
    if (id <= 0) return;
    // Forgets a name kept earlier, perhaps only the id text of a failed call, so that the next
    // reading takes it from the goods list.
    goodsNames_.erase(id);
    // Adds the goods only when the list does not have them yet, so choosing the same goods for
    // several rows leaves one entry.
    if (TqxBillActionHandler* h = GetBillAction())
        if (auto* goods = h->QueryInterface<IqxBillGoods>(); goods && !goods->FindGoods(id)) goods->AddGoods(id);
}

int64_t TfmRepairBillForm::ChooseGoods(const std::string& text) {
    TqxGoodsSelector& s = GoodsSelector();
    // The goods selector is shared, so the search text and the single choice are set before each
    // run. Closing it without a choice answers 0, and SetCell then leaves the cell unchanged.
    s.PresetText = text;
    s.CanMultiSelect = false;
    if (!s.Execute()) return 0;
    const int64_t id = s.GetCurrentId();
    AddReplaceGoods(id);
    return id;
}

// Works for a closed or empty bill too: without a partner it shows a request to enter one, and the
// history caption loses its name part.
void TfmRepairBillForm::ShowPartnerInfo() {
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    const int64_t partner = has ? cdsBill.Value("PARTNER_ID").AsInt64Def(0) : 0;
    std::string name;
    if (partner > 0) name = NameInTable(Framework().GetLookupInterface().GetPartnerAccountTable(), partner);
    // The lookup table may lack the partner; a query by id then fetches the name.
    if (partner > 0 && name.empty()) {
        data::DataTable p("PartnerById");
        ReadNamedQuery("PartnerById(" + std::to_string(partner) + ")", p);
        if (p.Active() && !p.IsEmpty()) name = p.Value("NAME_").AsStringDef("");
    }
    std::string info = "客户：" + (partner > 0 ? name : std::string("（请在“客户”中输入往来单位）"));
    info += std::string("    维修品存放：") + kRepairStoreHouseName;
    lbPartnerInfo->setText(Q(info));
    if (lvHistoryCaption)
        lvHistoryCaption->setText(partner > 0 ? Q(FormatF("[%s]的历史维修记录", {Variant(name)})) : U("历史维修记录"));
}

// Copies the partner's contact into the bill header, overwriting what was typed there. A read-only
// bill or an empty partner skips the copy, but the display below is refreshed in any case.
void TfmRepairBillForm::PartnerChosen() {
    if (!cdsBill.Active() || cdsBill.IsEmpty()) return;
    const int64_t partner = cdsBill.Value("PARTNER_ID").AsInt64Def(0);
    if (partner > 0 && !cdsBill.ReadOnly()) {
        data::DataTable p("PartnerById");
        ReadNamedQuery("PartnerById(" + std::to_string(partner) + ")", p);
        if (p.Active() && !p.IsEmpty()) {
            SetHeader(cdsBill, "LINKMAN", p.Value("LINKMAN"));
            SetHeader(cdsBill, "LINKTEL", p.Value("MOBILPHONE"));
            SetHeader(cdsBill, "LINKADDR", p.Value("ADDRESS"));
        }
    }
    // The copy went into the table, so the header editors have to be filled from it again before
    // the user sees the new contact.
    ShowHeader();
    ShowPartnerInfo();
    // Only the intake reloads its history here. On the other windows the history goes by the item
    // under repair and is loaded by tab or check box.
    if (auto* in = dynamic_cast<TfmRepairIn*>(this)) in->ReloadHistory();
}

// Closes the old history first, so rows of a former partner never stay on show. Nothing is queried
// while the area is unchecked, without a partner or without the grid.
void TfmRepairBillForm::LoadRepairHistory(int64_t goodsId, const std::string& serial) {
    cdsHistory.Close();
    const int64_t partner = cdsBill.Active() && !cdsBill.IsEmpty() ? cdsBill.Value("PARTNER_ID").AsInt64Def(0) : 0;
    if (!cbShowLower->isChecked() || partner <= 0 || !gdHistory) {
        if (gdHistory) gdHistory->RefreshRows();
        return;
    }
    BeginWait();
    try {
        // For partner 12, no goods id and shop 1, the query starts RepairHistory(12, NULL, and
        // ends with the shop id. The serial goes through NamedQueryText, which prepares it as an
        // argument.
        ReadNamedQuery("RepairHistory(" + std::to_string(partner) + ", " +
                             (goodsId > 0 ? std::to_string(goodsId) : std::string("NULL")) + ", " +
                             NamedQueryText(serial) + ", " + std::to_string(ClientConfig().ShopId) + ")",
                         cdsHistory);
    } catch (...) {
        // Ends the wait state before passing the error on; otherwise BeginWait would stay without
        // its counterpart.
        EndWait();
        gdHistory->RefreshRows();
        throw;
    }
    EndWait();
    gdHistory->RefreshRows();
}

void TfmRepairBillForm::ShowLowerArea(bool on) {
    // LoadRepairHistory tests the check box, which already has its new state when the toggled
    // signal arrives. Tab 1 is the history page on the repair and pick-up windows; with tab 0 in
    // front nothing is loaded until the user changes tabs.
    pcLower->setVisible(on);
    if (on) {
        if (auto* in = dynamic_cast<TfmRepairIn*>(this)) in->ReloadHistory();
        else if (pcLower->currentIndex() == 1)
            LoadRepairHistory(RepairGoodsId, RepairSerial());
    }
}

// ---- intake

namespace {

std::vector<TqxRepairColumn> IntakeColumns() {
    // The values after the kind are, in order, the choices, read-only and serial. So "{}, false,
    // true" is an editable column shown only with the serial-number module, and "{}, true" a
    // read-only one.
    return Join(GoodsColumns(),
                {{"OLDSEQUENCECODE", "序列号", "cvBillDetailOldSequenceCode", K::Text, {}, false, true},
                 {"ERRORDESC", "故障描述", "cvBillDetailErrorDesc"},
                 {"SUGGEST", "处理建议", "cvBillDetailSuggest"},
                 {"REPAIRTYPE", "建议维修方式", "cvBillDetailRepairType", K::Choice, kRepairTypes},
                 {"TOTALMONEY2", "预估费用", "cvBillDetailTotalMoney2", K::Number},
                 {"TOTALMONEY3", "预收款", "cvBillDetailTotalMoney3", K::Number},
                 {"INVOICE", "发票编号", "cvBillDetailInvoice"},
                 {"BUYDATE", "购买日期", "cvBillDetailBuyDate", K::Date},
                 {"WARRANTY", "保修期(天)", "cvBillDetailWarranty", K::Number},
                 {"WARRANTTYPE", "保修情况", "cvBillDetailWarrantType", K::Choice, kWarrantTypes},
                 {"REPAIRMAN_ID", "维修员", "cvBillDetailRepairMan", K::Employee},
                 {"PRIORITY", "紧急度", "cvBillDetailPriority", K::Choice, kPriorities},
                 {"REPLACEGOODSID", "代用商品", "cvBillDetailColumn14", K::ReplaceGoods},
                 {"NEWSEQUENCECODE", "代用商品序列号", "cvBillDetailNewSequenceCode", K::Text, {}, false, true},
                 {"DESTSTOREHOUSE_ID", "代用品仓库", "cvBilldetailDestStoreHouse", K::StoreHouse},
                 {"BATCH_CODE", "代用品批号", "cvBillDetailBatchCode", K::Text, {}, true},
                 {"AREA", "代用品产地", "cvBillDetailArea", K::Text, {}, true},
                 {"MADE_DATE", "代用品生产日期", "cvBillDetailMadeDate", K::Date, {}, true},
                 {"PRICE2", "零售价", "cvBillDetailPrice2", K::Number}});
}

}  // namespace

TfmRepairIn::TfmRepairIn(TqxActionHandler* owner) : TfmRepairBillForm(owner, IntakeColumns()) {
    setObjectName("fmRepairIn");
    cbShowLower->setText(U("显示维修记录"));
    pcLower->addTab(AddHistoryPage(), U("历史维修记录"));
    auto* select = new QPushButton(U("选择已定义维修故障..."), ClientArea());
    select->setObjectName("btnSelectFault");
    select->setToolTip(U("从维修故障资料中选择，填入当前行的故障描述、处理建议、维修方式和预估费用"));
    // Position 0 puts the button before the check box that the shared constructor added, and the
    // spacing at 1 separates the two.
    lowerBar->insertWidget(0, select);
    lowerBar->insertSpacing(1, 16);
    connect(select, &QPushButton::clicked, this, [this] { RunGuarded([this] { SelectFault(); }); });
}

QWidget* TfmRepairIn::GetFocusControl() { return GetFormControl("edPartner"); }

void TfmRepairIn::SetActionObject(TqxActionHandler* handler) {
    TfmRepairBillForm::SetActionObject(handler);
    CaptionHeaderItem("edOperator", "接件人");
    CaptionHeaderItem("edCurMoney", "预收金额");
    // The items go to the repair storehouse: the header storehouse and amount have no use here.
    HideHeaderItem("edStoreHouse");
    HideHeaderItem("edTotalMoney");
    CompactHeader({"edPartner", "edLinkMan", "edLinkTel", "edLinkAddr", "edBillDate", "edBillCode", "edOperator",
                   "edCurMoney"});
}

void TfmRepairIn::UpdateActions() {
    TfmRepairBillForm::UpdateActions();
    // The selector fills an existing line, so the button needs a writable detail table with at
    // least one row.
    if (auto* b = findChild<QPushButton*>("btnSelectFault"))
        b->setEnabled(cdsBillDetail.Active() && !cdsBillDetail.IsEmpty() && !cdsBillDetail.ReadOnly());
}

void TfmRepairIn::UpdateDetailInfo() {
    TfmRepairBillForm::UpdateDetailInfo();
    // The intake's money is the advance of its lines.
    Currency advance;
    // A closed table or a missing field gives -1, and the loop then does not run. The footer text
    // is set after the base call, so it stands even if the base wrote to the same label.
    const int f = cdsBillDetail.Active() ? cdsBillDetail.FindField("TOTALMONEY3") : -1;
    for (int i = 0; f >= 0 && i < cdsBillDetail.RecordCount(); ++i)
        advance += Money(cdsBillDetail.RowValues(i).at(static_cast<size_t>(f)));
    if (auto* footer = findChild<QLabel*>("lbDetailFooter"))
        footer->setText(Q("预收款合计 ￥" + MoneyText(advance) + "  共计" +
                          std::to_string(cdsBillDetail.Active() ? cdsBillDetail.RecordCount() : 0) + "条明细"));
}

bool TfmRepairIn::ColumnFocusable(int, const TqxRepairColumn& c) {
    // The batch, origin and production date of the replacement goods can be read but not typed.
    return c.Field != "BATCH_CODE" && c.Field != "AREA" && c.Field != "MADE_DATE";
}

// Keeps the fields that depend on the goods or the serial in step with them. The branches clear
// old values before filling in new ones, so nothing of the former item stays behind when the
// server has no answer for the new one.
void TfmRepairIn::DoDetailFieldChanged(data::DataTable& t, const std::string& field) {
    auto repairInfo = [](int64_t goods, const std::string& serial) {
        remoting::NamedRequest r(*Framework().GetROBillService(), "GetGoodsRepairInfo");
        r.SetParam("AGoodsId", Variant(goods));
        r.SetParam("ASequenceCode", Variant(serial));
        r.Execute();
        return r.Result();
    };
    const int64_t goods = t.Value("GOODS_ID").AsInt64Def(0);
    if (text::SameText(field, "GOODS_ID")) {
        // The serial, purchase date and invoice belong to one particular item, so a change of
        // goods drops them. Only the warranty days can be filled from the goods.
        t.SetValue("OLDSEQUENCECODE", Variant::Null());
        t.SetValue("BUYDATE", Variant::Null());
        t.SetValue("INVOICE", Variant::Null());
        if (goods > 0) {
            const remoting::Value info = repairInfo(goods, "");
            t.SetValue("WARRANTY", Variant(int32_t(RecordField(info, "AWarranty").AsInt64Def(0))));
        }
        // Counts as out of warranty until a purchase date and warranty days show otherwise.
        t.SetValue("WARRANTTYPE", Variant(int32_t(1)));
    } else if (text::SameText(field, "REPLACEGOODSID")) {
        // The serial belonged to the former replacement goods.
        t.SetValue("NEWSEQUENCECODE", Variant::Null());
    } else if (text::SameText(field, "OLDSEQUENCECODE") && goods > 0) {
        const remoting::Value info = repairInfo(goods, t.Value("OLDSEQUENCECODE").AsStringDef(""));
        t.SetValue("BUYDATE", Variant::Null());
        t.SetValue("INVOICE", Variant::Null());
        t.SetValue("WARRANTY", Variant::Null());
        t.SetValue("WARRANTTYPE", Variant(int32_t(1)));
        const Variant buy = RecordField(info, "ABuyDate");
        // A date value of zero or below counts as no purchase date and leaves the field null.
        if (!buy.IsEmptyOrNull() && buy.AsDateTime().value > 0) t.SetValue("BUYDATE", buy);
        const std::string invoice = RecordField(info, "AInvoice").AsStringDef("");
        if (!invoice.empty()) t.SetValue("INVOICE", Variant(invoice));
        const int64_t warranty = RecordField(info, "AWarranty").AsInt64Def(0);
        if (warranty > 0) t.SetValue("WARRANTY", Variant(int32_t(warranty)));
    }
    // Runs for every field passed in, so typing the date or the days by hand updates the warranty
    // type too. When both are known, the computed type also replaces one picked by hand.
    if (!t.IsNull("BUYDATE") && t.Value("BUYDATE").AsDateTime().value > 0 && t.Value("WARRANTY").AsInt64Def(0) > 0)
        t.SetValue("WARRANTTYPE", Variant(int32_t(WarrantTypeOf(t.Value("BUYDATE").AsDateTime(),
                                                                static_cast<int>(t.Value("WARRANTY").AsInt64()),
                                                                ClientNow()))));
}

void TfmRepairIn::SelectFault() {
    if (!cdsBillDetail.Active() || cdsBillDetail.IsEmpty()) {
        TqxClientUtils::ShowTip("请先录入接件商品！");
        return;
    }
    // The dialog writes straight into the current row of the detail table. The classes have to be
    // loaded before it is shown, and the grid and footer are refreshed afterwards however it was
    // closed.
    TfmRepairFaultSelect dialog(&cdsBillDetail, this);
    dialog.LoadClasses();
    RunModal(dialog);
    UpdateDetailInfo();
}

void TqxRepairInAction::RegisterSelf() {
    RegisterPluginBillAction(0x6FA169E6016D5078, "维修接件单", ActionClassOf<TqxRepairInAction>(),
                             PluginFormClass<TfmRepairIn>(), atRepair, "RepairIn", 1);
}

void TqxRepairInAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    c->WithPartnerInfo = c->LockUnit = c->HasPayment = true;
    // Advances and estimates are typed per line; no line total is recomputed.
    c->KeepLineTotals = true;
}

void TqxRepairInAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    // The factories are set after the base call, so that the base cannot replace them with its
    // own.
    Classes.DataObject = [](TqxBillActionHandler* h) { return std::make_unique<TqxRepairInBillDataObject>(h); };
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxRepairInBillValidator>(h); };
}

void TqxRepairInAction::OpenBill(int64_t ABillId, bool ACheckToSave) {
    // The history goes by the partner of the loaded bill, so the base has to load the bill first.
    TqxBillActionHandler::OpenBill(ABillId, ACheckToSave);
    if (auto* f = dynamic_cast<TfmRepairIn*>(GetFormIntf())) f->ReloadHistory();
}


void TqxRepairInBillDataObject::DoDetailAfterInsert(data::DataTable& t) {
    TqxBillDataObject::DoDetailAfterInsert(t);
    // A new line starts with priority 一般 and repair type 自修, position 0 in each list, and stands
    // for one item.
    t.SetValue("PRIORITY", Variant(int32_t(0)));
    t.SetValue("REPAIRTYPE", Variant(int32_t(0)));
    t.SetValue("QTY", Variant(1.0));
}

void TqxRepairInBillDataObject::DoDetailBeforePost(data::DataTable& t) {
    TqxBillDataObject::DoDetailBeforePost(t);
    // Set again at each post, so an intake line is always stored with 1; lines of the repair bill
    // get -1 in the same way.
    t.SetValue("INOUT", Variant(int32_t(1)));
}

// Checks partner, lines, replacement goods and finally the advance. The loop moves the table's
// cursor, and a failing line stays current, so the column focus lands on the line the message is
// about.
bool TqxRepairInBillValidator::CheckBill() {
    if (!TqxBillValidator::CheckBill()) return false;
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* d = GetDetailDataSet();
    if (bill->Value("PARTNER_ID").AsInt64Def(0) <= 0) {
        FocusControl("edPartner");
        TqxClientUtils::ShowTip("请选择往来单位！");
        return false;
    }
    if (!d->Active() || d->IsEmpty()) {
        TqxClientUtils::ShowTip("此维修接件单没有录入明细，请先录入明细再保存！ ");
        return false;
    }
    Currency sum;
    for (d->First(); !d->Eof(); d->Next()) {
        const bool replace = d->Value("REPLACEGOODSID").AsInt64Def(0) > 0;
        // A serial of blanks only counts as none.
        if (!text::Trim(d->Value("NEWSEQUENCECODE").AsStringDef("")).empty() && !replace) {
            TqxClientUtils::ShowTip("输入了代用序列号未选择代用商品！ ");
            FocusColumnByName("cvBillDetailColumn14");
            return false;
        }
        if (replace && d->Value("DESTSTOREHOUSE_ID").AsInt64Def(0) == 0) {
            TqxClientUtils::ShowTip("请选择代用品仓库！ ");
            FocusColumnByName("cvBilldetailDestStoreHouse");
            return false;
        }
        sum += Money(d->Value("TOTALMONEY3"));
    }
    // The header's advance has to equal the sum of the lines, both rounded to two decimals: lines
    // of 100 and 50.50 need 150.50. A null header amount counts as 0, which fits only if the lines
    // add up to 0.
    if (RoundExact(Exact::FromCurrency(Money(bill->Value("CURMONEY"))), 2) != RoundExact(Exact::FromCurrency(sum), 2)) {
        TqxClientUtils::ShowTip("预收金额与明细不符！");
        FocusControl("edCurMoney");
        return false;
    }
    return true;
}

// ---- fault selector

TfmRepairFaultSelect::TfmRepairFaultSelect(data::DataTable* target, QWidget* parent)
    : QDialog(parent), TargetTable(target) {
    // Builds the dialog without loading anything; LoadClasses does that, and the caller runs it
    // before showing the dialog. The chosen fault is written to the table passed as target.
    setObjectName("fmRepairFaultSelect");
    setWindowTitle(U("维修故障选择"));
    resize(760, 460);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(U("请在下面输入框中输入查询条件，按回车键执行查询："), this));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(U("关键字(&K)："), this);
    edKeyword = new QLineEdit(this);
    edKeyword->setObjectName("edKeyword");
    label->setBuddy(edKeyword);
    auto* find = new QPushButton(U("查找[&Q]"), this);
    auto* edit = new QPushButton(U("进入编辑[&N]"), this);
    edit->setObjectName("btnEdit");
    row->addWidget(label);
    row->addWidget(edKeyword, 1);
    row->addWidget(find);
    row->addWidget(edit);
    l->addLayout(row);
    auto* split = new QSplitter(this);
    tvClass = new ui::DBTreeList(split);
    tvClass->setObjectName("tvClass");
    tvClass->setHeaderHidden(false);
    tvClass->setHeaderLabels({U("类别")});
    tvClass->SetTable(&cdsClass);
    gdFault = new ui::DBGridView(split);
    gdFault->setObjectName("gdFault");
    gdFault->SetTable(&cdsFault);
    std::vector<ui::GridColumn> cols;
    for (auto [field, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"CODE_", "故障编码"}, {"NAME_", "故障名称"}, {"PY_", "拼音码"}, {"ERRORDESC", "故障描述"},
             {"SUGGEST", "处理建议"}, {"REPAIRTYPE", "维修方式建议"}, {"FEE", "预计维修费用"}}) {
        ui::GridColumn c;
        c.Name = std::string("cvFault") + field;
        c.Caption = caption;
        c.Field = field;
        if (std::string(field) == "FEE") c.DisplayFormat = "0.00";
        // The stored number shows as the repair type's text, from the same list as the bill's own
        // choice column.
        if (std::string(field) == "REPAIRTYPE") c.ValueTexts = kRepairTypes;
        cols.push_back(c);
    }
    gdFault->SetColumns(cols);
    split->setStretchFactor(1, 3);
    l->addWidget(split, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(U("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(U("取消"));
    l->addWidget(buttons);
    // Editing faults needs the right to the action of that name.
    edit->setEnabled(ActionController().CanExecute("维修故障"));
    connect(find, &QPushButton::clicked, this, [this] { RunGuarded([this] { Search(edKeyword->text().toStdString()); }); });
    connect(edKeyword, &QLineEdit::returnPressed, this,
            [this] { RunGuarded([this] { Search(edKeyword->text().toStdString()); }); });
    connect(tvClass, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // The clicked item is made current first, because the class id is then read from the
        // focused node.
        tvClass->setCurrentItem(item);
        RunGuarded([this] { ClassClicked(tvClass->FocusedKey().AsInt64Def(-1)); });
    });
    connect(edit, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            const int64_t id = cdsFault.Active() && !cdsFault.IsEmpty() ? gdFault->FocusedValue("ID_").AsInt64Def(-1) : -1;
            if (auto editor = BaseInfoEditorFactory().CreateBaseInfoEditor(bitRepairFault, nullptr)) {
                // After an accepted edit the class is read again, so that new or changed faults
                // appear.
                if (editor->Execute(id) && tvClass->currentItem()) ClassClicked(tvClass->FocusedKey().AsInt64Def(-1));
            }
            gdFault->setFocus();
        });
    });
    // The OK button and a double click share this step. The dialog closes only when a fault was
    // taken over, and otherwise stays open.
    auto ok = [this] {
        RunGuarded([this] {
            if (TakeFault()) accept();
        });
    };
    connect(buttons, &QDialogButtonBox::accepted, this, ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(gdFault, &QTableView::doubleClicked, this, ok);
}

void TfmRepairFaultSelect::LoadClasses() {
    data::RemoteDataAdapter a(*Framework().GetROBaseInfoService());
    a.SetGetDataCall("GetData");
    cdsClass.Close();
    a.Fill(cdsClass);
    // The classes hang under "所有类别" (ID_ -1), added once to the answer.
    if (cdsClass.FindField("ID_") >= 0 && cdsClass.FindField("NAME_") >= 0) {
        // The row is built by field position with null everywhere except id and name, so the
        // server's column order and extra columns do not matter.
        std::vector<Variant> root(static_cast<size_t>(cdsClass.FieldCount()), Variant::Null());
        root[static_cast<size_t>(cdsClass.FindField("ID_"))] = Variant(int64_t(-1));
        root[static_cast<size_t>(cdsClass.FindField("NAME_"))] = Variant(std::string("所有类别"));
        cdsClass.AppendRecord(root);
        // The added row is for display only; clearing the delta keeps it from counting as a change
        // to the data.
        cdsClass.ClearDelta();
        HangTopClassesUnderRoot(cdsClass);
        cdsClass.First();
    }
    tvClass->RefreshNodes();
    QTreeWidgetItem* root = tvClass->NodeOfKey(Variant(int64_t(-1)));
    // The first class shows its faults at once.
    QTreeWidgetItem* first = root && root->childCount() > 0 ? root->child(0) : nullptr;
    // Without any class the root is selected and no faults are loaded, so the focus goes to the
    // keyword field for a search.
    tvClass->setCurrentItem(first ? first : root);
    if (first) ClassClicked(tvClass->FocusedKey().AsInt64Def(-1));
    if (cdsFault.Active() && !cdsFault.IsEmpty()) gdFault->setFocus();
    else edKeyword->setFocus();
}

// Reads the faults of one class; -1 is the added root above all classes. The first row is selected
// afterwards, so OK has a fault to take at once.
void TfmRepairFaultSelect::ClassClicked(int64_t classId) {
    data::RemoteDataAdapter a(*Framework().GetROBaseInfoService());
    a.SetGetDataCall("GetBaseInfoByClassId");
    a.GetDataCall().SetParam("ALogicalName", Variant(std::string("RepairFault")));
    a.GetDataCall().SetParam("AClassId", Variant(classId));
    BeginWait();
    cdsFault.Close();
    try {
        a.Fill(cdsFault);
    } catch (...) {
        EndWait();
        throw;
    }
    EndWait();
    gdFault->RefreshRows();
    if (gdFault->FilteredCount() > 0) gdFault->selectRow(0);
}

// Passes the keyword and the fields to look in, but no class, so the class selected in the tree
// plays no part. The title shows the search and is put back on success and on failure.
void TfmRepairFaultSelect::Search(const std::string& keyword) {
    data::RemoteDataAdapter a(*Framework().GetROBaseInfoService());
    a.SetGetDataCall("QueryAnyBaseInfo");
    a.GetDataCall().SetParam("ALogicalName", Variant(std::string("RepairFault")));
    a.GetDataCall().SetParam("AQueryFields", Variant(std::string("CODE_;NAME_;PY_;ErrorDesc;Suggest")));
    a.GetDataCall().SetParam("AQueryStr", Variant(keyword));
    a.GetDataCall().SetParam("AWhereClause", Variant(std::string()));
    setWindowTitle(U("正在从服务器上查找维修故障信息，请稍候..."));
    BeginWait();
    cdsFault.Close();
    try {
        a.Fill(cdsFault);
    } catch (...) {
        EndWait();
        setWindowTitle(U("维修故障选择"));
        throw;
    }
    EndWait();
    setWindowTitle(U("维修故障选择"));
    gdFault->RefreshRows();
    gdFault->setFocus();
    if (gdFault->FilteredCount() > 0) gdFault->selectRow(0);
}

// Copies the selected fault into the current line and posts it. Description, suggestion, repair
// type and estimate are overwritten; the line's other fields stay. The answer is false when there
// is no fault to take or no writable line to fill.
bool TfmRepairFaultSelect::TakeFault() {
    if (!cdsFault.Active() || cdsFault.IsEmpty() || !TargetTable || TargetTable->ReadOnly() || TargetTable->IsEmpty())
        return false;
    const int row = gdFault->FocusedRow();
    // The grid's row number can differ from the table's record number, so RecNo translates it
    // before the cursor moves.
    if (row >= 0) cdsFault.MoveTo(gdFault->Model().RecNo(row));
    data::DataTable& t = *TargetTable;
    if (!t.InEdit()) t.Edit();
    t.SetValue("ERRORDESC", cdsFault.Value("ERRORDESC"));
    t.SetValue("SUGGEST", cdsFault.Value("SUGGEST"));
    // A fault without a repair type gives 0, 自修.
    t.SetValue("REPAIRTYPE", Variant(int32_t(cdsFault.Value("REPAIRTYPE").AsInt64Def(0))));
    t.SetValue("TOTALMONEY2", cdsFault.Value("FEE"));
    t.Post();
    return true;
}

// ---- repair

namespace {

std::vector<TqxRepairColumn> RepairColumns() {
    // The line total is read-only here because it follows from quantity and price, whereas the
    // pick-up lets the user type it.
    return Join(GoodsColumns(), {{"DESTSTOREHOUSE_ID", "出库仓库", "cvBillDetailDestStoreHouse", K::StoreHouse},
                                 {"NEWSEQUENCECODE", "序列号", "cvBillDetailSequenceCode", K::Text, {}, false, true},
                                 {"QTY", "数量", "cvBillDetailQTY", K::Number},
                                 {"PRICE", "单价", "cvBillDetailPRICE", K::Number},
                                 {"PRICE2", "零售价", "cvBillDetailPrice2", K::Number, {}, true},
                                 {"TOTALMONEY", "小计", "cvBillDetailTOTALMONEY", K::Number, {}, true},
                                 {"TOTALMONEY2", "预估费用", "cvBillDetailTotalMoney2", K::Number},
                                 {"REMARK", "备 注", "cvBillDetailRemark"}});
}

// The item-under-repair page of the repair and pick-up bills.
QWidget* RepairGoodsPage(QTabWidget* parent, QLabel*& info) {
    auto* page = new QWidget(parent);
    auto* l = new QVBoxLayout(page);
    // The label goes back through the reference, so the window can fill it later with
    // ShowRepairGoods.
    info = new QLabel(page);
    info->setObjectName("lbGoodsInfo");
    info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->setWordWrap(true);
    l->addWidget(info);
    l->addStretch();
    return page;
}

// Shows the item under repair of a bill; answers its goods id and whether it is in warranty.
int64_t ReadRepairGoods(data::DataTable& t, int64_t billId, QLabel* info, bool& inWarranty, QLineEdit* refCode,
                        bool showCode) {
    ReadNamedQuery("RepairInGoodsInfo(" + std::to_string(billId) + ")", t);
    // Set before the empty check, so a bill without an item never keeps the warranty state of the
    // bill shown before.
    inWarranty = false;
    if (!t.Active() || t.IsEmpty()) {
        info->setText(QString());
        return 0;
    }
    // A missing warranty type is read as 1, out of warranty; only a stored 0 counts as in
    // warranty.
    inWarranty = t.Value("WARRANTTYPE").AsInt64Def(1) == 0;
    if (refCode && showCode) refCode->setText(Q(t.Value("REFBILLCODE").AsStringDef("")));
    const std::string buy = t.IsNull("BUYDATE") ? "" : DateToStr(t.Value("BUYDATE").AsDateTime());
    std::string s = "商品名称：" + t.Value("GOODSNAME").AsStringDef("") +
                    "    序列号：" + t.Value("SEQUENCECODE").AsStringDef("") +
                    "    单  位：" + t.Value("UNIT").AsStringDef("") + "\n保修期(天)：" +
                    std::to_string(t.Value("WARRANTY").AsInt64Def(0)) + "    购买日期：" + buy +
                    "    预估费用：" + MoneyText(Money(t.Value("TMPFEE"))) + "    保修类型：" +
                    (inWarranty ? "保内" : "保外") + "\n故障描述：" + t.Value("ERRORDESC").AsStringDef("") +
                    "\n建议处理方式：" + t.Value("SUGGEST").AsStringDef("");
    info->setText(Q(s));
    return t.Value("GOODSID").AsInt64Def(0);
}

}  // namespace

// The tab order matters: the item is tab 0 and the history tab 1. ShowLowerArea, ShowRepairGoods
// and the handler below all test for index 1.
void TfmRepairBillForm::AddRepairGoodsPages() {
    cbShowLower->setText(U("显示待修商品信息"));
    pcLower->addTab(RepairGoodsPage(pcLower, lbGoodsInfo), U("待修商品信息"));
    pcLower->addTab(AddHistoryPage(), U("历史维修记录"));
    connect(pcLower, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1) RunGuarded([this] { LoadRepairHistory(RepairGoodsId, RepairSerial()); });
    });
    auto* row = new QHBoxLayout;
    auto* refLabel = new QLabel(U("接件单号"), ClientArea());
    edRefBillCode = new QLineEdit(ClientArea());
    edRefBillCode->setObjectName("edRefBillCode");
    edRefBillCode->setReadOnly(true);
    edRefBillCode->setFixedWidth(160);
    refLabel->setBuddy(edRefBillCode);
    auto* label = new QLabel(U("维修方式"), ClientArea());
    cbRepairType = new QComboBox(ClientArea());
    cbRepairType->setObjectName("cbRepairType");
    // Filled in list order, so the combo box index is the stored REPAIRTYPE and needs no
    // translation.
    for (const auto& t : kRepairTypes) cbRepairType->addItem(Q(t));
    label->setBuddy(cbRepairType);
    row->addWidget(refLabel);
    row->addWidget(edRefBillCode);
    row->addSpacing(16);
    row->addWidget(label);
    row->addWidget(cbRepairType);
    row->addStretch();
    auto* main = static_cast<QVBoxLayout*>(ClientArea()->layout());
    main->insertLayout(main->indexOf(lbPartnerInfo) + 1, row);
}

std::string TfmRepairBillForm::RepairSerial() const {
    return cdsRepairGoods.Active() && !cdsRepairGoods.IsEmpty() ? cdsRepairGoods.Value("SEQUENCECODE").AsStringDef("")
                                                                : std::string();
}

void TfmRepairBillForm::ShowRepairGoods(int64_t billId) {
    // Goods id and warranty state are set before the history is loaded, which uses them. The
    // history is read only while its tab is in view; otherwise opening the tab loads it.
    RepairGoodsId = ReadRepairGoods(cdsRepairGoods, billId, lbGoodsInfo, InWarranty, edRefBillCode, true);
    if (cbShowLower->isChecked() && pcLower->currentIndex() == 1) LoadRepairHistory(RepairGoodsId, RepairSerial());
}

TfmDoRepair::TfmDoRepair(TqxActionHandler* owner) : TfmRepairBillForm(owner, RepairColumns()) {
    setObjectName("fmDoRepair");
    AddHeaderEditor("edFee1", "TOTALMONEY1", "配件费用", true)->setToolTip(U("配件/商品列表的小计合计，保存时计算"));
    AddHeaderEditor("edFee2", "HANDLEFEE", "维修费用");
    AddRepairGoodsPages();
    // The activated signal comes only from the user's choice. Setting the index in code, when a
    // bill is filled or a choice is taken back, does not run RepairTypeChosen.
    connect(cbRepairType, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { RunGuarded([this, i] { RepairTypeChosen(i); }); });
}

QWidget* TfmDoRepair::GetFocusControl() { return GetFormControl("edFee2"); }

void TfmDoRepair::SetActionObject(TqxActionHandler* handler) {
    TfmRepairBillForm::SetActionObject(handler);
    CaptionHeaderItem("edStoreHouse", "出库仓库");
    CaptionHeaderItem("edOperator", "维修员");
    CaptionHeaderItem("edTotalMoney", "费用总计");
    HideHeaderItem("edCurMoney");
    CompactHeader({"edPartner", "edLinkMan", "edLinkTel", "edLinkAddr", "edBillDate", "edBillCode", "edOperator",
                   "edStoreHouse", "edFee1", "edFee2", "edTotalMoney"});
}

void TfmDoRepair::UpdateActions() {
    TfmRepairBillForm::UpdateActions();
    TqxBillActionHandler* h = GetBillAction();
    if (!h) return;
    // Lines can be added or deleted only with a permit, in normal status and on a writable detail
    // table. Type 送修 makes that table read-only, which switches both buttons off.
    const bool may = (h->HasPermit(ptNew) || h->HasPermit(ptEdit)) && h->GetBillStatus() == bsNormal &&
                     cdsBillDetail.Active() && !cdsBillDetail.ReadOnly();
    actNewRecord->setEnabled(may);
    actDeleteRecord->setEnabled(may && !cdsBillDetail.IsEmpty());
}

void TfmDoRepair::AfterFillBillData() {
    TfmRepairBillForm::AfterFillBillData();
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    // A null type shows as the first entry, 自修.
    cbRepairType->setCurrentIndex(has ? static_cast<int>(cdsBill.Value("REPAIRTYPE").AsInt64Def(0)) : 0);
    cbRepairType->setEnabled(has && !cdsBill.ReadOnly());
}

// Stores the chosen repair type. Choosing 送修 (1) means a bill without parts, so its lines are
// deleted after a question and the detail table is locked; any other type unlocks it.
void TfmDoRepair::RepairTypeChosen(int type) {
    TqxBillActionHandler* h = GetBillAction();
    if (!h || h->GetLoading() || !cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly()) return;
    const int previous = static_cast<int>(cdsBill.Value("REPAIRTYPE").AsInt64Def(0));
    if (type == previous) return;
    if (type == 1) {
        // A line still being typed is posted first, so that it counts in the empty check and
        // brings up the question.
        Post(cdsBillDetail);
        if (!cdsBillDetail.IsEmpty()) {
            if (!TqxClientUtils::AskWithCancel("选择【送修】将会清空单据明细，是否继续?")) {
                // The combo box already shows the new type when this runs, so a refusal has to put
                // the former one back.
                cbRepairType->setCurrentIndex(previous);
                return;
            }
            cdsBillDetail.SetReadOnly(false);
            // Deletes the first row until none is left, which needs no index that would shift with
            // each deletion.
            while (!cdsBillDetail.IsEmpty()) {
                cdsBillDetail.First();
                cdsBillDetail.Delete();
            }
        }
    }
    SetHeader(cdsBill, "REPAIRTYPE", Variant(int32_t(type)));
    Post(cdsBill);
    // Can unlock the table only on a writable bill, as a read-only bill has left at the top.
    cdsBillDetail.SetReadOnly(type == 1);
    UpdateDetailInfo();
    UpdateActions();
}


void TqxDoRepairAction::RegisterSelf() {
    RegisterPluginBillAction(0x1E3E455E016A5078, "维修单", ActionClassOf<TqxDoRepairAction>(),
                             PluginFormClass<TfmDoRepair>(), atRepair, "DoRepair", 1);
}

void TqxDoRepairAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    // A repair can do without parts, and 送修 empties the list, so an empty detail has to be
    // allowed.
    c->NeedOtherPriceInfo = c->CheckDiscountLimit = c->AutoRecalc = c->CheckMinPrice = c->WithPartnerInfo =
        c->AllowEmptyDetail = c->LockUnit = c->MultiStorehouse = true;
    if (SequenceModuleLoaded()) c->SequenceSupportType = static_cast<TqxSequenceSupportType>(2);
}

void TqxDoRepairAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    Classes.DataObject = [](TqxBillActionHandler* h) { return std::make_unique<TqxDoRepairBillDataObject>(h); };
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxDoRepairBillValidator>(h); };
    Classes.Poster = [](TqxBillActionHandler* h) { return std::make_unique<TqxDoRepairBillPoster>(h); };
}

bool TqxDoRepairAction::NewBill() {
    const bool r = TqxBillActionHandler::NewBill();
    if (data::DataTable* b = GetBillDataSet(); b && b->InEdit()) b->Post();
    return r;
}

void TqxDoRepairAction::OpenBill(int64_t ABillId, bool ACheckToSave) {
    TqxBillActionHandler::OpenBill(ABillId, ACheckToSave);
    if (auto* f = dynamic_cast<TfmDoRepair*>(GetFormIntf())) f->ShowRepairGoods(ABillId);
    // The lock depends on the bill's REPAIRTYPE, so the status is set again once the bill is
    // loaded.
    SetDataSetStatus();
}

void TqxDoRepairAction::SetDataSetStatus() {
    TqxBillActionHandler::SetDataSetStatus();
    data::DataTable* b = GetBillDataSet();
    // Only adds a lock: for 送修 the lines become read-only, and for other types the base's decision
    // stands.
    if (b && b->Active() && !b->IsEmpty() && b->Value("REPAIRTYPE").AsInt64Def(0) == 1)
        if (data::DataTable* d = GetDetailDataSet()) d->SetReadOnly(true);
}

// Writes the final amounts into the bill before it is saved. Lines of 30.00 and 12.50 with a
// labour fee of 50 give parts 42.50 and a total of 92.50.
void TqxDoRepairAction::BeforeSave() {
    TqxBillActionHandler::BeforeSave();
    data::DataTable* b = GetBillDataSet();
    data::DataTable* d = GetDetailDataSet();
    Currency parts;
    if (d->Active()) {
        // The row being edited has to be posted, or its amount would be missing from the sum.
        Post(*d);
        const int f = d->FindField("TOTALMONEY");
        for (int i = 0; i < d->RecordCount(); ++i) parts += Money(d->RowValues(i).at(static_cast<size_t>(f)));
    }
    // The sum is rounded to the decimals of the configured money format, and the total is built on
    // the rounded figure, so the stored amounts add up.
    parts = RoundExact(Exact::FromCurrency(parts), FormatDecimals(ClientConfig().MoneyFormat)).ToCurrency();
    const Currency total = parts + Money(b->Value("HANDLEFEE"));
    if (!b->InEdit()) b->Edit();
    b->SetValue("TOTALMONEY1", Variant(parts));
    b->SetValue("TOTALMONEY", Variant(total));
    auto* f = dynamic_cast<TfmDoRepair*>(GetFormIntf());
    // Asks only when something is charged for an item in warranty and the bill has its window. On
    // a refusal the totals just written are dropped and Abort ends the save.
    if (total > Currency() && f && f->InWarranty &&
        !TqxClientUtils::AskWithCancel("费用总计大于0,但此商品尚在保修期内，是否继续？")) {
        b->Cancel();
        Abort();
    }
    b->Post();
}

void TqxDoRepairAction::RegisterPluginPrintDataObjects() {
    auto* f = dynamic_cast<TfmDoRepair*>(GetFormIntf());
    auto* p = dynamic_cast<TqxBillPrinter*>(GetBillPrinter());
    if (!f || !p) return;
    // The item is normally loaded when the bill is opened; this fetches it for a stored bill where
    // that has not happened.
    if (!f->cdsRepairGoods.Active() && BillId > 0) f->ShowRepairGoods(BillId);
    p->RegisterPluginPrintDataObject(&f->cdsRepairGoods, RepairGoodsPrintAliases(), "待修商品信息");
}

void TqxDoRepairAction::PreparePluginPrintData() {
    // Printing starts at the first record, wherever the cursor was left.
    if (auto* f = dynamic_cast<TfmDoRepair*>(GetFormIntf()); f && f->cdsRepairGoods.Active()) f->cdsRepairGoods.First();
}

void TqxDoRepairBillDataObject::DoDetailBeforePost(data::DataTable& t) {
    TqxBillDataObject::DoDetailBeforePost(t);
    t.SetValue("INOUT", Variant(int32_t(-1)));
}

bool TqxDoRepairBillValidator::CheckBill() {
    if (!TqxBillValidator::CheckBill()) return false;
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* d = GetDetailDataSet();
    if (bill->Value("PARTNER_ID").AsInt64Def(0) <= 0) {
        FocusControl("edPartner");
        TqxClientUtils::ShowTip("请选择往来单位！");
        return false;
    }
    // A bill without parts is valid, so a closed detail table passes. CheckZero gets only the
    // field name, so the loop's cursor decides which line is tested.
    if (!d->Active()) return true;
    for (d->First(); !d->Eof(); d->Next())
        if (!CheckZero("Price", true)) return false;
    return true;
}

// Stops the step when the bill's operator is not the repairman assigned to the intake line.
// Without such a line, or with nobody assigned, any operator may go on.
void TqxDoRepairBillPoster::CheckBillStatus() {
    TqxBillPoster::CheckBillStatus();
    // Despite its name the field holds an intake line's id: it goes into the RepairManOfLine query
    // here, and the pick-up passes it as ARepairInBillDetailId.
    const int64_t line = GetBillValue("REFORDERBILL_ID").AsInt64Def(0);
    data::DataTable t("RepairManOfLine");
    ReadNamedQuery("RepairManOfLine(" + std::to_string(line) + ")", t);
    if (!t.Active() || t.IsEmpty() || t.IsNull("REPAIRMANID")) return;
    if (t.Value("REPAIRMANID").AsInt64Def(0) != GetBillValue("OPERATOR_ID").AsInt64Def(0)) {
        TqxClientUtils::ShowTip("当前维修员与指派维修员不符, 不能审核");
        Abort();
    }
}

// ---- pick-up

namespace {

std::vector<TqxRepairColumn> PickUpColumns() {
    // QTY2 does not hold a quantity here but the way of return, as a position in kReturnWays.
    return Join(GoodsColumns(), {{"DESTSTOREHOUSE_ID", "归还仓库", "cvBillDetailDestStoreHouse", K::StoreHouse},
                                 {"NEWSEQUENCECODE", "序列号", "cvBillDetailSequenceCode", K::Text, {}, true, true},
                                 {"QTY", "数量", "cvBillDetailQTY", K::Number, {}, true},
                                 {"QTY2", "归还方式", "cvBillDetailQty2", K::Choice, kReturnWays},
                                 {"TOTALMONEY", "销售金额", "cvBillDetailTOTALMONEY", K::Number},
                                 {"TOTALMONEY2", "预估费用", "cvBillDetailTotalMoney2", K::Number, {}, true},
                                 {"PRICE2", "零售价", "cvBillDetailPrice2", K::Number, {}, true}});
}

}  // namespace

TfmRepairOver::TfmRepairOver(TqxActionHandler* owner) : TfmRepairBillForm(owner, PickUpColumns()) {
    setObjectName("fmRepairOver");
    AddHeaderEditor("edFee1", "TOTALMONEY1", "配件费用");
    AddHeaderEditor("edFee2", "HANDLEFEE", "维修费用");
    AddHeaderEditor("edStoredMoney", "STOREDMONEY", "预收款", true);
    AddHeaderEditor("edGiveUpMoney", "GIVEUPMONEY", "优惠金额");
    AddHeaderEditor("edLeftMoney", "LEFTMONEY", "未收金额", true)
        ->setToolTip(U("应收金额减收款金额；为负数时是留在客户账上的余额"));
    // The four amounts a user can type start the recalculation when the field is left. Advance and
    // open amount are results or given values and need no handler.
    for (const char* n : {"edFee1", "edFee2", "edGiveUpMoney", "edCurMoney"})
        connect(qobject_cast<QLineEdit*>(GetFormControl(n)), &QLineEdit::editingFinished, this,
                [this] { RunGuarded([this] { RecalcDue(); }); });
    AddRepairGoodsPages();
    // The two levels: the replacement goods lent at intake and the parts used.
    auto* main = static_cast<QVBoxLayout*>(ClientArea()->layout());
    auto* view = GetBillGrid();
    // Taken after AddRepairGoodsPages, which inserts a row above the grid and so shifts it. The
    // tab widget then takes the very place the grid is removed from.
    const int at = main->indexOf(view);
    main->removeWidget(view);
    pcLevels = new QTabWidget(ClientArea());
    pcLevels->setObjectName("pcLevels");
    // The tab order matters: index 1 loads the parts, and opening a bill goes back to index 0.
    // Adding the grid as a page also moves it under the tab widget.
    pcLevels->addTab(view, U("代用商品"));
    cvBillDetail1 = new ui::DBGridView(pcLevels);
    cvBillDetail1->setObjectName("cvBillDetail1");
    cvBillDetail1->SetTable(&cdsMaterials);
    std::vector<ui::GridColumn> cols;
    for (auto [field, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"GOODSCODE", "商品编码"}, {"BARCODE", "条形码"}, {"GOODSNAME", "商品名称"}, {"SEQUENCECODE", "序列号"},
             {"UNIT", "单位"}, {"SPECIAL", "规格"}, {"PRICE", "单价"}, {"BATCHCODE", "批号"}, {"AREA", "产地"},
             {"MADEDATE", "生产日期"}, {"QTY", "数量"}, {"TOTALMONEY", "金额"}, {"REMARK", "备 注"},
             {"REMARK1", "备注一"}, {"REMARK2", "备注二"}, {"REMARK3", "备注三"}, {"REMARK4", "备注四"}}) {
        ui::GridColumn c;
        c.Name = std::string("cvBillDetail1") + field;
        c.Caption = caption;
        c.Field = field;
        if (std::string(field) == "PRICE" || std::string(field) == "TOTALMONEY") c.DisplayFormat = "0.00";
        c.Visible = std::string(field) != "SEQUENCECODE" || SequenceModuleLoaded();
        cols.push_back(c);
    }
    cvBillDetail1->SetColumns(cols);
    pcLevels->addTab(cvBillDetail1, U("配件/商品列表"));
    main->insertWidget(at, pcLevels, 1);
    connect(pcLevels, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1) RunGuarded([this] { LoadMaterials(); });
    });
    // The pick-up only shows the repair type.
    cbRepairType->setEnabled(false);
}

QWidget* TfmRepairOver::GetFocusControl() { return GetFormControl("edCurMoney"); }

void TfmRepairOver::SetActionObject(TqxActionHandler* handler) {
    TfmRepairBillForm::SetActionObject(handler);
    HideHeaderItem("edStoreHouse");
    CaptionHeaderItem("edTotalMoney", "应收金额");
    CaptionHeaderItem("edCurMoney", "收款金额");
    CompactHeader({"edPartner", "edLinkMan", "edLinkTel", "edLinkAddr", "edBillDate", "edBillCode", "edFee1",
                   "edFee2", "edGiveUpMoney", "edStoredMoney", "edTotalMoney", "edCurMoney", "edLeftMoney"});
}

// The sale amount can be typed only on a line with goods whose way of return is 1, 销售. All other
// columns stay open here and follow their own read-only mark.
bool TfmRepairOver::ColumnFocusable(int row, const TqxRepairColumn& c) {
    if (c.Field != "TOTALMONEY") return true;
    return Detail->Cell(row, "GOODS_ID").AsInt64Def(0) > 0 && Detail->Cell(row, "QTY2").AsInt64Def(0) == 1;
}

void TfmRepairOver::DoDetailFieldChanged(data::DataTable& t, const std::string& field) {
    // Goods handed back carry no sale amount, so switching a line from sale to return clears it.
    // The check for a non-zero amount avoids a needless write, and with it a further field change.
    if (t.Value("QTY2").AsInt64Def(0) == 0 && Money(t.Value("TOTALMONEY")) != Currency())
        t.SetValue("TOTALMONEY", Variant(Currency()));
    (void)field;
}

void TfmRepairOver::AfterFillBillData() {
    TfmRepairBillForm::AfterFillBillData();
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    cbRepairType->setCurrentIndex(has ? static_cast<int>(cdsBill.Value("REPAIRTYPE").AsInt64Def(0)) : 0);
}

// Reads the parts used for the intake line this pick-up refers to. Without such a line it returns
// at once and leaves the table as it is. It runs each time the parts tab is opened and before
// printing.
void TfmRepairOver::LoadMaterials() {
    const int64_t line = cdsBill.Active() && !cdsBill.IsEmpty() ? cdsBill.Value("REFORDERBILL_ID").AsInt64Def(0) : 0;
    if (line == 0) return;
    cdsMaterials.Close();
    data::RemoteDataAdapter a(*Framework().GetROBillService());
    a.SetGetDataCall("GetMaterialsData");
    a.GetDataCall().SetParam("ARepairInBillDetailId", Variant(line));
    a.Fill(cdsMaterials);
    cvBillDetail1->RefreshRows();
}

// Brings the amount due and the open amount up to date while the user types. With 170 due and 150
// received, 20 stays open; a negative rest is a balance in the customer's favour.
void TfmRepairOver::RecalcDue() {
    if (!cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly()) return;
    // Posts a line in progress so that its sale amount is part of the sum.
    Post(cdsBillDetail);
    Currency sold;
    const int f = cdsBillDetail.Active() ? cdsBillDetail.FindField("TOTALMONEY") : -1;
    for (int i = 0; f >= 0 && i < cdsBillDetail.RecordCount(); ++i)
        sold += Money(cdsBillDetail.RowValues(i).at(static_cast<size_t>(f)));
    const Currency due = RepairOverDue(sold, Money(cdsBill.Value("TOTALMONEY1")), Money(cdsBill.Value("HANDLEFEE")),
                                       Money(cdsBill.Value("STOREDMONEY")), Money(cdsBill.Value("GIVEUPMONEY")));
    SetHeader(cdsBill, "TOTALMONEY", Variant(due));
    SetHeader(cdsBill, "LEFTMONEY", Variant(due - Money(cdsBill.Value("CURMONEY"))));
    Post(cdsBill);
    // The results went into the table; the header editors are filled from it again to show them.
    ShowHeader();
}

void TqxRepairOverAction::RegisterSelf() {
    RegisterPluginBillAction(0x490BEC5101705078, "维修取件单", ActionClassOf<TqxRepairOverAction>(),
                             PluginFormClass<TfmRepairOver>(), atRepair, "RepairOver", 1);
}

void TqxRepairOverAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    c->ShowBillDiscount = c->HasPayment = c->WithPartnerInfo = c->AllowEmptyDetail = c->LockUnit = true;
    // The sale amounts are typed; AutoRecalc would price them by quantity.
    c->AutoRecalc = false;
    c->KeepLineTotals = true;
}

void TqxRepairOverAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxRepairOverBillValidator>(h); };
}

bool TqxRepairOverAction::NewBill() {
    const bool r = TqxBillActionHandler::NewBill();
    // The base may leave the new header row in edit mode; posting it lets later steps start from a
    // settled row.
    if (data::DataTable* b = GetBillDataSet(); b && b->InEdit()) b->Post();
    return r;
}

void TqxRepairOverAction::OpenBill(int64_t ABillId, bool ACheckToSave) {
    TqxBillActionHandler::OpenBill(ABillId, ACheckToSave);
    auto* f = dynamic_cast<TfmRepairOver*>(GetFormIntf());
    if (!f) return;
    data::DataTable* b = GetBillDataSet();
    QLineEdit* code = f->edRefBillCode;
    const int64_t ref = b->Value("REFBILL_ID").AsInt64Def(0);
    if (ref > 0) {
        remoting::NamedRequest r(*Framework().GetROBillService(), "BillIdToCode");
        r.SetParam("ABillId", Variant(ref));
        r.Execute();
        code->setText(Q(r.Result().ToVariant().AsStringDef("")));
    }
    // Going back to the first tab before closing the parts table means the old bill's parts are
    // gone and the new ones are read only when the tab is opened.
    f->pcLevels->setCurrentIndex(0);
    f->cdsMaterials.Close();
    f->cvBillDetail1->RefreshRows();
    // Comes last: if the bill has an item under repair, its intake code replaces the one set
    // above.
    f->ShowRepairGoods(ABillId);
}

// Repeats the calculation of RecalcDue on the posted rows, because a save can come before an
// edited amount field was left. It then checks the receipt against the amount due.
void TqxRepairOverAction::BeforeSave() {
    TqxBillActionHandler::BeforeSave();
    data::DataTable* b = GetBillDataSet();
    data::DataTable* d = GetDetailDataSet();
    Currency sold;
    if (d->Active()) {
        Post(*d);
        const int f = d->FindField("TOTALMONEY");
        for (int i = 0; i < d->RecordCount(); ++i) sold += Money(d->RowValues(i).at(static_cast<size_t>(f)));
    }
    const Currency due = RepairOverDue(sold, Money(b->Value("TOTALMONEY1")), Money(b->Value("HANDLEFEE")),
                                       Money(b->Value("STOREDMONEY")), Money(b->Value("GIVEUPMONEY")));
    const Currency received = Money(b->Value("CURMONEY"));
    if (!b->InEdit()) b->Edit();
    b->SetValue("TOTALMONEY", Variant(due));
    b->SetValue("LEFTMONEY", Variant(due - received));
    const std::string refusal = RepairOverReceiptRefusal(received, due);
    if (!refusal.empty()) {
        // On a refusal the corrected amounts are still posted, so the user sees them and returns
        // to the receipt field with the save stopped.
        b->Post();
        TqxClientUtils::ShowTip(refusal);
        if (auto* f = dynamic_cast<TfmRepairOver*>(GetFormIntf()))
            if (QWidget* e = f->GetFormControl("edCurMoney")) e->setFocus();
        Abort();
    }
    b->Post();
}

void TqxRepairOverAction::DoBeforeGoodsSelect(QObject* ASender) {
    TqxBillActionHandler::DoBeforeGoodsSelect(ASender);
    // Set after the base call so that it has the last word: one goods per choice.
    GoodsSelector().CanMultiSelect = false;
}

void TqxRepairOverAction::RegisterPluginPrintDataObjects() {
    auto* f = dynamic_cast<TfmRepairOver*>(GetFormIntf());
    auto* p = dynamic_cast<TqxBillPrinter*>(GetBillPrinter());
    if (!f || !p) return;
    // The parts tab may never have been opened, so the parts are read here before they are
    // registered for printing.
    f->LoadMaterials();
    std::vector<std::string> parts;
    // Builds entries such as GOODSCODE=商品编码 from the grid's columns, so the print captions follow
    // the grid.
    for (const auto& c : f->cvBillDetail1->Model().Columns()) parts.push_back(c.Field + "=" + c.Caption);
    p->RegisterPluginPrintDataObject(&f->cdsMaterials, parts, "配件信息");
    if (!f->cdsRepairGoods.Active() && BillId > 0) f->ShowRepairGoods(BillId);
    p->RegisterPluginPrintDataObject(&f->cdsRepairGoods, RepairGoodsPrintAliases(), "待修商品信息");
}

void TqxRepairOverAction::PreparePluginPrintData() {
    auto* f = dynamic_cast<TfmRepairOver*>(GetFormIntf());
    if (!f) return;
    // Both tables go back to their first record; one that was never opened is left alone.
    for (data::DataTable* t : {&f->cdsMaterials, &f->cdsRepairGoods})
        if (t->Active()) t->First();
}

bool TqxRepairOverBillValidator::CheckBill() {
    if (!TqxBillValidator::CheckBill()) return false;
    // Only the partner is required. Lines are not, since an item can be picked up with no
    // replacement goods lent.
    if (GetBillDataSet()->Value("PARTNER_ID").AsInt64Def(0) <= 0) {
        FocusControl("edPartner");
        TqxClientUtils::ShowTip("请选择往来单位！");
        return false;
    }
    return true;
}

}  // namespace qx
