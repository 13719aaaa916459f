// The bill types of an upgraded account set: the template's and the account
// set's own, merged by key. A type of the template takes the template's traits
// (BILLTYPETRAIT) and its BILLTYPE.INOUT; a type the template adds arrives with
// its BILLTYPE row and its print captions (the REPORT_ALIASES rows of its
// function); a type of the account set's own keeps its rows. The BILLTYPE rows
// the account set has (names, code prefixes, numbers) stay as they are.
#pragma once
#include "qxFbAttachment.h"

namespace qx {

// Before any change: a type the template adds whose code a type of the account
// set's own already holds stops the upgrade, naming both.
void CheckBillTypeCodes(fb::Attachment& templateDb, fb::Attachment& target);

// Once the structure is the template's; one transaction on the target.
void MergeBillTypes(fb::Attachment& templateDb, fb::Attachment& target);

}  // namespace qx
