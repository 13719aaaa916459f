// The lookup service's schema: small master-data lists, partners and logistics
// companies with their balance in a shop, goods with stock, and the goods
// selector. Joined lists have no {Where} place: conditions apply to their rows
// as a derived table (the partner's financial change time is FINMD_).
#include "qxLookupService_Impl.h"
#include "qxSchemaTexts.h"

namespace qx {

namespace {

using data::DataType;
using namespace schema;

// Columns of a plain list "A, B, C" selected from a table, with the {Where} place.
void List(data::Schema& s, const std::string& name, const std::string& table, const std::string& columns,
          const std::string& fields, const std::string& tail = "ORDER BY POSINDEX, CODE_") {
    // The default tail sorts by POSINDEX and CODE_, so a table lacking either column must bring
    // its own tail. The table text goes straight into FROM and may carry an alias, as "GOODS G"
    // does. There is no room for a fixed condition; a list that needs one has to use SqlDataset.
    SqlDataset(s, name, "SELECT " + columns + " FROM " + table + " WHERE {Where} " + tail, fields);
}

// The columns carry the prefix G., so a query using this text must give GOODS the alias G. The
// field text below names the same columns in the same order; a new column belongs in both.
const std::string kGoodsCols =
    "G.ID_, G.CD_, G.MD_, G.NAME_, G.PY_, G.CODE_, G.RATE, G.BARCODE, G.SPECIAL, G.GOODSCLASS_ID, G.STOPED, G.UNIT, "
    "G.BASEGOODSID, G.SEQUENCEMANAGE, G.P0, G.P1, G.P2, G.P3, G.P4, G.P5, G.P6, G.P7, G.P8, G.P9, G.POSINDEX, G.COSTECC";
const std::string kGoodsFields = kStamp + kNamed +
    "RATE F, BARCODE S60, SPECIAL S100, GOODSCLASS_ID L, STOPED N, UNIT S20, BASEGOODSID L, SEQUENCEMANAGE N" +
    kProps + ", POSINDEX F, COSTECC N";

void Build(data::Schema& s) {
    // Five datasets over the one table SYSCLASSES. The word from the list serves as the dataset's
    // name and as the CLASSTYPE value, so the spelling must match what the rows hold. It is joined
    // into the SQL as a literal, which works because the words are fixed here and do not come from
    // a caller.
    for (const char* type : {"FACTORYCLASS", "GOODSCLASS", "PARTNERCLASS", "STOREHOUSECLASS", "REPAIRFAULTCLASS"})
        SqlDataset(s, type,
               std::string("SELECT ID_, CD_, MD_, NAME_, PY_, CODE_, PARENTID FROM SYSCLASSES WHERE CLASSTYPE = '") +
                   type + "' AND {Where} ORDER BY ID_",
               kStamp + kNamed + "PARENTID L");
    // The shop test stands in the ON clause, so a company without a balance row for that shop
    // still appears, with zeros; moved to WHERE it would drop out. DELTARECIEVE is what is to be
    // received less what is to be paid: 500 and 120 give 380, and a missing or null amount counts
    // as 0.
    SqlDataset(s, "MaterialFlowCompany",
           "SELECT A.ID_, A.CD_, A.MD_, A.NAME_, A.PY_, A.CODE_, A.STOPED, A.POSINDEX, COALESCE(B.RECIEVE, 0) AS RECIEVE, "
           "COALESCE(B.PAY, 0) AS PAY, COALESCE(B.RECIEVE, 0) - COALESCE(B.PAY, 0) AS DELTARECIEVE, A.P6, A.P7, A.P8, "
           "A.P9 FROM MATERIALFLOWCOMPANY A LEFT JOIN MATERIALFLOWFINACIAL B ON B.MATERIALFLOWCOMPANY_ID = A.ID_ "
           "AND B.SHOP_ID = :ASHOPID ORDER BY A.POSINDEX, A.CODE_",
           kStamp + kNamed + "STOPED N, POSINDEX F, RECIEVE C, PAY C, DELTARECIEVE C, P6 S200, P7 S200, P8 S200, P9 S200")
        .Param("ASHOPID", DataType::Int64, 0, data::ParamDirection::Input, Variant(int64_t(2)));
    // Built like MaterialFlowCompany, with the shop test in the ON clause for the same reason. The
    // balance sums turn into 0 when there is no financial row, but the limit days and FINMD_ stay
    // null. The financial row's MD_ needs the alias because the partner's own MD_ is already in
    // the result, and GetPartnerIncremental tests both.
    SqlDataset(s, "PARTNER",
           "SELECT A.ID_, A.CD_, A.MD_, A.PY_, A.NAME_, A.CODE_, A.PARTNERCLASS_ID, A.POSINDEX, A.P6, A.P7, A.P8, A.P9, "
           "A.MAKERID, COALESCE(B.RECIEVE, 0) AS RECIEVE, COALESCE(B.PAY, 0) AS PAY, "
           "COALESCE(B.RECIEVE, 0) - COALESCE(B.PAY, 0) AS DELTARECIEVE, B.RECIEVELIMITDAYS, B.PAYLIMITDAYS, "
           "B.MD_ AS FINMD_ FROM PARTNER A LEFT JOIN PARTNERFINACIAL B ON B.PARTNER_ID = A.ID_ AND B.SHOP_ID = :ASHOPID "
           "ORDER BY A.POSINDEX, A.CODE_",
           "ID_ L, CD_ D, MD_ D, PY_ S100, NAME_ S100, CODE_ S60, PARTNERCLASS_ID L, POSINDEX F, P6 S200, P7 S200, "
           "P8 S200, P9 S200, MAKERID L, RECIEVE C, PAY C, DELTARECIEVE C, RECIEVELIMITDAYS I, PAYLIMITDAYS I, FINMD_ D")
        .Param("ASHOPID", DataType::Int64, 0, data::ParamDirection::Input, Variant(int64_t(2)));
    // Stock is summed over the storehouses under the base goods and then expressed in this row's
    // unit: 240 in stock with RATE 12 gives 20. NULLIF with COALESCE turns a rate of 0 or null
    // into 1, which avoids a division by zero and a null quantity. Goods without stock rows get 0.
    SqlDataset(s, "GOODSWITHALLSTOCK",
           "SELECT " + kGoodsCols +
               ", COALESCE((SELECT SUM(S.QTY) FROM STOCK S WHERE S.GOODSID = G.BASEGOODSID), 0) / "
               "COALESCE(NULLIF(G.RATE, 0), 1) AS STOCKQTY FROM GOODS G WHERE {Where} ORDER BY G.POSINDEX, G.CODE_",
           kGoodsFields + ", STOCKQTY F");
    // The same sum limited to one storehouse. The storehouse test sits inside the subquery, so
    // goods with no stock there are still listed, with 0. ASTOREHOUSEID has no default here,
    // unlike ASHOPID above.
    SqlDataset(s, "GOODSWITHSTOCK",
           "SELECT " + kGoodsCols +
               ", COALESCE((SELECT SUM(S.QTY) FROM STOCK S WHERE S.GOODSID = G.BASEGOODSID AND S.STOREHOUSE_ID = "
               ":ASTOREHOUSEID), 0) / COALESCE(NULLIF(G.RATE, 0), 1) AS STOCKQTY FROM GOODS G WHERE {Where} "
               "ORDER BY G.POSINDEX, G.CODE_",
           kGoodsFields + ", STOCKQTY F")
        .Param("ASTOREHOUSEID", DataType::Int64);
    // The alias in the table text is needed because kGoodsCols and the sort order refer to G.
    List(s, "GOODS", "GOODS G", kGoodsCols, kGoodsFields, "ORDER BY G.POSINDEX, G.CODE_");
    // Sorted by name through its own tail, since POSINDEX is not among the columns this list works
    // with.
    List(s, "BILLTYPE", "BILLTYPE", "ID_, CD_, MD_, NAME_, PY_, CODE_, INOUT", kStamp + kNamed + "INOUT N",
         "ORDER BY NAME_");
    List(s, "EMPLOYEES", "EMPLOYEES",
         "ID_, CD_, MD_, NAME_, PY_, CODE_, DEPARTMENT_ID, SEX, CANLOGIN, STOPED, POSINDEX",
         kStamp + kNamed + "DEPARTMENT_ID L, SEX S4, CANLOGIN N, STOPED N, POSINDEX F");
    List(s, "DEPARTMENT", "DEPARTMENT", "ID_, CD_, MD_, NAME_, PY_, CODE_, PARENTID, SHOP_ID, POSINDEX",
         kStamp + kNamed + "PARENTID L, SHOP_ID L, POSINDEX F");
    // Written out instead of using List because of the fixed condition: storehouses with an id of
    // 0 or below stay hidden whatever the caller filters by.
    SqlDataset(s, "STOREHOUSE",
           "SELECT ID_, CD_, MD_, NAME_, PY_, CODE_, SHOP_ID, STOREHOUSECLASS_ID, STOPED, POSINDEX FROM STOREHOUSE "
           "WHERE ID_ > 0 AND {Where} ORDER BY POSINDEX, CODE_",
           kStamp + kNamed + "SHOP_ID L, STOREHOUSECLASS_ID L, STOPED N, POSINDEX F");
    List(s, "POS", "POS", "ID_, CD_, MD_, NAME_, PY_, CODE_, SHOP_ID, STOREHOUSE_ID, POSINDEX",
         kStamp + kNamed + "SHOP_ID L, STOREHOUSE_ID L, POSINDEX F");
    List(s, "SHOP", "SHOP", "ID_, CD_, MD_, NAME_, PY_, CODE_, STOPED, POSINDEX",
         kStamp + kNamed + "STOPED N, POSINDEX F");
    // kAccountLive stands where the other lists name a table, so its text must fit after FROM and
    // supply each column listed here. The rows are sorted by code alone.
    List(s, "ACCOUNT", kAccountLive,
         "ID_, CD_, MD_, NAME_, PY_, CODE_, SHOP_ID, PARENT_ID, DIRECTION, ISSYSACCOUNT, TOTALREMAIN, INIREMAIN",
         kStamp + kNamed + "SHOP_ID L, PARENT_ID L, DIRECTION N, ISSYSACCOUNT N, TOTALREMAIN C, INIREMAIN C",
         "ORDER BY CODE_");
    List(s, "PAYMENTTYPE", "PAYMENTTYPE",
         "ID_, CD_, MD_, NAME_, PY_, CODE_, SHOP_ID, ACCOUNT_ID, STOPED, ISDEFAULT, POSINDEX",
         kStamp + kNamed + "SHOP_ID L, ACCOUNT_ID L, STOPED N, ISDEFAULT N, POSINDEX F");
    List(s, "FACTORY", "FACTORY", "ID_, CD_, MD_, NAME_, PY_, CODE_, FACTORYCLASS_ID, STOPED, POSINDEX",
         kStamp + kNamed + "FACTORYCLASS_ID L, STOPED N, POSINDEX F");
    // Two names for one and the same select: both return the PARTNER rows without a test for the
    // kind of partner. Unlike the PARTNER dataset they carry no balance and need no shop.
    for (const char* name : {"VENDOR", "CONSUMER"})
        List(s, name, "PARTNER", "ID_, CD_, MD_, PY_, NAME_, CODE_", "ID_ L, CD_ D, MD_ D, PY_ S100, NAME_ S100, CODE_ S60");
    List(s, "VIPCARDCLASS", "VIPCARDCLASS",
         "ID_, CD_, MD_, NAME_, PY_, CODE_, DISCRATE, PRICEID, CANSCORE, SCORERATE, POSINDEX",
         kStamp + kNamed + "DISCRATE F, PRICEID L, CANSCORE N, SCORERATE F, POSINDEX F");
    // These are the financial rows themselves, not tied to one shop, so a partner can appear once
    // per shop; the sort keeps his rows together. The amounts are read as stored, and a null stays
    // null here, while the PARTNER dataset shows 0 for a null RECIEVE or PAY.
    List(s, "PARTNERFINACIAL", "PARTNERFINACIAL",
         "ID_, CD_, MD_, CODE_, SHOP_ID, PARTNER_ID, INIRECIEVE, INIPAY, INIREMAIN, RECIEVE, PAY, CREDITEDGE, REMAIN, "
         "PAYLIMITDAYS, RECIEVELIMITDAYS, MAXPAY, MAXRECIEVE, MAXDELTA, SALEPRICEID, SALEDISCID",
         kStamp + "CODE_ S60, SHOP_ID L, PARTNER_ID L, INIRECIEVE C, INIPAY C, INIREMAIN C, RECIEVE C, PAY C, "
                  "CREDITEDGE C, REMAIN C, PAYLIMITDAYS I, RECIEVELIMITDAYS I, MAXPAY C, MAXRECIEVE C, MAXDELTA C, "
                  "SALEPRICEID L, SALEDISCID L",
         "ORDER BY PARTNER_ID, SHOP_ID");
    // Sorted by BASEINFOTYPE, as this list selects neither CODE_ nor POSINDEX, on which the
    // default tail relies.
    List(s, "BASEINFOEXPPROPERTIES", "BASEINFOEXPPROPERTIES",
         "ID_, CD_, MD_, BASEINFOTYPE, PROPERTYNAME1, PROPERTYNAME2, PROPERTYNAME3, PROPERTYNAME4",
         kStamp + "BASEINFOTYPE I, PROPERTYNAME1 S100, PROPERTYNAME2 S100, PROPERTYNAME3 S100, PROPERTYNAME4 S100",
         "ORDER BY BASEINFOTYPE");
    // The kinds a user may see: every kind for AUSERID 0 (the default).
    for (const auto& [name, permit, column] : {std::tuple{"PRICENAMES", "PRICEPERMIT", "PRICEID"},
                                               std::tuple{"DISCNAMES", "DISCPERMIT", "DISCID"}})
        SqlDataset(s, name,
               std::string("SELECT ID_, CD_, MD_, NAME_, ISSYS FROM ") + name + " WHERE (CAST(:AUSERID AS BIGINT) = 0 "
                   "OR EXISTS (SELECT 1 FROM " + permit + " WHERE " + name + ".ID_ = " + permit + "." + column +
                   " AND " + permit + ".USERID = :AUSERID)) AND {Where} ORDER BY ID_",
               kStamp + "NAME_ S100, ISSYS N")
            .Param("AUSERID", DataType::Int64, 0, data::ParamDirection::Input, Variant(int64_t(0)));
    // The procedure takes its arguments by position, so the order inside the parentheses is what
    // counts; Selector sets them by name, and those names must match the ones declared below.
    // There is no {Where} place: the narrowing is done by the arguments. QUERYSTR holds 100
    // characters, and Selector refuses longer text beforehand, so the two limits should be changed
    // together.
    SqlDataset(s, "P_GOODSSELECTOR",
           "SELECT * FROM P_GOODSSELECTOR(:CLASSID, :STOREHOUSEID, :ISBARCODEFIRST, :ONLYBASEGOODS, :QUERYSTR, "
           ":ANGENCYPARTNERID, :ANGENCYTYPE)",
           "ID_ L, NAME_ S100, PY_ S100, CODE_ S60, BARCODE S60, SPECIAL S100, GOODSCLASS_ID L, UNIT S20, "
           "BASEGOODSID L, RATE F, STOPED N, REMARK S4000, STOCKQTY F, SEQUENCEMANAGE N, BARCODE1 S60, "
           "BARCODETYPENAME S100, COSTECC N" + kProps + ", POSINDEX F")
        .Param("CLASSID", DataType::Int64)
        .Param("STOREHOUSEID", DataType::Int64)
        .Param("ISBARCODEFIRST", DataType::SmallInt)
        .Param("ONLYBASEGOODS", DataType::SmallInt)
        .Param("QUERYSTR", DataType::String, 100)
        .Param("ANGENCYPARTNERID", DataType::Int64)
        .Param("ANGENCYTYPE", DataType::SmallInt);
}

}  // namespace

const data::Schema& LookupServiceSchema() {
    // Built by the first caller and then kept, so the references that GetSchema hands out stay
    // valid and Build does not run again.
    static const auto schema = schema::MakeSchema(Build);
    return *schema;
}

// Each operation in the table is open to everyone. Which price and discount kinds a user sees is
// settled elsewhere, by the AUSERID parameter in the queries. The names are plain strings and must
// follow a renamed operation by hand.
void DeclareLookupServiceRights() {
    const std::string kRows = "每行按表的功能：新增要“新建”，修改要“修改”，删除要“作废”";
    DeclareOperationRights("qxLookupService", {
         {"GetGoodsByClassId", Everyone()},
         {"GetGoodsByName", Everyone()},
         {"GetLookups", Everyone()},
         {"GetBaseGoodsByName", Everyone()},
         {"GetBaseGoodsByClassId", Everyone()},
         {"GetLookupIncremental", Everyone()},
         {"GetPartnerIncremental", Everyone()},
         {"GetPartnerById", Everyone()},
         {"GetLookupByLogicalName", Everyone()}
    });
}

}  // namespace qx
