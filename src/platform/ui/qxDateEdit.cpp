#include "qxDateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace qx::ui {

namespace {
std::function<void(const QString&)>& Handler() {
    static std::function<void(const QString&)> h;
    return h;
}
}  // namespace

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent) {
    committed_ = date();
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!typing_) committed_ = d;
    });
    connect(this, &QDateEdit::editingFinished, this, [this] { committed_ = date(); });
}

DateEdit::DateEdit(const QDate& d, QWidget* parent) : DateEdit(parent) { setDate(d); }

void DateEdit::keyPressEvent(QKeyEvent* e) {
    struct Typing {
        bool& on;
        explicit Typing(bool& flag) : on(flag) { on = true; }
        ~Typing() { on = false; }
    } typing(typing_);
    const QString t = e->text();
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QChar ch = t.size() == 1 ? t[0] : QChar();
    if (plain && (ch == QLatin1Char('-') || ch == QLatin1Char('/') || ch == QLatin1Char('.'))) {
        // The part just filled moved on already; otherwise on to the next part.
        const bool moved = advanced_;
        advanced_ = false;
        section_ = NoSection;
        if (moved) return;
        QKeyEvent separator(e->type(), Qt::Key_Minus, e->modifiers(), QStringLiteral("-"));
        QDateEdit::keyPressEvent(&separator);
        return;
    }
    advanced_ = false;
    if (!plain || !ch.isDigit()) {
        section_ = NoSection;
        QDateEdit::keyPressEvent(e);
        return;
    }
    // The first digit into a part replaces the part; the whole text selected
    // starts over at the first part.
    QLineEdit* line = lineEdit();
    if (line->hasSelectedText() && line->selectionStart() == 0 && line->selectedText().size() == line->text().size()) {
        setSelectedSection(sectionAt(0));
        section_ = sectionAt(0);
    } else if (currentSection() != section_) {
        setSelectedSection(currentSection());
        section_ = currentSection();
    }
    QDateEdit::keyPressEvent(e);
    if (currentSection() != section_) {
        advanced_ = true;
        section_ = NoSection;
    }
}

void DateEdit::mousePressEvent(QMouseEvent* e) {
    section_ = NoSection;
    advanced_ = false;
    QDateEdit::mousePressEvent(e);
}

void DateEdit::focusInEvent(QFocusEvent* e) {
    section_ = NoSection;
    advanced_ = false;
    QDateEdit::focusInEvent(e);
}

void DateEdit::SetRefusalHandler(std::function<void(const QString&)> handler) { Handler() = std::move(handler); }

QString DateEdit::RefusalText(const QString& typed) {
    return QStringLiteral("“") + typed + QStringLiteral("”不是正确的日期！");
}

QValidator::State DateEdit::validate(QString& input, int& pos) const {
    const QValidator::State state = QDateEdit::validate(input, pos);
    if (state != QValidator::Invalid || pending_) return state;
    // Whole numbers in every part, yet no such day: a typed date that does not
    // exist ("2026-13-14"; "2026-02-030" after 3 and 0 typed into February's day).
    static const QRegularExpression shape(QStringLiteral("^\\s*(\\d{4})\\D(\\d{1,3})\\D(\\d{1,3})\\s*$"));
    const QRegularExpressionMatch m = shape.match(input);
    if (!m.hasMatch()) return state;
    // A part of three digits is the editor's padding zero and the key typed after it.
    auto part = [&m](int i) {
        QString p = m.captured(i);
        return p.size() == 3 && p.startsWith(QLatin1Char('0')) ? p.mid(1) : p;
    };
    const QString month = part(2), day = part(3);
    if (month.size() > 2 || day.size() > 2 || QDate(m.captured(1).toInt(), month.toInt(), day.toInt()).isValid())
        return state;
    pending_ = true;
    const QString typed = m.captured(1) + QLatin1Char('-') + month + QLatin1Char('-') + day;
    auto* self = const_cast<DateEdit*>(this);
    QTimer::singleShot(0, self, [self, typed] { self->Refuse(typed); });
    return state;
}

void DateEdit::Refuse(const QString& typed) {
    // The date stays what it was before the typing; the half-typed text goes.
    setDate(committed_.isValid() ? committed_ : date());
    const QString text = RefusalText(typed);
    if (Handler())
        Handler()(text);
    else
        QMessageBox::warning(this, QString(), text);
    pending_ = false;
}

}  // namespace qx::ui
