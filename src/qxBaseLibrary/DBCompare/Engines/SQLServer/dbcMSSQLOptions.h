// The server options of SQL Server: the version, collation and character set,
// how names are compared and the database settings as read.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

// The first value doubles as the default: new options start with st_MSSQL2000 and Clear goes back
// to it.
enum TMSSQLServerVersionType : uint8_t { st_MSSQL2000, st_MSSQL2005 };

// CaseSensitiveIdentifiers also steers the parser: while it is false, plain names are turned to
// upper case as they are read.
class TMSSQLCompareOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TMSSQLCompareOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();  // leaves UpdateColumnPosition
    bool IgnoreFileGroup = false, IgnoreSysName = true, CaseSensitiveIdentifiers = false,
         UpdateColumnPosition = false;
};

// These values describe one database, so they can be reset by themselves through ClearDatabase
// when another is read.
class TMSSQLDatabaseOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TMSSQLDatabaseOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    std::string DatabaseOwner;
    bool AnsiNullDefault = false, RecursiveTriggers = false, QuotedIdentifier = false, AnsiNulls = false;
    int CompatibilityLevel = 0, Size = 0;
};

// The unique_ptr members rule out implicit copying, so contents are carried over with Assign,
// which goes through AssignTo and the nested objects.
class TMSSQLServerOptions : public TEngineOptions {
public:
    TMSSQLServerOptions();
    std::string ClassName() const override { return "TMSSQLServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear() override;
    // Version, collation, character set and compare options stay as they are; only the nested
    // database settings are reset.
    void ClearDatabase() override { DatabaseOptions->Clear(); }
    TMSSQLServerVersionType SQLServerVersion = st_MSSQL2000;
    std::string Collation, DBCharSet;
    // Filled by the constructor and used without a null test from then on, so neither pointer may
    // be reset or moved away.
    std::unique_ptr<TMSSQLCompareOptions> MSSQLCompareOptions;
    std::unique_ptr<TMSSQLDatabaseOptions> DatabaseOptions;
};

// The SQL Server options of a set.
TMSSQLServerOptions& MSSQLOptions(const TEngineOptionSet& options);

}  // namespace qx::dbc
