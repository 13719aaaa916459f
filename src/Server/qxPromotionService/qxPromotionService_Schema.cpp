// The promotion service's schema: promotions and their three lists, the trees
// and lists to choose partners and storehouses from, the id lists of the check,
// and the promotion procedures.
#include "qxPromotionService_Impl.h"
#include "qxSchemaTexts.h"

namespace qx {

namespace {

using data::DataType;
using data::ParamDirection;
using namespace schema;

// A list of one id kind in a promotion: any (a negative id), else those listing it.
std::string Listed(const std::string& table, const std::string& column, const std::string& param) {
    // A negative id makes the first test true, so the filter drops out; any other value, 0
    // included, must be listed. With AGOODSID = 15 a promotion stays only if table has a row L
    // with its id and GOODSID 15. The promotion table must carry the alias P in the query around
    // this text. CAST keeps the parameter 64 bits wide in the comparison with a small literal.
    return "(CAST(:" + param + " AS BIGINT) < 0 OR EXISTS (SELECT 1 FROM " + table + " L WHERE L.PROMOTIONID = P.ID_ "
           "AND L." + column + " = :" + param + "))";
}

// Members (ISTYPE 0, under their class) and classes (ISTYPE 1) of a tree.
std::string Tree(const std::string& table, const std::string& classColumn, const std::string& classType) {
    // UNION ALL takes its column names from the first half, so both halves must keep the same
    // column order. Ids come from two different tables, so a row is identified by ID_ together
    // with ISTYPE. The arguments become part of the SQL text; Build passes constants.
    return "SELECT ID_, NAME_, CODE_, " + classColumn + " AS PARENTID, 0 AS ISTYPE FROM " + table +
           " UNION ALL SELECT ID_, NAME_, CODE_, PARENTID, 1 FROM SYSCLASSES WHERE CLASSTYPE = '" + classType + "'";
}

void Build(data::Schema& s) {
    // The LEFT JOIN keeps promotions whose operator has no employee row. The columns marked ro
    // come from the join, the CASE texts and F_PROMOTIONACTIVE, not from the promotion row;
    // ISVALID is worked out at the moment of reading. P.ID_ settles the order of rows with equal
    // CD_. The three list parameters default to -1, so a read that sets none of them is not
    // narrowed by goods, storehouse or partner.
    SqlDataset(s, "PROMOTION",
           "SELECT P.ID_, P.CD_, P.MD_, P.NAME_, P.PROMOTIONTYPE, P.OPERATOR, E.NAME_ AS OPERATORNAME, P.SHOPID, "
           "P.BEGINDATE, P.ENDDATE, P.BEGINTIME, P.ENDTIME, P.DATEKIND, CASE P.DATEKIND WHEN 0 THEN '每天' WHEN 1 THEN "
           "'每周' WHEN 2 THEN '每月' ELSE '' END AS DATEKINDNAME, P.FLAG, CASE P.FLAG WHEN 0 THEN '中止' WHEN 1 THEN "
           "'正常' ELSE '' END AS FLAGNAME, P.WEEK_DAYS, P.MONTHDAYS, P.REMARK, F_PROMOTIONACTIVE(P.ID_, "
           "CURRENT_TIMESTAMP) AS ISVALID FROM PROMOTION P LEFT JOIN EMPLOYEES E ON E.ID_ = P.OPERATOR WHERE " +
               Listed("PROMOTIONWITHGOODS", "GOODSID", "AGOODSID") + " AND " +
               Listed("PROMOTIONWITHSTOREHOUSE", "STOREHOUSEID", "ASTOREHOUSEID") + " AND " +
               Listed("PROMOTIONWITHPARTNER", "PARTNERID", "APARTNERID") + " AND {Where} ORDER BY P.CD_, P.ID_",
           kStamp + "NAME_ S100, PROMOTIONTYPE N, OPERATOR L, OPERATORNAME S100 ro, SHOPID L, BEGINDATE D, ENDDATE D, "
                    "BEGINTIME D, ENDTIME D, DATEKIND N, DATEKINDNAME S10 ro, FLAG N, FLAGNAME S10 ro, WEEK_DAYS S20, "
                    "MONTHDAYS S100, REMARK S4000, ISVALID N ro",
           "PROMOTION")
        .Param("AGOODSID", DataType::Int64, 0, ParamDirection::Input, Variant(int64_t(-1)))
        .Param("ASTOREHOUSEID", DataType::Int64, 0, ParamDirection::Input, Variant(int64_t(-1)))
        .Param("APARTNERID", DataType::Int64, 0, ParamDirection::Input, Variant(int64_t(-1)));
    // Code, bar code, unit and name are columns of this table's own rows; no join to the goods
    // table refreshes them.
    TableDataset(s, "PROMOTIONWITHGOODS", "PROMOTIONWITHGOODS",
          kStamp + "PROMOTIONID L, GOODSID L, PRICE C, GOODSCODE S60, BARCODE S60, GOODSUNIT S20, GOODSNAME S100, "
                   "DISCOUNT F, VIPONLY N");
    TableDataset(s, "PROMOTIONWITHPARTNER", "PROMOTIONWITHPARTNER", kStamp + "PROMOTIONID L, PARTNERID L");
    TableDataset(s, "PROMOTIONWITHSTOREHOUSE", "PROMOTIONWITHSTOREHOUSE", kStamp + "PROMOTIONID L, STOREHOUSEID L");
    // The tree of partners has no {Where} mark, unlike the flat PARTNER list below, which takes
    // conditions.
    SqlDataset(s, "PARTNERS", Tree("PARTNER", "PARTNERCLASS_ID", "PARTNERCLASS"),
           "ID_ L, NAME_ S100, CODE_ S60, PARENTID L, ISTYPE N");
    SqlDataset(s, "STOREHOUSES", Tree("STOREHOUSE", "STOREHOUSECLASS_ID", "STOREHOUSECLASS"),
           "ID_ L, NAME_ S100, CODE_ S60, PARENTID L, ISTYPE N");
    SqlDataset(s, "PARTNER", "SELECT ID_, CD_, MD_, NAME_, PY_, CODE_, PARTNERCLASS_ID FROM PARTNER WHERE {Where} "
                         "ORDER BY POSINDEX, CODE_",
           kStamp + kNamed + "PARTNERCLASS_ID L");
    // Storehouses with an id of zero or less are left out whatever conditions {Where} adds.
    SqlDataset(s, "STOREHOUSE", "SELECT ID_, CD_, MD_, NAME_, PY_, CODE_, STOREHOUSECLASS_ID FROM STOREHOUSE WHERE ID_ > 0 "
                            "AND {Where} ORDER BY POSINDEX, CODE_",
           kStamp + kNamed + "STOREHOUSECLASS_ID L");
    // The key covers all three columns, so one KEYID can stand once for each IDTYPE under the same
    // SESSION_ID. The bound SESSION_ID keeps the lists of different callers apart; it has no
    // default here, unlike the -1 filters of PROMOTION.
    SqlDataset(s, "PROMOTION_IDS",
           "SELECT SESSION_ID, KEYID, IDTYPE FROM PROMOTION_IDS WHERE SESSION_ID = :SESSION_ID AND {Where}",
           "SESSION_ID L key, KEYID L key, IDTYPE N key", "PROMOTION_IDS")
        .Param("SESSION_ID", DataType::Int64);
    ProcedureDataset(s, "P_GETPROMOTIONGOODS", "AGOODSID L, AGOODSNAME S100, AGOODSUNIT S20, ABARCODE S60, AGOODSCODE S60")
        .Param("APROMOTIONID", DataType::Int64);
    ProcedureDataset(s, "P_ISGOODSINPROMOTION", "ISINPROMOTION N")
        .Param("AGOODSID", DataType::Int64)
        .Param("ASTOREHOUSEID", DataType::Int64)
        .Param("APARTNERID", DataType::Int64);
    ProcedureDataset(s, "P_QUERYPROMOTIONGOODS",
              "GOODSID L, GOODSCODE S60, BARCODE S60, GOODSNAME S100, GOODSUNIT S20, PRICE C, DISCOUNT F")
        .Param("ASHOPID", DataType::Int64)
        .Param("ASTOREHOUSEID", DataType::Int64)
        .Param("APARTNERID", DataType::Int64)
        .Param("AGOODSID_IN", DataType::Int64)
        .Param("APROMOTIONTYPE", DataType::Integer);
    // One answer carries both the yes or no and the promotion's id and name, which are the two
    // output arguments of IsGoodsInPromotion.
    ProcedureDataset(s, "P_GOODS_INPROMOTION", "AINPROMOTION N, APROMOTIONNAME S100, APROMOTIONID L")
        .Param("AGOODSID", DataType::Int64)
        .Param("ASHOPID", DataType::Int64)
        .Param("ASTOREHOUSEID", DataType::Int64)
        .Param("APARTNERID", DataType::Int64)
        .Param("APROMOTIONTYPE", DataType::Integer);
    // The goods are not parameters: ASESSIONID names the list stored in PROMOTION_IDS, which must
    // be filled under the same key before the procedure runs.
    ProcedureDataset(s, "P_PROMOTION_CHECK", "APROMOTIONID L, APROMOTIONNAME S100, AINPROMOTION N, AGOODSNAME S100")
        .Param("ASESSIONID", DataType::Int64)
        .Param("APROMOTIONTYPE", DataType::Integer)
        .Param("ABEGINDATE", DataType::DateTime)
        .Param("AENDDATE", DataType::DateTime);
}

}  // namespace

// A local static is initialised once even when several threads arrive together, and the reference
// stays valid until the program ends.
const data::Schema& PromotionServiceSchema() {
    static const auto schema = schema::MakeSchema(Build);
    return *schema;
}

// SavePromotion has no single permit, because the right depends on the table and the kind of
// change of each row: an insert, an update and a delete ask for different ones. DeletePromotion
// always concerns a promotion, so its permit can be fixed here.
void DeclarePromotionServiceRights() {
    const std::string kRows = "每行按表的功能：新增要“新建”，修改要“修改”，删除要“作废”";
    DeclareOperationRights("qxPromotionService", {
         {"GetPromotion", Everyone()},
         {"GetPromotionGoods", Everyone()},
         {"SavePromotion", ByArguments(kRows)},
         {"GetPromotions", Everyone()},
         {"GetGoodsPromotion", Everyone()},
         {"DeletePromotion", NeedsPermit(ActionIdOfTable("PROMOTION"), ptDelete)},
         {"QueryPromotionGoods", Everyone()},
         {"IsGoodsInPromotion", Everyone()},
         {"GoodsPromotionCheck", Everyone()}
    });
}

}  // namespace qx
