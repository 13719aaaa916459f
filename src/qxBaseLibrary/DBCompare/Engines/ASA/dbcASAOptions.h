// The server options of SQL Anywhere: the version, how names are compared and
// the database settings as read.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

enum TASAServerVersionType : uint8_t { st_ASA5, st_ASA6, st_ASA7, st_ASA8, st_ASA9 };

class TASACompareOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TASACompareOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear() { CaseSensitiveIdentifiers = false; }
    bool CaseSensitiveIdentifiers = false;
};

class TASADatabaseOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TASADatabaseOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    bool IgnoreCase = true, BlankPadding = true;
    std::string Collation, Encryption;
    int PageSize = 0;
    int Statistics = 0;        // SET OPTION STATISTICS
    std::string DateOrder;     // SET OPTION DATE_ORDER
    bool QuotedIdentifier = false, AnsiNull = false;
};

class TASAServerOptions : public TEngineOptions {
public:
    TASAServerOptions();
    std::string ClassName() const override { return "TASAServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear() override;
    void ClearDatabase() override { DatabaseOptions->Clear(); }
    TASAServerVersionType SQLServerVersion = st_ASA9;
    std::unique_ptr<TASACompareOptions> ASACompareOptions;
    std::unique_ptr<TASADatabaseOptions> DatabaseOptions;
};

// The SQL Anywhere options of a set.
TASAServerOptions& ASAOptions(const TEngineOptionSet& options);

}  // namespace qx::dbc
