/*
 * Keeps the settlement rows of a logistics bill in step with the bill: most overrides run the
 * general bill step and add the loading, saving or dropping of the rows in the form's
 * cdsReceiveBillDetail. The order around the base call matters: a save sends the bill first and
 * its settlement after it, while posting sends the settlement first. After posting or a reversal
 * the rows are loaded again, because the server has changed them. For printing, the rows with
 * money are copied into PrintSettlement, which the printer then looks at.
 */
#include "qxMaterialFlowBillAction.h"

#include "qxActionPermit.h"
#include "qxBillPrinter.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxLogin.h"

#include "qxMaterialFlowBillDataObject.h"
#include "qxMaterialFlowBillPrinter.h"
#include "qxMaterialFlowBillSupport.h"
#include "qxMaterialFlowBillValidator.h"

namespace qx {

using namespace materialflowbill;

// Null when there is no form or when it is of another class, so callers test the result before
// touching the settlement.
TfmMaterialFlowBill* TqxMaterialFlowBillAction::Form() const {
    return dynamic_cast<TfmMaterialFlowBill*>(GetFormIntf());
}

// The base fills the configuration first, so the values set here are the ones that stay.
void TqxMaterialFlowBillAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    c->IsGoodsBill = false;
    c->HasPayment = false;
    c->ShowBillDiscount = false;
    c->ShowFreight = false;
    c->UseColumnController = false;
    c->CheckDiscountLimit = false;
    // The lines name cash and bank accounts.
    c->DetailAccountCodes = "1001,1002";
    // The print-out carries the partner and the bill's extra data.
    c->WithPartnerInfo = true;
}

void TqxMaterialFlowBillAction::InitControlsEditingStyle() {
    TqxBillActionHandler::InitControlsEditingStyle();
    ColumnStyles = {{"cvBillDetailTOTALMONEY", "StyleMoneyEx"},
                    {"cvReceiveBillDetailREFBILLMONEY", "StyleMoney"},
                    {"cvReceiveBillDetailCURLEFTMONEY", "StyleMoney"},
                    {"cvReceiveBillDetailMONEY", "StyleMoneyEx"}};
    HeaderStyles = {{"edTotalMoney", "StyleMoney"}, {"edHandleFee", "StyleMoney"}};
    if (TfmMaterialFlowBill* f = Form()) f->ApplyEditingStyles(ColumnStyles, HeaderStyles);
}

void TqxMaterialFlowBillAction::RegisterPluginPrintDataObjects() {
    auto* printer = dynamic_cast<TqxBillPrinter*>(GetBillPrinter());
    TfmMaterialFlowBill* f = Form();
    if (!printer || !f) return;
    // The bills this one settles money on, as saved.
    data::DataTable& from = f->cdsReceiveBillDetail;
    // The copy takes over the source's field list, so that whole rows can be appended by position
    // below.
    PrintSettlement.Close();
    PrintSettlement.SetFields(from.Fields());
    PrintSettlement.Open();
    const int money = from.FindField("MONEY");
    // A missing MONEY field gives a negative index and copies nothing. The test is for not zero
    // rather than above zero: of rows with 0, 50 and -20 the last two are printed.
    for (int i = 0; from.Active() && money >= 0 && i < from.RecordCount(); ++i)
        if (MoneyOf(from.RowValues(i).at(static_cast<size_t>(money))).raw != 0)
            PrintSettlement.AppendRecord(from.RowValues(i));
    PrintSettlement.First();
    // Registered even when it holds no rows. The data set name given last must match the one
    // TqxMaterialFlowBillPrinter looks for in the report bands, or the page of an empty settlement
    // would stay in the print-out.
    printer->RegisterPluginPrintDataObject(
        &PrintSettlement,
        {"REFBILLCODE=单据编号", "REFBILLTYPENAME=单据类型", "REFBILLDATE=单据日期",
         std::string("REFBILLMONEY=") + Kind().BillTotalCaption, "OLDMONEY=已付金额", "CURLEFTMONEY=未结金额",
         "MONEY=本次结算金额", "REMARK=备注"},
        "结算明细");
}

// Each factory receives the handler it will serve. They are set after the base call so that they
// replace the general classes.
void TqxMaterialFlowBillAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    Classes.DataObject = [](TqxBillActionHandler* h) { return std::make_unique<TqxMaterialFlowBillDataObject>(h); };
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxMaterialFlowBillValidator>(h); };
    Classes.SequenceProcessor = nullptr;
    Classes.Printer = [](TqxBillActionHandler* h) { return std::make_unique<TqxMaterialFlowBillPrinter>(h); };
}

void TqxMaterialFlowBillAction::SetDataSetStatus() {
    if (TfmMaterialFlowBill* f = Form()) {
        data::DataTable* bill = GetBillDataSet();
        // Another user's bill: its settlement is his unless the user may change others' bills.
        const bool others = !UserPermit().GetModifyOtherBill() && bill && bill->Active() && !bill->IsEmpty() &&
                            !bill->IsNull("BillMaker_Id") &&
                            bill->Value("BillMaker_Id").AsInt64Def(0) != LoginInfo().UserId;
        // Set on each call, not only to lock: a lock left by another user's bill is lifted here
        // when the next bill is the user's own. Without an open bill row or a maker the rows stay
        // editable.
        f->cdsReceiveBillDetail.SetReadOnly(others);
    }
    TqxBillActionHandler::SetDataSetStatus();
}

void TqxMaterialFlowBillAction::BeforeSave() {
    TqxBillActionHandler::BeforeSave();
    TfmMaterialFlowBill* f = Form();
    data::DataTable* bill = GetBillDataSet();
    if (!f || !bill) return;
    // The lines' accounts carry the money: the bill's total and the money moved.
    const Currency total = f->DetailTotal();
    // The row may already be in edit, so Edit is called only when needed. Post ends the edit with
    // both fields equal: lines that total 150.00 give 150.00 in TOTALMONEY and in CURMONEY.
    if (!bill->InEdit()) bill->Edit();
    bill->SetValue("TOTALMONEY", Variant(total));
    bill->SetValue("CURMONEY", Variant(total));
    bill->Post();
}

bool TqxMaterialFlowBillAction::Modified() {
    TfmMaterialFlowBill* f = Form();
    return TqxBillActionHandler::Modified() || (f && f->Settlement->Modified());
}

void TqxMaterialFlowBillAction::OpenBill(int64_t ABillId, bool ACheckToSave) {
    TqxBillActionHandler::OpenBill(ABillId, ACheckToSave);
    TfmMaterialFlowBill* f = Form();
    if (!f) return;
    data::DataTable* bill = GetBillDataSet();
    if (bill && bill->Active() && !bill->IsEmpty()) {
        // The ids are noted before the settlement loads, so that it starts with the partner and
        // company of this bill and not of the one before. An empty field counts as 0.
        f->Settlement->RememberedPartner = bill->Value("PARTNER_ID").AsInt64Def(0);
        f->Settlement->RememberedCompany = bill->Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0);
    }
    // Uses the id the handler holds after the base call, not the argument.
    f->LoadSettlement(BillId);
}

bool TqxMaterialFlowBillAction::NewBill() {
    // A refusal by the base leaves the present bill's settlement as it is.
    if (!TqxBillActionHandler::NewBill()) return false;
    if (TfmMaterialFlowBill* f = Form()) {
        f->Settlement->RememberedPartner = f->Settlement->RememberedCompany = 0;
        f->LoadSettlement(BillId);
        // The bill shown before may have been another user's, with its rows locked.
        f->cdsReceiveBillDetail.SetReadOnly(false);
        f->UpdateDetailInfo();
    }
    return true;
}

void TqxMaterialFlowBillAction::SaveBill() {
    // The bill goes first; if this raises, the settlement is not sent.
    TqxBillActionHandler::SaveBill();
    if (TfmMaterialFlowBill* f = Form()) f->SaveSettlement(true);
}

void TqxMaterialFlowBillAction::PostBill() {
    TfmMaterialFlowBill* f = Form();
    if (f) {
        data::DataTable& s = f->cdsReceiveBillDetail;
        // A row still in edit is posted first, so that its change counts in the HasDelta test.
        if (s.InEdit()) s.Post();
        // A settlement the server has not taken is not posted with the bill.
        if (s.HasDelta() && !f->SaveSettlement(true)) Abort();
    }
    TqxBillActionHandler::PostBill();
}

void TqxMaterialFlowBillAction::AfterPostBill() {
    TqxBillActionHandler::AfterPostBill();
    // Posting marked the rows audited and applied them on the server.
    if (TfmMaterialFlowBill* f = Form()) f->LoadSettlement(BillId);
}

void TqxMaterialFlowBillAction::RedWordBill() {
    TfmMaterialFlowBill* f = Form();
    // The question comes only when there are rows to lose. Declining returns before anything has
    // changed here or on the server.
    if (f && f->cdsReceiveBillDetail.Active() && !f->cdsReceiveBillDetail.IsEmpty() &&
        !TqxClientUtils::AskWithExit("红冲单据将会删除所有结算明细，是否继续？"))
        return;
    // The server gives the settled money back and removes the rows with the reversal.
    TqxBillActionHandler::RedWordBill();
    if (f) f->LoadSettlement(BillId);
}

void TqxMaterialFlowBillAction::DiscardBill() {
    TfmMaterialFlowBill* f = Form();
    // Unsaved settlement changes go; the server removes the saved rows with the bill.
    if (f) f->Settlement->CancelChanges();
    TqxBillActionHandler::DiscardBill();
    // The status decides, not the mere return of the base call: a bill that was not discarded
    // keeps its settlement rows on screen.
    if (f && GetBillStatus() == bsDiscarded) {
        f->cdsReceiveBillDetail.Close();
        f->UpdateDetailInfo();
    }
}

}  // namespace qx
