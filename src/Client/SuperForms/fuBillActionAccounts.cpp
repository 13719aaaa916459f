// Money bills on the bill form: lines that name an account and an amount, the
// account typed by its name (code or pinyin) or picked from a list, and the
// header's own account of transfers.
#include <algorithm>
#include <set>

#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>

#include "fuBillAction.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::vector<std::string> CodesOf(const std::string& codes) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= codes.size()) {
        const size_t comma = std::min(codes.find(',', from), codes.size());
        if (std::string t = text::Trim(codes.substr(from, comma - from)); !t.empty()) out.push_back(t);
        from = comma + 1;
    }
    return out;
}

// The lines' account cell: an editable list of the bill's accounts that
// completes what is typed; the text goes to the form, which finds the account.
class TqxBillAccountDelegate : public QStyledItemDelegate {
public:
    TqxBillAccountDelegate(TqxBillActionForm& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->setObjectName("edDetailAccount");
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        TqxBillConfiguration* c = form_.GetBillConfig();
        for (const TqxBillAccount& a : BillAccounts(c ? c->DetailAccountCodes : std::string()))
            box->addItem(Q(a.Name), QVariant::fromValue<qlonglong>(a.Id));
        box->completer()->setFilterMode(Qt::MatchContains);
        box->completer()->setCompletionMode(QCompleter::PopupCompletion);
        // Nothing is chosen until the user types or picks.
        box->setCurrentIndex(-1);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        box->setCurrentText(index.data(Qt::DisplayRole).toString());
        // What is typed replaces the account shown.
        box->lineEdit()->selectAll();
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const QString text = static_cast<QComboBox*>(editor)->currentText().trimmed();
        if (text == index.data(Qt::DisplayRole).toString().trimmed()) return;
        model->setData(index, text, Qt::EditRole);
    }

private:
    TqxBillActionForm& form_;
};

}  // namespace

std::vector<TqxBillAccount> BillAccounts(const std::string& ACodes) {
    std::vector<TqxBillAccount> out;
    const std::vector<std::string> codes = CodesOf(ACodes);
    data::DataTable* t = TqxFramework::HasInstance() ? Framework().GetLookupInterface().GetAccountLookupTable() : nullptr;
    if (codes.empty() || !t || !t->Active()) return out;
    const int id = t->FindField("ID_"), name = t->FindField("NAME_"), code = t->FindField("CODE_"),
              py = t->FindField("PY_"), up = t->FindField("PARENT_ID");
    if (id < 0 || name < 0 || code < 0) return out;
    auto at = [&](int row, int f) { return f < 0 ? Variant() : t->RowValues(row).at(static_cast<size_t>(f)); };
    // Only accounts without sub-accounts take money.
    std::set<int64_t> parents;
    for (int i = 0; up >= 0 && i < t->RecordCount(); ++i)
        if (const int64_t p = at(i, up).AsInt64Def(0); p != at(i, id).AsInt64Def(0)) parents.insert(p);
    for (int i = 0; i < t->RecordCount(); ++i) {
        const std::string c = at(i, code).AsStringDef("");
        bool under = false;
        for (const std::string& p : codes) under = under || c.rfind(p, 0) == 0;
        const int64_t self = at(i, id).AsInt64Def(0);
        if (!under || parents.count(self)) continue;
        out.push_back({self, at(i, name).AsStringDef(""), c, at(i, py).AsStringDef("")});
    }
    return out;
}

int64_t FindBillAccount(const std::vector<TqxBillAccount>& AAccounts, const std::string& AText) {
    const std::string text = text::Trim(AText);
    if (text.empty()) return 0;
    for (const TqxBillAccount& a : AAccounts)
        if (a.Name == text || a.Code == text) return a.Id;
    const std::string up = text::UpperAscii(text);
    int64_t found = 0;
    int count = 0;
    for (const TqxBillAccount& a : AAccounts)
        if (a.Name.find(text) != std::string::npos || text::UpperAscii(a.Py).find(up) != std::string::npos ||
            a.Code.rfind(text, 0) == 0) {
            found = a.Id;
            ++count;
        }
    return count == 1 ? found : 0;
}

std::string BillAccountName(int64_t AId) {
    data::DataTable* t = TqxFramework::HasInstance() ? Framework().GetLookupInterface().GetAccountLookupTable() : nullptr;
    if (!t || !t->Active() || AId <= 0) return {};
    const int f = t->FindField("ID_"), n = t->FindField("NAME_");
    for (int i = 0; f >= 0 && n >= 0 && i < t->RecordCount(); ++i)
        if (t->RowValues(i).at(static_cast<size_t>(f)).AsInt64Def(0) == AId)
            return t->RowValues(i).at(static_cast<size_t>(n)).AsStringDef("");
    return std::to_string(AId);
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
