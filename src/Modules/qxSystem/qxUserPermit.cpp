/*
 * Loads one user's permissions from the server, lets them be edited in a window with three tabs,
 * and writes back what changed. TqxUserRights holds the model: a bit mask for each action, a
 * function tree built from the menus, named values, and the permitted shops and storehouses.
 * TfmUserPermit shows that model. Ticks in the function tree reach the model at once, while the
 * other two tabs are copied into it only when saving. Load must run before Save, because Save
 * turns the loaded tables into the changes to send. RegisterSelf makes the window available as an
 * action.
 */
#include "qxUserPermit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <pugixml.hpp>
#include <set>

#include "qxActionPermit.h"
#include "qxCellEditorKeys.h"
#include "qxActions.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientUtils.h"
#include "qxDateTime.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxRemoteService.h"
#include "qxText.h"
#include "qxXml.h"

namespace qx {

namespace {

// Only the permission leaves of the function tree carry these two values. KindChanged relies on
// that to tell a leaf from a group or function item.
constexpr int kActionRole = Qt::UserRole + 1, kKindRole = Qt::UserRole + 2;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A menu caption without its access key: "采购管理(&P)" is 采购管理.
std::string MenuCaption(std::string caption) {
    // The bracketed key is cut only when the caption ends with ')'. "打印(&P)..." therefore loses
    // just the ampersand and becomes "打印(P)...". Calling back() is valid here because a found "(&"
    // means the string is not empty.
    const size_t amp = caption.find("(&");
    if (amp != std::string::npos && caption.back() == ')') caption.erase(amp);
    caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
    return caption;
}

// When the action does not list ptDo itself, it is put in front and so appears as the first leaf.
// Otherwise the action's own order is kept.
TqxRightsNode FunctionOf(TqxActionDescriptor& d) {
    TqxRightsNode f;
    f.ActionId = d.ActionId;
    f.Caption = d.ActionName;
    const TqxActionPemitTypes& kinds = d.PermitTypes();
    for (int i = 0; i < kinds.GetTypeCount(); ++i) f.Kinds.push_back(kinds.GetType(i));
    // Every function may at least be used.
    if (std::find(f.Kinds.begin(), f.Kinds.end(), ptDo) == f.Kinds.end()) f.Kinds.insert(f.Kinds.begin(), ptDo);
    return f;
}

// Walks the menu depth first and adds to group what the user could be given. A submenu is attached
// only if something was found below it, so menus without any known action leave no empty branch.
void AddMenuItems(const pugi::xml_node& node, TqxRightsNode& group, std::set<int64_t>& seen) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        // Only the first child is looked at: an element there makes the node a submenu, anything
        // else a single menu item.
        if (child.first_child().type() == pugi::node_element) {
            TqxRightsNode sub;
            sub.Caption = MenuCaption(child.attribute("DisplayName").as_string());
            AddMenuItems(child, sub, seen);
            if (!sub.Children.empty()) group.Children.push_back(std::move(sub));
            continue;
        }
        TqxActionDescriptor* d = ActionRepository().GetActionProperties(child.attribute("ActionName").as_string());
        if (!d) continue;  // no module offers it
        // The result of insert is ignored on purpose of keeping repeats: an action named by two
        // menus is listed under both. The set only keeps it out of the remaining functions that
        // LoadFunctions adds at the end.
        seen.insert(d->ActionId);
        group.Children.push_back(FunctionOf(*d));
    }
}

// Gives the text form that Save sends to the server, and that SameValue compares. An empty or null
// value becomes "0" for either type.
std::string ValueText(int type, const Variant& v) {
    if (type == TqxUserPermit::vtBoolean) return !v.IsEmptyOrNull() && v.AsBool() ? "1" : "0";
    return FloatToStr(v.IsEmptyOrNull() ? 0.0 : v.AsDouble());
}

// Comparing the texts makes null equal to false or 0, so a value that was never set and is still 0
// on screen is not sent.
bool SameValue(int type, const Variant& a, const Variant& b) { return ValueText(type, a) == ValueText(type, b); }

}  // namespace

// The switch has no default. A kind without a caption falls through to the end and shows its
// number, so 20 would read "权限20".
std::string PermitTypeCaption(TqxPermitType kind) {
    switch (kind) {
        case ptDo: return "使用";
        case ptNew: return "新建";
        case ptEdit: return "修改";
        case ptDelete: return "作废";
        case ptPrint: return "打印";
        case ptPrintPreview: return "打印预览";
        case ptAudit: return "审核";
        case ptRed: return "红冲";
        case ptViewCost: return "查看成本";
        case ptExport: return "导出";
        case ptViewCredence: return "查看凭证";
        case ptExcel: return "导出到Excel";
        case ptAttachment: return "上传附件";
    }
    return "权限" + std::to_string(static_cast<int>(kind));
}

// ---- the model ----

TqxUserRights::TqxUserRights(int64_t userId) : user_(userId) {}

// Builds the tree in menu order first, then collects every remaining registered action in a last
// group, so that actions outside the menus can be granted too. With an empty menu, all actions
// land in that group.
void TqxUserRights::LoadFunctions() {
    Groups.clear();
    std::set<int64_t> seen;
    pugi::xml_document doc;
    const std::string menu = ClientConfig().GetMenuData();
    if (!menu.empty()) {
        xml::Load(doc, menu);
        for (pugi::xml_node top : doc.document_element().children()) {
            if (top.type() != pugi::node_element) continue;
            TqxRightsNode g;
            g.Caption = MenuCaption(top.attribute("DisplayName").as_string());
            AddMenuItems(top, g, seen);
            if (!g.Children.empty()) Groups.push_back(std::move(g));
        }
    }
    TqxRightsNode others;
    others.Caption = "其它功能";
    // The insert succeeds once per id, which skips both the actions already found in the menus and
    // repeats within the list itself.
    for (TqxActionDescriptor* d : ActionRepository().GetFullActionList())
        if (d && seen.insert(d->ActionId).second) others.Children.push_back(FunctionOf(*d));
    if (!others.Children.empty()) Groups.push_back(std::move(others));
}

// Replaces the whole model with the server's state; edits not yet saved are lost. A single
// GetPermit request fills all five tables, of which Save later sends back permit_, shops_ and
// stores_.
void TqxUserRights::Load() {
    adapter_ = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROService("qxSystemService"));
    adapter_->SetGetDataCall("GetPermit");
    adapter_->GetDataCall().SetParam("AUserId", Variant(user_));
    adapter_->Fill({&permit_, &shops_, &stores_, &named_, &allStores_});
    flags_.clear();
    // Several rows for one action are merged with OR: flags 1 and 4 give 5. Save later reduces
    // such rows to one.
    for (permit_.First(); permit_.Active() && !permit_.Eof(); permit_.Next())
        flags_[permit_.Value("ACTIONID").AsInt64()] |= permit_.Value("PERMITFLAGS").AsInt64Def(0);
    LoadFunctions();

    Named.clear();
    loadedNamed_.clear();
    // The fixed list decides which named rights exist and in which order. A right without a row on
    // the server keeps its default. For a stored one, a boolean is true only for the text "1", and
    // a number that cannot be parsed becomes 0.
    for (const auto& r : TqxUserPermit::NamedRights()) {
        TqxNamedRightValue v{r.Name, r.Type, r.Default, r.Default};
        if (named_.Active() && named_.Locate("NAME_", Variant(r.Name))) {
            const std::string text = text::Trim(named_.Value("VALUE").AsStringDef(""));
            if (r.Type == TqxUserPermit::vtBoolean) v.Value = Variant(text == "1");
            else v.Value = Variant(TryStrToFloat(text).value_or(0.0));
        }
        // loadedNamed_ runs parallel to Named. Save compares the two by index, so Named must not
        // be reordered or resized after loading.
        loadedNamed_.push_back(v.Value);
        Named.push_back(std::move(v));
    }

    auto allowed = [](data::DataTable& t, const char* field) {
        std::set<int64_t> ids;
        for (t.First(); t.Active() && !t.Eof(); t.Next()) ids.insert(t.Value(field).AsInt64Def(0));
        return ids;
    };
    Shops.clear();
    const std::set<int64_t> shopIds = allowed(shops_, "SHOP_ID");
    if (data::DataTable* t = Framework().GetLookupInterface().GetShopLookupTable(); t && t->Active())
        for (int i = 0; i < t->RecordCount(); ++i) {
            // Rows are read by index instead of with First and Next, because this lookup table is
            // shared and its current record should not move under other users.
            const auto& row = t->RowValues(i);
            const int64_t id = row.at(static_cast<size_t>(t->FieldIndex("ID_"))).AsInt64Def(0);
            Shops.push_back({id, row.at(static_cast<size_t>(t->FieldIndex("NAME_"))).AsStringDef(""), shopIds.count(id) > 0});
        }
    Storehouses.clear();
    const std::set<int64_t> storeIds = allowed(stores_, "STOREHOUSE_ID");
    // The full storehouse list comes with the GetPermit answer, unlike the shops, which come from
    // the client's lookup. The rows in stores_ only say which of them are ticked.
    for (allStores_.First(); allStores_.Active() && !allStores_.Eof(); allStores_.Next()) {
        const int64_t id = allStores_.Value("ID_").AsInt64Def(0);
        Storehouses.push_back({id, allStores_.Value("NAME_").AsStringDef(""), storeIds.count(id) > 0});
    }
}

// Uses find rather than operator[], so asking about an unknown action adds no entry.
int64_t TqxUserRights::Flags(int64_t actionId) const {
    auto it = flags_.find(actionId);
    return it == flags_.end() ? 0 : it->second;
}

bool TqxUserRights::HasKind(int64_t actionId, TqxPermitType kind) const {
    // The enum value is the bit position: a kind with value 3 has the mask 8, and flags 9 (binary
    // 1001) contain it. Renumbering the kinds would change the meaning of stored flags. The 1 is
    // widened first so that positions above 31 work.
    const int64_t bit = int64_t(1) << static_cast<int>(kind);
    return (Flags(actionId) & bit) == bit;
}

void TqxUserRights::SetKind(int64_t actionId, TqxPermitType kind, bool on) {
    const int64_t bit = int64_t(1) << static_cast<int>(kind);
    // Creates the entry at 0 for an action that had no rights. Clearing the last bit leaves an
    // entry of 0, which Save treats as no right at all.
    int64_t& f = flags_[actionId];
    f = on ? (f | bit) : (f & ~bit);
}

// Brings the rows of one table in line with the ticked objects: surplus rows are deleted, missing
// ones appended, and matching ones left untouched. A row whose id is not among the objects counts
// as not allowed.
void TqxUserRights::SaveObjects(data::DataTable& table, const char* field, const std::vector<TqxRightsObject>& objects) {
    if (!table.Active()) return;
    std::set<int64_t> kept;
    // Runs from the last row to the first, because a deletion shifts the rows behind it.
    for (int i = table.RecordCount() - 1; i >= 0; --i) {
        table.MoveTo(i);
        const int64_t id = table.Value(field).AsInt64Def(0);
        const bool allowed = std::any_of(objects.begin(), objects.end(),
                                         [id](const TqxRightsObject& o) { return o.Id == id && o.Allowed; });
        // The insert is reached only for allowed ids. It fails on the second row with the same id,
        // so duplicates go and the row nearest the end stays.
        if (!allowed || !kept.insert(id).second) table.Delete();
    }
    for (const auto& o : objects) {
        if (!o.Allowed || kept.count(o.Id)) continue;
        table.Append();
        table.SetValue("ID_", Variant(Framework().GetId()));
        table.SetValue("CD_", Variant(Now()));
        table.SetValue("MD_", Variant(Now()));
        table.SetValue("USER_ID", Variant(user_));
        table.SetValue(field, Variant(o.Id));
        table.Post();
    }
}

void TqxUserRights::Save() {
    // The adapter exists only after Load. Without loaded rows there would be nothing to compare
    // the flags with.
    if (!adapter_) throw Exception("权限没有读取！");
    // One row per function: changed flags are updated, rights taken away deleted.
    std::set<int64_t> kept;
    for (int i = permit_.RecordCount() - 1; i >= 0; --i) {
        permit_.MoveTo(i);
        const int64_t action = permit_.Value("ACTIONID").AsInt64();
        const int64_t flags = Flags(action);
        // As Load merged duplicates, the row that stays must carry all their bits. With rows of 1
        // and 4 for one action, the later row is changed to 5 and the earlier one deleted.
        if (flags == 0 || !kept.insert(action).second) {
            permit_.Delete();
            continue;
        }
        // Rows with unchanged flags are not edited, which keeps them and their MD_ time out of the
        // update.
        if (permit_.Value("PERMITFLAGS").AsInt64Def(0) != flags) {
            permit_.Edit();
            permit_.SetValue("PERMITFLAGS", Variant(flags));
            permit_.SetValue("MD_", Variant(Now()));
            permit_.Post();
        }
    }
    // What is left are actions granted for the first time. Entries that were ticked and unticked
    // again hold 0 and get no row.
    for (const auto& [action, flags] : flags_) {
        if (flags == 0 || kept.count(action)) continue;
        permit_.Append();
        permit_.SetValue("ID_", Variant(Framework().GetId()));
        permit_.SetValue("CD_", Variant(Now()));
        permit_.SetValue("MD_", Variant(Now()));
        permit_.SetValue("USER_ID", Variant(user_));
        permit_.SetValue("ACTIONID", Variant(action));
        permit_.SetValue("OWNER_TYPE", Variant(int32_t(0)));
        permit_.SetValue("PERMITFLAGS", Variant(flags));
        permit_.Post();
    }
    SaveObjects(shops_, "SHOP_ID", Shops);
    SaveObjects(stores_, "STOREHOUSE_ID", Storehouses);
    // The edits themselves live in flags_, Shops and Storehouses, not in the tables. After a
    // failure, the next Save can therefore work out the same changes again.
    try {
        adapter_->ApplyUpdates({&permit_, &shops_, &stores_});
    } catch (...) {
        // What the server did not take is read again before the next save.
        for (auto* t : {&permit_, &shops_, &stores_}) t->CancelUpdates();
        throw;
    }
    // Named rights go out one request at a time, after the tables. An exception here leaves the
    // earlier requests and the tables already saved.
    for (size_t i = 0; i < Named.size(); ++i) {
        const TqxNamedRightValue& n = Named[i];
        if (SameValue(n.Type, n.Value, loadedNamed_[i])) continue;
        remoting::NamedRequest r(*Framework().GetROService("qxSystemService"), "SetUserPermit");
        r.SetParam("AUserId", Variant(user_));
        r.SetParam("APermitName", Variant(n.Name));
        r.SetParam("AValue", Variant(ValueText(n.Type, n.Value)));
        r.Execute();
        // Recorded after each successful request, so a retry skips it. If the third of four
        // changed values fails, the next Save sends only the third and fourth.
        loadedNamed_[i] = n.Value;
    }
    ClientLog("保存用户权限：" + std::to_string(user_));
}

// ---- the window ----

TfmUserPermit::TfmUserPermit(TqxActionHandler* owner, int64_t userId, const std::string& userName)
    : TqxDialogActionForm(owner), rights_(userId) {
    setObjectName("fmUserPermit");
    setWindowTitle(Q("权限设置 - " + userName));
    resize(720, 560);
    OkButton()->setText(QStringLiteral("保 存[&S]"));
    // Removes the base class's connections from this button to the form, so that a click no longer
    // does anything but SaveClicked. It has to come before the connect below, which it would
    // otherwise remove as well.
    QObject::disconnect(OkButton(), nullptr, this, nullptr);
    connect(OkButton(), &QPushButton::clicked, this, [this] { SaveClicked(); });
    SetSaveCommand(OkButton());

    auto* main = new QVBoxLayout(Body());
    main->setContentsMargins(0, 0, 0, 0);
    auto* who = new QLabel(Q("职员：" + userName + "（勾选的功能和权限即是该职员可以使用的）"), Body());
    who->setObjectName("lbUser");
    main->addWidget(who);
    pcPermit = new QTabWidget(Body());
    pcPermit->setObjectName("pcPermit");
    main->addWidget(pcPermit, 1);

    tvFunctions = new QTreeWidget(pcPermit);
    tvFunctions->setObjectName("tvFunctions");
    tvFunctions->setHeaderLabels({QStringLiteral("功能及其权限")});
    pcPermit->addTab(tvFunctions, QStringLiteral("功能权限"));

    tbNamed = new QTableWidget(pcPermit);
    tbNamed->setObjectName("tbNamed");
    ui::KeepGridKeysInCells(tbNamed);
    tbNamed->setColumnCount(3);
    tbNamed->setHorizontalHeaderLabels({QStringLiteral("权限"), QStringLiteral("值"), QStringLiteral("未设置时")});
    tbNamed->verticalHeader()->setVisible(false);
    tbNamed->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tbNamed->horizontalHeader()->setStretchLastSection(true);
    pcPermit->addTab(tbNamed, QStringLiteral("其它权限"));

    auto* places = new QWidget(pcPermit);
    auto* row = new QHBoxLayout(places);
    auto* shopsBox = new QVBoxLayout;
    shopsBox->addWidget(new QLabel(QStringLiteral("可以使用的门店"), places));
    lvShops = new QListWidget(places);
    lvShops->setObjectName("lvShops");
    shopsBox->addWidget(lvShops);
    auto* storesBox = new QVBoxLayout;
    storesBox->addWidget(new QLabel(QStringLiteral("可以使用的仓库"), places));
    lvStorehouses = new QListWidget(places);
    lvStorehouses->setObjectName("lvStorehouses");
    storesBox->addWidget(lvStorehouses);
    row->addLayout(shopsBox);
    row->addLayout(storesBox);
    pcPermit->addTab(places, QStringLiteral("门店和仓库"));

    // Has to precede the fill calls, which only read the model. If loading throws, the constructor
    // is left and no window appears.
    rights_.Load();
    FillFunctions();
    FillNamed();
    for (auto [list, objects] : {std::pair{lvShops, &rights_.Shops}, std::pair{lvStorehouses, &rights_.Storehouses}})
        for (const auto& o : *objects) {
            auto* item = new QListWidgetItem(Q(o.Name), list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(o.Allowed ? Qt::Checked : Qt::Unchecked);
            // Saving pairs items with objects by position, not by this id, so the lists must not
            // be sorted or filtered.
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(o.Id));
        }
    // Connected last, so that building the tree does not report its initial ticks as edits.
    connect(tvFunctions, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i) { KindChanged(i); });
}

void TfmUserPermit::AddNode(QTreeWidgetItem* parent, const TqxRightsNode& node) {
    auto* item = new QTreeWidgetItem(parent, {Q(node.Caption)});
    // With auto-tristate, Qt derives the tick of a group from its children and passes a click on
    // the group down to them. Each changed leaf then reaches KindChanged by itself.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    for (const auto& child : node.Children) AddNode(item, child);
    for (TqxPermitType k : node.Kinds) {
        auto* kind = new QTreeWidgetItem(item, {Q(PermitTypeCaption(k))});
        kind->setFlags(kind->flags() | Qt::ItemIsUserCheckable);
        kind->setData(0, kActionRole, QVariant::fromValue<qlonglong>(node.ActionId));
        kind->setData(0, kKindRole, static_cast<int>(k));
        // Only leaves get their tick from the model; the items above them follow from it.
        kind->setCheckState(0, rights_.HasKind(node.ActionId, k) ? Qt::Checked : Qt::Unchecked);
    }
}

// Setting ticks emits itemChanged, so filling_ is held while the tree is rebuilt. This keeps a
// later refill from writing into the model.
void TfmUserPermit::FillFunctions() {
    filling_ = true;
    tvFunctions->clear();
    for (const auto& g : rights_.Groups) AddNode(tvFunctions->invisibleRootItem(), g);
    filling_ = false;
}

void TfmUserPermit::KindChanged(QTreeWidgetItem* item) {
    // Groups and functions change too when a leaf below them does, but they carry no action and
    // have nothing to store.
    if (filling_ || !item->data(0, kActionRole).isValid()) return;
    const int64_t action = item->data(0, kActionRole).toLongLong();
    const auto kind = static_cast<TqxPermitType>(item->data(0, kKindRole).toInt());
    const bool on = item->checkState(0) == Qt::Checked;
    // itemChanged is also emitted for changes other than a tick, and those end here because the
    // model already agrees.
    if (rights_.HasKind(action, kind) == on) return;
    rights_.SetKind(action, kind, on);
    // A function the menus name twice (收款单) shows the same rights in both places.
    filling_ = true;
    for (QTreeWidgetItemIterator it(tvFunctions); *it; ++it)
        if ((*it)->data(0, kActionRole).toLongLong() == action && (*it)->data(0, kKindRole).toInt() == kind &&
            *it != item)
            (*it)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
}

// Table row r stands for Named[r]. SaveClicked reads the editors back by that index, so the rows
// must stay in this order.
void TfmUserPermit::FillNamed() {
    tbNamed->setRowCount(static_cast<int>(rights_.Named.size()));
    for (int r = 0; r < static_cast<int>(rights_.Named.size()); ++r) {
        const TqxNamedRightValue& n = rights_.Named[static_cast<size_t>(r)];
        auto* name = new QTableWidgetItem(Q(n.Name));
        // Setting only the enabled flag makes the cell neither editable nor selectable.
        name->setFlags(Qt::ItemIsEnabled);
        tbNamed->setItem(r, 0, name);
        std::string def;
        if (n.Type == TqxUserPermit::vtBoolean) {
            auto* box = new QCheckBox(QStringLiteral("允许"), tbNamed);
            box->setChecked(!n.Value.IsEmptyOrNull() && n.Value.AsBool());
            tbNamed->setCellWidget(r, 1, box);
            def = n.Default.AsBool() ? "允许" : "不允许";
        } else {
            auto* spin = new QDoubleSpinBox(tbNamed);
            spin->setDecimals(2);
            // A discount is a percentage; money has no upper bound worth a limit.
            spin->setRange(0, n.Type == TqxUserPermit::vtDouble ? 100 : 999999999);
            if (n.Type == TqxUserPermit::vtDouble) spin->setSuffix(QStringLiteral("%"));
            // Set after the range, because a value outside it is clamped. The spin box starts with
            // a maximum of 99.99, which would cut a discount of 100 to 99.99.
            spin->setValue(n.Value.IsEmptyOrNull() ? 0.0 : n.Value.AsDouble());
            tbNamed->setCellWidget(r, 1, spin);
            def = FloatToStr(n.Default.AsDouble());
        }
        auto* fallback = new QTableWidgetItem(Q(def));
        fallback->setFlags(Qt::ItemIsEnabled);
        tbNamed->setItem(r, 2, fallback);
    }
}

// Copies the editors into the model and then saves it. The function tab needs no copying, since
// KindChanged has kept its flags up to date.
void TfmUserPermit::SaveClicked() {
    for (int r = 0; r < tbNamed->rowCount(); ++r) {
        TqxNamedRightValue& n = rights_.Named.at(static_cast<size_t>(r));
        // The type of editor in the cell tells how to read it: a check box gives a boolean, a spin
        // box a number. This has to match the choice made in FillNamed.
        if (auto* box = qobject_cast<QCheckBox*>(tbNamed->cellWidget(r, 1))) n.Value = Variant(box->isChecked());
        else if (auto* spin = qobject_cast<QDoubleSpinBox*>(tbNamed->cellWidget(r, 1))) n.Value = Variant(spin->value());
    }
    for (auto [list, objects] : {std::pair{lvShops, &rights_.Shops}, std::pair{lvStorehouses, &rights_.Storehouses}})
        for (int i = 0; i < list->count() && i < static_cast<int>(objects->size()); ++i)
            (*objects)[static_cast<size_t>(i)].Allowed = list->item(i)->checkState() == Qt::Checked;
    try {
        rights_.Save();
    } catch (const std::exception& e) {
        // A silent abort shows no message. On this path, as after a shown error, the window stays
        // open with the edits in place, so the user can save again.
        if (IsSilentAbort(e)) return;
        TqxClientUtils::ShowTip("保存权限失败！" + TqxClientUtils::GetErrorMessage(e.what()));
        return;
    }
    ShowDialog({"权限已保存，该职员下次登录时使用。", "提示", pdtHint, {pbtOk}, pbtOk});
    // Reached only when everything was saved, so an accepted dialog means the server took all
    // changes.
    accept();
}

// ---- the action ----

void TqxUserPermitAction::RegisterSelf() {
    // The factory runs each time the action is opened. It reads the user from the owner's
    // parameters, and nothing is loaded until the window is constructed.
    ActionRepository().RegisterAction(
        kUserPermitActionId, "权限设置", ActionClassOf<TqxUserPermitAction>(),
        [](TqxActionHandler* owner) -> QWidget* {
            // The owner can be null, which then counts as a missing parameter.
            TqxParam* id = owner ? owner->Params().FindParam("UserId") : nullptr;
            TqxParam* name = owner ? owner->Params().FindParam("UserName") : nullptr;
            // Without a user id there are no rights to load, so this stops before a window is
            // made. A missing name is accepted, as it is used only in the title and the label.
            if (!id || id->Value.IsEmptyOrNull()) throw Exception("请先选择职员！");
            return new TfmUserPermit(owner, id->Value.AsInt64(), name ? name->Value.AsStringDef("") : std::string());
        },
        atSystem);
}

}  // namespace qx
