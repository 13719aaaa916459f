/*
 * Binds the fields of a user record to property names, so that code holding only the class
 * description can reach them.
 */
#include "qxPlatformTypes.h"

namespace qx::remoting {

// Built on the first call, which C++ makes thread-safe for a local static; later calls return the
// same object.
const ClassInfo& UserInfo::Class() {
    static const ClassInfo ci = [] {
        ClassInfo c = MakeRecordClass<UserInfo>("UserInfo", "{5C1B3E7A-1E53-4F54-9A6E-6B0C2A6E5C13}", nullptr,
                                                [](PropBuilder<UserInfo>& b) {
                                                    b.Field("SessionID", &UserInfo::SessionID)
                                                        .Field("UserID", &UserInfo::UserID)
                                                        .Object("Privileges", &UserInfo::Privileges)
                                                        .Object("Attributes", &UserInfo::Attributes)
                                                        .Object("UserData", &UserInfo::UserData);
                                                });
        // Both members are plain std::string, so their definition type has to be named here.
        c.dataTypes = {{"SessionID", "Utf8String"}, {"UserID", "Utf8String"}};
        return c;
    }();
    return ci;
}

}  // namespace qx::remoting
