// The detail grid and its cell editors: Tab past the cells that take no typing,
// the goods-code, unit, batch-code, area and made-date editors, Enter in a goods
// cell and on a cell not being edited, and the account tree of money bills.
#include "qxBillGridEditors.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>

#include "fuBillAction.h"
#include "qxBillAccounts.h"
#include "qxBillDetailCells.h"
#include "qxBillDetailColumns.h"
#include "qxBillDetailModel.h"
#include "qxBillFormClasses.h"
#include "qxClientUtils.h"
#include "qxDBTreeList.h"
#include "qxDateEdit.h"
#include "qxFramework.h"
#include "qxWindowKeys.h"

namespace qx {

QModelIndex TqxBillGridView::moveCursor(CursorAction ACursorAction, Qt::KeyboardModifiers AModifiers) {
    const QModelIndex base = QTableView::moveCursor(ACursorAction, AModifiers);
    auto stops = [this](const QModelIndex& cell) {
        const bool editable = (cell.flags() & Qt::ItemIsEnabled) && (cell.flags() & Qt::ItemIsEditable);
        return TabStop ? TabStop(cell) : editable;
    };
    if ((ACursorAction != MoveNext && ACursorAction != MovePrevious) || !base.isValid() || !model() || stops(base))
        return base;
    // On in the same direction, past a row's end into the next row, to a cell that takes typing.
    QHeaderView* header = horizontalHeader();
    const int step = ACursorAction == MoveNext ? 1 : -1;
    const int rows = model()->rowCount(), columns = header->count();
    int row = base.row(), at = header->visualIndex(base.column());
    for (int n = 0; n < rows * columns; ++n) {
        at += step;
        if (at < 0 || at >= columns) {
            row += step;
            at = step > 0 ? 0 : columns - 1;
        }
        if (row < 0 || row >= rows) break;
        const int column = header->logicalIndex(at);
        if (isColumnHidden(column) || isRowHidden(row)) continue;
        const QModelIndex cell = model()->index(row, column);
        if (stops(cell)) return cell;
    }
    // None ahead: where the table's own step goes.
    return base;
}

const std::string& DetailColumnName(int AColumn) {
    static const std::string none;
    const auto& c = BillFormColumns();
    return AColumn >= 0 && AColumn < static_cast<int>(c.size()) ? c[static_cast<size_t>(AColumn)].Name : none;
}

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The "…" of a button editor.
QIcon SelectorButtonIcon() {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(Qt::black);
    painter.drawText(p.rect(), Qt::AlignCenter, QString::fromUtf8("…"));
    return QIcon(p);
}

// Enter in the goods code, barcode or name editor: what is typed is looked up at
// once, before any key typed after it, and the focus moves on.
class TqxCellEnterFilter : public QObject {
public:
    // Made with the editor; it watches the editor's keys once the view gave the
    // editor to it (Install), so it sees Enter before the view's delegate does.
    TqxCellEnterFilter(TqxBillActionForm& form, QLineEdit* editor, int column)
        : QObject(editor), f_(form), e_(editor), column_(column) {
        setObjectName("cellEnterFilter");
    }
    static void Install(QWidget* editor) {
        if (QObject* f = editor->findChild<QObject*>("cellEnterFilter", Qt::FindDirectChildrenOnly))
            editor->installEventFilter(f);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        const std::string text = e_->text().trimmed().toStdString();
        RunGuarded([&] { f_.EntryKeys().GoodsCellEnter(column_, e_, e_->isModified(), text); });
        return true;
    }

private:
    TqxBillActionForm& f_;
    QLineEdit* e_;
    int column_;
};

// Editors of the goods-code, unit, batch-code, area and made-date columns.
class TqxDetailDelegate : public QStyledItemDelegate {
public:
    TqxDetailDelegate(TqxBillActionForm& form, QObject* parent) : QStyledItemDelegate(parent), f_(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!f_.OwnsDetailModel()) return QStyledItemDelegate::createEditor(parent, option, index);
        const std::string& name = DetailColumnName(index.column());
        QWidget* editor = nullptr;
        RunGuarded([&] {
            f_.cdsBillDetail.MoveTo(index.row());
            if (name == "cvBillDetailUNIT") {
                const auto* units = f_.GetUnitItems();
                if (!units) return;
                auto* box = new QComboBox(parent);
                box->setObjectName("cvBillDetailUNITEditor");
                for (auto& u : *units) box->addItem(Q(u.UnitName), QVariant::fromValue<qlonglong>(u.GoodsId));
                editor = box;
            } else if (name == "cvBillDetailMadeDate") {
                auto* date = new ui::DateEdit(parent);
                date->setObjectName("cvBillDetailMadeDateEditor");
                date->setCalendarPopup(true);
                date->setDisplayFormat("yyyy-MM-dd");
                editor = date;
            } else if (name == "cvBillDetailBatchCode" || name == "cvBillDetailArea") {
                auto* box = new QComboBox(parent);
                box->setObjectName(Q(name + "Editor"));
                box->setEditable(true);
                for (auto& s : f_.BatchDropDown(name == "cvBillDetailArea" ? "AREA" : "BATCH_CODE")) box->addItem(Q(s));
                editor = box;
            }
        });
        if (!editor) editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            if (const int n = index.data(TqxBillDetailModel::MaxLengthRole).toInt(); n > 0) line->setMaxLength(n);
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && IsGoodsEntryColumn(name))
            new TqxCellEnterFilter(f_, line, index.column());
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && name == "cvBillDetailGOODSCODE") {
            // The selector button: the editor closes as it was and the goods selector opens.
            QAction* button = line->addAction(SelectorButtonIcon(), QLineEdit::TrailingPosition);
            button->setObjectName("actGoodsSelector");
            button->setToolTip(QString::fromUtf8("选择商品"));
            QObject::connect(button, &QAction::triggered, line, [form = &f_, line, column = index.column()] {
                QAbstractItemView* view = form->GetBillGrid();
                QMetaObject::invokeMethod(view, "closeEditor", Q_ARG(QWidget*, line),
                                          Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
                RunGuarded([form, column] {
                    if (form->SelectGoods(0, std::string())) form->GoodsFilledInGrid(0, column);
                });
            });
        }
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        TqxCellEnterFilter::Install(editor);
        if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            const QDate d = QDate::fromString(index.data(Qt::EditRole).toString().left(10), Qt::ISODate);
            date->setDate(d.isValid() ? d : QDate::currentDate());
            return;
        }
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) return QStyledItemDelegate::setEditorData(editor, index);
        if (box->isEditable()) {
            box->setCurrentText(index.data(Qt::EditRole).toString());
            return;
        }
        const int at = box->findData(index.data(Qt::EditRole).toLongLong());
        box->setCurrentIndex(at);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* date = qobject_cast<QDateEdit*>(editor)) {
            model->setData(index, date->date(), Qt::EditRole);
            return;
        }
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) return QStyledItemDelegate::setModelData(editor, model, index);
        model->setData(index, box->isEditable() ? QVariant(box->currentText()) : box->currentData(), Qt::EditRole);
    }

private:
    TqxBillActionForm& f_;
};

// Enter on a cell that is not being edited.
class TqxEnterFilter : public QObject {
public:
    TqxEnterFilter(TqxBillActionForm& form, QTableView* view) : QObject(view), f_(form), v_(view) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || o != v_) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // A money line: Enter on its account goes on to the amount (or opens the accounts).
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier &&
            v_->currentIndex().isValid() && !v_->isAncestorOf(QApplication::focusWidget())) {
            bool ran = false;
            const QModelIndex i = v_->currentIndex();
            RunGuarded([&] { ran = f_.EntryKeys().MoneyCellEnter(i.row(), i.column()); });
            if (ran) return true;
        }
        if (!f_.OwnsDetailModel()) return false;
        // Down on the last line adds a line.
        if (k->key() == Qt::Key_Down && k->modifiers() == Qt::NoModifier) {
            bool added = false;
            RunGuarded([&] { added = f_.EntryKeys().DownOnLastLine(); });
            return added;
        }
        // While a cell is edited its editor takes the keys.
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
            return false;
        const QModelIndex i = v_->currentIndex();
        if (!i.isValid()) return false;
        // Enter that closes a cell editor with typed text commits that text; it searches nothing more.
        if (auto* typed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            typed && typed->isModified() && v_->isAncestorOf(typed))
            return false;
        bool ran = false;
        RunGuarded([&] {
            f_.cdsBillDetail.MoveTo(i.row());
            ran = f_.cvBillDetailEditKeyDown(i.column(), false, i.data(Qt::DisplayRole).toString().toStdString());
            // Nothing to look up: Enter moves on.
            if (!ran && IsGoodsEntryColumn(DetailColumnName(i.column())) && f_.EntryKeys().Keyed()) {
                f_.EntryKeys().MoveOnFromGoodsCell(i.row(), i.column());
                ran = true;
            }
        });
        return ran;
    }

private:
    TqxBillActionForm& f_;
    QTableView* v_;
};


// The accounts under the codes as a tree (their parents among them); a leaf is
// the one chosen. Typed text finds an account as a typed cell does.
class TqxBillAccountTree : public ui::DBTreeList {
public:
    TqxBillAccountTree(const std::string& codes, QWidget* parent)
        : ui::DBTreeList(parent), accounts_("BillAccounts"), leaves_(BillAccounts(codes)) {
        ParentField = "PARENT_ID";
        accounts_.AddField("ID_", data::DataType::Int64);
        accounts_.AddField("PARENT_ID", data::DataType::Int64);
        accounts_.AddField("NAME_", data::DataType::String, 100);
        accounts_.Open();
        const std::vector<std::string> under = SplitAccountCodes(codes);
        data::DataTable* t = TqxFramework::HasInstance() ? Framework().GetLookupInterface().GetAccountLookupTable() : nullptr;
        const int id = t ? t->FindField("ID_") : -1, name = t ? t->FindField("NAME_") : -1,
                  code = t ? t->FindField("CODE_") : -1, up = t ? t->FindField("PARENT_ID") : -1;
        if (t && t->Active() && id >= 0 && name >= 0 && code >= 0)
            for (int i = 0; i < t->RecordCount(); ++i) {
                const auto& row = t->RowValues(i);
                if (!UnderAccountCodes(row.at(static_cast<size_t>(code)).AsStringDef(""), under)) continue;
                accounts_.AppendRecord({row.at(static_cast<size_t>(id)),
                                        up >= 0 ? row.at(static_cast<size_t>(up)) : Variant::Null(),
                                        row.at(static_cast<size_t>(name))});
            }
        SetTable(&accounts_);
        RefreshNodes();
        // Nothing is chosen until the user chooses: a move to an account is a
        // choice, not the one the list makes by itself as it takes the focus.
        setCurrentItem(nullptr);
        connect(this, &QTreeWidget::currentItemChanged, this, [this] {
            if (!focusing_) chosen_ = true;
        });
    }
    // The focused account when the user chose it (typed, moved to, clicked or
    // Enter) and it has no sub-accounts; 0 otherwise. The item the list stands on
    // by itself (the first, once it has the focus) is no choice.
    int64_t ChosenId() const {
        QTreeWidgetItem* i = currentItem();
        return chosen_ && i && i->childCount() == 0 ? FocusedKey().AsInt64Def(0) : 0;
    }
    void MarkChosen() { chosen_ = true; }
    void ForgetChoice() { chosen_ = false; }
    // What was typed into the list last (empty once the list was moved by other keys).
    const std::string& Typed() const { return text_; }
    void keyboardSearch(const QString& search) override {
        if (!typed_.isValid() || typed_.elapsed() > QApplication::keyboardInputInterval()) text_.clear();
        typed_.start();
        text_ += search.toStdString();
        chosen_ = true;
        if (const int64_t id = FindBillAccount(leaves_, text_); id > 0) FocusKey(Variant(id));
        else ui::DBTreeList::keyboardSearch(search);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // A text that names no account is refused in words, not taken as the account the list stands on.
        if (enter && !text_.empty() && FindBillAccount(leaves_, text_) <= 0) {
            const std::string typed = text_;
            text_.clear();
            RunGuarded([&] { AccountOfText(leaves_, typed); });
            return;
        }
        // Moved with the arrows: the focused account counts. A modifier alone (the
        // Shift of a capital letter) moves nothing.
        const bool modifier = IsModifierAlone(e->key()) || e->key() == Qt::Key_CapsLock;
        if (!enter && !modifier && e->text().isEmpty()) text_.clear();
        ui::DBTreeList::keyPressEvent(e);
        if (enter) chosen_ = true;
    }
    void mousePressEvent(QMouseEvent* e) override {
        chosen_ = true;
        ui::DBTreeList::mousePressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        focusing_ = true;
        ui::DBTreeList::focusInEvent(e);
        focusing_ = false;
    }

private:
    bool chosen_ = false, focusing_ = false;
    data::DataTable accounts_;
    std::vector<TqxBillAccount> leaves_;
    QElapsedTimer typed_;
    std::string text_;
};

}  // namespace

QStyledItemDelegate* NewDetailDelegate(TqxBillActionForm& AForm, QObject* AParent) {
    return new TqxDetailDelegate(AForm, AParent);
}

QObject* NewDetailEnterFilter(TqxBillActionForm& AForm, QTableView* AView) { return new TqxEnterFilter(AForm, AView); }

TqxBillAccountDelegate::TqxBillAccountDelegate(TqxBillActionForm& AForm, QObject* AParent)
    : QStyledItemDelegate(AParent), form_(AForm) {}

QWidget* TqxBillAccountDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex& index) const {
    TqxBillConfiguration* c = form_.GetBillConfig();
    auto* tree = new TqxBillAccountTree(c ? c->DetailAccountCodes : std::string(), parent);
    tree->setObjectName("edAccount");
    auto* self = const_cast<TqxBillAccountDelegate*>(this);
    TqxBillActionForm* form = &form_;
    const int row = index.row();
    connect(tree, &QTreeWidget::itemActivated, self, [self, tree, form, row](QTreeWidgetItem* i) {
        if (!i || i->childCount() > 0) return;
        tree->MarkChosen();
        emit self->commitData(tree);
        emit self->closeEditor(tree);
        // The amount is keyed next.
        RunGuarded([form, row] { form->EntryKeys().AccountChosen(row); });
    });
    return tree;
}

void TqxBillAccountDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The row's account, read from the lines (the cell itself may show its name).
    const auto* m = dynamic_cast<const TqxBillDetailModel*>(index.model());
    const int64_t id = m ? m->Cell(index.row(), "ACCOUNT_ID").AsInt64Def(0) : index.data(Qt::EditRole).toLongLong();
    auto* tree = static_cast<TqxBillAccountTree*>(editor);
    if (!tree->FocusKey(Variant(id))) tree->setCurrentItem(nullptr);
    tree->ForgetChoice();
}

void TqxBillAccountDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (const int64_t id = static_cast<TqxBillAccountTree*>(editor)->ChosenId(); id > 0)
        model->setData(index, QVariant::fromValue<qlonglong>(id), Qt::EditRole);
}

void TqxBillAccountDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                  const QModelIndex&) const {
    editor->setGeometry(option.rect.x(), option.rect.y(), std::max(option.rect.width(), 220), 200);
}

bool TqxBillAccountDelegate::eventFilter(QObject* editor, QEvent* event) {
    // The base commits and closes on Enter a moment later, after the tree's own
    // activation has already closed the editor.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return false;
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}
}  // namespace qx
