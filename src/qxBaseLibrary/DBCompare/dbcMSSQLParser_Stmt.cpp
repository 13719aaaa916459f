// Transact-SQL statements, expressions and queries: read for where they end
// and for the tables, views and routines they name.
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
            if (IsWord("QUOTED_IDENTIFIER") || IsWord("ANSI_NULLS")) {
                bool& state = IsWord("ANSI_NULLS") ? AnsiNulls : QuotedIdentifier;
                GetSy();
                if (Sy == msON) state = true;
                else if (Sy == msOFF) state = false;
                GetSy();
                return true;
            }
            Expression(obj);
            return true;
        }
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
                    ErrMsg("Unknown statement: " + SyWord);
                    GetSy();
                }
                while (Sy == sySemicolon) GetSy();
                if (SyStart == before && Sy != msEND && Sy != syTerm && Sy != syEOF) GetSy();
            }
            TestAndGetSy(msEND);
            if (IsWord("TRY") || IsWord("CATCH")) GetSy();
            return true;
        }
        case msIF: case msWHILE: {
            GetSy();
            Expression(obj);
            if (Sy == syTerm || Sy == syEOF) return true;
            ParseStatement(obj);
            while (Sy == sySemicolon) GetSy();
            if (Sy == msELSE) {
                GetSy();
                ParseStatement(obj);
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
    bool tableNext = false, fromList = false, reported = false;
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
            tableNext = false;
            readName();
            prev = syIdent;
            continue;
        }
        tableNext = false;
        switch (Sy) {
            case syLParent:
                if (++depth > kMaxNesting && !reported) {
                    ErrMsg("Nested too deeply");
                    reported = true;
                }
                break;
            case syRParent: --depth; break;
            case msFROM: case msJOIN: case msINTO: case msUPDATE:
                tableNext = true;
                fromList = Sy == msFROM || Sy == msJOIN;
                break;
            case syComma:
                if (fromList) tableNext = true;
                break;
            case msWHERE: case msGROUP: case msORDER: case msHAVING: case msON: case msUNION: case msEXCEPT:
            case msINTERSECT: case msOPTION: case msSET:
                fromList = false;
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
