// TqxBillEditor: the bill as a whole (who may change it, the command state,
// the partner's balances saved with it, its fee bill), goods filling lines,
// the units and batch lists of a line, and what a line's cells allow.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "qxActionPermit.h"
#include "qxBillAction.h"
#include "qxBillCommands.h"
#include "qxBillEditor.h"
#include "qxBillLineRules.h"
#include "qxBillGridRules.h"
#include "qxBaseInfoSelector.h"
#include "qxBillSequenceSupport.h"
#include "qxFormat.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFinally.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxProgressBar.h"
#include "qxRemoteService.h"
#include "qxROMapping.h"
#include "qxText.h"

namespace qx {

namespace {

// Edits the open bill through two shared tables, bill_ for the header and detail_ for the lines;
// h_ is the handler that supplies configuration, status and new ids. The methods without a row
// argument work on the current line of detail_, so it must be positioned before they are called.
// Goods picked by the clerk are fetched as a TqxGoodsArray and written line by line through the
// handler, and LinesChanged then tells the listener. Unit lists are kept in Units and batch lists
// in BatchLookupList, so a repeated question is answered without the server. Hooks such as
// PartnerTable, ReadUnits and ReadPartnerFinance replace the framework's sources when set.
TqxBillEditor::TqxPartnerFinance ServerPartnerFinance(const Variant& APartner, int64_t AShop) {
    remoting::NamedRequest r(*Framework().GetROBaseInfoService(), "GetPartnerFinanceInfo");
    r.SetParam("APartnerId", APartner);
    r.SetParam("AShopId", Variant(AShop));
    r.Execute();
    return {r.Param("APay").ToVariant(), r.Param("AReceive").ToVariant(), r.Param("ARemain").ToVariant()};
}

// The partner's row of the partner list, or -1.
int PartnerRow(data::DataTable& t, int64_t id) {
    // A closed table gives column -1, which keeps the loop from starting, so a closed list and a
    // list without ID_ both end in -1.
    const int f = t.Active() ? t.FindField("ID_") : -1;
    for (int i = 0; f >= 0 && i < t.RecordCount(); ++i)
        if (t.RowValues(i).at(static_cast<size_t>(f)).AsInt64Def(0) == id) return i;
    return -1;
}

// An unknown column or a row of -1 gives an empty Variant, so the result of PartnerRow can be
// passed straight in and read with a default.
Variant PartnerValue(data::DataTable& t, int row, const char* field) {
    const int f = t.FindField(field);
    return f < 0 || row < 0 ? Variant() : t.RowValues(row).at(static_cast<size_t>(f));
}

}  // namespace

// ---- header

void TqxBillEditor::SetHopeDateByPartner(int64_t partnerId) {
    // HOPEDATE becomes BILLDATE plus the partner's days: the receive limit when HopeDateSide() is
    // -1, the pay limit when it is 1. A bill of 10 March with 30 days falls due on 9 April, at the
    // bill's own time of day.
    TqxBillConfiguration* c = h_ ? h_->GetBillConfig() : nullptr;
    data::DataTable& b = bill_;
    if (!c || !b.Active() || b.IsEmpty() || b.ReadOnly()) return;
    if (!b.InEdit()) b.Edit();
    // Cleared first, so that a partner who is not found or has no terms does not keep the date
    // worked out for the partner before.
    b.SetValue("HOPEDATE", Variant::Null());
    data::DataTable* partners = PartnerTable ? PartnerTable() : Framework().GetLookupInterface().GetPartnerAccountTable();
    const int row = partners ? PartnerRow(*partners, partnerId) : -1;
    const Variant billDate = b.Value("BILLDATE");
    if (row >= 0 && !billDate.IsEmptyOrNull()) {
        const TDateTime date = billDate.AsDateTime();
        const Variant receive = PartnerValue(*partners, row, "RECIEVELIMITDAYS");
        const Variant pay = PartnerValue(*partners, row, "PAYLIMITDAYS");
        // Days of 0 (the default) are no terms.
        if (receive.AsInt64Def(0) > 0 && c->HopeDateSide() == -1)
            b.SetValue("HOPEDATE", Variant(date + static_cast<double>(receive.AsInt64Def(0))));
        if (pay.AsInt64Def(0) > 0 && c->HopeDateSide() == 1)
            b.SetValue("HOPEDATE", Variant(date + static_cast<double>(pay.AsInt64Def(0))));
    }
    // Post stores the date and Edit reopens the header at once, so the caller can go on setting
    // fields; CommandState then reports HeaderEditing.
    b.Post();
    b.Edit();
}

// True means a new date was written. False means the header cannot be changed or already holds
// that date. Text that is no date throws before the table is touched.
bool TqxBillEditor::SetBillDate(const std::string& text) {
    data::DataTable& b = bill_;
    if (!b.Active() || b.IsEmpty() || b.ReadOnly()) return false;
    const std::optional<TDateTime> typed = TryStrToDateTime(text);
    if (!typed) throw Exception("“" + text + "”不是正确的日期！");
    // The day changes; the time of day the bill was made stays.
    const Variant old = b.Value("BILLDATE");
    // The whole part of a TDateTime is the day and the fraction the time. An old value of 45000.75
    // gives 0.75 here, so typing a date that reads as 45010.25 stores 45010.75; a time typed along
    // is dropped.
    const double time = old.IsEmptyOrNull() ? 0 : old.AsDateTime().value - std::floor(old.AsDateTime().value);
    const TDateTime date(std::floor(typed->value) + time);
    // Typing the same day again leaves here, so the header does not enter edit state and the hope
    // date is not worked out anew.
    if (!old.IsEmptyOrNull() && old.AsDateTime() == date) return false;
    if (!b.InEdit()) b.Edit();
    b.SetValue("BILLDATE", Variant(date));
    TqxBillConfiguration* c = h_ ? h_->GetBillConfig() : nullptr;
    const int64_t partner = b.Value("PARTNER_ID").AsInt64Def(0);
    // Has to follow the write above, because SetHopeDateByPartner reads BILLDATE from the header.
    if (c && c->CheckHopeDate && partner > 0) SetHopeDateByPartner(partner);
    return true;
}

// Returns the receivable first and the payable second, the order PartnerBalancesText takes. An
// unknown partner gives {0, 0}, the same answer as one without balances. With the PartnerTable
// hook set, no cache is refreshed.
std::pair<double, double> TqxBillEditor::PartnerBalances(int64_t partnerId) {
    // The balances as the server has them now.
    if (!PartnerTable && BaseInfoSelectControllerExists())
        if (TqxBaseInfoSelectorSetup* s = BaseInfoSelectController().FindSelectorSetup(stPartner); s && s->Cache)
            s->Cache->RefreshById(partnerId);
    data::DataTable* partners = PartnerTable ? PartnerTable() : Framework().GetLookupInterface().GetPartnerAccountTable();
    const int row = partners ? PartnerRow(*partners, partnerId) : -1;
    if (row < 0) return {0, 0};
    return {PartnerValue(*partners, row, "RECIEVE").AsDoubleDef(0), PartnerValue(*partners, row, "PAY").AsDoubleDef(0)};
}

// ---- the bill as a whole

bool TqxBillEditor::CanModify() const {
    // Without a login or a header row there is no maker to compare with, so changing is allowed.
    // After that the bill's maker may change it, and other users need the permission.
    if (LoginInfo().UserId == 0 || !bill_.Active() || bill_.IsEmpty()) return true;
    if (bill_.Value("BillMaker_Id").AsInt64Def(0) == LoginInfo().UserId) return true;
    return UserPermit().GetModifyOtherBill();
}

// Collects in one snapshot what BillCommandRules decides from, so those rules need no handler or
// table. Without a handler the default state comes back. An empty AKeyField leaves out the
// treatment of blank lines at the end.
TqxBillCommandState TqxBillEditor::CommandState(bool AWritable, const std::string& AKeyField) const {
    TqxBillCommandState s;
    TqxBillActionHandler* h = h_;
    if (!h) return s;
    for (TqxPermitType p : {ptDo, ptNew, ptEdit, ptDelete, ptPrint, ptPrintPreview, ptAudit, ptRed, ptViewCost,
                            ptExport, ptViewCredence, ptExcel, ptAttachment})
        if (h->HasPermit(p)) s.Permits.insert(p);
    const data::DataTable &b = bill_, &d = detail_;
    s.Writable = AWritable;
    s.Status = h->GetBillStatus();
    s.Modified = h->Modified();
    s.Loading = h->GetLoading();
    s.HeaderOpen = b.Active();
    s.HeaderHasRows = b.Active() && !b.IsEmpty();
    s.HeaderEditing = s.HeaderHasRows && b.InEdit();
    // The column is looked up first because a header table may lack SPECIAL_ID. A value above 0
    // marks the bill as a red-word copy, which switches actRedWord off.
    if (s.HeaderHasRows && b.FindField("SPECIAL_ID") >= 0) s.RedWordCopy = b.Value("SPECIAL_ID").AsInt64Def(0) > 0;
    s.DetailHasRows = d.Active() && !d.IsEmpty();
    s.DetailInserting = d.Active() && d.State() == data::TableState::Insert;
    s.DetailChanged = d.Active() && d.InEdit();
    s.DetailWritable = d.Active() && !d.ReadOnly();
    s.RowComesIn = s.DetailHasRows && d.Value("INOUT").AsInt64Def(0) == 1;
    s.AllowEmptyDetail = h->GetBillConfig() && h->GetBillConfig()->AllowEmptyDetail;
    if (const TqxBillConfiguration* c = h->GetBillConfig()) {
        s.CallsBills = !c->RefBillTypeCode.empty();
        s.CallsPrices = !c->RefPriceBillTypeCode.empty();
    }
    // The line the grid starts for typing, still without goods (or account), is no
    // line of the bill: a new bill with nothing else is not changed.
    if (!AKeyField.empty()) {
        // One line with its key field filled is enough to make the detail count. If the single
        // line is blank, DetailHasRows turns false, which disables actDeleteRecord and
        // actExportBill, and actSave as well unless the bill type allows an empty detail.
        bool keyed = false;
        for (int r = 0; r < d.RecordCount() && !keyed; ++r) keyed = !LineEmpty(d, r, AKeyField);
        if (s.DetailHasRows && !keyed) {
            s.DetailHasRows = false;
            // Modified is dropped only while the handler reports GetFilling(). An open edit of the
            // header still counts as a change through HeaderEditing.
            if (h->GetFilling()) s.Modified = false;
        }
        // Nor is the empty line it stands ready on after the lines that hold something.
        if (OnlyAStartedEmptyLine(d, AKeyField)) s.DetailChanged = s.DetailInserting = false;
    }
    return s;
}

// Writes at most one row for a bill: a table that already holds one is left alone, so a second
// call keeps the first figures. A bill without a partner gets none.
void TqxBillEditor::SnapshotPartnerFinance(data::DataTable& AExtra) {
    if (!h_ || !bill_.Active() || bill_.IsEmpty() || bill_.Value("PARTNER_ID").AsInt64Def(0) == 0) return;
    if (!AExtra.Active() || !AExtra.IsEmpty()) return;
    auto read = ReadPartnerFinance ? ReadPartnerFinance : ServerPartnerFinance;
    // Read before Append, so a failing server call leaves no half-filled row in AExtra.
    const TqxPartnerFinance f = read(bill_.Value("PARTNER_ID"), ClientConfig().ShopId);
    // Taken once, so that cd_ and md_ of the new row are equal.
    const TDateTime now = ClientNow();
    AExtra.Append();
    AExtra.SetValue("id_", Variant(NewId ? NewId() : Framework().GetId()));
    AExtra.SetValue("cd_", Variant(now));
    AExtra.SetValue("md_", Variant(now));
    AExtra.SetValue("bill_id", Variant(h_->BillId));
    AExtra.SetValue("CURRENTPAY", f.Pay);
    AExtra.SetValue("CURRENTRECEIVE", f.Receive);
    AExtra.SetValue("CURRENTREMAIN", f.Remain);
    AExtra.Post();
}

// Returns the id the service answers, or 0 when the answer is no number. Without a handler the
// source bill id sent is 0.
int64_t TqxBillEditor::BuildFeeBill() {
    remoting::NamedRequest r(*Framework().GetROBillService(), "BuildCommonFeeBill");
    r.SetParam("ASrcBillId", Variant(h_ ? h_->BillId : int64_t(0)));
    // The client setting goes out inverted: with NewBillNumberAfterPost on, the service is told
    // that no code is needed yet.
    r.SetParam("ANeedBuildCode", Variant(!ClientConfig().NewBillNumberAfterPost));
    r.Execute();
    return r.Result().ToVariant().AsInt64Def(0);
}

// ---- goods and lines

void TqxBillEditor::FillGoods(const std::string& AGoodsIds, int ACount) {
    // The first goods fill the current line and the others are appended: three goods picked on an
    // existing line change that line and add two. With an empty detail, all three are appended.
    // ACount only decides whether the waiting bar shows; the number of lines comes from the
    // answer.
    TqxBillActionHandler* h = h_;
    if (!h || AGoodsIds.empty() || ACount <= 0) return;
    data::DataTable& d = detail_;
    // Several goods: what is going on shows.
    std::unique_ptr<TqxGoodsArray> answer;
    if (ACount > 1) SimpleProgressBarObject().StartWithTitle(QString::fromUtf8("正在从服务器获取商品信息..."));
    Finally([&] { answer = ReadBillGoodsInfo(*h, bill_, d, AGoodsIds); },
            [&] {
                if (ACount > 1) SimpleProgressBarObject().Stop();
            });
    const int n = answer ? answer->GetCount() : 0;
    // Leaves before any flag is set or the controls are disabled, so there is nothing to restore.
    if (n == 0) return;
    TqxProgressBar& progress = ProgressBarObject();
    if (n > 1) {
        progress.SetMax(n);
        progress.StartWithTitle(QString::fromUtf8("正在填充商品,请稍候..."));
    }
    // The lines' ids in one server call: each appended line takes its id as it is posted.
    // A block the caller reserved for more goods serves these too.
    const bool ownBlock = h->ReservedLineIds() < n;
    // Only a block reserved here is given back with ReserveLineIds(0) at the end. If the caller
    // holds 10 ids and n is 3, ownBlock is false and the rest stays for the caller's next goods.
    if (ownBlock) h->ReserveLineIds(n);
    h->SkipCostRefresh = true;
    FillingGoods = true;
    d.DisableControls();
    Finally(
        [&] {
            for (int i = 0; i < n; ++i) {
                // Only the first goods may reuse the current line. For an appended one, the row
                // still in edit is posted first so that its values are stored before the cursor
                // moves to the new row.
                if (i > 0 || d.IsEmpty()) {
                    if (d.InEdit()) d.Post();
                    d.Append();
                } else if (!d.InEdit()) {
                    d.Edit();
                }
                // A reused line keeps its Id_; only a row without one draws a new id.
                if (d.IsNull("Id_")) d.SetValue("Id_", Variant(h->GetNewBillID()));
                h->AddDetailGoods(&answer->GetItem(i));
                // AddDetailGoods may have left the row posted already, so the state is asked again
                // before numbering and posting it.
                if (d.InEdit()) {
                    WithoutRules([&] { FormatLineNumbers(d); });
                    d.Post();
                }
                if (n > 1) progress.StepIt();
            }
        },
        [&] {
            // Undoes the setup before LinesChanged is raised, so the listener finds the flags
            // cleared and the controls live again.
            if (n > 1) progress.Stop();
            FillingGoods = false;
            d.EnableControls();
            if (ownBlock) h->ReserveLineIds(0);
            h->SkipCostRefresh = false;
            if (LinesChanged) LinesChanged();
        });
}

// A closed table, an unknown field or a row out of range gives an empty Variant, so the row checks
// below can pass any row number and read with a default.
Variant TqxBillEditor::RowValue(int row, const std::string& field) const {
    const data::DataTable& t = detail_;
    const int f = t.Active() ? t.FindField(field) : -1;
    if (f < 0 || row < 0 || row >= t.RecordCount()) return Variant();
    // The current row in edit is read through Value and the others through RowValues, so checks on
    // the line being typed use its figures before they are posted.
    return row == t.RecNo() && t.InEdit() ? t.Value(f) : t.RowValues(row).at(static_cast<size_t>(f));
}

bool TqxBillEditor::LineHasGoods(const data::DataTable& d, int row) { return LineKeyed(d, row, "GOODS_ID"); }

bool TqxBillEditor::LinesHaveGoods() const {
    for (int r = 0; detail_.Active() && r < detail_.RecordCount(); ++r)
        if (LineHasGoods(detail_, r)) return true;
    return false;
}

// Serial handling needs a sequence processor, the goods interface and a normal bill; if one is
// missing, the row counts as ordinary. The goods are looked up by BASEGOODSID, not by the unit's
// GOODS_ID, so changing the unit does not change the answer.
bool TqxBillEditor::IsSerialRow(int ARow) const {
    TqxBillActionHandler* h = h_;
    TqxBillSequenceProcessor* p = h ? h->GetSequenceProcessor() : nullptr;
    auto* goods = h ? h->QueryInterface<IqxBillGoods>() : nullptr;
    if (!p || !goods || h->GetBillStatus() != bsNormal) return false;
    const Variant id = RowValue(ARow, "BASEGOODSID");
    TqxGoodsBaseInfo* g = id.IsEmptyOrNull() ? nullptr : goods->FindGoods(id.AsInt64Def(0));
    return g && g->SequenceManage;
}

TqxBatchColumnState TqxBillEditor::BatchColumnStateOf(int ARow) const {
    const data::DataTable& d = detail_;
    const TqxBillConfiguration* c = h_ ? h_->GetBillConfig() : nullptr;
    TqxBatchColumnInput in;
    // A row out of range leaves this false, and BatchColumnState then makes the batch cells
    // neither focusable nor editable.
    in.DetailHasRows = d.Active() && !d.IsEmpty() && ARow >= 0 && ARow < d.RecordCount();
    in.CostEcc = RowValue(ARow, "COSTECC");
    in.InOut = RowValue(ARow, "INOUT").AsInt64Def(0);
    in.PurchaseOrder = c && c->Traits().orderBill && c->Traits().IsPurchaseSide();
    return BatchColumnState(in);
}

bool TqxBillEditor::IsStockShort(int ARow, bool AStockHelpQtyVisible) const {
    const TqxBillConfiguration* c = h_ ? h_->GetBillConfig() : nullptr;
    if (!c) return false;
    // Goods coming in never want for stock.
    if (RowValue(ARow, "INOUT").AsInt64Def(0) == 1) return false;
    TqxStockCellInput in;
    // The bill type and the client setting must both show stock; otherwise StockShort answers
    // false whatever the quantities are.
    in.ShowStock = c->ShowStock && ClientConfig().DisplayStock;
    in.Status = h_->GetBillStatus();
    in.Qty = RowValue(ARow, "QTY");
    in.StockQty = RowValue(ARow, "QTY2");
    in.HelpQty = RowValue(ARow, "HELPQTY");
    in.StockHelpQty = RowValue(ARow, "HELPQTY2");
    in.StockHelpQtyVisible = AStockHelpQtyVisible;
    return StockShort(in);
}

// ---- units

const TqxBillEditor::TqxUnitItems* TqxBillEditor::LineUnits() {
    // The answer is kept under the base goods id alone, so the partner, storehouse and date sent
    // are those of the line that asked first. An empty answer is kept too. A line without base
    // goods gives nullptr, which callers must tell from an empty list.
    data::DataTable& d = detail_;
    TqxBillActionHandler* h = h_;
    if (!h || !d.Active() || d.IsEmpty() || d.IsNull("BaseGoodsId")) return nullptr;
    const std::string key = std::to_string(d.Value("BaseGoodsId").AsInt64Def(0));
    if (auto it = Units.find(key); it != Units.end()) return &it->second;
    const bool header = bill_.Active() && !bill_.IsEmpty();
    auto read = ReadUnits ? ReadUnits : ReadGoodsUnits;
    std::unique_ptr<TqxGoodsArray> answer =
        read(d.Value("BaseGoodsId").AsInt64Def(0), header ? bill_.Value("PARTNER_ID").AsInt64Def(0) : 0,
             d.Value("DestStorehouse_Id").AsInt64Def(0),
             !header || bill_.IsNull("BillDate") ? TDateTime() : bill_.Value("BillDate").AsDateTime(),
             GoodsUnitsInOutFlag(*h->GetBillConfig()));
    auto* goods = h->QueryInterface<IqxBillGoods>();
    TqxUnitItems items;
    for (int i = 0; answer && i < answer->GetCount(); ++i) {
        TqxGoodsInfo& u = answer->GetItem(i);
        // Each unit is a goods row of its own. Adding it to the handler's goods comes before
        // SetLineUnit can write its id into GOODS_ID.
        if (goods) goods->AddGoods(&u);
        items.push_back({u.id, u.unitname});
    }
    // An exception from the listener is swallowed, so the units just read are still stored and
    // returned below.
    try {
        if (LinesChanged) LinesChanged();
    } catch (...) {
    }
    return &(Units[key] = std::move(items));
}

// True means GOODS_ID was changed, and the row is then left in edit state for the caller to post.
// A bill that is not normal, a locked unit or a line without base goods gives false.
bool TqxBillEditor::SetLineUnit(int64_t AGoodsId) {
    data::DataTable& d = detail_;
    TqxBillActionHandler* h = h_;
    if (!h || h->GetBillStatus() != bsNormal || h->GetBillConfig()->LockUnit) return false;
    const TqxUnitItems* units = LineUnits();
    if (!units) return false;
    bool known = false;
    for (auto& u : *units) known = known || u.GoodsId == AGoodsId;
    // An id outside the line's own unit list is not written: a tip shows and Abort() is called,
    // which keeps other goods from being put on the line as if they were a unit.
    if (!known) {
        TqxClientUtils::ShowTip("“" + std::to_string(AGoodsId) + "”不是这个商品的单位！");
        Abort();
    }
    // Choosing the unit the line already has does not put the row into edit, so it does not count
    // as a change.
    if (d.Value("GOODS_ID").AsInt64Def(0) == AGoodsId) return false;
    if (!d.InEdit()) d.Edit();
    d.SetValue("GOODS_ID", Variant(AGoodsId));
    return true;
}

// Text that is a number to its last character is returned as an id without looking at the list;
// SetLineUnit checks it. With "12盒" the number stops before the end, so the whole text is compared
// with the unit names. No match gives 0.
int64_t TqxBillEditor::UnitOfText(const std::string& AText) {
    const std::string t = text::Trim(AText);
    char* end = nullptr;
    const long long id = std::strtoll(t.c_str(), &end, 10);
    if (!t.empty() && end && *end == 0) return id;
    int64_t found = 0;
    if (const TqxUnitItems* units = LineUnits())
        for (auto& u : *units)
            if (u.UnitName == t) found = u.GoodsId;
    return found;
}

// ---- payments

int64_t TqxBillEditor::NewPaymentId(const data::DataTable* list) {
    // Ids are handed out from a reserved block. With three types in use and a first id of 101 the
    // block is 101 to 103; the fourth call finds 104 past the end and reserves a new block.
    if (paymentNextId_ <= 0 || paymentNextId_ > paymentLastId_) {
        // As many ids as there are payment types in use: one editor run writes at most one row each.
        int32_t n = 0;
        if (list && list->Active()) {
            // Without a Stoped column every row of the list counts as in use.
            const int stoped = list->FindField("Stoped");
            for (int i = 0; i < list->RecordCount(); ++i)
                if (stoped < 0 || list->RowValues(i).at(static_cast<size_t>(stoped)).AsInt64Def(0) == 0) ++n;
        }
        // Keeps the block at one id or more when the list is missing, closed or wholly stopped.
        n = std::max<int32_t>(n, 1);
        paymentNextId_ = FirstIdOfBlock(n);
        paymentLastId_ = paymentNextId_ + n - 1;
    }
    return paymentNextId_++;
}

bool TqxBillEditor::PaymentsMake(const data::DataTable& p, const Currency& AAmount) {
    // Adds the raw integers of the currency values, so the comparison is exact and no
    // floating-point remainder can make equal amounts differ. Empty amounts are skipped. A closed
    // table or one without MONEY sums to nothing and so matches a zero amount only.
    Currency split;
    const int money = p.Active() ? p.FindField("MONEY") : -1;
    for (int i = 0; money >= 0 && i < p.RecordCount(); ++i)
        if (const Variant& v = p.RowValues(i).at(static_cast<size_t>(money)); !v.IsEmptyOrNull())
            split = Currency::FromRaw(split.raw + v.AsCurrency().raw);
    return split == AAmount;
}

// ---- batches and areas

std::vector<std::string> TqxBillEditor::BatchDropDown(const std::string& AField) {
    data::DataTable& d = detail_;
    if (!d.Active() || d.IsEmpty()) return {};
    // Asks for the item to be added when missing, so the first drop-down for a goods and
    // storehouse pair reads the server and later ones use the kept lists. If either id is 0 there
    // is no item and the list is empty.
    TqxBillGoodsBatchLookupItem* item = BatchLookupList.Find(d.Value("BaseGoodsId").AsInt64Def(0),
                                                             d.Value("DestStorehouse_Id").AsInt64Def(0), true);
    if (!item) return {};
    return text::SameText(AField, "AREA") ? item->Areas : item->BatchCodes;
}

// Writes and posts the cell, then makes the text choosable for other lines of the same goods and
// storehouse. Empty text stores Null and adds nothing to the lists.
void TqxBillEditor::SetBatchValue(const std::string& AField, const std::string& AText) {
    data::DataTable& d = detail_;
    if (!d.Active() || d.IsEmpty() || d.ReadOnly()) return;
    if (!d.InEdit()) d.Edit();
    d.SetValue(AField, AText.empty() ? Variant::Null() : Variant(AText));
    d.Post();
    if (AText.empty()) return;
    if (TqxBillGoodsBatchLookupItem* item = BatchLookupList.Find(d.Value("BaseGoodsId").AsInt64Def(0),
                                                                 d.Value("DestStorehouse_Id").AsInt64Def(0), true)) {
        // A field other than AREA is treated as a batch code, so this must not be called for the
        // made date.
        if (text::SameText(AField, "AREA"))
            item->UpdateArea(AText);
        else
            item->UpdateBatchCode(AText);
    }
}

}  // namespace qx
