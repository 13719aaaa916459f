// Words, identifier quoting and owner-qualified names of Sybase SQL Anywhere,
// as the comparer writes ASA scripts and looks ASA objects up.
#pragma once
#include <cstdint>
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

// Code of an ASA keyword (its row in the word table); 1 (identifier) for any other word.
uint8_t ASASymbolByResWord(const std::string& word, TASAServerVersionType serverVersion);
// A reserved word upper-cased in double quotes; a name of other characters in
// double quotes with an inner quote doubled; else the name unchanged.
std::string ASAQuoteIdent(const std::string& name, TASAServerVersionType serverVersion);
// "owner.name", DBA for no owner; nothing quoted. The key of ASA tables, views,
// procedures and triggers.
std::string ASAObjFullName(const std::string& owner, const std::string& name);

}  // namespace qx::dbc
