// The goods service's schema: the goods row and the tables of one family, price
// lists, batches and serial numbers, where a goods is used, and the check
// procedures. Filters on columns outside a dataset's result are its parameters.
#include "qxGoodsService_Impl.h"
#include "qxSchemaTexts.h"

namespace qx {

namespace {

using data::DataType;
using data::StatementType;
using namespace schema;

// Each call here registers one dataset: its name, its SQL or procedure, and the text that names
// and types the result fields. The select list and the field text must name the same columns, so a
// column added to one has to be added to the other.
void Build(data::Schema& s) {
    // EXISTS gives one row per bill even when the goods stands on several of its lines; a join to
    // BILLDETAIL would repeat the bill. The match is on BASEGOODSID, so a bill that used another
    // unit of the same family counts too. The CASE has no ELSE, so a status other than 0, 1 or 2
    // gives a null STATUSNAME, and the LEFT JOINs keep bills whose type, maker or operator is not
    // found.
    SqlDataset(s, "GOODSUSEDINFO",
           "SELECT B.ID_, B.BILLDATE, T.NAME_ AS BILLTYPENAME, M.NAME_ AS BILLMAKERNAME, O.NAME_ AS OPERATORNAME, "
           "B.CODE_, CASE B.BILLSTATUS WHEN 0 THEN '未审核' WHEN 1 THEN '已审核' WHEN 2 THEN '已红冲' END AS STATUSNAME, "
           "B.REMARK FROM BILL B LEFT JOIN BILLTYPE T ON T.ID_ = B.BILLTYPE_ID "
           "LEFT JOIN EMPLOYEES M ON M.ID_ = B.BILLMAKER_ID LEFT JOIN EMPLOYEES O ON O.ID_ = B.OPERATOR_ID "
           "WHERE B.SPECIAL_ID IS NULL AND EXISTS (SELECT 1 FROM BILLDETAIL F WHERE F.BILL_ID = B.ID_ "
           "AND F.BASEGOODSID = :ABASEGOODSID) AND {Where} ORDER BY B.BILLDATE, B.ID_",
           "ID_ L, BILLDATE D, BILLTYPENAME S100, BILLMAKERNAME S100, OPERATORNAME S100, CODE_ S60, STATUSNAME S20, "
           "REMARK S4000")
        .Param("ABASEGOODSID", DataType::Int64);
    // The inner join drops links whose plan row does not exist, while the LEFT JOIN keeps plans
    // without a known maker. PlanListColumns and PlanListFields get the same key column, GOODSID,
    // and must go on getting the same one, or the select and the field text part ways.
    SqlDataset(s, "GOODSPUSHMONEYPLAN",
           "SELECT " + PlanListColumns("GOODSID") +
               " FROM GOODSPUSHMONEYPLAN A JOIN PUSHMONEYPLAN B ON B.ID_ = A.PLANID "
               "LEFT JOIN EMPLOYEES E ON E.ID_ = B.MAKERID WHERE {Where}",
           PlanListFields("GOODSID"), "GOODSPUSHMONEYPLAN");
    ProcedureDataset(s, "P_GETPROMOTIONINFO", "PROMOTIONID L, PROMOTIONNAME S100, PROMOTIONTYPE N, PRICE C, DISCOUNT F")
        .Param("AGOODSID", DataType::Int64)
        .Param("ASHOPID", DataType::Int64)
        .Param("ASTOREHOUSEID", DataType::Int64)
        .Param("APARTNERID", DataType::Int64)
        .Param("ABILLDATE", DataType::DateTime);
    // One row per unit of a goods. ISBASEGOODS is worked out per row: with BASEGOODSID 10, row 10
    // gets 1 and row 12 gets 0. It is no column of GOODS, hence its ro mark. Sorting by RATE, then
    // ID_, keeps the order stable when two units share a rate.
    SqlDataset(s, "GOODSUNITS",
           "SELECT G.*, IIF(G.ID_ = G.BASEGOODSID, 1, 0) AS ISBASEGOODS FROM GOODS G WHERE {Where} "
           "ORDER BY G.RATE, G.ID_",
           kGoods + ", ISBASEGOODS N ro", "GOODS");
    ProcedureDataset(s, "P_CANCHANGE_SEQUENCEMANAGE", "ACANCHANGE N, AMESSAGE S200")
        .Param("AGOODSID", DataType::Int64)
        .Param("ANEWMANAGE", DataType::SmallInt);
    // Kinds 5, 6 and 7 are left out whatever condition the caller adds at {Where}. The lookup
    // service has a dataset of the same name without this exclusion, so the two lists can differ.
    SqlDataset(s, "PRICENAMES",
           "SELECT ID_, CD_, MD_, NAME_, ISSYS FROM PRICENAMES WHERE ID_ NOT IN (5, 6, 7) AND {Where} ORDER BY ID_",
           kStamp + "NAME_ S100, ISSYS N");
    SqlDataset(s, "DISCNAMES", "SELECT ID_, CD_, MD_, NAME_, ISSYS FROM DISCNAMES WHERE {Where} ORDER BY ID_",
           kStamp + "NAME_ S100, ISSYS N");
    // The join to GOODS brings in BASEGOODSID, so one condition can fetch the discounts of a whole
    // family instead of one goods at a time. That column belongs to GOODS and not to GOODSDISCS,
    // hence the ro mark. Both tables have an ID_, so condition text placed at {Where} must say
    // which one it means.
    SqlDataset(s, "GOODSDISCS",
           "SELECT A.ID_, A.CD_, A.MD_, A.GOODSID, A.DISCID, A.DISCRATE, A.SHOPID, B.BASEGOODSID FROM GOODSDISCS A "
           "JOIN GOODS B ON B.ID_ = A.GOODSID WHERE {Where} ORDER BY A.GOODSID, A.DISCID",
           kStamp + "GOODSID L, DISCID L, DISCRATE F, SHOPID L, BASEGOODSID L ro", "GOODSDISCS");
    ProcedureDataset(s, "P_GETPREPRICES", "PRICENAME S100, PRICEID L, PRICE C")
        .Param("AGOODSID", DataType::Int64)
        .Param("AUSERID", DataType::Int64)
        .Param("ASHOPID", DataType::Int64);
    ProcedureDataset(s, "P_GETPREDISCS", "DISCNAME S100, DISCID L, DISCRATE F")
        .Param("AGOODSID", DataType::Int64)
        .Param("AUSERID", DataType::Int64)
        .Param("ASHOPID", DataType::Int64);
    // Built like GOODSDISCS, with the family key from the join; within a goods the barcodes come
    // in the order of their ids.
    SqlDataset(s, "GOODSBARCODES",
           "SELECT A.ID_, A.CD_, A.MD_, A.GOODSID, A.BARCODETYPEID, A.BARCODE, A.REMARK, B.BASEGOODSID "
           "FROM GOODSBARCODES A JOIN GOODS B ON B.ID_ = A.GOODSID WHERE {Where} ORDER BY A.GOODSID, A.ID_",
           kStamp + "GOODSID L, BARCODETYPEID L, BARCODE S60, REMARK S255, BASEGOODSID L ro", "GOODSBARCODES");
    SqlDataset(s, "GOODSPRICES",
           "SELECT A.ID_, A.CD_, A.MD_, A.GOODSID, A.PRICEID, A.PRICE, A.SHOPID, B.BASEGOODSID FROM GOODSPRICES A "
           "JOIN GOODS B ON B.ID_ = A.GOODSID WHERE {Where} ORDER BY A.GOODSID, A.PRICEID",
           kStamp + "GOODSID L, PRICEID L, PRICE C, SHOPID L, BASEGOODSID L ro", "GOODSPRICES");
    // Names the table GOODSPRICES again but without the join, so there is no BASEGOODSID among its
    // fields to pick a family by.
    TableDataset(s, "GOODSALLPRICES", "GOODSPRICES", kStamp + "GOODSID L, PRICEID L, PRICE C, SHOPID L");
    TableDataset(s, "GOODSPHOTO", "GOODSPHOTO", kStamp + "GOODSID L, PHOTO B");
    // The storehouse column is STOREHOUSEID here and STOREHOUSE_ID in STOCK_BATCH; a condition has
    // to use the spelling of the dataset it goes to.
    TableDataset(s, "SEQUENCESTOCK", "SEQUENCESTOCK",
          kStamp + "STOREHOUSEID L, GOODSID L, SEQUENCECODE S100, REMARK S255, BATCH_ID L");
    // The same procedure is also declared as a command at the end of this function. Here FLAG and
    // OBJECTNAME are fields of a result row, there they are output parameters; a change to the
    // procedure's arguments touches both declarations.
    ProcedureDataset(s, "P_VALIDATEPUSHMONEYPLAN", "FLAG N, OBJECTNAME S100")
        .Param("APLANID", DataType::Int64)
        .Param("AGOODSID", DataType::Int64)
        .Param("AEMPLOYEEID", DataType::Int64);
    TableDataset(s, "STOCK_BATCH", "STOCK_BATCH",
          kStamp + "GOODSID L, INIQTY F, QTY F, COSTPRICE C, COSTSUM C, INICOSTPRICE C, INICOSTSUM C, STOREHOUSE_ID L, "
                   "AREA S100, BATCH_CODE S60, MADE_DATE D, HELPQTY F, INIHELPQTY F");
    ProcedureDataset(s, "P_CANCHANGE_COSTECC", "ACANCHANGE N, AMESSAGE S200").Param("AGOODSID", DataType::Int64);
    TableDataset(s, "GOODSAllBARCODES", "GOODSBARCODES", kStamp + "GOODSID L, BARCODETYPEID L, BARCODE S60, REMARK S255");
    ProcedureDataset(s, "P_BATCHSELECTOR",
              "ID_ L, GOODSID L, QTY F, COSTPRICE C, COSTSUM C, STOREHOUSE_ID L, FACTORYID L, FACTORYNAME S100, "
              "AREA S100, BATCH_CODE S60, MADE_DATE D, COSTECC N, GUARANTEEDAYS I, OVERDATE D, STOREHOUSENAME S100, "
              "HELPQTY F, PARTNERNAME S100, BUYDATE D, WARNDAYS I, SELECTED N")
        .Param("AGOODSID", DataType::Int64)
        .Param("ASTOREHOUSEID", DataType::Int64)
        .Param("ADATE", DataType::DateTime);
    TableDataset(s, "QSREPORT", "QSREPORT",
          kStamp + "GOODSID L, CODE_ S60, NAME_ S100, CHECKDATE D, PUBLISHDATE D, PUBLISHDEPARTMENT S100, PHOTO B, "
                   "REMARK S255");
    // Shares the field text kGoods with GOODSUNITS, so a field added there reaches both datasets.
    TableDataset(s, "GOODS", "GOODS", kGoods);
    // The price and discount entries of goods rows per shop: KIND 0 a price
    // (ITEMID the price kind), 1 a discount rate in percent (ITEMID the discount kind).
    SqlDataset(s, "PRICEANDDISCOUNTDICT",
           "SELECT P.GOODSID, P.SHOPID, 0 AS KIND, P.PRICEID AS ITEMID, N.NAME_ AS ITEMNAME, "
           "CAST(P.PRICE AS DOUBLE PRECISION) AS \"VALUE\" FROM GOODSPRICES P LEFT JOIN PRICENAMES N ON N.ID_ = P.PRICEID "
           "UNION ALL SELECT D.GOODSID, D.SHOPID, 1, D.DISCID, N.NAME_, D.DISCRATE FROM GOODSDISCS D "
           "LEFT JOIN DISCNAMES N ON N.ID_ = D.DISCID",
           "GOODSID L, SHOPID L, KIND N, ITEMID L, ITEMNAME S100, VALUE F");

    // The inputs repeat those of the dataset of this name. The two results come back through
    // output parameters, so OBJECTNAME needs its length of 100 stated, the same as its S100 in the
    // dataset.
    s.AddCommand("P_VALIDATEPUSHMONEYPLAN", StatementType::StoredProcedure, "P_VALIDATEPUSHMONEYPLAN")
        .Param("APLANID", DataType::Int64)
        .Param("AGOODSID", DataType::Int64)
        .Param("AEMPLOYEEID", DataType::Int64)
        .Param("FLAG", DataType::SmallInt, 0, data::ParamDirection::Output)
        .Param("OBJECTNAME", DataType::String, 100, data::ParamDirection::Output);
}

}  // namespace

const data::Schema& GoodsServiceSchema() {
    // A function-local static: Build runs on the first call, concurrent first callers wait for it,
    // and later calls return the same object. The reference therefore stays valid after the call.
    static const auto schema = schema::MakeSchema(Build);
    return *schema;
}

// The names in this table are plain strings, so the compiler does not notice when an operation is
// renamed. Deleting a goods and changing its class need one fixed permit each on the goods
// function; the save operations depend on the rows they are sent and use ByArguments.
void DeclareGoodsServiceRights() {
    // Shared by the three save operations. It says that each row is judged by the function of its
    // table: an insert needs the right to create, an update the right to edit, a delete the right
    // to void.
    const std::string kRows = "每行按表的功能：新增要“新建”，修改要“修改”，删除要“作废”";
    DeclareOperationRights("qxGoodsService", {
         {"GetGoodsPriceInfo", Everyone()},
         {"GetGoodsInfoById", Everyone()},
         {"SaveGoodsInfo", ByArguments(kRows)},
         {"DeleteGoods", NeedsPermit(ActionIdOfBaseInfoType(bitGoods), ptDelete)},
         {"ChangeGoodsClass", NeedsPermit(ActionIdOfBaseInfoType(bitGoods), ptEdit)},
         {"CanChangeSequenceFlag", Everyone()},
         {"IsGoodsUsed", Everyone()},
         {"GetPrePrices", Everyone()},
         {"GetPreDiscs", Everyone()},
         {"GetAllGoodsPrices", Everyone()},
         {"SaveAdjustedPrices", ByArguments(kRows)},
         {"GetGoodsBatch", Everyone()},
         {"GetGoodsPhoto", Everyone()},
         {"GetGoodsBatchForSelect", Everyone()},
         {"CanChangeCostEcc", Everyone()},
         {"GetGoodsInfoBySeqCode", Everyone()},
         {"SaveGoodsBarCodes", ByArguments(kRows)},
         {"GetGoodsUsedInfo", Everyone()},
         {"GetGoodsBatchInfos", Everyone()}
    });
}

}  // namespace qx
