// Tokenizer and parser base of the comparer's SQL dialects: a character reader
// over one script text, symbols with reserved words, a changeable statement
// terminator, comments, errors with script positions, statement hand-over to an
// executor and linking of dependencies by name. Parse errors never raise: the
// first goes to OnErrorMessage, every one is kept in MsgManager. One parser runs
// on its caller's thread.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "dbcClasses.h"
#include "dbcCompObj.h"

namespace qx::dbc {

// Base symbols, registered first by every parser.
enum TBaseSymbol : uint8_t {
    syEOF = 0, syIdent, syFloat, syString, syInteger, syLParent, syRParent, syComma, syMinus, syPlus,
    syStar, sySlash, syTerm, sySemicolon, syEqual, syPoint, syColon, syConcat, syLess, syGreater,
    syLessEqual, syGreaterEqual, syNotEqual, syEqualEqual, syLBracket, syRBracket, syAt, syBackslash,
    syPercent, syAmpersand,
    kBaseSymbolCount
};

using TSymSet = std::set<int>;

// Upper-case word -> symbol code (first entry of a word wins).
class TResWordList {
public:
    void Add(const std::string& word, uint8_t sy);
    // Symbol of the word; -1 when absent.
    int Find(const std::string& upperWord) const;
    // First word registered for the symbol; empty when none.
    std::string WordOf(uint8_t sy) const;

private:
    std::map<std::string, uint8_t> words_;
    std::map<uint8_t, std::string> bySy_;
};

using TAddStatementEvent =
    std::function<void(TObjectBase* sender, const std::string& text, TStatType statType, const std::string& objName,
                       TDbObject objType, TDbOperation operation, const std::string& ownerName, TStatement*& statement)>;

enum TDebugLogOption : uint8_t { dlSymbol = 1, dlComment = 2, dlExpr = 4 };

class TCustomParser : public TObjectBase {
public:
    explicit TCustomParser(TCustomObjs* objs);
    ~TCustomParser() override;
    std::string ClassName() const override { return "TCustomParser"; }

    virtual void SetDatabaseType(TDatabaseType value);
    virtual bool CheckTermStr() { return false; }
    virtual void DoProgressUpdate(int value, int maxValue);
    virtual void DoLogNextLine(const std::string& text);
    virtual void DoErrorMessage(const std::string& text);
    virtual void DoDbgMsg(const std::string& text);
    TStatement* DoAddStatement(const std::string& text, TStatType statType, const std::string& objName,
                               TDbObject objType, TDbOperation operation, const std::string& ownerName);
    // The same with the text of the source from StatementStart to SyStart, trimmed.
    TStatement* DoAddStatement(TStatType statType, const std::string& objName, TDbObject objType,
                               TDbOperation operation, const std::string& ownerName);
    std::string ResWordBySymbol(int sy) const;
    TDbObj* AddObj(std::unique_ptr<TDbObj> obj);
    bool TestSy(int sy);
    bool TestAndGetSy(int sy);
    bool GetAndTestSy(int sy);
    void GetNumDec(int& precision, int& scale);
    // "(size[, scale])" after a type: each as written, else left as it was.
    void GetSizeScale(int& size, int& scale);

    char GetChar();
    char CurCh() const;
    char NextCh() const;
    void GetInt();
    void GetStr();
    void GetSy();
    void GetIdent();
    std::string GetExpr();
    void SkipLine();
    virtual void DoGetSy();
    virtual void DoBeforeGetSy();
    virtual void DoAfterGetSy() {}
    virtual bool SkipText();
    virtual void BuildResWords();
    bool IsIdent(const std::string& word) const;
    bool TestIdent(const std::string& word);
    virtual void ParseScript(const TStrings& script, TCustomObjs* objs);
    virtual void ParseText();
    virtual void ErrMsg(const std::string& text);
    void WrnMsg(const std::string& text);
    virtual std::string GetScriptInfo() const;
    virtual int FindResWord(const std::string& upperWord) const;
    std::string GenTerm() const { return ";"; }
    std::string GenComment(const std::string& text) const { return "/* " + text + " */"; }
    virtual void Link_Depend() {}

    void AssignTxt(const std::string& text);
    std::string CopyTxt(int start, int count) const;
    int LengthTxt() const { return static_cast<int>(Text.size()); }
    int GetPosX() const { return Column - 1; }
    int GetPosY() const { return PosY; }
    void SetTermStr(const std::string& text);

    // Links obj to dependOn (for a column of it when fieldName is given).
    void LinkDepend(TDbObj* obj, TDbObj* dependOn, const std::string& fieldName = {});
    // Links obj to the first object of the given kinds that bears the name.
    void LinkDepend(TDbObj* obj, const std::string& name, const TSymSet& kinds);

    TObjs* GetObjs() const { return dynamic_cast<TObjs*>(Objs); }

    // Most errors one statement stores; later ones are counted, not kept.
    static constexpr int kMaxStatementErrors = 10;

    std::string TermStr = ";";
    int TermLen = 1;
    TDatabaseType DatabaseType = dbAbstract;
    bool ShowProgress = true;
    std::string Text;
    char CurChar = 0;
    int LineCount = 0;
    int PosY = 1;
    int Column = 1;
    int Position = 1;
    int Sy = syEOF;
    std::string SyWord;
    int SyStart = 1;
    int StatementStart = 1;
    std::string ScriptFileName;
    std::string Ident;
    int IntValue = 0;
    std::string ValueText;
    char QuoteChar = 0;
    double FloatValue = 0;
    TCustomObjs* Objs = nullptr;
    TMsgManager MsgManager;
    TResWordList ResWords;
    uint8_t DebugLog = 0;
    TErrorMessageEvent OnErrorMessage;
    TLogNextLineEvent OnLogNextLine;
    TLogNextLineEvent OnDebugMessage;
    TProgressUpdateEvent OnProgressUpdate;
    TAddStatementEvent OnAddStatement;

protected:
    bool IsIdentChar(char c) const;
    // Whether an error reported now is stored: one place gives one error, a
    // statement keeps at most kMaxStatementErrors. A caller that keeps
    // failing at one place is moved on a symbol; at the end of the text the
    // parse is given up (TParseStuck).
    bool AdmitError();
    // Runs a parse step; a parse given up is reported and ends quietly.
    template <class F>
    void Guarded(F&& step);

private:
    int errStatement_ = -1, errCount_ = 0, lastErrSy_ = -1, lastErrPos_ = -1, repeats_ = 0;
    bool inGetSy_ = false;
};

// Thrown when parsing cannot move on; the parse entry points catch it.
struct TParseStuck {};

template <class F>
void TCustomParser::Guarded(F&& step) {
    try {
        step();
    } catch (const TParseStuck&) {
        MsgManager.AddScriptMsg("Parsing stopped: the text cannot be read beyond this point.", ScriptFileName,
                                GetPosX(), PosY, mt_Err);
    } catch (const std::exception& e) {  // no parser throws out of a parse: what stopped it is reported
        MsgManager.AddScriptMsg(std::string("Parsing stopped: ") + e.what(), ScriptFileName, GetPosX(), PosY, mt_Err);
    }
}

class TCustomSQLParser : public TCustomParser {
public:
    explicit TCustomSQLParser(TCustomObjs* objs);
    std::string ClassName() const override { return "TCustomSQLParser"; }

    bool CheckTermStr() override;
    void DoGetSy() override;
    bool SkipText() override;
    void ParseScript(const TStrings& script, TCustomObjs* objs) override;
    void Link_Depend() override;
    virtual bool SkipComment();
    // A "--" comment to the end of its line.
    bool SkipLineComment();
    // Skips symbols up to one of the given ones (or the end); returns it.
    virtual int SkipStatement(const TSymSet& symbols);
    virtual std::string CopyTxtFrom(int start) const;
    virtual std::string QuoteIdent(const std::string& name) const { return name; }

    std::string ObjKeyName(const std::string& name, const std::string& schema, bool useDefaultSchema) const;
    std::string GetIntConst();
    // The balanced parenthesised text from the current "(" to its ")" as
    // written, trimmed, and the symbol after it read; without a "(" the
    // missing symbol is reported and the text is empty.
    std::string ParenText();

    std::unique_ptr<TConnectionOptions> ConnectionOptions;
    std::string Comment;
};

// An integer text as a 64-bit value; out of range gives the nearest limit,
// a text that is no number 0.
int64_t TextToInt64(const std::string& text);
// Line breaks made CR LF, every line trimmed on the right, the whole text trimmed.
std::string TrimSQLText(const std::string& text);
// While the text begins with "((" and ends with "))" the outer pair is removed.
std::string DelDblParents(const std::string& text);

}  // namespace qx::dbc
