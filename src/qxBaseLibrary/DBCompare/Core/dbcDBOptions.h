// Option objects of the comparer: connection settings, the options for writing a
// model back as a script, and the base and set of the engines' server options
// (each engine's own class is in its folder). Each copies into another of its
// class with Assign; an Assign across unrelated classes raises EConvertError like
// the persistent base. Components own their option objects and exchange them
// only by copying.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Which header lines the model's script writer writes.
class TScriptOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TScriptOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;

    bool GenerateScript = true, Connect = true, SQLDialect = true, DBCharSet = true, LocalSQL = false;
    std::string FloatFormat, DateFormat, TimeFormat, DateTimeFormat;
};

// Who keeps a set of engine options. An engine may give each holder its own
// class (Firebird's differ in the name their holder stores them under).
enum TEngineOptionsHolder : uint8_t { ohModel, ohComparer, ohExecutor, ohConnection, ohDataComparer };

// One engine's server options: its version and settings. Each engine declares
// its class in its folder (Engines/<engine>/dbc<Engine>Options.h) and makes it
// with its descriptor's Options; only that engine's code reads it.
class TEngineOptions : public TDbcPersistent {
public:
    // Back to the defaults (an executor's Clear).
    virtual void Clear() = 0;
    // Forgets what was read of a database (a model's Clear).
    virtual void ClearDatabase() {}
    // Takes how to compare from the comparer's options of the same engine.
    virtual void AssignCompareOptions(const TEngineOptions& source) { (void)source; }
    // The object kinds an extractor reads where `compared` are compared.
    virtual TCmpObjSetType ExtractedObjects(TCmpObjSetType compared) const { return compared; }
};

// Options that hold only a server version.
template <class V, V Default>
class TVersionOnlyOptions : public TEngineOptions {
public:
    void Assign(const TDbcPersistent& source) override {
        if (auto* s = dynamic_cast<const TVersionOnlyOptions*>(&source)) SQLServerVersion = s->SQLServerVersion;
        else TDbcPersistent::Assign(source);
    }
    void AssignTo(TDbcPersistent& dest) const override {
        if (auto* d = dynamic_cast<TVersionOnlyOptions*>(&dest)) d->SQLServerVersion = SQLServerVersion;
        else TDbcPersistent::AssignTo(dest);
    }
    void Clear() override { SQLServerVersion = Default; }
    V SQLServerVersion = Default;
};

// A descriptor's Options for an engine whose holders all keep an O.
template <class O>
std::unique_ptr<TEngineOptions> MakeEngineOptions(TEngineOptionsHolder) {
    return std::make_unique<O>();
}

// The options of every engine whose descriptor makes them, one object each, as
// one holder keeps them. An engine reaches its own through the accessor its
// options header declares (Engines/<engine>/dbc<Engine>Options.h).
class TEngineOptionSet {
public:
    explicit TEngineOptionSet(TEngineOptionsHolder holder = ohModel);
    ~TEngineOptionSet();
    TEngineOptionSet(const TEngineOptionSet&) = delete;
    TEngineOptionSet& operator=(const TEngineOptionSet&) = delete;

    // The options of an engine; nullptr for an engine without any.
    TEngineOptions* Of(TDatabaseType kind) const;
    // ... as the engine's class; raises where the engine has none of that class.
    template <class O>
    O& As(TDatabaseType kind) const {
        if (auto* o = dynamic_cast<O*>(Of(kind))) return *o;
        NoOptions(kind);
    }
    // Copies every engine's options of source (an engine source has none of keeps its own).
    void Assign(const TEngineOptionSet& source);
    // Copies one engine's options of source.
    void AssignEngine(TDatabaseType kind, const TEngineOptionSet& source);
    void Clear();
    void ClearDatabase();
    void AssignCompareOptions(const TEngineOptionSet& source);
    // The kinds an extractor reads, as each engine's options widen the compared ones.
    TCmpObjSetType ExtractedObjects(TCmpObjSetType compared) const;

private:
    [[noreturn]] static void NoOptions(TDatabaseType kind);
    std::vector<std::unique_ptr<TEngineOptions>> byKind_;  // by kind ordinal
};

// Defines Cls::Assign and Cls::AssignTo: Assign accepts the own class (or a
// subclass), copies with `body` (d the destination, s the source), else falls
// back to the persistent base.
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

// The literal that stands for a password in scripts and logs.
extern const char* const kMaskedPassword;

}  // namespace qx::dbc
