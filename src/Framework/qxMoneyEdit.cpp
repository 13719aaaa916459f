#include "qxMoneyEdit.h"

#include <QLineEdit>

#include <cmath>
#include <string>

#include "qxMoneyFormat.h"

namespace qx {

namespace {

// The largest amount the money type holds, as a double.
constexpr double kCurrencyLimit = 922337203685477.0;

// The format of an amount with n decimals: "0.00".
std::string Fixed(int decimals) { return decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0"; }

// A typed amount: grouping and blanks are no part of it; nothing when it is no number.
bool ParseTyped(const QString& text, Currency& out) {
    QString t = text;
    t.remove(',').remove(' ');
    if (t.isEmpty()) return false;
    try {
        out = Currency::Parse(t.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

TqxMoneyEdit::TqxMoneyEdit(QWidget* parent) : QDoubleSpinBox(parent) {}

QString TqxMoneyEdit::textFromValue(double value) const {
    // The double of a typed amount stands for it: its own figures are shown.
    const double half = 0.5 * std::pow(10.0, -decimals());
    if (hasExact_ && std::fabs(value - exact_.ToDouble()) < half)
        return QString::fromStdString(FormatCurr(Fixed(decimals()), exact_));
    // Limits beyond any amount (the size of the box is measured on them) show as doubles.
    if (!std::isfinite(value) || std::fabs(value) >= kCurrencyLimit) return QDoubleSpinBox::textFromValue(value);
    return QString::fromStdString(FormatCurr(Fixed(decimals()), Currency::FromDouble(value)));
}

double TqxMoneyEdit::valueFromText(const QString& text) const {
    Currency c;
    QString t = text;
    if (!prefix().isEmpty() && t.startsWith(prefix())) t = t.mid(prefix().size());
    if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
    if (!ParseTyped(t, c)) return QDoubleSpinBox::valueFromText(text);
    exact_ = c;
    hasExact_ = true;
    return c.ToDouble();
}

Currency TqxMoneyEdit::Money() const {
    Currency c;
    // No number typed: the value, refused in the money type's words when beyond it.
    if (!ParseTyped(cleanText(), c)) return Currency::FromDouble(value());
    // As shown: no more decimals than the editor takes.
    return Currency::Parse(FormatCurr(Fixed(decimals()), c));
}

void TqxMoneyEdit::SetMoney(Currency value) {
    exact_ = value;
    hasExact_ = true;
    setValue(value.ToDouble());
    // An unchanged double leaves the text as it was: show this amount.
    lineEdit()->setText(prefix() + textFromValue(this->value()) + suffix());
}

Currency SpinMoney(const QDoubleSpinBox& box) {
    if (auto* m = qobject_cast<const TqxMoneyEdit*>(&box)) return m->Money();
    return Currency::FromDouble(box.value());
}

void SetSpinMoney(QDoubleSpinBox& box, Currency value) {
    if (auto* m = qobject_cast<TqxMoneyEdit*>(&box))
        m->SetMoney(value);
    else
        box.setValue(value.ToDouble());
}

}  // namespace qx
