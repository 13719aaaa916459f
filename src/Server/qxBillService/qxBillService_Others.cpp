// The bill service's look-ups (summaries, print data, references, navigation,
// goods, repair and consignment data, price protection) and the
// bills it builds from other bills inside the database. Client values reach
// SQL only as bound parameters. A build locks its source row before it looks
// for a bill already built, so two calls for one source build one bill.
#include <climits>
#include <cmath>

#include "qxBillService_Impl.h"
#include "qxConflictRetry.h"
#include "qxExact.h"
#include "qxFbStatement.h"
#include "qxText.h"

namespace qx {

namespace {

using data::Condition;

// Text handed to RunWithConflictRetry by the builders and the score change below. Each of them
// passes its work as a lambda that may run more than once, so a lambda sets every captured result
// again at its start instead of relying on an earlier attempt.
const char* const kBuildBusy = "其它用户正在处理同一单据，请稍后再试！";

// The first column of the first row, Null when there is none.
Variant FirstValue(fb::Transaction& tr, const std::string& sql, const Variant& a = {}, const Variant& b = {}) {
    // The SQL names its parameters A and B; a caller that needs fewer leaves the rest at their
    // defaults.
    fb::Statement st(tr, sql);
    // An argument left out is an empty Variant and its parameter is not set, because the statement
    // then has no such name. A query with one value must therefore use :A, not :B.
    if (!a.IsEmpty()) st.Set("A", a);
    if (!b.IsEmpty()) st.Set("B", b);
    st.Execute();
    // The value is taken before the statement is closed. "No row" and "a row holding null" both
    // come back as Null, so callers pick their own fallback with AsInt64Def, AsStringDef or
    // IsEmptyOrNull.
    Variant v = st.Fetch() ? st.Get(0) : Variant::Null();
    st.Close();
    return v;
}

// The datasets arrive with their conditions and parameters set but not opened by the callers here;
// WriteDataSets turns them into one stream. They are locals of the caller, passed by pointer, so
// they must outlive this call.
std::unique_ptr<remoting::Binary> Stream(TqxSuperService& s, std::vector<data::Dataset*> sets) {
    return std::make_unique<remoting::Binary>(s.WriteDataSets(sets));
}

// One dataset of the schema with one equality condition, as a stream.
std::unique_ptr<remoting::Binary> StreamWhere(TqxSuperService& s, const char* dataset, const char* column,
                                              const Variant& value) {
    // Dataset and column names are literals of the callers in this file; only the value can come
    // from a client, and it travels as the condition's value, not as SQL text.
    data::Dataset ds(BillServiceSchema().Dataset(dataset));
    ds.Where().Add(column, Condition::pcEqual, value);
    return Stream(s, {&ds});
}

// An id of the 32-bit summary record; a larger one is refused, never cut.
int32_t SummaryId(const Variant& v, const char* what) {
    // Null counts as 0 and passes. 2147483647 is the largest id accepted; 2147483648 throws, where
    // a plain cast would wrap to a negative number and point at the wrong record.
    const int64_t id = v.AsInt64Def(0);
    if (id > INT32_MAX || id < INT32_MIN)
        throw Exception(std::string(what) + std::to_string(id) + "超出了单据信息记录能容纳的范围（2147483647），不能读取单据信息！");
    return static_cast<int32_t>(id);
}

// Writes the code in the transaction that built the bill, so bill and code are committed or rolled
// back together. The row must already exist: an update of a missing id changes nothing and raises
// no error.
void SetCode(fb::Transaction& tr, int64_t billId, const std::string& code) {
    fb::Statement st(tr, "UPDATE BILL SET CODE_ = :CODE WHERE ID_ = :ID");
    st.Set("CODE", Variant(code));
    st.Set("ID", Variant(billId));
    st.Execute();
}

// Locks a row for the rest of the transaction; false when it is missing.
bool LockRow(fb::Transaction& tr, const char* table, int64_t id) {
    // The table name is joined into the text because SQL cannot bind identifiers; callers pass
    // only the literals "BILL" and "BILLDETAIL". The id is bound.
    fb::Statement st(tr, std::string("SELECT ID_ FROM ") + table + " WHERE ID_ = :ID WITH LOCK");
    st.Set("ID", Variant(id));
    st.Execute();
    // Firebird locks a row of a WITH LOCK query when it is fetched, so this fetch takes the lock
    // and is needed even by callers that ignore the result. Closing the statement does not release
    // it; the end of the transaction does.
    const bool found = st.Fetch();
    st.Close();
    return found;
}

// A live bill of the type built for a repair-in line (its red-word copy is no such bill).
int64_t BuiltRepairBill(fb::Transaction& tr, int64_t typeId, int64_t repairInBill, int64_t line) {
    // REFBILL_ID holds the repair-in bill and REFORDERBILL_ID the id of its line, so each line can
    // have its own bill of a type. Status 2, a red-worded bill, is left out, and a non-zero
    // SPECIAL_ID marks the red-word copy; after red-wording, a new bill can thus be built for the
    // line.
    fb::Statement st(tr,
                     "SELECT ID_ FROM BILL WHERE BILLSTATUS IN (0, 1) AND BILLTYPE_ID = :T AND REFBILL_ID = :B "
                     "AND REFORDERBILL_ID = :L AND COALESCE(SPECIAL_ID, 0) = 0");
    st.Set("T", Variant(typeId));
    st.Set("B", Variant(repairInBill));
    st.Set("L", Variant(line));
    st.Execute();
    // -1 means none was found; callers test for id > 0 and otherwise draw a new id. Call this only
    // after locking the repair line, or two callers could both get -1 and build twice.
    const int64_t id = st.Fetch() ? st.GetInt64(0) : -1;
    st.Close();
    return id;
}

}  // namespace

// ---- ids and codes

int64_t TqxBillService::BillCodeToId(const std::string& ABillCode) {
    // Answers -1 for an unknown code, so callers need no exception handling for a missing bill.
    return FirstValue(GetConnection().Transaction(), "select id_ from bill where code_ = :A", Variant(ABillCode))
        .AsInt64Def(-1);
}

// An unknown id and a bill still without a code both give an empty string; use CheckBillExists to
// tell them apart.
std::string TqxBillService::BillIdToCode(int64_t ABillId) {
    return FirstValue(GetConnection().Transaction(), "select code_ from bill where id_ = :A", Variant(ABillId))
        .AsStringDef("");
}

// Answers -1 when the bill is missing or its type is null.
int64_t TqxBillService::GetBillTypeIdByBillId(int64_t ABillId) {
    return FirstValue(GetConnection().Transaction(), "select billtype_id from bill where id_ = :A", Variant(ABillId))
        .AsInt64Def(-1);
}

bool TqxBillService::CheckBillExists(int64_t ABillId) {
    data::Dataset ds(BillServiceSchema().Dataset("Bill"));
    ds.Where().Add("ID_", Condition::pcEqual, Variant(ABillId));
    return !ds.Open(GetConnection().Transaction())->IsEmpty();
}

// Walks from the given bill to the next one the procedure finds for this type and user; -1 means
// there is none. PrevBillId is its mirror image.
int64_t TqxBillService::NextBillId(int64_t ABillId, const std::string& ABillTypeCode) {
    // FirstValue binds just two values, so the third argument is written into the text. It is the
    // session's own numeric user id, not a value sent by the client.
    return FirstValue(GetConnection().Transaction(), "select resultId from P_NEXTBILLID_EX(:A, :B, " +
                                                         std::to_string(SessionObject->UserId) + ")",
                      Variant(ABillId), Variant(ABillTypeCode))
        .AsInt64Def(-1);
}

int64_t TqxBillService::PrevBillId(int64_t ABillId, const std::string& ABillTypecode) {
    return FirstValue(GetConnection().Transaction(), "select resultId from P_PREVBILLID_EX(:A, :B, " +
                                                         std::to_string(SessionObject->UserId) + ")",
                      Variant(ABillId), Variant(ABillTypecode))
        .AsInt64Def(-1);
}

// ---- summaries and print data

std::unique_ptr<services::BillInfo> TqxBillService::GetBillInfo(int64_t ABillId) {
    // The BillInfo dataset supplies the joined names and sums under its own column names, while
    // the condition is on ID_.
    data::Dataset ds(BillServiceSchema().Dataset("BillInfo"));
    ds.Where().Add("ID_", Condition::pcEqual, Variant(ABillId));
    auto t = ds.Open(GetConnection().Transaction());
    auto info = std::make_unique<services::BillInfo>();
    // A missing bill gives a record with its default values, not a null pointer, so the caller has
    // to look at the fields to notice it.
    if (t->IsEmpty()) return info;
    t->First();
    // The bill, type and maker ids are 32-bit in this record and go through SummaryId, which makes
    // the whole call fail for an id that does not fit. The ids further down are read as 64-bit.
    info->BillId = SummaryId(t->Value("BILLID"), "单据编号");
    info->BillCode = t->Value("BILLCODE").AsStringDef("");
    if (!t->IsNull("BILLDATE")) info->BillDate = t->Value("BILLDATE").AsDateTime();
    info->BillTypeCode = t->Value("BILLTYPECODE").AsStringDef("");
    info->BillTypeId = SummaryId(t->Value("BILLTYPEID"), "单据类型编号");
    info->BillTypeName = t->Value("BILLTYPENAME").AsStringDef("");
    info->BillMakerId = SummaryId(t->Value("BILLMAKERID"), "制单人编号");
    info->BillMakerName = t->Value("BILLMAKERNAME").AsStringDef("");
    // A null amount becomes a zero Currency, so a bill without sums can still be summarised.
    auto money = [&](const char* f) { return t->IsNull(f) ? Currency() : t->Value(f).AsCurrency(); };
    info->TotalMoney = money("TOTALMONEY");
    info->CurMoney = money("CURMONEY");
    info->LeftMoney = money("LEFTMONEY");
    info->TaxMoney = money("TAXMONEY");
    // A missing POS is -1 here, while a missing operator, partner or card below is 0; keep the two
    // fallbacks apart when testing these fields.
    info->PosId = t->Value("POSID").AsInt64Def(-1);
    info->OperatorId = t->Value("OPERATOR_ID").AsInt64Def(0);
    info->PartnerId = t->Value("PARTNER_ID").AsInt64Def(0);
    info->CardId = t->Value("CARD_ID").AsInt64Def(0);
    return info;
}

std::unique_ptr<remoting::Binary> TqxBillService::GetBillPaymentType(int64_t ABillId) {
    // The read right is checked before the query runs. A missing bill passes the check and simply
    // yields no payment rows.
    RequireReadBill(ABillId);
    return StreamWhere(*this, "BillPayment", "BILL_ID", Variant(ABillId));
}

std::unique_ptr<remoting::Binary> TqxBillService::GetBillPrintData(int64_t ABillId, const services::StringArray*) {
    RequireReadBill(ABillId);
    const auto& s = BillServiceSchema();
    // Four sets go into one stream: head, lines, partner and extra fields. Head and lines take the
    // bill as a parameter of their SQL, the other two are filtered with a condition, which is why
    // they are set up differently.
    data::Dataset head(s.Dataset("bill_print")), lines(s.Dataset("BillDetail_Print")), partner(s.Dataset("Partner")),
        extra(s.Dataset("BillExtra_Print"));
    head.SetParam("ABILLID", Variant(ABillId));
    lines.SetParam("ABILLID", Variant(ABillId));
    // The partner set is keyed by partner and not by bill, so its id is looked up first. A bill
    // without a partner gives -1; the set is still written to the stream, so its layout stays the
    // same.
    const int64_t partnerId = FirstValue(GetConnection().Transaction(), "select partner_id from bill where id_ = :A",
                                         Variant(ABillId))
                                  .AsInt64Def(-1);
    partner.Where().Add("ID_", Condition::pcEqual, Variant(partnerId));
    extra.Where().Add("BILL_ID", Condition::pcEqual, Variant(ABillId));
    return Stream(*this, {&head, &lines, &partner, &extra});
}

std::unique_ptr<services::GoodsBaseInfoArray> TqxBillService::GetBillGoodsInfo(int64_t ABillId) {
    RequireReadBill(ABillId);
    fb::Statement st(GetConnection().Transaction(), "SELECT * FROM P_BILL_GOODSINFO(:A)");
    st.Set("A", Variant(ABillId));
    st.Execute();
    // The array is created with the first row, so a bill without goods returns a null pointer and
    // not an empty array. Callers have to test for it.
    std::unique_ptr<services::GoodsBaseInfoArray> out;
    while (st.Fetch()) {
        if (!out) out = std::make_unique<services::GoodsBaseInfoArray>();
        auto* g = out->Add();
        g->id = st.Get("GOODSID").AsInt64Def(0);
        g->BaseGoodsId = st.Get("BASEGOODSID").AsInt64Def(0);
        g->code = st.Get("CODE").AsStringDef("");
        g->barcode = st.Get("BARCODE").AsStringDef("");
        g->name = st.Get("NAME").AsStringDef("");
        g->unitname = st.Get("UNITNAME").AsStringDef("");
        // Dates are converted only when present; a null one leaves the field at its default,
        // because there is no fallback form as for the numbers and texts around it.
        if (!st.Get("CREATETIME").IsEmptyOrNull()) g->createtime = st.Get("CREATETIME").AsDateTime();
        if (!st.Get("MODIFYTIME").IsEmptyOrNull()) g->modifytime = st.Get("MODIFYTIME").AsDateTime();
        g->Special = st.Get("SPECIAL").AsStringDef("");
        g->MinPrice = st.Get("MINPRICE").AsDoubleDef(0);
        g->SequenceManage = st.Get("SEQUENCEMANAGE").AsInt64Def(0) != 0;
        g->ExpProperty1 = st.Get("EXPPROPERTY1").AsStringDef("");
        g->ExpProperty2 = st.Get("EXPPROPERTY2").AsStringDef("");
        g->ExpProperty3 = st.Get("EXPPROPERTY3").AsStringDef("");
        g->ExpProperty4 = st.Get("EXPPROPERTY4").AsStringDef("");
        g->HelpUnit = st.Get("HELPUNIT").AsStringDef("");
        g->HelpRate = st.Get("HELPRATE").AsDoubleDef(0);
        g->GuaranteeDays = static_cast<int32_t>(st.Get("GUARANTEEDAYS").AsInt64Def(0));
    }
    return out;
}

std::unique_ptr<remoting::Binary> TqxBillService::GetStyles(int64_t AObjectId) {
    return StreamWhere(*this, "PRINTSTYLES", "OWNER", Variant(AObjectId));
}

std::unique_ptr<remoting::Binary> TqxBillService::GetStyle(int64_t AStyleId) {
    return StreamWhere(*this, "PRINTSTYLES", "ID_", Variant(AStyleId));
}

std::unique_ptr<remoting::Binary> TqxBillService::GetBillCredence(int64_t ABillId) {
    RequireReadBill(ABillId);
    // A red-worded bill answers the vouchers of its red-word copy.
    const Variant copy =
        FirstValue(GetConnection().Transaction(), "select first 1 id_ from bill where special_id = :A order by id_",
                   Variant(ABillId));
    return StreamWhere(*this, "Credence", "BILL_ID", copy.IsEmptyOrNull() ? Variant(ABillId) : copy);
}

// ---- references

std::unique_ptr<remoting::Binary> TqxBillService::GetRefBill(const std::string& ABillTypeCode, TDateTime ABeginDate,
                                                             TDateTime AEnddate, int64_t AShopId, int64_t ABillMakerId,
                                                             int64_t AOperatorId, int64_t APartnerId,
                                                             int32_t ACompletedStatus, const std::string& ARemark,
                                                             int32_t ABillStatus) {
    // Clients send the type's code, but bills store its numeric id, so it is translated before the
    // filter is built.
    const int32_t type = BillTypeCodeToId(ABillTypeCode);
    data::Dataset ds(BillServiceSchema().Dataset("RefBill"));
    auto& w = ds.Where();
    w.Add("BILLTYPE_ID", Condition::pcEqual, Variant(int64_t(type)));
    // Both date bounds are inclusive. A TDateTime without a time part means midnight, so an end
    // date given that way ends at the start of that day for bills that carry a time.
    w.Add("BILLDATE", Condition::pcMajorOrEqual, Variant(ABeginDate));
    w.Add("BILLDATE", Condition::pcLessOrEqual, Variant(AEnddate));
    w.Add("BILLSTATUS", Condition::pcEqual, Variant(int64_t(ABillStatus)));
    // 2 asks for completed and open bills alike and adds no condition; any other value must equal
    // REFCOMPLETED. StopOrderBill sets that column to 1, so a stopped order no longer appears when
    // 0 is asked for.
    if (ACompletedStatus != 2) w.Add("REFCOMPLETED", Condition::pcEqual, Variant(int64_t(ACompletedStatus)));
    // The shop always filters, whatever its value. Maker, operator and partner below filter only
    // from 0 upwards, so a negative id means "any" while 0 is still compared as a real value.
    w.Add("SRCSHOP_ID", Condition::pcEqual, Variant(AShopId));
    if (ABillMakerId >= 0) w.Add("BILLMAKER_ID", Condition::pcEqual, Variant(ABillMakerId));
    if (AOperatorId >= 0) w.Add("OPERATOR_ID", Condition::pcEqual, Variant(AOperatorId));
    if (APartnerId >= 0) w.Add("PARTNER_ID", Condition::pcEqual, Variant(APartnerId));
    // Trimming only decides whether the remark filters at all; the pattern itself is passed on
    // with its blanks.
    if (!text::Trim(ARemark).empty()) w.Add("REMARK", Condition::pcLike, Variant(ARemark));
    return Stream(*this, {&ds});
}

std::unique_ptr<remoting::Binary> TqxBillService::GetRefBillDetail(int64_t ARefBillId) {
    RequireReadBill(ARefBillId);
    return StreamWhere(*this, "RefBillDetail", "BILL_ID", Variant(ARefBillId));
}

std::unique_ptr<remoting::Binary> TqxBillService::GetBillDataByStock(int64_t AStoreHouseId, TDateTime AStockCheckDate) {
    data::Dataset ds(BillServiceSchema().Dataset("P_BILLDETAILFROMSTOCK"));
    ds.SetParam("ASTOCKCHECKDATE", Variant(AStockCheckDate));
    // For 0 or a negative storehouse the parameter is left unset instead of being sent as a
    // number.
    if (AStoreHouseId > 0) ds.SetParam("ASTOREHOUSEID", Variant(AStoreHouseId));
    return Stream(*this, {&ds});
}

// ---- split templates, price protection

std::unique_ptr<remoting::Binary> TqxBillService::GetSplitTemplete() {
    // Templates are listed for the shop of the session, so the client does not choose the shop.
    // GetSplitTempleteDetail then takes one of these template ids.
    return StreamWhere(*this, "SplitTemplete", "SHOPID", Variant(SessionObject->GetShopId()));
}

std::unique_ptr<remoting::Binary> TqxBillService::GetSplitTempleteDetail(int64_t ATempleteId) {
    return StreamWhere(*this, "SplitTempleteDetail", "TEMPLETEID", Variant(ATempleteId));
}

void TqxBillService::SaveSplitTemplete(const remoting::Binary* ADeltas) {
    // Without deltas there is nothing to save, and the call ends without an error.
    if (!ADeltas) return;
    data::DataStreamReader reader(ADeltas->data);
    std::vector<data::Delta> deltas;
    // Only these two datasets are picked from the stream, and the template comes before its detail
    // in the list whatever order the client wrote them in.
    for (const char* name : {"SplitTemplete", "SplitTempleteDetail"})
        if (reader.HasDelta(name)) {
            deltas.push_back(reader.ReadDelta(name));
            // The name is set to the schema's dataset name, so the delta is applied under the name
            // listed here.
            deltas.back().name = name;
        }
    try {
        ApplyDeltas(deltas);
    } catch (const std::exception& e) {
        throw Exception(FailureText(e));
    }
}

std::unique_ptr<remoting::Binary> TqxBillService::GetPriceProtect(int32_t AType) {
    data::Dataset ds(BillServiceSchema().Dataset("PriceProtect"));
    // The shop comes from the session and the type from the caller; both must match.
    ds.Where().Add("SHOPID", Condition::pcEqual, Variant(SessionObject->GetShopId()));
    ds.Where().Add("TYPE", Condition::pcEqual, Variant(int64_t(AType)));
    return Stream(*this, {&ds});
}

std::unique_ptr<remoting::Binary> TqxBillService::GetPriceProtectDetail(int64_t APriceProtectId) {
    return StreamWhere(*this, "PriceProtectDetail", "PRICEPROTECTID", Variant(APriceProtectId));
}

void TqxBillService::StopOrderBill(int64_t ABillId) {
    RequireChangeBill(ABillId, ptEdit);
    try {
        InTransaction([&](fb::Transaction& tr) {
            // Completing and force-stopping are set in one update, so a reader sees both marks or
            // neither. The right to edit the bill has been checked before the transaction starts.
            fb::Statement st(tr, "UPDATE BILL SET REFCOMPLETED = 1, FORCESTOPED = 1 WHERE ID_ = :ID");
            st.Set("ID", Variant(ABillId));
            st.Execute();
        });
    } catch (const std::exception& e) {
        throw Exception("订单终止错误:" + FailureText(e));
    }
}

// ---- goods, repair and consignment data

std::unique_ptr<services::GoodsRepairInfo> TqxBillService::GetGoodsRepairInfo(int64_t AGoodsId,
                                                                              const std::string& ASequenceCode) {
    data::Dataset ds(BillServiceSchema().Dataset("P_GOODSREPAIRINFO"));
    ds.SetParam("AGOODSID", Variant(AGoodsId));
    ds.SetParam("ASEQUENCECODE", Variant(ASequenceCode));
    auto t = ds.Open(GetConnection().Transaction());
    auto info = std::make_unique<services::GoodsRepairInfo>();
    // Goods without repair data give a record with default values, not a null pointer. A record
    // whose ABUYDATE is null likewise keeps the default date but still carries warranty and
    // invoice.
    if (t->IsEmpty()) return info;
    t->First();
    if (!t->IsNull("ABUYDATE")) info->ABuyDate = t->Value("ABUYDATE").AsDateTime();
    info->AWarranty = static_cast<int32_t>(t->Value("AWARRANTY").AsInt64Def(0));
    info->AInvoice = t->Value("AINVOICE").AsStringDef("");
    return info;
}

std::unique_ptr<remoting::Binary> TqxBillService::GetMaterialsData(int64_t ARepairInBillDetailId) {
    data::Dataset ds(BillServiceSchema().Dataset("P_GETMATERIALS"));
    ds.SetParam("AREPAIRINBILLDETAILID", Variant(ARepairInBillDetailId));
    return Stream(*this, {&ds});
}

std::unique_ptr<services::MultiUnitInfo> TqxBillService::GetMultiInfo(int64_t AGoodsId, double AQty) {
    data::Dataset ds(BillServiceSchema().Dataset("P_BUILDUNITSRELATION_EX"));
    ds.SetParam("ASESSIONID", Variant(SessionObject->GenSessionId()));
    ds.SetParam("AGOODSID", Variant(AGoodsId));
    ds.SetParam("AQTY", Variant(AQty));
    auto t = ds.Open(GetConnection().Transaction());
    auto info = std::make_unique<services::MultiUnitInfo>();
    // When the procedure returns no row, both texts stay at their defaults and the record is still
    // returned.
    if (t->IsEmpty()) return info;
    t->First();
    info->MultiUnitDescript = t->Value("RELATIONDESCRIPT").AsStringDef("");
    info->MultiUnitQty = t->Value("QTYDESCRIPT").AsStringDef("");
    return info;
}

std::unique_ptr<services::goodsStockInfo> TqxBillService::GetAngencyGoodsInfo(int32_t AAngencyType,
                                                                              int64_t AParnterId, int64_t AGoodsId) {
    // One stock row is identified by goods, partner, consignment type and shop together; the shop
    // is the session's, the other three come from the caller.
    fb::Statement st(GetConnection().Transaction(),
                     "SELECT QTY, COSTSUM FROM ANGENCYSTOCK WHERE GOODSID = :G AND PARTNERID = :P AND "
                     "ANGENCYTYPE = :K AND SHOPID = :S");
    st.Set("G", Variant(AGoodsId));
    st.Set("P", Variant(AParnterId));
    st.Set("K", Variant(int64_t(AAngencyType)));
    st.Set("S", Variant(SessionObject->GetShopId()));
    st.Execute();
    // No row gives a null pointer, which sets "never had such stock" apart from a row whose
    // quantity is 0.
    if (!st.Fetch()) return nullptr;
    auto info = std::make_unique<services::goodsStockInfo>();
    info->Qty = st.GetDouble(0);
    // The cost the goods on consignment carry, and per unit while any are left.
    if (Rights().Can(kRightViewCost) && !st.IsNull(1)) {
        info->CostSum = st.GetCurrency(1);
        // The test keeps a quantity of zero, or a rounding remainder near it, out of the division.
        // A sum of 100 over 4 units gives 25; with 0 units left the sum is still reported but no
        // unit price. The absolute value lets negative stock be priced as well.
        if (std::fabs(info->Qty) > 1e-6)
            info->CostPrice = (Exact::FromCurrency(info->CostSum) / Exact::FromDouble(info->Qty)).ToCurrency();
    }
    st.Close();
    return info;
}

// ---- bills built from bills

void TqxBillService::BuildBillFromOrderBill(int64_t ADestBillId, int64_t ASrcBillId, int32_t ADestBillTypeId,
                                            bool AIsMerge, bool AIsNewBillCodeAfterSave, int64_t ABillMakerId,
                                            bool AIsRefBill, int64_t) {
    // An administrator skips both checks. Others need the right to create bills of the target type
    // and the right to read the source, since the new bill shows its content. This happens before
    // any row is locked.
    if (!Rights().IsAdmin()) {
        RequireBillPermit(TypeCodeOfTypeId(ADestBillTypeId), ptNew);
        RequireReadBill(ASrcBillId);
    }
    try {
        RunWithConflictRetry(GetConnection(), kBuildBusy, [&](fb::Transaction& tr) {
            LockRow(tr, "BILL", ASrcBillId);  // two builds from one order take its lines one after the other
            data::Command build(BillServiceSchema().Command("P_BUILDBILLFROMORDERBILL"));
            build.SetParam("ADESTBILLID", Variant(ADestBillId));
            build.SetParam("ASRCBILLID", Variant(ASrcBillId));
            build.SetParam("ADESTBILLTYPEID", Variant(int64_t(ADestBillTypeId)));
            build.SetParam("ABILLMAKERID", Variant(ABillMakerId));
            build.SetParam("AISMERGE", Variant(AIsMerge ? 1 : 0));
            build.SetParam("AISREFBILL", Variant(AIsRefBill ? 1 : 0));
            build.Execute(tr);
            // The code comes last because MakeBillCode works from the stored bill, which exists
            // only once the procedure has run. In a merge no code is set here. Numbers are
            // committed as soon as they are drawn, so a failed or repeated attempt leaves a gap in
            // the numbering.
            if (AIsNewBillCodeAfterSave && !AIsMerge) SetCode(tr, ADestBillId, MakeBillCode(ADestBillId));
        });
    } catch (const std::exception& e) {
        throw Exception("生成单据数据发生错误!" + FailureText(e));
    }
}

int64_t TqxBillService::BuildRepairOverBill(int64_t ARepairInBillId, int64_t ARepairInBillDetailId,
                                            bool ANeedBuildCode) {
    int64_t id = -1;
    try {
        RunWithConflictRetry(GetConnection(), kBuildBusy, [&](fb::Transaction& tr) {
            // The line is locked and not the bill, so calls for the same line wait for each other
            // while other lines of the same bill can be built at the same time.
            LockRow(tr, "BILLDETAIL", ARepairInBillDetailId);
            id = BuiltRepairBill(tr, 1678, ARepairInBillId, ARepairInBillDetailId);
            // A bill already built is returned as it is: no procedure runs and its code is not
            // replaced, even when ANeedBuildCode is set. Calling twice for one line therefore
            // gives the same id.
            if (id > 0) return;
            // The id is drawn here and handed to the procedure, so the caller knows it without
            // reading it back.
            id = GetId();
            data::Dataset build(BillServiceSchema().Dataset("P_REPAIR_BUILDREPAIROVERBILL"));
            build.SetParam("ANEWBILLID", Variant(id));
            build.SetParam("AOPERATORID", Variant(SessionObject->UserId));
            build.SetParam("AREPAIRINBILLDETAILID", Variant(ARepairInBillDetailId));
            auto rows = build.Open(tr);
            // This procedure reports failure by returning a row, so an empty result means success.
            // The throw leaves before a code is drawn, and the catch below puts its prefix in
            // front of the procedure's ERRORTEXT.
            if (!rows->IsEmpty()) {
                rows->First();
                throw Exception(rows->Value("ERRORTEXT").AsStringDef("生成维修取件单失败！"));
            }
            if (ANeedBuildCode) SetCode(tr, id, MakeBillCode(id));
        });
    } catch (const std::exception& e) {
        throw Exception("发生错误:" + FailureText(e));
    }
    return id;
}

int64_t TqxBillService::BuildDoRepairBill(int64_t ARepairInBillId, int64_t ARepairInBillDetailId,
                                          bool ANeedBuildCode) {
    int64_t id = -1;
    bool stopped = false;
    try {
        RunWithConflictRetry(GetConnection(), kBuildBusy, [&](fb::Transaction& tr) {
            LockRow(tr, "BILLDETAIL", ARepairInBillDetailId);
            // The stop mark is read after the line is locked and before looking for an existing
            // bill, so a stopped repair is refused even if its bill was built earlier. The query
            // selects the constant 1, so a null result can only mean that no row matched.
            stopped = !FirstValue(tr,
                                  "SELECT 1 FROM REPAIRCONTROL WHERE REPAIRINDETIALID = :A AND CONTROLTYPE = 1 "
                                  "AND STOPED = 1",
                                  Variant(ARepairInBillDetailId))
                           .IsEmptyOrNull();
            // Leaves the transaction's work without building; the error is raised after the try
            // block.
            if (stopped) return;
            // Same pattern as in BuildRepairOverBill, with this method's own bill type: look under
            // the lock first, build only when nothing was found.
            id = BuiltRepairBill(tr, 1677, ARepairInBillId, ARepairInBillDetailId);
            if (id > 0) return;
            id = GetId();
            data::Command build(BillServiceSchema().Command("P_REPAIR_BUILDDOREPAIRBILL"));
            build.SetParam("ANEWBILLID", Variant(id));
            build.SetParam("AOPERATORID", Variant(SessionObject->UserId));
            build.SetParam("AREPAIRINBILLDETAILID", Variant(ARepairInBillDetailId));
            build.Execute(tr);
            if (ANeedBuildCode) SetCode(tr, id, MakeBillCode(id));
        });
    } catch (const std::exception& e) {
        throw Exception("发生错误:" + FailureText(e));
    }
    // Thrown outside the try block, so the user sees this text without the general error prefix
    // that the catch above adds.
    if (stopped) throw Exception("维修任务已终止，无法生成和查看维修单，请刷新再执行");
    return id;
}

int64_t TqxBillService::BuildCommonFeeBill(int64_t ASrcBillId, bool ANeedBuildCode) {
    int64_t id = -1;
    try {
        RunWithConflictRetry(GetConnection(), kBuildBusy, [&](fb::Transaction& tr) {
            // Here the whole source bill is locked, because a source has one fee bill and not one
            // per line.
            LockRow(tr, "BILL", ASrcBillId);
            // A live fee bill of the source; red-worded ones, their copies and other
            // bills that refer to the source do not count.
            id = FirstValue(tr,
                            "SELECT FIRST 1 ID_ FROM BILL WHERE BILLSTATUS <> 2 AND REFBILL_ID = :A "
                            "AND BILLTYPE_ID = 118 AND COALESCE(SPECIAL_ID, 0) = 0 ORDER BY ID_",
                            Variant(ASrcBillId))
                     .AsInt64Def(-1);
            // As in the repair builders, an existing bill is returned unchanged and no number is
            // drawn for it.
            if (id > 0) return;
            id = GetId();
            data::Command build(BillServiceSchema().Command("P_BUILCOMMONFEEBILL"));
            build.SetParam("NEWBILLID", Variant(id));
            build.SetParam("SRCBILLID", Variant(ASrcBillId));
            build.SetParam("MAKERID", Variant(SessionObject->UserId));
            build.SetParam("SHOPID", Variant(SessionObject->GetShopId()));
            build.Execute(tr);
            if (ANeedBuildCode) SetCode(tr, id, MakeBillCode(id));
        });
    } catch (const std::exception& e) {
        throw Exception("发生错误:" + FailureText(e));
    }
    return id;
}

void TqxBillService::MergeStockCheckBill(const std::string& ABillIdListStr, TDateTime AStockCheckDate,
                                         int64_t ADestBillId, bool ANeedFillCode) {
    {
        // The check works on a copy in which commas become semicolons: "12,15" is split as
        // "12;15". It runs before the transaction, so an empty list costs no lock or number, and
        // it writes the error prefix itself because the catch below does not cover it. The
        // procedure receives the caller's text.
        std::string list = ABillIdListStr;  // a list of ids, nothing else ("," also separates)
        for (char& c : list)
            if (c == ',') c = ';';
        if (SplitIdText(list).empty()) throw Exception("发生错误:没有要合并的盘点单！");
    }
    try {
        RunWithConflictRetry(GetConnection(), kBuildBusy, [&](fb::Transaction& tr) {
            data::Command merge(BillServiceSchema().Command("P_MERGESTOCKCHECKBILL"));
            merge.SetParam("ABILLIDLISTSTR", Variant(ABillIdListStr));
            merge.SetParam("ASTOCKCHECKDATE", Variant(AStockCheckDate));
            merge.SetParam("ADESTBILLID", Variant(ADestBillId));
            merge.SetParam("AUSERID", Variant(SessionObject->UserId));
            merge.Execute(tr);
            // The target id is the caller's own, and the merged bill must be stored before its
            // code can be made, hence the order after Execute.
            if (ANeedFillCode) SetCode(tr, ADestBillId, MakeBillCode(ADestBillId));
        });
    } catch (const std::exception& e) {
        throw Exception("发生错误:" + FailureText(e));
    }
}

void TqxBillService::ModifyVIPScore(int64_t ACardID, double ADeltaScore, int64_t AOperatorId,
                                    const std::string& AProcessDescript) {
    // The operator id from the client must be the logged-in user, so a score change cannot be
    // recorded under somebody else's name.
    if (AOperatorId != SessionObject->UserId) throw Exception("错误:操作员必须是当前登录的用户！");
    try {
        RunWithConflictRetry(GetConnection(), kBuildBusy, [&](fb::Transaction& tr) {
            // The card stays locked from the check to the change: two cuts never both pass.
            fb::Statement st(tr, "SELECT CURSCORE FROM VIPCARD WHERE ID_ = :ID WITH LOCK");
            st.Set("ID", Variant(ACardID));
            st.Execute();
            // This fetch both locks the card and shows that it still exists; a deleted card is
            // reported instead of being changed.
            if (!st.Fetch()) throw Exception("该VIP已被删除，请刷新重试！");
            const double score = st.GetDouble(0);
            st.Close();
            // The sum may not fall below zero; the small margin absorbs floating-point noise. A
            // score of 100 with a change of -100 passes and leaves 0, while -101 gives -1 and is
            // refused before the procedure runs.
            if (score + ADeltaScore < -1e-9) throw Exception("手工冲减积分出现负数!");
            data::Command deal(BillServiceSchema().Command("P_DEALWITHVIPSCORE"));
            deal.SetParam("CARDID", Variant(ACardID));
            deal.SetParam("DELTASCORE", Variant(ADeltaScore));
            // A manual change belongs to no bill, so -1 is passed as the bill and a zero amount as
            // the total; the description carries the reason.
            deal.SetParam("BILLID", Variant(int64_t(-1)));
            deal.SetParam("OPERATORID", Variant(AOperatorId));
            deal.SetParam("TOTALMONEY", Variant(Currency()));
            deal.SetParam("PROCESSDESCRIPT", Variant(AProcessDescript));
            deal.Execute(tr);
        });
    } catch (const std::exception& e) {
        throw Exception("错误:" + FailureText(e));
    }
}

}  // namespace qx
