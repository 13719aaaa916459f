// Column alteration: turns each column that a master table and its target twin
// both have but define differently into the statements that make the target
// column like the master's. On Firebird 3 and later every change is written as
// DDL; a type change the engine refuses goes through a new column that takes
// the values, and a change no DDL can make is reported, not written.
#pragma once
#include "dbcComp_Tbl.h"

namespace qx::dbc {

void GenScriptColumnsAlter(TCustomDBComparer& cmp);
// Whether Firebird can change the old column's type into the new one:
// -1 no, 0 nothing to change, 1 yes.
int IBAllowDataTypeAlter(const TFldData& newCol, const TFldData& oldCol);
// Firebird 3 changes a type in place only where every value keeps its meaning
// (a longer string, a wider number, FLOAT to DOUBLE, DATE to TIMESTAMP).
bool IBAlterTypeWidens(const TFldData& newType, const TFldData& oldType);
// MSSQL: whether a column of type `from` may become `to` by ALTER COLUMN.
bool MSSQLAllowTypeConversion(TDBFieldType from, TDBFieldType to);
// MSSQL: rebuilds each table whose column order must change.
void MSSQLUpdateColumnPositionRecreateTable(TCustomDBComparer& cmp);

}  // namespace qx::dbc
