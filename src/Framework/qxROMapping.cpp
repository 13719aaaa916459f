/*
 * Copies data between client objects by property name, keeps named parameters, and gives access to
 * cached lists and editable record tables. Mirror copies, single or in lists, all go through
 * CopyPublished, which pairs properties by their published names. Caches are created from
 * registered factories when first asked for and then kept by their manager. Record models edit a
 * local table and reach the server through an adapter that their factory shares among them.
 */
#include "qxROMapping.h"

#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

void CopyPublished(const TObject& from, TObject& to) {
    for (const PropInfo* p : from.Properties().All()) {
        // Object properties are skipped on either side, so a nested record in the target stays as
        // it was.
        if (!p->get || p->kind == PropKind::Object) continue;
        const PropInfo* q = to.Properties().Find(p->name);
        if (!q || !q->set || !q->writable || q->kind == PropKind::Object) continue;
        q->set(to, p->get(from));
    }
}

const PropTable& TqxROTypes::Table() {
    static const PropTable t;
    return t;
}

void TqxROTypes::Assign(const TqxROTypes& source) {
    if (source.ClassName() != ClassName()) throw EConvertError("不能将" + source.ClassName() + "赋值给" + ClassName());
    CopyPublished(source, *this);
}

// ---- TqxROArray ----

TqxROTypes& TqxROArray::Add() {
    items_.push_back(create_());
    return *items_.back();
}

void TqxROArray::Assign(const TqxROArray& source) {
    // Without this check, clearing the list would destroy the very items about to be copied.
    if (&source == this) return;
    items_.clear();
    // The factory must be replaced before the loop, because Add builds each new item with it.
    create_ = source.create_;
    for (auto& i : source.items_) CopyPublished(*i, Add());
}

// ---- TqxParams ----

TqxParam* TqxParams::FindParam(const std::string& name) {
    for (auto& p : items_)
        if (text::SameText(p.Name, name)) return &p;
    return nullptr;
}

TqxParam& TqxParams::AddParam(const std::string& name, const Variant& value, TqxParamKind) {
    TqxParam* p = FindParam(name);
    // Growing the vector can move its elements, so a reference from an earlier AddParam may dangle
    // after this.
    if (!p) p = &items_.emplace_back();
    // An existing parameter takes the new spelling too: adding "id" and then "ID" leaves one
    // entry, named "ID".
    p->Name = name;
    p->Value = value;
    return *p;
}

TqxParam& TqxParams::ParamByName(const std::string& name) {
    if (TqxParam* p = FindParam(name)) return *p;
    throw EConvertError("参数" + name + "不存在");
}

// ---- local caches ----

void TqxLocalGoodsUnitCache::Refresh() {
    data::RemoteDataAdapter adapter(*Framework().GetROBaseInfoService());
    data::DataTable t("GoodsUnits");
    adapter.Fill(t);
    // Cleared only after Fill returns, so an exception there leaves the old units; a result
    // without "Unit" leaves the list empty.
    units_.clear();
    if (!t.Active() || t.FindField("Unit") < 0) return;
    for (t.First(); !t.Eof(); t.Next()) units_.push_back(t.Value("Unit").AsStringDef(""));
}

void TqxLocalGoodsUnitCache::AddUnit(const std::string& name) {
    for (auto& u : units_)
        if (u == name) return;
    units_.push_back(name);
}

void TqxLocalCacheManager::RegisterCacheClass(const std::string& name, Factory create) {
    classes_.emplace(text::LowerAscii(name), std::move(create));
}

bool TqxLocalCacheManager::FindCacheClass(const std::string& name) const {
    return classes_.count(text::LowerAscii(name)) != 0;
}

TqxLocalCache* TqxLocalCacheManager::FindCache(const std::string& name) const {
    auto it = caches_.find(text::LowerAscii(name));
    return it == caches_.end() ? nullptr : it->second.get();
}

TqxLocalCache* TqxLocalCacheManager::GetCache(const std::string& name) {
    if (TqxLocalCache* c = FindCache(name)) return c;
    auto it = classes_.find(text::LowerAscii(name));
    if (it == classes_.end()) return nullptr;
    auto cache = it->second();
    // The cache is stored only after this succeeds; if it throws, nothing is kept and the next
    // request starts afresh.
    cache->Refresh();
    TqxLocalCache* r = cache.get();
    caches_[it->first] = std::move(cache);
    return r;
}

TqxLocalCacheManager& LocalCacheManager() {
    static TqxLocalCacheManager m = [] {
        TqxLocalCacheManager r;
        r.RegisterCacheClass(TqxLocalGoodsUnitCache::GetCacheName(),
                             [] { return std::make_unique<TqxLocalGoodsUnitCache>(); });
        return r;
    }();
    return m;
}

// ---- user models ----

TqxUserModel::TqxUserModel(std::string name, data::RemoteDataAdapter& adapter)
    : name_(std::move(name)), table_(std::make_unique<data::DataTable>(name_)), adapter_(adapter) {}

TqxUserModel::~TqxUserModel() = default;

void TqxUserModel::Append() {
    table_->Append();
    table_->SetValue("id_", Variant(Framework().GetId()));
}

void TqxUserModel::Edit() { table_->Edit(); }

void TqxUserModel::SetValue(const std::string& field, const Variant& value) { table_->SetValue(field, value); }

void TqxUserModel::Save(bool apply) {
    // A row still being edited is posted first, so that its values are among the changes sent.
    if (table_->InEdit()) table_->Post();
    if (apply) adapter_.ApplyUpdates(*table_);
}

std::unique_ptr<TqxUserModel> TqxUserModelFactory::CreateModel(const std::string& name) {
    // Models hold a reference to this one adapter, so the factory must outlive them.
    if (!adapter_) adapter_ = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROSystemService());
    return std::make_unique<TqxUserModel>(name, *adapter_);
}

TqxUserModelFactory& UserModelFactory() {
    static TqxUserModelFactory f;
    return f;
}

}  // namespace qx
