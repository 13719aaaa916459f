// The bill validator's rules on plain tables, with neither a window nor a
// server: the captions it quotes come from the configuration, its questions and
// tips go through the dialog seam.
#include <gtest/gtest.h>

#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillDataObject.h"
#include "qxBillFreight.h"
#include "qxBillValidator.h"
#include "qxClientUtils.h"
#include "qxROMapping.h"

using namespace qx;

namespace {

class OneGoods : public IqxBillGoods {
public:
    TqxGoodsBaseInfo goods;
    TqxGoodsBaseInfo* FindGoods(int64_t id) override { return id == goods.id ? &goods : nullptr; }
    TqxGoodsSaleInfo* FindGoodsSaleInfo(int64_t) override { return nullptr; }
    TqxGoodsBaseInfo* AddGoods(int64_t) override { return nullptr; }
    void AddGoods(TqxGoodsInfo*) override {}
    TqxGoodsSaleInfo* AddGoodsSaleInfo(TqxGoodsInfo*, int, int) override { return nullptr; }
    void RemoveGoods(int64_t) override {}
    int GetCount() override { return 1; }
    void Load() override {}
    void Clear() override {}
    void FromROArray(const TqxGoodsArray&) override {}
};

// A handler with only its data object, configuration and validator.
class RulesHandler : public TqxBillActionHandler {
public:
    RulesHandler() {
        Classes.DataObject = [](TqxBillActionHandler* o) { return std::make_unique<TqxBillDataObject>(o); };
        Classes.Configuration = [](TqxBillActionHandler* o) { return std::make_unique<TqxBillConfiguration>(o); };
        Classes.Validator = [](TqxBillActionHandler* o) { return std::make_unique<TqxBillValidator>(o); };
        CreateObjects();
    }
};

// The handler's tables are plain ones:
// one complete purchase bill with one line of goods 7 ("可乐").
struct Bill {
    data::DataTable bill{"BILL"}, detail{"BILLDETAIL"};
    RulesHandler h;
    OneGoods goods;
    std::vector<TqxDialogRequest> said;
    TqxDialogResult answer = pdrOk;
    TqxDialogPresenter before;

    Bill() {
        using data::DataType;
        for (const char* f : {"BILLMAKER_ID", "OPERATOR_ID", "VENDOR_ID"}) bill.AddField(f, DataType::Int64);
        bill.AddField("BILLDATE", DataType::DateTime);
        bill.AddField("HOPEDATE", DataType::DateTime);
        bill.AddField("TOTALMONEY1", DataType::Currency);
        for (const char* f : {"ID_", "GOODS_ID", "DESTSTOREHOUSE_ID", "INOUT"}) detail.AddField(f, DataType::Int64);
        detail.AddField("QTY", DataType::Double);
        for (const char* f : {"PRICE", "TOTALMONEY", "DETAILSUM", "TOTALMONEY3"})
            detail.AddField(f, DataType::Currency);
        bill.Open();
        detail.Open();
        bill.AppendRecord({Variant(int64_t(0)), Variant(int64_t(10001)), Variant::Null(), Variant(Now()),
                           Variant::Null(), Variant::Null()});
        detail.AppendRecord({Variant(int64_t(1)), Variant(int64_t(7)), Variant(int64_t(1)), Variant(int64_t(1)),
                             Variant(2.0), Variant(Currency::FromInt(3)), Variant(Currency::FromInt(6)),
                             Variant(Currency::FromInt(6)), Variant::Null()});
        h.GetBillDataObject()->SetBillDataSet(&bill);
        h.GetBillDataObject()->SetDetailDataSet(&detail);
        goods.goods.id = 7;
        goods.goods.name = "可乐";
        h.RegisterInterface<IqxBillGoods>(&goods);
        Config().BillTypeCode = "Purchase";
        Config().IsGoodsBill = true;
        before = SetDialogPresenter([this](const TqxDialogRequest& r) {
            said.push_back(r);
            return r.Buttons.size() > 1 ? answer : pdrOk;
        });
    }
    ~Bill() { SetDialogPresenter(before); }
    TqxBillConfiguration& Config() { return *h.GetBillConfig(); }
    TqxBillValidator& Validator() { return *dynamic_cast<TqxBillValidator*>(h.QueryInterface<IqxBillValidator>()); }
    void Set(data::DataTable& t, const char* field, const Variant& v) {
        t.First();
        t.Edit();
        t.SetValue(field, v);
        t.Post();
    }
    std::string Said() const { return said.empty() ? std::string() : said.back().Text; }
};

}  // namespace

TEST(BillRules, SaveChecksQuoteTheCaptionsTheFormGave) {
    struct Case {
        const char* name;
        std::function<void(Bill&)> change;
        const char* caption;  // configuration entry "name=caption"; empty: none
        bool passes;
        const char* said;
    };
    const Case cases[] = {
        {"complete", [](Bill&) {}, "", true, ""},
        {"no maker", [](Bill& b) { b.Set(b.bill, "BILLMAKER_ID", Variant::Null()); }, "", false, "请选择制单人！"},
        {"no operator, default caption", [](Bill& b) { b.Set(b.bill, "OPERATOR_ID", Variant::Null()); }, "", false,
         "请选择经手人！"},
        {"no operator, the form's caption", [](Bill& b) { b.Set(b.bill, "OPERATOR_ID", Variant::Null()); },
         "edOperator=业务员", false, "请选择业务员！"},
        {"quantity 0, the form's caption", [](Bill& b) { b.Set(b.detail, "QTY", Variant(0.0)); }, "qty=入库数量",
         false, "入库数量必须大于0,请重新输入！"},
        {"quantity null", [](Bill& b) { b.Set(b.detail, "QTY", Variant::Null()); }, "", false,
         "数量必须大于0,请重新输入！"},
        {"line without storehouse",
         [](Bill& b) {
             b.Config().MultiStorehouse = true;
             b.Set(b.detail, "DESTSTOREHOUSE_ID", Variant(int64_t(0)));
         },
         "edStoreHouse=入库仓库", false, "请选择入库仓库！"},
        {"freight without carrier",
         [](Bill& b) {
             b.Config().ShowFreight = true;
             b.Set(b.detail, "TOTALMONEY3", Variant(Currency::FromInt(1)));
             b.Set(b.bill, "TOTALMONEY1", Variant(Currency::FromInt(1)));
         },
         "", false, "请选择运输单位!"},
    };
    for (const Case& k : cases) {
        Bill b;
        if (*k.caption) {
            const std::string s = k.caption;
            b.Config().SetCaption(s.substr(0, s.find('=')), s.substr(s.find('=') + 1));
        }
        k.change(b);
        EXPECT_EQ(b.Validator().CheckBill(), k.passes) << k.name;
        EXPECT_EQ(b.Said(), k.said) << k.name;
    }
}

TEST(BillRules, APriceBelowZeroIsAskedAboutExceptOnPriceChangeBills) {
    struct Case {
        const char* type;
        double price;
        TqxDialogResult answer;
        bool passes;
        const char* said;
    };
    const Case cases[] = {
        {"Purchase", -5, pdrOk, true, "[可乐] 的单价小于“0”, 是否继续？"},
        {"Purchase", -5, pdrCancel, false, "[可乐] 的单价小于“0”, 是否继续？"},
        {"Sale", -0.01, pdrCancel, false, "[可乐] 的单价小于“0”, 是否继续？"},
        {"Purchase", 0, pdrCancel, true, ""},
        {"PurchasePriceProtect", -5, pdrCancel, true, ""},
    };
    for (const Case& k : cases) {
        Bill b;
        b.Config().BillTypeCode = k.type;
        b.Config().SetCaption("PRICE", "单价");
        b.answer = k.answer;
        b.Set(b.detail, "PRICE", Variant(Currency::FromDouble(k.price)));
        EXPECT_EQ(b.Validator().CheckBill(), k.passes) << k.type << " " << k.price;
        EXPECT_EQ(b.Said(), k.said) << k.type << " " << k.price;
    }
}

TEST(BillRules, ZeroChecksNameTheGoodsAndTheCaption) {
    Bill b;
    b.Config().SetCaption("price", "进价");
    b.Set(b.detail, "PRICE", Variant(Currency()));
    b.answer = pdrCancel;
    EXPECT_FALSE(b.Validator().CheckZero("PRICE", true));
    EXPECT_EQ(b.Said(), "[可乐] 的进价为“0”, 是否继续？");
    b.answer = pdrOk;
    EXPECT_TRUE(b.Validator().CheckZero("PRICE", true));
    EXPECT_FALSE(b.Validator().CheckZero("PRICE", false));
    EXPECT_EQ(b.Said(), "[可乐] 的进价必须“ > 0”!");
    b.Set(b.detail, "PRICE", Variant(Currency::FromInt(1)));
    b.said.clear();
    EXPECT_TRUE(b.Validator().CheckZero("PRICE", false));
    EXPECT_TRUE(b.said.empty());
}

// "自动分摊": the fee over the lines by base quantity (QTY × GOODSRATE), each
// share to 1/10000, the last line taking what rounding left; the shares then
// pass the save check's comparison with 运费合计 to the cent.
TEST(BillRules, FreightSharesAddUpToTheFeeAndPassTheSaveCheck) {
    struct Case {
        const char* name;
        const char* fee;
        std::vector<std::pair<double, Variant>> lines;  // quantity, unit rate (null: 1)
        std::vector<std::string> shares;               // empty: refused, nothing written
    };
    const Variant one(1.0), none = Variant::Null();
    const Case cases[] = {
        {"5.00 over four equal lines", "5", {{1, one}, {1, one}, {1, one}, {1, one}}, {"1.25", "1.25", "1.25", "1.25"}},
        {"10.00 over three", "10", {{2, one}, {2, one}, {2, one}}, {"3.3333", "3.3333", "3.3334"}},
        {"5.00 over three: the last takes the remainder", "5", {{1, one}, {1, one}, {1, one}}, {"1.6667", "1.6667", "1.6666"}},
        {"2 cartons of 12 weigh as much as 24 singles", "10", {{2, Variant(12.0)}, {24, none}}, {"5", "5"}},
        {"0.01 over three", "0.01", {{1, one}, {1, one}, {1, one}}, {"0.0033", "0.0033", "0.0034"}},
        {"a line without quantity takes none", "3", {{0, one}, {3, one}}, {"0", "3"}},
        {"no quantities", "5", {{0, one}, {0, one}}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bill b;
        b.detail.Close();
        b.detail.AddField("GOODSRATE", data::DataType::Double);
        b.detail.Open();
        int64_t id = 1;
        for (auto& [qty, rate] : k.lines)
            b.detail.AppendRecord({Variant(id++), Variant(int64_t(7)), Variant(int64_t(1)), Variant(int64_t(1)),
                                   Variant(qty), Variant(Currency::FromInt(3)), Variant(Currency::FromInt(6)),
                                   Variant(Currency::FromInt(6)), Variant::Null(), rate});
        b.detail.MoveTo(1);
        const Currency fee = Currency::FromDouble(std::stod(k.fee));
        EXPECT_EQ(AssignFreight(b.detail, fee), !k.shares.empty());
        EXPECT_EQ(b.detail.RecNo(), 1) << "the current line stays";
        std::vector<std::string> written;
        for (int i = 0; i < b.detail.RecordCount(); ++i) {
            const Variant& v = b.detail.RowValues(i).at(static_cast<size_t>(b.detail.FieldIndex("TOTALMONEY3")));
            if (!v.IsEmptyOrNull()) written.push_back(v.AsCurrency().ToString());
        }
        EXPECT_EQ(written, k.shares);
        if (k.shares.empty() || k.lines.front().first == 0) continue;
        // With a carrier the save check takes the shares as they are.
        b.Config().ShowFreight = true;
        b.Set(b.bill, "TOTALMONEY1", Variant(fee));
        b.Set(b.bill, "VENDOR_ID", Variant(int64_t(10401)));
        EXPECT_TRUE(b.Validator().CheckBill()) << b.Said();
    }
}
