// The settlement of a logistics collection or payment bill against the
// partner's open bills with logistics money: loading the open bills as rows,
// the automatic distribution, the limits of a typed amount and the figures a
// save writes. Works on the settlement table ("MaterialFlowBillAssign") alone;
// the window supplies the server calls. Money is fixed-point throughout.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxRemoteDataAdapter.h"

namespace qx {

class TqxMaterialFlowSettlement {
public:
    // Money other audited settlements took of a bill (ARefBillId, ABillId):
    // GetOtherMaterialFlowBillPayMoney, whose double is rounded to 4 decimals here.
    using OtherPaid = std::function<double(int64_t refBillId, int64_t billId)>;

    TqxMaterialFlowSettlement(data::DataTable& settlement, OtherPaid otherPaid);

    // "1131" for the collection bill, "2121" for the payment bill.
    static std::string AccountCode(bool collection) { return collection ? "1131" : "2121"; }
    // The detail total plus the handling fee (collection) or less it (payment).
    static Currency AvailableAmount(Currency detailTotal, Currency handleFee, bool collection);
    Currency AssignedTotal() const { return AssignedTotal(t_); }
    // The money of every row of a settlement table.
    static Currency AssignedTotal(const data::DataTable& settlement);

    // The partner's bills with logistics money of the company still open, of
    // this client's shop, through the finance service's adapter.
    static void LoadOpenBills(data::RemoteDataAdapter& finance, data::DataTable& openBills, int64_t partnerId,
                              int64_t companyId, bool collection, int64_t billId);

    // One settlement row per open-bill row, fields copied by name, then a new
    // id, the bill and the user.
    void AppendOpenBills(const data::DataTable& openBills, int64_t billId, int64_t userId,
                         const std::function<int64_t()>& newId);

    // "重新结算", before the rows go to the server: every row of a bill still
    // open gets REFRESHING 1 and that bill's red-word mark. Answers the rows marked.
    int MarkRefreshing(const data::DataTable& openBills);
    // "重新结算", on the rows the server answered: a row of a bill still open
    // takes what other audited settlements paid of it and the open amount left;
    // an open bill without a row gets one.
    void MergeOpenBills(const data::DataTable& openBills, int64_t billId, int64_t userId,
                        const std::function<int64_t()>& newId);

    // Distributes the available amount over the open positive bills in row
    // order; negative bills are settled whole and add to what is spread, also to
    // an available amount of 0 or less (only a positive rest goes on positive
    // bills). Red-word rows are skipped,
    // or refused (answers the text) while they are shown. Empty on success.
    std::string AutoAssign(int64_t billId, Currency available, bool showRedWord);

    // The bounds a typed amount of the current row must keep ("" when inside).
    std::string CheckAmount(Currency value) const;

    // Before the save: refused (the text) when the rows settle more than is
    // available; else every row gets REFRESHING 0 and CURLEFTMONEY, never of
    // the other sign than its bill.
    std::string PrepareSave(Currency available, bool quiet);

private:
    Currency Money(const char* field) const;
    Currency OpenOf(int64_t billId) const;
    data::DataTable& t_;
    OtherPaid otherPaid_;
};

}  // namespace qx
