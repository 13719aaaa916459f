// The money editor: a spin box whose amount is the exact money type. What is
// typed is kept to the last figure (the double value only follows it, for code
// that reads a spin box); it shows and takes the decimals of its editing style,
// the account set's money precision. UI thread only.
#pragma once
#include <QDoubleSpinBox>

#include "qxCurrency.h"

namespace qx {

class TqxMoneyEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TqxMoneyEdit(QWidget* parent = nullptr);
    // The amount shown, exact (rounded to the shown decimals).
    Currency Money() const;
    void SetMoney(Currency value);

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;

private:
    // The last amount typed or set and the double that stands for it.
    mutable Currency exact_;
    mutable bool hasExact_ = false;
};

// The amount of any spin box: exact from a money editor, else from its double.
Currency SpinMoney(const QDoubleSpinBox& box);
void SetSpinMoney(QDoubleSpinBox& box, Currency value);

}  // namespace qx
