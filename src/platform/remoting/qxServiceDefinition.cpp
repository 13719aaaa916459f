/*
 * Turns a LibraryDef into a service definition document and back, and makes struct and array
 * entries from class metadata. Writer and reader go through the same sections in the same order:
 * services, event sinks, structs, enums, arrays. Both use one layout for operations, which also
 * describes the events of a sink. The reader takes missing elements and attributes as empty,
 * because pugixml answers a failed lookup with a null handle that can still be read and walked.
 */
#include "qxServiceDefinition.h"

#include <pugixml.hpp>

#include <sstream>

#include "qxArray.h"
#include "qxText.h"

namespace qx::remoting {

const char* ParamFlagName(ParamFlag f) {
    switch (f) {
        case ParamFlag::In: return "In";
        case ParamFlag::Out: return "Out";
        case ParamFlag::InOut: return "InOut";
        case ParamFlag::Result: return "Result";
    }
    // Reached only by a value outside the enumeration; In is also what the reader falls back to
    // for a flag it does not know.
    return "In";
}

// Letter case counts here. The result points into params, so it must not be kept across a change
// to that vector.
const ParamDef* OperationDef::Find(std::string_view n) const {
    for (auto& p : params)
        if (p.name == n) return &p;
    return nullptr;
}

// Two passes, so that an exact match anywhere in the list beats an earlier name differing only in
// case: with "getdata" listed before "GetData", a search for "GetData" gives the second.
const OperationDef* ServiceDef::Find(std::string_view op) const {
    for (auto& o : operations)
        if (o.name == op) return &o;
    // Callers spell some operation names in another case ("ExecuteQueryBySp").
    for (auto& o : operations)
        if (text::SameText(o.name, op)) return &o;
    return nullptr;
}

const ServiceDef* LibraryDef::FindService(std::string_view n) const {
    for (auto& s : services)
        if (s.name == n) return &s;
    return nullptr;
}

StructDef StructDefOf(const ClassInfo& ci) {
    // A class without a parent gets an empty ancestor, which the writer then leaves out.
    StructDef d{ci.name, ci.uid, ci.parent ? ci.parent->name : std::string(), ci.documentation, {}};
    for (const PropInfo* p : ci.OwnProps()) {
        std::string type = DataTypeOf(*p);
        // An entry in dataTypes under the property's name overrides the type derived from the
        // property. The loop does not stop at a match, so the last of several entries wins.
        for (auto& [n, t] : ci.dataTypes)
            if (n == p->name) type = t;
        d.elements.emplace_back(p->name, type);
    }
    return d;
}

ArrayDef ArrayDefOf(const ClassInfo& ci) { return ArrayDef{ci.name, ci.uid, ci.elementType}; }

namespace {

void Doc(pugi::xml_node n, const std::string& text) {
    // CDATA keeps characters such as < and & readable in the text. Empty documentation makes no
    // element and reads back as empty.
    if (!text.empty()) n.append_child("Documentation").append_child(pugi::node_cdata).set_value(text.c_str());
}

// Operations and parameters are written in vector order and read back in document order, so a
// "Result" placed first stays first. An empty list still gives its Operations or Parameters
// element.
void Operations(pugi::xml_node parent, const std::vector<OperationDef>& ops) {
    auto list = parent.append_child("Operations");
    for (auto& op : ops) {
        auto o = list.append_child("Operation");
        o.append_attribute("Name") = op.name.c_str();
        o.append_attribute("UID") = op.uid.c_str();
        Doc(o, op.documentation);
        auto ps = o.append_child("Parameters");
        for (auto& p : op.params) {
            auto e = ps.append_child("Parameter");
            e.append_attribute("Name") = p.name.c_str();
            e.append_attribute("DataType") = p.dataType.c_str();
            e.append_attribute("Flag") = ParamFlagName(p.flag);
        }
    }
}

std::vector<OperationDef> ReadOperations(pugi::xml_node iface) {
    std::vector<OperationDef> r;
    for (auto o : iface.child("Operations").children("Operation")) {
        OperationDef op{o.attribute("Name").as_string(), o.attribute("UID").as_string(),
                        o.child("Documentation").text().as_string(), {}};
        for (auto p : o.child("Parameters").children("Parameter")) {
            std::string flag = p.attribute("Flag").as_string();
            // The comparison is exact: "Out" gives Out, while "out" or a missing attribute ends as
            // In.
            ParamFlag f = flag == "Out" ? ParamFlag::Out
                          : flag == "InOut" ? ParamFlag::InOut
                          : flag == "Result" ? ParamFlag::Result : ParamFlag::In;
            op.params.push_back({p.attribute("Name").as_string(), p.attribute("DataType").as_string(), f});
        }
        r.push_back(std::move(op));
    }
    return r;
}

}  // namespace

std::string WriteServiceDefinition(const LibraryDef& lib) {
    pugi::xml_document doc;
    // The declaration has to be the first node. Since the tree holds one, save() does not add its
    // own.
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    auto root = doc.append_child("Library");
    root.append_attribute("Name") = lib.name.c_str();
    root.append_attribute("UID") = lib.uid.c_str();
    root.append_attribute("Version") = lib.version.c_str();
    auto services = root.append_child("Services");
    for (auto& s : lib.services) {
        auto e = services.append_child("Service");
        e.append_attribute("Name") = s.name.c_str();
        e.append_attribute("UID") = s.uid.c_str();
        // Ancestor and Abstract are left out when empty or false; the reader turns a missing one
        // back into "" or false, so nothing is lost.
        if (!s.ancestor.empty()) e.append_attribute("Ancestor") = s.ancestor.c_str();
        if (s.isAbstract) e.append_attribute("Abstract") = "1";
        auto iface = e.append_child("Interfaces").append_child("Interface");
        // Each service gets one interface under this fixed name. The reader takes the first
        // Interface element and does not look at its name.
        iface.append_attribute("Name") = "Default";
        iface.append_attribute("UID") = s.interfaceUid.c_str();
        Doc(iface, s.documentation);
        Operations(iface, s.operations);
    }
    // Sinks use the same Interfaces/Interface nesting as services, which lets Operations and
    // ReadOperations handle their events unchanged.
    auto sinks = root.append_child("EventSinks");
    for (auto& s : lib.sinks) {
        auto e = sinks.append_child("EventSink");
        e.append_attribute("Name") = s.name.c_str();
        e.append_attribute("UID") = s.uid.c_str();
        auto iface = e.append_child("Interfaces").append_child("Interface");
        iface.append_attribute("Name") = "Default";
        iface.append_attribute("UID") = s.interfaceUid.c_str();
        Operations(iface, s.events);
    }
    auto structs = root.append_child("Structs");
    for (auto& s : lib.structs) {
        auto e = structs.append_child("Struct");
        e.append_attribute("Name") = s.name.c_str();
        e.append_attribute("UID") = s.uid.c_str();
        // A constant: StructDef has no field for it and the reader passes over it.
        e.append_attribute("AutoCreateParams") = "1";
        if (!s.ancestor.empty()) e.append_attribute("Ancestor") = s.ancestor.c_str();
        Doc(e, s.documentation);
        auto els = e.append_child("Elements");
        for (auto& [n, t] : s.elements) {
            auto el = els.append_child("Element");
            el.append_attribute("Name") = n.c_str();
            el.append_attribute("DataType") = t.c_str();
        }
    }
    auto enums = root.append_child("Enums");
    for (auto& en : lib.enums) {
        auto e = enums.append_child("Enum");
        e.append_attribute("Name") = en.name.c_str();
        e.append_attribute("UID") = en.uid.c_str();
        // An empty prefix is written as an empty attribute and so stays distinct from no prefix,
        // which writes none.
        if (en.prefix) e.append_attribute("Prefix") = en.prefix->c_str();
        auto vals = e.append_child("EnumValues");
        for (auto& v : en.values) vals.append_child("EnumValue").append_attribute("Name") = v.c_str();
    }
    auto arrays = root.append_child("Arrays");
    for (auto& a : lib.arrays) {
        auto e = arrays.append_child("Array");
        e.append_attribute("Name") = a.name.c_str();
        e.append_attribute("UID") = a.uid.c_str();
        // The element type sits in a child element, not in an attribute of Array, and the reader
        // looks for it there.
        e.append_child("ElementType").append_attribute("DataType") = a.elementType.c_str();
    }
    root.append_child("Uses");
    std::ostringstream out;
    // The encoding passed here decides the bytes written; the declaration above is only text and
    // has to agree with it.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

LibraryDef ReadServiceDefinition(const std::string& xml) {
    pugi::xml_document doc;
    // Malformed or empty input fails in load_buffer; the second test refuses well-formed XML with
    // another root.
    if (!doc.load_buffer(xml.data(), xml.size()) || !doc.child("Library"))
        throw EProtocolError("Not a service definition document");
    auto root = doc.child("Library");
    LibraryDef lib;
    lib.name = root.attribute("Name").as_string();
    lib.uid = root.attribute("UID").as_string();
    // A missing Version replaces the default "3.0" of LibraryDef with an empty string.
    lib.version = root.attribute("Version").as_string();
    for (auto s : root.child("Services").children("Service")) {
        ServiceDef d;
        d.name = s.attribute("Name").as_string();
        d.uid = s.attribute("UID").as_string();
        d.ancestor = s.attribute("Ancestor").as_string();
        // Only "1" counts as abstract; "true" or a missing attribute gives false.
        d.isAbstract = std::string(s.attribute("Abstract").as_string()) == "1";
        // Without an Interface element this is a null handle, and the interface UID, documentation
        // and operations come out empty instead of failing.
        auto iface = s.child("Interfaces").child("Interface");
        d.interfaceUid = iface.attribute("UID").as_string();
        d.documentation = iface.child("Documentation").text().as_string();
        d.operations = ReadOperations(iface);
        lib.services.push_back(std::move(d));
    }
    for (auto s : root.child("EventSinks").children("EventSink")) {
        auto iface = s.child("Interfaces").child("Interface");
        lib.sinks.push_back({s.attribute("Name").as_string(), s.attribute("UID").as_string(),
                             iface.attribute("UID").as_string(), ReadOperations(iface)});
    }
    for (auto s : root.child("Structs").children("Struct")) {
        StructDef d{s.attribute("Name").as_string(), s.attribute("UID").as_string(), s.attribute("Ancestor").as_string(),
                    s.child("Documentation").text().as_string(), {}};
        for (auto e : s.child("Elements").children("Element"))
            d.elements.emplace_back(e.attribute("Name").as_string(), e.attribute("DataType").as_string());
        lib.structs.push_back(std::move(d));
    }
    for (auto s : root.child("Enums").children("Enum")) {
        EnumDef d{s.attribute("Name").as_string(), s.attribute("UID").as_string(), std::nullopt, {}};
        // Tests whether the attribute exists, not its text, so an empty Prefix gives an empty
        // string and a missing one leaves nullopt.
        if (s.attribute("Prefix")) d.prefix = s.attribute("Prefix").as_string();
        for (auto v : s.child("EnumValues").children("EnumValue")) d.values.push_back(v.attribute("Name").as_string());
        lib.enums.push_back(std::move(d));
    }
    for (auto s : root.child("Arrays").children("Array"))
        lib.arrays.push_back({s.attribute("Name").as_string(), s.attribute("UID").as_string(),
                              s.child("ElementType").attribute("DataType").as_string()});
    return lib;
}

}  // namespace qx::remoting
