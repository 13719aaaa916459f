// The server options of Firebird and InterBase: the server version, the SQL
// dialect, the database character set, how the Firebird road compares and
// writes, and the parameters of a database as read.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

class TCustomObjs;

using TIBSQLDialectType = int;  // 1..3
enum TIBSQLServerVersionType : uint8_t {
    st_InterBase_4x, st_InterBase_5x, st_InterBase_6x, st_FireBird_1x, st_Yaffil_1x,
    st_FireBird_15, st_InterBase_7x, st_FireBird_2x, st_InterBase_75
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
class TIBServerOptions : public TEngineOptions {
public:
    TIBServerOptions();
    std::string ClassName() const override { return "TIBServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    // Dialect 3, no character set, database and compare options cleared; the
    // server version stays.
    void Clear() override;
    void ClearDatabase() override { database_->Clear(); }
    // The compare options of the source.
    void AssignCompareOptions(const TEngineOptions& source) override;
    // Every kind unless ExtractOnlyComparedObjects.
    TCmpObjSetType ExtractedObjects(TCmpObjSetType compared) const override;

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

// The Firebird options of a set.
TIBServerOptions& IBOptions(const TEngineOptionSet& options);
// The options of each holder (the descriptor's Options).
std::unique_ptr<TEngineOptions> MakeIBOptions(TEngineOptionsHolder holder);
// The ODS major version of the comparison's target model (this one or its
// opposite); 0 when unknown.
int IBTargetODSMajor(const TCustomObjs& objs);

}  // namespace qx::dbc
