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
    f->OwnerName = owner->GetObjName();
    f->OwnerObj = owner;
    list.push_back(std::move(f));
    return list.back().get();
}
}  // namespace

TFldData* TTblData::AddField(const std::string& name) { return AddTo(Fields, this, name); }
TFldData* TViwData::AddField(const std::string& name) { return AddTo(Fields, this, name); }
TFldData* TPrcData::AddInParam(const std::string& name) {
    TFldData* f = AddTo(InParams, this, name);
    f->InOut = ioIn;
    return f;
}
TFldData* TPrcData::AddOutParam(const std::string& name) {
    TFldData* f = AddTo(OutParams, this, name);
    f->InOut = ioOut;
    return f;
}

std::string TGntData::ObjKeyDef() const {
    // Until grants bring their own key: grantee, object, option, privileges, columns.
    std::string key = GranteeName + "." + GrantObjName + (WithGrantOption ? ".G" : "") + "." +
                      std::to_string(Privileges);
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
