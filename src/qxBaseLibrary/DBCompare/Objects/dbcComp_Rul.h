// Stand-alone rules (CREATE RULE) of SQL Server and Sybase models and the steps
// that create, re-create and drop them for an SQL Server target.
#pragma once
#include "dbcKinds.h"

namespace qx::dbc {

class TCustomDBComparer;

void GenScriptRulCreate(TCustomDBComparer& cmp);
void GenScriptRulAlter(TCustomDBComparer& cmp);
void GenScriptRulDrop(TCustomDBComparer& cmp);

}  // namespace qx::dbc
