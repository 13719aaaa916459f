/*
 * Turns Firebird server, database and connection settings into script text, and copies or resets
 * them as one unit. TIBServerOptions owns one compare part and one database part for its whole
 * life; assigning and clearing work inside those parts and leave the objects themselves in place.
 * Connection lines are split between the caller's connection options and the character set kept
 * here. The script header is put together from the database comment and the statements that have
 * something to say. Lookups by engine set or by comparison target lead back to the same class.
 */
#include "dbcIBOptions.h"

#include <cstdio>

#include "dbcClasses.h"

namespace qx::dbc {

QX_DBC_ASSIGN(TIBCompareOptions, {
    d.DbCharsetCompare = s->DbCharsetCompare; d.FldCharsetCompare = s->FldCharsetCompare;
    d.UpdateDescriptionMode = s->UpdateDescriptionMode; d.ModifySystemTables = s->ModifySystemTables;
    d.GenerateCOMMIT = s->GenerateCOMMIT; d.AllowDataTypeConversion = s->AllowDataTypeConversion;
    d.UpdateFieldPosition = s->UpdateFieldPosition;
    d.ExtractOnlyComparedObjects = s->ExtractOnlyComparedObjects;
    d.IgnoreIBEObjects = s->IgnoreIBEObjects;
})

void TIBCompareOptions::Clear() {
    // The three settings not reset here keep what the user chose, so a caller that needs a wholly
    // fresh object has to make a new one.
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

// The two blocks are independent: the version line needs only its text, the other needs a known
// ODS major version, so a database that was not read yields an empty string instead of a comment
// full of zeros.
std::string TIBDatabaseOptions::Def() const {
    std::string s;
    if (!ServerVersionText.empty()) s += "   Server version: " + ServerVersionText + " \r\n";
    if (ODSMajor > 0) {
        char buf[512];
        // The product of pages and page size is taken as long long because it can pass the int
        // range: 300000 pages of 8192 bytes are 2457600000 bytes, which the division brings back
        // to 2400000 Kb.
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

// The cast accepts the subclasses too, which is what lets options stored by one component be
// copied into another. Options of another engine go to the base class.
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

// The work is handed to the destination's Assign, which handles this type itself, so the two
// methods do not call each other in a circle.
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
    // NONE stands for no character set and needs no statement.
    if (DBCharSet_.empty() || DBCharSet_ == "NONE") return {};
    return "SET NAMES " + DBCharSet_;
}

std::string TIBServerOptions::SQLDialectDef() const {
    // Only dialect 3 needs a line, since TIbParser starts a script at dialect 1.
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
    // Zero means the page size is not known, and the server's default is left to apply.
    if (database_->PageSize) r += "\r\nPAGE_SIZE " + std::to_string(database_->PageSize);
    if (!DBCharSet_.empty()) r += "  DEFAULT CHARACTER SET " + DBCharSet_;
    return r;
}

std::string TIBServerOptions::ConnectHeaderDef(const TConnectionOptions& c) const {
    std::string r = DBInfoDef();
    // Empty statements are left out. The line break goes before a statement, so the header ends
    // with a semicolon and no trailing break.
    for (const std::string& t : {DBCharSetDef(), SQLDialectDef(), ConnectDatabaseDef(c)})
        if (!t.empty()) r += "\r\n" + t + ";";
    return r;
}

bool TIBServerOptions::ODS_GE10() const {
    // Either source is enough: with no database read ODSMajor is 0 and the configured version
    // decides, so the default st_FireBird_15 already answers true.
    return database_->ODSMajor > 9 || SQLServerVersion_ > st_InterBase_5x;
}

void TIBServerOptions::ExtractDatabaseParams(const TStrings& lines, TConnectionOptions& c) {
    c.Clear();
    for (const std::string& line : lines) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the name is trimmed and upper-cased; the value is kept as written, with blanks and
        // further equal signs. The line "user_name =A=B" gives the user name "A=B". Lines without
        // an equal sign and unknown names are passed over, and LC_CTYPE goes to this object, not
        // to c.
        std::string name = UpperCase(Trim(line.substr(0, eq)));
        std::string value = line.substr(eq + 1);
        if (name == "USER_NAME") c.UserName = value;
        else if (name == "PASSWORD") c.Password = value;
        else if (name == "SQL_ROLE_NAME") c.RoleName = value;
        else if (name == "LC_CTYPE") SetDbCharSet(value);
    }
}

void TIBServerOptions::AssignCompareOptions(const TEngineOptions& source) {
    // A source of another engine changes nothing.
    if (auto* s = dynamic_cast<const TIBServerOptions*>(&source)) SetCompareOptions(s->IBCompareOptions());
}

TCmpObjSetType TIBServerOptions::ExtractedObjects(TCmpObjSetType compared) const {
    return compare_->ExtractOnlyComparedObjects ? compared : kCmpAllObjects;
}

TIBServerOptions& IBOptions(const TEngineOptionSet& options) { return options.As<TIBServerOptions>(dbInterBase); }

std::unique_ptr<TEngineOptions> MakeIBOptions(TEngineOptionsHolder holder) {
    switch (holder) {
        case ohComparer: return std::make_unique<TIBComparerOptions>();
        case ohExecutor: return std::make_unique<TIBSQLExecOptions>();
        case ohConnection: return std::make_unique<TIBEngineOptions>();
        case ohDataComparer: return std::make_unique<TIBTableDataComparerOptions>();
        default: return std::make_unique<TIBServerOptions>();
    }
}

int IBTargetODSMajor(const TCustomObjs& objs) {
    const TCustomObjs* t = nullptr;
    // This model is asked first, then its opposite, so either side of a comparison may be passed.
    // Without a target the answer is 0, the same as for a target whose database was not read.
    if (objs.GetCompareRole() == crTargetRole) t = &objs;
    else if (objs.Opposite && objs.Opposite->GetCompareRole() == crTargetRole) t = objs.Opposite;
    return t ? IBOptions(t->ServerOptions).DatabaseOptions().ODSMajor : 0;
}

}  // namespace qx::dbc
