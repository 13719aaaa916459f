// Shared enumerations, kind masks, event types, small DDL attribute records and
// text helpers of the database structure comparer. Every comparer unit includes
// it. Enumeration ordinals are part of the format: kind sets are bit masks over
// them and engine ordinals are compared as numbers. Plain values, no threads.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbcEngineKinds.h"

namespace qx::dbc {

using TStrings = std::vector<std::string>;

#define QX_DBC_ENGINE_KIND(kind, describe) kind,
enum TDatabaseType : uint8_t { dbAbstract, QX_DBC_ENGINE_KINDS(QX_DBC_ENGINE_KIND) };
#undef QX_DBC_ENGINE_KIND
enum TconnectionType : uint8_t {
    cnAbstract, cnIBX, cnFIB, cnIBO, cnADO, cnZEOS, cnBDE, cnDBX, cnAnyDAC, cnUIB, cnODAC,
    cnSAVCL, cnMyDAC, cnPostgresDAC, cnIBDAC
};
enum TDBCProtocol : uint8_t { ptTCP, ptSPX, ptNamedPipe, ptLocal };
enum TCmpObjType : uint8_t {
    coDomain, coFunction, coGenerator, coException, coTable, coView, coProcedure, coTrigger,
    coIndex, coRole, coGrant, coRoleGrant, coUserGrant, coObjGrant, coPrimaryKey, coForeignKey,
    coUnique, coCheck, coRule, coDefault, coCtrDefault, coPackage, coDescription
};
constexpr int kCmpObjTypeCount = 23;
enum TCompareRoleType : uint8_t { crUnknownRole, crMasterRole, crTargetRole };
enum TExtractFromType : uint8_t { efUnknown, efDatabase, efScript };
enum TStatType : uint8_t {
    stConnect, stReconnect, stCreateDb, stSet, stSetBlobFile, st_Commit, stStatement, stComment,
    stProcedure, stTrigger, stSetNames, stCharSet, stSqlDialect, stDescription, stSelect,
    stInsert, stUpdate, stDelete, stPackage
};
enum TDbObject : uint8_t {
    dboUnknown, dboTable, dboProcedure, dboTrigger, dboFunction, dboException, dboIndex,
    dboDomain, dboView, dboGenerator, dboEvent, dboField, dboParam, dboDatabase, dboConstraint,
    dboPKey, dboFKey, dboUnique, dboCheck, dboReferences, dboCtrDefault, dboRole, dboGrant,
    dboRule, dboDefault, dboPackage, dboPublication, dboSchema
};
enum TDbOperation : uint8_t {
    odbUnknown, odbCreate, odbAlter, odbDrop, odbEmpty, odbRestore, odbEmptyCreate,
    odbEmptyDrop, odbSet, odbCommit, odbComment, odbDescription, odbInsert, odbUpdate, odbDelete, odbRollback
};
enum TParamInOutType : uint8_t { ioUnknown, ioIn, ioOut, ioInout };
enum TTblOnCommit : uint8_t { tocUnknown, tocDelete, tocPreserve };
enum TUpdateDescriptionType : uint8_t { udSysTables, udDescribe, udComment };
// The form of a user type: a plain one, an object type, a VARRAY or a nested table (AS or IS TABLE).
enum TTypeForm : uint8_t { odUnknown, odSimple, odObject, odVArray, odAsTable, odIsTable };
enum TASASQLDialect : uint8_t { asaSybaseSQL, asaTransactSQL };
enum TIdentQuoteType : uint8_t { iqAutoQuote, iqNoneQuote, iqSingleQuote, iqDoubleQuote, iqBrackQuote };
enum TGrantPrivilege : uint8_t {
    gntAll, gntInsert, gntUpdate, gntDelete, gntSelect, gntExecute, gntReferences, gntAlter,
    gntCreateDatabaseLink, gntCreateSequence, gntCreateSession, gntCreateTrigger,
    gntCreateProcedure, gntCreateType, gntCreateSynonym, gntCreatePublicSynonym, gntDropSynonym,
    gntDropPublicSynonym, gntCreateTable, gntCreateView, gntCreateIndexType, gntCreateRule,
    gntCreateDefault, gntCreateFunction, gntCreateDatabase, gntBackupDatabase, gntBackupLog,
    gntDumpDatabase, gntDumpTransaction, gntViewAnyDatabase, gntTruncateTable,
    gntUpdateStatistics, gntDeleteStatistics, gntUnlimitedTableSpace, gntDropTable, gntDropView,
    gntDropTrigger, gntDropProcedure, gntDropSequence, gntDropType, gntDropIndexType,
    gntForceAnyTransaction, gntUsage
};
constexpr int kGrantPrivilegeCount = 43;

// Display text of each statement type, in ordinal order.
extern const char* const StatTypeStr[19];

// Sets held as bit masks over the ordinals. TCmpObjSetType is exactly 32 bits:
// bit n is the kind of ordinal n; it is stored, copied and compared whole.
using TCmpObjSetType = uint32_t;
using TDatabaseSetType = uint32_t;
using TConnectionSetType = uint32_t;
using TDbObjectSet = uint32_t;
using TGrantPrivilegeSet = uint64_t;

constexpr TCmpObjSetType CmpBit(TCmpObjType t) { return TCmpObjSetType(1) << t; }
constexpr bool InCmpSet(TCmpObjSetType set, TCmpObjType t) { return (set & CmpBit(t)) != 0; }
constexpr uint32_t DbBit(TDatabaseType t) { return uint32_t(1) << t; }
constexpr uint32_t CnBit(TconnectionType t) { return uint32_t(1) << t; }
constexpr TGrantPrivilegeSet GntBit(TGrantPrivilege p) { return TGrantPrivilegeSet(1) << p; }

// All 23 kinds: the default of every component's and every model's compare set.
constexpr TCmpObjSetType kCmpAllObjects = 0x7FFFFF;
// The server's upgrade: all kinds but coDescription; pass 1 without foreign
// keys, pass 2 foreign keys alone.
constexpr TCmpObjSetType kCmpServerObjects = kCmpAllObjects & ~CmpBit(coDescription);
constexpr TCmpObjSetType kCmpServerPass1 = kCmpServerObjects & ~CmpBit(coForeignKey);
constexpr TCmpObjSetType kCmpServerPass2 = CmpBit(coForeignKey);
static_assert(kCmpAllObjects == (1u << kCmpObjTypeCount) - 1);
static_assert(CmpBit(coForeignKey) == 0x8000);

// Event types: Sender is the component that raises them.
class TObjectBase;  // any comparer object that can be a sender
using TProgressUpdateEvent = std::function<void(TObjectBase* sender, int value, int maxValue)>;
using TProgressUpdateExEvent =
    std::function<void(TObjectBase* sender, bool detailed, const std::string& text, int value, int maxValue)>;
using TLogNextLineEvent = std::function<void(TObjectBase* sender, const std::string& logText)>;
using TErrorMessageEvent = std::function<void(TObjectBase* sender, const std::string& errText)>;
using TLoadScriptEvent =
    std::function<void(TObjectBase* sender, const std::string& fileName, TStrings& script, bool& loaded)>;
using TNotifyEvent = std::function<void(TObjectBase* sender)>;

// Root of the comparer's polymorphic objects (model objects, components).
class TObjectBase {
public:
    TObjectBase() = default;
    TObjectBase(const TObjectBase&) = delete;
    TObjectBase& operator=(const TObjectBase&) = delete;
    virtual ~TObjectBase() = default;
    // Class name as the comparer writes it into texts ("TTblData").
    virtual std::string ClassName() const { return "TObject"; }
};

// Storage attributes of a table or index (Oracle style).
struct TTableSpace {
    int PctFree = 0, PctUsed = 0, IniTrans = 0, MaxTrans = 0;
    std::string Storage;
    void Clear();
    bool IsEmpty() const;
    std::string Def() const;
    // Makes two records agree where one side is silent (both directions).
    void AssignDiffs(TTableSpace& other);
};

struct TTypeDirective {
    bool Overriding = false, NotInstantiable = false, NotFinal = false, Instantiable = false, Final = false;
    std::string Def() const;
};

struct TIndexOptions {
    bool PadIndex = false;
    int FillFactor = 0;
    bool IgnoreDupKey = false, StatisticsNoRecompute = false, AllowRowLocks = false,
         AllowPageLocks = false, SortInTempDb = false, Online = false;
    int MaxDop = 0;
    void Clear();
    std::string Def() const;
};

// Schema-qualified name, or the bare name when the schema is empty.
std::string SchObjName(const std::string& schema, const std::string& name);
// True when the whole text is a valid integer; value set then.
bool TryStrToInt(const std::string& text, int& value);
// Characters not allowed in file names become blanks.
std::string ValidateFileName(const std::string& text);
// Statement terminator the script writer appends for an engine.
std::string GenScriptTerm(TDatabaseType engine);
// A string literal for a script of the engine. PostgreSQL takes standard
// strings and no NUL: such a text throws std::invalid_argument.
std::string ScriptQuotedStr(const std::string& text, TDatabaseType engine);
// Single-quote quoting: wrapped in single quotes, embedded single quotes doubled.
std::string QuotedStr(const std::string& text);
// Double-quote quoting of an identifier, embedded double quotes doubled.
std::string DoubleQuotedIdent(const std::string& name);

// Small text helpers used throughout the comparer (ASCII case rules).
std::string UpperCase(std::string s);
std::string Trim(const std::string& s);
bool SameText(const std::string& a, const std::string& b);
// Splits at CR LF, LF or CR (a final line break adds no empty line).
TStrings SplitLines(const std::string& text);
// The text of a script file as UTF-8: a UTF-8 byte-order mark is dropped, and a
// file that begins with a UTF-16 one (SQL Server Management Studio's "Unicode")
// is decoded; other bytes stay as they are.
std::string ScriptFileText(const std::string& bytes);
std::string JoinLines(const TStrings& lines, const std::string& sep = "\r\n");

}  // namespace qx::dbc
