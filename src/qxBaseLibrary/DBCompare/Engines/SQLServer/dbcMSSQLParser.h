// Transact-SQL (Microsoft SQL Server) dialect of the comparer's parser: GO
// batches, bracketed and #/@ names, nested comments, the statements that fill
// the model (dbcMSSQLParser_Ddl.cpp) and the rest of the grammar, which reads
// bodies for their dependencies (dbcMSSQLParser_Stmt.cpp). Text is UTF-8: a
// multi-byte character is an identifier character.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dbcComp_Ctr.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Tbl.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"
#include "dbcComp_Dmn.h"
#include "dbcKinds.h"
#include "dbcMSSQLOptions.h"
#include "dbcParser.h"

namespace qx::dbc {

// Symbols of the Transact-SQL word list, after the base symbols.
enum TMSSQLSymbol : int {
    msADD = kBaseSymbolCount, msALL, msALTER, msAND, msANY, msAS, msASC, msAUTHORIZATION, msBACKUP, msBEGIN,
    msBETWEEN, msBREAK, msBROWSE, msBULK, msBY, msCASCADE, msCASE, msCHECK, msCHECKPOINT, msCLOSE, msCLUSTERED,
    msCOALESCE, msCOLLATE, msCOLUMN, msCOMMIT, msCOMPUTE, msCONSTRAINT, msCONTAINS, msCONTAINSTABLE, msCONTINUE,
    msCONVERT, msCREATE, msCROSS, msCURRENT, msCURRENT_DATE, msCURRENT_TIME, msCURRENT_TIMESTAMP, msCURRENT_USER,
    msCURSOR, msDATABASE, msDBCC, msDEALLOCATE, msDECLARE, msDEFAULT, msDELETE, msDENY, msDESC, msDISK,
    msDISTINCT, msDISTRIBUTED, msDOUBLE, msDROP, msDUMP, msELSE, msEND, msERRLVL, msESCAPE, msEXCEPT, msEXECUTE,
    msEXISTS, msEXIT, msFETCH, msFILE, msFILLFACTOR, msFOR, msFOREIGN, msFREETEXT, msFREETEXTTABLE, msFROM,
    msFULL, msFUNCTION, msGOTO, msGRANT, msGROUP, msHAVING, msHOLDLOCK, msIDENTITY, msIDENTITYCOL,
    msIDENTITY_INSERT, msIF, msIN, msINDEX, msINNER, msINSERT, msINTERSECT, msINTO, msIS, msJOIN, msKEY, msKILL,
    msLEFT, msLIKE, msLINENO, msLOAD, msNATIONAL, msNOCHECK, msNONCLUSTERED, msNOT, msNULL, msNULLIF, msOF,
    msOFF, msOFFSETS, msON, msOPEN, msOPENDATASOURCE, msOPENQUERY, msOPENROWSET, msOPENXML, msOPTION, msOR,
    msORDER, msOUTER, msOVER, msPERCENT, msPLAN, msPRECISION, msPRIMARY, msPRINT, msPROCEDURE, msPUBLIC,
    msRAISERROR, msREAD, msREADTEXT, msRECONFIGURE, msREFERENCES, msREPLICATION, msRESTORE, msRESTRICT,
    msRETURN, msREVOKE, msRIGHT, msROLLBACK, msROWCOUNT, msROWGUIDCOL, msRULE, msSAVE, msSCHEMA, msSELECT,
    msSESSION_USER, msSET, msSETUSER, msSHUTDOWN, msSOME, msSTATISTICS, msSYSTEM_USER, msTABLE, msTEXTSIZE,
    msTHEN, msTO, msTOP, msTRANSACTION, msTRIGGER, msTRUNCATE, msTSEQUAL, msUNION, msUNIQUE, msUPDATE,
    msUPDATETEXT, msUSE, msUSER, msVALUES, msVARYING, msVIEW, msWAITFOR, msWHEN, msWHERE, msWHILE, msWITH,
    msWRITETEXT,
    // special symbols
    msBar, msCaret, msTilde, msNotLess, msNotGreater, msRightJoin, msLeftJoin, msLabel, msDoubleColon,
    msLBrace, msRBrace, msEndConversation,
    msSymbolEnd
};

// Symbol of a Transact-SQL reserved word; syIdent when the word is none.
int MSSQLSymbolByResWord(const std::string& word);
// A name in brackets when it needs them; "]" inside is doubled.
std::string MSSQLQuoteIdent(const std::string& name);

class TMSSQLParser : public TCustomSQLParser {
public:
    explicit TMSSQLParser(TCustomObjs* objs);
    ~TMSSQLParser() override;
    std::string ClassName() const override { return "TMSSQLParser"; }
    // Whether a second index of one name is an error of the script (ASE keeps the first quietly).
    virtual bool DuplicateIndexIsError() const { return true; }

    void DoGetSy() override;
    void DoAfterGetSy() override;
    void BuildResWords() override;
    void ParseScript(const TStrings& script, TCustomObjs* objs) override;
    void ParseText() override;
    void ErrMsg(const std::string& text) override;
    void Link_Depend() override;
    bool SkipComment() override;
    bool SkipText() override;
    std::string QuoteIdent(const std::string& name) const override { return MSSQLQuoteIdent(name); }
    int FindResWord(const std::string& upperWord) const override;

    // Re-reads the catalogue source text of one object into it.
    void ParseObjText(TDbObj* obj);

    // Multi-part name into the five name fields.
    void Obj_Ident(TDbObject kind, bool defaultSchema);
    // Up to three parts; returns the last.
    std::string Obj_IdentName();
    // Splits a dotted name held in a string.
    static void ExtractIdent(const std::string& text, std::string& qualifier, std::string& name);

    // Reads one statement; false when it was not recognised.
    virtual bool ParseStatement(TDbObj* obj);

    // The batch text with every secret (a password) shown as "*****".
    static std::string MaskSecrets(const std::string& text, const std::vector<std::pair<int, int>>& secrets);

    std::unique_ptr<TMSSQLParser> NestedParser;
    TMSSQLParser* OuterParser = nullptr;
    bool QuotedIdentifier = false;
    TDbObj* BodyObject = nullptr;
    std::string NameServer, NameDatabase, NameSchema, NameObject, NameSubObject;
    TStatType StatType = stStatement;
    std::string StatObjName;
    TDbObject StatObjType = dboUnknown;
    TDbOperation StatOperation = odbUnknown;
    std::string StatOwnName;
    TStatement* Statement = nullptr;
    // Secrets of the current batch: offset in the batch text and length.
    std::vector<std::pair<int, int>> BatchSecrets;
    // Deepest nesting of parentheses and blocks read before "Nested too deeply".
    static constexpr int kMaxNesting = 200;

    // ---- statements that fill the model (dbcMSSQLParser_Ddl.cpp)
    virtual void StatementCreate(TDbObj* obj);
    void StatementAlter(TDbObj* obj);
    void StatementDrop();
    void StatementGrant(bool deny);
    void StatementRevoke();
    virtual void ParseExec(TDbObj* obj, const std::string& procName);
    TTblData* ParseTable(TTblData* table, bool inBody);
    void ParseTableField(TTblData* table, bool addCtr);
    // ASE: WITH dml_logging = full, index_compression = none ... after CREATE TABLE
    void ParseAseTableOptions(const std::string& table);
    void ParseDataType(TFldData* field, bool addCtr, bool computed);
    void ParseFieldDesc(TFldData* field, bool addCtr);
    std::string ParseDefValue();
    void ParseConstraint(bool addCtr, bool withNoCheck, bool withCheck, TFldData* field, TTblData* table);
    void ParseCtr(bool addCtr, std::unique_ptr<TCtrData> ctr, TTblData* table, TFldData* field);
    // Column names; with order, one column object each (SortOrder 2: DESC) when any is descending.
    void FieldsSeq(TStrings* list, bool parens, TFieldList* order = nullptr);
    void ParseIndex(bool unique, bool clustered);
    void ParseXmlIndex();
    void ParseIndexOptions(TIndexOptions& options);
    void ParseFileGroup(std::string& fileGroup);
    // alter: an existing view of that name takes the new text.
    void ParseView(TViwData* view, bool alter = false);
    void ParseProcFunc(TPrcData* given, bool isFunction, bool alter);
    void ParseParams(TPrcData* prc);
    void ParseTrigger(TTrgData* given, bool alter);
    void ParseRule(TRulData* given);
    void ParseDefault(TDefData* given);
    void StatementCreateType();
    void StatementCreateSchema();
    void StatementCreateXml();
    void StatementCreateDatabase();
    void StatementAlterDatabase();
    void StatementAlterTable();
    // ALTER TABLE of a table the model lacks; its text is read all the same.
    virtual void AlterTableMissing(const std::string&) {}
    void StatementLogin(bool alter);
    void GrantPrivileges(TStrings* columns, TGrantPrivilegeSet& privileges);
    void Exec_sp_addtype();
    void Exec_sp_bindrule(bool isDefault);
    void Exec_sp_addextendedproperty();
    void Exec_sp_executesql(TDbObj* obj);
    void Exec_sp_secret(int passwordArg);
    // sp_addrole (a role), sp_grantdbaccess, sp_adduser (a user), sp_addrolemember (a membership).
    void Exec_sp_user(const std::string& proc);
    // A role of that name (CREATE ROLE, sp_addrole).
    void AddRole(const std::string& name);
    // Adds or drops a role of a member (sp_addrolemember, ALTER ROLE ... ADD | DROP MEMBER).
    void RoleMember(const std::string& role, const std::string& member, bool add);
    // [CLUSTERED | NONCLUSTERED] COLUMNSTORE INDEX: read, and left out with a warning.
    void StatementColumnstoreIndex();
    // What the model does not hold (sequences, full-text catalogues and indexes): read to its end, with a warning.
    void StatementLeftOut(const std::string& what);

    // ---- grammar (dbcMSSQLParser_Stmt.cpp)
    // Reads statements of a body up to the terminator or END.
    void ParseBody(TDbObj* obj, bool untilEnd);
    // A run of symbols up to where the next statement begins (check and default texts, statements read for
    // their extent); names after FROM and JOIN and called functions are linked.
    std::string ExpressionText(TDbObj* obj);
    // The expression grammar, from the loosest level: [NOT] conditions joined by AND / OR; a factor and its
    // comparisons and predicates; NOT, EXISTS and the like or a simple expression; terms joined by + - ||;
    // factors joined by * / % & | ^; one factor. Expression returns the text read.
    std::string Expression(TDbObj* obj);
    void CondTerm(TDbObj* obj);
    void CondFactor(TDbObj* obj);
    void SimpleExpression(TDbObj* obj);
    void ExprTerm(TDbObj* obj);
    void ExprFactor(TDbObj* obj);
    // Whether the current symbol can begin an expression.
    bool ExprBegSymSet() const;
    // A query: query terms joined by UNION / EXCEPT / INTERSECT, then ORDER BY, COMPUTE, FOR XML and OPTION.
    void StatementSelect(TDbObj* obj);
    void QueryTerm(TDbObj* obj);
    void ClauseWhere(TDbObj* obj);
    void ClauseGroupBy(TDbObj* obj);
    void ClauseHaving(TDbObj* obj);
    void ClauseOrderBy(TDbObj* obj);
    // Whether the current symbol can begin a statement (the body and block loops end where none begins).
    bool StatBegSymSet() const;
    void SelectList(TDbObj* obj);
    void ClauseFrom(TDbObj* obj);
    void SelectJoinedTable(TDbObj* obj);
    void SelectTableRef(TDbObj* obj);
    // Table hints separated by optional ","; whether one was read.
    bool TableHint();
    void StatementInsert(TDbObj* obj);
    void StatementUpdate(TDbObj* obj);
    void StatementDelete(TDbObj* obj);
    void DataChangeTail(TDbObj* obj);
    void StatementDeclare(TDbObj* obj);
    void DeclareCursor(TDbObj* obj);
    void StatementRaisError(TDbObj* obj);
    void StatementFetch(TDbObj* obj);
    // ( query ) or ( expressions ) after IN, EXISTS, ANY, SOME.
    void InList(TDbObj* obj);
    // A data type read into a field that belongs to nothing.
    void ScratchType();
    // [AS] alias, a name or a string.
    void Alias();
    // ASE's grammar: the message functions MSGSEND, MSGPUBLISH, MSGRECV and MSGCONSUME, no "*" given back.
    virtual bool AseGrammar() const { return false; }
    void StatementSet(TDbObj* obj);
    // The statements of a batch, each followed by any ";", up to the terminator; false when one was not known.
    bool ParseStatSeq();
    // EXECUTE: AS USER | LOGIN | CALLER, a procedure and its arguments, or an expression (dynamic text).
    void StatementExecute(TDbObj* obj);
    // WITH common table expressions, then the statement that reads them.
    void StatementWith(TDbObj* obj);
    void StatementSend(TDbObj* obj);
    void StatementReceive(TDbObj* obj);
    void StatementRevert(TDbObj* obj);
    // DISABLE | ENABLE TRIGGER ALL | names ON DATABASE | ALL SERVER | table
    void StatementDisableTrigger();
    void StatementSetUser(TDbObj* obj);
    void StatementUpdateText(TDbObj* obj);
    void StatementReadText(TDbObj* obj);
    void StatementEndConversation(TDbObj* obj);
    void StatementWaitFor(TDbObj* obj);
    void StatementDump(TDbObj* obj);
    void StatementBackup(TDbObj* obj);
    void StatementRestore(TDbObj* obj);
    void StatementDbcc();
    // TO / FROM devices of BACKUP and RESTORE: DISK = x, TAPE = x, URL = x or a logical device name.
    void BackupDevices(TDbObj* obj);
    // WITH options of BACKUP and RESTORE, separated by optional ",".
    void BackupOptions(TDbObj* obj);
    // Passes the symbols of a parenthesised text up to its matching ")".
    void PassParens();
    // The word, passed over; "Must be: " + word when another symbol stands there.
    bool TestAndGetWord(const char* word);
    // CREATE/ALTER LOGIN (alter), USER, MESSAGE TYPE, CONTRACT, QUEUE, SERVICE, CERTIFICATE: read for their form.
    void StatementForm(const std::string& kind, bool alter, TDbObj* obj);
    void ParseExecProc(TDbObj* obj);
    // Skips a parenthesised text, reading names for dependencies.
    void SkipParens(TDbObj* obj);

    bool IsWord(const char* word) const;
    // Whether the current symbol begins a statement of its own.
    bool StartsStatementAt() const;
    // Whether the text after the current symbol begins with the word (upper case).
    bool IsWordAt(const char* word) const;
    bool IsName() const { return Sy == syIdent; }
    // Where a name stands: ASE's tools write it in double quotes, also without
    // SET QUOTED_IDENTIFIER ON; such a string becomes the name. Whether a name stands here.
    bool NameHere();
    // Why the dialect cannot write the name back; empty when it can.
    virtual std::string UnwritableName(const std::string&) const { return {}; }
    // A name the dialect cannot write refuses the statement that reads it: thrown
    // while a statement is read, else kept for the next one.
    void CheckWritableName(const std::string& name);
    // The current identifier as written (case kept, brackets and quotes removed).
    std::string RawIdent() const;
    // Adds an object made by a statement, with the script's SET QUOTED_IDENTIFIER
    // and SET ANSI_NULLS states as its flags.
    virtual TDbObj* AddObj(std::unique_ptr<TDbObj> obj);
    bool AnsiNulls = false;
    // Statement record reset at the start of every statement.
    void ResetRecord();
    void SetRecord(TStatType type, const std::string& name, TDbObject kind, TDbOperation op,
                   const std::string& owner = {});
    virtual bool CaseSensitive() const;
    std::string Up(const std::string& s) const { return CaseSensitive() ? s : UpperCase(s); }
    void LinkName(TDbObj* obj, const std::string& schema, const std::string& name, bool tablesViews, bool routines);
    int Nesting = 0;
    bool BracketedIdent = false;
    // The table being read is system-versioned (a period, ROW START/END columns or SYSTEM_VERSIONING).
    bool Temporal = false;
    // The database in use when the last object was read.
    std::string ObjectsDatabase;
    // Tables left out whole; later statements on them are passed over.
    std::set<std::string> LeftOutTables;
    void Exec_sp_dboption();
    void ParseAsePartitions(const std::string& table);

protected:
    void ReadBracketed();
    void ReadWord();
    void ReadNumber();
    // A secret string literal at the current token.
    void MarkSecret();
    int BatchStart = 1;
    bool ReadingStatement = false;
    std::string RefusedName;  // why a name read before the statement began refuses it
};

}  // namespace qx::dbc
