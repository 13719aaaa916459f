/*
 * Holds the enumerations' names, ordinals, set bits and caption tables to lists written out by
 * hand, so that renaming, reordering or adding a value fails until the list agrees. The first test
 * drives one loop from a table in which a word's position is its expected ordinal. The later ones
 * start from the C++ constants themselves and check lookup by name, the bit layout of sets and the
 * arrays indexed by ordinal. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "qxConsts.h"
#include "qxMessageTypes.h"
#include "qxModuleTypes.h"
#include "qxTypes.h"

using namespace qx;

namespace {

// The type information is held through the common EnumTypeInfo, which lets enumerations of
// different C++ types share one array and one loop.
struct EnumCase {
    const EnumTypeInfo& info;
    const char* names;  // by ordinal from 0; "-" marks an ordinal without a value
};

// Splits on any run of whitespace. Adjacent literals in the table are joined by the language with
// nothing between them, so each continued line must end in a space: without it "mtSequence" and
// "mtMaterialFlow" would become one word and shift every later ordinal.
std::vector<std::string> Split(const char* s) {
    std::istringstream in(s);
    std::vector<std::string> r;
    for (std::string w; in >> w;) r.push_back(w);
    return r;
}

}  // namespace

TEST(Enumerations, EveryValueRoundTripsNameAndOrdinal) {
    const EnumCase cases[] = {
        {EnumInfo<TqxModuleType>(), "mtSystem mtBaseInfo mtBill mtQuery mtRetail mtSequence "
                                    "mtMaterialFlow mtPushMoney mtRepair"},
        {EnumInfo<TqxTreeType>(), "ttPartner ttGoods ttStoreHouse ttDepartment ttAccount"},
        {EnumInfo<TqxBillOpenMode>(), "bomOpen bomNew"},
        {EnumInfo<TqxBillStatus>(), "bsNormal bsAudited bsRedWord bsDiscarded bsHangup bsCanNotNew"},
        {EnumInfo<TqxGoodsSelectType>(), "gstAny gstCode gstBarCode gstName gstPy"},
        {EnumInfo<TqxGoodsLookupType>(), "gltName gltUnit gltCode gltBarcode gltSpecial "
                                         "gltExpProperty1 gltExpProperty2 gltExpProperty3 "
                                         "gltExpProperty4 gltHelpUnit glGuaranteeDays glOverDate"},
        {EnumInfo<TqxSelectType>(), "stGoods stUser stGoodsType stVendor stCustomer stStoreHouse "
                                    "stAccount stDepartment stPOS stShop stPartner stBillType "
                                    "stMaterialFlowCompany stFactory"},
        {EnumInfo<TqxBaseInfoType>(),
         "bitCompany bitDepartMent bitEmployee bitRole bitGoodsClass bitPartnerClass "
         "bitStoreHouseClass bitGoods bitPartner bitStoreHouse bitAccount bitPaymentType "
         "bitVIPCardClass bitVIPCard bitVIPScore bitShop bitBillType bitPos "
         "bitMaterialFlowCompany bitPushMoneyPlan bitBarCodeType bitRepairFaultClass "
         "bitRepairFault bitPriceProtect bitFactoryClass bitFactory bitNone"},
        {EnumInfo<TqxCondition>(), "pcEqual pcDifferent pcMajor pcLess pcMajorOrEqual "
                                   "pcLessOrEqual pcLike pcIn pcContaining pcIsNull pcIsNotNull "
                                   "pcBetween"},
        {EnumInfo<TqxBackupTimeType>(), "bttDay bttWeek bttMonth"},
        {EnumInfo<TqxQueryType>(), "qtSQL qtStoredProc"},
        {EnumInfo<TqxDialogType>(), "pdtHint pdtWarn pdtError pdtQuery pdtNormal"},
        {EnumInfo<TqxButtonType>(), "pbtOk pbtCancel pbtYes pbtNo pbtExit"},
        {EnumInfo<TqxDialogResult>(), "pdrOk pdrCancel pdrYes pdrNo pdrExit pdrNone"},
        {EnumInfo<TqxServerType>(), "stHTTP stTCP"},
        {EnumInfo<TqxRetailMode>(), "rmView rmEdit rmVIP"},
        {EnumInfo<TqxPromotionType>(), "ptSale ptRetail"},
        {EnumInfo<TqxCostECCType>(), "etFIFO etLIFO etAvg etManual"},
        {EnumInfo<TqxPermitType>(), "ptDo ptNew ptEdit ptDelete ptPrint ptPrintPreview ptAudit "
                                    "ptRed ptViewCost ptExport ptViewCredence ptExcel ptAttachment"},
        {EnumInfo<TqxActionType>(),
         "atSystem atIniAccount atBaseInfo atPurchaseBill atPurchaseReport atSaleBill "
         "atSaleReport atStockBill atStockReport atFinanceBill atFinanceReport atRetail "
         "atRetailReport atAngencyBill atAngencyReport atOtherReport atPriceManager atPushMoney "
         "atRepair atFood"},
        {EnumInfo<TqxFormType>(), "ftBill ftQuery ftDialog ftOther"},
        {EnumInfo<TqxSequenceSupportType>(), "stNone stInput stOutPut stDynamic"},
        {EnumInfo<TqxMessageType>(), "mtCustom mtSimple - mtBaseInfoChanged mtBillNotify "
                                     "mtPosChanged mtSysConfigChanged"},
        {EnumInfo<TqxBillNotifyType>(), "bntNewBill bntSaveBill bntPostBill bntBillFlow"},
        {EnumInfo<TqxBaseInfoChangeType>(), "bictNew bictUpdate bictDelete"},
        {EnumInfo<TqxPosChangeType>(), "pctEnter pctLeave"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.info.TypeName());
        auto names = Split(c.names);
        size_t present = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            int ordinal = static_cast<int>(i);
            // A gap must answer with an empty name, and it is skipped before present is raised.
            // TqxMessageType thus has seven words but six values, with ordinal 2 unused.
            if (names[i] == "-") {
                EXPECT_EQ(c.info.NameOf(ordinal), "");
                continue;
            }
            ++present;
            // Both directions are checked, so a name that maps to the wrong ordinal fails even if
            // the ordinal gives the right name.
            EXPECT_EQ(c.info.NameOf(ordinal), names[i]);
            EXPECT_EQ(c.info.OrdinalOf(names[i]), ordinal);
        }
        // The loop sees only the listed ordinals. The count and the highest ordinal catch a value
        // that was added to the enumeration but not to the table: for TqxMessageType they must be
        // 6 and 6.
        EXPECT_EQ(c.info.Values().size(), present);
        EXPECT_EQ(c.info.MaxOrdinal(), static_cast<int>(names.size()) - 1);
    }
}

TEST(Enumerations, ConstantsCarryTheirListedNames) {
// The # operator turns the constant's own spelling into the expected text, so the two cannot drift
// apart. This ties the names to the constants, where the table above ties them to plain numbers.
#define QX_EXPECT_NAME(v) EXPECT_EQ(EnumName(v), #v)
    QX_EXPECT_NAME(mtRepair);
    QX_EXPECT_NAME(bitDepartMent);
    QX_EXPECT_NAME(bitNone);
    QX_EXPECT_NAME(glGuaranteeDays);
    QX_EXPECT_NAME(glOverDate);
    QX_EXPECT_NAME(stFactory);
    QX_EXPECT_NAME(pcBetween);
    QX_EXPECT_NAME(pdrNone);
    QX_EXPECT_NAME(stTCP);
    QX_EXPECT_NAME(etManual);
    QX_EXPECT_NAME(ptAttachment);
    QX_EXPECT_NAME(ptRetail);
    QX_EXPECT_NAME(atAngencyBill);
    QX_EXPECT_NAME(atAngencyReport);
    QX_EXPECT_NAME(atFood);
    QX_EXPECT_NAME(stDynamic);
    QX_EXPECT_NAME(mtBaseInfoChanged);
    QX_EXPECT_NAME(mtSysConfigChanged);
    QX_EXPECT_NAME(bntBillFlow);
    QX_EXPECT_NAME(bictDelete);
    QX_EXPECT_NAME(pctLeave);
#undef QX_EXPECT_NAME
    // Three rather than two, because the gap at ordinal 2 still takes up a number.
    EXPECT_EQ(static_cast<int>(mtBaseInfoChanged), 3);
    EXPECT_EQ(static_cast<int>(bitNone), 26);
    // Lookup by name ignores case, and an unknown name gives nullopt rather than a default value.
    EXPECT_EQ(EnumValue<TqxBaseInfoType>("BITDEPARTMENT"), bitDepartMent);
    EXPECT_EQ(EnumValue<TqxMessageType>("mtNothing"), std::nullopt);
}

TEST(Enumerations, SetsKeepOrdinalNAsBitN) {
    TqxPermitTypeSet s{ptDo, ptAudit, ptAttachment};
    // Ordinals 0, 6 and 12 give 1 + 64 + 4096 = 4161. Reordering TqxPermitType would change the
    // meaning of any mask kept as a number.
    EXPECT_EQ(s.Bits(), (1u << 0) | (1u << 6) | (1u << 12));
    EXPECT_TRUE(s.Contains(ptAudit));
    EXPECT_FALSE(s.Contains(ptRed));
    // Moves from bit 6 to bit 7, so the round trip through FromBits runs on a different set from
    // the one constructed.
    s.Exclude(ptAudit).Include(ptRed);
    EXPECT_EQ(TqxPermitTypeSet::FromBits(s.Bits()), s);
    TqxMessageTypeSet m{mtBaseInfoChanged};
    // The bit follows the ordinal and not the position among existing values: ordinal 3 gives 1 <<
    // 3 = 8, even though it is the third value.
    EXPECT_EQ(m.Bits(), 8u);
    // Taking away atSystem, bit 0, leaves only atFood at ordinal 19.
    EXPECT_EQ((TqxActionTypeSet{atFood, atSystem} - TqxActionTypeSet{atSystem}).Bits(), 1u << 19);
}

TEST(Enumerations, CaptionTablesFollowOrdinals) {
    // The arrays are indexed directly by the enumerator, so their entries must stay in ordinal
    // order. Samples at the end of each table would show a shift caused by an entry inserted or
    // removed earlier.
    EXPECT_STREQ(PERMIT_GROUP[atFood], "食品监管");
    EXPECT_STREQ(PERMIT_GROUP[atSystem], "系统功能");
    EXPECT_STREQ(PERMIT_GROUP[atAngencyReport], "代销报表");
    EXPECT_STREQ(TqxPermitTypeCaption[ptDelete], "作废");
    EXPECT_STREQ(TqxPermitTypeCaption[ptAttachment], "上传附件");
    // Comparing with the number of values works because neither enumeration has a gap, which makes
    // the count one more than the highest ordinal. A new value therefore needs its caption in the
    // same change.
    EXPECT_EQ(PERMIT_GROUP.size(), EnumInfo<TqxActionType>().Values().size());
    EXPECT_EQ(TqxPermitTypeCaption.size(), EnumInfo<TqxPermitType>().Values().size());
}
