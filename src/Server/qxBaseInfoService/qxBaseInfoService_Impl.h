// "qxBaseInfoService": the master data of an account set (goods and their units,
// partners with licences and balances, factories, logistics companies, employees,
// VIP cards, storehouses, POS terminals, accounts, classes, bill types) and any
// base-information table by its logical name. Pooled (50); an instance serves one
// call at a time and keeps nothing between calls. Saves run in one transaction of
// the session's connection and are announced to every session after the commit.
// Names from clients are accepted only as schema datasets, their target tables and
// their fields; client conditions go through the where builder; values are bound.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxBaseInfoQueryHelper.h"
#include "qxLibrary_Intf.h"
#include "qxSuperService.h"

namespace qx {

// The message for a table or field name the service does not know.
std::string UnknownNameMessage(const std::string& name);

// The codes of an account-code list: separated by ",", each optionally quoted with
// ' or "; blanks around them dropped. Anything else (quotes inside, brackets,
// operators) is refused with UnknownNameMessage.
std::vector<std::string> ParseCodeList(const std::string& list);

class TqxBaseInfoService : public TqxSuperService, public services::IqxBaseInfoService {
public:
    TqxBaseInfoService();

    const data::Schema* GetSchema() const override;
    using TqxSuperService::GetSchema;
    bool CanUpdateDataset(const data::DatasetDef& dataset) const override;

    std::unique_ptr<services::GoodsInfoArray> GetGoodsInfoList(const std::string& AGoodsIdList, int64_t APartnerId, int64_t AStoreHouseId, qx::TDateTime ABillDate, qx::TDateTime AStockCheckDate, int64_t AShopId, int32_t AInOutFlag, bool AGetRecentPrice, bool AGetTrackInfo, bool AGetOtherPriceInfo, bool AGetPromotionInfo, bool AGetStockInfo, bool AGetMultiUnitInfo, double AQTY) override;
    std::unique_ptr<remoting::Binary> GetBillTypes() override;
    std::unique_ptr<remoting::Binary> GetGoodsClasses() override;
    std::unique_ptr<services::GoodsBaseInfo> GetGoodsBaseInfo(int64_t AGoodsId) override;
    std::unique_ptr<services::GoodsInfoArray> GetGoodsBaseInfoList(int64_t ABaseGoodsId, int64_t APartnerId, int64_t AStoreHouseId, qx::TDateTime ABillDate, int32_t AInOutFlag) override;
    std::unique_ptr<remoting::Binary> GetGoodsByClassId(int64_t AClassId, bool AShowPhoto) override;
    std::unique_ptr<remoting::Binary> GetEmployees() override;
    std::unique_ptr<remoting::Binary> GetStoreHouses() override;
    std::unique_ptr<remoting::Binary> GetEmployeesByDeptId(int64_t ADeptId) override;
    std::unique_ptr<services::qxBillTypes> GetBillTypeList() override;
    std::unique_ptr<remoting::Binary> GetBaseGoodsById(int64_t AID) override;
    std::unique_ptr<remoting::Binary> GetBaseInfoByClassId(const std::string& ALogicalName, int64_t AClassId) override;
    std::unique_ptr<remoting::Binary> GetMutiGoodsByBaseGoodsId(int64_t ABaseGoodsId) override;
    std::unique_ptr<remoting::Binary> GetChildAccountsByParentCodeList(const std::string& AParentCodeList, int64_t AHistoryId, int64_t AShopId, bool AExcludeLeaf) override;
    std::unique_ptr<remoting::Binary> GetAnyGoodsById(int64_t AGoodsId) override;
    std::unique_ptr<services::goodsStockInfo> GetGoodsStockInfo(int64_t AGoodsId, int64_t StoreHouseId, qx::TDateTime AStockCheckDate, int64_t ABatchId, double AQty) override;
    std::unique_ptr<remoting::Binary> GetBaseGoodsByClassId(int64_t AClassId) override;
    std::unique_ptr<remoting::Binary> GetPartnerFinancialData(int64_t APartnerId, int64_t AShopId) override;
    std::unique_ptr<remoting::Binary> GetPartnerByClassId(int64_t APartnerClassId) override;
    void SavePartner(const remoting::Binary* ADeltas) override;
    void SaveFactory(const remoting::Binary* ADeltas) override;
    void SaveMaterialFlowCompany(const remoting::Binary* ADeltas) override;
    void ChangePassword(int64_t AEmployeeId, const std::string& ANewPassword) override;
    void CheckGoodsInfo(const std::string& AObjectName, const std::string& AObjectValue, int64_t AId) override;
    void CheckBaseInfo(bool ACanSameName, bool ACanSameCode, const std::string& AName, const std::string& ACode, int64_t AID, const std::string& ATableName) override;
    std::unique_ptr<remoting::Binary> GetQueryAnyGoodsData(const std::string& AQueryStr, bool AShowPhoto) override;
    bool CheckHasClasses(const std::string& AClassTypeName) override;
    void ReCalcAccount() override;
    void SaveBaseInfo(const std::string& ALogicalName, const remoting::Binary* ADeltaBinary) override;
    void SaveEmployee(int64_t AId, const remoting::Binary* ADeltas) override;
    bool CheckVIPUniq(const std::string& CardCode, int64_t ASelfId) override;
    std::unique_ptr<remoting::Binary> GetVIPsByClassId(int64_t AClassId) override;
    std::unique_ptr<remoting::Binary> GetScoreVIPsByClassId(int64_t AClassId) override;
    std::unique_ptr<remoting::Binary> GetQueryAnyVIPData(const std::string& AQueryStr) override;
    std::unique_ptr<remoting::Binary> GetQueryAnyScoreVIPData(const std::string& AQueryStr) override;
    std::unique_ptr<remoting::Binary> GetVIPPhoto(int64_t AVIPID) override;
    bool CheckVIPCardUsed(int64_t ACardId) override;
    std::unique_ptr<services::VIPInfo> GetVIPCardInfo(const std::string& ACode) override;
    double GetPreScore(int64_t ACardId, qx::TDateTime ABeginDate) override;
    bool IsPosUsed(int64_t APosId) override;
    void ReSortBaseInfo(const std::string& ATableName, bool AResort) override;
    void NotifyBaseInfoChanged(const std::string& ATableName, int64_t ADeleteId) override;
    void GetPartnerFinanceInfo(int64_t APartnerId, int64_t AShopId, qx::Currency& AReceive, qx::Currency& APay, qx::Currency& ARemain) override;
    bool IsAccountUsed(int64_t AccountId) override;
    bool BaseInfoObjectExists(int64_t AObjectId, const std::string& ATableName) override;
    std::unique_ptr<remoting::Binary> GetBaseInfoPrintData(const std::string& ADataTableName, int32_t AQueryType, const qx::Variant& AQueryCondition, const std::string& AQueryFields) override;
    bool AccountIdBelongTo(int64_t AChildId, int64_t AParentid) override;
    std::unique_ptr<remoting::Binary> QueryPartner(const std::string& AQueryStr) override;
    void CheckSequenceProperty(int64_t ABaseGoodsId, bool AValue) override;
    std::unique_ptr<remoting::Binary> GetBaseInfoById(const std::string& ALogicalName, int64_t AObjectId, const services::StringArray* aTableNameArray) override;
    std::unique_ptr<remoting::Binary> GetPartnerInfoById(int64_t APartnerId, const services::StringArray* aTableNameArray) override;
    std::unique_ptr<remoting::Binary> GetFactoryInfoById(int64_t AFactoryId, const services::StringArray* aTableNameArray) override;
    std::unique_ptr<remoting::Binary> GetMaterialFlowCompanyInfoById(int64_t AMaterialFlowCompanyId, const services::StringArray* aTableNameArray) override;
    void DeletePartner(int64_t APartnerId) override;
    void DeleteFactory(int64_t AFactoryId) override;
    void DeleteMaterialFlowCompany(int64_t AMaterialFlowCompanyId) override;
    void DeleteVipCardType(int64_t AVipCardTypeId) override;
    void DeleteVip(int64_t AVipCardId) override;
    bool CanDeletePartner(int64_t APartnerId, std::string& AMessageText) override;
    bool CanDeleteFactory(int64_t AFactoryId, std::string& AMessageText) override;
    bool CanDeleteMaterialFlowCompany(int64_t AMaterialFlowCompanyId, std::string& AMessageText) override;
    std::unique_ptr<remoting::Binary> QueryAnyBaseInfo(const std::string& ALogicalName, const std::string& AQueryFields, const std::string& AQueryStr, const std::string& AWhereClause) override;
    std::unique_ptr<remoting::Binary> GetVIPBirthPrompt(int32_t ABeforeDays) override;
    std::string GetBirthdayVIPInfo(int32_t ABeforeDays) override;
    bool LockBaseInfoEditing(int32_t ABaseInfoType, int64_t AObjectId, std::string& ALockedUser) override;
    void UnlockBaseInfoEditing() override;
    bool BaseInfoObjectExistsByCode(const std::string& AObjectCode, const std::string& ATableName) override;
    void BatchCreateGoodsInfo(const std::string& AGoodsInfoXML) override;
    std::unique_ptr<remoting::Binary> GetValidateBaseInfo(const std::string& ATableName, int64_t AObjectId) override;
    std::unique_ptr<services::CompanyReport> GetCompanyReport() override;
    void CheckAccount(int64_t AId, int64_t AParentId) override;
    double GetNewPosIndex(const std::string& ATableName) override;

protected:
    std::unique_ptr<TqxServiceHelper> CreateServiceHelper() override;

private:
    TqxBaseInfoQueryHelper& Helper();
    // The dataset's rows on the call's transaction.
    std::unique_ptr<data::DataTable> Open(data::Dataset& ds);
    std::unique_ptr<remoting::Binary> Stream(const std::vector<data::Dataset*>& datasets);
    // The dataset of a client's logical name, or UnknownNameMessage.
    const data::DatasetDef& KnownDataset(const std::string& name) const;
    // The target table of a client's table name (a dataset or one of their target tables).
    std::string KnownTable(const std::string& name) const;
    // The deltas of the stream among names, in that order (names compared without case).
    std::vector<data::Delta> ReadDeltas(const remoting::Binary* stream, const std::vector<std::string>& names) const;
    // Rows of partners, storehouses, employees, departments, factories and
    // logistics companies as the edit dialog checks them: a name, and the account
    // set's rule on equal names and codes, with the client's texts (the pinyin code
    // is filled by the client and left to it).
    void CheckNamesAndCodes(const data::Delta& delta);
    // Whether the account set's setting (for the session's shop) is on; def when unset.
    bool ConfigFlag(const std::string& name, bool def);
    // Applies the deltas through the processor on the open transaction, stamped;
    // the financial rows of partners and logistics companies keep the figures the
    // server keeps (qxKeptFigures.h), whichever save carries them.
    void ApplyInTransaction(fb::Transaction& tr, std::vector<data::Delta>& deltas);
    // Runs work in the transaction rule; a failure gets the prefix in front of its message.
    void Guarded(const std::string& prefix, const std::function<void(fb::Transaction&)>& work);
    // Whether the statement (with the parameter :ID) answers a row, on the call's transaction.
    bool HasRow(const std::string& sql, int64_t id);
    std::string Sender();
    // The ids of an account and all accounts below it, each once, in walk order.
    std::vector<int64_t> AccountDescendants(const std::vector<int64_t>& roots);
    // A class of the SYSCLASSES tree of that type and all classes below it.
    std::vector<int64_t> ClassDescendants(const std::string& AClassType, int64_t AClassId);
    int64_t ShopId();
};

// Declares what each operation of the service needs.
void DeclareBaseInfoServiceRights();

}  // namespace qx
