// A delta: the changes of one data table since its last ClearDelta, in the
// order they were first made. Inserts carry new values, deletes old values,
// updates both (old values are the row as it was read). Plain value type.
#pragma once
#include <string>
#include <vector>

#include "qxDataTypes.h"

namespace qx::data {

// Numbers are part of the stream format.
enum class ChangeKind : uint8_t { Insert = 1, Update = 2, Delete = 3 };

struct DeltaChange {
    ChangeKind kind = ChangeKind::Insert;
    std::vector<Variant> oldValues;  // empty for inserts
    std::vector<Variant> newValues;  // empty for deletes
    // An update's field i differs from the value read.
    bool Changed(size_t i) const {
        return kind == ChangeKind::Update && !(oldValues[i] == newValues[i]);
    }
    bool operator==(const DeltaChange&) const = default;
};

struct Delta {
    std::string name;  // the table's logical name
    std::vector<FieldDef> fields;
    std::vector<DeltaChange> changes;

    int IndexOf(std::string_view field) const { return FindField(fields, field); }
    bool IsEmpty() const { return changes.empty(); }
    bool operator==(const Delta&) const = default;
};

}  // namespace qx::data
