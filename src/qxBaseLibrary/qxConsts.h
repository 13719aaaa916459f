// Permissions, action groups, window kinds and serial-number handling, with the
// caption tables of permission groups and permissions. In 64-bit permission
// flags the permission with ordinal n is bit n. Read-only; thread-safe.
#pragma once
#include <array>
#include <cstdint>

#include "qxSet.h"
#include "qxTypes.h"  // TqxServerType (stHTTP, stTCP) is declared there once

namespace qx {

enum TqxPermitType : uint8_t {
    ptDo, ptNew, ptEdit, ptDelete, ptPrint, ptPrintPreview, ptAudit, ptRed, ptViewCost, ptExport,
    ptViewCredence, ptExcel, ptAttachment
};
QX_ENUM_INFO(TqxPermitType, {0, "ptDo"}, {1, "ptNew"}, {2, "ptEdit"}, {3, "ptDelete"},
             {4, "ptPrint"}, {5, "ptPrintPreview"}, {6, "ptAudit"}, {7, "ptRed"},
             {8, "ptViewCost"}, {9, "ptExport"}, {10, "ptViewCredence"}, {11, "ptExcel"},
             {12, "ptAttachment"})
using TqxPermitTypeSet = TSet<TqxPermitType>;

enum TqxActionType : uint8_t {
    atSystem, atIniAccount, atBaseInfo, atPurchaseBill, atPurchaseReport, atSaleBill, atSaleReport,
    atStockBill, atStockReport, atFinanceBill, atFinanceReport, atRetail, atRetailReport,
    atAngencyBill, atAngencyReport, atOtherReport, atPriceManager, atPushMoney, atRepair, atFood
};
QX_ENUM_INFO(TqxActionType, {0, "atSystem"}, {1, "atIniAccount"}, {2, "atBaseInfo"},
             {3, "atPurchaseBill"}, {4, "atPurchaseReport"}, {5, "atSaleBill"},
             {6, "atSaleReport"}, {7, "atStockBill"}, {8, "atStockReport"},
             {9, "atFinanceBill"}, {10, "atFinanceReport"}, {11, "atRetail"},
             {12, "atRetailReport"}, {13, "atAngencyBill"}, {14, "atAngencyReport"},
             {15, "atOtherReport"}, {16, "atPriceManager"}, {17, "atPushMoney"},
             {18, "atRepair"}, {19, "atFood"})
using TqxActionTypeSet = TSet<TqxActionType>;

enum TqxFormType : uint8_t { ftBill, ftQuery, ftDialog, ftOther };
QX_ENUM_INFO(TqxFormType, {0, "ftBill"}, {1, "ftQuery"}, {2, "ftDialog"}, {3, "ftOther"})

enum TqxSequenceSupportType : uint8_t { stNone, stInput, stOutPut, stDynamic };
QX_ENUM_INFO(TqxSequenceSupportType, {0, "stNone"}, {1, "stInput"}, {2, "stOutPut"},
             {3, "stDynamic"})

// Caption of each permission group, by TqxActionType ordinal.
inline constexpr std::array<const char*, 20> PERMIT_GROUP = {
    "系统功能", "期初建账", "基本信息", "采购单据", "采购报表", "销售单据", "销售报表",
    "库存单据", "库存报表", "财务单据", "财务报表", "零售管理", "零售报表", "代销业务",
    "代销报表", "其它报表", "价格管理", "提成管理", "维修业务", "食品监管"};

// Caption of each permission, by TqxPermitType ordinal.
inline constexpr std::array<const char*, 13> TqxPermitTypeCaption = {
    "使用", "新建", "修改", "作废", "打印", "打印预览", "审核", "红冲", "查看成本", "导出",
    "查看凭证", "生成电子表格", "上传附件"};

}  // namespace qx
