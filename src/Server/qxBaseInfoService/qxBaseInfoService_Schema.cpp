/*
 * Builds the data schema for the base-information service, with its named datasets, SQL commands
 * and stored procedures, and declares who may call the service's operations. Build fills a Schema
 * through Table, Select and ClassDataset, which pair the SQL with a compact field list and also
 * note the table a dataset is saved to. The schema is built once, on the first call of
 * BaseInfoServiceSchema, and is shared from then on. BaseInfoServiceTables forces that build
 * before it copies the noted tables, because the set is empty until then. The rights are declared
 * by a separate call that does not touch the schema.
 */
#include "qxBaseInfoService_Schema.h"
#include "qxBaseInfoService_Impl.h"

#include <memory>
#include <set>
#include <string>

#include "qxSchemaFields.h"
#include "qxSchemaTexts.h"

namespace qx {

namespace {

using data::DataType;
using data::ParamDirection;
using data::StatementType;
using namespace schema;

// Field lists are text for DeclareFields: entries separated by commas, each a column name and a
// type code, with an optional "ro" on columns that are computed or joined and so must not be
// saved. The shared pieces kStamp, kNamed and kProps come from the schema headers. kProps brings
// its own leading comma, so it is appended without one, while kStamp and kNamed end ready for the
// next entry.
const std::string kPartner = kStamp + kNamed +
    "ARE_ID L, PARTNERCLASS_ID L, PARTNERTYPE N, LINKMAN S100, ADDRESS S255, TELEPHONE1 S60, TELEPHONE2 S60, "
    "MOBILPHONE S60, EMAIL S100, ZIP S20, BANKCODE S100, TAXCODE S100, MONEY C, STOPED N, POSINDEX F, BLID L, "
    "BLCODE S60, CLID L, CLCODE S60, REMARK S4000, MAKERID L" + kProps;
const std::string kPartnerFinacial = kStamp +
    "CODE_ S60, SHOP_ID L, PARTNER_ID L, INIRECIEVE C, INIPAY C, INIREMAIN C, RECIEVE C, PAY C, CREDITEDGE C, "
    "REMAIN C, PAYLIMITDAYS I, RECIEVELIMITDAYS I, MAXPAY C, MAXRECIEVE C, MAXDELTA C, SALEPRICEID L, SALEDISCID L";
// Shared by the BL, CL and PL datasets, so a column added here has to exist in all three tables.
const std::string kLicence = kStamp +
    "NAME_ S100, CODE_ S60, OWNER S100, PROPERTY S100, REGDATE D, BEGINDATE D, ENDDATE D, SCOPE S1000, "
    "ADDRESS S255, BUSINESSADDR S255, ISSUER S100, PHOTO B, REMARK S4000";
const std::string kFactory = kStamp + kNamed +
    "FACTORYCLASS_ID L, BOSSNAME S100, ADDRESS S255, TELEPHONE1 S60, TELEPHONE2 S60, MOBILPHONE S60, EMAIL S100, "
    "ZIP S20, BLID L, BLCODE S60, CLID L, CLCODE S60, PLID L, PLCODE S60, STOPED N, POSINDEX F, REMARK S4000";
const std::string kMaterialFlowCompany = kStamp + kNamed +
    "LINKMAN S100, ADDRESS S255, TELEPHONE S60, MOBILPHONE S60, FAX S60, EMAIL S100, ZIP S20, BANKCODE S100, "
    "INTERNETADDRESS S200, STOPED N, POSINDEX F, REMARK S4000" + kProps;
const std::string kMaterialFlowFinacial = kStamp +
    "SHOP_ID L, MATERIALFLOWCOMPANY_ID L, INIRECIEVE C, INIPAY C, INIREMAIN C, RECIEVE C, PAY C, REMAIN C, "
    "MAXPAY C, MAXRECIEVE C";
// Employees and VIP cards are read without their password columns.
const std::string kEmployees = kStamp + kNamed +
    "DEPARTMENT_ID L, ACTOR_ID L, SEX S4, AGE I, BIRTHDAY D, PASSPORTID S40, PHONE1 S60, PHONE2 S60, ADDRESS S255, "
    "ZIP S20, CANLOGIN N, STOPED N, REMARK S4000, POSINDEX F" + kProps;
// Describes the same columns as kVipCardCols, one text giving the types and the other the select
// list. A new card column goes into both, or the declared fields and the fetched columns no longer
// agree.
const std::string kVipCard = kStamp + kNamed +
    "SEX S4, BIRTHDAY D, IDCARDCODE S40, TEL S60, ADDR S255, VIPCARDCLASS_ID L, MONEY C, REMAIN C, VALIDITYDATE D, "
    "INISCORE F, DELTASCORE F, MODIFIEDSCORE F, CURSCORE F, CANOWEMONEY N, PARTNERID L, SHOPID L, BIRTHPROMPT N, "
    "POSINDEX F, REMARK S4000";
// The explicit list takes the place of SELECT * so that the password column is not fetched. Build
// cuts this text at each ", " to put a table alias before the names, so keep exactly a comma and
// one space between columns. With a bare comma, two columns would count as one piece and the
// second would get no alias.
const std::string kVipCardCols =
    "ID_, CD_, MD_, NAME_, PY_, CODE_, SEX, BIRTHDAY, IDCARDCODE, TEL, ADDR, VIPCARDCLASS_ID, MONEY, REMAIN, "
    "VALIDITYDATE, INISCORE, DELTASCORE, MODIFIEDSCORE, CURSCORE, CANOWEMONEY, PARTNERID, SHOPID, BIRTHPROMPT, "
    "POSINDEX, REMARK";
const std::string kStoreHouse = kStamp + kNamed +
    "SHOP_ID L, STOREHOUSECLASS_ID L, ADDRESS S255, TELEPHONE S60, LINKMAN S100, STOPED N, POSINDEX F, REMARK S4000" +
    kProps;
// Matches the select list in ClassDataset column for column, so the two are changed together.
const std::string kClass = kStamp + kNamed + "PARENTID L, CLASSTYPE S30, POSINDEX F, REMARK S4000";
const std::string kRepairFault = kStamp + kNamed +
    "REPAIRFAULTCLASSID L, ERRORDESC S1000, SUGGEST S1000, REPAIRTYPE N, FEE C, POSINDEX F, REMARK S4000";

// Tables that datasets are saved to, collected while Build runs. Being a set, it keeps one entry
// for SYSCLASSES although five class datasets name it, and it yields the names in sorted order.
// The function-local static exists from the first call on, whatever the start-up order of other
// globals.
std::set<std::string>& Targets() {
    static std::set<std::string> t;
    return t;
}

// Declares a dataset bound straight to a table: the SQL text stays empty and the table name is
// passed as the target. The table always enters Targets, so use this only for tables that belong
// in the service's table list.
data::DatasetDef& Table(data::Schema& s, const std::string& name, const std::string& table, const std::string& fields) {
    Targets().insert(table);
    auto& d = s.AddDataset(name, StatementType::Table, "", table);
    DeclareFields(d, fields);
    return d;
}

// Declares a dataset with its own SQL. With a target, the dataset is tied to that table and the
// table enters Targets; without one it is only read and adds nothing to the list. {Where} in the
// SQL marks where the caller's conditions go, and the fixed filters stand beside it with AND. The
// returned definition lets the caller chain Param calls for the named parameters.
data::DatasetDef& Select(data::Schema& s, const std::string& name, const std::string& sql, const std::string& fields,
                         const std::string& target = {}) {
    if (!target.empty()) Targets().insert(target);
    auto& d = s.AddDataset(name, StatementType::SQL, sql, target);
    DeclareFields(d, fields);
    return d;
}

// A class tree of SYSCLASSES of one class type.
void ClassDataset(data::Schema& s, const std::string& name, const std::string& classType) {
    // classType is pasted between quotes into the SQL text and is not a parameter, so it must be a
    // constant without quote characters, as in the calls in Build. For "FACTORYCLASS" the filter
    // reads CLASSTYPE = 'FACTORYCLASS' AND the caller's conditions.
    Select(s, name,
           "SELECT ID_, CD_, MD_, NAME_, PY_, CODE_, PARENTID, CLASSTYPE, POSINDEX, REMARK FROM SYSCLASSES "
           "WHERE CLASSTYPE = '" + classType + "' AND {Where} ORDER BY POSINDEX, CODE_",
           kClass, "SYSCLASSES");
}

// Runs once per process, from BaseInfoServiceSchema. It must not call that function itself,
// because re-entering the initialisation of a function-local static is undefined behaviour.
void Build(data::Schema& s) {
    // Master data tables.
    Table(s, "GOODS", "GOODS", kGoods);
    // The photo comes from a subquery with FIRST 1 and not from a join, so goods with several
    // photos still give one row and goods with none give a null PHOTO. PHOTO belongs to another
    // table, hence its "ro" while the rest is saved to GOODS.
    Select(s, "GOODSWITHPHOTO",
           "SELECT G.*, (SELECT FIRST 1 P.PHOTO FROM GOODSPHOTO P WHERE P.GOODSID = G.ID_) AS PHOTO FROM GOODS G "
           "WHERE {Where}",
           kGoods + ", PHOTO B ro", "GOODS");
    // The price and shop tests stand in the ON clause, so goods without such a price stay in the
    // result with a null PRICE. In WHERE they would drop those goods. Price id 7 is the one
    // PRINT_GOODS returns as MINPRICE, there for shop 2 and here for the shop passed in.
    Select(s, "GOODSBASEINFO",
           "SELECT A.*, B.PRICE FROM GOODS A LEFT JOIN GOODSPRICES B ON A.ID_ = B.GOODSID AND B.PRICEID = 7 "
           "AND B.SHOPID = :ASHOPID WHERE {Where}",
           kGoods + ", PRICE C ro")
        .Param("ASHOPID", DataType::Int64);
    Select(s, "GoodsUnits", "SELECT DISTINCT UNIT FROM GOODS WHERE UNIT IS NOT NULL AND {Where} ORDER BY UNIT",
           "UNIT S20");
    Table(s, "PARTNER", "PARTNER", kPartner);
    Table(s, "PARTNERFINACIAL", "PARTNERFINACIAL", kPartnerFinacial);
    // An aggregate without GROUP BY gives exactly one row even when the shop has no records. SUM
    // is null in that case, and COALESCE turns it into 0, so the reader needs no test for a
    // missing row or a null.
    Select(s, "PartnerFinacialByShopId",
           "SELECT COALESCE(SUM(INIRECIEVE), 0) AS INIRECIEVE, COALESCE(SUM(INIPAY), 0) AS INIPAY "
           "FROM PARTNERFINACIAL WHERE SHOP_ID = :SHOPID",
           "INIRECIEVE C, INIPAY C")
        .Param("SHOPID", DataType::Int64);
    Table(s, "BL", "BL", kLicence);
    Table(s, "CL", "CL", kLicence);
    Table(s, "PL", "PL", kLicence);
    Table(s, "FACTORY", "FACTORY", kFactory);
    Table(s, "MATERIALFLOWCOMPANY", "MATERIALFLOWCOMPANY", kMaterialFlowCompany);
    Table(s, "MATERIALFLOWFINACIAL", "MATERIALFLOWFINACIAL", kMaterialFlowFinacial);
    Table(s, "EMPLOYEES", "EMPLOYEES", kEmployees);
    // PlanListColumns and PlanListFields get the same key column so that the select list and the
    // declared fields stay in step. The join to the plan is an inner one, so a link without its
    // plan is dropped, while a plan whose maker is not found stays with no maker name.
    Select(s, "EMPLOYEEPUSHMONEYPLAN",
           "SELECT " + PlanListColumns("EMPLOYEEID") +
               " FROM EMPLOYEEPUSHMONEYPLAN A JOIN PUSHMONEYPLAN B ON B.ID_ = A.PLANID "
               "LEFT JOIN EMPLOYEES E ON E.ID_ = B.MAKERID WHERE {Where}",
           PlanListFields("EMPLOYEEID"), "EMPLOYEEPUSHMONEYPLAN");
    Select(s, "PUSHMONEYPLAN",
           "SELECT B.*, E.NAME_ AS MAKERNAME, " + kPlanType + " AS TYPENAME, " + kPlanState +
               " AS STATENAME FROM PUSHMONEYPLAN B LEFT JOIN EMPLOYEES E ON E.ID_ = B.MAKERID WHERE {Where} "
               "ORDER BY B.MD_ DESC",
           kStamp + "NAME_ S100, MAKERID L, BEGINDATE D, ENDDATE D, TYPE N, SHOPID L, REMARK S4000, MAKERNAME S100 ro, "
                    "TYPENAME S40 ro, STATENAME S20 ro",
           "PUSHMONEYPLAN");
    // the repair storehouse (-1) is the system's own and stays out of the list
    Select(s, "STOREHOUSE", "SELECT B.* FROM STOREHOUSE B WHERE B.ID_ > 0 AND {Where}", kStoreHouse, "STOREHOUSE");
    Table(s, "POS", "POS", kStamp + kNamed +
                               "SHOP_ID L, STOREHOUSE_ID L, CURNUMBER I, RETURNNUMBER I, NUMBERDATE D, POSINDEX F, "
                               "REMARK S4000");
    Table(s, "SHOP", "SHOP", kStamp + kNamed + "ADDRESS S255, TELEPHONE S60, LINKMAN S100, STOPED N, POSINDEX F, REMARK S4000");
    Table(s, "COMPANY", "COMPANY", kStamp + kNamed +
                                       "ADDRESS S255, TELEPHONE S60, FAX S60, EMAIL S100, ZIP S20, BANKCODE S100, "
                                       "TAXCODE S100, LINKMAN S100, REMARK S4000");
    Table(s, "DEPARTMENT", "DEPARTMENT", kStamp + kNamed + "PARENTID L, SHOP_ID L, POSINDEX F, REMARK S4000");
    Table(s, "ARE", "ARE", kStamp + kNamed + "PARENTID L, POSINDEX F, REMARK S4000");
    Table(s, "MEMBER", "MEMBER", kStamp + kNamed + "SEX S4, BIRTHDAY D, TEL S60, ADDR S255, CARDID L, REMARK S4000");
    Table(s, "PAYMENTTYPE", "PAYMENTTYPE", kStamp + kNamed +
                                               "SHOP_ID L, ACCOUNT_ID L, STOPED N, ISDEFAULT N, POSINDEX F, REMARK S4000");
    Table(s, "BARCODETYPE", "BARCODETYPE", kStamp + kNamed + "POSINDEX F, REMARK S4000");
    Table(s, "BASEINFOEXPPROPERTIES", "BASEINFOEXPPROPERTIES",
          kStamp + "BASEINFOTYPE I, PROPERTYNAME1 S100, PROPERTYNAME2 S100, PROPERTYNAME3 S100, PROPERTYNAME4 S100");
    Table(s, "REPAIRFAULT", "REPAIRFAULT", kRepairFault);
    Table(s, "STOCK", "STOCK", kStamp +
                                   "GOODSID L, STOREHOUSE_ID L, QTY F, COSTPRICE C, COSTSUM C, HELPQTY F, INIQTY F, "
                                   "INICOSTPRICE C, INICOSTSUM C, INIHELPQTY F");
    Table(s, "SYSCONFIG", "SYSCONFIG", kStamp + "NAME_ S40, CURVALUE S100, SHOPID L, CONFIGTYPE N, REMARK S255");
    // Has no target, so bill types are read here but BILLTYPE does not enter the service's table
    // list.
    Select(s, "BILLTYPE", "SELECT ID_, CD_, MD_, NAME_, PY_, CODE_, PREFIX FROM BILLTYPE WHERE {Where} ORDER BY ID_",
           kStamp + kNamed + "PREFIX S60");

    // Classes.
    ClassDataset(s, "GOODSCLASS", "GOODSCLASS");
    ClassDataset(s, "PARTNERCLASS", "PARTNERCLASS");
    ClassDataset(s, "STOREHOUSECLASS", "STOREHOUSECLASS");
    ClassDataset(s, "FACTORYCLASS", "FACTORYCLASS");
    ClassDataset(s, "REPAIRFAULTCLASS", "REPAIRFAULTCLASS");
    // A lighter, read-only form of the GOODSCLASS tree. Top classes with a null PARENTID come back
    // with -1, so a reader building the tree has a definite value to test for.
    Select(s, "GoodsClasses",
           "SELECT ID_, NAME_, CODE_, COALESCE(PARENTID, -1) AS PARENTID, CLASSTYPE FROM SYSCLASSES "
           "WHERE CLASSTYPE = 'GOODSCLASS' AND {Where} ORDER BY POSINDEX, CODE_",
           "ID_ L, NAME_ S100, CODE_ S60, PARENTID L, CLASSTYPE S30");

    // VIP cards.
    Table(s, "VIPCARDCLASS", "VIPCARDCLASS",
          kStamp + kNamed + "DISCRATE F, PRICEID L, CANSCORE N, SCORERATE F, POSINDEX F, REMARK S4000");
    // ISVALID compares dates without the time, so a card is still valid on its last day: a
    // VALIDITYDATE of today gives 1, yesterday gives 0. A null date makes the comparison unknown,
    // and IIF then takes its last value, 0.
    Select(s, "VIPCARD",
           "SELECT " + kVipCardCols +
               ", IIF(CAST(VALIDITYDATE AS DATE) >= CURRENT_DATE, 1, 0) AS ISVALID FROM VIPCARD WHERE {Where}",
           kVipCard + ", ISVALID I ro", "VIPCARD");
    // Gives each card column the alias "A.", needed once VIPCARD is joined to VIPCARDCLASS, which
    // has ID_, NAME_ and other names in common with it.
    std::string aCols;
    for (size_t start = 0; start < kVipCardCols.size();) {
        size_t end = kVipCardCols.find(", ", start);
        // The last column has no separator after it, so its end is the end of the text. The step
        // of 2 below then moves start past the size and ends the loop. At the front, "ID_, CD_"
        // has its first separator at 3: "A.ID_" is added and the next column starts at 5.
        if (end == std::string::npos) end = kVipCardCols.size();
        aCols += (aCols.empty() ? "A." : ", A.") + kVipCardCols.substr(start, end - start);
        start = end + 2;
    }
    // The left join keeps a card whose class is missing; its CANSCORE is then null, so readers
    // must allow for null as well as 0 and 1.
    Select(s, "SCOREVIPCARD",
           "SELECT " + aCols + ", C.CANSCORE FROM VIPCARD A LEFT JOIN VIPCARDCLASS C ON C.ID_ = A.VIPCARDCLASS_ID "
                               "WHERE {Where}",
           kVipCard + ", CANSCORE N ro", "VIPCARD");
    // The cards whose birthday is near (ABEFOREDAYS days ahead).
    const std::string birthday =
        "COALESCE(V.BIRTHPROMPT, 0) = 1 AND EXISTS (SELECT APROMPTDATE, ANEWBIRTHDAY FROM "
        "P_BIRTHDAY_PROMPTDATE(V.BIRTHDAY, :ABEFOREDAYS) WHERE APROMPTDATE <= CURRENT_DATE AND "
        "CURRENT_DATE <= ANEWBIRTHDAY)";
    // Gives one matching card or no row, enough to tell whether a prompt is due. There is no ORDER
    // BY, so which of several matching cards comes back is not defined.
    Select(s, "VIPBIRTHPROMPTINFO", "SELECT FIRST 1 V.NAME_, V.CODE_ FROM VIPCARD V WHERE " + birthday,
           "NAME_ S100, CODE_ S60")
        .Param("ABEFOREDAYS", DataType::Integer);
    std::string vCols = aCols;
    // Swaps the alias in place: "A.ID_, A.CD_" becomes "V.ID_, V.CD_". This is sound because the
    // column names hold no dot, so "A." occurs only as an alias; both aliases are one letter, so
    // the length does not change. The step of 2 moves past the alias just rewritten.
    for (size_t p = 0; (p = vCols.find("A.", p)) != std::string::npos; p += 2) vCols[p] = 'V';
    Select(s, "VIPBIRTHPROMPT",
           "SELECT " + vCols + ", IIF(CAST(V.VALIDITYDATE AS DATE) >= CURRENT_DATE, 1, 0) AS ISVALID FROM VIPCARD V "
                               "WHERE " + birthday,
           kVipCard + ", ISVALID I ro")
        .Param("ABEFOREDAYS", DataType::Integer);
    Table(s, "VIPPHOTO", "VIPPHOTO", kStamp + "VIPID L, PHOTO B");

    // Accounts.
    // The chart with live figures; a save writes the account, never its figures.
    Select(s, "ACCOUNT",
           "SELECT ID_, CD_, MD_, " + kAccountCols + ", 0 AS LEVELIDX, 0 AS ROWINDEX FROM " + kAccountLive +
               " WHERE {Where} ORDER BY CODE_",
           kStamp + kNamed +
               "SHOP_ID L, PARENT_ID L, INIDEBIT C, INICREDIT C, INIREMAIN C ro, DEBIT C ro, CREDIT C ro, "
               "TOTALSUM C ro, TOTALREMAIN C ro, DIRECTION N, ISSYSACCOUNT N, LEVELIDX I ro, ROWINDEX I ro",
           "ACCOUNT");
    // Lists the accounts that have at least one child, so the lowest level is left out. A child is
    // found by its PARENT_ID alone, and only direct children need to exist for the test to hold.
    Select(s, "ACCOUNTWITHOUTLEAF",
           "SELECT A.ID_, A.PARENT_ID, A.NAME_, A.CODE_ FROM ACCOUNT A WHERE EXISTS (SELECT 1 FROM ACCOUNT K "
           "WHERE K.PARENT_ID = A.ID_) AND {Where} ORDER BY A.CODE_",
           "ID_ L, PARENT_ID L, NAME_ S100, CODE_ S60");
    // A month-end's copy of the chart; ID_ is the account's id (the conditions go around it).
    Select(s, "MONTHBALANCE",
           "SELECT M.ACCOUNT_ID AS ID_, M.CD_, M.MD_, M.HISTORYID, M." + [] {
               std::string c = kAccountCols;
               // Puts "M." after each separator: "X, Y" becomes "X, M.Y", and the "M." for the
               // first column is already in the text before the lambda. The step of 2 goes past
               // the separator just handled, otherwise the search would find it again and never
               // end. It relies on kAccountCols being plain column names, since a comma inside an
               // expression would get an alias too.
               for (size_t p = 0; (p = c.find(", ", p)) != std::string::npos; p += 2) c.replace(p, 2, ", M.");
               return c;
           }() + ", 0 AS LEVELIDX, 0 AS ROWINDEX FROM MONTHBALANCE M",
           kAccount + ", HISTORYID L, LEVELIDX I ro, ROWINDEX I ro");
    // The answer is whether a row comes back: RDB$DATABASE holds a single row, so the result is
    // one row if the account appears in one of the three tables and none otherwise. The CAST gives
    // the parameter a type, which the server cannot infer from a bare parameter in a select list.
    // The name occurs four times in the SQL but is declared once.
    Select(s, "AccountUsed",
           "SELECT FIRST 1 CAST(:ACCOUNTID AS BIGINT) AS ACCOUNTID FROM RDB$DATABASE WHERE "
           "EXISTS (SELECT 1 FROM BILL WHERE ACCOUNT_ID = :ACCOUNTID) OR "
           "EXISTS (SELECT 1 FROM CREDENCE WHERE ACCOUNT_ID = :ACCOUNTID) OR "
           "EXISTS (SELECT 1 FROM PAYMENTTYPE WHERE ACCOUNT_ID = :ACCOUNTID)",
           "ACCOUNTID L")
        .Param("ACCOUNTID", DataType::Int64);
    // COUNT always returns one row, so the caller has to read A and compare it with 0. This
    // differs from AccountUsed, where an empty result means unused.
    Select(s, "CHECKPOSUSED", "SELECT COUNT(1) AS A FROM BILL WHERE COALESCE(CODE_, '') <> '' AND POSID = :POSID", "A I")
        .Param("POSID", DataType::Int64);

    // Printing: B is the printed table, S its class table.
    Select(s, "PRINT_GOODS",
           "SELECT B.*, S.NAME_ AS CLASSNAME, F.NAME_ AS FACTORYNAME, "
           "(SELECT FIRST 1 PRICE FROM GOODSPRICES P WHERE P.GOODSID = B.ID_ AND P.SHOPID = 2 AND P.PRICEID = 6) AS RETAILPRICE, "
           "(SELECT FIRST 1 PRICE FROM GOODSPRICES P WHERE P.GOODSID = B.ID_ AND P.SHOPID = 2 AND P.PRICEID = 5) AS MEMBERPRICE, "
           "(SELECT FIRST 1 PRICE FROM GOODSPRICES P WHERE P.GOODSID = B.ID_ AND P.SHOPID = 2 AND P.PRICEID = 7) AS MINPRICE, "
           "(SELECT FIRST 1 PRICE FROM GOODSPRICES P WHERE P.GOODSID = B.ID_ AND P.SHOPID = 2 AND P.PRICEID = 1) AS SALEPRICE1, "
           "(SELECT FIRST 1 PRICE FROM GOODSPRICES P WHERE P.GOODSID = B.ID_ AND P.SHOPID = 2 AND P.PRICEID = 2) AS SALEPRICE2, "
           "(SELECT FIRST 1 PRICE FROM GOODSPRICES P WHERE P.GOODSID = B.ID_ AND P.SHOPID = 2 AND P.PRICEID = 3) AS SALEPRICE3, "
           "(SELECT FIRST 1 PRICE FROM GOODSPRICES P WHERE P.GOODSID = B.ID_ AND P.SHOPID = 2 AND P.PRICEID = 4) AS SALEPRICE4 "
           "FROM GOODS B LEFT JOIN SYSCLASSES S ON S.ID_ = B.GOODSCLASS_ID LEFT JOIN FACTORY F ON F.ID_ = B.FACTORYID "
           "WHERE {Where} ORDER BY B.POSINDEX, B.CODE_",
           kGoods + ", CLASSNAME S100, FACTORYNAME S100, RETAILPRICE C, MEMBERPRICE C, MINPRICE C, SALEPRICE1 C, "
                    "SALEPRICE2 C, SALEPRICE3 C, SALEPRICE4 C");
    // The shop test belongs to the join, so a partner without figures for shop 2 is still printed,
    // with null amounts. The preset names depend on that same row, so such a partner shows the
    // texts for "no preset price" and "no preset discount", as does one whose ids match no name.
    // One line per partner holds only while PARTNERFINACIAL has at most one row per partner and
    // shop.
    Select(s, "PRINT_PARTNER",
           "SELECT B.*, S.NAME_ AS CLASSNAME, F.INIRECIEVE, F.INIPAY, F.RECIEVE, F.PAY, F.REMAIN, F.CREDITEDGE, "
           "F.MAXPAY, F.MAXRECIEVE, F.MAXDELTA, COALESCE(PN.NAME_, '不使用预设售价') AS SALEPRICENAME, "
           "COALESCE(DN.NAME_, '不使用预设折扣') AS SALEDISCNAME FROM PARTNER B "
           "LEFT JOIN SYSCLASSES S ON S.ID_ = B.PARTNERCLASS_ID "
           "LEFT JOIN PARTNERFINACIAL F ON F.PARTNER_ID = B.ID_ AND F.SHOP_ID = 2 "
           "LEFT JOIN PRICENAMES PN ON PN.ID_ = F.SALEPRICEID LEFT JOIN DISCNAMES DN ON DN.ID_ = F.SALEDISCID "
           "WHERE {Where} ORDER BY B.POSINDEX, B.CODE_",
           kPartner + ", CLASSNAME S100, INIRECIEVE C, INIPAY C, RECIEVE C, PAY C, REMAIN C, CREDITEDGE C, MAXPAY C, "
                      "MAXRECIEVE C, MAXDELTA C, SALEPRICENAME S100, SALEDISCNAME S100");
    Select(s, "PRINT_FACTORY",
           "SELECT B.*, S.NAME_ AS CLASSNAME FROM FACTORY B LEFT JOIN SYSCLASSES S ON S.ID_ = B.FACTORYCLASS_ID "
           "WHERE {Where} ORDER BY B.POSINDEX, B.CODE_",
           kFactory + ", CLASSNAME S100");
    // Columns are named one by one, not taken with B.*, which would bring the password column
    // along. A field added to kEmployees must therefore be added here too; P0 to P9 answer to
    // kProps. CLASSNAME is the department's name, as employees have no class in SYSCLASSES.
    Select(s, "PRINT_EMPLOYEE",
           "SELECT B.ID_, B.CD_, B.MD_, B.NAME_, B.PY_, B.CODE_, B.DEPARTMENT_ID, B.ACTOR_ID, B.SEX, B.AGE, B.BIRTHDAY, "
           "B.PASSPORTID, B.PHONE1, B.PHONE2, B.ADDRESS, B.ZIP, B.CANLOGIN, B.STOPED, B.REMARK, B.POSINDEX, B.P0, B.P1, "
           "B.P2, B.P3, B.P4, B.P5, B.P6, B.P7, B.P8, B.P9, S.NAME_ AS CLASSNAME FROM EMPLOYEES B "
           "LEFT JOIN DEPARTMENT S ON S.ID_ = B.DEPARTMENT_ID WHERE {Where} ORDER BY B.POSINDEX, B.CODE_",
           kEmployees + ", CLASSNAME S100");
    Select(s, "PRINT_STOREHOUSE",
           "SELECT B.*, S.NAME_ AS CLASSNAME FROM STOREHOUSE B LEFT JOIN SYSCLASSES S ON S.ID_ = B.STOREHOUSECLASS_ID "
           "WHERE {Where} ORDER BY B.POSINDEX, B.CODE_",
           kStoreHouse + ", CLASSNAME S100");
    Select(s, "PRINT_VIPCARD",
           "SELECT " + [&] {
               // Works on a copy, because aCols is captured by reference and must keep its own
               // alias. The card table is B here, as in the other printing queries, so conditions
               // and sorting can name it the same way.
               std::string c = aCols;
               for (size_t p = 0; (p = c.find("A.", p)) != std::string::npos; p += 2) c[p] = 'B';
               return c;
           }() + ", S.NAME_ AS CLASSNAME FROM VIPCARD B LEFT JOIN VIPCARDCLASS S ON S.ID_ = B.VIPCARDCLASS_ID "
                 "WHERE {Where} ORDER BY B.POSINDEX, B.CODE_",
           kVipCard + ", CLASSNAME S100");
    Select(s, "PRINT_MATERIALFLOWCOMPANY",
           "SELECT B.*, F.INIRECIEVE, F.INIPAY, F.RECIEVE, F.PAY, F.REMAIN FROM MATERIALFLOWCOMPANY B "
           "LEFT JOIN MATERIALFLOWFINACIAL F ON F.MATERIALFLOWCOMPANY_ID = B.ID_ AND F.SHOP_ID = 2 "
           "WHERE {Where} ORDER BY B.POSINDEX, B.CODE_",
           kMaterialFlowCompany + ", INIRECIEVE C, INIPAY C, RECIEVE C, PAY C, REMAIN C");
    // The CASE has no ELSE, so a REPAIRTYPE outside 0 to 3, or a null one, prints with a null
    // name. For example 2 gives '上门维修', and 4 gives null.
    Select(s, "PRINT_REPAIRFAULT",
           "SELECT B.*, S.NAME_ AS CLASSNAME, CASE B.REPAIRTYPE WHEN 0 THEN '自修' WHEN 1 THEN '送修' WHEN 2 THEN "
           "'上门维修' WHEN 3 THEN '整机更换' END AS REPAIRTYPENAME FROM REPAIRFAULT B "
           "LEFT JOIN SYSCLASSES S ON S.ID_ = B.REPAIRFAULTCLASSID WHERE {Where} ORDER BY B.POSINDEX, B.CODE_",
           kRepairFault + ", CLASSNAME S100, REPAIRTYPENAME S20");

    // Stored procedures read as datasets.
    Select(s, "P_GOODSINFO_LIST",
           "SELECT * FROM P_GOODSINFO_LIST(:ASESSIONID, :APARTNERID, :ASHOPID, :AINOUTFLAG, :ASTOREHOUSEID, "
           ":ABILLDATE, :ASTOCKCHECKDATE, :GETRECENTPRICE, :GETTRACKINFO, :GETOTHERPRICEINFO, :GETPROMOTIONINFO, "
           ":GETSTOCKINFO, :GETMULTIUNITINFO, :QTY)",
           "GOODSID L, CODE S60, BARCODE S60, UNIT S20, SPECIAL S100, RATE F, GOODSNAME S100, GOODSCLASSID L, "
           "GOODSCLASSNAME S100, BASEGOODSID L, BASEBARCODE S60, BASECODE S60, BASEUNIT S20, RECENTCOSTPRICE C, "
           "RETAILPRICE C, MEMBERPRICE C, TRACKEDPRICE C, TRACKEDDISCOUNT F, PREPRICE C, PREDISCOUNT F, "
           "PROMOTIONDISCOUNT F, PROMOTIONPRICE C, PROMOTIONID L, MINPRICE C, PREPRICEID L, PREDISCID L, STOCKQTY F, "
           "COSTPRICE C, SEQUENCEMANAGE N, EXPPROPERTY1 S200, EXPPROPERTY2 S200, EXPPROPERTY3 S200, EXPPROPERTY4 S200, "
           "MULTIUNITDESCRIPT S200, MULTIUNITQTY S200, COSTECC N, HELPUNIT S20, HELPRATE F, STOCKHELPQTY F, "
           "PRODUCTAREA S100, FACTORYID L, GUARANTEEDAYS I")
        .Param("ASESSIONID", DataType::Int64)
        .Param("APARTNERID", DataType::Int64)
        .Param("ASHOPID", DataType::Int64)
        .Param("AINOUTFLAG", DataType::Integer)
        .Param("ASTOREHOUSEID", DataType::Int64)
        .Param("ABILLDATE", DataType::DateTime)
        .Param("ASTOCKCHECKDATE", DataType::DateTime)
        .Param("GETRECENTPRICE", DataType::SmallInt)
        .Param("GETTRACKINFO", DataType::SmallInt)
        .Param("GETOTHERPRICEINFO", DataType::SmallInt)
        .Param("GETPROMOTIONINFO", DataType::SmallInt)
        .Param("GETSTOCKINFO", DataType::SmallInt)
        .Param("GETMULTIUNITINFO", DataType::SmallInt)
        .Param("QTY", DataType::Double);
    Select(s, "P_GETSTOCKINFO",
           "SELECT * FROM P_GETSTOCKINFO(:ABASEGOODSID, :ASTOREHOUSEID, :ADATE, :AQTY, :ABATCHID)",
           "QTY F, COSTPRICE C, HELPQTY F")
        .Param("ABASEGOODSID", DataType::Int64)
        .Param("ASTOREHOUSEID", DataType::Int64)
        .Param("ADATE", DataType::DateTime)
        .Param("AQTY", DataType::Double)
        .Param("ABATCHID", DataType::Int64);
    Select(s, "P_COMPANYREPORT", "SELECT * FROM P_COMPANYREPORT",
           "EMPLOYEETOTAL I, PARTNERTOTAL I, STOREHOUSETOTAL I, GOODSTOTAL I, CASHTOTAL C, CASHBANKTOTAL C, "
           "RECEIVETOTAL C, PAYTOTAL C, COSTTOTAL C, PROFITTOTAL C");
    // Two procedures with the same parameters and result share one declaration. They go through
    // AddDataset directly because Select always declares plain SQL; here the statement text is
    // just the procedure's name. They write no table, so nothing is added to Targets.
    for (const char* name : {"P_VALIDATEPUSHMONEYPLAN", "P_VALIDATEPUSHMONEYPLAN1"}) {
        auto& d = s.AddDataset(name, StatementType::StoredProcedure, name);
        DeclareFields(d, "FLAG N, OBJECTNAME S100");
        d.Param("APLANID", DataType::Int64).Param("AGOODSID", DataType::Int64).Param("AEMPLOYEEID", DataType::Int64);
    }

    // Commands.
    s.AddCommand("ChangePassword", StatementType::SQL, "UPDATE EMPLOYEES SET PASSWD = :NEWPASSWORD WHERE ID_ = :EMPLOYEEID")
        .Param("NEWPASSWORD", DataType::String, 200)
        .Param("EMPLOYEEID", DataType::Int64);
    s.AddCommand("SetAccountIniCreditValue", StatementType::SQL,
                 "UPDATE ACCOUNT SET INICredit = :INICREDITVALUE, INIREMAIN = :INICREDITVALUE - DEBIT "
                 "WHERE CODE_ = '2121' AND SHOP_ID = :SHOPID")
        .Param("INICREDITVALUE", DataType::Currency)
        .Param("SHOPID", DataType::Int64);
    // The remainder is worked out from the parameter and not from INIDEBIT, because within an
    // UPDATE the right-hand side still sees the old column value. With a new value of 500 and an
    // INICREDIT of 120, INIREMAIN becomes 380. The account is found by its fixed code and the
    // shop; if the shop has no such account, no row changes and no error is raised.
    s.AddCommand("SetAccountIniDebitValue", StatementType::SQL,
                 "UPDATE ACCOUNT SET INIDEBIT = :INIDEBITVALUE, INIREMAIN = :INIDEBITVALUE - INICREDIT "
                 "WHERE CODE_ = '1131' AND SHOP_ID = :SHOPID")
        .Param("INIDEBITVALUE", DataType::Currency)
        .Param("SHOPID", DataType::Int64);
    // The id list is stored as one text under the session's id. It is declared as a memo, so it is
    // not held to the 32000 characters declared for P_INSERTTMPGOODSIDS.
    s.AddCommand("INSERTGOODSIDS", StatementType::SQL,
                 "INSERT INTO SELECTEDIDS (SESSIONID, IDTEXT) VALUES (:SESSIONID, :IDTEXT)")
        .Param("SESSIONID", DataType::Int64)
        .Param("IDTEXT", DataType::Memo);
    // Removes the partner's figures for all shops at once, as there is no shop condition.
    s.AddCommand("DeletePartnerFinancial", StatementType::SQL, "DELETE FROM PARTNERFINACIAL WHERE PARTNER_ID = :APARTNER_ID")
        .Param("APARTNER_ID", DataType::Int64);
    DeclareWriteAccounts(s);
    s.AddCommand("P_ACCOUNT_RECALC", StatementType::StoredProcedure, "P_ACCOUNT_RECALC");
    s.AddCommand("P_DEALWITHVIPSCORE", StatementType::StoredProcedure, "P_DEALWITHVIPSCORE")
        .Param("CARDID", DataType::Int64)
        .Param("BILLID", DataType::Int64)
        .Param("DELTASCORE", DataType::Double)
        .Param("OPERATORID", DataType::Int64)
        .Param("TOTALMONEY", DataType::Currency);
    s.AddCommand("P_CREATE_GOODSINFO", StatementType::StoredProcedure, "P_CREATE_GOODSINFO")
        .Param("ANAME", DataType::String, 100)
        .Param("ACODE", DataType::String, 60)
        .Param("AGOODSCLASSID", DataType::Int64)
        .Param("AUNITNAME", DataType::String, 20)
        .Param("ABARCODE", DataType::String, 60)
        .Param("ASPECIAL", DataType::String, 100)
        .Param("APYCODE", DataType::String, 100)
        .Param("AEXPPROPERTY1", DataType::String, 200)
        .Param("AEXPPROPERTY2", DataType::String, 200)
        .Param("AEXPPROPERTY3", DataType::String, 200)
        .Param("AEXPPROPERTY4", DataType::String, 200)
        .Param("AMATCHTYPE", DataType::Integer);
    s.AddCommand("P_INSERTTMPGOODSIDS", StatementType::StoredProcedure, "P_INSERTTMPGOODSIDS")
        .Param("ASESSIONID", DataType::Int64)
        .Param("AIDTEXT", DataType::String, 32000);
    s.AddCommand("P_INI_PARTNERACCOUNT_RECALC", StatementType::StoredProcedure, "P_INI_PARTNERACCOUNT_RECALC")
        .Param("ASHOPID", DataType::Int64);
    s.AddCommand("P_SORT_RESETPOSINDEX", StatementType::StoredProcedure, "P_SORT_RESETPOSINDEX")
        .Param("ATABLENAME", DataType::String, 63)
        .Param("RESORT", DataType::SmallInt);
}

}  // namespace

// The first call builds the schema and later calls return the same object, which lives until the
// process ends, so callers may keep the reference. Initialisation of the static is thread-safe: a
// second thread waits until Build is done. If Build throws, nothing is stored and the next call
// starts again with a new Schema.
const data::Schema& BaseInfoServiceSchema() {
    static const auto schema = [] {
        auto s = std::make_unique<data::Schema>();
        Build(*s);
        return s;
    }();
    return *schema;
}

const std::vector<std::string>& BaseInfoServiceTables() {
    static const std::vector<std::string> tables = [] {
        // Called for its effect only: Build fills Targets, and without this line a caller asking
        // for the tables first would store an empty list for good. The copy is taken once, so
        // names added to Targets later would not show up.
        BaseInfoServiceSchema();
        return std::vector<std::string>(Targets().begin(), Targets().end());
    }();
    return tables;
}

void DeclareBaseInfoServiceRights() {
    // The text for saves that are judged row by row: a new row needs the "new" right, a changed
    // one "edit" and a deleted one "void", each on the function of the table concerned. One call
    // may mix all three, so no single permit can be named for the whole operation.
    const std::string kRows = "每行按表的功能：新增要“新建”，修改要“修改”，删除要“作废”";
    // Operations are matched by name, so each name must equal the one the service offers.
    // Everyone() marks those without a specific permit, mostly reads and checks; NeedsPermit ties
    // one to a function and a kind of right, for example deleting a partner to ptDelete on the
    // partner function. ByArguments is for cases where the data sent decides, with a text stating
    // the rule. SaveEmployee adds to the row rule that only a system administrator may change an
    // administrator's record.
    DeclareOperationRights("qxBaseInfoService", {
         {"GetGoodsInfoList", Everyone()},
         {"GetBillTypes", Everyone()},
         {"GetGoodsClasses", Everyone()},
         {"GetGoodsBaseInfo", Everyone()},
         {"GetGoodsBaseInfoList", Everyone()},
         {"GetGoodsByClassId", Everyone()},
         {"GetEmployees", Everyone()},
         {"GetStoreHouses", Everyone()},
         {"GetEmployeesByDeptId", Everyone()},
         {"GetBillTypeList", Everyone()},
         {"GetBaseGoodsById", Everyone()},
         {"GetBaseInfoByClassId", Everyone()},
         {"GetMutiGoodsByBaseGoodsId", Everyone()},
         {"GetChildAccountsByParentCodeList", Everyone()},
         {"GetAnyGoodsById", Everyone()},
         {"GetGoodsStockInfo", Everyone()},
         {"GetBaseGoodsByClassId", Everyone()},
         {"GetPartnerFinancialData", Everyone()},
         {"GetPartnerByClassId", Everyone()},
         {"SavePartner", ByArguments(kRows)},
         {"SaveFactory", ByArguments(kRows)},
         {"SaveMaterialFlowCompany", ByArguments(kRows)},
         {"ChangePassword", NeedsPermit(kChangePasswordActionId, ptDo, "本人的密码；别人的密码要系统管理员")},
         {"CheckGoodsInfo", Everyone()},
         {"CheckBaseInfo", Everyone()},
         {"GetQueryAnyGoodsData", Everyone()},
         {"CheckHasClasses", Everyone()},
         {"ReCalcAccount", NeedsPermit(ActionIdOfBaseInfoType(bitAccount), ptEdit)},
         {"SaveBaseInfo", ByArguments(kRows)},
         {"SaveEmployee", ByArguments(kRows + "；系统管理员的记录只有系统管理员能改")},
         {"CheckVIPUniq", Everyone()},
         {"GetVIPsByClassId", Everyone()},
         {"GetScoreVIPsByClassId", Everyone()},
         {"GetQueryAnyVIPData", Everyone()},
         {"GetQueryAnyScoreVIPData", Everyone()},
         {"GetVIPPhoto", Everyone()},
         {"CheckVIPCardUsed", Everyone()},
         {"GetVIPCardInfo", Everyone()},
         {"GetPreScore", Everyone()},
         {"IsPosUsed", Everyone()},
         {"ReSortBaseInfo", ByArguments("表的功能：修改")},
         {"NotifyBaseInfoChanged", Everyone()},
         {"GetPartnerFinanceInfo", Everyone()},
         {"IsAccountUsed", Everyone()},
         {"BaseInfoObjectExists", Everyone()},
         {"GetBaseInfoPrintData", Everyone()},
         {"AccountIdBelongTo", Everyone()},
         {"QueryPartner", Everyone()},
         {"CheckSequenceProperty", Everyone()},
         {"GetBaseInfoById", Everyone()},
         {"GetPartnerInfoById", Everyone()},
         {"GetFactoryInfoById", Everyone()},
         {"GetMaterialFlowCompanyInfoById", Everyone()},
         {"DeletePartner", NeedsPermit(ActionIdOfBaseInfoType(bitPartner), ptDelete)},
         {"DeleteFactory", NeedsPermit(ActionIdOfBaseInfoType(bitFactory), ptDelete)},
         {"DeleteMaterialFlowCompany", NeedsPermit(ActionIdOfBaseInfoType(bitMaterialFlowCompany), ptDelete)},
         {"DeleteVipCardType", NeedsPermit(ActionIdOfBaseInfoType(bitVIPCardClass), ptDelete)},
         {"DeleteVip", NeedsPermit(ActionIdOfBaseInfoType(bitVIPCard), ptDelete)},
         {"CanDeletePartner", Everyone()},
         {"CanDeleteFactory", Everyone()},
         {"CanDeleteMaterialFlowCompany", Everyone()},
         {"QueryAnyBaseInfo", Everyone()},
         {"GetVIPBirthPrompt", Everyone()},
         {"GetBirthdayVIPInfo", Everyone()},
         {"LockBaseInfoEditing", Everyone()},
         {"UnlockBaseInfoEditing", Everyone()},
         {"BaseInfoObjectExistsByCode", Everyone()},
         {"BatchCreateGoodsInfo", NeedsPermit(ActionIdOfBaseInfoType(bitGoods), ptNew)},
         {"GetValidateBaseInfo", Everyone()},
         {"GetCompanyReport", Everyone()},
         {"CheckAccount", Everyone()},
         {"GetNewPosIndex", Everyone()}
    });
}

}  // namespace qx
