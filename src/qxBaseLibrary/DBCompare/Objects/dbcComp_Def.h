// Stand-alone defaults (CREATE DEFAULT) of SQL Server and Sybase models and the
// steps that create, re-create and drop them for an SQL Server target.
#pragma once
#include "dbcKinds.h"

namespace qx::dbc {

class TCustomDBComparer;

void GenScriptDefCreate(TCustomDBComparer& cmp);
void GenScriptDefAlter(TCustomDBComparer& cmp);
void GenScriptDefDrop(TCustomDBComparer& cmp);

// The CREATE text shared with rules: word is "DEFAULT" or "RULE".
std::string BoundObjectDef(const TDbObj& obj, const char* word, const std::string& value);
// The three steps over one list (defaults or rules).
void GenScriptBoundCreate(TCustomDBComparer& cmp, TObjList TCustomObjs::*list, const char* heading);
void GenScriptBoundAlter(TCustomDBComparer& cmp, TObjList TCustomObjs::*list, const char* heading);
void GenScriptBoundDrop(TCustomDBComparer& cmp, TObjList TCustomObjs::*list, const char* heading);

}  // namespace qx::dbc
