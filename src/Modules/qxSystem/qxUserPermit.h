// 权限设置: one user's rights as the administrator grants them: per function of
// the menus (then the other functions the modules offer) the permission kinds it
// offers, the named rights with their values, and the shops and storehouses the
// user may work in. Read with "GetPermit" and saved through the rights tables'
// "UpdateData" and "SetUserPermit" of the system service, which the server takes
// from the administrator only (anybody else's save is refused with its text).
// The editing model (TqxUserRights) is the window's data; UI thread only.
#pragma once
#include <QDialog>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qxConsts.h"
#include "qxDataTable.h"
#include "qxFormActions.h"
#include "qxRemoteDataAdapter.h"

class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QListWidget;

namespace qx {

constexpr int64_t kUserPermitActionId = 6002;

// The caption of a permission kind ("使用", "新建" ...).
std::string PermitTypeCaption(TqxPermitType kind);

// A group of the menus (ActionId 0, its entries in menu order) or a function
// with the permission kinds it offers.
struct TqxRightsNode {
    std::string Caption;
    int64_t ActionId = 0;
    std::vector<TqxPermitType> Kinds;
    std::vector<TqxRightsNode> Children;
};

struct TqxNamedRightValue {
    std::string Name;
    int Type = 0;     // TqxUserPermit::vtBoolean, vtDouble, vtCurrency
    Variant Default;  // the value of a user without a row
    Variant Value;    // the user's value (the default without a row)
};

struct TqxRightsObject {
    int64_t Id = 0;
    std::string Name;
    bool Allowed = false;
};

class TqxUserRights {
public:
    explicit TqxUserRights(int64_t userId);
    int64_t UserId() const { return user_; }
    // The user's rights from the server, the functions of the menus and the
    // shops of the lookup.
    void Load();
    // The groups of the menus, then "其它功能": the registered functions no menu names.
    std::vector<TqxRightsNode> Groups;
    std::vector<TqxNamedRightValue> Named;
    std::vector<TqxRightsObject> Shops, Storehouses;

    bool HasKind(int64_t actionId, TqxPermitType kind) const;
    void SetKind(int64_t actionId, TqxPermitType kind, bool on);
    int64_t Flags(int64_t actionId) const;
    // Sends what changed: the function, shop and storehouse rows in one save,
    // then each named right whose value changed. The server's refusal passes.
    void Save();

private:
    void LoadFunctions();
    void SaveObjects(data::DataTable& table, const char* field, const std::vector<TqxRightsObject>& objects);
    int64_t user_;
    std::map<int64_t, int64_t> flags_;
    std::vector<Variant> loadedNamed_;
    data::DataTable permit_{"PERMIT"}, shops_{"PERMIT_SHOP"}, stores_{"PERMIT_STOREHOUSE"}, named_{"USERPERMIT"},
        allStores_{"STOREHOUSE"};
    std::unique_ptr<data::RemoteDataAdapter> adapter_;
};

class TfmUserPermit : public TqxDialogActionForm {
    Q_OBJECT
public:
    // Loads the user's rights at once (the server's refusal passes).
    TfmUserPermit(TqxActionHandler* owner, int64_t userId, const std::string& userName);
    TqxUserRights& Rights() { return rights_; }
    // The window's values into the model, then its save; a refusal is shown and
    // the window stays.
    void SaveClicked();

    QTabWidget* pcPermit;
    QTreeWidget* tvFunctions;
    QTableWidget* tbNamed;
    QListWidget *lvShops, *lvStorehouses;

private:
    void FillFunctions();
    void AddNode(QTreeWidgetItem* parent, const TqxRightsNode& node);
    void FillNamed();
    void KindChanged(QTreeWidgetItem* item);
    TqxUserRights rights_;
    bool filling_ = false;
};

class TqxUserPermitAction : public TqxDialogFormAction {
public:
    static void RegisterSelf();
};

}  // namespace qx
