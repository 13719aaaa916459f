// The bill service's schema: 35 datasets and 18 commands on the account-set
// database. Table datasets read their table's columns with the {Where} place;
// procedure datasets select from the procedure of their name; the copy and
// draft commands take their column lists from the same field lists.
#include <memory>
#include <sstream>

#include "qxBillService_Impl.h"
#include "qxText.h"

namespace qx {

using data::DataType;
using data::DatasetDef;
using data::ParamDirection;
using data::StatementType;

namespace {

// Columns of the tables: "NAME T[size][!]" joined by ","; T is L Int64, I Integer,
// H SmallInt, D Double, C Currency, T DateTime, S String, M Memo, B Blob; "!"
// marks a column that saving never writes.
constexpr const char* kBill =
    "ID_ L, CD_ T, MD_ T, CODE_ S60, CUSTOMCODE S60, BILLDATE T, HOPEDATE T, BILLTYPE_ID L, BILLSTATUS H, "
    "SRCSTOREHOUSE_ID L, DESTSTOREHOUSE_ID L, SRCSHOP_ID L, DESTSHOP_ID L, BILLMAKER_ID L, OPERATOR_ID L, "
    "AUDITOR_ID L, PARTNER_ID L, CARD_ID L, POSID L, ACCOUNT_ID L, REFBILL_ID L, REFORDERBILL_ID L, "
    "SPECIAL_ID L, MATERIALFLOWCOMPANY_ID L, TOTALMONEY C, GIVEUPMONEY C, CURMONEY C, LEFTMONEY C, "
    "MATERIALFLOWMONEY C, LEFTMATERIALFLOWMONEY C, TAXMONEY C, COSTSUM C, HANDLEFEE C, TOTALMONEY1 C, "
    "STOREDMONEY C, DISCRATE D, VIPSCORE D, MOVEMODE H, REFCOMPLETED H, FORCESTOPED H, AUDITTIME T!, "
    "ISCHECKED H, REPAIRTYPE H, LINKMAN S100, LINKTEL S60, LINKADDR S255, REMARK S4000, VENDOR_ID L, REMARK2 S255";
// A name added here reaches three places: the fields of the BILLDETAIL dataset, and the INSERT and
// SELECT lists of cmdCopyBillDetail and cmdCreateBillDetailDraft. It must therefore be a real
// column of the table. The string pieces are joined without a separator, so each one but the last
// has to end in a comma. Without it, "REMARK1 S255" followed by "REMARK2 S255" would parse as a
// single column REMARK1 of size 255, and REMARK2 would vanish without an error.
constexpr const char* kBillDetail =
    "ID_ L, CD_ T, MD_ T, BILL_ID L, BILLTYPE_ID L, CODE_ S60, SRCSTOREHOUSE_ID L, DESTSTOREHOUSE_ID L, "
    "REFBILL_ID L, REFORDERBILL_ID L, REFBILLDETAIL_ID L, ACCOUNT_ID L, GOODS_ID L, BASEGOODSID L, "
    "PARTNER_ID L, BATCH_ID L, TEMPLETEID L, FACTORYID L, PROMOTIONID L, OLDID L, REPLACEGOODSID L, "
    "REPAIRMAN_ID L, PRICE C, PRICE2 C, PRICE3 C, COSTPRICE C, COSTPRICE2 C, COSTPRICE3 C, TOTALMONEY C, "
    "TOTALMONEY2 C, TOTALMONEY3 C, DISCPRICE C, TAXPRICE C, TAX C, DETAILSUM C, RETAILPRICE C, "
    "RETAILSUM C, COSTSUM C, QTY D, QTY2 D, QTY3 D, HELPQTY D, HELPQTY2 D, HELPQTY3 D, DISCRATE D, "
    "TAXRATE D, GOODSRATE D, INOUT H, SELECTED H, ISPROMOTIONPRICE H, ISPROMOTIONDISCOUNT H, ISCHECKED H, "
    "COSTECC H, MULTIUNITDESCRIPT S200, MULTIUNITQTY S200, OLDSEQUENCECODE S100, NEWSEQUENCECODE S100, "
    "GOODSINPUT S100, AREA S100, BATCH_CODE S60, MADE_DATE T, REPAIRTYPE H, PRIORITY H, WARRANTY I, "
    "WARRANTTYPE H, INVOICE S100, BUYDATE T, ERRORDESC M, SUGGEST M, REMARK S1000, REMARK1 S255, REMARK2 S255, "
    "REMARK3 S255, REMARK4 S255";
// Shared by BILLEXTRA, which can be saved, and BILLEXTRA_PRINT, which marks all of these columns
// as not written.
constexpr const char* kBillExtra = "ID_ L, CD_ T, MD_ T, BILL_ID L, CURRENTREMAIN C, CURRENTPAY C, CURRENTRECEIVE C";
// OLDID is filled by cmdCopyBillPayment with the id of the payment row a copy was made from.
constexpr const char* kBillPayment =
    "ID_ L, CD_ T, MD_ T, BILL_ID L, PAYMENTTYPE_ID L, ACCOUNT_ID L, MONEY C, OLDID L, REMARK S255";
constexpr const char* kRetailPayment =
    "ID_ L, CD_ T, MD_ T, BILL_ID L, TOTALMONEY C, ACTUALRECEIVE C, RECEIVED C, CHANGE C, FRACTIONTYPE I, "
    "FRACTIONRANGE I, FRACTION C";
// BILLID and BILLDETAILID are written without the underscore that BILL_ID has in the other tables.
// The names are pasted into SQL by ColumnList, so they have to follow the table and not the usual
// pattern.
constexpr const char* kSequenceDetail =
    "ID_ L, CD_ T, MD_ T, BILLID L, BILLDETAILID L, GOODSID L, STOREHOUSEID L, BATCH_ID L, SEQUENCECODE S100, "
    "OLDSEQUENCECODE S100, INOUT H, OLDID L, REMARK S255, ISNEW H";
// CURNUMBER and LASTGETNUMBERDATETIME are also written directly by cmdSetBillTypeCurNumber. The
// sizes of PREFIX, the delimiters and the two formats match the output parameters of
// P_GETBILLCODEINFO, so a change of width belongs in both places.
constexpr const char* kBillType =
    "ID_ L, CD_ T, MD_ T, NAME_ S100, PY_ S100, CODE_ S60, PREFIX S60, DATAFORMAT S100, NUMBERFORMAT S60, "
    "RESETMODE H, DELIMITER1 S8, DELIMITER2 S8, CURNUMBER I, LASTGETNUMBERDATETIME T, "
    "LASTGETNUMBERBILLID L, SHOP_ID L, INOUT H, REMARK S255";
constexpr const char* kStock =
    "ID_ L, CD_ T, MD_ T, GOODSID L, STOREHOUSE_ID L, QTY D, COSTPRICE C, COSTSUM C, HELPQTY D, INIQTY D, "
    "INICOSTPRICE C, INICOSTSUM C, INIHELPQTY D";
constexpr const char* kPartner =
    "ID_ L, CD_ T, MD_ T, PY_ S100, NAME_ S100, CODE_ S60, ARE_ID L, PARTNERCLASS_ID L, PARTNERTYPE H, "
    "LINKMAN S100, ADDRESS S255, TELEPHONE1 S60, TELEPHONE2 S60, MOBILPHONE S60, EMAIL S100, ZIP S20, "
    "BANKCODE S100, TAXCODE S100, MONEY C, STOPED H, POSINDEX D, REMARK S4000, MAKERID L";
// Spellings such as RECIEVE are the field names that have to match the columns SELECT * brings
// back. Correcting one here alone would break that match.
constexpr const char* kPartnerFinacial =
    "ID_ L, CD_ T, MD_ T, CODE_ S60, SHOP_ID L, PARTNER_ID L, INIRECIEVE C, INIPAY C, INIREMAIN C, "
    "RECIEVE C, PAY C, CREDITEDGE C, REMAIN C, PAYLIMITDAYS I, RECIEVELIMITDAYS I, MAXPAY C, MAXRECIEVE C, "
    "MAXDELTA C, SALEPRICEID L, SALEDISCID L";
constexpr const char* kSplitTemplete = "ID_ L, CD_ T, MD_ T, NAME_ S100, PY_ S100, CODE_ S60, SHOPID L, REMARK S4000";
// Columns that come from a join with GOODS. Each carries "!", so a dataset that adds them to its
// own fields can show the goods without trying to write them into the detail table.
constexpr const char* kGoodsColumns =
    "GOODSNAME S100!, GOODSCODE S60!, BARCODE S60!, UNIT S20!, SPECIAL S100!";

// A letter outside the list, as well as S itself, gives String, so a mistyped type letter raises
// no error here.
DataType TypeOf(char c) {
    switch (c) {
        case 'L': return DataType::Int64;
        case 'I': return DataType::Integer;
        case 'H': return DataType::SmallInt;
        case 'D': return DataType::Double;
        case 'C': return DataType::Currency;
        case 'T': return DataType::DateTime;
        case 'M': return DataType::Memo;
        case 'B': return DataType::Blob;
        default: return DataType::String;
    }
}

// One parsed entry of a column list. Fields turns it into a dataset field, while ColumnList uses
// only its name.
struct Col {
    std::string name;
    DataType type;
    // 0 when the type letter has no number after it.
    int size;
    bool notInTarget;
};

// Splits a list at its commas and keeps the order of the entries, which the INSERT and SELECT
// lists built by ColumnList depend on. "GOODSNAME S100!" becomes name GOODSNAME, type String, size
// 100 and notInTarget true; "QTY D" becomes a Double of size 0.
std::vector<Col> Columns(std::string_view spec) {
    std::vector<Col> out;
    // The braces matter: with round brackets this line would declare a function instead of a
    // stream.
    std::stringstream ss{std::string(spec)};
    std::string item;
    while (std::getline(ss, item, ',')) {
        // The lists are written with ", " between entries, so every entry after the first arrives
        // with a leading space. Left in place, that space would be found as the separator and the
        // name would come out empty.
        item = text::Trim(item);
        // Lets a stray or trailing comma pass without adding a nameless column.
        if (item.empty()) continue;
        // Each entry needs a space between name and type. For "QTY" alone, find gives npos, sp + 1
        // wraps to 0, the whole name is taken as the type, and stoi then throws on "TY".
        size_t sp = item.find(' ');
        Col c;
        c.name = item.substr(0, sp);
        std::string t = item.substr(sp + 1);
        c.notInTarget = !t.empty() && t.back() == '!';
        // The mark has to go before the size is read: "T!" would otherwise look like a type with a
        // size, and stoi would throw on "!".
        if (c.notInTarget) t.pop_back();
        c.type = TypeOf(t[0]);
        // Runs while the schema is being built, so text after the type letter that does not begin
        // with a number stops the build with an exception.
        c.size = t.size() > 1 ? std::stoi(t.substr(1)) : 0;
        out.push_back(std::move(c));
    }
    return out;
}

// Adds the fields in the order of the list and returns the same definition, so calls can be nested
// to join two lists or followed by Param. With allNotInTarget set, the columns are marked as not
// written whether or not they carry "!".
DatasetDef& Fields(DatasetDef& d, std::string_view spec, bool allNotInTarget = false) {
    for (const auto& c : Columns(spec))
        d.Field(c.name, c.type, c.size, (c.notInTarget || allNotInTarget) ? data::ffNotInTarget : data::ffNone);
    return d;
}

// "A, B, C" of the table's columns without the ones named.
std::string ColumnList(std::string_view spec, std::initializer_list<std::string_view> without, std::string_view prefix = {}) {
    // Two calls with the same list and the same exclusions give names that match position by
    // position, and the copy commands rely on this to line up INSERT with SELECT. For kBillPayment
    // without ID_, CD_, MD_, BILL_ID and OLDID the result is "PAYMENTTYPE_ID, ACCOUNT_ID, MONEY,
    // REMARK". The "!" mark has no effect here: such a column is left out only if it is named.
    std::string out;
    for (const auto& c : Columns(spec)) {
        bool skip = false;
        // An excluded name that is not in the list is simply ignored, so a misspelt exclusion
        // leaves the column in and the INSERT would then name it twice.
        for (auto w : without) skip = skip || text::SameText(c.name, w);
        if (skip) continue;
        if (!out.empty()) out += ", ";
        out += std::string(prefix) + c.name;
    }
    return out;
}

// Uses the given table both as the source of the SELECT and as the table the dataset is saved to.
// The order is fixed in the statement after the {Where} place, so the condition put there must not
// bring an ORDER BY of its own.
DatasetDef& TableDataset(data::Schema& s, const std::string& name, const std::string& table, std::string_view spec,
                         const std::string& order = {}) {
    // For BILLDETAIL this gives "SELECT * FROM BILLDETAIL WHERE {Where} ORDER BY ID_"; with an
    // empty order the statement ends at the place.
    return Fields(s.AddDataset(name, StatementType::SQL,
                               "SELECT * FROM " + table + " WHERE {Where}" + (order.empty() ? "" : " ORDER BY " + order),
                               table),
                  spec);
}

// No fields are declared for these datasets, only the parameters that the caller chains onto the
// returned definition.
DatasetDef& ProcDataset(data::Schema& s, const std::string& name) {
    return s.AddDataset(name, StatementType::StoredProcedure, name);
}

// Fills the schema once, for BillServiceSchema. The names given here are the keys of the datasets
// and commands. Column lists are computed just before the commands that use them, and each list of
// exclusions has to agree with the columns its command names by hand.
void Build(data::Schema& s) {
    using PD = ParamDirection;
    // ---- table and automatic datasets
    TableDataset(s, "BILL", "BILL", kBill);
    // A bill's lines come back in the order they were entered (their ids are taken in that order).
    TableDataset(s, "BILLDETAIL", "BILLDETAIL", kBillDetail, "ID_");
    // No order is given here, so the rows may come in any order the database chooses.
    TableDataset(s, "BILLPAYMENT", "BILLPAYMENT", kBillPayment);
    TableDataset(s, "SEQUENCEDETAIL", "SEQUENCEDETAIL", kSequenceDetail);
    // The Table kind carries no SQL text, only the table's name; the statement is left to the data
    // layer.
    Fields(s.AddDataset("RETAILPAYMENT", StatementType::Table, "", "RETAILPAYMENT"), kRetailPayment);
    Fields(s.AddDataset("BILLEXTRA", StatementType::Table, "", "BILLEXTRA"), kBillExtra);
    // Reads the same table as BILLEXTRA, but the final argument marks every column as not written,
    // so rows loaded for printing cannot change it.
    Fields(s.AddDataset("BILLEXTRA_PRINT", StatementType::Table, "", "BILLEXTRA"), kBillExtra, true);
    TableDataset(s, "BILLTYPE", "BILLTYPE", kBillType);
    // Names no table after the SQL, unlike the datasets made by TableDataset.
    Fields(s.AddDataset("STOCK", StatementType::SQL, "SELECT * FROM STOCK WHERE {Where}"), kStock);
    TableDataset(s, "PARTNER", "PARTNER", kPartner);
    TableDataset(s, "PARTNERFINACIAL", "PARTNERFINACIAL", kPartnerFinacial);
    TableDataset(s, "SPLITTEMPLETE", "SPLITTEMPLETE", kSplitTemplete);

    // Takes a parameter instead of the {Where} place. Both sides pass through RUPPER, so the
    // comparison is made on converted values, and an unknown code gives an empty result, not an
    // error.
    Fields(s.AddDataset("BILLTYPEBYCODE", StatementType::SQL,
                        "SELECT * FROM BILLTYPE WHERE RUPPER(CODE_) = RUPPER(:TYPECODE)"),
           kBillType)
        .Param("TYPECODE", DataType::String, 60);

    // ---- datasets with joins
    // A repair intake's lines lend the replacement goods: its cost is theirs.
    Fields(s.AddDataset("BILLDETAILWITHNOCOST", StatementType::SQL,
                        "SELECT * FROM (SELECT D.ID_, D.BILL_ID, D.BILLTYPE_ID, "
                        "IIF(T.REPAIRTASK = 'INTAKE', D.REPLACEGOODSID, D.GOODS_ID) AS GOODS_ID, D.BASEGOODSID, "
                        "D.REPLACEGOODSID, D.SRCSTOREHOUSE_ID, D.DESTSTOREHOUSE_ID, D.QTY, D.GOODSRATE, D.PRICE, "
                        "D.DISCPRICE, D.DISCRATE, D.COSTPRICE, D.TOTALMONEY, D.INOUT, D.COSTECC, D.BATCH_ID, "
                        "G.NAME_ AS GOODSNAME, G.CODE_ AS GOODSCODE, G.BARCODE, G.UNIT, G.SPECIAL, "
                        "IIF(T.REPAIRTASK = 'INTAKE', R.RECENTPRICE, G.RECENTPRICE) AS RECENTPRICE "
                        "FROM BILLDETAIL D JOIN BILL B ON B.ID_ = D.BILL_ID "
                        "LEFT JOIN BILLTYPETRAIT T ON T.BILLTYPE_ID = B.BILLTYPE_ID "
                        "LEFT JOIN GOODS G ON G.ID_ = IIF(T.REPAIRTASK = 'INTAKE', D.REPLACEGOODSID, D.GOODS_ID) "
                        "LEFT JOIN GOODS R ON R.ID_ = D.REPLACEGOODSID) X WHERE {Where}",
                        "BILLDETAIL"),
           "ID_ L, BILL_ID L!, BILLTYPE_ID L!, GOODS_ID L!, BASEGOODSID L!, REPLACEGOODSID L!, SRCSTOREHOUSE_ID L!, "
           "DESTSTOREHOUSE_ID L!, QTY D!, GOODSRATE D!, PRICE C!, DISCPRICE C!, DISCRATE D!, COSTPRICE C, "
           "TOTALMONEY C!, INOUT H!, COSTECC H!, BATCH_ID L!, GOODSNAME S100!, GOODSCODE S60!, BARCODE S60!, "
           "UNIT S20!, SPECIAL S100!, RECENTPRICE C!");

    // The inner SELECT is wrapped so that {Where} can use the new names, such as BILLCODE, which
    // SQL does not allow in the WHERE of the SELECT that defines them. ID_ and BILLID carry the
    // same value. A bill without a POSID reads as -1, and one without a known maker still appears
    // because EMPLOYEES is left joined, whereas BILLTYPE must have a matching row.
    Fields(s.AddDataset("BillInfo", StatementType::SQL,
                        "SELECT * FROM (SELECT B.ID_, B.ID_ AS BILLID, B.CODE_ AS BILLCODE, B.BILLDATE, "
                        "B.BILLTYPE_ID AS BILLTYPEID, T.CODE_ AS BILLTYPECODE, T.NAME_ AS BILLTYPENAME, "
                        "B.BILLMAKER_ID AS BILLMAKERID, E.NAME_ AS BILLMAKERNAME, B.TOTALMONEY, B.LEFTMONEY, "
                        "B.CURMONEY, B.TAXMONEY, COALESCE(B.POSID, -1) AS POSID, B.OPERATOR_ID, B.PARTNER_ID, "
                        "B.CARD_ID FROM BILL B JOIN BILLTYPE T ON T.ID_ = B.BILLTYPE_ID "
                        "LEFT JOIN EMPLOYEES E ON E.ID_ = B.BILLMAKER_ID) X WHERE {Where}"),
           "ID_ L, BILLID L, BILLCODE S60, BILLDATE T, BILLTYPEID L, BILLTYPECODE S60, BILLTYPENAME S100, "
           "BILLMAKERID L, BILLMAKERNAME S100, TOTALMONEY C, LEFTMONEY C, CURMONEY C, TAXMONEY C, POSID L, "
           "OPERATOR_ID L, PARTNER_ID L, CARD_ID L");

    // TOTALMONEY here is not the stored column but the sum before the amount given up: a bill
    // stored with 95 and GIVEUPMONEY 5 shows 100. A condition on TOTALMONEY also compares this
    // sum, because {Where} stands outside the inner SELECT. If either part is null the sum is
    // null, while REFCOMPLETED and ISCHECKED fall back to 0.
    Fields(s.AddDataset("RefBill", StatementType::SQL,
                        "SELECT * FROM (SELECT B.ID_, B.CODE_, B.CUSTOMCODE, B.BILLDATE, B.HOPEDATE, B.BILLTYPE_ID, "
                        "B.BILLSTATUS, B.SRCSHOP_ID, B.BILLMAKER_ID, M.NAME_ AS BILLMAKERNAME, B.OPERATOR_ID, "
                        "O.NAME_ AS OPERATORNAME, B.AUDITOR_ID, A.NAME_ AS AUDITORNAME, B.PARTNER_ID, "
                        "P.NAME_ AS PARTNERNAME, B.TOTALMONEY + B.GIVEUPMONEY AS TOTALMONEY, B.GIVEUPMONEY, "
                        "B.DISCRATE, B.DESTSTOREHOUSE_ID, H.NAME_ AS DESTSTOREHOUSENAME, B.CURMONEY, "
                        "COALESCE(B.REFCOMPLETED, 0) AS REFCOMPLETED, B.REMARK, B.MATERIALFLOWCOMPANY_ID, B.MATERIALFLOWMONEY, "
                        "COALESCE(B.ISCHECKED, 0) AS ISCHECKED FROM BILL B "
                        "LEFT JOIN EMPLOYEES M ON M.ID_ = B.BILLMAKER_ID LEFT JOIN EMPLOYEES O ON O.ID_ = B.OPERATOR_ID "
                        "LEFT JOIN EMPLOYEES A ON A.ID_ = B.AUDITOR_ID LEFT JOIN PARTNER P ON P.ID_ = B.PARTNER_ID "
                        "LEFT JOIN STOREHOUSE H ON H.ID_ = B.DESTSTOREHOUSE_ID) X WHERE {Where} "
                        "ORDER BY BILLDATE DESC"),
           "ID_ L, CODE_ S60, CUSTOMCODE S60, BILLDATE T, HOPEDATE T, BILLTYPE_ID L, BILLSTATUS H, SRCSHOP_ID L, "
           "BILLMAKER_ID L, BILLMAKERNAME S100, OPERATOR_ID L, OPERATORNAME S100, AUDITOR_ID L, AUDITORNAME S100, "
           "PARTNER_ID L, PARTNERNAME S100, TOTALMONEY C, GIVEUPMONEY C, DISCRATE D, DESTSTOREHOUSE_ID L, "
           "DESTSTOREHOUSENAME S100, CURMONEY C, REFCOMPLETED H, REMARK S4000, MATERIALFLOWCOMPANY_ID L, "
           "MATERIALFLOWMONEY C, ISCHECKED H");

    // CHECKED is a constant 0 that belongs to no table, so every line arrives unticked. QTY2 has
    // two sources. On an order with QTY2 4 it reads 4, and on another bill's line with two ORDER
    // effects of 3 and 2 it reads 5. A bill type without a trait row counts as no order, and a
    // line nobody took from reads 0. The other quantities come as stored.
    Fields(s.AddDataset("RefBillDetail", StatementType::SQL,
                        "SELECT * FROM (SELECT 0 AS CHECKED, D.ID_, D.BILL_ID, D.GOODS_ID, D.BASEGOODSID, "
                        "G.NAME_ AS GOODSNAME, G.CODE_ AS GOODSCODE, G.BARCODE, G.UNIT, G.SPECIAL, "
                        "F.NAME_ AS FACTORYNAME, D.QTY, "
                        // What other bills took of the line: an order keeps it in QTY2; another
                        // bill's line keeps its stock figure there, and posting counts what
                        // was taken from it as effects of the bills that took it.
                        "IIF(COALESCE(T.ORDERBILL, 0) = 1, COALESCE(D.QTY2, 0), (SELECT COALESCE(SUM(E.QTY), 0) "
                        "FROM POSTEFFECT E WHERE E.OBJECT_ID = D.ID_ AND E.KIND = 'ORDER')) AS QTY2, "
                        "D.QTY3, D.PRICE, D.DISCRATE, D.DISCPRICE, "
                        "D.TAXRATE, D.TAXPRICE, D.TAX, D.TOTALMONEY, D.MULTIUNITDESCRIPT, D.MULTIUNITQTY, "
                        "D.ISPROMOTIONPRICE, D.ISPROMOTIONDISCOUNT, D.HELPQTY, D.GOODSRATE, D.COSTECC, D.BATCH_ID, "
                        "D.BATCH_CODE, D.DESTSTOREHOUSE_ID, D.SRCSTOREHOUSE_ID, D.REMARK, D.PRICE2, D.COSTPRICE, "
                        "D.TOTALMONEY2, D.RETAILPRICE, D.RETAILSUM, D.REMARK1, D.REMARK2, D.REMARK3, D.REMARK4, "
                        "D.AREA, D.MADE_DATE, D.FACTORYID FROM BILLDETAIL D "
                        "LEFT JOIN GOODS G ON G.ID_ = D.GOODS_ID LEFT JOIN FACTORY F ON F.ID_ = D.FACTORYID "
                        "LEFT JOIN BILL B ON B.ID_ = D.BILL_ID LEFT JOIN BILLTYPETRAIT T ON T.BILLTYPE_ID = B.BILLTYPE_ID) X "
                        "WHERE {Where}"),
           "CHECKED I, ID_ L, BILL_ID L, GOODS_ID L, BASEGOODSID L, GOODSNAME S100, GOODSCODE S60, BARCODE S60, "
           "UNIT S20, SPECIAL S100, FACTORYNAME S100, QTY D, QTY2 D, QTY3 D, PRICE C, DISCRATE D, DISCPRICE C, "
           "TAXRATE D, TAXPRICE C, TAX C, TOTALMONEY C, MULTIUNITDESCRIPT S200, MULTIUNITQTY S200, "
           "ISPROMOTIONPRICE H, ISPROMOTIONDISCOUNT H, HELPQTY D, GOODSRATE D, COSTECC H, BATCH_ID L, "
           "BATCH_CODE S60, DESTSTOREHOUSE_ID L, SRCSTOREHOUSE_ID L, REMARK S1000, PRICE2 C, COSTPRICE C, "
           "TOTALMONEY2 C, RETAILPRICE C, RETAILSUM C, REMARK1 S255, REMARK2 S255, REMARK3 S255, REMARK4 S255, "
           "AREA S100, MADE_DATE T, FACTORYID L");

    // The amount paid at once also as PAYMONEY, the field the account set's
    // print aliases name ("付款金额").
    s.AddDataset("BILL_PRINT", StatementType::SQL,
                 "SELECT B.*, T.NAME_ AS BILLTYPENAME, O.NAME_ AS OPERATORNAME, M.NAME_ AS BILLMAKERNAME, "
                 "A.NAME_ AS AUDITORNAME, HS.NAME_ AS SRCSTOREHOUSENAME, HD.NAME_ AS DESTSTOREHOUSENAME, "
                 "SS.NAME_ AS SRCSHOPNAME, SD.NAME_ AS DESTSHOPNAME, P.NAME_ AS PARTNERNAME, "
                 "MF.NAME_ AS MATERIALFLOWCOMPANYNAME, AC.CODE_ AS ACCOUNTCODE, AC.NAME_ AS ACCOUNTNAME, "
                 "B.TOTALMONEY + B.GIVEUPMONEY AS TOTALSUM, B.CURMONEY AS PAYMONEY, "
                 "(SELECT SUM(QTY) FROM BILLDETAIL WHERE BILL_ID = B.ID_) AS TOTALQTY, "
                 "(SELECT SUM(TOTALMONEY) FROM BILLDETAIL WHERE BILL_ID = B.ID_) AS TOTALDETAILMONEY, "
                 "R.CODE_ AS REFBILLCODE, CASE B.REPAIRTYPE WHEN 0 THEN '自修' WHEN 1 THEN '送修' "
                 "WHEN 2 THEN '上门维修' WHEN 3 THEN '整机更换' END AS REPAIRTYPENAME, "
                 "V.NAME_ AS OTHERPARTNERNAME FROM BILL B JOIN BILLTYPE T ON T.ID_ = B.BILLTYPE_ID "
                 "LEFT JOIN EMPLOYEES O ON O.ID_ = B.OPERATOR_ID LEFT JOIN EMPLOYEES M ON M.ID_ = B.BILLMAKER_ID "
                 "LEFT JOIN EMPLOYEES A ON A.ID_ = B.AUDITOR_ID LEFT JOIN STOREHOUSE HS ON HS.ID_ = B.SRCSTOREHOUSE_ID "
                 "LEFT JOIN STOREHOUSE HD ON HD.ID_ = B.DESTSTOREHOUSE_ID LEFT JOIN SHOP SS ON SS.ID_ = B.SRCSHOP_ID "
                 "LEFT JOIN SHOP SD ON SD.ID_ = B.DESTSHOP_ID LEFT JOIN PARTNER P ON P.ID_ = B.PARTNER_ID "
                 "LEFT JOIN PARTNER V ON V.ID_ = B.VENDOR_ID "
                 "LEFT JOIN MATERIALFLOWCOMPANY MF ON MF.ID_ = B.MATERIALFLOWCOMPANY_ID "
                 "LEFT JOIN ACCOUNT AC ON AC.ID_ = B.ACCOUNT_ID LEFT JOIN BILL R ON R.ID_ = B.REFBILL_ID "
                 "WHERE B.ID_ = :ABILLID")
        .Param("ABILLID", DataType::Int64);
    // Like BILL_PRINT it declares no fields and takes the bill's id as a parameter. The storehouse
    // shown is the destination, or the source when the line has no destination. REPAIRTYPE and
    // PRIORITY values outside their lists give a null name. The serial numbers are fetched by a
    // procedure call for each line, and sorting by ID_ prints the lines in the order the
    // BILLDETAIL dataset returns them.
    s.AddDataset("BILLDETAIL_PRINT", StatementType::SQL,
                 "SELECT D.*, G.CODE_ AS GOODSCODE, G.BARCODE, G.NAME_ AS GOODSNAME, G.UNIT, G.SPECIAL, "
                 "G.P6 AS PROPERTYEX1, G.P7 AS PROPERTYEX2, G.P8 AS PROPERTYEX3, G.P9 AS PROPERTYEX4, "
                 "H.NAME_ AS STOREHOUSENAME, AC.NAME_ AS ACCOUNTNAME, P.NAME_ AS PARTNERNAME, "
                 "RM.NAME_ AS REPAIRMANNAME, RG.NAME_ AS REPLACEGOODSNAME, F.NAME_ AS FACTORYNAME, "
                 "D.MULTIUNITDESCRIPT AS RELATIONDESCRIPT, D.MULTIUNITQTY AS QTYDESCRIPT, "
                 "CASE D.REPAIRTYPE WHEN 0 THEN '自修' WHEN 1 THEN '送修' WHEN 2 THEN '上门维修' "
                 "WHEN 3 THEN '更换新商品' END AS REPAIRTYPENAME, CASE D.PRIORITY WHEN 0 THEN '一般' "
                 "WHEN 1 THEN '缓慢' WHEN 2 THEN '紧急' END AS PRIORITYNAME, "
                 "IIF(D.WARRANTTYPE = 0, '保内', '保外') AS WARRANTTYPENAME, "
                 "(SELECT ASEQLIST FROM P_GETBILLSEQCOE(D.BILL_ID, D.ID_, D.BILLTYPE_ID)) AS SEQLIST "
                 "FROM BILLDETAIL D LEFT JOIN GOODS G ON G.ID_ = D.GOODS_ID "
                 "LEFT JOIN STOREHOUSE H ON H.ID_ = COALESCE(D.DESTSTOREHOUSE_ID, D.SRCSTOREHOUSE_ID) "
                 "LEFT JOIN ACCOUNT AC ON AC.ID_ = D.ACCOUNT_ID LEFT JOIN PARTNER P ON P.ID_ = D.PARTNER_ID "
                 "LEFT JOIN EMPLOYEES RM ON RM.ID_ = D.REPAIRMAN_ID LEFT JOIN GOODS RG ON RG.ID_ = D.REPLACEGOODSID "
                 "LEFT JOIN FACTORY F ON F.ID_ = D.FACTORYID WHERE D.BILL_ID = :ABILLID ORDER BY D.ID_")
        .Param("ABILLID", DataType::Int64);

    // The date test is part of the statement, so whatever condition is put in the place,
    // protections past their STOPDATE stay out. The STOPDATE day itself still counts, and a row
    // with a null STOPDATE is never returned.
    Fields(s.AddDataset("PRICEPROTECT", StatementType::SQL,
                        "SELECT * FROM PRICEPROTECT WHERE CURRENT_DATE <= STOPDATE AND {Where}", "PRICEPROTECT"),
           "ID_ L, CD_ T, MD_ T, NAME_ S100, MAKERID L, BEGINDATE T, ENDDATE T, STOPDATE T, TYPE H, SHOPID L, "
           "REMARK S4000");
    // The two Fields calls work on the same definition: the inner one adds the table's own
    // columns, which can be saved, and the outer one the joined goods columns, which cannot. The
    // left join keeps a line whose goods row is gone, with empty goods columns. Because of D.*,
    // the detail table must not have a column with one of the joined names, or the derived table X
    // would hold that name twice.
    Fields(Fields(s.AddDataset("PRICEPROTECTDETAIL", StatementType::SQL,
                               "SELECT * FROM (SELECT D.*, G.NAME_ AS GOODSNAME, G.CODE_ AS GOODSCODE, G.BARCODE, "
                               "G.UNIT, G.SPECIAL FROM PRICEPROTECTDETAIL D LEFT JOIN GOODS G ON G.ID_ = D.GOODSID) X "
                               "WHERE {Where}",
                               "PRICEPROTECTDETAIL"),
                  "ID_ L, CD_ T, MD_ T, GOODSID L, PRICEPROTECTID L, PRICE C"),
           kGoodsColumns);
    // Built in the same two steps as PRICEPROTECTDETAIL, with the same limit on column names that
    // D.* brings.
    Fields(Fields(s.AddDataset("SPLITTEMPLETEDETAIL", StatementType::SQL,
                               "SELECT * FROM (SELECT D.*, G.NAME_ AS GOODSNAME, G.CODE_ AS GOODSCODE, G.BARCODE, "
                               "G.UNIT, G.SPECIAL FROM SPLITTEMPLETEDETAIL D LEFT JOIN GOODS G ON G.ID_ = D.GOODSID) X "
                               "WHERE {Where}",
                               "SPLITTEMPLETEDETAIL"),
                  "ID_ L, CD_ T, MD_ T, TEMPLETEID L, GOODSID L, QTY D, INOUT H, PRICE C, REMARK S255"),
           kGoodsColumns);
    // Account code and name come from an inner join, so an entry appears only if its account
    // exists. Sorting by ID_ keeps the entries in the order of their ids. No table is named for
    // saving.
    Fields(s.AddDataset("CREDENCE", StatementType::SQL,
                        "SELECT * FROM (SELECT C.ID_, C.BILL_ID, C.ACCOUNT_ID, A.CODE_ AS ACCOUNTCODE, "
                        "A.NAME_ AS ACCOUNTNAME, C.PARTNER_ID, C.DEBIT, C.CREDIT, C.REMARK FROM CREDENCE C "
                        "JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID) X WHERE {Where} ORDER BY ID_"),
           "ID_ L, BILL_ID L, ACCOUNT_ID L, ACCOUNTCODE S60, ACCOUNTNAME S100, PARTNER_ID L, DEBIT C, CREDIT C, "
           "REMARK S255");
    // Lists its columns instead of using SELECT *, so the SELECT and the field list below it have
    // to be changed together.
    Fields(s.AddDataset("PRINTSTYLES", StatementType::SQL,
                        "SELECT ID_, OWNER, NAME_, ISDEFAULT, STYLE FROM PRINTSTYLES WHERE {Where}", "PRINTSTYLES"),
           "ID_ L, OWNER L, NAME_ S100, ISDEFAULT H, STYLE B");
    // FILE_ is read with every row, along with FILESIZE. As with PRINTSTYLES, a new column has to
    // be added to both the SELECT and the field list.
    Fields(s.AddDataset("ATTACHMENT", StatementType::SQL,
                        "SELECT ID_, CD_, MD_, BILLID, FILETYPE, FILENAME, FILEOWNER, TOALL, FILESIZE, FILE_ "
                        "FROM ATTACHMENT WHERE {Where}",
                        "ATTACHMENT"),
           "ID_ L, CD_ T, MD_ T, BILLID L, FILETYPE I, FILENAME S255, FILEOWNER L, TOALL H, FILESIZE I, FILE_ B");

    // ---- procedure datasets
    ProcDataset(s, "P_NEGATIVESTOCKDETAIL").Param("ABILLID", DataType::Int64).Param("ISREDWORDING", DataType::SmallInt);
    ProcDataset(s, "P_BUILDUNITSRELATION_EX")
        .Param("ASESSIONID", DataType::Int64)
        .Param("AGOODSID", DataType::Int64)
        .Param("AQTY", DataType::Double);
    ProcDataset(s, "P_BILLDETAILFROMSTOCK")
        .Param("ASTOCKCHECKDATE", DataType::DateTime)
        .Param("ASTOREHOUSEID", DataType::Int64);
    ProcDataset(s, "P_GOODSREPAIRINFO").Param("AGOODSID", DataType::Int64).Param("ASEQUENCECODE", DataType::String, 100);
    ProcDataset(s, "P_GETMATERIALS").Param("AREPAIRINBILLDETAILID", DataType::Int64);
    // The red-word flag is declared before the bill's id here, the reverse of
    // P_NEGATIVESTOCKDETAIL, so the two parameter lists are not interchangeable by position.
    ProcDataset(s, "P_CHECKDOREPAIRBILL").Param("AISREDWORD", DataType::SmallInt).Param("ABILLID", DataType::Int64);
    ProcDataset(s, "P_WRITECOST")
        .Param("ABILLDETAILID", DataType::Int64)
        .Param("ABASEGOODSID", DataType::Int64)
        .Param("AQTY", DataType::Double)
        .Param("ASTOREHOUSEID", DataType::Int64)
        .Param("ACOSTECC", DataType::SmallInt)
        .Param("ABATCHID", DataType::Int64);
    ProcDataset(s, "P_CHECKSEQUENCECODE").Param("ADETAILID", DataType::Int64).Param("ABILLTYPECODE", DataType::String, 60);
    // Declared as a dataset, so its rows are read back, while its counterpart
    // P_BEFORE_SAVEINISTOCK is a command.
    ProcDataset(s, "P_AFTER_SAVEINISTOCK").Param("ASHOPID", DataType::Int64);
    ProcDataset(s, "P_REPAIR_BUILDREPAIROVERBILL")
        .Param("ANEWBILLID", DataType::Int64)
        .Param("AREPAIRINBILLDETAILID", DataType::Int64)
        .Param("AOPERATORID", DataType::Int64);

    // ---- commands: copies of bills
    const std::string billCols = ColumnList(kBill, {"ID_", "CD_", "MD_", "CODE_", "SPECIAL_ID", "AUDITOR_ID",
                                                    "BILLSTATUS", "AUDITTIME"});
    // Inserts one bill as a copy of BILL_ID. The seven columns named by hand get new values and
    // the rest pass through billCols, so both lists must keep the same order. SPECIAL_ID receives
    // the id of the source and so links the copy to it, and BILLSTATUS is set to 1. Code "A7"
    // becomes "A7-红冲", and a null code becomes just the suffix, since joining text to null would
    // give null. AUDITTIME is excluded from billCols but not named in the INSERT, so the copy does
    // not take over the source's time.
    s.AddCommand("cmdCopyBill", StatementType::SQL,
                 "INSERT INTO BILL (ID_, CD_, MD_, CODE_, SPECIAL_ID, AUDITOR_ID, BILLSTATUS, " + billCols +
                     ") SELECT :DESTBILL_ID, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, COALESCE(CODE_, '') || '-红冲', "
                     "ID_, :AUDITOR_ID, 1, " + billCols + " FROM BILL WHERE ID_ = :BILL_ID")
        .Param("DESTBILL_ID", DataType::Int64)
        .Param("BILL_ID", DataType::Int64)
        .Param("AUDITOR_ID", DataType::Int64);
    // The copies and the drafts take the source's rows in their order, sorted (ID_ + 0)
    // rather than found by walking the whole key of the table.
    const std::string lineCols = ColumnList(kBillDetail, {"ID_", "CD_", "MD_", "BILL_ID", "REFBILL_ID", "INOUT", "OLDID"});
    // Run this before cmdCopySequenceDetail, which finds the new lines through the OLDID written
    // here. The INOUT parameter is a factor: with -1 a line of INOUT 1 is copied as -1, and with 1
    // it keeps its direction. REFBILL_ID is replaced by the source bill's id. The new ids come
    // from the generator, and the BILLDETAIL dataset sorts by them, so the sort here decides the
    // line order of the copy.
    s.AddCommand("cmdCopyBillDetail", StatementType::SQL,
                 "INSERT INTO BILLDETAIL (ID_, CD_, MD_, BILL_ID, REFBILL_ID, INOUT, OLDID, " + lineCols +
                     ") SELECT GEN_ID(GEN_VELLIFORM_ID, 1), CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :DESTBILL_ID, "
                     ":SRCBILL_ID, INOUT * :INOUT, ID_, " + lineCols +
                     " FROM BILLDETAIL WHERE BILL_ID = :SRCBILL_ID ORDER BY ID_ + 0")
        .Param("SRCBILL_ID", DataType::Int64)
        .Param("DESTBILL_ID", DataType::Int64)
        .Param("INOUT", DataType::SmallInt);
    const std::string payCols = ColumnList(kBillPayment, {"ID_", "CD_", "MD_", "BILL_ID", "OLDID"});
    // The new row keeps the id of its source in OLDID, and the money is copied with its sign
    // unchanged.
    s.AddCommand("cmdCopyBillPayment", StatementType::SQL,
                 "INSERT INTO BILLPAYMENT (ID_, CD_, MD_, BILL_ID, OLDID, " + payCols +
                     ") SELECT GEN_ID(GEN_VELLIFORM_ID, 1), CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :DESTBILL_ID, ID_, " +
                     payCols + " FROM BILLPAYMENT WHERE BILL_ID = :SRCBILL_ID ORDER BY ID_ + 0")
        .Param("SRCBILL_ID", DataType::Int64)
        .Param("DESTBILL_ID", DataType::Int64);
    // The S. prefix is needed because the SELECT joins BILLDETAIL, which also has BATCH_ID, INOUT
    // and REMARK. An INSERT list cannot carry a prefix, so the same list is built again without
    // it; both calls must exclude the same names.
    const std::string seqCols =
        ColumnList(kSequenceDetail, {"ID_", "CD_", "MD_", "BILLID", "BILLDETAILID", "OLDID"}, "S.");
    s.AddCommand("cmdCopySequenceDetail", StatementType::SQL,
                 "INSERT INTO SEQUENCEDETAIL (ID_, CD_, MD_, BILLID, BILLDETAILID, OLDID, " +
                     ColumnList(kSequenceDetail, {"ID_", "CD_", "MD_", "BILLID", "BILLDETAILID", "OLDID"}) +
                     ") SELECT GEN_ID(GEN_VELLIFORM_ID, 1), CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :DESTBILL_ID, "
                     "D.ID_, S.ID_, " + seqCols +
                     " FROM SEQUENCEDETAIL S JOIN BILLDETAIL D ON D.OLDID = S.BILLDETAILID AND D.BILL_ID = :DESTBILL_ID "
                     "WHERE S.BILLID = :SRCBILL_ID ORDER BY S.ID_ + 0")
        .Param("SRCBILL_ID", DataType::Int64)
        .Param("DESTBILL_ID", DataType::Int64);
    // CODE_, AUDITOR_ID, AUDITTIME and SPECIAL_ID are excluded and not set by the command either,
    // so a draft does not inherit the source's code, auditing or link. The other exclusions are
    // columns that the INSERT names itself.
    const std::string draftCols =
        ColumnList(kBill, {"ID_", "CD_", "MD_", "CODE_", "BILLDATE", "BILLSTATUS", "BILLMAKER_ID", "AUDITOR_ID",
                           "AUDITTIME", "SPECIAL_ID", "FORCESTOPED", "REFCOMPLETED", "LEFTMONEY",
                           "LEFTMATERIALFLOWMONEY"});
    // A trade bill's open money carries the sign of its type's (negative for the returns).
    const std::string tradeSign = "COALESCE((SELECT IIF(T.OPENMONEY = 'TRADE', T.OPENSIGN, 1) FROM BILLTYPETRAIT T "
                                  "WHERE T.BILLTYPE_ID = BILL.BILLTYPE_ID), 1)";
    // The open amounts are worked out anew, as the source's may already be partly settled. With
    // total 100, 30 paid at once and 10 for the material flow, LEFTMONEY is 60 and
    // LEFTMATERIALFLOWMONEY 10, or -60 and -10 for a trade type whose OPENSIGN is -1. Nulls count
    // as 0, and a type without a trait row gets sign 1. The sign's subquery refers to
    // BILL.BILLTYPE_ID, so the outer table must stay without an alias.
    s.AddCommand("cmdCreateBillDraft", StatementType::SQL,
                 "INSERT INTO BILL (ID_, CD_, MD_, BILLDATE, BILLSTATUS, BILLMAKER_ID, FORCESTOPED, REFCOMPLETED, "
                 "LEFTMONEY, LEFTMATERIALFLOWMONEY, " + draftCols +
                     ") SELECT :DESTBILL_ID, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 0, "
                     ":BILLMAKER_ID, 0, 0, "
                     "(COALESCE(TOTALMONEY, 0) - COALESCE(CURMONEY, 0) - COALESCE(MATERIALFLOWMONEY, 0)) * " +
                     tradeSign + ", COALESCE(MATERIALFLOWMONEY, 0) * " + tradeSign + ", " + draftCols +
                     " FROM BILL WHERE ID_ = :SRCBILL_ID")
        .Param("DESTBILL_ID", DataType::Int64)
        .Param("SRCBILL_ID", DataType::Int64)
        .Param("BILLMAKER_ID", DataType::Int64);
    // The D. prefix keeps names such as BILLTYPE_ID and REMARK from clashing with the joined BILL.
    // The unprefixed list in the INSERT below must exclude exactly the same names, or values would
    // land in the wrong columns.
    const std::string draftLineCols =
        ColumnList(kBillDetail, {"ID_", "CD_", "MD_", "BILL_ID", "OLDID", "QTY2", "HELPQTY2", "QTY3", "HELPQTY3",
                                 "COSTPRICE3"}, "D.");
    // An order line with QTY 10, QTY2 4 and QTY3 6 becomes a draft line with QTY2 0 and QTY3 10,
    // and the HELPQTY columns follow the same rule. If ORDERBILL is 0 or null, or the type has no
    // trait row, the test is not true and the stored values are kept. Unlike cmdCopyBillDetail,
    // this leaves INOUT and REFBILL_ID as they are on the source line.
    s.AddCommand("cmdCreateBillDetailDraft", StatementType::SQL,
                 "INSERT INTO BILLDETAIL (ID_, CD_, MD_, BILL_ID, OLDID, QTY2, HELPQTY2, QTY3, HELPQTY3, COSTPRICE3, " +
                     ColumnList(kBillDetail, {"ID_", "CD_", "MD_", "BILL_ID", "OLDID", "QTY2", "HELPQTY2", "QTY3",
                                              "HELPQTY3", "COSTPRICE3"}) +
                     ") SELECT GEN_ID(GEN_VELLIFORM_ID, 1), CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :DESTBILL_ID, D.ID_, "
                     // an order's copy starts with nothing taken over
                     "IIF(T.ORDERBILL = 1, 0, D.QTY2), IIF(T.ORDERBILL = 1, 0, D.HELPQTY2), "
                     "IIF(T.ORDERBILL = 1, D.QTY, D.QTY3), IIF(T.ORDERBILL = 1, D.HELPQTY, D.HELPQTY3), "
                     // listed: the consignment price changes keep their old price there, named by no trait
                     "IIF(B.BILLTYPE_ID IN (1685, 1689), D.COSTPRICE3, 0), " + draftLineCols +
                     " FROM BILLDETAIL D JOIN BILL B ON B.ID_ = D.BILL_ID LEFT JOIN BILLTYPETRAIT T ON T.BILLTYPE_ID = "
                     "B.BILLTYPE_ID WHERE D.BILL_ID = :SRCBILL_ID ORDER BY D.ID_ + 0")
        .Param("SRCBILL_ID", DataType::Int64)
        .Param("DESTBILL_ID", DataType::Int64);
    // Both the shop and the id have to match, so a type that belongs to another shop, or has a
    // null SHOP_ID, is left alone without an error. The time is taken from the database, not from
    // the caller.
    s.AddCommand("cmdSetBillTypeCurNumber", StatementType::SQL,
                 "UPDATE BILLTYPE SET CURNUMBER = :CURNUMBER, LASTGETNUMBERDATETIME = current_timestamp "
                 "WHERE SHOP_ID = :SHOPID AND ID_ = :ID")
        .Param("CURNUMBER", DataType::Integer)
        .Param("SHOPID", DataType::Int64)
        .Param("ID", DataType::Int64);

    // ---- procedure commands
    auto proc = [&](const std::string& name) -> data::CommandDef& {
        // The lambda names its return type as a reference on purpose: with plain auto it would
        // return a copy, and parameters chained onto that copy would never reach the schema.
        return s.AddCommand(name, StatementType::StoredProcedure, name);
    };
    // Keeps the parameters of the two audit procedures the same; they differ only in the ERRORTEXT
    // output, which is added last. A parameter added here applies to both.
    auto audit = [&](const std::string& name, bool errorText) {
        auto& c = proc(name)
                      .Param("ABILLID", DataType::Int64)
                      .Param("ISREDWORD", DataType::SmallInt)
                      .Param("BILLCODE", DataType::String, 60)
                      .Param("AUDITOR_ID", DataType::Int64)
                      .Param("IGNOROVERCREDIT", DataType::SmallInt);
        if (errorText) c.Param("ERRORTEXT", DataType::String, 200, PD::Output);
    };
    audit("P_AUDITBILL", false);
    audit("P_AUDITBILL_EX", true);
    proc("P_BUILDBILLFROMORDERBILL")
        .Param("ADESTBILLID", DataType::Int64)
        .Param("ASRCBILLID", DataType::Int64)
        .Param("ADESTBILLTYPEID", DataType::Int64)
        .Param("ABILLCODE", DataType::String, 60)
        .Param("AISMERGE", DataType::SmallInt)
        .Param("ABILLMAKERID", DataType::Int64)
        .Param("AISREFBILL", DataType::SmallInt);
    // The checked code comes back in an output parameter of the same width as ACODE, so the caller
    // has to read VALIDATEDCODE after the run.
    proc("P_VALIDATEBILLCODE")
        .Param("ABILLID", DataType::Int64)
        .Param("ACODE", DataType::String, 60)
        .Param("VALIDATEDCODE", DataType::String, 60, PD::Output);
    proc("P_BEFORE_SAVEINISTOCK").Param("ASHOPID", DataType::Int64);
    proc("P_DEALWITHVIPSCORE")
        .Param("CARDID", DataType::Int64)
        .Param("BILLID", DataType::Int64)
        .Param("DELTASCORE", DataType::Double)
        .Param("OPERATORID", DataType::Int64)
        .Param("TOTALMONEY", DataType::Currency)
        .Param("PROCESSDESCRIPT", DataType::String, 400);
    // Registered directly because proc uses one name for both the command and the procedure, and
    // here they differ: P_DELETE_BILL runs P_BATCH_DELETEBILLS.
    s.AddCommand("P_DELETE_BILL", StatementType::StoredProcedure, "P_BATCH_DELETEBILLS").Param("ABILLID", DataType::Int64);
    // Returns its result through output parameters, not rows. The 0 for the number and the date
    // only fills the size argument, so that the direction can follow it.
    proc("P_GETBILLCODEINFO")
        .Param("ABILLID", DataType::Int64)
        .Param("ABILLCODENUMBER", DataType::Integer, 0, PD::Output)
        .Param("APREFIX", DataType::String, 60, PD::Output)
        .Param("ADELIMITER1", DataType::String, 8, PD::Output)
        .Param("ADELIMITER2", DataType::String, 8, PD::Output)
        .Param("ADATAFORMAT", DataType::String, 100, PD::Output)
        .Param("ANUMBERFORMAT", DataType::String, 60, PD::Output)
        .Param("ABILLDATE", DataType::DateTime, 0, PD::Output);
    // The bills to merge are passed as one string, so its size of 32000 characters limits how many
    // ids fit into a single call.
    proc("P_MERGESTOCKCHECKBILL")
        .Param("ABILLIDLISTSTR", DataType::String, 32000)
        .Param("ASTOCKCHECKDATE", DataType::DateTime)
        .Param("ADESTBILLID", DataType::Int64)
        .Param("AUSERID", DataType::Int64);
    // Takes the same three parameters as P_REPAIR_BUILDREPAIROVERBILL, but is run as a command and
    // not read as a dataset.
    proc("P_REPAIR_BUILDDOREPAIRBILL")
        .Param("ANEWBILLID", DataType::Int64)
        .Param("AREPAIRINBILLDETAILID", DataType::Int64)
        .Param("AOPERATORID", DataType::Int64);
    proc("P_BUILCOMMONFEEBILL")
        .Param("NEWBILLID", DataType::Int64)
        .Param("SRCBILLID", DataType::Int64)
        .Param("MAKERID", DataType::Int64)
        .Param("SHOPID", DataType::Int64);
}

}  // namespace

// Callers share one read-only schema that lives until the program ends, so they can keep the
// reference.
const data::Schema& BillServiceSchema() {
    // A local static is built on the first call, and the language makes threads that arrive
    // meanwhile wait for it. If Build throws, for example on a malformed column list, nothing is
    // kept and the next call tries again.
    static const std::unique_ptr<data::Schema> schema = [] {
        auto s = std::make_unique<data::Schema>();
        Build(*s);
        return s;
    }();
    return *schema;
}

}  // namespace qx
