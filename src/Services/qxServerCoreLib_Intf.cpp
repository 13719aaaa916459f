/*
 * Carries the message service's call and the events of two sinks across the remoting layer as
 * named messages. On the calling side a proxy or an event writer packs typed arguments into a
 * Message and hands it to Dispatch or Raise; on the receiving side a sink invoker reads them back
 * by name and calls the sink. The two sides meet only through strings, so operation, event and
 * parameter names must agree between writer, invoker and definition. A static object at the end
 * enters the classes in the remoting registries when the library loads and takes them out at
 * unload.
 */
#include "qxServerCoreLib_Intf.h"

namespace qx {

using namespace remoting;

// The description is built on the first call, so registration during static initialization can use
// it whatever the order of the source files.
const ClassInfo& IntArray::Class() {
    static const ClassInfo ci = MakeArrayClass<IntArray>("IntArray", "{9FD568B7-734B-447E-8DC1-60C84B93897F}", "Int64");
    return ci;
}

// Text that does not parse ends in an ERemotingError quoting it: abc gives "abc" is not a GUID.
static Value GuidParam(const std::string& text) {
    auto g = Guid::Parse(text);
    if (!g) throw ERemotingError("\"" + text + "\" is not a GUID");
    return Value::OfGuid(*g);
}

// Sender arrives as text but travels as a Guid, the type the definition declares and the server's
// invoker reads. GuidParam runs while the request is being filled, so a malformed id throws before
// anything is dispatched.
void TqxMessageService_Proxy::SendMessage(const std::string& Sender, const IntArray* ATargetUsers,
                                          const std::string& AMessageText) {
    Message req = NewRequest("SendMessage");
    req.Add("Sender", GuidParam(Sender));
    WriteParam(req, "ATargetUsers", ATargetUsers);
    WriteParam(req, "AMessageText", AMessageText);
    Dispatch(std::move(req));
}

// Makes the proxy directly, without the proxy registry, so it does not depend on
// RegisterServerCoreLib having run.
std::shared_ptr<IqxMessageService> CoqxMessageService::Create(std::shared_ptr<ClientChannel> channel) {
    return std::make_shared<TqxMessageService_Proxy>(std::move(channel));
}

// The event name given to NewEvent is what the registered invoker compares with ev.name; renaming
// it on one side alone ends in "Unknown event".
int TSendMessageSink_Writer::NotifyMessage(const Guid& sender, const std::string& AMessageXMLString) {
    Message ev = NewEvent("NotifyMessage", sender);
    WriteParam(ev, "AMessageXMLString", AMessageXMLString);
    return Raise(ev);
}

void TSendMessageSink_Invoker::Invoke_NotifyMessage(const Message& ev, EventSink& target) {
    auto text = ReadParam<std::string>(ev, "AMessageXMLString");
    // EventSink is a virtual base of the sink interface, so static_cast cannot go down from it;
    // dynamic_cast can, and yields null for a target of another kind.
    auto* sink = dynamic_cast<ISendMessageSink*>(&target);
    if (!sink) throw ERemotingError("The target does not implement ISendMessageSink");
    sink->NotifyMessage(text);
}

int TBaseInfoChangedSink_Writer::BaseInfoChanged(const Guid& sender, const std::string& ATableName) {
    Message ev = NewEvent("BaseInfoChanged", sender);
    WriteParam(ev, "ATableName", ATableName);
    return Raise(ev);
}

// Reports several tables in one event. The parameter is "ATableNames", one letter more than in
// BaseInfoChanged, and the matching invoker reads exactly that name.
int TBaseInfoChangedSink_Writer::BaseInfoListChanged(const Guid& sender, const StringArray* ATableNames) {
    Message ev = NewEvent("BaseInfoListChanged", sender);
    WriteParam(ev, "ATableNames", ATableNames);
    return Raise(ev);
}

void TBaseInfoChangedSink_Invoker::Invoke_BaseInfoChanged(const Message& ev, EventSink& target) {
    auto name = ReadParam<std::string>(ev, "ATableName");
    auto* sink = dynamic_cast<IBaseInfoChangedSink*>(&target);
    if (!sink) throw ERemotingError("The target does not implement IBaseInfoChangedSink");
    sink->BaseInfoChanged(name);
}

void TBaseInfoChangedSink_Invoker::Invoke_BaseInfoListChanged(const Message& ev, EventSink& target) {
    auto names = ReadParam<std::unique_ptr<StringArray>>(ev, "ATableNames");  // freed after the call
    auto* sink = dynamic_cast<IBaseInfoChangedSink*>(&target);
    if (!sink) throw ERemotingError("The target does not implement IBaseInfoChangedSink");
    // The sink only borrows the array, so one that needs the names after returning must copy them.
    sink->BaseInfoListChanged(names.get());
}

LibraryDef ServerCoreLibDefinition() {
    LibraryDef lib;
    lib.name = kServerCoreLibName;
    lib.uid = kServerCoreLibUID;
    ServiceDef msg{"qxMessageService", "{358BF6BD-D1B0-4AA1-AE91-57AF987FD108}", "DataAbstractService", false,
                   IID_IqxMessageService, {}, {}};
    // These names and types describe what the proxy writes and the server reads; Sender is "Guid"
    // here although the C++ interface takes a string.
    msg.operations.push_back({"SendMessage", "{CC1538B5-5D0E-4572-93D6-1BC9470110B5}", {},
                              {{"Sender", "Guid", ParamFlag::In},
                               {"ATargetUsers", "IntArray", ParamFlag::In},
                               {"AMessageText", "String", ParamFlag::In}}});
    lib.services.push_back(std::move(msg));
    // Listed without operations, and no writer or invoker is registered for it below.
    lib.sinks.push_back({"DataChangeNotification", "{10309CDF-EA24-4F8B-9678-8D1EF426955F}",
                         "{1309480C-AEF8-48E0-A27F-E6090F441B46}", {}});
    lib.sinks.push_back({"BaseInfoChangedSink", "{91B279F2-6551-486D-A163-BBD9060C0E6B}", IID_IBaseInfoChangedSink,
                         {{"BaseInfoChanged", "{F9A7AF24-10CF-4FB2-A5A2-96902A95149E}", {},
                           {{"ATableName", "String", ParamFlag::In}}},
                          {"BaseInfoListChanged", "{76AB7DCC-DA2D-4FAF-999E-8BD5580A12E4}", {},
                           {{"ATableNames", "StringArray", ParamFlag::In}}}}});
    lib.sinks.push_back({"SendMessageSink", "{DF99A347-C9A9-4B28-A1D8-4A995B083704}", IID_ISendMessageSink,
                         {{"NotifyMessage", "{6B7E58CF-5D4E-4AA8-8A52-D58248C11E02}", {},
                           {{"AMessageXMLString", "String", ParamFlag::In}}}}});
    // Common in qxServiceDefinitions.cpp holds the same entry and takes only the sinks from this
    // definition, so a change to the enumeration has to be made in both places.
    lib.enums.push_back({"qxQueryType", "{DF3A001D-E8D9-4F08-BB12-B89743004111}", std::string("0"),
                         {"qtSQL", "qtStoredProc"}});
    lib.arrays.push_back(ArrayDefOf(IntArray::Class()));
    return lib;
}

// Proxies and event writers are registered under the interface's id, sink invokers under the
// sink's name, the one its writer passes to EventWriter.
void RegisterServerCoreLib() {
    RegisterClass(IntArray::Class());
    RegisterClass(StringArray::Class());
    RegisterProxyClass(IID_IqxMessageService, [](std::shared_ptr<ClientChannel> ch) -> std::shared_ptr<Proxy> {
        return std::make_shared<TqxMessageService_Proxy>(std::move(ch));
    });
    RegisterEventWriterClass(IID_IBaseInfoChangedSink, [](EventRepository& r) -> std::unique_ptr<EventWriter> {
        return std::make_unique<TBaseInfoChangedSink_Writer>(r);
    });
    // Picks the invoker method by event name. A new event needs a branch here besides its writer
    // method and its entry in the definition, or it is refused as unknown.
    RegisterEventInvokerClass("BaseInfoChangedSink", [](const Message& ev, EventSink& t) {
        if (ev.name == "BaseInfoChanged") TBaseInfoChangedSink_Invoker::Invoke_BaseInfoChanged(ev, t);
        else if (ev.name == "BaseInfoListChanged") TBaseInfoChangedSink_Invoker::Invoke_BaseInfoListChanged(ev, t);
        else throw ERemotingError("Unknown event BaseInfoChangedSink." + ev.name);
    });
    RegisterEventWriterClass(IID_ISendMessageSink, [](EventRepository& r) -> std::unique_ptr<EventWriter> {
        return std::make_unique<TSendMessageSink_Writer>(r);
    });
    RegisterEventInvokerClass("SendMessageSink", [](const Message& ev, EventSink& t) {
        if (ev.name == "NotifyMessage") TSendMessageSink_Invoker::Invoke_NotifyMessage(ev, t);
        else throw ERemotingError("Unknown event SendMessageSink." + ev.name);
    });
}

namespace {

// Registration at load, undone at unload in the same order.
struct Registration {
    Registration() { RegisterServerCoreLib(); }
    // Each call undoes one registration of RegisterServerCoreLib, so the two lists must grow
    // together. IntArray's ClassInfo still exists here: it was completed while the constructor
    // ran, and statics are destroyed in reverse order of completion.
    ~Registration() {
        UnregisterClass(IntArray::Class());
        UnregisterClass(StringArray::Class());
        UnregisterProxyClass(IID_IqxMessageService);
        UnregisterEventWriterClass(IID_IBaseInfoChangedSink);
        UnregisterEventInvokerClass("BaseInfoChangedSink");
        UnregisterEventWriterClass(IID_ISendMessageSink);
        UnregisterEventInvokerClass("SendMessageSink");
    }
};
// Nothing reads this object; its constructor and destructor do the work.
const Registration registration;

}  // namespace
}  // namespace qx
