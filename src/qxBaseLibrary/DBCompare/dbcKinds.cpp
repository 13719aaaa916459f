#include "dbcKinds.h"

namespace qx::dbc {

TFldData* FindField(const TFieldList& list, const std::string& name) {
    for (const auto& f : list)
        if (f->GetObjName() == name) return f.get();
    return nullptr;
}

namespace {
TFldData* AddTo(TFieldList& list, TDbObj* owner, const std::string& name) {
    auto f = std::make_unique<TFldData>(owner->Objs);
    f->SetObjName(name);
    f->TableName = owner->GetObjName();
    f->OwnerObj = owner;
    list.push_back(std::move(f));
    return list.back().get();
}
}  // namespace

TFldData* TTblData::AddField(const std::string& name) { return AddTo(Columns, this, name); }
TFldData* TViwData::AddField(const std::string& name) { return AddTo(Columns, this, name); }
TFldData* TPrcData::AddInParam(const std::string& name) {
    TFldData* f = AddTo(InParams, this, name);
    f->ParamType = ioIn;
    return f;
}
TFldData* TPrcData::AddOutParam(const std::string& name) {
    TFldData* f = AddTo(OutParams, this, name);
    f->ParamType = ioOut;
    return f;
}

void TPrcData::ClearParams() {
    InParams.clear();
    OutParams.clear();
}

std::string TPrcData::EmptyBody() const { return " BEGIN EXIT; END"; }

std::string TPrcData::ParamDef() const {
    // the parameters with their types as read
    auto list = [](const TFieldList& l) {
        std::string r;
        for (const auto& f : l) r += (r.empty() ? "" : ",\r\n") + f->QuoteIdent(f->GetObjName()) + " " + f->TypeText;
        return r;
    };
    std::string r;
    if (!InParams.empty()) {
        r.append("(").append(list(InParams)).append(")\r\n");
    }
    if (IsFunction) {
        if (!OutParams.empty()) r.append(" RETURNS ").append(OutParams.front()->TypeText).append("\r\n");
    } else if (!OutParams.empty()) {
        r.append(" RETURNS(").append(list(OutParams)).append(")\r\n");
    }
    return r;
}

std::string TPrcData::EmptyDef() const {
    if (IsFunction) return "CREATE FUNCTION " + QuoteIdent(GetObjName()) + ParamDef() + "\r\nAS\r\n" + EmptyBody();
    return "CREATE PROCEDURE " + GetObjFullName() + ParamDef() + " AS\r\n" + EmptyBody();
}

std::string TPrcData::AlterDef() const {
    return (IsFunction ? "ALTER FUNCTION " : "ALTER PROCEDURE ") + GetObjFullName() + ParamDef() + " AS\r\n" + Body;
}

void TPrcData::AssignEmptyBody(bool generate) {
    if (!GetObjCreated() || Body == EmptyBody()) return;
    if (SourceBody.empty()) SourceBody = Body;
    Body = EmptyBody();
    for (auto& l : DependsOn) l->Active = false;
    if (TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr)
        if (auto* m = dynamic_cast<TPrcData*>(master->Procedures.Find(ObjKeyDef()))) m->SetRestoreBody(true);
    if (generate)
        if (TCustomSQLExec* exec = GetSQLExec()) {
            exec->Add(AlterDef(), stProcedure, GetObjName(), dboProcedure, odbEmpty);
            CurrentDefinition = Def();
        }
}

void TPrcData::SetRestoreBody(bool value) {
    RestoreBody = value;
    if (auto* twin = dynamic_cast<TPrcData*>(RefObj)) twin->RestoreBody = value;
}

std::string TTrgData::AlterDef() const {
    std::string body = Trim(Body);
    const bool hasAs = body.size() >= 3 && SameText(body.substr(0, 2), "AS") &&
                       static_cast<unsigned char>(body[2]) <= ' ';
    return "ALTER TRIGGER " + GetObjFullName() + (hasAs ? "\r\n" : " AS\r\n") + body;
}

TDmnData::TDmnData(TCustomObjs* objs) : TDbObj(objs), TypeField(std::make_unique<TFldData>(objs)) {
    KindCode = kcDomain;
    TypeField->OwnerObj = this;
}

TUdfData::TUdfData(TCustomObjs* objs) : TDbObj(objs), ReturnField(std::make_unique<TFldData>(objs)) {
    KindCode = kcFunction;
    ReturnField->OwnerObj = this;
}

std::string TFldData::GetDefValue() const {
    if (DefaultValue.size() >= 2 && DefaultValue.front() == '"' && DefaultValue.back() == '"')
        return QuotedStr(DefaultValue.substr(1, DefaultValue.size() - 2));
    return DefaultValue;
}

std::string FieldTypeName(TDBFieldType type) {
    static const char* const names[] = {
        "? DataType", "INTEGER", "BIGINT", "FLOAT", "DOUBLE PRECISION", "FLOAT4", "FLOAT8", "TINYINT", "REAL",
        "DOUBLE", "NUMBER", "LONG", "LONG RAW", "VARCHAR", "CHAR", "LONG VARCHAR", "VARCHAR2", "DATE", "TIME",
        "TIMESTAMP", "TIME", "TIMESTAMP", "SMALLDATETIME", "GRAPHIC", "VARGRAPHIC", "Geometry", "Point", "Curve",
        "LineString", "Surface", "Polygon", "GeometryCollection", "MultiPoint", "MultiCurve", "MultiLineString",
        "MultiSurface", "MultiPolygon", "BLOB", "CLOB", "DBCLOB", "BINARY", "LONG BINARY", "NUMERIC", "DECIMAL",
        "TEXT", "NCHAR", "NVARCHAR", "NVARCHAR2", "NTEXT", "NCLOB", "SMALLINT", "QUAD", "CSTRING", "NATIONAL CHAR",
        "RAW", "ROWID", "UROWID", "MEDIUMINT", "YEAR", "DATETIME", "TINYBLOB", "MEDIUMBLOB", "LONGBLOB", "TINYTEXT",
        "MEDIUMTEXT", "LONGTEXT", "ENUM", "SET", "BIT", "VARBIT", "MONEY", "SMALLMONEY", "GUID", "VARBINARY",
        "IMAGE", "BFILE", "UNIQUEIDENTIFIER", "SYSNAME", "SQL_VARIANT", "CURSOR", "CURSOR VARYING", "TABLE", "XML",
        "INTERVAL YEAR TO MONTH", "INTERVAL DAY TO SECOND", "SERIAL", "BIGSERIAL", "BYTEA", "INTERVAL", "INT2",
        "INT4", "INT8", "OID", "BOOLEAN"};
    static_assert(sizeof(names) / sizeof(names[0]) == iftDomain);
    return type < iftDomain ? names[type] : std::string();
}

std::string TCtrData::ObjKeyDef() const {
    return GetObjName().empty() ? SysName : TDbObj::ObjKeyDef();
}

std::string TGntData::ObjKeyDef() const {
    // Until grants bring their own key: grantee, object, option, privileges, columns.
    std::string key = Grantee + "." + GrantObjName + (GrantOption ? ".G" : "") + "." + std::to_string(Privileges);
    for (const auto& c : Columns) key += "." + c;
    return key;
}

void TCtrData::SetCtType(TConstraintType type) {
    CtType = type;
    switch (type) {
        case ctPKey: KindCode = 113; break;
        case ctFKey: KindCode = 114; break;
        case ctUnique: KindCode = 115; break;
        case ctCheck: KindCode = 116; break;
        case ctDefault: KindCode = 119; break;
        case ctReferences: KindCode = 122; break;
        default: break;
    }
}

std::string TPkgData::HeaderDef() const {
    return "CREATE OR REPLACE PACKAGE " + GetObjName() + "\r\n" + HeaderText;
}

std::string TPkgData::BodyDef() const {
    return "CREATE OR REPLACE PACKAGE BODY " + GetObjName() + "\r\n" + BodyText;
}

}  // namespace qx::dbc
