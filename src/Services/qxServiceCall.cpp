/*
 * Runs service operations known only by name, using the definition documents in place of compiled
 * signatures. CallFunc and CallProc share Call, which looks up the operation, checks the argument
 * count, copies the values into a DynamicRequest by parameter name and executes it. References to
 * definitions can be held because the documents are static.
 */
#include "qxServiceCall.h"

#include "qxServiceDefinitions.h"

namespace qx::services {

using namespace remoting;

namespace {

// The message service stands in both documents, so the core one is asked first. An unknown name
// falls through to the other document; FindOperation is what rejects it.
const LibraryDef& LibraryOf(const std::string& service) {
    return ServerCoreLibDocument().FindService(service) ? ServerCoreLibDocument() : LibraryDocument();
}

const OperationDef& FindOperation(const std::string& service, const std::string& operation) {
    const ServiceDef* s = LibraryOf(service).FindService(service);
    // Abstract services are listed only as ancestors and cannot be called.
    if (!s || s->isAbstract) throw ERemotingError("Unknown service " + service);
    const OperationDef* op = s->Find(operation);
    if (!op) throw ERemotingError("Unknown operation " + service + "." + operation);
    return *op;
}

DynamicRequest Call(std::shared_ptr<ClientChannel> channel, const std::string& service, const std::string& operation,
                    const std::vector<Value>& args, bool withResult) {
    const OperationDef& op = FindOperation(service, operation);
    bool hasResult = !op.params.empty() && op.params.front().flag == ParamFlag::Result;
    // The result takes no argument: an operation with Result and two more parameters has three
    // entries and needs two args.
    if (hasResult != withResult || op.params.size() != args.size() + (withResult ? 1 : 0))
        throw Exception("参数数量不匹配！" + service + "." + operation);
    DynamicRequest req(std::move(channel), LibraryOf(service), service, operation);
    size_t next = 0;
    for (const ParamDef& p : op.params) {
        if (p.flag == ParamFlag::Result) continue;
        // The index advances for Out parameters too. With Result, A (In), B (Out), C (In) and args
        // x, y, z, A gets x, C gets z and y is skipped.
        const Value& v = args[next++];
        if (p.flag != ParamFlag::Out) req.Param(p.name) = v;
    }
    req.Execute();
    return req;
}

}  // namespace

const std::vector<ParamDef>& OperationParams(const std::string& service, const std::string& operation) {
    return FindOperation(service, operation).params;
}

DynamicRequest NewDynamicRequest(std::shared_ptr<ClientChannel> channel, const std::string& service,
                                 const std::string& operation) {
    // Called only for its exceptions, so a wrong name fails here and not at execution.
    FindOperation(service, operation);
    return DynamicRequest(std::move(channel), LibraryOf(service), service, operation);
}

DynamicRequest CallFunc(std::shared_ptr<ClientChannel> channel, const std::string& service,
                        const std::string& operation, const std::vector<Value>& args) {
    return Call(std::move(channel), service, operation, args, true);
}

DynamicRequest CallProc(std::shared_ptr<ClientChannel> channel, const std::string& service,
                        const std::string& operation, const std::vector<Value>& args) {
    return Call(std::move(channel), service, operation, args, false);
}

}  // namespace qx::services
