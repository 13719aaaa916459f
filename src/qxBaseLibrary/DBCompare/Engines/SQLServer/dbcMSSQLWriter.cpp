// The script writer of SQL Server.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcKinds.h"
#include "dbcDialects.h"

namespace qx::dbc {

namespace {

class TMSSQLWriter : public TScriptWriter {
public:
    std::string QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                           int sqlDialect) const override;
    std::string ColumnType(const TFldData& f) const override { return f.MSSQLTypeDef(); }
    void AlterColumn(TColumnChange& c) const override;
    std::string DropColumn(const TFldData& f, const std::string& table, const std::string& col) const override;
};

}  // namespace

std::string TMSSQLWriter::QuoteIdent(const std::string& name, TIBSQLServerVersionType, int) const {
    return MSSQLQuoteIdent(name);
}

void TMSSQLWriter::AlterColumn(TColumnChange& c) const {
    TFldData& M = c.M;
    TFldData& T = c.T;
    const std::string qtbl = c.Q(c.tbl), qcol = c.Q(c.col);
    const bool typeDiff = M.FieldTypeDef() != T.FieldTypeDef();
    const bool defDiff = M.GetDefValue() != T.GetDefValue();
    c.GenerationRefused("SQL Server");
    if (!M.Nullable && T.Nullable)
        for (auto& l : M.UsedBy)
            if (auto* d = dynamic_cast<TCtrData*>(l->DependObj); d && d->CtType == ctDefault && !d->GetObjCreated())
                d->CreateDependDef();
    if (defDiff) {
        T.DoBeforeDrop();
        c.Add("ALTER TABLE " + qtbl + " ADD DEFAULT " + M.GetDefValue() + " FOR " + qcol);
        c.Views();
    }
    if (typeDiff || M.Collation != T.Collation || M.Nullable != T.Nullable) {
        T.DoBeforeDrop();
        if (M.Computed() || T.Computed()) {
            T.DropDependDef();
            M.SetObjCreated(false);
            M.CreateDependDef();
        } else {
            const std::string table = c.table.GetObjFullName();
            const std::string text = "ALTER TABLE " + table + " ALTER COLUMN " + qcol + " " +
                                     M.FieldTypeDef() + (M.Collation.empty() ? "" : " COLLATE " + M.Collation) +
                                     (M.Nullable ? " NULL" : " NOT NULL");
            if (M.FieldType == T.FieldType || MSSQLAllowTypeConversion(T.FieldType, M.FieldType))
                c.Add(text);
            else  // the server refuses it: said as an error, the statement only as a comment
                c.CannotBeDone("SQL Server does not convert this type in place", mt_Err);
        }
        c.Views();
    }
    if (M.RowGuidCol != T.RowGuidCol) {
        c.Add("ALTER TABLE " + qtbl + " ALTER COLUMN " + qcol + (M.RowGuidCol ? " ADD ROWGUIDCOL" : " DROP ROWGUIDCOL"));
        c.Views();
    }
}

std::string TMSSQLWriter::DropColumn(const TFldData& f, const std::string& table, const std::string& col) const {
    return "ALTER TABLE " + (f.OwnerObj ? f.OwnerObj->GetObjFullName() : table) + " DROP COLUMN " + col;
}

const TScriptWriter& MSSQLScriptWriter() {
    static const TMSSQLWriter writer;
    return writer;
}

}  // namespace qx::dbc
