// What Firebird's script writer decides by: which road a script takes (the
// Firebird 3 DDL or the older servers' catalogue writes), the column
// alteration with the type rules of the engine's ALTER and the road through a
// new column.
#pragma once
#include "dbcCompColumn.h"
#include "dbcIBOptions.h"

namespace qx::dbc {

// True when the script is written for Firebird 3 or later: the server version
// is the 2.x one and the target's on-disk structure is 12 or later (or unknown).
// System tables are read-only there, so scripts write DDL.
bool Firebird3Road(const TCustomDBComparer& cmp);
bool Firebird3Road(TCustomObjs& objs);
// InterBase 4.x or 5.x.
bool OldIBServer(const TCustomDBComparer& cmp);

// The model's type of a Firebird catalogue type code (RDB$FIELD_TYPE); code 35 is a
// date in dialect 1.
TDBFieldType IBCatalogFieldType(const TFldData& f, int ibType);
// Firebird and InterBase: the statements that make the target column like the master's.
void IBAlterColumn(TColumnChange& c);
// Whether Firebird can change the old column's type into the new one:
// -1 no, 0 nothing to change, 1 yes.
int IBAllowDataTypeAlter(const TFldData& newCol, const TFldData& oldCol);
// Firebird 3 changes a type in place only where every value keeps its meaning
// (a longer string, a wider number, FLOAT to DOUBLE, DATE to TIMESTAMP).
bool IBAlterTypeWidens(const TFldData& newType, const TFldData& oldType);

}  // namespace qx::dbc
