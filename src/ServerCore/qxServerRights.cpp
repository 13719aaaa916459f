/*
 * Decides what a user may do, and finds the action that guards a bill type, list or table. Load
 * fills a TqxServerRights from the database, after which HasPermit, Can and Number answer from
 * memory. Beside it stands a registry of actions, built on first use and shared by the process
 * under one lock; its lookups turn a code, type or table into the action id that HasPermit takes.
 * A global counter ties loaded rights to later edits: a copy whose Generation differs from it is
 * out of date.
 */
#include "qxServerRights.h"

#include <algorithm>
#include <mutex>

#include "qxText.h"

namespace qx {

// The two numbers of a row are the value for a user without a USERPERMIT entry and the value for
// the administrator. For kRightMinSaleDiscRate that gives 100 to such a user and 0 to the
// administrator.
const std::vector<TqxNamedRightDef>& NamedRightDefs() {
    static const std::vector<TqxNamedRightDef> defs = {
        {kRightViewCost, 'B', 0, 1},           {kRightResupplyBill, 'B', 0, 1},
        {kRightViewOtherBill, 'B', 1, 1},      {kRightModifyOtherBill, 'B', 1, 1},
        {kRightMinSaleDiscRate, 'D', 100, 0},  {kRightModifyPurchasePrice, 'B', 1, 1},
        {kRightModifySalePrice, 'B', 1, 1},    {kRightBelowMinSalePrice, 'B', 0, 1},
        {kRightRetailGiveup, 'B', 0, 1},       {kRightMaxRetailGiveup, 'C', 0, 0},
        {kRightModifyRetailPrice, 'B', 0, 1},  {kRightRetailReturn, 'B', 0, 1},
        {kRightOnlyMyPartner, 'B', 0, 1}};
    return defs;
}

namespace {

// Starts at 1 while a new TqxServerRights holds Generation 0, so rights that were never loaded
// already count as out of date.
std::atomic<uint64_t> g_generation{1};

// Can and Number call this first, so a misspelt name throws for the administrator too and does not
// pass as a plain refusal.
const TqxNamedRightDef& DefOf(std::string_view name) {
    for (const auto& d : NamedRightDefs())
        if (name == d.name) return d;
    throw Exception("未知的权限：" + std::string(name));
}

}  // namespace

void RightsChanged() { ++g_generation; }
uint64_t RightsGeneration() { return g_generation.load(); }

void TqxServerRights::Load(fb::Transaction& tr, int64_t userId) {
    // Taken before the queries: if RightsChanged() runs during the load, this number is already
    // behind the counter and the next comparison asks for a reload. Taken afterwards, it would
    // hide that edit.
    Generation = RightsGeneration();
    UserId = userId;
    permits_.clear();
    values_.clear();
    Shops.clear();
    StoreHouses.clear();
    {
        // Several rows for one action add up, so flags 1 and 4 give 5.
        fb::Statement st(tr, "SELECT ACTIONID, PERMITFLAGS FROM PERMIT WHERE USER_ID = :USERID");
        st.Set("USERID", Variant(userId));
        st.Execute();
        while (st.Fetch()) permits_[st.GetInt64(0)] |= st.GetInt64(1);
    }
    {
        // VALUE is a reserved word in Firebird and needs the quotes. Here a later row of the same
        // name replaces the earlier one.
        fb::Statement st(tr, "SELECT NAME_, \"VALUE\" FROM USERPERMIT WHERE USERID = :USERID");
        st.Set("USERID", Variant(userId));
        st.Execute();
        while (st.Fetch()) values_[st.GetString(0)] = st.GetString(1);
    }
    auto ids = [&](const char* sql, std::vector<int64_t>& into) {
        fb::Statement st(tr, sql);
        st.Set("USERID", Variant(userId));
        st.Execute();
        while (st.Fetch()) into.push_back(st.GetInt64(0));
    };
    ids("SELECT SHOP_ID FROM PERMIT_SHOP WHERE USER_ID = :USERID ORDER BY ID_", Shops);
    ids("SELECT STOREHOUSE_ID FROM PERMIT_STOREHOUSE WHERE USER_ID = :USERID ORDER BY ID_", StoreHouses);
}

// Replaces the flags of the action, where Load joins them.
void TqxServerRights::SetPermit(int64_t actionId, int64_t flags) { permits_[actionId] = flags; }
void TqxServerRights::SetValue(const std::string& name, const std::string& value) { values_[name] = value; }

bool TqxServerRights::HasPermit(int64_t actionId, TqxPermitType kind) const {
    if (IsAdmin()) return true;
    auto it = permits_.find(actionId);
    if (it == permits_.end()) return false;
    // The ordinal of the kind is the position of its bit. Ordinal 2 gives the mask 4, which flags
    // 5 contain and flags 3 do not.
    const int64_t bit = int64_t{1} << static_cast<int>(kind);
    return (it->second & bit) == bit;
}

bool TqxServerRights::Can(std::string_view name) const {
    const TqxNamedRightDef& d = DefOf(name);
    // This right restricts its holder where the others permit something, so the administrator's
    // answer is turned round to False.
    const bool onlyMine = name == std::string_view(kRightOnlyMyPartner);
    if (IsAdmin()) return !onlyMine;
    auto it = values_.find(name);
    // As the client reads it: True exactly when the stored text is "1".
    return it == values_.end() ? d.defaultValue != 0 : it->second == "1";
}

// A stored text that starts with a number is read up to its end. An empty text, one without a
// number or one out of range makes stod throw, and the default is used.
double TqxServerRights::Number(std::string_view name) const {
    const TqxNamedRightDef& d = DefOf(name);
    if (IsAdmin()) return d.adminValue;
    auto it = values_.find(name);
    if (it == values_.end()) return d.defaultValue;
    try {
        return std::stod(it->second);
    } catch (...) {
        return d.defaultValue;
    }
}

// An empty list permits no shop at all; only the administrator passes without an entry.
bool TqxServerRights::CanAccessShop(int64_t id) const {
    return IsAdmin() || std::find(Shops.begin(), Shops.end(), id) != Shops.end();
}

bool TqxServerRights::CanAccessStoreHouse(int64_t id) const {
    return IsAdmin() || std::find(StoreHouses.begin(), StoreHouses.end(), id) != StoreHouses.end();
}

std::string PermitCaption(TqxPermitType kind) {
    const auto i = static_cast<size_t>(kind);
    return i < TqxPermitTypeCaption.size() ? TqxPermitTypeCaption[i] : "";
}

// ---- the actions ----

namespace {

// Base-information lists: 10000 + the type's ordinal; bills of the core
// modules: the bill type's id; plug-in actions: the ids their modules register.
constexpr int64_t kBaseInfoActionBase = 10000;

// One row per bill type, made from the types' traits (RIGHTID, RIGHTNAME,
// RIGHTGROUP of db/schema/90_seed_billtypetraits.sql) when the project builds.
struct TqxBillTypeRight {
    int64_t id;
    const char* name;
    const char* group;  // BILLS: the server's own functions; else the plug-in module registering it
    const char* code;
};
#include "billtypes/qxBillTypeRights.inc"

// The functions guarding the bill types of the server's own list (or of the
// plug-ins), each once with the codes of all its types, in the seed's order.
std::vector<TqxServerAction> BillTypeActions(bool own) {
    // Rows that share an id become one action, which keeps the name of the first row and collects
    // the codes of all. Comparing the group test with own lets one loop serve both halves of the
    // table.
    std::vector<TqxServerAction> out;
    for (const TqxBillTypeRight& r : kBillTypeRights) {
        if ((std::string_view(r.group) == "BILLS") != own) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const TqxServerAction& a) { return a.id == r.id; });
        if (it != out.end()) it->billTypeCodes.push_back(r.code);
        else out.push_back({r.id, r.name, {r.code}, std::nullopt, {}});
    }
    return out;
}

std::vector<TqxServerAction> CoreActions() {
    // The lookups return the first match, so the order of the blocks decides which action wins if
    // a code, type or table appears twice.
    std::vector<TqxServerAction> a = BillTypeActions(true);
    for (TqxServerAction& x : std::vector<TqxServerAction>{
             // Granted like any function; what it changes is checked by the operation.
             {kChangePasswordActionId, "修改密码", {}, std::nullopt, {}},
             {20001, "促销管理", {}, std::nullopt,
              {"PROMOTION", "PROMOTIONWITHGOODS", "PROMOTIONWITHPARTNER", "PROMOTIONWITHSTOREHOUSE", "PROMOTION_IDS"}}})
        a.push_back(std::move(x));
    // The plug-in modules' actions: their bills, then the others.
    for (TqxServerAction& x : BillTypeActions(false)) a.push_back(std::move(x));
    // These lists carry ids of their own and not the 10000 scheme, but are still found by their
    // type.
    for (TqxServerAction& x : std::vector<TqxServerAction>{
             {0x204733C701655078, "维修故障类别", {}, bitRepairFaultClass, {}},
             {0x53AC6E0F01785078, "维修故障", {}, bitRepairFault, {"REPAIRFAULT"}},
             {0x34B3770900D3D028, "物流公司信息", {}, bitMaterialFlowCompany, {"MATERIALFLOWCOMPANY", "MATERIALFLOWFINACIAL"}},
             {0x67FA961C01135078, "提成方案管理", {}, bitPushMoneyPlan, {"PUSHMONEYPLAN", "PUSHMONEYPLANDETAIL"}}})
        a.push_back(std::move(x));
    struct List {
        TqxBaseInfoType type;
        const char* name;
        std::vector<std::string> tables;
    };
    // An entry without tables can be found by its type but never by ActionIdOfTable.
    const List lists[] = {
        {bitCompany, "公司信息", {"COMPANY"}},
        {bitDepartMent, "部门信息", {"DEPARTMENT"}},
        {bitEmployee, "职员信息", {"EMPLOYEES", "EMPLOYEEPUSHMONEYPLAN"}},
        {bitGoodsClass, "商品类别", {}},
        {bitPartnerClass, "往来单位类别", {}},
        {bitStoreHouseClass, "仓库类别", {}},
        {bitGoods, "商品信息", {"GOODS", "GOODSUNIT", "GOODSPHOTO", "GOODSPRICES", "GOODSDISCS", "GOODSBARCODES", "GOODSPUSHMONEYPLAN", "QSREPORT"}},
        {bitPartner, "往来单位", {"PARTNER", "PARTNERFINACIAL"}},
        {bitStoreHouse, "仓库信息", {"STOREHOUSE"}},
        {bitAccount, "会计科目", {"ACCOUNT"}},
        {bitPaymentType, "付款方式", {"PAYMENTTYPE"}},
        {bitVIPCardClass, "会员卡类型", {"VIPCARDCLASS"}},
        {bitVIPCard, "会员卡", {"VIPCARD", "VIPPHOTO"}},
        {bitVIPScore, "会员积分", {"VIPCARDSCORE", "VIPSCOREHISTORY"}},
        {bitShop, "门店信息", {"SHOP"}},
        {bitBillType, "单据类型", {"BILLTYPE"}},
        {bitPos, "POS机", {"POS"}},
        {bitBarCodeType, "条码类型", {"BARCODETYPE"}},
        {bitPriceProtect, "价格保护", {"PRICEPROTECT", "PRICEPROTECTDETAIL"}},
        {bitFactoryClass, "厂商类别", {}},
        {bitFactory, "厂商信息", {"FACTORY"}},
    };
    // A type with ordinal 7 gets the id 10007. PERMIT rows store these ids, so changing the order
    // of the enum would attach stored permissions to other lists.
    for (const auto& l : lists)
        a.push_back({kBaseInfoActionBase + static_cast<int64_t>(l.type), l.name, {}, l.type, l.tables});
    return a;
}

std::mutex& ActionsLock() {
    static std::mutex m;
    return m;
}

// The caller must hold ActionsLock() for as long as it uses the reference, because a registration
// may move the elements.
std::vector<TqxServerAction>& Actions() {
    static std::vector<TqxServerAction> a = CoreActions();
    return a;
}

}  // namespace

// A known id is replaced as a whole: codes, type and tables of the old entry are lost and not
// merged. The entry keeps its place, and so its rank in the lookups.
void RegisterServerAction(TqxServerAction action) {
    std::lock_guard l(ActionsLock());
    auto& all = Actions();
    for (auto& t : action.tables) t = text::UpperAscii(t);
    auto it = std::find_if(all.begin(), all.end(), [&](const TqxServerAction& a) { return a.id == action.id; });
    if (it != all.end()) *it = std::move(action);
    else all.push_back(std::move(action));
}

// Returns a copy, so the caller can walk through it without the lock.
std::vector<TqxServerAction> ServerActions() {
    std::lock_guard l(ActionsLock());
    return Actions();
}

int64_t ActionIdOfBillType(std::string_view billTypeCode) {
    std::lock_guard l(ActionsLock());
    for (const auto& a : Actions())
        for (const auto& c : a.billTypeCodes)
            if (text::SameText(c, billTypeCode)) return a.id;
    return -1;
}

int64_t ActionIdOfBaseInfoType(TqxBaseInfoType type) {
    std::lock_guard l(ActionsLock());
    for (const auto& a : Actions())
        if (a.baseInfoType && *a.baseInfoType == type) return a.id;
    return -1;
}

int64_t ActionIdOfTable(std::string_view table) {
    std::lock_guard l(ActionsLock());
    for (const auto& a : Actions())
        for (const auto& t : a.tables)
            if (text::SameText(t, table)) return a.id;
    return -1;
}

// An unknown id comes back as its digits, so a message built from it still tells which action was
// meant.
std::string ActionName(int64_t actionId) {
    std::lock_guard l(ActionsLock());
    for (const auto& a : Actions())
        if (a.id == actionId) return a.name;
    return std::to_string(actionId);
}

}  // namespace qx
