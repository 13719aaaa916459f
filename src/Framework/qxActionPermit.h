// The logged-in user's rights, loaded with one "GetPermit" request after login:
// per action a word of permission bits, per user the named rights and the shops
// and storehouses he may use. The administrator (user 0) has every right.
// UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxClasses.h"
#include "qxConsts.h"
#include "qxVariant.h"

namespace qx {

class TqxPermitController;
class TqxUserPermit;

class TqxActionPermit {
public:
    explicit TqxActionPermit(TqxPermitController* owner = nullptr) : owner_(owner) {}
    virtual ~TqxActionPermit() = default;
    // True for the administrator, else when the kind's bit is set.
    virtual bool HasPermit(TqxPermitType kind) const;
    void SetPermitFlags(int64_t flags);
    int64_t PermitFlags() const { return flags_; }
    const TqxBits& Bits() const { return bits_; }
    int64_t ActionId = 0;
    static bool GetIsAdmin();
    TqxUserPermit& GetUserPermit() const;

private:
    TqxPermitController* owner_;
    int64_t flags_ = 0;
    TqxBits bits_;
};

// The permission of an action the user has no row for: only the administrator's.
class TqxNullActionPermit : public TqxActionPermit {
public:
    bool HasPermit(TqxPermitType kind) const override;
    static TqxNullActionPermit& GetInstance();
};

class TqxUserPermit {
public:
    // Value types of the named rights.
    static constexpr int vtDouble = 5, vtCurrency = 6, vtBoolean = 11;

    void Init(int64_t userId);
    int64_t UserId() const { return userId_; }

    bool GetViewCost() const { return viewCost_ || Admin(); }
    // The right as granted (no administrator rule).
    bool GetViewCostRight() const { return viewCost_; }
    bool GetCanResupplyBill() const { return canResupply_ || Admin(); }
    bool GetViewOtherBill() const { return viewOther_ || Admin(); }
    bool GetModifyOtherBill() const { return modifyOther_ || Admin(); }
    bool GetCanModifyPurchasePrice() const { return modPurchasePrice_ || Admin(); }
    bool GetCanModifySalePrice() const { return modSalePrice_ || Admin(); }
    bool GetCanBelowMinSalePrice() const { return belowMin_ || Admin(); }
    bool GetCanRetailGiveup() const { return retailGiveup_ || Admin(); }
    bool GetCanModifyRetailPrice() const { return modRetailPrice_ || Admin(); }
    bool GetCanDoRetailReturn() const { return retailReturn_ || Admin(); }
    bool GetOnlyMyPartner() const { return onlyMyPartner_ && !Admin(); }
    double MinSaleDiscRate() const { return minSaleDisc_; }
    double MaxRetailGiveupMoney() const { return maxGiveup_; }

    bool CanAccessShop(int64_t id) const;
    bool CanAccessStoreHouse(int64_t id) const;
    int64_t GetShop(int index) const;
    int GetShopCount() const { return static_cast<int>(shops_.size()); }
    int64_t GetStoreHouse(int index) const;
    int GetStoreHouseCount() const { return static_cast<int>(stores_.size()); }
    std::vector<int64_t> GetStorehoustList() const { return stores_; }
    std::string StorehouseListAsString() const;
    // "未知的权限：<name>" for a name never registered.
    Variant GetUserPermitDefaultValue(const std::string& name) const;
    // The named rights in registration order: name, value type and the value of a
    // user without a row (what the permission editing offers).
    struct NamedRight {
        std::string Name;
        int Type;
        Variant Default;
    };
    static std::vector<NamedRight> NamedRights();

    void LoadPermit();
    void LoadUserPermitsByMap();
    void InitAdminViewCostFormat() { SetCostFormats(true); }

private:
    struct MapItem {
        std::string Name;
        void* Address;
        int Type;
        Variant Default;
    };
    bool Admin() const { return userId_ == 0; }
    void CreatePermitVarMaps();
    void RegisterPermitVar(const std::string& name, void* address, int type, const Variant& def,
                           const Variant& admin);
    static void Put(void* address, int type, const Variant& v, const std::string& name);
    void SetCostFormats(bool viewCost);

    int64_t userId_ = -1;
    std::vector<int64_t> shops_, stores_;
    std::vector<MapItem> map_;
    bool viewCost_ = false, canResupply_ = false, viewOther_ = true, modifyOther_ = true, modPurchasePrice_ = true,
         modSalePrice_ = true, belowMin_ = false, retailGiveup_ = false, modRetailPrice_ = false,
         retailReturn_ = false, onlyMyPartner_ = false;
    double minSaleDisc_ = 100, maxGiveup_ = 0;
};

class TqxPermitController {
public:
    TqxPermitController();
    virtual ~TqxPermitController();
    void InitUser(int64_t userId) { userId_ = userId; }
    int64_t UserId() const { return userId_; }
    // Reloads the rights from the server ("GetPermit").
    virtual void Refresh();
    // Open windows apply the new rights.
    void RefreshUI();
    // The null permission when the user has no row for the action.
    virtual TqxActionPermit& GetActionPermit(int64_t actionId);
    bool CanDoAction(int64_t actionId) { return GetActionPermit(actionId).HasPermit(ptDo); }
    bool CanDoAction(const std::string& caption);
    static bool GetIsAdmin() { return TqxActionPermit::GetIsAdmin(); }
    void AddItem(std::unique_ptr<TqxActionPermit> permit);
    TqxActionPermit& GetPermit(int index) { return *items_.at(static_cast<size_t>(index)); }
    int GetPermitCount() const { return static_cast<int>(items_.size()); }
    TqxUserPermit& UserPermit() { return user_; }

private:
    void Sort();
    int64_t userId_ = -1;
    std::vector<std::unique_ptr<TqxActionPermit>> items_;
    TqxUserPermit user_;
};

// Made on first use for the logged-in user.
TqxPermitController& PermitController();
TqxUserPermit& UserPermit();
TqxNullActionPermit& NullPermitItem();

}  // namespace qx
