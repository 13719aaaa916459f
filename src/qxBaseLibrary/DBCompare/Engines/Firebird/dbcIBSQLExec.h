// Firebird/InterBase script executor: loads script files by parsing them with
// the PSQL parser into statements, runs them with the loop of TSQLExec and
// stores descriptions with COMMENT ON. Writes into system tables that Firebird 3
// refuses (UPDATE RDB$... of descriptions and NOT NULL flags) are carried out
// with the DDL the server has for the same change, or refused with a message.
#pragma once
#include <string>

#include "dbcIbExParser.h"
#include "dbcSQL_Exec.h"

namespace qx::dbc {

class TIBSQLExec : public TSQLExec {
public:
    TIBSQLExec();
    std::string ClassName() const override { return "TIBSQLExec"; }

    void ConnectToDatabase() override;
    void DisconnectFromDatabase() override;
    void ExecuteStatement(TStatement* statement) override;
    void LoadFromFile(const std::string& fileName) override;
    void LoadScript(const TStrings& script) override;
    void ParseConnect(const std::string& text) override;
    bool UpdateDescription() override;
    bool ExecStatement(TStatement* statement) override;
    bool RunInsertUpdateDelete() override;
    bool RunStatement() override;
    std::unique_ptr<TCustomSQLParser> CreateParser(TCustomObjs* objs) override;
    // A description as its COMMENT ON, a write into a system table as its DDL.
    std::string ServerText(const TStatement& st, std::string& refusal) const override;
    // A name quoted as dialect 3 writes it, by the executor's server version.
    std::string QuoteIdent(const std::string& name) const override;

    // The parser's statement handler.
    void AddStatement(TObjectBase* sender, const std::string& text, TStatType statType, const std::string& objName,
                      TDbObject objType, TDbOperation operation, const std::string& ownerName,
                      TStatement*& statement);

    // The COMMENT ON text that stores a statement's description; empty when the
    // object kind has none.
    std::string CommentDef(const TStatement& st) const;

private:
    bool RunSysTableWrite(const struct TSysTableWrite& w, bool& handled);
};

// What a write into a Firebird system table becomes on a server that refuses it.
struct TSysTableWrite {
    bool IsSysWrite = false;  // the text updates an RDB$ relation
    std::string Ddl;          // the DDL for the same change; empty when none exists
    std::string Table, Column;  // column whose NOT NULL is set (to check for NULLs)
    bool SetNotNull = false;
};
TSysTableWrite TranslateSysTableWrite(const std::string& sql, TIBSQLServerVersionType version, int dialect);

}  // namespace qx::dbc
