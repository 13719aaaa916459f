// The payment box of the plug-in bill form ("支付方式") and its fast edit: the
// ids of new payment rows, the limits lifted while a bill is filled, and the
// amount shown as the header has it.
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>

#include "fuBillAction.h"
#include "qxBillActionExport.h"
#include "qxBillFormClasses.h"
#include "qxEditStyles.h"
#include "qxFramework.h"
#include "qxMoneyEdit.h"
#include "qxPaymentBox.h"

namespace qx {

void TqxBillActionForm::CreatePaymentItem() {
    edBillPayment = new TqxPaymentBox(lcBill);
    edBillPaymentFast = new TqxMoneyEdit(edBillPayment);
    edBillPaymentFast->setObjectName("edBillPaymentFast");
    edBillPaymentFast->setDecimals(2);
    edBillPaymentFast->setRange(0, 999999999.99);
    try {
        Framework().GetEditStyle("StyleMoney").ApplyTo(*edBillPaymentFast);
    } catch (const std::exception&) {
        // No money style loaded: two decimals, not below 0.
    }
    edBillPaymentFast->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edBillPaymentFast->setFixedWidth(80);
    if (auto* row = qobject_cast<QHBoxLayout*>(edBillPayment->layout())) row->insertWidget(0, edBillPaymentFast);
    edBillPayment->SetFastEdit(edBillPaymentFast);
    if (auto* typed = edBillPaymentFast->findChild<QLineEdit*>())
        connect(typed, &QLineEdit::textEdited, this, [this] { HeaderTyped(); });
    edBillPayment->FieldName = "CURMONEY";
    edBillPayment->OnGetNewId = [this](int64_t& id) { NewPaymentId(id); };
    // Rows written: the header shows the new amount; the next rows take a new block.
    edBillPayment->OnChanged = [this] {
        editor_.NewPaymentBlock();
        ShowHeader();
    };
    // 付款金额/收款金额 typed: the amount paid at once is booked as the fast edit books it.
    if (auto* cur = qobject_cast<QLineEdit*>(GetFormControl("edCurMoney")))
        connect(cur, &QLineEdit::editingFinished, this, [this] {
            if (!showing_) CurMoneyTyped();
        });
    edBillPayment->setFixedWidth(240);
    edBillPayment->setProperty(TqxBillDataExchange::kFieldProperty, QString("CURMONEY"));
    AddHeaderItem("edBillPayment", "支付方式", edBillPayment);
}

void TqxBillActionForm::BindPaymentBox(TqxBillConfiguration* c) {
    const bool on = c && c->HasPayment;
    edBillPayment->DataSource = on ? &cdsBillPayment : nullptr;
    edBillPayment->BillDataSource = &cdsBill;
    try {
        edBillPayment->ListSource = Framework().GetLookupInterface().GetPaymentTypeListSource();
    } catch (const std::exception&) {
        edBillPayment->ListSource = nullptr;
    }
    edBillPayment->setVisible(on);
    FindLayoutItemOf(edBillPayment)->setVisible(on);
}

void TqxBillActionForm::CurMoneyTyped() {
    if (!edBillPayment || !edBillPayment->DataSource || !cdsBillPayment.Active() || cdsBillPayment.ReadOnly() ||
        !cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly() || cdsBill.FindField("CURMONEY") < 0)
        return;
    const Currency cur = cdsBill.IsNull("CURMONEY") ? Currency() : cdsBill.Value("CURMONEY").AsCurrency();
    // A split that makes the amount stays as it is.
    if (TqxBillEditor::PaymentsMake(cdsBillPayment, cur)) return;
    {
        const QSignalBlocker block(edBillPaymentFast);
        SetSpinMoney(*edBillPaymentFast, cur);
    }
    RunGuarded([this] { edBillPayment->DoFastEditValueChanged(); });
}

void TqxBillActionForm::NewPaymentId(int64_t& AId) {
    AId = editor_.NewPaymentId(edBillPayment ? edBillPayment->ListSource : nullptr);
}

void TqxBillActionForm::ShowPayment() {
    if (!edBillPaymentFast) return;
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty() && cdsBill.FindField("CURMONEY") >= 0;
    const Currency money = has && !cdsBill.IsNull("CURMONEY") ? cdsBill.Value("CURMONEY").AsCurrency() : Currency();
    const double v = money.ToDouble();
    const QSignalBlocker block(edBillPaymentFast);
    // A stored amount outside the limits is shown as it is, never clipped.
    if (v < edBillPaymentFast->minimum()) edBillPaymentFast->setMinimum(v);
    if (v > edBillPaymentFast->maximum()) edBillPaymentFast->setMaximum(v);
    SetSpinMoney(*edBillPaymentFast, money);
    edBillPaymentFast->setEnabled(has && !cdsBill.ReadOnly() && cdsBillPayment.Active() &&
                                  !cdsBillPayment.ReadOnly());
    // Read-only with the bill, like the header's other editors.
    edBillPayment->setEnabled(has && !cdsBill.ReadOnly());
}

// The detail grid's model is reset once the bill is in (UpdateDetailInfo): no
// update bracket that a failed fill could leave open.
void TqxBillActionForm::BeforeFillBillData() {
    if (edBillPaymentFast && !paymentLimitsSaved_) {
        paymentLimitsSaved_ = true;
        paymentMin_ = edBillPaymentFast->minimum();
        paymentMax_ = edBillPaymentFast->maximum();
        const QSignalBlocker block(edBillPaymentFast);
        edBillPaymentFast->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    }
}

void TqxBillActionForm::AfterFillBillData() {
    if (paymentLimitsSaved_) {
        paymentLimitsSaved_ = false;
        const QSignalBlocker block(edBillPaymentFast);
        edBillPaymentFast->setRange(paymentMin_, paymentMax_);
    }
    editor_.NewPaymentBlock();
    ShowHeader();
    PublishCaptions();
    if (edBillPayment && !edBillPayment->isHidden()) {
        edBillPayment->RefreshDisplayText();
        edBillPayment->RefreshHintText();
    }
    UpdateDetailInfo();
    AfterHeaderFilled();
}

}  // namespace qx
