// The query module "qxQueries.Library": every query of the shipped menus and
// navigator as a table of definitions (dataset, columns, conditions, detail
// query), each registered as its own action over the shared query window or,
// for reports grouped by a class tree, the shared tree-query window. A bill row
// opens its bill through the action controller; an object row of a summary
// opens its detail query. UI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuQueryAction.h"
#include "qxQueryAction.h"
#include "qxTreeQueryAction.h"

namespace qx {

// A result column: bound field, caption, editing style ("StyleMoney" ...; the
// cost styles mask the value without the cost right) and a footer sum.
struct TqxQueryColumn {
    const char* Field;
    const char* Caption;
    const char* Style = nullptr;
    bool Sum = false;
    bool Visible = true;
};

// A lookup condition: the selection kind, its caption and the parameter (a
// procedure parameter or a column of the dataset) it fills.
struct TqxQueryLookup {
    TqxSelectType Kind;
    const char* Caption;
    const char* Param;
};

struct TqxQueryDef {
    int64_t Id = 0;
    const char* Caption = "";
    const char* DataSet = "";
    TqxActionType Type = atOtherReport;
    // ExecuteQueryBySP (parameters by name) or ExecuteQuery (conditions on columns).
    bool BySP = true;
    // Shown on the tree-query window over this class tree.
    bool Tree = false;
    TqxTreeType TreeType = ttGoods;
    bool Dates = true;
    std::vector<TqxQueryColumn> Columns;
    std::vector<TqxQueryLookup> Lookups;
    // Fixed parameters (BySP) or equal-conditions (columns).
    std::vector<std::pair<const char*, Variant>> Fixed;
    // Column conditions: the date range's column, the shop's column, the order.
    const char* DateField = "BILLDATE";
    const char* ShopField = nullptr;
    const char* OrderBy = nullptr;
    // The query an object row opens (its caption), with the row's OBJECTID.
    const char* Detail = nullptr;
    // A detail query: takes OBJECTID and the dates from its summary.
    bool IsDetail = false;
    // Bill search: code and status conditions.
    bool BillSearch = false;
    // A partner's statement: the partner is required; running balances.
    bool Statement = false;
    // The account tree's accounts: the first digits of their codes ("5").
    const char* AccountClasses = nullptr;
};

// The definitions in registration order.
const std::vector<TqxQueryDef>& QueryDefs();
const TqxQueryDef* FindQueryDef(const std::string& caption);

// What every query action shares, on the definition of the action.
class TqxReportQueryLogic {
public:
    virtual ~TqxReportQueryLogic() = default;
    virtual const TqxQueryDef& Def() const = 0;
    // The object (OBJECTID) a detail query shows, and its name for the title.
    Variant ObjectId;
    std::string ObjectName;
    // The summary's conditions a detail query takes along.
    std::vector<std::pair<std::string, Variant>> Passed;

protected:
    void InitLogic(TqxQueryActionHandler& h);
    // Clears the list, lets the window bind, then the definition's parameters.
    void BindParams(TqxQueryActionHandler& h);
    // False (and a tip) when a required condition is empty.
    bool CheckConditions(TqxQueryActionHandler& h);
    void AfterQuery(TqxQueryActionHandler& h);
    void AddButtons(TqxQueryActionHandler& h);
    // Opens the window, takes the parameters and queries: "p1" the object of a
    // detail query or the partner of a statement, "p2"/"p3" the dates, "p4" the
    // object's name, "StoreHouseId" the storehouse; the summary's conditions by
    // their parameter names; "RunQuery" only queries.
    void TakeParams(TqxQueryActionHandler& h, const TqxParams& params);
};

class TqxPlainReportAction : public TqxQueryActionHandler, public TqxReportQueryLogic {
public:
    void OnInit() override;
    void InitToolBar() override;
    void DoBindParams() override;
    void DoQuery() override;
    void DoQueryData() override;
    bool ExecuteWithParams(const TqxParams& params) override;
};

class TqxTreeReportAction : public TqxTreeQueryActionHandler, public TqxReportQueryLogic {
public:
    void OnInit() override;
    void InitToolBar() override;
    void DoBindParams() override;
    void DoQuery() override;
    void DoQueryData() override;
    bool ExecuteWithParams(const TqxParams& params) override;
    TqxTreeType GetTreeType() const override { return Def().TreeType; }
    // The codes of the definition's account classes, from the account lookup.
    void AccountTreeParentCodeList(std::string& codes) override;
};

// The window of a definition: the shared query or tree-query window with the
// definition's columns, styles, sums, conditions and footer.
QWidget* CreateQueryForm(const TqxQueryDef& def, TqxActionHandler* owner);

// Registers the action of a definition.
void RegisterQuery(const TqxQueryDef& def, TqxActionClassRef cls);

}  // namespace qx
