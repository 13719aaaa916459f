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
#include "qxBillAccounts.h"
#include "qxBillDetailColumns.h"
#include "qxBillGridEditors.h"
#include "qxBillHeaderRules.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

int64_t TqxBillActionForm::AccountOfText(const std::string& ACodes, const std::string& AText) {
    return qx::AccountOfText(BillAccounts(ACodes), AText);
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
            const bool shown = AccountBillColumn(cols[i].Name);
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
    ApplyHeaderLayout(AccountHeaderLayout(*c, money));
    // The header's account is typed by its name.
    if (auto* line = qobject_cast<QLineEdit*>(GetFormControl("edAccount")); line && !c->HeaderAccountCaption.empty()) {
        QStringList names;
        for (const TqxBillAccount& a : BillAccounts(c->HeaderAccountCodes)) names << Q(a.Name);
        auto* completer = new QCompleter(names, line);
        completer->setFilterMode(Qt::MatchContains);
        line->setCompleter(completer);
    }
    if (auto* m = view->model()) emit m->headerDataChanged(Qt::Horizontal, 0, m->columnCount() - 1);
    ReflowHeader();
}

}  // namespace qx
