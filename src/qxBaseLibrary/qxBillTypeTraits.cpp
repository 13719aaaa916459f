#include "qxBillTypeTraits.h"

#include <cctype>

namespace qx::billtypes {

namespace {

bool SameCode(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// The rows of BILLTYPETRAIT (db/schema/90_seed_billtypetraits.sql), in its columns' order.
const std::vector<TqxBillTypeTraits>& All() {
    static const std::vector<TqxBillTypeTraits> rows = {
        {41, "PURCHASE", "PURCHASE", 1, 1, false, "MONEY", true, false, false, true, true, false, false, 1, false, false},
        {106, "PURCHASEORDER", "NONE", 1, 0, false, "", false, false, false, true, true, false, false, 1, true, false},
        {107, "PURCHASERETURN", "PURCHASE", -1, -1, false, "MONEY", true, false, false, true, true, false, false, 1, false, false},
        {108, "SALEORDER", "NONE", 1, 0, false, "", false, false, false, true, true, false, false, -1, true, false},
        {109, "SALE", "SALE", 1, -1, false, "OUTCOST", true, false, false, true, true, false, true, -1, false, false},
        {110, "SALERETURN", "SALE", -1, 1, false, "OUTCOST", true, false, true, true, true, true, false, -1, false, false},
        {116, "PAYINCREASE", "ADJUST", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {118, "COMMONFEE", "EXPENSE", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {120, "RECIEVEINCREASE", "ADJUST", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {131, "OTHERINCOME", "INCOME", -1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1601, "CASHFEE", "EXPENSE", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1602, "EQUIPMENTBUY", "EXPENSE", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1603, "EQUIPMENTSALE", "INCOME", -1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1604, "EQUIPMENTDEPRECIATION", "ADJUST", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1605, "SHIFTMONEY", "MONEY", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1606, "ACCOUNTCREDENCE", "CREDENCE", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1607, "PAY", "MONEY", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1608, "RECEIVE", "MONEY", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1609, "SHAREFEEINCREASE", "EXPENSE", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1610, "SHAREFEEDECREASE", "ADJUST", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1611, "RECIEVEDECREASE", "ADJUST", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1612, "PAYDECREASE", "ADJUST", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1613, "INCREASEMONEY", "MONEY", 1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1614, "DECREASEMONEY", "MONEY", -1, 0, false, "", false, false, false, true, true, false, false, 0, false, false},
        {1615, "PURCHASEPRICE", "NONE", 1, 0, false, "", false, false, false, true, true, false, false, 0, true, false},
        {1616, "SALEPRICE", "NONE", 1, 0, false, "", false, false, false, true, true, false, false, 0, true, false},
        {1617, "INIGOODSSTOCK", "STOCK", 1, 0, false, "", true, false, false, true, true, false, false, 0, false, true},
        {1618, "INIANGENCYIN", "NONE", 1, 0, false, "", true, false, false, true, true, false, false, 0, false, true},
        {1619, "INIANGENCYOUT", "NONE", 1, 0, false, "", true, false, false, true, true, false, false, 0, false, true},
        {1620, "COSTCHANGE", "STOCK", 1, 0, false, "", true, false, false, true, false, true, false, 0, false, false},
        {1621, "OVERFLOW", "STOCK", 1, 1, false, "STOCKPRICE", true, true, true, true, true, true, false, 0, false, false},
        {1622, "LOSS", "STOCK", 1, -1, false, "LINEPRICE", true, false, false, true, true, false, false, 0, false, false},
        {1623, "STOCKCHECK", "STOCK", 1, 0, false, "", true, false, false, true, true, true, false, 0, false, false},
        {1624, "MOVEGOODS", "STOCK", 1, -1, true, "", true, false, false, true, true, true, false, 0, false, false},
        {1625, "SPLIT", "STOCK", 1, 2, true, "", true, false, false, true, true, false, false, 0, false, false},
        {1626, "SENDIN", "STOCK", 1, 1, false, "LINEPRICE", true, true, false, true, true, false, false, 0, false, false},
        {1627, "SENDOUT", "STOCK", 1, -1, false, "LINEPRICE", true, false, false, true, true, false, false, 0, false, false},
        {1628, "ANGENCYIN", "STOCK", 1, 1, false, "LINEPRICE", true, true, false, true, true, false, false, 1, false, false},
        {1629, "ANGENCYINRETURN", "STOCK", 1, -1, false, "CONSIGNED", true, false, false, true, true, false, false, 1, false, false},
        {1630, "ANGENCYOUT", "STOCK", 1, -1, false, "LINEPRICE", true, false, false, true, true, false, false, -1, false, false},
        {1631, "ANGENCYOUTRETURN", "STOCK", 1, 1, false, "CONSIGNED", true, false, true, true, true, false, false, -1, false, false},
        {1632, "REPAIRCONVERT", "REPAIR", 1, 0, true, "", true, false, false, true, true, false, false, 0, false, false},
        {1633, "REPAIRLOSS", "STOCK", 1, 0, false, "LINEPRICE", true, false, false, true, true, false, false, 0, false, false},
        {1634, "REPAIROVERFLOW", "STOCK", 1, 0, false, "STOCKPRICE", true, true, false, true, true, false, false, 0, false, false},
        {1635, "SEQUENCECHANGE", "STOCK", 1, 0, false, "", true, false, false, true, true, false, false, 0, false, false},
        {1670, "RETAIL", "RETAIL", 1, -1, false, "OUTCOST", true, false, false, true, true, false, true, 0, false, false},
        {1671, "RETAILRETURN", "RETAIL", -1, 1, false, "OUTCOST", true, false, true, true, true, false, false, 0, false, false},
        {1672, "SALEANDRETURN", "SALE", 1, 2, false, "OUTCOST", true, false, true, true, true, true, true, -1, false, false},
        {1674, "MATERIALFLOWRECEIVE", "MONEY", 1, 0, false, "", true, false, false, true, true, false, false, 0, false, false},
        {1675, "MATERIALFLOWPAY", "MONEY", 1, 0, false, "", true, false, false, true, true, false, false, 0, false, false},
        {1676, "REPAIRIN", "REPAIR", 1, 0, false, "", true, false, true, true, true, true, false, 0, false, false},
        {1677, "DOREPAIR", "REPAIR", 1, 0, false, "", true, false, false, true, true, false, false, 0, false, false},
        {1678, "REPAIROVER", "REPAIR", 1, 0, false, "", true, false, false, true, true, false, false, 0, false, false},
        {1684, "ANGENCYINCONFIRM", "PURCHASE", 1, 1, false, "", true, false, false, false, false, false, false, 0, false, false},
        {1685, "ANGENCYINCHANGEPRICE", "NONE", 1, 0, false, "", true, false, false, false, true, false, false, 0, false, false},
        {1688, "ANGENCYOUTCONFIRM", "SALE", 1, -1, false, "", true, false, false, true, false, false, true, 0, false, false},
        {1689, "ANGENCYOUTCHANGEPRICE", "NONE", 1, 0, false, "", true, false, false, false, true, false, false, 0, false, false},
        {1692, "PURCHASEPRICEPROTECT", "ADJUST", 1, 0, false, "", true, false, false, false, true, false, false, 0, false, false},
        {1693, "SALEPRICEPROTECT", "ADJUST", 1, 0, false, "", true, false, false, false, true, false, false, 0, false, false},
    };
    return rows;
}

const TqxBillTypeTraits& Of(std::string_view code) {
    static const TqxBillTypeTraits none;
    for (const auto& t : All())
        if (SameCode(t.code, code)) return t;
    return none;
}

const TqxBillTypeTraits& OfId(int64_t typeId) {
    static const TqxBillTypeTraits none;
    for (const auto& t : All())
        if (t.typeId == typeId) return t;
    return none;
}

}  // namespace qx::billtypes
