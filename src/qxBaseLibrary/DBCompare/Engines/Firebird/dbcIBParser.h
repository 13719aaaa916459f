// Firebird/InterBase dialect of the comparer's SQL parser: reserved words per
// server version, dialect-3 identifiers, the statement loop of a DDL script and
// the readers that turn CREATE/ALTER/DECLARE/SET statements into objects of the
// model. Every statement it recognises is handed to OnAddStatement, which is
// how the script executor loads scripts. Bodies are kept as raw text here; the
// PSQL parser (dbcIbExParser.h) reads them for dependencies.
#pragma once
#include <memory>
#include <string>

#include "dbcIBOptions.h"
#include "dbcKinds.h"
#include "dbcParser.h"

namespace qx::dbc {

// Symbol of the character-set introducer (_WIN1251 'text').
constexpr int syIntroducer = 255;

// True when a name is a reserved symbol of that server version, and under
// st_FireBird_2x also a word Firebird 3 reserves.
bool IBReservedWord(const std::string& name, TIBSQLServerVersionType version);

class TIbParser : public TCustomSQLParser {
public:
    explicit TIbParser(TCustomObjs* objs);
    ~TIbParser() override;
    std::string ClassName() const override { return "TIbParser"; }

    void DoGetSy() override;
    void BuildResWords() override;
    void ParseScript(const TStrings& script, TCustomObjs* objs) override;
    void ParseText() override;
    std::string GetScriptInfo() const override;
    int FindResWord(const std::string& upperWord) const override;
    void Link_Depend() override;
    std::string QuoteIdent(const std::string& name) const override;
    // Reads the body of obj that starts at startPos (-1: here) up to where it
    // ends; the plain parser keeps the raw text up to the terminator.
    virtual void ParseBody(TDbObj* obj, int startPos);
    virtual std::string GetDefaultValue(TFldData* field);

    // True when the current symbol is the keyword (reserved or not); a quoted
    // identifier never is.
    bool Kw(const char* word) const;
    // Reads the current symbol as a name (identifier or non-reserved word).
    bool IsName() const;
    std::string GetName();

    std::unique_ptr<TIBServerOptions> IBServerOptions;
    bool AutoDDL = true;
    std::string CurTable, CurField;
    TStatement* LastStatement = nullptr;
    bool QuotedId = false;  // current identifier came from double quotes
    // Reading the catalogue: a constraint the server named (INTEG_n) keeps that
    // name as its system name and counts as unnamed.
    bool ServerNamedConstraints = false;

protected:
    TStatement* Event(TStatType type, const std::string& name, TDbObject kind, TDbOperation op,
                      const std::string& owner = {});
    void SkipToTerm();
    void ExpectTerm();
    void ParseSet();
    void ParseDBDef(bool create);
    void ParseDescribe();
    void ParseComment();
    void ParseDrop();
    void ParseCreate(bool alter, bool orAlter);
    void ParseAlter();
    // Data type of a field (after the name) with its attributes.
    void ParseFieldType(TFldData* field, bool domainMode);
    std::string LastTypeText;  // the last type as the script wrote it
    void ParseFieldDesc(TFldData* field, bool domainMode, TTblData* table);
    std::unique_ptr<TFldData> ParseField(TDbObj* owner);
    // Reports a column of the table that names a domain a whole database's model lacks.
    void CheckDomain(const TFldData& f, const std::string& table);
    void ParseParams(TPrcData* prc, bool out);
    void ParseTable(bool temporary);
    void ParseAlterTable();
    // Constraint after CONSTRAINT name / at its keyword; table given.
    TCtrData* ParseConstraint(const std::string& name, const std::string& table, const std::string& column);
    TStrings ParseColumnList();
    void ParseIndex();
    void ParseProcedure(bool alter, bool isFunction);
    void ParseTrigger(bool alter);
    void ParseView(bool alter);
    void ParseDomain();
    void ParseException(bool alter);
    void ParseGenerator(bool orAlter);
    void ParsePackage(bool alter);
    void ParseComputed(TFldData* field);
    bool TypeWord(const char* word) const;
    bool IdentIsTypeWord() const;
    bool IsPassThroughKind() const;
    // True when the model leaves out IBE$ objects and the name is one.
    bool IgnoredIBE(const std::string& name) const;
    void ParseGrant();
    void ParseDeclare();

public:
    std::string PrimaryKeyDef(const std::string& columns) const;

private:
};

// The symbol of a word for a server version; syIdent when it is not reserved there.
int IBSymbolByResWord(const std::string& word, TIBSQLServerVersionType version);
// Words Firebird 3 reserves beyond the older tables (quoted under st_FireBird_2x).
bool IsFirebird3ReservedWord(const std::string& upperWord);

}  // namespace qx::dbc
