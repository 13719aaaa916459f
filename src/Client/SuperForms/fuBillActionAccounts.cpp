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
#include "qxBillGridEditors.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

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
