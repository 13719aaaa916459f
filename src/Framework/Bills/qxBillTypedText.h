// How a text typed into a bill's cell or header editor is read: the value it
// stores (a number, a date, an id or text) or a refusal in the user's words,
// and whether a header editor's text still names the value its field holds.
// Pure functions; the bill window, the line rules and tests share them.
#pragma once
#include <string>

#include "qxVariant.h"

namespace qx {

// What a typed cell or header text is read as.
enum class TqxTypedKind { Text, Number, Date, Id };
// A typed text as the value to store: empty is null; a number stays the text
// typed (the field takes it in its own type), a date (yyyy-mm-dd) its date, an
// id its number. A text that is none is refused with "“x”不是有效的数字！",
// "“x”不是有效的日期！" or, for an id, ANoId with the text in place of %s.
Variant ReadTypedText(TqxTypedKind AKind, const std::string& AText, const std::string& ANoId = "“%s”不是有效的编号！");
// A header editor's text names the value its field holds (the focus only passed through it).
bool HoldsHeaderValue(const Variant& AStored, const Variant& ATyped);

}  // namespace qx
