// Pieces that several service schemas share: field lists (in the compact form of
// qxSchemaFields.h), SQL texts, and the declaration of datasets and commands.
#pragma once
#include <memory>
#include <string>

#include "qxSchema.h"
#include "qxSchemaFields.h"

namespace qx::schema {

inline data::DatasetDef& SqlDataset(data::Schema& s, const std::string& name, const std::string& sql,
                                    const std::string& fields, const std::string& target = {}) {
    auto& d = s.AddDataset(name, data::StatementType::SQL, sql, target);
    DeclareFields(d, fields);
    return d;
}

inline data::DatasetDef& TableDataset(data::Schema& s, const std::string& name, const std::string& table,
                                      const std::string& fields) {
    auto& d = s.AddDataset(name, data::StatementType::Table, "", table);
    DeclareFields(d, fields);
    return d;
}

// A selectable procedure of that name; its parameters are declared by the caller.
inline data::DatasetDef& ProcedureDataset(data::Schema& s, const std::string& name, const std::string& fields) {
    auto& d = s.AddDataset(name, data::StatementType::StoredProcedure, name);
    DeclareFields(d, fields);
    return d;
}

// A schema built once by the function.
inline std::unique_ptr<const data::Schema> MakeSchema(void (*build)(data::Schema&)) {
    auto s = std::make_unique<data::Schema>();
    build(*s);
    return s;
}

// The command that writes an account's initial amounts or a movement.
inline void DeclareWriteAccounts(data::Schema& s) {
    using data::DataType;
    s.AddCommand("P_WRITEACCOUNTS", data::StatementType::StoredProcedure, "P_WRITEACCOUNTS")
        .Param("ACCOUNTCODE", DataType::String, 60)
        .Param("SHOPID", DataType::Int64)
        .Param("INIDEBIT", DataType::Currency)
        .Param("INICREDIT", DataType::Currency)
        .Param("DEBIT", DataType::Currency)
        .Param("CREDIT", DataType::Currency)
        .Param("INIFLAG", DataType::SmallInt)
        .Param("INIDEBITDELTA", DataType::Currency)
        .Param("INICREDITDELTA", DataType::Currency)
        .Param("PARENTFLAG", DataType::SmallInt);
}

inline const std::string kStamp = "ID_ L, CD_ D, MD_ D, ";
inline const std::string kNamed = "NAME_ S100, PY_ S100, CODE_ S60, ";
inline const std::string kProps =
    ", P0 S200, P1 S200, P2 S200, P3 S200, P4 S200, P5 S200, P6 S200, P7 S200, P8 S200, P9 S200";

// A GOODS row.
inline const std::string kGoods = kStamp + kNamed +
    "BARCODE S60, SPECIAL S100, GOODSCLASS_ID L, COSTECC N, RECENTPRICE C, UNIT S20, BASEGOODSID L, RATE F, "
    "STOPED N, SEQUENCEMANAGE N, VIPSCORERATE F, POSINDEX F, GUARANTEEDAYS I, WARNDAYS I, WARRANTY I, HELPUNIT S20, "
    "HELPRATE F, PRODUCTAREA S100, BRAND S100, FACTORYID L, REMARK S4000" + kProps;

// The state and type texts of a commission plan B.
inline const std::string kPlanState =
    "CASE WHEN CURRENT_DATE > CAST(B.ENDDATE AS DATE) THEN '已过期' WHEN CURRENT_DATE < CAST(B.BEGINDATE AS DATE) "
    "THEN '未开始' ELSE '有效' END";
inline const std::string kPlanType =
    "CASE B.TYPE WHEN 0 THEN '商品销售数量提成' WHEN 1 THEN '商品销售金额提成' WHEN 2 THEN '职员销售金额提成' "
    "WHEN 3 THEN '职员回款金额提成' END";

// An ACCOUNT row without its stamps, as columns and as fields. The chart with
// live figures is V_ACCOUNTBALANCE (same columns): the stored figures of
// ACCOUNT follow the vouchers only when P_ACCOUNT_RECALC runs.
inline const std::string kAccountCols =
    "NAME_, PY_, CODE_, SHOP_ID, PARENT_ID, INIDEBIT, INICREDIT, INIREMAIN, DEBIT, CREDIT, TOTALSUM, TOTALREMAIN, "
    "DIRECTION, ISSYSACCOUNT";
inline const std::string kAccount = kStamp + kNamed +
    "SHOP_ID L, PARENT_ID L, INIDEBIT C, INICREDIT C, INIREMAIN C, DEBIT C, CREDIT C, TOTALSUM C, TOTALREMAIN C, "
    "DIRECTION N, ISSYSACCOUNT N";
inline const std::string kAccountLive = "V_ACCOUNTBALANCE";

// The stamps, names and own columns of a commission plan A joined to its plan B
// and maker E, for the plan lists of goods and employees.
inline std::string PlanListColumns(const std::string& ownerColumn) {
    return "A.ID_, A.CD_, A.MD_, A." + ownerColumn + ", A.PLANID, B.NAME_, E.NAME_ AS MAKERNAME, B.BEGINDATE, "
           "B.ENDDATE, B.TYPE, B.SHOPID, B.REMARK, " + kPlanState + " AS STATENAME, " + kPlanType + " AS TYPENAME";
}
inline std::string PlanListFields(const std::string& ownerColumn) {
    return "ID_ L, CD_ D, MD_ D, " + ownerColumn + " L, PLANID L, NAME_ S100 ro, MAKERNAME S100 ro, BEGINDATE D ro, "
           "ENDDATE D ro, TYPE N ro, SHOPID L ro, REMARK S4000 ro, STATENAME S20 ro, TYPENAME S40 ro";
}

}  // namespace qx::schema
