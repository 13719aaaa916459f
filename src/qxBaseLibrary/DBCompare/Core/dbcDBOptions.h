// Option objects of the comparer: connection settings, per-engine server options
// with their compare options and database parameters, and the options for writing
// a model back as a script. Each copies into another of its class with Assign;
// an Assign across unrelated classes raises EConvertError like the persistent
// base. Components own their option objects and exchange them only by copying.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "dbcTypes.h"
#include "qxException.h"

namespace qx::dbc {

// Persistent base: Assign(src) asks src to AssignTo this; the base refuses.
class TDbcPersistent {
public:
    TDbcPersistent() = default;
    TDbcPersistent(const TDbcPersistent&) = delete;
    TDbcPersistent& operator=(const TDbcPersistent&) = delete;
    virtual ~TDbcPersistent() = default;
    virtual std::string ClassName() const { return "TPersistent"; }
    virtual void Assign(const TDbcPersistent& source) { source.AssignTo(*this); }
    // Raises "Cannot assign a <source class> to a <dest class>".
    virtual void AssignTo(TDbcPersistent& dest) const;
};

using TIBSQLDialectType = int;  // 1..3
enum TIBSQLServerVersionType : uint8_t {
    st_InterBase_4x, st_InterBase_5x, st_InterBase_6x, st_FireBird_1x, st_Yaffil_1x,
    st_FireBird_15, st_InterBase_7x, st_FireBird_2x, st_InterBase_75
};
enum TMSSQLServerVersionType : uint8_t { st_MSSQL2000, st_MSSQL2005 };
enum TMySQLServerVersionType : uint8_t { st_MySQL_3x, st_MySQL_4x, st_MySQL_5x };
enum TASAServerVersionType : uint8_t { st_ASA5, st_ASA6, st_ASA7, st_ASA8, st_ASA9 };
enum TASEServerVersionType : uint8_t { st_ASE12 };
enum TOracleServerVersionType : uint8_t { st_Oracle_7x, st_Oracle_8x, st_Oracle_9x, st_Oracle_10x };
enum TPGSQLServerVersionType : uint8_t { st_PostgreSQL_7x, st_PostgreSQL_8x };
enum TDB2ServerVersionType : uint8_t { st_DB2_8x };
enum TASEDBOption : uint8_t {
    asedboAbortTranOnLogFull, asedboAllowNullsByDefault, asedboAsyncLogService,
    asedboAutoIdentity, asedboDboUseOnly, asedboDdlInTran, asedboDisableAliasAccess,
    asedboIdentityInNonUniqueIndex, asedboNoChkptOnRecovery, asedboNoFreeSpaceAcctg,
    asedboReadOnly, asedboSelectIntoBulkCopyPllSort, asedboSingleUser, asedboTruncLogOnChkpt,
    asedboUniqueAutoIdentityIndex
};
using TASEDBOptions = uint16_t;  // bit n = option of ordinal n

// Connection settings of one database.
class TConnectionOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TConnectionOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    // Empties every text, Port 0, no Windows authentication, Protocol ptLocal.
    void Clear();

    std::string DatabaseName, UserName, Password, RoleName;
    int Port = 0;
    std::string HostName;
    bool UseWindowsAuthentication = false;
    std::string ConnectionString;
    TDBCProtocol Protocol = ptTCP;
    std::string ClientLibrary;
};

// How the Firebird/InterBase road compares and writes.
class TIBCompareOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TIBCompareOptions"; }
    // Copies nine of the ten: UseRECONNECT keeps its own value.
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    // Restores the defaults but leaves ModifySystemTables, GenerateCOMMIT and
    // AllowDataTypeConversion as they are.
    void Clear();

    bool DbCharsetCompare = false;
    bool FldCharsetCompare = false;
    TUpdateDescriptionType UpdateDescriptionMode = udSysTables;
    bool ModifySystemTables = false;
    bool GenerateCOMMIT = false;
    bool UseRECONNECT = true;
    bool AllowDataTypeConversion = false;
    bool UpdateFieldPosition = true;
    bool ExtractOnlyComparedObjects = true;
    bool IgnoreIBEObjects = true;
};

// Parameters of a Firebird/InterBase database as extracted.
class TIBDatabaseOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TIBDatabaseOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    // A comment with what is known about the database; empty when nothing is.
    std::string Def() const;

    std::string ServerVersionText;
    int ODSMajor = 0, ODSMinor = 0, PageSize = 0, ForcedWrites = 0, SweepInterval = 0;
    int ReadOnly = 0, CachePages = 0, DBSQLDialect = 0;
    std::string Implementation;  // the server's implementation text
    int ServerMajorVersion = 0, ServerMinorVersion = 0;
};

// Firebird/InterBase server options. The subclasses differ only in what their
// components store; any two of them copy into each other.
class TIBServerOptions : public TDbcPersistent {
public:
    TIBServerOptions();
    std::string ClassName() const override { return "TIBServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    // Dialect 3, no character set, database and compare options cleared; the
    // server version stays.
    void Clear();

    TIBSQLServerVersionType GetServerVersion() const { return SQLServerVersion_; }
    void SetServerVersion(TIBSQLServerVersionType v) { SQLServerVersion_ = v; }
    TIBSQLDialectType SQLDialect() const { return SQLDialect_; }
    void SetSQLDialect(TIBSQLDialectType v) { SQLDialect_ = v; }
    const std::string& DBCharSet() const { return DBCharSet_; }
    void SetDbCharSet(const std::string& v) { DBCharSet_ = UpperCase(v); }
    TIBCompareOptions& IBCompareOptions() { return *compare_; }
    const TIBCompareOptions& IBCompareOptions() const { return *compare_; }
    void SetCompareOptions(const TIBCompareOptions& v) { compare_->Assign(v); }
    TIBDatabaseOptions& DatabaseOptions() { return *database_; }
    const TIBDatabaseOptions& DatabaseOptions() const { return *database_; }
    void SetDatabaseOptions(const TIBDatabaseOptions& v) { database_->Assign(v); }

    std::string DBCharSetDef() const;
    std::string SQLDialectDef() const;
    // CONNECT text of a script. The password is never written: a given password
    // shows as a masked literal.
    std::string ConnectDatabaseDef(const TConnectionOptions& c) const;
    // CREATE DATABASE text; the password is masked as above.
    std::string CreateDatabaseDef(const TConnectionOptions& c) const;
    std::string DBInfoDef() const { return database_->Def(); }
    std::string ConnectHeaderDef(const TConnectionOptions& c) const;
    bool ODS_GE10() const;
    // Reads NAME=VALUE lines (USER_NAME, PASSWORD, SQL_ROLE_NAME, LC_CTYPE).
    void ExtractDatabaseParams(const TStrings& lines, TConnectionOptions& c);

private:
    TIBSQLServerVersionType SQLServerVersion_ = st_FireBird_15;
    TIBSQLDialectType SQLDialect_ = 3;
    std::string DBCharSet_;
    std::unique_ptr<TIBCompareOptions> compare_;
    std::unique_ptr<TIBDatabaseOptions> database_;
};

class TIBComparerOptions : public TIBServerOptions {
public:
    std::string ClassName() const override { return "TIBComparerOptions"; }
};
class TIBSQLExecOptions : public TIBServerOptions {
public:
    std::string ClassName() const override { return "TIBSQLExecOptions"; }
};
class TIBExtractOptions : public TIBServerOptions {
public:
    std::string ClassName() const override { return "TIBExtractOptions"; }
};
class TIBTableDataComparerOptions : public TIBServerOptions {
public:
    std::string ClassName() const override { return "TIBTableDataComparerOptions"; }
};
class TIBEngineOptions : public TIBServerOptions {
public:
    std::string ClassName() const override { return "TIBEngineOptions"; }
};

// Which header lines the model's script writer writes.
class TScriptOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TScriptOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;

    bool GenerateScript = true, Connect = true, SQLDialect = true, DBCharSet = true, LocalSQL = false;
    std::string FloatFormat, DateFormat, TimeFormat, DateTimeFormat;
};

// ---- Options of the other engines (carried and copied; read by dialect parts).

class TMSSQLCompareOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TMSSQLCompareOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();  // leaves UpdateColumnPosition
    bool IgnoreFileGroup = false, IgnoreSysName = true, CaseSensitiveIdentifiers = false,
         UpdateColumnPosition = false;
};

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

class TMSSQLServerOptions : public TDbcPersistent {
public:
    TMSSQLServerOptions();
    std::string ClassName() const override { return "TMSSQLServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    TMSSQLServerVersionType SQLServerVersion = st_MSSQL2000;
    std::string Collation, DBCharSet;
    std::unique_ptr<TMSSQLCompareOptions> MSSQLCompareOptions;
    std::unique_ptr<TMSSQLDatabaseOptions> DatabaseOptions;
};

class TMySQLCompareOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TMySQLCompareOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear() { CaseSensitiveIdentifiers = true; }
    bool CaseSensitiveIdentifiers = true;
};

class TMySQLServerOptions : public TDbcPersistent {
public:
    TMySQLServerOptions();
    std::string ClassName() const override { return "TMySQLServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    TMySQLServerVersionType SQLServerVersion = st_MySQL_5x;
    std::string CharSet, Names;
    std::unique_ptr<TMySQLCompareOptions> MySQLCompareOptions;
};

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

class TASAServerOptions : public TDbcPersistent {
public:
    TASAServerOptions();
    std::string ClassName() const override { return "TASAServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    TASAServerVersionType SQLServerVersion = st_ASA9;
    std::unique_ptr<TASACompareOptions> ASACompareOptions;
    std::unique_ptr<TASADatabaseOptions> DatabaseOptions;
};

class TASECompareOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TASECompareOptions"; }
    // Copies IgnoreFileGroup, IgnoreSysName, CaseSensitiveIdentifiers; leaves CompareDBOptions.
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    bool IgnoreFileGroup = false, IgnoreSysName = true, CaseSensitiveIdentifiers = false,
         CompareDBOptions = true;
};

class TASEDatabaseOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TASEDatabaseOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    static std::string DBOptionStr(TASEDBOption option);
    std::string Comment, Options, Size, Owner, Created;
    TASEDBOptions DBOptions = 0;
};

class TASEServerOptions : public TDbcPersistent {
public:
    TASEServerOptions();
    std::string ClassName() const override { return "TASEServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear();
    TASEServerVersionType SQLServerVersion = st_ASE12;
    std::unique_ptr<TASECompareOptions> ASECompareOptions;
    std::unique_ptr<TASEDatabaseOptions> DatabaseOptions;
};

// Engines whose options hold only a server version.
template <class V, V Default>
class TVersionOnlyOptions : public TDbcPersistent {
public:
    void Assign(const TDbcPersistent& source) override {
        if (auto* s = dynamic_cast<const TVersionOnlyOptions*>(&source)) SQLServerVersion = s->SQLServerVersion;
        else TDbcPersistent::Assign(source);
    }
    void AssignTo(TDbcPersistent& dest) const override {
        if (auto* d = dynamic_cast<TVersionOnlyOptions*>(&dest)) d->SQLServerVersion = SQLServerVersion;
        else TDbcPersistent::AssignTo(dest);
    }
    void Clear() { SQLServerVersion = Default; }
    V SQLServerVersion = Default;
};
class TOracleServerOptions : public TVersionOnlyOptions<TOracleServerVersionType, st_Oracle_10x> {
public:
    std::string ClassName() const override { return "TOracleServerOptions"; }
};
class TPGSQLServerOptions : public TVersionOnlyOptions<TPGSQLServerVersionType, st_PostgreSQL_8x> {
public:
    std::string ClassName() const override { return "TPGSQLServerOptions"; }
};
class TDB2ServerOptions : public TVersionOnlyOptions<TDB2ServerVersionType, st_DB2_8x> {
public:
    std::string ClassName() const override { return "TDB2ServerOptions"; }
};

// The eight per-engine option objects that models, comparers and adapters own.
struct TEngineOptionSet {
    std::unique_ptr<TIBServerOptions> IB;
    std::unique_ptr<TMSSQLServerOptions> MSSQL = std::make_unique<TMSSQLServerOptions>();
    std::unique_ptr<TMySQLServerOptions> MySQL = std::make_unique<TMySQLServerOptions>();
    std::unique_ptr<TASAServerOptions> ASA = std::make_unique<TASAServerOptions>();
    std::unique_ptr<TASEServerOptions> ASE = std::make_unique<TASEServerOptions>();
    std::unique_ptr<TOracleServerOptions> Oracle = std::make_unique<TOracleServerOptions>();
    std::unique_ptr<TPGSQLServerOptions> PGSQL = std::make_unique<TPGSQLServerOptions>();
    std::unique_ptr<TDB2ServerOptions> DB2 = std::make_unique<TDB2ServerOptions>();
    explicit TEngineOptionSet(std::unique_ptr<TIBServerOptions> ib) : IB(std::move(ib)) {}
    void Assign(const TEngineOptionSet& o);
};

// The literal that stands for a password in scripts and logs.
extern const char* const kMaskedPassword;

}  // namespace qx::dbc
