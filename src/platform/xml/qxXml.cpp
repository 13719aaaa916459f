/*
 * Turns XML bytes into pugixml trees and trees back into indented text. Load finds the declared
 * encoding, converts Chinese code pages to UTF-8 and only then parses, so the trees it fills hold
 * UTF-8. In the other direction ToText builds the text through the recursive WriteElement, and
 * Save converts it to GBK bytes. ForWire changes the encoding without parsing, using the same
 * search of the declaration as Load. The remaining functions look up child elements and texts in a
 * loaded tree.
 */
#include "qxXml.h"

#include <cstring>

#include "qxText.h"

namespace qx::xml {

namespace {

// Where the XML declaration names its encoding: the name's first byte and length
// (length 0 when there is none).
struct EncodingName {
    std::size_t at = 0, length = 0;
};
// Works on raw bytes before any conversion, which is possible because the declaration is plain
// ASCII. With version="1.0" and encoding="GBK" set apart by single blanks, the opening quote is
// byte 29, so the result is at 30, length 3.
EncodingName FindEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml") return {};
    // Keeps the search inside the declaration, so that an attribute called encoding further down
    // is not taken for it.
    std::size_t end = bytes.find("?>");
    std::string_view decl = bytes.substr(0, end);
    std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    at = decl.find_first_of("\"'", at);
    if (at == std::string_view::npos) return {};
    // The closing quote must be the same character as the opening one.
    std::size_t close = decl.find(decl[at], at + 1);
    if (close == std::string_view::npos) return {};
    return {at + 1, close - at - 1};
}

// The encoding named by the XML declaration, upper case, or empty.
std::string DeclaredEncoding(std::string_view bytes) {
    EncodingName e = FindEncoding(bytes);
    return text::UpperAscii(bytes.substr(e.at, e.length));
}

// Compares in capitals, as DeclaredEncoding delivers the name. All four names lead to the same GBK
// conversion.
bool IsChineseCodePage(const std::string& enc) {
    return enc == "GB2312" || enc == "GBK" || enc == "GB18030" || enc == "CP936";
}

void Indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

bool IsText(const pugi::xml_node& n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

// Writes elements, attributes and texts; other nodes, such as comments, are dropped.
void WriteElement(std::string& out, const pugi::xml_node& e, int level) {
    Indent(out, level);
    out += '<';
    out += e.name();
    for (const pugi::xml_attribute& a : e.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        out += Escape(a.value());
        out += '"';
    }
    // This first pass picks one of three forms: a self-closing tag, text on the line of its tags,
    // or one line per child.
    bool anyChild = false, onlyText = true;
    for (const pugi::xml_node& c : e.children()) {
        if (c.type() != pugi::node_element && !IsText(c)) continue;
        anyChild = true;
        if (!IsText(c)) onlyText = false;
    }
    if (!anyChild) {
        out += "/>\r\n";
        return;
    }
    out += '>';
    if (onlyText) {
        // Pieces are joined with nothing between them, so a leaf's text gains no blanks. CDATA
        // comes out as ordinary escaped text.
        for (const pugi::xml_node& c : e.children())
            if (IsText(c)) out += Escape(c.value());
    } else {
        out += "\r\n";
        for (const pugi::xml_node& c : e.children()) {
            if (c.type() == pugi::node_element) {
                WriteElement(out, c, level + 1);
            } else if (IsText(c)) {
                // In mixed content the indent and line end become part of the text when it is read
                // back.
                Indent(out, level + 1);
                out += Escape(c.value());
                out += "\r\n";
            }
        }
        Indent(out, level);
    }
    out += "</";
    out += e.name();
    out += ">\r\n";
}

}  // namespace

void Load(pugi::xml_document& doc, std::string_view bytes) {
    doc.reset();
    // The byte order mark has to go first, because FindEncoding expects the declaration at byte 0.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::string enc = DeclaredEncoding(bytes);
    // The declaration may still name GBK after this conversion, so the parser is told explicitly
    // that it gets UTF-8.
    std::string utf8 = IsChineseCodePage(enc) ? text::GbkToUtf8(bytes) : std::string(bytes);
    pugi::xml_parse_result r =
        doc.load_buffer(utf8.data(), utf8.size(),
                        pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single,
                        pugi::encoding_utf8);
    if (!r) {
        doc.reset();
        // The offset counts bytes of the UTF-8 text, which for a converted document differs from
        // the position in the original bytes.
        throw EXmlError("XML 格式错误: " + std::string(r.description()) + "（位置 " +
                        std::to_string(r.offset) + "）");
    }
    if (!doc.document_element()) {
        doc.reset();
        throw EXmlError("XML 格式错误: 没有根元素");
    }
}

std::string ToText(const pugi::xml_node& doc) {
    // The declaration is fixed, and one held in the tree is skipped. It becomes true only once
    // Save has converted the text.
    std::string out = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
    for (const pugi::xml_node& c : doc.children())
        if (c.type() == pugi::node_element) WriteElement(out, c, 0);
    return out;
}

std::string Save(const pugi::xml_node& doc) { return text::Utf8ToGbkCharRefs(ToText(doc)); }

std::string Escape(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    // Going byte by byte is enough for UTF-8, since the bytes of a multi-byte character are all
    // 0x80 or above and match no case.
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '\'': r += "&apos;"; break;
            case '"': r += "&quot;"; break;
            case '\r': r += "&#13;"; break;
            default: r += c;
        }
    }
    return r;
}

// Answers an empty node, which tests as false, when nothing matches. An empty parent is allowed
// too; ReadProperties relies on that to reset sub-objects.
pugi::xml_node ChildNoCase(const pugi::xml_node& parent, std::string_view name) {
    for (const pugi::xml_node& c : parent.children())
        if (c.type() == pugi::node_element && text::SameText(c.name(), name)) return c;
    return {};
}

// Joins all direct text and CDATA pieces, so a text split by a comment comes back whole. Text
// inside child elements is not included.
std::string TextOf(const pugi::xml_node& node) {
    std::string r;
    for (const pugi::xml_node& c : node.children())
        if (IsText(c)) r += c.value();
    return r;
}

std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent) {
    std::vector<pugi::xml_node> r;
    for (const pugi::xml_node& c : parent.children())
        if (c.type() == pugi::node_element) r.push_back(c);
    return r;
}

std::string ForWire(std::string_view xml) {
    EncodingName e = FindEncoding(xml);
    if (e.length == 0 || !IsChineseCodePage(DeclaredEncoding(xml))) return std::string(xml);
    // Only the encoding name is replaced: the ASCII part before it is copied, and what follows is
    // converted from GBK.
    return std::string(xml.substr(0, e.at)) + "UTF-8" + text::GbkToUtf8(xml.substr(e.at + e.length));
}

}  // namespace qx::xml
