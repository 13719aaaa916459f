// Every report dataset of the query service, written out whole (statement,
// parameters, fields) and compared with the recording query_schema.txt beside
// this file, so that a change to how the column and parameter sets are declared
// changes no dataset. QX_UPDATE_GOLDEN=1 writes the recording. The reports the
// report families make answer the families' declaration, read here afresh.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "qxQueryService_Impl.h"
#include "qxReportFamilies.h"
#include "qxSchemaFields.h"
#include "qxTestSupport.h"

using namespace qx;

namespace {

std::string Describe(const data::Schema& s) {
    std::ostringstream out;
    for (const std::string& name : QueryServiceDatasetNames()) {
        const data::DatasetDef& d = s.Dataset(name);
        out << "dataset " << d.name << " " << int(d.statementType) << " " << d.targetTable << "\n  text "
            << d.text << "\n";
        for (const auto& p : d.params)
            out << "  param " << p.name << " " << data::DataTypeName(p.type) << " " << p.size << " "
                << int(p.direction) << " " << p.defaultValue.AsStringDef("-") << "\n";
        for (const auto& f : d.fields)
            out << "  field " << f.name << " " << data::DataTypeName(f.type) << " " << f.size << " " << int(f.flags)
                << "\n";
    }
    const data::CommandDef& c = s.Command("P_REPAIRCONTROLS");
    out << "command " << c.name << " " << int(c.statementType) << " " << c.text << "\n";
    for (const auto& p : c.params)
        out << "  param " << p.name << " " << data::DataTypeName(p.type) << " " << p.size << "\n";
    return out.str();
}

TEST(QueryServiceSchema, EveryDatasetKeepsItsStatementParametersAndColumns) {
    const data::Schema& s = QueryServiceSchema();
    EXPECT_EQ(s.DatasetCount(), QueryServiceDatasetNames().size());
    const std::string got = Describe(s);
    const std::filesystem::path want = std::filesystem::path(QX_SOURCE_DIR) / "tests/Server/qxQueryService/query_schema.txt";
    if (std::getenv("QX_UPDATE_GOLDEN")) test::WriteFile(want, got);
    EXPECT_EQ(test::ReadFile(want), got);
}

// The fields of a list, as "NAME type size".
std::vector<std::string> Described(const std::vector<data::FieldDef>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.name + " " + data::DataTypeName(f.type) + " " + std::to_string(f.size));
    return out;
}

TEST(QueryServiceSchema, ReportsOfTheFamiliesAnswerTheFamiliesDeclaration) {
    const std::filesystem::path file = test::SourceDir() / "db/schema/65_reports.families";
    const dbtool::ReportFamilies families = dbtool::ReadReportFamilies(test::ReadFile(file), file.filename().string());
    const data::Schema& s = QueryServiceSchema();
    size_t reports = 0;
    for (const std::string& name : QueryServiceDatasetNames()) {
        const dbtool::MadeProcedure* m = families.Find(name);
        const data::DatasetDef& d = s.Dataset(name);
        // the procedure itself, or a customisable twin selecting it whole (not a select computing more)
        if (!m || (d.statementType != data::StatementType::StoredProcedure && d.text.rfind("SELECT * FROM ", 0) != 0))
            continue;
        SCOPED_TRACE(name);
        ++reports;
        data::DatasetDef want;
        DeclareFields(want, dbtool::FieldList(m->columns));
        EXPECT_EQ(Described(d.fields), Described(want.fields));
        data::DatasetDef params;
        DeclareFields(params, dbtool::FieldList(m->parameters));
        std::vector<std::string> got;
        for (const auto& p : d.params) got.push_back(p.name + " " + data::DataTypeName(p.type) + " " + std::to_string(p.size));
        EXPECT_EQ(got, Described(params.fields));
    }
    EXPECT_EQ(reports, 87u) << "the reports of the families among the datasets";
    // docs/db.md counts what the file holds.
    size_t written = 0;
    for (const auto& m : families.procedures) written += m.written ? 1 : 0;
    const std::string docs = test::ReadFile(test::SourceDir() / "docs/db.md");
    std::smatch n;
    ASSERT_TRUE(std::regex_search(docs, n, std::regex(R"((\d+) families, (\d+) procedures written in it[^0-9]*(\d+) procedures in all)")))
        << "docs/db.md names the counts of 65_reports.families";
    EXPECT_EQ(std::stoul(n[1]), families.families.size());
    EXPECT_EQ(std::stoul(n[2]), written);
    EXPECT_EQ(std::stoul(n[3]), families.procedures.size());
}

}  // namespace
