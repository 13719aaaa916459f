// Reads a live DB2 database from the SYSCAT views into the comparer's model:
// tables with their columns (identity and generated ones), views, procedure
// names, triggers, indexes, primary keys, unique constraints and foreign keys;
// the DB2 parser then re-reads the texts of views and triggers.
#pragma once
#include <memory>
#include <string>

#include "dbcCatalogExtract.h"
#include "dbcDB2Parser.h"

namespace qx::dbc {

class TDB2DBExtract : public TCatalogExtract {
public:
    TDB2DBExtract();
    std::string ClassName() const override { return "TDB2DBExtract"; }

    void ExtractHeader();
    void ExtractTbl();
    void ExtractViw();
    void ExtractPrc();
    void ExtractTrg();
    void ExtractIdx();
    void Extract_PK(bool unique);
    void Extract_FK();
    void ParseBodies();
    void AddToLog(const std::string& text) { DoLogNextLine(text); }
    // Maps a SYSCAT type name onto the field; false for a name it does not know.
    bool ColumnType(TFldData& f, const std::string& typeName, int length, int scale, bool nullable);

    // The user-schema condition on a schema column.
    static std::string SchemaFilter(const std::string& column);

protected:
    bool ExtractDB() override;
};

}  // namespace qx::dbc
