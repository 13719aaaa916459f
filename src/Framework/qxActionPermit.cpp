/*
 * Holds what the logged-in user may do and answers the questions about it. Refresh fetches four
 * rights tables in one server request, then TqxUserPermit copies the named rights, shops and
 * storehouses into its own members, and the action rows become TqxActionPermit items sorted by
 * action id. Later checks read those copies, not the tables. An action without a row gets the
 * shared null permission, which only the administrator passes. InitUser has to name the user
 * before Refresh, since Refresh loads the rights of that id.
 */
#include "qxActionPermit.h"
#include "qxBillDetailModel.h"

#include <algorithm>
#include <cassert>

#include "qxActions.h"
#include "qxClientIntf.h"
#include "qxDataTable.h"
#include "qxEditStyles.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"

namespace qx {

namespace {

// Without a login the result is -1, which matches no administrator check, because the
// administrator is user 0.
int64_t LoggedInUser() { return LoginObjectExists() ? LoginInfo().UserId : -1; }

data::DataTable* SystemTable(const char* name) {
    return Framework().GetSystemInterface().GetSystemDataTable(name);
}

}  // namespace

// ---- action permission ----

bool TqxActionPermit::GetIsAdmin() { return LoggedInUser() == 0; }

// The kind is a bit position, so it must stay below 64. Flags of 5 (binary 101) grant kinds 0 and
// 2 and refuse kind 1. The administrator passes before the flags are looked at.
bool TqxActionPermit::HasPermit(TqxPermitType kind) const {
    if (GetIsAdmin()) return true;
    const uint64_t bit = uint64_t{1} << static_cast<unsigned>(kind);
    return (static_cast<uint64_t>(flags_) & bit) == bit;
}

// Keeps the word twice, as the number HasPermit tests and as the bit set Bits() returns. Change
// both together or they disagree.
void TqxActionPermit::SetPermitFlags(int64_t flags) {
    flags_ = flags;
    bits_.FromInt(static_cast<uint64_t>(flags));
}

// An item made without an owner, such as the null permission, falls back to the global
// controller's user.
TqxUserPermit& TqxActionPermit::GetUserPermit() const {
    return owner_ ? owner_->UserPermit() : PermitController().UserPermit();
}

// Ignores the kind, because there are no flags to test: the administrator may do everything,
// anybody else nothing.
bool TqxNullActionPermit::HasPermit(TqxPermitType) const { return GetIsAdmin(); }

// Created once and not deleted, so references handed out by GetActionPermit stay valid until the
// process ends.
TqxNullActionPermit& TqxNullActionPermit::GetInstance() {
    static TqxNullActionPermit* instance = new TqxNullActionPermit;
    return *instance;
}

// ---- named rights ----

void TqxUserPermit::Init(int64_t userId) {
    // The id must be set first, because Admin() reads it while the variables are registered. The
    // administrator gets his values during registration and skips the tables; other users get
    // theirs from LoadPermit.
    userId_ = userId;
    CreatePermitVarMaps();
    if (!Admin())
        LoadPermit();
    else
        InitAdminViewCostFormat();
}

// Writes through an untyped address, so the type code must match the member: double for vtDouble
// and vtCurrency, bool for vtBoolean. A wrong pairing would overwrite neighbouring memory. Empty
// or null becomes 0.0 or false.
void TqxUserPermit::Put(void* address, int type, const Variant& v, const std::string& name) {
    switch (type) {
        case vtDouble:
        case vtCurrency:
            *static_cast<double*>(address) = v.IsEmptyOrNull() ? 0.0 : v.AsDouble();
            break;
        case vtBoolean:
            *static_cast<bool*>(address) = !v.IsEmptyOrNull() && v.AsBool();
            break;
        default:
            throw Exception("未知的数据类型：" + name);
    }
}

// Only the administrator's value is written here. For other users the variable stays as it was
// until LoadUserPermitsByMap fills it.
void TqxUserPermit::RegisterPermitVar(const std::string& name, void* address, int type, const Variant& def,
                                      const Variant& admin) {
    if (Admin()) Put(address, type, admin, name);
    // Init runs again with each Refresh, so a known name is updated in place and the map gets no
    // duplicates.
    auto it = std::find_if(map_.begin(), map_.end(), [&](const MapItem& m) { return m.Name == name; });
    if (it == map_.end()) {
        map_.push_back({name, address, type, def});
    } else {
        it->Address = address;
        it->Type = type;
        it->Default = def;
    }
}

// The last two arguments are the value for a user without a row and the value for the
// administrator. The minimum sale discount, for example, is 100 for the former and 0 for the
// latter. The names are the keys compared with NAME_ in cdsUserPermit, so changing one here cuts
// it off from its stored rows.
void TqxUserPermit::CreatePermitVarMaps() {
    const Variant t(true), f(false);
    RegisterPermitVar("查看成本", &viewCost_, vtBoolean, f, t);
    RegisterPermitVar("可补单", &canResupply_, vtBoolean, f, t);
    RegisterPermitVar("查看其它人单据", &viewOther_, vtBoolean, t, t);
    RegisterPermitVar("修改其它人单据", &modifyOther_, vtBoolean, t, t);
    RegisterPermitVar("最低销售折扣权限", &minSaleDisc_, vtDouble, Variant(100.0), Variant(0.0));
    RegisterPermitVar("可修改采购单价", &modPurchasePrice_, vtBoolean, t, t);
    RegisterPermitVar("可修改销售单价", &modSalePrice_, vtBoolean, t, t);
    RegisterPermitVar("允许低于最低售价", &belowMin_, vtBoolean, f, t);
    RegisterPermitVar("允许零售折让", &retailGiveup_, vtBoolean, f, t);
    RegisterPermitVar("零售最高折让金额", &maxGiveup_, vtCurrency, Variant(0.0), Variant(0.0));
    RegisterPermitVar("零售价格修改", &modRetailPrice_, vtBoolean, f, t);
    RegisterPermitVar("允许零售退货", &retailReturn_, vtBoolean, f, t);
    // The administrator's True has no effect through GetOnlyMyPartner, which returns false for
    // him.
    RegisterPermitVar("只允许使用本人创建的往来单位", &onlyMyPartner_, vtBoolean, f, t);
}

std::vector<TqxUserPermit::NamedRight> TqxUserPermit::NamedRights() {
    TqxUserPermit p;  // nobody: the variables keep their values, the map its defaults
    p.CreatePermitVarMaps();
    std::vector<NamedRight> r;
    // The addresses point into p, which ends with this call, so only name, type and default are
    // copied out.
    for (const MapItem& m : p.map_) r.push_back({m.Name, m.Type, m.Default});
    return r;
}

// The lists are emptied first, so a table that is absent or not active leaves the user with no
// shop or storehouse at all.
void TqxUserPermit::LoadPermit() {
    shops_.clear();
    stores_.clear();
    if (auto* t = SystemTable("cdsShopPermit"); t && t->Active())
        for (t->First(); !t->Eof(); t->Next()) shops_.push_back(t->Value("SHOP_ID").AsInt64());
    if (auto* t = SystemTable("cdsStorehousePermit"); t && t->Active())
        for (t->First(); !t->Eof(); t->Next()) stores_.push_back(t->Value("STOREHOUSE_ID").AsInt64());
    LoadUserPermitsByMap();
    // Comes after the named rights are loaded, because the cost right decides the formats.
    SetCostFormats(GetViewCost());
}

// Searches the table from the top for each registered name; the first matching row wins, and rows
// with unregistered names are ignored. The default applies only when there is no row: an empty
// VALUE in a numeric row gives 0, not the default.
void TqxUserPermit::LoadUserPermitsByMap() {
    data::DataTable* t = SystemTable("cdsUserPermit");
    for (auto& item : map_) {
        bool found = false;
        Variant value;
        if (t && t->Active())
            for (t->First(); !t->Eof(); t->Next())
                if (t->Value("NAME_").AsStringDef("") == item.Name) {
                    found = true;
                    value = t->Value("VALUE");
                    break;
                }
        if (!found) {
            Put(item.Address, item.Type, item.Default, item.Name);
        } else if (item.Type == vtBoolean) {
            // Only the text "1" is True.
            *static_cast<bool*>(item.Address) = value.AsStringDef("") == "1";
        } else {
            Put(item.Address, item.Type, value, item.Name);
        }
    }
}

// Derives the cost styles from the ordinary price and money styles. It writes only to other styles
// than those it reads, so a repeated call starts from unchanged formats. A missing source style
// counts as "0.00", a missing target is skipped.
void TqxUserPermit::SetCostFormats(bool viewCost) {
    auto& fw = Framework();
    auto formatOf = [&](const char* name) -> std::string {
        auto* s = dynamic_cast<ui::SpinEditStyle*>(fw.GetAppHost()->GetEditStyle(name));
        return s ? s->DisplayFormat.toStdString() : std::string("0.00");
    };
    const std::string price = CostStyle(viewCost, formatOf("StylePrice"));
    const std::string money = CostStyle(viewCost, formatOf("StyleMoney"));
    const std::string rate = CostStyle(viewCost, "0.0");
    for (auto [name, format] : {std::pair<const char*, std::string>{"StyleCostPrice", price},
                                {"StyleCostSum", money},
                                {"StyleProfitRate", rate}}) {
        auto* s = dynamic_cast<ui::SpinEditStyle*>(fw.GetAppHost()->GetEditStyle(name));
        if (!s) continue;
        s->DisplayFormat = QString::fromStdString(format);
        s->EditFormat = s->DisplayFormat;
    }
}

// The administrator passes without a look at the list, which is not loaded for him.
bool TqxUserPermit::CanAccessShop(int64_t id) const {
    return Admin() || std::find(shops_.begin(), shops_.end(), id) != shops_.end();
}

bool TqxUserPermit::CanAccessStoreHouse(int64_t id) const {
    return Admin() || std::find(stores_.begin(), stores_.end(), id) != stores_.end();
}

// Valid indexes run from 0 to GetShopCount() - 1; others raise a readable exception instead of
// reading outside the vector.
int64_t TqxUserPermit::GetShop(int index) const {
    if (index < 0 || index >= GetShopCount()) throw Exception("访问门店列表超出范围！");
    return shops_[static_cast<size_t>(index)];
}

int64_t TqxUserPermit::GetStoreHouse(int index) const {
    if (index < 0 || index >= GetStoreHouseCount()) throw Exception("访问仓库列表超出范围！");
    return stores_[static_cast<size_t>(index)];
}

// Storehouses 3 and 7 give "3;7"; an empty list gives an empty string.
std::string TqxUserPermit::StorehouseListAsString() const {
    std::string r;
    for (size_t i = 0; i < stores_.size(); ++i) {
        if (i) r += ';';
        r += std::to_string(stores_[i]);
    }
    return r;
}

// The names are known only after Init has run; before that each name raises the exception.
Variant TqxUserPermit::GetUserPermitDefaultValue(const std::string& name) const {
    for (auto& m : map_)
        if (m.Name == name) return m.Default;
    throw Exception("未知的权限：" + name);
}

// ---- controller ----

TqxPermitController::TqxPermitController() = default;
TqxPermitController::~TqxPermitController() = default;

namespace {
// What the rights tables hold, row by row, for telling whether they changed.
std::string RightsText(int64_t user, const std::vector<data::DataTable*>& tables) {
    // The user id leads the text, so a change of user counts as a change even when the rows are
    // equal. User 5 with one table holding a row of cells 12 and 3 gives "5", a line break, then
    // "12" and "3", each followed by a tab.
    std::string text = std::to_string(user);
    for (data::DataTable* t : tables) {
        text += '\n';
        for (int i = 0; t->Active() && i < t->RecordCount(); ++i)
            for (const Variant& v : t->RowValues(i)) text += v.AsStringDef("") + '\t';
    }
    return text;
}
}  // namespace

// Frees the old items, so a TqxActionPermit reference must not be kept across this call; look it
// up again. If the request fails, the list stays empty and other users than the administrator can
// do no action.
void TqxPermitController::Refresh() {
    items_.clear();
    auto& system = Framework().GetSystemInterface();
    std::vector<data::DataTable*> tables;
    for (const char* n : {"cdsPermit", "cdsShopPermit", "cdsStorehousePermit", "cdsUserPermit"})
        if (auto* t = system.GetSystemDataTable(n)) tables.push_back(t);
    // Must be taken before the tables are closed and user_ gets the new id, as the comparison at
    // the end needs the old state.
    const std::string before = RightsText(user_.UserId(), tables);
    for (data::DataTable* t : tables) t->Close();
    data::RemoteDataAdapter* adapter = system.GetSystemDataAdapter();
    adapter->SetGetDataCall("GetPermit");
    adapter->GetDataCall().SetParam("AUserId", Variant(userId_));
    adapter->Fill(tables);
    // Reads the tables just filled, so it has to follow Fill.
    user_.Init(userId_);
    data::DataTable* permits = system.GetSystemDataTable("cdsPermit");
    if (permits && permits->Active() && !permits->IsEmpty()) {
        permits->DisableControls();
        try {
            for (permits->First(); !permits->Eof(); permits->Next()) {
                auto p = std::make_unique<TqxActionPermit>(this);
                p->SetPermitFlags(permits->Value("PERMITFLAGS").AsInt64());
                p->ActionId = permits->Value("ACTIONID").AsInt64();
                AddItem(std::move(p));
            }
        } catch (...) {
            // The controls are switched on again on failure too; otherwise whatever shows this
            // table would stay frozen.
            permits->EnableControls();
            throw;
        }
        permits->EnableControls();
        // GetActionPermit searches by halving, which needs the items in id order.
        Sort();
    }
    // The open windows take the new user's rights (the cost figures they show),
    // also a user without action rows, as the administrator is; a new login of the
    // same user with the same rights (after the server was away) leaves them as
    // the clerk left them.
    if (RightsText(user_.UserId(), tables) != before) RefreshUI();
}

void TqxPermitController::RefreshUI() {
    // ActionRepository() throws without a framework, so there is nothing to refresh then.
    if (!TqxFramework::HasInstance()) return;
    for (auto* d : ActionRepository().GetFullActionList())
        if (d->IsRunning() && d->ActionForm()) d->ActionHandler()->RefreshControlsEditingStyle();
}

void TqxPermitController::AddItem(std::unique_ptr<TqxActionPermit> permit) { items_.push_back(std::move(permit)); }

void TqxPermitController::Sort() {
    // Stable, so of several rows for one action the first loaded stays first, and that is the one
    // GetActionPermit returns.
    std::stable_sort(items_.begin(), items_.end(), [](auto& a, auto& b) { return a->ActionId < b->ActionId; });
}

TqxActionPermit& TqxPermitController::GetActionPermit(int64_t actionId) {
    // Finds the first item whose id is not below actionId; it still has to be compared, since the
    // action may have no row.
    auto it = std::lower_bound(items_.begin(), items_.end(), actionId,
                               [](const auto& p, int64_t id) { return p->ActionId < id; });
    if (it != items_.end() && (*it)->ActionId == actionId) return **it;
    // Not sorted yet (items added by hand): a plain search.
    for (auto& p : items_)
        if (p->ActionId == actionId) return *p;
    return TqxNullActionPermit::GetInstance();
}

bool TqxPermitController::CanDoAction(const std::string& caption) {
    // An unknown caption gives id -1, which normally has no row, so only the administrator may do
    // it.
    return CanDoAction(ActionRepository().GetActionId(caption));
}

TqxPermitController& PermitController() {
    // Takes the user logged in at the first call and loads nothing yet. A later change of user has
    // to go through InitUser, followed by Refresh.
    static TqxPermitController* controller = [] {
        auto* c = new TqxPermitController;
        c->InitUser(LoggedInUser());
        return c;
    }();
    return *controller;
}

TqxUserPermit& UserPermit() { return PermitController().UserPermit(); }
TqxNullActionPermit& NullPermitItem() { return TqxNullActionPermit::GetInstance(); }

}  // namespace qx
