// PostgreSQL dialect of the comparer's SQL parser: reads the scripts the
// comparer writes for PostgreSQL and the definitions the server prints
// (pg_get_viewdef, pg_get_triggerdef, pg_get_functiondef) into the model.
// Names fold to lower case, double-quoted ones keep their case; strings may be
// dollar-quoted or carry an E prefix. Every statement is handed to
// OnAddStatement once; DDL the model does not hold passes as a plain statement.
#pragma once

#include <map>
#include <set>
#include <vector>
#include <memory>
#include <string>

#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"
#include "dbcPGSQLWriter.h"
#include "dbcParser.h"

namespace qx::dbc {

// Reserved words have codes 30 (ALL) .. 122 (WHERE), in alphabetical order.
constexpr int kPGFirstResWord = kBaseSymbolCount;
// A run of operator characters the base symbols do not cover (~~, @>, #).
constexpr int syPGOperator = 200;

// Code of a reserved word (any case); syIdent when the word is not reserved.
int PGSQLSymbolByResWord(const std::string& word);
// A name in double quotes unless it is a plain lower-case one that is no reserved word.
std::string PGSQLQuoteIdent(const std::string& name);
// The five server spellings of defaults replaced by their plain forms.
std::string PGReplaceDefault(const std::string& value);
// Model key of a table, view, index or type: the name, with its schema in
// front when it is not "public".
std::string PGObjKey(const std::string& schema, const std::string& name);

class TPGSQLParser : public TCustomSQLParser {
public:
    explicit TPGSQLParser(TCustomObjs* objs);
    std::string ClassName() const override { return "TPGSQLParser"; }

    void DoGetSy() override;
    bool SkipComment() override;
    void BuildResWords() override;
    int FindResWord(const std::string& upperWord) const override;
    void ParseScript(const TStrings& script, TCustomObjs* objs) override;
    void ParseText() override;
    void ErrMsg(const std::string& text) override;
    void Link_Depend() override;
    std::string QuoteIdent(const std::string& name) const override;

    // Re-reads a trigger, view or function from its definition text (Source).
    void ParseObjText(TDbObj* obj);

    // Qualified name: schema part ("public" unless given), name part, column.
    bool Obj_Ident(TDbObject kind = dboUnknown);
    std::string SchemaPart, NamePart, ColumnPart;

    void StatementCreate();
    void StatementAlter();
    void StatementDrop();
    TTblData* ParseTable(bool unlogged = false);
    void ParseField(TFldData* field, TDbObj* owner, bool domainType = false);
    // The options of an identity's sequence, in parentheses, or of CREATE SEQUENCE up to the
    // statement's end; normalize: the defaults of the column's type are not kept.
    void ReadIdentityOptions(TFldData& f, bool inParens = true, bool normalize = true);
    std::string ReadCollation();
    void ParseTypeName(TFldData* field);
    std::string ExtractDefaultValue();
    TCtrData* ParseTableConstraint(TTblData* table, const std::string& tableName, const std::string& schema);
    void ParseFKAction(TCtrData* c);
    TIdxData* ParseIndex();
    TViwData* ParseView(TViwData* given);
    void ParseComment();
    void ParseGrant(bool grant);
    void ParseSet();
    TPrcData* ParseFunc(TPrcData* given);
    void ParseParams(TPrcData* prc, bool store);
    void ParseAlterFunc();
    TTrgData* ParseTrigger(TTrgData* given);
    void ParseType();
    void ParseDomain();
    void ParseOperator();
    void ParseAlterOperator();
    void ParseAlterOpClass();
    std::string GetOperatorName();
    void ParseOpClass(const std::string& schema);
    void ParseConversion(bool isDefault);
    bool ParseOwner(TDbObj* obj);

    bool DefaultWithOids = false;
    // sequences a script creates, and the column each is owned by (schema.table.column)
    std::vector<std::string> Sequences;
    std::map<std::string, std::vector<std::string>> SequenceOwners;
    // the options each sequence was made with (START WITH, INCREMENT BY ...), by its key
    std::map<std::string, std::unique_ptr<TFldData>> SequenceOptions;
    // Attributes of the statement being read.
    TStatType aTyp = stStatement;
    std::string aObjName, aOwnName;
    TDbObject aObjType = dboUnknown;
    TDbOperation aOperation = odbUnknown;

private:
    bool IsWord(const char* word) const;  // an unquoted identifier or reserved word of that text
    bool IsName() const { return Sy == syIdent; }
    std::string Name();
    void SkipToTerm() { SkipStatement({syTerm}); }
    std::string ReadParens();  // a parenthesised text as written
    // The next word after the current symbol, upper-cased, without reading it;
    // "\"" for a quoted name, empty for anything else.
    std::string PeekWord() const;
    TTblData* FindTable(const std::string& schema, const std::string& name) const;
    TPrcData* FindFunction(TPrcData& key) const;
    TDmnData* FindDomain(const std::string& schema, const std::string& name) const;
    void AddDomainCheck(TDmnData& d, std::string name, const std::string& expr);
    // A warning "<what> is left out."
    void LeftOut(const std::string& what, bool plural = false);
    // A warning given once per script, however often the statements behind it come.
    void WarnOnce(const std::string& text);
    std::set<std::string> warned_;
    // The clauses of CREATE FUNCTION after the language and the body: SECURITY DEFINER, LEAKPROOF,
    // PARALLEL, COST, ROWS, SUPPORT, SET; the defaults are not kept.
    bool ParseRoutineOption(std::map<std::string, std::string>& options);
    // The object named after GRANT / REVOKE ... ON: privileges are left out with a warning.
    void LeftOutPrivileges();
    void AddPartition(TTblData& parent, const std::string& partition, const std::string& bounds);
    // Whether a table is a partition: its keys, checks, indexes and triggers are left out with
    // it (a pg_dump and the catalogue give them alike).
    bool IsPartition(const std::string& schema, const std::string& name) const {
        return partitions_.count(PGObjKey(schema, name)) > 0;
    }
    std::set<std::string> partitions_;
    // CREATE of a kind the model does not hold: named in a warning and skipped.
    void LeftOutStatement();
    TStrings NameList();
    TDbObj* curObj_ = nullptr;
    bool quoted_ = false;
};

// Leaves out an identity's sequence options that are the engine's defaults for its type and step.
void PGNormalizeIdentity(TFldData& f);
// The integer type under a serial column; nullptr for any other.
const char* PGSerialBase(const TFldData& f);
// An integer type as the server names it (int4 -> integer); any other text as written.
std::string PGIntegerTypeName(const std::string& type);

}  // namespace qx::dbc
