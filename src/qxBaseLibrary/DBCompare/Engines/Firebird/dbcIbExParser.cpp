/*
 * Walks the text of procedures, triggers, functions, views, computed columns, index expressions
 * and check constraints, and records what each object depends on; nothing is evaluated and no
 * syntax tree is built. ParseObjTxt chooses the grammar by the object's kind, and the descent runs
 * from statements through queries to expressions, reading one symbol ahead with GetSy. Names met
 * on the way go to AddLinkDepend, which looks them up in the stack of query contexts, while
 * LinkTarget, LinkFunction and LinkOwnerColumn serve names whose owner is already known.
 * ParseSelect reads its select list and FROM twice, because columns come before the tables that
 * explain them. CurObj and LocalVars hold for one body at a time, and a method that pushes a
 * context must leave the stack as deep as it found it.
 */
#include "dbcIbExParser.h"

#include <algorithm>

namespace qx::dbc {

namespace {
// Passed to LinkDepend for the names in FROM and in MERGE ... USING, so both places accept the
// same kinds of object as a row source.
const TSymSet kSourceKinds = {0, 1, 5};

// The comparison is exact and the list is upper case, so a word in another case is not recognised.
// EXTRACT uses it to check its part, and ParseFuncArgs uses it to keep a word such as DAY from
// being looked up as a column.
bool IsUnitWord(const std::string& w) {
    static const std::set<std::string> units = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND",
                                                "MILLISECOND", "WEEK", "WEEKDAY", "YEARDAY"};
    return units.count(w) > 0;
}
}  // namespace

// VarField is a scratch field: ParseFieldType needs somewhere to put the type of a variable or a
// CAST, and the parser goes on to read only its domain name.
TIbExParser::TIbExParser(TCustomObjs* objs) : TIbParser(objs), VarField(std::make_unique<TFldData>(objs)) {}

TIbExParser::~TIbExParser() = default;

// ---------------------------------------------------------------- positions and contexts

void TIbExParser::SetSelectContext(TSelectContext& ctx) const {
    // Saves the whole state of the reader: its position, the current symbol and everything derived
    // from that symbol. A field added to the reader must be copied here and in GotoSelectContext
    // alike, or a rewind would pair an old position with a newer symbol.
    auto& p = ctx.Start;
    p.Position = Position;
    p.PosY = PosY;
    p.Column = Column;
    p.Sy = Sy;
    p.SyStart = SyStart;
    p.IntValue = IntValue;
    p.CurChar = CurChar;
    p.QuoteChar = QuoteChar;
    p.QuotedId = QuotedId;
    p.SyWord = SyWord;
    p.Ident = Ident;
    p.ValueText = ValueText;
}

// Puts the reader back where SetSelectContext took its copy, without reading a symbol, since the
// saved one becomes current again. Only the reader moves: sources, links and messages gathered in
// the meantime stay.
void TIbExParser::GotoSelectContext(const TSelectContext& ctx) {
    const auto& p = ctx.Start;
    Position = p.Position;
    PosY = p.PosY;
    Column = p.Column;
    Sy = p.Sy;
    SyStart = p.SyStart;
    IntValue = p.IntValue;
    CurChar = p.CurChar;
    QuoteChar = p.QuoteChar;
    QuotedId = p.QuotedId;
    SyWord = p.SyWord;
    Ident = p.Ident;
    ValueText = p.ValueText;
}

// Each context is allocated on its own, so the returned pointer stays valid when nested queries
// push more contexts and the vector moves its elements. It dies with the matching PopContext.
TSelectContext* TIbExParser::PushContext() {
    SelectContexts.push_back(std::make_unique<TSelectContext>());
    return SelectContexts.back().get();
}

void TIbExParser::PopContext() {
    if (!SelectContexts.empty()) SelectContexts.pop_back();
}

bool TIbExParser::IsLocalVar(const std::string& name) const {
    return std::find(LocalVars.begin(), LocalVars.end(), name) != LocalVars.end();
}

// Tries tables, then views, then procedures, and the first hit wins. An empty name gives null, and
// the callers rely on that: a derived table is stored as a source with an empty name and so links
// to nothing by itself.
TDbObj* TIbExParser::FindSource(const std::string& name) const {
    TObjs* o = GetObjs();
    if (!o || name.empty()) return nullptr;
    if (TDbObj* t = o->GetTable(name)) return t;
    if (TDbObj* v = o->GetView(name)) return v;
    return o->GetProcedure(name);
}

// ---------------------------------------------------------------- entry points

void TIbExParser::ParseObjBody(TDbObj* obj) {
    // Parses a body already stored in the object, as opposed to ParseBody, which cuts it out of
    // the running script. An empty body is accepted silently; a kind outside the list, such as a
    // constraint that is not a check, is reported.
    if (!obj) {
        ErrMsg("Expression / body parsing not implemented.");
        return;
    }
    std::string body = Trim(obj->Body);
    if (body.empty()) return;
    bool accepted = obj->KindCode == kcProcedure || obj->KindCode == kcTrigger || obj->KindCode == kcView ||
                    obj->KindCode == kcIndex || obj->KindCode == kcField || obj->KindCode == kcFunction ||
                    (dynamic_cast<TCtrData*>(obj) && static_cast<TCtrData*>(obj)->CtType == ctCheck);
    if (!accepted) {
        ErrMsg("Body parsing for DB-Obj: (" + obj->ClassName() + ") not implemented.");
        return;
    }
    // With "^" as terminator the semicolons inside the body arrive as ordinary statement ends. The
    // old terminator is not put back here, so a caller that still needs it must save it first, as
    // Link_Depend does.
    SetTermStr("^");
    AssignTxt(body);
    StatementStart = 1;
    Guarded([&] {
        GetSy();
        ParseObjTxt(obj);
    });
}

// Expects the first symbol of the body to be current already. CurObj is set for the duration
// because error prefixes and NEW./OLD. columns depend on it, and the previous value returns at the
// end. LocalVars is cleared before and after so that one body's variables never hide names in the
// next.
void TIbExParser::ParseObjTxt(TDbObj* obj) {
    LocalVars.clear();
    TDbObj* saved = CurObj;
    CurObj = obj;
    if (!obj) {
    } else if (obj->KindCode == kcTrigger || obj->KindCode == kcProcedure || obj->KindCode == kcFunction) {
        if (Kw("AS")) GetSy();
        ParseDeclarations(obj);
        ParseBlock(obj);
    } else if (obj->KindCode == kcView) {
        // The two query parsers start at different points: ParseSelect wants SELECT already read,
        // while ParseWithSelect steps over WITH itself.
        if (Kw("SELECT")) {
            GetSy();
            ParseSelect(obj);
        } else if (Kw("WITH")) {
            ParseWithSelect(obj);
        } else {
            TestSy(IBSymbolByResWord("SELECT", st_InterBase_75));
        }
    } else {
        std::string table;
        if (auto* f = dynamic_cast<TFldData*>(obj)) table = f->TableName;
        else if (auto* i = dynamic_cast<TIdxData*>(obj)) table = i->TableName;
        else if (auto* c = dynamic_cast<TCtrData*>(obj)) table = c->TblName;
        // A computed column, an index expression or a check has no FROM, so its own table is
        // entered as the only source and the context starts out resolved. For a column of table T
        // computed as (PRICE * QTY), the name PRICE is then found among T's columns and linked as
        // T.PRICE.
        TSelectContext* ctx = PushContext();
        ctx->Sources.push_back(table);
        ctx->Aliases.push_back("");
        ctx->Resolved = true;
        if (TestAndGetSy(syLParent)) {
            ParseExpression(obj);
            TestAndGetSy(syRParent);
        }
        PopContext();
    }
    CurObj = saved;
    LocalVars.clear();
}

// Parses a body in the middle of a script and stores its source text in the object. With a
// negative startPos the text begins just before the reading position and the first symbol is still
// to be read; otherwise the caller has already read it and gives the start.
void TIbExParser::ParseBody(TDbObj* obj, int startPos) {
    int start = startPos >= 0 ? startPos : Position - 1;
    std::string oldTerm = TermStr;
    bool switched = TermStr == ";";
    if (switched) SetTermStr("^");
    if (startPos < 0) GetSy();
    if (obj && obj->KindCode == kcField && Sy != syLParent) TestSy(syLParent);
    ParseObjTxt(obj);
    if (switched) {
        SetTermStr(oldTerm);
        // The symbol after the body was read while "^" was the terminator, so a closing ";" came
        // in as sySemicolon. It is turned into syTerm here because the restored terminator applies
        // only to symbols read from now on.
        if (Sy == sySemicolon) Sy = syTerm;
    }
    // SyStart is where the first symbol after the body begins, so the copy stops short of it. With
    // start 10 and SyStart 42 the body is the 32 characters from 10 to 41, trimmed.
    if (obj) obj->SetBody(Trim(CopyTxt(start, SyStart - start)));
}

std::string TIbExParser::GetDefaultValue(TFldData* field) {
    // Only a parenthesised default is handled here; everything else goes to the base parser. The
    // expression is parsed for its links, but the result is the source text with both parentheses:
    // for (1 + 2) NOT NULL it is "(1 + 2)", because SyStart already points at NOT when the text is
    // copied.
    if (Sy != syLParent) return TIbParser::GetDefaultValue(field);
    int start = SyStart;
    GetSy();
    ParseExpression(field);
    TestSy(syRParent);
    GetSy();
    return Trim(CopyTxt(start, SyStart - start));
}

// For objects read from a script, the computed columns and check constraints are parsed here, when
// their tables can be looked up in the object lists. The bodies are collected first, so no list is
// being walked while ParseObjBody runs. The terminator is saved around the loop because
// ParseObjBody changes it, and the base class does its own linking last.
void TIbExParser::Link_Depend() {
    if (TObjs* o = GetObjs(); o && o->ExtractFrom == efScript) {
        std::vector<TDbObj*> bodies;
        for (const auto& e : o->Tables)
            for (auto& f : static_cast<TTblData*>(e.obj.get())->Columns)
                if (f->Computed()) bodies.push_back(f.get());
        for (const auto& e : o->Constraints)
            if (static_cast<TCtrData*>(e.obj.get())->CtType == ctCheck) bodies.push_back(e.obj.get());
        const std::string term = TermStr;
        for (TDbObj* b : bodies) ParseObjBody(b);
        SetTermStr(term);
    }
    TIbParser::Link_Depend();
}

std::string TIbExParser::ErrPrefix() const {
    if (!CurObj) return {};
    const std::string& n = CurObj->GetObjName();
    switch (CurObj->KindCode) {
        case kcProcedure: return "Procedure " + n + ": ";
        case kcTrigger: return "Trigger " + n + ": ";
        case kcView: return "View " + n + ": ";
        case kcIndex: return "Index " + n + ": ";
        case kcFunction: return "Function " + n + ": ";
        case kcField: {
            auto* f = static_cast<TFldData*>(CurObj);
            return "Field " + f->TableName + "/" + n + ": ";
        }
        default:
            if (dynamic_cast<TCtrData*>(CurObj)) return "Check-constraint " + n + ": ";
            return n + ": ";
    }
}

// Without a current object the base class reports the error. Otherwise the text gets the object's
// prefix and is filed under the script position if a script file is known, or under the object if
// not. DoErrorMessage is called only while no error has been flagged, but the message is added to
// the list either way.
void TIbExParser::ErrMsg(const std::string& text) {
    if (!CurObj) {
        TIbParser::ErrMsg(text);
        return;
    }
    if (!AdmitError()) return;
    std::string t = ErrPrefix() + text;
    if (!MsgManager.GetIsErr()) DoErrorMessage(t + GetScriptInfo());
    if (!ScriptFileName.empty()) MsgManager.AddScriptMsg(t, ScriptFileName, GetPosX(), PosY, mt_Err);
    else MsgManager.AddObjMsg(t, CurObj, GetPosX(), PosY, mt_Err);
}

// ---------------------------------------------------------------- links

void TIbExParser::LinkTarget(TDbObj* obj, const std::string& table, const std::string& column) {
    // Links to a table or view, or to one of its columns. System names starting with RDB$ are left
    // out whatever their case, tables are tried before views, and an unknown table or column is
    // passed over without a message. An empty column links the object as a whole.
    TObjs* o = GetObjs();
    if (!o || !obj || UpperCase(table).rfind("RDB$", 0) == 0) return;
    TDbObj* t = o->GetTable(table);
    if (!t) t = o->GetView(table);
    if (!t) return;
    if (column.empty()) LinkDepend(obj, t, "");
    else if ((dynamic_cast<TTblData*>(t) && FindField(static_cast<TTblData*>(t)->Columns, column)) ||
             (dynamic_cast<TViwData*>(t) && FindField(static_cast<TViwData*>(t)->Columns, column)))
        LinkDepend(obj, t, column);
}

// A call of an external function or of a stored function.
void TIbExParser::LinkFunction(TDbObj* obj, const std::string& name) {
    TObjs* o = GetObjs();
    if (!o || UpperCase(name).rfind("RDB$", 0) == 0) return;
    // External functions are tried before stored ones. The test p != obj keeps a recursive
    // function from depending on itself, and a name found in neither list, such as a built-in
    // function, is simply not linked.
    if (TUdfData* f = o->GetFunction(name)) LinkDepend(obj, f, "");
    else if (TPrcData* p = o->GetProcedure(name); p && p->IsFunction && p != obj) LinkDepend(obj, p, "");
}

// Words that end or join clauses never start a value.
bool TIbExParser::IsClauseWord() const {
    static const char* const words[] = {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTO", "JOIN",
                                        "ON", "AS", "THEN", "ELSE", "END", "DO", "WHEN", "AND", "OR", "BY",
                                        "PLAN", "BEGIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "IS", "IN",
                                        "BETWEEN", "LIKE", "ESCAPE", "RETURNING_VALUES", "VALUES", "SET"};
    // A symbol the reader classed as a plain identifier can always start a value; only words it
    // returned as something else are compared with the list. ParseExprFactor uses this to stop at
    // FROM or THEN instead of taking it for a column.
    if (Sy == syIdent) return false;
    for (const char* w : words)
        if (Kw(w)) return true;
    return false;
}

// NEW and OLD name no table, so the owner comes from the object being parsed: the trigger's table
// or the table of a check constraint. In any other body they are an error.
void TIbExParser::LinkOwnerColumn(TDbObj* obj, const std::string& column) {
    if (auto* trg = dynamic_cast<TTrgData*>(CurObj)) {
        LinkTarget(obj, trg->OwnName, column);
    } else if (auto* c = dynamic_cast<TCtrData*>(CurObj); c && c->CtType == ctCheck) {
        LinkTarget(obj, c->TblName, column);
    } else {
        ErrMsg("NEW./OLD. context variable is not into trigger body.");
    }
}

// Finds the owner of a column name through the open contexts. The qualifier may be empty and the
// column may be "*". Names that match nothing are dropped silently, since a variable or parameter
// written without a colon looks just like a column.
void TIbExParser::AddLinkDepend(TDbObj* obj, const std::string& qualifier, const std::string& column) {
    if (!obj) return;
    TSelectContext* inner = SelectContexts.empty() ? nullptr : SelectContexts.back().get();
    // Outside a query, or in a query without sources, a bare name cannot be a column. It is
    // offered to LinkDepend by name unless it is a declared variable; qualified names and "*" are
    // ignored.
    if (!inner || (inner->Resolved && inner->Sources.empty())) {
        if (qualifier.empty() && column != "*" && !IsLocalVar(column)) LinkDepend(obj, column, {14, 107});
        return;
    }
    // The first pass of ParseSelect ends here: its sources are not complete yet, so linking now
    // could pick the wrong owner. The second pass brings the same names back.
    if (!inner->Resolved) return;
    auto linkSource = [&](const std::string& src, const std::string& col) {
        TDbObj* s = FindSource(src);
        if (!s) return;
        if (col.empty()) LinkDepend(obj, s, "");
        else LinkTarget(obj, src, col), (void)0;
        // LinkTarget knows only tables and views, so a column taken from a selectable procedure
        // becomes a dependency on the procedure as a whole.
        if (!col.empty() && s->KindCode == kcProcedure) LinkDepend(obj, s, "");
    };
    if (!qualifier.empty()) {
        // The search goes from the innermost query outwards, so a correlated subquery can reach
        // the outer tables and an inner alias hides an outer one. Within a context aliases come
        // before source names. A match ends the search even if it links nothing: the alias of a
        // derived table has an empty source, and an outer table of the same name must not be used
        // in its place.
        for (auto it = SelectContexts.rbegin(); it != SelectContexts.rend(); ++it) {
            const TSelectContext& c = **it;
            for (size_t i = 0; i < c.Aliases.size(); ++i)
                if (c.Aliases[i] == qualifier) {
                    linkSource(c.Sources[i], column == "*" ? "" : column);
                    return;
                }
            for (size_t i = 0; i < c.Sources.size(); ++i)
                if (c.Sources[i] == qualifier) {
                    linkSource(c.Sources[i], column == "*" ? "" : column);
                    return;
                }
        }
        return;
    }
    // A bare "*" covers only the query it stands in, so each source of the innermost context is
    // linked as a whole and outer contexts are left alone.
    if (column == "*") {
        for (const auto& s : inner->Sources) linkSource(s, "");
        return;
    }
    TObjs* o = GetObjs();
    if (!o) return;
    // An unqualified column goes to the first source that has it, innermost query first. In SELECT
    // ID FROM T WHERE EXISTS (SELECT 1 FROM U WHERE CODE = 1), CODE is looked up in U and only
    // then in T.
    for (auto it = SelectContexts.rbegin(); it != SelectContexts.rend(); ++it) {
        for (const auto& src : (*it)->Sources) {
            if (TTblData* t = o->GetTable(src); t && FindField(t->Columns, column)) {
                LinkDepend(obj, t, column);
                return;
            }
            if (TViwData* v = o->GetView(src); v && FindField(v->Columns, column)) {
                LinkDepend(obj, v, column);
                return;
            }
            if (TPrcData* p = o->GetProcedure(src); p && FindField(p->InParams, column)) {
                LinkDepend(obj, p, "");
                return;
            }
        }
    }
}

// ---------------------------------------------------------------- procedural statements

void TIbExParser::ParseDeclarations(TDbObj* obj) {
    // Reads the declarations ahead of BEGIN, with VARIABLE optional. Every declared name, cursors
    // included, enters LocalVars so that AddLinkDepend does not later take it for a database
    // object. A cursor's query is parsed for its links, while a variable's type only has to be
    // read past.
    while (Kw("DECLARE")) {
        GetSy();
        if (Kw("VARIABLE")) GetSy();
        std::string name = GetName();
        LocalVars.push_back(name);
        if (Kw("CURSOR")) {
            GetSy();
            if (Kw("FOR")) GetSy();
            if (TestAndGetSy(syLParent)) {
                if (Kw("SELECT")) GetSy();
                ParseSelect(obj);
                TestAndGetSy(syRParent);
            }
        } else {
            VarField = std::make_unique<TFldData>(Objs);
            ParseFieldType(VarField.get(), false);
        }
        if (TestSy(sySemicolon)) GetSy();
    }
}

// Reads BEGIN ... END and steps past END, but leaves a following semicolon to the caller. A nested
// block drops it in StatementCompound; for the outermost block it may be the script's terminator,
// which ParseBody handles.
void TIbExParser::ParseBlock(TDbObj* obj) {
    if (!Kw("BEGIN")) {
        TestSy(IBSymbolByResWord("BEGIN", st_InterBase_75));
        return;
    }
    GetSy();
    while (!Kw("END") && Sy != syEOF && Sy != syTerm) {
        int before = SyStart;
        StatementCompound(obj);
        // A statement that consumed nothing would keep the loop here for good, so one symbol is
        // skipped. END is exempt: it has to remain visible for the loop to stop and the block to
        // close.
        if (SyStart == before && !Kw("END")) GetSy();  // never stall on a bad symbol
    }
    if (Kw("END")) GetSy();
    else TestSy(IBSymbolByResWord("END", st_InterBase_75));
}

void TIbExParser::EndStatement() {
    if (TestSy(sySemicolon)) GetSy();
}

// Parses one statement together with its closing semicolon. Statements that contain another one
// (IF, WHILE, FOR, WHEN, IN AUTONOMOUS TRANSACTION) do not ask for a semicolon of their own,
// because the inner statement has already taken it. Some words are tested with both Kw and IsIdent
// so that they are accepted whichever way the reader classes them.
void TIbExParser::StatementCompound(TDbObj* obj) {
    if (Sy == sySemicolon) {  // empty statement
        GetSy();
        return;
    }
    if (Kw("BEGIN")) {
        ParseBlock(obj);
        if (Sy == sySemicolon) GetSy();
        return;
    }
    if (IsIdent("BREAK") || IsIdent("LEAVE") || IsIdent("CONTINUE")) {
        GetSy();
        if (Sy == syIdent) GetSy();
        EndStatement();
        return;
    }
    if (Kw("EXIT") || Kw("SUSPEND")) {
        GetSy();
        EndStatement();
        return;
    }
    if (IsIdent("RETURN")) {
        GetSy();
        if (Sy != sySemicolon) ParseExpression(obj);
        EndStatement();
        return;
    }
    if (Kw("IF")) {
        GetSy();
        if (TestAndGetSy(syLParent)) {
            ParseExpression(obj);
            TestAndGetSy(syRParent);
        }
        if (Kw("THEN")) GetSy();
        else TestSy(IBSymbolByResWord("THEN", st_InterBase_75));
        StatementCompound(obj);
        // The inner statement has consumed its semicolon, so in IF (A = 1) THEN B = 1; ELSE B = 2;
        // the word ELSE is now current. Recursion gives an ELSE to the nearest open IF.
        if (Kw("ELSE")) {
            GetSy();
            StatementCompound(obj);
        }
        return;
    }
    if (Kw("WHILE")) {
        GetSy();
        if (TestAndGetSy(syLParent)) {
            ParseExpression(obj);
            TestAndGetSy(syRParent);
        }
        if (Kw("DO")) GetSy();
        else TestSy(IBSymbolByResWord("DO", st_InterBase_75));
        StatementCompound(obj);
        return;
    }
    if (Kw("FOR")) {
        GetSy();
        if (Kw("SELECT")) {
            GetSy();
            ParseSelect(obj);
            if (Kw("INTO")) {
                GetSy();
                ParseIntoList(obj);
            }
        } else if (Kw("EXECUTE")) {
            GetSy();
            if (IsIdent("STATEMENT")) GetSy();
            // Only the statement text is parsed as an expression. The options after it are skipped
            // up to INTO or DO, so names in them create no links.
            ParseExpression(obj);
            while (!Kw("INTO") && !Kw("DO") && Sy != sySemicolon && Sy != syEOF && Sy != syTerm) GetSy();
            if (Kw("INTO")) {
                GetSy();
                ParseIntoList(obj);
            }
        } else if (Kw("WITH")) {
            // WITH must remain the current symbol here: the WITH branch below reads the query and
            // its INTO list, then comes back to DO.
            StatementCompound(obj);
        } else {
            ErrMsg("Must be: FOR SELECT / FOR EXECUTE STATEMENT");
        }
        if (Kw("AS")) {  // AS CURSOR name
            GetSy();
            if (Kw("CURSOR")) GetSy();
            // The cursor name joins the local variables, so a later bare use of it is not offered
            // as a database object.
            LocalVars.push_back(GetName());
        }
        if (Kw("DO")) GetSy();
        else TestSy(IBSymbolByResWord("DO", st_InterBase_75));
        StatementCompound(obj);
        return;
    }
    if (Kw("WHEN")) {
        GetSy();
        // One handler may list several conditions separated by commas. A code takes two symbols
        // after the keyword if it is negative: SQLCODE -803 is read as the keyword, a minus and a
        // number.
        for (;;) {
            if (Kw("ANY")) {
                GetSy();
            } else if (Kw("EXCEPTION")) {
                GetSy();
                LinkDepend(obj, GetName(), {7});
            } else if (Kw("GDSCODE") || Kw("SQLCODE") || IsIdent("SQLSTATE")) {
                GetSy();
                if (Sy == syMinus) GetSy();
                GetSy();
            } else {
                ErrMsg("Must be: ANY / EXCEPTION / GDSCODE / SQLCODE");
                break;
            }
            if (Sy == syComma) GetSy();
            else break;
        }
        if (Kw("DO")) GetSy();
        else TestSy(IBSymbolByResWord("DO", st_InterBase_75));
        StatementCompound(obj);
        return;
    }
    if (Kw("EXCEPTION")) {
        GetSy();
        // EXCEPTION followed directly by a semicolon raises the current exception again and names
        // nothing to link. Otherwise the name may be followed by USING with a list of values or by
        // an expression for the message.
        if (Sy != sySemicolon) {
            LinkDepend(obj, GetName(), {7});
            if (Kw("USING") || IsIdent("USING")) {
                GetSy();
                if (TestAndGetSy(syLParent)) {
                    ParseExprList(obj);
                    TestAndGetSy(syRParent);
                }
            } else if (Sy != sySemicolon) {
                ParseExpression(obj);
            }
        }
        EndStatement();
        return;
    }
    if (Kw("EXECUTE")) {
        GetSy();
        if (Kw("PROCEDURE")) {
            GetSy();
            LinkDepend(obj, GetName(), {5});
            // Arguments may come with or without parentheses. The bare form has to stop before
            // RETURNING_VALUES, which would otherwise be read as the first argument of a call that
            // has none.
            if (Sy == syLParent) {
                GetSy();
                if (Sy != syRParent) ParseExprList(obj);
                TestAndGetSy(syRParent);
            } else if (Sy != sySemicolon && !Kw("RETURNING_VALUES")) {
                ParseExprList(obj);
            }
            if (Kw("RETURNING_VALUES")) {
                GetSy();
                bool par = Sy == syLParent;
                if (par) GetSy();
                ParseIntoList(obj);
                if (par) TestAndGetSy(syRParent);
            }
        } else if (IsIdent("STATEMENT")) {
            GetSy();
            ParseExpression(obj);
            // WITH AUTONOMOUS TRANSACTION, AS USER ..., ON EXTERNAL ... options
            while (Sy != sySemicolon && !Kw("INTO") && Sy != syEOF && Sy != syTerm) GetSy();
            if (Kw("INTO")) {
                GetSy();
                ParseIntoList(obj);
            }
        } else {
            ErrMsg("Must be: PROCEDURE / STATEMENT.");
        }
        EndStatement();
        return;
    }
    if (Kw("INSERT")) {
        GetSy();
        ParseInsert(obj);
        EndStatement();
        return;
    }
    if (Kw("UPDATE")) {
        GetSy();
        // UPDATE OR INSERT has the shape of an INSERT, with a column list, VALUES and MATCHING, so
        // ParseInsert reads it; ParseUpdate gets the plain form.
        if (Kw("OR")) {
            GetSy();
            if (Kw("INSERT")) GetSy();
            ParseInsert(obj);
        } else {
            ParseUpdate(obj);
        }
        EndStatement();
        return;
    }
    if (Kw("DELETE")) {
        GetSy();
        ParseDelete(obj);
        EndStatement();
        return;
    }
    if (Kw("MERGE")) {
        GetSy();
        ParseMerge(obj);
        EndStatement();
        return;
    }
    if (Kw("SELECT")) {
        GetSy();
        ParseSelect(obj);
        if (Kw("INTO")) {
            GetSy();
            ParseIntoList(obj);
        }
        EndStatement();
        return;
    }
    if (Kw("WITH")) {
        ParseWithSelect(obj);
        if (Kw("INTO")) {
            GetSy();
            ParseIntoList(obj);
        }
        // The semicolon is optional in this branch because FOR WITH ... DO also comes through
        // here, and there the next symbol is DO.
        if (Sy == sySemicolon) GetSy();
        return;
    }
    if (Kw("SET")) {
        GetSy();
        if (Kw("GENERATOR")) {
            GetSy();
            LinkDepend(obj, GetName(), {14});
            if (Kw("TO")) GetSy();
            ParseExpression(obj);
        } else if (Kw("STATISTICS")) {
            GetSy();
            if (Kw("INDEX")) GetSy();
            LinkDepend(obj, GetName(), {10});
        } else {
            ErrMsg("Unknown SET-statement");
            while (Sy != sySemicolon && Sy != syEOF && Sy != syTerm) GetSy();
        }
        EndStatement();
        return;
    }
    if (Kw("ALTER")) {
        GetSy();
        if (IsIdent("SEQUENCE")) {
            GetSy();
            LinkDepend(obj, GetName(), {14});
            if (IsIdent("RESTART")) GetSy();
            if (Kw("WITH")) {
                GetSy();
                ParseExpression(obj);
            }
        } else {
            ErrMsg("Unknown ALTER-statement");
        }
        EndStatement();
        return;
    }
    if (Kw("POST_EVENT")) {
        while (Sy != sySemicolon && Sy != syEOF && Sy != syTerm) GetSy();
        EndStatement();
        return;
    }
    if (Kw("OPEN") || Kw("CLOSE") || IsIdent("OPEN") || IsIdent("CLOSE")) {
        GetSy();
        GetName();
        EndStatement();
        return;
    }
    if (Kw("FETCH") || IsIdent("FETCH")) {
        GetSy();
        GetName();
        if (Kw("INTO")) {
            GetSy();
            ParseIntoList(obj);
        }
        EndStatement();
        return;
    }
    if (Kw("IN")) {  // IN AUTONOMOUS TRANSACTION DO statement
        GetSy();
        if (IsIdent("AUTONOMOUS")) GetSy();
        if (IsIdent("TRANSACTION")) GetSy();
        if (Kw("DO")) GetSy();
        StatementCompound(obj);
        return;
    }
    if (IsName()) {
        // The name is taken before GetSy overwrites it, since only the next symbol tells what the
        // statement is: "(" means a call, while ":", "." and "=" are left to ParseAssignment.
        std::string name = Sy == syIdent ? Ident : SyWord;
        GetSy();
        if (Sy == syLParent) {  // a function called as a statement
            LinkFunction(obj, name);
            ParseFuncArgs(obj, false);
            EndStatement();
            return;
        }
        ParseAssignment(obj, name);
        return;
    }
    ErrMsg("Invalid statement (" + SyWord + ")");
    GetSy();
}

// Entered with the name already read and the symbol after it current. A colon marks a label, and
// the loop it belongs to is then read as the next statement. NEW.COL = 1 links COL to the
// trigger's table, while a plain target outside any query is a variable and is not linked.
void TIbExParser::ParseAssignment(TDbObj* obj, const std::string& name) {
    if (Sy == syColon) {  // a label
        GetSy();
        return;
    }
    if (Sy == syPoint) {
        GetSy();
        std::string col = GetName();
        if (name == "NEW" || name == "OLD") LinkOwnerColumn(obj, col);
        else AddLinkDepend(obj, name, col);
    } else if (!SelectContexts.empty()) {
        AddLinkDepend(obj, "", name);
    }
    if (Sy == syEqual) {
        GetSy();
        ParseExpression(obj);
    } else {
        ErrMsg("Invalid statement (? assignment)");
    }
    EndStatement();
}

// ---------------------------------------------------------------- DML

void TIbExParser::ParseInsert(TDbObj* obj) {
    // Also serves UPDATE OR INSERT and starts after the leading keywords. The target table and
    // each listed column are linked directly, because the table is known by name and needs no
    // search through the contexts.
    if (Kw("INTO")) GetSy();
    std::string table = GetName();
    LinkTarget(obj, table);
    TSelectContext* ctx = PushContext();
    ctx->Sources.push_back(table);
    ctx->Aliases.push_back("");
    ctx->Resolved = true;
    if (Kw("AS")) GetSy();
    if (Sy == syIdent && !Kw("VALUES") && !Kw("SELECT")) {
        ctx->Aliases.back() = Ident;
        GetSy();
    }
    if (Sy == syLParent) {
        for (const auto& c : ParseColumnList()) LinkTarget(obj, table, c);
    }
    // The target's context is closed before the values are read, so a name in VALUES or in the
    // SELECT is not matched against the columns of the table being filled.
    PopContext();
    if (Kw("VALUES")) {
        GetSy();
        if (TestAndGetSy(syLParent)) {
            ParseExprList(obj);
            TestAndGetSy(syRParent);
        }
    } else if (Kw("SELECT")) {
        GetSy();
        ParseSelect(obj);
    } else if (Kw("DEFAULT")) {
        GetSy();
        GetSy();  // VALUES
    }
    if (IsIdent("MATCHING")) {
        GetSy();
        ParseColumnList();
    }
    if (IsIdent("RETURNING")) {
        GetSy();
        ParseExprList(obj);
        if (Kw("INTO")) {
            GetSy();
            ParseIntoList(obj);
        }
    }
}

// Reads from the table name on and leaves its context open for ParseDmlTail to close. In UPDATE T
// X SET X.A = B + 1 the assigned column is linked as T.A whatever its qualifier, and B is looked
// up through the context and linked as T.B if T has such a column.
void TIbExParser::ParseUpdate(TDbObj* obj) {
    std::string table = GetName();
    LinkTarget(obj, table);
    TSelectContext* ctx = PushContext();
    ctx->Sources.push_back(table);
    ctx->Aliases.push_back("");
    ctx->Resolved = true;
    if (Kw("AS")) GetSy();
    if (Sy == syIdent && !Kw("SET")) {
        ctx->Aliases.back() = Ident;
        GetSy();
    }
    if (Kw("SET")) GetSy();
    else TestSy(IBSymbolByResWord("SET", st_InterBase_75));
    for (;;) {
        std::string col = GetName();
        if (Sy == syPoint) {
            GetSy();
            col = GetName();
        }
        LinkTarget(obj, table, col);
        if (TestAndGetSy(syEqual)) ParseExpression(obj);
        if (Sy == syComma) GetSy();
        else break;
    }
    ParseDmlTail(obj);
}

// ORDER BY and ROWS [TO] of a query, an UPDATE or a DELETE.
void TIbExParser::ParseOrderAndRows(TDbObj* obj) {
    if (Kw("ORDER")) {
        GetSy();
        if (Kw("BY")) GetSy();
        ParseOrderList(obj);
    }
    if (Kw("ROWS") || IsIdent("ROWS")) {
        GetSy();
        ParseExpression(obj);
        if (Kw("TO")) {
            GetSy();
            ParseExpression(obj);
        }
    }
}

// WHERE [CURRENT OF], PLAN, ORDER BY, ROWS and RETURNING of UPDATE and DELETE;
// closes the statement's context.
void TIbExParser::ParseDmlTail(TDbObj* obj) {
    if (Kw("WHERE")) {
        GetSy();
        // WHERE CURRENT OF names a cursor, not a column, so the name is read past without a link.
        if (Kw("CURRENT")) {
            GetSy();
            if (Kw("OF")) GetSy();
            GetName();
        } else {
            ParseExpression(obj);
        }
    }
    if (Kw("PLAN")) ParseSelectPlan(obj);
    ParseOrderAndRows(obj);
    if (IsIdent("RETURNING")) {
        GetSy();
        ParseExprList(obj);
        if (Kw("INTO")) {
            GetSy();
            ParseIntoList(obj);
        }
    }
    PopContext();
}

void TIbExParser::ParseDelete(TDbObj* obj) {
    if (Kw("FROM")) GetSy();
    std::string table = GetName();
    LinkTarget(obj, table);
    TSelectContext* ctx = PushContext();
    ctx->Sources.push_back(table);
    ctx->Aliases.push_back("");
    ctx->Resolved = true;
    if (Kw("AS")) GetSy();
    if (Sy == syIdent) {
        ctx->Aliases.back() = Ident;
        GetSy();
    }
    ParseDmlTail(obj);
}

// Target and source share one context, in that order. MERGE INTO T A USING S B gives the sources
// T, S and the aliases A, B, so B.ID in the ON condition is found as S.ID. Sources and Aliases
// must grow together, because AddLinkDepend pairs them by index.
void TIbExParser::ParseMerge(TDbObj* obj) {
    if (Kw("INTO")) GetSy();
    std::string table = GetName();
    LinkTarget(obj, table);
    TSelectContext* ctx = PushContext();
    ctx->Sources.push_back(table);
    ctx->Aliases.push_back("");
    ctx->Resolved = true;
    if (Kw("AS")) GetSy();
    if (Sy == syIdent && !IsIdent("USING")) {
        ctx->Aliases.back() = Ident;
        GetSy();
    }
    if (IsIdent("USING") || Kw("USING")) GetSy();
    if (Sy == syLParent) {
        GetSy();
        if (Kw("SELECT")) GetSy();
        ParseSelect(obj);
        TestAndGetSy(syRParent);
        // A subquery has no name of its own, so an empty source stands for it. Its alias is still
        // recorded, which lets a column qualified by it match here and end the search.
        ctx->Sources.push_back("");
    } else {
        std::string src = GetName();
        LinkDepend(obj, src, kSourceKinds);
        ctx->Sources.push_back(src);
    }
    ctx->Aliases.push_back("");
    if (Kw("AS")) GetSy();
    if (Sy == syIdent) {
        ctx->Aliases.back() = Ident;
        GetSy();
    }
    if (Kw("ON")) {
        GetSy();
        ParseExpression(obj);
    }
    while (Kw("WHEN")) {
        GetSy();
        if (Kw("NOT")) GetSy();
        if (IsIdent("MATCHED")) GetSy();
        if (Kw("AND")) {
            GetSy();
            ParseExpression(obj);
        }
        if (Kw("THEN")) GetSy();
        if (Kw("INSERT")) {
            GetSy();
            if (Sy == syLParent)
                for (const auto& c : ParseColumnList()) LinkTarget(obj, table, c);
            if (Kw("VALUES")) {
                GetSy();
                if (TestAndGetSy(syLParent)) {
                    ParseExprList(obj);
                    TestAndGetSy(syRParent);
                }
            }
        } else if (Kw("UPDATE")) {
            GetSy();
            if (Kw("SET")) GetSy();
            for (;;) {
                std::string col = GetName();
                if (Sy == syPoint) {
                    GetSy();
                    col = GetName();
                }
                // The columns of both the INSERT and the UPDATE branch belong to the merge target,
                // so they are linked to it directly; only the values on the right are looked up in
                // the context.
                LinkTarget(obj, table, col);
                if (TestAndGetSy(syEqual)) ParseExpression(obj);
                if (Sy == syComma) GetSy();
                else break;
            }
        } else if (Kw("DELETE")) {
            GetSy();
        }
    }
    PopContext();
}

// ---------------------------------------------------------------- queries

// WITH [RECURSIVE] name [(columns)] AS (select), ... select: the terminator stays unread
void TIbExParser::ParseWithSelect(TDbObj* obj) {
    // Steps over WITH. Each named query is parsed as an independent SELECT for its links, but its
    // name and column list are not kept, so in the final query a reference to it adds no source
    // definition of its own.
    GetSy();
    if (IsIdent("RECURSIVE") || Kw("RECURSIVE")) GetSy();
    for (;;) {
        GetName();
        if (Sy == syLParent) ParseColumnList();
        if (Kw("AS")) GetSy();
        if (TestAndGetSy(syLParent)) {
            if (Kw("SELECT")) GetSy();
            ParseSelect(obj);
            TestAndGetSy(syRParent);
        }
        if (Sy == syComma) GetSy();
        else break;
    }
    if (Kw("SELECT")) {
        GetSy();
        ParseSelect(obj);
    } else {
        TestSy(IBSymbolByResWord("SELECT", st_InterBase_75));
    }
}

// Expects SELECT to have been read. The select list and FROM are read twice: for SELECT A.ID FROM
// T A the first pass drops A.ID and collects the source T with alias A, then the reader goes back
// and A.ID is linked as T.ID. WHERE and the later clauses need one pass, as the sources are known
// by then. The context opened here is closed on both ways out.
void TIbExParser::ParseSelect(TDbObj* obj) {
    if (Kw("DISTINCT") || Kw("ALL")) GetSy();
    if (IsIdent("FIRST")) {
        GetSy();
        // FIRST and SKIP take a single factor, not an expression. In SELECT FIRST 10 * FROM T a
        // full expression would read the star as a multiplication and then fail at FROM.
        ParseExprFactor(obj);
    }
    if (IsIdent("SKIP")) {
        GetSy();
        ParseExprFactor(obj);
    }
    if (Kw("DISTINCT") || Kw("ALL")) GetSy();
    TSelectContext* ctx = PushContext();
    // The return point lies after DISTINCT, FIRST and SKIP, so the second pass starts at the first
    // column and does not repeat them.
    SetSelectContext(*ctx);
    int errors = MsgManager.GetErrCount();
    ParseSelectList(obj);
    if (Kw("FROM")) {
        GetSy();
        ParseFromList(obj);
    }
    if (!MsgManager.GetIsErr() && errors == 0) {
        // Resolved must be set before the reader goes back: it makes AddLinkDepend link the names
        // and keeps ParseTableRef from entering the sources a second time. If errors rule out the
        // second pass, the other branch still sets it, so the later clauses can be linked.
        ctx->Resolved = true;
        GotoSelectContext(*ctx);
        ParseSelectList(obj);
        if (Kw("FROM")) {
            GetSy();
            ParseFromList(obj);
        }
    } else {
        ctx->Resolved = true;
    }
    if (Kw("WHERE")) {
        GetSy();
        ParseExpression(obj);
    }
    if (Kw("GROUP")) {
        GetSy();
        if (Kw("BY")) GetSy();
        ParseExprList(obj);
    }
    if (Kw("HAVING")) {
        GetSy();
        ParseExpression(obj);
    }
    if (Kw("PLAN")) ParseSelectPlan(obj);
    if (Kw("UNION")) {
        GetSy();
        if (Kw("ALL") || Kw("DISTINCT")) GetSy();
        if (Kw("SELECT")) GetSy();
        else TestSy(IBSymbolByResWord("SELECT", st_InterBase_75));
        // Each part of a UNION sees only its own tables, so this context is closed before the next
        // SELECT opens one. The recursive call reads everything that follows, including a final
        // ORDER BY, hence the return without another PopContext.
        PopContext();
        ParseSelect(obj);
        return;
    }
    ParseOrderAndRows(obj);
    if (IsIdent("OFFSET")) {
        GetSy();
        ParseExpression(obj);
        if (IsIdent("ROW") || IsIdent("ROWS") || Kw("ROWS")) GetSy();
    }
    if (Kw("FETCH") || IsIdent("FETCH")) {
        while (!IsIdent("ONLY") && Sy != syEOF && Sy != syTerm && Sy != sySemicolon) GetSy();
        if (IsIdent("ONLY")) GetSy();
    }
    if (Kw("FOR") && !SelectContexts.empty()) {
        // only FOR UPDATE belongs to the query
        TSelectContext probe;
        SetSelectContext(probe);
        GetSy();
        if (Kw("UPDATE")) {
            GetSy();
            if (Kw("OF")) {
                GetSy();
                ParseExprList(obj);
            }
        } else {
            // FOR without UPDATE belongs to whatever encloses the query, so the reader steps back
            // and the caller finds FOR unread.
            GotoSelectContext(probe);
        }
    }
    if (Kw("WITH")) {
        TSelectContext probe;
        SetSelectContext(probe);
        GetSy();
        if (IsIdent("LOCK")) {
            GetSy();
        } else if (Kw("CHECK")) {
            GetSy();
            if (Kw("OPTION")) GetSy();
        } else {
            ErrMsg("Must be: WITH LOCK / WITH CHECK OPTION");
        }
    }
    PopContext();
}

void TIbExParser::ParseSelectList(TDbObj* obj) {
    for (;;) {
        ParseExpression(obj);
        if (Kw("AS")) GetSy();
        // A column alias may stand without AS. Only a plain identifier is taken, so FROM or a
        // comma still ends the column.
        if (Sy == syIdent && !IsIdent("NULLS")) GetSy();
        if (Sy == syComma) GetSy();
        else break;
    }
}

void TIbExParser::ParseOrderList(TDbObj* obj) {
    for (;;) {
        ParseExpression(obj);
        if (Kw("COLLATE")) {
            GetSy();
            GetName();
        }
        if (Kw("ASC") || Kw("DESC")) GetSy();
        if (IsIdent("NULLS")) {
            GetSy();
            if (IsIdent("FIRST") || IsIdent("LAST")) GetSy();
            else ErrMsg("Must be: NULLS FIRST / NULLS LAST (order by clause).");
        }
        if (Sy == syComma) GetSy();
        else break;
    }
}

void TIbExParser::ParseExprList(TDbObj* obj) {
    for (;;) {
        ParseExpression(obj);
        if (Sy == syComma) GetSy();
        else break;
    }
}

void TIbExParser::ParseFromList(TDbObj* obj) {
    for (;;) {
        ParseJoinedTable(obj);
        if (Sy == syComma) GetSy();
        else break;
    }
}

// Reads a table and any number of joins after it. The kind of join does not matter for
// dependencies, so its words are skipped, and the loop ends at the first place without JOIN.
void TIbExParser::ParseJoinedTable(TDbObj* obj) {
    ParseTableRef(obj);
    for (;;) {
        bool join = false;
        if (Kw("NATURAL")) GetSy();
        if (Kw("FULL") || Kw("LEFT") || Kw("RIGHT") || Kw("INNER") || Kw("CROSS") || IsIdent("CROSS")) GetSy();
        if (Kw("OUTER")) GetSy();
        if (Kw("JOIN")) {
            GetSy();
            join = true;
        }
        if (!join) return;
        ParseTableRef(obj);
        if (Kw("ON")) {
            GetSy();
            ParseExpression(obj);
        } else if (Kw("USING") || IsIdent("USING")) {
            // USING lists columns common to both sides; they are read past without being linked.
            GetSy();
            ParseColumnList();
        }
    }
}

// Reads a table, a view, a procedure with arguments, a subquery or a parenthesised join. Sources
// and aliases are added only in the first pass of the enclosing ParseSelect; the second pass reads
// the same text with the lists already full.
void TIbExParser::ParseTableRef(TDbObj* obj) {
    TSelectContext* ctx = SelectContexts.empty() ? nullptr : SelectContexts.back().get();
    bool firstPass = ctx && !ctx->Resolved;
    auto alias = [&](std::string& out) {
        if (Kw("AS")) GetSy();
        // These words can reach the parser as plain identifiers, so without the exclusions FROM T
        // CROSS JOIN U would give T the alias CROSS and the join would be lost.
        if (Sy == syIdent && !IsIdent("NATURAL") && !IsIdent("CROSS") && !IsIdent("USING") &&
            !IsIdent("OFFSET") && !IsIdent("FETCH")) {
            out = Ident;
            GetSy();
        }
    };
    if (Sy == syLParent) {
        GetSy();
        std::string a;
        if (Kw("SELECT")) {
            GetSy();
            ParseSelect(obj);
            TestAndGetSy(syRParent);
            alias(a);
            if (Sy == syLParent) ParseColumnList();
            if (firstPass) {
                // The empty source keeps Sources and Aliases the same length and lets the alias of
                // the derived table be found, although no database object stands behind it.
                ctx->Sources.push_back("");
                ctx->Aliases.push_back(a);
            }
        } else {
            ParseJoinedTable(obj);
            TestAndGetSy(syRParent);
        }
        return;
    }
    std::string name = GetName();
    LinkDepend(obj, name, kSourceKinds);
    if (Sy == syLParent) {
        GetSy();
        if (Sy != syRParent) ParseExprList(obj);
        TestAndGetSy(syRParent);
    }
    std::string a;
    alias(a);
    if (firstPass) {
        ctx->Sources.push_back(name);
        ctx->Aliases.push_back(a);
    }
}

void TIbExParser::ParseSelectPlan(TDbObj* obj) {
    GetSy();  // PLAN
    // Plan items nest, so the lambda calls itself, which needs a named std::function captured by
    // reference. PLAN JOIN (A NATURAL, B INDEX (I1)) reads two items and links only the index I1;
    // table names and aliases in a plan add no links, and an unknown index is ignored.
    std::function<void()> items = [&] {
        if (Kw("JOIN") || Kw("SORT") || Kw("MERGE")) GetSy();
        if (!TestAndGetSy(syLParent)) return;
        while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
            if (Kw("JOIN") || Kw("SORT") || Kw("MERGE") || Sy == syLParent) {
                items();
            } else if (IsName()) {
                // Several names may stand in a row before the access method; NATURAL, INDEX and
                // ORDER end the run.
                GetName();
                while (IsName() && !Kw("NATURAL") && !Kw("INDEX") && !Kw("ORDER")) GetName();
                if (Kw("NATURAL")) {
                    GetSy();
                } else if (Kw("INDEX") || Kw("ORDER")) {
                    if (Kw("ORDER")) {
                        GetSy();
                        std::string i = GetName();
                        if (TObjs* o = GetObjs())
                            if (TIdxData* x = o->GetIndex(i)) LinkDepend(obj, x, "");
                    }
                    if (Kw("INDEX")) {
                        GetSy();
                        if (TestAndGetSy(syLParent)) {
                            while (IsName()) {
                                std::string i = GetName();
                                if (TObjs* o = GetObjs())
                                    if (TIdxData* x = o->GetIndex(i)) LinkDepend(obj, x, "");
                                if (Sy == syComma) GetSy();
                            }
                            TestAndGetSy(syRParent);
                        }
                    }
                }
            } else {
                ErrMsg("Invalid symbol in PLAN-expression: " + SyWord);
                GetSy();
            }
            if (Sy == syComma) GetSy();
        }
        TestAndGetSy(syRParent);
    };
    items();
}

void TIbExParser::ParseIntoList(TDbObj* obj) {
    for (;;) {
        if (Sy == syColon) GetSy();
        // A factor is read rather than a bare name, so NEW.COL is accepted as a target and linked
        // to the trigger's table.
        ParseExprFactor(obj);
        if (Sy == syComma) GetSy();
        else break;
    }
}

// ---------------------------------------------------------------- expressions

void TIbExParser::ParseExpression(TDbObj* obj) {
    // AND and OR are read as one flat chain without precedence. Grouping cannot change which names
    // occur, and the names are all that is wanted here.
    for (;;) {
        while (Kw("NOT")) GetSy();
        ParseCondFactor(obj);
        if (Kw("AND") || Kw("OR")) GetSy();
        else break;
    }
}

void TIbExParser::ParseCondFactor(TDbObj* obj) {
    if (IsIdent("INSERTING") || IsIdent("UPDATING") || IsIdent("DELETING")) {
        GetSy();
        return;
    }
    if (Kw("NOT")) {
        GetSy();
        ParseCondFactor(obj);
        return;
    }
    if (Kw("EXISTS") || Kw("SINGULAR")) {
        GetSy();
        if (TestAndGetSy(syLParent)) {
            if (Kw("SELECT")) GetSy();
            ParseSelect(obj);
            TestAndGetSy(syRParent);
        }
        return;
    }
    // After the first operand the loop takes comparisons and predicates until neither follows.
    // Operands are read with SimpleExpression, which never consumes AND, OR or a comparison.
    SimpleExpression(obj);
    for (;;) {
        if (Sy == syEqual || Sy == syNotEqual || Sy == syLess || Sy == syGreater || Sy == syLessEqual ||
            Sy == syGreaterEqual || Sy == syEqualEqual) {
            GetSy();
            if (Kw("ANY") || Kw("SOME") || Kw("ALL")) {
                GetSy();
                if (TestAndGetSy(syLParent)) {
                    if (Kw("SELECT")) GetSy();
                    ParseSelect(obj);
                    TestAndGetSy(syRParent);
                }
            } else {
                SimpleExpression(obj);
            }
            continue;
        }
        bool neg = false;
        if (Kw("NOT")) {
            neg = true;
            GetSy();
        }
        if (Kw("BETWEEN")) {
            GetSy();
            // The bounds must not take in AND. In A BETWEEN 1 AND 5 AND B = 2 the first AND is
            // consumed here and the second is left for ParseExpression.
            SimpleExpression(obj);
            if (Kw("AND")) GetSy();
            else TestSy(IBSymbolByResWord("AND", st_InterBase_75));
            SimpleExpression(obj);
        } else if (Kw("CONTAINING")) {
            GetSy();
            SimpleExpression(obj);
        } else if (Kw("IN")) {
            GetSy();
            if (TestAndGetSy(syLParent)) {
                if (Kw("SELECT")) {
                    GetSy();
                    ParseSelect(obj);
                } else {
                    ParseExprList(obj);
                }
                TestAndGetSy(syRParent);
            }
        } else if (Kw("IS")) {
            GetSy();
            if (Kw("NOT")) GetSy();
            if (Kw("NULL") || IsIdent("TRUE") || IsIdent("FALSE") || IsIdent("UNKNOWN")) {
                GetSy();
            } else if (Kw("DISTINCT")) {
                GetSy();
                if (Kw("FROM")) GetSy();
                SimpleExpression(obj);
            } else {
                ErrMsg("Must be: NULL/DISTINCT FROM.");
            }
        } else if (Kw("LIKE") || IsIdent("SIMILAR")) {
            if (IsIdent("SIMILAR")) {
                GetSy();
                if (Kw("TO")) GetSy();
            } else {
                GetSy();
            }
            SimpleExpression(obj);
            if (Kw("ESCAPE")) {
                GetSy();
                SimpleExpression(obj);
            }
        } else if (Kw("STARTING")) {
            GetSy();
            if (Kw("WITH")) GetSy();
            SimpleExpression(obj);
        } else if (neg) {
            ErrMsg("Must be: IS/IN/EXISTS/SINGULAR/LIKE/BETWEEN/STARTING/CONTAINING.");
            return;
        } else {
            return;
        }
    }
}

void TIbExParser::SimpleExpression(TDbObj* obj) {
    if (Sy == syMinus || Sy == syPlus) GetSy();
    ParseExprTerm(obj);
    while (Sy == syPlus || Sy == syMinus || Sy == syConcat) {
        GetSy();
        ParseExprTerm(obj);
    }
}

void TIbExParser::ParseExprTerm(TDbObj* obj) {
    ParseExprFactor(obj);
    while (Sy == syStar || Sy == sySlash) {
        GetSy();
        ParseExprFactor(obj);
    }
}

// Reads arguments loosely: commas and words such as FROM, FOR or LEADING are all just separators,
// so SUBSTRING(S FROM 2 FOR 3) and F(S, 2, 3) go the same way. With units set, DAY in DATEADD(DAY,
// 1, D) is skipped, while a quoted "DAY" remains a column.
void TIbExParser::ParseFuncArgs(TDbObj* obj, bool units) {
    if (!TestAndGetSy(syLParent)) return;
    while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
        if (Kw("FROM") || Kw("FOR") || Kw("TO") || IsIdent("PLACING") || IsIdent("LEADING") ||
            IsIdent("TRAILING") || IsIdent("BOTH") || Kw("DISTINCT") || Kw("ALL") || Sy == syComma) {
            GetSy();
            continue;
        }
        if (units && (IsUnitWord(Sy == syIdent ? Ident : SyWord) && !QuotedId)) {
            GetSy();
            continue;
        }
        // The star of COUNT(*) is skipped here; passed on to ParseExprFactor it would count as
        // "all columns" and link every source.
        if (Sy == syStar) {
            GetSy();
            continue;
        }
        int before = SyStart;
        ParseExpression(obj);
        // ParseExprFactor does not consume a symbol it rejects, so the position shows that nothing
        // was read, and skipping one symbol keeps the loop moving.
        if (SyStart == before) {
            ErrMsg("Invalid factor in expression (" + SyWord + ")");
            GetSy();
        }
    }
    TestAndGetSy(syRParent);
}

// OVER ( [PARTITION BY list] [ORDER BY list] ) of a window function.
void TIbExParser::ParseWindow(TDbObj* obj) {
    if (!TestAndGetSy(syLParent)) return;
    while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
        // All clause words are skipped in whatever order they come, so partition and sort
        // expressions alike end up in ParseExpression and are linked.
        if (IsIdent("PARTITION") || Kw("ORDER") || Kw("BY") || Kw("ASC") || Kw("DESC") || IsIdent("NULLS") ||
            IsIdent("FIRST") || IsIdent("LAST") || Sy == syComma) {
            GetSy();
            continue;
        }
        const int before = SyStart;
        ParseExpression(obj);
        if (SyStart == before) break;  // not an expression: the ")" is missing
    }
    TestAndGetSy(syRParent);
}

void TIbExParser::ParseCase(TDbObj* obj) {
    GetSy();  // CASE
    // An expression before the first WHEN is the operand of the simple form, CASE X WHEN 1 THEN
    // ...; the searched form starts with WHEN at once.
    if (!Kw("WHEN")) ParseExpression(obj);
    while (Kw("WHEN")) {
        GetSy();
        ParseExpression(obj);
        if (Kw("THEN")) GetSy();
        else TestSy(IBSymbolByResWord("THEN", st_InterBase_75));
        ParseExpression(obj);
    }
    if (Kw("ELSE")) {
        GetSy();
        ParseExpression(obj);
    }
    if (Kw("END")) GetSy();
    else TestSy(IBSymbolByResWord("END", st_InterBase_75));
}

void TIbExParser::ParseCast(TDbObj* obj) {
    GetSy();  // CAST
    if (!TestAndGetSy(syLParent)) return;
    ParseExpression(obj);
    if (Kw("AS")) GetSy();
    else TestSy(IBSymbolByResWord("AS", st_InterBase_75));
    // A new field for each type keeps the domain name of an earlier CAST or declaration from being
    // linked again.
    VarField = std::make_unique<TFldData>(Objs);
    ParseFieldType(VarField.get(), false);
    if (!VarField->DomainName.empty())
        if (TObjs* o = GetObjs())
            if (TDmnData* d = o->GetDomain(VarField->DomainName)) LinkDepend(obj, d, "");
    TestAndGetSy(syRParent);
}

// Reads one operand and is where most column and function names are met. Special words come first,
// then the general name, whose next symbol decides whether it is a call, a qualified column, an
// array element or a plain column. A symbol that cannot start a value is reported and left unread,
// so loops around it must check that they advance.
void TIbExParser::ParseExprFactor(TDbObj* obj) {
    switch (Sy) {
        case syLParent:
            GetSy();
            if (Kw("SELECT")) {
                GetSy();
                ParseSelect(obj);
            } else {
                ParseExprList(obj);
            }
            TestAndGetSy(syRParent);
            break;
        case syColon:
            // A name after a colon is a variable or parameter, so it is read without being offered
            // as a column.
            GetSy();
            if (IsName()) GetName();
            else TestSy(syIdent);
            if (Sy == syPoint) {  // :NEW.X in older bodies
                GetSy();
                GetName();
            }
            break;
        case syInteger: case syFloat: case syString:
            GetSy();
            break;
        case syIntroducer:
            GetSy();
            if (Sy == syString) GetSy();
            else ParseExprFactor(obj);
            break;
        case syStar:
            AddLinkDepend(obj, "", "*");
            GetSy();
            break;
        default: {
            if (Kw("NULL") || Kw("USER") || Kw("CURRENT_DATE") || Kw("GDSCODE") || Kw("SQLCODE") ||
                Kw("VALUE")) {
                GetSy();
                break;
            }
            if (Kw("SELECT")) {
                GetSy();
                ParseSelect(obj);
                break;
            }
            if (Kw("CAST")) {
                ParseCast(obj);
                break;
            }
            if (Kw("CASE")) {
                ParseCase(obj);
                break;
            }
            if (Kw("GEN_ID")) {
                GetSy();
                if (TestAndGetSy(syLParent)) {
                    // The first argument of GEN_ID is the name of a generator, not a value, so it
                    // is linked by name instead of being parsed as an expression.
                    LinkDepend(obj, GetName(), {14});
                    if (Sy == syComma) {
                        GetSy();
                        ParseExpression(obj);
                    }
                    TestAndGetSy(syRParent);
                }
                break;
            }
            if (Kw("POSITION") && NextCh() != 0) {
                GetSy();
                if (TestAndGetSy(syLParent)) {
                    // SimpleExpression stops before IN; a full expression would take the IN of
                    // POSITION('a' IN S) for the list predicate.
                    SimpleExpression(obj);
                    if (Kw("IN") || Sy == syComma) GetSy();
                    ParseExprList(obj);
                    TestAndGetSy(syRParent);
                }
                break;
            }
            if (Kw("EXTRACT")) {
                GetSy();
                if (TestAndGetSy(syLParent)) {
                    std::string part = Sy == syIdent ? Ident : SyWord;
                    if (!IsUnitWord(part)) ErrMsg("Invalid <part> in EXTRACT(part FROM value) function.");
                    GetSy();
                    if (Kw("FROM")) GetSy();
                    ParseExpression(obj);
                    TestAndGetSy(syRParent);
                }
                break;
            }
            if (Kw("CURRENT_TIME") || Kw("CURRENT_TIMESTAMP")) {
                GetSy();
                if (Sy == syLParent) {
                    // The first GetSy steps over the parenthesis and the second over the
                    // precision, as in CURRENT_TIME(3).
                    GetSy();
                    GetSy();
                    TestAndGetSy(syRParent);
                }
                break;
            }
            if (Kw("AVG") || Kw("COUNT") || Kw("MAX") || Kw("MIN") || Kw("SUM") || Kw("UPPER") || Kw("LEFT") ||
                Kw("RIGHT")) {
                GetSy();
                ParseFuncArgs(obj, false);
                if (IsIdent("OVER")) {
                    GetSy();
                    ParseWindow(obj);
                }
                break;
            }
            if (Kw("DATE") || Kw("TIME") || Kw("TIMESTAMP")) {  // typed literal
                GetSy();
                if (Sy == syString) GetSy();
                break;
            }
            if (Kw("DISTINCT")) {
                GetSy();
                ParseExpression(obj);
                break;
            }
            if ((Sy != syIdent && !IsName()) || IsClauseWord()) {
                ErrMsg("Invalid factor in expression (" + SyWord + ")");
                return;
            }
            std::string name = Sy == syIdent ? Ident : SyWord;
            // The quoted flag belongs to the current symbol and is overwritten by the next GetSy.
            // It is kept because a quoted "NEW", "TRUE" or "NEXT" is an ordinary name and must not
            // get its special meaning below.
            bool quoted = QuotedId;
            GetSy();
            if (!quoted && name == "NEXT" && (Kw("VALUE") || IsIdent("VALUE"))) {
                GetSy();
                if (Kw("FOR")) GetSy();
                std::string g = GetName();
                LinkDepend(obj, g, {14, 107});
                break;
            }
            if (Sy == syLParent) {
                bool units = name == "DATEADD" || name == "DATEDIFF";
                LinkFunction(obj, name);
                ParseFuncArgs(obj, units);
                if (IsIdent("OVER")) {
                    GetSy();
                    ParseWindow(obj);
                }
                break;
            }
            // These words are built-in values, so unless quoted they end here without a search for
            // a column.
            if (!quoted && (name == "TRUE" || name == "FALSE" || name == "UNKNOWN" || name == "CURRENT_USER" ||
                            name == "CURRENT_ROLE" || name == "CURRENT_CONNECTION" ||
                            name == "CURRENT_TRANSACTION" || name == "ROW_COUNT" || name == "TRANSACTION_ID" ||
                            name == "CONNECTION_ID" || name == "ROWS_AFFECTED" || name == "SQLSTATE")) {
                break;
            }
            if (Sy == syPoint) {
                GetSy();
                if (Sy == syStar) {
                    AddLinkDepend(obj, name, "*");
                    GetSy();
                    break;
                }
                // The row key is not among a table's declared columns, so it is read past without
                // a link.
                if (Kw("RDB$DB_KEY")) {
                    GetSy();
                    break;
                }
                std::string col = GetName();
                if (!quoted && (name == "NEW" || name == "OLD")) LinkOwnerColumn(obj, col);
                else AddLinkDepend(obj, name, col);
                if (Sy == syLBracket) {
                    // The index of an array element is skipped unread up to the bracket; the
                    // column itself has been linked just before.
                    SkipStatement({syRBracket});
                    GetSy();
                }
                break;
            }
            if (Sy == syLBracket) {
                SkipStatement({syRBracket});
                GetSy();
                break;
            }
            AddLinkDepend(obj, "", name);
        }
    }
    if (Kw("COLLATE")) {
        GetSy();
        GetName();
    }
}

}  // namespace qx::dbc
