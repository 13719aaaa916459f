// Object storage: an object with a property table as one XML element. The element
// is named by the class name and holds one child per published read-write property,
// inherited first, in declaration order: enumerations and Booleans always, by value
// name; texts only when not empty; numbers only when not zero; read-only never.
// Reading matches names without regard to letter case and resets every property
// whose element is absent. Stateless; the caller owns nodes and objects.
#pragma once
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "qxTypeInfo.h"
#include "qxXml.h"

namespace qx::xml {

// The text written for one property of obj, or nothing when the rules leave it out.
std::optional<std::string> PropertyText(const PropInfo& prop, const TObject& obj);

// Appends obj's properties as child elements of node.
void WriteProperties(pugi::xml_node node, const TObject& obj);

// Appends an element named by obj's class name holding its properties.
pugi::xml_node AppendObject(pugi::xml_node parent, const TObject& obj);

// Reads every read-write property of obj from node's child elements. An enumeration
// or Boolean text that names no value throws EConvertError "Invalid property value";
// a number that is no decimal text throws EConvertError. Properties read before the
// failing one keep their new values.
void ReadProperties(const pugi::xml_node& node, TObject& obj);

// Strict decimal 64-bit integer; throws EConvertError "'x' is not a valid integer value".
int64_t ParseInt64(const std::string& text);

}  // namespace qx::xml
