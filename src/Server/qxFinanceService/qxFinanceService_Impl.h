// "qxFinanceService": the vouchers of an account, the settlement of receipt and
// payment bills against a partner's (or logistics company's) open bills, balances
// of partners, logistics companies and accounts before a date, the month-ends,
// one value of an account and the initial partner and account balances. Pooled
// (50), one call at a time per instance. Dates are bound as dates; money is summed
// in fixed-point currency.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxLibrary_Intf.h"
#include "qxSuperService.h"

namespace qx {

// The finance service's datasets and commands (built once, shared).
const data::Schema& FinanceServiceSchema();

class TqxFinanceService : public TqxSuperService, public services::IqxFinanceService {
public:
    TqxFinanceService();

    const data::Schema* GetSchema() const override { return &FinanceServiceSchema(); }
    using TqxSuperService::GetSchema;
    // The settlement rows of a receipt or payment bill are saved by UpdateData.
    bool CanUpdateDataset(const data::DatasetDef& dataset) const override;
    // Rows of a posted or red-worded bill keep their money (checked by the database).
    std::unique_ptr<remoting::Binary> UpdateData(const remoting::Binary* aDelta) override;

    std::unique_ptr<remoting::Binary> GetCredenceData(int64_t AccountId, TDateTime ABeginDate, TDateTime AEndDate) override;
    std::unique_ptr<remoting::Binary> GetAssignedBill(int64_t ABillId) override;
    std::unique_ptr<remoting::Binary> GetAssignedMaterialFlowBill(int64_t ABillId) override;
    std::unique_ptr<remoting::Binary> GetBillForAssign(int64_t APartnerId, int64_t AShopId,
                                                       const std::string& AAccountCode, int64_t ACurBillId) override;
    std::unique_ptr<remoting::Binary> GetMaterialFlowBillForAssign(int64_t APartnerId, int64_t AMaterialFlowCompanyId,
                                                                   int64_t AShopId, const std::string& AAccountCode,
                                                                   int64_t ACurBillId) override;
    double GetOtherBillPayMoney(int64_t ARefBillId, int64_t ABillId) override;
    double GetOtherMaterialFlowBillPayMoney(int64_t ARefBillId, int64_t ABillId) override;
    Currency GetAccountFieldValue(const std::string& AFieldName, const std::string& AAccountCode, int64_t AHistoryId,
                                  int64_t AShopId) override;
    Currency GetPreRemain(int64_t AccountId, TDateTime ADate, int32_t ADirection) override;
    std::unique_ptr<services::PartnerAccountPreremain> GetPartnerAccountPremain(TDateTime ADate, int64_t APartnerId,
                                                                                int64_t AEmployeeId,
                                                                                int64_t AShopId) override;
    std::unique_ptr<services::PartnerAccountPreremain> GetMaterialFlowAccountPremain(TDateTime ADate,
                                                                                     int64_t AMaterialFlowCompanyId,
                                                                                     int64_t AShopId) override;
    std::unique_ptr<services::MonthBalanceInfoArray> GetMonthBalanceInfo() override;
    void SaveIniPartnerAccount(int64_t APartnerId, double AIniReceive, double AInipay) override;
    void SaveIniAccount(const std::string& AAccountCode, double AIniDebit, double AIniCredit) override;

private:
    int64_t ShopId();
    void CheckLogisticsSettlement(const remoting::Binary& aDelta);
    std::unique_ptr<remoting::Binary> Stream(data::Dataset& ds);
    // Runs the command in a transaction; a failure is raised with the prefix.
    void RunSave(data::Command& cmd, const std::string& prefix);
};

// Declares what each operation of the service needs.
void DeclareFinanceServiceRights();

}  // namespace qx
