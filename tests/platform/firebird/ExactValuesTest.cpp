// NUMERIC/DECIMAL beyond four places and times to 1/10,000 s, read and written
// exactly, while Get keeps giving callers the types they always had.
#include <gtest/gtest.h>

#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::fb;

namespace {

// The order of the members matters: they are destroyed in reverse, so the attachment closes the
// database file before the folder that holds it is removed.
struct Db {
    test::TempDir dir;
    Attachment att;
    Db() {
        ConnectionParams p;
        p.database = (dir / "x.qdb").string();
        att.Create(p);
        // The columns differ in scale and storage: N6 has more places than Currency's four, DC has
        // exactly four, N2 is stored in 32 bits and N8 in 16.
        att.ExecuteImmediate(
            "CREATE TABLE T (ID INTEGER NOT NULL, N6 NUMERIC(18,6), N2 NUMERIC(9,2), DC DECIMAL(18,4), "
            "N8 NUMERIC(4,3), TS TIMESTAMP, D DATE, TM TIME)");
    }
};

}  // namespace

TEST(FbExact, DecimalsBeyondFourPlacesRoundTripExactly) {
    Db db;
    Transaction tr(db.att);
    struct Case {
        const char* n6;
        const char* n2;
        const char* dc;
    };
    // The first two rows are the limits of the stored integers: 9223372036854.775807 is the
    // largest 64-bit value with six places, and 21474836.47 the largest 32-bit one with two. A
    // double on the way would lose their last digits. The third row has the smallest negative step
    // of each column.
    const Case cases[] = {
        {"9223372036854.775807", "21474836.47", "922337203685477.5807"},
        {"-9223372036854.775808", "-21474836.48", "-922337203685477.5808"},
        {"-0.000001", "-0.01", "-0.0001"},
        {"123456789012.123456", "0.10", "12345678901234.5678"},
        {"0.000000", "0.00", "0.0000"},
    };
    Statement ins(tr, "INSERT INTO T (ID, N6, N2, DC) VALUES (:ID, :N6, :N2, :DC)");
    int id = 0;
    for (const Case& c : cases) {
        // by text on one row, by Decimal on the next
        ins.Set("ID", ++id);
        ins.Set("N6", std::string(c.n6));
        ins.Set("N2", std::string(c.n2));
        ins.Set("DC", std::string(c.dc));
        ins.Execute();
        ins.Set("ID", ++id);
        // Parameter indexes start at 0 with ID, so N6 is 1. Parse gives an empty result for a bad
        // text, and it may be dereferenced here because the texts are well formed.
        ins.SetDecimal(1, *Decimal::Parse(c.n6));
        ins.SetDecimal(2, *Decimal::Parse(c.n2));
        ins.SetDecimal(3, *Decimal::Parse(c.dc));
        ins.Execute();
    }
    Statement q(tr, "SELECT N6, N2, DC FROM T ORDER BY ID");
    q.Execute();
    // Each case takes two neighbouring rows, first the one bound by text and then the one bound by
    // Decimal, and both must read the same.
    for (const Case& c : cases)
        for (int twice = 0; twice < 2; ++twice) {
            ASSERT_TRUE(q.Fetch());
            // The text has as many places as the column, so zero comes back as "0.000000" and not
            // as "0".
            EXPECT_EQ(q.GetDecimal(0).ToString(), c.n6);
            EXPECT_EQ(q.GetDecimal(1).ToString(), c.n2);
            EXPECT_EQ(q.GetDecimal(2).ToString(), c.dc);
            EXPECT_EQ(q.Kind(0), ColumnKind::Decimal);
            EXPECT_EQ(q.ColumnScale(0), 6);
            // callers keep their types: up to four places is currency, beyond it a double
            EXPECT_EQ(q.Get(0).Type(), VarType::Double);
            EXPECT_EQ(q.Get(1), Variant(Currency::Parse(c.n2)));
            EXPECT_EQ(q.Get(2), Variant(Currency::Parse(c.dc)));
        }
    EXPECT_FALSE(q.Fetch());
}

TEST(FbExact, ValuesBoundToFewerPlacesRoundHalfAwayFromZeroAndOverflowIsRefused) {
    Db db;
    Transaction tr(db.att);
    Statement ins(tr, "INSERT INTO T (ID, N6, N2, N8) VALUES (1, :N6, :N2, :N8)");
    // The seventh place is a 5, so the stored value is -1.000001. In the same way -2.345 becomes
    // -2.35 in N2.
    ins.Set("N6", std::string("-1.0000005"));
    ins.Set("N2", Currency::Parse("-2.345"));
    // The value is 40.000, held as 40000 units of a thousandth, and a SMALLINT ends at 32767. The
    // refusal leaves the statement usable, and the next line binds the same parameter again.
    EXPECT_THROW(ins.SetDecimal(2, Decimal{40000, 3}), FbError);  // NUMERIC(4,3) is a SMALLINT
    // Rounded to three places this is -10000 units. That is more than the four declared digits,
    // but it fits the SMALLINT, and the storage is what counts.
    ins.SetDecimal(2, Decimal{-99995, 4});
    ins.Execute();
    // a double bound to six places is the decimal of its shortest text
    Statement ins2(tr, "INSERT INTO T (ID, N6) VALUES (2, :N6)");
    // Near this size neighbouring doubles are about 0.000015 apart, so the exact binary value can
    // differ in the sixth place. Going through the shortest text gives .123460.
    ins2.Set("N6", 123456789012.12346);
    ins2.Execute();
    // 9.2e14 with six places does not fit 64 bits
    EXPECT_THROW(ins2.Set("N6", Currency::Parse("922337203685477.5807")), FbError);
    EXPECT_THROW(ins2.Set("N6", 1e300), FbError);
    Statement q(tr, "SELECT N6, N2, N8 FROM T ORDER BY ID");
    q.Execute();
    ASSERT_TRUE(q.Fetch());
    EXPECT_EQ(q.GetDecimal(0).ToString(), "-1.000001");
    EXPECT_EQ(q.GetDecimal(1).ToString(), "-2.35");
    EXPECT_EQ(q.GetDecimal(2).ToString(), "-10.000");  // -9.9995 rounds away from zero
    ASSERT_TRUE(q.Fetch());
    EXPECT_EQ(q.GetDecimal(0).ToString(), "123456789012.123460");
    EXPECT_TRUE(q.IsNull(1));
    // A null column reads as zero with the column's scale, so a caller that must tell the two
    // apart has to ask IsNull.
    EXPECT_EQ(q.GetDecimal(1).ToString(), "0.00");
    // A number column is not converted to a time; asking for one is an error.
    EXPECT_THROW(q.GetTimestamp(0), FbError);

    // Parse accepts neither exponents, a decimal comma nor a sign without digits, and it gives an
    // empty result instead of wrapping when the digits do not fit 64 bits. A leading plus and a
    // missing digit before the point are fine.
    EXPECT_FALSE(Decimal::Parse("1e5"));
    EXPECT_FALSE(Decimal::Parse("1,5"));
    EXPECT_FALSE(Decimal::Parse("-"));
    EXPECT_FALSE(Decimal::Parse("99999999999999999999"));
    EXPECT_EQ(Decimal::Parse("+.5")->ToString(), "0.5");
    const Decimal top{std::numeric_limits<int64_t>::max(), 0};
    // One more place would multiply the largest 64-bit value by ten, which must throw and not wrap
    // round.
    EXPECT_THROW(top.Rescaled(1), FbError);
}

TEST(FbExact, TimesKeepTenThousandthsOfASecondFromYearOneToYear9999) {
    Db db;
    Transaction tr(db.att);
    // The cases cover both ends of the date range, a leap day, the zero day of TDateTime,
    // 1899-12-30, and the day before it, where the day number is negative. 23:59:59.9995 would
    // move to the next day if it were rounded to milliseconds.
    const char* cases[] = {
        "0001-01-01 00:00:00.0000", "0001-01-01 00:00:00.0001", "9999-12-31 23:59:59.9999",
        "2024-02-29 12:34:56.0001", "1899-12-29 06:00:00.0005", "1899-12-30 00:00:00.0000",
        "2012-10-11 23:59:59.9995",
    };
    Statement ins(tr, "INSERT INTO T (ID, TS, D, TM) VALUES (:ID, :TS, :D, :TM)");
    int id = 0;
    for (const char* c : cases) {
        const Timestamp t = *Timestamp::Parse(c);
        ins.Set("ID", ++id);
        // The date and time columns get the full text as well, and each takes only its own part.
        ins.Set("TS", std::string(c));
        ins.Set("D", std::string(c));
        ins.Set("TM", std::string(c));
        ins.Execute();
        ins.Set("ID", ++id);
        ins.SetTimestamp(1, t);
        ins.SetTimestamp(2, t);
        ins.SetTimestamp(3, t);
        ins.Execute();
    }
    {
        // the TDateTime that Get gives carries the ten-thousandths back unchanged
        Statement back(tr, "SELECT ID, TS, TM FROM T ORDER BY ID");
        back.Execute();
        // All rows are collected first, so the inserts into the same table start only after the
        // cursor has reached its end.
        std::vector<std::pair<Variant, Variant>> read;
        while (back.Fetch()) read.emplace_back(back.Get(1), back.Get(2));
        EXPECT_EQ(read[0].first.Type(), VarType::DateTime);
        Statement again(tr, "INSERT INTO T (ID, TS, TM) VALUES (:ID, :TS, :TM)");
        for (size_t i = 0; i < read.size(); ++i) {
            // The copies get ids from 100 up, clear of the 14 rows before them, and the id alone
            // tells which case a row belongs to.
            again.Set("ID", static_cast<int>(100 + i));
            again.Set("TS", read[i].first);
            again.Set("TM", read[i].second);
            again.Execute();
        }
    }
    Statement q(tr, "SELECT TS, D, TM, ID FROM T ORDER BY ID");
    q.Execute();
    const int n = static_cast<int>(std::size(cases));
    int rows = 0;
    while (q.Fetch()) {
        ++rows;
        const int id = static_cast<int>(q.GetInt64(3));
        // Each case made two rows, so half the row number is the case: id 4 is row 3 and case 1,
        // and so is its copy, id 103.
        const int first = id >= 100 ? id - 100 : id - 1;  // 0-based row of the first insert
        const std::string s = cases[first / 2];
        EXPECT_EQ(q.GetTimestamp(0).ToString(), s) << id;
        EXPECT_EQ(q.GetTimestamp(2).TimeText(), s.substr(11)) << id;
        // The copies were inserted without a D value, so only the first rows have a date to
        // compare.
        if (id < 100) {
            EXPECT_EQ(q.GetTimestamp(1).ToString(), s.substr(0, 10) + " 00:00:00.0000") << id;
        }
    }
    // Seven cases give 14 rows and 14 copies, 28 in all. Without this count the loop would also
    // pass on an empty result.
    EXPECT_EQ(rows, 4 * n);
    EXPECT_EQ(q.Kind(0), ColumnKind::Timestamp);
    EXPECT_EQ(q.Kind(1), ColumnKind::Date);
    EXPECT_EQ(q.Kind(2), ColumnKind::Time);

    // Refused are a day that does not exist, year 0, hour 24 and a day-first date. Further digits
    // of a second are rounded to four places, and a time may stand without a date.
    EXPECT_FALSE(Timestamp::Parse("2023-02-29"));
    EXPECT_FALSE(Timestamp::Parse("0000-01-01"));
    EXPECT_FALSE(Timestamp::Parse("2024-01-01 24:00:00"));
    EXPECT_FALSE(Timestamp::Parse("31.12.2024"));
    EXPECT_EQ(Timestamp::Parse("2024-01-01 10:00:00.123456")->ToString(), "2024-01-01 10:00:00.1235");
    EXPECT_EQ(Timestamp::Parse("23:59:59.5")->TimeText(), "23:59:59.5000");
    Statement bad(tr, "INSERT INTO T (ID, TS) VALUES (0, :TS)");
    // A Timestamp can be filled with a day that does not exist, since its members are set
    // directly; the check comes when it is bound.
    EXPECT_THROW(bad.SetTimestamp(0, Timestamp{2023, 2, 29}), FbError);
}
