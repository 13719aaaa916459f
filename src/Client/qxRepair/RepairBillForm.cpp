/*
 * Builds the window shared by the repair bills and moves data between its grid, its tables and the
 * named queries. The column list given to the constructor drives the grid: CellData turns stored
 * ids into text, the delegate supplies editors, and SetCell converts the entry and posts it to
 * cdsBillDetail. The customer block sits above the bill's items, and a tab area under the grid can
 * show the item under repair and the repair history. A derived window adds its pages in its
 * constructor, before SetActionObject runs, because the history grid's layout is attached there.
 */
#include "RepairBillForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "kzKeyValueEdit.h"
#include "qxBillActionExport.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxGoodsSelector.h"
#include "qxSelectorInterfaces.h"
#include "qxText.h"

#include "RepairBillSupport.h"
#include "RepairIn.h"

namespace qx {

using namespace repairbill;

namespace {

// Searches the table row by row for the id. A missing or closed table, a missing field and an
// unknown id all give an empty string, which ShowPartnerInfo takes as not found.
std::string NameInTable(data::DataTable* t, int64_t id) {
    if (!t || !t->Active() || t->FindField("ID_") < 0 || t->FindField("NAME_") < 0) return {};
    const int f = t->FindField("ID_"), n = t->FindField("NAME_");
    for (int i = 0; i < t->RecordCount(); ++i) {
        const auto& row = t->RowValues(i);
        if (row.at(static_cast<size_t>(f)).AsInt64Def(0) == id) return row.at(static_cast<size_t>(n)).AsStringDef("");
    }
    return {};
}

// Drop-downs for the choice and lookup columns; the goods lookup editor for replacement goods.
class TqxRepairDelegate : public QStyledItemDelegate {
public:
    TqxRepairDelegate(TfmRepairBillForm& f, QObject* parent) : QStyledItemDelegate(parent), f_(f) {}
    // The column's kind picks the editor. Replacement goods get the lookup editor, the three list
    // kinds a combo box, and the rest Qt's standard editor.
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
            // The callback captures the form itself, so it does not reach through the delegate.
            TfmRepairBillForm* form = &f_;
            p.AfterSelect = [form](int64_t id) { form->AddReplaceGoods(id); };
            return e;
        }
        if (c.Kind != K::Choice && c.Kind != K::Employee && c.Kind != K::StoreHouse)
            return QStyledItemDelegate::createEditor(parent, o, index);
        auto* box = new QComboBox(parent);
        // Each entry carries its value as item data; setEditorData searches by that value and
        // setModelData hands it back.
        for (auto& [text, value] : f_.ColumnOptions(c)) box->addItem(text, value);
        return box;
    }
    // Reads the raw value from Detail instead of the index, because CellData answers with a name
    // even for the edit role and the editors need the id.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const auto& c = f_.Columns().at(static_cast<size_t>(index.column()));
        if (auto* e = qobject_cast<TkzBaseInfoEdit*>(editor)) {
            const int64_t id = f_.Detail->Cell(index.row(), c.Field).AsInt64Def(0);
            e->SetEditValue(id > 0 ? Variant(id) : Variant());
            // If the editor shows no text for a valid id, the name is taken from the form.
            if (id > 0 && e->text().isEmpty()) e->setText(Q(f_.GoodsName(id)));
            return;
        }
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) return QStyledItemDelegate::setEditorData(editor, index);
        const Variant v = f_.Detail->Cell(index.row(), c.Field);
        const int at = box->findData(QVariant::fromValue<qlonglong>(v.AsInt64Def(0)));
        // A value that is not among the entries, such as a stopped employee, shows the first
        // entry.
        box->setCurrentIndex(at < 0 ? 0 : at);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* e = qobject_cast<TkzBaseInfoEdit*>(editor)) {
            // A typed text that no longer names the goods opens the goods selector on it.
            if (!e->text().trimmed().isEmpty()) {
                // The flag turns true only when the button click returns normally. After an
                // exception the cell keeps its old value.
                bool chosen = false;
                RunGuarded([&] {
                    e->DoButtonClick(1);
                    chosen = true;
                });
                if (!chosen) return;
            }
            // A cleared text means id 0, which SetCell stores as null.
            const int64_t id = e->text().trimmed().isEmpty() ? 0 : e->EditValue().AsInt64Def(0);
            model->setData(index, QVariant::fromValue<qlonglong>(id), Qt::EditRole);
            return;
        }
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) return QStyledItemDelegate::setModelData(editor, model, index);
        // The entry's number is passed on, not its text, so SetCell takes its numeric branch.
        model->setData(index, box->currentData(), Qt::EditRole);
    }

private:
    TfmRepairBillForm& f_;
};

// The item-under-repair page of the repair and pick-up bills.
QWidget* RepairGoodsPage(QTabWidget* parent, QLabel*& info) {
    auto* page = new QWidget(parent);
    auto* l = new QVBoxLayout(page);
    // The label is handed back through the reference but remains a child of the page, which
    // deletes it.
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
    // Reset before the early return, so that a bill without an item does not keep the warranty
    // flag of the one shown before.
    inWarranty = false;
    if (!t.Active() || t.IsEmpty()) {
        info->setText(QString());
        return 0;
    }
    // Only a stored 0 means in warranty; a missing type defaults to 1 and counts as out of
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
    // The answer is 0 when no goods id is stored, and LoadRepairHistory turns that into NULL.
    return t.Value("GOODSID").AsInt64Def(0);
}

}  // namespace

// ---- rules

int WarrantTypeOf(TDateTime buyDate, int warrantyDays, TDateTime now) {
    // Floor drops the time of day, so whole calendar days are compared and the last day still
    // counts. Bought at 100.9 with 30 days, an item gives 130 - 100 = 30 at 130.1 and returns 0;
    // at 131.0 it gives 31 and returns 1.
    const double days = std::floor(now.value) - std::floor(buyDate.value);
    return days <= warrantyDays ? 0 : 1;
}

// The advance and the amount given up reduce what is owed. 100 sold, 50 parts, 30 labour, 60
// advance and 5 given up leave 115; a negative result is money to pay back.
Currency RepairOverDue(Currency sold, Currency parts, Currency labour, Currency advance, Currency giveUp) {
    return sold + parts + labour - advance - giveUp;
}

// Returns an empty string when the amount is acceptable, otherwise the message to show. With 100
// due, 120 is refused. With -50 due, a refund, -60 is refused and both amounts are shown with
// their sign turned. A due amount of zero falls in the first case, so any positive receipt is
// refused.
std::string RepairOverReceiptRefusal(Currency received, Currency due) {
    if (due >= Currency() && received > due)
        return FormatF("收款金额￥%f, 不能大于应收金额￥%f，请检查！", {Variant(received), Variant(due)});
    if (due < Currency() && received < due)
        return FormatF("退款金额￥%f, 不能大于应退金额￥%f，请检查！", {Variant(-received), Variant(-due)});
    return {};
}

const std::vector<std::string>& RepairGoodsPrintAliases() {
    // Each entry pairs a field name with its printed caption. The list is built once and lives
    // until the program ends, so callers may keep the reference.
    static const std::vector<std::string> aliases = {"GoodsName=商品名称", "Unit=单位", "BuyDate=购买日期",
                                                     "WARRANTY=保修期", "WarrantType=保修类型",
                                                     "SequenceCode=序列号", "ErrorDesc=故障描述"};
    return aliases;
}

// ---- detail cells

std::vector<std::pair<QString, QVariant>> TfmRepairBillForm::ColumnOptions(const TqxRepairColumn& c) const {
    std::vector<std::pair<QString, QVariant>> r;
    if (c.Kind == K::Choice) {
        // A choice is stored as its position in the list, so reordering the choices of a column
        // changes the meaning of values already saved.
        for (size_t i = 0; i < c.Choices.size(); ++i) r.emplace_back(Q(c.Choices[i]), QVariant::fromValue<qlonglong>(i));
        return r;
    }
    auto& l = Framework().GetLookupInterface();
    data::DataTable* t = c.Kind == K::Employee ? l.GetEmployeeLookupTable() : l.GetStoreHouseLookupTable();
    // The blank entry with value 0 comes first and is there even when the lookup table is not
    // available; SetCell stores it as null.
    r.emplace_back(QString(), QVariant::fromValue<qlonglong>(0));
    if (!t || !t->Active() || t->FindField("ID_") < 0 || t->FindField("NAME_") < 0) return r;
    const int f = t->FindField("ID_"), n = t->FindField("NAME_");
    const int stopped = t->FindField("STOPED");
    for (int i = 0; i < t->RecordCount(); ++i) {
        const auto& row = t->RowValues(i);
        // Stopped entries are not offered for new input, while NameInTable does not filter them,
        // so lines that already use one still show its name.
        if (stopped >= 0 && row.at(static_cast<size_t>(stopped)).AsInt64Def(0) == 1) continue;
        const int64_t id = row.at(static_cast<size_t>(f)).AsInt64Def(0);
        // 0 is taken by the blank entry and -1 by the repair store in StoreHouseName, so ids that
        // are not positive are left out.
        if (id <= 0) continue;
        r.emplace_back(Q(row.at(static_cast<size_t>(n)).AsStringDef("")), QVariant::fromValue<qlonglong>(id));
    }
    return r;
}

// Answers the text to show for kinds that store an id, an index or a date. For other roles and for
// plain kinds it returns an invalid QVariant.
QVariant TfmRepairBillForm::CellData(int row, const TqxRepairColumn& c, int role) {
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const Variant v = Detail->Cell(row, c.Field);
    switch (c.Kind) {
        case K::Choice: {
            // Null maps to -1, which keeps an unset cell blank instead of showing choice 0; an
            // index past the end of the list is blank too.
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

// Converts the entry by the column's kind and posts it to the line. Each early return or exception
// leaves ok false, and the cleanup at the end then drops an open edit.
bool TfmRepairBillForm::SetCell(int row, const TqxRepairColumn& c, const QVariant& value) {
    bool ok = false;
    data::DataTable& t = cdsBillDetail;
    RunGuarded([&] {
        // The values below go to the table's current record, so the cursor must first stand on the
        // edited row.
        t.MoveTo(row);
        const std::string text = value.toString().trimmed().toStdString();
        // A goods code goes to EnterGoods whole and skips the single-field write below.
        if (c.Kind == K::GoodsCode) {
            EnterGoods(text);
            ok = true;
            return;
        }
        Variant v;
        if (c.Kind == K::Choice || c.Kind == K::Employee || c.Kind == K::StoreHouse) {
            bool number = false;
            // A number, whether from the drop-down or typed as digits, is taken as the stored
            // value itself. Other text is compared with the choice captions.
            const qlonglong n = value.toLongLong(&number);
            if (number) {
                v = c.Kind == K::Choice ? Variant(int32_t(n)) : Variant(int64_t(n));
            } else {
                for (size_t i = 0; i < c.Choices.size(); ++i)
                    if (c.Choices[i] == text) v = Variant(int32_t(i));
                // Text that matches no choice leaves the line unchanged.
                if (v.IsEmptyOrNull()) return;
            }
            // For an employee or a storehouse 0 is the blank entry and becomes null, while for a
            // choice 0 is the first real option.
            if (c.Kind != K::Choice && v.AsInt64Def(0) == 0) v = Variant::Null();
        } else if (c.Kind == K::ReplaceGoods) {
            // The lookup editor hands an id (0: none); a text goes through the goods selector.
            if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
                const int64_t id = value.toLongLong();
                v = id > 0 ? Variant(id) : Variant::Null();
                // The goods are made known to the bill before the line refers to them, and their
                // cached name is dropped.
                if (id > 0) AddReplaceGoods(id);
            } else if (text.empty()) {
                v = Variant::Null();
            } else {
                const int64_t id = ChooseGoods(text);
                // Leaving the selector without a choice keeps the old goods.
                if (id <= 0) return;
                v = Variant(id);
            }
        } else if (c.Kind == K::Date) {
            // Empty text leaves v empty here and in the plain branch below, and the write then
            // stores null, so clearing a cell clears the field.
            if (!text.empty()) v = Variant(StrToDate(text));
        } else if (!text.empty()) {
            v = Variant(text);
        }
        if (!t.InEdit()) t.Edit();
        t.SetValue(c.Field, v.IsEmpty() ? Variant::Null() : v);
        t.Post();
        ok = true;
    });
    // Without this the row would stay in edit after a refused or failed entry.
    if (t.InEdit() && !ok) t.Cancel();
    // Runs after a failure as well, so the grid goes back to what the table holds.
    UpdateDetailInfo();
    return ok;
}

// ---- shared window

TfmRepairBillForm::TfmRepairBillForm(TqxActionHandler* owner, std::vector<TqxRepairColumn> columns)
    : TqxBillActionForm(owner), cols_(std::move(columns)) {
    auto* view = GetBillGrid();
    std::vector<TqxBillDetailColumn> detail;
    // The grid columns are created in the order of cols_. The callbacks below, the delegate and
    // the GetGridColumn methods all rely on the two indexes being equal.
    for (const auto& c : cols_) detail.push_back({c.Field, c.Caption, c.Name, 0, c.ReadOnly});
    Detail = UsePluginDetailModel(std::move(detail));
    Detail->CellData = [this](int r, int c, int role) { return CellData(r, cols_.at(static_cast<size_t>(c)), role); };
    // Can only take the editable flag away; a cell that the model already made read-only stays so.
    Detail->CellFlags = [this](int r, int c, Qt::ItemFlags fl) {
        return ColumnFocusable(r, cols_.at(static_cast<size_t>(c))) ? fl : fl & ~Qt::ItemIsEditable;
    };
    Detail->CellSetData = [this](int r, int c, const QVariant& v, bool& ok) {
        // The outcome of the write travels in ok; the callback itself returns true in either case.
        ok = SetCell(r, cols_.at(static_cast<size_t>(c)), v);
        return true;
    };
    // The view is the parent and deletes the delegate, which holds a plain reference to this form.
    view->setItemDelegate(new TqxRepairDelegate(*this, view));
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setDefaultSectionSize(96);
    // The customer block: the customer and his contact under one caption, above the bill's items.
    AddHeaderEditor("edLinkMan", "LINKMAN", "联系人");
    AddHeaderEditor("edLinkTel", "LINKTEL", "联系电话");
    AddHeaderEditor("edLinkAddr", "LINKADDR", "联系地址");
    // The cast is unchecked, so the client area must have a QVBoxLayout by now.
    auto* main = static_cast<QVBoxLayout*>(ClientArea()->layout());
    gbCustomer = new QGroupBox(U("客户信息"), ClientArea());
    gbCustomer->setObjectName("gbCustomer");
    auto* block = new QGridLayout(gbCustomer);
    block->setHorizontalSpacing(10);
    int column = 0;
    for (const char* name : {"edPartner", "edLinkMan", "edLinkTel", "edLinkAddr"}) {
        QWidget* e = GetFormControl(name);
        // Each field takes two grid columns, caption then editor. Four fields fill columns 0 to 7,
        // and column 8 takes the stretch that keeps them to the left.
        block->addWidget(FindLayoutItemOf(e), 0, column++);
        block->addWidget(e, 0, column++);
    }
    block->setColumnStretch(column, 1);
    // Inserting at the index of lcBill puts the block above the bill's items; the partner line
    // goes one place after them.
    main->insertWidget(main->indexOf(lcBill), gbCustomer);
    lbPartnerInfo = new QLabel(ClientArea());
    lbPartnerInfo->setObjectName("lbPartnerInfo");
    main->insertWidget(main->indexOf(lcBill) + 1, lbPartnerInfo);
    // Picking up the customer's contact waits until the editor is finished, so no query runs for
    // each typed character.
    connect(qobject_cast<QLineEdit*>(GetFormControl("edPartner")), &QLineEdit::editingFinished, this,
            [this] { RunGuarded([this] { PartnerChosen(); }); });
    // The area under the grid: history and, for repair and pick-up, the item under repair.
    pcLower = new QTabWidget(ClientArea());
    pcLower->setObjectName("pcLower");
    main->insertWidget(main->indexOf(view) + 1, pcLower);
    // Hidden until the check box is ticked; LowerGridColumns also goes by this visibility.
    pcLower->setVisible(false);
    // A bar under the grid: the check box (and the intake's fault button).
    lowerBar = new QHBoxLayout;
    cbShowLower = new QCheckBox(ClientArea());
    cbShowLower->setObjectName("cbShowLower");
    lowerBar->addWidget(cbShowLower);
    lowerBar->addStretch();
    // This uses the same position as pcLower above. Being inserted later, the bar pushes the tabs
    // down and ends up between the grid and them.
    main->insertLayout(main->indexOf(view) + 1, lowerBar);
    connect(cbShowLower, &QCheckBox::toggled, this, [this](bool on) { RunGuarded([this, on] { ShowLowerArea(on); }); });
}

// Creates the history grid and its caption but leaves it to the caller to add the page as a tab.
// The other methods test both pointers, because a window need not have this page.
QWidget* TfmRepairBillForm::AddHistoryPage() {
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
        // The prefix test catches FEE1 and FEE2; together with TOTALMONEY they are shown with two
        // decimals.
        if (std::string(field).rfind("FEE", 0) == 0 || std::string(field) == "TOTALMONEY") c.DisplayFormat = "0.00";
        cols.push_back(c);
    }
    gdHistory->SetColumns(cols);
    l->addWidget(gdHistory);
    return page;
}

// The controller for the history layout is made once and kept on later calls. It needs gdHistory,
// so the page must already exist when the handler is attached.
void TfmRepairBillForm::SetActionObject(TqxActionHandler* handler) {
    TqxBillActionForm::SetActionObject(handler);
    // Repair bills carry no discount or freight of their own.
    for (const char* n : {"edDiscRate", "edOtherFeePartner", "edTotalOtherFee", "edCustomCode", "ckEnableMaterialFlow",
                          "edMaterialFlowCompany", "edMaterialFlowMoney"})
        HideHeaderItem(n);
    CaptionHeaderItem("edPartner", "客户");
    // The history grid's layout, kept beside the lines' (the bill's name and the grid's).
    if (gdHistory && handler && !historyColumns_)
        historyColumns_ = std::make_unique<TqxGridColumnController>(gdHistory, handler->GetActionName() + ".gdHistory");
}

TqxGridColumnController* TfmRepairBillForm::LowerGridColumns() {
    // Null while the tab area is hidden, and also when no history layout was ever attached.
    return pcLower && pcLower->isVisible() ? historyColumns_.get() : nullptr;
}

void TfmRepairBillForm::InitCustomButtons() { AddButtons({actNewRecord, actDeleteRecord}, true); }

void TfmRepairBillForm::CompactHeader(std::initializer_list<const char*> first) {
    // The names are copied out because the array behind an initializer_list does not outlive the
    // call.
    HeaderFirst.assign(first.begin(), first.end());
    ReflowHeader();
}

void TfmRepairBillForm::HideHeaderItem(const char* name) {
    if (QWidget* w = GetFormControl(name)) {
        w->setVisible(false);
        // The caption is a separate widget and has to be hidden along with its editor. A name that
        // the window lacks is ignored.
        FindLayoutItemOf(w)->setVisible(false);
    }
}

void TfmRepairBillForm::CaptionHeaderItem(const char* name, const char* caption) {
    if (QWidget* w = GetFormControl(name)) SetHeaderCaption(w, caption);
}

// The position in cols_ is also the grid column number, and -1 means there is no such column.
// Field and column names are compared with SameText, captions exactly.
TqxBillGridColumn TfmRepairBillForm::GetGridColumn(const std::string& AFieldName) {
    const auto& c = cols_;
    for (size_t i = 0; i < c.size(); ++i)
        if (text::SameText(c[i].Field, AFieldName)) return static_cast<int>(i);
    return -1;
}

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
    const int c = GetGridColumn(AFieldName);
    // The range test comes first, so an unknown field counts as not visible and the grid is never
    // asked about column -1.
    return c >= 0 && !GetBillGrid()->isColumnHidden(c);
}

// Sets the visibility of each column anew: serial columns are hidden when the sequence module is
// not loaded, and the others are shown.
void TfmRepairBillForm::InitDetailColumns() {
    const bool serials = SequenceModuleLoaded();
    const auto& c = cols_;
    for (size_t i = 0; i < c.size(); ++i) GetBillGrid()->setColumnHidden(static_cast<int>(i), c[i].Serial && !serials);
}

// The default lets every cell be edited; a derived window overrides it to close cells by row or
// column, and CellFlags applies the answer.
bool TfmRepairBillForm::ColumnFocusable(int, const TqxRepairColumn&) { return true; }

void TfmRepairBillForm::UpdateDetailInfo() {
    // SetCell and the bill code write to the table directly, so the grid's model is reloaded to
    // pick up the changes.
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

std::string TfmRepairBillForm::EmployeeName(int64_t id) const {
    return NameInTable(Framework().GetLookupInterface().GetEmployeeLookupTable(), id);
}

std::string TfmRepairBillForm::StoreHouseName(int64_t id) const {
    // -1 stands for the repair store, whose name is a constant, so it is answered without the
    // lookup table.
    if (id == -1) return kRepairStoreHouseName;
    return NameInTable(Framework().GetLookupInterface().GetStoreHouseLookupTable(), id);
}

// Tries the cache, then the goods the bill has loaded, then the base data. Whatever comes out is
// cached, even an empty name, so repainting the grid does not repeat the query.
std::string TfmRepairBillForm::GoodsName(int64_t id) {
    if (auto it = goodsNames_.find(id); it != goodsNames_.end()) return it->second;
    if (TqxBillActionHandler* h = GetBillAction())
        if (auto* goods = h->QueryInterface<IqxBillGoods>())
            if (TqxGoodsBaseInfo* g = goods->FindGoods(id)) return goodsNames_[id] = g->name;
    std::string name;
    try {
        // The id is passed between tildes, so goods 42 are asked for as ~42~.
        std::unique_ptr<TqxGoodsArray> a = Framework().GetBaseInfoInterface().GetGoodsInfoList(
            "~" + std::to_string(id) + "~", 0, 0, TDateTime(), EmptyDate(), 2, 0, false, false, false, false, false, 1);
        if (a && a->GetCount() > 0) name = a->GetItem(0).name;
    } catch (const std::exception&) {
        // When the query fails, the id itself serves as the name, so the cell still shows
        // something and painting goes on.
        name = std::to_string(id);
    }
    return goodsNames_[id] = name;
}

void TfmRepairBillForm::AddReplaceGoods(int64_t id) {
    if (id <= 0) return;
    // Forgets the cached name, which may be an id left by a failed query, so that the next
    // GoodsName looks it up again.
    goodsNames_.erase(id);
    if (TqxBillActionHandler* h = GetBillAction())
        if (auto* goods = h->QueryInterface<IqxBillGoods>(); goods && !goods->FindGoods(id)) goods->AddGoods(id);
}

int64_t TfmRepairBillForm::ChooseGoods(const std::string& text) {
    TqxGoodsSelector& s = GoodsSelector();
    // Both settings are written before each run, because other callers change the same selector.
    s.PresetText = text;
    s.CanMultiSelect = false;
    // Returns 0 when the selector is left without a choice; SetCell then keeps the old value.
    if (!s.Execute()) return 0;
    const int64_t id = s.GetCurrentId();
    AddReplaceGoods(id);
    return id;
}

void TfmRepairBillForm::ShowPartnerInfo() {
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    const int64_t partner = has ? cdsBill.Value("PARTNER_ID").AsInt64Def(0) : 0;
    std::string name;
    if (partner > 0) name = NameInTable(Framework().GetLookupInterface().GetPartnerAccountTable(), partner);
    // The named query runs only when the lookup table yields no name for the customer.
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

// Copies the contact person, mobile phone and address of the customer into the bill, replacing
// what stood there. A read-only bill or a customer the query does not find keeps its contact
// fields, but the displays are refreshed all the same.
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
    ShowHeader();
    ShowPartnerInfo();
    // The intake window reloads its history at once; the windows with the goods pages do so when
    // the history tab or the lower area is opened.
    if (auto* in = dynamic_cast<TfmRepairIn*>(this)) in->ReloadHistory();
}

void TfmRepairBillForm::LoadRepairHistory(int64_t goodsId, const std::string& serial) {
    // Closed before any test, so the rows of an earlier customer or item never remain when no new
    // query follows.
    cdsHistory.Close();
    const int64_t partner = cdsBill.Active() && !cdsBill.IsEmpty() ? cdsBill.Value("PARTNER_ID").AsInt64Def(0) : 0;
    // Nothing is queried while the lower area is switched off, no customer is set or the window
    // has no history page; the grid is just emptied.
    if (!cbShowLower->isChecked() || partner <= 0 || !gdHistory) {
        if (gdHistory) gdHistory->RefreshRows();
        return;
    }
    BeginWait();
    try {
        // Goods without an id are passed as NULL, so customer 12 with goods 0 starts the call as
        // RepairHistory(12, NULL.
        ReadNamedQuery("RepairHistory(" + std::to_string(partner) + ", " +
                             (goodsId > 0 ? std::to_string(goodsId) : std::string("NULL")) + ", " +
                             NamedQueryText(serial) + ", " + std::to_string(ClientConfig().ShopId) + ")",
                         cdsHistory);
    } catch (...) {
        // EndWait has to match BeginWait on the failing path too. The grid is refreshed before the
        // exception goes on, as its table was closed above.
        EndWait();
        gdHistory->RefreshRows();
        throw;
    }
    EndWait();
    gdHistory->RefreshRows();
}

void TfmRepairBillForm::ShowLowerArea(bool on) {
    pcLower->setVisible(on);
    if (on) {
        // The intake window decides for itself what to load. For the others, the history is
        // fetched only if its tab, index 1, is in front.
        if (auto* in = dynamic_cast<TfmRepairIn*>(this)) in->ReloadHistory();
        else if (pcLower->currentIndex() == 1)
            LoadRepairHistory(RepairGoodsId, RepairSerial());
    }
}

void TfmRepairBillForm::AddRepairGoodsPages() {
    cbShowLower->setText(U("显示待修商品信息"));
    // The order of the two tabs matters: the goods page is index 0 and the history index 1, the
    // number tested wherever the history is loaded.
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
    // The position in kRepairTypes becomes the box's index, which the repair bill stores as
    // REPAIRTYPE, so the order of that list is part of the saved data.
    for (const auto& t : kRepairTypes) cbRepairType->addItem(Q(t));
    label->setBuddy(cbRepairType);
    row->addWidget(refLabel);
    row->addWidget(edRefBillCode);
    row->addSpacing(16);
    row->addWidget(label);
    row->addWidget(cbRepairType);
    row->addStretch();
    auto* main = static_cast<QVBoxLayout*>(ClientArea()->layout());
    // Placed right after the partner line, which the constructor has already inserted.
    main->insertLayout(main->indexOf(lbPartnerInfo) + 1, row);
}

std::string TfmRepairBillForm::RepairSerial() const {
    // Gives an empty serial until an item has been read, so it can be called at any time.
    return cdsRepairGoods.Active() && !cdsRepairGoods.IsEmpty() ? cdsRepairGoods.Value("SEQUENCECODE").AsStringDef("")
                                                                : std::string();
}

void TfmRepairBillForm::ShowRepairGoods(int64_t billId) {
    // Refreshes the goods id, the warranty flag and the intake bill code in one go. If the history
    // tab is not in front, the stored id is used later, when the user opens it.
    RepairGoodsId = ReadRepairGoods(cdsRepairGoods, billId, lbGoodsInfo, InWarranty, edRefBillCode, true);
    if (cbShowLower->isChecked() && pcLower->currentIndex() == 1) LoadRepairHistory(RepairGoodsId, RepairSerial());
}

}  // namespace qx
