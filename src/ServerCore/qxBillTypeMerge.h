// The bill types of an upgraded account set: the template's and the account
// set's own, merged by key. A type is the template's only where id and code
// (letter case aside) both agree. A type of the template takes the template's traits
// (BILLTYPETRAIT) and its BILLTYPE.INOUT; a type the template adds arrives with
// its BILLTYPE row and its print captions (the REPORT_ALIASES rows of its
// function); a type of the account set's own keeps its rows. The BILLTYPE rows
// the account set has (names, code prefixes, numbers) stay as they are.
#pragma once
#include <string>
#include <vector>

#include "qxFbAttachment.h"

namespace qx {

// Before any change: a type of the account set that agrees with one of the
// template on its id or its code but not on both stops the upgrade, naming both.
void CheckBillTypeKeys(fb::Attachment& templateDb, fb::Attachment& target);

// Once the structure is the template's; one transaction on the target (the keys
// checked again first). Answers the types the template added, each named with
// its id and code.
std::vector<std::string> MergeBillTypes(fb::Attachment& templateDb, fb::Attachment& target);

}  // namespace qx
