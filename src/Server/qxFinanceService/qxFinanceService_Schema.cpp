// The finance service's schema: vouchers, settlement rows and the open bills a
// settlement may take, balance sums before a date, month-ends, the chart of
// accounts and its month-end copies, and the two saving procedures. The
// candidate conditions and sums are fixed statements whose values are parameters.
#include "qxFinanceService_Impl.h"
#include "qxSchemaTexts.h"

namespace qx {

namespace {

using data::DataType;
using data::ParamDirection;
using data::StatementType;
using namespace schema;

// Select list shared by the two candidate queries, whose rows are proposals and not yet saved, so
// ID_ is a plain number here. The trailing comma and blank let further fields be appended
// directly.
const std::string kCandidate = "ID_ L, "
    "BILLID L, REFBILLID L, REFBILLCODE S60, REFBILLTYPENAME S100, ISREDWORD N, SHOP_ID L, REFBILLMONEY C, ";
// The saved settlement rows take kStamp in place of the plain ID_. substr(6) drops exactly the six
// characters "ID_ L,", so a change to the start of kCandidate must change this number too.
const std::string kAssign = kStamp + kCandidate.substr(6);
const std::string kAssignTail =
    "REFBILLLEFTMONEY C, OLDMONEY C, MONEY C, CURLEFTMONEY C, OPERATOR L, REFBILLDATE D, AUDITED N, REFRESHING N, ";

// The candidate rows of a settlement: money is the bill's money column, left the
// money still open, sign the sign posting leaves it with (of the type's traits, T).
std::string Candidates(const std::string& money, const std::string& left, const std::string& sign,
                       const std::string& extra, const std::string& after, const std::string& where) {
    // OLDMONEY is what has been settled so far: with money 100, sign 1 and 30 left it is 100 - 30
    // = 70; with sign -1 and -30 left it is -100 + 30 = -70. A null left counts as 0 there, giving
    // the full amount. ID_, BILLID and OPERATOR are constant 1 and MONEY is 0, since no settlement
    // row exists yet. The text in extra lands between two columns and must end with a comma; after
    // follows REMARK and must begin with one.
    return "SELECT CAST(1 AS BIGINT) AS ID_, CAST(1 AS BIGINT) AS BILLID, BILL.ID_ AS REFBILLID, "
           "BILL.CODE_ AS REFBILLCODE, BILLTYPE.NAME_ AS REFBILLTYPENAME, IIF(BILL.BILLSTATUS = 2, 1, 0) AS ISREDWORD, "
           "BILL.SRCSHOP_ID AS SHOP_ID, " + money + " * " + sign + " AS REFBILLMONEY, " + extra + left +
           " AS REFBILLLEFTMONEY, " + money + " * " + sign + " - COALESCE(" + left + ", 0) AS OLDMONEY, "
           "CAST(0 AS NUMERIC(18,4)) AS MONEY, " + left + " AS CURLEFTMONEY, CAST(1 AS BIGINT) AS OPERATOR, "
           "BILL.BILLDATE AS REFBILLDATE, 0 AS AUDITED, 0 AS REFRESHING, BILL.REMARK" + after + " FROM BILL "
           "LEFT JOIN BILLTYPE ON BILLTYPE.ID_ = BILL.BILLTYPE_ID LEFT JOIN BILLTYPETRAIT T ON T.BILLTYPE_ID = "
           "BILL.BILLTYPE_ID WHERE " + where + " ORDER BY BILL.BILLDATE, BILL.MD_";
}

// The bill types a settlement of receivables (ARECEIVABLE 1) or payables (0) takes: those
// whose open money (side OPENSIDE) or logistics money (FLOWSIDE) lies on that side.
std::string Types(const std::string& side) {
    // A bill type without a trait row has null here and fails both branches, and so does an
    // ARECEIVABLE other than 1 or 0. The name side is pasted in as a column, so it must stay a
    // literal of this file.
    return "((:ARECEIVABLE = 1 AND T." + side + " = 1) OR (:ARECEIVABLE = 0 AND T." + side + " = -1))";
}

void Build(data::Schema& s) {
    // The left joins keep vouchers that have no bill, with null bill columns. A condition on a
    // BILL column put into {Where} drops those vouchers again.
    SqlDataset(s, "Credences",
           "SELECT CREDENCE.ID_, BILL.BILLDATE, BILL.MD_, CREDENCE.CODE_, CREDENCE.SHOP_ID, CREDENCE.BILL_ID, "
           "CREDENCE.RETAILBILL_ID, CREDENCE.ACCOUNT_ID, CREDENCE.PARTNER_ID, CREDENCE.DEBIT, CREDENCE.CREDIT, "
           "CREDENCE.REMAIN, BILLTYPE.NAME_ AS BILLTYPENAME, CREDENCE.DELTASUM, BILL.CODE_ AS BILLCODE, BILL.BILLSTATUS, "
           "BILL.SPECIAL_ID, CREDENCE.PARTNERRECIEVE, CREDENCE.PARTNERPAY FROM CREDENCE "
           "LEFT JOIN BILL ON BILL.ID_ = CREDENCE.BILL_ID LEFT JOIN BILLTYPE ON BILLTYPE.ID_ = BILL.BILLTYPE_ID "
           "WHERE {Where} ORDER BY BILL.BILLDATE, BILL.MD_",
           "ID_ L, BILLDATE D, MD_ D, CODE_ S60, SHOP_ID L, BILL_ID L, RETAILBILL_ID L, ACCOUNT_ID L, PARTNER_ID L, "
           "DEBIT C, CREDIT C, REMAIN C, BILLTYPENAME S100, DELTASUM C, BILLCODE S60, BILLSTATUS N, SPECIAL_ID L, "
           "PARTNERRECIEVE C, PARTNERPAY C");
    // Unlike the logistics rows below, these also carry REFBILLTOTALMONEY, because the money to
    // settle here is the total less the logistics part and the two can differ.
    TableDataset(s, "BILLASSIGN", "BILLASSIGN", kAssign + "REFBILLTOTALMONEY C, " + kAssignTail + "REMARK S255");
    TableDataset(s, "MaterialFlowBillAssign", "MATERIALFLOWBILLASSIGN", kAssign + kAssignTail + "ASSIGNALL N, REMARK S255");
    // A bill gets in by one of two ways, both within the partner. Either it is still open: right
    // side, shop and status, no SPECIAL_ID, money left, and more money than other bills' audited
    // rows have taken. Or the current bill already has a row for it, and then none of those tests
    // apply, so an existing settlement can be reopened. With a total of 1000 and logistics money
    // of 50, the bill counts 950; once others took 950, 950 > 950 fails. ACURBILLID is left out of
    // that sum so a bill's own rows don't count against it.
    SqlDataset(s, "BillForAssign",
           Candidates("(BILL.TOTALMONEY - COALESCE(BILL.MATERIALFLOWMONEY, 0))", "BILL.LEFTMONEY",
                      "COALESCE(T.OPENSIGN, 1)", "BILL.TOTALMONEY AS REFBILLTOTALMONEY, ", "",
                      "((ABS(BILL.TOTALMONEY - COALESCE(BILL.MATERIALFLOWMONEY, 0)) > COALESCE((SELECT SUM(ABS(MONEY)) "
                      "FROM BILLASSIGN WHERE REFBILLID = BILL.ID_ AND BILLID <> :ACURBILLID AND AUDITED = 1 AND "
                      "ISREDWORD = 0), 0) AND " +
                          Types("OPENSIDE") +
                          " AND BILL.LEFTMONEY <> 0 AND BILL.BILLSTATUS IN (1, 2) AND BILL.SRCSHOP_ID = :ASHOPID AND "
                          "BILL.SPECIAL_ID IS NULL) OR BILL.ID_ IN (SELECT BILLASSIGN.REFBILLID FROM BILLASSIGN "
                          "WHERE BILLASSIGN.BILLID = :ACURBILLID)) AND BILL.PARTNER_ID = :APARTNERID"),
           kCandidate + "REFBILLTOTALMONEY C, " + kAssignTail + "REMARK S4000")
        .Param("ACURBILLID", DataType::Int64)
        .Param("ARECEIVABLE", DataType::Integer)
        .Param("ASHOPID", DataType::Int64)
        .Param("APARTNERID", DataType::Int64);
    // Same two ways in as BillForAssign, but on the logistics money and FLOWSIDE, and both partner
    // and company must match even for bills already taken. A null MATERIALFLOWMONEY counts as 0,
    // and 0 > 0 keeps such a bill out of the open ones.
    SqlDataset(s, "MaterialFlowBillForAssign",
           Candidates("COALESCE(BILL.MATERIALFLOWMONEY, 0)", "BILL.LEFTMATERIALFLOWMONEY",
                      "IIF(T.FLOWSIDE <> 0, T.OPENSIGN, 1)", "", ", 0 AS ASSIGNALL",
                      "((ABS(COALESCE(BILL.MATERIALFLOWMONEY, 0)) > COALESCE((SELECT SUM(ABS(MONEY)) FROM "
                      "MATERIALFLOWBILLASSIGN WHERE REFBILLID = BILL.ID_ AND BILLID <> :ACURBILLID AND AUDITED = 1 AND "
                      "ISREDWORD = 0), 0) AND " +
                          Types("FLOWSIDE") +
                          " AND BILL.LEFTMATERIALFLOWMONEY <> 0 AND BILL.BILLSTATUS IN (1, 2) AND BILL.SRCSHOP_ID = "
                          ":ASHOPID AND BILL.SPECIAL_ID IS NULL) OR (BILL.ID_ IN (SELECT MATERIALFLOWBILLASSIGN.REFBILLID "
                          "FROM MATERIALFLOWBILLASSIGN WHERE MATERIALFLOWBILLASSIGN.BILLID = :ACURBILLID))) AND "
                          "BILL.PARTNER_ID = :APARTNERID AND BILL.MATERIALFLOWCOMPANY_ID = :ACOMPANYID"),
           kCandidate + kAssignTail + "REMARK S4000, ASSIGNALL N")
        .Param("ACURBILLID", DataType::Int64)
        .Param("ARECEIVABLE", DataType::Integer)
        .Param("ASHOPID", DataType::Int64)
        .Param("APARTNERID", DataType::Int64)
        .Param("ACOMPANYID", DataType::Int64);
    // A partner id of 0 or less sums all partners of the shop. The CAST gives the parameter its
    // BIGINT type, which the comparison with 0 alone would not. With no matching rows there is
    // still one row, holding nulls.
    SqlDataset(s, "PartnerIniRemain",
           "SELECT SUM(INIRECIEVE) AS INIRECIEVE, SUM(INIPAY) AS INIPAY, SUM(INIREMAIN) AS INIREMAIN FROM "
           "PARTNERFINACIAL WHERE (CAST(:APARTNERID AS BIGINT) <= 0 OR PARTNER_ID = :APARTNERID) AND SHOP_ID = :ASHOPID",
           "INIRECIEVE C, INIPAY C, INIREMAIN C")
        .Param("APARTNERID", DataType::Int64)
        .Param("ASHOPID", DataType::Int64);
    // One pass over the vouchers yields both sums: rows of 300 and -100 on 1131 and 50 on 2121
    // give 200 and 50. The date test is strict, so a bill dated exactly ADATE is not in the
    // balance. Vouchers without a bill have no date to compare and fall out through the inner
    // join. A side without vouchers is null, not 0.
    SqlDataset(s, "PartnerPreRemain",
           "SELECT SUM(CASE WHEN C.CODE_ = '1131' THEN A.DELTASUM END) AS RECIEVESUM, "
           "SUM(CASE WHEN C.CODE_ = '2121' THEN A.DELTASUM END) AS PAYSUM FROM CREDENCE A "
           "JOIN BILL B ON B.ID_ = A.BILL_ID JOIN ACCOUNT C ON C.ID_ = A.ACCOUNT_ID WHERE C.CODE_ IN ('1131', '2121') "
           "AND (CAST(:APARTNERID AS BIGINT) <= 0 OR A.PARTNER_ID = :APARTNERID) "
           "AND (CAST(:AEMPLOYEEID AS BIGINT) <= 0 OR B.OPERATOR_ID = :AEMPLOYEEID) "
           "AND A.SHOP_ID = :ASHOPID AND B.BILLDATE < :ADATE",
           "RECIEVESUM C, PAYSUM C")
        .Param("APARTNERID", DataType::Int64)
        .Param("AEMPLOYEEID", DataType::Int64)
        .Param("ASHOPID", DataType::Int64)
        .Param("ADATE", DataType::DateTime);
    // Ends the SUM( opened in the statement below, hence the odd closing parenthesis. A bill with
    // SPECIAL_ID set enters with the opposite sign, so 80 counts as -80.
    const std::string redWord = " * IIF(B.SPECIAL_ID IS NULL, 1, -1))";
    // A type with FLOWSIDE * MONEYSIGN = 1 and logistics money of 80 adds 80 to RECIEVESUM; a
    // logistics settlement of 50 with SETTLES = 1 takes 50 off, leaving 30. Products or SETTLES of
    // -1 do the same for PAYSUM. Types matching neither case give null, which SUM skips.
    SqlDataset(s, "MaterialFlowPreRemain",
           // the logistics money the sales and purchases book, on the side it leaves the company (a sale's
           // and a purchase return's collected, a purchase's and a sale return's paid), less what the
           // logistics collections and payments settled
           "SELECT SUM(CASE WHEN T.FAMILY IN ('SALE', 'PURCHASE') AND T.FLOWSIDE * T.MONEYSIGN = 1 THEN "
           "B.MATERIALFLOWMONEY WHEN T.SETTLESFLOW = 1 AND T.SETTLES = 1 THEN -B.TOTALMONEY END" + redWord +
           " AS RECIEVESUM, SUM(CASE WHEN T.FAMILY IN ('SALE', 'PURCHASE') AND T.FLOWSIDE * T.MONEYSIGN = -1 THEN "
           "B.MATERIALFLOWMONEY WHEN T.SETTLESFLOW = 1 AND T.SETTLES = -1 THEN -B.TOTALMONEY END" + redWord +
           " AS PAYSUM FROM BILL B JOIN BILLTYPETRAIT T ON T.BILLTYPE_ID = B.BILLTYPE_ID "
           "WHERE B.MATERIALFLOWCOMPANY_ID = :ACOMPANYID AND B.SRCSHOP_ID = :ASHOPID AND B.BILLDATE < :ADATE "
           "AND B.BILLSTATUS IN (1, 2)",
           "RECIEVESUM C, PAYSUM C")
        .Param("ACOMPANYID", DataType::Int64)
        .Param("ASHOPID", DataType::Int64)
        .Param("ADATE", DataType::DateTime);
    // The sort runs before FIRST 12 cuts, so these are the twelve latest rows by CD_, newest
    // first; ID_ decides between equal CD_ values.
    SqlDataset(s, "MONTHBALANCEHISTORY",
           "SELECT FIRST 12 NAME_, BEGINDATE, ENDDATE FROM MONTHBALANCEHISTORY WHERE MOTION = 0 AND SHOPID = :ASHOPID "
           "ORDER BY CD_ DESC, ID_ DESC",
           "NAME_ S100, BEGINDATE D, ENDDATE D")
        .Param("ASHOPID", DataType::Int64, 0, ParamDirection::Input, Variant(int64_t(2)));
    SqlDataset(s, "ACCOUNT", "SELECT ID_, CD_, MD_, " + kAccountCols + " FROM " + kAccountLive + " WHERE {Where} ORDER BY CODE_",
           kAccount);
    // Selects the same kAccountCols as ACCOUNT, so a column name valid for the live accounts is
    // valid for a month-end copy too. HISTORYID tells the copies apart, and a filter without it
    // mixes several month-ends.
    SqlDataset(s, "MONTHBALANCE",
           "SELECT ID_, CD_, MD_, HISTORYID, ACCOUNT_ID, " + kAccountCols + " FROM MONTHBALANCE WHERE {Where} ORDER BY CODE_",
           kAccount + ", HISTORYID L, ACCOUNT_ID L");
    // PartnerIniRemain sums the INI columns of this same table, so a changed row here shows up in
    // that dataset.
    TableDataset(s, "PARTNERFINACIAL", "PARTNERFINACIAL",
          kStamp + "CODE_ S60, SHOP_ID L, PARTNER_ID L, INIRECIEVE C, INIPAY C, INIREMAIN C, RECIEVE C, PAY C, "
                   "CREDITEDGE C, REMAIN C, PAYLIMITDAYS I, RECIEVELIMITDAYS I, MAXPAY C, MAXRECIEVE C, MAXDELTA C, "
                   "SALEPRICEID L, SALEDISCID L");
    TableDataset(s, "MATERIALFLOWFINACIAL", "MATERIALFLOWFINACIAL",
          kStamp + "SHOP_ID L, MATERIALFLOWCOMPANY_ID L, INIRECIEVE C, INIPAY C, INIREMAIN C, RECIEVE C, PAY C, "
                   "REMAIN C, MAXPAY C, MAXRECIEVE C");

    // AINIPAY is declared before AINIRECEIVE, the reverse of the arguments of
    // SaveIniPartnerAccount, so values should be set by name and not by position.
    s.AddCommand("P_INI_PARTNERACCOUNT_SAVE", StatementType::StoredProcedure, "P_INI_PARTNERACCOUNT_SAVE")
        .Param("APARTNERID", DataType::Int64)
        .Param("AINIPAY", DataType::Currency)
        .Param("AINIRECEIVE", DataType::Currency)
        .Param("ASHOPID", DataType::Int64);
    DeclareWriteAccounts(s);
}

}  // namespace

// Build runs on the first call, and C++ guarantees that threads arriving together wait for it. The
// reference stays valid until the program ends; if Build throws, the next call tries again.
const data::Schema& FinanceServiceSchema() {
    static const auto schema = schema::MakeSchema(Build);
    return *schema;
}

void DeclareFinanceServiceRights() {
    const std::string kRows = "每行按表的功能：新增要“新建”，修改要“修改”，删除要“作废”";
    // Operations are named by strings, so the compiler will not notice a renamed method. The two
    // saves of initial balances need the edit permit for partners and for accounts respectively.
    DeclareOperationRights("qxFinanceService", {
         {"GetCredenceData", Everyone()},
         {"GetAssignedBill", Everyone()},
         {"GetAssignedMaterialFlowBill", Everyone()},
         {"GetBillForAssign", Everyone()},
         {"GetMaterialFlowBillForAssign", Everyone()},
         {"GetOtherBillPayMoney", Everyone()},
         {"GetOtherMaterialFlowBillPayMoney", Everyone()},
         {"GetAccountFieldValue", Everyone()},
         {"GetPreRemain", Everyone()},
         {"GetPartnerAccountPremain", Everyone()},
         {"GetMaterialFlowAccountPremain", Everyone()},
         {"GetMonthBalanceInfo", Everyone()},
         {"SaveIniPartnerAccount", NeedsPermit(ActionIdOfBaseInfoType(bitPartner), ptEdit)},
         {"SaveIniAccount", NeedsPermit(ActionIdOfBaseInfoType(bitAccount), ptEdit)}
    });
}

}  // namespace qx
