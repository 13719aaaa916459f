// Tree queries: a query action whose window shows, beside the result, a tree of
// classes (partner, goods or storehouse classes, departments, accounts); the
// root node "所有类别" stands for all of them and a change of the focused node
// runs the query again for that node. The query is a stored-procedure report.
// A module derives its handler and answers GetTreeType. The tree table, tree list
// and tree adapter belong to the window; the account tree's adapter is the
// handler's. UI thread only.
#pragma once
#include "qxQueryAction.h"

namespace qx {

namespace ui {
class DBTreeList;
}

enum TqxQueryListType : uint8_t { qltMixed, qltList };

class TqxTreeQueryActionHandler : public TqxQueryActionHandler {
public:
    TqxTreeQueryActionHandler();
    ~TqxTreeQueryActionHandler() override;

    void OnInit() override;
    // Runs the query; the elapsed time is told also after a failure.
    void DoQueryData() override;

    virtual void SetTreeDataSet(data::DataTable* table);
    virtual void SetTreeType(TqxTreeType type);
    virtual void SetTreeDataAdapter(data::RemoteDataAdapter* adapter);
    // The account codes whose sub-accounts the account tree shows ("" in the base).
    virtual void AccountTreeParentCodeList(std::string& codes) { codes.clear(); }
    virtual void DoInitTree();
    // Adds the root row (ID_ -1) unless the table has one.
    virtual void InitTreeDataSet();
    virtual TqxTreeType GetTreeType() const = 0;

    void InitTree() { DoInitTree(); }
    // The tree list's focused node changed: query again unless updating.
    void TreeNodeChanged(const Variant& previous, const Variant& current);

    void SetTreeList(ui::DBTreeList* tree) { treeList_ = tree; }
    ui::DBTreeList* TreeList() const { return treeList_; }
    data::DataTable* TreeDataSet() const { return treeTable_; }
    TqxTreeType TreeType() const { return treeType_; }
    // The adapter that filled the tree last (the account tree's own one for ttAccount).
    data::RemoteDataAdapter* TreeFillAdapter() const { return fillAdapter_; }

private:
    data::DataTable* treeTable_ = nullptr;
    ui::DBTreeList* treeList_ = nullptr;
    TqxTreeType treeType_ = ttPartner;
    data::RemoteDataAdapter* treeAdapter_ = nullptr;
    data::RemoteDataAdapter* fillAdapter_ = nullptr;
    std::unique_ptr<data::RemoteDataAdapter> accountAdapter_;
};

}  // namespace qx
