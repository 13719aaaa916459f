// Views: the parts that the dependency steps use (the columns and the mark for
// re-creation after another step dropped the view).
#pragma once
#include <string>

#include "dbcComp_Tbl.h"

namespace qx::dbc {

class TViwData : public TDbObj {
public:
    explicit TViwData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcView; }
    std::string ClassName() const override { return "TViwData"; }
    TFldData* AddField(const std::string& name);
    bool GetReCreate() const { return ReCreate; }
    // Sets the mark here and, when it differs, on the twin.
    void SetReCreate(bool value);
    TFieldList Columns;
    bool ReCreate = false;
};

}  // namespace qx::dbc
