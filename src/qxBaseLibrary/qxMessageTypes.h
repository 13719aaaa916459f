// Kinds of pushed messages and their details. TqxMessageType has no ordinal 2:
// it is never sent, and the other ordinals are fixed. Read-only; thread-safe.
#pragma once
#include <cstdint>

#include "qxSet.h"
#include "qxTypeInfo.h"

namespace qx {

enum TqxMessageType : uint8_t {
    mtCustom = 0,
    mtSimple = 1,
    mtBaseInfoChanged = 3,
    mtBillNotify = 4,
    mtPosChanged = 5,
    mtSysConfigChanged = 6
};
QX_ENUM_INFO(TqxMessageType, {0, "mtCustom"}, {1, "mtSimple"}, {3, "mtBaseInfoChanged"},
             {4, "mtBillNotify"}, {5, "mtPosChanged"}, {6, "mtSysConfigChanged"})
using TqxMessageTypeSet = TSet<TqxMessageType>;

enum TqxBillNotifyType : uint8_t { bntNewBill, bntSaveBill, bntPostBill, bntBillFlow };
QX_ENUM_INFO(TqxBillNotifyType, {0, "bntNewBill"}, {1, "bntSaveBill"}, {2, "bntPostBill"},
             {3, "bntBillFlow"})

enum TqxBaseInfoChangeType : uint8_t { bictNew, bictUpdate, bictDelete };
QX_ENUM_INFO(TqxBaseInfoChangeType, {0, "bictNew"}, {1, "bictUpdate"}, {2, "bictDelete"})

enum TqxPosChangeType : uint8_t { pctEnter, pctLeave };
QX_ENUM_INFO(TqxPosChangeType, {0, "pctEnter"}, {1, "pctLeave"})

}  // namespace qx
