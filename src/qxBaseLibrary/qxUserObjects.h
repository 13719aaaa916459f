// The employees who may log in. The password never travels: it is no published
// property, so list XML never carries it and reading XML never sets it; it is
// kept for the server side only.
#pragma once
#include "qxBaseInfoObjects.h"

namespace qx {

class TqxUserObject : public TqxBaseInfoObject {
public:
    bool CanLogin = false;

    const std::string& GetPassword() const { return password_; }
    void SetPassword(std::string password) { password_ = std::move(password); }

    static const PropTable& Table();
    std::string ClassName() const override { return "TqxUserObject"; }
    const PropTable& Properties() const override { return Table(); }

private:
    std::string password_;
};

class TqxUserObjectList : public TqxBaseInfoObjectList {
public:
    using TqxBaseInfoObjectList::TqxBaseInfoObjectList;
    TqxBaseInfoType GetBaseInfoType() const override { return bitEmployee; }
    TqxBaseInfoObjectPtr CreateItem() const override { return std::make_shared<TqxUserObject>(); }
    std::string ClassName() const override { return "TqxUserObjectList"; }
};

}  // namespace qx
