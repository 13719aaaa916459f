// Money bills on the bill form: lines that name an account and an amount, the
// account typed by its name (code or pinyin) or picked from the tree of the
// bill's accounts, and the header's own account of transfers.
#include <algorithm>
#include <set>

#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "fuBillAction.h"
#include "qxClientUtils.h"
#include "qxDBTreeList.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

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
    }
    // The focused account when it has no sub-accounts; 0 otherwise.
    int64_t ChosenId() const {
        QTreeWidgetItem* i = currentItem();
        return i && i->childCount() == 0 ? FocusedKey().AsInt64Def(0) : 0;
    }
    void keyboardSearch(const QString& search) override {
        if (!typed_.isValid() || typed_.elapsed() > QApplication::keyboardInputInterval()) text_.clear();
        typed_.start();
        text_ += search.toStdString();
        if (const int64_t id = FindBillAccount(leaves_, text_); id > 0) FocusKey(Variant(id));
        else ui::DBTreeList::keyboardSearch(search);
    }

private:
    data::DataTable accounts_;
    std::vector<TqxBillAccount> leaves_;
    QElapsedTimer typed_;
    std::string text_;
};

}  // namespace

TqxBillAccountDelegate::TqxBillAccountDelegate(TqxBillActionForm& AForm, QObject* AParent)
    : QStyledItemDelegate(AParent), form_(AForm) {}

QWidget* TqxBillAccountDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    TqxBillConfiguration* c = form_.GetBillConfig();
    auto* tree = new TqxBillAccountTree(c ? c->DetailAccountCodes : std::string(), parent);
    tree->setObjectName("edAccount");
    auto* self = const_cast<TqxBillAccountDelegate*>(this);
    connect(tree, &QTreeWidget::itemActivated, self, [self, tree](QTreeWidgetItem* i) {
        if (!i || i->childCount() > 0) return;
        emit self->commitData(tree);
        emit self->closeEditor(tree);
    });
    return tree;
}

void TqxBillAccountDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The row's account, read from the lines (the cell itself may show its name).
    const auto* m = dynamic_cast<const TqxBillDetailModel*>(index.model());
    const int64_t id = m ? m->Cell(index.row(), "ACCOUNT_ID").AsInt64Def(0) : index.data(Qt::EditRole).toLongLong();
    static_cast<TqxBillAccountTree*>(editor)->FocusKey(Variant(id));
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

int64_t TqxBillActionForm::AccountOfText(const std::string& ACodes, const std::string& AText) {
    const int64_t id = FindBillAccount(BillAccounts(ACodes), AText);
    if (id <= 0) throw Exception("“" + text::Trim(AText) + "”不是可选的账户，请输入账户名称！");
    return id;
}

bool TqxBillActionForm::IsAccountBill() const {
    TqxBillConfiguration* c = GetBillConfig();
    return c && !c->DetailAccountCodes.empty();
}

void TqxBillActionForm::ApplyAccountLayout() {
    TqxBillConfiguration* c = GetBillConfig();
    QTableView* view = GetBillGrid();
    if (!c || !view || !OwnsDetailModel()) return;
    const bool money = IsAccountBill();
    const auto& cols = BillFormColumns();
    const int account = GetGridColumnByName("cvBillDetailAccountId");
    if (money) {
        // The lines hold an account, its amount and a remark.
        for (size_t i = 0; i < cols.size(); ++i) {
            const bool shown = cols[i].Name == "cvBillDetailAccountId" || cols[i].Name == "cvBillDetailTOTALMONEY" ||
                               cols[i].Name == "cvBillDetailRemark";
            SetColumnTag(static_cast<int>(i), shown ? 0 : 1);
            view->setColumnHidden(static_cast<int>(i), !shown);
        }
        QHeaderView* h = view->horizontalHeader();
        if (h->visualIndex(account) != 0) h->moveSection(h->visualIndex(account), 0);
        view->setColumnWidth(account, 200);
        view->setColumnWidth(GetGridColumnByName("cvBillDetailTOTALMONEY"), 140);
        if (!dynamic_cast<TqxBillAccountDelegate*>(view->itemDelegateForColumn(account)))
            view->setItemDelegateForColumn(account, new TqxBillAccountDelegate(*this, view));
    }
    // Money bills name no storehouse and collect nothing through a logistics company.
    if (money)
        for (const char* n : {"edStoreHouse", "ckEnableMaterialFlow", "edMaterialFlowCompany", "edMaterialFlowMoney"})
            if (QWidget* e = GetFormControl(n)) {
                e->setVisible(false);
                FindLayoutItemOf(e)->setVisible(false);
            }
    if (QWidget* e = GetFormControl("edAccount")) {
        const bool shown = !c->HeaderAccountCaption.empty();
        e->setVisible(shown);
        QLabel* item = FindLayoutItemOf(e);
        item->setVisible(shown);
        if (shown) item->setText(Q(c->HeaderAccountCaption));
        if (auto* line = qobject_cast<QLineEdit*>(e); line && shown) {
            QStringList names;
            for (const TqxBillAccount& a : BillAccounts(c->HeaderAccountCodes)) names << Q(a.Name);
            auto* completer = new QCompleter(names, line);
            completer->setFilterMode(Qt::MatchContains);
            line->setCompleter(completer);
        }
    }
    if (!c->TotalCaption.empty())
        if (QWidget* e = GetFormControl("edTotalMoney")) FindLayoutItemOf(e)->setText(Q(c->TotalCaption));
    if (auto* m = view->model()) emit m->headerDataChanged(Qt::Horizontal, 0, m->columnCount() - 1);
    ReflowHeader();
}

}  // namespace qx
