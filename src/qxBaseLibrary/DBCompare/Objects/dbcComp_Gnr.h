// Generators (Firebird/InterBase) and sequences (Oracle; the identity
// parameters of DB2) and their steps. Values are never compared or written: a
// generator present on both sides keeps the target's current value.
#pragma once
#include <cstdint>
#include <string>

#include "dbcClasses.h"

namespace qx::dbc {

class TGnrData : public TDbObj {
public:
    explicit TGnrData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcGenerator; }
    std::string ClassName() const override { return "TGnrData"; }
    std::string Def() const override;
    std::string DropDef() const override;
    // "999999999999999999999999999" means no maximum.
    void SetMaxValue(const std::string& value);
    // "0" means no cache.
    void SetCache(const std::string& value);
    void SetNoCache(bool value);
    // The identity parameters of a DB2 column.
    std::string ParamDef() const;

    std::string MinValue;
    bool NoMinValue = true;
    std::string MaxValue;
    bool NoMaxValue = true;
    std::string StartWith, IncrementBy;
    std::string Cache = "20";
    bool NoCache = false;
    int64_t Value = 0;  // what a script's SET GENERATOR gives it
    bool Order = false, Cycle = false;
};

void GenScriptGenrCreate(TCustomDBComparer& cmp);
void GenScriptGenrAlter(TCustomDBComparer& cmp);
void GenScriptGenrDrop(TCustomDBComparer& cmp);

}  // namespace qx::dbc
