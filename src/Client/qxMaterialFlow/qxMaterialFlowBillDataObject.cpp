/*
 * Sets TOTALMONEY of an inserted line to zero before the base handles the insert.
 */
#include "qxMaterialFlowBillDataObject.h"

namespace qx {

void TqxMaterialFlowBillDataObject::DoDetailAfterInsert(data::DataTable& ATable) {
    if (ATable.FindField("TOTALMONEY") >= 0) ATable.SetValue("TOTALMONEY", Variant(Currency()));
    TqxBillDataObject::DoDetailAfterInsert(ATable);
}

}  // namespace qx
