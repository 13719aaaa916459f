// The script writer of Firebird and InterBase.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Ctr.h"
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
    std::string SequenceDrop(const TGnrData& g) const override;
    std::string ConstraintUsingIndex(const TCtrData& c) const override {
        return std::string(CRLF) + (c.UsingDescending ? "USING DESC INDEX " : "USING INDEX ") + c.QuoteIdent(c.UsingIndex);
    }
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

// InterBase before 6 has no DROP GENERATOR: its row goes from the system table.
std::string TIBWriter::SequenceDrop(const TGnrData& g) const {
    const TIBServerOptions* ib = g.GetIBServerOptions();
    const TIBSQLServerVersionType v = ib ? ib->GetServerVersion() : st_FireBird_2x;
    if (v > st_InterBase_6x) return "DROP GENERATOR " + g.QuoteIdent(g.GetObjName());
    return "/* Drop generator: " + g.QuoteIdent(g.GetObjName()) + " */\r\n" +
           "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " + QuotedStr(g.GetObjName());
}

const TScriptWriter& IBScriptWriter() {
    static const TIBWriter writer;
    return writer;
}

}  // namespace qx::dbc
