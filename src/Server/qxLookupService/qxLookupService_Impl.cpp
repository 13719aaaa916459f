/*
 * Answers lookup requests by creating a dataset by its schema name, setting parameters or
 * conditions on it and writing the rows into one binary stream. The four goods searches differ
 * just in the arguments they hand to Selector, while the named lists go through Lookup, which adds
 * the session's shop and user. Without a session the code falls back to shop 2 and user 0. The
 * registration at the end ties the class to its service name, invoker and rights.
 */
#include "qxLookupService_Impl.h"

#include "qxFormat.h"
#include "qxLibrary_Invk.h"
#include "qxServerServices.h"
#include "qxText.h"

namespace qx {

using data::Condition;

namespace {

// Code points of a UTF-8 text.
size_t Characters(const std::string& s) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so each character counts
    // once by its first byte: "查询" has six bytes and gives 2. The text is not checked for being
    // valid UTF-8.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

TqxLookupService::TqxLookupService() : TqxSuperService("TqxLookupService") {}

// ---- goods selector ----

std::unique_ptr<remoting::Binary> TqxLookupService::Selector(int64_t classId, int64_t storeHouseId, bool barCodeFirst,
                                                             bool onlyBase, const std::string& text,
                                                             int64_t angencyPartnerId, int32_t angencyType) {
    // The limit equals the length of 100 declared for QUERYSTR in the schema. It is counted in
    // characters, because by bytes a Chinese text, at three bytes a character, would be refused
    // after 33. Exactly 100 passes; 101 throws before a dataset is made.
    if (Characters(text) > 100) throw Exception("查询内容不能超过100个字符！");
    auto ds = NewDataSet("P_GOODSSELECTOR");
    ds->SetParam("CLASSID", Variant(classId));
    ds->SetParam("STOREHOUSEID", Variant(storeHouseId));
    // The flags are declared as SmallInt in the schema, so the booleans go in as 1 or 0.
    ds->SetParam("ISBARCODEFIRST", Variant(barCodeFirst ? 1 : 0));
    ds->SetParam("ONLYBASEGOODS", Variant(onlyBase ? 1 : 0));
    ds->SetParam("QUERYSTR", Variant(text));
    ds->SetParam("ANGENCYPARTNERID", Variant(angencyPartnerId));
    ds->SetParam("ANGENCYTYPE", Variant(angencyType));
    return std::make_unique<remoting::Binary>(WriteDataSets({ds.get()}));
}

// The class id has 32 bits here and 64 in GetBaseGoodsByClassId; Selector takes the wider type, so
// nothing is lost on the way.
std::unique_ptr<remoting::Binary> TqxLookupService::GetGoodsByClassId(int32_t AClassId, int64_t AStoreHouseId,
                                                                      int64_t AAngencyPartnerId, int32_t AAngencyType) {
    return Selector(AClassId, AStoreHouseId, false, false, "", AAngencyPartnerId, AAngencyType);
}

std::unique_ptr<remoting::Binary> TqxLookupService::GetBaseGoodsByClassId(int64_t AClassId, int64_t AStoreHouseId,
                                                                          int64_t AAngencyPartnerId,
                                                                          int32_t AAngencyType) {
    return Selector(AClassId, AStoreHouseId, false, true, "", AAngencyPartnerId, AAngencyType);
}

std::unique_ptr<remoting::Binary> TqxLookupService::GetGoodsByName(const std::string& AGoodsName, bool AIsBarCodeFirst,
                                                                   int64_t AStoreHouseId, int64_t AAngencyPartnerId,
                                                                   int32_t AAngencyType) {
    // A search by name has no class to pass on and hands 0 as CLASSID.
    return Selector(0, AStoreHouseId, AIsBarCodeFirst, false, AGoodsName, AAngencyPartnerId, AAngencyType);
}

std::unique_ptr<remoting::Binary> TqxLookupService::GetBaseGoodsByName(const std::string& AGoodsName,
                                                                       bool AIsBarCodeFirst, int64_t AStoreHouseId,
                                                                       int64_t AAngencyPartnerId,
                                                                       int32_t AAngencyType) {
    return Selector(0, AStoreHouseId, AIsBarCodeFirst, true, AGoodsName, AAngencyPartnerId, AAngencyType);
}

// ---- lookup lists ----

std::unique_ptr<data::Dataset> TqxLookupService::Lookup(const std::string& name) {
    auto ds = NewDataSet(text::Trim(name));
    const std::string& n = ds->Name();
    // These two lists join a balance per shop. Without a session the shop is 2, the same value the
    // schema gives ASHOPID as its default.
    if (text::SameText(n, "PARTNER") || text::SameText(n, "MaterialFlowCompany"))
        ds->SetParam("ASHOPID", Variant(SessionObject ? SessionObject->GetShopId() : int64_t(2)));
    const int64_t user = SessionObject ? SessionObject->UserId : 0;
    // For user 0, which is also the value without a session, AUSERID keeps its default 0, and the
    // query then lists every kind. Another user gets the kinds that have a permit row for him.
    if (user != 0 && (text::SameText(n, "PRICENAMES") || text::SameText(n, "DISCNAMES")))
        ds->SetParam("AUSERID", Variant(user));
    return ds;
}

// The lists are written one after another into a single stream, in the order of the names asked
// for. A null name array counts as empty and gives a stream without lists. The second array is not
// used.
std::unique_ptr<remoting::Binary> TqxLookupService::GetLookups(const services::StringArray* ADataSetNames,
                                                               const services::StringArray*) {
    data::DataStreamWriter w;
    const int count = ADataSetNames ? ADataSetNames->Count() : 0;
    for (int i = 0; i < count; ++i) {
        // This stands outside the try, so an exception from Lookup reaches the caller with its own
        // message and not as a bare list name.
        auto ds = Lookup(ADataSetNames->GetItems(i));
        try {
            ds->WriteTo(GetConnection().Transaction(), w);
        } catch (const std::exception& e) {
            // The client learns which list failed; the cause goes to the log.
            LogIt("GetLookups " + ds->Name() + ": " + e.what());
            // One failing list ends the whole request: the lists already written to the stream are
            // dropped with it.
            throw Exception(ds->Name());
        }
    }
    return std::make_unique<remoting::Binary>(w.Finish());
}

std::unique_ptr<remoting::Binary> TqxLookupService::GetLookupByLogicalName(const std::string& ALogicalName) {
    auto ds = Lookup(ALogicalName);
    return std::make_unique<remoting::Binary>(WriteDataSets({ds.get()}));
}

std::unique_ptr<remoting::Binary> TqxLookupService::GetLookupIncremental(const std::string& ALogicalName,
                                                                         TDateTime ALastUpdateTime) {
    auto ds = NewDataSet(text::Trim(ALogicalName));
    // The shop parameter may be spelt in any of four ways; the first one the dataset has is set
    // and the search stops. A dataset with none of them is read without a shop.
    for (const char* shop : {"AShopId", "AShop_Id", "ShopId", "Shop_Id"})
        if (ds->HasParam(shop)) {
            ds->SetParam(shop, Variant(SessionObject ? SessionObject->GetShopId() : int64_t(2)));
            break;
        }
    // A dataset without an MD_ field cannot be narrowed by time and comes back whole. The
    // comparison includes the given time, so a row changed at that very moment is sent again
    // rather than missed.
    if (ds->Def().FieldIndex("MD_") >= 0) ds->Where().Add("MD_", Condition::pcMajorOrEqual, Variant(ALastUpdateTime));
    return std::make_unique<remoting::Binary>(WriteDataSets({ds.get()}));
}

// ---- partners ----

std::unique_ptr<remoting::Binary> TqxLookupService::GetPartnerById(int64_t APartnerId) {
    auto ds = NewDataSet("PARTNER");
    ds->Where().Add("A.ID_", Condition::pcEqual, Variant(APartnerId));
    return std::make_unique<remoting::Binary>(WriteDataSets({ds.get()}));
}

std::unique_ptr<remoting::Binary> TqxLookupService::GetPartnerIncremental(TDateTime ALastUpdateTime) {
    auto ds = NewDataSet("PARTNER");
    // Own row or financial row changed at or after the time; the time is bound.
    std::string t = FormatDateTime("yyyy-mm-dd hh:nn:ss", ALastUpdateTime);
    // The two tests are alternatives, so they go in as one text; separate conditions would both
    // have to hold. For a time T the text reads MD_ >= 'T' OR FINMD_ >= 'T'. FINMD_ is null for a
    // partner without a financial row in the shop, and then MD_ alone decides.
    std::string condition = "MD_ >= '";
    condition.append(t).append("' OR FINMD_ >= '").append(t).append("'");
    ds->Where().AddText(condition);
    return std::make_unique<remoting::Binary>(WriteDataSets({ds.get()}));
}

}  // namespace qx

QX_REGISTER_SERVICE(qx::soLookupService, "qxLookupService", [] {
    // The rights are declared before the registration is handed back, so they are in place by the
    // time the caller receives the service.
    qx::DeclareLookupServiceRights();
    return qx::SuperServiceRegistration(
        "qxLookupService", [] { return std::make_unique<qx::TqxLookupService>(); },
        qx::services::TqxLookupService_Invoker::Get(), qx::ContractOperations("qxLookupService"));
});
