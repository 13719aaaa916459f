// The script writer of Local SQL (Paradox and dBase tables).
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcLocalSQLParser.h"

namespace qx::dbc {

namespace {

class TLocalSQLWriter : public TScriptWriter {
public:
    std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const override;
};

}  // namespace

std::string TLocalSQLWriter::QuoteIdent(const std::string& name, const TEngineOptionSet&) const {
    return LocalSQLQuoteIdent(name);
}

const TScriptWriter& LocalSQLScriptWriter() {
    static const TLocalSQLWriter writer;
    return writer;
}

}  // namespace qx::dbc
