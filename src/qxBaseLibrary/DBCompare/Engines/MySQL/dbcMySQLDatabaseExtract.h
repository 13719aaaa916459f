// Reads a live MySQL/MariaDB database into the comparer's model: the tables and
// views that SHOW FULL TABLES lists, each from its SHOW CREATE text read by the
// MySQL parser, without the current database's name in its texts. Sequences,
// routines, triggers and events are left out with a warning; users and grants
// are not read.
#pragma once
#include <memory>
#include <string>

#include "dbcCatalogExtract.h"
#include "dbcMySQLParser.h"

namespace qx::dbc {

class TMySQLDBExtract : public TCatalogExtract {
public:
    TMySQLDBExtract();
    std::string ClassName() const override { return "TMySQLDBExtract"; }

    void ExtractHeader();
    void ExtractTbl();
    void ParseBodies();
    void AddToLog(const std::string& text) { DoLogNextLine(text); }

protected:
    bool ExtractDB() override;
    void PrepareModel(TCustomObjs* objs) override;
    void EndExtract() override { parser_.reset(); }

private:
    std::unique_ptr<TMySQLParser> parser_;
};

}  // namespace qx::dbc
