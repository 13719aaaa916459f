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
//   SHOWN BY <procedure>, ... (<field> <shown>, ...)
//                                 how the report windows of those procedures of the
//                                 family show its columns, instead of the family's own
// A column of a COLUMNS list may say how a report window shows it, after its type:
//   'caption' [Style...] [SUM]    shown under the caption, with the editing style
//                                 ("StyleMoney" ...), summed in the footer
//   HIDDEN                        carried, not shown (a row's id)
// a column without either is no column of the window's own (the report's head:
// the object's code and name, which each window captions itself, or not shown).
// Comments (/* */, --) may stand between the items. A declaration that cannot
// be made throws std::runtime_error naming the file and line.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qx::dbtool {

// A column a report window shows: its field, caption, editing style (empty:
// none), whether the footer sums it, and whether it is carried hidden.
struct ShownColumn {
    std::string field, caption, style;
    bool sum = false, hidden = false;
    bool operator==(const ShownColumn&) const = default;
};

// A procedure the declaration makes: its family, parameters and result
// columns, each "NAME TYPE", and the columns its report window shows.
// `written`: a PROCEDURE with a body of its own, not a wrapper of a REPORTS clause.
struct MadeProcedure {
    std::string name, family;
    std::vector<std::string> parameters, columns;
    std::vector<ShownColumn> shown;
    bool written = false;
};

// What a declaration file makes: the SQL script (SET TERM ^ and one CREATE
// PROCEDURE each), its families in the order declared and its procedures in
// the order made.
struct ReportFamilies {
    std::string sql;
    std::vector<std::string> families;
    std::vector<MadeProcedure> procedures;
    const MadeProcedure* Find(std::string_view name) const;
};

ReportFamilies ReadReportFamilies(std::string_view declaration, const std::string& sourceName);
std::string ReportFamiliesSql(std::string_view declaration, const std::string& sourceName);

// A column's or parameter's type as a service schema's field list writes it
// (qxSchemaFields.h: BIGINT L, INTEGER I, SMALLINT N, DOUBLE PRECISION F,
// NUMERIC/DECIMAL C, TIMESTAMP and DATE D, VARCHAR(n) and CHAR(n) Sn); throws
// for a type a schema does not take.
std::string FieldType(const std::string& item);
// The items "NAME TYPE" as a field list ("NAME L, NAME S60").
std::string FieldList(const std::vector<std::string>& items);

}  // namespace qx::dbtool
