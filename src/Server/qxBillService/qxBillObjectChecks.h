// What a just-written bill names and what its lines say of themselves, checked
// by the server before a save or a post is kept (the procedures
// P_CHECKBILLOBJECTS, P_CHECKBILLUSABLE, P_CHECKBILLLINES, P_CHECKBILLFREIGHT).
#pragma once
#include <cstdint>
#include <string>

#include "qxFbAttachment.h"

namespace qx {

// The objects the bill names exist and are still in use (not stopped), and its
// lines carry their units' rates and the directions of its type; raises the
// first one that does not, ending in `suffix`. Then its freight is shared over
// its lines and owed to a carrier (raised in the bill window's words).
void CheckBillObjects(fb::Transaction& tr, int64_t billId, const std::string& suffix);

}  // namespace qx
