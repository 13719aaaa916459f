// The catalogue of named queries: the small SELECTs the client modules run
// through GetDataSet, kept on the server. A call names a query and gives its
// values; the values are bound, never spliced into the statement.
#include <cctype>
#include <memory>

#include "qxFormat.h"
#include "qxSchemaFields.h"
#include "qxSystemService_Impl.h"
#include "qxText.h"

namespace qx {

namespace {

using data::DataType;
using data::StatementType;

// Build declares every query once, as a dataset with its result fields and bound parameters, in a
// schema that is made on first use and then shared. ParseNamedQuery turns a call's text into a
// definition and its values: Split cuts the text into tokens without knowing the catalogue, the
// name is looked up, the tokens are counted against the positional parameters, and Bind converts
// each one to its parameter's type. The values come back in the order P1, P2 and so on, while
// USERID and SHOPID are left for the service to set. No statement is run here.
const std::string kAttachmentCols =
    "ID_ L, CD_ D, MD_ D, BILLID L, FILENAME S255, FILETYPE I, FILESIZE I, FILEOWNER L, TOALL N";

// A query with parameters P1, P2 ... in the order the text gives them.
data::DatasetDef& Query(data::Schema& s, const std::string& name, const std::string& sql, const std::string& fields,
                        std::initializer_list<DataType> params) {
    auto& d = s.AddDataset(name, StatementType::SQL, sql);
    DeclareFields(d, fields);
    size_t i = 0;
    // The counter is raised before the name is made, so the first type listed becomes P1. A text
    // parameter gets the size 8000, which ParseNamedQuery and Bind use as its limit; the other
    // types get 0, and their branches in Bind do not look at it.
    for (DataType t : params) d.Param(NamedQueryParam(++i), t, t == DataType::String ? 8000 : 0);
    // Returning the definition lets an entry add a parameter that the service fills. It is added
    // after the loop, which keeps the positional ones at the front, where ParseNamedQuery finds
    // them by token index.
    return d;
}

// The column and the width become part of the statement, so they must be constants of this file;
// only the keys come from the caller. The width serves both the splitting procedure and the result
// field: CODE_ with 60 gives "CODE_ S60".
void GoodsByKey(data::Schema& s, const std::string& name, const std::string& column, int width) {
    const std::string field = column + " S" + std::to_string(width);
    // The keys come as one text "~k1~k2~...~", split by a procedure and each key
    // looked up by the column's index; a key longer than the column is cut to one
    // character more, so it matches nothing.
    Query(s, name,
          "SELECT DISTINCT G.ID_, G." + column + " FROM P_SPLITKEYTEXT(:P1, " + std::to_string(width) +
              ") K JOIN GOODS G ON G." + column + " = K.KEY_ WHERE G.ID_ = G.BASEGOODSID ORDER BY G.ID_",
          "ID_ L, " + field, {DataType::String});
}

// The types listed with an entry decide how many values a call must give and how they are written.
// A new :P marker in a statement therefore needs its type at the same place in the list, and every
// caller must then send one more value.
void Build(data::Schema& s) {
    Query(s, "SerialsOfBatch",
          "SELECT 0 AS SELECTED, SEQUENCECODE, REMARK, BATCH_ID FROM SEQUENCESTOCK WHERE GOODSID = :P1 "
          "AND STOREHOUSEID = :P2 AND BATCH_ID = :P3 ORDER BY SEQUENCECODE",
          "SELECTED N, SEQUENCECODE S100, REMARK S255, BATCH_ID L", {DataType::Int64, DataType::Int64, DataType::Int64});
    Query(s, "SerialsOfLine",
          "SELECT ID_, CD_, MD_, BILLID, BILLDETAILID, GOODSID, STOREHOUSEID, BATCH_ID, SEQUENCECODE, "
          "OLDSEQUENCECODE, INOUT, OLDID, REMARK, ISNEW FROM SEQUENCEDETAIL WHERE BILLDETAILID = :P1 ORDER BY ID_",
          "ID_ L, CD_ D, MD_ D, BILLID L, BILLDETAILID L, GOODSID L, STOREHOUSEID L, BATCH_ID L, SEQUENCECODE S100, "
          "OLDSEQUENCECODE S100, INOUT N, OLDID L, REMARK S255, ISNEW N",
          {DataType::Int64});
    // The fourth value is a date and must be quoted: SequenceSelector(12, 3, NULL, '2024-05-01').
    Query(s, "SequenceSelector", "SELECT SEQUENCECODE, REMARK FROM P_SEQUENCESELECTOR(:P1, :P2, :P3, :P4)",
          "SEQUENCECODE S100, REMARK S255", {DataType::Int64, DataType::Int64, DataType::Int64, DataType::DateTime});
    // The caller's own attachments and those shown to all; the user is the session's.
    Query(s, "BillAttachments",
          "SELECT ID_, CD_, MD_, BILLID, FILENAME, FILETYPE, FILESIZE, FILEOWNER, TOALL FROM ATTACHMENT "
          "WHERE BILLID = :P1 AND (TOALL = 1 OR FILEOWNER = :USERID) ORDER BY ID_",
          kAttachmentCols, {DataType::Int64})
        .Param("USERID", DataType::Int64);
    // FIRST 1 ends the search at the first match, so the answer is one row or none. The row's
    // presence is the answer; its value is always 1.
    Query(s, "BillHasAttachment", "SELECT FIRST 1 1 AS FOUND FROM ATTACHMENT WHERE BILLID = :P1", "FOUND I",
          {DataType::Int64});
    Query(s, "BillExists", "SELECT FIRST 1 1 AS FOUND FROM BILL WHERE ID_ = :P1", "FOUND I", {DataType::Int64});
    GoodsByKey(s, "GoodsByName", "NAME_", 100);
    GoodsByKey(s, "GoodsByCode", "CODE_", 60);
    GoodsByKey(s, "GoodsByBarCode", "BARCODE", 60);
    // The seven columns of the print history window with the row's own.
    Query(s, "PrintHistory",
          "SELECT L.ID_, L.PRINTTIME, L.OPERATOR_ID, O.NAME_ AS OPERATORNAME, L.CLIENTADDRESS AS IP, "
          "L.PRINTERNAME, L.ACTIONNAME, L.BILL_ID, B.CODE_ AS BILLCODE, CASE B.BILLSTATUS WHEN 0 THEN '未审核' "
          "WHEN 1 THEN '已审核' WHEN 2 THEN '已红冲' WHEN 3 THEN '已废弃' ELSE '' END AS BILLSTATUS, "
          "BO.NAME_ AS BILLOPERATORNAME FROM PRINTLOG L LEFT JOIN EMPLOYEES O ON O.ID_ = L.OPERATOR_ID "
          "LEFT JOIN BILL B ON B.ID_ = L.BILL_ID LEFT JOIN EMPLOYEES BO ON BO.ID_ = B.OPERATOR_ID "
          "WHERE L.BILL_ID = :P1 ORDER BY L.PRINTTIME, L.ID_",
          "ID_ L, PRINTTIME D, OPERATOR_ID L, OPERATORNAME S100, IP S100, PRINTERNAME S255, ACTIONNAME S100, "
          "BILL_ID L, BILLCODE S60, BILLSTATUS S20, BILLOPERATORNAME S100",
          {DataType::Int64});
    // With SELECT * the procedure decides the columns, so this field list must be kept in step
    // with its output.
    Query(s, "BusinessPerDay", "SELECT * FROM P_REPORT_BUSINESSPERDAY(:P1, :P2, :P3, :P4)",
          "BILLDATE D, SALEMONEY C, RETAILMONEY C, PURCHASEMONEY C, RECEIVEMONEY C, PAYMONEY C, PROFIT C, FEEOUTCOME C",
          {DataType::Int64, DataType::Int64, DataType::DateTime, DataType::DateTime});
    Query(s, "SerialsByCode", "SELECT * FROM P_GETSEQLIST_BYCODE(:P1, :P2)",
          "SELECTED N, STOREHOUSENAME S100, SEQUENCECODE S100, GOODSNAME S100, GOODSID L, BATCHID L, BATCHCODE S60, "
          "AREA S100, MADEDATE D, STOCKQTY F, COSTPRICE C, REMARK S255",
          {DataType::String, DataType::Int64});
    Query(s, "PartnerById",
          "SELECT ID_, CD_, MD_, NAME_, PY_, CODE_, ARE_ID, PARTNERCLASS_ID, PARTNERTYPE, LINKMAN, ADDRESS, "
          "TELEPHONE1, TELEPHONE2, MOBILPHONE, EMAIL, ZIP, BANKCODE, TAXCODE, STOPED, REMARK FROM PARTNER "
          "WHERE ID_ = :P1",
          "ID_ L, CD_ D, MD_ D, NAME_ S100, PY_ S100, CODE_ S60, ARE_ID L, PARTNERCLASS_ID L, PARTNERTYPE N, "
          "LINKMAN S100, ADDRESS S255, TELEPHONE1 S60, TELEPHONE2 S60, MOBILPHONE S60, EMAIL S100, ZIP S20, "
          "BANKCODE S100, TAXCODE S100, STOPED N, REMARK S4000",
          {DataType::Int64});
    // The third value is text. It must stand in quotes even when it looks like a number, because
    // Bind refuses an unquoted one.
    Query(s, "RepairHistory", "SELECT * FROM P_REPORT_REPAIRHISTORY(:P1, :P2, :P3, :P4)",
          "REPAIRINDATE D, REPAIROVERDATE D, PARTNERNAME S100, GOODSCODE S60, GOODSNAME S100, BARCODE S60, "
          "SPECIAL S100, UNIT S20, SEQUENCECODE S100, WARRANTTYPE S10, REPAIRMAN S100, ERRORDESC S2000, "
          "REPAIRTYPE S20, FEE1 C, FEE2 C, TOTALMONEY C, REPAIRREMARK S4000",
          {DataType::Int64, DataType::Int64, DataType::String, DataType::Int64});
    Query(s, "RepairInGoodsInfo", "SELECT * FROM P_GETREPAIRINGOODSINFO(:P1)",
          "REFBILLCODE S60, REPAIRINBILLDETAILID L, GOODSID L, GOODSCODE S60, GOODSNAME S100, UNIT S20, "
          "SPECIAL S100, BUYDATE D, WARRANTY I, SEQUENCECODE S100, WARRANTTYPE N, REPAIRTYPE N, ERRORDESC S2000, "
          "SUGGEST S2000, INVOICE S100, TMPFEE C",
          {DataType::Int64});
    Query(s, "RepairManOfLine",
          "SELECT REPAIRMANID FROM REPAIRCONTROL WHERE REPAIRINDETIALID = :P1 AND CONTROLTYPE = 0", "REPAIRMANID L",
          {DataType::Int64});
    // Stock on hand of each base goods in one storehouse, or in all the session's shop's storehouses.
    Query(s, "GoodsStock",
          "SELECT GOODSID, SUM(QTY) AS QTY FROM STOCK WHERE STOREHOUSE_ID = :P1 GROUP BY GOODSID", "GOODSID L, QTY F",
          {DataType::Int64});
    // SHOPID is not positional, so the call is written GoodsStockAll() and a value between the
    // brackets is refused.
    Query(s, "GoodsStockAll",
          "SELECT S.GOODSID, SUM(S.QTY) AS QTY FROM STOCK S JOIN STOREHOUSE H ON H.ID_ = S.STOREHOUSE_ID "
          "WHERE H.SHOP_ID = :SHOPID GROUP BY S.GOODSID",
          "GOODSID L, QTY F", {})
        .Param("SHOPID", DataType::Int64);
    // Unlike SerialsOfBatch, this has no condition on the batch and lists the goods' serials of
    // all batches in the storehouse.
    Query(s, "SerialsInStock",
          "SELECT SEQUENCECODE, REMARK FROM SEQUENCESTOCK WHERE GOODSID = :P1 AND STOREHOUSEID = :P2 "
          "ORDER BY SEQUENCECODE",
          "SEQUENCECODE S100, REMARK S255", {DataType::Int64, DataType::Int64});
}

// One value of the text.
struct Token {
    // The kind tells how the value was written, not what the parameter wants: 12 is a Number, '12'
    // is a Text and does not fit an Int64 parameter.
    enum Kind { Number, Text, Null } kind;
    std::string text;
};

// Reads "Name(v1, v2, ...)"; false when the text has another form.
bool Split(const std::string& s, std::string& name, std::vector<Token>& values) {
    // One cursor runs through the whole text, and each step leaves it on the first unread
    // character. When the answer is false, name and values may be partly filled and must not be
    // used.
    size_t i = 0;
    auto blanks = [&] {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    };
    blanks();
    const size_t start = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    name = s.substr(start, i - start);
    if (name.empty()) return false;
    blanks();
    if (i >= s.size() || s[i] != '(') return false;
    ++i;
    blanks();
    // An empty list is settled here because each turn of the loop demands a value. Name( ) passes,
    // but Name(1,) fails: the word after the comma is empty and holds no digit.
    if (i < s.size() && s[i] == ')') {
        ++i;
    } else {
        for (;;) {
            blanks();
            if (i >= s.size()) return false;
            if (s[i] == '\'') {
                std::string t;
                // Inside quotes, commas, brackets and blanks belong to the text. A text that is
                // never closed is refused.
                for (++i;; ++i) {
                    if (i >= s.size()) return false;
                    if (s[i] == '\'') {
                        // Two quotes in a row stand for one and do not end the text: 'O''Neil'
                        // gives O'Neil.
                        if (i + 1 < s.size() && s[i + 1] == '\'') {
                            t += '\'';
                            ++i;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    t += s[i];
                }
                values.push_back({Token::Text, t});
            } else {
                const size_t b = i;
                while (i < s.size() && s[i] != ',' && s[i] != ')' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
                const std::string word = s.substr(b, i - b);
                // Only the bare word means null; 'NULL' in quotes was taken above as ordinary
                // text.
                if (text::SameText(word, "NULL")) {
                    values.push_back({Token::Null, {}});
                } else {
                    // The minus is skipped only when something follows it, so a lone "-" fails in
                    // the loop. -12.50 and .5 pass; +5, 1e3 and 1.2.3 are refused.
                    size_t k = word.size() > 1 && word[0] == '-' ? 1 : 0;
                    bool digits = false, point = false;
                    for (; k < word.size(); ++k) {
                        if (std::isdigit(static_cast<unsigned char>(word[k]))) digits = true;
                        else if (word[k] == '.' && !point) point = true;
                        else return false;
                    }
                    // Catches what the loop lets through without a digit: an empty word, "." and
                    // "-.".
                    if (!digits) return false;
                    values.push_back({Token::Number, word});
                }
            }
            blanks();
            if (i >= s.size()) return false;
            if (s[i] == ',') {
                ++i;
                continue;
            }
            if (s[i] != ')') return false;
            ++i;
            break;
        }
    }
    blanks();
    // Only blanks may follow the closing bracket: "BillExists(5) x" is refused.
    return i == s.size();
}

// The token as the parameter's value; false when it does not fit.
bool Bind(const data::ParamDef& p, const Token& t, Variant& out) {
    // Null fits a parameter of any type. In a plain comparison it matches nothing, so
    // BillExists(NULL) finds no row.
    if (t.kind == Token::Null) {
        out = Variant::Null();
        return true;
    }
    switch (p.type) {
        case DataType::Int64:
        case DataType::Integer:
        case DataType::SmallInt: {
            // Nineteen characters are enough for the largest Int64, 9223372036854775807. The sign
            // counts too, so a negative number may have eighteen digits at most.
            if (t.kind != Token::Number || t.text.find('.') != std::string::npos || t.text.size() > 19) return false;
            try {
                out = Variant(StrToInt64(t.text));
            } catch (const std::exception&) {
                return false;
            }
            return true;
        }
        case DataType::Double:
        case DataType::Currency: {
            if (t.kind != Token::Number) return false;
            auto v = TryStrToFloat(t.text);
            if (!v) return false;
            out = Variant(*v);
            return true;
        }
        case DataType::DateTime: {
            // 'yyyy-mm-dd', optionally with the time of day.
            if (t.kind != Token::Text || t.text.size() < 10 || t.text[4] != '-' || t.text[7] != '-') return false;
            // The digits are tested first because stoi would also take a leading blank or sign, as
            // in '2024- 5-01'. The length test above makes all these positions exist.
            for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
                if (!std::isdigit(static_cast<unsigned char>(t.text[k]))) return false;
            try {
                int y = std::stoi(t.text.substr(0, 4)), m = std::stoi(t.text.substr(5, 2)),
                    d = std::stoi(t.text.substr(8, 2));
                TDateTime day = EncodeDate(y, m, d);
                std::string rest = text::Trim(t.text.substr(10));
                if (!rest.empty()) {
                    // The time is read behind a fixed day, which is then taken off again, so only
                    // the part of a day is added: '2024-05-01 12:00:00' becomes that day plus 0.5.
                    auto time = TryStrToDateTime("2000-01-01 " + rest);
                    if (!time) return false;
                    day = TDateTime(day.value + (time->value - EncodeDate(2000, 1, 1).value));
                }
                out = Variant(day);
            } catch (const std::exception&) {
                return false;
            }
            return true;
        }
        default:
            // ParseNamedQuery has already refused a text that is too long, so what normally fails
            // here is an unquoted number, as in GoodsByName(123).
            if (t.kind != Token::Text || text::GbkLength(t.text) > static_cast<size_t>(p.size)) return false;
            out = Variant(t.text);
            return true;
    }
}

}  // namespace

// Counts from 1: position 1 gives "P1", 12 gives "P12". The statements' markers and the test in
// ParseNamedQuery rely on this form.
std::string NamedQueryParam(size_t position) {
    std::string name(1, 'P');
    name += std::to_string(position);
    return name;
}

// The first call builds the schema, and the language makes other threads wait for it. It lives
// until the program ends, so the definitions pointed to by parsed queries stay valid. It must not
// be called while another file's globals are being initialised, as kAttachmentCols may not exist
// yet.
const data::Schema& NamedQuerySchema() {
    static const auto schema = [] {
        auto s = std::make_unique<data::Schema>();
        Build(*s);
        return s;
    }();
    return *schema;
}

TqxNamedQuery ParseNamedQuery(const std::string& text) {
    // A long text is named by its beginning.
    std::string shown = text;
    if (shown.size() > 120) {
        // The cut steps back over UTF-8 continuation bytes, so no character is split: a three-byte
        // one starting at byte 99 is left out whole.
        size_t cut = 100;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
        shown = shown.substr(0, cut) + "…";
    }
    const auto refuse = [&]() { return Exception("不支持的查询：" + shown); };
    std::string name;
    std::vector<Token> tokens;
    if (!Split(text, name, tokens)) throw refuse();
    TqxNamedQuery q;
    q.def = NamedQuerySchema().FindDataset(name);
    if (!q.def) throw refuse();
    // Positional parameters are P1, P2 ...; others are set by the service.
    size_t positional = 0;
    for (const auto& p : q.def->params)
        if (p.name.size() > 1 && p.name[0] == 'P' && std::isdigit(static_cast<unsigned char>(p.name[1]))) ++positional;
    // This must come before the loop, which uses the token's index to pick the parameter.
    // BillAttachments has P1 and USERID, so it takes exactly one value.
    if (tokens.size() != positional) throw refuse();
    for (size_t i = 0; i < tokens.size(); ++i) {
        const data::ParamDef& p = q.def->params[i];
        // Tested ahead of Bind so that the user reads which query and which limit it was; Bind's
        // plain false would give only the general refusal.
        if (p.type == DataType::String && tokens[i].kind == Token::Text &&
            text::GbkLength(tokens[i].text) > static_cast<size_t>(p.size))
            throw Exception("查询“" + name + "”的参数过长，最多" + std::to_string(p.size) + "个字符！");
        Variant v;
        if (!Bind(p, tokens[i], v)) throw refuse();
        q.values.push_back(std::move(v));
    }
    return q;
}

}  // namespace qx
