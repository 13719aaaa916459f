// What the lines of a bill say about themselves, checked by the server on the
// save's deltas before anything is written, and on the stored lines when the
// bill is prepared and posted. Each function runs on the caller's transaction
// and raises the first line that does not hold, by its number (the line's place
// among the bill's lines in id order), in the system's words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qxDelta.h"
#include "qxFbAttachment.h"

namespace qx {

// The bill's lines as the save brings them (inserted and updated rows of
// "BillDetail"): each goods line names goods that exist, a unit of its goods at
// that unit's rate, its bill type's direction (none takes it), a quantity above
// zero where the type needs one and, on the types whose lines' money is checked
// (their traits' LINEMONEY: the trade bills whose lines' money the books take and the
// cash desk's bills), a money that fits (billrules::CheckLineMoney): its tax and discounted
// price become the server's in the deltas. Every number the save brings to the head
// ("Bill") or a line, and a line's quantity × price and × cost price, is within
// billrules::kMaxBillFigure, a goods line's total within billrules::kMaxLineTotal; the lines
// are checked before the head, so a line beyond is named by its number. Raises
// "…，不能保存！".
void CheckLinesBeforeSave(fb::Transaction& tr, int64_t billId, std::vector<data::Delta>& deltas);

// Every number of the stored lines and head within the limits above, in exact
// decimals: at the end of a save (the head's money being the sum of its lines the
// server wrote) and before a prepare or post, so that what a save kept a post takes.
// Raises the first line that does not hold, else the head ("单据的…"), ending in
// `suffix`.
void CheckStoredFigures(fb::Transaction& tr, int64_t billId, const std::string& suffix);

// The stored lines' money of a trade or cash-desk bill, as above; a moved tax or discounted price is written to the line. Raises the
// line that does not fit, ending in `suffix`.
void CheckStoredLineMoney(fb::Transaction& tr, int64_t billId, const std::string& suffix);
// The same for a bill whose type's LINEMONEY (0: not checked) and shop (its source
// shop, else 2) the caller has read.
void CheckStoredLineMoney(fb::Transaction& tr, int64_t billId, int lineMoney, int64_t shopId,
                          const std::string& suffix);

}  // namespace qx
