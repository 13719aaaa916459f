// The server options of Sybase ASE: the version, how names are compared and the
// database header as read.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

enum TASEServerVersionType : uint8_t { st_ASE12 };
// An option's ordinal is both its bit in TASEDBOptions and its index into the texts of
// DBOptionStr, so a new or moved entry affects both. The 15 options take bits 0 to 14 of the 16;
// asedboReadOnly, ordinal 10, has the mask 1 << 10, which is 1024.
enum TASEDBOption : uint8_t {
    asedboAbortTranOnLogFull, asedboAllowNullsByDefault, asedboAsyncLogService,
    asedboAutoIdentity, asedboDboUseOnly, asedboDdlInTran, asedboDisableAliasAccess,
    asedboIdentityInNonUniqueIndex, asedboNoChkptOnRecovery, asedboNoFreeSpaceAcctg,
    asedboReadOnly, asedboSelectIntoBulkCopyPllSort, asedboSingleUser, asedboTruncLogOnChkpt,
    asedboUniqueAutoIdentityIndex
};
using TASEDBOptions = uint16_t;  // bit n = option of ordinal n

class TASECompareOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TASECompareOptions"; }
    // Copies IgnoreFileGroup, IgnoreSysName, CaseSensitiveIdentifiers; leaves CompareDBOptions.
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    // TASEParser::CaseSensitive reads CaseSensitiveIdentifiers; when it is set, ParseScript makes
    // the model's object lists case-sensitive.
    bool IgnoreFileGroup = false, IgnoreSysName = true, CaseSensitiveIdentifiers = false,
         CompareDBOptions = true;
};

class TASEDatabaseOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TASEDatabaseOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    // Returns an empty string for a value beyond the last option.
    static std::string DBOptionStr(TASEDBOption option);
    std::string Comment, Options, Size, Owner, Created;
    TASEDBOptions DBOptions = 0;
};

class TASEServerOptions : public TEngineOptions {
public:
    TASEServerOptions();
    std::string ClassName() const override { return "TASEServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear() override;
    TASEServerVersionType SQLServerVersion = st_ASE12;
    // The constructor fills both pointers, and they must not be reset to null, because Assign,
    // Clear and the parser dereference them untested.
    std::unique_ptr<TASECompareOptions> ASECompareOptions;
    std::unique_ptr<TASEDatabaseOptions> DatabaseOptions;
};

// The ASE options of a set.
TASEServerOptions& ASEOptions(const TEngineOptionSet& options);

}  // namespace qx::dbc
