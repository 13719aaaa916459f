// The script writer of Firebird and InterBase.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcComp_Prc.h"

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

class TIBWriter : public TScriptWriter {
public:
    std::string QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                           int sqlDialect) const override;
    void AlterColumn(TColumnChange& c) const override;
    std::string RoutineEmptyBody(const TPrcData& p) const override;
};

}  // namespace

std::string TIBWriter::QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                                  int sqlDialect) const {
    if (sqlDialect == 3 && IdentDialect3(name, serverVersion)) return DoubleQuotedIdent(name);
    return name;
}

void TIBWriter::AlterColumn(TColumnChange& c) const { IBAlterColumn(c); }

// Firebird 3 compiles SELECT ... FROM a procedure only when it has SUSPEND
std::string TIBWriter::RoutineEmptyBody(const TPrcData& p) const {
    if (!p.IsFunction && !p.OutParams.empty()) return " BEGIN SUSPEND; END";
    return " BEGIN EXIT; END";
}

std::string TPrcData::IB_Def(const std::string& body) const {
    return KindWord() + QuoteIdent(GetObjName()) + ParamDef() + " AS" + CRLF + body;
}

const TScriptWriter& IBScriptWriter() {
    static const TIBWriter writer;
    return writer;
}

}  // namespace qx::dbc
