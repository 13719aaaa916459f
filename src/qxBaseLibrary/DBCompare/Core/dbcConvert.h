// What the converters of a master model into a target's engine share. Each
// engine that takes a master of another engine converts it in its own folder
// (its descriptor's ConvertInto); TDBComparer::ConvertDatabases calls it after
// the types of later server versions are made plain.
#pragma once
#include <initializer_list>
#include <string>

#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Tbl.h"
#include "dbcComp_Viw.h"
#include "dbcDBComparer.h"

namespace qx::dbc::convert {

constexpr TCmpObjSetType Bits(std::initializer_list<TCmpObjType> kinds) {
    TCmpObjSetType r = 0;
    for (TCmpObjType k : kinds) r |= CmpBit(k);
    return r;
}

std::string LowerCase(std::string s);
// The first n characters (UTF-8 code points) of a name.
std::string CutName(const std::string& s, size_t n);
// The text without the parentheses around all of it.
std::string StripParens(std::string s);
bool IsInteger(const std::string& s);
// CURRENT_TIMESTAMP or 'NOW'.
bool IsNowDefault(const std::string& d);
// The table of that name, the exact name first.
TTblData* FindTable(TCustomObjs& m, const std::string& name);
bool IsNumericType(TDBFieldType t);
// Delete and update rules the engine lacks become NO ACTION.
void ReduceFkRules(TCtrData& c);
// The type text of a domain as SQL Server and SQL Anywhere write it.
std::string DomainTypeText(const TFldData& f);

}  // namespace qx::dbc::convert
