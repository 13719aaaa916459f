#include "qxCellEditorKeys.h"

#include <QAbstractItemView>
#include <QAbstractItemDelegate>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QWheelEvent>

namespace qx::ui {

namespace {

constexpr const char* kWatcherName = "qxGridKeysInCells";

bool IsRowKey(const QKeyEvent& k) {
    // Alt+↓ opens an editor's drop-down.
    if (k.modifiers() & Qt::AltModifier) return false;
    return k.key() == Qt::Key_Up || k.key() == Qt::Key_Down || k.key() == Qt::Key_PageUp || k.key() == Qt::Key_PageDown;
}

// ← or → that leaves the text of the cell editor w: its caret stands at that
// edge with nothing selected, or the whole text is selected.
bool LeavesTheText(QWidget* w, const QKeyEvent& k) {
    if ((k.key() != Qt::Key_Left && k.key() != Qt::Key_Right) || k.modifiers() != Qt::NoModifier) return false;
    if (qobject_cast<QDateTimeEdit*>(w)) return false;
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    qsizetype before = 0, after = 0;  // a spin box's prefix and suffix the caret never enters
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        if (!box->isEditable()) return true;
        line = box->lineEdit();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        line = spin->findChild<QLineEdit*>();
        if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
            before = d->prefix().size();
            after = d->suffix().size();
        } else if (auto* i = qobject_cast<QSpinBox*>(w)) {
            before = i->prefix().size();
            after = i->suffix().size();
        }
    }
    if (!line) return false;
    const QString text = line->text();
    if (line->hasSelectedText()) return line->selectedText() == text.mid(before, text.size() - before - after) ||
                                        line->selectedText() == text;
    return k.key() == Qt::Key_Right ? line->cursorPosition() >= text.size() - after : line->cursorPosition() <= before;
}

class CellKeys : public QObject {
public:
    explicit CellKeys(QAbstractItemView* view) : QObject(view), view_(view) {
        setObjectName(kWatcherName);
        view->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == view_->viewport()) {
            // A cell editor shows: its keys are watched from now on.
            if (e->type() == QEvent::ChildPolished)
                if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) Watch(w);
            return false;
        }
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::Wheel) return false;
        auto* w = qobject_cast<QWidget*>(o);
        // A drop-down of the editor (a window of its own) keeps its keys.
        if (!w || w->window() != view_->window()) return false;
        if (e->type() == QEvent::KeyPress) {
            const auto& k = *static_cast<QKeyEvent*>(e);
            // Only the first delivery, to the editor with the focus (not its parts again).
            const bool row = IsRowKey(k) && StepsItsValue(w);
            if (!row && !(w->hasFocus() && LeavesTheText(w, k))) return false;
            // The grid's own key: the open cell gives what is typed and the focus moves.
            QKeyEvent copy(QEvent::KeyPress, k.key(), k.modifiers(), k.text(), k.isAutoRepeat(), k.count());
            QCoreApplication::sendEvent(view_, &copy);
            return true;
        }
        if (!StepsItsValue(w)) return false;
        const auto& wheel = *static_cast<QWheelEvent*>(e);
        QWheelEvent copy(view_->viewport()->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(),
                         wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(),
                         wheel.inverted(), wheel.source());
        QCoreApplication::sendEvent(view_->viewport(), &copy);
        return true;
    }

private:
    // A number, date or list editor, or a part of one, below the viewport.
    bool StepsItsValue(QWidget* w) const {
        for (; w && w != view_->viewport(); w = w->parentWidget())
            if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) return true;
        return false;
    }
    void Watch(QWidget* editor) {
        editor->installEventFilter(this);
        for (QWidget* part : editor->findChildren<QWidget*>()) part->installEventFilter(this);
    }

    QAbstractItemView* view_;
};

}  // namespace

void KeepGridKeysInCells(QAbstractItemView* view) {
    if (!view || view->findChild<QObject*>(kWatcherName, Qt::FindDirectChildrenOnly)) return;
    new CellKeys(view);
}

void CommitCellEditor(QAbstractItemView* view, QWidget* editor) {
    QMetaObject::invokeMethod(view, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(view, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

}  // namespace qx::ui
