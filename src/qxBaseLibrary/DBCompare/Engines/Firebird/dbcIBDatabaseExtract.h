// Live Firebird extractor: reads a database's structure from its system tables
// through a comparer connection adapter and fills a structure's model. The
// catalogue rows are turned into definitions the Firebird parser reads, so a
// live model and a script model are built the same way. What the comparer does
// not compare (packages, database and DDL triggers) is listed in Unread. A
// procedure whose source neither the catalogue nor HiddenSources holds fails the extraction; a
// table or domain that cannot be read is reported by name, the others are
// still read, and the extraction answers false.
#pragma once
#include <map>
#include <string>

#include "dbcDBEngine.h"

namespace qx::dbc {

class TIBDBExtract : public TCustomExtract {
public:
    TIBDBExtract();
    ~TIBDBExtract() override;
    std::string ClassName() const override { return "TIBDBExtract"; }

    void SetConnection(TDBCCustomConnection* value);
    TDBCCustomConnection* GetConnection() const { return DBCConnection; }
    // True when the run read everything it was asked to read.
    bool ExtractDatabase() override;
    void AddToLog(const std::string& text);

    // Every procedure outside packages as the catalogue declares it, by name:
    // "NAME (A INTEGER)\nRETURNS (B INTEGER)", no body. Connects and disconnects;
    // throws on a failure.
    std::map<std::string, std::string> ProcedureDeclarations();

    // The definitions handed to the parser by the last run.
    const std::string& Script() const { return Script_; }
    // Objects read but not compared: key ("PACKAGE X", "DATABASE TRIGGER T")
    // and their source.
    std::map<std::string, std::string> Unread;
    // Bodies of procedures whose catalogue holds no text (an enciphered account
    // set's, deciphered by its owner), by name: read in the catalogue's place.
    std::map<std::string, std::string> HiddenSources;

    bool HasRoles = false, HasFieldPrecision = false, HasArgumentPrecision = false;
    bool HasGeneratorDescription = false, HasRoleDescription = false, HasRoleSystemFlag = false;
    bool HasRelationType = false, HasUpdateRule = false, HasDeleteRule = false;
    bool HasParameterMechanism = false, HasIdentity = false, HasPackages = false, HasLegacyFlag = false;

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;

private:
    void Probe();
    // Reads the catalogue step by step into Script_.
    void ReadAll();
    struct TCatalogue;
    void ReadExternalFunctions(TCatalogue& c);
    void ReadDomains(TCatalogue& c);
    void ReadTables(TCatalogue& c);
    void ReadViews(TCatalogue& c);
    void ReadGenerators(TCatalogue& c);
    void ReadRoutines(TCatalogue& c);
    void ReadStoredFunctions(TCatalogue& c);
    void ReadTriggers(TCatalogue& c);
    void ReadIndexes(TCatalogue& c);
    void ReadExceptions(TCatalogue& c);
    void ReadUniqueKeys(TCatalogue& c);
    void ReadPrimaryKeys(TCatalogue& c);
    void ReadForeignKeys(TCatalogue& c);
    void ReadChecks(TCatalogue& c);
    void ReadRoles(TCatalogue& c);
    void ReadGrants(TCatalogue& c);
    void ReadPackages(TCatalogue& c);
    void LogObject(const std::string& name);
    TDBCCustomConnection* DBCConnection = nullptr;
    std::string Script_;
    bool ReadFailed_ = false;  // an object of the last run could not be read
};

// Firebird trigger type code as its timing and events ("BEFORE INSERT OR UPDATE");
// empty for a database or DDL trigger.
std::string IBTriggerTypeText(int64_t typeCode);
// A catalogue default source cleaned: no leading DEFAULT or "=", trimmed.
std::string CleanDefaultSource(const std::string& text);

}  // namespace qx::dbc
