#include "fuAccountSelect.h"
#include "qxBillDetailModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxBaseInfoEditor.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

namespace {
std::string Text(const data::DataTable& t, int rec, const char* field) {
    const int f = t.FindField(field);
    return f < 0 ? std::string() : t.RowValues(rec).at(static_cast<size_t>(f)).AsStringDef("");
}
int64_t Id(const data::DataTable& t, int rec, const char* field) {
    const int f = t.FindField(field);
    return f < 0 ? 0 : t.RowValues(rec).at(static_cast<size_t>(f)).AsInt64Def(0);
}
}  // namespace

TfmAccountSelect::TfmAccountSelect(QWidget* parent) : QDialog(parent) {
    setWindowTitle("会计科目选择");
    auto* main = new QVBoxLayout(this);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("tlAccount");
    tree_->setHeaderLabels({"科目名称", "科目编码", "拼音编码", "期初余额", "余  额"});
    main->addWidget(tree_, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("确 定[&Y]", this);
    auto* exit = new QPushButton("退 出[&X]", this);
    auto* expand = new QPushButton("展 开[&E]", this);
    auto* collapse = new QPushButton("折 叠[&C]", this);
    auto* edit = new QPushButton("进入编辑[&N]", this);
    for (auto* b : {expand, collapse, edit}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    main->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(expand, &QPushButton::clicked, tree_, &QTreeWidget::expandAll);
    connect(collapse, &QPushButton::clicked, tree_, &QTreeWidget::collapseAll);
    connect(edit, &QPushButton::clicked, this, [this] {
        reject();
        hide();
        ActionController().ExecuteAction("会计科目");
    });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* i) {
        const int64_t id = i->data(0, Qt::UserRole).toLongLong();
        if (OnlyLeaf && HasChildren(id)) return;
        if (IsAccountMustAdded(i->text(1).toStdString())) return;
        OkClicked();
    });
    resize(640, 480);
}

bool TfmAccountSelect::IsAccountMustAdded(const std::string& code) {
    for (const char* c : {"1501", "1001", "1002", "5506", "5104"})
        if (code == c) return true;
    return false;
}

void TfmAccountSelect::LoadAccounts() {
    data::RemoteDataAdapter adapter(*Framework().GetROBaseInfoService());
    adapter.SetGetDataCall("GetChildAccountsByParentCodeList");
    auto& call = adapter.GetDataCall();
    call.SetParam("AParentCodeList", Variant(ParentCodeList));
    call.SetParam("AHistoryId", Variant(int64_t(0)));
    call.SetParam("AShopId", Variant(ClientConfig().ShopId));
    // The answer's dataset is named after the chart the server read.
    cdsAccount_.SetName("Account");
    adapter.Fill(cdsAccount_);
    ApplyFilter("");
    // Balances are shown only to users who may open the chart of accounts.
    const bool mayView = PermitController().UserId() >= 0 && PermitController().CanDoAction("会计科目");
    if (!mayView)
        for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
            (*it)->setText(3, kCostMask);
            (*it)->setText(4, kCostMask);
        }
}

bool TfmAccountSelect::HasChildren(int64_t id) const {
    for (int i = 0; i < cdsAccount_.RecordCount(); ++i)
        if (Id(cdsAccount_, i, "Parent_Id") == id) return true;
    return false;
}

void TfmAccountSelect::ApplyFilter(const std::string& filterText) {
    tree_->clear();
    if (!cdsAccount_.Active()) return;
    const std::string up = text::UpperAscii(filterText);
    std::map<int64_t, QTreeWidgetItem*> items;
    std::vector<std::pair<int64_t, int64_t>> links;
    for (int i = 0; i < cdsAccount_.RecordCount(); ++i) {
        if (!up.empty()) {
            bool hit = false;
            for (const char* f : {"Name_", "Code_", "PY_"})
                if (text::UpperAscii(Text(cdsAccount_, i, f)).find(up) != std::string::npos) hit = true;
            if (!hit) continue;
        }
        const int64_t id = Id(cdsAccount_, i, "Id_");
        auto* item = new QTreeWidgetItem(QStringList{
            QString::fromStdString(Text(cdsAccount_, i, "NAME_")), QString::fromStdString(Text(cdsAccount_, i, "CODE_")),
            QString::fromStdString(Text(cdsAccount_, i, "PY_")), QString::fromStdString(Text(cdsAccount_, i, "INIREMAIN")),
            QString::fromStdString(Text(cdsAccount_, i, "TOTALREMAIN"))});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(id));
        items[id] = item;
        links.emplace_back(id, Id(cdsAccount_, i, "Parent_Id"));
    }
    for (auto [id, p] : links) {
        auto it = items.find(p);
        if (it != items.end() && p != id)
            it->second->addChild(items[id]);
        else
            tree_->addTopLevelItem(items[id]);
    }
    if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
}

bool TfmAccountSelect::Locate(int64_t id) {
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == id) {
            tree_->setCurrentItem(*it);
            return true;
        }
    return false;
}

bool TfmAccountSelect::TestFuzzyQuery(const std::string& searchText) {
    LoadAccounts();
    if (text::Trim(searchText).empty() || !cdsAccount_.Active() || cdsAccount_.IsEmpty()) return false;
    ApplyFilter(text::Trim(searchText));
    int count = 0;
    int64_t found = 0;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        ++count;
        found = (*it)->data(0, Qt::UserRole).toLongLong();
    }
    ApplyFilter("");
    if (count != 1) return false;
    Locate(found);
    return !HasChildren(found);
}

int64_t TfmAccountSelect::GetResultId() const {
    QTreeWidgetItem* i = tree_->currentItem();
    return i ? i->data(0, Qt::UserRole).toLongLong() : 0;
}

void TfmAccountSelect::OkClicked() {
    QTreeWidgetItem* i = tree_->currentItem();
    if (!i) return;
    const int64_t id = i->data(0, Qt::UserRole).toLongLong();
    if (OnlyLeaf && HasChildren(id)) {
        TqxClientUtils::ShowTip("所选科目包含有子科目，不能选择!");
        return;
    }
    if (IsAccountMustAdded(i->text(1).toStdString())) {
        TqxClientUtils::ShowTip("对不起，只能选择此科目下的子科目，如没有请在基本信息的会计科目里添加！");
        return;
    }
    accept();
}

int64_t TfmAccountSelect::GetSelectedId(const std::string& parentCodes, bool onlyLeaf, const std::string& searchText) {
    TfmAccountSelect w;
    w.ParentCodeList = parentCodes;
    w.OnlyLeaf = onlyLeaf;
    if (w.TestFuzzyQuery(searchText)) return w.GetResultId();
    return RunModal(w) == QDialog::Accepted ? w.GetResultId() : -1;
}

}  // namespace qx
