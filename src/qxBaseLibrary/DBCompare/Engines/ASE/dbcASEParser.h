// Transact-SQL of Sybase Adaptive Server Enterprise. The grammar is the one the
// SQL Server parser reads; this class changes what differs: the engine, the
// owner-less object keys, identifier quoting, the compare options it consults,
// roles with passwords and the system procedures that add logins and users.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcASEOptions.h"
#include "dbcMSSQLParser.h"

namespace qx::dbc {

// Symbol of an ASE reserved word; syIdent when the word is none.
int ASESymbolByResWord(const std::string& word);
// A name in brackets when it needs them. ASE has no escape for "]" inside
// brackets: such a name throws EDbcError naming it.
std::string ASEQuoteIdent(const std::string& name);
// Why ASE cannot write the name ("]" inside it); empty when it can.
std::string ASEUnwritableName(const std::string& name);

class TASEParser : public TMSSQLParser {
public:
    bool DuplicateIndexIsError() const override { return false; }
    explicit TASEParser(TCustomObjs* objs);
    std::string ClassName() const override { return "TASEParser"; }
    std::string QuoteIdent(const std::string& name) const override { return ASEQuoteIdent(name); }
    std::string UnwritableName(const std::string& name) const override { return ASEUnwritableName(name); }
    bool CaseSensitive() const override;
    bool AseGrammar() const override { return true; }
    void ParseScript(const TStrings& script, TCustomObjs* objs) override;
    bool ParseStatement(TDbObj* obj) override;
    void AlterTableMissing(const std::string& name) override { ErrMsg("Table not found: " + name); }
    void StatementCreate(TDbObj* obj) override;
    void ParseExec(TDbObj* obj, const std::string& procName) override;
    // A second object under a name the model holds (an owner apart) is reported.
    TDbObj* AddObj(std::unique_ptr<TDbObj> obj) override;

private:
    // An unnamed column default is the column's value in ASE, not an object.
    bool ColumnDefault(TDbObj* obj);
    std::vector<std::unique_ptr<TDbObj>> PendingDefaults;
    void StatementCreateRole();
    void StatementDisk();
    void Exec_sp_addlogin();
    void Exec_sp_adduser();
    // One argument of a system procedure as text (identifier or string).
    std::string ArgText();
};

}  // namespace qx::dbc
