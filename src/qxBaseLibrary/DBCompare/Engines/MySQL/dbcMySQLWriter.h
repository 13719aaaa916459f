// What MySQL keeps on a table beyond the shared model (its storage engine,
// character set and collation, the next AUTO_INCREMENT number), as its parser
// and reader fill it and its script writer writes it.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "dbcComp_Tbl.h"

namespace qx::dbc {

// Table options of a MySQL table.
class TMySQLTableOptions : public TDbcPersistent, public TEngineObjectData {
public:
    std::string ClassName() const override { return "TMySQLTableOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear() {
        Engine.clear(); CharSet.clear(); Collation.clear(); PackKeys.clear(); AutoIncrement = 0; ColumnCollations.clear();
    }
    std::string Engine, CharSet, Collation;
    std::string PackKeys;  // PACK_KEYS as written (0 or 1); empty: the default
    int64_t AutoIncrement = 0;  // the next number of the AUTO_INCREMENT column; 0: not given
    // The collation each text column has on the server (read live; SHOW CREATE TABLE
    // names only those that differ from the table's default).
    std::map<std::string, std::string> ColumnCollations;
};

// The table's options: made on first use, or an empty set where none were read.
TMySQLTableOptions& MySQLTableOptionsOf(TTblData& t);
const TMySQLTableOptions& MySQLTableOptionsOf(const TTblData& t);

}  // namespace qx::dbc
