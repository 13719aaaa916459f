// Records of the data-access platform that the contract builds on: UserInfo (the
// ancestor of the login user record). Arrays StringArray and VariantArray are in
// qxArray.h. Value objects; one thread at a time.
#pragma once
#include <memory>
#include <string>

#include "qxArray.h"

namespace qx::remoting {

class UserInfo : public RecordT<UserInfo> {
public:
    std::string SessionID;  // Utf8String
    std::string UserID;     // Utf8String
    std::unique_ptr<StringArray> Privileges;
    std::unique_ptr<VariantArray> Attributes;
    std::unique_ptr<Binary> UserData;
    static const ClassInfo& Class();
};

}  // namespace qx::remoting
