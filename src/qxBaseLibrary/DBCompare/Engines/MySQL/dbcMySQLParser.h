// MySQL/MariaDB dialect of the comparer's SQL parser: reads CREATE TABLE and
// CREATE VIEW as the server prints them (SHOW CREATE) and the scripts the
// comparer writes for MySQL into the model. Every statement of a script is
// handed to OnAddStatement; DDL the model does not hold passes as a plain
// statement.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbcComp_Ctr.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Viw.h"
#include "dbcMySQLOptions.h"
#include "dbcMySQLWriter.h"
#include "dbcParser.h"

namespace qx::dbc {

// Keyword symbols; members of a group share one code.
enum TMySQLSymbol : int {
    myADD = kBaseSymbolCount, myALTER, myAS, myBIGINT, myBINARY, myTINYINT /* BIT, BOOL, TINYINT */, myBLOB, myCALL,
    myCASCADE, myCHAR /* CHAR, CHARACTER */, myCOLLATE, myCONSTRAINT, myCREATE, myDATABASE, myDATE, myDATETIME,
    myDECIMAL /* DEC, DECIMAL */, myDEFAULT, myDELETE, myDOUBLE, myDROP, myENUM, myEXISTS, myFLOAT, myFOREIGN,
    myFROM, myFULLTEXT, myIF, myINDEX, myINSERT, myINT /* INT, INTEGER */, myINTO, myKEY, myLONGBLOB, myLONGTEXT,
    myMEDIUMBLOB, myMEDIUMINT, myMEDIUMTEXT, myNATIONAL, myNOT, myNULL, myNUMERIC, myON, myOR, myPRECISION,
    myPRIMARY, myREAL, myREFERENCES, myREPLACE, myRESTRICT, mySET, mySELECT, mySMALLINT, mySPATIAL, mySQL, myTABLE,
    myTEMPORARY, myTEXT, myTIME, myTINYBLOB, myTINYTEXT, myUPDATE, myUNIQUE, myUNSIGNED, myUSE, myVARCHAR, myYEAR,
    myZEROFILL, myCharsetIntro
};

// Keyword symbol of a word (any case); syIdent when it is none.
int MySQLSymbolByResWord(const std::string& word);
// A name in backquotes where MySQL needs them.
std::string MySQLQuoteIdent(const std::string& name);
// A name in backquotes whatever it is (SHOW CREATE and a database's name take any name so).
std::string MySQLBackQuoted(const std::string& name);
// A text as a string literal with backslash escapes.
std::string MySQLQuoteText(const std::string& text);
// Every name a text of MySQL holds, upper-cased, into names: its words and its names in
// backquotes (strings and comments passed over).
void MySQLNamesIn(const std::string& text, std::set<std::string>& names);

// A text with the database `db` taken out of the names it qualifies
// (`shop`.`bill_no_seq` is `bill_no_seq`), so that two databases of one
// structure read alike and a script made from one touches only its target.
// Other databases' names stay; each goes to `others`: in a table's text any
// qualified name, in a view's (`view`) a table after FROM or JOIN or a column
// named with its database. Texts and comments are passed over.
std::string MySQLWithoutDatabase(const std::string& text, const std::string& db, bool view,
                                 std::set<std::string>& others);

// A text of MySQL in order: its back-quoted names ('n', the quotes taken off), plain words
// ('w', as written) and marks ('p'; a string is one empty mark); comments passed over. Each
// with its place in the text, [b, e).
struct TMySQLToken {
    std::string text;
    char kind;
    size_t b = 0, e = 0;
};
std::vector<TMySQLToken> MySQLTokens(const std::string& text);

// The tables and views a query reads: the names after FROM and JOIN and in a
// FROM list (a database's prefix taken off). Texts and comments are passed over.
std::vector<std::string> MySQLQuerySources(const std::string& query);

class TMySQLParser : public TCustomSQLParser {
public:
    explicit TMySQLParser(TCustomObjs* objs);
    ~TMySQLParser() override;
    std::string ClassName() const override { return "TMySQLParser"; }

    void DoGetSy() override;
    bool SkipText() override;
    bool SkipComment() override;
    void BuildResWords() override;
    int FindResWord(const std::string& upperWord) const override;
    void ParseText() override;
    void ParseScript(const TStrings& script, TCustomObjs* objs) override;
    void ErrMsg(const std::string& text) override;
    std::string QuoteIdent(const std::string& name) const override;
    // Also links each view to the views its query reads, so that they are made first.
    void Link_Depend() override;

    // Parses the CREATE statement held in the Source of a table or view into it.
    void ParseObjText(TDbObj* obj);

    TTblData* ParseTable(TTblData* given);
    TViwData* ParseView(TViwData* given);
    void ParseField(TFldData* field, TTblData* table);
    TIdxData* ParseIndex(TTblData* table, bool fullText, bool spatial, bool unique = false);
    void ParseKey(TTblData* table);
    void ParseUnique(TTblData* table, TCtrData* given);
    void ParsePrimaryKey(TTblData* table, TCtrData* given);
    void ParseForeignKey(TTblData* table, TCtrData* given);
    void ParseReferences(TTblData* table);
    void ParseConstraint(TTblData* table);
    void ParseIdxFlds(TIdxData* index, TStrings* names);
    void ParseTableOptions(TTblData* table);
    void ParseEnumValues(TFldData* field);
    std::string ExtractDefaultValue();
    void ParseSet();

    std::unique_ptr<TMySQLServerOptions> MySQLServerOptions;

private:
    bool CaseSensitive() const;
    std::string Name();  // identifier text, or a keyword's word used as a name
    bool IsName() const;
    std::string OneDefault();
    void SkipParens();
    void SkipToTerm() { SkipStatement({syTerm}); }
    void ParseAlterTable(const std::string& tableName);
    TIdxData* FileIndex(std::unique_ptr<TIdxData>& idx);
    // CREATE TRIGGER / PROCEDURE / FUNCTION / EVENT: skipped with a warning naming it
    void LeftOutRoutine();
    void ParseCheck(TTblData* table, const std::string& name);
    TTblData* FindTable(const std::string& name) const;
    TDbObj* curObj_ = nullptr;
    bool quotedIdent_ = false;
    std::string identText_;  // the last name or word as written (a database name keeps its case)
    int versioned_ = 0;  // open /*!NNNNN ... */ comments, whose text is read as SQL
};

}  // namespace qx::dbc
