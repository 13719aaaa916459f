// Data tables: typed fields, nulls, edit states, the change log, locate, sort,
// filters and the events bill code relies on.
#include <gtest/gtest.h>

#include "qxDataTable.h"

using namespace qx;
using namespace qx::data;

namespace {

// Builds the table the tests below share. The column order matters: the tests address values by
// position, 0 for ID_, 1 for CODE_, 2 for NAME_, 3 for PRICE and 6 for MADE_DATE. The rows mix
// upper and lower case codes, nulls and stopped goods so that a locate, sort or filter can tell
// them apart; changing a row changes the id lists expected further down.
void MakeGoods(DataTable& t) {
    t.SetName("GOODS");
    t.AddField("ID_", DataType::Int64, 0, ffKey);
    t.AddField("CODE_", DataType::String, 20);
    t.AddField("NAME_", DataType::String, 60);
    t.AddField("PRICE", DataType::Currency);
    t.AddField("ISDEFAULT", DataType::SmallInt);
    t.AddField("STOPED", DataType::SmallInt);
    t.AddField("MADE_DATE", DataType::DateTime);
    // Rows added with AppendRecord count as rows already read: the change log is still empty after
    // this call, unlike after Append and Post.
    t.AppendRecord({int64_t(1), "A01", "苹果", Currency::Parse("3.5"), 1, 0, Variant::Null()});
    t.AppendRecord({int64_t(2), "B02", "香蕉", Currency::Parse("2.25"), 0, 0, EncodeDate(2024, 5, 1)});
    t.AppendRecord({int64_t(3), "a03", "梨", Currency::Parse("4"), 1, 1, Variant::Null()});
    t.AppendRecord({int64_t(4), "C04", "Apple pie", Variant::Null(), 1, 0, EncodeDate(2024, 6, 1)});
}

// Reads the rows by index in their visible order, so an active sort or filter shows in the result
// while the current row stays where it is.
std::vector<int64_t> Ids(DataTable& t) {
    std::vector<int64_t> r;
    for (int i = 0; i < t.RecordCount(); ++i) r.push_back(t.RowValues(i)[0].AsInt64());
    return r;
}

}  // namespace

TEST(DataTable, ValuesTakeTheFieldTypeAndNullsStayNull) {
    DataTable t;
    MakeGoods(t);
    t.First();
    // Field names are found whatever their case, here "id_" for ID_.
    EXPECT_EQ(t.Value("id_").Type(), VarType::Int64);
    EXPECT_EQ(t.Value("PRICE").AsCurrency(), Currency::Parse("3.5"));
    EXPECT_TRUE(t.IsNull("made_date"));
    t.Edit();
    t.SetValue("PRICE", "12.3456");
    t.SetValue("MADE_DATE", "2024-01-02");
    // An empty Variant is stored as null, even in a number field that held 1.
    t.SetValue("ISDEFAULT", Variant());
    t.Post();
    // Currency keeps ten-thousandths in raw, so 12.3456 becomes 123456 with no rounding.
    EXPECT_EQ(t.Value("PRICE").AsCurrency().raw, 123456);
    EXPECT_EQ(t.Value("MADE_DATE").AsDateTime(), EncodeDate(2024, 1, 2));
    EXPECT_TRUE(t.IsNull("ISDEFAULT"));
    t.Edit();
    // Text that is no number and an unknown field both throw at SetValue, before any Post; the
    // edit stays open and has to be cancelled.
    EXPECT_THROW(t.SetValue("PRICE", "abc"), EDataError);
    EXPECT_THROW(t.SetValue("NOPE", 1), EDataError);
    t.Cancel();
}

TEST(DataTable, FlagsInNumberFieldsAreOneOrZero) {
    DataTable t;
    MakeGoods(t);
    t.First();
    t.Edit();
    // One small integer, one 64-bit integer and one currency field. For PRICE a true has to become
    // one whole unit, not one ten-thousandth.
    for (const char* field : {"STOPED", "ID_", "PRICE"}) {
        t.SetValue(field, true);
        EXPECT_EQ(t.Value(field).AsInt(), 1) << field;
        t.SetValue(field, false);
        EXPECT_EQ(t.Value(field).AsInt(), 0) << field;
    }
    t.Cancel();
}

TEST(DataTable, SetValueOutsideEditIsRefused) {
    DataTable t;
    MakeGoods(t);
    EXPECT_THROW(t.SetValue("CODE_", "x"), EDataError);
}

TEST(DataTable, ChangeLogKeepsOldValuesAndOrder) {
    DataTable t;
    MakeGoods(t);
    EXPECT_FALSE(t.HasDelta());
    ASSERT_TRUE(t.Locate("ID_", int64_t(2)));
    t.Edit();
    t.SetValue("NAME_", "大香蕉");
    t.Post();
    t.Edit();  // a second edit keeps the values as read
    t.SetValue("CODE_", "B99");
    t.Post();
    t.Append();
    t.SetValue("ID_", int64_t(10));
    t.SetValue("CODE_", "N10");
    t.Post();
    t.Append();
    t.SetValue("ID_", int64_t(11));
    t.Post();
    // Post leaves the new row current, so this deletes row 11 and not row 3.
    t.Delete();  // inserted then deleted: nothing to send
    ASSERT_TRUE(t.Locate("ID_", int64_t(3)));
    t.Delete();
    Delta d = t.GetDelta();
    // Three rows count as changed: 2 updated, 10 inserted and 3 deleted. Row 11 leaves no entry.
    ASSERT_EQ(d.changes.size(), 3u);
    EXPECT_EQ(d.name, "GOODS");
    EXPECT_EQ(d.changes[0].kind, ChangeKind::Update);
    EXPECT_EQ(d.changes[0].oldValues[2].AsString(), "香蕉");
    EXPECT_EQ(d.changes[0].newValues[2].AsString(), "大香蕉");
    // Both edits of row 2 end up in one change, so the old code B02 and the old name are found
    // side by side.
    EXPECT_EQ(d.changes[0].oldValues[1].AsString(), "B02");
    EXPECT_TRUE(d.changes[0].Changed(1));
    EXPECT_FALSE(d.changes[0].Changed(3));
    EXPECT_EQ(d.changes[1].kind, ChangeKind::Insert);
    EXPECT_EQ(d.changes[1].newValues[1].AsString(), "N10");
    EXPECT_EQ(d.changes[2].kind, ChangeKind::Delete);
    EXPECT_EQ(d.changes[2].oldValues[0].AsInt64(), 3);
    t.ClearDelta();
    EXPECT_FALSE(t.HasDelta());
    // ClearDelta forgets the log but keeps the rows as they are now: four at the start, plus row
    // 10, minus row 3.
    EXPECT_EQ(t.RecordCount(), 4);
}

TEST(DataTable, CancelDropsTheEditAndTheNewRow) {
    DataTable t;
    MakeGoods(t);
    t.First();
    t.Edit();
    t.SetValue("CODE_", "ZZZ");
    t.Cancel();
    EXPECT_EQ(t.Value("CODE_").AsString(), "A01");
    t.Append();
    t.SetValue("ID_", int64_t(9));
    t.Cancel();
    // Cancelling an edit puts the old value back, while cancelling an append takes the whole row
    // away.
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_FALSE(t.HasDelta());
}

TEST(DataTable, CancelUpdatesRestoresTheRowsAsRead) {
    DataTable t;
    MakeGoods(t);
    t.Locate("ID_", int64_t(1));
    t.Edit();
    t.SetValue("NAME_", "changed");
    t.Post();
    t.Locate("ID_", int64_t(2));
    t.Delete();
    t.Append();
    t.SetValue("ID_", int64_t(50));
    t.Post();
    t.CancelUpdates();
    EXPECT_FALSE(t.HasDelta());
    // Sorted by id so that the comparison does not depend on where the restored row 2 lands.
    t.SetSort("ID_");
    EXPECT_EQ(Ids(t), (std::vector<int64_t>{1, 2, 3, 4}));
    t.First();
    EXPECT_EQ(t.Value("NAME_").AsString(), "苹果");
}

// The changes up to a mark accepted: what changed since is the log, against the
// rows as they stood at the mark (a save whose answer was lost, booked after all).
TEST(DataTable, AcceptingUpToAMarkLeavesWhatChangedSince) {
    DataTable t;
    MakeGoods(t);
    // Edits one field of the row with the given id, as its own posted edit. A failed ASSERT_TRUE
    // returns from the lambda only; the test records the failure and runs on.
    auto edit = [&t](int64_t id, const char* field, const Variant& v) {
        ASSERT_TRUE(t.Locate("ID_", id));
        t.Edit();
        t.SetValue(field, v);
        t.Post();
    };
    edit(2, "NAME_", "大香蕉");
    t.Append();
    t.SetValue("ID_", int64_t(10));
    t.Post();
    ASSERT_TRUE(t.Locate("ID_", int64_t(3)));
    t.Delete();
    // At the mark the log holds the update of row 2, the insertion of row 10 and the deletion of
    // row 3. AcceptUpTo later treats all three as booked.
    const DataTable::Mark mark = t.MarkRows();
    edit(2, "NAME_", "香蕉");  // back to the value as read, not as at the mark
    edit(1, "PRICE", Currency::Parse("9"));
    ASSERT_TRUE(t.Locate("ID_", int64_t(10)));
    // Row 10 was inserted before the mark, so once the mark is accepted it counts as an existing
    // row and its deletion must be sent. Without the mark the insertion and the deletion would
    // cancel out.
    t.Delete();
    t.Append();
    t.SetValue("ID_", int64_t(12));
    t.Post();
    t.AcceptUpTo(mark);
    const Delta d = t.GetDelta();
    ASSERT_EQ(d.changes.size(), 4u);
    EXPECT_EQ(d.changes[0].kind, ChangeKind::Update);
    // The old name is the one at the mark. Measured against the rows as first read, row 2 would
    // show no change of name at all.
    EXPECT_EQ(d.changes[0].oldValues[2].AsString(), "大香蕉");
    EXPECT_EQ(d.changes[0].newValues[2].AsString(), "香蕉");
    EXPECT_EQ(d.changes[1].kind, ChangeKind::Update);
    EXPECT_EQ(d.changes[1].newValues[0].AsInt64(), 1);
    EXPECT_TRUE(d.changes[1].Changed(3));
    EXPECT_FALSE(d.changes[1].Changed(2));
    EXPECT_EQ(d.changes[2].kind, ChangeKind::Insert);
    EXPECT_EQ(d.changes[2].newValues[0].AsInt64(), 12);
    // The deletion comes last although it was made before row 12 was appended: updates and
    // insertions precede deletions in the log.
    EXPECT_EQ(d.changes[3].kind, ChangeKind::Delete);
    EXPECT_EQ(d.changes[3].oldValues[0].AsInt64(), 10);
    // Nothing changed since: nothing to send.
    t.AcceptUpTo(t.MarkRows());
    EXPECT_FALSE(t.HasDelta());
}

TEST(DataTable, ClearDropsRowsAndLogButKeepsSchema) {
    DataTable t;
    MakeGoods(t);
    t.First();
    t.Delete();
    t.Clear();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_FALSE(t.HasDelta());
    EXPECT_EQ(t.FieldCount(), 7);
}

TEST(DataTable, RequiredFieldMustHaveAValue) {
    DataTable t;
    t.AddField("ID_", DataType::Int64, 0, ffRequired);
    t.Append();
    // A refused Post keeps the new row open, so the missing value can be set and the same row
    // posted again.
    EXPECT_THROW(t.Post(), EDataError);
    t.SetValue("ID_", 5);
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST(DataTable, LocateBySeveralFieldsAndOptions) {
    DataTable t;
    MakeGoods(t);
    // Rows 1, 3 and 4 have ISDEFAULT 1, but only row 3 also has STOPED 1: every listed field has
    // to match.
    EXPECT_TRUE(t.Locate({"ISDEFAULT", "STOPED"}, {1, 1}));
    EXPECT_EQ(t.Value("ID_").AsInt64(), 3);
    EXPECT_FALSE(t.Locate("CODE_", "A03"));
    EXPECT_TRUE(t.Locate("CODE_", "A03", {.caseInsensitive = true}));
    EXPECT_TRUE(t.Locate("NAME_", "Apple", {.partialKey = true}));
    EXPECT_EQ(t.Value("ID_").AsInt64(), 4);
    // A null key matches null values. Rows 1 and 3 both qualify and the first is taken, although
    // the current row was 4.
    EXPECT_TRUE(t.Locate("MADE_DATE", Variant::Null()));
    EXPECT_EQ(t.Value("ID_").AsInt64(), 1);
    EXPECT_TRUE(t.Locate("Id_", "2"));  // text converted to the field type
}

TEST(DataTable, SortOrdersRowsNullsFirst) {
    DataTable t;
    MakeGoods(t);
    // Nulls rank below every value, so they lead an ascending sort and end a descending one: 4,
    // 3.5, 2.25, null.
    t.SetSort("PRICE DESC");
    EXPECT_EQ(Ids(t), (std::vector<int64_t>{3, 1, 2, 4}));
    // Row 2 leads with ISDEFAULT 0. Of the others row 4 has the only date; rows 1 and 3 tie on
    // null and keep their original order.
    t.SetSort("ISDEFAULT; MADE_DATE DESC");
    EXPECT_EQ(Ids(t), (std::vector<int64_t>{2, 4, 1, 3}));
    t.SetSort("");
    EXPECT_EQ(Ids(t), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST(DataTable, FilterExpressionsOfTheClientForms) {
    // Cases where the rule is easy to miss: "= NULL" means IS NULL here, unlike in SQL; "PRICE <>
    // 4" leaves out row 4, whose price is null; AND binds tighter than OR, so the last condition
    // but one keeps 1, 3 and 4 instead of nothing.
    struct Case {
        const char* expr;
        std::vector<int64_t> ids;
    } cases[] = {
        {"IsDefault=1 and Stoped=0", {1, 4}},
        {"Made_Date Is Null", {1, 3}},
        {"Made_Date Is Not Null", {2, 4}},
        {"NOT (Made_Date IS NULL)", {2, 4}},
        {"(NOT (MADE_DATE IS NULL)) AND (PRICE  IS NULL)", {4}},
        {"MADE_DATE = NULL", {1, 3}},
        {"MADE_DATE <> NULL", {2, 4}},
        {"CODE_ LIKE 'A%'", {1}},
        {"NAME_ LIKE '%果%' or NAME_ like '梨'", {1, 3}},
        {"CODE_ NOT LIKE '%0%'", {}},
        {"ID_ IN (1, 4)", {1, 4}},
        {"PRICE >= 3.5", {1, 3}},
        {"PRICE <> 4", {1, 2}},
        {"MADE_DATE > '2024-05-15'", {4}},
        {"ISDEFAULT = 1 OR STOPED = 1 AND ID_ = 2", {1, 3, 4}},
        {"", {1, 2, 3, 4}},
    };
    DataTable t;
    MakeGoods(t);
    for (const auto& c : cases) {
        t.SetFilter(c.expr);
        t.SetFiltered(true);
        EXPECT_EQ(Ids(t), c.ids) << c.expr;
    }
    // The filter is already switched on, so the new expression applies at once. The second
    // argument ignores case, which lets 'a%' find both A01 and a03.
    t.SetFilter("code_ like 'a%'", true);
    EXPECT_EQ(Ids(t), (std::vector<int64_t>{1, 3}));
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 4);
    // A bad expression is refused when it is set, even though filtering is off.
    for (const char* bad : {"NOPE = 1", "ID_ = ", "ID_ = 1 AND", "(ID_ = 1", "ID_ == 1; drop", "ID_ >> 1"})
        EXPECT_THROW(t.SetFilter(bad), EDataError) << bad;
}

TEST(DataTable, LikeMatchesWithoutBacktrackingBlowUp) {
    // Both % and * stand for any run, also an empty one, and _ for exactly one character, which
    // may take several bytes. The two long cases guard the running time: 30 times "%a" over 60
    // letters can be placed in about 10^17 ways, so a matcher that tried them all would never
    // finish.
    struct Case {
        std::string value, pattern;
        bool ignoreCase, match;
    } cases[] = {
        {"abcbcd", "%bcd", false, true},
        {"aXbYc", "a%b%c", false, true},
        {"mississippi", "m%iss%ppi", false, true},
        {"mississippi", "m%iss%ppx", false, false},
        {"ab", "a_", false, true},
        {"a", "a%%", false, true},
        {"", "%", false, true},
        {"", "_", false, false},
        {"abc", "*c*", false, true},
        {"张三丰", "张_丰", false, true},
        {"Apple", "a%E", true, true},
        {"Apple", "a%E", false, false},
        {std::string(60, 'a'), [] { std::string p; for (int i = 0; i < 30; ++i) p += "%a"; return p + "b"; }(), false, false},
        {std::string(5000, 'a') + "b", [] { std::string p; for (int i = 0; i < 200; ++i) p += "%a"; return p + "%b"; }(), false, true},
    };
    for (const Case& c : cases) EXPECT_EQ(LikeMatch(c.value, c.pattern, c.ignoreCase), c.match) << c.value << " / " << c.pattern;
}

TEST(DataTable, DeepOrLongFiltersAreRefusedFlatRunsPass) {
    DataTable t;
    MakeGoods(t);
    auto repeat = [](std::string_view s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r.append(s);
        return r;
    };
    // The limits as the cases pin them: 100 nested brackets pass and 101 do not, a NOT counts as a
    // level too, and 60007 bytes pass while 110007 are too long. The flat run of 5001 terms shows
    // that AND adds no depth.
    struct Case {
        std::string expr;
        const char* error;
    } cases[] = {
        {repeat("(", 100) + "ID_ = 1" + repeat(")", 100), nullptr},
        {repeat("(", 101) + "ID_ = 1" + repeat(")", 101), "嵌套太深"},
        {repeat("(", 100000) + "ID_ = 1" + repeat(")", 100000), "太长"},
        {repeat("(", 20000) + "ID_ = 1" + repeat(")", 20000), "嵌套太深"},
        {repeat("NOT ", 15000) + "ID_ = 1", "嵌套太深"},
        {"ID_ > 0" + repeat(" AND ID_ > 0", 5000), nullptr},
        {"ID_ = 1" + repeat(" OR ID_ = 2", 10000), "太长"},
    };
    for (const Case& c : cases) {
        if (!c.error) {
            t.SetFilter(c.expr);
            t.SetFiltered(true);
            EXPECT_GE(t.RecordCount(), 1) << c.expr.size();
            t.SetFiltered(false);
            continue;
        }
        try {
            // Compiled directly against the field list, so the table keeps its filter. The text of
            // the error is checked as well, since both limits throw the same type.
            Filter::Compile(c.expr, t.Fields());
            ADD_FAILURE() << "accepted " << c.expr.size() << " bytes";
        } catch (const EDataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(DataTable, EventsRunAroundInsertPostAndFieldChange) {
    DataTable t;
    MakeGoods(t);
    std::vector<std::string> seen;
    t.BeforeInsert = [&](DataTable&) { seen.push_back("BeforeInsert"); };
    t.AfterInsert = [&](DataTable& tb) {
        seen.push_back("AfterInsert");
        // Values set in a handler raise OnFieldChange like any others, and these two arrive before
        // Append returns.
        tb.SetValue("PRICE", 0);
        tb.SetValue("ID_", int64_t(99));
    };
    t.BeforePost = [&](DataTable& tb) {
        seen.push_back("BeforePost");
        if (tb.IsNull("MADE_DATE")) tb.SetValue("MADE_DATE", EncodeDate(2024, 1, 1));
    };
    t.AfterPost = [&](DataTable&) { seen.push_back("AfterPost"); };
    t.OnFieldChange = [&](DataTable& tb, int f) { seen.push_back("Change:" + tb.Fields()[f].name); };
    t.Append();
    t.SetValue("CODE_", "X");
    t.Post();
    EXPECT_EQ(seen, (std::vector<std::string>{"BeforeInsert", "AfterInsert", "Change:PRICE", "Change:ID_",
                                              "Change:CODE_", "BeforePost", "Change:MADE_DATE", "AfterPost"}));
    EXPECT_EQ(t.Value("MADE_DATE").AsDateTime(), EncodeDate(2024, 1, 1));
    // An exception in BeforeInsert refuses the insertion.
    t.BeforeInsert = [](DataTable&) { throw qx::Exception("abort"); };
    EXPECT_THROW(t.Append(), qx::Exception);
    EXPECT_EQ(t.State(), TableState::Browse);
    EXPECT_EQ(t.RecordCount(), 5);
}

TEST(DataTable, InsertPutsTheRowBeforeTheCurrentOne) {
    DataTable t;
    MakeGoods(t);
    t.Locate("ID_", int64_t(2));
    t.Insert();
    t.SetValue("ID_", int64_t(7));
    t.Post();
    EXPECT_EQ(Ids(t), (std::vector<int64_t>{1, 7, 2, 3, 4}));
    EXPECT_EQ(t.Value("ID_").AsInt64(), 7);
    // After Post the new row is still current and stays marked as inserted until the log is
    // cleared or accepted.
    EXPECT_EQ(t.CurrentRowState(), RowState::Inserted);
}
