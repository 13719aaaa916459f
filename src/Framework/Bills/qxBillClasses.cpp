/*
 * Gives bill helpers one route to the bill they work on: each request goes through the owning
 * handler to its form, configuration or data object, and from the data object to the bill and
 * detail tables. Nothing fetched is kept, so a helper follows the handler's current state. The
 * focus methods bring the grid to the detail table's current line. The goods helper adds an
 * adapter of its own, made in its constructor and freed in its destructor.
 */
#include "qxBillClasses.h"

#include <QTableView>

#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillDataObject.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"

namespace qx {

// AHandler must not be null and must outlive the helper, since the getters below dereference the
// stored pointer without a test.
TqxBillHelperObject::TqxBillHelperObject(TqxBillActionHandler* AHandler) : handler_(AHandler) {}
TqxBillHelperObject::~TqxBillHelperObject() = default;

QWidget* TqxBillHelperObject::GetActionForm() const { return handler_->GetActionForm(); }
IqxBillForm* TqxBillHelperObject::GetFormIntf() const { return handler_->GetFormIntf(); }
IqxBillActionHandler* TqxBillHelperObject::GetBillIntf() const { return handler_; }
IqxBillDataObject* TqxBillHelperObject::GetBillDataObject() const { return handler_->GetBillDataObject(); }
TqxBillConfiguration* TqxBillHelperObject::GetBillConfig() const { return handler_->GetBillConfig(); }
int64_t TqxBillHelperObject::GetBillId() const { return handler_->BillId; }
std::string TqxBillHelperObject::GetBillCode() const { return handler_->BillCode; }
TqxBillStatus TqxBillHelperObject::GetBillStatus() const { return handler_->GetBillStatus(); }
std::string TqxBillHelperObject::GetBillTypeCode() const { return GetBillConfig()->BillTypeCode; }
data::DataTable* TqxBillHelperObject::GetBillDataSet() const { return GetBillDataObject()->GetBillDataSet(); }
data::DataTable* TqxBillHelperObject::GetDetailDataSet() const { return GetBillDataObject()->GetDetailDataSet(); }

Variant TqxBillHelperObject::GetBillValue(const std::string& f) const { return GetBillDataSet()->Value(f); }
Variant TqxBillHelperObject::GetDetailValue(const std::string& f) const { return GetDetailDataSet()->Value(f); }
void TqxBillHelperObject::SetBillValue(const std::string& f, const Variant& v) { GetBillDataSet()->SetValue(f, v); }
void TqxBillHelperObject::SetDetailValue(const std::string& f, const Variant& v) {
    GetDetailDataSet()->SetValue(f, v);
}
bool TqxBillHelperObject::BillValueIsNull(const std::string& f) const { return GetBillDataSet()->IsNull(f); }
bool TqxBillHelperObject::DetailValueIsNull(const std::string& f) const { return GetDetailDataSet()->IsNull(f); }

Variant TqxBillHelperObject::GetFieldValue(const std::string& f, const Variant& def) const {
    const Variant& v = GetDetailDataSet()->Value(f);
    return v.IsEmptyOrNull() ? def : v;
}

// Copies the field from the stored row at RecNo back into the edit. Outside an edit nothing is
// done, and an inserted line is left alone because it has no earlier value to return to.
void TqxBillHelperObject::RestoreFieldValue(const std::string& f) {
    data::DataTable* t = GetDetailDataSet();
    if (!t->InEdit() || t->State() == data::TableState::Insert || t->RecNo() < 0) return;
    t->SetValue(f, t->RowValues(t->RecNo()).at(static_cast<size_t>(t->FieldIndex(f))));
}

bool TqxBillHelperObject::IsFieldVisible(const std::string& f) const {
    IqxBillForm* form = GetFormIntf();
    return form && form->IsFieldVisible(f);
}

namespace {
// The grid's row of the line the detail table stands on (the line a check judges), else its own.
int LineRow(QTableView& AGrid, data::DataTable* ADetail) {
    const int at = ADetail && ADetail->Active() ? ADetail->RecNo() : -1;
    // The record number serves directly as the model row, so both must keep the same order. With 5
    // rows, RecNo 3 gives 3, while RecNo 5 falls back to the grid's current row. With no current
    // cell that row is -1, raised to 0, so 0 does not prove that a row exists.
    return at >= 0 && AGrid.model() && at < AGrid.model()->rowCount() ? at : std::max(0, AGrid.currentIndex().row());
}
}  // namespace

void TqxBillHelperObject::FocusField(const std::string& f) {
    IqxBillForm* form = GetFormIntf();
    if (!form || !form->GetDetailView()) return;
    const int col = form->GetGridColumn(f);
    QTableView* v = form->GetDetailView();
    if (col < 0 || !v->model()) return;
    // The cell is made current before the focus moves, for the reason given in FocusGrid.
    v->setCurrentIndex(v->model()->index(LineRow(*v, GetDetailDataSet()), col));
    v->setFocus();
}

void TqxBillHelperObject::FocusGrid() {
    IqxBillForm* form = GetFormIntf();
    QTableView* g = form ? form->GetBillGrid() : nullptr;
    if (!g) return;
    // On the line judged: the grid taking the focus opens its current cell, which
    // moves the table to that cell's line.
    if (g->model() && g->model()->columnCount() > 0) {
        // With the table on row 3 and the grid at row 1, column 4, the grid moves to row 3, column
        // 4. With no current cell, column -1 becomes 0. If the row already matches, the current
        // cell stays untouched.
        const int row = LineRow(*g, GetDetailDataSet());
        if (g->currentIndex().row() != row)
            g->setCurrentIndex(g->model()->index(row, std::max(0, g->currentIndex().column())));
    }
    g->setFocus();
}

QWidget* TqxBillHelperObject::GetBillDetailGrid() const {
    IqxBillForm* form = GetFormIntf();
    return form ? form->GetFormControl("BillDetailGrid") : nullptr;
}

TqxBillGrid* TqxBillHelperObject::GetDetailView() const {
    IqxBillForm* form = GetFormIntf();
    return form ? form->GetDetailView() : nullptr;
}

// A virtual call from a constructor stops at this class, so an override of CreateDBObjects in a
// derived helper does not run here.
TqxBillGoodsHelper::TqxBillGoodsHelper(TqxBillActionHandler* AHandler) : TqxBillHelperObject(AHandler) {
    CreateDBObjects();
}

// The same holds on destruction: a derived helper must free its own objects in its own destructor.
TqxBillGoodsHelper::~TqxBillGoodsHelper() { FreeDBObjects(); }

void TqxBillGoodsHelper::CreateDBObjects() {
    // The bill service must exist by now, as it is dereferenced. A repeated call replaces the
    // adapter and leaves pointers taken earlier from DataAdapter dangling.
    adapter_ = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROBillService());
}

void TqxBillGoodsHelper::FreeDBObjects() { adapter_.reset(); }

}  // namespace qx
