/*
 * Posts the open bill: Execute checks its status and date, prepares the posting, asks about low
 * prices and negative stock, calls PostBill and then opens the next bill or reloads this one.
 * PreparePostInfo must fill info_ before PostBill, and Repost uses the same info_ again. Exceeded
 * credit limits arrive as exceptions whose text selects a question, and a yes prepares and posts
 * once more with the limit ignored. The flag unsure_ carries an unknown outcome over to the next
 * Execute.
 */
#include "qxBillPoster.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QTableView>

#include <utility>

#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxRemotingErrors.h"
#include "qxText.h"

namespace qx {

namespace {

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

TqxBillPoster::TqxBillPoster(TqxBillActionHandler* AHandler) : TqxBillHelperObject(AHandler) {}
TqxBillPoster::~TqxBillPoster() = default;

IqxBillSupport& TqxBillPoster::BillSupport() { return Framework().GetBillSupportInterface(); }

// The action's descriptor comes first; the bill's own type code is used only when there is none.
std::string TqxBillPoster::ActionBillTypeCode() const {
    const TqxActionDescriptor* d = Handler()->GetProperties();
    return d ? d->BillTypeCode : GetBillTypeCode();
}

// Abort leaves by EAbort once the tip is shown. Execute calls this outside its try block, so the
// abort goes straight to its caller.
void TqxBillPoster::CheckBillStatus() {
    if (GetBillStatus() == bsAudited) {
        TqxClientUtils::ShowTip("该单据已经审核，不能再次审核！");
        Abort();
    }
    if (GetBillStatus() == bsDiscarded) {
        TqxClientUtils::ShowTip("该单据已经废弃，不能审核！");
        Abort();
    }
}

bool TqxBillPoster::CostInput() { return BillSupport().BillCostInput(Handler()); }

void TqxBillPoster::PreparePostInfo() {
    // Starting from a fresh object clears an IgnorOverCredit that an earlier Repost set, so each
    // Execute has to ask about credit again.
    info_ = TqxBillPostInfo();
    info_.BillId = GetBillId();
    info_.UserId = LoginInfo().UserId;
    info_.ShopId = GetBillValue("SRCSHOP_ID").AsInt64Def(0);
    info_.NewBillNumberAfterPost = GetBillConfig()->GetNewBillCodeAfterPost();
    info_.IsRedWord = false;
    info_.RedWordBillId = 0;
    info_.IgnorOverCredit = false;
    info_.BillTypeId = GetBillValue("BillType_ID").AsInt64Def(0);
    const Variant date = GetBillValue("BillDate");
    info_.BillDate = date.IsEmptyOrNull() ? TDateTime() : date.AsDateTime();
}

void TqxBillPoster::ReOpenBill() { GetBillIntf()->OpenBill(GetBillId(), true); }

void TqxBillPoster::NewBill() {
    QObject* a = GetFormIntf() ? GetFormIntf()->FindAction("actNewBill") : nullptr;
    // qobject_cast gives null for a null pointer or an object of another type, so a missing form
    // or action falls through to the direct call.
    if (auto* act = qobject_cast<QAction*>(a))
        act->trigger();
    else
        GetBillIntf()->NewBill();
}

// Repost passes false, which skips the status change and AfterPostBill and goes straight on to the
// next or reopened bill.
void TqxBillPoster::AfterPosted(bool ASetStatus) {
    // The server has posted the bill: what fails from here on is said as what it is.
    std::string step = "更新单据状态";
    try {
        if (ASetStatus) {
            Handler()->SetBillStatus(bsAudited);
            Handler()->AfterPostBill();
        }
        const bool next = GetBillConfig()->NewBillFollowsPost();
        // Named before the call, so that a failure message tells which step broke.
        step = next ? "新建下一张单据" : "重新打开单据";
        if (next)
            NewBill();
        else
            ReOpenBill();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // The error ends here: passed on, it would reach Execute's handler, which would report a
        // posted bill as failed.
        TqxClientUtils::ShowTip(PostedButFailedText("单据已审核", step, e.what()));
    }
}

std::string PostedButFailedText(const std::string& ADone, const std::string& AStep, const std::string& AMessage) {
    return ADone + "，但" + AStep + "失败：" + TqxClientUtils::GetErrorMessage(AMessage);
}

// Param1 is looked up as the ID_ of a detail line. Locate also moves the cursor there, and the
// grid selection at the end relies on that row.
void TqxBillPoster::ShowNegativeStock(const TqxAuditedError& e) {
    data::DataTable* detail = GetDetailDataSet();
    int64_t goods = 0;
    // Each DisableControls needs its EnableControls, so the catch below restores the controls
    // before passing the error on.
    detail->DisableControls();
    try {
        if (detail->Locate("ID_", e.Param1))
            goods = detail->Value(text::SameText(ActionBillTypeCode(), "RepairIn") ? "ReplaceGoodsId" : "GOODS_ID")
                        .AsInt64Def(0);
    } catch (...) {
        detail->EnableControls();
        throw;
    }
    detail->EnableControls();
    // Goods not found in the list leave the name empty; the tip is still shown.
    std::string name;
    if (auto* list = Handler()->QueryInterface<IqxBillGoods>())
        if (TqxGoodsBaseInfo* g = list->FindGoods(goods)) name = g->name;
    TqxClientUtils::ShowTip("“" + name + "”库存数量不够，请尝试用其它仓库出库！");
    if (IqxBillForm* f = GetFormIntf())
        if (QTableView* grid = f->GetBillGrid()) {
            grid->setFocus();
            // A grid without this column gets the focus only, and its current cell stays.
            const int col = f->GetGridColumn("qty");
            if (col >= 0 && grid->model() && detail->RecNo() >= 0)
                grid->setCurrentIndex(grid->model()->index(detail->RecNo(), col));
        }
}

// False stops Execute before PostBill. Only the error text "TipNegativeStock" raises the question;
// no error, or another one, lets the posting go on.
bool TqxBillPoster::TipNegativeStock() {
    if (!ClientConfig().TipWhenNegativeStock) return true;
    bool answer = true;
    auto e = BillSupport().PreparePostBill(GetBillId(), false, GetBillTypeCode(), ClientConfig().CanNegtiveStock, true,
                                       true, false);
    if (e && text::SameText(e->ErrorText, "TipNegativeStock"))
        answer = BillSupport().HintForNegativeStock(GetBillId(), Handler()->QueryInterface<IqxBillGoods>(), false);
    return answer;
}

bool TqxBillPoster::TipBelowCostPrice() {
    if (!ClientConfig().TipWhenBelowCostPrice) return true;
    // Differs from the call in TipNegativeStock only in the sixth argument, false here and true
    // there.
    auto e = BillSupport().PreparePostBill(GetBillId(), false, GetBillTypeCode(), ClientConfig().CanNegtiveStock, true,
                                           false, false);
    if (!e || !text::SameText(e->ErrorText, "BelowCostPrice")) return true;
    return BillSupport().HintForLowCostPrice(GetBillId(), Handler()->QueryInterface<IqxBillGoods>());
}

// Declining leaves the bill unposted. This runs inside Execute's catch block, so an exception
// thrown here is not handled there again but leaves Execute.
void TqxBillPoster::Repost(const std::string& question, bool canNegative, bool reloadCost, const std::string& code) {
    if (!TqxClientUtils::AskWithExit(question, "确认")) return;
    BillSupport().PreparePostBill(GetBillId(), false, code, canNegative, false, false, reloadCost);
    info_.IgnorOverCredit = true;
    BillSupport().PostBill(info_);
    AfterPosted(false);
}

void TqxBillPoster::ShowOverPay() {
    Repost("此往来单位将会超出应付信用额度，是否继续？", true, true, ActionBillTypeCode());
}

// Unlike the other two credit questions, this one passes false for reloadCost and the bill's own
// type code instead of the action's.
void TqxBillPoster::ShowOverReceive() {
    Repost("此往来单位将会超出应收信用额度，是否继续？", true, false, GetBillTypeCode());
}

void TqxBillPoster::ShowOverDelta() {
    Repost("此往来单位将会超出应收应付核销后信用额度，是否继续？", true, true, ActionBillTypeCode());
}

void TqxBillPoster::Execute() {
    // After an unknown outcome the bill is reloaded to see what became of it: if it is audited,
    // the earlier attempt succeeded and posting again would be wrong. The exchange clears the
    // flag, so the reload happens once.
    if (std::exchange(unsure_, false)) {
        ReOpenBill();
        if (GetBillStatus() == bsAudited) return;
    }
    CheckBillStatus();
    PreparePostInfo();
    const TDateTime begin = ClientConfig().PeromidBeginDate;
    // The comparison is strict, so a bill dated exactly at the period's start passes.
    if (begin > info_.BillDate) {
        TqxClientUtils::ShowTip("制单日期不能小于本期开始日期'" + DateToStr(begin) + "'，请修改制单日期!");
        Abort();
    }
    // True only while PostBill runs. When PostBill throws, the reset after it is skipped, so the
    // handler can tell its failure from one in preparation.
    bool posting = false;
    try {
        auto error = BillSupport().PreparePostBill(GetBillId(), false, GetBillTypeCode(),
                                                   ClientConfig().CanNegtiveStock, false, false, true);
        if (error) {
            if (text::SameText(error->ErrorText, "NegativeStock")) {
                ShowNegativeStock(*error);
                return;
            }
            // Missing cost prices can be entered on the spot; if CostInput returns true, the
            // posting carries on from here.
            if (text::SameText(error->ErrorText, "No CostPrice")) {
                error.reset();
                if (!CostInput()) return;
            } else {
                // Caught by the handler below, so a credit code in a preparation error leads to
                // the same questions as one from PostBill.
                throw Exception(error->ErrorText);
            }
        }
        if (!TipBelowCostPrice()) return;
        if (!TipNegativeStock()) return;
        posting = true;
        BillSupport().PostBill(info_);
        posting = false;
        AfterPosted(true);
    } catch (const EAbort&) {
        // An abort passes on without a failure tip.
        throw;
    } catch (const std::exception& e) {
        if (posting && dynamic_cast<const remoting::EOutcomeUnknown*>(&e)) unsure_ = true;
        const std::string msg = e.what();
        // Exact letter case, in this order.
        if (Contains(msg, "OVERPAY"))
            ShowOverPay();
        else if (Contains(msg, "OVERRECIEVE"))
            ShowOverReceive();
        else if (Contains(msg, "OVERDELTA"))
            ShowOverDelta();
        else
            TqxClientUtils::ShowTip("单据审核失败：" + TqxClientUtils::GetErrorMessage(msg));
    }
}

}  // namespace qx
