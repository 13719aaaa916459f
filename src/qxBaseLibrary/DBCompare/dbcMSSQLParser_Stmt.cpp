// Transact-SQL statements, expressions and queries: read for where they end
// and for the tables, views and routines they name.
#include <algorithm>

#include "dbcMSSQLParser.h"

namespace qx::dbc {

namespace {
// Words that begin a statement of their own at the outer level of a query.
bool StartsStatement(int sy) {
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

bool TMSSQLParser::ParseStatement(TDbObj* obj) {
    if (Nesting >= kMaxNesting) {
        ErrMsg("Nested too deeply");
        while (Sy != syTerm && Sy != syEOF) GetSy();
        return true;
    }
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
                Expression(obj);
                return true;
            }
            if (Sy == syIdent && !Ident.empty() && Ident[0] == '@' && IsWordAt("=")) {  // @ret = proc
                GetSy();
                GetSy();
            }
            if (Sy == syIdent && !Ident.empty() && Ident[0] == '@') {  // EXEC @procvar
                GetSy();
                ProcArguments(obj);
                return true;
            }
            Obj_Ident(dboProcedure, false);
            std::string name = NameObject;
            if (!NameObject.empty() && UpperCase(name).rfind("SP_", 0) != 0) LinkName(obj, NameSchema, NameObject, false, true);
            ParseExec(obj, name);
            return true;
        }
        case msSET: {
            GetSy();
            StatementSet(obj);
            return true;
        }
        case msDISK:
            GetSy();
            if (!IsWord("INIT") && !IsWord("REINIT") && !IsWord("RESIZE") && !IsWord("MIRROR") && !IsWord("REMIRROR") &&
                !IsWord("UNMIRROR") && !IsWord("REFIT") && !IsWord("RELEASE"))
                ErrMsg("Unknown DISK statement");
            Expression(obj);
            return true;
        case msBEGIN: {
            GetSy();
            if (Sy == msTRANSACTION || Sy == msDISTRIBUTED) {
                if (Sy == msDISTRIBUTED) GetSy();
                GetSy();
                if (Sy == syIdent || Sy == syString) GetSy();
                return true;
            }
            if (IsWord("TRY") || IsWord("CATCH")) GetSy();
            while (Sy != msEND && Sy != syTerm && Sy != syEOF) {
                const int before = SyStart;
                if (!ParseStatement(obj)) {
                    ErrMsg("Unknown Statement: " + SyWord);
                    GetSy();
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
            if ((Sy == syIdent && !BracketedIdent) || Sy == syString) GetSy();
            return true;
        case msUSE:
            GetSy();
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
                const std::string name = Sy == syString ? ValueText : RawIdent();
                SetRecord(stStatement, name, dboDatabase, odbUnknown);
            }
            Expression(obj);
            return true;
        }
        default: break;
    }
    if (PlainStatement(Sy)) {
        const bool dml = Sy == msSELECT || Sy == msINSERT || Sy == msUPDATE || Sy == msDELETE || Sy == msWITH ||
                         Sy == syLParent;
        if (dml) {
            StatementSelect(obj);
        } else {
            GetSy();
            Expression(obj);
        }
        return true;
    }
    if (Sy == syIdent && (IsWord("MERGE") || IsWord("THROW") || IsWord("SEND") || IsWord("RECEIVE") ||
                          IsWord("MOVE") || IsWord("ENABLE") || IsWord("DISABLE"))) {
        GetSy();
        Expression(obj);
        return true;
    }
    if (Sy == syIdent && !BracketedIdent) {
        // a procedure called without EXECUTE: its arguments follow the name
        Obj_Ident(dboProcedure, false);
        LinkName(obj, NameSchema, NameObject, false, true);
        ParseExec(obj, NameObject);
        return true;
    }
    return false;
}

void TMSSQLParser::StatementSet(TDbObj* obj) {
    auto onOff = [&](const char* message) {
        if (Sy == msON || Sy == msOFF) GetSy();
        else ErrMsg(message);
    };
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
            Expression(obj);
            return;
        }
        ErrMsg("Unknown SET-statement.");
        GetSy();
        return;
    }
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
    if (!isFlag()) {
        Expression(obj);
        return;
    }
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
        if (quoted) QuotedIdentifier = on;
        if (ansiNulls) AnsiNulls = on;
    }
    onOff(strict ? "Must be: ON / OFF." : "Must be: ON / OFF");
}

void TMSSQLParser::ParseBody(TDbObj* obj, bool untilEnd) {
    while (Sy != syTerm && Sy != syEOF && !(untilEnd && Sy == msEND)) {
        const int before = SyStart;
        if (!ParseStatement(obj)) {
            ErrMsg("Unknown statement: " + SyWord);
            GetSy();
        }
        while (Sy == sySemicolon) GetSy();
        if (SyStart == before && Sy != syTerm && Sy != syEOF) GetSy();
    }
}

// A run of tokens up to where the next statement begins. Parentheses are
// counted without recursion; names after FROM, JOIN, INTO, UPDATE and the
// names of called functions become dependencies of obj.
std::string TMSSQLParser::Expression(TDbObj* obj) {
    const int start = SyStart;
    int depth = 0, cases = 0;
    int prev = -1;
    bool tableNext = false, fromList = false, reported = false, groupBy = false, sourceNext = false;
    int hintDepth = -1;  // depth of the OPTION ( hints ) list
    auto word = [&] { return UpperCase(Sy == syIdent ? Ident : SyWord); };
    auto readName = [&] {
        Obj_Ident(dboTable, false);
        if (Sy == syLParent) LinkName(obj, NameSchema, NameObject, false, true);
        else LinkName(obj, NameSchema, NameObject, true, false);
    };
    while (Sy != syTerm && Sy != syEOF) {
        if (depth == 0) {
            if (Sy == sySemicolon) break;
            if (Sy == syRParent) break;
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
        if (sourceNext && (Sy == syInteger || Sy == syFloat || Sy == syString || Sy == msWHERE || Sy == msGROUP ||
                           Sy == msORDER || Sy == msFROM || Sy == msSELECT || Sy == syComma))
            ErrMsg("Unknown <table-source> in FROM-clause");
        tableNext = sourceNext = false;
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
                if (Sy != msDISTINCT) ErrMsg("Must be: NULL/DISTINCT FROM.");
                prev = msIS;
                continue;
            case msWITH:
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
                const std::string w = word();
                if (std::find(std::begin(aggregates), std::end(aggregates), w) == std::end(aggregates))
                    ErrMsg("Unknown aggregate function in COMPUTE-clause");
                prev = msCOMPUTE;
                continue;
            }
            case msOPTION:
                if (depth == 0 && IsWordAt("(")) hintDepth = depth + 1;
                fromList = groupBy = false;
                break;
            case syLParent:
                if (++depth > kMaxNesting && !reported) {
                    ErrMsg("Nested too deeply");
                    reported = true;
                }
                break;
            case syRParent:
                if (--depth < hintDepth) hintDepth = -1;
                break;
            case msFROM: case msJOIN: case msINTO: case msUPDATE:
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

void TMSSQLParser::SimpleExpression(TDbObj* obj) {
    // a value: sign, literal, name, function call or parenthesised text
    if (Sy == syMinus || Sy == syPlus || Sy == msNOT || Sy == msTilde) GetSy();
    if (Sy == msCASE) {
        int cases = 0;
        do {
            if (Sy == msCASE) ++cases;
            else if (Sy == msEND) --cases;
            if (Sy == syLParent) SkipParens(obj);
            else GetSy();
        } while (cases > 0 && Sy != syTerm && Sy != syEOF);
    } else if (Sy == syLParent) {
        SkipParens(obj);
    } else if (Sy == syIdent) {
        GetSy();
        while (Sy == syPoint) {
            GetSy();
            GetSy();
        }
        if (Sy == syLParent) SkipParens(obj);
    } else if (Sy != syTerm && Sy != syEOF) {
        GetSy();
        if (Sy == syLParent) SkipParens(obj);
    }
    // binary operators continue the value
    while (Sy == syPlus || Sy == syMinus || Sy == syStar || Sy == sySlash || Sy == syPercent || Sy == syConcat) {
        GetSy();
        SimpleExpression(obj);
    }
}

void TMSSQLParser::StatementSelect(TDbObj* obj) {
    if (Sy == msWITH) {  // common table expressions
        GetSy();
        for (;;) {
            if (Sy == syIdent) GetSy();
            if (Sy == syLParent) SkipParens(nullptr);
            if (Sy == msAS) GetSy();
            if (Sy == syLParent) SkipParens(obj);
            if (Sy != syComma) break;
            GetSy();
        }
    }
    const int first = Sy;
    if (first == msINSERT || first == msDELETE || first == msUPDATE) {
        GetSy();
        if (Sy == msTOP) {
            GetSy();
            if (Sy == syLParent) SkipParens(obj);
            if (Sy == msPERCENT) GetSy();
        }
        if (Sy == msINTO || Sy == msFROM) GetSy();
        if (first == msINSERT && Sy != syIdent) {
            ErrMsg("Unknown INSERT-statement");
            return;
        }
        if (Sy == syIdent) {
            Obj_Ident(dboTable, false);
            LinkName(obj, NameSchema, NameObject, true, false);
        }
        if (Sy == msWITH) {
            GetSy();
            if (Sy == syLParent) SkipParens(nullptr);
        }
        if (first == msINSERT) {
            if (Sy == syLParent) SkipParens(nullptr);
            if (IsWord("OUTPUT")) Expression(obj);
            if (Sy == msVALUES) {
                GetSy();
                while (Sy == syLParent) {
                    SkipParens(obj);
                    if (Sy != syComma) break;
                    GetSy();
                }
                return;
            }
            if (Sy == msDEFAULT) {
                GetSy();
                if (Sy == msVALUES) GetSy();
                return;
            }
            if (Sy == msEXECUTE) {
                ParseStatement(obj);
                return;
            }
            if (Sy == msSELECT || Sy == syLParent || Sy == msWITH) {
                StatementSelect(obj);
                return;
            }
            ErrMsg("Unknown INSERT-statement");
            return;
        }
        if (first == msUPDATE && Sy == msSET) GetSy();
        Expression(obj);
        return;
    }
    if (Sy == syLParent) {
        SkipParens(obj);
        Expression(obj);
        return;
    }
    if (Sy == msSELECT) GetSy();
    Expression(obj);
}

void TMSSQLParser::ProcArguments(TDbObj* obj) {
    // arguments separated by ",": [@name =] value [OUTPUT]
    while (Sy != syTerm && Sy != syEOF && Sy != sySemicolon) {
        if (Sy == syIdent && !Ident.empty() && Ident[0] == '@' && IsWordAt("=")) {
            GetSy();
            GetSy();
        }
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
    if (Sy != syLParent) return;
    GetSy();
    Expression(obj);
    // Expression stops at the closing parenthesis of this level, or at a
    // statement inside it (a query); read on to the matching ")"
    int guard = 0;
    while (Sy != syRParent && Sy != syTerm && Sy != syEOF) {
        const int before = SyStart;
        if (Sy == msSELECT || Sy == msWITH || Sy == msINSERT || Sy == msUPDATE || Sy == msDELETE) StatementSelect(obj);
        else Expression(obj);
        if (SyStart == before) GetSy();
        if (++guard > 100000) break;
    }
    TestAndGetSy(syRParent);
}

}  // namespace qx::dbc
