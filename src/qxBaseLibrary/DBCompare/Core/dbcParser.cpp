/*
 * Turns script text into symbols for the SQL dialect parsers and links the parsed objects to what
 * they depend on. ParseScript loads the text, and ParseText pulls symbols through GetSy, which
 * skips blanks and comments and lets the virtual DoGetSy build one symbol from the characters
 * GetChar delivers. The reader state (CurChar, Position, Sy, SyStart, Ident, ValueText) is shared
 * by these methods, and each GetSy overwrites the previous symbol, so a caller takes its values
 * before reading on. Errors pass through ErrMsg and AdmitError, which thin out repeats and move a
 * stuck caller forward. Link_Depend works on the collected objects, not on the text, so it needs
 * the tables, indices and constraints to be there already.
 */
#include "dbcParser.h"

#include "dbcEngine.h"
#include "dbcScriptWriter.h"

#include <cstdlib>

namespace qx::dbc {

namespace {
// The index is the symbol code, so the order must follow TBaseSymbol exactly. The texts appear in
// messages, for example "Missing: <)>". A missing entry would leave a null pointer that
// BuildResWords turns into a string.
const char* const kBaseWords[kBaseSymbolCount] = {
    "<EOF>", "<Ident>", "<Float value>", "<String value>", "<Integer value>", "<(>", "<)>", "<,>", "<->",
    "<+>", "<*>", "</>", "<Terminator>", "<;>", "<=>", "<.>", "<:>", "<||>", "\"<\"", "\">\"", "\"<=\"",
    "\">=\"", "[<>]", "<==>", "<[>", "<]>", "<@>", "\\", "%", "<&>"};

// Bytes from 0x80 up count as letters, which keeps the multi-byte characters of a UTF-8 name
// together in one identifier.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (static_cast<unsigned char>(c) >= 0x80); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// ---------------------------------------------------------------- TResWordList

void TResWordList::Add(const std::string& word, uint8_t sy) {
    // emplace leaves an existing entry alone. When two words share one symbol, Find knows both,
    // while WordOf gives the first in its original spelling.
    words_.emplace(UpperCase(word), sy);
    bySy_.emplace(sy, word);
}

int TResWordList::Find(const std::string& upperWord) const {
    auto it = words_.find(upperWord);
    return it == words_.end() ? -1 : it->second;
}

std::string TResWordList::WordOf(uint8_t sy) const {
    auto it = bySy_.find(sy);
    return it == bySy_.end() ? std::string() : it->second;
}

// ---------------------------------------------------------------- TCustomParser

TCustomParser::TCustomParser(TCustomObjs* objs) : Objs(objs) { TCustomParser::BuildResWords(); }

TCustomParser::~TCustomParser() = default;

void TCustomParser::SetDatabaseType(TDatabaseType value) {
    DatabaseType = value;
    if (Objs) Objs->SetDatabaseType(value);
}

// The constructor runs this base version, since virtual dispatch does not reach a derived class
// there. A dialect therefore has to add its own words later, with codes from kBaseSymbolCount up,
// because DoGetSy treats lower codes as no reserved word.
void TCustomParser::BuildResWords() {
    for (int i = 0; i < kBaseSymbolCount; ++i) ResWords.Add(kBaseWords[i], static_cast<uint8_t>(i));
}

// GetChar calls this at every line break it reads. An installed handler takes precedence, and the
// extractor is told only when there is none.
void TCustomParser::DoProgressUpdate(int value, int maxValue) {
    if (!ShowProgress) return;
    if (OnProgressUpdate) OnProgressUpdate(this, value, maxValue);
    else if (Objs && Objs->Structure && Objs->Structure->Extractor)
        Objs->Structure->Extractor->DoProgressUpdate(value, maxValue);
}

void TCustomParser::DoLogNextLine(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
    else if (Objs && Objs->Structure && Objs->Structure->Extractor)
        Objs->Structure->Extractor->DoLogNextLine(text);
}

void TCustomParser::DoErrorMessage(const std::string& text) {
    if (OnErrorMessage) OnErrorMessage(this, text);
    else ShowMessage("Error: " + text);
}

void TCustomParser::DoDbgMsg(const std::string& text) {
    if (OnDebugMessage) OnDebugMessage(this, text);
}

// The handler supplies the statement through the reference parameter. Without a handler, or when
// it sets nothing, the result is nullptr, so callers must test it.
TStatement* TCustomParser::DoAddStatement(const std::string& text, TStatType statType, const std::string& objName,
                                          TDbObject objType, TDbOperation operation, const std::string& ownerName) {
    TStatement* st = nullptr;
    if (OnAddStatement) OnAddStatement(this, text, statType, objName, objType, operation, ownerName, st);
    return st;
}

TStatement* TCustomParser::DoAddStatement(TStatType statType, const std::string& objName, TDbObject objType,
                                          TDbOperation operation, const std::string& ownerName) {
    if (!OnAddStatement) return nullptr;
    // SyStart is the first character of the current symbol, which stays out of the text. For "DROP
    // TABLE T;" with StatementStart 1 and the parser on ";", SyStart is 13, so 12 characters are
    // copied: "DROP TABLE T".
    return DoAddStatement(Trim(CopyTxt(StatementStart, SyStart - StatementStart)), statType, objName, objType,
                          operation, ownerName);
}

std::string TCustomParser::ResWordBySymbol(int sy) const {
    std::string w = sy >= 0 && sy < 256 ? ResWords.WordOf(static_cast<uint8_t>(sy)) : std::string();
    return w.empty() ? "<\?\?\?>" : w;
}

// The parameter owns the object. Without Objs it is destroyed on return and the caller gets
// nullptr, so a raw pointer kept from before the call must not be used then.
TDbObj* TCustomParser::AddObj(std::unique_ptr<TDbObj> obj) {
    if (!Objs) return nullptr;
    return Objs->AddObj(obj, true);
}

// Reports a mismatch but does not read on. A loop that tests the same symbol again and again
// relies on AdmitError to get moving.
bool TCustomParser::TestSy(int sy) {
    if (Sy == sy) return true;
    std::string cur = SyWord;
    if (Sy == syIdent) cur += ": " + Ident;
    ErrMsg("Missing: " + (sy == syTerm ? std::string("<TERM>") : ResWordBySymbol(sy)) + " (" + cur + ")");
    return false;
}

bool TCustomParser::TestAndGetSy(int sy) {
    bool ok = TestSy(sy);
    if (ok) GetSy();
    return ok;
}

bool TCustomParser::GetAndTestSy(int sy) {
    GetSy();
    return TestSy(sy);
}

// A type without parentheses yields 9 and 0, "(5)" yields 5 and 0, "(12,2)" yields 12 and 2.
void TCustomParser::GetNumDec(int& precision, int& scale) {
    precision = 9;
    scale = 0;
    GetSizeScale(precision, scale);
}

// Expects the parser on the symbol after the type name. A missing number is reported and its
// variable kept while parsing goes on: "(,2)" gives one error, leaves size as it was and sets
// scale to 2.
void TCustomParser::GetSizeScale(int& size, int& scale) {
    if (Sy != syLParent) return;
    GetSy();
    if (TestSy(syInteger)) {
        size = IntValue;
        GetSy();
    }
    if (Sy == syComma) {
        GetSy();
        if (TestSy(syInteger)) {
            scale = IntValue;
            GetSy();
        }
    }
    TestAndGetSy(syRParent);
}

// Positions are 1-based. The closing GetChar loads the first character, which leaves Position at 2
// for a non-empty text; from then on CurChar sits at Position - 1, which SyStart and CheckTermStr
// build on.
void TCustomParser::AssignTxt(const std::string& text) {
    Text = text;
    Position = 1;
    PosY = 1;
    Column = 1;
    CurChar = 0;
    GetChar();
}

// start is 1-based. A start outside the text gives an empty string, and a count reaching beyond
// the end is cut off by substr.
std::string TCustomParser::CopyTxt(int start, int count) const {
    if (start < 1 || count <= 0 || start > LengthTxt()) return {};
    return Text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

void TCustomParser::SetTermStr(const std::string& text) {
    TermStr = text;
    TermLen = static_cast<int>(text.size());
}

char TCustomParser::GetChar() {
    if (Position > LengthTxt()) {
        CurChar = 0;
        // The extra step happens once, so that Position - 1 also points one past the text at the
        // end. With "AB", reading B leaves Position 3, the next call makes it 4, and later calls
        // keep it there.
        if (Position == LengthTxt() + 1) ++Position;  // past the last character
        return 0;
    }
    char c = Text[static_cast<size_t>(Position - 1)];
    if (c == '\n') {
        ++PosY;
        // Zero here becomes 1 with the increment below, so the first character of the new line
        // gets Column 2 and GetPosX returns 1 for it.
        Column = 0;
        DoProgressUpdate(PosY, LineCount);
    }
    // Ctrl-Z reads as a blank; a NUL byte is a bad character, not the end.
    const bool nul = c == 0;
    if (c == 26 || nul) c = ' ';
    ++Position;
    ++Column;
    CurChar = c;
    if (nul) {
        const bool inside = inGetSy_;
        // Marks the reader as busy, so that AdmitError does not call GetSy from inside this read
        // even when the message counts as a repeat. The old value is put back because GetChar also
        // runs outside GetSy.
        inGetSy_ = true;
        ErrMsg("Invalid char in source text: \"#0\".");
        inGetSy_ = inside;
    }
    return c;
}

// The character under CurChar sits at Position-1; CurCh is the one after it.
char TCustomParser::CurCh() const { return Position <= LengthTxt() ? Text[static_cast<size_t>(Position - 1)] : 0; }
char TCustomParser::NextCh() const { return Position + 1 <= LengthTxt() ? Text[static_cast<size_t>(Position)] : 0; }

bool TCustomParser::IsIdentChar(char c) const {
    return c == '$' || c == '_' || IsDigit(c) || IsLetter(c);
}

void TCustomParser::GetIdent() {
    Ident.clear();
    while (CurChar && IsIdentChar(CurChar)) {
        Ident += CurChar;
        GetChar();
    }
}

// Starts on a digit, or on a point with a digit behind it, as DoGetSy checks. "1.5E-3" becomes one
// syFloat of 0.0015; a sign is accepted only directly after the E, so "1+2" stops at the plus.
void TCustomParser::GetInt() {
    std::string s(1, CurChar);
    bool dot = CurChar == '.', exp = false, sign = false;
    GetChar();
    while (CurChar) {
        char c = CurChar;
        if (IsDigit(c)) {
        } else if (c == '.' && !dot && !exp) {
            dot = true;
        } else if ((c == 'E' || c == 'e') && !exp) {
            exp = true;
            // No point may follow an exponent: "1E5.2" is read as 1E5, and ".2" starts the next
            // number.
            dot = true;
        } else if ((c == '+' || c == '-') && exp && !sign && (s.back() == 'E' || s.back() == 'e')) {
            sign = true;
        } else {
            break;
        }
        s += c;
        GetChar();
    }
    ValueText = s;
    if (s.find('.') == std::string::npos && s.find_first_of("Ee") == std::string::npos) {
        Sy = syInteger;
        const long long v = std::strtoll(s.c_str(), nullptr, 10);
        // strtoll stops at its own limit, and the value is then capped to int: 3000000000 gives
        // IntValue 2147483647. ValueText keeps the digits as written, so use it where the exact
        // number matters.
        IntValue = v > INT32_MAX ? INT32_MAX : static_cast<int>(v);  // digits only: never negative
        FloatValue = IntValue;
    } else {
        Sy = syFloat;
        IntValue = 0;
        FloatValue = std::strtod(s.c_str(), nullptr);
    }
}

// Serves single quotes, double quotes and backticks alike; QuoteChar tells the caller which one it
// was. ValueText gets the content without the quotes, and a doubled quote counts as one: 'it''s'
// gives it's.
void TCustomParser::GetStr() {
    QuoteChar = CurChar;
    ValueText.clear();
    GetChar();
    while (CurChar) {
        if (CurChar == QuoteChar) {
            GetChar();
            if (CurChar == QuoteChar) {
                ValueText += QuoteChar;
                GetChar();
                continue;
            }
            break;
        }
        // Only engines with BackslashEscapes treat the backslash specially; elsewhere it is an
        // ordinary character. An escape not listed below stands for the character itself, so \'
        // adds a quote without ending the string.
        if (CurChar == '\\' && EngineDescriptor(DatabaseType).BackslashEscapes) {
            GetChar();
            switch (CurChar) {
                case 'r': ValueText += '\r'; break;
                case 'n': ValueText += '\n'; break;
                case 't': ValueText += '\t'; break;
                case 'b': ValueText += '\b'; break;
                case 'z': ValueText += char(26); break;
                case '0': ValueText += char(0); break;
                case 0: return;
                default: ValueText += CurChar;
            }
            GetChar();
            continue;
        }
        ValueText += CurChar;
        GetChar();
    }
    Sy = syString;
}

// Reads characters, not symbols, starting at CurChar. From an opening parenthesis it runs to the
// matching one, as in "(a+(b))"; from another character it takes just that one. Sy is not updated,
// so the caller needs a GetSy afterwards.
std::string TCustomParser::GetExpr() {
    while (CurChar == ' ' || CurChar == '\t' || CurChar == '\r' || CurChar == '\n') GetChar();
    std::string r;
    int depth = 0;
    do {
        if (!CurChar) break;
        if (CurChar == '(') ++depth;
        else if (CurChar == ')') --depth;
        r += CurChar;
        GetChar();
    } while (depth > 0);
    if (DebugLog & dlExpr) DoDbgMsg("Expression: " + r);
    return r;
}

void TCustomParser::SkipLine() {
    while (CurChar && CurChar != '\n') GetChar();
}

bool TCustomParser::SkipText() {
    bool skipped = false;
    while (CurChar == ' ' || CurChar == '\t' || CurChar == '\r' || CurChar == '\n') {
        GetChar();
        skipped = true;
    }
    return skipped;
}

// Ident is cleared for each new symbol, so that a name from an earlier one cannot be taken for
// part of this one.
void TCustomParser::DoBeforeGetSy() {
    Ident.clear();
    SkipText();
}

int TCustomParser::FindResWord(const std::string& upperWord) const { return ResWords.Find(upperWord); }

void TCustomParser::DoGetSy() {
    char c = CurChar;
    if (IsLetter(c)) {
        GetIdent();
        std::string up = UpperCase(Ident);
        int sy = FindResWord(up);
        // A reserved word leaves Ident in its source spelling, while a plain identifier gets it in
        // upper case. The comparison also covers the -1 of an unknown word.
        if (sy >= kBaseSymbolCount) {
            Sy = sy;
        } else {
            Sy = syIdent;
            Ident = up;
        }
        return;
    }
    // The look at the following character separates ".5", a number, from the point in "T.NAME".
    if (IsDigit(c) || (c == '.' && IsDigit(CurCh()))) {
        GetInt();
        return;
    }
    auto one = [&](int sy) {
        Sy = sy;
        GetChar();
    };
    switch (c) {
        case '.': one(syPoint); return;
        case '\'': case '"': case '`': GetStr(); return;
        case '(': one(syLParent); return;
        case ')': one(syRParent); return;
        case ',': one(syComma); return;
        case '-': one(syMinus); return;
        case '+': one(syPlus); return;
        case '*': one(syStar); return;
        case '/': one(sySlash); return;
        case ';': one(sySemicolon); return;
        case ':': one(syColon); return;
        case '@': one(syAt); return;
        case '[': one(syLBracket); return;
        case '\\': one(syBackslash); return;
        case ']': one(syRBracket); return;
        case '%': one(syPercent); return;
        case '&': one(syAmpersand); return;
        case '<':
            // One character is read ahead so that "<=" and "<>" become single symbols. In the
            // plain "<" case that character is already the start of the next symbol, so nothing
            // more is read.
            GetChar();
            if (CurChar == '=') one(syLessEqual);
            else if (CurChar == '>') one(syNotEqual);
            else Sy = syLess;
            return;
        case '>':
            GetChar();
            if (CurChar == '=') one(syGreaterEqual);
            else Sy = syGreater;
            return;
        case '=':
            GetChar();
            if (CurChar == '=') one(syEqualEqual);
            else Sy = syEqual;
            return;
        case '!':
            GetChar();
            // When no "=" follows, Sy keeps the syEOF that GetSy set beforehand, which makes its
            // loop go on to the next symbol.
            if (CurChar == '=') one(syNotEqual);
            else ErrMsg("Invalid char in source text: \"!\".");
            return;
        case '^':
            // '^=' and '~=' are Firebird's other spellings of "not equal"
            GetChar();
            if (CurChar == '=') one(syNotEqual);
            else ErrMsg("Invalid char in source text: \"^\".");
            return;
        case '~':
            GetChar();
            if (CurChar == '=') one(syNotEqual);
            else ErrMsg("Invalid char in source text: \"~\".");
            return;
        default:
            // The message comes before the character is passed, so the reported position is that
            // of the bad character. A word starting with "_" or "$" also ends up here, as those
            // two count only inside an identifier.
            ErrMsg(std::string("Invalid char in source text: \"") + c + "\".");
            GetChar();
    }
}

void TCustomParser::GetSy() {
    // Sets inGetSy_ for the duration of the call and restores the old value on every way out,
    // exceptions included.
    struct Flag {
        bool& f, old;
        explicit Flag(bool& v) : f(v), old(v) { f = true; }
        ~Flag() { f = old; }
    } flag(inGetSy_);
    // syEOF doubles as "no symbol made yet": if DoGetSy leaves it and characters remain, the loop
    // below tries again.
    Sy = syEOF;
    if (!CurChar) {
        SyStart = LengthTxt() + 1;
        SyWord = ResWordBySymbol(Sy);
        return;
    }
    // A character that makes no symbol is reported and passed over; the text
    // does not end there.
    for (;;) {
        // An override of SkipText may pass only one run of blanks and one comment per call, so it
        // is repeated until nothing was skipped.
        while (SkipText()) {}
        DoBeforeGetSy();
        SyStart = Position - 1;
        if (!CurChar) {
            SyStart = LengthTxt() + 1;
            SyWord = ResWordBySymbol(Sy);
            return;
        }
        int before = Position;
        DoGetSy();
        DoAfterGetSy();
        // A DoGetSy that consumes nothing would deliver the same symbol forever; one character is
        // dropped to guarantee progress.
        if (Position == before && CurChar) {
            DoErrorMessage("Parser " + ClassName() + " deadlock.");
            GetChar();
        }
        if (Sy != syEOF || !CurChar) break;
    }
    SyWord = ResWordBySymbol(Sy);
    if (DebugLog & dlSymbol) {
        std::string l = "(" + std::to_string(PosY) + "," + std::to_string(GetPosX()) + ") " + SyWord + ": " +
                        std::to_string(Sy);
        if (Sy == syIdent) l += " =" + Ident;
        else if (Sy == syInteger) l += " =" + std::to_string(IntValue);
        else if (Sy == syString) l += " =" + QuotedStr(ValueText);
        DoDbgMsg(l);
    }
}

bool TCustomParser::IsIdent(const std::string& word) const { return Sy == syIdent && SameText(Ident, word); }

bool TCustomParser::TestIdent(const std::string& word) {
    if (IsIdent(word)) return true;
    ErrMsg("Must be: " + UpperCase(word));
    return false;
}

// Replaces Objs with the given collection, even when that is nullptr. Guarded turns a parse that
// was given up, or a standard exception, into a stored error, so the caller learns of it from
// MsgManager.
void TCustomParser::ParseScript(const TStrings& script, TCustomObjs* objs) {
    Objs = objs;
    AssignTxt(JoinLines(script));
    LineCount = static_cast<int>(script.size());
    DoProgressUpdate(0, LineCount);
    DoLogNextLine("Parse Script: " + ScriptFileName);
    Guarded([this] { ParseText(); });
    // From here on CopyTxt returns an empty string, so statement texts must be taken during the
    // parse.
    Text.clear();
}

void TCustomParser::ParseText() {
    GetSy();
    while (Sy != syEOF) GetSy();
}

// May read a symbol or throw TParseStuck through AdmitError, so Sy can differ after the call. The
// check for earlier errors has to precede AddScriptMsg, or not even the first one would reach
// DoErrorMessage. The position stored is that of the reader, usually just behind the current
// symbol.
void TCustomParser::ErrMsg(const std::string& text) {
    if (!AdmitError()) return;
    if (!MsgManager.GetIsErr()) DoErrorMessage(text + GetScriptInfo());
    MsgManager.AddScriptMsg(text, ScriptFileName, GetPosX(), PosY, mt_Err);
}

bool TCustomParser::AdmitError() {
    // A new StatementStart opens a new allowance of stored errors. Dialects that never move
    // StatementStart have one allowance for the whole script.
    if (StatementStart != errStatement_) {
        errStatement_ = StatementStart;
        errCount_ = 0;
    }
    // SyStart and Position together identify the place. The first report there is stored and the
    // next two are dropped; the fourth brings repeats_ to 3 and, outside GetSy, reads one symbol
    // on or gives up at the end of the text.
    if (SyStart == lastErrSy_ && Position == lastErrPos_) {
        // nothing was read since the last error: the same fault again
        if (++repeats_ >= 3 && !inGetSy_) {
            repeats_ = 0;
            if (!CurChar && Sy == syEOF) throw TParseStuck{};
            GetSy();
        }
        return false;
    }
    lastErrSy_ = SyStart;
    lastErrPos_ = Position;
    repeats_ = 0;
    // With the limit of 10, errors 1 to 10 are stored, the 11th is replaced by the notice below,
    // and later ones leave no trace.
    if (++errCount_ > kMaxStatementErrors) {
        if (errCount_ == kMaxStatementErrors + 1)
            MsgManager.AddScriptMsg("Too many errors in this statement; further ones are not listed.",
                                    ScriptFileName, GetPosX(), PosY, mt_Err);
        return false;
    }
    return true;
}

void TCustomParser::WrnMsg(const std::string& text) {
    MsgManager.AddScriptMsg(text, ScriptFileName, GetPosX(), PosY, mt_Wrn);
}

std::string TCustomParser::GetScriptInfo() const {
    return "\r\nScript: " + ScriptFileName + " Line:" + std::to_string(PosY) + " Pos:" + std::to_string(Column) + "\r\n";
}

void TCustomParser::LinkDepend(TDbObj* obj, TDbObj* dependOn, const std::string& fieldName) {
    // An object is never linked to itself, and missing partners are ignored, so callers can pass
    // lookup results unchecked.
    if (!Objs || !obj || !dependOn || obj == dependOn) return;
    // Only links without a field are checked for duplicates here, and an existing link to the same
    // object, with or without a field, is enough to skip the new one.
    if (fieldName.empty())
        for (const auto& l : obj->DependsOn)
            if (l->DependObj == dependOn) return;
    Objs->LinkDepend(obj, dependOn, fieldName, GetPosX(), PosY);
    // A view that uses a table column is also linked to the domains found for that table's
    // columns. This goes directly to Objs, so the duplicate check above does not apply.
    if (!fieldName.empty() && obj->KindCode == kcView)
        if (auto* t = dynamic_cast<TTblData*>(dependOn))
            if (TObjs* o = GetObjs())
                for (auto& f : t->Columns)
                    if (!f->DomainName.empty())
                        if (TDmnData* d = o->GetDomain(o->KeyOf(f->DomainSchema, f->DomainName)))
                            Objs->LinkDepend(obj, d, {}, GetPosX(), PosY);
}

void TCustomParser::LinkDepend(TDbObj* obj, const std::string& name, const TSymSet& kindsIn) {
    TObjs* o = GetObjs();
    if (!o || !obj || name.empty()) return;
    // Names starting with the engine's system prefix, compared without regard to case, get no
    // link. An empty prefix switches the test off.
    if (const std::string& system = EngineDescriptor(DatabaseType).SystemNamePrefix;
        !system.empty() && UpperCase(name).rfind(system, 0) == 0)
        return;
    TSymSet kinds = kindsIn;
    // Takes the object's own kind out of the search when the name is its own. Otherwise a
    // procedure T that refers to a function T would find itself first, and the link to the
    // function would be lost.
    auto self = [&](std::initializer_list<int> codes, int kind) {
        if (obj->KindCode == kind && obj->GetObjName() == name)
            for (int c : codes) kinds.erase(c);
    };
    self({0, 101}, kcTable);
    self({1, 103}, kcView);
    self({5}, kcProcedure);
    self({2}, kcTrigger);
    self({14, 107}, kcGenerator);
    self({10, 104}, kcIndex);
    self({7}, kcException);
    self({100}, kcDomain);
    self({15, 109}, kcFunction);
    auto has = [&](std::initializer_list<int> codes) {
        for (int c : codes)
            if (kinds.count(c)) return true;
        return false;
    };
    // The order of the lookups decides when several kinds share a name: a table wins over a view,
    // a view over a procedure, and so on down.
    TDbObj* found = nullptr;
    if (!found && has({0, 101})) found = o->GetTable(name);
    if (!found && has({1, 103})) found = o->GetView(name);
    if (!found && has({5})) found = o->GetProcedure(name);
    if (!found && has({2})) found = o->GetTrigger(name);
    if (!found && has({14, 107})) found = o->GetGenerator(name);
    if (!found && has({10, 104})) found = o->GetIndex(name);
    if (!found && has({7})) found = o->GetException(name);
    if (!found && has({100})) found = o->GetDomain(name);
    if (!found && has({15, 109})) found = o->GetFunction(name);
    // Rules and defaults are searched even after an earlier match and replace it, a default last.
    if (has({117}))
        if (TDbObj* r = o->Rules.Find(name)) found = r;
    if (has({118}))
        if (TDbObj* d = o->Defaults.Find(name)) found = d;
    if (found) LinkDepend(obj, found, "");
}

// ---------------------------------------------------------------- TCustomSQLParser

TCustomSQLParser::TCustomSQLParser(TCustomObjs* objs)
    : TCustomParser(objs), ConnectionOptions(std::make_unique<TConnectionOptions>()) {}

// Compares at CurChar, whose zero-based index is Position - 2, and consumes the terminator only on
// a full match. An empty terminator never matches; it would otherwise yield syTerm without reading
// anything.
bool TCustomSQLParser::CheckTermStr() {
    if (TermLen <= 0 || Position - 1 + TermLen - 1 > LengthTxt()) return false;
    if (Text.compare(static_cast<size_t>(Position - 2), static_cast<size_t>(TermLen), TermStr) != 0) return false;
    for (int i = 0; i < TermLen; ++i) GetChar();
    return true;
}

void TCustomSQLParser::DoGetSy() {
    // Must come before the base symbols. With the terminator ";" a semicolon arrives as syTerm;
    // after a change to "^" it arrives as sySemicolon and "^" ends the statement.
    if (CheckTermStr()) {
        Sy = syTerm;
        return;
    }
    if (CurChar == '|' && CurCh() == '|') {
        GetChar();
        GetChar();
        Sy = syConcat;
        return;
    }
    TCustomParser::DoGetSy();
}

bool TCustomSQLParser::SkipComment() {
    if (CurChar == '/' && CurCh() == '*') {
        GetChar();
        GetChar();
        std::string c;
        while (CurChar && !(CurChar == '*' && CurCh() == '/')) {
            c += CurChar;
            GetChar();
        }
        if (CurChar) {
            GetChar();
            GetChar();
        }
        Comment = c;
        if (DebugLog & dlComment) DoDbgMsg("Comment: " + c);
        return true;
    }
    return SkipLineComment();
}

bool TCustomSQLParser::SkipLineComment() {
    if (CurChar != '-' || CurCh() != '-') return false;
    std::string c;
    // The line break is left for SkipText. The two dashes are collected too, so the substr(2)
    // below always has something to cut.
    while (CurChar && CurChar != '\r' && CurChar != '\n') {
        c += CurChar;
        GetChar();
    }
    Comment = c.substr(2);
    if (DebugLog & dlComment) DoDbgMsg("Comment: " + Comment);
    return true;
}

bool TCustomSQLParser::SkipText() {
    // Both parts run before the results are combined; a direct "||" would skip the comment
    // whenever blanks came before it.
    bool a = TCustomParser::SkipText();
    bool b = SkipComment();
    return a || b;
}

int TCustomSQLParser::SkipStatement(const TSymSet& symbols) {
    while (Sy != syEOF && !symbols.count(Sy)) GetSy();
    return Sy;
}

std::string TCustomSQLParser::CopyTxtFrom(int start) const { return CopyTxt(start, SyStart - start); }

// Counts symbols rather than characters, so parentheses inside strings and comments do not matter.
// For "(a, (b)) x" the depth goes 1, 2, 1, 0 and the parser ends on x. If the text ends first,
// everything up to the end is returned.
std::string TCustomSQLParser::ParenText() {
    if (Sy != syLParent) {
        TestSy(syLParent);
        return {};
    }
    const int start = SyStart;
    int depth = 0;
    do {
        if (Sy == syLParent) ++depth;
        else if (Sy == syRParent) --depth;
        GetSy();
    } while (depth > 0 && Sy != syEOF);
    return Trim(CopyTxt(start, SyStart - start));
}

void TCustomSQLParser::ParseScript(const TStrings& script, TCustomObjs* objs) {
    TCustomParser::ParseScript(script, objs);
    // Also happens after a parse that ended early, because Guarded does not let the failure
    // through. The options then hold what was read up to that point.
    if (Objs) Objs->ConnectionOptions->Assign(*ConnectionOptions);
}

// With name T, a given schema S makes "S.T". Without one, the engine's default schema is used if
// asked for; if that is empty too, the bare name is the key.
std::string TCustomSQLParser::ObjKeyName(const std::string& name, const std::string& schema,
                                         bool useDefaultSchema) const {
    std::string s = schema;
    if (s.empty() && useDefaultSchema) s = EngineDescriptor(DatabaseType).DefaultSchema;
    return s.empty() ? name : s + "." + name;
}

// For "-5" it returns "-5" and sets IntValue to -5. The parser stays on the integer, so the caller
// reads on itself. If no integer follows, the error is reported and only the sign, possibly empty,
// comes back.
std::string TCustomSQLParser::GetIntConst() {
    std::string sign;
    if (Sy == syMinus || Sy == syPlus) {
        sign.push_back(Sy == syMinus ? '-' : '+');
        GetSy();
    }
    if (!TestSy(syInteger)) return sign;
    if (sign == "-") IntValue = -IntValue;
    std::string r = sign;
    r.append(ValueText);
    return r;
}

void TCustomSQLParser::Link_Depend() {
    TObjs* o = GetObjs();
    if (!o) return;
    o->SortGrants();
    for (const auto& e : o->Indices) {
        auto* idx = static_cast<TIdxData*>(e.obj.get());
        // A table that is not in the collection simply yields no link. The link without a field
        // comes first, then one per column.
        if (TTblData* t = o->GetTable(o->KeyOf(idx->GetSchema(), idx->TableName))) {
            LinkDepend(idx, t, "");
            for (const auto& c : idx->Fields) LinkDepend(idx, t, c);
        }
    }
    for (const auto& e : o->Constraints) {
        auto* c = static_cast<TCtrData*>(e.obj.get());
        if (TTblData* t = o->GetTable(o->KeyOf(c->GetSchema(), c->TblName))) {
            LinkDepend(c, t, "");
            for (const auto& f : c->Fields) LinkDepend(c, t, f);
        }
        if (!c->RefTblName.empty() && !ScriptWriter(o->GetDatabaseType()).ReferencesOtherDatabase(*c))
            if (TTblData* r = o->GetTable(o->KeyOf(c->RefSchema, c->RefTblName))) {
                LinkDepend(c, r, "");
                for (const auto& f : c->RefFields) LinkDepend(c, r, f);
            }
    }
    // a foreign key depends on the key of the referenced table it points at
    for (const auto& e : o->Constraints) {
        auto* fk = static_cast<TCtrData*>(e.obj.get());
        // References into another database are left out, since their key is not among these
        // constraints.
        if (fk->CtType != ctFKey || ScriptWriter(o->GetDatabaseType()).ReferencesOtherDatabase(*fk)) continue;
        for (const auto& k : o->Constraints) {
            auto* key = static_cast<TCtrData*>(k.obj.get());
            // Primary and unique keys qualify when table name and field list both equal those of
            // the reference; the first match is linked and ends the search.
            if ((key->CtType == ctPKey || key->CtType == ctUnique) && key->TblName == fk->RefTblName &&
                key->Fields == fk->RefFields) {
                LinkDepend(fk, key, "");
                break;
            }
        }
    }
}

// ---------------------------------------------------------------- helpers

int64_t TextToInt64(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

std::string TrimSQLText(const std::string& text) {
    TStrings lines = SplitLines(text);
    for (auto& l : lines) {
        // A line of nothing but blanks and tabs has no last character to keep and becomes empty,
        // though it stays as a line unless the final Trim removes it at either end.
        size_t e = l.find_last_not_of(" \t");
        l = e == std::string::npos ? std::string() : l.substr(0, e + 1);
    }
    return Trim(JoinLines(lines));
}

// One pair always remains: "(((a)))" becomes "((a))" and then "(a)", where the loop stops.
std::string DelDblParents(const std::string& text) {
    std::string s = text;
    while (s.size() >= 4 && s.compare(0, 2, "((") == 0 && s.compare(s.size() - 2, 2, "))") == 0)
        s = s.substr(1, s.size() - 2);
    return s;
}

}  // namespace qx::dbc
