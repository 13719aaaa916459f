// The logistics bill's new lines start at no money. UI thread only.
#pragma once
#include "qxBillDataObject.h"

namespace qx {

class TqxMaterialFlowBillDataObject : public TqxBillDataObject {
public:
    using TqxBillDataObject::TqxBillDataObject;
    void DoDetailAfterInsert(data::DataTable& ATable) override;
};

}  // namespace qx
