// Enumerations shared by every deliverable. Value names are written exactly as
// they travel as text (irregular ones included: bitDepartMent, glGuaranteeDays);
// ordinals are the numbers stored and sent. Read-only tables; thread-safe.
#pragma once
#include <cstdint>
#include <vector>

#include "qxTypeInfo.h"

namespace qx {

using TqxAppType = uint8_t;     // application type (brand), 1..4
using TqxSeriesType = uint8_t;  // industry series, 1..6

// These enums are unscoped, so each value name lands directly in namespace qx. A new name must
// therefore differ from those of the other enums too, which is what the short prefixes help with.
enum TqxTreeType : uint8_t { ttPartner, ttGoods, ttStoreHouse, ttDepartment, ttAccount };
// The pairs are typed by hand and must repeat the ordinals of the enum. Because those numbers are
// stored and sent, a new value belongs at the end, with its own entry here; inserting it earlier
// would renumber the values after it and give existing data another meaning.
QX_ENUM_INFO(TqxTreeType, {0, "ttPartner"}, {1, "ttGoods"}, {2, "ttStoreHouse"}, {3, "ttDepartment"},
             {4, "ttAccount"})

enum TqxBillOpenMode : uint8_t { bomOpen, bomNew };
QX_ENUM_INFO(TqxBillOpenMode, {0, "bomOpen"}, {1, "bomNew"})

enum TqxBillStatus : uint8_t { bsNormal, bsAudited, bsRedWord, bsDiscarded, bsHangup, bsCanNotNew };
// bsNormal is 0, so a zero-initialised status reads as normal rather than as unset.
QX_ENUM_INFO(TqxBillStatus, {0, "bsNormal"}, {1, "bsAudited"}, {2, "bsRedWord"}, {3, "bsDiscarded"},
             {4, "bsHangup"}, {5, "bsCanNotNew"})

enum TqxGoodsSelectType : uint8_t { gstAny, gstCode, gstBarCode, gstName, gstPy };
QX_ENUM_INFO(TqxGoodsSelectType, {0, "gstAny"}, {1, "gstCode"}, {2, "gstBarCode"}, {3, "gstName"},
             {4, "gstPy"})

enum TqxGoodsLookupType : uint8_t {
    // The last two values, 10 and 11, begin with gl instead of glt. The table below spells them
    // the same way, and that spelling is the text that travels, so correcting it would break the
    // match with names already written.
    gltName, gltUnit, gltCode, gltBarcode, gltSpecial, gltExpProperty1, gltExpProperty2,
    gltExpProperty3, gltExpProperty4, gltHelpUnit, glGuaranteeDays, glOverDate
};
QX_ENUM_INFO(TqxGoodsLookupType, {0, "gltName"}, {1, "gltUnit"}, {2, "gltCode"}, {3, "gltBarcode"},
             {4, "gltSpecial"}, {5, "gltExpProperty1"}, {6, "gltExpProperty2"},
             {7, "gltExpProperty3"}, {8, "gltExpProperty4"}, {9, "gltHelpUnit"},
             {10, "glGuaranteeDays"}, {11, "glOverDate"})

enum TqxSelectType : uint8_t {
    // The prefix st is shared with TqxServerType further down: stGoods and stHTTP are both 0,
    // stUser and stTCP both 1. Unscoped values turn into integers without a cast, so a bare number
    // does not tell which of the two enums it came from.
    stGoods, stUser, stGoodsType, stVendor, stCustomer, stStoreHouse, stAccount, stDepartment,
    stPOS, stShop, stPartner, stBillType, stMaterialFlowCompany, stFactory
};
QX_ENUM_INFO(TqxSelectType, {0, "stGoods"}, {1, "stUser"}, {2, "stGoodsType"}, {3, "stVendor"},
             {4, "stCustomer"}, {5, "stStoreHouse"}, {6, "stAccount"}, {7, "stDepartment"},
             {8, "stPOS"}, {9, "stShop"}, {10, "stPartner"}, {11, "stBillType"},
             {12, "stMaterialFlowCompany"}, {13, "stFactory"})

enum TqxBaseInfoType : uint8_t {
    // Zero is bitCompany, while bitNone is 26. A variable meant to hold no kind must be set to
    // bitNone explicitly, as zeroing it selects bitCompany. A kind added before bitNone would move
    // that marker to 27 and change what a stored 26 means.
    bitCompany, bitDepartMent, bitEmployee, bitRole, bitGoodsClass, bitPartnerClass,
    bitStoreHouseClass, bitGoods, bitPartner, bitStoreHouse, bitAccount, bitPaymentType,
    bitVIPCardClass, bitVIPCard, bitVIPScore, bitShop, bitBillType, bitPos,
    bitMaterialFlowCompany, bitPushMoneyPlan, bitBarCodeType, bitRepairFaultClass, bitRepairFault,
    bitPriceProtect, bitFactoryClass, bitFactory, bitNone
};
QX_ENUM_INFO(TqxBaseInfoType, {0, "bitCompany"}, {1, "bitDepartMent"}, {2, "bitEmployee"},
             {3, "bitRole"}, {4, "bitGoodsClass"}, {5, "bitPartnerClass"},
             {6, "bitStoreHouseClass"}, {7, "bitGoods"}, {8, "bitPartner"}, {9, "bitStoreHouse"},
             {10, "bitAccount"}, {11, "bitPaymentType"}, {12, "bitVIPCardClass"},
             {13, "bitVIPCard"}, {14, "bitVIPScore"}, {15, "bitShop"}, {16, "bitBillType"},
             {17, "bitPos"}, {18, "bitMaterialFlowCompany"}, {19, "bitPushMoneyPlan"},
             {20, "bitBarCodeType"}, {21, "bitRepairFaultClass"}, {22, "bitRepairFault"},
             {23, "bitPriceProtect"}, {24, "bitFactoryClass"}, {25, "bitFactory"},
             {26, "bitNone"})

enum TqxCondition : uint8_t {
    pcEqual, pcDifferent, pcMajor, pcLess, pcMajorOrEqual, pcLessOrEqual, pcLike, pcIn,
    pcContaining, pcIsNull, pcIsNotNull, pcBetween
};
QX_ENUM_INFO(TqxCondition, {0, "pcEqual"}, {1, "pcDifferent"}, {2, "pcMajor"}, {3, "pcLess"},
             {4, "pcMajorOrEqual"}, {5, "pcLessOrEqual"}, {6, "pcLike"}, {7, "pcIn"},
             {8, "pcContaining"}, {9, "pcIsNull"}, {10, "pcIsNotNull"}, {11, "pcBetween"})

enum TqxBackupTimeType : uint8_t { bttDay, bttWeek, bttMonth };
QX_ENUM_INFO(TqxBackupTimeType, {0, "bttDay"}, {1, "bttWeek"}, {2, "bttMonth"})

enum TqxQueryType : uint8_t { qtSQL, qtStoredProc };
QX_ENUM_INFO(TqxQueryType, {0, "qtSQL"}, {1, "qtStoredProc"})

using TqxIdListType = std::vector<int64_t>;

// pdtNormal is 4, not 0; a zeroed variable means pdtHint.
enum TqxDialogType : uint8_t { pdtHint, pdtWarn, pdtError, pdtQuery, pdtNormal };
QX_ENUM_INFO(TqxDialogType, {0, "pdtHint"}, {1, "pdtWarn"}, {2, "pdtError"}, {3, "pdtQuery"},
             {4, "pdtNormal"})

enum TqxButtonType : uint8_t { pbtOk, pbtCancel, pbtYes, pbtNo, pbtExit };
// The five ordinals run parallel to the first five of TqxDialogResult, so pbtYes and pdrYes are
// both 2. Keep the two enums in step when adding a button.
QX_ENUM_INFO(TqxButtonType, {0, "pbtOk"}, {1, "pbtCancel"}, {2, "pbtYes"}, {3, "pbtNo"},
             {4, "pbtExit"})
using TqxButtonTypeArray = std::vector<TqxButtonType>;

// pdrNone, 5, has no counterpart among the buttons. Because 0 is pdrOk, a result that has not been
// decided yet must start as pdrNone and not as zero.
enum TqxDialogResult : uint8_t { pdrOk, pdrCancel, pdrYes, pdrNo, pdrExit, pdrNone };
QX_ENUM_INFO(TqxDialogResult, {0, "pdrOk"}, {1, "pdrCancel"}, {2, "pdrYes"}, {3, "pdrNo"},
             {4, "pdrExit"}, {5, "pdrNone"})

// The transport of a server connection; qxConsts.h names this same type.
enum TqxServerType : uint8_t { stHTTP, stTCP };
QX_ENUM_INFO(TqxServerType, {0, "stHTTP"}, {1, "stTCP"})

enum TqxRetailMode : uint8_t { rmView, rmEdit, rmVIP };
QX_ENUM_INFO(TqxRetailMode, {0, "rmView"}, {1, "rmEdit"}, {2, "rmVIP"})

enum TqxPromotionType : uint8_t { ptSale, ptRetail };
QX_ENUM_INFO(TqxPromotionType, {0, "ptSale"}, {1, "ptRetail"})

enum TqxCostECCType : uint8_t { etFIFO, etLIFO, etAvg, etManual };
QX_ENUM_INFO(TqxCostECCType, {0, "etFIFO"}, {1, "etLIFO"}, {2, "etAvg"}, {3, "etManual"})

}  // namespace qx
