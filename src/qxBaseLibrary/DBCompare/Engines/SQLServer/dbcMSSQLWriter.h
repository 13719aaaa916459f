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
class TGntData;
class TRolData;
class TCtrData;

// Initial password of the SQL Server logins and application roles a script
// creates (a comparer setting); while empty they are written as comments.
extern std::string MSSQLInitialPassword;

// SQL Server's texts of the model's objects (ASE writes its triggers and grants with them).
std::string MSSQLColumnType(const TFldData& fld);
std::string MSSQLRoutineDef(const TPrcData& prc, const std::string& body);
// The trigger's statement up to its body; forAlter: ALTER TRIGGER.
std::string MSSQLTriggerHeader(const TTrgData& trg, bool forAlter);
// GRANT of SQL Server; ase writes ASE's form: PUBLIC bare, GRANT ROLE, each privilege named, no schema.
std::string MSSQLGrantDef(const TGntData& gnt, bool ase);
// Whether the name is one SQL Server makes up.
bool MSSQLConstraintNameGenerated(const TCtrData& ctr);
// A user's login, its database access and a membership.
std::string MSSQLAddLogin(const TRolData& rol);
std::string MSSQLGrantDbAccess(const TRolData& rol);
std::string MSSQLRoleMember(const TRolData& rol, const std::string& role, bool add = true);
// A user's database access and role memberships in a model script.
void MSSQLWriteUser(const TRolData& user, const std::string& terminator, TStrings& s);
// Whether a column of type `from` may become `to` by ALTER COLUMN.
bool MSSQLAllowTypeConversion(TDBFieldType from, TDBFieldType to);
// Rebuilds each table whose column order must change.
void MSSQLUpdateColumnPositionRecreateTable(TCustomDBComparer& cmp);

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
