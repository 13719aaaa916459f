// The script writer of Firebird and InterBase.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"

namespace qx::dbc {

namespace {

class TIBWriter : public TScriptWriter {
public:
    std::string QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                           int sqlDialect) const override;
    void AlterColumn(TColumnChange& c) const override;
};

}  // namespace

std::string TIBWriter::QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                                  int sqlDialect) const {
    if (sqlDialect == 3 && IdentDialect3(name, serverVersion)) return DoubleQuotedIdent(name);
    return name;
}

void TIBWriter::AlterColumn(TColumnChange& c) const { IBAlterColumn(c); }

const TScriptWriter& IBScriptWriter() {
    static const TIBWriter writer;
    return writer;
}

}  // namespace qx::dbc
