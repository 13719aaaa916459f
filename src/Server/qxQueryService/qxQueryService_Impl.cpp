/*
 * Answers report queries, warning checks, opening stock positions, promotion searches and serial
 * or batch lists, and makes a few writes for reconciliation marks and repairs. Most reads take a
 * dataset by name, set its conditions or parameters and pass it to Answer, which writes the result
 * as a stream inside a transaction. Warning checks mostly count rows through CountRows instead.
 * Values from a request are checked before the query runs, and an overflow reported by the engine
 * is turned into a message naming the report. The last part declares the rights and registers the
 * service.
 */
#include "qxQueryService_Impl.h"

#include <map>

#include "qxBusinessProcessor.h"
#include "qxDataStream.h"
#include "qxFbError.h"
#include "qxFbStatement.h"
#include "qxLibrary_Invk.h"
#include "qxServerServices.h"
#include "qxServerUtils.h"
#include "qxSessionObjects.h"
#include "qxText.h"

namespace qx {

namespace {

// A quoted text value ('2012-01-01') as the client writes dates; the quotes go
// for parameters that are not text.
Variant Unquoted(const Variant& v, data::DataType type) {
    // Text and memo parameters come back untouched, since quotes there may belong to the value.
    // For other types blanks and one outer pair of quotes go: " '2012-01-01' " becomes 2012-01-01.
    // The result is still a string, so the caller has to convert it. The size test keeps a lone
    // quote from counting as a pair.
    if (v.Type() != VarType::String || type == data::DataType::String || type == data::DataType::Memo) return v;
    std::string s = text::Trim(v.AsString());
    if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') s = s.substr(1, s.size() - 2);
    return Variant(s);
}

// Database errors have a text meant for the user; other exceptions have just what().
// SetCheckedFlag puts its own prefix in front of the result.
std::string Message(const std::exception& e) {
    if (auto* f = dynamic_cast<const fb::FbError*>(&e)) return f->UserMessage();
    return e.what();
}

// The base goods of a goods row (stock is kept per base goods).
int64_t BaseGoods(fb::Transaction& tr, int64_t goodsId) {
    // An id of zero or less is handed back without a query, so the callers can still tell that no
    // goods was named. An id without a goods row also comes back unchanged.
    if (goodsId <= 0) return goodsId;
    fb::Statement st(tr, "SELECT BASEGOODSID FROM GOODS WHERE ID_ = :ID");
    st.Set("ID", Variant(goodsId));
    st.Execute();
    return st.Fetch() ? st.GetInt64(0) : goodsId;
}

// A dated report's period runs forwards: start ≤ bill date < end.
void CheckDateRange(const Variant& start, const Variant& end) {
    // A missing end leaves the period open and passes. Equal values pass too: 2012-01-01 to
    // 2012-01-01 is accepted, 2012-01-02 to 2012-01-01 is refused.
    if (start.IsEmptyOrNull() || end.IsEmptyOrNull()) return;
    if (start.AsDateTime().value > end.AsDateTime().value)
        throw Exception("开始日期不能晚于结束日期！");
}

}  // namespace

// A null list gives an empty result and null items are skipped, so the result can be shorter than
// the list and positions need not match.
std::vector<data::QueryParam> ToQueryParams(const services::qxQueryParamList* list) {
    std::vector<data::QueryParam> out;
    if (!list) return out;
    for (int i = 0; i < list->Count(); ++i) {
        const services::qxQueryParam* p = list->GetItems(i);
        if (!p) continue;
        data::QueryParam q;
        q.ParamName = p->ParamName;
        q.Condition = p->Condition;
        q.IsBetween = p->IsBetween;
        q.IsTextCondition = p->IsTextCondition;
        q.ParamValue = p->ParamValue;
        q.ParamValue_2 = p->ParamValue_2;
        out.push_back(std::move(q));
    }
    return out;
}

TqxQueryService::TqxQueryService() : TqxSuperService("TqxQueryService") {}

// The dataset must have its conditions and parameters set before it comes here. Of the failures,
// database errors alone get a second look: RefuseOverflow either throws a clearer message or
// returns, and then the bare throw passes the original error on. The sent parameters let it tell a
// request's own overlong text from one made by the report.
std::unique_ptr<remoting::Binary> TqxQueryService::Answer(data::Dataset& ds, const std::vector<data::QueryParam>& sent) {
    auto out = std::make_unique<remoting::Binary>();
    try {
        InTransaction([&](fb::Transaction&) { out->data = WriteDataSets({&ds}); });
    } catch (const fb::FbError& e) {
        RefuseOverflow(ds.Def(), sent, e);
        throw;
    }
    return out;
}

// Returning normally means that the original error should stand. Example: the engine expected
// length 20 and got 35. If the request sent a string of 35 bytes, the function returns; otherwise
// it blames the report and names the result's text columns of size 20.
void TqxQueryService::RefuseOverflow(const data::DatasetDef& def, const std::vector<data::QueryParam>& sent,
                                     const fb::FbError& e) {
    // A text the report made itself, too long for its result: the report failed.
    // A value the request sent is at fault only when it is as long as the one
    // that did not fit (the engine counts the bytes as sent).
    const std::string engine = e.what();
    // A figure beyond what the engine's arithmetic holds (a sum of the books'
    // money): the report failed, in the system's words.
    if (engine.find("Integer overflow") != std::string::npos ||
        engine.find("numeric value is out of range") != std::string::npos) {
        // The engine's text goes to the log first, because the exception thrown next no longer
        // contains it.
        LogIt("数据库错误: " + def.name + ": " + engine);
        throw Exception("报表“" + def.name + "”未能完成：计算结果的数值超出允许的范围！");
    }
    // A negative expected length means the message names none, so this is not a text that was too
    // long and the caller rethrows it.
    const int max = data::ExpectedLengthIn(engine), actual = data::ActualLengthIn(engine);
    if (max < 0) return;
    // Both values are compared, as a range sends two. The length is in bytes here, unlike the
    // character counts used when a request's texts are checked beforehand.
    for (const data::QueryParam& p : sent)
        for (const Variant* v : {&p.ParamValue, &p.ParamValue_2})
            if (v->Type() == VarType::String && v->AsString().size() == static_cast<size_t>(actual)) return;
    LogIt("数据库错误: " + def.name + ": " + engine);
    // Several columns can share the declared size, so every match is listed, as in “A”、“B”. With
    // no match the message speaks of the result without naming a column.
    std::string columns;
    for (const auto& f : def.fields)
        if (f.type == data::DataType::String && f.size == max) columns += (columns.empty() ? "“" : "、“") + f.name + "”";
    throw Exception("报表“" + def.name + "”未能完成：" +
                    (columns.empty() ? std::string("结果中有") : "结果" + columns + "有") + "超过" +
                    std::to_string(max) + "个字符的值！");
}

// Opens the dataset and counts the rows of the resulting table, so the cost grows with the result.
// Each call runs in a transaction of its own.
int32_t TqxQueryService::CountRows(data::Dataset& ds) {
    int32_t n = 0;
    InTransaction([&](fb::Transaction& tr) { n = static_cast<int32_t>(ds.Open(tr)->RecordCount()); });
    return n;
}

// ---- the two generic queries ----

std::unique_ptr<remoting::Binary> TqxQueryService::ExecuteQuery(const std::string& ADataSetName,
                                                                const services::qxQueryParamList* AParamList) {
    // An empty name is answered with an empty stream, without looking up a dataset.
    if (ADataSetName.empty()) return std::make_unique<remoting::Binary>();
    auto ds = NewDataSet(ADataSetName);
    const std::vector<data::QueryParam> params = ToQueryParams(AParamList);
    // A text longer than its column is refused by the column's name.
    for (const auto& p : params) {
        // A text condition is not tied to one column, so there is no field size to hold it
        // against.
        if (p.IsTextCondition) continue;
        // Conditions may carry a table alias while field names do not: "A.GOODSNAME" is looked up
        // as "GOODSNAME".
        std::string column = text::Trim(p.ParamName);
        if (const size_t dot = column.rfind('.'); dot != std::string::npos) column = column.substr(dot + 1);
        const int f = ds->Def().FieldIndex(column);
        // A name that is no result field is just not checked here; its condition still reaches the
        // where clause below.
        if (f < 0) continue;
        const data::FieldDef& field = ds->Def().fields[static_cast<size_t>(f)];
        // A size of zero or less states no limit to check against.
        if (field.type != data::DataType::String || field.size <= 0) continue;
        for (const Variant* v : {&p.ParamValue, &p.ParamValue_2})
            if (v->Type() == VarType::String && data::CharCount(v->AsString()) > static_cast<size_t>(field.size))
                throw Exception(data::TooLongMessage(field.name, field.size));
    }
    // A range of dates runs forwards, as in the dated reports.
    for (const auto& p : params) {
        // A range can be marked by the flag or by the condition code, and either one is enough.
        if (p.IsTextCondition || (!p.IsBetween && p.Condition != static_cast<int>(data::Condition::pcBetween)))
            continue;
        std::string column = text::Trim(p.ParamName);
        if (const size_t dot = column.rfind('.'); dot != std::string::npos) column = column.substr(dot + 1);
        const int f = ds->Def().FieldIndex(column);
        if (f < 0 || ds->Def().fields[static_cast<size_t>(f)].type != data::DataType::DateTime) continue;
        Variant start, end;
        // The converted values serve the comparison alone; the where clause is built from the
        // values as sent. Both must be converted first, since the request may write dates as text.
        try {
            start = data::CoerceToField(ds->Def().fields[static_cast<size_t>(f)], p.ParamValue);
            end = data::CoerceToField(ds->Def().fields[static_cast<size_t>(f)], p.ParamValue_2);
        } catch (const std::exception&) {
            continue;  // the where builder refuses a value it cannot read
        }
        CheckDateRange(start, end);
    }
    // Conditions are added after all checks have passed, so a refused request never reaches the
    // database. The same list goes to Answer to judge an overflow.
    TqxServerDBUtils::ParamListToDAWhere(params, ds->Where());
    return Answer(*ds, params);
}

std::unique_ptr<remoting::Binary> TqxQueryService::ExecuteQueryBySP(const std::string& ADataSetName,
                                                                    const services::qxQueryParamList* AParamList) {
    // Parameters are matched by name with those the procedure declares. Each value is unquoted,
    // measured and test-converted before it is set, so bad input is refused with the parameter's
    // name instead of an engine error.
    auto ds = NewDataSet(text::Trim(ADataSetName));
    const data::DatasetDef& def = ds->Def();
    // Holds the converted values under upper-case names, so the date pairs below are found however
    // the schema writes them.
    std::map<std::string, Variant> set;
    const std::vector<data::QueryParam> sent = ToQueryParams(AParamList);
    for (const auto& p : sent) {
        if (p.IsTextCondition) continue;
        const data::ParamDef* param = def.FindParam(text::Trim(p.ParamName));
        if (!param) continue;  // names the procedure does not take are ignored
        Variant v = Unquoted(p.ParamValue, param->type);
        // a text longer than the procedure takes is refused by its name, before it runs
        if (param->type == data::DataType::String && param->size > 0 && v.Type() == VarType::String &&
            data::CharCount(v.AsString()) > static_cast<size_t>(param->size))
            throw Exception(data::TooLongMessage(param->name, param->size));
        try {
            // A temporary field definition lets a parameter go through the same conversion as a
            // column. A date parameter sent as 'abc' fails here and the message names both the
            // parameter and the value.
            set[text::UpperAscii(param->name)] =
                data::CoerceToField(data::FieldDef{param->name, param->type, param->size, data::ffNone}, v);
        } catch (const std::exception&) {
            throw Exception("查询参数“" + param->name + "”的值“" + v.AsStringDef("") + "”不正确！");
        }
        // The dataset gets the unquoted value; the converted one is kept for the date check.
        ds->SetParam(param->name, v);
    }
    // The procedures name their periods in four ways. A pair is checked when both of its names
    // were sent, so a single date passes.
    for (const auto& [start, end] : {std::pair{"STARTDATE", "ENDDATE"}, std::pair{"ASTARTDATE", "AENDDATE"},
                                     std::pair{"BEGINDATE", "ENDDATE"}, std::pair{"ABEGINDATE", "AENDDATE"}})
        if (set.count(start) && set.count(end)) CheckDateRange(set[start], set[end]);
    InTransaction([&](fb::Transaction&) {
        // These come after the request's values on purpose: a session or shop id sent by the
        // client is overwritten with the one of the current session. Moving this above the loop
        // would let the client choose the shop.
        if (const data::ParamDef* s = FindSessionIdParam(def)) ds->SetParam(s->name, Variant(SessionObject->GenSessionId()));
        if (const data::ParamDef* s = FindShopIdParam(def)) ds->SetParam(s->name, Variant(SessionObject->GetShopId()));
    });
    return Answer(*ds, sent);
}

// ---- trees and warnings ----

std::unique_ptr<remoting::Binary> TqxQueryService::GetTreeDataSet(int32_t ATreeType) {
    // The position is the tree number the client sends: 0 gives PARTNERCLASS, 1 GOODSCLASS, 2
    // STOREHOUSECLASS. Reordering the array would return the wrong tree. Number 3 is not a class
    // type and is read from the DEPARTMENT dataset.
    static const char* const kClassTypes[] = {"PARTNERCLASS", "GOODSCLASS", "STOREHOUSECLASS"};
    std::unique_ptr<data::Dataset> ds;
    if (ATreeType == 3) {
        ds = NewDataSet("DEPARTMENT");
    } else if (ATreeType >= 0 && ATreeType <= 2) {
        ds = NewDataSet("SYSCLASS");
        ds->Where().Add("CLASSTYPE", data::Condition::pcEqual, Variant(std::string(kClassTypes[ATreeType])));
    } else {
        throw Exception("不支持的类别树：" + std::to_string(ATreeType));
    }
    return Answer(*ds);
}

// A negative storehouse id asks for the shop-wide warnings and matches what CheckStockWarn hands
// out in that case. Zero counts as a storehouse id. When a storehouse is given, AShopId plays no
// part.
std::unique_ptr<remoting::Binary> TqxQueryService::GetStockWarnData(int64_t AStoreHouseId, int64_t AShopId) {
    std::unique_ptr<data::Dataset> ds;
    if (AStoreHouseId < 0) {
        ds = NewDataSet("STOCKWARNINALLSTOREHOUSE");
        ds->Where().Add("H.SHOP_ID", data::Condition::pcEqual, Variant(AShopId));
    } else {
        ds = NewDataSet("STOCKWARNED");
        ds->Where().Add("A.STOREHOUSE_ID", data::Condition::pcEqual, Variant(AStoreHouseId));
    }
    return Answer(*ds);
}

// Finds the first storehouse of the shop with warnings and stops there, so ACount is that
// storehouse's count and not the shop's total. Example: of storehouses 3, 5 and 8, number 5 has 4
// warnings, so the answer is 4 and 5, and 8 is not queried.
void TqxQueryService::CheckStockWarn(int64_t AShopId, int32_t& ACount, int64_t& AStoreHouseId) {
    // Both outputs are cleared first, so a shop without warnings reports 0 and 0.
    ACount = 0;
    AStoreHouseId = 0;
    auto stores = NewDataSet("STOREHOUSE");
    stores->Where().Add("SHOP_ID", data::Condition::pcEqual, Variant(AShopId));
    std::unique_ptr<data::DataTable> list;
    InTransaction([&](fb::Transaction& tr) { list = stores->Open(tr); });
    // The storehouse list was read in a transaction that has already ended; each count below opens
    // another one, so the counts are not one common snapshot.
    for (list->First(); !list->Eof(); list->Next()) {
        const int64_t store = list->Value("ID_").AsInt64();
        auto warned = NewDataSet("STOCKWARNED");
        warned->Where().Add("A.STOREHOUSE_ID", data::Condition::pcEqual, Variant(store));
        const int32_t n = CountRows(*warned);
        if (n > 0) {
            ACount = n;
            AStoreHouseId = store;
            return;
        }
    }
    // Reached when no single storehouse has a warning, as the shop-wide dataset may still have
    // one. For shop 1 with 2 such rows the answer is 2 and -1; the minus sign tells the client to
    // ask GetStockWarnData for the shop-wide list.
    auto all = NewDataSet("STOCKWARNINALLSTOREHOUSE");
    all->Where().Add("H.SHOP_ID", data::Condition::pcEqual, Variant(AShopId));
    ACount = CountRows(*all);
    if (ACount > 0) AStoreHouseId = -AShopId;
}

int32_t TqxQueryService::CheckPartnerAccountWarn(int64_t AShopId) {
    auto ds = NewDataSet("PartnerAccountWarn");
    ds->Where().Add("A.SHOP_ID", data::Condition::pcEqual, Variant(AShopId));
    return CountRows(*ds);
}

int32_t TqxQueryService::CheckOverLimitDayWarn(int64_t AShopId) {
    auto ds = NewDataSet("OverLimitDayWarn");
    ds->SetParam("SHOPID", Variant(AShopId));
    return CountRows(*ds);
}

// Takes the shop from the session, unlike the two checks above, which count for the shop they are
// given.
int32_t TqxQueryService::CheckRepairUnCompleteWarn() {
    auto ds = NewDataSet("P_REPORT_REPAIRUNCOMPLETEWARN");
    ds->SetParam("SHOPID", Variant(SessionObject->GetShopId()));
    return CountRows(*ds);
}

// The procedure is filtered by status and counted in SQL, so a single number comes back instead of
// the rows.
int32_t TqxQueryService::CheckGoodsOverDateWarn(int32_t WarnType) {
    int32_t n = 0;
    InTransaction([&](fb::Transaction& tr) {
        fb::Statement st(tr,
                         "SELECT COUNT(*) FROM P_REPORT_GOODSOVERDATE(:SESSIONID, :SHOPID, 0, NULL) WHERE STATUS = :STATUS");
        st.Set("SESSIONID", Variant(SessionObject->GenSessionId()));
        st.Set("SHOPID", Variant(SessionObject->GetShopId()));
        // Zero counts the rows with status 报警, any other value those with 过期. The texts must equal
        // the ones the procedure returns, or the count is 0.
        st.Set("STATUS", Variant(std::string(WarnType != 0 ? "过期" : "报警")));
        st.Execute();
        if (st.Fetch()) n = static_cast<int32_t>(st.GetInt64(0));
    });
    return n;
}

// The warning is on when ASUCCESSED is 1 in the first row, whatever the column's name suggests. No
// row, a null or another value means no warning.
bool TqxQueryService::CheckCompanyAccountWarn() {
    auto ds = NewDataSet("P_CHECKCOMPANYACCOUNTWARN");
    bool warn = false;
    InTransaction([&](fb::Transaction& tr) {
        auto t = ds->Open(tr);
        t->First();
        warn = t->RecordCount() > 0 && t->Value("ASUCCESSED").AsInt64Def(0) == 1;
    });
    return warn;
}

// The count is the ACOUNT value of the first row, not the number of rows; no row or a null gives
// 0.
int32_t TqxQueryService::GetTipBillCount(int32_t ATipType) {
    auto ds = NewDataSet("P_BILLCOUNTTIP");
    ds->SetParam("ATIPTYPE", Variant(ATipType));
    ds->SetParam("ASHOPID", Variant(SessionObject->GetShopId()));
    int32_t n = 0;
    InTransaction([&](fb::Transaction& tr) {
        auto t = ds->Open(tr);
        t->First();
        if (t->RecordCount() > 0) n = static_cast<int32_t>(t->Value("ACOUNT").AsInt64Def(0));
    });
    return n;
}

// ---- positions before a date ----

std::unique_ptr<services::goodsStockInfo> TqxQueryService::GetPreGoodsStockInfo(int64_t AGoods_Id, int64_t AStoreHouse_id,
                                                                                int64_t AShopId, TDateTime ABeginDate) {
    // The position is the initial stock plus the movements before the date, both read in one
    // transaction. Example: an initial quantity of 10 and movement rows of 5 and -3 give 12.
    // Quantities are added as they stand, so the sign must come from the dataset.
    auto info = std::make_unique<services::goodsStockInfo>();
    InTransaction([&](fb::Transaction& tr) {
        // Must come before both reads: filtering by the id as sent would miss the stock when the
        // goods has a different base goods.
        const int64_t goods = BaseGoods(tr, AGoods_Id);
        data::Dataset ini(QueryServiceSchema().Dataset("INIGOODSSTOCKINFO"));
        ini.Where().Add("A.GOODSID", data::Condition::pcEqual, Variant(goods));
        ini.Where().Add("B.SHOP_ID", data::Condition::pcEqual, Variant(AShopId));
        // Without a positive storehouse id the condition is left out and the whole shop is summed.
        // The same test is repeated for the movements, and the two must agree, or the parts would
        // cover different storehouses.
        if (AStoreHouse_id > 0) ini.Where().Add("A.STOREHOUSE_ID", data::Condition::pcEqual, Variant(AStoreHouse_id));
        auto t = ini.Open(tr);
        for (t->First(); !t->Eof(); t->Next()) {
            // Nulls count as 0, so a row with a gap still adds its other figures.
            info->Qty += t->Value("INIQTY").AsDoubleDef(0);
            info->CostSum = info->CostSum + Currency::FromDouble(t->Value("INICOSTSUM").AsDoubleDef(0));
            info->HelpQty += t->Value("INIHELPQTY").AsDoubleDef(0);
        }
        // The date is a bound, typed value.
        data::Dataset moves(QueryServiceSchema().Dataset("PREGOODSSTOCKINFO"));
        // Strictly less, so a bill dated exactly ABeginDate belongs to the period that follows and
        // is not counted twice.
        moves.Where().Add("B.BILLDATE", data::Condition::pcLess, Variant(ABeginDate));
        moves.Where().Add("A.GOODSID", data::Condition::pcEqual, Variant(goods));
        moves.Where().Add("B.SRCSHOP_ID", data::Condition::pcEqual, Variant(AShopId));
        if (AStoreHouse_id > 0) moves.Where().Add("A.STOREHOUSE_ID", data::Condition::pcEqual, Variant(AStoreHouse_id));
        auto m = moves.Open(tr);
        for (m->First(); !m->Eof(); m->Next()) {
            info->Qty += m->Value("QTY").AsDoubleDef(0);
            info->CostSum = info->CostSum + Currency::FromDouble(m->Value("COSTSUM").AsDoubleDef(0));
            info->HelpQty += m->Value("HELPQTY").AsDoubleDef(0);
        }
    });
    // The cost is cleared after both sums, so a user without the right still gets the quantities.
    // Returning before this line would disclose the cost.
    if (!Rights().Can(kRightViewCost)) info->CostSum = Currency();
    return info;
}

// Works like GetPreGoodsStockInfo, with a money sum besides the cost and a partner in place of the
// storehouse. The shop and the agency type always narrow both reads; goods and partner do so when
// their ids are positive.
std::unique_ptr<services::AngencyStockInfo> TqxQueryService::GetPreAngencyStockInfo(int32_t AngencyType, int64_t AGoods_Id,
                                                                                    int64_t APartner_id, int64_t AShopId,
                                                                                    TDateTime ABeginDate) {
    auto info = std::make_unique<services::AngencyStockInfo>();
    InTransaction([&](fb::Transaction& tr) {
        const int64_t goods = BaseGoods(tr, AGoods_Id);
        data::Dataset ini(QueryServiceSchema().Dataset("INIANGENCYSTOCKINFO"));
        if (goods > 0) ini.Where().Add("A.GOODSID", data::Condition::pcEqual, Variant(goods));
        ini.Where().Add("A.SHOPID", data::Condition::pcEqual, Variant(AShopId));
        ini.Where().Add("A.ANGENCYTYPE", data::Condition::pcEqual, Variant(AngencyType));
        if (APartner_id > 0) ini.Where().Add("A.PARTNERID", data::Condition::pcEqual, Variant(APartner_id));
        auto t = ini.Open(tr);
        for (t->First(); !t->Eof(); t->Next()) {
            info->Qty += t->Value("INIQTY").AsDoubleDef(0);
            info->AngencyStockSum += t->Value("INIMONEY").AsDoubleDef(0);
            info->CostSum += t->Value("INICOSTSUM").AsDoubleDef(0);
        }
        data::Dataset moves(QueryServiceSchema().Dataset("PREANGENCYSTOCKINFO"));
        moves.Where().Add("B.BILLDATE", data::Condition::pcLess, Variant(ABeginDate));
        // Like the initial rows, all goods when none is named.
        if (goods > 0) moves.Where().Add("A.OBJECT_ID", data::Condition::pcEqual, Variant(goods));
        // Movement rows keep their references in general columns: the goods in OBJECT_ID, the
        // partner in OBJECT2_ID and the agency type in OBJECT3_ID. These conditions must mirror
        // those on the initial rows.
        moves.Where().Add("B.SRCSHOP_ID", data::Condition::pcEqual, Variant(AShopId));
        moves.Where().Add("A.OBJECT3_ID", data::Condition::pcEqual, Variant(int64_t(AngencyType)));
        if (APartner_id > 0) moves.Where().Add("A.OBJECT2_ID", data::Condition::pcEqual, Variant(APartner_id));
        auto m = moves.Open(tr);
        for (m->First(); !m->Eof(); m->Next()) {
            info->Qty += m->Value("QTY").AsDoubleDef(0);
            info->AngencyStockSum += m->Value("MONEY").AsDoubleDef(0);
            info->CostSum += m->Value("COSTSUM").AsDoubleDef(0);
        }
    });
    // Just the cost depends on the right; the quantity and AngencyStockSum are returned to every
    // caller.
    if (!Rights().Can(kRightViewCost)) info->CostSum = 0;
    return info;
}

// ---- promotions, serial numbers, batches ----

std::unique_ptr<remoting::Binary> TqxQueryService::GetPromotions(TDateTime AStartDate, TDateTime AEndDate,
                                                                 int64_t AStorehouseId, int64_t APartnerId,
                                                                 int64_t AGoodsId) {
    // The promotion rows with bound conditions in place of the ids written into SQL.
    static const data::DatasetDef def = [] {
        // Starts from a copy of the schema's PROMOTION so that its field list is kept, then
        // replaces the text. The shared schema itself stays unchanged, and the copy is made once,
        // at the first call.
        data::DatasetDef d = QueryServiceSchema().Dataset("PROMOTION");
        d.statementType = data::StatementType::SQL;
        d.targetTable.clear();
        d.text =
            "SELECT P.* FROM PROMOTION P WHERE P.CD_ >= :STARTDATE AND P.CD_ <= :ENDDATE "
            "AND (:STOREHOUSEID < 0 OR EXISTS (SELECT 1 FROM PROMOTIONWITHSTOREHOUSE S WHERE S.PROMOTIONID = P.ID_ "
            "AND S.STOREHOUSEID = :STOREHOUSEID)) "
            "AND (:PARTNERID < 0 OR EXISTS (SELECT 1 FROM PROMOTIONWITHPARTNER R WHERE R.PROMOTIONID = P.ID_ "
            "AND R.PARTNERID = :PARTNERID)) "
            "AND (:GOODSID < 0 OR EXISTS (SELECT 1 FROM PROMOTIONWITHGOODS G WHERE G.PROMOTIONID = P.ID_ "
            "AND G.GOODSID = :GOODSID)) AND {Where}";
        // The copied parameters belong to the old text and have to go before the five of the new
        // text are declared.
        d.params.clear();
        d.Param("STARTDATE", data::DataType::DateTime)
            .Param("ENDDATE", data::DataType::DateTime)
            .Param("STOREHOUSEID", data::DataType::Int64)
            .Param("PARTNERID", data::DataType::Int64)
            .Param("GOODSID", data::DataType::Int64);
        return d;
    }();
    CheckDateRange(Variant(AStartDate), Variant(AEndDate));
    data::Dataset ds(def);
    // Both dates are compared with CD_ and both ends are included.
    ds.SetParam("STARTDATE", Variant(AStartDate));
    ds.SetParam("ENDDATE", Variant(AEndDate));
    // A negative id switches its test off: -1 for storehouse and partner with goods 15 finds the
    // promotions in the period that list goods 15.
    ds.SetParam("STOREHOUSEID", Variant(AStorehouseId));
    ds.SetParam("PARTNERID", Variant(APartnerId));
    ds.SetParam("GOODSID", Variant(AGoodsId));
    return Answer(ds);
}

// Serves both GetSequenceCode and GetBatchList, so their two procedures must take the same
// parameter names. The storehouse stays a Variant and is passed on as it came.
std::unique_ptr<remoting::Binary> TqxQueryService::SequenceOrBatch(const char* dataset, int64_t goodsId,
                                                                   const Variant& storeId, bool isHistory,
                                                                   TDateTime begin, TDateTime end) {
    auto ds = NewDataSet(dataset);
    ds->SetParam("GOODSID", Variant(goodsId));
    ds->SetParam("STOREHOUSEID", storeId);
    ds->SetParam("ISHISTORY", Variant(isHistory ? 1 : 0));
    // The dates matter for history alone. Otherwise they are neither checked nor set, so a caller
    // may leave anything in them.
    if (isHistory) {
        CheckDateRange(Variant(begin), Variant(end));
        ds->SetParam("BEGINDATE", Variant(begin));
        ds->SetParam("ENDDATE", Variant(end));
    }
    return Answer(*ds);
}

std::unique_ptr<remoting::Binary> TqxQueryService::GetSequenceCode(int64_t AGoodsId, const Variant& AStoreHouseId,
                                                                   bool AIsHistory, TDateTime ABeginDate,
                                                                   TDateTime AEndDate) {
    return SequenceOrBatch("P_GETSEQUENCECODE", AGoodsId, AStoreHouseId, AIsHistory, ABeginDate, AEndDate);
}

std::unique_ptr<remoting::Binary> TqxQueryService::GetBatchList(int64_t AGoodsId, const Variant& AStoreHouseId,
                                                                bool AIsHistory, TDateTime ABeginDate,
                                                                TDateTime AEndDate) {
    return SequenceOrBatch("P_GETBATCHLIST", AGoodsId, AStoreHouseId, AIsHistory, ABeginDate, AEndDate);
}

// ---- reconciliation, commissions, repairs ----

void TqxQueryService::SetCheckedFlag(int32_t AFlag, int64_t AObjectId, int32_t AObjectType) {
    // AObjectType is the position in this array, and the chosen name is written into the UPDATE
    // text. The range test must therefore come before the array is used; a new type also needs its
    // own permit rule.
    static const char* const kTables[] = {"BILL", "BILLDETAIL", "CREDENCE"};
    try {
        if (AObjectType < 0 || AObjectType > 2)
            throw Exception("对象类型" + std::to_string(AObjectType) + "不能对账");
        // The permit depends on the type of the bill concerned, which has to be looked up by id.
        // Administrators skip the lookup.
        if (AObjectType < 2 && !Rights().IsAdmin()) {
            // A detail row has no bill type of its own, so the query goes through its bill.
            const char* sql = AObjectType == 0
                                  ? "SELECT T.CODE_ FROM BILL B JOIN BILLTYPE T ON T.ID_ = B.BILLTYPE_ID WHERE B.ID_ = :ID"
                                  : "SELECT T.CODE_ FROM BILLDETAIL D JOIN BILL B ON B.ID_ = D.BILL_ID "
                                    "JOIN BILLTYPE T ON T.ID_ = B.BILLTYPE_ID WHERE D.ID_ = :ID";
            const Variant code = QueryValue(sql, {{"ID", Variant(AObjectId)}});
            if (!code.IsEmptyOrNull()) RequirePermit(ActionIdOfBillType(code.AsString()), ptEdit);
        }
        // Vouchers are marked from the voucher window.
        if (AObjectType == 2) RequirePermit(ActionIdOfBillType("AccountCredence"), ptEdit);
        // Runs after the permit checks, so a refusal leaves the flag as it was. An id that matches
        // no row changes nothing and raises no error.
        InTransaction([&](fb::Transaction& tr) {
            fb::Statement st(tr, std::string("UPDATE ") + kTables[AObjectType] + " SET ISCHECKED = :FLAG WHERE ID_ = :ID");
            st.Set("FLAG", Variant(AFlag));
            st.Set("ID", Variant(AObjectId));
            st.Execute();
        });
    } catch (const ERightRefused&) {
        // A refused right passes on with its own type and text. This handler has to stay ahead of
        // the general one, which would turn it into a plain Exception.
        throw;
    } catch (const std::exception& e) {
        // Other failures get the prefix, including the range test above: type 5 reads
        // 设置对账错误!对象类型5不能对账.
        throw Exception("设置对账错误!" + Message(e));
    }
}

std::unique_ptr<remoting::Binary> TqxQueryService::GetPusMoneyhPlanUsedInfo(int64_t APlanId, int32_t AFlag) {
    auto ds = NewDataSet("P_PUSMONEYHPLANUSEDINFO");
    ds->SetParam("APLANID", Variant(APlanId));
    ds->SetParam("AFLAG", Variant(AFlag));
    return Answer(*ds);
}

std::unique_ptr<remoting::Binary> TqxQueryService::GetFeedBackHistory(int64_t ARepairInDetailId) {
    auto ds = NewDataSet("P_GETFEEDBACKHISTORY");
    ds->SetParam("REPAIRINDETAILID", Variant(ARepairInDetailId));
    return Answer(*ds);
}

// Accepts deletions of feedback rows and nothing else. Ids are first collected from the whole
// delta and then deleted, so one change that is not allowed stops the request before any row is
// gone.
std::unique_ptr<remoting::Binary> TqxQueryService::UpdateData(const remoting::Binary* aDelta) {
    if (!aDelta) throw Exception("不支持的操作：UpdateData");
    data::DataStreamReader reader(aDelta->data);
    std::vector<int64_t> ids;
    for (const auto& name : reader.DeltaNames()) {
        if (!text::SameText(name, "P_GETFEEDBACKHISTORY")) throw Exception("不支持的操作：UpdateData(" + name + ")");
        const data::Delta d = reader.ReadDelta(name);
        // Negative when the delta has no ID_ column; the first change is then refused, since its
        // row could not be identified.
        const int id = d.IndexOf("ID_");
        for (const auto& c : d.changes) {
            if (c.kind != data::ChangeKind::Delete || id < 0) Refuse("回访记录只能删除，不能修改！");
            // A deleted row has its id among the old values. A null id becomes 0.
            ids.push_back(c.oldValues[static_cast<size_t>(id)].AsInt64Def(0));
        }
    }
    // An empty delta asks for no permit and deletes nothing.
    if (!ids.empty()) RequirePermit(ActionIdOfBillType("DoRepair"), ptEdit);
    InTransaction([&](fb::Transaction& tr) {
        // One transaction covers all the deletions of the request.
        for (const int64_t id : ids) {
            fb::Statement st(tr, "DELETE FROM REPAIRFEEDBACK WHERE ID_ = :ID");
            st.Set("ID", Variant(id));
            st.Execute();
        }
    });
    // The answer is a finished stream to which no dataset was added.
    return std::make_unique<remoting::Binary>(data::DataStreamWriter().Finish());
}

// Hands the control settings to one procedure call, which decides by CONTROLTYPE and the flags
// what to change. Nothing is checked here beyond the null pointer; the permit is declared with the
// registration below.
void TqxQueryService::ApplyRepairControls(const services::RepairControls* ARepairControls) {
    if (!ARepairControls) throw Exception("没有维修控制信息！");
    const services::RepairControls& r = *ARepairControls;
    InTransaction([&](fb::Transaction& tr) {
        data::Command c(QueryServiceSchema().Command("P_REPAIRCONTROLS"));
        c.SetParam("SESSIONID", Variant(SessionObject->GenSessionId()));
        // Passed on as received. An object from LoadRepairControlInfo carries state digits in this
        // field, so a caller reusing one must put its own value here first.
        c.SetParam("REPAIRINDETIALIDLISTS", Variant(r.REPAIRINDETIALIDLISTS));
        c.SetParam("CONTROLTYPE", Variant(r.CONTROLTYPE));
        c.SetParam("MODIFYREPAIRMAN", Variant(r.MODIFYREPAIRMAN));
        c.SetParam("REPAIRMANID", Variant(r.REPAIRMANID));
        c.SetParam("MODIFYEMERGENCY", Variant(r.MODIFYEMERGENCY));
        c.SetParam("EMERGENCY", Variant(r.EMERGENCY));
        c.SetParam("COMPLETELIMIT", Variant(r.COMPLETELIMIT));
        c.SetParam("REPAIRSTARTDATE", Variant(r.RepairStartDate));
        c.SetParam("LIMITDAYS", Variant(r.LIMITDAYS));
        c.SetParam("PREDAYS", Variant(r.PREDAYS));
        c.SetParam("STOPED", Variant(r.STOPED));
        c.SetParam("STOPWHY", Variant(r.STOPWHY));
        c.SetParam("FBDATE", Variant(r.FBDATE));
        c.SetParam("FBOPERATORID", Variant(r.FBOPERATORID));
        c.SetParam("FBTYPE", Variant(r.FBType));
        c.SetParam("LINKMAN", Variant(r.LINKMAN));
        c.SetParam("LINKTEL", Variant(r.LINKTEL));
        c.SetParam("LINKADDR", Variant(r.LINKADDR));
        c.SetParam("LINKEMAIL", Variant(r.LINKEMAIL));
        c.SetParam("SATISFACTION", Variant(r.SATISFACTION));
        c.SetParam("FEEDBACK", Variant(r.FEEDBACK));
        c.Execute(tr);
    });
}

// Fills part of the structure: the MODIFY flags, CONTROLTYPE and the feedback fields keep their
// defaults. Without a stored row the result is a default object, never null.
std::unique_ptr<services::RepairControls> TqxQueryService::LoadRepairControlInfo(int64_t ARepairInDetailId) {
    auto r = std::make_unique<services::RepairControls>();
    auto ds = NewDataSet("P_REPAIR_LOADCONTROLINFO");
    ds->SetParam("AREPAIRINDETAILID", Variant(ARepairInDetailId));
    InTransaction([&](fb::Transaction& tr) {
        auto t = ds->Open(tr);
        if (t->RecordCount() == 0) return;
        t->First();
        auto v = [&](const char* f) { return t->Value(f); };
        // "0": dispatch settings stored, "1": a stop state stored.
        std::string stored;
        // Null is the sign that a group was not stored, so 0 still counts as stored. Both groups
        // give "01", a stop state alone "1", neither an empty text.
        if (!v("COMPLETELIMIT").IsNull()) stored += "0";
        if (!v("STOPED").IsNull()) stored += "1";
        r->REPAIRINDETIALIDLISTS = stored;
        r->REPAIRMANID = v("REPAIRMANID").AsInt64Def(0);
        r->COMPLETELIMIT = static_cast<int32_t>(v("COMPLETELIMIT").AsInt64Def(0));
        // The date is read without a fallback value, so a null must be skipped and leaves the
        // default in place.
        if (!v("REPAIRSTARTDATE").IsNull()) r->RepairStartDate = v("REPAIRSTARTDATE").AsDateTime();
        r->LIMITDAYS = v("LIMITDAYS").AsDoubleDef(0);
        r->PREDAYS = v("PREDAYS").AsDoubleDef(0);
        r->STOPED = static_cast<int32_t>(v("STOPED").AsInt64Def(0));
        r->STOPWHY = v("STOPWHY").AsStringDef("");
        r->EMERGENCY = static_cast<int32_t>(v("EMERGENCY").AsInt64Def(0));
    });
    return r;
}

// ---- registration ----

namespace {

// The names listed with their rights must equal the operation names of the service, as they are
// plain strings that the compiler does not compare.
remoting::ServiceRegistration QueryServiceRegistration() {
    const std::string report = "报表；没有“查看成本”时成本和利润列为空";
    DeclareOperationRights("qxQueryService",
                           {{"ExecuteQuery", Everyone(report)},
                            {"ExecuteQueryBySP", Everyone(report)},
                            {"GetTreeDataSet", Everyone()},
                            {"GetStockWarnData", Everyone()},
                            {"CheckStockWarn", Everyone()},
                            {"CheckPartnerAccountWarn", Everyone()},
                            {"CheckOverLimitDayWarn", Everyone()},
                            {"GetPreGoodsStockInfo", Everyone("没有“查看成本”时成本金额为 0")},
                            {"GetPreAngencyStockInfo", Everyone("没有“查看成本”时成本金额为 0")},
                            {"GetPromotions", Everyone()},
                            {"GetSequenceCode", Everyone()},
                            {"GetBatchList", Everyone()},
                            {"CheckCompanyAccountWarn", Everyone()},
                            {"SetCheckedFlag", ByArguments("单据和单据明细：单据类型的功能“修改”；凭证：会计凭证的功能“修改”")},
                            {"GetPusMoneyhPlanUsedInfo", Everyone()},
                            {"ApplyRepairControls", NeedsPermit(ActionIdOfBillType("DoRepair"), ptEdit)},
                            {"GetFeedBackHistory", Everyone()},
                            {"CheckRepairUnCompleteWarn", Everyone()},
                            {"LoadRepairControlInfo", Everyone()},
                            {"CheckGoodsOverDateWarn", Everyone()},
                            {"GetTipBillCount", Everyone()}});
    // The operation names come from the library's description, so a new operation is picked up
    // here by itself, while its right must be added by hand above.
    std::vector<std::string> operations;
    for (const auto& s : services::qxLibraryServices())
        if (s.name == "qxQueryService")
            for (const auto& op : s.operations) operations.push_back(op.name);
    return SuperServiceRegistration(
        "qxQueryService", [] { return std::unique_ptr<TqxSuperService>(std::make_unique<TqxQueryService>()); },
        services::TqxQueryService_Invoker::Get(), operations, true);
}

}  // namespace

// QueryServiceRegistration lives in the unnamed namespace, so this line has to stay in the same
// source file.
QX_REGISTER_SERVICE(soQueryService, "qxQueryService", QueryServiceRegistration);

}  // namespace qx
