// Preparing a saved bill's post or red word (PreparePostBill of the bill
// service): one function per check, each reading the trait of the bill's type
// that decides it, and the cost prices written into the lines on the way. A
// check that stops the post raises its word ("NegativeStock",
// "TipNegativeStock", "No CostPrice", "BelowCostPrice") or a procedure's
// text; the line it stopped at is kept for the answer. Runs on the caller's
// transaction, under the caller's lock; not thread-safe.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxBillTypeTraits.h"
#include "qxFbStatement.h"
#include "qxSchema.h"
#include "qxWhereBuilder.h"

namespace qx {

// What the clerk's settings ask of a preparation.
struct TqxPrepareOptions {
    bool redWord = false;
    bool canNegativeStock = false;     // the setting CanNegtiveStock
    bool tipWhenBelowCost = false;     // TipWhenBelowCostPrice
    bool tipWhenNegativeStock = false; // TipWhenNegativeStock
    bool reloadCostPrice = false;      // AReloadCostPrice
};

class TqxBillPreparation {
public:
    // headStore: the head's destination storehouse, else its source.
    TqxBillPreparation(fb::Transaction& tr, int64_t billId, int64_t headStore,
                       const billtypes::TqxBillTypeTraits& traits, const TqxPrepareOptions& options);
    ~TqxBillPreparation();

    // A red word of a logistics bill (SETTLESFLOW) that settled logistics money is refused.
    void LogisticsBillNotSettled();
    // Whether the bill has goods lines to check; a logistics bill's lines are money (MONEYLINES).
    bool HasGoodsLines() const { return !traits_.moneyLines; }
    // A repair bill's task (REPAIRTASK REPAIR): P_CHECKDOREPAIRBILL.
    void RepairTaskStillOpen();
    // The stock the bill takes (P_NEGATIVESTOCKDETAIL): short stock passes only where the
    // setting and the type (ALLOWSNEGATIVE) allow it.
    void StockSuffices();
    // Every line in the order entered: its repair bill, its serial numbers, its cost.
    void EachLine();
    // A consignment return (COSTFROM CONSIGNED) costs its lines at what they hold on consignment.
    void ConsignedReturnsAtConsignmentCost();
    // Posting, a line without the cost its type needs (NEEDSCOST) stops it.
    void EveryLineHasACost();
    // Posting with the tip asked, a line sold (SELLSATPRICE) below its cost stops it.
    void NothingSoldBelowCost();

    // The line the check that stopped was at; -1 when none.
    int64_t ErrorLine() const { return errorLine_; }

private:
    struct Line;
    // A red word of an intake (REPAIRTASK INTAKE) whose task has a live repair bill is refused.
    void LineRepairNotBuilt(const Line& line);
    void LineSerials(const Line& line);
    // An incoming line priced, unless recosted (RECOSTED) or keeping its clerk's cost
    // (KEEPSCOST); a purchase's (COSTFROM MONEY) at its money; an outgoing line at the cost
    // it leaves at (WRITESCOST; a count, COUNTSSTOCK, only its moving-average goods).
    void CostLine(const Line& line);
    fb::Statement& Prepared(std::unique_ptr<fb::Statement>& st, const char* sql);

    fb::Transaction& tr_;
    int64_t billId_;
    int64_t headStore_;
    const billtypes::TqxBillTypeTraits& traits_;
    TqxPrepareOptions options_;
    int64_t errorLine_ = -1;
    int lastDirection_ = 0;  // the last line's direction, as posted or red-worded
    std::unique_ptr<fb::Statement> serials_, repairBuilt_, purchaseCost_, incomingCost_, writeCost_;
};

// Adds to `where` (over BILLDETAIL's columns) the bill's lines that still need a
// cost its type books; false when no line can.
bool WhereNoCost(data::WhereBuilder& where, fb::Transaction& tr, int64_t billId,
                 const billtypes::TqxBillTypeTraits& traits);
// Adds to `where` the bill's outgoing lines that cost more than they are sold at.
void WhereBelowCost(data::WhereBuilder& where, int64_t billId);
// Whether any line of BILLDETAIL meets `where`.
bool AnyLine(fb::Transaction& tr, const data::WhereBuilder& where);

}  // namespace qx
