// The commission-plan check shared by the services that save plans, goods and
// employees: runs P_VALIDATEPUSHMONEYPLAN in the caller's transaction and answers
// the refusal text (empty when the plans are sound). The caller raises a non-empty
// text inside its transaction, so its changes are rolled back.
#pragma once
#include <cstdint>
#include <string>

#include "qxFbAttachment.h"

namespace qx {

// Ids of 0 or less are passed as null.
std::string ValidatePushMoneyPlan(fb::Transaction& tr, int64_t planId, int64_t goodsId, int64_t employeeId);

// The text for a FLAG of the procedure and the object it names; empty for 0 and unknown flags.
std::string PushMoneyPlanMessage(int flag, const std::string& objectName);

}  // namespace qx
