/*
 * Serves goods data by filling named datasets with conditions or parameters and streaming them
 * back, and saves by reading deltas from a stream and applying them in one transaction. Shop and
 * user come from the caller's session unless an operation takes the shop as an argument. The
 * yes-or-no checks run stored procedures and read a single answer row, while deletion and class
 * changes use direct statements. Most family data hangs on BASEGOODSID, the id shared by the rows
 * of one goods family, so it matters which operations expect that id and which a single row's id.
 */
#include "qxGoodsService_Impl.h"

#include "qxDataTypes.h"
#include "qxFbError.h"
#include "qxFbStatement.h"
#include "qxLibrary_Invk.h"
#include "qxPushMoneyPlanCheck.h"
#include "qxServerServices.h"
#include "qxSessionObjects.h"
#include "qxText.h"

namespace qx {

using data::Condition;

TqxGoodsService::TqxGoodsService() : TqxSuperService("TqxGoodsService") {}

// A dataset without a target table has nothing to write to, so it is refused before the names are
// compared.
bool TqxGoodsService::CanUpdateDataset(const data::DatasetDef& dataset) const {
    // Batches and serial numbers in stock move only with bills.
    return !dataset.targetTable.empty() && !text::SameText(dataset.targetTable, "STOCK_BATCH") &&
           !text::SameText(dataset.targetTable, "SEQUENCESTOCK");
}

// Without a session the shop is 2, whereas the user id falls back to 0 in GetPrePrices and
// GetPreDiscs.
int64_t TqxGoodsService::ShopId() { return SessionObject ? SessionObject->GetShopId() : 2; }

// The pointers are borrowed: the caller's unique_ptrs must stay alive until this returns, which
// they do when the call is part of the return statement.
std::unique_ptr<remoting::Binary> TqxGoodsService::Stream(const std::vector<data::Dataset*>& datasets) {
    return std::make_unique<remoting::Binary>(WriteDataSets(datasets));
}

// A stream with no matching deltas ends here without opening a transaction.
void TqxGoodsService::SaveDeltas(const remoting::Binary* stream, const std::vector<std::string>& names) {
    auto deltas = ReadStreamDeltas(stream, names);
    if (deltas.empty()) return;
    InTransaction([&](fb::Transaction& tr) { ProcessDeltas(tr, deltas); });
}

// ---- one goods family ----

std::unique_ptr<remoting::Binary> TqxGoodsService::GetGoodsInfoById(int64_t AGoodsId, const services::StringArray*) {
    // The id must be the family's base id. GOODS is matched on its own ID_, but units, prices,
    // discounts and barcodes on BASEGOODSID, so another unit's id would find its goods row without
    // the rest.
    const Variant id(AGoodsId), shop(ShopId());
    auto goods = NewDataSet("GOODS");
    goods->Where().Add("ID_", Condition::pcEqual, id);
    // Prices, discounts and commission plans are those of the caller's shop; units, barcodes and
    // quality reports are read without a shop condition.
    auto prices = NewDataSet("GOODSPRICES");
    prices->Where().Add("B.BASEGOODSID", Condition::pcEqual, id);
    prices->Where().Add("A.SHOPID", Condition::pcEqual, shop);
    auto discs = NewDataSet("GOODSDISCS");
    discs->Where().Add("A.SHOPID", Condition::pcEqual, shop);
    discs->Where().Add("B.BASEGOODSID", Condition::pcEqual, id);
    auto units = NewDataSet("GOODSUNITS");
    units->Where().Add("BASEGOODSID", Condition::pcEqual, id);
    auto plans = NewDataSet("GOODSPUSHMONEYPLAN");
    plans->Where().Add("A.GOODSID", Condition::pcEqual, id);
    plans->Where().Add("B.SHOPID", Condition::pcEqual, shop);
    auto barcodes = NewDataSet("GOODSBARCODES");
    barcodes->Where().Add("B.BASEGOODSID", Condition::pcEqual, id);
    auto reports = NewDataSet("QSREPORT");
    reports->Where().Add("GOODSID", Condition::pcEqual, id);
    return Stream({goods.get(), prices.get(), discs.get(), units.get(), plans.get(), barcodes.get(), reports.get()});
}

void TqxGoodsService::SaveGoodsInfo(int64_t AGoodsId, const remoting::Binary* ADeltas) {
    // Goods and units are listed ahead of the prices, discounts and barcodes that go with them,
    // and the deltas are applied in this order.
    auto deltas = ReadStreamDeltas(ADeltas, {"Goods", "GoodsUnits", "GoodsPrices", "GoodsDiscs", "GoodsPushMoneyPlan",
                                       "GoodsBarCodes", "QSReport"});
    InTransaction([&](fb::Transaction& tr) {
        ProcessDeltas(tr, deltas);
        // Checked after the deltas are applied and through the same transaction, so it sees the
        // new plans and prices. An empty text means accepted; otherwise the throw leaves the
        // transaction body, so the refusal covers the whole save and not just the plans.
        const std::string refusal = ValidatePushMoneyPlan(tr, 0, AGoodsId, 0);
        if (!refusal.empty()) throw Exception(refusal);
    });
}

void TqxGoodsService::DeleteGoods(int64_t AGoodsId) {
    // Asked before any database work, so a goods open in an editing session is refused with a
    // clear message.
    if (SessionObjectList().GetSessionObject(bitGoods, AGoodsId)) throw Exception("此商品正在被编辑，不能删除！");
    try {
        InTransaction([&](fb::Transaction& tr) {
            // Deletes by base id, so all units of the family go together. An id that matches no
            // family deletes nothing and raises no error.
            fb::Statement st(tr, "delete from goods where basegoodsid = :ID");
            st.Set("ID", Variant(AGoodsId));
            st.Execute();
        });
    } catch (const fb::FbError& e) {
        // Database refusals reach the user as readable text; other exceptions pass through
        // unchanged.
        throw Exception(e.UserMessage());
    }
}

void TqxGoodsService::ChangeGoodsClass(const std::string& AGoodsIdList, int64_t ANewClassId) {
    // The list is stored under its own key before the try block: if storing fails there is no key
    // to clean up.
    const int64_t key = InsertIdList(AGoodsIdList);
    try {
        InTransaction([&](fb::Transaction& tr) {
            // The tildes on both sides make whole ids match: "~12~15~" contains "~12~" but not
            // "~1~" or "~5~". Matching on basegoodsid moves all rows of a family to the class
            // together.
            fb::Statement st(tr,
                             "update goods g set g.goodsclass_id = :CLASSID where exists (select 1 from SELECTEDIDS s "
                             "where s.sessionid = :KEY and s.idtext containing '~' || cast(g.basegoodsid as "
                             "varchar(20)) || '~')");
            st.Set("CLASSID", Variant(ANewClassId));
            st.Set("KEY", Variant(key));
            st.Execute();
            // Removing the list in the same transaction as the update makes both take effect
            // together.
            fb::Statement del(tr, "delete from selectedids where sessionid = :KEY");
            del.Set("KEY", Variant(key));
            del.Execute();
        });
    } catch (...) {
        // The list goes also when the update failed.
        DeleteSeletedIds(key);
        throw;
    }
}

// ---- checks ----

bool TqxGoodsService::CanChange(data::Dataset& ds, std::string& message) {
    auto t = CreateCDS(ds);
    // No answer row means no, and message keeps whatever the caller had in it.
    if (t->IsEmpty()) return false;
    t->First();
    message = t->Value("AMESSAGE").AsStringDef("");
    // A null answer becomes 0 and so also means no.
    return t->Value("ACANCHANGE").AsInt64Def(0) == 1;
}

bool TqxGoodsService::CanChangeSequenceFlag(int64_t AGoodsId, bool ANewCan, std::string& AMessage) {
    auto ds = NewDataSet("P_CANCHANGE_SEQUENCEMANAGE");
    ds->SetParam("AGOODSID", Variant(AGoodsId));
    ds->SetParam("ANEWMANAGE", Variant(ANewCan ? 1 : 0));
    return CanChange(*ds, AMessage);
}

bool TqxGoodsService::CanChangeCostEcc(int64_t AGoodsId, std::string& AMessage) {
    auto ds = NewDataSet("P_CANCHANGE_COSTECC");
    ds->SetParam("AGOODSID", Variant(AGoodsId));
    return CanChange(*ds, AMessage);
}

bool TqxGoodsService::IsGoodsUsed(int64_t AGoodsId) {
    // Looks for bill lines with exactly this goods id. Lines on other units of the family don't
    // count, while GetGoodsUsedInfo takes the base id.
    return QueryValue("select count(1) as cnt from billdetail where goods_id = :ID", {{"ID", Variant(AGoodsId)}})
               .AsInt64Def(0) > 0;
}

std::unique_ptr<remoting::Binary> TqxGoodsService::GetGoodsUsedInfo(int64_t ABaseGoodsId) {
    auto ds = NewDataSet("GOODSUSEDINFO");
    ds->SetParam("ABASEGOODSID", Variant(ABaseGoodsId));
    return Stream({ds.get()});
}

// ---- prices and barcodes ----

std::unique_ptr<remoting::Binary> TqxGoodsService::GetPrePrices(int64_t AGoodsId) {
    auto ds = NewDataSet("P_GETPREPRICES");
    ds->SetParam("AGOODSID", Variant(AGoodsId));
    ds->SetParam("AUSERID", Variant(SessionObject ? SessionObject->UserId : int64_t(0)));
    ds->SetParam("ASHOPID", Variant(ShopId()));
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxGoodsService::GetPreDiscs(int64_t AGoodsId) {
    auto ds = NewDataSet("P_GETPREDISCS");
    ds->SetParam("AGOODSID", Variant(AGoodsId));
    ds->SetParam("AUSERID", Variant(SessionObject ? SessionObject->UserId : int64_t(0)));
    ds->SetParam("ASHOPID", Variant(ShopId()));
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxGoodsService::GetAllGoodsPrices() {
    auto ds = NewDataSet("GOODSALLPRICES");
    ds->Where().Add("SHOPID", Condition::pcEqual, Variant(ShopId()));
    return Stream({ds.get()});
}

void TqxGoodsService::SaveAdjustedPrices(const remoting::Binary* ABinary) { SaveDeltas(ABinary, {"GoodsPrices"}); }

// The stream must name its delta GoodsAllBarCodes; the GoodsBarCodes delta belongs to
// SaveGoodsInfo.
void TqxGoodsService::SaveGoodsBarCodes(const remoting::Binary* ABinary) { SaveDeltas(ABinary, {"GoodsAllBarCodes"}); }

std::unique_ptr<remoting::Binary> TqxGoodsService::GetGoodsPriceInfo(int64_t AGoodsid, int64_t AShopId) {
    auto ds = NewDataSet("PRICEANDDISCOUNTDICT");
    ds->Where().Add("GOODSID", Condition::pcEqual, Variant(AGoodsid));
    // Uses the shop passed in, not the session's, so prices of another shop can be asked for.
    ds->Where().Add("SHOPID", Condition::pcEqual, Variant(AShopId));
    ds->Where().SetOrderBy("KIND, ITEMID");
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxGoodsService::GetGoodsPhoto(int64_t AGoodsId) {
    auto ds = NewDataSet("GOODSPHOTO");
    ds->Where().Add("GOODSID", Condition::pcEqual, Variant(AGoodsId));
    return Stream({ds.get()});
}

// ---- batches and serial numbers ----

std::unique_ptr<remoting::Binary> TqxGoodsService::GetGoodsBatch(int64_t AGoodsId, int64_t AStorehouseId,
                                                                 bool AIncludeZeroQty) {
    auto ds = NewDataSet("STOCK_BATCH");
    ds->Where().Add("GOODSID", Condition::pcEqual, Variant(AGoodsId));
    // A storehouse id of 0 or less means all storehouses. GetGoodsBatchInfos has no such case and
    // matches the id as given.
    if (AStorehouseId > 0) ds->Where().Add("STOREHOUSE_ID", Condition::pcEqual, Variant(AStorehouseId));
    // Compares with more than 0, so negative stock is left out along with zero.
    if (!AIncludeZeroQty) ds->Where().Add("QTY", Condition::pcMajor, Variant(0.0));
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxGoodsService::GetGoodsBatchForSelect(int64_t AGoodsId, int64_t AStorehouseId,
                                                                          TDateTime ADate) {
    auto ds = NewDataSet("P_BATCHSELECTOR");
    ds->SetParam("AGOODSID", Variant(AGoodsId));
    ds->SetParam("ASTOREHOUSEID", Variant(AStorehouseId));
    ds->SetParam("ADATE", Variant(ADate));
    return Stream({ds.get()});
}

void TqxGoodsService::GetGoodsBatchInfos(int64_t AGoodsId, int64_t AStorehouseId, std::string& ABatchCodeList,
                                         std::string& AAreaList, std::string& AMadeDateList) {
    // A column name can't be bound as a parameter, so it is joined into the text; callers must
    // pass fixed names, as the three calls below do.
    auto list = [&](const char* column) {
        fb::Statement st(GetConnection().Transaction(), std::string("select distinct ") + column +
                                                            " from stock_batch where goodsid = :GOODS and "
                                                            "storehouse_id = :STORE");
        st.Set("GOODS", Variant(AGoodsId));
        st.Set("STORE", Variant(AStorehouseId));
        st.Execute();
        std::string out;
        for (bool first = true; st.Fetch(); first = false) {
            // The separator is written before the null test, so a null leaves an empty item: A,
            // null, B gives "A;;B". The first flag is needed because out may still be empty after
            // a null first row: null, A gives ";A".
            if (!first) out += ";";
            if (st.IsNull(0)) continue;
            const Variant v = st.Get(0);
            out += v.Type() == VarType::DateTime ? data::FormatDateText(v.AsDateTime()) : v.AsString();
        }
        st.Close();
        return out;
    };
    // Each list is made distinct by its own query, so the items at one position in the three lists
    // don't belong to the same batch.
    AAreaList = list("AREA");
    ABatchCodeList = list("BATCH_CODE");
    AMadeDateList = list("MADE_DATE");
}

std::unique_ptr<services::GoodsInfo> TqxGoodsService::GetGoodsInfoBySeqCode(int64_t AGoodsId, const std::string& ASeqCode) {
    auto seq = NewDataSet("SEQUENCESTOCK");
    seq->Where().Add("GOODSID", Condition::pcEqual, Variant(AGoodsId));
    seq->Where().Add("SEQUENCECODE", Condition::pcEqual, Variant(ASeqCode));
    auto s = CreateCDS(*seq);
    // A serial number not in stock, or one held by another goods, gives nullptr, and so does a
    // missing goods row further down. Callers must test the result.
    if (s->IsEmpty()) return nullptr;
    s->First();
    auto goods = NewDataSet("GOODS");
    goods->Where().Add("ID_", Condition::pcEqual, s->Value("GOODSID"));
    auto g = CreateCDS(*goods);
    if (g->IsEmpty()) return nullptr;
    g->First();
    auto r = std::make_unique<services::GoodsInfo>();
    r->id = g->Value("ID_").AsInt64Def(0);
    r->code = g->Value("CODE_").AsStringDef("");
    r->name = g->Value("NAME_").AsStringDef("");
    r->barcode = g->Value("BARCODE").AsStringDef("");
    r->unitname = g->Value("UNIT").AsStringDef("");
    r->Special = g->Value("SPECIAL").AsStringDef("");
    r->BaseGoodsId = g->Value("BASEGOODSID").AsInt64Def(0);
    // A null RATE arrives as 0, not 1, which matters to code that divides by it.
    r->UnitRate = g->Value("RATE").AsDoubleDef(0);
    r->SequenceManage = g->Value("SEQUENCEMANAGE").AsInt64Def(0) == 1;
    r->CostEcc = static_cast<int32_t>(g->Value("COSTECC").AsInt64Def(0));
    r->GuaranteeDays = static_cast<int32_t>(g->Value("GUARANTEEDAYS").AsInt64Def(0));
    // The batch comes from the serial number's stock row, unlike the fields above, which come from
    // the goods row; 0 stands for no batch.
    r->BatchId = s->Value("BATCH_ID").AsInt64Def(0);
    return r;
}

}  // namespace qx

// Rights are declared before the registration is returned. The factory makes a new instance on
// each call, and the same service name must be used for rights, registration and contract
// operations.
QX_REGISTER_SERVICE(qx::soGoodsService, "qxGoodsService", [] {
    qx::DeclareGoodsServiceRights();
    return qx::SuperServiceRegistration(
        "qxGoodsService", [] { return std::make_unique<qx::TqxGoodsService>(); },
        qx::services::TqxGoodsService_Invoker::Get(), qx::ContractOperations("qxGoodsService"));
});
