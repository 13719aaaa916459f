// Small widgets of the plug-in bill form: the caption dialog, clickable
// captions and labels, the clearable date and the typed-change probe.
#pragma once

#include <functional>

#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "qxDialog.h"
#include "qxClientUtils.h"

namespace qx {

// The earliest date stands for no date and shows empty.
inline const QDate kNoDate{1900, 1, 1};

// The caption editor "修改标题".
class TfmCaptionModifyer : public TqxDialog {
public:
    explicit TfmCaptionModifyer(const QString& caption, QWidget* parent = nullptr) : TqxDialog(parent) {
        setObjectName("TfmCaptionModifyer");
        setWindowTitle(QString::fromUtf8("修改标题"));
        auto* l = new QVBoxLayout(this);
        edCaption = new QLineEdit(caption, this);
        edCaption->setObjectName("edCaption");
        l->addWidget(edCaption);
        auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        l->addWidget(b);
        connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    QLineEdit* edCaption;
};

// A layout item's caption: a click edits it.
class TqxLayoutCaption : public QLabel {
public:
    TqxLayoutCaption(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), click_(std::move(onClick)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton && click_) click_();
    }

public:
    std::function<void()> click_;
};

// Backspace clears the date.
class TqxClearableDateEdit : public QDateEdit {
public:
    explicit TqxClearableDateEdit(QWidget* parent) : QDateEdit(parent) {
        setDisplayFormat("yyyy-MM-dd");
        setCalendarPopup(true);
        setMinimumDate(kNoDate);
        setSpecialValueText(" ");
        setDate(kNoDate);
    }

protected:
    // Tab goes on to the next field of the bill, not through the date's parts
    // (the arrows and typing reach those).
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Backspace && !isReadOnly()) {
            setDate(kNoDate);
            e->accept();
            return;
        }
        QDateEdit::keyPressEvent(e);
    }
};

// A label that runs its action when clicked.
class TqxClickLabel : public QLabel {
public:
    TqxClickLabel(QWidget* parent, std::function<void()> click) : QLabel(parent), click_(std::move(click)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        QLabel::mouseReleaseEvent(e);
        if (e->button() == Qt::LeftButton && click_) RunGuarded(click_);
    }

private:
    std::function<void()> click_;
};

// Whether an editor held a typed change when Enter or leaving ended it (the
// header write clears the flag before later handlers run).
// A typed value the check refuses is not written.
class TqxModifiedProbe : public QObject {
public:
    TqxModifiedProbe(QLineEdit* editor, std::function<bool()> check)
        : QObject(editor), e_(editor), check_(std::move(check)) {
        editor->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        const bool enter = e->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return ||
                                                             static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter);
        if (!enter && e->type() != QEvent::FocusOut) return false;
        if (!e_->isModified()) return false;
        if (check_ && !check_()) return enter;
        modified = true;
        return false;
    }
    bool modified = false;

private:
    QLineEdit* e_;
    std::function<bool()> check_;
};

}  // namespace qx
