// Contract arrays: record arrays (own their element records) and scalar arrays
// (64-bit integers, texts). Growth, Resize, Delete and Clear keep the capacity
// rules of the contract; positions outside 0..Count-1 raise EArrayIndex. Collections
// of records (Collection<T>) copy to and from arrays. One thread at a time.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxComplexType.h"

namespace qx::remoting {

// Growable arrays that can be serialized, cloned by class description and copied, plus a plain
// owning list of records. Both array templates keep a slot vector exactly as long as the capacity,
// with count_ marking the used front part; Add fills the first spare slot and calls Grow when
// there is none. The deriving class supplies the static Class() on which the type check in Assign
// rests. ReadComplex fills existing positions only, so an array must have been resized to the
// incoming count before it is read. Collection exchanges copies of records with arrays, not the
// records themselves.
class EArrayIndex : public ERemotingError {
public:
    using ERemotingError::ERemotingError;
};

class ArrayBase : public ComplexType {
public:
    virtual int Count() const = 0;
    int Capacity() const { return capacity_; }
    virtual void Resize(int n) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void Grow() = 0;
    virtual int ItemSize() const = 0;
    const std::string& ItemTypeName() const { return ClassType().elementType; }
    // First element from start on whose field `prop` equals value; -1 when none.
    virtual int GetIndex(std::string_view prop, const Variant& value, int start = 0) const;

    // The capacity after one Grow from c.
    static int NextCapacity(int c) { return c > 64 ? c + c / 4 : (c > 8 ? c + 16 : c + 4); }

protected:
    void CheckIndex(int index) const;   // "Array index out of bounds (%d)."
    void CheckDelete(int index) const;  // "Invalid index %d"
    int capacity_ = 0;
};

// Describes array class A for the type system. A needs a default constructor, since create builds
// an empty one without knowing its type. elementClass is kept as a bare pointer, so what it points
// to must outlive the description.
template <class A> ClassInfo MakeArrayClass(std::string name, std::string uid, std::string elementType,
                                            const ClassInfo* elementClass = nullptr) {
    ClassInfo ci;
    ci.name = std::move(name);
    ci.uid = std::move(uid);
    ci.isArray = true;
    ci.elementType = std::move(elementType);
    ci.elementClass = elementClass;
    ci.create = [] { return std::unique_ptr<ComplexType>(std::make_unique<A>()); };
    return ci;
}

// Elements are records of class E, each slot one record or none.
// `class GoodsArray : public RecordArrayT<GoodsArray, GoodsInfo> { public: static const ClassInfo& Class(); };`
template <class Self, class E> class RecordArrayT : public ArrayBase {
public:
    const ClassInfo& ClassType() const override { return Self::Class(); }
    int Count() const override { return count_; }
    E* GetItems(int i) const { CheckIndex(i); return slots_[i].get(); }
    E* operator[](int i) const { return GetItems(i); }
    // Takes ownership and destroys the record that was in the slot, so pointers to that one got
    // earlier from GetItems are dead afterwards.
    void SetItems(int i, std::unique_ptr<E> rec) { CheckIndex(i); slots_[i] = std::move(rec); }
    E* GetItemRef(int i) const { return GetItems(i); }
    void SetItemRef(int i, std::unique_ptr<E> rec) { SetItems(i, std::move(rec)); }
    // The returned pointer is borrowed. It survives later growth, because only the owning pointers
    // move within the vector, and ends when its slot is deleted, replaced or cleared.
    E* Add() { auto r = std::make_unique<E>(); E* p = r.get(); Add(std::move(r)); return p; }
    int Add(std::unique_ptr<E> rec) {
        int pos = count_;
        if (capacity_ == count_) Grow();
        slots_[pos] = std::move(rec);
        ++count_;
        return pos;
    }
    void Grow() override { capacity_ = NextCapacity(capacity_); slots_.resize(capacity_); }
    // Sets the capacity to exactly n, unless n already equals the count, when spare slots stay.
    // With count 3 and capacity 4, Resize(3) changes nothing, Resize(2) gives 2 and 2, and
    // Resize(5) gives 5 and 5 with fresh records at positions 3 and 4.
    void Resize(int n) override {
        if (n < 0) throw EArrayIndex("Invalid index " + std::to_string(n));
        if (n == count_) return;
        for (int i = count_ - 1; i >= n; --i) slots_[i].reset();
        capacity_ = n;
        slots_.resize(n);
        for (int i = count_; i < n; ++i) slots_[i] = std::make_unique<E>();
        count_ = n;
    }
    void Delete(int i) override {
        CheckDelete(i);
        slots_.erase(slots_.begin() + i);
        --count_;
        // Deleting also gives up the spare slots. Count 3 with capacity 4 becomes 2 and 2, so the
        // next Add has to grow, to a capacity of 6.
        capacity_ = count_;
        slots_.resize(capacity_);
    }
    void Clear() override { slots_.clear(); capacity_ = count_ = 0; }
    int ItemSize() const override { return 4; }
    int GetIndex(std::string_view prop, const Variant& value, int start = 0) const override {
        for (int i = start < 0 ? 0 : start; i < count_; ++i) {
            if (!slots_[i]) continue;
            // Values are compared by their text form. Empty slots and records whose property comes
            // back empty are passed over, and a negative start counts as 0.
            Variant v = GetProp(*slots_[i], prop);
            if (!v.IsEmpty() && v.AsString() == value.AsString()) return i;
        }
        return -1;
    }
    void Assign(const TObject* source) override {
        auto* src = dynamic_cast<const ArrayBase*>(source);
        // The source must be an array whose class is this one or descends from it; this check is
        // what makes the static_cast below valid. Anything else, null included, goes to the base
        // class.
        if (!src || !src->ClassType().InheritsFrom(ClassType())) return ComplexType::Assign(source);
        auto* s = static_cast<const RecordArrayT*>(src);
        Clear();
        Resize(s->count_);
        // A deep copy: Resize has already made a record in each slot, and the source's record is
        // assigned into it, so the arrays share no elements.
        for (int i = 0; i < count_; ++i)
            if (s->slots_[i]) slots_[i]->Assign(s->slots_[i].get());
    }
    void WriteComplex(Serializer& s) const override {
        for (int i = 0; i < count_; ++i) s.WriteStruct(s.ElementName(&E::Class(), i), slots_[i].get(), i);
    }
    void ReadComplex(Serializer& s) override {
        for (int i = 0; i < count_; ++i) {
            auto r = s.ReadStruct(s.ElementName(&E::Class(), i), E::Class(), i);
            E* e = dynamic_cast<E*>(r.get());
            // A null answer is accepted and leaves the slot without a record. A record of a
            // foreign class raises while r still owns it, so it is freed.
            if (r && !e) throw EProtocolError("Element of class " + r->ClassName() + " in " + ClassName());
            // Ownership passes from r to the slot; without the release both would delete the same
            // record.
            r.release();
            SetItems(i, std::unique_ptr<E>(e));
        }
    }

private:
    std::vector<std::unique_ptr<E>> slots_;
    int count_ = 0;
};

// Elements are plain values: int64_t (kind Int64), std::string (String) or Variant.
template <class Self, class T, PropKind K> class ScalarArrayT : public ArrayBase {
public:
    const ClassInfo& ClassType() const override { return Self::Class(); }
    int Count() const override { return count_; }
    T GetItems(int i) const { CheckIndex(i); return slots_[i]; }
    T operator[](int i) const { return GetItems(i); }
    void SetItems(int i, T v) { CheckIndex(i); slots_[i] = std::move(v); }
    // The reference points into the slot vector, so it must not be kept across Add, Resize, Delete
    // or Clear, which may move or destroy the elements.
    T& GetItemRef(int i) { CheckIndex(i); return slots_[i]; }
    int Add(T v) {
        int pos = count_;
        if (capacity_ == count_) Grow();
        slots_[pos] = std::move(v);
        ++count_;
        return pos;
    }
    void Grow() override { capacity_ = NextCapacity(capacity_); slots_.resize(capacity_); }
    // Kept values stay in place and added positions get T{}: 0 for integers, an empty text for
    // strings. As with records, the capacity becomes exactly n.
    void Resize(int n) override {
        if (n < 0) throw EArrayIndex("Invalid index " + std::to_string(n));
        if (n == count_) return;
        capacity_ = n;
        slots_.resize(n);
        for (int i = count_; i < n; ++i) slots_[i] = T{};
        count_ = n;
    }
    void Delete(int i) override {
        CheckDelete(i);
        slots_.erase(slots_.begin() + i);
        --count_;
        capacity_ = count_;
        slots_.resize(capacity_);
    }
    void Clear() override { slots_.clear(); capacity_ = count_ = 0; }
    int ItemSize() const override { return K == PropKind::Int64 ? 8 : 4; }
    // Plain values have no fields to search by, so there is never a match.
    int GetIndex(std::string_view, const Variant&, int = 0) const override { return -1; }
    void Assign(const TObject* source) override {
        auto* src = dynamic_cast<const ArrayBase*>(source);
        if (!src || !src->ClassType().InheritsFrom(ClassType())) return ComplexType::Assign(source);
        auto* s = static_cast<const ScalarArrayT*>(src);
        Clear();
        Resize(s->count_);
        for (int i = 0; i < count_; ++i) slots_[i] = s->slots_[i];
    }
    void WriteComplex(Serializer& s) const override {
        for (int i = 0; i < count_; ++i) s.Write(s.ElementName(nullptr, i), K, Variant(slots_[i]), i);
    }
    void ReadComplex(Serializer& s) override {
        for (int i = 0; i < count_; ++i) {
            // The reader is handed the slot's present value, and whatever v holds after Read is
            // converted back to T and stored.
            Variant v(slots_[i]);
            s.Read(s.ElementName(nullptr, i), K, v, i);
            SetItems(i, detail::FromVariant<T>(v));
        }
    }
    // Copies the used part only; the spare slots up to the capacity are left out.
    std::vector<T> Values() const { return std::vector<T>(slots_.begin(), slots_.begin() + count_); }

private:
    std::vector<T> slots_;
    int count_ = 0;
};

// The data-access platform's array of texts.
class StringArray : public ScalarArrayT<StringArray, std::string, PropKind::String> {
public:
    static const ClassInfo& Class();
};

// The data-access platform's array of variants.
class VariantArray : public ScalarArrayT<VariantArray, Variant, PropKind::Variant> {
public:
    static const ClassInfo& Class();
};

// Records of class T owned by the collection; GetItems raises on a bad position.
template <class T> class Collection {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    T* Add() { items_.push_back(std::make_unique<T>()); return items_.back().get(); }
    T* GetItems(int i) const {
        // Checked here because the vector's own operator[] does no range check.
        if (i < 0 || i >= Count()) throw EArrayIndex("List index out of bounds (" + std::to_string(i) + ")");
        return items_[i].get();
    }
    // Copies rec into the existing item; the caller keeps rec.
    void SetItems(int i, const T& rec) { GetItems(i)->Assign(&rec); }
    void Clear() { items_.clear(); }
    // Replaces the content: existing records are destroyed first, so pointers to them become
    // invalid, then each element is copied into a new record.
    template <class A> void LoadFromArray(const A& arr) {
        Clear();
        for (int i = 0; i < arr.Count(); ++i) Add()->Assign(arr.GetItems(i));
    }
    template <class A> void SaveToArray(A& arr) const {
        arr.Clear();
        arr.Resize(Count());
        for (int i = 0; i < Count(); ++i) {
            // The array gets its own copy of each record, which replaces the one Resize put there;
            // later changes on either side do not reach the other.
            auto r = std::make_unique<T>();
            r->Assign(items_[i].get());
            arr.SetItems(i, std::move(r));
        }
    }

private:
    std::vector<std::unique_ptr<T>> items_;
};

}  // namespace qx::remoting
