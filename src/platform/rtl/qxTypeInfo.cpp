/*
 * Looks up enumeration names and published properties by linear scan, ignoring the case of ASCII
 * letters. GetProp and SetProp ask the object's virtual Properties() for its table, let Find climb
 * from the class to its parents, then call the accessor stored in the entry.
 */
#include "qxTypeInfo.h"

#include <algorithm>

#include "qxText.h"

namespace qx {

EnumTypeInfo::EnumTypeInfo(std::string typeName,
                           std::initializer_list<std::pair<int, const char*>> values)
    : typeName_(std::move(typeName)) {
    for (auto& [o, n] : values) values_.emplace_back(o, n);
}

std::string EnumTypeInfo::NameOf(int ordinal) const {
    for (auto& [o, n] : values_)
        if (o == ordinal) return n;
    return {};
}

std::optional<int> EnumTypeInfo::OrdinalOf(std::string_view name) const {
    for (auto& [o, n] : values_)
        if (text::SameText(n, name)) return o;
    return std::nullopt;
}

int EnumTypeInfo::MinOrdinal() const {
    // Starts from a real ordinal, not 0: a table of 3 and 5 must answer 3.
    int m = values_.empty() ? 0 : values_.front().first;
    for (auto& v : values_) m = std::min(m, v.first);
    return m;
}

int EnumTypeInfo::MaxOrdinal() const {
    int m = values_.empty() ? 0 : values_.front().first;
    for (auto& v : values_) m = std::max(m, v.first);
    return m;
}

PropTable& PropTable::Add(PropInfo p) {
    own_.push_back(std::move(p));
    return *this;
}

// The pointers aim into the own_ vectors, so a later Add to this table or a parent can invalidate
// them.
std::vector<const PropInfo*> PropTable::All() const {
    std::vector<const PropInfo*> r = parent_ ? parent_->All() : std::vector<const PropInfo*>{};
    for (auto& p : own_) r.push_back(&p);
    return r;
}

// Own entries come first, so a redeclared name hides the inherited one here, though All lists
// both.
const PropInfo* PropTable::Find(std::string_view name) const {
    for (auto& p : own_)
        if (text::SameText(p.name, name)) return &p;
    return parent_ ? parent_->Find(name) : nullptr;
}

Variant GetProp(const TObject& obj, std::string_view name) {
    const PropInfo* p = obj.Properties().Find(name);
    if (!p || !p->get) return Variant();
    return p->get(obj);
}

bool SetProp(TObject& obj, std::string_view name, const Variant& value) {
    const PropInfo* p = obj.Properties().Find(name);
    if (!p || !p->writable || !p->set) return false;
    p->set(obj, value);
    return true;
}

}  // namespace qx
