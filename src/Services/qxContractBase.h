// What the generated contract types stand on: the record and array bases, the
// arrays declared by hand (IntArray of the core library, the platform's
// StringArray and VariantArray) and the enumeration qxQueryType. Contract types
// live in qx::services so that they never meet the base library's names in qx.
// Values belong to one thread at a time.
#pragma once
#include <cstdint>
#include <vector>

#include "qxVariant.h"

#include "qxArray.h"
#include "qxComplexType.h"
#include "qxServerCoreLib_Intf.h"
#include "qxTypeInfo.h"

namespace qx::services {

using ::qx::IntArray;
using remoting::Binary;
using remoting::StringArray;

// Declared by both libraries; no record, array or operation uses it.
enum class TqxQueryType : uint8_t { qtSQL = 0, qtStoredProc = 1 };

// The platform's array of variants (the Attributes of UserInfo).
class VariantArray : public remoting::ArrayBase {
public:
    static const remoting::ClassInfo& Class();
    const remoting::ClassInfo& ClassType() const override { return Class(); }
    int Count() const override { return static_cast<int>(items_.size()); }
    Variant GetItems(int i) const { CheckIndex(i); return items_[static_cast<size_t>(i)]; }
    void SetItems(int i, Variant v) { CheckIndex(i); items_[static_cast<size_t>(i)] = std::move(v); }
    int Add(Variant v);
    void Resize(int n) override;
    void Delete(int i) override;
    void Clear() override { items_.clear(); capacity_ = 0; }
    void Grow() override { capacity_ = NextCapacity(capacity_); }
    int ItemSize() const override { return 16; }
    void Assign(const TObject* source) override;
    void WriteComplex(remoting::Serializer& s) const override;
    void ReadComplex(remoting::Serializer& s) override;

private:
    std::vector<Variant> items_;
};

}  // namespace qx::services

