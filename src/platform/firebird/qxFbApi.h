// Internal to the layer: the process-wide master interface, the dispatcher and a
// status holder that turns engine errors into FbError. Not for use outside qxFirebird.
#pragma once
#include <firebird/Interface.h>

#include <string>

#include "qxFbError.h"

namespace qx::fb::detail {

Firebird::IMaster* Master();
// Whether Master() was called in this process.
bool EngineLoaded();
Firebird::IUtil* Util();
// The dispatcher (y-valve): routes plain paths to the embedded engine and
// host:path to a server. Lives as long as the process.
Firebird::IProvider* Provider();
// Whether a database or service name is a file of this machine (an absolute path), which
// the embedded engine alone opens: its parameter block then carries kEmbeddedProviders
// (isc_dpb_config, isc_spb_config), the providers the dispatcher tries for it.
bool EmbeddedOnly(const std::string& name);
inline constexpr const char* kEmbeddedProviders = "Providers = Engine12";

class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    bool Failed() const;
    // Throws FbError with the engine's text (prefixed by `context` when given) if the
    // last call failed.
    void Check(const std::string& context = {});
    [[noreturn]] void Throw(const std::string& context = {});

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

// Engine message text of a status (several lines joined by "\n").
std::string StatusText(Firebird::IStatus* st);

// Owns an IXpbBuilder (DPB, SPB, ...) for the time of one call; errors throw FbError.
class Xpb {
public:
    explicit Xpb(unsigned kind);
    ~Xpb();
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;
    Xpb& Tag(unsigned char tag);
    Xpb& Str(unsigned char tag, const std::string& v);
    Xpb& Int(unsigned char tag, int v);
    unsigned Length();
    const unsigned char* Buffer();

private:
    Firebird::IXpbBuilder* b_;
};

}  // namespace qx::fb::detail

namespace qx::fb {
// Removes the lock folder made for this process alone (at its end).
void RemovePrivateLockFolder();
}  // namespace qx::fb
