// The logistics bill's printer. UI thread only.
#pragma once
#include "qxBillPrinter.h"

namespace qx {

// The bill printer; a print-out of a bill that settles nothing has no page of settled bills.
class TqxMaterialFlowBillPrinter : public TqxBillPrinter {
public:
    using TqxBillPrinter::TqxBillPrinter;
    void PrepareReport(int64_t AStyleId) override;
};

}  // namespace qx
