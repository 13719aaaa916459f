// Handing a bill window's tables to its handler's data object and taking them
// back. The window owns the tables; the data object only points at them
// between the two calls. The bill window and tests share them.
#pragma once

namespace qx {

class IqxBillSupport;
class TqxBillActionHandler;
class TqxBillDataObject;
namespace data {
class DataTable;
}

// The tables of a bill window.
struct TqxBillTables {
    data::DataTable *Bill, *Detail, *Extra, *Batch, *Payment, *Sequence;
};
// The handler's data object takes the window's tables and the module's bill
// adapters (none without ASupport): the payment rows only where the bill has
// payments, the serial rows where it supports serial numbers.
void BindBillTables(TqxBillDataObject& AObject, TqxBillActionHandler& AHandler, const TqxBillTables& ATables,
                    IqxBillSupport* ASupport);
// The handler's data object lets go of the window's tables; another window's stay.
void UnbindBillTables(TqxBillActionHandler* AHandler, const TqxBillTables& ATables);

}  // namespace qx
