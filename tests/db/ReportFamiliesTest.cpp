// A report family's declaration made into its procedures: the family's
// parameters and columns stand once and every procedure of it takes them, with
// what a column says of the report windows showing it; a declaration that cannot
// be made names its file and line.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "qxReportFamilies.h"

using qx::dbtool::ReportFamiliesSql;
using qx::dbtool::ShownColumn;

// Text in, text out: "..." in a procedure's parameter list becomes the family's parameters, and in
// a call the same names with colons. LINES borrows both lists from SUMS but calls its first column
// GOODSID, so SELECTING SUMS is what keeps OBJECTID in the select while INTO takes :GOODSID.
// P_OWN's single argument holds commas inside its brackets and must still count as one value for
// $1.
TEST(ReportFamilies, EveryProcedureOfAFamilyTakesItsParametersAndColumns) {
    const std::string sql = ReportFamiliesSql(R"(
/* sums */
FAMILY SUMS
PARAMETERS (SESSION_ID BIGINT, SHOPID BIGINT)
COLUMNS (OBJECTID BIGINT, QTY DOUBLE PRECISION)
PROCEDURE P_CORE (..., ADIM CHAR(1))
AS
BEGIN
  OBJECTID = 1; QTY = 2;
  SUSPEND;
END^
REPORTS FROM P_CORE(..., $1)
  P_BY_GOODS ('G')
FAMILY LINES
PARAMETERS OF SUMS
COLUMNS OF SUMS RENAMING OBJECTID AS GOODSID
REPORTS FROM P_CORE(:SESSION_ID, 2,
    $1) SELECTING SUMS
  P_LINES ('P')
REPORTS AS
DECLARE VARIABLE S BIGINT;
BEGIN
  FOR SELECT {COLUMNS} FROM $1 INTO {INTO} DO SUSPEND;
END^
  P_OWN (P_CORE(NULL, NULL, 'S'))
)", "sums.families");
    // The whole script is compared, so spacing and order count too: P_CORE has to come before the
    // procedures that select from it. SET TERM moves the statement end to ^, without which the
    // first semicolon inside a body would end its CREATE PROCEDURE. The line break within the
    // P_LINES call comes out as one space.
    EXPECT_EQ(sql,
              "SET TERM ^ ;\n"
              "\nCREATE PROCEDURE P_CORE (SESSION_ID BIGINT, SHOPID BIGINT, ADIM CHAR(1))\n"
              "RETURNS (OBJECTID BIGINT, QTY DOUBLE PRECISION)\n"
              "AS\nBEGIN\n  OBJECTID = 1; QTY = 2;\n  SUSPEND;\nEND^\n"
              "\nCREATE PROCEDURE P_BY_GOODS (SESSION_ID BIGINT, SHOPID BIGINT)\n"
              "RETURNS (OBJECTID BIGINT, QTY DOUBLE PRECISION)\n"
              "AS\nBEGIN\n  FOR SELECT OBJECTID, QTY\n      FROM P_CORE(:SESSION_ID, :SHOPID, 'G')\n"
              "      INTO :OBJECTID, :QTY DO\n    SUSPEND;\nEND^\n"
              "\nCREATE PROCEDURE P_LINES (SESSION_ID BIGINT, SHOPID BIGINT)\n"
              "RETURNS (GOODSID BIGINT, QTY DOUBLE PRECISION)\n"
              "AS\nBEGIN\n  FOR SELECT OBJECTID, QTY\n      FROM P_CORE(:SESSION_ID, 2, 'P')\n"
              "      INTO :GOODSID, :QTY DO\n    SUSPEND;\nEND^\n"
              "\nCREATE PROCEDURE P_OWN (SESSION_ID BIGINT, SHOPID BIGINT)\n"
              "RETURNS (GOODSID BIGINT, QTY DOUBLE PRECISION)\n"
              "AS\nDECLARE VARIABLE S BIGINT;\nBEGIN\n"
              "  FOR SELECT GOODSID, QTY FROM P_CORE(NULL, NULL, 'S') INTO :GOODSID, :QTY DO SUSPEND;\nEND^\n"
              "SET TERM ; ^\n");
}

// What follows a column's type is for the windows: a quoted caption, a style and SUM, or HIDDEN. A
// SHOWN BY list replaces the family's for the report it names and is not merged with it, which is
// why P_COST loses the hidden OBJECTID.
TEST(ReportFamilies, ColumnsSayHowTheWindowsOfTheirReportsShowThem) {
    const auto f = qx::dbtool::ReadReportFamilies(R"(
FAMILY SUMS
PARAMETERS (SHOPID BIGINT)
COLUMNS (
  OBJECTCODE VARCHAR(60),
  OBJECTID BIGINT                HIDDEN,
  QTY DOUBLE PRECISION           '数量' StyleQty SUM,
  PRICE NUMERIC(18,4)            '均价' StylePrice)
PROCEDURE P_CORE (..., ADIM CHAR(1))
AS
BEGIN
  SUSPEND;
END^
SHOWN BY P_COST (QTY '数量' StyleQty SUM, PRICE '成本均价' StyleCostPrice)
REPORTS FROM P_CORE(..., $1)
  P_BY_GOODS ('G')
  P_COST ('C')
)", "sums.families");
    // the SQL knows nothing of the windows
    EXPECT_EQ(f.sql.find("StyleQty"), std::string::npos);
    // The comma inside NUMERIC(18,4) must not be taken for the end of the column.
    EXPECT_NE(f.sql.find("RETURNS (OBJECTCODE VARCHAR(60), OBJECTID BIGINT, QTY DOUBLE PRECISION, PRICE NUMERIC(18,4))"),
              std::string::npos);
    // P_CORE, whose body stands in the declaration, counts beside the two reports made from the
    // call; `written` tells them apart.
    ASSERT_EQ(f.procedures.size(), 3u);
    EXPECT_EQ(f.families, std::vector<std::string>{"SUMS"});
    // OBJECTCODE has neither caption nor HIDDEN and so is left out altogether, while a hidden
    // column stays in the list with its own name as caption.
    const std::vector<ShownColumn> own = {{"OBJECTID", "OBJECTID", "", false, true},
                                          {"QTY", "数量", "StyleQty", true, false},
                                          {"PRICE", "均价", "StylePrice", false, false}};
    EXPECT_TRUE(f.Find("P_CORE")->written);
    EXPECT_EQ(f.Find("P_BY_GOODS")->shown, own);
    EXPECT_FALSE(f.Find("P_BY_GOODS")->written);
    EXPECT_EQ(f.Find("P_COST")->shown, (std::vector<ShownColumn>{{"QTY", "数量", "StyleQty", true, false},
                                                                 {"PRICE", "成本均价", "StyleCostPrice", false, false}}));
    // A report's own window list narrows only what is shown: P_COST still returns all four
    // columns. The letters follow the SQL types, with the length kept for text, so VARCHAR(60)
    // gives S60.
    EXPECT_EQ(qx::dbtool::FieldList(f.Find("P_COST")->parameters), "SHOPID L");
    EXPECT_EQ(qx::dbtool::FieldList(f.Find("P_COST")->columns), "OBJECTCODE S60, OBJECTID L, QTY F, PRICE C");
}

TEST(ReportFamilies, AFaultyDeclarationNamesItsFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"FAMILY A\nCOLUMNS OF B\n", "x.families:2: no family B before this"},
        {"PROCEDURE P\nAS\nBEGIN END^\n", "x.families:1: PROCEDURE outside a FAMILY"},
        {"FAMILY A\nCOLUMNS (X INTEGER)\nPROCEDURE P\nAS\nBEGIN\n", "x.families:4: a body without its \"END^\""},
        {"FAMILY A\nPARAMETERS (Y INTEGER)\nCOLUMNS (X INTEGER)\nREPORTS FROM P(..., $1, $2)\n  R (1)\n",
         "x.families:5: R is given fewer arguments than its body takes"},
        {"FAMILY A\nCOLUMNS (X INTEGER)\nFAMILY B\nCOLUMNS OF A RENAMING Z AS Y\n",
         "x.families:4: Z is not a column of that family"},
        {"FAMILY A\nCOLUMNS (X INTEGER 'x' StyleQty TOTAL)\n", "x.families:2: \"TOTAL\" says nothing of how X is shown"},
        {"FAMILY A\nCOLUMNS (X INTEGER)\nSHOWN BY P (Y 'y')\n", "x.families:3: Y is not a column of A"},
        {"FAMILY A\nCOLUMNS (X INTEGER)\nSHOWN BY P (X 'x')\n", "x.families: SHOWN BY P names no report of A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ReportFamiliesSql(c.text, "x.families");
            // Reached only when nothing was thrown; an exception of a type other than
            // runtime_error escapes the catch and fails the test.
            ADD_FAILURE() << "made";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}
