// DB2 dialect of the comparer's SQL parser: tables, ALTER TABLE constraints,
// indexes, views and triggers of DB2 scripts and of the catalogue's texts.
// Objects are keyed schema "." name, the current schema (SET CURRENT SCHEMA)
// standing in for an unwritten one. Every statement is handed to
// OnAddStatement; DDL the model does not hold passes as a plain statement.
// A "--#SET TERMINATOR x" comment line changes the statement terminator.
#pragma once
#include <string>

#include "dbcComp_Ctr.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"
#include "dbcDB2Options.h"
#include "dbcParser.h"

namespace qx::dbc {

// Code of a DB2 word (any case); syIdent when the word is not one.
int DB2SymbolByResWord(const std::string& word);
// A view body of 80 characters or more joined and cut into lines at blanks,
// never inside a string literal or a comment.
std::string DB2FormatBody(const std::string& text);
// A name in double quotes unless it is a plain upper-case one.
std::string DB2QuoteIdent(const std::string& name);
// Model key of a DB2 object.
std::string DB2ObjKey(const std::string& schema, const std::string& name);

class TDB2Parser : public TCustomSQLParser {
public:
    explicit TDB2Parser(TCustomObjs* objs);
    std::string ClassName() const override { return "TDB2Parser"; }

    void DoAfterGetSy() override;
    bool SkipComment() override;
    void BuildResWords() override;
    void ParseText() override;
    void ErrMsg(const std::string& text) override;
    void Link_Depend() override;

    // Re-reads a view or a trigger from its catalogue text (Source).
    void ParseObjText(TDbObj* obj);
    TDB2ServerOptions* GetDB2ServerOptions() const;

    bool Obj_Ident();
    std::string SchemaPart, NamePart;
    // The current schema and function path of the script.
    std::string CurrentSchema, CurrentPath;

private:
    void StatementCreate();
    void StatementAlter();
    void StatementSet();
    void StatementConnect();
    void StatementGrant();
    void ParseTable();
    void ParseField(TTblData* table);
    void ParseDataType(TFldData* f);
    void ParseAlterTable();
    void ParseConstraint(TCtrData* c);
    void ParseCtr(TCtrData* c);
    void IndexFields(TStrings* list, TFieldList* objs);
    void ParseIndex();
    void ParseView(TViwData* given);
    void ParseTrigger(TTrgData* given);
    void SkipToTerm() { SkipStatement({syTerm}); }
    std::string SchemaOr() const { return SchemaPart.empty() ? CurrentSchema : SchemaPart; }
    // Text from start to the terminator; in an object text, to its end.
    std::string RestText(int start);
    // A BEGIN ... END block read to its END.
    void SkipBlock();
    TTblData* FindTable(const std::string& schema, const std::string& name) const;

    TDbObj* curObj_ = nullptr;
    int secretStart_ = 0, secretLen_ = 0;  // a CONNECT password in the source
    TStatType aTyp = stStatement;
    std::string aObjName;
    TDbObject aObjType = dboUnknown;
    TDbOperation aOperation = odbUnknown;
};

}  // namespace qx::dbc
