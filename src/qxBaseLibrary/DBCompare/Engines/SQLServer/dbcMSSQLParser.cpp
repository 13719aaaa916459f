/*
 * Reads SQL Server scripts and fills the object model from them, one GO batch at a time. DoGetSy
 * cuts the text into symbols and DoAfterGetSy corrects those that depend on settings or on what
 * follows. ParseText runs each batch through the statement grammar and raises OnAddStatement with
 * its text, even when the batch failed. ParseScript then reads the stored bodies a second time,
 * with the whole model in place, and links the dependencies. While BodyObject is set, errors are
 * reported against that object and not as plain script errors.
 */
#include "dbcMSSQLParser.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "dbcMsgMngr.h"

namespace qx::dbc {

namespace {

// One table serves two uses: WordMap looks up symbols by word, and BuildResWords registers the
// same pairs in ResWords.
struct TResWordSymb {
    const char* Word;
    int Symbol;
};

// Reserved words in sorted order; synonyms share a code.
const TResWordSymb kWords[] = {
    {"ADD", msADD}, {"ALL", msALL}, {"ALTER", msALTER}, {"AND", msAND}, {"ANY", msANY}, {"AS", msAS},
    {"ASC", msASC}, {"AUTHORIZATION", msAUTHORIZATION}, {"BACKUP", msBACKUP}, {"BEGIN", msBEGIN},
    {"BETWEEN", msBETWEEN}, {"BREAK", msBREAK}, {"BROWSE", msBROWSE}, {"BULK", msBULK}, {"BY", msBY},
    {"CASCADE", msCASCADE}, {"CASE", msCASE}, {"CHECK", msCHECK}, {"CHECKPOINT", msCHECKPOINT},
    {"CLOSE", msCLOSE}, {"CLUSTERED", msCLUSTERED}, {"COALESCE", msCOALESCE}, {"COLLATE", msCOLLATE},
    {"COLUMN", msCOLUMN}, {"COMMIT", msCOMMIT}, {"COMPUTE", msCOMPUTE}, {"CONSTRAINT", msCONSTRAINT},
    {"CONTAINS", msCONTAINS}, {"CONTAINSTABLE", msCONTAINSTABLE}, {"CONTINUE", msCONTINUE},
    {"CONVERT", msCONVERT}, {"CREATE", msCREATE}, {"CROSS", msCROSS}, {"CURRENT", msCURRENT},
    {"CURRENT_DATE", msCURRENT_DATE}, {"CURRENT_TIME", msCURRENT_TIME}, {"CURRENT_TIMESTAMP", msCURRENT_TIMESTAMP},
    {"CURRENT_USER", msCURRENT_USER}, {"CURSOR", msCURSOR}, {"DATABASE", msDATABASE}, {"DBCC", msDBCC},
    {"DEALLOCATE", msDEALLOCATE}, {"DECLARE", msDECLARE}, {"DEFAULT", msDEFAULT}, {"DELETE", msDELETE},
    {"DENY", msDENY}, {"DESC", msDESC}, {"DISK", msDISK}, {"DISTINCT", msDISTINCT},
    {"DISTRIBUTED", msDISTRIBUTED}, {"DOUBLE", msDOUBLE}, {"DROP", msDROP}, {"DUMP", msDUMP}, {"ELSE", msELSE},
    {"END", msEND}, {"ERRLVL", msERRLVL}, {"ESCAPE", msESCAPE}, {"EXCEPT", msEXCEPT}, {"EXEC", msEXECUTE},
    {"EXECUTE", msEXECUTE}, {"EXISTS", msEXISTS}, {"EXIT", msEXIT}, {"FETCH", msFETCH}, {"FILE", msFILE},
    {"FILLFACTOR", msFILLFACTOR}, {"FOR", msFOR}, {"FOREIGN", msFOREIGN}, {"FREETEXT", msFREETEXT},
    {"FREETEXTTABLE", msFREETEXTTABLE}, {"FROM", msFROM}, {"FULL", msFULL}, {"FUNCTION", msFUNCTION},
    {"GOTO", msGOTO}, {"GRANT", msGRANT}, {"GROUP", msGROUP}, {"HAVING", msHAVING}, {"HOLDLOCK", msHOLDLOCK},
    {"IDENTITY", msIDENTITY}, {"IDENTITYCOL", msIDENTITYCOL}, {"IDENTITY_INSERT", msIDENTITY_INSERT},
    {"IF", msIF}, {"IN", msIN}, {"INDEX", msINDEX}, {"INNER", msINNER}, {"INSERT", msINSERT},
    {"INTERSECT", msINTERSECT}, {"INTO", msINTO}, {"IS", msIS}, {"JOIN", msJOIN}, {"KEY", msKEY},
    {"KILL", msKILL}, {"LEFT", msLEFT}, {"LIKE", msLIKE}, {"LINENO", msLINENO}, {"LOAD", msLOAD},
    {"NATIONAL", msNATIONAL}, {"NOCHECK", msNOCHECK}, {"NONCLUSTERED", msNONCLUSTERED}, {"NOT", msNOT},
    {"NULL", msNULL}, {"NULLIF", msNULLIF}, {"OF", msOF}, {"OFF", msOFF}, {"OFFSETS", msOFFSETS}, {"ON", msON},
    {"OPEN", msOPEN}, {"OPENDATASOURCE", msOPENDATASOURCE}, {"OPENQUERY", msOPENQUERY},
    {"OPENROWSET", msOPENROWSET}, {"OPENXML", msOPENXML}, {"OPTION", msOPTION}, {"OR", msOR},
    {"ORDER", msORDER}, {"OUTER", msOUTER}, {"OVER", msOVER}, {"PERCENT", msPERCENT}, {"PLAN", msPLAN},
    {"PRECISION", msPRECISION}, {"PRIMARY", msPRIMARY}, {"PRINT", msPRINT}, {"PROC", msPROCEDURE},
    {"PROCEDURE", msPROCEDURE}, {"PUBLIC", msPUBLIC}, {"RAISERROR", msRAISERROR}, {"READ", msREAD},
    {"READTEXT", msREADTEXT}, {"RECONFIGURE", msRECONFIGURE}, {"REFERENCES", msREFERENCES},
    {"REPLICATION", msREPLICATION}, {"RESTORE", msRESTORE}, {"RESTRICT", msRESTRICT}, {"RETURN", msRETURN},
    {"REVOKE", msREVOKE}, {"RIGHT", msRIGHT}, {"ROLLBACK", msROLLBACK}, {"ROWCOUNT", msROWCOUNT},
    {"ROWGUIDCOL", msROWGUIDCOL}, {"RULE", msRULE}, {"SAVE", msSAVE}, {"SCHEMA", msSCHEMA},
    {"SELECT", msSELECT}, {"SESSION_USER", msSESSION_USER}, {"SET", msSET}, {"SETUSER", msSETUSER},
    {"SHUTDOWN", msSHUTDOWN}, {"SOME", msSOME}, {"STATISTICS", msSTATISTICS}, {"SYSTEM_USER", msSYSTEM_USER},
    {"TABLE", msTABLE}, {"TEXTSIZE", msTEXTSIZE}, {"THEN", msTHEN}, {"TO", msTO}, {"TOP", msTOP},
    {"TRAN", msTRANSACTION}, {"TRANSACTION", msTRANSACTION}, {"TRIGGER", msTRIGGER}, {"TRUNCATE", msTRUNCATE},
    {"TSEQUAL", msTSEQUAL}, {"UNION", msUNION}, {"UNIQUE", msUNIQUE}, {"UPDATE", msUPDATE},
    {"UPDATETEXT", msUPDATETEXT}, {"USE", msUSE}, {"USER", msUSER}, {"VALUES", msVALUES},
    {"VARYING", msVARYING}, {"VIEW", msVIEW}, {"WAITFOR", msWAITFOR}, {"WHEN", msWHEN}, {"WHERE", msWHERE},
    {"WHILE", msWHILE}, {"WITH", msWITH}, {"WRITETEXT", msWRITETEXT},
    // names of special symbols; never matched as words
    {"<|>", msBar}, {"<^>", msCaret}, {"<~>", msTilde}, {"\"!<\"", msNotLess}, {"\"!>\"", msNotGreater},
    {"<=*>", msRightJoin}, {"<*=>", msLeftJoin}, {"<Label:>", msLabel}, {"<::>", msDoubleColon},
    {"<{>", msLBrace}, {"<}>", msRBrace}, {"END CONVERSATION", msEndConversation}};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigitCh(char c) { return c >= '0' && c <= '9'; }
// The bytes of a non-ASCII UTF-8 character all have the high bit set, so this lets accented
// letters into names. The cast is needed because char may be signed, and a byte such as 0xC3 would
// then compare as negative.
bool IsHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool IsMsIdentChar(char c) {
    return IsAsciiLetter(c) || IsDigitCh(c) || IsHigh(c) || c == '#' || c == '$' || c == '@' || c == '_';
}
bool IsHexDigit(char c) { return IsDigitCh(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

const std::unordered_map<std::string, int>& WordMap() {
    static const std::unordered_map<std::string, int> m = [] {
        std::unordered_map<std::string, int> r;
        // Entries that start with a sign, such as <|>, are kept out of the map. END CONVERSATION
        // gets in by its first letter, but ReadWord cannot produce a word with a blank, so
        // DoAfterGetSy has to recognise that pair itself.
        for (const auto& w : kWords)
            if (IsAsciiLetter(w.Word[0])) r.emplace(w.Word, w.Symbol);
        return r;
    }();
    return m;
}
}  // namespace

// Accepts any letter case and answers syIdent for a word that is not reserved. FindResWord differs
// on both points: it expects upper case and answers -1.
int MSSQLSymbolByResWord(const std::string& word) {
    const auto& m = WordMap();
    auto it = m.find(UpperCase(word));
    return it == m.end() ? syIdent : it->second;
}

std::string MSSQLQuoteIdent(const std::string& name) {
    // A name that starts with "<" passes unchanged, since Obj_Ident keeps a whole <...>
    // placeholder as a name part and brackets would turn it into a real identifier.
    if (name.empty() || name[0] == '<') return name;
    bool need = false;
    const char f = name[0];
    // The first character has a stricter rule than the rest: a digit or "@" may follow but not
    // lead, so 2x becomes [2x] and a@b stays as it is. A leading "#" is fine, which keeps
    // temporary table names bare.
    if (!(f == '#' || f == '$' || f == '_' || IsAsciiLetter(f) || IsHigh(f))) need = true;
    for (size_t i = 1; !need && i < name.size(); ++i) {
        const char c = name[i];
        if (!(c == '#' || c == '$' || c == '@' || c == '_' || IsDigitCh(c) || IsAsciiLetter(c) || IsHigh(c)))
            need = true;
    }
    // A name made of plain characters still needs brackets when it is a reserved word: Order
    // becomes [Order]. DUMMY is not in kWords and is therefore tested by name.
    if (!need) {
        const std::string up = UpperCase(name);
        need = MSSQLSymbolByResWord(up) != syIdent || up == "DUMMY";
    }
    if (!need) return name;
    // "]" doubled, as QUOTENAME does, so the name reads back as written
    std::string r = "[";
    // For the name a]b this gives [a]]b], which ReadBracketed turns back into a]b.
    for (char c : name) {
        r += c;
        if (c == ']') r += ']';
    }
    return r + "]";
}

// ---------------------------------------------------------------- class

TMSSQLParser::TMSSQLParser(TCustomObjs* objs) : TCustomSQLParser(objs) {
    // A virtual call made while the base class is being constructed does not reach this class, so
    // the list is started afresh and filled here through the qualified call.
    ResWords = TResWordList();
    TMSSQLParser::BuildResWords();
    SetDatabaseType(dbMSSQL);
    SetTermStr("\r\nGO");
    // The nested parser is built with a null model, which stops it from creating a nested parser
    // of its own; the model is handed over afterwards. OuterParser lets its errors reach the
    // message manager of this parser.
    if (objs) {
        NestedParser = std::make_unique<TMSSQLParser>(nullptr);
        NestedParser->Objs = objs;
        NestedParser->DatabaseType = dbMSSQL;
        NestedParser->OuterParser = this;
        NestedParser->ShowProgress = false;
    }
}

TMSSQLParser::~TMSSQLParser() = default;

void TMSSQLParser::BuildResWords() {
    TCustomParser::BuildResWords();
    // Codes are stored in one byte, so a symbol value above 255 would be cut to a different one.
    for (const auto& w : kWords) ResWords.Add(w.Word, static_cast<uint8_t>(w.Symbol));
}

int TMSSQLParser::FindResWord(const std::string& upperWord) const {
    const auto& m = WordMap();
    auto it = m.find(upperWord);
    return it == m.end() ? -1 : it->second;
}

bool TMSSQLParser::CaseSensitive() const {
    // A parser without a model answers false, which means its names are turned to upper case.
    return Objs && MSSQLOptions(Objs->ServerOptions).MSSQLCompareOptions->CaseSensitiveIdentifiers;
}

bool TMSSQLParser::IsWord(const char* word) const {
    // Compares by text, so a word matches whether or not it is reserved. A bracketed identifier is
    // a name and not a keyword, so [STATE] does not match STATE. Symbols from msBar upwards stand
    // for signs and are shut out by the range.
    if (Sy == syIdent) return !BracketedIdent && SameText(Ident, word);
    return Sy >= kBaseSymbolCount && Sy < msBar && SameText(Ident, word);
}

bool TMSSQLParser::SkipText() { return TCustomSQLParser::SkipText(); }

bool TMSSQLParser::SkipComment() {
    if (CurChar == '/' && CurCh() == '*') {
        GetChar();
        GetChar();
        int depth = 1;
        std::string c;
        while (CurChar) {
            if (CurChar == '/' && CurCh() == '*') {
                ++depth;
                c += "/*";
                GetChar();
                GetChar();
                continue;
            }
            if (CurChar == '*' && CurCh() == '/') {
                GetChar();
                GetChar();
                if (--depth == 0) break;
                c += "*/";
                continue;
            }
            c += CurChar;
            GetChar();
        }
        Comment = c;
        if (DebugLog & dlComment) DoDbgMsg("Comment: " + c);
        return true;
    }
    return SkipLineComment();
}

void TMSSQLParser::ReadWord() {
    Ident.clear();
    while (CurChar && IsMsIdentChar(CurChar)) {
        Ident += CurChar;
        GetChar();
    }
    // A reserved word keeps its spelling in Ident, which IsWord compares later. Another name is
    // turned to upper case unless the options are case sensitive, so Orders and ORDERS become the
    // same name; RawIdent gets the spelling back.
    std::string up = UpperCase(Ident);
    const int sy = FindResWord(up);
    if (sy >= 0) {
        Sy = sy;
        return;
    }
    Sy = syIdent;
    if (!CaseSensitive()) Ident = std::move(up);
}

void TMSSQLParser::ReadBracketed() {
    GetChar();
    Ident.clear();
    for (;;) {
        // When the text ends inside the brackets the error is reported, and what was read so far
        // still becomes the identifier.
        if (!CurChar) {
            ErrMsg("Unterminated bracket Identifier");
            break;
        }
        if (CurChar == ']') {
            GetChar();
            if (CurChar == ']') {  // "]]" stands for one "]"
                Ident += ']';
                GetChar();
                continue;
            }
            break;
        }
        Ident += CurChar;
        GetChar();
    }
    Sy = syIdent;
    // The flag tells IsWord not to take the name for a keyword and RawIdent that Ident already
    // holds the spelling of the script.
    BracketedIdent = true;
    CheckWritableName(Ident);
}

void TMSSQLParser::ReadNumber() {
    GetInt();
}

void TMSSQLParser::DoGetSy() {
    // Both describe only the current symbol, so they are cleared before each read. The order of
    // the tests below matters: GO, N'...' and $1 all begin with characters that the word branch
    // would otherwise take, and 0x has to come before plain numbers.
    BracketedIdent = false;
    QuoteChar = 0;
    const char c = CurChar;
    auto one = [&](int sy) {
        Sy = sy;
        GetChar();
    };
    // GO at the start of a line
    if ((c == 'G' || c == 'g') && (CurCh() == 'O' || CurCh() == 'o')) {
        // Position runs two ahead of the zero-based index of the current character: at the first
        // character it is 2. GO counts here only at the start of a line and before a blank, a line
        // end or the end of the text, so GOTO is left to the word branch.
        const int at = Position - 2;  // index of c
        const bool lineStart = at == 0 || (at >= 1 && Text[static_cast<size_t>(at - 1)] == '\n');
        const char after = NextCh();
        if (lineStart && (after == 0 || after == '\t' || after == '\n' || after == '\r' || after == ' ')) {
            GetChar();
            GetChar();
            Sy = syTerm;
            return;
        }
    }
    if (c == '#') {
        // Handles ##name, and the next test #name. A third "#" or a lone one is refused, since no
        // name character follows the prefix.
        if (CurCh() == '#' && IsMsIdentChar(NextCh()) && NextCh() != '#') {
            ReadWord();
            Sy = syIdent;
            return;
        }
        if (IsMsIdentChar(CurCh()) && CurCh() != '#') {
            ReadWord();
            Sy = syIdent;
            return;
        }
        ErrMsg("Invalid char in source text: \"#\".");
        GetChar();
        return;
    }
    // The national prefix is stepped over, so N'abc' gives the same symbol and value as 'abc'.
    if ((c == 'N' || c == 'n') && CurCh() == '\'') {
        GetChar();
        GetStr();
        return;
    }
    // A money literal such as $12 is read as the number 12. This must come before the word branch,
    // because "$" may also start a name.
    if (c == '$' && IsDigitCh(CurCh())) {
        GetChar();
        ReadNumber();
        return;
    }
    if (IsAsciiLetter(c) || c == '_' || c == '@' || c == '$' || IsHigh(c)) {
        ReadWord();
        return;
    }
    if (c == '[') {
        ReadBracketed();
        return;
    }
    // A double-quoted text is first read as a string as well; DoAfterGetSy or NameHere may turn it
    // into a name later.
    if (c == '\'' || c == '`' || c == '"') {
        GetStr();
        return;
    }
    if (c == '0' && (CurCh() == 'x' || CurCh() == 'X')) {
        GetChar();
        GetChar();
        std::string hex;
        while (CurChar && IsHexDigit(CurChar)) {
            hex += CurChar;
            GetChar();
        }
        // Two digits make one byte, so an odd count gets a leading zero: 0x1A2 becomes 01A2 and
        // then the bytes 01 and A2. The result is a string symbol holding raw bytes, and 0x alone
        // gives an empty one.
        if (hex.size() % 2) hex.insert(hex.begin(), '0');
        ValueText.clear();
        for (size_t i = 0; i < hex.size(); i += 2)
            ValueText += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        Sy = syString;
        return;
    }
    // A point starts a number only when a digit follows, as in .5; otherwise it falls through to
    // syPoint, which separates the parts of a name.
    if (IsDigitCh(c) || (c == '.' && IsDigitCh(CurCh()))) {
        ReadNumber();
        return;
    }
    // two-character symbols may hold blanks between them
    auto skipBlanks = [&] {
        while (CurChar == ' ' || CurChar == '\t' || CurChar == '\r' || CurChar == '\n') GetChar();
    };
    // Comparison and join signs are joined across blanks, so "< =" gives syLessEqual. If the
    // second sign is missing, the blanks are simply gone and the single sign stands. "::" and "||"
    // do not skip blanks and must be written together.
    switch (c) {
        case '!':
            GetChar();
            skipBlanks();
            if (CurChar == '=') one(syNotEqual);
            else if (CurChar == '<') one(msNotLess);
            else if (CurChar == '>') one(msNotGreater);
            else ErrMsg("Invalid char in source text: \"!\".");
            return;
        case '=':
            GetChar();
            skipBlanks();
            if (CurChar == '*') one(msRightJoin);
            else if (CurChar == '=') one(syEqualEqual);
            else Sy = syEqual;
            return;
        case '*':
            GetChar();
            skipBlanks();
            if (CurChar == '=') one(msLeftJoin);
            else Sy = syStar;
            return;
        case '<':
            GetChar();
            skipBlanks();
            if (CurChar == '=') one(syLessEqual);
            else if (CurChar == '>') one(syNotEqual);
            else Sy = syLess;
            return;
        case '>':
            GetChar();
            skipBlanks();
            if (CurChar == '=') one(syGreaterEqual);
            else Sy = syGreater;
            return;
        case ':':
            GetChar();
            if (CurChar == ':') one(msDoubleColon);
            else Sy = syColon;
            return;
        case '{': one(msLBrace); return;
        case '}': one(msRBrace); return;
        case '^': one(msCaret); return;
        case '~': one(msTilde); return;
        case '|':
            GetChar();
            if (CurChar == '|') one(syConcat);
            else Sy = msBar;
            return;
        case '(': one(syLParent); return;
        case ')': one(syRParent); return;
        case ',': one(syComma); return;
        case '-': one(syMinus); return;
        case '+': one(syPlus); return;
        case '.': one(syPoint); return;
        case '/': one(sySlash); return;
        case ';': one(sySemicolon); return;
        case '%': one(syPercent); return;
        case '&': one(syAmpersand); return;
        case ']': one(syRBracket); return;
        case '\\': one(syBackslash); return;
        default: {
            // a whole UTF-8 character is shown in the message
            std::string ch(1, c);
            ErrMsg("Invalid char in source text: \"" + ch + "\".");
            GetChar();
        }
    }
}

void TMSSQLParser::DoAfterGetSy() {
    // With QUOTED_IDENTIFIER on, "Order Details" in double quotes is a name. It is marked as
    // bracketed so that it is treated as quoted and not as a keyword.
    if (Sy == syString && QuoteChar == '"' && QuotedIdentifier) {
        Sy = syIdent;
        Ident = ValueText;
        BracketedIdent = true;
        CheckWritableName(Ident);
    }
    if (Sy == syIdent) {
        // Blanks and comments are passed first so that the colon of a label is found even when it
        // stands apart. A double colon is left alone, as it is a symbol of its own.
        while (TCustomSQLParser::SkipText()) {}
        if (CurChar == ':' && CurCh() != ':') {
            Sy = msLabel;
            GetChar();
            return;
        }
        // Catches a GO that the line-start test let through, such as one indented by blanks.
        if (Ident.size() == 2 && (Ident[0] == 'G' || Ident[0] == 'g') && (Ident[1] == 'O' || Ident[1] == 'o'))
            Sy = syTerm;
        return;
    }
    if (Sy == msEND) {
        // The next word is compared in place, without reading a symbol, so that a plain END leaves
        // what follows it untouched. Nothing is consumed until all 12 letters of CONVERSATION
        // match.
        while (TCustomSQLParser::SkipText()) {}
        static const char kConv[] = "CONVERSATION";
        const int at = Position - 2;
        if (at + 12 <= LengthTxt()) {
            bool match = true;
            for (int i = 0; i < 12 && match; ++i)
                match = std::toupper(static_cast<unsigned char>(Text[static_cast<size_t>(at + i)])) == kConv[i];
            // The character after the word must not continue a name: END CONVERSATIONS stays msEND
            // followed by an identifier. At the end of the text 0 stands in, which is no name
            // character.
            const char after = at + 12 < LengthTxt() ? Text[static_cast<size_t>(at + 12)] : 0;
            if (match && !IsMsIdentChar(after)) {
                for (int i = 0; i < 12; ++i) GetChar();
                Sy = msEndConversation;
            }
        }
    }
}

// ---------------------------------------------------------------- names

void TMSSQLParser::Obj_Ident(TDbObject kind, bool defaultSchema) {
    NameServer.clear();
    NameDatabase.clear();
    NameSchema.clear();
    NameObject.clear();
    NameSubObject.clear();
    // Reads one part and leaves Sy on the symbol after it. An empty part is accepted before a
    // point, which is what makes db..t readable.
    auto part = [&]() -> std::string {
        if (NameHere()) {
            std::string s = Ident;
            GetSy();
            return s;
        }
        if (Sy == syStar) {
            GetSy();
            return "*";
        }
        if (Sy == syLess) {
            const int start = SyStart;
            while (Sy != syGreater && Sy != syEOF && Sy != syTerm) GetSy();
            // Copies the placeholder from the script as written. If "<name>" starts at 10, its ">"
            // starts at 15 and the length is 15 - 10 + 1 = 6. The extra 1 is dropped when the text
            // or batch ended before a ">".
            std::string s = CopyTxt(start, SyStart - start + (Sy == syGreater ? 1 : 0));
            if (Sy == syGreater) GetSy();
            return s;
        }
        TestSy(syPoint);
        return {};
    };
    // Indexes and columns carry one more level than other objects, so they may have five parts and
    // not four.
    const bool sub = kind == dboIndex || kind == dboField;
    const size_t maxParts = sub ? 5 : 4;
    std::vector<std::string> parts{part()};
    while (Sy == syPoint && parts.size() < maxParts) {
        GetSy();
        parts.push_back(part());
    }
    // Parts are assigned from the right, as leading ones may be omitted. For a table, db..t sets
    // object t, an empty schema and database db; for a column, a.b.c sets column c, object b and
    // schema a.
    std::string* slots[] = {&NameSubObject, &NameObject, &NameSchema, &NameDatabase, &NameServer};
    size_t slot = sub ? 0 : 1;
    for (auto it = parts.rbegin(); it != parts.rend() && slot < 5; ++it, ++slot) *slots[slot] = *it;
    // The default is filled in before the upper-casing below, so it gets the same treatment as a
    // schema written in the script.
    if (defaultSchema && NameSchema.empty()) NameSchema = "dbo";
    if (!CaseSensitive())
        for (std::string* s : slots)
            if (!s->empty()) *s = UpperCase(*s);
}

std::string TMSSQLParser::Obj_IdentName() {
    std::string last;
    // Reads up to four parts and keeps only the last, so db.dbo.t gives t. If no name follows a
    // point, the loop ends with the part read before it.
    for (int i = 0; i < 4; ++i) {
        if (NameHere()) {
            last = Ident;
            GetSy();
        } else {
            TestSy(syIdent);
            break;
        }
        if (Sy != syPoint) break;
        GetSy();
    }
    return Up(last);
}

bool TMSSQLParser::NameHere() {
    // More than a test: in the ASE grammar it turns a double-quoted string into an identifier even
    // with QuotedIdentifier off, and it changes Sy and Ident in doing so. Call it before reading
    // Ident. An empty string stays a string.
    if (Sy == syString && QuoteChar == '"' && AseGrammar() && !ValueText.empty()) {
        Sy = syIdent;
        Ident = ValueText;
        BracketedIdent = true;
        CheckWritableName(Ident);
    }
    return Sy == syIdent;
}

void TMSSQLParser::CheckWritableName(const std::string& name) {
    const std::string why = UnwritableName(name);
    // A name may be refused at two moments. Inside a statement the exception ends that statement
    // and ParseText reports it. Outside one, as when the first symbol of a batch is read ahead,
    // the reason is stored and ParseText throws it once the statement begins; the first reason is
    // kept.
    if (why.empty()) return;
    if (ReadingStatement) throw Exception(why);
    if (RefusedName.empty()) RefusedName = why;
}

// Splits a name held as plain text, without the symbol reader. Points inside brackets do not
// separate, and only the last two parts are used: db.[my.schema].t gives qualifier my.schema and
// name t. With a single part the qualifier is empty.
void TMSSQLParser::ExtractIdent(const std::string& text, std::string& qualifier, std::string& name) {
    std::vector<std::string> parts;
    std::string cur;
    const std::string t = Trim(text);
    bool inBracket = false;
    for (char c : t) {
        if (c == '[') inBracket = true;
        else if (c == ']') inBracket = false;
        if (c == '.' && !inBracket) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    auto unbracket = [](std::string s) {
        if (s.size() > 3 && s.front() == '[' && s.back() == ']') {
            s = s.substr(1, s.size() - 2);
            std::string r;
            for (size_t i = 0; i < s.size(); ++i) {
                r += s[i];
                // Skips the second of two closing brackets, so [a]]b] gives a]b.
                if (s[i] == ']' && i + 1 < s.size() && s[i + 1] == ']') ++i;
            }
            return r;
        }
        return s;
    };
    name = unbracket(parts.back());
    qualifier = parts.size() >= 2 ? unbracket(parts[parts.size() - 2]) : std::string();
}

// ---------------------------------------------------------------- script

std::string TMSSQLParser::RawIdent() const {
    // ReadWord may have put a plain name in upper case, so its spelling is copied from the script,
    // starting at the symbol. That works only while the name is still the current symbol; after
    // the next GetSy, SyStart points elsewhere.
    if (Sy != syIdent || BracketedIdent) return Ident;
    return CopyTxt(SyStart, static_cast<int>(Ident.size()));
}

TDbObj* TMSSQLParser::AddObj(std::unique_ptr<TDbObj> obj) {
    if (obj) {
        // The object takes the two SET options in force at this point of the script, so a later
        // SET does not affect it. The current database is noted as well, and ParseScript restores
        // the one noted for the last object added.
        obj->QuotedIdentifier = QuotedIdentifier;
        obj->AnsiNulls = AnsiNulls;
        ObjectsDatabase = ConnectionOptions->DatabaseName;
    }
    return TCustomSQLParser::AddObj(std::move(obj));
}

void TMSSQLParser::ResetRecord() {
    // ParseText hands these fields to OnAddStatement. They are reset before each batch, or a batch
    // that records nothing would be reported with the name and kind of the one before.
    StatType = stStatement;
    StatObjName.clear();
    StatOwnName.clear();
    StatObjType = dboUnknown;
    StatOperation = odbUnknown;
}

void TMSSQLParser::SetRecord(TStatType type, const std::string& name, TDbObject kind, TDbOperation op,
                             const std::string& owner) {
    StatType = type;
    StatObjName = name;
    StatObjType = kind;
    StatOperation = op;
    StatOwnName = owner;
}

void TMSSQLParser::ParseScript(const TStrings& script, TCustomObjs* objs) {
    // Both settings would otherwise carry over from a script read earlier with the same parser.
    QuotedIdentifier = false;
    AnsiNulls = false;
    if (NestedParser) NestedParser->Objs = objs;
    ObjectsDatabase.clear();
    TCustomSQLParser::ParseScript(script, objs);
    TObjs* o = GetObjs();
    if (!o) return;
    // the database is the one the objects were made in, not a later USE master
    if (!ObjectsDatabase.empty()) o->ConnectionOptions->DatabaseName = ObjectsDatabase;
    // bodies pass: views read again now that the whole script is in the model
    SetTermStr("\r\nGO");
    // The pointers are gathered first, so the loop that parses does not walk the model's own
    // collection while statements are being read.
    std::vector<TDbObj*> views;
    for (const auto& e : o->Views) views.push_back(e.obj.get());
    for (TDbObj* v : views) {
        if (v->Body.empty()) continue;
        // Set before any symbol is read, so that errors in the body name the view; it must go back
        // to null afterwards, or later errors would be charged to it.
        BodyObject = v;
        Guarded([&] {
            AssignTxt(v->Body);
            GetSy();
            StatementSelect(v);
        });
        Text.clear();
        BodyObject = nullptr;
        ProcessMessages();
    }
    std::vector<TDbObj*> routines;
    for (const auto& e : o->Procedures) routines.push_back(e.obj.get());
    for (const auto& e : o->Triggers) routines.push_back(e.obj.get());
    for (TDbObj* r : routines) {
        if (r->Body.empty()) continue;
        BodyObject = r;
        Guarded([&] {
            AssignTxt(r->Body);
            GetSy();
            // A stored body may still begin with AS, which is stepped over so that ParseBody
            // starts at the first statement.
            if (Sy == msAS) GetSy();
            ParseBody(r, false);
        });
        Text.clear();
        BodyObject = nullptr;
        ProcessMessages();
    }
    // Linking comes last, as it looks objects up by name and needs all of them in the model.
    Link_Depend();
}

void TMSSQLParser::ParseText() {
    RefusedName.clear();
    GetSy();
    while (Sy != syEOF && !TerminateRunning) {
        // BatchStart stays at the first symbol until the batch is reported: the text sent to
        // OnAddStatement and the offsets in BatchSecrets are both counted from it.
        BatchStart = SyStart;
        StatementStart = SyStart;
        if (Sy == syTerm) {
            GetSy();
            continue;
        }
        BatchSecrets.clear();
        ResetRecord();
        bool known = true;
        try {
            // From here a refused name throws at once. The first symbol was read before this
            // point, so its refusal waits in RefusedName and is thrown on the next line.
            ReadingStatement = true;
            if (!RefusedName.empty()) throw Exception(RefusedName);  // its first symbol
            known = ParseStatSeq();
        } catch (const std::exception& e) {
            // a statement the model cannot hold (a name the dialect cannot write): reported, the batch passed over
            ErrMsg(e.what());
        }
        ReadingStatement = false;
        if (!known) ErrMsg("Must be: <TERM>, <EOF>");
        // what is left of the batch is passed over; the batch is still raised whole
        while (Sy != syTerm && Sy != syEOF) GetSy();
        // This has to stand between skipping the rest of the batch and the GetSy below. That call
        // reads the first symbol of the next batch, and a refusal stored there must survive until
        // its statement starts.
        RefusedName.clear();
        const std::string text = Trim(CopyTxt(BatchStart, SyStart - BatchStart));
        if (!text.empty() && OnAddStatement) {
            // Cleared so that the handler does not receive the statement of the previous batch.
            Statement = nullptr;
            OnAddStatement(this, text, StatType, StatObjName, StatObjType, StatOperation, StatOwnName, Statement);
        }
        if (Sy == syTerm) GetSy();
    }
}

std::string TMSSQLParser::MaskSecrets(const std::string& text, const std::vector<std::pair<int, int>>& secrets) {
    std::string r = text;
    auto s = secrets;
    // Replacing from the back keeps the earlier offsets valid although the lengths change. In
    // p='abc' q='de' with the pairs (2, 5) and (10, 4), offset 10 is replaced first and offset 2
    // still fits. A pair that reaches past the text is skipped.
    std::sort(s.begin(), s.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (const auto& [off, len] : s)
        if (off >= 0 && len >= 0 && static_cast<size_t>(off + len) <= r.size())
            r.replace(static_cast<size_t>(off), static_cast<size_t>(len), "'*****'");
    return r;
}

void TMSSQLParser::MarkSecret() {
    if (Sy != syString) return;
    // the batch text is trimmed at its start: BatchStart is its first character
    BatchSecrets.emplace_back(SyStart - BatchStart, Position - 1 - SyStart);
}

// ---------------------------------------------------------------- catalogue texts

void TMSSQLParser::ParseObjText(TDbObj* obj) {
    if (!obj) return;
    SetTermStr("\r\nGO");
    BodyObject = obj;
    auto reread = [&](TStrings& list, TFieldList* order = nullptr) {
        // A single entry may hold the whole column list as one text, which is parsed and split
        // into names. A list with more entries is taken as split already, and an empty one has
        // nothing to read.
        if (list.size() != 1) return;
        AssignTxt(list[0]);
        GetSy();
        TStrings fresh;
        FieldsSeq(&fresh, false, order);
        list = fresh;
        Text.clear();
    };
    Guarded([&] {
        if (auto* idx = dynamic_cast<TIdxData*>(obj)) {
            reread(idx->Fields, &idx->FieldObjs);
        } else if (auto* c = dynamic_cast<TCtrData*>(obj)) {
            // Drops one of two outer pairs of parentheses around a default, so ((0)) becomes (0).
            // Defaults only; a check expression keeps its text.
            if (c->CtType == ctDefault && c->Body.size() >= 4 && c->Body.compare(0, 2, "((") == 0 &&
                c->Body.compare(c->Body.size() - 2, 2, "))") == 0)
                c->Body = c->Body.substr(1, c->Body.size() - 2);
            reread(c->Fields);
            reread(c->RefFields);
        } else if (!obj->Source.empty()) {
            AssignTxt(obj->Source);
            GetSy();
            // The source must open with CREATE, and the class of the object, not the next word,
            // decides which rule reads it. An object of another class is left as it is.
            if (TestAndGetSy(msCREATE)) {
                if (auto* r = dynamic_cast<TRulData*>(obj)) ParseRule(r);
                else if (auto* d = dynamic_cast<TDefData*>(obj)) ParseDefault(d);
                else if (auto* p = dynamic_cast<TPrcData*>(obj)) ParseProcFunc(p, p->IsFunction, false);
                else if (auto* t = dynamic_cast<TTrgData*>(obj)) ParseTrigger(t, false);
                else if (auto* v = dynamic_cast<TViwData*>(obj)) ParseView(v);
            }
            Text.clear();
        }
    });
    BodyObject = nullptr;
}

// ---------------------------------------------------------------- links and errors

void TMSSQLParser::Link_Depend() {
    // The base class links first; the links below come on top, for types, rules, defaults and
    // trigger tables.
    TCustomSQLParser::Link_Depend();
    TObjs* o = GetObjs();
    if (!o) return;
    for (const auto& e : o->Tables) {
        auto* t = static_cast<TTblData*>(e.obj.get());
        for (const auto& f : t->Columns) {
            if (!f->DomainName.empty()) {
                // A type is looked up with its schema, dbo when none is given, and then by its
                // bare name. If neither is found, no link is made.
                const std::string key = (f->DomainSchema.empty() ? std::string("dbo") : f->DomainSchema) + "." +
                                        f->DomainName;
                if (TDbObj* d = o->Domains.Find(key)) LinkDepend(t, d, "");
                else if (TDbObj* d2 = o->Domains.Find(f->DomainName)) LinkDepend(t, d2, "");
            }
            // The text may be the name of a rule object or an ordinary expression. Only a name
            // found among the rules gives a link, and the default below works the same way.
            if (!f->CheckExpr.empty())
                if (TDbObj* r = o->Rules.Find(f->CheckExpr)) LinkDepend(t, r, "");
            if (!f->DefaultValue.empty())
                if (TDbObj* d = o->Defaults.Find(f->DefaultValue)) LinkDepend(t, d, "");
        }
    }
    for (const auto& e : o->Triggers) {
        auto* tr = static_cast<TTrgData*>(e.obj.get());
        // The table is looked up in the schema of the trigger, since OwnName is joined to that
        // schema to form the key.
        if (TTblData* t = o->GetTable(tr->GetSchema() + "." + tr->OwnName)) LinkDepend(tr, t, "");
    }
}

void TMSSQLParser::ErrMsg(const std::string& text) {
    // Without a body object the error belongs to the script itself and the base class reports it
    // by position.
    if (!BodyObject) {
        TCustomParser::ErrMsg(text);
        return;
    }
    if (!AdmitError()) return;
    std::string prefix;
    switch (BodyObject->KindCode) {
        case kcProcedure: case kcFunction: prefix = "Procedure "; break;
        case kcTrigger: prefix = "Trigger "; break;
        case kcView: prefix = "View "; break;
        case kcIndex: prefix = "Index "; break;
        default:
            if (auto* c = dynamic_cast<TCtrData*>(BodyObject); c && c->CtType == ctCheck) prefix = "Check-constraint ";
            break;
    }
    // Replaces whatever the switch chose: a column is reported as "Field", its table, a slash and
    // its own name. A procedure P1 gives "Procedure P1: " before the message.
    if (auto* f = dynamic_cast<TFldData*>(BodyObject)) prefix = "Field " + f->TableName + "/";
    prefix += BodyObject->GetObjName() + ": ";
    // A nested parser writes to the manager of its outer parser, so the errors of both end up in
    // one list.
    TMsgManager& mm = OuterParser ? OuterParser->MsgManager : MsgManager;
    if (!mm.GetIsErr()) DoErrorMessage(prefix + text + GetScriptInfo());
    // With a script file the message is tied to the file and position. Otherwise it is tied to the
    // object, and the script information goes into the text.
    if (!ScriptFileName.empty()) mm.AddScriptMsg(prefix + text, ScriptFileName, GetPosX(), PosY, mt_Err);
    else mm.AddObjMsg(prefix + text + GetScriptInfo(), BodyObject, GetPosX(), PosY, mt_Err);
}

void TMSSQLParser::LinkName(TDbObj* obj, const std::string& schema, const std::string& name, bool tablesViews,
                            bool routines) {
    TObjs* o = GetObjs();
    if (!o || !obj || name.empty()) return;
    // A name without a schema is looked up under dbo. Tables are tried before views and views
    // before routines, and the first match wins.
    const std::string key = (schema.empty() ? std::string("dbo") : schema) + "." + name;
    TDbObj* found = nullptr;
    if (tablesViews) {
        found = o->GetTable(key);
        if (!found) found = o->GetView(key);
    }
    if (!found && routines) found = o->GetProcedure(key);
    // An object that refers to itself, such as a recursive procedure, gets no link, and a name
    // that is not in the model is passed over without a message.
    if (found && found != obj) LinkDepend(obj, found, "");
}

}  // namespace qx::dbc
