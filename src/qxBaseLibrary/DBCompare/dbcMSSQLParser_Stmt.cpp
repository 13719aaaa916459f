// Transact-SQL statements, expressions and queries: read for where they end
// and for the tables, views and routines they name.
#include <algorithm>

#include "dbcMSSQLParser.h"

namespace qx::dbc {

namespace {
// Words that begin a statement of their own at the outer level of a query.
bool StartsStatement(int sy) {
    // WITH and "(" are missing here although both can open a query: they also occur in the middle
    // of one, as in a table hint, and would cut a running expression short.
    switch (sy) {
        case msSELECT: case msINSERT: case msUPDATE: case msDELETE: case msSET: case msCREATE: case msALTER:
        case msDROP: case msGRANT: case msREVOKE: case msDENY: case msEXECUTE: case msIF: case msWHILE:
        case msBEGIN: case msEND: case msELSE: case msDECLARE: case msPRINT: case msRETURN: case msUSE:
        case msRAISERROR: case msCOMMIT: case msROLLBACK: case msSAVE: case msGOTO: case msBREAK:
        case msCONTINUE: case msOPEN: case msCLOSE: case msFETCH: case msDEALLOCATE: case msTRUNCATE:
        case msWAITFOR: case msLabel: case msDBCC: case msKILL: case msCHECKPOINT: case msRECONFIGURE:
        case msBACKUP: case msRESTORE: case msSETUSER: case msSHUTDOWN: case msREADTEXT: case msWRITETEXT:
        case msUPDATETEXT: case msEndConversation: case msBULK: case msDUMP:
            return true;
        default: return false;
    }
}

// Statements read as a run of tokens.
bool PlainStatement(int sy) {
    switch (sy) {
        case msPRINT: case msRAISERROR: case msOPEN: case msCLOSE: case msFETCH: case msDEALLOCATE:
        case msTRUNCATE: case msWAITFOR: case msDBCC: case msKILL: case msCHECKPOINT: case msRECONFIGURE:
        case msBACKUP: case msRESTORE: case msSETUSER: case msSHUTDOWN: case msREADTEXT: case msWRITETEXT:
        case msUPDATETEXT: case msEndConversation: case msBULK: case msDUMP: case msGOTO: case msDECLARE: case msRETURN:
        case msSELECT: case msINSERT: case msUPDATE: case msDELETE: case msWITH: case syLParent:
            return true;
        default: return false;
    }
}
}  // namespace

bool TMSSQLParser::StartsStatementAt() const { return StartsStatement(Sy); }

// Reads one statement starting at the current symbol and leaves Sy on the first symbol that is not
// part of it; a closing semicolon is left to the caller. The result is false when the statement is
// not known, and the caller then has to report it and step on.
bool TMSSQLParser::ParseStatement(TDbObj* obj) {
    // At the limit the rest of the batch is skipped up to its terminator. Returning true keeps the
    // direct caller from adding an "unknown statement" message to the one given here.
    if (Nesting >= kMaxNesting) {
        ErrMsg("Nested too deeply");
        while (Sy != syTerm && Sy != syEOF) GetSy();
        return true;
    }
    // The destructor lowers Nesting again on whichever of the many returns below is taken, so the
    // count stays equal to the levels really open.
    struct Depth {
        int& n;
        explicit Depth(int& v) : n(v) { ++n; }
        ~Depth() { --n; }
    } depth(Nesting);
    switch (Sy) {
        case msCREATE: GetSy(); StatementCreate(obj); return true;
        case msALTER: GetSy(); StatementAlter(obj); return true;
        case msDROP: GetSy(); StatementDrop(); return true;
        case msGRANT: GetSy(); StatementGrant(false); return true;
        case msDENY: GetSy(); StatementGrant(true); return true;
        case msREVOKE: GetSy(); StatementRevoke(); return true;
        case msEXECUTE: {
            GetSy();
            if (Sy == msAS) {  // EXECUTE AS USER | LOGIN = name, EXECUTE AS CALLER
                GetSy();
                if (Sy == msUSER || IsWord("LOGIN")) {
                    GetSy();
                    TestAndGetSy(syEqual);
                    SimpleExpression(obj);
                } else if (IsWord("CALLER")) {
                    GetSy();
                } else {
                    ErrMsg("Must be: LOGIN / USER / CALLER");
                }
                return true;
            }
            if (Sy == syLParent || Sy == syString) {  // EXEC ('dynamic text')
                ExpressionText(obj);
                return true;
            }
            // IsWordAt looks at the symbol after the current one. In EXEC @r = dbo.P 1 the two
            // GetSy calls step over @r and "=", and dbo.P is read as the procedure. In EXEC @p 1
            // there is no "=", so the variable itself stands for the procedure.
            if (Sy == syIdent && !Ident.empty() && Ident[0] == '@' && IsWordAt("=")) {  // @ret = proc
                GetSy();
                GetSy();
            }
            if (Sy == syIdent && !Ident.empty() && Ident[0] == '@') {  // EXEC @procvar
                GetSy();
                ParseExecProc(obj);
                return true;
            }
            // a procedure call makes no link to the procedure
            Obj_Ident(dboProcedure, false);
            ParseExec(obj, NameObject);
            return true;
        }
        case msSET: {
            GetSy();
            StatementSet(obj);
            return true;
        }
        case msDISK:
            GetSy();
            // An unknown word is reported, but the statement is still read to its end, so parsing
            // goes on with the next one.
            if (!IsWord("INIT") && !IsWord("REINIT") && !IsWord("RESIZE") && !IsWord("MIRROR") && !IsWord("REMIRROR") &&
                !IsWord("UNMIRROR") && !IsWord("REFIT") && !IsWord("RELEASE"))
                ErrMsg("Unknown DISK statement");
            ExpressionText(obj);
            return true;
        case msBEGIN: {
            GetSy();
            // BEGIN opens either a transaction or a block. DISTRIBUTED is followed by TRANSACTION,
            // hence the additional step, and a name, variable or string may come after that.
            if (Sy == msTRANSACTION || Sy == msDISTRIBUTED) {
                if (Sy == msDISTRIBUTED) GetSy();
                GetSy();
                if (Sy == syIdent || Sy == syString) GetSy();
                if (Sy == msWITH && IsWordAt("MARK")) {  // WITH MARK ['description']
                    GetSy();
                    GetSy();
                    if (Sy == syString) GetSy();
                }
                return true;
            }
            // The halves of TRY ... CATCH are two separate statements here: END TRY finishes this
            // call, and BEGIN CATCH is read by the next one as a block of its own.
            if (IsWord("TRY") || IsWord("CATCH")) GetSy();
            while (Sy != msEND && Sy != syTerm && Sy != syEOF) {
                // Remembers where the statement began. If it was accepted without any symbol being
                // consumed, the check at the end of the loop steps over one, since otherwise the
                // loop would never finish.
                const int before = SyStart;
                if (!ParseStatement(obj)) {
                    ErrMsg("Unknown Statement: " + SyWord);
                    GetSy();
                    // The block is given up at its first unknown statement, whereas ParseBody
                    // reports one and carries on. Unless END happens to come next, the missing END
                    // is reported as well.
                    break;
                }
                while (Sy == sySemicolon) GetSy();
                if (SyStart == before && Sy != msEND && Sy != syTerm && Sy != syEOF) GetSy();
            }
            if (Sy == msEND) GetSy();
            else ErrMsg("Must be: END");
            if (IsWord("TRY") || IsWord("CATCH")) GetSy();
            return true;
        }
        case msIF: case msWHILE: {
            GetSy();
            Expression(obj);
            if (Sy == syTerm || Sy == syEOF) return true;
            auto branch = [&] {
                if (ParseStatement(obj)) return;
                ErrMsg("Missing / unknown: DDL-statement: " + SyWord);
                GetSy();
            };
            // The branch is exactly one statement, possibly a BEGIN block. Semicolons after it are
            // skipped so that in IF @a = 1 PRINT 'x'; ELSE PRINT 'y' the ELSE still finds its IF.
            // With nested IFs the inner call returns last-read first, so an ELSE goes to the
            // innermost one.
            branch();
            while (Sy == sySemicolon) GetSy();
            if (Sy == msELSE) {
                GetSy();
                branch();
            }
            return true;
        }
        case msCOMMIT: case msROLLBACK: case msSAVE:
            GetSy();
            if (Sy == msTRANSACTION || IsWord("WORK")) GetSy();
            // The transaction's name is optional; an unbracketed identifier or a string directly
            // behind the keyword is taken for it.
            if ((Sy == syIdent && !BracketedIdent) || Sy == syString) GetSy();
            return true;
        case msUSE:
            GetSy();
            // USE changes the connection options while parsing, so after a script with several of
            // them the last one read stands.
            ConnectionOptions->DatabaseName = Sy == syString ? ValueText : RawIdent();
            GetSy();
            return true;
        case msBREAK: case msCONTINUE: case msLabel:
            GetSy();
            return true;
        case msWAITFOR:
            GetSy();
            if (IsWord("DELAY") || IsWord("TIME")) {
                GetSy();
                SimpleExpression(obj);
            } else if (Sy == syLParent) {  // WAITFOR (RECEIVE ...) [, TIMEOUT n]
                SkipParens(obj);
                if (Sy == syComma) {
                    GetSy();
                    if (IsWord("TIMEOUT")) GetSy();
                    SimpleExpression(obj);
                }
            } else {
                ErrMsg("Must be: DELAY/TIME / (...)");
            }
            return true;
        case msBACKUP: case msRESTORE: {
            const bool backup = Sy == msBACKUP;
            GetSy();
            if (Sy != msDATABASE && Sy != msTRANSACTION && !IsWord("LOG") && !IsWord("TRAN")) {
                ErrMsg(backup ? "Unknown BACKUP-statement" : "Unknown RESTORE statement");
                GetSy();
                return true;
            }
            GetSy();
            if (!backup) {  // the database's name (or a variable's, or a string) names the batch
                // The name must be taken before ExpressionText runs, because that call moves past
                // it to the end of the statement.
                const std::string name = Sy == syString ? ValueText : RawIdent();
                SetRecord(stStatement, name, dboDatabase, odbUnknown);
            }
            ExpressionText(obj);
            return true;
        }
        default: break;
    }
    switch (Sy) {
        case msKILL:  // a reserved word without a reader of its own
            ErrMsg("Unknown statement: " + SyWord);
            ErrMsg("Missing / unknown: DDL-statement: " + SyWord);
            GetSy();
            return false;
        case msSELECT: case msWITH: case syLParent: StatementSelect(obj); return true;
        case msINSERT: StatementInsert(obj); return true;
        case msUPDATE: StatementUpdate(obj); return true;
        case msDELETE: StatementDelete(obj); return true;
        case msDECLARE: StatementDeclare(obj); return true;
        case msRAISERROR: StatementRaisError(obj); return true;
        case msFETCH: StatementFetch(obj); return true;
        case msPRINT:
            GetSy();
            Expression(obj);
            if (Sy == syComma) {
                GetSy();
                ParseExecProc(obj);
            }
            return true;
        case msRETURN:
            GetSy();
            // The value is optional. The test asks whether the current symbol can begin an
            // expression at all; if not, it is left for the next statement.
            if (ExprBegSymSet()) Expression(obj);
            return true;
        case msOPEN: case msCLOSE: case msDEALLOCATE:
            GetSy();
            if (Sy == msCURSOR || IsWord("GLOBAL")) GetSy();
            Obj_IdentName();
            return true;
        case msGOTO:
            GetSy();
            TestAndGetSy(syIdent);
            return true;
        case msTRUNCATE:
            GetSy();
            TestAndGetSy(msTABLE);
            Obj_Ident(dboTable, false);
            return true;
        default: break;
    }
    // Kinds that neither switch reads arrive here, such as DBCC, CHECKPOINT or BULK. Their keyword
    // must be consumed first: ExpressionText stops at a word that starts a statement and would
    // return without moving.
    if (PlainStatement(Sy)) {
        const bool dml = Sy == msSELECT || Sy == msINSERT || Sy == msUPDATE || Sy == msDELETE || Sy == msWITH ||
                         Sy == syLParent;
        if (dml) {
            StatementSelect(obj);
        } else {
            GetSy();
            ExpressionText(obj);
        }
        return true;
    }
    // These words come from the scanner as plain identifiers. They have to be tested before the
    // bare procedure call below, which would otherwise take MERGE for the name of a procedure.
    if (Sy == syIdent && (IsWord("MERGE") || IsWord("THROW") || IsWord("SEND") || IsWord("RECEIVE") || IsWord("REVERT") ||
                          IsWord("MOVE") || IsWord("ENABLE") || IsWord("DISABLE"))) {
        GetSy();
        ExpressionText(obj);
        return true;
    }
    if (Sy == syIdent && !BracketedIdent) {
        // a procedure called without EXECUTE: its arguments follow the name
        Obj_Ident(dboProcedure, false);
        ParseExec(obj, NameObject);
        return true;
    }
    // Nothing has been consumed on this path. A caller that loops must step over the symbol
    // itself.
    return false;
}

void TMSSQLParser::StatementSet(TDbObj* obj) {
    auto onOff = [&](const char* message) {
        if (Sy == msON || Sy == msOFF) GetSy();
        else ErrMsg(message);
    };
    // Accepted levels return from inside the branches. Whatever falls through, such as READ
    // followed by an unknown word, ends at the single error message below. ISOLATION and LEVEL are
    // stepped over when present and are not demanded.
    if (Sy == msTRANSACTION) {
        GetSy();
        if (IsWord("ISOLATION")) GetSy();
        if (IsWord("LEVEL")) GetSy();
        if (Sy == msREAD) {
            GetSy();
            if (IsWord("UNCOMMITTED") || IsWord("COMMITTED")) {
                GetSy();
                return;
            }
        } else if (IsWord("REPEATABLE")) {
            GetSy();
            if (Sy == msREAD) {
                GetSy();
                return;
            }
        } else if (IsWord("SERIALIZABLE") || IsWord("SNAPSHOT") || Sy == syInteger) {
            GetSy();
            return;
        }
        ErrMsg("Unknown transaction isolation level");
        return;
    }
    // The name is tested both as a word and as a symbol of its own, so it is found whichever way
    // the scanner delivers it.
    if (IsWord("IDENTITY_INSERT") || Sy == msIDENTITY_INSERT) {
        GetSy();
        Obj_IdentName();
        onOff("Must be: ON / OFF.");
        return;
    }
    if (Sy != syIdent || BracketedIdent) {
        // ROWCOUNT, TEXTSIZE, STATISTICS, OFFSETS and the like take their value as a run of symbols
        if (Sy == msROWCOUNT || Sy == msTEXTSIZE || Sy == msSTATISTICS || Sy == msOFFSETS) {
            GetSy();
            ExpressionText(obj);
            return;
        }
        ErrMsg("Unknown SET-statement.");
        GetSy();
        return;
    }
    // An assignment to a variable is read as one expression, with the "=" and the value included.
    if (!Ident.empty() && Ident[0] == '@') {
        Expression(obj);
        return;
    }
    // options, one or a list, and ON or OFF
    static const char* const flags[] = {"NOCOUNT", "IMPLICIT_TRANSACTIONS", "ARITHABORT", "NUMERIC_ROUNDABORT",
                                        "CONCAT_NULL_YIELDS_NULL", "ANSI_WARNINGS", "NOEXEC", "ANSI_NULLS",
                                        "QUOTED_IDENTIFIER", "XACT_ABORT", "ANSI_NULL_DFLT_ON", "ANSI_NULL_DFLT_OFF",
                                        "ANSI_DEFAULTS", "ARITHIGNORE", "CURSOR_CLOSE_ON_COMMIT", "FMTONLY",
                                        "FORCEPLAN", "PARSEONLY", "REMOTE_PROC_TRANSACTIONS", "SHOWPLAN_ALL",
                                        "SHOWPLAN_TEXT", "SHOWPLAN_XML"};
    auto isFlag = [&] {
        for (const char* f : flags)
            if (IsWord(f)) return true;
        return false;
    };
    // An option outside the list need not take ON or OFF, so its value is read as a run of symbols
    // without further checks.
    if (!isFlag()) {
        ExpressionText(obj);
        return;
    }
    // One ON or OFF closes the whole list, so the names are remembered until it is reached. SET
    // QUOTED_IDENTIFIER, ANSI_NULLS ON sets both flags in the loop and then turns both settings
    // on.
    bool quoted = false, ansiNulls = false, strict = false;
    for (;;) {
        quoted = quoted || IsWord("QUOTED_IDENTIFIER");
        ansiNulls = ansiNulls || IsWord("ANSI_NULLS");
        strict = strict || IsWord("QUOTED_IDENTIFIER") || IsWord("ANSI_NULLS");
        GetSy();
        if (Sy != syComma) break;
        GetSy();
        if (!isFlag() && Sy != syIdent) break;
    }
    const bool on = Sy == msON;
    if (Sy == msON || Sy == msOFF) {
        // Stored before onOff steps past ON or OFF, because that step already fetches the
        // following symbol, which should be read under the new setting.
        if (quoted) QuotedIdentifier = on;
        if (ansiNulls) AnsiNulls = on;
    }
    onOff(strict ? "Must be: ON / OFF." : "Must be: ON / OFF");
}

void TMSSQLParser::ParseBody(TDbObj* obj, bool untilEnd) {
    // With untilEnd the closing END stops the loop but is not consumed; it belongs to the caller.
    while (Sy != syTerm && Sy != syEOF && !(untilEnd && Sy == msEND)) {
        const int before = SyStart;
        if (!ParseStatement(obj)) {
            // After an unknown statement the parser moves one symbol and tries again there, so one
            // bad statement can lead to several messages, but what follows it is still read.
            ErrMsg("Unknown statement: " + SyWord);
            GetSy();
        }
        while (Sy == sySemicolon) GetSy();
        // Forces progress when neither the statement nor the semicolons moved the position.
        if (SyStart == before && Sy != syTerm && Sy != syEOF) GetSy();
    }
}

// A run of tokens up to where the next statement begins. Parentheses are
// counted without recursion; names after FROM, JOIN, INTO, UPDATE and the
// names of called functions become dependencies of obj.
std::string TMSSQLParser::ExpressionText(TDbObj* obj) {
    // The start position is kept because the result is the source text itself, cut out at the end,
    // and not a text rebuilt from the symbols.
    const int start = SyStart;
    // depth counts open parentheses and cases counts CASEs without their END. prev is the symbol
    // handled last, or -1 before the first one; what a word means below often depends on it.
    int depth = 0, cases = 0;
    int prev = -1;
    // tableNext means that an identifier coming now is a table name. fromList stays on through a
    // FROM list so that a comma sets tableNext again. In FROM A, B WHERE x the names A and B are
    // read this way, and WHERE switches the list off, so later commas bring no tables.
    bool tableNext = false, fromList = false, reported = false, groupBy = false, sourceNext = false;
    int hintDepth = -1;  // depth of the OPTION ( hints ) list
    auto word = [&] { return UpperCase(Sy == syIdent ? Ident : SyWord); };
    bool linkNext = false;
    auto readName = [&] {
        Obj_Ident(dboTable, false);
        if (!linkNext) return;
        // A name followed by "(" is a table function, as in FROM dbo.F(1), and is linked as a
        // routine; without it the name is linked as a table or view.
        if (Sy == syLParent) LinkName(obj, NameSchema, NameObject, false, true);
        else LinkName(obj, NameSchema, NameObject, true, false);
    };
    while (Sy != syTerm && Sy != syEOF) {
        // Stops apply at the outer level only; inside parentheses a SELECT is a subquery and is
        // read through. A ")" at depth 0 belongs to the caller and is left in place, which also
        // keeps depth from falling below zero.
        if (depth == 0) {
            if (Sy == sySemicolon) break;
            if (Sy == syRParent) break;
            // An END or ELSE belongs to a CASE as long as one is open. In CASE WHEN @a = 1 THEN 2
            // ELSE 3 END END the first END closes the CASE, and the second, finding none open,
            // ends the run and is left for the surrounding block.
            if (Sy == msCASE) ++cases;
            else if (Sy == msEND && cases > 0) {
                --cases;
                prev = Sy;
                GetSy();
                continue;
            }
            if (Sy == msELSE && cases > 0) {
                prev = Sy;
                GetSy();
                continue;
            }
            // Words that would start a statement but carry on this one: the SELECT after UNION,
            // UNION ALL, EXCEPT or INTERSECT, the UPDATE of FOR UPDATE, and a SELECT that is the
            // very first symbol. So SELECT 1 UNION ALL SELECT 2 is a single run.
            const bool cont = prev == msUNION || prev == msALL || prev == msEXCEPT || prev == msINTERSECT ||
                              prev == msFOR || (prev == -1 && Sy == msSELECT);
            if (StartsStatement(Sy) && !cont) break;
        } else if (Sy == msCASE) {
            ++cases;
        } else if (Sy == msEND && cases > 0) {
            --cases;
        }
        if (tableNext && Sy == syIdent) {
            tableNext = sourceNext = false;
            readName();
            prev = syIdent;
            continue;
        }
        // FROM, JOIN or a comma in the list must be followed by a source, and these symbols cannot
        // be one. The error does not end the run. Both flags are then cleared, as they apply to a
        // single symbol.
        if (sourceNext && (Sy == syInteger || Sy == syFloat || Sy == syString || Sy == msWHERE || Sy == msGROUP ||
                           Sy == msORDER || Sy == msFROM || Sy == msSELECT || Sy == syComma))
            ErrMsg("Unknown <table-source> in FROM-clause");
        tableNext = sourceNext = false;
        // Checks the first word of each hint, that is, the one after "(" or a comma at the list's
        // own depth. In OPTION (MAXRECURSION 10, FAST 5) the words MAXRECURSION and FAST are
        // looked up and the numbers are not. A nested list, as in OPTIMIZE FOR (...), lies one
        // level deeper and is left out.
        if (hintDepth >= 0 && depth == hintDepth && (prev == syLParent || prev == syComma)) {
            static const char* const hints[] = {"HASH", "ORDER", "CONCAT", "MERGE", "LOOP", "FORCE", "ROBUST", "KEEP",
                                                "KEEPFIXED", "EXPAND", "MAXRECURSION", "USE", "FAST", "MAXDOP",
                                                "RECOMPILE", "OPTIMIZE", "PARAMETERIZATION", "TABLE", "QUERYTRACEON",
                                                "IGNORE_NONCLUSTERED_COLUMNSTORE_INDEX", "NO_PERFORMANCE_SPOOL"};
            const std::string w = word();
            if (std::find(std::begin(hints), std::end(hints), w) == std::end(hints)) ErrMsg("Unknown <query_hint>");
        }
        switch (Sy) {
            case msIS:
                GetSy();
                if (Sy == msNOT) GetSy();
                if (Sy == msNULL) {
                    GetSy();
                    // IS NULL is a whole condition: no comparison takes it as its left side
                    if (Sy == syEqual || Sy == syLess || Sy == syGreater || Sy == syLessEqual ||
                        Sy == syGreaterEqual || Sy == syNotEqual || Sy == syEqualEqual)
                        ErrMsg("Invalid expression: a comparison cannot follow IS NULL");
                    prev = msNULL;
                    continue;
                }
                // DISTINCT is not consumed here: it stays the current symbol and the next turn of
                // the loop reads it.
                if (Sy != msDISTINCT) ErrMsg("Must be: NULL/DISTINCT FROM.");
                prev = msIS;
                continue;
            case msWITH:
                // After GROUP BY at the outer level, WITH can introduce CUBE or ROLLUP. Anywhere
                // else it passes as an ordinary symbol, which lets table hints through.
                if (groupBy && depth == 0) {
                    GetSy();
                    if (!IsWord("CUBE") && !IsWord("ROLLUP")) ErrMsg("Must be: CUBE / ROLLUP");
                    groupBy = false;
                    prev = msWITH;
                    continue;
                }
                break;
            case msCOMPUTE: {
                GetSy();
                static const char* const aggregates[] = {"AVG", "COUNT", "MIN", "MAX", "SUM",
                                                         "STDEV", "STDEVP", "VAR", "VARP"};
                // The aggregate's name is only checked. It remains the current symbol, so the loop
                // reads it together with its argument list.
                const std::string w = word();
                if (std::find(std::begin(aggregates), std::end(aggregates), w) == std::end(aggregates))
                    ErrMsg("Unknown aggregate function in COMPUTE-clause");
                prev = msCOMPUTE;
                continue;
            }
            case msOPTION:
                // The parenthesis is not open yet, so the list will lie one level below the
                // present depth: at depth 0 this stores 1, and the "(" that follows raises depth
                // to 1.
                if (depth == 0 && IsWordAt("(")) hintDepth = depth + 1;
                fromList = groupBy = false;
                break;
            case syLParent:
                // The message is given once per run; reading continues, since depth is merely a
                // counter.
                if (++depth > kMaxNesting && !reported) {
                    ErrMsg("Nested too deeply");
                    reported = true;
                }
                break;
            case syRParent:
                // Closing the hint list takes depth from 1 to 0, below hintDepth, and the word
                // check ends. A ")" of a nested list only returns to 1 and keeps it active.
                if (--depth < hintDepth) hintDepth = -1;
                break;
            case msFROM: case msJOIN: case msINTO: case msUPDATE:
                // the table of INTO and UPDATE is named, not linked
                linkNext = Sy == msFROM || Sy == msJOIN;
                tableNext = true;
                fromList = Sy == msFROM || Sy == msJOIN;
                sourceNext = fromList;
                break;
            case syComma:
                if (fromList) tableNext = sourceNext = true;
                break;
            case msGROUP:
                fromList = false;
                groupBy = true;
                break;
            case msWHERE: case msORDER: case msHAVING: case msON: case msUNION: case msEXCEPT:
            case msINTERSECT: case msSET:
                fromList = groupBy = false;
                break;
            case syIdent:
                if (Sy == syIdent) {
                    // schema.function( ... )
                    const std::string first = Ident;
                    // Only a two-part name followed by "(" becomes a link. COUNT(x) has no schema
                    // and T.C has no parenthesis, so neither is linked.
                    GetSy();
                    if (Sy == syPoint) {
                        GetSy();
                        if (Sy == syIdent) {
                            const std::string second = Ident;
                            GetSy();
                            if (Sy == syLParent) LinkName(obj, Up(first), Up(second), false, true);
                        }
                    }
                    prev = syIdent;
                    // GetSy has already moved to the symbol after the name, so the common step at
                    // the foot of the loop must be left out or that symbol would be lost.
                    continue;
                }
                break;
            default: break;
        }
        prev = Sy;
        GetSy();
    }
    return Trim(CopyTxtFrom(start));
}

void TMSSQLParser::ParseExecProc(TDbObj* obj) {
    // arguments separated by ",": [@name =] value [OUTPUT]
    while (Sy != syTerm && Sy != syEOF && Sy != sySemicolon) {
        // In @a = 1, @b = @x OUTPUT the name and "=" are stepped over in pairs, leaving 1 and @x
        // to be read as values. A variable without "=" behind it is itself a value.
        if (Sy == syIdent && !Ident.empty() && Ident[0] == '@' && IsWordAt("=")) {
            GetSy();
            GetSy();
        }
        // DEFAULT and NULL are accepted as whole values. A word that starts a statement, or a ")",
        // ends the list unread, so a call without arguments can be followed directly by the next
        // statement.
        if (Sy == msDEFAULT || Sy == msNULL) GetSy();
        else if (StartsStatement(Sy) || Sy == syRParent) break;
        else SimpleExpression(obj);
        if (Sy == syEqual) {  // @name = value
            GetSy();
            if (Sy == msDEFAULT || Sy == msNULL) GetSy();
            else SimpleExpression(obj);
        }
        if (IsWord("OUTPUT") || IsWord("OUT")) GetSy();
        if (Sy != syComma) break;
        GetSy();
    }
}

void TMSSQLParser::SkipParens(TDbObj* obj) {
    // Does nothing unless the current symbol is "(".
    if (Sy != syLParent) return;
    GetSy();
    ExpressionText(obj);
    // Expression stops at the closing parenthesis of this level, or at a
    // statement inside it (a query); read on to the matching ")"
    int guard = 0;
    while (Sy != syRParent && Sy != syTerm && Sy != syEOF) {
        const int before = SyStart;
        // ExpressionText returns at once on words such as INSERT or DELETE, so inner queries go to
        // StatementSelect instead.
        if (Sy == msSELECT || Sy == msWITH || Sy == msINSERT || Sy == msUPDATE || Sy == msDELETE) StatementSelect(obj);
        else ExpressionText(obj);
        // Steps over a symbol that neither reader takes, such as a semicolon inside the
        // parentheses. The counter below limits the number of rounds as a second stop.
        if (SyStart == before) GetSy();
        if (++guard > 100000) break;
    }
    // If the batch ended or the round limit was hit before the match was found, the current symbol
    // is not ")" and this test is where it shows.
    TestAndGetSy(syRParent);
}

}  // namespace qx::dbc
