/*
 * Makes the parser that reads Firebird and InterBase scripts over the model's objects, gives none
 * without a model, and passes it the model's server options before extraction starts.
 */
#include "dbcIBScriptExtract.h"

namespace qx::dbc {

TIBScriptExtract::TIBScriptExtract() { DatabaseType = dbInterBase; }

std::unique_ptr<TCustomSQLParser> TIBScriptExtract::CreateParser() {
    if (!DBStructure || !DBStructure->Objs) return nullptr;
    return std::make_unique<TIbExParser>(DBStructure->Objs.get());
}

void TIBScriptExtract::DoBeforeScriptsExtract() {
    auto* p = dynamic_cast<TIbParser*>(Parser.get());
    if (p && DBStructure && DBStructure->Objs) p->IBServerOptions->Assign(IBOptions(DBStructure->Objs->ServerOptions));
}

}  // namespace qx::dbc
