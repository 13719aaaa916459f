/*
 * Judges detail cells from plain values handed in, with no table or window involved.
 * DetailCellAccess takes the columns that have rules of their own first, by exact name, lets
 * IsBatchColumn pick out the batch cells, and leaves the remaining columns to their own setting.
 */
#include "qxBillDetailCells.h"

#include "qxFormat.h"

namespace qx {

bool IsBatchColumn(const std::string& AColumn) {
    for (const char* n : {"cvBillDetailBatchCode", "cvBillDetailArea", "cvBillDetailFactory", "cvBillDetailMadeDate"})
        if (AColumn == n) return true;
    return false;
}

bool IsGoodsEntryColumn(const std::string& AColumn) {
    return AColumn == "cvBillDetailGOODSCODE" || AColumn == "cvBillDetailBARCODE" || AColumn == "cvBillDetailGOODSNAME";
}

TqxCellAccess DetailCellAccess(const TqxDetailCellInput& c) {
    using A = TqxCellAccess;
    const std::string& n = c.Column;
    if (n == "cvBillDetailOverDate" || n == "cvBillDetailMultiunitDescript" || n == "cvBillDetailMultiUnitQty")
        return A::ReadOnly;
    if (n == "cvBillDetailBARCODE" || n == "cvBillDetailGOODSNAME") return c.CodeEditable ? A::Editable : A::Column;
    if (n == "cvBillDetailQTY" && c.SerialRow) return A::ReadOnly;
    // On a goods bill the unit is settled inside this block; on other bills it falls through and
    // behaves as its column does.
    if (n == "cvBillDetailUNIT" && c.GoodsBill) {
        if (c.LockUnit) return A::Off;
        return c.Writable && c.HasBaseGoods ? A::Editable : A::Column;
    }
    if (!IsBatchColumn(n)) return A::Column;
    if (!c.Batch.Focusable) return A::Off;
    return c.Batch.Editable && c.Writable ? A::Editable : A::ReadOnly;
}

bool TabStopsOn(const std::string& AColumn, bool AEditable, bool AClerkEntersCost) {
    if (AColumn == "cvBillDetailStockQty") return false;
    if (AColumn == "cvBillDetailCOSTPRICE" && !AClerkEntersCost) return false;
    return AEditable;
}

std::string OverDateText(const Variant& AMadeDate, int AGuaranteeDays) {
    if (AGuaranteeDays <= 0 || AMadeDate.IsEmptyOrNull()) return {};
    // The days are added to the date itself: made on 1 March with 30 days gives 31 March.
    return DateTimeToStr(AMadeDate.AsDateTime() + AGuaranteeDays);
}

}  // namespace qx
