// The logistics queries' rules on their result tables, without a window: the
// statement's balances before the period and its running balances, its local
// filter and its reconciliation mark; the bill types and the settled filter of
// the bills query; the running open amount of a bill's settlement history.
// The server calls are callbacks (Remote* reach the client's channel; tests
// put their own). UI thread, like the tables.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxDateTime.h"

namespace qx::materialflowquery {

// A company's receivable and payable before a day.
struct TqxPremain {
    Currency Recieve, Pay;
    Currency Remain() const { return Recieve - Pay; }
};
// GetMaterialFlowAccountPremain (ADate, AMaterialFlowCompanyId, AShopId) of the finance service.
using PremainCall = std::function<TqxPremain(TDateTime day, int64_t companyId, int64_t shopId)>;
PremainCall RemotePremain();
// SetCheckedFlag (AFlag, AObjectId, AObjectType 0) of the query service.
using CheckedCall = std::function<void(int32_t flag, int64_t objectId)>;
CheckedCall RemoteChecked();

// "0.00" as the balances before the period show.
std::string MoneyText(Currency c);

// The statement's rows from the first, filter off: each takes the running
// receivable (RECIEVEREMAIN), payable (PAYREMAIN) and their difference
// (REMAIN), starting at the balances before the period. The change log stays
// empty; the first row is current.
void WalkStatement(data::DataTable& rows, const TqxPremain& before);
// The statement's local filter: "隐藏红冲单据" and the display mode (0 all,
// 1 reconciled, 2 not reconciled); empty for none.
std::string StatementFilter(bool hideRedWord, int mode);
// "对账标志" of a record changed: sent at once. A refusal puts the mark back as
// the server has it and passes on.
void SendCheckedFlag(data::DataTable& rows, int recNo, const CheckedCall& send);

// The bill types the bills query offers ("全部" first, id 0: no condition).
struct TqxBillTypeChoice {
    const char* Name;
    int64_t Id;
};
const std::vector<TqxBillTypeChoice>& PaymentBillTypes();
// The bills query's local filter: 0 all, 1 settled, 2 open.
std::string SettledFilter(int mode);

// A bill's settlement history from the first row: each takes what is left of
// the bill's logistics money after it (LEFTMONEY). The change log stays empty;
// the first row is current.
void WalkHistory(data::DataTable& rows, Currency money);

}  // namespace qx::materialflowquery
