// The queries of the menus and the navigator: dataset, columns, conditions.
#include "qxQueryDef.h"

#include "qxText.h"

namespace qx {

namespace {

constexpr const char* kQty = "StyleQty";
constexpr const char* kMoney = "StyleMoney";
constexpr const char* kCostSum = "StyleCostSum";

using Cols = std::vector<TqxQueryColumn>;

// Id of the n-th query action.
constexpr int64_t QueryId(int n) { return 0x3A51E00000000000 + n; }

// The leading columns of a summary grouped by a tree. Only the titles of code and name vary,
// because the fields are OBJECTCODE and OBJECTNAME whether the rows are goods, partners or
// storehouses; goods get three more columns.
Cols ObjectHead(const char* code, const char* name, bool goods) {
    Cols c = {{"ISTYPE", "类标识"}, {"OBJECTCODE", code}, {"OBJECTNAME", name}};
    if (goods) {
        c.push_back({"BARCODE", "条形码"});
        c.push_back({"UNIT", "单位"});
        c.push_back({"SPECAIL", "规格"});
    }
    return c;
}

// Takes the first list by value, so a shared constant such as kBillHead is copied and stays as it
// is, while a temporary is moved in.
Cols Append(Cols a, const Cols& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The stock queries have a head of their own instead of ObjectHead's. With storehouse set, the
// storehouse name stands between this head and the columns ReportColumns gives for the dataset.
Cols StockCols(const char* dataSet, bool storehouse) {
    Cols c = {{"ISTYPE", "类标识"}, {"OBJECTCODE", "商品编码"}, {"OBJECTNAME", "商品名称"},
              {"BARCODE", "条形码"}, {"UNIT", "单位"},         {"SPECIAL", "规格"}};
    if (storehouse) c.push_back({"STOREHOUSENAME", "仓库"});
    return Append(c, ReportColumns(dataSet));
}

const Cols kBillHead = {{"BILLDATE", "单据日期"},
                        {"BILLCODE", "单据编号"},
                        {"BILLTYPENAME", "单据类型"},
                        {"PARTNERNAME", "往来单位"},
                        {"OPERATORNAME", "经手人"}};

// QueryConditions sends every fixed pair, so these four parameters go out with each run, whatever
// the user chose. A sales summary sets all of them to 1.
const std::vector<std::pair<const char*, Variant>> kSaleFlags = {
    {"INCLUDESALEBILL", Variant(int32_t(1))},
    {"INCLUDESALERETURNBILL", Variant(int32_t(1))},
    {"INCLUDERETAILBILL", Variant(int32_t(1))},
    {"INCLUDERETAILRETURNBILL", Variant(int32_t(1))}};
// The excluded kinds are sent as an explicit 0 rather than left out, so the procedure gets the
// same four parameters as with kSaleFlags.
const std::vector<std::pair<const char*, Variant>> kSaleReturnOnly = {
    {"INCLUDESALEBILL", Variant(int32_t(0))},
    {"INCLUDESALERETURNBILL", Variant(int32_t(1))},
    {"INCLUDERETAILBILL", Variant(int32_t(0))},
    {"INCLUDERETAILRETURNBILL", Variant(int32_t(1))}};
const std::vector<std::pair<const char*, Variant>> kPurchaseOnly = {{"INCLUDEPURCHASEBILL", Variant(int32_t(1))},
                                                                     {"INCLUDEPURCHASERETURNBILL", Variant(int32_t(0))}};
const std::vector<std::pair<const char*, Variant>> kPurchaseReturnOnly = {
    {"INCLUDEPURCHASEBILL", Variant(int32_t(0))}, {"INCLUDEPURCHASERETURNBILL", Variant(int32_t(1))}};

// These lookups carry the parameter names of the procedures. A column query filters on the
// dataset's own columns, some with a table prefix, and so writes its lookups out itself.
const TqxQueryLookup kPartner{stPartner, "往来单位：", "PARTNER_ID"};
const TqxQueryLookup kStorehouse{stStoreHouse, "仓库：", "STOREHOUSE_ID"};
const TqxQueryLookup kEmployee{stUser, "经手人：", "EMPLOYEE_ID"};

// A summary of the families: the object's head, then the columns the family shows.
TqxQueryDef Summary(int n, const char* caption, const char* dataSet, TqxActionType type, TqxTreeType tree,
                    Cols head, std::vector<std::pair<const char*, Variant>> fixed, const char* detail,
                    std::vector<TqxQueryLookup> lookups) {
    // BySP and Dates keep their defaults of true, so every summary sends STARTDATE and ENDDATE
    // once both dates are filled.
    TqxQueryDef d;
    d.Id = QueryId(n);
    d.Caption = caption;
    d.DataSet = dataSet;
    d.Type = type;
    // Makes QueryConditions send the class focused in the tree as TREE_ID. A fixed TREE_ID must
    // therefore not be given to a summary as well, or the parameter would be in the list twice.
    d.Tree = true;
    d.TreeType = tree;
    d.Columns = Append(std::move(head), ReportColumns(dataSet));
    d.Fixed = std::move(fixed);
    // A caption, not a pointer: the detail definition may stand later in the list, as 40 to 48 do.
    // It must match that definition's caption character for character; null means that the rows
    // have no detail query.
    d.Detail = detail;
    d.Lookups = std::move(lookups);
    return d;
}

TqxQueryDef Lines(int n, const char* caption, const char* dataSet, TqxActionType type,
                  std::vector<std::pair<const char*, Variant>> fixed) {
    TqxQueryDef d;
    d.Id = QueryId(n);
    d.Caption = caption;
    d.DataSet = dataSet;
    d.Type = type;
    // Unlike a summary, a detail list has no head of its own: all its columns come from
    // ReportColumns.
    d.Columns = ReportColumns(dataSet);
    // Every detail list reads the whole tree.
    static const Variant kWholeTree(int64_t(-1));
    d.Fixed = std::move(fixed);
    // Tree stays false here, so QueryConditions adds no TREE_ID and this fixed -1 is the only one
    // sent. The summary's focused class is not needed, since OBJECTID already picks the object.
    d.Fixed.emplace_back("TREE_ID", kWholeTree);
    // Lets QueryConditions add OBJECTID and the conditions passed on by the summary. Those keep
    // the summary's parameter names: a chosen partner arrives as PARTNER_ID, so the detail
    // procedure has to know that name.
    d.IsDetail = true;
    return d;
}

std::vector<TqxQueryDef> Build() {
    // The order of the pushes is the order of registration. The numbers given to QueryId are
    // written by hand and must stay unique; they follow the list but leave 36 to 39 free before
    // the details.
    std::vector<TqxQueryDef> q;
    // ---- bills ----
    {
        TqxQueryDef d;
        d.Id = QueryId(1);
        d.Caption = "单据查询";
        d.DataSet = "BillSearch";
        // Switches to conditions on columns: each lookup's Param now names a column of the
        // dataset, and the dates become one pcBetween on DateField, here the default BILLDATE.
        d.BySP = false;
        d.Type = atOtherReport;
        // The last three columns have no style and false in both flags. They bring the bill's
        // status, special id and key along with the row and carry field names as titles, not text
        // for the user.
        d.Columns = Append(kBillHead, {{"STOREHOUSENAME", "仓库"},
                                       {"TOTALMONEY", "单据金额", kMoney, true},
                                       {"CURMONEY", "已结金额", kMoney, true},
                                       {"LEFTMONEY", "未结金额", kMoney, true},
                                       {"BILLMAKERNAME", "制单人"},
                                       {"AUDITORNAME", "过账人"},
                                       {"AUDITTIME", "过账时间"},
                                       {"REMARK", "备注"},
                                       {"BILLSTATUS", "BILLSTATUS", nullptr, false, false},
                                       {"SPECIAL_ID", "SPECIAL_ID", nullptr, false, false},
                                       {"BILLID", "BillId", nullptr, false, false}});
        d.Lookups = {{stBillType, "单据类型：", "BILLTYPE_ID"}, {stPartner, "往来单位：", "PARTNER_ID"}};
        d.ShopField = "SRCSHOP_ID";
        // Travels as a last condition named "Order By", after the bill search. The bill code as
        // second key gives bills of the same day a steady order.
        d.OrderBy = "BILLDATE, BILLCODE";
        d.BillSearch = true;
        q.push_back(d);
    }
    // ---- stock ----
    {
        TqxQueryDef d = Summary(2, "库存数量查询", "P_REPORT_STOCK", atStockReport, ttGoods, {}, {}, nullptr,
                                {kStorehouse});
        // Replaces the columns Summary has made. It was given an empty head, so its list held only
        // the ReportColumns part, which StockCols adds again behind the stock head.
        d.Columns = StockCols(d.DataSet, false);
        q.push_back(d);
        // The list holds a copy of the first definition, so d can be used again. Summary returns a
        // whole new definition, and nothing of query 2 carries over to query 3.
        d = Summary(3, "库存分布查询", "P_REPORT_STOCK_DISTTRIBUTE", atStockReport, ttGoods, {}, {}, nullptr,
                    {kStorehouse});
        d.Columns = StockCols(d.DataSet, true);
        q.push_back(d);
    }
    {
        TqxQueryDef d;
        d.Id = QueryId(4);
        d.Caption = "商品保质期查询";
        d.DataSet = "P_REPORT_GOODSOVERDATE";
        d.Type = atStockReport;
        d.Tree = true;
        d.TreeType = ttGoods;
        // Without dates the procedure gets at most two parameters: TREE_ID from the focused class
        // and STOREHOUSE_ID when a storehouse is chosen.
        d.Dates = false;
        d.Columns = {{"GOODSCODE", "商品编码"},    {"GOODSNAME", "商品名称"},     {"BARCODE", "条形码"},
                     {"UNIT", "单位"},             {"SPECIAL", "规格"},           {"STOREHOUSENAME", "仓库"},
                     {"BATCH_CODE", "批号"},       {"AREA", "产地"},              {"MADE_DATE", "生产日期"},
                     {"GUARANTEEDAYS", "保质期(天)"}, {"OVERDATE", "到期日期"},   {"WARNDAYS", "报警天数"},
                     {"QTY", "数量", kQty, true},  {"STATUS", "状态"}};
        d.Lookups = {kStorehouse};
        q.push_back(d);
    }
    {
        TqxQueryDef d;
        d.Id = QueryId(5);
        d.Caption = "商品库存上下限报警";
        d.DataSet = "STOCKWARNINALLSTOREHOUSE";
        d.BySP = false;
        d.Type = atStockReport;
        d.Dates = false;
        d.Columns = {{"CODE_", "商品编码"},      {"NAME_", "商品名称"},   {"BARCODE", "条形码"},
                     {"UNIT", "单位"},           {"SPECIAL", "规格"},     {"QTY", "库存数量", kQty, true},
                     {"UPLIMIT", "库存上限", kQty}, {"DOWNLIMIT", "库存下限", kQty}, {"WARNQTY", "报警数量", kQty},
                     {"WARNTYPE", "报警类型"}};
        // The only condition of this query: it has no dates, lookups, fixed values or order. The
        // prefix is part of the name and goes into the condition unchanged.
        d.ShopField = "H.SHOP_ID";
        q.push_back(d);
    }
    // ---- accounts ----
    {
        // The detail here is the partner's statement (query 7), not one made by Lines. That
        // definition has IsDetail false and so gets no OBJECTID; the partner reaches it through
        // its partner lookup.
        TqxQueryDef d = Summary(6, "单位应收应付查询", "P_REPORT_PARTNERACCOUNT", atFinanceReport, ttPartner,
                                {{"ISTYPE", "类标识"}, {"OBJECTCODE", "单位编码"}, {"OBJECTNAME", "单位名称"}}, {},
                                "往来对账(按单据)", {});
        q.push_back(d);
    }
    {
        TqxQueryDef d;
        d.Id = QueryId(7);
        d.Caption = "往来对账(按单据)";
        d.DataSet = "CheckPartnerAccountByBill";
        d.BySP = false;
        d.Type = atFinanceReport;
        // The amounts of a single bill have the fourth value set to true. The three balance
        // columns leave it out, since each row already holds the balance up to that point and
        // adding them up would mean nothing.
        d.Columns = {{"BILLDATE", "单据日期"},
                     {"BILLCODE", "单据编号"},
                     {"BILLTYPENAME", "单据类型"},
                     {"RECIEVESUM", "应收发生额", kMoney, true},
                     {"RECIEVEREMAIN", "应收余额", kMoney},
                     {"PAYSUM", "应付发生额", kMoney, true},
                     {"PAYREMAIN", "应付余额", kMoney},
                     {"REMAIN", "核销后余额", kMoney},
                     {"REMARK", "备注"},
                     {"BILLSTATUS", "BILLSTATUS", nullptr, false, false},
                     {"SPECIAL_ID", "SPECIAL_ID", nullptr, false, false},
                     {"ID_", "Id_", nullptr, false, false}};
        d.Lookups = {{stPartner, "往来单位：", "A.PARTNER_ID"}};
        d.DateField = "A.BILLDATE";
        d.ShopField = "A.SRCSHOP_ID";
        // The balances run from row to row, so the order is part of the result: by date, then by
        // A.MD_ within a day. Another order would make the balance columns jump.
        d.OrderBy = "A.BILLDATE, A.MD_";
        // One string with a comma, which QueryConditions turns into a pcIn condition: bills of
        // status 1 or 2 are listed. A single status without a comma would become an equal
        // condition.
        d.Fixed = {{"A.BILLSTATUS", Variant(std::string("1,2"))}};
        // Makes MissingCondition ask for a partner first; without one the list would mix the bills
        // of several partners under one running balance.
        d.Statement = true;
        q.push_back(d);
    }
    {
        TqxQueryDef d;
        d.Id = QueryId(8);
        d.Caption = "往来单位信用额度报警";
        d.DataSet = "PartnerAccountWarn";
        d.BySP = false;
        d.Type = atFinanceReport;
        d.Dates = false;
        // The row's key is the field ID_ here, PARTNER_ID or OPERATOR_ID in queries 32 and 33 and
        // OBJECTID in 34 and 35, but its title is "ObjectId" in all of them.
        d.Columns = {{"CODE_", "单位编码"},
                     {"NAME_", "单位名称"},
                     {"RECIEVE", "应收余额", kMoney, true},
                     {"PAY", "应付余额", kMoney, true},
                     {"REMAIN", "核销后余额", kMoney, true},
                     {"MAXRECIEVE", "应收额度", kMoney},
                     {"MAXPAY", "应付额度", kMoney},
                     {"MAXDELTA", "核销后额度", kMoney},
                     {"WARNTYPE", "报警类型"},
                     {"ID_", "ObjectId", nullptr, false, false}};
        d.ShopField = "A.SHOP_ID";
        d.Detail = "往来对账(按单据)";
        q.push_back(d);
    }
    {
        TqxQueryDef d;
        d.Id = QueryId(9);
        d.Caption = "往来账超期报警";
        d.DataSet = "OverLimitDayWarn";
        d.Type = atFinanceReport;
        // BySP stays true, and there are no dates, tree, lookups or fixed parameters, so
        // QueryConditions returns an empty list and the dataset runs without parameters.
        d.Dates = false;
        d.Columns = {{"CODE_", "单位编码"},
                     {"NAME_", "单位名称"},
                     {"BILLDATE", "单据日期"},
                     {"BILLCODE", "单据编号"},
                     {"TOTALMONEY", "单据金额", kMoney, true},
                     {"LEFTMONEY", "未结金额", kMoney, true},
                     {"HOPEDATE", "约定结算日期"},
                     {"OVERDAYS", "超期天数"},
                     {"WARNTYPE", "报警类型"},
                     {"BILLID", "BillId", nullptr, false, false}};
        q.push_back(d);
    }
    {
        TqxQueryDef d;
        d.Id = QueryId(10);
        d.Caption = "单据结算查询";
        d.DataSet = "BILLPAYMENT";
        d.BySP = false;
        d.Type = atFinanceReport;
        d.Columns = Append(kBillHead, {{"TOTALMONEY", "单据金额", kMoney, true},
                                       {"CURMONEY", "已结金额", kMoney, true},
                                       {"LEFTMONEY", "未结金额", kMoney, true},
                                       {"HOPEDATE", "约定结算日期"},
                                       {"REMARK", "备注"},
                                       {"BILLID", "BillId", nullptr, false, false}});
        // Lookups, date, shop and order all name their columns with the prefix BILL. here, so the
        // default DateField has to be replaced too.
        d.Lookups = {{stPartner, "往来单位：", "BILL.PARTNER_ID"}, {stBillType, "单据类型：", "BILL.BILLTYPE_ID"}};
        d.DateField = "BILL.BILLDATE";
        d.ShopField = "BILL.SRCSHOP_ID";
        d.OrderBy = "BILL.BILLDATE";
        q.push_back(d);
    }
    // ---- orders ----
    for (auto [n, caption, type, report] : {std::tuple{11, "采购订单统计", int64_t(106), atPurchaseReport},
                                            std::tuple{12, "销售订单统计", int64_t(108), atSaleReport}}) {
        TqxQueryDef d;
        d.Id = QueryId(n);
        d.Caption = caption;
        d.DataSet = "ORDERBILL";
        d.BySP = false;
        d.Type = report;
        d.Columns = Append(kBillHead, {{"HOPEDATE", "交货日期"},
                                       {"TOTALMONEY", "订单金额", kMoney, true},
                                       {"ORDERQTY", "订货数量", kQty, true},
                                       {"DONEQTY", "完成数量", kQty, true},
                                       {"LEFTQTY", "未完成数量", kQty, true},
                                       {"REMARK", "备注"},
                                       {"BILLID", "BillId", nullptr, false, false}});
        d.Lookups = {{stPartner, "往来单位：", "PARTNER_ID"}};
        // The bill type is what separates the two order queries: 106 for purchase, 108 for sale.
        // It is a fixed condition, so the window offers no lookup for it.
        d.Fixed = {{"BILLTYPE_ID", Variant(type)}};
        d.ShopField = "SRCSHOP_ID";
        d.OrderBy = "BILLDATE, BILLCODE";
        q.push_back(d);
    }
    // ---- purchase ----
    q.push_back(Summary(13, "采购统计(按商品)", "P_REPORT_PURCHASE_GOODS", atPurchaseReport, ttGoods,
                        ObjectHead("商品编码", "商品名称", true), kPurchaseOnly,
                        "采购明细(按商品)", {kPartner, kStorehouse}));
    // The rows are partners already, so only the storehouse is offered as a lookup. The other
    // summaries keep the same rule: the thing they group by is not a condition too.
    q.push_back(Summary(14, "采购统计(按供应商)", "P_REPORT_PURCHASE_VENDOR", atPurchaseReport, ttPartner,
                        ObjectHead("单位编码", "单位名称", false), kPurchaseOnly,
                        "采购明细(按供应商)", {kStorehouse}));
    q.push_back(Summary(15, "采购退货统计(按商品)", "P_REPORT_PURCHASERETURN_GOODS", atPurchaseReport, ttGoods,
                        ObjectHead("商品编码", "商品名称", true), kPurchaseReturnOnly,
                        "采购退货明细(按商品)", {kPartner, kStorehouse}));
    // Only chosen lookups are passed on to a detail query, not the fixed flags. That is why
    // returns have detail definitions of their own, 42 and 43, with their own datasets.
    q.push_back(Summary(16, "采购退货统计(按供应商)", "P_REPORT_PURCHASERETURN_PARTNER", atPurchaseReport,
                        ttPartner, ObjectHead("单位编码", "单位名称", false),
                        kPurchaseReturnOnly, "采购退货明细(按供应商)", {kStorehouse}));
    // ---- sale ----
    q.push_back(Summary(17, "销售统计(按商品)", "P_REPORT_SALE_GOODS", atSaleReport, ttGoods,
                        ObjectHead("商品编码", "商品名称", true), kSaleFlags, "销售明细(按商品)",
                        {kPartner, kStorehouse}));
    q.push_back(Summary(18, "销售统计(按客户)", "P_REPORT_SALE_CUSTOMER", atSaleReport, ttPartner,
                        ObjectHead("单位编码", "单位名称", false), kSaleFlags, "销售明细(按客户)",
                        {kStorehouse}));
    // Grouped by storehouse, so the lookups are the reverse of the customer summary's: the partner
    // can be chosen, the storehouse comes from the tree.
    q.push_back(Summary(19, "销售统计(按仓库)", "P_REPORT_SALE_STOREHOUSE", atSaleReport, ttStoreHouse,
                        ObjectHead("仓库编码", "仓库名称", false), kSaleFlags, "销售明细(按仓库)",
                        {kPartner}));
    {
        TqxQueryDef d;
        d.Id = QueryId(20);
        d.Caption = "销售统计(按单据)";
        d.DataSet = "SALEREPORT_BILL";
        d.BySP = false;
        d.Type = atSaleReport;
        // The rows are bills, so there is no Detail; the hidden BILLID identifies the bill of a
        // row. PROFIT takes the cost style and not the money style, as it does in query 25.
        d.Columns = Append(kBillHead, {{"MONEY", "金额(不含税)", kMoney, true},
                                       {"COSTSUM", "成本金额", kCostSum, true},
                                       {"PROFIT", "毛利", kCostSum, true},
                                       {"REMARK", "备注"},
                                       {"BILLSTATUS", "BILLSTATUS", nullptr, false, false},
                                       {"SPECIAL_ID", "SPECIAL_ID", nullptr, false, false},
                                       {"BILLID", "BillId", nullptr, false, false}});
        // The employee is matched against the dataset's column OPERATOR_ID, since this is a column
        // query and not a procedure with an EMPLOYEE_ID parameter.
        d.Lookups = {{stPartner, "往来单位：", "PARTNER_ID"}, {stUser, "经手人：", "OPERATOR_ID"}};
        d.ShopField = "SRCSHOP_ID";
        d.OrderBy = "BILLDATE, BILLCODE";
        q.push_back(d);
    }
    q.push_back(Summary(21, "销售退货统计(按商品)", "P_REPORT_SALERETURN_GOODS", atSaleReport, ttGoods,
                        ObjectHead("商品编码", "商品名称", true), kSaleReturnOnly,
                        "销售退货明细(按商品)", {kPartner, kStorehouse}));
    q.push_back(Summary(22, "销售退货统计(按客户)", "P_REPORT_SALERETURN_PARTNER", atSaleReport, ttPartner,
                        ObjectHead("单位编码", "单位名称", false), kSaleReturnOnly,
                        "销售退货明细(按客户)", {kStorehouse}));
    // ---- finance ----
    for (auto [n, caption, dataSet] : {std::tuple{23, "现金银行余额表", "P_REPORT_CASHBANK"},
                                       std::tuple{24, "费用统计表", "P_REPORT_FEE"}}) {
        TqxQueryDef d;
        d.Id = QueryId(n);
        d.Caption = caption;
        d.DataSet = dataSet;
        d.Type = atFinanceReport;
        d.Columns = Append({{"OBJECTCODE", "科目编码"}, {"OBJECTNAME", "科目名称"}}, ReportColumns(dataSet));
        // These two reports run in the plain window, so no focused class exists to fill TREE_ID;
        // the fixed -1 stands for every class. Building them with Summary would set Tree and send
        // TREE_ID a second time.
        d.Fixed = {{"TREE_ID", Variant(int64_t(-1))}, {"LINEMODE", Variant(int32_t(1))}};
        q.push_back(d);
    }
    {
        TqxQueryDef d;
        d.Id = QueryId(25);
        d.Caption = "每日经营状况表";
        d.DataSet = "P_REPORT_BUSINESSPERDAY";
        d.Type = atFinanceReport;
        // The procedure gets nothing but the date range, as the definition has no tree, lookups or
        // fixed parameters.
        d.Columns = {{"BILLDATE", "日期"},
                     {"SALEMONEY", "销售额", kMoney, true},
                     {"RETAILMONEY", "零售额", kMoney, true},
                     {"PURCHASEMONEY", "采购额", kMoney, true},
                     {"RECEIVEMONEY", "收款额", kMoney, true},
                     {"PAYMONEY", "付款额", kMoney, true},
                     {"PROFIT", "毛利", kCostSum, true}};
        q.push_back(d);
    }
    // ---- stock bills ----
    for (auto [n, caption, dataSet] : {std::tuple{26, "报损单统计", "P_REPORT_LOSS"},
                                       std::tuple{27, "报溢单统计", "P_REPORT_OVERFLOW"},
                                       std::tuple{28, "调拨单统计", "P_REPORT_MOVEGOODS"}})
        q.push_back(Summary(n, caption, dataSet, atStockReport, ttGoods, ObjectHead("商品编码", "商品名称", true), {},
                            nullptr, {kStorehouse}));
    // ---- receipts, profit, discounts ----
    {
        // One head for both receipt summaries, with neutral titles because the first lists
        // partners and the second employees. Summary takes its head by value, so each call gets a
        // copy.
        const Cols receipts = {{"ISTYPE", "类标识"}, {"OBJECTCODE", "编码"}, {"OBJECTNAME", "名称"}};
        q.push_back(Summary(29, "往来单位回款统计", "P_REPORT_BACKMONEYBYPARTNER", atFinanceReport, ttPartner, receipts,
                            {}, nullptr, {}));
        q.push_back(Summary(30, "职员回款统计", "P_REPORT_BACKMONEYBYEMPLOYEE", atFinanceReport, ttDepartment, receipts,
                            {}, nullptr, {}));
        q.push_back(Summary(31, "职员创利统计", "P_REPORT_PROFIT_EMPLOYEE", atSaleReport, ttDepartment,
                            ObjectHead("职员编码", "职员名称", false), kSaleFlags, nullptr, {}));
    }
    for (auto [n, caption, dataSet, code, name, id] :
         {std::tuple{32, "销售优惠统计(按客户)", "SALEGIVEUPBYPARTNER", "PARTNERCODE", "PARTNERNAME", "PARTNER_ID"},
          std::tuple{33, "销售优惠统计(按职员)", "SALEGIVEUPBYEMPLOYEE", "OPERATORCODE", "OPERATORNAME", "OPERATOR_ID"}}) {
        // Both discount queries share this body; the tuple supplies what differs: number, caption,
        // dataset and the three fields for code, name and key.
        TqxQueryDef d;
        d.Id = QueryId(n);
        d.Caption = caption;
        d.DataSet = dataSet;
        d.BySP = false;
        d.Type = atSaleReport;
        d.Columns = {{code, "编码"},
                     {name, "名称"},
                     {"BILLDATE", "日期"},
                     {"BILLCOUNT", "单据数", nullptr, true},
                     {"GIVEUPMONEY", "优惠金额", kMoney, true},
                     {id, "ObjectId", nullptr, false, false}};
        d.ShopField = "SRCSHOP_ID";
        d.OrderBy = "BILLDATE";
        q.push_back(d);
    }
    // ---- financial statements over the chart of accounts ----
    {
        TqxQueryDef d;
        d.Id = QueryId(34);
        d.Caption = "损益表";
        d.DataSet = "P_REPORT_PROFITLOSS";
        d.Type = atFinanceReport;
        d.Tree = true;
        d.TreeType = ttAccount;
        // Each character is one first digit of an account code: "5" takes one class of accounts,
        // the "1234" of the balance sheet below takes four.
        d.AccountClasses = "5";
        d.Columns = {{"ISTYPE", "类标识"},
                     {"OBJECTCODE", "科目编码"},
                     {"OBJECTNAME", "项目"},
                     {"ITEMKIND", "类别"},
                     {"DEBIT", "借方发生额", kMoney},
                     {"CREDIT", "贷方发生额", kMoney},
                     {"AMOUNT", "本期金额", kMoney},
                     {"YEARAMOUNT", "本年累计", kMoney},
                     {"OBJECTID", "ObjectId", nullptr, false, false}};
        q.push_back(d);
        // Here d is changed and not replaced: type, tree, tree type and the default settings carry
        // over from query 34. Whatever differs must be set again before the push, and a field
        // added to 34 alone would show up in 35 too.
        d.Id = QueryId(35);
        d.Caption = "资产平衡表";
        d.DataSet = "P_REPORT_BALANCESHEET";
        d.AccountClasses = "1234";
        d.Columns = {{"ISTYPE", "类标识"},
                     {"OBJECTCODE", "科目编码"},
                     {"OBJECTNAME", "项目"},
                     {"ITEMKIND", "类别"},
                     {"INIREMAIN", "期初余额", kMoney},
                     {"REMAIN", "期末余额", kMoney},
                     {"OBJECTID", "ObjectId", nullptr, false, false}};
        q.push_back(d);
    }
    // ---- details behind the summaries ----
    q.push_back(Lines(40, "采购明细(按商品)", "P_REPORT_PURCHASE_GOODS_DT", atPurchaseReport, {}));
    // The caption is the link to summary 14, which names it as its Detail; renaming one without
    // the other breaks the way from the row to its detail. The same holds for each of the nine
    // details.
    q.push_back(Lines(41, "采购明细(按供应商)", "P_REPORT_PURCHASE_PARTNER_DT", atPurchaseReport, {}));
    q.push_back(Lines(42, "采购退货明细(按商品)", "P_REPORT_PCRETURN_GOODS_DT", atPurchaseReport, {}));
    q.push_back(Lines(43, "采购退货明细(按供应商)", "P_REPORT_PCRETURN_PARTNER_DT", atPurchaseReport, {}));
    q.push_back(Lines(44, "销售明细(按商品)", "P_REPORT_SALE_GOODS_DT", atSaleReport, {}));
    q.push_back(Lines(45, "销售明细(按客户)", "P_REPORT_SALE_PARTNER_DT", atSaleReport, {}));
    // OBJECTID is a storehouse in this list, a partner or a product in the others; the condition's
    // name is the same for all.
    q.push_back(Lines(46, "销售明细(按仓库)", "P_REPORT_SALE_STOREHOUSE_DT", atSaleReport, {}));
    q.push_back(Lines(47, "销售退货明细(按商品)", "P_REPORT_SALERETURN_GOODS_DT", atSaleReport, {}));
    q.push_back(Lines(48, "销售退货明细(按客户)", "P_REPORT_SALERETURN_PARTNER_DT", atSaleReport, {}));
    return q;
}

}  // namespace

// Built on the first call and not changed afterwards, so references and pointers into the list
// stay valid until the program ends. Build copies constants of this file such as kBillHead, so the
// first call must not come from the static initialisation of another file.
const std::vector<TqxQueryDef>& QueryDefs() {
    static const std::vector<TqxQueryDef> defs = Build();
    return defs;
}

// Compares the whole caption, brackets included, and returns the first match; two definitions with
// one caption would hide the later one. The pointer belongs to the list and must not be deleted.
const TqxQueryDef* FindQueryDef(const std::string& caption) {
    for (const auto& d : QueryDefs())
        if (caption == d.Caption) return &d;
    // An unknown caption gives null, so a caller has to test the result before using it.
    return nullptr;
}

}  // namespace qx
