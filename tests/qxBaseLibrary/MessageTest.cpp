/*
 * Sends message objects through XML and back and checks which class the broker picks for a type, a
 * name or a document. The tests build messages with a local TqxMessageBroker and write them with
 * ToXML; Receive then creates an object from the root's MessageType number before FromXML fills
 * it. SameProperties compares the two objects, and Golden pins the exact bytes. CreatMessageObject
 * is the other way in: it goes by the name of the object element and leaves the header unread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ObjectsTestSupport.h"
#include "qxMessageClasses.h"
#include "qxText.h"
#include "qxXml.h"

using namespace qx;
using qx::test::Golden;
using qx::test::SameProperties;

namespace {

// The normal form of a sender: braces and upper case. PartnerChanged sets the same GUID in lower
// case, so getting this text back proves that SetSender rewrites its input.
const char* const kSender = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

std::unique_ptr<TqxMessageObject> PartnerChanged(TqxMessageBroker& broker) {
    auto m = broker.CreateMessageObject(mtBaseInfoChanged);
    // A cast to a reference throws std::bad_cast when the broker made another class, so a wrong
    // registration stops the test here.
    auto& b = dynamic_cast<TqxBaseInfoMessageObject&>(*m);
    b.BaseInfoType = bitPartner;
    b.BaseInfoChangeType = bictUpdate;
    b.LogicalName = "往来单位";
    b.UpdateId = 12;
    m->SetSender("{6f9619ff-8b86-d011-b42d-00c04fc964ff}");
    m->Header().SourceIp = "127.0.0.1";
    return m;
}

// The receiving side: type from the root attribute, header and object from the document.
std::unique_ptr<TqxMessageObject> Receive(TqxMessageBroker& broker, const std::string& xml) {
    pugi::xml_document doc;
    xml::Load(doc, xml);
    // as_int gives 0 for a missing attribute, so a root without MessageType asks the broker for
    // the type numbered 0. The attribute has to be read first because FromXML fills an existing
    // object and cannot choose its class.
    auto type = static_cast<TqxMessageType>(doc.document_element().attribute("MessageType").as_int());
    auto m = broker.CreateMessageObject(type);
    m->FromXML(xml);
    return m;
}

}  // namespace

TEST(MessageXml, BaseInfoChangedMessageIsWrittenAsTheGoldenFileAndReadsBackEqual) {
    TqxMessageBroker broker;
    auto m = PartnerChanged(broker);
    std::string xml = m->ToXML();
    EXPECT_EQ(xml, Golden("BaseInfoChangedMessage.xml", xml));
    // The literal holds UTF-8 bytes, so finding it in the raw output would mean that the
    // conversion had been skipped.
    EXPECT_EQ(xml.find("往来单位"), std::string::npos) << "text must be GBK, not UTF-8";

    auto back = Receive(broker, xml);
    std::string why;
    EXPECT_TRUE(SameProperties(*m, *back, &why)) << why;
    EXPECT_EQ(back->GetSender(), kSender);
    EXPECT_EQ(back->Broker(), &broker);

    auto viaBroker = broker.CreatMessageObject(xml);
    ASSERT_TRUE(viaBroker);
    EXPECT_EQ(viaBroker->ClassName(), "TqxBaseInfoMessageObject");
    EXPECT_EQ(dynamic_cast<TqxBaseInfoMessageObject&>(*viaBroker).UpdateId, 12);
    EXPECT_EQ(viaBroker->Header().SourceIp, "") << "the broker does not load the header";
}

TEST(MessageXml, TextMessageIsWrittenAsTheGoldenFileAndReadsBackEqual) {
    TqxMessageBroker broker;
    // The text mixes Chinese, an ampersand, angle brackets and both kinds of quotes, so it comes
    // back whole only if escaping and GBK conversion undo each other.
    auto m = broker.CreateMessageByText("你好 Hello & <'world'> \"!\"");
    EXPECT_EQ(m->MessageType(), mtSimple);
    EXPECT_EQ(m->Header().Version, "3.0.0");
    std::string xml = m->ToXML();
    EXPECT_EQ(xml, Golden("TextMessage.xml", xml));
    auto back = Receive(broker, xml);
    std::string why;
    EXPECT_TRUE(SameProperties(*m, *back, &why)) << why;
    EXPECT_EQ(back->MessageText, "你好 Hello & <'world'> \"!\"");
}

TEST(MessageXml, EveryKindRoundTripsThroughItsClass) {
    TqxMessageBroker broker;
    // mtCustom stays out of this list because no class is registered for it and
    // CreateMessageObject would throw.
    for (TqxMessageType t : {mtSimple, mtBaseInfoChanged, mtBillNotify, mtPosChanged, mtSysConfigChanged}) {
        auto m = broker.CreateMessageObject(t);
        EXPECT_EQ(m->MessageType(), t);
        EXPECT_EQ(m->Header().MessageType, t);
        m->MessageText = "x";
        std::string xml = m->ToXML();
        // The root carries the type as a number, which Receive depends on, while enum properties
        // inside the document are written by name, such as bntPostBill.
        EXPECT_NE(xml.find("<MessageObjects MessageType=\"" + std::to_string(int(t)) + "\">"), std::string::npos);
        auto back = Receive(broker, xml);
        std::string why;
        EXPECT_TRUE(SameProperties(*m, *back, &why)) << EnumName(t) << " " << why;
    }
}

TEST(MessageXml, ZeroBillIdIsLeftOutAndReadsBackAsZero) {
    TqxMessageBroker broker;
    auto m = broker.CreateMessageObject(mtBillNotify);
    auto& bill = dynamic_cast<TqxBillMessageObject&>(*m);
    bill.BillCode = "XS-001";
    bill.BillNotifyType = bntPostBill;
    std::string text = text::GbkToUtf8(m->ToXML());
    EXPECT_EQ(text.find("BillId"), std::string::npos);
    EXPECT_NE(text.find("    <BillNotifyType>bntPostBill</BillNotifyType>\r\n"), std::string::npos);
    auto other = std::make_unique<TqxBillMessageObject>();
    // A stale value that has to vanish: the document has no BillId element, and absence must mean
    // 0. If reading skipped absent elements, a reused object would keep bill 99.
    other->BillId = 99;
    other->FromXML(m->ToXML());
    EXPECT_EQ(other->BillId, 0);
    EXPECT_EQ(other->BillCode, "XS-001");
}

TEST(MessageXml, ReadingIgnoresLetterCaseAndResetsAbsentElements) {
    TqxBaseInfoMessageObject m;
    m.LogicalName = "old";
    m.DeletedId = 5;
    // The object's element is called x here, so FromXML cannot depend on the class name as the
    // broker does. The header's type also disagrees with the class of m and is still taken as
    // written.
    m.FromXML(
        "<?xml version=\"1.0\"?><messageobjects><tqxmessageheader><MESSAGETYPE>mtbillnotify</MESSAGETYPE></tqxmessageheader>"
        "<x><baseinfotype>BITGOODS</baseinfotype><updateid>-3</updateid></x></messageobjects>");
    EXPECT_EQ(m.Header().MessageType, mtBillNotify);
    EXPECT_EQ(m.Header().Version, "");
    EXPECT_EQ(m.BaseInfoType, bitGoods);
    // An absent enum element falls back to bictNew, just as absent texts become empty and absent
    // numbers 0.
    EXPECT_EQ(m.BaseInfoChangeType, bictNew);
    EXPECT_EQ(m.LogicalName, "");
    EXPECT_EQ(m.DeletedId, 0);
    EXPECT_EQ(m.UpdateId, -3);
}

TEST(MessageXml, RefusedValuesFailWithTheirTexts) {
    struct Case { const char* body; const char* message; };
    const Case cases[] = {
        {"<BaseInfoType>bitNothing</BaseInfoType>", "Invalid property value"},
        {"<UpdateId>12x</UpdateId>", "'12x' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        TqxBaseInfoMessageObject m;
        std::string xml = std::string("<MessageObjects><TqxMessageHeader/><TqxBaseInfoMessageObject>") + c.body +
                          "</TqxBaseInfoMessageObject></MessageObjects>";
        try {
            m.FromXML(xml);
            // Reached when nothing was thrown; without this line an accepted bad value would pass
            // unnoticed.
            ADD_FAILURE() << c.body;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    TqxMessageObject m;
    // Unclosed elements fail while parsing, with EXmlError, before any property is converted. Bad
    // values in well-formed XML give EConvertError instead.
    EXPECT_THROW(m.FromXML("<MessageObjects><a>"), xml::EXmlError);
}

TEST(MessageBroker, UnknownTypeAndDocumentsThatAreNoMessageFailWithTheirTexts) {
    TqxMessageBroker broker;
    try {
        broker.CreateMessageObject(mtCustom);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "找不到消息对象类型：mtCustom");
    }
    // PosList is the root that TqxPosList writes, so a terminal list handed to the broker is
    // refused like any other foreign document.
    for (const char* root : {"Message", "PosList"}) {
        try {
            broker.CreatMessageObject(std::string("<") + root + "><a/><TqxMessageObject/></" + root + ">");
            ADD_FAILURE() << root;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "非法的消息对象！");
        }
    }
    EXPECT_TRUE(broker.CreatMessageObject("<messageobjects><a/><TqxMessageObject/></messageobjects>"));
    // With the right root, an unknown class or a missing object element gives null instead of an
    // exception, so callers must test the result as well as catch errors.
    EXPECT_FALSE(broker.CreatMessageObject("<MessageObjects><a/><TqxNoSuchMessage/></MessageObjects>"));
    EXPECT_FALSE(broker.CreatMessageObject("<MessageObjects><a/></MessageObjects>"));
    EXPECT_THROW(broker.CreatMessageObject("no xml"), xml::EXmlError);
    EXPECT_TRUE(broker.CreateMessageObject(mtSimple)) << "the broker stays usable";
}

TEST(MessageBroker, FindsClassesByTypeOrNameAndFirstRegistrationWins) {
    // Inherits the bill's message type under a new class name, so its registration competes for
    // mtBillNotify.
    struct TqxOtherBill : TqxBillMessageObject {
        using TqxBillMessageObject::TqxBillMessageObject;
        std::string ClassName() const override { return "TqxOtherBill"; }
    };
    TqxMessageBroker broker;
    broker.RegisterMessageClass<TqxOtherBill>();
    EXPECT_EQ(broker.FindMessageClass(mtBillNotify)->ClassName, "TqxBillMessageObject");
    EXPECT_EQ(broker.FindMessageClass("tqxbillmessageobject")->MessageType, mtBillNotify);
    // The losing registration is dropped without an error and leaves no entry under its own name
    // either.
    EXPECT_EQ(broker.FindMessageClass("TqxOtherBill"), nullptr);
    EXPECT_EQ(broker.FindMessageClass(mtCustom), nullptr);
    EXPECT_EQ(broker.CreateMessageObjectByClass("TQXPOSCHANGEDMESSAGEOBJECT")->MessageType(), mtPosChanged);
    EXPECT_EQ(broker.CreateMessageObjectByClass("nothing"), nullptr);
}

TEST(MessageObject, SenderIsABracedUpperCaseGuid) {
    TqxMessageObject m;
    m.SetSender("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    EXPECT_EQ(m.Header().SourceId, kSender);
    EXPECT_EQ(m.GetSender(), kSender);
    EXPECT_THROW(m.SetSender("{nope}"), EConvertError);
    // Writing the header field directly goes round the check in SetSender, so GetSender has to
    // validate again when it reads.
    m.Header().SourceId = "abc";
    try {
        m.GetSender();
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid GUID value");
    }
}

TEST(MessageBroker, CreatesFromXmlOnSeveralThreadsAtOnce) {
    TqxMessageBroker broker;
    std::string xml = PartnerChanged(broker)->ToXML();
    std::vector<std::thread> threads;
    // The workers count successes here and the main thread does the asserting: 4 threads times 200
    // rounds make 800. A null result or a wrong UpdateId leaves the sum short.
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto m = broker.CreatMessageObject(xml);
                if (m && dynamic_cast<TqxBaseInfoMessageObject&>(*m).UpdateId == 12) ++ok;
            }
        });
    // The threads use broker, xml and ok by reference, so they must end before the count is read
    // and these locals go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 800);
}
