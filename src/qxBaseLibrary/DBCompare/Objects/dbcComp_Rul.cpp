/*
 * Renders a bound rule as its RULE text and hands the create, alter and drop steps to the shared
 * bound-object generators, pointed at Rules.
 */
#include "dbcComp_Rul.h"

#include "dbcComp_Def.h"

namespace qx::dbc {

std::string TRulData::Def() const { return BoundObjectDef(*this, "RULE", Value); }

void GenScriptRulCreate(TCustomDBComparer& cmp) { GenScriptBoundCreate(cmp, &TCustomObjs::Rules, "Create Rule..."); }
void GenScriptRulAlter(TCustomDBComparer& cmp) { GenScriptBoundAlter(cmp, &TCustomObjs::Rules, "Alter Rule..."); }
void GenScriptRulDrop(TCustomDBComparer& cmp) { GenScriptBoundDrop(cmp, &TCustomObjs::Rules, "Drop Rule..."); }

}  // namespace qx::dbc
