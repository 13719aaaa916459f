// "qxLookupService": the lookup lists of the client's combo boxes, grids and
// caches (classes, storehouses, employees, partners with their balance, price
// and discount kinds ...), their refresh by change time, and the goods selector
// (P_GOODSSELECTOR). Read only. Pooled (50), one call at a time per instance.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxLibrary_Intf.h"
#include "qxSuperService.h"

namespace qx {

// The lookup service's datasets (built once, shared).
const data::Schema& LookupServiceSchema();

class TqxLookupService : public TqxSuperService, public services::IqxLookupService {
public:
    TqxLookupService();

    const data::Schema* GetSchema() const override { return &LookupServiceSchema(); }
    using TqxSuperService::GetSchema;

    std::unique_ptr<remoting::Binary> GetGoodsByClassId(int32_t AClassId, int64_t AStoreHouseId, int64_t AAngencyPartnerId,
                                                        int32_t AAngencyType) override;
    std::unique_ptr<remoting::Binary> GetGoodsByName(const std::string& AGoodsName, bool AIsBarCodeFirst,
                                                     int64_t AStoreHouseId, int64_t AAngencyPartnerId,
                                                     int32_t AAngencyType) override;
    std::unique_ptr<remoting::Binary> GetLookups(const services::StringArray* ADataSetNames,
                                                 const services::StringArray* aTableNameArray) override;
    std::unique_ptr<remoting::Binary> GetBaseGoodsByName(const std::string& AGoodsName, bool AIsBarCodeFirst,
                                                         int64_t AStoreHouseId, int64_t AAngencyPartnerId,
                                                         int32_t AAngencyType) override;
    std::unique_ptr<remoting::Binary> GetBaseGoodsByClassId(int64_t AClassId, int64_t AStoreHouseId,
                                                            int64_t AAngencyPartnerId, int32_t AAngencyType) override;
    std::unique_ptr<remoting::Binary> GetLookupIncremental(const std::string& ALogicalName,
                                                           TDateTime ALastUpdateTime) override;
    std::unique_ptr<remoting::Binary> GetPartnerIncremental(TDateTime ALastUpdateTime) override;
    std::unique_ptr<remoting::Binary> GetPartnerById(int64_t APartnerId) override;
    std::unique_ptr<remoting::Binary> GetLookupByLogicalName(const std::string& ALogicalName) override;

private:
    // The selector with its seven values, bound.
    std::unique_ptr<remoting::Binary> Selector(int64_t classId, int64_t storeHouseId, bool barCodeFirst, bool onlyBase,
                                               const std::string& text, int64_t angencyPartnerId, int32_t angencyType);
    // A lookup dataset of that name with the session's shop and, for users other
    // than 0, the price and discount kinds they may see.
    std::unique_ptr<data::Dataset> Lookup(const std::string& name);
};

// Declares what each operation of the service needs.
void DeclareLookupServiceRights();

}  // namespace qx
