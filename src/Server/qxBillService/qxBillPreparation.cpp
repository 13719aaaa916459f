/*
 * Checks a bill before it is posted or red-worded and writes cost prices into BILLDETAIL on the
 * way, stopping at the first failure by exception. The checks are separate calls on one object,
 * and their order matters: the below-cost check uses the direction the line loop left behind, and
 * the checks on costs read the stored lines, so both belong after costing. Statements repeated for
 * each line are prepared on first use and kept as long as the object. The free functions at the
 * end build the line filters and ask whether a line meets them.
 */
#include "qxBillPreparation.h"

#include "qxBillService_Impl.h"
#include "qxDataset.h"
#include "qxText.h"

namespace qx {

// The columns the checks read of a line, read whole before any line is costed.
struct TqxBillPreparation::Line {
    int64_t id = 0;
    // 2 marks moving-average goods, the only ones a count has costed here; a null column is read
    // as 2 as well.
    int costEcc = 2;
    int64_t batch = 0, baseGoods = 0, srcStore = 0, destStore = 0, replaceGoods = 0;
    int inOut = 0;
    Variant costPrice, price, discPrice;
    double discRate = 100, qty = 0, goodsRate = 1;
};

// The traits are held by reference and must outlive this object, while the options are copied.
TqxBillPreparation::TqxBillPreparation(fb::Transaction& tr, int64_t billId, int64_t headStore,
                                       const billtypes::TqxBillTypeTraits& traits, const TqxPrepareOptions& options)
    : tr_(tr), billId_(billId), headStore_(headStore), traits_(traits), options_(options) {}

TqxBillPreparation::~TqxBillPreparation() = default;

// The SQL counts only on the first call for a slot; later calls get the same statement whatever
// text they pass, so each slot must keep to one query. Callers that fetch close the cursor before
// the next line runs it again.
fb::Statement& TqxBillPreparation::Prepared(std::unique_ptr<fb::Statement>& st, const char* sql) {
    if (!st) st = std::make_unique<fb::Statement>(tr_, sql);
    return *st;
}

void TqxBillPreparation::LogisticsBillNotSettled() {
    if (!traits_.settlesFlow || !options_.redWord) return;
    // A row assigned with zero money does not count as settled.
    fb::Statement st(tr_, "select 1 from MATERIALFLOWBILLASSIGN where money <> 0 and refbillid = :ID");
    st.Set("ID", Variant(billId_));
    st.Execute();
    if (st.Fetch()) throw Exception("此单已被物流结算过，请先红冲结算过此单的物流代收/付款单");
}

void TqxBillPreparation::RepairTaskStillOpen() {
    if (traits_.repairTask != "REPAIR") return;
    data::Dataset check(BillServiceSchema().Dataset("P_CHECKDOREPAIRBILL"));
    check.SetParam("AISREDWORD", Variant(options_.redWord ? 1 : 0));
    check.SetParam("ABILLID", Variant(billId_));
    auto t = check.Open(tr_);
    // No row means no objection, and so does a text of blanks below.
    if (t->IsEmpty()) return;
    t->First();
    const std::string e = t->Value("ERRORTEXT").AsStringDef("");
    if (!text::Trim(e).empty()) throw Exception(e);
}

void TqxBillPreparation::StockSuffices() {
    data::Dataset neg(BillServiceSchema().Dataset("P_NEGATIVESTOCKDETAIL"));
    neg.SetParam("ABILLID", Variant(billId_));
    neg.SetParam("ISREDWORDING", Variant(options_.redWord ? 1 : 0));
    auto rows = neg.Open(tr_);
    if (rows->IsEmpty()) return;
    const bool kind0 = rows->Locate("ATYPE", Variant(0));
    const bool kind2 = !kind0 && rows->Locate("ATYPE", Variant(2));
    if (!kind0 && !kind2 && options_.canNegativeStock && traits_.allowsNegative) {
        // An allowed shortage still stops here when the tip is asked for, with a word of its own
        // so that the caller can tell it from a refusal.
        if (options_.tipWhenNegativeStock) throw Exception("TipNegativeStock");
        return;
    }
    if (!kind0) rows->First();
    // Read before the next Locate, which may move to another row. A kind 2 row wins over kind 0
    // and raises its own text, without setting the error line.
    const int64_t line = rows->Value("DETAILID").AsInt64Def(-1);
    if (rows->Locate("ATYPE", Variant(2))) throw Exception(rows->Value("ERRORTEXT").AsStringDef(""));
    errorLine_ = line;
    throw Exception("NegativeStock");
}

void TqxBillPreparation::EachLine() {
    std::vector<Line> lines;
    {
        // The columns are read by position below, so a change to this list must renumber the Get
        // calls. The inner block ends the statement before the loop starts updating the same
        // table.
        fb::Statement st(tr_, "SELECT ID_, COSTECC, BATCH_ID, BASEGOODSID, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, INOUT, "
                              "COSTPRICE, PRICE, DISCPRICE, DISCRATE, REPLACEGOODSID, QTY, GOODSRATE FROM BILLDETAIL "
                              "WHERE BILL_ID = :ID ORDER BY ID_");
        st.Set("ID", Variant(billId_));
        st.Execute();
        while (st.Fetch()) {
            Line l;
            l.id = st.Get(0).AsInt64Def(0);
            l.costEcc = static_cast<int>(st.Get(1).AsInt64Def(2));
            l.batch = st.Get(2).AsInt64Def(0);
            l.baseGoods = st.Get(3).AsInt64Def(0);
            l.srcStore = st.Get(4).AsInt64Def(0);
            l.destStore = st.Get(5).AsInt64Def(0);
            l.inOut = static_cast<int>(st.Get(6).AsInt64Def(0));
            l.costPrice = st.Get(7);
            l.price = st.Get(8);
            l.discPrice = st.Get(9);
            l.discRate = st.Get(10).AsDoubleDef(100);
            l.replaceGoods = st.Get(11).AsInt64Def(0);
            l.qty = st.Get(12).AsDoubleDef(0);
            l.goodsRate = st.Get(13).AsDoubleDef(1);
            lines.push_back(std::move(l));
        }
    }
    for (const Line& line : lines) {
        // Set before the checks, so that an exception from one of them leaves this line's id for
        // ErrorLine().
        errorLine_ = line.id;
        LineRepairNotBuilt(line);
        if (line.baseGoods <= 0) throw Exception("单据明细中的商品不正确（明细 " + std::to_string(line.id) + "）！");
        // A line with INOUT 1 counts as -1 in a red word. CostLine branches on this value, and
        // after the loop the last line's stays for NothingSoldBelowCost.
        lastDirection_ = line.inOut * (options_.redWord ? -1 : 1);
        LineSerials(line);
        // A red word keeps the costs the lines already carry.
        if (!options_.redWord) CostLine(line);
    }
}

void TqxBillPreparation::LineRepairNotBuilt(const Line& line) {
    if (!options_.redWord || traits_.repairTask != "INTAKE") return;
    // The repair bill's REFORDERBILL_ID is matched with the intake's line id, not its bill id,
    // which is why this runs once per line. Repair bills in status 2 do not block.
    fb::Statement& st = Prepared(repairBuilt_,
                                 "SELECT 1 FROM BILL B JOIN BILLTYPETRAIT T ON T.BILLTYPE_ID = B.BILLTYPE_ID AND "
                                 "T.REPAIRTASK = 'REPAIR' WHERE B.BILLSTATUS <> 2 AND B.REFORDERBILL_ID = :LINE");
    st.Set("LINE", Variant(line.id));
    st.Execute();
    const bool built = st.Fetch();
    st.Close();
    if (built) throw Exception("此单已生成维修单，请先删除或红冲相关的维修单");
}

void TqxBillPreparation::LineSerials(const Line& line) {
    // Prepared once for the bill; a red word moves the numbers the other way.
    fb::Statement& st = Prepared(serials_, "SELECT AMESSAGE FROM P_CHECKSEQUENCECODE(:D, :T, :R)");
    st.Set("D", Variant(line.id));
    st.Set("T", Variant(traits_.code));
    st.Set("R", Variant(options_.redWord ? 1 : 0));
    st.Execute();
    // No row and a null message both mean that the serial numbers hold.
    const std::string error = st.Fetch() && !st.IsNull(0) ? st.GetString(0) : std::string();
    st.Close();
    if (!text::Trim(error).empty()) throw Exception(error);
}

// A line ends in one of three ways: left alone, given a cost by an update here, or handed to
// P_WRITECOST. The choice rests on lastDirection_, so it must already be set for this line.
void TqxBillPreparation::CostLine(const Line& line) {
    // A cost its clerk entered is never reloaded.
    if (traits_.keepsCost && line.costPrice.AsDoubleDef(0) != 0) return;
    // Incoming lines of a recosted type skip this block and go on to P_WRITECOST with the outgoing
    // ones.
    if (lastDirection_ == 1 && !traits_.recosted) {
        // A purchase line is booked at its money before tax with its freight share,
        // whatever cost it carries (the posting's own rule, F_PURCHASELINECOST, in the
        // database's exact decimals); other lines without a cost at their price.
        if (traits_.costFrom == "MONEY") {
            // The line's cost is spread over its quantity: 90 for 3 units gives 30 each. ABS keeps
            // a negative quantity from turning the sign, and the WHERE leaves a line of nearly
            // zero quantity untouched instead of dividing by it.
            fb::Statement& st = Prepared(purchaseCost_, "UPDATE BILLDETAIL SET COSTPRICE = F_PURCHASELINECOST(TOTALMONEY, "
                                                        "TAX, TOTALMONEY3) / ABS(QTY) WHERE ID_ = :ID AND ABS(QTY) > "
                                                        "0.000001");
            st.Set("ID", Variant(line.id));
            st.Execute();
            return;
        }
        if (line.costPrice.AsDoubleDef(0) != 0) return;
        // A rate of 100 means no discount. With price 50, rate 80 and discounted price 40, the
        // cost becomes 40.
        const Variant& cost = line.discRate != 100 ? line.discPrice : line.price;
        if (cost.IsEmptyOrNull()) return;
        fb::Statement& st = Prepared(incomingCost_, "Update BillDetail set CostPrice=:CostPrice where ID_ = :ID_");
        st.Set("CostPrice", cost);
        st.Set("ID_", Variant(line.id));
        st.Execute();
        return;
    }
    // A count's layered goods are costed when posted, at the storehouse's layers.
    if (!options_.reloadCostPrice || !traits_.writesCost || (traits_.countsStock && line.costEcc != 2)) return;
    // A type with two storehouses is costed at the source when posted, since the goods leave from
    // there; other types use the destination column.
    int64_t store = line.destStore;
    if (traits_.twoStores) store = options_.redWord ? line.destStore : line.srcStore;
    if (store <= 0) store = headStore_;  // lines without their own storehouse use the head's
    fb::Statement& st = Prepared(writeCost_, "SELECT ARRORTEXT FROM P_WRITECOST(:D, :G, :Q, :S, :E, :B)");
    st.Set("D", Variant(line.id));
    // An intake lends its replacement goods: theirs is the stock it moves.
    st.Set("G", traits_.repairTask == "INTAKE" ? Variant(line.replaceGoods) : Variant(line.baseGoods));
    // The quantity goes over in base units, to match the base goods: 2 boxes at a rate of 12 ask
    // for the cost of 24.
    st.Set("Q", Variant(line.qty * line.goodsRate));
    st.Set("S", Variant(store));
    st.Set("E", Variant(line.costEcc));
    st.Set("B", Variant(line.batch));
    st.Execute();
    const std::string error = st.Fetch() && !st.IsNull(0) ? st.GetString(0) : std::string();
    st.Close();
    if (!text::Trim(error).empty()) throw Exception(error);
}

void TqxBillPreparation::ConsignedReturnsAtConsignmentCost() {
    // The cost is taken per unit of the line: 300 held for 10 base pieces gives 150 for a unit of
    // 5, and a rate of zero or null counts as 1. The EXISTS repeats the subquery's join on
    // purpose: without it, lines with no matching consigned stock would have their cost
    // overwritten with null.
    if (options_.redWord || !options_.reloadCostPrice || traits_.costFrom != "CONSIGNED") return;
    // the consignment's cost of a line unit, exactly (F_SHARE)
    fb::Statement st(tr_, "UPDATE BILLDETAIL D SET COSTPRICE = (SELECT F_SHARE(A.COSTSUM, COALESCE(NULLIF(D.GOODSRATE, "
                          "0), 1), A.QTY) FROM BILL B JOIN ANGENCYSTOCK A ON A.PARTNERID = B.PARTNER_ID AND A.SHOPID = "
                          "COALESCE(B.SRCSHOP_ID, 2) WHERE B.ID_ = D.BILL_ID AND A.GOODSID = D.BASEGOODSID AND "
                          "A.ANGENCYTYPE = :K AND A.QTY > 0.000001) WHERE D.BILL_ID = :ID AND EXISTS (SELECT 1 FROM "
                          "BILL B JOIN ANGENCYSTOCK A ON A.PARTNERID = B.PARTNER_ID AND A.SHOPID = COALESCE("
                          "B.SRCSHOP_ID, 2) WHERE B.ID_ = D.BILL_ID AND A.GOODSID = D.BASEGOODSID AND A.ANGENCYTYPE "
                          "= :K AND A.QTY > 0.000001)");
    // goods consigned in go back out (kind 0), goods consigned out come back in (kind 1)
    st.Set("K", Variant(int64_t(traits_.lineDirection < 0 ? 0 : 1)));
    st.Set("ID", Variant(billId_));
    st.Execute();
}

void TqxBillPreparation::EveryLineHasACost() {
    if (options_.redWord || !traits_.needsCost) return;
    data::WhereBuilder noCost(BillServiceSchema().Dataset("BillDetailWithNoCost"));
    // When WhereNoCost returns false no line can lack a cost, and the filter must not be run, as
    // it is then incomplete.
    if (WhereNoCost(noCost, tr_, billId_, traits_) && AnyLine(tr_, noCost)) throw Exception("No CostPrice");
}

// Compares the costs stored in the lines, including those EachLine has just written.
void TqxBillPreparation::NothingSoldBelowCost() {
    if (options_.redWord || !options_.tipWhenBelowCost || !traits_.sellsAtPrice) return;
    // A bill whose lines each have their own direction (an exchange) is asked about
    // only when its last line sells.
    if (traits_.lineDirection == 2 && lastDirection_ == -1) return;
    data::WhereBuilder below(BillServiceSchema().Dataset("BillDetail"));
    WhereBelowCost(below, billId_);
    if (AnyLine(tr_, below)) throw Exception("BelowCostPrice");
}

// The lines still needing a cost: none yet, of the kind the type costs (every line,
// else the outgoing ones), an intake's where it lends goods, a count's for goods
// their storehouse holds at no cost.
bool WhereNoCost(data::WhereBuilder& where, fb::Transaction& tr, int64_t billId,
                 const billtypes::TqxBillTypeTraits& traits) {
    where.Add("BILL_ID", data::Condition::pcEqual, Variant(billId));
    where.Add("COSTPRICE", data::Condition::pcEqual, Variant(0));
    if (traits.repairTask == "INTAKE") where.Add("REPLACEGOODSID", data::Condition::pcMajor, Variant(0));
    // Unless the type costs every line, an incoming line at zero cost does not stop the post.
    if (!traits.costsEveryLine) where.Add("INOUT", data::Condition::pcEqual, Variant(-1));
    // A count books its differences at the storehouse's cost: only goods without one need a cost from the clerk.
    if (traits.countsStock) {
        // Finds the counted lines whose storehouse has no stock row with a cost above zero. The
        // storehouse is the line's destination, then its source, then the head's destination, then
        // the head's source; a zero id counts as not set. The ids are joined into one list such as
        // "12,15" for the filter.
        fb::Statement st(tr,
                         "SELECT D.ID_ FROM BILLDETAIL D JOIN BILL B ON B.ID_ = D.BILL_ID WHERE D.BILL_ID = :ID "
                         "AND NOT EXISTS (SELECT 1 FROM STOCK K WHERE K.GOODSID = D.BASEGOODSID AND K.COSTPRICE > 0 "
                         "AND K.STOREHOUSE_ID = COALESCE(NULLIF(D.DESTSTOREHOUSE_ID, 0), NULLIF(D.SRCSTOREHOUSE_ID, 0), "
                         "NULLIF(B.DESTSTOREHOUSE_ID, 0), B.SRCSTOREHOUSE_ID))");
        st.Set("ID", Variant(billId));
        st.Execute();
        std::string lines;
        while (st.Fetch()) lines += (lines.empty() ? "" : ",") + std::to_string(st.GetInt64(0));
        // An empty list would leave the IN condition without values, so the caller is told to skip
        // the query.
        if (lines.empty()) return false;
        where.Add("ID_", data::Condition::pcIn, Variant(lines));
    }
    return true;
}

// The discounted price is what counts: cost 80, price 100 and discounted price 75 is caught. A
// line sold at exactly its cost passes, and so does one where either figure is null.
void WhereBelowCost(data::WhereBuilder& where, int64_t billId) {
    where.Add("BILL_ID", data::Condition::pcEqual, Variant(billId));
    where.Add("INOUT", data::Condition::pcEqual, Variant(-1));
    where.AddText("and CostPrice > DiscPrice");
}

bool AnyLine(fb::Transaction& tr, const data::WhereBuilder& where) {
    const data::SqlText q = where.Apply("SELECT FIRST 1 1 FROM BILLDETAIL WHERE {Where}", "QXW_");
    fb::Statement st(tr, q.sql);
    // The parameter names count from 1, so the first value goes to QXW_1; the prefix must be the
    // one given to Apply.
    for (size_t i = 0; i < q.params.size(); ++i) st.Set("QXW_" + std::to_string(i + 1), q.params[i]);
    st.Execute();
    return st.Fetch();
}

}  // namespace qx
