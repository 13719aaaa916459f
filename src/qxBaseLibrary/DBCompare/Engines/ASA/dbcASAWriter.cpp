// The script writer of SQL Anywhere.
#include "dbcScriptWriter.h"

#include "dbcDialects.h"
#include "dbcCompColumn.h"
#include "dbcDBComparer.h"

namespace qx::dbc {

namespace {

class TASAWriter : public TScriptWriter {
public:
    std::string QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                           int sqlDialect) const override;
    std::string ColumnType(const TFldData& f) const override { return f.ASATypeDef(); }
    void AlterColumn(TColumnChange& c) const override;
    std::string DropColumn(const TFldData& f, const std::string& table, const std::string& col) const override;
};

}  // namespace

std::string TASAWriter::QuoteIdent(const std::string& name, TIBSQLServerVersionType, int) const {
    return ASAQuoteIdent(name, st_ASA9);
}

void TASAWriter::AlterColumn(TColumnChange& c) const {
    TFldData& M = c.M;
    TFldData& T = c.T;
    const std::string qtbl = c.Q(c.tbl), qcol = c.Q(c.col);
    const bool typeDiff = M.FieldTypeDef() != T.FieldTypeDef();
    const bool defDiff = M.GetDefValue() != T.GetDefValue();
    const std::string table =
        c.table.OwnerName.empty() ? qtbl : c.Q(c.table.OwnerName) + "." + qtbl;
    if (typeDiff) c.Add("ALTER TABLE " + table + " MODIFY " + qcol + " " + M.FieldTypeDef());
    if (M.Nullable != T.Nullable)
        c.Add("ALTER TABLE " + table + " MODIFY " + qcol + (M.Nullable ? " NULL" : " NOT NULL"));
    if (defDiff) {
        if (!M.GetDefValue().empty() && !T.GetDefValue().empty())
            c.Add("ALTER TABLE " + table + " MODIFY " + qcol + " DEFAULT " + M.GetDefValue());
        else if (!M.GetDefValue().empty())
            c.Add("ALTER TABLE " + table + " ALTER " + qcol + " SET DEFAULT " + M.GetDefValue());
        else
            c.Add("ALTER TABLE " + table + " ALTER " + qcol + " DROP DEFAULT");
    }
}

std::string TASAWriter::DropColumn(const TFldData& f, const std::string& table, const std::string& col) const {
    if (f.ParentTable()) return "ALTER TABLE " + f.OwnerObj->OwnerName + "." + table + " DROP " + col;
    return TScriptWriter::DropColumn(f, table, col);
}

const TScriptWriter& ASAScriptWriter() {
    static const TASAWriter writer;
    return writer;
}

}  // namespace qx::dbc
