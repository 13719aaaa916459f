// Transact-SQL statements, expressions and queries: read for where they end
// and for the tables, views and routines they name.
#include <algorithm>

#include "dbcMSSQLParser.h"

namespace qx::dbc {

namespace {
// Words that begin a statement of their own at the outer level of a query.
bool StartsStatement(int sy) {
    // Besides opening words, the list holds END and ELSE, so a run of symbols inside a BEGIN block
    // or an IF branch stops before them. WITH is left out because it also occurs inside a query,
    // and words that arrive as plain identifiers, such as MERGE or THROW, cannot be told by symbol
    // here.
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

}  // namespace

// Applies the file-local list to the current symbol, without moving on, for callers that have only
// the class.
bool TMSSQLParser::StartsStatementAt() const { return StartsStatement(Sy); }

// Reads one statement from its first symbol and leaves Sy on the first symbol after it. True means
// the statement was taken, even if errors were reported on the way; false means nothing here could
// begin a statement, or KILL was met. Blocks and branches come back here recursively with the same
// obj, which collects the dependencies.
bool TMSSQLParser::ParseStatement(TDbObj* obj) {
    // Each nested block or branch costs a level of the call stack, so the depth is limited.
    // Skipping to the terminator leaves the enclosing loops on a symbol that ends them, and they
    // unwind without reading the rest at the wrong level.
    if (Nesting >= kMaxNesting) {
        ErrMsg("Nested too deeply");
        while (Sy != syTerm && Sy != syEOF) GetSy();
        return true;
    }
    // The destructor takes the level back on every return path. With a manual decrement, one
    // forgotten return would leave Nesting too high for all statements that follow.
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
        case msEXECUTE: StatementExecute(obj); return true;
        case msSET: GetSy(); StatementSet(obj); return true;
        case msDISK:
            GetSy();
            // An unknown word is reported but not skipped; ExpressionText then reads it with the
            // rest, so the following statement still starts in the right place.
            if (!IsWord("INIT") && !IsWord("REINIT") && !IsWord("RESIZE") && !IsWord("MIRROR") && !IsWord("REMIRROR") &&
                !IsWord("UNMIRROR") && !IsWord("REFIT") && !IsWord("RELEASE"))
                ErrMsg("Unknown DISK statement");
            ExpressionText(obj);
            return true;
        case msBEGIN: {
            GetSy();
            if (Sy == msTRANSACTION || Sy == msDISTRIBUTED) {
                if (Sy == msDISTRIBUTED) GetSy();
                TestAndGetSy(msTRANSACTION);
                if (Sy == syIdent || Sy == syString) GetSy();
                // WITH is taken only if MARK follows. Otherwise it stays unread, since it may
                // begin the next statement, a common table expression.
                if (Sy == msWITH && IsWordAt("MARK")) {  // WITH MARK ['description']
                    GetSy();
                    GetSy();
                    if (Sy == syString) GetSy();
                }
                return true;
            }
            if (IsWord("DIALOG")) {  // DIALOG [CONVERSATION] handle FROM SERVICE name TO SERVICE 'name' ...
                GetSy();
                if (IsWord("CONVERSATION")) GetSy();
                TestAndGetSy(syIdent);
                TestAndGetSy(msFROM);
                TestAndGetWord("SERVICE");
                Obj_IdentName();
                TestAndGetSy(msTO);
                TestAndGetWord("SERVICE");
                Expression(obj);
                if (Sy == syComma) {  // the broker instance
                    GetSy();
                    Expression(obj);
                }
                if (Sy == msON) {
                    GetSy();
                    TestAndGetWord("CONTRACT");
                    Obj_IdentName();
                }
                if (Sy == msWITH) {
                    GetSy();
                    for (;;) {  // RELATED_CONVERSATION = x, LIFETIME = x, ENCRYPTION = ON | OFF
                        // Must be noted before the option's name is read past: ENCRYPTION takes ON
                        // or OFF, which are symbols of their own, while the other options take an
                        // expression.
                        const bool onOff = IsWord("ENCRYPTION");
                        if (!TestAndGetSy(syIdent)) break;
                        TestAndGetSy(syEqual);
                        if (onOff) {
                            if (Sy == msON || Sy == msOFF) GetSy();
                            else ErrMsg("Must be: ON / OFF");
                        } else {
                            Expression(obj);
                        }
                        if (Sy != syComma) break;
                        GetSy();
                    }
                }
                return true;
            }
            // Both words are tested before either is read, so that a block whose first statement
            // calls a procedure named CONVERSATION is still read as a block.
            if (IsWord("CONVERSATION") && IsWordAt("TIMER")) {  // CONVERSATION TIMER ( handle ) TIMEOUT = n
                GetSy();
                GetSy();
                if (TestAndGetSy(syLParent)) {
                    Expression(obj);
                    TestAndGetSy(syRParent);
                }
                TestAndGetWord("TIMEOUT");
                TestAndGetSy(syEqual);
                Expression(obj);
                return true;
            }
            // TRY and CATCH blocks are read separately, and nothing ties a CATCH to a TRY before
            // it. The two flags only make sure that the word after END repeats the one after
            // BEGIN.
            const bool tryBlock = IsWord("TRY"), catchBlock = IsWord("CATCH");
            if (tryBlock || catchBlock) GetSy();
            while (Sy != msEND && Sy != syTerm && Sy != syEOF) {
                const int before = SyStart;
                // After a symbol that begins no statement the block is given up: one symbol is
                // skipped, the loop ends and END is expected at once. What remains of the block is
                // then read by the caller.
                if (!StatBegSymSet() || !ParseStatement(obj)) {
                    ErrMsg("Unknown Statement: " + SyWord);
                    GetSy();
                    break;
                }
                while (Sy == sySemicolon) GetSy();
                // Guarantees progress: if a reader returned true without moving, one symbol is
                // skipped, or the loop would never end.
                if (SyStart == before && Sy != msEND && Sy != syTerm && Sy != syEOF) GetSy();
            }
            if (Sy == msEND) GetSy();
            else ErrMsg("Must be: END");
            if (tryBlock) TestAndGetWord("TRY");
            else if (catchBlock) TestAndGetWord("CATCH");
            return true;
        }
        case msIF: case msWHILE: {
            const bool isIf = Sy == msIF;
            GetSy();
            Expression(obj);
            // A condition that runs up to the end of the batch is accepted without a branch and
            // without an error.
            if (Sy == syTerm || Sy == syEOF) return true;
            // Reads exactly one statement, a BEGIN block counting as one. If none begins here, the
            // symbol is reported and skipped, so the caller always moves on.
            auto branch = [&] {
                if (StatBegSymSet() && ParseStatement(obj)) return;
                ErrMsg("Missing / unknown: DDL-statement: " + SyWord);
                GetSy();
            };
            branch();
            // Only IF looks for ELSE. In WHILE 1 = 1 IF @a = 1 PRINT 'x' ELSE PRINT 'y' the inner
            // IF has already taken the ELSE before the WHILE gets here.
            if (!isIf) return true;
            while (Sy == sySemicolon) GetSy();
            if (Sy == msELSE) {
                GetSy();
                branch();
            }
            return true;
        }
        case msCOMMIT: case msROLLBACK:
            GetSy();
            if (IsWord("WORK")) {
                GetSy();
            } else if (Sy == msTRANSACTION) {
                GetSy();
                // A bracketed name is not taken as the transaction's name. It is left for the next
                // statement, where it is read as a procedure called without EXECUTE.
                if ((Sy == syIdent && !BracketedIdent) || Sy == syString) GetSy();
            }
            return true;
        case msSAVE:
            GetSy();
            TestAndGetSy(msTRANSACTION);
            TestAndGetSy(syIdent);
            return true;
        case msUSE:
            GetSy();
            // USE has a lasting effect: the name is stored in ConnectionOptions and stays there
            // after this statement. It has to be fetched before GetSy, because ValueText and
            // RawIdent describe the current symbol.
            ConnectionOptions->DatabaseName = Sy == syString ? ValueText : RawIdent();
            GetSy();
            return true;
        case msBREAK: case msCONTINUE: case msLabel: case msCHECKPOINT:
            GetSy();
            return true;
        case msRECONFIGURE: case msSHUTDOWN: {  // [WITH OVERRIDE], [WITH NOWAIT]
            // Chosen before GetSy replaces Sy, which tells the two statements apart.
            const char* option = Sy == msRECONFIGURE ? "OVERRIDE" : "NOWAIT";
            GetSy();
            if (Sy == msWITH) {
                GetSy();
                TestAndGetWord(option);
            }
            return true;
        }
        case msWAITFOR: StatementWaitFor(obj); return true;
        case msBACKUP: StatementBackup(obj); return true;
        case msRESTORE: StatementRestore(obj); return true;
        case msDBCC: StatementDbcc(); return true;
        case msDUMP: StatementDump(obj); return true;
        case msSETUSER: StatementSetUser(obj); return true;
        case msUPDATETEXT: StatementUpdateText(obj); return true;
        case msREADTEXT: StatementReadText(obj); return true;
        case msEndConversation: StatementEndConversation(obj); return true;
        case msKILL:  // a reserved word without a reader of its own
            ErrMsg("Unknown statement: " + SyWord);
            ErrMsg("Missing / unknown: DDL-statement: " + SyWord);
            GetSy();
            // False makes ParseStatSeq stop the batch at this point, unlike errors within a
            // statement, which are reported while reading goes on.
            return false;
        case msWITH: StatementWith(obj); return true;
        case msSELECT: case syLParent: StatementSelect(obj); return true;
        case msINSERT: StatementInsert(obj); return true;
        case msUPDATE: StatementUpdate(obj); return true;
        case msDELETE: StatementDelete(obj); return true;
        case msDECLARE: StatementDeclare(obj); return true;
        case msRAISERROR: StatementRaisError(obj); return true;
        case msFETCH: StatementFetch(obj); return true;
        case msPRINT:
            GetSy();
            Expression(obj);
            // Values after the first are read like the arguments of a procedure call, separated by
            // commas.
            if (Sy == syComma) {
                GetSy();
                ParseExecProc(obj);
            }
            return true;
        case msRETURN:
            GetSy();
            // The value is optional. Without this test a bare RETURN before END or another keyword
            // would be reported as a bad expression.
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
        case msWRITETEXT: case msBULK:  // read for their extent
            GetSy();
            ExpressionText(obj);
            return true;
        default: break;
    }
    // What gets past the switch is either an identifier or a symbol that begins no statement. For
    // the latter false is returned with nothing read, so the caller can name the symbol in its
    // message.
    if (Sy != syIdent || BracketedIdent) {
        if (Sy == syIdent) {  // a bracketed name: a procedure called without EXECUTE
            Obj_Ident(dboProcedure, false);
            ParseExec(obj, NameObject);
            return true;
        }
        return false;
    }
    // These words arrive as identifiers and could also be procedure names. SEND, DISABLE and
    // ENABLE are therefore taken only together with their second word; otherwise they fall through
    // to the procedure call at the end. The tests must come before that call, which accepts any
    // name.
    if (IsWord("SEND") && IsWordAt("ON")) return StatementSend(obj), true;
    if (IsWord("RECEIVE")) return StatementReceive(obj), true;
    if (IsWord("REVERT")) return StatementRevert(obj), true;
    if ((IsWord("DISABLE") || IsWord("ENABLE")) && IsWordAt("TRIGGER")) return StatementDisableTrigger(), true;
    if (IsWord("THROW")) {  // THROW [number, message, state]
        GetSy();
        // A bare THROW is complete in itself, so the arguments are read only if an expression
        // begins here.
        if (!ExprBegSymSet()) return true;
        for (;;) {
            Expression(obj);
            if (Sy != syComma) break;
            GetSy();
        }
        return true;
    }
    if (IsWord("MERGE") || IsWord("MOVE") || IsWord("GET")) {  // read for their extent
        GetSy();
        ExpressionText(obj);
        return true;
    }
    // a procedure called without EXECUTE: its arguments follow the name; the call makes no link
    Obj_Ident(dboProcedure, false);
    if (SameText(NameObject, "sp_addextendedproc")) {
        // name and library; the terminator after them still ends the batch
        TestAndGetSy(syString);
        TestAndGetSy(syComma);
        TestAndGetSy(syString);
        return true;
    }
    ParseExec(obj, NameObject);
    return true;
}

// Reads a batch up to its terminator or the end of the text. No object owns these statements, so
// obj is null and every reader reached from here has to accept that. Returns false at the first
// symbol that begins no statement and leaves the rest unread, whereas ParseBody reports it and
// goes on.
bool TMSSQLParser::ParseStatSeq() {
    while (Sy != syTerm && Sy != syEOF) {
        // Start and record are set afresh for each statement, before it is read, so that a record
        // written by a reader such as StatementRestore belongs to this statement alone.
        StatementStart = SyStart;
        ResetRecord();
        const int before = SyStart;
        if (!ParseStatement(nullptr)) return false;
        while (Sy == sySemicolon) GetSy();
        // A statement that took no symbol is stepped over, which keeps the loop from standing
        // still.
        if (SyStart == before && Sy != syTerm && Sy != syEOF) GetSy();
    }
    return true;
}

// The counterpart of TestAndGetSy for words without a symbol of their own. On a mismatch the
// current symbol stays unread, so callers may carry on with their next part.
bool TMSSQLParser::TestAndGetWord(const char* word) {
    if (IsWord(word)) {
        GetSy();
        return true;
    }
    ErrMsg(std::string("Must be: ") + word);
    return false;
}

// Passes a parenthesised group without looking at its contents, so names inside it make no
// dependencies; SkipParens is the variant that reads them. For (a (b) c) depth goes 1, 2, 1, 0,
// and the symbol after the last parenthesis becomes current.
void TMSSQLParser::PassParens() {
    if (!TestAndGetSy(syLParent)) return;
    int depth = 1;
    while (Sy != syTerm && Sy != syEOF) {
        if (Sy == syLParent) {
            ++depth;
        } else if (Sy == syRParent && --depth == 0) {
            GetSy();
            return;
        }
        GetSy();
    }
    // Reached only when the terminator or the end of the text came before the matching
    // parenthesis.
    TestSy(syRParent);
}

// Tells the forms apart by the symbol after EXECUTE: AS for a change of user, anything but a name
// for dynamic text, a variable, or a procedure's name. The order matters, since the later tests
// rely on the current symbol being an identifier.
void TMSSQLParser::StatementExecute(TDbObj* obj) {
    GetSy();  // EXEC | EXECUTE
    if (Sy == msAS) {  // EXECUTE AS USER | LOGIN = name, EXECUTE AS CALLER
        GetSy();
        if (Sy == msUSER || IsWord("LOGIN")) {
            GetSy();
            TestAndGetSy(syEqual);
            Expression(obj);
        } else if (IsWord("CALLER")) {
            GetSy();
        } else {
            ErrMsg("Must be: LOGIN / USER / CALLER");
        }
        return;
    }
    if (Sy != syIdent) {  // EXEC ('dynamic text'), EXEC (@sql): not analysed
        Expression(obj);
        if (IsWord("AT")) {  // a linked server
            GetSy();
            Obj_IdentName();
        }
        return;
    }
    // A leading variable is either the target of the return status or holds the procedure's name,
    // and only the next symbol tells which. EXEC @rc = dbo.p 1 skips @rc and the equals sign and
    // goes on to read dbo.p; EXEC @p 1 has no name to read and goes straight to its arguments.
    if (!BracketedIdent && !Ident.empty() && Ident[0] == '@') {
        if (IsWordAt("=")) {  // @status = procedure
            GetSy();
            GetSy();
        } else {  // EXEC @procvar arguments
            GetSy();
            ParseExecProc(obj);
            return;
        }
    }
    // a procedure call makes no link to the procedure
    Obj_Ident(dboProcedure, false);
    ParseExec(obj, NameObject);
}

// Reads the named queries and then the statement that uses them. The same obj is passed to each
// part, so tables named in any of the queries count as its dependencies.
void TMSSQLParser::StatementWith(TDbObj* obj) {
    GetSy();  // WITH
    if (IsWord("XMLNAMESPACES") && IsWordAt("(")) {  // WITH XMLNAMESPACES ('uri' AS p, ...)
        GetSy();
        PassParens();
        if (Sy == syComma) GetSy();
    }
    for (;;) {
        // Lets WITH XMLNAMESPACES (...) be followed directly by the main statement. After a comma
        // a name stands here and the list of queries is read as usual.
        if (Sy != syIdent) break;
        GetSy();
        if (Sy == syLParent) {  // column names
            GetSy();
            for (;;) {
                if (!TestAndGetSy(syIdent)) break;
                if (Sy != syComma) break;
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
        TestAndGetSy(msAS);
        if (TestAndGetSy(syLParent)) {
            StatementSelect(obj);
            TestAndGetSy(syRParent);
        }
        if (Sy != syComma) break;
        GetSy();
    }
    // MERGE is an identifier, not a symbol, so it is tested by word and read by ExpressionText as
    // a run of symbols. Anything unrecognised goes to StatementSelect, which therefore also
    // receives a missing main statement.
    if (Sy == msINSERT) StatementInsert(obj);
    else if (Sy == msUPDATE) StatementUpdate(obj);
    else if (Sy == msDELETE) StatementDelete(obj);
    else if (IsWord("MERGE")) ExpressionText(obj);
    else StatementSelect(obj);
}

// SEND ON CONVERSATION handle [MESSAGE TYPE name] [( body )]
void TMSSQLParser::StatementSend(TDbObj* obj) {
    GetSy();  // SEND
    TestAndGetSy(msON);
    TestAndGetWord("CONVERSATION");
    Expression(obj);
    // The message type and the body are independent of each other: either, both or neither may
    // follow the handle.
    if (IsWord("MESSAGE")) {
        GetSy();
        TestAndGetWord("TYPE");
        Obj_IdentName();
    }
    if (Sy == syLParent) {
        GetSy();
        Expression(obj);
        TestAndGetSy(syRParent);
    }
}

// RECEIVE [TOP (n)] columns FROM queue [INTO @table] [WHERE condition]
void TMSSQLParser::StatementReceive(TDbObj* obj) {
    GetSy();  // RECEIVE
    if (Sy == msTOP) {
        GetSy();
        // Only one factor is read. As a full expression, TOP (1) * could be taken for a
        // multiplication that swallows the start of the column list.
        ExprFactor(obj);
    }
    SelectList(obj);
    TestAndGetSy(msFROM);
    Obj_Ident(dboTable, true);  // a queue: no link
    if (Sy == msINTO) {
        GetSy();
        TestAndGetSy(syIdent);
    }
    ClauseWhere(obj);
}

// REVERT [WITH COOKIE = @cookie]
void TMSSQLParser::StatementRevert(TDbObj* obj) {
    GetSy();  // REVERT
    // Without COOKIE after it, WITH belongs to the next statement and must stay unread.
    if (Sy != msWITH || !IsWordAt("COOKIE")) return;
    GetSy();
    GetSy();
    TestAndGetSy(syEqual);
    Expression(obj);
}

// Reads ALL or a list of trigger names, then the place they belong to: DATABASE, ALL SERVER or a
// table. In DISABLE TRIGGER t1, t2 ON dbo.x the loop takes t1 and t2, and dbo.x is read as a table
// name.
void TMSSQLParser::StatementDisableTrigger() {
    GetSy();  // DISABLE | ENABLE
    TestAndGetSy(msTRIGGER);
    if (Sy == msALL) {
        GetSy();
    } else {
        for (;;) {
            Obj_IdentName();
            if (Sy != syComma) break;
            GetSy();
        }
    }
    TestAndGetSy(msON);
    if (Sy == msDATABASE) {
        GetSy();
    } else if (Sy == msALL) {
        GetSy();
        TestAndGetWord("SERVER");
    } else {
        Obj_Ident(dboTable, true);
    }
}

// SETUSER ['user' [, ...]] [WITH NORESET]
void TMSSQLParser::StatementSetUser(TDbObj* obj) {
    GetSy();  // SETUSER
    // the user's name is a string or a variable: a word on the next line begins the next statement
    if (Sy == syString || (Sy == syIdent && !Ident.empty() && Ident[0] == '@')) {
        for (;;) {
            Expression(obj);
            if (Sy != syComma) break;
            GetSy();
        }
    }
    // Also tested when no user was given, so SETUSER WITH NORESET is accepted.
    if (Sy == msWITH) {
        GetSy();
        TestAndGetWord("NORESET");
    }
}

// UPDATETEXT table.column pointer offset length [WITH LOG] [data [data]]
void TMSSQLParser::StatementUpdateText(TDbObj* obj) {
    GetSy();  // UPDATETEXT
    Obj_IdentName();
    // Pointer, offset and length follow each other without commas, so each is read as a simple
    // expression that ends by itself. In UPDATETEXT t.c @p 0 5 'abc' the three rounds take @p, 0
    // and 5, and 'abc' is left for the data below.
    for (int i = 0; i < 3; ++i) SimpleExpression(obj);
    if (Sy == msWITH) {
        GetSy();
        TestAndGetWord("LOG");
    }
    // Stops at any identifier, since a plain name may be a procedure called on the next line.
    for (int i = 0; i < 2 && ExprBegSymSet() && Sy != syIdent; ++i) SimpleExpression(obj);
    // a further variable or column is data too, a name on a line of its own begins the next statement
    for (int i = 0; i < 2 && Sy == syIdent && !Ident.empty() && Ident[0] == '@'; ++i) SimpleExpression(obj);
}

// READTEXT table.column pointer offset size [HOLDLOCK]
void TMSSQLParser::StatementReadText(TDbObj* obj) {
    GetSy();  // READTEXT
    // The four rounds are column, pointer, offset and size; here the column is read as an
    // expression too, not by Obj_IdentName.
    for (int i = 0; i < 4; ++i) SimpleExpression(obj);
    if (Sy == msHOLDLOCK) GetSy();
}

// END CONVERSATION handle [WITH ERROR = n DESCRIPTION = 'text' | WITH CLEANUP]
void TMSSQLParser::StatementEndConversation(TDbObj* obj) {
    // END CONVERSATION is a single symbol, so one GetSy passes both words and the END that closes
    // a block cannot be confused with it.
    GetSy();  // END CONVERSATION
    Expression(obj);
    // WITH is taken only if ERROR or CLEANUP follows; otherwise it may begin the next statement.
    if (Sy != msWITH || (!IsWordAt("ERROR") && !IsWordAt("CLEANUP"))) return;
    GetSy();
    if (IsWord("CLEANUP")) {
        GetSy();
        return;
    }
    GetSy();  // ERROR
    TestAndGetSy(syEqual);
    Expression(obj);
    TestAndGetWord("DESCRIPTION");
    TestAndGetSy(syEqual);
    Expression(obj);
}

// WAITFOR DELAY x | TIME x | ( statement ) [, TIMEOUT x]
void TMSSQLParser::StatementWaitFor(TDbObj* obj) {
    GetSy();  // WAITFOR
    if (IsWord("DELAY") || IsWord("TIME")) {
        GetSy();
        Expression(obj);
    } else if (Sy == syLParent) {
        // The statement in parentheses is passed over unread, so tables and queues named in it are
        // not recorded.
        PassParens();
        if (Sy == syComma) {
            GetSy();
            TestAndGetWord("TIMEOUT");
            Expression(obj);
        }
    } else {
        ErrMsg("Must be: DELAY/TIME / (...)");
    }
}

// DUMP TRAN[SACTION] database [TO device] [WITH option]
void TMSSQLParser::StatementDump(TDbObj* obj) {
    GetSy();  // DUMP
    TestAndGetSy(msTRANSACTION);
    Obj_IdentName();
    if (Sy == msTO) {
        GetSy();
        Expression(obj);
    }
    if (Sy == msWITH) {
        GetSy();
        TestAndGetSy(syIdent);
    }
}

// Reads a comma-separated list in which both kinds of device may be mixed, as in DISK = 'a.bak',
// dev1. At a symbol that fits neither kind it reports the error and returns without skipping, so
// the caller can still find a WITH there.
void TMSSQLParser::BackupDevices(TDbObj* obj) {
    for (;;) {
        if (Sy == msDISK || IsWord("TAPE") || IsWord("URL")) {
            GetSy();
            TestAndGetSy(syEqual);
            Expression(obj);
        } else if (Sy == syIdent || Sy == syString) {  // a logical device, or a variable holding its name
            GetSy();
        } else {
            TestSy(syIdent);
            return;
        }
        if (Sy != syComma) return;
        GetSy();
    }
}

// Reads options until a word is neither name = value nor a known flag, and leaves that word unread
// as the start of what follows. An unknown option without an equals sign therefore ends the list
// and raises no error here.
void TMSSQLParser::BackupOptions(TDbObj* obj) {
    static const char* const kFlags[] = {
        "FORMAT", "NOFORMAT", "INIT", "NOINIT", "UNLOAD", "NOUNLOAD", "REWIND", "NOREWIND", "SKIP", "NOSKIP",
        "NORECOVERY", "REPLACE",
        // further flags of the server's own scripts
        "RECOVERY", "COMPRESSION", "NO_COMPRESSION", "COPY_ONLY", "DIFFERENTIAL", "CHECKSUM", "NO_CHECKSUM",
        "CONTINUE_AFTER_ERROR", "STOP_ON_ERROR", "RESTRICTED_USER", "STATS", "NO_LOG", "TRUNCATE_ONLY", "NO_TRUNCATE",
        "KEEP_REPLICATION", "NOUNLOAD", "PARTIAL"};
    for (;;) {
        // MOVE comes first because it takes two values joined by TO. The name = value form is
        // tried before the flags since a word can be both: STATS = 10 needs its value read, while
        // a bare STATS is only a flag.
        if (IsWord("MOVE")) {
            GetSy();
            Expression(obj);
            TestAndGetSy(msTO);
            Expression(obj);
        } else if ((Sy == syIdent || Sy == msFILE) && IsWordAt("=")) {  // NAME = 'x', FILE = 1, STATS = 10 ...
            GetSy();
            GetSy();
            Expression(obj);
        } else if (std::any_of(std::begin(kFlags), std::end(kFlags), [&](const char* f) { return IsWord(f); })) {
            GetSy();
        } else {
            return;
        }
        // The comma is optional, so options written one after another without it are read as well.
        if (Sy == syComma) GetSy();
    }
}

// BACKUP DATABASE | LOG name [TO devices] [WITH options]; BACKUP TRAN[SACTION] name [WITH NO_LOG | TRUNCATE_ONLY]
void TMSSQLParser::StatementBackup(TDbObj* obj) {
    GetSy();  // BACKUP
    // The transaction form has no device list: only WITH may follow the name.
    if (Sy == msTRANSACTION) {
        GetSy();
        Obj_IdentName();
        if (Sy == msWITH) {
            GetSy();
            BackupOptions(obj);
        }
        return;
    }
    if (Sy != msDATABASE && !IsWord("LOG")) {
        // Returns with the unknown word still current, so it is read next as the start of a
        // statement.
        ErrMsg("Unknown BACKUP-statement");
        return;
    }
    GetSy();
    Obj_IdentName();
    if (Sy == msTO) {
        GetSy();
        BackupDevices(obj);
    }
    if (Sy == msWITH) {
        GetSy();
        BackupOptions(obj);
    }
}

// RESTORE DATABASE | LOG name [FROM devices] [WITH options]; the name names the batch
void TMSSQLParser::StatementRestore(TDbObj* obj) {
    GetSy();  // RESTORE
    if (Sy != msDATABASE && !IsWord("LOG")) {
        ErrMsg("Unknown RESTORE statement");
        return;
    }
    GetSy();
    if (Sy != syIdent && Sy != syString) {
        TestSy(syIdent);
        return;
    }
    // Has to come before GetSy, as the name is taken from the current symbol. A string gives its
    // value, an identifier its raw text.
    SetRecord(stStatement, Sy == syString ? ValueText : RawIdent(), dboDatabase, odbUnknown);
    GetSy();
    if (Sy == msFROM) {
        GetSy();
        BackupDevices(obj);
    }
    if (Sy == msWITH) {
        GetSy();
        BackupOptions(obj);
    }
}

// DBCC command [( arguments )] [WITH options] [JOIN identifier]
void TMSSQLParser::StatementDbcc() {
    GetSy();  // DBCC
    // A command may share its name with a word that has its own symbol. Codes from
    // kBaseSymbolCount up to, but not including, msBar are therefore accepted like an identifier.
    if (Sy == syIdent || (Sy >= kBaseSymbolCount && Sy < msBar)) GetSy();
    else TestAndGetSy(syIdent);
    if (Sy == syLParent) PassParens();  // the arguments are the command's own
    if (Sy == msWITH) {
        GetSy();
        for (;;) {
            TestAndGetSy(syIdent);
            if (Sy != syComma) break;
            GetSy();
        }
    }
    if (Sy == msJOIN) {
        GetSy();
        TestAndGetSy(syIdent);
    }
}

// The forms are tried from the most specific to the most general: isolation level,
// IDENTITY_INSERT, options that are symbols of their own, variables, and at last the named
// options. After the third test the current symbol is known to be an unbracketed identifier, which
// the last two depend on.
void TMSSQLParser::StatementSet(TDbObj* obj) {
    // On a mismatch only the message is given; the symbol stays unread.
    auto onOff = [&](const char* message) {
        if (Sy == msON || Sy == msOFF) GetSy();
        else ErrMsg(message);
    };
    if (Sy == msTRANSACTION) {
        GetSy();
        if (IsWord("ISOLATION")) GetSy();
        if (IsWord("LEVEL")) GetSy();
        // Each valid level returns as soon as it is complete. An incomplete one, such as READ
        // without COMMITTED or UNCOMMITTED, falls through to the common error below.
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
    // Tested both as a word and as a symbol, so it is recognised whichever way it was read. It
    // needs a branch of its own because a table name stands between the option and ON or OFF.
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
    if (!Ident.empty() && Ident[0] == '@') {
        // The whole assignment is read as one expression: in SET @a = @b + 1 the equals sign is
        // taken inside Expression.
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
    // An option outside the list raises no error: it is read with its value as a run of symbols.
    // Only the listed ones must end in ON or OFF.
    if (!isFlag()) {
        ExpressionText(obj);
        return;
    }
    bool quoted = false, ansiNulls = false, strict = false;
    for (;;) {
        // The marks add up over the list, because its one value applies to all options: SET
        // QUOTED_IDENTIFIER, ANSI_NULLS ON sets both.
        quoted = quoted || IsWord("QUOTED_IDENTIFIER");
        ansiNulls = ansiNulls || IsWord("ANSI_NULLS");
        strict = strict || IsWord("QUOTED_IDENTIFIER") || IsWord("ANSI_NULLS");
        GetSy();
        if (Sy != syComma) break;
        GetSy();
        // After a comma any identifier is accepted, so an unlisted option within a list is passed
        // over silently.
        if (!isFlag() && Sy != syIdent) break;
    }
    const bool on = Sy == msON;
    if (Sy == msON || Sy == msOFF) {
        // Changes the state of the parser itself and outlasts this statement. Without ON or OFF
        // both settings keep their former value.
        if (quoted) QuotedIdentifier = on;
        if (ansiNulls) AnsiNulls = on;
    }
    // The two messages differ only in the full stop; anything that compares message texts depends
    // on it.
    onOff(strict ? "Must be: ON / OFF." : "Must be: ON / OFF");
}

// Reads statements to the end of the batch, or with untilEnd up to an END that it leaves for the
// caller to read. Blocks inside consume their own END, so the one seen here belongs to the
// enclosing level. Unknown symbols are reported and skipped one at a time, and reading goes on.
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
std::string TMSSQLParser::ExpressionText(TDbObj* obj) {
    // Kept so that the text can be cut from here to the place where the loop stops, which the
    // function returns trimmed.
    const int start = SyStart;
    int depth = 0, cases = 0;
    int prev = -1;
    bool tableNext = false, fromList = false, reported = false, groupBy = false, sourceNext = false;
    int hintDepth = -1;  // depth of the OPTION ( hints ) list
    // Gives keywords and identifiers in the same upper-case form, as the lists below contain both:
    // ORDER and TABLE beside MAXDOP.
    auto word = [&] { return UpperCase(Sy == syIdent ? Ident : SyWord); };
    bool linkNext = false;
    // The symbol after the name decides the kind of link: an opening parenthesis makes it a
    // function used as a source, anything else a table or view.
    auto readName = [&] {
        Obj_Ident(dboTable, false);
        if (!linkNext) return;
        if (Sy == syLParent) LinkName(obj, NameSchema, NameObject, false, true);
        else LinkName(obj, NameSchema, NameObject, true, false);
    };
    while (Sy != syTerm && Sy != syEOF) {
        // Only at depth 0 can the run end. Inside parentheses a SELECT is a subquery and is read
        // on, with its tables recorded like the others.
        if (depth == 0) {
            if (Sy == sySemicolon) break;
            if (Sy == syRParent) break;
            if (Sy == msCASE) ++cases;
            else if (Sy == msEND && cases > 0) {
                // An END that closes a CASE belongs to the run; without an open CASE it closes an
                // outer block and ends the run. In BEGIN PRINT ... terms, for CASE WHEN @a = 1
                // THEN 2 ELSE 3 END END, cases goes to 1, ELSE is passed, the first END brings it
                // back to 0 and the second stops the loop.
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
            // Places where a statement word continues the query: the SELECT after UNION, UNION
            // ALL, EXCEPT or INTERSECT, the word after FOR, as in FOR UPDATE, and a SELECT that is
            // the first symbol of the run.
            const bool cont = prev == msUNION || prev == msALL || prev == msEXCEPT || prev == msINTERSECT ||
                              prev == msFOR || (prev == -1 && Sy == msSELECT);
            if (StartsStatement(Sy) && !cont) break;
        } else if (Sy == msCASE) {
            ++cases;
        } else if (Sy == msEND && cases > 0) {
            --cases;
        }
        // Takes the name after FROM, JOIN, INTO, UPDATE or a comma of the FROM list. It must come
        // before the switch, whose identifier case would read the name as part of an expression.
        if (tableNext && Sy == syIdent) {
            tableNext = sourceNext = false;
            readName();
            prev = syIdent;
            continue;
        }
        // Names what cannot be a table source, as in FROM WHERE. An opening parenthesis is not
        // among them, since a derived table may begin there.
        if (sourceNext && (Sy == syInteger || Sy == syFloat || Sy == syString || Sy == msWHERE || Sy == msGROUP ||
                           Sy == msORDER || Sy == msFROM || Sy == msSELECT || Sy == syComma))
            ErrMsg("Unknown <table-source> in FROM-clause");
        tableNext = sourceNext = false;
        // Only the first word of each hint is checked. In OPTION (MAXDOP 2, RECOMPILE) these are
        // MAXDOP, after the parenthesis, and RECOMPILE, after the comma; the 2 follows an
        // identifier and is not looked at.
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
                // WITH is checked only after GROUP BY at the outer level; elsewhere it is an
                // ordinary symbol of the run. CUBE or ROLLUP itself stays current and is read in
                // the next round.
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
                // The list lies one level deeper than the word OPTION, so hintDepth becomes 1
                // here. Its closing parenthesis brings depth back to 0, below hintDepth, and
                // switches the check off.
                if (depth == 0 && IsWordAt("(")) hintDepth = depth + 1;
                // Commas between hints must not announce another table.
                fromList = groupBy = false;
                break;
            case syLParent:
                // The error is given once per run, but counting goes on, so the closing
                // parentheses still match.
                if (++depth > kMaxNesting && !reported) {
                    ErrMsg("Nested too deeply");
                    reported = true;
                }
                break;
            case syRParent:
                if (--depth < hintDepth) hintDepth = -1;
                break;
            case msFROM: case msJOIN: case msINTO: case msUPDATE:
                // the table of INTO and UPDATE is named, not linked
                linkNext = Sy == msFROM || Sy == msJOIN;
                tableNext = true;
                // After INTO and UPDATE a comma does not introduce a further table, so only FROM
                // and JOIN open a list.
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
                // These words end the list of tables; otherwise the comma in ORDER BY a, b would
                // make b a table.
                fromList = groupBy = false;
                break;
            case syIdent:
                if (Sy == syIdent) {
                    // schema.function( ... )
                    const std::string first = Ident;
                    GetSy();
                    // Only a name of two parts followed by a parenthesis is linked. A single name,
                    // as in COUNT(x), makes no link, and neither does a two-part column, which has
                    // no parenthesis after it.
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

// Reads the arguments of a call until one is not followed by a comma. That missing comma is what
// separates EXEC p 1 from a procedure name on the next line. An empty list is fine: the loop ends
// at a statement word, a closing parenthesis, a semicolon or the end of the batch.
void TMSSQLParser::ParseExecProc(TDbObj* obj) {
    // arguments separated by ",": [@name =] value [OUTPUT]
    while (Sy != syTerm && Sy != syEOF && Sy != sySemicolon) {
        if (Sy == syIdent && !Ident.empty() && Ident[0] == '@' && IsWordAt("=")) {
            GetSy();
            GetSy();
        }
        // DEFAULT and NULL are taken directly instead of going through SimpleExpression. The test
        // for a statement word lets IF @a = 1 EXEC p ELSE ... keep its ELSE for the IF.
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

// Reads a parenthesised group and, unlike PassParens, records the tables and functions named in it
// for obj. Does nothing if no parenthesis opens here, so it may be called for an optional group.
void TMSSQLParser::SkipParens(TDbObj* obj) {
    if (Sy != syLParent) return;
    GetSy();
    ExpressionText(obj);
    // Expression stops at the closing parenthesis of this level, or at a
    // statement inside it (a query); read on to the matching ")"
    int guard = 0;
    while (Sy != syRParent && Sy != syTerm && Sy != syEOF) {
        const int before = SyStart;
        if (Sy == msSELECT || Sy == msWITH || Sy == msINSERT || Sy == msUPDATE || Sy == msDELETE) StatementSelect(obj);
        else ExpressionText(obj);
        // With the limit on rounds below, this makes the loop end on any input: a round that did
        // not move skips one symbol.
        if (SyStart == before) GetSy();
        if (++guard > 100000) break;
    }
    TestAndGetSy(syRParent);
}

}  // namespace qx::dbc
