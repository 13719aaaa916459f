// The where builder's SQL: typed conditions, ranges, containing groups, the
// query-parameter list, restricted text conditions and order-by texts; refusals
// of anything that would splice text into SQL.
#include <gtest/gtest.h>

#include "qxWhereBuilder.h"

using namespace qx;
using namespace qx::data;

namespace {

// The third member is a text column's length limit in characters, 20 for CODE_ and 60 for NAME_,
// and the literal-length test depends on these exact numbers. The types decide how values are
// bound, so changing one changes the type names in the expected strings.
std::vector<FieldDef> Columns() {
    return {{"ID_", DataType::Int64},         {"CODE_", DataType::String, 20}, {"NAME_", DataType::String, 60},
            {"BILLDATE", DataType::DateTime}, {"PRICE", DataType::Currency},  {"SRCSHOP_ID", DataType::Int64},
            {"BILLSTATUS", DataType::SmallInt}};
}

// Joins the SQL and its parameters into one string, so a single comparison checks the text and the
// number, order, values and types of the parameters. An integer 5 for ID_ gives "ID_ = ? |
// 5:Int64". Without parameters the string ends in "|" with no space after it. NULL is written out
// here, so AsString is not called on a null value.
std::string Dump(const SqlText& s) {
    std::string r = s.sql + " |";
    for (const auto& v : s.params) {
        r.append(" ");
        r.append(v.IsNull() ? std::string("NULL") : v.AsString());
        r.append(":");
        r.append(VarTypeName(v.Type()));
    }
    return r;
}

}  // namespace

// The bound type comes from the column, not from the value passed in: the text "7" becomes an
// Int64 for ID_, and the integer 2 becomes a Currency for PRICE. An IN list is split into one
// placeholder per item, with or without outer parentheses, and the doubled quote in 'b''c' becomes
// a single one in the value. A date is shown as its day number, so 2024-03-01 is 45352.
TEST(WhereBuilder, TypedConditionsBindTheirValues) {
    struct Case {
        const char* column;
        Condition c;
        Variant v;
        const char* expected;
    } cases[] = {
        {"ID_", Condition::pcEqual, int64_t(5), "ID_ = ? | 5:Int64"},
        {"id_", Condition::pcDifferent, "7", "ID_ <> ? | 7:Int64"},
        {"PRICE", Condition::pcMajor, "1.5", "PRICE > ? | 1.5:Currency"},
        {"PRICE", Condition::pcLess, 2, "PRICE < ? | 2:Currency"},
        {"BILLSTATUS", Condition::pcMajorOrEqual, 1, "BILLSTATUS >= ? | 1:Integer"},
        {"BILLSTATUS", Condition::pcLessOrEqual, 1, "BILLSTATUS <= ? | 1:Integer"},
        {"CODE_", Condition::pcLike, "A%", "CODE_ LIKE ? | A%:String"},
        {"ID_", Condition::pcIn, "(1, 2,3)", "ID_ IN (?, ?, ?) | 1:Int64 2:Int64 3:Int64"},
        {"CODE_", Condition::pcIn, "'a','b''c'", "CODE_ IN (?, ?) | a:String b'c:String"},
        {"NAME_", Condition::pcContaining, "x' OR '1'='1", "NAME_ CONTAINING ? | x' OR '1'='1:String"},
        {"NAME_", Condition::pcIsNull, Variant(), "NAME_ IS NULL |"},
        {"NAME_", Condition::pcIsNotNull, Variant(), "NAME_ IS NOT NULL |"},
        {"A.SRCSHOP_ID", Condition::pcEqual, 2, "A.SRCSHOP_ID = ? | 2:Int64"},
        {"BILLDATE", Condition::pcEqual, "'2024-03-01'", "BILLDATE = ? | 45352:Date"},
    };
    for (const auto& c : cases) {
        // Conditions add up inside a builder, so each case needs a new one.
        WhereBuilder w(Columns());
        w.Add(c.column, c.c, c.v);
        EXPECT_EQ(Dump(w.Where()), c.expected) << c.column;
    }
}

TEST(WhereBuilder, ParamListFollowsTheQueryServiceRules) {
    // The arguments stand in the order that reads best in the list below, with the two flags last.
    // QueryParam takes them in another order, flags before values, so a change to its members must
    // be matched in this lambda.
    auto qp = [](std::string n, Condition c, Variant v, Variant v2 = {}, bool between = false, bool text = false) {
        return QueryParam{std::move(n), static_cast<int>(c), between, text, std::move(v), std::move(v2)};
    };
    WhereBuilder w(Columns());
    // Entries become conditions in list order, joined by AND. An empty name or a null value drops
    // an entry, but pcIsNull needs no value and stays. A text entry has no name either and is
    // still used, because its flag is set. "Order By" is a special name whose value goes to the
    // sort order and not to the conditions.
    w.AddParamList({
        qp("ID_", Condition::pcEqual, 1),
        qp("NAME_", Condition::pcContaining, "x"),
        qp("", Condition::pcEqual, 9),                                                  // skipped
        qp("PRICE", Condition::pcEqual, Variant::Null()),                               // skipped
        qp("A.BILLDATE", Condition::pcBetween, "'2024-03-01'", "'2024-04-01'", true),   // day after the end
        qp("BILLDATE", Condition::pcBetween, "'2024-03-01'", Variant::Null(), true),    // open end: skipped
        qp("CODE_", Condition::pcIsNull, Variant::Null()),
        qp("", Condition::pcEqual, " And A.BILLSTATUS in (1,2)", {}, false, true),
        qp("Order By", Condition::pcEqual, "A.BillDate, A.ID_ desc"),
    });
    // The range is half open: the second date is bound unchanged as 45383, which is 2024-04-01,
    // and compared with "<". The caller therefore passes the day after the last one wanted, and
    // times on 31 March still match. The text entry loses its leading "And" and gets its own
    // parentheses.
    EXPECT_EQ(Dump(w.Where()),
              "ID_ = ? AND NAME_ CONTAINING ? AND A.BILLDATE >= ? AND A.BILLDATE < ? AND CODE_ IS NULL AND "
              "(A.BILLSTATUS IN (?, ?)) | 1:Int64 x:String 45352:Date 45383:Date 1:Int64 2:Int64");
    EXPECT_EQ(w.OrderBy(), " ORDER BY A.BILLDATE, A.ID_ DESC");
    // With false the table qualifiers are dropped. This form is needed where the alias A is not
    // visible, as outside a wrapped statement.
    EXPECT_EQ(w.OrderBy(false), " ORDER BY BILLDATE, ID_ DESC");
    try {
        // The builder remembers across calls that it has had its order-by entry, so even a new
        // list with one valid condition is refused. The message says that the order-by parameter
        // may only come last.
        w.AddParamList({qp("ID_", Condition::pcEqual, 1)});
        FAIL();
    } catch (const EWhereError& e) {
        EXPECT_STREQ(e.what(), "Order by 参数只能在最后！");
    }
}

// The text is taken apart and written anew: keywords and column names come out in upper case, a
// leading "and" is dropped, and literals become parameters. A number takes its type from how it is
// written, so PRICE BETWEEN 1 AND 2.5 binds an Int64 and a Double, while a text compared with
// BILLDATE is bound as a date. The added outer parentheses keep an OR inside the text from
// regrouping with conditions joined to it by AND.
TEST(WhereBuilder, TextConditionsAreRebuiltWithBoundLiterals) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {" and ((BillDate>='2024-01-01' and BillDate <'2024-02-01') or (BILLDATE is null))",
         "(((BILLDATE >= ? AND BILLDATE < ?) OR (BILLDATE IS NULL))) | 45292:Date 45323:Date"},
        {"RUPPER(CODE_) = RUPPER('ab')", "(RUPPER(CODE_) = RUPPER(CAST(? AS VARCHAR(8000)))) | ab:String"},
        {"ID_ = SRCSHOP_ID", "(ID_ = SRCSHOP_ID) |"},
        {"NOT CODE_ LIKE 'A%' AND NAME_ NOT IN ('x', 'y')", "(NOT CODE_ LIKE ? AND NAME_ NOT IN (?, ?)) | A%:String x:String y:String"},
        {"PRICE BETWEEN 1 AND 2.5", "(PRICE BETWEEN ? AND ?) | 1:Int64 2.5:Double"},
        {"NAME_ starting with '张' or NAME_ containing '三'",
         "(NAME_ STARTING WITH ? OR NAME_ CONTAINING ?) | 张:String 三:String"},
        {"ID_ <> -3", "(ID_ <> ?) | -3:Int64"},
    };
    for (const auto& c : cases) {
        // One builder per case, so that the parameters of an earlier text cannot show up in the
        // dump.
        WhereBuilder w(Columns());
        w.AddText(c.text);
        EXPECT_EQ(Dump(w.Where()), c.expected) << c.text;
    }
}

TEST(WhereBuilder, SqlThroughTextOrColumnNamesIsRefused) {
    const char* texts[] = {
        "1=1",                                           // no column
        "ID_ = 1; DELETE FROM GOODS",                    // statement separator
        "ID_ = 1 -- comment",                            // comment
        "ID_ IN (SELECT ID_ FROM USERS)",                // sub-query
        "PASSWORD_ = 'x'",                               // not a column of the dataset
        "ID_ = 1 UNION SELECT 1 FROM RDB$DATABASE",      // trailing SQL
        "CODE_ = 'x' OR 'a'='a'",                        // literal against literal
        "EXISTS (SELECT 1 FROM RDB$DATABASE)",
        "ID_ = 1 /* */",
        "CODE_ = 'unterminated",
        "CAST(ID_ AS VARCHAR(10)) = '1'",                // functions outside the short list
    };
    for (const char* t : texts) {
        WhereBuilder w(Columns());
        EXPECT_THROW(w.AddText(t), EWhereError) << t;
        // A refused text must leave nothing behind. "ID_ = 1; DELETE FROM GOODS" starts with a
        // valid condition, and keeping that half would change the query of a caller that catches
        // the error and goes on.
        EXPECT_TRUE(w.IsEmpty()) << t;
    }
    // A name must be a column of the dataset with at most one qualifier, so A.ID_ is accepted
    // elsewhere but x.y.ID_ is not. The empty name is refused by Add, although AddParamList skips
    // an entry that has one.
    const char* columns[] = {"ID_ = 1 OR 1", "ID_;DROP", "x.y.ID_", "RDB$RELATION_NAME", "\"ID_\" --", ""};
    for (const char* c : columns) {
        WhereBuilder w(Columns());
        EXPECT_THROW(w.Add(c, Condition::pcEqual, 1), EWhereError) << c;
    }
    // Each sort item is a known column with at most one direction. Column positions such as "1",
    // sub-queries and a trailing comma are refused.
    const char* orders[] = {"ID_; DROP TABLE GOODS", "1", "ID_ DESC, (SELECT 1)", "NOPE", "ID_ ASC DESC", "ID_,"};
    for (const char* o : orders) {
        WhereBuilder w(Columns());
        EXPECT_THROW(w.SetOrderBy(o), EWhereError) << o;
    }
    WhereBuilder w(Columns());
    // Values are checked as well as names: a text that is no date cannot be bound to BILLDATE, and
    // the items of an IN list must be literals.
    EXPECT_THROW(w.Add("BILLDATE", Condition::pcEqual, "yesterday"), EWhereError);
    EXPECT_THROW(w.Add("ID_", Condition::pcIn, "1, (SELECT 2)"), EWhereError);
}

// A text literal longer than the column it is compared with would be bound as that
// column's type and fail in the engine: it is refused by the column's own name,
// whatever form it stands in; a literal that fits, or one inside a function (bound as
// a long text), runs.
TEST(WhereBuilder, ALiteralLongerThanItsColumnIsRefusedByTheColumn) {
    // One character over the limit of CODE_ and exactly at it, so the cases sit on both sides of
    // the boundary.
    const std::string l21(21, 'a'), l20(20, 'a');
    // Each of these characters takes three bytes in UTF-8, so 61 of them are 183 bytes. The limit
    // counts characters: cutting the first three bytes leaves 60 characters in 180 bytes, which
    // fits NAME_.
    std::string han;
    for (int i = 0; i < 61; ++i) han += "张";
    const std::string code = "“CODE_”最多20个字符", name = "“NAME_”最多60个字符";
    struct Case {
        // An empty refusal means that the text must be accepted. Otherwise the whole message has
        // to match, with the column and its limit.
        std::string text, refusal;
    } cases[] = {
        {"CODE_ = '" + l21 + "'", code},
        {"UPPER(CODE_) = '" + l21 + "'", code},
        {"CODE_ LIKE '" + l21 + "'", code},
        {"CODE_ NOT IN ('a', '" + l21 + "')", code},
        {"CODE_ BETWEEN 'a' AND '" + l21 + "'", code},
        {"ID_ = 1 AND (NAME_ CONTAINING '" + han + "')", name},
        {"NAME_ STARTING WITH '" + han + "'", name},
        {"CODE_ = '" + l20 + "'", ""},
        {"CODE_ = UPPER('" + l21 + "')", ""},
        {"NAME_ = '" + han.substr(3) + "'", ""},
    };
    for (const auto& c : cases) {
        WhereBuilder w(Columns());
        if (c.refusal.empty()) {
            EXPECT_NO_THROW(w.AddText(c.text)) << c.text;
            continue;
        }
        try {
            w.AddText(c.text);
            // This records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "not refused: " << c.text;
        } catch (const EWhereError& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal) << c.text;
        }
        // In the case that starts with ID_ = 1 the first comparison is valid, and it must not stay
        // in the builder when the second one is refused.
        EXPECT_TRUE(w.IsEmpty()) << c.text;
    }
}

TEST(WhereBuilder, ApplyFillsTheWherePlaceOrWrapsTheStatement) {
    WhereBuilder w(Columns());
    // With no conditions the place is filled with 1=1, because an empty WHERE would not be valid
    // SQL.
    EXPECT_EQ(w.Apply("SELECT * FROM BILL WHERE {Where}").sql, "SELECT * FROM BILL WHERE 1=1");
    w.Add("A.ID_", Condition::pcEqual, 1);
    w.SetOrderBy("A.CODE_");
    // The place is found in either case of its name. The conditions go in within parentheses, so
    // the SQL after them still applies to the whole, and the order goes to the end of the
    // statement. Apply leaves the builder usable, as the next call shows.
    EXPECT_EQ(w.Apply("SELECT A.* FROM BILL A WHERE {where} AND A.X = 1").sql,
              "SELECT A.* FROM BILL A WHERE (A.ID_ = ?) AND A.X = 1 ORDER BY A.CODE_");
    // Without a place the statement becomes a derived table. Its inner alias A cannot be seen from
    // outside, so the qualifiers are dropped from the condition and the order. Given a prefix, the
    // parameters are named :QXW_1 and so on instead of "?".
    EXPECT_EQ(w.Apply("SELECT * FROM P_REPORT", "QXW_").sql,
              "SELECT * FROM (SELECT * FROM P_REPORT) QX_W WHERE ID_ = :QXW_1 ORDER BY CODE_");
}

namespace {
std::string Repeat(std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r.append(s);
    return r;
}
}  // namespace

// Client texts are bounded in length and nesting: a deep or long text is refused
// with a clear error instead of exhausting the stack; long flat runs are fine.
TEST(WhereBuilder, DeepAndLongTextsAreRefusedFlatRunsPass) {
    // Nesting is accepted at 100 levels and refused at 101, and NOT and function calls count as
    // nesting too. The length limit lies between the last two texts: 7 + 5000 * 12 = 60,007 bytes
    // pass, and 120,007 do not.
    struct Case {
        std::string text;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {Repeat("(", 100) + "ID_ = 1" + Repeat(")", 100), nullptr},
        {Repeat("(", 101) + "ID_ = 1" + Repeat(")", 101), "嵌套太深"},
        {Repeat("(", 20000) + "ID_ = 1" + Repeat(")", 20000), "嵌套太深"},
        {Repeat("NOT ", 15000) + "ID_ = 1", "嵌套太深"},
        {Repeat("UPPER(", 9000) + "CODE_" + Repeat(")", 9000) + " = 'A'", "嵌套太深"},
        {"ID_ = 1" + Repeat(" AND ID_ = 1", 5000), nullptr},
        {"ID_ = 1" + Repeat(" AND ID_ = 1", 10000), "太长"},
    };
    for (const Case& c : cases) {
        WhereBuilder w(Columns());
        if (!c.error) {
            // Prints the size, since the text itself may run to tens of thousands of characters.
            EXPECT_NO_THROW(w.AddText(c.text)) << c.text.size();
            continue;
        }
        try {
            w.AddText(c.text);
            ADD_FAILURE() << "accepted " << c.text.size() << " bytes";
        } catch (const EWhereError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_LT(std::string(e.what()).size(), 400u);  // the message quotes no more than an excerpt
        }
        EXPECT_TRUE(w.IsEmpty());
    }
    WhereBuilder w(Columns());
    // The sort order is bounded as well: this text is 100,003 bytes long although each of its
    // items is a valid column.
    EXPECT_THROW(w.SetOrderBy("ID_" + Repeat(", ID_", 20000)), EWhereError);
}
