/*
 * Shows a chosen row's name in a closed combo box and lets the user pick another from a tree in a
 * popup frame. The combo has one item, whose text RefreshText looks up in the table by the stored
 * key. Opening goes through showPopup, which has PrepareTree reload the nodes, places the frame
 * and gives the tree the focus. From there the tree's keys come back through eventFilter and its
 * clicks through a connection, and both end in Choose. The popup and tree pointers are shared by
 * both classes and reset when the widgets are destroyed.
 */
#include "qxDropDownTreeList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>

#include "qxDBTreeList.h"
#include "qxDataTable.h"
#include "qxUtils.h"

namespace qx {

namespace {
// The drop-down's window: a click on the editor that closes it does not open it again.
class TqxTreePopup : public QFrame {
public:
    TqxTreePopup(QComboBox* owner) : QFrame(owner, Qt::Popup), owner_(owner) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Qt closes a popup on a press outside it and then replays that press to the widget below.
        // Over the editor the replay would open the tree again, so it is turned off before the
        // base class closes the popup.
        if (!rect().contains(e->position().toPoint()) &&
            owner_->rect().contains(owner_->mapFromGlobal(e->globalPosition().toPoint())))
            setAttribute(Qt::WA_NoMouseReplay);
        QFrame::mousePressEvent(e);
    }

private:
    QComboBox* owner_;
};

// Typed letters find a node by the start of its name or of its pinyin initials
// ("sj" finds 手机故障), the next one after the focused node first.
class TqxInnerTree : public ui::DBTreeList {
public:
    using ui::DBTreeList::DBTreeList;
    void keyboardSearch(const QString& search) override {
        // Letters typed within the system's keyboard input interval add up to one search text: "s"
        // then "j" looks for "sj". After a longer pause the text starts afresh.
        if (!typed_.isValid() || typed_.elapsed() > QApplication::keyboardInputInterval()) text_.clear();
        typed_.start();
        text_ += search;
        std::vector<QTreeWidgetItem*> nodes;
        // The iterator walks the whole tree from top to bottom, so nodes inside folded branches
        // are found too.
        for (QTreeWidgetItemIterator it(this); *it; ++it) nodes.push_back(*it);
        if (nodes.empty()) return;
        // A fresh search starts after the focused node; a longer one may stay on it.
        const auto at = std::find(nodes.begin(), nodes.end(), currentItem());
        // With 5 nodes and the last one (index 4) focused, a first letter gives from = 5, which
        // the modulo below wraps to node 0; the focused node is then tried last. A second letter
        // gives from = 4, so a node that still matches keeps the focus.
        size_t from = at == nodes.end() ? 0 : static_cast<size_t>(at - nodes.begin()) + (text_.size() == 1 ? 1 : 0);
        for (size_t n = 0; n < nodes.size(); ++n) {
            QTreeWidgetItem* node = nodes[(from + n) % nodes.size()];
            const QString name = node->text(0);
            const QString py = QString::fromStdString(TqxUtils::GetPYCode(name.toStdString()));
            if (name.startsWith(text_, Qt::CaseInsensitive) || py.startsWith(text_, Qt::CaseInsensitive)) {
                setCurrentItem(node);
                scrollToItem(node);
                return;
            }
        }
    }

private:
    QElapsedTimer typed_;
    QString text_;
};
}  // namespace

// ---- properties ----

TqxDropDownTreeEditProperties::TqxDropDownTreeEditProperties(TqxDropDownTreeEdit& owner) : owner_(owner) {
    // The tree exists from the start so that its field names can be set before the first
    // drop-down. The editor's QComboBox part is already built here, as TreeList needs for the
    // popup's parent.
    TreeList();
}

// The popup is also a child of the editor, but the editor's members go before its base class.
// Deleting it here lets the destroyed handlers reset popup_ and tree_ while this object still
// exists.
TqxDropDownTreeEditProperties::~TqxDropDownTreeEditProperties() { delete popup_; }

ui::DBTreeList* TqxDropDownTreeEditProperties::TreeList() {
    if (tree_) return tree_;
    // The popup can outlast its tree, in which case it is kept and gets a new tree.
    if (!popup_) {
        popup_ = new TqxTreePopup(&owner_);
        popup_->setObjectName("InnerTreePopup");
        popup_->setFrameShape(QFrame::Box);
        auto* l = new QVBoxLayout(popup_);
        l->setContentsMargins(1, 1, 1, 1);
        QObject::connect(popup_, &QObject::destroyed, popup_, [this] { popup_ = nullptr; });
    }
    tree_ = new TqxInnerTree(popup_);
    tree_->setObjectName("InnerTreeList");
    // The drop-down only picks a key: the table's own cursor is left alone.
    tree_->SyncCursor = false;
    // Key presses in the tree pass through the editor's eventFilter first, which handles choosing
    // and closing.
    tree_->installEventFilter(&owner_);
    popup_->layout()->addWidget(tree_);
    QObject::connect(tree_, &QObject::destroyed, tree_, [this] { tree_ = nullptr; });
    QObject::connect(tree_, &QTreeWidget::itemClicked, &owner_, [this](QTreeWidgetItem* item) {
        if (item && tree_) owner_.Choose(tree_->FocusedKey());
    });
    return tree_;
}

void TqxDropDownTreeEditProperties::PrepareTree() {
    ui::DBTreeList* tree = TreeList();
    // Opening comes before SetTable and RefreshNodes, so the nodes are read from an open table.
    // Without the callback a closed source stays closed.
    if (DataSource && !DataSource->Active() && OpenDataSource) OpenDataSource(*DataSource);
    tree->SetTable(DataSource);
    tree->RefreshNodes();
}

// ---- editor ----

TqxDropDownTreeEdit::TqxDropDownTreeEdit(QWidget* parent) : QComboBox(parent), props_(*this) {
    setEditable(false);
    // This one item carries the shown name; RefreshText rewrites its text at index 0.
    addItem(QString());
}

TqxDropDownTreeEdit::~TqxDropDownTreeEdit() = default;

void TqxDropDownTreeEdit::SetEditValue(const Variant& value) {
    value_ = value;
    RefreshText();
}

// The rows are scanned by index, which leaves the table's cursor alone. Keys are compared as
// 64-bit integers, so KeyField has to hold whole numbers. A closed table, an empty value, an
// unknown field or a missing row leaves the text blank.
void TqxDropDownTreeEdit::RefreshText() {
    QString text;
    const data::DataTable* t = props_.DataSource;
    const ui::DBTreeList* tree = props_.TreeList();
    if (t && t->Active() && !value_.IsEmptyOrNull()) {
        const int key = t->FindField(tree->KeyField), name = t->FindField(tree->DisplayField);
        for (int i = 0; key >= 0 && name >= 0 && i < t->RecordCount(); ++i) {
            const auto& row = t->RowValues(i);
            const Variant& k = row.at(static_cast<size_t>(key));
            if (!k.IsEmptyOrNull() && k.AsInt64() == value_.AsInt64()) {
                text = QString::fromStdString(row.at(static_cast<size_t>(name)).AsStringDef(""));
                break;
            }
        }
    }
    setItemText(0, text);
}

bool TqxDropDownTreeEdit::PopupVisible() const { return props_.popup_ && props_.popup_->isVisible(); }

void TqxDropDownTreeEdit::showPopup() {
    if (readOnly_ || !isEnabled() || PopupVisible()) return;
    props_.PrepareTree();
    ui::DBTreeList* tree = props_.TreeList();
    // When the value has no node, the first top-level node becomes current so that the arrows and
    // Enter have a starting point. Signals are blocked because this is not the user's move.
    if (!tree->FocusKey(value_) && tree->topLevelItemCount() > 0) {
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(tree->topLevelItem(0));
    }
    QFrame* popup = props_.popup_;
    // Under the editor, as wide as it (a narrow one gets room for the names), above it
    // when the screen ends below.
    const int rows = std::max(1, std::min(12, static_cast<int>(tree->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive).size())));
    // An empty tree has no row to measure and reports a negative hint; the font height then
    // decides.
    const int rowHeight = std::max(tree->sizeHintForRow(0), fontMetrics().height() + 4);
    // For example, 30 nodes with rows 20 high show 12 rows: 12 * 20 + 8 = 248. An empty tree still
    // gets one row.
    const QSize size(std::max(width(), 220), rows * rowHeight + 8);
    QPoint at = mapToGlobal(rect().bottomLeft());
    if (const QScreen* s = screen()) {
        const QRect room = s->availableGeometry();
        // With the editor's top at 700, at.y() 724 and a height of 248, a screen ending at 900 is
        // too short (972), so the popup moves up to 700 - 248 = 452. If it fits neither way, it
        // stays below.
        if (at.y() + size.height() > room.bottom() && mapToGlobal(QPoint(0, 0)).y() - size.height() >= room.top())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The left limit is applied last, so a popup wider than the screen keeps its left edge
        // visible.
        at.setX(std::max(room.left(), std::min(at.x(), room.right() - size.width())));
    }
    popup->setGeometry(QRect(at, size));
    popup->show();
    tree->setFocus(Qt::PopupFocusReason);
    if (QTreeWidgetItem* i = tree->currentItem()) tree->scrollToItem(i);
}

void TqxDropDownTreeEdit::hidePopup() {
    if (props_.popup_) props_.popup_->hide();
    QComboBox::hidePopup();
}

// The popup closes and the editor regains the focus even when an empty key is refused. Chosen is
// emitted without comparing values, so picking the same row again reports it too.
void TqxDropDownTreeEdit::Choose(const Variant& value) {
    hidePopup();
    setFocus(Qt::PopupFocusReason);
    if (value.IsEmptyOrNull() && !props_.AllowClear) return;
    SetEditValue(value);
    emit Chosen();
}

bool TqxDropDownTreeEdit::event(QEvent* e) {
    // Delete that clears the value is the editor's, not the window's delete command.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Accepting the override makes Qt deliver the key to keyPressEvent, which tests the same
        // conditions. With nothing to clear, a window shortcut on the key may still run.
        if ((k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace) && k->modifiers() == Qt::NoModifier &&
            props_.AllowClear && !readOnly_ && !value_.IsEmptyOrNull()) {
            e->accept();
            return true;
        }
    }
    return QComboBox::event(e);
}

void TqxDropDownTreeEdit::keyPressEvent(QKeyEvent* e) {
    const bool alt = e->modifiers() & Qt::AltModifier;
    switch (e->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (props_.AllowClear && !readOnly_ && !value_.IsEmptyOrNull()) {
                SetEditValue(Variant::Null());
                emit Chosen();
            }
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // With Alt the key goes on to QComboBox, where Alt+Down calls showPopup.
            if (alt) break;
            [[fallthrough]];
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The value changes only through the tree.
            e->accept();
            return;
        default:
            break;
    }
    const QString typed = e->text();
    // Space is left out because QComboBox itself opens the drop-down with it.
    if (props_.ImmediateDropDown && !typed.isEmpty() && typed.at(0).isPrint() && !typed.at(0).isSpace() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        showPopup();
        // showPopup does nothing on a read-only or disabled editor, hence the check. This first
        // letter is passed on by hand; later ones reach the focused tree directly.
        if (PopupVisible()) props_.TreeList()->keyboardSearch(typed);
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TqxDropDownTreeEdit::mousePressEvent(QMouseEvent* e) {
    if (!props_.ImmediatePopup && e->button() == Qt::LeftButton) {
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        if (style()->hitTestComplexControl(QStyle::CC_ComboBox, &opt, e->position().toPoint(), this) !=
            QStyle::SC_ComboBoxArrow) {
            setFocus(Qt::MouseFocusReason);
            return;
        }
    }
    QComboBox::mousePressEvent(e);
}

// The value stays as it is, and the ignored event goes on to the parent, which can scroll.
void TqxDropDownTreeEdit::wheelEvent(QWheelEvent* e) { e->ignore(); }

bool TqxDropDownTreeEdit::eventFilter(QObject* watched, QEvent* e) {
    if (watched == props_.tree_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool alt = k->modifiers() & Qt::AltModifier;
        switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter is consumed even without a current node, and the popup then stays open.
                if (props_.tree_->currentItem()) Choose(props_.tree_->FocusedKey());
                return true;
            case Qt::Key_Escape:
            case Qt::Key_F4:
                hidePopup();
                setFocus(Qt::PopupFocusReason);
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                if (!alt) break;
                hidePopup();
                setFocus(Qt::PopupFocusReason);
                return true;
            default:
                break;
        }
    }
    return QComboBox::eventFilter(watched, e);
}

}  // namespace qx
