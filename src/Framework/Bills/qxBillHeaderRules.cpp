#include "qxBillHeaderRules.h"

#include <algorithm>

#include "qxBillAccounts.h"
#include "qxBillConfig.h"
#include "qxClientUtils.h"
#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxFormat.h"
#include "qxMoneyFormat.h"
#include "qxText.h"

namespace qx {

TqxHeaderLayout BillHeaderLayout(const TqxBillConfiguration& c) {
    TqxHeaderLayout l;
    l.Shown = {{"edCurMoney", c.HasPayment},           {"edDiscRate", c.ShowBillDiscount},
               {"edOtherFeePartner", c.ShowFreight},   {"edTotalOtherFee", c.ShowFreight},
               {"BillOtherFeeGroup", c.ShowFreight},   {"edSrcStoreHouse", c.ShowSourceStorehouse},
               {"edHopeDate", c.CheckHopeDate}};
    // Transfers name both storehouses.
    if (c.ShowSourceStorehouse) l.Texts.push_back({"edStoreHouse", "调入仓库"});
    // The agency confirmations keep the item's own caption.
    if (c.HopeDateSide() == 1)
        l.Texts.push_back({"edHopeDate", "付款日期"});
    else if (c.HopeDateSide() == -1)
        l.Texts.push_back({"edHopeDate", "收款日期"});
    // The amount paid at once: received on the bills that bring money in (the partner
    // pays the trade bill, an income, a receipt of a partner's money; goods consigned
    // out are listed: no trait says their money comes in).
    const billtypes::TqxBillTypeTraits& t = c.Traits();
    if (c.HopeDateSide() == -1 || t.family == "INCOME" || (t.settles == 1 && !t.settlesFlow) ||
        c.IsBillType("AngencyOut"))
        l.Captions.push_back({"edCurMoney", "收款金额"});
    return l;
}

TqxHeaderLayout AccountHeaderLayout(const TqxBillConfiguration& c, bool AMoneyBill) {
    TqxHeaderLayout l;
    if (AMoneyBill)
        for (const char* n : {"edStoreHouse", "ckEnableMaterialFlow", "edMaterialFlowCompany", "edMaterialFlowMoney"})
            l.Shown.push_back({n, false});
    l.Shown.push_back({"edAccount", !c.HeaderAccountCaption.empty()});
    if (!c.HeaderAccountCaption.empty()) l.Texts.push_back({"edAccount", c.HeaderAccountCaption});
    if (!c.TotalCaption.empty()) l.Texts.push_back({"edTotalMoney", c.TotalCaption});
    return l;
}

bool AccountBillColumn(const std::string& AColumn) {
    return AColumn == "cvBillDetailAccountId" || AColumn == "cvBillDetailTOTALMONEY" || AColumn == "cvBillDetailRemark";
}

std::string HeaderValueText(const std::string& AField, const Variant& v, const std::string& AMoneyFormat) {
    if (AField == "ACCOUNT_ID") return BillAccountName(v.AsInt64Def(0));
    if (auto* c = v.Get<Currency>()) return FormatCurr(AMoneyFormat, *c);
    if (auto* d = v.Get<TDateTime>()) return DateToStr(*d);
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

int ItemsPerHeaderRow(const std::vector<TqxItemWidths>& AItems, int AWidth, int AMargins, int ASpacing) {
    for (int perRow = 4; perRow > 2; --perRow) {
        std::vector<int> captions(static_cast<size_t>(perRow)), editors(static_cast<size_t>(perRow));
        for (size_t i = 0; i < AItems.size(); ++i) {
            const size_t c = i % static_cast<size_t>(perRow);
            captions[c] = std::max(captions[c], AItems[i].Caption);
            editors[c] = std::max(editors[c], AItems[i].Editor);
        }
        int needed = AMargins + ASpacing * (2 * perRow - 1);
        for (size_t c = 0; c < captions.size(); ++c) needed += captions[c] + editors[c];
        if (needed <= AWidth) return perRow;
    }
    return 2;
}

const std::vector<TqxHeaderEditor>& BillHeaderEditors() {
    static const std::vector<TqxHeaderEditor> editors = {
        {"edBillDate", "BILLDATE", "制单日期", true,
         "当前单据的制作日期，由系统自\r\n动填写，只有在补单情况下才可\r\n以手动更改。"},
        {"edBillCode", "CODE_", "单据编号", true, "当前单据编号,由系统自动生成\r\n"},
        {"edCustomCode", "CUSTOMCODE", "自定义编号", false, ""},
        {"edPartner", "PARTNER_ID", "往来单位", false, ""},
        {"edStoreHouse", "DESTSTOREHOUSE_ID", "仓库", false, ""},
        {"edSrcStoreHouse", "SRCSTOREHOUSE_ID", "调出仓库", false, ""},
        {"edBillMaker", "BILLMAKER_ID", "制单人", true, ""},
        {"edOperator", "OPERATOR_ID", "经手人", false, ""},
        // The account of a transfer's header; shown by the bills that name one.
        {"edAccount", "ACCOUNT_ID", "账户", false, ""},
        {"edTotalMoney", "TOTALMONEY", "成交金额", true, ""},
        {"edCurMoney", "CURMONEY", "付款金额", false, ""},
        {"edDiscRate", "DISCRATE", "整单折扣(%)", false, ""},
        {"edOtherFeePartner", "VENDOR_ID", "运输单位", false, ""},
        {"edTotalOtherFee", "TOTALMONEY1", "运费合计", false, ""},
        {"edRemark", "REMARK", "备注一", false, ""},
        {"edRemark2", "REMARK2", "备注二", false, ""},
    };
    return editors;
}

std::optional<TqxSelectType> HeaderLookup(const std::string& AEditor) {
    static const std::pair<const char*, TqxSelectType> lookups[] = {
        {"edPartner", stPartner},     {"edStoreHouse", stStoreHouse},       {"edBillMaker", stUser},
        {"edSrcStoreHouse", stStoreHouse}, {"edOperator", stUser},         {"edOtherFeePartner", stPartner},
        {"edMaterialFlowCompany", stMaterialFlowCompany},
    };
    for (const auto& [name, type] : lookups)
        if (AEditor == name) return type;
    return std::nullopt;
}

const std::vector<std::string>& ExportedHeaderItems() {
    static const std::vector<std::string> items = {"edHopeDate",  "edBillCode",    "edBillDate", "edBillMaker",
                                                   "edOperator",  "edBillPayment", "edDiscRate", "edCustomCode"};
    return items;
}

bool ExportsHeaderField(const TqxBillConfiguration* c, const std::string& AField) {
    return c && !c->RoundLineFigures && (AField != "ACCOUNT_ID" || !c->HeaderAccountCaption.empty());
}

bool CollectsThroughLogistics(const data::DataTable& b) {
    return b.Active() && !b.IsEmpty() &&
           (b.Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0) > 0 || b.Value("MATERIALFLOWMONEY").AsDoubleDef(0) != 0);
}

std::string PartnerBalancesText(double AReceive, double APay) {
    return FormatF("应收款：%f 应付款：%f  核销后: %f", {Variant(AReceive), Variant(APay), Variant(AReceive - APay)});
}

std::vector<TqxHeaderPlace> PlaceHeaderItems(const std::vector<TqxHeaderSlot>& AItems, int APerRow) {
    std::vector<TqxHeaderPlace> out(AItems.size());
    int n = 0;
    for (size_t i = 0; i < AItems.size(); ++i) {
        if (!AItems[i].Shown) continue;
        TqxHeaderPlace& p = out[i];
        p.Row = n / APerRow;
        p.Column = (n % APerRow) * 2;
        if (AItems[i].RestOfRow) {
            p.Span = 2 * APerRow - p.Column - 1;
            n = (p.Row + 1) * APerRow;
        } else {
            ++n;
        }
    }
    return out;
}

std::string ItemCaption(const std::string& AText) {
    std::string s = text::Trim(AText);
    for (const std::string colon : {":", "："})
        if (s.size() > colon.size() && s.compare(s.size() - colon.size(), colon.size(), colon) == 0)
            s.erase(s.size() - colon.size());
    return s;
}

std::string LayoutFileName(const std::string& AActionName) {
    std::string name = AActionName;
    for (char& ch : name)
        if (ch == '/' || ch == '\\' || ch == ':') ch = '_';
    if (name.empty() || name == "." || name == "..") name = "Bill";
    return name + ".ini";
}

}  // namespace qx
