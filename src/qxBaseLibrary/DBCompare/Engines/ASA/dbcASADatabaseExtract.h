// Reads a live SQL Anywhere database from its system tables into the
// comparer's model: options, rules and defaults, domains, tables with their
// columns, publications, views, procedures, triggers, indexes, keys, checks
// and events; the SQL Anywhere parser then completes procedures, triggers and
// views from their texts and links the dependencies. The catalogue family
// (version 9 or older) is the model's SQL Anywhere server version.
#pragma once
#include <string>

#include "dbcASAParser.h"
#include "dbcCatalogExtract.h"

namespace qx::dbc {

class TASADBExtract : public TCatalogExtract {
public:
    TASADBExtract();
    std::string ClassName() const override { return "TASADBExtract"; }

    void AddToLog(const std::string& text) { DoLogNextLine(text); }
    // Maps a catalogue type name onto the field; reports a name it does not know.
    void ColumnType(TFldData& f, const std::string& typeName, int length, int precision, int scale, bool nullable);
    // The users whose objects are the server's own.
    static const char* const kSystemUsers;

protected:
    bool ExtractDB() override;

private:
    TObjs* Model() const;
    bool Version9() const;
    void ExtractHeader();
    void ExtractRul();
    void ExtractDef();
    void ExtractTyp();
    void ExtractTbl();
    void ExtractPbl();
    void ExtractViw();
    void ExtractPrc();
    void ExtractTrg();
    void ExtractIdx();
    void Extract_PK();
    void ExtractUnq();
    void Extract_FK();
    void ExtractChk();
    void ExtractEvt();
    void ParseBodies();
    void IndexColumns(const std::string& tableId, const std::string& indexId, TStrings& names, TFieldList* objs);
    void File(std::unique_ptr<TDbObj> obj, const std::string& logText);

    TASAServerVersionType version_ = st_ASA9;
};

}  // namespace qx::dbc
