/*
 * Chooses base information by id and answers its fields: a registry ties each kind to its lookup
 * table, grid view, class tree and cache. Kinds must be registered before GetSelector can create
 * their selector, on first use, and point the shared window at it. Select then filters the view
 * and runs the window, and GetResultId reads the key left there; goods and accounts use dialogs of
 * their own and keep their result themselves. Display texts come from the caches through
 * GetFieldValueByKey. Hooks set at registration refresh caches and window when base information
 * changes.
 */
#include "qxBaseInfoSelector.h"

#include "fuAccountSelect.h"
#include "fuGridCustomize.h"
#include "fuSelect.h"
#include "qxActionPermit.h"
#include "qxBaseInfoEditor.h"
#include "qxClientClasses.h"
#include "qxClientMessages.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDataStream.h"
#include "qxDataTable.h"
#include "qxFormat.h"
#include "qxRemoteDataAdapter.h"
#include "qxTypeInfo.h"
#include "qxFramework.h"
#include "qxGoodsSelector.h"
#include "qxGridColumnController.h"
#include "qxLogin.h"
#include "qxText.h"

namespace qx {

namespace {
// Holds the controller the lookup editors use. It owns nothing and is separate from Instance(), so
// another implementation can be set.
IqxBaseInfoSelectController*& Current() {
    static IqxBaseInfoSelectController* c = nullptr;
    return c;
}
// Owns the registry; empty until BaseInfoSelectController() is first called and again after it is
// destroyed.
std::unique_ptr<TqxBaseInfoSelectController>& Instance() {
    static std::unique_ptr<TqxBaseInfoSelectController> i;
    return i;
}

// Keeps bound controls quiet while a table is scanned or changed, and wakes them in the
// destructor, so also after an exception. A null table is accepted.
struct Controls {
    data::DataTable* t;
    explicit Controls(data::DataTable* table) : t(table) {
        if (t) t->DisableControls();
    }
    ~Controls() {
        if (t) t->EnableControls();
    }
};

// A column the table lacks reads as null instead of failing. Working on a row from RowValues, it
// needs no move of the table's current record.
Variant Field(const data::DataTable& t, const std::vector<Variant>& row, const char* name) {
    const int f = t.FindField(name);
    return f < 0 ? Variant() : row.at(static_cast<size_t>(f));
}

// The goods row of a "GetAnyGoodsById" answer; null when the server has none.
std::unique_ptr<data::DataTable> AnyGoods(int64_t id) {
    const Bytes stream = Framework().GetBaseInfoInterface().GetAnyGoodsById(id);
    if (stream.empty()) return nullptr;
    data::DataStreamReader reader(stream);
    if (!reader.HasTable("Goods")) return nullptr;
    auto t = std::make_unique<data::DataTable>("Any");
    reader.ReadTable("Goods", *t);
    if (t->IsEmpty()) return nullptr;
    // Callers read with Value(), which takes the current record, so the table is handed over
    // standing on its row.
    t->First();
    return t;
}
}  // namespace

void SetSelectController(IqxBaseInfoSelectController* controller) { Current() = controller; }
IqxBaseInfoSelectController* SelectController() { return Current(); }

// ---- caches ----

void TqxBaseInfoCache::Put(int64_t id, const std::string& code, const std::string& name) {
    items_[id] = TqxBaseInfoCacheItem{id, code, name};
}

const TqxBaseInfoCacheItem* TqxBaseInfoCache::FindItem(int64_t id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : &it->second;
}

// The index is emptied even when the table is closed, so no stale names remain. Rows without a
// readable id share the key 0, and of equal ids the last row wins.
void TqxBaseInfoCache::RebuildFromDataSet() {
    items_.clear();
    if (!DataSet || !DataSet->Active()) return;
    Controls c(DataSet);
    for (int i = 0; i < DataSet->RecordCount(); ++i) {
        const auto& row = DataSet->RowValues(i);
        const int64_t id = Field(*DataSet, row, "id_").AsInt64Def(0);
        Put(id, Field(*DataSet, row, "Code_").AsStringDef(""), Field(*DataSet, row, "Name_").AsStringDef(""));
    }
}

// The lookup is reloaded before the index is built from it; the other order would index the old
// rows. Without reloadLookup the rows already in the table are used.
void TqxBaseInfoCache::Refresh(bool reloadLookup) {
    if (!DataSet) return;
    if (reloadLookup) Framework().GetLookupInterface().RefreshLookup(BaseInfoType, 0);
    LastRefresh = ClientNow();
    RebuildFromDataSet();
}

// Id, name and code come from the index, or for goods from the server; any other field is searched
// in the lookup table row by row. An unknown id or field gives null.
Variant TqxBaseInfoCache::GetFieldValueByKey(int64_t id, const std::string& fieldName) {
    const bool idField = text::SameText(fieldName, "Id_");
    const bool nameField = text::SameText(fieldName, "Name_");
    const bool codeField = text::SameText(fieldName, "Code_");
    if (idField || nameField || codeField) {
        const TqxBaseInfoCacheItem* item = nullptr;
        if (BaseInfoType == bitGoods) {
            // Only the last goods item is kept, with Id 0 marking an empty slot. Name and then
            // code of goods 5 cost one request; asking for goods 6 afterwards costs a second and
            // replaces the item.
            if (id != GoodsItem.Id || GoodsItem.Id == 0) {
                ++GoodsRequests;
                auto t = AnyGoods(id);
                // Goods the server does not know leave the kept item as it was.
                if (!t) return Variant();
                GoodsItem = TqxBaseInfoCacheItem{t->Value("id_").AsInt64Def(0), t->Value("Code_").AsStringDef(""),
                                                 t->Value("Name_").AsStringDef("")};
            }
            item = &GoodsItem;
        } else {
            item = FindItem(id);
        }
        if (!item) return Variant();
        if (idField) return Variant(item->Id);
        return Variant(nameField ? item->Name : item->Code);
    }
    if (!DataSet || !DataSet->Active() || DataSet->FindField(fieldName) < 0) return Variant();
    Controls c(DataSet);
    for (int i = 0; i < DataSet->RecordCount(); ++i) {
        const auto& row = DataSet->RowValues(i);
        if (Field(*DataSet, row, "id_").AsInt64Def(0) == id) return row.at(static_cast<size_t>(DataSet->FieldIndex(fieldName)));
    }
    return Variant();
}

// Takes the object out of the index and out of the lookup table, then has the window filter again
// if the table belongs to a registered kind.
void TqxBaseInfoCache::RemoveItem(int64_t id) {
    items_.erase(id);
    if (DataSet && DataSet->Active()) {
        Controls c(DataSet);
        if (DataSet->Locate("id_", Variant(id))) {
            // The deletion only brings the local copy up to date, so it is kept out of the change
            // log; the former setting is put back afterwards.
            const bool log = DataSet->LogChanges();
            DataSet->SetLogChanges(false);
            DataSet->Delete();
            DataSet->SetLogChanges(log);
        }
    }
    // The existence test comes first because BaseInfoSelectController() would otherwise create a
    // registry just for this call.
    if (!BaseInfoSelectControllerExists() || !DataSet) return;
    auto& r = BaseInfoSelectController();
    if (r.FindSelectorSetupByTableName(DataSet->Name()) && r.Window()) r.Window()->RefreshFilter();
}

// Needs a table: the callers test DataSet before they come here. Known ids are overwritten, new
// ones appended, and nothing is removed: merging ids 4 and 9 into a table holding 4 edits one row
// and adds one. The index is updated in the same pass.
void TqxBaseInfoCache::MergeRows(data::DataTable& rows) {
    Controls c(DataSet);
    const bool log = DataSet->LogChanges();
    DataSet->SetLogChanges(false);
    for (int i = 0; i < rows.RecordCount(); ++i) {
        const auto& row = rows.RowValues(i);
        const int64_t id = Field(rows, row, "id_").AsInt64Def(0);
        Put(id, Field(rows, row, "Code_").AsStringDef(""), Field(rows, row, "Name_").AsStringDef(""));
        if (DataSet->Locate("id_", Variant(id)))
            DataSet->Edit();
        else
            DataSet->Append();
        // By name where both have the field (the lookup's columns may be ordered apart).
        for (const auto& f : DataSet->Fields())
            if (rows.FindField(f.name) >= 0) DataSet->SetValue(f.name, row.at(static_cast<size_t>(rows.FieldIndex(f.name))));
        DataSet->Post();
    }
    DataSet->SetLogChanges(log);
}

// The first refresh loads everything; once LastRefresh is set, only the changes since then are
// fetched and reloadLookup no longer matters.
void TqxPartnerCache::Refresh(bool reloadLookup) {
    if (!DataSet) return;
    // The server's time before the request: changes made meanwhile come next time.
    const TDateTime serverTime = Framework().GetSystemInterface().GetServerTime();
    if (LastRefresh.value > 0) {
        RefreshIncremental();
    } else {
        Clear();
        if (reloadLookup) Framework().GetLookupInterface().RefreshLookup(bitPartner, 0);
        RebuildFromDataSet();
    }
    // Set only after the load went through, so an exception keeps the old time and the next
    // refresh asks for the same span again. Rows that arrive twice are merged by id and do no
    // harm.
    LastRefresh = serverTime;
}

void TqxPartnerCache::RefreshIncremental() {
    if (!DataSet || !DataSet->Active()) return;
    std::unique_ptr<data::DataTable> rows = Framework().GetLookupInterface().GetPartnerIncremental(LastRefresh);
    if (!rows) return;
    MergeRows(*rows);
}

// Fetches one partner and merges it. When the server answers no row, the partner is taken as gone
// and removed locally.
void TqxPartnerCache::RefreshById(int64_t id) {
    if (!DataSet) return;
    data::DataTable rows("Partner");
    data::RemoteDataAdapter adapter(*Framework().GetROLookupService());
    adapter.SetGetDataCall("GetPartnerById");
    adapter.GetDataCall().SetParam("APartnerId", Variant(id));
    adapter.Fill(rows);
    if (rows.Active() && !rows.IsEmpty()) {
        if (DataSet->Active()) MergeRows(rows);
        return;
    }
    RemoveItem(id);
}

// ---- search results ----

data::DataTable* TqxBaseInfoSearchResult::GetDataSet() {
    return Selector && Selector->Setup ? Selector->Setup->SearchDataSet : nullptr;
}

// Counts the rows of the lookup table, not those the view's filter leaves.
int TqxBaseInfoSearchResult::GetRecordCount() {
    data::DataTable* t = GetDataSet();
    return t && t->Active() ? t->RecordCount() : 0;
}

std::vector<std::string> TqxBaseInfoSearchResult::GetFieldNames() {
    std::vector<std::string> out;
    if (data::DataTable* t = GetDataSet())
        for (const auto& f : t->Fields()) out.push_back(f.name);
    return out;
}

// Asks for a full reload, which the partner cache turns into an incremental one after its first
// load.
void TqxBaseInfoSearchResult::Refresh() {
    if (Selector && Selector->Setup && Selector->Setup->Cache) Selector->Setup->Cache->Refresh(true);
}

Variant TqxBaseInfoSearchResult::GetFieldValue(int64_t id, const std::string& field) {
    data::DataTable* t = GetDataSet();
    if (!t || t->FieldCount() == 0 || t->FindField(field) < 0) return Variant();
    for (int i = 0; i < t->RecordCount(); ++i) {
        const auto& row = t->RowValues(i);
        if (Field(*t, row, "ID_").AsInt64Def(0) == id) return row.at(static_cast<size_t>(t->FieldIndex(field)));
    }
    return Variant();
}

// Goods are read from the server at each call, past the one-item cache, so that any field of the
// answer can be had.
Variant TqxGoodsSearchResult::GetFieldValue(int64_t id, const std::string& field) {
    auto t = AnyGoods(id);
    if (!t || t->FindField(field) < 0) return Variant();
    return t->Value(field);
}

// ---- selectors ----

TqxBaseInfoSelector::TqxBaseInfoSelector(TqxBaseInfoSelectController& controller)
    : Controller(controller), SelectData(std::make_unique<TqxBaseInfoSearchResult>(this)) {}

TqxBaseInfoSelector::~TqxBaseInfoSelector() = default;

ui::DBGridView* TqxBaseInfoSelector::View() const { return Setup ? Setup->View : nullptr; }

// A text that leaves exactly one row is accepted without showing the window; its key is then
// already the result. In the other cases the user decides, and only OK counts as a choice.
bool TqxBaseInfoSelector::Select(const std::string& text, const std::string& caption, int64_t id) {
    TfmSelect* w = Controller.Window();
    if (!w) return false;
    w->SetSelector(this);
    w->SetupUI();
    // The window is reused, so the previous result and key are wiped first; otherwise an old
    // choice could pass for this one.
    w->setResult(QDialog::Rejected);
    w->ResetCurrentKey();
    if (w->TestFuzzyQuery(text)) return true;
    w->SearchText = text;
    w->setWindowTitle(QString::fromStdString(caption.empty() ? GetSelectorName() : caption));
    if (id > 0 && Setup && Setup->SearchDataSet) {
        // The rows are numbered after filtering, so the search has to run before the row of the
        // given id is looked for. An id the filter hides moves nothing.
        Search(text);
        if (ui::DBGridView* v = View())
            for (int r = 0; r < v->FilteredCount(); ++r)
                if (v->Model().Value(r, "Id_").AsInt64Def(0) == id) v->FocusRow(r);
    }
    return RunModal(*w) == QDialog::Accepted;
}

// The key lives in the shared window, so it has to be read before another Select resets it.
// Without a window or a choice the answer is -1.
int64_t TqxBaseInfoSelector::GetResultId() {
    TfmSelect* w = Controller.Window();
    if (!w) return -1;
    // The key of the unique match, or the one OK took.
    return w->CurrentKey().AsInt64Def(-1);
}

// The filter is off while its criteria are rebuilt, so the view does not filter by a half-made
// list. The builder gets an emptied root and sets its And/Or mode itself.
void TqxBaseInfoSelector::ApplyFilter(const std::function<void(ui::GridFilterList&)>& build) {
    ui::DBGridView* v = View();
    if (!v) return;
    auto& root = v->Model().FilterRoot();
    v->Model().SetFilterActive(false);
    root.Clear();
    build(root);
    v->Model().SetFilterActive(true);
    v->RefreshRows();
}

// For "ab" the list reads Name_ like %ab% or PY_ like %ab% or Code_ like %ab%; a field without a
// column in the view is left out.
void TqxBaseInfoSelector::BuildSearchRoot(ui::GridFilterList& list, const std::string& textValue) {
    ui::DBGridView* v = View();
    if (!v) return;
    list.Or = true;
    for (const char* f : {"Name_", "PY_", "Code_"})
        if (v->ColumnByField(f) >= 0)
            list.Items.push_back({f, ui::GridCriterion::Like, Variant("%" + textValue + "%")});
}

// Without a class field, or without its column in the view, the list stays empty and restricts
// nothing.
void TqxBaseInfoSelector::BuildClassRoot(ui::GridFilterList& list, const Variant& classId) {
    list.Or = true;
    const std::string field = ClassField();
    if (field.empty() || !View() || View()->ColumnByField(field) < 0) return;
    list.Items.push_back({field, ui::GridCriterion::Equal, Variant(classId.AsString())});
}

// Answers whether a filter is still to be built. A blank text search switches the filter off here
// and needs no more.
bool TqxBaseInfoSelector::BeforeSearch(bool isTextSearch) {
    if (!View()) return false;
    if (isTextSearch && text::Trim(SearchText).empty()) {
        ClearFilter();
        return false;
    }
    return true;
}

// The old criteria stay in the model, merely inactive, until ApplyFilter clears them.
void TqxBaseInfoSelector::ClearFilter() {
    if (ui::DBGridView* v = View()) {
        v->Model().SetFilterActive(false);
        v->RefreshRows();
    }
}

// SearchText is set first because BeforeSearch reads it. It keeps the text as typed; the filter
// gets it trimmed.
void TqxBaseInfoSelector::Search(const std::string& textValue) {
    SearchText = textValue;
    if (!BeforeSearch(true)) return;
    ApplyFilter([&](ui::GridFilterList& root) { BuildSearchRoot(root, text::Trim(textValue)); });
}

// The text is dropped because a class filter replaces the text search. The answer of BeforeSearch
// is not needed, as ApplyFilter tests the view itself.
void TqxBaseInfoSelector::SearchByClass(const Variant& classId) {
    SearchText.clear();
    BeforeSearch(false);
    ApplyFilter([&](ui::GridFilterList& root) { BuildClassRoot(root, classId); });
}

// Kinds without a layout name have no column controller, so nothing opens for them.
void TqxBaseInfoSelector::DoCustomize() {
    if (!ColumnController) return;
    TfmGridCustomize dialog(*ColumnController);
    if (RunModal(dialog) == QDialog::Accepted) dialog.Apply();
}

// These titles are shown when Select is given no caption.
template <TqxSelectType T>
std::string TqxSimpleSelector<T>::GetSelectorName() const {
    switch (T) {
        case stUser: return "用户选择";
        case stShop: return "门店选择";
        case stBillType: return "单据类型选择";
        case stMaterialFlowCompany: return "物流公司选择";
        case stFactory: return "厂商选择";
        case stVendor: return "供应商选择";
        case stCustomer: return "客户选择";
        case stPOS: return "POS机选择";
        default: return {};
    }
}

// Empty for kinds without a class column, which makes BuildClassRoot restrict nothing.
template <TqxSelectType T>
std::string TqxSimpleSelector<T>::ClassField() const {
    if (T == stUser) return "Department_Id";
    if (T == stFactory) return "FactoryClass_Id";
    return {};
}

// An empty name means GetSelector makes no column controller, so the kind's columns cannot be
// customized.
template <TqxSelectType T>
std::string TqxSimpleSelector<T>::LayoutName() const {
    if (T == stUser) return "UserSelector";
    if (T == stMaterialFlowCompany) return "MaterialFlowCompanySelector";
    if (T == stFactory) return "FactorySelector";
    return {};
}

// The members are defined in this source file, so a kind used elsewhere needs its instantiation
// here or it will not link.
template class TqxSimpleSelector<stUser>;
template class TqxSimpleSelector<stShop>;
template class TqxSimpleSelector<stBillType>;
template class TqxSimpleSelector<stMaterialFlowCompany>;
template class TqxSimpleSelector<stFactory>;
template class TqxSimpleSelector<stVendor>;
template class TqxSimpleSelector<stCustomer>;
template class TqxSimpleSelector<stPOS>;

// Storehouses: the user's storehouse list when "StorehouseControl" is on.
void TqxStoreHouseSelector::BuildStoreHouseRoot(ui::GridFilterList& list) {
    list.Or = true;
    // Leaving the list empty here means no restriction, which is why a user with no storehouses
    // needs the null criterion below.
    if (!ClientConfig().StorehouseControl || TqxPermitController::GetIsAdmin()) return;
    const auto ids = UserPermit().GetStorehoustList();
    // An empty list offers no storehouse (null matches no row).
    if (ids.empty()) list.Items.push_back({"id_", ui::GridCriterion::Equal, Variant()});
    // Storehouses 3 and 8 give id_ = 3 or id_ = 8.
    for (int64_t id : ids) list.Items.push_back({"id_", ui::GridCriterion::Equal, Variant(id)});
}

// Unlike the base class, a blank text still answers true, since the storehouse restriction applies
// without a search as well.
bool TqxStoreHouseSelector::BeforeSearch(bool) {
    if (!View()) return false;
    if (text::Trim(SearchText).empty()) ClearFilter();
    return true;
}

// Clears the search but not the user's restriction: the filter stays active with the storehouse
// list in it, instead of being switched off as in the base class.
void TqxStoreHouseSelector::ClearFilter() {
    ApplyFilter([&](ui::GridFilterList& root) {
        ui::GridFilterList store;
        BuildStoreHouseRoot(store);
        root.Or = false;
        root.Lists.push_back(store);
        // "id_" = null matches nothing; an empty list would match every row.
        if (!store.Items.empty() && store.Items.front().Value.IsNull()) root.Items.push_back(store.Items.front());
    });
}

void TqxStoreHouseSelector::Search(const std::string& textValue) {
    SearchText = textValue;
    BeforeSearch(true);
    ApplyFilter([&](ui::GridFilterList& root) {
        ui::GridFilterList store, search;
        BuildStoreHouseRoot(store);
        BuildSearchRoot(search, text::Trim(textValue));
        // Both lists must hold. With storehouses 3 and 8 and the text "ab", a row needs id_ 3 or
        // 8, and "ab" in its name, PY_ or code.
        root.Or = false;
        if (!store.Items.empty() && store.Items.front().Value.IsNull()) root.Items.push_back(store.Items.front());
        root.Lists = {store, search};
    });
}

void TqxStoreHouseSelector::SearchByClass(const Variant& classId) {
    SearchText.clear();
    ApplyFilter([&](ui::GridFilterList& root) {
        ui::GridFilterList cls, store;
        BuildClassRoot(cls, classId);
        BuildStoreHouseRoot(store);
        // Class and storehouse restriction are joined with And, so picking a class cannot bring up
        // storehouses outside the user's list.
        root.Or = false;
        if (!store.Items.empty() && store.Items.front().Value.IsNull()) root.Items.push_back(store.Items.front());
        root.Lists = {cls, store};
    });
}

// Partners: only the user's own when he holds "只能看自己的往来单位".
void TqxPartnerSelector::BuildPartnerRoot(ui::GridFilterList& list) {
    list.Or = true;
    // Without this permission the list stays empty and shows all partners.
    if (UserPermit().GetOnlyMyPartner())
        list.Items.push_back({"MakerId", ui::GridCriterion::Equal, Variant(LoginInfo().UserId)});
}

bool TqxPartnerSelector::BeforeSearch(bool) {
    if (!View()) return false;
    if (text::Trim(SearchText).empty()) ClearFilter();
    return true;
}

// The restriction to the user's own partners survives clearing, so the filter is rebuilt and not
// just switched off.
void TqxPartnerSelector::ClearFilter() {
    ApplyFilter([&](ui::GridFilterList& root) { BuildPartnerRoot(root); });
}

void TqxPartnerSelector::Search(const std::string& textValue) {
    SearchText = textValue;
    BeforeSearch(true);
    ApplyFilter([&](ui::GridFilterList& root) {
        ui::GridFilterList partner, search;
        BuildPartnerRoot(partner);
        BuildSearchRoot(search, text::Trim(textValue));
        // Own partners And text: each list is an Or of its own, and a row has to pass both.
        root.Or = false;
        root.Lists = {partner, search};
    });
}

void TqxPartnerSelector::SearchByClass(const Variant& classId) {
    SearchText.clear();
    // Choosing a class narrows the user's own partners further and does not replace that
    // restriction.
    ApplyFilter([&](ui::GridFilterList& root) {
        ui::GridFilterList cls, partner;
        BuildClassRoot(cls, classId);
        BuildPartnerRoot(partner);
        root.Or = false;
        root.Lists = {cls, partner};
    });
}

// Replaces the result object the base constructor made, because goods fields are read from the
// server and not from a lookup table.
TqxGoodsKindSelector::TqxGoodsKindSelector(TqxBaseInfoSelectController& controller) : TqxBaseInfoSelector(controller) {
    onlyBaseGoods_ = true;
    SelectData = std::make_unique<TqxGoodsSearchResult>(this);
}

// Runs the shared goods dialog instead of the window; caption and current id are not used. The
// result is reset first, so a cancelled run leaves -1 and not the previous goods. Of several
// chosen goods the first one counts.
bool TqxGoodsKindSelector::Select(const std::string& text, const std::string&, int64_t) {
    resultId_ = -1;
    TqxGoodsSelector& g = GoodsSelector();
    g.PresetText = text;
    g.OnlyBaseGoods = onlyBaseGoods_;
    try {
        if (!g.Execute() || g.ChosenIds.empty()) return false;
    } catch (const std::exception& e) {
        // A silent abort is the same as cancelling; real errors go on to the caller.
        if (IsSilentAbort(e)) return false;
        throw;
    }
    resultId_ = StrToInt64(g.ChosenIds.front());
    return resultId_ > 0;
}

// Accounts have their own dialog, limited by the parent codes and the leaf flag. The result is
// reset first, and a silent abort counts as no choice.
bool TqxAccountSelector::ChildSelect(const std::string& parents, bool onlyLeaf, const std::string& searchText) {
    resultId_ = -1;
    try {
        resultId_ = TfmAccountSelect::GetSelectedId(parents, onlyLeaf, searchText);
    } catch (const std::exception& e) {
        if (IsSilentAbort(e)) return false;
        throw;
    }
    return resultId_ > 0;
}

// ---- registry ----

TqxBaseInfoSelectController::TqxBaseInfoSelectController() = default;

// Selectors go first, since they point to their setups and their column controllers work on the
// window's views; the setups point to those views too, so the window goes last.
TqxBaseInfoSelectController::~TqxBaseInfoSelectController() {
    selectors_.clear();
    setups_.clear();
    window_.reset();
}

// The window is made before the kinds are registered because each registration takes its view from
// it. Call this once: a second run throws at the first kind.
void TqxBaseInfoSelectController::RegisterAllSelectors() {
    if (!window_) {
        window_ = std::make_unique<TfmSelect>();
        // Shared for the whole session: never a child of a passing active window.
        window_->setParent(nullptr, window_->windowFlags());
    }
    // Kinds given no cache get the plain one; partners bring their own for incremental refreshes.
    RegisterSelector(SelectorClassOf<TqxUserSelector>(stUser), bitEmployee, nullptr);
    RegisterSelector(SelectorClassOf<TqxStoreHouseSelector>(stStoreHouse), bitStoreHouse, nullptr);
    RegisterSelector(SelectorClassOf<TqxShopSelector>(stShop), bitShop, nullptr);
    RegisterSelector(SelectorClassOf<TqxAccountSelector>(stAccount), bitAccount, nullptr);
    RegisterSelector(SelectorClassOf<TqxPartnerSelector>(stPartner), bitPartner, std::make_unique<TqxPartnerCache>());
    RegisterSelector(SelectorClassOf<TqxBillTypeSelector>(stBillType), bitBillType, nullptr);
    RegisterSelector(SelectorClassOf<TqxGoodsKindSelector>(stGoods), bitGoods, nullptr);
    RegisterSelector(SelectorClassOf<TqxMaterialFlowCompanySelector>(stMaterialFlowCompany), bitMaterialFlowCompany,
                     nullptr);
    RegisterSelector(SelectorClassOf<TqxFactorySelector>(stFactory), bitFactory, nullptr);
    auto& hooks = BaseInfoCacheHooks();
    // The hooks capture nothing and look the registry up at each call, so they do not create one
    // or touch one that is gone.
    hooks.RefreshPartner = [](int64_t id) {
        if (!BaseInfoSelectControllerExists()) return false;
        auto* s = BaseInfoSelectController().FindSelectorSetup(stPartner);
        if (!s || !s->Cache) return false;
        s->Cache->RefreshById(id);
        // The window is filtered again only while it shows partners; another active kind is not
        // affected by the change.
        if (auto* w = BaseInfoSelectController().Window(); w && w->GetSelectType() == stPartner) w->RefreshFilter();
        return true;
    };
    hooks.ClearGoodsCache = [] {
        if (!BaseInfoSelectControllerExists()) return;
        if (auto* s = BaseInfoSelectController().FindSelectorSetup(stGoods); s && s->Cache) s->Cache->ClearGoodsCache();
    };
    hooks.RefreshSelector = [](const std::string& table, int64_t deletedId) {
        return BaseInfoSelectControllerExists() && BaseInfoSelectController().TableChanged(table, deletedId);
    };
}

// A positive deletedId takes out that one object, otherwise the whole lookup is refreshed. False
// means that no registered kind uses the table.
bool TqxBaseInfoSelectController::TableChanged(const std::string& table, int64_t deletedId) {
    TqxBaseInfoSelectorSetup* s = FindSelectorSetupByTableName(table);
    if (!s || !s->Cache) return false;
    if (deletedId > 0)
        s->Cache->RemoveItem(deletedId);
    else
        s->Cache->Refresh(true);
    // Only the kind the window currently shows needs its filter applied again; others are filtered
    // when they are next searched.
    if (window_ && window_->Selector() && window_->Selector()->Setup == s) window_->RefreshFilter();
    return true;
}

void TqxBaseInfoSelectController::RegisterSelector(TqxSelectorClassRef cls, TqxBaseInfoType type,
                                                   std::unique_ptr<TqxBaseInfoCache> cache) {
    // Tested before anything is stored, so a refused registration leaves the registry as it was.
    if (setups_.count(cls->Type)) throw Exception("该类型的选择器已经注册！" + EnumName(cls->Type));
    classes_[cls->Type] = cls;
    auto setup = std::make_unique<TqxBaseInfoSelectorSetup>();
    setup->SelectType = cls->Type;
    setup->SelectorClass = cls;
    setup->View = window_ ? window_->View(cls->Type) : nullptr;
    setup->TreeDataSource = FindTreeDataSource(cls->Type);
    setup->SearchDataSet = FindSearchDataSet(cls->Type);
    if (setup->View) setup->View->SetTable(setup->SearchDataSet);
    setup->Cache = cache ? std::move(cache) : std::make_unique<TqxBaseInfoCache>();
    // View and cache share this one table, so rows merged or removed by the cache are the rows the
    // grid shows.
    setup->Cache->DataSet = setup->SearchDataSet;
    setup->Cache->BaseInfoType = type;
    setup->TableName = setup->SearchDataSet ? setup->SearchDataSet->Name() : "";
    setups_[cls->Type] = std::move(setup);
}

TqxBaseInfoSelectorSetup* TqxBaseInfoSelectController::FindSelectorSetup(TqxSelectType type) const {
    auto it = setups_.find(type);
    return it == setups_.end() ? nullptr : it->second.get();
}

// Kinds without a lookup table have an empty name and are passed over, so an empty name finds
// nothing.
TqxBaseInfoSelectorSetup* TqxBaseInfoSelectController::FindSelectorSetupByTableName(const std::string& name) const {
    for (const auto& [t, s] : setups_)
        if (!s->TableName.empty() && text::SameText(s->TableName, name)) return s.get();
    return nullptr;
}

ui::DBGridView* TqxBaseInfoSelectController::FindSelectView(TqxSelectType type) const {
    return window_ ? window_->View(type) : nullptr;
}

// Kinds not listed have no class tree and get null.
data::DataTable* TqxBaseInfoSelectController::FindTreeDataSource(TqxSelectType type) const {
    auto& l = Framework().GetLookupInterface();
    switch (type) {
        case stUser: return l.GetDepartmentLookupTable();
        case stStoreHouse: return l.GetStoreHouseTreeSource();
        case stPartner: return l.GetPartnerTreeSource();
        case stFactory: return l.GetFactoryTreeSource();
        default: return nullptr;
    }
}

// Kinds not listed, goods among them, have no local table: their view stays unbound and their
// cache has no rows to index.
data::DataTable* TqxBaseInfoSelectController::FindSearchDataSet(TqxSelectType type) const {
    auto& l = Framework().GetLookupInterface();
    switch (type) {
        case stUser: return l.GetEmployeeLookupTable();
        case stGoodsType: return l.GetGoodsClassTable();
        case stStoreHouse: return l.GetStoreHouseLookupTable();
        case stAccount: return l.GetAccountLookupTable();
        case stDepartment: return l.GetDepartmentLookupTable();
        case stPOS: return l.GetPosLookupTable();
        case stShop: return l.GetShopLookupTable();
        case stPartner: return l.GetPartnerAccountTable();
        case stBillType: return l.GetBillTypeLookupTable();
        case stMaterialFlowCompany: return l.GetMaterialFlowCompanyLookupTable();
        case stFactory: return l.GetFactoryLookupTable();
        default: return nullptr;
    }
}

// A selector is made once per kind and then reused. Either way the shared window is pointed at it,
// so asking for a selector already changes what the window shows. An unregistered kind gives null.
IqxBaseInfoSelector* TqxBaseInfoSelectController::GetSelector(TqxSelectType type, bool multiSelect) {
    if (auto it = selectors_.find(type); it != selectors_.end()) {
        it->second->SetMultiSelect(multiSelect);
        if (window_) {
            window_->SetSelector(it->second.get());
            window_->SetupUI();
        }
        return it->second.get();
    }
    auto c = classes_.find(type);
    if (c == classes_.end()) return nullptr;
    auto s = c->second->Create(*this);
    s->Setup = FindSelectorSetup(type);
    if (s->Setup && s->Setup->SearchDataSet && s->Setup->SearchDataSet->Active()) s->Setup->SearchDataSet->First();
    // Made only at creation, and only when there is a view to lay out and a name to keep the
    // layout under.
    if (window_ && s->Setup && s->Setup->View && !s->LayoutName().empty())
        s->ColumnController = std::make_unique<TqxGridColumnController>(s->Setup->View, "fmSelect", s->LayoutName());
    // The plain pointer stays valid after the move, since the map takes over the same object.
    TqxBaseInfoSelector* raw = s.get();
    selectors_[type] = std::move(s);
    raw->SetMultiSelect(multiSelect);
    if (window_) {
        window_->SetSelector(raw);
        window_->SetupUI();
    }
    return raw;
}

// Like GetSelector it re-targets the window, but it creates nothing and leaves the multi-select
// mode alone.
TqxBaseInfoSelector* TqxBaseInfoSelectController::GetCreatedSelector(TqxSelectType type) {
    auto it = selectors_.find(type);
    if (it == selectors_.end()) return nullptr;
    if (window_) {
        window_->SetSelector(it->second.get());
        window_->SetupUI();
    }
    return it->second.get();
}

Variant TqxBaseInfoSelectController::GetFieldValueByKey(TqxSelectType type, const Variant& key, const std::string& field) {
    TqxBaseInfoSelectorSetup* s = FindSelectorSetup(type);
    if (!s || !s->Cache || key.IsEmptyOrNull()) return Variant();
    int64_t id = 0;
    // Keys can come from cell texts, so one that is not a number reads as unknown instead of
    // raising an error.
    try {
        id = key.AsInt64();
    } catch (const std::exception&) {
        return Variant();
    }
    return s->Cache->GetFieldValueByKey(id, field);
}

// Builds the indexes from lookup rows already loaded, without asking for a reload.
void TqxBaseInfoSelectController::InitFindCache() {
    for (auto& [t, s] : setups_)
        if (s->Cache) s->Cache->Refresh(false);
}

// Creates the registry on first use, still without kinds; they come with RegisterAllSelectors.
TqxBaseInfoSelectController& BaseInfoSelectController() {
    if (!Instance()) Instance() = std::make_unique<TqxBaseInfoSelectController>();
    return *Instance();
}

bool BaseInfoSelectControllerExists() { return Instance() != nullptr; }

void DestroyBaseInfoSelectController() {
    // Cleared only when it points to this registry, so a controller set from elsewhere stays in
    // use. This has to happen before the reset, or the editors would keep a dangling pointer.
    if (Current() == Instance().get()) Current() = nullptr;
    auto& hooks = BaseInfoCacheHooks();
    hooks.RefreshPartner = nullptr;
    hooks.ClearGoodsCache = nullptr;
    hooks.RefreshSelector = nullptr;
    Instance().reset();
}

}  // namespace qx
