// The bill validator's, the bill editor's and the bill window's rules on plain tables, with
// neither a window nor a server: the captions they quote come from the
// configuration, their questions and tips go through the dialog seam.
#include <gtest/gtest.h>

#include <QKeySequence>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "qxBillAccounts.h"
#include "qxBillAction.h"
#include "qxBillCommands.h"
#include "qxBillConfig.h"
#include "qxBillDataObject.h"
#include "qxBillDetailCells.h"
#include "qxBillDetailColumns.h"
#include "qxBillEditor.h"
#include "qxBillFreight.h"
#include "qxBillGridRules.h"
#include "qxBillHeaderRules.h"
#include "qxBillLineRules.h"
#include "qxBillRecalc.h"
#include "qxBillRules.h"
#include "qxBillTableBinding.h"
#include "qxBillTypedText.h"
#include "qxBillValidator.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxMoneyFormat.h"
#include "qxROMapping.h"
#include "qxText.h"

using namespace qx;

namespace {

// Stands in for the goods list with one goods held by value in the stub. Adding, removing and
// loading do nothing, sale information is always null and the count is fixed at 1, so a test sees
// exactly the goods it set up and nothing a rule does can change the list.
class OneGoods : public IqxBillGoods {
public:
    TqxGoodsBaseInfo goods;
    // Matches by id alone and yields null for another id. The pointer leads into the stub itself,
    // so nothing is handed over to the caller, and a later change to the goods, such as a test
    // setting its help rate to 0, shows at the next look-up.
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
    // The factories have to be in place before CreateObjects is called. Each gets the handler as
    // its owner, and the tests then reach the three objects through GetBillDataObject,
    // GetBillConfig and QueryInterface.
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
    // Requests in the order they were shown. Said() quotes just the newest, so a test that makes
    // several checks on one fixture clears this list before it claims that nothing was asked.
    std::vector<TqxDialogRequest> said;
    // Used for requests with more than one button. A tip has a single button and gets OK whatever
    // stands here, so pdrCancel in a case can turn down a question but not a tip.
    TqxDialogResult answer = pdrOk;
    TqxDialogPresenter before;

    // The presenter is shared by the whole process and the installed lambda holds this object's
    // address, so the object has to stay where it was built. The former presenter is kept and put
    // back on destruction, which keeps one test's recorder out of the next.
    Dialogs() {
        before = SetDialogPresenter([this](const TqxDialogRequest& r) {
            said.push_back(r);
            // The number of buttons tells a question from a tip. With two buttons and answer set
            // to pdrCancel the caller sees a cancel; with one button it sees OK.
            return r.Buttons.size() > 1 ? answer : pdrOk;
        });
    }
    ~Dialogs() { SetDialogPresenter(before); }
    // Yields an empty text when no dialog came up, so a case that expects "" also claims that the
    // rule stayed silent.
    std::string Said() const { return said.empty() ? std::string() : said.back().Text; }
};

// The handler's tables are plain ones:
// one complete purchase bill with one line of goods 7 ("可乐").
struct Bill : Dialogs {
    // Declared before the handler and so destroyed after it: the data object inside the handler is
    // given pointers to these two tables, and they stay valid for as long as the handler lives.
    data::DataTable bill{"BILL"}, detail{"BILLDETAIL"};
    RulesHandler h;
    OneGoods goods;

    // Fields are added first, then the tables are opened, then one row is appended to each. The
    // row values go by position, so a new field has to be added to the field list and to the row
    // at the same place.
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
        // In field order: maker 0, operator 10001, no carrier, today's date, no hope date, no
        // freight fee. The maker 0 passes the complete case below while a null maker is refused,
        // so for this check 0 is a value and not a gap.
        bill.AppendRecord({Variant(int64_t(0)), Variant(int64_t(10001)), Variant::Null(), Variant(Now()),
                           Variant::Null(), Variant::Null()});
        detail.AppendRecord({Variant(int64_t(1)), Variant(int64_t(7)), Variant(int64_t(1)), Variant(int64_t(1)),
                             Variant(2.0), Variant(Currency::FromInt(3)), Variant(Currency::FromInt(6)),
                             Variant(Currency::FromInt(6)), Variant::Null()});
        // The data object works on the fixture's own tables, so a change made through Set is what
        // the next CheckBill reads.
        h.GetBillDataObject()->SetBillDataSet(&bill);
        h.GetBillDataObject()->SetDetailDataSet(&detail);
        goods.goods.id = 7;
        goods.goods.name = "可乐";
        h.RegisterInterface<IqxBillGoods>(&goods);
        Config().BillTypeCode = "Purchase";
        Config().IsGoodsBill = true;
    }
    TqxBillConfiguration& Config() { return *h.GetBillConfig(); }
    // The interface found at the handler is cast back to the concrete validator, since the tests
    // call that class directly. The cast works because RulesHandler's factory makes exactly this
    // class.
    TqxBillValidator& Validator() { return *dynamic_cast<TqxBillValidator*>(h.QueryInterface<IqxBillValidator>()); }
    // Changes one field of the first row and posts it, so a check never meets a half-edited row.
    // It moves the table to its first row, so a test that cares about the current line has to look
    // at it before calling this.
    void Set(data::DataTable& t, const char* field, const Variant& v) {
        t.First();
        t.Edit();
        t.SetValue(field, v);
        t.Post();
    }
};

}  // namespace

// A line's figures, exactly, from the one function the bill window, the
// import and the save's check take them from, and its one limit either way.
TEST(BillRules, ALinesFiguresAndTheirLimitComeFromOneFunction) {
    // The figures are given as decimal texts and compared as texts, so no binary fraction gets in.
    // Second case: 2.3456 × 90 % = 2.11104; with 13 % tax 2.3854752; times 7 the money is
    // 16.6983264, of which 7 × 2.11104 × 0.13 = 1.9210464 is tax. Nothing is rounded on the way.
    const struct {
        const char *qty, *price, *disc, *tax;
        const char *discPrice, *taxPrice, *taxMoney, *money;
        // A total of 99999999999 is still inside the limit and 100000000000 is beyond it. The case
        // with quantity -1000000 shows that the limit holds for the amount without its sign, so
        // returns are bounded like sales.
        bool beyond;
    } cases[] = {
        {"3", "33.3333", "100", "0", "33.3333", "33.3333", "0", "99.9999", false},
        {"7", "2.3456", "90", "13", "2.11104", "2.3854752", "1.9210464", "16.6983264", false},
        {"999999.99999", "100000", "100", "0", "100000", "100000", "0", "99999999999", false},
        {"1000000", "100000", "100", "0", "100000", "100000", "0", "100000000000", true},
        {"-1000000", "100000", "100", "0", "100000", "100000", "0", "-100000000000", true},
    };
    for (const auto& c : cases) {
        const billrules::LineFigures f =
            billrules::FiguresOfLine(Exact::Parse(c.qty), Exact::Parse(c.price), Exact::Parse(c.disc), Exact::Parse(c.tax));
        EXPECT_EQ(f.discPrice.ToString(), c.discPrice) << c.qty;
        EXPECT_EQ(f.taxPrice.ToString(), c.taxPrice) << c.qty;
        EXPECT_EQ(f.tax.ToString(), c.taxMoney) << c.qty;
        EXPECT_EQ(f.money.ToString(), c.money) << c.qty;
        EXPECT_EQ(f.beyond, c.beyond) << c.qty;
    }
    // Checked while compiling: the recalculation and the line rules have to name the same limit,
    // or one could accept a total that the other calls too large. Changing one constant alone
    // stops the build.
    static_assert(TqxBillRecalc::MaxLineTotal == billrules::kMaxLineTotal);
}

TEST(BillRules, SaveChecksQuoteTheCaptionsTheFormGave) {
    struct Case {
        const char* name;
        // Spoils the complete bill in one place, so the message seen belongs to that one gap. The
        // first case changes nothing and proves that the fixture itself passes.
        std::function<void(Bill&)> change;
        const char* caption;  // configuration entry "name=caption"; empty: none
        bool passes;
        const char* said;
    };
    // With the entry "edOperator=业务员" the missing operator is reported as 请选择业务员！, while without
    // an entry the default word 经手人 is used. The quantity cases work the same way, and a null
    // quantity is refused like a 0.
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
             // Storehouse 0 on the line counts as none once the bill allows a storehouse per line.
             // The message takes the header editor's caption, although the value is missing on the
             // line.
             b.Config().MultiStorehouse = true;
             b.Set(b.detail, "DESTSTOREHOUSE_ID", Variant(int64_t(0)));
         },
         "edStoreHouse=入库仓库", false, "请选择入库仓库！"},
        {"freight without carrier",
         [](Bill& b) {
             // The header's fee and the line's share are both 1, so the amounts agree and the
             // missing carrier is all that is left to object to: VENDOR_ID is null in the fixture.
             b.Config().ShowFreight = true;
             b.Set(b.detail, "TOTALMONEY3", Variant(Currency::FromInt(1)));
             b.Set(b.bill, "TOTALMONEY1", Variant(Currency::FromInt(1)));
         },
         "", false, "请选择运输单位!"},
    };
    for (const Case& k : cases) {
        Bill b;
        // An empty entry leaves the configuration alone, so the defaults are quoted. Otherwise the
        // text is split at its first equals sign, the name before it and the caption after it.
        if (*k.caption) {
            const std::string s = k.caption;
            b.Config().SetCaption(s.substr(0, s.find('=')), s.substr(s.find('=') + 1));
        }
        k.change(b);
        // CheckBill runs before Said is read, since the validator gives its reason through the
        // dialog and returns just yes or no. Each case has a fresh Bill, so no earlier message can
        // be mistaken for this one.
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
    // Where no question is expected the answer is set to pdrCancel on purpose: if the rule asked
    // after all, both the result and the recorded text would differ. Price 0 is not below zero and
    // so raises no question here, and -0.01 shows that the rule starts at the first cent.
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
        // The question quotes the caption configured for the PRICE field, so it is set to a known
        // word before the check runs.
        b.Config().SetCaption("PRICE", "单价");
        b.answer = k.answer;
        b.Set(b.detail, "PRICE", Variant(Currency::FromDouble(k.price)));
        EXPECT_EQ(b.Validator().CheckBill(), k.passes) << k.type << " " << k.price;
        EXPECT_EQ(b.Said(), k.said) << k.type << " " << k.price;
    }
}

TEST(BillRules, ZeroChecksNameTheGoodsAndTheCaption) {
    Bill b;
    // The caption is stored under "price" and asked for as "PRICE", so the lookup of captions must
    // not depend on upper or lower case.
    b.Config().SetCaption("price", "进价");
    b.Set(b.detail, "PRICE", Variant(Currency()));
    // With true as second argument a zero is put as a question, so the clerk's answer decides:
    // cancel fails the check and OK passes it, with the same bill both times.
    b.answer = pdrCancel;
    EXPECT_FALSE(b.Validator().CheckZero("PRICE", true));
    EXPECT_EQ(b.Said(), "[可乐] 的进价为“0”, 是否继续？");
    b.answer = pdrOk;
    EXPECT_TRUE(b.Validator().CheckZero("PRICE", true));
    // With false a zero is refused outright. The answer is still pdrOk from the step before, which
    // shows that no consent can override this form of the check.
    EXPECT_FALSE(b.Validator().CheckZero("PRICE", false));
    EXPECT_EQ(b.Said(), "[可乐] 的进价必须“ > 0”!");
    b.Set(b.detail, "PRICE", Variant(Currency::FromInt(1)));
    // The messages of the earlier checks have to go first, otherwise the empty list asked for
    // below could never be found. A price of 1 then passes the strict form without a dialog.
    b.said.clear();
    EXPECT_TRUE(b.Validator().CheckZero("PRICE", false));
    EXPECT_TRUE(b.said.empty());
}

// "自动分摊": the fee over the lines by base quantity (QTY × GOODSRATE), each
// share to 1/10000, the last line taking what rounding left; the shares then
// pass the save check's comparison with 运费合计 to the cent.
TEST(BillRules, FreightSharesAddUpToTheFeeAndPassTheSaveCheck) {
    // One fee with its lines and the shares expected in line order. An empty share list stands for
    // a refusal, in which case the column has to stay null on all lines.
    struct Case {
        const char* name;
        const char* fee;
        std::vector<std::pair<double, Variant>> lines;  // quantity, unit rate (null: 1)
        std::vector<std::string> shares;               // empty: refused, nothing written
    };
    const Variant one(1.0), none = Variant::Null();
    // Ten over three equal lines gives 3.3333 twice, and the last takes 10 - 6.6666 = 3.3334. With
    // five the rounding goes up, 1.6667 twice, so the last gets less: 1.6666. Two cartons at rate
    // 12 weigh 24, as much as 24 singles whose null rate counts as 1, hence 5 each. With no base
    // quantity at all there is nothing to divide by.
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
        // The field is added while the table is closed. The expected shares cover just the lines
        // appended below, so the reopened table has to start empty; the fixture's own line of
        // quantity 2 would otherwise take a share.
        b.detail.Close();
        b.detail.AddField("GOODSRATE", data::DataType::Double);
        b.detail.Open();
        int64_t id = 1;
        for (auto& [qty, rate] : k.lines)
            b.detail.AppendRecord({Variant(id++), Variant(int64_t(7)), Variant(int64_t(1)), Variant(int64_t(1)),
                                   Variant(qty), Variant(Currency::FromInt(3)), Variant(Currency::FromInt(6)),
                                   Variant(Currency::FromInt(6)), Variant::Null(), rate});
        // Rows count from 0, so this is the second line, and each case has at least two. Standing
        // off the first row lets the later check notice an AssignFreight that walks the table and
        // does not come back.
        b.detail.MoveTo(1);
        const Currency fee = Currency::FromDouble(std::stod(k.fee));
        EXPECT_EQ(AssignFreight(b.detail, fee), !k.shares.empty());
        EXPECT_EQ(b.detail.RecNo(), 1) << "the current line stays";
        std::vector<std::string> written;
        // Rows are read by index without moving the current line. Null shares are left out, so a
        // refused fee leaves the list empty, while a line of quantity 0 still counts because it
        // was given a written 0.
        for (int i = 0; i < b.detail.RecordCount(); ++i) {
            const Variant& v = b.detail.RowValues(i).at(static_cast<size_t>(b.detail.FieldIndex("TOTALMONEY3")));
            if (!v.IsEmptyOrNull()) written.push_back(v.AsCurrency().ToString());
        }
        EXPECT_EQ(written, k.shares);
        // The save check has its own objection to a quantity of 0, and a refused fee has no shares
        // to compare, so neither kind of case goes on to it.
        if (k.shares.empty() || k.lines.front().first == 0) continue;
        // With a carrier the save check takes the shares as they are.
        b.Config().ShowFreight = true;
        // The header gets the fee that was spread and a carrier. For the third case the shares add
        // up as 1.6667 + 1.6667 + 1.6666 = 5.0000, so the comparison with the header has nothing
        // to object to.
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
    // Takes the place of the look-up and counts calls, so a test can tell whether a field change
    // asked for one. The using line above is needed because an override hides the base class's
    // other functions of the same name.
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
    // Declared after the tables and the handler because its constructor is given all three. Moving
    // it up would hand it members that are not built yet.
    TqxBillEditor editor{bill, detail, &h};
    // The client's formats are shared by the process. These copies are taken while the members are
    // built, before the constructor body overwrites the formats, so the destructor can put back
    // what was there and other tests keep their own.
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
        // The header starts with discount 90, freight 5 and allowance 0. The line below has
        // quantity 1, unit rate 1, no help quantity, discount 100, price 3 and money 3; the tests
        // compare against these values after a refusal.
        bill.AppendRecord({Variant(90.0), Variant(Currency::FromInt(5)), Variant(Currency())});
        detail.AppendRecord({Variant(int64_t(1)), Variant(int64_t(7)), Variant(1.0), Variant(1.0), Variant::Null(),
                             Variant(100.0), Variant(Currency::FromInt(3)), Variant(Currency::FromInt(3)),
                             Variant::Null()});
        // Bound after the first line is in place, so filling the fixture does not set off the
        // editor's rules. From here on a change of a line field reaches LineFieldChanged unless
        // the editor's rules are switched off.
        detail.OnFieldChange = [this](data::DataTable& t, int f) { editor.LineFieldChanged(t, f); };
        goods.goods.id = 7;
        goods.goods.name = "可乐";
        goods.goods.HelpRate = 12;
        h.RegisterInterface<IqxBillGoods>(&goods);
        Config().BillTypeCode = "Sale";
        Config().IsGoodsBill = true;
        // The limit is supplied as a function, so a test needs no operator and no server. It
        // returns an exact 80, which keeps the comparison with a typed 79.99 free of binary
        // fractions.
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
        // Starts an edit just when none is pending, so several typed values share one edit and can
        // be undone together. Nothing is posted here; whether the line is kept is up to the code
        // under test.
        if (!detail.InEdit()) detail.Edit();
        detail.SetValue(field, v);
    }
    // A null shows as "null" and so differs from an amount of 0. Money is turned into text by its
    // own type, which lets the tests compare its digits exactly.
    std::string Text(data::DataTable& t, const char* field) {
        const Variant v = t.Value(field);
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
        // With this switch off, line prices keep the decimals they were typed with. Header money
        // is rounded all the same: the last case turns 1.005 into 1.01.
        bool roundLines = true;
    };
    // Money has two decimals, the price three and the quantity one, so 12.345 becomes 12.35,
    // 1.2345 becomes 1.235 and 2.25 becomes 2.3; -1.2345 goes to -1.235, away from zero. The
    // amount 12345678901234.565 needs exact arithmetic, since doubles of that size lie about 0.002
    // apart. Both freight fields and the discount rate stay as typed.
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
        // The raw value is written with the rules off, otherwise the line's own change handler
        // could round it first and the call below would have nothing left to prove.
        e.editor.WithoutRules([&] {
            t.Edit();
            t.SetValue(k.field, k.typed);
        });
        e.editor.FormatNumberField(t, k.header, k.field);
        EXPECT_EQ(e.Text(t, k.field), k.stored);
        // Rounding must not turn money into a double or a quantity into money, since later
        // arithmetic and saving go by the type of the value.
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
    // The rate is rounded to two decimals before it is compared: 79.999 becomes 80.00 and passes,
    // 79.99 stays below and is refused. A cleared rate is allowed and stored as null. For the
    // header the line's 100 remains in all cases, because that call just judges the text. A text
    // that is no number passes here and is refused by SetHeaderValue.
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
        // While the window closes the limit is not enforced, so 50 goes through without a tip that
        // would hold up the closing.
        e.editor.Closing = k.closing;
        // Leaves a price change pending on the line before the discount is tried. Accepting the
        // rate posts both, so the price reads 4; refusing it cancels the whole edit and the price
        // is 3 again.
        if (!k.header) e.Type("PRICE", Variant(Currency::FromInt(4)));
        // Two entry points with different duties: the header's call answers yes or no for a text,
        // while the line's call also stores the rate and ends the edit.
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
// A text typed into a figure of the header that is none is refused quoting it
// whole, in the system's words; the figure stays.
TEST(BillEditor, AHeaderFigureTypedAsNoFigureIsRefusedQuotingItWhole) {
    // Two hundred letters are long enough to show up a message built in a short buffer or cut for
    // display.
    const std::string letters(200, 'A');
    const struct {
        const char* field;
        std::string typed;
        // The end of the message alone; the opening quote and the typed text are put in front when
        // comparing. The wording depends on the field: a rate is not a valid number, a fee not a
        // valid amount.
        const char* said;
    } cases[] = {{"DISCRATE", letters, "”不是有效的数字！"}, {"TOTALMONEY1", letters, "”不是有效的金额！"},
                 {"TOTALMONEY1", "12元", "”不是有效的金额！"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Edited e;
        const std::string before = e.Text(e.bill, c.field);
        // The refusal has to come as an exception, so reaching the line after the call counts as a
        // failure. The field is compared afterwards in either case, which catches a value written
        // before the text was found bad.
        try {
            e.editor.SetHeaderValue(c.field, Variant(c.typed));
            ADD_FAILURE() << "taken";
        } catch (const Exception& x) {
            EXPECT_EQ(std::string(x.what()), "“" + c.typed + c.said);
        }
        EXPECT_EQ(e.Text(e.bill, c.field), before);
    }
}

TEST(BillEditor, TheAllowanceIsTakenAsMoneyWithinTheMoneyStylesRange) {
    using Range = TqxBillEditor::TqxMoneyRange;
    // A range left at zero on both sides means no limit, which is why the large amount passes
    // under it. The second one runs from 0 to 50 with both ends allowed.
    const Range none, upTo50{Currency(), Currency::FromInt(50)};
    const char* outside = "输入金额错误，输入值应该在 0.00 和 50.00 之间!";
    struct Case {
        const char* typed;
        Range range;
        bool ok;
        const char* stored;
        const char* said;
    };
    // The text is trimmed, an empty one counts as 0, and 12.345 is rounded to 12.35. With a range
    // set, "abc" gets the same message as an amount outside it; without a range the text itself is
    // quoted as no valid amount. 1e30 is turned down in that way too.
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
        // An allowance of 1 is stored first, so a refusal that leaves the field alone reads 1 and
        // cannot be confused with an empty text taken as 0.
        e.editor.SetHeaderValue("GIVEUPMONEY", Variant(Currency::FromInt(1)));
        e.editor.AllowanceRange = k.range;
        EXPECT_EQ(e.editor.SetAllowance(k.typed), k.ok);
        EXPECT_EQ(e.Text(e.bill, "GIVEUPMONEY"), k.stored);
        EXPECT_EQ(e.Said(), k.said);
    }
    // A style's bound beyond what money holds bounds nothing on its side.
    ui::SpinEditStyle style("StyleMoney");
    // A style without limits yields an upper bound of zero, which SetAllowance reads as unbounded.
    EXPECT_EQ(TqxBillEditor::RangeOf(style).Max, Currency());
    style.MinValue = -10;
    // 1e20 is more than the money type can hold. The bound has to end up near the top of that
    // type's range and not wrap to a small or negative amount, which would refuse ordinary sums;
    // the lower bound -10 is kept as it is.
    style.MaxValue = 1e20;
    const Range r = TqxBillEditor::RangeOf(style);
    EXPECT_EQ(r.Min, Currency::FromInt(-10));
    EXPECT_GT(r.Max, Currency::Parse("922337203685477"));
}

TEST(BillEditor, AQuantityLooksUpOnlyWhatTheLineDoesNotBringItself) {
    struct Case {
        const char* name;
        TqxQtyFollowInput in;
        TqxQtyFollow out;
    };
    // Starts with all three look-ups configured and lets the case change one circumstance, so each
    // missing look-up in the result has a single cause.
    auto in = [](auto change) {
        TqxQtyFollowInput i;
        i.MultiInfo = i.RetailPrice = i.RefreshCostOnQty = true;
        change(i);
        return i;
    };
    // The expected flags stand in the order multi info, retail info, cost price. Choosing goods
    // holds back the first two but still refreshes the cost, filling holds back all three, and
    // bulk writing leaves just the retail look-up. Cost method 2 drops the cost price alone. The
    // last case has no switch on, so nothing follows.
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
    // Collects the field names handed to the hook, in order, to show that it is silent while the
    // rules are off and starts with QTY once the quantity is typed.
    std::vector<std::string> hooked;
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
    // The amount is still 3 because a change of quantity does not recalculate the line's money in
    // the editor. The sum includes the line that is in edit, as the 7.5 typed next shows.
    EXPECT_EQ(e.editor.LinesMoney(), Currency::FromInt(3)) << "the line being edited as typed";
    e.Type("TOTALMONEY", Variant(Currency::Parse("7.5")));
    EXPECT_EQ(e.editor.LinesMoney(), Currency::Parse("7.5"));

    // Goods filling the line: only the changed figure, nothing looked up.
    e.editor.WithoutRules([&] { e.Type("PRICE", Variant(Currency::Parse("1.2345"))); });
    // While goods fill the line the typed figure alone is rounded, so 2.26 becomes 2.3 and the
    // marker price keeps its 1.2345. The look-up count stays at 1, since the filling brings its
    // own values.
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
    // The second look-up came from the quantity 3 typed on the goods bill. The 4 typed after the
    // bill became a money bill added none.
    EXPECT_EQ(e.h.multiInfo, 2);
}

// Which detail cells take typing: one row per rule, the input the window reads.
TEST(BillDetailCells, DetailCellsTakeTypingByTheirColumnsRules) {
    using A = TqxCellAccess;
    // The first flag says whether the batch column is shown, the second whether it can be changed.
    // Not shown gives Off, shown but fixed gives ReadOnly.
    const TqxBatchColumnState off{}, shown{true, false}, open{true, true};
    struct Case {
        const char* column;
        TqxDetailCellInput in;
        A access;
    };
    auto in = [](auto change) {
        // The common starting point is a writable goods bill whose line has a base goods, so each
        // case names just what differs from it.
        TqxDetailCellInput i;
        i.GoodsBill = i.Writable = i.HasBaseGoods = true;
        change(i);
        return i;
    };
    auto same = [](auto&) {};
    // The unit shows how the rules rank: on a goods bill a locked unit is Off, but on another kind
    // of bill the lock has no effect and the column's own setting decides. That setting also
    // decides when the line has no base goods or the bill is not writable. A batch column that is
    // open still turns read-only on a bill that is not writable.
    const Case cases[] = {
        {"cvBillDetailOverDate", in(same), A::ReadOnly},
        {"cvBillDetailMultiUnitQty", in(same), A::ReadOnly},
        {"cvBillDetailPRICE", in(same), A::Column},
        {"cvBillDetailBARCODE", in([](auto& i) { i.CodeEditable = true; }), A::Editable},
        {"cvBillDetailGOODSNAME", in(same), A::Column},
        {"cvBillDetailQTY", in([](auto& i) { i.SerialRow = true; }), A::ReadOnly},
        {"cvBillDetailQTY", in(same), A::Column},
        {"cvBillDetailUNIT", in(same), A::Editable},
        {"cvBillDetailUNIT", in([](auto& i) { i.LockUnit = true; }), A::Off},
        {"cvBillDetailUNIT", in([](auto& i) { i.HasBaseGoods = false; }), A::Column},
        {"cvBillDetailUNIT", in([](auto& i) { i.Writable = false; }), A::Column},
        {"cvBillDetailUNIT", in([](auto& i) { i.GoodsBill = false; i.LockUnit = true; }), A::Column},
        {"cvBillDetailBatchCode", in([&](auto& i) { i.Batch = off; }), A::Off},
        {"cvBillDetailArea", in([&](auto& i) { i.Batch = shown; }), A::ReadOnly},
        {"cvBillDetailMadeDate", in([&](auto& i) { i.Batch = open; }), A::Editable},
        {"cvBillDetailFactory", in([&](auto& i) { i.Batch = open; i.Writable = false; }), A::ReadOnly},
    };
    // Taken by copy because the column name is filled into the input here and the table of cases
    // is const.
    for (Case k : cases) {
        k.in.Column = k.column;
        EXPECT_EQ(DetailCellAccess(k.in), k.access) << k.column;
    }
    // The overdue date: made date plus positive guarantee days.
    const Variant made(EncodeDate(2024, 2, 27));
    // 2024 is a leap year, so 27 February plus 3 days is 1 March. Without guarantee days or
    // without a made date there is no overdue date, and the text is empty instead of repeating the
    // made date.
    EXPECT_EQ(OverDateText(made, 3), DateTimeToStr(EncodeDate(2024, 3, 1)));
    EXPECT_EQ(OverDateText(made, 0), "");
    EXPECT_EQ(OverDateText(Variant::Null(), 30), "");
}

// A typed text is stored as typed or refused in the system's own words.
TEST(BillTypedText, TypedTextIsReadByItsKindOrRefused) {
    using K = TqxTypedKind;
    struct Case {
        K kind;
        const char* typed;
        // An empty Variant marks a refusal, while a null one is an accepted result meaning that
        // the field is cleared. The two must not be swapped when a case is added.
        Variant stored;  // empty: refused
        const char* refusal = "";
    };
    // A number keeps its digits as text, so 12.5 is not passed through a binary fraction here.
    // Dates have to exist and use dashes: 29 February passes for 2024 and fails for 2023. Twenty
    // digits do not fit a 64-bit id and are refused, not cut down.
    const Case cases[] = {
        {K::Number, " 12.5 ", Variant(std::string("12.5"))},
        {K::Number, "-3", Variant(std::string("-3"))},
        {K::Number, "", Variant::Null()},
        {K::Number, "十二", Variant(), "“十二”不是有效的数字！"},
        {K::Text, " 批号A ", Variant(std::string("批号A"))},
        {K::Date, "2024-02-29", Variant(EncodeDate(2024, 2, 29))},
        {K::Date, "2023-02-29", Variant(), "“2023-02-29”不是有效的日期！"},
        {K::Date, "2024/02/01", Variant(), "“2024/02/01”不是有效的日期！"},
        {K::Date, "  ", Variant::Null()},
        {K::Id, "10401", Variant(int64_t(10401))},
        {K::Id, "康师傅", Variant(), "“康师傅”不是有效的厂商！"},
        {K::Id, "99999999999999999999", Variant(), "“99999999999999999999”不是有效的厂商！"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        if (k.stored.IsEmpty()) {
            try {
                // The last argument is the caller's wording, with the typed text put in place of
                // %s. The id cases use it, while numbers and dates are refused in words of their
                // own although the same argument is passed.
                ReadTypedText(k.kind, k.typed, "“%s”不是有效的厂商！");
                ADD_FAILURE() << "taken";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), k.refusal);
            }
            continue;
        }
        const Variant v = ReadTypedText(k.kind, k.typed, "“%s”不是有效的厂商！");
        EXPECT_TRUE(v == k.stored) << v.AsStringDef("null");
    }
    // A header editor left as it shows its field changes nothing.
    struct Held {
        Variant stored;
        const char* typed;
        bool holds;
    };
    // The comparison goes by value, so 1,234.50 holds the amount 1234.5 in spite of its separator
    // and extra zero. An empty editor matches a null field and blanks around a text do not count,
    // which keeps a mere visit to an editor from marking the bill as changed.
    const Held held[] = {
        {Variant(Currency::Parse("1234.5")), "1,234.50", true}, {Variant(Currency::Parse("1234.5")), "1234.6", false},
        {Variant::Null(), "", true},         {Variant::Null(), "x", false},
        {Variant(std::string("备注")), " 备注 ", true},
    };
    for (const Held& k : held)
        EXPECT_EQ(HoldsHeaderValue(k.stored, Variant(std::string(k.typed))), k.holds) << k.typed;
}

// Every command has its enable rule and a key of its own that Qt reads as written.
TEST(BillCommands, CommandsHaveOneKeyEachAndAnEnableRule) {
    // The rules for an untouched state are enough here, because the test looks at which names
    // appear in them and not at whether a command is enabled.
    const auto rules = BillCommandRules(TqxBillCommandState{});
    std::set<std::string> names, keys;
    for (const TqxBillCommand& c : BillCommands()) {
        EXPECT_TRUE(names.insert(c.Name).second) << c.Name;
        EXPECT_TRUE(rules.count(c.Name)) << c.Name << " has no enable rule";
        // A command without a key is left out of the uniqueness check, since several may have
        // none.
        if (!*c.Key) continue;
        EXPECT_TRUE(keys.insert(c.Key).second) << c.Key << " is the key of two commands";
        // The key is read by Qt and written out again. A spelling that Qt does not know, or one
        // that it writes differently, comes back changed, so the table has to use Qt's own form,
        // such as Ctrl+Del.
        EXPECT_EQ(QKeySequence(QString::fromUtf8(c.Key)).toString().toStdString(), c.Key);
    }
    // The same comparison from the other side: a rule whose name matches no command would have no
    // effect. actQuickExport is the one rule allowed to stand without an entry in the command
    // list.
    for (const auto& [name, on] : rules)
        EXPECT_TRUE(names.count(name) || name == "actQuickExport") << name << " is no command";
    const struct {
        const char *name, *caption, *key;
    } cases[] = {
        {"actSave", "保存", "Ctrl+S"},           {"actAudit", "审核", "Ctrl+A"},
        {"actNewRecord", "增加明细[&A]", "Ins"}, {"actDeleteRecord", "删除明细[&D]", "Ctrl+Del"},
        {"actRedWord", "红冲", ""},              {"actSequenceView", "查看序列号", "F12"},
    };
    for (const auto& k : cases) {
        const auto c = std::find_if(BillCommands().begin(), BillCommands().end(),
                                    [&](const TqxBillCommand& x) { return std::string(x.Name) == k.name; });
        // Stops the test when the name is missing, as the next lines read through the iterator and
        // it must not be the end of the list.
        ASSERT_NE(c, BillCommands().end()) << k.name;
        EXPECT_STREQ(c->Caption, k.caption);
        EXPECT_STREQ(c->Key, k.key);
    }

    // A new bill follows a save or a post where the account set asks, never a repair task's bill.
    for (auto [type, setting, follows] : {std::tuple{"Purchase", true, true}, {"Purchase", false, false},
                                          {"dorepair", true, false}, {"RepairOver", true, false}})
        EXPECT_EQ(NewBillFollows(type, setting), follows) << type;

    // An imported bill's discount other than 100 goes to its lines; the
    // settlement detail is asked for the bill's day and total.
    data::DataTable bill("BILL");
    bill.AddField("DISCRATE", data::DataType::Double);
    bill.AddField("TOTALMONEY", data::DataType::Currency);
    bill.Open();
    // A bill without a row has no discount to pass on, and the parameters made from it carry no
    // total. Both calls must therefore cope with an open but empty table.
    EXPECT_FALSE(HeaderDiscountGoesToLines(bill));
    EXPECT_TRUE(AssignDetailParams(9, "JH-1", bill, Today()).ParamByName("p5").Value.IsEmpty());
    bill.AppendRecord({Variant::Null(), Variant(Currency::FromInt(250))});
    EXPECT_FALSE(HeaderDiscountGoesToLines(bill));
    // A rate of 0 is a discount that was given and goes to the lines, while the null rate checked
    // before it means that none was stated. 100 changes no price and stays in the header.
    for (auto [rate, goes] : {std::pair{100.0, false}, {95.0, true}, {0.0, true}}) {
        bill.Edit();
        bill.SetValue("DISCRATE", Variant(rate));
        bill.Post();
        EXPECT_EQ(HeaderDiscountGoesToLines(bill), goes) << rate;
    }
    // The day is the one passed in, not one read from the bill, and p5 comes from the bill's
    // TOTALMONEY, here 250.
    TqxParams p = AssignDetailParams(9, "JH-1", bill, EncodeDate(2026, 3, 1));
    ASSERT_EQ(p.Count(), 6);
    EXPECT_EQ(p.ParamByName("p1").Value.AsInt64(), 9);
    EXPECT_EQ(p.ParamByName("p2").Value.AsString(), "JH-1");
    EXPECT_EQ(p.ParamByName("p4").Value.AsDateTime(), EncodeDate(2026, 3, 1));
    EXPECT_EQ(p.ParamByName("p5").Value.AsCurrency(), Currency::FromInt(250));
    EXPECT_EQ(p.ParamByName("p6").Value.AsInt64(), 6);
}

// The hope date names who pays and the paid amount what comes in, by bill
// type; the agency confirmations keep the items' own captions.
TEST(BillHeaderRules, TheHeaderShowsWhatTheBillTypeHas) {
    struct Case {
        const char* type;
        const char* hopeDate;  // "": the item's own caption
        bool received;         // 收款金额
    };
    // Bill types are compared without regard to case, as "saleandreturn" shows. The agency types
    // have no hope date text of their own, yet AngencyOut still names its paid amount as received,
    // so the two captions are decided separately.
    const Case cases[] = {
        {"Purchase", "付款日期", false},      {"SaleReturn", "付款日期", false},
        {"Sale", "收款日期", true},           {"saleandreturn", "收款日期", true},
        {"PurchaseReturn", "收款日期", true}, {"AngencyOut", "", true},
        {"Receive", "", true},                {"OtherIncome", "", true},
        {"Pay", "", false},                   {"AngencyInConfirm", "", false},
        {"AngencyOutConfirm", "", false},     {"MoveGoods", "", false},
    };
    // Looks a name up in a list of pairs and returns nothing when it is missing. That keeps an
    // item the layout does not mention apart from one it mentions as hidden or with an empty text.
    auto find = [](const auto& list, const std::string& name) {
        const auto at = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == name; });
        return at == list.end() ? std::optional<std::decay_t<decltype(at->second)>>() : at->second;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        RulesHandler h;
        h.GetBillConfig()->BillTypeCode = k.type;
        const TqxHeaderLayout l = BillHeaderLayout(*h.GetBillConfig());
        // A missing entry is read as an empty text, which in the table of cases means that the
        // item keeps its own caption.
        EXPECT_EQ(find(l.Texts, "edHopeDate").value_or(""), k.hopeDate);
        EXPECT_EQ(find(l.Captions, "edCurMoney").value_or(""), k.received ? "收款金额" : "");
    }
    // The items follow the configuration; transfers name both storehouses.
    RulesHandler h;
    TqxBillConfiguration& c = *h.GetBillConfig();
    // Three switches are on and the rest stay at their defaults, so the hidden items in the loop
    // below are those whose switches were not touched.
    c.HasPayment = c.ShowFreight = c.ShowSourceStorehouse = true;
    TqxHeaderLayout l = BillHeaderLayout(c);
    for (auto [name, shown] : {std::pair{"edCurMoney", true}, {"BillOtherFeeGroup", true}, {"edSrcStoreHouse", true},
                               {"edDiscRate", false}, {"edHopeDate", false}})
        EXPECT_EQ(find(l.Shown, name), std::optional<bool>(shown)) << name;
    EXPECT_EQ(find(l.Texts, "edStoreHouse").value_or(""), "调入仓库");
    // Without a source storehouse the bill is no longer shown as a transfer, and the text naming
    // the storehouse as the receiving one has to disappear from the layout, not just turn empty.
    c.ShowSourceStorehouse = false;
    EXPECT_FALSE(find(BillHeaderLayout(c).Texts, "edStoreHouse"));

    // Header values as their editors show them.
    const std::string money = "#,##0.00";
    const Currency total = Currency::Parse("1234.5");
    // Amounts follow the format passed in, a bill date is shown as a day, and null gives an empty
    // text, for an account as well as for a remark.
    EXPECT_EQ(HeaderValueText("TOTALMONEY", Variant(total), money), "1,234.50");
    EXPECT_EQ(HeaderValueText("BILLDATE", Variant(EncodeDate(2026, 3, 1)), money), DateToStr(EncodeDate(2026, 3, 1)));
    EXPECT_EQ(HeaderValueText("REMARK", Variant(std::string("送货")), money), "送货");
    EXPECT_EQ(HeaderValueText("REMARK", Variant::Null(), money), "");
    EXPECT_EQ(HeaderValueText("ACCOUNT_ID", Variant::Null(), money), "");

    // Items a row: each column as wide as its widest caption and editor.
    const std::vector<TqxItemWidths> even(8, TqxItemWidths{60, 160});
    // Laid out so that the answer cannot be found by counting down until a width fits once. Four
    // in a row put the 300 wide editor under the 100 wide one: 100 + 300 + 3 × 20 = 460. Three in
    // a row need 200 + 310 + 20 = 530, more than four do. Two need 400 + 20 = 420.
    const std::vector<TqxItemWidths> uneven = {{100, 100}, {10, 10}, {10, 10}, {10, 10}, {10, 300}};
    const struct {
        const std::vector<TqxItemWidths>* items;
        // The margins are taken once for the row and the spacing between all neighbouring columns.
        // Four even items need 4 × 220 + 7 × 10 + 20 = 970 and three need 660 + 50 + 20 = 730, so
        // one pixel less drops the count.
        int width, margins, spacing, perRow;
    } rows[] = {
        {&even, 970, 20, 10, 4}, {&even, 969, 20, 10, 3}, {&even, 730, 20, 10, 3}, {&even, 729, 20, 10, 2},
        {&uneven, 460, 0, 0, 4}, {&uneven, 459, 0, 0, 2},  // three a row put the wide editor under a narrow caption
    };
    for (const auto& r : rows)
        EXPECT_EQ(ItemsPerHeaderRow(*r.items, r.width, r.margins, r.spacing), r.perRow) << r.width;

    // Placed in order without gaps; the balances end their row.
    const struct {
        // The first flag tells whether the item is shown, the second whether it runs to the end of
        // its row.
        std::vector<TqxHeaderSlot> items;
        int perRow;
        // An item takes two grid columns, caption then editor, so the columns go 0, 2, 4, 6, and
        // the span is that of the editor. With four items a row the grid has eight columns: a
        // stretching item at column 2 has its editor in 3 to 7, span 5, and at column 0 span 7. A
        // hidden item gets row -1 and uses up no place.
        std::vector<std::vector<int>> places;  // row, column, span
    } placed[] = {
        {{{}, {}, {}, {}, {}}, 4, {{0, 0, 1}, {0, 2, 1}, {0, 4, 1}, {0, 6, 1}, {1, 0, 1}}},
        {{{}, {false}, {}, {}}, 2, {{0, 0, 1}, {-1, 0, 1}, {0, 2, 1}, {1, 0, 1}}},
        {{{}, {true, true}, {}}, 4, {{0, 0, 1}, {0, 2, 5}, {1, 0, 1}}},
        {{{}, {}, {}, {}, {true, true}}, 4, {{0, 0, 1}, {0, 2, 1}, {0, 4, 1}, {0, 6, 1}, {1, 0, 7}}},
    };
    for (const auto& k : placed) {
        const std::vector<TqxHeaderPlace> p = PlaceHeaderItems(k.items, k.perRow);
        // The result has one place for each item, hidden ones included, so it can be matched to
        // the items by index. Different lengths stop the test before the loop reads past an end.
        ASSERT_EQ(p.size(), k.places.size());
        for (size_t i = 0; i < p.size(); ++i)
            EXPECT_EQ((std::vector<int>{p[i].Row, p[i].Column, p[i].Span}), k.places[i]) << "item " << i;
    }

    // Lookups by their editors; the file carries the fixed items, the bill
    // module's bills every field (the account only where the header names one).
    EXPECT_EQ(HeaderLookup("edPartner"), std::optional<TqxSelectType>(stPartner));
    EXPECT_EQ(HeaderLookup("edSrcStoreHouse"), std::optional<TqxSelectType>(stStoreHouse));
    EXPECT_EQ(HeaderLookup("edMaterialFlowCompany"), std::optional<TqxSelectType>(stMaterialFlowCompany));
    EXPECT_EQ(HeaderLookup("edRemark"), std::nullopt);
    // Every lookup but the logistics company's is one of the header's editors, each of a field of its own.
    std::set<std::string> editors, fields;
    for (const TqxHeaderEditor& e : BillHeaderEditors()) {
        editors.insert(e.Name);
        // Two editors of the same field could overwrite each other's value, so a field name may be
        // inserted once.
        EXPECT_TRUE(fields.insert(e.Field).second) << e.Field;
    }
    for (const char* n :
         {"edPartner", "edStoreHouse", "edSrcStoreHouse", "edBillMaker", "edOperator", "edOtherFeePartner"})
        EXPECT_TRUE(editors.count(n)) << n;
    // Compared in both directions: an editor in this set has to be read-only, and one outside it
    // has to take typing.
    const std::set<std::string> filledIn = {"edBillDate", "edBillCode", "edBillMaker", "edTotalMoney"};
    for (const TqxHeaderEditor& e : BillHeaderEditors())
        EXPECT_EQ(e.ReadOnly, filledIn.count(e.Name) > 0) << e.Name << ": only what the system fills in is never typed";
    data::DataTable filled("BILL");
    filled.AddField("MATERIALFLOWCOMPANY_ID", data::DataType::Int64);
    filled.AddField("MATERIALFLOWMONEY", data::DataType::Currency);
    filled.Open();
    EXPECT_FALSE(CollectsThroughLogistics(filled));
    // Either a company or an amount is enough for collecting through logistics, and a 0 counts as
    // not filled in, for the id as well as for the money. The table without a row, checked before,
    // does not collect either.
    for (auto [company, money, collects] : {std::tuple{Variant::Null(), Variant::Null(), false},
                                            {Variant(int64_t(3)), Variant::Null(), true},
                                            {Variant::Null(), Variant(Currency::FromInt(5)), true},
                                            {Variant(int64_t(0)), Variant(Currency()), false}}) {
        filled.Clear();
        filled.AppendRecord({company, money});
        EXPECT_EQ(CollectsThroughLogistics(filled), collects);
    }
    EXPECT_NE(std::find(ExportedHeaderItems().begin(), ExportedHeaderItems().end(), "edBillDate"),
              ExportedHeaderItems().end());
    RulesHandler module;
    TqxBillConfiguration& mc = *module.GetBillConfig();
    // A handler made with defaults rounds its lines, so this also fixes that default. Partner is
    // not among the fixed items and is exported once the rounding is switched off.
    EXPECT_FALSE(ExportsHeaderField(&mc, "PARTNER_ID")) << "lines rounded: the fixed items only";
    mc.RoundLineFigures = false;
    EXPECT_TRUE(ExportsHeaderField(&mc, "PARTNER_ID"));
    // Switching the rounding off is not enough for the account: it also needs a header caption,
    // which is what says that the bill has such a field to show.
    EXPECT_FALSE(ExportsHeaderField(&mc, "ACCOUNT_ID"));
    mc.HeaderAccountCaption = "付款账户";
    EXPECT_TRUE(ExportsHeaderField(&mc, "ACCOUNT_ID"));
    EXPECT_FALSE(ExportsHeaderField(nullptr, "PARTNER_ID"));
    // The last figure is the receivable less the payable: 120.50 - 20.00 = 100.50.
    EXPECT_EQ(PartnerBalancesText(120.5, 20), "应收款：120.50 应付款：20.00  核销后: 100.50");

    // Captions as the rules quote them; a layout file is never a path.
    for (auto [text, caption] : {std::pair{" 仓库： ", "仓库"}, {"经手人:", "经手人"}, {":", ":"}, {"备注", "备注"}})
        EXPECT_EQ(ItemCaption(text), caption) << text;
    // Slashes, backslashes and colons become underscores, so ../../etc/x turns into one file name,
    // .._.._etc_x.ini, and C:\a into C__a.ini. A name that is empty or just two dots falls back to
    // Bill.ini.
    for (auto [name, file] : {std::pair{"进货单", "进货单.ini"}, {"../../etc/x", ".._.._etc_x.ini"},
                              {"C:\\a", "C__a.ini"}, {"..", "Bill.ini"}, {"", "Bill.ini"}})
        EXPECT_EQ(LayoutFileName(name), file) << name;
}

// The data object takes the window's tables (payments and serial numbers only
// where the bill has them) and lets go of them only for that window.
TEST(BillTableBinding, TheDataObjectTakesAndLetsGoOfTheWindowsTables) {
    struct Window {
        // The six tables belong to the window and Tables gives out their addresses in a fixed
        // order. Three of them share one pointer type by position, so changing the order here
        // would bind the wrong table without an error from the compiler.
        data::DataTable bill{"BILL"}, detail{"BILLDETAIL"}, extra{"BillExtra"}, batch{"B"}, payment{"P"}, sequence{"S"};
        TqxBillTables Tables() { return {&bill, &detail, &extra, &batch, &payment, &sequence}; }
    };
    // All four combinations are run, so a payment table cannot slip in because serial numbers are
    // on, or the other way round.
    for (auto [payment, serial] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        RulesHandler h;
        h.GetBillConfig()->HasPayment = payment;
        h.GetBillConfig()->SequenceSupportType = serial ? stInput : stNone;
        // A second window that was never bound. Its tables are used to show that releasing
        // compares addresses and does not simply clear the data object.
        Window w, other;
        TqxBillDataObject& o = *h.GetBillDataObject();
        BindBillTables(o, h, w.Tables(), nullptr);
        EXPECT_EQ(o.GetBillDataSet(), &w.bill);
        EXPECT_EQ(o.GetDetailDataSet(), &w.detail);
        EXPECT_EQ(o.GetBillBatchDataSet(), &w.batch);
        EXPECT_EQ(o.GetPaymentDataSet(), payment ? &w.payment : nullptr);
        EXPECT_EQ(o.GetSequenceDetailDataSet(), serial ? &w.sequence : nullptr);
        EXPECT_TRUE(w.detail.BeforePost) << "the lines' events are the data object's";
        // When one window closes while another holds the bill, the bound tables have to stay.
        // Releasing with the right tables afterwards clears the pointers, so the data object does
        // not keep addresses of a window that is gone.
        UnbindBillTables(&h, other.Tables());
        EXPECT_EQ(o.GetDetailDataSet(), &w.detail) << "another window's going leaves the tables";
        UnbindBillTables(&h, w.Tables());
        EXPECT_EQ(o.GetBillDataSet(), nullptr);
        EXPECT_EQ(o.GetDetailDataSet(), nullptr);
        EXPECT_EQ(o.GetPaymentDataSet(), nullptr);
        EXPECT_EQ(o.GetSequenceDetailDataSet(), nullptr);
    }
    // A window may close without a handler, so a null one is accepted. The temporary window lives
    // until the call has ended.
    UnbindBillTables(nullptr, Window().Tables());
}

// Columns by field and name, a money bill's captions and the account a typed text names.
TEST(BillDetailColumns, ColumnsAndAccountsAreFoundByWhatTheClerkSees) {
    // Several columns can show the same field, so a search by field settles for the first; a
    // search by name, as for the price below, picks out one column. Both ignore upper and lower
    // case and give -1 when nothing fits.
    EXPECT_EQ(FormColumnOfField("goods_id"), 0) << "the first column of the field";
    EXPECT_EQ(BillFormColumns().at(static_cast<size_t>(FormColumnOfField("QTY"))).Name, "cvBillDetailQTY");
    EXPECT_EQ(FormColumnNamed("CVBILLDETAILPRICE"), FormColumnOfField("PRICE"));
    EXPECT_EQ(FormColumnOfField("NOSUCH"), -1);
    EXPECT_EQ(FormColumnNamed("cvBillDetail1GOODSCODE"), -1);
    for (auto [field, summed] : {std::pair{"QTY", true}, {"TOTALMONEY3", true}, {"HELPQTY", true}, {"PRICE", false}})
        EXPECT_EQ(SummedField(field), summed) << field;

    // What a bill offers of the columns: stock only on goods bills that show it where the account set does.
    const struct {
        // Stock is offered where all three agree: a goods bill, the bill's own ShowStock and the
        // account set's display switch. Each case varies these, so the second loses stock through
        // the account set and the third through the kind of bill.
        bool goods, freight, stock, displayStock;
        // Series 1 brings the batch columns without the factory and series 4 brings both. On a
        // bill that is not a goods bill the series has no effect, as the last case shows with 4.
        int series;
        bool offersStock, offersFreight, batch, factory;
    } offers[] = {
        {true, false, true, true, 1, true, false, true, false},
        {true, true, true, false, 4, false, true, true, true},
        {false, true, true, true, 4, false, true, false, false},
    };
    for (const auto& k : offers) {
        RulesHandler b;
        b.GetBillConfig()->IsGoodsBill = k.goods;
        b.GetBillConfig()->ShowFreight = k.freight;
        b.GetBillConfig()->ShowStock = k.stock;
        const TqxDetailColumnInput in = DetailColumnInputOf(b.GetBillConfig(), k.series, k.displayStock);
        EXPECT_EQ(in.Stock, k.offersStock);
        EXPECT_EQ(in.Freight, k.offersFreight);
        EXPECT_EQ(in.Series.Batch, k.batch);
        EXPECT_EQ(in.Series.Factory, k.factory);
    }
    // Without a configuration the bill is not taken for a goods bill, even though series and stock
    // display are passed as on.
    EXPECT_FALSE(DetailColumnInputOf(nullptr, 4, true).GoodsBill);
    // Down adds a line after one holding its account (money bills) or goods (goods bills).
    RulesHandler lines;
    TqxBillConfiguration& lc = *lines.GetBillConfig();
    EXPECT_EQ(LineKeyField(&lc), "");
    lc.IsGoodsBill = true;
    EXPECT_EQ(LineKeyField(&lc), "GOODS_ID");
    // The goods switch is still on here, so the account codes take precedence over it when both
    // are set. With neither set the key field is empty, and no line can then be said to hold its
    // key.
    lc.DetailAccountCodes = "1001";
    EXPECT_EQ(LineKeyField(&lc), "ACCOUNT_ID");
    EXPECT_EQ(LineKeyField(nullptr), "");

    RulesHandler h;
    TqxBillConfiguration& c = *h.GetBillConfig();
    c.DetailAccountCaption = "收款账户";
    const auto& account = BillFormColumns().at(static_cast<size_t>(FormColumnNamed("cvBillDetailAccountId")));
    const auto& money = BillFormColumns().at(static_cast<size_t>(FormColumnNamed("cvBillDetailTOTALMONEY")));
    EXPECT_EQ(FormColumnCaption(account, &c), "收款账户");
    // The money column keeps its built-in caption until the configuration names one. The account
    // caption set before does not spill over to it, since each column reads an entry of its own.
    EXPECT_EQ(FormColumnCaption(money, &c), "金额") << "no caption of its own";
    c.DetailMoneyCaption = "收款金额";
    EXPECT_EQ(FormColumnCaption(money, &c), "收款金额");
    EXPECT_EQ(FormColumnCaption(account, nullptr), "账户") << "a goods bill";

    // A money bill's lines and header: no storehouse, no logistics; the header
    // account and the total under the configuration's captions.
    for (auto [column, shown] : {std::pair{"cvBillDetailAccountId", true}, {"cvBillDetailTOTALMONEY", true},
                                 {"cvBillDetailRemark", true}, {"cvBillDetailGOODSCODE", false},
                                 {"cvBillDetailQTY", false}})
        EXPECT_EQ(AccountBillColumn(column), shown) << column;
    // Gives 1 for shown, 0 for hidden and -1 for an item the layout does not mention. The third
    // value matters for a goods bill, where silence about the storehouse leaves it as it was.
    auto shown = [](const TqxHeaderLayout& l, const std::string& name) {
        for (const auto& [n, on] : l.Shown)
            if (n == name) return on ? 1 : 0;
        return -1;
    };
    c.HeaderAccountCaption = "付款账户";
    c.TotalCaption = "转账金额";
    // The second argument says that this is a money bill. Storehouse and logistics are then
    // hidden, and the account appears because the configuration gives it a caption.
    TqxHeaderLayout l = AccountHeaderLayout(c, true);
    EXPECT_EQ(shown(l, "edStoreHouse"), 0);
    EXPECT_EQ(shown(l, "edMaterialFlowMoney"), 0);
    EXPECT_EQ(shown(l, "edAccount"), 1);
    using Texts = std::vector<std::pair<std::string, std::string>>;
    // The whole list is compared, order included, so an extra text would fail the test as well as
    // a missing one.
    EXPECT_EQ(l.Texts, (Texts{{"edAccount", "付款账户"}, {"edTotalMoney", "转账金额"}}));
    c.HeaderAccountCaption.clear();
    c.TotalCaption.clear();
    // With both captions cleared the account is hidden and no text is set, so empty captions never
    // reach the header as blank labels.
    l = AccountHeaderLayout(c, false);
    EXPECT_EQ(shown(l, "edStoreHouse"), -1) << "a goods bill keeps its storehouse";
    EXPECT_EQ(shown(l, "edAccount"), 0);
    EXPECT_TRUE(l.Texts.empty());

    const std::vector<TqxBillAccount> accounts = {
        {1, "现金", "1001", "XJ"}, {2, "工商银行", "100201", "GSYH"}, {3, "建设银行", "100202", "JSYH"}};
    // A text may be the name, the code or the short key, with blanks trimmed and case ignored: "
    // gsyh " finds account 2. Part of a name is enough when it fits one account, as 建设 does. 银行
    // fits two and is refused rather than settled by order; 1002, with which two codes begin, is
    // refused too.
    const struct {
        const char* typed;
        int64_t id;  // 0: refused
    } typed[] = {{"现金", 1}, {" gsyh ", 2}, {"100202", 3}, {"建设", 3}, {"银行", 0}, {"1002", 0}, {"支票", 0}};
    for (const auto& k : typed) {
        if (k.id) {
            EXPECT_EQ(AccountOfText(accounts, k.typed), k.id) << k.typed;
            continue;
        }
        try {
            AccountOfText(accounts, k.typed);
            ADD_FAILURE() << k.typed << " taken";
        } catch (const std::exception& e) {
            // The refusal quotes the text after trimming, so the expected message is built from
            // the trimmed text as well.
            EXPECT_EQ(std::string(e.what()), "“" + text::Trim(k.typed) + "”不是可选的账户，请输入账户名称！");
        }
    }
}

namespace {

// A transfer's line of the can (10301) of base goods 10301, whose units the
// server answers: can and box (10302); the server is counted, not called.
struct Units : Dialogs {
    data::DataTable bill{"BILL"}, detail{"BILLDETAIL"}, extra{"BillExtra"};
    RulesHandler h;
    TqxBillEditor editor{bill, detail, &h};
    int reads = 0;

    Units() {
        using data::DataType;
        bill.AddField("PARTNER_ID", DataType::Int64);
        bill.AddField("BILLDATE", DataType::DateTime);
        for (const char* f : {"ID_", "GOODS_ID", "BASEGOODSID", "DESTSTOREHOUSE_ID"}) detail.AddField(f, DataType::Int64);
        for (const char* f : {"ID_", "BILL_ID"}) extra.AddField(f, DataType::Int64);
        for (const char* f : {"CD_", "MD_"}) extra.AddField(f, DataType::DateTime);
        for (const char* f : {"CURRENTPAY", "CURRENTRECEIVE", "CURRENTREMAIN"}) extra.AddField(f, DataType::Currency);
        bill.Open();
        detail.Open();
        extra.Open();
        bill.AppendRecord({Variant(int64_t(10401)), Variant(Now())});
        // The line's goods is its base goods, so it starts in the can, and changing the unit means
        // changing GOODS_ID to 10302 while BASEGOODSID stays.
        detail.AppendRecord({Variant(int64_t(1)), Variant(int64_t(10301)), Variant(int64_t(10301)), Variant(int64_t(1))});
        h.GetBillConfig()->BillTypeCode = "MoveGoods";
        h.GetBillConfig()->IsGoodsBill = true;
        // The arguments are checked inside the answer, so a read for a wrong partner, storehouse
        // or direction fails whichever test caused it. The reply names the base goods 听 and the
        // next id 箱, and the list is handed over to the caller.
        editor.ReadUnits = [this](int64_t base, int64_t partner, int64_t store, TDateTime, int32_t inOut) {
            ++reads;
            EXPECT_EQ(partner, 10401);
            EXPECT_EQ(store, 1);
            EXPECT_EQ(inOut, -1) << "a transfer's units are asked as going out";
            auto units = std::make_unique<TqxGoodsArray>();
            for (auto [id, name] : {std::pair{base, "听"}, {base + 1, "箱"}}) {
                auto& u = static_cast<TqxGoodsInfo&>(units->Add());
                u.id = id;
                u.unitname = name;
            }
            return units;
        };
    }
};

}  // namespace

TEST(BillEditor, UnitsAreReadOncePerBaseGoodsAndAnotherGoodsUnitIsRefused) {
    struct Case {
        const char* name;
        std::string typed;
        bool changed;
        int64_t goods;
        const char* said = "";
        bool locked = false;
    };
    // A unit can be given by name or by id. Choosing the line's own unit changes nothing and says
    // nothing. A name that fits no unit becomes id 0, which is why the refusal of 桶 quotes 0 and
    // not the word. With units locked the line stays as it is, without a tip.
    const Case cases[] = {
        {"the box by its name", "箱", true, 10302},
        {"the box by its id", "10302", true, 10302},
        {"the line's own unit", "听", false, 10301},
        {"another goods' unit", "10303", false, 10301, "“10303”不是这个商品的单位！"},
        {"a name of no unit", "桶", false, 10301, "“0”不是这个商品的单位！"},
        {"units locked", "箱", false, 10301, "", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Units u;
        u.h.GetBillConfig()->LockUnit = k.locked;
        bool changed = false;
        try {
            // The text is first turned into an id and the id is then set. An EAbort on the way
            // leaves changed at false, and the reason has already gone to the dialogs.
            changed = u.editor.SetLineUnit(u.editor.UnitOfText(k.typed));
        } catch (const EAbort&) {
        }
        EXPECT_EQ(changed, k.changed);
        EXPECT_EQ(u.detail.Value("GOODS_ID").AsInt64(), k.goods);
        EXPECT_EQ(u.Said(), k.said);
        // One read is allowed and not demanded, since a locked unit can be turned away without
        // asking for the list.
        EXPECT_LE(u.reads, 1);
    }
    Units u;
    const auto* units = u.editor.LineUnits();
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->size(), 2u);
    EXPECT_EQ(units->at(1).UnitName, "箱");
    // The same address comes back, so the editor keeps the list and hands out a pointer to it.
    // Clearing Units discards that list, and a pointer taken before must not be used after it.
    EXPECT_EQ(u.editor.LineUnits(), units);
    EXPECT_EQ(u.reads, 1) << "read once per base goods";
    u.editor.Units.clear();
    u.editor.LineUnits();
    EXPECT_EQ(u.reads, 2);
    // A line without a base goods has no units to offer.
    u.detail.Edit();
    u.detail.SetValue("BASEGOODSID", Variant::Null());
    // The list is kept by base goods, so a line without one has no key to look under and gets
    // null, which callers have to expect.
    EXPECT_EQ(u.editor.LineUnits(), nullptr);
}

// The partner's balances go with the bill the first time it is saved with a partner.
TEST(BillEditor, APartnersBalancesAreKeptWithTheBillOnce) {
    struct Case {
        const char* name;
        Variant partner;
        // Whether the extra table already has a row, and whether it is open. A row kept earlier is
        // not replaced, so the balances stay those of the first save; a closed table means there
        // is nowhere to keep them.
        bool extraHeld, extraOpen;
        bool kept;
    };
    const Case cases[] = {
        {"a partner", Variant(int64_t(10401)), false, true, true},
        {"no partner", Variant::Null(), false, true, false},
        {"partner 0", Variant(int64_t(0)), false, true, false},
        {"kept before", Variant(int64_t(10401)), true, true, false},
        {"no extra table", Variant(int64_t(10401)), false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Units u;
        u.h.BillId = 777;
        int asked = 0;
        // The three amounts are different, so a mix-up shows: the first has to arrive in
        // CURRENTPAY and the third in CURRENTREMAIN. The partner and the shop are checked here
        // because they pass through no table.
        u.editor.ReadPartnerFinance = [&](const Variant& partner, int64_t shop) {
            ++asked;
            EXPECT_EQ(partner.AsInt64(), 10401);
            EXPECT_EQ(shop, ClientConfig().ShopId);
            return TqxBillEditor::TqxPartnerFinance{Variant(Currency::FromInt(30)), Variant(Currency::FromInt(100)),
                                                     Variant(Currency::FromInt(70))};
        };
        u.editor.NewId = [] { return int64_t(5001); };
        u.bill.Edit();
        u.bill.SetValue("PARTNER_ID", k.partner);
        u.bill.Post();
        if (k.extraHeld) {
            u.extra.Append();
            u.extra.SetValue("ID_", Variant(int64_t(1)));
            u.extra.Post();
        }
        // Closed after the other preparations, so the call meets a table that has its fields but
        // cannot take a row.
        if (!k.extraOpen) u.extra.Close();
        u.editor.SnapshotPartnerFinance(u.extra);
        // The server is not asked when nothing will be kept. The reasons not to keep the balances
        // are therefore checked before the question, and not after it.
        EXPECT_EQ(asked, k.kept ? 1 : 0);
        if (!k.kept) continue;
        ASSERT_EQ(u.extra.RecordCount(), 1);
        // The new row has to be posted by the call itself, as the save that follows should find no
        // pending edit.
        EXPECT_FALSE(u.extra.InEdit());
        EXPECT_EQ(u.extra.Value("ID_").AsInt64(), 5001);
        EXPECT_EQ(u.extra.Value("BILL_ID").AsInt64(), 777);
        EXPECT_EQ(u.extra.Value("CURRENTREMAIN").AsCurrency(), Currency::FromInt(70));
        EXPECT_EQ(u.extra.Value("CURRENTPAY").AsCurrency(), Currency::FromInt(30));
    }
}

// Enter from a goods cell: the next line without goods, else the empty last
// line, else a new line where one may be added, else the last line.
TEST(BillLineRules, EnterGoesToTheNextLineThatAwaitsGoods) {
    struct Case {
        const char* lines;  // x: a line with goods, .: one without
        int from;
        bool canAdd;
        TqxNextLine next;
    };
    // The search starts after the line one comes from: in "x.x." from row 1 that empty line is
    // passed over and row 3 is found. With no empty line left the answer is the row count, 2 for
    // "xx", together with the wish to add it. If adding is not allowed it is the last line, and
    // for an empty table -1.
    const Case cases[] = {
        {"x.", 0, true, {1, false}},   {"xx.", 0, true, {2, false}}, {"x.x.", 0, true, {1, false}},
        {"x.x.", 1, true, {3, false}}, {"xx", 1, true, {2, true}},  {"xx", 0, true, {2, true}},
        {"xx", 1, false, {1, false}},  {"", 0, false, {-1, false}}, {"", -1, true, {0, true}},
    };
    for (const Case& k : cases) {
        const std::string lines = k.lines;
        const TqxNextLine n = NextGoodsEntryLine(static_cast<int>(lines.size()), k.from,
                                                 [&](int r) { return lines.at(static_cast<size_t>(r)) == 'x'; }, k.canAdd);
        EXPECT_EQ(n.Row, k.next.Row) << k.lines << " from " << k.from;
        EXPECT_EQ(n.Add, k.next.Add) << k.lines << " from " << k.from;
    }
}

namespace {

struct Lines {
    data::DataTable detail{"BILLDETAIL"};
    // Builds a table from a pattern: x makes a line of goods 10301, another sign one without
    // goods. The ids run from 1, while the rows count from 0.
    explicit Lines(const std::string& goods) {
        detail.AddField("ID_", data::DataType::Int64);
        detail.AddField("GOODS_ID", data::DataType::Int64);
        detail.Open();
        for (size_t i = 0; i < goods.size(); ++i)
            detail.AppendRecord({Variant(int64_t(i + 1)), goods[i] == 'x' ? Variant(int64_t(10301)) : Variant::Null()});
    }
    // Turns the table back into the same kind of pattern by way of the editor's own test for
    // goods, so before and after can be compared as short texts.
    std::string Goods() {
        std::string s;
        for (int i = 0; i < detail.RecordCount(); ++i) s += TqxBillEditor::LineHasGoods(detail, i) ? 'x' : '.';
        return s;
    }
};

class PermitHandler : public RulesHandler {
public:
    bool allowed = true;
    // Answers for all kinds of permits alike, so a test can take the user's rights away without
    // knowing which permit a rule asks for.
    bool HasPermit(TqxPermitType) override { return allowed; }
};

}  // namespace

// Leaving the grid drops the current line when it has no goods; keyed lines
// lose their empty last line; entering an empty grid makes a first line when
// the user may, after the connection is checked.
TEST(BillLineRules, EmptyLinesGoWhenTheGridIsLeft) {
    struct Case {
        const char* lines;
        int at;
        bool goodsBill, readOnly;
        bool left;
        const char* after;
    };
    // The current line decides: "x." loses its second line when standing on it and keeps it when
    // standing on the first. A bill without goods lines keeps the line but still counts as left.
    // Read-only lines and an empty table give false and stay as they are.
    const Case cases[] = {
        {"x.", 1, true, false, true, "x"},    {"x.", 0, true, false, true, "x."},
        {".", 0, true, false, true, ""},      {"x.", 1, false, false, true, "x."},
        {"x.", 1, true, true, false, "x."},   {"", 0, true, false, false, ""},
    };
    for (const Case& k : cases) {
        Lines l(k.lines);
        // An empty table has no row to move to, so the move is skipped there.
        if (l.detail.RecordCount() > 0) l.detail.MoveTo(k.at);
        l.detail.SetReadOnly(k.readOnly);
        EXPECT_EQ(LeaveLines(l.detail, k.goodsBill), k.left) << k.lines << " at " << k.at;
        EXPECT_EQ(l.Goods(), k.after) << k.lines << " at " << k.at;
    }
    // The line started for the next goods after saved lines is no change; a goods
    // on it, or any other change, is one.
    Lines saved("xx");
    // Makes the two lines count as saved, so whatever the rule finds afterwards comes from the
    // steps below. Without it the lines themselves would be pending changes.
    saved.detail.ClearDelta();
    EXPECT_FALSE(OnlyAStartedEmptyLine(saved.detail));
    saved.detail.Append();
    // The line gets an id and nothing else, is posted and then opened for editing again, which is
    // the state the grid leaves while it waits for the next goods.
    saved.detail.SetValue("ID_", Variant(int64_t(3)));
    saved.detail.Post();
    saved.detail.Edit();
    EXPECT_TRUE(OnlyAStartedEmptyLine(saved.detail));
    saved.detail.SetValue("GOODS_ID", Variant(int64_t(10303)));
    EXPECT_FALSE(OnlyAStartedEmptyLine(saved.detail)) << "goods typed on it";
    saved.detail.Cancel();
    saved.detail.MoveTo(0);
    saved.detail.Edit();
    saved.detail.SetValue("GOODS_ID", Variant(int64_t(10306)));
    saved.detail.Post();
    // The cursor returns to the started empty line, so what makes the answer false is the change
    // of the first line and not the position.
    saved.detail.MoveTo(2);
    EXPECT_FALSE(OnlyAStartedEmptyLine(saved.detail)) << "another line changed too";

    // A typed goods that was not taken is undone, and its line goes with it.
    Lines typed("x.");
    typed.detail.MoveTo(1);
    typed.detail.Edit();
    // The line is left in edit with an empty goods. LeaveLines must first undo that edit and then
    // drop the line, or the pending state would stand in its way.
    typed.detail.SetValue("GOODS_ID", Variant::Null());
    EXPECT_TRUE(LeaveLines(typed.detail, true));
    EXPECT_EQ(typed.Goods(), "x");

    // The only line of a bill is kept even when it is empty, and of two empty lines at the end
    // just one is dropped, so "x.." becomes "x.".
    const struct {
        const char* lines;
        bool dropped;
        const char* after;
    } last[] = {{"x.", true, "x"}, {".", false, "."}, {"xx", false, "xx"}, {"x..", true, "x."}};
    for (const auto& k : last) {
        Lines l(k.lines);
        EXPECT_EQ(DropEmptyLastLine(l.detail), k.dropped) << k.lines;
        EXPECT_EQ(l.Goods(), k.after) << k.lines;
    }

    // The lines take typing on a normal bill the user may edit, or while it is filled.
    PermitHandler typing;
    Lines typed2("x");
    EXPECT_TRUE(LinesTakeTyping(&typing, typed2.detail));
    // Each of the two conditions is taken away alone: first the user's right with writable lines,
    // then the writable lines with the right restored. A null handler is refused as well.
    typing.allowed = false;
    EXPECT_FALSE(LinesTakeTyping(&typing, typed2.detail));
    typing.allowed = true;
    typed2.detail.SetReadOnly(true);
    EXPECT_FALSE(LinesTakeTyping(&typing, typed2.detail));
    EXPECT_FALSE(LinesTakeTyping(nullptr, Lines("x").detail));

    // Serial numbers are typed for the line's storehouse, else the header's.
    data::DataTable stores("BILLDETAIL");
    stores.AddField("DESTSTOREHOUSE_ID", data::DataType::Int64);
    stores.Open();
    // A storehouse on the line comes first, then the header's, and a negative header value, given
    // when there is no header row, becomes 0. A table without lines behaves like a line whose
    // storehouse is null.
    EXPECT_EQ(SequenceStorehouse(stores, 4), 4);
    EXPECT_EQ(SequenceStorehouse(stores, -1), 0) << "no header row";
    stores.AppendRecord({Variant::Null()});
    EXPECT_EQ(SequenceStorehouse(stores, 4), 4);
    stores.Edit();
    stores.SetValue("DESTSTOREHOUSE_ID", Variant(int64_t(2)));
    stores.Post();
    EXPECT_EQ(SequenceStorehouse(stores, 4), 2);

    PermitHandler h;
    // Counts how often the connection was checked. It reaches 2 with the two calls on an empty
    // writable table, one of them refused for lack of rights.
    int checks = 0;
    const auto check = [&] { ++checks; };
    Lines none("");
    EXPECT_TRUE(FirstLineDue(&h, none.detail, check));
    h.allowed = false;
    EXPECT_FALSE(FirstLineDue(&h, none.detail, check));
    EXPECT_EQ(checks, 2) << "the connection is checked before the rights";
    h.allowed = true;
    Lines one("x");
    EXPECT_FALSE(FirstLineDue(&h, one.detail, check));
    EXPECT_FALSE(FirstLineDue(nullptr, none.detail, check));
    none.detail.SetReadOnly(true);
    EXPECT_FALSE(FirstLineDue(&h, none.detail, check));
    // The last three calls fail on what is known locally, a line that exists, a missing handler or
    // read-only lines, so the connection is not bothered for them.
    EXPECT_EQ(checks, 2);
}

// The stock column's hint, a factory's name from its lookup rows and header
// texts cut to their field's size in characters.
TEST(BillLineRules, HintsNamesAndCutTexts) {
    EXPECT_EQ(StockColumnHint(bsNormal, true), "库存数量：该仓库现在的库存");
    // The flag marks an order. For a posted bill it decides between two texts: an order shows no
    // stock any more, while another bill shows the stock as it was at the last save before
    // posting.
    EXPECT_EQ(StockColumnHint(bsAudited, true), "库存数量：订单审核后不再显示库存");
    EXPECT_EQ(StockColumnHint(bsAudited, false), "库存数量：审核前最后保存单据时该仓库的库存，不随以后的出入库变化");

    data::DataTable factories("tbl_FACTORY");
    factories.AddField("ID_", data::DataType::Int64);
    factories.AddField("NAME_", data::DataType::String, 40);
    factories.Open();
    factories.AppendRecord({Variant(int64_t(7)), Variant(std::string("青岛食品厂"))});
    EXPECT_EQ(LookupName(&factories, Variant(int64_t(7))), "青岛食品厂");
    // An id that is not in the list is shown as a number, as it is when there is no list at all.
    // The clerk then sees that something is stored, whereas null shows nothing.
    EXPECT_EQ(LookupName(&factories, Variant(int64_t(8))), "8");
    EXPECT_EQ(LookupName(&factories, Variant::Null()), "");
    EXPECT_EQ(LookupName(nullptr, Variant(int64_t(7))), "7");

    const struct {
        const char* typed;
        int size;
        const char* kept;
        bool cut;
    } texts[] = {
        {"送货上门", 4, "送货上门", false}, {"送货上门请电话", 4, "送货上门", true},
        {"abcdef", 3, "abc", true},        {"备注a备注", 4, "备注a备", true},
        {"任意长的文字", 0, "任意长的文字", false},
    };
    for (const auto& k : texts) {
        std::string s = k.typed;
        EXPECT_EQ(CutToFieldSize(s, k.size), k.cut) << k.typed;
        EXPECT_EQ(s, k.kept) << k.typed;
    }
    EXPECT_EQ(CutTextTip("备注", 20), "备注最多20个字，超出的部分已截去！");
    const data::FieldDef remark{"REMARK", data::DataType::String, 20}, total{"TOTALMONEY", data::DataType::Currency, 0},
        memo{"MEMO", data::DataType::String, 0};
    // The editor accepts one character more than the field's 20. If it stopped at 20, the surplus
    // would vanish silently; with 21 the cut takes place in CutToFieldSize, which reports it so
    // that the tip can be shown. Fields without a size, and a missing field, give 0.
    EXPECT_EQ(HeaderTextLength(&remark), 21) << "the character past the field is cut with a word";
    EXPECT_EQ(HeaderTextLength(&total), 0);
    EXPECT_EQ(HeaderTextLength(&memo), 0);
    EXPECT_EQ(HeaderTextLength(nullptr), 0);
}

// A typed cell: goods are looked up, the discount checked, an account named by
// its name or the id chosen, any other text stored as its field's type; a
// price below zero is asked about where it is doubtful.
TEST(BillLineRules, TypedCellsAreStoredByTheirUse) {
    using U = TqxTypedCellUse;
    for (auto [column, use] : {std::pair{"cvBillDetailGOODSCODE", U::Goods}, {"cvBillDetailBARCODE", U::Goods},
                               {"cvBillDetailGOODSNAME", U::Goods}, {"cvBillDetailDiscRate", U::Discount},
                               {"cvBillDetailAccountId", U::Account}, {"cvBillDetailPRICE", U::Value}})
        EXPECT_EQ(TypedCellUse(column), use) << column;

    struct Case {
        const char *column, *field, *typed;
        // True when the text is an id picked from the list and not something typed. 10002 is then
        // stored although it is not among the accounts passed in, while typed texts are searched
        // by name.
        bool chosenId;
        const char* type;  // the bill's; "": none
        TqxDialogResult answer;
        bool stored;
        // The value checked after the call. A cancelled question is not an exception, so its case
        // names the old price 3; an empty Variant skips the comparison.
        Variant value;       // the field after it (empty: refused)
        const char* said;    // the question asked or the refusal
    };
    // Texts are trimmed and stored as the field's type, and an empty one clears the field. A price
    // of -3 is asked about for Purchase and Sale, not for PurchasePriceProtect, and not when the
    // bill has no configuration. Those silent cases answer with cancel, so a question asked by
    // mistake would keep the price at 3.
    const Case cases[] = {
        {"cvBillDetailRemark", "REMARK", " 送货 ", false, "Purchase", pdrOk, true, Variant(std::string("送货")), ""},
        {"cvBillDetailQTY", "QTY", "2.5", false, "Purchase", pdrOk, true, Variant(2.5), ""},
        {"cvBillDetailQTY", "QTY", "", false, "Purchase", pdrOk, true, Variant::Null(), ""},
        {"cvBillDetailQTY", "QTY", "两箱", false, "Purchase", pdrOk, false, Variant(), "“两箱”不是有效的数字！"},
        {"cvBillDetailPRICE", "PRICE", "-3", false, "Purchase", pdrOk, true, Variant(Currency::FromInt(-3)),
         "[可乐] 的单价小于“0”, 是否继续？"},
        {"cvBillDetailPRICE", "PRICE", "-3", false, "Sale", pdrCancel, false, Variant(Currency::FromInt(3)),
         "[可乐] 的单价小于“0”, 是否继续？"},
        {"cvBillDetailPRICE", "PRICE", "-3", false, "PurchasePriceProtect", pdrCancel, true,
         Variant(Currency::FromInt(-3)), ""},
        {"cvBillDetailPRICE", "PRICE", "-3", false, "", pdrCancel, true, Variant(Currency::FromInt(-3)), ""},
        {"cvBillDetailAccountId", "ACCOUNT_ID", "现金", false, "Pay", pdrOk, true, Variant(int64_t(1)), ""},
        {"cvBillDetailAccountId", "ACCOUNT_ID", "10002", true, "Pay", pdrOk, true, Variant(int64_t(10002)), ""},
        {"cvBillDetailAccountId", "ACCOUNT_ID", "", false, "Pay", pdrOk, true, Variant::Null(), ""},
        {"cvBillDetailAccountId", "ACCOUNT_ID", "银行", false, "Pay", pdrOk, false, Variant(),
         "“银行”不是可选的账户，请输入账户名称！"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.column) + " " + k.typed);
        Dialogs d;
        d.answer = k.answer;
        RulesHandler h;
        h.GetBillConfig()->BillTypeCode = k.type;
        data::DataTable t("BILLDETAIL");
        t.AddField("REMARK", data::DataType::String, 40);
        t.AddField("QTY", data::DataType::Double);
        t.AddField("PRICE", data::DataType::Currency);
        t.AddField("ACCOUNT_ID", data::DataType::Int64);
        t.Open();
        t.AppendRecord({Variant::Null(), Variant(1.0), Variant(Currency::FromInt(3)), Variant::Null()});
        TqxTypedCell cell{k.column, k.field, k.typed};
        cell.ChosenId = k.chosenId;
        cell.Accounts = {{1, "现金", "1001", "XJ"}, {2, "工商银行", "100201", "GSYH"}, {3, "建设银行", "100202", "JSYH"}};
        // An empty type passes no configuration at all, which is different from a configuration
        // with an empty type.
        cell.Config = *k.type ? h.GetBillConfig() : nullptr;
        cell.GoodsName = "可乐";
        cell.Caption = "单价";
        std::string refused;
        bool stored = false;
        // There are two ways of not storing: a bad text throws, and a question answered with
        // cancel returns false. The message is therefore taken from the exception if there was one
        // and from the dialogs otherwise.
        try {
            stored = StoreTypedCell(t, cell);
        } catch (const std::exception& e) {
            refused = e.what();
        }
        EXPECT_EQ(stored, k.stored);
        EXPECT_EQ(refused.empty() ? d.Said() : refused, k.said);
        // Holds for refusals as well: a cell that was not stored must not leave the line in edit,
        // or the next move in the grid would post it.
        EXPECT_FALSE(t.InEdit());
        if (!k.value.IsEmpty()) {
            EXPECT_TRUE(t.Value(k.field) == k.value) << t.Value(k.field).AsStringDef("null");
        }
    }
}

// The selector is asked with what was typed, unless it is the line's own
// goods; a choice fills the goods marked, else the one the cursor is on.
TEST(BillLineRules, TheGoodsSelectorIsAskedForWhatWasTyped) {
    struct Case {
        // 0 is a press of the button, which opens the selector without using the typed text; with
        // 1 that text counts.
        int button;
        const char* typed;
        bool filled;
        const char* code;  // the line's goods code ("": not known)
        bool locked;
        TqxGoodsAsk ask;
    };
    // Typing A1 on a line that holds A1 asks nothing, but when the line's code is not known the
    // same text has to be asked, as it cannot be compared. A typed text searches all units unless
    // the unit is locked, and it counts as replacing when the line already has goods.
    const Case cases[] = {
        {0, "", true, "A1", false, {true, "", false, false}},  // the button on a filled line
        {1, "", true, "A1", false, {false, "", false, false}},  // nothing typed over a line's goods
        {1, "A1", true, "A1", false, {false, "", false, false}},
        {1, "A2", true, "A1", false, {true, "A2", true, true}},  // a scan over the line's goods: asked
        {1, "A2", true, "A1", true, {true, "A2", false, true}},
        {1, "A1", true, "", false, {true, "A1", true, true}},
        {1, "", false, "", false, {true, "", false, false}},
        {0, "A2", false, "", false, {true, "", false, false}},
        {1, "A2", false, "", false, {true, "A2", true, false}},  // on an empty line: taken
    };
    for (const Case& k : cases) {
        const TqxGoodsAsk a = GoodsAsk(k.button, k.typed, k.filled, k.code, k.locked);
        EXPECT_EQ(a.Ask, k.ask.Ask) << k.button << " " << k.typed;
        EXPECT_EQ(a.Preset, k.ask.Preset) << k.button << " " << k.typed;
        EXPECT_EQ(a.AllUnits, k.ask.AllUnits) << k.button << " " << k.typed;
        EXPECT_EQ(a.Replaces, k.ask.Replaces) << k.button << " " << k.typed;
    }
    const struct {
        const char* marked;
        int count;
        int64_t current;
        const char* goods;
        int taken;
    } chosen[] = {{"~1~;~2~", 2, 5, "~1~;~2~", 2}, {"", 0, 7, "~7~", 1}, {"", 0, -1, "", 0}};
    // The count is passed by reference and corrected by the call: with nothing marked, the goods
    // under the cursor is taken and the count becomes 1; with no current goods, -1, it stays 0 and
    // the text is empty.
    for (const auto& k : chosen) {
        int count = k.count;
        EXPECT_EQ(ChosenGoods(k.marked, count, k.current), k.goods);
        EXPECT_EQ(count, k.taken);
    }
}

// Cells shown otherwise than their fields hold them; the others are the field's own.
TEST(BillLineRules, CellsShowNamesDaysAndStoredShares) {
    const std::map<std::string, Variant> line = {{"TOTALMONEY3", Variant(Currency::Parse("2.5025"))},
                                                 {"MADE_DATE", Variant(EncodeDate(2026, 2, 27))},
                                                 {"ACCOUNT_ID", Variant::Null()},
                                                 {"FACTORYID", Variant(int64_t(7))}};
    // No text means that the cell shows its field in the usual way, which differs from an empty
    // text. The freight share shows all of 2.5025 despite a money format with two decimals, but in
    // edit it is the field's own. 27 February 2026 plus 3 days gives 2 March, and days of 0 or
    // less show nothing. A posted order hides the stock even in edit.
    const struct {
        const char* column;
        bool edit;
        int days;
        bool postedOrder;
        std::optional<std::string> text;
    } cases[] = {
        {"cvBillDetailTOTALMONEY3", false, 0, false, "2.5025"},
        {"cvBillDetailTOTALMONEY3", true, 0, false, std::nullopt},
        {"cvBillDetailGUARANTEEDAYS", false, 3, false, "3"},
        {"cvBillDetailGUARANTEEDAYS", false, 0, false, ""},
        {"cvBillDetailOverDate", false, 3, false, DateTimeToStr(EncodeDate(2026, 3, 2))},
        {"cvBillDetailOverDate", false, -1, false, ""},
        {"cvBillDetailStockQty", true, 0, true, ""},
        {"cvBillDetailStockQty", false, 0, false, std::nullopt},
        {"cvBillDetailAccountId", true, 0, false, ""},
        {"cvBillDetailFactory", false, 0, false, "7"},  // no lookup list: the id
        {"cvBillDetailPRICE", false, 0, true, std::nullopt},
    };
    for (const auto& k : cases) {
        // Fields are read through a function on a small map whose at() throws for an unknown name,
        // so a cell that reads a field it should not need fails the test.
        TqxLineCell cell{k.column, k.edit, [&](const std::string& f) { return line.at(f); }};
        cell.GuaranteeDays = [&] { return k.days; };
        cell.PostedOrder = k.postedOrder;
        cell.MoneyFormat = "#,##0.00";
        EXPECT_EQ(LineCellText(cell), k.text) << k.column << (k.edit ? " edited" : " shown");
    }
}

// A factory chosen by its id, a made date chosen or typed; other texts refused.
TEST(BillLineRules, AChosenFactoryOrMadeDateIsStoredOrRefused) {
    const struct {
        const char *column, *typed;
        const char* field;
        // An empty Variant stands for a refusal and null for a field cleared on purpose, as with
        // the empty factory text.
        Variant value;  // empty: refused
        const char* refusal;
    } cases[] = {
        {"cvBillDetailFactory", "7", "FACTORYID", Variant(int64_t(7)), ""},
        {"cvBillDetailFactory", "", "FACTORYID", Variant::Null(), ""},
        {"cvBillDetailFactory", "青岛食品厂", "FACTORYID", Variant(), "“青岛食品厂”不是有效的厂商！"},
        {"cvBillDetailMadeDate", "2026-02-28", "MADE_DATE", Variant(EncodeDate(2026, 2, 28)), ""},
        {"cvBillDetailMadeDate", "2026-02-30", "MADE_DATE", Variant(), "“2026-02-30”不是有效的日期！"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        data::DataTable d("BILLDETAIL");
        d.AddField("FACTORYID", data::DataType::Int64);
        d.AddField("MADE_DATE", data::DataType::DateTime);
        d.Open();
        // The row starts with factory 3 and 1 January, neither of which occurs among the values to
        // be stored, so an untouched field can be told from a written one.
        d.AppendRecord({Variant(int64_t(3)), Variant(EncodeDate(2026, 1, 1))});
        try {
            StoreChosenCell(d, k.column, k.typed);
            EXPECT_TRUE(d.Value(k.field) == k.value) << d.Value(k.field).AsStringDef("null");
            EXPECT_FALSE(d.InEdit());
        } catch (const std::exception& e) {
            // After a refusal the factory still has to be 3, for the made date cases too, so
            // nothing may be written before the text has been read successfully.
            EXPECT_EQ(std::string(e.what()), k.refusal);
            EXPECT_EQ(d.Value("FACTORYID").AsInt64(), 3) << "nothing stored";
        }
        // Keeps the table of cases consistent: a refusal text belongs to an empty value and no
        // text to a value or a null. A new row that mixes them fails here.
        EXPECT_EQ(std::string(k.refusal).empty(), !k.value.IsEmpty());
    }
}

// A batch is chosen again on normal bills other than counts and agency
// confirmations; a posted order shows no stock.
TEST(BillLineRules, BatchesAreChosenAgainAndPostedOrdersShowNoStock) {
    Lines open("x"), readOnly("x");
    readOnly.detail.SetReadOnly(true);
    // Status, read-only lines and bill type can each forbid the new choice by itself. The other
    // conditions are favourable in each refused case, so the one named there is the cause. The
    // type is compared without regard to case, as "stockcheck" shows.
    const struct {
        TqxBillStatus status;
        data::DataTable* lines;
        const char* type;
        bool again;
    } cases[] = {
        {bsNormal, &open.detail, "Purchase", true},         {bsNormal, &open.detail, "stockcheck", false},
        {bsNormal, &open.detail, "AngencyInConfirm", false}, {bsNormal, &open.detail, "AngencyOutConfirm", false},
        {bsAudited, &open.detail, "Purchase", false},        {bsNormal, &readOnly.detail, "Purchase", false},
    };
    for (const auto& k : cases) EXPECT_EQ(BatchChosenAgain(k.status, *k.lines, k.type), k.again) << k.type;
    // Two things have to come together: a status past normal, be it posted or reversed, and a type
    // that is an order. A normal order and a posted sale each meet just one of them.
    EXPECT_TRUE(PostedOrder(bsAudited, "SaleOrder"));
    EXPECT_TRUE(PostedOrder(bsRedWord, "purchaseorder"));
    EXPECT_FALSE(PostedOrder(bsNormal, "SaleOrder"));
    EXPECT_FALSE(PostedOrder(bsAudited, "Sale"));
}
