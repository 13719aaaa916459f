// The base-information service on the real qxServer with a copy of the demo
// account set: partners with balances and notices, goods reads and imports,
// editing records and passwords, refused names and conditions, the account tree,
// renumbering, and the inherited data-access operations of the list windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "qxBaseInfoService_Schema.h"
#include "qxClient.h"
#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLibrary_Intf.h"
#include "qxMessageClasses.h"
#include "qxParams.h"
#include "qxRemotingErrors.h"
#include "qxServerTestRoot.h"
#include "qxTypes.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";
constexpr int64_t kBilledPartner = 10406;

fb::ConnectionParams Params(const fs::path& db) {
    fb::ConnectionParams p;
    p.database = db.string();
    return p;
}

void Exec(const fs::path& db, const std::vector<std::string>& sqls) {
    fb::Attachment att;
    att.Attach(Params(db));
    for (const auto& sql : sqls) att.ExecuteImmediate(sql);
}

Variant Scalar(const fs::path& db, const std::string& sql) {
    fb::Attachment att;
    att.Attach(Params(db));
    fb::Transaction tr(att);
    fb::Statement st(tr, sql);
    st.Execute();
    Variant v = st.Fetch() ? st.Get(0) : Variant::Null();
    st.Close();
    return v;
}

// A demo copy with the business not yet opened, a saved bill naming a partner, a
// goods family with a 12-unit row over 30 base units, a cycle in the chart of
// accounts and partner positions out of order.
struct Prepared {
    test::ServerRoot root;
    fs::path db = root.server / "Data/Demo.QDB";
    Prepared() {
        Exec(db, {
            "UPDATE SYSCONFIG SET CURVALUE = '0' WHERE NAME_ = 'BusinessOpened'",
            "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, PARTNER_ID, SRCSHOP_ID, POSID) "
            "VALUES (20901, 'XS-T-0001', '2026-01-05', 109, 0, 10406, 2, 10601)",
            "INSERT INTO POS (ID_, NAME_, CODE_, SHOP_ID) VALUES (20601, '二号收银台', '02', 2)",
            "INSERT INTO PUSHMONEYPLAN (ID_, NAME_, BEGINDATE, ENDDATE, TYPE, SHOPID) "
            "VALUES (20701, '上半年', '2026-01-01', '2026-06-30', 2, 2)",
            "INSERT INTO PUSHMONEYPLAN (ID_, NAME_, BEGINDATE, ENDDATE, TYPE, SHOPID) "
            "VALUES (20702, '下半年', '2026-03-01', '2026-12-31', 2, 2)",
            "INSERT INTO VIPSCOREHISTORY (ID_, CD_, CARDID, DELTASCORE) VALUES (20711, '2026-01-10 10:00:00', 10711, 10)",
            "INSERT INTO VIPSCOREHISTORY (ID_, CD_, CARDID, DELTASCORE) VALUES (20712, '2026-03-10 00:00:00', 10711, 5)",
            "UPDATE VIPCARD SET BIRTHPROMPT = 0",
            "UPDATE VIPCARD SET BIRTHPROMPT = 1, BIRTHDAY = DATEADD(-30 YEAR TO CURRENT_DATE) WHERE ID_ = 10712",
            "INSERT INTO GOODS (ID_, NAME_, CODE_, UNIT, BASEGOODSID, RATE, GOODSCLASS_ID) "
            "VALUES (20001, '测试酱油', 'T01', '瓶', 20001, 1, 10202)",
            "INSERT INTO GOODS (ID_, NAME_, CODE_, UNIT, BASEGOODSID, RATE, GOODSCLASS_ID) "
            "VALUES (20002, '测试酱油', 'T01-12', '箱', 20001, 12, 10202)",
            "INSERT INTO STOCK (ID_, GOODSID, STOREHOUSE_ID, QTY, COSTPRICE, COSTSUM) VALUES (20003, 20001, 1, 30, 2, 60)",
            "INSERT INTO ACCOUNT (ID_, NAME_, CODE_, SHOP_ID, PARENT_ID) VALUES (20801, '循环甲', '9901', 2, 20802)",
            "INSERT INTO ACCOUNT (ID_, NAME_, CODE_, SHOP_ID, PARENT_ID) VALUES (20802, '循环乙', '9902', 2, 20801)",
            "UPDATE PARTNER SET POSINDEX = 200 - POSINDEX",
        });
    }
};

struct Running : Prepared {
    test::ServerProcess server{root};
    Running() {
        if (!server.WaitListening()) ADD_FAILURE() << "qxServer did not start:\n" << root.Log();
    }
};

struct Client {
    std::shared_ptr<remoting::ClientChannel> ch;
    std::shared_ptr<services::ILoginService> login;
    std::shared_ptr<services::IqxBaseInfoService> base;
    std::shared_ptr<services::TDataAbstractService_Proxy> data;
    std::mutex m;
    std::vector<std::string> messages;

    explicit Client(uint16_t port) {
        remoting::ClientOptions o;
        o.port = port;
        ch = std::make_shared<remoting::ClientChannel>(o);
        login = services::CoLoginService::Create(ch);
        base = services::CoqxBaseInfoService::Create(ch);
        data = std::make_shared<services::TDataAbstractService_Proxy>(ch, "qxBaseInfoService");
        ch->Events().RegisterHandler("SendMessageSink", [this](const remoting::Message& ev) {
            std::lock_guard l(m);
            messages.push_back(remoting::ReadParam<std::string>(ev, "AMessageXMLString"));
        });
    }
    std::string Login(const std::string& user, const std::string& password) {
        std::string error;
        return login->ClientLogin(user, password, kDemo, error) ? std::string("OK") : error;
    }
    // Waits (pumping events) until a base-information notice of that name and deleted id arrived.
    bool Receives(const std::string& logicalName, int64_t deletedId, std::chrono::milliseconds wait = 10s) {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            ch->Events().Pump();
            {
                std::lock_guard l(m);
                for (const auto& s : messages) {
                    TqxBaseInfoMessageObject notice;
                    try {
                        notice.FromXML(s);
                    } catch (const std::exception&) {
                        continue;
                    }
                    if (notice.LogicalName == logicalName && notice.DeletedId == deletedId) return true;
                }
            }
            if (std::chrono::steady_clock::now() >= until) return false;
            ch->Events().WaitForEvent(100ms);
        }
    }
};

template <class F> std::string ErrorOf(F&& call) {
    try {
        call();
    } catch (const remoting::EServerException& e) {
        return e.ServerMessage();
    } catch (const std::exception& e) {
        return std::string("not a server error: ") + e.what();
    }
    return "<no error>";
}

std::unique_ptr<data::DataTable> TableOf(const remoting::Binary& b, const std::string& name) {
    return data::DataStreamReader(b.data).ReadTable(name);
}

// An empty table shaped as the service's dataset, ready for new rows.
std::unique_ptr<data::DataTable> NewTable(const std::string& name) {
    auto t = std::make_unique<data::DataTable>(name);
    t->SetFields(BaseInfoServiceSchema().Dataset(name).fields);
    t->Open();
    return t;
}

void AddRow(data::DataTable& t, const std::vector<std::pair<std::string, Variant>>& values) {
    t.Append();
    for (const auto& [f, v] : values) t.SetValue(f, v);
    t.Post();
}

remoting::Binary Deltas(const std::vector<data::DataTable*>& tables) {
    data::DataStreamWriter w;
    for (auto* t : tables) w.WriteDelta(t->GetDelta());
    return remoting::Binary(w.Finish());
}

std::unique_ptr<services::StringArray> Names(std::initializer_list<std::string> names) {
    auto a = std::make_unique<services::StringArray>();
    for (const auto& n : names) a->Add(n);
    return a;
}

Currency AccountValue(Client& c, const std::string& code, const char* field) {
    auto t = TableOf(*c.base->GetChildAccountsByParentCodeList("'" + code + "'", 0, 2, false), "ACCOUNT");
    EXPECT_TRUE(t->Locate("CODE_", Variant(code)));
    return t->Value(field).AsCurrency();
}

std::vector<double> PositionsOf(Client& c, const std::string& name) {
    auto t = TableOf(*c.data->GetData(Names({name}).get(), nullptr), name);
    std::vector<double> p;
    for (int i = 0; i < t->RecordCount(); ++i) p.push_back(t->RowValues(i)[t->FieldIndex("POSINDEX")].AsDoubleDef(-1));
    std::sort(p.begin(), p.end());
    return p;
}

}  // namespace

TEST(BaseInfoService, PartnerSaveFeedsTheReceivableAccountNoticesOthersAndABilledPartnerStays) {
    Running env;
    Client admin(env.server.Port()), clerk(env.server.Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    ASSERT_EQ(clerk.Login("10001", "123"), "OK");
    const Currency before = AccountValue(admin, "1131", "INIDEBIT");

    auto bl = NewTable("BL"), cl = NewTable("CL"), partner = NewTable("PARTNER"), fin = NewTable("PARTNERFINACIAL");
    AddRow(*bl, {{"ID_", Variant(int64_t{800011})}, {"NAME_", Variant("营业执照")}, {"CODE_", Variant("BL-1")}});
    AddRow(*cl, {{"ID_", Variant(int64_t{800012})}, {"NAME_", Variant("许可证")}, {"CODE_", Variant("CL-1")}});
    AddRow(*partner, {{"ID_", Variant(int64_t{800001})}, {"NAME_", Variant("测试客户")}, {"CODE_", Variant("T001")},
                      {"BLID", Variant(int64_t{800011})}, {"CLID", Variant(int64_t{800012})}});
    AddRow(*fin, {{"ID_", Variant(int64_t{800002})}, {"SHOP_ID", Variant(int64_t{2})},
                  {"PARTNER_ID", Variant(int64_t{800001})}, {"INIRECIEVE", Variant(Currency::FromInt(500))},
                  {"INIPAY", Variant(Currency::FromInt(0))}});
    // The stream holds them in another order than the save applies them.
    auto stream = Deltas({partner.get(), fin.get(), cl.get(), bl.get()});
    admin.base->SavePartner(&stream);

    EXPECT_EQ(AccountValue(admin, "1131", "INIDEBIT").raw, (before + Currency::FromInt(500)).raw);
    EXPECT_TRUE(clerk.Receives("Partner", -1)) << "the other session got no notice";
    auto info = admin.base->GetPartnerInfoById(800001, nullptr);
    EXPECT_EQ(TableOf(*info, "BL")->RecordCount(), 1);
    EXPECT_EQ(TableOf(*info, "CL")->RecordCount(), 1);

    std::string message = "before";
    EXPECT_FALSE(admin.base->CanDeletePartner(800001, message));
    EXPECT_EQ(message, "当前往来单位的期初应收款大于0,不能删除此往来单位！");
    EXPECT_TRUE(admin.base->CanDeletePartner(kBilledPartner, message));
    EXPECT_EQ(message, "");
    // The delete itself asks the same, for a caller that never asked.
    EXPECT_EQ(ErrorOf([&] { admin.base->DeletePartner(800001); }), "当前往来单位的期初应收款大于0,不能删除此往来单位！");
    EXPECT_EQ(TableOf(*admin.base->GetPartnerInfoById(800001, nullptr), "PartnerFinacial")->RecordCount(), 1);

    const std::string refused = ErrorOf([&] { admin.base->DeletePartner(kBilledPartner); });
    EXPECT_EQ(refused.rfind("删除往来单位信息发生错误!", 0), 0u) << refused;
    EXPECT_NE(refused.find("已经在业务单据中使用"), std::string::npos) << refused;
    auto kept = admin.base->GetPartnerInfoById(kBilledPartner, nullptr);
    EXPECT_EQ(TableOf(*kept, "Partner")->RecordCount(), 1);
    EXPECT_EQ(TableOf(*kept, "PartnerFinacial")->RecordCount(), 1) << "the financial row went with the failed delete";

    // An unbilled partner without balances goes with its financial rows.
    admin.base->DeletePartner(10403);
    EXPECT_TRUE(clerk.Receives("Partner", 10403));
    auto gone = admin.base->GetPartnerInfoById(10403, nullptr);
    EXPECT_EQ(TableOf(*gone, "Partner")->RecordCount(), 0);
    EXPECT_EQ(TableOf(*gone, "PartnerFinacial")->RecordCount(), 0);

    ASSERT_EQ(env.server.Stop(), 0) << env.root.Log();
    for (const auto& [code, column, sum] : {std::tuple{"1131", "INIDEBIT", "INIRECIEVE"}, {"2121", "INICREDIT", "INIPAY"}}) {
        const Currency account = Scalar(env.db, std::string("SELECT ") + column +
                                                    " FROM ACCOUNT WHERE CODE_ = '" + code + "' AND SHOP_ID = 2")
                                     .AsCurrency();
        const Currency partners =
            Scalar(env.db, std::string("SELECT COALESCE(SUM(") + sum + "), 0) FROM PARTNERFINACIAL WHERE SHOP_ID = 2")
                .AsCurrency();
        EXPECT_EQ(account.raw, partners.raw) << code;
    }
    EXPECT_EQ(Scalar(env.db, "SELECT COUNT(*) FROM PARTNER WHERE ID_ = 10406").AsInt64(), 1);
}

// A customer's preset sale price kind and discount kind, saved with the partner:
// one that does not exist is refused and nothing changes; a kind set makes the
// goods of his bills come at that kind's price, none leaves them without one.
TEST(BaseInfoService, APartnersPresetPriceKindIsSavedCheckedAndTakenByHisGoods) {
    Running env;
    Client admin(env.server.Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    constexpr int64_t kHualian = 10406;  // 华联商贸, no preset
    auto presetPrice = [&] {
        auto list = admin.base->GetGoodsInfoList("~10301~", kHualian, 1, Now(), Now(), 2, -1, false, false, true, false,
                                                 false, false, 1.0);
        return list->Count() == 1 ? list->GetItems(0)->PrePrice : Variant();
    };
    EXPECT_TRUE(presetPrice().IsEmptyOrNull() || presetPrice().AsDouble() == 0);
    auto save = [&](const char* field, int64_t kind) {
        auto fin = TableOf(*admin.base->GetPartnerInfoById(kHualian, nullptr), "PartnerFinacial");
        EXPECT_EQ(fin->RecordCount(), 1);
        fin->First();
        fin->Edit();
        fin->SetValue(field, Variant(kind));
        fin->Post();
        auto stream = Deltas({fin.get()});
        return ErrorOf([&] { admin.base->SavePartner(&stream); });
    };
    EXPECT_NE(save("SALEPRICEID", 99).find("预设售价不存在，请重新选择！"), std::string::npos);
    EXPECT_NE(save("SALEDISCID", 99).find("预设折扣不存在，请重新选择！"), std::string::npos);
    EXPECT_EQ(save("SALEPRICEID", 1), "<no error>");
    EXPECT_NEAR(presetPrice().AsDouble(), 2.50, 1e-9) << "售价一 of 可口可乐";
    EXPECT_EQ(save("SALEPRICEID", 0), "<no error>");
    EXPECT_TRUE(presetPrice().IsEmptyOrNull() || presetPrice().AsDouble() == 0);
}

// A partner's balances are the server's: a delta that sets one, moves the row
// to another partner or shop, adds a second row or deletes one with amounts is
// refused in the system's words and nothing changes, through the partner save
// and the save of any table alike; the card's own columns save as before, and
// the initial amounts move the balances only until the business is opened.
TEST(BaseInfoService, APartnersBalancesAreTheServersAndTheCardSavesItsOwnColumns) {
    Running env;
    Client admin(env.server.Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    constexpr int64_t kMingzhu = 10404;  // 明珠超市: an initial receivable of 3000
    const std::vector<const char*> kFigures = {"INIRECIEVE", "INIPAY", "INIREMAIN", "RECIEVE", "PAY", "REMAIN"};
    auto row = [&](int64_t partner) {
        auto fin = TableOf(*admin.base->GetPartnerInfoById(partner, nullptr), "PartnerFinacial");
        EXPECT_EQ(fin->RecordCount(), 1) << partner;
        fin->First();
        return fin;
    };
    auto figures = [&](int64_t partner) {
        auto fin = row(partner);
        std::vector<double> r;
        for (const char* f : kFigures) r.push_back(fin->Value(f).AsDoubleDef(0));
        return r;
    };
    // The shop's row of the partner, loaded and changed as a card (or a crafted client) would.
    auto save = [&](int64_t partner, const std::vector<std::pair<const char*, Variant>>& values, bool anyTable = false) {
        auto fin = row(partner);
        fin->Edit();
        for (const auto& [f, v] : values) fin->SetValue(f, v);
        fin->Post();
        auto d = Deltas({fin.get()});
        return ErrorOf([&] {
            if (anyTable) admin.base->SaveBaseInfo("PartnerFinacial", &d);
            else admin.base->SavePartner(&d);
        });
    };
    const std::vector<double> mingzhu = figures(kMingzhu);
    ASSERT_EQ(mingzhu[0], 3000);

    const std::string kKept = "往来单位的应收应付款由单据记账产生，不能直接修改！";
    const std::string kMoved = "往来单位的应收应付记录不能转到其他单位或门店！";
    struct Crafted {
        const char* what;
        std::vector<std::pair<const char*, Variant>> values;
        bool anyTable;
        std::string refusal;
    } crafted[] = {
        {"the receivable cleared", {{"RECIEVE", Variant(Currency())}}, false, kKept},
        {"a payable made up", {{"PAY", Variant(Currency::FromInt(99999))}}, false, kKept},
        {"the balance", {{"REMAIN", Variant(Currency::FromInt(-1))}}, false, kKept},
        {"the initial balance", {{"INIREMAIN", Variant(Currency())}}, false, kKept},
        {"the receivable with a limit", {{"MAXRECIEVE", Variant(Currency::FromInt(1))}, {"RECIEVE", Variant(Currency())}},
         false, kKept},
        {"the row to another partner", {{"PARTNER_ID", Variant(int64_t{10405})}}, false, kMoved},
        {"the row to another shop", {{"SHOP_ID", Variant(int64_t{3})}}, false, kMoved},
        {"the receivable through the save of any table", {{"RECIEVE", Variant(Currency())}}, true, kKept},
    };
    for (const auto& c : crafted) {
        const std::string e = save(kMingzhu, c.values, c.anyTable);
        EXPECT_NE(e.find(c.refusal), std::string::npos) << c.what << ": " << e;
        if (!c.anyTable) {
            EXPECT_EQ(e.rfind("保存往来单位信息发生错误!", 0), 0u) << c.what << ": " << e;
        }
    }
    EXPECT_EQ(figures(kMingzhu), mingzhu) << "a refused delta changed the balances";
    EXPECT_EQ(row(10405)->RecordCount(), 1) << "the row went to another partner";

    // A new partner's row that brings a balance, a second row for a partner and the
    // deletion of a row with amounts are refused; the new partner is not saved either.
    auto partner = NewTable("PARTNER"), fin = NewTable("PARTNERFINACIAL");
    AddRow(*partner, {{"ID_", Variant(int64_t{800501})}, {"NAME_", Variant("新客户")}, {"CODE_", Variant("T501")}});
    AddRow(*fin, {{"ID_", Variant(int64_t{800502})}, {"SHOP_ID", Variant(int64_t{2})},
                  {"PARTNER_ID", Variant(int64_t{800501})}, {"RECIEVE", Variant(Currency::FromInt(1000000))}});
    auto stream = Deltas({partner.get(), fin.get()});
    EXPECT_NE(ErrorOf([&] { admin.base->SavePartner(&stream); }).find(kKept), std::string::npos);
    EXPECT_EQ(TableOf(*admin.base->GetPartnerInfoById(800501, nullptr), "Partner")->RecordCount(), 0);
    auto second = NewTable("PARTNERFINACIAL");
    AddRow(*second, {{"ID_", Variant(int64_t{800503})}, {"SHOP_ID", Variant(int64_t{2})},
                     {"PARTNER_ID", Variant(kMingzhu)}});
    stream = Deltas({second.get()});
    EXPECT_NE(ErrorOf([&] { admin.base->SavePartner(&stream); }).find("该往来单位在此门店已有应收应付记录，请刷新后再保存！"),
              std::string::npos);
    auto gone = row(kMingzhu);
    gone->Delete();
    stream = Deltas({gone.get()});
    EXPECT_NE(ErrorOf([&] { admin.base->SavePartner(&stream); }).find("往来单位已有应收应付款，不能删除它的应收应付记录！"),
              std::string::npos);
    EXPECT_EQ(figures(kMingzhu), mingzhu);

    // The card's own columns save, with the balances as it loaded them, and leave those alone.
    EXPECT_EQ(save(kMingzhu, {{"MAXRECIEVE", Variant(Currency::FromInt(8000))}, {"RECIEVELIMITDAYS", Variant(int32_t{45})},
                              {"SALEDISCID", Variant(int64_t{0})}}),
              "<no error>");
    auto saved = row(kMingzhu);
    EXPECT_EQ(saved->Value("MAXRECIEVE").AsCurrency().raw, Currency::FromInt(8000).raw);
    EXPECT_EQ(saved->Value("RECIEVELIMITDAYS").AsInt64Def(0), 45);
    EXPECT_EQ(figures(kMingzhu), mingzhu);

    // Until the business is opened the initial receivable moves the balances; a new
    // partner's balances start from his initial amounts, zero without them.
    EXPECT_EQ(save(kMingzhu, {{"INIRECIEVE", Variant(Currency::FromInt(3100))}}), "<no error>");
    std::vector<double> raised = mingzhu;
    for (size_t i : {0u, 2u, 3u, 5u}) raised[i] += 100;
    EXPECT_EQ(figures(kMingzhu), raised);
    fin = NewTable("PARTNERFINACIAL");
    AddRow(*fin, {{"ID_", Variant(int64_t{800502})}, {"SHOP_ID", Variant(int64_t{2})},
                  {"PARTNER_ID", Variant(int64_t{800501})}, {"INIPAY", Variant(Currency::FromInt(40))}});
    stream = Deltas({partner.get(), fin.get()});
    EXPECT_EQ(ErrorOf([&] { admin.base->SavePartner(&stream); }), "<no error>");
    EXPECT_EQ(figures(800501), (std::vector<double>{0, 40, -40, 0, 40, -40}));

    // Once opened, the initial amounts no longer move what was posted.
    auto sys = services::CoqxSystemService::Create(admin.ch);
    sys->SaveDBConfig(2, "<DBConfig><BusinessOpened>1</BusinessOpened></DBConfig>");
    EXPECT_EQ(save(kMingzhu, {{"INIRECIEVE", Variant(Currency::FromInt(3000))}}), "<no error>");
    std::vector<double> opened = raised;
    for (size_t i : {0u, 2u}) opened[i] -= 100;
    EXPECT_EQ(figures(kMingzhu), opened);
}

TEST(BaseInfoService, GoodsInformationStockImportAndClasses) {
    Running env;
    Client c(env.server.Port());
    ASSERT_EQ(c.Login("10001", "123"), "OK");

    auto list = c.base->GetGoodsInfoList("~10301~;~10302~", 0, 1, Now(), Now(), 2, -1, true, true, true, true, true,
                                         false, 1.0);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItems(0)->id, 10301);
    EXPECT_EQ(list->GetItems(0)->UnitRate, 1.0);
    EXPECT_EQ(list->GetItems(1)->UnitRate, 24.0);
    EXPECT_EQ(list->GetItems(1)->unitname, "箱");
    EXPECT_TRUE(list->GetItems(1)->PromotionPrice.IsNull());
    EXPECT_TRUE(list->GetItems(1)->TrackedPrice.IsNull());
    EXPECT_EQ(c.base->GetGoodsInfoList("", 0, 1, Now(), Now(), 2, -1, false, false, false, false, false, false, 1.0)->Count(), 0);
    EXPECT_NE(ErrorOf([&] { c.base->GetGoodsInfoList("~1~;x) or (1=1", 0, 1, Now(), Now(), 2, 0, 0, 0, 0, 0, 0, 0, 1); }),
              "<no error>");

    auto stock = c.base->GetGoodsStockInfo(20002, 1, Now(), 0, 1.0);
    ASSERT_TRUE(stock);
    EXPECT_EQ(stock->Qty, 2.5);
    EXPECT_EQ(stock->CostPrice.raw, Currency::FromInt(24).raw);
    EXPECT_FALSE(c.base->GetGoodsStockInfo(20002, 0, Now(), 0, 1.0));
    EXPECT_EQ(ErrorOf([&] { c.base->GetGoodsBaseInfo(999999); }), "没有找到对应的商品！");
    EXPECT_EQ(c.base->GetGoodsBaseInfo(20002)->BaseGoodsId, 20001);
    EXPECT_EQ(TableOf(*c.base->GetBaseGoodsById(20002), "GOODS")->RecordCount(), 0);

    const std::string head = "<?xml version=\"1.0\" encoding=\"GB2312\"?><ImportGoods><MatchType MatchType=\"0\"/>"
                             "<GoodsClassId GoodsClassId=\"10202\"/><GoodsList>";
    const std::string tail = "</GoodsList></ImportGoods>";
    const std::string one = "<GoodsInfo><NAME>导入甲</NAME><CODE>I001</CODE><UNITNAME>个</UNITNAME></GoodsInfo>";
    const std::string two = "<GoodsInfo><NAME>导入乙</NAME><CODE>I002</CODE></GoodsInfo>";
    const std::string bad = "<GoodsInfo><NAME>导入丙</NAME><CODE>" + std::string(80, 'X') + "</CODE></GoodsInfo>";
    EXPECT_EQ(ErrorOf([&] { c.base->BatchCreateGoodsInfo(head + one + two + bad + tail); }), "按插入商品<导入丙>时发生错误！");
    EXPECT_EQ(TableOf(*c.base->GetQueryAnyGoodsData("导入", false), "GOODS")->RecordCount(), 0);
    EXPECT_EQ(ErrorOf([&] { c.base->BatchCreateGoodsInfo("<ImportGoods><GoodsList>"); }).rfind("导入商品的数据格式不正确", 0), 0u);
    c.base->BatchCreateGoodsInfo(head + one + two + tail);
    EXPECT_EQ(TableOf(*c.base->GetQueryAnyGoodsData("导入", false), "GOODS")->RecordCount(), 2);

    struct Check {
        const char* column;
        std::string value;
        int64_t id;
        std::string message;
    } checks[] = {
        {"Name_", "可口可乐", 20001, "系统不允许设置重复的名称，请检查！"},
        {"Name_", "可口可乐", 10301, "<no error>"},  // its own family
        {"code_", "0002", 0, "系统不允许设置重复的编码，请检查！"},
        {"BarCode", "6901234567018", 0, "系统不允许设置重复的条码，请检查！"},
        {"UNIT", "箱", 0, "<no error>"},
        {"Code_", "", 0, "<no error>"},  // no other goods has an empty code
    };
    for (const auto& k : checks)
        EXPECT_EQ(ErrorOf([&] { c.base->CheckGoodsInfo(k.column, k.value, k.id); }), k.message) << k.column << k.value;

    // A class prints its base goods only.
    auto printed = TableOf(*c.base->GetBaseInfoPrintData("PRINT_GOODS", 0, Variant(int64_t{10202}), ""), "PRINT_GOODS");
    EXPECT_TRUE(printed->Locate("ID_", Variant(int64_t{20001})));
    EXPECT_FALSE(printed->Locate("ID_", Variant(int64_t{20002})));
    EXPECT_FALSE(printed->Locate("ID_", Variant(int64_t{10302})));
    // A parent class prints its sub-classes' goods, as its list shows them.
    auto parent = TableOf(*c.base->GetBaseInfoPrintData("PRINT_GOODS", 0, Variant(int64_t{10201}), ""), "PRINT_GOODS");
    EXPECT_TRUE(parent->Locate("ID_", Variant(int64_t{20001})));
    EXPECT_TRUE(parent->Locate("ID_", Variant(int64_t{10305})));
    EXPECT_FALSE(parent->Locate("ID_", Variant(int64_t{10307})));
    EXPECT_EQ(c.base->GetGoodsBaseInfoList(10301, 0, 1, Now(), 0)->Count(), 2);

    // A class lists the goods of its sub-classes too; a class without any, its own.
    auto drinksAndSnacks = TableOf(*c.base->GetBaseInfoByClassId("Goods", 10201), "GOODS");
    EXPECT_TRUE(drinksAndSnacks->Locate("ID_", Variant(int64_t{10301})));  // 饮料
    EXPECT_TRUE(drinksAndSnacks->Locate("ID_", Variant(int64_t{10305})));  // 休闲零食
    EXPECT_FALSE(drinksAndSnacks->Locate("ID_", Variant(int64_t{10307})));  // 日用百货
    auto snacks = TableOf(*c.base->GetBaseInfoByClassId("Goods", 10203), "GOODS");
    EXPECT_TRUE(snacks->Locate("ID_", Variant(int64_t{10305})));
    EXPECT_FALSE(snacks->Locate("ID_", Variant(int64_t{10301})));
    EXPECT_GT(TableOf(*c.base->GetBaseInfoByClassId("Partner", 10212), "PARTNER")->RecordCount(), 0);

    auto classes = TableOf(*c.base->GetGoodsClasses(), "GoodsClasses");
    EXPECT_GT(classes->RecordCount(), 0);
    EXPECT_GE(classes->FieldIndex("PARENTID"), 0);

    ASSERT_EQ(env.server.Stop(), 0) << env.root.Log();
    EXPECT_EQ(Scalar(env.db, "SELECT COUNT(*) FROM TMPGOODSIDS").AsInt64(), 0);
}

TEST(BaseInfoService, EditingRecordsAcrossSessionsAndPasswordsOfOneselfOnly) {
    // 王五 is not granted 修改密码.
    struct Env : Prepared {
        Env() { Exec(db, {"DELETE FROM PERMIT WHERE USER_ID = 10003 AND ACTIONID = 6001"}); }
        test::ServerProcess server{root};
    } env;
    ASSERT_TRUE(env.server.WaitListening()) << env.root.Log();
    const std::string clerkName = Scalar(env.db, "SELECT NAME_ FROM EMPLOYEES WHERE ID_ = 10001").AsString();
    Client admin(env.server.Port()), clerk(env.server.Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    ASSERT_EQ(clerk.Login("10001", "123"), "OK");

    std::string holder = "x";
    EXPECT_TRUE(clerk.base->LockBaseInfoEditing(bitPartner, 10401, holder));
    EXPECT_EQ(holder, "");
    EXPECT_FALSE(admin.base->LockBaseInfoEditing(bitPartner, 10401, holder));
    EXPECT_EQ(holder, clerkName);
    EXPECT_FALSE(clerk.base->LockBaseInfoEditing(bitPartner, 10401, holder)) << "a second claim by the holder";
    EXPECT_TRUE(clerk.base->LockBaseInfoEditing(bitPartner, 10402, holder));  // releases 10401
    EXPECT_TRUE(admin.base->LockBaseInfoEditing(bitPartner, 10401, holder));
    clerk.base->UnlockBaseInfoEditing();
    EXPECT_TRUE(admin.base->LockBaseInfoEditing(bitPartner, 10402, holder));

    EXPECT_EQ(ErrorOf([&] { clerk.base->ChangePassword(10002, "x"); }), "只有系统管理员才能执行此操作！");
    {
        Client ungranted(env.server.Port());
        ASSERT_EQ(ungranted.Login("10003", "123"), "OK");
        EXPECT_EQ(ErrorOf([&] { ungranted.base->ChangePassword(10003, "y"); }),
                  "没有权限执行此操作：qxBaseInfoService.ChangePassword（使用：修改密码）");
        EXPECT_EQ(Client(env.server.Port()).Login("10003", "y"), "登录密码不正确！");
    }
    clerk.base->ChangePassword(10001, "新口令");
    EXPECT_EQ(Client(env.server.Port()).Login("10001", "123"), "登录密码不正确！");
    EXPECT_EQ(Client(env.server.Port()).Login("10001", "新口令"), "OK");
    admin.base->ChangePassword(10002, "管理员设的");
    EXPECT_EQ(Client(env.server.Port()).Login("10002", "管理员设的"), "OK");

    // No answer carries a password; no delta may set one.
    std::vector<std::unique_ptr<remoting::Binary>> answers;
    answers.push_back(clerk.base->GetEmployees());
    answers.push_back(clerk.base->GetBaseInfoById("Employees", 10001, nullptr));
    answers.push_back(clerk.base->QueryAnyBaseInfo("Employees", "NAME_", "", ""));
    answers.push_back(clerk.base->GetBaseInfoPrintData("PRINT_EMPLOYEE", 1, Variant(""), ""));
    answers.push_back(clerk.base->GetVIPsByClassId(10601));
    answers.push_back(clerk.base->GetQueryAnyScoreVIPData(""));
    answers.push_back(clerk.data->GetData(Names({"EMPLOYEES", "VIPCARD", "PRINT_VIPCARD"}).get(), nullptr));
    for (const auto& a : answers) {
        const std::string bytes(a->data.begin(), a->data.end());
        EXPECT_EQ(bytes.find("PASSWD"), std::string::npos);
        EXPECT_EQ(bytes.find("pbkdf2"), std::string::npos);
    }
    auto employees = NewTable("EMPLOYEES");
    auto fields = employees->Fields();
    fields.push_back({"PASSWD", data::DataType::String, 200, data::ffNone});
    employees->SetFields(fields);
    employees->Open();
    AddRow(*employees, {{"ID_", Variant(int64_t{800201})}, {"NAME_", Variant("新职员")}, {"PASSWD", Variant("1")}});
    auto stream = Deltas({employees.get()});
    EXPECT_NE(ErrorOf([&] { admin.base->SaveBaseInfo("Employees", &stream); }).find("密码"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { admin.data->UpdateData(&stream); }).find("密码"), std::string::npos);
    EXPECT_EQ(TableOf(*admin.base->GetBaseInfoById("Employees", 800201, nullptr), "Employees")->RecordCount(), 0);
}

TEST(BaseInfoService, NamesAndConditionsFromClientsAreRefusedAndTheAccountTreeEndsOnACycle) {
    Running env;
    Client c(env.server.Port());
    ASSERT_EQ(c.Login("10001", "123"), "OK");
    auto& b = *c.base;
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;  // the start of the refusal
    } cases[] = {
        {"where with ;", [&] { b.QueryAnyBaseInfo("Partner", "NAME_", "", "1=1; DELETE FROM PARTNER"); }, "查询条件"},
        {"where with a sub-select",
         [&] { b.QueryAnyBaseInfo("Partner", "", "", "ID_ IN (SELECT ID_ FROM EMPLOYEES)"); }, "查询条件"},
        {"unknown query field", [&] { b.QueryAnyBaseInfo("Partner", "NAME_;PASSWD", "a", ""); }, "未知的表或字段：PASSWD"},
        {"table with a statement", [&] { b.BaseInfoObjectExists(1, "GOODS; DELETE"); }, "未知的表或字段：GOODS; DELETE"},
        {"table by code", [&] { b.BaseInfoObjectExistsByCode("x", "EMPLOYEES E,"); }, "未知的表或字段："},
        {"new position", [&] { b.GetNewPosIndex("RDB$RELATIONS"); }, "未知的表或字段：RDB$RELATIONS"},
        {"resort", [&] { b.ReSortBaseInfo("PARTNER\" SET NAME_ = NULL --", true); }, "未知的表或字段："},
        {"code list", [&] { b.GetChildAccountsByParentCodeList("'1131') OR (1=1", 0, 2, false); }, "未知的表或字段："},
        {"goods column", [&] { b.CheckGoodsInfo("NAME_ = NAME_ OR 1", "x", 0); }, "未知的表或字段：NAME_ = NAME_ OR 1"},
        {"print fields", [&] { b.GetBaseInfoPrintData("PRINT_GOODS", 1, Variant("a"), "NAME_) OR (1=1"); }, "未知的表或字段："},
        {"logical name", [&] { b.GetBaseInfoByClassId("EMPLOYEES A JOIN X", 1); }, "未知的表或字段："},
        {"check table", [&] { b.CheckBaseInfo(false, false, "a", "b", 0, "PARTNER;"); }, "未知的表或字段："},
        {"SQL text", [&] { c.data->SQLGetData("SELECT * FROM EMPLOYEES", true, -1); }, "不支持的操作：SQLGetData"},
        {"SQL command", [&] { c.data->SQLExecuteCommand("DELETE FROM PARTNER"); }, "不支持的操作：SQLExecuteCommand"},
        {"command", [&] { c.data->ExecuteCommand("ChangePassword", nullptr); }, "不支持的操作：ExecuteCommand"},
        {"schema", [&] { c.data->GetSchema(""); }, "不支持的操作：GetSchema"},
    };
    for (const auto& k : cases) {
        const std::string e = ErrorOf(k.call);
        EXPECT_EQ(e.rfind(k.message, 0), 0u) << k.what << ": " << e;
    }
    EXPECT_EQ(TableOf(*b.QueryPartner(""), "Partner")->RecordCount(), 9) << "a refused call changed partners";
    EXPECT_TRUE(b.BaseInfoObjectExists(10401, "Partner"));
    EXPECT_FALSE(b.BaseInfoObjectExists(10401, "StoreHouse"));
    EXPECT_TRUE(b.BaseInfoObjectExistsByCode("K001", "partner"));   // kept for all shops
    EXPECT_TRUE(b.BaseInfoObjectExistsByCode("01", "POS"));         // kept per shop: the session's
    EXPECT_FALSE(b.BaseInfoObjectExistsByCode("K001'--", "Partner"));

    // Code lists with quotes and blanks are read as codes.
    auto two = TableOf(*b.GetChildAccountsByParentCodeList(" '1131' , \"2121\"", 0, 2, false), "ACCOUNT");
    EXPECT_EQ(two->RecordCount(), 2);

    const auto start = std::chrono::steady_clock::now();
    auto cycle = TableOf(*b.GetChildAccountsByParentCodeList("9901", 0, 2, false), "ACCOUNT");
    EXPECT_EQ(cycle->RecordCount(), 2);
    EXPECT_TRUE(b.AccountIdBelongTo(20802, 20801));
    EXPECT_TRUE(b.AccountIdBelongTo(20801, 20801));
    EXPECT_FALSE(b.AccountIdBelongTo(1131, 20801));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // Two renumberings at once: each table counts 1..n.
    Client other(env.server.Port());
    ASSERT_EQ(other.Login("10002", "123"), "OK");
    std::string e1, e2;
    std::thread t1([&] { e1 = ErrorOf([&] { c.base->ReSortBaseInfo("Partner", true); }); });
    std::thread t2([&] { e2 = ErrorOf([&] { other.base->ReSortBaseInfo("Goods", false); }); });
    t1.join();
    t2.join();
    EXPECT_EQ(e1, "<no error>");
    EXPECT_EQ(e2, "<no error>");
    for (const char* table : {"PARTNER", "GOODS"}) {
        auto p = PositionsOf(c, table);
        for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i], static_cast<double>(i + 1)) << table;
    }
    EXPECT_EQ(b.GetNewPosIndex("Partner"), 10.0);
}

TEST(BaseInfoService, ListWindowsDeleteAndRenumberThroughTheDataAccessOperations) {
    Running env;
    Client c(env.server.Port());
    ASSERT_EQ(c.Login("10001", "123"), "OK");

    auto added = NewTable("STOREHOUSE");
    AddRow(*added, {{"ID_", Variant(int64_t{800101})}, {"NAME_", Variant("临时仓库")}, {"CODE_", Variant("TMP")},
                    {"SHOP_ID", Variant(int64_t{2})}, {"POSINDEX", Variant(9.0)}});
    auto insert = Deltas({added.get()});
    c.data->UpdateData(&insert);

    auto infos = std::make_unique<services::TableRequestInfoArray>();
    auto* info = infos->Add();
    info->UserFilter = "NAME_ CONTAINING '仓'";
    auto houses = TableOf(*c.data->GetData(Names({"StoreHouse"}).get(), infos.get()), "StoreHouse");
    ASSERT_TRUE(houses->Locate("ID_", Variant(int64_t{800101})));
    EXPECT_FALSE(houses->Value("CD_").IsNull()) << "creation time not stamped";
    info->UserFilter = "NAME_ = 'x'; DELETE FROM STOREHOUSE";
    EXPECT_EQ(ErrorOf([&] { c.data->GetData(Names({"StoreHouse"}).get(), infos.get()); }).rfind("查询条件", 0), 0u);

    // The sorter renumbers every row; then the unused storehouse is deleted.
    houses = TableOf(*c.data->GetData(Names({"StoreHouse"}).get(), nullptr), "StoreHouse");
    houses->SetSort("ID_ DESC");
    for (int i = 0; i < houses->RecordCount(); ++i) {
        houses->MoveTo(i);
        houses->Edit();
        houses->SetValue("POSINDEX", Variant(static_cast<double>(i + 1)));
        houses->Post();
    }
    auto renumber = Deltas({houses.get()});
    c.data->UpdateData(&renumber);
    houses = TableOf(*c.data->GetData(Names({"StoreHouse"}).get(), nullptr), "StoreHouse");
    ASSERT_TRUE(houses->Locate("ID_", Variant(int64_t{800101})));
    EXPECT_EQ(houses->Value("POSINDEX").AsDouble(), 1.0);
    houses->Delete();
    auto remove = Deltas({houses.get()});
    c.data->UpdateData(&remove);
    houses = TableOf(*c.data->GetData(Names({"StoreHouse"}).get(), nullptr), "StoreHouse");
    EXPECT_FALSE(houses->Locate("ID_", Variant(int64_t{800101})));

    // A storehouse that bills and stock name stays.
    ASSERT_TRUE(houses->Locate("ID_", Variant(int64_t{1})));
    houses->Delete();
    auto used = Deltas({houses.get()});
    EXPECT_NE(ErrorOf([&] { c.data->UpdateData(&used); }).find("已经在业务单据或其它基本信息中使用"), std::string::npos);
    houses = TableOf(*c.data->GetData(Names({"StoreHouse"}).get(), nullptr), "StoreHouse");
    EXPECT_TRUE(houses->Locate("ID_", Variant(int64_t{1})));

    auto stock = TableOf(*c.data->GetData(Names({"STOCK"}).get(), nullptr), "STOCK");
    ASSERT_FALSE(stock->IsEmpty());
    stock->First();
    stock->Edit();
    stock->SetValue("QTY", Variant(99999.0));
    stock->Post();
    auto forged = Deltas({stock.get()});
    EXPECT_EQ(ErrorOf([&] { c.data->UpdateData(&forged); }), "不支持的操作：UpdateData(STOCK)");
    remoting::Binary broken(Bytes{'Q', 'X', 1, 2, 3});
    const std::string error = ErrorOf([&] { c.base->SaveBaseInfo("StoreHouse", &broken); });
    EXPECT_NE(error, "<no error>");
    EXPECT_EQ(error.find("not a server error"), std::string::npos) << error;
    EXPECT_FALSE(PositionsOf(c, "STOREHOUSE").empty()) << "the server still answers";
}

TEST(BaseInfoService, EmployeesPlansVipScoresBirthdaysTerminalsAndChecks) {
    Running env;
    Client admin(env.server.Port()), clerk(env.server.Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    ASSERT_EQ(clerk.Login("10001", "123"), "OK");

    // An employee whose plans overlap in time is not saved.
    auto employee = NewTable("EMPLOYEES"), plans = NewTable("EMPLOYEEPUSHMONEYPLAN");
    AddRow(*employee, {{"ID_", Variant(int64_t{800301})}, {"NAME_", Variant("提成员")}, {"CODE_", Variant("T301")}});
    AddRow(*plans, {{"ID_", Variant(int64_t{800302})}, {"EMPLOYEEID", Variant(int64_t{800301})},
                    {"PLANID", Variant(int64_t{20701})}});
    AddRow(*plans, {{"ID_", Variant(int64_t{800303})}, {"EMPLOYEEID", Variant(int64_t{800301})},
                    {"PLANID", Variant(int64_t{20702})}});
    auto both = Deltas({plans.get(), employee.get()});
    EXPECT_EQ(ErrorOf([&] { admin.base->SaveEmployee(800301, &both); }), "职员所选的提成方案的起止日期有重叠!");
    EXPECT_EQ(TableOf(*admin.base->GetBaseInfoById("Employees", 800301, nullptr), "Employees")->RecordCount(), 0);
    auto employeeOnly = NewTable("EMPLOYEES");
    AddRow(*employeeOnly, {{"ID_", Variant(int64_t{800301})}, {"NAME_", Variant("提成员")}, {"CODE_", Variant("T301")}});
    auto one = Deltas({employeeOnly.get()});
    admin.base->SaveEmployee(800301, &one);
    auto saved = admin.base->GetBaseInfoById("Employees", 800301, nullptr);
    EXPECT_EQ(TableOf(*saved, "Employees")->RecordCount(), 1);
    EXPECT_EQ(TableOf(*saved, "EMPLOYEEPUSHMONEYPLAN")->RecordCount(), 0);

    // Names and codes by the account set's rules.
    struct Check {
        bool sameName, sameCode;
        std::string name, code;
        int64_t id;
        std::string message;
    } checks[] = {
        {false, true, "明珠超市", "", 0, "系统不允许设置重复的名称，请刷新后检查！"},
        {false, true, "明珠超市", "", 10404, "<no error>"},
        {true, true, "明珠超市", "", 0, "<no error>"},
        {true, false, "新客户", "  ", 0, "在系统不允许设置重复的名称的条件下，编码不能为空值，请检查！"},
        {true, false, "新客户", "K001", 0, "系统不允许设置重复的编码，请刷新后检查！"},
        {true, false, "新客户", "K009", 0, "<no error>"},
    };
    for (const auto& k : checks)
        EXPECT_EQ(ErrorOf([&] { clerk.base->CheckBaseInfo(k.sameName, k.sameCode, k.name, k.code, k.id, "Partner"); }),
                  k.message)
            << k.name << "/" << k.code;

    // The score at the start of a day counts the changes before it.
    EXPECT_EQ(clerk.base->GetPreScore(10711, TDateTime(46084.75)), 110.0);  // 2026-03-03 18:00
    EXPECT_EQ(clerk.base->GetPreScore(10711, TDateTime(46091.5)), 110.0);   // 2026-03-10: its change is that day's
    EXPECT_EQ(clerk.base->GetPreScore(10711, TDateTime(46092.0)), 115.0);   // 2026-03-11
    EXPECT_EQ(clerk.base->GetBirthdayVIPInfo(3), "陈大明[V0002]");
    EXPECT_EQ(TableOf(*clerk.base->GetVIPBirthPrompt(3), "VIPBIRTHPROMPT")->RecordCount(), 1);
    auto cards = TableOf(*clerk.base->GetVIPsByClassId(10702), "VIPCard");
    ASSERT_TRUE(cards->Locate("ID_", Variant(int64_t{10712})));
    cards->Edit();
    cards->SetValue("BIRTHPROMPT", Variant(int32_t{0}));
    cards->Post();
    auto off = Deltas({cards.get()});
    clerk.base->SaveBaseInfo("VIPCard", &off);
    EXPECT_EQ(clerk.base->GetBirthdayVIPInfo(3), "没有会员即将过生日");
    EXPECT_TRUE(admin.Receives("VIPCard", -1));
    auto vip = clerk.base->GetVIPCardInfo("V0001");
    ASSERT_TRUE(vip);
    EXPECT_EQ(vip->HolderName, "刘小红");
    EXPECT_FALSE(clerk.base->GetVIPCardInfo("没有"));
    EXPECT_FALSE(clerk.base->CheckVIPUniq("V0001", 0));
    EXPECT_TRUE(clerk.base->CheckVIPUniq("V0001", 10711));
    EXPECT_TRUE(clerk.base->CheckVIPCardUsed(10711));
    EXPECT_FALSE(clerk.base->CheckVIPCardUsed(10712));

    EXPECT_TRUE(clerk.base->IsPosUsed(10601));  // a coded bill names it
    EXPECT_FALSE(clerk.base->IsPosUsed(20601));

    // Only negative ids announce a change; 0 is a deletion of id 0.
    clerk.base->NotifyBaseInfoChanged("Goods", 0);
    EXPECT_TRUE(admin.Receives("Goods", 0));

    EXPECT_EQ(admin.base->GetCompanyReport()->PartnerTotal, 9.0);
    EXPECT_GT(admin.base->GetBillTypeList()->Count(), 20);
    Currency receive = Currency::FromInt(7), pay = Currency::FromInt(7), remain = Currency::FromInt(7);
    admin.base->GetPartnerFinanceInfo(10404, 2, receive, pay, remain);
    EXPECT_EQ(receive.raw, Currency::FromInt(3000).raw);
    admin.base->GetPartnerFinanceInfo(10404, 9, receive, pay, remain);
    EXPECT_EQ(receive.raw + pay.raw + remain.raw, 0);
    EXPECT_EQ(TableOf(*admin.base->GetPartnerByClassId(-1), "Partner")->RecordCount(), 0);
    EXPECT_EQ(TableOf(*admin.base->QueryPartner("  "), "Partner")->RecordCount(), 9);
    EXPECT_EQ(TableOf(*admin.base->QueryPartner("超市"), "Partner")->RecordCount(), 1);
}

// The accumulated figures of a logistics company are posting's: a client's
// values for them are not taken, and the initial amounts freeze at opening.
TEST(BaseInfoService, LogisticsCompanySaveKeepsPostedFiguresAndFreezesInitialAmountsOnceOpened) {
    // a company whose posted bills booked 500 more receivable than its initial 100, named by a bill
    struct Env : Prepared {
        Env() {
            Exec(db, {"INSERT INTO MATERIALFLOWCOMPANY (ID_, NAME_, PY_) VALUES (800201, '老牌物流', 'LPWL')",
                      "INSERT INTO MATERIALFLOWFINACIAL (ID_, SHOP_ID, MATERIALFLOWCOMPANY_ID, INIRECIEVE, INIPAY, "
                      "INIREMAIN, RECIEVE, PAY, REMAIN) VALUES (800202, 2, 800201, 100, 30, 70, 600, 30, 570)",
                      "UPDATE BILL SET MATERIALFLOWCOMPANY_ID = 800201 WHERE ID_ = 20901"});
        }
        test::ServerProcess server{root};
    } env;
    ASSERT_TRUE(env.server.WaitListening()) << env.root.Log();
    Client admin(env.server.Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    auto figures = [&](int64_t company) {
        auto t = TableOf(*admin.base->GetMaterialFlowCompanyInfoById(company, nullptr), "MATERIALFLOWFINACIAL");
        std::vector<double> r;
        if (t->RecordCount() != 1) return r;
        t->First();
        for (const char* f : {"INIRECIEVE", "INIPAY", "INIREMAIN", "RECIEVE", "PAY", "REMAIN"})
            r.push_back(t->Value(f).AsDoubleDef(0));
        return r;
    };

    auto company = NewTable("MaterialFlowCompany"), fin = NewTable("MaterialFlowFinacial");
    AddRow(*company, {{"ID_", Variant(int64_t{800101})}, {"NAME_", Variant("快运物流")}, {"PY_", Variant("KYWL")}});
    AddRow(*fin, {{"ID_", Variant(int64_t{800102})}, {"SHOP_ID", Variant(int64_t{2})},
                  {"MATERIALFLOWCOMPANY_ID", Variant(int64_t{800101})}, {"INIRECIEVE", Variant(Currency::FromInt(100))},
                  {"INIPAY", Variant(Currency::FromInt(30))}, {"RECIEVE", Variant(Currency::FromInt(9999))}});
    auto stream = Deltas({fin.get(), company.get()});
    admin.base->SaveMaterialFlowCompany(&stream);
    EXPECT_EQ(figures(800101), (std::vector<double>{100, 30, 70, 100, 30, 70})) << "the client's 9999 is not taken";

    // what posting booked stays; a raised initial receivable moves it by the difference
    auto edit = [&](int64_t id, const char* field, int value, bool anyTable = false) {
        auto loaded = TableOf(*admin.base->GetMaterialFlowCompanyInfoById(id, nullptr), "MATERIALFLOWFINACIAL");
        loaded->First();
        loaded->Edit();
        loaded->SetValue(field, Variant(Currency::FromInt(value)));
        loaded->SetValue("PAY", Variant(Currency::FromInt(0)));
        loaded->Post();
        auto d = Deltas({loaded.get()});
        return ErrorOf([&] {
            if (anyTable) admin.base->SaveBaseInfo("MATERIALFLOWFINACIAL", &d);
            else admin.base->SaveMaterialFlowCompany(&d);
        });
    };
    EXPECT_EQ(edit(800201, "INIRECIEVE", 150), "<no error>");
    EXPECT_EQ(figures(800201), (std::vector<double>{150, 30, 120, 650, 30, 620}));
    // the save of any table keeps them too
    EXPECT_EQ(edit(800201, "RECIEVE", 1, true), "<no error>");
    EXPECT_EQ(figures(800201), (std::vector<double>{150, 30, 120, 650, 30, 620}));

    auto sys = services::CoqxSystemService::Create(admin.ch);
    sys->SaveDBConfig(2, "<DBConfig><BusinessOpened>1</BusinessOpened></DBConfig>");
    const std::string refused = edit(800201, "INIPAY", 50);
    EXPECT_NE(refused.find("系统已经开账，不能修改物流公司的期初应收应付款！"), std::string::npos) << refused;
    EXPECT_EQ(figures(800201), (std::vector<double>{150, 30, 120, 650, 30, 620}));

    // with equal names and codes forbidden, a company is saved under a name and code of its own only
    sys->SaveDBConfig(2, "<DBConfig><CanSameName>0</CanSameName><CanSameCode>0</CanSameCode></DBConfig>");
    auto saveNew = [&](int64_t id, const char* name, const char* code) {
        auto t = NewTable("MaterialFlowCompany");
        AddRow(*t, {{"ID_", Variant(id)}, {"NAME_", Variant(name)}, {"PY_", Variant("WL")}, {"CODE_", Variant(code)}});
        auto d = Deltas({t.get()});
        return ErrorOf([&] { admin.base->SaveMaterialFlowCompany(&d); });
    };
    EXPECT_EQ(saveNew(800301, "鸿运物流", "W1"), "<no error>");
    EXPECT_NE(saveNew(800302, "顺达物流", "W2").find("系统不允许设置重复的名称，请刷新后检查！"), std::string::npos);
    EXPECT_NE(saveNew(800302, "捷达物流", "W1").find("系统不允许设置重复的编码，请刷新后检查！"), std::string::npos);
    EXPECT_NE(saveNew(800302, "捷达物流", "").find("编码不能为空值"), std::string::npos);
    EXPECT_NE(saveNew(800302, " ", "W2").find("请输入单位名称!"), std::string::npos);
    EXPECT_EQ(saveNew(800302, "捷达物流", "W2"), "<no error>");

    // a company a bill names is kept, with the server's in-use words
    std::string message = "before";
    EXPECT_TRUE(admin.base->CanDeleteMaterialFlowCompany(800201, message));
    const std::string inUse = ErrorOf([&] { admin.base->DeleteMaterialFlowCompany(800201); });
    EXPECT_NE(inUse.find("已经在业务单据中使用"), std::string::npos) << inUse;
    EXPECT_EQ(figures(800201).size(), 6u);
    ASSERT_EQ(env.server.Stop(), 0) << env.root.Log();
}

// Texts the account set cannot hold, texts over their limit and names no table has:
// refused in the system's words, naming the value or the field, and nothing stored.
TEST(BaseInfoService, TextsTheAccountSetCannotHoldAreRefusedInTheSystemsWords) {
    Running env;
    Client admin(env.server.Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    auto system = services::CoqxSystemService::Create(admin.ch);
    auto bill = services::CoqxBillService::Create(admin.ch);
    auto partnerRow = [](const std::string& name, const std::string& remark) {
        auto partner = NewTable("PARTNER");
        AddRow(*partner, {{"ID_", Variant(int64_t{800401})}, {"NAME_", Variant(name)}, {"CODE_", Variant("T401")},
                          {"REMARK", Variant(remark)}});
        return Deltas({partner.get()});
    };
    std::string longRemark;
    for (int i = 0; i < 5000; ++i) longRemark += "备";
    struct Case {
        std::string what;
        std::function<void()> call;
        std::string answer;
    };
    auto rare = partnerRow("朱镕基商行", ""), emoji = partnerRow("喆\xF0\x9F\x98\x80店", ""),
         tooLong = partnerRow("长备注商行", longRemark);
    // Names over their 100 characters: past 133 the text is over the parameter's bytes too.
    auto nameOf = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "商";
        return s;
    };
    auto name101 = partnerRow(nameOf(101), ""), name134 = partnerRow(nameOf(134), ""),
         name1000 = partnerRow(nameOf(1000), "");
    const std::vector<Case> cases = {
        {"save", [&] { admin.base->SavePartner(&rare); }, "“朱镕基商行”中有账套字符集不能保存的字符：镕"},
        {"save emoji", [&] { admin.base->SavePartner(&emoji); }, "“喆\xF0\x9F\x98\x80店”中有账套字符集不能保存的字符：喆\xF0\x9F\x98\x80"},
        {"save long", [&] { admin.base->SavePartner(&tooLong); }, "“REMARK”最多4000个字符"},
        {"name of 101", [&] { admin.base->SavePartner(&name101); }, "“NAME_”最多100个字符"},
        {"name of 134", [&] { admin.base->SavePartner(&name134); }, "“NAME_”最多100个字符"},
        {"name of 1000", [&] { admin.base->SavePartner(&name1000); }, "“NAME_”最多100个字符"},
        {"read", [&] { admin.base->QueryPartner("朱镕基"); }, "“朱镕基”中有账套字符集不能保存的字符：镕"},
        {"read code", [&] { bill->BillCodeToId("堃-0001"); }, "“堃-0001”中有账套字符集不能保存的字符：堃"},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.call);
        EXPECT_NE(error.find(c.answer), std::string::npos) << c.what << ": " << error;
        for (const char* engine : {"transliterate", "truncation", "arithmetic", "SQL"})
            EXPECT_EQ(error.find(engine), std::string::npos) << c.what << ": " << error;
    }
    // A table name that cannot be one names no fields.
    EXPECT_EQ(system->GetTableFields("x') UNION SELECT RDB$RELATION_NAME FROM RDB$RELATIONS --")->Count(), 0);
    EXPECT_GT(system->GetTableFields("PRINT_GOODS")->Count(), 0);
    EXPECT_EQ(TableOf(*admin.base->GetBaseInfoById("Partner", 800401, nullptr), "Partner")->RecordCount(), 0);
    EXPECT_NE(env.root.Log().find("Cannot transliterate"), std::string::npos) << "the engine's words are logged";
}
