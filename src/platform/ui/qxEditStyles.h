// Named editing and colour styles, the way the client's code asks for them
// ("StylePrice", "ColEven"): a spin style carries the number formats and limits of
// numeric editors and applies them to a spin box; a colour style carries a colour.
// The repository owns its styles; names are found without regard to case. GUI
// thread only.
#pragma once
#include <QColor>
#include <QDoubleSpinBox>
#include <QString>
#include <memory>
#include <vector>

namespace qx::ui {

class EditStyle {
public:
    explicit EditStyle(QString name) : name_(std::move(name)) {}
    virtual ~EditStyle() = default;
    const QString& Name() const { return name_; }

private:
    QString name_;
};

class SpinEditStyle : public EditStyle {
public:
    using EditStyle::EditStyle;
    QString DisplayFormat = "0.00";
    QString EditFormat = "0.00";
    bool ValueFloat = true;
    bool SpinButtons = true;
    double MinValue = 0;
    double MaxValue = 0;  // 0 with 0: no limits
    // Decimals a format shows: the zeros and hashes after its point.
    static int DecimalsOf(const QString& format);
    // Formats, limits and buttons into the box.
    void ApplyTo(QDoubleSpinBox& box) const;
    // Whether the style hides its figures behind the cost mask (its display format is kCostMask).
    bool Masks() const;
};

class ColorStyle : public EditStyle {
public:
    using EditStyle::EditStyle;
    QColor Color = Qt::white;
};

class EditRepository {
public:
    SpinEditStyle& AddSpinStyle(const QString& name);
    ColorStyle& AddColorStyle(const QString& name);
    // Null when no style has the name.
    EditStyle* Find(const QString& name) const;

private:
    std::vector<std::unique_ptr<EditStyle>> styles_;
};

}  // namespace qx::ui
