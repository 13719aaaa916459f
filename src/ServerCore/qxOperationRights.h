// What each service operation needs, declared next to the service. Every
// operation a service registration serves must be declared: the registration
// refuses to build with undeclared operations, so the server does not start.
// Fixed requirements (a permission kind of an action, a named right, the
// administrator) are checked before the operation runs; the ones that depend on
// the call's arguments are checked by the operation and described here.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qxServerRights.h"

namespace qx {

enum class TqxRightKind { Everyone, Administrator, Permit, Named, ByArguments };

struct TqxOperationRight {
    TqxRightKind kind = TqxRightKind::Everyone;
    int64_t actionId = 0;
    TqxPermitType permit = ptDo;
    std::string name;  // the named right
    std::string note;  // what the operation checks itself
};

// Reads what every logged-in user sees.
TqxOperationRight Everyone(std::string note = {});
TqxOperationRight AdministratorOnly();
TqxOperationRight NeedsPermit(int64_t actionId, TqxPermitType kind, std::string note = {});
TqxOperationRight NeedsRight(std::string name);
TqxOperationRight ByArguments(std::string note);

using TqxOperationRightList = std::vector<std::pair<std::string, TqxOperationRight>>;

// Declares the operations of a service (a later declaration of an operation replaces).
void DeclareOperationRights(const std::string& service, const TqxOperationRightList& rights);
// The declaration of service.operation; the data-access operations every service
// inherits are declared once for all. Null when undeclared.
const TqxOperationRight* FindOperationRight(const std::string& service, const std::string& operation);
// The operations of the list that have no declaration.
std::vector<std::string> UndeclaredOperations(const std::string& service, const std::vector<std::string>& operations);
// Throws "服务操作没有声明权限：<list>" when any of the operations is undeclared.
void RequireDeclaredOperations(const std::string& service, const std::vector<std::string>& operations);
// The declarations as a Markdown table per service, in service and declaration order.
std::string OperationRightsMarkdown();

// A short text of what a declaration needs ("审核：销售出库单", "查看成本" ...).
std::string DescribeRight(const TqxOperationRight& right);

}  // namespace qx
