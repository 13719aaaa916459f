/*
 * Serves the finance side of the bill system: voucher lists, bills to settle, opening balances,
 * month closings and initial amounts. A read builds a named dataset, narrows it by conditions or
 * parameters, and then either streams it to the client as it is or loads it into a table from
 * which amounts are taken. Writes take two paths: settlement rows arrive as a delta through
 * UpdateData, while initial amounts go to database commands run by RunSave. After such a command
 * succeeds, the message broker is told which base data changed. Database errors on both write
 * paths are turned into plain exceptions carrying the database's user message.
 */
#include "qxFinanceService_Impl.h"

#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxFbError.h"
#include "qxLibrary_Invk.h"
#include "qxSchemaTexts.h"
#include "qxServerMessageBroker.h"
#include "qxServerServices.h"
#include "qxText.h"

namespace qx {

using data::Condition;

namespace {

// Dates before which balances are summed are whole days.
TDateTime Day(TDateTime t) {
    // Only year, month and day go into the new value, so 5 March 14:30 becomes 5 March 00:00.
    // Paired with a strict "before" test, this keeps every bill of that day out of an opening
    // balance.
    DateParts p = DecodeDateTime(t);
    return EncodeDate(p.year, p.month, p.day);
}

// A SUM over no rows is null in SQL, so null has to count as zero here for the totals below to add
// up.
Currency Money(const Variant& v) { return v.IsEmptyOrNull() ? Currency() : v.AsCurrency(); }

// Adds the first row's two money columns (null adds nothing).
void AddFirstRow(const data::DataTable& t, const char* recieve, const char* pay,
                 services::PartnerAccountPreremain& r) {
    // An empty result leaves r untouched, so the caller can add several sources one after the
    // other into the same r.
    if (t.RecordCount() == 0) return;
    const auto& row = t.RowValues(0);
    r.Recieve += Money(row[t.FieldIndex(recieve)]);
    r.Pay += Money(row[t.FieldIndex(pay)]);
}

}  // namespace

TqxFinanceService::TqxFinanceService() : TqxSuperService("TqxFinanceService") {}

// The decision rests on the table a dataset writes to, not on the dataset's own name. Only the two
// settlement tables are accepted.
bool TqxFinanceService::CanUpdateDataset(const data::DatasetDef& dataset) const {
    return text::SameText(dataset.targetTable, "BILLASSIGN") ||
           text::SameText(dataset.targetTable, "MATERIALFLOWBILLASSIGN");
}

// Logistics settlement rows are saved for one bill at a time: every row (old and
// new values) names the same bill, a logistics collection or payment bill.
void TqxFinanceService::CheckLogisticsSettlement(const remoting::Binary& aDelta) {
    data::DataStreamReader reader(aDelta.data);
    // A delta may carry several datasets; those with another name are passed over without a check
    // here.
    for (const auto& name : reader.DeltaNames()) {
        if (!text::SameText(name, "MaterialFlowBillAssign")) continue;
        const data::Delta d = reader.ReadDelta(name);
        const int bill = d.IndexOf("BILLID");
        // Zero means no bill seen yet. The first row sets it and every later value must match it.
        int64_t billId = 0;
        for (const auto& c : d.changes)
            for (const auto* values : {&c.oldValues, &c.newValues}) {
                // A change may hold only one of the two value lists, so the empty one is skipped
                // rather than taken for a row without a bill.
                if (values->empty()) continue;
                // A delta without a BILLID column, or a null id, yields 0 and is refused by the
                // next test. Testing bill first also keeps -1 from being used as an index.
                const int64_t id = bill < 0 ? 0 : (*values)[static_cast<size_t>(bill)].AsInt64Def(0);
                // Old and new values are compared too, so a row cannot be moved between bills: old
                // 12 and new 15 sets billId to 12, then fails on 15.
                if (id == 0 || (billId != 0 && id != billId))
                    throw Exception("物流结算明细只能属于一张物流代收（代付）款单！");
                billId = id;
            }
        // Still zero here means the dataset held no values at all, so there is no bill to look up.
        if (billId == 0) continue;
        // The type is read from the stored bill, not from the delta, so the bill must be saved
        // before its settlement rows.
        const Variant type = QueryValue("SELECT BILLTYPE_ID FROM BILL WHERE ID_ = :ID", {{"ID", Variant(billId)}});
        if (type.IsEmptyOrNull()) throw Exception("此单尚未保存，请先保存单据!");
        const int64_t t = type.AsInt64Def(0);
        // Only these two bill types may own logistics settlement rows.
        if (t != 1674 && t != 1675) throw Exception("物流结算明细只能属于一张物流代收（代付）款单！");
    }
}

std::unique_ptr<remoting::Binary> TqxFinanceService::UpdateData(const remoting::Binary* aDelta) {
    // The check stands before the base class saves anything and outside the try block, so its own
    // messages reach the caller unchanged. A null delta skips it and is handed on as it is.
    if (aDelta) CheckLogisticsSettlement(*aDelta);
    try {
        return TqxSuperService::UpdateData(aDelta);
    } catch (const fb::FbError& e) {
        // A refused settlement row answers the database's own words.
        throw Exception(e.UserMessage());
    }
}

// Without a session object the shop falls back to 2. The month closings and both initial balance
// saves take their shop from here, not from the caller.
int64_t TqxFinanceService::ShopId() { return SessionObject ? SessionObject->GetShopId() : 2; }

std::unique_ptr<remoting::Binary> TqxFinanceService::Stream(data::Dataset& ds) {
    return std::make_unique<remoting::Binary>(WriteDataSets({&ds}));
}

// ---- vouchers and settlements ----

std::unique_ptr<remoting::Binary> TqxFinanceService::GetCredenceData(int64_t AccountId, TDateTime ABeginDate,
                                                                     TDateTime AEndDate) {
    auto ds = NewDataSet("Credences");
    ds->Where().Add("CREDENCE.ACCOUNT_ID", Condition::pcEqual, Variant(AccountId));
    // Both dates go on as given, without the cut to whole days that GetPreRemain makes.
    ds->Where().AddDateRange("BILL.BILLDATE", ABeginDate, AEndDate);
    return Stream(*ds);
}

std::unique_ptr<remoting::Binary> TqxFinanceService::GetAssignedBill(int64_t ABillId) {
    auto ds = NewDataSet("BILLASSIGN");
    ds->Where().Add("BILLID", Condition::pcEqual, Variant(ABillId));
    ds->Where().SetOrderBy("REFBILLDATE");
    return Stream(*ds);
}

std::unique_ptr<remoting::Binary> TqxFinanceService::GetAssignedMaterialFlowBill(int64_t ABillId) {
    auto ds = NewDataSet("MaterialFlowBillAssign");
    ds->Where().Add("BILLID", Condition::pcEqual, Variant(ABillId));
    // Oldest bills first, bills of one day in the order their rows were made (the
    // open bills' order): the order the client settles them in.
    ds->Where().SetOrderBy("REFBILLDATE, ID_");
    return Stream(*ds);
}

std::unique_ptr<remoting::Binary> TqxFinanceService::GetBillForAssign(int64_t APartnerId, int64_t AShopId,
                                                                      const std::string& AAccountCode,
                                                                      int64_t ACurBillId) {
    auto ds = NewDataSet("BillForAssign");
    // The account code only picks a side: "1131", with or without blanks around it, gives 1, and
    // any other code, even an empty one, gives 0.
    ds->SetParam("ARECEIVABLE", Variant(text::Trim(AAccountCode) == "1131" ? 1 : 0));
    ds->SetParam("ACURBILLID", Variant(ACurBillId));
    ds->SetParam("ASHOPID", Variant(AShopId));
    ds->SetParam("APARTNERID", Variant(APartnerId));
    return Stream(*ds);
}

std::unique_ptr<remoting::Binary> TqxFinanceService::GetMaterialFlowBillForAssign(int64_t APartnerId,
                                                                                  int64_t AMaterialFlowCompanyId,
                                                                                  int64_t AShopId,
                                                                                  const std::string& AAccountCode,
                                                                                  int64_t ACurBillId) {
    auto ds = NewDataSet("MaterialFlowBillForAssign");
    ds->SetParam("ARECEIVABLE", Variant(text::Trim(AAccountCode) == "1131" ? 1 : 0));
    ds->SetParam("ACURBILLID", Variant(ACurBillId));
    ds->SetParam("ASHOPID", Variant(AShopId));
    ds->SetParam("APARTNERID", Variant(APartnerId));
    ds->SetParam("ACOMPANYID", Variant(AMaterialFlowCompanyId));
    return Stream(*ds);
}

// Adds what other bills have already settled on the referenced bill to that bill's own signed
// CurMoney. With audited rows of 30 and 20, CurMoney 100 and OPENSIGN -1, the result is 50 - 100 =
// -50.
double TqxFinanceService::GetOtherBillPayMoney(int64_t ARefBillId, int64_t ABillId) {
    // Rows of ABillId itself are left out, so a bill that is being edited does not count its own
    // earlier settlement. Unaudited rows do not count either.
    const Currency old = Money(QueryValue(
        "Select Sum(Money) OldMoney from BillAssign where Audited = 1 and RefBillId = :REF and BillId <> :BILL",
        {{"REF", Variant(ARefBillId)}, {"BILL", Variant(ABillId)}}));
    // The left join keeps a bill whose type has no trait row. OPENMONEY is then null, the
    // comparison is not true, and IIF falls to the factor 1.
    const Currency cur = Money(QueryValue(
        // the money paid now, with the sign of the open money its type leaves
        "Select IIF(T.OPENMONEY <> 'NONE', T.OPENSIGN, 1) * B.CurMoney CurMoney from Bill B LEFT JOIN BILLTYPETRAIT T "
        "ON T.BILLTYPE_ID = B.BILLTYPE_ID where B.id_ = :REF",
        {{"REF", Variant(ARefBillId)}}));
    return (old + cur).ToDouble();
}

// Sums the audited settlements of other bills only. Unlike GetOtherBillPayMoney it does not add
// the referenced bill's own CurMoney, so rows of 30 and 20 give 50.
double TqxFinanceService::GetOtherMaterialFlowBillPayMoney(int64_t ARefBillId, int64_t ABillId) {
    return Money(QueryValue("Select Sum(Money) OldMoney from MaterialFlowBillAssign where Audited = 1 and RefBillId = "
                            ":REF and BillId <> :BILL",
                            {{"REF", Variant(ARefBillId)}, {"BILL", Variant(ABillId)}}))
        .ToDouble();
}

// ---- balances ----

Currency TqxFinanceService::GetAccountFieldValue(const std::string& AFieldName, const std::string& AAccountCode,
                                                 int64_t AHistoryId, int64_t AShopId) {
    // History id 0 reads the current account row; any other id reads the row kept for that month
    // closing, which needs the extra HISTORYID condition below.
    auto ds = NewDataSet(AHistoryId != 0 ? "MONTHBALANCE" : "ACCOUNT");
    // Only a money column of the account row is answered.
    const int field = ds->Def().FieldIndex(text::Trim(AFieldName));
    // The name comes from the caller, so an unknown or non-numeric column is refused before any
    // query runs. The index test must stay first, since a negative index would reach outside the
    // field list.
    if (field < 0 || !data::IsNumericType(ds->Def().fields[static_cast<size_t>(field)].type))
        throw data::EDataError("数据集“" + ds->Name() + "”没有金额字段“" + AFieldName + "”！");
    ds->Where().Add("CODE_", Condition::pcEqual, Variant(AAccountCode));
    ds->Where().Add("SHOP_ID", Condition::pcEqual, Variant(AShopId));
    if (AHistoryId != 0) ds->Where().Add("HISTORYID", Condition::pcEqual, Variant(AHistoryId));
    auto t = CreateCDS(*ds);
    // An account without a row for this shop or closing answers zero, not an error.
    if (t->IsEmpty()) return {};
    t->First();
    // The value is read by the name in the dataset definition, not by the caller's untrimmed text.
    return Money(t->Value(ds->Def().fields[static_cast<size_t>(field)].name));
}

// Opening balance of an account at the start of ADate's day: the initial balance plus all earlier
// voucher lines. ADirection is the sign of a debit. With INIREMAIN 100, debits 30, credits 50 and
// direction -1, the lines give (30 - 50) * -1 = 20 and the result is 120; direction 1 gives 80.
Currency TqxFinanceService::GetPreRemain(int64_t AccountId, TDateTime ADate, int32_t ADirection) {
    const Currency ini = Money(QueryValue("SELECT INIREMAIN FROM " + schema::kAccountLive + " WHERE ID_ = :ID", {{"ID", Variant(AccountId)}}));
    auto ds = NewDataSet("Credences");
    ds->Where().Add("CREDENCE.ACCOUNT_ID", Condition::pcEqual, Variant(AccountId));
    ds->Where().Add("BILL.BILLDATE", Condition::pcLess, Variant(Day(ADate)));
    auto t = CreateCDS(*ds);
    Currency sum;
    for (int i = 0; i < t->RecordCount(); ++i) {
        t->MoveTo(i);
        sum += (Money(t->Value("DEBIT")) - Money(t->Value("CREDIT"))) * ADirection;
    }
    // The direction is applied to the movements only; INIREMAIN is added with the sign it is
    // stored with.
    return ini + sum;
}

// Both steps add into the same result: first the initial amounts, then the sums of movements up to
// the day given by ADate.
std::unique_ptr<services::PartnerAccountPreremain> TqxFinanceService::GetPartnerAccountPremain(TDateTime ADate,
                                                                                               int64_t APartnerId,
                                                                                               int64_t AEmployeeId,
                                                                                               int64_t AShopId) {
    auto r = std::make_unique<services::PartnerAccountPreremain>();
    // An employee's figures over all partners carry no initial amounts.
    if (!(APartnerId == -1 && AEmployeeId > 0)) {
        // Only the pair of partner -1 and a positive employee id skips this step. Partner -1
        // without an employee still reads initial amounts.
        auto ini = NewDataSet("PartnerIniRemain");
        ini->SetParam("APARTNERID", Variant(APartnerId));
        ini->SetParam("ASHOPID", Variant(AShopId));
        AddFirstRow(*CreateCDS(*ini), "INIRECIEVE", "INIPAY", *r);
    }
    auto moves = NewDataSet("PartnerPreRemain");
    moves->SetParam("APARTNERID", Variant(APartnerId));
    moves->SetParam("AEMPLOYEEID", Variant(AEmployeeId));
    moves->SetParam("ASHOPID", Variant(AShopId));
    // The time of day is dropped, so two calls on the same day ask for the same balance.
    moves->SetParam("ADATE", Variant(Day(ADate)));
    AddFirstRow(*CreateCDS(*moves), "RECIEVESUM", "PAYSUM", *r);
    return r;
}

// Works like GetPartnerAccountPremain for a logistics company, but the initial amounts are always
// read, and they come from a filtered dataset instead of a parameterised one. Only the first
// matching row counts.
std::unique_ptr<services::PartnerAccountPreremain> TqxFinanceService::GetMaterialFlowAccountPremain(
    TDateTime ADate, int64_t AMaterialFlowCompanyId, int64_t AShopId) {
    auto r = std::make_unique<services::PartnerAccountPreremain>();
    auto ini = NewDataSet("MATERIALFLOWFINACIAL");
    ini->Where().Add("MATERIALFLOWCOMPANY_ID", Condition::pcEqual, Variant(AMaterialFlowCompanyId));
    ini->Where().Add("SHOP_ID", Condition::pcEqual, Variant(AShopId));
    AddFirstRow(*CreateCDS(*ini), "INIRECIEVE", "INIPAY", *r);
    auto moves = NewDataSet("MaterialFlowPreRemain");
    moves->SetParam("ACOMPANYID", Variant(AMaterialFlowCompanyId));
    moves->SetParam("ASHOPID", Variant(AShopId));
    moves->SetParam("ADATE", Variant(Day(ADate)));
    AddFirstRow(*CreateCDS(*moves), "RECIEVESUM", "PAYSUM", *r);
    return r;
}

std::unique_ptr<services::MonthBalanceInfoArray> TqxFinanceService::GetMonthBalanceInfo() {
    auto ds = NewDataSet("MONTHBALANCEHISTORY");
    ds->SetParam("ASHOPID", Variant(ShopId()));
    auto t = CreateCDS(*ds);
    auto r = std::make_unique<services::MonthBalanceInfoArray>();
    for (int i = 0; i < t->RecordCount(); ++i) {
        t->MoveTo(i);
        auto* item = r->Add();
        item->Name = t->Value("NAME_").AsStringDef("");
        // A null date is answered as a default TDateTime, since AsDateTime is called only on a
        // present value.
        item->BeginDate = t->Value("BEGINDATE").IsEmptyOrNull() ? TDateTime() : t->Value("BEGINDATE").AsDateTime();
        item->EndDate = t->Value("ENDDATE").IsEmptyOrNull() ? TDateTime() : t->Value("ENDDATE").AsDateTime();
    }
    return r;
}

// ---- initial balances ----

void TqxFinanceService::RunSave(data::Command& cmd, const std::string& prefix) {
    try {
        // The FbError handler has to come before the general one, which would otherwise catch the
        // same error and answer what() instead of the user message.
        InTransaction([&](fb::Transaction& tr) { cmd.Execute(tr); });
    } catch (const fb::FbError& e) {
        throw Exception(prefix + e.UserMessage());
    } catch (const std::exception& e) {
        throw Exception(prefix + e.what());
    }
}

// Stores a partner's initial receivable and payable for the session's shop, then announces the
// change under the name "Partner". The doubles are turned into Currency before they reach the
// command.
void TqxFinanceService::SaveIniPartnerAccount(int64_t APartnerId, double AIniReceive, double AInipay) {
    data::Command cmd(FinanceServiceSchema().Command("P_INI_PARTNERACCOUNT_SAVE"));
    cmd.SetParam("APARTNERID", Variant(APartnerId));
    cmd.SetParam("ASHOPID", Variant(ShopId()));
    cmd.SetParam("AINIRECEIVE", Variant(Currency::FromDouble(AIniReceive)));
    cmd.SetParam("AINIPAY", Variant(Currency::FromDouble(AInipay)));
    RunSave(cmd, "保存期初应收应付发生错误!");
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Context().ClientId().ToString(), "Partner");
}

// Stores an account's initial debit and credit for the session's shop through a command that also
// takes movement amounts.
void TqxFinanceService::SaveIniAccount(const std::string& AAccountCode, double AIniDebit, double AIniCredit) {
    data::Command cmd(FinanceServiceSchema().Command("P_WRITEACCOUNTS"));
    cmd.SetParam("ACCOUNTCODE", Variant(AAccountCode));
    cmd.SetParam("SHOPID", Variant(ShopId()));
    cmd.SetParam("INIDEBIT", Variant(Currency::FromDouble(AIniDebit)));
    cmd.SetParam("INICREDIT", Variant(Currency::FromDouble(AIniCredit)));
    // Movements and deltas are passed as zero with INIFLAG 1, so the two initial amounts are the
    // only figures this call brings in.
    cmd.SetParam("DEBIT", Variant(Currency()));
    cmd.SetParam("CREDIT", Variant(Currency()));
    cmd.SetParam("INIFLAG", Variant(1));
    cmd.SetParam("INIDEBITDELTA", Variant(Currency()));
    cmd.SetParam("INICREDITDELTA", Variant(Currency()));
    cmd.SetParam("PARENTFLAG", Variant(0));
    RunSave(cmd, "保存期初发生错误!");
    // Must stay after RunSave: a notice sent earlier could make clients reload the old amounts.
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Context().ClientId().ToString(), "Account");
}

}  // namespace qx

// The rights are declared first, before the registration is returned. The factory creates a new
// service object each time it is called.
QX_REGISTER_SERVICE(qx::soFinanceService, "qxFinanceService", [] {
    qx::DeclareFinanceServiceRights();
    return qx::SuperServiceRegistration(
        "qxFinanceService", [] { return std::make_unique<qx::TqxFinanceService>(); },
        qx::services::TqxFinanceService_Invoker::Get(), qx::ContractOperations("qxFinanceService"));
});
