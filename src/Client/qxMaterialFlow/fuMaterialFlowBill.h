// The logistics collection and payment bills: the shared window with its
// settlement grid, the shared handler and its rules, and the two kinds, each in
// its own header. UI thread only.
#pragma once
#include "fuMaterialFlowBillForm.h"
#include "fuMaterialFlowPay.h"
#include "fuMaterialFlowReceive.h"
#include "qxMaterialFlowBillAction.h"
#include "qxMaterialFlowBillDataObject.h"
#include "qxMaterialFlowBillPrinter.h"
#include "qxMaterialFlowBillValidator.h"
