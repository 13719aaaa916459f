// The logistics windows' models without a window or a server: the settlement
// editor on a bill and a server of the test's own (its roads, figures, typed
// amounts and refusals), the settlement grid's model over it, and the queries'
// rules on plain result tables. Questions and tips go through the dialog seam.
#include <gtest/gtest.h>

#include <QColor>

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "qxClientUtils.h"
#include "qxMaterialFlowQueryRules.h"
#include "qxMaterialFlowSettlementEditor.h"
#include "qxMaterialFlowSettlementModel.h"

using namespace qx;
using data::DataType;

namespace {

// The dialogs shown: questions get `answer`, tips OK.
struct Dialogs {
    // Texts are kept in the order shown, questions and tips alike, so a test can check the newest
    // with Last.
    std::vector<std::string> said;
    TqxDialogResult answer = pdrOk;
    // The presenter that was in place before, put back by the destructor. Several of these objects
    // must therefore end in the reverse order of their making.
    TqxDialogPresenter before;
    Dialogs() {
        // The function holds `this`, so the object must stay where it is while its presenter is
        // installed; a copy or a move would leave the presenter pointing at the old one.
        before = SetDialogPresenter([this](const TqxDialogRequest& r) {
            said.push_back(r.Text);
            // Two or more buttons make a question. A tip has one and gets OK even while `answer`
            // is pdrExit, so setting `answer` affects questions alone.
            return r.Buttons.size() > 1 ? answer : pdrOk;
        });
    }
    ~Dialogs() { SetDialogPresenter(before); }
    std::string Last() const { return said.empty() ? std::string() : said.back(); }
};

// A settlement row as the finance service answers it: bill id, code, money,
// money others paid on it, red word, this settlement's money.
struct Row {
    int64_t ref;
    const char* code;
    double money, old;
    int red;
    // Rows written with five values have nothing assigned yet.
    double assigned = 0;
};

// One layout serves the saved rows, the open bills and the editor's own table, because the server
// functions below hand on these fields with SetFields. Tests look columns up by name, so the order
// here is free.
void Shape(data::DataTable& t) {
    for (const auto& [name, type] : std::vector<std::pair<const char*, DataType>>{
             {"ID_", DataType::Int64},           {"BILLID", DataType::Int64},         {"OPERATOR", DataType::Int64},
             {"REFBILLID", DataType::Int64},     {"REFBILLCODE", DataType::String},   {"REFBILLTYPENAME", DataType::String},
             {"REFBILLDATE", DataType::DateTime}, {"REFBILLMONEY", DataType::Currency}, {"OLDMONEY", DataType::Currency},
             {"CURLEFTMONEY", DataType::Currency}, {"MONEY", DataType::Currency},      {"ASSIGNALL", DataType::Integer},
             {"REMARK", DataType::String},       {"ISREDWORD", DataType::Integer},    {"REFRESHING", DataType::Integer},
             {"AUDITED", DataType::Integer},     {"MD_", DataType::DateTime}})
        t.AddField(name, type);
    t.Open();
}

void Put(data::DataTable& t, int64_t id, int64_t bill, const Row& r) {
    t.Append();
    t.SetValue("ID_", Variant(id));
    t.SetValue("BILLID", Variant(bill));
    t.SetValue("REFBILLID", Variant(r.ref));
    t.SetValue("REFBILLCODE", Variant(std::string(r.code)));
    t.SetValue("REFBILLMONEY", Variant(Currency::FromDouble(r.money)));
    t.SetValue("OLDMONEY", Variant(Currency::FromDouble(r.old)));
    // The open amount leaves out this settlement's own money: a bill of 300 with 100 paid by
    // others stores 200, even when 250 is assigned to it. Tests rely on this to tell stored
    // figures from those the editor works out.
    t.SetValue("CURLEFTMONEY", Variant(Currency::FromDouble(r.money - r.old)));
    t.SetValue("MONEY", Variant(Currency::FromDouble(r.assigned)));
    t.SetValue("ISREDWORD", Variant(r.red));
    t.SetValue("REFRESHING", Variant(0));
    t.Post();
}

// A bill of the kind with a server of its own: the saved settlement rows, the
// partner's open bills, what others paid, what was sent.
struct Bill : Dialogs {
    static constexpr int64_t kBill = 7, kUser = 3;
    // The editor gets at this through its callback, so a test can change a field between two calls
    // and see the next answer follow.
    TqxMaterialFlowBillState state;
    data::DataTable stored{"MaterialFlowBillAssign"};
    std::vector<Row> open;
    // A bill not entered here counts as 0 paid, since operator[] adds a zero for it.
    std::map<int64_t, double> otherPaid;
    bool exists = true;
    std::string refusal;  // the server's answer to the next send
    std::vector<std::map<std::string, int>> sent;  // per send: code -> REFRESHING
    // Ids for new rows start well above the 101 and up that Saved gives out, so a test can tell a
    // new row from a saved one.
    int64_t nextId = 900;
    TqxMaterialFlowSettlementEditor e;
    int changed = 0;

    // The editor is built before `stored` gets its fields in the body. The server functions
    // capture only `this` and read the members when called, so they must not run until this
    // constructor is done. The Dialogs base is built first and destroyed last, so dialogs are
    // caught for the editor's whole life.
    explicit Bill(const TqxMaterialFlowBillKind& kind = kMaterialFlowReceiveKind) : e(kind, Server()) {
        Shape(stored);
        stored.ClearDelta();
        state.Loaded = state.Normal = true;
        state.BillId = kBill;
        state.UserId = kUser;
        state.PartnerId = 10405;
        state.CompanyId = 10801;
        state.ShowOpenBills = true;
        e.Bill = [this] { return state; };
        e.OnChanged = [this] { ++changed; };
    }
    TqxMaterialFlowServer Server() {
        TqxMaterialFlowServer s;
        // The bill id is ignored: there is one bill, and its rows are copied in stored order,
        // which AutoAssign depends on.
        s.LoadAssigned = [this](int64_t, data::DataTable& into) {
            into.SetFields(stored.Fields());
            into.Open();
            for (int i = 0; i < stored.RecordCount(); ++i) into.AppendRecord(stored.RowValues(i));
        };
        // Partner and company are ignored too; a test changes `open` itself before it changes the
        // owner. Rows come with ids 1, 2, ... and bill 0, so the editor has to give them real
        // ones.
        s.LoadOpenBills = [this](int64_t, int64_t, bool, int64_t, data::DataTable& into) {
            into.SetFields(stored.Fields());
            into.Open();
            int64_t id = 0;
            for (const Row& r : open) Put(into, ++id, 0, r);
            into.ClearDelta();
        };
        s.Apply = [this](data::DataTable& t) {
            // Marks are noted by bill code, so each row of a test needs its own code. A null mark
            // reads as 0.
            std::map<std::string, int> marks;
            for (int i = 0; i < t.RecordCount(); ++i)
                marks[t.RowValues(i)[t.FieldIndex("REFBILLCODE")].AsString()] =
                    static_cast<int>(t.RowValues(i)[t.FieldIndex("REFRESHING")].AsInt64Def(0));
            sent.push_back(marks);
            // The send is recorded before it is refused, and the refusal comes before `stored` is
            // touched. A refused send can thus be counted, yet leaves the server's rows as they
            // were.
            if (!refusal.empty()) throw Exception(refusal);
            stored.Clear();
            for (int i = 0; i < t.RecordCount(); ++i) stored.AppendRecord(t.RowValues(i));
            // Clearing the changes is how this server says it took them; without it the editor's
            // table would still hold them as pending.
            t.ClearDelta();
        };
        s.OtherPaid = [this](int64_t ref, int64_t) { return otherPaid[ref]; };
        s.BillExists = [this](int64_t) { return exists; };
        s.NewId = [this] { return nextId++; };
        return s;
    }
    // The saved rows, as the server has them.
    void Saved(const std::vector<Row>& rows) {
        // The old rows are replaced, the new ones get ids from 101 on, and the editor loads them
        // at once. Unsaved typing in the editor is not carried over.
        stored.Clear();
        int64_t id = 100;
        for (const Row& r : rows) Put(stored, ++id, kBill, r);
        stored.ClearDelta();
        e.Load(kBill);
    }
    // Code -> field of every row.
    std::map<std::string, double> Field(const char* field) const {
        // Null reads as 0. Comparing the whole map also catches a row too many or too few, but not
        // the order of the rows, since the map sorts by code.
        std::map<std::string, double> r;
        for (int i = 0; i < e.Rows.RecordCount(); ++i)
            r[e.Rows.RowValues(i)[e.Rows.FieldIndex("REFBILLCODE")].AsString()] =
                e.Rows.RowValues(i)[e.Rows.FieldIndex(field)].AsDoubleDef(0);
        return r;
    }
    // The record number holds only until the rows are loaded again; -1 means there is no such
    // bill.
    int Rec(const char* code) const {
        for (int i = 0; i < e.Rows.RecordCount(); ++i)
            if (e.Rows.RowValues(i)[e.Rows.FieldIndex("REFBILLCODE")].AsString() == code) return i;
        return -1;
    }
};

using Amounts = std::map<std::string, double>;

}  // namespace

TEST(MaterialFlowSettlementEditor, ChoosingPartnerAndCompanyBringsTheirOpenBillsAndDropsTheRowsOfOthers) {
    Bill b;
    b.open = {{501, "XS-1", 300, 0, 0}, {502, "XS-2", 200, 0, 0}};
    b.e.Load(Bill::kBill);
    // The second argument tells a partner (true) from a company (false). Both must be chosen
    // before open bills are fetched.
    b.e.SetOwner(10405, true);
    EXPECT_EQ(b.e.Rows.RecordCount(), 0) << "no company yet";
    b.e.SetOwner(10801, false);
    ASSERT_EQ(b.e.Rows.RecordCount(), 2);
    // The server's row had id 1 and bill 0; the editor replaced them with its own new id and the
    // current bill.
    EXPECT_EQ(b.e.Rows.RowValues(0)[b.e.Rows.FieldIndex("ID_")].AsInt64(), 900);
    EXPECT_EQ(b.e.Rows.RowValues(1)[b.e.Rows.FieldIndex("BILLID")].AsInt64(), Bill::kBill);
    EXPECT_EQ(b.e.Rows.RowValues(1)[b.e.Rows.FieldIndex("OPERATOR")].AsInt64(), Bill::kUser);
    // the same company again changes nothing; typed money stays
    ASSERT_TRUE(b.e.SetMoney(0, Currency::FromInt(100)));
    b.e.SetOwner(10801, false);
    EXPECT_EQ(b.Field("MONEY"), (Amounts{{"XS-1", 100}, {"XS-2", 0}}));
    // another partner: the rows go and the partner's open bills come
    b.open = {{503, "XS-3", 80, 0, 0}};
    b.e.SetOwner(10404, true);
    EXPECT_EQ(b.Field("MONEY"), (Amounts{{"XS-3", 0}}));
    // unless the account set leaves them to "重新结算"
    b.state.ShowOpenBills = false;
    // Any company other than 10801 will do: it must differ from the last one, or the call would
    // change nothing.
    b.e.SetOwner(10801 + 1, false);
    EXPECT_EQ(b.e.Rows.RecordCount(), 0);
    EXPECT_GT(b.changed, 0);
}

TEST(MaterialFlowSettlementEditor, FiguresFollowTheFeeTheTypedMoneyAndTheBillsState) {
    struct Case {
        const TqxMaterialFlowBillKind* kind;
        double lines, fee, available;
    };
    // The fee adds to what a receipt can settle and takes from what a payment can: 100 + 10 = 110
    // against 100 - 10 = 90.
    for (const Case& c : {Case{&kMaterialFlowReceiveKind, 100, 10, 110}, Case{&kMaterialFlowPayKind, 100, 10, 90}}) {
        Bill b(*c.kind);
        b.state.DetailTotal = Currency::FromDouble(c.lines);
        b.state.HandleFee = Currency::FromDouble(c.fee);
        EXPECT_EQ(b.e.Available().ToDouble(), c.available) << c.kind->TotalCaption;
    }
    Bill b;
    b.state.DetailTotal = Currency::FromInt(450);
    b.state.HandleFee = Currency::FromInt(10);
    // Available is 450 + 10 = 460 and assigned is 250 + 0 - 50 = 200, which leaves 260. Three
    // kinds of row are here: an ordinary bill, a red word and a negative bill.
    b.Saved({{501, "XS-1", 300, 100, 0, 250}, {502, "XS-2", 200, 0, 1, 0}, {503, "XS-3", -50, 0, 0, -50}});
    EXPECT_EQ(b.e.Assigned().ToDouble(), 200);
    // Without the red word XS-2 the bills sum to 300 - 50 = 250. Nothing is open: XS-1 has more
    // assigned than its 200, and XS-3 is settled in full.
    EXPECT_EQ(b.e.LeftText(), "260.00");
    // the footer counts and sums the rows shown: red words only when shown
    EXPECT_EQ(b.e.FooterText(b.e.Shown(false)),
              "共计：2 张单据    代收总金额 合计：￥250.00    未结金额 合计：￥0.00    本次结算金额 合计：￥200.00");
    EXPECT_EQ(b.e.Shown(true).size(), 3u);
    // the open amount follows the typed money, never of the other sign, while the bill is open
    const int first = b.Rec("XS-1");
    // 300 - 100 - 250 would be -50, the other sign than the bill's, so 0 is shown.
    EXPECT_EQ(b.e.Cell(first, "CURLEFTMONEY").AsDouble(), 0);
    EXPECT_EQ(b.e.Cell(b.Rec("XS-3"), "CURLEFTMONEY").AsDouble(), 0);
    EXPECT_TRUE(b.e.Editable("MONEY", first));
    EXPECT_FALSE(b.e.Editable("MONEY", b.Rec("XS-2"))) << "a red word";
    EXPECT_FALSE(b.e.Editable("REFBILLMONEY", first));
    EXPECT_TRUE(b.e.CanAssign());
    EXPECT_TRUE(b.e.CanReassign());
    // posted: the rows stand as the server keeps them
    b.state.Normal = false;
    b.state.Audited = true;
    // The same cell now gives the stored 200, as nothing is worked out from the assigned 250 any
    // more.
    EXPECT_EQ(b.e.Cell(first, "CURLEFTMONEY").AsDouble(), 200);
    EXPECT_FALSE(b.e.Editable("MONEY", first));
    EXPECT_FALSE(b.e.CanAssign());
    // another user's bill: read-only; no partner: nothing to reload
    b.state.Normal = true;
    // The table's own read-only flag blocks even the remark, although the bill's state alone would
    // allow editing.
    b.e.Rows.SetReadOnly(true);
    EXPECT_FALSE(b.e.Editable("REMARK", first));
    b.e.Rows.SetReadOnly(false);
    b.state.PartnerId = 0;
    EXPECT_FALSE(b.e.CanReassign());
    b.state.Loaded = false;
    EXPECT_EQ(b.e.LeftText(), "0.00");
}

TEST(MaterialFlowSettlementEditor, TypedAmountsKeepTheirBoundsAndSettlingAllTakesWhatIsOpen) {
    Bill b;
    b.Saved({{501, "XS-1", 300, 100, 0}, {503, "XS-3", -50, 0, 0}});
    const int positive = b.Rec("XS-1"), negative = b.Rec("XS-3");
    // The upper bound is the whole bill, 300, not the 200 still open, so 250 can be typed here and
    // 300.01 cannot.
    EXPECT_FALSE(b.e.SetMoney(positive, Currency::FromDouble(300.01)));
    EXPECT_EQ(b.Last(), "输入错误，录入金额必须在“0.000000”与 “300.000000”之间");
    // For a negative bill the range turns round and runs from -50 to 0, so a positive amount is
    // refused.
    EXPECT_FALSE(b.e.SetMoney(negative, Currency::FromInt(10)));
    EXPECT_EQ(b.Last(), "输入错误，录入金额必须在“-50.000000”与 “0.000000”之间");
    EXPECT_TRUE(b.e.SetMoney(negative, Currency::FromInt(-50)));
    // Settling all takes 300 - 100 = 200, what others have left; taking the mark off sets 0 again.
    // The other row keeps its -50 both times.
    b.e.SetAssignAll(positive, true);
    EXPECT_EQ(b.Field("MONEY"), (Amounts{{"XS-1", 200}, {"XS-3", -50}}));
    b.e.SetAssignAll(positive, false);
    EXPECT_EQ(b.Field("MONEY"), (Amounts{{"XS-1", 0}, {"XS-3", -50}}));
    b.e.SetRemark(positive, "部分");
    EXPECT_EQ(b.e.Raw(positive, "REMARK").AsString(), "部分");
    EXPECT_TRUE(b.e.Modified());
}

TEST(MaterialFlowSettlementEditor, SaveWritesWhatIsLeftAndCancelsWhatTheServerRefused) {
    Bill b;
    b.state.DetailTotal = Currency::FromInt(200);
    b.Saved({{501, "XS-1", 300, 100, 0}});
    // 250 is within the bill's 300 but above the 200 available, so the row accepts it and only
    // saving objects.
    ASSERT_TRUE(b.e.SetMoney(0, Currency::FromInt(250)));
    // more than is available: told, nothing sent
    using Save = TqxMaterialFlowSettlementEditor::TqxSave;
    EXPECT_EQ(b.e.Save(true), Save::OverAssigned);
    EXPECT_EQ(b.Last(), "本次结算金额合计“250.000000”超出可结算金额“200.000000”，请稍候重新结算！");
    // The flag changes just the end of the text here; the result is the same.
    EXPECT_EQ(b.e.Save(false), Save::OverAssigned);
    EXPECT_EQ(b.Last(), "本次结算金额合计“250.000000”超出可结算金额“200.000000”，请检查！");
    EXPECT_TRUE(b.sent.empty());
    // refused by the server: its texts, and the changes go (the rows show the server's)
    b.state.DetailTotal = Currency::FromInt(250);
    struct Refusal {
        std::string server, shown;
    };
    // The known text about the remaining amount is followed by advice on what to do; another text
    // only gets a prefix.
    for (const Refusal& r :
         {Refusal{"剩余金额与原单剩余金额不符！",
                  "保存结算数据失败，剩余金额与原单剩余金额不符！\r解决办法:\r1. 请点“重新结算”来刷新数据,然后保存！\r"
                  "2. 可能有部份单据已被其它收款单结算完毕，请确保这部份单据末重新结算!"},
          Refusal{"连接中断", "保存结算数据错误：连接中断"}}) {
        b.refusal = r.server;
        // The amount is typed again on each pass because the refusal before it threw the change
        // away.
        ASSERT_TRUE(b.e.SetMoney(0, Currency::FromInt(250)));
        EXPECT_EQ(b.e.Save(true), Save::Refused) << r.server;
        EXPECT_EQ(b.Last(), r.shown);
        EXPECT_FALSE(b.e.Modified()) << r.server;
        EXPECT_EQ(b.Field("MONEY"), (Amounts{{"XS-1", 0}})) << r.server;
    }
    // taken: more than is open leaves 0 open, never the other sign; posted rows carry the audited mark
    b.refusal.clear();
    ASSERT_TRUE(b.e.SetMoney(0, Currency::FromInt(250)));
    b.state.Normal = false;
    b.state.Audited = true;
    EXPECT_EQ(b.e.Save(false), Save::Saved) << "posted rows are sent as they are";
    EXPECT_EQ(b.Last(), "保存结算数据成功!");
    b.state.Normal = true;
    b.state.Audited = false;
    ASSERT_TRUE(b.e.SetMoney(0, Currency::FromInt(250)));
    EXPECT_EQ(b.e.Save(true), Save::Saved);
    EXPECT_FALSE(b.e.Modified());
    // 200 open less 250 assigned is held at 0 in the saved row as well, not just on the screen.
    EXPECT_EQ(b.stored.RowValues(0)[b.stored.FieldIndex("CURLEFTMONEY")].AsDouble(), 0);
    EXPECT_EQ(b.stored.RowValues(0)[b.stored.FieldIndex("REFRESHING")].AsInt64(), 0);
    EXPECT_EQ(b.stored.RowValues(0)[b.stored.FieldIndex("AUDITED")].AsInt64(), 0);
}

TEST(MaterialFlowSettlementEditor, CommandsNeedASavedBillAndAskBeforeTypedMoneyIsOverwritten) {
    Bill b;
    b.state.DetailTotal = Currency::FromInt(120);
    b.Saved({{501, "XS-1", 300, 0, 0}, {502, "XS-2", 200, 0, 0}});
    // The check comes before the assignment, so the rows still hold 0 after the message.
    b.exists = false;
    b.e.AutoAssign(false);
    EXPECT_EQ(b.Last(), "单据尚未保存，请先保存单据!");
    EXPECT_EQ(b.e.Assigned().ToDouble(), 0);
    b.exists = true;
    b.e.AutoAssign(false);
    // XS-1 takes all 120, although it is open for 300, and nothing is left for XS-2.
    EXPECT_EQ(b.Field("MONEY"), (Amounts{{"XS-1", 120}, {"XS-2", 0}}));
    // typed money is there: the question, Exit keeps it
    b.state.DetailTotal = Currency::FromInt(500);
    b.answer = pdrExit;
    b.e.AutoAssign(false);
    EXPECT_EQ(b.Last(), "自动结算可能会覆盖您录入的金额，是否继续？");
    EXPECT_EQ(b.Field("MONEY"), (Amounts{{"XS-1", 120}, {"XS-2", 0}}));
    b.e.Reassign();
    EXPECT_EQ(b.Last(), "重新结算可能会覆盖您录入的金额，是否继续？");
    // Leaving the second question stops Reassign before its first send.
    EXPECT_TRUE(b.sent.empty());
    b.answer = pdrOk;
    b.e.AutoAssign(false);
    // The fill starts afresh from the full 500 and does not add to the 120 already there: 300 +
    // 200 use it up.
    EXPECT_EQ(b.Field("MONEY"), (Amounts{{"XS-1", 300}, {"XS-2", 200}}));
}

// "自动结算" fills the bills in the order the server gave them, not by their codes.
TEST(MaterialFlowSettlementEditor, AutoAssignFillsTheRowsInTheServersOrder) {
    Bill b;
    b.state.DetailTotal = Currency::FromInt(350);
    b.Saved({{509, "XS-9", 300, 0, 0}, {501, "XS-1", 300, 0, 0}, {505, "XS-5", 300, 0, 0}});
    EXPECT_EQ(b.e.Rows.RowValues(0)[b.e.Rows.FieldIndex("REFBILLCODE")].AsString(), "XS-9");
    b.e.AutoAssign(false);
    // Of 350, XS-9 takes 300, XS-1 gets the remaining 50 and XS-5 none. Filling by code would have
    // given XS-1 the 300.
    EXPECT_EQ(b.Field("MONEY"), (Amounts{{"XS-9", 300}, {"XS-1", 50}, {"XS-5", 0}}));
}

// "重新结算": the server's rows of bills still open are marked, come back with
// what others paid and what is left, and open bills without a row get one.
TEST(MaterialFlowSettlementEditor, ReassignRefreshesTheRowsOfOpenBillsAndAddsTheNewOnes) {
    Bill b;
    b.Saved({{501, "XS-1", 300, 0, 0}, {502, "XS-2", 200, 0, 0}});
    b.e.SetRemark(0, "typed");
    // XS-1 is still open and now a red word, XS-2 is no longer listed, and XS-3 has no row yet:
    // one case each for refresh, leave alone and add.
    b.open = {{501, "XS-1", 300, 0, 1}, {503, "XS-3", 70, 0, 0}};
    // The small tail must not survive: the row shows 50 paid by others and 300 - 50 = 250 open.
    b.otherPaid[501] = 50.00004;
    b.answer = pdrOk;
    b.e.Reassign();
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0], (std::map<std::string, int>{{"XS-1", 1}, {"XS-2", 0}}));
    EXPECT_EQ(b.e.Raw(b.Rec("XS-1"), "REMARK").AsStringDef(""), "") << "typing goes";
    EXPECT_EQ(b.e.Raw(b.Rec("XS-1"), "ISREDWORD").AsInt64Def(0), 1);
    EXPECT_EQ(b.Field("OLDMONEY"), (Amounts{{"XS-1", 50}, {"XS-2", 0}, {"XS-3", 0}}));
    EXPECT_EQ(b.Field("CURLEFTMONEY"), (Amounts{{"XS-1", 250}, {"XS-2", 200}, {"XS-3", 70}}));
    // The first new id goes to XS-3, so refreshing the two saved rows used none.
    EXPECT_EQ(b.e.Raw(b.Rec("XS-3"), "ID_").AsInt64(), 900);
    // a refusal of the marks leaves the server's rows as they were
    b.refusal = "连接中断";
    // Unlike Save, which tells the user and returns Refused, Reassign lets the server's exception
    // through. The marks it had set must still be gone afterwards.
    EXPECT_THROW(b.e.Reassign(), Exception);
    EXPECT_FALSE(b.e.Modified());
}

TEST(MaterialFlowSettlementGrid, ShowsTheEditorsRowsAndTakesTypedCellsThroughIt) {
    Bill b(kMaterialFlowPayKind);
    b.Saved({{501, "XS-1", 300, 100, 0}, {502, "XS-2", 200, 0, 1}});
    // The model works on the editor inside `b`, so it is declared after it and destroyed before
    // it.
    TqxSettlementModel m(b.e, nullptr);
    int edits = 0;
    m.AfterEdit = [&] { ++edits; };
    m.Rebuild(false);
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.headerData(m.Column("REFBILLMONEY"), Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              "代付总金额");
    const QModelIndex money = m.index(0, m.Column("MONEY")), all = m.index(0, m.Column("ASSIGNALL"));
    EXPECT_TRUE(m.flags(money) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.flags(all) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m.flags(m.index(0, m.Column("REFBILLCODE"))) & Qt::ItemIsEditable);
    // Text that is no number stops in the model with its own message, and AfterEdit is not called.
    EXPECT_FALSE(m.setData(money, "abc", Qt::EditRole));
    EXPECT_EQ(b.Last(), "请输入正确的金额！");
    EXPECT_FALSE(m.setData(money, "300.5", Qt::EditRole));
    EXPECT_EQ(b.Last(), "输入错误，录入金额必须在“0.000000”与 “300.000000”之间");
    // Ticking the box goes through the editor like typed money: the money cell becomes 300 - 100 =
    // 200 and the open amount falls to 0.
    EXPECT_TRUE(m.setData(all, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(m.data(money, Qt::EditRole).toString().toStdString(), Currency::FromInt(200).ToString());
    EXPECT_EQ(m.data(m.index(0, m.Column("CURLEFTMONEY")), Qt::DisplayRole).toString().toStdString(), "0.00");
    // The refused 300.5 counts as well as the tick: AfterEdit follows each attempt that reached
    // the editor, whatever its outcome.
    EXPECT_EQ(edits, 2) << "a text that is no amount is refused before the editor";
    // red words, when shown, are red and take nothing
    m.Rebuild(true);
    ASSERT_EQ(m.rowCount(), 2);
    // The model's row numbers need not match the table's, so RecNo is asked which shown row holds
    // XS-2.
    const int red = m.RecNo(0) == b.Rec("XS-2") ? 0 : 1;
    EXPECT_EQ(m.data(m.index(red, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(m.flags(m.index(red, m.Column("MONEY"))) & Qt::ItemIsEditable);
}

TEST(MaterialFlowQueryRules, StatementRunsFromTheBalancesBeforeThePeriodAndFiltersByMarkAndRedWord) {
    using namespace materialflowquery;
    struct Filter {
        bool hide;
        int mode;
        const char* filter;
    };
    // Mode 0 puts no condition on the mark, 1 asks for checked rows and 2 for unchecked ones.
    // Hiding red words adds the status condition in front.
    for (const Filter& f : {Filter{false, 0, ""}, Filter{false, 1, "IsChecked = 1"}, Filter{false, 2, "IsChecked = 0"},
                            Filter{true, 0, "BILLSTATUS = 1"}, Filter{true, 1, "BILLSTATUS = 1 and IsChecked = 1"},
                            Filter{true, 2, "BILLSTATUS = 1 and IsChecked = 0"}})
        EXPECT_EQ(StatementFilter(f.hide, f.mode), f.filter) << f.hide << f.mode;

    data::DataTable rows("CheckMaterFlowAccountByBill");
    // The order of these fields matters: the checks below read the running columns by position as
    // 2, 3 and 4, and the mark as 5.
    for (const char* f : {"RECIEVESUM", "PAYSUM", "RECIEVEREMAIN", "PAYREMAIN", "REMAIN"}) rows.AddField(f, DataType::Currency);
    rows.AddField("ISCHECKED", DataType::Integer);
    rows.AddField("ID_", DataType::Int64);
    rows.Open();
    rows.AppendRecord({Variant(Currency::FromInt(300)), Variant::Null(), {}, {}, {}, Variant(0), Variant(int64_t(1))});
    rows.AppendRecord({Variant::Null(), Variant(Currency::FromInt(80)), {}, {}, {}, Variant(0), Variant(int64_t(2))});
    // Neither row matches this filter, so a walk that respected it would compute nothing.
    rows.SetFilter("ISCHECKED = 1");
    rows.SetFiltered(true);
    // From 100 and 40, the first row gives 100 + 300 = 400, 40 and 400 - 40 = 360. The second
    // carries these on: 400, 40 + 80 = 120 and 280. The null sums count as 0.
    WalkStatement(rows, TqxPremain{Currency::FromInt(100), Currency::FromInt(40)});
    ASSERT_EQ(rows.RecordCount(), 2) << "the filter is off while walking";
    std::vector<std::tuple<double, double, double>> running;
    for (int i = 0; i < rows.RecordCount(); ++i)
        running.emplace_back(rows.RowValues(i)[2].AsDouble(), rows.RowValues(i)[3].AsDouble(), rows.RowValues(i)[4].AsDouble());
    EXPECT_EQ(running, (std::vector<std::tuple<double, double, double>>{{400, 40, 360}, {400, 120, 280}}));
    // The running figures are for display; left as changes, they would look like edits still to be
    // saved.
    EXPECT_FALSE(rows.HasDelta());
    EXPECT_EQ(rows.RecNo(), 0);

    // a mark goes to the server at once; refused, it is put back
    std::vector<std::pair<int32_t, int64_t>> sent;
    rows.MoveTo(1);
    rows.Edit();
    rows.SetValue("ISCHECKED", Variant(1));
    rows.Post();
    // The mark is posted in the table first and sent after. The middle argument is the record
    // number, from which the flag 1 and the id 2 are read.
    SendCheckedFlag(rows, 1, [&](int32_t flag, int64_t id) { sent.emplace_back(flag, id); });
    EXPECT_EQ(sent, (std::vector<std::pair<int32_t, int64_t>>{{1, 2}}));
    rows.MoveTo(0);
    rows.Edit();
    rows.SetValue("ISCHECKED", Variant(1));
    rows.Post();
    EXPECT_THROW(SendCheckedFlag(rows, 0, [](int32_t, int64_t) { throw Exception("连接中断"); }), Exception);
    // Only the refused row goes back to 0; the mark accepted before stays, and neither remains as
    // a pending change.
    EXPECT_EQ(rows.RowValues(0)[5].AsInt64(), 0);
    EXPECT_EQ(rows.RowValues(1)[5].AsInt64(), 1);
    EXPECT_FALSE(rows.HasDelta());
}

TEST(MaterialFlowQueryRules, BillsQueryChoicesAndTheHistorysOpenAmountFallingWithEachSettlement) {
    using namespace materialflowquery;
    const auto& types = PaymentBillTypes();
    ASSERT_EQ(types.size(), 6u);
    EXPECT_EQ(std::string(types.front().Name), "全部");
    EXPECT_EQ(types.front().Id, 0) << "no bill-type condition";
    EXPECT_EQ(types.back().Id, 1672);
    // The choices by position: all bills, those with nothing left, and those with some amount
    // left. Testing with <> keeps negative bills among the open ones.
    EXPECT_EQ(SettledFilter(0), "");
    EXPECT_EQ(SettledFilter(1), "LeftMoney = 0");
    EXPECT_EQ(SettledFilter(2), "LeftMoney <> 0");

    data::DataTable history("P_MFBILLPAYMENTHISTORY");
    history.AddField("MONEY", DataType::Currency);
    history.AddField("LEFTMONEY", DataType::Currency);
    history.Open();
    // The open amount starts as null in each row, so every figure below comes from the walk. The 0
    // in the middle is a settlement that must leave the amount unchanged.
    for (double m : {300.0, 0.0, 160.0}) history.AppendRecord({Variant(Currency::FromDouble(m)), Variant::Null()});
    WalkHistory(history, Currency::FromInt(500));
    std::vector<double> left;
    for (int i = 0; i < history.RecordCount(); ++i) left.push_back(history.RowValues(i)[1].AsDouble());
    // 500 - 300 = 200, less 0 is still 200, and less 160 is 40: each row shows what is open after
    // its own settlement.
    EXPECT_EQ(left, (std::vector<double>{200, 200, 40}));
    EXPECT_FALSE(history.HasDelta());
}
