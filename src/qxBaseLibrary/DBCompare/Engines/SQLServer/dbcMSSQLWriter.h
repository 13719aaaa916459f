// The texts SQL Server and ASE share (Transact-SQL): types, constraints,
// routines, triggers and domains, written by both engines' script writers.
#pragma once
#include <string>
#include "dbcScriptWriter.h"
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

// ALTER TABLE, WITH NOCHECK when the rows there are not to be tested, ADD the constraint.
std::string ConstraintCreate(const TCtrData& c, const std::string& table);
// DEFAULT value FOR column.
std::string DefaultConstraintClause(const TCtrData& c, bool inlineForm);

// -- tables and columns
// The type with its size in Transact-SQL: SQL Server, or Sybase ASE (ase), whose
// time types take no fraction digits and whose integers may be unsigned.
std::string TSqlType(const TFldData& f, bool ase);
// The function result a routine returns (never an OUTPUT parameter).
bool IsReturnValue(const TFldData& f);

// -- routines and triggers
// A trigger read without its body is written as its source.
std::string TriggerCreate(const TTrgData& t, const std::string& body);

// -- indexes, domains, roles and grants
// A user type by its base type and nullability.
std::string DomainType(const TDmnData& d);

}  // namespace tsql

}  // namespace qx::dbc
