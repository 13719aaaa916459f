#include "dbcKinds.h"

namespace qx::dbc {

TDmnData::TDmnData(TCustomObjs* objs) : TDbObj(objs), TypeField(std::make_unique<TFldData>(objs)) {
    KindCode = kcDomain;
    TypeField->OwnerObj = this;
}

TUdfData::TUdfData(TCustomObjs* objs) : TDbObj(objs), ReturnField(std::make_unique<TFldData>(objs)) {
    KindCode = kcFunction;
    ReturnField->OwnerObj = this;
}

std::string TGntData::ObjKeyDef() const {
    // Until grants bring their own key: grantee, object, option, privileges, columns.
    std::string key = Grantee + "." + GrantObjName + (GrantOption ? ".G" : "") + "." + std::to_string(Privileges);
    for (const auto& c : Columns) key += "." + c;
    return key;
}

std::string TPkgData::HeaderDef() const {
    return "CREATE OR REPLACE PACKAGE " + GetObjName() + "\r\n" + HeaderText;
}

std::string TPkgData::BodyDef() const {
    return "CREATE OR REPLACE PACKAGE BODY " + GetObjName() + "\r\n" + BodyText;
}

}  // namespace qx::dbc
