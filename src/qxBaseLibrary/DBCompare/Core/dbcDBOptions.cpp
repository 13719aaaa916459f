/*
 * Copies, clears and looks up the option objects. A copy starts at the destination's Assign, which
 * takes a source of its own class and otherwise hands over to the source's AssignTo, so either
 * side may know the conversion; when neither does, the persistent base raises EConvertError. The
 * engine set holds one object for each engine whose descriptor can make one, stored at the kind's
 * ordinal, and its methods go through those slots and skip the empty ones.
 */
#include "dbcDBOptions.h"

#include "dbcEngine.h"

namespace qx::dbc {

const char* const kMaskedPassword = "*****";

void TDbcPersistent::AssignTo(TDbcPersistent& dest) const {
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
}

QX_DBC_ASSIGN(TConnectionOptions, {
    d.DatabaseName = s->DatabaseName; d.UserName = s->UserName; d.Password = s->Password;
    d.RoleName = s->RoleName; d.Port = s->Port; d.HostName = s->HostName;
    d.UseWindowsAuthentication = s->UseWindowsAuthentication;
    d.ConnectionString = s->ConnectionString; d.Protocol = s->Protocol;
    d.ClientLibrary = s->ClientLibrary;
})

void TConnectionOptions::Clear() {
    DatabaseName.clear(); UserName.clear(); Password.clear(); RoleName.clear();
    Port = 0; HostName.clear(); UseWindowsAuthentication = false; ConnectionString.clear();
    // A cleared object differs from a new one here: a new one starts with ptTCP.
    Protocol = ptLocal; ClientLibrary.clear();
}

QX_DBC_ASSIGN(TScriptOptions, {
    d.GenerateScript = s->GenerateScript; d.Connect = s->Connect; d.SQLDialect = s->SQLDialect;
    d.DBCharSet = s->DBCharSet; d.LocalSQL = s->LocalSQL; d.FloatFormat = s->FloatFormat;
    d.DateFormat = s->DateFormat; d.TimeFormat = s->TimeFormat; d.DateTimeFormat = s->DateTimeFormat;
})

// ---------------------------------------------------------------- the engines' options

TEngineOptionSet::TEngineOptionSet(TEngineOptionsHolder holder) {
    // The kinds are read once, so an engine added after this set was built has no object in it.
    for (TDatabaseType kind : EngineKinds()) {
        const auto make = EngineDescriptor(kind).Options;
        if (!make) continue;
        // Grows only up to the highest kind with options: if that is ordinal 5, there are six
        // slots, and those of kinds without options stay null.
        if (byKind_.size() <= kind) byKind_.resize(size_t(kind) + 1);
        byKind_[kind] = make(holder);
    }
}

TEngineOptionSet::~TEngineOptionSet() = default;

TEngineOptions* TEngineOptionSet::Of(TDatabaseType kind) const {
    // A kind past the last slot is answered like an empty slot.
    return kind < byKind_.size() ? byKind_[kind].get() : nullptr;
}

void TEngineOptionSet::NoOptions(TDatabaseType kind) {
    throw Exception("The options of " + EngineDescriptor(kind).Name + " are not held here.");
}

void TEngineOptionSet::Assign(const TEngineOptionSet& source) {
    for (size_t k = 0; k < byKind_.size(); ++k) AssignEngine(TDatabaseType(k), source);
}

void TEngineOptionSet::AssignEngine(TDatabaseType kind, const TEngineOptionSet& source) {
    TEngineOptions* d = Of(kind);
    const TEngineOptions* s = source.Of(kind);
    // Both sets must hold the engine; an object shared with the source is not assigned to itself.
    if (d && s && d != s) d->Assign(*s);
}

void TEngineOptionSet::Clear() {
    for (auto& o : byKind_)
        if (o) o->Clear();
}

void TEngineOptionSet::ClearDatabase() {
    for (auto& o : byKind_)
        if (o) o->ClearDatabase();
}

void TEngineOptionSet::AssignCompareOptions(const TEngineOptionSet& source) {
    for (size_t k = 0; k < byKind_.size(); ++k)
        if (TEngineOptions* d = byKind_[k].get())
            if (const TEngineOptions* s = source.Of(TDatabaseType(k)); s && s != d) d->AssignCompareOptions(*s);
}

TCmpObjSetType TEngineOptionSet::ExtractedObjects(TCmpObjSetType compared) const {
    TCmpObjSetType r = compared;
    // Each engine gets the result of the one before, so what they add accumulates in order of
    // ordinal.
    for (const auto& o : byKind_)
        if (o) r = o->ExtractedObjects(r);
    return r;
}

}  // namespace qx::dbc
