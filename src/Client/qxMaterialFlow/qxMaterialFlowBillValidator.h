// The logistics bill's check before a save: partner, company and an account on
// every line. UI thread only.
#pragma once
#include "qxBillValidator.h"

namespace qx {

class TqxMaterialFlowBillValidator : public TqxBillValidator {
public:
    using TqxBillValidator::TqxBillValidator;
    bool CheckBill() override;
};

}  // namespace qx
