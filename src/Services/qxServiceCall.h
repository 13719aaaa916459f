// Calls by operation name for callers that do not link the typed proxies' users:
// the parameter list of an operation comes from the definition documents, values
// are given in call order (the result excluded). The library is the one the
// service belongs to ("qxServerCoreLib" for the message service).
#pragma once
#include <string>
#include <vector>

#include "qxClient.h"

namespace qx::services {

// The operation's parameters as the definition lists them ("Result" first);
// ERemotingError for an unknown service or operation.
const std::vector<remoting::ParamDef>& OperationParams(const std::string& service, const std::string& operation);

// A request bound to the operation, its parameters ready to be set by name.
remoting::DynamicRequest NewDynamicRequest(std::shared_ptr<remoting::ClientChannel> channel,
                                           const std::string& service, const std::string& operation);

// Sets the In and InOut parameters from args in call order (Out parameters take
// theirs too and ignore it), executes, and answers the request to read Result and
// Out values from. The operation must have a result and one argument per other
// parameter, else "参数数量不匹配！<service>.<operation>".
remoting::DynamicRequest CallFunc(std::shared_ptr<remoting::ClientChannel> channel, const std::string& service,
                                  const std::string& operation, const std::vector<remoting::Value>& args);
// As CallFunc for an operation without result: one argument per parameter.
remoting::DynamicRequest CallProc(std::shared_ptr<remoting::ClientChannel> channel, const std::string& service,
                                  const std::string& operation, const std::vector<remoting::Value>& args);

}  // namespace qx::services
