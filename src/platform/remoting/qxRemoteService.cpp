/*
 * Calls service operations by name, with no generated proxy. A request fetches the library's
 * definition through the channel, finds its operation there and keeps one value per declared
 * parameter; executing it sends the inputs and moves the answer's values back into the same slots.
 * The channel caches definitions per library and repeats a call once after a successful login. The
 * functions at the end turn records and arrays into wire values and back, led by the same
 * definitions.
 */
#include "qxRemoteService.h"

#include "qxText.h"

namespace qx::remoting {

// ---- RemoteChannel ----

RemoteChannel::RemoteChannel(ClientOptions options)
    : channel_(std::make_shared<ClientChannel>(options)), host_(options.host), port_(options.port) {
    // The handler captures this, so the destructor has to take it off the channel again.
    channel_->SetStateHandler([this](bool up) {
        if (up) {
            if (OnConnected) OnConnected();
        } else if (OnDisconnected) {
            OnDisconnected();
        }
    });
}

RemoteChannel::~RemoteChannel() { channel_->SetStateHandler(nullptr); }

void RemoteChannel::SetTarget(const std::string& host, uint16_t port) {
    channel_->SetTarget(host, port);
    host_ = host;
    port_ = port;
    // Cached definitions came from the former target. Callers that still hold one keep it alive
    // through their shared_ptr.
    std::lock_guard l(defM_);
    definitions_.clear();
}

const std::string& RemoteChannel::Host() const { return host_; }
uint16_t RemoteChannel::Port() const { return port_; }

void RemoteChannel::SetActive(bool on) {
    if (on) channel_->Connect();
    else channel_->Disconnect();
}

bool RemoteChannel::Active() const { return channel_->Connected(); }
const Guid& RemoteChannel::ClientId() const { return channel_->ClientId(); }

// At most two sends: the second happens only when the session was not found and OnLoginNeeded
// returned true. If that one fails as well, its exception goes to the caller.
Message RemoteChannel::Dispatch(Message request) {
    auto send = [&](Message m) {
        try {
            // The first three handlers rethrow ahead of the ERemotingError one, so OnFailure hears
            // only of the remaining remoting errors, not of answers such as a server exception or
            // a lost session.
            return channel_->Dispatch(std::move(m));
        } catch (const EServerException&) {
            throw;
        } catch (const ESessionNotFound&) {
            throw;
        } catch (const EProtocolError&) {
            throw;
        } catch (const ERemotingError& e) {
            if (OnFailure) OnFailure(e);
            throw;
        }
    };
    try {
        // Sends a copy, because the request is needed again if a login follows.
        return send(request);
    } catch (const ESessionNotFound&) {
        // While OnLoginNeeded runs, the flag makes a nested call that finds no session fail at
        // once instead of asking for a login again.
        if (!OnLoginNeeded || inLoginNeeded_) throw;
        bool again = false;
        inLoginNeeded_ = true;
        try {
            again = OnLoginNeeded();
        } catch (...) {
            // A login handler that throws counts as a refusal; the caller then gets the original
            // ESessionNotFound, not the handler's exception.
            again = false;
        }
        inLoginNeeded_ = false;
        if (!again) throw;
    }
    return send(std::move(request));
}

std::shared_ptr<const LibraryDef> RemoteChannel::Definition(const std::string& library) {
    {
        std::lock_guard l(defM_);
        auto it = definitions_.find(library);
        if (it != definitions_.end()) return it->second;
    }
    // The lock is not held during the round trip, so other threads can still read the cache. Two
    // threads may therefore fetch the same library, and the later result stays cached.
    Message req;
    req.interfaceName = "qxRemoting";
    req.name = "GetServiceDefinition";
    req.Add("LibraryName", Value::FromVariant(Variant(library)));
    Message resp = Dispatch(std::move(req));
    auto def = std::make_shared<const LibraryDef>(ReadServiceDefinition(ScalarOf(resp.Get("Result")).AsString()));
    std::lock_guard l(defM_);
    definitions_[library] = def;
    return def;
}

// ---- RemoteService ----

RemoteService::RemoteService(std::shared_ptr<RemoteChannel> channel, std::string serviceName, std::string library)
    : channel_(std::move(channel)), service_(std::move(serviceName)), library_(std::move(library)) {}

// Returns a copy, since the definition may be released once lib goes out of scope.
OperationDef RemoteService::Operation(const std::string& name) const {
    auto lib = Definition();
    const ServiceDef* s = lib->FindService(service_);
    if (!s) throw ERemotingError("Unknown service " + service_);
    // Looks in the service itself first, then in its ancestors, so a redeclared operation hides
    // the inherited one. The limit of 16 levels ends the walk even if ancestors form a cycle.
    for (int depth = 0; s && depth < 16; ++depth) {
        if (const OperationDef* op = s->Find(name)) return *op;
        s = s->ancestor.empty() ? nullptr : lib->FindService(s->ancestor);
    }
    throw ERemotingError("Unknown operation " + service_ + "." + name);
}

// ---- NamedRequest ----

NamedRequest::NamedRequest(const RemoteService& service, const std::string& operation)
    : service_(service), op_(service.Operation(operation)), values_(op_.params.size()) {}

// The index serves both op_.params and values_, which have the same length and order.
size_t NamedRequest::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < op_.params.size(); ++i)
        if (text::SameText(op_.params[i].name, name)) return i;
    throw ERemotingError("Operation " + op_.name + " has no parameter " + name);
}

bool NamedRequest::HasParam(const std::string& name) const {
    for (auto& p : op_.params)
        if (text::SameText(p.name, name)) return true;
    return false;
}

// Gives the slot itself, without conversion to the declared type; SetParam is the way that
// converts.
Value& NamedRequest::Param(const std::string& name) { return values_[IndexOf(name)]; }
const Value& NamedRequest::Param(const std::string& name) const { return values_[IndexOf(name)]; }

void NamedRequest::SetParam(const std::string& name, const Variant& v) {
    size_t i = IndexOf(name);
    values_[i] = ValueOfType(op_.params[i].dataType, v);
}

void NamedRequest::Execute() { TakeAnswer(service_.Channel().Dispatch(Request())); }

Message NamedRequest::Request() const {
    Message req;
    req.library = service_.LibraryName();
    req.interfaceName = service_.ServiceName();
    req.name = op_.name;
    for (size_t i = 0; i < op_.params.size(); ++i) {
        const ParamDef& p = op_.params[i];
        // Parameters that only come back are not sent; TakeAnswer fills them.
        if (p.flag != ParamFlag::In && p.flag != ParamFlag::InOut) continue;
        // Works on a copy, so values_ keeps its inputs and an unset one stays Empty for the next
        // Execute.
        Value v = values_[i];
        // An unset scalar goes as the type's empty value, as the proxies send it.
        if (v.tag == Tag::Empty) v = ValueOfType(p.dataType, Variant());
        req.Add(p.name, std::move(v));
    }
    return req;
}

// Every parameter not flagged In must be in the answer: Get throws EProtocolError for a missing
// one, and the slots before it already hold new values by then.
void NamedRequest::TakeAnswer(Message resp) {
    // The answer's values are taken over, not copied: a result can be large.
    for (size_t i = 0; i < op_.params.size(); ++i)
        if (op_.params[i].flag != ParamFlag::In) values_[i] = std::move(resp.Get(op_.params[i].name));
}

// ---- values by definition type ----

Value ValueOfType(const std::string& t, const Variant& v) {
    // The declared type picks the tag, not the type v happens to hold: an Integer 7 given for an
    // Int64 parameter is read with AsInt64 and tagged Int64. Only "Variant" and unknown type names
    // keep v's own type.
    Value r;
    if (v.IsNull()) {
        r.tag = Tag::Null;
        return r;
    }
    auto is = [&](const char* n) { return text::SameText(t, n); };
    if (is("Integer")) { r.tag = Tag::Integer; r.scalar = Variant(v.AsInt()); }
    else if (is("Int64")) { r.tag = Tag::Int64; r.scalar = Variant(v.AsInt64()); }
    else if (is("Double")) { r.tag = Tag::Double; r.scalar = Variant(v.AsDouble()); }
    else if (is("Currency")) { r.tag = Tag::Currency; r.scalar = Variant(v.AsCurrency()); }
    else if (is("DateTime")) { r.tag = Tag::DateTime; r.scalar = Variant(v.AsDateTime()); }
    else if (is("Boolean")) { r.tag = Tag::Boolean; r.scalar = Variant(v.AsBool()); }
    else if (is("String") || is("Utf8String") || is("WideString") || is("AnsiString")) {
        r.tag = Tag::String;
        r.scalar = Variant(v.AsString());
    } else if (is("Binary")) { r.tag = Tag::Binary; r.scalar = Variant(v.AsBytes()); }
    else if (is("Guid")) { r.tag = Tag::Guid; r.scalar = Variant(v.AsString()); }
    else if (is("Variant")) r = Value::FromVariant(v);
    else if (v.IsEmpty()) r.tag = Tag::Null;  // a record or array left unset
    else r = Value::FromVariant(v);
    return r;
}

// Unlike Value::ToVariant this does not throw for a struct or array but gives Null.
Variant ScalarOf(const Value& v) {
    if (v.tag == Tag::Null || !v.IsScalar()) return Variant::Null();
    return v.scalar;
}

namespace {

// The result points into lib and is valid only as long as lib is; null when the name is absent.
const StructDef* FindStruct(const LibraryDef& lib, const std::string& name) {
    for (auto& s : lib.structs)
        if (text::SameText(s.name, name)) return &s;
    return nullptr;
}

const ArrayDef* FindArray(const LibraryDef& lib, const std::string& name) {
    for (auto& a : lib.arrays)
        if (text::SameText(a.name, name)) return &a;
    return nullptr;
}

}  // namespace

Value RecordValue(const LibraryDef& lib, const std::string& typeName, const TObject& source) {
    const StructDef* s = FindStruct(lib, typeName);
    if (!s) throw EProtocolError("Unknown record " + typeName);
    std::vector<const StructDef*> chain;
    // Inserting at the front puts the root class first: for C derived from B derived from A the
    // chain is A, B, C. An unknown ancestor ends it, as does the limit of 16.
    for (const StructDef* p = s; p && chain.size() < 16; p = p->ancestor.empty() ? nullptr : FindStruct(lib, p->ancestor))
        chain.insert(chain.begin(), p);
    Value r;
    r.tag = Tag::Struct;
    r.typeName = s->name;
    for (const StructDef* level : chain) {
        StructItem sw;
        sw.classSwitch = true;
        sw.name = level->name;
        // The switch precedes the fields of its class, so a reader knows which level the following
        // names belong to.
        r.items.push_back(std::move(sw));
        for (auto& [name, type] : level->elements) {
            StructItem it;
            it.name = name;
            const PropInfo* p = source.Properties().Find(name);
            // A field without a readable property is still written, with the empty value of its
            // type, so the item order matches the definition.
            Variant v = p && p->get ? p->get(source) : Variant();
            if (FindStruct(lib, type) || FindArray(lib, type)) {
                // Nested records and arrays are not read from source; they travel as Null.
                it.value.push_back(ValueOfType(type, Variant::Null()));
            } else {
                it.value.push_back(ValueOfType(type, v));
            }
            r.items.push_back(std::move(it));
        }
    }
    return r;
}

// False means v is no struct, and target is untouched. Class switches are skipped and fields
// matched by name alone, so items without a writable property are passed over.
bool ReadRecord(const Value& v, TObject& target) {
    if (v.tag != Tag::Struct) return false;
    for (auto& it : v.items) {
        if (it.classSwitch || it.value.empty()) continue;
        const Value& f = it.value.front();
        // Null and nested values leave what target already holds.
        if (!f.IsScalar() || f.tag == Tag::Null) continue;
        const PropInfo* p = target.Properties().Find(it.name);
        if (!p || !p->set || !p->writable) continue;
        p->set(target, f.scalar);
    }
    return true;
}

Value ScalarArrayValue(const LibraryDef& lib, const std::string& arrayType, const std::vector<Variant>& items) {
    const ArrayDef* a = FindArray(lib, arrayType);
    if (!a) throw EProtocolError("Unknown array " + arrayType);
    Value r;
    r.tag = Tag::Array;
    // An array value carries the name of its element type, not its own.
    r.typeName = a->elementType;
    for (auto& i : items) r.elements.push_back(ValueOfType(a->elementType, i));
    return r;
}

// A value that is no array gives the same empty list as an array without elements. Struct or array
// elements become Null, so positions are kept.
std::vector<Variant> ScalarArrayItems(const Value& v) {
    std::vector<Variant> r;
    if (v.tag != Tag::Array) return r;
    for (auto& e : v.elements) r.push_back(ScalarOf(e));
    return r;
}

}  // namespace qx::remoting
