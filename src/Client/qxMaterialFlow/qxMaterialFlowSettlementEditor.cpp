/*
 * Runs the settlement part of a collection or payment bill: it loads the rows, takes typed
 * amounts, distributes money, saves and settles anew. State() supplies the bill's current figures,
 * server_ the remote calls and TqxMaterialFlowSettlement the arithmetic, while Rows holds the
 * settlement and OpenBills the partner's open bills. Edits stay local in Rows until Save or
 * Reassign applies them, and both of these read the rows again through Load when needed. The
 * operations that alter the rows end with Changed(), so a listener can refresh its totals.
 */
#include "qxMaterialFlowSettlementEditor.h"

#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDynamicRequest.h"
#include "qxFramework.h"
#include "qxMoneyFormat.h"
#include "qxText.h"

#include "qxMaterialFlowBillSupport.h"

namespace qx {

const TqxMaterialFlowBillKind kMaterialFlowReceiveKind{true, "代收金额", "收款账户", "收款金额", "代收总金额",
                                                       "请输入收款账户！"};
const TqxMaterialFlowBillKind kMaterialFlowPayKind{false, "代付金额", "付款账户", "付款金额", "代付总金额",
                                                   "请输入付款账户！"};

using materialflowbill::MoneyOf;

// The callbacks hold the two adapters by reference, so both must outlive the returned object. The
// same adapter loads the assigned rows and applies their changes.
TqxMaterialFlowServer TqxMaterialFlowServer::Remote(data::RemoteDataAdapter& assigned,
                                                    data::RemoteDataAdapter& openBills) {
    TqxMaterialFlowServer s;
    s.LoadAssigned = [&assigned](int64_t billId, data::DataTable& into) {
        assigned.SetGetDataCall("GetAssignedMaterialFlowBill");
        assigned.GetDataCall().SetParam("ABillId", Variant(billId));
        assigned.Fill(into);
    };
    s.LoadOpenBills = [&openBills](int64_t partnerId, int64_t companyId, bool collection, int64_t billId,
                                   data::DataTable& into) {
        TqxMaterialFlowSettlement::LoadOpenBills(openBills, into, partnerId, companyId, collection, billId);
    };
    s.Apply = [&assigned](data::DataTable& t) { assigned.ApplyUpdates(t); };
    s.OtherPaid = [](int64_t ref, int64_t bill) {
        return TqxDynamicRequest()
            .CallFunc("qxFinanceService", "GetOtherMaterialFlowBillPayMoney", {Variant(ref), Variant(bill)})
            .AsVariant()
            .AsDoubleDef(0);
    };
    s.BillExists = [](int64_t billId) {
        return TqxDynamicRequest().CallFunc("qxBillService", "CheckBillExists", {Variant(billId)}).AsVariant().AsBool();
    };
    s.NewId = [] { return Framework().GetId(); };
    return s;
}

TqxMaterialFlowSettlementEditor::TqxMaterialFlowSettlementEditor(const TqxMaterialFlowBillKind& kind,
                                                                 TqxMaterialFlowServer server)
    : Kind(kind), server_(std::move(server)) {}

void TqxMaterialFlowSettlementEditor::Changed() {
    if (OnChanged) OnChanged();
}

// ---- figures

TqxMaterialFlowSettlement TqxMaterialFlowSettlementEditor::Rules() {
    // Built anew for each use; it holds only a reference to Rows and a copy of the callback, so
    // what it changes is in Rows itself.
    return TqxMaterialFlowSettlement(Rows, server_.OtherPaid);
}

Currency TqxMaterialFlowSettlementEditor::Available() const {
    const TqxMaterialFlowBillState b = State();
    return TqxMaterialFlowSettlement::AvailableAmount(b.DetailTotal, b.HandleFee, Kind.Collection);
}

Currency TqxMaterialFlowSettlementEditor::Assigned() const {
    return TqxMaterialFlowSettlement::AssignedTotal(Rows);
}

std::string TqxMaterialFlowSettlementEditor::LeftText() const {
    if (!State().Loaded) return "0.00";
    return FormatCurr("0.00", Available() - Assigned());
}

bool TqxMaterialFlowSettlementEditor::Writable() const {
    // Posting applies the settlement: from then on the server keeps it as it is.
    return Rows.Active() && !Rows.ReadOnly() && State().Normal;
}

bool TqxMaterialFlowSettlementEditor::CanAssign() const { return Rows.Active() && !Rows.IsEmpty() && Writable(); }

// Unlike CanAssign this does not ask for rows, since Reassign can create them from the open bills.
bool TqxMaterialFlowSettlementEditor::CanReassign() const {
    const TqxMaterialFlowBillState b = State();
    return b.Loaded && b.PartnerId > 0 && Writable();
}

bool TqxMaterialFlowSettlementEditor::RedWord(int recNo) const {
    const int f = Rows.FindField("ISREDWORD");
    return f >= 0 && recNo >= 0 && recNo < Rows.RecordCount() &&
           Rows.RowValues(recNo).at(static_cast<size_t>(f)).AsInt64Def(0) == 1;
}

// Answers record numbers and leaves the table unfiltered, so hidden red-word rows are still there
// for the other methods.
std::vector<int> TqxMaterialFlowSettlementEditor::Shown(bool showRedWord) const {
    std::vector<int> r;
    for (int i = 0; Rows.Active() && i < Rows.RecordCount(); ++i)
        if (showRedWord || !RedWord(i)) r.push_back(i);
    return r;
}

std::string TqxMaterialFlowSettlementEditor::FooterText(const std::vector<int>& shown) const {
    Currency bill, left, money;
    for (int rec : shown) {
        bill = bill + MoneyOf(Cell(rec, "REFBILLMONEY"));
        left = left + MoneyOf(Cell(rec, "CURLEFTMONEY"));
        money = money + MoneyOf(Cell(rec, "MONEY"));
    }
    const std::string sum = "合计：￥,0.00;合计：￥-,0.00";
    return "共计：" + std::to_string(shown.size()) + " 张单据    " + Kind.BillTotalCaption + " " + FormatCurr(sum, bill) +
           "    未结金额 " + FormatCurr(sum, left) + "    本次结算金额 " + FormatCurr(sum, money);
}

Variant TqxMaterialFlowSettlementEditor::Raw(int recNo, const char* field) const {
    const int f = Rows.FindField(field);
    if (f < 0 || recNo < 0 || recNo >= Rows.RecordCount()) return Variant();
    // For the row being edited, the values not yet posted are read from the table's edit state;
    // the other rows come from their stored values.
    return recNo == Rows.RecNo() && Rows.InEdit() ? Rows.Value(f) : Rows.RowValues(recNo).at(static_cast<size_t>(f));
}

Variant TqxMaterialFlowSettlementEditor::Cell(int recNo, const char* field) const {
    // While the bill can be changed, the open amount follows MONEY at once instead of waiting for
    // a save: a bill of 100 with 30 paid elsewhere and 50 assigned shows 20. The rule is that of
    // PrepareSave, so the grid shows what a save will store. On a bill that can no longer be
    // changed, the stored figure is shown.
    if (!text::SameText(field, "CURLEFTMONEY") || !Writable()) return Raw(recNo, field);
    const Currency bill = MoneyOf(Raw(recNo, "REFBILLMONEY"));
    Currency left = bill - MoneyOf(Raw(recNo, "OLDMONEY")) - MoneyOf(Raw(recNo, "MONEY"));
    if ((bill.raw > 0 && left.raw < 0) || (bill.raw < 0 && left.raw > 0)) left = Currency();
    return Variant(left);
}

bool TqxMaterialFlowSettlementEditor::Editable(const std::string& field, int recNo) const {
    if (!text::SameText(field, "MONEY") && !text::SameText(field, "REMARK") && !text::SameText(field, "ASSIGNALL"))
        return false;
    return Writable() && !RedWord(recNo);
}

// ---- typed

bool TqxMaterialFlowSettlementEditor::SetMoney(int recNo, Currency value) {
    if (recNo < 0 || recNo >= Rows.RecordCount()) return false;
    // CheckAmount judges the current row, so the move must come first. A refused amount leaves the
    // row's values as they were.
    Rows.MoveTo(recNo);
    const std::string refused = Rules().CheckAmount(value);
    if (!refused.empty()) {
        TqxClientUtils::ShowTip(refused);
        return false;
    }
    Rows.Edit();
    Rows.SetValue("MONEY", Variant(value));
    Rows.SetValue("MD_", Variant(ClientNow()));
    Rows.Post();
    Changed();
    return true;
}

void TqxMaterialFlowSettlementEditor::SetAssignAll(int recNo, bool on) {
    if (recNo < 0 || recNo >= Rows.RecordCount()) return;
    Rows.MoveTo(recNo);
    Rows.Edit();
    Rows.SetValue("ASSIGNALL", Variant(int32_t(on ? 1 : 0)));
    // Switched on, a bill of 100 with 30 paid elsewhere takes 70; switched off, it goes back to 0.
    Rows.SetValue("MONEY",
                  Variant(on ? MoneyOf(Rows.Value("REFBILLMONEY")) - MoneyOf(Rows.Value("OLDMONEY")) : Currency()));
    Rows.SetValue("MD_", Variant(ClientNow()));
    Rows.Post();
    Changed();
}

void TqxMaterialFlowSettlementEditor::SetRemark(int recNo, const std::string& remark) {
    if (recNo < 0 || recNo >= Rows.RecordCount()) return;
    Rows.MoveTo(recNo);
    Rows.Edit();
    Rows.SetValue("REMARK", Variant(remark));
    Rows.SetValue("MD_", Variant(ClientNow()));
    Rows.Post();
    Changed();
}

// ---- roads

void TqxMaterialFlowSettlementEditor::Load(int64_t billId) {
    OpenBills.Close();
    // The read-only state is remembered before the reload and set again after it, so loading does
    // not change whether the rows can be edited.
    const bool ro = Rows.ReadOnly();
    Rows.Close();
    server_.LoadAssigned(billId, Rows);
    Rows.Open();
    // The rows stay in the server's order: the automatic settlement fills them in it.
    Rows.SetReadOnly(ro);
    Changed();
}

// The open bills are appended without a look at the rows already there, so a bill that has a row
// would get a second one. SetOwner therefore empties the table first; Reassign merges instead.
void TqxMaterialFlowSettlementEditor::LoadOpenBills(int64_t companyId, int64_t partnerId) {
    const TqxMaterialFlowBillState b = State();
    if (companyId <= 0 || partnerId <= 0) return;
    server_.LoadOpenBills(partnerId, companyId, Kind.Collection, b.BillId, OpenBills);
    Rules().AppendOpenBills(OpenBills, b.BillId, b.UserId, server_.NewId);
    Changed();
}

void TqxMaterialFlowSettlementEditor::SetOwner(int64_t id, bool partner) {
    // A reference, so the assignment below updates the partner or the company, whichever was
    // passed.
    int64_t& remembered = partner ? RememberedPartner : RememberedCompany;
    if (id == remembered) return;
    // Another partner or company: the rows so far no longer apply.
    if (Rows.InEdit()) Rows.Cancel();
    // Each deletion moves the next row to the front, so the loop takes the first row until none is
    // left.
    while (Rows.Active() && !Rows.IsEmpty()) {
        Rows.First();
        Rows.Delete();
    }
    // Must come before LoadOpenBills, which is given both remembered ids. It does nothing until
    // both are above 0, so the first of the two choices loads no bills.
    remembered = id;
    if (State().ShowOpenBills) LoadOpenBills(RememberedCompany, RememberedPartner);
    Changed();
}

bool TqxMaterialFlowSettlementEditor::CheckBillExists() {
    const TqxMaterialFlowBillState b = State();
    const bool exists = Bill && server_.BillExists(b.BillId);
    if (!exists) TqxClientUtils::ShowTip("单据尚未保存，请先保存单据!");
    return exists;
}

void TqxMaterialFlowSettlementEditor::AutoAssign(bool showRedWord) {
    if (!CheckBillExists()) return;
    // The question comes only if the assigned amounts do not add up to 0.
    if (Assigned().raw != 0 && !TqxClientUtils::AskWithExit("自动结算可能会覆盖您录入的金额，是否继续？")) return;
    const std::string refused = Rules().AutoAssign(State().BillId, Available(), showRedWord);
    if (!refused.empty()) TqxClientUtils::ShowTip(refused);
    Changed();
}

// Posts a pending edit, checks and completes the rows, then applies the change log. OverAssigned
// means nothing was sent, Refused that the server call failed; inactive rows or an empty log count
// as Saved.
TqxMaterialFlowSettlementEditor::TqxSave TqxMaterialFlowSettlementEditor::Save(bool quiet) {
    if (!Rows.Active()) return TqxSave::Saved;
    // An amount still in edit must be posted first, or the check and the walk below would work
    // without it.
    if (Rows.InEdit()) Rows.Post();
    if (Writable()) {
        // Also writes REFRESHING and CURLEFTMONEY, so it has to run before the rows are applied.
        const std::string why = Rules().PrepareSave(Available(), quiet);
        if (!why.empty()) {
            TqxClientUtils::ShowTip(why);
            Changed();
            return TqxSave::OverAssigned;
        }
        // The audited mark and the time of every row.
        const int64_t mark = Rows.Bookmark();
        Rows.DisableControls();
        // Read once before the walk, so that all rows get the same mark.
        const bool audited = State().Audited;
        for (Rows.First(); !Rows.Eof(); Rows.Next()) {
            Rows.Edit();
            Rows.SetValue("AUDITED", Variant(int32_t(audited ? 1 : 0)));
            Rows.SetValue("MD_", Variant(ClientNow()));
            Rows.Post();
        }
        if (mark) Rows.GotoBookmark(mark);
        Rows.EnableControls();
    }
    if (!Rows.HasDelta()) {
        Changed();
        return TqxSave::Saved;
    }
    try {
        server_.Apply(Rows);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        const std::string msg = TqxClientUtils::GetErrorMessage(e.what());
        // The case is recognised by its wording, so this text must match the server's message
        // exactly.
        if (msg.find("剩余金额与原单剩余金额不符！") != std::string::npos)
            TqxClientUtils::ShowTip(
                "保存结算数据失败，剩余金额与原单剩余金额不符！\r解决办法:\r1. 请点“重新结算”来刷新数据,然后保存！\r"
                "2. 可能有部份单据已被其它收款单结算完毕，请确保这部份单据末重新结算!");
        else
            TqxClientUtils::ShowTip("保存结算数据错误：" + msg);
        // What the server refused goes: the rows show what it holds now, read
        // again (another settlement may have taken what this one wanted; a bill
        // posting with them stops, see TqxSave::Refused).
        CancelChanges();
        if (const int64_t bill = State().BillId; bill > 0 && server_.LoadAssigned) {
            try {
                Load(bill);
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception&) {
                // Not read again: the rows as they were loaded last.
            }
        }
        Changed();
        return TqxSave::Refused;
    }
    if (!quiet) TqxClientUtils::ShowTip("保存结算数据成功!");
    Changed();
    return TqxSave::Saved;
}

// Settles anew in a fixed order: fetch the open bills, drop local changes, mark the matching rows
// and apply the marks, load the rows again, then merge the open bills into them. The merged
// figures are not applied here; they stay in the change log until Save.
void TqxMaterialFlowSettlementEditor::Reassign() {
    if (!CheckBillExists()) return;
    if (Assigned().raw != 0 && !TqxClientUtils::AskWithExit("重新结算可能会覆盖您录入的金额，是否继续？")) return;
    const TqxMaterialFlowBillState b = State();
    if (b.PartnerId <= 0) return;
    server_.LoadOpenBills(b.PartnerId, b.CompanyId, Kind.Collection, b.BillId, OpenBills);
    // Leaves before anything local is dropped, so typed amounts survive when the partner has no
    // open bills.
    if (OpenBills.IsEmpty()) return;
    // Local changes go; the rows of bills still open are marked as being
    // refreshed on the server and come back with the server's figures.
    if (Rows.InEdit()) Rows.Cancel();
    if (Rows.Active())
        Rows.CancelUpdates();
    else
        Rows.Open();
    // Works on Rows by reference, so the same object still serves after Load has refilled the
    // table.
    auto rules = Rules();
    rules.MarkRefreshing(OpenBills);
    try {
        server_.Apply(Rows);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // Takes the refresh marks back, so a later Save does not send them; unlike in Save, the
        // error goes on to the caller.
        Rows.CancelUpdates();
        Changed();
        throw;
    }
    // Loading closes the open bills: they are read again after it.
    data::DataTable open(OpenBills.Name());
    open.SetFields(OpenBills.Fields());
    open.Open();
    for (int i = 0; i < OpenBills.RecordCount(); ++i) open.AppendRecord(OpenBills.RowValues(i));
    Load(b.BillId);
    // Needs the reloaded rows: it looks up each open bill in them and appends those it does not
    // find.
    rules.MergeOpenBills(open, b.BillId, b.UserId, server_.NewId);
    Changed();
}

void TqxMaterialFlowSettlementEditor::CancelChanges() {
    if (!Rows.Active()) return;
    // The row in edit is not yet in the change log, so it is cancelled on its own before the
    // logged changes are undone.
    if (Rows.InEdit()) Rows.Cancel();
    Rows.CancelUpdates();
}

}  // namespace qx
