/*
 * Fits spin boxes to named number styles and keeps the styles in a repository.
 */
#include "qxEditStyles.h"

#include <limits>

#include "qxFormat.h"

namespace qx::ui {

int SpinEditStyle::DecimalsOf(const QString& format) {
    const int dot = static_cast<int>(format.indexOf('.'));
    if (dot < 0) return 0;
    int n = 0;
    // Counting stops at the first other character, so "0.00;-0.00" gives 2.
    for (int i = dot + 1; i < format.size() && (format[i] == '0' || format[i] == '#'); ++i) ++n;
    return n;
}

void SpinEditStyle::ApplyTo(QDoubleSpinBox& box) const {
    // Decimals go in before the range, because the box rounds its limits to the decimals it has.
    box.setDecimals(ValueFloat ? DecimalsOf(DisplayFormat) : 0);
    box.setButtonSymbols(SpinButtons ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    if (MinValue == 0 && MaxValue == 0) {
        box.setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    } else {
        box.setRange(MinValue, MaxValue);
    }
}

SpinEditStyle& EditRepository::AddSpinStyle(const QString& name) {
    auto s = std::make_unique<SpinEditStyle>(name);
    // The reference is taken before the pointer moves; the style itself stays put on the heap as
    // the vector grows.
    auto& r = *s;
    styles_.push_back(std::move(s));
    return r;
}

ColorStyle& EditRepository::AddColorStyle(const QString& name) {
    auto s = std::make_unique<ColorStyle>(name);
    auto& r = *s;
    styles_.push_back(std::move(s));
    return r;
}

EditStyle* EditRepository::Find(const QString& name) const {
    // Of two styles with the same name, the one added first is found.
    for (auto& s : styles_)
        if (s->Name().compare(name, Qt::CaseInsensitive) == 0) return s.get();
    return nullptr;
}

bool SpinEditStyle::Masks() const { return DisplayFormat == QLatin1String(kCostMask); }

}  // namespace qx::ui
