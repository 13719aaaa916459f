// A sample engine as an engine's folder brings one: its server options with one
// setting, a script writer that reads it, and its descriptor. It is not in the
// list of kinds: AddSampleEngine adds it by the first free kind.
#pragma once
#include <string>

#include "dbcDBOptions.h"
#include "dbcEngine.h"

namespace qx::dbc {

constexpr TDatabaseType dbSample = kFirstAddedEngineKind;

class TSampleServerOptions : public TEngineOptions {
public:
    std::string ClassName() const override { return "TSampleServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear() override { QuoteAllNames = false; }
    void AssignCompareOptions(const TEngineOptions& source) override { Assign(source); }

    bool QuoteAllNames = false;  // every name in double quotes
};

// The sample options of a set.
TSampleServerOptions& SampleOptions(const TEngineOptionSet& options);
const TEngineDescriptor& SampleEngine();
// Adds the engine once; true when dbSample is the sample engine.
bool AddSampleEngine();

}  // namespace qx::dbc
