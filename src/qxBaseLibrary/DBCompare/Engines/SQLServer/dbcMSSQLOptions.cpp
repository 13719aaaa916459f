/*
 * Copies and resets the SQL Server options. Each copy body names its fields one by one, so a field
 * added to a class is lost on Assign until it is listed here too. The server options pass Assign
 * and Clear on to their two nested objects, which copies the contents and leaves each owner with
 * objects of its own.
 */
#include "dbcMSSQLOptions.h"

namespace qx::dbc {

QX_DBC_ASSIGN(TMSSQLCompareOptions, {
    d.IgnoreFileGroup = s->IgnoreFileGroup; d.IgnoreSysName = s->IgnoreSysName;
    d.CaseSensitiveIdentifiers = s->CaseSensitiveIdentifiers;
    d.UpdateColumnPosition = s->UpdateColumnPosition;
})
void TMSSQLCompareOptions::Clear() {
    IgnoreFileGroup = false; IgnoreSysName = true; CaseSensitiveIdentifiers = false;
}

QX_DBC_ASSIGN(TMSSQLDatabaseOptions, {
    d.DatabaseOwner = s->DatabaseOwner; d.AnsiNullDefault = s->AnsiNullDefault;
    d.RecursiveTriggers = s->RecursiveTriggers; d.QuotedIdentifier = s->QuotedIdentifier;
    d.AnsiNulls = s->AnsiNulls; d.CompatibilityLevel = s->CompatibilityLevel; d.Size = s->Size;
})
void TMSSQLDatabaseOptions::Clear() {
    DatabaseOwner.clear();
    AnsiNullDefault = RecursiveTriggers = QuotedIdentifier = AnsiNulls = false;
    CompatibilityLevel = Size = 0;
}

// Both nested objects are created here because Assign, Clear and ClearDatabase dereference them
// without a null test.
TMSSQLServerOptions::TMSSQLServerOptions()
    : MSSQLCompareOptions(std::make_unique<TMSSQLCompareOptions>()),
      DatabaseOptions(std::make_unique<TMSSQLDatabaseOptions>()) {}
QX_DBC_ASSIGN(TMSSQLServerOptions, {
    d.SQLServerVersion = s->SQLServerVersion; d.Collation = s->Collation; d.DBCharSet = s->DBCharSet;
    d.MSSQLCompareOptions->Assign(*s->MSSQLCompareOptions);
    d.DatabaseOptions->Assign(*s->DatabaseOptions);
})
void TMSSQLServerOptions::Clear() {
    SQLServerVersion = st_MSSQL2000; Collation.clear(); DBCharSet.clear();
    MSSQLCompareOptions->Clear(); DatabaseOptions->Clear();
}

// The set is const, but the reference returned is not, so callers can change the options through
// it.
TMSSQLServerOptions& MSSQLOptions(const TEngineOptionSet& options) { return options.As<TMSSQLServerOptions>(dbMSSQL); }

}  // namespace qx::dbc
