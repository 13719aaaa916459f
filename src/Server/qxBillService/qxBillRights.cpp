// The bill service's rights: the declaration of its operations and the checks
// that depend on the bill (its type's action, its maker, its storehouses and
// shops, the prices and discounts of its lines).
#include <cmath>
#include <cstdio>

#include "qxBillService_Impl.h"
#include "qxDateTime.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxText.h"

namespace qx {

namespace {

// The trade bills and orders of a side, as the price rights know them: the
// goods sold or bought at a price its clerk types.
bool IsTradeOfSide(const billtypes::TqxBillTypeTraits& t, int side) {
    // Side 1 is buying and -1 selling. An order passes on its price side alone, while other bills
    // must also belong to the side's report group.
    return t.priceSide == side && (t.orderBill || t.reportGroup == (side == 1 ? "PURCHASE" : "SALE"));
}
// Goods going out at a sale's price, every line (a sale, a sale order): the minimum
// discount and price hold.
bool IsSaleType(const billtypes::TqxBillTypeTraits& t) {
    // Orders pass whatever their line direction. Other bills need every line going out, which
    // leaves out returns and exchanges whose lines each have their own direction.
    return IsTradeOfSide(t, -1) && (t.orderBill || t.lineDirection == -1);
}

// The field's new value when the change sets it (inserts) or changes it (updates).
bool NewValue(const data::Delta& d, const data::DeltaChange& c, std::string_view field, Variant& out) {
    // Deletes and untouched fields of an update give false, as does a field the delta does not
    // carry.
    const int i = d.IndexOf(field);
    if (i < 0 || c.kind == data::ChangeKind::Delete) return false;
    if (c.kind == data::ChangeKind::Update && !c.Changed(static_cast<size_t>(i))) return false;
    // `out` is written before the null test, so it may have changed even when the answer is false;
    // callers should use it only after true. A field emptied to null counts as having no new
    // value.
    out = c.newValues[static_cast<size_t>(i)];
    return !out.IsEmptyOrNull();
}

// Two decimals, so 12.5 reads "12.50" in the messages.
std::string Money(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

// The left join lets a bill count as found even when its type row is absent. `found` stays false
// when there is no such bill, and the callers use that to tell a new bill from a stored one.
TqxBillService::BillOwner TqxBillService::ReadBillOwner(int64_t billId) {
    fb::Statement st(GetConnection().Transaction(),
                     "SELECT B.BILLTYPE_ID, T.CODE_, B.BILLMAKER_ID FROM BILL B "
                     "LEFT JOIN BILLTYPE T ON T.ID_ = B.BILLTYPE_ID WHERE B.ID_ = :ID");
    st.Set("ID", Variant(billId));
    st.Execute();
    BillOwner o;
    if (st.Fetch()) {
        o.found = true;
        o.typeId = st.GetInt64(0);
        o.typeCode = st.GetString(1);
        // A null maker becomes -1, so it is not mistaken for a user with id 0.
        o.makerId = st.IsNull(2) ? -1 : st.GetInt64(2);
    }
    st.Close();
    return o;
}

// An unknown type id gives an empty code.
std::string TqxBillService::TypeCodeOfTypeId(int64_t typeId) {
    return fb::QueryValue(GetConnection().Transaction(), "SELECT CODE_ FROM BILLTYPE WHERE ID_ = " + std::to_string(typeId))
        .AsStringDef("");
}

void TqxBillService::RequireBillPermit(const std::string& typeCode, TqxPermitType kind) {
    // A negative action means the code is not among the fixed types, and only then is the trait
    // table asked.
    int64_t action = ActionIdOfBillType(typeCode);
    // A type added to this account set alone is guarded by the function its traits name.
    if (action < 0 && !typeCode.empty()) {
        fb::Statement st(GetConnection().Transaction(), "SELECT RIGHTID FROM BILLTYPETRAIT WHERE CODE_ = :C");
        // The code is raised to upper case first, because the comparison in the query is made on
        // the stored CODE_ as it is.
        st.Set("C", Variant(text::UpperAscii(typeCode)));
        st.Execute();
        // Only a positive RIGHTID replaces the action; otherwise the negative one goes on to
        // RequirePermit.
        if (st.Fetch() && st.GetInt64(0) > 0) action = st.GetInt64(0);
    }
    RequirePermit(action, kind);
}

void TqxBillService::RequireBillOfOthers(const BillOwner& owner, bool modify) {
    // Administrators, the bill's own maker and an id with no bill behind it pass without a right
    // being asked.
    if (!owner.found || Rights().IsAdmin() || owner.makerId == SessionObject->UserId) return;
    // This asks for the right to modify alone, so a caller that also needs the bill to be visible
    // calls twice, as RequireChangeBill does.
    if (modify) RequireRight(kRightModifyOtherBill);
    else if (!Rights().Can(kRightViewOtherBill)) Refuse("您无权查看其它人的单据！");
}

void TqxBillService::RequireReadBill(int64_t billId) {
    if (Rights().IsAdmin()) return;
    const BillOwner o = ReadBillOwner(billId);
    if (!o.found) return;
    RequireBillOfOthers(o, false);
    // Asked even of the bill's own maker, since the check above lets makers through.
    if (o.typeId == 1671) RequireRight(kRightRetailReturn, "您无权使用零售退货功能！");
}

// The type's permit comes first, then the rights over other people's bills. An id that finds no
// bill passes, as it has neither type nor maker to check.
void TqxBillService::RequireChangeBill(int64_t billId, TqxPermitType kind) {
    if (Rights().IsAdmin()) return;
    const BillOwner o = ReadBillOwner(billId);
    if (!o.found) return;
    RequireBillPermit(o.typeCode, kind);
    RequireBillOfOthers(o, false);  // a bill one may not see is not changed either
    RequireBillOfOthers(o, true);
}

// Goes over the deltas twice. The first pass settles the type the bill will have once saved,
// because the permits and price rules depend on it; the second checks each changed field under
// that type. The first rule that fails raises, and administrators skip everything.
void TqxBillService::CheckBillSave(int64_t billId, const std::vector<data::Delta>& deltas) {
    if (Rights().IsAdmin()) return;
    const TqxServerRights& r = Rights();
    const BillOwner owner = ReadBillOwner(billId);
    int64_t typeId = owner.typeId;
    std::string typeCode = owner.typeCode;
    for (const auto& d : deltas)
        if (text::SameText(d.name, "Bill"))
            for (const auto& c : d.changes) {
                Variant v;
                // The head's change may bring the type of a new bill or move a stored one to
                // another type; without it the stored type stands.
                if (NewValue(d, c, "BILLTYPE_ID", v) && v.AsInt64Def(0) != typeId) {
                    typeId = v.AsInt64Def(0);
                    typeCode = TypeCodeOfTypeId(typeId);
                }
            }
    const billtypes::TqxBillTypeTraits traits = TraitsOfType(GetConnection().Transaction(), typeCode);
    // Whether the bill is new is decided by the database, not by the kind of change in the delta.
    // Moving a stored bill from one type to another needs the edit permit on both.
    if (owner.found) {
        RequireBillPermit(typeCode, ptEdit);
        RequireBillOfOthers(owner, true);
        if (owner.typeId != typeId) RequireBillPermit(owner.typeCode, ptEdit);
    } else {
        RequireBillPermit(typeCode, ptNew);
    }
    // the cash desk's return: the fixed type whose right the retail functions name
    if (typeId == 1671) RequireRight(kRightRetailReturn, "您无权使用零售退货功能！");

    const double minDisc = r.Number(kRightMinSaleDiscRate);
    const bool belowMin = r.Can(kRightBelowMinSalePrice);
    const bool salePrice = r.Can(kRightModifySalePrice);
    const bool purchasePrice = r.Can(kRightModifyPurchasePrice);
    // The whole part of the value is the day, so a bill dated today at any hour passes and only an
    // earlier day needs the right.
    const double today = std::floor(Now().value);
    for (const auto& d : deltas) {
        const bool head = text::SameText(d.name, "Bill");
        const bool line = text::SameText(d.name, "BillDetail");
        if (!head && !line) continue;
        for (const auto& c : d.changes) {
            // Both head and lines can name storehouses, so these are checked before the two part
            // ways.
            Variant v;
            for (const char* f : {"SRCSTOREHOUSE_ID", "DESTSTOREHOUSE_ID"})
                if (NewValue(d, c, f, v)) RequireStoreHouse(v.AsInt64Def(0));
            if (head) {
                for (const char* f : {"SRCSHOP_ID", "DESTSHOP_ID"})
                    if (NewValue(d, c, f, v)) RequireShop(v.AsInt64Def(0));
                if (NewValue(d, c, "BILLDATE", v) && std::floor(v.AsDateTime().value) < today)
                    RequireRight(kRightResupplyBill);
                // For a user limited to their own partners, a partner that is not found or has no
                // maker reads as -1 and is refused.
                if (r.Can(kRightOnlyMyPartner) && NewValue(d, c, "PARTNER_ID", v) && v.AsInt64Def(0) > 0 &&
                    QueryValue("SELECT MAKERID FROM PARTNER WHERE ID_ = :ID", {{"ID", v}}).AsInt64Def(-1) !=
                        SessionObject->UserId)
                    Refuse("没有权限执行此操作：只允许使用本人创建的往来单位！");
                continue;
            }
            // A deleted line has no new values to judge, and CheckMinSalePrice reads them
            // directly.
            if (c.kind == data::ChangeKind::Delete) continue;
            // The small tolerance absorbs rounding in binary fractions: with a minimum of 85, a
            // rate held as 84.9999999999 passes while 84.9 is refused.
            if (IsSaleType(traits) && NewValue(d, c, "DISCRATE", v) && v.AsDoubleDef(100) < minDisc - 1e-9)
                Refuse("没有权限执行此操作：折扣率不能低于您的最低销售折扣（" + FloatToStr(minDisc) + "%）！");
            // The right to change prices is asked only when an existing line's price changes; the
            // price of an inserted sale line is held to the minimum price below.
            if (c.kind == data::ChangeKind::Update && NewValue(d, c, "PRICE", v)) {
                if (IsTradeOfSide(traits, -1) && !salePrice) RequireRight(kRightModifySalePrice);
                if (IsTradeOfSide(traits, 1) && !purchasePrice) RequireRight(kRightModifyPurchasePrice);
            }
            // Runs for each inserted or updated line, whichever of its fields changed, because
            // price, discount or goods can each bring it under the minimum.
            if (IsSaleType(traits) && !belowMin) CheckMinSalePrice(d, c);
        }
    }
}

// Holds the plain, discounted and tax-included prices to the goods' minimum one after another, and
// refuses at the first that falls below. With a minimum of 100, a price of 120 discounted to 95
// passes the first test and fails the second.
void TqxBillService::CheckMinSalePrice(const data::Delta& d, const data::DeltaChange& c) {
    auto value = [&](const char* f) {
        const int i = d.IndexOf(f);
        // A column the delta lacks reads as null, which the price tests below then take as 0.
        return i < 0 ? Variant::Null() : c.newValues[static_cast<size_t>(i)];
    };
    const Variant goods = value("GOODS_ID");
    const double price = value("PRICE").AsDoubleDef(0);
    // A line without goods or at a zero price is not held to a minimum.
    if (goods.IsEmptyOrNull() || price == 0) return;
    // The minimum is always read from price id 7 of shop 2, whatever shop the bill names.
    fb::Statement st(GetConnection().Transaction(),
                     "SELECT FIRST 1 PRICE FROM GOODSPRICES WHERE GOODSID = :G AND PRICEID = 7 AND SHOPID = 2");
    st.Set("G", goods);
    st.Execute();
    const double minPrice = st.Fetch() && !st.IsNull(0) ? st.Get(0).AsDoubleDef(0) : 0;
    st.Close();
    // No row, a null or a figure of zero or less all mean that the goods have no minimum.
    if (minPrice <= 0) return;
    std::string quoted = Money(minPrice);
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    if (minPrice > price) Refuse("销售单价不能低于此商品的最低售价" + quoted);
    if (minPrice > value("DISCPRICE").AsDoubleDef(0)) Refuse("折后单价不能低于此商品的最低售价" + quoted);
    if (value("TAXPRICE").AsDoubleDef(0) < minPrice) Refuse("含税单价不能低于此商品的最低售价" + quoted);
}

// Declares, for each operation by name, who may call it. NeedsPermit ties an operation to one
// action known beforehand, while ByArguments carries a text about what depends on the bill or the
// other arguments. Those texts restate rules such as the ones CheckBillSave applies, so a change
// to a rule needs its text changed too.
void DeclareBillServiceRights() {
    // Shared opening of the texts whose permit follows the bill's type; the action's name is added
    // after it.
    const std::string byType = "单据类型的功能：";
    DeclareOperationRights(
        "qxBillService",
        {{"NewBill", ByArguments(byType + "新建")},
         {"GetBillData", ByArguments("别人制作的单据要“查看其它人单据”；零售退货单要“允许零售退货”")},
         {"SaveBillData", ByArguments(byType + "新单据“新建”，已有单据“修改”；别人的单据要“修改其它人单据”；"
                                               "仓库和门店在本人的列表中；早于今天的单据日期要“可补单”；销售单的折扣不低于"
                                               "“最低销售折扣权限”，单价不低于最低售价（“允许低于最低售价”）；改单价要"
                                               "“可修改采购单价”/“可修改销售单价”")},
         {"GetBillCode", ByArguments(byType + "修改")},
         {"BillTypeCodeToId", Everyone()},
         {"PreparePostBill", ByArguments(byType + "审核，红冲时“红冲”；别人的单据要“查看其它人单据”")},
         {"GetNoCostPriceGoodsList", Everyone()},
         {"GetBelowCostPriceGoodsList", Everyone("没有“查看成本”时成本价为空")},
         {"GetNegativeStockGoodsList", Everyone()},
         {"PostBill", ByArguments(byType + "审核，红冲时“红冲”；别人的单据要“查看其它人单据”")},
         {"CopyBillToDraft", ByArguments("源单据类型的功能：新建；源单据可查看")},
         {"SaveDiscardedBillData", ByArguments(byType + "作废；别人的单据要“查看其它人单据”和“修改其它人单据”")},
         {"BatchDeleteBills", ByArguments("每张单据类型的功能：作废；别人的单据要“查看其它人单据”和“修改其它人单据”")},
         {"NextBillId", Everyone()},
         {"PrevBillId", Everyone()},
         {"GetBillGoodsInfo", ByArguments("单据可查看")},
         {"GetBillPrintData", ByArguments("单据可查看")},
         {"GetBillInfo", Everyone()},
         {"GetBillPaymentType", ByArguments("单据可查看")},
         {"GetStyles", Everyone()},
         {"GetStyle", Everyone()},
         {"GetBillCredence", ByArguments("单据可查看")},
         {"CheckBillExists", Everyone()},
         {"GetRefBill", Everyone()},
         {"GetRefBillDetail", ByArguments("单据可查看")},
         {"GetBillDataByStock", Everyone()},
         {"BuildBillFromOrderBill", ByArguments("目标单据类型的功能：新建")},
         {"GetMultiInfo", Everyone()},
         {"ModifyVIPScore", NeedsPermit(ActionIdOfBaseInfoType(bitVIPCard), ptEdit)},
         {"BillCodeToId", Everyone()},
         {"BillIdToCode", Everyone()},
         {"GetBillTypeIdByBillId", Everyone()},
         {"StopOrderBill", ByArguments(byType + "修改；别人的单据要“修改其它人单据”")},
         {"GetSplitTemplete", Everyone()},
         {"GetSplitTempleteDetail", Everyone()},
         {"SaveSplitTemplete", NeedsPermit(ActionIdOfBillType("Split"), ptEdit)},
         {"MergeStockCheckBill", NeedsPermit(ActionIdOfBillType("StockCheck"), ptNew)},
         {"GetGoodsRepairInfo", Everyone()},
         {"BuildDoRepairBill", NeedsPermit(ActionIdOfBillType("DoRepair"), ptNew)},
         {"BuildRepairOverBill", NeedsPermit(ActionIdOfBillType("RepairOver"), ptNew)},
         {"GetMaterialsData", Everyone()},
         {"GetAngencyGoodsInfo", Everyone()},
         {"GetPriceProtect", Everyone()},
         {"GetPriceProtectDetail", Everyone()},
         {"BuildCommonFeeBill", NeedsPermit(ActionIdOfBillType("CommonFee"), ptNew)},
         {"GetBillAttachment", ByArguments("单据可查看；不公开的附件只给上传的用户")},
         {"AttachmentControl", ByArguments(byType + "上传附件；只有上传附件的用户")},
         {"UpdateData", ByArguments("只接受附件（ATTACHMENT）的新增：单据已保存且可查看，" + byType +
                                    "上传附件；上传人记为调用者")}});
}

}  // namespace qx
