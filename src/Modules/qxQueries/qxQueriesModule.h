// The query module "qxQueries.Library": every query of the shipped menus and
// navigator as a table of definitions (dataset, columns, conditions, detail
// query), each registered as its own action over the shared query window or,
// for reports grouped by a class tree, the shared tree-query window. A bill row
// opens its bill through the action controller; an object row of a summary
// opens its detail query. The window keeps the parts a definition adds; what
// they hold makes the query's conditions (qxQueryConditions.h). UI thread only.
#pragma once
#include <QPointer>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuQueryAction.h"
#include "qxQueryAction.h"
#include "qxQueryConditions.h"
#include "qxQueryDef.h"
#include "qxTreeQueryAction.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qx {

class TkzBaseInfoEdit;

// What a definition adds to the shared window: its lookup editors (by kind),
// the bill search editors, the statement's balance line and the footer.
struct TqxQueryWindowParts {
    std::map<TqxSelectType, QPointer<TkzBaseInfoEdit>> Lookups;
    QPointer<QLineEdit> BillCode;
    QPointer<QComboBox> BillStatus;
    QPointer<QLabel> PreRemain, Footer;
    // The lookup editor of a kind; null when the window has none.
    TkzBaseInfoEdit* Lookup(TqxSelectType kind) const;
};

// What every query action shares, on the definition of the action.
class TqxReportQueryLogic {
public:
    virtual ~TqxReportQueryLogic() = default;
    virtual const TqxQueryDef& Def() const = 0;
    // The parts of the window, kept when the window is made.
    TqxQueryWindowParts Parts;
    // What the window's condition row holds now (and the detail query's object).
    TqxQueryConditionValues ConditionValues(TfmQueryAction& f) const;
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
