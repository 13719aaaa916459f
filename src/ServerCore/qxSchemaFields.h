// Compact field lists for service schemas: "NAME TYPE [flags], ..." where TYPE is
// L (64-bit id), I (integer), N (small integer), F (double), C (currency),
// D (date-time), S<size> (text), M (memo), B (blob) and the flags are "key",
// "ro" (read only: never written to the target table) and "req". A malformed
// list throws EDataError when the schema is built (at start).
#pragma once
#include <string_view>

#include "qxSchema.h"

namespace qx {

// Appends the listed fields to the dataset.
void DeclareFields(data::DatasetDef& dataset, std::string_view spec);

}  // namespace qx
