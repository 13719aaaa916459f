// BusinessProcessor: applies a delta to the target table of its referenced
// dataset inside the caller's transaction, with generated parameterised INSERT
// (the target columns the delta carries that are not null, so defaults apply), UPDATE (only changed columns, key in
// WHERE) and DELETE (key in WHERE). Columns the dataset marks as not in the
// target, or does not declare, are never written. The whole delta runs under a
// savepoint: on failure the savepoint is rolled back (nothing of the delta stays)
// and the database's error leaves unchanged. BeforeProcessDelta may change the
// delta first (time stamps). Single-threaded; one processor per service instance.
#pragma once
#include <functional>

#include "qxDelta.h"
#include "qxFbAttachment.h"
#include "qxSchema.h"

namespace qx::data {

class BusinessProcessor {
public:
    BusinessProcessor() = default;
    explicit BusinessProcessor(const DatasetDef& referenced) : ref_(&referenced) {}

    // The dataset whose target table and key are used; must outlive the processor's use.
    void SetReferencedDataset(const DatasetDef& def) { ref_ = &def; }
    const DatasetDef* ReferencedDataset() const { return ref_; }

    std::function<void(BusinessProcessor&, Delta&)> BeforeProcessDelta;

    // Throws EDataError when no dataset is set, it has no target table or key, or an
    // update/delete finds no row; the database's FbError passes through unchanged.
    void ProcessDelta(fb::Transaction& tr, Delta& delta);

private:
    const DatasetDef* ref_ = nullptr;
};

// Stamps "MD_" (inserts and updates) and "CD_" (inserts) with the time given,
// when the delta carries those columns; deletions are left alone.
void StampChangeTimes(Delta& delta, TDateTime now);

}  // namespace qx::data
