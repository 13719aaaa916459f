/*
 * Looks up a bill type's traits by scanning the rows of All(), by code or by id, and builds from
 * TraitColumns() the select list that fetches the same columns from the table.
 */
#include "qxBillTypeTraits.h"

#include <cctype>
#include <cstdlib>

namespace qx::billtypes {

namespace {

bool SameCode(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// NULL gives 0, and so does text that doesn't start with a number.
int64_t Number(const std::optional<std::string>& v) { return v ? std::strtoll(v->c_str(), nullptr, 10) : 0; }

}  // namespace

// All(), TraitColumns() and TraitsFromRow(), from the seed rows.
#include "billtypes/qxBillTypeTraitRows.inc"

std::string TraitColumnList(const std::string& alias) {
    std::string list;
    for (const std::string& c : TraitColumns()) list += (list.empty() ? "" : ", ") + alias + "." + c;
    return list;
}

const TqxBillTypeTraits& Of(std::string_view code) {
    // Static, so the reference handed out for an unlisted code stays valid after the call.
    static const TqxBillTypeTraits none;
    for (const auto& t : All())
        if (SameCode(t.code, code)) return t;
    return none;
}

const TqxBillTypeTraits& OfId(int64_t typeId) {
    static const TqxBillTypeTraits none;
    for (const auto& t : All())
        if (t.typeId == typeId) return t;
    return none;
}

}  // namespace qx::billtypes
