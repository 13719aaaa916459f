// What MySQL keeps on a table beyond the shared model (its storage engine,
// character set and collation, the next AUTO_INCREMENT number), as its parser
// and reader fill it and its script writer writes it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dbcComp_Tbl.h"

namespace qx::dbc {

// A foreign key of another database that references a table of this one.
struct TMySQLReference {
    std::string Database, Table, Name;
    TStrings Columns, RefColumns;
    bool operator==(const TMySQLReference&) const = default;
};

// Table options of a MySQL table.
class TMySQLTableOptions : public TDbcPersistent, public TEngineObjectData {
public:
    std::string ClassName() const override { return "TMySQLTableOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear() {
        Engine.clear(); CharSet.clear(); Collation.clear(); PackKeys.clear(); AutoIncrement = 0; ColumnCollations.clear();
        OtherOptions.clear(); IncomingReferences.clear(); Partitioned = false; PartitionColumns.clear();
        LeftOutTriggers.clear();
    }
    std::string Engine, CharSet, Collation;
    std::string PackKeys;  // PACK_KEYS as written (0 or 1); empty: the default
    int64_t AutoIncrement = 0;  // the next number of the AUTO_INCREMENT column; 0: not given
    // The collation each text column has on the server (read live; SHOW CREATE TABLE
    // names only those that differ from the table's default).
    std::map<std::string, std::string> ColumnCollations;
    // The options the model keeps no field for (ROW_FORMAT, KEY_BLOCK_SIZE, STATS_PERSISTENT ...),
    // by their upper-cased names: read, not written; a difference is warned of.
    std::map<std::string, std::string> OtherOptions;
    // The foreign keys of other databases that reference the table (read live): a change
    // they cannot stand is refused before any statement.
    std::vector<TMySQLReference> IncomingReferences;
    // Partitioned (its partitions are not read), and the columns its partitioning reads (none for
    // KEY (), which reads the primary key): each unique key must hold them.
    bool Partitioned = false;
    TStrings PartitionColumns;
    // The triggers on the table, which the comparer leaves out: name and what follows ON table.
    std::vector<std::pair<std::string, std::string>> LeftOutTriggers;
};

// The table's options: made on first use, or an empty set where none were read.
TMySQLTableOptions& MySQLTableOptionsOf(TTblData& t);
const TMySQLTableOptions& MySQLTableOptionsOf(const TTblData& t);

}  // namespace qx::dbc
