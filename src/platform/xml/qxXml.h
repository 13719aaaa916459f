// XML documents as the system exchanges them: pugixml trees whose texts are UTF-8
// in memory, written as GBK bytes under the declaration encoding "GB2312", indented
// by two spaces per level with CRLF line ends. A document is a value owned by its
// caller and used by one thread at a time; the functions keep no state.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "qxException.h"

namespace qx::xml {

// Malformed XML; the message is the parser's description with the byte offset.
class EXmlError : public Exception {
public:
    using Exception::Exception;
};

// Parses bytes into doc (replacing its content). Bytes whose declaration names a
// Chinese code page (GB2312, GBK, GB18030) are converted from GBK; all others are
// read as UTF-8. A text of blanks only, alone in its element, is kept. Throws
// EXmlError on malformed text; doc is then empty.
void Load(pugi::xml_document& doc, std::string_view bytes);

// Indented text of doc: the declaration <?xml version="1.0" encoding="GB2312"?>,
// then every element on its own line, two spaces per level, a leaf's text on the
// line of its tags, CRLF after every line; texts escaped with the five entities.
// The result is UTF-8; Save() gives the GBK bytes that go to disk or wire, with
// each character that has no GBK form as its numeric character reference.
std::string ToText(const pugi::xml_node& doc);
std::string Save(const pugi::xml_node& doc);

// A document as it travels in a String value on the wire: bytes declared GB2312,
// GBK or GB18030 become UTF-8 text whose declaration names "UTF-8"; any other text
// comes back as it is. Load reads either form.
std::string ForWire(std::string_view xml);

// Escapes & < > ' " (and CR as &#13;, so it survives reading back).
std::string Escape(std::string_view text);

// First child element whose name equals name without regard to letter case.
pugi::xml_node ChildNoCase(const pugi::xml_node& parent, std::string_view name);
// The element's text (its first text or CDATA child); empty when none.
std::string TextOf(const pugi::xml_node& node);
// Child element nodes only, in document order (comments etc. skipped).
std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent);

}  // namespace qx::xml
