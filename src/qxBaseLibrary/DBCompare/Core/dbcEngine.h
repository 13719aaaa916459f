// One SQL engine as the comparer's core asks for it: its name, its server
// options, its script writer and script parser, and the texts the core writes
// for it. Each engine's folder defines its descriptor; dbcEngineKinds.h ties
// every engine kind to it, and the core looks it up here instead of choosing by
// engine.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbcDBOptions.h"
#include "dbcTypes.h"

namespace qx::dbc {

class TScriptWriter;
class TCustomSQLParser;
class TCustomObjs;
class TServerInfoReader;
class TConnectionOptions;
class TDBCCustomConnection;
struct TDataCatalogRead;
struct TOLEDBLogin;
class TTableDataComparer;
class TDBComparer;
class TSQLExec;
class TScriptRehearsal;

// How the data comparison writes the names of a table and its fields.
enum TDataNameCase : uint8_t { ncUpper, ncAsGiven, ncLower };

using TDialectParserFactory = std::function<std::unique_ptr<TCustomSQLParser>(TCustomObjs* objs)>;

// The SQL dialect and database character set a model's server options hold.
struct TServerDialect {
    int SQLDialect = 3;
    std::string CharSet;
};

struct TEngineDescriptor {
    std::string Name = "an unknown engine";           // in messages
    // Its server options (version and settings) as a holder keeps them; none: it has none.
    std::unique_ptr<TEngineOptions> (*Options)(TEngineOptionsHolder holder) = nullptr;
    bool Connects = false;                            // the comparer's connection opens its databases
    const TScriptWriter& (*Writer)() = nullptr;       // none: the base writer
    TDialectParserFactory Parser;                     // none: its scripts cannot be read
    std::string DefaultSchema;                        // of a name read without one
    std::string Terminator = ";\r\n";                 // after each statement of a written script
    bool CaseInsensitiveNames = false;                // names that differ only by case are one
    bool BackslashEscapes = false;                    // a backslash escapes the next character of a string
    std::string SystemNamePrefix;                     // of the catalogue's own objects, never linked as uses
    std::string (*QuoteText)(const std::string&) = nullptr;  // a text as a literal; none: quotes doubled
    // The database as the client library names it; none: the database name.
    std::string (*ConnectionString)(const TConnectionOptions&) = nullptr;
    void (*AfterConnect)(TDBCCustomConnection&) = nullptr;  // session settings sent on each connect
    void (*ServerInformation)(TServerInfoReader&) = nullptr;  // the server's name, version and settings

    // -- the data comparison
    // A table's columns (Found false where it is not there), then its keys; none: no catalogue is read.
    void (*ReadDataColumns)(TDataCatalogRead&) = nullptr;
    void (*ReadDataKeys)(TDataCatalogRead&) = nullptr;
    TDataNameCase DataNameCase = ncUpper;  // the table's name; ncLower also its fields'
    // A field's name in the data queries; none: quoted as the engine quotes names.
    std::string (*DataFieldName)(const std::string& table, const std::string& field) = nullptr;
    bool BooleanWords = false;    // TRUE and FALSE, not -1 and 0
    int SecondFractions = 0;      // the digits of a second's fraction a time keeps; 0: as given
    bool EmptyBlobIsNull = false; // an empty BLOB is written as Null
    // The statements a data script opens with (character set, dialect, connection), as the options ask.
    std::vector<std::pair<std::string, TStatType>> (*DataScriptHead)(TTableDataComparer&) = nullptr;

    // -- the script executors
    bool LoadsWrittenScripts = false;     // the comparer's own executor reads a script of the engine back
    bool CountsLoadedStatements = false;  // a loaded script's log line counts its statements
    bool SendsSessionSet = false;         // SET of the session is sent where it stands
    bool UseNamesDatabase = false;        // CONNECT or USE connects to the database it names
    bool UseSentOnConnection = false;     // USE is also sent: it switches a host-configured connection
    bool CreatesDatabaseConnected = false;  // CREATE DATABASE is sent on the open connection
    std::string CommitText = "COMMIT WORK;";  // the COMMIT a written script holds
    // Adds the statement that connects again where the comparison asks; none: a written script does not.
    void (*Reconnect)(TSQLExec& exec) = nullptr;
    // Whether the options ask for a COMMIT after each statement of a written script (with BlocksInSetTerm).
    bool (*CommitsEachStatement)(const TEngineOptionSet& options) = nullptr;
    // The log line after a CONNECT is run (the session's settings); none: no line.
    std::string (*ConnectedLog)(const TEngineOptionSet& options) = nullptr;
    bool BlocksInSetTerm = false;         // routine bodies between SET TERM ^, each ended by ^; savepoints
    bool SlashAfterBlocks = false;        // routine bodies ended by a line "/"; SET is sent
    bool DDLInOneTransaction = false;     // a change script runs in one transaction
    bool (*OutsideTransaction)(const std::string& text) = nullptr;  // a statement refused inside a transaction
    bool AutoCommits = false;             // statements run outside a transaction
    bool ReportsAppliedDDL = false;       // after a failure the log lists the DDL that stays applied
    // Proves a written change script on a workspace before the target sees its first statement
    // (Core/dbcRehearsal.h); none: a script of the engine is not rehearsed.
    void (*Rehearse)(TScriptRehearsal&) = nullptr;
    // Whether the rehearsal runs the script on the target itself (its locks are the run's): it
    // then waits for the run, and a comparison alone takes no lock the target's users wait for.
    bool RehearsesOnTarget = false;

    // -- a master of another engine compared with a database of this one
    // Rewrites the master model into this engine (dbcConvert.h); none: the master
    // is taken as read.
    void (*ConvertInto)(TDBComparer&) = nullptr;
    // What the converters read of a master model of this engine:
    bool UnboundedVarchar = false;         // a VARCHAR of length -1 has no bound; SYSNAME is a type of names
    // The SQL dialect and database character set its server options hold, where they hold them; a
    // BLOB's sub type then tells text from binary.
    TServerDialect (*ServerDialectAndCharSet)(const TEngineOptionSet& options) = nullptr;

    // -- the ADO adapter (Engines/ADO/dbcADOConnectionStrings.h); an engine with neither string
    // is not opened through it
    std::string (*OLEDBConnectionString)(const TOLEDBLogin&) = nullptr;  // its OLE DB provider's string
    // The ODBC string the adapter opens instead of the OLE DB one (through an ODBC driver).
    std::string (*ODBCConnectionString)(const TConnectionOptions&) = nullptr;
    bool ADOServerCursor = false;  // the adapter's queries keep a server cursor
    bool ADODefault = false;       // the kind an ADO connection takes until it is given one
};

// The descriptor of an engine kind; that of a kind without an engine (dbAbstract) has only the defaults.
const TEngineDescriptor& EngineDescriptor(TDatabaseType kind);
// Every engine kind of the list, in order, then the added ones.
const std::vector<TDatabaseType>& EngineKinds();

// The first kind after the list's, for an engine that is added instead of listed.
#define QX_DBC_COUNT_ENGINE(kind, describe) +1
constexpr TDatabaseType kFirstAddedEngineKind = TDatabaseType(1 QX_DBC_ENGINE_KINDS(QX_DBC_COUNT_ENGINE));
#undef QX_DBC_COUNT_ENGINE
// Makes describe the engine of a kind after the list's (one a host or a test brings, described as a
// listed engine is), before any comparison runs. False when the kind is listed, taken or out of range.
bool AddEngine(TDatabaseType kind, const TEngineDescriptor& (*describe)());

#define QX_DBC_DECLARE_ENGINE(kind, describe) const TEngineDescriptor& describe();
QX_DBC_ENGINE_KINDS(QX_DBC_DECLARE_ENGINE)
#undef QX_DBC_DECLARE_ENGINE

}  // namespace qx::dbc
