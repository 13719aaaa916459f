/*
 * Stores a variant array's elements, streams them one by one through a serializer, and keeps the
 * contract classes registered for the lifetime of one static object. The array keeps its own
 * capacity number beside the vector's.
 */
#include "qxContractBase.h"

#include "qxContractTypes.h"

namespace qx::services {

using namespace remoting;

const ClassInfo& VariantArray::Class() {
    static const ClassInfo ci = MakeArrayClass<VariantArray>("VariantArray", "{C2D7B6A4-5E4F-4B8A-9C3D-2E1F0A9B8C7D}", "Variant");
    return ci;
}

int VariantArray::Add(Variant v) {
    int pos = Count();
    // Grow changes only the capacity_ number; push_back does the real allocation.
    if (capacity_ == pos) Grow();
    items_.push_back(std::move(v));
    return pos;
}

void VariantArray::Resize(int n) {
    if (n < 0) throw EArrayIndex("Invalid index " + std::to_string(n));
    items_.resize(static_cast<size_t>(n));
    capacity_ = n;
}

void VariantArray::Delete(int i) {
    CheckDelete(i);
    items_.erase(items_.begin() + i);
    // Deleting one of three items leaves count and capacity_ at 2, so the next Add calls Grow.
    capacity_ = Count();
}

void VariantArray::Assign(const TObject* source) {
    auto* src = dynamic_cast<const VariantArray*>(source);
    if (!src) return ComplexType::Assign(source);
    items_ = src->items_;
    capacity_ = Count();
}

void VariantArray::WriteComplex(Serializer& s) const {
    for (int i = 0; i < Count(); ++i) s.Write(s.ElementName(nullptr, i), PropKind::Variant, items_[static_cast<size_t>(i)], i);
}

void VariantArray::ReadComplex(Serializer& s) {
    // Fills existing slots only and never adds any, so the array must already have its final size;
    // an empty one reads nothing.
    for (int i = 0; i < Count(); ++i) s.Read(s.ElementName(nullptr, i), PropKind::Variant, items_[static_cast<size_t>(i)], i);
}

namespace {

// Every record and array class, registered at load and unregistered at unload in
// the same order.
struct Registration {
    Registration() {
        for (const ClassInfo* c : ContractClasses()) RegisterClass(*c);
    }
    ~Registration() {
        for (const ClassInfo* c : ContractClasses()) UnregisterClass(*c);
    }
};
const Registration registration;

}  // namespace
}  // namespace qx::services
