// Transact-SQL expressions, queries and data changes read by their grammar:
// where they end, what they name (tables and views after FROM and JOIN,
// called functions) and what is wrong in them.
#include <algorithm>
#include <iterator>

#include "dbcMSSQLParser.h"

namespace qx::dbc {

namespace {
// Names the symbol kinds that CondTerm takes as a binary comparison. The two join symbols are in
// the set, so an outer join condition written in a WHERE is read like any other comparison.
bool Comparison(int sy) {
    switch (sy) {
        case syEqual: case syLess: case syGreater: case syLessEqual: case syGreaterEqual: case syNotEqual:
        case syEqualEqual: case msNotLess: case msNotGreater: case msRightJoin: case msLeftJoin:
            return true;
        default: return false;
    }
}

// Tests the current word against words that the grammar matches by text. Nothing is read on a
// match, so the caller still has to pass the word with GetSy.
bool OneWord(const TMSSQLParser& p, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (p.IsWord(w)) return true;
    return false;
}

// Deepens the parser's nesting for one reader; false past the limit.
struct Nest {
    // A reference to the parser's own counter, so the destructor lowers the real depth however the
    // scope is left, by break, by return or by running to its end.
    int& n;
    explicit Nest(int& v) : n(v) { ++n; }
    ~Nest() { --n; }
};
}  // namespace

// ExprTerm asks this to decide whether a star is a multiplication, and StatementRaisError to
// decide whether another argument follows. A symbol added to ExprFactor has to be weighed here
// too, or these two will stop in front of it.
bool TMSSQLParser::ExprBegSymSet() const {
    switch (Sy) {
        case syIdent: case syFloat: case syString: case syInteger: case syLParent: case syMinus: case syPlus:
        case msDEFAULT: case msCOALESCE: case msNOT: case msNULL: case msUPDATE: case msSYSTEM_USER: case msLEFT:
        case msRIGHT: case msCONVERT: case msCASE: case msNULLIF: case msTilde:
        // factors of their own beyond the list: CURRENT_*, USER, EXISTS, { fn }, CURSOR, IDENTITY
        case msCURRENT_DATE: case msCURRENT_TIME: case msCURRENT_TIMESTAMP: case msCURRENT_USER: case msUSER:
        case msSESSION_USER: case msEXISTS: case msLBrace: case msCURSOR: case msIDENTITY: case msROWGUIDCOL:
        case msCURRENT:
            return true;
        default: return false;
    }
}

// Reads a whole condition and returns its source text, trimmed; many callers want only the reading
// and drop the text. AND and OR share one loop without precedence, because no tree is built: "a =
// 1 OR b = 2 AND c = 3" is simply three CondTerm calls.
std::string TMSSQLParser::Expression(TDbObj* obj) {
    // Kept before the first GetSy, because SyStart moves on with each symbol read.
    const int start = SyStart;
    if (Sy == msNOT) GetSy();
    CondTerm(obj);
    while (Sy == msAND || Sy == msOR) {
        GetSy();
        if (Sy == msNOT) GetSy();
        CondTerm(obj);
    }
    return Trim(CopyTxtFrom(start));
}

// Reads one operand and then as many predicates as follow it. In "a BETWEEN 1 AND 5 AND b = 2" the
// BETWEEN case takes the first AND itself; the second starts no predicate, so the loop returns and
// Expression reads it as a connective.
void TMSSQLParser::CondTerm(TDbObj* obj) {
    CondFactor(obj);
    for (;;) {
        // This NOT stands after an operand. Before LIKE, IN, BETWEEN or IS it is merely passed and
        // the switch below reads the predicate; before anything else an operand is read and the
        // loop starts again.
        if (Sy == msNOT) {
            GetSy();
            if (Sy != msLIKE && Sy != msIN && Sy != msBETWEEN && Sy != msIS) {
                CondFactor(obj);
                continue;
            }
        }
        if (Comparison(Sy)) {
            GetSy();
            CondFactor(obj);
            continue;
        }
        // The predicates leave their case by continue, which restarts the outer loop, or by
        // return. A plain break would leave only the switch and go on to the word tests below it.
        switch (Sy) {
            case msIS:
                GetSy();
                if (Sy == msNOT) GetSy();
                if (Sy == msNULL) {
                    GetSy();
                    // IS NULL is a whole condition: the reader stops on a comparison after it
                    if (Comparison(Sy)) {
                        ErrMsg("Invalid expression: a comparison cannot follow IS NULL");
                        return;
                    }
                } else if (Sy == msDISTINCT) {
                    GetSy();
                    TestAndGetSy(msFROM);
                    SimpleExpression(obj);
                } else {
                    ErrMsg("Must be: NULL/DISTINCT FROM.");
                    return;
                }
                continue;
            case msLIKE:
                GetSy();
                SimpleExpression(obj);
                if (Sy == msESCAPE) {
                    GetSy();
                    SimpleExpression(obj);
                }
                continue;
            case msBETWEEN:
                GetSy();
                // The bounds are read with SimpleExpression because Expression would take the AND
                // between them as a connective and leave nothing for the test of msAND.
                SimpleExpression(obj);
                TestAndGetSy(msAND);
                SimpleExpression(obj);
                continue;
            case msIN:
                GetSy();
                InList(obj);
                continue;
            default: break;
        }
        if (IsWord("STARTING")) {
            GetSy();
            if (Sy == msWITH) GetSy();
            SimpleExpression(obj);
            continue;
        }
        if (IsWord("CONTAINING")) {
            GetSy();
            SimpleExpression(obj);
            continue;
        }
        // Any other symbol ends the condition and stays current for the caller, such as AND for
        // Expression, THEN for a CASE or a closing parenthesis.
        return;
    }
}

void TMSSQLParser::CondFactor(TDbObj* obj) {
    // These words are complete conditions with no operand, so nothing more is read for them.
    if (OneWord(*this, {"INSERTING", "UPDATING", "DELETING"})) {
        GetSy();
        return;
    }
    if (Sy == msNOT) {
        GetSy();
        // Reached when a NOT remains after the one that Expression passes, as in "NOT NOT a = 1".
        // The rest is read as a full expression, so any AND or OR that follows is taken in here
        // and not by the outer call.
        Expression(obj);
        return;
    }
    // ANY, SOME and ALL get here as the right side of a comparison, as in "x > ALL (SELECT ...)",
    // since CondTerm calls this method after the operator. SINGULAR counts only with a parenthesis
    // after it, so a column of that name is still read as a name.
    if (Sy == msEXISTS || Sy == msANY || Sy == msSOME || Sy == msALL || Sy == msIN ||
        (IsWord("SINGULAR") && IsWordAt("("))) {
        GetSy();
        InList(obj);
        return;
    }
    SimpleExpression(obj);
}

// Reads both forms that can follow IN, EXISTS and the quantifiers, with their parentheses: a query
// or a list of expressions. An empty list is an error, raised when ExprFactor meets the closing
// parenthesis.
void TMSSQLParser::InList(TDbObj* obj) {
    if (!TestAndGetSy(syLParent)) return;
    if (Sy == msSELECT || Sy == msWITH) {
        StatementSelect(obj);
    } else {
        for (;;) {
            Expression(obj);
            if (Sy != syComma) break;
            GetSy();
        }
    }
    TestAndGetSy(syRParent);
}

// Reads sums and concatenations but no comparison and no AND. In "a + b * c" ExprTerm first takes
// a, then, after the plus, takes "b * c" as one term.
void TMSSQLParser::SimpleExpression(TDbObj* obj) {
    ExprTerm(obj);
    while (Sy == syPlus || Sy == syMinus || Sy == syConcat) {
        GetSy();
        if (Sy == syEqual) GetSy();  // += and -= of an assignment
        ExprTerm(obj);
    }
}

void TMSSQLParser::ExprTerm(TDbObj* obj) {
    ExprFactor(obj);
    while (Sy == syStar || Sy == sySlash || Sy == syPercent || Sy == syAmpersand || Sy == msBar || Sy == msCaret) {
        // Noted before GetSy replaces the symbol. Only a star may end the term without an operand,
        // and not under the ASE grammar; after the other operators ExprFactor is called and
        // reports a missing operand.
        const bool star = Sy == syStar;
        GetSy();
        if (Sy == syEqual) GetSy();  // *=, /= and the like of an assignment
        // a "*" with nothing after it ends the term (a select list's "t.*" is read as a name)
        if (star && !ExprBegSymSet() && !AseGrammar()) return;
        ExprFactor(obj);
    }
}

// Moves the reader past a data type. The type is filled into a local that is dropped on return,
// since CAST, CONVERT, DECLARE and the like only need to know where it ends.
void TMSSQLParser::ScratchType() {
    TFldData scratch(Objs);
    ParseDataType(&scratch, false, false);
}

// Reads the smallest unit of an expression: a literal, a name, a call, a parenthesis or a keyword
// construct. Nested expressions come back here, each open call adding one to Nesting; "- - 1" is
// three levels deep, one for each sign and one for the number.
void TMSSQLParser::ExprFactor(TDbObj* obj) {
    // Tested before Nest is built, so a refused call does not change the counter. Skipping to the
    // terminator or the end of text leaves the callers nothing to go deeper into, and they unwind.
    if (Nesting >= kMaxNesting) {
        ErrMsg("Nested too deeply");
        while (Sy != syTerm && Sy != syEOF) GetSy();
        return;
    }
    Nest nest(Nesting);
    auto args = [&] {  // ( [DISTINCT | ALL] select list ) of a call
        if (!TestAndGetSy(syLParent)) return;
        if (Sy == msDISTINCT || Sy == msALL) GetSy();
        // SelectList is used because it takes a bare star, which COUNT(*) needs. The test for the
        // closing parenthesis lets a call without arguments through, which the list reader would
        // report as an invalid factor.
        if (Sy != syRParent) SelectList(obj);
        TestAndGetSy(syRParent);
    };
    switch (Sy) {
        case syFloat: case syString: case syInteger: case msDEFAULT: case msNULL: case msROWGUIDCOL: case msUSER:
        case msSYSTEM_USER: case msSESSION_USER: case msCURRENT_DATE: case msCURRENT_TIME: case msCURRENT_TIMESTAMP:
        case msCURRENT_USER: case msIDENTITYCOL:
            GetSy();
            break;
        case syLParent:
            GetSy();
            // A parenthesis holds either a query or expressions, told apart by its first symbol.
            // For "((SELECT 1))" the outer one goes to Expression, which comes back here and finds
            // the query in the inner one.
            if (Sy == msSELECT || Sy == msWITH) {
                StatementSelect(obj);
            } else {
                Expression(obj);
                while (Sy == syComma) {  // a row of values
                    GetSy();
                    Expression(obj);
                }
            }
            TestAndGetSy(syRParent);
            break;
        case syMinus: case syPlus: case msTilde:
            GetSy();
            // Reads a single factor, so in "-a * b" the sign takes only a, and ExprTerm goes on
            // with the star.
            ExprFactor(obj);
            break;
        case msLBrace:
            GetSy();
            if (IsWord("FN")) GetSy();
            ExprFactor(obj);
            TestAndGetSy(msRBrace);
            break;
        case msCONVERT:
            GetSy();
            if (!TestAndGetSy(syLParent)) break;
            // CONVERT names the type first and the value second, the reverse of CAST; the third
            // argument, the style, may be left out.
            ScratchType();
            TestAndGetSy(syComma);
            Expression(obj);
            if (Sy == syComma) {
                GetSy();
                Expression(obj);
            }
            TestAndGetSy(syRParent);
            break;
        case msIDENTITY:
            GetSy();
            if (!TestAndGetSy(syLParent)) break;
            ScratchType();
            // Up to two numbers may follow the type, the seed and the increment, as in
            // IDENTITY(int, 1, 1). The loop ends early when no comma follows.
            for (int i = 0; i < 2 && Sy == syComma; ++i) {
                GetSy();
                Expression(obj);
            }
            TestAndGetSy(syRParent);
            break;
        case msCASE:
            GetSy();
            // A CASE with an operand, "CASE x WHEN 1 ...", has it read here; the searched form
            // starts with WHEN at once.
            if (Sy != msWHEN) Expression(obj);
            while (Sy == msWHEN) {
                GetSy();
                Expression(obj);
                TestAndGetSy(msTHEN);
                Expression(obj);
            }
            if (Sy == msELSE) {
                GetSy();
                Expression(obj);
            }
            TestAndGetSy(msEND);
            break;
        // LEFT and RIGHT also begin joins, but SelectJoinedTable looks for those itself. Inside an
        // expression they are functions and take exactly two arguments.
        case msLEFT: case msRIGHT: case msNULLIF:
            GetSy();
            if (!TestAndGetSy(syLParent)) break;
            Expression(obj);
            TestAndGetSy(syComma);
            Expression(obj);
            TestAndGetSy(syRParent);
            break;
        case msCOALESCE:
            GetSy();
            if (!TestAndGetSy(syLParent)) break;
            for (;;) {
                Expression(obj);
                if (Sy != syComma) break;
                GetSy();
            }
            TestAndGetSy(syRParent);
            break;
        case msCURSOR:
            // No GetSy comes first, because DeclareCursor passes the word CURSOR itself.
            // StatementUpdate below likewise expects its keyword to be current.
            DeclareCursor(obj);
            break;
        case msCURRENT:
            GetSy();
            TestAndGetSy(msOF);
            if (IsWord("GLOBAL")) GetSy();
            ExprFactor(obj);
            break;
        case msUPDATE:
            if (IsWordAt("(")) {  // UPDATE(column) of a trigger
                GetSy();
                GetSy();
                Expression(obj);
                TestAndGetSy(syRParent);
            } else {
                StatementUpdate(obj);
            }
            break;
        case msEXISTS:
            GetSy();
            InList(obj);
            break;
        case syIdent: {
            // CAST arrives as a plain identifier, so it has to be caught before the general name
            // and call reading below, which has no place for "AS type". Asking for the parenthesis
            // leaves a column named CAST an ordinary name.
            if ((IsWord("CAST") || IsWord("TRY_CAST")) && IsWordAt("(")) {
                GetSy();
                GetSy();
                Expression(obj);
                TestAndGetSy(msAS);
                ScratchType();
                TestAndGetSy(syRParent);
                break;
            }
            if (IsWord("TRY_CONVERT") && IsWordAt("(")) {
                GetSy();
                GetSy();
                ScratchType();
                while (Sy == syComma) {
                    GetSy();
                    Expression(obj);
                }
                TestAndGetSy(syRParent);
                break;
            }
            if (IsWord("NEXT") && IsWordAt("VALUE")) {  // NEXT VALUE FOR sequence
                GetSy();
                GetSy();
                TestAndGetSy(msFOR);
                Obj_Ident(dboGenerator, false);
                break;
            }
            if (AseGrammar() && OneWord(*this, {"MSGSEND", "MSGPUBLISH", "MSGRECV", "MSGCONSUME"}) &&
                IsWordAt("(")) {
                GetSy();
                GetSy();
                while (Sy != syRParent && Sy != syTerm && Sy != syEOF) {
                    // Remembers where this pass began. If no branch moved the reader, the loop is
                    // left below, as it would otherwise never end.
                    const int before = SyStart;
                    if (IsWord("OPTION")) {
                        GetSy();
                        Expression(obj);
                    } else if (IsWord("RETURNS")) {
                        GetSy();
                        ScratchType();
                    } else if (IsWord("MESSAGE")) {
                        GetSy();
                        if (IsWord("HEADER") || IsWord("PROPERTY") || IsWord("SELECTOR")) GetSy();
                        else ErrMsg("Must be: HEADER / PROPERTY");
                        Expression(obj);
                    } else if (Sy == syComma) {
                        GetSy();
                    } else {
                        Expression(obj);
                    }
                    if (SyStart == before) break;
                }
                TestAndGetSy(syRParent);
                break;
            }
            // Read as a field, a two-part name is split into object and subobject, so for a
            // routine the schema lands in NameObject. "sales.Total(1)" links sales and Total,
            // while "Total(1)" has an empty NameObject and dbo takes its place.
            Obj_Ident(dboField, false);
            if (Sy == msDoubleColon) {  // type::method
                GetSy();
                ExprFactor(obj);
                break;
            }
            // Without a parenthesis this is a column or variable, which is not linked.
            if (Sy != syLParent) break;
            // a call: the routine schema.name (dbo when none) is linked
            LinkName(obj, NameObject.empty() ? Up("dbo") : NameObject, NameSubObject, false, true);
            // Has to follow LinkName: names among the arguments go through Obj_Ident as well and
            // would replace the routine's name before it was used.
            args();
            if (Sy == msOVER) {  // a window: its text is passed over
                GetSy();
                SkipParens(obj);
            } else if (IsWord("WITHIN") && IsWordAt("GROUP")) {
                GetSy();
                GetSy();
                SkipParens(obj);
            }
            break;
        }
        default:
            ErrMsg("Unknown/Invalid factor in expression (" + SyWord + ")");
            // Passes the offending symbol so that a caller's loop makes progress, but never runs
            // over a terminator or the end of text.
            if (Sy != syTerm && Sy != syEOF) GetSy();
            return;
    }
    // COLLATE may follow a factor of any kind, which is why the cases above leave by break and not
    // by return.
    if (Sy == msCOLLATE) {
        GetSy();
        if (Sy == syIdent) GetSy();
    }
}

// ---------------------------------------------------------------- queries

void TMSSQLParser::StatementSelect(TDbObj* obj) {
    if (Sy == msWITH) {  // common table expressions, then the statement that reads them
        StatementWith(obj);
        return;
    }
    // QueryTerm reads one operand of UNION, EXCEPT or INTERSECT. ORDER BY, COMPUTE, FOR and OPTION
    // belong to the whole chain, so they are read here after the last operand.
    QueryTerm(obj);
    while (Sy == msUNION || Sy == msEXCEPT || Sy == msINTERSECT) {
        GetSy();
        if (Sy == msALL) GetSy();
        QueryTerm(obj);
    }
    if (Sy == msORDER) {
        ClauseOrderBy(obj);
        if (IsWord("OFFSET")) {  // OFFSET n ROWS [FETCH FIRST | NEXT n ROWS ONLY]
            GetSy();
            // Expression reads no alias, so in "OFFSET 5 ROWS" it stops after the 5 and leaves
            // ROWS for the test below.
            Expression(obj);
            if (IsWord("ROWS") || IsWord("ROW")) GetSy();
            if (Sy == msFETCH) {
                GetSy();
                if (IsWord("FIRST") || IsWord("NEXT")) GetSy();
                Expression(obj);
                if (IsWord("ROWS") || IsWord("ROW")) GetSy();
                if (IsWord("ONLY")) GetSy();
            }
        }
    }
    // COMPUTE clauses can follow one another, each with its own BY list: "COMPUTE SUM(a) BY b
    // COMPUTE SUM(a)" runs this loop twice.
    while (Sy == msCOMPUTE) {
        GetSy();
        for (;;) {
            if (!OneWord(*this, {"AVG", "COUNT", "MIN", "MAX", "SUM", "STDEV", "STDEVP", "VAR", "VARP"})) {
                ErrMsg("Unknown aggregate function in COMPUTE-clause");
                break;
            }
            GetSy();
            if (TestAndGetSy(syLParent)) {
                Expression(obj);
                TestAndGetSy(syRParent);
            }
            if (Sy != syComma) break;
            GetSy();
        }
        if (Sy == msBY) {
            GetSy();
            for (;;) {
                Expression(obj);
                if (Sy != syComma) break;
                GetSy();
            }
        }
    }
    // The next word has to be checked before FOR is passed. A cursor's query may be followed by
    // FOR READ ONLY or FOR UPDATE, and that FOR must stay current for DeclareCursor.
    if (Sy == msFOR && (IsWordAt("XML") || IsWordAt("JSON") || IsWordAt("BROWSE"))) {
        GetSy();
        GetSy();
        for (;;) {  // PATH ('x'), ROOT ('r'), TYPE, ELEMENTS XSINIL ...
            if (Sy == syIdent) GetSy();
            else break;
            if (Sy == syLParent) SkipParens(obj);
            if (Sy == syComma) GetSy();
        }
    }
    if (Sy == msOPTION) {
        GetSy();
        if (!TestAndGetSy(syLParent)) return;
        for (;;) {
            // Hints of two words, such as HASH JOIN or FORCE ORDER; only the first is checked.
            // ORDER is tested as a symbol as well, because it has a kind of its own.
            if (OneWord(*this, {"HASH", "ORDER", "CONCAT", "MERGE", "LOOP", "FORCE", "ROBUST", "KEEP", "KEEPFIXED",
                                "EXPAND"}) || Sy == msORDER) {
                GetSy();
                GetSy();  // GROUP, UNION, JOIN, ORDER, PLAN, VIEWS
            } else if (IsWord("MAXRECURSION") || IsWord("FAST") || IsWord("MAXDOP") || IsWord("QUERYTRACEON")) {
                GetSy();
                Expression(obj);
            } else if (Sy == msUSE) {
                GetSy();
                if (Sy == msPLAN) GetSy();
                else if (IsWord("HINT")) GetSy();
                // USE HINT is followed by a list in parentheses, USE PLAN by a single string.
                if (Sy == syLParent) SkipParens(obj);
                else GetSy();
            } else if (IsWord("OPTIMIZE") || IsWord("RECOMPILE") || IsWord("PARAMETERIZATION") || Sy == msTABLE ||
                       IsWord("IGNORE_NONCLUSTERED_COLUMNSTORE_INDEX") || IsWord("NO_PERFORMANCE_SPOOL")) {
                // OPTIMIZE FOR (...), OPTIMIZE FOR UNKNOWN, PARAMETERIZATION SIMPLE, TABLE HINT (...)
                while (Sy != syComma && Sy != syRParent && Sy != syTerm && Sy != syEOF) {
                    // Parentheses are skipped as a unit, so that the comma in "OPTIMIZE FOR (@a =
                    // 1, @b = 2)" is not taken for the end of the hint.
                    if (Sy == syLParent) SkipParens(obj);
                    else GetSy();
                }
            } else {
                ErrMsg("Unknown <query_hint>");
                GetSy();
                GetSy();
                break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(syRParent);
    }
}

// Reads one query of a set operation, either in parentheses or from SELECT to HAVING. The clause
// readers for WHERE, GROUP BY and HAVING return at once if their keyword is not current, so they
// can be called in grammar order without tests; ClauseFrom has no such test and needs one here.
void TMSSQLParser::QueryTerm(TDbObj* obj) {
    // Marks a procedure that contains a query. Subqueries and the query of an INSERT pass through
    // here and set the mark too. The cast gives null for a null obj or another kind of object, and
    // then nothing is marked.
    if (auto* prc = dynamic_cast<TPrcData*>(obj); prc && !AseGrammar()) prc->HasSelect = true;
    if (Sy == syLParent) {
        GetSy();
        StatementSelect(obj);
        TestAndGetSy(syRParent);
        return;
    }
    if (!TestAndGetSy(msSELECT)) return;
    if (Sy == msALL || Sy == msDISTINCT) GetSy();
    if (Sy == msTOP) {
        GetSy();
        // Only one factor is read for the count. In "TOP 10 * FROM t" a full expression would take
        // the star as a multiplication, and the select list would then begin at FROM.
        ExprFactor(obj);
        if (Sy == msPERCENT) GetSy();
        if (Sy == msWITH && IsWordAt("TIES")) {
            GetSy();
            GetSy();
        }
    }
    SelectList(obj);
    if (Sy == msINTO) {
        GetSy();
        // The new table's name is read but not linked to obj.
        Obj_Ident(dboTable, false);
    }
    if (Sy == msFROM) ClauseFrom(obj);
    ClauseWhere(obj);
    ClauseGroupBy(obj);
    ClauseHaving(obj);
}

void TMSSQLParser::ClauseWhere(TDbObj* obj) {
    if (Sy != msWHERE) return;
    GetSy();
    Expression(obj);
}

void TMSSQLParser::ClauseGroupBy(TDbObj* obj) {
    if (Sy != msGROUP) return;
    GetSy();
    TestAndGetSy(msBY);
    if (Sy == msALL) GetSy();
    SelectList(obj);
    // Only a WITH that is not followed by a parenthesis is taken as WITH CUBE or WITH ROLLUP;
    // "WITH (" is left unread for the caller.
    if (Sy == msWITH && !IsWordAt("(")) {
        GetSy();
        if (IsWord("CUBE") || IsWord("ROLLUP")) GetSy();
        else ErrMsg("Must be: CUBE / ROLLUP");
    }
}

void TMSSQLParser::ClauseHaving(TDbObj* obj) {
    if (Sy != msHAVING) return;
    GetSy();
    Expression(obj);
}

void TMSSQLParser::ClauseOrderBy(TDbObj* obj) {
    if (Sy != msORDER) return;
    GetSy();
    TestAndGetSy(msBY);
    // SelectList also passes ASC and DESC after an item, and it leaves OFFSET unread for
    // StatementSelect.
    SelectList(obj);
}

// Looks at the current symbol and reads nothing. Identifiers and opening parentheses are in the
// set, so true does not mean that a keyword is current.
bool TMSSQLParser::StatBegSymSet() const {
    switch (Sy) {
        case syIdent: case syLParent: case msSET: case msINSERT: case msDELETE: case msRECONFIGURE: case msCREATE:
        case msSETUSER: case msEXECUTE: case msTRUNCATE: case msSHUTDOWN: case msUPDATETEXT: case msGRANT:
        case msSELECT: case msBEGIN: case msUPDATE: case msREVOKE: case msIF: case msDECLARE: case msALTER:
        case msDROP: case msWITH: case msUSE: case msRAISERROR: case msOPEN: case msDEALLOCATE: case msDUMP:
        case msCHECKPOINT: case msPRINT: case msWAITFOR: case msROLLBACK: case msCOMMIT: case msRETURN:
        case msWHILE: case msBREAK: case msCONTINUE: case msFETCH: case msBACKUP: case msDBCC: case msGOTO:
        case msSAVE: case msCLOSE: case msDENY: case msREADTEXT: case msRESTORE: case msLabel:
        case msEndConversation:
            return true;
        default: return false;
    }
}

// Passes an optional alias. After AS a name or a string is expected, and even a word like PIVOT is
// then taken as the alias; without AS, a missing alias is simply accepted.
void TMSSQLParser::Alias() {
    const bool as = Sy == msAS;
    if (as) GetSy();
    // words that go on a table source or a query are no alias
    if (Sy == syIdent && !as && OneWord(*this, {"PIVOT", "UNPIVOT", "TABLESAMPLE", "APPLY", "OUTPUT"})) return;
    if (Sy == syIdent || Sy == syString) GetSy();
    else if (as) TestSy(syIdent);
}

// Serves more than SELECT: GROUP BY, ORDER BY, call arguments, OUTPUT, VALUES rows and the
// variables of FETCH INTO are read here too. It therefore accepts aliases and sort directions in
// all of those places.
void TMSSQLParser::SelectList(TDbObj* obj) {
    for (;;) {
        // A star at the start of an item stands for all columns; one after an operand is handled
        // by ExprTerm as a multiplication.
        if (Sy == syStar) GetSy();
        else Expression(obj);
        if (Sy == syEqual) {  // alias = value (a variable's assignment is read as a comparison)
            GetSy();
            Expression(obj);
        }
        // OFFSET is held back because in "ORDER BY a OFFSET 5 ROWS" it would otherwise be passed
        // as an alias of a, and StatementSelect would not see the clause.
        if (Sy == msAS || Sy == syString || (Sy == syIdent && !OneWord(*this, {"OFFSET"}))) Alias();
        if (Sy == msASC || Sy == msDESC) GetSy();
        if (Sy != syComma) break;
        GetSy();
    }
}

void TMSSQLParser::ClauseFrom(TDbObj* obj) {
    // Passed without a test, so callers have to make sure that FROM is current.
    GetSy();  // FROM
    for (;;) {
        SelectJoinedTable(obj);
        if (Sy != syComma) break;
        GetSy();
    }
}

// Reads a table source and then, from left to right, the joins that follow it. "a JOIN b ON x LEFT
// JOIN c ON y" takes two turns of the loop and three calls of SelectTableRef.
void TMSSQLParser::SelectJoinedTable(TDbObj* obj) {
    SelectTableRef(obj);
    for (;;) {
        // OUTER gets here only as the start of OUTER APPLY; the one in LEFT OUTER JOIN is passed
        // by the next branch.
        if (Sy == msCROSS || Sy == msOUTER) {
            GetSy();
            if (Sy == msJOIN || IsWord("APPLY")) GetSy();
            else TestAndGetSy(msJOIN);
        } else if (Sy == msINNER || Sy == msLEFT || Sy == msRIGHT || Sy == msFULL) {
            GetSy();
            if (Sy == msOUTER) GetSy();
            if (OneWord(*this, {"HASH", "MERGE", "LOOP", "REMOTE"})) GetSy();
            TestAndGetSy(msJOIN);
        } else if (Sy == msJOIN) {
            GetSy();
        } else if (IsWord("PIVOT") || IsWord("UNPIVOT")) {
            GetSy();
            if (TestAndGetSy(syLParent)) {
                Expression(obj);
                TestAndGetSy(msFOR);
                Obj_Ident(dboField, false);
                TestAndGetSy(msIN);
                SkipParens(nullptr);
                TestAndGetSy(syRParent);
            }
            Alias();
            // A PIVOT reshapes the source already read, so no new table source follows, and the
            // loop goes on to look for further joins.
            continue;
        } else {
            return;
        }
        SelectTableRef(obj);
        // ON is optional for every kind of join here, as CROSS JOIN and APPLY have none.
        if (Sy == msON) {
            GetSy();
            Expression(obj);
        }
    }
}

// Reads hints until some other symbol comes and tells whether there were any. SelectTableRef
// relies on the result to tell "t (NOLOCK)" from the arguments in "f(1)". The parentheses around
// the hints are the caller's to read.
bool TMSSQLParser::TableHint() {
    bool any = false;
    for (;;) {
        if (OneWord(*this, {"NOEXPAND", "FASTFIRSTROW", "NOLOCK", "NOWAIT", "PAGLOCK", "READCOMMITTED",
                            "READCOMMITTEDLOCK", "READPAST", "READUNCOMMITTED", "REPEATABLEREAD", "ROWLOCK",
                            "SERIALIZABLE", "TABLOCK", "TABLOCKX", "UPDLOCK", "XLOCK", "FORCESEEK", "FORCESCAN",
                            "SNAPSHOT", "KEEPIDENTITY", "KEEPDEFAULTS", "IGNORE_CONSTRAINTS", "IGNORE_TRIGGERS"}) ||
            Sy == msHOLDLOCK) {
            GetSy();
        } else if (Sy == msINDEX) {
            GetSy();
            // An index is given either as "INDEX = 1" or as a list, "INDEX (1, 2)".
            if (Sy == syEqual) {
                GetSy();
                ExprFactor(nullptr);
            } else if (TestAndGetSy(syLParent)) {
                for (;;) {
                    Expression(nullptr);
                    if (Sy != syComma) break;
                    GetSy();
                }
                TestAndGetSy(syRParent);
            }
        } else {
            return any;
        }
        any = true;
        // The comma is optional, so hints separated only by spaces are read as well.
        if (Sy == syComma) GetSy();
    }
}

// Reads one table source: something in parentheses, a rowset function or a name. Only a name
// reaches the LinkName call here; tables inside a nested query or join are linked when the
// recursion comes to them.
void TMSSQLParser::SelectTableRef(TDbObj* obj) {
    if (Sy == msDoubleColon) GetSy();
    if (Sy == syLParent) {
        GetSy();
        // A second parenthesis is given to StatementSelect, whose QueryTerm can open it. If a name
        // follows instead, as in "(a JOIN b ON x)", the parentheses only group a join.
        if (Sy == msSELECT || Sy == msWITH || Sy == syLParent) {
            StatementSelect(obj);
        } else if (Sy == msVALUES) {  // ( VALUES (..), (..) ) AS t (columns)
            GetSy();
            for (;;) {
                // One row is one factor: the parenthesis case of ExprFactor reads "(1, 2)" with
                // its inner comma, so the commas seen here separate rows.
                ExprFactor(obj);
                if (Sy != syComma) break;
                GetSy();
            }
        } else {
            SelectJoinedTable(obj);
        }
        TestAndGetSy(syRParent);
        Alias();
        if (Sy == syLParent) SkipParens(nullptr);  // column names
        return;
    }
    if (Sy == msOPENDATASOURCE || Sy == msOPENQUERY || Sy == msOPENROWSET || Sy == msOPENXML ||
        Sy == msCONTAINSTABLE || Sy == msFREETEXTTABLE) {
        // Kept because GetSy replaces the symbol, and only OPENXML may be followed by WITH and a
        // column list or table name.
        const bool xml = Sy == msOPENXML;
        GetSy();
        if (TestAndGetSy(syLParent)) {
            for (;;) {
                Expression(obj);
                // The semicolon is accepted because OPENROWSET uses it between the parts of its
                // connection data.
                if (Sy != syComma && Sy != sySemicolon) break;
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
        // A name may hang on the call itself, as after OPENDATASOURCE(...), where the point leads
        // to the table.
        if (Sy == syPoint) {
            GetSy();
            Obj_Ident(dboTable, false);
        }
        if (xml && Sy == msWITH) {
            GetSy();
            if (Sy == syLParent) {
                GetSy();
                for (;;) {
                    // A column here is a name, a type and an optional string that says where in
                    // the XML its value is found.
                    TestAndGetSy(syIdent);
                    ScratchType();
                    if (Sy == syString) GetSy();
                    if (Sy != syComma) break;
                    GetSy();
                }
                TestAndGetSy(syRParent);
            } else {
                Obj_Ident(dboTable, false);
            }
        }
        Alias();
        return;
    }
    if (Sy != syIdent) {
        ErrMsg("Unknown <table-source> in FROM-clause");
        if (Sy != syTerm && Sy != syEOF) GetSy();
        return;
    }
    // Read as a table, the name is split into schema and object, unlike the field reading in
    // ExprFactor: "sales.orders" gives NameSchema sales and NameObject orders. It is linked at
    // once, before arguments or hints can bring in other names.
    Obj_Ident(dboTable, true);
    LinkName(obj, NameSchema, NameObject, true, true);
    if (Sy == syLParent) {  // arguments of a table-valued function, or hints
        GetSy();
        // When hints were read, there are no arguments left to look for. The second test lets a
        // call with empty parentheses pass.
        if (!TableHint() && Sy != syRParent) {
            for (;;) {
                Expression(obj);
                if (Sy != syComma) break;
                GetSy();
            }
        }
        TestAndGetSy(syRParent);
    }
    Alias();
    if (Sy == syLParent) SkipParens(nullptr);  // column names of the alias
    // A WITH that no parenthesis follows does not belong to this table and stays unread; it may be
    // the WITH CUBE of a GROUP BY, for example.
    if (Sy == msWITH && IsWordAt("(")) {
        GetSy();
        GetSy();
        TableHint();
        TestAndGetSy(syRParent);
    }
}

// ---------------------------------------------------------------- data changes

void TMSSQLParser::StatementInsert(TDbObj* obj) {
    GetSy();  // INSERT
    if (Sy == msTOP) {
        GetSy();
        ExprFactor(obj);
        if (Sy == msPERCENT) GetSy();
    }
    if (Sy == msINTO) GetSy();
    if (Sy != syIdent) {
        ErrMsg("Unknown INSERT-statement");
        return;
    }
    Obj_Ident(dboTable, true);  // the target is named, not linked
    if (Sy == msWITH && IsWordAt("(")) {
        GetSy();
        GetSy();
        TableHint();
        TestAndGetSy(syRParent);
    }
    // The word after the parenthesis decides. In "INSERT t (a, b) SELECT ..." it is a column, and
    // the list is skipped; in "INSERT t (SELECT a FROM b)" the parenthesis is kept for the query
    // branch below.
    if (Sy == syLParent && !IsWordAt("SELECT") && !IsWordAt("WITH")) SkipParens(nullptr);  // columns
    if (IsWord("OUTPUT")) {
        GetSy();
        SelectList(obj);
        if (Sy == msINTO) {
            GetSy();
            Obj_Ident(dboTable, false);
            if (Sy == syLParent) SkipParens(nullptr);
        }
    }
    if (Sy == syLParent) {
        GetSy();
        StatementSelect(obj);
        TestAndGetSy(syRParent);
        if (Sy == msORDER) {
            GetSy();
            TestAndGetSy(msBY);
            SelectList(obj);
        }
    } else if (Sy == msDEFAULT) {
        GetSy();
        TestAndGetSy(msVALUES);
    } else if (Sy == msEXECUTE) {
        // EXECUTE is still the current symbol here, so ParseStatement reads it as a statement in
        // its own right.
        ParseStatement(obj);
    } else if (Sy == msSELECT || Sy == msWITH) {
        StatementSelect(obj);
    } else if (Sy == msVALUES) {
        GetSy();
        for (;;) {
            // One turn for each row: "VALUES (1, 2), (3, 4)" comes through here twice, while the
            // commas inside a row are read by SelectList.
            if (!TestAndGetSy(syLParent)) break;
            SelectList(obj);
            TestAndGetSy(syRParent);
            if (Sy != syComma) break;
            GetSy();
        }
    } else {
        ErrMsg("Unknown INSERT-statement");
    }
}

void TMSSQLParser::StatementUpdate(TDbObj* obj) {
    GetSy();  // UPDATE
    // UPDATE STATISTICS shares only its first word with the data change. It is read completely in
    // this block, which returns before SET is expected.
    if (Sy == msSTATISTICS) {
        GetSy();
        Obj_IdentName();
        if (Sy == syIdent) GetSy();
        else if (Sy == syLParent) SkipParens(nullptr);
        if (Sy == msWITH) {
            GetSy();
            for (;;) {
                if (IsWord("SAMPLE")) {
                    GetSy();
                    SimpleExpression(obj);
                    if (Sy == msPERCENT || IsWord("ROWS")) GetSy();
                } else if (OneWord(*this, {"FULLSCAN", "RESAMPLE", "NORECOMPUTE", "COLUMNS"}) || Sy == msALL ||
                           Sy == msINDEX) {
                    GetSy();
                } else {
                    break;
                }
                if (Sy == syComma) GetSy();
            }
        }
        return;
    }
    if (Sy == msTOP) {
        GetSy();
        ExprFactor(obj);
        if (Sy == msPERCENT) GetSy();
    }
    Obj_Ident(dboTable, true);  // the target is named, not linked
    if (Sy == msWITH && IsWordAt("(")) {
        GetSy();
        GetSy();
        TableHint();
        TestAndGetSy(syRParent);
    }
    TestAndGetSy(msSET);
    for (;;) {
        if (Sy != syIdent) {
            TestSy(syIdent);
            break;
        }
        Obj_Ident(dboField, false);
        if (Sy == syLParent) {  // column.method(arguments)
            GetSy();
            if (Sy != syRParent) SelectList(obj);
            TestAndGetSy(syRParent);
        } else {
            // =, or a compound operator before it
            if (Sy == syPlus || Sy == syMinus || Sy == syStar || Sy == sySlash || Sy == syPercent ||
                Sy == syAmpersand || Sy == msBar || Sy == msCaret)
                GetSy();
            // In "SET a += 1" the plus and the equals sign are two symbols; the first was passed
            // above and the second is required here. A plain assignment has only the second.
            TestAndGetSy(syEqual);
            // Expression reads neither commas nor aliases, so a comma leads to the next
            // assignment, and OUTPUT or FROM stays current for DataChangeTail.
            Expression(obj);
        }
        if (Sy != syComma) break;
        GetSy();
    }
    DataChangeTail(obj);
}

// OUTPUT [INTO table], FROM, WHERE and OPTION after UPDATE ... SET and DELETE [FROM] table.
void TMSSQLParser::DataChangeTail(TDbObj* obj) {
    if (IsWord("OUTPUT")) {
        GetSy();
        SelectList(obj);
        if (Sy == msINTO) {
            GetSy();
            Obj_Ident(dboTable, false);
        }
    }
    // For a DELETE this is the second FROM, as in "DELETE FROM a FROM b JOIN c ON x"; the first
    // has been passed by StatementDelete.
    if (Sy == msFROM) ClauseFrom(obj);
    if (Sy == msWHERE) {
        GetSy();
        Expression(obj);
    }
    if (Sy == msOPTION) ExpressionText(obj);
}

void TMSSQLParser::StatementDelete(TDbObj* obj) {
    GetSy();  // DELETE
    if (Sy == msTOP) {
        GetSy();
        ExprFactor(obj);
        if (Sy == msPERCENT) GetSy();
    }
    if (Sy == msFROM) GetSy();
    // Alias refuses OUTPUT unless AS stands before it, so in "DELETE t OUTPUT deleted.id" the word
    // is not lost as an alias of t and DataChangeTail finds it.
    SelectJoinedTable(obj);  // the table deleted from is a table source, linked as one
    DataChangeTail(obj);
}

// ---------------------------------------------------------------- declarations and cursors

void TMSSQLParser::StatementDeclare(TDbObj* obj) {
    GetSy();  // DECLARE
    for (;;) {
        // Each turn reads one declaration, from its name to the comma. The kind is known only
        // after the optional words: INSENSITIVE and SCROLL can stand before CURSOR, and what is
        // neither CURSOR nor TABLE is read as a data type.
        if (!TestAndGetSy(syIdent)) return;
        if (Sy == msAS) GetSy();
        if (IsWord("INSENSITIVE")) GetSy();
        if (IsWord("SCROLL")) GetSy();
        if (Sy == msCURSOR) {
            DeclareCursor(obj);
        } else if (Sy == msTABLE) {  // a table variable: its columns stay out of the model
            GetSy();
            SkipParens(nullptr);
        } else {
            ScratchType();
            if (Sy == syEqual) {
                GetSy();
                Expression(obj);
            }
        }
        if (Sy != syComma) return;
        GetSy();
    }
}

// Shared by DECLARE and by expressions that contain CURSOR. The word itself has to be current on
// entry, as it is passed without a test. The options after it may come in any order and number.
void TMSSQLParser::DeclareCursor(TDbObj* obj) {
    GetSy();  // CURSOR
    while (OneWord(*this, {"LOCAL", "GLOBAL", "FORWARD_ONLY", "SCROLL", "STATIC", "KEYSET", "DYNAMIC",
                           "FAST_FORWARD", "READ_ONLY", "SCROLL_LOCKS", "OPTIMISTIC", "TYPE_WARNING"}))
        GetSy();
    auto readOnlyOrUpdate = [&] {
        if (Sy == msREAD) {
            GetSy();
            if (IsWord("ONLY")) GetSy();
            else ErrMsg("Must be: READ ONLY / UPDATE");
        } else if (Sy == msUPDATE) {
            GetSy();
            if (Sy == msOF) {
                GetSy();
                SelectList(obj);
            }
        } else {
            ErrMsg("Must be: READ ONLY / UPDATE");
        }
    };
    // A cursor variable is declared with no query, so the absence of FOR is not an error.
    if (Sy != msFOR) return;
    GetSy();
    if (Sy != msSELECT && Sy != msWITH && Sy != syLParent) {
        readOnlyOrUpdate();
        return;
    }
    StatementSelect(obj);
    if (Sy == msFOR) {
        GetSy();
        readOnlyOrUpdate();
    }
}

void TMSSQLParser::StatementFetch(TDbObj* obj) {
    GetSy();  // FETCH
    if (OneWord(*this, {"NEXT", "PRIOR", "FIRST", "LAST"})) GetSy();
    if (IsWord("ABSOLUTE") || IsWord("RELATIVE")) {
        GetSy();
        // A position may be signed, as in "ABSOLUTE -1"; the sign is read by ExprFactor.
        SimpleExpression(obj);
    }
    if (Sy == msFROM) GetSy();
    if (IsWord("GLOBAL")) GetSy();
    Obj_IdentName();
    if (Sy == msINTO) {
        GetSy();
        SelectList(obj);
    }
}

void TMSSQLParser::StatementRaisError(TDbObj* obj) {
    GetSy();  // RAISERROR
    // Decides how the argument list ends: with parentheses at the closing one, without them at the
    // first symbol that cannot begin an expression.
    const bool paren = Sy == syLParent;
    if (paren) GetSy();
    for (;;) {
        if (Sy == syRParent || Sy == syTerm || Sy == syEOF || Sy == msWITH) break;
        if (!ExprBegSymSet()) {
            // Without parentheses such a symbol belongs to what comes next and is left unread.
            // Within them it is reported and passed, so that the loop moves on.
            if (!paren && Sy != syComma) break;
            // an argument that reads nothing
            ErrMsg("RaisError loop");
            GetSy();
            continue;
        }
        Expression(obj);
        // The comma may be missing, so the form "RAISERROR 50001 'text'" is read as two arguments.
        if (Sy == syComma) GetSy();
    }
    if (paren) TestAndGetSy(syRParent);
    if (Sy == msWITH) {
        GetSy();
        for (;;) {
            // Options such as LOG or NOWAIT are only required to be names; they are not checked
            // against a list.
            TestAndGetSy(syIdent);
            if (Sy != syComma) break;
            GetSy();
        }
    }
}

}  // namespace qx::dbc
