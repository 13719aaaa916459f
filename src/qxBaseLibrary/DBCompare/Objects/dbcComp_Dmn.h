// Domains and user data types and their steps; how a changed domain is made
// like the master's is its engine's script writer's. Also the conversions,
// operators and operator classes some engines have.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "dbcComp_Prc.h"

namespace qx::dbc {

// A member procedure or function of an Oracle object type.
class TMemberPrcData : public TPrcData {
public:
    explicit TMemberPrcData(TCustomObjs* objs) : TPrcData(objs) {}
    std::string ClassName() const override { return "TMemberPrcData"; }
    std::string Def() const override;
    std::string TypeName;
    std::string ParamsText;  // written after the name
    TTypeDirective Directive;
};

class TDmnData : public TDbObj {
public:
    explicit TDmnData(TCustomObjs* objs);
    ~TDmnData() override;
    std::string ClassName() const override { return "TDmnData"; }

    std::string GetCaption() const override { return GetObjName(); }
    std::string Def() const override;
    void DoBeforeDrop() override;
    void DoAfterDrop() override { TDbObj::DoAfterDrop(); }
    void DoBeforeCreate() override;
    std::string DropDef() const override;

    bool GetXmlSchemaCollection() const { return TypeText == "XML SCHEMA COLLECTION"; }
    std::string TypeDef() const;
    // Moves a table column from one domain to another (Firebird).
    void CheckTableDomainChange(const std::string& tableName, const std::string& fieldName);

    std::unique_ptr<TFldData> TypeField;  // the type and its rules; its Body holds the check
    std::string TypeText;                 // MSSQL/ASE base type, or "XML SCHEMA COLLECTION"
    std::string BaseType;
    TTypeForm TypeForm = odUnknown;  // an object type, a VARRAY or a nested table
    int VArrayLimit = 0;
    TFieldList Attributes;
    std::vector<std::unique_ptr<TMemberPrcData>> Members;
    TFieldList AddedAttributes;
    bool Cascade = false;
    std::string TimeStampText, OidText, SuperType;
    TTypeDirective Directive;
    TEngineObjectSlot EngineData;  // what the engine keeps of the type beyond these fields
    bool AliasType = false;  // MSSQL CREATE TYPE ... FROM
    // PostgreSQL: the domain's checks by constraint name, each "(expression)"
    std::map<std::string, std::string> Checks;
};

// PostgreSQL conversion.
class TCnvData : public TDbObj {
public:
    explicit TCnvData(TCustomObjs* objs) : TDbObj(objs) { KindCode = kcConversion; }
    std::string ClassName() const override { return "TCnvData"; }
    std::string Def() const override;
    std::string DropDef() const override;
    bool IsDefault = false;
    std::string ForEncoding, ToEncoding, FuncName;
};

void GenScriptDmnCreate(TCustomDBComparer& cmp);
void GenScriptDmnAlter(TCustomDBComparer& cmp);
void GenScriptDmnDrop(TCustomDBComparer& cmp);
void GenScriptCnvCreate(TCustomDBComparer& cmp);
void GenScriptCnvAlter(TCustomDBComparer& cmp);
void GenScriptCnvDrop(TCustomDBComparer& cmp);

}  // namespace qx::dbc
