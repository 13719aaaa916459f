/*
 * Answers a bill window's questions about its commands and status from plain data, touching no
 * widget. BillCommands lists the commands, and BillCommandRules turns a snapshot of state and
 * permits into one enabled flag per command; the two meet only through the command's name, so a
 * renamed command has to change in both. BillStatusDisplay picks a caption, colour and image by
 * status number. Nothing is kept between calls except constant tables, built on first use and
 * returned by reference.
 */
#include "qxBillCommands.h"

#include <algorithm>

#include "qxDataTable.h"

namespace qx {

const std::vector<TqxBillCommand>& BillCommands() {
    static const std::vector<TqxBillCommand> c = {
        {"actNewBill", "新单", "Ctrl+N", 33},
        {"actPrevBill", "上一单", "F2", 4},
        {"actNextBill", "下一单", "F3", 16},
        {"actSave", "保存", "Ctrl+S", 0},
        {"actAudit", "审核", "Ctrl+A", 24},
        {"actDiscard", "作废", "Ctrl+D", 171},
        {"actRedWord", "红冲", "", 241},
        {"actPrint", "打印", "Ctrl+P", 36},
        {"actPreview", "打印预览", "Ctrl+W", 37},
        {"actDesign", "打印样式", "", 60},
        {"actPrintHistory", "打印历史", "", -1},
        {"actRefresh", "刷新", "", -1},
        {"actNewRecord", "增加明细[&A]", "Ins", 236},
        {"actDeleteRecord", "删除明细[&D]", "Ctrl+Del", 226},
        {"actCredenceView", "查看凭证", "", 210},
        {"actRefBill", "调用单据", "F8", 276},
        {"actRefPriceBill", "调用报价单", "", 282},
        {"actSequenceView", "查看序列号", "F12", 60},
        {"actSequenceFastInput", "序列号快速录入", "F11", 61},
        {"actExportBill", "导出单据", "", -1},
        {"actImportBill", "导入单据", "", -1},
        {"actImportExternal", "导入外部数据", "", -1},
        {"actShowAssignDetail", "结算明细", "", 84},
        {"actRefreshCostPrice", "刷新成本", "", 41},
        {"actGoToBill", "费用单", "", 302},
        {"ActAutoAssignOtherFee", "自动分摊", "", 278},
        {"actAttachment", "上传附件", "", 168},
        {"actHistoryPrice", "历史价格[&H]", "", 65},
    };
    return c;
}

bool HeaderDiscountGoesToLines(const data::DataTable& b) {
    // The open and empty tests come first, so DISCRATE is read only from an existing row. A null
    // rate counts as no discount: 95 gives true, 100 or null gives false.
    return b.Active() && !b.IsEmpty() && !b.IsNull("DISCRATE") && b.Value("DISCRATE").AsDouble() != 100;
}

TqxParams AssignDetailParams(int64_t ABillId, const std::string& ACode, const data::DataTable& b, TDateTime ADay) {
    TqxParams p;
    p.AddParam("p1", Variant(ABillId));
    p.AddParam("p2", Variant(ACode));
    p.AddParam("p3", Variant(ADay));
    p.AddParam("p4", Variant(ADay));
    // Without a header row p5 is still added, holding an empty Variant, so the list keeps its six
    // entries in order.
    p.AddParam("p5", b.Active() && !b.IsEmpty() ? b.Value("TOTALMONEY") : Variant());
    p.AddParam("p6", Variant(int32_t(6)));
    return p;
}

std::map<std::string, bool> BillCommandRules(const TqxBillCommandState& s) {
    // A permit counts as held when it is in the set, so an empty set switches off every rule that
    // asks for one.
    auto has = [&](TqxPermitType p) { return s.Permits.count(p) > 0; };
    const bool normal = s.Status == bsNormal;
    // A red-worded bill still counts as posted, which keeps its voucher and settlement details
    // open to view.
    const bool posted = s.Status == bsAudited || s.Status == bsRedWord;
    const bool anyEdit = has(ptEdit) || has(ptNew) || has(ptDelete);
    std::map<std::string, bool> r;
    r["actNewBill"] = has(ptNew);
    r["actPrevBill"] = r["actNextBill"] = r["actRefresh"] = r["actPrint"] = r["actDesign"] = r["actPrintHistory"] =
        r["actGoToBill"] = true;
    // A modified bill counts only in normal status, while changed lines or a header in edit count
    // in any status.
    const bool changed = (s.Modified && normal) || s.DetailChanged || s.HeaderEditing;
    r["actSave"] = anyEdit && s.Writable && changed && (s.DetailHasRows || s.AllowEmptyDetail);
    // Read after actSave is set: on a missing key operator[] would insert false, and audit could
    // be enabled over unsaved work. With Modified false but DetailChanged true, lines present and
    // an edit permit, actSave is true and audit stays off.
    r["actAudit"] = has(ptAudit) && s.Writable && !s.Modified && normal && !s.Loading && !s.DetailInserting &&
                    !r["actSave"];
    r["actRedWord"] = has(ptRed) && s.Writable && s.Status == bsAudited && !s.RedWordCopy;
    r["actDiscard"] = has(ptDelete) && s.Writable && normal && s.HeaderOpen && !s.Loading;
    r["actPreview"] = has(ptPrintPreview);
    r["actAttachment"] = has(ptAttachment);
    r["actCredenceView"] = posted && has(ptViewCredence);
    r["actRefreshCostPrice"] = normal && s.DetailHasRows;
    r["actHistoryPrice"] = s.DetailHasRows;
    r["actExportBill"] = s.HeaderHasRows && s.DetailHasRows && has(ptExport);
    r["actImportBill"] = normal && has(ptExport);
    r["actQuickExport"] = s.HeaderHasRows && s.DetailHasRows && has(ptExcel);
    // Both get the shared conditions first; the next two lines narrow each by whether the bill
    // type names a source for it.
    r["actRefBill"] = r["actRefPriceBill"] = anyEdit && s.Writable && s.HeaderOpen && normal;
    r["actRefBill"] = r["actRefBill"] && s.CallsBills;
    r["actRefPriceBill"] = r["actRefPriceBill"] && s.CallsPrices;
    r["actShowAssignDetail"] = posted;
    // The key begins with a capital A here and in BillCommands; map lookup is case sensitive, so
    // both spellings must stay alike.
    r["ActAutoAssignOtherFee"] = normal;
    r["actNewRecord"] = s.DetailWritable;
    r["actDeleteRecord"] = s.DetailHasRows && s.DetailWritable;
    r["actSequenceView"] = s.DetailHasRows;
    r["actSequenceFastInput"] = s.DetailHasRows && s.DetailWritable && !s.RowComesIn && normal;
    r["actImportExternal"] = false;
    return r;
}

const TqxBillStatusDisplay& BillStatusDisplay(TqxBillStatus status) {
    // The row order must follow the numeric values of TqxBillStatus, because the status is used as
    // the index.
    static const TqxBillStatusDisplay rows[] = {
        {"(未审核)", Qt::black, 33},
        {"(已审核)", Qt::blue, 210},
        {"(已红冲)", Qt::red, 307},
        {"(已作废)", Qt::darkGreen, 199},
        {"(挂单)", Qt::darkGreen, -1},
        {"(不能开单或无[新单]权限，当前单据不允许编辑)", Qt::red, 198},
    };
    // Anything above 5 falls to the last row: a status of 9 gives min(9, 5) = 5.
    return rows[std::min<size_t>(status, 5)];
}

}  // namespace qx
