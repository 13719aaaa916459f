// Every object kind of the model: the units of the kinds, and the kinds that
// have no unit of their own (rules, defaults).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcClasses.h"
#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Exc.h"
#include "dbcComp_Fnc.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Pkg.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Tbl.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"

namespace qx::dbc {

class TRulData : public TDbObj {
public:
    explicit TRulData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcRule; }
    std::string ClassName() const override { return "TRulData"; }
    std::string Def() const override;  // dbcComp_Rul.cpp
    std::string CreateDef() const override { return Def(); }
    std::string Value;  // the rule's expression
};

class TDefData : public TDbObj {
public:
    explicit TDefData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcDefault; }
    std::string ClassName() const override { return "TDefData"; }
    std::string Def() const override;  // dbcComp_Def.cpp
    std::string CreateDef() const override { return Def(); }
    std::string Value;  // the default's value
};

}  // namespace qx::dbc
