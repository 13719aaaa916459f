// External functions (DECLARE EXTERNAL FUNCTION) and their steps. A changed
// declaration is dropped and declared again after what uses the function was
// emptied or dropped. Stored functions are procedures of the function kind.
#pragma once
#include <memory>
#include <string>

#include "dbcComp_Tbl.h"

namespace qx::dbc {

class TUdfData : public TDbObj {
public:
    explicit TUdfData(TCustomObjs* objs);
    ~TUdfData() override;
    std::string ClassName() const override { return "TUdfData"; }
    std::string Def() const override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override;

    TFieldList Arguments;
    std::unique_ptr<TFldData> ReturnField;
    std::string EntryPoint, ModuleName;
    bool FreeIt = false;
};

void GenScriptUdfCreate(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects);
void GenScriptUdfAlter(TCustomDBComparer& cmp);
void GenScriptUdfDrop(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects);

}  // namespace qx::dbc
