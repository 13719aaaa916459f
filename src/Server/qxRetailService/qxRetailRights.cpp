// The retail service's rights: the declaration of its operations and the
// checks of a sale at the cash desk (return, giveup, storehouse and shop).
#include "qxFormat.h"
#include "qxRetailService_Impl.h"
#include "qxText.h"

namespace qx {

namespace {

constexpr int64_t kRetailReturnType = 1671;

// Gives Null both for a field the delta does not carry and for a deleted row. CheckRetailSave
// reads the result with a default of 0, so an absent type, amount, shop or storehouse counts as 0
// there.
Variant ValueOf(const data::Delta& d, const data::DeltaChange& c, std::string_view field) {
    const int i = d.IndexOf(field);
    if (i < 0 || c.kind == data::ChangeKind::Delete) return Variant::Null();
    return c.newValues[static_cast<size_t>(i)];
}

}  // namespace

// SaveRetailBill calls this before it takes its lock or writes anything. An administrator passes
// at once. Others need the right to make a retail bill and, when the same call also posts, the
// right to audit as well. After that the rows themselves are examined.
void TqxRetailService::CheckRetailSave(const std::vector<data::Delta>& deltas, bool post) {
    if (Rights().IsAdmin()) return;
    const int64_t action = ActionIdOfBillType("RETAIL");
    RequirePermit(action, ptNew);
    if (post) RequirePermit(action, ptAudit);
    const TqxServerRights& r = Rights();
    for (const auto& d : deltas) {
        const bool head = text::SameText(d.name, "BILL");
        if (!head && !text::SameText(d.name, "BILLDETAIL")) continue;
        for (const auto& c : d.changes) {
            if (c.kind == data::ChangeKind::Delete) continue;
            for (const char* f : {"SRCSTOREHOUSE_ID", "DESTSTOREHOUSE_ID"})
                RequireStoreHouse(ValueOf(d, c, f).AsInt64Def(0));
            // Shops, bill type and giveup are read from the head only; a line is checked for its
            // storehouses alone.
            if (!head) continue;
            for (const char* f : {"SRCSHOP_ID", "DESTSHOP_ID"}) RequireShop(ValueOf(d, c, f).AsInt64Def(0));
            if (ValueOf(d, c, "BILLTYPE_ID").AsInt64Def(0) == kRetailReturnType)
                RequireRight(kRightRetailReturn, "您无权使用零售退货功能！");
            const double giveup = ValueOf(d, c, "GIVEUPMONEY").AsDoubleDef(0);
            if (giveup > 0) {
                RequireRight(kRightRetailGiveup);
                // A maximum of 0 or less sets no limit. With a maximum of 10, a giveup of 10.00
                // passes and 10.01 is refused; the 1e-9 keeps the rounding of a double from
                // refusing an amount equal to the limit.
                const double max = r.Number(kRightMaxRetailGiveup);
                if (max > 0 && giveup > max + 1e-9)
                    Refuse("没有权限执行此操作：折让金额超过了您的零售最高折让金额（" + FloatToStr(max) + "）！");
            }
        }
    }
}

void DeclareRetailServiceRights() {
    const int64_t retail = ActionIdOfBillType("RETAIL");
    // The names are the same as those in TqxRetailService::Operations(), so a new operation has to
    // be added in both places. SaveRetailBill has no single permit here because its rights depend
    // on the rows sent, which CheckRetailSave reads.
    DeclareOperationRights(
        "qxRetailService",
        {{"NewRetailBill", NeedsPermit(retail, ptNew)},
         {"SaveRetailBill", ByArguments("零售单：新建，过账时“审核”；仓库和门店在本人的列表中；零售退货要“允许零售退货”；"
                                        "折让要“允许零售折让”，不超过“零售最高折让金额”（大于 0 时）")},
         {"GetVIPPrice", Everyone()},
         {"GetRetailBillPrint", Everyone()},
         {"PostRetailBill", NeedsPermit(retail, ptAudit)},
         {"GetRetailBill", Everyone()},
         {"GetRetailGoods", Everyone()},
         {"GetRetailBillCode", NeedsPermit(retail, ptNew)},
         {"GetBillGoodsForSelect", Everyone()},
         {"GetOnlinePosList", Everyone()},
         {"RegisterPos", NeedsPermit(retail, ptDo)},
         {"UnregisterPos", Everyone()},
         {"IsPosRegistered", Everyone()},
         {"GetBillToPickup", Everyone("只有本人的挂单")},
         {"ClearHangUpBill", NeedsPermit(retail, ptDo)},
         {"GetRetailPriceInfo", Everyone()},
         {"GetPrevBillId", Everyone()},
         {"GetNextBillId", Everyone()},
         {"IsVIPUsed", Everyone()},
         {"GetVipDataByCode", Everyone()}});
}

}  // namespace qx
