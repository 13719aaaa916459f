/*
 * Edits a money cell in a TqxMoneyEdit. The column's style gives the editor its decimals and
 * limits, the cell's text is parsed into a Currency for it, and the amount returns to the model as
 * text only if the editor's text has changed since it opened.
 */
#include "qxMaterialFlowMoneyDelegate.h"

#include "qxMaterialFlowBillSupport.h"
#include "qxMoneyEdit.h"

namespace qx {

using namespace materialflowbill;

namespace {

constexpr double kMoneyLimit = 1e12;

}  // namespace

QWidget* TqxMoneyStyleDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new TqxMoneyEdit(parent);
    box->setObjectName("edMoneyCell");
    if (const ui::SpinEditStyle* s = SpinStyle(style_)) {
        s->ApplyTo(*box);
        // Limits of 0 and 0 mean that the style sets none; taken literally they would let in 0
        // alone.
        if (s->MinValue == 0 && s->MaxValue == 0) box->setRange(-kMoneyLimit, kMoneyLimit);
    } else {
        box->setDecimals(2);
        box->setRange(-kMoneyLimit, kMoneyLimit);
    }
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return box;
}

void TqxMoneyStyleDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<TqxMoneyEdit*>(editor);
    Currency c;
    if (!ParseMoney(index.data(Qt::EditRole).toString().toStdString(), c)) c = Currency();
    box->SetMoney(c);
    // Taken after SetMoney, so setModelData compares two texts in the editor's own formatting.
    box->setProperty("qxOpened", box->text());
}

void TqxMoneyStyleDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* box = static_cast<TqxMoneyEdit*>(editor);
    // Left as it was: nothing typed, nothing checked.
    if (box->text() == box->property("qxOpened").toString()) return;
    box->interpretText();
    model->setData(index, QString::fromStdString(box->Money().ToString()), Qt::EditRole);
}

}  // namespace qx
