// The service definition document: one XML document per service library (root
// `Library`, version "3.0") listing services with their operations and parameters,
// event sinks, structs, enums and arrays. Declared once in C++ as a LibraryDef;
// record and array entries are made from their ClassInfo so they cannot drift from
// the code. Writing and reading are pure functions.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "qxComplexType.h"

namespace qx::remoting {

enum class ParamFlag { In, Out, InOut, Result };
const char* ParamFlagName(ParamFlag f);

struct ParamDef {
    std::string name;
    std::string dataType;  // "Integer", "Int64", "String", "Binary", "Guid", a record or array name
    ParamFlag flag = ParamFlag::In;
};

struct OperationDef {
    std::string name;
    std::string uid;
    std::string documentation;
    std::vector<ParamDef> params;  // "Result" first, then in call order
    const ParamDef* Find(std::string_view name) const;
};

struct ServiceDef {
    std::string name;
    std::string uid;
    std::string ancestor;
    bool isAbstract = false;
    std::string interfaceUid;
    std::string documentation;
    std::vector<OperationDef> operations;
    const OperationDef* Find(std::string_view op) const;
};

struct EventSinkDef {
    std::string name;
    std::string uid;
    std::string interfaceUid;
    std::vector<OperationDef> events;
};

struct StructDef {
    std::string name;
    std::string uid;
    std::string ancestor;
    std::string documentation;
    std::vector<std::pair<std::string, std::string>> elements;  // name, data type
};

struct EnumDef {
    std::string name;
    std::string uid;
    std::optional<std::string> prefix;
    std::vector<std::string> values;
};

struct ArrayDef {
    std::string name;
    std::string uid;
    std::string elementType;
};

struct LibraryDef {
    std::string name;
    std::string uid;
    std::string version = "3.0";
    std::vector<ServiceDef> services;
    std::vector<EventSinkDef> sinks;
    std::vector<StructDef> structs;
    std::vector<EnumDef> enums;
    std::vector<ArrayDef> arrays;
    const ServiceDef* FindService(std::string_view name) const;
};

// Entries made from a registered record or array class (own fields only: the
// ancestor is named in "Ancestor").
StructDef StructDefOf(const ClassInfo& ci);
ArrayDef ArrayDefOf(const ClassInfo& ci);

// UTF-8 XML with declaration version 1.0, encoding utf-8.
std::string WriteServiceDefinition(const LibraryDef& lib);
// EProtocolError on a document that is not a service definition.
LibraryDef ReadServiceDefinition(const std::string& xml);

}  // namespace qx::remoting
