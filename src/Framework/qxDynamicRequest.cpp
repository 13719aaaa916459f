/*
 * Calls server operations by service and operation name, and drives a data table by member name. A
 * request is looked up, its argument count checked, its parameters filled in declared order, and
 * then executed. TqxDynamicRequest fetches the service for each call and returns the raw result
 * for later conversion, while TqxServiceInvoker works on the service it holds and also copies
 * output parameters back into the caller's arguments. Both turn arguments into typed values
 * through ArgValue. TqxDataTableWrapper is separate: it maps names to table methods, properties
 * and fields, and raises EVariantError for a name it does not accept.
 */
#include "qxDynamicRequest.h"

#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxRemoteService.h"
#include "qxText.h"

namespace qx {

using remoting::NamedRequest;
using remoting::ParamFlag;
using remoting::Tag;

Variant TqxCallResult::AsVariant() const { return remoting::ScalarOf(Raw); }

Bytes TqxCallResult::AsBinary() const {
    Variant v = remoting::ScalarOf(Raw);
    // A null result becomes an empty byte array here, before any conversion is tried.
    return v.IsEmptyOrNull() ? Bytes{} : v.AsBytes();
}

bool TqxCallResult::AsRecord(TObject& target) const { return remoting::ReadRecord(Raw, target); }

namespace {

bool IsRecordType(const remoting::LibraryDef& lib, const std::string& t) {
    for (auto& s : lib.structs)
        if (text::SameText(s.name, t)) return true;
    return false;
}

// An output parameter is sent as a null of its type, whatever the caller put in the argument. An
// object counts just where the library defines the parameter's type as a struct; otherwise the
// plain value is used.
remoting::Value ArgValue(const remoting::LibraryDef& lib, const remoting::ParamDef& p, const Variant& value,
                         const TObject* object) {
    if (p.flag == ParamFlag::Out) return remoting::ValueOfType(p.dataType, Variant::Null());
    if (object && IsRecordType(lib, p.dataType)) return remoting::RecordValue(lib, p.dataType, *object);
    return remoting::ValueOfType(p.dataType, value);
}

int CountNonResult(const NamedRequest& r) {
    int n = 0;
    for (auto& p : r.Params())
        if (p.flag != ParamFlag::Result) ++n;
    return n;
}

}  // namespace

// Arguments are matched by position, not by name, and the result parameter takes none: for
// parameters (Result, A, B), the arguments 5 and 7 go to A and B. Output parameters do take a
// slot. Too few arguments make at() throw, and extra ones are ignored, so callers compare the
// counts first.
void SetRequestArgs(NamedRequest& request, const std::vector<TqxArg>& args) {
    auto lib = request.Service().Definition();
    size_t i = 0;
    for (auto& p : request.Params()) {
        if (p.flag == ParamFlag::Result) continue;
        const TqxArg& a = args.at(i++);
        request.SetParamValue(p.name, ArgValue(*lib, p, a.Value, a.Object));
    }
}

TqxCallResult TqxDynamicRequest::CallFunc(const std::string& service, const std::string& operation,
                                          const std::vector<TqxArg>& args) {
    // last_ is replaced by each call, so it holds the latest service even when the count check
    // below then fails.
    last_ = Framework().GetROService(service);
    NamedRequest r(*last_, operation);
    // The check comes before Execute, so a mismatch never reaches the server.
    if (!r.HasResult() || CountNonResult(r) != static_cast<int>(args.size()))
        throw Exception("参数数量不匹配！" + service + "." + operation);
    SetRequestArgs(r, args);
    r.Execute();
    return TqxCallResult{r.Result()};
}

Bytes TqxDynamicRequest::CallFuncReturnBinary(const std::string& service, const std::string& operation,
                                              const std::vector<TqxArg>& args) {
    return CallFunc(service, operation, args).AsBinary();
}

bool TqxDynamicRequest::CallFuncReturnComplexType(const std::string& service, const std::string& operation,
                                                  const std::vector<TqxArg>& args, TObject& result) {
    return CallFunc(service, operation, args).AsRecord(result);
}

void TqxDynamicRequest::CallProc(const std::string& service, const std::string& operation,
                                 const std::vector<TqxArg>& args) {
    last_ = Framework().GetROService(service);
    NamedRequest r(*last_, operation);
    // The reverse of CallFunc: an operation that returns a result is refused. Output parameters
    // are not handed back here; TqxServiceInvoker does that.
    if (r.HasResult() || CountNonResult(r) != static_cast<int>(args.size()))
        throw Exception("参数数量不匹配！" + service + "." + operation);
    SetRequestArgs(r, args);
    r.Execute();
}

// ---- invoker ----

void TqxServiceInvoker::Run(NamedRequest& r, const std::vector<TqxInvokeArg*>& args, bool hasResult) {
    const int params = static_cast<int>(r.Params().size());
    const int n = static_cast<int>(args.size());
    // A function with two parameters and a result has params = 3 and fits n = 2. The second form
    // is for a function whose sole parameter is its result: Call takes an empty list as a property
    // read, so such a function is called with one argument, which the loop below never sends.
    const bool fits = hasResult ? (r.HasResult() && (params == n + 1 || (params == 1 && n == 1))) : params == n;
    if (!fits)
        throw Exception("动态调用参数数量不正确！" + service_->ServiceName() + "." + r.Operation().name);
    auto lib = service_->Definition();
    size_t i = 0;
    for (auto& p : r.Params()) {
        if (p.flag == ParamFlag::Result || i >= args.size()) continue;
        // A null pointer still uses up its position and sends an empty value.
        TqxInvokeArg* a = args[i++];
        r.SetParamValue(p.name, ArgValue(*lib, p, a ? a->Value : Variant(), a ? a->Object : nullptr));
    }
    r.Execute();
    // The second walk must skip exactly as the first did, so that each argument meets the
    // parameter it was sent for. Input parameters and null pointers are passed over; the rest
    // receive what the server returned.
    i = 0;
    for (auto& p : r.Params()) {
        if (p.flag == ParamFlag::Result || i >= args.size()) continue;
        TqxInvokeArg* a = args[i++];
        if (!a || p.flag == ParamFlag::In) continue;
        const remoting::Value& v = r.Param(p.name);
        // A struct goes into the caller's object when there is one; anything else is stored as a
        // scalar in Value.
        if (v.tag == Tag::Struct && a->Object) remoting::ReadRecord(v, *a->Object);
        else a->Value = remoting::ScalarOf(v);
    }
}

Variant TqxServiceInvoker::Call(const std::string& operation, std::vector<TqxInvokeArg*> args) {
    if (args.empty()) {
        // A read: only "RemoteService" is known and it does not reach the server.
        if (text::SameText(operation, "RemoteService")) return Variant(service_ ? service_->ServiceName() : "");
        throw EVariantError("Invalid variant operation");
    }
    NamedRequest r(*service_, operation);
    Run(r, args, true);
    return remoting::ScalarOf(r.Result());
}

void TqxServiceInvoker::CallProc(const std::string& operation, std::vector<TqxInvokeArg*> args) {
    NamedRequest r(*service_, operation);
    Run(r, args, false);
}

// ---- data-table wrapper ----

namespace {
// Being noreturn, it can end a function that returns a value, as in the field form of Func.
[[noreturn]] void Invalid() { throw EVariantError("Invalid variant operation"); }
bool Is(const std::string& a, const char* b) { return text::SameText(a, b); }
}  // namespace

// The fixed names are tested before the fields, so a field called "State" or "Name" cannot be read
// this way.
Variant TqxDataTableWrapper::Get(const std::string& name) const {
    if (!table_) Invalid();
    if (Is(name, "Eof")) return Variant(table_->Eof());
    if (Is(name, "Bof")) return Variant(table_->Bof());
    if (Is(name, "RecordCount")) return Variant(static_cast<int32_t>(table_->RecordCount()));
    if (Is(name, "State")) return Variant(static_cast<int32_t>(table_->State()));
    if (Is(name, "Name")) return Variant(table_->Name());
    if (table_->FindField(name) < 0) Invalid();
    return table_->Value(name);
}

void TqxDataTableWrapper::Set(const std::string& name, const Variant& value) {
    if (!table_) Invalid();
    // Assignments to these two names are silently dropped, even if the table has a field so named.
    if (Is(name, "DataSet") || Is(name, "Name")) return;
    if (table_->FindField(name) < 0) Invalid();
    table_->SetValue(name, value);
}

void TqxDataTableWrapper::Call(const std::string& p) {
    if (!table_) Invalid();
    auto& t = *table_;
    if (Is(p, "Edit")) t.Edit();
    else if (Is(p, "Post")) t.Post();
    else if (Is(p, "Append")) t.Append();
    else if (Is(p, "Delete")) t.Delete();
    else if (Is(p, "Cancel")) t.Cancel();
    else if (Is(p, "First")) t.First();
    else if (Is(p, "Next")) t.Next();
    else if (Is(p, "Prior")) t.Prior();
    else if (Is(p, "Last")) t.Last();
    else if (Is(p, "Open")) t.Open();
    else if (Is(p, "Close")) t.Close();
    else if (Is(p, "DisableControls")) t.DisableControls();
    else if (Is(p, "EnableControls")) t.EnableControls();
    else if (Is(p, "CheckBrowseMode")) {
        // A pending edit is posted; outside an edit this does nothing.
        if (t.InEdit()) t.Post();
    } else Invalid();
}

void TqxDataTableWrapper::Call(const std::string& p, const Variant& argument) {
    if (!table_) Invalid();
    // FreeBookmark is accepted without action, since a bookmark is a plain number with nothing to
    // release.
    if (Is(p, "GotoBookmark")) GotoBookmark(argument);
    else if (!Is(p, "FreeBookmark")) Invalid();
}

Variant TqxDataTableWrapper::Func(const std::string& f) const {
    if (!table_ || !Is(f, "GetBookmark")) Invalid();
    return GetBookmark();
}

Variant TqxDataTableWrapper::GetBookmark() const {
    if (!table_) Invalid();
    const int64_t mark = table_->Bookmark();
    // A mark of 0 means no position and becomes an empty value, which GotoBookmark answers with
    // false without moving.
    return mark ? Variant(mark) : Variant();
}

bool TqxDataTableWrapper::GotoBookmark(const Variant& bookmark) {
    if (!table_) Invalid();
    if (bookmark.IsEmptyOrNull()) return false;
    return table_->GotoBookmark(bookmark.AsInt64());
}

// The field is read before the function name is checked. A null field gives true for the null
// tests and zero for the conversions, so callers who must tell null from 0 need to ask IsNull
// first.
Variant TqxDataTableWrapper::Func(const std::string& f, const std::string& field) const {
    if (!table_) Invalid();
    const Variant& v = table_->Value(field);
    if (Is(f, "FieldIsNull") || Is(f, "IsNull")) return Variant(v.IsEmptyOrNull());
    if (Is(f, "AsFloat")) return Variant(v.AsDoubleDef(0));
    if (Is(f, "AsCurrency")) return Variant(v.IsEmptyOrNull() ? Currency() : v.AsCurrency());
    if (Is(f, "AsInteger")) return Variant(v.IsEmptyOrNull() ? 0 : v.AsInt());
    if (Is(f, "AsInt64")) return Variant(v.AsInt64Def(0));
    Invalid();
}

}  // namespace qx
