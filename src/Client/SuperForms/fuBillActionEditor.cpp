// The plug-in bill form bound to its bill editor: the detail table's field
// changes, the header discount and give-up editors, the line discount. The
// rules are the editor's; here the window shows the stored values again and
// keeps the focus where a value was refused.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "fuBillAction.h"
#include "qxBillFormWidgets.h"
#include "qxEditStyles.h"
#include "qxFramework.h"

namespace qx {

namespace {

// The stored value is shown again; the editor keeps the focus with its text selected.
void Refocus(QLineEdit* e) {
    QTimer::singleShot(0, e, [e] {
        e->setFocus();
        e->selectAll();
    });
}

}  // namespace

void TqxBillActionForm::BindEditor() {
    editor_.LinesChanged = [this] { UpdateDetailInfo(); };
    editor_.AfterLineChange = [this](data::DataTable& t, const std::string& field) { DoDetailFieldChanged(t, field); };
    cdsBillDetail.OnFieldChange = [this](data::DataTable& t, int f) { editor_.LineFieldChanged(t, f); };
}

void TqxBillActionForm::BindDiscountEditors() {
    // The give-up money: typed amounts are checked against the money style's range.
    QLineEdit* giveUp = AddHeaderEditor("edGiveUpMoney", "GIVEUPMONEY", "整单折让", true);
    giveUp->setReadOnly(false);
    try {
        editor_.AllowanceRange = TqxBillEditor::RangeOf(Framework().GetEditStyle("StyleMoney"));
    } catch (const std::exception&) {
        // No money style loaded: no range.
    }
    connect(giveUp, &QLineEdit::editingFinished, this, [this, giveUp] {
        if (!showing_ && giveUp->isModified()) {
            giveUp->setModified(false);
            SetGiveUpMoney(giveUp->text().toStdString());
        }
    });
    TqxBillConfiguration* c = GetBillConfig();
    const bool discount = c && c->ShowBillDiscount;
    giveUp->setVisible(discount);
    FindLayoutItemOf(giveUp)->setVisible(discount);

    // A changed header discount, once typed, goes to every row.
    if (auto* rate = qobject_cast<QLineEdit*>(GetFormControl("edDiscRate"))) {
        // A rate below the operator's limit is refused before it is written.
        auto* probe = new TqxModifiedProbe(rate, [this, rate] {
            if (editor_.HeaderDiscountAllowed(rate->text().toStdString())) return true;
            ShowHeader();
            Refocus(rate);
            return false;
        });
        connect(rate, &QLineEdit::editingFinished, this, [this, probe] {
            if (showing_ || !probe->modified) return;
            probe->modified = false;
            RunGuarded([this] { ApplyBillDiscRate(); });
        });
    }
}

bool TqxBillActionForm::SetDetailDiscount(const Variant& value) {
    if (editor_.SetLineDiscount(value)) return true;
    UpdateDetailInfo();
    return false;
}

void TqxBillActionForm::ApplyBillDiscRate() {
    if (CanModifyBill() && editor_.ApplyHeaderDiscount()) UpdateDetailInfo();
}

bool TqxBillActionForm::SetGiveUpMoney(const std::string& AText) {
    bool ok = false;
    RunGuarded([&] { ok = editor_.SetAllowance(AText); });
    ShowHeader();
    if (!ok)
        if (auto* e = qobject_cast<QLineEdit*>(GetFormControl("edGiveUpMoney"))) {
            e->setFocus();
            e->selectAll();
        }
    return ok;
}

}  // namespace qx
