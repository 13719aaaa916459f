// Report families: the declaration of a family of report procedures (its
// parameters and result columns, written once) made into the procedures' SQL.
// A declaration file (db/schema/*.families; docs/db.md) holds, in order:
//   FAMILY <name>
//   PARAMETERS (<name type, ...>) | PARAMETERS OF <family>
//   COLUMNS (<name type, ...>)    | COLUMNS OF <family> [RENAMING <name> AS <name>, ...]
//   PROCEDURE <name> [(<parameters>)] [RETURNS (<columns>)]
//   AS ... END^                   a procedure of the family: in its parameters "..." stands
//                                 for the family's; without RETURNS it answers the family's
//                                 columns, which its body may write as {COLUMNS} and {INTO}
//   REPORTS FROM <source>(<arguments>) [SELECTING <family>]
//                                 wrappers answering every row of the source procedure ("..."
//                                 the family's parameters, $1 $2 ... the report's arguments;
//                                 SELECTING: the source's columns are that family's, in order)
//   REPORTS AS ... END^           wrappers with this body ({COLUMNS} and {INTO}: the family's
//                                 columns as a select list and as variables; $n the arguments)
//   <name> (<arguments>)          one wrapper of the last REPORTS clause
// Comments (/* */, --) may stand between the items. A declaration that cannot
// be made throws std::runtime_error naming the file and line.
#pragma once
#include <string>
#include <string_view>

namespace qx::dbtool {

// The SQL script (SET TERM ^ and one CREATE PROCEDURE each) of a declaration file.
std::string ReportFamiliesSql(std::string_view declaration, const std::string& sourceName);

}  // namespace qx::dbtool
