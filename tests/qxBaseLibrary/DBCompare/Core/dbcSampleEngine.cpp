/*
 * Adds a small engine to the core through a descriptor that names its options factory and its
 * script writer, which puts identifiers in double quotes when QuoteAllNames is on.
 */
#include "dbcSampleEngine.h"

#include "dbcScriptWriter.h"

namespace qx::dbc {

QX_DBC_ASSIGN(TSampleServerOptions, { d.QuoteAllNames = s->QuoteAllNames; })

TSampleServerOptions& SampleOptions(const TEngineOptionSet& options) {
    return options.As<TSampleServerOptions>(dbSample);
}

namespace {

class TSampleWriter : public TScriptWriter {
public:
    std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const override {
        return SampleOptions(options).QuoteAllNames ? DoubleQuotedIdent(name) : name;
    }
};

const TScriptWriter& SampleScriptWriter() {
    static const TSampleWriter w;
    return w;
}

}  // namespace

const TEngineDescriptor& SampleEngine() {
    static const TEngineDescriptor d{
        .Name = "Sample",
        .Options = MakeEngineOptions<TSampleServerOptions>,
        .Writer = SampleScriptWriter};
    return d;
}

bool AddSampleEngine() {
    // The static runs AddEngine just once, because a second try for the same kind returns false;
    // later calls reuse the first result.
    static const bool added = AddEngine(dbSample, SampleEngine);
    return added && &EngineDescriptor(dbSample) == &SampleEngine();
}

}  // namespace qx::dbc
