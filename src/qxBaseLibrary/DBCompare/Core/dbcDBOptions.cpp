#include "dbcDBOptions.h"

#include <cstdio>

namespace qx::dbc {

const char* const kMaskedPassword = "*****";

void TDbcPersistent::AssignTo(TDbcPersistent& dest) const {
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
}

// Copy helpers: Assign accepts the own class (or a subclass), else falls back.
#define QX_DBC_ASSIGN(Cls, body)                                          \
    void Cls::Assign(const TDbcPersistent& source) {                      \
        if (auto* s = dynamic_cast<const Cls*>(&source)) {                \
            auto& d = *this;                                              \
            body;                                                         \
        } else {                                                          \
            TDbcPersistent::Assign(source);                               \
        }                                                                 \
    }                                                                     \
    void Cls::AssignTo(TDbcPersistent& dest) const {                      \
        if (auto* dd = dynamic_cast<Cls*>(&dest)) dd->Assign(*this);      \
        else TDbcPersistent::AssignTo(dest);                              \
    }

QX_DBC_ASSIGN(TConnectionOptions, {
    d.DatabaseName = s->DatabaseName; d.UserName = s->UserName; d.Password = s->Password;
    d.RoleName = s->RoleName; d.Port = s->Port; d.HostName = s->HostName;
    d.UseWindowsAuthentication = s->UseWindowsAuthentication;
    d.ConnectionString = s->ConnectionString; d.Protocol = s->Protocol;
    d.ClientLibrary = s->ClientLibrary;
})

void TConnectionOptions::Clear() {
    DatabaseName.clear(); UserName.clear(); Password.clear(); RoleName.clear();
    Port = 0; HostName.clear(); UseWindowsAuthentication = false; ConnectionString.clear();
    Protocol = ptLocal; ClientLibrary.clear();
}

QX_DBC_ASSIGN(TIBCompareOptions, {
    d.DbCharsetCompare = s->DbCharsetCompare; d.FldCharsetCompare = s->FldCharsetCompare;
    d.UpdateDescriptionMode = s->UpdateDescriptionMode; d.ModifySystemTables = s->ModifySystemTables;
    d.GenerateCOMMIT = s->GenerateCOMMIT; d.AllowDataTypeConversion = s->AllowDataTypeConversion;
    d.UpdateFieldPosition = s->UpdateFieldPosition;
    d.ExtractOnlyComparedObjects = s->ExtractOnlyComparedObjects;
    d.IgnoreIBEObjects = s->IgnoreIBEObjects;
})

void TIBCompareOptions::Clear() {
    DbCharsetCompare = false; FldCharsetCompare = false; UpdateDescriptionMode = udSysTables;
    UseRECONNECT = true; UpdateFieldPosition = true; ExtractOnlyComparedObjects = true;
    IgnoreIBEObjects = true;
}

QX_DBC_ASSIGN(TIBDatabaseOptions, {
    d.ServerVersionText = s->ServerVersionText; d.ODSMajor = s->ODSMajor; d.ODSMinor = s->ODSMinor;
    d.PageSize = s->PageSize; d.ForcedWrites = s->ForcedWrites; d.SweepInterval = s->SweepInterval;
    d.ReadOnly = s->ReadOnly; d.CachePages = s->CachePages; d.DBSQLDialect = s->DBSQLDialect;
    d.Implementation = s->Implementation; d.ServerMajorVersion = s->ServerMajorVersion;
    d.ServerMinorVersion = s->ServerMinorVersion;
})

void TIBDatabaseOptions::Clear() {
    ServerVersionText.clear();
    ODSMajor = ODSMinor = PageSize = ForcedWrites = SweepInterval = ReadOnly = CachePages = DBSQLDialect = 0;
    Implementation.clear();
    ServerMajorVersion = ServerMinorVersion = 0;
}

std::string TIBDatabaseOptions::Def() const {
    std::string s;
    if (!ServerVersionText.empty()) s += "   Server version: " + ServerVersionText + " \r\n";
    if (ODSMajor > 0) {
        char buf[512];
        std::snprintf(buf, sizeof buf,
                      "   SQLDialect: %d. ODS: %d.%d. Forced writes: %s. Sweep inteval: %d.\r\n"
                      "   Page size: %d. Cache pages: %d (%d Kb). Read-only: %s. ",
                      DBSQLDialect, ODSMajor, ODSMinor, ForcedWrites ? "On" : "Off", SweepInterval,
                      PageSize, CachePages,
                      static_cast<int>(static_cast<long long>(CachePages) * PageSize / 1024),
                      ReadOnly ? "True" : "False");
        s += buf;
    }
    if (s.empty()) return s;
    return "/*" + s.substr(2) + "*/";
}

TIBServerOptions::TIBServerOptions()
    : compare_(std::make_unique<TIBCompareOptions>()), database_(std::make_unique<TIBDatabaseOptions>()) {}

void TIBServerOptions::Assign(const TDbcPersistent& source) {
    if (auto* s = dynamic_cast<const TIBServerOptions*>(&source)) {
        SQLServerVersion_ = s->SQLServerVersion_;
        SQLDialect_ = s->SQLDialect_;
        DBCharSet_ = s->DBCharSet_;
        compare_->Assign(*s->compare_);
        database_->Assign(*s->database_);
    } else {
        TDbcPersistent::Assign(source);
    }
}

void TIBServerOptions::AssignTo(TDbcPersistent& dest) const {
    if (auto* d = dynamic_cast<TIBServerOptions*>(&dest)) d->Assign(*this);
    else TDbcPersistent::AssignTo(dest);
}

void TIBServerOptions::Clear() {
    SQLDialect_ = 3;
    DBCharSet_.clear();
    database_->Clear();
    compare_->Clear();
}

std::string TIBServerOptions::DBCharSetDef() const {
    if (DBCharSet_.empty() || DBCharSet_ == "NONE") return {};
    return "SET NAMES " + DBCharSet_;
}

std::string TIBServerOptions::SQLDialectDef() const {
    return SQLDialect_ == 3 ? "SET SQL DIALECT 3" : std::string();
}

std::string TIBServerOptions::ConnectDatabaseDef(const TConnectionOptions& c) const {
    if (c.DatabaseName.empty()) return {};
    std::string r = "CONNECT " + QuotedStr(c.DatabaseName);
    if (!c.UserName.empty()) r += " USER " + QuotedStr(c.UserName);
    if (!c.Password.empty()) r += " PASSWORD " + QuotedStr(kMaskedPassword);
    if (!c.RoleName.empty()) r += " ROLE " + QuotedStr(c.RoleName);
    return r;
}

std::string TIBServerOptions::CreateDatabaseDef(const TConnectionOptions& c) const {
    if (c.DatabaseName.empty()) return {};
    std::string r = "CREATE DATABASE " + QuotedStr(c.DatabaseName);
    if (!c.UserName.empty() || !c.Password.empty()) {
        r += "\r\n";
        if (!c.UserName.empty()) r += " USER " + QuotedStr(c.UserName);
        if (!c.Password.empty()) r += " PASSWORD " + QuotedStr(kMaskedPassword);
    }
    if (database_->PageSize) r += "\r\nPAGE_SIZE " + std::to_string(database_->PageSize);
    if (!DBCharSet_.empty()) r += "  DEFAULT CHARACTER SET " + DBCharSet_;
    return r;
}

std::string TIBServerOptions::ConnectHeaderDef(const TConnectionOptions& c) const {
    std::string r = DBInfoDef();
    for (const std::string& t : {DBCharSetDef(), SQLDialectDef(), ConnectDatabaseDef(c)})
        if (!t.empty()) r += "\r\n" + t + ";";
    return r;
}

bool TIBServerOptions::ODS_GE10() const {
    return database_->ODSMajor > 9 || SQLServerVersion_ > st_InterBase_5x;
}

void TIBServerOptions::ExtractDatabaseParams(const TStrings& lines, TConnectionOptions& c) {
    c.Clear();
    for (const std::string& line : lines) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = UpperCase(Trim(line.substr(0, eq)));
        std::string value = line.substr(eq + 1);
        if (name == "USER_NAME") c.UserName = value;
        else if (name == "PASSWORD") c.Password = value;
        else if (name == "SQL_ROLE_NAME") c.RoleName = value;
        else if (name == "LC_CTYPE") SetDbCharSet(value);
    }
}

QX_DBC_ASSIGN(TScriptOptions, {
    d.GenerateScript = s->GenerateScript; d.Connect = s->Connect; d.SQLDialect = s->SQLDialect;
    d.DBCharSet = s->DBCharSet; d.LocalSQL = s->LocalSQL; d.FloatFormat = s->FloatFormat;
    d.DateFormat = s->DateFormat; d.TimeFormat = s->TimeFormat; d.DateTimeFormat = s->DateTimeFormat;
})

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

QX_DBC_ASSIGN(TMySQLCompareOptions, { d.CaseSensitiveIdentifiers = s->CaseSensitiveIdentifiers; })

TMySQLServerOptions::TMySQLServerOptions() : MySQLCompareOptions(std::make_unique<TMySQLCompareOptions>()) {}
QX_DBC_ASSIGN(TMySQLServerOptions, {
    d.SQLServerVersion = s->SQLServerVersion; d.CharSet = s->CharSet; d.Names = s->Names;
    d.MySQLCompareOptions->Assign(*s->MySQLCompareOptions);
})
void TMySQLServerOptions::Clear() {
    SQLServerVersion = st_MySQL_5x; CharSet.clear(); Names.clear(); MySQLCompareOptions->Clear();
}

QX_DBC_ASSIGN(TASACompareOptions, { d.CaseSensitiveIdentifiers = s->CaseSensitiveIdentifiers; })

QX_DBC_ASSIGN(TASADatabaseOptions, {
    d.IgnoreCase = s->IgnoreCase; d.BlankPadding = s->BlankPadding; d.Collation = s->Collation;
    d.Encryption = s->Encryption; d.PageSize = s->PageSize; d.Statistics = s->Statistics; d.DateOrder = s->DateOrder;
    d.QuotedIdentifier = s->QuotedIdentifier; d.AnsiNull = s->AnsiNull;
})
void TASADatabaseOptions::Clear() {
    IgnoreCase = BlankPadding = true; Collation.clear(); Encryption.clear(); PageSize = 0;
    Statistics = 0; DateOrder.clear(); QuotedIdentifier = AnsiNull = false;
}

TASAServerOptions::TASAServerOptions()
    : ASACompareOptions(std::make_unique<TASACompareOptions>()),
      DatabaseOptions(std::make_unique<TASADatabaseOptions>()) {}
QX_DBC_ASSIGN(TASAServerOptions, {
    d.SQLServerVersion = s->SQLServerVersion;
    d.ASACompareOptions->Assign(*s->ASACompareOptions);
    d.DatabaseOptions->Assign(*s->DatabaseOptions);
})
void TASAServerOptions::Clear() {
    SQLServerVersion = st_ASA9; ASACompareOptions->Clear(); DatabaseOptions->Clear();
}

QX_DBC_ASSIGN(TASECompareOptions, {
    d.IgnoreFileGroup = s->IgnoreFileGroup; d.IgnoreSysName = s->IgnoreSysName;
    d.CaseSensitiveIdentifiers = s->CaseSensitiveIdentifiers;
})
void TASECompareOptions::Clear() {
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
QX_DBC_ASSIGN(TASEServerOptions, {
    d.SQLServerVersion = s->SQLServerVersion;
    d.ASECompareOptions->Assign(*s->ASECompareOptions);
    d.DatabaseOptions->Assign(*s->DatabaseOptions);
})
void TASEServerOptions::Clear() {
    SQLServerVersion = st_ASE12; ASECompareOptions->Clear(); DatabaseOptions->Clear();
}

void TEngineOptionSet::Assign(const TEngineOptionSet& o) {
    IB->Assign(*o.IB); MSSQL->Assign(*o.MSSQL); MySQL->Assign(*o.MySQL); ASA->Assign(*o.ASA);
    ASE->Assign(*o.ASE); Oracle->Assign(*o.Oracle); PGSQL->Assign(*o.PGSQL); DB2->Assign(*o.DB2);
}

}  // namespace qx::dbc
