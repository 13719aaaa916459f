// BusinessProcessor: applies a delta to the target table of its referenced
// dataset inside the caller's transaction, with generated parameterised INSERT
// (the target columns the delta carries that are not null, so defaults apply),
// UPDATE (only changed columns, key in WHERE) and DELETE (key in WHERE). Columns
// the dataset marks as not in the target are never written; a column it does not
// declare refuses the delta ("未知的表或字段：<name>"). The whole delta runs under a
// savepoint: on failure the savepoint is rolled back (nothing of the delta stays)
// and the database's error leaves unchanged. BeforeProcessDelta may change the
// delta first (time stamps). Single-threaded; one processor per service instance.
#pragma once
#include <functional>
#include <string>
#include <string_view>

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

// The sentence for a text the account set's character set cannot hold
// ("“朱镕基商行”中有账套字符集不能保存的字符：镕"); empty when it fits.
std::string UnstorableCharsMessage(std::string_view value);
// The sentence for a text longer than its field ("“备注一”最多4000个字符").
std::string TooLongMessage(std::string_view what, int max);
// The limit an engine's truncation text names ("expected length 4000"), or -1.
int ExpectedLengthIn(std::string_view engineText);
// The length of the value that did not fit ("expected length 7, actual 8"; the
// bytes of the value as the connection sent it), or -1.
int ActualLengthIn(std::string_view engineText);
// Characters (code points) of a UTF-8 text.
size_t CharCount(std::string_view utf8);

// Stamps "MD_" (inserts and updates) and "CD_" (inserts) with the time given,
// when the delta carries those columns; deletions are left alone.
void StampChangeTimes(Delta& delta, TDateTime now);

}  // namespace qx::data
