// Filter expressions of data tables: comparisons of a field with a literal
// (= <> < > <= >=), IS [NOT] NULL (also "= NULL" / "<> NULL"), [NOT] LIKE with
// % and _ (or * and ?), [NOT] IN (...), NOT, AND, OR and parentheses, e.g.
// "IsDefault=1 and Stoped=0", "Made_Date Is Null", "(NOT (A IS NULL)) AND (B  IS NULL)".
// A compiled filter is immutable and may be shared across threads.
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "qxDataTypes.h"

namespace qx::data {

class Filter {
public:
    Filter() = default;
    // Throws EDataError on a malformed expression or a field the list lacks.
    static Filter Compile(std::string_view expression, const std::vector<FieldDef>& fields,
                          bool ignoreCase = false);
    bool IsEmpty() const { return root_ == nullptr; }
    // True for an empty filter.
    bool Matches(const std::vector<Variant>& row) const;

    struct Node;

private:
    std::shared_ptr<const Node> root_;
};

// SQL LIKE of UTF-8 texts: % any run, _ one character.
bool LikeMatch(std::string_view value, std::string_view pattern, bool ignoreCase);

}  // namespace qx::data
