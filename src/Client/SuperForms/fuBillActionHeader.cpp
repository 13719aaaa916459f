// The header of the plug-in bill form: base-information lookups for the id
// fields, the hope date from the partner's terms, the partner's balances, the
// storehouse carried into the rows, and the logistics collection items.
#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QHBoxLayout>
#include <QToolButton>

#include <cmath>
#include <optional>

#include "fuBillAction.h"
#include "qxBillFormWidgets.h"
#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxBillActionExport.h"
#include "qxBillHeaderRules.h"
#include "qxBaseInfoSelector.h"
#include "qxClientUtils.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

namespace {

// Only the calendar day survives the conversion; the time of day in the stored value is dropped.
QDate ToQDate(const TDateTime& d) {
    const DateParts p = DecodeDateTime(d);
    return QDate(p.year, p.month, p.day);
}

}  // namespace

// HeaderLookup decides by editor name: a name it knows gets a base-information lookup bound to the
// field, any other name a plain line edit. The object name is not set here, so the handlers below
// read it when they run; an editor must have its name before anything is selected in it.
QLineEdit* TqxBillActionForm::CreateHeaderEditor(const char* name, const char* field) {
    if (const std::optional<TqxSelectType> type = HeaderLookup(name)) {
        auto* e = new TkzDBBaseInfoEdit(lcBill);
        e->Properties().SelectType = *type;
        e->Properties().DisplayField = "NAME_";
        e->SetDataBinding(&cdsBill, field);
        e->Properties().AfterSelect = [this, e](int64_t id) {
            if (e->objectName() == "edPartner")
                PartnerSelected(id);
            else if (e->objectName() == "edStoreHouse")
                StoreHouseSelected(id);
            else
                ShowHeader();
        };
        // A text that no longer names the stored object shows the object again;
        // an emptied storehouse leaves the rows without one.
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            // Refilling the header must not count as typing, so nothing happens while showing_ is
            // set.
            if (showing_) return;
            // The rows lose their storehouse only if the record's own DESTSTOREHOUSE_ID is empty
            // too. If an id is still stored, control falls through and the empty text changes
            // nothing.
            if (e->text().isEmpty() && e->objectName() == "edStoreHouse" && cdsBill.Active() && !cdsBill.IsEmpty() &&
                cdsBill.Value("DESTSTOREHOUSE_ID").IsEmptyOrNull()) {
                RunGuarded([this] { StoreHouseSelected(0); });
                return;
            }
            // Setting the editor to the value it already holds rebuilds the display text, which
            // throws away typed text that selected nothing.
            if (!e->text().isEmpty()) e->SetEditValue(e->EditValue());
        });
        return e;
    }
    return new QLineEdit(lcBill);
}

// The order matters at the end of the logistics part: SetMaterialFlowEnabled reads
// ckEnableMaterialFlow without a null test, so the box has to exist before the first call.
void TqxBillActionForm::CreateHeaderItems() {
    edHopeDate = new TqxClearableDateEdit(lcBill);
    edHopeDate->setFixedWidth(160);
    edHopeDate->setProperty(TqxBillDataExchange::kFieldProperty, QString("HOPEDATE"));
    AddHeaderItem("edHopeDate", "付款日期", edHopeDate);
    // dateChanged fires for dates set by code as well as by the user. The showing_ test keeps a
    // displayed date from being written back and putting the bill into edit.
    connect(edHopeDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (showing_ || !cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly()) return;
        RunGuarded([&] {
            if (!cdsBill.InEdit()) cdsBill.Edit();
            // kNoDate stands for an empty date and is stored as null; ShowHeaderItems maps null
            // back to kNoDate.
            cdsBill.SetValue("HOPEDATE", d == kNoDate ? Variant::Null() : Variant(EncodeDate(d.year(), d.month(), d.day())));
        });
    });
    // The bill date typed by a user who may back-date bills; the hope date moves with it.
    if (auto* billDate = qobject_cast<QLineEdit*>(GetFormControl("edBillDate")))
        connect(billDate, &QLineEdit::editingFinished, this, [this, billDate] {
            if (showing_ || billDate->isReadOnly()) return;
            RunGuarded([this, billDate] { BillDateTyped(billDate->text().trimmed().toStdString()); });
        });

    // The remarks' hints follow their texts.
    for (const char* n : {"edRemark", "edRemark2"})
        if (auto* e = qobject_cast<QLineEdit*>(GetFormControl(n)))
            connect(e, &QLineEdit::textChanged, e, [e](const QString& t) { e->setToolTip(t); });

    ckEnableMaterialFlow = new QCheckBox(lcBill);
    AddHeaderItem("ckEnableMaterialFlow", "物流代收", ckEnableMaterialFlow);
    edMaterialFlowCompanyEdit = AddHeaderEditor("edMaterialFlowCompany", "MATERIALFLOWCOMPANY_ID", "物流公司");
    edMaterialFlowMoneyEdit = AddHeaderEditor("edMaterialFlowMoney", "MATERIALFLOWMONEY", "物流代收金额");
    // toggled also fires for setChecked, so the two editors follow the box in either case, while
    // the write below needs showing_ to be off. Checking the box writes nothing; unchecking it
    // nulls the company and sets the amount to zero.
    connect(ckEnableMaterialFlow, &QCheckBox::toggled, this, [this](bool on) {
        SetMaterialFlowEnabled(on);
        // Unchecked by the user: the bill collects nothing through a logistics company.
        if (on || showing_ || !cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly()) return;
        RunGuarded([this] {
            if (!cdsBill.InEdit()) cdsBill.Edit();
            cdsBill.SetValue("MATERIALFLOWCOMPANY_ID", Variant::Null());
            cdsBill.SetValue("MATERIALFLOWMONEY", Variant(Currency()));
        });
        ShowHeader();
    });
    SetMaterialFlowEnabled(false);

    lbAccountInfo = new TqxClickLabel(lcBill, [this] { lbAccountInfoClick(); });
    // 4227327 is hex 4080FF. With blue in the high byte that is blue 40, green 80, red FF, hence
    // the order of the three values below.
    QPalette p = lbAccountInfo->palette();
    // 4227327: BGR of orange.
    p.setColor(QPalette::WindowText, QColor(0xFF, 0x80, 0x40));
    lbAccountInfo->setPalette(p);
    lbAccountInfo->setMinimumWidth(160);
    AddHeaderItem("lbAccountInfo", "往来应收应付", lbAccountInfo);
    FindLayoutItemOf(lbAccountInfo)->setVisible(false);
    lbAccountInfo->setVisible(false);
    // Items keep their set widths at the left; the rest of the row stays empty.
    auto* grid = static_cast<QGridLayout*>(lcBill->layout());
    // Four items of two columns each fill columns 0 to 7, so column 8 takes the spare width.
    // ReflowHeader moves this stretch when the number of items per row changes.
    grid->setColumnStretch(8, 1);
    grid->setHorizontalSpacing(10);
}

// Both actions must exist before this runs. setDefaultAction makes each button follow its action's
// text, icon and enabled state, so the buttons need no updating of their own.
void TqxBillActionForm::CreateOtherFeeButtons() {
    auto* group = new QWidget(lcBill);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    for (auto [name, action] : {std::pair{"btnAutoAssignOtherFee", ActAutoAssignOtherFee}, {"btnGotoBill", actGoToBill}}) {
        auto* b = new QToolButton(group);
        b->setObjectName(name);
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->addWidget(b);
    }
    row->addStretch();
    AddHeaderItem("BillOtherFeeGroup", "", group);
}

int TqxBillActionForm::HeaderItemsPerRow(const std::vector<QLabel*>& order) const {
    // As many items a row as the header's width takes; the balances take a row of their own.
    auto* grid = static_cast<QGridLayout*>(lcBill->layout());
    // Without a visible, sized header there is no width to measure, so four items a row is assumed
    // until a later reflow.
    if (lcBill->width() <= 0 || !lcBill->isVisible()) return 4;
    std::vector<TqxItemWidths> items;
    for (QLabel* item : order) {
        QWidget* e = item->buddy();
        if (item->parentWidget() != lcBill || item->isHidden() || e == lbAccountInfo) continue;
        // An editor counts with the larger of its minimum width and its size hint: a minimum of
        // 160 and a hint of 110 give 160. An item without an editor adds only its label.
        items.push_back({item->sizeHint().width(), e ? std::max(e->minimumWidth(), e->sizeHint().width()) : 0});
    }
    const QMargins m = grid->contentsMargins();
    return ItemsPerHeaderRow(items, lcBill->width(), m.left() + m.right(), std::max(grid->horizontalSpacing(), 0));
}

// Items named in HeaderFirst come first, in that list's order, and the others follow in the order
// of items_. With items A, B, C, D and HeaderFirst C, A the result is C, A, B, D. A name that
// matches no item is skipped.
std::vector<QLabel*> TqxBillActionForm::HeaderOrder() const {
    std::vector<QLabel*> order;
    for (const std::string& name : HeaderFirst)
        for (QLabel* item : items_)
            if (item->buddy() && item->buddy()->objectName().toStdString() == name) order.push_back(item);
    for (QLabel* item : items_)
        if (std::find(order.begin(), order.end(), item) == order.end()) order.push_back(item);
    return order;
}

// Must run after any change to which items are shown, because positions are worked out from the
// hidden state at this moment. Widgets stay children of lcBill throughout; only their grid cells
// change.
void TqxBillActionForm::ReflowHeader() {
    auto* grid = static_cast<QGridLayout*>(lcBill->layout());
    const std::vector<QLabel*> order = HeaderOrder();
    // With three items a row, labels and editors use columns 0 to 5 and column 6 gets the stretch;
    // the loop resets the old stretch column to 0.
    const int perRow = headerPerRow_ = HeaderItemsPerRow(order);
    // The items keep their widths at the left; the rest of each row stays empty.
    for (int c = 0; c <= 8; ++c) grid->setColumnStretch(c, c == 2 * perRow ? 1 : 0);
    // The balances take the rest of their row.
    std::vector<TqxHeaderSlot> shown;
    // Hidden and moved items get an entry too, so that places[i] below still belongs to order[i].
    for (QLabel* item : order)
        shown.push_back({item->parentWidget() == lcBill && !item->isHidden(), item->buddy() == lbAccountInfo});
    const std::vector<TqxHeaderPlace> places = PlaceHeaderItems(shown, perRow);
    for (size_t i = 0; i < order.size(); ++i) {
        // An item a window moved into a block of its own stays there.
        QLabel* item = order[i];
        if (item->parentWidget() != lcBill) continue;
        QWidget* e = item->buddy();
        // Label and editor leave their old cells first. An item with a negative row is not added
        // again, so a hidden item holds no cell until a reflow finds it shown.
        grid->removeWidget(item);
        if (e) grid->removeWidget(e);
        if (const TqxHeaderPlace& p = places[i]; p.Row >= 0) {
            grid->addWidget(item, p.Row, p.Column);
            if (e) grid->addWidget(e, p.Row, p.Column + 1, 1, p.Span);
        }
    }
}

// Scans the grid row by row, so the answer follows the latest reflow. isVisibleTo(this) ignores
// whether the form itself is on screen yet, which lets this work before the window is shown.
// Returns null when no line edit can be typed into.
QWidget* TqxBillActionForm::GetFocusControl() {
    // The first field of the header a clerk types into (自定义编号 on most bills).
    auto* grid = static_cast<QGridLayout*>(lcBill->layout());
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) {
            QLayoutItem* item = grid->itemAtPosition(r, c);
            auto* e = item ? qobject_cast<QLineEdit*>(item->widget()) : nullptr;
            if (e && !e->isReadOnly() && e->isEnabled() && e->isVisibleTo(this)) return e;
        }
    return nullptr;
}

bool TqxBillActionForm::focusNextPrevChild(bool next) {
    // The header and the lines, then the tool bar.
    const std::vector<QWidget*> ring = TabRingWithCommands(entryKeys_.TabRing());
    QWidget* at = QApplication::focusWidget();
    // The focus may sit in a child of a ring member, such as an editor inside the grid, so
    // ancestors match as well. With no focus widget nothing matches and the base class decides.
    const auto it = std::find_if(ring.begin(), ring.end(), [at](QWidget* w) { return w == at || w->isAncestorOf(at); });
    if (it == ring.end() || ring.size() < 2) return TqxActionForm::focusNextPrevChild(next);
    const size_t i = static_cast<size_t>(it - ring.begin());
    // Going back adds size - 1 instead of subtracting 1, since the index is unsigned. In a ring of
    // 5, going back from 0 gives (0 + 4) % 5 = 4, the last member.
    QWidget* to = ring[(i + (next ? 1 : ring.size() - 1)) % ring.size()];
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (to == GetBillGrid()) entryKeys_.FocusEntryLine();
    return true;
}

// The layout is applied before the reflow because the reflow reads which items are hidden. Without
// a configuration the header stays as it is.
void TqxBillActionForm::BindHeaderItems() {
    TqxBillConfiguration* c = GetBillConfig();
    if (!c) return;
    ApplyHeaderLayout(BillHeaderLayout(*c));
    ReflowHeader();
}

// Names without a control on this form are skipped. Label and editor are shown or hidden as a
// pair, and the grid is not rearranged here; the caller has to reflow.
void TqxBillActionForm::ApplyHeaderLayout(const TqxHeaderLayout& ALayout) {
    for (const auto& [name, shown] : ALayout.Shown)
        if (QWidget* e = GetFormControl(name)) {
            e->setVisible(shown);
            FindLayoutItemOf(e)->setVisible(shown);
        }
    for (const auto& [name, text] : ALayout.Texts)
        if (QWidget* e = GetFormControl(name)) FindLayoutItemOf(e)->setText(QString::fromStdString(text));
    for (const auto& [name, caption] : ALayout.Captions)
        if (QWidget* e = GetFormControl(name)) SetHeaderCaption(e, caption);
}

void TqxBillActionForm::ShowHeaderItems() {
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    const bool writable = has && !cdsBill.ReadOnly();
    // The field is looked up first because the bill table may lack HOPEDATE; in that case the date
    // is shown as empty.
    const Variant hope = has && cdsBill.FindField("HOPEDATE") >= 0 ? cdsBill.Value("HOPEDATE") : Variant();
    edHopeDate->setDate(hope.IsEmptyOrNull() ? kNoDate : ToQDate(hope.AsDateTime()));
    edHopeDate->setEnabled(writable);
    ckEnableMaterialFlow->setEnabled(writable);
    // Comes after the box's own setEnabled, since the two logistics editors are enabled only when
    // the box is both checked and enabled.
    SetMaterialFlowEnabled(ckEnableMaterialFlow->isChecked());
}

void TqxBillActionForm::HideAccountInfo() {
    FindLayoutItemOf(lbAccountInfo)->setVisible(false);
    lbAccountInfo->setVisible(false);
    lbAccountInfo->clear();
    ReflowHeader();
}

void TqxBillActionForm::AfterHeaderFilled() {
    // The partner's balances show for every bill that names one, new or opened.
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    // Hiding first clears the previous bill's balances even when ShowAccountInfo returns early or
    // fails.
    HideAccountInfo();
    if (has) RunGuarded([this] { ShowAccountInfo(cdsBill.Value("PARTNER_ID").AsInt64Def(0)); });
    // The box shows whether the bill collects through a logistics company.
    const bool flow = CollectsThroughLogistics(cdsBill);
    // showing_ keeps the toggled handler from taking this setChecked for a user's click and
    // clearing the logistics fields. The handler does not fire when the state stays the same, so
    // the editors are also set explicitly afterwards.
    showing_ = true;
    ckEnableMaterialFlow->setChecked(flow);
    showing_ = false;
    SetMaterialFlowEnabled(flow);
}

void TqxBillActionForm::AfterRefBill() {
    TqxBillConfiguration* c = GetBillConfig();
    if (c && c->CheckHopeDate && cdsBill.Active() && !cdsBill.IsEmpty())
        SetHopeDateByPartner(cdsBill.Value("PARTNER_ID").AsInt64Def(0));
}

// When the editor throws, the stored date is shown again in place of the typed one, and the
// exception goes on to the RunGuarded around the call.
void TqxBillActionForm::BillDateTyped(const std::string& text) {
    bool changed = false;
    try {
        changed = editor_.SetBillDate(text);
    } catch (...) {
        ShowHeader();
        throw;
    }
    if (changed) ShowHeader();
}

void TqxBillActionForm::SetMaterialFlowEnabled(bool on) {
    for (QWidget* e : {edMaterialFlowCompanyEdit, edMaterialFlowMoneyEdit})
        if (e) e->setEnabled(on && ckEnableMaterialFlow->isEnabled());
}

void TqxBillActionForm::SetHopeDateByPartner(int64_t partnerId) {
    editor_.SetHopeDateByPartner(partnerId);
    ShowHeader();
}

// When the configuration has no partner information the label is left untouched. An id of 0 or
// less means no partner and hides the balances. Both paths that change visibility end in a reflow,
// as the balances occupy a row only while shown.
void TqxBillActionForm::ShowAccountInfo(int64_t partnerId) {
    TqxBillConfiguration* c = GetBillConfig();
    if (!c || !c->WithPartnerInfo) return;
    if (partnerId <= 0) {
        HideAccountInfo();
        return;
    }
    const auto [receive, pay] = editor_.PartnerBalances(partnerId);
    lbAccountInfo->setText(QString::fromStdString(PartnerBalancesText(receive, pay)));
    FindLayoutItemOf(lbAccountInfo)->setVisible(true);
    lbAccountInfo->setVisible(true);
    ReflowHeader();
}

void TqxBillActionForm::PartnerSelected(int64_t partnerId) {
    TqxBillConfiguration* c = GetBillConfig();
    if (!c) return;
    ShowAccountInfo(partnerId);
    if (c->CheckHopeDate) SetHopeDateByPartner(partnerId);
    ShowHeader();
}

// An id of 0 means the storehouse was emptied: the rows are still updated with it, but stock
// quantities are refreshed only for a real id on a goods bill that shows stock.
void TqxBillActionForm::StoreHouseSelected(int64_t storeHouseId) {
    TqxBillActionHandler* h = GetBillAction();
    if (!h) return;
    h->RefreshDetailStoreHouse("", storeHouseId);
    if (storeHouseId > 0 && GetBillConfig()->ShowStock && GetBillConfig()->IsGoodsBill)
        h->RefreshStockQty(false, storeHouseId);
    ShowHeader();
    UpdateDetailInfo();
}

void TqxBillActionForm::lbAccountInfoClick() {
    if (!cdsBill.Active() || cdsBill.IsEmpty()) return;
    TqxParams p;
    p.AddParam("Type", Variant(std::string("Partner")));
    // The partner id is passed as stored, without the default of 0 used when the balances are
    // loaded.
    p.AddParam("PartnerId", cdsBill.Value("PARTNER_ID"));
    ActionController().ExecuteWithParams("往来对账(按单据)", p);
}

}  // namespace qx
