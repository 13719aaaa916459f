/*
 * Copies, resets and names the ASE options. The server options own a compare set and a database
 * header, and both copying and clearing run down into these two. ASEOptions leads from a general
 * option set to the ASE one.
 */
#include "dbcASEOptions.h"

namespace qx::dbc {

QX_DBC_ASSIGN(TASECompareOptions, {
    d.IgnoreFileGroup = s->IgnoreFileGroup; d.IgnoreSysName = s->IgnoreSysName;
    d.CaseSensitiveIdentifiers = s->CaseSensitiveIdentifiers;
})
void TASECompareOptions::Clear() {
    // These values repeat the member initializers in the class, so a changed default has to be
    // changed in both places.
    IgnoreFileGroup = false; IgnoreSysName = true; CaseSensitiveIdentifiers = false; CompareDBOptions = true;
}

QX_DBC_ASSIGN(TASEDatabaseOptions, {
    d.Comment = s->Comment; d.Options = s->Options; d.Size = s->Size; d.Owner = s->Owner;
    d.Created = s->Created; d.DBOptions = s->DBOptions;
})
void TASEDatabaseOptions::Clear() {
    Comment.clear(); Options.clear(); Size.clear(); Owner.clear(); Created.clear(); DBOptions = 0;
}
std::string TASEDatabaseOptions::DBOptionStr(TASEDBOption o) {
    // The order has to match TASEDBOption, whose ordinal is the index: asedboReadOnly is 10 and
    // gives "read only".
    static const char* const texts[] = {
        "abort tran on log full", "allow nulls by default", "async log service", "auto identity",
        "dbo use only", "ddl in tran", "disable alias access", "identity in nonunique index",
        "no chkpt on recovery", "no free space acctg", "read only", "select into/bulkcopy/pllsort",
        "single user", "trunc log on chkpt", "unique auto_identity index"};
    return o <= asedboUniqueAutoIdentityIndex ? texts[o] : "";
}

TASEServerOptions::TASEServerOptions()
    : ASECompareOptions(std::make_unique<TASECompareOptions>()),
      DatabaseOptions(std::make_unique<TASEDatabaseOptions>()) {}
// The nested objects are assigned in place, so source and copy each keep their own.
QX_DBC_ASSIGN(TASEServerOptions, {
    d.SQLServerVersion = s->SQLServerVersion;
    d.ASECompareOptions->Assign(*s->ASECompareOptions);
    d.DatabaseOptions->Assign(*s->DatabaseOptions);
})
void TASEServerOptions::Clear() {
    SQLServerVersion = st_ASE12; ASECompareOptions->Clear(); DatabaseOptions->Clear();
}

TASEServerOptions& ASEOptions(const TEngineOptionSet& options) { return options.As<TASEServerOptions>(dbSybaseASE); }

}  // namespace qx::dbc
