/*
 * Stops at the first thing that keeps a logistics bill from being saved, after the general checks
 * have passed. The header fields are tested before the lines, and each failure moves the focus to
 * the place to correct, shows a tip and returns false.
 */
#include "qxMaterialFlowBillValidator.h"

#include <QTableView>

#include "qxClientUtils.h"

#include "qxMaterialFlowBillAction.h"

namespace qx {

bool TqxMaterialFlowBillValidator::CheckBill() {
    if (!TqxBillValidator::CheckBill()) return false;
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    auto* h = dynamic_cast<TqxMaterialFlowBillAction*>(Handler());
    if (bill->Value("PARTNER_ID").AsInt64Def(0) <= 0) {
        FocusControl("edPartner");
        TqxClientUtils::ShowTip("请选择往来单位！");
        return false;
    }
    if (bill->Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0) <= 0) {
        FocusControl("edMaterialFlowCompany");
        TqxClientUtils::ShowTip("请选择物流公司！");
        return false;
    }
    // An account just typed is still in the edit buffer; posting it lets the loop below see it.
    if (detail->InEdit()) detail->Post();
    const int keep = detail->RecNo();
    for (int i = 0; i < detail->RecordCount(); ++i) {
        if (detail->RowValues(i).at(static_cast<size_t>(detail->FieldIndex("ACCOUNT_ID"))).AsInt64Def(0) > 0)
            continue;
        // The cursor stays on the failing line so the user can fill it in; only a full pass puts
        // it back.
        detail->MoveTo(i);
        // Collection and payment bills word this differently, so the text comes from the kind; the
        // fixed text serves when the handler is of another class.
        TqxClientUtils::ShowTip(h ? h->Kind().MissingAccount : "请输入收款账户！");
        if (IqxBillForm* f = h ? h->GetFormIntf() : nullptr)
            if (QTableView* grid = f->GetBillGrid()) {
                grid->setFocus();
                grid->setCurrentIndex(grid->model()->index(i, 0));
            }
        return false;
    }
    // The range test covers a table that had no current row.
    if (keep >= 0 && keep < detail->RecordCount()) detail->MoveTo(keep);
    return true;
}

}  // namespace qx
