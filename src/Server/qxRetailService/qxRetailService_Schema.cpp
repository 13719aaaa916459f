// The retail service's schema: 21 datasets and one command on the account-set
// database. The bill tables have the bill service's columns (the cash-desk
// payment two more); VIP cards are read without their password.
#include <memory>

#include "qxBillService_Impl.h"
#include "qxRetailService_Impl.h"
#include "qxSchemaFields.h"

namespace qx {

namespace {

using data::DataType;
using data::StatementType;

// Field declarations for the VIPCARD dataset. They name the same columns, in the same order, as
// kVipCardCols below, so a column added to or dropped from one list must change in the other too.
const char* const kVipCard =
    "ID_ L, CD_ D, MD_ D, NAME_ S100, PY_ S100, CODE_ S60, SEX S4, BIRTHDAY D, IDCARDCODE S40, TEL S60, ADDR S255, "
    "VIPCARDCLASS_ID L, MONEY C, REMAIN C, VALIDITYDATE D, INISCORE F, DELTASCORE F, MODIFIEDSCORE F, CURSCORE F, "
    "CANOWEMONEY N, PARTNERID L, SHOPID L, BIRTHPROMPT N, POSINDEX F, REMARK S4000";
// Spelled out instead of SELECT *, so a column of the table that is not listed here is not fetched
// at all, rather than fetched and hidden.
const char* const kVipCardCols =
    "ID_, CD_, MD_, NAME_, PY_, CODE_, SEX, BIRTHDAY, IDCARDCODE, TEL, ADDR, VIPCARDCLASS_ID, MONEY, REMAIN, "
    "VALIDITYDATE, INISCORE, DELTASCORE, MODIFIEDSCORE, CURSCORE, CANOWEMONEY, PARTNERID, SHOPID, BIRTHPROMPT, "
    "POSINDEX, REMARK";

// A table dataset with the columns the bill service declares for it.
data::DatasetDef& BillTable(data::Schema& s, const char* name) {
    // The one name serves as dataset name, as table in the SELECT and as target table, so it must
    // be the real table name. It goes into the SQL text unquoted; the callers pass literals.
    auto& d = s.AddDataset(name, StatementType::SQL, std::string("SELECT * FROM ") + name + " WHERE {Where}", name);
    // Copied from the bill service's schema, so a column added there appears here too. The name
    // must therefore be a dataset of that schema as well.
    d.fields = BillServiceSchema().Dataset(name).fields;
    return d;
}

// The retail bills of today (and later) of one terminal, sales or returns.
std::string MaxCode(const char* typeCode) {
    // The date range is half open: on 5 March a bill stamped 23:59 that day counts, one stamped 6
    // March 00:00 does not. With no bill in the range MAX still gives one row, holding NULL.
    // typeCode becomes part of the SQL text, so pass constants only; the terminal is a bound
    // parameter.
    return std::string("SELECT MAX(B.CODE_) AS MAXCODE FROM BILL B JOIN BILLTYPE T ON T.ID_ = B.BILLTYPE_ID "
                       "WHERE T.CODE_ = '") +
           typeCode + "' AND B.POSID = :APOSID AND B.BILLDATE >= CURRENT_DATE AND B.BILLDATE < CURRENT_DATE + 1";
}

// Order matters in one place: RETAILPAYMENT has to be declared before RETAILPAYMENT_PRINT, which
// copies its fields.
void Build(data::Schema& s) {
    BillTable(s, "BILL");
    BillTable(s, "BILLDETAIL");
    BillTable(s, "BILLPAYMENT");
    BillTable(s, "SEQUENCEDETAIL");
    {
        auto& d = s.AddDataset("RETAILPAYMENT", StatementType::Table, "", "RETAILPAYMENT");
        // The assignment replaces the whole field list, so it must come before the two extra
        // fields are declared; the other way round they would be lost.
        d.fields = BillServiceSchema().Dataset("RETAILPAYMENT").fields;
        DeclareFields(d, "CASHRECEIVED C, GIVEUPMONEY C");
    }
    DeclareFields(s.AddDataset("BILLTYPE", StatementType::Table, "", "BILLTYPE"),
                  "ID_ L, NAME_ S100, PY_ S100, CODE_ S60, PREFIX S60, SHOP_ID L, INOUT N, REMARK S255");
    DeclareFields(s.AddDataset("SYSCONFIG", StatementType::Table, "", "SYSCONFIG"),
                  "ID_ L, NAME_ S40, CURVALUE S100, SHOPID L, CONFIGTYPE N");
    DeclareFields(s.AddDataset("PAYMENTTYPE", StatementType::Table, "", "PAYMENTTYPE"),
                  "ID_ L, CODE_ S60, PY_ S100, NAME_ S100, SHOP_ID L, ACCOUNT_ID L, STOPED N, ISDEFAULT N, "
                  "REMARK S255");
    DeclareFields(s.AddDataset("POS", StatementType::Table, "", "POS"),
                  "ID_ L, NAME_ S100, PY_ S100, CODE_ S60, SHOP_ID L, STOREHOUSE_ID L, REMARK S4000");
    DeclareFields(s.AddDataset("VIPCARD", StatementType::SQL,
                               std::string("SELECT ") + kVipCardCols + " FROM VIPCARD WHERE {Where}", "VIPCARD"),
                  kVipCard);
    DeclareFields(s.AddDataset("VIPCARDCLASS", StatementType::SQL, "SELECT * FROM VIPCARDCLASS WHERE {Where}",
                               "VIPCARDCLASS"),
                  "ID_ L, CD_ D, MD_ D, NAME_ S100, PY_ S100, CODE_ S60, DISCRATE F, PRICEID L, CANSCORE N, "
                  "SCORERATE F, POSINDEX F, REMARK S4000");

    // Sales and returns are looked up apart, so the highest code of one kind does not affect the
    // other.
    s.AddDataset("MaxBillCode", StatementType::SQL, MaxCode("RETAIL")).Param("APOSID", DataType::Int64);
    s.AddDataset("MaxReturnBillCode", StatementType::SQL, MaxCode("RETAILRETURN")).Param("APOSID", DataType::Int64);
    // The LEFT JOIN keeps a bill line whose goods row is missing; its goods columns are then NULL.
    // SELECTED starts as 0 on each row.
    s.AddDataset("RetailGoods", StatementType::SQL,
                 "SELECT 0 AS SELECTED, D.ID_ AS ITEMID, D.GOODS_ID, D.BASEGOODSID, G.BARCODE AS GOODSBARCODE, "
                 "G.CODE_ AS GOODSCODE, G.NAME_ AS GOODSNAME, G.UNIT, D.GOODSRATE, G.SPECIAL, D.PRICE, D.DISCRATE, "
                 "D.QTY, D.QTY2, D.QTY3, D.TOTALMONEY, D.DISCPRICE, D.SRCSTOREHOUSE_ID, D.DESTSTOREHOUSE_ID, "
                 "D.BATCH_ID FROM BILLDETAIL D LEFT JOIN GOODS G ON G.ID_ = D.GOODS_ID WHERE D.BILL_ID = :ABILL_ID "
                 "ORDER BY D.ID_")
        .Param("ABILL_ID", DataType::Int64);
    // Shared by the two pick-up datasets so that heads and lines cover the same bills. It relies
    // on BILL having the alias B in both queries. Bills hung up before today are left out.
    const std::string hungUp = "B.BILLSTATUS = 3 AND B.BILLDATE >= CURRENT_DATE AND B.BILLMAKER_ID = :BILLMAKER_ID";
    // TOTALMONEY is the payment's ACTUALRECEIVE, or the bill's own total when there is no payment
    // row or the amount is NULL: a total of 98.50 with 98.00 in the payment gives 98.00. FIRST 1
    // keeps the subquery to a single value, as more rows would be an error.
    s.AddDataset("RetailBillToPick", StatementType::SQL,
                 "SELECT B.ID_, B.CODE_, B.BILLDATE, B.BILLTYPE_ID, B.POSID, B.CARD_ID, B.BILLMAKER_ID, B.OPERATOR_ID, "
                 "B.SRCSTOREHOUSE_ID, B.DISCRATE, B.VIPSCORE, B.REMARK, "
                 "COALESCE((SELECT FIRST 1 P.ACTUALRECEIVE FROM RETAILPAYMENT P WHERE P.BILL_ID = B.ID_), "
                 "B.TOTALMONEY) AS TOTALMONEY FROM BILL B WHERE " + hungUp + " ORDER BY B.ID_")
        .Param("BILLMAKER_ID", DataType::Int64);
    // BILL is joined only for the shared condition. Sorting by BILL_ID first keeps each bill's
    // lines together, in the same bill order as the heads.
    s.AddDataset("RetailDetailToPick", StatementType::SQL,
                 "SELECT D.ID_, D.BILL_ID, D.GOODS_ID, D.BASEGOODSID, D.GOODSRATE, D.QTY, D.PRICE AS RETAILPRICE, "
                 "D.DISCRATE, D.DISCPRICE, D.TOTALMONEY, D.SRCSTOREHOUSE_ID, D.DESTSTOREHOUSE_ID, D.BATCH_ID, "
                 "D.INOUT, D.PROMOTIONID, D.ISPROMOTIONPRICE, D.REMARK, G.CODE_ AS GOODSCODE, G.BARCODE, "
                 "G.NAME_ AS GOODSNAME, G.UNIT FROM BILLDETAIL D JOIN BILL B ON B.ID_ = D.BILL_ID "
                 "LEFT JOIN GOODS G ON G.ID_ = D.GOODS_ID WHERE " + hungUp + " ORDER BY D.BILL_ID, D.ID_")
        .Param("BILLMAKER_ID", DataType::Int64);
    // TOTALSUM adds the waived amount back: 98.00 plus 0.50 given up prints as 98.50, and a NULL
    // waiver counts as 0. Only BILLTYPE is an inner join, so a missing employee, shop, partner or
    // card leaves blank names instead of losing the bill.
    s.AddDataset("RETAIL_PRINT", StatementType::SQL,
                 "SELECT B.*, T.NAME_ AS BILLTYPENAME, O.NAME_ AS OPERATORNAME, M.NAME_ AS BILLMAKERNAME, "
                 "A.NAME_ AS AUDITORNAME, H.NAME_ AS SRCSTOREHOUSENAME, SS.NAME_ AS SRCSHOPNAME, "
                 "P.NAME_ AS PARTNERNAME, V.CODE_ AS VIPNO, V.NAME_ AS VIPNAME, V.CURSCORE AS VIPCURSCORE, "
                 "B.TOTALMONEY + COALESCE(B.GIVEUPMONEY, 0) AS TOTALSUM, "
                 "(SELECT SUM(QTY) FROM BILLDETAIL WHERE BILL_ID = B.ID_) AS TOTALQTY "
                 "FROM BILL B JOIN BILLTYPE T ON T.ID_ = B.BILLTYPE_ID LEFT JOIN EMPLOYEES O ON O.ID_ = B.OPERATOR_ID "
                 "LEFT JOIN EMPLOYEES M ON M.ID_ = B.BILLMAKER_ID LEFT JOIN EMPLOYEES A ON A.ID_ = B.AUDITOR_ID "
                 "LEFT JOIN STOREHOUSE H ON H.ID_ = B.SRCSTOREHOUSE_ID LEFT JOIN SHOP SS ON SS.ID_ = B.SRCSHOP_ID "
                 "LEFT JOIN PARTNER P ON P.ID_ = B.PARTNER_ID LEFT JOIN VIPCARD V ON V.ID_ = B.CARD_ID "
                 "WHERE B.ID_ = :ABILLID")
        .Param("ABILLID", DataType::Int64);
    // The storehouse name comes from the line's own storehouse, else from the bill's; BILL must be
    // joined before STOREHOUSE because that join condition uses it.
    s.AddDataset("RETAILDETAIL_PRINT", StatementType::SQL,
                 "SELECT D.*, G.CODE_ AS GOODSCODE, G.BARCODE, G.NAME_ AS GOODSNAME, G.UNIT, G.SPECIAL, "
                 "H.NAME_ AS SRCSTOREHOUSENAME FROM BILLDETAIL D LEFT JOIN GOODS G ON G.ID_ = D.GOODS_ID "
                 "LEFT JOIN BILL B ON B.ID_ = D.BILL_ID "
                 "LEFT JOIN STOREHOUSE H ON H.ID_ = COALESCE(D.SRCSTOREHOUSE_ID, B.SRCSTOREHOUSE_ID) "
                 "WHERE D.BILL_ID = :ABILLID ORDER BY D.ID_")
        .Param("ABILLID", DataType::Int64);
    {
        // The inner SELECT makes CARDRECEIVED an ordinary column of X, so the condition put in for
        // {Where} can use it; SQL does not let WHERE see an alias of its own SELECT list. Received
        // 100 with 60 in cash gives 40, and NULL amounts count as 0.
        auto& d = s.AddDataset("RETAILPAYMENT_PRINT", StatementType::SQL,
                               "SELECT * FROM (SELECT P.*, COALESCE(P.RECEIVED, 0) - COALESCE(P.CASHRECEIVED, 0) "
                               "AS CARDRECEIVED FROM RETAILPAYMENT P) X WHERE {Where}");
        d.fields = s.Dataset("RETAILPAYMENT").fields;
        DeclareFields(d, "CARDRECEIVED C ro");
    }
    s.AddDataset("P_GETRETAILPRICEINFO", StatementType::StoredProcedure, "P_GETRETAILPRICEINFO")
        .Param("SHOPID", DataType::Int64)
        .Param("STOREHOUSEID", DataType::Int64)
        .Param("GOODSID", DataType::Int64)
        .Param("CARDID", DataType::Int64);
    s.AddDataset("P_NEW_RETAILBILLCODE", StatementType::StoredProcedure, "P_NEW_RETAILBILLCODE")
        .Param("APOSID", DataType::Int64)
        .Param("AISRETURN", DataType::SmallInt);

    // Parameters are taken from the bill service's command, so both services call the procedure
    // with one parameter list, maintained there.
    s.AddCommand("P_AUDITBILL_EX", StatementType::StoredProcedure, "P_AUDITBILL_EX").params =
        BillServiceSchema().Command("P_AUDITBILL_EX").params;
}

}  // namespace

const data::Schema& RetailServiceSchema() {
    // A function-local static is initialised once, even when several threads arrive together, and
    // a Build that throws is tried again on the next call. Build must not call this function,
    // directly or through the bill service's schema, since re-entering the initialisation is
    // undefined.
    static const std::unique_ptr<data::Schema> schema = [] {
        auto s = std::make_unique<data::Schema>();
        Build(*s);
        return s;
    }();
    return *schema;
}

}  // namespace qx
