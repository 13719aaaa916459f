// The kinds of client module libraries. Value names and ordinals are fixed:
// the module registry stores the ordinal.
#pragma once
#include <cstdint>

#include "qxTypeInfo.h"

namespace qx {

enum TqxModuleType : uint8_t {
    mtSystem, mtBaseInfo, mtBill, mtQuery, mtRetail, mtSequence, mtMaterialFlow, mtPushMoney, mtRepair
};
QX_ENUM_INFO(TqxModuleType, {0, "mtSystem"}, {1, "mtBaseInfo"}, {2, "mtBill"}, {3, "mtQuery"},
             {4, "mtRetail"}, {5, "mtSequence"}, {6, "mtMaterialFlow"}, {7, "mtPushMoney"},
             {8, "mtRepair"})

}  // namespace qx
