/*
 * Copies and resets the SQL Anywhere settings. The server options own a compare part and a
 * database part, made in the constructor and kept for life, so copying and clearing work inside
 * them.
 */
#include "dbcASAOptions.h"

namespace qx::dbc {

QX_DBC_ASSIGN(TASACompareOptions, { d.CaseSensitiveIdentifiers = s->CaseSensitiveIdentifiers; })

QX_DBC_ASSIGN(TASADatabaseOptions, {
    d.IgnoreCase = s->IgnoreCase; d.BlankPadding = s->BlankPadding; d.Collation = s->Collation;
    d.Encryption = s->Encryption; d.PageSize = s->PageSize; d.Statistics = s->Statistics; d.DateOrder = s->DateOrder;
    d.QuotedIdentifier = s->QuotedIdentifier; d.AnsiNull = s->AnsiNull;
})
void TASADatabaseOptions::Clear() {
    // These values repeat the member initialisers of the class; change both together.
    IgnoreCase = BlankPadding = true; Collation.clear(); Encryption.clear(); PageSize = 0;
    Statistics = 0; DateOrder.clear(); QuotedIdentifier = AnsiNull = false;
}

TASAServerOptions::TASAServerOptions()
    : ASACompareOptions(std::make_unique<TASACompareOptions>()),
      DatabaseOptions(std::make_unique<TASADatabaseOptions>()) {}
// The parts are copied by value into the existing objects, so source and destination share
// nothing.
QX_DBC_ASSIGN(TASAServerOptions, {
    d.SQLServerVersion = s->SQLServerVersion;
    d.ASACompareOptions->Assign(*s->ASACompareOptions);
    d.DatabaseOptions->Assign(*s->DatabaseOptions);
})
void TASAServerOptions::Clear() {
    SQLServerVersion = st_ASA9; ASACompareOptions->Clear(); DatabaseOptions->Clear();
}

TASAServerOptions& ASAOptions(const TEngineOptionSet& options) { return options.As<TASAServerOptions>(dbSybaseASA); }

}  // namespace qx::dbc
