// Posting ("审核") of the bill open in a bill window: checks the status and the
// period, asks the bill module's PreparePostBill, answers negative stock and
// missing cost prices, reposts after an over-credit question, then opens a new
// bill or reopens the posted one. Owned by its handler. UI thread only.
#pragma once
#include <memory>

#include "qxBillClasses.h"
#include "qxROMapping.h"

namespace qx {

class TqxBillPoster : public TqxBillHelperObject {
    Q_OBJECT
public:
    explicit TqxBillPoster(TqxBillActionHandler* AHandler);
    ~TqxBillPoster() override;

    // Posts the open bill. Refusals before the server is asked: tip and silent
    // abort. Posting errors are shown here and do not propagate. A post whose
    // answer was lost (the server fell silent meanwhile) may have been booked: the
    // next one opens the bill as the server holds it first and posts only a bill
    // still not posted.
    void Execute() override;
    virtual void CheckBillStatus();
    virtual bool CostInput();
    virtual void ShowNegativeStock(const TqxAuditedError& AError);
    virtual void ShowOverPay();
    virtual void ShowOverReceive();
    virtual bool TipNegativeStock();
    // With the setting TipWhenBelowCostPrice on, asks (the bill module's window
    // naming the goods and their cost) whether to post lines priced below their
    // cost when the server answers "BelowCostPrice"; True means go on.
    virtual bool TipBelowCostPrice();
    void ShowOverDelta();
    void PreparePostInfo();
    void ReOpenBill();
    void NewBill();
    const TqxBillPostInfo& PostInfo() const { return info_; }

protected:
    // The bill module every call goes to.
    virtual IqxBillSupport& BillSupport();

private:
    // The bill type code of the handler's action descriptor.
    std::string ActionBillTypeCode() const;
    // The question, PreparePostBill once more, PostBill ignoring the credit limit, then new or reopen.
    void Repost(const std::string& AQuestion, bool ACanNegative, bool AReloadCost, const std::string& ACode);
    // After the server posted the bill: its status (when asked) and the after-post
    // hook, then a new bill or the posted one reopened. A failure there is shown as
    // such ("单据已审核，但重新打开单据失败：…"), never as the post's; a silent abort passes.
    void AfterPosted(bool ASetStatus);
    TqxBillPostInfo info_;
    bool unsure_ = false;
};

// What a failure after a successful post or red word says: "单据已审核，但重新打开单据失败：" +
// the message without the remoting layer's prefix (done: "单据已审核" or "单据已红冲").
std::string PostedButFailedText(const std::string& ADone, const std::string& AStep, const std::string& AMessage);

}  // namespace qx
