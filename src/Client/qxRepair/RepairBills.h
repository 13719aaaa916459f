// The repair desk's bill windows on the plug-in bill form: the shared base,
// the intake bill (维修接件单) with its fault selector, the repair bill (维修单)
// and the pick-up bill (维修取件单), each in its own header. UI thread only.
#pragma once
#include "DoRepair.h"
#include "RepairBillForm.h"
#include "RepairFaultSelect.h"
#include "RepairIn.h"
#include "RepairOver.h"
