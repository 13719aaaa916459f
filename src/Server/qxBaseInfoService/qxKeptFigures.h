// The figures the server keeps on the financial rows of partners
// (PARTNERFINACIAL) and logistics companies (MATERIALFLOWFINACIAL), one row per
// owner and shop, whichever save carries those rows. Each keeper is made on the
// save's transaction before the deltas are applied (it reads what it needs and
// refuses what a client may not do) and settled after them, on the same
// transaction. Refusals are Exceptions with the user's text. Not copyable; one
// save at a time, like the service instance that makes them.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "qxCurrency.h"
#include "qxDelta.h"

namespace qx {

namespace fb {
class Transaction;
}

// A partner's row: the card edits the credit limits, the payment terms, the
// preset price and discount kinds and the initial receivable and payable; the
// balances (RECIEVE, PAY, REMAIN) are the posting's and INIREMAIN is the
// initial receivable less payable. Refused: a delta that changes any other
// column (“往来单位的应收应付款由单据记账产生，不能直接修改！”), one that moves a
// row to another partner or shop, a second row for a partner and shop, and the
// deletion of a row that holds amounts. Settle makes INIREMAIN follow the
// initial amounts and, while the shop's business is not opened, moves the
// balances by the initial amounts' change; a new row's balances start at zero.
class TqxPartnerFigures {
public:
    TqxPartnerFigures(fb::Transaction& tr, const std::vector<const data::Delta*>& ARows);
    TqxPartnerFigures(const TqxPartnerFigures&) = delete;
    TqxPartnerFigures& operator=(const TqxPartnerFigures&) = delete;
    void Settle();

    struct Row {
        int64_t Partner = 0, Shop = 0;
        Currency IniRecieve, IniPay, Recieve, Pay, Remain, IniRemain;
    };

private:
    fb::Transaction& tr_;
    std::map<int64_t, Row> before_;  // the stored rows the deltas name, by id
    std::set<int64_t> touched_;      // rows inserted or updated
};

// A logistics company's row: what a client sends for the accumulated figures
// is replaced by what was stored, moved only by a change of the initial
// amounts, which the business's opening freezes; the initial balance is
// receivable less payable. A row moved to another company or shop, or deleted
// with amounts while its company stays, is refused.
class TqxLogisticsFigures {
public:
    explicit TqxLogisticsFigures(fb::Transaction& tr);
    TqxLogisticsFigures(const TqxLogisticsFigures&) = delete;
    TqxLogisticsFigures& operator=(const TqxLogisticsFigures&) = delete;
    void Settle();

    struct Row {
        int64_t Company = 0, Shop = 0;
        Currency IniRecieve, IniPay, Recieve, Pay, Remain;
    };

private:
    fb::Transaction& tr_;
    std::map<int64_t, Row> before_;
};

}  // namespace qx
