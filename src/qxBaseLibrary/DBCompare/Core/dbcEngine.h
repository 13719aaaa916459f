// One SQL engine as the comparer's core asks for it: its name, its script
// writer and script parser, and the texts the core writes for it. Each engine's
// folder defines its descriptor; dbcEngineKinds.h ties every engine kind to it,
// and the core looks it up here instead of choosing by engine.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbcTypes.h"

namespace qx::dbc {

class TScriptWriter;
class TCustomSQLParser;
class TCustomObjs;

using TDialectParserFactory = std::function<std::unique_ptr<TCustomSQLParser>(TCustomObjs* objs)>;

struct TEngineDescriptor {
    std::string Name = "an unknown engine";           // in messages
    bool Connects = false;                            // the comparer's connection opens its databases
    const TScriptWriter& (*Writer)() = nullptr;       // none: the base writer
    TDialectParserFactory Parser;                     // none: its scripts cannot be read
    std::string DefaultSchema;                        // of a name read without one
    std::string Terminator = ";\r\n";                 // after each statement of a written script
};

// The descriptor of an engine kind; that of a kind without an engine (dbAbstract) has only the defaults.
const TEngineDescriptor& EngineDescriptor(TDatabaseType kind);
// Every engine kind of the list, in order.
const std::vector<TDatabaseType>& EngineKinds();

#define QX_DBC_DECLARE_ENGINE(kind, describe) const TEngineDescriptor& describe();
QX_DBC_ENGINE_KINDS(QX_DBC_DECLARE_ENGINE)
#undef QX_DBC_DECLARE_ENGINE

}  // namespace qx::dbc
