/*
 * Points a data object at the six tables of a bill window and later clears those pointers, the
 * conditional payment and serial ones included, since setting null is harmless where nothing was
 * bound.
 */
#include "qxBillTableBinding.h"

#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillDataObject.h"
#include "qxBillIntf.h"

namespace qx {

void BindBillTables(TqxBillDataObject& o, TqxBillActionHandler& h, const TqxBillTables& t, IqxBillSupport* ASupport) {
    if (ASupport) {
        o.SetDataAdapter(ASupport->GetBillDataAdapter());
        o.SetAttachmentDataAdapter(ASupport->GetBillAttachmentAdapter());
    }
    o.SetBillDataSet(t.Bill);
    o.SetDetailDataSet(t.Detail);
    o.SetBillExtraDataSet(t.Extra);
    o.SetBillBatchDataSet(t.Batch);
    if (h.GetBillConfig()->HasPayment) o.SetPaymentDataSet(t.Payment);
    if (h.GetSequenceSupported()) o.SetSequenceDetailDataSet(t.Sequence);
    o.InitDataTableEvents();
}

void UnbindBillTables(TqxBillActionHandler* h, const TqxBillTables& t) {
    TqxBillDataObject* o = h ? h->GetBillDataObject() : nullptr;
    // The bill table stands for the whole binding: once another window has bound its own, a late
    // call for the old window must clear nothing.
    if (!o || o->GetBillDataSet() != t.Bill) return;
    o->SetBillDataSet(nullptr);
    o->SetDetailDataSet(nullptr);
    o->SetBillExtraDataSet(nullptr);
    o->SetBillBatchDataSet(nullptr);
    o->SetPaymentDataSet(nullptr);
    o->SetSequenceDetailDataSet(nullptr);
}

}  // namespace qx
