// The rights of a logged-in user as the server enforces them: permission bits
// per action (PERMIT), the named rights of USERPERMIT with their defaults, and
// the permitted shops and storehouses. User 0, the administrator, has every
// right. A session loads them at login and again when RightsChanged() was
// called since (a rights edit is seen by every session's next call).
//
// The actions the server knows (bill types, base-information lists and the
// tables saved through UpdateData) come from one registry; plug-in modules
// add theirs with RegisterServerAction.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qxConsts.h"
#include "qxFbStatement.h"
#include "qxTypes.h"

namespace qx {

// The named rights.
inline constexpr const char* kRightViewCost = "查看成本";
inline constexpr const char* kRightResupplyBill = "可补单";
inline constexpr const char* kRightViewOtherBill = "查看其它人单据";
inline constexpr const char* kRightModifyOtherBill = "修改其它人单据";
inline constexpr const char* kRightMinSaleDiscRate = "最低销售折扣权限";
inline constexpr const char* kRightModifyPurchasePrice = "可修改采购单价";
inline constexpr const char* kRightModifySalePrice = "可修改销售单价";
inline constexpr const char* kRightBelowMinSalePrice = "允许低于最低售价";
inline constexpr const char* kRightRetailGiveup = "允许零售折让";
inline constexpr const char* kRightMaxRetailGiveup = "零售最高折让金额";

// The function 修改密码 (the client's system module offers it under this id).
inline constexpr int64_t kChangePasswordActionId = 6001;
inline constexpr const char* kRightModifyRetailPrice = "零售价格修改";
inline constexpr const char* kRightRetailReturn = "允许零售退货";
inline constexpr const char* kRightOnlyMyPartner = "只允许使用本人创建的往来单位";

struct TqxNamedRightDef {
    const char* name;
    char type;  // 'B' Boolean, 'D' Double, 'C' Currency
    double defaultValue;
    double adminValue;
};
// The thirteen named rights in their order.
const std::vector<TqxNamedRightDef>& NamedRightDefs();

// A refused call: the message says which right is missing.
class ERightRefused : public Exception {
public:
    using Exception::Exception;
};

class TqxServerRights {
public:
    int64_t UserId = -1;
    std::vector<int64_t> Shops;
    std::vector<int64_t> StoreHouses;
    uint64_t Generation = 0;

    bool IsAdmin() const { return UserId == 0; }
    // Reads the user's rows; the generation is the one current before reading.
    void Load(fb::Transaction& tr, int64_t userId);
    // For tests and tools: every right (the administrator) or the given rows.
    void SetPermit(int64_t actionId, int64_t flags);
    void SetValue(const std::string& name, const std::string& value);

    bool HasPermit(int64_t actionId, TqxPermitType kind) const;
    // A Boolean right: True for the administrator, except "只允许使用本人创建的往来单位",
    // which binds only other users.
    bool Can(std::string_view name) const;
    // A number right (discount rate, giveup money).
    double Number(std::string_view name) const;
    bool CanAccessShop(int64_t id) const;
    bool CanAccessStoreHouse(int64_t id) const;

private:
    std::map<int64_t, int64_t> permits_;
    std::map<std::string, std::string, std::less<>> values_;
};

// Every session reloads its rights on its next call.
void RightsChanged();
uint64_t RightsGeneration();

// ---- the actions ----

struct TqxServerAction {
    int64_t id = 0;
    std::string name;
    std::vector<std::string> billTypeCodes;      // bills
    std::optional<TqxBaseInfoType> baseInfoType;  // base-information lists
    std::vector<std::string> tables;             // tables whose rows the action owns
};

// Adds an action (a known id is replaced): plug-ins declare their bills, lists and tables here.
void RegisterServerAction(TqxServerAction action);
std::vector<TqxServerAction> ServerActions();
// -1 when no action is declared.
int64_t ActionIdOfBillType(std::string_view billTypeCode);
int64_t ActionIdOfBaseInfoType(TqxBaseInfoType type);
int64_t ActionIdOfTable(std::string_view table);
std::string ActionName(int64_t actionId);

// The caption of a permission kind ("审核", "红冲" ...).
std::string PermitCaption(TqxPermitType kind);

}  // namespace qx
