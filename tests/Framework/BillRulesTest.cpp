// The bill validator's and the bill editor's rules on plain tables, with
// neither a window nor a server: the captions they quote come from the
// configuration, their questions and tips go through the dialog seam.
#include <gtest/gtest.h>

#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillDataObject.h"
#include "qxBillEditor.h"
#include "qxBillFreight.h"
#include "qxBillValidator.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxEditStyles.h"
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
    // The three factories have to be set before CreateObjects runs, because that call builds the
    // objects from them. It runs here, so a constructed handler already has its configuration and
    // validator when a fixture's body starts to fill them in.
    RulesHandler() {
        Classes.DataObject = [](TqxBillActionHandler* o) { return std::make_unique<TqxBillDataObject>(o); };
        Classes.Configuration = [](TqxBillActionHandler* o) { return std::make_unique<TqxBillConfiguration>(o); };
        Classes.Validator = [](TqxBillActionHandler* o) { return std::make_unique<TqxBillValidator>(o); };
        CreateObjects();
    }
};

// The dialogs asked for, answered without a window: questions with the answer
// set, tips with OK.
struct Dialogs {
    std::vector<TqxDialogRequest> said;
    // Used when a dialog offers more than one button. Set it before the call under test, since the
    // presenter reads it at the moment the dialog is asked for.
    TqxDialogResult answer = pdrOk;
    TqxDialogPresenter before;

    Dialogs() {
        // The lambda keeps this pointer, so the object must stay where it was built while it is
        // installed. The presenter it replaces is kept in before and put back by the destructor,
        // which means fixtures have to end in the reverse order of their creation.
        before = SetDialogPresenter([this](const TqxDialogRequest& r) {
            said.push_back(r);
            return r.Buttons.size() > 1 ? answer : pdrOk;
        });
    }
    ~Dialogs() { SetDialogPresenter(before); }
    // Gives the last text and an empty string when nothing was asked, so a comparison with ""
    // proves silence. Earlier dialogs stay in said and go unnoticed here.
    std::string Said() const { return said.empty() ? std::string() : said.back().Text; }
};

// The handler's tables are plain ones:
// one complete purchase bill with one line of goods 7 ("可乐").
struct Bill : Dialogs {
    // The tables stand before the handler because it is given their addresses. Members are
    // destroyed in reverse order, so the tables outlive the handler.
    data::DataTable bill{"BILL"}, detail{"BILLDETAIL"};
    RulesHandler h;
    OneGoods goods;

    Bill() {
        using data::DataType;
        // The order in which fields are added is the order of the values in AppendRecord below. A
        // field put in the middle shifts the values after it; a test that needs one more adds it
        // at the end.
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
        // Maker 0 is a real maker here: the complete bill passes with it, and it takes a null to
        // be refused. The carrier, VENDOR_ID, and both freight figures start out null, so a test
        // about freight has to fill in what it needs.
        bill.AppendRecord({Variant(int64_t(0)), Variant(int64_t(10001)), Variant::Null(), Variant(Now()),
                           Variant::Null(), Variant::Null()});
        detail.AppendRecord({Variant(int64_t(1)), Variant(int64_t(7)), Variant(int64_t(1)), Variant(int64_t(1)),
                             Variant(2.0), Variant(Currency::FromInt(3)), Variant(Currency::FromInt(6)),
                             Variant(Currency::FromInt(6)), Variant::Null()});
        h.GetBillDataObject()->SetBillDataSet(&bill);
        h.GetBillDataObject()->SetDetailDataSet(&detail);
        goods.goods.id = 7;
        goods.goods.name = "可乐";
        // The messages that quote the goods get the name from this list: goods 7 on the line turns
        // into [可乐] in the text.
        h.RegisterInterface<IqxBillGoods>(&goods);
        Config().BillTypeCode = "Purchase";
        Config().IsGoodsBill = true;
    }
    TqxBillConfiguration& Config() { return *h.GetBillConfig(); }
    // The cast back to the concrete class works because the factory in RulesHandler makes exactly
    // this type; another validator there would leave a null pointer to dereference.
    TqxBillValidator& Validator() { return *dynamic_cast<TqxBillValidator*>(h.QueryInterface<IqxBillValidator>()); }
    // Changes the first row and posts it, so the checks meet a stored value and no open edit. The
    // table must hold at least one row.
    void Set(data::DataTable& t, const char* field, const Variant& v) {
        t.First();
        t.Edit();
        t.SetValue(field, v);
        t.Post();
    }
};

}  // namespace

// Each case spoils one thing on an otherwise complete bill and compares both the verdict and the
// exact text. The first case changes nothing and shows that the starting bill passes, without
// which the refusals would prove little.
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
             // Storehouse 0 is refused here although it is not null, unlike maker 0, which counts
             // as chosen. The switch is turned on because this case is about bills that keep a
             // storehouse on each line.
             b.Config().MultiStorehouse = true;
             b.Set(b.detail, "DESTSTOREHOUSE_ID", Variant(int64_t(0)));
         },
         "edStoreHouse=入库仓库", false, "请选择入库仓库！"},
        {"freight without carrier",
         [](Bill& b) {
             // The line's share and the header's fee are both 1, so the two agree and the missing
             // carrier is what remains to be refused.
             b.Config().ShowFreight = true;
             b.Set(b.detail, "TOTALMONEY3", Variant(Currency::FromInt(1)));
             b.Set(b.bill, "TOTALMONEY1", Variant(Currency::FromInt(1)));
         },
         "", false, "请选择运输单位!"},
    };
    for (const Case& k : cases) {
        // A new fixture for each case, because captions, switches and table values would otherwise
        // carry over into the next one.
        Bill b;
        if (*k.caption) {
            const std::string s = k.caption;
            // Splits at the first equals sign: "edOperator=业务员" sets the caption 业务员 under the
            // name edOperator. The refusal then reads 请选择业务员！ where the default caption gives
            // 请选择经手人！
            b.Config().SetCaption(s.substr(0, s.find('=')), s.substr(s.find('=') + 1));
        }
        k.change(b);
        EXPECT_EQ(b.Validator().CheckBill(), k.passes) << k.name;
        EXPECT_EQ(b.Said(), k.said) << k.name;
    }
}

// The answer decides the outcome only where the question is really asked. The rows expected to
// stay silent are given Cancel on purpose: a question raised by mistake would then change the
// verdict as well as the text.
TEST(BillRules, APriceBelowZeroIsAskedAboutExceptOnPriceChangeBills) {
    struct Case {
        const char* type;
        double price;
        TqxDialogResult answer;
        bool passes;
        const char* said;
    };
    // The limit is strict: -0.01 is asked about and 0 is not. The same -5 that stops a Purchase on
    // Cancel passes without a word on PurchasePriceProtect.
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

// The second argument of CheckZero chooses between asking and refusing. With true a zero price is
// a question and the answer decides; with false it is a refusal, even though the answer is set to
// OK at that point.
TEST(BillRules, ZeroChecksNameTheGoodsAndTheCaption) {
    Bill b;
    // The caption is stored under "price" and looked up for "PRICE", so this also holds the
    // captions to ignoring the case of the name.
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
    // Drops the dialogs of the steps above; otherwise the empty list expected below could not show
    // that a price of 1 passes silently.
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
    // Two shares worked through: 5 over three is 1.6667 twice, and 5 - 3.3334 leaves 1.6666 for
    // the last. By base quantity, 2 × 12 and 24 × 1 both weigh 24, so a fee of 10 splits into 5
    // and 5; the null rate counts as 1. A line with quantity 0 gets a written 0, not a null.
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
        // Fields are added while the table is closed. The shares expected below belong to the
        // lines appended in this test alone, so closing must also drop the line the fixture put
        // in, or it would take a part of the fee.
        b.detail.Close();
        // Added last, so the unit rate is the last value of each record appended below.
        b.detail.AddField("GOODSRATE", data::DataType::Double);
        b.detail.Open();
        int64_t id = 1;
        for (auto& [qty, rate] : k.lines)
            b.detail.AppendRecord({Variant(id++), Variant(int64_t(7)), Variant(int64_t(1)), Variant(int64_t(1)),
                                   Variant(qty), Variant(Currency::FromInt(3)), Variant(Currency::FromInt(6)),
                                   Variant(Currency::FromInt(6)), Variant::Null(), rate});
        // Moves off the first line, so the check on RecNo can tell a position that was restored
        // from one that was merely left at the start.
        b.detail.MoveTo(1);
        const Currency fee = Currency::FromDouble(std::stod(k.fee));
        // The result says whether anything was shared out: false goes with an empty list, when
        // there is no quantity to divide by.
        EXPECT_EQ(AssignFreight(b.detail, fee), !k.shares.empty());
        EXPECT_EQ(b.detail.RecNo(), 1) << "the current line stays";
        std::vector<std::string> written;
        for (int i = 0; i < b.detail.RecordCount(); ++i) {
            // Reads the rows by index without moving the current line. Nulls are passed over, so a
            // refused fee yields an empty list, while a share of 0 still shows up as "0".
            const Variant& v = b.detail.RowValues(i).at(static_cast<size_t>(b.detail.FieldIndex("TOTALMONEY3")));
            if (!v.IsEmptyOrNull()) written.push_back(v.AsCurrency().ToString());
        }
        EXPECT_EQ(written, k.shares);
        // The save check is left out where nothing was written, and where the first line has
        // quantity 0, since such a line is refused for its quantity before the shares could
        // matter.
        if (k.shares.empty() || k.lines.front().first == 0) continue;
        // With a carrier the save check takes the shares as they are.
        b.Config().ShowFreight = true;
        // The header's fee has to equal the sum of the lines, for example 1.6667 + 1.6667 + 1.6666
        // = 5. The carrier is needed too, because freight without one is refused.
        b.Set(b.bill, "TOTALMONEY1", Variant(fee));
        b.Set(b.bill, "VENDOR_ID", Variant(int64_t(10401)));
        EXPECT_TRUE(b.Validator().CheckBill()) << b.Said();
    }
}

namespace {

// The server's look-ups of a line stay out of the editor's tests: counted only.
class LineHandler : public RulesHandler {
public:
    using TqxBillActionHandler::FillMultiInfo;
    // An override hides the base functions of the same name; the using-declaration above keeps
    // them callable on this class.
    void FillMultiInfo() override { ++multiInfo; }
    int multiInfo = 0;
};

// A sale being typed: a header with its discount, freight and allowance, one
// line of goods 7 ("可乐", 12 to its help unit), the editor on both (bound to
// the line's field changes as the window binds it) with the operator's limit
// at 80 %; formats money "0.00", price "#,##0.000", quantity "0.0".
struct Edited : Dialogs {
    data::DataTable bill{"BILL"}, detail{"BILLDETAIL"};
    LineHandler h;
    OneGoods goods;
    // Takes references to both tables and the handler's address, so it has to be declared after
    // them.
    TqxBillEditor editor{bill, detail, &h};
    // The formats live in the client's global configuration. These initialisers run before the
    // constructor's body overwrites it, so they hold the values found, and the destructor can put
    // them back for the next test.
    const std::string money = ClientConfig().MoneyFormat, price = ClientConfig().PriceFormat,
                      qty = ClientConfig().QtyFormat;

    Edited() {
        using data::DataType;
        bill.AddField("DISCRATE", DataType::Double);
        for (const char* f : {"TOTALMONEY1", "GIVEUPMONEY"}) bill.AddField(f, DataType::Currency);
        for (const char* f : {"ID_", "GOODS_ID"}) detail.AddField(f, DataType::Int64);
        for (const char* f : {"QTY", "GOODSRATE", "HELPQTY", "DISCRATE"}) detail.AddField(f, DataType::Double);
        for (const char* f : {"PRICE", "TOTALMONEY", "TOTALMONEY3"}) detail.AddField(f, DataType::Currency);
        bill.Open();
        detail.Open();
        // In field order: discount rate 90, freight 5, allowance 0.
        bill.AppendRecord({Variant(90.0), Variant(Currency::FromInt(5)), Variant(Currency())});
        detail.AppendRecord({Variant(int64_t(1)), Variant(int64_t(7)), Variant(1.0), Variant(1.0), Variant::Null(),
                             Variant(100.0), Variant(Currency::FromInt(3)), Variant(Currency::FromInt(3)),
                             Variant::Null()});
        // Bound after the record is in place, so the starting values are stored as given and do
        // not run through the editor's rules.
        detail.OnFieldChange = [this](data::DataTable& t, int f) { editor.LineFieldChanged(t, f); };
        goods.goods.id = 7;
        goods.goods.name = "可乐";
        goods.goods.HelpRate = 12;
        h.RegisterInterface<IqxBillGoods>(&goods);
        Config().BillTypeCode = "Sale";
        Config().IsGoodsBill = true;
        editor.DiscountLimit = [] { return Exact(80); };
        ClientConfig().MoneyFormat = "0.00";
        ClientConfig().PriceFormat = "#,##0.000";
        ClientConfig().QtyFormat = "0.0";
    }
    ~Edited() {
        ClientConfig().MoneyFormat = money;
        ClientConfig().PriceFormat = price;
        ClientConfig().QtyFormat = qty;
    }
    TqxBillConfiguration& Config() { return *h.GetBillConfig(); }
    // A line's value typed (the line stays in edit, as in the grid).
    void Type(const char* field, const Variant& v) {
        // Opens an edit only when none is open, so several typed values gather in one pending
        // change that can be posted or undone together.
        if (!detail.InEdit()) detail.Edit();
        detail.SetValue(field, v);
    }
    std::string Text(data::DataTable& t, const char* field) {
        const Variant v = t.Value(field);
        // Null gets a word of its own, so it cannot be confused with 0. Money is printed from its
        // own type with the decimals it holds, not in the display format, which is what lets a
        // test see 1.2345 next to 1.235.
        return v.IsEmptyOrNull() ? std::string("null") : v.Get<Currency>() ? v.AsCurrency().ToString() : v.AsString();
    }
};

}  // namespace

// Each figure keeps its type and is rounded exactly, halves away from zero:
// header money, line prices, quantities and money; a line's freight share
// keeps its 1/10000 so the shares still add up to the fee.
TEST(BillEditor, FiguresAreRoundedExactlyToTheirFormatsInTheirOwnType) {
    struct Case {
        bool header;
        const char* field;
        Variant typed;
        const char* stored;
        bool roundLines = true;
    };
    // 12.345 becomes 12.35 and -1.2345 becomes -1.235, both away from zero. The large amount
    // guards against a detour through a double: near 12345678901234 doubles lie 1/512 apart, so
    // .565 would turn into about .5645 and round to .56 instead of .57. Without line rounding the
    // price keeps 1.2345, while the header's allowance is still rounded.
    const Case cases[] = {
        {true, "GiveUpMoney", Variant(Currency::Parse("12.345")), "12.35"},
        {true, "TOTALMONEY1", Variant(Currency::Parse("1.2345")), "1.2345"},
        {false, "PRICE", Variant(Currency::Parse("1.2345")), "1.235"},
        {false, "price", Variant(Currency::Parse("-1.2345")), "-1.235"},
        {false, "QTY", Variant(2.25), "2.3"},
        {false, "TOTALMONEY", Variant(Currency::Parse("2.345")), "2.35"},
        {false, "TOTALMONEY", Variant(Currency::Parse("12345678901234.565")), "12345678901234.57"},
        {false, "TOTALMONEY3", Variant(Currency::Parse("1.2345")), "1.2345"},
        {false, "DISCRATE", Variant(95.555), "95.555"},
        {false, "PRICE", Variant(Currency::Parse("1.2345")), "1.2345", false},
        {true, "GIVEUPMONEY", Variant(Currency::Parse("1.005")), "1.01", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        Edited e;
        e.Config().RoundLineFigures = k.roundLines;
        data::DataTable& t = k.header ? e.bill : e.detail;
        // With the rules on, writing the field would already round it, and the call below would
        // have nothing left to prove.
        e.editor.WithoutRules([&] {
            t.Edit();
            t.SetValue(k.field, k.typed);
        });
        e.editor.FormatNumberField(t, k.header, k.field);
        EXPECT_EQ(e.Text(t, k.field), k.stored);
        EXPECT_EQ(t.Value(k.field).Type(), k.typed.Type());
    }
}

TEST(BillEditor, DiscountsBelowTheOperatorsLimitAreRefusedWithItsTip) {
    const char* tip = "已超出该操作员的最高打折权限 ％80.00 !";
    struct Case {
        const char* name;
        bool header;  // the header's typed text, else the line's value
        Variant typed;
        bool allowed;
        const char* stored;  // the line's rate afterwards
        const char* said;
        bool checked = true, closing = false;
    };
    // The rate is rounded before it is compared: 79.999 becomes 80 and passes, 79.99 stays below
    // and is refused. In the header, empty text means 100 and text that is no number is let
    // through. The header cases leave the line's rate at 100, since that call only checks.
    const Case cases[] = {
        {"rounds to the limit", false, Variant(79.999), true, "80", ""},
        {"below the limit", false, Variant(79.99), false, "100", tip},
        {"cleared", false, Variant::Null(), true, "null", ""},
        {"limit not checked", false, Variant(50.0), true, "50", "", false},
        {"window closing", false, Variant(50.0), true, "50", "", true, true},
        {"header below", true, Variant(std::string("79")), false, "100", tip},
        {"header at", true, Variant(std::string(" 80 ")), true, "100", ""},
        {"header empty is 100", true, Variant(std::string("")), true, "100", ""},
        {"header no number", true, Variant(std::string("八折")), true, "100", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Edited e;
        e.Config().CheckDiscountLimit = k.checked;
        e.editor.Closing = k.closing;
        // Leaves an edit open with price 4 in it. Accepting the rate posts both changes; refusing
        // it cancels the whole edit, so the price falls back to 3 together with the rate.
        if (!k.header) e.Type("PRICE", Variant(Currency::FromInt(4)));
        const bool allowed =
            k.header ? e.editor.HeaderDiscountAllowed(k.typed.AsString()) : e.editor.SetLineDiscount(k.typed);
        EXPECT_EQ(allowed, k.allowed);
        EXPECT_EQ(e.Said(), k.said);
        EXPECT_EQ(e.Text(e.detail, "DISCRATE"), k.stored);
        EXPECT_FALSE(e.detail.InEdit());
        if (!k.header) {
            EXPECT_EQ(e.Text(e.detail, "PRICE"), allowed ? "4" : "3") << "a refusal undoes the line's change";
        }
    }
}

// The allowance goes from the typed text to the header as money: no figure of
// a large amount is lost on the way.
TEST(BillEditor, TheAllowanceIsTakenAsMoneyWithinTheMoneyStylesRange) {
    using Range = TqxBillEditor::TqxMoneyRange;
    // A range left at its defaults sets no limit, as the large amount accepted under none shows.
    // The limits of upTo50 belong to the range: 50 itself is accepted.
    const Range none, upTo50{Currency(), Currency::FromInt(50)};
    const char* outside = "输入金额错误，输入值应该在 0.00 和 50.00 之间!";
    struct Case {
        const char* typed;
        Range range;
        bool ok;
        const char* stored;
        const char* said;
    };
    // 12.345 is rounded to 12.35 before it is stored, and empty text means 0. Text that is no
    // amount gets the range message when a range is set, and the message quoting the text when
    // there is none.
    const Case cases[] = {
        {"12.345", upTo50, true, "12.35", ""},
        {" 7 ", upTo50, true, "7", ""},
        {"", upTo50, true, "0", ""},
        {"50", upTo50, true, "50", ""},
        {"60", upTo50, false, "1", outside},
        {"-1", upTo50, false, "1", outside},
        {"abc", upTo50, false, "1", outside},
        {"12345678901234.56", none, true, "12345678901234.56", ""},
        {"abc", none, false, "1", "“abc”不是有效的金额！"},
        {"1e30", none, false, "1", "“1e30”不是有效的金额！"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        Edited e;
        // Starts from 1 so that a refusal, which leaves 1, differs from empty text, which stores
        // 0.
        e.editor.SetHeaderValue("GIVEUPMONEY", Variant(Currency::FromInt(1)));
        e.editor.AllowanceRange = k.range;
        EXPECT_EQ(e.editor.SetAllowance(k.typed), k.ok);
        EXPECT_EQ(e.Text(e.bill, "GIVEUPMONEY"), k.stored);
        EXPECT_EQ(e.Said(), k.said);
    }
    // A style's bound beyond what money holds bounds nothing on its side.
    ui::SpinEditStyle style("StyleMoney");
    EXPECT_EQ(TqxBillEditor::RangeOf(style).Max, Currency());
    style.MinValue = -10;
    style.MaxValue = 1e20;
    const Range r = TqxBillEditor::RangeOf(style);
    EXPECT_EQ(r.Min, Currency::FromInt(-10));
    // The upper bound ends up near the top of what money can hold. Had it dropped to 0 instead,
    // the range would have been -10 to 0 and would refuse any positive amount.
    EXPECT_GT(r.Max, Currency::Parse("922337203685477"));
}

TEST(BillEditor, AQuantityLooksUpOnlyWhatTheLineDoesNotBringItself) {
    struct Case {
        const char* name;
        TqxQtyFollowInput in;
        TqxQtyFollow out;
    };
    // Starts with all three look-ups configured, so each case names just the circumstance that
    // switches some of them off.
    auto in = [](auto change) {
        TqxQtyFollowInput i;
        i.MultiInfo = i.RetailPrice = i.RefreshCostOnQty = true;
        change(i);
        return i;
    };
    // Expected in the order multi info, retail info, cost price. Choosing goods leaves only the
    // cost price, bulk writing leaves only the retail info, and goods filling the lines leave
    // none.
    const Case cases[] = {
        {"typed", in([](auto&) {}), {true, true, true}},
        {"goods being chosen", in([](auto& i) { i.GoodsSelecting = true; }), {false, false, true}},
        {"goods filling lines", in([](auto& i) { i.FillingGoods = true; }), {false, false, false}},
        {"lines written in bulk", in([](auto& i) { i.Bulk = true; }), {false, true, false}},
        {"batch cost method", in([](auto& i) { i.CostEcc = 2; }), {true, true, false}},
        {"nothing configured", TqxQtyFollowInput{}, {false, false, false}},
    };
    for (const Case& k : cases) {
        const TqxQtyFollow f = QtyFollows(k.in);
        EXPECT_EQ(f.MultiInfo, k.out.MultiInfo) << k.name;
        EXPECT_EQ(f.RetailInfo, k.out.RetailInfo) << k.name;
        EXPECT_EQ(f.CostPrice, k.out.CostPrice) << k.name;
    }
}

TEST(BillEditor, ATypedQuantityMovesTheHelpQuantityAndRoundsTheLineUnlessGoodsFillIt) {
    Edited e;
    std::vector<std::string> hooked;
    // Collects the field names in the order the hook hears them, so the test can tell which change
    // came first.
    e.editor.AfterLineChange = [&](data::DataTable&, const std::string& f) { hooked.push_back(f); };
    // A price of more decimals than the format, written with the rules off, waits.
    e.editor.WithoutRules([&] { e.Type("PRICE", Variant(Currency::Parse("1.2345"))); });
    EXPECT_EQ(e.Text(e.detail, "PRICE"), "1.2345");
    EXPECT_TRUE(hooked.empty());

    // Typed: 30 in units of 1, 12 to the help unit; the whole line is rounded.
    e.Type("QTY", Variant(30.04));
    EXPECT_EQ(e.Text(e.detail, "QTY"), "30");
    EXPECT_EQ(e.Text(e.detail, "HELPQTY"), "2.5") << "30.04 ÷ 12, then rounded with the line";
    EXPECT_EQ(e.Text(e.detail, "PRICE"), "1.235");
    EXPECT_EQ(e.h.multiInfo, 1);
    EXPECT_EQ(hooked.front(), "QTY");
    // Typing the quantity leaves TOTALMONEY at its starting 3 here, because nothing in this test
    // recalculates the line. The 7.5 typed next counts at once, before any post.
    EXPECT_EQ(e.editor.LinesMoney(), Currency::FromInt(3)) << "the line being edited as typed";
    e.Type("TOTALMONEY", Variant(Currency::Parse("7.5")));
    EXPECT_EQ(e.editor.LinesMoney(), Currency::Parse("7.5"));

    // Goods filling the line: only the changed figure, nothing looked up.
    e.editor.WithoutRules([&] { e.Type("PRICE", Variant(Currency::Parse("1.2345"))); });
    e.editor.FillingGoods = true;
    e.Type("QTY", Variant(2.26));
    EXPECT_EQ(e.Text(e.detail, "QTY"), "2.3");
    EXPECT_EQ(e.Text(e.detail, "PRICE"), "1.2345");
    EXPECT_EQ(e.h.multiInfo, 1);
    e.editor.FillingGoods = false;

    // Without a help rate the help quantity is 0; a line of a money bill follows nothing.
    e.goods.goods.HelpRate = 0;
    e.Type("QTY", Variant(3.0));
    EXPECT_EQ(e.detail.Value("HELPQTY").AsDouble(), 0);
    e.Config().IsGoodsBill = false;
    e.Type("QTY", Variant(4.0));
    // The two look-ups come from typing 30.04 and 3. The 2.26 written while goods filled the line
    // and the 4 on the money bill add none.
    EXPECT_EQ(e.h.multiInfo, 2);
}
