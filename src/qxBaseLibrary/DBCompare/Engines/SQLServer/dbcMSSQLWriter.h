// The routine texts SQL Server and ASE share (Transact-SQL), written by both
// engines' script writers.
#pragma once
#include <string>
#include "dbcComp_Tbl.h"

namespace qx::dbc {

class TPrcData;
class TDmnData;
class TTrgData;

namespace tsql {

std::string RoutineParams(const TPrcData& p);
std::string RoutineEmptyBody(const TPrcData& p);
std::string RoutineCreate(const TPrcData& p);
std::string RoutineAlter(const TPrcData& p);
std::string RoutineEmpty(const TPrcData& p);
std::string DomainCreate(const TDmnData& d);
std::string TriggerDrop(const TTrgData& t);


// -- constraints

// -- tables and columns
// The type with its size in Transact-SQL: SQL Server, or Sybase ASE (ase), whose
// time types take no fraction digits and whose integers may be unsigned.
std::string TSqlType(const TFldData& f, bool ase);
// The function result a routine returns (never an OUTPUT parameter).
bool IsReturnValue(const TFldData& f);

// -- routines and triggers

// -- the script's layout, views and sequences

// -- indexes, domains, roles and grants

}  // namespace tsql

}  // namespace qx::dbc
