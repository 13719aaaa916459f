// Oracle dialect of the comparer's SQL parser: SQL*Plus scripts (REM lines,
// PL/SQL units ended by a "/" line, CONNECT) and the DDL texts the server's
// DBMS_METADATA prints, read into the model: tables, constraints, indexes,
// sequences, views, triggers, procedures, functions, packages and object,
// VARRAY and nested-table types. Every statement is handed to OnAddStatement;
// DDL the model does not hold passes as a plain statement. A CONNECT password
// goes to the connection options and is shown as "*****" in the statement.
#pragma once
#include <string>
#include <vector>

#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Pkg.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"
#include "dbcParser.h"

namespace qx::dbc {

// Code of an Oracle reserved word (any case): 30 for ACCESS .. 141 for WITH;
// 1 (an identifier) for any other word.
int OracleSymbolByResWord(const std::string& word);
// A name in double quotes unless it is a plain upper-case one.
std::string OracleQuoteIdent(const std::string& name);

class TOracleParser : public TCustomSQLParser {
public:
    explicit TOracleParser(TCustomObjs* objs);
    std::string ClassName() const override { return "TOracleParser"; }

    void DoGetSy() override;
    bool SkipText() override;
    void BuildResWords() override;
    int FindResWord(const std::string& upperWord) const override;
    void ParseScript(const TStrings& script, TCustomObjs* objs) override;
    void ParseText() override;
    void ErrMsg(const std::string& text) override;
    void Link_Depend() override;

    // Re-reads a table, view, trigger, procedure, package or type from the DDL
    // text the database extractor stored with it (Source).
    void ParseObjText(TDbObj* obj);

    // Terminators of raw text extraction.
    enum TRawTerm : uint8_t { rtSlash = 1, rtSlashLine = 2, rtSemicolonLine = 4 };
    // Raw text from the current character up to one of the terminators (not
    // inside a string literal or a comment); the terminator is left unread.
    std::string ExtractToTerm(uint8_t terms);

private:
    void ParseConnect();
    void ParseCreate();
    void ParseAlter();
    void ParseDrop();
    void ParseGrant();
    void ParseComment();
    void ParseTable(TTblData* given, bool temporary);
    void ParseTableFields(TTblData* table, const std::string& tableName, bool modify);
    void ParseTableSpace(TTableSpace& ts);
    void ParseField(TTblData* table, TDmnData* type, TFieldList* list, bool modify);
    void ParseDataType(TFldData* f, bool modify);
    // [GENERATED ALWAYS | BY DEFAULT [ON NULL]] AS IDENTITY [options] | AS (expression) [VIRTUAL]
    void ParseGenerated(TFldData* f);
    void ParseConstraint(const std::string& tableName, TFldData* column);
    TCtrData* ParseCtr(std::unique_ptr<TCtrData> c);
    void ParseIndex(bool unique);
    void ParseSequence(bool alter);
    void ParseView(TViwData* given);
    void ParseTrigger(TTrgData* given);
    void ParseAlterTrigger();
    void ParseProcedure(TPrcData* given, bool function);
    void ParsePackage(TPkgData* given);
    void ParseType(TDmnData* given);
    void ParseAlterType();
    void ParseTypeDirective(TTypeDirective& d);
    void ParseStorageOptions(TTblData* t);
    TStrings FieldsSeq();
    void SkipToTerm() { SkipStatement({syTerm}); }
    bool Is(const char* word) const;  // an identifier or reserved word of that text
    bool Name(std::string& into);     // an identifier; false (reported) otherwise
    void ReadWord(std::string& into);
    void Dotted(bool quotedFirst);
    bool AtLineStart() const;

    TStatType aTyp = stStatement;
    std::string aObjName, aOwnName;
    TDbObject aObjType = dboUnknown;
    TDbOperation aOperation = odbUnknown;
    TDbObj* curObj_ = nullptr;
    bool betweenStatements_ = false;
    int secretStart_ = 0, secretLen_ = 0;
};

}  // namespace qx::dbc
