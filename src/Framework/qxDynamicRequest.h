// Server calls by name for the framework and the plug-ins. TqxDynamicRequest
// calls an operation with an argument list in parameter order; TqxServiceInvoker
// calls by operation name and writes Out and InOut values back into its
// arguments; TqxDataTableWrapper reads, writes and moves a data table by names.
// Parameters always come from the server's definition. UI thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxMessage.h"
#include "qxTypeInfo.h"
#include "qxVariant.h"

namespace qx {
namespace data {
class DataTable;
}
namespace remoting {
class RemoteService;
class NamedRequest;
}  // namespace remoting

// One argument: a value, or a record object (for record parameters).
struct TqxArg {
    TqxArg(Variant v) : Value(std::move(v)) {}
    TqxArg(const char* s) : Value(std::string(s)) {}
    TqxArg(const TObject* object) : Object(object) {}
    Variant Value;
    const TObject* Object = nullptr;
};

// The answer of a call: the result value as it came.
struct TqxCallResult {
    remoting::Value Raw;
    Variant AsVariant() const;
    Bytes AsBinary() const;
    // Copies a record result into target; false when the result is null.
    bool AsRecord(TObject& target) const;
};

class TqxDynamicRequest {
public:
    // Operations with a result: one argument per other parameter, else
    // "参数数量不匹配！<service>.<operation>".
    TqxCallResult CallFunc(const std::string& service, const std::string& operation, const std::vector<TqxArg>& args);
    Bytes CallFuncReturnBinary(const std::string& service, const std::string& operation,
                               const std::vector<TqxArg>& args);
    bool CallFuncReturnComplexType(const std::string& service, const std::string& operation,
                                   const std::vector<TqxArg>& args, TObject& result);
    // Operations without a result: one argument per parameter.
    void CallProc(const std::string& service, const std::string& operation, const std::vector<TqxArg>& args);
    // The service of the last call (null before one).
    const std::shared_ptr<remoting::RemoteService>& LastService() const { return last_; }

private:
    std::shared_ptr<remoting::RemoteService> last_;
};

// Sets a request's non-result parameters from args in order (records from their
// objects, Out parameters null).
void SetRequestArgs(remoting::NamedRequest& request, const std::vector<TqxArg>& args);

// An argument of an invoker call: Out and InOut values come back into it.
struct TqxInvokeArg {
    Variant Value;
    TObject* Object = nullptr;
};

class TqxServiceInvoker {
public:
    explicit TqxServiceInvoker(std::shared_ptr<remoting::RemoteService> service = nullptr)
        : service_(std::move(service)) {}
    // A call that answers a value: the parameters must be the arguments plus the
    // result (or one for one argument), else "动态调用参数数量不正确！<service>.<op>".
    Variant Call(const std::string& operation, std::vector<TqxInvokeArg*> args);
    // A call without result: one parameter per argument.
    void CallProc(const std::string& operation, std::vector<TqxInvokeArg*> args);
    // "RemoteService": the service; a read of another name raises.
    const std::shared_ptr<remoting::RemoteService>& RemoteService() const { return service_; }

private:
    void Run(remoting::NamedRequest& r, const std::vector<TqxInvokeArg*>& args, bool hasResult);
    std::shared_ptr<remoting::RemoteService> service_;
};

// Names on a data table, compared without regard to case: "DataSet", "Eof",
// "Bof", "RecordCount", "State" and the fields' values; procedures "Edit",
// "Post", "Append", "Delete", "Cancel", "First", "Next", "Prior", "Last", "Open",
// "Close", "DisableControls", "EnableControls", "CheckBrowseMode", and
// "GotoBookmark"/"FreeBookmark" of a bookmark; functions "GetBookmark" and
// "FieldIsNull", "IsNull", "AsFloat", "AsCurrency", "AsInteger", "AsInt64" of a
// field name. Other names raise EVariantError's invalid operation.
class TqxDataTableWrapper {
public:
    explicit TqxDataTableWrapper(data::DataTable* table = nullptr) : table_(table) {}
    data::DataTable* DataSet() const { return table_; }
    Variant Get(const std::string& name) const;
    void Set(const std::string& name, const Variant& value);
    void Call(const std::string& procedure);
    void Call(const std::string& procedure, const Variant& argument);
    Variant Func(const std::string& function) const;
    Variant Func(const std::string& function, const std::string& field) const;

    // A bookmark is the current row's id (null on an empty table). Going to a
    // row that a refresh removed or a filter hides leaves the cursor where it is
    // and answers false; a bookmark holds nothing, so freeing it only forgets it.
    Variant GetBookmark() const;
    bool GotoBookmark(const Variant& bookmark);
    void FreeBookmark(Variant& bookmark) { bookmark = Variant(); }

private:
    data::DataTable* table_;
};

// The two late-bound kinds and their makers: VarInvoker/VarWrapper answer the
// kind's code, the makers a value of it without or with what it refers to.
enum class TqxVarKind : int32_t { Invoker = 0x0110, Wrapper = 0x0111 };
inline int32_t VarInvoker() { return static_cast<int32_t>(TqxVarKind::Invoker); }
inline int32_t VarWrapper() { return static_cast<int32_t>(TqxVarKind::Wrapper); }
inline TqxServiceInvoker VarInvokerCreate(std::shared_ptr<remoting::RemoteService> service = nullptr) {
    return TqxServiceInvoker(std::move(service));
}
inline TqxDataTableWrapper VarWrapperCreate(data::DataTable* table = nullptr) { return TqxDataTableWrapper(table); }

}  // namespace qx
