/*
 * Describes, once per process, the datasets and commands the system service works with, and
 * declares who may call each of its operations. SystemServiceSchema runs Build on its first call;
 * Build goes through Table, Select and Procedure, which register a dataset and then parse its
 * field string, while commands without an answer go straight to AddCommand. Parameters are chained
 * onto the reference each registration returns. The finished schema is shared and read-only.
 * DeclareSystemServiceRights is independent of it: its keys are operation names, not dataset
 * names, so a new operation needs an entry there even when it uses an existing dataset.
 */
#include "qxSystemService_Impl.h"

#include <memory>
#include <string>

#include "qxSchemaFields.h"

namespace qx {

namespace {

using data::DataType;
using data::StatementType;

// Ends in a comma and a space, so at least one more field has to follow: kStamp + "USER_ID L,
// SHOP_ID L" declares five fields, starting with ID_.
const std::string kStamp = "ID_ L, CD_ D, MD_ D, ";
// Shared by the three stock limit datasets, so their statements have to answer these columns under
// these names. It has no trailing comma, unlike kStamp; STOCKLIMIT therefore begins its addition
// with one.
const std::string kStockLimit =
    "GOODS_ID L, CD_ D ro, MD_ D ro, STOREHOUSE_ID L, UPLIMIT F, DOWNLIMIT F, GOODSCLASS_ID L, NAME_ S100 ro, "
    "PY_ S100 ro, CODE_ S60 ro, BARCODE S60 ro, UNIT S20 ro, SPECIAL S100 ro, CHANGED N ro";
// Offers goods that have no STOCKLIMIT row yet for the given storehouse, shaped like limit rows
// with null times and zero limits. If goods 5 has a limit in storehouse 2, it is left out for
// storehouse 2 but still answered for 3. A null STOPED counts as not stopped. The casts give the
// bare parameter, nulls and zeros a definite column type. The text stops inside the WHERE clause
// with a trailing space, so users append "AND ..." and their own ORDER BY.
const std::string kGoodsForLimit =
    "SELECT G.ID_ AS GOODS_ID, CAST(NULL AS TIMESTAMP) AS CD_, CAST(NULL AS TIMESTAMP) AS MD_, "
    "CAST(:STOREHOUSEID AS BIGINT) AS STOREHOUSE_ID, CAST(0 AS DOUBLE PRECISION) AS UPLIMIT, "
    "CAST(0 AS DOUBLE PRECISION) AS DOWNLIMIT, G.GOODSCLASS_ID, G.NAME_, G.PY_, G.CODE_, G.BARCODE, G.UNIT, "
    "G.SPECIAL, 1 AS CHANGED FROM GOODS G WHERE G.ID_ = G.BASEGOODSID AND COALESCE(G.STOPED, 0) = 0 "
    "AND NOT EXISTS (SELECT 1 FROM STOCKLIMIT L WHERE L.GOODS_ID = G.ID_ AND L.STOREHOUSE_ID = :STOREHOUSEID) ";

// Leaves the statement text empty and passes a table name instead, which falls back to the dataset
// name when none is given, as in the calls below.
data::DatasetDef& Table(data::Schema& s, const std::string& name, const std::string& fields,
                        const std::string& table = {}) {
    auto& d = s.AddDataset(name, StatementType::Table, "", table.empty() ? name : table);
    DeclareFields(d, fields);
    return d;
}

// The target is the same argument that Table fills with its table name. It stays empty unless the
// caller names one, as PRICEPROTECTDETAIL does.
data::DatasetDef& Select(data::Schema& s, const std::string& name, const std::string& sql, const std::string& fields,
                         const std::string& target = {}) {
    auto& d = s.AddDataset(name, StatementType::SQL, sql, target);
    DeclareFields(d, fields);
    return d;
}

// The name serves twice, as the dataset's key and as the procedure to run, so renaming one renames
// the other.
data::DatasetDef& Procedure(data::Schema& s, const std::string& name, const std::string& fields) {
    auto& d = s.AddDataset(name, StatementType::StoredProcedure, name);
    DeclareFields(d, fields);
    return d;
}

void Build(data::Schema& s) {
    // {Where} is not SQL and has to be replaced before the statement runs. Since it follows AND
    // here, an empty replacement would break the syntax; no filter means a condition that is true.
    // A null PARENTID is answered as -1, but a condition on PARENTID still meets the stored null,
    // because the alias is not visible in WHERE.
    Select(s, "GoodsClasses",
           "SELECT ID_, NAME_, CODE_, COALESCE(PARENTID, -1) AS PARENTID FROM SYSCLASSES "
           "WHERE CLASSTYPE = 'GOODSCLASS' AND {Where} ORDER BY POSINDEX, CODE_",
           "ID_ L, NAME_ S100, CODE_ S60, PARENTID L");
    // Firebird keeps these system names in padded CHAR columns, so TRIM is needed for comparing
    // them with plain names. The aliases restore the column names that the expressions would lose,
    // and the order is that of the columns in their table.
    Select(s, "RDB_FIELDSINFO",
           "SELECT TRIM(RDB$RELATION_NAME) AS RDB$RELATION_NAME, TRIM(RDB$FIELD_NAME) AS RDB$FIELD_NAME "
           "FROM RDB$RELATION_FIELDS WHERE {Where} ORDER BY RDB$FIELD_POSITION",
           "RDB$RELATION_NAME S63, RDB$FIELD_NAME S63");
    // The brackets around the OR chain matter: AND binds tighter, so without them the storehouse
    // and stopped conditions would apply to the NAME_ test alone. A null column does not hide a
    // match in another one. QUERYSTR appears six times and STOREHOUSEID twice, yet each is
    // declared once.
    Select(s, "STOCKLIMITGOODSFROMGOODSBYQUERYANY",
           kGoodsForLimit +
               "AND (UPPER(G.NAME_) CONTAINING :QUERYSTR OR UPPER(G.CODE_) CONTAINING :QUERYSTR "
               "OR UPPER(G.PY_) CONTAINING :QUERYSTR OR UPPER(G.UNIT) CONTAINING :QUERYSTR "
               "OR UPPER(G.BARCODE) CONTAINING :QUERYSTR OR UPPER(G.SPECIAL) CONTAINING :QUERYSTR) "
               "ORDER BY G.POSINDEX, G.CODE_",
           kStockLimit)
        .Param("QUERYSTR", DataType::String, 100)
        .Param("STOREHOUSEID", DataType::Int64);
    // Matches the class id exactly; goods in classes below it are not included.
    Select(s, "STOCKLIMITGOODSFROMGOODSINFO",
           kGoodsForLimit + "AND G.GOODSCLASS_ID = :GOODSCLASSID ORDER BY G.POSINDEX, G.CODE_", kStockLimit)
        .Param("GOODSCLASSID", DataType::Int64)
        .Param("STOREHOUSEID", DataType::Int64);
    Table(s, "PERMIT", kStamp + "USER_ID L, ACTIONID L, OWNER_TYPE N, PERMITFLAGS L");
    // POSINDEX is used for sorting without being answered, so it needs no entry in the field list.
    Select(s, "EMPLOYEES",
           "SELECT ID_, CD_, MD_, NAME_, PY_, CODE_, DEPARTMENT_ID, CANLOGIN, STOPED FROM EMPLOYEES WHERE {Where} "
           "ORDER BY POSINDEX, CODE_",
           kStamp + "NAME_ S100, PY_ S100, CODE_ S60, DEPARTMENT_ID L, CANLOGIN N, STOPED N");
    Select(s, "BILLTYPE",
           "SELECT ID_, CD_, MD_, NAME_, PY_, CODE_, PREFIX, DATAFORMAT, NUMBERFORMAT, RESETMODE, DELIMITER1, "
           "DELIMITER2, CURNUMBER, SHOP_ID FROM BILLTYPE WHERE {Where} ORDER BY NAME_",
           kStamp + "NAME_ S100, PY_ S100, CODE_ S60, PREFIX S60, DATAFORMAT S100, NUMBERFORMAT S60, RESETMODE N, "
                    "DELIMITER1 S8, DELIMITER2 S8, CURNUMBER I, SHOP_ID L");
    // Unlike kGoodsForLimit, this keeps stopped goods and answers STOPED so that they can be told
    // apart. Conditions put in for {Where} should qualify their columns with A or G, since
    // GOODSCLASS_ID, for one, exists in both tables and would be ambiguous. The inner join drops
    // limits whose goods row is gone.
    Select(s, "STOCKLIMIT",
           "SELECT A.GOODS_ID, A.CD_, A.MD_, A.STOREHOUSE_ID, A.UPLIMIT, A.DOWNLIMIT, A.GOODSCLASS_ID, G.NAME_, "
           "G.PY_, G.CODE_, G.BARCODE, G.UNIT, G.SPECIAL, 1 AS CHANGED, G.STOPED FROM STOCKLIMIT A "
           "JOIN GOODS G ON G.ID_ = A.GOODS_ID WHERE {Where} ORDER BY G.POSINDEX, G.CODE_",
           kStockLimit + ", STOPED N ro");
    // The month-ends of one account, then its live row named "本期".
    Select(s, "ACCOUNTHISTORY",
           "SELECT H.ID_ AS HISTORYID, H.NAME_, H.BEGINDATE, H.ENDDATE, M.CODE_, M.NAME_ AS ACCOUNTNAME, M.INIDEBIT, "
           "M.INICREDIT, M.INIREMAIN, M.DEBIT, M.CREDIT, M.TOTALSUM, M.TOTALREMAIN, M.DIRECTION "
           "FROM MONTHBALANCE M JOIN MONTHBALANCEHISTORY H ON H.ID_ = M.HISTORYID "
           "WHERE M.CODE_ = :AACCOUNTCODE AND M.SHOP_ID = :ASHOPID AND H.MOTION = 0 "
           "AND COALESCE(H.UNBALANCEID, 0) = 0 "
           "UNION ALL "
           "SELECT CAST(0 AS BIGINT), '本期', CAST('1900-01-01' AS TIMESTAMP), CAST('1900-01-01' AS TIMESTAMP), "
           "A.CODE_, A.NAME_, COALESCE(SUM(V.INIDEBIT), 0), COALESCE(SUM(V.INICREDIT), 0), "
           "COALESCE(SUM((V.INIDEBIT - V.INICREDIT) * V.DIRECTION), 0), COALESCE(SUM(V.DEBIT), 0), "
           "COALESCE(SUM(V.CREDIT), 0), COALESCE(SUM(V.DEBIT - V.CREDIT), 0), COALESCE(SUM(V.TOTALREMAIN), 0), "
           "A.DIRECTION FROM ACCOUNT A LEFT JOIN V_ACCOUNTBALANCE V ON V.SHOP_ID = A.SHOP_ID "
           "AND V.CODE_ STARTING WITH A.CODE_ AND NOT EXISTS (SELECT 1 FROM ACCOUNT K WHERE K.PARENT_ID = V.ID_) "
           "WHERE A.CODE_ = :AACCOUNTCODE AND A.SHOP_ID = :ASHOPID GROUP BY A.CODE_, A.NAME_, A.DIRECTION",
           "HISTORYID L, NAME_ S100, BEGINDATE D, ENDDATE D, CODE_ S60, ACCOUNTNAME S100, INIDEBIT C, INICREDIT C, "
           "INIREMAIN C, DEBIT C, CREDIT C, TOTALSUM C, TOTALREMAIN C, DIRECTION N")
        .Param("AACCOUNTCODE", DataType::String, 60)
        .Param("ASHOPID", DataType::Int64);
    // BALANCETYPE is '反月结存' when both tests hold: MOTION 1 with UNBALANCEID 7 gives it, while
    // MOTION 1 with a null UNBALANCEID becomes 0 and gives '月结存'. BALANCEYEAR is text, '2023' for
    // an ENDDATE of 2023-12-31. Both are computed, so {Where} cannot use them by these names.
    Select(s, "MONTHBALANCEHISTORY",
           "SELECT ID_, CD_, NAME_, MOTION, IIF(MOTION = 1 AND COALESCE(UNBALANCEID, 0) > 0, '反月结存', '月结存') "
           "AS BALANCETYPE, UNBALANCEID, BEGINDATE, ENDDATE, CAST(EXTRACT(YEAR FROM ENDDATE) AS VARCHAR(4)) AS "
           "BALANCEYEAR, SHOPID, REMARK FROM MONTHBALANCEHISTORY WHERE {Where} ORDER BY CD_",
           "ID_ L, CD_ D, NAME_ S100, MOTION N, BALANCETYPE S20, UNBALANCEID L, BEGINDATE D, ENDDATE D, "
           "BALANCEYEAR S4, SHOPID L, REMARK S4000");
    Table(s, "PRINTSTYLES", kStamp +
                                "OWNER L, NAME_ S100, ISDEFAULT N, STYLE B, OWNER_NAME S100, ISENDLESS N, "
                                "PRINTBLANKLINE N, PAGESUM N");
    Table(s, "PERMIT_SHOP", kStamp + "USER_ID L, SHOP_ID L");
    Table(s, "PERMIT_STOREHOUSE", kStamp + "USER_ID L, STOREHOUSE_ID L");
    // VALUE is a reserved word: quoted in the statement, plain in the answer.
    Select(s, "USERPERMIT", "SELECT ID_, CD_, MD_, NAME_, \"VALUE\", USERID FROM USERPERMIT WHERE {Where}",
           kStamp + "NAME_ S100, VALUE S510, USERID L");
    // Rows with an id of zero or below are kept out whatever the condition is. An OR within
    // {Where} needs brackets, or its second half would escape the ID_ test.
    Select(s, "STOREHOUSE",
           "SELECT ID_, CD_, MD_, NAME_, PY_, CODE_, SHOP_ID, REMARK, STOREHOUSECLASS_ID, P0, P1, P2, P3, P4, P5, P6, "
           "P7, P8, P9 FROM STOREHOUSE WHERE ID_ > 0 AND {Where} ORDER BY POSINDEX, CODE_",
           kStamp + "NAME_ S100, PY_ S100, CODE_ S60, SHOP_ID L, REMARK S4000, STOREHOUSECLASS_ID L, P0 S200, "
                    "P1 S200, P2 S200, P3 S200, P4 S200, P5 S200, P6 S200, P7 S200, P8 S200, P9 S200");
    Table(s, "SYSCONFIG", kStamp + "NAME_ S40, CURVALUE S100, SHOPID L, CONFIGTYPE N");
    Table(s, "REPORT_ALIASES", kStamp +
                                   "ACTION_ID L, ACTION_NAME S100, TABLENAME S63, FIELDNAME S63, CAPTION S100, "
                                   "ISVISIBLE N");
    Procedure(s, "P_CHECKGOODS_AFTERINI", "AMESSAGE S200");
    Table(s, "PRINTLOG", "ID_ L, PRINTTIME D, OPERATOR_ID L, ACTIONNAME S100, BILL_ID L");
    Table(s, "ACTIONS", kStamp + "NAME_ S100, ACTIONTYPE N, MODULETYPE N, PARENTID L, POSINDEX F, REMARK S255");
    Table(s, "SYSLOG", "ID_ L, CD_ D, USERID L, LOGTEXT S2000");
    Table(s, "PRICEPERMIT", kStamp + "USERID L, PRICEID L");
    Table(s, "DISCPERMIT", kStamp + "USERID L, DISCID L");
    // Reads the procedure as a row source. Firebird binds these arguments by position, so their
    // order in the statement has to follow the procedure's own. SELECT * names no columns, which
    // leaves the field list as the one place here that states what comes back.
    Select(s, "P_GETGOODS", "SELECT * FROM P_GETGOODS(:AGOODSCLASS_ID, :QUERYSTR, :ASESSIONID, :LINEMODE, :ONLYBASEGOODS)",
           "OBJECTID L, CODE S60, BARCODE S60, UNIT S20, SPECIAL S100, NAME S100, P0 S200, P1 S200, P2 S200, "
           "P3 S200, P4 S200, P5 S200, P6 S200, P7 S200, P8 S200, P9 S200")
        .Param("AGOODSCLASS_ID", DataType::Int64)
        .Param("QUERYSTR", DataType::String, 100)
        .Param("ASESSIONID", DataType::Int64)
        .Param("LINEMODE", DataType::SmallInt)
        .Param("ONLYBASEGOODS", DataType::SmallInt);
    Table(s, "PUSHMONEYPLAN", kStamp + "NAME_ S100, MAKERID L, BEGINDATE D, ENDDATE D, TYPE N, SHOPID L, REMARK S4000");
    Table(s, "PUSHMONEYPLANDETAIL", kStamp +
                                        "PLANID L, QTY1 F, QTY2 F, BASEQTY F, MONEY1 C, MONEY2 C, BACKMONEY1 C, "
                                        "BACKMONEY2 C, PUSHMONEY C, PUSHRATE F, REMARK S255");
    // Procedures that answer values are declared as datasets, because that path takes a field
    // list; the commands further down declare parameters alone.
    Procedure(s, "P_VALIDATEPUSHMONEYPLAN", "FLAG N, OBJECTNAME S100")
        .Param("APLANID", DataType::Int64)
        .Param("AGOODSID", DataType::Int64)
        .Param("AEMPLOYEEID", DataType::Int64);
    Table(s, "GOODSPUSHMONEYPLAN", kStamp + "GOODSID L, PLANID L");
    Table(s, "EMPLOYEEPUSHMONEYPLAN", kStamp + "EMPLOYEEID L, PLANID L");
    // The target names the one table of the join that the rows belong to; the columns taken from
    // GOODS are marked ro. The left join keeps a detail row whose goods row is gone, with those
    // columns null. ID_ exists on both sides, so a condition has to say A.ID_ or G.ID_.
    Select(s, "PRICEPROTECTDETAIL",
           "SELECT A.ID_, A.CD_, A.MD_, A.GOODSID, A.PRICEPROTECTID, A.PRICE, G.NAME_, G.CODE_, G.UNIT, G.SPECIAL, "
           "G.BARCODE FROM PRICEPROTECTDETAIL A LEFT JOIN GOODS G ON G.ID_ = A.GOODSID WHERE {Where} "
           "ORDER BY A.ID_",
           kStamp + "GOODSID L, PRICEPROTECTID L, PRICE C, NAME_ S100 ro, CODE_ S60 ro, UNIT S20 ro, "
                    "SPECIAL S100 ro, BARCODE S60 ro",
           "PRICEPROTECTDETAIL");
    Table(s, "PRICEPROTECT", kStamp +
                                 "NAME_ S100, MAKERID L, BEGINDATE D, ENDDATE D, STOPDATE D, TYPE N, SHOPID L, "
                                 "REMARK S4000");
    Procedure(s, "P_PROFILERESET", "ERRORTEXT S200")
        .Param("ASHOPID", DataType::Int64)
        .Param("AREMAININI", DataType::SmallInt)
        .Param("AREMAINDRAFT", DataType::SmallInt)
        .Param("AREMAINORDERBILL", DataType::SmallInt);
    // ASHOPID is declared last here but first in P_PROFILERESET, so values given by position
    // cannot be carried over from one to the other.
    Procedure(s, "P_YEARBALANCE", "ERRORTEXT S200")
        .Param("AREMAINDRAFT", DataType::SmallInt)
        .Param("AREMAINORDERBILL", DataType::SmallInt)
        .Param("AREMAINPROMOTIONRULES", DataType::SmallInt)
        .Param("AREMAINPRICEBILL", DataType::SmallInt)
        .Param("ASHOPID", DataType::Int64);

    s.AddCommand("P_OPENBUSINESS", StatementType::StoredProcedure, "P_OPENBUSINESS")
        .Param("ASHOPID", DataType::Int64)
        .Param("AOPENBUSINESSDATE", DataType::DateTime);
    // Both lengths equal those of NAME_ and CURVALUE in the SYSCONFIG dataset; keep them in step.
    s.AddCommand("P_SAVEDBCONFIG", StatementType::StoredProcedure, "P_SAVEDBCONFIG")
        .Param("ASHOPID", DataType::Int64)
        .Param("AKEYNAME", DataType::String, 40)
        .Param("AVALUE", DataType::String, 100);
    s.AddCommand("P_MONTHBALANCE", StatementType::StoredProcedure, "P_MONTHBALANCE")
        .Param("AENDDATE", DataType::DateTime)
        .Param("ASHOPID", DataType::Int64)
        .Param("ANAME", DataType::String, 100)
        .Param("AREMARK", DataType::String, 4000);
    s.AddCommand("P_UNMONTHBALANCE", StatementType::StoredProcedure, "P_UNMONTHBALANCE")
        .Param("AHISTORYID", DataType::Int64)
        .Param("ASHOPID", DataType::Int64);
    // APERMITVALUE is as long as VALUE in the USERPERMIT dataset, 510, so a value that fits one
    // fits the other.
    s.AddCommand("P_SET_USERPERMIT", StatementType::StoredProcedure, "P_SET_USERPERMIT")
        .Param("AUSERID", DataType::Int64)
        .Param("APERMITNAME", DataType::String, 100)
        .Param("APERMITVALUE", DataType::String, 510);
    // The caller supplies the id and the time; the statement fills in neither. LOGTEXT has the
    // same limit of 2000 as in the SYSLOG dataset.
    s.AddCommand("SaveSYSLOG", StatementType::SQL,
                 "INSERT INTO SYSLOG (ID_, CD_, USERID, LOGTEXT) VALUES (:ID_, :CD_, :USERID, :LOGTEXT)")
        .Param("ID_", DataType::Int64)
        .Param("CD_", DataType::DateTime)
        .Param("USERID", DataType::Int64)
        .Param("LOGTEXT", DataType::String, 2000);
}

}  // namespace

// The local static is built on the first call, and C++ makes concurrent first callers wait for it.
// If Build throws, nothing is kept and the next call tries again. The reference stays valid until
// static objects are destroyed at exit. Build reads the string constants above, so this must not
// be called from another file's static initialisation, which may run before they exist.
const data::Schema& SystemServiceSchema() {
    static const auto schema = [] {
        auto s = std::make_unique<data::Schema>();
        Build(*s);
        return s;
    }();
    return *schema;
}

// ByArguments receives a sentence rather than a condition: GetPermit, for example, depends on
// whose permissions are asked for, which the operation name alone cannot tell. The two plain
// deletions instead name a fixed action id together with ptDelete.
void DeclareSystemServiceRights() {
    // Shared by both save operations. The right depends on the change made to each row, so a
    // single save that adds one row and deletes another needs both the create and the void right.
    const std::string kRows = "每行按表的功能：新增要“新建”，修改要“修改”，删除要“作废”";
    DeclareOperationRights("qxSystemService", {
         {"GetDataSet", Everyone("具名查询")},
         {"ExecuteSQL", Everyone("不支持")},
         {"OpenBusiness", AdministratorOnly()},
         {"GetId", Everyone()},
         {"GetStepId", Everyone()},
         {"GetPermit", ByArguments("本人的权限；别人的权限要系统管理员")},
         {"ProfileReset", AdministratorOnly()},
         {"LoadDBConfig", Everyone()},
         {"SaveDBConfig", AdministratorOnly()},
         {"GetBillTypeData", Everyone()},
         {"GetStockLimitGoods", Everyone()},
         {"FillStockLimitGoods", Everyone()},
         {"GetMonthBalanceHistoryData", Everyone()},
         {"MonthBalance", AdministratorOnly()},
         {"GetAccountHistoryData", Everyone()},
         {"UnMonthBalance", AdministratorOnly()},
         {"GetStyles", Everyone()},
         {"GetStyle", Everyone()},
         {"IsPostingBill", Everyone()},
         {"GetQueryParamObject", Everyone()},
         {"YearBalance", AdministratorOnly()},
         {"GetReportAliasesDataSet", Everyone()},
         {"GetTableFields", Everyone()},
         {"GetBaseInfoPrintAliases", Everyone()},
         {"LogPrint", Everyone()},
         {"GetBillPrintedInfo", Everyone()},
         {"ExecuteSQLWithTransaction", Everyone("不支持")},
         {"GetBillPrintAliases", Everyone()},
         {"SetUserPermit", AdministratorOnly()},
         {"GetServerTime", Everyone()},
         {"SaveSysLog", Everyone()},
         {"NotifyBaseInfoChanged", Everyone()},
         {"GetGoodsForPriceManager", Everyone()},
         {"GetPushMoneyPlan", Everyone()},
         {"DeletePushMoneyPlan", NeedsPermit(ActionIdOfBaseInfoType(bitPushMoneyPlan), ptDelete)},
         {"DeletePriceProtect", NeedsPermit(ActionIdOfBaseInfoType(bitPriceProtect), ptDelete)},
         {"SavePushMoneyPlan", ByArguments(kRows)},
         {"CheckPushMoneyPlanUsed", Everyone()},
         {"ValidatePushMoneyPlan", Everyone()},
         {"GetGoodsBarCodes", Everyone()},
         {"GetPriceProtect", Everyone()},
         {"SavePriceProtect", ByArguments(kRows)},
         {"BackUpProfile", AdministratorOnly()},
         {"GetTotalPrintCount", Everyone()},
         {"UpdateData", ByArguments("打印样式；权限表（PERMIT、PERMIT_SHOP、PERMIT_STOREHOUSE、USERPERMIT）要系统管理员；其余每行按表的功能")}
    });
}

}  // namespace qx
