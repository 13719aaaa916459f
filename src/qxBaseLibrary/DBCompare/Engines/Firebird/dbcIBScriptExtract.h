// The Firebird script extractor: reads scripts with the PSQL parser, which
// takes the model's server options before it reads.
#pragma once
#include <memory>
#include <string>

#include "dbcIbExParser.h"
#include "dbcScriptExtract.h"

namespace qx::dbc {

class TIBScriptExtract : public TCustomScriptExtract {
public:
    TIBScriptExtract();
    std::string ClassName() const override { return "TIBScriptExtract"; }
    std::unique_ptr<TCustomSQLParser> CreateParser() override;
    void DoBeforeScriptsExtract() override;
};

}  // namespace qx::dbc
