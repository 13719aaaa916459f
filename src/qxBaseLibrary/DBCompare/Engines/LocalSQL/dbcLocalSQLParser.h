// Local SQL (Paradox and dBase tables): the word table, identifier quoting and
// a script splitter that records INSERT, UPDATE, DELETE (with their table) and
// SET BLOBFILE, and every other statement as a plain one. No model objects.
#pragma once
#include <string>

#include "dbcParser.h"

namespace qx::dbc {

// Code of a local SQL word (any case); syIdent when the word is not one.
int LocalSQLSymbolByResWord(const std::string& word);
// A name in double quotes where local SQL needs them.
std::string LocalSQLQuoteIdent(const std::string& name);

class TLocalSQLParser : public TCustomSQLParser {
public:
    explicit TLocalSQLParser(TCustomObjs* objs);
    std::string ClassName() const override { return "TLocalSQLParser"; }

    void DoAfterGetSy() override;
    void BuildResWords() override;
    void ParseText() override;
};

}  // namespace qx::dbc
