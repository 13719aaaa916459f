/*
 * Runs the cash desk: it stores, posts, numbers and reads retail bills, looks up prices and VIP
 * cards, and keeps track of which terminals are signed on. Reads build datasets limited to one
 * bill, user or card and answer them together as one stream. A save turns the client's stream into
 * ordered deltas, checks them, then applies them and, if asked, posts the bill in one transaction.
 * Posting goes through RetailPost whether it follows a save or is called alone. Work on one bill
 * starts by locking its row, and what runs under the conflict retry must be able to run again from
 * the start. The list of online terminals is shared by the sessions, and changes to it are
 * broadcast.
 */
#include "qxRetailService_Impl.h"

#include <algorithm>

#include "qxBillLineChecks.h"
#include "qxBillObjectChecks.h"
#include "qxConflictRetry.h"
#include "qxDateTime.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxLibrary_Invk.h"
#include "qxServerLocks.h"
#include "qxServerMessageBroker.h"
#include "qxServerServices.h"
#include "qxSrvBaseInfo.h"
#include "qxXml.h"
#include "qxText.h"

namespace qx {

namespace {

using data::Condition;

// The longest wait for the save lock and the post lock, five seconds; kBusy is the message handed
// over with it.
constexpr uint32_t kLockTimeoutMs = 5000;
const char* const kBusy = "系统忙，请稍后再试！";

// The tables of a retail bill, in the order a save applies them.
const char* const kSaveOrder[] = {"BILL", "BILLDETAIL", "BILLPAYMENT", "RETAILPAYMENT", "SEQUENCEDETAIL"};

const data::Schema& S() { return RetailServiceSchema(); }

// The column that ties a row to its bill: the head's own key, BILLID in SEQUENCEDETAIL, and
// BILL_ID in the other tables. CheckDeltas and CheckStoredRows both rely on it, so a table added
// to kSaveOrder must fit one of these cases.
std::string BillColumnOf(const std::string& table) {
    if (text::SameText(table, "BILL")) return "ID_";
    if (text::SameText(table, "SEQUENCEDETAIL")) return "BILLID";
    return "BILL_ID";
}

// Every row of the deltas belongs to the bill (new and old values); a head is
// saved only as an open (0) or hung-up (3) bill.
void CheckDeltas(const std::vector<data::Delta>& deltas, int64_t billId) {
    const std::string refused = "变更数据不属于当前零售单，不能保存！";
    for (const auto& d : deltas) {
        const int c = d.IndexOf(BillColumnOf(d.name));
        // Without the bill column the rows cannot be matched to the bill, so the whole save is
        // refused.
        if (c < 0) throw Exception(refused);
        // Stays -1 for the other tables and for a head delta without the field, which turns the
        // status check below off.
        const int status = text::SameText(d.name, "BILL") ? d.IndexOf("BILLSTATUS") : -1;
        for (const auto& ch : d.changes) {
            auto check = [&](const std::vector<Variant>& v) {
                // A null bill id reads as -1 and so does not match the bill being saved.
                if (v[static_cast<size_t>(c)].AsInt64Def(-1) != billId) throw Exception(refused);
            };
            // An update is checked on both sides: its old values must name this bill and so must
            // its new ones, so a row can neither be pulled in from another bill nor moved to one.
            if (ch.kind != data::ChangeKind::Insert) check(ch.oldValues);
            if (ch.kind != data::ChangeKind::Delete) {
                check(ch.newValues);
                if (status >= 0) {
                    // A null status counts as 0, an open bill.
                    const int64_t st = ch.newValues[static_cast<size_t>(status)].AsInt64Def(0);
                    if (st != 0 && st != 3) throw Exception("零售单只能保存为未审核或挂单状态！");
                }
            }
        }
    }
}

// Updated and deleted rows belong to the bill as they are stored.
void CheckStoredRows(fb::Transaction& tr, const std::vector<data::Delta>& deltas, int64_t billId) {
    for (const auto& d : deltas) {
        // The head's key is the bill id itself, which CheckDeltas has already compared.
        if (text::SameText(d.name, "BILL")) continue;
        const int key = d.IndexOf("ID_");
        if (key < 0) throw Exception("变更“" + d.name + "”缺少主键字段“ID_”！");
        for (const auto& ch : d.changes) {
            if (ch.kind == data::ChangeKind::Insert) continue;
            // The old values in a delta are only what the client says, so the row's bill is read
            // from the table. The table name can be joined into the text because SaveRetailBill
            // has replaced it with the spelling in kSaveOrder; the key is bound, and it is the old
            // one, under which the row is stored.
            fb::Statement st(tr, "SELECT " + BillColumnOf(d.name) + " FROM " + d.name + " WHERE ID_ = :ID");
            st.Set("ID", ch.oldValues[static_cast<size_t>(key)]);
            st.Execute();
            if (st.Fetch() && st.GetInt64(0) != billId) throw Exception("变更数据不属于当前零售单，不能保存！");
        }
    }
}

// The retail bill locked for the rest of the transaction: found, status, type.
struct RetailRow {
    // Remains false, with status and type at 0, when no bill has the id. SaveRetailBill takes that
    // as a new bill on its first look and as an error on its second.
    bool found = false;
    int status = 0;
    int64_t typeId = 0;
};

// WITH LOCK makes the read take the row as an update would, so another transaction cannot change
// the bill's status or type between the check and the write. This can end in a conflict, which is
// why the callers run inside RunWithConflictRetry.
RetailRow LockRetailBill(fb::Transaction& tr, int64_t billId) {
    fb::Statement st(tr, "SELECT BILLSTATUS, BILLTYPE_ID FROM BILL WHERE ID_ = :ID WITH LOCK");
    st.Set("ID", Variant(billId));
    st.Execute();
    RetailRow r;
    if (st.Fetch()) {
        r.found = true;
        r.status = static_cast<int>(st.GetInt64(0));
        r.typeId = st.GetInt64(1);
    }
    st.Close();
    return r;
}

// A bill of the cash desk: its type posts in the retail family (a sale or a return).
bool IsRetailType(fb::Transaction& tr, int64_t typeId) {
    fb::Statement st(tr, "SELECT FAMILY FROM BILLTYPETRAIT WHERE BILLTYPE_ID = :ID");
    st.Set("ID", Variant(typeId));
    st.Execute();
    // A type without a trait row, or with a null family, gives an empty string and so is not a
    // retail type.
    const std::string family = st.Fetch() && !st.IsNull(0) ? text::Trim(st.GetString(0)) : std::string();
    st.Close();
    return family == "RETAIL";
}

// Prepares a dataset limited by one equality, with the value passed separately from the SQL. The
// caller owns it and must keep it until WriteDataSets returns, since that gets only raw pointers.
std::unique_ptr<data::Dataset> Where(const char* name, const char* column, const Variant& value) {
    auto ds = std::make_unique<data::Dataset>(S().Dataset(name));
    ds->Where().Add(column, Condition::pcEqual, value);
    return ds;
}

// The counterpart of Where for datasets that take a named parameter instead of an added condition.
std::unique_ptr<data::Dataset> WithParam(const char* name, const char* param, const Variant& value) {
    auto ds = std::make_unique<data::Dataset>(S().Dataset(name));
    ds->SetParam(param, value);
    return ds;
}

// The first row of P_GETRETAILPRICEINFO; null when the goods has no retail price.
std::unique_ptr<data::DataTable> PriceInfo(fb::Transaction& tr, const Variant& shop, const Variant& store,
                                           int64_t goods, int64_t card) {
    data::Dataset ds(S().Dataset("P_GETRETAILPRICEINFO"));
    ds.SetParam("SHOPID", shop);
    ds.SetParam("STOREHOUSEID", store);
    ds.SetParam("GOODSID", Variant(goods));
    ds.SetParam("CARDID", Variant(card));
    auto t = ds.Open(tr);
    if (t->IsEmpty()) return nullptr;
    t->First();
    return t;
}

// A null amount becomes a default Currency, so a caller cannot tell a missing price from a zero
// one.
Currency MoneyOf(const data::DataTable& t, const char* field) {
    return t.IsNull(field) ? Currency() : t.Value(field).AsCurrency();
}

}  // namespace

TqxRetailService::TqxRetailService() : TqxSuperService("TqxRetailService") {}

// These names go to the service registration at the end, together with the invoker;
// DeclareRetailServiceRights lists the same ones.
std::vector<std::string> TqxRetailService::Operations() {
    return {"NewRetailBill",   "SaveRetailBill",   "GetVIPPrice",          "GetRetailBillPrint", "PostRetailBill",
            "GetRetailBill",   "GetRetailGoods",   "GetRetailBillCode",    "GetBillGoodsForSelect",
            "GetOnlinePosList", "RegisterPos",     "UnregisterPos",        "IsPosRegistered",    "GetBillToPickup",
            "ClearHangUpBill", "GetRetailPriceInfo", "GetPrevBillId",      "GetNextBillId",      "IsVIPUsed",
            "GetVipDataByCode"};
}

// The client sends a user id along with some calls; it has to equal the session's, so nobody posts
// or picks up bills under another user's id. The text in `what` opens the message and names the
// role.
void TqxRetailService::CheckUser(int64_t userId, const char* what) const {
    if (userId != SessionObject->UserId) throw Exception(std::string(what) + "必须是当前登录的用户！");
}

// ---- bills

std::unique_ptr<remoting::Binary> TqxRetailService::NewRetailBill(int64_t& ABillId, const services::StringArray*) {
    // Only an id is handed out; no bill is stored. The datasets are filtered on that new id, so
    // the client gets the tables of a bill without rows and sends its additions back through
    // SaveRetailBill.
    ABillId = GetId();
    auto bill = Where("BILL", "ID_", Variant(ABillId)), detail = Where("BILLDETAIL", "BILL_ID", Variant(ABillId)),
         payment = Where("BILLPAYMENT", "BILL_ID", Variant(ABillId)),
         retail = Where("RETAILPAYMENT", "BILL_ID", Variant(ABillId)),
         sequence = Where("SEQUENCEDETAIL", "BILLID", Variant(ABillId));
    return std::make_unique<remoting::Binary>(
        WriteDataSets({bill.get(), detail.get(), payment.get(), retail.get(), sequence.get()}));
}

std::unique_ptr<remoting::Binary> TqxRetailService::GetRetailBill(int64_t ABillId, const services::StringArray*) {
    auto& tr = GetConnection().Transaction();
    // Stays -1 when the bill is missing or has no card; the VIPCARD dataset is then filtered on
    // that value instead of a real card.
    int64_t card = -1;
    {
        fb::Statement st(tr, "SELECT CARD_ID FROM BILL WHERE ID_ = :ID");
        st.Set("ID", Variant(ABillId));
        st.Execute();
        if (st.Fetch() && !st.IsNull(0)) card = st.GetInt64(0);
    }
    auto bill = Where("BILL", "ID_", Variant(ABillId)), detail = Where("BILLDETAIL", "BILL_ID", Variant(ABillId)),
         retail = Where("RETAILPAYMENT", "BILL_ID", Variant(ABillId)),
         goods = WithParam("RetailGoods", "ABILL_ID", Variant(ABillId)),
         vip = Where("VIPCARD", "ID_", Variant(card)), payment = Where("BILLPAYMENT", "BILL_ID", Variant(ABillId));
    return std::make_unique<remoting::Binary>(
        WriteDataSets({bill.get(), detail.get(), retail.get(), goods.get(), vip.get(), payment.get()}));
}

std::unique_ptr<remoting::Binary> TqxRetailService::GetRetailGoods(int64_t ABillId) {
    auto goods = WithParam("RetailGoods", "ABILL_ID", Variant(ABillId));
    return std::make_unique<remoting::Binary>(WriteDataSets({goods.get()}));
}

std::unique_ptr<remoting::Binary> TqxRetailService::GetBillGoodsForSelect(int64_t ABillId) {
    return GetRetailGoods(ABillId);
}

std::unique_ptr<remoting::Binary> TqxRetailService::GetRetailBillPrint(int64_t ABillId,
                                                                       const services::StringArray*) {
    auto head = WithParam("RETAIL_PRINT", "ABILLID", Variant(ABillId)),
         lines = WithParam("RETAILDETAIL_PRINT", "ABILLID", Variant(ABillId)),
         payment = Where("RETAILPAYMENT_PRINT", "BILL_ID", Variant(ABillId));
    return std::make_unique<remoting::Binary>(WriteDataSets({head.get(), lines.get(), payment.get()}));
}

std::unique_ptr<remoting::Binary> TqxRetailService::GetBillToPickup(int64_t AUserId, const services::StringArray*) {
    // Refuses a foreign user id before the datasets are built, as both select by the bill's maker.
    CheckUser(AUserId, "挂单的制单人");
    auto bills = WithParam("RetailBillToPick", "BILLMAKER_ID", Variant(AUserId)),
         lines = WithParam("RetailDetailToPick", "BILLMAKER_ID", Variant(AUserId));
    return std::make_unique<remoting::Binary>(WriteDataSets({bills.get(), lines.get()}));
}

// Works in the caller's transaction, so a failure here also undoes a save made just before it.
// SaveRetailBill already holds sltSaveBill when it gets here; code that needs both locks must take
// them in that same order, or two calls could block each other until the timeout.
void TqxRetailService::RetailPost(fb::Transaction& tr, int64_t billId, const std::string& code, int64_t auditorId) {
    TqxServerLockGuard lock(sltRetailPost, kBusy, kLockTimeoutMs);
    // what the lines say of their money is checked again, as a bill's is
    CheckStoredFigures(tr, billId, "，不能审核！");
    CheckStoredLineMoney(tr, billId, "，不能审核！");
    data::Command audit(S().Command("P_AUDITBILL_EX"));
    audit.SetParam("ABILLID", Variant(billId));
    audit.SetParam("BILLCODE", Variant(code));
    audit.SetParam("AUDITOR_ID", Variant(auditorId));
    audit.SetParam("IGNOROVERCREDIT", Variant(1));  // a retail bill never stops at a credit limit
    audit.SetParam("ISREDWORD", Variant(0));
    audit.Execute(tr);
}

// The checks on the deltas themselves come before the lock, so a refused save does not keep other
// cash desks waiting. The rest is one transaction: lock the bill, check the stored rows, apply the
// deltas, check the outcome and post if asked. Its order matters, because the later checks read
// what the earlier steps wrote.
void TqxRetailService::SaveRetailBill(int64_t ABillId, const remoting::Binary* ABillData, bool APostFlag,
                                      const std::string& ABillCode, int64_t AAuditorId) {
    if (APostFlag) CheckUser(AAuditorId, "审核人");
    if (!ABillData) throw Exception("没有要保存的零售单数据！");
    data::DataStreamReader reader(ABillData->data);
    // The loop after this one picks up known names only, so an unknown table would be dropped
    // without a word; it is refused here instead.
    for (const auto& present : reader.DeltaNames())
        if (std::none_of(std::begin(kSaveOrder), std::end(kSaveOrder),
                         [&](const char* name) { return text::SameText(present, name); }))
            throw Exception("未知的表或字段：" + present);
    // Sorts the deltas into the order of kSaveOrder, whatever order the stream has. A stream with
    // BILLPAYMENT, BILL becomes BILL, BILLPAYMENT, so the head is written before the rows that
    // refer to it.
    std::vector<data::Delta> deltas;
    for (const char* name : kSaveOrder)
        for (const auto& present : reader.DeltaNames())
            if (text::SameText(present, name)) {
                deltas.push_back(reader.ReadDelta(present));
                // Replaces the client's spelling, which may differ in case, with the fixed one
                // that later builds SQL and finds the dataset.
                deltas.back().name = name;
            }
    CheckDeltas(deltas, ABillId);
    CheckRetailSave(deltas, APostFlag);
    DoBeforeProcessDeltaList(deltas);

    // Taken outside the retry, so it stays held when the work is run again after a conflict.
    TqxServerLockGuard lock(sltSaveBill, kBusy, kLockTimeoutMs);
    RunWithConflictRetry(GetConnection(), kBusy, [&](fb::Transaction& tr) {
        // Under the lock and with the row locked: a posted sale is never saved or posted again.
        RetailRow row = LockRetailBill(tr, ABillId);
        // No row means a new bill. A stored one can be saved again only while it is open (0) or
        // hung up (3).
        if (row.found && row.status != 0 && row.status != 3)
            throw Exception("该零售单已经审核，不能再保存！");
        CheckStoredRows(tr, deltas, ABillId);
        std::vector<data::Delta> work = deltas;  // applied again when the work runs again
        // lines the server refuses are refused before anything is written, as a bill's are
        CheckLinesBeforeSave(tr, ABillId, work);
        for (auto& d : work) {
            data::BusinessProcessor bpRetail(S().Dataset(d.name));
            bpRetail.ProcessDelta(tr, d);
        }
        // Read a second time because a new bill has no row until the deltas are applied, and
        // because an update may have changed the type of an existing one.
        row = LockRetailBill(tr, ABillId);
        if (!row.found) throw Exception("零售单不存在，不能保存！");
        if (!IsRetailType(tr, row.typeId)) throw Exception("不是零售单，不能在收银台保存！");
        // These look at the bill as it now stands in the database, stored and changed rows
        // together, which the deltas alone do not show. An exception here takes the applied deltas
        // back with the transaction.
        CheckBillObjects(tr, ABillId, "，不能保存！");
        CheckStoredFigures(tr, ABillId, "，不能保存！");
        if (APostFlag) RetailPost(tr, ABillId, ABillCode, AAuditorId);
    });
}

// Posts a bill that was saved earlier, for example one saved without the post flag. The row is
// locked before its type is read, so the type that was checked is the type that gets posted.
void TqxRetailService::PostRetailBill(int64_t ABillId, const std::string& ABillCode, int64_t AAuditorId) {
    CheckUser(AAuditorId, "审核人");
    RunWithConflictRetry(GetConnection(), kBusy, [&](fb::Transaction& tr) {
        RetailRow row = LockRetailBill(tr, ABillId);
        if (row.found && !IsRetailType(tr, row.typeId)) throw Exception("不是零售单，不能在收银台审核！");
        RetailPost(tr, ABillId, ABillCode, AAuditorId);
    });
}

std::string TqxRetailService::GetRetailBillCode(const std::string&, int64_t APosId, bool AIsReturn) {
    std::string code;
    // The terminal's counter is committed at once: a code is never handed out twice.
    RunWithConflictRetry(GetConnection(), kBusy, [&](fb::Transaction& tr) {
        data::Dataset ds(S().Dataset("P_NEW_RETAILBILLCODE"));
        ds.SetParam("APOSID", Variant(APosId));
        ds.SetParam("AISRETURN", Variant(AIsReturn ? 1 : 0));
        auto t = ds.Open(tr);
        // The work may run more than once; a code left from a run that was rolled back must not be
        // returned.
        code.clear();
        if (!t->IsEmpty()) {
            t->First();
            code = t->Value("ARETAILCODE").AsStringDef("");
        }
    });
    // Reached when the procedure gave no row or a null code, so the caller gets an error and not
    // an empty number.
    if (code.empty()) throw Exception("生成零售单号失败！");
    return code;
}

void TqxRetailService::ClearHangUpBill(int64_t APosId) {
    try {
        InTransaction([&](fb::Transaction& tr) {
            // Subtracting 30 from a timestamp takes off 30 days in Firebird: a call at noon on the
            // 31st reaches back to noon on the 1st. Both deletes share this condition, so they
            // pick the same hung-up bills of the terminal; older ones are kept.
            const std::string recent = "CD_ >= CURRENT_TIMESTAMP - 30 AND BILLTYPE_ID = 1670 AND BILLSTATUS = 3 "
                                       "AND POSID = :POS";
            // Lines go first, because they are found through their bill. With the heads deleted
            // first, EXISTS would match nothing and the lines would stay behind.
            fb::Statement lines(tr, "DELETE FROM BILLDETAIL D WHERE D.CD_ >= CURRENT_TIMESTAMP - 30 AND EXISTS "
                                    "(SELECT 1 FROM BILL WHERE BILL.ID_ = D.BILL_ID AND " + recent + ")");
            lines.Set("POS", Variant(APosId));
            lines.Execute();
            fb::Statement bills(tr, "DELETE FROM BILL WHERE " + recent);
            bills.Set("POS", Variant(APosId));
            bills.Execute();
        });
    } catch (const std::exception& e) {
        throw Exception("清除挂单失败！" + FailureText(e));
    }
}

// Finds the neighbour by id. With bills 10, 12 and 15 and 12 as the current one, next takes the
// smallest larger id, 15, and previous the largest smaller id, 10. An id of 0 is answered as -1,
// meaning there is no bill in that direction.
int64_t TqxRetailService::StepBillId(int64_t current, bool next, bool canViewOtherBill, bool canDoReturn) {
    std::string sql = std::string(next ? "select min(id_) as minid from bill where id_ > :ID"
                                       : "select max(id_) as minid from bill where id_ < :ID") +
                      // the cash desk's bills (their report group), its returns only to one who may return
                      " and billtype_id in (select billtype_id from billtypetrait where reportgroup = 'RETAIL'" +
                      (canDoReturn ? ")" : " and moneysign = 1)");
    if (!canViewOtherBill) sql += " and billmaker_id = :USER";
    fb::Statement st(GetConnection().Transaction(), sql);
    st.Set("ID", Variant(current));
    // Set only when the text contains :USER, under the same condition that added it above.
    if (!canViewOtherBill) st.Set("USER", Variant(SessionObject->UserId));
    st.Execute();
    const int64_t id = st.Fetch() ? st.GetInt64(0) : 0;
    st.Close();
    return id == 0 ? -1 : id;
}

int64_t TqxRetailService::GetPrevBillId(int64_t ACurrentBillId, bool ACanViewOtherBill, bool ACanDoReturn) {
    return StepBillId(ACurrentBillId, false, ACanViewOtherBill, ACanDoReturn);
}

int64_t TqxRetailService::GetNextBillId(int64_t ACurrentBillId, bool ACanViewOtherBill, bool ACanDoReturn) {
    return StepBillId(ACurrentBillId, true, ACanViewOtherBill, ACanDoReturn);
}

// ---- prices and VIP cards

void TqxRetailService::GetRetailPriceInfo(int64_t AStorehouseId, int64_t AGoodsId, int64_t ACardId,
                                          Currency& ARetailPrice, Currency& AVIPPrice, Currency& APromotionPrice,
                                          double& ADiscountRate, int32_t& APriceType) {
    // Cleared first, so goods without a price row answer zeros and not whatever the caller's
    // variables held.
    ARetailPrice = AVIPPrice = APromotionPrice = Currency();
    ADiscountRate = 0;
    APriceType = 0;
    // The shop comes from the session; only storehouse, goods and card are the caller's to choose.
    auto t = PriceInfo(GetConnection().Transaction(), Variant(SessionObject->GetShopId()), Variant(AStorehouseId),
                       AGoodsId, ACardId);
    if (!t) return;
    ARetailPrice = MoneyOf(*t, "RETAILPRICE");
    AVIPPrice = MoneyOf(*t, "VIPPRICE");
    APromotionPrice = MoneyOf(*t, "PROMOTIONPRICE");
    // Percent: the class's rate as stored (95 for 95 %), whatever scale money has.
    ADiscountRate = t->Value("DISCOUNTRATE").AsDoubleDef(0);
    APriceType = static_cast<int32_t>(t->Value("PRICETYPE").AsInt64Def(0));
}

// Asks the same procedure as GetRetailPriceInfo but with null for shop and storehouse. When there
// is no price row it returns false and leaves the three outputs as they were.
bool TqxRetailService::GetVIPPrice(int64_t AGoodsId, int64_t AVIPId, Currency& ARETAILPRICE, Currency& AVIPPRICE,
                                   double& ADISCOUNTRATE) {
    auto t = PriceInfo(GetConnection().Transaction(), Variant::Null(), Variant::Null(), AGoodsId, AVIPId);
    if (!t) return false;
    ARETAILPRICE = MoneyOf(*t, "RETAILPRICE");
    AVIPPRICE = MoneyOf(*t, "VIPPRICE");
    ADISCOUNTRATE = t->Value("DISCOUNTRATE").AsDoubleDef(0);
    return true;
}

std::unique_ptr<remoting::Binary> TqxRetailService::GetVipDataByCode(const std::string& ACode) {
    // Valid through its validity day; a card without one stays valid.
    data::Dataset ds(S().Dataset("VIPCARD"));
    ds.Where().Add("CODE_", Condition::pcEqual, Variant(ACode));
    // Compares with the start of today by the server's clock: a card valid through the 31st is
    // still found on the 31st, but not on the 1st. The date is built here and can stand in the
    // text, while the code typed by the user goes in as a condition value.
    ds.Where().AddText("AND (VALIDITYDATE IS NULL OR VALIDITYDATE >= '" + FormatDateTime("yyyy-mm-dd", Today()) + "')");
    return std::make_unique<remoting::Binary>(WriteDataSets({&ds}));
}

// Counts bills of whatever type or status, so even a hung-up bill makes the card used.
bool TqxRetailService::IsVIPUsed(int64_t AVIPCardId) {
    fb::Statement st(GetConnection().Transaction(), "select count(1) as cnt from bill where card_id = :ID");
    st.Set("ID", Variant(AVIPCardId));
    st.Execute();
    const bool used = st.Fetch() && st.GetInt64(0) > 0;
    st.Close();
    return used;
}

// ---- terminals

std::string TqxRetailService::GetOnlinePosList() { return xml::ForWire(OnlinePosList->ToXML()); }

void TqxRetailService::RegisterPos(int64_t APosId) {
    // Fetches the list anew on each call, so the second check sees what the refresh loaded. It is
    // false when there is no manager, no list or no such terminal.
    auto configured = [&] {
        auto list = BaseInfoManager ? BaseInfoManager->GetBaseInfoList(bitPos) : nullptr;
        return list && list->Find(APosId);
    };
    if (!configured()) {
        // A terminal added since the cache was loaded.
        if (BaseInfoManager) BaseInfoManager->RefreshBaseInfo(bitPos);
        if (!configured()) throw Exception("零售配置不正确，指定的POS机不存在！请先配置后再处理零售单据！");
    }
    // The user's details are copied from the session, so the entry can name the cashier to other
    // sessions through IsPosRegistered.
    auto pos = std::make_shared<TqxOnlinePos>();
    pos->PosId = APosId;
    pos->UserId = SessionObject->UserId;
    pos->UserCode = SessionObject->UserCode;
    pos->UserName = SessionObject->UserName;
    pos->SessionId = Context().ClientId().ToString();
    OnlinePosList->AddPos(pos, true);
    // Announced once the entry is in the list, so a client that reacts by asking for the list can
    // find the terminal there.
    MessageBroker().BroadcastOnlinePosChanged(pos->SessionId, pos.get(), pctEnter);
}

void TqxRetailService::UnregisterPos(int64_t APosId) {
    TqxOnlinePosPtr pos = OnlinePosList->FindPos(APosId);
    // A terminal that is not registered is not an error, so signing off twice does no harm.
    if (!pos) return;
    // Sent while the entry is still at hand, since the message is built from it; the list gives it
    // up afterwards.
    MessageBroker().BroadcastOnlinePosChanged(Context().ClientId().ToString(), pos.get(), pctLeave);
    // This terminal's entry (its session may hold another terminal too).
    OnlinePosList->RemovePos(*pos);
}

bool TqxRetailService::IsPosRegistered(int64_t APosId, std::string& AUserName) {
    TqxOnlinePosPtr pos = OnlinePosList->FindPos(APosId);
    if (!pos) return false;
    // Set only when the terminal is found; on false the caller's text is unchanged.
    AUserName = pos->UserName;
    return true;
}

}  // namespace qx

QX_REGISTER_SERVICE(qx::soRetailService, "qxRetailService", [] {
    // The rights are declared before the registration is returned, so they are in place by the
    // time the operations become callable through it.
    qx::DeclareRetailServiceRights();
    return qx::SuperServiceRegistration(
        "qxRetailService", [] { return std::make_unique<qx::TqxRetailService>(); },
        qx::services::TqxRetailService_Invoker::Get(), qx::TqxRetailService::Operations());
});
