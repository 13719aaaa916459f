// Views and their steps. A view is never altered in place: a changed view is
// dropped and created again, after what stands on it was emptied or dropped;
// those come back afterwards (bodies restored, triggers created empty and
// filled, grants granted again).
#pragma once
#include <string>

#include "dbcComp_Tbl.h"

namespace qx::dbc {

class TViwData : public TDbObj {
public:
    explicit TViwData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcView; }
    ~TViwData() override;
    std::string ClassName() const override { return "TViwData"; }

    std::string Def() const override;
    void CreateDependDef() override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override;
    void DoBeforeCreate() override;
    void DoAfterCreate() override;
    std::string DropDef() const override;

    TFldData* AddField(const std::string& name);
    // The column list: "(" CRLF name, ... ")"; empty without columns.
    std::string GetFlds() const;
    bool GetReCreate() const { return ReCreate; }
    // Sets the mark here and, when it differs, on the twin.
    void SetReCreate(bool value);

    bool ReCreate = false;
    TFieldList Columns;
    std::string OfType;          // Oracle object view
    std::string ObjectIdPrefix;  // Oracle: written before "(" of the object identifier
    TStrings ObjectIdColumns;
    std::string Algorithm, SqlSecurity;  // MySQL
    bool WithEncryption = false, SchemaBinding = false, ViewMetadata = false;  // MSSQL
};

void GenScriptViewCreate(TCustomDBComparer& cmp);
void GenScriptViewAlter(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects);
void GenScriptViewDrop(TCustomObjs* master, TCustomObjs* target, TCustomSQLExec* exec, TCmpObjSetType objects);

}  // namespace qx::dbc
