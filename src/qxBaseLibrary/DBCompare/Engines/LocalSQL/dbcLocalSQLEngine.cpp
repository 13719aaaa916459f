// The engine descriptor of Paradox and dBase tables.
#include "dbcEngine.h"

#include "dbcLocalSQLParser.h"
#include "dbcTableDataComparer.h"

namespace qx::dbc {

const TScriptWriter& LocalSQLScriptWriter();

namespace {

// A field's name in the data comparison's queries: one that must be quoted goes with its table's name.
std::string LocalSQLDataFieldName(const std::string& table, const std::string& field) {
    const std::string q = LocalSQLQuoteIdent(field);
    return q == field ? field : table + "." + q;
}

// A table's columns, for the data comparison.
void LocalSQLDataColumns(TDataCatalogRead& r) {
    const bool keys = r.KeyColumns.empty();
    r.Run("Select * from " + r.QuoteIdent(r.TableName));
    for (const auto& f : *r.Query.GetFields()) {
        r.Columns.push_back(UpperCase(f.FieldName));
        if (keys && !TDataCatalogRead::IsBlob(f)) r.KeyColumns.push_back(UpperCase(f.FieldName));
    }
}

}  // namespace

const TEngineDescriptor& ParadoxEngine() {
    static const TEngineDescriptor d{
        .Name = "Paradox",
        .Connects = true,
        .Writer = LocalSQLScriptWriter,
        .ReadDataColumns = LocalSQLDataColumns,
        .DataFieldName = LocalSQLDataFieldName,
        .EmptyBlobIsNull = true};
    return d;
}

const TEngineDescriptor& DBaseEngine() {
    static const TEngineDescriptor d{
        .Name = "dBase",
        .Connects = true,
        .Writer = LocalSQLScriptWriter,
        .ReadDataColumns = LocalSQLDataColumns,
        .DataFieldName = LocalSQLDataFieldName};
    return d;
}

}  // namespace qx::dbc
