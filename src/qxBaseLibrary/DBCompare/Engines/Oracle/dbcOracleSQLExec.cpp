/*
 * Runs one parsed script statement at a time against Oracle. A CONNECT statement reopens the
 * shared connection under the statement's user; other statements go out through one query object,
 * created at first use and kept for later ones. Each successful statement is committed at once, so
 * a failure rolls back only the transaction it ran in. Errors are passed to DoErrorMessage and
 * reported as false.
 */
#include "dbcOracleSQLExec.h"

namespace qx::dbc {

bool TOracleSQLExec::RunConnect() {
    try {
        DBCConnection->SetConnected(false);
        DBCConnection->ConnectionOptions->UserName = CurrentStatement->ObjName;
        DBCConnection->ConnectionOptions->Password = CurrentStatement->OwnerName;
        DBCConnection->SetConnected(true);
        // An open can fail by an exception or by simply leaving the connection closed; both end in
        // a message and false.
        if (!DBCConnection->GetConnected()) {
            DoErrorMessage("Cannot connect as \"" + CurrentStatement->ObjName + "\"");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        return false;
    }
}

bool TOracleSQLExec::RunStatement() {
    TStatement* st = CurrentStatement;
    if (!DBCConnection || !DBCConnection->GetConnected()) {
        DoErrorMessage("Disconnected from database...");
        return false;
    }
    if (GetShowFullLog()) DoLogNextLine("< Exec SQL >:\r\n" + Trim(JoinLines(st->Lines, "\r\n")));
    else DoLogNextLine("< Exec SQL >: " + st->GetCaption());
    if (!Query) Query = DBCConnection->CreateQuery();
    bool ok = true;
    try {
        if (!DBCConnection->InTransaction()) DBCConnection->StartTransaction();
        // Off while the text is sent, so that :NEW and :OLD in a trigger body are not taken for
        // parameters.
        Query->SetParamCheck(false);
        if (TDBCParams* p = Query->GetParams()) p->Clear();
        std::string text;
        for (const auto& l : st->Lines) text += l + "\r\n";
        if (st->StatType == stProcedure || st->StatType == stTrigger) {
            std::string t;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
                t += text[i] == '\r' ? '\n' : text[i];
            }
            text = t;
        }
        Query->GetSQL() = TStrings{text};
        Query->ExecSQL();
        Query->GetSQL().clear();
        DBCConnection->Commit();
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        Query->GetSQL().clear();
        try {
            // A failing rollback is swallowed, as the statement's own error is already reported.
            if (DBCConnection->InTransaction()) DBCConnection->Rollback();
        } catch (...) {
        }
        ok = false;
    }
    Query->GetSQL().clear();
    Query->SetParamCheck(true);
    return ok;
}

}  // namespace qx::dbc
