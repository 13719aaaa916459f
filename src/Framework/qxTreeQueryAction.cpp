/*
 * Fills a tree table through one of several adapters, adds a root row to it and runs the window's
 * query with the grid frozen. OnInit settles the tree type first, since DoInitTree picks its
 * adapter and parameters by it. A change of the focused node comes in through TreeNodeChanged,
 * which binds the parameters and then queries, unless an update is open. The tables, the tree list
 * and the adapter handed in are held as plain pointers, so they must stay alive while the handler
 * uses them.
 */
#include "qxTreeQueryAction.h"

#include <chrono>

#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxProgressBar.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"

namespace qx {

TqxTreeQueryActionHandler::TqxTreeQueryActionHandler() = default;
TqxTreeQueryActionHandler::~TqxTreeQueryActionHandler() = default;

void TqxTreeQueryActionHandler::OnInit() {
    TqxQueryActionHandler::OnInit();
    // A type set through SetTreeType before this call is overwritten by GetTreeType's answer; one
    // set later holds.
    treeType_ = GetTreeType();
    queryMethod_ = "ExecuteQueryBySP";
}

void TqxTreeQueryActionHandler::SetTreeDataSet(data::DataTable* table) {
    if (treeTable_ != table) treeTable_ = table;
}

void TqxTreeQueryActionHandler::SetTreeType(TqxTreeType type) {
    if (treeType_ != type) treeType_ = type;
}

void TqxTreeQueryActionHandler::SetTreeDataAdapter(data::RemoteDataAdapter* adapter) {
    if (treeAdapter_ != adapter) treeAdapter_ = adapter;
}

void TqxTreeQueryActionHandler::TreeNodeChanged(const Variant&, const Variant&) {
    if (Updating()) return;
    DoBindParams();
    DoQueryData();
}

void TqxTreeQueryActionHandler::DoInitTree() {
    if (!treeTable_) throw Exception("类别树数据集没有指定！");
    BeginUpdate();
    IqxClientQuery* q = Framework().GetQueryInterface();
    // Only the fallback: the account branch and an adapter given by SetTreeDataAdapter both
    // replace it.
    fillAdapter_ = q ? q->GetTreeDataAdapter() : nullptr;
    treeTable_->DisableControls();
    // Runs on the normal way out and before the rethrow, so a failed fill does not leave the
    // controls disabled or the update open.
    auto done = [&] {
        treeTable_->EnableControls();
        EndUpdate();
    };
    try {
        treeTable_->Close();
        if (treeType_ == ttAccount) {
            // A further DoInitTree frees the adapter of the one before; fillAdapter_ has already
            // been moved off it above.
            accountAdapter_ = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROService("qxBaseInfoService"));
            accountAdapter_->SetGetDataCall("GetChildAccountsByParentCodeList");
            std::string codes;
            AccountTreeParentCodeList(codes);
            auto& call = accountAdapter_->GetDataCall();
            call.SetParam("AParentCodeList", Variant(codes));
            call.SetParam("AHistoryId", Variant(int64_t(0)));
            call.SetParam("AShopId", Variant(int64_t(2)));
            call.SetParam("AExcludeLeaf", Variant(true));
            fillAdapter_ = accountAdapter_.get();
            if (treeList_) treeList_->ParentField = "Parent_Id";
        } else {
            if (treeAdapter_) fillAdapter_ = treeAdapter_;
            if (!fillAdapter_) throw Exception("类别树数据适配器没有指定！");
            fillAdapter_->SetGetDataCall("GetTreeDataSet");
            fillAdapter_->GetDataCall().SetParam("ATreeType", Variant(static_cast<int32_t>(treeType_)));
        }
        fillAdapter_->FillTable(*treeTable_);
        // The root row goes in before the tree list refreshes, so that its nodes are built with
        // it.
        InitTreeDataSet();
        treeTable_->First();
        if (treeList_) {
            treeList_->SetTable(treeTable_);
            treeList_->RefreshNodes();
        }
    } catch (...) {
        done();
        throw;
    }
    done();
}

void TqxTreeQueryActionHandler::InitTreeDataSet() {
    if (!treeTable_ || !treeTable_->Active()) return;
    // A second call finds the row and adds nothing.
    if (treeTable_->Locate("ID_", Variant(int64_t(-1)))) return;
    const std::string parent = treeTable_->FindField("ParentId") >= 0 ? "ParentId" : "Parent_Id";
    const bool readOnly = treeTable_->ReadOnly();
    treeTable_->SetReadOnly(false);
    treeTable_->First();
    treeTable_->Insert();
    treeTable_->SetValue("ID_", Variant(int64_t(-1)));
    treeTable_->SetValue(parent, Variant(int64_t(1)));
    treeTable_->SetValue("CODE_", Variant(std::string("0")));
    treeTable_->SetValue("Name_", Variant(std::string("所有类别")));
    treeTable_->Post();
    // The root row lives only on the client, so it must not remain in the delta as a change to the
    // data.
    treeTable_->ClearDelta();
    treeTable_->SetReadOnly(readOnly);
}

void TqxTreeQueryActionHandler::DoQueryData() {
    const auto started = std::chrono::steady_clock::now();
    if (!queryTable_) throw Exception("查询数据集没有指定！");
    IqxActionForm* f = GetActionFormIntf();
    // Null without a form or without a grid of that name; the query then runs with only the
    // table's controls disabled.
    auto* view = f ? dynamic_cast<ui::DBGridView*>(f->GetFormControl("gdQuery")) : nullptr;
    SimpleProgressBarObject().StartWithTitle(QString::fromUtf8("正在查询数据，请稍候..."));
    queryTable_->DisableControls();
    if (view) view->BeginUpdate();
    auto done = [&] {
        queryTable_->EnableControls();
        if (view) view->EndUpdate();
        SimpleProgressBarObject().Stop();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // The time covers closing, filling and DoAfterQueryData; 1530 ms is passed on as 1.53.
        Framework().ShowQueryTime(static_cast<double>(ms.count()) / 1000.0);
    };
    try {
        queryTable_->Close();
        PrepareQueryCall();
        queryAdapter_->FillTable(*queryTable_);
        DoAfterQueryData();
    } catch (...) {
        done();
        throw;
    }
    done();
}

}  // namespace qx
