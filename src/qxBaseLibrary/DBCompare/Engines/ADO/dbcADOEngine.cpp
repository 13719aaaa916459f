// The engine descriptor of Pervasive, MS Access and other OLE DB sources.
#include "dbcEngine.h"

#include "dbcADOConnectionStrings.h"
#include "dbcTableDataComparer.h"

namespace qx::dbc {

const TScriptWriter& OLEDBScriptWriter();
const TScriptWriter& CustomOLEDBScriptWriter();

namespace {

// A table's columns, for the data comparison.
void PervasiveDataColumns(TDataCatalogRead& r) {
    r.Run("call psp_columns (null, " + r.QuotedName + ", null)");
    for (; !r.Query.GetEof(); r.Query.Next()) r.Columns.push_back(r.Field("COLUMN_NAME"));
}

// A table's columns, for the data comparison.
void OLEDBDataColumns(TDataCatalogRead& r) {
    r.Query.Close();
    r.Query.SetParamCheck(true);
    r.Query.SetSQL("SQLColumns :TABLE_SCHEM, :TABLE_NAME");
    if (TDBCParam* p = r.Query.ParamByName("TABLE_SCHEM")) p->Value = std::string();
    if (TDBCParam* p = r.Query.ParamByName("TABLE_NAME")) p->Value = r.TableName;
    r.Query.Open();
    for (; !r.Query.GetEof(); r.Query.Next())
        if (r.Field("TABLE_NAME") == r.TableName) r.Columns.push_back(r.Field("COLUMN_NAME"));
}

// The table's primary and unique keys, for the data comparison.
void OLEDBDataKeys(TDataCatalogRead& r) {
    r.Query.Close();
    r.Query.SetParamCheck(true);
    r.Query.SetSQL("SQLPrimaryKeys :TABLE_SCHEM, :TABLE_NAME");
    if (TDBCParam* p = r.Query.ParamByName("TABLE_SCHEM")) p->Value = std::string();
    if (TDBCParam* p = r.Query.ParamByName("TABLE_NAME")) p->Value = r.TableName;
    r.Query.Open();
    for (; !r.Query.GetEof(); r.Query.Next()) r.PkColumns.push_back(r.Field("COLUMN_NAME"));
}

// The OLE DB string of the ADO adapter.
std::string PervasiveOLEDBConnectionString(const TOLEDBLogin& l) {
    std::string r = "Provider=PervasiveOLEDB;";
    if (!l.Server.empty()) r += ConnectionStringKeyword("Location=", l.Server);
    if (!l.Database.empty()) r += ConnectionStringKeyword("Data Source=", l.Database);
    return r + "Persist Security Info=False;" + OLEDBUserAndPassword(l);
}

// The database is the whole OLE DB string.
std::string DatabaseAsOLEDBConnectionString(const TOLEDBLogin& l) { return l.Database; }

}  // namespace

const TEngineDescriptor& PervasiveEngine() {
    static const TEngineDescriptor d{
        .Name = "Pervasive",
        .ReadDataColumns = PervasiveDataColumns,
        .OLEDBConnectionString = PervasiveOLEDBConnectionString};
    return d;
}

const TEngineDescriptor& MSAccessEngine() {
    static const TEngineDescriptor d{
        .Name = "MS Access",
        .Writer = OLEDBScriptWriter,
        .ReadDataColumns = OLEDBDataColumns,
        .ReadDataKeys = OLEDBDataKeys,
        .DataNameCase = ncAsGiven,
        .OLEDBConnectionString = DatabaseAsOLEDBConnectionString};
    return d;
}

const TEngineDescriptor& OLEDBEngine() {
    static const TEngineDescriptor d{
        .Name = "OLE DB",
        .Writer = CustomOLEDBScriptWriter,
        .ReadDataColumns = OLEDBDataColumns,
        .ReadDataKeys = OLEDBDataKeys,
        .DataNameCase = ncAsGiven,
        .OLEDBConnectionString = DatabaseAsOLEDBConnectionString};
    return d;
}

}  // namespace qx::dbc
