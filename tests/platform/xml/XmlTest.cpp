/*
 * Converts sample objects to XML and back in memory, and checks the lower-level loading and
 * writing of documents. The property table of the sample class supplies the element names, and the
 * expected output lists elements in table order. Object tests write through AppendObject and read
 * through ReadProperties; ToText gives text comparable with the literals here, while Save gives
 * GBK bytes for Load. Failed conversions are expected as exceptions, and a failed read can leave
 * an object partly filled.
 */
#include <gtest/gtest.h>

#include "qxObjectStorage.h"
#include "qxText.h"
#include "qxXml.h"

namespace qx {
enum class TColour { clRed, clGreen, clBlue };
// The numbers equal the enumerators' implicit values, and the names are the exact spellings
// expected in the XML text.
QX_ENUM_INFO(TColour, {0, "clRed"}, {1, "clGreen"}, {2, "clBlue"})

class TSample : public TObject {
public:
    TColour Colour = TColour::clRed;
    bool Active = false;
    std::string Name;
    int64_t Id = 0;
    int32_t Count = 0;
    // Non-empty on purpose: its absence from the output then shows that read-only properties are
    // skipped, not that an empty text was omitted.
    std::string Hidden = "ro";

    static const PropTable& Table() {
        // Built once, on the first call, and then shared by reference. Moving a Field line would
        // change the element order that the write test compares literally.
        static const PropTable t = PropBuilder<TSample>()
                                       .Field("Colour", &TSample::Colour)
                                       .Field("Active", &TSample::Active)
                                       .Field("Name", &TSample::Name)
                                       .Field("Id", &TSample::Id)
                                       .Field("Count", &TSample::Count)
                                       .ReadOnly<std::string>("Hidden", [](const TSample& s) { return s.Hidden; })
                                       .Build();
        return t;
    }
    std::string ClassName() const override { return "TSample"; }
    const PropTable& Properties() const override { return Table(); }
};
}  // namespace qx

using namespace qx;

static std::string WriteSample(const TSample& s) {
    pugi::xml_document doc;
    xml::AppendObject(doc, s);
    return xml::ToText(doc);
}

TEST(XmlStorage, WritesEnumsAndBooleansAlwaysAndOmitsEmptyTextsZeroNumbersAndReadOnly) {
    TSample s;
    // clRed has ordinal 0 and Active is false, yet both are written. The omission of empty values
    // applies to Name, Id and Count here.
    EXPECT_EQ(WriteSample(s),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
              "<TSample>\r\n"
              "  <Colour>clRed</Colour>\r\n"
              "  <Active>False</Active>\r\n"
              "</TSample>\r\n");
    s.Colour = TColour::clBlue;
    s.Active = true;
    // Quotes are legal unescaped in element text, but the expected output escapes them too, so all
    // four kinds of special character used here become entities.
    s.Name = "甲 & <乙> 'x' \"y\"";
    s.Id = -42;
    s.Count = 3;
    EXPECT_EQ(WriteSample(s),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
              "<TSample>\r\n"
              "  <Colour>clBlue</Colour>\r\n"
              "  <Active>True</Active>\r\n"
              "  <Name>甲 &amp; &lt;乙&gt; &apos;x&apos; &quot;y&quot;</Name>\r\n"
              "  <Id>-42</Id>\r\n"
              "  <Count>3</Count>\r\n"
              "</TSample>\r\n");
}

TEST(XmlStorage, SaveGivesGbkBytesAndLoadReadsThemBack) {
    TSample s;
    // XML parsers normally fold \r\n into \n, so the final comparison holds only if the carriage
    // return survives both Save and Load.
    s.Name = "张三\r\n第二行";
    pugi::xml_document doc;
    xml::AppendObject(doc, s);
    std::string bytes = xml::Save(doc);
    // The two searches together prove the encoding: the GBK form of the name is present and its
    // UTF-8 form is not.
    EXPECT_NE(bytes.find(text::Utf8ToGbk("张三")), std::string::npos);
    EXPECT_EQ(bytes.find("张三"), std::string::npos);

    pugi::xml_document back;
    xml::Load(back, bytes);
    TSample r;
    r.Name = "old";
    xml::ReadProperties(back.document_element(), r);
    EXPECT_EQ(r.Name, "张三\r\n第二行");
}

TEST(XmlStorage, ReadingIgnoresLetterCaseAndResetsAbsentProperties) {
    pugi::xml_document doc;
    // The root is called x, so reading properties does not depend on the class name. The enum
    // value differs in case as well as the element names.
    xml::Load(doc, "<?xml version=\"1.0\"?><x><COLOUR>CLgreen</COLOUR><name>n</name><ID>7</ID></x>");
    TSample r;
    // Active and Count get non-default values first, because their elements are missing and the
    // read must set them back to false and 0. Hidden, being read-only, keeps its text.
    r.Active = true;
    r.Count = 9;
    xml::ReadProperties(doc.document_element(), r);
    EXPECT_EQ(r.Colour, TColour::clGreen);
    EXPECT_EQ(r.Name, "n");
    EXPECT_EQ(r.Id, 7);
    EXPECT_FALSE(r.Active);
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(r.Hidden, "ro");
}

TEST(XmlStorage, BadValuesFailWithTheirMessagesAndKeepEarlierValues) {
    struct Case { const char* xml; const char* message; };
    // Numbers must parse as a whole, so 12a is refused instead of being read as 12. The
    // twenty-digit value exceeds the int64_t maximum of 9223372036854775807 and fails with the
    // same message.
    const Case cases[] = {
        {"<x><Colour>clPink</Colour></x>", "Invalid property value"},
        {"<x><Active>yes</Active></x>", "Invalid property value"},
        {"<x><Colour>clBlue</Colour><Id>12a</Id></x>", "'12a' is not a valid integer value"},
        {"<x><Colour>clBlue</Colour><Id>99999999999999999999</Id></x>", "'99999999999999999999' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        xml::Load(doc, c.xml);
        TSample r;
        try {
            xml::ReadProperties(doc.document_element(), r);
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << c.xml;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.xml;
        }
    }
    pugi::xml_document doc;
    // Colour precedes Id both in the table and in the text, so it is already assigned when Id
    // fails. There is no rollback: a caller that catches the error holds a partly updated object.
    xml::Load(doc, "<x><Colour>clBlue</Colour><Id>x</Id></x>");
    TSample r;
    EXPECT_THROW(xml::ReadProperties(doc.document_element(), r), EConvertError);
    EXPECT_EQ(r.Colour, TColour::clBlue);
}

TEST(XmlDocument, MalformedTextFailsAndLeavesTheDocumentEmpty) {
    // The last input is a well-formed declaration with no root element, which counts as malformed
    // just like the empty text.
    for (const char* bad : {"", "<a><b></a>", "not xml", "<?xml version=\"1.0\" encoding=\"GB2312\"?>"}) {
        pugi::xml_document doc;
        EXPECT_THROW(xml::Load(doc, bad), xml::EXmlError) << bad;
        EXPECT_FALSE(doc.document_element());
    }
}

TEST(XmlDocument, ReadsUtf8WhenTheDeclarationSaysSo) {
    pugi::xml_document doc;
    xml::Load(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>张三</a>");
    EXPECT_EQ(xml::TextOf(doc.document_element()), "张三");
    // Loading into the same document replaces its earlier content. Single quotes and a lower-case
    // encoding name are accepted, and the text comes back as UTF-8 whichever encoding was
    // declared.
    xml::Load(doc, "<?xml version='1.0' encoding='gbk'?><a>" + text::Utf8ToGbk("张三") + "</a>");
    EXPECT_EQ(xml::TextOf(doc.document_element()), "张三");
}

TEST(XmlDocument, WritesEmptyElementsAndAttributes) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Root");
    root.append_attribute("A").set_value("1 & 2");
    root.append_child("Empty");
    EXPECT_EQ(xml::ToText(doc),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
              "<Root A=\"1 &amp; 2\">\r\n"
              "  <Empty/>\r\n"
              "</Root>\r\n");
}

TEST(XmlDocument, EveryTextReadsBackExactlyFromTheGbkBytes) {
    // Hangul and the emoji have no GBK code, so they must be carried in another form. Blank-only
    // text must not be dropped as formatting, and the literal &#65; must return as those five
    // characters, not as A.
    const char* texts[] = {"张三", "한국어 이름", "收银员😀", "Ⅷ € ₩", "   ", " 前后有空格 ", "&#65; 不是引用"};
    for (const char* t : texts) {
        pugi::xml_document doc;
        doc.append_child("User").append_child("Name").text().set(t);
        std::string bytes = xml::Save(doc);
        // The declaration takes 39 characters and has its own question marks, so the search starts
        // behind it. GBK trail bytes begin at 0x40, so a match cannot be half of a Chinese
        // character.
        EXPECT_EQ(bytes.find('?', 40), std::string::npos) << t;  // nothing lost to the default character
        pugi::xml_document back;
        xml::Load(back, bytes);
        EXPECT_EQ(xml::TextOf(back.document_element().child("Name")), t) << bytes;
    }
}
