#include "dbcScriptWriter.h"

#include "dbcComp_Tbl.h"

namespace qx::dbc {

std::string TScriptWriter::QuoteIdent(const std::string& name, TIBSQLServerVersionType, int) const { return name; }

std::string TScriptWriter::ColumnType(const TFldData& f) const { return f.IBTypeDef(); }

void TScriptWriter::AlterColumn(TColumnChange&) const {}

std::string TScriptWriter::DropColumn(const TFldData&, const std::string& table, const std::string& col) const {
    return "ALTER TABLE " + table + " DROP " + col;
}

const TScriptWriter& ScriptWriter(TDatabaseType engine) {
    static const TScriptWriter base;
    switch (engine) {
        case dbInterBase: return IBScriptWriter();
        case dbSybaseASA: return ASAScriptWriter();
        case dbSybaseASE: return ASEScriptWriter();
        case dbMySQL: return MySQLScriptWriter();
        case dbOracle: return OracleScriptWriter();
        case dbMSSQL: return MSSQLScriptWriter();
        case dbPostgreSQL: return PGSQLScriptWriter();
        case dbDB2: return DB2ScriptWriter();
        case dbParadox: case dbDBASE: return LocalSQLScriptWriter();
        default: return base;
    }
}

}  // namespace qx::dbc
