#include "qxROMapping.h"

#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

void CopyPublished(const TObject& from, TObject& to) {
    for (const PropInfo* p : from.Properties().All()) {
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

const PropTable& TqxEntity::Table() {
    static const PropTable t = PropBuilder<TqxEntity>(&TqxROTypes::Table())
                                   .Field("id", &TqxEntity::id)
                                   .Field("code", &TqxEntity::code)
                                   .Field("name", &TqxEntity::name)
                                   .Field("createtime", &TqxEntity::createtime)
                                   .Field("modifytime", &TqxEntity::modifytime)
                                   .Build();
    return t;
}

const PropTable& TqxSysUser::Table() {
    static const PropTable t = PropBuilder<TqxSysUser>(&TqxEntity::Table())
                                   .Field("Password", &TqxSysUser::Password)
                                   .Field("IsValid", &TqxSysUser::IsValid)
                                   .Build();
    return t;
}

const PropTable& TqxLoginResult::Table() {
    static const PropTable t = PropBuilder<TqxLoginResult>(&TqxROTypes::Table())
                                   .Field("Successful", &TqxLoginResult::Successful)
                                   .Field("ErrorMessage", &TqxLoginResult::ErrorMessage)
                                   .Build();
    return t;
}

const PropTable& TqxGoodsBaseInfo::Table() {
    using C = TqxGoodsBaseInfo;
    static const PropTable t = PropBuilder<C>(&TqxEntity::Table())
                                   .Field("Special", &C::Special)
                                   .Field("unitname", &C::unitname)
                                   .Field("barcode", &C::barcode)
                                   .Field("BaseGoodsId", &C::BaseGoodsId)
                                   .Field("ExpProperty1", &C::ExpProperty1)
                                   .Field("ExpProperty2", &C::ExpProperty2)
                                   .Field("ExpProperty3", &C::ExpProperty3)
                                   .Field("ExpProperty4", &C::ExpProperty4)
                                   .Field("MinPrice", &C::MinPrice)
                                   .Field("SequenceManage", &C::SequenceManage)
                                   .Field("CostEcc", &C::CostEcc)
                                   .Field("HelpUnit", &C::HelpUnit)
                                   .Field("HelpRate", &C::HelpRate)
                                   .Field("GuaranteeDays", &C::GuaranteeDays)
                                   .Build();
    return t;
}

const PropTable& TqxGoodsInfo::Table() {
    using C = TqxGoodsInfo;
    static const PropTable t = PropBuilder<C>(&TqxGoodsBaseInfo::Table())
                                   .Field("BaseBarCode", &C::BaseBarCode)
                                   .Field("BaseUnitName", &C::BaseUnitName)
                                   .Field("GoodsClassId", &C::GoodsClassId)
                                   .Field("GoodsClassName", &C::GoodsClassName)
                                   .Field("MemberPrice", &C::MemberPrice)
                                   .Field("PreDiscount", &C::PreDiscount)
                                   .Field("PrePrice", &C::PrePrice)
                                   .Field("PromotionDiscount", &C::PromotionDiscount)
                                   .Field("PromotionPrice", &C::PromotionPrice)
                                   .Field("RecentCostPrice", &C::RecentCostPrice)
                                   .Field("RetailPrice", &C::RetailPrice)
                                   .Field("SalePrice", &C::SalePrice)
                                   .Field("SelectedPreDiscountId", &C::SelectedPreDiscountId)
                                   .Field("SelectedPrePriceId", &C::SelectedPrePriceId)
                                   .Field("StockPrice", &C::StockPrice)
                                   .Field("StockQty", &C::StockQty)
                                   .Field("TrackedDiscount", &C::TrackedDiscount)
                                   .Field("TrackedPrice", &C::TrackedPrice)
                                   .Field("UnitRate", &C::UnitRate)
                                   .Field("MULTIUNITDESCRIPT", &C::MULTIUNITDESCRIPT)
                                   .Field("MULTIUNITQTY", &C::MULTIUNITQTY)
                                   .Field("StockHelpQty", &C::StockHelpQty)
                                   .Field("BatchId", &C::BatchId)
                                   .Field("ProductArea", &C::ProductArea)
                                   .Field("FactoryId", &C::FactoryId)
                                   .Build();
    return t;
}

const PropTable& TqxBillPostInfo::Table() {
    using C = TqxBillPostInfo;
    static const PropTable t = PropBuilder<C>(&TqxROTypes::Table())
                                   .Field("BillDate", &C::BillDate)
                                   .Field("BillId", &C::BillId)
                                   .Field("BillTypeId", &C::BillTypeId)
                                   .Field("IgnorOverCredit", &C::IgnorOverCredit)
                                   .Field("IsRedWord", &C::IsRedWord)
                                   .Field("NewBillNumberAfterPost", &C::NewBillNumberAfterPost)
                                   .Field("PeromidBeginDate", &C::PeromidBeginDate)
                                   .Field("RedWordBillId", &C::RedWordBillId)
                                   .Field("ShopId", &C::ShopId)
                                   .Field("UserId", &C::UserId)
                                   .Build();
    return t;
}

const PropTable& TqxAuditedError::Table() {
    using C = TqxAuditedError;
    static const PropTable t = PropBuilder<C>(&TqxROTypes::Table())
                                   .Field("ErrorText", &C::ErrorText)
                                   .Field("Data", &C::Data)
                                   .Field("Param1", &C::Param1)
                                   .Build();
    return t;
}

const PropTable& TqxBillInfo::Table() {
    using C = TqxBillInfo;
    static const PropTable t = PropBuilder<C>(&TqxROTypes::Table())
                                   .Field("BillCode", &C::BillCode)
                                   .Field("BillDate", &C::BillDate)
                                   .Field("BillId", &C::BillId)
                                   .Field("BillMakerId", &C::BillMakerId)
                                   .Field("BillMakerName", &C::BillMakerName)
                                   .Field("BillTypeCode", &C::BillTypeCode)
                                   .Field("BillTypeId", &C::BillTypeId)
                                   .Field("BillTypeName", &C::BillTypeName)
                                   .Field("CurMoney", &C::CurMoney)
                                   .Field("LeftMoney", &C::LeftMoney)
                                   .Field("TaxMoney", &C::TaxMoney)
                                   .Field("TotalMoney", &C::TotalMoney)
                                   .Field("PosId", &C::PosId)
                                   .Field("OperatorId", &C::OperatorId)
                                   .Field("PartnerId", &C::PartnerId)
                                   .Field("CardId", &C::CardId)
                                   .Build();
    return t;
}

const PropTable& TqxGoodsStockInfo::Table() {
    using C = TqxGoodsStockInfo;
    static const PropTable t = PropBuilder<C>(&TqxROTypes::Table())
                                   .Field("CostPrice", &C::CostPrice)
                                   .Field("Qty", &C::Qty)
                                   .Field("CostSum", &C::CostSum)
                                   .Field("HelpQty", &C::HelpQty)
                                   .Build();
    return t;
}

const PropTable& TqxMultiUnitInfo::Table() {
    using C = TqxMultiUnitInfo;
    static const PropTable t = PropBuilder<C>(&TqxROTypes::Table())
                                   .Field("MultiUnitDescript", &C::MultiUnitDescript)
                                   .Field("MultiUnitQty", &C::MultiUnitQty)
                                   .Build();
    return t;
}

const PropTable& TqxServerVersionInfo::Table() {
    using C = TqxServerVersionInfo;
    static const PropTable t = PropBuilder<C>(&TqxROTypes::Table())
                                   .Field("AppType", &C::AppType)
                                   .Field("SeriesType", &C::SeriesType)
                                   .Field("Version", &C::Version)
                                   .Field("ProfileVersion", &C::ProfileVersion)
                                   .Field("CustomizeVersion", &C::CustomizeVersion)
                                   .Field("ProfileSeriesType", &C::ProfileSeriesType)
                                   .Build();
    return t;
}

const PropTable& TqxBillPrintedInfo::Table() {
    using C = TqxBillPrintedInfo;
    static const PropTable t = PropBuilder<C>(&TqxROTypes::Table())
                                   .Field("LastPrintDate", &C::LastPrintDate)
                                   .Field("LastOperatorName", &C::LastOperatorName)
                                   .Field("PrintCount", &C::PrintCount)
                                   .Build();
    return t;
}

// ---- TqxROArray ----

TqxROTypes& TqxROArray::Add() {
    items_.push_back(create_());
    return *items_.back();
}

void TqxROArray::Assign(const TqxROArray& source) {
    if (&source == this) return;
    items_.clear();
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
    if (!p) p = &items_.emplace_back();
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
    if (table_->InEdit()) table_->Post();
    if (apply) adapter_.ApplyUpdates(*table_);
}

std::unique_ptr<TqxUserModel> TqxUserModelFactory::CreateModel(const std::string& name) {
    if (!adapter_) adapter_ = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROSystemService());
    return std::make_unique<TqxUserModel>(name, *adapter_);
}

TqxUserModelFactory& UserModelFactory() {
    static TqxUserModelFactory f;
    return f;
}

}  // namespace qx
