#include "qxBillLineRules.h"

#include "qxActionPermit.h"
#include "qxBillAction.h"
#include "qxBillEditor.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

TqxNextLine NextGoodsEntryLine(int ACount, int AFromRow, const std::function<bool(int)>& AHasGoods, bool ACanAdd) {
    if (AFromRow + 1 < ACount && !AHasGoods(AFromRow + 1)) return {AFromRow + 1, false};
    if (ACount > 0 && !AHasGoods(ACount - 1)) return {ACount - 1, false};
    if (ACanAdd) return {ACount, true};
    return {ACount - 1, false};
}

bool FirstLineDue(TqxBillActionHandler* AHandler, const data::DataTable& ADetail,
                  const std::function<void()>& ACheckConnection) {
    if (!AHandler || !ADetail.Active() || !ADetail.IsEmpty() || ADetail.ReadOnly()) return false;
    if (ACheckConnection) ACheckConnection();
    else Framework().CheckConnection();
    return AHandler->HasPermit(ptNew) || AHandler->HasPermit(ptEdit);
}

bool LeaveLines(data::DataTable& d, bool AGoodsBill) {
    if (!d.Active() || d.IsEmpty() || d.ReadOnly()) return false;
    if (AGoodsBill && d.IsNull("GOODS_ID")) {
        // New rows are posted at once (with their defaults): a row that has no goods
        // once its open changes are undone goes.
        if (d.InEdit()) d.Cancel();
        if (d.IsNull("GOODS_ID")) d.Delete();
    } else if (d.InEdit()) {
        d.Post();
    }
    return true;
}

bool DropEmptyLastLine(data::DataTable& d) {
    if (d.ReadOnly() || d.RecordCount() < 2 || TqxBillEditor::LineHasGoods(d, d.RecordCount() - 1)) return false;
    d.MoveTo(d.RecordCount() - 1);
    if (d.InEdit()) d.Cancel();
    d.Delete();
    return true;
}

std::string StockColumnHint(TqxBillStatus AStatus, bool AOrder) {
    if (AStatus == bsNormal) return "库存数量：该仓库现在的库存";
    if (AOrder) return "库存数量：订单审核后不再显示库存";
    return "库存数量：审核前最后保存单据时该仓库的库存，不随以后的出入库变化";
}

std::string LookupName(const data::DataTable* t, const Variant& AId) {
    if (AId.IsEmptyOrNull()) return {};
    const int key = t && t->Active() ? t->FindField("ID_") : -1, text = t ? t->FindField("NAME_") : -1;
    for (int i = 0; key >= 0 && text >= 0 && i < t->RecordCount(); ++i)
        if (t->RowValues(i).at(static_cast<size_t>(key)).AsInt64Def(0) == AId.AsInt64Def(0))
            return t->RowValues(i).at(static_cast<size_t>(text)).AsString();
    return AId.AsString();
}

std::string FactoryName(const Variant& AId) {
    if (AId.IsEmptyOrNull()) return {};
    data::DataTable* t = nullptr;
    try {
        t = Framework().GetLookupInterface().FindLookupTable("tbl_FACTORY");
    } catch (const std::exception&) {
    }
    return LookupName(t, AId);
}

bool CutToFieldSize(std::string& AText, int ASize) {
    if (ASize <= 0) return false;
    const std::u32string chars = text::Utf8ToUtf32(AText);
    if (chars.size() <= static_cast<size_t>(ASize)) return false;
    AText = text::Utf32ToUtf8(std::u32string_view(chars).substr(0, static_cast<size_t>(ASize)));
    return true;
}

std::string CutTextTip(const std::string& ACaption, int ASize) {
    return ACaption + "最多" + std::to_string(ASize) + "个字，超出的部分已截去！";
}

}  // namespace qx
