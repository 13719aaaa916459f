// 修改密码: the logged-in user's own password, on the shared dialog form. The
// old password is checked by the server's login on a connection of its own;
// the new one, typed twice, goes through the base-information service.
#pragma once
#include <string>

#include "qxFormActions.h"

namespace qx {

constexpr int64_t kChangePasswordActionId = 6001;
// Longest password the dialog takes.
constexpr int kMaxPasswordLength = 32;

class TqxChangePasswordAction : public TqxDialogFormAction {
public:
    static void RegisterSelf();
};

// The refusal, or empty when the password was changed.
std::string ChangeOwnPassword(const std::string& oldPassword, const std::string& newPassword,
                              const std::string& again);

}  // namespace qx
