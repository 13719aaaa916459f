// The report windows' columns of the reports the report families make are the
// families' declaration (db/schema/65_reports.families, read here afresh): the
// columns made into the client when it was built, and every shipped query over
// such a report, which shows them in their order with their captions, styles
// and footer sums after the head it gives the report's object itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "qxQueryDef.h"
#include "qxReportFamilies.h"
#include "qxTestSupport.h"

namespace qx::dbtool {

void PrintTo(const ShownColumn& c, std::ostream* os) {
    *os << c.field << " '" << c.caption << "' " << c.style << (c.sum ? " SUM" : "") << (c.hidden ? " HIDDEN" : "");
}

}  // namespace qx::dbtool

using namespace qx;

namespace {

dbtool::ShownColumn AsShown(const TqxQueryColumn& c) {
    return {c.Field, c.Caption, c.Style ? c.Style : "", c.Sum, !c.Visible};
}

std::string NameOf(const std::string& item) { return item.substr(0, item.find(' ')); }

TEST(QueryColumns, ReportWindowsShowTheColumnsTheFamiliesDeclare) {
    const std::filesystem::path file = test::SourceDir() / "db/schema/65_reports.families";
    const dbtool::ReportFamilies families = dbtool::ReadReportFamilies(test::ReadFile(file), file.filename().string());
    // What the client was built with.
    for (const dbtool::MadeProcedure& m : families.procedures) {
        SCOPED_TRACE(m.name);
        std::vector<dbtool::ShownColumn> built;
        for (const TqxQueryColumn& c : ReportColumns(m.name)) built.push_back(AsShown(c));
        EXPECT_EQ(built, m.shown);
    }
    // The queries over them: the head, then the family's columns.
    size_t queries = 0;
    for (const TqxQueryDef& d : QueryDefs()) {
        const dbtool::MadeProcedure* m = families.Find(d.DataSet);
        if (!m) continue;
        SCOPED_TRACE(d.Caption);
        ++queries;
        std::vector<dbtool::ShownColumn> shown;
        for (const TqxQueryColumn& c : d.Columns) {
            const bool declared = std::any_of(m->shown.begin(), m->shown.end(),
                                              [&](const dbtool::ShownColumn& s) { return s.field == c.Field; });
            if (declared) {
                shown.push_back(AsShown(c));
                continue;
            }
            // a head column: a column of the report the families give no caption
            EXPECT_TRUE(std::any_of(m->columns.begin(), m->columns.end(),
                                    [&](const std::string& item) { return NameOf(item) == c.Field; }))
                << c.Field << " is no column of " << d.DataSet;
            EXPECT_TRUE(shown.empty()) << c.Field << " stands among the family's columns";
        }
        EXPECT_EQ(shown, m->shown);
    }
    EXPECT_EQ(queries, 29u) << "the shipped queries over the families' reports";
}

}  // namespace
